// What GDAL's ogr2ogr makes of a shapefile of polygons with islands and holes, lines of several
// parts and points, converted with no options to GeoPackage, GeoJSON, KML and GML 2, 3 and 3.2,
// in the British grid and in EPSG:4326; and of a GeoJSON of mixed kinds turned into a
// GeoPackage. Our readers must give every polygon, line and point OGR lists from each file,
// with the vertices OGR reads, the area OGR measures and, where the reader keeps them, the
// values.
#include "foundation/FoundationFixture.h"

#include "PeerPython.h"
#include "formats/TGpkgLayerDirect.h"
#include "formats/Tgml2.h"
#include "formats/Tjson.h"
#include "formats/Tkml.h"
#include "formats/TreadGpKg.h"
#include "formats/r_vectors.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/Tcolumns.h"
#include "support/Programs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

namespace qv::test {
namespace {

// judge(path, fields) lists what OGR reads from a file, one line per point, line string and
// polygon of every feature (multi-geometries and collections taken apart), sorted: the kind, the
// values of the fields named (KML: the name alone), the rings as "(x y,...)" and a polygon's area.
const char* kJudgeDefs = R"(
import sys
from osgeo import ogr
ogr.UseExceptions()
def num(v): return '%.9g' % v
def rings(g):
    rs = [g.GetGeometryRef(i) for i in range(g.GetGeometryCount())] if g.GetGeometryCount() else [g]
    return ''.join('(' + ','.join(num(r.GetX(i)) + ' ' + num(r.GetY(i))
                   for i in range(r.GetPointCount())) + ')' for r in rs)
def members(g):
    t = ogr.GT_Flatten(g.GetGeometryType())
    if t in (4, 5, 6, 7):
        for i in range(g.GetGeometryCount()):
            yield from members(g.GetGeometryRef(i))
    elif not g.IsEmpty():
        yield t, g
def judge(path, fields):
    out = []
    ds = ogr.Open(path)
    for li in range(ds.GetLayerCount()):
        for f in ds.GetLayer(li):
            g = f.GetGeometryRef()
            if g is None:
                continue
            def val(n):
                k = f.GetFieldIndex(n)
                if k < 0 or not f.IsFieldSetAndNotNull(k): return ''
                real = f.GetFieldDefnRef(k).GetType() == ogr.OFTReal
                return num(f.GetFieldAsDouble(k)) if real else f.GetFieldAsString(k)
            vals = ';'.join(n + '=' + val(n) for n in fields)
            for t, m in members(g):
                kind = {1: 'point', 2: 'line', 3: 'polygon'}[t]
                area = '|' + num(m.GetArea()) if t == 3 else ''
                out.append(kind + '|' + vals + '|' + rings(m) + area)
    return '\n'.join(sorted(out))
)";
// The judge for one file: the path and the fields' names joined by commas.
const std::string kJudge = std::string(kJudgeDefs) +
                           "print(judge(sys.argv[1], [f for f in sys.argv[2].split(',') if f]))\n";

std::string num(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

// Our objects as the judge lists OGR's; `values` gives an object's values text.
std::string listed(TgobArray& g, const std::function<std::string(Tgob&)>& values) {
    std::vector<std::string> lines;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob& gob = *g.getItem(i);
        const int32_t t = gob.obType();
        std::string line = t == obPoint ? "point" : t == obLine ? "line" : "polygon";
        line += "|" + values(gob) + "|";
        for (const Txyvalues& ring : gob.xy) {
            line += "(";
            for (std::size_t k = 0; k < ring.size(); ++k)
                line += (k ? "," : "") + num(ring[k].x) + " " + num(ring[k].y);
            line += ")";
        }
        if (t == obPolygon)
            line += "|" + num(gob.getarea());
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string s;
    for (std::size_t k = 0; k < lines.size(); ++k)
        s += (k ? "\n" : "") + lines[k];
    return s + "\n";
}

class DefaultConversions : public FoundationFixture {
protected:
    std::string path(const std::string& name) const { return home->path() + name; }
    void ogr2ogr(const std::vector<std::string>& args) {
        std::vector<std::string> all{"ogr2ogr"};
        all.insert(all.end(), args.begin(), args.end());
        ASSERT_EQ(runProgram(all, path("ogr2ogr.log")), 0) << slurp(path("ogr2ogr.log"));
    }
    std::string theirs(const std::string& file, const std::string& fields) {
        return runPython(*home, kJudge, {file, fields});
    }
    // The values a GeoPackage row gives our objects, in the judge's form (reals as numbers).
    static std::string gpkgValues(Tgob& gob, const std::vector<std::string>& fields) {
        std::string s;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            const int32_t c = gob.g->columns().indexOf(std::string_view(fields[k]));
            std::string v = c >= 0 ? gob.rawValue(c) : std::string();
            if (c >= 0 && !v.empty() && gob.g->columns().getitem(c)->datatype() == 6)
                v = num(std::stod(v));
            s += (k ? ";" : "") + fields[k] + "=" + v;
        }
        return s;
    }
    // Both GeoPackage readers: the whole file, and the direct layer over the table's extent.
    void expectGpkgAsOgr(const std::string& file, const std::vector<std::string>& fields) {
        std::string joined;
        for (const std::string& f : fields)
            joined += f + ",";
        expectGpkgListed(file, fields, theirs(file, joined));
    }
    // The same against what the judge listed for the file.
    void expectGpkgListed(const std::string& file, const std::vector<std::string>& fields,
                          const std::string& want) {
        const auto values = [&](Tgob& gob) { return gpkgValues(gob, fields); };
        TgobArray g;
        ASSERT_TRUE(r_formats::getGpkg(g, file)) << r_formats::lasterror;
        EXPECT_EQ(r_formats::lastwarning, "") << "no row is left out";
        EXPECT_EQ(listed(g, values), want) << file;
        TGpkgLayerDirect layer;
        ASSERT_TRUE(layer.open(file, "")) << layer.error;
        TgobArray d;
        ASSERT_TRUE(layer.read(d, layer.minx - 1, layer.miny - 1, layer.maxx + 1, layer.maxy + 1));
        EXPECT_EQ(listed(d, values), want) << file << " as a layer";
        EXPECT_EQ(layer.unreadRows + layer.rowsWithoutGeometry, 0);
    }
};

TEST_F(DefaultConversions, EveryPolygonLineAndPointComesBackAsOgrReadsIt) {
    // The shapefiles: a polygon, a polygon with a hole, and three islands of one record (the
    // first with two holes, the last with one); a line and a line of two parts; two points.
    // Each set in the British grid and, smaller, in degrees. One python run makes them, converts
    // each with ogr2ogr's own translation (gdal.VectorTranslate) and lists what OGR reads from
    // every file it wrote, each listing under a line "@@ <file>".
    // GeoPackage: a table of one kind whose rows with several parts hold multi bodies. GML 3.2 is
    // what ogr2ogr writes with no options. With the schema ogr2ogr writes beside a GML file, OGR
    // forces each geometry to the layer's declared kind and so reads the islands of a
    // multi-polygon as the rings of one polygon; without it, OGR reads the geometry as written.
    const std::string made = runPython(*home, std::string(kJudgeDefs) + R"(
import os
from osgeo import gdal, osr
gdal.UseExceptions()
os.chdir(sys.argv[1])
def make(name, epsg, s, ox, oy):
    srs = osr.SpatialReference(); srs.ImportFromEPSG(epsg)
    def xy(x, y): return '%.10g %.10g' % (ox + x * s, oy + y * s)
    def ring(*pts): return '(' + ','.join(xy(*p) for p in pts) + ')'
    def box(x, y, w, h): return ring((x, y), (x, y + h), (x + w, y + h), (x + w, y), (x, y))
    drv = ogr.GetDriverByName('ESRI Shapefile')
    for kind, geom, rows in [
        ('polys', ogr.wkbPolygon, [
            ('Plain', 1, 0.5, 'POLYGON(' + box(0, 0, 100, 100) + ')'),
            ('Holed', 2, 1.5, 'POLYGON(' + box(200, 0, 100, 100) + ',' + box(210, 10, 20, 20) + ')'),
            ('Islands', 3, 2.25, 'MULTIPOLYGON((' + box(400, 0, 100, 100) + ',' +
             box(410, 10, 10, 10) + ',' + box(440, 40, 20, 30) + '),(' + box(600, 0, 50, 50) +
             '),(' + box(700, 0, 80, 60) + ',' + box(710, 10, 30, 20) + '))')]),
        ('lines', ogr.wkbLineString, [
            ('Lane', 4, 0.125, 'LINESTRING(' + xy(0, 200) + ',' + xy(50, 260) + ',' + xy(90, 210) + ')'),
            ('Pair', 5, 3.0, 'MULTILINESTRING((' + xy(100, 200) + ',' + xy(150, 250) + '),(' +
             xy(300, 300) + ',' + xy(350, 320) + ',' + xy(380, 390) + '))')]),
        ('points', ogr.wkbPoint, [
            ('Well', 6, 7.5, 'POINT(' + xy(10, 400) + ')'),
            ('Cross', 7, 8.75, 'POINT(' + xy(500, 450) + ')')])]:
        ds = drv.CreateDataSource(name + '-' + kind + '.shp')
        L = ds.CreateLayer(kind, srs, geom)
        L.CreateField(ogr.FieldDefn('name', ogr.OFTString))
        L.CreateField(ogr.FieldDefn('code', ogr.OFTInteger))
        L.CreateField(ogr.FieldDefn('ratio', ogr.OFTReal))
        for n, c, r, wkt in rows:
            f = ogr.Feature(L.GetLayerDefn())
            f.SetField('name', n); f.SetField('code', c); f.SetField('ratio', r)
            f.SetGeometry(ogr.CreateGeometryFromWkt(wkt))
            L.CreateFeature(f)
        ds = None
make('grid', 27700, 1.0, 412000, 285000)
make('ll', 4326, 0.0001, -2.5, 52.25)
def convert(target, source, driver, options=()):
    out = gdal.VectorTranslate(target, source, format=driver, datasetCreationOptions=list(options))
    assert out is not None, target
    out = None
for srs in ('grid', 'll'):
    for kind in ('polys', 'lines', 'points'):
        stem = srs + '-' + kind
        shp = stem + '.shp'
        made = [(stem + '.gpkg', 'GPKG', (), ['name', 'code', 'ratio']),
                (stem + '.geojson', 'GeoJSON', (), []), (stem + '.kml', 'KML', (), []),
                (stem + '-GML2.gml', 'GML', ('FORMAT=GML2',), []),
                (stem + '-GML3.gml', 'GML', ('FORMAT=GML3',), []),
                (stem + '-GML3.2.gml', 'GML', (), [])]
        for target, driver, options, fields in made:
            convert(target, shp, driver, options)
            if driver == 'GML':
                os.remove(target[:-4] + '.xsd')
            print('@@ ' + os.path.join(sys.argv[1], target))
            print(judge(target, fields))
)",
                                       {home->path()});
    ASSERT_FALSE(HasFailure());
    // Each listing by its file, ending in a new line as the one-file judge prints it.
    std::map<std::string, std::string> ogrLists;
    {
        std::string file;
        std::size_t at = 0;
        while (at < made.size()) {
            const std::size_t eol = made.find('\n', at);
            const std::string line =
                made.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
            at = eol == std::string::npos ? made.size() : eol + 1;
            if (line.rfind("@@ ", 0) == 0)
                ogrLists[file = line.substr(3)];
            else
                ogrLists[file] += line + "\n";
        }
    }
    const auto want = [&](const std::string& file) {
        const auto it = ogrLists.find(file);
        return it == ogrLists.end() ? std::string("(not converted)") : it->second;
    };
    for (const char* srs : {"grid", "ll"}) {
        for (const char* kind : {"polys", "lines", "points"}) {
            const std::string stem = path(std::string(srs) + "-" + kind);
            SCOPED_TRACE(stem);
            ASSERT_FALSE(HasFailure());
            expectGpkgListed(stem + ".gpkg", {"name", "code", "ratio"}, want(stem + ".gpkg"));

            // GeoJSON and KML carry no values the readers keep for every object (a KML name goes
            // to a placemark's first member only), so the geometry alone is compared.
            const struct {
                const char* ext;
                std::function<bool(TgobArray&, const std::string&)> read;
            } plain[] = {
                {".geojson",
                 [](TgobArray& g, const std::string& f) { return Tjson().doImport(g, f); }},
                {".kml", [](TgobArray& g, const std::string& f) { return Tkml().doImport(g, f); }},
            };
            for (const auto& format : plain) {
                const std::string file = stem + format.ext;
                TgobArray g;
                ASSERT_TRUE(format.read(g, file));
                EXPECT_EQ(listed(g, [](Tgob&) { return std::string(); }), want(file));
            }
            for (const std::string format : {"GML2", "GML3", "GML3.2"}) {
                SCOPED_TRACE(format);
                const std::string gml = stem + "-" + format + ".gml";
                ASSERT_FALSE(std::filesystem::exists(stem + "-" + format + ".xsd"));
                Tgml2 reader(gml);
                ASSERT_TRUE(reader.fg);
                EXPECT_EQ(listed(*reader.fg, [](Tgob&) { return std::string(); }), want(gml));
            }
        }
    }
}

