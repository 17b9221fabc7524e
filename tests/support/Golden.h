#pragma once

#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qv::test {

// The folder where tests leave pictures for a look: build/<preset>/test-output.
inline std::filesystem::path testOutputFolder() {
    const char* build = std::getenv("QV_BUILD_DIR");
    std::filesystem::path out =
        (build ? std::filesystem::path(build) : std::filesystem::temp_directory_path()) /
        "test-output";
    std::filesystem::create_directories(out);
    return out;
}

// Saves `image` under the test output folder by `name` and compares it with the golden image of
// that name in tests/data. A pixel differs when one of its channels is off by more than
// `channelTolerance`; at most `maxDifferingPerMille` pixels in a thousand may differ (text is
// antialiased, so exact equality is not asked of it).
inline void expectMatchesGolden(const plat::gfx::Bitmap& image, const std::string& name,
                                int channelTolerance, int maxDifferingPerMille) {
    const std::filesystem::path out = testOutputFolder() / name;
    ASSERT_TRUE(plat::backend::HeadlessBackend::savePng(image, out.string()));
    const char* data = std::getenv("QV_TEST_DATA");
    const std::filesystem::path goldenPath =
        (data ? std::filesystem::path(data)
              : std::filesystem::path(__FILE__).parent_path().parent_path() / "data") /
        name;
    plat::gfx::Bitmap golden;
    ASSERT_TRUE(plat::gfx::loadImage(goldenPath.string(), golden))
        << "no golden image; look at " << out;
    ASSERT_EQ(golden.width(), image.width());
    ASSERT_EQ(golden.height(), image.height());
    int64_t differing = 0;
    for (int32_t y = 0; y < golden.height(); ++y)
        for (int32_t x = 0; x < golden.width(); ++x) {
            const int32_t a = golden.pixel(x, y);
            const int32_t b = image.pixel(x, y);
            int d = 0;
            for (int shift : {0, 8, 16})
                d = std::max(d, std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)));
            differing += d > channelTolerance;
        }
    EXPECT_LE(differing * 1000, int64_t{golden.width()} * golden.height() * maxDifferingPerMille)
        << differing << " pixels differ from " << goldenPath << "; look at " << out;
}

} // namespace qv::test
