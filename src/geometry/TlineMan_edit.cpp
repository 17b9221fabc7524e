// Comparing points, closing, cutting, extracting and joining lines, and whole-geometry transforms.

#include "foundation/Tutil.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/TlineMan_p.h"
#include "geometry/Ttrig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace qv {

using lineman_p::onLine;
using lineman_p::pointAt;

namespace {

// The part of source between two positions (vertex + fraction) on the line, the first not after
// the second: the first position's point, the vertices after it up to the second position, and
// the second position's point.
Txyvalues between(const Txyvalues& source, size_t vertex1, double frac1, size_t vertex2,
                  double frac2) {
    // One past the last inner point: the end point is vertex2 itself when frac2 is 0.
    const size_t innerEnd = frac2 > 0 ? vertex2 + 1 : vertex2;
    Txyvalues part;
    part.reserve(innerEnd > vertex1 ? innerEnd - vertex1 + 1 : 2);
    part.push_back(pointAt(source, vertex1, frac1));
    for (size_t k = vertex1 + 1; k < innerEnd; ++k)
        part.push_back(source[k]);
    part.push_back(pointAt(source, vertex2, frac2));
    return part;
}

void reportNumbers(const std::string& text, double a, double b, double c, double d) {
    r_base::yo(text + "\r" + std::to_string(a) + "\r" + std::to_string(b) + "\r" +
               std::to_string(c) + "\r" + std::to_string(d));
}

} // namespace

// --- Points and closure ---

bool TlineMan::equal(const xyrec& a, const xyrec& b) const {
    return trig->equal(a, b);
}

bool TlineMan::closed(const Txyvalues& xy) const {
    return xy.size() >= 2 && equal(xy.front(), xy.back());
}

bool TlineMan::closed(const Txyvalues& xy, double snap) const {
    if (xy.size() < 4)
        return false;
    const xyrec& f = xy.front();
    const xyrec& l = xy.back();
    return trig->inBox(l.x, l.y, f.x - snap, f.y - snap, f.x + snap, f.y + snap);
}

void TlineMan::closeLoop(Txyvalues& xy) const {
    if (xy.size() < 3)
        return;
    if (equal(xy.front(), xy.back()))
        xy.back() = xy.front();
    else
        xy.push_back(xy.front());
}

bool TlineMan::acute(const Txyvalues& xy) const {
    constexpr double rightAngle = 1.5707963267948966;
    for (size_t i = 0; i + 2 < xy.size(); ++i) {
        const double turn = trig->inPi(trig->changeOfDirection(
            xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y, xy[i + 2].x, xy[i + 2].y));
        if (std::fabs(turn) > rightAngle)
            return true;
    }
    return false;
}

// --- Cutting ---

void TlineMan::splitChain(Txyvalues& a, Txyvalues& b, int32_t vertex) const {
    if (vertex < 0 || static_cast<size_t>(vertex) >= a.size()) {
        b.clear();
        return;
    }
    const auto v = static_cast<std::ptrdiff_t>(vertex);
    Txyvalues tail(a.begin() + v, a.end());
    a.resize(static_cast<size_t>(vertex) + 1);
    b = std::move(tail);
}

bool TlineMan::splitChain(Txyvalues& a, Txyvalues& b, int32_t vertex, double u) const {
    const auto n = static_cast<int64_t>(a.size());
    if (vertex < 0 || vertex >= n - 1 || !(vertex + u > 0))
        return false;
    if (u == 0) {
        splitChain(a, b, vertex);
        return true;
    }
    const auto v = static_cast<size_t>(vertex);
    xyrec cut{};
    try {
        cut = pointAt(a, v, u);
    } catch (const std::exception&) {
        reportNumbers("split chain", static_cast<double>(a.size()), static_cast<double>(b.size()),
                      vertex, static_cast<double>(n));
        return false;
    }
    try {
        Txyvalues tail(a.begin() + static_cast<std::ptrdiff_t>(v), a.end());
        tail.front() = cut;
        a.resize(v + 2);
        a.back() = cut;
        b = std::move(tail);
    } catch (const std::exception&) {
        reportNumbers("split chain move", static_cast<double>(a.size()),
                      static_cast<double>(b.size()), vertex, static_cast<double>(n));
        return false;
    }
    return true;
}

