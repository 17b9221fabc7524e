/*
 * Types dead keys and letters through the X server and checks that edit boxes receive the composed
 * characters. The fixture puts a one-line edit and a memo on a borderless form and runs the
 * message loop by hand through pump. The test switches the display to a German layout, which has
 * the dead keys, and TearDown puts the US one back. Each step waits for the focus or the text
 * before going on, as xdotool returns before the program has handled its events.
 */
#include "platform/backend/x11/X11Backend.h"
#include "platform/base/Utf8.h"
#include "platform/ui/Application.h"
#include "platform/ui/CustomEdit.h"
#include "platform/ui/Form.h"
#include "platform/ui/Memo.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace qv::plat::ui::x11_edit_test {
namespace {

using namespace qv::test::x11;

// Edit boxes on the X11 backend, typed into through the server's keyboard and input method.
struct X11Edit : ::testing::Test {
    Xvfb& server = sharedServer();
    // Null without a running server, which leaves app null as well; app is declared later so that
    // it is destroyed before the backend it uses.
    std::unique_ptr<backend::X11Backend> b = server.running() ? openBackend() : nullptr;
    std::unique_ptr<Application> app = b ? std::make_unique<Application>(*b) : nullptr;
    TForm* form = nullptr;
    TEdit* edit = nullptr;
    TMemo* memo = nullptr;

    void SetUp() override {
        ASSERT_TRUE(app);
        form = new TForm(app.get());
        form->setBorderStyle(TFormBorderStyle::bsNone);
        form->setBounds(100, 100, 320, 200);
        edit = new TEdit(form);
        edit->setParent(form);
        edit->setBounds(10, 10, 200, 24);
        memo = new TMemo(form);
        memo->setParent(form);
        memo->setBounds(10, 50, 200, 100);
        form->show();
        pump([] { return false; }, 300);
    }

    void TearDown() override {
        // The server is shared with the other tests of the program.
        run({"setxkbmap", "-display", server.display(), "us"});
    }

    // Runs the message loop until `done` holds or `ms` is over; with a condition that never holds
    // it is simply a wait that keeps handling events.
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

    // A failed assertion here ends only this helper and not the test, so callers check the focus
    // afterwards.
    void clickInto(const TControl& c) {
        const TPoint p = c.clientToScreen({20, 8});
        ASSERT_TRUE(xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"}));
    }
};

TEST_F(X11Edit, ADeadKeyAndALetterArriveAsOneComposedCharacter) {
    clickInto(*edit);
    ASSERT_TRUE(pump([&] { return edit->focused(); }));
    ASSERT_EQ(run({"setxkbmap", "-display", server.display(), "de"}).status, 0)
        << "setxkbmap is a required peer";
    // Gives the backend time to take in the new layout before keys are typed under it.
    pump([] { return false; }, 100);
    // Five keys make three characters: a, then acute and e as é, then circumflex and o as ô.
    ASSERT_TRUE(xdotool({"key", "--delay", "20", "a", "dead_acute", "e", "dead_circumflex", "o"}));
    // Waits for at least three, so that surplus characters show up in the comparisons below and
    // not as a timeout; the short pump after it lets such stragglers arrive.
    ASSERT_TRUE(pump([&] { return edit->getTextLen() >= 3; }));
    pump([] { return false; }, 100);
    EXPECT_EQ(edit->text(), "a\u00e9\u00f4");
    // Length and caret count characters, not bytes: the text takes 5 bytes in UTF-8 but its length
    // is 3.
    EXPECT_EQ(edit->getTextLen(), 3);
    EXPECT_EQ(edit->selStart(), 3);

    // The memo the same way, and Enter breaks its line.
    clickInto(*memo);
    ASSERT_TRUE(pump([&] { return memo->focused(); }));
    ASSERT_TRUE(xdotool({"key", "--delay", "20", "dead_grave", "a", "Return", "b"}));
    ASSERT_TRUE(pump([&] { return memo->lines().count() == 2 && memo->lines()[1] == "b"; }));
    EXPECT_EQ(memo->lines()[0], "\u00e0");
    screenshot(server.display(), "x11_edit_composed.png");
}

} // namespace
} // namespace qv::plat::ui::x11_edit_test
