/*
 * Gives web map tools a shared background, close cross and title band. Mouse movement stores in
 * hit whether the pointer is over closeBox, and a click acts on that stored value rather than on a
 * position of its own. A derived panel has to set closeBox when it lays itself out.
 */
#include "web/panels/TwebToolPanel.h"

#include "platform/gfx/Canvas.h"
#include "web/panels/webPanels_p.h"

namespace qv {

namespace {

using webPanels::gp;

// TColor keeps blue in its high byte, so 0x800000 is dark blue, not dark red.
constexpr TColor kNavy = 0x800000;

} // namespace

TwebToolPanel::TwebToolPanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = webPanels::panelColour();
}

void TwebToolPanel::mouseMove(plat::ui::TShiftState shift, int32_t x, int32_t y) {
    TQVcontrol::mouseMove(shift, x, y);
    hit = closeBox.contains({x, y}) ? 1 : 0;
    sethand(hit == 1);
}

void TwebToolPanel::click() {
    TQVcontrol::click();
    if (hit == 1)
        onClose.raise(this);
}

void TwebToolPanel::paintTitle(const std::string& title) {
    plat::gfx::Canvas& c = canvas();
    const int32_t w = width();
    c.pen().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.rectangle({0, 0, w, height()});
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kNavy);
    c.fillRect({1, 1, w - 1, gp(20)});
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0xFFFFFF);
    c.textOut(gp(4), gp(10) - c.textHeight(title) / 2, title);
    c.pen().setColor(0xFFFFFF);
    webPanels::closeCross(c, closeBox);
    c.font().setColor(0);
    c.pen().setColor(0);
}

} // namespace qv
