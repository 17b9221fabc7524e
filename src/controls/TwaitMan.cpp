/*
 * Shows progress through a small message window and passes percent changes on to the services
 * object os. Callers get the manager from waitMan(), open the window with doShow(sender) and close
 * it with doHide(), which is doShow() with a null sender. The window's text is its caption, set in
 * the constructor and read again at each paint.
 */
#include "controls/TwaitMan.h"

#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

namespace qv {

using namespace plat::ui;

namespace {
TComponent* mainFormOrNone() {
    return hasApplication() ? application().mainForm() : nullptr;
}
} // namespace

TwaitWnd::TwaitWnd(const std::string& message) : TForm(mainFormOrNone()) {
    setBorderStyle(TFormBorderStyle::bsNone);
    setFormStyle(TFormStyle::fsStayOnTop);
    setCaption(message);
    // The canvas needs the form's font before textWidth() is asked, or the window would be sized
    // for another font than paint() uses.
    canvas().font().assign(font());
    const int32_t w = canvas().textWidth(message) + 60;
    const int32_t h = 50;
    const TRect scr = hasApplication() ? application().screen().workAreaRect() : TRect{};
    setBounds(scr.left + (scr.width() - w) / 2, scr.top + (scr.height() - h) / 2, w, h);
}

void TwaitWnd::paint() {
    TForm::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.rectangle(clientRect());
    c.font().assign(font());
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    if (plat::gfx::DC* dc = c.handle()) {
        // With TA_CENTER the x given to textOut is the middle of the line; the former alignment is
        // put back afterwards.
        const uint32_t keep = dc->setTextAlign(plat::gfx::TA_CENTER | plat::gfx::TA_TOP);
        c.textOut(clientWidth() / 2, clientHeight() / 2 - 6, caption());
        dc->setTextAlign(keep);
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

TwaitMan::TwaitMan() = default;
TwaitMan::~TwaitMan() = default;

void TwaitMan::setpercent(double value) {
    fpercent = value;
    TqvObject::setpercent(plat::round32(value));
    if (os)
        os->doPercent(this);
}

void TwaitMan::clear() {
    fpercent = 0;
    TqvObject::setpercent(0);
    faborted = false;
}

void TwaitMan::addStep(const std::string&) {
    // Steps are not listed: the window shows one line only.
}

void TwaitMan::doShow(plat::TObject* sender) {
    auto* from = dynamic_cast<TqvObject*>(sender);
    // A sender that is not a TqvObject counts as none, so it closes the window too.
    if (!from) {
        if (ww)
            ww->hide();
        ww.reset();
        return;
    }
    ww = std::make_unique<TwaitWnd>(from->key);
    ww->show();
    ww->bringToFront();
    if (os)
        os->delay(10u);
}

TwaitMan& waitMan() {
    if (!fwaitman)
        fwaitman = new TwaitMan();
    return *fwaitman;
}

} // namespace qv
