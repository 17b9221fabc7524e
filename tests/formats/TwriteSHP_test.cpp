// The shapefile writer and the vector file entry points: what we write as ogrinfo, shapelib's
// shpdump and dbfdump and our own reader see it, the split of mixed collections, the projection
// file, files that cannot be written, and reading shapefiles through the entry points.

#include "PeerPython.h"
#include "ShpPeer.h"
#include "foundation/FoundationFixture.h"

#include "formats/TReadShp.h"
#include "formats/Tjson.h"
#include "formats/Tkml.h"
#include "formats/TreadShp2.h"
#include "formats/TwriteSHP.h"
#include "formats/r_vectors.h"
#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/Tcolumns.h"
#include "support/AsUser.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace qv::test {
namespace {

using namespace shp;

class ShpWrite : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        os->epsgDir = home->path() + "epsg/";
        std::filesystem::create_directories(os->epsgDir);
    }
    std::string dir() const { return home->path(); }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir() + name); }
    std::string output(const std::vector<std::string>& args) const {
        const std::string log = dir() + "program.log";
        std::filesystem::remove(log);
        EXPECT_EQ(runProgram(args, log), 0) << slurp(log);
        return slurp(log);
    }

    // Two text columns and a number; a polygon with a hole, a polygon of one ring, a line of
    // three parts, a line of one, two points and a text. Rings are closed, outer rings clockwise
    // and holes anticlockwise, as the reader gives them back.
    static void fill(TgobArray& g) {
        g.addColumn("Name", "", 1);
        g.addColumn("Count", "", 3);
        auto add = [&](int32_t type, const TpolyXyValues& parts, const char* name,
                       const char* count, const char* caption, int32_t style) {
            Tgob* gob = g.add(type, parts);
            gob->setRawValue(0, name);
            gob->setRawValue(1, count);
            gob->fcaption = caption;
            gob->styleNumber = style;
        };
        add(obPolygon,
            {{{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}},
             {{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}}},
            "Café field", "12", "Field one", 7);
        add(obLine, {{{0, 0}, {30, 40}}, {{50, 50}, {60, 70}, {80, 75.5}}, {{-5, -5}, {-6, -7}}},
            "Lanes", "3", "", 123456789);
        add(obPoint, {{{412345.125, 98765.5}}}, "Well", "8", "A well", 2);
        add(obPolygon, {{{200, 200}, {200, 300}, {300, 300}, {200, 200}}}, "", "-4", "", 0);
        add(obLine, {{{1, 1}, {2, 2}}}, "Path", "0", "", 1);
        add(obPoint, {{{-1.5, 2.25}}}, "Zürich", "5", "", 3);
        Tgob* text = g.add(obText, TpolyXyValues{{{5, 6}}});
        text->fcaption = "Hill";
    }

    // The shapes of `shpdump`, by shape number: parts of (x, y).
    std::map<int32_t, TpolyXyValues> shpdump(const std::string& shp) const {
        std::istringstream in(output({"shpdump", shp}));
        std::map<int32_t, TpolyXyValues> out;
        TpolyXyValues* shape = nullptr;
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("Shape:")) {
                shape = &out[std::stoi(line.substr(6))];
                continue;
            }
            const std::size_t open = line.find('(');
            const std::string head = line.substr(0, open == std::string::npos ? 0 : open);
            if (!shape || open == std::string::npos ||
                head.find_first_not_of(" +") != std::string::npos)
                continue;
            if (shape->empty() || head.find('+') != std::string::npos)
                shape->emplace_back();
            xyrec p{};
            std::istringstream t(line.substr(open + 1));
            char comma = 0;
            t >> p.x >> comma >> p.y;
            shape->back().push_back(p);
        }
        return out;
    }

    // The rows of `dbfdump -m`: field name to trimmed value, "(NULL)" for an empty one.
    std::vector<std::map<std::string, std::string>> dbfdump(const std::string& dbf) const {
        std::istringstream in(output({"dbfdump", "-m", dbf}));
        std::vector<std::map<std::string, std::string>> rows;
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with("Record:")) {
                rows.emplace_back();
                continue;
            }
            const std::size_t colon = line.find(": ");
            if (rows.empty() || colon == std::string::npos)
                continue;
            std::string v = line.substr(colon + 2);
            v.erase(v.find_last_not_of(' ') + 1);
            v.erase(0, std::min(v.size(), v.find_first_not_of(' ')));
            rows.back()[line.substr(0, colon)] = v;
        }
        return rows;
    }
};

