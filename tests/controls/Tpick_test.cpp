/*
 * Drives the file and folder picker as a user would, with clicks and keys on a headless screen.
 * Apart from the last test, the pattern is the same: build a Tpick, hand whenShown the steps to
 * run while the dialog is up, then call Open, Save or chooseDir. Those calls return only after the
 * steps have closed the dialog, so the steps have to be registered first. What can be seen only
 * while the dialog is open is copied into locals by the steps and checked after the call. The
 * links.events list shows what a confirmed choice records and that a cancelled one records
 * nothing.
 */
#include "PickFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TVsplit.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/Tpick.h"
#include "controls/TpickPath.h"
#include "controls/TrecentLink.h"
#include "controls/r_edit2.h"
#include "foundation/TQVini.h"
#include "platform/base/Messages.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ShellControls.h"
#include "raster/r_BitBase.h"
#include "support/AsUser.h"
#include "support/Programs.h"

#include <filesystem>
#include <fstream>
#include <map>

namespace qv::test::Tpick_test {
namespace {

// A recent-files stand-in that records what the picker stores.
TpickTypes typesOf(std::initializer_list<int32_t> codes) {
    // Each code is used as a position in the set, so the order of the list does not survive: {6,
    // 1, 3} and {1, 3, 6} give the same types.
    TpickTypes t;
    for (const int32_t c : codes)
        t.set(static_cast<std::size_t>(c));
    return t;
}

class PickTest : public PickFixture {
protected:
    // Gives the captions in the order the list shows them, or an empty vector when the picker has
    // no file list. Callers that expect several names sort the result first.
    std::vector<std::string> listed(const Tpick& p) const {
        std::vector<std::string> out;
        for (int32_t i = 0; p.fileList && i < p.fileList->count(); ++i)
            out.push_back(p.fileList->item(i).caption);
        return out;
    }
};

TEST_F(PickTest, OpenLayoutFollowsTheOfferedTypes) {
    struct Case {
        const char* name;
        TpickTypes types;
        bool preview;
        bool table;
        int32_t width;
    };
    // The widths are before scaling by gp. The plain picker is 662 wide, the preview adds 270
    // (932) and the table list adds 170 (832).
    const Case cases[] = {
        {"drawing and shapefile", typesOf({1, 6}), true, false, 932},
        {"drawing and DXF", typesOf({1, 7}), false, false, 662},
        {"with a workbook", typesOf({1, 162}), false, true, 832},
        {"a GeoPackage alone", typesOf({211}), false, true, 832},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tpick p;
        // Set before Open so that the last check in the loop can see a table list turn it off
        // again.
        p.multiselect = true;
        bool previewShown = false;
        bool tableShown = false;
        int32_t seenWidth = 0;
        whenShown([&] {
            previewShown = p.pp && p.pp->visible();
            tableShown = p.tableList && p.tableList->visible();
            seenWidth = p.width();
            clickOn(p.dlg->cancelBut);
        });
        EXPECT_FALSE(p.Open(c.types.count() == 1 ? "g" : "g", c.types));
        EXPECT_EQ(previewShown, c.preview);
        EXPECT_EQ(tableShown, c.table);
        EXPECT_EQ(seenWidth, os->gp(c.width));
        EXPECT_EQ(p.multiselect, !c.table) << "a table list allows one file";
    }
    // Checked after the loop, so it covers the Cancel of all four rows.
    EXPECT_TRUE(links.events.empty()) << "Cancel records nothing";
}

TEST_F(PickTest, TypeListInCodeOrderFiltersByExtensionIgnoringCase) {
    // Names in mixed case test the filter both ways. "noext" has no extension at all, and
    // "f.dra.txt" has the wanted one only in the middle, so neither may appear under type 1.
    for (const char* n : {"a.dra", "B.DRA", "c.Shp", "d.bmp", "e.txt", "noext", "f.dra.txt"})
        file(n);
    // A folder whose name ends in the wanted extension is expected in the listing beside the
    // files.
    std::filesystem::create_directories(dir + "sub.dra");
    Tpick p;
    std::vector<std::string> types;
    std::vector<std::string> first;
    std::vector<std::string> afterChoosingShp;
    int32_t gap = 0;
    int32_t inked = 0;
    whenShown([&] {
        for (int32_t i = 0; i < p.typeBox->count(); ++i)
            types.push_back(p.typeBox->items()[i]);
        first = listed(p);
        // The file list stands clear of the type list, and the "n files found" line shows in
        // the gap: dark text pixels on the picker between the two lists.
        gap = p.fileList->top() - (p.typeBox->top() + p.typeBox->height());
        // Pending paints have to be done before the screen is captured, or the count line might
        // not be in the picture yet.
        app->processMessages();
        const plat::gfx::Bitmap shot = hb->captureScreen();
        // The scan starts at the left edge of the file list and the bottom edge of the type list.
        // It then covers the height of the gap and the width of the file list.
        const TPoint from = p.clientToScreen({p.fileList->left(), p.typeBox->boundsRect().bottom});
        for (int32_t y = from.y; y < from.y + gap; ++y)
            for (int32_t x = from.x; x < from.x + p.fileList->width(); ++x)
                inked += (shot.pixel(x, y) & 0xFF) < 100 ? 1 : 0;
        // The type list runs in code order 1, 3, 6, so index 2 is type 6, the one that lists
        // "c.Shp".
        const TRect r = p.typeBox->itemRect(2);
        const TPoint q = p.typeBox->clientToScreen({r.left + 10, (r.top + r.bottom) / 2});
        hb->click(q.x, q.y);
        app->processMessages();
        afterChoosingShp = listed(p);
        clickOn(p.dlg->cancelBut);
    });
    // The codes are given out of order on purpose; the type list is expected as 1, 3, 6 all the
    // same.
    EXPECT_FALSE(p.Open("g", typesOf({6, 1, 3})));
    EXPECT_EQ(types, (std::vector<std::string>{os->fileDescription(1), os->fileDescription(3),
                                               os->fileDescription(6)}));
    // The sort compares bytes, so capitals come before small letters and "B.DRA" stands ahead of
    // "a.dra".
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<std::string>{"B.DRA", "a.dra", "sub.dra"}));
    EXPECT_EQ(afterChoosingShp, (std::vector<std::string>{"c.Shp"}));
    EXPECT_EQ(gap, os->gp(20));
    EXPECT_GT(inked, 20) << "the count line above the file list";
}

