#include "platform/backend/x11/X11Backend.h"
#include "platform/base/Messages.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ScreenSurface.h"
#include "platform/ui/Thread.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace qv::plat::ui::x11_application_test {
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

TEST_F(X11Application, AScreenBadgeShowsOverTheFormAndLeavesItAsItWas) {
    TScreenSurface surface;
    const TRect spot{120 + 200, 90 + 100, 120 + 260, 90 + 160};
    gfx::Bitmap under;
    ASSERT_TRUE(surface.read(spot, under));
    EXPECT_EQ(under.pixel(10, 10), RGB(200, 40, 40));
    TCustomForm* active = app->activeForm();

    surface.show(spot, filled(60, 60, RGB(0, 180, 0)));
    // No loop runs: the picture is on the screen at once.
    gfx::Bitmap shown;
    ASSERT_TRUE(surface.read(spot, shown));
    EXPECT_EQ(shown.pixel(0, 0), RGB(0, 180, 0));
    EXPECT_EQ(shown.pixel(59, 59), RGB(0, 180, 0));
    const gfx::Bitmap shot = screenshot(server.display(), "x11_screen_badge.png");
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(shot.pixel(spot.left + 30, spot.top + 30), RGB(0, 180, 0));
    EXPECT_EQ(shot.pixel(spot.left - 5, spot.top + 30), RGB(200, 40, 40));
    pump([] { return false; }, 100);
    EXPECT_EQ(app->activeForm(), active) << "the badge takes no focus";

    surface.hide();
    ASSERT_TRUE(pump(
        [&] {
            gfx::Bitmap now;
            return surface.read(spot, now) && now.pixel(30, 30) == RGB(200, 40, 40);
        },
        3000))
        << "the form is back where the badge was";
}

// Paints frames into the form from its own thread and its own connection while the main thread
// runs the loop, telling the main thread how far it got now and then.
class FramePainter : public TThread {
public:
    FramePainter(std::unique_ptr<WindowPainter> painter, std::atomic<int>& reported)
        : painter_(std::move(painter)), reported_(reported) {}
    ~FramePainter() override {
        terminate();
        waitFor();
    }
    static constexpr int kFrames = 300;

protected:
    void execute() override {
        for (int i = 0; i < kFrames && !terminated(); ++i) {
            const int32_t colour = i == kFrames - 1 ? RGB(20, 90, 200) : RGB(i % 256, 0, 0);
            painter_->present(filled(100, 60, colour), {TRect{0, 0, 100, 60}});
            if (i % 50 == 49)
                synchronize([this, i] { reported_ = i + 1; });
        }
    }

private:
    std::unique_ptr<WindowPainter> painter_;
    std::atomic<int>& reported_;
};

TEST_F(X11Application, APainterThreadDrawsWhileTheMainThreadRunsTheLoop) {
    const uint32_t errorsBefore = backend::X11Backend::unexpectedErrors();
    auto painter = b->createPainter(form->nativeWindow());
    ASSERT_TRUE(painter);
    std::atomic<int> reported{0};
    FramePainter thread(std::move(painter), reported);
    thread.start();
    ASSERT_TRUE(pump([&] { return reported == FramePainter::kFrames; }, 20000));
    thread.waitFor();
    EXPECT_FALSE(thread.fatalException());
    const gfx::Bitmap shot = screenshot(server.display());
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(shot.pixel(120 + 50, 90 + 30), RGB(20, 90, 200));
    EXPECT_EQ(backend::X11Backend::unexpectedErrors(), errorsBefore);
}

// Long work asks for Esc once for every object it draws, while other events wait in the queue
// for the message loop: the asks read the connection once each interval at most, and a press
// still stops the loop.
TEST_F(X11Application, EscStopsALongLoopThatAsksForEveryObject) {
    // A click gives the form the keyboard; then a move of it waits in the queue.
    ASSERT_TRUE(xdotool({"mousemove", "300", "250", "click", "1"}));
    ASSERT_TRUE(pump([&] { return !messages(WM_LBUTTONUP, WM_LBUTTONUP).empty(); }));
    ASSERT_TRUE(xdotool({"windowmove", std::to_string(form->nativeWindow()), "150", "120"}));
    b->sync();
    (void)app->getAsyncKeyState(VK_ESCAPE);
    seen.clear();

    const uint64_t readsBefore = b->keyReads();
    std::atomic<bool> pressed{false};
    std::thread presser([&] { pressed = xdotool({"key", "Escape"}); });
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(30);
    uint64_t asks = 0;
    bool stopped = false;
    while (!stopped && std::chrono::steady_clock::now() < deadline) {
        ++asks;
        stopped = (app->getAsyncKeyState(VK_ESCAPE) & 0x8001) != 0;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    presser.join();
    ASSERT_TRUE(pressed);
    EXPECT_TRUE(stopped);
    const uint64_t reads = b->keyReads() - readsBefore;
    EXPECT_GE(reads, 1u);
    EXPECT_LE(reads, 1 + static_cast<uint64_t>(elapsed / backend::X11Backend::keyReadInterval))
        << asks << " asks";
    // The loop took only the key: the move reaches the form through the message loop.
    EXPECT_NE(form->left(), 150);
    EXPECT_TRUE(pump([&] { return form->left() == 150 && form->top() == 120; }));
}

} // namespace
} // namespace qv::plat::ui::x11_application_test
