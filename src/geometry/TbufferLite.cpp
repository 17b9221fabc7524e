#include "geometry/TbufferLite.h"

#include "foundation/r_base.h"
#include "geometry/TboxTree.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "platform/base/DelphiMath.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <numbers>
#include <sstream>
#include <utility>

namespace qv {

namespace {

constexpr double pi = std::numbers::pi;
constexpr double halfPi = pi / 2;
constexpr double twoPi = 2 * pi;

// Consecutive links or source segments taken together in one entry of a box tree.
constexpr size_t linkRun = 8;

bool boxesMeet(const boxrec& a, const boxrec& b) {
    return a.left <= b.right && a.right >= b.left && a.bottom <= b.top && a.top >= b.bottom;
}

boxrec unionBox(const boxrec& a, const boxrec& b) {
    return makeBox(std::min(a.left, b.left), std::min(a.bottom, b.bottom),
                   std::max(a.right, b.right), std::max(a.top, b.top));
}

// The segments of a set of source lines in a box tree, for the question whether a point lies
// closer than some distance to any of them. Only segments whose box meets the square of that
// half-size round the point can be closer, so the answer is the same as trying every segment.
// The tree holds runs of consecutive segments of a line, and the segments of the runs it finds
// are tried by their own boxes.
class TsourceIndex {
public:
    explicit TsourceIndex(const TpolyXyValues& source) : source_(source) {
        std::vector<boxrec> runBoxes;
        for (size_t k = 0; k < source.size(); ++k) {
            const Txyvalues& xy = source[k];
            for (size_t i = 0; i + 1 < xy.size(); ++i) {
                const boxrec box =
                    makeBox(std::min(xy[i].x, xy[i + 1].x), std::min(xy[i].y, xy[i + 1].y),
                            std::max(xy[i].x, xy[i + 1].x), std::max(xy[i].y, xy[i + 1].y));
                if (i % linkRun == 0) {
                    runs_.push_back({k, i, i + 1});
                    runBoxes.push_back(box);
                } else {
                    ++runs_.back().end;
                    runBoxes.back() = unionBox(runBoxes.back(), box);
                }
            }
        }
        tree_ = TboxTree(runBoxes);
    }