TEST_F(PickTest, WantedBitDepthListsOnlyImagesOfThatDepth) {
    struct Made {
        const char* name;
        const char* args;
    };
    // The text after the last space of args is a format prefix for the output name. It is empty
    // for the TIFF rows, whose args end in a space.
    const Made made[] = {
        {"one.bmp", "-type bilevel BMP3:"},         {"eight.bmp", "-type palette BMP3:"},
        {"full.bmp", "-type truecolor BMP3:"},      {"one.tif", "-type bilevel "},
        {"eight.tif", "-type grayscale -depth 8 "}, {"full.tif", "-type truecolor -depth 8 "}};
    for (const Made& m : made) {
        const std::string args(m.args);
        // "-type bilevel BMP3:" yields "BMP3:" + dir + "one.bmp", while "-type bilevel " yields
        // just dir + "one.tif".
        const std::string target = args.substr(args.find_last_of(' ') + 1) + dir + m.name;
        std::vector<std::string> argv{"convert", "-size", "64x64", "gradient:red-blue"};
        std::string rest = args.substr(0, args.find_last_of(' '));
        // Splits the remaining options at single spaces: "-type grayscale -depth 8" becomes four
        // arguments. The last word has no space after it, which empties rest and ends the loop.
        while (!rest.empty()) {
            const std::size_t sp = rest.find(' ');
            argv.push_back(rest.substr(0, sp));
            rest = sp == std::string::npos ? "" : rest.substr(sp + 1);
        }
        argv.push_back(target);
        ASSERT_EQ(runProgram(argv, home->path() + "tools.log"), 0) << m.name;
    }
    int32_t w = 0;
    int32_t h = 0;
    uint32_t depth = 0;
    // Confirms that the converter really wrote the depths the names promise. Otherwise the filter
    // could pass or fail because of the wrong files.
    ASSERT_TRUE(r_BitBase::GetBmpSize(dir + "eight.bmp", w, h, depth));
    ASSERT_EQ(depth, 8u);
    ASSERT_TRUE(r_BitBase::GetTifSize(dir + "full.tif", w, h, depth));
    ASSERT_EQ(depth, 24u);
    Tpick p;
    p.wantedBitDepth = 8;
    std::vector<std::string> seen;
    whenShown([&] {
        seen = listed(p);
        clickOn(p.dlg->cancelBut);
    });
    EXPECT_FALSE(p.Open("g", typesOf({3, 4})));
    std::sort(seen.begin(), seen.end());
    // The type list starts on BMP files.
    EXPECT_EQ(seen, (std::vector<std::string>{"eight.bmp"}));
    // A second picker, offered type 4 alone, applies the same depth filter to the TIFF files. Its
    // steps overwrite seen, so the BMP result has to be checked before this point.
    Tpick t;
    t.wantedBitDepth = 8;
    whenShown([&] {
        seen = listed(t);
        clickOn(t.dlg->cancelBut);
    });
    EXPECT_FALSE(t.Open("g", 4));
    EXPECT_EQ(seen, (std::vector<std::string>{"eight.tif"}));
}

