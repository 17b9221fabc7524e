#include "StylesFixture.h"
#include "bitmap/Tbm24.h"
#include "foundation/TfontMan.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "styles/TFancyStyleData.h"
#include "styles/TgroupLabels.h"
#include "styles/TmicroStyle.h"
#include "support/BitmapInk.h"
#include "support/Golden.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::Labels_test {
namespace {

// A white 640 x 400 bitmap under a view of 4 pixels a millimetre at 1 : 1000 (a quarter metre
// a pixel) centred on the world origin, which is pixel (320, 200).
class LabelsTest : public StylesFixture {
protected:
    void SetUp() override {
        StylesFixture::SetUp();
        bm.setsize(640, 400);
        bm.fillWhite();
        canvas = std::make_unique<plat::gfx::Canvas>(bm.getBMdc());
        view.box = {0, 0, 640, 400};
        view.setppmm(4);
        view.setscale(1000);
        view.canvas = canvas.get();
        view.fbm24 = &bm;
        ms = std::make_unique<TmicroStyle>();
    }
    void TearDown() override {
        ms.reset();
        canvas.reset();
        r_microStyle::scaleForLegend = 0;
        StylesFixture::TearDown();
    }
    TRect ink() { return inkBox(*bm.getBitmap()); }
    std::vector<int32_t> pixels() {
        std::vector<int32_t> out;
        for (int32_t y = 0; y < bm.height(); ++y)
            for (int32_t x = 0; x < bm.width(); ++x)
                out.push_back(bm.getBitmap()->pixel(x, y));
        return out;
    }
    void label(const TmicroStyle::LabelLayout& l, const std::vector<std::string>& lines,
               TRect& box) {
        canvas->font().setName("Arial");
        canvas->font().setColor(0);
        ms->doDrawLabel(view, l, lines, nullptr, box);
    }

