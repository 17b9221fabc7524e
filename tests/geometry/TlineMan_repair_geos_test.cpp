// Polygon repair and stitching against GEOS, on random data from a fixed seed: the polygons that
// CheckPolygon makes of loose rings are valid and cover what GEOS's buildArea makes of the same
// rings; stitched pieces are the lines that GEOS's lineMerge makes of them.

#include "GeosPeer.h"
#include "LineManTestSupport.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::TlineMan_repair_geos_test {
namespace {

using testing_geos::TgeosPeer;
using testing_lm::starRing;
using testing_lm::TrandomSource;

class RepairGeosTest : public testing_lm::LineManTest {
protected:
    TgeosPeer geos;
    TrandomSource rnd{16180};
};

// Groups CheckPolygon's output into polygons: each clockwise ring starts one, the anticlockwise
// rings after it are its holes.
TpolyPolyXYvalues polygonsOf(TlineMan& lm, const TpolyXyValues& rings) {
    TpolyPolyXYvalues polys;
    for (const Txyvalues& ring : rings) {
        if (lm.area(ring) > 0 || polys.empty())
            polys.emplace_back();
        polys.back().push_back(ring);
    }
    return polys;
}

TEST_F(RepairGeosTest, CheckPolygonMakesValidPolygonsThatBuildAreaAgreesWith) {
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        // Nests of concentric rings (outer, hole, island, hole of the island ...) far apart from
        // each other, each ring running either way, all shuffled.
        TpolyXyValues rings;
        const int nests = 1 + round % 7;
        for (int c = 0; c < nests; ++c) {
            const double cx = 1000.0 * c + rnd.next(-100, 100);
            const double cy = rnd.next(-1e5, 1e5);
            const int depth = 1 + static_cast<int>(rnd.next(0, 5));
            // Radii halve from ring to ring and twelve vertices or more keep each ring's chords
            // outside the next ring: no two rings cross.
            for (int k = 0; k < depth; ++k) {
                const double r = 400.0 / (1 << k);
                rings.push_back(starRing(rnd, cx, cy, 0.8 * r, 0.95 * r,
                                         12 + static_cast<int>(rnd.next(0, 40)), rnd.next() < 0.5));
            }
        }
        for (size_t i = rings.size(); i > 1; --i)
            std::swap(rings[i - 1],
                      rings[static_cast<size_t>(rnd.next(0, static_cast<double>(i)))]);

        const auto built =
            geos.own(GEOSBuildArea_r(geos.h(), geos.read(testing_geos::multiLineWkt(rings)).get()));
        ASSERT_NE(built, nullptr);

        TpolyXyValues repaired = rings;
        lm.CheckPolygon(repaired);
        ASSERT_EQ(repaired.size(), rings.size());
        const TpolyPolyXYvalues polys = polygonsOf(lm, repaired);
        for (const TpolyXyValues& poly : polys)
            for (size_t k = 1; k < poly.size(); ++k)
                EXPECT_LT(lm.area(poly[k]), 0) << "holes run anticlockwise";
        const auto ours = geos.read(testing_geos::multiPolygonWkt(polys));
        ASSERT_NE(ours, nullptr);
        EXPECT_EQ(geos.invalidReason(ours.get()), "");
        const double area = geos.area(built.get());
        EXPECT_NEAR(geos.area(ours.get()), area, area * 1e-12);
        EXPECT_LE(geos.symDifferenceArea(ours.get(), built.get()), area * 1e-9);
    }
}

// A line in a form that does not depend on its direction or, for a ring, on where it starts.
Txyvalues canonical(Txyvalues xy) {
    const bool ring = xy.size() > 2 && xy.front() == xy.back();
    const auto less = [](const xyrec& a, const xyrec& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    };
    if (ring) {
        xy.pop_back();
        std::rotate(xy.begin(), std::min_element(xy.begin(), xy.end(), less), xy.end());
        Txyvalues back{xy.front()};
        back.insert(back.end(), xy.rbegin(), xy.rend() - 1);
        if (std::lexicographical_compare(back.begin(), back.end(), xy.begin(), xy.end(), less))
            xy = back;
        xy.push_back(xy.front());
    } else {
        Txyvalues back(xy.rbegin(), xy.rend());
        if (std::lexicographical_compare(back.begin(), back.end(), xy.begin(), xy.end(), less))
            xy = back;
    }
    return xy;
}

