/*
 * Shows a side-menu pop-out in the main window and hides it when a mouse move lands on a window it
 * does not accept. show() puts doMouseMoving into the services object's listener and records the
 * panel in shownStack(); holds() judges the moves, and hide() unlinks the panel and raises
 * onHide2. TvaluePopOut builds on those events: onShow clears its changed flag, doClick parses
 * typing, and the hide event passes an accepted edit on to onChange.
 */
#include "controls/TsideAutoPopOut.h"

#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/r_edit.h"
#include "controls/r_sidePanel_p.h"
#include "foundation/Tos.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/WinApi.h"

#include <algorithm>
#include <vector>

namespace qv {

using namespace sidepanel;

namespace {
// The pop-outs shown, in the order they took the listener.
std::vector<TsideAutoPopOut*>& shownStack() {
    static std::vector<TsideAutoPopOut*> s;
    return s;
}
} // namespace

TsideAutoPopOut::TsideAutoPopOut(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    setVisible(false);
    setBounds(0, 0, 300, 300);
}

TsideAutoPopOut::~TsideAutoPopOut() {
    // Set before hide(), which then skips both the move back to the owner and onHide2.
    markDestroying();
    if (shown_)
        hide();
}

void TsideAutoPopOut::show() {
    if (visible() && shown_)
        return;
    // Raised before placement, so a height or top set by the handler is covered by the fitting
    // below.
    if (onShow)
        onShow(this);
    if (plat::ui::TWinControl* mw = mainWindow())
        if (parent() != mw)
            setParent(mw);
    setVisible(true);
    // Pulls the panel up when its lower edge would be cut off: client height 600, top 400 and
    // height 300 give a top of 300.
    if (plat::ui::TWinControl* mw = mainWindow())
        if (mw->clientHeight() < top() + height())
            setTop(mw->clientHeight() - height());
    bringToFront();
    if (os) {
        const plat::TNotifyEvent mine{this, &TsideAutoPopOut::doMouseMoving};
        // Saving our own handler would make hide() restore it and leave the hidden panel
        // listening.
        if (!(os->onMouseMoving == mine)) {
            saveMoving = os->onMouseMoving;
            os->onMouseMoving = mine;
            shownStack().push_back(this);
        }
    }
    shown_ = true;
}

void TsideAutoPopOut::hide() {
    setVisible(false);
    if (auto* o = dynamic_cast<plat::ui::TWinControl*>(owner()); o && !destroying())
        setParent(o);
    auto& stack = shownStack();
    const auto it = std::find(stack.begin(), stack.end(), this);
    // With A shown on listener X and B on A, hiding A first hands X to B's saveMoving, so hiding B
    // later restores X and not the hidden A.
    if (it != stack.end() && os) {
        const plat::TNotifyEvent mine{this, &TsideAutoPopOut::doMouseMoving};
        if (os->onMouseMoving == mine)
            os->onMouseMoving = saveMoving;
        else if (it + 1 != stack.end())
            // A pop-out shown later holds the listener and saved ours: it gives back what we
            // found instead.
            (*(it + 1))->saveMoving = saveMoving;
        stack.erase(it);
    }
    saveMoving = {};
    // The flag is cleared before the handler runs, so a second hide(), even from inside onHide2,
    // does not raise it again.
    const bool was = shown_;
    shown_ = false;
    if (was && onHide2 && !destroying())
        onHide2(this);
}

// Searches windowed children depth first; the combo and modal tests ignore win and so hold the
// panel wherever the pointer is.
bool TsideAutoPopOut::holds(const plat::ui::TWinControl* c, plat::ui::HWND win) const {
    for (int i = 0; i < c->controlCount(); ++i) {
        auto* child = dynamic_cast<plat::ui::TWinControl*>(c->controls(i));
        if (!child)
            continue;
        if (child->handle() == win)
            return true;
        if (auto* combo = dynamic_cast<TcomboBox*>(child); combo && combo->droppedDown())
            return true;
        if (modalControlCount > 0)
            return true;
        if (holds(child, win))
            return true;
    }
    return false;
}

void TsideAutoPopOut::doMouseMoving(plat::TObject* /*sender*/) {
    const plat::ui::HWND win = os ? os->lastMsg.hwnd : 0;
    if (win == handle() || (ownerWindow && win == ownerWindow))
        return;
    if (holds(this, win))
        return;
    hide();
}

void TsideAutoPopOut::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.pen().setColor(0x808080);
    c.rectangle(clientRect());
}

// ==== TvaluePopOut ====

TvaluePopOut::TvaluePopOut(plat::ui::TComponent* aowner) : TsideAutoPopOut(aowner) {
    edit = new Tedit(this);
    edit->setParent(this);
    edit->numeric = 1;
    strWidth = gp(300);
    setBounds(left(), top(), gp(60), edit->height());
    edit->onChange = {this, &TvaluePopOut::doClick};
    onHide2 = {this, &TvaluePopOut::doClick};
    onShow = {this, &TvaluePopOut::doShow};
    onResize = {this, &TvaluePopOut::doResize};
}

TvaluePopOut::~TvaluePopOut() {
    // The base destructor may still call hide() once this part is gone, so handlers that lead into
    // it are dropped first.
    onResize = {};
    onHide2 = {};
    if (edit)
        edit->onChange = {};
}

void TvaluePopOut::setValueP(int32_t n) {
    // Set before settext(), so that a change event it may raise is parsed under the new type.
    fType = 52;
    edit->numeric = 1;
    fvalueP = n;
    edit->settext(std::to_string(n));
    setWidth(gp(50));
}

void TvaluePopOut::setValueI(int32_t n) {
    setValueP(n);
    fType = 3;
}

void TvaluePopOut::setValueD(double x) {
    fType = 6;
    edit->numeric = 3;
    fvalueD = x;
    edit->settext(os ? os->DoubleToStr(decplaces, x) : std::to_string(x));
    setWidth(gp(80));
}

void TvaluePopOut::setValueS(const std::string& text) {
    fType = 1;
    edit->numeric = 0;
    fValueS = text;
    edit->settext(text);
    setWidth(strWidth);
}

void TvaluePopOut::doShow(plat::TObject* /*sender*/) {
    // Forgets a change flagged while the field was being filled before show().
    changed = false;
}

void TvaluePopOut::doClick(plat::TObject* sender) {
    if (sender == this) {
        if (changed && onChange)
            onChange(this);
        return;
    }
    if (sender != edit)
        return;
    const std::string t = edit->gettext();
    switch (fType) {
    case 1:
        fValueS = t;
        changed = true;
        break;
    case 3:
    case 52: {
        int32_t v = 0;
        // The range ends are allowed: with 0 to 100, 100 is stored, while 101 marks the field
        // invalid and leaves fvalueP at its last accepted value.
        if (Tos::StrToInt(t, v) && v >= min && v <= max) {
            fvalueP = v;
            edit->setvalid(true);
            changed = true;
        } else
            edit->setvalid(false);
        break;
    }
    case 6: {
        double v = 0;
        if (os && os->StrToDouble(t, v) && v >= min && v <= max) {
            fvalueD = v;
            edit->setvalid(true);
            changed = true;
        } else
            edit->setvalid(false);
        break;
    }
    default:
        break;
    }
}

void TvaluePopOut::doResize(plat::TObject* /*sender*/) {
    if (edit)
        edit->setBounds(0, 0, clientWidth(), clientHeight());
}

} // namespace qv
