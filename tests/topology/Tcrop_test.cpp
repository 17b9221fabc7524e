// Cropping a drawing to one polygon and to the polygons of a second drawing: what is kept, with
// which properties, and the kept areas against GEOS's intersections.

#include "TopologyFixture.h"
#include "geometry/GeosPeer.h"

#include "topology/Tcrop.h"

#include <random>

namespace qv::Tcrop_test {
namespace {

using test::randomStar;
using test::square;
using test::TopologyFixture;
using testing_geos::TgeosPeer;

class CropTest : public TopologyFixture {
protected:
    TgeosPeer geos;
    Tcrop crop;

    // A drawing with one text column.
    static void withName(TgobArray& g) { g.addColumn("name", "", 1U); }
    static Tgob& put(TgobArray& g, int32_t type, const TpolyXyValues& parts,
                     const std::string& name) {
        Tgob* gob = g.add(type, parts);
        gob->setcol(0, name);
        gob->styleNumber = 40 + g.getcount();
        gob->labelx = 7;
        gob->updateBounds();
        return *gob;
    }
    // The polygons of g as one GEOS geometry (their union).
    TgeosPeer::geometry polygonsOf(TgobArray& g) {
        TpolyPolyXYvalues polys;
        for (int32_t i = 0; i < g.getcount(); ++i)
            if (g.getItem(i)->obType() == obPolygon)
                polys.push_back(g.getItem(i)->xy);
        if (polys.empty())
            return geos.read("POLYGON EMPTY");
        return geos.own(
            GEOSUnaryUnion_r(geos.h(), geos.read(testing_geos::multiPolygonWkt(polys)).get()));
    }
    double areaOf(TgobArray& g) {
        double a = 0;
        for (int32_t i = 0; i < g.getcount(); ++i)
            if (g.getItem(i)->obType() == obPolygon)
                a += geos.area(geos.read(testing_geos::polygonWkt(g.getItem(i)->xy)).get());
        return a;
    }
};

TEST_F(CropTest, KeepsWhatLiesInsideThePolygonWithItsProperties) {
    TgobArray g;
    withName(g);
    put(g, obLine, {{{-5, 5}, {15, 5}}}, "road");       // enters and leaves
    put(g, obPolygon, {square(-10, -10, 40)}, "field"); // holds the square
    put(g, obPoint, {{{3, 3}}}, "in");
    put(g, obPoint, {{{30, 3}}}, "out");
    put(g, obText, {{{2, 8}, {6, 8}}}, "label");
    put(g, obPolygon, {square(50, 50, 5)}, "far");
    const TpolyXyValues rings{square(0, 0, 10)};
    ASSERT_TRUE(crop.crop(g, -1, 0, 0, 10, 10, rings));
    ASSERT_EQ(g.getcount(), 4);
    const Tgob& road = *g.getItem(0);
    EXPECT_EQ(road.obType(), obLine);
    ASSERT_EQ(road.xy.size(), 1U);
    ASSERT_EQ(road.xy[0].size(), 2U);
    EXPECT_NEAR(road.xy[0][0].x, 0, 1e-9);
    EXPECT_NEAR(road.xy[0][1].x, 10, 1e-9);
    const std::vector<std::pair<int32_t, std::string>> want{
        {obLine, "road"}, {obPolygon, "field"}, {obPoint, "in"}, {obText, "label"}};
    for (int32_t i = 0; i < 4; ++i) {
        Tgob& gob = *g.getItem(i);
        EXPECT_EQ(gob.obType(), want[static_cast<size_t>(i)].first) << i;
        EXPECT_EQ(gob.getcol(0), want[static_cast<size_t>(i)].second) << i;
        EXPECT_EQ(gob.labelx, 0) << i;
        EXPECT_GE(gob.styleNumber, 41) << i;
    }
    EXPECT_EQ(g.getItem(1)->styleNumber, 42);
    EXPECT_NEAR(g.getItem(1)->getarea(), 100, 1e-6);
}

TEST_F(CropTest, ExcludedObjectAndNothingInsideLeaveTheDrawing) {
    TgobArray g;
    withName(g);
    put(g, obPolygon, {square(0, 0, 10)}, "cutter");
    put(g, obPolygon, {square(5, 5, 10)}, "other");
    ASSERT_TRUE(crop.crop(g, 0, 0, 0, 10, 10, g.getItem(0)->xy));
    ASSERT_EQ(g.getcount(), 1);
    EXPECT_EQ(g.getItem(0)->getcol(0), "other");
    EXPECT_NEAR(g.getItem(0)->getarea(), 25, 1e-6);

    // Nothing inside: false, the drawing as it was.
    EXPECT_FALSE(crop.crop(g, -1, 100, 100, 110, 110, {square(100, 100, 10)}));
    ASSERT_EQ(g.getcount(), 1);
    EXPECT_EQ(g.getItem(0)->labelx, 0);
    EXPECT_NEAR(g.getItem(0)->getarea(), 25, 1e-6);
}

TEST_F(CropTest, PolygonAreasMatchGeosIntersections) {
    std::mt19937 rng(17);
    for (int round = 0; round < 20; ++round) {
        TgobArray g;
        for (int k = 0; k < 3; ++k)
            g.add(obPolygon, randomStar(rng))->updateBounds();
        const TpolyXyValues rings = randomStar(rng);
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        lineman->bounds(x1, y1, x2, y2, rings);
        double want = 0;
        const auto clip = geos.read(testing_geos::polygonWkt(rings));
        for (int k = 0; k < 3; ++k) {
            const auto p = geos.read(testing_geos::polygonWkt(g.getItem(k)->xy));
            want += geos.area(geos.own(GEOSIntersection_r(geos.h(), p.get(), clip.get())).get());
        }
        const bool kept = crop.crop(g, -1, x1, y1, x2, y2, rings);
        EXPECT_EQ(kept, want > 1e-9) << round;
        if (kept) {
            EXPECT_NEAR(areaOf(g), want, 1e-6) << round;
        }
    }
}

TEST_F(CropTest, ToAClipperKeepsTheOverlayInsideBoth) {
    TgobArray g;
    withName(g);
    put(g, obPolygon, {square(0, 0, 10)}, "west");
    put(g, obPolygon, {square(10, 0, 10)}, "east");
    put(g, obPoint, {{{12, 5}}}, "in");
    put(g, obPoint, {{{1, 1}}}, "out");
    put(g, obLine, {{{0, 5}, {20, 5}}}, "road");
    TgobArray clipper;
    // Two overlapping clipping polygons: their overlap is kept once.
    clipper.add(obPolygon, {square(5, 2, 6)})->updateBounds();
    clipper.add(obPolygon, {square(8, 2, 6)})->updateBounds();
    const auto want =
        geos.own(GEOSIntersection_r(geos.h(), polygonsOf(g).get(), polygonsOf(clipper).get()));
    ASSERT_TRUE(crop.crop(g, clipper));
    EXPECT_NEAR(areaOf(g), geos.area(want.get()), 1e-6);
    double west = 0, east = 0;
    int points = 0;
    double roadLength = 0;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob& gob = *g.getItem(i);
        if (gob.obType() == obPolygon)
            (gob.getcol(0) == "west" ? west : east) += gob.getarea();
        if (gob.obType() == obPoint) {
            ++points;
            EXPECT_EQ(gob.getcol(0), "in");
        }
        if (gob.obType() == obLine) {
            EXPECT_EQ(gob.getcol(0), "road");
            roadLength += gob.getlength();
        }
    }
    EXPECT_NEAR(west, 30, 1e-6);
    EXPECT_NEAR(east, 24, 1e-6);
    EXPECT_EQ(points, 1);
    EXPECT_NEAR(roadLength, 9, 1e-6);

    // Clipping polygons away from every source polygon: false and unchanged.
    TgobArray away;
    away.add(obPolygon, {square(100, 100, 5)})->updateBounds();
    const int32_t before = g.getcount();
    EXPECT_FALSE(crop.crop(g, away));
    EXPECT_EQ(g.getcount(), before);
}

TEST_F(CropTest, ToAClipperOnRandomDrawingsMatchesGeos) {
    std::mt19937 rng(5);
    for (int round = 0; round < 12; ++round) {
        TgobArray g, clipper;
        for (int k = 0; k < 3; ++k) {
            g.add(obPolygon, randomStar(rng))->updateBounds();
            clipper.add(obPolygon, randomStar(rng))->updateBounds();
        }
        const auto want =
            geos.own(GEOSIntersection_r(geos.h(), polygonsOf(g).get(), polygonsOf(clipper).get()));
        const double a = geos.area(want.get());
        const bool kept = crop.crop(g, clipper);
        EXPECT_EQ(kept, a > 1e-9) << round;
        if (kept) {
            EXPECT_NEAR(areaOf(g), a, 1e-6) << round;
        }
    }
}

} // namespace
} // namespace qv::Tcrop_test
