/*
 * Checks the calibration panels: TcalibPanel, which ties image pixels to world places by a point
 * and a distance, by two points or by four; TcalibOptions, which takes a typed extent; and
 * TextentPanel, whose sides, centre and size follow each other. For the first, calib builds a
 * panel on a loaded image, then a test fills the control points cp and clicks finishBut. Success
 * shows as onDone during the click, onFinish after settle, and the image's place as GDAL or the
 * trailer gives it. The distance option writes into the image itself, while the point options ask
 * onPickFile for a new file.
 */
#include "raster/panels/TcalibPanel.h"

#include "RasterPanelsFixture.h"
#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "foundation/Tview.h"
#include "raster/panels/TcalibOptions.h"
#include "raster/panels/TextentPanel.h"
#include "support/AsUser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <iomanip>
#include <numbers>
#include <sstream>
#include <sys/stat.h>
#include <vector>

namespace qv::test {
namespace {

// The counters and picked run on through a whole test, over several panels if it builds them, so
// the values checked are totals.
class Calibration : public RasterPanelsFixture {
protected:
    // The panel of an option on an image, its points left for the test to place.
    TcalibPanel* calib(int32_t option, const std::string& file) {
        auto* p = new TcalibPanel(form.get());
        p->setParent(form.get());
        p->setBounds(0, 0, 228, 308);
        p->setOption(option);
        p->filename = file;
        // Kept in the fixture as well as given to the panel, so a test can see whether the loaded
        // image follows its calibration.
        io = load(file);
        p->dp->setIo(io);
        // The main view is fitted to the image: as many pixels, the same centre and the same pixel
        // size. One view pixel is then one image pixel, so a point's place in the view equals its
        // column and row.
        viewBm.box = {0, 0, io->width, io->height};
        viewBm.centrex = (io->x1 + io->x2) / 2;
        viewBm.centrey = (io->y1 + io->y2) / 2;
        viewBm.setmp(io->mp);
        p->viewBm = &viewBm;
        p->onFinish = {&finishes, &Tcount::hit};
        p->onDone = [this] { ++dones; };
        // target is read when the panel asks, not here, so a test may set it after calib returns.
        // An empty one means that the choice was cancelled.
        p->onPickFile = [this](int32_t type) {
            picked.push_back(type);
            return target;
        };
        p->startPoints(io->width, io->height, io->x1, io->y1, io->x2, io->y2);
        app->processMessages();
        return p;
    }
    static std::string trailer(const std::string& file) {
        double x1 = 0, y2 = 0, mp = 0;
        if (!r_BitBase::getQVcalibration(file, x1, y2, mp))
            return "none";
        // The stream's default of six significant digits is enough for the small whole numbers
        // compared here, such as "100 600 2".
        std::ostringstream s;
        s << x1 << " " << y2 << " " << mp;
        return s.str();
    }

    // Whether each mark's dark pixels in a saved image are centred within `within` output pixels
    // of its world place (and at least 4 of them are found), with the pixel size, as python prints
    // them. GDAL's origin is the image's outer corner.
    std::string marksPlaced(const std::string& file, const std::vector<xyrec>& centres,
                            double within = 1.0) {
        std::ostringstream script;
        // Twelve digits are needed: the default six would round places near 500000 to whole
        // metres, up to a quarter of a 2 m pixel. The script also insists on an unturned
        // transform, because it finds columns and rows from g[1] and g[5] alone.
        script << std::setprecision(12) << "from osgeo import gdal\n"
               << "d = gdal.Open('" << file << "')\n"
               << "g = d.GetGeoTransform()\n"
               << "assert g[2] == 0 and g[4] == 0\n"
               << "left, top = g[0], g[3]\n"
               << "b = d.GetRasterBand(1).ReadAsArray()\n"
               << "worst, least = 0.0, 99\n";
        // Dark pixels are sought in a window of 13 x 13 around each expected place, cut off at the
        // image's edges, and the mean of their middles is compared with that place. max(1, ...)
        // avoids a division by zero where none are found; the count of 0 then fails the first
        // check.
        for (const xyrec& w : centres)
            script << "px, py = (" << w.x << " - left) / g[1], (" << w.y << " - top) / g[5]\n"
                   << "pts = [(x + 0.5, y + 0.5) for y in range(int(py) - 6, int(py) + 7)"
                   << " for x in range(int(px) - 6, int(px) + 7)"
                   << " if 0 <= y < b.shape[0] and 0 <= x < b.shape[1] and b[y][x] < 128]\n"
                   << "least = min(least, len(pts))\n"
                   << "cx = sum(q[0] for q in pts) / max(1, len(pts))\n"
                   << "cy = sum(q[1] for q in pts) / max(1, len(pts))\n"
                   << "worst = max(worst, ((cx - px) ** 2 + (cy - py) ** 2) ** 0.5)\n";
        script << "print(least >= 4, worst <= " << within << ", round(g[1], 4))\n";
        return python(script.str());
    }

