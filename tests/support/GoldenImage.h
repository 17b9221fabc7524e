#pragma once

// Comparing a captured picture with a golden image kept under tests/data.

#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace qv::test {

// Saves `shot` as `name` under the build's test-output folder (for looking at, and for making
// the golden image in the first place), then counts the pixels that differ from the golden image
// of that name in the test data folder: a pixel differs when a channel is off by more than
// `tolerance`. Fails the test when there is no golden image or its size differs, answering -1.
[[nodiscard]] inline int goldenDifference(const plat::gfx::Bitmap& shot, const std::string& name,
                                          int tolerance) {
    const char* build = std::getenv("QV_BUILD_DIR");
    const std::filesystem::path out =
        (build ? std::filesystem::path(build) : std::filesystem::temp_directory_path()) /
        "test-output";
    std::filesystem::create_directories(out);
    EXPECT_TRUE(plat::backend::HeadlessBackend::savePng(shot, (out / name).string()));
    const char* data = std::getenv("QV_TEST_DATA");
    const std::filesystem::path goldenPath =
        (data ? std::filesystem::path(data)
              : std::filesystem::path(__FILE__).parent_path().parent_path() / "data") /
        name;
    plat::gfx::Bitmap golden;
    if (!plat::gfx::loadImage(goldenPath.string(), golden)) {
        ADD_FAILURE() << "no golden image " << goldenPath << "; look at " << (out / name);
        return -1;
    }
    if (golden.width() != shot.width() || golden.height() != shot.height()) {
        ADD_FAILURE() << "golden image " << name << " is " << golden.width() << " x "
                      << golden.height() << ", the picture " << shot.width() << " x "
                      << shot.height();
        return -1;
    }
    int differing = 0;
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

} // namespace qv::test
