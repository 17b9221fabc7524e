#include "foundation/Tview.h"

#include "foundation/Angles.h"
#include "foundation/TlongTime.h"
#include "foundation/Tos.h"
#include "foundation/TscreenMap.h"
#include "foundation/Tunits.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <limits>
#include <numbers>

namespace qv {

namespace {

constexpr double kDegToRad = std::numbers::pi / 180;
constexpr double kMinScale = 0.001;

using angles::arcTan;
using angles::sinCos;

// Moves (x, y) to the same distance from (cx, cy) at its bearing plus `turn` radians.
void turnAbout(double cx, double cy, double turn, double& x, double& y) {
    const double dx = x - cx;
    const double dy = y - cy;
    const double r = std::sqrt(dx * dx + dy * dy);
    double s = 0;
    double c = 0;
    sinCos(arcTan(dx, dy) + turn, s, c);
    x = cx + r * s;
    y = cy + r * c;
}

// The screen's pixels per millimetre; without a services object the default screen's.
double screenPpmm() {
    if (os)
        return os->getppmm();
    return screenMetrics().dpi / 25.4;
}

int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

Tview::Tview() {
    fppmm = screenPpmm();
    fIsScreen = true;
    snapPixels = 3;
    setscale(10000);
    magnify = 1;
    units = qv::units;
}

Tview::~Tview() {
    clear();
}

int32_t Tview::getwid() const {
    return clamp32(static_cast<int64_t>(box.right) - box.left);
}

int32_t Tview::gethei() const {
    return clamp32(static_cast<int64_t>(box.bottom) - box.top);
}

TlongTime& Tview::getLongTime() {
    if (!fLongTime)
        fLongTime = std::make_unique<TlongTime>();
    return *fLongTime;
}

void Tview::clear() {
    views.clear();
    xyValues.clear();
    extent = boxrec{};
    magnify = 1;
    if (os)
        os->unassign(fLongTime);
    else
        fLongTime.reset();
}

void Tview::setscale(double value) {
    fscale = value;
    if (!(fscale >= kMinScale)) // NaN included
        fscale = kMinScale;
    if (neatScale)
        fscale = Tunits::NeatScale(fscale);
    fmp = fscale / (fppmm * 1000);
    mpy = 0;
    fsnap = snapPixels * fmp;
    if (onScale.assigned()) {
        recordView();
        onScale(this);
    }
}

void Tview::setmp(double value) {
    fmp = value;
    setscale(value * 1000 * fppmm);
}

void Tview::setppmm(double value) {
    fppmm = value;
    fIsScreen = value == screenPpmm();
    setscale(fscale);
}

double Tview::leftx() const {
    return centrex - (width() / 2.0) * fmp;
}

double Tview::rightx() const {
    return centrex + (width() / 2.0) * fmp;
}

double Tview::topy() const {
    return centrey + (height() / 2.0) * mpY();
}

double Tview::bottomy() const {
    return centrey - (height() / 2.0) * mpY();
}

void Tview::rotateXY(double& x, double& y) const {
    if (rotation != 0)
        turnAbout(centrex, centrey, -rotation * kDegToRad, x, y);
}

TscreenMap::TscreenMap(const Tview& view)
    : turned(view.rotation != 0), left(view.leftx()), top(view.topy()), mp(view.mp()),
      mpy(view.mpy != 0 ? view.mpy : view.mp()), boxLeft(view.box.left), boxTop(view.box.top) {}

void Tview::screenXYd(double x, double y, double& xd, double& yd) const {
    if (rotation != 0)
        turnAbout(centrex, centrey, rotation * kDegToRad, x, y);
    TscreenMap(*this).apply(x, y, xd, yd);
}

void Tview::screenXYd(const Txyvalues& world, Txyvalues& screen) const {
    screen.resize(world.size());
    for (std::size_t i = 0; i < world.size(); ++i)
        screenXYd(world[i].x, world[i].y, screen[i].x, screen[i].y);
}

void Tview::screenXY(double x, double y, int32_t& xi, int32_t& yi) const {
    double xd = 0;
    double yd = 0;
    screenXYd(x, y, xd, yd);
    // round32 saturates, so a point far outside the view cannot wrap around to the other side.
    xi = plat::round32(xd);
    yi = plat::round32(yd);
}

void Tview::worldXY(double& x, double& y, double xi, double yi) const {
    x = leftx() + (xi - box.left) * fmp;
    y = topy() - (yi - box.top) * mpY();
    rotateXY(x, y);
}

void Tview::finishBox(const TRect& raw) {
    rawXYbox = raw;
    xyBox.left = std::max(raw.left, box.left);
    xyBox.top = std::max(raw.top, box.top);
    xyBox.right = std::min(raw.right, box.right);
    xyBox.bottom = std::min(raw.bottom, box.bottom);
}

namespace {

// The pixels of n world points into out, and the box they make. Each is the pixel that
// Tview::screenXY gives it; `toPixel` maps one point.
template <class ToPixel>
TRect pixelsOf(ToPixel toPixel, const xyrec* q, std::size_t n, TPoint* out) {
    TRect box{std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
              std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()};
    for (std::size_t i = 0; i < n; ++i) {
        const TPoint p = toPixel(q[i]);
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x);
        box.bottom = std::max(box.bottom, p.y);
        out[i] = p;
    }
    return box;
}

} // namespace

// The arithmetic of screenXYd and the rounding of screenXY, without working the mapping out again
// for each point.
TRect screenPixels(const TscreenMap& map, const xyrec* q, std::size_t n, TPoint* out) {
#if defined(__SSE2__)
    // x and y side by side: each lane does the very operations of the scalar form, in the same
    // order, so every pixel is the same. y is negated first so that both lanes subtract
    // (-y - -top is top - y exactly). The box is kept in the lanes too, as whole numbers.
    const __m128d sign = _mm_set_pd(-0.0, 0.0);
    const __m128d origin = _mm_set_pd(-map.top, map.left);
    const __m128d perPixel = _mm_set_pd(map.mpy, map.mp);
    const __m128d corner = _mm_set_pd(map.boxTop, map.boxLeft);
    const __m128d half52 = _mm_set1_pd(6755399441055744.0);
    const __m128d low = _mm_set1_pd(-2147483648.0);
    const __m128d high = _mm_set1_pd(2147483647.0);
    __m128d least = _mm_set1_pd(std::numeric_limits<double>::infinity());
    __m128d most = _mm_set1_pd(-std::numeric_limits<double>::infinity());
    static_assert(sizeof(TPoint) == 8);
    for (std::size_t i = 0; i < n; ++i) {
        const __m128d world = _mm_loadu_pd(&q[i].x);
        const __m128d v =
            _mm_add_pd(_mm_div_pd(_mm_sub_pd(_mm_xor_pd(world, sign), origin), perPixel), corner);
        __m128d whole;
        // Both inside the 32-bit range (not-a-number fails): rounded as round32 rounds them.
        if (_mm_movemask_pd(_mm_and_pd(_mm_cmpgt_pd(v, low), _mm_cmplt_pd(v, high))) == 3)
            whole = _mm_sub_pd(_mm_add_pd(v, half52), half52);
        else
            whole = _mm_set_pd(plat::round32(_mm_cvtsd_f64(_mm_unpackhi_pd(v, v))),
                               plat::round32(_mm_cvtsd_f64(v)));
        least = _mm_min_pd(least, whole);
        most = _mm_max_pd(most, whole);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&out[i]), _mm_cvttpd_epi32(whole));
    }
    TPoint lo;
    TPoint hi;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&lo), _mm_cvttpd_epi32(least));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&hi), _mm_cvttpd_epi32(most));
    return {lo.x, lo.y, hi.x, hi.y};
