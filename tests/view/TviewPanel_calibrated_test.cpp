/*
 * Checks where a georeferenced bitmap lands in the view, how its pixels are drawn and when it is
 * left out. The first test redraws the panel and compares the view's bitmap pixel by pixel with
 * what the GDAL command-line tools make of the same image. The second calls calibratedPlacement
 * directly and checks its rectangles, and the third expects a blank view for a bad scale or an
 * empty bitmap. The panel takes its input from calibratedBm, bmx1, bmy1 and bmMp, which have to be
 * set before redraw().
 */
#include "ViewFixture.h"

#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/ImageCodec.h"
#include "support/BitmapInk.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace qv::test::TviewPanel_calibrated_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

// Standard error is joined to standard output, so callers can demand an empty string: a complaint
// from the shell or the tool then shows up in the failure message.
std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

// Each channel is one byte of the colour, compared on its own, and the largest difference is the
// result: 0x0A0000 against 0x000005 gives 10, not 15.
int channelGap(TColor a, TColor b) {
    int worst = 0;
    for (int shift : {0, 8, 16})
        worst = std::max(worst, std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)));
    return worst;
}

using CalibratedImage = ViewFixture;

// A 4 x 4 image at 10 m a pixel, lower-left corner at (1000, 2000), shown at 5 m a pixel: each
// image pixel covers 2 x 2 view pixels, and the view must match a warp of the same image by an
// independent tool (area average onto the view's grid) within one step a channel.
TEST_F(CalibratedImage, ImagePixelsStayOnTheWorldGridAsAnIndependentWarpPlacesThem) {
    // The formula below gives each pixel its own colour and stays within a byte (red 40 to 190,
    // green 30 to 210, blue 65 to 200), so a shifted or mirrored image shows up as a gap.
    Bitmap img(4, 4, PixelFormat::Bgr24);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            img.setPixel(x, y, plat::gfx::RGB(40 + 50 * x, 30 + 60 * y, 200 - 20 * x - 25 * y));
    const std::string dir = home->path() + "/";
    ASSERT_TRUE(plat::backend::HeadlessBackend::savePng(img, dir + "img.png"));
    // -a_ullr takes the upper-left corner and then the lower-right one: 4 pixels of 10 m from
    // (1000, 2000) reach x 1040 and y 2040.
    const std::string tr = run("gdal_translate -q -of GTiff -a_ullr 1000 2040 1040 2000 " + dir +
                               "img.png " + dir + "img.tif");
    ASSERT_EQ(tr, "");

    // The panel holds a pointer, so img has to outlive the redraws below.
    panel->calibratedBm = &img;
    panel->bmx1 = 1000;
    panel->bmy1 = 2000;
    panel->bmMp = 10;
    panel->view->setmp(5);
    struct Case {
        const char* name;
        double cx, cy;
    };
    // The view is 1000 m by 500 m; the centres move by whole view pixels.
    const Case cases[] = {
        {.name = "inside", .cx = 1035, .cy = 2015},
        {.name = "across the left edge", .cx = 1515, .cy = 2010},
        {.name = "across the top right corner", .cx = 525, .cy = 1785},
        {.name = "edges on the view's edges", .cx = 540, .cy = 2250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel->view->centrex = c.cx;
        panel->view->centrey = c.cy;
        panel->redraw();
        std::ostringstream cmd;
        // -te takes the smallest x and y, then the largest; 1000 m over 200 pixels gives the
        // view's 5 m. INIT_DEST=255 makes the ground white, like the view's.
        cmd << "gdalwarp -q -overwrite -r average -wo INIT_DEST=255 -of GTiff -te " << c.cx - 500
            << " " << c.cy - 250 << " " << c.cx + 500 << " " << c.cy + 250 << " -ts 200 100 " << dir
            << "img.tif " << dir << "warp.tif";
        ASSERT_EQ(run(cmd.str()), "");
        Bitmap warped;
        std::string error;
        ASSERT_TRUE(plat::gfx::loadImage(dir + "warp.tif", warped, PixelFormat::Bgr24, &error))
            << error;
        ASSERT_EQ(warped.width(), 200);
        const Bitmap& got = *panel->view->fbm;
        // The warp smears the edge pixels a little way past the image (its averaging window
        // overlaps the border), so it is the judge only where the image lies; the rest of the
        // view stays white.
        int worst = 0;
        int imagePixels = 0;
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 200; ++x) {
                // World position of the pixel's centre. Rows count downwards while y grows
                // upwards, hence the subtraction for wy. With cx 1035, column 93 lies at 535 +
                // 467.5 = 1002.5, the first centre inside the image.
                const double wx = c.cx - 500 + (x + 0.5) * 5;
                const double wy = c.cy + 250 - (y + 0.5) * 5;
                const bool onImage = wx > 1000 && wx < 1040 && wy > 2000 && wy < 2040;
                const TColor expected = onImage ? warped.pixel(x, y) : 0xFFFFFF;
                const int gap = channelGap(got.pixel(x, y), expected);
                // worst is raised only after this test, so a case reports just its first bad
                // pixel.
                if (gap > 1 && worst <= 1)
                    ADD_FAILURE() << "first gap at " << x << "," << y << ": " << std::hex
                                  << got.pixel(x, y) << " vs " << expected;
                worst = std::max(worst, gap);
                imagePixels += onImage;
            }
        EXPECT_LE(worst, 1);
        // Without this, a case that missed the image would compare white with white and pass.
        EXPECT_GT(imagePixels, 0);
    }
}

