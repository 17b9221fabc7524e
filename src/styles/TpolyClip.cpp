#include "styles/TpolyClip.h"

#include "bitmap/TrawBitmap24.h"
#include "foundation/TscreenMap.h"
#include "foundation/Tview.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Pen.h"
#include "styles/TFancyStyleData.h"
#include "styles/TmicroStyle.h"
#include <vector>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <span>

namespace qv {

namespace {

// Coordinates are clamped to this before they become integers: far beyond any bitmap, and room
// left for the +-1 arithmetic on them.
constexpr double kCoordLimit = 1.0e9;

// Halves to even, as plat::roundEven (std::nearbyint in the default rounding mode, which the
// program never changes) gives it, sign of zero included, without a library call per pixel:
// adding and taking away 1.5 x 2^52 leaves the nearest whole number, ties to even, for any
// magnitude below 2^51. Larger magnitudes, infinities and NaN are returned as they are, as
// nearbyint returns them.
double roundHalfEven(double v) {
    constexpr double kWhole = 2251799813685248.0; // 2^51
    constexpr double kShift = 6755399441055744.0; // 1.5 x 2^52
    if (!(std::fabs(v) < kWhole))
        return v;
    return std::copysign((v + kShift) - kShift, v);
}

int32_t toInt(double v) {
    if (std::isnan(v))
        return 0;
    return static_cast<int32_t>(std::clamp(roundHalfEven(v), -kCoordLimit, kCoordLimit));
}

uint8_t fadeByte(uint8_t p, uint8_t c, double alpha) {
    const double v = roundHalfEven(p + (c - p) * alpha);
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Channel bytes of a colour (red in the low byte) in bitmap order: blue, green, red.
struct Bgr {
    uint8_t b, g, r;
};
Bgr bgrOf(TColor colour) {
    const auto c = static_cast<uint32_t>(colour);
    return {static_cast<uint8_t>((c >> 16) & 0xFF), static_cast<uint8_t>((c >> 8) & 0xFF),
            static_cast<uint8_t>(c & 0xFF)};
}

void fadePixel(uint8_t* p, Bgr c, double alpha) {
    p[0] = fadeByte(p[0], c.b, alpha);
    p[1] = fadeByte(p[1], c.g, alpha);
    p[2] = fadeByte(p[2], c.r, alpha);
}

// The whole pixels from the least to one past the greatest of the corners' screen x and y.
template <std::size_t N>
TRect screenExtent(const std::array<double, N>& sx, const std::array<double, N>& sy) {
    return {toInt(*std::min_element(sx.begin(), sx.end())),
            toInt(*std::min_element(sy.begin(), sy.end())),
            toInt(*std::max_element(sx.begin(), sx.end())) + 1,
            toInt(*std::max_element(sy.begin(), sy.end())) + 1};
}

// The part of the inclusive box r that lies on a bitmap of w x h pixels.
TRect clipToBitmap(TRect r, int32_t w, int32_t h) {
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, w - 1);
    r.bottom = std::min(r.bottom, h - 1);
    return r;
}

} // namespace

TpolyClip::TpolyClip() = default;
TpolyClip::~TpolyClip() = default;

int32_t TpolyClip::px(double value) const {
    if (fview == nullptr)
        return value > 0 ? 1 : 0;
    const double v = asmetres ? value / fview->mp() : value * fview->ppmm() * fview->magnify;
    int32_t r = toInt(v);
    if (r == 0 && value > 0)
        r = 1;
    return r;
}

double TpolyClip::pxd(double value) const {
    if (fview == nullptr)
        return value > 0 ? 1.0 : 0.0;
    double v = 0;
    if (asmetres) {
        // Legends and previews convert at their own scale; the view is left as it is.
        const double mp = r_microStyle::scaleForLegend > 0
                              ? r_microStyle::scaleForLegend / (fview->ppmm() * 1000.0)
                              : fview->mp();
        v = value / mp;
    } else {
        v = value * fview->ppmm() * fview->magnify;
    }
    if (v < 1 && value > 0)
        v = 1;
    return v;
}

bool TpolyClip::inPoly(int32_t x, int32_t y) const {
    if (x < 0 || y < 0 || x >= width || y >= height)
        return false;
    const int32_t c = x - maskCol_;
    if (c < 0 || c >= maskStride_ || y < maskTop_ || y >= maskTop_ + maskRows_)
        return false;
    return maskLine(y)[c] != 0;
}

void TpolyClip::clearMask() {
    if (dirty_.right >= dirty_.left && dirty_.bottom >= dirty_.top) {
        const auto n = static_cast<std::size_t>(dirty_.right - dirty_.left + 1);
        uint8_t* const first = maskLine(dirty_.top) + (dirty_.left - maskCol_);
        if (mask_ != a.data()) {
            // A small block is clear beside what was toggled: one run from the first toggled
            // byte to the last clears it all.
            std::memset(first, 0,
                        static_cast<std::size_t>(maskLine(dirty_.bottom) - maskLine(dirty_.top)) +
                            n);
        } else {
            for (int32_t y = dirty_.top; y <= dirty_.bottom; ++y)
                std::memset(maskLine(y) + (dirty_.left - maskCol_), 0, n);
        }
    }
    dirty_ = {0, 0, -1, -1};
}

void TpolyClip::useWholeMask() {
    mask_ = a.data();
    maskCol_ = 0;
    maskTop_ = 0;
    maskStride_ = width;
    maskRows_ = height;
}

void TpolyClip::useSmallMask() {
    constexpr int32_t kRows = 64;
    constexpr int32_t kColumns = 256;
    const int32_t cols = scope.right - scope.left;
    const int32_t rows = scope.bottom - scope.top;
    if (pixels_.size() < 2 || cols <= 0 || rows <= 0 || cols > kColumns || rows > kRows)
        return;
    // The scan toggles the rows between the ring's vertices, from the scope's left to crossings
    // that lie between them: all within the scope when the vertices are.
    const TRect& e = pixelExtent_;
    if (e.left < scope.left || e.right >= scope.right || e.top < scope.top ||
        e.bottom >= scope.bottom)
        return;
    // A word's room after the last row lets the scan read up to eight bytes of any row at once.
    const auto need = static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows) + 8;
    if (small_.size() < need)
        small_.resize(need, 0);
    mask_ = small_.data();
    maskCol_ = scope.left - box_.left;
    maskTop_ = scope.top - box_.top;
    maskStride_ = cols;
    maskRows_ = rows;
}

std::span<const TPoint> TpolyClip::ringPixels(const Tview& view, const Txyvalues& ring) const {
    if (ringAt_ == nullptr || ring.data() != ringAt_ || ring.size() != ringSize_ ||
        pixels_.size() < ringSize_)
        return {};
    const TscreenMap map(view);
    if (map.turned || std::array<double, 6>{map.left, map.top, map.mp, map.mpy, map.boxLeft,
                                            map.boxTop} != ringMap_)
        return {};
    return {pixels_.data(), ringSize_};
}

bool TpolyClip::Polygon(Tview& view, const TpolyXyValues& xy) {
    return Polygon(view, xy, view.leftx(), view.bottomy(), view.rightx(), view.topy());
}

