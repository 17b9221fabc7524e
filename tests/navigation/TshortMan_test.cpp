// The project shortcuts: carrying each kind out, building new ones with the file picker
// scripted, shortcuts files written and read back (python3's configparser reads what we write),
// the buttons of version 3 and 4 projects, and the project panel's menu ids with the editor.
#include "ShortcutFixture.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "navigation/Tmacro.h"
#include "navigation/Tshort2.h"
#include "navigation/TshortMan.h"
#include "platform/sys/TStringList.h"
#include "support/AsUser.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qv::test::TshortMan_test {
namespace {

// Copies the list into a vector so that a whole list can be compared in one expectation, which
// then prints both sides when they differ.
std::vector<std::string> linesOf(const plat::TStringList& l) {
    std::vector<std::string> out;
    for (int i = 0; i < l.count(); ++i)
        out.push_back(l[i]);
    return out;
}

// The shortcut manager with its callbacks wired to recorders: changes are counted, and viewed
// files and picker questions are logged. The picker's replies come from a queue the test fills, so
// no dialog has to appear. The manager, list, view and home folder come from the base fixture.
class ShortMan : public ShortcutFixture {
public:
    void changedList(plat::TObject*) { ++changes; }

protected:
    void SetUp() override {
        // The base set-up has to come first: the handlers below are set on the manager it
        // prepares, and they are the ones in force when a test body starts.
        ShortcutFixture::SetUp();
        sm.onChange = {this, &ShortMan::changedList};
        // Returning true reports the file as shown. A test that wants the request to go on to the
        // desktop has to clear this handler first.
        sm.onViewFile = [this](const std::string& f) {
            viewed.push_back(f);
            return true;
        };
        // Logs the question as mode, group and first file type, for example "open project 17",
        // with -1 for an empty type list. The reply is the front of the queue.
        sm.onPickFile = [this](bool save, const std::vector<int32_t>& types,
                               const std::string& group, int32_t, int32_t) {
            asked.push_back((save ? "save " : "open ") + group + " " +
                            std::to_string(types.empty() ? -1 : types[0]));
            // An exhausted queue gives the empty string, which is also how a test scripts a
            // cancelled choice. A forgotten answer therefore looks like a cancel.
            std::string a = answers.empty() ? std::string() : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            return a;
        };
    }
    // Fills the list directly, without going through the manager, so tests still zero the change
    // count themselves before the call they measure.
    void setList(const std::vector<std::string>& lines) {
        list.clear();
        for (const std::string& l : lines)
            list.add(l);
    }
    // Names are appended to this path without a separator, so it has to end in one.
    std::string dir() { return home->path(); }

