// The built program under Xvfb, tried as a new user would on a fresh home with an ESRI grid of
// a hill: Utilities, "3D terrain":
// - "Import ESRI ASC grid file or files": the grid chosen and saved as t.ter, its slope preview
//   shown;
// - "Generate contours" from t.ter at 10 m, saved as c.dra;
// - "Generate bitmap" 800 pixels wide, "Update", "Save as" b.tif;
// - "Make extract" after dragging the box, saved as e.ter;
// and the program closed. The files are read back: the drawing by our reader, the picture and
// its world file by GDAL, the extract by the terrain dump tool and GDAL.

#include "MainWindowFixture.h"
#include "QuorvaneProgram.h"
#include "UtilityPageX11.h"
#include "X11ProgramSupport.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "support/Programs.h"
#include "terrain/TTer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Last: the X11 headers define macros of common names.
#include "XvfbScreenSize.h"

namespace qv::test::x11_terrainutilities_test {
namespace {

constexpr int32_t kCols = 81, kRows = 61;
constexpr double kCell = 10, kLeft = 400000, kBottom = 200000;

double hill(int32_t c, int32_t r) {
    const double d = std::hypot(c - 40, r - 30) * kCell;
    return std::round((100 + 80 * std::exp(-(d / 200) * (d / 200))) * 100) / 100;
}

class TerrainUtilitiesX11 : public UtilityPageX11 {
protected:
    TerrainUtilitiesX11() : UtilityPageX11("terrainutilities_missing.png") {}
    bool waitValue(const std::string& key, double want) {
        return waitFor([&] { return settledValue(key) == want; }, x11::kWaitLimit);
    }
    // A file the program wrote, once it is there and the program has gone on from writing it.
    bool awaitFile(const std::string& f) {
        return UtilityPageX11::awaitFile(f) && programCaughtUp(runHome->run);
    }
    // Opens an entry of the 3D terrain menu.
    bool openEntry(int32_t id) {
        return click("form tab 6") && click("menu terrain." + std::to_string(id));
    }
    [[nodiscard]] std::string listing() const {
        std::string out;
        for (const auto& entry : std::filesystem::directory_iterator(maps()))
            out += entry.path().filename().string() + "\n";
        return out;
    }
    // A python script's output.
    static std::string python(const std::string& script) {
        return x11::run({"/usr/bin/python3", "-c", script}).out;
    }
    // A fresh home for the program, with its maps folder.
    void freshHome() {
        x11::Xvfb& xvfb = x11::sharedServer();
        ASSERT_TRUE(xvfb.running());
        runHome = std::make_unique<TrunHome>(home->path());
        lf = runHome->layoutFile;
        std::filesystem::create_directories(maps());
    }
    // Starts the program and opens the Utilities tab's 3D terrain menu.
    void openTerrainMenu() {
        running = std::make_unique<Program>(runHome->run + "stderr.txt", true,
                                            std::vector<std::string>{});
        ASSERT_TRUE(running->started() && awaitBox(lf, "form tab 6").has_value())
            << programOutput(*runHome);
        ASSERT_TRUE(click("form tab 6"));
        ASSERT_TRUE(click("utility side 7"));
    }
    // "Import ESRI ASC grid file or files": `asc` of the maps folder saved as `name`.ter.
    bool importGrid(const std::string& asc, const std::string& name) {
        return click("menu terrain.1") && pickFile(asc) && saveAs(name) &&
               awaitFile(maps() + name + ".ter");
    }
    // "Generate contours" of `ter` every 10 m, the screen kept as `shot`, saved as `name`.dra.
    bool contoursEvery10m(const std::string& ter, const std::string& name,
                          const std::string& shot) {
        if (!(click("menu terrain.4") && pickFile(ter) && typeInto("terrain spacing", "10") &&
              waitValue("terrain spacing", 10)))
            return false;
        (void)settledScreenshot(x11::sharedServer().display(), runHome->run, shot);
        return click("terrain save") && saveAs(name) && awaitFile(maps() + name + ".dra");
    }
    // "Generate bitmap" of `ter` 800 pixels wide, the screen kept as `shot`, saved as the TIFF
    // `name`.tif (the TIFF type of the picker's list) with its world file.
    bool picture800(const std::string& ter, const std::string& name, const std::string& shot) {
        if (!(click("menu terrain.5") && pickFile(ter) && typeInto("terrain pixel", "800") &&
              waitValue("terrain update enabled", 1) && click("terrain update") &&
              waitValue("terrain picture width", 800)))
            return false;
        (void)settledScreenshot(x11::sharedServer().display(), runHome->run, shot);
        return click("terrain slope save") && click("pick type 4") && saveAs(name) &&
               awaitFile(maps() + name + ".tfw");
    }
};

TEST_F(TerrainUtilitiesX11, ImportContoursBitmapAndExtractAsANewUserWould) {
    x11::Xvfb& xvfb = x11::sharedServer();
    ASSERT_NO_FATAL_FAILURE(freshHome());
    {
        std::ofstream asc(maps() + "t.asc");
        asc << "ncols " << kCols << "\nnrows " << kRows << "\nxllcenter " << kLeft << "\nyllcenter "
            << kBottom << "\ncellsize " << kCell << "\nNODATA_value -9999\n";
        for (int32_t r = kRows - 1; r >= 0; --r)
            for (int32_t c = 0; c < kCols; ++c)
                asc << hill(c, r) << (c + 1 < kCols ? " " : "\n");
    }
    ASSERT_NO_FATAL_FAILURE(openTerrainMenu());

    // Import: the grid, then its name as a terrain file.
    const std::string t = maps() + "t.ter";
    ASSERT_TRUE(importGrid("t.asc", "t")) << programOutput(*runHome);
    ASSERT_TRUE(await("terrain preview").has_value());
    (void)settledScreenshot(xvfb.display(), runHome->run, "terrain_import_slope.png");

    // Contours at 10 m.
    const std::string c = maps() + "c.dra";
    ASSERT_TRUE(contoursEvery10m("t.ter", "c", "terrain_contours.png")) << programOutput(*runHome);

    // A picture 800 pixels wide.
    const std::string b = maps() + "b.tif";
    ASSERT_TRUE(picture800("t.ter", "b", "terrain_bitmap.png"))
        << listing() << programOutput(*runHome);

    // An extract of the box dragged right by a third of its width.
    ASSERT_TRUE(click("menu terrain.3"));
    ASSERT_TRUE(pickFile("t.ter"));
    const std::optional<TRect> box = await("terrain box");
    ASSERT_TRUE(box.has_value());
    const TPoint from{(box->left + box->right) / 2, (box->top + box->bottom) / 2};
    const int32_t by = box->width() / 3;
    ASSERT_TRUE(x11::xdotool({"mousemove", std::to_string(from.x), std::to_string(from.y)}));
    ASSERT_TRUE(x11::xdotool({"mousedown", "1"}));
    for (int32_t step = 1; step <= 4; ++step)
        ASSERT_TRUE(x11::xdotool(
            {"mousemove", std::to_string(from.x + by * step / 4), std::to_string(from.y)}));
    ASSERT_TRUE(x11::xdotool({"mouseup", "1"}));
    (void)settledScreenshot(xvfb.display(), runHome->run, "terrain_extract_box.png");
    ASSERT_TRUE(click("terrain save"));
    ASSERT_TRUE(saveAs("e"));
    const std::string e = maps() + "e.ter";
    ASSERT_TRUE(awaitFile(e)) << programOutput(*runHome);
    (void)settledScreenshot(xvfb.display(), runHome->run, "terrain_done.png");
    const std::string dir = runHome->run;
    closeProgram(running, runHome);

    // The terrain file holds the grid's samples.
    TTer grid;
    ASSERT_TRUE(grid.setname(t)) << grid.lastError;
    ASSERT_EQ(grid.fcols, static_cast<uint32_t>(kCols));
    ASSERT_EQ(grid.frows, static_cast<uint32_t>(kRows));
    EXPECT_NEAR(grid.getItem(40, 30), hill(40, 30), 1e-3);

    // Contour lines with their heights, every 10 m, some between the 50 m ones.
    TgobArray g;
    ASSERT_TRUE(r_Dra::ReadDra(g, c));
    ASSERT_GT(g.getcount(), 3);
    bool between = false;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        const Tgob* o = g.getItem(i);
        EXPECT_EQ(o->obType(), obLine);
        EXPECT_DOUBLE_EQ(std::fmod(o->z, 10), 0) << o->z;
        EXPECT_GT(o->z, 100);
        between = between || std::fmod(o->z, 50) != 0;
    }
    EXPECT_TRUE(between);

