/*
 * Moves and scales the view that a TviewPanel shows, and draws single objects on the view's
 * canvas. The zoom methods set only the view's centre and scale; of these zoomToExtent alone also
 * redraws the bitmap, and none of them repaints the control. Key-ups and the wheel timer finish
 * the job themselves: they change the view, call redraw to fill the bitmap, then refresh to show
 * it, and that order matters. Key-down just records the key and its time, from which key-up works
 * out the size of the step.
 */
#include "view/TviewPanel.h"

#include "bitmap/TosDraw.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Ttrans.h"
#include "foundation/Tunits.h"
#include "foundation/TviewOps.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Timer.h"
#include "view/TnavOps.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <numbers>

namespace qv {

using namespace plat::gfx;

namespace {

// Wait between a wheel notch and the zoom it causes; further notches in that time add nothing.
constexpr uint32_t kWheelWaitMs = 200;
// Longest hold, in milliseconds, that still counts as a short press and gives the small step.
constexpr uint32_t kShortPressMs = 400;

// Rejects NaN and infinity as well as zero and negatives, since scales are divided by.
bool usable(double v) {
    return std::isfinite(v) && v > 0;
}

} // namespace

// ---- view set-up and zooming

bool TviewPanel::initView(double x1, double y1, double x2, double y2) {
    view->centrex = (x1 + x2) / 2;
    view->centrey = (y1 + y2) / 2;
    view->extent = boxrec{x1, y2, x2, y1};
    // False only when both width and height are zero or negative; a box flat in one direction
    // still gives true. The centre and extent are set either way.
    return !(x1 >= x2 && y1 >= y2);
}

// Centres on the box even when the scale has to stay as it is.
void TviewPanel::ZoomToBox(double x1, double y1, double x2, double y2) {
    view->centrex = (x1 + x2) / 2;
    view->centrey = (y1 + y2) / 2;
    const int32_t bw = view->box.width();
    const int32_t bh = view->box.height();
    // An empty box or a view without pixels keeps the scale.
    if (x1 >= x2 || y1 >= y2 || bw <= 0 || bh <= 0)
        return;
    // The larger of the two ratios lets the whole box fit. A box of 1000 by 300 m on 500 by 300
    // pixels needs 2 and 1 metres a pixel, so 2 is used and the box fills half the height.
    const double mp = std::max((y2 - y1) / bh, (x2 - x1) / bw);
    if (usable(mp))
        view->setmp(mp);
}

void TviewPanel::ZoomToBoxPlus(double x1, double y1, double x2, double y2) {
    ZoomToBoxPlus(x1, y1, x2, y2, 0, true);
}

void TviewPanel::ZoomToBoxPlus(double x1, double y1, double x2, double y2, bool neat) {
    ZoomToBoxPlus(x1, y1, x2, y2, 0, neat);
}

void TviewPanel::ZoomToBoxPlus(double x1, double y1, double x2, double y2, double minscale,
                               bool neat) {
    // The floor never zooms out beyond the present scale: at 5000, a minscale of 10000 becomes
    // 5000, and a tiny box then ends at 5000.
    if (minscale > view->scale())
        minscale = view->scale();
    const int32_t bw = view->box.width();
    const int32_t bh = view->box.height();
    if (x1 >= x2 || y1 >= y2) {
        // An empty box has no size to fit, so without a floor a fixed scale is used; with one, the
        // present scale stays.
        if (minscale == 0)
            view->setscale(10000);
    } else if (bw > 0 && bh > 0) {
        // A 10 % margin round the box.
        const double mp = 1.1 * std::max((y2 - y1) / bh, (x2 - x1) / bw);
        if (usable(mp)) {
            // The neat scale is worked out from view->scale(), so the fitted value has to be in
            // the view first.
            view->setmp(mp);
            if (neat)
                view->setscale(Tunits::NeatScale(view->scale()));
        }
    }
    view->centrex = (x1 + x2) / 2;
    view->centrey = (y1 + y2) / 2;
    // Applied last, because both the fit and the neat rounding can end below the floor.
    if (minscale > view->scale())
        view->setscale(minscale);
}

void TviewPanel::zoomToExtent() {
    const boxrec& e = view->extent;
    ZoomToBoxPlus(e.left, e.bottom, e.right, e.top, true);
    redraw();
}

// The scale ends at a neat value, so the resulting metres per pixel may differ from mp;
// zoomToScale does no such rounding.
void TviewPanel::zoomToMp(double x, double y, double mp) {
    view->centrex = x;
    view->centrey = y;
    view->setmp(mp);
    view->setscale(Tunits::NeatScale(view->scale()));
}

void TviewPanel::zoomToScale(double x, double y, double scale) {
    view->centrex = x;
    view->centrey = y;
    view->setscale(scale);
}

// ---- keys

void TviewPanel::doKeyDown(plat::TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) {
    // Zero stands for "no key-down seen" in doKeyUp.
    keyDownTickCount = plat::tickCount();
    // The key's modifiers stay with it until it is let go: the tools act on the key-up, which may
    // come after the modifier's.
    if (!isModifierKey(Key)) {
        view->key = Key;
        view->keydown = true;
        view->keyShift = Shift;
    }
    if (fops && fops->onKeyDown)
        fops->onKeyDown(Sender, Key, Shift);
}

void TviewPanel::doKeyUp(plat::TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) {
    double f = 0.8;
    if ((Key >= 37 && Key <= 40) || isZoomKey(Key)) {
        const uint32_t now = plat::tickCount();
        // A key-up whose key-down never arrived (the message hook takes the key-downs of these
        // keys) is a long press.
        const uint32_t held = keyDownTickCount == 0    ? UINT32_MAX
                              : keyDownTickCount < now ? now - keyDownTickCount
                                                       : 0;
        // Down at tick 1000 and up at 1300 is 300 ms, a short press with f 0.2; up at 1500 gives
        // 0.8. If the tick count has wrapped in between, held is 0 and the press is short.
        f = held <= kShortPressMs ? 0.2 : 0.8;
    }
    // Cleared so that a later key-up without its key-down is not timed from this press.
    keyDownTickCount = 0;
    auto moved = [this] {
        redraw();
        refresh();
    };
    switch (Key) {
    case 36:
        if (fmouseInView) {
            view->centrex = view->worldx;
            view->centrey = view->worldy;
            moved();
        }
        break;
    case 37:
        // f is a share of the visible width: with 1000 m in view a short press moves 200 m.
        view->centrex -= f * (view->rightx() - view->leftx());
        moved();
        break;
    case 39:
        view->centrex += f * (view->rightx() - view->leftx());
        moved();
        break;
    case 38:
        // World y runs up, so moving the view up adds to the centre.
        view->centrey += f * (view->topy() - view->bottomy());
        moved();
        break;
    case 40:
        view->centrey -= f * (view->topy() - view->bottomy());
        moved();
        break;
    default:
        if (isZoomKey(Key)) {
            if (fmouseInView) {
                view->centrex = view->worldx;
                view->centrey = view->worldy;
            }
            // 10 * f is 2 for a short press and 8 for a long one: zooming in from 10000 asks for
            // 5000 or 1250 before the neat rounding.
            view->setscale(Tunits::NeatScale(isZoomInKey(Key) ? view->scale() / (10 * f)
                                                              : view->scale() * (10 * f)));
            moved();
        } else if (fops && fops->onKeyUp) {
            // Only keys not used for navigation get here; 36 is kept from the operation even when
            // the mouse is outside the view.
            fops->onKeyUp(Sender, Key, Shift);
        }
        break;
    }
}

// ---- wheel

void TviewPanel::setMouseWheel(bool value) {
    if (value)
        onMouseWheel2 = TNotifyEvent(this, &TviewPanel::doMouseWheel2);
    else
        onMouseWheel2.clear();
}

void TviewPanel::doMouseWheel2(plat::TObject* /*sender*/) {
    // An existing timer means a zoom is pending. The notch is dropped and the wait is not
    // restarted, so a quick burst makes one step.
    if (wheelTimer)
        return;
    wheelTimer = std::make_unique<plat::ui::TTimer>(nullptr);
    wheelTimer->setInterval(kWheelWaitMs);
    wheelTimer->setOnTimer(TNotifyEvent(this, &TviewPanel::doWheelTimer));
    wheelTimer->setEnabled(true);
}

void TviewPanel::doWheelTimer(plat::TObject* /*sender*/) {
    // Stopped before the redraw, so that it cannot fire again meanwhile.
    if (wheelTimer)
        wheelTimer->setEnabled(false);
    const double f = os && os->wheelPositive ? 1 / 1.1 : 1.1;
    const TPoint p = os ? screenToClient(os->wheelPos) : TPoint{};
    double x = 0;
    double y = 0;
    // The world point under the wheel position has to be read before the centre and scale change.
    view->worldXY(x, y, p.x, p.y);
    // Keeps that point on its pixel: with x 100, centre 50 and f 1.1 the centre becomes 45, and
    // the distance of 55 spans as many pixels as 50 did before.
    view->centrex = x - (x - view->centrex) * f;
    view->centrey = y - (y - view->centrey) * f;
    view->setmp(view->mp() * f);
    // Raised before the redraw because the handler may move the centre, as TviewScroll does to
    // stay inside its scroll range.
    fOnUpdateScroll.raise(this);
    redraw();
    refresh();
    int32_t xi = 0;
    int32_t yi = 0;
    // If the handler moved the centre, the point now lies on another pixel, and the cursor follows
    // it there.
    view->screenXY(x, y, xi, yi);
    if (plat::ui::hasApplication())
        plat::ui::application().setCursorPos(clientToScreen(TPoint{xi, yi}));
    // The timer is freed from its own handler; the platform timer allows that.
    wheelTimer.reset();
}

// ---- single objects

void TviewPanel::drawgob(Tgob& gob, bool wantcaptions) {
    Canvas* cv = view->canvas;
    if (!cv)
        return;
    setproc("drawgob");
    try {
        Tpoints& pts = gobPoints_;
        TiList& polys = gobRings_;
        pts.clear();
        polys.clear();
        // Cleared when the shape cannot be drawn, which also drops its label. A type without a
        // case below leaves it true and can still be labelled.
        bool drawn = true;
        bool isPoint = false;
        switch (gob.fobtype) {
        case 1: {
            int32_t x = 0;
            int32_t y = 0;
            drawn = view->screenXY(gob.xy, x, y);
            if (drawn)
                cv->ellipse(x - 4, y - 4, x + 4, y + 4);
            isPoint = true;
            break;
        }
        case 2:
            view->screenXY(gob.xy, pts, polys);
            drawn = pts.size() >= 2;
            if (drawn)
                TosDraw::polyline(*cv, pts, polys);
            break;
        case 6:
            view->screenXY(gob.xy, pts, polys);
            drawn = pts.size() >= 4;
            if (drawn) {
                if (osDraw)
                    osDraw->polygon(*cv, pts, polys, 20);
                else
                    TosDraw::polygon(*cv, pts, polys);
            }
            break;
        case 20:
            DrawText(*cv, gob);
            break;
        default:
            break;
        }
        // A text object's caption is its text, drawn above; it gets no second label.
        if (drawn && wantcaptions && gob.fobtype != 20 && !gob.getcaption().empty() && fontman) {
            if (gob.g) {
                gob.g->getseed(gob);
            } else {
                TgobArray scratch;
                scratch.getseed(gob);
            }
            // An object whose seed cannot be worked out (an open ring) is labelled at the
            // middle of its box; a label point far off the screen is not drawn.
            const bool seeded = gob.seedx != seedNotComputed;
            const double sx = seeded ? gob.seedx : (gob.x1 + gob.x2) / 2;
            const double sy = seeded ? gob.seedy : (gob.y1 + gob.y2) / 2;
            double xd = 0;
            double yd = 0;
            view->screenXYd(sx, sy, xd, yd);
            // Keeps the rounding to 32-bit integers well within range.
            constexpr double kFar = 1e7;
            if (std::isfinite(xd) && std::isfinite(yd) && std::fabs(xd) < kFar &&
                std::fabs(yd) < kFar) {
                const int32_t x = plat::round32(xd);
                const int32_t y = plat::round32(yd);
                // A point's label sits 12 pixels lower, clear of the circle, which reaches 4
                // pixels down.
                fontman->VCentredText(*cv, x, isPoint ? y + 12 : y, gob.getcaption());
            }
        }
    } catch (const std::exception& e) {
        // A failing object is logged and skipped, so a caller drawing many can go on.
        log(std::string("TviewPanel drawGob fail ") + e.what());
    }
    setproc("");
}

void TviewPanel::DrawText(Canvas& canvas, Tgob& gob) {
    const std::string& caption = gob.getcaption();
    if (caption.empty() || !fontman)
        return;
    const double mp = view->mp();
    if (!usable(mp))
        return;
    // Text height is in world units: 5 m at 0.5 metres a pixel gives 10 pixels.
    const double hd = std::nearbyint(gob.textheight / mp);
    // Text under 3 pixels is left out. The negated test also catches NaN, and the upper limit
    // keeps the cast below in range.
    if (!(hd >= 3) || hd > 1e6)
        return;
    const auto h = static_cast<int32_t>(hd);
    int32_t x = 0;
    int32_t y = 0;
    if (!view->screenXY(gob.xy, x, y))
        return;
    const bool rotated = gob.textrotation != 0;
    if (rotated) {
        // Puts the canvas origin at the text's point and turns it there, hence the zero
        // coordinates that follow.
        trans->move(canvas, x, y, -gob.textrotation * std::numbers::pi / 180);
        x = 0;
        y = 0;
    }
    canvas.font().setName(os ? os->ffontname : std::string("Arial"));
    canvas.font().setHeight(fontman->fontHeight(canvas, static_cast<double>(h)));
    // Measured after the font's name and height are set, as the centring depends on both.
    const int32_t w = canvas.textWidth(caption);
    fontman->TopTextOut(canvas, x - w / 2, y - h / 2, caption);
    // Undoes the turn, or whatever is drawn next would be rotated too.
    if (rotated)
        trans->clear();
}

void TviewPanel::drawLine(const Txyvalues& xy) {
    Canvas* cv = view->canvas;
    if (!cv)
        return;
    Tpoints pts;
    if (view->screenXY(xy, pts))
        cv->polyline(pts);
}

std::string TviewPanel::coordStr() const {
    if (!units)
        return {};
    return units->CoordStr(view->worldx, view->worldy, view->scale(), 2, true);
}

} // namespace qv
