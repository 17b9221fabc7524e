/*
 * Paints, reads and blends bitmap pixels on the CPU: single pixels, lines, filled regions, masks,
 * greys, scaled copies and triangle warps. Lines and regions are broken down by the walkers at the
 * top into single pixels, which are then written through a few blend helpers. Callbacks talk to
 * the walks through the pending fields: a walk puts position, colour or opacity there, calls the
 * handler and reads the changed values back, so one object can serve one walk at a time. The
 * 24-bit painters return without painting when a bitmap is empty or has another format. The quad
 * warp, the view rendering and part of the highlighting go through a device context instead.
 */
#include "bitmap/TBitOps.h"

#include "bitmap/Tblend.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "geometry/TtriangleTrans.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Pen.h"
#include "platform/gfx/Region.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace qv {

using namespace plat::gfx;

namespace {

// The random source of sparse tinted lines.
plat::TDelphiRandom& tintRandom() {
    // The fixed seed makes the pattern of sparse lines repeat from one run of the program to the
    // next. The one generator is shared by all TBitOps objects, so the order of drawing decides
    // which pixels a line gets.
    static plat::TDelphiRandom rnd(1);
    return rnd;
}

// Also refuses an empty bitmap, so a caller that passes this test has at least one row to ask for.
bool is24(const Bitmap& bm) {
    return bm.format() == PixelFormat::Bgr24 && !bm.empty();
}

bool isMono(const Bitmap& bm) {
    return bm.format() == PixelFormat::Mono1 && !bm.empty();
}

bool is8(const Bitmap& bm) {
    return bm.format() == PixelFormat::Pal8 && !bm.empty();
}

// round(old + (new - old) x x), halves to even, within 0 .. 255.
uint8_t blendByte(uint8_t oldValue, uint8_t newValue, double x) {
    // Half of the way from 0 to 255 is 127.5 and gives 128, from 0 to 5 it is 2.5 and gives 2. The
    // clamp below catches an x outside 0 .. 1, which would overshoot the new value and wrap in the
    // cast.
    const double v = std::nearbyint(oldValue + (newValue - oldValue) * x);
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Blue, green and red of pixel x of a 24-bit row.
uint8_t* at24(uint8_t* row, int32_t x) {
    // Widened before the multiplication, so the byte offset is not limited to 32 bits.
    return row + static_cast<std::ptrdiff_t>(x) * 3;
}
const uint8_t* at24(const uint8_t* row, int32_t x) {
    return row + static_cast<std::ptrdiff_t>(x) * 3;
}

void blendPixel(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, double x) {
    // The parameters come as red, green, blue while the row stores blue first; this is where the
    // order is turned round.
    p[0] = blendByte(p[0], b, x);
    p[1] = blendByte(p[1], g, x);
    p[2] = blendByte(p[2], r, x);
}

bool monoBit(const Bitmap& bm, int32_t x, int32_t y) {
    // Pixel 10 is in byte 1 under the mask 0x20. Neither format nor position is checked here, so
    // callers have to do both first.
    return (bm.scanLine(y)[x >> 3] & (0x80 >> (x & 7))) != 0;
}

bool sameSize(const Bitmap& a, const Bitmap& b) {
    return a.width() == b.width() && a.height() == b.height();
}

// Row y (counted from the top) from the storage start (the bottom scan line), or the scan line
// when there is none.
uint8_t* rowAt(Bitmap& bm, uint8_t* storage, std::ptrdiff_t rowLength, int32_t y) {
    if (storage == nullptr)
        return bm.scanLine(y);
    // The rows are stored bottom-up: in a bitmap of 100 rows, row 0 lies 99 row lengths after the
    // storage start and row 99 lies at it.
    const std::ptrdiff_t fromBottom = std::ptrdiff_t{bm.height()} - 1 - y;
    return static_cast<uint8_t*>(Tos::GetOffset(storage, fromBottom * rowLength));
}
const uint8_t* rowAt(const Bitmap& bm, const uint8_t* storage, std::ptrdiff_t rowLength,
                     int32_t y) {
    if (storage == nullptr)
        return bm.scanLine(y);
    const std::ptrdiff_t fromBottom = std::ptrdiff_t{bm.height()} - 1 - y;
    return static_cast<const uint8_t*>(Tos::GetOffset(storage, fromBottom * rowLength));
}

// Steps a segment without its end point: fn(x, y, t) with t the fraction along the segment.
template <class Fn> void stepSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Fn fn) {
    const int64_t dx = int64_t{x2} - x1;
    const int64_t dy = int64_t{y2} - y1;
    // Steps along the longer axis, so that the line has no gaps; equal lengths go by x. From (0,
    // 0) to (6, 2) x runs 0 .. 5 with y 0, 0, 1, 1, 1, 2, and (6, 2) is left to the caller. A
    // segment of no length calls nothing.
    if (std::llabs(dx) < std::llabs(dy)) {
        const int32_t step = dy > 0 ? 1 : -1;
        for (int32_t y = y1; y != y2; y += step) {
            const double t = static_cast<double>(y - y1) / static_cast<double>(dy);
            fn(plat::round32(x1 + static_cast<double>(dx) * t), y, t);
        }
    } else if (dx != 0) {
        const int32_t step = dx > 0 ? 1 : -1;
        for (int32_t x = x1; x != x2; x += step) {
            const double t = static_cast<double>(x - x1) / static_cast<double>(dx);
            fn(x, plat::round32(y1 + static_cast<double>(dy) * t), t);
        }
    }
}

// A polyline: each segment without its end point, then the last point; u runs 0 .. 1 over it.
template <class Fn> void stepPolyline(const Tpoints& pts, Fn fn) {
    if (pts.empty())
        return;
    // The number of segments. Each segment takes an equal share of u however long it is: with
    // three points, the middle of the second segment has u = (1 + 0.5) / 2 = 0.75. A single point
    // gives n = 0, but then the loop does not run and nothing is divided by it.
    const double n = static_cast<double>(pts.size() - 1);
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        stepSegment(
            pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y,
            [&](int32_t x, int32_t y, double t) { fn(x, y, (static_cast<double>(i) + t) / n); });
    // The segments leave out their ends so that a joint is visited once; a blended line would
    // otherwise show a darker dot there. The last point has no following segment and is added
    // here, which also makes a polyline of one point visible.
    fn(pts.back().x, pts.back().y, 1.0);
}

// The fill region of rings (alternate fill) intersected with (0, 0, w, h).
Region fillRegion(const Tpoints& points, const TiList& ringCounts, int32_t w, int32_t h) {
    // With fewer than two counts all points form one ring. With more, the counts cut the point
    // list into rings, and the alternate fill turns a ring inside another into a hole.
    Region shape = ringCounts.size() >= 2 ? Region::polyPolygon(points, ringCounts, ALTERNATE)
                                          : Region::polygon(points, ALTERNATE);
    Region out;
    // The cut to the bitmap is what lets the callers write the region's pixels without a test for
    // each one.
    out.combine(shape, Region(0, 0, w, h), RGN_AND);
    return out;
}

// Applies fn(x, y) to every pixel of the region.
template <class Fn> void forRegion(const Region& rgn, Fn fn) {
    // Right and bottom of a rectangle are excluded, so a region cut to (0, 0, w, h) gives x up to
    // w - 1 and y up to h - 1.
    for (const TRect& r : rgn.rects())
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                fn(x, y);
}

} // namespace

