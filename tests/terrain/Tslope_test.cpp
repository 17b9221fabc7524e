#include "bitmap/TBitOps.h"
#include "foundation/TQVini.h"
#include "foundation/Tview.h"
#include "platform/gfx/Bitmap.h"
#include "platform/sys/Report.h"
#include "terrain/Tgrid.h"
#include "terrain/Tslope.h"

#include "support/Programs.h"
#include "support/TestHome.h"
#include "terrain/GdaldemRelief.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace qv::Tslope_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;
using test::TestHome;

constexpr double degree = std::numbers::pi / 180;

constexpr TColor rgb(uint32_t r, uint32_t g, uint32_t b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

struct Rgb {
    int r;
    int g;
    int b;
};

Rgb pixel(const Bitmap& bm, int32_t x, int32_t y) {
    const uint8_t* p = bm.scanLine(y) + x * 3;
    return {p[2], p[1], p[0]};
}

void fill(Bitmap& bm, Rgb c) {
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x) {
            uint8_t* p = bm.scanLine(y) + x * 3;
            p[0] = static_cast<uint8_t>(c.b);
            p[1] = static_cast<uint8_t>(c.g);
            p[2] = static_cast<uint8_t>(c.r);
        }
}

// The height source of a test: a grid whose nodes sit at the pixel centres of the view, reaching
// `margin` nodes beyond it on every side (node (c, r) under pixel (c - margin, h - 1 - r +
// margin)), answering through the grid's curved surface, which leaves its plane for the model.
// Counts the requests.
class GridSource : public plat::TObject {
public:
    GridSource(int32_t w, int32_t h, double metresPerPixel, double ppmm = 4, int32_t margin = 0)
        : bm(w, h, PixelFormat::Bgr24), margin_(margin) {
        view.box = TRect{0, 0, w, h};
        view.setppmm(ppmm);
        view.setmp(metresPerPixel);
        view.centrex = 5000;
        view.centrey = 8000;
        view.fbm = &bm;
        double x0 = 0;
        double y0 = 0;
        view.worldXY(x0, y0, -margin, h - 1 + margin);
        grid.resize(static_cast<uint32_t>(w + 2 * margin), static_cast<uint32_t>(h + 2 * margin),
                    x0, y0, metresPerPixel);
        slope.onNeedZ = plat::TNotifyEvent(this, &GridSource::needZ);
        slope.onNeedZplus = plat::TNotifyEvent(this, &GridSource::needZplus);
        slope.withalt = slope.withSlope = slope.withContours = slope.withDirection = false;
        slope.withForce = slope.withBackground = false;
        fill(bm, {255, 255, 255});
    }
    // Sets every node from a height at pixel (x, y).
    void heights(const std::function<double(double x, double y)>& z) {
        for (int32_t r = 0; r < static_cast<int32_t>(grid.frows); ++r)
            for (int32_t c = 0; c < static_cast<int32_t>(grid.fcols); ++c)
                grid.setItem(c, r, z(c - margin_, bm.height() - 1 - r + margin_));
        grid.updateMinMax();
    }
    // The world point of a pixel centre.
    void world(double px, double py, double& x, double& y) const { view.worldXY(x, y, px, py); }

    Bitmap bm;
    Tview view;
    Tgrid grid;
    Tslope slope;
    int64_t requests = 0;

private:
    int32_t margin_ = 0;
    void needZ(plat::TObject*) {
        ++requests;
        double z = 0;
        if (!grid.GetZ(z, slope.pendingx, slope.pendingy))
            z = 0;
        slope.pendingz = z;
    }
    void needZplus(plat::TObject*) {
        ++requests;
        double z = 0;
        double s = 0;
        double b = 0;
        if (!grid.GetZ(z, s, b, slope.pendingx, slope.pendingy))
            z = s = b = 0;
        slope.pendingz = z;
        slope.pendingSlope = s;
        slope.pendingBearing = b;
    }
};

// ---- settings

