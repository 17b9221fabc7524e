// A synthetic map of a few hundred overlapping objects drawn by the test tool, whose id bitmap is
// judged by shapely: every marked pixel lies on its object and every object left visible on top
// owns a pixel.

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "styles/StylesFixture.h"
#include "support/Golden.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace qv::test {
namespace {

// Style codes the map uses.
constexpr int32_t fillType = 601;
constexpr int32_t fillColour = 603;
constexpr int32_t symbolType = 8101;
constexpr int32_t symbolSize = 8102;
constexpr int32_t symbolColour = 8105;
constexpr int32_t lineColour = 10007;

// About 300 objects over a 300 m square from a fixed seed: polygons of 5 to 9 corners, lines of
// 2 to 6 vertices, points and texts, in varied colours and fills.
void syntheticMap(TgobArray& g) {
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
        gob->microstyle = {{lineColour, colour()}};
        gob->updateBounds();
    }
    for (int i = 0; i < 60; ++i) {
        Tgob* gob = g.add(obPoint, Txyvalues{{uniform(0, 300), uniform(0, 300)}});
        gob->microstyle = {{symbolType, static_cast<int32_t>(1 + rnd() % 8)},
                           {symbolSize, static_cast<int32_t>(100 + rnd() % 300)},
                           {symbolColour, colour()}};
        gob->updateBounds();
    }
    for (int i = 0; i < 12; ++i) {
        Tgob* gob = g.add(obText, Txyvalues{{uniform(0, 280), uniform(0, 300)}});
        gob->fcaption = "Text " + std::to_string(i);
        gob->textheight = 8;
        gob->updateBounds();
    }
}

class VecDrawMap : public StylesFixture {};

TEST_F(VecDrawMap, EveryIdPixelLiesOnItsObject) {
    TgobArray g;
    syntheticMap(g);
    const std::string dra = path("map.dra");
    TwriteDra w;
    ASSERT_TRUE(w.write(g, dra));
    const std::string out = outputFolder();
    const std::string picture = out + "/vecdraw_map.png";
    const std::string ids = out + "/vecdraw_map_ids.png";
    const std::string geometry = path("map_geometry.txt");
    const std::string log = path("tool.log");
    ASSERT_EQ(runProgram({QV_VECDRAW_PNG, "--ids", ids, "--geometry", geometry, dra, "-", "600",
                          "600", picture},
                         log),
              0)
        << slurp(log);
    const int rc = runProgram({"/usr/bin/python3", QV_CHECK_IDS, ids, geometry}, log);
    EXPECT_EQ(rc, 0) << slurp(log);
}

TEST_F(VecDrawMap, ToolRefusesWhatItCannotRead) {
    const std::string log = path("tool.log");
    EXPECT_EQ(
        runProgram({QV_VECDRAW_PNG, path("missing.dra"), "-", "10", "10", path("a.png")}, log), 1);
    EXPECT_EQ(runProgram({QV_VECDRAW_PNG, path("missing.dra"), "-", "0", "10", path("a.png")}, log),
              2);
    EXPECT_FALSE(std::filesystem::exists(path("a.png")));
}

} // namespace
} // namespace qv::test