    // onFinish is bound to an object and one of its methods, so the count needs a small type
    // rather than a lambda.
    struct Tcount {
        int n = 0;
        void hit(plat::TObject*) { ++n; }
    };
    Tcount finishes;
    int dones = 0;
    std::vector<int32_t> picked;
    std::string target;
    TimageOb* io = nullptr;
    Tview viewBm;
};

TEST_F(Calibration, KnownExtentWritesTheWorldFileAndTheTrailer) {
    const std::string file =
        colourImage("extent.bmp", 100, 50, [](int32_t, int32_t) { return 0xFFFFFF; });
    auto* p = new TcalibOptions(form.get());
    p->setParent(form.get());
    p->filename = file;
    p->onFinish = {&finishes, &Tcount::hit};
    p->onDone = [this] { ++dones; };
    struct Row {
        const char* name;
        const char* left;
        const char* right;
        const char* bottom;
        bool finish;
    };
    // The refused rows are a zero width, a negative width, text, a number beyond the range of a
    // double and an empty field. The valid row must stay last, because the click on finishBut
    // below uses the texts it leaves.
    const Row rows[] = {
        {"left equal to right", "100", "100", "500", false},
        {"left beyond right", "300", "100", "500", false},
        {"not a number", "100", "300", "x", false},
        {"infinite", "100", "1e999", "500", false},
        {"empty", "", "300", "500", false},
        {"an extent", "100", "300", "500", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        p->x1edit->settext(r.left);
        p->x2edit->settext(r.right);
        p->y1edit->settext(r.bottom);
        p->doClick(nullptr);
        EXPECT_EQ(p->finishBut->enabled(), r.finish);
    }
    // 100 pixels over 300 - 100 = 200 units make 2 units a pixel. The 50 rows then take 100 units,
    // which puts the top at 500 + 100 = 600.
    p->doClick(p->finishBut);
    EXPECT_EQ(dones, 1);
    EXPECT_EQ(finishes.n, 0) << "onFinish comes 10 ms later";
    settle(20);
    EXPECT_EQ(finishes.n, 1);
    // GDAL places the image at the outer corner (100, 600) the trailer holds too.
    EXPECT_EQ(gdalPlace(file), "100 50 100.0000 2.0000 0.0000 600.0000 0.0000 -2.0000\n");
    EXPECT_EQ(trailer(file), "100 600 2");

    // An image whose width cannot be read keeps the panel open and says why.
    const std::string broken = home->path() + "broken.bmp";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // panel reads it. The extent in the edits is still valid, so the refusal can come only from
    // the file.
    std::ofstream(broken) << "not an image";
    p->filename = broken;
    reports.clear();
    p->doClick(p->finishBut);
    settle(20);
    // Both counters still hold the 1 from the successful click above.
    EXPECT_EQ(finishes.n, 1);
    EXPECT_EQ(dones, 1);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_NE(reports[0].find("broken.bmp"), std::string::npos);
}

TEST_F(Calibration, KnownPointAndDistanceCalibratesTheImageInPlace) {
    const std::string file = colourImage("distance.tif", 100, 80,
                                         [](int32_t x, int32_t) { return x < 50 ? 0 : 0xFFFFFF; });
    TcalibPanel* p = calib(TcalibPanel::kDistance, file);
    // The points are 50 - 10 = 40 pixels apart, and the distance of 80 typed below makes 2 units a
    // pixel. From the first point the left edge is 500 - 10 x 2 = 480 and the top 200 + 40 x 2 =
    // 280. The second point needs no world place.
    p->cp[0] = {.x = 500, .y = 200, .xi = 10, .yi = 40};
    p->cp[1] = {.xi = 50, .yi = 40};
    p->update();
    EXPECT_TRUE(p->xedit->visible());
    EXPECT_FALSE(p->distEdit->visible());
    p->setStage(1);
    EXPECT_FALSE(p->xedit->visible());
    EXPECT_TRUE(p->distEdit->visible());
    p->distEdit->settext("80");
    // Called with the edit as its sender, the handler carries the typed text into distance.
    p->doClick(p->distEdit);
    EXPECT_EQ(p->distance, 80);
    p->doClick(p->finishBut);
    EXPECT_EQ(dones, 1);
    settle(20);
    EXPECT_EQ(finishes.n, 1);
    EXPECT_EQ(trailer(file), "480 280 2");
    EXPECT_EQ(gdalPlace(file), "100 80 480.0000 2.0000 0.0000 280.0000 0.0000 -2.0000\n");
    // The loaded image follows at once.
    EXPECT_DOUBLE_EQ(io->x1, 480);
    // The bottom lies 80 rows of 2 units below the top: 280 - 160 = 120.
    EXPECT_DOUBLE_EQ(io->y1, 120);
    EXPECT_DOUBLE_EQ(io->mp, 2);
    EXPECT_TRUE(picked.empty()) << "no new file is asked for";
}

TEST_F(Calibration, CoincidentPointsAndAnUnwritableImageAreRefusedWithTheReason) {
    const std::string file =
        colourImage("same.bmp", 40, 40, [](int32_t, int32_t) { return 0xFFFFFF; });
    // A scale is a world distance over a pixel distance, so two points on one pixel would divide
    // by zero. The refusal has to come before a file is asked for, which is why picked stays
    // empty.
    for (const int32_t option : {TcalibPanel::kTwoPoints, TcalibPanel::kDistance}) {
        SCOPED_TRACE(option);
        TcalibPanel* p = calib(option, file);
        p->cp[1].xi = p->cp[0].xi;
        p->cp[1].yi = p->cp[0].yi;
        reports.clear();
        p->doClick(p->finishBut);
        settle(20);
        EXPECT_EQ(reports.size(), 1U);
        EXPECT_EQ(finishes.n, 0);
        EXPECT_EQ(dones, 0);
        EXPECT_TRUE(picked.empty());
        delete p;
    }
    // Two points at one world place give no scale either.
    TcalibPanel* p = calib(TcalibPanel::kTwoPoints, file);
    // Here the pixels differ but the world distance is 0, which would make every pixel 0 units
    // wide.
    p->cp[1].x = p->cp[0].x;
    p->cp[1].y = p->cp[0].y;
    p->doClick(p->finishBut);
    EXPECT_TRUE(picked.empty());
    EXPECT_EQ(finishes.n, 0);

    // A read-only image, as a user who is not root: the reason, the file unchanged, no "DONE".
    const std::string dir = home->path() + "ro/";
    std::filesystem::create_directory(dir);
    // colourImage writes into the home folder, so only the file's name is taken from its path; the
    // rename below then moves the file to this place.
    const std::string locked =
        dir +
        std::filesystem::path(colourImage("ro.bmp", 40, 40, [](int32_t, int32_t) { return 0xFF; }))
            .filename()
            .string();
    std::filesystem::rename(home->path() + "ro.bmp", locked);
    const std::string before = slurp(locked);
    giveTreeToUnprivileged(dir);
    ::chmod(locked.c_str(), 0444);
    TcalibPanel* d = calib(TcalibPanel::kDistance, locked);
    // With a usable distance the click gets as far as writing, which is the step meant to fail.
    d->distance = 10;
    reports.clear();
    // Root may write to a file whatever its mode, so mode 0444 stops the click only when it runs
    // as another user. The verdict comes back as text, empty if all is well, and is compared
    // outside.
    const std::string failed = runUnprivileged([&]() -> std::string {
        d->doClick(d->finishBut);
        if (dones != 0)
            return "DONE shown";
        if (reports.size() != 1 || reports[0].find("ro.bmp") == std::string::npos)
            return "no reason shown";
        return {};
    });
    EXPECT_EQ(failed, "");
    EXPECT_EQ(slurp(locked), before);
    // A world file left beside the unchanged image would still give it a place, so a failed
    // calibration must not leave one.
    EXPECT_FALSE(std::filesystem::exists(dir + "ro.bpw"));
}

TEST_F(Calibration, TwoPointsOnOneRowGiveAPureRescale) {
    const std::string file =
        colourImage("row.bmp", 100, 80, [](int32_t x, int32_t) { return x < 50 ? 0 : 0xFFFFFF; });
    TcalibPanel* p = calib(TcalibPanel::kTwoPoints, file);
    // 1160 - 1000 = 160 units over 90 - 10 = 80 pixels give 2 units a pixel and no turn. The left
    // edge is then 1000 - 10 x 2 = 980 and the top 2000 + 40 x 2 = 2080, with the image still 100
    // x 80.
    p->cp[0] = {.x = 1000, .y = 2000, .xi = 10, .yi = 40};
    p->cp[1] = {.x = 1160, .y = 2000, .xi = 90, .yi = 40};
    target = home->path() + "row_out.bmp";
    p->doClick(p->finishBut);
    ASSERT_EQ(picked.size(), 1U);
    EXPECT_EQ(picked[0], 3) << "the image's own type";
    EXPECT_EQ(dones, 1);
    settle(20);
    EXPECT_EQ(finishes.n, 1);
    EXPECT_EQ(gdalPlace(target), "100 80 980.0000 2.0000 0.0000 2080.0000 0.0000 -2.0000\n");
    // A cancelled picker leaves the panel open.
    target.clear();
    p->doClick(p->finishBut);
    settle(20);
    EXPECT_EQ(finishes.n, 1);
}

TEST_F(Calibration, TwoPointsTurnARotatedScanNorthUp) {
    // A scan turned 30 degrees anticlockwise at 2 m a pixel: pixel corner (u, v) lies at
    // origin + 2 (u (cos, sin) + v (sin, -cos)). Black 3 x 3 marks at known pixels.
    const double t = std::numbers::pi / 6;
    // For example, corner (30, 30) lies at x = 500000 + 2 (25.98 + 15) = 500081.96 and y = 200000
    // + 2 (15 - 25.98) = 199978.04.
    const auto world = [&](double u, double v) {
        return xyrec{500000 + 2 * (u * std::cos(t) + v * std::sin(t)),
                     200000 + 2 * (u * std::sin(t) - v * std::cos(t))};
    };
    const int32_t marks[][2] = {{30, 30}, {170, 30}, {100, 80}, {30, 130}, {170, 130}};
    const std::string file = colourImage("turned.bmp", 200, 160, [&](int32_t x, int32_t y) {
        // A mark covers its pixel and the eight around it, so that enough dark pixels are left to
        // find after the image has been resampled.
        for (const auto& m : marks)
            if (std::abs(x - m[0]) <= 1 && std::abs(y - m[1]) <= 1)
                return 0;
        return 0xFFFFFF;
    });
    TcalibPanel* p = calib(TcalibPanel::kTwoPoints, file);
    // A control point's column and row are the corner of its pixel.
    const xyrec a = world(marks[0][0], marks[0][1]);
    const xyrec b = world(marks[4][0], marks[4][1]);
    // Only the first and last marks are control points. The other three show whether the turn and
    // scale hold away from the points they were worked out from.
    p->cp[0] = {.x = a.x, .y = a.y, .xi = marks[0][0], .yi = marks[0][1]};
    p->cp[1] = {.x = b.x, .y = b.y, .xi = marks[4][0], .yi = marks[4][1]};
    target = home->path() + "north.bmp";
    p->doClick(p->finishBut);
    ASSERT_EQ(dones, 1);
    // Marks are looked for by their middles, half a pixel on from the corners given as control
    // points.
    std::vector<xyrec> centres;
    for (const auto& m : marks)
        centres.push_back(world(m[0] + 0.5, m[1] + 0.5));
    EXPECT_EQ(marksPlaced(target, centres), "True True 2.0\n");
}

TEST_F(Calibration, FourPointsStartAtTheCornersAndWarpTheImage) {
    const std::string file = colourImage("four.bmp", 160, 96, [](int32_t x, int32_t y) {
        return (x / 8 + y / 8) % 2 ? 0 : 0xFFFFFF;
    });
    TcalibPanel* p = calib(TcalibPanel::kFourPoints, file);
    // D starts on A's row and at A's world y; C above D; B above A.
    EXPECT_EQ(p->cp[3].yi, p->cp[0].yi);
    EXPECT_EQ(p->cp[3].y, p->cp[0].y);
    // A starts 10 pixels in from the left and 96 - 90 = 6 up from the bottom; C starts 160 - 150 =
    // 10 in from the right and 6 down from the top.
    EXPECT_EQ(p->cp[0].xi, 10);
    EXPECT_EQ(p->cp[0].yi, 90);
    EXPECT_EQ(p->cp[2].xi, 150);
    EXPECT_EQ(p->cp[2].yi, 6);
    // An exact north-up frame at 3 m a pixel: the warp keeps the image where it is, framed by
    // 5 pixels (15 m) on every side.
    const auto place = [](TcontrolPt& c) {
        c.x = 1000 + 3.0 * c.xi;
        c.y = 5000 - 3.0 * c.yi;
    };
    for (TcontrolPt& c : p->cp)
        place(c);
    target = home->path() + "four_out.bmp";
    p->doClick(p->finishBut);
    ASSERT_EQ(dones, 1);
    // The image spans 1000 to 1000 + 3 x 160 = 1480 across and 5000 down to 5000 - 3 x 96 = 4712.
    // With 15 m more on each side that gives 985, 1495, 5015 and 4697, each allowed one pixel of
    // error.
    std::ostringstream script;
    script << "from osgeo import gdal\n"
           << "d = gdal.Open('" << target << "')\n"
           << "g = d.GetGeoTransform()\n"
           << "left, top = g[0], g[3]\n"
           << "right, bottom = left + d.RasterXSize * g[1], top + d.RasterYSize * g[5]\n"
           << "print(*(abs(v - w) <= g[1] for v, w in ((left, 985), (right, 1495), (top, 5015),"
           << " (bottom, 4697))))\n";
    EXPECT_EQ(python(script.str()), "True True True True\n");
}

TEST_F(Calibration, FourPointsOnATurnedScanPutEveryMarkInPlace) {
    const double t = std::numbers::pi / 6;
    const auto world = [&](double u, double v) {
        return xyrec{500000 + 2 * (u * std::cos(t) + v * std::sin(t)),
                     200000 + 2 * (u * std::sin(t) - v * std::cos(t))};
    };
    // The four outer marks become control points. The one at (100, 80) is the middle of their
    // rectangle and so lies on both diagonals: whichever one splits the rectangle into triangles,
    // the seam runs through this mark.
    const int32_t marks[][2] = {{20, 20}, {180, 20}, {100, 80}, {20, 140}, {180, 140}};
    const std::string file = colourImage("turned4.bmp", 200, 160, [&](int32_t x, int32_t y) {
        for (const auto& m : marks)
            if (std::abs(x - m[0]) <= 1 && std::abs(y - m[1]) <= 1)
                return 0;
        return 0xFFFFFF;
    });
    TcalibPanel* p = calib(TcalibPanel::kFourPoints, file);
    // A bottom left, B top left, C top right, D bottom right, on the corner marks' middles.
    const int32_t order[4] = {3, 0, 1, 4};
    for (int k = 0; k < 4; ++k) {
        const auto& m = marks[order[k]];
        // The world place is that of the pixel's middle, while the two-point test above gives the
        // corner for its column and row.
        const xyrec w = world(m[0] + 0.5, m[1] + 0.5);
        p->cp[k] = {.x = w.x, .y = w.y, .xi = m[0], .yi = m[1]};
    }
    target = home->path() + "warped.bmp";
    p->doClick(p->finishBut);
    ASSERT_EQ(dones, 1);
    std::vector<xyrec> centres;
    for (const auto& m : marks)
        centres.push_back(world(m[0] + 0.5, m[1] + 0.5));
    // The warper grows each triangle by a pixel up and left, which moves its content by up to
    // a pixel more.
    EXPECT_EQ(marksPlaced(target, centres, 1.5), "True True 2.0\n");
}

TEST_F(Calibration, DraggingTheDetailViewMovesThePointByItsPixels) {
    const std::string file =
        monoImage("detail.bmp", 64, 64, 1000, 2000, 4, [](int32_t x, int32_t) { return x == 32; });
    TcalibPanel* p = calib(TcalibPanel::kTwoPoints, file);
    p->update();
    const double centre = p->dp->vw->centrex;
    EXPECT_DOUBLE_EQ(centre, p->cp[0].x);
    // The image has 4 m a pixel, so at 0.5 m a screen pixel the detail view shows it 8 times
    // enlarged.
    EXPECT_DOUBLE_EQ(p->dp->vw->mp(), 0.5);
    p->dp->doMouseDown(nullptr, plat::ui::TMouseButton::mbLeft, 0, 40, 40);
    // The picture goes with the pointer while the point stays in the middle of the view. Pulling
    // 16 screen pixels to the right therefore moves the point 16 x 0.5 = 8 m west, which is 2
    // image pixels.
    p->dp->doMouseMove(nullptr, 0, 56, 40);
    p->dp->doMouseUp(nullptr, plat::ui::TMouseButton::mbLeft, 0, 56, 40);
    EXPECT_DOUBLE_EQ(p->cp[0].x, centre - 2 * 4);
    EXPECT_EQ(p->xedit->gettext(), os->DoubleToStr(2, centre - 8));
    EXPECT_DOUBLE_EQ(p->dp->vw->centrex, centre - 8) << "the view follows the point";
    int32_t xi = 0, yi = 0;
    // The point's column has to follow its new world place through the main view, or the pixel and
    // the place it stands for would no longer match.
    viewBm.screenXY(p->cp[0].x, p->cp[0].y, xi, yi);
    EXPECT_EQ(p->cp[0].xi, xi);
}

TEST_F(Calibration, TheExtentPanelKeepsSidesAndCentreInStep) {
    auto* e = new TextentPanel(form.get());
    e->setParent(form.get());
    int changes = 0;
    struct Hit {
        int* n;
        void hit(plat::TObject*) { ++*n; }
    } hit{&changes};
    e->onChanged = {&hit, &Hit::hit};
    // The order is left, bottom, right, top. The centre is (100 + 300) / 2 = 200, the width 200
    // and the height 100.
    e->setExtent(100, 500, 300, 600);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(e->xEdit->gettext(), "200");
    EXPECT_EQ(e->widEdit->gettext(), "200");
    EXPECT_EQ(e->heiEdit->gettext(), "100");
    // A new width leaves the centre where it is, so the sides become 200 - 50 = 150 and 200 + 50 =
    // 250.
    e->widEdit->settext("100");
    e->doClick(e->widEdit);
    EXPECT_DOUBLE_EQ(e->x1(), 150);
    EXPECT_DOUBLE_EQ(e->x2(), 250);
    EXPECT_DOUBLE_EQ(e->y1(), 500);
    EXPECT_EQ(changes, 2);
    // A new centre keeps the height of 100, giving 1000 - 50 and 1000 + 50.
    e->yEdit->settext("1000");
    e->doClick(e->yEdit);
    EXPECT_DOUBLE_EQ(e->y1(), 950);
    EXPECT_DOUBLE_EQ(e->y2(), 1050);
    e->topEdit->settext("nan");
    e->doClick(e->topEdit);
    EXPECT_DOUBLE_EQ(e->y2(), 0) << "text that is no finite number counts as 0";
    e->setX1(10.126);
    EXPECT_EQ(e->leftEdit->gettext(), os->DoubleToString(2, 10.126));
    // The four are setExtent and the three edits clicked. If setX1 raised the event too, a handler
    // that writes a side would set itself off again.
    EXPECT_EQ(changes, 4) << "writing a side from code raises nothing";
}

} // namespace
} // namespace qv::test