#else
    return pixelsOf(
        [&map](const xyrec& p) {
            double xd = 0;
            double yd = 0;
            map.apply(p.x, p.y, xd, yd);
            return TPoint{plat::round32(xd), plat::round32(yd)};
        },
        q, n, out);
#endif
}

namespace {

// The same through a mapping taken once for many points.
TRect pixelsOf(const TscreenMap& map, const xyrec* q, std::size_t n, TPoint* out) {
    return screenPixels(map, q, n, out);
}

// Points to pixels, each point dropped that falls on the pixel of the point kept before it (at
// were kept before them, the last of them `kept`), through pixelsOf(convert, ...). The pixel box
// of the kept points grows in `box`, which the first point kept with at == 0 starts afresh: the
// box of all the points, as a point dropped lies on a point kept. Returns the new at.
template <class Convert>
std::size_t pointsToPixels(const Convert& convert, const xyrec* q, std::size_t n, TPoint* a,
                           std::size_t at, TPoint& kept, TRect& box) {
    if (n == 0)
        return at;
    TPoint* const fresh = a + at;
    const TRect b = pixelsOf(convert, q, n, fresh);
    std::size_t k = at;
    std::size_t i = 0;
    if (at == 0) {
        box = b;
        k = i = 1;
    } else {
        box = {std::min(box.left, b.left), std::min(box.top, b.top), std::max(box.right, b.right),
               std::max(box.bottom, b.bottom)};
    }
    // The points moved down over those dropped, compared whole.
    const auto bits = [](const TPoint& p) {
        uint64_t v = 0;
        std::memcpy(&v, &p, sizeof v);
        return v;
    };
    uint64_t last = bits(k == 1 && at == 0 ? fresh[0] : kept);
    for (; i < n; ++i) {
        const TPoint p = fresh[i];
        const uint64_t v = bits(p);
        a[k] = p;
        k += v != last ? 1 : 0;
        last = v;
    }
    kept = a[k - 1];
    return k;
}

// Rings to pixels as the ring forms of Tview::screenXY give them, into a and polys (long enough
// for every vertex and ring); box as pointsToPixels leaves it.
template <class Ring, class Convert>
void ringsToPixels(std::size_t rings, Ring ring, const Convert& convert, TPoint* a, int32_t* polys,
                   int32_t& aCnt, int32_t& pCnt, TRect& box) {
    std::size_t k = 0; // points kept
    std::size_t r = 0; // rings kept
    std::size_t s = 0; // first point of the current ring in a
    TPoint last{};
    for (std::size_t i = 0; i < rings; ++i) {
        const Txyvalues& v = ring(i);
        // A hole of fewer than 4 vertices cannot enclose anything once drawn.
        if (i > 0 && v.size() < 4)
            continue;
        // The previous kept point may belong to the ring before: a ring that starts on the
        // pixel where the last one ended loses that repeated point.
        k = pointsToPixels(convert, v.data(), v.size(), a, k, last, box);
        if (v.empty())
            continue;
        const std::size_t kept = k - s;
        if (i > 0 && kept < 4) {
            k = s;
            // What stays before the dropped hole ends with the point before it.
            if (k > 0)
                last = a[k - 1];
        } else {
            polys[r] = static_cast<int32_t>(kept);
            ++r;
        }
        s = k;
    }
    aCnt = static_cast<int32_t>(k);
    pCnt = static_cast<int32_t>(r);
}

} // namespace

