// The built program under Xvfb, tried as a new user would on images and a drawing the test made:
// - "Calibrate bitmap", "Two known points": A and B are dragged onto the image's two marks with
//   the mouse, their coordinates typed, "Finish calibration" clicked and a target named; GDAL
//   reads the calibrated image's place from its world file.
// - "Fit to reference vector file": a drawing and the image are chosen, the image is moved with
//   its "drag" box and saved; the saved image's marks lie where the screen showed them over the
//   drawing, as GDAL places them.
// - "Raster to vector", "Monochrome edges to vector": a temporary line drawn over a gap, Execute
//   and "Save as"; the drawing read back holds the results the panel counted, the area the line
//   closed among them.

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "UtilityPageX11.h"
#include "X11ProgramSupport.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "raster/r_BitBase.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_bitmaputilities_test {
namespace {

class BitmapUtilitiesX11 : public UtilityPageX11 {
protected:
    BitmapUtilitiesX11() : UtilityPageX11("bitmaputilities_missing.png") {}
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
    // Starts the program on a fresh home with its maps folder.
    void start() {
        runHome = std::make_unique<TrunHome>(home->path());
        lf = runHome->layoutFile;
        std::filesystem::create_directories(maps());
    }
    void run() {
        running = std::make_unique<Program>(runHome->run + "stderr.txt", true,
                                            std::vector<std::string>{});
        ASSERT_TRUE(running->started() && awaitBox(lf, "form tab 6").has_value())
            << programOutput(*runHome);
    }
    // Opens a sub-entry of the Bitmaps menu: Utilities, Bitmaps, the entry and its choice.
    bool openRoute(int32_t entry, int32_t choice) {
        return click("form tab 6") && click("utility side 2") &&
               hover("menu bitmap." + std::to_string(entry)) &&
               click("quick " + std::to_string(choice));
    }
    // The open-file dialog of a file button.
    bool openInDialog(const std::string& name) {
        return click("file dialog file " + name) && click("file dialog ok");
    }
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
                      "ax, ay = g[0] + 60.5 * g[1], g[3] + 150.5 * g[5]\n"
                      "miss = " +
                      std::to_string(miss) +
                      "\n"
                      "print(abs(g[1] - 2) < 2 * 2 * miss / 280, g[2] == 0 and g[4] == 0,"
                      " abs(ax - 1000) <= miss * g[1], abs(ay - 2000) <= miss * g[1])\n"});
    EXPECT_EQ(r.out, "True True True True\n") << r.out;
}

// The mean pixel position of the pixels of `box` that `is` accepts, split into those left and
// right of column `split`; none for a side without any.
struct Marks {
    std::optional<std::pair<double, double>> left, right;
};
Marks findMarks(const plat::gfx::Bitmap& bm, const TRect& box, int32_t split,
                const std::function<bool(int32_t)>& is) {
    double sx[2] = {0, 0}, sy[2] = {0, 0};
    int n[2] = {0, 0};
    for (int32_t y = std::max(box.top, 0); y < std::min(box.bottom, bm.height()); ++y)
        for (int32_t x = std::max(box.left, 0); x < std::min(box.right, bm.width()); ++x)
            if (is(bm.pixel(x, y))) {
                const int side = x < split ? 0 : 1;
                sx[side] += x;
                sy[side] += y;
                ++n[side];
            }
    Marks m;
    if (n[0] > 0)
        m.left = std::pair{sx[0] / n[0], sy[0] / n[0]};
    if (n[1] > 0)
        m.right = std::pair{sx[1] / n[1], sy[1] / n[1]};
    return m;
}

int channel(int32_t c, int shift) {
    return (c >> shift) & 255;
}

// The image's blue marks laid over white at half opacity: about (128, 128, 255).
bool halfBlue(int32_t c) {
    const int r = channel(c, 0), g = channel(c, 8), b = channel(c, 16);
    return b >= 220 && r >= 60 && r <= 200 && g >= 60 && g <= 200 && std::abs(r - g) <= 30;
}

bool blue(int32_t c) {
    const int r = channel(c, 0), g = channel(c, 8), b = channel(c, 16);
    return b >= 150 && b - r >= 80 && b - g >= 80;
}

