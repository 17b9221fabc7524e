/*
 * Clicks and types into a form of standard controls on a virtual X display, using xdotool, and
 * checks the state each control ends up in. The fixture opens a backend, an application over it
 * and one form, then runs the message loop by hand through pump, since nothing happens in the
 * program between two pumps. Input therefore goes in pairs: xdotool queues events in the server,
 * then pump handles them until a condition holds or time runs out. The button's handler is the
 * exception, as it blocks in the menu's own loop, so timers on the form drive the menu from inside
 * that loop.
 */
#include "platform/backend/x11/X11Backend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CustomEdit.h"
#include "platform/ui/Form.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/Memo.h"
#include "platform/ui/Menus.h"
#include "platform/ui/Popup.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/Timer.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace qv::plat::ui::x11_controls_test {
namespace {

using namespace qv::test::x11;

// One form holding every standard control, driven through the X server as a person would:
// the pointer is put in place first and the clicks come without a move, keys are typed.
struct X11Controls : ::testing::Test {
    Xvfb& server = sharedServer();
    // Stays null when the server is not running, and app then stays null too, so SetUp has a
    // single pointer to check. The order of these members matters: app is built on *b and, being
    // declared after it, is destroyed before it.
    std::unique_ptr<backend::X11Backend> b = server.running() ? openBackend() : nullptr;
    std::unique_ptr<Application> app = b ? std::make_unique<Application>(*b) : nullptr;
    TForm* form = nullptr;
    TEdit* edit = nullptr;
    TMemo* memo = nullptr;
    TListBox* list = nullptr;
    TComboBox* combo = nullptr;
    TScrollBar* bar = nullptr;
    TButton* button = nullptr;
    int clicks = 0;
    // -1 stands for "the menu has not returned yet"; it cannot be 0, which is the answer of a menu
    // that ends without a choice.
    int32_t menuChoice = -1;
    HMENU menu = 0;

    void SetUp() override {
        ASSERT_TRUE(app);
        form = new TForm(app.get());
        form->setBorderStyle(TFormBorderStyle::bsNone);
        form->setBounds(60, 50, 520, 330);
        edit = new TEdit(form);
        edit->setParent(form);
        edit->setBounds(10, 10, 220, 24);
        memo = new TMemo(form);
        memo->setParent(form);
        memo->setBounds(10, 44, 220, 110);
        list = new TListBox(form);
        list->setParent(form);
        list->setBounds(250, 10, 150, 110);
        // Twenty rows are more than 110 pixels can show at the 16 pixels a row that the test
        // counts with.
        for (int i = 0; i < 20; ++i)
            list->items().add("layer " + std::to_string(i));
        combo = new TComboBox(form);
        combo->setParent(form);
        combo->setStyle(TComboBoxStyle::csDropDownList);
        combo->setBounds(250, 130, 150, 22);
        for (const char* s : {"metres", "feet", "yards", "miles"})
            combo->items().add(s);
        bar = new TScrollBar(form);
        bar->setParent(form);
        bar->setKind(TScrollBarKind::sbVertical);
        bar->setBounds(420, 10, 17, 140);
        // The position starts at 0, so one step down must give exactly 1.
        bar->setMax(10);
        button = new TButton(form);
        button->setParent(form);
        button->setCaption("Options");
        button->setBounds(10, 170, 90, 26);
        button->onClick = {this, &X11Controls::onButton};
        // The numbers 21, 31 and 32 are the commands trackPopupMenu answers with. The order of the
        // items matters too, because the test reaches "Show" by pressing Down twice.
        menu = createPopupMenu();
        appendMenu(menu, MF_STRING, 21, "&Zoom in");
        const HMENU sub = createPopupMenu();
        appendMenu(sub, MF_STRING, 31, "&Grid");
        appendMenu(sub, MF_STRING, 32, "&Scale bar");
        appendMenu(menu, MF_POPUP, sub, "&Show");
        form->show();
        // A condition that never holds turns pump into a plain wait that keeps handling messages,
        // here so that the form is up before the first click.
        pump([] { return false; }, 300);
    }
    void TearDown() override {
        // TearDown runs even when SetUp stopped at its assertion, and there is no menu to destroy
        // then.
        if (menu)
            destroyMenu(menu);
    }

    // Blocks until the menu closes, because TPM_RETURNCMD makes the choice the return value. The
    // menu's corner is the button's lower left: with the form at (60, 50) and the button at (10,
    // 170), 26 high, that is (70, 246) on the screen.
    void onButton(TObject*) {
        ++clicks;
        const TPoint p = button->clientToScreen({0, button->height()});
        menuChoice = trackPopupMenu(menu, TPM_RETURNCMD, p.x, p.y, form->handle());
    }

    // Handles messages until `done` holds, and answers whether it did. The condition is tested
    // before the deadline, so a result that comes in the last pass still counts. The deadline is
    // looked at only between passes: a handler that blocks, as onButton does, can hold pump far
    // beyond `ms`.
    bool pump(const std::function<bool()>& done, int ms = 5000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            app->processMessages();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // The wait is kept short so that a condition or deadline that needs no X event is
            // still noticed within about 10 ms.
            b->waitEvents(10);
        }
    }
    // Puts the pointer on the control's point, lets the program see it there, then clicks
    // without moving.
    bool clickOn(const TControl& c, TPoint at) {
        const TPoint p = c.clientToScreen(at);
        if (!xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)}))
            return false;
        // Has the program handle the move before the press is sent, so the press finds the pointer
        // already in place.
        pump([] { return false; }, 60);
        // Nothing is pumped after this, so on return the click is still waiting to be handled.
        return xdotool({"click", "1"});
    }
    bool keys(std::vector<std::string> names) {
        names.insert(names.begin(), {"key", "--delay", "15"});
        return xdotool(std::move(names));
    }
};

