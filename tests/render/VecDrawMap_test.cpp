// A synthetic map of a few hundred overlapping objects drawn by the test tool, whose id bitmap is
// judged by shapely: every marked pixel lies on its object and every object left visible on top
// owns a pixel.

#include "objects/TdraRecords.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "styles/StylesFixture.h"
#include "support/Golden.h"
#include "support/Programs.h"
#include "symbols/TcustomSymbols.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace qv::test::VecDrawMap_test {
namespace {

// Style codes the map uses.
constexpr int32_t fillType = 601;
constexpr int32_t fillColour = 603;
constexpr int32_t symbolType = 8101;
constexpr int32_t symbolSize = 8102;
constexpr int32_t symbolColour = 8105;
constexpr int32_t lineType = 10000;
constexpr int32_t lineWidth = 10001;
constexpr int32_t lineColour = 10007;
constexpr int32_t lineStart = 11701;
constexpr int32_t lineFinish = 12201;
constexpr int32_t lineEffect = 17901;
constexpr int32_t captionHidden = 1220;
constexpr int32_t panelType = 1301;
constexpr int32_t panelShadow = 1306;
constexpr int32_t arrowType = 1401;
constexpr int32_t offsetX = 1503;
constexpr int32_t offsetY = 1504;
constexpr int32_t textOutline = 7204;
constexpr int32_t textHalo = 7216;

// Custom symbols of coloured shapes and picture elements, kept in the shared library that the
// drawing file carries them from; their codes.
std::vector<int32_t> customSymbols(const std::string& bmpPath) {
    plat::gfx::Bitmap picture(6, 6, plat::gfx::PixelFormat::Bgr24);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x)
            picture.setPixel(x, y, (x + y) % 2 ? 0x2040F0 : 0x10A030);
    EXPECT_TRUE(plat::gfx::saveImage(bmpPath, picture, plat::gfx::ImageFormat::Bmp));
    std::string hex;
    for (char c : slurp(bmpPath)) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", static_cast<unsigned>(static_cast<uint8_t>(c)));
        hex += two;
    }
    const std::vector<std::string> defs = {
        "1000101=Ring;circle,0.00,0.00,5.00,255:65280,1.00;rectangle,16711680,-3.00,-3.00,3.00,"
        "3.00,1.00",
        "1000102=Photo;bitmap,0.00,0.00,5.00," + hex,
        "1000103=Mix;polygon,255:33023,3,-5.00,-5.00,5.00,-5.00,0.00,5.00,1.00;bitmap,2.00,2.00,"
        "3.00," +
            hex,
    };
    std::vector<int32_t> codes;
    TcustomSymbols& library = dra::symbolLibrary();
    for (const std::string& d : defs) {
        library.list.add(d);
        library.names.add(d.substr(0, 7));
        codes.push_back(std::stoi(d.substr(0, 7)));
    }
    return codes;
}

