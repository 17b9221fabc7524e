/*
 * Draws a device context's lines, curves, box shapes, arcs, polygons, regions, pixels and flood
 * fills onto its bitmap. Line, curve and polygon calls first see whether a path is being recorded;
 * if so they append device points to it, otherwise they build figures in logical units. Wide pens
 * are widened into polygons and scanned into spans, cosmetic pens are stepped pixel by pixel with
 * a running style position, and fills are scanned into spans of their own. Under a whole-pixel
 * shift, boxes and arcs within the size limits use an exact pixel model instead of a flattened
 * outline. Several helpers return or reuse buffers kept per thread, so their contents hold only
 * until the next call on that thread.
 */
#include "platform/gfx/DC_p.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <unordered_set>

namespace qv::plat::gfx {

using raster::Paint;
using raster::SpanList;

namespace {

constexpr double kPi = std::numbers::pi;

PointD pd(TPoint p) {
    return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

// The on/off pattern of a cosmetic pen, stepped once per pixel.
struct Styler {
    std::vector<int64_t> ends; // cumulative ends of dash, gap, dash, ...
    // The sum of the pattern in pixels. Zero stands for a solid line, which is also what a user
    // style made up of zeros comes to.
    int64_t period = 0;
    [[nodiscard]] bool solid() const { return period == 0; }
    [[nodiscard]] bool on(int64_t pos) const {
        if (period == 0)
            return true;
        // The remainder keeps the sign of pos, so a negative one is moved up by a period: with
        // period 24, pos -1 becomes 23.
        int64_t p = pos % period;
        if (p < 0)
            p += period;
        // Finds the first end beyond p; its index is the element that holds p, and even indexes
        // are dashes. With ends {18, 24}, p = 17 gives index 0 (on) and p = 18 gives index 1
        // (off). Entries of zero length share their end with the one before and are skipped.
        const auto it = std::upper_bound(ends.begin(), ends.end(), p);
        return ((it - ends.begin()) & 1) == 0;
    }
};

// Gives the pattern in device pixels, whatever the map or the pen width. penStyle is the
// counterpart for geometric pens, whose built-in patterns scale with the width.
Styler cosmeticStyle(const Pen& pen) {
    std::vector<uint32_t> pat;
    switch (pen.baseStyle()) {
    case PS_DASH:
        pat = {18, 6};
        break;
    case PS_DOT:
        pat = {3, 3};
        break;
    case PS_DASHDOT:
        pat = {9, 6, 3, 6};
        break;
    case PS_DASHDOTDOT:
        pat = {9, 3, 3, 3, 3, 3};
        break;
    case PS_ALTERNATE:
        pat = {1, 1};
        break;
    case PS_USERSTYLE:
        pat = pen.userStyle;
        break;
    default:
        break;
    }
    Styler s;
    // Styles not listed above, and an empty user style, leave the period at zero and so draw
    // solid.
    if (pat.empty())
        return s;
    // An odd count repeats with dashes and gaps swapped.
    if (pat.size() % 2 != 0) {
        // The copy is needed because a vector cannot insert a range of its own elements. {5, 2, 1}
        // becomes 5 on, 2 off, 1 on, 5 off, 2 on, 1 off, with period 16.
        const std::vector<uint32_t> once = pat;
        pat.insert(pat.end(), once.begin(), once.end());
    }
    // Summed in 64 bits, since a few large 32-bit user entries would wrap a 32-bit total.
    int64_t acc = 0;
    for (uint32_t v : pat) {
        acc += v;
        s.ends.push_back(acc);
    }
    s.period = acc;
    return s;
}

// Collects single pixels into runs on a row before painting them.
class Runs {
public:
    Runs(Bitmap& bm, const raster::Clip& clip) : bm_(bm), clip_(clip) {}
    // A copy would hold the same pending run and paint it a second time when destroyed.
    Runs(const Runs&) = delete;
    Runs& operator=(const Runs&) = delete;
    // The last run is painted here, so the paints given to put must still be alive. Callers
    // declare them before the Runs object, which is therefore destroyed first.
    ~Runs() { flush(); }
    // Grows the pending run by one pixel at either end while row and paint stay the same; anything
    // else paints it and starts a new run. Pixels 5, 6, 7 and then 4 on one row give the single
    // run [4, 8). Paints are compared by address, so a caller must pass the same object for the
    // same paint.
    void put(int32_t x, int32_t y, const Paint* p) {
        if (p == cur_ && y == y_) {
            if (x == x1_ && x1_ != INT32_MAX) {
                ++x1_;
                return;
            }
            if (x == x0_ - 1) {
                --x0_;
                return;
            }
        }
        flush();
        cur_ = p;
        y_ = y;
        x0_ = x;
        x1_ = x + 1;
    }
    void flush() {
        if (cur_)
            raster::paintSpan(bm_, clip_, y_, x0_, x1_, *cur_);
        // With no paint pending a second flush does nothing, and the next put starts a fresh run.
        cur_ = nullptr;
    }

private:
    Bitmap& bm_;
    const raster::Clip& clip_;
    const Paint* cur_ = nullptr;
    // The pending run is the half-open [x0_, x1_) on row y_, and has a meaning only while cur_ is
    // set.
    int32_t y_ = 0, x0_ = 0, x1_ = 0;
};

// An outline of straight and bezier segments from a start point.
struct Outline {
    struct Seg {
        // For a straight segment c1 and c2 stay unused. A segment does not store where it starts:
        // that is the end of the one before, or the outline's start.
        bool bezier = false;
        PointD c1, c2, end;
    };
    PointD start;
    std::vector<Seg> segs;

    void line(PointD p) { segs.push_back({false, {}, {}, p}); }
    void beziers(const std::vector<PointD>& ctrl) {
        // Takes the points three at a time as two controls and an end, the layout appendArcBeziers
        // writes. One or two points left over are ignored.
        for (std::size_t i = 0; i + 2 < ctrl.size(); i += 3)
            segs.push_back({true, ctrl[i], ctrl[i + 1], ctrl[i + 2]});
    }
    void reverse() {
        if (segs.empty())
            return;
        // Walks the segments from last to first. The new end of each is the point where it used to
        // start, and its two control points change places. Start A with lines to B and C becomes
        // start C with lines to B and A.
        Outline r;
        r.start = segs.back().end;
        // The test comes before the decrement, so the unsigned index reaches 0 inside the loop and
        // does not wrap.
        for (std::size_t i = segs.size(); i-- > 0;) {
            const PointD to = i == 0 ? start : segs[i - 1].end;
            r.segs.push_back({segs[i].bezier, segs[i].c2, segs[i].c1, to});
        }
        *this = std::move(r);
    }
    [[nodiscard]] Path::Figure flatten(double tol, bool closed) const {
        // The tolerance is in the outline's own units, so callers with logical outlines divide it
        // by the device scale. The closing side is only marked by the flag and not added as a
        // point.
        Path::Figure f;
        f.closed = closed;
        f.pts.push_back(start);
        PointD cur = start;
        for (const Seg& s : segs) {
            if (s.bezier)
                flattenBezier(cur, s.c1, s.c2, s.end, tol, f.pts);
            else
                f.pts.push_back(s.end);
            cur = s.end;
        }
        return f;
    }
    // Appends to a path through the map; lineToStart continues the open figure.
    void record(Path& path, const Affine& m, bool lineToStart, PointD curDevice, bool close) const {
        // curDevice is read only when the figure is continued, which is why callers that start a
        // new figure pass an empty point.
        if (lineToStart)
            path.lineTo(m.apply(start), curDevice);
        else
            path.moveTo(m.apply(start));
        // Points are mapped as they are appended, so the path receives device coordinates under
        // the map in force at this moment.
        for (const Seg& s : segs) {
            if (s.bezier)
                path.bezierTo(m.apply(s.c1), m.apply(s.c2), m.apply(s.end), m.apply(start));
            else
                path.lineTo(m.apply(s.end), m.apply(start));
        }
        if (close)
            path.closeFigure();
    }
};

enum class BoxKind { Rect, Ellipse, RoundRect };

// The outline of a box shape through the pixel-centre box [l, r] x [t, b], counter-clockwise
// on a y-down surface from the right, or clockwise.
Outline boxOutline(BoxKind kind, double l, double t, double r, double b, double ew, double eh,
                   bool ccw) {
    Outline o;
    switch (kind) {
    case BoxKind::Rect:
        // Three segments are enough: the right side, from (r, b) back to (r, t), appears when the
        // figure is closed.
        o.start = {r, t};
        o.line({l, t});
        o.line({l, b});
        o.line({r, b});
        break;
    case BoxKind::Ellipse: {
        const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
        // Starts at the rightmost point, angle 0, and makes a full turn in which angles grow
        // counter-clockwise on the screen.
        o.start = {r, cy};
        std::vector<PointD> c;
        appendArcBeziers(cx, cy, rx, ry, 0.0, 2 * kPi, c);
        o.beziers(c);
        break;
    }
    case BoxKind::RoundRect: {
        // ew and eh are the full width and height of the corner ellipse; their sign is ignored.
        // Limiting them to the box keeps opposite corners from overlapping: in a box 100 wide, ew
        // = 140 gives rx = 50.
        const double rx = std::min(std::fabs(ew), r - l) / 2;
        const double ry = std::min(std::fabs(eh), b - t) / 2;
        std::vector<PointD> c;
        // Runs from the lower end of the top right corner, round over the top, the left side and
        // the bottom, and ends at (r, b - ry). The right side is again left to the closing.
        o.start = {r, t + ry};
        appendArcBeziers(r - rx, t + ry, rx, ry, 0.0, kPi / 2, c);
        o.beziers(c);
        o.line({l + rx, t});
        // The list is shared by the four corners and must be emptied before each, or the earlier
        // curves would be added again.
        c.clear();
        appendArcBeziers(l + rx, t + ry, rx, ry, kPi / 2, kPi / 2, c);
        o.beziers(c);
        o.line({l, b - ry});
        c.clear();
        appendArcBeziers(l + rx, b - ry, rx, ry, kPi, kPi / 2, c);
        o.beziers(c);
        o.line({r - rx, b});
        c.clear();
        appendArcBeziers(r - rx, b - ry, rx, ry, 1.5 * kPi, kPi / 2, c);
        o.beziers(c);
        break;
    }
    }
    // The shapes above are laid out counter-clockwise; reversing also moves the start. A rectangle
    // then begins at (r, b) instead of (r, t), and that is where a dash pattern begins.
    if (!ccw)
        o.reverse();
    return o;
}

// The sign of the sweep carries the direction, so no separate reversal is needed as it is for the
// boxes.
Outline arcOutline(const ArcGeom& g) {
    Outline o;
    o.start = ellipsePoint(g.cx, g.cy, g.rx, g.ry, g.a0);
    std::vector<PointD> c;
    appendArcBeziers(g.cx, g.cy, g.rx, g.ry, g.a0, g.sweep, c);
    o.beziers(c);
    return o;
}

// Puts a point before a figure's first point.
void prepend(Path::Figure& f, PointD p) {
    // The added point is joined to the old first point by a straight side. Arcs use this for the
    // line from the current position and for the first radius of a pie.
    std::vector<PointD> v;
    v.reserve(f.pts.size() + 1);
    v.push_back(p);
    for (const PointD& q : f.pts)
        v.push_back(q);
    f.pts = std::move(v);
}

// Takes an offset off each point, which turns device points back into logical ones under a pure
// shift: with dx = 10, x = 110 becomes 100. The list is taken by value, so the caller's figures
// are not changed.
std::vector<Path::Figure> shifted(std::vector<Path::Figure> figs, double dx, double dy) {
    for (Path::Figure& f : figs) {
        for (PointD& p : f.pts)
            p = {p.x - dx, p.y - dy};
    }
    return figs;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Curve helpers

void appendArcBeziers(double cx, double cy, double rx, double ry, double a0, double sweep,
                      std::vector<PointD>& out) {
    // One curve for each quarter turn or part of one. The 1e-9 absorbs rounding, so that a full
    // turn gives 4 pieces and not 5. At least one piece is made even for a zero sweep, so a caller
    // that wants none must not call.
    const int n =
        std::clamp(static_cast<int>(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)), 1, 64);
    const double step = sweep / n;
    // The usual handle length for an arc cut into such pieces: a quarter turn gives about 0.5523.
    // It is negative for a clockwise sweep, which turns the handles the right way with no extra
    // case.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < n; ++i) {
        const double a = a0 + i * step;
        const double b = a + step;
        const PointD p0 = ellipsePoint(cx, cy, rx, ry, a);
        const PointD p3 = ellipsePoint(cx, cy, rx, ry, b);
        // The handles lie along the tangent (-rx sin a, -ry cos a), with the minus on the second
        // part because y grows downwards. The first is reached forwards from p0 and the second
        // backwards from p3.
        out.push_back({p0.x - k * rx * std::sin(a), p0.y - k * ry * std::cos(a)});
        out.push_back({p3.x + k * rx * std::sin(b), p3.y + k * ry * std::cos(b)});
        out.push_back(p3);
    }
}

// Turns a box and two radial points into a centre, radii, start angle and signed sweep. The angles
// are the ellipse's parameter and not plain directions: with radii 100 and 50, a point 100 right
// and 50 up of the centre gives 45 degrees, and the ellipse's point there, about 70.7 right and
// 35.4 up, lies on the same radial.
ArcGeom arcGeom(double l, double t, double r, double b, double xs, double ys, double xe, double ye,
                bool ccw) {
    ArcGeom g;
    g.cx = (l + r) / 2;
    g.cy = (t + b) / 2;
    g.rx = (r - l) / 2;
    g.ry = (b - t) / 2;
    // A flat box has a zero radius; dividing by 1 instead keeps the angles finite.
    const double sx = g.rx > 0 ? g.rx : 1, sy = g.ry > 0 ? g.ry : 1;
    // The vertical parts are centre minus point, so that up on the screen is positive and angles
    // grow counter-clockwise.
    const double vsx = xs - g.cx, vsy = g.cy - ys, vex = xe - g.cx, vey = g.cy - ye;
    g.a0 = std::atan2(vsy / sy, vsx / sx);
    const double a1 = std::atan2(vey / sy, vex / sx);
    // The same radial (or a point at the centre) sweeps the whole ellipse.
    const bool same = vsx * vey - vsy * vex == 0 && vsx * vex + vsy * vey >= 0;
    // The raw difference may have either sign; the loops bring it into (0, 2 pi] counter-clockwise
    // or [-2 pi, 0) clockwise. From 170 to -170 degrees the difference is -340: counter-clockwise
    // it becomes 20, clockwise it stays -340.
    double sweep = a1 - g.a0;
    if (ccw) {
        while (sweep <= 0)
            sweep += 2 * kPi;
        while (sweep > 2 * kPi)
            sweep -= 2 * kPi;
        // Set outright, because rounding in the two arctangents could leave a tiny sweep where a
        // whole turn is meant.
        if (same)
            sweep = 2 * kPi;
    } else {
        while (sweep >= 0)
            sweep -= 2 * kPi;
        while (sweep < -2 * kPi)
            sweep += 2 * kPi;
        if (same)
            sweep = -2 * kPi;
    }
    g.sweep = sweep;
    return g;
}

// ---------------------------------------------------------------------------------------------
// Paints, strokes and fills

Paint DCAccess::penPaint(const DC& dc) {
    return raster::solidPaint(*dc.s_.bitmap, dc.s_.pen.colour, dc.s_.rop2);
}

// False means gaps are left as they are, and out is then not written.
bool DCAccess::gapPaint(const DC& dc, Paint& out) {
    if (dc.s_.bkMode != OPAQUE)
        return false;
    out = raster::solidPaint(*dc.s_.bitmap, dc.s_.bkColour, dc.s_.rop2);
    return true;
}

// The result must be checked: out is meant to be used only when it is true.
bool DCAccess::brushPaint(const DC& dc, const Brush& b, int rop, Paint& out) {
    return raster::brushPaint(*dc.s_.bitmap, b, dc.s_.textColour, dc.s_.bkColour, dc.s_.bkMode,
                              dc.s_.brushOrg, rop, out);
}

void DCAccess::paint(DC& dc, const SpanList& spans, const Paint& p) {
    raster::paintSpans(*dc.s_.bitmap, dc.clip(), spans, p);
}

void DCAccess::paintBrush(DC& dc, const SpanList& spans, const Brush& b, int rop) {
    // Nothing to cover means no paint has to be made. A brush that yields no paint likewise leaves
    // the bitmap untouched.
    if (spans.empty())
        return;
    Paint p;
    if (brushPaint(dc, b, rop, p))
        paint(dc, spans, p);
}

// Maps points to whole device pixels. Whole points under a whole-pixel shift are added as integers
// with no rounding; one fractional point sends the entire list through the transform and
// nearbyint.
std::vector<P64> DCAccess::devicePoints(const DC& dc, const std::vector<PointD>& logical) {
    std::vector<P64> out;
    out.reserve(logical.size());
    int64_t dx = 0, dy = 0;
    if (dc.integerMap(dx, dy)) {
        bool whole = true;
        for (const PointD& p : logical)
            whole = whole && p.x == std::nearbyint(p.x) && p.y == std::nearbyint(p.y);
        if (whole) {
            for (const PointD& p : logical)
                out.push_back({static_cast<int64_t>(p.x) + dx, static_cast<int64_t>(p.y) + dy});
            return out;
        }
    }
    const Affine m = dc.toDevice();
    for (const PointD& p : logical) {
        const PointD d = m.apply(p);
        // Clamped before the cast, because converting a double outside the 64-bit range is
        // undefined. The bound also keeps the difference of two such points well inside 64 bits.
        out.push_back({static_cast<int64_t>(std::clamp(std::nearbyint(d.x), -4.0e12, 4.0e12)),
                       static_cast<int64_t>(std::clamp(std::nearbyint(d.y), -4.0e12, 4.0e12))});
    }
    return out;
}

void DCAccess::cosmeticPolyline(DC& dc, const std::vector<P64>& pts, bool closed,
                                int64_t& stylePos) {
    // A single point has no segment; the style position is left as it was.
    if (pts.size() < 2)
        return;
    const Styler sty = cosmeticStyle(dc.s_.pen);
    const Paint pen = penPaint(dc);
    Paint gap;
    // Gap pixels are painted only for a broken style in opaque mode; a solid line needs no second
    // paint.
    const bool hasGap = !sty.solid() && gapPaint(dc, gap);
    const raster::Clip& clip = dc.clip();
    Runs runs(*dc.s_.bitmap, clip);
    // A closed figure has one more segment, from the last point back to the first, which the
    // modulo below provides.
    const std::size_t nseg = closed ? pts.size() : pts.size() - 1;
    for (std::size_t i = 0; i < nseg; ++i) {
        const P64 a = pts[i];
        const P64 b = pts[(i + 1) % pts.size()];
        // The position at the segment's start is held fixed while its pixels are walked; stylePos
        // itself moves on only afterwards.
        const int64_t base = stylePos;
        raster::walkLine(a.x, a.y, b.x, b.y, clip.box(), [&](int32_t x, int32_t y, int64_t k) {
            if (sty.on(base + k))
                runs.put(x, y, &pen);
            else if (hasGap)
                runs.put(x, y, &gap);
        });
        // Advances by the steps of the whole segment even if part of it was clipped away, so the
        // pattern does not shift with the clip. From (0, 0) to (10, 4) it moves on by 10.
        stylePos += std::max(std::llabs(b.x - a.x), std::llabs(b.y - a.y));
    }
}

// Draws a ready-made list of pixels with the cosmetic pen. It is for outlines whose pixels come
// from the shape model and not from straight segments.
void DCAccess::cosmeticPixels(DC& dc, const std::vector<TPoint>& pixels, int64_t& stylePos) {
    const Styler sty = cosmeticStyle(dc.s_.pen);
    const Paint pen = penPaint(dc);
    Paint gap;
    const bool hasGap = !sty.solid() && gapPaint(dc, gap);
    Runs runs(*dc.s_.bitmap, dc.clip());
    std::unordered_set<uint64_t> seen;
    for (const TPoint& p : pixels) {
        // The position advances for repeated pixels too, so the pattern follows the list and not
        // the number of pixels painted.
        const int64_t pos = stylePos++;
        // Row in the high half, column in the low. The casts through 32 bits keep a negative x
        // from spreading its sign into the row: (-1, 2) gives 0x00000002FFFFFFFF.
        const uint64_t key =
            (static_cast<uint64_t>(static_cast<uint32_t>(p.y)) << 32) | static_cast<uint32_t>(p.x);
        // A second painting of a pixel would undo the first under a mix such as R2_XORPEN.
        if (!seen.insert(key).second)
            continue;
        if (sty.on(pos))
            runs.put(p.x, p.y, &pen);
        else if (hasGap)
            runs.put(p.x, p.y, &gap);
    }
}

void DCAccess::scanDevice(const DC& dc, const std::vector<std::vector<PointD>>& device, int mode,
                          SpanList& out) {
    const TRect& box = dc.clip().box();
    // With nothing visible, out is left as the caller passed it.
    if (box.isEmpty())
        return;
    // Keeps its memory between calls, so it must be cleared before the new polygons are added.
    // They are scanned together, and mode decides what happens where they overlap.
    thread_local raster::FixPolys polys;
    polys.clear();
    raster::addPolygonsD(polys, device, box);
    raster::scanPolygons(polys, mode, box, out);
}

namespace {

// Pen pieces mapped to device coordinates, kept as polygons.
class DeviceVectors final : public stroke::PieceSink {
public:
    DeviceVectors(const Affine& m, std::vector<std::vector<PointD>>& out) : m_(m), out_(out) {}
    void piece(const PointD* pts, std::size_t n) override {
        // Each piece becomes a polygon of its own, added behind those already in the list.
        std::vector<PointD>& d = out_.emplace_back();
        d.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            d.push_back(m_.apply(pts[i]));
    }

private:
    Affine m_;
    std::vector<std::vector<PointD>>& out_;
};

// Pen pieces mapped to device coordinates and put straight into the scan converter's form.
class DeviceFixed final : public stroke::PieceSink {
public:
    // The map is copied, but the output and the box are held by reference and must outlive the
    // sink.
    DeviceFixed(const Affine& m, raster::FixPolys& out, const TRect& box)
        : m_(m), out_(out), box_(box) {}
    void piece(const PointD* pts, std::size_t n) override {
        // Pieces of up to 8 points are mapped on the stack; larger ones use a buffer kept by the
        // thread, so small pieces allocate nothing here.
        std::array<PointD, 8> small;
        thread_local std::vector<PointD> large;
        PointD* d = small.data();
        if (n > small.size()) {
            // Sized before its address is taken, since growing may move the storage.
            large.resize(n);
            d = large.data();
        }
        for (std::size_t i = 0; i < n; ++i)
            d[i] = m_.apply(pts[i]);
        raster::addPolygonD(out_, d, n, box_);
    }

private:
    Affine m_;
    raster::FixPolys& out_;
    const TRect& box_;
};

} // namespace

void DCAccess::penPieces(const DC& dc, const std::vector<Path::Figure>& logical,
                         std::vector<std::vector<PointD>>& device, bool onlyVisible) {
    // Wraps the polygon list in a sink and leaves the work to the other overload, so that both
    // give the same pieces.
    DeviceVectors sink(dc.toDevice(), device);
    penPieces(dc, logical, sink, onlyVisible);
}

// Describes a geometric pen in logical units for the widening code. The built-in dash lengths are
// multiples of the width: width 4 with PS_DASH gives 12 on and 4 off. User lengths are taken as
// they are, unscaled.
stroke::Style DCAccess::penStyle(const DC& dc) {
    const Pen& pen = dc.s_.pen;
    stroke::Style style;
    // A width of zero is treated as one unit, so that neither the stroke nor its dashes vanish.
    const double w = std::max<double>(1.0, pen.width);
    style.width = w;
    style.endCap = pen.endCap();
    style.join = pen.join();
    style.miterLimit = dc.s_.miterLimit;
    switch (pen.baseStyle()) {
    case PS_DASH:
        style.dashes = {3 * w, w};
        break;
    case PS_DOT:
        style.dashes = {w, w};
        break;
    case PS_DASHDOT:
        style.dashes = {3 * w, w, w, w};
        break;
    case PS_DASHDOTDOT:
        style.dashes = {3 * w, w, w, w, w, w};
        break;
    case PS_USERSTYLE:
        for (uint32_t v : pen.userStyle)
            style.dashes.push_back(static_cast<double>(v));
        // As for cosmetic pens, an odd list is doubled so that the entries pair up as dash and
        // gap.
        if (style.dashes.size() % 2 != 0) {
            const std::vector<double> once = style.dashes;
            style.dashes.insert(style.dashes.end(), once.begin(), once.end());
        }
        break;
    default:
        break;
    }
    const Affine m = dc.toDevice();
    // True when the map is a shift by whole pixels with no scaling, flipping or rotation. The
    // shortcuts for one-pixel lines depend on it.
    style.wholePixels = m.m11 == 1 && m.m22 == 1 && m.m12 == 0 && m.m21 == 0 &&
                        std::floor(m.dx) == m.dx && std::floor(m.dy) == m.dy;
    return style;
}

void DCAccess::penPieces(const DC& dc, const std::vector<Path::Figure>& logical,
                         stroke::PieceSink& out, bool onlyVisible) {
    const stroke::Style style = penStyle(dc);
    const double w = style.width;
    // The tolerance is set in device pixels and converted to logical units: at scale 4 it becomes
    // a quarter as large, so curves look equally smooth at each zoom.
    const double tol = kDiscTolerance / dc.deviceScale();
    const Affine m = dc.toDevice();
    if (style.dashes.empty()) {
        stroke::widen(logical, style, tol, out);
    } else {
        // Dash only what can be seen: the visible box in logical units, widened by the pen.
        stroke::Box box;
        const stroke::Box* visible = nullptr;
        Affine inv;
        const TRect& cb = dc.clip().box();
        // If the map has no inverse the visible box cannot be found in logical units, and the
        // figures are dashed over their full length.
        if (onlyVisible && !cb.isEmpty() && m.inverse(inv)) {
            // All four corners are needed, because under a rotation or shear two opposite ones do
            // not bound the others.
            const PointD c[4] = {inv.apply(cb.left, cb.top), inv.apply(cb.right, cb.top),
                                 inv.apply(cb.left, cb.bottom), inv.apply(cb.right, cb.bottom)};
            box = {c[0].x, c[0].y, c[0].x, c[0].y};
            for (const PointD& q : c) {
                box.l = std::min(box.l, q.x);
                box.t = std::min(box.t, q.y);
                box.r = std::max(box.r, q.x);
                box.b = std::max(box.b, q.y);
            }
            // Parts whose centre line lies outside the box can still reach into it by their width,
            // caps or joins. With width 3 and scale 2 the margin is 6 + 2 = 8 logical units.
            const double margin = 2 * w + 4 / dc.deviceScale();
            box = {box.l - margin, box.t - margin, box.r + margin, box.b + margin};
            visible = &box;
        }
        // The dashes are cut along the centre line first and each is then widened, so each gets
        // caps of its own.
        stroke::widen(stroke::dash(logical, style.dashes, visible), style, tol, out);
    }
}

// Turns figures into the spans a geometric pen covers, without painting them. Callers can
// therefore take the stroke out of a fill before either is painted.
void DCAccess::geometricSpans(const DC& dc, const std::vector<Path::Figure>& logical,
                              SpanList& out) {
    const TRect& box = dc.clip().box();
    if (box.isEmpty())
        return;
    const stroke::Style style = penStyle(dc);
    // The usual map outline: a solid one-pixel round pen straight onto the pixels.
    if (style.wholePixels && style.width == 1 && style.dashes.empty() &&
        style.join == PS_JOIN_ROUND && style.endCap == PS_ENDCAP_ROUND &&
        stroke::onePixelSpans(logical, dc.toDevice(), box, out))
        return;
    // The general way, also taken when the shortcut above declines. Pieces go straight into the
    // fixed-point form, with no list of polygons in between.
    thread_local raster::FixPolys polys;
    polys.clear();
    DeviceFixed sink(dc.toDevice(), polys, box);
    penPieces(dc, logical, sink, true);
    // WINDING makes one cover out of overlapping pieces; ALTERNATE would leave holes where a join
    // lies over a segment.
    raster::scanPolygons(polys, WINDING, box, out);
}

namespace {

// The points as one open figure, in a list kept by the thread between calls.
std::vector<Path::Figure>& openFigureOf(std::span<const TPoint> pts) {
    // Made with one figure, so front() is valid from the first call. The returned list is
    // overwritten by the next call on the same thread.
    thread_local std::vector<Path::Figure> kept(1);
    Path::Figure& f = kept.front();
    f.closed = false;
    f.pts.clear();
    for (const TPoint& p : pts)
        f.pts.push_back(pd(p));
    return kept;
}

} // namespace

// Adds the runs a geometric pen would cover to out and paints nothing. False means this route does
// not serve the pen, clip or state, and the caller needs another. A single clip rectangle is
// required because the runs are cut against its box alone.
bool polylineRuns(DC& dc, std::span<const TPoint> pts, std::vector<PixelRun>& out) {
    const Pen& pen = DCAccess::st(dc).pen;
    if (pts.size() < 2 || DCAccess::recording(dc) || pen.isNull() || !pen.isGeometric() ||
        !DCAccess::canDraw(dc) || DCAccess::clip(dc).rects().size() != 1)
        return false;
    const TRect& box = DCAccess::clip(dc).box();
    // Nothing visible is a complete answer, so this is a success with no runs added.
    if (box.isEmpty())
        return true;
    std::vector<Path::Figure>& kept = openFigureOf(pts);
    // Runs already in out belong to the caller: rolling back and cutting below both start from
    // this index.
    const std::size_t had = out.size();
    const stroke::Style style = DCAccess::penStyle(dc);
    bool pieces = false;
    // One-pixel pens on whole pixels skip this step, since geometricSpans has a quicker way for
    // the round solid ones.
    if (!(style.wholePixels && style.width == 1)) {
        thread_local raster::FixPolys polys;
        polys.clear();
        DeviceFixed sink(dc.toDevice(), polys, box);
        DCAccess::penPieces(dc, kept, sink, true);
        pieces = raster::convexPieceSpans(polys, box, out);
        // Drops whatever the failed attempt added before the general scan starts over.
        if (!pieces)
            out.resize(had);
    }
    if (!pieces)
        DCAccess::geometricSpans(dc, kept, out);
    // Kept to the clip rectangle, as painting keeps them.
    std::size_t keep = had;
    // Compacts in place: keep does not pass i, so no unread run is overwritten. With a box from 10
    // to 20, [5, 12) becomes [10, 12) and [20, 25) is dropped.
    for (std::size_t i = had; i < out.size(); ++i) {
        PixelRun r = out[i];
        if (r.y < box.top || r.y >= box.bottom)
            continue;
        r.x0 = std::max(r.x0, box.left);
        r.x1 = std::min(r.x1, box.right);
        if (r.x0 < r.x1)
            out[keep++] = r;
    }
    out.resize(keep);
    return true;
}

// Strokes the same polyline once per value, with pens of width 2, 4, 6 and so on, and hands all
// the pieces to one combined pass over an 8-bit target. Three values give widths 2, 4 and 6. False
// from the checks or from the pen loop means the target has not been touched.
bool raisePenPasses(DC& dc, Bitmap& target, std::span<const TPoint> pts,
                    std::span<const uint8_t> values, std::vector<PixelRun>& reached) {
    if (pts.size() < 2 || values.empty() || DCAccess::recording(dc) || !DCAccess::canDraw(dc) ||
        DCAccess::clip(dc).rects().size() != 1 || target.format() != PixelFormat::Pal8)
        return false;
    const TRect& box = DCAccess::clip(dc).box();
    if (box.isEmpty())
        return true;
    // The rows are reached below through a raw pointer, so the visible box must lie wholly inside
    // the target, which is passed separately from the context's own bitmap.
    if (box.left < 0 || box.top < 0 || box.right > target.width() || box.bottom > target.height())
        return false;
    std::vector<Path::Figure>& kept = openFigureOf(pts);
    thread_local raster::FixPolys polys;
    polys.clear();
    // Copied, because the loop replaces the context's pen. The loop ends by break or by its
    // condition and not by a return, so the line that puts the pen back is reached on failure as
    // well.
    const Pen old = DCAccess::st(dc).pen;
    std::size_t each = 0;
    bool same = true;
    for (std::size_t r = 1; r <= values.size() && same; ++r) {
        DCAccess::st(dc).pen = Pen::create(PS_SOLID, static_cast<int32_t>(2 * r), 0);
        // The pieces come from the geometric route only, so a width that yields another kind of
        // pen ends the attempt.
        if (!DCAccess::st(dc).pen.isGeometric()) {
            same = false;
            break;
        }
        const std::size_t before = polys.counts.size();
        DeviceFixed sink(dc.toDevice(), polys, box);
        DCAccess::penPieces(dc, kept, sink, true);
        // Each pass must give the same, nonzero number of pieces as the first, since the combined
        // pass takes only the total and the number of values. The pieces of pass r then start at
        // (r - 1) * each.
        const std::size_t made = polys.counts.size() - before;
        if (r == 1)
            each = made;
        same = made == each && made > 0;
    }
    DCAccess::st(dc).pen = old;
    if (!same)
        return false;
    uint8_t* rows = target.scanLine(0);
    // Taken as the difference of two rows, so it also serves bitmaps stored bottom-up, where it is
    // negative. With a single row no step is needed.
    const std::ptrdiff_t stride = target.height() > 1 ? target.scanLine(1) - rows : 0;
    return raster::raiseNestedPieces(polys, values.size(), box, values.data(), rows, stride,
                                     reached);
}

// The common end of the line and curve calls. A null pen or a context that cannot draw is silently
// accepted.
void DCAccess::strokeFigures(DC& dc, const std::vector<Path::Figure>& logical) {
    const Pen& pen = dc.s_.pen;
    if (pen.isNull() || !dc.canDraw())
        return;
    if (pen.isGeometric()) {
        // Kept from call to call: a stroke gives a span or two per row.
        thread_local SpanList spans;
        spans.clear();
        // All figures go into one scan, so a pixel that two of them share is painted once.
        geometricSpans(dc, logical, spans);
        paint(dc, spans, penPaint(dc));
        return;
    }
    for (const Path::Figure& f : logical) {
        // Each figure starts the style pattern afresh, while it runs on across the corners within
        // a figure.
        int64_t pos = 0;
        cosmeticPolyline(dc, devicePoints(dc, f.pts), f.closed, pos);
    }
}

namespace {

// The pixels of the short segments a one-pixel pen draws most (a map's outlines step a pixel or
// two at a time), as offsets from the segment's start: the kept segment's spans and the start's
// own pixel, laid out to be read without following a list. Every point's own pixel belongs to the
// stroke: the round caps and joins cover it where the line ends, turns or comes back, and where
// it runs straight on it lies inside the two segments' union.
constexpr int32_t kShortReach = 4;
// Offsets from -4 to 4 give 9 values each way, so the table has 81 entries.
constexpr int32_t kShortSide = 2 * kShortReach + 1;
constexpr std::size_t kShortPixels = 8;

struct ShortSegment {
    bool made = false;
    bool usable = false; // the kept segment serves
    bool fits = false;   // and its pixels fit here; else its spans are drawn
    uint8_t count = 0;
    std::array<std::array<int8_t, 2>, kShortPixels> pixels{};
};

// Works out a short segment's pixels, on its first use.
void makeShortSegment(ShortSegment& s, int32_t dx, int32_t dy) {
    // Set before the checks, so that a segment found unusable is not worked out again at each use.
    s.made = true;
    const stroke::KeptSegment& k = stroke::keptSegment(stroke::keptSegments(), dx, dy);
    if (!k.usable || !k.near)
        return;
    s.usable = true;
    std::size_t n = 0;
    bool start = false;
    for (const raster::Span& sp : k.spans)
        for (int32_t x = sp.x0; x < sp.x1; ++x) {
            // Too many pixels for the list: usable stays set but fits does not, and the spans are
            // drawn instead.
            if (n == kShortPixels)
                return;
            start = start || (x == 0 && sp.y == 0);
            s.pixels[n++] = {static_cast<int8_t>(x), static_cast<int8_t>(sp.y)};
        }
    // Adds the start pixel when no span holds it, because writeOnePixel draws a short segment from
    // this list alone.
    if (!start) {
        if (n == kShortPixels)
            return;
        s.pixels[n++] = {0, 0};
    }
    // Count and fits come last, so a list left half filled by an early return is not read.
    s.count = static_cast<uint8_t>(n);
    s.fits = true;
}

// The short segments of this thread, by (dy + kShortReach) * kShortSide + dx + kShortReach.
ShortSegment* shortSegments() {
    // The array does not move, so the pointers kept in the vertices stay valid on this thread. For
    // dx = 1 and dy = -2 the index is 2 * 9 + 1 + 4 = 23.
    thread_local std::array<ShortSegment, kShortSide * kShortSide> table;
    return table.data();
}

// A polyline's device points without repeats, each with the pixels of the segment from it to the
// next where they fit a short segment's list (none: the kept segment's spans are drawn).
struct OnePixelVertex {
    TPoint p;
    // Belongs to the segment that leaves this point, so it stays null for the last one.
    const ShortSegment* pixels;
};

// Pixels of one value on the rows of a 24 or 32-bit bitmap, all inside it.
template <int Bytes>
void writeOnePixel(const OnePixelVertex* f, std::size_t n, uint8_t* row0, std::ptrdiff_t step,
                   const std::array<uint8_t, 4>& px) {
    // Writes with no clip or bounds test; onePixelPolyline must have settled that before calling.
    const auto put = [&](int32_t x, int32_t y) {
        std::memcpy(row0 + static_cast<std::ptrdiff_t>(y) * step +
                        static_cast<std::ptrdiff_t>(x) * Bytes,
                    px.data(), Bytes);
    };
    // The loop below draws each segment with its starting pixel, so the last point is put here. A
    // polyline whose points all coincide gets its one pixel from this line; n must be at least 1.
    put(f[n - 1].p.x, f[n - 1].p.y);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const TPoint a = f[i].p;
        if (const ShortSegment* s = f[i].pixels) {
            for (std::size_t k = 0; k < s->count; ++k)
                put(a.x + s->pixels[k][0], a.y + s->pixels[k][1]);
            continue;
        }
        // The kept spans need not hold the starting pixel, so it is written separately. Painting
        // it twice does no harm because the value is fixed.
        put(a.x, a.y);
        const TPoint b = f[i + 1].p;
        // Looked up a second time: onePixelVertices has already found this segment to be within
        // reach and usable.
        const stroke::KeptSegment& k =
            stroke::keptSegment(stroke::keptSegments(), b.x - a.x, b.y - a.y);
        for (const raster::Span& sp : k.spans)
            for (int32_t x = a.x + sp.x0; x < a.x + sp.x1; ++x)
                put(x, a.y + sp.y);
    }
}

// The device points of a polyline for writeOnePixel, repeats dropped, with the box of the points
// kept: false when a segment is longer than the kept ones or not of their kind. With Shifted, the
// points are moved by (dx, dy) and the box of the points as given is kept too; a moved point may
// have wrapped round the 32-bit range, which only the boxes, checked afterwards, may be trusted
// to show.
template <bool Shifted>
bool onePixelVertices(std::span<const TPoint> pts, int64_t dx, int64_t dy, OnePixelVertex* f,
                      std::size_t& count, TRect& moved, TRect& given) {
    const auto move = [&](const TPoint& p) {
        if constexpr (Shifted)
            return TPoint{static_cast<int32_t>(p.x + dx), static_cast<int32_t>(p.y + dy)};
        else
            return p;
    };
    // Fetched once, so that the loop does not go through the thread-local lookup for each point.
    ShortSegment* const shorts = shortSegments();
    std::size_t n = 0;
    // Two boxes are followed: low and high for the points as given, min and max for the points as
    // moved.
    int32_t lowX = pts[0].x, lowY = pts[0].y, highX = pts[0].x, highY = pts[0].y;
    const TPoint first = move(pts[0]);
    int32_t minX = first.x, minY = first.y, maxX = first.x, maxY = first.y;
    // The pixel list is filled in later, when the next distinct point shows which segment leaves
    // here.
    f[n++] = {first, nullptr};
    TPoint last = first;
    for (const TPoint& p : pts.subspan(1)) {
        const TPoint d = move(p);
        if constexpr (Shifted) {
            lowX = std::min(lowX, p.x);
            highX = std::max(highX, p.x);
            lowY = std::min(lowY, p.y);
            highY = std::max(highY, p.y);
        }
        // Repeats make no segment. Dropping them also means n cannot exceed the number of points,
        // which is the room the caller provides.
        if (last == d)
            continue;
        // Taken in 64 bits, since the difference of two 32-bit coordinates may not fit in 32.
        const int64_t sx = int64_t{d.x} - last.x;
        const int64_t sy = int64_t{d.y} - last.y;
        if (sx >= -kShortReach && sx <= kShortReach && sy >= -kShortReach && sy <= kShortReach) {
            ShortSegment& k = shorts[static_cast<std::size_t>((sy + kShortReach) * kShortSide + sx +
                                                              kShortReach)];
            if (!k.made)
                makeShortSegment(k, static_cast<int32_t>(sx), static_cast<int32_t>(sy));
            if (!k.usable)
                return false;
            // At this moment f[n - 1] is the segment's start; its end is appended further down.
            if (k.fits)
                f[n - 1].pixels = &k;
        } else {
            // Must be tested before the lookup, which takes only offsets within the kept reach.
            if (sx < -stroke::kKeptReach || sx > stroke::kKeptReach || sy < -stroke::kKeptReach ||
                sy > stroke::kKeptReach)
                return false;
            const stroke::KeptSegment& k = stroke::keptSegment(
                stroke::keptSegments(), static_cast<int32_t>(sx), static_cast<int32_t>(sy));
            if (!k.usable || !k.near)
                return false;
        }
        minX = std::min(minX, d.x);
        maxX = std::max(maxX, d.x);
        minY = std::min(minY, d.y);
        maxY = std::max(maxY, d.y);
        f[n++] = {d, nullptr};
        last = d;
    }
    count = n;
    // Right and bottom are the largest coordinates themselves, not one past them. The caller's
    // clip test allows for that.
    moved = {minX, minY, maxX, maxY};
    // Without a shift the low and high values are not updated in the loop, so the moved box stands
    // for both.
    given = Shifted ? TRect{lowX, lowY, highX, highY} : moved;
    return true;
}

} // namespace

// Writes a solid one-pixel polyline straight into the bitmap's memory. True means the whole line
// is drawn; false means nothing was written, because all the checks come before the first write,
// and the caller falls back to strokeFigures.
bool DCAccess::onePixelPolyline(DC& dc, std::span<const TPoint> pts) {
    if (!onePixelDirect || pts.empty())
        return false;
    const DC::State& s = dc.s_;
    const Pen& pen = s.pen;
    if (!pen.isGeometric() || pen.width > 1 || pen.baseStyle() != PS_SOLID ||
        pen.join() != PS_JOIN_ROUND || pen.endCap() != PS_ENDCAP_ROUND || s.bitmap == nullptr ||
        s.bitmap->empty())
        return false;
    Bitmap& bm = *s.bitmap;
    const PixelFormat format = bm.format();
    if (format != PixelFormat::Bgr24 && format != PixelFormat::Bgrx32 &&
        format != PixelFormat::Bgra32)
        return false;
    // Only mixes that give a pixel one value whatever lies under it: painting a pixel twice,
    // where two segments meet, then leaves what painting it once leaves.
    const uint32_t colour = raster::rawColour(bm, pen.colour);
    uint32_t value = 0;
    switch (s.rop2) {
    case R2_BLACK:
        value = 0;
        break;
    case R2_NOTCOPYPEN:
        // Only the 24 colour bits are inverted: 0x0000FF becomes 0xFFFF00.
        value = ~colour & 0xFFFFFFu;
        break;
    case R2_COPYPEN:
        value = colour;
        break;
    case R2_WHITE:
        value = 0xFFFFFFu;
        break;
    default:
        return false;
    }
    const raster::Clip& clip = dc.clip();
    // With one rectangle a single box test covers the whole line; a clip of several would need a
    // test for each span.
    if (clip.rects().size() != 1)
        return false;
    const TRect r = clip.rects().front();
    int64_t dx = 0;
    int64_t dy = 0;
    constexpr auto limit = static_cast<int64_t>(stroke::kOnePixelLimit);
    if (r.isEmpty() || !dc.integerMap(dx, dy) || std::abs(dx) >= limit || std::abs(dy) >= limit)
        return false;
    thread_local std::vector<OnePixelVertex> line;
    // The buffer only grows, and its address is taken after that. Old entries are harmless because
    // the first n are written anew.
    if (line.size() < pts.size())
        line.resize(pts.size());
    OnePixelVertex* const f = line.data();
    std::size_t n = 0;
    TRect moved;
    TRect given;
    // A zero shift selects the variant that leaves out the moving and the second box.
    if (!(dx == 0 && dy == 0 ? onePixelVertices<false>(pts, dx, dy, f, n, moved, given)
                             : onePixelVertices<true>(pts, dx, dy, f, n, moved, given)))
        return false;
    // Every point, as given and as moved, lies within the limit.
    const auto within = [](int64_t v) { return v > -limit && v < limit; };
    // The corners of the box stand for all points, which lie between them. The sums are made in 64
    // bits, so a point that wrapped when moved shows up here, before the moved box is relied on.
    if (!within(given.left) || !within(given.right) || !within(given.top) ||
        !within(given.bottom) || !within(int64_t{given.left} + dx) ||
        !within(int64_t{given.right} + dx) || !within(int64_t{given.top} + dy) ||
        !within(int64_t{given.bottom} + dy))
        return false;
    // Every pixel of the pen lies within a pixel of the points: that whole box must lie inside
    // the clip, where the stroke's spans are neither cut nor clamped.
    if (moved.left - 1 < r.left || moved.right + 1 >= r.right || moved.top - 1 < r.top ||
        moved.bottom + 1 >= r.bottom)
        return false;
    // Bitmaps with alpha get an opaque pixel and the spare byte of Bgrx32 becomes zero; for Bgr24
    // this byte is not written.
    const uint8_t alpha = format == PixelFormat::Bgra32 ? 0xFF : 0;
    // The highest of the three colour bytes goes first in memory: 0x112233 is stored as 11 22 33.
    const std::array<uint8_t, 4> px{static_cast<uint8_t>(value >> 16),
                                    static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value),
                                    alpha};
    // Negative for rows stored bottom-up. A bitmap of one row uses only row 0, so zero serves.
    const std::ptrdiff_t step = bm.height() > 1 ? bm.scanLine(1) - bm.scanLine(0) : 0;
    if (format == PixelFormat::Bgr24)
        writeOnePixel<3>(f, n, bm.scanLine(0), step, px);
    else
        writeOnePixel<4>(f, n, bm.scanLine(0), step, px);
    return true;
}