    // Whether closer(x, y, segment start, segment end, d) holds for some segment; never for a
    // distance that is not above 0.
    template <class Closer> bool closerThan(double x, double y, double d, Closer closer) const {
        if (!(d > 0))
            return false;
        const boxrec square = makeBox(x - d, y - d, x + d, y + d);
        tree_.query(square, found_);
        for (const int32_t r : found_) {
            const Trun& run = runs_[static_cast<size_t>(r)];
            const Txyvalues& xy = source_[run.line];
            for (size_t i = run.begin; i < run.end; ++i) {
                const xyrec& a = xy[i];
                const xyrec& b = xy[i + 1];
                if (std::max(a.x, b.x) < square.left || std::min(a.x, b.x) > square.right ||
                    std::max(a.y, b.y) < square.bottom || std::min(a.y, b.y) > square.top)
                    continue;
                if (closer(x, y, a, b, d))
                    return true;
            }
        }
        return false;
    }

private:
    // The segments begin .. end - 1 of one line.
    struct Trun {
        size_t line = 0;
        size_t begin = 0;
        size_t end = 0;
    };
    const TpolyXyValues& source_;
    std::vector<Trun> runs_;
    TboxTree tree_;
    mutable std::vector<int32_t> found_;
};

// Corners that turn by less than this (in radians) towards the offset side are mitred.
constexpr double shallowTurn = pi / 4;

xyrec offsetPoint(const xyrec& p, double v, double bearing) {
    return {p.x + v * std::sin(bearing + halfPi), p.y + v * std::cos(bearing + halfPi)};
}

// Where the straight link l and the segment from s to e meet, when that lies on both.
bool innerMeet(const Tlink& l, const xyrec& s, const xyrec& e, xyrec& meet) {
    const double a = l.x2 - l.x1;
    const double b = l.y2 - l.y1;
    const double c = e.x - s.x;
    const double d = e.y - s.y;
    const double den = d * a - c * b;
    if (den == 0)
        return false;
    const double ex = l.x1 - s.x;
    const double fy = l.y1 - s.y;
    const double ul = (c * fy - d * ex) / den;
    const double us = (a * fy - b * ex) / den;
    if (!(ul >= 0 && ul <= 1 && us >= 0 && us <= 1))
        return false;
    meet = {l.x1 + a * ul, l.y1 + b * ul};
    return true;
}

// The box a link can meet another link in: a straight link's extent widened by the positions'
// tolerance along it, an arc's extent over its sweep; both grown a little for rounding.
boxrec linkBox(const Tlink& l, double radius, double equality) {
    const double rounding =
        1e-9 * radius + 1e-12 * std::max({std::fabs(l.x1), std::fabs(l.y1), 1.0});
    if (l.curve == 0) {
        const double grow = (equality + 1e-9) * std::fabs(l.g2) + rounding;
        return makeBox(std::min(l.x1, l.x2) - grow, std::min(l.y1, l.y2) - grow,
                       std::max(l.x1, l.x2) + grow, std::max(l.y1, l.y2) + grow);
    }
    const double lo = std::min(l.g1, l.g2);
    const double hi = std::max(l.g1, l.g2);
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(hi - lo < twoPi))
        return makeBox(l.x1 - radius - rounding, l.y1 - radius - rounding, l.x1 + radius + rounding,
                       l.y1 + radius + rounding);
    double minx = std::min(std::sin(l.g1), std::sin(l.g2));
    double maxx = std::max(std::sin(l.g1), std::sin(l.g2));
    double miny = std::min(std::cos(l.g1), std::cos(l.g2));
    double maxy = std::max(std::cos(l.g1), std::cos(l.g2));
    // The bearings at which the circle reaches its top, right, bottom and left, wherever they
    // fall inside the sweep.
    for (int32_t k = static_cast<int32_t>(std::floor(lo / halfPi)); k * halfPi <= hi; ++k) {
        if (k * halfPi < lo)
            continue;
        switch (((k % 4) + 4) % 4) {
        case 0:
            maxy = 1;
            break;
        case 1:
            maxx = 1;
            break;
        case 2:
            miny = -1;
            break;
        default:
            minx = -1;
            break;
        }
    }
    return makeBox(l.x1 + radius * minx - rounding, l.y1 + radius * miny - rounding,
                   l.x1 + radius * maxx + rounding, l.y1 + radius * maxy + rounding);
}

std::string numberText(double value) {
    std::ostringstream s;
    s.precision(15);
    s << value;
    return s.str();
}

} // namespace

TbufferLite::TbufferLite(TlineMan& lm) : lm_(lm) {}

TbufferLite::TbufferLite() : TbufferLite(*lineman) {}

TbufferLite::~TbufferLite() = default;

// --- Building the chain ---

bool TbufferLite::externalcorner(const xyrec& vertex, double p, double g) {
    const double t = trig->inPi(g - p);
    if (t / v >= 0)
        return false; // the corner turns towards the offset side
    addArc(vertex, p, g);
    return true;
}

void TbufferLite::addArc(const xyrec& vertex, double p, double g) {
    Tlink arc;
    arc.x1 = vertex.x;
    arc.y1 = vertex.y;
    if (v > 0) {
        arc.g1 = trig->in2pi(p + halfPi);
        arc.g2 = g + halfPi;
        while (arc.g2 > arc.g1)
            arc.g2 -= twoPi;
        arc.curve = 2;
    } else {
        arc.g1 = trig->in2pi(p - halfPi);
        arc.g2 = g - halfPi;
        while (arc.g2 < arc.g1)
            arc.g2 += twoPi;
        arc.curve = 1;
    }
    q.push_back(arc);
}

