#pragma once

#include "foundation/UiFixture.h"

#include "bitmap/TosDraw.h"
#include "controls/r_edit.h"
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace qv::test {

// The services object on the headless backend with the bitmap services, the control library's
// start-up values and a shown borderless form of 400 x 300 at the screen's top left (so client
// points of the form are screen points).
class ControlsFixture : public UiFixture {
protected:
    void SetUp() override {
        registerBitmapServices();
        UiFixture::SetUp();
        r_edit::initialization();
        form = shownForm(400, 300);
    }
    void TearDown() override {
        form.reset();
        r_edit::finalization();
        UiFixture::TearDown();
    }
    [[nodiscard]] plat::gfx::Bitmap shot() const {
        plat::gfx::Bitmap out;
        EXPECT_TRUE(hb->capture(*form, out));
        return out;
    }
    void moveTo(int32_t x, int32_t y) {
        hb->mouseMove(x, y);
        app->processMessages();
    }
    void down() {
        hb->mouseDown();
        app->processMessages();
    }
    void up() {
        hb->mouseUp();
        app->processMessages();
    }

    std::unique_ptr<plat::ui::TForm> form;
};

// Writes the picture to build/.../test-output and compares it with tests/data/<name>: a pixel
// differs when a channel is off by more than `channelTolerance`; the count of differing pixels
// is returned (-1 when the golden image is missing or of another size, with a failure noted).
inline int goldenDifference(const plat::gfx::Bitmap& picture, const std::string& name,
                            int channelTolerance) {
    const char* build = std::getenv("QV_BUILD_DIR");
    const std::filesystem::path out =
        (build ? std::filesystem::path(build) : std::filesystem::temp_directory_path()) /
        "test-output";
    std::filesystem::create_directories(out);
    EXPECT_TRUE(plat::backend::HeadlessBackend::savePng(picture, (out / name).string()));
    const char* data = std::getenv("QV_TEST_DATA");
    const std::filesystem::path goldenPath =
        (data ? std::filesystem::path(data)
              : std::filesystem::path(__FILE__).parent_path().parent_path() / "data") /
        name;
    plat::gfx::Bitmap golden;
    if (!plat::gfx::loadImage(goldenPath.string(), golden)) {
        ADD_FAILURE() << "no golden image; look at " << (out / name);
        return -1;
    }
    if (golden.width() != picture.width() || golden.height() != picture.height()) {
        ADD_FAILURE() << "golden image of another size; look at " << (out / name);
        return -1;
    }
    int differing = 0;
    for (int32_t y = 0; y < golden.height(); ++y)
        for (int32_t x = 0; x < golden.width(); ++x) {
            const int32_t a = golden.pixel(x, y);
            const int32_t b = picture.pixel(x, y);
            int d = 0;
            for (int shift : {0, 8, 16})
                d = std::max(d, std::abs(((a >> shift) & 0xFF) - ((b >> shift) & 0xFF)));
            differing += d > channelTolerance;
        }
    return differing;
}

} // namespace qv::test
