// The Actions section on a real display: "permanently delete selection" clicked with the mouse,
// then "shift coordinates" with the distance typed into the pop-out and OK clicked. Screenshots
// go to the test output folder.
#include "controls/X11ControlsSession.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/Tsidemenu.h"
#include "geometry/Ttrig.h"
#include "navigation/TactionPage.h"
#include "navigation/TgobSelectPage2.h"
#include "navigation/TlabelPopOut.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "view/TbackUpDB.h"
#include "view/TbackUpLive.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::test::x11_actions_test {
namespace {

using namespace qv::test::x11;

// Gives the middle of a control in screen coordinates, which the simulated mouse needs.
TPoint centreOf(const plat::ui::TControl& c) {
    return c.clientToScreen({c.width() / 2, c.height() / 2});
}

// Deletes the first of two squares by mouse, then shifts the remaining one, so the second half
// depends on the first having left exactly one object.
TEST(ActionsOnX11, DeleteByMouseThenShiftThroughThePopOut) {
    registerGeometryServices();
    ControlsSession session(plat::Bounds(0, 0, 640, 480));
    ASSERT_TRUE(session.ready());
    Xvfb& server = session.server;
    // Each ring repeats its first point to close. The second square starts at x = 20, which the
    // check after the shift builds on.
    TgobArray live;
    live.add(obPolygon, TpolyXyValues{{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}})->fcaption =
        "a";
    live.add(obPolygon, TpolyXyValues{{{20, 0}, {20, 10}, {30, 10}, {30, 0}, {20, 0}}})->fcaption =
        "b";
    TbackUpDB backups(session.home.path() + "backups.db");
    TbackUpLive bul(session.home.path() + "undo.db");
    bul.fg = &live;

    auto* gsp = new TgobSelectPage2(session.form.get());
    gsp->setBounds(320, 0, 300, 280);
    gsp->setParent(session.form.get());
    auto* page = new TactionPage(session.form.get());
    page->setParent(session.form.get());
    page->setBounds(0, 0, 300, page->height());
    page->fg = gsp->fg;
    page->gsp = gsp;
    page->live = &live;
    page->query = &live;
    page->backups = &backups;
    page->bul = &bul;
    page->fisLive = true;
    gsp->queryObjects = &live;
    (void)gsp->fmanual->addKeeping(live.item(0));
    // The manual pick has to be taken into the selection before the page re-enters, or its entries
    // would be judged on the old selection.
    gsp->refreshSelection();
    page->reenter();
    session.form->show();
    session.pump(300);
    (void)screenshot(server.display(), "actions_before_x11.png");

    Tsidemenuitem* del = page->sm->find(TactionPage::cmdDelete);
    ASSERT_NE(del, nullptr);
    ASSERT_TRUE(del->fenabled);
    ASSERT_TRUE(clickAt(centreOf(*del)));
    // Waits up to three seconds for the click to travel through the display, and stops as soon as
    // the object is gone.
    EXPECT_TRUE(session.pump(3000, [&] { return live.getcount() == 1; }));
    ASSERT_EQ(live.getcount(), 1);
    EXPECT_EQ(live.item(0)->fcaption, "b");
    EXPECT_TRUE(page->entryEnabled(TactionPage::cmdRestore));
    EXPECT_FALSE(page->entryEnabled(TactionPage::cmdDelete));

    (void)gsp->fmanual->addKeeping(live.item(0));
    gsp->refreshSelection();
    page->reenter();
    // Prepared before the command runs, because the pop-out has to be served while that call is
    // still in progress. The object must outlive the timer calls that use it.
    Steps steps;
    steps.steps = {
        [&] {
            ASSERT_NE(page->labelPanel, nullptr);
            ASSERT_TRUE(clickAt(centreOf(*page->labelPanel->edit)));
            (void)xdotool({"key", "ctrl+a"});
            (void)xdotool({"type", "--delay", "20", "100"});
        },
        [&] {
            (void)screenshot(server.display(), "actions_shift_x11.png");
            (void)clickAt(centreOf(*page->labelPanel->okbut));
        },
    };
    (void)os->delay(500, {&steps, &Steps::run});
    page->command(TactionPage::cmdTransform, 1011);
    // The typed 100 is added to x, so 20 becomes 120, and y stays at 0.
    EXPECT_DOUBLE_EQ(live.item(0)->xy[0][0].x, 120);
    EXPECT_DOUBLE_EQ(live.item(0)->xy[0][0].y, 0);
    session.pump(300);
    (void)screenshot(server.display(), "actions_after_x11.png");
    // The page goes first because it points to the selection page. Both must go before the local
    // lists and stores they refer to, which are destroyed earlier than the session and its form.
    delete page;
    delete gsp;
}

} // namespace
} // namespace qv::test::x11_actions_test