    Tbm24 bm;
    std::unique_ptr<plat::gfx::Canvas> canvas;
    Tview view;
    std::unique_ptr<TmicroStyle> ms;
};

TEST(LabelHectares, WholeHundredthsOfTheArea) {
    struct Case {
        double area;
        const char* whole;
        const char* digits;
    };
    const Case cases[] = {
        {12345.6, "1", ".23"}, {25000, "2", ".50"},     {10000, "1", ".00"},
        {23000, "2", ".30"},   {0, "0", ".00"},         {99.99, "0", ".00"},
        {100, "0", ".01"},     {1234567, "123", ".45"}, {9999.99, "0", ".99"},
    };
    for (const Case& c : cases) {
        std::string whole;
        std::string digits;
        r_microStyle::hectareParts(c.area, whole, digits);
        EXPECT_EQ(whole, c.whole) << c.area;
        EXPECT_EQ(digits, c.digits) << c.area;
    }
}

TEST_F(LabelsTest, LabelPoints) {
    struct Case {
        const char* name;
        int32_t type;
        Txyvalues part;
        int32_t mode;
        int32_t symbolType;
        double offsetYmm;
        double x, y;
        double labelx, labely;
    };
    const Case cases[] = {
        // 4 mm symbol at 4 px/mm: 8 pixels, then (10 + 13) / 2 = 11.5 pixels down.
        {"point below its symbol", obPoint, {{10, 20}}, 0, 1, 0, 10, 20 - 19.5 * 0.25, 0, 0},
        {"point without symbol", obPoint, {{10, 20}}, 0, 1000, 0, 10, 20, 0, 0},
        {"paper offset up", obPoint, {{10, 20}}, 0, 1000, 2, 10, 22, 0, 0},
        // One font height (10 px = 2.5 m) to the left of the direction: north of an eastward
        // line, and of a westward one too, whose text is flipped.
        {"mode 10100 eastward", obLine, {{0, 0}, {100, 0}}, 10100, 1, 0, 50, 2.5, 0, 2.5},
        {"mode 10100 westward", obLine, {{100, 0}, {0, 0}}, 10100, 1, 0, 50, 2.5, 0, 2.5},
        {"mode 10000 on the line", obLine, {{0, 0}, {100, 0}}, 10000, 1, 0, 50, 0, 0, 0},
        {"mode 1 at 50 percent", obLine, {{0, 0}, {0, 40}}, 1, 1, 0, 0, 20, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tgob g;
        g.fobtype = c.type;
        g.xy = {c.part};
        g.symbolMultiply = c.mode;
        g.tipx = 50;
        ms->fsd->symbolD.symbolType = c.symbolType;
        ms->fsd->symbolD.size = 4;
        ms->labelOffsetYmm = c.offsetYmm;
        double x = 0, y = 0;
        ms->getLabelXY(view, g, x, y, 1, 10);
        EXPECT_NEAR(x, c.x, 1e-9);
        EXPECT_NEAR(y, c.y, 1e-9);
        EXPECT_NEAR(g.labelx, c.labelx, 1e-9);
        EXPECT_NEAR(g.labely, c.labely, 1e-9);
    }
}

TEST_F(LabelsTest, LabelBoxes) {
    canvas->font().setName("Arial");
    canvas->font().setHeight(fontman->fontHeight(*canvas, 10));
    const int32_t w = std::max(canvas->textWidth("Upper line"), canvas->textWidth("Low"));
    struct Case {
        const char* name;
        int32_t hj, vj, panel, margin;
        TRect expected;
    };
    const Case cases[] = {
        // Two lines of 10 pixels: 10 x 1.3 + 10 = 23 high.
        {"left top, no panel", 0, 0, 0, 0, {100, 100, 100 + w, 123}},
        {"right bottom", 2, 8, 0, 0, {100 - w, 78, 100, 101}},
        {"centred", 6, 6, 0, 0, {100 - w / 2, 89, 100 - w / 2 + w, 112}},
        // A margin of 33 percent of 10 pixels: 3 on every side.
        {"panel with margin", 0, 0, 1, 33, {100, 100, 106 + w, 129}},
        // Circles ignore the justification: 4 h across about the anchor.
        {"circle", 0, 0, 4, 0, {80, 80, 120, 120}},
        {"split circle", 2, 8, 5, 0, {80, 80, 120, 120}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TmicroStyle::LabelLayout l;
        l.x = 100;
        l.y = 100;
        l.h = 10;
        l.hj = c.hj;
        l.vj = c.vj;
        l.panel = c.panel;
        l.margin = c.margin;
        TRect box;
        label(l, {"Upper line", "Low"}, box);
        EXPECT_EQ(box, c.expected);
        EXPECT_EQ(ms->lastInx, 100);
        EXPECT_EQ(ms->lastIny, 100);
    }
    // Panel type 6 is no label.
    TmicroStyle::LabelLayout none;
    none.panel = 6;
    TRect box{1, 1, 2, 2};
    bm.fillWhite();
    label(none, {"Hidden"}, box);
    EXPECT_TRUE(box.isEmpty());
    EXPECT_TRUE(ink().isEmpty());
}

TEST_F(LabelsTest, LabelsAnchoredFarOutsideTheViewDrawNothing) {
    // A label whose place lies far off the view arrives with a saturated screen position.
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    for (const auto& [x, y] : {std::pair{kMax, 100}, std::pair{kMin, 100}, std::pair{100, kMax},
                               std::pair{kMin, kMin}, std::pair{(1 << 28) + 1, 0}})
        for (const int32_t hj : {0, 2, 6}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y) + " hj " + std::to_string(hj));
            TmicroStyle::LabelLayout l;
            l.x = x;
            l.y = y;
            l.h = 12;
            l.hj = hj;
            l.vj = hj;
            l.panel = 1;
            l.margin = 20;
            l.tipType = 3;
            l.tx = 40;
            l.arrowSize = 10;
            l.arrowWidth = 2;
            TRect box{1, 1, 2, 2};
            label(l, {"Far away", "two lines"}, box);
            EXPECT_TRUE(box.isEmpty());
            EXPECT_TRUE(ink().isEmpty());
        }
}

TEST_F(LabelsTest, PointersWithoutADirectionDrawNothing) {
    // A grocer tip with no tip offset, and tips lying exactly at the box's centre (a left
    // justified label whose tip is half the box to the right): no arrow and no pointer, the
    // same pixels as a label without a tip.
    TmicroStyle::LabelLayout l;
    l.x = 200;
    l.y = 150;
    l.h = 12;
    l.hj = 6;
    l.vj = 6;
    l.panel = 2;
    l.margin = 20;
    l.panelColour = 0x80FFFF;
    l.arrowSize = 20;
    l.arrowWidth = 2;
    l.tipType = 8;
    TRect box;
    label(l, {"Market"}, box);
    const std::vector<int32_t> plain = pixels();
    const int32_t w = box.width();

    for (int32_t tip : {7, 3, 4, 5, 6, 2}) {
        SCOPED_TRACE(tip);
        bm.fillWhite();
        TmicroStyle::LabelLayout t = l;
        t.tipType = tip;
        if (tip != 7) {
            // Left justified: the box's centre is W div 2 right of the anchor.
            t.hj = 0;
            t.x = 200 - w / 2;
            t.tx = w / 2;
        }
        label(t, {"Market"}, box);
        EXPECT_TRUE(pixels() == plain);
    }
}

TEST_F(LabelsTest, LabelsWaitForTheLegendAndWidenThinArrows) {
    Tgob g;
    g.fobtype = obPoint;
    g.xy = {{{0, 0}}};
    // A tip far from the label, an arrow tip type and an arrow 0.1 mm wide.
    g.microstyle = {{1401, 3}, {1403, 10}};
    g.tipType = 3;
    TRect box;
    r_microStyle::scaleForLegend = 5000;
    EXPECT_FALSE(ms->DrawLabel(view, g, box, "Cross"));
    EXPECT_TRUE(ink().isEmpty());
    r_microStyle::scaleForLegend = 0;
    EXPECT_TRUE(ms->DrawLabel(view, g, box, "Cross"));
    EXPECT_FALSE(ink().isEmpty());
    EXPECT_DOUBLE_EQ(ms->fsd->captionD.arrow.linewidth, 0.2);
}

TEST_F(LabelsTest, CircleLabelsSitOnTheLabelPoint) {
    // A polygon's circle label: 2.5 mm at 4 px/mm is 10 pixels, the circle 40 across about
    // the seed; an empty caption shows "?".
    TgobArray fg;
    Tgob* g = fg.add(obPolygon, Txyvalues{{-20, -20}, {20, -20}, {20, 20}, {-20, 20}, {-20, -20}});
    for (const bool split : {false, true}) {
        SCOPED_TRACE(split);
        bm.fillWhite();
        g->seedx = 2147483647;
        TRect box;
        EXPECT_TRUE(ms->DrawCircleLabel(view, *g, box, split, 0.5, ""));
        int32_t x = 0, y = 0;
        view.screenXY(g->seedx, g->seedy, x, y);
        EXPECT_EQ(box, (TRect{x - 20, y - 20, x + 20, y + 20}));
        EXPECT_TRUE(ms->lastLabelCircle);
        const TRect drawn = ink();
        EXPECT_GE(drawn.left, x - 21);
        EXPECT_LE(drawn.right, x + 22);
        EXPECT_FALSE(drawn.isEmpty());
    }
}

// Squares of `side` metres with their lower left corners at (x, y).
Tgob* square(TgobArray& fg, double x, double y, double side, const std::string& caption) {
    Tgob* g = fg.add(obPolygon,
                     Txyvalues{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}});
    g->fcaption = caption;
    return g;
}

