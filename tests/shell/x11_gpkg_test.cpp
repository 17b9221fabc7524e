// The built program under Xvfb with a GeoPackage layer of 50 000 polygons added from the layers
// panel through the picker, which offers the file's table: the table is drawn straight from the
// file where it lies, and read again view by view as the wheel zooms in on one polygon and out
// again; clicked with the select tool, a polygon shows the values its row holds.

#include "GridLayerX11.h"

#include "formats/r_vectors.h"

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

} // namespace
} // namespace qv::test::x11_gpkg_test
