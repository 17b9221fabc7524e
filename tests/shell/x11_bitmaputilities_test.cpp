// The built program under Xvfb: Utilities, Bitmaps, "Calibrate bitmap", "Two known points" on an
// image the test made. A and B are dragged onto the image's two marks with the mouse, their
// coordinates typed, "Finish calibration" clicked and a target named: GDAL reads the calibrated
// image's place from its world file.

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "X11ProgramSupport.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_bitmaputilities_test {
namespace {

class BitmapUtilitiesX11 : public MainWindowFixture {
protected:
    void TearDown() override {
        closeProgram(running, runHome);
        MainWindowFixture::TearDown();
    }
    std::optional<TRect> await(const std::string& key) {
        if (std::optional<TRect> found = awaitBox(lf, key))
            return found;
        (void)x11::screenshot(x11::sharedServer().display(), "bitmaputilities_missing.png");
        ADD_FAILURE() << "not shown: " << key << "\n" << programOutput(*runHome);
        return std::nullopt;
    }
    bool click(const std::string& key) {
        const std::optional<TRect> r = await(key);
        return r && clickAt({(r->left + r->right) / 2, (r->top + r->bottom) / 2});
    }
    bool hover(const std::string& key) {
        const std::optional<TRect> r = await(key);
        return r && x11::xdotool({"mousemove", std::to_string((r->left + r->right) / 2),
                                  std::to_string((r->top + r->bottom) / 2)});
    }
    bool typeInto(const std::string& key, const std::string& text) {
        return click(key) && x11::xdotool({"key", "ctrl+a"}) && x11::xdotool({"type", "--", text});
    }
    // Drags with the left button from a layout key's point to a screen point.
    bool drag(const std::string& key, TPoint to) {
        const std::optional<TRect> r = await(key);
        if (!r)
            return false;
        const TPoint from{r->left, r->top};
        return x11::xdotool({"mousemove", std::to_string(from.x), std::to_string(from.y)}) &&
               x11::xdotool({"mousedown", "1"}) &&
               x11::xdotool({"mousemove", std::to_string((from.x + to.x) / 2),
                             std::to_string((from.y + to.y) / 2)}) &&
               x11::xdotool({"mousemove", std::to_string(to.x), std::to_string(to.y)}) &&
               x11::xdotool({"mouseup", "1"});
    }
    [[nodiscard]] std::string maps() const { return runHome->run + "Documents/Quorvane/My Maps/"; }

    std::unique_ptr<TrunHome> runHome;
    std::unique_ptr<Program> running;
    std::string lf;
};

TEST_F(BitmapUtilitiesX11, TwoKnownPointsDraggedOntoMarksGiveTheImageItsPlace) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    runHome = std::make_unique<TrunHome>(home->path());
    lf = runHome->layoutFile;
    std::filesystem::create_directories(maps());
    // A white scan with two black 7 x 7 marks, centred on pixels (60, 150) and (340, 150).
    constexpr int32_t kW = 400, kH = 300;
    plat::gfx::Bitmap scan(kW, kH, plat::gfx::PixelFormat::Bgr24);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const bool mark =
                std::abs(y - 150) <= 3 && (std::abs(x - 60) <= 3 || std::abs(x - 340) <= 3);
            scan.setPixel(x, y, mark ? 0 : 0xFFFFFF);
        }
    ASSERT_TRUE(plat::gfx::saveImage(maps() + "scan.bmp", scan, plat::gfx::ImageFormat::Bmp));

    running =
        std::make_unique<Program>(runHome->run + "stderr.txt", true, std::vector<std::string>{});
    ASSERT_TRUE(running->started() && awaitBox(lf, "form tab 6").has_value())
        << programOutput(*runHome);
    ASSERT_TRUE(click("form tab 6"));
    ASSERT_TRUE(click("utility side 2"));
    ASSERT_TRUE(hover("menu bitmap.1"));
    ASSERT_TRUE(click("quick 1"));
    ASSERT_TRUE(click("pick file scan.bmp"));
    ASSERT_TRUE(click("pick ok"));

    // The marks on the screen, from where the preview shows the picture.
    const std::optional<TRect> picture = await("bitmap picture");
    ASSERT_TRUE(picture.has_value());
    const auto onScreen = [&](double px, double py) {
        return TPoint{picture->left + static_cast<int32_t>(px * picture->width() / kW),
                      picture->top + static_cast<int32_t>(py * picture->height() / kH)};
    };
    ASSERT_TRUE(drag("bitmap point A", onScreen(60.5, 150.5)));
    ASSERT_TRUE(typeInto("bitmap x", "1000"));
    ASSERT_TRUE(typeInto("bitmap y", "2000"));
    ASSERT_TRUE(drag("bitmap point B", onScreen(340.5, 150.5)));
    ASSERT_TRUE(typeInto("bitmap x", "1560"));
    ASSERT_TRUE(typeInto("bitmap y", "2000"));
    (void)settledScreenshot(xvfb.display(), runHome->run, "bitmap_twopoints.png");
    ASSERT_TRUE(click("bitmap finish"));
    ASSERT_TRUE(typeInto("pick name", "north"));
    ASSERT_TRUE(x11::xdotool({"key", "Return"}));
    const std::string out = maps() + "north.bmp";
    ASSERT_TRUE(
        waitFor([&] { return std::filesystem::exists(maps() + "north.bpw"); }, x11::kWaitLimit))
        << programOutput(*runHome);
    // 280 pixels between the marks over 560 m: 2 m a pixel, and mark A's pixel at (1000, 2000),
    // each within what a point dragged by the mouse can miss: two screen pixels of the preview
    // (it shows the picture reduced).
    const double miss = 2.0 * kW / picture->width();
    const x11::RunResult r =
        x11::run({"/usr/bin/python3", "-c",
                  "from osgeo import gdal\nd = gdal.Open('" + out +
                      "')\ng = d.GetGeoTransform()\n"
                      "left, top = g[0] + g[1] / 2, g[3] + g[5] / 2\n"
                      "ax, ay = left + 60.5 * g[1], top + 150.5 * g[5]\n"
                      "miss = " +
                      std::to_string(miss) +
                      "\n"
                      "print(abs(g[1] - 2) < 2 * 2 * miss / 280, g[2] == 0 and g[4] == 0,"
                      " abs(ax - 1000) <= miss * g[1], abs(ay - 2000) <= miss * g[1])\n"});
    EXPECT_EQ(r.out, "True True True True\n") << r.out;
}

} // namespace
} // namespace qv::test::x11_bitmaputilities_test