TEST(Tslope, WritesTheSectionInItsKeyOrder) {
    Tslope s;
    s.m1500 = rgb(1, 2, 3);
    s.withForce = true;
    s.forceSpacingMM = 2.5;
    TQVini ini(plat::TStringList{});
    s.saveToIni(ini, "terraform");
    plat::TStringList lines;
    ini.ReadSectionWithValues("terraform", lines);
    std::string text;
    for (int i = 0; i < lines.count(); ++i)
        text += lines[i] + "\n";
    EXPECT_EQ(text, "background colour=220,220,220\n"
                    "alt minus 100=0,0,64\n"
                    "alt minus 10=128,128,255\n"
                    "alt minus 0=240,245,255\n"
                    "alt 0=180,235,70\n"
                    "alt 150=100,210,50\n"
                    "alt 300=208,188,144\n"
                    "alt 450=192,156,64\n"
                    "contour colour=128,64,64\n"
                    "alt percent=30\n"
                    "contour percent=35\n"
                    "slope percent=30\n"
                    "direction percent=12\n"
                    "contour spacing=5\n"
                    "alt 1000=216,208,255\n"
                    "alt 1500=1,2,3\n"
                    "with altitude=yes\n"
                    "with contours=yes\n"
                    "with slope=yes\n"
                    "with slope plus bearing=yes\n"
                    "with direction=yes\n"
                    "with force=yes\n"
                    "force percent=60\n"
                    "force limit=20\n"
                    "force spacing=2.50000000\n"
                    "force min slope=1.00000000\n");
    // Read back, every value is the same.
    Tslope back;
    back.loadfromIni(ini, "terraform");
    TQVini again(plat::TStringList{});
    back.saveToIni(again, "terraform");
    plat::TStringList lines2;
    again.ReadSectionWithValues("terraform", lines2);
    ASSERT_EQ(lines2.count(), lines.count());
    for (int i = 0; i < lines.count(); ++i)
        EXPECT_EQ(lines2[i], lines[i]);
}

TEST(Tslope, ReadingKeepsDefaultsAndClampsEveryValue) {
    // Only "alt 0": everything else keeps its default.
    TQVini one(plat::TStringList{});
    one.writestring("terraform", "alt 0", "1,2,3");
    Tslope s;
    s.contourSpacing = 50;
    s.withForce = true;
    s.loadfromIni(one, "terraform");
    EXPECT_EQ(s.m0, rgb(1, 2, 3));
    EXPECT_EQ(s.contourSpacing, 5u);
    EXPECT_FALSE(s.withForce);
    EXPECT_EQ(s.m150, rgb(100, 210, 50));
    EXPECT_EQ(s.backColour, rgb(220, 220, 220));
    EXPECT_DOUBLE_EQ(s.forceSpacingMM, 1.0);
    EXPECT_EQ(s.band[1].mincolour, rgb(1, 2, 3));

    // Values a hand-edited file may hold are held to what the pages offer.
    struct Case {
        const char* key;
        const char* text;
        std::function<double(const Tslope&)> field;
        double expected;
    };
    const std::vector<Case> cases = {
        {"contour spacing", "0", [](const Tslope& t) { return t.contourSpacing; }, 1},
        {"contour spacing", "100000", [](const Tslope& t) { return t.contourSpacing; }, 100},
        {"contour spacing", "-3", [](const Tslope& t) { return t.contourSpacing; }, 1},
        {"contour spacing", "ten", [](const Tslope& t) { return t.contourSpacing; }, 5},
        {"alt percent", "250", [](const Tslope& t) { return t.altPercent; }, 100},
        {"slope percent", "99999999999999999999", [](const Tslope& t) { return t.slopePercent; },
         100},
        {"force spacing", "0", [](const Tslope& t) { return t.forceSpacingMM; }, 0.4},
        {"force spacing", "12.5", [](const Tslope& t) { return t.forceSpacingMM; }, 5},
        {"force min slope", "-1", [](const Tslope& t) { return t.forceMinSlope; }, 0},
        {"force min slope", "2.5", [](const Tslope& t) { return t.forceMinSlope; }, 2.5},
        {"force limit", "1000", [](const Tslope& t) { return t.forceLimit; }, 100},
        {"with force", "maybe", [](const Tslope& t) { return t.withForce ? 1 : 0; }, 0},
        {"with slope", "no", [](const Tslope& t) { return t.withSlope ? 1 : 0; }, 0},
    };
    for (const Case& k : cases) {
        TQVini ini(plat::TStringList{});
        ini.writestring("terraform", k.key, k.text);
        Tslope t;
        t.loadfromIni(ini, "terraform");
        EXPECT_DOUBLE_EQ(k.field(t), k.expected) << k.key << "=" << k.text;
    }
}