TBitOps::TBitOps() = default;
// Defined here, where TtriangleTrans is a complete type, so that the object held in tt can be
// destroyed.
TBitOps::~TBitOps() = default;

// ---- single pixels

bool TBitOps::getPixel(const Bitmap& bm, int32_t x, int32_t y, uint8_t& r, uint8_t& g, uint8_t& b) {
    // A null storage makes rowAt ask the bitmap for its scan line, and the row length of 0 is then
    // not used. The other overloads without a storage work the same way.
    return getPixel(bm, nullptr, 0, x, y, r, g, b);
}

// A position outside or another pixel format gives black and false, so the result has to be tested
// to tell it from a black pixel.
bool TBitOps::getPixel(const Bitmap& bm, const uint8_t* storage, std::ptrdiff_t rowLength,
                       int32_t x, int32_t y, uint8_t& r, uint8_t& g, uint8_t& b) {
    if (!is24(bm) || !bm.inside(x, y)) {
        r = g = b = 0;
        return false;
    }
    const uint8_t* p = at24(rowAt(bm, storage, rowLength, y), x);
    b = p[0];
    g = p[1];
    r = p[2];
    return true;
}

void TBitOps::getPixelD(const Bitmap& bm, double x, double y, uint8_t& r, uint8_t& g, uint8_t& b) {
    getPixelD(bm, nullptr, 0, x, y, r, g, b);
}

// Reads between pixels by weighting the 2 x 2 neighbours with their nearness. At x = 2.25 and a
// whole y, column 2 counts 0.75 and column 3 counts 0.25. Neighbours beyond the bitmap drop out
// and the sum is divided by the weight that is left, so the edges do not darken.
void TBitOps::getPixelD(const Bitmap& bm, const uint8_t* storage, std::ptrdiff_t rowLength,
                        double x, double y, uint8_t& r, uint8_t& g, uint8_t& b) {
    const double tx = std::trunc(x);
    const double ty = std::trunc(y);
    const double fx = x - tx;
    const double fy = y - ty;
    double sum[3] = {0, 0, 0};
    double weight = 0;
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 2; ++i) {
            const double px = tx + i;
            const double py = ty + j;
            // Compared as doubles, so that a far position is dropped before the casts to int32_t
            // below. A bitmap of another format drops all four neighbours here and ends as white.
            if (!is24(bm) || px < 0 || py < 0 || px >= bm.width() || py >= bm.height())
                continue;
            // The second column and row take the fraction, the first ones the rest; the four
            // weights add up to 1.
            const double w = (i != 0 ? fx : 1 - fx) * (j != 0 ? fy : 1 - fy);
            const uint8_t* p = at24(rowAt(bm, storage, rowLength, static_cast<int32_t>(py)),
                                    static_cast<int32_t>(px));
            for (int c = 0; c < 3; ++c)
                sum[c] += p[c] * w;
            weight += w;
        }
    // No neighbour counted, so there is nothing to divide by: the place reads as white, unlike
    // getPixel, which gives black.
    if (weight <= 0) {
        r = g = b = 255;
        return;
    }
    // In a bitmap 10 wide, x = 9.25 finds only column 9 with weight 0.75; dividing by 0.75 gives
    // that pixel's own value back.
    auto channel = [&](int c) {
        return static_cast<uint8_t>(std::min(255.0, std::nearbyint(sum[c] / weight)));
    };
    b = channel(0);
    g = channel(1);
    r = channel(2);
}

void TBitOps::setPixel(Bitmap& bm, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
    setPixel(bm, nullptr, 0, x, y, r, g, b);
}

