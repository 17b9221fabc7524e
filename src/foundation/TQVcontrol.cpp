/*
 * Gives owner-drawn controls their parenting, percent scaling, painting and message handling, and
 * holds the error and procedure bookkeeping they share with forms. The helpers in r_base_p work on
 * a plain object plus references to its ferr and fprocname strings; the TQVcontrol methods pass in
 * their own. Each text is kept in the control and, when the global os exists, mirrored there, so
 * the code also runs while os is null. Painting runs in a fixed order: inherited paint, font,
 * optional background, then onPostPaint.
 */
#include "foundation/TQVcontrol.h"

#include "foundation/TQVcontrol_p.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"

#include <exception>
#include <vector>

namespace qv {

using plat::ui::TControl;
using plat::ui::TMessage;
using plat::ui::TWinControl;

// ---- shared with TqvForm

namespace r_base_p {

std::string composeProc(const plat::TObject& self, const std::string& value) {
    return value.empty() ? std::string() : self.UnitName() + "." + self.ClassName() + "." + value;
}

void seterr(const plat::TObject& self, std::string& ferr, const std::string& fprocname,
            const std::string& value) {
    // Stored before anything that may throw, so the catch block still has the raw text to report.
    ferr = value;
    try {
        if (os)
            os->unwindTo(&self);
        std::string v = value;
        // Outside any procedure "disk full" becomes unit.class.disk full; inside one it stays as
        // given. An empty value stays empty and so clears both error texts.
        if (!v.empty() && fprocname.empty())
            v = self.UnitName() + "." + self.ClassName() + "." + v;
        ferr = v;
        if (os)
            os->err = v;
    } catch (...) {
        if (os)
            os->err = self.ClassName() + " error error " + ferr;
    }
}

void setproc(plat::TObject& self, std::string& fprocname, const std::string& value) {
    const std::string composed = composeProc(self, value);
    fprocname = composed;
    if (os) {
        os->procOb = &self;
        os->Tos::setproc(composed);
    }
}

void takeMouse(TWinControl& control) {
    // The handlers come back however the messages end.
    struct Keep {
        TControl& c;
        plat::ui::TMouseEvent down;
        plat::ui::TMouseEvent up;
        TNotifyEvent click;
        explicit Keep(TControl& ctl)
            : c(ctl), down(ctl.onMouseDown), up(ctl.onMouseUp), click(ctl.onClick) {
            c.onMouseDown.clear();
            c.onMouseUp.clear();
            c.onClick.clear();
        }
        Keep(const Keep&) = delete;
        Keep& operator=(const Keep&) = delete;
        ~Keep() {
            c.onMouseDown = down;
            c.onMouseUp = up;
            c.onClick = click;
        }
    };
    if (!plat::ui::hasApplication())
        return;
    auto& app = plat::ui::application();
    const plat::ui::HWND h = control.handle();
    // Copies the handlers and clears them before the first message goes out; its destructor puts
    // them back, also when a message throws.
    const Keep keep(control);
    app.sendMessage(h, plat::ui::WM_LBUTTONDOWN, plat::ui::MK_LBUTTON, 0);
    // Handling the press may destroy the window, so the handle is tested again before the release
    // is sent.
    if (app.isWindow(h))
        app.sendMessage(h, plat::ui::WM_LBUTTONUP, 0, 0);
}

} // namespace r_base_p

// ---- TQVcontrol

TQVcontrol::TQVcontrol(plat::ui::TComponent* aowner) : TCustomControl(aowner) {
    if (auto* p = dynamic_cast<TWinControl*>(aowner)) {
        try {
            setParent(p);
        } catch (const std::exception& e) {
            // The control stays usable without a parent.
            log(std::string("create: ") + e.what());
        }
    }
    finishPC = 100;
    colour = dlgColour;
    setColor(dlgColour);
    logging = true;
}

// setproc hands os a raw pointer to this control, which must not outlive it there.
TQVcontrol::~TQVcontrol() {
    if (os)
        os->forgetProcOwner(this);
}

void TQVcontrol::reenter() {
    onReenter.raise(this);
}

void TQVcontrol::sethand(bool value) {
    fhand = value;
    setCursor(value ? plat::ui::crHandPoint : plat::ui::crDefault);
}

// With startPc 20 and finishPC 60, a value of 50 is stored as 50 / 100 * 40 + 20 = 40. A finishPC
// of 0 counts as 100 and is written back. Nothing is clamped, and with the full 0 to 100 span the
// value is stored unchanged.
void TQVcontrol::setPercent(int32_t value) {
    fpercent = value;
    if (finishPC == 0)
        finishPC = 100;
    if (startPc > 0 || finishPC < 100)
        fpercent =
            plat::round32(static_cast<double>(fpercent) / 100.0 * (finishPC - startPc) + startPc);
    onPercent.raise(this);
}

void TQVcontrol::takeMouse() {
    r_base_p::takeMouse(*this);
}

void TQVcontrol::seterr(const std::string& value) {
    r_base_p::seterr(*this, ferr, fprocname, value);
}

// Every call also clears the error text, so an error lasts only until the next procedure starts or
// ends. Ending one with an empty value switches extraLogging off too, so it has to be set again
// for each procedure.
void TQVcontrol::setproc(const std::string& value) {
    r_base_p::setproc(*this, fprocname, value);
    seterr("");
    if (value.empty())
        extraLogging = false;
}

void TQVcontrol::log(const std::string& s) const {
    if (logging)
        r_base::log(UnitName() + "." + ClassName() + "." + s);
}

void TQVcontrol::logEx(const std::string& s) const {
    if (extraLogging)
        log(s);
}

void TQVcontrol::wndProc(TMessage& m) {
    if (m.msg == plat::ui::WM_ERASEBKGND) {
        if (m.wParam)
            reinterpret_cast<plat::gfx::DC*>(m.wParam)->setBkMode(plat::gfx::TRANSPARENT);
        // A non-zero result tells the window system that the background is dealt with; the filling
        // is left to paint.
        m.result = 1;
        return;
    }
    TCustomControl::wndProc(m);
}

void TQVcontrol::paint() {
    TCustomControl::paint();
    plat::gfx::Canvas& c = canvas();
    if (os) {
        c.font().setName(os->ffontname);
        c.font().setSize(os->fontsize());
    }
    if (withBackground) {
        // The excluded child rectangles are not restored here, so what onPostPaint handlers draw
        // through the same DC is kept off the visible children too.
        if (plat::gfx::DC* dc = c.handle()) {
            for (int i = 0; i < controlCount(); ++i) {
                const TControl* child = controls(i);
                if (child->visible())
                    dc->excludeClipRect(child->left(), child->top(), child->left() + child->width(),
                                        child->top() + child->height());
            }
        }
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        // A system colour (the button face, say) is looked up: its constant is no RGB value.
        c.brush().setColor(plat::ui::colorToRGB(colour));
        c.fillRect(clientRect());
    }
    onPostPaint.raise(this);
}

} // namespace qv
