// The built program under Xvfb with a GML file added from the layers panel through the picker:
// chosen in the picker, the file shows in its preview pane; once added, its objects are drawn
// where they lie, from the drawing file made beside it.

#include "GridLayerX11.h"

#include "objects/r_DraFile.h"

#include <fstream>

namespace qv::test::x11_gml_test {
namespace {

class GmlX11 : public GridLayerX11 {
protected:
    static constexpr int32_t kColumns = 40, kRows = 20;

    // The grid's cells as polygons of a plain GML 2 feature collection.
    static void writeGml(const std::string& file) {
        std::ofstream out(file);
        out << "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n"
               "<ogr:FeatureCollection xmlns:ogr=\"http://ogr.maptools.org/\" "
               "xmlns:gml=\"http://www.opengis.net/gml\">\n";
        for (int32_t r = 0; r < kRows; ++r)
            for (int32_t c = 0; c < kColumns; ++c) {
                const double x = kLeft + c * kPitchX, y = kBottom + r * kPitchY;
                out << "<gml:featureMember><ogr:cells><ogr:geometryProperty><gml:Polygon>"
                       "<gml:outerBoundaryIs><gml:LinearRing><gml:coordinates>"
                    << x << "," << y << " " << x << "," << y + 16 << " " << x + 8 << "," << y + 16
                    << " " << x + 8 << "," << y << " " << x << "," << y
                    << "</gml:coordinates></gml:LinearRing></gml:outerBoundaryIs></gml:Polygon>"
                       "</ogr:geometryProperty><ogr:NAME>cell "
                    << r << "," << c << "</ogr:NAME></ogr:cells></gml:featureMember>\n";
            }
        out << "</ogr:FeatureCollection>\n";
    }
};

TEST_F(GmlX11, AGmlFileShowsInThePreviewAndIsDrawnWhereItLies) {
    std::filesystem::create_directories(maps());
    writeGml(maps() + "cells.gml");
    startOnSquare();
    ASSERT_FALSE(HasFatalFailure());
    const double right = kLeft + kColumns * kPitchX, top = kBottom + kRows * kPitchY;
    ASSERT_EQ(ink(x11::screenshot(xvfb->display()), kLeft, kBottom, right, top).second, 0);

    ASSERT_TRUE(openSideSection(
        runHome->layoutFile, 4, [this](const std::string& key) { return clickKey(key); },
        runHome->run));
    ASSERT_TRUE(clickKey("menu 4.1"));
    ASSERT_TRUE(clickKey("quick 173"));
    ASSERT_TRUE(clickKey("pick file cells.gml"));
    // The preview pane shows the file: the cells drawn dark on its light background.
    ASSERT_TRUE(
        waitFor([&] { return text("pick preview file") == maps() + "cells.gml"; }, x11::kWaitLimit))
        << dump();
    const std::optional<TRect> pane = await("pick preview");
    ASSERT_TRUE(pane);
    int dark = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            const plat::gfx::Bitmap s = x11::screenshot(xvfb->display());
            dark = 0;
            for (int32_t y = pane->top; y < pane->bottom; ++y)
                for (int32_t x = pane->left; x < pane->right; ++x)
                    dark += (s.pixel(x, y) & 0xFF) < 64 ? 1 : 0;
            return dark > pane->width() * pane->height() / 20;
        },
        x11::kWaitLimit))
        << "the preview shows " << dark << " dark pixels\n"
        << dump();
    (void)x11::screenshot(xvfb->display(), "quorvane_gml_preview.png");

    ASSERT_TRUE(clickKey("pick ok"));
    ASSERT_TRUE(awaitPickerGone()) << dump();
    // The import leaves the drawing beside the GML, every cell in it.
    TgobArray back;
    ASSERT_TRUE(r_Dra::ReadDra(back, maps() + "cells.dra"));
    EXPECT_EQ(back.count(), kColumns * kRows);
    // The cells are drawn where they lie.
    ASSERT_NO_FATAL_FAILURE(awaitInked(kLeft, kBottom, right, top));
    (void)x11::screenshot(xvfb->display(), "quorvane_gml_layer.png");
    // Nothing is drawn beside the grid, north of it.
    EXPECT_EQ(ink(x11::screenshot(xvfb->display()), kLeft, top + 100, right, top + 300).second, 0);
}

} // namespace
} // namespace qv::test::x11_gml_test