// Lines kept by the earlier program (spaces in colours included) read to the same values and are
// written back with any key it does not know left in place.
TEST(Tslope, ReadsTheLinesOfAnEarlierSettingsFile) {
    TQVini ini(plat::TStringList{});
    for (const char* line :
         {"background colour=10, 20 ,30", "alt 0=11,12,13", "contour colour=128,64,64",
          "alt percent=45", "contour spacing=10", "with altitude=no", "with force=yes",
          "force spacing=1.5", "force min slope=0.5", "shade=yes"})
        ini.writestring("terraform", line);
    Tslope s;
    s.loadfromIni(ini, "terraform");
    EXPECT_EQ(s.backColour, rgb(10, 20, 30));
    EXPECT_EQ(s.m0, rgb(11, 12, 13));
    EXPECT_EQ(s.altPercent, 45u);
    EXPECT_EQ(s.contourSpacing, 10u);
    EXPECT_FALSE(s.withalt);
    EXPECT_TRUE(s.withForce);
    EXPECT_DOUBLE_EQ(s.forceSpacingMM, 1.5);
    EXPECT_DOUBLE_EQ(s.forceMinSlope, 0.5);
    s.saveToIni(ini, "terraform");
    EXPECT_EQ(ini.readString("terraform", "shade", ""), "yes");
    EXPECT_EQ(ini.readString("terraform", "background colour", ""), "10,20,30");
    // The key it does not use goes back also into a section written afresh.
    TQVini fresh(plat::TStringList{});
    s.saveToIni(fresh, "terraform");
    EXPECT_EQ(fresh.readString("terraform", "shade", ""), "yes");
    EXPECT_EQ(fresh.readString("terraform", "alt percent", ""), "45");
}

// ---- altitude colours

TEST(Tslope, AltitudeColoursFollowTheBands) {
    Tslope s;
    struct Case {
        const char* name;
        double height;
        Rgb expected;
    };
    // 75 m: halfway from 180,235,70 to 100,210,50 (halves to even).
    for (const Case& k :
         {Case{"75 m halfway", 75, {140, 222, 60}}, Case{"0 m is sea", 0, {240, 245, 255}},
          Case{"-20 m", -20, {240, 245, 255}}, Case{"-5000 m", -5000, {240, 245, 255}},
          Case{"150 m starts the next band", 150, {100, 210, 50}},
          Case{"1499 m", 1499.999, {255, 255, 255}}, Case{"2000 m", 2000, {255, 255, 255}}}) {
        uint8_t r = 0;
        uint8_t g = 0;
        uint8_t b = 0;
        s.getcolour(k.height, r, g, b);
        EXPECT_EQ(r, k.expected.r) << k.name;
        EXPECT_EQ(g, k.expected.g) << k.name;
        EXPECT_EQ(b, k.expected.b) << k.name;
    }
}

// Our tints at 100 % against gdaldem color-relief of the same grid and bands: the grain makes
// every channel between two thirds of GDAL's and GDAL's (one either side for rounding). Then the
// 30 % tint over a known background blends the same grain with it.
TEST(Tslope, AltitudeTintsMatchGdaldemColorRelief) {
    ASSERT_TRUE(test::onPath("gdaldem")) << "gdaldem (gdal-bin) is required";
    constexpr int32_t W = 96;
    constexpr int32_t H = 64;
    GridSource src(W, H, 10);
    src.heights(
        [](double x, double y) { return -20 + 1620 * (x / (W - 1) * 0.7 + y / (H - 1) * 0.3); });
    TestHome home;
    std::ostringstream asc;
    asc.precision(17);
    double x0 = 0;
    double y0 = 0;
    src.world(0, H - 1, x0, y0);
    asc << "ncols " << W << "\nnrows " << H << "\nxllcenter " << x0 << "\nyllcenter " << y0
        << "\ncellsize 10\n";
    for (int32_t r = H - 1; r >= 0; --r)
        for (int32_t c = 0; c < W; ++c)
            asc << src.grid.getItem(c, r) << (c + 1 < W ? " " : "\n");
    const std::string gridFile = home.writeFile("grid.asc", asc.str());
    const auto line = [](double h, uint32_t c) {
        return std::to_string(h) + " " + std::to_string(c & 0xFF) + " " +
               std::to_string((c >> 8) & 0xFF) + " " + std::to_string((c >> 16) & 0xFF) + "\n";
    };
    Tslope& s = src.slope;
    const std::string colours = line(-1000, s.mMinus0) + line(0, s.mMinus0) + line(0.0001, s.m0) +
                                line(150, s.m150) + line(300, s.m300) + line(450, s.m450) +
                                line(1000, s.m1000) + line(1500, s.m1500);
    const std::string colourFile = home.writeFile("colours.txt", colours);
    std::vector<uint8_t> gdal;
    const std::string failed = test::gdaldemColorRelief(home, gridFile, colourFile, W, H, gdal);
    ASSERT_EQ(failed, "");

    s.withalt = true;
    s.altPercent = 100;
    s.Draw(src.view);
    const Bitmap full = src.bm;
    int worst = 0;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const Rgb ours = pixel(full, x, y);
            const uint8_t* theirs = &gdal[static_cast<size_t>((y * W + x) * 3)];
            const int mine[3] = {ours.r, ours.g, ours.b};
            for (int k = 0; k < 3; ++k) {
                const double lo = std::floor(theirs[k] * 2.0 / 3) - 1;
                const double hi = theirs[k] + 1;
                if (mine[k] < lo || mine[k] > hi) {
                    ++worst;
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << k << ": ours "
                                  << mine[k] << ", gdal " << int(theirs[k]);
                }
            }
        }
    EXPECT_EQ(worst, 0);

    // The grain is seeded afresh for each drawing: the same view gives the same picture.
    fill(src.bm, {10, 200, 90});
    s.altPercent = 30;
    s.Draw(src.view);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const Rgb tint = pixel(full, x, y);
            const Rgb got = pixel(src.bm, x, y);
            const auto blend = [](int old, int next) {
                return static_cast<int>(std::min(255.0, std::nearbyint(old + 0.3 * (next - old))));
            };
            ASSERT_EQ(got.r, blend(10, tint.r)) << x << "," << y;
            ASSERT_EQ(got.g, blend(200, tint.g)) << x << "," << y;
            ASSERT_EQ(got.b, blend(90, tint.b)) << x << "," << y;
        }
}