void TbufferLite::loadLoop(const Txyvalues& xy, bool closed) {
    if (xy.size() < 2)
        return;
    double p = 0;
    double firstBearing = 0;
    for (size_t n = 0; n + 1 < xy.size(); ++n) {
        const xyrec& a = xy[n];
        const xyrec& b = xy[n + 1];
        const double g = trig->in2pi(trig->arcTan(b.x - a.x, b.y - a.y));
        const double ox = v * std::sin(g + halfPi);
        const double oy = v * std::cos(g + halfPi);
        xyrec start{a.x + ox, a.y + oy};
        const xyrec end{b.x + ox, b.y + oy};
        bool trimmed = false;
        if (n > 0 && !externalcorner(a, p, g) && q.back().g1 != g) {
            // A corner towards the offset side that turns by less than shallowTurn, where the two
            // offsets meet on both: they are cut back to where they meet, which is where the
            // search for crossings would have cut them, and the small triangle that would be
            // dropped is never built. At a very shallow turn the two offsets cross at so small an
            // angle that their crossing, and any other link passing near it, could not be placed
            // consistently; at any turn it spares the search and the filter a crossing and a
            // piece. Without the distance filter every piece of the raw chain is wanted,
            // triangles included.
            xyrec meet;
            if (purge && std::fabs(trig->inPi(g - p)) < shallowTurn &&
                innerMeet(q.back(), start, end, meet)) {
                Tlink& last = q.back();
                last.x2 = meet.x;
                last.y2 = meet.y;
                last.g2 = trig->getdistance(last.x1, last.y1, meet.x, meet.y);
                start = meet;
                trimmed = true;
            }
        }
        if (n > 0 && !(q.back().x2 == start.x && q.back().y2 == start.y) && q.back().curve == 0 &&
            q.back().g1 != g) {
            // At a corner towards the offset side the connector runs backwards.
            Tlink c;
            c.x1 = q.back().x2;
            c.y1 = q.back().y2;
            c.x2 = start.x;
            c.y2 = start.y;
            c.g1 = trig->in2pi(trig->arcTan(c.x2 - c.x1, c.y2 - c.y1));
            c.g2 = trig->getdistance(c.x1, c.y1, c.x2, c.y2);
            q.push_back(c);
        }
        Tlink s;
        s.flags = n == 0 ? 1 : 0;
        s.x1 = start.x;
        s.y1 = start.y;
        s.x2 = end.x;
        s.y2 = end.y;
        s.g1 = g;
        s.g2 = trimmed ? trig->getdistance(start.x, start.y, end.x, end.y)
                       : trig->getdistance(a.x, a.y, b.x, b.y);
        q.push_back(s);
        if (n == 0)
            firstBearing = g;
        p = g;
    }
    if (closed) {
        externalcorner(xy[0], p, firstBearing);
    } else {
        // A link of no length carries the offset of the last vertex.
        const xyrec end = offsetPoint(xy.back(), v, p);
        Tlink e;
        e.x1 = e.x2 = end.x;
        e.y1 = e.y2 = end.y;
        e.g1 = p;
        e.g2 = 0;
        q.push_back(e);
    }
    q.back().flags = 2;
}

// --- Finding the crossings ---

void TbufferLite::addcut(double position) {
    if (position > 0 && position < static_cast<double>(q.size()))
        u.push_back({position, {}, false});
}

void TbufferLite::addcut(double position, const xyrec& point) {
    if (position > 0 && position < static_cast<double>(q.size()))
        u.push_back({position, point, true});
}

double TbufferLite::curvecut(double x, double y, const Tlink& arc) const {
    double b = trig->arcTan(x - arc.x1, y - arc.y1);
    if (arc.curve == 1) {
        while (b < arc.g1)
            b += twoPi;
        while (b >= arc.g1 + twoPi)
            b -= twoPi;
    } else {
        while (b > arc.g1)
            b -= twoPi;
        while (b <= arc.g1 - twoPi)
            b += twoPi;
    }
    const double f = (b - arc.g1) / (arc.g2 - arc.g1);
    return f >= 0 && f <= 1 ? f : -1;
}

void TbufferLite::lineline(size_t i, size_t j) {
    const Tlink& li = q[i];
    const Tlink& lj = q[j];
    const double a = li.x2 - li.x1;
    const double b = li.y2 - li.y1;
    const double c = lj.x2 - lj.x1;
    const double d = lj.y2 - lj.y1;
    const double e = li.x1 - lj.x1;
    const double f = li.y1 - lj.y1;
    const double den = d * a - c * b;
    if (den == 0)
        return; // parallel
    const double ui = (c * f - d * e) / den;
    const double uj = (a * f - b * e) / den;
    const double eps = trig->equality;
    if (ui >= -eps && ui <= 1 + eps && uj >= -eps && uj <= 1 + eps) {
        const xyrec point{li.x1 + a * ui, li.y1 + b * ui};
        addcut(static_cast<double>(i) + ui, point);
        addcut(static_cast<double>(j) + uj, point);
    }
}

