// The built program under Xvfb with a shapefile layer of 20 000 polygons added from the layers
// panel through the picker: the polygons are drawn where they lie, and stay drawn as the wheel
// zooms in on one of them and out again; clicked with the select tool, a polygon shows the
// values its record holds.

#include "GridLayerX11.h"

#include "formats/TwriteSHP.h"

namespace qv::test::x11_shapefile_test {
namespace {

class ShapefileX11 : public GridLayerX11 {};

TEST_F(ShapefileX11, TwentyThousandPolygonsAreDrawnZoomedAndShowTheirValuesWhenClicked) {
    // A cell's id is its record's number.
    addDrawZoomAndClick({200, 100, "quick 106", "grid.shp", 0, "quorvane_shapefile", "grid"},
                        [](TgobArray& g, const std::string& file) {
                            TwriteSHP w;
                            const bool ok = w.Write(g, file);
                            EXPECT_TRUE(ok) << w.ferr;
                            EXPECT_EQ(w.written, g.count());
                            return ok;
                        });
}

} // namespace
} // namespace qv::test::x11_shapefile_test
