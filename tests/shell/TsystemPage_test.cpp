// The Help tab: its system menu, the system page's options and what they write to the settings,
// the update check against a loopback server, and the computer's details.
#include "PanelsFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/Tmemo.h"
#include "controls/TsideBar.h"
#include "controls/TsliderLite.h"
#include "coords/TlatLong2.h"
#include "coords/panels/TepsgPanel.h"
#include "coords/panels/TprojPanelLite.h"
#include "coords/r_coords.h"
#include "foundation/TmyMonitors.h"
#include "foundation/r_log.h"
#include "navigation/Tfkey.h"
#include "platform/sys/Folders.h"
#include "platform/sys/System.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WinApi.h"
#include "shell/TsystemPage.h"
#include "shell/TutilityPage.h"
#include "shell/r_calibration.h"
#include "support/HttpServer.h"

#include <sys/stat.h>
#include <utime.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace qv::test::TsystemPage_test {
namespace {

// Two monitors side by side, the second one larger.
std::vector<plat::ui::MonitorInfo> twoMonitors() {
    // The second rectangle starts at x 1920, where the first ends, and reaches 4480, which makes
    // it 2560 pixels wide against 1920.
    return {monitorOf({0, 0, 1920, 1080}, 96, 508, 285.75, "Left", true, 1),
            monitorOf({1920, 0, 4480, 1440}, 96, 677, 381, "Right", false, 2)};
}

class HelpPageTest : public PanelsFixture {
protected:
    void SetUp() override {
        PanelsFixture::SetUp();
        form->setBounds(0, 0, 1200, 800);
        // The function keys are a global object. It is replaced and loaded from the current
        // settings, so no key assigned by an earlier test is carried over.
        delete fkeys;
        fkeys = new Tfkey();
        fkeys->loadfromIni(r_base::settings(), "fkeys");
        app->processMessages();
    }
    void TearDown() override {
        // The runners set by the tests capture their local variables by reference, and those are
        // gone once the test body has ended, so the runner is cleared before anything else.
        Tos::setShellRunner({});
        delete help;
        help = nullptr;
        delete fkeys;
        fkeys = nullptr;
        PanelsFixture::TearDown();
    }
    // The Help tab made as the main window makes it, over the whole form.
    void makeHelp() {
        help = new ThelpPage2(form.get());
        help->setBounds(0, 0, 1200, 800);
        app->processMessages();
        panel = help->systempanel;
        page = help->systempage;
    }
    void choose(int32_t id) {
        // A fatal failure here leaves this helper but not the calling test, which goes on to its
        // own checks.
        ASSERT_TRUE(panel->forceclick(id));
        app->processMessages();
    }
    // A slider moved by the user to a value.
    void slide(TsliderLite* s, double value) {
        s->setPos(value);
        // The handler is called by hand after the position is set, so that the page reacts as it
        // does to a drag.
        s->onChange(s);
        app->processMessages();
    }
    [[nodiscard]] static std::string setting(const std::string& section, const std::string& key) {
        // The default text lets a test tell a key that was not written from one that was written
        // empty.
        return r_base::settings().readString(section, key, "<none>");
    }
    // A row of a combo box chosen as the user does: its face clicked, then the row of the list.
    void chooseRow(TcomboBox* combo, int32_t row) {
        const TPoint face = combo->clientToScreen({20, combo->height() / 2});
        hb->click(face.x, face.y);
        app->processMessages();
        // Without this stop the next click would land on whatever control lies below the closed
        // box.
        ASSERT_TRUE(combo->droppedDown());
        // The list opens one pixel below the face, and the click goes to the middle of the row,
        // counted from 0. With a face 24 high and rows of 20, row 2 is hit at 24 + 1 + 40 + 10 =
        // 75.
        const int32_t y = combo->height() + 1 + row * combo->itemHeight() + combo->itemHeight() / 2;
        const TPoint at = combo->clientToScreen({20, y});
        hb->click(at.x, at.y);
        app->processMessages();
    }
    // Whether the ruler bitmap holds pure red (the restart note).
    [[nodiscard]] bool rulerHasNote() const {
        const plat::gfx::Bitmap& b = page->bm->bitmap();
        // Just the top 20 rows are searched, or fewer when the bitmap is lower. Red is the low
        // byte of the colour, and the limits of 200 and 90 leave room for the blended edges of
        // smoothed text.
        for (int32_t y = 0; y < std::min(b.height(), 20); ++y)
            for (int32_t x = 0; x < b.width(); ++x)
                if (const TColor c = b.pixel(x, y);
                    (c & 0xFF) > 200 && ((c >> 8) & 0xFF) < 90 && ((c >> 16) & 0xFF) < 90)
                    return true;
        return false;
    }