void TBitOps::setPixel(Bitmap& bm, uint8_t* storage, std::ptrdiff_t rowLength, int32_t x, int32_t y,
                       uint8_t r, uint8_t g, uint8_t b) {
    // Positions outside are skipped quietly, which is what lets DrawLine step over the edges of
    // the bitmap without clipping the line first.
    if (!is24(bm) || !bm.inside(x, y))
        return;
    uint8_t* p = at24(rowAt(bm, storage, rowLength, y), x);
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

void TBitOps::setPixel(Bitmap& bm, int32_t x, int32_t y, TColor colour) {
    setPixel(bm, x, y, getR(colour), getG(colour), getB(colour));
}

void TBitOps::setPixel(Bitmap& bm, uint8_t* storage, std::ptrdiff_t rowLength, int32_t x, int32_t y,
                       TColor colour) {
    setPixel(bm, storage, rowLength, x, y, getR(colour), getG(colour), getB(colour));
}

void TBitOps::setPixel(Bitmap& bm, int32_t x, int32_t y, const uint8_t* bgr) {
    // The three bytes are in storage order, blue first, and are handed on as red, green, blue.
    setPixel(bm, x, y, bgr[2], bgr[1], bgr[0]);
}

// A set bit is white. Unlike setPixel this checks neither format nor position, so the caller must
// have clipped already, as FillRgnMono does. The other seven pixels of the byte keep their values.
void TBitOps::setPixelMono(Bitmap& bm, int32_t x, int32_t y, bool white) {
    uint8_t& byte = bm.scanLine(y)[x >> 3];
    const auto bit = static_cast<uint8_t>(0x80 >> (x & 7));
    byte = white ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

bool TBitOps::getPixelMono(const Bitmap& bm, int32_t x, int32_t y) {
    return monoBit(bm, x, y);
}

// Gives the stored byte itself, the palette index, with no check of format or position.
uint8_t TBitOps::getPixel8(const Bitmap& bm, int32_t x, int32_t y) {
    return bm.scanLine(y)[x];
}

void TBitOps::setPixelMono(Bitmap& bm, uint8_t* storage, std::ptrdiff_t rowLength, int32_t x,
                           int32_t y, bool white) {
    uint8_t& byte = rowAt(bm, storage, rowLength, y)[x >> 3];
    const auto bit = static_cast<uint8_t>(0x80 >> (x & 7));
    byte = white ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
}

bool TBitOps::getPixelMono(const Bitmap& bm, const uint8_t* storage, std::ptrdiff_t rowLength,
                           int32_t x, int32_t y) {
    // The leftmost pixel of a byte is its bit 7.
    return Tos::bitset(rowAt(bm, storage, rowLength, y)[x >> 3], 7 - (x & 7));
}

uint8_t TBitOps::getPixel8(const Bitmap& bm, const uint8_t* storage, std::ptrdiff_t rowLength,
                           int32_t x, int32_t y) {
    return rowAt(bm, storage, rowLength, y)[x];
}

// Counts up to max and stays there; a value already above max is left as it is. Returns the value
// after the step, and 0 for a position outside or a bitmap that is not 8-bit.
uint8_t TBitOps::incrementPixel(Bitmap& bm, int32_t x, int32_t y, uint8_t max) {
    if (!is8(bm) || !bm.inside(x, y))
        return 0;
    uint8_t& v = bm.scanLine(y)[x];
    if (v < max)
        ++v;
    return v;
}

// The counterpart of incrementPixel: counts down to min, and leaves a value already at or below it
// alone.
uint8_t TBitOps::decrementPixel(Bitmap& bm, int32_t x, int32_t y, uint8_t min) {
    if (!is8(bm) || !bm.inside(x, y))
        return 0;
    uint8_t& v = bm.scanLine(y)[x];
    if (v > min)
        --v;
    return v;
}

void TBitOps::fadePixel(Bitmap& bm, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b,
                        double percent) {
    fadePixel(bm, nullptr, 0, x, y, r, g, b, percent);
}

// Moves a pixel towards the given colour by percent: 0 keeps the old colour, 100 replaces it. With
// onCheckPixel set, the handler finds the old colour and the position in the pending fields and
// may change that colour or refuse the pixel.
void TBitOps::fadePixel(Bitmap& bm, uint8_t* storage, std::ptrdiff_t rowLength, int32_t x,
                        int32_t y, uint8_t r, uint8_t g, uint8_t b, double percent) {
    if (!is24(bm) || !bm.inside(x, y))
        return;
    uint8_t* p = at24(rowAt(bm, storage, rowLength, y), x);
    pendingB = p[0];
    pendingG = p[1];
    pendingR = p[2];
    pendingU = percent / 100;
    if (onCheckPixel) {
        pendingx = x;
        pendingy = y;
        onCheckPixel(this);
        // A handler refuses the pixel by setting pendingU to 0 or less. Another positive value
        // does not change the strength, which is taken from percent below.
        if (pendingU <= 0)
            return;
    }
    const double f = percent / 100;
    // Blends from the pending colour and not from the row, so a change the handler made to the old
    // colour takes effect.
    p[0] = blendByte(pendingB, b, f);
    p[1] = blendByte(pendingG, g, f);
    p[2] = blendByte(pendingR, r, f);
}

// Works out fadePixel's blend for all 256 old values, for callers that fade many pixels with one
// colour. The buffer must hold 768 bytes: 256 for blue, then green, then red, each indexed by the
// old value. With b = 200 and 50 percent, out[100] is 150.
void TBitOps::fadeBytes(uint8_t r, uint8_t g, uint8_t b, double percent, uint8_t* out) {
    const double f = percent / 100;
    for (int32_t v = 0; v < 256; ++v) {
        const auto old = static_cast<uint8_t>(v);
        out[v] = blendByte(old, b, f);
        out[256 + v] = blendByte(old, g, f);
        out[512 + v] = blendByte(old, r, f);
    }
}

// ---- lines

void TBitOps::DrawLine(Bitmap& bm, int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t r,
                       uint8_t g, uint8_t b, double opacity) {
    DrawLine(bm, nullptr, 0, x1, y1, x2, y2, r, g, b, opacity);
}

void TBitOps::DrawLine(Bitmap& bm, uint8_t* storage, std::ptrdiff_t rowLength, int32_t x1,
                       int32_t y1, int32_t x2, int32_t y2, TColor colour, double opacity) {
    DrawLine(bm, storage, rowLength, x1, y1, x2, y2, getR(colour), getG(colour), getB(colour),
             opacity);
}

void TBitOps::DrawLine(Bitmap& bm, uint8_t* storage, std::ptrdiff_t rowLength, int32_t x1,
                       int32_t y1, int32_t x2, int32_t y2, uint8_t r, uint8_t g, uint8_t b,
                       double opacity) {
    auto put = [&](int32_t x, int32_t y) {
        // Full opacity writes the colour directly and so does not call onCheckPixel; any other
        // opacity goes through fadePixel, which does.
        if (opacity == 100)
            setPixel(bm, storage, rowLength, x, y, r, g, b);
        else
            fadePixel(bm, storage, rowLength, x, y, r, g, b, opacity);
    };
    stepSegment(x1, y1, x2, y2, [&](int32_t x, int32_t y, double) { put(x, y); });
    // stepSegment stops before the end point. Adding it here also paints one pixel for a line
    // whose two ends are the same.
    put(x2, y2);
}

void TBitOps::DrawLine(Bitmap& bm, int32_t x1, int32_t y1, int32_t x2, int32_t y2, TColor colour,
                       double opacity) {
    DrawLine(bm, x1, y1, x2, y2, getR(colour), getG(colour), getB(colour), opacity);
}

// A polyline in full colour, where onCheckPixel may recolour or drop single pixels. The handler
// gets the fraction of the way along the line in pendingU, for dashes or colour runs.
void TBitOps::DrawLine(Bitmap& bm, const Tpoints& points, TColor colour) {
    if (!is24(bm))
        return;
    stepPolyline(points, [&](int32_t x, int32_t y, double u) {
        // Pixels outside are left out before the handler sees them, but they still count in u, so
        // a pattern along the line does not shift when part of it is off the bitmap.
        if (!bm.inside(x, y))
            return;
        // Set afresh for each pixel, so a handler's colour does not carry over to the next one.
        pendingR = getR(colour);
        pendingG = getG(colour);
        pendingB = getB(colour);
        if (onCheckPixel) {
            pendingx = x;
            pendingy = y;
            pendingU = u;
            // The pixel is painted unless the handler clears this.
            pendingOK = true;
            onCheckPixel(this);
            if (!pendingOK)
                return;
        }
        setPixel(bm, x, y, pendingR, pendingG, pendingB);
    });
}

void TBitOps::tintLine(Bitmap& bm, const Tpoints& points, uint8_t r, uint8_t g, uint8_t b,
                       double startPct, double endPct, double freq) {
    // The line is painted by doFadePixel through the event, with the parameters passed in the
    // fields below. This replaces a handler set before in onSetPixel, which colourToMono and
    // bittri use too, so theirs has to be set again after a tinted line.
    onSetPixel = plat::TNotifyEvent(this, &TBitOps::doFadePixel);
    newR = r;
    newG = g;
    newB = b;
    startPercent = startPct;
    endPercent = endPct;
    frequency = freq;
    pbm = &bm;
    stepPolyline(points, [&](int32_t x, int32_t y, double u) {
        if (!bm.inside(x, y))
            return;
        pendingx = x;
        pendingy = y;
        pendingU = u;
        onSetPixel(this);
    });
}

// Paints one pixel of the line tintLine is walking, taking position and fraction from the pending
// fields.
void TBitOps::doFadePixel(plat::TObject*) {
    if (pbm == nullptr)
        return;
    // A frequency of 0.25 paints about a quarter of the pixels. With exactly 1 no random number is
    // drawn, so full lines do not disturb the sequence of the sparse ones.
    if (frequency != 1 && !(tintRandom().nextReal() < frequency))
        return;
    double percent = startPercent;
    // The strength runs evenly along the line: from 20 to 80 percent it is 50 at pendingU = 0.5.
    if (endPercent != startPercent)
        percent = startPercent + (endPercent - startPercent) * pendingU;
    const int32_t x = pendingx;
    const int32_t y = pendingy;
    fadePixel(*pbm, x, y, newR, newG, newB, percent);
}

// ---- fills

void TBitOps::FillRgn(Bitmap& bm, const Region& rgn, TColor colour, double opacity) {
    // Blends the part of the region that lies on the bitmap. Opacity above 100 counts as 100.
    if (!is24(bm))
        return;
    Region clipped;
    // The loop below writes through scanLine with no test of its own, so the region has to be cut
    // to the bitmap first.
    if (clipped.combine(rgn, Region(0, 0, bm.width(), bm.height()), RGN_AND) == NULLREGION)
        return;
    const double f = std::min(opacity / 100, 1.0);
    forRegion(clipped, [&](int32_t x, int32_t y) {
        blendPixel(at24(bm.scanLine(y), x), getR(colour), getG(colour), getB(colour), f);
    });
}

void TBitOps::FillRgnMono(Bitmap& bm, const Region& rgn, bool white) {
    if (!isMono(bm))
        return;
    // setPixelMono does not check positions, so the region must be cut to the bitmap before the
    // walk.
    Region clipped;
    if (clipped.combine(rgn, Region(0, 0, bm.width(), bm.height()), RGN_AND) == NULLREGION)
        return;
    forRegion(clipped, [&](int32_t x, int32_t y) { setPixelMono(bm, x, y, white); });
}

// Right and bottom of the box are excluded, unlike in FillMask. A callback is asked for each pixel
// and may change its colour and opacity; without one the whole box gets the same blend.
void TBitOps::FillRect(Bitmap& bm, const TRect& box, TColor colour, double opacity,
                       const plat::TNotifyEvent& callback) {
    // Small bitmaps are filled like any other: a bitmap of a few rows is a valid target.
    if (!is24(bm))
        return;
    const int32_t left = std::max(box.left, 0);
    const int32_t top = std::max(box.top, 0);
    const int32_t right = std::min(box.right, bm.width());
    const int32_t bottom = std::min(box.bottom, bm.height());
    const double f = std::min(opacity / 100, 1.0);
    for (int32_t y = top; y < bottom; ++y) {
        uint8_t* row = bm.scanLine(y);
        for (int32_t x = left; x < right; ++x) {
            if (!callback) {
                blendPixel(at24(row, x), getR(colour), getG(colour), getB(colour), f);
                continue;
            }
            pendingx = x;
            pendingy = y;
            // The callback works in whole percent, so a fractional opacity is rounded here, while
            // the plain fill above uses it exactly. Colour and opacity are set again for each
            // pixel, so a change holds for that pixel alone.
            pendingOpacity = plat::round32(opacity);
            pendingR = getR(colour);
            pendingG = getG(colour);
            pendingB = getB(colour);
            callback(this);
            // The callback leaves a pixel unpainted by setting the opacity to 0.
            if (pendingOpacity > 0)
                blendPixel(at24(row, x), pendingR, pendingG, pendingB,
                           std::min(pendingOpacity / 100.0, 1.0));
        }
    }
}

// The callback has to supply the colour: doFillMask sets the position and an opacity of 100
// beforehand, but pendingR, pendingG and pendingB keep whatever they held last.
void TBitOps::FillMask(Bitmap& bm, const Bitmap& mask, const std::optional<TRect>& box,
                       const plat::TNotifyEvent& callback) {
    doFillMask(bm, mask, box, 0, 100, 0, callback);
}

void TBitOps::FillMask(Bitmap& bm, const Bitmap& mask, const std::optional<TRect>& box,
                       TColor colour, double opacity) {
    doFillMask(bm, mask, box, colour, opacity, 0, {});
}

// Paints the pixels the mask selects. Fill type 10 takes the clear bits, 11 a quarter of the clear
// bits, and other values, such as the 0 both FillMask overloads pass, take the set bits.
void TBitOps::doFillMask(Bitmap& bm, const Bitmap& mask, const std::optional<TRect>& box,
                         TColor colour, double opacity, int32_t fillType,
                         const plat::TNotifyEvent& callback) {
    if (!is24(bm) || !isMono(mask))
        return;
    // Both edges of the box are included; the box is kept inside both bitmaps so that neither
    // is read or written past its end.
    const TRect b = box ? *box : TRect{0, 0, bm.width() - 1, bm.height() - 1};
    const int32_t left = std::max(b.left, 0);
    const int32_t top = std::max(b.top, 0);
    // The -1 turns a width into the last column, since the loops below run up to and including
    // right and bottom.
    const int32_t right = std::min({b.right, bm.width() - 1, mask.width() - 1});
    const int32_t bottom = std::min({b.bottom, bm.height() - 1, mask.height() - 1});
    if (left > right || top > bottom)
        return;
    const double f = std::min(opacity / 100, 1.0);
    for (int32_t y = top; y <= bottom; ++y) {
        uint8_t* row = bm.scanLine(y);
        const uint8_t* mrow = mask.scanLine(y);
        for (int32_t x = left; x <= right; ++x) {
            // Type 11 thins the clear bits out along diagonals: row 0 can paint x = 0, 4, 8 and
            // row 1 x = 3, 7, 11.
            const bool bit = (mrow[x >> 3] & (0x80 >> (x & 7))) != 0;
            bool inside = bit;
            if (fillType == 10)
                inside = !bit;
            else if (fillType == 11)
                inside = !bit && (x + y) % 4 == 0;
            if (!inside)
                continue;
            if (!callback) {
                blendPixel(at24(row, x), getR(colour), getG(colour), getB(colour), f);
                continue;
            }
            pendingx = x;
            pendingy = y;
            pendingOpacity = plat::round32(opacity);
            callback(this);
            if (pendingOpacity > 0)
                blendPixel(at24(row, x), pendingR, pendingG, pendingB,
                           std::min(pendingOpacity / 100.0, 1.0));
        }
    }
}

void TBitOps::polygon(TcanvasBitmap& cbm, const Tpoints& points, const TiList& ringCounts,
                      TColor colour, double opacity, int32_t edgeWidth, TColor edgeColour,
                      double edgeOpacity, const Bitmap* mask) {
    Bitmap& bm = cbm.bitmap();
    // Fewer than three points enclose no area.
    if (!is24(bm) || points.size() < 3)
        return;
    // The canvas's own fill serves only a plain polygon: with an edge the pixel walk below
    // paints the edge too.
    if (opacity >= 100 && mask == nullptr && edgeWidth <= 0) {
        Canvas& canvas = cbm.canvas();
        // The pen is cleared so that the canvas does not add an outline in its own colour, and pen
        // style, brush style and colour are put back afterwards for the next user of the canvas.
        const TPenStyle savedPen = canvas.pen().style();
        const TBrushStyle savedBrush = canvas.brush().style();
        const int32_t savedColour = canvas.brush().color();
        canvas.pen().setStyle(TPenStyle::psClear);
        canvas.brush().setColor(colour);
        TosDraw::polygon(canvas, points, ringCounts);
        canvas.brush().setColor(savedColour);
        // The style goes back after the colour, so whatever setting the colour does to the style
        // is undone.
        canvas.brush().setStyle(savedBrush);
        canvas.pen().setStyle(savedPen);
        return;
    }
    // From here on the polygon is painted pixel by pixel, which gives translucency, the mask and
    // an edge of its own opacity.
    const Region fill = fillRegion(points, ringCounts, bm.width(), bm.height());
    if (fill.empty())
        return;
    std::optional<Region> edge;
    if (edgeWidth > 0) {
        DC& dc = cbm.dc();
        // The outline is recorded as a path, widened to a band and turned into a region; nothing
        // is drawn on the device context itself.
        dc.beginPath();
        if (ringCounts.size() >= 2)
            dc.polyPolygon(points, ringCounts);
        else
            dc.polygon(points);
        dc.endPath();
        // The pen runs centred on the outline, so it is made twice as wide: for an edge of 3 it is
        // 6 wide, with 3 inside the polygon. The outer half falls away when the band is cut with
        // the fill. The pen's colour plays no part, since the band is painted by the walk below.
        const Pen widePen = Pen::create(PS_SOLID, 2 * edgeWidth, edgeColour);
        const Pen oldPen = dc.selectPen(widePen);
        const bool widened = dc.widenPath();
        dc.selectPen(oldPen);
        // A widened outline can overlap itself at corners. The winding rule keeps such overlaps in
        // the band, where the alternate rule could turn them into holes.
        const int oldMode = dc.setPolyFillMode(WINDING);
        std::optional<Region> path = widened ? dc.pathToRegion() : std::nullopt;
        dc.setPolyFillMode(oldMode);
        // Converting a path uses it up; when the widening failed there was no conversion, and the
        // path has to be dropped from the device context here.
        if (!widened)
            dc.abortPath();
        if (path) {
            Region clipped;
            clipped.combine(*path, Region(0, 0, bm.width(), bm.height()), RGN_AND);
            if (clipped.empty())
                return;
            edge = std::move(clipped);
        }
    }
    // Fill and edge are split into two parts with no pixel in common, so a translucent edge is
    // blended with the background and not with the fill colour. Without an edge region the whole
    // fill is painted in the fill colour.
    Region inner = fill;
    Region onEdge;
    if (edge) {
        inner.combine(fill, *edge, RGN_DIFF);
        onEdge.combine(fill, *edge, RGN_AND);
    }
    auto paint = [&](const Region& rgn, TColor c, double pct) {
        const double f = std::min(pct / 100, 1.0);
        forRegion(rgn, [&](int32_t x, int32_t y) {
            // A mask limits both fill and edge to its set bits. Pixels beyond a smaller mask stay
            // unpainted, and a mask that is not mono blocks them all.
            if (mask != nullptr && (!isMono(*mask) || !mask->inside(x, y) || !monoBit(*mask, x, y)))
                return;
            blendPixel(at24(bm.scanLine(y), x), getR(c), getG(c), getB(c), f);
        });
    };
    paint(inner, colour, opacity);
    if (edge)
        paint(onEdge, edgeColour, edgeOpacity);
}

void TBitOps::polygon(TcanvasBitmap& bm, const Tpoints& points, TColor colour, double opacity) {
    // The empty ring list makes all points one ring, and the edge width of 0 switches the edge
    // off, so the edge colour and opacity are not used.
    polygon(bm, points, {}, colour, opacity, 0, 0, 0, nullptr);
}

void TBitOps::polygon(TcanvasBitmap& bm, const Tpoints& points, const TiList& ringCounts,
                      TColor colour, double opacity) {
    polygon(bm, points, ringCounts, colour, opacity, 0, 0, 0, nullptr);
}

// Fills a polygon with a pattern the callback decides pixel by pixel. Without a callback nothing
// is painted.
void TBitOps::patternPolygon(Bitmap& bm, const Tpoints& points, const TiList& ringCounts,
                             TColor colour, int32_t opacity, const plat::TNotifyEvent& callback) {
    if (!is24(bm) || points.size() < 3 || !callback)
        return;
    const Region fill = fillRegion(points, ringCounts, bm.width(), bm.height());
    forRegion(fill, [&](int32_t x, int32_t y) {
        pendingx = x;
        pendingy = y;
        // The value a pixel keeps if the callback leaves it alone. Passing 0 paints just the
        // pixels for which the callback raises it, which is how highLightObject gets its stripes.
        pendingOpacity = opacity;
        pendingR = getR(colour);
        pendingG = getG(colour);
        pendingB = getB(colour);
        callback(this);
        if (pendingOpacity > 0)
            blendPixel(at24(bm.scanLine(y), x), pendingR, pendingG, pendingB,
                       std::min(pendingOpacity / 100.0, 1.0));
    });
}

// The stripe pattern of highlighted areas, running along the diagonals where x + y is constant. In
// each ten diagonals, 0 and 2 are yellow, 1 between them has the colour patternPolygon was given,
// and the other seven keep the opacity set beforehand. The sum -8 becomes 2 and so is yellow.
void TBitOps::doNeedPixel2(plat::TObject*) {
    // Non-negative modulo so that pixels left of or above the origin keep the stripe rhythm.
    const int64_t r = ((int64_t{pendingx} + pendingy) % 10 + 10) % 10;
    if (r == 0 || r == 2) {
        pendingR = 255;
        pendingG = 255;
        pendingB = 0;
        pendingOpacity = 100;
    } else if (r == 1) {
        pendingOpacity = 100;
    }
}

// ---- whole bitmaps

void TBitOps::adjustColours(Bitmap& bm, bool makeGrey, double percent) {
    if (!is24(bm))
        return;
    // Percent is the share of the colour that stays, and f the share of white. At 40 percent f is
    // 0.6, and a channel of 100 becomes 100 + 155 x 0.6 = 193.
    const double f = 1 - percent / 100;
    for (int32_t y = 0; y < bm.height(); ++y) {
        uint8_t* row = bm.scanLine(y);
        for (int32_t x = 0; x < bm.width(); ++x) {
            uint8_t* p = at24(row, x);
            // The plain mean of the three channels, with the fraction cut off: 10, 20 and 31 give
            // 20. The sum is formed before the first channel is overwritten.
            if (makeGrey)
                p[0] = p[1] = p[2] = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
            if (percent < 100)
                for (int c = 0; c < 3; ++c)
                    p[c] = blendByte(p[c], 255, f);
        }
    }
}

void TBitOps::colourToGrey(Bitmap& bm) {
    // At 100 percent the lightening step is skipped and only the grey conversion is done.
    adjustColours(bm, true, 100);
}

void TBitOps::colourToMono(const Bitmap& bm, Bitmap& mono) {
    // The handler in onSetPixel decides what becomes white. Without one, or with a source of
    // another format, mono is left as it was and is not resized either.
    if (!onSetPixel || !is24(bm))
        return;
    mono.resize(bm.width(), bm.height(), PixelFormat::Mono1);
    for (int32_t y = 0; y < bm.height(); ++y) {
        const uint8_t* row = bm.scanLine(y);
        uint8_t* mrow = mono.scanLine(y);
        uint8_t byte = 0;
        for (int32_t x = 0; x < bm.width(); ++x) {
            const uint8_t* p = at24(row, x);
            pendingB = p[0];
            pendingG = p[1];
            pendingR = p[2];
            pendingx = x;
            pendingy = y;
            // A pixel is black unless the handler sets this.
            pendingWhite = false;
            onSetPixel(this);
            if (pendingWhite)
                byte = static_cast<uint8_t>(byte | (0x80 >> (x % 8)));
            // Eight pixels are collected before a byte is stored, and the last pixel of a row
            // stores what there is. A row of 10 writes at x = 7 and x = 9, and the 6 unused bits
            // of the second byte are 0.
            if (x % 8 == 7 || x == bm.width() - 1) {
                mrow[x / 8] = byte;
                byte = 0;
            }
        }
    }
}

// Runs the whole bitmap through onCheckPixel, which gets each colour in the pending fields and
// changes it there. Without a handler the bitmap keeps its contents.
void TBitOps::processBitmap(Bitmap& bm) {
    if (!is24(bm))
        return;
    for (int32_t y = 0; y < bm.height(); ++y) {
        uint8_t* row = bm.scanLine(y);
        for (int32_t x = 0; x < bm.width(); ++x) {
            uint8_t* p = at24(row, x);
            pendingx = x;
            pendingy = y;
            pendingB = p[0];
            pendingG = p[1];
            pendingR = p[2];
            if (onCheckPixel)
                onCheckPixel(this);
            p[0] = pendingB;
            p[1] = pendingG;
            p[2] = pendingR;
        }
    }
}

void TBitOps::merge(Bitmap& base, const Bitmap& top, TColor transparentColour) {
    if (!is24(base) || !is24(top))
        return;
    // Only the part both bitmaps cover: a smaller top is never read past its end.
    const int32_t w = std::min(base.width(), top.width());
    const int32_t h = std::min(base.height(), top.height());
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = base.scanLine(y);
        const uint8_t* trow = top.scanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* t = at24(trow, x);
            // The match is exact: a pixel that differs by one step in one channel is copied. The
            // stored order is blue first, hence the reversed indexes.
            if (RGB(t[2], t[1], t[0]) == transparentColour)
                continue;
            std::copy_n(t, 3, at24(row, x));
        }
    }
}

