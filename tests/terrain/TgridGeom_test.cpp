/*
 * Checks the two interpolators of gridded heights, TgridGeom2 and TgridGeom3, and the edge curve
 * TgridEdge. Neither interpolator holds a grid: each raises an event for every node it needs, and
 * GeomGridOwner answers it from a height function while logging the request. The tests compare the
 * results with surfaces whose height, slope and bearing are known in closed form, and use the log
 * to prove which nodes were read and when a cell was reused. The last test compares slope and
 * aspect with gdaldem's output for a hill. Positions are in cell units throughout, so (2.5, 3.25)
 * lies in cell (2, 3).
 */
#include "terrain/TgridGeom.h"

#include "geometry/r_Geom3D.h"
#include "support/Programs.h"
#include "support/TestHome.h"
#include "terrain/GdaldemHill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

// A grid owner that answers every node from a function and records what it was asked.
struct GeomGridOwner {
    std::function<double(int32_t, int32_t)> height;
    // Kept in request order with repeats, so its size counts requests, not distinct nodes.
    std::vector<std::pair<int32_t, int32_t>> asked;

    // The two classes publish the wanted node under different field names, so the sender's type
    // decides which pair to read. The answer must be in requestedZ before returning, as that is
    // where the sender looks for it.
    void want(plat::TObject* sender) {
        if (auto* g2 = dynamic_cast<TgridGeom2*>(sender)) {
            asked.emplace_back(g2->col, g2->row);
            g2->requestedZ = height(g2->col, g2->row);
        } else if (auto* g3 = dynamic_cast<TgridGeom3*>(sender)) {
            asked.emplace_back(g3->requestedcol, g3->requestedrow);
            g3->requestedZ = height(g3->requestedcol, g3->requestedrow);
        }
    }
    // The event holds this object's address, so the owner must outlive the interpolators built on
    // it and must not be moved.
    plat::TNotifyEvent handler() { return {this, &GeomGridOwner::want}; }
};

// Positions spread over a few cells, on nodes, on edges and inside.
const std::vector<std::pair<double, double>> geomProbePositions = {
    {0, 0}, {1, 1}, {2.5, 3.25}, {3.9, 0.1}, {4, 2.5}, {0.3, 0.7}, {5.75, 5.75}, {1.5, 4}};

TEST(TgridGeom, ConstantGridAnswersItsHeightLevel) {
    GeomGridOwner owner{[](int32_t, int32_t) { return 42.5; }, {}};
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        // TgridGeom2 is given the node spacing once, here, while TgridGeom3 gets it as the last
        // argument of getZ. Both need the same value for their slopes to be comparable.
        TgridGeom2 g2(owner.handler(), 10);
        g2.smoothen = smooth;
        TgridGeom3 g3(owner.handler(), "");
        for (const auto& [x, y] : geomProbePositions) {
            // Starts at -1 so that the 0 expected after getCurvedZ must have been written by the
            // call. The bearing is not checked, as level ground has no downhill direction.
            double s = -1;
            double b = 0;
            EXPECT_NEAR(g2.getCurvedZ(s, b, x, y), 42.5, 1e-12);
            EXPECT_EQ(s, 0);
            EXPECT_NEAR(g3.getZ(s, b, x, y, 10), 42.5, 1e-12);
            EXPECT_EQ(s, 0);
        }
    }
}

TEST(TgridGeom, EvaluationsInOneCellAskTheOwnerOnce) {
    GeomGridOwner owner{[](int32_t c, int32_t r) { return c * 3.0 - r; }, {}};
    TgridGeom2 g2(owner.handler(), 1);
    (void)g2.getCurvedZ(2.2, 3.3);
    // Sixteen is the 4 × 4 block of nodes around the cell. The second position is in cell (2, 3)
    // too, so the count must not move.
    EXPECT_EQ(owner.asked.size(), 16u);
    (void)g2.getCurvedZ(2.8, 3.9);
    EXPECT_EQ(owner.asked.size(), 16u);
    // Cell (-1, -1) is a real cell, not the "nothing fetched yet" mark.
    TgridGeom2 fresh(owner.handler(), 1);
    owner.asked.clear();
    // The plane 3c - r gives -4.5 + 1.5 = -3 here. Were -1 taken for the unfetched mark, the new
    // object would skip its fetch and the log would stay empty.
    EXPECT_DOUBLE_EQ(fresh.getCurvedZ(-1.5, -1.5), -1.5 * 3 + 1.5);
    EXPECT_EQ(owner.asked.size(), 16u);

    TgridGeom3 g3(owner.handler(), "");
    owner.asked.clear();
    (void)g3.getZ(5.1, 6.2);
    (void)g3.getZ(5.9, 6.9);
    // TgridGeom3 makes 12 requests for a cell, where TgridGeom2 makes 16; the second position in
    // cell (5, 6) adds none.
    EXPECT_EQ(owner.asked.size(), 12u);
    EXPECT_TRUE(g3.valid);
}