void DCAccess::fillSpans(const DC& dc, const std::vector<Path::Figure>& logical, int mode,
                         SpanList& out) {
    // The scan of scanDevice, with each figure mapped into one list kept from call to call: a
    // map fills many small polygons one at a time.
    const TRect& box = dc.clip().box();
    if (box.isEmpty())
        return;
    const Affine m = dc.toDevice();
    thread_local raster::FixPolys polys;
    thread_local std::vector<PointD> device;
    polys.clear();
    for (const Path::Figure& f : logical) {
        // The point list is refilled for each figure, which works because its polygon is put into
        // polys before the next one begins.
        device.clear();
        for (const PointD& p : f.pts)
            device.push_back(m.apply(p));
        raster::addPolygonD(polys, device, box);
    }
    // All figures are scanned in one go, so mode applies between them too: under ALTERNATE an
    // inner figure cuts a hole in an outer one.
    raster::scanPolygons(polys, mode, box, out);
}

void DCAccess::fillWith(DC& dc, const std::vector<Path::Figure>& logical, int mode,
                        const Brush& brush, int rop) {
    // Kept from call to call: the shortcut serves many small polygons.
    thread_local SpanList fill;
    fill.clear();
    fillSpans(dc, logical, mode, fill);
    paintBrush(dc, fill, brush, rop);
}