void TBitOps::fadePixels(Bitmap& bm, const Bitmap& mask, TColor colour, double percent) {
    // The mask must have the same size, because its bits are read below without a bounds check.
    if (!is24(bm) || !isMono(mask) || !sameSize(bm, mask))
        return;
    const double f = std::min(percent / 100, 1.0);
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x)
            if (monoBit(mask, x, y))
                blendPixel(at24(bm.scanLine(y), x), getR(colour), getG(colour), getB(colour), f);
}

// The amounts set the strength pixel by pixel, rising evenly to maxPercent at max. With max 10 and
// maxPercent 60, an amount of 5 blends 30 percent; amounts above 10 count as 10. A max of 0 or
// less is refused, as it is the divisor.
void TBitOps::fadePixels(Bitmap& bm, const Bitmap& amounts, TColor colour, int32_t max,
                         double maxPercent) {
    if (!is24(bm) || !is8(amounts) || !sameSize(bm, amounts) || max <= 0)
        return;
    for (int32_t y = 0; y < bm.height(); ++y) {
        const uint8_t* arow = amounts.scanLine(y);
        for (int32_t x = 0; x < bm.width(); ++x) {
            const int32_t v = std::min<int32_t>(arow[x], max);
            if (v <= 0)
                continue;
            const double f = std::min(static_cast<double>(v) / max * maxPercent / 100, 1.0);
            blendPixel(at24(bm.scanLine(y), x), getR(colour), getG(colour), getB(colour), f);
        }
    }
}