TEST_F(BitmapUtilitiesX11, FittingToAReferenceDrawingSavesTheImageWhereItWasShown) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    start();
    // The reference: the outline of a field 1000 m wide and 800 m high.
    {
        TgobArray g;
        g.add(2, Txyvalues{{0, 0}, {1000, 0}, {1000, 800}, {0, 800}, {0, 0}});
        g.updateBounds();
        TwriteDra w;
        ASSERT_TRUE(w.write(g, maps() + "field.dra"));
    }
    // A white scan with two blue 7 x 7 marks, centred on pixels (60, 90) and (340, 210).
    constexpr int32_t kW = 400, kH = 300;
    const TPoint markA{60, 90}, markB{340, 210};
    plat::gfx::Bitmap scan(kW, kH, plat::gfx::PixelFormat::Bgr24);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const bool mark = (std::abs(x - markA.x) <= 3 && std::abs(y - markA.y) <= 3) ||
                              (std::abs(x - markB.x) <= 3 && std::abs(y - markB.y) <= 3);
            scan.setPixel(x, y, mark ? 0xFF0000 : 0xFFFFFF);
        }
    // A TIFF, the image button's first file type.
    ASSERT_TRUE(plat::gfx::saveImage(maps() + "scan.tif", scan, plat::gfx::ImageFormat::Tiff));
    run();

    ASSERT_TRUE(openRoute(1, 6));
    ASSERT_TRUE(click("bitmap reference"));
    ASSERT_TRUE(openInDialog("field.dra"));
    ASSERT_TRUE(click("bitmap image"));
    ASSERT_TRUE(openInDialog("scan.tif"));
    ASSERT_TRUE(await("bitmap drag").has_value());
    const std::optional<TRect> view = await("bitmap view");
    ASSERT_TRUE(view.has_value());
    const plat::gfx::Bitmap before =
        settledScreenshot(xvfb.display(), runHome->run, "bitmap_fit_loaded.png");

    // The field's outline on the screen: the columns and rows of the view that hold long runs
    // of its black lines give the view's scale and place.
    std::vector<int32_t> cols, rows;
    for (int32_t x = view->left; x < view->right; ++x) {
        int n = 0;
        for (int32_t y = view->top; y < view->bottom; ++y)
            n += (before.pixel(x, y) & 0xFFFFFF) == 0;
        if (n >= 80)
            cols.push_back(x);
    }
    for (int32_t y = view->top; y < view->bottom; ++y) {
        int n = 0;
        for (int32_t x = view->left; x < view->right; ++x)
            n += (before.pixel(x, y) & 0xFFFFFF) == 0;
        if (n >= 80)
            rows.push_back(y);
    }
    ASSERT_GE(cols.size(), 2U);
    ASSERT_GE(rows.size(), 2U);
    const double west = cols.front(), east = cols.back(), north = rows.front(), south = rows.back();
    ASSERT_GT(east - west, 100);
    const double mpx = 1000 / (east - west), mpy = 800 / (south - north);
    EXPECT_NEAR(mpx / mpy, 1, 0.02);
    const auto world = [&](std::pair<double, double> s) {
        return std::pair{(s.first - west) * mpx, 800 - (s.second - north) * mpy};
    };

    // The image is shown over the field at half opacity, its middle on the view's middle.
    const int32_t split = (view->left + view->right) / 2;
    const Marks shown = findMarks(before, *view, split, halfBlue);
    ASSERT_TRUE(shown.left && shown.right) << "marks not shown";
    EXPECT_NEAR(shown.right->first - shown.left->first, markB.x - markA.x, 1.5);
    EXPECT_NEAR(shown.right->second - shown.left->second, markB.y - markA.y, 1.5);

    // The "drag" box moves the image relative to the reference point: 40 left and 30 down.
    const std::optional<TRect> handle = await("bitmap drag");
    ASSERT_TRUE(handle.has_value());
    const TPoint from{(handle->left + handle->right) / 2, (handle->top + handle->bottom) / 2};
    const TPoint to{from.x - 40, from.y + 30};
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(from.x), std::to_string(from.y)}));
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(from.x + 1), std::to_string(from.y)}));
    ASSERT_TRUE(x11::xdotool({"mousedown", "1"}));
    ASSERT_TRUE(
        x11::xdotool({"mousemove", std::to_string(from.x - 20), std::to_string(from.y + 15)}));
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(to.x), std::to_string(to.y)}));
    ASSERT_TRUE(x11::xdotool({"mouseup", "1"}));
    const plat::gfx::Bitmap after =
        settledScreenshot(xvfb.display(), runHome->run, "bitmap_fit_dragged.png");
    const Marks moved = findMarks(after, *view, split, halfBlue);
    ASSERT_TRUE(moved.left && moved.right) << "marks not shown after the drag";
    // The drag starts a pixel to the right of where the pointer came in.
    EXPECT_NEAR(moved.left->first - shown.left->first, -41, 1.5);
    EXPECT_NEAR(moved.left->second - shown.left->second, 30, 1.5);

    // The button offers the recent image and "Browse"; the save dialog opens with its name edit
    // focused.
    ASSERT_TRUE(click("bitmap save"));
    ASSERT_TRUE(click("bitmap save menu 3"));
    ASSERT_TRUE(await("file dialog ok").has_value());
    ASSERT_TRUE(x11::xdotool({"type", "--", "fitted.tif"}));
    ASSERT_TRUE(x11::xdotool({"key", "Return"}));
    const std::string out = maps() + "fitted.tif";
    ASSERT_TRUE(
        waitFor([&] { return std::filesystem::exists(maps() + "fitted.tfw"); }, x11::kWaitLimit))
        << programOutput(*runHome);
    ASSERT_TRUE(programCaughtUp(runHome->run));
    const x11::RunResult r =
        x11::run({"/usr/bin/python3", "-c",
                  "from osgeo import gdal\nd = gdal.Open('" + out +
                      "')\ng = d.GetGeoTransform()\nprint(d.RasterXSize, d.RasterYSize, *g)\n"});
    std::istringstream in(r.out);
    double w = 0, h = 0, g[6] = {};
    in >> w >> h >> g[0] >> g[1] >> g[2] >> g[3] >> g[4] >> g[5];
    ASSERT_TRUE(in) << r.out;
    // North-up, the image's own pixels at the scale the screen showed them.
    EXPECT_EQ(g[2], 0);
    EXPECT_EQ(g[4], 0);
    EXPECT_NEAR(g[1] / mpx, 1, 0.03) << r.out;
    EXPECT_NEAR(-g[5] / mpx, 1, 0.03) << r.out;
    // Each mark of the saved image lies where the screen showed it over the field, within two
    // screen pixels.
    plat::gfx::Bitmap saved;
    ASSERT_TRUE(plat::gfx::loadImage(out, saved));
    ASSERT_EQ(saved.width(), static_cast<int32_t>(w));
    const Marks inFile =
        findMarks(saved, {0, 0, saved.width(), saved.height()}, saved.width() / 2, blue);
    ASSERT_TRUE(inFile.left && inFile.right) << "marks not in the saved image";
    const std::pair<std::pair<double, double>, std::pair<double, double>> pairs[] = {
        {*moved.left, *inFile.left}, {*moved.right, *inFile.right}};
    for (const auto& [screen, file] : pairs) {
        const auto [ex, ey] = world(screen);
        const double fx = g[0] + (file.first + 0.5) * g[1];
        const double fy = g[3] + (file.second + 0.5) * g[5];
        EXPECT_NEAR(fx, ex, 2 * mpx) << r.out;
        EXPECT_NEAR(fy, ey, 2 * mpx) << r.out;
    }
}

