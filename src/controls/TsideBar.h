#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::plat::gfx {
class Bitmap;
}

namespace qv {

class TinfoPanel;
class TminiToolStrip;
class TquickMenuArrow;
class TsideItem;

// The column of collapsible sections on the left of a page: at most one section is open; below
// the sections an optional bottom panel, an information panel of help and status texts, a mini
// tool strip along the bottom edge, an optional banner picture and a prompt. The bar does not
// scroll: what the layout places below its bottom is cut off.
class TsideBar : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsideBar, "r_sidePanel")

    explicit TsideBar(plat::ui::TComponent* aowner);
    ~TsideBar() override;

    std::vector<TsideItem*> a;
    TsideItem* fselected = nullptr;
    int32_t infoY = 0;
    std::unique_ptr<plat::gfx::Bitmap> bm;
    std::string fPopText;
    plat::TNotifyEvent onOpen;
    plat::TNotifyEvent onClose;
    plat::TNotifyEvent onStatus;
    plat::TNotifyEvent onPaint2;
    plat::TNotifyEvent onNeedPanel;
    TminiToolStrip* tools = nullptr;
    TinfoPanel* infoPanel = nullptr;
    bool withGradient = true;
    TColor fontcolour = 0xFFFFFF;
    TColor fontcolour2 = 0xDCDCDC;
    TColor boldBorder = -1;
    std::string prompt;
    plat::ui::TControl* topPanel = nullptr;
    plat::ui::TControl* bottomPanel = nullptr;

    TsideItem* add(const std::string& caption);
    TsideItem* add(const std::string& caption, int32_t code);
    [[nodiscard]] int32_t getcount() const { return static_cast<int32_t>(a.size()); }
    [[nodiscard]] TsideItem* getitem(int32_t index) const;
    [[nodiscard]] TsideItem* find(int32_t code) const;
    void open(int32_t code);
    void setSel(TsideItem* section);
    [[nodiscard]] TsideItem* getSel() const;
    void refreshHeight();
    void doChangeOpen(plat::TObject* target);
    [[nodiscard]] int32_t getMaxHeight() const;
    void doStatus(plat::TObject* section);
    void doClose(plat::TObject* section);
    void setInfoText(const std::string& title, const std::string& text);
    void setInfoText(const std::string& text);
    void setPopUpInfoText(const std::string& text);
    void setHelp(const std::string& helpkey);
    void setBanner(const std::string& filename);
    void clear();
    bool clear(plat::ui::TControl* panel);
    void NullFill(plat::gfx::Canvas& canvas, const TRect& box) const;
    void doResize(plat::TObject* sender);

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;
};

// One section of a side bar: a caption strip that opens and closes it and, while open, its
// panel below the strip and its page beside the bar.
class TsideItem : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsideItem, "r_sidePanel")

    explicit TsideItem(plat::ui::TComponent* aowner);
    ~TsideItem() override;

    int32_t fcapHt = 0;
    int32_t fheight = 0;
    int32_t fx = 0;
    int32_t fy = 0;
    TColor fcolour = 0;
    std::string fsubcaption;
    bool fopen = false;
    bool fenabled = true;
    plat::ui::TControl* fpage = nullptr;
    plat::ui::TControl* fpanel = nullptr;
    TRect buttonBox;
    int32_t capHt = 0;
    TsideBar* sidebar = nullptr;
    plat::TNotifyEvent onClose;
    plat::TNotifyEvent onNeedSize;
    plat::TNotifyEvent onchangesize;
    plat::TNotifyEvent onNeedPanel;
    plat::TNotifyEvent onStatus;
    std::string fStatus;
    std::string caption;
    std::string helpString;
    std::string buttonCaption;
    int32_t defaultHeight = 0;
    int32_t maxheight = 0;
    int32_t code = 0;
    bool hidepage = false;
    bool hidden = false;
    TColor specialColour = 0;
    TquickMenuArrow* quickArrow = nullptr;

    void setOpen(bool value);
    [[nodiscard]] bool open() const { return fopen; }
    void setPanel(plat::ui::TControl* control);
    void setPage(plat::ui::TControl* control);
    void doChangeHeight(plat::TObject* sender);
    void setSubCaption(const std::string& text);
    void setStatus(const std::string& text);
    void setEnabled(bool value) override;
    [[nodiscard]] TColor getColour() const;
    void doTopClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseEnter(plat::TObject* sender);
    void doMouseLeave(plat::TObject* sender);

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;
};

// A word-wrapped introductory text above the first section.
class TsideHeader : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsideHeader, "r_sidePanel")

    explicit TsideHeader(TsideBar* bar);

    TsideBar* sb = nullptr;
    std::string caption;

    [[nodiscard]] int32_t getHeight();

protected:
    void paint() override;
};

// A status text display.
class Tstatus : public TQVcontrol {
public:
    QV_CLASS_NAMES(Tstatus, "r_sidePanel")

    explicit Tstatus(plat::ui::TComponent* aowner);
    ~Tstatus() override;

    std::unique_ptr<plat::gfx::Bitmap> bm;
    std::string caption;
    plat::TNotifyEvent onPaintStatus;

    void setcap(const std::string& text);

protected:
    void paint() override;
};

namespace r_sidePanel {
// The width of every new side bar (300 at start-up).
extern int32_t defaultWidth;
// The optional status display; none unless a page sets it.
extern Tstatus* status;
} // namespace r_sidePanel

} // namespace qv