// ---- shading

// A source answering height, slope and bearing as functions of the pixel position, on one
// metre per pixel. Its planes are level: the contour pass is not asked of it.
struct Ground {
    double z;
    double slope;
    double bearing;
};
class FnSource : public plat::TObject {
public:
    FnSource(int32_t w, int32_t h, std::function<Ground(double px, double py)> fn)
        : fn_(std::move(fn)) {
        view.box = TRect{0, 0, w, h};
        view.setppmm(4);
        view.setmp(1);
        s.onNeedZ = plat::TNotifyEvent(this, &FnSource::needZ);
        s.onNeedZplus = plat::TNotifyEvent(this, &FnSource::needZplus);
    }
    Tview view;
    Tslope s;

private:
    std::function<Ground(double, double)> fn_;
    Ground at() const {
        double px = 0;
        double py = 0;
        view.screenXYd(s.pendingx, s.pendingy, px, py);
        return fn_(px, py);
    }
    void needZ(plat::TObject*) { s.pendingz = at().z; }
    void needZplus(plat::TObject*) {
        const Ground g = at();
        s.pendingz = g.z;
        s.pendingSlope = g.slope;
        s.pendingBearing = g.bearing;
    }
};

TEST(Tslope, ShadingFactorsByMode) {
    struct Case {
        const char* name;
        int32_t mode;
        uint32_t percent;
        uint32_t shadow;
        Rgb expected;
    };
    // 20° falling towards 135°, its bearing up the slope 315°: in mode 1003 f = 1 - 0.4 x 1 x 1 =
    // 0.6, grey round(100 + 0.6 x 155) = 193, the darkest, facing away from the north-west
    // light. In mode 1002 f = 1 - (20 / 40) x 0.4 = 0.8, grey 224. With a shadow colour the
    // white fades towards it by (1 - f) x 100 %.
    const std::vector<Case> cases = {
        {"slope and bearing", 1003, 40, 0, {193, 193, 193}},
        {"slope only", 1002, 40, 0, {224, 224, 224}},
        {"shadow colour", 1003, 40, rgb(0, 0, 255), {153, 153, 255}},
        {"no strength", 1003, 0, 0, {255, 255, 255}},
    };
    for (const Case& k : cases) {
        FnSource src(8, 6, [](double, double) { return Ground{0, 20 * degree, 135 * degree}; });
        Bitmap bm(8, 6, PixelFormat::Bgr24);
        fill(bm, {255, 255, 255});
        ASSERT_TRUE(src.s.setView(src.view));
        src.s.slopeColour = k.shadow;
        src.s.ApplyShade(bm, k.mode, nullptr, k.percent);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const Rgb p = pixel(bm, x, y);
                ASSERT_EQ(p.r, k.expected.r) << k.name;
                ASSERT_EQ(p.g, k.expected.g) << k.name;
                ASSERT_EQ(p.b, k.expected.b) << k.name;
            }
    }
}

