#pragma once

// Pictures compared with golden images kept under tests/data. The picture drawn is always written
// to test-output under the build folder (QV_BUILD_DIR) for a person to look at, and to make the
// golden image in the first place.

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/sys/System.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qv::test {

// build/<preset>/test-output, made when missing; beside the test program when QV_BUILD_DIR is not
// set (a program run by hand), never in a folder that other runs share.
inline std::filesystem::path testOutputFolder() {
    const char* build = std::getenv("QV_BUILD_DIR");
    std::filesystem::path out =
        (build ? std::filesystem::path(build)
               : std::filesystem::path(plat::executablePath()).parent_path()) /
        "test-output";
    std::filesystem::create_directories(out);
    return out;
}

inline std::string outputFolder() {
    return testOutputFolder().string();
}

inline std::string goldenFolder() {
    if (const char* data = std::getenv("QV_TEST_DATA"))
        return data;
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "data").string();
}

// Saves `shot` as `name` under the test output folder, then counts the pixels that differ from
// the golden image of that name: a pixel differs when a channel is off by more than `tolerance`.
// Fails the test and answers -1 when there is no golden image or its size differs.
[[nodiscard]] inline int64_t goldenDifference(const plat::gfx::Bitmap& shot,
                                              const std::string& name, int tolerance) {
    const std::filesystem::path out = testOutputFolder() / std::filesystem::path(name).filename();
    EXPECT_TRUE(plat::gfx::saveImage(out.string(), shot, plat::gfx::ImageFormat::Png));
    const std::filesystem::path goldenPath = std::filesystem::path(goldenFolder()) / name;
    plat::gfx::Bitmap golden;
    if (!plat::gfx::loadImage(goldenPath.string(), golden)) {
        ADD_FAILURE() << "no golden image " << goldenPath << "; look at " << out;
        return -1;
    }
    if (golden.width() != shot.width() || golden.height() != shot.height()) {
        ADD_FAILURE() << "golden image " << name << " is " << golden.width() << " x "
                      << golden.height() << ", the picture " << shot.width() << " x "
                      << shot.height();
        return -1;
    }
    int64_t differing = 0;
    for (int32_t y = 0; y < golden.height(); ++y)
        for (int32_t x = 0; x < golden.width(); ++x) {
            const int32_t a = golden.pixel(x, y);
            const int32_t b = shot.pixel(x, y);
            int d = 0;
            for (int shift : {0, 8, 16})
                d = std::max(d, std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)));
            differing += d > tolerance;
        }
    return differing;
}

// At most `maxDiffering` pixels may differ by more than `tolerance` in a channel.
inline void expectGolden(const plat::gfx::Bitmap& bm, const std::string& name, int tolerance,
                         int64_t maxDiffering) {
    const int64_t differing = goldenDifference(bm, name, tolerance);
    if (differing >= 0) {
        EXPECT_LE(differing, maxDiffering) << "compare " << outputFolder() << "/" << name
                                           << " with " << goldenFolder() << "/" << name;
    }
}

// As expectGolden with the allowance given per thousand pixels (antialiased text).
inline void expectMatchesGolden(const plat::gfx::Bitmap& image, const std::string& name,
                                int channelTolerance, int maxDifferingPerMille) {
    expectGolden(image, name, channelTolerance,
                 int64_t{image.width()} * image.height() * maxDifferingPerMille / 1000);
}

} // namespace qv::test