bool TpolyClip::Polygon(Tview& view, const TpolyXyValues& xy, double minx, double miny, double maxx,
                        double maxy) {
    try {
        fview = &view;
        found = false;
        ringAt_ = nullptr;
        firstPixel_ = true;
        k_ = 0;
        box_ = view.box;
        // The widest band or outline a style draws is taken as 16 mm of paper.
        const double reach = std::ceil(16 * view.ppmm() * view.magnify);
        reach_ = reach > 64 ? static_cast<int32_t>(std::min(reach, 1.0e6)) : 64;

        // Every vertex becomes a pixel through the view's mapping taken once here; a turned view
        // turns each through its own.
        const TscreenMap map(view);
        const auto toScreen = [&](double x, double y, double& xd, double& yd) {
            if (map.turned)
                view.screenXYd(x, y, xd, yd);
            else
                map.apply(x, y, xd, yd);
        };
        // The screen extent of the world box (from its four corners, so a turned view keeps it).
        // A view that is not turned maps x and y apart, so two opposite corners give every
        // value the four would.
        TRect s;
        if (map.turned) {
            std::array<double, 4> sx{};
            std::array<double, 4> sy{};
            toScreen(minx, maxy, sx[0], sy[0]);
            toScreen(maxx, miny, sx[1], sy[1]);
            toScreen(minx, miny, sx[2], sy[2]);
            toScreen(maxx, maxy, sx[3], sy[3]);
            s = screenExtent(sx, sy);
        } else {
            std::array<double, 2> sx{};
            std::array<double, 2> sy{};
            map.apply(minx, maxy, sx[0], sy[0]);
            map.apply(maxx, miny, sx[1], sy[1]);
            s = screenExtent(sx, sy);
        }
        if (s.right > s.left || s.bottom > s.top) {
            s.left -= 1;
            s.top -= 1;
            s.right += 1;
            s.bottom += 1;
        }

        const int32_t w = box_.width() + 1;
        const int32_t h = box_.height() + 1;
        if (w <= 0 || h <= 0)
            return false;
        if (w != width || h != height) {
            clearMask();
            width = w;
            height = h;
            a.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
            dirty_ = {0, 0, -1, -1};
            useWholeMask();
        }

        s.left = std::max(s.left, box_.left);
        s.top = std::max(s.top, box_.top);
        s.right = std::min(s.right, box_.right);
        s.bottom = std::min(s.bottom, box_.bottom);
        if (s.left >= s.right || s.top >= s.bottom)
            return false;
        scope = s;
        clearMask();
        useWholeMask();
        // The last polygon's polylines are emptied where they are and filled again in turn;
        // those left over go back to the spares at the end. The world coordinates' polylines
        // follow the lines one for one, so for them every line goes back at once.
        if (wantWorldXY) {
            spareLinesFrom(0);
        } else {
            for (Tpoints& line : lines)
                line.clear();
        }
        linesD.clear();

        // The usual ring lies wholly inside the box: its vertices are rounded once and scanned
        // as whole pixels, without the clipping each segment needs otherwise.
        const bool direct = !map.turned && !wantWorldXY;
        // A lone ring's pixels, worked out ahead to choose where its mask is kept.
        bool ready = false;
        if (smallMasks && direct && xy.size() == 1 && xy[0].size() >= 2 &&
            pixelsInside(map, xy[0])) {
            ready = true;
            useSmallMask();
        }
        if (mask_ == a.data())
            prefetchMask();
        for (const Txyvalues& ring : xy) {
            const std::size_t n = ring.size();
            if (n < 2)
                continue;
            // An open ring is closed by one more segment.
            const bool closed = ring.front() == ring.back();
            const std::size_t segs = closed ? n - 1 : n;
            if (direct && (ready || pixelsInside(map, ring))) {
                if (xy.size() == 1) {
                    ringAt_ = ring.data();
                    ringSize_ = n;
                    ringMap_ = {map.left, map.top, map.mp, map.mpy, map.boxLeft, map.boxTop};
                }
                if (ready && mask_ != a.data())
                    scanSmall(segs);
                else
                    scanInside(segs);
                ready = false;
                finishLine();
                continue;
            }
            double x1 = 0;
            double y1 = 0;
            toScreen(ring[0].x, ring[0].y, x1, y1);
            for (std::size_t i = 0; i < segs; ++i) {
                // Only an open ring's closing segment wraps round to the first vertex.
                const xyrec& p2 = ring[i + 1 == n ? 0 : i + 1];
                double x2 = 0;
                double y2 = 0;
                toScreen(p2.x, p2.y, x2, y2);
                w1_ = ring[i];
                w2_ = p2;
                if (!(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) &&
                      std::isfinite(y2))) {
                    finishLine();
                } else if ((y1 < box_.top - reach_ && y2 < box_.top - reach_) ||
                           (y1 >= box_.bottom + reach_ && y2 >= box_.bottom + reach_)) {
                    // Far above or below the box: the polyline carries on, so the line that
                    // joins it up again lies as far outside.
                } else if (x1 < box_.left - reach_ && x2 < box_.left - reach_) {
                    finishLine();
                } else {
                    doSegment(i + 1 == segs, x1, y1, x2, y2);
                }
                x1 = x2;
                y1 = y2;
            }
            finishLine();
        }
        spareLinesFrom(k_);

        bounds.left = std::min(bounds.left, scope.left);
        scope.left -= box_.left;
        scope.right -= box_.left;
        scope.top -= box_.top;
        scope.bottom -= box_.top;
        return true;
    } catch (...) {
        if (lines.size() > k_)
            lines.resize(k_);
        return false;
    }
}

void TpolyClip::doSegment(bool isLast, double x1, double y1, double x2, double y2) {
    // Rounded, and clamped far outside the box so that no conversion overflows.
    x1 = std::clamp(roundHalfEven(x1), -kCoordLimit, kCoordLimit);
    y1 = std::clamp(roundHalfEven(y1), -kCoordLimit, kCoordLimit);
    x2 = std::clamp(roundHalfEven(x2), -kCoordLimit, kCoordLimit);
    y2 = std::clamp(roundHalfEven(y2), -kCoordLimit, kCoordLimit);
    const double sx1 = x1;
    const double sy1 = y1;
    const double sx2 = x2;
    const double sy2 = y2;
    // Left and right of the box as above and below it, a segment near enough for what is drawn
    // along it to reach into the box stays in the polylines.
    const bool near = !farOutside(x1, y1, x2, y2);
    if (y1 == y2) {
        if (near)
            add(sx1, sy1, sx2, sy2);
        else
            finishLine();
        return;
    }
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    // Only the rows of the box can change anything: the others are skipped, not looped over.
    const auto iy1 = static_cast<int32_t>(y1);
    const auto iy2 = static_cast<int32_t>(y2);
    const int32_t from = std::max(iy1, box_.top);
    const int32_t to = std::min(iy2, box_.bottom - 1);
    bool any = false;
    for (int32_t y = from; y <= to; ++y) {
        // The ends are whole pixels, and the interpolation gives them back within far less than
        // half a pixel: the first and last rows take them as they are, without a division.
        double x = 0;
        if (y == iy1)
            x = x1;
        else if (y == iy2)
            x = x2;
        else
            x = x1 + (x2 - x1) * (y - y1) / (y2 - y1);
        if (doPixel(toInt(std::clamp(x, box_.left - 2.0, box_.right + 2.0)), y, y == iy2))
            any = true;
    }
    if (any || near) {
        add(sx1, sy1, sx2, sy2);
        if (isLast)
            finishLine();
    } else {
        finishLine();
    }
}

bool TpolyClip::farOutside(double x1, double y1, double x2, double y2) const {
    return (x1 < box_.left - reach_ && x2 < box_.left - reach_) ||
           (x1 >= box_.right + reach_ && x2 >= box_.right + reach_) ||
           (y1 < box_.top - reach_ && y2 < box_.top - reach_) ||
           (y1 >= box_.bottom + reach_ && y2 >= box_.bottom + reach_);
}

