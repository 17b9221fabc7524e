#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "support/Golden.h"
#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace qv::test {
namespace {

// The page drawing tool renders a sheet with a map at 1:50000 in a collar of type 5, a scale bar
// and a compass rose; the picture stays in the build's test output for a person to look at.
TEST(FurniturePage, TheToolDrawsCollarScaleBarAndRose) {
    TestHome home;
    const std::string out = outputFolder() + "/furniture_page.png";
    ASSERT_EQ(runProgramSplit({qv::test::buildFile(QV_PAGE_PNG),
                               goldenFolder() + "/page/furniture_page.txt", "2970", out},
                              home.path() + "out.txt", home.path() + "err.txt"),
              0)
        << slurp(home.path() + "err.txt");
    plat::gfx::Bitmap bm;
    ASSERT_TRUE(plat::gfx::loadImage(out, bm));
    ASSERT_EQ(bm.width(), 2970);
    ASSERT_EQ(bm.height(), 2100);
    // The map item's box starts 100 px in: the border of its outer collar runs there.
    EXPECT_EQ(bm.pixel(100, 1000), 0);
    // The inner collar is faded halfway to white over the placeholder map's white: white.
    EXPECT_EQ(bm.pixel(208, 1000), 0xFFFFFF);
    auto inkIn = [&](int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t colour) {
        int n = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x)
                n += colour < 0 ? bm.pixel(x, y) != 0xFFFFFF : bm.pixel(x, y) == colour;
        return n;
    };
    EXPECT_GT(inkIn(2300, 200, 2900, 350, 0), 500) << "the scale bar";
    EXPECT_GT(inkIn(2350, 600, 2850, 1100, 0x800000), 2000) << "the navy rose";
    EXPECT_EQ(inkIn(2300, 1200, 2900, 2000, -1), 0) << "nothing below them";
}

// At 1:5000 the figure of the 413000 m line stands above the top of the grid frame whole: its
// letters are drawn above the inner collar's outline (row 200, 4 px wide) and leave the rows
// just above that line clear.
TEST(FurniturePage, TopFiguresAt5000StandClearOfTheFrame) {
    TestHome home;
    const std::string out = outputFolder() + "/furniture_5000.png";
    ASSERT_EQ(runProgramSplit({qv::test::buildFile(QV_PAGE_PNG),
                               goldenFolder() + "/page/furniture_5000.txt", "2970", out},
                              home.path() + "out.txt", home.path() + "err.txt"),
              0)
        << slurp(home.path() + "err.txt");
    plat::gfx::Bitmap bm;
    ASSERT_TRUE(plat::gfx::loadImage(out, bm));
    // Figures are navy: blue well above red.
    auto figureInk = [&](int32_t top, int32_t bottom) {
        int n = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = 1100; x < 1210; ++x) {
                const auto c = static_cast<uint32_t>(bm.pixel(x, y));
                n += ((c >> 16) & 0xFF) > (c & 0xFF) + 60 ? 1 : 0;
            }
        return n;
    };
    EXPECT_EQ(bm.pixel(1300, 200), 0) << "the inner collar's outline";
    EXPECT_GT(figureInk(160, 194), 150) << "the figure above the frame";
    EXPECT_EQ(figureInk(194, 198), 0) << "nothing of it reaches the frame line";
}

// A page file with every kind of item and arrows of each head, straight and curved both ways, read
// through its sections. Text is antialiased by the platform's fonts: channels may differ by 48
// and 1.5 % of the pixels by more.
TEST(FurniturePage, EveryKindOfItemWithArrowsFromAPageFile) {
    TestHome home;
    const std::string out = outputFolder() + "/every_kind_page.png";
    ASSERT_EQ(runProgramSplit({qv::test::buildFile(QV_PAGE_PNG),
                               goldenFolder() + "/page/every_kind.template", "1188", out},
                              home.path() + "out.txt", home.path() + "err.txt"),
              0)
        << slurp(home.path() + "err.txt");
    plat::gfx::Bitmap bm;
    ASSERT_TRUE(plat::gfx::loadImage(out, bm));
    ASSERT_EQ(bm.width(), 1188);
    ASSERT_EQ(bm.height(), 840);
    // Arrows: a straight one ending in a blob on the map's right edge, the ring's stem.
    EXPECT_EQ(bm.pixel(658, 359), 0);
    // The PNG picture's red frame in its box, and the Word document's bold line in the middle of
    // its box (a picture that cannot be read shows its file name at the box's left instead).
    const auto count = [&](int32_t left, int32_t top, int32_t right, int32_t bottom, auto is) {
        int n = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x) {
                const auto c = static_cast<uint32_t>(bm.pixel(x, y));
                n += is(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF) ? 1 : 0;
            }
        return n;
    };
    EXPECT_GT(
        count(985, 325, 1135, 475,
              [](uint32_t r, uint32_t g, uint32_t b) { return r > 160 && g < 100 && b < 100; }),
        300)
        << "the PNG picture";
    EXPECT_GT(count(930, 662, 1030, 700,
                    [](uint32_t r, uint32_t g, uint32_t b) { return r < 96 && g < 96 && b < 96; }),
              150)
        << "the Word document";
    expectMatchesGolden(bm, "page/every_kind.png", 48, 15);
}

} // namespace
} // namespace qv::test