TEST_F(CalibratedImage, ThePlacementNamesOnlyPixelsOfTheImage) {
    Tview& v = *panel->view;
    v.setmp(5);
    // source counts image pixels and target view pixels, with right and bottom exclusive. For
    // "inside" the view's left is at x 535 and its top at y 2265, so the image spans (1000 - 535)
    // / 5 = 93 to 101 across and (2265 - 2040) / 5 = 45 to 53 down. With the view's left at 1015,
    // source starts at the whole pixel 1, which begins at 1010 and so puts the target's left at
    // -1.
    struct Case {
        const char* name;
        double cx, cy;
        int32_t w, h;
        double mp;
        bool shows;
        TRect source, target;
    };
    const double nan = std::nan("");
    // The view is 200 x 100 pixels at 5 m; the image's lower-left corner is at (1000, 2000).
    const Case cases[] = {
        {.name = "inside",
         .cx = 1035,
         .cy = 2015,
         .w = 4,
         .h = 4,
         .mp = 10,
         .shows = true,
         .source = {0, 0, 4, 4},
         .target = {93, 45, 101, 53}},
        {.name = "right and top edges on the view's edges",
         .cx = 540,
         .cy = 1790,
         .w = 4,
         .h = 4,
         .mp = 10,
         .shows = true,
         .source = {0, 0, 4, 4},
         .target = {192, 0, 200, 8}},
        {.name = "left edge inside an image pixel",
         .cx = 1515,
         .cy = 2015,
         .w = 4,
         .h = 4,
         .mp = 10,
         .shows = true,
         .source = {1, 0, 4, 4},
         .target = {-1, 45, 5, 53}},
        {.name = "off the view",
         .cx = 5000,
         .cy = 2015,
         .w = 4,
         .h = 4,
         .mp = 10,
         .shows = false,
         .source = {},
         .target = {}},
        {.name = "zero scale",
         .cx = 1035,
         .cy = 2015,
         .w = 4,
         .h = 4,
         .mp = 0,
         .shows = false,
         .source = {},
         .target = {}},
        {.name = "negative scale",
         .cx = 1035,
         .cy = 2015,
         .w = 4,
         .h = 4,
         .mp = -10,
         .shows = false,
         .source = {},
         .target = {}},
        {.name = "scale not a number",
         .cx = 1035,
         .cy = 2015,
         .w = 4,
         .h = 4,
         .mp = nan,
         .shows = false,
         .source = {},
         .target = {}},
        {.name = "no pixels",
         .cx = 1035,
         .cy = 2015,
         .w = 0,
         .h = 4,
         .mp = 10,
         .shows = false,
         .source = {},
         .target = {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        v.centrex = c.cx;
        v.centrey = c.cy;
        TRect source, target;
        ASSERT_EQ(TviewPanel::calibratedPlacement(v, c.w, c.h, 1000, 2000, c.mp, source, target),
                  c.shows);
        if (c.shows) {
            EXPECT_EQ(source, c.source);
            EXPECT_EQ(target, c.target);
        }
    }
}

TEST_F(CalibratedImage, AnImageWithoutScaleOrPixelsIsSkipped) {
    Bitmap img(4, 4, PixelFormat::Bgr24);
    // The pixels are black, so drawing even one of them would bring the count of white ones below
    // 20000.
    img.fillBytes(0);
    Bitmap empty;
    struct Case {
        const char* name;
        const Bitmap* bm;
        double mp;
    };
    const Case cases[] = {
        {.name = "zero scale", .bm = &img, .mp = 0},
        {.name = "negative scale", .bm = &img, .mp = -10},
        {.name = "not a number", .bm = &img, .mp = std::nan("")},
        {.name = "empty image", .bm = &empty, .mp = 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        panel->calibratedBm = c.bm;
        panel->bmx1 = 1000;
        panel->bmy1 = 2000;
        panel->bmMp = c.mp;
        panel->redraw();
        EXPECT_EQ(countPixels(*panel->view->fbm, 0xFFFFFF), 200 * 100);
    }
}

} // namespace
} // namespace qv::test::TviewPanel_calibrated_test
