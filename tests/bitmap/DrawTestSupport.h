#pragma once

#include "bitmap/TcanvasBitmap.h"
#include "bitmap/Tgradient.h"
#include "foundation/FoundationFixture.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"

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

// Where pictures a person may look at go: $QV_BUILD_DIR/test-output.
inline std::string outputFolder() {
    const char* build = std::getenv("QV_BUILD_DIR");
    std::filesystem::path dir = build ? std::filesystem::path(build)
                                      : std::filesystem::temp_directory_path() / "quorvane-tests";
    dir /= "test-output";
    std::filesystem::create_directories(dir);
    return dir.string();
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