void TbufferLite::linecurve(size_t line, size_t arc) {
    const Tlink& l = q[line];
    const Tlink& c = q[arc];
    const double radius = std::fabs(v);
    int32_t step = 1;
    double shown = 0;
    try {
        double f = 0, fx = 0, fy = 0;
        const double d = lm_.DistanceToInfiniteLine(c.x1, c.y1, l.x1, l.y1, l.x2, l.y2, f, fx, fy);
        shown = d;
        if (d >= radius)
            return;
        step = 2;
        const double h = std::sqrt(v * v - d * d);
        const double s = trig->getdistance(l.x1, l.y1, fx, fy);
        const double length = l.g2;
        shown = length;
        if (length == 0)
            return;
        step = 3;
        const auto tryFraction = [&](double t) {
            if (!(t >= 0 && t <= 1))
                return;
            const double x = l.x1 + (l.x2 - l.x1) * t;
            const double y = l.y1 + (l.y2 - l.y1) * t;
            const double af = curvecut(x, y, c);
            if (af >= 0) {
                addcut(static_cast<double>(line) + t, {x, y});
                addcut(static_cast<double>(arc) + af, {x, y});
            }
        };
        if (f > 0)
            tryFraction((s - h) / length);
        step = 4;
        tryFraction(f >= 0 ? (s + h) / length : (h - s) / length);
    } catch (const std::exception&) {
        r_base::yo("bufferLite a" + std::to_string(step) + "\r" + numberText(shown));
    }
}

void TbufferLite::curvecurve(size_t i, size_t j) {
    const Tlink& a = q[i];
    const Tlink& b = q[j];
    const double radius = std::fabs(v);
    const double d = trig->getdistance(a.x1, a.y1, b.x1, b.y1);
    if (!(d > 0 && d < 2 * radius))
        return;
    const double mx = (a.x1 + b.x1) / 2;
    const double my = (a.y1 + b.y1) / 2;
    const double h = std::sqrt(v * v - (d / 2) * (d / 2));
    const double nx = -(b.y1 - a.y1) / d;
    const double ny = (b.x1 - a.x1) / d;
    for (const double side : {1.0, -1.0}) {
        const double x = mx + side * h * nx;
        const double y = my + side * h * ny;
        const double fa = curvecut(x, y, a);
        if (fa < 0)
            continue;
        const double fb = curvecut(x, y, b);
        if (fb < 0)
            continue;
        addcut(static_cast<double>(i) + fa, {x, y});
        addcut(static_cast<double>(j) + fb, {x, y});
    }
}

// Every pair of links that are not neighbours is tried whose boxes meet, which are the only ones
// that can cross. Consecutive links lie close together, so they are taken in runs of linkRun: a
// box tree of the runs finds the runs that meet each run, and within two such runs the links'
// own boxes are compared directly. The tree is then a linkRun-th of the size and is asked a
// linkRun-th as often.
bool TbufferLite::selfcuts() {
    u.clear();
    const size_t count = q.size();
    const double radius = std::fabs(v);
    std::vector<boxrec> boxes(count);
    for (size_t i = 0; i < count; ++i)
        boxes[i] = linkBox(q[i], radius, trig->equality);
    const size_t runs = (count + linkRun - 1) / linkRun;
    std::vector<boxrec> runBoxes(runs);
    for (size_t r = 0; r < runs; ++r) {
        boxrec& box = runBoxes[r];
        box = boxes[r * linkRun];
        for (size_t i = r * linkRun + 1; i < std::min(count, (r + 1) * linkRun); ++i)
            box = unionBox(box, boxes[i]);
    }
    const TboxTree tree(runBoxes);
    std::vector<int32_t> partners;
    const char* kind = "";
    try {
        for (size_t i = 1; i < count; ++i)
            // Each further source line starts a piece of its own, the last one too.
            if (q[i].flags == 1)
                addcut(static_cast<double>(i));
        for (size_t r = 0; r < runs; ++r) {
            tree.query(runBoxes[r], partners);
            for (const int32_t p : partners) {
                const size_t s = static_cast<size_t>(p);
                if (s < r)
                    continue;
                for (size_t i = r * linkRun; i < std::min(count, (r + 1) * linkRun); ++i) {
                    for (size_t j = std::max(s * linkRun, i + 2);
                         j < std::min(count, (s + 1) * linkRun); ++j) {
                        if (!boxesMeet(boxes[i], boxes[j]))
                            continue;
                        const bool straightI = q[i].curve == 0;
                        const bool straightJ = q[j].curve == 0;
                        if (straightI && straightJ) {
                            kind = "lineline";
                            lineline(i, j);
                        } else if (straightI || straightJ) {
                            kind = "linecurve";
                            linecurve(straightI ? i : j, straightI ? j : i);
                        } else {
                            kind = "curvecurve";
                            curvecurve(i, j);
                        }
                    }
                }
            }
        }
    } catch (const std::exception&) {
        r_base::yo(kind);
    }
    // Cuts at the same position are ordered by their points, so the pieces do not depend on the
    // order in which the pairs were tried.
    std::sort(u.begin(), u.end(), [](const Tcut& a, const Tcut& b) {
        if (a.pos != b.pos)
            return a.pos < b.pos;
        if (a.point.x != b.point.x)
            return a.point.x < b.point.x;
        return a.point.y < b.point.y;
    });
    return !u.empty();
}

