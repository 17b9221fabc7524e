#pragma once

#include "foundation/UiFixture.h"

#include "bitmap/TosDraw.h"
#include "controls/r_edit.h"
#include "platform/gfx/Bitmap.h"
#include "support/Golden.h"

#include <memory>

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
    // The part of the form's picture in the rectangle (form client points).
    [[nodiscard]] plat::gfx::Bitmap shotPart(const TRect& r) const {
        const plat::gfx::Bitmap full = shot();
        plat::gfx::Bitmap part(r.width(), r.height(), plat::gfx::PixelFormat::Bgr24);
        for (int32_t y = 0; y < r.height(); ++y)
            for (int32_t x = 0; x < r.width(); ++x)
                part.setPixel(x, y, full.pixel(r.left + x, r.top + y));
        return part;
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

} // namespace qv::test
