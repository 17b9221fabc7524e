// The Zoomstack renderer over GeoPackages that ogr2ogr writes from GeoJSON: the scale rules,
// loading by view through the spatial index (compared with GDAL's spatial filter), reloads and
// redraws counted through SQLite's trace hook, multi-part areas, names, extracts and hostile
// files.
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/TliteDB.h"
#include "support/BitmapInk.h"
#include "support/Golden.h"
#include "ukdata/TzoomStack.h"
#include "ukdata/UkTiles.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace qv::test {
namespace TzoomStack_test {
namespace {

using r_osDraw::TzoomStack;

constexpr int32_t rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}
constexpr int32_t sea = rgb(210, 240, 255);

// The Python that writes one layer per table from GeoJSON features with ogr2ogr: layer(table,
// geometry type, [(type or None for a table without "type", name, GeoJSON coordinates)]).
const char* const kWriter = R"(
import json, subprocess
made = False
def layer(table, gtype, feats, file='zs.gpkg'):
    global made
    fs = []
    for t, name, coords in feats:
        props = {'name': name} if t is None else {'type': t, 'name': name}
        if table.startswith('roads'):
            props['number'] = 'B' + str(len(fs))
        fs.append({'type': 'Feature', 'properties': props,
                   'geometry': {'type': gtype, 'coordinates': coords}})
    src = 'layer.geojson'
    json.dump({'type': 'FeatureCollection', 'features': fs}, open(src, 'w'))
    args = ['ogr2ogr', '-f', 'GPKG', '-a_srs', 'EPSG:27700', '-nln', table,
            '-lco', 'FID=id', '-lco', 'GEOMETRY_NAME=geom', '-nlt', gtype.upper()]
    if made:
        args.append('-update')
    subprocess.run(args + [file, src], check=True)
    made = True
def sq(x, y, s):
    return [[x, y], [x, y + s], [x + s, y + s], [x + s, y], [x, y]]
)";

// Around (10000, 10000): land of three parts, water, woods, roads of every kind, buildings at
// three levels and names of several types far apart over the sea.
const char* const kScene = R"(
layer('land', 'MultiPolygon', [('', '', [[sq(9000, 9000, 900)], [sq(10100, 9000, 900)],
                                          [sq(9000, 10100, 900)]])])
layer('foreshore', 'MultiPolygon', [(None, '', [[sq(10100, 10100, 300)]])])
layer('woodland', 'MultiPolygon', [('Local', '', [[sq(10500, 10500, 300)]])])
layer('greenspace', 'MultiPolygon', [('Park', '', [[sq(10100, 10500, 300)]])])
layer('surfacewater', 'MultiPolygon', [('Local', '', [[sq(10500, 10100, 300)]])])
layer('waterlines', 'MultiLineString', [('River', '', [[[9000, 9950], [11000, 9950]]])])
layer('roads_local', 'LineString', [('Restricted', 'Back Lane', [[9000, 9980], [11000, 9980]]),
                                    ('Local', '', [[9980, 9000], [9980, 11000]]),
                                    ('Minor', 'Mill Road', [[9000, 9990], [11000, 9990]])])
layer('roads_regional', 'LineString', [('B Road', 'High Street', [[9990, 9000], [9990, 11000]])])
layer('roads_national', 'LineString', [('Motorway', '', [[9000, 10020], [11000, 10020]])])
layer('urban_areas', 'MultiPolygon', [('', '', [[sq(9300, 9300, 100)]])])
layer('district_buildings', 'MultiPolygon', [('', '', [[sq(9500, 9300, 100)]])])
layer('local_buildings', 'MultiPolygon', [('', '', [[sq(9700, 9300, 100)]])])
layer('names', 'Point', [('Town', 'Townville', [9500, 11500]), ('Village', 'Hamlet', [10500, 11500]),
                         ('Water', 'Mere', [9500, 12500]), ('City', 'Bigtown', [10500, 12500])])
)";