TEST_F(PickTest, TwoFilesGiveTheFolderAndTheNamesAndAreRecorded) {
    file("a.dra");
    file("b.dra");
    file("c.dra");
    Tpick p;
    p.multiselect = true;
    whenShown([&] {
        clickRow(p, "a.dra");
        // Control is held only around the second click, so that "b.dra" is added to the selection
        // instead of replacing "a.dra".
        hb->keyDown(plat::ui::VK_CONTROL);
        clickRow(p, "b.dra");
        hb->keyUp(plat::ui::VK_CONTROL);
        clickOn(p.dlg->okbut);
    });
    ASSERT_TRUE(p.Open("g", 1));
    // Several files come back as one text: the folder, then each name after a "|". getFname gives
    // the full path of the first one only.
    EXPECT_EQ(p.getMulti(), dir + "|a.dra|b.dra");
    EXPECT_EQ(p.getFname(), dir + "a.dra");
    EXPECT_EQ(p.getPath(), dir);
    // The folder is recorded before the files, both under the key "g" that was passed to Open.
    EXPECT_EQ(links.events,
              (std::vector<std::string>{"folder g " + dir, "files g " + dir + "|a.dra|b.dra"}));
    EXPECT_TRUE(p.caption().empty()) << "the run's own caption is cleared";
}

TEST_F(PickTest, OkStaysOffUntilAFileIsChosenAndCancelRecordsNothing) {
    file("a.dra");
    Tpick p;
    p.setCaption("Pick the base map");
    // The two flags start at the opposite of what is expected, so the test fails if the steps
    // never run.
    bool okAtStart = true;
    bool okAfterClick = false;
    std::string dialogCaption;
    whenShown([&] {
        okAtStart = p.dlg->okbut->enabled();
        dialogCaption = p.dlg->caption();
        clickRow(p, "a.dra");
        okAfterClick = p.dlg->okbut->enabled();
        clickOn(p.dlg->cancelBut);
    });
    EXPECT_FALSE(p.Open("g", 1));
    EXPECT_FALSE(okAtStart);
    EXPECT_TRUE(okAfterClick);
    EXPECT_EQ(dialogCaption, "Pick the base map");
    EXPECT_EQ(p.caption(), "Pick the base map") << "a caller's caption stays";
    EXPECT_TRUE(links.events.empty());
}