bool Tview::screenXY(const Txyvalues& xy, Tpoints& a) {
    a.resize(xy.size());
    TRect raw = xyBox;
    TPoint last{};
    const TscreenMap map(*this);
    std::size_t k = 0;
    if (map.turned)
        k = pointsToPixels(
            [this](const xyrec& q) {
                TPoint p;
                screenXY(q.x, q.y, p.x, p.y);
                return p;
            },
            xy.data(), xy.size(), a.data(), 0, last, raw);
    else
        k = pointsToPixels(map, xy.data(), xy.size(), a.data(), 0, last, raw);
    a.resize(k);
    finishBox(raw);
    return k > 1;
}

template <class Ring>
void Tview::ringsToScreen(std::size_t rings, Ring ring, Tpoints& a, TiList& polys, int32_t& aCnt,
                          int32_t& pCnt) {
    TRect raw = xyBox;
    const TscreenMap map(*this);
    if (map.turned)
        ringsToPixels(
            rings, ring,
            [this](const xyrec& q) {
                TPoint p;
                screenXY(q.x, q.y, p.x, p.y);
                return p;
            },
            a.data(), polys.data(), aCnt, pCnt, raw);
    else
        ringsToPixels(rings, ring, map, a.data(), polys.data(), aCnt, pCnt, raw);
    finishBox(raw);
}

namespace {

std::size_t totalVertices(const TpolyXyValues& xy) {
    std::size_t n = 0;
    for (const Txyvalues& r : xy)
        n += r.size();
    return n;
}

std::size_t totalVertices(const TPpolyXYvalues& xy) {
    std::size_t n = 0;
    for (const Txyvalues* r : xy)
        n += r ? r->size() : 0;
    return n;
}

const Txyvalues kNoRing;

} // namespace

bool Tview::screenXY(const TpolyXyValues& xy, Tpoints& a, TiList& polys) {
    a.resize(totalVertices(xy));
    polys.resize(xy.size());
    int32_t aCnt = 0;
    int32_t pCnt = 0;
    ringsToScreen(
        xy.size(), [&xy](std::size_t i) -> const Txyvalues& { return xy[i]; }, a, polys, aCnt,
        pCnt);
    a.resize(static_cast<std::size_t>(aCnt));
    polys.resize(static_cast<std::size_t>(pCnt));
    return pCnt > 0;
}

