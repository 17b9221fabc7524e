// The map box's pages in the built program under Xvfb: a page with the default map collar, its
// map at a typed scale of 10 000, a full frame with latitude and longitude, a 1000 m grid and the
// scale in the bottom right margin text; the page saved as a PDF whose picture has grid lines
// 100 mm apart on paper.

#include "LayerEditorX11.h"

#include "support/Programs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_mapbox_pages_test {
namespace {

class MapBoxPagesX11 : public LayerEditorX11 {
protected:
    bool checked(const std::string& key) { return readTexts(layoutFile)[key + " checked"] == "1"; }
    bool typeInto(const std::string& key, const std::string& text) {
        return clickKey(key) && x11::xdotool({"key", "ctrl+a"}) &&
               x11::xdotool({"type", "--delay", "30", text});
    }
};

// A binary PPM picture (P6), as pdftoppm writes it.
struct Tppm {
    int32_t width = 0, height = 0;
    std::vector<unsigned char> rgb;
    bool read(const std::string& file) {
        const std::string bytes = slurp(file);
        int32_t maxval = 0, used = 0;
        if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &used) != 3 ||
            maxval != 255 || width <= 0 || height <= 0)
            return false;
        const std::size_t start = static_cast<std::size_t>(used) + 1;
        const std::size_t n =
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
        if (bytes.size() < start + n)
            return false;
        rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                   bytes.begin() + static_cast<std::ptrdiff_t>(start + n));
        return true;
    }
    // How much bluer than red and green a pixel is (0 for none).
    [[nodiscard]] int32_t blueness(int32_t x, int32_t y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                               static_cast<std::size_t>(x)) *
                              3;
        const int32_t b = rgb[i + 2];
        return std::max(0, b - std::max<int32_t>(rgb[i], rgb[i + 1]));
    }
};

TEST_F(MapBoxPagesX11, MapCollarGridAndEdgeTextReachThePdf) {
    startNew("form tab 2");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(clickKey("form tab 2"));
    ASSERT_TRUE(await("page box 0 type 0")) << stderrText();
    ASSERT_TRUE(menu("menu page.11", "quick 20"));
    ASSERT_TRUE(await("page box 1 type 3"));
    // The map box chosen from "Select box": its "Map" tab shows.
    ASSERT_TRUE(menu("menu page.12", "quick 2"));
    ASSERT_TRUE(await("map specify scale")) << stderrText();

    // "Map": a scale of 10 000 specified, then "Refresh preview".
    if (!checked("map specify scale")) {
        ASSERT_TRUE(clickKey("map specify scale"));
    }
    ASSERT_TRUE(awaitText("map specify scale checked", "1"));
    ASSERT_TRUE(awaitText("map scale enabled", "1"));
    ASSERT_TRUE(typeInto("map scale", "10000"));
    ASSERT_TRUE(awaitText("map box scale", "10000"));
    ASSERT_TRUE(clickKey("map refresh"));

    // "Collar": a full frame with lat/long, the last collar type.
    ASSERT_TRUE(clickKey("page tab 6"));
    ASSERT_TRUE(clickKey("collar type"));
    ASSERT_TRUE(x11::xdotool({"key", "--delay", "100", "End", "Return"}));
    ASSERT_TRUE(awaitText("collar type chosen", "5"));

    // "Grid": shown, at a fixed 1000 m.
    ASSERT_TRUE(clickKey("page tab 7"));
    ASSERT_TRUE(await("grid show"));
    if (!checked("grid show")) {
        ASSERT_TRUE(clickKey("grid show"));
    }
    ASSERT_TRUE(awaitText("grid show checked", "1"));
    if (checked("grid auto")) {
        ASSERT_TRUE(clickKey("grid auto"));
    }
    ASSERT_TRUE(awaitText("grid step", "1000"));

    // "Edge text": the scale token bottom right.
    ASSERT_TRUE(clickKey("page tab 8"));
    ASSERT_TRUE(typeInto("edge text 5", "<scale>"));
    ASSERT_TRUE(awaitText("edge stored 5", "<scale>"));
    ASSERT_TRUE(programCaughtUp(runHome->run));
    (void)settledScreenshot(xvfb->display(), runHome->run, "quorvane_mapbox_pages.png");

    // Save as an image: p.pdf.
    const std::string pdf = savePagePdf("p");
    ASSERT_FALSE(pdf.empty());

    // The page's PDF holds the page as one picture, so its text cannot be read back: the scale
    // token is checked as stored above and seen in the screenshot.
    // At 254 dots an inch a millimetre is 10 pixels: grid lines 1000 pixels apart.
    const std::string picture = home->path() + "p";
    ASSERT_EQ(runProgram({"pdftoppm", "-r", "254", "-singlefile", pdf, picture},
                         home->path() + "pdftoppm.log"),
              0);
    Tppm ppm;
    ASSERT_TRUE(ppm.read(picture + ".ppm"));
    // Columns blue along the middle third of the page's height are vertical grid lines (navy at
    // half opacity; the pale collar is far less blue).
    const int32_t y0 = ppm.height / 3, y1 = 2 * ppm.height / 3;
    std::vector<double> weight(static_cast<std::size_t>(ppm.width), 0);
    for (int32_t x = 0; x < ppm.width; ++x) {
        int32_t rows = 0;
        double sum = 0;
        for (int32_t y = y0; y < y1; ++y)
            if (const int32_t b = ppm.blueness(x, y); b > 45) {
                ++rows;
                sum += b;
            }
        if (rows > (y1 - y0) * 9 / 10)
            weight[static_cast<std::size_t>(x)] = sum;
    }
    std::vector<double> lines;
    for (int32_t x = 0; x < ppm.width;) {
        if (weight[static_cast<std::size_t>(x)] <= 0) {
            ++x;
            continue;
        }
        double w = 0, wx = 0;
        for (; x < ppm.width && weight[static_cast<std::size_t>(x)] > 0; ++x) {
            w += weight[static_cast<std::size_t>(x)];
            wx += weight[static_cast<std::size_t>(x)] * x;
        }
        lines.push_back(wx / w);
    }
    ASSERT_GE(lines.size(), 2u) << "vertical grid lines in the picture";
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_NEAR(lines[i] - lines[i - 1], 1000, 1.0) << "100 mm within 0.1 %";
}

} // namespace
} // namespace qv::test::x11_mapbox_pages_test
