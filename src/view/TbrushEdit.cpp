/*
 * Builds, lays out and paints a small settings panel whose child controls and own click all arrive
 * at doClick, which tells them apart by sender. The constructor fills the controls from the
 * settings before it attaches their handlers, so loading writes nothing back. Afterwards an
 * accepted value goes to its field, then to the settings, and then onchange is raised, so a
 * listener finds both up to date. The panel's own click relies on mouseMove having set hit from
 * closeBox, which doResize places.
 */
#include "view/TbrushEdit.h"

#include "bitmap/TosDraw.h"
#include "controls/TcolourButton.h"
#include "controls/Tedit.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Cursors.h"

#include <string>

namespace qv {

namespace {

// Scales a size through os; while os is null the size is used unscaled, its fraction cut off.
int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

constexpr TColor kYellow = 0x00FFFF;
constexpr TColor kGrey = 0x808080;

} // namespace

TbrushEdit::TbrushEdit(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    TQVini& s = r_base::settings();
    // The mask keeps the low 24 bits, so a stored -1 becomes white (0xFFFFFF) and not a negative
    // colour.
    brushColour = s.readInteger("tools", "brush colour", 255) & 0xFFFFFF;
    brushOpacity = s.readInteger("tools", "brush opacity", 10);
    opacityEdit = new Tedit(this);
    opacityEdit->setParent(this);
    opacityEdit->settext(std::to_string(brushOpacity));
    opacityEdit->onChange = {this, &TbrushEdit::doClick};
    colourBut = new TcolourButton(this);
    colourBut->setParent(this);
    colourBut->setCaption(word("tool", "Choose brush colour"));
    colourBut->setcolour(brushColour, 100);
    colourBut->onSelect = {this, &TbrushEdit::doClick};
    onClick = {this, &TbrushEdit::doClick};
    onResize = {this, &TbrushEdit::doResize};
    setHeight(gp(82));
}

TbrushEdit::~TbrushEdit() = default;

void TbrushEdit::doResize(plat::TObject*) {
    colourBut->setBounds(gp(4), gp(20), colourBut->width(), gp(20));
    opacityEdit->setBounds(gp(100), colourBut->top() + gp(24), gp(50), gp(20));
    const int32_t s = gp(16);
    closeBox = TRect{width() - s, 0, width(), s};
}

void TbrushEdit::mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseMove(shift, x, y);
    hit = closeBox.contains(TPoint{x, y}) ? 1 : 0;
    setCursor(hit == 1 ? plat::ui::crHandPoint : plat::ui::crDefault);
}

void TbrushEdit::doClick(plat::TObject* sender) {
    if (sender == this) {
        if (hit == 1)
            setVisible(false);
        return;
    }
    if (sender == opacityEdit) {
        int32_t value = 0;
        // Text that does not convert leaves the last accepted opacity in place and raises nothing.
        if (!Tos::StrToInt(opacityEdit->gettext(), value))
            return;
        brushOpacity = value;
        r_base::settings().writeInteger("tools", "brush opacity", brushOpacity);
        onchange.raise(this);
        return;
    }
    if (sender == colourBut) {
        const TColor c = colourBut->getcolI();
        // A negative colour is not taken: the former one stays and nothing is written.
        if (c < 0)
            return;
        brushColour = c;
        r_base::settings().writeInteger("tools", "brush colour", static_cast<int32_t>(brushColour));
        onchange.raise(this);
    }
}

void TbrushEdit::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(r_colour::FadeColour(kYellow, 0xFFFFFF, 85));
    c.pen().setColor(kGrey);
    c.rectangle(0, 0, width(), height());
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0);
    const std::string label = word("tools", "brush opacity");
    // Centres the text on the edit: 20 high with text of 14 starts 3 pixels below its top.
    const int32_t ty = opacityEdit->top() + (opacityEdit->height() - c.textHeight(label)) / 2;
    c.textOut(opacityEdit->left() - gp(4) - c.textWidth(label), ty, label);
    c.textOut(opacityEdit->left() + opacityEdit->width() + gp(4), ty, "%");
    TRect crossHit;
    TosDraw::drawCloseCross(c, closeBox, crossHit);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
}

} // namespace qv