class ZoomStackTest : public UkFixture {
protected:
    std::string scene() {
        python(std::string(kWriter) + kScene);
        return path("zs.gpkg");
    }
    // A square view of `size` pixels at 4 pixels a millimetre and the given scale.
    static std::unique_ptr<UkView> view(double scale, double cx, double cy, int32_t size = 200) {
        return std::make_unique<UkView>(size, size, scale / 4000, cx, cy, 4);
    }
    // The features of each layer GDAL's spatial filter gives, one text per part: its rings'
    // vertices as "x y" to three decimals.
    std::map<std::string, std::vector<std::string>> gdalParts(const std::string& file, double x1,
                                                              double y1, double x2, double y2) {
        std::ostringstream code;
        code << "import subprocess, json\n"
             << "out = open('parts.txt', 'w')\n"
             << "for t in ['land','foreshore','woodland','greenspace','surfacewater','waterlines',"
             << "'roads_local','roads_regional','roads_national','local_buildings','names']:\n"
             << "    r = subprocess.run(['ogr2ogr', '-f', 'GeoJSON', '/vsistdout/', '-spat', '"
             << x1 << "', '" << y1 << "', '" << x2 << "', '" << y2 << "', '" << file
             << "', t], capture_output=True, check=True, text=True)\n"
             << "    for f in json.loads(r.stdout)['features']:\n"
             << "        g = f['geometry']\n"
             << "        parts = g['coordinates'] if g['type'].startswith('Multi') else "
                "[g['coordinates']]\n"
             << "        for p in parts:\n"
             << "            rings = [p] if g['type'].endswith('Point') else (p if "
                "g['type'].endswith('Polygon') else [p])\n"
             << "            if g['type'].endswith('Point'): rings = [[p]]\n"
             << "            txt = '|'.join(';'.join('%.3f %.3f' % (v[0], v[1]) for v in ring) for "
                "ring in rings)\n"
             << "            out.write(t + '\\t' + txt + '\\n')\n";
        python(code.str());
        std::map<std::string, std::vector<std::string>> parts;
        std::ifstream in(path("parts.txt"));
        std::string line;
        while (std::getline(in, line)) {
            const std::size_t tab = line.find('\t');
            parts[line.substr(0, tab)].push_back(line.substr(tab + 1));
        }
        for (auto& [table, list] : parts)
            std::sort(list.begin(), list.end());
        return parts;
    }
    static std::map<std::string, std::vector<std::string>> ourParts(TgobArray& g) {
        std::map<std::string, std::vector<std::string>> parts;
        char buf[64];
        for (int32_t i = 0; i < g.getcount(); ++i) {
            const Tgob& gob = *g.getItem(i);
            std::string txt;
            for (std::size_t r = 0; r < gob.xy.size(); ++r) {
                if (r > 0)
                    txt += "|";
                for (std::size_t v = 0; v < gob.xy[r].size(); ++v) {
                    std::snprintf(buf, sizeof buf, "%s%.3f %.3f", v > 0 ? ";" : "", gob.xy[r][v].x,
                                  gob.xy[r][v].y);
                    txt += buf;
                }
            }
            parts[gob.fid].push_back(txt);
        }
        for (auto& [table, list] : parts)
            std::sort(list.begin(), list.end());
        return parts;
    }
    static std::vector<std::string> features(TgobArray& g, const std::string& table) {
        std::vector<std::string> f;
        for (int32_t i = 0; i < g.getcount(); ++i)
            if (g.getItem(i)->fid == table)
                f.push_back(g.getItem(i)->rawValue(0));
        std::sort(f.begin(), f.end());
        return f;
    }
    // Dark pixels (text ink) within 30 pixels of a world point.
    static int ink(UkView& v, double x, double y) {
        int32_t px = 0;
        int32_t py = 0;
        v.view.screenXY(x, y, px, py);
        int n = 0;
        for (int32_t yy = py - 10; yy < py + 10; ++yy)
            for (int32_t xx = px - 30; xx < px + 30; ++xx)
                n += (v.at(xx, yy) & 0xFF) < 100;
        return n;
    }
};

TEST_F(ZoomStackTest, ScaleRulesOfRoadsAndNames) {
    struct Case {
        const char* type;
        double scale;
        bool road, text;
    };
    TzoomStack z(path("none.gpkg"));
    for (const Case& c :
         {Case{"Restricted", 25000, true, false}, Case{"Restricted", 30000, false, false},
          Case{"Minor", 30000, true, false}, Case{"Local", 50000, true, false},
          Case{"Local", 60000, false, false}, Case{"Minor", 60000, false, false},
          Case{"Motorway", 10000000, true, false}, Case{"Town", 25000, true, true},
          Case{"Town", 25001, true, false}, Case{"Village", 25000, true, false},
          Case{"Village", 24999, true, true}, Case{"Water", 10000, true, true},
          Case{"Water", 10001, true, false}, Case{"Woodland", 10000, true, true},
          Case{"City", 1e7, true, true}, Case{"Capital", 1e7, true, true}}) {
        EXPECT_EQ(TzoomStack::doWantRoad(c.type, c.scale), c.road) << c.type << " " << c.scale;
        EXPECT_EQ(z.doWantText(c.type, c.scale), c.text) << c.type << " " << c.scale;
    }
    z.wantText = false;
    EXPECT_FALSE(z.doWantText("City", 1000));
}

