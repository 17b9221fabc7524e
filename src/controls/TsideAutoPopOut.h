#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <string>

namespace qv {

class Tedit;
class Tsidemenuitem;

// A frameless panel that opens beside a side-menu entry and stays exactly while the pointer is
// on it, on the entry's window, or on something of its own (a dropped combo list, an open modal
// editor); any other pointer move hides it. While shown it holds the services object's single
// mouse-moving listener. Pop-outs shown one over another form a stack: each gives back exactly
// the listener it found, whatever order they hide in.
class TsideAutoPopOut : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsideAutoPopOut, "r_sidePanel")

    explicit TsideAutoPopOut(plat::ui::TComponent* aowner);
    ~TsideAutoPopOut() override;

    plat::TNotifyEvent onHide2;
    plat::TNotifyEvent saveMoving;
    Tsidemenuitem* smi = nullptr;
    plat::ui::HWND ownerWindow = 0;
    plat::TNotifyEvent onShow;

    void show();
    void hide();
    void doMouseMoving(plat::TObject* sender);

protected:
    void paint() override;

private:
    [[nodiscard]] bool holds(const plat::ui::TWinControl* c, plat::ui::HWND win) const;
    bool shown_ = false;
};

// A pop-out with an edit field for a value of a side-menu entry (a percentage, an integer, a
// real number or a text), checked against min and max as it is typed; hiding after a valid
// value reports the change once.
class TvaluePopOut : public TsideAutoPopOut {
public:
    QV_CLASS_NAMES(TvaluePopOut, "r_sidePanel")

    explicit TvaluePopOut(plat::ui::TComponent* aowner);
    ~TvaluePopOut() override;

    Tedit* edit = nullptr;
    int32_t fType = 52;
    int32_t fvalueP = 0;
    double fvalueD = 0;
    std::string fValueS;
    bool changed = false;
    plat::TNotifyEvent onChange;
    double min = 0;
    double max = 100;
    int32_t decplaces = 2;
    int32_t strWidth = 0;

    void setValueP(int32_t n);
    void setValueI(int32_t n);
    void setValueD(double x);
    void setValueS(const std::string& text);
    void doShow(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
};

} // namespace qv
