/*
 * Tests the program's own file dialog and its rich-text editor through real pointer and keyboard
 * input on a virtual X server. The file dialog blocks inside open, so a list of steps started by
 * os->delay works it from within and stores what it sees in locals, which are checked once open
 * has returned. The editor test pumps the loop itself and checks both the pixels on the screen and
 * the generated RTF. Global settings changed for the dialog are put back at the end of its test.
 */
#include "X11ControlsSession.h"
#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TcheckBox.h"
#include "controls/TdirView.h"
#include "controls/TfilePicker.h"
#include "controls/r_RtfEdit.h"
#include "controls/r_network2.h"
#include "platform/ui/RichEdit.h"

#include "platform/x11_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qv::test::x11_filedialog_test {
namespace {

using namespace qv::test::x11;

// Counts the pixels inside a screen rectangle that `colour` accepts.
int32_t countColour(const plat::gfx::Bitmap& shot, const TRect& r,
                    const std::function<bool(uint32_t)>& colour) {
    // The rectangle is clipped to the screenshot, and its right and bottom edges are excluded. One
    // that lies wholly outside gives 0.
    int32_t n = 0;
    for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, shot.height()); ++y)
        for (int32_t x = std::max(r.left, 0); x < std::min(r.right, shot.width()); ++x)
            if (colour(static_cast<uint32_t>(shot.pixel(x, y))))
                ++n;
    return n;
}

// The own file dialog on a real display: a folder opened by a double click on its row (with no
// move of the pointer before it), the dialog made larger by another client, a file chosen.
TEST(FileDialogOnX11, BrowseResizeAndChoose) {
    ControlsSession session(plat::Bounds(0, 0, 200, 100));
    ASSERT_TRUE(session.ready());
    Xvfb& server = session.server;
    session.form->show();
    session.pump(200);
    UseWindowsFilePicker = false;
    // A single fixed mount line replaces the machine's own list, so the result does not depend on
    // where the test runs.
    r_network2::mountsSource = [] { return std::string("/dev/sda1 / ext4 rw 0 0\n"); };

    // Joined without a separator, so it relies on home.path() ending in a slash.
    const std::string maps = session.home.path() + "maps/";
    std::filesystem::create_directories(maps + "sub folder");
    std::filesystem::create_directories(maps + "Siân's ŵ folder");
    for (const char* f : {"plan.dra", "roads.dra", "sub folder/inner.dra", "sub folder/two.dra"})
        session.home.writeFile(std::string("maps/") + f, "x");

    TfilePicker p(session.form.get());
    std::bitset<256> types;
    // The type number is used as a bit index and must stay below 256, or bitset::set throws.
    types.set(static_cast<std::size_t>(os->getFileType("x.dra")));
    p.setF(types);
    p.setDef(os->getFileType("x.dra"));
    p.defaultPath = maps;
    Steps steps;
    auto rowPoint = [&](const std::string& caption) -> TPoint {
        // Looks the row up at the time of the click, since the list's contents change when a
        // folder is entered. A missing row is reported with ADD_FAILURE because the fatal ASSERT
        // macros cannot be used in a function that returns a value.
        const int32_t i = p.dl->indexOf(caption);
        if (i < 0) {
            ADD_FAILURE() << "no row " << caption;
            return {0, 0};
        }
        // Scrolling comes first, because it can change the rectangle read on the next line.
        p.dl->makeVisible(i);
        const TRect r = p.dl->itemRect(i);
        return p.dl->clientToScreen({r.left + 30, (r.top + r.bottom) / 2});
    };
    std::string entered;
    // Starts at -1 so that a step that never ran cannot pass for the expected count of 0; the two
    // widths, both 0, fail their comparison in the same way.
    int32_t selectedAfterDouble = -1;
    int32_t narrowList = 0;
    int32_t wideList = 0;
    steps.steps = {
        [&] {
            (void)screenshot(server.display(), "controls_x11_filedialog_open.png");
            // A failed ASSERT leaves only this lambda, not the test.
            ASSERT_TRUE(clickAt(rowPoint("sub folder"), 2));
        },
        [&] {
            entered = p.fpath;
            selectedAfterDouble = p.dl->selCount();
            (void)screenshot(server.display(), "controls_x11_filedialog_entered.png");
            // Taken before the resize request. The new width is read in the following step, after
            // the dialog's loop has had time to handle the change.
            narrowList = p.dl->width();
            ASSERT_TRUE(
                xdotool({"windowsize", std::to_string(p.dlg->nativeWindow()), "1000", "620"}));
        },
        [&] {
            wideList = p.dl->width();
            ASSERT_TRUE(clickAt(rowPoint("two.dra")));
        },
        [&] {
            (void)screenshot(server.display(), "controls_x11_filedialog_resized.png");
            ASSERT_TRUE(clickAt(p.dlg->okbut->clientToScreen({10, 8})));
        },
        [&] {
            // A way out if the OK click did not work: cancelling ends the modal loop, so open
            // returns and the checks below can fail instead of the test waiting on.
            if (p.dlg->state == 2)
                p.dlg->setModalResult(plat::ui::mrCancel);
        },
    };
    (void)os->delay(1200, {&steps, &Steps::run});
    EXPECT_TRUE(p.open("maps"));
    EXPECT_EQ(entered, maps + "sub folder");
    EXPECT_EQ(selectedAfterDouble, 0);
    EXPECT_GT(wideList, narrowList);
    EXPECT_EQ(p.filename(), maps + "sub folder/two.dra");
    r_network2::resetSources();
    // Deleted and nulled so that no later test in the process picks up the object used with the
    // substituted mounts.
    delete netman;
    netman = nullptr;
    UseWindowsFilePicker = true;
}

