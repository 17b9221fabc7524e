/*
 * Drives check boxes, nested tab strips and a file dialog with pointer and key events sent to a
 * real display, then checks the state the controls end up in. Each step turns a point inside a
 * control into screen coordinates, moves there, clicks, and pumps the session until the expected
 * condition holds or the time is up. Steps is the receiver for both kinds of event: clicks to be
 * counted, and a delayed call that types the answer to the dialog.
 */
#include "X11ControlsSession.h"
#include "bitmap/TosDraw.h"
#include "controls/TcheckBox.h"
#include "controls/Ttabs.h"
#include "controls/TwinFilePicker.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/ui/Application.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Form.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

namespace qv::test::x11_tabs_test {
namespace {

using namespace qv::test::x11;

// Events here are bound to an object and a member function, so run() is the bridge from an event
// to a lambda held in step; an empty step does nothing.
struct Steps : plat::TObject {
    int clicks = 0;
    void click(plat::TObject*) { ++clicks; }
    std::function<void()> step;
    void run(plat::TObject*) {
        if (step)
            step();
    }
};

// Takes screen coordinates, so callers convert with clientToScreen first.
bool moveTo(TPoint p) {
    return xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y)});
}

// Check boxes and a tab strip with sub-tabs clicked by xdotool (also without moving the pointer
// in between), and the file picker's open dialog answered by typing a path, on a real X server.
TEST(TabsOnX11, CheckBoxesSubTabsAndTheFilePicker) {
    ControlsSession session(plat::Bounds(0, 0, 640, 420));
    ASSERT_TRUE(session.ready());
    Xvfb& server = session.server;
    TestHome& home = session.home;
    auto& form = session.form;
    const std::string file = home.writeFile("Documents/maps/river.dra", "x");
    // The resources folder is looked for beside the folder that holds the data folder:
    // /src/tests/data gives /src/resources/. A trailing slash in the variable would use up one of
    // the two parent steps and give /src/tests/resources/.
    if (const char* data = std::getenv("QV_TEST_DATA"))
        os->resourcedir =
            (std::filesystem::path(data).parent_path().parent_path() / "resources").string() + "/";
    // The setting is static and so shared by the whole process; its value is kept for putting back
    // after the block.
    const bool portal = plat::ui::TFileDialog::allowPortal;
    plat::ui::TFileDialog::allowPortal = false;
    {
        auto pump = [&](int ms, const std::function<bool()>& done) {
            return session.pump(ms, done);
        };
        form->setColor(0xFFFFFF);
        Steps steps;
        auto* box = new TcheckBox(form.get());
        box->setBounds(20, 20, 100, 20);
        box->setCaption("Show labels [map]");
        box->onClick = {&steps, &Steps::click};
        auto* radio = new TcheckBox(form.get());
        radio->asRadio = true;
        radio->setBounds(20, 50, 100, 20);
        radio->setCaption("Radio item");

        auto* tabs = new Ttabs(form.get());
        tabs->setBounds(0, 90, 600, 300);
        tabs->helptopic = "tabs";
        Ttab* styles = tabs->add("Styles");
        Ttab* layers = tabs->add("Layers");
        styles->setwithsub(true);
        Ttabs* sub = styles->subTabs();
        sub->add("Lines");
        Ttab* fills = sub->add("Fills");
        form->show();
        // A condition that is never true makes the pump run its full time, which lets the window
        // appear before any pointer position is worked out.
        pump(400, [] { return false; });

        // The check box: one click, then one more where the pointer already is.
        ASSERT_TRUE(moveTo(box->clientToScreen({6, 10})));
        ASSERT_TRUE(xdotool({"click", "1"}));
        // The click arrives through the server some time later, so the count is waited for before
        // checked() is read.
        EXPECT_TRUE(pump(2000, [&] { return steps.clicks == 1; }));
        EXPECT_TRUE(box->checked());
        ASSERT_TRUE(xdotool({"click", "1"}));
        EXPECT_TRUE(pump(2000, [&] { return steps.clicks == 2; }));
        EXPECT_FALSE(box->checked());
        ASSERT_TRUE(moveTo(radio->clientToScreen({6, 10})));
        ASSERT_TRUE(xdotool({"click", "1"}));
        EXPECT_TRUE(pump(2000, [&] { return radio->checked(); }));

        // The tabs: another top tab, back, then a sub-tab.
        auto tabCentre = [](Ttabs* s, Ttab* t) {
            // tabbox is relative to the strip that holds the tab, so the strip passed must be the
            // tab's own: sub for Fills, not tabs. A box from 60 to 120 across and 0 to 20 down
            // gives (90, 10).
            return s->clientToScreen(
                {(t->tabbox.left + t->tabbox.right) / 2, (t->tabbox.top + t->tabbox.bottom) / 2});
        };
        ASSERT_TRUE(moveTo(tabCentre(tabs, layers)));
        ASSERT_TRUE(xdotool({"click", "1"}));
        EXPECT_TRUE(pump(2000, [&] { return tabs->selected() == layers; }));
        // The sub-strip belongs to Styles, so it must go when Layers is selected.
        EXPECT_FALSE(sub->visible());
        ASSERT_TRUE(moveTo(tabCentre(tabs, styles)));
        ASSERT_TRUE(xdotool({"click", "1"}));
        // Both conditions are waited for, because the next click needs the sub-strip back on
        // screen.
        EXPECT_TRUE(pump(2000, [&] { return tabs->selected() == styles && sub->visible(); }));
        ASSERT_TRUE(moveTo(tabCentre(sub, fills)));
        ASSERT_TRUE(xdotool({"click", "1"}));
        EXPECT_TRUE(pump(2000, [&] { return sub->selected() == fills; }));
        pump(200, [] { return false; });
        (void)screenshot(server.display(), "controls_x11_tabs.png");

        // The file picker: the dialog is answered by typing the file's path.
        TwinFilePicker picker;
        // The filter comes from the type the program itself gives a .dra name, so no fixed number
        // is tied to the order of the types.
        picker.filter.set(static_cast<std::size_t>(os->getFileType("x.dra")));
        picker.butwin = form.get();
        // Starts one folder above the file, so that the last check on fpath shows it was taken
        // from the typed answer.
        picker.fpath = home.path() + "Documents";
        Steps typing;
        // Results are dropped here; if the typing fails, the checks after open() show it.
        typing.step = [&] {
            (void)screenshot(server.display(), "controls_x11_file_dialog.png");
            (void)xdotool({"type", "--delay", "20", file});
            (void)xdotool({"key", "Return"});
        };
        (void)os->delay(800, {&typing, &Steps::run});
        // The result is tested as soon as open() returns, so the answer has to arrive during the
        // call. That is why the typing is scheduled beforehand, with a delay that gives the dialog
        // time to appear.
        EXPECT_TRUE(picker.open("drawings"));
        EXPECT_EQ(picker.fname, file);
        EXPECT_EQ(picker.fpath, home.path() + "Documents/maps");
    }
    plat::ui::TFileDialog::allowPortal = portal;
}

} // namespace
} // namespace qv::test::x11_tabs_test