// Lays the second bitmap over the first by an 8-bit alpha: 0 keeps the first, 255 takes the second
// in full, and 51 blends a fifth of it.
void TBitOps::fadePixels(Bitmap& bm, const Bitmap& second, const Bitmap& alpha) {
    if (!is24(bm) || !is24(second) || !is8(alpha) || !sameSize(bm, second) || !sameSize(bm, alpha))
        return;
    for (int32_t y = 0; y < bm.height(); ++y) {
        const uint8_t* arow = alpha.scanLine(y);
        for (int32_t x = 0; x < bm.width(); ++x) {
            if (arow[x] == 0)
                continue;
            const uint8_t* s = at24(second.scanLine(y), x);
            blendPixel(at24(bm.scanLine(y), x), s[2], s[1], s[0], arow[x] / 255.0);
        }
    }
}

// Tints a map of values with one colour above zero and another below it, growing stronger with the
// distance. With zero 100, max 200, zeroPercentAbove 20 and maxPercent 80, the value 150 blends 20
// + 0.5 x 60 = 50 percent of maxColour. A value equal to zero leaves its pixel alone.
void TBitOps::fadePixels(Bitmap& bm, const Bitmap& values, int32_t zero, int32_t min,
                         TColor minColour, double minPercent, int32_t max, TColor maxColour,
                         double maxPercent, double zeroPercentBelow, double zeroPercentAbove) {
    if (!is24(bm) || !is8(values) || !sameSize(bm, values))
        return;
    const double zAbove = zeroPercentAbove / 100;
    const double zBelow = zeroPercentBelow / 100;
    for (int32_t y = 0; y < bm.height(); ++y) {
        const uint8_t* vrow = values.scanLine(y);
        for (int32_t x = 0; x < bm.width(); ++x) {
            int32_t v = vrow[x];
            if (v == zero)
                continue;
            // Values beyond the range get the strength of its end. The inner min and max are there
            // because std::clamp needs its limits in order.
            v = std::clamp(v, std::min(min, max), std::max(min, max));
            double f = 0;
            TColor c = maxColour;
            if (v > zero) {
                // No range on this side means a division by zero below.
                if (max == zero)
                    continue;
                f = zAbove +
                    static_cast<double>(v - zero) / (max - zero) * (maxPercent / 100 - zAbove);
            } else {
                if (zero == min)
                    continue;
                f = zBelow +
                    static_cast<double>(zero - v) / (zero - min) * (minPercent / 100 - zBelow);
                c = minColour;
            }
            f = std::clamp(f, 0.0, 1.0);
            blendPixel(at24(bm.scanLine(y), x), getR(c), getG(c), getB(c), f);
        }
    }
}

