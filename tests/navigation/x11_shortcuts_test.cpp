// The shortcut bar and editor on a real display: the editor opened from the menu id of a
// shortcut, a hint typed with the keyboard and OK clicked with the mouse; the bar shows the new
// order and hint at once. Screenshots go to the test output folder.
#include "controls/X11ControlsSession.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "navigation/Tshort2.h"
#include "navigation/TshortGroup.h"
#include "navigation/TshortMan.h"
#include "platform/sys/TStringList.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test::x11_shortcuts_test {
namespace {

using namespace qv::test::x11;

bool clickOn(const plat::ui::TControl& c) {
    const TPoint p = c.clientToScreen({c.width() / 2, c.height() / 2});
    return xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)}) &&
           xdotool({"mousemove", std::to_string(p.x + 1), std::to_string(p.y)}) &&
           xdotool({"click", "1"});
}

TEST(ShortcutsOnX11, TheEditorChangesAHintAndMovesAShortcutAndTheBarFollows) {
    // The list outlives the bar, which lets go of it when the session's form frees it.
    plat::TStringList list;
    ControlsSession session(plat::Bounds(0, 0, 640, 480));
    ASSERT_TRUE(session.ready());
    Xvfb& server = session.server;
    list.add("Harbour|the harbour at 1:10000=goto,30000,42000,10000");
    list.add("Bye=close");
    Tview view;
    TshortMan sm;
    sm.shortCuts = &list;
    sm.view = &view;
    auto* bar = new TshortGroup(session.form.get());
    bar->shortMan = &sm;
    bar->setList(&list);
    sm.onChange = {bar, &TshortGroup::doUpdate};
    session.form->show();
    session.pump(300);
    (void)screenshot(server.display(), "shortcut_bar_x11.png");

    Steps steps;
    steps.steps = {
        [&] {
            ASSERT_NE(sm.editor, nullptr);
            (void)screenshot(server.display(), "shortcut_editor_x11.png");
            (void)clickOn(*sm.editor->hintEdit->edit);
            (void)xdotool({"key", "ctrl+a"});
            (void)xdotool({"type", "--delay", "20", "leave the program"});
        },
        [&] { (void)clickOn(*sm.editor->upBut); },
        [&] { (void)clickOn(*sm.editor->okBut); },
    };
    (void)os->delay(500, {&steps, &Steps::run});
    sm.doCommand(101, 200, 60);
    EXPECT_EQ(sm.editor, nullptr);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list[0], "Bye|leave the program=close");
    EXPECT_EQ(list[1], "Harbour|the harbour at 1:10000=goto,30000,42000,10000");
    session.pump(300);
    (void)screenshot(server.display(), "shortcut_bar_after_x11.png");
    EXPECT_TRUE(bar->visible());

    // The place's editor, closed with its cross: nothing changes.
    Steps place;
    place.steps = {
        [&] {
            ASSERT_NE(sm.editor, nullptr);
            EXPECT_TRUE(sm.editor->xedit->visible());
            (void)screenshot(server.display(), "shortcut_editor_goto_x11.png");
            const TRect& x = sm.editor->crossBox;
            const TPoint p =
                sm.editor->clientToScreen({(x.left + x.right) / 2, (x.top + x.bottom) / 2});
            (void)xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)});
            (void)xdotool({"click", "1"});
        },
    };
    (void)os->delay(500, {&place, &Steps::run});
    sm.doCommand(101, 200, 60);
    EXPECT_EQ(sm.editor, nullptr);
    EXPECT_EQ(list[1], "Harbour|the harbour at 1:10000=goto,30000,42000,10000");
}

} // namespace
} // namespace qv::test::x11_shortcuts_test
