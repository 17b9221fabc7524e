// Line effects: where the walks put their motifs and ticks, which side they are drawn on, the
// bands, the background line and the vertex marks.

#include "LineDrawScene.h"
#include "StylesFixture.h"
#include "platform/gfx/DC.h"
#include "styles/TFancyStyleData.h"
#include "styles/TlineDraw.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "support/TimeRatio.h"
#include "symbols/TsymbolElements.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

namespace qv::test::TlineDraw_effects_test {
namespace {

// At 5 pixels a millimetre the thin motif pen (0.2 mm) is one pixel wide: strokes are cosmetic
// lines that leave out their last pixel.
constexpr double kPpmm = 5;

TeffectData effectOf(int32_t type, double width, double spacing) {
    TeffectData e;
    e.effectType = type;
    e.width = width;
    e.spacing = spacing;
    return e;
}

// The columns of x0 + t for t = 0, step, 2 step, ... below length.
std::set<int32_t> columns(int32_t x0, double step, double length) {
    std::set<int32_t> out;
    for (double t = 0; t < length; t += step)
        out.insert(x0 + static_cast<int32_t>(t));
    return out;
}

TEST(TlineDrawEffects, MotifsStartOnTheFirstPointAndFollowTheSpacing) {
    struct Row {
        const char* name;
        double spacing;      // millimetres
        double drawnSpacing; // the record's spacing afterwards
        double step;         // pixels
    } const rows[] = {
        {"0.1 mm is drawn at 1 mm", 0.1, 1, 5},
        {"3 pixels are raised to 4", 0.6, 0.6, 4},
        {"10 pixels", 2, 2, 10},
    };
    // Opaque straight onto the canvas, and translucent through the mask with the view's box
    // away from the bitmap's origin and partly off it.
    struct Path {
        int32_t opacity;
        TRect box;
        Rgb ink;
    } const paths[] = {{100, {0, 0, 140, 40}, {0, 0, 0}},
                       {50, {-6, -4, 70, 40}, {128, 128, 128}},
                       {50, {12, 5, 130, 36}, {128, 128, 128}}};
    for (const Row& r : rows)
        for (const Path& p : paths) {
            SCOPED_TRACE(std::string(r.name) + ", opacity " + std::to_string(p.opacity) +
                         ", box left " + std::to_string(p.box.left));
            Scene s(p.box, 140, 40, kPpmm);
            TeffectData e = effectOf(24, 1, r.spacing);
            e.opacity = p.opacity;
            e.randomwidth = 0;
            e.randomspacing = 35;
            // Lines square to the line, 5 pixels to its right (down the screen).
            s.ld.doDraw({{10, 20}, {110, 20}}, 5, 0, e);
            EXPECT_DOUBLE_EQ(e.spacing, r.drawnSpacing);
            EXPECT_EQ(e.randomspacing, 0) << "random spacing takes the random width";
            const std::set<int32_t> want = columns(10, r.step, 100);
            for (int32_t x = 0; x < 140; ++x) {
                const bool inBox = x >= p.box.left && x < p.box.right;
                const Rgb expect = want.count(x) != 0 && inBox ? p.ink : Rgb{255, 255, 255};
                EXPECT_EQ(at(s.bm, x, 22), expect) << "x " << x;
            }
            EXPECT_TRUE(isWhite(s.bm, 10, 18)) << "nothing left of the line";
            EXPECT_TRUE(isWhite(s.bm, 10, 26)) << "strokes are one motif width long";
        }
}

TEST(TlineDrawEffects, HedgeTuftsStopBeforeTheEndOfTheLine) {
    Scene s({0, 0, 140, 40}, 140, 40, kPpmm);
    TeffectData e = effectOf(7, 1, 2); // tufts 5 pixels tall every 10 pixels
    s.ld.doDraw({{10, 20}, {110, 20}}, 5, 0, e);
    for (int32_t t = 0; t <= 100; t += 10) {
        EXPECT_EQ(isWhite(s.bm, 10 + t, 23), t == 100) << "tuft at " << t;
        EXPECT_TRUE(isWhite(s.bm, 15 + t, 23)) << "between tufts at " << t;
    }
    // The outer strokes lean 0.35 of the motif width along the line either way.
    EXPECT_FALSE(isWhite(s.bm, 12, 24));
    EXPECT_FALSE(isWhite(s.bm, 8, 24));
}

// The motif walk runs on across vertices: a line turning down after 25 pixels puts its
// motifs 10 pixels apart along the line, the first of the second leg 5 pixels past the turn.
TEST(TlineDrawEffects, MotifWalkCarriesAcrossVertices) {
    Scene s({0, 0, 80, 80}, 80, 80, kPpmm);
    TeffectData e = effectOf(24, 1, 2);
    s.ld.doDraw({{10, 10}, {35, 10}, {35, 60}}, 5, 0, e);
    // Along the first leg the strokes go down, along the second to the left (its right).
    for (int32_t x : {10, 20, 30})
        EXPECT_FALSE(isWhite(s.bm, x, 12)) << x;
    for (int32_t y : {15, 25, 35, 45, 55})
        EXPECT_FALSE(isWhite(s.bm, 32, y)) << y;
    for (int32_t y : {20, 30, 40, 50})
        EXPECT_TRUE(isWhite(s.bm, 32, y)) << y;
}

TEST(TlineDrawEffects, EmbankmentTicksAtOddCentredSteps) {
    // 95 pixels at a spacing of 10: steps at 2.5, 12.5, ..., 92.5, ticks at the odd ones:
    // x = 22.5, 42.5, ..., 102.5, each placed on a whole pixel next to it.
    Scene s({0, 0, 140, 80}, 140, 80, kPpmm);
    TeffectData e = effectOf(22, 4, 2); // ticks 20 pixels long and 8 wide at the line
    s.ld.doDraw({{10, 20}, {105, 20}}, 20, 0, e);
    for (int32_t x : {22, 42, 62, 82, 102}) {
        EXPECT_FALSE(isWhite(s.bm, x, 22)) << x;
        EXPECT_FALSE(isWhite(s.bm, x + 1, 22)) << x;
        EXPECT_FALSE(isWhite(s.bm, x, 38) && isWhite(s.bm, x + 1, 38)) << "20 long at " << x;
        EXPECT_TRUE(isWhite(s.bm, x, 41) && isWhite(s.bm, x + 1, 41)) << x;
        EXPECT_TRUE(isWhite(s.bm, x - 10, 22)) << "even step before " << x;
        EXPECT_TRUE(isWhite(s.bm, x - 9, 22)) << "even step before " << x;
    }
    EXPECT_TRUE(isWhite(s.bm, 112, 22));

    // A variable embankment swells from the ends: its first tick is sin(pi 10 / 95) = 0.32 of
    // the full length (13 of 40 pixels), the middle one (k = 5) almost all of it.
    Scene v({0, 0, 140, 80}, 140, 80, kPpmm);
    TeffectData e29 = effectOf(29, 8, 2);
    v.ld.doDraw({{10, 20}, {105, 20}}, 40, 0, e29);
    auto inkAt = [&](int32_t x, int32_t y) {
        return !isWhite(v.bm, x, y) || !isWhite(v.bm, x + 1, y);
    };
    EXPECT_TRUE(inkAt(22, 21));
    EXPECT_FALSE(inkAt(22, 35));
    EXPECT_TRUE(inkAt(62, 40));
    EXPECT_FALSE(inkAt(62, 61));
}

// Both passes of diamonds start from seed 0: the second is the first mirrored about the line,
// whatever the random widths and spacings. The mirrored strokes are the same lines drawn the
// other way up, whose pixels may step a row apart.
TEST(TlineDrawEffects, DiamondsWithRandomSpacingAreSymmetric) {
    TeffectData zig = effectOf(1, 2, 2);
    zig.randomwidth = 60;
    TeffectData diamonds = effectOf(2, 2, 2);
    diamonds.randomwidth = 60;
    TeffectData even = effectOf(1, 2, 2);
    Scene a({0, 0, 140, 60}, 140, 60, kPpmm);
    Scene b({0, 0, 140, 60}, 140, 60, kPpmm);
    Scene c({0, 0, 140, 60}, 140, 60, kPpmm);
    const Tpoints line = {{10, 30}, {130, 30}};
    a.ld.doDraw(line, 10, 0, zig);
    b.ld.doDraw(line, 10, 0, diamonds);
    c.ld.doDraw(line, 10, 0, even);
    int32_t inked = 0;
    int32_t differFromEven = 0;
    for (int32_t x = 0; x < 140; ++x)
        for (int32_t d = 1; d < 30; ++d) {
            const bool zigInk = !isWhite(a.bm, x, 30 + d);
            inked += zigInk ? 1 : 0;
            differFromEven += zigInk != !isWhite(c.bm, x, 30 + d) ? 1 : 0;
            EXPECT_EQ(!isWhite(b.bm, x, 30 + d), zigInk) << x << "," << 30 + d;
            auto near = [&](TrawBitmap24& bm, int32_t y) {
                return !isWhite(bm, x, y) || !isWhite(bm, x, y - 1) || !isWhite(bm, x, y + 1);
            };
            if (!isWhite(b.bm, x, 30 - d)) {
                EXPECT_TRUE(near(a.bm, 30 + d)) << x << "," << 30 - d;
            }
            if (zigInk) {
                EXPECT_TRUE(near(b.bm, 30 - d)) << x << "," << 30 + d;
            }
        }
    EXPECT_GT(inked, 100);
    EXPECT_GT(differFromEven, 20) << "the random widths and spacings show";
}

// Random spacings of 200 % and more make some steps 0 or negative; the walk still moves on and
// stays on the line.
TEST(TlineDrawEffects, HugeRandomSpacingStillMovesForward) {
    for (int32_t randomness : {200, 300, 1000}) {
        SCOPED_TRACE(randomness);
        Scene s({0, 0, 140, 60}, 140, 60, kPpmm);
        TeffectData e = effectOf(24, 1, 2);
        e.randomwidth = randomness;
        s.ld.doDraw({{20, 30}, {110, 30}}, 5, 0, e);
        int32_t strokes = 0;
        for (int32_t x = 0; x < 140; ++x) {
            bool ink = false;
            for (int32_t y = 0; y < 60; ++y)
                ink = ink || !isWhite(s.bm, x, y);
            if (x < 20 || x > 110) {
                EXPECT_FALSE(ink) << "off the line at " << x;
            }
            strokes += ink ? 1 : 0;
        }
        EXPECT_GT(strokes, 3);
    }
}

// A line that starts far off the canvas gives the same picture as one that starts just off it
// in the same phase, and costs no more: the walk does not visit the steps it cannot show.
TEST(TlineDrawEffects, LinesFarOffTheCanvasCostOnlyWhatShows) {
    for (int32_t type : {1, 2, 7, 24, 28, 22}) {
        SCOPED_TRACE(type);
        Scene nearBy({0, 0, 140, 40}, 140, 40, kPpmm);
        Scene farOff({0, 0, 140, 40}, 140, 40, kPpmm);
        TeffectData e = effectOf(type, 1, 2); // every 10 pixels: -10 and -99990 share a phase
        // Embankment steps are centred on the whole line: both lines are 2 x 10 pixels longer
        // than a whole number of steps at each end, and 100 000 apart in length.
        nearBy.ld.doDraw({{-10, 20}, {150, 20}, {150, 100010}}, 5, 0, e);
        farOff.ld.doDraw({{-99990, 20}, {150, 20}, {150, 100010}}, 5, 0, e);
        int32_t inked = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 140; ++x) {
                inked += isWhite(nearBy.bm, x, y) ? 0 : 1;
                EXPECT_EQ(at(farOff.bm, x, y), at(nearBy.bm, x, y)) << x << "," << y;
            }
        EXPECT_GT(inked, 20);
    }
    for (int32_t type : {7, 22}) {
        auto draw = [type](int32_t length) {
            return [length, type] {
                Scene s({0, 0, 140, 40}, 140, 40, kPpmm);
                TeffectData e = effectOf(type, 1, 2);
                s.ld.doDraw({{-length, 20}, {150, 20}, {150, length}}, 5, 0, e);
            };
        };
        // Ten thousand times longer: a walk over every step would take ten thousand times as
        // long.
        expectTimeRatioBelow(draw(10000), draw(100000000), 20, 3, "type " + std::to_string(type));
    }
}

// Effect records from a damaged or hostile style: sizes that are not numbers, infinite, huge,
// negative or nothing. Every effect type draws (or not) and returns, on both paths.
TEST(TlineDrawEffects, HostileSizesDrawAndReturn) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double sizes[] = {nan, inf, -inf, 1e300, 1e-300, -3, 0};
    const int32_t types[] = {1, 2, 4, 5, 6, 7, 8, 20, 21, 22, 24, 26, 28, 29};
    Scene s({-5, -5, 60, 40}, 60, 40, kPpmm);
    for (int32_t type : types)
        for (double width : sizes)
            for (double spacing : sizes)
                for (int32_t opacity : {100, 50}) {
                    TeffectData e = effectOf(type, width, spacing);
                    e.opacity = opacity;
                    e.randomwidth = 250;
                    for (int32_t pixels : {4, 1000000000, -1000000000})
                        s.ld.doDraw({{-30, 20}, {30, 10}, {90, 25}}, pixels, 0, e);
                }
    SUCCEED();
}