    int32_t changes = 0;
    std::vector<std::string> viewed;
    std::vector<std::string> asked;
    std::vector<std::string> answers;
};

// Runs one line per row through doShortcut and checks what it leaves behind: the kind, the pending
// values, how often the request was raised and which file was viewed.
TEST_F(ShortMan, EachKindIsCarriedOut) {
    // Fields a row leaves out keep their defaults, and these are expectations too: the row
    // "T=goto,12,abc" names x = 12 alone, so y and scale must come out as 0.
    struct Row {
        const char* name = "";
        std::string line{};
        int32_t kind = 0;
        bool raises = false;
        std::string project{};
        double x = 0, y = 0, scale = 0;
        std::string viewedFile{};
    };
    // Commands that are not recognised, and lines without a command, fall back to kind 1001 and
    // are still raised. The view rows are the ones that raise nothing, since the file goes
    // straight to the view handler.
    const Row rows[] = {
        {.name = "close", .line = "Bye|close the program=close", .kind = 1008, .raises = true},
        {.name = "clear is no kind", .line = "A=clear", .kind = 1001, .raises = true},
        {.name = "exit is no kind", .line = "A=exit", .kind = 1001, .raises = true},
        {.name = "empty command", .line = "A=", .kind = 1001, .raises = true},
        {.name = "no equals sign", .line = "Harbour|goto,1,2,3", .kind = 1001, .raises = true},
        {.name = "return", .line = "Home=return", .kind = 1001, .raises = true},
        {.name = "previous", .line = "Back=previous", .kind = 1006, .raises = true},
        {.name = "save", .line = "Keep=save", .kind = 1007, .raises = true},
        {.name = "open with a comma in the path",
         .line = "Harbour|load project: /m/a,b.geo=open,/m/a,b.geo",
         .kind = 1002,
         .raises = true,
         .project = "/m/a,b.geo"},
        {.name = "open in quotes",
         .line = "H=open, \"/m/a b.geo\" ",
         .kind = 1002,
         .raises = true,
         .project = "/m/a b.geo"},
        {.name = "goto",
         .line = "Town centre=goto,123456.5,654321.25,2500",
         .kind = 1003,
         .raises = true,
         .x = 123456.5,
         .y = 654321.25,
         .scale = 2500},
        {.name = "goto, words and missing numbers read 0",
         .line = "T=goto,12,abc",
         .kind = 1003,
         .raises = true,
         .x = 12},
        {.name = "goto, numbers too large for a double read 0",
         .line = "T=goto,1e999,-1e999,1e400",
         .kind = 1003,
         .raises = true},
        {.name = "goto with quoted numbers",
         .line = "T=goto,\"5\", 6 ,\"7000\"",
         .kind = 1003,
         .raises = true,
         .x = 5,
         .y = 6,
         .scale = 7000},
        {.name = "view",
         .line = "Notes=view,/m/notes.pdf",
         .kind = 1004,
         .viewedFile = "/m/notes.pdf"},
        {.name = "view without a file", .line = "Notes=view", .kind = 1004},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        raised = 0;
        viewed.clear();
        // Marker values that no row expects. Without them a goto that left the old numbers alone
        // could pass for one that read 0.
        sm.pendingProject = "before";
        sm.pendingx = sm.pendingy = sm.pendingscale = -1;
        sm.doShortcut(r.line);
        EXPECT_EQ(sm.pendingShort, r.kind);
        EXPECT_EQ(raised, r.raises ? 1 : 0);
        // The project is compared for the open kind alone; the other rows carry no expectation
        // about it, apart from the goto check below.
        if (r.kind == 1002) {
            EXPECT_EQ(sm.pendingProject, r.project);
        }
        if (r.kind == 1003) {
            EXPECT_EQ(sm.pendingProject, "") << "a goto empties the pending project";
            EXPECT_DOUBLE_EQ(sm.pendingx, r.x);
            EXPECT_DOUBLE_EQ(sm.pendingy, r.y);
            EXPECT_DOUBLE_EQ(sm.pendingscale, r.scale);
        }
        // A row without a file expects no call at all, so "Notes=view" must not hand an empty name
        // to the handler.
        EXPECT_EQ(viewed, r.viewedFile.empty() ? std::vector<std::string>{}
                                               : std::vector<std::string>{r.viewedFile});
    }
}

// Offers five targets to the view command with no view handler set: a PDF, an executable script, a
// desktop entry, a missing file and a folder. One launch, of the PDF, may come out of it.
TEST_F(ShortMan, AViewShortcutHandsOnlyDocumentsToTheDesktop) {
    std::vector<std::vector<std::string>> started;
    // Replaces the launching of programs with a recorder, so that the arguments can be checked and
    // nothing opens on the machine running the test.
    Tos::setShellRunner([&](const std::vector<std::string>& argv) {
        started.push_back(argv);
        return true;
    });
    // With the fixture's handler in place the request would end there and the runner would see
    // nothing.
    sm.onViewFile = nullptr;
    const std::string pdf = home->writeFile("notes.pdf", "%PDF-1.4\n");
    const std::string script = home->writeFile("run.sh", "#!/bin/sh\necho hi\n");
    // The execute bit makes the script something that could really be started, so its refusal is
    // not just due to missing permission.
    std::filesystem::permissions(script, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    const std::string entry =
        home->writeFile("app.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/true\n");
    for (const std::string& f : {pdf, script, entry, dir() + "missing.pdf", dir()})
        sm.doShortcut("Look=view," + f);
    // The runner is static and holds a reference to the local vector, so it must go before the
    // test ends. It is cleared ahead of the assertion, because a failing ASSERT returns at once
    // and would skip it.
    Tos::setShellRunner(nullptr);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", pdf}));
    EXPECT_EQ(raised, 0);
}

// Follows a script from the shortcut line to the hub callbacks. The two equal commands show that
// repeats are not merged, and the comment line between them yields no command.
TEST_F(ShortMan, AScriptShortcutHandsEveryCommandToTheHubAndAnEmptyOneRunsNothing) {
    std::vector<int32_t> commands;
    sm.onMacro = [&](TmacroRec& rec) { commands.push_back(rec.command); };
    // The script's commands come between its start and its end, so that the hub takes them as
    // one batch.
    sm.onScript = [&](bool starting) { commands.push_back(starting ? -1 : -2); };
    // The lines end in CR LF, so the reader must not take the carriage return as part of the
    // command.
    const std::string script = home->writeFile(
        "go.txt", "command=clear live layer\r\n// a comment\r\ncommand=clear live layer\r\n");
    sm.doShortcut("Run|run script=script," + script);
    EXPECT_EQ(sm.pendingShort, 1005);
    EXPECT_EQ(raised, 0);
    ASSERT_NE(sm.mc, nullptr);
    // The marks -1 and -2 share the vector with the commands, which makes the order visible:
    // start, 52 twice, end.
    EXPECT_EQ(commands, (std::vector<int32_t>{-1, 52, 52, -2}));
    // With the start and end marks gone, an empty vector further down means that no command
    // reached the hub.
    sm.onScript = nullptr;

    // Made by add: no file until it is edited, so nothing runs; nor does a missing file.
    commands.clear();
    // The list is still empty at this point, so the new line gets index 0.
    ASSERT_EQ(sm.add(1005), 0);
    EXPECT_EQ(list[0], "new=script,");
    sm.doShortcut(list[0]);
    sm.doShortcut("Gone=script," + dir() + "missing.txt");
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(raised, 0);
}

// The button path stores the line in pendingCommand and then calls doPending, which must give the
// same result as passing the line to doShortcut: one raise and the pending numbers filled in.
TEST_F(ShortMan, AButtonPressRunsThePendingLine) {
    sm.pendingCommand = "Town=goto,10,20,5000";
    sm.doPending(nullptr);
    EXPECT_EQ(raised, 1);
    EXPECT_DOUBLE_EQ(sm.pendingx, 10);
    EXPECT_NE(sm.procname().find("doPending"), std::string::npos);
}

// Calls add for each kind with scripted replies and compares the line it builds. A cancelled
// picker and the unknown kind 1009 both give -1 and leave the list as it was.
TEST_F(ShortMan, AddBuildsEachKindAndACancelledChoiceAddsNothing) {
    // Values chosen to show the rounding in the goto line: the coordinates keep two decimals
    // (123456.789 becomes 123456.79, 98765.4321 becomes 98765.43) and the scale becomes a whole
    // number (12499.6 becomes 12500).
    view.centrex = 123456.789;
    view.centrey = 98765.4321;
    view.setscale(12499.6);
    const std::string project = dir() + "maps/Harbour.geo";
    // Both separators of a shortcut line occur in this file name. The caption gets "-" for each of
    // them, while the hint replaces "=" and may keep "|", because the first "=" ends the name
    // part.
    const std::string notes = dir() + "maps/notes=a|b.pdf";
    // Used up in row order: the two 1002 rows take the first pair, the two 1004 rows the second.
    // Reordering the rows means reordering these.
    answers = {project, "", notes, ""};
    struct Row {
        int32_t kind;
        std::string line; // empty: nothing added
    };
    const Row rows[] = {
        {1002, "Harbour|load project: " + project + "=open," + project},
        {1002, ""},
        {1004, "notes-a-b|view file: " + dir() + "maps/notes-a|b.pdf=view," + notes},
        {1004, ""},
        {1001, "new=return"},
        {1003, "new=goto,123456.79,98765.43,12500"},
        {1005, "new=script,"},
        {1006, "new=previous"},
        {1007, "new=save"},
        {1008, "new=close"},
        {1009, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.kind);
        const int32_t before = list.count();
        // The return value is the index of the new line, which is the old count because lines are
        // appended.
        const int32_t at = sm.add(r.kind);
        if (r.line.empty()) {
            EXPECT_EQ(at, -1);
            EXPECT_EQ(list.count(), before);
            continue;
        }
        ASSERT_EQ(at, before);
        EXPECT_EQ(list[at], r.line);
    }
    // Four questions in total, so the other kinds were built without opening the picker.
    EXPECT_EQ(asked, (std::vector<std::string>{"open project 17", "open project 17",
                                               "open files 255", "open files 255"}));
    // The file's "=" and "|" stay out of the name part: the line still opens that file.
    viewed.clear();
    // Index 1 is the view line, since the cancelled project choice before it added nothing.
    sm.doShortcut(list[1]);
    EXPECT_EQ(viewed, std::vector<std::string>{notes});
}

// A list with the worst a user or another program can put in it.
std::vector<std::string> worstList(const std::string& dir) {
    // The round trip test addresses the quoted entry as index 7, so new entries belong at the end.
    // The list also holds a caption that looks like a section header, two captions that differ in
    // their hint alone, a non-ASCII letter and a path of over 20000 characters.
    return {
        "Harbour|load project: " + dir + "maps/harbour.geo=open," + dir + "maps/harbour.geo",
        "Notes=view," + dir + "docs/notes, final.pdf",
        "Elsewhere=view,/srv/other/plan.pdf",
        "Run=script," + dir + "s.txt",
        "Town centre|the old town=goto,123456.5,654321.25,2500",
        "Town centre=goto,1,2,3",
        "[Boxed]=close",
        "Quoted \"name\"=open,\"" + dir + "q.geo\"",
        "Odd|kind=zoom,1,2,3",
        "Überweg=previous",
        "Long=view," + dir + std::string(20000, 'x') + ".pdf",
    };
}

// Saves the difficult list, checks the raw text, lets python3 parse the same file, then loads it
// back and compares line by line.
TEST_F(ShortMan, ShortcutsFilesRoundTripWithRootTokensAndConfigparserReadsThem) {
    const std::string file = dir() + "my.shortcuts";
    std::vector<std::string> lines = worstList(dir());
    lines.push_back("No equals sign");
    setList(lines);
    ASSERT_TRUE(sm.SaveAs(file));
    const std::string text = slurp(file);
    // Paths under the file's folder are stored with its token; the script path stays whole.
    EXPECT_NE(text.find("=open,<root>maps/harbour.geo\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Notes=view,<root>docs/notes, final.pdf\r\n"), std::string::npos);
    // A path outside the file's folder cannot use the token and is written whole.
    EXPECT_NE(text.find("Elsewhere=view,/srv/other/plan.pdf\r\n"), std::string::npos);
    EXPECT_NE(text.find("Run=script," + dir() + "s.txt\r\n"), std::string::npos);
    EXPECT_NE(text.find("No equals sign=\r\n"), std::string::npos);

    // python3 reads the file with "=" as the only delimiter; each key keeps its value.
    const std::string log = dir() + "py.log";
    // The delimiter is limited to "=" because configparser also splits at ":" by default, which
    // would cut the key "Harbour|load project: ..." short. Keeping the key's case and switching
    // interpolation off leaves names and values as written. The folder is passed in because the
    // name part keeps its full path; the token replaces it in the value alone.
    const int rc = runProgram(
        {"python3", "-c",
         "import configparser,sys\n"
         "c=configparser.ConfigParser(strict=False,interpolation=None,delimiters=('=',))\n"
         "c.optionxform=str\n"
         "c.read_string(open(sys.argv[1],encoding='cp1252').read())\n"
         "s=c['shortcuts']\n"
         "print(s['Town centre|the old town'])\n"
         "print(s['Harbour|load project: '+sys.argv[2]+'maps/harbour.geo'])\n"
         "print(s['Odd|kind'])\n",
         file, dir()},
        log);
    ASSERT_EQ(rc, 0) << slurp(log);
    EXPECT_EQ(slurp(log),
              "goto,123456.5,654321.25,2500\nopen,<root>maps/harbour.geo\nzoom,1,2,3\n");

    // Read back: every line as it was (the line without "=" now has one), paths expanded.
    list.clear();
    // Loading several lines must report one change, not one for each line.
    changes = 0;
    ASSERT_TRUE(sm.LoadFromFile(file, false));
    EXPECT_EQ(changes, 1);
    lines.back() = "No equals sign=";
    // The quotes around the path are not kept: ="...q.geo" comes back as =...q.geo. The quotes in
    // the caption stay.
    lines[7] = "Quoted \"name\"=open," + dir() + "q.geo";
    EXPECT_EQ(linesOf(list), lines);

    // A shortcut without a caption (no key for other readers) and an empty line.
    setList({"=return", "", "A=save"});
    // Three lines go in and two come back: the empty one is dropped, while "=return" survives
    // without a caption.
    ASSERT_TRUE(sm.SaveAs(file));
    ASSERT_TRUE(sm.LoadFromFile(file, false));
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{"=return", "A=save"}));
}