void TBitOps::fill8bit(Bitmap& bm, uint8_t value) {
    if (!is8(bm))
        return;
    // Row by row over the width, so bytes that may pad a row are not touched.
    for (int32_t y = 0; y < bm.height(); ++y)
        std::fill_n(bm.scanLine(y), bm.width(), value);
}

void TBitOps::blend(Bitmap& base, const Bitmap& top, double opacity, const TRect& box) {
    if (!is24(base) || !is24(top))
        return;
    // A box that reaches past the right or bottom of either bitmap cancels the whole blend instead
    // of being cut. A negative left or top is cut below.
    if (base.width() < box.right || top.width() < box.right || base.height() < box.bottom ||
        top.height() < box.bottom)
        return;
    const double f = std::min(opacity / 100, 1.0);
    const int32_t w = std::min(base.width(), top.width());
    const int32_t h = std::min(base.height(), top.height());
    // The box includes its right and bottom edges. As the test above lets right equal the width, x
    // < w and y < h are needed to stop at the last column and row.
    for (int32_t y = std::max(box.top, 0); y <= box.bottom && y < h; ++y)
        for (int32_t x = std::max(box.left, 0); x <= box.right && x < w; ++x) {
            const uint8_t* t = at24(top.scanLine(y), x);
            blendPixel(at24(base.scanLine(y), x), t[2], t[1], t[0], f);
        }
}

// Copies the source turned by a quarter; a and b are the target row and column where its top left
// pixel lands. For a source 4 wide and 3 high turned clockwise, a = 0 and b = 2 fill the target's
// top left corner: pixel (3, 2) goes to column 0 of row 3.
void TBitOps::revolve(Bitmap& target, const Bitmap& source, bool clockwise, int32_t a, int32_t b) {
    if (!is24(target) || !is24(source))
        return;
    for (int32_t r = 0; r < source.height(); ++r)
        for (int32_t c = 0; c < source.width(); ++c) {
            // Reckoned in 64 bits so that large offsets cannot overflow before the test drops
            // pixels outside the target.
            const int64_t row = clockwise ? int64_t{a} + c : int64_t{a} - c;
            const int64_t col = clockwise ? int64_t{b} - r : int64_t{b} + r;
            if (row < 0 || col < 0 || row >= target.height() || col >= target.width())
                continue;
            std::copy_n(
                at24(source.scanLine(r), c), 3,
                at24(target.scanLine(static_cast<int32_t>(row)), static_cast<int32_t>(col)));
        }
}