    ThelpPage2* help = nullptr;
    TsystemPanel* panel = nullptr;
    TsystemPage* page = nullptr;
};

class HelpPageTwoMonitors : public HelpPageTest {
protected:
    // Replaces the fixture's monitor list, so the same helpers run with a second monitor to choose
    // from.
    [[nodiscard]] std::vector<plat::ui::MonitorInfo> monitorList() const override {
        return twoMonitors();
    }
};

TEST_F(HelpPageTest, TheMenuListsItsEntriesAndShowsEachOptionLevelWithItsEntry) {
    makeHelp();
    std::vector<int32_t> ids;
    for (Tsidemenuitem* e : panel->a)
        ids.push_back(e->id);
    // Compared as a whole list, so the order in the menu counts as well as the ids.
    EXPECT_EQ(ids, (std::vector<int32_t>{10, 11, 1, 2, 4, 5}));
    EXPECT_EQ(panel->find(1)->helpString, "utilities-system|about");
    EXPECT_EQ(panel->find(2)->helpString, "utilities-system|calibrate");
    EXPECT_EQ(help->fbar->topPanel, panel);
    EXPECT_FALSE(page->visible());

    // These are the entries that open the page. 10 and 11 go to the browser, and 5 is the update
    // entry.
    for (int32_t id : {1, 2, 4}) {
        SCOPED_TRACE(id);
        choose(id);
        EXPECT_TRUE(page->visible());
        EXPECT_EQ(page->foption, id);
        EXPECT_TRUE(panel->find(id)->fhighlit);
        const TPoint entryTop = panel->find(id)->clientToScreen({0, 0});
        // The entry and the page have different origins, so the entry's top goes through screen
        // coordinates before it is compared.
        EXPECT_EQ(page->topY, page->screenToClient(entryTop).y);
        EXPECT_EQ(page->left(), help->fbar->width());
    }
    // The shown entry chosen again closes the page, as does the page's close cross.
    choose(4);
    // Closing sets the option back to 0 and takes the mark off the entry, so the three checks go
    // together.
    EXPECT_FALSE(page->visible());
    EXPECT_EQ(page->foption, 0);
    EXPECT_FALSE(panel->find(4)->fhighlit);
    choose(2);
    ASSERT_TRUE(page->visible());
    const TRect cross = page->closeBox;
    // An empty rectangle would put the click at a point that means nothing, so the cross must have
    // an area before its middle is used.
    ASSERT_FALSE(cross.isEmpty());
    const TPoint at = page->clientToScreen({(cross.left + cross.right) / 2, cross.top + 4});
    hb->click(at.x, at.y);
    app->processMessages();
    EXPECT_FALSE(page->visible());
    EXPECT_FALSE(panel->find(2)->fhighlit);
}

TEST_F(HelpPageTest, WebEntriesOpenTheBrowserAndLeaveThePageAsItWas) {
    // The stored address ends in a slash, yet the opened addresses must have a single one before
    // the path. The name .invalid is reserved and never resolves, so no real host is reached.
    r_base::settings().writestring("settings", "update server", "http://example.invalid/");
    std::vector<std::vector<std::string>> opened;
    // Takes the place of starting a browser: the command is recorded and success returned. The
    // address is its last argument, so the test does not depend on the program that would open it.
    Tos::setShellRunner([&](const std::vector<std::string>& argv) {
        opened.push_back(argv);
        return true;
    });
    makeHelp();
    choose(2);
    choose(11);
    choose(10);
    // The entries were chosen as 2, 11, 10. Entry 2 must not start anything, and the two commands
    // must come in the order of the clicks.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].back(), "http://example.invalid/v5/videos.htm");
    EXPECT_EQ(opened[1].back(), "http://example.invalid/downloads/Quorvane5.pdf");
    EXPECT_TRUE(page->visible());
    EXPECT_EQ(page->foption, 2);
    EXPECT_TRUE(panel->find(2)->fhighlit) << "the shown option keeps its mark";
    // The shown option chosen again still closes the page.
    choose(2);
    EXPECT_FALSE(page->visible());
}

TEST_F(HelpPageTwoMonitors, ScalingWritesTheMagnificationAndTheFactorOfTheChosenMonitor) {
    makeHelp();
    choose(2);
    ASSERT_NE(page->slider, nullptr);
    ASSERT_NE(page->monitorBox, nullptr);
    EXPECT_TRUE(page->monitorBox->visible());
    EXPECT_DOUBLE_EQ(page->slider->getPos(), 100);
    EXPECT_FALSE(rulerHasNote());
    const std::string first = os->monitors->fullname(0);
    const std::string second = os->monitors->fullname(1);

    slide(page->slider, 125);
    // One move writes two settings in different units: the percentage 125 as it is, and the
    // monitor's factor as 125 / 100 = 1.25.
    EXPECT_EQ(setting("preferences", "ui magnification"), "125");
    EXPECT_EQ(setting("settings", first), "1.25");
    EXPECT_TRUE(page->changed);
    EXPECT_TRUE(rulerHasNote());
    slide(page->slider, 100);
    // The flag is worked out against the value the page opened with, not against the last
    // position, so returning to 100 withdraws the need for a restart.
    EXPECT_FALSE(page->changed);
    EXPECT_FALSE(rulerHasNote()) << "back at the opening value the note goes";

    // Choosing the other monitor shows its stored factor and writes nothing.
    r_base::settings().writestring("settings", second, "1.5");
    page->monitorBox->setselid(1);
    page->monitorBox->onChange(page->monitorBox);
    // The stored factor 1.5 is shown as 150 percent. The general magnification still reads 100,
    // from the earlier move, which shows that filling the slider did not count as a change by the
    // user.
    EXPECT_DOUBLE_EQ(page->slider->getPos(), 150);
    EXPECT_EQ(setting("preferences", "ui magnification"), "100");
    slide(page->slider, 137.5);
    EXPECT_EQ(setting("settings", second), "1.375");
    // The first monitor keeps the 1 written when its slider went back to 100; the move to 137.5
    // went to the second monitor alone.
    EXPECT_EQ(setting("settings", first), "1");

    // The accuracy goes under the current monitor and also asks for a restart.
    slide(page->slider, 100);
    slide(page->slider2, 110);
    // The box still has the second monitor chosen, but the key carries the first one's name: the
    // form lies on that monitor, and accuracy goes by it and not by the box.
    EXPECT_EQ(setting("settings", "accuracy: " + first), "110");
    EXPECT_TRUE(page->changed);
}

TEST_F(HelpPageTest, WithOneMonitorTheMonitorBoxStaysHidden) {
    makeHelp();
    for (int32_t id : {2, 4}) {
        choose(id);
        ASSERT_NE(page->monitorBox, nullptr);
        EXPECT_FALSE(page->monitorBox->visible()) << id;
        // Entering the page again refreshes its controls, and that must not bring the hidden box
        // back.
        page->reenter();
        EXPECT_FALSE(page->monitorBox->visible()) << id;
    }
}

TEST_F(HelpPageTest, TheRulerMarksEveryMillimetreToTheLastWholeCentimetre) {
    makeHelp();
    const struct {
        const char* name;
        // q is the number of pixels to a millimetre and need not be whole.
        double q;
        int32_t width;
        int32_t marks;
    } cases[] = {
        {"four pixels a millimetre", 4.0, 450, 101},
        {"a fraction of a pixel", 3.78, 300, 61},
        {"too narrow for a centimetre", 4.0, 80, 1},
    };
    // The ruler starts 40 in and must end 10 before the right edge. With both unscaled, a width of
    // 450 leaves 400 pixels, or 100 mm at 4.0, hence 101 marks with zero. A width of 300 at 3.78
    // leaves 66 mm, cut to 60, hence 61. A width of 80 leaves 7 mm, so the zero mark stands alone.
    const int32_t x0 = os->gp(40);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t lineEnd = 0;
        const std::vector<TsystemPage::Ttick> ticks = page->rulerTicks(c.q, c.width, lineEnd);
        ASSERT_EQ(static_cast<int32_t>(ticks.size()), c.marks);
        EXPECT_EQ(ticks.front().x, x0);
        EXPECT_EQ(ticks.back().x, lineEnd) << "the last mark closes the base line";
        EXPECT_LE(lineEnd, c.width - os->gp(10));
        for (std::size_t n = 0; n < ticks.size(); ++n) {
            // Each position is rounded from the start, not summed from rounded steps. At 3.78 mark
            // 60 lies at 226.8, so 227 after the start, while adding 4 sixty times would give 240.
            EXPECT_EQ(ticks[n].x,
                      x0 + static_cast<int32_t>(std::lround(static_cast<double>(n) * c.q)))
                << n;
            // Whole centimetres are tested first, since a multiple of 10 is a multiple of 5 too:
            // mark 20 gets the height 10, 15 gets 6 and 17 gets 4.
            const int32_t h = n % 10 == 0 ? os->gp(10) : n % 5 == 0 ? os->gp(6) : os->gp(4);
            EXPECT_EQ(ticks[n].height, h) << n;
            EXPECT_EQ(ticks[n].label, n % 20 == 0 ? std::to_string(n) + "mm" : "") << n;
        }
    }
    int32_t lineEnd = -1;
    // A scale of zero or NaN gives no usable spacing, so the result is an empty list, without even
    // the zero mark.
    EXPECT_TRUE(page->rulerTicks(0, 400, lineEnd).empty());
    EXPECT_TRUE(page->rulerTicks(std::nan(""), 400, lineEnd).empty());
}