// About 300 objects over a 300 m square from a fixed seed: polygons of 5 to 9 corners, lines of
// 2 to 6 vertices, points and texts, in varied colours and fills.
void syntheticMap(TgobArray& g, const std::vector<int32_t>& custom) {
    std::mt19937 rnd(20261212u);
    auto uniform = [&](double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(rnd);
    };
    auto colour = [&] { return static_cast<int32_t>(rnd() & 0xFEFEFE); };
    for (int i = 0; i < 160; ++i) {
        const double cx = uniform(0, 300);
        const double cy = uniform(0, 300);
        const double r = uniform(6, 30);
        const int n = 5 + static_cast<int>(rnd() % 5);
        Txyvalues ring;
        for (int k = 0; k < n; ++k) {
            const double a = 2 * M_PI * k / n + uniform(0, 0.5);
            const double rr = r * uniform(0.6, 1.0);
            ring.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
        }
        ring.push_back(ring.front());
        Tgob* gob = g.add(obPolygon, TpolyXyValues{ring});
        gob->microstyle = {{fillType, static_cast<int32_t>(1 + rnd() % 7)}, {fillColour, colour()}};
        // Every eighth polygon belongs to a group label; its own label is hidden.
        if (i % 8 == 0) {
            static const char* const names[] = {"Oak", "Ash", "Elm"};
            gob->fcaption = names[(i / 8) % 3];
            gob->microstyle.push_back({captionHidden, 1});
        }
        gob->updateBounds();
    }
    for (int i = 0; i < 70; ++i) {
        Txyvalues line;
        double x = uniform(0, 300);
        double y = uniform(0, 300);
        const int n = 2 + static_cast<int>(rnd() % 5);
        for (int k = 0; k < n; ++k) {
            line.push_back({x, y});
            x += uniform(-40, 40);
            y += uniform(-40, 40);
        }
        Tgob* gob = g.add(obLine, line);
        // Solid, dashed and dotted lines 0.3 to 1 mm wide with end marks, some with effects.
        static const int32_t effects[] = {0, 0, 1, 2, 4, 5, 27};
        gob->microstyle = {{lineType, static_cast<int32_t>(20 + rnd() % 5)},
                           {lineWidth, static_cast<int32_t>(30 + rnd() % 70)},
                           {lineColour, colour()},
                           {lineStart, static_cast<int32_t>(rnd() % 7)},
                           {lineFinish, static_cast<int32_t>(rnd() % 7)},
                           {lineEffect, effects[rnd() % 7]}};
        gob->updateBounds();
    }
    for (int i = 0; i < 60; ++i) {
        Tgob* gob = g.add(obPoint, Txyvalues{{uniform(0, 300), uniform(0, 300)}});
        const int32_t kind = static_cast<int32_t>(rnd() % 11);
        const int32_t type = kind < 8 ? 1 + kind : custom[static_cast<std::size_t>(kind - 8)];
        gob->microstyle = {{symbolType, type},
                           {symbolSize, static_cast<int32_t>(100 + rnd() % 300)},
                           {symbolColour, colour()}};
        // The drawing file carries the custom symbols named under 8113.
        if (type > 1000)
            gob->microstyle.push_back({8113, type});
        // Every third point is labelled: each panel type, shadows, and arrows of every tip type
        // to labels set off from the point.
        if (i % 3 == 0) {
            gob->fcaption = i % 2 ? "Mill " + std::to_string(i) : std::to_string(i * 7);
            gob->microstyle.push_back({panelType, (i / 3) % 6});
            gob->microstyle.push_back({panelShadow, i % 4 == 0 ? 100 : 0});
            gob->microstyle.push_back({arrowType, 1 + (i / 3) % 8});
            gob->microstyle.push_back({offsetX, i % 2 ? 600 : 0});
            gob->microstyle.push_back({offsetY, 400});
        }
        gob->updateBounds();
    }
    for (int i = 0; i < 12; ++i) {
        Tgob* gob = g.add(obText, Txyvalues{{uniform(0, 280), uniform(0, 300)}});
        // Plain, turned, two-line, halo and outlined texts.
        gob->fcaption = i % 3 == 2 ? "Two|lines " + std::to_string(i) : "Text " + std::to_string(i);
        gob->textheight = 8;
        gob->textrotation = i % 4 == 1 ? 30 : 0;
        if (i % 4 == 2)
            gob->microstyle.push_back({textHalo, 1});
        if (i % 4 == 3)
            gob->microstyle.push_back({textOutline, 1});
        gob->updateBounds();
    }
}

// The shared custom symbol library is the test's own.
class VecDrawMap : public StylesFixture {
protected:
    void SetUp() override {
        StylesFixture::SetUp();
        r_Dra::setCustomSymbols(TcustomSymbols::createEmpty());
    }
    void TearDown() override {
        r_Dra::setCustomSymbols(nullptr);
        StylesFixture::TearDown();
    }
};

