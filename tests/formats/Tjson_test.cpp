/*
 * Checks the GeoJSON reader from two sides: hand-written texts with known objects, and a file made
 * by GDAL whose own listing is the reference. Two text builders wrap geometries into features and
 * a collection, the fixture's home directory takes the file, and doImport fills a TgobArray that
 * is compared by type, caption and vertices. The GDAL test needs ogr2ogr to be runnable and stops
 * at once if the conversion fails.
 */
#include "foundation/FoundationFixture.h"

#include "ExchangePeers.h"
#include "formats/Tjson.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/Tcolumns.h"

namespace qv::test {
namespace {

class TjsonTest : public FoundationFixture {
protected:
    // The name is appended as it is, so the home path has to end in a separator for the file to
    // land inside that directory.
    std::string path(const std::string& name) const { return home->path() + name; }
};

// Both arguments go in as raw JSON, so a geometry may be an object or the bare word null.
// Properties come before the geometry, which lets a case put misleading text ahead of it.
std::string feature(const std::string& geometry, const std::string& properties = "{}") {
    return R"({"type":"Feature","properties":)" + properties + R"(,"geometry":)" + geometry + "}";
}

std::string collection(const std::vector<std::string>& features) {
    std::string s = R"({"type":"FeatureCollection","features":[)";
    for (std::size_t i = 0; i < features.size(); ++i)
        s += (i ? "," : "") + features[i];
    return s + "]}";
}

TEST_F(TjsonTest, GeometriesBecomeObjects) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<int32_t> types;
        // One flat x, y list per object, with a polygon's rings run together: the outer ring's
        // four positions give the first eight numbers, the hole's the next eight.
        std::vector<std::vector<double>> vertices;
    };
    // Each string is one closed ring with its own brackets. Joined by a comma they are outer ring
    // and hole; with another pair of brackets around each they are two polygons.
    const std::string ring = "[[0,0],[0,10],[10,10],[0,0]]";
    const std::string hole = "[[1,1],[1,2],[2,2],[1,1]]";
    // Dropped input shows as fewer expected objects. In the short ring case four features leave
    // one polygon: the first has only a three-position ring, the second loses its outer ring and
    // with it a good hole, the third loses just its short hole, and the fourth is a line of one
    // position. Likewise 3-4, the overflowing 1e999, the lone 8 and 1.2.3 each cost their whole
    // position.
    const Case cases[] = {
        {"a point, a line and a polygon with a hole, in file order",
         collection({feature(R"({"type":"Point","coordinates":[1,2]})"),
                     feature(R"({"type":"LineString","coordinates":[[1,2],[3,4]]})"),
                     feature(R"({"type":"Polygon","coordinates":[)" + ring + "," + hole + "]}")}),
         {obPoint, obLine, obPolygon},
         {{1, 2}, {1, 2, 3, 4}, {0, 0, 0, 10, 10, 10, 0, 0, 1, 1, 1, 2, 2, 2, 1, 1}}},
        {"a multipolygon of two polygons",
         collection(
             {feature(R"({"type":"MultiPolygon","coordinates":[[)" + ring + "],[" + hole + "]]}")}),
         {obPolygon, obPolygon},
         {{0, 0, 0, 10, 10, 10, 0, 0}, {1, 1, 1, 2, 2, 2, 1, 1}}},
        {"a multilinestring of three lines",
         collection({feature(R"({"type":"MultiLineString","coordinates":)"
                             R"([[[1,1],[2,2]],[[3,3],[4,4]],[[5,5],[6,6]]]})")}),
         {obLine, obLine, obLine},
         {{1, 1, 2, 2}, {3, 3, 4, 4}, {5, 5, 6, 6}}},
        {"a multipoint of four positions",
         collection({feature(R"({"type":"MultiPoint","coordinates":[[1,1],[2,2],[3,3],[4,4]]})")}),
         {obPoint, obPoint, obPoint, obPoint},
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        {"short rings and lines are dropped; a polygon without its outer ring is nothing",
         collection(
             {feature(R"({"type":"Polygon","coordinates":[[[0,0],[0,1],[0,0]]]})"),
              feature(R"({"type":"Polygon","coordinates":[[[0,0],[0,1],[0,0]],)" + hole + "]}"),
              feature(R"({"type":"Polygon","coordinates":[)" + ring + R"(,[[1,1],[1,2],[1,1]]]})"),
              feature(R"({"type":"LineString","coordinates":[[1,2]]})")}),
         {obPolygon},
         {{0, 0, 0, 10, 10, 10, 0, 0}}},
        {"z is ignored; blanks and line breaks make no difference",
         collection({feature("{\"type\":\"LineString\",\"coordinates\":[\n  [ 1 , 2 , 3 ],\r\n"
                             "\t[4,\n5,6]\n]}")}),
         {obLine},
         {{1, 2, 4, 5}}},
        {"a null geometry makes nothing", collection({feature("null", R"({"a":"1"})")}), {}, {}},
        {"a geometry collection is read up to its first member's brace",
         collection({feature(R"({"type":"GeometryCollection","geometries":[)"
                             R"({"type":"MultiPoint","coordinates":[[1,1],[2,2]]},)"
                             R"({"type":"Point","coordinates":[9,9]}]})"),
                     feature(R"({"type":"GeometryCollection","geometries":[)"
                             R"({"type":"LineString","coordinates":[[1,1],[2,2]]}]})")}),
         {obPoint, obPoint},
         {{1, 1}, {2, 2}}},
        {"properties, ids and boxes are ignored",
         R"({"type":"FeatureCollection","bbox":[0,0,9,9],"features":[{"type":"Feature",)"
         R"("id":7,"bbox":[1,2,1,2],"properties":{"name":"x","n":[5,6]},)"
         R"("geometry":{"type":"Point","coordinates":[1,2]}}]})",
         {obPoint},
         {{1, 2}}},
        {"numbers keep their exponent",
         collection({feature(R"({"type":"Point","coordinates":[1e-05,2.5E+2]})")}),
         {obPoint},
         {{1e-05, 250}}},
        {"a position with a number that does not parse is skipped, not put at 0",
         collection({feature(R"({"type":"LineString","coordinates":[[1,2],[3-4,5],[6,7]]})"),
                     feature(R"({"type":"MultiPoint","coordinates":[[1e999,1],[8],[9,10]]})"),
                     feature(R"({"type":"Point","coordinates":[1.2.3,4]})")}),
         {obLine, obPoint},
         {{1, 2, 6, 7}, {9, 10}}},
        {"a quote after a backslash does not end a string",
         collection({feature(R"({"type":"Point","coordinates":[3,4]})",
                             R"({"name":"say \"geometry\" and }"})"),
                     feature(R"({"type":"Point","coordinates":[5,6]})")}),
         {obPoint, obPoint},
         {{3, 4}, {5, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgobArray g;
        Tjson reader;
        ASSERT_TRUE(reader.doImport(g, home->writeFile("in.geojson", c.text)));
        // No case expects a caption, not even the one whose properties hold a name, so the list is
        // one empty string per type.
        expectObjects(g, c.types, std::vector<std::string>(c.types.size()), c.vertices);
        EXPECT_EQ(g.getColumns().count(), 0);
    }
    TgobArray g;
    Tjson reader;
    EXPECT_FALSE(reader.doImport(g, path("missing.geojson")));
}

TEST_F(TjsonTest, GdalsGeoJsonReadsAsGdalListsIt) {
    // GDAL's CSV driver takes the WKT column as the geometry. The quotes keep the commas inside a
    // geometry from splitting the field.
    const std::string src = home->writeFile(
        "src.csv", "WKT,name\n"
                   "\"POINT (-3.123456789012345 50.000001234567891)\",a\n"
                   "\"LINESTRING (0.1 0.2,1e-7 -3.5e-6,123456.789012345 -0.000000001)\",b\n"
                   "\"POLYGON ((0 0,0 10,10 10,0 0),(1 1,1 2,2 2,1 1))\",c\n"
                   "\"MULTIPOLYGON (((0 0,0 1,1 1,0 0)),((5 5,5 6,6 6,5 5)))\",d\n"
                   "\"MULTILINESTRING ((1 1,2 2),(3 3,4 4))\",e\n");
    const std::string file = path("gdal.geojson");
    // Fifteen decimals keep small values alive: rounded to seven, -0.000000001 would become 0 and
    // miss the tolerance of 1e-12 below.
    ASSERT_EQ(runProgram({"ogr2ogr", "-f", "GeoJSON", "-lco", "COORDINATE_PRECISION=15", file, src},
                         path("ogr.log")),
              0)
        << slurp(path("ogr.log"));
    const auto want = ogrFeatures(file, "GeoJSON", {}, home->path());
    ASSERT_EQ(want.size(), 5u);
    TgobArray g;
    Tjson reader;
    ASSERT_TRUE(reader.doImport(g, file));
    // Multi-geometries are one object per member: join each feature's objects for the check.
    std::vector<double> ours;
    std::vector<double> theirs;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        const auto v = gobNumbers(*g.getItem(i));
        ours.insert(ours.end(), v.begin(), v.end());
    }
    for (const auto& f : want) {
        const auto v = wktNumbers(f.wkt);
        theirs.insert(theirs.end(), v.begin(), v.end());
    }
    // Five features make seven objects: one each for the point, line and polygon, two for the
    // multipolygon and two for the multilinestring.
    EXPECT_EQ(g.getcount(), 7);
    expectNear(ours, theirs, 1e-12, "every vertex");
}

} // namespace
} // namespace qv::test