TEST_F(ShpWrite, OgrinfoShapelibAndOurReaderSeeWhatWeWrite) {
    TgobArray g;
    fill(g);
    const std::string name = dir() + "mixed.shp";
    ASSERT_TRUE(r_formats::SaveVectorFile(g, name)) << r_formats::lasterror;
    struct Want {
        std::string file;
        int32_t type;
        std::vector<int32_t> sources; // slots of the source objects, in record order
    };
    const Want wants[] = {
        {"mixed", obPolygon, {0, 3}},
        {"mixed-lines", obLine, {1, 4}},
        {"mixed-points", obPoint, {2, 5}},
    };
    for (const Want& w : wants) {
        SCOPED_TRACE(w.file);
        const std::string shp = dir() + w.file + ".shp";
        TgobArray back;
        TReadShp reader;
        ASSERT_TRUE(reader.Read(back, shp)) << reader.error;
        ASSERT_EQ(back.getcount(), static_cast<int32_t>(w.sources.size()));
        const auto dumped = shpdump(shp);
        const auto rows = dbfdump(dir() + w.file + ".dbf");
        ASSERT_EQ(dumped.size(), w.sources.size());
        ASSERT_EQ(rows.size(), w.sources.size());
        for (std::size_t r = 0; r < w.sources.size(); ++r) {
            const Tgob& source = *g.getItem(w.sources[r]);
            const Tgob& ours = *back.slot(static_cast<int32_t>(r));
            // Every part of a line, every ring of a polygon, vertex for vertex.
            EXPECT_EQ(ours.obType(), w.type);
            EXPECT_EQ(ours.xy, source.xy) << describe({{w.type, ours.xy}});
            EXPECT_TRUE(sameParts(dumped.at(static_cast<int32_t>(r)), source.xy));
            EXPECT_EQ(ours.fid, std::to_string(r));
            EXPECT_EQ(ours.fcaption, "");
            const auto& row = rows[r];
            EXPECT_EQ(row.at("ID"), std::to_string(r));
            EXPECT_EQ(row.at("CAPTION"),
                      source.fcaption.empty() ? "(NULL)" : source.fcaption.str());
            EXPECT_EQ(row.at("STYLE_NUM"), std::to_string(source.styleNumber));
            EXPECT_EQ(row.at("COUNT"), source.rawValue(1).empty() ? "(NULL)" : source.rawValue(1));
            EXPECT_EQ(ours.rawValue(back.getColumns().indexOf("NAME")), source.rawValue(0));
            EXPECT_EQ(ours.rawValue(back.getColumns().indexOf("STYLE_NUM")),
                      std::to_string(source.styleNumber));
        }
        // ogrinfo lists what our reader reads, value for value.
        expectSameRecords(ogrRecords(dir(), shp), ourRecords(back), w.file);
    }
    EXPECT_FALSE(exists("mixed.prj"));
}

