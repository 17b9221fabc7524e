/*
 * Runs the file picker's open, save and folder dialogs on real files and checks the chosen path,
 * the captions and what changed on disk. The dialogs are modal, so a test first hands hb->script a
 * function and then makes the blocking call; the function works the controls, copies what it sees
 * into locals and ends the run with OK, cancel or Escape. The locals are checked after the call
 * has returned. Write permission and path tokens are tested by direct calls without a dialog. The
 * fixture switches the standard dialogs off through a global, and one test switches them on again.
 */
#include "ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TQVdlg.h"
#include "controls/TdirView.h"
#include "controls/Tedit.h"
#include "controls/TfilePicker.h"
#include "controls/TlistBox.h"
#include "controls/TrecentLink.h"
#include "controls/r_browse.h"
#include "controls/r_network2.h"
#include "foundation/TQVini.h"
#include "platform/base/Messages.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/FileDialog.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qv::test::TfilePicker_test {
namespace {

class FilePickerTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        UseWindowsFilePicker = false;
        // A mount table with a single local disk replaces the machine's own, so the result does
        // not depend on where the tests run. The global netman is deleted as well, so that nothing
        // it learned from another table lives on, and set to null because TearDown deletes it
        // again.
        r_network2::mountsSource = [] { return std::string("/dev/sda1 / ext4 rw 0 0\n"); };
        delete netman;
        netman = nullptr;
        dra = os->getFileType("x.dra");
        shp = os->getFileType("x.shp");
        txt = os->getFileType("x.txt");
        // home->path() ends in a slash but dir does not, so tests add "/" themselves when they
        // build a path below it.
        dir = home->path() + "maps";
        for (const char* f : {"a.dra", "b.dra", "c.shp", "notes.txt", "report.shp"})
            home->writeFile(std::string("maps/") + f, "x");
    }
    // The switch, the mount source and netman are globals that would carry over into the next
    // test. They are put back before the base fixture is torn down.
    void TearDown() override {
        delete netman;
        netman = nullptr;
        r_network2::resetSources();
        UseWindowsFilePicker = true;
        ControlsFixture::TearDown();
    }
    // Bit n stands for file type code n. Codes must be from 0 to 255, as std::bitset::set throws
    // std::out_of_range beyond that.
    std::bitset<256> types(std::initializer_list<int32_t> codes) const {
        std::bitset<256> b;
        for (const int32_t c : codes)
            b.set(static_cast<std::size_t>(c));
        return b;
    }
    void ok(TfilePicker& p) { p.dlg->doClick(p.dlg->okbut); }
    // A click on a row of the picker's file list, as the user makes it.
    void clickRow(TfilePicker& p, const std::string& caption) {
        const int32_t i = p.dl->indexOf(caption);
        // A failed ASSERT leaves only this helper, so the script that called it carries on.
        ASSERT_GE(i, 0) << caption;
        // The row has to be scrolled into view before its rectangle is taken, or the click could
        // miss the list. The point is 30 pixels in from the left at half the row's height, turned
        // into the screen coordinates hb works with.
        p.dl->makeVisible(i);
        const TRect r = p.dl->itemRect(i);
        const TPoint at = p.dl->clientToScreen({r.left + 30, (r.top + r.bottom) / 2});
        hb->mouseMove(at.x, at.y);
        hb->mouseDown();
        hb->mouseUp();
        app->processMessages();
    }
    [[nodiscard]] bool exists(const std::string& path) const {
        // F_OK asks only whether the path can be found, not whether it may be read or written.
        return ::access(path.c_str(), F_OK) == 0;
    }

    int32_t dra = 0;
    int32_t shp = 0;
    int32_t txt = 0;
    std::string dir;
};