TEST_F(LabelsTest, GroupLabelsJoinEqualTexts) {
    TgobArray fg;
    square(fg, 0, 0, 10, "Oak");
    square(fg, 100, 0, 30, "Oak");
    square(fg, 0, 100, 20, "Ash");
    Tgob* hidden = square(fg, 50, 50, 10, "Oak");
    hidden->state = 128;
    Tgob* line = fg.add(obLine, Txyvalues{{0, 0}, {5, 5}});
    line->fcaption = "Oak";
    square(fg, 200, 0, 30, "Oak");

    TgroupLabels gl;
    gl.labelOptions = {1};
    gl.setg(&fg);
    ASSERT_EQ(gl.captions, (std::vector<std::string>{"Oak", "Ash"}));
    EXPECT_TRUE(gl.found);
    const TgroupLabel& oak = *gl.labels[0];
    ASSERT_EQ(oak.a.size(), 3u);
    EXPECT_EQ(oak.a[0].index, 0);
    EXPECT_EQ(oak.a[1].index, 1);
    EXPECT_EQ(oak.a[2].index, 5);
    // The first of the two largest.
    EXPECT_EQ(oak.largestIndex, 1);
    EXPECT_DOUBLE_EQ(oak.area, 100 + 900 + 900);

    gl.allowDuplicates = true;
    gl.setg(&fg);
    EXPECT_EQ(gl.captions.size(), 4u);
    EXPECT_TRUE(gl.found);
    TgobArray empty;
    gl.setg(&empty);
    EXPECT_FALSE(gl.found);

    // Decimals go at scales above 1250.
    Tgob& first = *fg.getItem(0);
    gl.labelOptions = {3, 26};
    gl.scale = 1250;
    gl.getCaption(first);
    EXPECT_EQ(gl.list, (std::vector<std::string>{"100.00m\u00b2", "0.01 ha"}));
    gl.scale = 1251;
    gl.getCaption(first);
    EXPECT_EQ(gl.list, (std::vector<std::string>{"100m\u00b2", "0.01 ha"}));
}