// Polygons read from GeoJSON, GeoPackage and KML, each ring order as the source holds it, saved
// as shapefiles: GDAL reads back valid polygons with the source's holes and area.
TEST_F(ShpWrite, RingsRunAsTheFormatAsksWhateverTheSourceOrder) {
    // With 0, 1 and 2 holes, in the order RFC 7946 asks (outer ring anticlockwise, holes
    // clockwise) and in the other.
    const auto ring = [](double x, double y, double w, double h, bool anticlockwise) {
        std::vector<std::string> p = {std::to_string(x) + "," + std::to_string(y),
                                      std::to_string(x + w) + "," + std::to_string(y),
                                      std::to_string(x + w) + "," + std::to_string(y + h),
                                      std::to_string(x) + "," + std::to_string(y + h)};
        if (!anticlockwise)
            std::reverse(p.begin(), p.end());
        std::string r = "[";
        for (const std::string& v : p)
            r += "[" + v + "],";
        return r + "[" + p.front() + "]]";
    };
    std::string features;
    for (int order = 0; order < 2; ++order)
        for (int holes = 0; holes < 3; ++holes) {
            const double x = -2 + 0.02 * (order * 3 + holes), y = 52;
            std::string rings = ring(x, y, 0.01, 0.01, order == 0);
            for (int h = 0; h < holes; ++h)
                rings += "," + ring(x + 0.001 + 0.004 * h, y + 0.002, 0.002, 0.003, order != 0);
            features += std::string(features.empty() ? "" : ",") +
                        R"({"type":"Feature","properties":{"name":"p)" + std::to_string(order) +
                        std::to_string(holes) +
                        R"("},"geometry":{"type":"Polygon","coordinates":[)" + rings + "]}}";
        }
    const std::string src = home->writeFile(
        "src.geojson", R"({"type":"FeatureCollection","features":[)" + features + "]}");
    output({"ogr2ogr", "-f", "GPKG", dir() + "src.gpkg", src});
    output({"ogr2ogr", "-f", "KML", dir() + "src.kml", src});
    // Per feature, in order: the geometry's kind, whether GEOS finds it valid, its holes and its
    // area, as GDAL reads them.
    const auto judge = [&](const std::string& file) {
        return runPython(*home, R"(
import sys
from osgeo import ogr
ogr.UseExceptions()
ds = ogr.Open(sys.argv[1])
for f in ds.GetLayer(0):
    g = f.GetGeometryRef()
    polys = [g.GetGeometryRef(i) for i in range(g.GetGeometryCount())] \
        if g.GetGeometryType() == ogr.wkbMultiPolygon else [g]
    print(g.GetGeometryName(), int(g.IsValid()), sum(p.GetGeometryCount() - 1 for p in polys),
          '%.6g' % g.GetArea())
)",
                         {file});
    };
    struct Source {
        const char* file;
        std::function<bool(TgobArray&, const std::string&)> read;
    };
    const Source sources[] = {
        {"src.geojson", [](TgobArray& g, const std::string& f) { return Tjson().doImport(g, f); }},
        {"src.gpkg", [](TgobArray& g, const std::string& f) { return r_formats::getGpkg(g, f); }},
        {"src.kml", [](TgobArray& g, const std::string& f) { return Tkml().doImport(g, f); }},
    };
    for (const Source& source : sources) {
        SCOPED_TRACE(source.file);
        TgobArray g;
        ASSERT_TRUE(source.read(g, dir() + source.file));
        ASSERT_EQ(g.getcount(), 6);
        const std::string shp = dir() + "out.shp";
        ASSERT_TRUE(r_formats::SaveVectorFile(g, shp)) << r_formats::lasterror;
        // The source as GDAL reads it: six valid polygons of 0, 1, 2, 0, 1 and 2 holes.
        const std::string want = judge(dir() + source.file);
        std::istringstream lines(want);
        std::string kind;
        int valid = 0, holes = 0;
        std::string area;
        for (int k = 0; k < 6; ++k) {
            ASSERT_TRUE(lines >> kind >> valid >> holes >> area) << want;
            EXPECT_EQ(kind + " " + std::to_string(valid) + " " + std::to_string(holes),
                      "POLYGON 1 " + std::to_string(k % 3));
        }
        EXPECT_EQ(judge(shp), want);
    }
}

TEST_F(ShpWrite, SplitNamesAndWhatIsWritten) {
    struct Case {
        const char* name;
        std::vector<int32_t> types;
        std::vector<std::string> files; // sets written, each with its shape type code
        std::vector<int32_t> shapeTypes;
    };
    const Case cases[] = {
        {"points only", {obPoint, obPoint}, {"a"}, {1}},
        {"lines and points", {obPoint, obLine}, {"a", "a-points"}, {3, 1}},
        {"polygons and lines", {obLine, obPolygon}, {"a", "a-lines"}, {5, 3}},
        {"all three", {obPoint, obLine, obPolygon}, {"a", "a-lines", "a-points"}, {5, 3, 1}},
        {"texts only", {obText}, {}, {}},
        {"nothing", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* stem : {"a", "a-lines", "a-points"})
            for (const char* ext : {".shp", ".shx", ".dbf"})
                std::filesystem::remove(dir() + stem + ext);
        TgobArray g;
        for (const int32_t type : c.types)
            g.add(type, TpolyXyValues{{{1, 1}, {2, 3}, {4, 1}, {1, 1}}});
        EXPECT_EQ(r_formats::SaveVectorFile(g, dir() + "a.shp"), !c.files.empty());
        for (const char* stem : {"a", "a-lines", "a-points"}) {
            const auto at = std::find(c.files.begin(), c.files.end(), stem);
            EXPECT_EQ(exists(std::string(stem) + ".shp"), at != c.files.end()) << stem;
            if (at == c.files.end())
                continue;
            EXPECT_TRUE(exists(std::string(stem) + ".shx") && exists(std::string(stem) + ".dbf"));
            const std::string bytes = slurp(dir() + stem + ".shp");
            ASSERT_GE(bytes.size(), 100u);
            EXPECT_EQ(static_cast<uint8_t>(bytes[32]),
                      c.shapeTypes[static_cast<std::size_t>(at - c.files.begin())]);
        }
    }
}