TEST(TlineDrawEffects, VertexMarks) {
    Scene s({0, 0, 80, 40}, 80, 40, kPpmm); // squares of 2 pixels each side, 3 at the ends
    s.ld.doVertices({{20, 20}, {40, 20}, {60, 30}});
    const Rgb red{255, 0, 0}, yellow{255, 255, 0}, white{255, 255, 255};
    EXPECT_EQ(at(s.bm, 17, 17), red);
    EXPECT_EQ(at(s.bm, 23, 23), red);
    EXPECT_EQ(at(s.bm, 16, 20), white);
    EXPECT_EQ(at(s.bm, 24, 20), white);
    EXPECT_EQ(at(s.bm, 19, 19), yellow);
    EXPECT_EQ(at(s.bm, 21, 21), yellow);
    EXPECT_EQ(at(s.bm, 38, 18), red);
    EXPECT_EQ(at(s.bm, 42, 22), red);
    EXPECT_EQ(at(s.bm, 37, 20), white);
    EXPECT_EQ(at(s.bm, 43, 20), white);
    EXPECT_EQ(at(s.bm, 40, 20), white);
    EXPECT_EQ(at(s.bm, 41, 20), red);
    EXPECT_EQ(at(s.bm, 63, 33), red);
    EXPECT_EQ(at(s.bm, 60, 30), yellow);
    // A single point gets no mark.
    Scene one({0, 0, 80, 40}, 80, 40, kPpmm);
    one.ld.doVertices({{20, 20}});
    EXPECT_EQ(at(one.bm, 20, 20), white);
}

