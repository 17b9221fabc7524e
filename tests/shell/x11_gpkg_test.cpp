// The built program under Xvfb with a GeoPackage layer of 50 000 polygons added from the layers
// panel through the picker, which offers the file's table: the table is drawn straight from the
// file where it lies, and read again view by view as the wheel zooms in on one polygon and out
// again; clicked with the select tool, a polygon shows the values its row holds.

#include "GridLayerX11.h"

#include "formats/PeerPython.h"
#include "formats/r_vectors.h"
#include "support/Programs.h"

#include <sstream>
#include <utility>
#include <vector>

namespace qv::test::x11_gpkg_test {
namespace {

class GeoPackageX11 : public GridLayerX11 {};

TEST_F(GeoPackageX11, FiftyThousandPolygonsAreDrawnDirectlyZoomedAndShowTheirValuesWhenClicked) {
    // A cell's id is its feature id: the rows are written from 1 in the grid's order.
    addDrawZoomAndClick(
        {500, 100, "quick 311", "grid.gpkg", 1, "quorvane_gpkg", "grid [Polygon_1]"},
        [](TgobArray& g, const std::string& file) {
            const bool ok = r_formats::writeGpkg(g, 27700, file, false);
            EXPECT_TRUE(ok) << r_formats::lasterror;
            return ok;
        });
}

// A GeoPackage of the British Isles as ogr2ogr makes it of a shapefile with no options: the table
// is declared POLYGON, and Great Britain, a record of several islands, is stored as a
// multipolygon. Added as a layer, every island is drawn: Great Britain as well as Ireland.
TEST_F(GeoPackageX11, TheBritishIslesAsOgr2ogrWritesThemDrawGreatBritain) {
    std::filesystem::create_directories(maps());
    // Coarse coasts in degrees, made British grid by GDAL; the script prints, in the grid, the
    // places looked at: inland Great Britain, Ireland and the Isle of Man, and two seas.
    const std::string places = runPython(*home, R"(
import os, sys
from osgeo import ogr, osr
os.chdir(sys.argv[1])
wgs = osr.SpatialReference(); wgs.ImportFromEPSG(4326)
wgs.SetAxisMappingStrategy(osr.OAMS_TRADITIONAL_GIS_ORDER)
bng = osr.SpatialReference(); bng.ImportFromEPSG(27700)
to = osr.CoordinateTransformation(wgs, bng)
def ring(pts): return '(' + ','.join('%r %r' % (x, y) for x, y in pts + [pts[0]]) + ')'
mainland = [(-5.7,50.05),(-4.2,50.35),(-3.5,50.6),(-2.0,50.7),(-1.1,50.8),(0.3,50.75),
    (1.4,51.15),(1.4,51.4),(0.9,51.7),(1.75,52.5),(1.3,52.95),(0.3,53.0),(0.1,53.6),(-0.5,54.4),
    (-1.2,54.65),(-1.5,55.5),(-2.0,55.8),(-2.6,56.0),(-2.5,56.5),(-2.1,57.15),(-1.8,57.5),
    (-3.0,57.7),(-4.0,57.6),(-3.1,58.6),(-5.0,58.6),(-5.4,57.9),(-5.7,56.9),(-5.6,56.3),
    (-5.6,55.4),(-5.0,55.5),(-4.9,54.9),(-3.6,54.9),(-3.4,54.4),(-3.0,53.9),(-3.0,53.4),
    (-4.0,53.25),(-4.7,52.8),(-4.1,52.6),(-4.1,52.0),(-5.2,51.9),(-4.2,51.55),(-3.2,51.4),
    (-3.0,51.2),(-4.2,51.2),(-4.7,51.05)]
wight = [(-1.55,50.7),(-1.3,50.77),(-1.1,50.67),(-1.3,50.58)]
anglesey = [(-4.6,53.3),(-4.3,53.42),(-4.1,53.32),(-4.4,53.17)]
man = [(-4.8,54.05),(-4.35,54.4),(-4.3,54.2),(-4.7,54.05)]
ireland = [(-6.0,52.2),(-6.2,53.3),(-6.0,54.0),(-5.5,54.6),(-6.2,55.2),(-7.3,55.4),(-8.3,55.1),
    (-8.6,54.3),(-10.0,54.2),(-9.8,53.5),(-9.0,53.2),(-9.9,52.2),(-10.2,51.8),(-9.5,51.5),
    (-8.3,51.8),(-7.0,52.1)]
ds = ogr.GetDriverByName('ESRI Shapefile').CreateDataSource('isles.shp')
L = ds.CreateLayer('isles', bng, ogr.wkbPolygon)
L.CreateField(ogr.FieldDefn('name', ogr.OFTString))
for name, wkt in [('Great Britain', 'MULTIPOLYGON((' + '),('.join(ring(p) for p in
                   [mainland, wight, anglesey]) + '))'),
                  ('Ireland', 'POLYGON(' + ring(ireland) + ')'),
                  ('Isle of Man', 'POLYGON(' + ring(man) + ')')]:
    g = ogr.CreateGeometryFromWkt(wkt); g.Transform(to)
    f = ogr.Feature(L.GetLayerDefn()); f.SetField('name', name); f.SetGeometry(g)
    L.CreateFeature(f)
ds = None
for lon, lat in [(-1.9, 52.5), (-4.2, 57.1), (-3.6, 52.3), (-1.3, 54.2), (-8.0, 53.4),
                 (-4.5, 54.2), (2.5, 54.0), (-5.6, 53.7)]:
    x, y, _ = to.TransformPoint(lon, lat)
    print(x, y)
)",
                                         {maps()});
    std::istringstream in(places);
    std::vector<std::pair<double, double>> at(8);
    for (auto& [x, y] : at)
        ASSERT_TRUE(in >> x >> y) << places;
    ASSERT_EQ(runProgram({"ogr2ogr", "-f", "GPKG", maps() + "isles.gpkg", maps() + "isles.shp"},
                         home->path() + "ogr2ogr.log"),
              0)
        << slurp(home->path() + "ogr2ogr.log");