namespace {

// One cut of the multi-position split: the position and, for cuts at given points, the point.
struct cutrec {
    double pos = 0;
    xyrec point{};
    bool takesPart = false;
};

// Vocabulary: a cut at position p lies on segment trunc(p) at the fraction p - trunc(p); a
// fraction of 0 cuts at the vertex itself. Positions are taken in ascending order; the line's
// ends, positions off the line and a repeat of the position before are no cuts. The pieces run
// in line order and meet at their cuts: piece 0 from the start to the first cut, then one piece
// per cut.
//
// Cutting piece 0 from its far end backwards, as the cuts are described, shortens the segment a
// cut falls on, and every earlier position on that segment has to be rescaled to the shortened
// segment: position p on the shortened segment is position p on the whole segment, so each cut
// point is taken from the line as given and the line is walked once, whatever the number of cuts
// on one segment.
bool splitAtCuts(const TlineMan& lm, const Txyvalues& a, TpolyXyValues& b, std::vector<cutrec> cuts,
                 bool atPoints) {
    // A position that is not a number is no cut, and would leave the order of the rest undefined.
    std::erase_if(cuts, [](const cutrec& c) { return std::isnan(c.pos); });
    std::stable_sort(cuts.begin(), cuts.end(),
                     [](const cutrec& l, const cutrec& r) { return l.pos < r.pos; });
    const double last = static_cast<double>(a.size()) - 1;
    size_t pieces = 1;
    for (size_t k = 0; k < cuts.size(); ++k) {
        const double p = cuts[k].pos;
        cuts[k].takesPart =
            p > 0 && p < last && std::isfinite(p) && (k == 0 || p != cuts[k - 1].pos);
        if (cuts[k].takesPart)
            ++pieces;
    }
    b.clear();
    if (pieces == 1) {
        b.push_back(a);
        lm.eliminateDuplicates(b[0]);
        return false;
    }
    b.resize(pieces);
    size_t slot = 0;
    // The first vertex of the line not yet given to a piece.
    size_t next = 0;
    for (const cutrec& c : cuts) {
        if (!c.takesPart)
            continue;
        const double whole = std::trunc(c.pos);
        const double fraction = c.pos - whole;
        const auto v = static_cast<size_t>(whole);
        Txyvalues& piece = b[slot];
        for (; next <= v; ++next)
            piece.push_back(a[next]);
        xyrec at = pointAt(a, v, fraction);
        if (fraction > 0)
            piece.push_back(at);
        if (atPoints) {
            at = c.point;
            piece.back() = at;
        }
        b[++slot].push_back(at);
    }
    for (; next < a.size(); ++next)
        b[slot].push_back(a[next]);
    for (Txyvalues& piece : b)
        lm.eliminateDuplicates(piece);
    return true;
}

} // namespace

bool TlineMan::splitchain(const Txyvalues& a, TpolyXyValues& b, const Tdlist& u) const {
    std::vector<cutrec> cuts;
    cuts.reserve(u.size());
    for (double p : u)
        cuts.push_back({p, {}, false});
    return splitAtCuts(*this, a, b, std::move(cuts), false);
}

bool TlineMan::splitchain(const Txyvalues& a, TpolyXyValues& b, const Txyzvalues& xyu) const {
    std::vector<cutrec> cuts;
    cuts.reserve(xyu.size());
    for (const xyzrec& p : xyu)
        cuts.push_back({p.z, {p.x, p.y}, false});
    return splitAtCuts(*this, a, b, std::move(cuts), true);
}

// --- Joining and extracting ---

void TlineMan::prePend(Txyvalues& a, const Txyvalues& b, bool reverse) const {
    Txyvalues joined = b;
    if (reverse)
        util->reverse(joined);
    util->append(joined, a);
    Txyvalues result;
    result.reserve(joined.size());
    for (const xyrec& p : joined)
        if (result.empty() || !(result.back() == p))
            result.push_back(p);
    a = std::move(result);
}

bool TlineMan::extract(Txyvalues& xy, const Txyvalues& source, int32_t vertex1, double frac1,
                       int32_t vertex2, double frac2) const {
    const size_t n = source.size();
    if (!onLine(n, vertex1, frac1) || !onLine(n, vertex2, frac2))
        return false;
    const double e1 = vertex1 + frac1;
    const double e2 = vertex2 + frac2;
    if (e1 == e2)
        return false;
    if (e2 < e1) {
        std::swap(vertex1, vertex2);
        std::swap(frac1, frac2);
    }
    xy = between(source, static_cast<size_t>(vertex1), frac1, static_cast<size_t>(vertex2), frac2);
    return true;
}