TEST(TgridGeom2, RampIsAnsweredExactlyWithAndWithoutSmoothing) {
    GeomGridOwner owner{[](int32_t c, int32_t) { return static_cast<double>(c); }, {}};
    for (const bool smooth : {false, true}) {
        SCOPED_TRACE(smooth);
        TgridGeom2 g(owner.handler(), 1);
        g.smoothen = smooth;
        for (const auto& [x, y] : geomProbePositions)
            EXPECT_NEAR(g.getCurvedZ(x, y), x, 1e-12) << x << "," << y;
        // Beyond node 0 the cubic of cell 0 is extended: still the ramp.
        EXPECT_NEAR(g.getCurvedZ(-0.5, 0.5), -0.5, 1e-12);
    }
}

TEST(TgridGeom2, NodesExactEdgesFromTheirOwnRowAndNegativePositionsInCellZero) {
    const auto bumpy = [](int32_t c, int32_t r) { return std::sin(c * 1.7) * 5 + r * r * 0.3; };
    GeomGridOwner owner{bumpy, {}};
    TgridGeom2 g(owner.handler(), 1);
    for (int32_t c = -2; c < 4; ++c)
        for (int32_t r = -2; r < 4; ++r)
            EXPECT_DOUBLE_EQ(g.getCurvedZ(c, r), bumpy(c, r));

    // On the southern edge of cell (1, 1) only row 1 counts: changing every other row changes
    // nothing there.
    const double onEdge = g.getCurvedZ(1.4, 1);
    // Row 1 keeps its heights while the others become 100c, so any weight given to another row
    // would shift the result far beyond the tolerance.
    GeomGridOwner other{[&](int32_t c, int32_t r) { return r == 1 ? bumpy(c, r) : 100.0 * c; }, {}};
    TgridGeom2 g2(other.handler(), 1);
    EXPECT_NEAR(g2.getCurvedZ(1.4, 1), onEdge, 1e-12);

    // X = -0.5 is in cell 0, reached with the nodes of columns -1..2, not -2.
    owner.asked.clear();
    // A new object has no cell in hand, so the call has to ask for its nodes and the log shows the
    // full set.
    TgridGeom2 g3(owner.handler(), 1);
    (void)g3.getCurvedZ(-0.5, 0.5);
    EXPECT_EQ(g3.fcol, 0);
    std::set<int32_t> cols;
    for (const auto& a : owner.asked)
        cols.insert(a.first);
    // The set folds the repeated requests of the four rows into the distinct columns.
    EXPECT_EQ(cols, (std::set<int32_t>{-1, 0, 1, 2}));
}

TEST(TgridGeom, CellWithZeroCornersAnswersZero) {
    // Corners of cell (0, 0) are 0, every other node 50.
    GeomGridOwner owner{
        [](int32_t c, int32_t r) { return (c == 0 || c == 1) && (r == 0 || r == 1) ? 0.0 : 50.0; },
        {}};
    TgridGeom2 g(owner.handler(), 1);
    for (const bool smooth : {false, true}) {
        g.smoothen = smooth;
        // The points run across the cell from (0, 0.9) to (0.99, 0.108). The comparison is exact:
        // the neighbours at 50 must not leak in even slightly.
        for (const double f : {0.0, 0.25, 0.5, 0.99})
            EXPECT_EQ(g.getCurvedZ(f, 0.9 - 0.8 * f), 0);
    }
    EXPECT_TRUE(g.isZero);
    // Outside the zero cell the surface is curved as usual.
    EXPECT_NE(g.getCurvedZ(1.5, 0.5), 0);
}

