// GeoPackages written by TwriteGpkg as two readers no one here wrote see them: GDAL's ogrinfo
// and Python's sqlite3.
#include "bitmap/RgnTestSupport.h"
#include "formats/TwriteGpkg.h"
#include "formats/r_gpkg.h"
#include "formats/r_vectors.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/FileIO.h"
#include "support/AsUser.h"
#include "support/Programs.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace qv::test::TwriteGpkg_test {
namespace {

Txyvalues ring(std::initializer_list<xyrec> points) {
    return Txyvalues(points);
}

// Lengths and areas need the geometry engine's globals, which the fixture makes.
class TwriteGpkgTest : public RgnFixture {
protected:
    void SetUp() override {
        RgnFixture::SetUp();
        os->epsgDir = home->path() + "epsg/";
        std::filesystem::create_directories(os->epsgDir);
        // The EPSG table beside the program: beside this test program.
        os->fbasedir = std::filesystem::canonical("/proc/self/exe").parent_path().string() + "/";
    }

    // What a program printed, output and errors together.
    std::string output(const std::vector<std::string>& args) const {
        const std::string log = path("program.log");
        std::filesystem::remove(log);
        (void)runProgram(args, log);
        return slurp(log);
    }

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
        return output({"/usr/bin/python3", script, file, query});
    }