// The default relief (slope plus bearing) over a hill and its valleys reads lit from the
// north-west: its grey rises and falls with gdaldem's hillshade lit from 315° and against the
// one lit from 135°.
TEST(Tslope, DefaultReliefIsLitFromTheNorthWest) {
    ASSERT_TRUE(test::onPath("gdaldem")) << "gdaldem (gdal-bin) is required";
    constexpr int32_t W = 120;
    constexpr int32_t H = 90;
    constexpr int32_t M = 1; // nodes beyond the view, so that gdaldem shades every view pixel
    GridSource src(W, H, 10, 4, M);
    src.heights([](double x, double y) {
        return 200 + 60 * std::sin(x / 17) * std::cos(y / 13) +
               40 * std::exp(-((x - 40) * (x - 40) + (y - 50) * (y - 50)) / 400);
    });
    TestHome home;
    std::ostringstream asc;
    asc.precision(17);
    const Tgrid& g = src.grid;
    asc << "ncols " << g.fcols << "\nnrows " << g.frows << "\nxllcenter " << g.fminx
        << "\nyllcenter " << g.fminy << "\ncellsize 10\n";
    for (int32_t r = static_cast<int32_t>(g.frows) - 1; r >= 0; --r)
        for (int32_t c = 0; c < static_cast<int32_t>(g.fcols); ++c)
            asc << g.getItem(c, r) << (c + 1 < static_cast<int32_t>(g.fcols) ? " " : "\n");
    const std::string gridFile = home.writeFile("hill.asc", asc.str());
    const auto gdaldem = [&](const char* azimuth) {
        const std::string out = home.path() + "shade" + azimuth + ".pgm";
        EXPECT_EQ(test::runProgram(
                      {"gdaldem", "hillshade", "-q", "-az", azimuth, "-of", "PNM", gridFile, out},
                      home.path() + "gdal.log"),
                  0)
            << test::slurp(home.path() + "gdal.log");
        std::ifstream pgm(out, std::ios::binary);
        std::string magic;
        int w = 0;
        int h = 0;
        int maxval = 0;
        pgm >> magic >> w >> h >> maxval;
        pgm.get();
        EXPECT_EQ(magic, "P5");
        std::vector<uint8_t> grey(static_cast<size_t>(w) * static_cast<size_t>(h));
        pgm.read(reinterpret_cast<char*>(grey.data()), static_cast<std::streamsize>(grey.size()));
        return std::make_pair(w, grey);
    };
    Tslope& s = src.slope;
    s.withSlope = true;
    s.withSlopePlus = true;
    s.Draw(src.view);
    const auto correlation = [&](const std::pair<int, std::vector<uint8_t>>& theirs) {
        double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
        const double n = W * H;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const double a = pixel(src.bm, x, y).g;
                const double b = theirs.second[static_cast<size_t>((y + M) * theirs.first + x + M)];
                sa += a;
                sb += b;
                saa += a * a;
                sbb += b * b;
                sab += a * b;
            }
        return (sab - sa * sb / n) / std::sqrt((saa - sa * sa / n) * (sbb - sb * sb / n));
    };
    EXPECT_GT(correlation(gdaldem("315")), 0.5);
    EXPECT_LT(correlation(gdaldem("135")), -0.3);
}

// Level ground: no contour, catchment line, valley or ridge changes a pixel.
TEST(Tslope, LevelGroundDrawsNoLines) {
    GridSource src(48, 40, 5);
    src.heights([](double, double) { return 120; });
    Tslope& s = src.slope;
    s.withContours = s.withDirection = s.withForce = true;
    s.contourPercent = s.directionPercent = s.forcePercent = 100;
    s.forceMinSlope = 0;
    s.Draw(src.view);
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 48; ++x) {
            const Rgb p = pixel(src.bm, x, y);
            ASSERT_TRUE(p.r == 255 && p.g == 255 && p.b == 255) << x << "," << y;
        }
}

// ---- contours

// A ramp rising 0.37 m per pixel eastwards: a pixel whose corners span a multiple of 5 m is a
// contour pixel, at full strength where that is a multiple of 25 m, at half elsewhere.
TEST(Tslope, ContourStrengthEveryFifthLevel) {
    constexpr int32_t W = 200;
    GridSource src(W, 4, 1);
    src.heights([](double x, double) { return 0.13 + 0.37 * x; });
    Tslope& s = src.slope;
    s.contour = rgb(0, 0, 0);
    ASSERT_TRUE(s.setView(src.view));
    s.ApplyContours(src.bm, 5, 80);
    int full = 0;
    int half = 0;
    for (int32_t x = 1; x < W - 1; ++x) {
        const double lo = 0.13 + 0.37 * (x - 0.5);
        const double hi = 0.13 + 0.37 * (x + 0.5);
        const auto top = static_cast<int>(std::trunc(hi / 5));
        int expected = 255;
        if (top != static_cast<int>(std::trunc(lo / 5)))
            expected = top % 5 == 0 ? 51 : 153; // 80 % or 40 % of the way to black
        for (int32_t y = 0; y < 4; ++y)
            ASSERT_EQ(pixel(src.bm, x, y).r, expected) << x << "," << y;
        full += expected == 51;
        half += expected == 153;
    }
    EXPECT_GT(full, 0);
    EXPECT_GT(half, 0);
    // No spacing draws nothing (and divides by nothing).
    fill(src.bm, {255, 255, 255});
    s.ApplyContours(src.bm, 0, 80);
    EXPECT_EQ(pixel(src.bm, 40, 1).r, 255);
}