TEST_F(PickTest, SaveNamesGetTheExtensionAndNamesLeavingTheFolderAreRefused) {
    struct Case {
        const char* typed;
        const char* result; // empty: OK stays disabled
    };
    // The extension is matched by exact case here: "Plan.DRA" does not count as having ".dra" and
    // becomes "Plan.DRA.dra". A space, an apostrophe or a letter outside ASCII is allowed in a
    // name. A "/", a lone "." or ".." and an empty name keep OK disabled.
    const Case cases[] = {{"plan", "plan.dra"},
                          {"plan.dra", "plan.dra"},
                          {"Plan.DRA", "Plan.DRA.dra"},
                          {"Welsh ŵ map's plan", "Welsh ŵ map's plan.dra"},
                          {"../plan", ""},
                          {"sub/plan", ""},
                          {".", ""},
                          {"..", ""},
                          {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Tpick p;
        bool ok = false;
        whenShown([&] {
            p.saveedit->setText(c.typed);
            // Read directly after setText with no message handling between, so the button has to
            // follow the text at once.
            ok = p.dlg->okbut->enabled();
            // A refused name leaves OK disabled, so Cancel is what ends the dialog and lets Save
            // return.
            if (ok)
                clickOn(p.dlg->okbut);
            else
                clickOn(p.dlg->cancelBut);
        });
        const bool saved = p.Save("g", 1);
        EXPECT_EQ(saved, *c.result != 0);
        EXPECT_EQ(ok, *c.result != 0);
        if (saved) {
            EXPECT_EQ(p.getFname(), dir + c.result);
        }
    }
}

TEST_F(PickTest, SavingOverAFileAsksFirst) {
    const std::string existing = file("old.dra");
    struct Case {
        const char* name;
        bool allowSetting;
        int answer; // 0 no question expected, 1 Yes, 2 No
        bool result;
    };
    const Case cases[] = {{"yes", false, 1, true},
                          {"no", false, 2, false},
                          {"allowed by the settings", true, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written before the picker is built, and for each row, because the setting stays in force
        // from one row to the next.
        r_base::settings().writestring("settings", "allow overwrite",
                                       c.allowSetting ? "yes" : "no");
        Tpick p;
        std::string question;
        whenShown([&] {
            // "old" is typed without its extension. The name meets the existing file only after
            // ".dra" has been added to it.
            p.saveedit->setText("old");
            clickOn(p.dlg->okbut);
            // The answering step is queued only where a question is expected. With overwriting
            // allowed there is no message to answer, and Save has to return by itself.
            if (c.answer != 0)
                hb->script([&] {
                    // The cast gives null when some other form is active, and the assertion then
                    // stops this step only, not the whole test.
                    auto* pop = dynamic_cast<TpopMessage2*>(app->screen().activeForm());
                    ASSERT_NE(pop, nullptr);
                    question = pop->text;
                    clickOn(c.answer == 1 ? pop->okbut : pop->cancelBut);
                });
        });
        // After No, Save returns false without any click on the picker's own Cancel.
        EXPECT_EQ(p.Save("g", 1), c.result);
        if (c.answer != 0) {
            EXPECT_EQ(question, "\"" + existing + "\" already exists. Overwrite?");
        }
    }
}

TEST_F(PickTest, SixteenBitTiffIsRefusedAfterOk) {
    ASSERT_EQ(runProgram({"convert", "-size", "8x8", "gradient:", "-depth", "16", dir + "deep.tif"},
                         home->path() + "tools.log"),
              0);
    // Makes sure the sample is truly 16 bits deep before the refusal is blamed on its depth.
    ASSERT_EQ(r_BitBase::getTiffDepth(dir + "deep.tif"), 16u);
    Tpick p;
    whenShown([&] {
        // No bit depth was asked for, so the file is listed and can be clicked; the refusal comes
        // only with OK.
        clickRow(p, "deep.tif");
        clickOn(p.dlg->okbut);
    });
    EXPECT_FALSE(p.Open("g", 4));
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), "this TIF sub-format not supported");
    EXPECT_TRUE(links.events.empty());
}

TEST_F(PickTest, NewSubDirectoryTakesTheNextFreeNameAndRefusesNamesLeavingItsFolder) {
    // Takes the default name in advance, so the new folder has to become "new sub-directory 1".
    std::filesystem::create_directories(dir + "new sub-directory");
    Tpick p;
    bool editing = false;
    std::string editedPath;
    whenShown([&] {
        clickOn(p.newBut);
        // The steps are nested because each depends on the one before: the name editor has to be
        // open before text is typed, and the typed name has to be dealt with before the path is
        // read. The numbers after the lambdas are the waits before each step.
        hb->script(
            [&] {
                editing = p.stv->isEditing();
                // A name with a "/" would move the folder elsewhere: refused, the name stays.
                hb->typeText("../escaped");
                hb->pressKey(plat::ui::VK_RETURN);
                app->processMessages();
                hb->script(
                    [&] {
                        editedPath = p.getPath();
                        clickOn(p.dlg->okbut);
                    },
                    300);
            },
            200);
    });
    ASSERT_TRUE(p.chooseDir("g"));
    EXPECT_TRUE(editing);
    EXPECT_TRUE(std::filesystem::is_directory(dir + "new sub-directory 1"));
    // The typed name "../escaped" would have landed in the folder above dir, so that is where its
    // absence is checked.
    EXPECT_FALSE(std::filesystem::exists(home->path() + "escaped"));
    EXPECT_EQ(editedPath, dir + "new sub-directory 1/");
    EXPECT_EQ(p.getPath(), dir + "new sub-directory 1/");
    EXPECT_EQ(links.events, (std::vector<std::string>{"folder g " + dir + "new sub-directory 1/"}));
}

