#pragma once

#include "controls/TQVbutton.h"
#include "foundation/TQVcontrol.h"

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::plat::ui {
class TTimer;
}
namespace qv::plat {
class TStringList;
}

namespace qv {

class TmenuItem3;
class TQVscrollBar;
class Tquickmenuitem;
class Tsidemenuitem;

// Whether the pointer is set and the byte it points to is exactly 1 (a check node's flag).
[[nodiscard]] bool isTrue(const bool* value);

// The program's light pop-up menu: one level of a menu tree as a column of owner-drawn entries,
// opening sub-menus as the pointer enters entries with children, closing when the pointer moves
// onto anything that is no quick menu, and reporting a choice 50 ms after the click. Every menu
// is registered with the quick-menu monitor from its creation until it is freed.
//
// Whoever keeps a pointer to a menu (its opener, a parent entry, a parent menu) asks to hear of
// its freeing, since the monitor's clear may free it at any time.
class TquickMenu : public TQVcontrol {
public:
    QV_CLASS_NAMES(TquickMenu, "r_sidePanel")

    TquickMenu(plat::ui::TComponent* aowner, TmenuItem3* aroot);
    ~TquickMenu() override;

    Tsidemenuitem* smi = nullptr;
    int32_t highlitID = -99;
    Tquickmenuitem* ownerqmi = nullptr;
    std::vector<Tquickmenuitem*> a;
    TmenuItem3* root = nullptr;
    int32_t forceX = -1;
    int32_t forceY = 0;
    bool forceQmi = false;
    plat::ui::TWinControl* ownerControl = nullptr;
    plat::ui::TControl* noCloseControl = nullptr;
    TquickMenu* parentQm = nullptr;
    TquickMenu* subqm = nullptr;
    TColor menucolour = 0;
    plat::TNotifyEvent onMenuClick;
    plat::TNotifyEvent onMouseleave2;
    plat::TNotifyEvent onMenuOver;

    void show();
    void show(int32_t screenX, int32_t screenY);
    void show(int32_t offset);
    void showAbove();
    void doShow(bool above, int32_t offset);
    [[nodiscard]] int32_t naturalHeight() const;
    void highlight(int32_t id) { highlitID = id; }
    [[nodiscard]] bool MouseInMenu() const;
    // Records the sub-menu and asks to hear of its freeing.
    void setSub(TquickMenu* sub);
    void domouseleave(plat::TObject* sender);
    void domenuclick(plat::TObject* sender);

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    bool shown_ = false;
};

// One entry of a quick menu.
class Tquickmenuitem : public TQVcontrol {
public:
    QV_CLASS_NAMES(Tquickmenuitem, "r_sidePanel")

    explicit Tquickmenuitem(TquickMenu* aowner);
    ~Tquickmenuitem() override;

    // Its open sub-menu (owned), or none.
    TquickMenu* qm = nullptr;
    TquickMenu* ownerqm = nullptr;
    bool isOver = false;
    plat::TNotifyEvent onMouseleave2;
    plat::TNotifyEvent onMenuOver;
    TquickMenu* parentqm = nullptr;
    int32_t minwidth = 0;
    TColor menuColour = 0;
    bool endOfGroup = false;
    TmenuItem3* mi = nullptr;
    // The click handler while the entry reacts to clicks (the menu's domenuclick); none while
    // its sub-menu is open.
    plat::TNotifyEvent onChoose;
    // Frees the entry's sub-menu and lets the entry react to clicks again.
    void closeSub();
    void doMouseEnter(plat::TObject* sender);
    void doMouseLeave(plat::TObject* sender);
    void doClick(plat::TObject* sender);

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;
    void mouseUp(plat::ui::TMouseButton button, plat::ui::TShiftState shift, int32_t x,
                 int32_t y) override;
};

// A button with a right arrow that opens a quick menu of its tree when the pointer rests on it.
class TquickButton : public Tbutton {
public:
    QV_CLASS_NAMES(TquickButton, "r_sidePanel")

    explicit TquickButton(plat::ui::TComponent* aowner);
    ~TquickButton() override;

    TquickMenu* qm = nullptr;
    plat::ui::TTimer* timer = nullptr;
    TmenuItem3* root = nullptr;
    plat::ui::TWinControl* ownerControl = nullptr;
    // File-type codes; when any is set a browse node opens the file picker.
    std::bitset<256> filter;
    int32_t resultId = -1;
    std::string resultCaption;
    std::string resultHint;
    plat::TNotifyEvent onresult;
    plat::TNotifyEvent onPopulate;

    void doMouseEvent(plat::TObject* sender);
    void doMouseLeave(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void doTimer(plat::TObject* sender);

protected:
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    void startTimer();
    void freeTimer();
    void closeMenu();
};

// A small arrow square that opens a quick menu of its tree when the pointer rests on it.
class TquickMenuArrow : public TQVcontrol {
public:
    QV_CLASS_NAMES(TquickMenuArrow, "r_sidePanel")

    explicit TquickMenuArrow(plat::ui::TComponent* aowner);
    ~TquickMenuArrow() override;

    TquickMenu* qm = nullptr;
    plat::ui::TTimer* timer = nullptr;
    bool isOver = false;
    TmenuItem3* froot = nullptr;
    int32_t fid = 0;
    TColor fcolour = 0;
    TColor fhighColour = 0x000080;
    std::string fvalue;
    std::string fhint;
    plat::TNotifyEvent onmenu;
    plat::TNotifyEvent onPopulate;
    TColor fontcolour = 0;
    int32_t Yoffset = 0;

    void setColour(TColor value);
    void doLeavemenu(plat::TObject* sender);
    void hidemenu();
    void domenu(plat::TObject* sender);
    void doMouseleave(plat::TObject* sender);
    void doMouseEnter(plat::TObject* sender);
    void autoLocate();
    void autoLocate(int32_t bottomY);
    void setenable(int32_t id, bool value);
    void doTimer(plat::TObject* sender);

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;
};

// A pop-up list of strings with hover highlight, optional check marks (each string's object, as
// an integer, is its state 1 or 0) and a scroll bar past `fmax` rows. The host places it with
// naturalwidth and naturalHeight and reads result and resultOb in onSelect.
class Tquicklist : public TQVcontrol {
public:
    QV_CLASS_NAMES(Tquicklist, "r_sidePanel")

    Tquicklist(plat::ui::TComponent* aowner, plat::ui::TControl* aparentControl,
               plat::TStringList* alist);
    ~Tquicklist() override;

    plat::ui::TControl* parentControl = nullptr;
    bool fasCheck = false;
    int32_t itemheight = 0;
    int32_t fmax = 20;
    int32_t visCnt = 0;
    int32_t topIndex = 0;
    plat::TStringList* list = nullptr;
    TQVscrollBar* scroll = nullptr;
    plat::ui::TTimer* timer = nullptr;
    plat::TNotifyEvent onMouseLeave2;
    plat::TNotifyEvent onSelect;
    plat::TNotifyEvent onCheckSelect;
    std::string result;
    plat::TObject* resultOb = nullptr;
    int32_t hit = -1;
    bool hideOnLeave = true;
    int32_t naturalwidth = 0;
    int32_t naturalHeight = 0;
    int32_t minwidth = 0;
    int32_t timeout = 0;

    void setmax(int32_t n);
    void setCheck(bool value);
    void doClick(plat::TObject* sender);
    void doScroll(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    void doMouseleave(plat::TObject* sender);
    void doMouseEnter(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);

protected:
    void paint() override;

private:
    void startTimer();
    void pauseTimer(bool paused);
};

} // namespace qv
