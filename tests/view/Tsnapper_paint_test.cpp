#include "SnapFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "foundation/ThitList.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"

#include <array>
#include <cstring>
#include <iostream>

namespace qv::test::Tsnapper_paint_test {
namespace {

using Bgr = std::array<uint8_t, 3>; // red, green, blue

class PaintTest : public SnapFixture {
protected:
    void SetUp() override {
        SnapFixture::SetUp();
        top = std::make_unique<TcanvasBitmap>(200, 100);
        fill(200);
        sn.setBm(&top->bitmap());
        sn.withProximity = false;
    }
    void fill(uint8_t grey) {
        plat::gfx::Bitmap& bm = top->bitmap();
        for (int32_t y = 0; y < bm.height(); ++y)
            std::memset(bm.scanLine(y), grey, 3 * static_cast<std::size_t>(bm.width()));
    }

public:
    [[nodiscard]] Bgr rgbAt(int32_t x, int32_t y) const {
        const uint8_t* p = top->bitmap().scanLine(y) + 3 * x;
        return {p[2], p[1], p[0]};
    }

protected:
    void setRgb(int32_t x, int32_t y, Bgr c) {
        uint8_t* p = top->bitmap().scanLine(y) + 3 * x;
        p[2] = c[0];
        p[1] = c[1];
        p[0] = c[2];
    }
    void draw() { sn.Draw(top->canvas()); }
    std::unique_ptr<TcanvasBitmap> top;
};

struct Box {
    int32_t x1, y1, x2, y2;
    friend bool operator==(const Box&, const Box&) = default;
};

std::ostream& operator<<(std::ostream& o, const Box& b) {
    return o << b.x1 << "," << b.y1 << " - " << b.x2 << "," << b.y2;
}

// The bounds of the pixels that differ from the grey background, and the pixels of one row.
Box changed(const PaintTest* t, Bgr grey);

TEST_F(PaintTest, MarksOfEachSnapKind) {
    constexpr Bgr red{255, 0, 0};
    constexpr Bgr dark{160, 0, 0};
    constexpr Bgr blue{0, 0, 255};
    constexpr Bgr yellow{255, 255, 0};
    constexpr Bgr cyan{0, 255, 255};
    constexpr Bgr grey{200, 200, 200};
    struct Case {
        const char* name;
        int32_t kind;
        bool atEnd;
        Box box;  // pixels changed
        Bgr edge; // the outline where row 50 meets the mark's left side
        int32_t edgeX;
        Bgr centre; // the mark's middle
    };
    // Mark at (50, 50), the screen cursor at (70, 50), the first vertex drawn at (50, 40).
    // Rectangles of a pen of width w cover the path from (l, t) to (r - 1, b - 1) widened by
    // w / 2 outwards and w / 2 - 1 inwards.
    const Case cases[] = {
        {"1 closing: circle 25 across, red 2", 1, false, {37, 38, 62, 62}, red, 37, grey},
        {"2 crossing: circle 13 across and a line to the cursor",
         2,
         false,
         {43, 44, 70, 56},
         red,
         43,
         red},
        {"3 vertex: square 13, red 2", 3, false, {43, 43, 56, 56}, red, 43, grey},
        {"3 at an end: pen 4 to x + 8", 3, true, {42, 42, 58, 58}, red, 42, grey},
        {"4 segment: square 9, dark red 2", 4, false, {45, 45, 54, 54}, dark, 45, grey},
        {"6 guide: yellow circle 6 across", 6, false, {47, 47, 52, 52}, dark, 47, yellow},
        {"7 closing guide: red here, yellow at the first vertex",
         7,
         false,
         {46, 36, 53, 53},
         dark,
         46,
         red},
        {"12 callout tip: square 13, dark red 2", 12, false, {43, 43, 56, 56}, dark, 43, grey},
        {"14 marker: square 12, blue 2", 14, false, {43, 43, 55, 55}, blue, 43, grey},
        {"17 guide through a vertex: cyan circle 8 across",
         17,
         false,
         {46, 46, 53, 53},
         dark,
         46,
         cyan},
    };
    for (const Case& c : cases) {
        fill(200);
        sn.snapType = c.kind;
        sn.snapXi = 50;
        sn.snapYi = 50;
        sn.snapG = &g;
        g.hits().isAnEnd = c.atEnd;
        view.cursorx = 70;
        view.cursory = 50;
        pxy = {{950, 2010}};
        draw();
        EXPECT_EQ(changed(this, grey), c.box) << c.name;
        EXPECT_EQ(rgbAt(c.edgeX, 50), c.edge) << c.name;
        EXPECT_EQ(rgbAt(c.edgeX - 1, 50), grey) << c.name;
        EXPECT_EQ(rgbAt(50, 50), c.centre) << c.name;
        if (c.kind == 7) {
            EXPECT_EQ(rgbAt(50, 40), yellow) << "the first vertex";
        }
    }
    fill(200);
    sn.snapType = 8;
    draw();
    EXPECT_EQ(changed(this, grey), (Box{999, 999, -1, -1})) << "kind 8 draws nothing";
}

Box changed(const PaintTest* t, Bgr grey) {
    Box b{999, 999, -1, -1};
    for (int32_t y = 0; y < 100; ++y)
        for (int32_t x = 0; x < 200; ++x)
            if (t->rgbAt(x, y) != grey) {
                b.x1 = std::min(b.x1, x);
                b.y1 = std::min(b.y1, y);
                b.x2 = std::max(b.x2, x);
                b.y2 = std::max(b.y2, y);
            }
    return b;
}

TEST_F(PaintTest, GuidesAreDottedEvenPixelsDarkenedOddPixelsWhite) {
    // The perpendicular at the last vertex (120, 50) runs down the column; the pointer stands 30
    // pixels above it, so nothing else is drawn below row 50.
    sn.withGuides = true;
    view.tool = 7;
    pxy = {{1000, 2000}, {1020, 2000}};
    pointerAt(1020, 2030);
    draw();
    for (int32_t y = 51; y < 100; ++y) {
        const int32_t i = y - 50;
        const Bgr expected = i % 2 == 0 ? Bgr{160, 160, 160} : Bgr{255, 255, 255}; // 1 - 2 x 10 %
        EXPECT_EQ(rgbAt(120, y), expected) << "pixel " << i;
        EXPECT_EQ(rgbAt(119, y), (Bgr{200, 200, 200}));
    }
    EXPECT_DOUBLE_EQ(sn.px1, 1020);
    EXPECT_DOUBLE_EQ(sn.py1, 2000 - 700);
}

TEST_F(PaintTest, AProximityVertexAtHalfTheRadiusIsBlendedHalfway) {
    fill(100);
    sn.prox = {xyzrec{1000, 2000, 0.5}};
    setRgb(101, 51, {255, 0, 0});
    draw();
    // Inner 2 x 2 pixels towards yellow, the ring round them towards blue, pure red kept.
    EXPECT_EQ(rgbAt(100, 50), (Bgr{178, 178, 50}));
    EXPECT_EQ(rgbAt(101, 50), (Bgr{178, 178, 50}));
    EXPECT_EQ(rgbAt(100, 51), (Bgr{178, 178, 50}));
    EXPECT_EQ(rgbAt(101, 51), (Bgr{255, 0, 0}));
    EXPECT_EQ(rgbAt(99, 49), (Bgr{50, 50, 178}));
    EXPECT_EQ(rgbAt(102, 52), (Bgr{50, 50, 178}));
    EXPECT_EQ(rgbAt(98, 50), (Bgr{100, 100, 100}));
    EXPECT_EQ(rgbAt(103, 50), (Bgr{100, 100, 100}));
    // Near the bitmap's corner the pixels outside are skipped.
    sn.prox = {xyzrec{900, 2050, 0}};
    draw();
    EXPECT_EQ(rgbAt(0, 0), (Bgr{255, 255, 0}));
}

TEST_F(PaintTest, TheLocalGridIsSolidEveryTenthLineDottedOtherwiseAndFadesOut) {
    // A grid of 1 m at 1 m a pixel is drawn every 10 m: x = 1000 (k = 100) is a solid column
    // at pixel 100, x = 1010 (k = 101) a dotted one.
    sn.setGrid(1);
    ASSERT_EQ(sn.gridstep, 10);
    sn.rawCursorx = 100;
    sn.rawCursory = 50;
    draw();
    // Rows 50 + 10 k are the horizontal lines; row 83 lies between them.
    EXPECT_EQ(rgbAt(100, 83), (Bgr{133, 133, 133})) << "r 33: 0.5 + 0.165";
    EXPECT_EQ(rgbAt(100, 84), (Bgr{134, 134, 134})) << "solid: even x + y drawn too";
    EXPECT_EQ(rgbAt(110, 83), (Bgr{134, 134, 134})) << "dotted, x + y odd, r 34.48";
    EXPECT_EQ(rgbAt(110, 84), (Bgr{200, 200, 200})) << "dotted, x + y even";
    EXPECT_EQ(rgbAt(105, 83), (Bgr{200, 200, 200})) << "between lines";
    EXPECT_EQ(rgbAt(199, 50), (Bgr{199, 199, 199})) << "row 50 (y = 2000, k = 200), r 99";
    EXPECT_EQ(rgbAt(0, 50), (Bgr{200, 200, 200})) << "r 100 is outside";
    sn.withGuides = true;
    fill(200);
    draw();
    EXPECT_EQ(rgbAt(100, 80), (Bgr{200, 200, 200})) << "no local grid with guides";
}

TEST_F(PaintTest, AGridSetCloseInStillDrawsFewLinesAfterZoomingFarOut) {
    view.setmp(0.001);
    sn.setGrid(0.01);
    ASSERT_DOUBLE_EQ(sn.gridstep, 0.01);
    // No setBm since: the step drawn coarsens to 10 km lines at 1 km a pixel.
    view.setmp(1000);
    view.centrex = 0;
    view.centrey = 0;
    sn.rawCursorx = 100;
    sn.rawCursory = 50;
    draw();
    EXPECT_EQ(rgbAt(100, 63), (Bgr{113, 113, 113})) << "the column x = 0, r 13";
    EXPECT_EQ(rgbAt(105, 63), (Bgr{200, 200, 200})) << "no line between";
    // A view at a coordinate too large to count lines in draws none and ends.
    view.centrex = 1e300;
    fill(200);
    draw();
    EXPECT_EQ(rgbAt(100, 63), (Bgr{200, 200, 200}));
}

TEST_F(PaintTest, TheTapeLabelFlipsLeftAtTheRightEdge) {
    sn.withDistance = true;
    view.tool = 7;
    pxy = {{1000, 2000}};
    // The label's yellow box: its first and last columns in the rows above the label's
    // bottom (32 pixels below the pointer).
    const auto labelColumns = [&](double x) {
        fill(100);
        pointerAt(x, 2030);
        draw();
        int32_t first = 999, last = -1;
        for (int32_t y = 40; y <= 52; ++y)
            for (int32_t xx = 0; xx < 200; ++xx)
                if (rgbAt(xx, y)[2] < 100 && rgbAt(xx, y)[0] > 150) {
                    first = std::min(first, xx);
                    last = std::max(last, xx);
                }
        return std::pair{first, last};
    };
    const auto [f1, l1] = labelColumns(920);
    EXPECT_EQ(f1, view.cursorx + 32) << "right of the pointer";
    const auto [f2, l2] = labelColumns(1090);
    EXPECT_LT(f2, view.cursorx) << "moved left of the pointer";
    EXPECT_LT(l2, view.cursorx + 32);
    EXPECT_GT(l1 - f1, 20);
    EXPECT_EQ(l2 - f2, l1 - f1) << "the same text";
    EXPECT_FALSE(sn.lastTapeLength.empty());
}

TEST_F(PaintTest, NoBearingLabelAtSixtyPixelsOneAtSixtyOne) {
    view.tool = 15;
    pxy = {{920, 2000}};
    const auto labelled = [&](double x) {
        fill(100);
        pointerAt(x, 2000);
        draw();
        int32_t n = 0;
        for (int32_t y = 40; y <= 60; ++y)
            for (int32_t xx = 40; xx <= 60; ++xx)
                if (rgbAt(xx, y)[0] > 150)
                    ++n;
        return n;
    };
    EXPECT_EQ(labelled(980), 0);
    EXPECT_GT(labelled(981), 20);
    EXPECT_EQ(labelled(920), 0) << "on the last vertex: no bearing";
}

TEST_F(PaintTest, TheDetailedZoomBanner) {
    draw();
    EXPECT_EQ(rgbAt(6, 6), (Bgr{200, 200, 200}));
    sn.savedView.scale = 2500;
    draw();
    EXPECT_EQ(rgbAt(6, 6), (Bgr{255, 255, 0}));
    int32_t dark = 0;
    for (int32_t y = 8; y < 20; ++y)
        for (int32_t x = 10; x < 100; ++x)
            if (rgbAt(x, y)[0] < 80)
                ++dark;
    EXPECT_GT(dark, 20) << "the text";
}

} // namespace
} // namespace qv::test::Tsnapper_paint_test
