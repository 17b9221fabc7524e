#include "LayersFixture.h"

#include "foundation/TQVini.h"
#include "foundation/Tunits.h"
#include "project/Tlayer.h"
#include "project/Tlayers.h"
#include "support/Golden.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace qv::test {
namespace {

class GridTest : public LayersFixture {
protected:
    void SetUp() override {
        LayersFixture::SetUp();
        live.LoadAsLive(path("live.dra"), "live", nullptr);
        live.showGrid = true;
        layers.livelayer = &live;
        layers.gridcolour = 0x0000FF; // red
    }
    // The columns of row `row` and the rows of column `col` that the grid changed.
    std::set<int32_t> changedColumns(int32_t row) {
        std::set<int32_t> s;
        for (int32_t x = 0; x < bm.width(); ++x)
            if (pixel(x, row) != Tbgr{255, 255, 255})
                s.insert(x);
        return s;
    }
    std::set<int32_t> changedRows(int32_t col) {
        std::set<int32_t> s;
        for (int32_t y = 0; y < bm.height(); ++y)
            if (pixel(col, y) != Tbgr{255, 255, 255})
                s.insert(y);
        return s;
    }
    Tlayer live;
    Tlayers layers;
};

// Lines 20 % of the way from white to red: (255, 204, 204); where two cross, 20 % again:
// green and blue 204 - 40.8 = 163.2 -> 163.
TEST_F(GridTest, GridLinesFallOnHandWorkedPixelsAtEachScale) {
    struct Case {
        const char* name;
        double scale;
        double centre;
        double step;
        std::set<int32_t> columns; // of row 1, also the rows of column 1 mirrored
        std::set<int32_t> rows;
    };
    const std::vector<Case> cases{
        // 1 : 4000 draws 100 m lines; 4 m a pixel, the view 800 .. 1200.
        {"scale 4000", 4000, 1000, 0, {25, 50, 75}, {25, 50, 75}},
        // 1 : 10000 draws 1 km lines; 10 m a pixel, the view 4550 .. 5550.
        {"scale 10000", 10000, 5050, 0, {45}, {55}},
        // A 10 m step is below 1000 / 20 and refused.
        {"10 m refused", 10000, 5050, 10, {45}, {55}},
        // 1 : 250000 draws 10 km lines; 250 m a pixel, the view 7500 .. 32500.
        {"scale 250000", 250000, 20000, 0, {10, 50, 90}, {10, 50, 90}},
    };
    for (const Case& c : cases) {
        makeView(100, c.centre, c.centre, c.scale / 1000);
        live.showgridstep = c.step;
        layers.DrawGrid(view);
        EXPECT_EQ(changedColumns(1), c.columns) << c.name;
        EXPECT_EQ(changedRows(1), c.rows) << c.name;
        const int32_t x = *c.columns.begin();
        const int32_t y = *c.rows.begin();
        EXPECT_EQ(pixel(x, 0), (Tbgr{204, 204, 255})) << c.name;
        EXPECT_EQ(pixel(x, 99), (Tbgr{204, 204, 255})) << c.name;
        EXPECT_EQ(pixel(0, y), (Tbgr{204, 204, 255})) << c.name;
        EXPECT_EQ(pixel(x, y), (Tbgr{163, 163, 255})) << c.name;
    }
}

TEST_F(GridTest, AFiftyMetreStepIsUsedAsSet) {
    makeView(100, 5050, 5050, 10);
    live.showgridstep = 50;
    layers.DrawGrid(view);
    // The first line is one step past the left edge's whole steps: 4600, column 5.
    std::set<int32_t> every5;
    for (int32_t x = 5; x < 100; x += 5)
        every5.insert(x);
    EXPECT_EQ(changedColumns(1), every5);
}

TEST_F(GridTest, NoLinesCloserThanTwoPixelsNorWhilePrinting) {
    // 50 m at 100 m a pixel: half a pixel apart.
    makeView(100, 5050, 5050, 99.999);
    live.showgridstep = 50;
    layers.DrawGrid(view);
    EXPECT_TRUE(changedColumns(1).empty());
    makeView(100, 5050, 5050, 10);
    live.showgridstep = 0;
    layers.printing = true;
    live.showCentre = true;
    layers.DrawGrid(view);
    EXPECT_TRUE(changedColumns(1).empty());
    EXPECT_TRUE(changedColumns(50).empty());
}

// A view far out, where adding a step to a coordinate no longer moves it, ends its walk.
TEST_F(GridTest, AViewAtAHugeCoordinateEndsItsGrid) {
    // 1e17 is 16 apart from its neighbouring doubles: a 5 m step added to it leaves it as it was.
    makeView(100, 1e17, -1e17, 1);
    live.showgridstep = 5;
    live.showGridNum = true;
    layers.DrawGrid(view);
    EXPECT_LE(changedColumns(1).size(), 101u);
}

// The centre cross: dotted red lines 40 pixels each way, on the screen only.
TEST_F(GridTest, TheCentreMarkIsDrawnOnTheScreenOnly) {
    auto redInRow = [this](int32_t row) {
        int32_t n = 0;
        for (int32_t x = 0; x < bm.width(); ++x)
            n += pixel(x, row) == Tbgr{0, 0, 255} ? 1 : 0;
        return n;
    };
    live.showGrid = false;
    live.showCentre = true;
    makeView(200, 0, 0);
    view.setppmm(os->getppmm());
    layers.DrawGrid(view);
    // Every other pixel of the 80 from 60 to 139 (the last left out), the crossing perhaps
    // taken by the vertical line.
    EXPECT_GE(redInRow(100), 39);
    EXPECT_LE(redInRow(100), 41);
    EXPECT_EQ(redInRow(100 - 45), 0);
    EXPECT_EQ(pixel(100 + 45, 100), (Tbgr{255, 255, 255}));
    makeView(200, 0, 0);
    view.setppmm(os->getppmm() * 2);
    layers.DrawGrid(view);
    EXPECT_EQ(redInRow(100), 0);
}

TEST_F(GridTest, TheWorstStoredValuesStillGiveASaneGridAndBlock) {
    for (const char* colour : {"-1", "2147483647", "red"}) {
        r_base::settings().writestring("live", "grid colour", colour);
        EXPECT_EQ(Tlayers().gridcolour, 0u) << colour;
    }
    r_base::settings().writestring("live", "grid colour", "16711680");
    EXPECT_EQ(Tlayers().gridcolour, 0xFF0000u);
    // Steps from a hand-edited file: huge gives no line in view, negative the default.
    makeView(100, 5050, 5050, 10);
    live.showgridstep = 1e300;
    layers.DrawGrid(view);
    EXPECT_TRUE(changedColumns(1).empty());
    live.showgridstep = -5;
    layers.DrawGrid(view);
    EXPECT_EQ(changedColumns(1), std::set<int32_t>{45});
    // A font size that is no number starts again at 2.6 mm; a huge one shrinks from the
    // view's height.
    for (double size : {std::nan(""), 1e9, -3.0}) {
        makeView(100, 0, 0);
        layers.copyrightmessages = "(c)";
        layers.copyrightFontSizeMM = size;
        layers.DrawCopyright(view);
        EXPECT_TRUE(std::isfinite(layers.copyrightFontSizeMM)) << size;
        EXPECT_LE(layers.copyrightFontSizeMM, 1e9);
    }
}

TEST_F(GridTest, GridLabelsMatchTheGoldenImage) {
    // 1 : 5000 at 4 pixels a millimetre: 1.25 m a pixel, the view 451450 .. 452050; labels
    // every 500 m fall at 451.5 km (451 and a smaller .500) and 452 km, over a 1 km line.
    ASSERT_EQ(Tunits::appropriateGrid(5000, 100), 500);
    makeView(480, 451750, 451750);
    view.setppmm(4);
    view.setscale(5000);
    live.showGridNum = true;
    layers.DrawGrid(view);
    // Text is smoothed: each channel may differ by 48, and at most 2 % of the pixels.
    const int64_t differing = goldenDifference(*bm.getBitmap(), "project/grid_labels.png", 48);
    EXPECT_LE(differing, 480 * 480 / 50);
    // The 452 km line at column 240 + 250 / 1.25 = 440 is blended, away from the labels.
    EXPECT_EQ(pixel(440, 240), (Tbgr{204, 204, 255}));
}

TEST_F(GridTest, CopyrightBlockMatchesTheGoldenImageAndShrinksToFit) {
    makeView(240, 0, 0);
    view.setppmm(4);
    bm.fillAll(Tbgr{120, 200, 160});
    layers.copyrightmessages =
        "Crown copyright and database rights 2026|A second line that is rather long for the box";
    layers.copyrightFontSizeMM = 0.5;
    layers.DrawCopyright(view);
    EXPECT_EQ(layers.copyrightFontSizeMM, 2.6);
    // The block faded over a green map, the text shrunk to fit.
    const int64_t differing = goldenDifference(*bm.getBitmap(), "project/copyright.png", 48);
    EXPECT_LE(differing, 240 * 240 / 50);
    // Nothing past the view's right edge less 3 mm was written on the block's rows.
    for (int32_t y = 200; y < 240; ++y)
        EXPECT_EQ(pixel(239, y), (Tbgr{120, 200, 160})) << y;
}

TEST_F(GridTest, CopyrightFadesSixtyPercentTowardsWhite) {
    makeView(120, 0, 0);
    view.setppmm(4);
    bm.fillAll(Tbgr{0, 100, 200});
    layers.copyrightmessages = ".";
    layers.copyrightFontSizeMM = 3;
    layers.DrawCopyright(view);
    // A corner of the block with no text: 0 -> 153, 100 -> 193, 200 -> 233.
    EXPECT_EQ(pixel(5, 112), (Tbgr{153, 193, 233}));
    // Beyond the block: untouched.
    EXPECT_EQ(pixel(100, 60), (Tbgr{0, 100, 200}));
    // With the world imagery's attribution alone the block still shows.
    makeView(120, 0, 0);
    bm.fillAll(Tbgr{0, 100, 200});
    layers.copyrightmessages.clear();
    layers.usingArcGIS = true;
    layers.DrawCopyright(view);
    // The long line shrinks to 1 point: lines 2 pixels high, the block from row 115 to 118.
    EXPECT_NE(pixel(2, 116), (Tbgr{0, 100, 200}));
    EXPECT_EQ(pixel(2, 110), (Tbgr{0, 100, 200}));
}

} // namespace
} // namespace qv::test
