#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TVscrollControl2;
class TsideBar;
class TsideItem;
class Tsidemenu;
class TsubSideItem;

// A second level of sections inside a side-bar section's panel: a vertically scrolling column of
// rows, each with a caption band that opens and closes it, an optional side menu and a panel
// supplied on first opening, and small remove, move and show/hide boxes in the band.
class TsubSideBar : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsubSideBar, "r_sidePanel")

    explicit TsubSideBar(plat::ui::TComponent* aowner);
    ~TsubSideBar() override;

    std::vector<TsubSideItem*> a;
    TVscrollControl2* vScroll = nullptr;
    int32_t fmax = 0;
    TsideItem* si = nullptr;
    Tsidemenu* menu = nullptr;
    bool noMinus = false;
    bool menuBelow = false;
    bool onlyOneOpen = false;
    plat::TNotifyEvent onNeedPanel;
    plat::TNotifyEvent onOpen;
    plat::TNotifyEvent onDelete;
    plat::TNotifyEvent onReorder;
    plat::TNotifyEvent onHide;
    plat::TNotifyEvent onChangeheight;
    TColor fontcolour = 0xFFFFFF;

    int32_t add(const std::string& caption, int32_t id);
    int32_t addAtTop(const std::string& caption, int32_t id);
    void deleteRow(int32_t index);
    void exchange(int32_t index1, int32_t index2);
    void clear();
    [[nodiscard]] int32_t find(int32_t id) const;
    [[nodiscard]] int32_t find(const TsubSideItem* row) const;
    [[nodiscard]] TsubSideItem* getItem(int32_t index) const;
    [[nodiscard]] int32_t getCount() const { return static_cast<int32_t>(a.size()); }
    void scrollIntoView(const TsubSideItem* row);
    void RefreshSize();
    void setMax(int32_t value);
    [[nodiscard]] int32_t naturalHeight() const;
    void doChangeHeight(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    void doScroll(plat::TObject* sender);

protected:
    void paint() override;

private:
    TsubSideItem* makeRow(const std::string& caption, int32_t id);
    void renumber();
    // The content height and the bar's own height from the rows.
    void recalc();
};

// One row of a sub side bar.
class TsubSideItem : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsubSideItem, "r_sidePanel")

    explicit TsubSideItem(plat::ui::TComponent* aowner);
    ~TsubSideItem() override;

    TsubSideBar* ssb = nullptr;
    plat::ui::TControl* fpanel = nullptr;
    int32_t fx = 0;
    int32_t fy = 0;
    bool fopen = false;
    bool fenabled = true;
    TRect closeBox;
    TRect upBox;
    TRect downBox;
    TRect hideBox;
    int32_t id = 0;
    TColor fontcolour = 0xFFFFFF;
    int32_t capHt = 0;
    int32_t hit = -1;
    int32_t index = 0;
    int32_t captionX = 0;
    Tsidemenu* menu = nullptr;
    bool active = true;
    std::string rightText;
    std::string caption;
    plat::TNotifyEvent onOpen;
    plat::TNotifyEvent onChangeHeight;
    plat::TNotifyEvent onNeedPanel;
    plat::TNotifyEvent onVisible;

    [[nodiscard]] bool open() const { return fopen; }
    void setEnabled(bool value) override;
    void setPanel(plat::ui::TControl* control);
    [[nodiscard]] int32_t naturalHeight() const;
    void click() override;
    void doPanelChangeHeight(plat::TObject* sender);
    [[nodiscard]] TsideBar* getSideBar() const;
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseLeave(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;
};

} // namespace qv
