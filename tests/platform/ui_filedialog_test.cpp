/*
 * Drives the file dialog through a headless backend, over a temporary home holding a few small
 * files. execute() blocks until the dialog closes, so a test first queues its clicks and key
 * presses with hb.script(); they run in order while the dialog is up. The form exists only during
 * that call, so what a test wants to see of it is copied into locals by a step. The outcome is
 * read from the dialog's own fields afterwards.
 */
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Folders.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/CustomEdit.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Label.h"
#include "platform/ui/ShellControls.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::plat::ui::ui_filedialog_test {
namespace {

// Members are built top to bottom: the backend must exist before the Application that takes it by
// reference, and the dialog, declared last, is destroyed first.
struct UiFileDialog : ::testing::Test {
    test::TestHome home;
    std::string docs;
    backend::HeadlessBackend hb;
    Application app{hb};
    TFileDialog d;

    void SetUp() override {
        // This path ends in a separator, as the tests append names such as "maps/b.dra" straight
        // to it.
        docs = folders().documents;
        home.writeFile("Documents/maps/a.dra", "old a");
        home.writeFile("Documents/maps/b.dra", "b");
        home.writeFile("Documents/maps/notes.tmp", "n");
        home.writeFile("Documents/é space/x.txt", "x");
        // An empty extension list lets every file through. The first type applies unless a test
        // picks another, and it hides notes.tmp.
        d.filters = {{"Drawings", {"dra"}}, {"All files", {}}};
        d.initialDir = docs + "maps";
    }
    // Screen point of a row of the dialog's file list (rows below a 20-pixel header).
    [[nodiscard]] TPoint row(int32_t i) const {
        // Row 1 gives y = 20 + 18 + 9 = 47, the middle of the second row. Call it only from a
        // script step, while form() is not null.
        return d.form()->list->clientToScreen({40, 20 + i * 18 + 9});
    }
    [[nodiscard]] std::vector<std::string> listed() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < d.form()->list->count(); ++i)
            out.push_back(d.form()->list->item(i).caption);
        return out;
    }
};

TEST_F(UiFileDialog, OpenByDoubleClickWithTheTypeFilter) {
    std::vector<std::string> seen;
    gfx::Bitmap shot;
    hb.script([&] {
        seen = listed();
        // Kept for a look at the dialog (build/<preset>/test-output/file_dialog.png).
        ASSERT_TRUE(hb.capture(*d.form(), shot));
        if (const char* build = std::getenv("QV_BUILD_DIR")) {
            std::filesystem::create_directories(std::string(build) + "/test-output");
            EXPECT_TRUE(backend::HeadlessBackend::savePng(
                shot, std::string(build) + "/test-output/file_dialog.png"));
        }
        // Rows count from 0, so this is b.dra. Two clicks at the same point in one step make the
        // double click.
        const TPoint p = row(1);
        hb.click(p.x, p.y);
        hb.click(p.x, p.y);
    });
    ASSERT_TRUE(d.execute());
    EXPECT_EQ(seen, (std::vector<std::string>{"a.dra", "b.dra"})) << "the drawings only";
    EXPECT_EQ(shot.width(), 720) << "the client area as laid out";
    EXPECT_EQ(shot.height(), 456);
    EXPECT_EQ(d.fileName, docs + "maps/b.dra");
    EXPECT_EQ(d.files, (std::vector<std::string>{docs + "maps/b.dra"}));
    EXPECT_EQ(d.form(), nullptr);
}

TEST_F(UiFileDialog, OpenSeveralMovesIntoFoldersAndRefusesMissingNames) {
    d.multiSelect = true;
    d.initialDir = docs;
    std::string said;
    std::vector<std::string> inMaps;
    // Double-clicking the folder row "maps" moves there; the second type lists every file.
    hb.script([&] {
        const TPoint p = row(0);
        hb.click(p.x, p.y);
        hb.click(p.x, p.y);
    });
    hb.script(
        [&] {
            // The type list counts from 0 but filterIndex from 1, so this choice is reported as 2
            // at the end.
            d.form()->types->setItemIndex(1);
            d.form()->list->refresh();
            inMaps = listed();
            // A name without a file keeps the dialog open with a message, which the next step
            // reads before it clicks anything.
            d.form()->name->setText("missing.dra");
            hb.pressKey(VK_RETURN);
        },
        600);
    hb.script([&] {
        said = d.form()->message->caption();
        TPoint p = row(0);
        hb.click(p.x, p.y);
        // The plain click on row 0 starts the range and the click with Shift extends it to row 2,
        // which takes in all three files. Shift is released first so that Return arrives as a
        // plain key.
        hb.keyDown(VK_SHIFT);
        p = row(2);
        hb.click(p.x, p.y);
        hb.keyUp(VK_SHIFT);
        hb.pressKey(VK_RETURN);
    });
    ASSERT_TRUE(d.execute());
    EXPECT_EQ(inMaps, (std::vector<std::string>{"a.dra", "b.dra", "notes.tmp"}));
    EXPECT_EQ(said, "\"missing.dra\" does not exist.");
    EXPECT_EQ(d.files, (std::vector<std::string>{docs + "maps/a.dra", docs + "maps/b.dra",
                                                 docs + "maps/notes.tmp"}));
    EXPECT_EQ(d.filterIndex, 2);
}