// On a gaussian hill every contour pixel lies within 1.5 pixels of gdal_contour's line of its
// level, and GDAL's lines are covered along at least 95 % of their length.
TEST(Tslope, ContoursFollowGdalContour) {
    ASSERT_TRUE(test::onPath("gdal_contour")) << "gdal_contour (gdal-bin) is required";
    // The grid reaches 4 nodes beyond the view, as a terrain does beyond a window on it.
    constexpr int32_t N = 200;
    constexpr int32_t M = 4;
    constexpr double cell = 10;
    GridSource src(N, N, cell, 4, M);
    const auto hill = [](double x, double y) {
        const double dx = (x - 100) * cell;
        const double dy = (y - 95) * cell;
        return 300 * std::exp(-(dx * dx + dy * dy) / (2 * 450.0 * 450.0));
    };
    src.heights(hill);
    TestHome home;
    std::ostringstream asc;
    asc.precision(17);
    double x0 = 0;
    double y0 = 0;
    src.world(-M, N - 1 + M, x0, y0);
    asc << "ncols " << N + 2 * M << "\nnrows " << N + 2 * M << "\nxllcenter " << x0
        << "\nyllcenter " << y0 << "\ncellsize " << cell << "\n";
    for (int32_t r = N + 2 * M - 1; r >= 0; --r)
        for (int32_t c = 0; c < N + 2 * M; ++c)
            asc << src.grid.getItem(c, r) << (c + 1 < N + 2 * M ? " " : "\n");
    const std::string gridFile = home.writeFile("hill.asc", asc.str());
    const std::string lines = home.path() + "contours.geojson";
    ASSERT_EQ(test::runProgram({"gdal_contour", "-q", "-i", "25", "-a", "elev", "-f", "GeoJSON",
                                gridFile, lines},
                               home.path() + "gdal.log"),
              0)
        << test::slurp(home.path() + "gdal.log");

    Tslope& s = src.slope;
    s.contour = rgb(0, 0, 255);
    ASSERT_TRUE(s.setView(src.view));
    s.ApplyContours(src.bm, 25, 100);
    // Our contour pixels as world points with the level nearest their height.
    std::ostringstream ours;
    ours.precision(12);
    int count = 0;
    for (int32_t y = 0; y < N; ++y)
        for (int32_t x = 0; x < N; ++x) {
            const Rgb p = pixel(src.bm, x, y);
            if (p.r == 255 && p.g == 255 && p.b == 255)
                continue;
            double wx = 0;
            double wy = 0;
            src.world(x, y, wx, wy);
            ours << wx << " " << wy << " " << 25 * std::nearbyint(hill(x, y) / 25) << "\n";
            ++count;
        }
    ASSERT_GT(count, 200);
    const std::string oursFile = home.writeFile("ours.txt", ours.str());
    const std::string script = home.writeFile("judge.py", R"(import json, sys
from collections import defaultdict
from shapely.geometry import LineString, MultiLineString, MultiPoint, Point, box
cell = float(sys.argv[3])
# The view's pixels: GDAL's lines count only inside them.
view = box(*[float(v) for v in sys.argv[4:8]])
gdal = defaultdict(list)
for f in json.load(open(sys.argv[1]))["features"]:
    g = f["geometry"]
    parts = [g["coordinates"]] if g["type"] == "LineString" else g["coordinates"]
    for p in parts:
        inside = LineString(p).intersection(view)
        for piece in getattr(inside, "geoms", [inside]):
            if piece.geom_type == "LineString" and not piece.is_empty:
                gdal[round(f["properties"]["elev"])].append(piece)
mine = defaultdict(list)
for line in open(sys.argv[2]):
    x, y, level = line.split()
    mine[round(float(level))].append(Point(float(x), float(y)))
worst = 0.0
for level, points in mine.items():
    target = MultiLineString(gdal[level]) if gdal[level] else None
    for p in points:
        d = p.distance(target) / cell if target else float("inf")
        worst = max(worst, d)
total = 0.0
covered = 0.0
for level, ls in gdal.items():
    near = MultiPoint(mine[level]) if mine[level] else None
    for l in ls:
        n = max(2, int(l.length / (cell / 4)))
        for i in range(n):
            q = l.interpolate((i + 0.5) / n, normalized=True)
            total += l.length / n
            if near is not None and q.distance(near) <= 1.5 * cell:
                covered += l.length / n
print(worst, covered / total if total else 0, len(gdal))
)");
    const std::string answer = home.path() + "answer.txt";
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    src.world(-0.5, -0.5, left, top);
    src.world(N - 0.5, N - 0.5, right, bottom);
    ASSERT_EQ(test::runProgramSplit({"python3", script, lines, oursFile, std::to_string(cell),
                                     std::to_string(left), std::to_string(bottom),
                                     std::to_string(right), std::to_string(top)},
                                    answer, home.path() + "python.log"),
              0)
        << test::slurp(home.path() + "python.log");
    std::istringstream in(test::slurp(answer));
    double worst = -1;
    double coverage = -1;
    int levels = 0;
    in >> worst >> coverage >> levels;
    EXPECT_GE(levels, 10);
    EXPECT_LE(worst, 1.5) << test::slurp(home.path() + "python.log");
    EXPECT_GE(coverage, 0.95);
}