bool Tview::screenXY(const TPpolyXYvalues& xy, Tpoints& a, TiList& polys) {
    a.resize(totalVertices(xy));
    polys.resize(xy.size());
    int32_t aCnt = 0;
    int32_t pCnt = 0;
    ringsToScreen(
        xy.size(), [&xy](std::size_t i) -> const Txyvalues& { return xy[i] ? *xy[i] : kNoRing; }, a,
        polys, aCnt, pCnt);
    a.resize(static_cast<std::size_t>(aCnt));
    polys.resize(static_cast<std::size_t>(pCnt));
    return pCnt > 0;
}

bool Tview::screenXY(const TpolyXyValues& xy, Tpoints& a, TiList& polys, int32_t& aCnt,
                     int32_t& pCnt) {
    const std::size_t n = totalVertices(xy);
    if (a.size() < n)
        a.resize(n);
    if (polys.size() < xy.size())
        polys.resize(xy.size());
    ringsToScreen(
        xy.size(), [&xy](std::size_t i) -> const Txyvalues& { return xy[i]; }, a, polys, aCnt,
        pCnt);
    return pCnt > 0;
}

bool Tview::screenXY(const TpolyXyValues& xy, int32_t& xi, int32_t& yi) const {
    if (xy.empty() || xy[0].empty())
        return false;
    screenXY(xy[0][0].x, xy[0][0].y, xi, yi);
    return true;
}

bool Tview::InView(double x, double y, int32_t marginPx) const {
    int32_t xi = 0;
    int32_t yi = 0;
    screenXY(x, y, xi, yi);
    const int64_t m = marginPx;
    return xi >= box.left - m && xi < box.right + m && yi >= box.top - m && yi < box.bottom + m;
}

bool Tview::needsClip(double x1, double y1, double x2, double y2, int32_t marginPx) const {
    if (rotation == 0) {
        const double c = marginPx * fmp;
        return !(x1 >= leftx() - c && y1 >= bottomy() - c && x2 <= rightx() + c &&
                 y2 <= topy() + c);
    }
    return !(InView(x1, y1, marginPx) && InView(x1, y2, marginPx) && InView(x2, y2, marginPx) &&
             InView(x2, y1, marginPx));
}

void Tview::bounds(double& x1, double& y1, double& x2, double& y2) const {
    if (rotation == 0) {
        x1 = leftx();
        y1 = bottomy();
        x2 = rightx();
        y2 = topy();
        return;
    }
    const double cx[4] = {static_cast<double>(box.left), static_cast<double>(box.right),
                          static_cast<double>(box.right), static_cast<double>(box.left)};
    const double cy[4] = {static_cast<double>(box.top), static_cast<double>(box.top),
                          static_cast<double>(box.bottom), static_cast<double>(box.bottom)};
    for (int i = 0; i < 4; ++i) {
        double x = 0;
        double y = 0;
        worldXY(x, y, cx[i], cy[i]);
        if (i == 0) {
            x1 = x2 = x;
            y1 = y2 = y;
        } else {
            x1 = std::min(x1, x);
            x2 = std::max(x2, x);
            y1 = std::min(y1, y);
            y2 = std::max(y2, y);
        }
    }
}

void Tview::RotatedExtent(double& x1, double& y1, double& x2, double& y2) const {
    x1 = x2 = centrex;
    y1 = y2 = centrey;
    const double l = leftx();
    const double r = rightx();
    const double t = topy();
    const double b = bottomy();
    const double cx[4] = {l, r, r, l};
    const double cy[4] = {t, t, b, b};
    for (int i = 0; i < 4; ++i) {
        double x = cx[i];
        double y = cy[i];
        rotateXY(x, y);
        x1 = std::min(x1, x);
        x2 = std::max(x2, x);
        y1 = std::min(y1, y);
        y2 = std::max(y2, y);
    }
}

bool Tview::reallyMoved() const {
    return std::llabs(static_cast<int64_t>(cursorx) - downx) > 3 ||
           std::llabs(static_cast<int64_t>(cursory) - downy) > 3;
}

