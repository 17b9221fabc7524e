#include "bitmap/TbmSmooth.h"

#include "platform/gfx/Bitmap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::TbmSmooth_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

void put(Bitmap& bm, int32_t x, int32_t y, uint8_t r, uint8_t g, uint8_t b) {
    uint8_t* p = bm.scanLine(y) + x * 3;
    p[0] = b;
    p[1] = g;
    p[2] = r;
}

// The red channel of a row.
std::vector<int> redRow(const Bitmap& bm, int32_t y) {
    std::vector<int> v;
    for (int32_t x = 0; x < bm.width(); ++x)
        v.push_back(plat::gfx::getR(bm.pixel(x, y)));
    return v;
}

// A 2 x 1 source: black, white.
Bitmap blackWhite(PixelFormat f = PixelFormat::Bgr24) {
    Bitmap src(2, 1, f);
    src.setPixel(0, 0, 0x000000);
    src.setPixel(1, 0, 0xFFFFFF);
    return src;
}

// The branch is seen in the pixels: bilinear resampling of (black, white) into 4 pixels gives
// 0, 128 (127.5 to even), 255, 255 (past the right edge the neighbour is skipped); halftone
// stretching doubles each pixel.
TEST(TbmSmooth, BranchChoiceByMultiplyLimitAndSourceDepth) {
    struct Row {
        const char* name;
        double multiplyLimit;
        PixelFormat format;
        std::vector<int> want;
    } rows[] = {
        {"enlarged beyond the limit: bilinear", 1.0, PixelFormat::Bgr24, {0, 128, 255, 255}},
        {"within the limit: halftone", 2.0, PixelFormat::Bgr24, {0, 0, 255, 255}},
        {"8-bit source: halftone", 1.0, PixelFormat::Pal8, {0, 0, 255, 255}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TbmSmooth s;
        s.multiplyLimit = r.multiplyLimit;
        Bitmap src = blackWhite(r.format);
        Bitmap dst(4, 1, PixelFormat::Bgr24);
        s.Draw(dst, TRect{0, 0, 4, 1}, src, 2, 1);
        EXPECT_EQ(redRow(dst, 0), r.want);
    }
}

TEST(TbmSmooth, EqualSizeCopiesPixelForPixel) {
    Bitmap src(13, 7, PixelFormat::Bgr24);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 13; ++x)
            put(src, x, y, static_cast<uint8_t>(x * 17), static_cast<uint8_t>(y * 31), 99);
    Bitmap dst(20, 10, PixelFormat::Bgr24);
    TbmSmooth s;
    s.Draw(dst, TRect{5, 2, 18, 9}, src, 13, 7);
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 13; ++x)
            ASSERT_EQ(dst.pixel(x + 5, y + 2), src.pixel(x, y)) << x << "," << y;
}