// ---- ridges, valleys and catchment lines

// A V-shaped valley along x = 80 between crests at x = 40 and x = 120 (and valleys again at the
// edges), 0.3 m per metre on either side, its floor falling 1 in 20 southwards; one metre per
// pixel.
double valleyHeight(double x) {
    const double d = std::fabs(x - 80);
    return 0.3 * (d <= 40 ? d : 80 - d);
}

TEST(Tslope, RidgesAndValleysLieOnTheCrestsAndFloors) {
    constexpr int32_t W = 161;
    constexpr int32_t H = 120;
    GridSource src(W, H, 1, 4);
    src.heights([](double x, double y) { return valleyHeight(x) + 0.05 * y; });
    Tslope& s = src.slope;
    ASSERT_TRUE(s.setView(src.view));
    struct Case {
        const char* name;
        bool ridge;
        Rgb colour;
        std::vector<double> lines;
    };
    for (const Case& k : {Case{"valleys", false, {0, 128, 0}, {0, 80, 160}},
                          Case{"ridges", true, {255, 0, 0}, {40, 120}}}) {
        fill(src.bm, {255, 255, 255});
        if (k.ridge)
            s.ApplyRidges(src.bm, 100, s.forceSpacingMM * src.view.ppmm() * src.view.mp());
        else
            s.ApplyTroughs(src.bm, 100, 8 * src.view.mp());
        int found = 0;
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const Rgb p = pixel(src.bm, x, y);
                if (p.r != k.colour.r || p.g != k.colour.g || p.b != k.colour.b)
                    continue;
                ++found;
                double nearest = 1e9;
                for (double at : k.lines)
                    nearest = std::min(nearest, std::fabs(x - at));
                EXPECT_LE(nearest, 2) << k.name << " at " << x << "," << y;
            }
        EXPECT_GT(found, H / 2) << k.name;
    }

    // Catchment lines darken only pixels on their mask, and some of them.
    fill(src.bm, {255, 255, 255});
    s.ApplyDirection(src.bm, 100, 8 * src.view.mp());
    ASSERT_TRUE(s.mono);
    int lines = 0;
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const bool dark = pixel(src.bm, x, y).r < 255;
            const bool onMask = TBitOps::getPixelMono(*s.mono, x, y);
            EXPECT_EQ(dark, onMask) << x << "," << y;
            lines += onMask;
        }
    EXPECT_GT(lines, W);

    // A seed spacing that is not positive (a force spacing of 0 stored by hand) starts no trace.
    for (double spacing : {0.0, -4.0, std::nan("")}) {
        fill(src.bm, {255, 255, 255});
        s.ApplyRidges(src.bm, 100, spacing);
        s.ApplyTroughs(src.bm, 100, spacing);
        s.ApplyDirection(src.bm, 100, spacing);
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x)
                ASSERT_EQ(pixel(src.bm, x, y).g, 255) << spacing << " at " << x << "," << y;
    }
}

// ---- the coarser mode

