/*
 * Lets the user draw barrier lines over a raster and flood the region under the pointer. Left
 * presses gather screen points in `xyi`, and a right press turns them into a world-unit line in
 * `lines`, or deletes the line under the pointer when none is being drawn. With the flood tool a
 * press runs flood(), which leaves the changed pixels in `mono`, and the release raises
 * `onresult`. Both flooding and the pointer's raster position rest on rasterPosition(), which
 * takes the raster to fill the view's extent.
 */
#include "view/r_viewEx.h"

#include "foundation/Tview.h"
#include "foundation/r_colour.h"
#include "geometry/TlineMan.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Control.h"

#include <cmath>

namespace qv {

using namespace plat::gfx;

namespace {

constexpr TColor kLineColour = 0xFF0000;
constexpr TColor kBandColour = 0x0000FF;
constexpr int32_t kHitPixels = 3;

// A 1-bit copy of a raster: a Mono1 raster as it is, others by luminance (128 and above white),
// as the image codecs make 1-bit images.
std::unique_ptr<Bitmap> monoCopy(const Bitmap& raw) {
    if (raw.format() == PixelFormat::Mono1)
        return std::make_unique<Bitmap>(raw);
    auto m = std::make_unique<Bitmap>(raw.width(), raw.height(), PixelFormat::Mono1);
    for (int32_t y = 0; y < raw.height(); ++y)
        for (int32_t x = 0; x < raw.width(); ++x) {
            const TColor c = raw.pixel(x, y);
            // The weights add up to 1000, so the result stays within 0 to 255. Full green gives
            // 149 and turns white; full red gives 76 and turns black.
            const int lum = (getR(c) * 299 + getG(c) * 587 + getB(c) * 114) / 1000;
            m->setRawPixel(x, y, lum >= 128 ? 1u : 0u);
        }
    return m;
}

} // namespace

TviewPanelLines::TviewPanelLines(plat::ui::TComponent* aowner) : TviewPanel(aowner) {
    onMouseDown2 = TNotifyEvent(this, &TviewPanelLines::doMouseDown2);
    onMouseUp2 = TNotifyEvent(this, &TviewPanelLines::doMouseUp2);
    onMouseMove2 = TNotifyEvent(this, &TviewPanelLines::doMouseMove2);
    // Stage 3 here, where the box and selection panels use stage 2: this handler does not draw the
    // view's bitmap, it only adds to what the canvas already holds.
    onPaint3 = TNotifyEvent(this, &TviewPanelLines::doPaint2);
    onKeyUp = plat::ui::TKeyEvent(this, &TviewPanelLines::doKeyUp);
}

TviewPanelLines::~TviewPanelLines() = default;

void TviewPanelLines::setraw(const Bitmap* value) {
    fraw = value;
    // A null raster or one of the same size keeps the present `mono`, contents included, until the
    // next flood replaces it.
    if (value && (!mono || mono->width() != value->width() || mono->height() != value->height()))
        mono = std::make_unique<Bitmap>(value->width(), value->height(), PixelFormat::Mono1);
    // Thinning belongs to one raster, so dropping the copy makes the next flood raise onPreFlood
    // again.
    thinned.reset();
}

void TviewPanelLines::doTool(plat::TObject* sender) {
    if (auto* c = dynamic_cast<plat::ui::TControl*>(sender))
        setTool(static_cast<int32_t>(c->tag));
}

bool TviewPanelLines::rasterPosition(double wx, double wy, double& rx, double& ry) const {
    if (!fraw || fraw->empty())
        return false;
    const boxrec& e = view->extent;
    const double w = e.right - e.left;
    const double h = e.top - e.bottom;
    // Written as !(w > 0) so that a NaN is refused along with zero and negative sizes.
    if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
        return false;
    // Raster y runs down from the top edge while world y runs up. With left 100, right 300 and 400
    // pixels across, x 150 gives 400 * 50 / 200 = 100. The result may lie outside the raster;
    // callers check the range.
    rx = fraw->width() * (wx - e.left) / w;
    ry = fraw->height() * (e.top - wy) / h;
    return std::isfinite(rx) && std::isfinite(ry);
}

bool TviewPanelLines::flood() {
    double rx = 0;
    double ry = 0;
    if (!rasterPosition(view->worldx, view->worldy, rx, ry))
        return false;
    rawbmX = rx;
    rawbmY = ry;
    const double px = std::nearbyint(rx);
    const double py = std::nearbyint(ry);
    // Tested while still doubles, since casting a value beyond the range of int32_t is undefined.
    if (px < 0 || py < 0 || px >= fraw->width() || py >= fraw->height())
        return false;
    // The handler works on `thinned` in place. The copy is kept for later floods until setraw()
    // drops it.
    if (onPreFlood && !thinned) {
        thinned = monoCopy(*fraw);
        onPreFlood(this);
    }
    const Bitmap& source = onPreFlood && thinned ? *thinned : *fraw;
    // `base` stays untouched for the comparison at the end, while the lines and the fill go into
    // `mono`.
    std::unique_ptr<Bitmap> base = monoCopy(source);
    mono = std::make_unique<Bitmap>(*base);

    // The barrier lines in black, on the raster's own grid.
    const boxrec& e = view->extent;
    Tview t;
    t.centrex = (e.left + e.right) / 2;
    t.centrey = (e.top + e.bottom) / 2;
    t.box = TRect{0, 0, mono->width(), mono->height()};
    // World units per raster pixel: an extent 200 units wide over 400 pixels gives 0.5.
    t.setmp((e.right - e.left) / mono->width());
    DC dc(mono.get());
    Canvas cv(&dc);
    cv.pen().setColor(0x000000);
    for (const Txyvalues& line : lines) {
        Tpoints pts;
        if (t.screenXY(line, pts))
            cv.polyline(pts);
    }
    const auto x = static_cast<int32_t>(px);
    const auto y = static_cast<int32_t>(py);
    // Read after the lines are drawn, so a press on a barrier starts from black. The fill takes
    // the opposite colour, and a white region is bounded by black pixels, barriers among them.
    const bool white = mono->rawPixel(x, y) != 0;
    cv.brush().setColor(white ? 0x000000 : 0xFFFFFF);
    cv.floodFill(x, y, white ? 0xFFFFFF : 0x000000, TFillStyle::fsSurface);
    // What the flood changed, the barrier lines included: mono xor the source.
    for (int32_t row = 0; row < mono->height(); ++row) {
        // Works on whole bytes, eight pixels at a time. A white pixel flooded black gives 1 ^ 0 =
        // 1, an untouched one gives 0.
        uint8_t* m = mono->scanLine(row);
        const uint8_t* s = base->scanLine(row);
        for (std::size_t i = 0; i < mono->stride(); ++i)
            m[i] = static_cast<uint8_t>(m[i] ^ s[i]);
    }
    return true;
}

void TviewPanelLines::doMouseDown2(plat::TObject* /*sender*/) {
    if (canFocus())
        setFocus();
    if (ftool == kFloodTool) {
        flooded_ = flood();
        return;
    }
    if (view->button == plat::ui::TMouseButton::mbLeft) {
        xyi.push_back(TPoint{view->downx, view->downy});
        refresh();
        return;
    }
    if (view->button != plat::ui::TMouseButton::mbRight)
        return;
    if (xyi.empty()) {
        // `lines` is public and may have shrunk since the last move set `fhit`, hence the range
        // check.
        if (fhit >= 0 && static_cast<std::size_t>(fhit) < lines.size()) {
            lines.erase(lines.begin() + fhit);
            // The erased index now means the following line or none at all; the next move finds
            // the hit again.
            fhit = -1;
            setCursor(plat::ui::crDefault);
        }
    } else {
        // A single point makes no line and is just dropped.
        if (xyi.size() >= 2) {
            Txyvalues w;
            for (const TPoint& p : xyi) {
                xyrec r;
                view->worldXY(r.x, r.y, p.x, p.y);
                w.push_back(r);
            }
            lines.push_back(std::move(w));
        }
        xyi.clear();
    }
    refresh();
    onLinesChanged.raise(this);
}

void TviewPanelLines::doMouseUp2(plat::TObject* /*sender*/) {
    // A press that started no flood leaves mono as it was: there is nothing new to report.
    if (ftool == kFloodTool && flooded_)
        onresult.raise(this);
    flooded_ = false;
}

void TviewPanelLines::doMouseMove2(plat::TObject* /*sender*/) {
    // While a line is being drawn the hit test rests, and so do the cursor and the stored raster
    // position.
    if (xyi.empty()) {
        fhit = -1;
        double rx = 0;
        double ry = 0;
        if (rasterPosition(view->worldx, view->worldy, rx, ry)) {
            rawbmX = rx;
            rawbmY = ry;
        }
        if (lineman) {
            // The reach is constant on the screen: 3 pixels at 2 units a pixel is 6 world units.
            // Where lines overlap, the first in `lines` wins.
            const double snap = kHitPixels * view->mp();
            for (std::size_t i = 0; i < lines.size(); ++i)
                if (lineman->PointOnLine(view->worldx, view->worldy, snap, lines[i])) {
                    fhit = static_cast<int32_t>(i);
                    break;
                }
        }
        setCursor(fhit >= 0 ? plat::ui::crHandPoint : ftool);
    }
    // The rubber band and the flood preview both depend on the pointer, so they need a repaint at
    // each move.
    if (!xyi.empty() || asFloodFill)
        refresh();
}

void TviewPanelLines::doPaint2(plat::TObject* /*sender*/) {
    Canvas& cv = canvas();
    cv.pen().setColor(kLineColour);
    for (const Txyvalues& line : lines) {
        Tpoints pts;
        if (view->screenXY(line, pts))
            cv.polyline(pts);
    }
    if (!xyi.empty()) {
        if (xyi.size() >= 2)
            cv.polyline(xyi);
        // A rubber band from the last fixed point to the pointer.
        cv.pen().setColor(kBandColour);
        cv.moveTo(xyi.back().x, xyi.back().y);
        cv.lineTo(view->cursorx, view->cursory);
    }
    double rx = 0;
    double ry = 0;
    // The preview fills the canvas only and leaves `mono` alone. It spreads over the colour found
    // under the pointer, after the barrier lines have been painted, so they can bound it.
    if (asFloodFill && ftool == kFloodTool && rasterPosition(view->worldx, view->worldy, rx, ry) &&
        rx >= 0 && ry >= 0 && rx < fraw->width() && ry < fraw->height()) {
        cv.brush().setColor(r_colour::FadeColour(kBandColour, 0xFFFFFF, 50));
        const TColor under = cv.pixels(view->cursorx, view->cursory);
        if (under >= 0)
            cv.floodFill(view->cursorx, view->cursory, under, TFillStyle::fsSurface);
    }
    cv.pen().setColor(0x000000);
}

void TviewPanelLines::doKeyUp(plat::TObject* /*Sender*/, uint16_t& Key,
                              plat::ui::TShiftState /*Shift*/) {
    if (xyi.empty())
        return;
    // Codes 8 and 46 take off the last point, 27 drops the whole line. Finished lines are not
    // touched.
    if (Key == 8 || Key == 46)
        xyi.pop_back();
    else if (Key == 27)
        xyi.clear();
    else
        return;
    refresh();
}

} // namespace qv