// The rich-text editor on a real display: text typed, a word made bold with its check box and
// red with the colour setting.
TEST(RtfEditOnX11, TypeBoldAndColour) {
    ControlsSession session(plat::Bounds(40, 40, 480, 320));
    ASSERT_TRUE(session.ready());
    Xvfb& server = session.server;
    auto* ed = new TRtfEdit(session.form.get());
    ed->setParent(session.form.get());
    ed->ftokens = {"Tokens", "<date>"};
    ed->setBounds(0, 0, 480, 320);
    session.form->show();
    session.pump(400);
    ed->layout();
    session.pump(200);
    const TPoint inBox = ed->rtfedit->clientToScreen({20, 20});
    ASSERT_TRUE(clickAt(inBox));
    session.pump(200);
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "Map of the coast"}));
    // xdotool is a separate program, so its keystrokes arrive as messages; the selection below
    // needs the full text in place.
    ASSERT_TRUE(session.pump(4000, [&] { return ed->rtfedit->text() == "Map of the coast"; }))
        << ed->rtfedit->text();
    // Selects "coast": "Map of the " takes up positions 0 to 10, so the word starts at 11 and is 5
    // long.
    ed->rtfedit->setSelStart(11);
    ed->rtfedit->setSelLength(5);
    ASSERT_TRUE(clickAt(ed->boldbox->clientToScreen({6, 7})));
    ASSERT_TRUE(session.pump(2000, [&] { return ed->rtfedit->selAttributes().bold; }));
    // Red is the low byte of the colour, so 0x0000FF comes out as red255, green0, blue0 in the
    // RTF.
    ed->setTextColour(0x0000FF);
    // Moves the selection away from the word so that highlighting does not cover its red in the
    // screenshot.
    ed->rtfedit->setSelStart(0);
    session.pump(400);
    const plat::gfx::Bitmap shot = screenshot(server.display(), "controls_x11_rtfedit.png");
    const TPoint o = ed->rtfedit->clientToScreen({0, 0});
    const TRect box{o.x, o.y, o.x + ed->rtfedit->width(), o.y + ed->rtfedit->height()};
    // The red word is on the screen: strongly red pixels (the text is smoothed).
    const auto red = [](uint32_t px) {
        // Accepts red in either the lowest or the third byte. 0x0000FF gives a = 255, b = 0, c = 0
        // and passes, while white fails because b is 255.
        const uint32_t a = px & 0xFF;
        const uint32_t b = (px >> 8) & 0xFF;
        const uint32_t c = (px >> 16) & 0xFF;
        return b < 90 && ((a > 150 && c < 90) || (c > 150 && a < 90));
    };
    EXPECT_GT(countColour(shot, box, red), 20);
    const std::string rtf = ed->gettext();
    EXPECT_NE(rtf.find("\\b"), std::string::npos);
    EXPECT_NE(rtf.find("\\red255\\green0\\blue0"), std::string::npos) << rtf;
}

} // namespace
} // namespace qv::test::x11_filedialog_test
