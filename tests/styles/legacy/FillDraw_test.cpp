// The fill renderer on white sheets drawn without antialiasing: hatches and their pitches, the
// symbol and dot lattice, jitter, spill-out, the edge band, a second fill over the first, and a
// polygon far larger than the canvas costing what can be seen of it.

#include "LegacyStyleFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "foundation/Ttrans.h"
#include "platform/gfx/Bitmap.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TSimplelineDraw.h"
#include "styles/legacy/TfillDraw.h"
#include "styles/legacy/TsymbolDraw.h"
#include "support/BitmapInk.h"

#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

namespace qv::test::FillDraw_test {
namespace {

using r_style::TfillDraw;
using LegacyFill = LegacyStyleFixture;

// Red sits in the low byte and blue in the high one, so the tests below that shift a pixel right
// by 8 read its green part.
constexpr TColor kBlue = 0xFF0000;
constexpr TColor kRed = 0x0000FF;

using Sheet = LegacySheet;

// The type goes in last because settype builds the pattern from the fields already set, as the
// offset hatch test shows with its patternRepeat.
void solidHatch(r_style::TSimplelineDraw& h, double spacing, TColor colour) {
    h.width = 1;
    h.colour = colour;
    h.spacing = spacing;
    h.settype(20);
}

// A fill without tint.
void hatchFill(TfillDraw& f, int32_t type, double spacing) {
    // With opacity 0 the black hatch lines are the only ink. Just hatch1 is set up here, so a test
    // that wants a second hatch must set hatch2 itself.
    f.filltype = type;
    f.opacity = 0;
    solidHatch(*f.hatch1, spacing, 0);
}

// With randomness 0 and a dot size of 1 each dot is a single pixel, which is what lets the lattice
// test compare exact positions.
void dotFill(TfillDraw& f, double spacing, double randomness) {
    f.filltype = 10;
    f.opacity = 0;
    f.dotspacing = spacing;
    f.dotsize = 1;
    f.dotsizerandomness = 0;
    f.randomness = randomness;
    f.dotcolour = 0;
    f.dottint = 100;
}

// Each hatch's spacing is the distance from its own line to the next one: 4 after a black line, 6
// after a blue one. The pair therefore repeats every 4 + 6 = 10 pixels.
TEST_F(LegacyFill, HatchLinesAlternateTwoStyles) {
    Sheet s(60, 30);
    TfillDraw f;
    hatchFill(f, 5, 4);
    f.hassecondhatch = true;
    solidHatch(*f.hatch2, 6, kBlue);
    f.Draw(s.cv(), {0, 0, 40, 20});
    std::vector<std::pair<int32_t, int32_t>> lines;
    for (int32_t x = 0; x < 40; ++x)
        if (s.at(x, 10) != 0xFFFFFF)
            lines.push_back({x, s.at(x, 10)});
    const std::vector<std::pair<int32_t, int32_t>> expected{
        {0, 0}, {4, kBlue}, {10, 0}, {14, kBlue}, {20, 0}, {24, kBlue}, {30, 0}, {34, kBlue}};
    EXPECT_EQ(lines, expected);
}

TEST_F(LegacyFill, DiagonalLinesSpacedByThePitchAcrossThem) {
    for (const int32_t type : {2, 3}) {
        Sheet s(120, 120);
        TfillDraw f;
        hatchFill(f, type, 10);
        f.Draw(s.cv(), {10, 10, 110, 110});
        // A slanted line can cover neighbouring pixels of a row, so a hit within 2 pixels of the
        // last one counts as the same line. Real lines lie about 14 apart and are never merged.
        std::vector<int32_t> xs;
        for (int32_t x = 0; x < 120; ++x)
            if (s.at(x, 60) == 0 && (xs.empty() || x - xs.back() > 2))
                xs.push_back(x);
        // Six lines also make the division by size - 1 and the use of xs[2] below valid.
        ASSERT_GE(xs.size(), 6u) << type;
        // Along a row the lines lie 10 x sqrt 2 apart, so that across them they are 10 apart.
        const double mean = double(xs.back() - xs.front()) / double(xs.size() - 1);
        // Averaging over at least five gaps keeps the rounding small: one pixel at an end shifts
        // the mean by 0.2 at most.
        EXPECT_NEAR(mean, 10 * std::sqrt(2.0), 0.3) << type;
        // Left hatches run down to the right, right hatches up to the right.
        const int32_t x = xs[2];
        // At 45 degrees a line that moves 5 pixels right also moves 5 rows. Rows count downwards,
        // so the left hatch is looked for at row 65 and the right hatch at row 55.
        const int32_t dy = type == 2 ? 5 : -5;
        bool along = false;
        // One pixel either way is allowed for rounding.
        for (int32_t k = -1; k <= 1; ++k)
            along = along || s.at(x + 5 + k, 60 + dy) == 0;
        EXPECT_TRUE(along) << type;
    }
}

TEST_F(LegacyFill, OffsetHatchShiftsEveryOtherLine) {
    Sheet s(100, 40);
    TfillDraw f;
    hatchFill(f, 8, 8);
    f.hatch1->dash = 6;
    f.hatch1->gap = 4;
    // hatchFill has already built a solid pattern, so settype must run again after dash and gap
    // change. The repeat is then 6 + 4 = 10.
    f.hatch1->settype(21);
    ASSERT_DOUBLE_EQ(f.hatch1->patternRepeat, 10);
    f.Draw(s.cv(), {0, 0, 90, 30});
    int ink = 0;
    for (int32_t x = 0; x < 80; ++x) {
        ink += s.at(x, 0) == 0;
        // The line at row 8 is shifted by half the repeat, 5 pixels, and the one at row 16 is back
        // in step with row 0. Stopping at x = 79 keeps x + 5 inside the polygon, which is 90 wide.
        EXPECT_EQ(s.at(x, 8), s.at(x + 5, 0)) << x;
        EXPECT_EQ(s.at(x, 16), s.at(x, 0)) << x;
    }
    // The comparisons above would also hold for blank or solid rows, which count 0 and 80 here.
    // The two bounds make sure that the row is really dashed.
    EXPECT_GT(ink, 20);
    EXPECT_LT(ink, 60);
}

TEST_F(LegacyFill, LatticeRowsAndSpacingFloors) {
    Sheet s(120, 120);
    TfillDraw f;
    dotFill(f, 20, 0);
    // No clip is set, and the expected dots go past the 100 x 100 box, for instance to x = 110 and
    // to the row at y = 104.
    f.Draw(s.cv(), {0, 0, 100, 100});
    std::set<std::pair<int32_t, int32_t>> drawn;
    std::set<std::pair<int32_t, int32_t>> expected;
    for (int32_t y = 0; y < 120; ++y)
        for (int32_t x = 0; x < 120; ++x)
            if (s.at(x, y) != 0xFFFFFF)
                drawn.insert({x, y});
    // Rows sqrt 3 / 2 x 20 apart, odd rows shifted by half the pitch.
    for (int32_t n = 0; n < 7; ++n) {
        // Rounded to whole pixels the rows fall at 0, 17, 35, 52, 69, 87 and 104. An eighth would
        // be at 121, off the sheet.
        const auto y = static_cast<int32_t>(std::nearbyint(n * std::sqrt(3.0) / 2 * 20));
        for (int32_t x = n % 2 ? 10 : 0; x < 120; x += 20)
            if (y < 120)
                expected.insert({x, y});
    }
    // Comparing whole sets catches stray dots as well as missing ones.
    EXPECT_EQ(drawn, expected);

    // A dot spacing of 1 is raised to 3. For symbols, type 9, the pitch comes from symbol1 and its
    // spacing of 2 is raised to 6. The row distance p2 follows the raised value, about 5.2.
    dotFill(f, 1, 0);
    EXPECT_DOUBLE_EQ(f.getPitch().d, 3);
    f.filltype = 9;
    f.symbol1->spacing = 2;
    EXPECT_DOUBLE_EQ(f.getPitch().d, 6);
    EXPECT_DOUBLE_EQ(f.getPitch().p2, std::sqrt(3.0) / 2 * 6);
}

TEST_F(LegacyFill, JitterIsTheSameAtEveryDraw) {
    Sheet a(120, 120);
    Sheet b(120, 120);
    Sheet still(120, 120);
    TfillDraw f;
    dotFill(f, 12, 50);
    f.dotsize = 2;
    f.dotsizerandomness = 40;
    f.Draw(a.cv(), {0, 0, 120, 120});
    f.Draw(b.cv(), {0, 0, 120, 120});
    EXPECT_TRUE(samePixels(a.pic(), b.pic()));
    // The third sheet has no jitter and must differ. Otherwise the comparison above would also
    // pass for a fill that ignores both randomness settings.
    f.randomness = 0;
    f.dotsizerandomness = 0;
    f.Draw(still.cv(), {0, 0, 120, 120});
    EXPECT_FALSE(samePixels(a.pic(), still.pic()));
}

TEST_F(LegacyFill, SpillOutDrawsWholeSymbolsOfCentresInside) {
    for (const bool spill : {false, true}) {
        Sheet s(100, 100);
        TfillDraw f;
        f.filltype = 9;
        f.opacity = 0;
        f.symbol1->load(nullptr);
        // Size and spacing are set after load, so nothing that load writes can replace them.
        f.symbol1->size = 12;
        f.symbol1->spacing = 20;
        f.symbolsspillout = spill;
        Ttrans clip;
        // The clip equals the polygon and is in force during Draw, so symbols can only spill out
        // if the fill gets past the clip itself.
        clip.clip(s.cv(), 30, 30, 70, 70);
        f.Draw(s.cv(), {30, 30, 70, 70});
        clip.unclip();
        const TRect ink = inkBox(s.pic());
        ASSERT_FALSE(ink.isEmpty());
        if (spill) {
            // The symbols centred at x = 30 reach 6 pixels left of the clip; none centred
            // outside it is drawn, so nothing reaches further.
            EXPECT_LT(ink.left, 30);
            // The seventh pixel is a margin for rounding: a symbol of size 12 reaches 6 from its
            // centre.
            EXPECT_GE(ink.left, 30 - 7);
            EXPECT_LE(ink.right, 70 + 7);
            EXPECT_GE(ink.top, 30 - 7);
        } else {
            EXPECT_GE(ink.left, 30);
            EXPECT_LE(ink.right, 70);
        }
    }
}

TEST_F(LegacyFill, EdgeBandInsideOrStraddling) {
    struct Case {
        int32_t width;
        // False keeps the band inside the polygon, where half the width shows (4 of 8). True lets
        // it straddle the edge and the full 8 show. A width of 0 draws no band.
        bool out;
        int32_t band; // reddened pixels on the row through the left edge
    } cases[] = {{8, false, 4}, {8, true, 8}, {0, true, 0}};
    for (const Case& c : cases) {
        Sheet s(100, 100);
        TfillDraw f;
        f.edgewidth = c.width;
        f.edgeOut = c.out;
        f.edgecolour = kRed;
        f.edgeopacity = 100;
        f.DrawPerimeter(s.cv(), {20, 20, 80, 80});
        int32_t n = 0;
        int32_t first = 100;
        // Stopping at x = 49 leaves out the band on the right edge, at 80. White has a green part
        // of 255 and pure red one of 0, so a value below 128 counts as reddened.
        for (int32_t x = 0; x < 50; ++x)
            if (((s.at(x, 50) >> 8) & 0xFF) < 128) {
                ++n;
                first = std::min(first, x);
            }
        EXPECT_EQ(n, c.band) << c.width << " " << c.out;
        // The inner band must begin on the polygon's edge itself and so cover columns 20 to 23.
        if (c.band == 4) {
            EXPECT_EQ(first, 20);
        }
    }
}

TEST_F(LegacyFill, AGradedEdgeBandOfAnyWidthIsDrawn) {
    // A graded band of 6 pixels reddens the edge and fades outwards; one of a million pixels (a
    // style file's width) covers the whole sheet, in as many strokes as there are greys.
    const struct {
        int32_t width;
        // A white point of {-1, -1} means that no place on the sheet may stay white.
        TPoint red, white;
    } cases[] = {{6, {20, 50}, {10, 50}}, {1 << 20, {2, 2}, {-1, -1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        Sheet s(100, 100);
        TfillDraw f;
        f.edgewidth = c.width;
        f.edgegraded = true;
        f.edgeOut = true;
        f.edgecolour = kRed;
        f.edgeopacity = 100;
        f.DrawPerimeter(s.cv(), {20, 20, 80, 80});
        // The green part falls from 255 on white towards 0 as the red gets stronger.
        const auto green = [&](TPoint p) { return (s.at(p.x, p.y) >> 8) & 0xFF; };
        EXPECT_LT(green(c.red), 64);
        if (c.white.x >= 0) {
            EXPECT_EQ(s.at(c.white.x, c.white.y), 0xFFFFFF) << "beyond the band";
            EXPECT_EQ(s.at(50, 50), 0xFFFFFF) << "the middle";
        } else {
            EXPECT_LT(green({50, 50}), 64) << "the whole sheet";
        }
    }
}

TEST_F(LegacyFill, SecondFillOverTheFirst) {
    Sheet s(60, 60);
    TfillDraw f;
    f.filltype = 1;
    f.colour = kRed;
    f.opacity = 100;
    // f owns the second fill, so the reference below is valid for as long as f lives.
    f.secondFd = std::make_unique<TfillDraw>();
    TfillDraw& second = *f.secondFd;
    hatchFill(second, 6, 10);
    second.colour = -1; // no tint, still the pattern
    // hatchFill set the opacity to 0. At 100 it is the colour of -1 alone that holds back the
    // tint.
    second.opacity = 100;
    f.Draw(s.cv(), {0, 0, 40, 40});
    // Row 5 lies between two hatch lines, so the first fill must still show there. Rows 10 and 20
    // carry the second fill's lines.
    EXPECT_EQ(s.at(5, 5), kRed);
    EXPECT_EQ(s.at(5, 10), 0);
    EXPECT_EQ(s.at(5, 20), 0);
    EXPECT_EQ(s.at(50, 50), 0xFFFFFF);
}

TEST_F(LegacyFill, HugePolygonsCostWhatCanBeSeen) {
    const auto drawn = [](int32_t half, int32_t type) -> Tmeasure {
        return [half, type] {
            Sheet s(200, 200);
            TfillDraw f;
            if (type == 10)
                dotFill(f, 3, 30);
            else
                hatchFill(f, type, 3);
            f.edgewidth = 6;
            f.edgecolour = kRed;
            f.edgeopacity = 50;
            const TRect box{100 - half, 100 - half, 100 + half, 100 + half};
            // The sheet and the fill are built before the clock starts, so only the two drawing
            // calls are timed.
            const double took = cpuSeconds([&] {
                f.Draw(s.cv(), box);
                f.DrawPerimeter(s.cv(), box);
            });
            // The mask never grew beyond the canvas and the band.
            EXPECT_LE(f.graybm->width(), 200 + 2 * 6);
            return took;
        };
    };
    // The larger polygon is 100 times as wide and as high, yet may take less than 3 times as long.
    for (const int32_t type : {2, 4, 7, 10})
        expectRatioBelow(drawn(1000, type), drawn(100000, type), 3.0, 3,
                         "fill type " + std::to_string(type));
}

} // namespace
} // namespace qv::test::FillDraw_test