TEST_F(ZoomStackTest, TheViewLoadsWhatGdalsFilterGivesAndRoadsByScale) {
    const std::string file = scene();
    TzoomStack z(file);
    // At 1 : 30,000 the view is 1500 m across: restricted roads are dropped, minor and local
    // roads kept.
    auto v = view(30000, 10000, 10000);
    z.Draw(v->view);
    EXPECT_EQ(features(*z.g2, "roads_local"), (std::vector<std::string>{"Local", "Minor"}));
    EXPECT_EQ(features(*z.g2, "roads_regional"), std::vector<std::string>{"B Road"});
    EXPECT_EQ(features(*z.g1, "foreshore"), std::vector<std::string>{"sand"});
    EXPECT_EQ(features(*z.g1, "woodland"), std::vector<std::string>{"Local"});
    EXPECT_EQ(features(*z.g1, "surfacewater"), std::vector<std::string>{"wLocal"});
    EXPECT_EQ(features(*z.g1, "waterlines"), std::vector<std::string>{"wRiver"});
    EXPECT_EQ(features(*z.g3, "local_buildings").size(), 1u);
    // A road keeps its name, or its number without one.
    for (int32_t i = 0; i < z.g2->getcount(); ++i)
        if (z.g2->getItem(i)->rawValue(0) == "Local") {
            EXPECT_EQ(z.g2->getItem(i)->fcaption, "B1");
        }
    // The land area of three parts is three polygons, each with the table as id text.
    EXPECT_EQ(features(*z.g1, "land"), (std::vector<std::string>{"", "", ""}));
    // At 1 : 60,000 neither minor nor local roads; district buildings.
    auto far = view(60000, 10000, 10000);
    z.Draw(far->view);
    EXPECT_TRUE(features(*z.g2, "roads_local").empty());
    EXPECT_EQ(features(*z.g3, "district_buildings").size(), 1u);
    EXPECT_TRUE(features(*z.g3, "local_buildings").empty());
    auto country = view(300000, 10000, 10000);
    z.Draw(country->view);
    EXPECT_EQ(features(*z.g3, "urban_areas").size(), 1u);

    // An extract of a box is what GDAL's spatial filter returns from the same file, vertex for
    // vertex (no box in the scene touches this one's edges).
    TgobArray g;
    z.MakeExtract(nullptr, g, 9050, 9050, 10450, 10450);
    const auto ours = ourParts(g);
    const auto gdal = gdalParts(file, 9050, 9050, 10450, 10450);
    EXPECT_EQ(ours, gdal);
    EXPECT_EQ(ours.at("roads_local").size(), 3u) << "an extract keeps every road";
    EXPECT_EQ(ours.count("district_buildings"), 0u) << "without a view, local buildings";
    EXPECT_EQ(ours.at("local_buildings").size(), 1u);
}

int traced(unsigned, void* count, void*, void*) {
    ++*static_cast<int*>(count);
    return 0;
}

TEST_F(ZoomStackTest, APanReloadsEveryLayerAndARedrawQueriesNothing) {
    TzoomStack z(scene());
    int statements = 0;
    for (TliteDB* d : {z.db.get(), z.db1.get()})
        sqlite3_trace_v2(d->db(), SQLITE_TRACE_STMT, traced, &statements);
    auto v = view(10000, 10000, 10000);
    z.Draw(v->view);
    EXPECT_GT(statements, 11);
    const int32_t loaded = z.g1->getcount() + z.g2->getcount() + z.g3->getcount();
    statements = 0;
    z.Draw(v->view);
    EXPECT_EQ(statements, 0);
    EXPECT_EQ(z.g1->getcount() + z.g2->getcount() + z.g3->getcount(), loaded);
    // One pixel east.
    v->view.centrex += v->view.fmp;
    z.Draw(v->view);
    EXPECT_GT(statements, 11);
    EXPECT_EQ(z.g1->getcount() + z.g2->getcount() + z.g3->getcount(), loaded);
}