// A small polygon's rows of the mask lie far from the last one's: asking for all of them at once
// lets their fetches overlap, where the scan would wait for each in turn.
void TpolyClip::prefetchMask() const {
    constexpr int32_t kRows = 32;
    constexpr int32_t kColumns = 128;
    if (scope.bottom - scope.top > kRows || scope.right - scope.left > kColumns)
        return;
    for (int32_t y = scope.top; y < scope.bottom; ++y) {
        const uint8_t* row = maskLine(y - box_.top);
        const auto first = reinterpret_cast<std::uintptr_t>(row + (scope.left - box_.left));
        const auto last = reinterpret_cast<std::uintptr_t>(row + (scope.right - box_.left));
        for (std::uintptr_t line = first & ~std::uintptr_t{63}; line <= last; line += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
    }
}

bool TpolyClip::pixelsInside(const TscreenMap& map, const Txyvalues& ring) {
    // x and y side by side: each lane does what TscreenMap::apply does to its coordinate (y is
    // taken from the top as the top less it, which is exactly minus its difference from the top).
    using Pair = double __attribute__((vector_size(16)));
    using Mask = int64_t __attribute__((vector_size(16)));
    static_assert(sizeof(xyrec) == sizeof(Pair));
    const std::size_t n = ring.size();
    pixels_.resize(n);
    TPoint* out = pixels_.data();
    const xyrec* in = ring.data();
    const Pair origin{map.left, map.top};
    const Pair sign{1.0, -1.0};
    const Pair scale{map.mp, map.mpy};
    const Pair offset{map.boxLeft, map.boxTop};
    const Pair lo{static_cast<double>(box_.left), static_cast<double>(box_.top)};
    const Pair hi{static_cast<double>(box_.right), static_cast<double>(box_.bottom)};
    // Within the box a value is far below 2^51, where adding and taking away 1.5 x 2^52 rounds
    // it half to even as roundHalfEven does (the sign of a zero is lost in the integer anyway).
    constexpr double kShift = 6755399441055744.0; // 1.5 x 2^52
    const Pair shift{kShift, kShift};
    Pair least = hi;
    Pair most = lo;
    for (std::size_t i = 0; i < n; ++i) {
        Pair p;
        std::memcpy(&p, &in[i], sizeof p);
        const Pair q = (p - origin) * sign / scale + offset;
        const Pair r = (q + shift) - shift;
        // The clipping path leaves out a segment by its unrounded ends left of or above the
        // box; the rounded ends must lie inside it (and so must the unrounded ones, the edges
        // being whole). Written so that not-a-number fails too.
        const Mask inBox = (q >= lo) & (r < hi);
        if ((inBox[0] & inBox[1]) == 0)
            return false;
        out[i] = {static_cast<int32_t>(r[0]), static_cast<int32_t>(r[1])};
        least = r < least ? r : least;
        most = r > most ? r : most;
    }
    pixelExtent_ = {static_cast<int32_t>(least[0]), static_cast<int32_t>(least[1]),
                    static_cast<int32_t>(most[0]), static_cast<int32_t>(most[1])};
    return true;
}

// doSegment for every segment of a ring whose rounded vertices (pixels_) all lie inside the box:
// no row is skipped, no column clamped and every crossing is inside, so only the arithmetic that
// decides a pixel is left.
void TpolyClip::scanInside(std::size_t segs) {
    const std::size_t n = pixels_.size();
    for (std::size_t i = 0; i < segs; ++i) {
        const TPoint pa = pixels_[i];
        const TPoint pb = pixels_[i + 1 == n ? 0 : i + 1];
        if (pa.y == pb.y) {
            // Inside the box, as doSegment keeps every segment near it.
            addPixels(pa, pb);
            continue;
        }
        const TPoint lo = pa.y < pb.y ? pa : pb;
        const TPoint hi = pa.y < pb.y ? pb : pa;
        const auto x1 = static_cast<double>(lo.x);
        const auto y1 = static_cast<double>(lo.y);
        const auto x2 = static_cast<double>(hi.x);
        const auto y2 = static_cast<double>(hi.y);
        const int32_t c0 = scope.left - box_.left;
        // The rows toggled and the furthest column reached, gathered here and added to dirty_
        // once for the segment.
        int32_t rowFirst = -1;
        int32_t rowLast = -1;
        int32_t reach = 0;
        for (int32_t y = lo.y; y < hi.y; ++y) {
            // Rounded as roundHalfEven rounds: the value lies well inside the coordinate range.
            constexpr double kShift = 6755399441055744.0; // 1.5 x 2^52
            const int32_t x = y == lo.y
                                  ? lo.x
                                  : static_cast<int32_t>(
                                        (x1 + (x2 - x1) * (y - y1) / (y2 - y1) + kShift) - kShift);
            if (x < scope.left)
                continue;
            const int32_t row = y - box_.top;
            const int32_t c1 = x - box_.left;
            uint8_t* p = maskLine(row);
            for (int32_t c = c0 - maskCol_; c <= c1 - maskCol_; ++c)
                p[c] = static_cast<uint8_t>(~p[c]);
            if (rowFirst < 0) {
                rowFirst = row;
                reach = c1;
            }
            rowLast = row;
            reach = std::max(reach, c1);
        }
        if (rowFirst >= 0)
            addDirty({c0, rowFirst, reach, rowLast});
        // Every row from lo to hi is reached, at columns between the two ends: the rounded
        // interpolation never leaves them.
        addBounds({std::min(lo.x, hi.x), lo.y, std::max(lo.x, hi.x), hi.y});
        found = true;
        addPixels(pa, pb);
        if (i + 1 == segs)
            finishLine();
    }
}

void TpolyClip::scanSmall(std::size_t segs) {
    // An open ring's closing segment ends at its first pixel: with that pixel repeated at the
    // end, segment i runs from pixel i to pixel i + 1.
    if (segs == pixels_.size())
        pixels_.push_back(pixels_.front());
    const TPoint* px = pixels_.data();

    // The boundary: every segment's ends, a repeated pixel once.
    reachLine();
    Tpoints& line = lines[k_];
    const std::size_t start = line.size();
    line.resize(start + segs + 1);
    TPoint* out = line.data() + start;
    std::size_t kept = 0;
    if (start == 0 || !(out[-1] == px[0]))
        out[kept++] = px[0];
    // Each segment's end is written after the last pixel kept, and kept when it differs from
    // the segment's start.
    const auto bits = [](TPoint p) {
        uint64_t b = 0;
        std::memcpy(&b, &p, sizeof p);
        return b;
    };

    // Each crossing flips a mark at its pixel of the block, which is clear. The rows of the
    // segments that cross rows span the ring's own rows; their columns are the polygon's width.
    const int32_t left = scope.left;
    const int32_t top = scope.top;
    const auto stride = static_cast<std::size_t>(maskStride_);
    uint8_t* const block = mask_;
    const auto at = [&](int32_t x, int32_t y) {
        return block + static_cast<std::size_t>(y - top) * stride +
               static_cast<std::size_t>(x - left);
    };
    int32_t minX = INT32_MAX;
    int32_t maxX = INT32_MIN;
    for (std::size_t i = 0; i < segs; ++i) {
        const TPoint pa = px[i];
        const TPoint pb = px[i + 1];
        out[kept] = pb;
        kept += static_cast<std::size_t>(bits(pa) != bits(pb));
        if (pa.y == pb.y)
            continue;
        minX = std::min(minX, std::min(pa.x, pb.x));
        maxX = std::max(maxX, std::max(pa.x, pb.x));
        const TPoint lo = pa.y < pb.y ? pa : pb;
        const TPoint hi = pa.y < pb.y ? pb : pa;
        *at(lo.x, lo.y) ^= 1;
        if (hi.y - lo.y < 2)
            continue;
        const auto x1 = static_cast<double>(lo.x);
        const auto y1 = static_cast<double>(lo.y);
        const auto x2 = static_cast<double>(hi.x);
        const auto y2 = static_cast<double>(hi.y);
        for (int32_t y = lo.y + 1; y < hi.y; ++y) {
            // Rounded as scanInside rounds; the crossing lies between the segment's ends.
            constexpr double kShift = 6755399441055744.0; // 1.5 x 2^52
            const auto x =
                static_cast<int32_t>((x1 + (x2 - x1) * (y - y1) / (y2 - y1) + kShift) - kShift);
            *at(x, y) ^= 1;
        }
    }
    line.resize(start + kept);
    if (maxX < minX)
        return;
    // A ring that leaves a row reaches its top and bottom rows by segments that cross rows.
    const TRect ext{minX, pixelExtent_.top, maxX, pixelExtent_.bottom};
    found = true;
    addBounds(ext);
    // A pixel is inside when an odd number of its row's crossings lie on it or to its right: one
    // pass from the right keeps that count's parity. A row has an even number of crossings, so
    // left of them all nothing is inside.
    const auto cols = static_cast<std::size_t>(ext.right - ext.left + 1);
    if (std::endian::native == std::endian::little && cols <= 8) {
        // A row of up to eight pixels at once, as one word (the block has room for a word after
        // its last row): each byte takes the parity of itself and the bytes after it, and only
        // the row's own bytes are written back.
        const uint64_t own = cols == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * cols)) - 1;
        for (int32_t y = ext.top; y < ext.bottom; ++y) {
            uint8_t* row = at(ext.left, y);
            uint64_t word = 0;
            std::memcpy(&word, row, sizeof word);
            uint64_t odd = word & own;
            odd ^= odd >> 8;
            odd ^= odd >> 16;
            odd ^= odd >> 32;
            word = (word & ~own) | odd * 0xFF;
            std::memcpy(row, &word, sizeof word);
        }
    } else {
        for (int32_t y = ext.top; y < ext.bottom; ++y) {
            uint8_t* row = at(ext.left, y);
            uint8_t odd = 0;
            for (std::size_t c = cols; c-- > 0;) {
                odd ^= row[c];
                row[c] = static_cast<uint8_t>(-odd);
            }
        }
    }
    addDirty({ext.left - box_.left, ext.top - box_.top, ext.right - box_.left,
              ext.bottom - 1 - box_.top});
}