// --- Extracting pieces ---

xyrec TbufferLite::getxy(double position) const {
    const double whole = std::trunc(position);
    const double f = position - whole;
    const Tlink& l = q[static_cast<size_t>(whole)];
    if (l.curve == 0)
        return {l.x1 + (l.x2 - l.x1) * f, l.y1 + (l.y2 - l.y1) * f};
    const double g = l.g1 + f * (l.g2 - l.g1);
    const double r = std::fabs(v);
    return {l.x1 + r * std::sin(g), l.y1 + r * std::cos(g)};
}

// Adds p unless it repeats the last point. The end of one link and the start of the next are
// computed in different ways (an offset point, a point on an arc) and can differ in the last
// bits; such a near repeat replaces the last point rather than adding a step of no length whose
// direction is noise, which would fold the outline back on itself.
void TbufferLite::addPoint(Txyvalues& xy, const xyrec& p) const {
    if (xy.empty()) {
        xy.push_back(p);
        return;
    }
    xyrec& last = xy.back();
    const double near = 1e-12 * (std::fabs(v) + std::fabs(p.x) + std::fabs(p.y));
    if (std::fabs(last.x - p.x) <= near && std::fabs(last.y - p.y) <= near)
        last = p;
    else
        xy.push_back(p);
}

void TbufferLite::docurve(size_t link, double fa, double fb, bool withStart, bool withEnd,
                          Txyvalues& xy) const {
    const Tlink& arc = q[link];
    const double sweep = arc.g2 - arc.g1;
    const double delta = sweep * (fb - fa);
    // Caps are drawn in steps of 9 degrees, 20 to the half circle; corners about every 15.
    const bool cap = std::find(caps_.begin(), caps_.end(), link) != caps_.end();
    const double steps = std::nearbyint(std::fabs(delta) / (cap ? pi / 20 : pi / 12));
    const int32_t n = std::isfinite(steps) && steps > 2 ? static_cast<int32_t>(steps) : 2;
    const double start = arc.g1 + fa * sweep;
    const double r = std::fabs(v);
    // The points in between are turned on from the one before by the step's rotation, which
    // spares a sine and a cosine each; the last one is worked out afresh so that it meets the
    // next link exactly.
    const double step = delta / n;
    const double cosStep = std::cos(step);
    const double sinStep = std::sin(step);
    const int32_t first = withStart ? 0 : 1;
    double sg = std::sin(start + first * step);
    double cg = std::cos(start + first * step);
    for (int32_t k = first; k < n; ++k) {
        addPoint(xy, {arc.x1 + r * sg, arc.y1 + r * cg});
        const double turned = sg * cosStep + cg * sinStep;
        cg = cg * cosStep - sg * sinStep;
        sg = turned;
    }
    if (withEnd) {
        const double g = start + delta;
        addPoint(xy, {arc.x1 + r * std::sin(g), arc.y1 + r * std::cos(g)});
    }
}