TEST(TlineDrawEffects, BackgroundLineWidth) {
    struct Row {
        const char* name;
        double extra;
        int32_t top, bottom; // rows of the stroke
    } const rows[] = {
        {"no extra width: as wide as the line", 0, 35, 44},
        {"a little extra: at least 2 pixels wider", 0.1, 34, 45},
        {"more extra: the wider of the two", 1.2, 32, 47},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Scene s({0, 0, 80, 80}, 80, 80, kPpmm);
        TFancyStyleData sd;
        TLineData& base = sd.lineD.base;
        base.linetype = 21;
        base.width = 2; // 10 pixels
        base.backcolour = 255;
        base.backextrawidth = r.extra;
        EXPECT_FALSE(s.ld.DrawBackground(s.view, Tpoints{{10, 40}, {70, 40}}, sd));
        base.withBackLine = true;
        EXPECT_TRUE(s.ld.DrawBackground(s.view, Tpoints{{10, 40}, {70, 40}}, sd));
        EXPECT_EQ(base.linetype, 21);
        for (int32_t y = 25; y < 55; ++y)
            EXPECT_EQ(at(s.bm, 40, y),
                      (y >= r.top && y <= r.bottom ? Rgb{255, 0, 0} : Rgb{255, 255, 255}))
                << "y " << y;
    }
}

