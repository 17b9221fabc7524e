/*
 * Keeps a base colour and a tint for a caption button and paints them as a round swatch at its
 * right end. A click runs doExecute, which seeds a TcolourPick with the current pair, runs it
 * modally against the button and, once confirmed, copies the result back and raises onSelect. The
 * setters called from code store and repaint without raising onSelect. A base colour of -1 stands
 * for no colour.
 */
#include "controls/TcolourButton.h"

#include "controls/TcolourPick.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "foundation/r_colour.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Application.h"
#include "styles/Tcolour.h"
#include "styles/TstyleMan.h"

namespace qv {

TcolourButton::TcolourButton(plat::ui::TComponent* aowner)
    : TQVbutton(aowner), fcol(std::make_unique<Tcolour>()) {
    option = 16;
    selectedColour = 0;
    onClick = {this, &TcolourButton::doExecute};
    TstyleMan::ensure();
}

TcolourButton::~TcolourButton() = default;

TColor TcolourButton::getcolI() const {
    return r_colour::FadeColour(0xFFFFFF, selectedColour, selectedTint);
}

void TcolourButton::setcoli(TColor v) {
    selectedColour = v;
    selectedTint = 100;
    invalidate();
}

void TcolourButton::setcolour(TColor c, int32_t tint) {
    selectedColour = c;
    selectedTint = tint;
    invalidate();
}

// The holder is refilled from the button at each call, so writing to the returned object does not
// change the button; setcol does that.
Tcolour& TcolourButton::getcol() {
    fcol->base = selectedColour;
    fcol->tint = selectedTint;
    return *fcol;
}

void TcolourButton::setcol(const Tcolour& v) {
    setcolour(v.base, v.tint);
}

void TcolourButton::setstr(const std::string& text) {
    fstr = text;
    TColor c = 0;
    int32_t tint = 100;
    TstyleMan::ensure().colourFromName(text, c, tint);
    setcolour(c, tint);
}

void TcolourButton::setVarious(bool flag) {
    // The plain caption is stored before the suffix goes on, and a repeated call with the flag
    // already set must not store the suffixed text.
    if (flag && !fvarious && !captionSaved_) {
        fcaption = caption();
        captionSaved_ = true;
    }
    fvarious = flag;
    if (flag) {
        fontcolour = 128;
        setCaption(fcaption + " - " + (word("general", "Various")));
    } else {
        fontcolour = 0;
        if (captionSaved_)
            setCaption(fcaption);
    }
    invalidate();
}

void TcolourButton::doExecute(plat::TObject* /*sender*/) {
    setproc("Execute");
    const bool app = plat::ui::hasApplication();
    const TPoint at = app ? plat::ui::application().cursorPos() : TPoint{};
    auto pick = std::make_unique<TcolourPick>(this);
    pick->hide();
    pick->setintensity(selectedTint);
    pick->setcolour(selectedColour);
    pick->oldColour = selectedColour;
    pick->oldIntensity = selectedTint;
    pick->withNoColour = withNoColour;
    // setcolour has already marked no colour for -1; this call also disables the picker's sliders.
    if (selectedColour == -1)
        pick->setNoColour(true);
    if (pick->execute(*this)) {
        if (pick->fNoColour) {
            selectedColour = -1;
            selectedTint = 100;
        } else {
            selectedColour = pick->fcolour;
            selectedTint = pick->fintensity;
        }
        fstr = pick->getstr();
        invalidate();
        onSelect.raise(this);
    }
    if (returnCursor && app)
        plat::ui::application().setCursorPos(at);
    pick.reset();
    setproc("");
}

void TcolourButton::paint() {
    TQVbutton::paint();
    plat::gfx::Canvas& c = canvas();
    const int32_t h = height();
    const int32_t cx = width() - h / 2;
    const int32_t cy = h / 2;
    // A height of 24 gives radius 9, centred 12 from the right edge; at 7 or less the radius
    // reaches 0 and no swatch is drawn.
    const int32_t r = h / 2 - 3;
    if (r <= 0)
        return;
    const bool disabled = !enabled();
    plat::gfx::DC* dc = c.handle();
    if (fvarious && !disabled) {
        c.brush().setStyle(plat::gfx::TBrushStyle::bsDiagCross);
        c.brush().setColor(varColour);
        c.pen().setColor(0);
    } else if (selectedColour < 0 || disabled) {
        c.brush().setStyle(plat::gfx::TBrushStyle::bsDiagCross);
        c.brush().setColor(0xC0C0C0);
        c.pen().setColor(0x808080);
    } else {
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(getcolI());
        c.pen().setColor(0);
    }
    // The gaps of a hatched brush are filled with the background colour only in opaque mode, so
    // the hatch stands on white.
    if (dc) {
        dc->setBkMode(plat::gfx::OPAQUE);
        dc->setBkColor(0xFFFFFF);
    }
    c.ellipse(cx - r, cy - r, cx + r, cy + r);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