// Where the piece begins or ends at a self-crossing, the crossing point itself stands for the
// position, so the two pieces that meet there share it exactly; the arc points next to it start
// or stop one step inside.
void TbufferLite::getextract(const Tcut& from, const Tcut& to, Txyvalues& xy) {
    xy.clear();
    try {
        step_ = "a";
        const double u1 = from.pos;
        const double u2 = to.pos;
        const xyrec start = from.atCrossing ? from.point : getxy(u1);
        const double k1 = std::trunc(u1);
        const Tlink& first = q[static_cast<size_t>(k1)];
        addPoint(xy, start);
        if (u2 < k1 + 1) {
            if (first.curve != 0)
                docurve(static_cast<size_t>(k1), u1 - k1, u2 - k1, false, false, xy);
            addPoint(xy, to.atCrossing ? to.point : getxy(u2));
            if (xy.size() == 2)
                xy.insert(xy.begin() + 1, {(xy[0].x + xy[1].x) / 2, (xy[0].y + xy[1].y) / 2});
            return;
        }
        step_ = "b";
        if (first.curve != 0)
            docurve(static_cast<size_t>(k1), u1 - k1, 1, false, true, xy);
        const double k2 = std::trunc(u2);
        for (size_t k = static_cast<size_t>(k1) + 1; static_cast<double>(k) < k2; ++k) {
            const Tlink& l = q[k];
            if (l.curve != 0) {
                docurve(k, 0, 1, true, true, xy);
            } else {
                addPoint(xy, {l.x1, l.y1});
                addPoint(xy, {l.x2, l.y2});
            }
        }
        if (u2 == static_cast<double>(q.size()))
            return;
        step_ = "c";
        const Tlink& last = q[static_cast<size_t>(k2)];
        const double f2 = u2 - k2;
        if (f2 == 0 && last.flags == 1)
            return; // the next source line starts here
        if (last.curve != 0)
            docurve(static_cast<size_t>(k2), 0, f2, true, false, xy);
        else
            addPoint(xy, {last.x1, last.y1});
        addPoint(xy, to.atCrossing ? to.point : getxy(u2));
    } catch (const std::exception&) {
        showStep();
    }
}

// --- Cutting and filtering ---

// The point that decides whether a piece lies at the full distance from the source. On a straight
// link it is the middle of the piece's first segment. On an arc the first segment is a chord,
// whose middle lies inside the circle by up to a hundredth of the radius and would fail every
// arc piece; the point halfway along the piece's part of the arc lies on the circle itself.
xyrec TbufferLite::testPoint(double from, double to, const Txyvalues& piece) const {
    const double k = std::trunc(from);
    if (q[static_cast<size_t>(k)].curve == 0)
        return {(piece[0].x + piece[1].x) / 2, (piece[0].y + piece[1].y) / 2};
    return getxy((from + std::min(to, k + 1)) / 2);
}

void TbufferLite::makecut(const TpolyXyValues& source) {
    const double smallest = v * v / 100;
    const double count = static_cast<double>(q.size());
    if (q.empty()) {
        u.clear();
        return;
    }
    if (selfcuts()) {
        const TsourceIndex near(source);
        // A piece inside the buffer lies closer than |v| to the source by at least its distance
        // from the nearest crossing times the sine of the crossing angle. In dense input three
        // links can cross within a few millionths of each other, and the short pieces between
        // those crossings are inside by less than a millionth of v: the margin is therefore
        // only what rounding can move a point that lies exactly at |v|.
        double magnitude = 0;
        for (const Txyvalues& line : source)
            for (const xyrec& p : line)
                magnitude = std::max({magnitude, std::fabs(p.x), std::fabs(p.y)});
        const double full = std::fabs(v) * (1 - 1e-9) - 1e-14 * magnitude;
        const auto closer = [&](double x, double y, const xyrec& a, const xyrec& b, double d) {
            double f = 0, xc = 0, yc = 0;
            return lm_.DistanceTo(x, y, a.x, a.y, b.x, b.y, f, xc, yc) < d;
        };
        Txyvalues piece;
        const Tcut chainStart{0, {}, false};
        const Tcut chainEnd{count, {}, false};
        for (size_t i = 0; i <= u.size(); ++i) {
            const Tcut& from = i > 0 ? u[i - 1] : chainStart;
            const Tcut& to = i < u.size() ? u[i] : chainEnd;
            getextract(from, to, piece);
            try {
                if (piece.size() < 2)
                    continue;
                if (lm_.closed(piece) && std::fabs(lm_.area(piece)) < smallest)
                    continue;
                if (purge) {
                    const xyrec t = testPoint(from.pos, to.pos, piece);
                    if (near.closerThan(t.x, t.y, full, closer))
                        continue;
                }
                results.push_back(piece);
            } catch (const std::exception&) {
                // The piece is dropped.
            }
        }
    } else {
        Txyvalues piece;
        getextract({0, {}, false}, {count, {}, false}, piece);
        results.push_back(std::move(piece));
    }
    q.clear();
    u.clear();
}