    // The picture: 800 pixels over the terrain file's extent, as GDAL places it.
    TTerRead reader(t);
    ASSERT_TRUE(reader.ok());
    const std::string info = python("from osgeo import gdal\nd = gdal.Open('" + b +
                                    "')\ng = d.GetGeoTransform()\nprint(d.RasterXSize, "
                                    "d.RasterYSize, g[0], g[3], g[0] + g[1] * d.RasterXSize, "
                                    "g[3] + g[5] * d.RasterYSize)\n");
    std::istringstream in(info);
    double w = 0, h = 0, left = 0, top = 0, right = 0, bottom = 0;
    ASSERT_TRUE(in >> w >> h >> left >> top >> right >> bottom) << info;
    EXPECT_EQ(w, 800);
    const double mp = (reader.maxx - reader.minx) / 800;
    EXPECT_EQ(h, std::nearbyint((reader.maxy - reader.miny) / mp));
    // Within a pixel: the world file names the outer corner, which GDAL takes for a centre.
    EXPECT_NEAR(left, reader.minx, mp);
    EXPECT_NEAR(right, reader.maxx, mp);
    EXPECT_NEAR(bottom, reader.miny, mp);
    EXPECT_NEAR(top, reader.maxy, mp);

    // The extract: a part of the grid cut at its right edge, sample for sample, as the dump
    // tool writes it and GDAL reads it.
    const std::string dumped = dir + "e.asc";
    ASSERT_EQ(runProgram({qv::test::buildFile(QV_TERDUMP), e, dumped}, dir + "terdump.log"), 0)
        << slurp(dir + "terdump.log");
    const std::string window =
        python("from osgeo import gdal\nd = gdal.Open('" + dumped +
               "')\ng = d.GetGeoTransform()\na = d.ReadAsArray()\nprint(d.RasterXSize, "
               "d.RasterYSize, g[0] + g[1] / 2, g[3] + g[5] * (d.RasterYSize - 0.5))\n"
               "for row in a:\n    print(' '.join('%.3f' % v for v in row))\n");
    std::istringstream win(window);
    double cols = 0, rows = 0, x0 = 0, y0 = 0;
    ASSERT_TRUE(win >> cols >> rows >> x0 >> y0) << window;
    EXPECT_GT(x0, kLeft);
    EXPECT_LT(cols, kCols);
    const auto colOff = static_cast<int32_t>(std::nearbyint((x0 - kLeft) / kCell));
    const auto rowOff = static_cast<int32_t>(std::nearbyint((y0 - kBottom) / kCell));
    EXPECT_EQ(colOff + static_cast<int32_t>(cols), kCols);
    for (int32_t r = static_cast<int32_t>(rows) - 1; r >= 0; --r)
        for (int32_t col = 0; col < static_cast<int32_t>(cols); ++col) {
            double z = 0;
            ASSERT_TRUE(win >> z);
            ASSERT_NEAR(z, hill(col + colOff, r + rowOff), 1e-3) << col << " " << r;
        }
}

// A grid with a void (a block of NODATA on the flank of a hill, corner-registered as GDAL and the
// national terrain data write grids): imported, contoured every 10 m and drawn as a picture 800
// pixels wide, each screen kept under the test output to be looked at. The contour drawing has no
// line inside the void or at a level below the ground around it (no wall of lines down to the
// missing values), and the picture's relief is lit from the north-west: its brightness follows
// gdaldem's hillshade lit from 315° more than the one lit from 135°.
TEST_F(TerrainUtilitiesX11, AGridWithAVoidIsContouredAroundItAndLitFromTheNorthWest) {
    ASSERT_NO_FATAL_FAILURE(freshHome());
    // The void: nodes 48 ... 63 across, 20 ... 37 up (of 81 × 61).
    const auto inVoid = [](int32_t c, int32_t r) { return c >= 48 && c < 64 && r >= 20 && r < 38; };
    {
        std::ofstream asc(maps() + "v.asc");
        asc << "ncols " << kCols << "\nnrows " << kRows << "\nxllcorner " << kLeft - kCell / 2
            << "\nyllcorner " << kBottom - kCell / 2 << "\ncellsize " << kCell
            << "\nNODATA_value -9999\n";
        for (int32_t r = kRows - 1; r >= 0; --r)
            for (int32_t c = 0; c < kCols; ++c)
                asc << (inVoid(c, r) ? -9999.0 : hill(c, r)) << (c + 1 < kCols ? " " : "\n");
    }
    ASSERT_NO_FATAL_FAILURE(openTerrainMenu());
    const std::string v = maps() + "v.ter";
    ASSERT_TRUE(importGrid("v.asc", "v")) << programOutput(*runHome);
    const std::string c = maps() + "vc.dra";
    ASSERT_TRUE(contoursEvery10m("v.ter", "vc", "terrain_void_contours.png"))
        << programOutput(*runHome);
    const std::string b = maps() + "vb.tif";
    ASSERT_TRUE(picture800("v.ter", "vb", "terrain_void_relief.png"))
        << listing() << programOutput(*runHome);
    const std::string dir = runHome->run;
    const std::string grid = maps() + "v.asc";
    closeProgram(running, runHome);

    // The grid was placed where its header says: its first sample half a cell inside the corner.
    TTerRead reader(v);
    ASSERT_TRUE(reader.ok());
    EXPECT_EQ(reader.minx, kLeft);
    EXPECT_EQ(reader.miny, kBottom);

    // Contours: levels within the hill's heights, no vertex inside a cell with a missing corner.
    TgobArray g;
    ASSERT_TRUE(r_Dra::ReadDra(g, c));
    ASSERT_GT(g.getcount(), 3);
    double lowest = 1e9;
    for (int32_t r = 0; r < kRows; ++r)
        for (int32_t col = 0; col < kCols; ++col)
            if (!inVoid(col, r))
                lowest = std::min(lowest, hill(col, r));
    int32_t vertices = 0;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        const Tgob* o = g.getItem(i);
        EXPECT_GE(o->z, lowest) << "a level below the ground";
        for (const Txyvalues& part : o->xy)
            for (const xyrec& p : part) {
                ++vertices;
                const double fc = (p.x - kLeft) / kCell;
                const double fr = (p.y - kBottom) / kCell;
                // Strictly inside the cells touching the void.
                EXPECT_FALSE(fc > 47 + 1e-6 && fc < 64 - 1e-6 && fr > 19 + 1e-6 && fr < 38 - 1e-6)
                    << "a contour vertex in the void at " << p.x << ", " << p.y << " (" << o->z
                    << " m)";
            }
    }
    EXPECT_GT(vertices, 100);