    std::string ogrinfo(const std::string& file, const std::string& options) const {
        std::vector<std::string> args = {"ogrinfo", "-ro"};
        for (size_t at = 0; at < options.size();) {
            const size_t blank = std::min(options.find(' ', at), options.size());
            args.push_back(options.substr(at, blank - at));
            at = blank + 1;
        }
        args.push_back(file);
        return output(args);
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
    for (const char* complaint : {"Warning", "ERROR"}) {
        EXPECT_EQ(summary.find(complaint), std::string::npos) << summary;
        EXPECT_EQ(features.find(complaint), std::string::npos) << features;
    }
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
    // Every column keeps the storage class of its type: rows are inserted through bound values.
    EXPECT_EQ(sql(file, "SELECT typeof(fid), typeof(geom), typeof(Name), typeof(Count), "
                        "typeof(qv_minx), typeof(qv_caption), typeof(qv_style_number), "
                        "typeof(qv_hectares), typeof(qv_hjustify) FROM Polygon_1 WHERE fid = 1"),
              "integer|blob|text|integer|real|text|integer|real|integer\n");
    EXPECT_EQ(sql(file, "SELECT typeof(id), typeof(minx), typeof(maxy) FROM rtree_Point_1_geom"),
              "integer|real|real\n");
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

// The file keeps a code other than 27700 only when the code's definition file is there; every
// srs_id in the file (tables and geometry blobs) is the one code.
TEST_F(TwriteGpkgTest, TheFileIsInTheGivenCodeWhenItsDefinitionIsThere) {
    const std::string irish = "PROJCS[\"TM65 / Irish Grid\",GEOGCS[\"TM65\",DATUM[\"TM65\","
                              "SPHEROID[\"Airy Modified 1849\",6377340.189,299.3249646]],\r\n"
                              "PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]],"
                              "PROJECTION[\"Transverse_Mercator\"],PARAMETER[\"latitude_of_"
                              "origin\",53.5],\nPARAMETER[\"central_meridian\",-8],PARAMETER["
                              "\"scale_factor\",1.000035],PARAMETER[\"false_easting\",200000],"
                              "PARAMETER[\"false_northing\",250000],UNIT[\"metre\",1]]\r\n";
    struct Case {
        int32_t code;
        const char* definition; // the file <code>.prj, or none
        bool folderThere;
        const char* srs;    // every srs_id in the file, as the blob's header holds it too
        const char* srsIds; // the rows of gpkg_spatial_ref_sys
        const char* ogr;    // what ogrinfo shows of the layer's system
    };
    const Case cases[] = {
        {0, nullptr, true, "27700", "-1,0,4326,27700", "British National Grid"},
        // Without a definition file the EPSG table gives the definition.
        {29902, nullptr, true, "29902", "-1,0,4326,29902", "TM65 / Irish Grid"},
        {29902, irish.c_str(), true, "29902", "-1,0,4326,29902", "TM65 / Irish Grid"},
        {29902, irish.c_str(), false, "29902", "-1,0,4326,29902", "TM65 / Irish Grid"},
        {4326, nullptr, true, "4326", "-1,0,4326", "WGS 84"},
        {4326, "GEOGCS[\"another\"]", true, "4326", "-1,0,4326", "WGS 84"},
        // A code neither a file nor the table defines.
        {123456, nullptr, true, "-1", "-1,0,4326", "(unknown)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = path("srs" + std::to_string(++n) + ".gpkg");
        std::filesystem::remove_all(home->path() + "epsg");
        os->epsgDir = home->path() + "epsg/";
        if (c.folderThere)
            std::filesystem::create_directories(os->epsgDir);
        if (c.definition && c.folderThere)
            home->writeFile("epsg/" + std::to_string(c.code) + ".prj", c.definition);
        if (!c.folderThere)
            os->epsgDir = home->path() + "epsg-missing/";
        TgobArray g;
        g.addPoint(1, 2);
        ASSERT_TRUE(r_formats::writeGpkg(g, c.code, file, false)) << r_formats::lasterror;
        const std::string code = c.srs;
        // The caller is told when the system could not be written.
        EXPECT_EQ(r_formats::lastwarning.find("no definition of EPSG") != std::string::npos,
                  code == "-1")
            << c.code << ": " << r_formats::lastwarning;
        EXPECT_EQ(sql(file, "SELECT srs_id FROM gpkg_contents UNION ALL SELECT srs_id FROM "
                            "gpkg_geometry_columns"),
                  code + "\n" + code + "\n")
            << c.code;
        std::string header = "4750000100000000";
        const uint32_t v = static_cast<uint32_t>(std::stoi(code));
        char hex[9];
        std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X", v & 0xFF, (v >> 8) & 0xFF,
                      (v >> 16) & 0xFF, v >> 24);
        header.replace(8, 8, hex);
        EXPECT_EQ(sql(file, "SELECT substr(hex(geom), 1, 16) FROM Point_1"), header + "\n")
            << c.code;
        EXPECT_EQ(sql(file, "SELECT group_concat(srs_id) FROM (SELECT srs_id FROM "
                            "gpkg_spatial_ref_sys ORDER BY srs_id)"),
                  std::string(c.srsIds) + "\n")
            << c.code;
        EXPECT_NE(ogrinfo(file, "-so -al").find(c.ogr), std::string::npos) << c.code;
    }
    // A definition read from a file loses its line breaks and takes its name from the text
    // between its first two double quotes.
    EXPECT_EQ(sql(path("srs3.gpkg"), "SELECT srs_name, organization, organization_coordsys_id, "
                                     "description, instr(definition, char(10)) + "
                                     "instr(definition, char(13)), length(definition) FROM "
                                     "gpkg_spatial_ref_sys WHERE srs_id = 29902"),
              "TM65 / Irish Grid|EPSG|29902|TM65 / Irish Grid|0|" +
                  std::to_string(irish.size() - 5) + "\n");
    EXPECT_EQ(sql(path("srs6.gpkg"), "SELECT substr(definition, 1, 14) FROM gpkg_spatial_ref_sys "
                                     "WHERE srs_id = 4326"),
              "GEOGCS[\"WGS 84\n");
    // A definition that is no readable file counts as none: the table's is written.
    std::filesystem::create_directories(os->epsgDir + "2157.prj");
    TgobArray g;
    g.addPoint(1, 2);
    ASSERT_TRUE(r_formats::writeGpkg(g, 2157, path("folder.gpkg"), false));
    EXPECT_EQ(sql(path("folder.gpkg"), "SELECT srs_id, substr(definition, 1, 45) FROM "
                                       "gpkg_spatial_ref_sys WHERE srs_id = 2157"),
              "2157|PROJCS[\"IRENET95 / Irish Transverse Mercator\"\n");
}

// The extents of the contents table are rounded outwards at their 3 decimals, so that degree
// data lies inside them.
TEST_F(TwriteGpkgTest, ContentsExtentsHoldEveryObject) {
    TgobArray g;
    g.add(obLine, TpolyXyValues{ring({{-1.23456, 51.98765}, {-1.2341, 51.9871}})});
    const std::string file = path("deg.gpkg");
    ASSERT_TRUE(r_formats::writeGpkg(g, 4326, file, false)) << r_formats::lasterror;
    EXPECT_EQ(sql(file, "SELECT min_x, min_y, max_x, max_y FROM gpkg_contents"),
              "-1.235|51.987|-1.234|51.988\n");
}

// Only objects whose state is exactly 4 are written when only the selected ones are asked;
// kinds with nothing to write get no table at all; an empty collection gives a valid empty file.
TEST_F(TwriteGpkgTest, SelectedOnlyEmptyCollectionsAndGroupTableNames) {
    TgobArray g;
    fill(g, {4, 1, 4, 2, 0});
    const std::string file = path("sel.gpkg");
    ASSERT_TRUE(r_formats::writeGpkg(g, 27700, file, true)) << r_formats::lasterror;
    EXPECT_EQ(sql(file, "SELECT table_name FROM gpkg_contents"), "Polygon_1\nLine_1\n");
    EXPECT_EQ(sql(file, "SELECT fid, Name FROM Polygon_1"), "1|O'Brien's field\n");
    EXPECT_EQ(sql(file, "SELECT count(*) FROM sqlite_master WHERE name LIKE '%Point%' OR name "
                        "LIKE '%Text%'"),
              "0\n");

    TgobArray empty;
    const std::string none = path("empty.gpkg");
    ASSERT_TRUE(r_formats::writeGpkg(empty, 27700, none, false)) << r_formats::lasterror;
    EXPECT_EQ(sql(none, "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master WHERE "
                        "type = 'table' ORDER BY name)"),
              "Quorvane_metadata,gpkg_contents,gpkg_geometry_columns,gpkg_ogr_contents,"
              "gpkg_spatial_ref_sys\n");
    EXPECT_EQ(sql(none, "SELECT (SELECT count(*) FROM gpkg_contents), (SELECT value FROM "
                        "Quorvane_metadata WHERE key = 'data sets')"),
              "0|0\n");
    EXPECT_EQ(sql(none, "PRAGMA application_id"), "1196437808\n");

    const struct {
        const char* group;
        const char* table;
    } groups[] = {{"Field boundaries (2020)", "Field_boundaries_2020_Polygon"},
                  {"?!*", "_Polygon"},
                  {"Café", "Caf_Polygon"}};
    for (const auto& c : groups) {
        TwriteGpkg w;
        ASSERT_TRUE(w.write(&g, c.group, path("group.gpkg"))) << w.error;
        EXPECT_EQ(sql(path("group.gpkg"), "SELECT table_name FROM gpkg_contents LIMIT 1"),
                  std::string(c.table) + "\n");
        // The group form writes every object, selected or not.
        EXPECT_EQ(
            sql(path("group.gpkg"), std::string("SELECT count(*) FROM rtree_") + c.table + "_geom"),
            "2\n");
    }
}

// An existing file is replaced only by a complete one: a write that cannot be made leaves it as
// it was, says why, and leaves nothing else in the folder.
TEST_F(TwriteGpkgTest, AnExistingFileIsReplacedOnlyByACompleteOne) {
    TgobArray g;
    fill(g);
    const std::string file = home->writeFile("maps/out.gpkg", "an older file");
    ASSERT_TRUE(r_formats::writeGpkg(g, 27700, file, false)) << r_formats::lasterror;
    EXPECT_EQ(sql(file, "SELECT count(*) FROM Polygon_1"), "2\n");
    const auto before = plat::readWholeFile(file);
    ASSERT_TRUE(before);

    const std::string folder = home->path() + "maps";
    giveTreeToUnprivileged(home->path());
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::string result = runUnprivileged([&]() -> std::string {
        if (r_formats::writeGpkg(g, 27700, file, false))
            return "a write into a read-only folder succeeded";
        if (r_formats::lasterror.find(file) == std::string::npos)
            return "the reason does not name the file: " + r_formats::lasterror;
        if (plat::readWholeFile(file) != before)
            return "the old file changed";
        return {};
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(result, "");

    // A write that fails half-way (the file may grow no further, as on a full disk) keeps the
    // old file too.
    TgobArray many;
    for (int i = 0; i < 3000; ++i)
        many.addPoint(i, i);
    const std::string full = runUnprivileged([&]() -> std::string {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{32768, 32768};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return "no file size limit";
        if (r_formats::writeGpkg(many, 27700, file, false))
            return "a write past the size limit succeeded";
        if (r_formats::lasterror.find(file) == std::string::npos)
            return "the reason does not name the file: " + r_formats::lasterror;
        if (plat::readWholeFile(file) != before)
            return "the old file changed";
        return {};
    });
    EXPECT_EQ(full, "");
    int entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++entries;
    EXPECT_EQ(entries, 1) << "no temporary file is left beside the target";
}

} // namespace
} // namespace qv::test::TwriteGpkg_test