// --- Runs ---

void TbufferLite::showStep() const {
    r_base::yo(step_);
}

void TbufferLite::run(const Txyvalues& xy, double distance, bool closed) {
    step_ = "xa";
    v = distance;
    q.clear();
    results.clear();
    step_ = "xb";
    loadLoop(xy, closed);
    step_ = "xc";
    makecut(TpolyXyValues{xy});
    step_ = "xd";
    if (!closed)
        return;
    step_ = "xf";
    // The chain of a ring ends where it began; a last piece that ends at neither end of the
    // first piece is closed onto the first piece's start.
    if (results.size() > 1) {
        Txyvalues& last = results.back();
        const Txyvalues& first = results.front();
        if (!lm_.equal(last.back(), first.front()) && !lm_.equal(last.back(), first.back()))
            last.push_back(first.front());
    }
}

void TbufferLite::execute(const Txyvalues& xy, double distance, bool closed) {
    try {
        run(xy, distance, closed);
    } catch (const std::exception&) {
        showStep();
    }
    q.clear();
    u.clear();
}

void TbufferLite::execute(const Tpoints& xy, double distance, bool closed) {
    Txyvalues line;
    line.reserve(xy.size());
    for (const TPoint& p : xy)
        line.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
    execute(line, distance, closed);
    resultsi.clear();
    for (const Txyvalues& piece : results) {
        Tpoints pts;
        for (const xyrec& p : piece) {
            const TPoint t{plat::round32(p.x), plat::round32(p.y)};
            if (pts.empty() || !(pts.back() == t))
                pts.push_back(t);
        }
        if (pts.size() > 1)
            resultsi.push_back(std::move(pts));
    }
}

void TbufferLite::execute(const TpolyXyValues& xy, double distance) {
    if (xy.size() == 1 && xy[0].size() == 1) {
        execute(xy[0][0].x, xy[0][0].y, distance);
        return;
    }
    std::vector<char> closed(xy.size());
    for (size_t k = 0; k < xy.size(); ++k)
        closed[k] = lm_.closed(xy[k]) ? 1 : 0;
    cutLines(xy, closed, distance);
}

void TbufferLite::cutLines(const TpolyXyValues& xy, const std::vector<char>& closed,
                           double distance) {
    try {
        v = distance;
        q.clear();
        results.clear();
        for (size_t k = 0; k < xy.size(); ++k)
            loadLoop(xy[k], closed[k] != 0);
        makecut(xy);
    } catch (const std::exception&) {
        showStep();
    }
    q.clear();
    u.clear();
}

void TbufferLite::execute(double x, double y, double distance) {
    v = distance;
    Txyvalues ring;
    ring.reserve(101);
    for (int32_t k = 0; k <= 100; ++k)
        ring.push_back(
            {x + distance * std::sin(k * pi / 50), y + distance * std::cos(k * pi / 50)});
    results = {std::move(ring)};
}

void TbufferLite::executeClosed(const Txyvalues& xy, double distance) {
    if (xy.size() <= 3)
        return;
    try {
        step_ = "aa";
        execute(xy, distance, true);
        step_ = "bb " + std::to_string(results.size());
        // Pieces that run closer to the ring than the distance are the far sides of its
        // offsets; the test keeps v's sign, so an inward (negative) run deletes nothing.
        const TpolyXyValues ring{xy};
        const TsourceIndex near(ring);
        const auto closer = [](double x, double y, const xyrec& a, const xyrec& b, double d) {
            return trig->DistanceLessThan(x, y, a.x, a.y, b.x, b.y, d);
        };
        for (size_t k = results.size(); k-- > 0;) {
            double x = 0, y = 0;
            lm_.LineMidPoint(x, y, results[k]);
            if (near.closerThan(x, y, 0.95 * distance, closer))
                results.erase(results.begin() + static_cast<std::ptrdiff_t>(k));
        }
        lm_.StitchLines(results);
    } catch (const std::exception&) {
        showStep();
        results.clear();
    }
}

void TbufferLite::executeTorus(const Txyvalues& xy, double distance) {
    execute(xy, distance, true);
    TpolyXyValues kept = std::move(results);
    execute(xy, -distance, true);
    results.insert(results.end(), std::make_move_iterator(kept.begin()),
                   std::make_move_iterator(kept.end()));
}