bool TpolyClip::doPixel(int32_t x, int32_t y, bool isLastRow) {
    if (y < box_.top || y >= box_.bottom || x < box_.left)
        return false;
    const bool inside = x < box_.right;
    if (!inside)
        x = box_.right - 1;
    if (!isLastRow && x >= scope.left) {
        const int32_t row = y - box_.top;
        const int32_t c0 = scope.left - box_.left;
        const int32_t c1 = x - box_.left;
        // Only a scan with clipping comes here, over the whole box's mask.
        uint8_t* p = maskLine(row);
        for (int32_t c = c0 - maskCol_; c <= c1 - maskCol_; ++c)
            p[c] = static_cast<uint8_t>(~p[c]);
        addDirty({c0, row, c1, row});
    }
    found = true;
    addBounds({x, y, x, y});
    return inside;
}

namespace {

// into grown to hold r, both with their right and bottom pixels inside (a single pixel counts).
void growBy(TRect& into, const TRect& r) {
    into.left = std::min(into.left, r.left);
    into.top = std::min(into.top, r.top);
    into.right = std::max(into.right, r.right);
    into.bottom = std::max(into.bottom, r.bottom);
}

} // namespace

void TpolyClip::addBounds(const TRect& r) {
    if (firstPixel_) {
        bounds = r;
        firstPixel_ = false;
    } else {
        growBy(bounds, r);
    }
}

void TpolyClip::addDirty(const TRect& r) {
    if (dirty_.right < dirty_.left)
        dirty_ = r;
    else
        growBy(dirty_, r);
}

// The segment's ends are whole pixels within the coordinate limit, as doSegment rounds them.
void TpolyClip::add(double x1, double y1, double x2, double y2) {
    addPixels({static_cast<int32_t>(x1), static_cast<int32_t>(y1)},
              {static_cast<int32_t>(x2), static_cast<int32_t>(y2)});
}

void TpolyClip::reachLine() {
    while (lines.size() <= k_) {
        if (spareLines_.empty()) {
            lines.emplace_back();
        } else {
            lines.push_back(std::move(spareLines_.back()));
            spareLines_.pop_back();
        }
    }
}

void TpolyClip::addPixels(TPoint p1, TPoint p2) {
    if (lines.size() <= k_) {
        reachLine();
        if (wantWorldXY)
            linesD.resize(k_ + 1);
    }
    Tpoints& line = lines[k_];
    if (line.empty() || !(line.back().x == p1.x && line.back().y == p1.y)) {
        line.push_back(p1);
        if (wantWorldXY)
            linesD[k_].push_back(w1_);
    }
    if (!(p2.x == p1.x && p2.y == p1.y)) {
        line.push_back(p2);
        if (wantWorldXY)
            linesD[k_].push_back(w2_);
    }
}

void TpolyClip::spareLinesFrom(std::size_t keep) {
    while (lines.size() > keep) {
        lines.back().clear();
        spareLines_.push_back(std::move(lines.back()));
        lines.pop_back();
    }
}

void TpolyClip::finishLine() {
    if (k_ >= lines.size())
        return;
    if (lines[k_].size() < 2) {
        spareLinesFrom(k_);
        if (wantWorldXY)
            linesD.resize(std::min(linesD.size(), k_));
    } else {
        ++k_;
    }
}

void TpolyClip::getBm8(TrawBitmap24& bm24) {
    try {
        const int32_t w = bm24.width();
        const int32_t h = bm24.height();
        if (!bm8 || bm8->width() != w || bm8->height() != h) {
            // A new bitmap starts cleared, with the grey palette (entry i is grey i).
            bm8 = std::make_unique<plat::gfx::Bitmap>(w, h, plat::gfx::PixelFormat::Pal8);
            dirty8_ = {0, 0, 0, 0};
            return;
        }
        // Only what the last use drew is cleared.
        const TRect d{std::max(dirty8_.left, 0), std::max(dirty8_.top, 0),
                      std::min(dirty8_.right, w), std::min(dirty8_.bottom, h)};
        for (int32_t y = d.top; y < d.bottom; ++y)
            std::memset(bm8->scanLine(y) + d.left, 0, static_cast<std::size_t>(d.right - d.left));
        dirty8_ = {0, 0, 0, 0};
    } catch (...) {
        bm8.reset();
    }
}

void TpolyClip::touchBm8(TRect r) {
    if (dirty8_.isEmpty()) {
        dirty8_ = r;
        return;
    }
    dirty8_.left = std::min(dirty8_.left, r.left);
    dirty8_.top = std::min(dirty8_.top, r.top);
    dirty8_.right = std::max(dirty8_.right, r.right);
    dirty8_.bottom = std::max(dirty8_.bottom, r.bottom);
}

const uint8_t* TpolyClip::maskRow(int32_t y, int32_t& first, int32_t& last) const {
    const int32_t my = y - box_.top;
    if (my < maskTop_ || my >= maskTop_ + maskRows_ || maskStride_ <= 0)
        return nullptr;
    first = box_.left + maskCol_;
    last = first + maskStride_ - 1;
    return maskLine(my);
}

const TpolyClip::FadeTable* TpolyClip::fadeTable(TColor colour, double alpha, bool make) {
    // Fills in a row mostly share their blend: the one found last is tried first.
    if (fades_[lastFade_].colour == colour && fades_[lastFade_].alpha == alpha)
        return &fades_[lastFade_];
    for (std::size_t i = 0; i < fades_.size(); ++i)
        if (fades_[i].colour == colour && fades_[i].alpha == alpha) {
            lastFade_ = i;
            return &fades_[i];
        }
    if (!make)
        return nullptr;
    FadeTable& t = fades_[nextFade_];
    lastFade_ = nextFade_;
    nextFade_ = (nextFade_ + 1) % fades_.size();
    const Bgr c = bgrOf(colour);
    for (int32_t v = 0; v < 256; ++v) {
        const auto p = static_cast<uint8_t>(v);
        t.bgr[0][static_cast<std::size_t>(v)] = fadeByte(p, c.b, alpha);
        t.bgr[1][static_cast<std::size_t>(v)] = fadeByte(p, c.g, alpha);
        t.bgr[2][static_cast<std::size_t>(v)] = fadeByte(p, c.r, alpha);
    }
    t.colour = colour;
    t.alpha = alpha;
    return &t;
}