TEST(TgridGeom, TiltedPlaneAndOppositeBearings) {
    // z = 2c + 3r with 10 m nodes: slope atan(sqrt(13) / 10), falling towards (-2, -3).
    GeomGridOwner owner{[](int32_t c, int32_t r) { return 2.0 * c + 3.0 * r; }, {}};
    TgridGeom2 g2(owner.handler(), 10);
    // The height rises by sqrt(2² + 3²) per node of 10 m, so the slope is an angle of about 0.346
    // radians.
    const double wantSlope = std::atan(std::sqrt(13.0) / 10);
    // The column part comes first, so the bearing is measured from the direction of rising rows;
    // here it is about -2.554.
    const double downhill = std::atan2(-2.0, -3.0);
    // The blended surface inverts its edge curves through a table: heights and angles approach
    // the plane's as the table grows.
    struct {
        int32_t steps;
        double height;
        double angle;
    } const tables[] = {{10, 0.05, 0.04}, {400, 1e-4, 1e-3}};
    for (const auto& [steps, heightTol, angleTol] : tables)
        for (const auto& [x, y] : geomProbePositions) {
            SCOPED_TRACE(testing::Message() << steps << ": " << x << "," << y);
            TgridGeom3 g3(owner.handler(), "");
            g3.setSteps(steps);
            double s2 = 0;
            double b2 = 0;
            double s3 = 0;
            double b3 = 0;
            EXPECT_NEAR(g2.getCurvedZ(s2, b2, x, y), 2 * x + 3 * y, 1e-9);
            EXPECT_NEAR(s2, wantSlope, 1e-6);
            EXPECT_NEAR(b2, downhill, 1e-6);
            EXPECT_NEAR(g3.getZ(s3, b3, x, y, 10), 2 * x + 3 * y, heightTol);
            EXPECT_NEAR(s3, wantSlope, angleTol);
            // TgridGeom3 reports the uphill bearing, half a turn from TgridGeom2's. The remainder
            // folds whole turns away, so a difference of π or of -π gives 0 alike.
            EXPECT_NEAR(std::remainder(b3 - b2 - std::numbers::pi, 2 * std::numbers::pi), 0,
                        angleTol);
        }
}

TEST(TgridGeom3, ProbesNearTheUpperEdgeStayInTheCell) {
    GeomGridOwner owner{[](int32_t c, int32_t r) { return 2.0 * c + 3.0 * r; }, {}};
    TgridGeom3 g(owner.handler(), "");
    double s = 0;
    double b = 0;
    (void)g.getZ(s, b, 3.99995, 2.99995, 10);
    // Cell (3, 2) reads columns 2..5 and rows 1..4; the next cell over would read column 6 or row
    // 5.
    for (const auto& a : owner.asked) {
        EXPECT_LE(a.first, 5);
        EXPECT_LE(a.second, 4);
    }
    // The cell held after the call must still be the one containing the position, which lies only
    // 0.00005 short of the next.
    EXPECT_EQ(g.lastCol, 3);
    EXPECT_EQ(g.lastRow, 2);
    // Keeping the probes inside the cell must not flatten the result: the plane is tilted, so a
    // slope has to remain.
    EXPECT_GT(s, 0);
}

TEST(TgridGeom3, StepsMissingNodesAndEdges) {
    // Node (2, 2) answers -999, which counts as a missing height.
    GeomGridOwner owner{[](int32_t c, int32_t r) { return c == 2 && r == 2 ? -999.0 : 1.0; }, {}};
    TgridGeom3 g(owner.handler(), "");
    EXPECT_EQ(g.steps(), 10);
    g.setSteps(4);
    // A count of 4 is refused and the former one stays.
    EXPECT_EQ(g.steps(), 10);
    // The table holds both ends of the edge, so it has one entry more than there are steps: 11 for
    // 10, 26 for 25.
    EXPECT_EQ(g.topE.xy.size(), 11u);
    g.setSteps(25);
    EXPECT_EQ(g.leftE.xy.size(), 26u);
    (void)g.getZ(1.5, 1.5);
    // Node (2, 2) is a corner of cell (1, 1), so the cell is invalid. Cell (5, 5) lies clear of
    // it, and `valid` must recover there.
    EXPECT_FALSE(g.valid);
    (void)g.getZ(5.5, 5.5);
    EXPECT_TRUE(g.valid);

    // An edge with equal control heights is level; one rising steadily meets its end heights.
    TgridEdge e;
    e.init(10, 4, 4, 4, 4);
    double chord = 0;
    EXPECT_DOUBLE_EQ(e.findZ(0.3, chord), 4);
    // The curve starts at the first control height and ends at the last, so findZ gives 0 and 3 at
    // the ends. On this steady rise `chord`, filled in by the call, comes out as 3.
    e.init(10, 0, 1, 2, 3);
    EXPECT_NEAR(e.findZ(0, chord), 0, 1e-12);
    EXPECT_NEAR(e.findZ(1, chord), 3, 1e-12);
    EXPECT_DOUBLE_EQ(chord, 3);
}

