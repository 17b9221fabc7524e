// Buffer zones as polygons against GEOS's buffers of the same shapes (round joins and caps): the
// symmetric difference stays within 1 % of the width times the boundary's length.

#include "TopologyFixture.h"
#include "geometry/GeosPeer.h"

#include "support/TimeRatio.h"
#include "topology/TbufferPolys.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace qv::test::TbufferPolys_test {
namespace {

using testing_geos::TgeosPeer;

// Checks the zones TbufferPolys builds around polygons, lines and points, mostly by building the
// same zone with GEOS and comparing the two. Each test fills a drawing, calls updateBounds before
// the buffer call and reads the zones from a results drawing. GEOS grows or shrinks the same
// shapes, and its differences and unions give the band, core or outside zone that expectSameZone
// compares with. Piece counts, areas and copied properties are checked directly, and the last test
// compares the running time for two sizes of input.
class BufferPolysTest : public TopologyFixture {
protected:
    TgeosPeer geos;
    TbufferPolys bp;

    TgeosPeer::geometry buffer(const GEOSGeometry* g, double v) const {
        // A negative v shrinks a polygon, which is how the tests get the expected core. Quarter
        // circles get 8 segments, and the mitre limit of 5 has no effect with round joins.
        return geos.own(
            GEOSBufferWithStyle_r(geos.h(), g, v, 8, GEOSBUF_CAP_ROUND, GEOSBUF_JOIN_ROUND, 5));
    }
    // The objects' polygons as one GEOS geometry.
    TgeosPeer::geometry polygons(TgobArray& g) const {
        // The xy of every object goes in as one polygon with its holes, whatever the object's
        // type, so g must hold polygons alone.
        TpolyPolyXYvalues all;
        for (int32_t i = 0; i < g.getcount(); ++i)
            all.push_back(g.getItem(i)->xy);
        return geos.read(testing_geos::multiPolygonWkt(all));
    }
};

TEST_F(BufferPolysTest, APolygonGivesItsBandAndOptionallyItsCoreWithItsProperties) {
    TgobArray g;
    g.addColumn("name", "", 1U);
    Tgob* sq = g.add(obPolygon, square(1000, 2000, 100));
    sq->setcol(0, "field");
    sq->styleNumber = 12;
    g.updateBounds();
    const auto whole = geos.read(testing_geos::polygonWkt({square(1000, 2000, 100)}));
    struct Case {
        double width;
        bool keep;
        int32_t pieces;
    };
    // The side is 100, so a width of 10 leaves a core of 80 by 80: two pieces, or one when the
    // core is not kept. A width of 60 is more than half the side, so no core is left and there is
    // one piece even with keep set.
    for (const Case& c : {Case{10, true, 2}, Case{10, false, 1}, Case{60, true, 1}}) {
        SCOPED_TRACE(c.width);
        SCOPED_TRACE(c.keep);
        TgobArray results;
        ASSERT_TRUE(bp.PolygonBuffers(g, TbufferPolys::noField, c.width, results, c.keep));
        ASSERT_EQ(results.getcount(), c.pieces);
        // For the width of 60 this geometry is empty, which makes the difference below the whole
        // square.
        const auto core = buffer(whole.get(), -c.width);
        const auto band = geos.own(GEOSDifference_r(geos.h(), whole.get(), core.get()));
        for (int32_t i = 0; i < results.getcount(); ++i) {
            Tgob& r = *results.getItem(i);
            EXPECT_EQ(r.getcol(0), "field");
            EXPECT_EQ(r.styleNumber, 12);
            const auto piece = geos.read(testing_geos::polygonWkt(r.xy));
            // The band is a ring (the core its hole) until it covers the whole square.
            const bool isBand = r.xy.size() == 2 || c.width >= 50;
            geos.expectSameZone(piece.get(), isBand ? band.get() : core.get(), c.width);
        }
    }
}

TEST_F(BufferPolysTest, AnLShapeEitherWayRoundGivesItsBandCoreAndOutsideZone) {
    // Its middle height runs along its inner corner's edge, and one of the two runs the other
    // way round from the program's own.
    const Txyvalues l = {{1000, 2000}, {1000, 2100}, {1060, 2100}, {1060, 2050},
                         {1120, 2050}, {1120, 2000}, {1000, 2000}};
    const auto whole = geos.read(testing_geos::polygonWkt({l}));
    const auto core = buffer(whole.get(), -10);
    const auto band = geos.own(GEOSDifference_r(geos.h(), whole.get(), core.get()));
    const auto grown = buffer(whole.get(), 10);
    const auto outside = geos.own(GEOSDifference_r(geos.h(), grown.get(), whole.get()));
    for (const bool reversed : {false, true}) {
        SCOPED_TRACE(reversed);
        Txyvalues ring = l;
        if (reversed)
            std::reverse(ring.begin(), ring.end());
        TgobArray g;
        g.add(obPolygon, ring);
        g.updateBounds();
        TgobArray results;
        ASSERT_TRUE(bp.PolygonBuffers(g, TbufferPolys::noField, 10, results, true));
        ASSERT_EQ(results.getcount(), 2);
        for (int32_t i = 0; i < 2; ++i) {
            const Tgob& r = *results.getItem(i);
            const auto piece = geos.read(testing_geos::polygonWkt(r.xy));
            // The band has the core as its hole and so two rings; the piece with a single ring is
            // compared as the core. The order of the two results is left open.
            geos.expectSameZone(piece.get(), r.xy.size() == 2 ? band.get() : core.get(), 10);
        }
        TgobArray g2;
        g2.add(obPolygon, ring);
        g2.updateBounds();
        // results still holds the band and the core from the call above, so the comparison of the
        // whole drawing holds only if ExternalBuffers replaces them.
        ASSERT_TRUE(bp.ExternalBuffers(g2, TbufferPolys::noField, 10, results));
        geos.expectSameZone(polygons(results).get(), outside.get(), 10);
    }
}

TEST_F(BufferPolysTest, AWidthColumnThatIsNotANumberGivesNoBuffer) {
    TgobArray g;
    g.addColumn("width", "", 1U);
    g.add(obPolygon, square(0, 0, 100))->setcol(0, "5");
    g.add(obPolygon, square(200, 0, 100))->setcol(0, "wide");
    g.add(obPolygon, square(400, 0, 100))->setcol(0, "20");
    g.updateBounds();
    TgobArray results;
    // Column 0 supplies the widths here. The expected areas, 10000 - 90 * 90 = 1900 and 10000 - 60
    // * 60 = 6400, belong to widths of exactly 5 and 20, and the square marked "wide" is passed
    // over without stopping the others.
    ASSERT_TRUE(bp.PolygonBuffers(g, 0, 1, results, false));
    ASSERT_EQ(results.getcount(), 2);
    std::vector<double> areas;
    for (int32_t i = 0; i < results.getcount(); ++i)
        areas.push_back(std::fabs(lineman->area(results.getItem(i)->xy)));
    EXPECT_NEAR(areas[0], 100 * 100 - 90 * 90, 1e-4);
    EXPECT_NEAR(areas[1], 100 * 100 - 60 * 60, 1e-4);
    // Nothing at all: false and no results.
    TgobArray none;
    none.addColumn("width", "", 1U);
    none.add(obPolygon, square(0, 0, 100))->setcol(0, "");
    none.updateBounds();
    // results comes in with two objects from the first call, so the count of 0 shows that a
    // failing call empties it too.
    EXPECT_FALSE(bp.PolygonBuffers(none, 0, 1, results, true));
    EXPECT_EQ(results.getcount(), 0);
}

TEST_F(BufferPolysTest, PointsAndLinesMergeTheirZones) {
    struct Case {
        const char* name;
        TpolyXyValues points;
        TpolyXyValues lines;
        int32_t zones;
    };
    // With a radius of 10, zones merge when their sources are less than 20 apart: points 5 apart
    // give one zone, points 30 apart give two. The point (60, 12) lies about 10 from the line's
    // second stretch and merges with it.
    const std::vector<Case> cases = {
        {"two points 5 apart", {{{0, 0}}, {{5, 0}}}, {}, 1},
        {"two points 30 apart", {{{0, 0}}, {{30, 0}}}, {}, 2},
        {"a bent line and a point near it", {{{60, 12}}}, {{{0, 0}, {40, 0}, {60, 30}}}, 1},
        {"a line far from a point", {{{200, 200}}}, {{{0, 0}, {40, 0}, {60, 30}}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgobArray g;
        for (const Txyvalues& p : c.points)
            g.addPoint(p[0].x, p[0].y);
        for (const Txyvalues& l : c.lines)
            g.add(obLine, l);
        // This polygon must add no zone: the expected counts and the GEOS union below leave it
        // out.
        g.add(obPolygon, square(-500, -500, 10));
        g.updateBounds();
        TgobArray results;
        ASSERT_TRUE(bp.LineBuffers(g, TbufferPolys::noField, 10, results));
        EXPECT_EQ(results.getcount(), c.zones);
        std::vector<TgeosPeer::geometry> parts;
        for (const Txyvalues& p : c.points)
            parts.push_back(buffer(geos.read(testing_geos::pointWkt(p[0].x, p[0].y)).get(), 10));
        for (const Txyvalues& l : c.lines)
            parts.push_back(buffer(geos.read(testing_geos::lineWkt(l)).get(), 10));
        // The geometry handle is moved, not copied, and parts[0] exists because each case has at
        // least one point.
        TgeosPeer::geometry all = std::move(parts[0]);
        for (size_t k = 1; k < parts.size(); ++k)
            all = geos.own(GEOSUnion_r(geos.h(), all.get(), parts[k].get()));
        geos.expectSameZone(polygons(results).get(), all.get(), 10);
    }
    // A drawing of polygons only has nothing to buffer here.
    TgobArray polys;
    polys.add(obPolygon, square(0, 0, 10));
    polys.updateBounds();
    TgobArray results;
    EXPECT_FALSE(bp.LineBuffers(polys, TbufferPolys::noField, 10, results));
    EXPECT_EQ(results.getcount(), 0);
}

TEST_F(BufferPolysTest, AnExternalZoneSurroundsNearPolygonsAndLeavesThemOut) {
    TgobArray g;
    g.add(obPolygon, square(0, 0, 50));
    g.add(obPolygon, square(54, 0, 50));
    g.updateBounds();
    TgobArray results;
    ASSERT_TRUE(bp.ExternalBuffers(g, TbufferPolys::noField, 10, results));
    ASSERT_EQ(results.getcount(), 1);
    // The gap between the squares is 54 - 50 = 4, less than twice the width, so their zones join
    // into one. Its three rings are the outline and one hole per square.
    EXPECT_EQ(results.getItem(0)->xy.size(), 3u) << "the two squares are its holes";
    const auto squares = polygons(g);
    const auto grown = buffer(squares.get(), 10);
    const auto zone = geos.own(GEOSDifference_r(geos.h(), grown.get(), squares.get()));
    geos.expectSameZone(polygons(results).get(), zone.get(), 10);
    // A negative width gives nothing.
    EXPECT_FALSE(bp.ExternalBuffers(g, TbufferPolys::noField, -10, results));
}

// Every zone goes into one network: scattered points must cost about the same per point at any
// number.
TEST_F(BufferPolysTest, ScatteredPointsCostLinearTime) {
    const auto run = [&](int n) {
        // n is captured by value because the inner function runs after the outer call has
        // returned.
        return [&, n] {
            TgobArray g;
            for (int i = 0; i < n; ++i)
                g.addPoint((i % 20) * 50.0, (i / 20) * 50.0);
            g.updateBounds();
            TgobArray results;
            // The clock covers the buffering alone; building the drawing is left out. The points
            // stand 50 apart with a radius of 10, so no zones merge and n points must give n
            // zones.
            const double seconds = cpuSeconds(
                [&] { EXPECT_TRUE(bp.LineBuffers(g, TbufferPolys::noField, 10, results)); });
            EXPECT_EQ(results.getcount(), n);
            return seconds;
        };
    };
    (void)run(20)();
    // Four times the points; quadratic work would take sixteen times as long.
    (void)expectRatioBelow(run(100), run(400), 10.0, 3, "four times the points");
}

} // namespace
} // namespace qv::test::TbufferPolys_test
