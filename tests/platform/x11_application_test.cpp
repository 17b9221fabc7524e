#include "platform/backend/x11/X11Backend.h"
#include "platform/base/Messages.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Panel.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace qv::plat::ui {
namespace {

using namespace qv::test::x11;
using gfx::RGB;

// The window layer on the X11 backend, as the program runs it: a borderless form with a panel
// on a display of our own.
struct X11Application : ::testing::Test {
    Xvfb& server = sharedServer();
    std::unique_ptr<backend::X11Backend> b = server.running() ? openBackend() : nullptr;
    std::unique_ptr<Application> app = b ? std::make_unique<Application>(*b) : nullptr;
    TForm* form = nullptr;
    TPanel* panel = nullptr;
    std::vector<TMsg> seen;

    void SetUp() override {
        ASSERT_TRUE(app);
        form = new TForm(app.get());
        form->setBorderStyle(TFormBorderStyle::bsNone);
        form->setBounds(120, 90, 360, 240);
        form->setColor(RGB(200, 40, 40));
        panel = new TPanel(form);
        panel->setParent(form);
        panel->setBounds(20, 20, 150, 80);
        panel->setColor(RGB(40, 160, 60));
        panel->setCaption("Quorvane");
        app->onMessage = {this, &X11Application::hook};
        form->show();
        pump([] { return false; }, 300);
    }

    void hook(TMsg& msg, bool&) { seen.push_back(msg); }

    // Runs the loop as the program does until `done` holds or the time is up.
    bool pump(const std::function<bool()>& done, int ms = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            app->processMessages();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            b->waitEvents(10);
        }
    }

    [[nodiscard]] std::vector<TMsg> messages(uint32_t first, uint32_t last) const {
        std::vector<TMsg> out;
        for (const TMsg& m : seen)
            if (m.message >= first && m.message <= last)
                out.push_back(m);
        return out;
    }
};

TEST_F(X11Application, AFormAndItsChildrenReachTheScreen) {
    const gfx::Bitmap shot = screenshot(server.display(), "x11_form.png");
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(shot.pixel(120 + 5, 90 + 5), RGB(200, 40, 40));
    EXPECT_EQ(shot.pixel(120 + 355, 90 + 235), RGB(200, 40, 40));
    EXPECT_EQ(shot.pixel(120 + 20 + 6, 90 + 20 + 6), RGB(40, 160, 60));
    EXPECT_NE(shot.pixel(120 + 360 + 2, 90 + 100), RGB(200, 40, 40)) << "the form ends there";

    // Moved by the program, the form shows where it now is, whole.
    form->setBounds(500, 400, 360, 240);
    pump([] { return false; }, 300);
    const gfx::Bitmap moved = screenshot(server.display());
    EXPECT_EQ(moved.pixel(500 + 355, 400 + 235), RGB(200, 40, 40));
    EXPECT_EQ(moved.pixel(500 + 26, 400 + 26), RGB(40, 160, 60));
    EXPECT_NE(moved.pixel(120 + 5, 90 + 5), RGB(200, 40, 40)) << "nothing left behind";
}

TEST_F(X11Application, KeysBecomeKeyAndCharacterMessages) {
    // A click gives the form the keyboard.
    ASSERT_TRUE(xdotool({"mousemove", "300", "250", "click", "1"}));
    ASSERT_TRUE(pump([&] { return !messages(WM_LBUTTONUP, WM_LBUTTONUP).empty(); }));
    seen.clear();
    ASSERT_TRUE(xdotool({"type", "--delay", "5", "Ab1"}));
    ASSERT_TRUE(pump([&] { return messages(WM_CHAR, WM_CHAR).size() >= 3; }));
    const auto chars = messages(WM_CHAR, WM_CHAR);
    ASSERT_EQ(chars.size(), 3u);
    EXPECT_EQ(chars[0].wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(chars[1].wParam, static_cast<WPARAM>('b'));
    EXPECT_EQ(chars[2].wParam, static_cast<WPARAM>('1'));
    const auto downs = messages(WM_KEYDOWN, WM_KEYDOWN);
    ASSERT_GE(downs.size(), 3u);
    EXPECT_EQ(downs.back().wParam, static_cast<WPARAM>('1'));

    // Alt and a letter: a system key and a system character.
    seen.clear();
    ASSERT_TRUE(xdotool({"key", "alt+f"}));
    ASSERT_TRUE(pump([&] { return !messages(WM_SYSCHAR, WM_SYSCHAR).empty(); }));
    EXPECT_TRUE(messages(WM_CHAR, WM_CHAR).empty());
    const auto sys = messages(WM_SYSKEYDOWN, WM_SYSKEYDOWN);
    ASSERT_FALSE(sys.empty());
    EXPECT_EQ(sys.back().wParam, static_cast<WPARAM>('F'));
    EXPECT_EQ(messages(WM_SYSCHAR, WM_SYSCHAR).front().wParam, static_cast<WPARAM>('f'));

    // The wheel: one notch is 120.
    seen.clear();
    ASSERT_TRUE(xdotool({"click", "5"}));
    ASSERT_TRUE(pump([&] { return !messages(WM_MOUSEWHEEL, WM_MOUSEWHEEL).empty(); }));
    EXPECT_EQ(hiWordSigned(messages(WM_MOUSEWHEEL, WM_MOUSEWHEEL).front().wParam), -120);
}

} // namespace
} // namespace qv::plat::ui