TEST_F(BitmapUtilitiesX11, ATemporaryLineClosesAGapBeforeTheEdgesAreSaved) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    start();
    // A monochrome scan, 1 m a pixel from (1000, 2000): a black ring 3 pixels thick round
    // columns 53 to 146 and rows 33 to 116, open on its right from row 65 to row 85.
    constexpr int32_t kW = 200, kH = 150;
    plat::gfx::Bitmap bm(kW, kH, plat::gfx::PixelFormat::Mono1);
    bm.palette() = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            const bool inBox = x >= 50 && x < 150 && y >= 30 && y < 120;
            const bool inside = x >= 53 && x < 147 && y >= 33 && y < 117;
            const bool gap = x >= 147 && y >= 65 && y <= 85;
            bm.setRawPixel(x, y, inBox && !inside && !gap ? 0U : 1U);
        }
    const std::string scan = maps() + "ring.bmp";
    ASSERT_TRUE(plat::gfx::saveImage(scan, bm, plat::gfx::ImageFormat::Bmp));
    ASSERT_TRUE(r_BitBase::MakeWorldFile(scan, kW, kH, 1000, 2000, 1));
    run();

    ASSERT_TRUE(openRoute(4, 1));
    ASSERT_TRUE(pickFile("ring.bmp"));
    const std::optional<TRect> picture = await("bitmap r2v picture");
    ASSERT_TRUE(picture.has_value());
    ASSERT_TRUE(await("bitmap execute").has_value());
    const auto onScreen = [&](double px, double py) {
        return TPoint{picture->left + static_cast<int32_t>(px * picture->width() / kW),
                      picture->top + static_cast<int32_t>(py * picture->height() / kH)};
    };
    // A temporary line down the gap, from above it to below it: two clicks and a right click.
    ASSERT_TRUE(clickAt(onScreen(148.5, 55.5)));
    ASSERT_TRUE(clickAt(onScreen(148.5, 95.5)));
    ASSERT_TRUE(clickAt(onScreen(148.5, 95.5), 3));
    EXPECT_EQ(settledValue("bitmap r2v lines enabled"), 1) << programOutput(*runHome);
    ASSERT_TRUE(click("bitmap execute"));
    const double results = settledValue("bitmap r2v results");
    const double vertices = settledValue("bitmap r2v vertices");
    EXPECT_GE(results, 3) << programOutput(*runHome);
    (void)settledScreenshot(xvfb.display(), runHome->run, "bitmap_r2v_edges.png");
    EXPECT_EQ(settledValue("bitmap r2v save enabled"), 1);
    ASSERT_TRUE(click("bitmap r2v save"));
    ASSERT_TRUE(saveAs("edges"));
    const std::string out = maps() + "edges.dra";
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(out); }, x11::kWaitLimit))
        << programOutput(*runHome);
    ASSERT_TRUE(programCaughtUp(runHome->run));

    TgobArray g;
    ASSERT_TRUE(r_Dra::ReadDra(g, out));
    // The panel's results, object for object and vertex for vertex.
    EXPECT_EQ(g.count(), static_cast<int32_t>(results));
    double read = 0;
    for (int32_t i = 0; i < g.count(); ++i)
        for (const Txyvalues& part : g.getItem(i)->xy)
            read += static_cast<double>(part.size());
    EXPECT_EQ(read, vertices);
    // The ring's inside is a polygon of its own once the line closed the gap: 94 x 84 pixels
    // and the gap's column or two beside the line.
    int closed = 0;
    for (int32_t i = 0; i < g.count(); ++i) {
        const Tgob* ob = g.getItem(i);
        ASSERT_NE(ob, nullptr);
        EXPECT_EQ(ob->fobtype, 6) << i;
        if (ob->xy.empty())
            continue;
        const Txyvalues& ring = ob->xy.front();
        double a = 0;
        for (std::size_t k = 0; k + 1 < ring.size(); ++k)
            a += ring[k].x * ring[k + 1].y - ring[k + 1].x * ring[k].y;
        a = std::abs(a) / 2;
        if (a >= 94 * 84 && a <= 94 * 84 + 2 * 21 + 1 && ob->xy.size() == 1)
            ++closed;
    }
    EXPECT_EQ(closed, 1) << "the inside of the ring is not a polygon of its own";
}