void TbufferLite::ExecuteRoundEnded(const Txyvalues& xy, double distance) {
    ExecuteRoundEnded(xy, distance, true);
}

// The outline of a round-ended buffer is the offset chain of the line run out and back as one
// ring: the right-hand offset, a half circle round the last vertex, the offset of the reversed
// line (the left-hand side) and a half circle round the first vertex. The crossing search then
// cuts the offsets and the caps wherever any of them meet, so where the line comes back near
// itself, or near its own ends, every piece lies wholly inside or wholly outside the buffer when
// the distance filter tests it, and the outline gets its holes.
void TbufferLite::ExecuteRoundEnded(const Txyvalues& xy, double distance, bool checkForClosed) {
    if (xy.size() == 1) {
        v = distance;
        Txyvalues ring;
        for (int32_t k = 0; k <= 40; ++k)
            ring.push_back({xy[0].x + distance * std::sin(k * pi / 20),
                            xy[0].y + distance * std::cos(k * pi / 20)});
        results = {std::move(ring)};
        return;
    }
    if (xy.size() < 2) {
        results.clear();
        return;
    }
    const Txyvalues back(xy.rbegin(), xy.rend());
    if (checkForClosed && lm_.closed(xy)) {
        // The two offset rings, cut against each other.
        cutLines({back, xy}, {1, 1}, distance);
        lm_.StitchLines(results);
        return;
    }
    try {
        step_ = "xa";
        v = distance;
        q.clear();
        results.clear();
        step_ = "xb";
        const auto bearing = [](const xyrec& a, const xyrec& b) {
            return trig->in2pi(trig->arcTan(b.x - a.x, b.y - a.y));
        };
        const size_t n = xy.size();
        const auto side = [&](const Txyvalues& line) {
            const size_t first = q.size();
            loadLoop(line, false);
            q.pop_back(); // the end link: the cap takes its place
            q[first].flags = first == 0 ? 1 : 0;
            // Half a turn round the end from this side's offset to the other's.
            const double p = bearing(line[n - 2], line[n - 1]);
            const xyrec& end = line[n - 1];
            addArc(end, p, p + pi);
            Tlink& cap = q.back();
            cap.g2 = cap.g1 + (distance > 0 ? -pi : pi);
            caps_.push_back(q.size() - 1);
        };
        side(xy);
        side(back);
        q.back().flags = 2;
        step_ = "xc";
        makecut(TpolyXyValues{xy});
        step_ = "xd";
        lm_.StitchLines(results);
        // A ring that needed no joining is closed here: its ends were computed apart.
        if (results.size() == 1)
            lm_.closeLoop(results[0]);
    } catch (const std::exception&) {
        showStep();
    }
    q.clear();
    u.clear();
    caps_.clear();
}

void TbufferLite::ExecuteRightLine(const Txyvalues& xy, double distance) {
    execute(xy, distance, false);
    lm_.StitchLines(results);
}

void TbufferLite::ExecuteLeftLine(const Txyvalues& xy, double distance) {
    ExecuteRightLine(Txyvalues(xy.rbegin(), xy.rend()), distance);
}

void TbufferLite::ExecuteRightArea(const Txyvalues& xy, double distance) {
    const size_t n = xy.size();
    if (n < 2) {
        results.clear();
        return;
    }
    const double startBearing = trig->arcTan(xy[1].x - xy[0].x, xy[1].y - xy[0].y);
    const double endBearing = trig->arcTan(xy[n - 1].x - xy[n - 2].x, xy[n - 1].y - xy[n - 2].y);
    execute(xy, distance, false);
    // Back along the line from the offset of its last vertex to the offset of its first.
    Txyvalues back;
    back.reserve(n + 2);
    back.push_back(offsetPoint(xy[n - 1], distance, endBearing));
    back.insert(back.end(), xy.rbegin(), xy.rend());
    back.push_back(offsetPoint(xy[0], distance, startBearing));
    results.push_back(std::move(back));
    lm_.StitchLines(results);
}

void TbufferLite::ExecuteLeftArea(const Txyvalues& xy, double distance) {
    ExecuteRightArea(Txyvalues(xy.rbegin(), xy.rend()), distance);
}

} // namespace qv
