// Self cuts: where a line or a set of rings crosses itself, vertices at those crossings, the
// splitting of a self-crossing line into closed loops, and the orientation of a polygon's rings.

#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/TlineMan_p.h"
#include "geometry/TpolyIntersect.h"
#include "geometry/Ttrig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace qv {

using lineman_p::toIndex;

namespace {

// Equal values go after those already present.
void addAscending(Tdlist& list, double value) {
    list.insert(std::upper_bound(list.begin(), list.end(), value), value);
}

struct segBox {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
};

segBox boxOf(const xyrec& a, const xyrec& b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

bool meet(const segBox& a, const segBox& b) {
    return trig->BoxesIntersect(a.x1, a.y1, a.x2, a.y2, b.x1, b.y1, b.x2, b.y2);
}

// Restores the crossing tests' box pre-test flag when the scope ends.
class TassumeBoundsScope {
public:
    TassumeBoundsScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag = value; }
    ~TassumeBoundsScope() { flag_ = saved_; }
    TassumeBoundsScope(const TassumeBoundsScope&) = delete;
    TassumeBoundsScope& operator=(const TassumeBoundsScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Crossing tests

bool TlineMan::selfCuts(const Txyvalues& xy) {
    const size_t n = xy.size();
    if (n < 4)
        return false;
    const bool ring = closed(xy);
    for (size_t i = 0; i + 3 < n; ++i) {
        for (size_t j = i + 2; j + 1 < n; ++j) {
            // Around a closed ring the first and last segments meet at the closing vertex.
            if (ring && i == 0 && j == n - 2)
                continue;
            if (linesCross(xy[i], xy[i + 1], xy[j], xy[j + 1]))
                return true;
        }
    }
    return false;
}

bool TlineMan::selfCuts(const Txyvalues& xy, int32_t vertex1, int32_t vertex2) {
    trig->order(vertex1, vertex2);
    const int32_t n = toIndex(xy.size());
    if (vertex1 < 0 || vertex2 >= n)
        return false;
    const xyrec& p = xy[static_cast<size_t>(vertex1)];
    const xyrec& q = xy[static_cast<size_t>(vertex2)];
    // Segments 0 .. vertex1 - 2 and vertex2 + 1 .. n - 2: those touching the chord's ends and
    // those it spans are left out.
    if (vertex1 >= 2 && linescross(p.x, p.y, q.x, q.y, xy, 0, vertex1 - 1))
        return true;
    return vertex2 + 1 < n - 1 && linescross(p.x, p.y, q.x, q.y, xy, vertex2 + 1, n - 1);
}

bool TlineMan::selfCuts(const TpolyXyValues& xy, int32_t loop, int32_t vertex1, int32_t vertex2) {
    if (loop < 0 || static_cast<size_t>(loop) >= xy.size())
        return false;
    const Txyvalues& ring = xy[static_cast<size_t>(loop)];
    if (selfCuts(ring, vertex1, vertex2))
        return true;
    const int32_t n = toIndex(ring.size());
    if (vertex1 < 0)
        vertex1 = n - 2;
    if (vertex1 < 0 || vertex1 + 1 >= n)
        return false;
    const xyrec& p = ring[static_cast<size_t>(vertex1)];
    const xyrec& q = ring[static_cast<size_t>(vertex1) + 1];
    for (size_t k = 0; k < xy.size(); ++k)
        if (k != static_cast<size_t>(loop) && linescross(p.x, p.y, q.x, q.y, xy[k]))
            return true;
    return false;
}

bool TlineMan::selfCuts(const TpolyXyValues& xy) {
    for (const Txyvalues& ring : xy)
        if (selfCuts(ring))
            return true;
    for (size_t j = 0; j < xy.size(); ++j)
        for (size_t k = j + 1; k < xy.size(); ++k)
            if (linescross(xy[j], xy[k]))
                return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Crossing positions

bool TlineMan::selfcuts(const Txyvalues& xy, Tdlist& u) {
    u.clear();
    const size_t n = xy.size();
    if (n < 4)
        return false;
    const bool ring = closed(xy);
    const auto last = static_cast<double>(n - 1);
    for (size_t i = 0; i + 3 < n; ++i) {
        for (size_t j = i + 2; j + 1 < n; ++j) {
            if (ring && i == 0 && j == n - 2)
                continue;
            if (!linesCross(xy[i], xy[i + 1], xy[j], xy[j + 1]))
                continue;
            // Only positions strictly inside the line are cuts.
            const double ui = static_cast<double>(i) + u1;
            const double uj = static_cast<double>(j) + u2;
            if (ui > 0)
                addAscending(u, ui);
            if (uj < last)
                addAscending(u, uj);
        }
    }
    return !u.empty();
}

bool TlineMan::selfcuts(const TpolyXyValues& xy, TpolyDlist& u) {
    u.assign(xy.size(), Tdlist{});
    if (xy.size() < 2)
        return false;
    std::vector<segBox> boxes(xy.size());
    for (size_t k = 0; k < xy.size(); ++k)
        if (!xy[k].empty())
            bounds(boxes[k].x1, boxes[k].y1, boxes[k].x2, boxes[k].y2, xy[k]);
    bool result = false;
    // The boxes are compared here, so the crossing test may skip its own pre-test.
    const TassumeBoundsScope scope(assumeBounds, true);
    for (size_t j = 0; j < xy.size(); ++j) {
        const Txyvalues& a = xy[j];
        for (size_t k = j + 1; k < xy.size(); ++k) {
            const Txyvalues& b = xy[k];
            if (a.size() < 2 || b.size() < 2 || !meet(boxes[j], boxes[k]))
                continue;
            for (size_t l = 0; l + 1 < a.size(); ++l) {
                const segBox sl = boxOf(a[l], a[l + 1]);
                if (!meet(sl, boxes[k]))
                    continue;
                for (size_t m = 0; m + 1 < b.size(); ++m) {
                    if (!meet(boxOf(b[m], b[m + 1]), sl))
                        continue;
                    if (linesCross(a[l], a[l + 1], b[m], b[m + 1])) {
                        addAscending(u[j], static_cast<double>(l) + u1);
                        addAscending(u[k], static_cast<double>(m) + u2);
                        result = true;
                    }
                }
            }
        }
    }
    return result;
}

void TlineMan::applySelfCuts(Txyvalues& xy, Tdlist u) const {
    if (u.empty())
        return;
    // Inserting from the last position backwards keeps the earlier vertex numbers valid; the
    // rescaling below needs the positions in order.
    std::sort(u.begin(), u.end());
    for (size_t k = u.size(); k-- > 0;) {
        const double pos = u[k];
        if (!(pos >= 0))
            continue;
        const double whole = std::floor(pos);
        const double f = pos - whole;
        const auto v = static_cast<size_t>(whole);
        if (v + 1 >= xy.size())
            continue;
        // The new vertex shortens segment v to the fraction f: earlier positions on it move to
        // their share of the shorter segment. A cut at the vertex itself changes none of them.
        if (f > 0)
            for (size_t e = 0; e < k; ++e)
                if (std::floor(u[e]) == whole)
                    u[e] = whole + (u[e] - whole) / f;
        const xyrec& p = xy[v];
        const xyrec& q = xy[v + 1];
        const xyrec c{p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f};
        xy.insert(xy.begin() + static_cast<std::ptrdiff_t>(v + 1), c);
    }
}

// ---------------------------------------------------------------------------------------------
// Loops

bool TlineMan::splitIntoLoops(const Txyvalues& xy, TpolyXyValues& pxy) {
    const size_t n = xy.size();
    if (n <= 2 || !polyIntersect)
        return false;
    pxy.clear();
    polyIntersect->excludeends = false;
    if (n == 3) {
        pxy.push_back(xy);
        return false;
    }
    bool result = false;
    std::string mark = "a";
    try {
        pxy.push_back({xy[0], xy[1]});
        for (size_t i = 1; i + 1 < n; ++i) {
            mark = "b " + std::to_string(i);
            const Txyvalues& path = pxy[0];
            const xyrec& p = xy[i];
            const xyrec& q = xy[i + 1];
            polyIntersect->intersects(p.x, p.y, q.x, q.y, path);
            // Positions are along the path as it stood before this segment. After a cut at
            // `limit` the path ends there: only crossings before it are still on the path, and
            // those on its shortened last segment take their share of it.
            const Txyzvalues found = polyIntersect->results;
            const Txyvalues points = polyIntersect->resultsXY;
            double limit = static_cast<double>(path.size() - 1);
            for (size_t r = 0; r < found.size(); ++r) {
                mark = "c " + std::to_string(i) + " " + std::to_string(r);
                double pos = found[r].y;
                // Touching the path's own end, where this segment starts, is no cut.
                if (!(pos < limit) || (r < points.size() && equal(points[r], pxy[0].back())))
                    continue;
                const double lw = std::floor(limit);
                if (std::floor(pos) == lw && limit > lw)
                    pos = lw + (pos - lw) / (limit - lw);
                const double whole = std::floor(pos);
                Txyvalues tail;
                mark = "c " + std::to_string(i) + " " + std::to_string(r) + " cut";
                try {
                    // A crossing at the path's very start cuts nothing: the whole path is then
                    // the loop.
                    if (!splitChain(pxy[0], tail, static_cast<int32_t>(whole), pos - whole))
                        continue;
                    mark += " " + std::to_string(tail.size());
                    tail.push_back(tail.front());
                    pxy.push_back(std::move(tail));
                    result = true;
                } catch (const std::exception&) {
                    r_base::yo(mark);
                    continue;
                }
                limit = found[r].y;
            }
            pxy[0].push_back(q);
        }
    } catch (const std::exception&) {
        r_base::yo("Tlineman splitintoloops: " + mark);
    }
    if (!pxy.empty() && pxy[0].empty())
        pxy.erase(pxy.begin());
    return result;
}

// ---------------------------------------------------------------------------------------------
// Orientation

void TlineMan::CheckClockwise(TpolyXyValues& xy) {
    for (size_t k = 0; k < xy.size(); ++k) {
        const double a = area(xy[k]);
        if ((k == 0 && a < 0) || (k > 0 && a > 0))
            std::reverse(xy[k].begin(), xy[k].end());
    }
}

void TlineMan::CheckClockwiseAndOrder(TpolyXyValues& xy) {
    if (xy.empty())
        return;
    if (xy.size() == 1) {
        if (area(xy[0]) < 0)
            std::reverse(xy[0].begin(), xy[0].end());
        return;
    }
    size_t largest = 0;
    double best = -1;
    for (size_t k = 0; k < xy.size(); ++k) {
        const double a = std::fabs(area(xy[k]));
        if (a > best) {
            best = a;
            largest = k;
        }
    }
    std::swap(xy[0], xy[largest]);
    CheckClockwise(xy);
}

} // namespace qv