// Same width, other height: the rows are stretched, not copied past the source's last row.
TEST(TbmSmooth, SameWidthOtherHeightIsStretched) {
    std::vector<uint8_t> rows(4 * 3 * 2, 0);
    for (int i = 12; i < 24; ++i)
        rows[static_cast<std::size_t>(i)] = 255; // second row white
    Bitmap dst(4, 4, PixelFormat::Bgr24);
    TbmSmooth s;
    s.Draw(dst, TRect{0, 0, 4, 4}, rows, 12, 4, 2);
    EXPECT_EQ(redRow(dst, 0), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(redRow(dst, 1), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(redRow(dst, 2), (std::vector<int>{255, 255, 255, 255}));
    EXPECT_EQ(redRow(dst, 3), (std::vector<int>{255, 255, 255, 255}));
}

// A target reaching outside the base bitmap: only the part inside is written, from the matching
// source offset (raw rows, and the masked path that reads the base as background).
TEST(TbmSmooth, TargetOutsideTheBaseIsClippedAndTheSourceOffset) {
    std::vector<uint8_t> rows(10 * 30);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const auto at = static_cast<std::size_t>(y * 30 + x * 3);
            rows[at] = static_cast<uint8_t>(y);
            rows[at + 1] = static_cast<uint8_t>(x);
            rows[at + 2] = 200;
        }
    for (bool masked : {false, true}) {
        SCOPED_TRACE(masked ? "masked" : "plain");
        Bitmap base(6, 5, PixelFormat::Bgr24);
        base.fillBytes(255);
        TbmSmooth s;
        if (masked)
            s.mask().m.opacity = 99; // the masked path, close to a copy
        s.Draw(base, TRect{-3, -2, 7, 8}, rows, 30, 10, 10);
        // Base (0, 0) shows source (3, 2): blue 2 and green 3; at 99 % over white they become
        // round(255 + (v - 255) x 0.99): 5 and 6.
        const int32_t c = base.pixel(0, 0);
        EXPECT_EQ(plat::gfx::getB(c), masked ? 5 : 2);
        EXPECT_EQ(plat::gfx::getG(c), masked ? 6 : 3);
        EXPECT_EQ(plat::gfx::getG(base.pixel(5, 4)), masked ? 10 : 8); // source column 8
    }
}

// A colour as red, green, blue.
struct Rgb {
    int r, g, b;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The background is (30, 20, 10).
TEST(TbmSmooth, ProcessPixelSettings) {
    struct Row {
        const char* name;
        maskRec m;
        Rgb pixel;
        Rgb want;
    } rows[] = {
        {"intensity 50 lightens black to 128", {.intensity = 50}, {0, 0, 0}, {128, 128, 128}},
        {"intensity 50 keeps white", {.intensity = 50}, {255, 255, 255}, {255, 255, 255}},
        {"at the white limit: background",
         {.whiteIsTransparent = true},
         {250, 251, 255},
         {30, 20, 10}},
        {"below the white limit: kept",
         {.whiteIsTransparent = true},
         {249, 255, 255},
         {249, 255, 255}},
        {"opacity 50 over the background", {.opacity = 50}, {200, 0, 0}, {115, 10, 5}},
        {"grey", {.grey = true}, {30, 60, 90}, {60, 60, 60}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TmaskBase mb;
        mb.m = row.m;
        mb.start();
        auto r = static_cast<uint8_t>(row.pixel.r);
        auto g = static_cast<uint8_t>(row.pixel.g);
        auto b = static_cast<uint8_t>(row.pixel.b);
        mb.ProcessPixel(0, 0, 30, 20, 10, r, g, b);
        EXPECT_EQ((Rgb{r, g, b}), row.want);
    }
}

TEST(TbmSmooth, MaskBitmapChoosesInnerOrOuterSettings) {
    Bitmap mono(8, 1, PixelFormat::Mono1);
    mono.setPixel(1, 0, 0xFFFFFF); // only column 1 inside
    TmaskBase mb;
    mb.setMono(&mono);
    mb.m.outerIntensity = 0; // outside: white
    mb.start();
    uint8_t r = 0, g = 0, b = 0;
    mb.ProcessPixel(1, 0, 0, 0, 0, r, g, b);
    EXPECT_EQ(r, 0);
    mb.ProcessPixel(2, 0, 0, 0, 0, r, g, b);
    EXPECT_EQ(r, 255);
    EXPECT_FALSE(mb.isWhite(9, 0)); // outside the mask bitmap
}

TEST(TbmSmooth, FadeRect) {
    Bitmap bm(4, 3, PixelFormat::Bgr24);
    bm.fillBytes(100);
    TbmSmooth::FadeRect(bm, TRect{-5, -5, 0, 0}, 0xFFFFFF, 0);
    EXPECT_EQ(bm.pixel(0, 0), plat::gfx::RGB(100, 100, 100));
    // Both edges are included; the part outside the bitmap is skipped.
    TbmSmooth::FadeRect(bm, TRect{2, 1, 10, 10}, plat::gfx::RGB(0, 0, 255), 100);
    EXPECT_EQ(bm.pixel(1, 1), plat::gfx::RGB(100, 100, 100));
    EXPECT_EQ(bm.pixel(2, 1), plat::gfx::RGB(0, 0, 255));
    EXPECT_EQ(bm.pixel(3, 2), plat::gfx::RGB(0, 0, 255));
    // 100 + (255 - 100) x 0.5 = 177.5, to even 178.
    TbmSmooth::FadeRect(bm, TRect{0, 0, 0, 0}, 0xFFFFFF, 50);
    EXPECT_EQ(plat::gfx::getR(bm.pixel(0, 0)), 178);
}

TEST(TbmSmooth, ZeroSourceWidthDrawsNothing) {
    Bitmap src(2, 1, PixelFormat::Bgr24);
    Bitmap dst(4, 1, PixelFormat::Bgr24);
    dst.fillBytes(7);
    TbmSmooth s;
    s.Draw(dst, TRect{0, 0, 4, 1}, src, 0, 1);
    EXPECT_EQ(dst.pixel(0, 0), plat::gfx::RGB(7, 7, 7));
}

} // namespace
} // namespace qv::TbmSmooth_test
