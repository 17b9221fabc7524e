#pragma once

// Pictures compared with a golden image in tests/data. The picture drawn is always written to
// test-output under the build folder (QV_BUILD_DIR) for a person to look at.

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qv::test {

inline std::string outputFolder() {
    const char* build = std::getenv("QV_BUILD_DIR");
    std::filesystem::path dir = build ? std::filesystem::path(build)
                                      : std::filesystem::temp_directory_path() / "quorvane-tests";
    dir /= "test-output";
    std::filesystem::create_directories(dir);
    return dir.string();
}

inline std::string goldenFolder() {
    if (const char* data = std::getenv("QV_TEST_DATA"))
        return data;
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "data").string();
}

// A pixel differs when a channel is off by more than `tolerance`; at most `maxDiffering`
// pixels may differ.
inline void expectGolden(const plat::gfx::Bitmap& bm, const std::string& name, int tolerance,
                         int maxDiffering) {
    using namespace plat::gfx;
    const std::string actualPath =
        outputFolder() + "/" + std::filesystem::path(name).filename().string();
    ASSERT_TRUE(saveImage(actualPath, bm, ImageFormat::Png));
    const std::string goldenPath = goldenFolder() + "/" + name;
    Bitmap golden;
    ASSERT_TRUE(loadImage(goldenPath, golden)) << "no golden image; look at " << actualPath;
    ASSERT_EQ(golden.width(), bm.width());
    ASSERT_EQ(golden.height(), bm.height());
    int differing = 0;
    for (int32_t y = 0; y < golden.height(); ++y)
        for (int32_t x = 0; x < golden.width(); ++x) {
            const int32_t a = golden.pixel(x, y);
            const int32_t b = bm.pixel(x, y);
            const int d = std::max({std::abs(getR(a) - getR(b)), std::abs(getG(a) - getG(b)),
                                    std::abs(getB(a) - getB(b))});
            differing += d > tolerance;
        }
    EXPECT_LE(differing, maxDiffering) << "compare " << actualPath << " with " << goldenPath;
}

} // namespace qv::test
