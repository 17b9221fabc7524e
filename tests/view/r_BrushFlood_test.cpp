// The brush flood raster on hand-worked fixtures: a 100 by 100 pixel view at one metre per
// pixel whose world x equals the pixel column and world y is 100 less the pixel row.

#include "topology/TopologyFixture.h"

#include "bitmap/TbitmapMono.h"
#include "foundation/Tview.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "view/TbrushFlood.h"

#include <cmath>
#include <vector>

namespace qv::r_BrushFlood_test {
namespace {

using test::TopologyFixture;

class BrushFloodTest : public TopologyFixture {
protected:
    void SetUp() override {
        TopologyFixture::SetUp();
        view = std::make_unique<Tview>();
        view->box = TRect{0, 0, 100, 100};
        view->centrex = 50;
        view->centrey = 50;
        view->setmp(1);
        bf = std::make_unique<TbrushFlood>();
        top.assign(300 * 100, 100);
        bf->setTop(top.data(), 300, 100);
    }
    void TearDown() override {
        bf.reset();
        view.reset();
        TopologyFixture::TearDown();
    }
    void addLine(const Txyvalues& xy) { lines.add(obLine, xy); }
    void brush(int x, int y, int r) {
        lines.updateBounds();
        bf->DrawBase(*view, &lines, nullptr);
        view->cursorx = x;
        view->cursory = y;
        bf->DrawBrush(*view, r);
    }
    // Whether the raster pixel of screen pixel (x, y) was reached.
    bool reached(int x, int y) {
        const int rx = (x - std::max(0, view->cursorx - radius)) * 3;
        const int ry = (y - std::max(0, view->cursory - radius)) * 3;
        return bf->mono3->isWhite(rx, ry);
    }
    const uint8_t* pixel(int x, int y) {
        return &top[static_cast<size_t>((100 - y - 1) * 300 + 3 * x)];
    }

    std::unique_ptr<Tview> view;
    std::unique_ptr<TbrushFlood> bf;
    std::vector<uint8_t> top;
    TgobArray lines;
    int radius = 10;
};

TEST_F(BrushFloodTest, DiscCutByALineReachesOneSideAndTints) {
    addLine({{50, 0}, {50, 100}}); // screen column 50
    brush(45, 50, radius);
    EXPECT_TRUE(reached(45, 50));
    EXPECT_TRUE(reached(38, 50));
    EXPECT_TRUE(reached(45, 42));
    EXPECT_FALSE(reached(52, 50)); // across the line
    EXPECT_FALSE(reached(45, 38)); // outside the disc
    // The preview blends by 0.35 towards (255, 200, 0): channels are stored blue, green, red.
    const uint8_t* in = pixel(45, 50);
    EXPECT_EQ(in[0], 65);
    EXPECT_EQ(in[1], 135);
    EXPECT_EQ(in[2], 154);
    const uint8_t* out = pixel(53, 50);
    EXPECT_EQ(out[0], 100);
    EXPECT_EQ(out[2], 100);
}

TEST_F(BrushFloodTest, SquareAtTheViewsEdgeIsCutToTheView) {
    brush(2, 50, radius);
    EXPECT_EQ(bf->mono3->width(), 12 * 3);
    EXPECT_EQ(bf->mono3->height(), 20 * 3);
    EXPECT_TRUE(bf->mono3->isWhite(2 * 3, 10 * 3));
    // Wholly off the view: an empty square reaches nothing and paints nothing.
    const std::vector<uint8_t> before = top;
    brush(-30, 50, radius);
    EXPECT_FALSE(bf->mono3->isWhite(0, 0));
    EXPECT_EQ(top, before);
    TpolyXyValues p;
    EXPECT_FALSE(bf->Flood(p));
}

TEST_F(BrushFloodTest, CursorOnALineReachesNothing) {
    addLine({{50, 0}, {50, 100}});
    brush(50, 50, radius);
    for (int y = 0; y < bf->mono3->height(); ++y)
        for (int x = 0; x < bf->mono3->width(); ++x)
            ASSERT_FALSE(bf->mono3->isWhite(x, y)) << x << " " << y;
    TpolyXyValues p;
    EXPECT_FALSE(bf->Flood(p));
}

TEST_F(BrushFloodTest, FloodInsideClosedLinesSnapsOntoThem) {
    addLine({{40, 45}, {40, 55}, {50, 55}, {50, 45}, {40, 45}});
    brush(45, 50, 20);
    TpolyXyValues p;
    ASSERT_TRUE(bf->Flood(p));
    ASSERT_EQ(p.size(), 1U);
    EXPECT_NEAR(std::fabs(lineman->area(p)), 100, 1e-9);
    for (const xyrec& v : p[0])
        EXPECT_TRUE(v.x == 40 || v.x == 50 || v.y == 45 || v.y == 55) << v.x << " " << v.y;
}

TEST_F(BrushFloodTest, HolesOnlyWithIslands) {
    addLine({{30, 40}, {30, 60}, {60, 60}, {60, 40}, {30, 40}});
    addLine({{44, 48}, {44, 52}, {48, 52}, {48, 48}, {44, 48}});
    for (const bool islands : {true, false}) {
        SCOPED_TRACE(islands);
        bf->withIslands = islands;
        brush(35, 50, 40);
        TpolyXyValues p;
        ASSERT_TRUE(bf->Flood(p));
        EXPECT_EQ(p.size(), islands ? 2U : 1U);
        EXPECT_NEAR(std::fabs(lineman->area(p[0])), 600, 1e-9);
    }
}

TEST_F(BrushFloodTest, FloodThatOnlyTouchesALineGivesNoDegeneratePolygon) {
    addLine({{50, 0}, {50, 100}});
    brush(45, 50, radius);
    // Every vertex on the disc's edge goes; what is left on the line is no polygon.
    TpolyXyValues p;
    EXPECT_FALSE(bf->Flood(p));
    EXPECT_TRUE(p.empty());
}

// The brush square's work raster, made a byte at a time, against the rule pixel by pixel: white
// outside the disc, the line raster's pixel inside it; for squares at every bit offset and cut at
// each edge of the view.
TEST_F(BrushFloodTest, TheWorkRasterIsTheLineRasterInsideTheDiscAndWhiteOutside) {
    for (int i = 0; i < 12; ++i)
        addLine({{3.0 + 8 * i, 0}, {97.0 - 7 * i, 100}});
    addLine({{0, 33}, {100, 61}});
    struct Case {
        int x, y, r;
    };
    for (const Case& c : std::vector<Case>{
             {50, 50, 10}, {51, 49, 13}, {3, 50, 9}, {97, 52, 11}, {40, 2, 7}, {60, 98, 20}}) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " r " + std::to_string(c.r));
        brush(c.x, c.y, c.r);
        const int k = bf->k;
        const int left = std::max(0, k * (c.x - c.r)), upper = std::max(0, k * (c.y - c.r));
        const double rr = k * c.r;
        int differ = 0;
        for (int y = 0; y < bf->mono2->height(); ++y)
            for (int x = 0; x < bf->mono2->width(); ++x) {
                const double dx = x + left - k * c.x, dy = y + upper - k * c.y;
                const bool want =
                    dx * dx + dy * dy > rr * rr || bf->mono1->isWhite(left + x, upper + y);
                differ += bf->mono2->isWhite(x, y) != want;
            }
        EXPECT_EQ(differ, 0);
        EXPECT_GT(bf->mono2->width(), 0);
    }
}

} // namespace
} // namespace qv::r_BrushFlood_test
