#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv::plat::ui {
class TTimer;
}

namespace qv {

class TmenuItem3;
class TquickMenu;
class TsideBar;
class TvaluePopOut;
class Tsidemenuitem;

// A column of commands in a side-bar section: each row (Tsidemenuitem) is a plain command,
// opens a quick menu of further choices when the pointer rests on it, shows a value edited in a
// pop-out, carries a check box or hosts a control below its caption. The page hears of a choice
// through onClick and reads fid, ftopid, fsel and fvalue.
class Tsidemenu : public TQVcontrol {
public:
    QV_CLASS_NAMES(Tsidemenu, "r_sidePanel")

    explicit Tsidemenu(plat::ui::TComponent* aowner);
    ~Tsidemenu() override;

    int32_t fx = 0;
    int32_t fy = 0;
    int32_t fid = 0;
    int32_t ftopid = 0;
    TmenuItem3* fsel = nullptr;
    std::string fvalue;
    Tsidemenuitem* fselected = nullptr;
    std::vector<Tsidemenuitem*> a;
    TsideBar* sidebar = nullptr;
    plat::TNotifyEvent onClose;
    plat::TNotifyEvent onClick;
    plat::TNotifyEvent onMenuOver;

    Tsidemenuitem* add(const std::string& caption, int32_t id);
    Tsidemenuitem* addAtTop(const std::string& caption, int32_t id);
    void clear();
    [[nodiscard]] int32_t getcount() const { return static_cast<int32_t>(a.size()); }
    [[nodiscard]] Tsidemenuitem* getitem(int32_t index) const;
    [[nodiscard]] Tsidemenuitem* find(int32_t id) const;
    bool forceclick(int32_t id);
    void enable(int32_t id, bool value);
    void highlight(int32_t id);
    void setHigh(Tsidemenuitem* entry);
    void clearSel();
    void setsel(Tsidemenuitem* entry);
    [[nodiscard]] Tsidemenuitem* getsel() const;
    [[nodiscard]] int32_t naturalHeight() const;
    void getScreenXY(const Tsidemenuitem* entry);
    void doClick(plat::TObject* sender);
    void domenuOver(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    void showHelp(const std::string& helpKey);
    Tsidemenuitem* entryOfRoot(const TmenuItem3* node) const;
};

// One row of a side menu.
class Tsidemenuitem : public TQVcontrol {
public:
    QV_CLASS_NAMES(Tsidemenuitem, "r_sidePanel")

    explicit Tsidemenuitem(plat::ui::TComponent* aowner);
    ~Tsidemenuitem() override;

    Tsidemenu* sidemenu = nullptr;
    plat::ui::TTimer* timer = nullptr;
    TRect percentBox;
    int32_t fType = 0;
    int32_t lastx = 0;
    int32_t lasty = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t hit = 0;
    int32_t hitPercent = 0;
    int32_t fpercent = -1;
    bool isOver = false;
    bool fselected = false;
    bool fenabled = true;
    bool fhighlit = false;
    TquickMenu* qm = nullptr;
    int32_t fValueI = 0;
    double fvalueD = 0;
    std::string fvalueS;
    std::string fcaption = "unset";
    int32_t fheight = 0;
    plat::ui::TControl* fpanel = nullptr;
    plat::TNotifyEvent onPreClick;
    plat::TNotifyEvent onPopulate;
    plat::TNotifyEvent onMenuClick;
    plat::TNotifyEvent onMenuOver;
    plat::TNotifyEvent onCheckBox;
    bool endOfGroup = false;
    bool startOfGroup = false;
    bool wantTopClick = false;
    std::unique_ptr<TmenuItem3> menu;
    int32_t id = 0;
    TColor specialcolour = 0;
    TColor specialDisabledColour = 0;
    TColor menucolour = 0;
    TColor fontColour = 0;
    int32_t fileType = 0;
    std::string fileGroup;
    bool asSave = false;
    std::string helpString;
    std::string leftText;
    std::string units = "%";
    double min = 0;
    double max = 100;
    int32_t decplaces = 0;
    bool asCheckBox = false;
    bool checked = false;
    bool bold = false;
    bool asGrey = false;
    TvaluePopOut* popOut = nullptr;
    // The hover tick counter.
    int32_t ticks = 0;

    void setCaption(const std::string& text);
    void setEnabled(bool value) override;
    void setSel(bool value);
    void setPanel(plat::ui::TControl* control);
    void setheight(int32_t n);
    void setPercent(int32_t n);
    void setValueI(int32_t n);
    void setValueD(double v);
    void setValueS(const std::string& text);
    void ForceOpen();
    // Whether the entry has a source of choices (children, a file group, a populate handler or
    // a value pop-out).
    [[nodiscard]] bool hasChoices() const;
    // The x of the percentage value's marker (and of the filled bar's end).
    [[nodiscard]] int32_t percentX() const;
    void doMouseEnter(plat::TObject* sender);
    void doMouseLeave(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t ax, int32_t ay);
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    void doTimer(plat::TObject* sender);

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    void stopTimer();
    void openQuickMenu();
    void makeQuickMenu();
    void makePopOut();
    void rebuildFileMenu();
};

} // namespace qv