TEST_F(HelpPageTest, TheStartProjectShownFollowsTheStoredChoiceAndTheFile) {
    const std::string existing = home->writeFile("kept.geo", "[project]\r\n");
    const std::string deleted = home->path() + "gone.geo";
    const struct {
        std::string stored;
        bool none, last, named;
    } cases[] = {
        {"none", true, false, false},  {"last", false, true, false}, {existing, false, false, true},
        {deleted, true, false, false}, {"", true, false, false},
    };
    makeHelp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The setting is changed while the page is closed. choose(4) opens the page, which reads
        // it, and the choose(4) at the end of the loop closes it again, so the next case is read
        // afresh.
        r_base::settings().writestring("preferences", "start project", c.stored);
        choose(4);
        EXPECT_EQ(page->noneBox->checked(), c.none);
        EXPECT_EQ(page->lastBox->checked(), c.last);
        EXPECT_EQ(page->namedBox->checked(), c.named);
        // A stored path whose file is gone falls back to "none" and leaves no name behind, just as
        // an empty setting does.
        EXPECT_EQ(page->filename, c.named ? existing : "");
        EXPECT_EQ(page->showmenuBox->enabled(), c.none);
        choose(4);
    }
}

TEST_F(HelpPageTest, ACancelledProjectPickerStoresNone) {
    r_base::settings().writestring("preferences", "start project", "last");
    makeHelp();
    choose(4);
    ASSERT_TRUE(page->lastBox->checked());
    bool pickerShown = false;
    // The script has to be in place before the click below, because the picker is modal and the
    // click does not return until the dialog has closed.
    hb->script(
        [&] {
            auto* dlg = dynamic_cast<TQVdlg*>(app->screen().activeForm());
            // A fatal failure here leaves just the lambda, so pickerShown is set after it and
            // checked in the test body, which also notices a script that never ran.
            ASSERT_NE(dlg, nullptr);
            pickerShown = true;
            const TPoint at = dlg->cancelBut->clientToScreen(
                {dlg->cancelBut->width() / 2, dlg->cancelBut->height() / 2});
            hb->click(at.x, at.y);
        },
        400);
    const TPoint at = page->namedBox->clientToScreen({4, page->namedBox->height() / 2});
    hb->click(at.x, at.y);
    app->processMessages();
    hb->advance(50);
    app->processMessages();
    EXPECT_TRUE(pickerShown);
    // "last" was stored before the picker opened. A cancel does not bring it back: the choice ends
    // at "none", and the boxes and the menu option follow.
    EXPECT_EQ(setting("preferences", "start project"), "none");
    EXPECT_TRUE(page->noneBox->checked());
    EXPECT_FALSE(page->namedBox->checked());
    EXPECT_TRUE(page->showmenuBox->enabled());
}