TEST_F(UiFileDialog, SaveAddsTheExtensionAndAsksBeforeReplacing) {
    struct Case {
        const char* name;
        std::string typed;
        // Escape answers No. For Tab the step adds a Return, which presses the button Tab moved
        // to: Yes.
        std::vector<uint16_t> answers; // keys for each question box, in order
        std::string chosen;
    };
    const Case cases[] = {
        {"a new name gets the type's extension", "report é", {}, "maps/report é.dra"},
        {"an existing file: No, then Yes", "a", {VK_ESCAPE, VK_TAB}, "maps/a.dra"},
        {"a typed extension is kept", "b.dra", {VK_TAB}, "maps/b.dra"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFileDialog s;
        s.kind = TFileDialogKind::fdSave;
        s.filters = d.filters;
        s.initialDir = docs + "maps";
        int questions = 0;
        // One OK per question (No keeps the dialog open, Yes closes it); one without questions.
        for (std::size_t i = 0; i < std::max<std::size_t>(1, c.answers.size()); ++i) {
            // For "a" the queue becomes: type and Return, Escape, type and Return again, then Tab
            // with Return.
            hb.script([&s, &c, this] {
                s.form()->name->setText(c.typed);
                hb.pressKey(VK_RETURN);
            });
            if (i < c.answers.size()) {
                const uint16_t k = c.answers[i];
                // k is copied because it is out of scope by the time execute() runs the step; what
                // is captured by reference outlives that call.
                hb.script([&, k] {
                    ++questions;
                    hb.pressKey(k);
                    if (k == VK_TAB)
                        hb.pressKey(VK_RETURN);
                });
            }
        }
        ASSERT_TRUE(s.execute());
        EXPECT_EQ(s.fileName, docs + c.chosen);
        EXPECT_EQ(questions, static_cast<int>(c.answers.size()));
        // A step left in the queue would run in the next case's dialog.
        EXPECT_EQ(hb.scriptSteps(), 0u);
    }
    // The dialog only chooses: the file is left as it was.
    EXPECT_EQ(readWholeFile(docs + "maps/a.dra").value_or(""), "old a");
}

TEST_F(UiFileDialog, CancelReturnsFalseAndChangesNothing) {
    for (const auto kind :
         {TFileDialogKind::fdOpen, TFileDialogKind::fdSave, TFileDialogKind::fdFolder}) {
        TFileDialog c;
        c.kind = kind;
        c.filters = d.filters;
        c.fileName = docs + "maps/b.dra";
        c.files = {"kept"};
        c.filterIndex = 1;
        hb.script([&] {
            // The type list and the name box are checked for null because the same step serves all
            // three kinds. If cancelling let these changes through, filterIndex would become 2 and
            // the file name would change.
            if (c.form()->types)
                c.form()->types->setItemIndex(1);
            if (c.form()->name)
                c.form()->name->setText("other");
            const TPoint p = c.form()->cancelButton->clientToScreen({10, 10});
            hb.click(p.x, p.y);
        });
        EXPECT_FALSE(c.execute());
        EXPECT_EQ(c.fileName, docs + "maps/b.dra");
        EXPECT_EQ(c.files, (std::vector<std::string>{"kept"}));
        EXPECT_EQ(c.filterIndex, 1);
    }
}

// The type list shows each pattern once: one that the description already shows is not added
// again (letter case aside), and one it does not show is.
TEST_F(UiFileDialog, TheTypeListShowsEachPatternOnce) {
    // A pattern is added only if the description lacks it as a whole. With png and jpg, "(*.png)"
    // is already there, so only "(*.jpg)" is added; "(*.dra2)" does not count as showing "*.dra".
    // A type without extensions gets nothing added.
    d.filters = {
        {"Drawings (*.dra)", {"dra"}},
        {"Drawings (*.DRA)", {"dra"}},
        {"Drawings", {"dra"}},
        {"Pictures (*.png)", {"png", "jpg"}},
        {"Older drawings (*.dra2)", {"dra"}},
        {"All files (*.*)", {}},
    };
    std::vector<std::string> shown;
    hb.script([&] {
        const TListBoxStrings& items = d.form()->types->items();
        for (int32_t i = 0; i < items.count(); ++i)
            shown.push_back(items[i]);
        const TPoint p = d.form()->cancelButton->clientToScreen({10, 10});
        hb.click(p.x, p.y);
    });
    EXPECT_FALSE(d.execute());
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Drawings (*.dra)",
                         "Drawings (*.DRA)",
                         "Drawings (*.dra)",
                         "Pictures (*.png) (*.jpg)",
                         "Older drawings (*.dra2) (*.dra)",
                         "All files (*.*)",
                     }));
}

TEST_F(UiFileDialog, FolderBrowserChoosesTheTreesFolder) {
    d.kind = TFileDialogKind::fdFolder;
    // The folder is given without a trailing separator and comes back with one.
    d.initialDir = docs + "é space";
    hb.script([&] { hb.pressKey(VK_RETURN); });
    ASSERT_TRUE(d.execute());
    EXPECT_EQ(d.fileName, docs + "é space/");
}

} // namespace
} // namespace qv::plat::ui::ui_filedialog_test