void TpolyClip::Fill(TrawBitmap24& bm24, TColor colour) {
    if (!found || bm24.height() <= 0 || bm24.width() <= 0 || bm24.getPt() == nullptr)
        return;
    TRect part;
    if (!maskedPart(inRows(clipToBitmap(bounds, bm24.width(), bm24.height())), part))
        return;
    const Bgr c = bgrOf(colour);
    for (int32_t y = part.top; y <= part.bottom; ++y) {
        const uint8_t* m = maskLine(y - box_.top) + (part.left - box_.left - maskCol_);
        uint8_t* p = bm24.rowPt(y) + static_cast<std::ptrdiff_t>(part.left) * 3;
        for (int32_t x = part.left; x <= part.right; ++x, ++m, p += 3) {
            if (*m != 0) {
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
            }
        }
    }
}

const TpolyClip::FadeTable* TpolyClip::fadeFor(TColor colour, double alpha, const TRect& r) {
    // Nothing blended at no opacity leaves every pixel as it was. A table costs about as much as
    // blending a few hundred pixels: a small polygon whose blend is not kept blends directly.
    // Many small polygons in one tint make its table too, once their pixels together are worth it.
    if (alpha == 0)
        return nullptr;
    const auto area = (int64_t{r.right} - r.left + 1) * (int64_t{r.bottom} - r.top + 1);
    bool makeTable = area >= kTableArea;
    if (!makeTable) {
        if (directColour_ != colour || directAlpha_ != alpha) {
            directColour_ = colour;
            directAlpha_ = alpha;
            directArea_ = 0;
        }
        directArea_ += area;
        makeTable = directArea_ >= kTableArea;
    }
    return fadeTable(colour, alpha, makeTable);
}

void TpolyClip::tintInside(TrawBitmap24& bm24, const TRect& r, TColor colour, double alpha) {
    const FadeTable* fade = fadeFor(colour, alpha, r);
    // Only the inside changes: each row walks the part of the mask it shares with the box.
    TRect part;
    if (alpha == 0 || !maskedPart(r, part))
        return;
    const int32_t y0 = part.top;
    const int32_t y1 = part.bottom;
    // Rows of the bitmap lie a fixed step apart.
    uint8_t* const row0 = bm24.rowPt(y0) + static_cast<std::ptrdiff_t>(part.left) * 3;
    const std::ptrdiff_t step = y1 > y0 ? bm24.rowPt(y0 + 1) - bm24.rowPt(y0) : 0;
    const uint8_t* const inside0 = maskLine(y0 - box_.top) + (part.left - box_.left - maskCol_);
    const auto count = static_cast<std::size_t>(part.right - part.left + 1);
    const Bgr c = bgrOf(colour);
    for (int32_t y = y0; y <= y1; ++y) {
        uint8_t* const row = row0 + step * (y - y0);
        const uint8_t* const inside = inside0 + static_cast<std::ptrdiff_t>(maskStride_) * (y - y0);
        if (fade != nullptr) {
            const uint8_t* tb = fade->bgr[0].data();
            const uint8_t* tg = fade->bgr[1].data();
            const uint8_t* tr = fade->bgr[2].data();
            for (std::size_t x = 0; x < count; ++x) {
                if (inside[x] == 0)
                    continue;
                uint8_t* p = row + x * 3;
                p[0] = tb[p[0]];
                p[1] = tg[p[1]];
                p[2] = tr[p[2]];
            }
        } else {
            for (std::size_t x = 0; x < count; ++x)
                if (inside[x] != 0)
                    fadePixel(row + x * 3, c, alpha);
        }
    }
}

void TpolyClip::Fill(TrawBitmap24& bm24, TColor colour, double percent) {
    Fill(bm24, colour, percent, 0, 0, 0, false, false);
}

void TpolyClip::Fill(TrawBitmap24& bm24, TColor colour, double percent, int32_t edgewidth,
                     TColor edgecolour, double edgeOpacity, bool edgeGraded, bool edgeOut) {
    if (!found || bm24.height() <= 0 || bm24.width() <= 0 || bm24.getPt() == nullptr)
        return;
    const int32_t bw = bm24.width();
    const int32_t bh = bm24.height();
    // The box is inclusive: a polygon one pixel thin has its left and right (or top and bottom)
    // on the same pixel.
    TRect r = clipToBitmap(bounds, bw, bh);
    if (r.left > r.right || r.top > r.bottom)
        return;
    if (edgewidth == 0) {
        tintInside(bm24, inRows(r), colour, percent / 100.0);
        return;
    }
    const int32_t m = std::abs(edgewidth);
    if (edgeOut)
        edgewidth = -edgewidth;
    getBm8(bm24);
    if (!bm8)
        return;
    if (!lines.empty()) {
        plat::gfx::DC dc(bm8.get());
        auto stroke = [&](int32_t grey, int32_t penWidth) {
            const plat::gfx::Pen old = dc.selectPen(
                plat::gfx::Pen::create(plat::gfx::PS_SOLID, penWidth, grey * 0x010101));
            for (const Tpoints& line : lines)
                dc.polyline(std::span<const TPoint>(line.data(), line.size()));
            dc.selectPen(old);
        };
        if (!edgeGraded) {
            stroke(255, 2 * m);
        } else {
            for (int32_t rr = m; rr >= 1; --rr)
                stroke(static_cast<int32_t>(
                           plat::roundEven(255.0 * (1.0 - static_cast<double>(rr) / (m + 1)))),
                       2 * rr);
        }
        TRect ext{bw, bh, 0, 0};
        for (const Tpoints& line : lines)
            for (const TPoint& p : line) {
                ext.left = std::min(ext.left, p.x - m - 1);
                ext.top = std::min(ext.top, p.y - m - 1);
                ext.right = std::max(ext.right, p.x + m + 2);
                ext.bottom = std::max(ext.bottom, p.y + m + 2);
            }
        touchBm8(ext);
    }
    const double alpha = percent / 100.0;
    if (edgewidth < 0)
        r = clipToBitmap({r.left - m, r.top - m, r.right + m, r.bottom + m}, bw, bh);
    r = inRows(r);
    const bool tint = alpha != 0;
    const FadeTable* fade = fadeFor(colour, alpha, r);
    const Bgr c = bgrOf(colour);
    const Bgr e = bgrOf(edgecolour);
    for (int32_t y = r.top; y <= r.bottom; ++y) {
        uint8_t* row = bm24.rowPt(y);
        const uint8_t* mrow = bm8->scanLine(y);
        int32_t first = 0;
        int32_t last = -1;
        const uint8_t* inside = maskRow(y, first, last);
        for (int32_t x = r.left; x <= r.right; ++x) {
            uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
            const uint8_t v = mrow != nullptr ? mrow[x] : 0;
            if (inside != nullptr && x >= first && x <= last && inside[x - first] != 0) {
                if (fade != nullptr) {
                    p[0] = fade->bgr[0][p[0]];
                    p[1] = fade->bgr[1][p[1]];
                    p[2] = fade->bgr[2][p[2]];
                } else if (tint) {
                    fadePixel(p, c, alpha);
                }
                if (edgewidth > 0 && v > 0)
                    fadePixel(p, e, v / 255.0 * edgeOpacity / 100.0);
            } else if (edgewidth < 0 && v > 0) {
                fadePixel(p, e, edgeOpacity * (v / 255.0) / 100.0);
            }
        }
    }
}