TEST_F(LabelsTest, GroupLabelBlendsByOpacity) {
    TgobArray fg;
    square(fg, -10, -10, 20, "Field");
    TgroupLabels gl;
    gl.labelOptions = {1};
    gl.setg(&fg);
    gl.fontMM = 2.5;
    // Type 0: the disc alone, 10 pixels high, so 20 pixels in radius about the seed.
    for (const auto& [opacity, expected] : {std::pair{100, 0xFF0000}, std::pair{50, 0xFF8080}}) {
        SCOPED_TRACE(opacity);
        bm.fillWhite();
        gl.Draw(view, 0xFF0000, 0, opacity, 2.5);
        const TgroupMember& m = gl.labels[0]->a[0];
        int32_t x = 0, y = 0;
        view.screenXY(m.labelx, m.labely, x, y);
        EXPECT_EQ(bm.getBitmap()->pixel(x + 5, y - 7), expected);
        EXPECT_EQ(bm.getBitmap()->pixel(x + 25, y), 0xFFFFFF);
    }
}

TEST_F(LabelsTest, GroupArrowsOnlyToMembersBeyondTwoAndAHalfLabelHeights) {
    // Labels 10 pixels high (2.5 m): an arrow needs a seed more than 25 pixels (6.25 m) away.
    // The larger square's seed is the label point; the smaller one lies 6 m or 7 m off.
    for (const auto& [offset, arrow] : {std::pair{6.0, false}, std::pair{7.0, true}}) {
        SCOPED_TRACE(offset);
        TgobArray fg;
        square(fg, -2, -2, 4, "Pond");
        square(fg, offset - 0.5, -0.5, 1, "Pond");
        TgroupLabels gl;
        gl.labelOptions = {1};
        gl.arrowType = 1;
        gl.setg(&fg);
        ASSERT_EQ(gl.labels.size(), 1u);
        bm.fillWhite();
        gl.Draw(view, 0xFFFFFF, 0, 100, 2.5);
        // Outside the label's circle of 20 pixels, towards the smaller square.
        const TRect right = pixelBox(*bm.getBitmap(), [](int32_t c) { return c != 0xFFFFFF; });
        EXPECT_EQ(right.right > 320 + 21, arrow) << right.right;
    }
}