bool TlineMan::extract(Txyvalues& xy, const Txyvalues& source, double pos1, double pos2) const {
    // Positions off the line (NaN, negative, beyond the last point) are refused before they are
    // split into a vertex and a fraction.
    const double last = static_cast<double>(source.size()) - 1;
    if (!(pos1 >= 0 && pos1 <= last && pos2 >= 0 && pos2 <= last))
        return false;
    const double t1 = std::trunc(pos1);
    const double t2 = std::trunc(pos2);
    return extract(xy, source, static_cast<int32_t>(t1), pos1 - t1, static_cast<int32_t>(t2),
                   pos2 - t2);
}

// --- Shortening and truncating ---

void TlineMan::shorten(Txyvalues& xy, int32_t shortenby) const {
    if (shortenby <= 0 || static_cast<size_t>(shortenby) >= xy.size())
        return;
    xy.erase(xy.begin(), xy.begin() + shortenby);
}

void TlineMan::shorten(Txyvalues& xy, int32_t vertex, double u) const {
    if (!onLine(xy.size(), vertex, u))
        return;
    const xyrec start = pointAt(xy, static_cast<size_t>(vertex), u);
    xy.erase(xy.begin(), xy.begin() + vertex);
    xy.front() = start;
}

void TlineMan::truncate(Txyvalues& xy, int32_t vertex, double u) const {
    if (!onLine(xy.size(), vertex, u))
        return;
    const xyrec end = pointAt(xy, static_cast<size_t>(vertex), u);
    xy.resize(static_cast<size_t>(vertex) + (u != 0 ? 2 : 1));
    xy.back() = end;
}

void TlineMan::truncate(Txyvalues& xy, double u) const {
    if (!(u >= 0) || u > static_cast<double>(xy.size()) - 1)
        return;
    const double whole = std::trunc(u);
    truncate(xy, static_cast<int32_t>(whole), u - whole);
}

void TlineMan::truncate(Txyvalues& xy, int32_t vertex1, double u1_, int32_t vertex2,
                        double u2_) const {
    if (!onLine(xy.size(), vertex1, u1_) || !onLine(xy.size(), vertex2, u2_))
        return;
    if (vertex2 + u2_ < vertex1 + u1_) {
        std::swap(vertex1, vertex2);
        std::swap(u1_, u2_);
    }
    xy = between(xy, static_cast<size_t>(vertex1), u1_, static_cast<size_t>(vertex2), u2_);
}

// --- Transforms ---

void TlineMan::shift(TpolyXyValues& xy, double dx, double dy) const {
    for (Txyvalues& part : xy)
        for (xyrec& p : part) {
            p.x += dx;
            p.y += dy;
        }
}

void TlineMan::stretch(TpolyXyValues& xy, double x0, double y0, double fx, double fy) const {
    for (Txyvalues& part : xy)
        for (xyrec& p : part) {
            p.x = x0 + fx * (p.x - x0);
            p.y = y0 + fy * (p.y - y0);
        }
}

// The point is expressed along the turned axes (ex = the x axis turned clockwise by the rotation,
// ey at right angles to it), scaled along each, and put back.
void TlineMan::stretch(TpolyXyValues& xy, double x0, double y0, double fx, double fy,
                       double rotation) const {
    const double r = rotation * std::numbers::pi / 180;
    double s = 0, c = 0;
    trig->sinCos(r, s, c);
    const xyrec ex{c, -s};
    const xyrec ey{s, c};
    for (Txyvalues& part : xy)
        for (xyrec& p : part) {
            const double dx = p.x - x0;
            const double dy = p.y - y0;
            const double a = (dx * ex.x + dy * ex.y) * fx;
            const double b = (dx * ey.x + dy * ey.y) * fy;
            p.x = x0 + a * ex.x + b * ey.x;
            p.y = y0 + a * ex.y + b * ey.y;
        }
}

void TlineMan::rotate(TpolyXyValues& xy, double x0, double y0, double radians) const {
    for (Txyvalues& part : xy)
        for (xyrec& p : part) {
            const double r = trig->getdistance(x0, y0, p.x, p.y);
            const double b = trig->arcTan(p.x - x0, p.y - y0) + radians;
            p.x = x0 + r * std::sin(b);
            p.y = y0 + r * std::cos(b);
        }
}

} // namespace qv
