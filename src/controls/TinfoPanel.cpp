/*
 * Wraps a text to the panel's width and makes the panel as high as the result. A new text or a new
 * width leads to layout, which hands font and text to the wrapper and sets the height; paint draws
 * what was wrapped there. Both work on the panel's own canvas and must set the same font, or the
 * lines would not fit.
 */
#include "controls/TinfoPanel.h"

#include "bitmap/TosDraw.h"
#include "controls/TwordWrapLite.h"
#include "foundation/Tos.h"
#include "platform/gfx/Canvas.h"

#include <cmath>

namespace qv {

namespace {
constexpr TColor kText = 0x00283C;
int32_t gp(double v) {
    return os ? os->gp(v) : static_cast<int32_t>(v);
}
std::string uiFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}
} // namespace

TinfoPanel::TinfoPanel(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), ww(std::make_unique<TwordWrapLite>()) {
    ww->canvas = &canvas();
    ww->hangingIndent = gp(8);
    ww->paraSpace = gp(6);
    ww->fspace = 1.2;
    fsize = os ? os->fontsize() : 9;
    fontname = uiFont();
    canvas().font().setColor(kText);
    onResize = {this, &TinfoPanel::doResize};
}

TinfoPanel::~TinfoPanel() {
    // Taken off first, so that a resize during destruction cannot reach doResize.
    onResize = {};
}

void TinfoPanel::layout() {
    plat::gfx::Canvas& c = canvas();
    c.font().setName(fontname);
    c.font().setSize(fsize);
    c.font().setStyle(fontstyle);
    c.font().setColor(kText);
    ww->fspace = 1.2;
    ww->fontColour = kText;
    ww->setvalue(value);
    // The 4 is a margin of 2 above and below, the 16 the title's row, which matches paint starting
    // the text at 2 or 18. A text 60 high under a title gives 80.
    setBounds(left(), top(), width(), ww->fheight + 4 + (ftitle.empty() ? 0 : 16));
}

void TinfoPanel::setText(const std::string& text) {
    value = text;
    // Set before layout, which wraps to this width.
    ww->fwidth = width() - 4;
    if (!text.empty())
        layout();
    setVisible(!text.empty());
    invalidate();
}

void TinfoPanel::doResize(plat::TObject*) {
    // The setBounds in layout can bring a resize back here. By then the width is the same, so this
    // test ends the round.
    if (width() == ww->fwidth + 4)
        return;
    ww->fwidth = width() - 4;
    if (!value.empty())
        layout();
}

void TinfoPanel::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(0xF0FAFF);
    c.fillRect(clientRect());
    int32_t y = 2;
    if (!ftitle.empty()) {
        c.font().setName(uiFont());
        c.font().setSize(static_cast<int32_t>(std::lround(fsize)));
        c.font().setStyle(plat::gfx::fsBold);
        c.font().setColor(0x800000);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.textOut(2, 4, ftitle);
        y = 18;
    }
    c.font().setName(fontname);
    c.font().setSize(fsize);
    c.font().setStyle(fontstyle);
    c.font().setColor(kText);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    ww->draw(2, y);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.pen().setHandle(TosDraw::dottedpen(0x808080));
    // The dotted line runs along the panel's last row of pixels.
    c.moveTo(0, height() - 1);
    c.lineTo(width(), height() - 1);
}

} // namespace qv