// The flood tool on a one-bit scan at national scale: 500 m a pixel over 250 km by 200 km of
// land with three black lakes. A click on the land fills it, and the polygon kept is the land
// with the three lakes as its holes, its area the land's pixels exactly.
TEST_F(BitmapUtilitiesX11, AFloodOfANationalScanKeepsItsLakesAsHoles) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_TRUE(xvfb.running());
    start();
    constexpr int32_t kW = 500, kH = 400;
    constexpr double kMp = 500, kLeft = 200000, kBottom = 500000;
    const struct { int32_t x, y, r; } lakes[] = {{120, 100, 18}, {300, 250, 30}, {400, 90, 12}};
    plat::gfx::Bitmap bm(kW, kH, plat::gfx::PixelFormat::Mono1);
    bm.palette() = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    int64_t land = 0;
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x) {
            bool lake = false;
            for (const auto& l : lakes)
                lake = lake || (x - l.x) * (x - l.x) + (y - l.y) * (y - l.y) <= l.r * l.r;
            bm.setRawPixel(x, y, lake ? 0U : 1U);
            land += lake ? 0 : 1;
        }
    const std::string scan = maps() + "lakes.bmp";
    ASSERT_TRUE(plat::gfx::saveImage(scan, bm, plat::gfx::ImageFormat::Bmp));
    ASSERT_TRUE(r_BitBase::MakeWorldFile(scan, kW, kH, kLeft, kBottom, kMp));
    run();

    ASSERT_TRUE(openRoute(4, 3));
    ASSERT_TRUE(pickFile("lakes.bmp"));
    const std::optional<TRect> picture = awaitSettledBox("bitmap r2v picture");
    ASSERT_TRUE(picture.has_value());
    // A click on the land, between the lakes.
    ASSERT_TRUE(clickAt(
        {picture->left + 30 * picture->width() / kW, picture->top + 300 * picture->height() / kH}));
    EXPECT_EQ(settledValue("bitmap r2v results"), 1) << programOutput(*runHome);
    (void)settledScreenshot(xvfb.display(), runHome->run, "bitmap_r2v_flood_national.png");
    ASSERT_TRUE(click("bitmap r2v save"));
    ASSERT_TRUE(saveAs("flood"));
    const std::string out = maps() + "flood.dra";
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(out); }, x11::kWaitLimit))
        << programOutput(*runHome);
    ASSERT_TRUE(programCaughtUp(runHome->run));
    TgobArray g;
    ASSERT_TRUE(r_Dra::ReadDra(g, out));
    ASSERT_EQ(g.count(), 1);
    Tgob* flood = g.getItem(0);
    ASSERT_NE(flood, nullptr);
    EXPECT_EQ(flood->xy.size(), 4U) << "the lakes are not holes of the land";
    EXPECT_DOUBLE_EQ(flood->getarea(), static_cast<double>(land) * kMp * kMp);
}

} // namespace
} // namespace qv::test::x11_bitmaputilities_test