// The rows of a layer are read in one read transaction; once a view is loaded no lock is left
// on the file, so another program can write to it at once.
TEST_F(ZoomStackTest, ALoadedViewLeavesTheFileUnlocked) {
    const std::string file = scene();
    TzoomStack z(file);
    auto v = view(10000, 10000, 10000);
    z.Draw(v->view);
    ASSERT_GT(z.g2->getcount(), 0);
    for (TliteDB* d : {z.db.get(), z.db1.get()})
        EXPECT_NE(sqlite3_get_autocommit(d->db()), 0);
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &writer), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(writer, "CREATE TABLE probe(x)", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(writer);
    sqlite3_close(writer);
    // The next view still loads from the changed file.
    const int32_t roads = z.g2->getcount();
    v->view.centrex += v->view.fmp;
    z.Draw(v->view);
    EXPECT_EQ(z.g2->getcount(), roads);
}

TEST_F(ZoomStackTest, NamesFollowTheScaleRulesAndTheTextSwitch) {
    TzoomStack z(scene());
    struct Case {
        const char* name;
        double scale;
        bool want;
        bool town, village, water, city;
    };
    for (const Case& c : {Case{"25 000", 25000, true, true, false, false, true},
                          Case{"24 999", 24999, true, true, true, false, true},
                          Case{"10 000", 10000, true, true, true, true, true},
                          Case{"no text", 10000, false, false, false, false, false}}) {
        z.wantText = c.want;
        // Centred between the four names, over the sea.
        auto v = view(c.scale, 10000, 12000, 600);
        z.Draw(v->view);
        EXPECT_EQ(v->at(300, 300), sea) << c.name;
        EXPECT_EQ(ink(*v, 9500, 11500) > 0, c.town) << c.name;
        EXPECT_EQ(ink(*v, 10500, 11500) > 0, c.village) << c.name;
        EXPECT_EQ(ink(*v, 9500, 12500) > 0, c.water) << c.name;
        EXPECT_EQ(ink(*v, 10500, 12500) > 0, c.city) << c.name;
    }
}

TEST_F(ZoomStackTest, AreasRoadsAndWaterAreDrawnInTheirColours) {
    TzoomStack z(scene());
    auto v = view(20000, 10000, 10000, 400);
    z.Draw(v->view);
    auto at = [&](double x, double y) {
        int32_t px = 0;
        int32_t py = 0;
        v->view.screenXY(x, y, px, py);
        return v->at(px, py);
    };
    EXPECT_EQ(at(10200, 10200), rgb(250, 255, 190)) << "foreshore";
    EXPECT_EQ(at(10600, 10200), rgb(220, 230, 255)) << "water area";
    EXPECT_EQ(at(9450, 9600), rgb(230, 255, 230)) << "land";
    // 40 % of (200, 255, 200) over the sea.
    EXPECT_EQ(at(10200, 10600), rgb(206, 246, 233)) << "green space";
    EXPECT_EQ(at(10600, 10600), rgb(180, 220, 190)) << "woodland";
    EXPECT_EQ(at(9990, 10500), rgb(180, 140, 40)) << "the B road's fill over the local casing";
    EXPECT_EQ(at(10200, 10020), rgb(180, 140, 40)) << "motorway";
    EXPECT_EQ(at(10200, 9950), rgb(100, 100, 255)) << "river";
    EXPECT_EQ(at(10200, 10950), sea);
    expectGolden(v->bitmap(), "ukdata/zoomstack_scene.png", 0, 0);
    // A view that is part of its bitmap: nothing is drawn outside its box, though the roads
    // run on.
    auto part = view(20000, 10000, 10000);
    part->view.box = {50, 50, 150, 150};
    z.Draw(part->view);
    int outside = 0;
    int inside = 0;
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 200; ++x) {
            const bool out = x < 50 || x >= 150 || y < 50 || y >= 150;
            (out ? outside : inside) += part->at(x, y) != rgb(255, 255, 255);
        }
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 100 * 100 * 9 / 10);
}