TEST_F(LabelsTest, GroupLabelsGrowLinearlyWithThePolygons) {
    // Every polygon its own text: a scan of the labels per polygon would grow with the square.
    auto build = [](int n) {
        auto fg = std::make_unique<TgobArray>();
        for (int i = 0; i < n; ++i)
            square(*fg, (i % 100) * 20.0, (i / 100) * 20.0, 10, "plot " + std::to_string(i));
        return fg;
    };
    const auto small = build(2000);
    const auto large = build(8000);
    TgroupLabels gl;
    gl.labelOptions = {1};
    expectTimeRatioBelow([&] { gl.setg(small.get()); }, [&] { gl.setg(large.get()); }, 8.0, 3,
                         "setg over 2000 and 8000 polygons");
    EXPECT_EQ(gl.captions.size(), 8000u);
}

TEST_F(LabelsTest, LabelSheetMatchesTheGoldenImage) {
    // Panels, shadows, halos, every tip type, grocer pointers (upright and turned), circles and
    // split circles, and group labels with arrows to their other members.
    canvas->font().setName("Arial");
    struct Item {
        int32_t x, y, panel, tip, tx, ty;
        double angle;
        std::vector<std::string> lines;
        int32_t shadow = 0;
    };
    const Item items[] = {
        {60, 30, 1, 8, 0, 0, 0, {"Panel"}, 0},
        {170, 30, 2, 8, 0, 0, 0, {"Bordered", "two lines"}, 4},
        {300, 30, 3, 8, 0, 0, 0, {"Halo"}, 0},
        {60, 110, 2, 1, 40, 40, 0, {"Simple"}, 3},
        {170, 110, 1, 2, 40, 40, 0, {"Bubble"}, 0},
        {280, 110, 2, 3, 40, 40, 0, {"Arrow"}, 0},
        {390, 110, 2, 4, 40, 40, 0, {"Sharp"}, 0},
        {500, 110, 1, 5, 40, 40, 0, {"Blob"}, 0},
        {580, 60, 1, 6, -30, 30, 0, {"Ring"}, 0},
        {80, 230, 2, 7, 50, 50, 0, {"Grocer"}, 3},
        {230, 230, 2, 7, -40, 60, 0.4, {"Turned grocer"}, 0},
        {380, 220, 1, 3, 50, 50, 0.5, {"Turned", "panel"}, 4},
        {520, 230, 4, 3, -40, 60, 0, {"Circle"}, 0},
    };
    for (const Item& it : items) {
        TmicroStyle::LabelLayout l;
        l.x = it.x;
        l.y = it.y;
        l.h = 11;
        l.panel = it.panel;
        l.panelColour = 0xC0F0FF;
        l.opacity = it.panel == 1 ? 70 : 100;
        l.shadow = it.shadow;
        l.margin = 30;
        l.tx = it.tx;
        l.ty = it.ty;
        l.tipType = it.tip;
        l.arrowColour = 0x202080;
        l.arrowSize = 12;
        l.arrowWidth = 2;
        l.angle = it.angle;
        l.area = 12345.6;
        TRect box;
        label(l, it.lines, box);
    }
    TmicroStyle::LabelLayout split;
    split.x = 600;
    split.y = 200;
    split.h = 9;
    split.panel = 5;
    split.area = 12345.6;
    TRect box;
    label(split, {"Split"}, box);

    // Group labels: three plots of one name with arrows from the largest, a lone one as a
    // split circle.
    TgobArray fg;
    square(fg, -70, -46, 9, "Glebe");
    square(fg, -40, -42, 5, "Glebe");
    square(fg, -62, -28, 4, "Glebe");
    square(fg, 30, -46, 10, "Croft");
    TgroupLabels gl;
    gl.labelOptions = {1};
    gl.fontname = "Arial";
    gl.setg(&fg);
    gl.labelType = 2;
    gl.arrowType = 3;
    gl.Draw(view, 0xA0FFA0, 80);
    gl.labels.erase(gl.labels.begin());
    gl.captions.erase(gl.captions.begin());
    gl.arrowType = 5;
    gl.Draw(view, 0xFFD0A0, 3, 100, 3);
    expectGolden(*bm.getBitmap(), "styles/labels_golden.png", 24, 40);
}

} // namespace
} // namespace qv::test::Labels_test