// Fancy lines in world coordinates: a line from (-10, 0) to (10, 0) m at 1:1000 and 5 pixels a
// millimetre (0.2 m a pixel) runs from x = 20 to 120 along y = 40 of the view's box.
class TlineDrawFancy : public StylesFixture {};

TEST_F(TlineDrawFancy, SideEffectsAreDrawnAwayFromTheBaseLine) {
    for (const TPoint off : {TPoint{0, 0}, TPoint{15, 10}, TPoint{-8, -5}}) {
        SCOPED_TRACE("box at " + std::to_string(off.x) + "," + std::to_string(off.y));
        for (int32_t opacity : {100, 50}) {
            SCOPED_TRACE(opacity);
            Scene s({off.x, off.y, off.x + 140, off.y + 80}, 160, 100, kPpmm);
            const Rgb ink = opacity == 100 ? Rgb{0, 0, 0} : Rgb{128, 128, 128};
            TFancyStyleData sd;
            TFancyLineData& f = sd.lineD;
            f.base.linetype = 19;
            f.base.width = 2; // the side lines lie 5 pixels either side
            f.lefteffect = effectOf(24, 1, 2);
            f.lefteffect.opacity = opacity;
            f.righteffect = effectOf(24, 1, 2);
            f.righteffect.opacity = opacity;
            s.ld.Draw(s.view, Txyvalues{{-10, 0}, {10, 0}}, sd);
            auto px = [&](int32_t x, int32_t y) { return at(s.bm, x + off.x, y + off.y); };
            // The right side runs from x = 20 and ticks down from y = 45; the left side runs
            // backwards from x = 120 and ticks up from y = 35.
            EXPECT_EQ(px(20, 47), ink);
            EXPECT_EQ(px(20, 32), (Rgb{255, 255, 255}));
            EXPECT_EQ(px(120, 32), ink);
            EXPECT_EQ(px(120, 47), (Rgb{255, 255, 255}));
            for (int32_t x = 30; x <= 110; x += 10) {
                EXPECT_EQ(px(x, 47), ink) << x;
                EXPECT_EQ(px(x, 32), ink) << x;
            }
            for (int32_t y = 36; y <= 44; ++y)
                EXPECT_EQ(px(70, y), (Rgb{255, 255, 255})) << "between the sides, y " << y;
        }
    }
}

