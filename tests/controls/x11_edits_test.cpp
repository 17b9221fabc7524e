#include "X11ControlsSession.h"
#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "controls/TcharPickLt.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/Tmemo.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>

namespace qv::test::x11_edits_test {
namespace {

using namespace qv::test::x11;

// A deferred step of a test, run from inside a modal loop.
struct Step : plat::TObject {
    std::function<void()> step;
    void run(plat::TObject*) {
        if (step)
            step();
    }
};

// The text boxes on a real X server: xdotool types into a numeric edit and a memo, the memo's
// text is copied and pasted into another edit, and xclip reads the copy as any other program
// would.
TEST(EditsOnX11, TypingFilteringCaretAndClipboard) {
    ControlsSession session(plat::Bounds(40, 40, 420, 300));
    ASSERT_TRUE(session.ready());
    Xvfb& server = session.server;
    auto& form = session.form;
    {
        auto pump = [&](const std::function<bool()>& done, int ms = 5000) {
            return session.pump(ms, done);
        };
        auto clickInto = [&](const plat::ui::TControl& c) {
            const TPoint p = c.clientToScreen({10, 6});
            ASSERT_TRUE(
                xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y), "click", "1"}));
        };
        // What xclip reads from the clipboard; the program answers its request from its own
        // loop meanwhile.
        auto readClipboard = [&]() -> std::string {
            auto peer = std::async(std::launch::async, [] {
                return run({"xclip", "-o", "-selection", "clipboard"}, 5000);
            });
            pump(
                [&] {
                    return peer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
                },
                6000);
            const RunResult copied = peer.get();
            EXPECT_EQ(copied.status, 0) << "xclip is a required peer";
            return copied.out;
        };
        auto* number = new Tedit(form.get());
        number->setBounds(20, 20, 160, number->fitHeight());
        number->numeric = 3;
        auto* memo = new Tmemo(form.get());
        memo->setBounds(20, 60, 300, 120);
        memo->setWordWrap(false);
        auto* target = new Tedit(form.get());
        target->setBounds(20, 200, 300, target->fitHeight());
        auto* plus = new TeditPlus(form.get());
        plus->setBounds(20, 240, 200, 20);
        form->show();
        pump([] { return false; }, 300);

        clickInto(*number);
        ASSERT_TRUE(pump([&] { return number->focused(); }));
        ASSERT_TRUE(xdotool({"type", "--delay", "20", "12a.5b-x"}));
        pump([&] { return number->text() == "12.5"; }, 2000);
        pump([] { return false; }, 200);
        EXPECT_EQ(number->text(), "12.5") << "letters and a late minus are dropped";

        clickInto(*memo);
        ASSERT_TRUE(pump([&] { return memo->focused(); }));
        ASSERT_TRUE(xdotool({"type", "--delay", "20", "first"}));
        ASSERT_TRUE(xdotool({"key", "--delay", "20", "Return"}));
        ASSERT_TRUE(xdotool({"type", "--delay", "20", "second"}));
        ASSERT_TRUE(xdotool({"key", "--delay", "20", "Return"}));
        ASSERT_TRUE(xdotool({"type", "--delay", "20", "third line"}));
        ASSERT_TRUE(
            pump([&] { return memo->lines().count() == 3 && memo->lines()[2] == "third line"; }));
        // Ctrl+Home, then Down: the release moves the caret one line further, to the third
        // line; End goes to its end.
        ASSERT_TRUE(xdotool({"key", "--delay", "30", "ctrl+Home", "Down"}));
        EXPECT_TRUE(pump(
            [&] {
                return memo->caretPos() == TPoint{0, 2};
            },
            2000))
            << memo->caretPos().x << "," << memo->caretPos().y;
        ASSERT_TRUE(xdotool({"key", "--delay", "30", "End"}));
        EXPECT_TRUE(pump([&] { return memo->caretPos() == TPoint{10, 2}; }, 2000));
        (void)screenshot(server.display(), "controls_x11_edits_typed.png");

        // Copy the third line and read the clipboard from another program.
        ASSERT_TRUE(xdotool({"key", "--delay", "30", "shift+Home", "ctrl+c"}));
        ASSERT_TRUE(pump([&] { return memo->selText() == "third line"; }, 2000));
        pump([] { return false; }, 100);
        auto peer = std::async(std::launch::async, [] {
            return run({"xclip", "-o", "-selection", "clipboard"}, 5000);
        });
        // The program answers the peer's request from its own loop.
        pump(
            [&] {
                return peer.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready;
            },
            6000);
        const RunResult copied = peer.get();
        EXPECT_EQ(copied.status, 0) << "xclip is a required peer";
        EXPECT_EQ(copied.out, "third line");

        clickInto(*target);
        ASSERT_TRUE(pump([&] { return target->focused(); }));
        ASSERT_TRUE(xdotool({"key", "--delay", "30", "ctrl+v"}));
        EXPECT_TRUE(pump([&] { return target->text() == "third line"; }, 3000)) << target->text();
        pump([] { return false; }, 200);
        (void)screenshot(server.display(), "controls_x11_edits_pasted.png");

        // Pick a character into the edit with buttons: the picker opens under its button and
        // xdotool clicks the first character of the grid's second row.
        plus->setText("ab");
        plus->edit->setSelStart(1);
        std::string expected;
        Step pickStep;
        pickStep.step = [&] {
            TcharPickLt* p = plus->charPick;
            if (!p || p->a.size() <= static_cast<std::size_t>(p->cols))
                return;
            plat::appendUtf8(expected,
                             static_cast<char32_t>(p->a[static_cast<std::size_t>(p->cols)]));
            (void)screenshot(server.display(), "controls_x11_edits_picker.png");
            const TPoint at = p->clientToScreen({p->colwidth / 2, p->rowheight + p->rowheight / 2});
            (void)xdotool({"mousemove", std::to_string(at.x), std::to_string(at.y)});
            (void)xdotool({"click", "1"});
        };
        (void)os->delay(600, {&pickStep, &Step::run});
        const TPoint but = plus->button->clientToScreen({plus->button->width() / 2, 8});
        ASSERT_TRUE(
            xdotool({"mousemove", std::to_string(but.x), std::to_string(but.y), "click", "1"}));
        EXPECT_TRUE(pump(
            [&] { return !expected.empty() && plus->getText() == "a" + expected + "b"; }, 8000))
            << plus->getText();
        // The user's copy is still on the clipboard.
        EXPECT_EQ(readClipboard(), "third line");
    }
}

} // namespace
} // namespace qv::test::x11_edits_test