std::unique_ptr<Bitmap> TBitOps::shrink(const Bitmap& bm, int32_t height) {
    // The result is at least 2 x 2 and keeps the proportions: 400 x 200 at height 50 becomes 100
    // wide. A source without height gives a width of 2.
    const int32_t newH = std::max(height, 2);
    int32_t newW = 2;
    if (bm.height() > 0)
        newW = std::max(plat::round32(static_cast<double>(bm.width()) * newH / bm.height()), 2);
    auto out = std::make_unique<Bitmap>(newW, newH, PixelFormat::Bgr24);
    // Rows skipped by an abort stay white, the colour of a pixel with nothing in it.
    out->fillBytes(255);
    // A source that is not 24-bit still gives a bitmap of the new size, all white, and not a null
    // pointer.
    if (!is24(bm))
        return out;
    const double fx = static_cast<double>(bm.width()) / newW;
    const double fy = static_cast<double>(bm.height()) / newH;
    // The part of source pixel p that the span s0 .. s1 covers.
    auto cover = [](int32_t p, double s0, double s1) {
        // For the span 2.5 .. 5 pixel 2 is covered by 0.5, pixels 3 and 4 by 1 and pixel 5 by 0,
        // which is why the walk below still tests for an empty weight.
        return std::min(s1, p + 1.0) - std::max(s0, static_cast<double>(p));
    };
    for (int32_t j = 0; j < newH; ++j) {
        // An abort skips the row but not the rest of the method, so the caller gets a bitmap of
        // full size in any case.
        if (os != nullptr && os->getabort())
            continue;
        const double y0 = j * fy;
        // At the last row the span ends exactly at the source height, which would make the loop
        // read one row too many. Pulling the end back a little keeps it in the last row; x1 gets
        // the same treatment.
        double y1 = (j + 1) * fy;
        if (y1 >= bm.height())
            y1 = bm.height() - 0.001;
        uint8_t* orow = out->scanLine(j);
        for (int32_t i = 0; i < newW; ++i) {
            const double x0 = i * fx;
            double x1 = (i + 1) * fx;
            if (x1 >= bm.width())
                x1 = bm.width() - 0.001;
            double sum[3] = {0, 0, 0};
            double weight = 0;
            for (auto sy = static_cast<int32_t>(y0); sy <= static_cast<int32_t>(y1); ++sy) {
                const double wy = cover(sy, y0, y1);
                const uint8_t* srow = bm.scanLine(sy);
                for (auto sx = static_cast<int32_t>(x0); sx <= static_cast<int32_t>(x1); ++sx) {
                    const uint8_t* p = at24(srow, sx);
                    // White counts as empty ground and takes no part in the mean, so thin lines
                    // keep their colour when made smaller: one black pixel among three white ones
                    // gives black, not light grey.
                    if (p[0] == 255 && p[1] == 255 && p[2] == 255)
                        continue;
                    const double w = cover(sx, x0, x1) * wy;
                    if (w <= 0)
                        continue;
                    // Each share is rounded before it is added, so the mean can pass 255: two
                    // halves of 255 give 128 + 128 = 256. The limit below keeps that from wrapping
                    // to 0.
                    for (int c = 0; c < 3; ++c)
                        sum[c] += std::nearbyint(p[c] * w);
                    weight += w;
                }
            }
            // Nothing but white was covered, and the target pixel is white already.
            if (weight <= 0)
                continue;
            for (int c = 0; c < 3; ++c)
                at24(orow, i)[c] = static_cast<uint8_t>(
                    std::min(255.0, std::nearbyint(std::nearbyint(sum[c]) / weight)));
        }
    }
    return out;
}

// ---- warps

void TBitOps::bittri(Bitmap& target, int32_t x1, int32_t y1, double sx1, double sy1, int32_t x2,
                     int32_t y2, double sx2, double sy2, int32_t x3, int32_t y3, double sx3,
                     double sy3, const Bitmap& source, const std::optional<TRect>& viewBox) {
    if (!is24(target) || !is24(source))
        return;
    // A view box larger than the target must not lead the walk outside it.
    const TRect whole{0, 0, target.width(), target.height()};
    const TRect clip = viewBox ? TRect::intersect(*viewBox, whole) : whole;
    if (clip.right <= clip.left || clip.bottom <= clip.top)
        return;
    // Made at the first warp and kept for the following ones.
    if (!tt)
        tt = std::make_unique<TtriangleTrans>();
    // doTriPixel has no parameters for the bitmaps and source corners, so they are left in these
    // fields for the length of the pixelTri call and the pointers are cleared after it.
    triTarget_ = &target;
    triSource_ = &source;
    const double s[6] = {sx1, sy1, sx2, sy2, sx3, sy3};
    std::copy(std::begin(s), std::end(s), std::begin(triS_));
    tt->pixelTri(x1, y1, x2, y2, x3, y3, clip, plat::TNotifyEvent(this, &TBitOps::doTriPixel));
    triTarget_ = nullptr;
    triSource_ = nullptr;
}

// Handles one pixel of the target triangle. It works backwards, from the target pixel to its place
// in the source, so an enlarged triangle gets no holes.
void TBitOps::doTriPixel(plat::TObject*) {
    const int32_t x = tt->pendingX;
    const int32_t y = tt->pendingY;
    double fx = 0;
    double fy = 0;
    tt->transform(x, y, fx, fy, triS_[0], triS_[1], triS_[2], triS_[3], triS_[4], triS_[5]);
    // A degenerate target triangle gives no finite position; far positions are left before
    // rounding so that they cannot overflow.
    if (!std::isfinite(fx) || !std::isfinite(fy) || fx < -1 || fy < -1 ||
        fx > triSource_->width() || fy > triSource_->height())
        return;
    const int32_t sx = plat::round32(fx);
    const int32_t sy = plat::round32(fy);
    // The test above leaves a margin of a pixel for rounding, so this one decides. A position of
    // -0.4 rounds to column 0 and is used; 0.3 below the width rounds to the width and is dropped.
    if (!triSource_->inside(sx, sy))
        return;
    uint8_t* d = at24(triTarget_->scanLine(y), x);
    const uint8_t* p = at24(triSource_->scanLine(sy), sx);
    // Takes the nearest source pixel as it is, without mixing neighbours.
    std::copy(p, p + 3, d);
    // Called after the pixel is written, so the handler can read or change the result in the
    // target.
    if (onSetPixel) {
        pendingx = x;
        pendingy = y;
        onSetPixel(this);
    }
}

void TBitOps::bitquad(Canvas& canvas, TPoint p1, TPoint p2, TPoint p3, TPoint p4,
                      TcanvasBitmap& source) {
    bitquad(canvas, p1, p2, p3, p4, TRect{0, 0, source.width(), source.height()}, source, true,
            true);
}