// Fills and outlines figures, treating open ones as closed for the pen as well. The order of
// painting depends on the kind of pen.
void DCAccess::fillAndStroke(DC& dc, const std::vector<Path::Figure>& logical, int mode) {
    if (!dc.canDraw())
        return;
    // Stays empty for a null brush, and the painting steps below then have nothing to do.
    SpanList fill;
    if (!dc.s_.brush.isNull())
        fillSpans(dc, logical, mode, fill);
    const Pen& pen = dc.s_.pen;
    if (pen.isGeometric() && !pen.isNull()) {
        // Kept from call to call: a stroke gives a span or two per row.
        thread_local SpanList penSpans;
        penSpans.clear();
        // Figures that are already closed are used as they are, which saves copying them.
        if (std::all_of(logical.begin(), logical.end(),
                        [](const Path::Figure& f) { return f.closed; })) {
            geometricSpans(dc, logical, penSpans);
        } else {
            std::vector<Path::Figure> closed = logical;
            for (Path::Figure& f : closed)
                f.closed = true;
            geometricSpans(dc, closed, penSpans);
        }
        // The fill loses the pixels of the pen, so each pixel is painted once. Under a mix such as
        // R2_XORPEN the brush would otherwise show through the outline.
        if (!fill.empty())
            paintBrush(dc, raster::subtract(fill, penSpans), dc.s_.brush, dc.s_.rop2);
        paint(dc, penSpans, penPaint(dc));
        return;
    }
    // For a cosmetic pen the whole fill is painted first and the outline over it; unlike above,
    // the fill is not cut.
    paintBrush(dc, fill, dc.s_.brush, dc.s_.rop2);
    if (!pen.isNull()) {
        std::vector<Path::Figure> closed = logical;
        for (Path::Figure& f : closed)
            f.closed = true;
        strokeFigures(dc, closed);
    }
}

