// Cropping a drawing to one polygon and to the polygons of a second drawing: what is kept, with
// which properties, and the kept areas against GEOS's intersections.

#include "TopologyFixture.h"
#include "geometry/GeosPeer.h"

#include "formats/TwriteSHP.h"
#include "storage/Tcolumns.h"
#include "support/Programs.h"
#include "topology/Tcrop.h"

#include <map>
#include <sstream>

#include <random>

namespace qv::Tcrop_test {
namespace {

using test::randomStar;
using test::square;
using test::TopologyFixture;
using testing_geos::TgeosPeer;

// Crops drawings with Tcrop to one polygon, to the polygons of a second drawing or to a box, and
// checks which objects remain, with which properties and sizes. The expected areas come from GEOS
// intersections, or from ogr2ogr run on the same drawing written as shapefiles. Where crop changes
// its drawing in place, the expected values are worked out before the call. The last test covers
// addBoundingBox, which adds lines along the parts of the bounding box that no object traces yet.
class CropTest : public TopologyFixture {
protected:
    TgeosPeer geos;
    Tcrop crop;

    // A drawing with one text column.
    static void withName(TgobArray& g) { g.addColumn("name", "", 1U); }
    static Tgob& put(TgobArray& g, int32_t type, const TpolyXyValues& parts,
                     const std::string& name) {
        // The drawing needs its text column before this call, so withName comes first. The style
        // number counts the new object: the first gets 41, the second 42, which lets a test tell
        // which source a cropped object came from. The label position of 7 is there to be seen
        // reset to 0 by a crop.
        Tgob* gob = g.add(type, parts);
        gob->setcol(0, name);
        gob->styleNumber = 40 + g.getcount();
        gob->labelx = 7;
        gob->updateBounds();
        return *gob;
    }
    // The polygons of g as one GEOS geometry (their union).
    TgeosPeer::geometry polygonsOf(TgobArray& g) {
        // Objects that are not polygons are skipped, and the union counts overlapping ground once.
        TpolyPolyXYvalues polys;
        for (int32_t i = 0; i < g.getcount(); ++i)
            if (g.getItem(i)->obType() == obPolygon)
                polys.push_back(g.getItem(i)->xy);
        if (polys.empty())
            return geos.read("POLYGON EMPTY");
        return geos.own(
            GEOSUnaryUnion_r(geos.h(), geos.read(testing_geos::multiPolygonWkt(polys)).get()));
    }
    // Adds up the polygons one by one, so ground covered by two of them counts twice. Where the
    // result is compared with the area of a union, equality therefore also shows that the kept
    // pieces do not overlap.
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
    // The -1 means that no object is left out, and the four numbers are the bounds of the rings.
    // "out" and "far" lie outside and go, which leaves four of the six objects in their old order.
    ASSERT_TRUE(crop.crop(g, -1, 0, 0, 10, 10, rings));
    ASSERT_EQ(g.getcount(), 4);
    const Tgob& road = *g.getItem(0);
    EXPECT_EQ(road.obType(), obLine);
    ASSERT_EQ(road.xy.size(), 1U);
    ASSERT_EQ(road.xy[0].size(), 2U);
    // The road ran from x = -5 to 15 and is cut at both sides of the square.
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
    // The field spans -10 to 30 both ways and covers the whole square, so what remains of it is
    // the square itself, 10 by 10.
    EXPECT_NEAR(g.getItem(1)->getarea(), 100, 1e-6);
}

TEST_F(CropTest, ExcludedObjectAndNothingInsideLeaveTheDrawing) {
    TgobArray g;
    withName(g);
    put(g, obPolygon, {square(0, 0, 10)}, "cutter");
    put(g, obPolygon, {square(5, 5, 10)}, "other");
    // Index 0 leaves the cutter itself out of the result. The other square spans 5 to 15 and keeps
    // 5 by 5 = 25. The rings belong to an object of the drawing being cropped, so they must stay
    // usable until the cutting is done.
    ASSERT_TRUE(crop.crop(g, 0, 0, 0, 10, 10, g.getItem(0)->xy));
    ASSERT_EQ(g.getcount(), 1);
    EXPECT_EQ(g.getItem(0)->getcol(0), "other");
    EXPECT_NEAR(g.getItem(0)->getarea(), 25, 1e-6);

    // Nothing inside: false, the drawing as it was.
    EXPECT_FALSE(crop.crop(g, -1, 100, 100, 110, 110, {square(100, 100, 10)}));
    ASSERT_EQ(g.getcount(), 1);
    // The 0 comes from the first crop; the failed call has nothing to do with it.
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
        // The expected area is summed before the crop because the crop replaces the polygons in g.
        // Each polygon is intersected on its own, so overlaps among the three count as often as
        // they occur, as in areaOf.
        double want = 0;
        const auto clip = geos.read(testing_geos::polygonWkt(rings));
        for (int k = 0; k < 3; ++k) {
            const auto p = geos.read(testing_geos::polygonWkt(g.getItem(k)->xy));
            want += geos.area(geos.own(GEOSIntersection_r(geos.h(), p.get(), clip.get())).get());
        }
        const bool kept = crop.crop(g, -1, x1, y1, x2, y2, rings);
        // crop must report success exactly when some area is left; an intersection below 1e-9
        // counts as nothing.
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
    // The clipping squares span x from 5 to 11 and from 8 to 14, both with y from 2 to 8, so
    // together they cover 9 by 6 = 54. West keeps 5 by 6 = 30 and east 4 by 6 = 24; counting the
    // overlap twice would give 72 in all.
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
            // The length is summed, so the test holds whether the road comes back whole or in
            // pieces. It runs along y = 5 and keeps x from 5 to 14, a length of 9.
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
        // The source stars may overlap each other, and so may the clipping stars. The union on
        // both sides counts such ground once, and the cropped drawing must do the same to match.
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

// The areas and lengths per name that ogr2ogr's clip to a box leaves of a shapefile.
std::map<std::string, std::pair<double, double>> ogrClip(const std::string& dir,
                                                         const std::string& shp, double x1,
                                                         double y1, double x2, double y2) {
    // Works in two steps: ogr2ogr clips the shapefile into a CSV file with the shapes as WKT, then
    // a Python script adds up area and length by name. The pair holds the area first and the
    // length second, and a name with several pieces gets their sum.
    std::map<std::string, std::pair<double, double>> out;
    const std::string csv = dir + "/clipped.csv";
    // Both calls of a test use the same directory and file name, so the output of the first is
    // removed before the second.
    std::remove(csv.c_str());
    // Seventeen significant digits carry a double through text without loss, so both programs cut
    // at the same box.
    const auto num = [](double v) {
        std::ostringstream s;
        s.precision(17);
        s << v;
        return s.str();
    };
    EXPECT_EQ(test::runProgram({"ogr2ogr", "-f", "CSV", "-lco", "GEOMETRY=AS_WKT", "-clipsrc",
                                num(x1), num(y1), num(x2), num(y2), csv, shp},
                               dir + "/ogr.log"),
              0)
        << test::slurp(dir + "/ogr.log");
    const std::string sums = dir + "/sums.txt";
    // A shape that is neither polygon nor line, such as a collection, is taken apart and its
    // polygons and lines are counted. repr prints the sums at full precision.
    EXPECT_EQ(test::runProgramSplit(
                  {"python3", "-c",
                   "import csv,sys\n"
                   "from shapely import wkt\n"
                   "t={}\n"
                   "for r in csv.DictReader(open(sys.argv[1])):\n"
                   "  g=wkt.loads(r['WKT']); n=r.get('name') or r.get('NAME')\n"
                   "  a,l=t.get(n,(0.0,0.0))\n"
                   "  if g.geom_type in ('Polygon','MultiPolygon'): a+=g.area\n"
                   "  elif g.geom_type in ('LineString','MultiLineString'): l+=g.length\n"
                   "  else:\n"
                   "    for p in getattr(g,'geoms',[]):\n"
                   "      if p.geom_type=='Polygon': a+=p.area\n"
                   "      elif p.geom_type=='LineString': l+=p.length\n"
                   "  t[n]=(a,l)\n"
                   "for n,(a,l) in t.items(): print(n,repr(a),repr(l))\n",
                   csv},
                  sums, dir + "/py.log"),
              0)
        << test::slurp(dir + "/py.log");
    std::istringstream in(test::slurp(sums));
    std::string name;
    double a = 0, l = 0;
    // Reading by white space needs names without blanks, which "p0" or "ontop" satisfy.
    while (in >> name >> a >> l)
        out[name] = {a, l};
    return out;
}

TEST_F(CropTest, ToABoxMatchesOgrClipOfTheSameDrawing) {
    std::mt19937 rng(11);
    TgobArray g;
    withName(g);
    for (int k = 0; k < 12; ++k)
        put(g, obPolygon, randomStar(rng), "p" + std::to_string(k));
    std::uniform_real_distribution<double> at(-2, 22);
    for (int k = 0; k < 12; ++k)
        put(g, obLine, {{{at(rng), at(rng)}, {at(rng), at(rng)}, {at(rng), at(rng)}}},
            "l" + std::to_string(k));
    const double x1 = 5, y1 = 4, x2 = 15, y2 = 16;
    // Touching the box: a polygon along its right side, a line along its top.
    put(g, obPolygon, {square(15, 6, 3)}, "touch");
    put(g, obLine, {{{0, 16}, {20, 16}}}, "ontop");
    const std::string dir = home->path();
    // A shapefile holds one kind of shape, so polygons and lines are written and clipped apart.
    // The names differ between the two, so merging the results below overwrites nothing.
    TwriteSHP polys, lines;
    ASSERT_TRUE(polys.Write(g, obPolygon, dir + "/polys.shp"));
    ASSERT_TRUE(lines.Write(g, obLine, dir + "/lines.shp"));
    auto want = ogrClip(dir, dir + "/polys.shp", x1, y1, x2, y2);
    for (const auto& [n, v] : ogrClip(dir, dir + "/lines.shp", x1, y1, x2, y2))
        want[n] = v;

    std::map<std::string, int32_t> styleOf;
    for (int32_t i = 0; i < g.getcount(); ++i)
        styleOf[g.getItem(i)->getcol(0)] = g.getItem(i)->styleNumber;
    TgobArray target;
    crop.cropToBox(g, target, x1, y1, x2, y2, false);
    ASSERT_TRUE(target.hasColumns());
    EXPECT_EQ(target.getColumns().getName(0), "name");
    std::map<std::string, std::pair<double, double>> got;
    for (int32_t i = 0; i < target.getcount(); ++i) {
        Tgob& gob = *target.getItem(i);
        for (const Txyvalues& part : gob.xy)
            for (const xyrec& v : part) {
                // There is no tolerance here: a cut vertex must not lie beyond the side of the box
                // even by a rounding error.
                EXPECT_GE(v.x, x1);
                EXPECT_LE(v.x, x2);
                EXPECT_GE(v.y, y1);
                EXPECT_LE(v.y, y2);
            }
        auto& slot = got[gob.getcol(0)];
        (gob.obType() == obPolygon ? slot.first : slot.second) +=
            gob.obType() == obPolygon ? gob.getarea() : gob.getlength();
        EXPECT_EQ(gob.styleNumber, styleOf[gob.getcol(0)]);
    }
    // The line on the top side counts as inside and keeps x from 5 to 15, while the polygon that
    // merely shares the right side leaves nothing behind.
    EXPECT_NEAR(got["ontop"].second, 10, 1e-9);
    EXPECT_EQ(got.count("touch"), 0u);
    int compared = 0;
    for (const auto& [n, v] : want) {
        // A shape that only touches the box may appear with no area and no length; the crop need
        // not return it.
        if (v.first == 0 && v.second == 0)
            continue;
        SCOPED_TRACE(n);
        ++compared;
        // An object missing from the crop reads as 0 and fails here. The tolerance is relative for
        // sizes above 1 and absolute below.
        EXPECT_NEAR(got[n].first, v.first, 1e-9 * std::max(1.0, v.first));
        EXPECT_NEAR(got[n].second, v.second, 1e-9 * std::max(1.0, v.second));
    }
    // The opposite direction: whatever the crop kept with a real size must also be in the ogr2ogr
    // result.
    for (const auto& [n, v] : got)
        EXPECT_TRUE(want.count(n) > 0 || v.first + v.second == 0) << n;
    // Guards against the loop passing because nearly everything was skipped.
    EXPECT_GT(compared, 10);
}

TEST_F(CropTest, ToABoxInPlaceKeepsTheSchemaAndWhatLiesInside) {
    TgobArray g;
    withName(g);
    put(g, obPoint, {{{2, 2}}}, "inside");
    put(g, obPoint, {{{20, 20}}}, "outside");
    put(g, obPolygon, {square(-5, -5, 30)}, "around");
    // Without a target the result goes back into g. The columns must survive that, and the style
    // number 43 shows that the polygon, put in third, is still the same object.
    crop.cropToBox(g, 0, 0, 10, 10, false);
    ASSERT_TRUE(g.hasColumns());
    EXPECT_EQ(g.getColumns().getName(0), "name");
    ASSERT_EQ(g.getcount(), 2);
    EXPECT_EQ(g.getItem(0)->getcol(0), "inside");
    EXPECT_EQ(g.getItem(1)->getcol(0), "around");
    EXPECT_NEAR(g.getItem(1)->getarea(), 100, 1e-9);
    EXPECT_EQ(g.getItem(1)->styleNumber, 43);
}

TEST_F(CropTest, BoundingBoxAddsTheStretchesNoObjectTraces) {
    struct Row {
        const char* name;
        TpolyPolyXYvalues lines; // drawn as lines
        TpolyPolyXYvalues polys; // drawn as polygons
        std::vector<Txyvalues> added;
    };
    // In the third row the box is 10 by 10. The first polygon traces the left side up to 5 and the
    // bottom up to 4, the second the top from 6 and the right side from 8, which leaves one
    // stretch per side. A drawing without height gets no lines.
    const Row rows[] = {
        {.name = "a diagonal line: one line per side, clockwise",
         .lines = {{{{0, 0}, {10, 20}}}},
         .polys = {},
         .added = {{{0, 0}, {0, 20}}, {{0, 20}, {10, 20}}, {{10, 20}, {10, 0}}, {{10, 0}, {0, 0}}}},
        {.name = "the left side traced already",
         .lines = {{{{0, 0}, {0, 20}}}, {{{0, 0}, {10, 20}}}},
         .polys = {},
         .added = {{{0, 20}, {10, 20}}, {{10, 20}, {10, 0}}, {{10, 0}, {0, 0}}}},
        {.name = "a polygon whose closing edge lies on the bottom",
         .lines = {},
         .polys = {{{{0, 0}, {0, 5}, {4, 5}, {4, 0}, {0, 0}}},
                   {{{6, 8}, {6, 10}, {10, 10}, {10, 8}, {6, 8}}}},
         .added = {{{0, 5}, {0, 10}}, {{0, 10}, {6, 10}}, {{10, 8}, {10, 0}}, {{10, 0}, {4, 0}}}},
        {.name = "no height", .lines = {{{{0, 3}, {10, 3}}}}, .polys = {}, .added = {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TgobArray g;
        for (const auto& l : r.lines)
            g.add(obLine, l)->updateBounds();
        for (const auto& p : r.polys)
            g.add(obPolygon, p)->updateBounds();
        const int32_t before = g.getcount();
        // The tolerance is shared through trig, so a value left changed by addBoundingBox would
        // affect later geometry calls.
        const double tolerance = trig->equality;
        crop.addBoundingBox(g);
        EXPECT_EQ(trig->equality, tolerance);
        ASSERT_EQ(g.getcount() - before, static_cast<int32_t>(r.added.size()));
        for (size_t k = 0; k < r.added.size(); ++k) {
            // The new lines follow the existing objects, in the order left, top, right, bottom.
            Tgob& made = *g.getItem(before + static_cast<int32_t>(k));
            EXPECT_EQ(made.obType(), obLine);
            ASSERT_EQ(made.xy.size(), 1u);
            // The drawing is snapped to the grid of its box first (2^32 steps), so ends agree
            // to a few of its steps.
            ASSERT_EQ(made.xy[0].size(), 2u);
            for (size_t v = 0; v < 2; ++v) {
                // A side of 20 cut into 2^32 steps has steps of about 4.7e-9, so 1e-8 allows
                // roughly two of them.
                EXPECT_NEAR(made.xy[0][v].x, r.added[k][v].x, 1e-8) << k;
                EXPECT_NEAR(made.xy[0][v].y, r.added[k][v].y, 1e-8) << k;
            }
        }
    }
}

} // namespace
} // namespace qv::Tcrop_test
