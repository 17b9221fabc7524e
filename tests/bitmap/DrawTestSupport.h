#pragma once

#include "bitmap/TcanvasBitmap.h"
#include "bitmap/Tgradient.h"
#include "foundation/FoundationFixture.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/EmfRecords.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/gfx/Metafile.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace qv::test {

constexpr TColor rgb(int r, int g, int b) {
    return r | (g << 8) | (b << 16);
}

// A row of a bitmap as characters: each colour of `legend` as its character, any other as '?'.
inline std::string rowText(const plat::gfx::Bitmap& bm, int32_t y,
                           const std::map<TColor, char>& legend, int32_t x0 = 0, int32_t x1 = -1) {
    if (x1 < 0)
        x1 = bm.width();
    std::string s;
    for (int32_t x = x0; x < x1; ++x) {
        const auto it = legend.find(bm.pixel(x, y));
        s += it == legend.end() ? '?' : it->second;
    }
    return s;
}

inline std::string columnText(const plat::gfx::Bitmap& bm, int32_t x,
                              const std::map<TColor, char>& legend) {
    std::string s;
    for (int32_t y = 0; y < bm.height(); ++y) {
        const auto it = legend.find(bm.pixel(x, y));
        s += it == legend.end() ? '?' : it->second;
    }
    return s;
}

// Pixels that differ between two bitmaps of the same size.
inline int32_t differing(const plat::gfx::Bitmap& a, const plat::gfx::Bitmap& b) {
    int32_t n = 0;
    for (int32_t y = 0; y < a.height(); ++y)
        for (int32_t x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

// Pixels of one colour.
inline int32_t countColour(const plat::gfx::Bitmap& bm, TColor c) {
    int32_t n = 0;
    for (int32_t y = 0; y < bm.height(); ++y)
        for (int32_t x = 0; x < bm.width(); ++x)
            n += bm.pixel(x, y) == c;
    return n;
}

// An enhanced metafile whose frame is mmWidth x mmHeight (0.01 mm) on a 96 dpi reference
// device; with a fill colour (>= 0) a polygon fills its whole frame with it (exactly, for
// frames of whole pixels: multiples of 2540 / 96), without one it is empty.
inline plat::gfx::Metafile frameMetafile(int32_t mmWidth, int32_t mmHeight, TColor fill = -1) {
    using namespace plat::gfx;
    EmfHeader h;
    h.frame = {0, 0, mmWidth, mmHeight};
    h.devicePxX = h.devicePxY = 960;
    h.deviceMmX = h.deviceMmY = 254;
    h.handles = 2;
    std::string b;
    appendEmfHeader(b, h);
    uint32_t records = 2;
    auto put = [&](uint32_t type, std::initializer_list<uint32_t> v) {
        putU32(b, type);
        putU32(b, static_cast<uint32_t>(8 + 4 * v.size()));
        for (uint32_t x : v)
            putU32(b, x);
        ++records;
    };
    if (fill >= 0) {
        const auto w = static_cast<uint32_t>(mmWidth * 96 / 2540);
        const auto hgt = static_cast<uint32_t>(mmHeight * 96 / 2540);
        put(EMR_CREATEBRUSHINDIRECT, {1, BS_SOLID, static_cast<uint32_t>(fill), 0});
        put(EMR_SELECTOBJECT, {1});
        put(EMR_SELECTOBJECT, {kStockObjectFlag | NULL_PEN});
        put(EMR_POLYGON, {0, 0, w, hgt, 4, 0, 0, w, 0, w, hgt, 0, hgt});
    }
    appendEmfEof(b);
    patchU32(b, kEmfHeaderBytesOffset, static_cast<uint32_t>(b.size()));
    patchU32(b, kEmfHeaderRecordsOffset, records);
    Metafile mf;
    EXPECT_TRUE(mf.loadFromBytes(b));
    return mf;
}

// Switches the graphics layer's gradients and blends off for a test, and back on.
class WithoutGdiBlending {
public:
    WithoutGdiBlending() : saved_(gdiBlendingAvailable) { gdiBlendingAvailable = false; }
    ~WithoutGdiBlending() { gdiBlendingAvailable = saved_; }
    WithoutGdiBlending(const WithoutGdiBlending&) = delete;
    WithoutGdiBlending& operator=(const WithoutGdiBlending&) = delete;

private:
    bool saved_;
};

// A services object and a white drawing surface.
class DrawFixture : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        surface.fill(0xFFFFFF);
    }
    [[nodiscard]] const plat::gfx::Bitmap& bm() const { return surface.bitmap(); }
    TcanvasBitmap surface{40, 30};
};

} // namespace qv::test
