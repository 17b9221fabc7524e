// GeoPackages written by TwriteGpkg as two readers no one here wrote see them: GDAL's ogrinfo
// and Python's sqlite3.
#include "foundation/FoundationFixture.h"

#include "formats/TwriteGpkg.h"
#include "formats/r_gpkg.h"
#include "formats/r_vectors.h"
#include "geometry/Ttrig.h"
#include "geometry/r_Geom.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/FileIO.h"
#include "support/AsUser.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace qv::test {
namespace {

std::string runCommand(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

Txyvalues ring(std::initializer_list<xyrec> points) {
    return Txyvalues(points);
}

class TwriteGpkgTest : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        os->epsgDir = home->path() + "epsg/";
        std::filesystem::create_directories(os->epsgDir);
        // Lengths and areas need the geometry engine.
        if (!trig) {
            trig = new Ttrig();
            ownTrig = true;
        }
    }
    void TearDown() override {
        r_Geom::finalization();
        if (ownTrig) {
            delete trig;
            trig = nullptr;
        }
        FoundationFixture::TearDown();
    }
    bool ownTrig = false;

    std::string path(const std::string& name) const { return home->path() + name; }

    // The rows of a query as Python's sqlite3 reads them: one line per row, values joined by
    // "|", blobs in hex.
    std::string sql(const std::string& file, const std::string& query) const {
        const std::string script = path("q.py");
        std::ofstream(script) << "import sqlite3, sys\n"
                                 "c = sqlite3.connect('file:' + sys.argv[1] + '?mode=ro', "
                                 "uri=True)\n"
                                 "for r in c.execute(sys.argv[2]):\n"
                                 "    print('|'.join(v.hex() if isinstance(v, bytes) else "
                                 "str(v) for v in r))\n";
        return runCommand("/usr/bin/python3 '" + script + "' '" + file + "' \"" + query +
                          "\" 2>&1");
    }

    static std::string ogrinfo(const std::string& file, const std::string& options) {
        return runCommand("ogrinfo -ro " + options + " '" + file + "' 2>&1");
    }

    // Three attribute columns, then: a polygon with a hole, a polygon with blank values, a
    // line, a point and a text; the states given are the objects' states in that order.
    static void fill(TgobArray& g, std::initializer_list<int32_t> states = {0, 0, 0, 0, 0}) {
        g.addColumn("Name", "", 1);
        g.addColumn("Count", "", 3);
        g.addColumn("qv_caption", "", 1);
        Tgob* field =
            g.add(obPolygon, TpolyXyValues{ring({{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}}),
                                           ring({{10, 10}, {20, 10}, {10, 20}, {10, 10}})});
        field->setRawValue(0, "O'Brien's field");
        field->setRawValue(1, "12");
        field->setRawValue(2, "kept");
        field->fcaption = "Field one";
        field->fid = "F1";
        field->styleNumber = 7;
        Tgob* blank =
            g.add(obPolygon, TpolyXyValues{ring({{200, 200}, {200, 300}, {300, 300}, {200, 200}})});
        blank->setRawValue(1, "");
        Tgob* lane = g.add(obLine, TpolyXyValues{ring({{0, 0}, {30, 40}, {30, 100}})});
        lane->setRawValue(0, "Lane");
        Tgob* well = g.add(obPoint, TpolyXyValues{ring({{412345.123456, 98765.5}})});
        well->setRawValue(0, "Well");
        Tgob* label = g.add(obText, TpolyXyValues{ring({{5, 6}})});
        label->fcaption = "Hill";
        label->textheight = 2.5;
        label->textrotation = 30;
        int32_t i = 0;
        for (int32_t s : states)
            g.getItem(i++)->state = s;
    }
};

TEST_F(TwriteGpkgTest, EveryKindReadsBackWithItsValuesGeometryAndIndex) {
    TgobArray g;
    fill(g);
    const std::string file = path("out.gpkg");
    ASSERT_TRUE(r_formats::writeGpkg(g, 27700, file, false)) << r_formats::lasterror;
    EXPECT_EQ(r_formats::lasterror, "");

    const std::string summary = ogrinfo(file, "-so -al");
    for (const char* want : {"Layer name: Polygon_1", "Geometry: Polygon", "Layer name: Line_1",
                             "Geometry: Line String", "Layer name: Point_1", "Geometry: Point",
                             "Layer name: Text_1", "ID[\"EPSG\",27700]"})
        EXPECT_NE(summary.find(want), std::string::npos) << want << "\n" << summary;
    EXPECT_EQ(sql(file, "SELECT table_name, srs_id, min_x, max_y FROM gpkg_contents"),
              "Polygon_1|27700|0.0|300.0\nLine_1|27700|0.0|100.0\n"
              "Point_1|27700|412345.123|98765.5\nText_1|27700|5.0|6.0\n");
    EXPECT_EQ(sql(file, "SELECT table_name, geometry_type_name FROM gpkg_geometry_columns"),
              "Polygon_1|POLYGON\nLine_1|LINESTRING\nPoint_1|POINT\nText_1|POINT\n");

    const std::string features = ogrinfo(file, "-al -q");
    for (const char* want :
         {"Name (String) = O'Brien's field", "Count (Integer64) = 12",
          "qv_caption_2 (String) = kept", "qv_caption (String) = Field one", "qv_id (String) = F1",
          "qv_style_number (Integer64) = 7",
          "POLYGON ((0 0,0 100,100 100,100 0,0 0),(10 10,20 10,10 20,10 10))",
          "Count (Integer64) = (null)", "LINESTRING (0 0,30 40,30 100)",
          "POINT (412345.123456 98765.5)", "qv_height (Real) = 2.5", "qv_rotation (Real) = 30"})
        EXPECT_NE(features.find(want), std::string::npos) << want << "\n" << features;

    // The blank polygon's values: an empty text, and no value in the number column.
    EXPECT_EQ(sql(file, "SELECT fid, Name, typeof(Count), qv_hectares FROM Polygon_1"),
              "1|O'Brien's field|integer|0.995\n2||null|0.5\n");
    EXPECT_EQ(sql(file, "SELECT qv_x, qv_y, qv_length IS NULL FROM Point_1, Line_1"),
              "412345.123456|98765.5|0\n");
    EXPECT_EQ(sql(file, "SELECT id, minx, maxx, miny, maxy FROM rtree_Polygon_1_geom"),
              "1|0.0|100.0|0.0|100.0\n2|200.0|300.0|200.0|300.0\n");
    EXPECT_EQ(sql(file, "SELECT key, value FROM Quorvane_metadata WHERE key IN "
                        "('version','data sets','minx','maxy')"),
              "version|1.000\ndata sets|1\nminx|0.00000000\nmaxy|98765.50000000\n");
    // Points carry no envelope; lines and polygons carry one of four doubles.
    EXPECT_EQ(sql(file, "SELECT length(geom), substr(hex(geom), 1, 26) FROM Point_1"),
              "29|47500001346C00000101000000\n");
    EXPECT_EQ(sql(file, "SELECT length(geom), substr(hex(geom), 1, 16), substr(hex(geom), 81, "
                        "10) FROM Polygon_1"),
              "201|47500003346C0000|0103000000\n117|47500003346C0000|0103000000\n");
}

} // namespace
} // namespace qv::test
