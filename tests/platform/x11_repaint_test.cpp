#include "platform/backend/x11/X11Backend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/CustomEdit.h"
#include "platform/ui/Form.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace qv::plat::ui::x11_repaint_test {
namespace {

using namespace qv::test::x11;

constexpr TRect kForm{60, 50, 60 + 330, 50 + 230};

// A new edit box repainted at once on a host that paints over its children, on the display.
struct X11Repaint : ::testing::Test {
    Xvfb& server = sharedServer();
    std::unique_ptr<backend::X11Backend> b = server.running() ? openBackend() : nullptr;
    std::unique_ptr<Application> app = b ? std::make_unique<Application>(*b) : nullptr;

    void pumpFor(int ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < deadline) {
            app->processMessages();
            b->waitEvents(10);
        }
        app->processMessages();
    }

    // The screen once the box is made on the grown form and the messages are handled; the box
    // is repainted before that when `early`.
    gfx::Bitmap build(bool early) {
        auto* form = new TForm(app.get());
        form->setBorderStyle(TFormBorderStyle::bsNone);
        form->setBounds(kForm.left, kForm.top, 240, 160);
        form->setColor(0xFF0000);
        auto* host = new TCustomControl(form);
        host->setParent(form);
        host->setBounds(10, 10, 200, 120);
        host->setAnchors(akLeft | akTop | akRight | akBottom);
        host->setColor(0x0000FF);
        form->show();
        pumpFor(150);
        form->setBounds(kForm.left, kForm.top, kForm.width(), kForm.height());
        auto* edit = new TEdit(form);
        edit->setParent(host);
        edit->setBounds(20, 30, 120, 24);
        edit->setText("Quorvane");
        if (early)
            edit->repaint();
        pumpFor(200);
        gfx::Bitmap shot = screenshot(server.display(),
                                      early ? "x11_repaint_early.png" : "x11_repaint_normal.png");
        delete form;
        pumpFor(50);
        return shot;
    }
};

TEST_F(X11Repaint, AnEarlyRepaintOnAHostThatPaintsOverItEndsAsANormalPaint) {
    ASSERT_TRUE(app);
    const gfx::Bitmap normal = build(false);
    const gfx::Bitmap early = build(true);
    ASSERT_FALSE(normal.empty());
    ASSERT_EQ(early.width(), normal.width());
    ASSERT_EQ(early.height(), normal.height());
    int32_t differing = 0;
    for (int32_t y = kForm.top; y < kForm.bottom; ++y)
        for (int32_t x = kForm.left; x < kForm.right; ++x)
            differing += early.pixel(x, y) != normal.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    // The box is there: its white inside, not the host's red.
    EXPECT_EQ(early.pixel(kForm.left + 10 + 20 + 100, kForm.top + 10 + 30 + 12), 0xFFFFFF);
}

} // namespace
} // namespace qv::plat::ui::x11_repaint_test
