/*
 * Turns mouse presses and moves on a narrow bar into drag events for a host, and paints the bar
 * with shaded edges. mouseDown starts the drag, mouseMove updates fdx and raises onDrag, and
 * mouseUp ends it with a last onDrag followed by onDragged. The bar never moves itself: that is
 * left to the handlers.
 */
#include "controls/TVsplit.h"

#include "foundation/Tos.h"
#include "foundation/r_colour.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Cursors.h"

#include <optional>

namespace qv {

using namespace plat::ui;

namespace {
void confine(const TRect* r) {
    // A null rectangle lifts the confinement. Without an application object nothing is done.
    if (!hasApplication())
        return;
    application().clipCursor(r ? std::optional<TRect>(*r) : std::nullopt);
}
} // namespace

TVsplit::TVsplit(TComponent* aowner) : TCustomControl(aowner) {
    setBounds(0, 0, os ? os->gp(4) : 4, parent() ? parent()->height() : height());
}

void TVsplit::mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::mouseDown(button, shift, x, y);
    fdragging = enabled();
    startx = x;
    fdx = 0;
    // Capture keeps the moves coming after the pointer has left the narrow bar.
    setMouseCapture(true);
    // This first onDrag arrives with fdx at 0.
    onDrag.raise(this);
}

void TVsplit::mouseMove(TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::mouseMove(shift, x, y);
    setCursor(crHSplit);
    if (fdragging) {
        // Both values are measured from the bar's left edge: a press at 2 and a pointer at 30 give
        // 28. If a handler moves the bar, the next x counts from its new place.
        fdx = x - startx;
        if (range)
            confine(range);
        onDrag.raise(this);
    } else {
        confine(nullptr);
    }
}

void TVsplit::mouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    TCustomControl::mouseUp(button, shift, x, y);
    if (!fdragging)
        return;
    // The flag is cleared before the events, so handlers can tell the final onDrag by fdragging
    // being false, while fdx keeps its last value.
    fdragging = false;
    confine(nullptr);
    setMouseCapture(false);
    onDrag.raise(this);
    onDragged.raise(this);
}

void TVsplit::paint() {
    plat::gfx::Canvas& c = canvas();
    colour = 0xDCDCDC;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(colour);
    c.fillRect(clientRect());
    const int32_t w = width();
    const int32_t h = height();
    auto line = [&](TColor col, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        c.pen().setColor(col);
        c.moveTo(x1, y1);
        c.lineTo(x2, y2);
    };
    if (w > 4)
        line(r_colour::FadeColour(colour, 0xFFFFFF, 70), 0, 0, 0, h);
    const TColor shade25 = r_colour::FadeColour(colour, 0, 25);
    line(r_colour::FadeColour(colour, 0, 5), w - 3, 0, w - 3, h);
    line(r_colour::FadeColour(colour, 0, 15), w - 2, 0, w - 2, h);
    line(shade25, w - 1, 0, w - 1, h);
    line(shade25, 0, h - 1, w, h - 1);
}

} // namespace qv