    // The picture's brightness against gdaldem's hillshade of the same grid, pixel for pixel
    // where both have a value, lit from 315° and from 135°.
    const std::string corr = python(
        "from osgeo import gdal\nimport subprocess, math\n"
        "src = '" +
        grid + "'\nout = '" + dir +
        "'\n"
        "def shade(az):\n"
        "    f = out + 'hs' + az + '.tif'\n"
        "    subprocess.run(['gdaldem', 'hillshade', '-q', '-az', az, src, f], check=True)\n"
        "    d = gdal.Open(f)\n"
        "    return d.GetGeoTransform(), d.ReadAsArray()\n"
        "pic = gdal.Open('" +
        b +
        "')\npg = pic.GetGeoTransform()\n"
        "rgb = [pic.GetRasterBand(k + 1).ReadAsArray() for k in range(3)]\n"
        "def r(a, b):\n"
        "    n = len(a); ma = sum(a) / n; mb = sum(b) / n\n"
        "    sab = sum((x - ma) * (y - mb) for x, y in zip(a, b))\n"
        "    return sab / math.sqrt(sum((x - ma) ** 2 for x in a) * sum((y - mb) ** 2 for y in "
        "b))\n"
        "res = []\n"
        "for az in ('315', '135'):\n"
        "    hg, hs = shade(az)\n"
        "    ours, theirs = [], []\n"
        "    for py in range(0, pic.RasterYSize, 3):\n"
        "        for px in range(0, pic.RasterXSize, 3):\n"
        "            x = pg[0] + (px + 0.5) * pg[1]; y = pg[3] + (py + 0.5) * pg[5]\n"
        "            c = int((x - hg[0]) / hg[1]); rr = int((y - hg[3]) / hg[5])\n"
        "            if 1 <= c < hs.shape[1] - 1 and 1 <= rr < hs.shape[0] - 1 and hs[rr][c] > 0:\n"
        "                ours.append(0.3 * rgb[0][py][px] + 0.59 * rgb[1][py][px] + 0.11 * "
        "rgb[2][py][px])\n"
        "                theirs.append(float(hs[rr][c]))\n"
        "    res.append(r(ours, theirs))\n"
        "print('%.3f %.3f' % tuple(res))\n");
    std::istringstream in(corr);
    double fromNorthWest = 0, fromSouthEast = 0;
    ASSERT_TRUE(in >> fromNorthWest >> fromSouthEast) << corr;
    EXPECT_GT(fromNorthWest, 0.2) << corr;
    EXPECT_GT(fromNorthWest, fromSouthEast + 0.2) << corr;
}

} // namespace
} // namespace qv::test::x11_terrainutilities_test