TEST_F(DefaultConversions, AGeoJsonOfMixedKindsBecomesAGeoPackageReadKindByKind) {
    const std::string src = home->writeFile("mixed.geojson", R"({"type": "FeatureCollection",
"features": [
 {"type": "Feature", "properties": {"name": "well", "n": 1},
  "geometry": {"type": "Point", "coordinates": [412000.5, 285000.25]}},
 {"type": "Feature", "properties": {"name": "lane", "n": 2},
  "geometry": {"type": "LineString", "coordinates": [[412000, 285000], [412100, 285050]]}},
 {"type": "Feature", "properties": {"name": "field", "n": 3},
  "geometry": {"type": "Polygon", "coordinates": [[[0, 0], [0, 100], [100, 100], [100, 0], [0, 0]],
   [[10, 10], [20, 10], [20, 20], [10, 20], [10, 10]]]}},
 {"type": "Feature", "properties": {"name": "isles", "n": 4},
  "geometry": {"type": "MultiPolygon", "coordinates": [
   [[[200, 200], [200, 300], [300, 300], [300, 200], [200, 200]]],
   [[[400, 400], [400, 450], [450, 450], [450, 400], [400, 400]]]]}},
 {"type": "Feature", "properties": {"name": "stones", "n": 5},
  "geometry": {"type": "MultiPoint", "coordinates": [[1, 2], [3, 4], [5, 6]]}},
 {"type": "Feature", "properties": {"name": "tracks", "n": 6},
  "geometry": {"type": "MultiLineString", "coordinates": [[[0, 1], [2, 3]], [[4, 5], [6, 7]]]}},
 {"type": "Feature", "properties": {"name": "site", "n": 7},
  "geometry": {"type": "GeometryCollection", "geometries": [
   {"type": "Point", "coordinates": [9, 9]},
   {"type": "LineString", "coordinates": [[8, 8], [9, 10]]},
   {"type": "Polygon", "coordinates": [[[50, 50], [50, 60], [60, 60], [60, 50], [50, 50]]]}]}}]})");
    const std::string file = path("mixed.gpkg");
    ogr2ogr({"-f", "GPKG", file, src});
    expectGpkgAsOgr(file, {"name", "n"});

    // The vector import page lists the table by its name alone and reads it; the objects come
    // in the drawing order of kinds, polygons first.
    TreadGpKg reader;
    ASSERT_TRUE(reader.setname(file));
    ASSERT_EQ(reader.fcount(), 1);
    TgobArray g;
    ASSERT_TRUE(reader.read(g));
    std::string kinds;
    for (int32_t i = 0; i < g.getcount(); ++i)
        kinds += std::to_string(g.getItem(i)->obType()) + " ";
    EXPECT_EQ(kinds, "6 6 6 6 2 2 2 2 1 1 1 1 1 ");
}

} // namespace
} // namespace qv::test