// Warps a rectangle onto the quad p1, p2, p3, p4, named in order around it from the upper left. A
// blit can produce a parallelogram but not any quad, so the quad is cut along p2 - p4 and each
// triangle is drawn from a parallelogram of its own. The two flags choose the halves.
void TBitOps::bitquad(Canvas& canvas, TPoint p1, TPoint p2, TPoint p3, TPoint p4,
                      const TRect& sourceRect, TcanvasBitmap& source, bool firstHalf,
                      bool secondHalf) {
    DC* dc = canvas.handle();
    if (dc == nullptr)
        return;
    // One parallelogram blit (corners: upper-left, upper-right, lower-left) clipped to the
    // triangle a, b, c: the path of the triangle, cut to its bounding box.
    auto half = [&](const std::array<TPoint, 3>& plg, TPoint a, TPoint b, TPoint c) {
        const TPoint tri[3] = {a, b, c};
        dc->beginPath();
        dc->polygon(tri);
        dc->endPath();
        // Replaces the clip by the triangle; without it the blit would paint the other half of its
        // parallelogram as well.
        dc->selectClipPath(RGN_COPY);
        dc->intersectClipRect(std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}),
                              std::max({a.x, b.x, c.x}), std::max({a.y, b.y, c.y}));
        dc->plgBlt(plg, &source.dc(), sourceRect.left, sourceRect.top, sourceRect.width(),
                   sourceRect.height(), nullptr, 0, 0);
        // Removes the clip altogether, so a clip the caller had set on this device context is gone
        // after the call.
        dc->selectClipRgn(nullptr);
    };
    if (firstHalf)
        half({p1, p2, p4}, p1, p2, p4);
    // The parallelogram's fourth corner is upper right + lower left - upper left, so its upper
    // left is chosen to make that corner p3. With p2 = (10, 0), p4 = (0, 10) and p3 = (12, 12) it
    // is (-2, -2).
    if (secondHalf)
        half({TPoint{p2.x + p4.x - p3.x, p2.y + p4.y - p3.y}, p2, p4}, p2, p3, p4);
}

// ---- highlight and views

void TBitOps::highLightObject(TcanvasBitmap& cbm, int32_t objectType, const Tpoints& points,
                              const TiList& ringCounts, bool flag) {
    highLightObject(cbm.bitmap(), cbm.canvas(), objectType, points, ringCounts, flag);
}

// Marks an object by its type: a circle for 1 and 20, the outline for 2, stripes and outline for
// 6. With flag set the mark is red alone, otherwise red and yellow.
void TBitOps::highLightObject(plat::gfx::Bitmap& bm, Canvas& canvas, int32_t objectType,
                              const Tpoints& points, const TiList& ringCounts, bool flag) {
    if (points.empty())
        return;
    canvas.pen().setColor(255);
    canvas.pen().setWidth(4);
    // Sets a black pen of width 1 and not the pen the canvas had before, so callers that need
    // another pen must set it again.
    auto restorePen = [&] {
        canvas.pen().setColor(0);
        canvas.pen().setWidth(1);
    };
    auto outline = [&] {
        // The red line is 4 wide, and a yellow one of 2 drawn over it leaves a red rim on both
        // sides.
        TosDraw::polyline(canvas, points, ringCounts);
        if (!flag) {
            canvas.pen().setColor(0xFFFF);
            canvas.pen().setWidth(2);
            TosDraw::polyline(canvas, points, ringCounts);
        }
        restorePen();
    };
    switch (objectType) {
    case 1:
    case 20: {
        const TPoint p = points.front();
        // A clear brush keeps the symbol inside the circle visible.
        canvas.brush().setStyle(TBrushStyle::bsClear);
        canvas.ellipse(p.x - 12, p.y - 12, p.x + 12, p.y + 12);
        canvas.pen().setColor(0xFFFF);
        if (!flag)
            canvas.ellipse(p.x - 10, p.y - 10, p.x + 10, p.y + 10);
        restorePen();
        break;
    }
    case 2:
        outline();
        break;
    case 6:
        // The opacity of 0 leaves the area between the stripes untouched, since doNeedPixel2
        // raises it for the stripes alone. The outline is drawn afterwards so that it lies on top
        // of them.
        patternPolygon(bm, points, ringCounts, flag ? 255 : 0xFFFF, 0,
                       plat::TNotifyEvent(this, &TBitOps::doNeedPixel2));
        outline();
        break;
    default:
        break;
    }
}

// Draws a bitmap placed in map coordinates into the view: leftx and bottomy are its lower left
// corner and mp the map size of one of its pixels. The overlap with the view is found in map units
// and then turned into pixels of both sides. The rectangle painted comes back in drawn, which
// stays empty when nothing was drawn.
void TBitOps::RenderBitmap(Tview& view, TcanvasBitmap& bm, double leftx, double bottomy, double mp,
                           double percent, TRect& drawn) {
    drawn = TRect{};
    const double rightx = leftx + bm.width() * mp;
    const double topy = bottomy + bm.height() * mp;
    const double vl = view.leftx();
    const double vr = view.rightx();
    const double vb = view.bottomy();
    const double vt = view.topy();
    const double fmp = view.mp();
    // Boxes that only touch count as meeting, as the geometry engine's box test has it.
    const bool meet = leftx <= vr && rightx >= vl && bottomy <= vt && topy >= vb;
    // Both pixel sizes are divisors below, so zero or less ends the call here.
    if (!meet || view.canvas == nullptr || view.canvas->handle() == nullptr || fmp <= 0 ||
        mp <= 0 || bm.bitmap().empty())
        return;
    const double cl = std::max(leftx, vl);
    const double cr = std::min(rightx, vr);
    const double cb = std::max(bottomy, vb);
    const double ct = std::min(topy, vt);
    // Map y grows upwards and pixel rows downwards, so rows are measured from the top. With the
    // view's left at 1000, its top at 2000 and 2 units a pixel, an overlap starting at 1100 and
    // 1900 gives column 50 and row 50.
    const TRect target{plat::round32((cl - vl) / fmp), plat::round32((vt - ct) / fmp),
                       plat::round32((cr - vl) / fmp), plat::round32((vt - cb) / fmp)};
    const TRect source{plat::round32((cl - leftx) / mp), plat::round32((topy - ct) / mp),
                       plat::round32((cr - leftx) / mp), plat::round32((topy - cb) / mp)};
    DC& dc = *view.canvas->handle();
    Tblend localBlend;
    // Uses the shared blender where there is one; otherwise the local one lives just for this
    // call.
    Tblend& blender = osDraw != nullptr ? osDraw->getBlend() : localBlend;
    if (percent == 100) {
        // Bitmap pixels at least as large as the view's are being enlarged and are simply
        // repeated. Smaller ones are shrunk, where HALFTONE averages them so that fine lines do
        // not drop out.
        const int mode = mp >= fmp ? COLORONCOLOR : HALFTONE;
        blender.StretchBlt(dc, target.left, target.top, target.width(), target.height(), bm.dc(),
                           source.left, source.top, source.width(), source.height(), SRCCOPY, mode);
    } else {
        blender.PercentBlend(dc, target.left, target.top, target.width(), target.height(), bm.dc(),
                             source.left, source.top, source.width(), source.height(), percent);
    }
    drawn = target;
}

} // namespace qv