TEST_F(HelpPageTest, EachPreferenceIsWrittenAsItChanges) {
    makeHelp();
    choose(4);
    auto clickBox = [&](TcheckBox* b) {
        // Four pixels in from the left edge, at half height, the click falls on the box itself.
        const TPoint at = b->clientToScreen({4, b->height() / 2});
        hb->click(at.x, at.y);
        app->processMessages();
        hb->advance(30);
        app->processMessages();
    };
    clickBox(page->lastBox);
    EXPECT_EQ(setting("preferences", "start project"), "last");
    // The maximized box has not been touched yet, but its value is stored along with the start
    // project.
    EXPECT_EQ(setting("preferences", "maximized"), "yes");
    EXPECT_FALSE(page->noneBox->checked());
    EXPECT_FALSE(page->showmenuBox->enabled());
    clickBox(page->maxBox);
    EXPECT_EQ(setting("preferences", "maximized"), "no");
    EXPECT_EQ(setting("preferences", "start project"), "last") << "written together";
    clickBox(page->overwriteBox);
    EXPECT_EQ(setting("settings", "allow overwrite"), "yes") << "no prompt: overwrite allowed";
    clickBox(page->overwriteBox);
    EXPECT_EQ(setting("settings", "allow overwrite"), "no");
    // The menu option is disabled while "last" is chosen, so "none" has to be clicked first or the
    // click on it would do nothing.
    clickBox(page->noneBox);
    clickBox(page->showmenuBox);
    EXPECT_EQ(setting("preferences", "show project menu"), "no");

    // The preferences' controls lie apart: none covers another.
    {
        std::vector<plat::ui::TControl*> shown{page->projPanel, page->w3wEdit};
        // With one monitor this box is hidden, and a hidden control may share its place with
        // another, so it joins the comparison when it is visible.
        if (page->monitorBox->visible())
            shown.push_back(page->monitorBox);
        // j starts after i, so every pair is compared once and no control with itself.
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j) {
                const auto a = shown[i]->boundsRect();
                const auto b = shown[j]->boundsRect();
                // Two rectangles are apart when one ends before the other begins on either axis.
                // Touching edges pass, since the right and bottom edges lie just outside a
                // rectangle.
                EXPECT_TRUE(a.bottom <= b.top || b.bottom <= a.top || a.right <= b.left ||
                            b.right <= a.left)
                    << i << " covers " << j;
            }
    }

    page->w3wEdit->setText("my key");
    app->processMessages();
    hb->advance(1000);
    app->processMessages();
    EXPECT_EQ(setting("settings", "w3w key"), "my key");

    // The projection chooser: the key of a named projection as its name.
    chooseRow(page->projPanel->projBox, 3);
    const std::string chosen = setting("preferences", "projection");
    const TlatLong2& ll = *page->projPanel->latLong();
    // The list's row and the projection's code are different numbers: row 3 is the projection with
    // code 70. What is stored is its name, not either number.
    EXPECT_EQ(chosen, "Netherlands RD New");
    EXPECT_EQ(chosen, projString(ll.projType(), ll.epsgcode()));
    EXPECT_EQ(ll.projType(), 70);
}