// ---------------------------------------------------------------------------------------------
// Lines and curves

namespace {

std::vector<PointD> toD(std::span<const TPoint> pts) {
    std::vector<PointD> v;
    v.reserve(pts.size());
    for (const TPoint& p : pts)
        v.push_back(pd(p));
    return v;
}

} // namespace

bool DC::moveTo(int32_t x, int32_t y, TPoint* old) {
    // Handed out before the position changes. old may be null when the caller has no use for it.
    if (old)
        *old = s_.pos;
    s_.pos = {x, y};
    if (recording())
        s_.path.moveTo(dev(x, y));
    return true;
}

bool DC::lineTo(int32_t x, int32_t y) {
    // Saved first, because the position moves to the end point whether or not anything can be
    // drawn.
    const TPoint from = s_.pos;
    s_.pos = {x, y};
    if (recording()) {
        s_.path.lineTo(dev(x, y), dev(from.x, from.y));
        return true;
    }
    DCAccess::strokeFigures(
        *this,
        {Path::Figure{{pd(from), PointD{static_cast<double>(x), static_cast<double>(y)}}, false}});
    return true;
}

// Neither uses nor moves the current position, unlike polylineTo. The direct one-pixel route is
// tried before any figure is built.
bool DC::polyline(std::span<const TPoint> pts) {
    if (pts.size() < 2)
        return false;
    if (recording()) {
        DCAccess::pathPolyline(*this, toD(pts), false);
        return true;
    }
    if (DCAccess::onePixelPolyline(*this, pts))
        return true;
    // A map draws its outlines one short polyline at a time: the figure list and its points keep
    // their room from call to call (a stroke never draws another polyline while it runs; the
    // flag keeps a nested call, should there ever be one, on a list of its own).
    thread_local std::vector<Path::Figure> kept(1);
    thread_local bool inUse = false;
    if (inUse) {
        DCAccess::strokeFigures(*this, {Path::Figure{toD(pts), false}});
        return true;
    }
    inUse = true;
    // Clears the flag on each way out, an exception included. If it stayed set, later calls on
    // this thread would go on building a list of their own.
    struct Release {
        ~Release() { inUse = false; }
    } release;
    kept.resize(1);
    // Clearing keeps the capacity, so a polyline no longer than an earlier one allocates nothing
    // here.
    Path::Figure& f = kept.front();
    f.closed = false;
    f.pts.clear();
    for (const TPoint& p : pts)
        f.pts.push_back(pd(p));
    DCAccess::strokeFigures(*this, kept);
    return true;
}

