// The basemap text drawer: the smallest height drawn, the height factor, the anchor moved by the
// vertical justification on a turned text, the halo's width, the ink's side of its anchor for
// every anchor position, and the font made again only after a change; the curve text's layout.
#include "support/BitmapInk.h"
#include "ukdata/UkTiles.h"
#include "ukdata/r_text2.h"

#include <cmath>
#include <numbers>

namespace qv::test {
namespace r_text2_test {
namespace {

// Pixels that are clearly ink (the text is black, antialiased at its edges).
plat::TRect darkBox(const plat::gfx::Bitmap& bm) {
    return pixelBox(bm, [](int32_t c) { return (c & 0xFF) < 128; });
}

class TextTest : public UkFixture {};

TEST_F(TextTest, TheHeightInPixelsDecidesWhetherATextIsDrawn) {
    struct Case {
        const char* name;
        double metres, mp, factor, pixels;
        bool drawn;
    };
    for (const Case& c : {Case{"5 m at 2 m a pixel", 5, 2, 1, 2.5, false},
                          Case{"5 m at 1 m a pixel", 5, 1, 1, 5, true},
                          Case{"10 m with factor 0.55", 10, 1, 0.55, 5.5, true},
                          Case{"7 m with factor 0.5", 7, 1, 0.5, 3.5, false}}) {
        UkView v(120, 60, c.mp, 0, 0);
        TsimpleText t;
        t.fiddleFactor = c.factor;
        t.setHeight(c.metres);
        t.setAnchor(4);
        t.Draw(v.view, 60, "HHH", 30);
        EXPECT_DOUBLE_EQ(t.pixels, c.pixels) << c.name;
        EXPECT_EQ(!inkBox(v.bitmap()).isEmpty(), c.drawn) << c.name;
    }
}

TEST_F(TextTest, TopAndMiddleJustificationMoveATurnedTextAcrossItsLine) {
    // Orientation 90 reads upwards; its top hangs to the right of the anchor line.
    const int32_t h = 20;
    auto inkLeft = [&](int32_t vjustify) {
        UkView v(200, 200, 1, 0, 0);
        TsimpleText t;
        t.setHeight(h);
        t.setOrient(90);
        t.vjustify = vjustify;
        t.Draw(v.view, 100, "HHH", 100);
        return inkBox(v.bitmap());
    };
    const plat::TRect base = inkLeft(8);
    ASSERT_FALSE(base.isEmpty());
    EXPECT_LT(base.right, 101) << "baseline at the anchor: the letters stand left of it";
    EXPECT_EQ(inkLeft(0).left - base.left, h);
    EXPECT_EQ(inkLeft(6).left - base.left, h / 2);
    EXPECT_EQ(inkLeft(0).top, base.top) << "only across the line";
}

TEST_F(TextTest, EveryAnchorPositionPutsTheInkOnItsSideOfTheAnchor) {
    const int32_t x = 100;
    const int32_t y = 60;
    for (int32_t position = 0; position <= 8; ++position) {
        UkView v(200, 120, 1, 0, 0);
        TsimpleText t;
        t.setHeight(16);
        t.setAnchor(position);
        t.Draw(v.view, x, "HEH", y);
        const plat::TRect ink = darkBox(v.bitmap());
        ASSERT_FALSE(ink.isEmpty()) << position;
        const int32_t centreX2 = ink.left + ink.right;
        const int32_t centreY2 = ink.top + ink.bottom;
        switch (position / 3) {
        case 0:
            EXPECT_GE(ink.left, x - 1) << position;
            EXPECT_LE(ink.left, x + 3) << position;
            break;
        case 1:
            EXPECT_NEAR(centreX2, 2 * x, 2) << position;
            break;
        default:
            EXPECT_LE(ink.right, x + 1) << position;
            EXPECT_GE(ink.right, x - 3) << position;
            break;
        }
        switch (position % 3) {
        case 0: // bottom: the baseline at the anchor
            EXPECT_EQ(ink.bottom, y) << position;
            break;
        case 1:
            EXPECT_NEAR(centreY2, 2 * y, 2) << position;
            break;
        default: // top: the capitals hang from the anchor
            EXPECT_NEAR(ink.top, y, 1) << position;
            break;
        }
    }
}

TEST_F(TextTest, TheHaloIsASixthOfTheHeightMadeEven) {
    struct Case {
        double pixels;
        int32_t width;
    };
    for (const Case& c : {Case{15, 2}, Case{18, 4}, Case{9, 2}, Case{21, 4}, Case{24, 4}})
        EXPECT_EQ(TsimpleText::haloWidth(c.pixels), c.width) << c.pixels;
    // The halo is drawn around the letters, in its colour, only when asked for: its pen
    // reaches half its width beyond the outline on every side.
    struct Drawn {
        double height;
        bool halo;
        int32_t beyond;
    };
    for (const Drawn& d : {Drawn{18, false, 0}, Drawn{15, true, 1}, Drawn{18, true, 2}}) {
        UkView v(200, 100, 1, 0, 0);
        TsimpleText t;
        t.setHeight(d.height);
        t.highLit = d.halo;
        t.highlightColour = 0x0000FF;
        t.Draw(v.view, 100, "HEH", 50);
        const plat::TRect text = t.Bounds(*v.canvas, 100, 50, "HEH");
        const plat::TRect red = pixelBox(v.bitmap(), [](int32_t c) { return c == 0x0000FF; });
        if (!d.halo) {
            EXPECT_TRUE(red.isEmpty());
            continue;
        }
        EXPECT_EQ(text.left - red.left, d.beyond) << d.height;
        EXPECT_EQ(red.right - text.right, d.beyond) << d.height;
        EXPECT_EQ(text.top - red.top, d.beyond) << d.height;
    }
}

TEST_F(TextTest, TheSameAnchorAgainKeepsAJustificationSetInBetween) {
    TsimpleText t;
    t.setAnchor(2);
    EXPECT_EQ(std::pair(t.hjustify, t.vjustify), std::pair(0, 0));
    t.hjustify = 6;
    t.setAnchor(2);
    EXPECT_EQ(t.hjustify, 6);
    t.setAnchor(7);
    EXPECT_EQ(std::pair(t.hjustify, t.vjustify), std::pair(2, 6));
    t.setAnchor(12);
    EXPECT_EQ(std::pair(t.hjustify, t.vjustify), std::pair(2, 6)) << "above 8 changes neither";
}

TEST_F(TextTest, TheFontIsMadeAgainOnlyAfterASettingChangedValue) {
    UkView v(200, 100, 1, 0, 0);
    TsimpleText t;
    t.setHeight(12);
    t.Draw(v.view, 50, "A", 50);
    t.Draw(v.view, 80, "B", 50);
    EXPECT_EQ(t.fontBuilds, 1);
    t.setHeight(12);
    t.setOrient(0);
    t.setBold(false);
    t.setname("Arial");
    t.Draw(v.view, 110, "C", 50);
    EXPECT_EQ(t.fontBuilds, 1) << "the same values again";
    t.setOrient(30);
    t.Draw(v.view, 140, "D", 50);
    EXPECT_EQ(t.fontBuilds, 2);
    v.view.setmp(0.5);
    t.Draw(v.view, 160, "E", 50);
    EXPECT_EQ(t.fontBuilds, 3) << "another view scale";
}

// ---- curve text

TEST_F(TextTest, TheCurveHoldsAHundredAndOneSharesThroughEveryVertex) {
    TstretchText s;
    const Txyvalues line{{0, 0}, {100, 0}, {150, 80}, {300, 60}};
    s.setXY(line);
    ASSERT_EQ(s.curve.size(), 101u);
    ASSERT_EQ(s.control.size(), line.size());
    EXPECT_EQ(s.control.front(), 0);
    EXPECT_EQ(s.control.back(), 1);
    for (std::size_t k = 0; k < line.size(); ++k) {
        const xyrec p = s.getXY(s.control[k]);
        EXPECT_NEAR(p.x, line[k].x, 1e-9) << k;
        EXPECT_NEAR(p.y, line[k].y, 1e-9) << k;
        if (k > 0) {
            EXPECT_GT(s.control[k], s.control[k - 1]);
        }
    }
    EXPECT_EQ(s.curve.front().x, 0);
    EXPECT_EQ(s.curve.back().x, 300);
    // The curve is longer than the chords but not by much.
    double chords = 0;
    for (std::size_t k = 1; k < line.size(); ++k)
        chords += std::hypot(line[k].x - line[k - 1].x, line[k].y - line[k - 1].y);
    EXPECT_GE(s.length, chords);
    EXPECT_LT(s.length, chords * 1.1);
    // The direction at the middle of the first span is about east.
    EXPECT_NEAR(s.getDirection(s.control[1] / 2), 0, 0.2);
}

TEST_F(TextTest, CharactersAreSpacedAlongAStraightLineAnArcOrCollinearPoints) {
    TstretchText s;
    std::vector<TstretchText::TcharPlace> p;
    s.placeChars({{0, 0}, {100, 0}}, {10, 10, 10}, p);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(std::vector<double>({p[0].x, p[1].x, p[2].x}), std::vector<double>({5, 50, 95}));
    EXPECT_EQ(p[1].y, 0);
    EXPECT_EQ(p[1].angle, 0);

    // Three points on a circle of radius 50 about the origin.
    s.placeChars({{-50, 0}, {0, -50}, {50, 0}}, {8, 8, 8, 8, 8}, p);
    ASSERT_EQ(p.size(), 5u);
    for (const auto& c : p)
        EXPECT_NEAR(std::hypot(c.x, c.y), 50, 1e-9);
    EXPECT_LT(p[0].x, p[1].x);
    EXPECT_NEAR(p[2].x, 0, 1e-9) << "the middle character at the middle of the arc";
    EXPECT_NEAR(p[2].y, -50, 1e-9);
    EXPECT_NEAR(p[2].angle, 0, 1e-9) << "the tangent at the top of the arc runs east";
    // The first character sits 4 pixels of arc from the first point.
    EXPECT_NEAR(std::atan2(p[0].y, p[0].x), -std::numbers::pi + 4.0 / 50, 1e-9);

    s.placeChars({{0, 10}, {40, 10}, {100, 10}}, {10, 10}, p);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(std::vector<double>({p[0].x, p[0].y, p[1].x, p[1].y}),
              std::vector<double>({5, 10, 95, 10}));
}

} // namespace
} // namespace r_text2_test
} // namespace qv::test