// One node every two pixels: shading blends the nodes of each pixel's triangle (the slope here
// grows 0.5° per pixel, so the blend at the odd pixels is exact), and contours are straight lines
// across the triangles at every level but 0.
TEST(Tslope, CoarserModeBlendsNodesAndTracesContours) {
    constexpr int32_t W = 41;
    constexpr int32_t H = 9;
    FnSource shade(W, H, [](double px, double) { return Ground{0, px * 0.5 * degree, 0}; });
    shade.s.resolution = 2;
    ASSERT_TRUE(shade.s.setView(shade.view));
    EXPECT_EQ(shade.s.wid, W / 2 + 1 + 1);
    EXPECT_EQ(shade.s.hei, H / 2 + 1 + 1);
    Bitmap bm(W, H, PixelFormat::Bgr24);
    fill(bm, {255, 255, 255});
    shade.s.ApplyShade(bm, 1002, nullptr, 100);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const double f = std::max(0.0, 1 - (x * 0.5) / 40);
            const auto g = static_cast<int>(std::nearbyint(100 + f * 155));
            ASSERT_EQ(pixel(bm, x, y).r, g) << x << "," << y;
        }

    // 0.37 m per pixel from 0.13 m: level k (1 m apart) lies at x = (k - 0.13) / 0.37.
    FnSource ramp(W, H, [](double px, double) { return Ground{0.13 + 0.37 * px, 0, 0}; });
    ramp.s.resolution = 2;
    ramp.s.contour = rgb(0, 0, 0);
    ASSERT_TRUE(ramp.s.setView(ramp.view));
    fill(bm, {255, 255, 255});
    ramp.s.ApplyContours(bm, 1, 80);
    for (int32_t y = 0; y < H - 1; ++y) {
        for (int k = 1; 0.13 + 0.37 * (W - 1) >= k; ++k) {
            const auto x = static_cast<int32_t>(std::nearbyint((k - 0.13) / 0.37));
            EXPECT_EQ(pixel(bm, x, y).r, k % 5 == 0 ? 51 : 153) << "level " << k << " row " << y;
        }
        for (int32_t x = 0; x < W; ++x) {
            if (pixel(bm, x, y).r == 255)
                continue;
            const double level = std::nearbyint(0.13 + 0.37 * x);
            EXPECT_LE(std::fabs((level - 0.13) / 0.37 - x), 1.0) << x << "," << y;
        }
    }
}

// ---- the model

TEST(Tslope, TheModelIsBuiltOncePerView) {
    GridSource src(30, 20, 2);
    src.heights([](double x, double y) { return x + 2 * y; });
    Tslope& s = src.slope;
    s.withalt = s.withSlope = s.withContours = true;
    s.Draw(src.view);
    EXPECT_EQ(src.requests, 3 * 30 * 20);
    src.requests = 0;
    s.Draw(src.view);
    EXPECT_EQ(src.requests, 0);
    src.view.centrex += 10;
    s.Draw(src.view);
    EXPECT_EQ(src.requests, 3 * 30 * 20);
    // The model's slope at a pixel centre is the source's, and its bearing the source's turned up
    // the slope.
    double x = 0;
    double y = 0;
    src.world(12, 7, x, y);
    double z = 0;
    double slope = 0;
    double bearing = 0;
    ASSERT_TRUE(src.grid.GetZ(z, slope, bearing, x, y));
    EXPECT_NEAR(s.Altitude(x, y), z, 1e-9);
    EXPECT_NEAR(s.Slope(x, y), slope, 1e-9);
    EXPECT_NEAR(s.Bearing(x, y), bearing + std::numbers::pi, 1e-9);
}

TEST(Tslope, AModelBeyondItsBoundIsRefused) {
    std::vector<std::string> reports;
    plat::setReportSink([&](plat::ReportKind, const std::string& t) { reports.push_back(t); });
    Tslope s;
    Tview view;
    view.box = TRect{0, 0, 5000, 4000};
    int64_t asked = 0;
    struct Counter : plat::TObject {
        int64_t* n;
        void ask(plat::TObject*) { ++*n; }
    } counter;
    counter.n = &asked;
    s.onNeedZ = plat::TNotifyEvent(&counter, &Counter::ask);
    s.onNeedZplus = plat::TNotifyEvent(&counter, &Counter::ask);
    EXPECT_FALSE(s.setView(view));
    plat::setReportSink({});
    EXPECT_EQ(asked, 0);
    EXPECT_TRUE(s.curve.empty());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("5000 x 4000"), std::string::npos);
    // Nothing is drawn without a model.
    Bitmap bm(4, 4, PixelFormat::Bgr24);
    fill(bm, {1, 2, 3});
    s.ApplyAltitude(bm, 100);
    EXPECT_EQ(pixel(bm, 2, 2).r, 1);
}

} // namespace
} // namespace qv::Tslope_test