TEST_F(ZoomStackTest, HostileFilesLoseOnlyTheirBrokenLayersAndShowNothing) {
    const std::string file = scene();
    int reports = 0;
    plat::setReportSink([&](plat::ReportKind, const std::string&) { ++reports; });
    struct Case {
        const char* name;
        const char* sql;
        const char* lost;
    };
    for (const Case& c : {
             Case{"missing table", "DROP TABLE woodland", "woodland"},
             Case{"missing rtree", "DROP TABLE rtree_roads_regional_geom", "roads_regional"},
             Case{"wrong geometry type",
                  "UPDATE gpkg_geometry_columns SET geometry_type_name = 'CURVE' WHERE "
                  "table_name = 'foreshore'",
                  "foreshore"},
             Case{"truncated blobs", "UPDATE surfacewater SET geom = substr(geom, 1, 30)",
                  "surfacewater"},
             Case{"text ids",
                  "ALTER TABLE waterlines RENAME TO w0; CREATE TABLE waterlines (id TEXT, geom "
                  "BLOB, type TEXT, name TEXT); INSERT INTO waterlines SELECT 'w' || id, geom, "
                  "type, name FROM w0",
                  "waterlines"},
         }) {
        const std::string copy = path(std::string("hostile.gpkg"));
        std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
        // Without the file's triggers, which call GeoPackage functions sqlite3 lacks.
        python(std::string("c = sqlite3.connect('hostile.gpkg')\n"
                           "for (n,) in c.execute(\"SELECT name FROM sqlite_master WHERE type = "
                           "'trigger'\").fetchall():\n"
                           "    c.execute('DROP TRIGGER \"%s\"' % n)\n"
                           "c.executescript(\"") +
               c.sql + "\")\nc.commit()\n");
        TzoomStack z(copy);
        TgobArray g;
        z.MakeExtract(nullptr, g, 8000, 8000, 12000, 12000);
        const auto parts = ourParts(g);
        EXPECT_EQ(parts.count(c.lost), 0u) << c.name;
        EXPECT_EQ(parts.at("land").size(), 3u) << c.name;
        EXPECT_EQ(parts.at("roads_national").size(), 1u) << c.name;
    }
    // gpkg_contents that cannot be asked: logged once for the file, every layer skipped, and
    // no notice shown while drawing.
    python("c = sqlite3.connect('hostile.gpkg')\n"
           "c.execute('ALTER TABLE gpkg_contents RENAME COLUMN min_x TO low_x')\nc.commit()\n");
    logLines.clear();
    TzoomStack z(path("hostile.gpkg"));
    auto v = view(10000, 10000, 10000);
    z.Draw(v->view);
    z.Draw(v->view);
    v->view.centrex += 100;
    z.Draw(v->view);
    EXPECT_EQ(z.g1->getcount() + z.g2->getcount() + z.g3->getcount(), 0);
    EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(),
                            [](const std::string& l) { return l.find("Zoomstack") != l.npos; }),
              1);
    EXPECT_EQ(countPixels(v->bitmap(), sea), 200 * 200);
    // A file cut short is no database: logged, nothing loaded, nothing shown.
    std::filesystem::resize_file(path("hostile.gpkg"), 1000);
    TzoomStack cut(path("hostile.gpkg"));
    cut.Draw(v->view);
    TgobArray none;
    cut.MakeExtract(nullptr, none, 8000, 8000, 12000, 12000);
    EXPECT_EQ(none.getcount(), 0);
    EXPECT_TRUE(logged("not a database"));
    EXPECT_EQ(reports, 0);
}

TEST_F(ZoomStackTest, TableNamesWithQuotesAndBackticksAreNamesOnly) {
    // A layer whose name holds a quote and a backtick is read as itself; a name written to
    // break out of its quotes reads nothing and changes nothing.
    python(std::string(kWriter) +
           "layer(\"we'ird`name\", 'LineString', [('Local', 'x', [[0, 0], [100, 100]])])\n"
           "layer('land', 'MultiPolygon', [('', '', [[sq(0, 0, 50)]])])\n");
    TzoomStack z(path("zs.gpkg"));
    TgobArray g;
    z.MakeExtract("we'ird`name", g, -10, -10, 110, 110);
    ASSERT_EQ(g.getcount(), 1);
    EXPECT_EQ(g.getItem(0)->fid, "we'ird`name");
    EXPECT_EQ(g.getItem(0)->rawValue(0), "Local");
    for (const char* hostile :
         {"land' OR '1'='1", "land` WHERE 1; --", "land'; DROP TABLE land; --"}) {
        z.MakeExtract(hostile, g, -10, -10, 110, 110);
        EXPECT_EQ(g.getcount(), 0) << hostile;
    }
    z.MakeExtract("land", g, -10, -10, 110, 110);
    EXPECT_EQ(g.getcount(), 1);
}

} // namespace
} // namespace TzoomStack_test
} // namespace qv::test