TEST_F(ShpWrite, TableColumnsProjectionFilesAndEmptySets) {
    const std::string bng = slurp(std::string(std::getenv("QV_TEST_DATA")) + "/bng_esri.prj");
    home->writeFile("epsg/4326.prj", "GEOGCS[\"WGS 84\"]\r\n");
    struct Case {
        const char* name;
        bool isUK;
        int32_t epsg;
        const char* prj; // nullptr: no .prj
    };
    const Case cases[] = {
        {"British National Grid", true, 4326, bng.c_str()},
        {"a stored definition", false, 4326, "GEOGCS[\"WGS 84\"]\r\n"},
        {"no stored definition", false, 3857, nullptr},
        {"no code", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An older set's projection never outlives the set written over it.
        home->writeFile("p.prj", "PROJCS[\"older\"]");
        TgobArray g;
        g.addPoint(1, 2);
        TwriteSHP w;
        w.isUK = c.isUK;
        w.epsgCode = c.epsg;
        ASSERT_TRUE(w.Write(g, dir() + "p.shp")) << w.ferr;
        EXPECT_EQ(exists("p.prj"), c.prj != nullptr);
        if (c.prj) {
            EXPECT_EQ(slurp(dir() + "p.prj"), c.prj);
        }
    }
    // ogrinfo takes the British National Grid text for what it is.
    TgobArray g;
    g.addPoint(1, 2);
    ASSERT_TRUE(r_formats::SaveVectorFile(g, 27700, dir() + "uk.shp"));
    EXPECT_EQ(slurp(dir() + "uk.prj"), bng);
    EXPECT_NE(output({"ogrinfo", "-ro", "-so", "-al", dir() + "uk.shp"}).find("British"),
              std::string::npos);

    // The collection's own "Caption" and "id" columns: no default fields of those names, the
    // collection's values kept; STYLE_NUM wide enough for any style number.
    TgobArray own;
    own.addColumn("Caption", "", 1);
    own.addColumn("id", "", 1);
    Tgob* gob = own.addPoint(5, 5);
    gob->setRawValue(0, "their caption");
    gob->setRawValue(1, "X7");
    gob->fcaption = "ours";
    gob->styleNumber = 2000000000;
    ASSERT_TRUE(r_formats::SaveVectorFile(own, dir() + "own.shp"));
    const auto rows = dbfdump(dir() + "own.dbf");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0],
              (std::map<std::string, std::string>{
                  {"STYLE_NUM", "2000000000"}, {"CAPTION", "their caption"}, {"ID", "X7"}}));

    // An empty collection: a 100-byte .shp and .shx and a table of no rows.
    TgobArray empty;
    TwriteSHP w;
    ASSERT_TRUE(w.Write(empty, dir() + "e.shp")) << w.ferr;
    EXPECT_EQ(std::filesystem::file_size(dir() + "e.shp"), 100u);
    EXPECT_EQ(std::filesystem::file_size(dir() + "e.shx"), 100u);
    EXPECT_TRUE(dbfdump(dir() + "e.dbf").empty());
    EXPECT_NE(output({"ogrinfo", "-ro", "-so", "-al", dir() + "e.shp"}).find("Feature Count: 0"),
              std::string::npos);
}

TEST_F(ShpWrite, ASetThatCannotBeWrittenLeavesTheOldOne) {
    TgobArray g;
    fill(g);
    const std::string name = dir() + "keep/k.shp";
    std::filesystem::create_directories(dir() + "keep");
    ASSERT_TRUE(r_formats::SaveVectorFile(g, name));
    auto sums = [&] {
        return output({"sha256sum", dir() + "keep/k.shp", dir() + "keep/k.shx",
                       dir() + "keep/k.dbf", dir() + "keep/k-lines.shp",
                       dir() + "keep/k-points.dbf"});
    };
    const std::string before = sums();
    TgobArray other;
    other.addPoint(9, 9);
    other.add(obPolygon, TpolyXyValues{{{0, 0}, {0, 1}, {1, 1}, {0, 0}}});

    // Offsets past what 32-bit counts of 16-bit words can address are refused, nothing written.
    TwriteSHP big;
    big.largestFileWords = 60;
    EXPECT_FALSE(big.Write(other, obPolygon, name));
    EXPECT_NE(big.ferr.find("largest size"), std::string::npos) << big.ferr;
    EXPECT_EQ(sums(), before);

    // A read-only folder, written by an ordinary user.
    giveTreeToUnprivileged(home->path());
    ASSERT_EQ(::chmod((dir() + "keep").c_str(), 0555), 0);
    const std::string said = runUnprivileged([&]() -> std::string {
        if (r_formats::SaveVectorFile(other, name))
            return "saving into a read-only folder succeeded";
        if (r_formats::lasterror.empty())
            return "no reason given";
        return {};
    });
    ::chmod((dir() + "keep").c_str(), 0755);
    EXPECT_EQ(said, "");
    EXPECT_EQ(sums(), before);
}