TEST_F(HelpPageTest, AStoredProjectionIsShownAndADamagedOneFallsBackToTheBritishGrid) {
    makeHelp();
    // The damaged and empty cases come after EPSG:2056, so a page that merely kept its last
    // projection would fail. A bare EPSG code is held under the general code 10000, with its own
    // number beside it.
    const struct {
        const char* stored;
        int32_t code;
        int32_t epsg;
    } cases[] = {
        {"Irish National Grid", 66, 29902},
        {"EPSG:2056", 10000, 2056},
        {"no such projection", 0, 27700},
        {"", 0, 27700},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        r_base::settings().writestring("preferences", "projection", c.stored);
        choose(4);
        EXPECT_EQ(page->projPanel->latLong()->projType(), c.code);
        EXPECT_EQ(page->projPanel->latLong()->epsgcode(), c.epsg);
        EXPECT_EQ(page->projPanel->projBox->getselId(), c.code);
        // The separate EPSG panel must follow for named projections too: Irish National Grid shows
        // 29902 there.
        EXPECT_EQ(page->projPanel->ep->fcode, c.epsg);
        choose(4);
    }
}

TEST_F(HelpPageTest, FunctionKeyBoxesShowTheKeysAndWriteAChoiceAtOnce) {
    makeHelp();
    choose(4);
    // The boxes count from 0 and the keys from 1, so fk[0] is F1 and fk[6] is F7. Id 0 means that
    // no function is assigned.
    EXPECT_EQ(page->fk[0]->getselId(), fkeys->getkey(1));
    EXPECT_EQ(page->fk[6]->getselId(), 0);
    chooseRow(page->fk[6], 2);
    const int32_t chosen = page->fk[6]->getselId();
    EXPECT_GT(chosen, 0);
    // The choice has to reach both the live key table and the settings, without the page being
    // closed first.
    EXPECT_EQ(fkeys->getkey(7), chosen);
    EXPECT_EQ(setting("fkeys", "F7"), std::to_string(chosen));
    EXPECT_EQ(setting("fkeys", "F1"), std::to_string(fkeys->getkey(1)));
}