TEST_F(TlineDrawFancy, BandsLieBesideTheLine) {
    Scene s({0, 0, 140, 80}, 140, 80, kPpmm);
    TFancyStyleData sd;
    TFancyLineData& f = sd.lineD;
    f.base.linetype = 20;
    f.base.width = 2;                   // rows 35 to 44
    f.lefteffect = effectOf(20, 2, 2);  // centred 10 pixels up: rows 25 to 34
    f.righteffect = effectOf(20, 1, 2); // centred 7.5 pixels down (y = 48), 5 wide
    f.lefteffect.colour = 255;
    f.righteffect.colour = 0xFF0000;
    s.ld.Draw(s.view, Txyvalues{{-10, 0}, {10, 0}}, sd);
    for (int32_t y = 20; y < 60; ++y) {
        Rgb want{255, 255, 255};
        if (y >= 25 && y <= 34)
            want = {255, 0, 0};
        else if (y >= 35 && y <= 44)
            want = {0, 0, 0};
        else if (y >= 46 && y <= 50)
            want = {0, 0, 255};
        EXPECT_EQ(at(s.bm, 70, y), want) << "y " << y;
    }
}

// A variable band on the right fades from the line outwards; the part on the left beyond the
// base line is wiped out.
TEST_F(TlineDrawFancy, VariableBandFadesOnItsOwnSide) {
    for (const TPoint off : {TPoint{0, 0}, TPoint{-10, 6}}) {
        SCOPED_TRACE("box at " + std::to_string(off.x) + "," + std::to_string(off.y));
        Scene s({off.x, off.y, off.x + 140, off.y + 80}, 150, 90, kPpmm);
        TFancyStyleData sd;
        TFancyLineData& f = sd.lineD;
        f.base.linetype = 19;
        f.base.width = 2;
        f.righteffect = effectOf(21, 2, 2); // a 20-pixel stroke, the left half from y = 35 wiped
        f.righteffect.colour = 255;
        s.ld.Draw(s.view, Txyvalues{{-10, 0}, {10, 0}}, sd);
        auto green = [&](int32_t y) { return at(s.bm, 70 + off.x, y + off.y).g; };
        EXPECT_LT(green(40), green(44));
        EXPECT_LT(green(44), green(47));
        EXPECT_LT(green(47), 255);
        EXPECT_LT(green(37), 255) << "inside the base line's half width";
        EXPECT_EQ(green(33), 255) << "beyond the base line on the other side";
        EXPECT_EQ(green(52), 255) << "beyond the band";
        EXPECT_EQ(at(s.bm, 70 + off.x, 44 + off.y).r, 255);
    }
}