void TpolyClip::setPixel(TrawBitmap24& bm24, int32_t x, int32_t y, TColor colour) const {
    if (x < 0 || y < 0 || x >= bm24.width() || y >= bm24.height())
        return;
    if (!inPoly(x - box_.left, y - box_.top))
        return;
    const Bgr c = bgrOf(colour);
    uint8_t* p = bm24.rowPt(y) + static_cast<std::ptrdiff_t>(x) * 3;
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
}

void TpolyClip::FillWithHatch(TrawBitmap24& bm24, int32_t hatchstyle, TColor colour, int32_t width_,
                              int32_t spacing) {
    FillWithHatch(bm24, hatchstyle, 20, colour, width_, spacing, 0, 0, 0);
}

void TpolyClip::FillWithHatch(TrawBitmap24& bm24, int32_t hatchstyle, int32_t linestyle,
                              TColor colour, int32_t lineWidth, int32_t spacing, int32_t dash,
                              int32_t dot, int32_t gap) {
    if (!found || bm24.getPt() == nullptr)
        return;
    if (hatchstyle == 2 || hatchstyle == 3 || hatchstyle == 4)
        spacing = toInt(spacing * 1.414);
    if (spacing <= 0)
        return;
    // Every pixel of a wider line would fall off the bitmap: the loops stay bounded.
    lineWidth = std::min(lineWidth, 2 * (bm24.width() + bm24.height()) + 2);
    // The dash pattern along a hatch line; a period of 0 or less, or a negative entry, is solid.
    double period = 0;
    switch (linestyle) {
    case 21:
        period = dash + gap;
        break;
    case 22:
        period = dot + gap;
        break;
    case 23:
        period = dash + dot + 2.0 * gap;
        break;
    case 24:
        period = dash + 2.0 * dot + 3.0 * gap;
        break;
    default:
        break;
    }
    const bool solid = linestyle == 20 || (linestyle >= 21 && linestyle <= 24 &&
                                           (period <= 0 || dash < 0 || dot < 0 || gap < 0));
    if (!solid && (linestyle < 21 || linestyle > 24))
        return;
    auto inDash = [&](int32_t t) {
        if (solid)
            return true;
        const double f = plat::frac((t + 1000000.0) / period);
        switch (linestyle) {
        case 21:
            return f < dash / period;
        case 22:
            return f < dot / period;
        case 23:
            return f < dash / period ||
                   ((dash + gap) / period < f && f < (dash + gap + dot) / period);
        default:
            return f < dash / period ||
                   ((dash + gap) / period < f && f < (dash + gap + dot) / period) ||
                   ((dash + dot + 2.0 * gap) / period < f &&
                    f < (dash + 2.0 * dot + 2.0 * gap) / period);
        }
    };
    // The scan works in bitmap coordinates: scope moved back by the box's top-left, and cut to
    // the bitmap (a pixel off the bitmap is never written).
    const TRect s = clipToBitmap({scope.left + box_.left, scope.top + box_.top,
                                  scope.right + box_.left, scope.bottom + box_.top},
                                 bm24.width(), bm24.height());
    if (s.left > s.right || s.top > s.bottom)
        return;
    auto floorTo = [spacing](int32_t v) { return (v / spacing) * spacing; };
    if (hatchstyle == 3 || hatchstyle == 4) {
        for (int32_t y = s.top; y <= s.bottom; ++y)
            for (int32_t x = s.left; x <= s.right; ++x)
                if ((x + y) % spacing == 0 && inDash(x - y)) {
                    setPixel(bm24, x, y, colour);
                    for (int32_t l = 1; l < lineWidth; ++l)
                        setPixel(bm24, x - l / 2, y - (l + 1) / 2, colour);
                }
    }
    if (hatchstyle == 2 || hatchstyle == 4) {
        for (int32_t y = s.top; y <= s.bottom; ++y)
            for (int32_t x = s.left; x <= s.right; ++x)
                if ((x - y) % spacing == 0 && inDash(x + y)) {
                    setPixel(bm24, x, y, colour);
                    for (int32_t l = 1; l < lineWidth; ++l)
                        setPixel(bm24, x + l / 2, y - (l + 1) / 2, colour);
                }
    }
    if (hatchstyle == 5 || hatchstyle == 7) {
        for (int32_t y = s.top; y <= s.bottom; ++y) {
            if (!inDash(y))
                continue;
            for (int32_t x = floorTo(s.left); x <= s.right; x += spacing) {
                setPixel(bm24, x, y, colour);
                for (int32_t l = 1; l < lineWidth; ++l)
                    setPixel(bm24, x - l, y, colour);
            }
        }
    }
    if (hatchstyle == 6 || hatchstyle == 7) {
        for (int32_t y = floorTo(s.top); y <= s.bottom; y += spacing)
            for (int32_t x = s.left; x <= s.right; ++x)
                if (inDash(x)) {
                    setPixel(bm24, x, y, colour);
                    for (int32_t l = 1; l < lineWidth; ++l)
                        setPixel(bm24, x, y - l, colour);
                }
    }
    if (hatchstyle == 10) {
        for (int32_t k = s.top / spacing;; ++k) {
            const int32_t y = k * spacing;
            if (y > s.bottom)
                break;
            const int32_t x0 = floorTo(s.left) + ((k % 2 != 0) ? spacing / 2 : 0);
            for (int32_t x = x0; x <= s.right; x += spacing)
                for (int32_t dy = 0; dy < lineWidth && y + dy < bm24.height(); ++dy)
                    for (int32_t dx = 0; dx < lineWidth && x + dx < bm24.width(); ++dx)
                        setPixel(bm24, x + dx, y + dy, colour);
        }
    }
}

} // namespace qv

