/*
 * Turns mouse gestures into a selection shape and hands it to the owner in world units. The first
 * press fixes the append flag and chooses between polygon, line and a provisional click, which a
 * drag may turn into a box or a circle. Points collect in `xyi` as pixels until finish() converts
 * them into `xy` and raises `onselect`. Clicks, boxes and circles end on the release, while
 * polygons and lines run on over many presses.
 */
#include "view/r_viewEx.h"

#include "view/TselectOps.h"

#include "bitmap/TosDraw.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"

#include <cmath>
#include <cstdlib>

namespace qv {

using namespace plat::gfx;

namespace {

constexpr TColor kShapeColour = 0xFF0000;
constexpr int32_t kClickPixels = 3;

// A square test, not a round one: 3 pixels off both ways is still near, 4 off either way is not.
bool near(const TPoint& a, int32_t x, int32_t y) {
    return std::abs(a.x - x) <= kClickPixels && std::abs(a.y - y) <= kClickPixels;
}

} // namespace

TviewPanelSelect::TviewPanelSelect(plat::ui::TComponent* aowner) : TviewPanel(aowner) {
    onMouseDown2 = TNotifyEvent(this, &TviewPanelSelect::doMouseDown2);
    onMouseUp2 = TNotifyEvent(this, &TviewPanelSelect::doMouseUp2);
    onMouseMove2 = TNotifyEvent(this, &TviewPanelSelect::doMouseMove2);
    onKeyUp = plat::ui::TKeyEvent(this, &TviewPanelSelect::doKeyUp);
    onPaint2 = TNotifyEvent(this, &TviewPanelSelect::doPaint2);
}

std::string TviewPanelSelect::helpText() {
    static const char* const lines[] = {
        "Click and release to select an object",
        "Click, drag and release to draw a selection box",
        "Right click, drag, and release to draw a selection circle",
        "Ctrl + click, to start drawing a polygon, right click or click over the first vertex to "
        "finish",
        "Alt + click, to start drawing a line, right click or click over the first vertex to "
        "finish",
        "Shift + any of the above to add to, or subtract from, the current selection",
        "Backspace to delete last vertex when drawing a line or polygon",
    };
    std::string out;
    for (const char* l : lines) {
        if (!out.empty())
            out += '\r';
        out += word("help", l);
    }
    return out;
}

void TviewPanelSelect::finish() {
    if (selectType == 1 && xyi.size() == 2) {
        // The first corner becomes the lower left one in world units.
        TPoint& a = xyi[0];
        TPoint& b = xyi[1];
        // Screen y grows downwards, so the larger y is the lower edge: corners (50,20) and (10,80)
        // become (10,80) and (50,20).
        const TPoint first{std::min(a.x, b.x), std::max(a.y, b.y)};
        const TPoint second{std::max(a.x, b.x), std::min(a.y, b.y)};
        a = first;
        b = second;
    } else if (selectType == 3) {
        // Closes the ring unless its last point already repeats the first, as it does after a
        // click on the first vertex. Fewer than three points leave nothing to report.
        if (xyi.size() > 2) {
            if (!(xyi.back() == xyi.front()))
                xyi.push_back(xyi.front());
        } else {
            xyi.clear();
        }
    } else if (selectType == 4) {
        radius = bufferRange;
        if (xyi.size() < 2)
            xyi.clear();
    }
    if (!xyi.empty()) {
        xy.clear();
        for (const TPoint& p : xyi) {
            xyrec r;
            view->worldXY(r.x, r.y, p.x, p.y);
            xy.push_back(r);
        }
        // Emptied before the event, so a repaint during the handler finds no shape under way. `xy`
        // is cleared right after it, so a handler must copy the points it wants to keep.
        xyi.clear();
        onselect.raise(this);
        xy.clear();
    }
    refresh();
}

void TviewPanelSelect::doMouseDown2(plat::TObject* /*sender*/) {
    if (canFocus())
        setFocus();
    const plat::ui::TShiftState shift = view->shiftState;
    // Any button but the left ends a shape under way, and adds no point of its own.
    if (view->button != plat::ui::TMouseButton::mbLeft && !xyi.empty()) {
        finish();
        return;
    }
    if (xyi.empty()) {
        appendSelection = (shift & plat::ui::ssShift) != 0;
        // Ctrl is tested first, so Ctrl and Alt together start a polygon. Later presses do not
        // change the type.
        selectType = (shift & plat::ui::ssCtrl) ? 3 : (shift & plat::ui::ssAlt) ? 4 : 0;
    }
    dragging = true;
    if ((selectType == 3 || selectType == 4) && xyi.size() > 2 &&
        near(xyi.front(), view->downx, view->downy)) {
        xyi.push_back(xyi.front());
        dragging = false;
        finish();
        return;
    }
    xyi.push_back(TPoint{view->downx, view->downy});
    refresh();
}

void TviewPanelSelect::doMouseMove2(plat::TObject* /*sender*/) {
    // Only a shape with its first point can still change type. Coming back within 3 pixels of the
    // press turns a box into a click again.
    if (dragging && xyi.size() == 1 && selectType < 2) {
        if (view->button == plat::ui::TMouseButton::mbRight)
            selectType = 2;
        else
            selectType = near(xyi.front(), view->cursorx, view->cursory) ? 0 : 1;
    }
    if (!xyi.empty())
        refresh();
}

void TviewPanelSelect::doMouseUp2(plat::TObject* /*sender*/) {
    dragging = false;
    if (xyi.empty())
        return;
    switch (selectType) {
    case 1:
        // Only the box needs a second point. A circle reports its centre, with the radius left by
        // the last paint.
        xyi.push_back(TPoint{view->cursorx, view->cursory});
        finish();
        break;
    case 0:
    case 2:
        finish();
        break;
    default:
        break;
    }
}

void TviewPanelSelect::doPaint2(plat::TObject* /*sender*/) {
    Canvas& cv = canvas();
    if (view->fbm)
        cv.draw(dx, dy, *view->fbm);
    if (xyi.empty())
        return;
    const int32_t r =
        paintGesture(cv, selectType, xyi, TPoint{view->cursorx, view->cursory}, kShapeColour);
    // The gesture's radius comes back in pixels: 40 at 2.5 units a pixel is 100 world units.
    // finish() does not work it out again, so a circle depends on this paint.
    if (selectType == 2)
        radius = r * view->mp();
    // Puts the canvas back to a solid black pen and a solid brush after the gesture.
    cv.pen().setStyle(TPenStyle::psSolid);
    cv.pen().setColor(0x000000);
    cv.brush().setStyle(TBrushStyle::bsSolid);
}

void TviewPanelSelect::doKeyUp(plat::TObject* /*Sender*/, uint16_t& Key,
                               plat::ui::TShiftState /*Shift*/) {
    if (xyi.empty())
        return;
    // Once the last point is gone, the next press begins a new shape and reads the shift keys
    // afresh.
    if (Key == 8 || Key == 46)
        xyi.pop_back();
    else if (Key == 27)
        xyi.clear();
    else
        return;
    refresh();
}

} // namespace qv