// The base line with its ends and, when asked, the vertex marks on top of everything; the
// background goes under it in its own colour.
TEST_F(TlineDrawFancy, BaseLineEndsBackgroundAndVertexMarks) {
    Scene s({0, 0, 140, 80}, 140, 80, kPpmm);
    TFancyStyleData sd;
    TFancyLineData& f = sd.lineD;
    f.base.width = 1; // 5 pixels
    f.base.withBackLine = true;
    f.base.backextrawidth = 1;
    f.base.backcolour = 0x00FFFF; // yellow
    f.finishEnd.endType = 1;      // a blob of 3 mm: radius 6 pixels
    f.finishEnd.size = 3;
    const Txyvalues xy{{-10, 0}, {0, 0}, {10, 0}};
    EXPECT_TRUE(s.ld.DrawBackground(s.view, xy, sd));
    s.ld.Draw(s.view, xy, sd, true);
    const Rgb black{0, 0, 0}, yellow{255, 255, 0}, red{255, 0, 0}, white{255, 255, 255};
    EXPECT_EQ(at(s.bm, 50, 40), black) << "the line";
    EXPECT_EQ(at(s.bm, 50, 36), yellow) << "the background, 10 pixels wide";
    EXPECT_EQ(at(s.bm, 50, 33), white);
    EXPECT_EQ(at(s.bm, 120, 34), black) << "the blob at the end";
    EXPECT_EQ(at(s.bm, 20, 34), white) << "no blob at the start";
    // Vertex marks: the ends yellow in red, the middle white in red.
    EXPECT_EQ(at(s.bm, 20, 40), yellow);
    EXPECT_EQ(at(s.bm, 22, 42), red);
    EXPECT_EQ(at(s.bm, 70, 40), white);
    EXPECT_EQ(at(s.bm, 71, 41), red);
    EXPECT_EQ(at(s.bm, 120, 40), yellow);
}