namespace qv {

bool TpolyClip::doPolyDot(TrawBitmap24& bm24, int32_t cx, int32_t cy, double radius, int32_t kind,
                          TColor colour) {
    // A dot larger than the bitmap cannot lie wholly inside the visible polygon (checked again
    // below on its drawn size); the radius comes from a style and may be any real.
    if (!std::isfinite(radius) || std::abs(radius) > bm24.width() + bm24.height())
        return false;
    try {
        const int32_t n = 4 + random_.nextInt(2);
        const double start = random_.nextReal();
        const double step = 2 * M_PI / n;
        const int32_t h = static_cast<int32_t>(plat::roundEven(radius)) + 4;
        std::vector<TPoint> ring;
        double r0 = 0;
        for (int32_t i = 0; i <= n; ++i) {
            double angle = start + i * step;
            if (i > 0 && i < n)
                angle += (random_.nextReal() - 0.5) * step / 4;
            double ri = r0;
            if (i < n)
                ri = radius * (1 - random_.nextReal() / 3);
            if (i == 0)
                r0 = ri;
            const TPoint p{static_cast<int32_t>(plat::roundEven(h + 1 + std::sin(angle) * ri)),
                           static_cast<int32_t>(plat::roundEven(h + 1 + std::cos(angle) * ri))};
            if (!ring.empty() && ring.back() == p)
                return false;
            ring.push_back(p);
        }
        const int32_t side = 2 * h + 1;
        // A dot larger than the bitmap cannot lie wholly inside the visible polygon.
        if (side > bm24.width() + 2 || side > bm24.height() + 2)
            return false;
        if (!dotBm || dotBm->width() < side || dotBm->height() < side)
            dotBm = std::make_unique<plat::gfx::Bitmap>(side, side, plat::gfx::PixelFormat::Mono1);
        dotBm->fillBytes(0xFF);
        {
            plat::gfx::DC dc(dotBm.get());
            if (kind == 1) {
                const int32_t w = std::max(1, static_cast<int32_t>(plat::roundEven(radius / 5)));
                const plat::gfx::Pen old =
                    dc.selectPen(plat::gfx::Pen::create(plat::gfx::PS_SOLID, w, 0));
                dc.polyline(std::span<const TPoint>(ring.data(), ring.size()));
                dc.selectPen(old);
            } else {
                const plat::gfx::Pen oldPen =
                    dc.selectPen(plat::gfx::Pen::create(plat::gfx::PS_SOLID, 1, 0));
                const plat::gfx::Brush oldBrush = dc.selectBrush(plat::gfx::Brush::solid(0));
                dc.polygon(std::span<const TPoint>(ring.data(), ring.size()));
                dc.selectBrush(oldBrush);
                dc.selectPen(oldPen);
            }
        }
        auto black = [&](int32_t x, int32_t y) { return dotBm->pixel(x, y) == 0; };
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                if (black(x, y) && !inPoly(cx + x - box_.left, cy + y - box_.top))
                    return false;
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                if (black(x, y))
                    setPixel(bm24, cx + x, cy + y, colour);
        return true;
    } catch (...) {
        return false;
    }
}

void TpolyClip::FillWithDots(TrawBitmap24& bm24, const TFillData& fd) {
    if (!found || bm24.getPt() == nullptr)
        return;
    random_.setSeed(1);
    const double d = std::max(1.0, pxd(fd.dotsize));
    const double s = 2 * fd.dotsizerandomness / 100;
    const double q = fd.dotspacerandomness / 100;
    int32_t step = px(fd.dotspacing);
    if (step <= 0)
        return;
    step = std::max(step, 3);
    // Bitmap coordinates: the box-relative scope moved by the box's top-left.
    const int32_t left = scope.left + box_.left;
    const int32_t right = scope.right + box_.left;
    const int32_t bottom = scope.bottom + box_.top;
    int32_t k = 0;
    for (int32_t y = scope.top + box_.top; y < bottom; y += step, ++k) {
        int32_t x = left;
        if (k % 2 != 0 && !fd.squarespacing)
            x += static_cast<int32_t>(plat::roundEven(step / 2.0));
        for (; x < right; x += step) {
            const int32_t cx = x + toInt((random_.nextReal() - 0.5) * q * step);
            const int32_t cy = y + toInt((random_.nextReal() - 0.5) * q * step);
            bool drawn = false;
            if (fd.polygonDots > 0) {
                const double radius = (s > 0 ? d + (random_.nextReal() - 0.5) * s * d : d) / 2;
                drawn = doPolyDot(bm24, cx, cy, radius, fd.polygonDots, fd.dotcolour);
            }
            if (!drawn) {
                const int32_t w = s > 0 ? toInt(d + (random_.nextReal() - 0.5) * s * d) : toInt(d);
                // Only the part of the square on the bitmap is visited.
                const auto x1 =
                    static_cast<int32_t>(std::min<int64_t>(int64_t{cx} + w, int64_t{bm24.width()}));
                const auto y1 = static_cast<int32_t>(
                    std::min<int64_t>(int64_t{cy} + w, int64_t{bm24.height()}));
                for (int32_t yy = std::max(cy, 0); yy < y1; ++yy)
                    for (int32_t xx = std::max(cx, 0); xx < x1; ++xx)
                        setPixel(bm24, xx, yy, fd.dotcolour);
            }
        }
    }
}

} // namespace qv

namespace qv {

namespace {

// The hatch pen of a line style: geometric, flat ends, round joins; none outside 20 to 24. A
// dash pattern with a length of 0 or less is drawn solid.
plat::gfx::Pen hatchPen(int32_t style, int32_t width, int32_t grey, int32_t dash, int32_t dot,
                        int32_t gap) {
    namespace g = plat::gfx;
    const int solid = g::PS_GEOMETRIC | g::PS_SOLID | g::PS_ENDCAP_FLAT | g::PS_JOIN_ROUND;
    const int user = g::PS_GEOMETRIC | g::PS_USERSTYLE | g::PS_ENDCAP_FLAT | g::PS_JOIN_ROUND;
    const int32_t colour = grey * 0x010101;
    width = std::max(width, 1);
    std::vector<int32_t> lengths;
    switch (style) {
    case 20:
        break;
    case 21:
        lengths = {dash, gap};
        break;
    case 22:
        lengths = {dot, gap};
        break;
    case 23:
    case 24:
        lengths = {dot, gap, dash, gap};
        break;
    default:
        return g::Pen::create(g::PS_NULL, 0, 0);
    }
    std::vector<uint32_t> pattern;
    for (int32_t l : lengths) {
        if (l <= 0)
            return g::Pen::extCreate(solid, width, colour);
        pattern.push_back(static_cast<uint32_t>(l));
    }
    if (pattern.empty())
        return g::Pen::extCreate(solid, width, colour);
    return g::Pen::extCreate(user, width, colour, std::move(pattern));
}

} // namespace

void TpolyClip::FillWithHatch(TrawBitmap24& bm24, int32_t hatchstyle, int32_t linestyle1,
                              TColor colour1, int32_t width1, int32_t spacing1, int32_t dash1,
                              int32_t dot1, int32_t gap1, int32_t opacity1, int32_t linestyle2,
                              TColor colour2, int32_t width2, int32_t spacing2, int32_t dash2,
                              int32_t dot2, int32_t gap2, int32_t opacity2) {
    if (!found || bm24.getPt() == nullptr)
        return;
    const bool two = linestyle2 >= 20 && linestyle2 <= 24;
    if (width1 >= spacing1)
        spacing1 = width1 + 1;
    if (two && width2 >= spacing2)
        spacing2 = width2 + 1;
    if (spacing1 <= 0 || (two && spacing2 <= 0))
        return;
    const int32_t period = two ? spacing1 + spacing2 : spacing1;
    const int32_t bw = bm24.width();
    const int32_t bh = bm24.height();
    const TRect r = clipToBitmap(bounds, bw, bh);
    if (r.left > r.right || r.top > r.bottom)
        return;
    getBm8(bm24);
    if (!bm8)
        return;
    auto snapDown = [period](int32_t v) { return (v / period) * period; };
    auto snapUp = [period](int32_t v) {
        return (v / period) * period + (v % period > 0 ? period : 0);
    };
    const int32_t L = snapDown(r.left);
    const int32_t T = snapDown(r.top);
    const int32_t R = snapUp(r.right);
    const int32_t B = snapUp(r.bottom);
    const int32_t H = B - T;
    const int32_t maxWidth = std::max(width1, two ? width2 : 0);
    const TRect touched{L - maxWidth - 1, T - maxWidth - 1, R + maxWidth + 2, B + maxWidth + 2};
    touchBm8(touched);
    {
        plat::gfx::DC dc(bm8.get());
        // The diagonal lines run on past the box; the next use clears only what was recorded.
        dc.intersectClipRect(touched.left, touched.top, touched.right, touched.bottom);
        const plat::gfx::Pen pen1 = hatchPen(linestyle1, width1, 255, dash1, dot1, gap1);
        const plat::gfx::Pen pen2 =
            two ? hatchPen(linestyle2, width2, 128, dash2, dot2, gap2) : plat::gfx::Pen{};
        const plat::gfx::Pen old = dc.selectPen(pen1);
        // Lines alternate between the pens (when there are two), each followed by its spacing.
        auto family = [&](int32_t from, int32_t to, auto&& segment) {
            int32_t n = 0;
            for (int32_t p = from; p < to; ++n) {
                const bool second = two && n % 2 == 1;
                const plat::gfx::Pen& pen = second ? pen2 : pen1;
                if (!pen.isNull()) {
                    dc.selectPen(pen);
                    TPoint p1{};
                    TPoint p2{};
                    segment(p, p1, p2);
                    dc.moveTo(p1.x, p1.y);
                    dc.lineTo(p2.x, p2.y);
                }
                p += second ? spacing2 : spacing1;
            }
        };
        auto left = [&] {
            family(L, R + H, [&](int32_t x, TPoint& p1, TPoint& p2) {
                p1 = {x - H, T};
                p2 = {x, B};
            });
        };
        auto right = [&] {
            family(L - H, R, [&](int32_t x, TPoint& p1, TPoint& p2) {
                p1 = {x, B};
                p2 = {x + H, T};
            });
        };
        auto vertical = [&] {
            family(L, R, [&](int32_t x, TPoint& p1, TPoint& p2) {
                p1 = {x, B};
                p2 = {x, T};
            });
        };
        auto horizontal = [&] {
            family(T, B, [&](int32_t y, TPoint& p1, TPoint& p2) {
                p1 = {L, y};
                p2 = {R, y};
            });
        };
        switch (hatchstyle) {
        case 2:
            left();
            break;
        case 3:
            right();
            break;
        case 4:
            left();
            right();
            break;
        case 5:
            vertical();
            break;
        case 6:
            horizontal();
            break;
        case 7:
            vertical();
            horizontal();
            break;
        default:
            break;
        }
        dc.selectPen(old);
    }
    const Bgr c1 = bgrOf(colour1);
    const Bgr c2 = bgrOf(colour2);
    for (int32_t y = r.top; y <= r.bottom; ++y) {
        uint8_t* row = bm24.rowPt(y);
        const uint8_t* mrow = bm8->scanLine(y);
        for (int32_t x = r.left; x <= r.right; ++x) {
            const uint8_t v = mrow[x];
            if (v == 0 || !inPoly(x - box_.left, y - box_.top))
                continue;
            const Bgr& c = v == 255 ? c1 : c2;
            const int32_t opacity = v == 255 ? opacity1 : opacity2;
            uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
            if (opacity == 100) {
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
            } else {
                fadePixel(p, c, opacity / 100.0);
            }
        }
    }
}

} // namespace qv