TEST_F(FilePickerTest, SaveNamesAndTheOkCaption) {
    struct Case {
        const char* typed;
        const char* saveName; // what the caption's existence test looks at
        const char* result;
        const char* caption;
    };
    // "report.shp" ends in an offered type and exists, so the caption says overwrite, yet the
    // result takes the default type and becomes report.dra. The ".07" of "survey 2023.07" is not a
    // file type and stays part of the name. The ".txt" is a type that is not offered and is
    // replaced, so the existing notes.txt does not count and the caption says create.
    const Case cases[] = {
        {"report", "report.dra", "report.dra", "Create new file"},
        {"report.shp", "report.shp", "report.dra", "Overwrite existing file"},
        {"survey 2023.07", "survey 2023.07.dra", "survey 2023.07.dra", "Create new file"},
        {"notes.txt", "notes.dra", "notes.dra", "Create new file"},
        {"a.dra", "a.dra", "a.dra", "Overwrite existing file"},
        {"Siân's ŵ", "Siân's ŵ.dra", "Siân's ŵ.dra", "Create new file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TfilePicker p(form.get());
        p.setF(types({dra, shp}));
        p.setDef(dra);
        p.fpath = dir;
        std::string saveName;
        std::string caption;
        hb->script([&] {
            p.edit->setText(c.typed);
            // The caption follows the typed text only once the messages have run, so it is read
            // after this.
            app->processMessages();
            saveName = p.getsavename();
            caption = p.okBut->caption();
            ok(p);
        });
        ASSERT_TRUE(p.save("maps"));
        EXPECT_EQ(saveName, dir + "/" + c.saveName);
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(p.filename(), dir + "/" + c.result);
    }
}

TEST_F(FilePickerTest, TypeListNewFolderDeleteAndThePathBar) {
    ::mkdir((dir + "/New folder").c_str(), 0755);
    ::mkdir((dir + "/New folder 1").c_str(), 0755);
    // With "New folder" and "New folder 1" already on disk, the first free name for the folder
    // made below is "New folder 2".
    TfilePicker p(form.get());
    p.setF(types({shp, dra}));
    p.setDef(dra);
    p.defaultPath = dir;
    p.multiselect = true;
    std::vector<std::string> typeRows;
    std::vector<int32_t> typeIds;
    std::vector<std::string> firstFiles;
    std::vector<std::string> allFiles;
    std::vector<std::string> segments;
    std::string renaming;
    hb->script([&] {
        for (int32_t i = 0; i < p.typeBox->items().count(); ++i) {
            typeRows.push_back(p.typeBox->items()[i]);
            typeIds.push_back(p.typeBox->getID(i));
        }
        for (int32_t i = 0; i < p.dl->count(); ++i)
            firstFiles.push_back(p.dl->item(i).caption);
        // The last row stands for all offered types together. Setting the index in code is
        // followed by the picker's own click handling, with the type box as the control that was
        // clicked.
        p.typeBox->setItemIndex(p.typeBox->items().count() - 1);
        p.doClick(p.typeBox);
        for (int32_t i = 0; i < p.dl->count(); ++i)
            allFiles.push_back(p.dl->item(i).caption);
        p.doClick(p.newBut);
        // The new folder's row is being named in place.
        renaming = p.dl->isEditing() ? p.dl->item(p.dl->editingIndex()).caption : "";
        p.dl->endEdit(true);
        // Select the two drawings and delete them.
        p.dl->setSelected(p.dl->indexOf("a.dra"), true);
        p.dl->setSelected(p.dl->indexOf("b.dra"), true);
        // The rows were selected in code, so the list's click is sent by hand before Delete is
        // pressed.
        p.doClick(p.dl);
        p.doClick(p.delBut);
        // The path bar: a click on its first segment goes to the root.
        app->processMessages();
        // Copied before the click on the bar, because going to the root changes the segments.
        segments = p.paths;
        p.hit = 0;
        p.doClick(&p);
        // Cancel makes open() return false. The new folder and the deletions were carried out
        // during the run and remain.
        p.dlg->setModalResult(plat::ui::mrCancel);
    });
    EXPECT_FALSE(p.open("maps"));
    ASSERT_EQ(typeRows.size(), 3u);
    EXPECT_EQ(typeRows[2], "*.dra,*.shp");
    // The rows come in ascending order of type code, although setF was given shp first. The
    // combined row has the ID 256, one above the highest possible code.
    EXPECT_EQ(typeIds, (std::vector<int32_t>{std::min(dra, shp), std::max(dra, shp), 256}));
    // Folders come first, and only the default type is listed at the start. The combined row adds
    // the two .shp files but not notes.txt, whose type is not in the filter.
    EXPECT_EQ(firstFiles,
              (std::vector<std::string>{"New folder", "New folder 1", "a.dra", "b.dra"}));
    EXPECT_EQ(allFiles, (std::vector<std::string>{"New folder", "New folder 1", "a.dra", "b.dra",
                                                  "c.shp", "report.shp"}));
    EXPECT_TRUE(exists(dir + "/New folder 2"));
    EXPECT_EQ(renaming, "New folder 2");
    EXPECT_FALSE(exists(dir + "/a.dra"));
    EXPECT_FALSE(exists(dir + "/b.dra"));
    EXPECT_TRUE(exists(dir + "/c.shp"));
    ASSERT_FALSE(segments.empty());
    EXPECT_EQ(segments.front(), "/");
    EXPECT_EQ(segments.back(), dir + "/");
    // One segment ends at each slash, so the four slashes give four paths, each a prefix of the
    // next.
    EXPECT_EQ(TfilePicker::pathSegments("/home/u/maps/"),
              (std::vector<std::string>{"/", "/home/", "/home/u/", "/home/u/maps/"}));
    EXPECT_TRUE(p.ffilter.none()); // every run ends with an empty filter
}

TEST_F(FilePickerTest, OpensAChosenFileAndAFolderRowMovesTheTree) {
    home->writeFile("maps/sub/inner.dra", "x");
    TfilePicker p(form.get());
    p.setF(types({dra}));
    p.setDef(dra);
    p.defaultPath = dir;
    home->writeFile("maps/sub/deeper/x.dra", "x");
    std::string caption;
    std::string afterFolder;
    std::string afterDouble;
    // Starts at a value the test does not expect, so that the 0 checked below must have been read
    // by the script.
    int32_t selectedAfterDouble = 5;
    hb->script([&] {
        caption = p.dlg->caption();
        clickRow(p, "sub");
        afterFolder = p.dv->path();
        // The second click of a double click lands on "deeper" in the folder that opened: it
        // neither opens it nor selects it.
        hb->mouseDown();
        hb->mouseUp();
        app->processMessages();
        afterDouble = p.dv->path();
        selectedAfterDouble = p.dl->selCount();
    });
    hb->script(
        [&] {
            clickRow(p, "inner.dra");
            ok(p);
        },
        1000);
    ASSERT_TRUE(p.open("maps"));
    EXPECT_EQ(caption, "Choose file - " + os->fileDescription(dra));
    EXPECT_EQ(afterFolder, dir + "/sub");
    EXPECT_EQ(afterDouble, dir + "/sub");
    EXPECT_EQ(selectedAfterDouble, 0);
    EXPECT_EQ(p.filename(), dir + "/sub/inner.dra");
}

TEST_F(FilePickerTest, CanWriteAsAUserWhoIsNotRoot) {
    const std::string shut = home->path() + "shut";
    ::mkdir(shut.c_str(), 0755);
    const std::string mine = home->writeFile("shut/mine.dra", "x");
    ::chmod(mine.c_str(), 0644);
    // The mode given to mkdir is cut down by the umask: with 022, 0777 becomes 0755. The chmod
    // that follows is not, and gives other users the right to write.
    const std::string open = home->path() + "open";
    ::mkdir(open.c_str(), 0777);
    ::chmod(open.c_str(), 0777);
    for (std::string p = home->path(); p.size() > 1;
         p = p.substr(0, p.find_last_of('/', p.size() - 2) + 1))
        ::chmod(p.c_str(), 0755);
    TfilePicker picker(form.get());
    // Giving up root cannot be undone, so it happens in a child process, and the parent keeps its
    // rights for the remaining tests. The picker already exists at this point, which leaves the
    // child with nothing but the calls to canWrite.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group has to change first, since after setuid the process may no longer change it.
        // Exit code 10 reports that the switch failed, as it does when the tests do not run as
        // root.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(10);
        // Each wrong answer sets a bit of its own: exit code 5 would mean that the first and the
        // third call were wrong. The values stay below 8 and cannot be mistaken for the 10 above.
        int bad = 0;
        bad |= picker.canWrite(mine) ? 1 : 0;              // someone else's file
        bad |= picker.canWrite(shut + "/new.dra") ? 2 : 0; // a folder I may only read
        bad |= picker.canWrite(open + "/new.dra") ? 0 : 4; // a folder I may write to
        ::_exit(bad);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code means something only if the child ended by exiting and not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FilePickerTest, FolderModesOfTheOwnDialog) {
    for (const bool forSave : {false, true}) {
        SCOPED_TRACE(forSave);
        TfilePicker p(form.get());
        p.fpath = dir;
        // Both flags start as the opposite of what is expected, so a script that never ran would
        // fail the test.
        bool newShown = !forSave;
        bool listShown = true;
        std::string caption;
        std::string okCaption;
        std::string renamed;
        hb->script([&] {
            newShown = p.newBut->visible();
            listShown = p.dl->visible();
            caption = p.dlg->caption();
            okCaption = p.okBut->caption();
            if (forSave) {
                p.doClick(p.newBut);
                // In folder mode the file list is hidden, so the new folder is named in the tree.
                renamed = p.dv->isEditing() ? p.dv->selected()->text() : "";
                p.dv->endEdit(true);
            }
            ok(p);
        });
        ASSERT_TRUE(forSave ? p.ChooseSaveDirectory("maps") : p.ChooseDirectory("maps"));
        EXPECT_EQ(newShown, forSave);
        EXPECT_FALSE(listShown);
        EXPECT_EQ(caption, forSave ? "Choose directory to save to" : "Choose directory");
        EXPECT_EQ(okCaption, "Choose");
        EXPECT_EQ(p.fpath, forSave ? dir + "/New folder" : dir);
        if (forSave) {
            EXPECT_EQ(renamed, "New folder");
        }
    }
}

TEST_F(FilePickerTest, PathTokens) {
    plat::TStringList lines;
    // The entries differ on purpose: "deep" lies inside "maps" and ends in a slash, and "shared"
    // is itself written with the token <root>.
    for (const char* l : {"[data stores]", "maps=/d/p/maps", "deep=/d/p/maps/os/",
                          "shared=<root>shared", "other=/e/x"})
        lines.add(l);
    TQVini ini(lines);
    TfilePicker p(form.get());
    p.projectDir = "/d/p";
    // The picker gets a plain pointer. The ini object is declared before the picker and so is
    // destroyed after it.
    p.fini = &ini;
    struct Case {
        const char* name;
        const char* token;
    };
    for (const Case& c :
         {Case{"/d/p/a.dra", "<root>a.dra"}, Case{"/d/p/maps/a.dra", "<maps>a.dra"},
          Case{"/d/p/maps/os/b.dra", "<deep>b.dra"}, Case{"/d/p/shared/c.dra", "<shared>c.dra"},
          Case{"/e/x/y.dra", "<other>y.dra"}, Case{"/f/g.dra", "/f/g.dra"}}) {
        // Every row is converted both ways. "/d/p/maps/os/b.dra" lies under the project, under
        // maps and under deep, and the longest of these wins. A path under no store stays as it
        // is.
        EXPECT_EQ(p.tokenIze(c.name), c.token) << c.name;
        EXPECT_EQ(p.deTokenIze(c.token), c.name) << c.token;
    }
    // Token names are compared without regard to letter case. An unknown, unclosed or empty token
    // gives an empty string, not the text unchanged.
    EXPECT_EQ(p.deTokenIze("<ROOT>maps/a.dra"), "/d/p/maps/a.dra");
    EXPECT_EQ(p.deTokenIze("<unknown>a.dra"), "");
    EXPECT_EQ(p.deTokenIze("<root"), "");
    EXPECT_EQ(p.deTokenIze("<>a"), "");
    p.projectDir.clear();
    EXPECT_EQ(p.deTokenIze("<root>a.dra"), "");
    EXPECT_EQ(p.tokenIze("/d/p/shared/c.dra"), "/d/p/shared/c.dra"); // needs the project
}

TEST_F(FilePickerTest, WithTheSwitchOnRunsGoToTheStandardDialogs) {
    UseWindowsFilePicker = true;
    TfilePicker p(form.get());
    p.setF(types({dra}));
    p.setDef(dra);
    p.dname = "new.dra";
    std::string seenKind;
    hb->script([&] {
        // The cast yields null if some other form is active, and "none" then fails the check on
        // the caption.
        auto* f = dynamic_cast<plat::ui::TFileDialogForm*>(app->activeForm());
        seenKind = f ? f->okButton->caption() : "none";
        hb->pressKey(plat::ui::VK_ESCAPE);
    });
    EXPECT_FALSE(p.save("maps"));
    EXPECT_EQ(seenKind, "Save");
    // A run does not leave its mode behind: after the save the picker is back at kOpen.
    EXPECT_EQ(p.pickmode, TfilePicker::kOpen);
    for (const bool forSave : {false, true}) {
        bool hadNew = !forSave;
        hb->script([&] {
            hadNew = r_browse::running && r_browse::running->form()->newFolderButton;
            hb->pressKey(plat::ui::VK_ESCAPE);
        });
        EXPECT_FALSE(forSave ? p.ChooseSaveDirectory("maps") : p.ChooseDirectory("maps"));
        EXPECT_EQ(hadNew, forSave);
    }
}

} // namespace
} // namespace qv::test::TfilePicker_test