// The centre effect moves its motifs half a motif to the left so that they straddle the line;
// diamonds are symmetric already and stay where they are.
TEST_F(TlineDrawFancy, CentreEffectStraddlesTheLine) {
    // Motifs 10 pixels wide every 20 pixels from x = 20: a stroke across the line at x = 40, or
    // the diamonds' corners 10 pixels either side of it.
    struct Row {
        int32_t type;
        std::set<int32_t> inked; // rows inked at x = 40
    } const rows[] = {{24, {35, 36, 37, 38, 39, 40, 41, 42, 43, 44}}, {2, {30, 50}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        Scene s({0, 0, 140, 80}, 140, 80, kPpmm);
        TFancyStyleData sd;
        sd.lineD.base.linetype = 19;
        sd.lineD.centreeffect = effectOf(r.type, 2, 4);
        s.ld.Draw(s.view, Txyvalues{{-10, 0}, {10, 0}}, sd);
        EXPECT_FALSE(s.ld.iscentre);
        for (int32_t y = 25; y < 55; ++y)
            EXPECT_EQ(isWhite(s.bm, 40, y), r.inked.count(y) == 0) << "y " << y;
    }
}

// Symbols along lines, drawn from the style's symbol set: a 200-unit square (4 pixels at a
// size of 0.8 mm) and a bar from the origin straight up (design y is up).
class TlineDrawSymbols : public StylesFixture {
protected:
    void SetUp() override {
        StylesFixture::SetUp();
        style = std::make_unique<TmicroStyle>();
        define(501, "polygon,0:0,4,-100.00,-100.00,100.00,-100.00,100.00,100.00,-100.00,"
                    "100.00,0.00");
        define(502, "polygon,0:0,4,-20.00,0.00,20.00,0.00,20.00,190.00,-20.00,190.00,0.00");
    }
    void define(int32_t code, const std::string& elements) {
        TmicroSymbols& ms = *style->fsymbols;
        TsymbolElements& sy = *ms.getSymbolFromIndex(ms.add());
        sy.setdef(std::to_string(code) + "=s" + std::to_string(code) + ";" + elements);
        sy.code = code;
    }
    // Evenly spaced squares, red, every `spacing` millimetres.
    static void squares(TFancyLineData& f, double spacing) {
        f.base.linetype = 19;
        f.base.withSymbols = true;
        f.symbol.symbolType = 501;
        f.symbol.size = 0.8;
        f.symbol.colour = 255;
        f.symbol.spacing = spacing;
        f.symbol.spacingType = 0;
    }
    std::unique_ptr<TmicroStyle> style;
};

TEST_F(TlineDrawSymbols, EvenlySpacedSymbolsAreCentredOnTheLine) {
    const Rgb red{255, 0, 0}, blue{0, 0, 255}, white{255, 255, 255};
    struct Row {
        const char* name;
        Tpoints line;
        double spacing2;                           // millimetres; 0 for no second symbol
        std::vector<std::pair<int32_t, Rgb>> want; // x on y = 20
    };
    const Row rows[] = {
        // 100 pixels every 10: the symbols fill the line from end to end.
        {"10 pixels on 100",
         {{10, 20}, {110, 20}},
         0,
         {{10, red}, {60, red}, {110, red}, {15, white}, {105, white}}},
        // 104 pixels: 4 left over, 2 at either end.
        {"10 pixels on 104",
         {{10, 20}, {114, 20}},
         0,
         {{12, red}, {62, red}, {112, red}, {17, white}, {107, white}}},
        // Two symbols 10 and 20 pixels apart on 100: a period of 30, 5 left over at each end,
        // the first symbol at 5, 35, 65, 95 and the second at 15, 45, 75.
        {"alternating",
         {{10, 20}, {110, 20}},
         4,
         {{15, red},
          {45, red},
          {75, red},
          {105, red},
          {25, blue},
          {55, blue},
          {85, blue},
          {35, white},
          {65, white}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Scene s({0, 0, 140, 40}, 140, 40, kPpmm);
        s.ld.ms = style.get();
        TFancyStyleData sd;
        squares(sd.lineD, 2);
        if (r.spacing2 > 0) {
            sd.lineD.symbol2.symbolType = 501;
            sd.lineD.symbol2.size = 0.8;
            sd.lineD.symbol2.colour = 0xFF0000;
            sd.lineD.symbol2.spacing = r.spacing2;
        }
        s.ld.doSymbols(r.line, sd.lineD);
        for (const auto& [x, rgb] : r.want)
            EXPECT_EQ(at(s.bm, x, 20), rgb) << "x " << x;
    }
}

TEST_F(TlineDrawSymbols, SymbolsFarOffTheCanvasCostOnlyWhatShows) {
    auto draw = [&](int32_t length, Scene& s) {
        s.ld.ms = style.get();
        TFancyStyleData sd;
        squares(sd.lineD, 2); // every 10 pixels
        sd.lineD.symbol2.symbolType = 501;
        sd.lineD.symbol2.size = 0.8;
        sd.lineD.symbol2.colour = 0xFF0000;
        sd.lineD.symbol2.spacing = 4;
        s.ld.doSymbols({{-length, 20}, {150, 20}, {150, 20 + length}}, sd.lineD);
    };
    // The pattern is centred on the whole line: lines of 2 x 30 + 180 and 2 x 600030 + 180
    // pixels start their pattern in the same phase.
    Scene nearBy({0, 0, 140, 40}, 140, 40, kPpmm);
    Scene farOff({0, 0, 140, 40}, 140, 40, kPpmm);
    draw(30, nearBy);
    draw(600030, farOff);
    int32_t inked = 0;
    for (int32_t y = 0; y < 40; ++y)
        for (int32_t x = 0; x < 140; ++x) {
            inked += isWhite(nearBy.bm, x, y) ? 0 : 1;
            EXPECT_EQ(at(farOff.bm, x, y), at(nearBy.bm, x, y)) << x << "," << y;
        }
    EXPECT_GT(inked, 20);
    expectTimeRatioBelow(
        [&] {
            Scene s({0, 0, 140, 40}, 140, 40, kPpmm);
            draw(30000, s);
        },
        [&] {
            Scene s({0, 0, 140, 40}, 140, 40, kPpmm);
            draw(300000000, s);
        },
        20);
}

// Symbol records from a damaged or hostile style draw (or not) and return.
TEST_F(TlineDrawSymbols, HostileRecordsDrawAndReturn) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double sizes[] = {nan, inf, 1e300, 1e-300, -3, 0, 1};
    const int32_t extremes[] = {std::numeric_limits<int32_t>::min(), -1,
                                std::numeric_limits<int32_t>::max()};
    Scene s({-5, -5, 60, 40}, 60, 40, kPpmm);
    s.ld.ms = style.get();
    for (double size : sizes)
        for (double spacing : sizes)
            for (int32_t type : {0, 100, 1, 7})
                for (int32_t extreme : extremes) {
                    TFancyStyleData sd;
                    squares(sd.lineD, spacing);
                    sd.lineD.symbol.size = size;
                    sd.lineD.symbol.spacingType = type;
                    sd.lineD.symbol.insertionx = extreme;
                    sd.lineD.symbol.insertiony = extreme;
                    sd.lineD.symbol.alignment = extreme;
                    s.ld.doSymbols({{-30, 20}, {30, 10}, {90, 25}}, sd.lineD);
                    sd.lineD.symbol.alignment = 2;
                    s.ld.doSymbols({{-30, 20}, {30, 10}, {90, 25}}, sd.lineD);
                }
    SUCCEED();
}

// A spacing of nothing (or less) would never move along the line: nothing is drawn.
TEST_F(TlineDrawSymbols, SpacingOfNothingDrawsNothing) {
    struct Row {
        const char* name;
        double spacing, spacing2;
        int32_t type;
    } const rows[] = {
        {"zero", 0, -1, 0},
        {"negative", -2, -1, 100},
        {"second symbol's zero", 2, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Scene s({0, 0, 140, 40}, 140, 40, kPpmm);
        s.ld.ms = style.get();
        TFancyStyleData sd;
        squares(sd.lineD, r.spacing);
        sd.lineD.symbol.spacingType = r.type;
        if (r.spacing2 >= 0) {
            sd.lineD.symbol2.symbolType = 501;
            sd.lineD.symbol2.spacing = r.spacing2;
        }
        s.ld.doSymbols({{10, 20}, {110, 20}}, sd.lineD);
        for (int32_t x = 0; x < 140; ++x)
            EXPECT_TRUE(isWhite(s.bm, x, 20)) << x;
    }
}

TEST_F(TlineDrawSymbols, SymbolsAtVertices) {
    const Rgb red{255, 0, 0}, blue{0, 0, 255}, white{255, 255, 255};
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "with a second symbol" : "second symbol none");
        Scene s({0, 0, 80, 80}, 80, 80, kPpmm);
        s.ld.ms = style.get();
        TFancyStyleData sd;
        squares(sd.lineD, 0);
        sd.lineD.symbol.spacingType = 1;
        if (second) {
            sd.lineD.symbol2.symbolType = 501;
            sd.lineD.symbol2.size = 0.8;
            sd.lineD.symbol2.colour = 0xFF0000;
        }
        s.ld.doSymbols({{10, 10}, {40, 10}, {40, 60}}, sd.lineD);
        EXPECT_EQ(at(s.bm, 10, 10), red);
        EXPECT_EQ(at(s.bm, 40, 10), second ? blue : red);
        EXPECT_EQ(at(s.bm, 40, 60), red);
        EXPECT_EQ(at(s.bm, 25, 10), white);
        // A line of one point has no direction: no symbol.
        Scene one({0, 0, 80, 80}, 80, 80, kPpmm);
        one.ld.ms = style.get();
        one.ld.doSymbols({{30, 30}}, sd.lineD);
        EXPECT_EQ(at(one.bm, 30, 30), white);
    }
}

// The bar (10 pixels long at 1 mm) points up when upright, along the line when its vertical
// axis follows the line, and square to it (to the left of travel) when its horizontal axis
// follows the line.
TEST_F(TlineDrawSymbols, Alignments) {
    struct Row {
        const char* name;
        Tpoints line;
        int32_t alignment;
        TPoint ink, blank; // offsets from the vertex
    } const rows[] = {
        {"upright on a line east", {{40, 40}, {60, 40}}, 0, {0, -7}, {7, 0}},
        {"upright on a line south", {{40, 40}, {40, 60}}, 0, {0, -7}, {0, 7}},
        {"vertical axis along a line east", {{40, 40}, {60, 40}}, 1, {7, 0}, {0, -7}},
        {"vertical axis along a line south", {{40, 40}, {40, 60}}, 1, {0, 7}, {0, -7}},
        {"horizontal axis along a line east", {{40, 40}, {60, 40}}, 2, {0, -7}, {7, 0}},
        {"horizontal axis along a line south", {{40, 40}, {40, 60}}, 2, {7, 0}, {0, 7}},
        {"no such alignment", {{40, 40}, {60, 40}}, 3, {0, 0}, {0, -7}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Scene s({0, 0, 80, 80}, 80, 80, kPpmm);
        s.ld.ms = style.get();
        TFancyStyleData sd;
        squares(sd.lineD, 0);
        sd.lineD.symbol.symbolType = 502;
        sd.lineD.symbol.size = 2;
        sd.lineD.symbol.alignment = r.alignment;
        sd.lineD.symbol.spacingType = 1;
        s.ld.doSymbols(r.line, sd.lineD);
        const TPoint v = r.line[0];
        if (r.alignment <= 2)
            EXPECT_FALSE(isWhite(s.bm, v.x + r.ink.x, v.y + r.ink.y));
        else
            EXPECT_TRUE(isWhite(s.bm, v.x, v.y));
        EXPECT_TRUE(isWhite(s.bm, v.x + r.blank.x, v.y + r.blank.y));
    }
}

} // namespace
} // namespace qv::test::TlineDraw_effects_test