bool DC::polylineTo(std::span<const TPoint> pts) {
    if (pts.empty())
        return false;
    const TPoint from = s_.pos;
    // The position moves to the last point while recording too, so that a following lineTo starts
    // there.
    s_.pos = pts.back();
    if (recording()) {
        // Follows the line in device coordinates, since each lineTo on the path is also given the
        // point it starts from.
        PointD cur = dev(from.x, from.y);
        for (const TPoint& p : pts) {
            s_.path.lineTo(dev(p.x, p.y), cur);
            cur = dev(p.x, p.y);
        }
        return true;
    }
    std::vector<PointD> v{pd(from)};
    for (const TPoint& p : pts)
        v.push_back(pd(p));
    DCAccess::strokeFigures(*this, {Path::Figure{std::move(v), false}});
    return true;
}

bool DC::polyPolyline(std::span<const TPoint> pts, std::span<const int32_t> counts) {
    std::vector<Path::Figure> figs;
    std::size_t used = 0;
    for (int32_t c : counts) {
        // All counts are checked before anything is drawn or recorded, so a bad one leaves no
        // partial result. Five points with counts {3, 3} fail at the second. Testing c < 2 first
        // also keeps a negative count out of the unsigned cast.
        if (c < 2 || used + static_cast<std::size_t>(c) > pts.size())
            return false;
        figs.push_back({toD(pts.subspan(used, static_cast<std::size_t>(c))), false});
        used += static_cast<std::size_t>(c);
    }
    if (recording()) {
        for (const Path::Figure& f : figs)
            DCAccess::pathPolyline(*this, f.pts, false);
        return true;
    }
    // Passed as one list, so a geometric pen scans all the lines together, while a cosmetic style
    // restarts at each.
    DCAccess::strokeFigures(*this, figs);
    return true;
}

bool DC::polyBezier(std::span<const TPoint> pts) {
    // One start point and then three for each curve: 7 points make 2 curves, with pts[3] the end
    // of the first and the start of the second. A lone point is accepted.
    if (pts.empty() || (pts.size() - 1) % 3 != 0)
        return false;
    if (recording()) {
        DCAccess::pathBeziers(*this, pd(pts[0]), toD(pts.subspan(1)), false);
        return true;
    }
    Path::Figure f;
    f.pts.push_back(pd(pts[0]));
    const double tol = kFlatTolerance / deviceScale();
    for (std::size_t i = 1; i + 2 < pts.size(); i += 3)
        flattenBezier(f.pts.back(), pd(pts[i]), pd(pts[i + 1]), pd(pts[i + 2]), tol, f.pts);
    DCAccess::strokeFigures(*this, {f});
    return true;
}

bool DC::polyBezierTo(std::span<const TPoint> pts) {
    // The start comes from the current position, so the count is a multiple of 3 without the extra
    // point that polyBezier needs.
    if (pts.empty() || pts.size() % 3 != 0)
        return false;
    const TPoint from = s_.pos;
    s_.pos = pts.back();
    if (recording()) {
        DCAccess::pathBeziers(*this, pd(from), toD(pts), true);
        return true;
    }
    Path::Figure f;
    // The flattening below starts from the last point in the list, so the current position has to
    // be there first.
    f.pts.push_back(pd(from));
    const double tol = kFlatTolerance / deviceScale();
    for (std::size_t i = 0; i + 2 < pts.size(); i += 3)
        flattenBezier(f.pts.back(), pd(pts[i]), pd(pts[i + 1]), pd(pts[i + 2]), tol, f.pts);
    DCAccess::strokeFigures(*this, {f});
    return true;
}

bool DC::angleArc(int32_t x, int32_t y, uint32_t radius, float startAngle, float sweepAngle) {
    // A NaN or infinite angle would spoil all later geometry, and a radius above the signed 32-bit
    // range is refused; nothing changes in either case.
    if (!std::isfinite(startAngle) || !std::isfinite(sweepAngle) || radius > 0x7FFFFFFFu)
        return false;
    const double r = radius;
    const double a0 = startAngle * kPi / 180.0;
    // Limited to ten turns. That is 40 quarter pieces, well below the 64 at which appendArcBeziers
    // would begin to stretch them.
    const double sweep = std::clamp(static_cast<double>(sweepAngle), -3600.0, 3600.0) * kPi / 180.0;
    Outline o;
    o.start = ellipsePoint(x, y, r, r, a0);
    std::vector<PointD> c;
    // With no sweep the helper would still add one curve; skipping it leaves only the line to the
    // start of the arc.
    if (sweep != 0)
        appendArcBeziers(x, y, r, r, a0, sweep, c);
    o.beziers(c);
    const PointD end = ellipsePoint(x, y, r, r, a0 + sweep);
    const TPoint from = s_.pos;
    // The new position is the rounded and clamped end of the arc, set whether the call records or
    // draws.
    s_.pos = {raster::clamp32(static_cast<int64_t>(std::nearbyint(end.x))),
              raster::clamp32(static_cast<int64_t>(std::nearbyint(end.y)))};
    if (recording()) {
        o.record(s_.path, toDevice(), true, dev(from.x, from.y), false);
        return true;
    }
    Path::Figure f = o.flatten(kFlatTolerance / deviceScale(), false);
    // Adds the line from the old position to the start of the arc, which the recording branch gets
    // by continuing the open figure.
    prepend(f, pd(from));
    DCAccess::strokeFigures(*this, {f});
    return true;
}