TEST_F(VecDrawMap, EveryIdPixelLiesOnItsObject) {
    TgobArray g;
    syntheticMap(g, customSymbols(path("picture.bmp")));
    const std::string dra = path("map.dra");
    TwriteDra w;
    ASSERT_TRUE(w.write(g, dra));
    const std::string out = outputFolder();
    const std::string picture = out + "/vecdraw_map.png";
    const std::string ids = out + "/vecdraw_map_ids.png";
    const std::string geometry = path("map_geometry.txt");
    const std::string log = path("tool.log");
    ASSERT_EQ(runProgram({qv::test::buildFile(QV_VECDRAW_PNG), "--resources",
                          qv::test::sourceFile(QV_RESOURCES), "--group-labels", "--ids", ids,
                          "--geometry", geometry, dra, "-", "600", "600", picture},
                         log),
              0)
        << slurp(log);
    const int rc =
        runProgram({"/usr/bin/python3", qv::test::sourceFile(QV_CHECK_IDS), ids, geometry}, log);
    EXPECT_EQ(rc, 0) << slurp(log);

    // The reviewed pictures: the id bitmap exactly (nothing in it is smoothed); the map exactly
    // but for the smoothed edges of its texts, which may differ by font version: a channel may
    // be off by up to 64 in at most 400 pixels.
    plat::gfx::Bitmap drawn;
    plat::gfx::Bitmap drawnIds;
    ASSERT_TRUE(plat::gfx::loadImage(picture, drawn));
    ASSERT_TRUE(plat::gfx::loadImage(ids, drawnIds));
    expectGolden(drawn, "render/vecdraw_map_golden.png", 64, 400);
    expectGolden(drawnIds, "render/vecdraw_map_ids_golden.png", 0, 0);

    // The same objects drawn by Mapnik in plain equivalent styles, beside ours for a person.
    const std::string colours = path("colours.csv");
    {
        std::ofstream c(colours);
        for (int32_t i = 0; i < g.getcount(); ++i) {
            const Tgob* gob = g.getItem(i);
            const int32_t code = gob->obType() == obPolygon ? fillColour
                                 : gob->obType() == obLine  ? lineColour
                                                            : symbolColour;
            TColor v = 0x808080;
            for (const TPoint& p : gob->microstyle)
                if (p.x == code)
                    v = p.y;
            char hex[8];
            std::snprintf(hex, sizeof hex, "#%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF,
                          (v >> 16) & 0xFF);
            c << i << "," << hex << "\n";
        }
    }
    EXPECT_EQ(runProgram({"/usr/bin/python3", qv::test::sourceFile(QV_MAPNIK_MAP), geometry,
                          colours, "600", "600", out + "/vecdraw_map_mapnik.png"},
                         log),
              0)
        << slurp(log);

    // Ghosting changes the picture, never the ids.
    const std::string ghostIds = path("ghost_ids.png");
    ASSERT_EQ(runProgram({qv::test::buildFile(QV_VECDRAW_PNG), "--resources",
                          qv::test::sourceFile(QV_RESOURCES), "--ghost", "--ids", ghostIds, dra,
                          "-", "600", "600", out + "/vecdraw_map_ghost.png"},
                         log),
              0)
        << slurp(log);
    plat::gfx::Bitmap a;
    plat::gfx::Bitmap b;
    ASSERT_TRUE(plat::gfx::loadImage(ids, a));
    ASSERT_TRUE(plat::gfx::loadImage(ghostIds, b));
    int64_t differing = 0;
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

TEST_F(VecDrawMap, ToolRefusesWhatItCannotRead) {
    const std::string log = path("tool.log");
    EXPECT_EQ(runProgram({qv::test::buildFile(QV_VECDRAW_PNG), path("missing.dra"), "-", "10", "10",
                          path("a.png")},
                         log),
              1);
    EXPECT_EQ(runProgram({qv::test::buildFile(QV_VECDRAW_PNG), path("missing.dra"), "-", "0", "10",
                          path("a.png")},
                         log),
              2);
    EXPECT_FALSE(std::filesystem::exists(path("a.png")));
}

} // namespace
} // namespace qv::test::VecDrawMap_test