std::vector<Txyvalues> canonicalSet(const TpolyXyValues& lines) {
    std::vector<Txyvalues> out;
    for (const Txyvalues& xy : lines)
        out.push_back(canonical(xy));
    std::sort(out.begin(), out.end(), [](const Txyvalues& a, const Txyvalues& b) {
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(),
            [](const xyrec& p, const xyrec& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); });
    });
    return out;
}

TpolyXyValues linesOf(const TgeosPeer& geos, const GEOSGeometry* g) {
    TpolyXyValues lines;
    const int n = GEOSGetNumGeometries_r(geos.h(), g);
    for (int i = 0; i < n; ++i) {
        const GEOSGeometry* part = GEOSGetGeometryN_r(geos.h(), g, i);
        const GEOSCoordSequence* seq = GEOSGeom_getCoordSeq_r(geos.h(), part);
        unsigned int size = 0;
        GEOSCoordSeq_getSize_r(geos.h(), seq, &size);
        Txyvalues xy(size);
        for (unsigned int k = 0; k < size; ++k) {
            GEOSCoordSeq_getX_r(geos.h(), seq, k, &xy[k].x);
            GEOSCoordSeq_getY_r(geos.h(), seq, k, &xy[k].y);
        }
        lines.push_back(std::move(xy));
    }
    return lines;
}

// Pieces of random walks and rings, cut at random vertices, with junctions of three and four
// pieces, shuffled and turned at random. Both join exactly where two pieces meet and nowhere else.
TEST_F(RepairGeosTest, StitchLinesMatchesLineMerge) {
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TpolyXyValues pieces;
        const auto walk = [&](xyrec from, int n) {
            Txyvalues xy{from};
            for (int k = 1; k < n; ++k)
                xy.push_back({xy.back().x + rnd.next(-10, 10), xy.back().y + rnd.next(-10, 10)});
            return xy;
        };
        const auto cut = [&](const Txyvalues& xy) {
            size_t start = 0;
            for (size_t k = 1; k < xy.size(); ++k) {
                if (k + 1 == xy.size() || rnd.next() < 0.3) {
                    pieces.emplace_back(xy.begin() + static_cast<std::ptrdiff_t>(start),
                                        xy.begin() + static_cast<std::ptrdiff_t>(k) + 1);
                    start = k;
                }
            }
        };
        for (int c = 0; c < 60; ++c) {
            const xyrec origin{rnd.next(0, 1e4), rnd.next(0, 1e4)};
            const double kind = rnd.next();
            if (kind < 0.5) {
                cut(walk(origin, 2 + static_cast<int>(rnd.next(0, 30))));
            } else if (kind < 0.75) {
                Txyvalues ring = walk(origin, 3 + static_cast<int>(rnd.next(0, 30)));
                ring.push_back(ring.front());
                cut(ring);
            } else {
                const int arms = 3 + static_cast<int>(rnd.next(0, 2));
                for (int a = 0; a < arms; ++a)
                    cut(walk(origin, 2 + static_cast<int>(rnd.next(0, 10))));
            }
        }
        for (size_t i = pieces.size(); i > 1; --i)
            std::swap(pieces[i - 1],
                      pieces[static_cast<size_t>(rnd.next(0, static_cast<double>(i)))]);
        for (Txyvalues& piece : pieces)
            if (rnd.next() < 0.5)
                std::reverse(piece.begin(), piece.end());

        const auto merged = geos.own(
            GEOSLineMerge_r(geos.h(), geos.read(testing_geos::multiLineWkt(pieces)).get()));
        ASSERT_NE(merged, nullptr);
        TpolyXyValues stitched = pieces;
        lm.StitchLines(stitched, 1e-9);
        EXPECT_EQ(canonicalSet(stitched), canonicalSet(linesOf(geos, merged.get())));
    }
}

} // namespace
} // namespace qv::TlineMan_repair_geos_test