    // The whole of the islands in view, a square of the live layer out in the North Sea.
    startOnSquare(300000, 650000, 7000000, 700000, 900000, 60000);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(pickFromMenu(4, "quick 311", "isles.gpkg"));
    ASSERT_TRUE(awaitPickerGone()) << dump();
    // A box of 8 km about a place: inked when an island is drawn over it, blank when not.
    const auto inked = [&](const plat::gfx::Bitmap& s, const std::pair<double, double>& p) {
        const std::pair<int, int> box =
            ink(s, p.first - 4000, p.second - 4000, p.first + 4000, p.second + 4000);
        EXPECT_GT(box.first, 0) << "not in view";
        return box.second > box.first * 3 / 4;
    };
    plat::gfx::Bitmap shot;
    const bool drawn = waitFor(
        [&] {
            layout = Tlayout::read(runHome->layoutFile);
            shot = x11::screenshot(xvfb->display());
            return inked(shot, at[4]);
        },
        x11::kWaitLimit);
    ASSERT_TRUE(drawn) << "Ireland is not drawn\n" << dump();
    shot = settledScreenshot(xvfb->display(), runHome->run, "isles_layer.png");
    layout = Tlayout::read(runHome->layoutFile);
    const char* names[] = {"the Midlands", "the Highlands",   "Wales",         "Yorkshire",
                           "Ireland",      "the Isle of Man", "the North Sea", "the Irish Sea"};
    for (std::size_t k = 0; k < at.size(); ++k) {
        EXPECT_EQ(inked(shot, at[k]), k < 6) << names[k];
        if (k >= 6) {
            EXPECT_EQ(ink(shot, at[k].first - 4000, at[k].second - 4000, at[k].first + 4000,
                          at[k].second + 4000)
                          .second,
                      0)
                << names[k];
        }
    }
}

} // namespace
} // namespace qv::test::x11_gpkg_test