void Tview::recordView() {
    if (!recordViews)
        return;
    const xyzrec v{centrex, centrey, fmp};
    if (!views.empty() && views.back() == v)
        return;
    views.push_back(v);
}

void Tview::GoToPriorView() {
    if (!recordViews || views.size() < 2)
        return;
    const xyzrec v = views[views.size() - 2];
    centrex = v.x;
    centrey = v.y;
    views.resize(views.size() - 2);
    setmp(v.z);
}

void Tview::ZoomToExtent() {
    const double h = height();
    const double w = width();
    // An empty box has no scale that fits anything.
    if (!(extent.left < extent.right && extent.bottom < extent.top) || w <= 0 || h <= 0)
        return;
    centrex = (extent.left + extent.right) / 2;
    centrey = (extent.bottom + extent.top) / 2;
    rotation = 0;
    setmp(std::max((extent.top - extent.bottom) / h, (extent.right - extent.left) / w));
}

void Tview::ZoomToExtentPlus(double marginFactor) {
    const double h = height();
    const double w = width();
    if (!(extent.left < extent.right && extent.bottom < extent.top) || w <= 0 || h <= 0)
        return;
    centrex = (extent.left + extent.right) / 2;
    centrey = (extent.bottom + extent.top) / 2;
    double d = 0;
    if (rotation == 0) {
        d = std::max((extent.top - extent.bottom) / h, (extent.right - extent.left) / w);
    } else {
        const double dx = extent.right - extent.left;
        const double dy = extent.top - extent.bottom;
        const double radius = std::sqrt(dx * dx + dy * dy) / 2;
        const double alpha = arcTan(dx, dy);
        const double rho = rotation * kDegToRad;
        const double bearings[4] = {alpha + rho, (std::numbers::pi - alpha) + rho,
                                    (alpha + std::numbers::pi) + rho, rho - alpha};
        double minx = 0;
        double maxx = 0;
        double miny = 0;
        double maxy = 0;
        for (int i = 0; i < 4; ++i) {
            double s = 0;
            double c = 0;
            sinCos(bearings[i], s, c);
            const double x = centrex + radius * s;
            const double y = centrey + radius * c;
            if (i == 0) {
                minx = maxx = x;
                miny = maxy = y;
            } else {
                minx = std::min(minx, x);
                maxx = std::max(maxx, x);
                miny = std::min(miny, y);
                maxy = std::max(maxy, y);
            }
        }
        d = std::max((maxy - miny) / h, (maxx - minx) / w);
    }
    setscale(Tunits::NeatScale(d * fppmm * 1000 * marginFactor));
}

void Tview::saveView(ViewRec& v) const {
    v.centrex = centrex;
    v.centrey = centrey;
    v.rotation = rotation;
    v.scale = fscale;
    v.ppmm = fppmm;
    v.box = box;
    v.canvas = canvas;
}

void Tview::restoreView(const ViewRec& v) {
    box = v.box;
    setppmm(v.ppmm);
    rotation = v.rotation;
    centrex = v.centrex;
    centrey = v.centrey;
    setscale(v.scale);
    canvas = v.canvas;
}

bool Tview::equalView(const ViewRec& v) const {
    return centrex == v.centrex && centrey == v.centrey && rotation == v.rotation &&
           fscale == v.scale && box == v.box;
}

namespace {
bool usable(double v) {
    return v > 0 && std::isfinite(v);
}
} // namespace

void Tview::assign(const Tview& source) {
    if (&source == this)
        return;
    canvas = source.canvas;
    fppmm = usable(source.fppmm) ? source.fppmm : screenPpmm();
    fmp = usable(source.fmp) ? source.fmp : source.fscale / (fppmm * 1000);
    fscale = usable(source.fscale) ? source.fscale : fmp * 1000 * fppmm;
    // Derived from what was copied, so that they describe this view and not the one before.
    fIsScreen = fppmm == screenPpmm();
    fsnap = snapPixels * fmp;
    centrex = source.centrex;
    centrey = source.centrey;
    worldx = source.worldx;
    worldy = source.worldy;
    cursorx = source.cursorx;
    cursory = source.cursory;
    box = source.box;
    rotation = source.rotation;
    crop = source.crop;
    tag = source.tag;
    mpy = source.mpy;
    extent = source.extent;
    xyValues = source.xyValues;
    if (source.fLongTime)
        getLongTime().assign(source.fLongTime.get());
    else if (os)
        os->unassign(fLongTime);
    else
        fLongTime.reset();
}

} // namespace qv