TEST_F(HelpPageTest, TheComputerDetailsListThisComputerAndCopyToTheClipboard) {
    makeHelp();
    choose(1);
    ASSERT_NE(page->memo, nullptr);
    const std::string text = page->memo->text();
    EXPECT_NE(text.find("Operating System: " + plat::osDescription()), std::string::npos) << text;
    EXPECT_NE(text.find("User name: " + plat::userName()), std::string::npos);
    EXPECT_EQ(text.find("Windows"), std::string::npos) << "the computer runs no Windows";
    // The log named is the one this run writes to (here the fixture's).
    const std::string logLabel = "Log file: ";
    const std::size_t from = text.find(logLabel);
    ASSERT_NE(from, std::string::npos);
    // Takes the rest of the label's line. The search for the line end starts at the label, so its
    // start and its length are both taken off. If no line end follows, the count is still huge and
    // substr stops at the end of the text.
    const std::string logFile = text.substr(
        from + logLabel.size(), text.find_first_of("\r\n", from) - from - logLabel.size());
    EXPECT_FALSE(logFile.empty());
    EXPECT_EQ(logFile, r_log::currentFile());
    // User id 0 is root, so the expected line depends on the account that runs the tests.
    EXPECT_NE(text.find(::geteuid() == 0 ? "Logged on with administrator access"
                                         : "Not logged on with administrator access"),
              std::string::npos);
    // Bytes are divided by 1048576 as whole numbers, which drops the fraction.
    EXPECT_NE(text.find("RAM: " + std::to_string(plat::physicalMemoryBytes() / 1048576) +
                        " Mb of memory"),
              std::string::npos);
    EXPECT_EQ(text.find("Current Printer"), std::string::npos) << "no printing yet";
    const TPoint at = page->copyBut->clientToScreen({5, 5});
    hb->click(at.x, at.y);
    app->processMessages();
    EXPECT_EQ(app->clipboard().asText(), text);
}

TEST(SystemData, LinesFollowTheFactsInOrder) {
    // The lines are built from a filled-in record and not from the running machine, so the exact
    // text can be compared on any computer.
    TsystemFacts f;
    f.programFile = "/opt/q/quorvane";
    f.programDate = "2026-01-02";
    f.programTime = "03:04:05";
    f.year = 2026;
    f.osName = "Debian GNU/Linux 12 (Linux 6.1)";
    f.is64bit = false;
    f.userName = "ann";
    f.screenWidth = 1920;
    f.screenHeight = 1080;
    // 480 mm over 1920 pixels and 270 mm over 1080 both give 0.25 mm a pixel, hence the aspect
    // ratio of 1.0000.
    f.mmWidth = 480;
    f.mmHeight = 270;
    // The font scaling is relative to 96 dpi: 120 / 96 = 1.25, shown as 125%.
    f.dpi = 120;
    // The 5 bytes over three megabytes must vanish, so the line reads 3 and not a rounded or
    // fractional figure.
    f.memoryBytes = 3ULL * 1048576 + 5;
    f.programFolder = "/opt/q/";
    f.documents = "/home/ann/Documents/";
    f.logFile = "/home/ann/.local/state/quorvane/log/ann/ann 2026-01-02 03-04-05.txt";
    f.configFolder = "/home/ann/.config/quorvane/";
    f.tempFolder = "/tmp/quorvane-1/";
    f.administrator = false;
    f.zoneName = "Eastern Standard Time";
    f.zoneOffsetHours = -5;
    f.country = "United States";
    f.decimalSeparator = ",";
    const std::string bar(100, '_');
    const std::vector<std::string> expected = {
        "Version ID: Version 5 2026-01-02 03:04:05",
        "Quorvane 5, copyright 2026. All rights reserved.",
        "Program: /opt/q/quorvane",
        bar,
        "",
        "Operating System: Debian GNU/Linux 12 (Linux 6.1)  32 bit",
        "User name: ann",
        "Monitor: 1920 x 1080  24 bit colour",
        "Pixel aspect ratio: 1.0000",
        "Screen dpi: 120",
        "Font scaling: 125%",
        "RAM: 3 Mb of memory",
        bar,
        "",
        "Installation directory: /opt/q/",
        "Log file: /home/ann/.local/state/quorvane/log/ann/ann 2026-01-02 03-04-05.txt",
        "Configuration directory: /home/ann/.config/quorvane/",
        "Temporary data directory: /tmp/quorvane-1/",
        bar,
        "",
        "Not logged on with administrator access",
        "Time zone: Eastern Standard Time  (GMT -5.00)",
        "Locale: United States",
        "decimal seperator: comma",
    };
    EXPECT_EQ(TsystemPage::systemDataLines(f), expected);

    // The separator has a line of its own for the comma, but none for the point, so the locale
    // becomes the last line and the checks below count from the end.
    f.decimalSeparator = ".";
    // An offset of zero is written with a plus sign.
    f.zoneOffsetHours = 0;
    f.administrator = true;
    const std::vector<std::string> lines = TsystemPage::systemDataLines(f);
    EXPECT_EQ(lines.back(), "Locale: United States");
    EXPECT_EQ(lines[lines.size() - 2], "Time zone: Eastern Standard Time  (GMT +0.00)");
    EXPECT_EQ(lines[lines.size() - 3], "Logged on with administrator access");
}