// The keys of a dialog: Enter in the name field saves under the typed name, Esc closes the
// picker as Cancel does and records nothing.
TEST_F(PickTest, EnterInTheNameFieldSavesAndEscCancels) {
    struct Case {
        const char* name;
        uint16_t key;
        const char* text;
        bool saved;
    };
    // Each key is sent with the character it produces as well as its key code.
    const Case cases[] = {{"Enter", plat::ui::VK_RETURN, "\r", true},
                          {"Esc", plat::ui::VK_ESCAPE, "\x1b", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The event list outlives the single picker, so the entries saved by the Enter row would
        // otherwise spoil the check of the Esc row.
        links.events.clear();
        Tpick p;
        whenShown([&] {
            p.saveedit->setFocus();
            hb->typeText("plan");
            hb->pressKey(c.key, c.text);
            app->processMessages();
        });
        EXPECT_EQ(p.Save("g", 1), c.saved);
        if (c.saved) {
            EXPECT_EQ(p.getFname(), dir + "plan.dra");
            // One file is recorded as "file" with its full path, unlike the "files" entry with "|"
            // that a multiple choice leaves.
            EXPECT_EQ(links.events,
                      (std::vector<std::string>{"folder g " + dir, "file g " + dir + "plan.dra"}));
        } else {
            EXPECT_TRUE(links.events.empty());
        }
    }
}

// While a new folder's name is being typed in the tree, Esc ends the naming and leaves the
// picker open; the next Esc closes it.
TEST_F(PickTest, EscWhileNamingANewFolderEndsOnlyTheNaming) {
    Tpick p;
    bool editing = false;
    bool openAfterFirstEsc = false;
    whenShown([&] {
        clickOn(p.newBut);
        hb->script(
            [&] {
                editing = p.stv->isEditing();
                hb->pressKey(plat::ui::VK_ESCAPE, "\x1b");
                app->processMessages();
                // mrNone means that nothing has closed the dialog yet, so the first Esc went to
                // the name editor alone.
                openAfterFirstEsc = p.dlg->modalResult() == plat::ui::mrNone;
                hb->script(
                    [&] {
                        // Confirms that the naming is over before the second Esc is sent;
                        // otherwise that key could be taken by the editor again.
                        EXPECT_FALSE(p.stv->isEditing());
                        hb->pressKey(plat::ui::VK_ESCAPE, "\x1b");
                        app->processMessages();
                    },
                    300);
            },
            200);
    });
    EXPECT_FALSE(p.chooseDir("g"));
    EXPECT_TRUE(editing);
    EXPECT_TRUE(openAfterFirstEsc);
    EXPECT_TRUE(links.events.empty());
}

TEST_F(PickTest, AWidePickerOnASmallScreenKeepsItsLeftEdgeOnTheScreen) {
    // The wide form, remembered from a larger screen, is wider than a 1024-pixel screen: it is
    // placed from the work area's left edge rather than past it, at the default place and
    // beside a control at the right.
    plat::ui::MonitorInfo small = plat::backend::HeadlessBackend::defaultMonitors().front();
    small.bounds = {0, 0, 1024, 768};
    small.workArea = {0, 0, 1024, 728};
    hb->setMonitors({small});
    app->processMessages();
    r_base::settings().writestring("settings", "show picker wide", "yes");
    // -1 for both x and y asks for the default place. With x at 900 only 124 pixels remain to the
    // right edge, far fewer than the form needs.
    for (const int32_t x : {-1, 900}) {
        SCOPED_TRACE(x);
        Tpick p;
        TRect placed;
        whenShown([&] {
            placed = TRect{p.dlg->left(), p.dlg->top(), p.dlg->left() + p.dlg->width(),
                           p.dlg->top() + p.dlg->height()};
            clickOn(p.dlg->cancelBut);
        });
        EXPECT_FALSE(p.Open(x, x == -1 ? -1 : 100, typesOf({1, 6}), "g"));
        // Shows that the form really is too wide for the screen; without that, a left edge of 0
        // would prove little.
        EXPECT_GT(placed.width(), 1024) << "the wide form with its preview";
        EXPECT_EQ(placed.left, 0);
        EXPECT_GE(placed.top, 0);
    }
}

TEST_F(PickTest, APickerLeftWithItsOwnerIsFreedWithIt) {
    auto owner = shownForm(300, 200);
    // Held by a plain pointer and never deleted here, because the owner frees it.
    auto* p = new Tpick(owner.get());
    EXPECT_EQ(p->returnControl, owner.get());
    owner.reset(); // frees the picker without touching the form it belonged to
    app->processMessages();
}

} // namespace
} // namespace qv::test::Tpick_test
