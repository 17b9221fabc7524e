// The vector operations engine on small drawings: captions of the codes, the buffer width
// offered, the conversions and networks of the transform menu, and the polygons it builds checked
// against GEOS.

#include "geometry/GeosPeer.h"
#include "topology/TopologyFixture.h"

#include "topology/TbufferPolys.h"
#include "utilities/r_utilityVec.h"

#include <cmath>
#include <numbers>

namespace qv {
namespace {

using test::square;
using test::TopologyFixture;
using testing_geos::TgeosPeer;

// The engine snaps coordinates to a fine grid first: equal within a micrometre.
void expectAt(const xyrec& got, double x, double y) {
    EXPECT_NEAR(got.x, x, 1e-6);
    EXPECT_NEAR(got.y, y, 1e-6);
}

// Each test gets a fresh fixture and so a fresh engine. Within one test the engine's fields, such
// as dx or clipx1, stay set from one Transform to the next. GEOS gives expected shapes that do not
// come from the engine itself.
class UtilityVecTest : public TopologyFixture {
protected:
    TgeosPeer geos;
    TutilityVec engine;

    static Tgob& put(TgobArray& g, int32_t type, const TpolyXyValues& parts,
                     const std::string& caption = "") {
        Tgob* gob = g.add(type, parts);
        gob->fcaption = caption;
        gob->updateBounds();
        return *gob;
    }
    // Adds up each polygon on its own, so ground covered twice counts twice; a sum above the area
    // of the union betrays overlapping pieces. Other object types are skipped.
    static double polygonArea(TgobArray& g) {
        double a = 0;
        for (int32_t i = 0; i < g.getcount(); ++i)
            if (g.getItem(i)->obType() == obPolygon)
                a += g.getItem(i)->getarea();
        return a;
    }
    // Copies the polygons through text into one multipolygon, so the result keeps the state g had
    // at the call. Overlapping polygons make a multipolygon GEOS does not count as valid, so such
    // input goes through a unary union before it is measured.
    TgeosPeer::geometry asGeos(TgobArray& g) {
        TpolyPolyXYvalues polys;
        for (int32_t i = 0; i < g.getcount(); ++i)
            if (g.getItem(i)->obType() == obPolygon)
                polys.push_back(g.getItem(i)->xy);
        return geos.read(testing_geos::multiPolygonWkt(polys));
    }
};

TEST(VecCodetoStr, CaptionsAndTheTransformFallback) {
    // A code of one or two digits names a group; a longer one puts a two-digit entry number behind
    // its group, so 1401 is entry 1 of group 14.
    const std::vector<std::pair<int32_t, std::string>> cases{
        {3, "extract objects"},
        {5, "polygon topology"},
        {6, "clip"},
        {7, "intersect files"},
        {8, "inherit attributes"},
        {9, "buffer zones"},
        {10, "transform"},
        {11, "amend labels"},
        {12, "eliminate duplicates"},
        {13, "merge two files"},
        {14, "resample lines"},
        {301, "extract objects by criteria"},
        {302, "extract and separate all objects by value"},
        {501, "eliminate overlaps and slivers"},
        {502, "hierarchy"},
        {503, "snap gaps"},
        {504, "merge polygons by criteria"},
        {505, "outside boundary of polygons"},
        {601, "clip to box"},
        {602, "clip to polygons"},
        {801, "from polygons"},
        {802, "from lines (mid-points)"},
        {803, "from points"},
        {901, "buffer zones around lines and points"},
        {902, "buffer zones inside polygons"},
        {903, "buffer zones outside polygons"},
        {1001, "polygons to seed points"},
        {1003, "polygon and line vertices to points"},
        {1004, "points to a line"},
        {1007, "lines to polygons"},
        {1008, "polygons to lines"},
        {1009, "well formed polygons to lines"},
        {1010, "bad or uncertain polygons to lines"},
        {1011, "shift coordinates"},
        {1012, "stretch or rotate coordinates"},
        {1013, "stitch lines together"},
        {1014, "spaghetti"},
        {1016, "merge adjacent polygons"},
        {1017, "make polygons square"},
        {1018, "points to circles"},
        {1021, "polygons and lines to points"},
        {1101, "rotate labels"},
        {1102, "shift location of labels"},
        {1103, "set justification of labels"},
        {1104, "reduce number of labels"},
        {1105, "set all default captions"},
        {1107, "ensure polygon labels are inside"},
        {1108, "set line labels along line"},
        {1109, "restore all labels to their default position"},
        {1110, "set labels to \"what3words\" values"},
        {1111, "set arrows to one type"},
        {1401, "uniform spacing"},
        {1402, "keep existing vertices"},
        {1601, "convert text objects to points"},
        {1602, "convert points to text objects"},
        {1603, "set height of text objects"},
        {1604, "set rotation of text objects"},
        {1605, "set justification of text objects"},
        // Codes without a caption of their own read as group 10.
        {4, "transform"},
        {15, "transform"},
        {16, "transform"},
        {1002, "transform"},
        {1005, "transform"},
        {1006, "transform"},
        {1015, "transform"},
        {1019, "transform"},
        {1020, "transform"},
        {1106, "transform"},
        {-3, "transform"},
    };
    for (const auto& [code, want] : cases)
        EXPECT_EQ(r_utilityVec::VecCodetoStr(code), want) << code;
}

TEST(ProposedBufferWidth, StepsOfOneTwoAndAHalfFive) {
    struct Case {
        double w, h, want;
    };
    // The wanted widths fit a twentieth of the longer side, raised to the next 1, 2.5 or 5 times a
    // power of ten. 4000 / 20 = 200 goes up to 250; 20 / 20 = 1 stays, while 21 / 20 = 1.05 goes
    // up to 2.5. The shorter side does not count: 20 by 5 still gives 1. An empty extent gives 1,
    // not 0.
    const std::vector<Case> cases{
        {4000, 1000, 250}, {0, 0, 1},    {20, 5, 1},      {21, 0, 2.5},
        {200, 0, 10},      {201, 0, 25}, {0, 1e6, 50000},
    };
    // The box starts at (100, 200), so a width taken from the coordinates instead of their
    // differences would fail, first of all in the case of size 0.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(r_utilityVec::proposedBufferWidth(100, 200, 100 + c.w, 200 + c.h), c.want)
            << c.w << " x " << c.h;
}

TEST_F(UtilityVecTest, ConversionsBetweenPointsLinesPolygonsAndTexts) {
    {
        TgobArray g;
        put(g, obPolygon, {square(0, 0, 10)}, "sq");
        put(g, obLine, {{{20, 0}, {25, 0}, {30, 5}}}, "ln");
        put(g, obPoint, {{{40, 40}}}, "pt");
        ASSERT_TRUE(engine.Transform(g, 1003));
        // 4 + 3 + 1 points: the square gives each corner once, without a closing vertex, the line
        // gives three and the point stays. They keep the order of their sources: 0 to 3 from the
        // square, 4 to 6 from the line, 7 the old point.
        ASSERT_EQ(g.getcount(), 8);
        EXPECT_EQ(g.getItem(0)->obType(), obPoint);
        EXPECT_EQ(g.getItem(3)->caption(), "sq");
        EXPECT_EQ(g.getItem(4)->caption(), "ln");
        expectAt(g.getItem(6)->xy[0][0], 30, 5);
        EXPECT_EQ(g.getItem(7)->caption(), "pt");
    }
    {
        TgobArray g;
        put(g, obPoint, {{{0, 0}}}, "first");
        put(g, obLine, {{{5, 5}, {6, 6}}}, "kept");
        put(g, obPoint, {{{10, 0}}}, "second");
        // The points join in the order they stand in g, although a line lies between them. Both
        // are removed, the old line moves up to index 0 and the new one comes last.
        ASSERT_TRUE(engine.Transform(g, 1004));
        ASSERT_EQ(g.getcount(), 2);
        EXPECT_EQ(g.getItem(0)->caption(), "kept");
        const Tgob& line = *g.getItem(1);
        EXPECT_EQ(line.obType(), obLine);
        EXPECT_EQ(line.caption(), "first");
        ASSERT_EQ(line.xy.size(), 1U);
        ASSERT_EQ(line.xy[0].size(), 2U);
        expectAt(line.xy[0][0], 0, 0);
        expectAt(line.xy[0][1], 10, 0);
    }
    {
        TgobArray g;
        put(g, obPolygon, {square(0, 0, 10)}, "sq");
        ASSERT_TRUE(engine.Transform(g, 1001));
        const Tgob& p = *g.getItem(0);
        EXPECT_EQ(p.obType(), obPoint);
        EXPECT_EQ(p.caption(), "sq");
        EXPECT_TRUE(lineman->inPolygon(p.xy[0][0].x, p.xy[0][0].y, {square(0, 0, 10)}));
    }
    {
        TgobArray g;
        put(g, obPoint, {{{0, 0}}});
        put(g, obPoint, {{{400, 100}}});
        g.getItem(1)->labelRotation = 30;
        ASSERT_TRUE(engine.Transform(g, 1602));
        EXPECT_EQ(g.getItem(1)->obType(), obText);
        // The points span 400 by 100, and the height wanted is a hundredth of the longer side.
        EXPECT_DOUBLE_EQ(g.getItem(1)->textheight, 4);
        EXPECT_DOUBLE_EQ(g.getItem(1)->textrotation, 30);
        ASSERT_TRUE(engine.Transform(g, 1601));
        EXPECT_EQ(g.getItem(1)->obType(), obPoint);
        ASSERT_EQ(g.getItem(1)->xy.size(), 1U);
        ASSERT_EQ(g.getItem(1)->xy[0].size(), 1U);
        expectAt(g.getItem(1)->xy[0][0], 400, 100);
    }
}

TEST_F(UtilityVecTest, CodesWithoutEngineWorkOnlyTidyAndNoBufferCodeIsRefused) {
    TgobArray g;
    put(g, obPolygon, {square(0, 0, 10)});
    // 1018, 504 and 1008 have captions of their own, yet Transform changes nothing here and still
    // returns true, so true does not mean that the drawing changed. The vertices are compared
    // exactly: whole numbers come through the tidying unaltered.
    for (const int32_t code : {1018, 504, 1008, 10}) {
        EXPECT_TRUE(engine.Transform(g, code)) << code;
        EXPECT_EQ(g.getcount(), 1);
        EXPECT_EQ(g.getItem(0)->xy, (TpolyXyValues{square(0, 0, 10)}));
    }
    EXPECT_FALSE(engine.doBuffer(g, 904, true, 5, TbufferPolys::noField));
    EXPECT_EQ(g.getcount(), 1);
}

TEST_F(UtilityVecTest, NetworksOfLines) {
    // A well formed network of four lines round a square.
    TgobArray net;
    put(net, obLine, {{{0, 0}, {0, 10}}});
    put(net, obLine, {{{0, 10}, {10, 10}}});
    put(net, obLine, {{{10, 10}, {10, 0}}});
    put(net, obLine, {{{10, 0}, {0, 0}}});
    ASSERT_TRUE(engine.Transform(net, 1007));
    ASSERT_EQ(net.getcount(), 1);
    EXPECT_NEAR(polygonArea(net), 100, 1e-6);

    // Two lines end to end stitched into one.
    TgobArray stitch;
    put(stitch, obLine, {{{0, 0}, {5, 0}}}, "a");
    put(stitch, obLine, {{{5, 0}, {5, 7}}}, "b");
    ASSERT_TRUE(engine.Transform(stitch, 1013));
    ASSERT_EQ(stitch.getcount(), 1);
    EXPECT_NEAR(stitch.getItem(0)->getlength(), 12, 1e-9);

    // Spaghetti: a hash of crossing lines becomes the faces of GEOS's polygonised noding.
    TgobArray hash;
    // The lines overshoot the 10 by 10 square by 2 and have no vertices where they cross, so the
    // engine must split them itself. The line at y = 5 cuts the square into two faces; the loose
    // ends bound nothing.
    put(hash, obLine, {{{-2, 0}, {12, 0}}});
    put(hash, obLine, {{{-2, 10}, {12, 10}}});
    put(hash, obLine, {{{0, -2}, {0, 12}}});
    put(hash, obLine, {{{10, -2}, {10, 12}}});
    put(hash, obLine, {{{-2, 5}, {12, 5}}});
    // Copied now, because polygonsFromSpaghetti puts its polygons into hash in place of the lines.
    TpolyXyValues lines;
    for (int32_t i = 0; i < hash.getcount(); ++i)
        lines.push_back(hash.getItem(i)->xy[0]);
    engine.polygonsFromSpaghetti(hash);
    // The unary union cuts the lines at their crossings. The polygoniser needs that, as it joins
    // edges only where their end points meet.
    const auto noded =
        geos.own(GEOSUnaryUnion_r(geos.h(), geos.read(testing_geos::multiLineWkt(lines)).get()));
    const GEOSGeometry* parts[] = {noded.get()};
    const auto faces = geos.own(GEOSPolygonize_r(geos.h(), parts, 1));
    EXPECT_EQ(hash.getcount(), GEOSGetNumGeometries_r(geos.h(), faces.get()));
    EXPECT_NEAR(geos.symDifferenceArea(asGeos(hash).get(), faces.get()), 0, 1e-6);
}

TEST_F(UtilityVecTest, FromOverlappingPolygonsDropsAnEnclosedGap) {
    // Four overlapping bars round a 10 by 10 hole, plus a square overlapping one of them.
    TgobArray g;
    const auto rect = [](double x1, double y1, double x2, double y2) {
        return TpolyXyValues{{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}}};
    };
    put(g, obPolygon, rect(0, 0, 30, 10));
    put(g, obPolygon, rect(0, 20, 30, 30));
    put(g, obPolygon, rect(0, 0, 10, 30));
    put(g, obPolygon, rect(20, 0, 30, 30));
    put(g, obPolygon, rect(25, 25, 35, 35));
    const auto before = asGeos(g);
    const auto whole = geos.own(GEOSUnaryUnion_r(geos.h(), before.get()));
    // GEOS's faces of the polygons' noded boundaries that lie inside one of them.
    const auto boundaries = geos.own(GEOSBoundary_r(geos.h(), before.get()));
    const auto noded = geos.own(GEOSUnaryUnion_r(geos.h(), boundaries.get()));
    const GEOSGeometry* parts[] = {noded.get()};
    const auto faces = geos.own(GEOSPolygonize_r(geos.h(), parts, 1));
    // The boundaries are noded, so a face lies wholly inside or wholly outside the union and one
    // inner point decides. The hole is a face too and drops out here. GEOSContains_r answers 2 on
    // an error, hence the comparison with 1.
    int covered = 0;
    for (int i = 0; i < GEOSGetNumGeometries_r(geos.h(), faces.get()); ++i) {
        const auto inner =
            geos.own(GEOSPointOnSurface_r(geos.h(), GEOSGetGeometryN_r(geos.h(), faces.get(), i)));
        covered += GEOSContains_r(geos.h(), whole.get(), inner.get()) == 1;
    }
    engine.polygonsFromOverlaps(g);
    EXPECT_EQ(g.getcount(), covered);
    // The pieces do not overlap and cover the union, hole excluded.
    EXPECT_NEAR(polygonArea(g), geos.area(whole.get()), 1e-6);
    // The bars fill a 30 by 30 square except for its 10 by 10 hole, 800. The extra square adds 100
    // less the 5 by 5 corner the bars already cover, giving 875.
    EXPECT_NEAR(polygonArea(g), 900 - 100 + 100 - 25, 1e-6);
    EXPECT_NEAR(geos.symDifferenceArea(asGeos(g).get(), whole.get()), 0, 1e-6);
    for (int32_t i = 0; i < g.getcount(); ++i)
        EXPECT_FALSE(lineman->inPolygon(15, 15, g.getItem(i)->xy)) << i;
}

TEST_F(UtilityVecTest, BufferZonesReplaceTheObjects) {
    TgobArray g;
    put(g, obPoint, {{{100, 100}}}, "well");
    ASSERT_TRUE(engine.doBuffer(g, 901, true, 10, TbufferPolys::noField));
    ASSERT_EQ(g.getcount(), 1);
    EXPECT_EQ(g.getItem(0)->obType(), obPolygon);
    const auto want =
        geos.own(GEOSBufferWithStyle_r(geos.h(), geos.read("POINT (100 100)").get(), 10, 16,
                                       GEOSBUF_CAP_ROUND, GEOSBUF_JOIN_ROUND, 5));
    geos.expectSameZone(asGeos(g).get(), want.get(), 10);

    TgobArray p;
    put(p, obPolygon, {square(0, 0, 100)}, "field");
    ASSERT_TRUE(engine.doBuffer(p, 902, true, 10, TbufferPolys::noField));
    ASSERT_GE(p.getcount(), 2);
    // A band 10 wide inside the square leaves a core of 80 by 80: 3600 + 6400 = 10000. The full
    // area shows that the core is kept beside the zone.
    EXPECT_NEAR(polygonArea(p), 10000, 1e-3);
    for (int32_t i = 0; i < p.getcount(); ++i)
        EXPECT_EQ(p.getItem(i)->caption(), "field");
}

TEST_F(UtilityVecTest, ShiftStretchAndClipToABox) {
    TgobArray g;
    put(g, obPolygon, {square(0, 0, 10)});
    put(g, obLine, {{{-5, 5}, {15, 5}}});
    engine.dx = 100;
    engine.dy = -50;
    ASSERT_TRUE(engine.Transform(g, 1011));
    expectAt(g.getItem(0)->xy[0][0], 100, -50);
    // The bounds are stored apart from the vertices and would go stale if only xy moved. For the
    // line, 5 - 50 = -45.
    EXPECT_NEAR(g.getItem(0)->x1, 100, 1e-6);
    EXPECT_NEAR(g.getItem(1)->y2, -45, 1e-6);

    // For 1012 these two fields hold the fixed point instead of a shift, so they must be set anew.
    // (105, -45) is the middle of the moved square: doubling gives 105 - 10 = 95 and 105 + 10 =
    // 115. dr is in radians, and a quarter turn leaves the square's extent alone.
    engine.dx = 105;
    engine.dy = -45;
    engine.df = 2;
    engine.dr = std::numbers::pi / 2;
    ASSERT_TRUE(engine.Transform(g, 1012));
    EXPECT_NEAR(g.getItem(0)->x1, 95, 1e-6);
    EXPECT_NEAR(g.getItem(0)->x2, 115, 1e-6);
    EXPECT_NEAR(polygonArea(g), 400, 1e-6);

    engine.clipx1 = 105;
    engine.clipy1 = -100;
    engine.clipx2 = 200;
    engine.clipy2 = 100;
    // The box keeps the right half of the square, 10 by 20. The line, now upright at x = 105, lies
    // on the box's edge and still counts as the second object. The result goes to engine.fg1,
    // while g keeps its two objects.
    ASSERT_TRUE(engine.Transform(g, 601));
    ASSERT_NE(engine.fg1, nullptr);
    ASSERT_EQ(engine.fg1->getcount(), 2);
    EXPECT_NEAR(polygonArea(*engine.fg1), 200, 1e-6);
    EXPECT_EQ(g.getcount(), 2);
}

} // namespace
} // namespace qv