TEST(SystemData, TheOperatingSystemNameComesFromOsRelease) {
    // PRETTY_NAME wins over NAME, and without it name and version are joined. Quotes of both kinds
    // and backslash escapes are removed, as is a carriage return at the line's end. An empty
    // kernel text adds no brackets, and an empty file gives plain "Linux".
    const struct {
        const char* name;
        std::string release;
        std::string kernel;
        std::string expected;
    } cases[] = {
        {"pretty name", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Linux 6.1", "Debian GNU/Linux 12 (bookworm) (Linux 6.1)"},
        {"name and version", "NAME=Fedora\nVERSION='39 (Workstation)'\n", "",
         "Fedora 39 (Workstation)"},
        {"escapes", "PRETTY_NAME=\"A \\\"quoted\\\" OS\"\r\n", "", "A \"quoted\" OS"},
        {"nothing", "", "Linux 6.1", "Linux (Linux 6.1)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::osDescription(c.release, c.kernel), c.expected) << c.name;
}

TEST(Calibration, DamagedStoredValuesReadAsNone) {
    // The settings start from an empty list in memory, so the computer's own stored calibration
    // plays no part.
    TQVini ini(plat::TStringList{});
    // A valid factor for the monitor wins over the general percentage, so 1.5 gives 150 and not
    // 125. Text, NaN, infinities, overflow such as 1e400 and values out of range read as 100.
    // 84.9, 2.51 (251 percent) and 150.1 are dropped, not moved to the nearest limit.
    const struct {
        const char* magnification;
        const char* perMonitor;
        const char* accuracy;
        double wantMagnification;
        double wantAccuracy;
    } cases[] = {
        {"125", "", "110", 125, 110},        {"125", "1.5", "110", 150, 110},
        {"abc", "nan", "0", 100, 100},       {"1e400", "inf", "-5", 100, 100},
        {"99999", "40", "1e-300", 100, 100}, {"84.9", "2.51", "150.1", 100, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.magnification);
        // All three keys are written for every case, so nothing is carried over from the case
        // before.
        ini.writestring("preferences", "ui magnification", c.magnification);
        ini.writestring("settings", "1 Screen  (1920 x 1080)", true, c.perMonitor);
        ini.writestring("settings", "accuracy: 1 Screen  (1920 x 1080)", c.accuracy);
        EXPECT_DOUBLE_EQ(r_calibration::magnification(ini, "1 Screen  (1920 x 1080)"),
                         c.wantMagnification);
        EXPECT_DOUBLE_EQ(r_calibration::accuracy(ini, "1 Screen  (1920 x 1080)"), c.wantAccuracy);
    }
}

// The update check: a version file dated after the program, one without a date, a server that
// is down, and no server at all.
class UpdateCheckTest : public HelpPageTest {
protected:
    void SetUp() override {
        HelpPageTest::SetUp();
        std::filesystem::create_directories(home->path() + "site/v5");
        std::filesystem::create_directories(home->path() + "work");
        version = home->writeFile("site/v5/version.js", "var v = 5;");
        // The word struct is needed because the function stat has the same name and would hide the
        // type.
        struct stat st {};
        ASSERT_EQ(::stat(plat::folders().programFile.c_str(), &st), 0);
        // The program file's own modification time is the reference, so the tests place the
        // version file before or after it and do not depend on today's date.
        programTime = st.st_mtime;
    }
    // Sets the access and modification times alike. The modification time is the one the server
    // can send as the file's date.
    void dateVersion(std::time_t when) {
        struct utimbuf t {
            when, when
        };
        ASSERT_EQ(::utime(version.c_str(), &t), 0);
    }
    [[nodiscard]] Tsidemenuitem* entry() const { return panel->find(5); }

    std::string version;
    std::time_t programTime = 0;
};

TEST_F(UpdateCheckTest, ALaterVersionDateOffersTheDownload) {
    // Three days is more than any time zone can shift a date, so the version stays later than the
    // program in local time as well as in GMT.
    dateVersion(programTime + 3 * 86400);
    HttpServer server(home->path() + "site", home->path() + "work");
    ASSERT_TRUE(server.running());
    // The check runs while the tab is being made, so the server's address has to be stored before
    // makeHelp().
    r_base::settings().writestring("settings", "update server", server.base());
    makeHelp();
    ASSERT_NE(entry(), nullptr);
    EXPECT_GT(panel->dt, panel->installDate);
    // rfind with position 0 looks at the start alone, so this asks whether the caption begins with
    // the text and leaves the date after it open.
    EXPECT_EQ(entry()->fcaption.rfind("Update available (", 0), 0u) << entry()->fcaption;
    EXPECT_TRUE(entry()->bold);
    EXPECT_TRUE(entry()->fenabled);
    bool asked = false;
    // The server's own request log shows that the date was fetched from it and did not come from
    // somewhere else.
    for (const std::string& r : server.requests())
        asked = asked || r.find("/v5/version.js") != std::string::npos;
    EXPECT_TRUE(asked);
    // The entry opens the download page.
    std::vector<std::string> opened;
    Tos::setShellRunner([&](const std::vector<std::string>& argv) {
        opened.push_back(argv.back());
        return true;
    });
    choose(5);
    ASSERT_EQ(opened.size(), 1u);
    // The space in the file name must go out encoded as %20.
    EXPECT_EQ(opened[0], server.base() + "/v5/Quorvane%205.download.htm");
}

TEST_F(UpdateCheckTest, NoUpdateWithoutALaterDateOrAServer) {
    HttpServer server(home->path() + "site", home->path() + "work");
    ASSERT_TRUE(server.running());
    // Copied while the server is running, because the last case still needs the address after the
    // server has stopped.
    const std::string base = server.base();
    // The order matters: the stopped server is not started again, so that case comes last. The
    // marker file and the later date also stay in place once they are made.
    const struct {
        const char* name;
        std::function<void()> prepare;
        std::string serverSetting;
    } cases[] = {
        {"an older version", [&] { dateVersion(programTime - 86400); }, base},
        {"no Last-Modified",
         [&] {
             // The file is dated a day after the program, so an update would be offered if a date
             // arrived; the missing header alone must prevent it.
             dateVersion(programTime + 86400);
             home->writeFile("site/v5/version.js.nodate", "");
         },
         base},
        {"no server set", [] {}, ""},
        {"server down", [&] { server.stop(); }, base},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        if (server.running())
            server.clearRequests();
        r_base::settings().writestring("settings", "update server", c.serverSetting);
        // The tab is made anew for each case because the check runs at its creation. In the first
        // case help is null and the delete does nothing; later the old tab has to leave the form
        // before makeHelp() overwrites the pointer.
        delete help;
        makeHelp();
        ASSERT_NE(entry(), nullptr);
        EXPECT_EQ(entry()->fcaption, "No updates available");
        EXPECT_FALSE(entry()->fenabled);
        if (c.serverSetting.empty()) {
            EXPECT_TRUE(server.requests().empty()) << "no request without a server";
        }
    }
}

} // namespace
} // namespace qv::test::TsystemPage_test