TEST_F(ShpWrite, EntryPointsReadShapefilesWholeOrLeaveTheCollection) {
    TgobArray g;
    fill(g);
    ASSERT_TRUE(r_formats::SaveVectorFile(g, dir() + "s.shp"));
    TgobArray target;
    target.addPoint(-7, -7);
    ASSERT_TRUE(r_formats::GetVectors(target, dir() + "s.shp")) << r_formats::lasterror;
    ASSERT_EQ(target.getcount(), 2);
    EXPECT_EQ(target.getItem(1)->xy, g.getItem(3)->xy);
    EXPECT_EQ(target.getItem(0)->g, &target);
    EXPECT_EQ(target.x1, 0);
    EXPECT_EQ(target.y2, 300);

    // Sets that cannot be read whole leave the collection as it was, with the reason.
    const std::string bad = dir() + "bad.shp";
    for (const char* ext : {".shp", ".shx"})
        std::filesystem::copy_file(dir() + "s" + ext, dir() + "bad" + ext);
    struct Case {
        const char* name;
        std::function<void()> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"no .dbf", [] {}, "File missing"},
        {"a damaged record",
         [&] {
             std::filesystem::copy_file(dir() + "s.dbf", dir() + "bad.dbf");
             std::string bytes = slurp(bad);
             bytes[100 + 8 + 36] = 0x7F; // the first record's part count
             writeBytes(bad, bytes);
         },
         "shape file error"},
        {"a bad header",
         [&] {
             std::string bytes = slurp(bad);
             bytes[2] = 0;
             writeBytes(bad, bytes);
         },
         "shape file error"},
        {"a missing .shp", [&] { std::filesystem::remove(bad); }, "the shapefile is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        reports.clear();
        EXPECT_FALSE(r_formats::GetVectors(target, bad));
        EXPECT_NE(r_formats::lasterror.find(c.reason), std::string::npos) << r_formats::lasterror;
        // The reason goes to the caller, who reports it: the reader shows nothing itself.
        EXPECT_TRUE(reports.empty()) << reports.front();
        EXPECT_EQ(r_formats::GetVectorFile(bad), nullptr);
        ASSERT_EQ(target.getcount(), 2);
        EXPECT_EQ(target.getItem(1)->xy, g.getItem(3)->xy);
    }

    // Header bounds through the entry point; a missing file leaves the values.
    double v[4] = {7, 7, 7, 7};
    EXPECT_FALSE(r_formats::GetShpBounds(dir() + "none.shp", v[0], v[1], v[2], v[3]));
    EXPECT_EQ(v[0], 7);
    ASSERT_TRUE(r_formats::GetShpBounds(dir() + "s-lines.shp", v[0], v[1], v[2], v[3]));
    EXPECT_EQ(v[0], -6);
    EXPECT_EQ(v[1], -7);
    EXPECT_EQ(v[2], 80);
    EXPECT_EQ(v[3], 75.5);
    EXPECT_TRUE(logged("getbounds"));

    // The direct layer's source: large strictly above 10,000,000 bytes of .shp.
    for (const auto& [size, large] :
         std::vector<std::pair<std::uintmax_t, bool>>{{10000000, false}, {10000001, true}}) {
        std::filesystem::copy_file(dir() + "s.shp", dir() + "big.shp",
                                   std::filesystem::copy_options::overwrite_existing);
        for (const char* ext : {".shx", ".dbf"})
            std::filesystem::copy_file(dir() + "s" + ext, dir() + "big" + ext,
                                       std::filesystem::copy_options::overwrite_existing);
        std::filesystem::resize_file(dir() + "big.shp", size);
        TreadShp2 direct;
        ASSERT_TRUE(direct.setName(dir() + "big.shp")) << r_formats::lasterror;
        EXPECT_EQ(direct.flargefile, large) << size;
        EXPECT_EQ(direct.fg->getcount(), 2);
        EXPECT_EQ(direct.fname, dir() + "big.shp");
    }
}

} // namespace
} // namespace qv::test