// Sets the return value, the list and the change count side by side for loads that replace and
// loads that append.
TEST_F(ShortMan, ReplacingOrAddingFromFilesWithAndWithoutTheSection) {
    const std::string with =
        home->writeFile("with.shortcuts", "[shortcuts]\r\nOne=return\r\nTwo=view,<root>t.pdf\r\n");
    const std::string without = home->writeFile("without.shortcuts", "[other]\r\nA=b\r\n");
    std::filesystem::create_directories(dir() + "folder.shortcuts");
    // Opens and reads without trouble but is no settings text, so it must be refused by its
    // content.
    const std::string notSettings = home->writeFile("photo.shortcuts", "\xFF\xD8\xFF\xE0 jpeg");
    const std::vector<std::string> start{"Keep=close"};
    struct Row {
        const char* name;
        std::string file;
        bool append;
        bool result;
        std::vector<std::string> after;
        int32_t changes;
    };
    // A false result does not always mean an untouched list. Replacing from a readable settings
    // file without the section empties the list and reports a change; a missing file, a folder or
    // a file of another sort leaves it alone.
    const Row rows[] = {
        {"replace", with, false, true, {"One=return", "Two=view," + dir() + "t.pdf"}, 1},
        {"add", with, true, true, {"Keep=close", "One=return", "Two=view," + dir() + "t.pdf"}, 1},
        {"replace from a file without the section", without, false, false, {}, 1},
        {"add from a file without the section", without, true, false, start, 0},
        {"missing file", dir() + "none.shortcuts", false, false, start, 0},
        {"a folder", dir() + "folder.shortcuts", false, false, start, 0},
        {"no settings file", notSettings, false, false, start, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        setList(start);
        changes = 0;
        EXPECT_EQ(sm.LoadFromFile(r.file, r.append), r.result);
        EXPECT_EQ(linesOf(list), r.after);
        EXPECT_EQ(changes, r.changes);
    }
}

// Tries a load and a save that the file modes forbid. The work runs as an unprivileged user,
// because root is not held back by mode bits.
TEST_F(ShortMan, FilesTheUserMayNotReadOrWriteChangeNothing) {
    const std::string text = "[shortcuts]\r\nOne=return\r\n";
    const std::string locked = home->writeFile("locked.shortcuts", text);
    const std::string kept = home->writeFile("ro/kept.shortcuts", text);
    // Ownership changes before the modes are cut, so that the owner bits set below apply to the
    // user the check runs as.
    giveTreeToUnprivileged(home->path());
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // Read and execute remain, so the check can still open the file in the folder and compare its
    // text after the refused save.
    std::filesystem::permissions(dir() + "ro", std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_exec);
    setList({"Keep=close", "Two=save"});
    // The callback reports the first broken expectation as text, and an empty string means that
    // all of them held.
    EXPECT_EQ(runUnprivileged([&]() -> std::string {
                  if (sm.LoadFromFile(locked, false))
                      return "read an unreadable file";
                  if (list.count() != 2 || list[0] != "Keep=close")
                      return "the list changed after a file that could not be read";
                  if (sm.SaveAs(kept))
                      return "wrote into a folder without write permission";
                  if (slurp(kept) != text)
                      return "the file there changed";
                  return {};
              }),
              "");
    // A folder without write permission does not let its entries be deleted, so this is undone to
    // let the home folder be cleaned up.
    std::filesystem::permissions(dir() + "ro", std::filesystem::perms::owner_all);
}

// Converts the button sections of two older project layouts into shortcut lines. The file type
// picks the command: .geo becomes open and .pdf becomes view.
TEST_F(ShortMan, ButtonsOfVersion3And4ProjectsBecomeShortcuts) {
    // Version 3: the counts claim more boxes and buttons than the file holds, and a huge one.
    const std::string v3 = home->writeFile(
        "old/v3.geo", "[Map]\r\nboxes=2147483647\r\n"
                      "[Map-box 2]\r\ntype=button\r\nbuttons=9\r\n"
                      "button 2-name=Plan\r\nbutton 2-command=<root>plan.pdf\r\n"
                      "button 1-name=Harbour\r\nbutton 1-command=<root>harbour.geo\r\n"
                      "button 3-name=Nothing\r\n"
                      "[Map-box 1]\r\ntype=map\r\nbuttons=1\r\nbutton 1-name=Not a button box\r\n"
                      "button 1-command=<root>x.geo\r\n"
                      "[Map-box 10]\r\nType=Button\r\nbutton 1-name=Far\r\n"
                      "button 1-command=C:\\maps\\far.geo\r\n");
    plat::TStringList out;
    ASSERT_TRUE(TshortMan::getVersion3shortcuts(v3, out));
    // The token stands for the folder of the project file, here old/, and not for the home folder.
    const std::string old = dir() + "old/";
    EXPECT_EQ(linesOf(out), (std::vector<std::string>{"Harbour=open," + old + "harbour.geo",
                                                      "Plan=view," + old + "plan.pdf",
                                                      "Far=open,C:/maps/far.geo"}));

    // Button 3 has no "|" and so no path, and colour is no button; both are skipped. The "=" in
    // the caption "A=B" turns into "-" to keep the line splittable.
    const std::string v4 =
        home->writeFile("old/v4.geo", "[button panel]\r\nbutton 1=Harbour|<root>harbour.geo\r\n"
                                      "button 2=Notes|<root>notes.pdf\r\ncolour=1,2,3\r\n"
                                      "button 3=no path\r\nButton 4=A=B|<root>ab.geo\r\n");
    // The line must be gone afterwards, which shows that the call empties the list before filling
    // it.
    out.add("stale");
    ASSERT_TRUE(TshortMan::getVersion4shortcuts(v4, out));
    EXPECT_EQ(linesOf(out), (std::vector<std::string>{"Harbour=open," + old + "harbour.geo",
                                                      "Notes=view," + old + "notes.pdf",
                                                      "A-B=open," + old + "ab.geo"}));

    // Neither: an empty list and false.
    const std::string none = home->writeFile("old/none.geo", "[Map]\r\nboxes=3\r\n");
    EXPECT_FALSE(TshortMan::getVersion3shortcuts(none, out));
    EXPECT_FALSE(TshortMan::getVersion4shortcuts(none, out));
    EXPECT_EQ(out.count(), 0);
}

// Drives the project panel's menu through doCommand: import and export first, then ids that must
// do nothing, then the editor with scripted clicks.
TEST_F(ShortMan, MenuIdsImportExportEditAndAdd) {
    const std::string file = dir() + "menu.shortcuts";
    setList({"One=return", "Two=close"});
    // 15 exports, 13 replaces, 14 adds; a closed picker does nothing.
    answers = {file, dir() + "x.shortcuts", file, "", file};
    sm.doCommand(15, 5, 6);
    ASSERT_TRUE(std::filesystem::exists(file));
    // Different contents make the import visible: the two original lines can come back only from
    // the file.
    setList({"Other=save"});
    sm.doCommand(15, 5, 6); // written elsewhere
    sm.doCommand(13, 5, 6);
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{"One=return", "Two=close"}));
    sm.doCommand(14, 5, 6);
    sm.doCommand(14, 5, 6);
    EXPECT_EQ(linesOf(list),
              (std::vector<std::string>{"One=return", "Two=close", "One=return", "Two=close"}));
    EXPECT_EQ(asked, (std::vector<std::string>{"save shortcuts 207", "save shortcuts 207",
                                               "open shortcuts 207", "open shortcuts 207",
                                               "open shortcuts 207"}));

    // 100 to 199 past the list do nothing; nor do ids outside the menu's ranges.
    setList({"One=return", "Two=close"});
    changes = 0;
    // With two entries the valid ids are 100 and 101, so 102 is the first one past the end.
    for (const int32_t id : {102, 199, 12, 16, 99, 200, 999, 1100})
        sm.doCommand(id, 5, 6);
    EXPECT_EQ(linesOf(list), (std::vector<std::string>{"One=return", "Two=close"}));
    EXPECT_EQ(changes, 0);

    // 100 + index opens the editor at the point: OK stores its line, "Delete" removes it, the
    // cross changes nothing.
    // Each step runs in the editor's loop once the one before has been handled.
    using Step = std::function<void(Tshort2&)>;
    // The position is worked out when the step runs, because the button does not exist until the
    // editor has opened.
    auto press = [this](Tbutton* b) {
        const TPoint p = b->clientToScreen({b->width() / 2, b->height() / 2});
        hb->click(p.x, p.y);
    };
    const Step ok = [&](Tshort2& e) { press(e.okBut); };
    // The cross is an area of the editor and not a control of its own, so the click aims 10 pixels
    // inside its top left corner.
    const Step cross = [&](Tshort2& e) {
        const TPoint p = e.clientToScreen({e.crossBox.left + 10, e.crossBox.top + 10});
        hb->click(p.x, p.y);
    };
    struct Row {
        const char* name;
        int32_t id;
        std::vector<Step> steps;
        std::vector<std::string> after;
        int32_t changes;
    };
    // Fixes the view so that the added place has a known line: goto,0,0,10000.
    view.centrex = 0;
    view.centrey = 0;
    view.setscale(10000);
    // Typed text waits for OK, so the cross discards it. A move acts on the list at once, so the
    // cross afterwards does not take it back. The added place also gets the hint "go to
    // coordinate" when accepted.
    const Row rows[] = {
        {"OK",
         101,
         {[](Tshort2& e) { e.hintEdit->edit->setText("leave"); }, ok},
         {"One=return", "Two|leave=close"},
         1},
        {"Delete", 100, {[&](Tshort2& e) { press(e.delBut); }}, {"Two=close"}, 1},
        {"cross",
         101,
         {[](Tshort2& e) { e.hintEdit->edit->setText("ignored"); }, cross},
         {"One=return", "Two=close"},
         0},
        {"moved down, then closed",
         100,
         {[&](Tshort2& e) { press(e.downBut); }, cross},
         {"Two=close", "One=return"},
         1},
        {"add a place and accept",
         1003,
         {ok},
         {"One=return", "Two=close", "new|go to coordinate=goto,0,0,10000"},
         1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        setList({"One=return", "Two=close"});
        changes = 0;
        TPoint at;
        bool open = true;
        // Queued before the command, since doCommand does not return until the editor has closed.
        // This first entry notes whether the editor is open and where, before any step can close
        // it.
        hb->script([&] {
            open = sm.editor != nullptr;
            if (open)
                at = {sm.editor->left(), sm.editor->top()};
        });
        // The queued call refers to the step inside the row, which outlives it. The editor is
        // looked up again at run time, and a step that finds it already closed does nothing.
        for (const Step& s : r.steps)
            hb->script([&] {
                if (sm.editor)
                    s(*sm.editor);
            });
        sm.doCommand(r.id, 40, 30);
        EXPECT_TRUE(open);
        // The manager must drop its pointer once the editor has closed, or the next row would work
        // with a stale one.
        EXPECT_EQ(sm.editor, nullptr);
        EXPECT_EQ(at, (TPoint{40, 30}));
        EXPECT_EQ(linesOf(list), r.after);
        EXPECT_EQ(changes, r.changes);
    }
}

} // namespace
} // namespace qv::test::TshortMan_test