// ---------------------------------------------------------------------------------------------
// Box shapes: Rectangle, Ellipse, RoundRect

namespace {

// Declared ahead of the three calls below; the definition has to wait for DCShapes, whose exactBox
// it uses.
bool boxShape(DC& dc, BoxKind kind, int32_t l, int32_t t, int32_t r, int32_t b, int32_t ew,
              int32_t eh);

} // namespace

bool DC::rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return boxShape(*this, BoxKind::Rect, left, top, right, bottom, 0, 0);
}

bool DC::ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return boxShape(*this, BoxKind::Ellipse, left, top, right, bottom, 0, 0);
}

bool DC::roundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                   int32_t height) {
    return boxShape(*this, BoxKind::RoundRect, left, top, right, bottom, width, height);
}

struct DCShapes {
    // Drawn on the exact pixel model: device box [L, R) x [T, B).
    static void exactBox(DC& dc, BoxKind kind, int32_t L, int32_t T, int32_t R, int32_t B,
                         int32_t ew, int32_t eh, int64_t dx, int64_t dy) {
        // The box must not be empty: boxShape has checked that, together with the limit on its
        // sides, before coming here.
        auto& s = DCAccess::st(dc);
        raster::RowShape shp;
        switch (kind) {
        case BoxKind::Rect:
            shp = raster::rectShape(L, T, R, B);
            break;
        case BoxKind::Ellipse:
            shp = raster::ellipseShape(L, T, R, B);
            break;
        case BoxKind::RoundRect:
            shp = raster::roundRectShape(L, T, R, B, ew, eh);
            break;
        }
        const Pen& pen = s.pen;
        const bool ccw = s.arcDirection == AD_COUNTERCLOCKWISE;
        SpanList fill;
        SpanList penSpans;
        if (pen.isNull()) {
            raster::shapeNoPenFill(shp, fill);
        } else if (!pen.isGeometric()) {
            raster::shapeInterior(shp, fill);
        } else {
            // With a geometric pen the fill starts as the one drawn without a pen and then loses
            // the spans of the stroke, so no pixel gets both.
            raster::shapeNoPenFill(shp, fill);
            // The outline runs through pixel centres, hence the minus one: a box over pixels 0 to
            // 9 has R = 10 and an outline from 0 to 9.
            const Outline o = boxOutline(kind, L, T, R - 1, B - 1, ew, eh, ccw);
            const Path::Figure f = o.flatten(kFlatTolerance, true);
            // The outline was built in device units, but geometricSpans applies the map itself.
            // The offsets are taken off here so that they are not added twice.
            DCAccess::geometricSpans(
                dc, shifted({f}, static_cast<double>(dx), static_cast<double>(dy)), penSpans);
            fill = raster::subtract(fill, penSpans);
        }
        DCAccess::paintBrush(dc, fill, s.brush, s.rop2);
        if (pen.isNull())
            return;
        if (pen.isGeometric()) {
            DCAccess::paint(dc, penSpans, DCAccess::penPaint(dc));
            return;
        }
        // A solid pen needs no order along the outline, so its spans are painted at once. A broken
        // style has to follow the pixels one after the other.
        if (cosmeticStyle(pen).solid()) {
            SpanList outline;
            raster::shapeOutline(shp, outline);
            DCAccess::paint(dc, outline, DCAccess::penPaint(dc));
            return;
        }
        int64_t pos = 0;
        // A box one pixel wide or high has coinciding corners, and its sides would run over the
        // same pixels twice; it uses the list of single pixels instead.
        if (kind == BoxKind::Rect && R - L >= 2 && B - T >= 2) {
            // The style runs around the corners in the order the rectangle's path has.
            std::vector<P64> pts{{R - 1, T}, {L, T}, {L, B - 1}, {R - 1, B - 1}};
            if (!ccw)
                std::reverse(pts.begin(), pts.end());
            DCAccess::cosmeticPolyline(dc, pts, true, pos);
            return;
        }
        std::vector<TPoint> chain = raster::shapeChain(shp);
        if (!ccw)
            std::reverse(chain.begin(), chain.end());
        DCAccess::cosmeticPixels(dc, chain, pos);
    }
};

namespace {

bool boxShape(DC& dc, BoxKind kind, int32_t l, int32_t t, int32_t r, int32_t b, int32_t ew,
              int32_t eh) {
    auto& s = DCAccess::st(dc);
    // The corners may come in any order; everything below relies on l <= r and t <= b.
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    const bool advanced = s.graphicsMode == GM_ADVANCED;
    // In the compatible mode the right and bottom edges are outside the shape.
    const double inc = advanced ? 0.0 : 1.0;
    const bool ccw = s.arcDirection == AD_COUNTERCLOCKWISE;
    if (DCAccess::recording(dc)) {
        // The recorded outline is that of the full box: the inset of an inside-frame pen is not
        // applied to a path.
        const Outline o = boxOutline(kind, l, t, r - inc, b - inc, ew, eh, ccw);
        o.record(s.path, dc.toDevice(), false, {}, true);
        return true;
    }
    if (!DCAccess::canDraw(dc))
        return true;
    const Pen& pen = s.pen;
    const bool geometric = pen.isGeometric() && !pen.isNull();
    // Half the width moves the outer edge of such a pen onto the box: width 4 gives 2, width 5
    // also gives 2. Other pens are centred on the outline.
    int64_t inset = 0;
    if (geometric && pen.baseStyle() == PS_INSIDEFRAME)
        inset = pen.width / 2;
    int64_t dx = 0, dy = 0;
    if (DCAccess::integerMap(dc, dx, dy)) {
        // Worked out in 64 bits so that the offset cannot overflow. For a side from 10 to 20 with
        // dx = 5 and inset 2, L is 17 and R is 23. The advanced mode adds one because there the
        // right and bottom edges belong to the shape.
        const int64_t L = l + dx + inset;
        const int64_t T = t + dy + inset;
        const int64_t R = r + dx + (advanced ? 1 : 0) - inset;
        const int64_t B = b + dy + (advanced ? 1 : 0) - inset;
        // An empty box, or one used up by the inset, draws nothing and still counts as success.
        if (R <= L || B <= T)
            return true;
        // Keeps the casts and the pixel model's arithmetic away from the ends of the 32-bit range.
        // Larger shapes fall through to the outline polygon.
        const int64_t lim = int64_t{1} << 30;
        if (R - L <= raster::kMaxShapeSide && B - T <= raster::kMaxShapeSide && L > -lim &&
            T > -lim && R < lim && B < lim) {
            DCShapes::exactBox(dc, kind, static_cast<int32_t>(L), static_cast<int32_t>(T),
                               static_cast<int32_t>(R), static_cast<int32_t>(B), ew, eh, dx, dy);
            return true;
        }
    }
    // Through the transform: the outline polygon in logical units.
    const double in = static_cast<double>(inset);
    const double L = l + in, T = t + in, R = r - inc - in, B = b - inc - in;
    // Only a negative size ends here; a flat outline goes on, since the pen may still show it.
    if (R < L || B < T)
        return true;
    const Outline o = boxOutline(kind, L, T, R, B, ew, eh, ccw);
    DCAccess::fillAndStroke(dc, {o.flatten(kFlatTolerance / DCAccess::scale(dc), true)}, ALTERNATE);
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Arc, ArcTo, Pie, Chord

namespace {

enum class ArcKind { Arc, ArcTo, Pie, Chord };

// The smaller angle between two directions, from 0 to pi: 350 and 10 degrees are 20 apart, not
// 340.
double angDist(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 2 * kPi);
    return d > kPi ? 2 * kPi - d : d;
}

} // namespace

struct DCArcs {
    // Serves all four arc calls. It works out the geometry once, then records it, draws it on the
    // pixel model or, when the map or size rules that out, flattens it.
    static bool draw(DC& dc, ArcKind kind, int32_t l, int32_t t, int32_t r, int32_t b, int32_t xs,
                     int32_t ys, int32_t xe, int32_t ye) {
        auto& s = DCAccess::st(dc);
        if (l > r)
            std::swap(l, r);
        if (t > b)
            std::swap(t, b);
        const bool advanced = s.graphicsMode == GM_ADVANCED;
        const double inc = advanced ? 0.0 : 1.0;
        // The advanced mode always turns counter-clockwise in logical space.
        const bool ccw = advanced || s.arcDirection == AD_COUNTERCLOCKWISE;
        const ArcGeom g = arcGeom(l, t, r - inc, b - inc, xs, ys, xe, ye, ccw);
        const Outline arc = arcOutline(g);
        const PointD arcEnd = ellipsePoint(g.cx, g.cy, g.rx, g.ry, g.a0 + g.sweep);
        // Saved before ArcTo moves the position, since its connecting line starts from the old
        // one. The position moves even if nothing can be drawn.
        const TPoint from = s.pos;
        if (kind == ArcKind::ArcTo)
            s.pos = {raster::clamp32(static_cast<int64_t>(std::nearbyint(arcEnd.x))),
                     raster::clamp32(static_cast<int64_t>(std::nearbyint(arcEnd.y)))};
        // The corner of a pie lies on a whole unit, rounded down from the full box: sides 0 and 11
        // give 5.
        const PointD centre{std::floor((static_cast<double>(l) + r) / 2),
                            std::floor((static_cast<double>(t) + b) / 2)};
        if (DCAccess::recording(dc)) {
            const Affine m = dc.toDevice();
            switch (kind) {
            case ArcKind::Arc:
                arc.record(s.path, m, false, {}, false);
                break;
            case ArcKind::ArcTo:
                arc.record(s.path, m, true, m.apply(from.x, from.y), false);
                break;
            case ArcKind::Pie:
                // The path goes from the centre by a line to the start of the arc, along it, and
                // back by the closing.
                s.path.moveTo(m.apply(centre));
                arc.record(s.path, m, true, m.apply(centre), true);
                break;
            case ArcKind::Chord:
                arc.record(s.path, m, false, {}, true);
                break;
            }
            return true;
        }
        if (!DCAccess::canDraw(dc))
            return true;
        int64_t dx = 0, dy = 0;
        if (DCAccess::integerMap(dc, dx, dy)) {
            const int64_t L = l + dx, T = t + dy;
            const int64_t R = r + dx + (advanced ? 1 : 0), B = b + dy + (advanced ? 1 : 0);
            const int64_t lim = int64_t{1} << 30;
            // An empty or oversized box is not an end here: it goes on to the flattened outline
            // below.
            if (R > L && B > T && R - L <= raster::kMaxShapeSide &&
                B - T <= raster::kMaxShapeSide && L > -lim && T > -lim && R < lim && B < lim) {
                exact(dc, kind, g, static_cast<int32_t>(L), static_cast<int32_t>(T),
                      static_cast<int32_t>(R), static_cast<int32_t>(B), dx, dy, from, centre, xs,
                      ys, xe, ye, ccw);
                return true;
            }
        }
        const double tol = kFlatTolerance / DCAccess::scale(dc);
        Path::Figure f = arc.flatten(tol, false);
        switch (kind) {
        case ArcKind::Arc:
            DCAccess::strokeFigures(dc, {f});
            break;
        case ArcKind::ArcTo:
            prepend(f, pd(from));
            DCAccess::strokeFigures(dc, {f});
            break;
        case ArcKind::Pie:
            // The centre goes in front, giving the radius to the start of the arc; closing the
            // figure gives the other radius.
            prepend(f, centre);
            f.closed = true;
            DCAccess::fillAndStroke(dc, {f}, ALTERNATE);
            break;
        case ArcKind::Chord:
            f.closed = true;
            DCAccess::fillAndStroke(dc, {f}, ALTERNATE);
            break;
        }
        return true;
    }

