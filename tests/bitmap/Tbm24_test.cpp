/*
 * Checks polygon filling on a 24-bit bitmap by turning pixels into text and comparing it with what
 * the device context paints itself. Each fill test whitens the bitmap, selects a brush into its
 * context and then calls fillPolygon, which takes its colour from that brush. A last test checks
 * how a new bitmap is wired to itself.
 */
#include "bitmap/Tbm24.h"

#include "platform/gfx/Brush.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Region.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::Tbm24_test {
namespace {

// The pixels of a colour, row by row, as '#', others as '.'.
std::string picture(Tbm24& bm, Tbgr colour) {
    std::string s;
    for (int32_t row = 0; row < bm.fheight; ++row) {
        for (int32_t col = 0; col < bm.fwidth; ++col) {
            Tbgr c;
            bm.getPixel(col, row, c);
            s += c == colour ? '#' : '.';
        }
        s += '\n';
    }
    return s;
}

// What the device context's own polygon fill paints, for comparison.
std::string reference(const Tpoints& pts, const TiList& counts, int32_t w, int32_t h) {
    Tbm24 bm;
    bm.setsize(w, h);
    bm.fillAll(Tbgr{255, 255, 255});
    plat::gfx::DC* dc = bm.getBMdc();
    // Without a pen no outline is drawn, so the picture holds just the brush-filled pixels.
    dc->selectPen(plat::gfx::stockPen(plat::gfx::NULL_PEN));
    dc->selectBrush(plat::gfx::Brush::solid(0));
    if (counts.size() < 2)
        dc->polygon(pts);
    else
        dc->polyPolygon(pts, counts);
    return picture(bm, Tbgr{0, 0, 0});
}

TEST(Tbm24, FillPolygonChangesOnlyTheInside) {
    const Tpoints triangle{{1, 1}, {9, 2}, {3, 8}};
    Tbm24 bm;
    bm.setsize(10, 10);
    bm.fillAll(Tbgr{255, 255, 255});
    bm.getBMdc()->selectBrush(plat::gfx::Brush::solid(0x000000));
    bm.fillPolygon(triangle, {}, 100);
    const std::string inside = reference(triangle, {}, 10, 10);
    EXPECT_EQ(picture(bm, Tbgr{0, 0, 0}), inside);
    EXPECT_NE(inside.find('#'), std::string::npos);
    // The clip region is gone afterwards.
    plat::gfx::Region rgn;
    EXPECT_EQ(bm.getBMdc()->getClipRgn(rgn), 0);

    // Translucent: the same pixels at round(50 x 2.55) = 128 of red over white.
    bm.fillAll(Tbgr{255, 255, 255});
    // Brush colours keep red in the low byte, while Tbgr lists blue first. Blue and green become
    // 255 - 128 = 127, and red stays 255.
    bm.getBMdc()->selectBrush(plat::gfx::Brush::solid(0x0000FF));
    bm.fillPolygon(triangle, {}, 50);
    EXPECT_EQ(picture(bm, Tbgr{127, 127, 255}), inside);
}

TEST(Tbm24, FillPolygonWithRingsLeavesTheHole) {
    // Both rings run in the same direction, so the hole depends on alternate filling; a winding
    // fill would paint it.
    const Tpoints rings{{0, 0}, {8, 0}, {8, 8}, {0, 8}, {2, 2}, {6, 2}, {6, 6}, {2, 6}};
    const TiList counts{4, 4};
    Tbm24 bm;
    bm.setsize(10, 10);
    bm.fillAll(Tbgr{255, 255, 255});
    bm.getBMdc()->selectBrush(plat::gfx::Brush::solid(0x000000));
    bm.fillPolygon(rings, counts, 100);
    EXPECT_EQ(picture(bm, Tbgr{0, 0, 0}), reference(rings, counts, 10, 10));
    Tbgr hole;
    bm.getPixel(4, 4, hole);
    EXPECT_EQ(hole, (Tbgr{255, 255, 255}));

    // Rings that claim more points than there are draw nothing.
    bm.fillAll(Tbgr{255, 255, 255});
    // The counts add up to 9, but there are 8 points.
    bm.fillPolygon(rings, TiList{4, 5}, 100);
    EXPECT_EQ(picture(bm, Tbgr{0, 0, 0}).find('#'), std::string::npos);
}

TEST(Tbm24, ChangeSizeHandlerIsBound) {
    Tbm24 bm;
    EXPECT_TRUE(bm.onChangeSize.assigned());
    EXPECT_EQ(bm.onChangeSize.object(), &bm);
    // getRaw must return the object's own base part, not a copy.
    EXPECT_EQ(&bm.getRaw(), static_cast<TrawBitmap24*>(&bm));
}

} // namespace
} // namespace qv::Tbm24_test
