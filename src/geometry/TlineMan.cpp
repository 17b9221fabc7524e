#include "geometry/TlineMan.h"

#include "geometry/Ttrig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <utility>
#include <vector>

namespace qv {

TlineMan* lineman = nullptr;

namespace {

// Work record of one ring while rings are sorted into polygons.
struct looprec {
    int32_t parent = -1;
    double minx = 0;
    double miny = 0;
    double maxx = 0;
    double maxy = 0;
    double area = 0;
    bool hasChildren = false;
};

} // namespace

TlineMan::TlineMan() = default;

TlineMan::~TlineMan() = default;

// --- Ring nesting ---

void TlineMan::ParentPolys(const TpolyXyValues& xy, TpolyPolyXYvalues& polys) {
    ParentPolys(xy, polys, true);
}

void TlineMan::ParentPolys(const TpolyXyValues& xy, TpolyPolyXYvalues& polys,
                           bool saveInnerIslands) {
    polys.clear();
    if (xy.empty())
        return;
    setproc("ParentPolys");
    try {
        seterr("a");
        TpolyXyValues rings = xy;
        for (Txyvalues& ring : rings)
            closeLoop(ring);
        if (rings.size() == 1) {
            if (area(rings[0]) < 0)
                std::reverse(rings[0].begin(), rings[0].end());
            polys.push_back(std::move(rings));
            setproc("");
            return;
        }

        seterr("b");
        std::vector<looprec> loops(rings.size());
        for (size_t i = 0; i < rings.size(); ++i) {
            looprec& r = loops[i];
            bounds(r.minx, r.miny, r.maxx, r.maxy, rings[i]);
            r.area = area(rings[i]);
        }

        // Test point: a point of the boundary that is no vertex, 0.12345 of the way along the
        // first segment whose x increases. A ring without such a segment has no test point and
        // so no parent.
        seterr("c");
        std::vector<bool> hasTestPoint(rings.size(), false);
        Txyvalues testPoint(rings.size());
        for (size_t i = 0; i < rings.size(); ++i) {
            const Txyvalues& ring = rings[i];
            for (size_t f = 0; f + 1 < ring.size(); ++f) {
                if (ring[f].x < ring[f + 1].x) {
                    testPoint[i] = {ring[f].x + (ring[f + 1].x - ring[f].x) * 0.12345,
                                    ring[f].y + (ring[f + 1].y - ring[f].y) * 0.12345};
                    hasTestPoint[i] = true;
                    break;
                }
            }
        }

        // A ring's parent is the smallest ring larger than it that holds its test point; of
        // equal areas the lower index wins.
        seterr("d");
        for (size_t a = 0; a < rings.size(); ++a) {
            if (!hasTestPoint[a])
                continue;
            looprec& ra = loops[a];
            for (size_t b = 0; b < rings.size(); ++b) {
                if (b == a)
                    continue;
                const looprec& rb = loops[b];
                if (!(std::fabs(ra.area) < std::fabs(rb.area)) ||
                    !trig->BoxesIntersect(ra.minx, ra.miny, ra.maxx, ra.maxy, rb.minx, rb.miny,
                                          rb.maxx, rb.maxy))
                    continue;
                if (ra.parent >= 0 &&
                    !(std::fabs(loops[static_cast<size_t>(ra.parent)].area) > std::fabs(rb.area)))
                    continue;
                if (inLoop(testPoint[a].x, testPoint[a].y, rings[b]))
                    ra.parent = static_cast<int32_t>(b);
            }
        }
        for (const looprec& r : loops)
            if (r.parent >= 0)
                loops[static_cast<size_t>(r.parent)].hasChildren = true;

        seterr("e");
        for (size_t i = 0; i < rings.size(); ++i) {
            const looprec& r = loops[i];
            if (!(r.parent < 0 || r.hasChildren || saveInnerIslands))
                continue;
            TpolyXyValues polygon;
            polygon.push_back(rings[i]);
            if (r.area < 0)
                std::reverse(polygon[0].begin(), polygon[0].end());
            for (size_t j = 0; j < rings.size(); ++j) {
                if (loops[j].parent != static_cast<int32_t>(i))
                    continue;
                polygon.push_back(rings[j]);
                if (loops[j].area > 0)
                    std::reverse(polygon.back().begin(), polygon.back().end());
            }
            polys.push_back(std::move(polygon));
        }
    } catch (const std::exception&) {
        log("ParentPolys error: " + ferr);
    }
    setproc("");
}

} // namespace qv