    // The exact pixel model: the arc is a run of the ellipse's outline pixels, between the
    // pixels nearest to the start and end radials.
    static void exact(DC& dc, ArcKind kind, const ArcGeom& g, int32_t L, int32_t T, int32_t R,
                      int32_t B, int64_t dx, int64_t dy, TPoint from, PointD centreLogical,
                      int32_t xs, int32_t ys, int32_t xe, int32_t ye, bool ccw) {
        auto& s = DCAccess::st(dc);
        const raster::RowShape shp = raster::ellipseShape(L, T, R, B);
        const std::vector<TPoint> chain = raster::shapeChain(shp);
        if (chain.empty())
            return;
        // The centre in terms of pixel centres: a box from 0 to 10 covers pixels 0 to 9 and has
        // its centre at 4.5.
        const double cx = (static_cast<double>(L) + R - 1) / 2;
        const double cy = (static_cast<double>(T) + B - 1) / 2;
        const auto fdx = static_cast<double>(dx), fdy = static_cast<double>(dy);
        // Plain directions on the screen, unlike the angles in g, which are scaled by the radii.
        // They are compared with the plain directions of the pixels below.
        const double ts = std::atan2(cy - (ys + fdy), (xs + fdx) - cx);
        const double te = std::atan2(cy - (ye + fdy), (xe + fdx) - cx);
        std::size_t is = 0, ie = 0;
        double bs = 1e9, be = 1e9;
        // Finds the outline pixels whose directions are nearest to the two radials. The strict
        // comparison keeps the first of equally near ones.
        for (std::size_t i = 0; i < chain.size(); ++i) {
            const double a = std::atan2(cy - chain[i].y, chain[i].x - cx);
            const double ds = angDist(a, ts), de = angDist(a, te);
            if (ds < bs) {
                bs = ds;
                is = i;
            }
            if (de < be) {
                be = de;
                ie = i;
            }
        }
        const bool full = std::fabs(g.sweep) >= 2 * kPi;
        const std::size_t n = chain.size();
        // The chain runs clockwise on the screen.
        const std::size_t step = ccw ? n - 1 : 1;
        std::vector<TPoint> seq;
        // Adding n - 1 modulo n steps back by one without taking the unsigned index below zero:
        // with n = 8, 0 goes to 7. k ends the walk after one round, so a full sweep takes each
        // entry once.
        for (std::size_t i = is, k = 0; k < n; ++k, i = (i + step) % n) {
            seq.push_back(chain[i]);
            if (!full && i == ie)
                break;
        }
        if (seq.empty())
            return;
        // Kept before the last pixel is dropped, because the closing lines of a pie or chord begin
        // there.
        const TPoint endPix = seq.back();
        std::vector<TPoint> arcPixels = seq;
        if (!full)
            arcPixels.pop_back(); // the last pixel is left out, as on lines
        // Moves the centre to device pixels; it has been rounded down to a whole number, so the
        // cast loses nothing.
        const P64 c{static_cast<int64_t>(centreLogical.x) + dx,
                    static_cast<int64_t>(centreLogical.y) + dy};
        const P64 startP{seq.front().x, seq.front().y};
        const P64 endP{endPix.x, endPix.y};

        // Fill.
        const Pen& pen = s.pen;
        SpanList fill;
        // Only pies and chords have an inside. The polygon runs through the pixels of the arc,
        // with the centre in front for a pie; the scan closes it.
        if ((kind == ArcKind::Pie || kind == ArcKind::Chord) && !s.brush.isNull()) {
            std::vector<PointD> poly;
            if (kind == ArcKind::Pie)
                poly.push_back({static_cast<double>(c.x), static_cast<double>(c.y)});
            for (const TPoint& p : seq)
                poly.push_back(pd(p));
            DCAccess::scanDevice(dc, {poly}, s.fillMode, fill);
        }
        if (pen.isGeometric() && !pen.isNull()) {
            const Outline arc = arcOutline(g);
            Path::Figure f = arc.flatten(kFlatTolerance, false);
            // Geometry here is logical: the device box minus the offsets.
            if (kind == ArcKind::ArcTo)
                prepend(f, pd(from));
            if (kind == ArcKind::Pie) {
                prepend(f, centreLogical);
                f.closed = true;
            }
            if (kind == ArcKind::Chord)
                f.closed = true;
            SpanList penSpans;
            // The fill is cut by the stroke before painting, as for boxes. For an arc it is empty
            // and only the pen paints.
            DCAccess::geometricSpans(dc, {f}, penSpans);
            DCAccess::paintBrush(dc, raster::subtract(fill, penSpans), s.brush, s.rop2);
            DCAccess::paint(dc, penSpans, DCAccess::penPaint(dc));
            return;
        }
        DCAccess::paintBrush(dc, fill, s.brush, s.rop2);
        if (pen.isNull())
            return;
        // One position runs through the line to the arc, the arc itself and the closing lines, so
        // the pattern does not restart at their joints.
        int64_t pos = 0;
        if (kind == ArcKind::ArcTo) {
            DCAccess::cosmeticPolyline(dc, {P64{from.x + dx, from.y + dy}, startP}, false, pos);
        }
        DCAccess::cosmeticPixels(dc, arcPixels, pos);
        // These lines start at the end pixel, which arcPixels leaves out for a partial arc, and
        // lead back to the first one.
        if (kind == ArcKind::Pie)
            DCAccess::cosmeticPolyline(dc, {endP, c, startP}, false, pos);
        else if (kind == ArcKind::Chord)
            DCAccess::cosmeticPolyline(dc, {endP, startP}, false, pos);
    }
};

bool DC::arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
             int32_t yStart, int32_t xEnd, int32_t yEnd) {
    return DCArcs::draw(*this, ArcKind::Arc, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}

bool DC::arcTo(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
               int32_t yStart, int32_t xEnd, int32_t yEnd) {
    return DCArcs::draw(*this, ArcKind::ArcTo, left, top, right, bottom, xStart, yStart, xEnd,
                        yEnd);
}

bool DC::pie(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
             int32_t yStart, int32_t xEnd, int32_t yEnd) {
    return DCArcs::draw(*this, ArcKind::Pie, left, top, right, bottom, xStart, yStart, xEnd, yEnd);
}

bool DC::chord(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
               int32_t yStart, int32_t xEnd, int32_t yEnd) {
    return DCArcs::draw(*this, ArcKind::Chord, left, top, right, bottom, xStart, yStart, xEnd,
                        yEnd);
}

// ---------------------------------------------------------------------------------------------
// Polygons

bool DC::polygon(std::span<const TPoint> pts) {
    const std::array<int32_t, 1> count{static_cast<int32_t>(pts.size())};
    // A polygon is a poly-polygon with one count; fewer than 2 points are refused there. The
    // qualified name calls this class's version directly, without virtual dispatch.
    return DC::polyPolygon(pts, count);
}

namespace {

// The closed figures of a poly-polygon's points and counts, in memory kept from call to call (with
// the figures' point memory): maps draw many small polygons. False when a count is below 2 or
// the counts ask for more points than there are.
bool polygonFigures(std::span<const TPoint> pts, std::span<const int32_t> counts,
                    std::vector<Path::Figure>*& out) {
    thread_local std::vector<Path::Figure> figs;
    // Set before the checks, so the pointer is valid even after a failure, though the figures may
    // then be half filled. The next call on the thread overwrites them.
    out = &figs;
    std::size_t used = 0;
    if (counts.empty())
        return false;
    figs.resize(counts.size());
    for (std::size_t k = 0; k < counts.size(); ++k) {
        const int32_t c = counts[k];
        if (c < 2 || used + static_cast<std::size_t>(c) > pts.size())
            return false;
        Path::Figure& f = figs[k];
        // Clears the points but keeps their memory, which is the reason for reusing the list.
        f.pts.clear();
        for (const TPoint& p : pts.subspan(used, static_cast<std::size_t>(c)))
            f.pts.push_back(pd(p));
        f.closed = true;
        used += static_cast<std::size_t>(c);
    }
    return true;
}

} // namespace

// Fills with a solid colour and R2_COPYPEN, leaving the context's brush, pen and mix out of it.
// True means the work is done, even if nothing had to be drawn; false means the caller must take
// the general way, and nothing has been painted.
bool DC::fillPolygonsWithin(std::span<const TPoint> pts, std::span<const int32_t> counts,
                            int32_t colour, const TRect& within) {
    int64_t dx = 0;
    int64_t dy = 0;
    if (recording() || !integerMap(dx, dy))
        return false;
    if (!canDraw())
        return true;
    // Cutting the clip by a rectangle that holds the whole visible area changes nothing, so the
    // clip as it is serves; a rectangle that cuts it needs the general way.
    // The map is a whole-pixel shift: the rectangle's corners are moved by it.
    const TRect& visible = clip().box();
    // The corners may come in any order, and the sums are in 64 bits. With a visible box from 0 to
    // 100, a rectangle from 0 to 100 passes, while one that starts at 1 cuts the view and is
    // refused.
    const int64_t left = std::min(within.left, within.right) + dx;
    const int64_t top = std::min(within.top, within.bottom) + dy;
    const int64_t right = std::max(within.left, within.right) + dx;
    const int64_t bottom = std::max(within.top, within.bottom) + dy;
    if (left > visible.left || top > visible.top || right < visible.right ||
        bottom < visible.bottom)
        return false;
    // Counts below two points, or asking for more points than there are, draw nothing.
    if (counts.empty())
        return true;
    // The counts are checked in full before the small-shape scan, which is given only the start of
    // the points and so has no way to check their number.
    std::size_t used = 0;
    for (const int32_t c : counts) {
        if (c < 2 || used + static_cast<std::size_t>(c) > pts.size())
            return true;
        used += static_cast<std::size_t>(c);
    }
    // A small shape is scanned straight from its whole-pixel points.
    thread_local SpanList spans;
    spans.clear();
    // When this scan declines, its spans are left aside: fillWith works on a list of its own.
    if (raster::scanSmallPolygons(pts.data(), counts, dx, dy, s_.fillMode, visible, spans)) {
        DCAccess::paintBrush(*this, spans, Brush::solid(colour), R2_COPYPEN);
        return true;
    }
    std::vector<Path::Figure>* figs = nullptr;
    if (!polygonFigures(pts, counts, figs))
        return true;
    DCAccess::fillWith(*this, *figs, s_.fillMode, Brush::solid(colour), R2_COPYPEN);
    return true;
}

bool DC::polyPolygon(std::span<const TPoint> pts, std::span<const int32_t> counts) {
    std::vector<Path::Figure>* found = nullptr;
    if (!polygonFigures(pts, counts, found))
        return false;
    const std::vector<Path::Figure>& figs = *found;
    if (recording()) {
        // Each polygon goes into the path as a closed figure, and neither brush nor pen is used
        // until the path is.
        for (const Path::Figure& f : figs)
            DCAccess::pathPolyline(*this, f.pts, true);
        return true;
    }
    DCAccess::fillAndStroke(*this, figs, s_.fillMode);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Rectangles and regions with a brush

namespace {

// The device pixels of a logical rectangle, limited to the visible box.
void rectSpans(const DC& dc, const TRect& r, SpanList& out) {
    // Accepts corners in any order; a rectangle with no width or height gives no spans.
    const TRect n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                  std::max(r.top, r.bottom)};
    if (n.isEmpty())
        return;
    int64_t dx = 0, dy = 0;
    const TRect& box = DCAccess::clip(dc).box();
    if (DCAccess::integerMap(dc, dx, dy)) {
        // Shifted in 64 bits and cut to the box before narrowing, so the casts lose nothing. A
        // side from 10 to 20 with dx = -15 and a box starting at 0 gives [0, 5).
        const int64_t l = std::max<int64_t>(n.left + dx, box.left);
        const int64_t t = std::max<int64_t>(n.top + dy, box.top);
        const int64_t rr = std::min<int64_t>(n.right + dx, box.right);
        const int64_t b = std::min<int64_t>(n.bottom + dy, box.bottom);
        for (int64_t y = t; y < b && l < rr; ++y)
            out.push_back(
                {static_cast<int32_t>(y), static_cast<int32_t>(l), static_cast<int32_t>(rr)});
        return;
    }
    const Affine m = dc.toDevice();
    // Under a scaling or rotation the rectangle is mapped as four corners in order round it and
    // scanned as a polygon.
    const std::vector<PointD> q{m.apply(n.left, n.top), m.apply(n.right, n.top),
                                m.apply(n.right, n.bottom), m.apply(n.left, n.bottom)};
    DCAccess::scanDevice(dc, {q}, ALTERNATE, out);
}

// The device pixels of a logical region, limited to the visible box.
void regionSpans(const DC& dc, const Region& rgn, SpanList& out) {
    const TRect& box = DCAccess::clip(dc).box();
    int64_t dx = 0, dy = 0;
    // The offsets must fit the 32-bit arguments of offset; larger ones go through the polygon
    // route.
    if (DCAccess::integerMap(dc, dx, dy) && std::llabs(dx) < (int64_t{1} << 30) &&
        std::llabs(dy) < (int64_t{1} << 30)) {
        // A copy, since moving and cutting would change the caller's region.
        Region d = rgn;
        d.offset(static_cast<int32_t>(dx), static_cast<int32_t>(dy));
        d.combine(d, Region(box), RGN_AND);
        // Replaces whatever out held, whereas the polygon route adds to it; callers pass an empty
        // list.
        out = raster::spansFromRects(d.rects());
        return;
    }
    const Affine m = dc.toDevice();
    std::vector<std::vector<PointD>> quads;
    for (const TRect& r : rgn.rects())
        quads.push_back({m.apply(r.left, r.top), m.apply(r.right, r.top),
                         m.apply(r.right, r.bottom), m.apply(r.left, r.bottom)});
    // The rectangles are scanned together, all turned the same way by the one map, so WINDING
    // gives their union.
    DCAccess::scanDevice(dc, quads, WINDING, out);
}

} // namespace

// Copies the given brush over the pixels whatever mix the context has set, and is not recorded in
// a path. A context that cannot draw counts as success.
bool DC::fillRect(const TRect& r, const Brush& brush) {
    if (!canDraw())
        return true;
    SpanList spans;
    rectSpans(*this, r, spans);
    DCAccess::paintBrush(*this, spans, brush, R2_COPYPEN);
    return true;
}

bool DC::frameRect(const TRect& r, const Brush& brush) {
    // Corners in the wrong order are refused here, while fillRect accepts them.
    if (r.right <= r.left || r.bottom <= r.top)
        return false;
    if (!canDraw())
        return true;
    SpanList spans;
    Region frame(r);
    // The border is one logical unit wide: what remains of a 10 by 5 rectangle after its 8 by 3
    // inside is taken away.
    frame.combine(frame, Region(r.left + 1, r.top + 1, r.right - 1, r.bottom - 1), RGN_DIFF);
    regionSpans(*this, frame, spans);
    DCAccess::paintBrush(*this, spans, brush, R2_COPYPEN);
    return true;
}

bool DC::invertRect(const TRect& r) {
    if (!canDraw())
        return true;
    SpanList spans;
    rectSpans(*this, r, spans);
    Paint p;
    // R2_NOT depends only on the pixels already there, so no colour is set, and a second call
    // restores them.
    p.rop = R2_NOT;
    DCAccess::paint(*this, spans, p);
    return true;
}

bool DC::fillRgn(const Region& rgn, const Brush& brush) {
    if (!canDraw())
        return true;
    SpanList spans;
    regionSpans(*this, rgn, spans);
    DCAccess::paintBrush(*this, spans, brush, R2_COPYPEN);
    return true;
}

bool DC::paintRgn(const Region& rgn) {
    if (!canDraw())
        return true;
    SpanList spans;
    regionSpans(*this, rgn, spans);
    // Uses the context's own brush and mix, where fillRgn copies the brush it is given.
    DCAccess::paintBrush(*this, spans, s_.brush, s_.rop2);
    return true;
}

bool DC::invertRgn(const Region& rgn) {
    if (!canDraw())
        return true;
    SpanList spans;
    regionSpans(*this, rgn, spans);
    Paint p;
    p.rop = R2_NOT;
    DCAccess::paint(*this, spans, p);
    return true;
}

bool DC::frameRgn(const Region& rgn, const Brush& brush, int32_t width, int32_t height) {
    // A frame without thickness is an error, not an empty drawing.
    if (width <= 0 || height <= 0)
        return false;
    // What stays of the region when it is moved by the frame size in each direction is its
    // inside; the frame is the rest.
    Region inside = rgn;
    const std::array<TPoint, 4> moves{TPoint{width, 0}, TPoint{-width, 0}, TPoint{0, height},
                                      TPoint{0, -height}};
    // Each move starts from the original region. For a side from 0 to 10 and width 2, the copies
    // cover 2 to 12 and -2 to 8; both share 2 to 8 with the region, so the frame is 0 to 2 and 8
    // to 10.
    for (const TPoint& mv : moves) {
        Region moved = rgn;
        moved.offset(mv.x, mv.y);
        inside.combine(inside, moved, RGN_AND);
    }
    Region frame;
    frame.combine(rgn, inside, RGN_DIFF);
    return DC::fillRgn(frame, brush);
}

// ---------------------------------------------------------------------------------------------
// Pixels

int32_t DC::setPixel(int32_t x, int32_t y, int32_t colour) {
    if (!canDraw())
        return CLR_INVALID;
    // An array of one, because lpToDp converts a list of points in place.
    std::array<TPoint, 1> p{TPoint{x, y}};
    lpToDp(p);
    if (!clip().contains(p[0].x, p[0].y))
        return CLR_INVALID;
    s_.bitmap->setPixel(p[0].x, p[0].y, colour & 0xFFFFFF);
    // Read back and not repeated from the argument, since a bitmap with few colours may store
    // another one than was asked for.
    return s_.bitmap->pixel(p[0].x, p[0].y);
}

bool DC::setPixelV(int32_t x, int32_t y, int32_t colour) {
    return DC::setPixel(x, y, colour) != CLR_INVALID;
}

int32_t DC::getPixel(int32_t x, int32_t y) const {
    if (!canDraw())
        return CLR_INVALID;
    std::array<TPoint, 1> p{TPoint{x, y}};
    lpToDp(p);
    if (!clip().contains(p[0].x, p[0].y))
        return CLR_INVALID;
    return s_.bitmap->pixel(p[0].x, p[0].y);
}

// ---------------------------------------------------------------------------------------------
// Flood fill

bool DC::floodFill(int32_t x, int32_t y, int32_t colour) {
    // Fills outwards until the given colour is met.
    return DC::extFloodFill(x, y, colour, FLOODFILLBORDER);
}

bool DC::extFloodFill(int32_t x, int32_t y, int32_t colour, int type) {
    // Unlike the fills above, this call reports an unknown type, a context that cannot draw or a
    // hidden start point as failure.
    if (type != FLOODFILLBORDER && type != FLOODFILLSURFACE)
        return false;
    if (!canDraw())
        return false;
    std::array<TPoint, 1> p{TPoint{x, y}};
    lpToDp(p);
    const raster::Clip& cl = clip();
    if (!cl.contains(p[0].x, p[0].y))
        return false;
    const Bitmap& bm = *s_.bitmap;
    const bool indexed = bm.format() == PixelFormat::Mono1 || bm.format() == PixelFormat::Pal8;
    // In bitmaps with indexes the comparison is by index, so the colour is first turned into the
    // nearest one; elsewhere the 24 colour bits are compared.
    const uint32_t target = indexed ? static_cast<uint32_t>(bm.nearestIndex(colour))
                                    : static_cast<uint32_t>(colour) & 0xFFFFFFu;
    auto key = [&](int32_t px, int32_t py) {
        return indexed ? bm.rawPixel(px, py) : static_cast<uint32_t>(bm.pixel(px, py));
    };
    const bool border = type == FLOODFILLBORDER;
    // One test serves both types: for FLOODFILLSURFACE a pixel belongs to the area if it has the
    // colour, for FLOODFILLBORDER if it has not.
    auto match = [&](int32_t px, int32_t py) { return (key(px, py) == target) != border; };
    // A start on the border, or off the surface colour, has no area to fill.
    if (!match(p[0].x, p[0].y))
        return false;
    const TRect box = cl.box();
    const auto bw = static_cast<std::size_t>(box.width());
    // One flag per pixel of the clip's box. idx counts from the box's corner, so it may be called
    // only for pixels inside the box.
    std::vector<bool> visited(bw * static_cast<std::size_t>(box.height()), false);
    auto idx = [&](int32_t px, int32_t py) {
        return static_cast<std::size_t>(py - box.top) * bw +
               static_cast<std::size_t>(px - box.left);
    };
    SpanList spans;
    std::vector<TPoint> seeds{p[0]};
    while (!seeds.empty()) {
        const TPoint sp = seeds.back();
        seeds.pop_back();
        // A seed may have been covered by another run since it was put on the list.
        if (visited[idx(sp.x, sp.y)] || !match(sp.x, sp.y))
            continue;
        // The visible piece of the row around the seed bounds the run.
        int32_t pa = sp.x, pb = sp.x;
        // A clip of several rectangles can leave gaps in a row. The run is kept to the piece that
        // holds the seed, so the fill does not leap over hidden pixels.
        cl.pieces(sp.y, box.left, box.right, [&](int32_t a, int32_t b) {
            if (a <= sp.x && sp.x < b) {
                pa = a;
                pb = b;
            }
        });
        if (pa == pb)
            continue;
        int32_t xl = sp.x, xr = sp.x;
        while (xl - 1 >= pa && !visited[idx(xl - 1, sp.y)] && match(xl - 1, sp.y))
            --xl;
        while (xr + 1 < pb && !visited[idx(xr + 1, sp.y)] && match(xr + 1, sp.y))
            ++xr;
        for (int32_t i = xl; i <= xr; ++i)
            visited[idx(i, sp.y)] = true;
        // Spans are half-open, hence one past the last pixel.
        spans.push_back({sp.y, xl, xr + 1});
        // Only the rows directly above and below are searched, and only under the run itself, so
        // the area does not spread through diagonal contacts.
        for (const int32_t ny : {sp.y - 1, sp.y + 1}) {
            if (ny < box.top || ny >= box.bottom)
                continue;
            cl.pieces(ny, xl, xr + 1, [&](int32_t a, int32_t b) {
                bool inRun = false;
                for (int32_t i = a; i < b; ++i) {
                    const bool ok = !visited[idx(i, ny)] && match(i, ny);
                    // One seed for each stretch is enough, as its run will cover the rest. Under a
                    // run from 0 to 9, matches at 2 to 4 and 7 to 9 give seeds at 2 and 7.
                    if (ok && !inRun)
                        seeds.push_back({i, ny});
                    inRun = ok;
                }
            });
        }
    }
    // The stack finds runs in no fixed order; this puts them by row and then from left to right.
    std::sort(spans.begin(), spans.end(), [](const raster::Span& a, const raster::Span& b) {
        return a.y != b.y ? a.y < b.y : a.x0 < b.x0;
    });
    // Painted only after the search ends, because match reads the bitmap: painting on the way
    // would change what it compares.
    DCAccess::paintBrush(*this, spans, s_.brush, s_.rop2);
    return true;
}

} // namespace qv::plat::gfx