// Goes through the controls one after another on the same form. The order counts, as each click
// also takes the focus from the control before, and the keys that follow go to whichever control
// has it.
TEST_F(X11Controls, EveryControlTakesTheUsersClicksAndKeysOnTheDisplay) {
    ASSERT_TRUE(clickOn(*edit, {30, 10}));
    ASSERT_TRUE(pump([&] { return edit->focused(); }));
    ASSERT_TRUE(xdotool({"type", "--delay", "15", "Map 1"}));
    EXPECT_TRUE(pump([&] { return edit->text() == "Map 1"; })) << edit->text();

    ASSERT_TRUE(clickOn(*memo, {30, 10}));
    ASSERT_TRUE(pump([&] { return memo->focused(); }));
    ASSERT_TRUE(xdotool({"type", "--delay", "15", "north"}));
    ASSERT_TRUE(keys({"Return"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "15", "south"}));
    EXPECT_TRUE(pump([&] { return memo->lines().count() == 2; }));
    EXPECT_EQ(memo->lines()[1], "south");

    // With rows of 16 pixels, y = 40 is the middle of the third row, which is index 2; two presses
    // of Down then lead to 4.
    ASSERT_TRUE(clickOn(*list, {30, 16 * 2 + 8}));
    EXPECT_TRUE(pump([&] { return list->itemIndex() == 2; }));
    ASSERT_TRUE(keys({"Down", "Down"}));
    EXPECT_TRUE(pump([&] { return list->itemIndex() == 4; }));

    ASSERT_TRUE(clickOn(*combo, {60, 10}));
    ASSERT_TRUE(pump([&] { return combo->droppedDown(); }));
    pump([] { return false; }, 150);
    const gfx::Bitmap open = screenshot(server.display(), "x11_controls_combo.png");
    ASSERT_FALSE(open.empty());
    // Nothing is selected at first, so the first Down goes to "metres", the second to "feet", and
    // Return closes the list with that choice.
    ASSERT_TRUE(keys({"Down", "Down", "Return"}));
    EXPECT_TRUE(pump([&] { return !combo->droppedDown() && combo->text() == "feet"; }))
        << combo->text();

    // Six pixels above the bottom end, y = 134 of 140, lies the arrow that moves the bar by one
    // step.
    ASSERT_TRUE(clickOn(*bar, {8, bar->height() - 6}));
    EXPECT_TRUE(pump([&] { return bar->position() == 1; })) << bar->position();

    // The button opens a menu; its submenu opens with Right and an item is chosen with Enter.
    // The keys go once the menu's window is on the screen, from a timer that runs inside the
    // menu's loop; a far later timer ends the loop (answering 0) only if they never arrive.
    auto* act = new TTimer(form);
    auto* giveUp = new TTimer(form);
    struct Driver {
        TTimer* timer;
        bool done = false;
        std::string overrideRedirect;
        void onTimer(TObject*) {
            // Until the menu has a native window there is nothing to send keys to; the timer stays
            // enabled and tries again 100 ms later.
            TPopupWindow* w = TPopupWindow::topmost();
            if (!w || !w->nativeWindow())
                return;
            // Disabled before the slow calls below, so the keys are sent only once.
            timer->setEnabled(false);
            overrideRedirect = windowInfo(w->nativeWindow(), "Override Redirect State");
            (void)screenshot(sharedServer().display(), "x11_controls_menu.png");
            // Down goes to "Zoom in" and again to "Show", Right opens the submenu, and the letter
            // s picks "Scale bar" by its access key, which is command 32.
            done = xdotool({"key", "--delay", "30", "Down", "Down", "Right", "s"});
        }
        void onGiveUp(TObject*) { application().terminate(); }
    } d{act, false, {}};
    // Sixty seconds is less than the 90 that the pump below allows, but pump cannot see its own
    // deadline while the menu's loop runs, so this timer is what ends a menu that hangs.
    giveUp->setInterval(60000);
    giveUp->setOnTimer({&d, &Driver::onGiveUp});
    act->setInterval(100);
    act->setOnTimer({&d, &Driver::onTimer});
    act->setEnabled(false);
    ASSERT_TRUE(clickOn(*button, {30, 12}));
    // Still in time: the click has been queued but not handled, so the timer is running before the
    // handler enters the menu's loop.
    act->setEnabled(true);
    EXPECT_TRUE(pump([&] { return menuChoice != -1; }, 90000));
    // Both timers call into `d`, a local object, so neither may be left to fire once the test is
    // over.
    giveUp->setEnabled(false);
    EXPECT_TRUE(d.done);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(d.overrideRedirect, "yes");
    EXPECT_EQ(menuChoice, 32);

    pump([] { return false; }, 150);
    const gfx::Bitmap shot = screenshot(server.display(), "x11_controls.png");
    ASSERT_FALSE(shot.empty());
    // Nothing of the menu or the combo's list is left over the form.
    EXPECT_EQ(TPopupWindow::topmost(), nullptr);
}

} // namespace
} // namespace qv::plat::ui::x11_controls_test