TEST(TgridGeom, PositionsFarBeyondAnyGridAnswerWithoutOverflow) {
    GeomGridOwner owner{[](int32_t, int32_t) { return 5.0; }, {}};
    TgridGeom2 g2(owner.handler(), 1);
    g2.smoothen = true;
    TgridGeom3 g3(owner.handler(), "");
    // None of these fits an int32_t, and converting such a double directly is undefined behaviour.
    // NaN also fails every ordered comparison, so a plain range check written the wrong way round
    // would let it through.
    for (const double far : {3.4e37, -4.1e41, std::numeric_limits<double>::quiet_NaN()}) {
        (void)g2.getCurvedZ(far, 2.5);
        (void)g2.getCurvedZ(far, far);
        (void)g3.getZ(2.5, far);
    }
    for (const auto& [c, r] : owner.asked) {
        // Indices near 2^30 leave room to add neighbour offsets without overflowing int32_t.
        EXPECT_LE(std::abs(c), (1 << 30) + 4);
        EXPECT_LE(std::abs(r), (1 << 30) + 4);
    }
    // Without this the loop above would pass on an empty log.
    EXPECT_FALSE(owner.asked.empty());
}

TEST(TgridGeom2, FacetsSplitAlongTheDiagonal) {
    GeomGridOwner owner{[](int32_t c, int32_t r) { return c == 1 && r == 1 ? 4.0 : 0.0; }, {}};
    TgridGeom2 g(owner.handler(), 1);
    // South-west triangle: corners 0, 0, 0. North-east: rises to 4 at (1, 1).
    EXPECT_DOUBLE_EQ(g.facetZ(0.2, 0.3), 0);
    // The north-east facet is 4(x + y - 1), so (0.75, 0.75) gives 2; bilinear blending of the
    // corners would give 2.25.
    EXPECT_DOUBLE_EQ(g.facetZ(0.75, 0.75), 2);
    EXPECT_DOUBLE_EQ(g.facetZ(1 - 1e-9, 1 - 1e-9), 4 * (1 - 1e-9) - 4 * 1e-9);
}

// A smooth hill given to GDAL: the slope and aspect of the curved surface at interior nodes
// match gdaldem's (Horn's 3 × 3 differences).
std::vector<double> readAscValues(const std::string& path, int& cols, int& rows, double& nodata) {
    std::ifstream in(path);
    std::string key;
    // A file that cannot be opened leaves these at 0 and the result empty, which the caller's
    // assertions catch.
    cols = rows = 0;
    nodata = -9999;
    std::vector<double> v;
    while (in >> key) {
        if (key == "ncols" || key == "NCOLS") {
            in >> cols;
        } else if (key == "nrows" || key == "NROWS") {
            in >> rows;
        } else if (key == "NODATA_value" || key == "nodata_value") {
            in >> nodata;
        } else if (std::isalpha(static_cast<unsigned char>(key[0]))) {
            std::string skip;
            in >> skip;
        } else {
            // The first token that does not start with a letter opens the data. It has already
            // been read as text, so it is converted here, and the inner loop takes the rest until
            // the stream fails, which ends the outer loop too.
            v.push_back(std::stod(key));
            double x = 0;
            while (in >> x)
                v.push_back(x);
        }
    }
    return v;
}

TEST(TgridGeom2, SlopeAndAspectMatchGdaldemOnAHill) {
    test::TestHome home;
    const std::string failed = test::makeGdaldemHill(home);
    ASSERT_EQ(failed, "");
    int cols = 0;
    int rows = 0;
    double nodata = 0;
    const auto slopes = readAscValues(home.path() + "slope.asc", cols, rows, nodata);
    ASSERT_EQ(cols, test::hillSide);
    ASSERT_EQ(rows, test::hillSide);
    // The lookups below index without bounds checks, so both files must be known to hold a full
    // square first.
    ASSERT_EQ(slopes.size(), static_cast<size_t>(cols * rows));
    const auto aspects = readAscValues(home.path() + "aspect.asc", cols, rows, nodata);
    ASSERT_EQ(aspects.size(), slopes.size());
    // gdaldem's files hold the north row first.
    const auto at = [](int32_t c, int32_t r) {
        // Row 0 is the southernmost in the grid but the last in the file. With a side of 5, node
        // (2, 0) would be entry 4 * 5 + 2 = 22.
        return static_cast<size_t>((test::hillSide - 1 - r) * test::hillSide + c);
    };

    GeomGridOwner owner{test::hillHeight, {}};
    TgridGeom2 g(owner.handler(), test::hillCell);
    const test::HillComparison k = test::compareWithGdaldem(
        [&](int32_t c, int32_t r, double& s, double& b) { (void)g.getCurvedZ(s, b, c, r); },
        [&](int32_t c, int32_t r) { return slopes[at(c, r)]; },
        [&](int32_t c, int32_t r) { return aspects[at(c, r)]; });
    // Guards the two limits below against passing because hardly any nodes were compared.
    EXPECT_GT(k.compared, 1000);
    EXPECT_LT(k.worstSlope, 0.5);
    EXPECT_LT(k.worstAspect, 2.0);
}

} // namespace
} // namespace qv