namespace qv {

void TpolyClip::vertices(TrawBitmap24& bm24) {
    if (bm24.getPt() == nullptr)
        return;
    constexpr double kTick = 6; // the length of the tick, in pixels
    auto towards = [](TPoint from, TPoint to) {
        const double dx = to.x - from.x;
        const double dy = to.y - from.y;
        const double d = std::hypot(dx, dy);
        if (!(d > 0))
            return xyrec{static_cast<double>(from.x), static_cast<double>(from.y)};
        return xyrec{from.x + dx / d, from.y + dy / d};
    };
    auto square = [&](int32_t x, int32_t y, int32_t half, TColor colour) {
        for (int32_t yy = y - half; yy <= y + half; ++yy)
            for (int32_t xx = x - half; xx <= x + half; ++xx)
                setPixel(bm24, xx, yy, colour);
    };
    for (const Tpoints& line : lines) {
        const std::size_t n = line.size();
        if (n < 2)
            continue;
        for (std::size_t j = 0; j < n; ++j) {
            const TPoint p = line[j];
            const TPoint prev = j == 0 ? line[n >= 2 ? n - 2 : 0] : line[j - 1];
            const TPoint next = j + 1 == n ? line[1] : line[j + 1];
            const xyrec a1 = towards(p, prev);
            const xyrec b1 = towards(p, next);
            double vx = b1.x - a1.x;
            double vy = b1.y - a1.y;
            const double len = std::hypot(vx, vy);
            if (len > 0) {
                vx = vx / len * kTick;
                vy = vy / len * kTick;
            }
            const int32_t dx = -toInt(vy);
            const int32_t dy = toInt(vx);
            const int32_t steps = std::max(std::abs(dx), std::abs(dy));
            for (int pass = 0; pass < 2; ++pass) {
                const TColor colour = pass == 0 ? 0xFFFFFF : 0x0000FF;
                square(p.x, p.y, pass == 0 ? 2 : 1, colour);
                for (int32_t i = 0; i < steps; ++i) {
                    const int32_t x = p.x + toInt(static_cast<double>(i) * dx / steps);
                    const int32_t y = p.y + toInt(static_cast<double>(i) * dy / steps);
                    square(x, y, pass == 0 ? 1 : 0, colour);
                }
            }
        }
    }
}

} // namespace qv

namespace qv {

void TpolyClip::makeMask(Tview& view, TgobArray& polys) {
    fview = &view;
    box_ = view.box;
    const int32_t w = box_.width() + 1;
    const int32_t h = box_.height() + 1;
    if (w <= 0 || h <= 0)
        return;
    if (w != width || h != height) {
        clearMask();
        width = w;
        height = h;
        a.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        dirty_ = {0, 0, -1, -1};
    }
    scope = {0, 0, width, height};
    clearMask();
    useWholeMask();
    const Ttrig tr;
    const double vx1 = view.leftx();
    const double vy1 = view.bottomy();
    const double vx2 = view.rightx();
    const double vy2 = view.topy();
    for (int32_t i = 0; i < polys.count(); ++i) {
        const Tgob* g = polys.getItem(i);
        if (g == nullptr || g->obType() != 6 ||
            !tr.BoxesIntersect(g->x1, g->y1, g->x2, g->y2, vx1, vy1, vx2, vy2))
            continue;
        for (const Txyvalues& part : g->xy) {
            for (std::size_t k = 0; k + 1 < part.size(); ++k) {
                double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                view.screenXYd(part[k].x, part[k].y, x1, y1);
                view.screenXYd(part[k + 1].x, part[k + 1].y, x2, y2);
                x1 -= box_.left;
                x2 -= box_.left;
                y1 -= box_.top;
                y2 -= box_.top;
                if (!(std::isfinite(x1) && std::isfinite(y1) && std::isfinite(x2) &&
                      std::isfinite(y2)))
                    continue;
                if ((y1 < 0 && y2 < 0) || (y1 >= height && y2 >= height) || (x1 < 0 && x2 < 0))
                    continue;
                found = false;
                x1 = std::clamp(plat::roundEven(x1), -kCoordLimit, kCoordLimit);
                y1 = std::clamp(plat::roundEven(y1), -kCoordLimit, kCoordLimit);
                x2 = std::clamp(plat::roundEven(x2), -kCoordLimit, kCoordLimit);
                y2 = std::clamp(plat::roundEven(y2), -kCoordLimit, kCoordLimit);
                if (y1 == y2)
                    continue;
                if (y1 > y2) {
                    std::swap(x1, x2);
                    std::swap(y1, y2);
                }
                // Every row of the edge but its last, within the mask.
                const int32_t from = std::max(static_cast<int32_t>(y1), 0);
                const int32_t to = std::min(static_cast<int32_t>(y2) - 1, height - 1);
                for (int32_t y = from; y <= to; ++y) {
                    const double x = x1 + (x2 - x1) * (y - y1) / (y2 - y1);
                    const int32_t xi = toInt(std::clamp(x, -2.0, width + 2.0));
                    if (xi < 0)
                        continue;
                    const int32_t c1 = std::min(xi, width - 1);
                    uint8_t* p =
                        a.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
                    for (int32_t c = 0; c <= c1; ++c)
                        p[c] = static_cast<uint8_t>(~p[c]);
                    if (dirty_.right < dirty_.left) {
                        dirty_ = {0, y, c1, y};
                    } else {
                        dirty_.left = 0;
                        dirty_.right = std::max(dirty_.right, c1);
                        dirty_.top = std::min(dirty_.top, y);
                        dirty_.bottom = std::max(dirty_.bottom, y);
                    }
                }
            }
        }
    }
}

} // namespace qv
