/*
 * Runs the data panel's menu commands over dBase, CSV, workbook and drawing files, then checks the
 * menu state, the messages and what is on disk afterwards. The fixture answers the panel's
 * callbacks from a queue and records each request, so a test sets the answers first and runs the
 * command second. Transfers take one more step: the command leaves an options pop-out open, which
 * the test fills in, applies and then lets close. Written files are read back by separate Python
 * scripts or by loading the drawing into a new object array, not from the panel's own memory.
 */
#include "DataFixture.h"
#include "RecentFiles.h"
#include "controls/ControlsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "controls/TrecentLink.h"
#include "data/Tdata.h"
#include "data/TdataFilter.h"
#include "data/TdataPage.h"
#include "data/TdataTable.h"
#include "data/panels/TcolumnDlg.h"
#include "data/panels/TdataPanel.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "platform/ui/Application.h"
#include "storage/Tcolumns.h"
#include "storage/r_sqlite.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace qv::test::TdataPanel_test {
namespace {

using Values = std::vector<std::string>;

// The recent files as the panel stores and reads them.

// The panel in a form with its data page, over the tables of the link tests' Python script and
// drawings made here. The file picker, the sheet menu, the badge and the message box are
// answered by the test.
class DataPanelTest : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        form->setBounds(0, 0, 1000, 700);
        trig = new Ttrig();
        lineman = new TlineMan();
        links.install();
        folder = home->path() + "tables/";
        os->MakeDirectory(folder);
        // The script's output must be empty, so anything it prints, such as a Python error, stops
        // the set-up here and shows up in the failure text.
        ASSERT_EQ(runPython(home->path(), kTablesScript, "'" + folder + "'"), "");
        panel = new TdataPanel(form.get(), form.get());
        panel->setBounds(0, 0, 300, 500);
        panel->dataPage->setBounds(300, 0, 700, 700);
        // These two handlers carry edits and filter changes from the table to the panel. A test
        // can also call onDataChanged itself to imitate an edit without changing a cell.
        panel->dataPage->table->onDataChanged = {panel, &TdataPanel::doDataChanged};
        panel->dataPage->table->onUpdateButtons = {panel, &TdataPanel::doFilter};
        // Each request is logged as one string, for example "open 27 csv", or "save 15 dra "
        // followed by the proposed path. The proposal is left out when it is empty.
        panel->onPickFile = [this](bool save, int32_t type, const std::string& group,
                                   const std::string& proposal, std::string& sheet) {
            picks.push_back((save ? "save " : "open ") + std::to_string(type) + " " + group +
                            (proposal.empty() ? "" : " " + proposal));
            // With no answer queued the picker returns an empty name, which is how a test cancels
            // it.
            if (answers.empty())
                return std::string();
            const std::string a = answers.front();
            answers.erase(answers.begin());
            // An answer may name a sheet after a bar: "book.xlsx|Parcels" returns "book.xlsx" and
            // sets sheet to "Parcels". Without a bar, find gives npos, so the whole text is
            // returned and sheet is emptied.
            const auto bar = a.find('|');
            sheet = bar == std::string::npos ? "" : a.substr(bar + 1);
            return a.substr(0, bar);
        };
        panel->onChooseSheet = [this](const std::vector<std::string>& sheets) {
            offeredSheets = sheets;
            return sheetAnswer;
        };
        panel->onMessage = [this](const std::string& t) { messages.push_back(t); };
        panel->onDone = [this] { ++dones; };
        app->processMessages();
    }
    void TearDown() override {
        // The panel goes first, while the recent files, lineman and trig still exist. A test that
        // has already deleted it must have set the pointer to null, which makes this delete do
        // nothing.
        delete panel;
        panel = nullptr;
        r_sqlite::finalization();
        RecentFiles::uninstall();
        delete lineman;
        lineman = nullptr;
        delete trig;
        trig = nullptr;
        ControlsFixture::TearDown();
    }
    // Runs a menu choice with the picker's answers.
    void choose(int32_t top, int32_t sub, Values files = {}, const std::string& value = {}) {
        // The queue is replaced, not extended, so an answer left over from an earlier choice
        // cannot be taken by this one.
        answers = std::move(files);
        panel->command(top, sub, value);
        app->processMessages();
    }
    // The id must belong to an entry of the menu, because the result of find is dereferenced
    // unchecked.
    [[nodiscard]] Tsidemenuitem& entry(int32_t id) const { return *panel->find(id); }
    [[nodiscard]] TdataTable& table() const { return *panel->dataPage->table; }
    // The enabled entries of the menu, by id, in menu order.
    [[nodiscard]] std::vector<int32_t> enabledEntries() const {
        std::vector<int32_t> ids;
        for (Tsidemenuitem* e : panel->a)
            if (e->fenabled)
                ids.push_back(e->id);
        return ids;
    }
    [[nodiscard]] std::string py(const std::string& script, const std::string& args) const {
        return runPython(home->path(), script, args);
    }
    // A drawing of `count` unit squares with ids K1, K2 ... and a text column NAME holding
    // "old i"; captions "cap i".
    std::string drawing(const std::string& name, int32_t count) {
        // The column is added before any object, so setcol(0, ...) below has a column to fill.
        // Squares start 10 apart and are 5 wide, so they never touch, and each ring repeats its
        // first point to close.
        TgobArray g;
        g.addColumn("NAME", "", 1);
        for (int32_t i = 0; i < count; ++i) {
            const double x = i * 10.0;
            Tgob* ob = g.add(6, Txyvalues{{x, 0}, {x, 5}, {x + 5, 5}, {x + 5, 0}, {x, 0}});
            ob->fid = "K" + std::to_string(i + 1);
            ob->fcaption = "cap " + std::to_string(i + 1);
            ob->setcol(0, "old " + std::to_string(i + 1));
        }
        g.updateBounds();
        // EXPECT is used here because the ASSERT macros return without a value and so do not
        // compile in a function that returns a string.
        EXPECT_TRUE(r_Dra::SaveDraFile(g, folder + name));
        return folder + name;
    }
    // A column of a drawing file as read back, "-" for an object without that column.
    Values draColumn(const std::string& file, const std::string& column) {
        TgobArray g;
        EXPECT_TRUE(r_Dra::ReadDra(g, file));
        // Stays -1 when no column has the name, which gives "-" for each object. That keeps a
        // missing column apart from an existing one with empty values, which gives "".
        int32_t at = -1;
        for (int32_t i = 0; g.hasColumns() && i < g.columns().count(); ++i)
            if (g.columns().getName(i) == column)
                at = i;
        Values v;
        for (int32_t i = 0; i < g.getcount(); ++i)
            v.push_back(at < 0 ? "-" : g.getItem(i)->getcol(at));
        return v;
    }
    std::string csv(const std::string& name, const std::string& text) {
        // The stream is a temporary that is closed at the end of this statement, so the file is
        // complete before its path is returned. Binary mode keeps the line ends exactly as given.
        std::ofstream(folder + name, std::ios::binary) << text;
        return folder + name;
    }

    RecentFiles links;
    std::string folder;
    TdataPanel* panel = nullptr;
    Values answers;
    Values picks;
    Values messages;
    std::vector<std::string> offeredSheets;
    std::string sheetAnswer;
    // Counts the onDone calls. The count runs on through a test, so a later step that must not
    // finish is checked against the earlier number, not against 0.
    int dones = 0;
};

// Prints Python lists, so the expected texts in the tests follow Python's notation: strings in
// single quotes and numbers as 1.5.
const char* const kReadDbf = "import dbfread, sys\n"
                             "t = dbfread.DBF(sys.argv[1])\n"
                             "print(t.field_names)\n"
                             "print([list(r.values()) for r in t])\n";
// The csv module returns each value as a string, so numbers appear in quotes in the expected
// texts.
const char* const kReadCsv = "import csv, sys\n"
                             "print(list(csv.reader(open(sys.argv[1], newline=''))))\n";

TEST_F(DataPanelTest, MenuStatesFollowTheOpenTable) {
    using P = TdataPanel;
    // Edit comes first because the lists are compared in menu order, and further down the entries
    // for an open table are inserted between Edit and the rest.
    const std::vector<int32_t> none = {P::cmdEdit, P::cmdExportAttributes, P::cmdImportAttributes,
                                       P::cmdUpdateField, P::cmdRemoveAttributes};
    EXPECT_EQ(enabledEntries(), none);
    struct Case {
        const char* file;
        int32_t type;
        Values exportSubs;
    };
    const std::string dra = drawing("d.dra", 2);
    const Case cases[] = {
        {.file = "parcels.dbf", .type = 15, .exportSubs = {"15", "27"}},
        {.file = "parcels.csv", .type = 27, .exportSubs = {"15", "27"}},
        {.file = "d.dra", .type = 1, .exportSubs = {"1", "15", "27"}},
        {.file = "book.xlsx|Parcels", .type = 162, .exportSubs = {"15", "27"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The submenu id is 100 plus the table type, so type 15 is chosen with 115 and type 162
        // with 262.
        choose(P::cmdEdit, 100 + c.type, {folder + c.file});
        ASSERT_EQ(panel->ftype, c.type);
        EXPECT_TRUE(panel->dataPage->visible());
        const bool columns = c.type != 162;
        std::vector<int32_t> want = {P::cmdEdit, P::cmdClose, P::cmdExport};
        if (columns)
            want.push_back(P::cmdDeleteColumns);
        // Skips the first element of none, Edit, which already opens the list.
        want.insert(want.end(), none.begin() + 1, none.end());
        EXPECT_EQ(enabledEntries(), want);
        Values subs;
        for (auto& mi : entry(P::cmdExport).menu->items)
            subs.push_back(std::to_string(mi->id));
        EXPECT_EQ(subs, c.exportSubs);
        EXPECT_EQ(entry(P::cmdExport).fcaption, "Export as");
        // An edit marks "Update file" bold and red, except for a workbook.
        table().onDataChanged(&table());
        EXPECT_EQ(entry(P::cmdUpdate).fenabled, c.type != 162);
        EXPECT_EQ(entry(P::cmdUpdate).bold, c.type != 162);
        EXPECT_EQ(entry(P::cmdUpdate).fontColour, c.type != 162 ? 0x0000FF : 0);
    }
    // A filter switches the export caption and enables "Clear filters", which clears it.
    choose(P::cmdEdit, 115, {folder + "parcels.dbf"});
    table().ffilter->add(0)->strValue = "P1";
    table().ffilter->search();
    panel->dataPage->doCommand(0);
    EXPECT_TRUE(entry(P::cmdClearFilters).fenabled);
    EXPECT_EQ(entry(P::cmdExport).fcaption, "Export selected records as");
    choose(P::cmdClearFilters, 0);
    EXPECT_FALSE(table().ffilter->filtered);
    EXPECT_FALSE(entry(P::cmdClearFilters).fenabled);
    EXPECT_EQ(entry(P::cmdExport).fcaption, "Export as");
    // The filter had left the two P1 rows; clearing it brings back all three.
    EXPECT_EQ(table().rowCount(), 3);
    choose(P::cmdClose, 0);
    EXPECT_EQ(panel->ftype, 0);
    EXPECT_FALSE(panel->dataPage->visible());
    EXPECT_EQ(enabledEntries(), none);
    // Cancelling the picker opens nothing.
    choose(P::cmdEdit, 115, {});
    EXPECT_FALSE(panel->dataPage->visible());
}

TEST_F(DataPanelTest, EditAndUpdateWriteTheFileBack) {
    struct Case {
        const char* file;
        int32_t type;
        const char* reader;
        std::string expected;
    };
    const Case cases[] = {
        {.file = "parcels.dbf",
         .type = 15,
         .reader = kReadDbf,
         .expected = "['PARCEL', 'OWNER', 'AREA']\n[['P1', 'Anna', 1.5], ['p2', 'Bob', 2.0], "
                     "['P1', 'Dup', 3.0]]\n"},
        {.file = "parcels.csv",
         .type = 27,
         .reader = kReadCsv,
         .expected = "[['REF', 'OWNER'], ['A1', 'Anna'], ['B2', 'Smith, J'], ['C3', 'Cy']]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        choose(TdataPanel::cmdEdit, 100 + c.type, {folder + c.file});
        ASSERT_EQ(panel->ftype, c.type);
        EXPECT_EQ(links.groups["database"].front(), folder + c.file);
        EXPECT_EQ(panel->status, folder + c.file);
        // Changes OWNER in the first row from "Ann" to "Anna". The panel hears of it through the
        // onDataChanged handler wired in SetUp, which is what turns the update entry bold on the
        // next line.
        ASSERT_TRUE(table().setCell(0, 1, "Anna"));
        EXPECT_TRUE(entry(TdataPanel::cmdUpdate).bold);
        choose(TdataPanel::cmdUpdate, 0);
        EXPECT_FALSE(entry(TdataPanel::cmdUpdate).fenabled);
        EXPECT_FALSE(entry(TdataPanel::cmdUpdate).bold);
        EXPECT_EQ(py(c.reader, "'" + folder + c.file + "'"), c.expected);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(DataPanelTest, ExportOfAFilteredTableWritesOnlyItsRows) {
    choose(TdataPanel::cmdEdit, 115, {folder + "parcels.dbf"});
    table().ffilter->add(0)->strValue = "P1";
    ASSERT_TRUE(table().ffilter->search());
    choose(TdataPanel::cmdExport, 27, {folder + "out.csv"});
    EXPECT_EQ(dones, 1);
    // The filter on P1 drops the p2 row. CSV holds the area as the text "1.50", while the dBase
    // export below reads back as the number 1.5. The filter stays on for both exports.
    EXPECT_EQ(py(kReadCsv, "'" + folder + "out.csv'"),
              "[['PARCEL', 'OWNER', 'AREA'], ['P1', 'Ann', '1.50'], ['P1', 'Dup', '3.00']]\n");
    choose(TdataPanel::cmdExport, 15, {folder + "all.dbf"});
    EXPECT_EQ(py(kReadDbf, "'" + folder + "all.dbf'"),
              "['PARCEL', 'OWNER', 'AREA']\n[['P1', 'Ann', 1.5], ['P1', 'Dup', 3.0]]\n");
}

TEST_F(DataPanelTest, AnExportThatCannotBeWrittenIsReportedWithoutTheBadge) {
    choose(TdataPanel::cmdEdit, 115, {folder + "parcels.dbf"});
    // A folder that is not there, and a name taken by a folder holding a file.
    const std::string missing = folder + "missing/out.csv";
    // This folder holds a file, so it cannot be replaced by a plain file of the same name; the
    // check at the end shows its content is still there.
    const std::string taken = folder + "taken.csv";
    os->MakeDirectory(taken);
    csv("taken.csv/keep.txt", "kept");
    for (const std::string& target : {missing, taken}) {
        SCOPED_TRACE(target);
        // Cleared for each target, so the comparison sees just the message of this export.
        messages.clear();
        choose(TdataPanel::cmdExport, 27, {target});
        EXPECT_EQ(dones, 0);
        EXPECT_EQ(messages, (Values{"The file could not be written: " + target}));
    }
    EXPECT_FALSE(os->FileExists(missing));
    EXPECT_EQ(os->ReadTextFile(taken + "/keep.txt"), "kept");
}

TEST_F(DataPanelTest, DeleteColumnsKeepsTheTickedOnes) {
    choose(TdataPanel::cmdEdit, 115, {folder + "parcels.dbf"});
    // The chooser: untick OWNER.
    panel->onChooseColumns = [](Tcolumns& columns, std::vector<int32_t>& unticked) {
        TcolumnDlg dlg(nullptr, columns);
        EXPECT_EQ(dlg.toggle->caption(), "De-select all");
        // fcols lists the unticked columns, not the ticked ones: it is empty while everything is
        // ticked and {0, 1, 2} after "De-select all".
        EXPECT_TRUE(dlg.fcols.empty());
        dlg.doClick(dlg.toggle);
        EXPECT_EQ(dlg.toggle->caption(), "Select all");
        EXPECT_EQ(dlg.fcols, (std::vector<int32_t>{0, 1, 2}));
        // This second click ticks everything again, so unticking index 1 below leaves {1}, the
        // OWNER column, as the one to delete.
        dlg.doClick(dlg.toggle);
        dlg.list->setSelected(1, false);
        dlg.doClick(dlg.list);
        unticked = dlg.fcols;
        return true;
    };
    choose(TdataPanel::cmdDeleteColumns, 0);
    EXPECT_EQ(dones, 1);
    // The deletion counts as an edit of the open table; the file itself is rewritten by the update
    // command that follows.
    EXPECT_TRUE(entry(TdataPanel::cmdUpdate).bold);
    choose(TdataPanel::cmdUpdate, 0);
    EXPECT_EQ(py(kReadDbf, "'" + folder + "parcels.dbf'"),
              "['PARCEL', 'AREA']\n[['P1', 1.5], ['p2', 2.0], ['P1', 3.0]]\n");
}

TEST_F(DataPanelTest, AFileLockedByAnotherProcessIsRefused) {
    const std::string file = folder + "parcels.dbf";
    // Two pipes keep the processes in step: the child reports on the first that it holds the lock,
    // and waits on the second until the parent lets it go.
    int locked[2];
    int release[2];
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child closes the pipe ends it does not use and leaves through _exit, so the fixture's
    // clean-up and the test framework's reporting do not run a second time in the copied process.
    if (child == 0) {
        ::close(locked[0]);
        ::close(release[1]);
        const int fd = ::open(file.c_str(), O_RDWR);
        // One byte is sent whether the lock was taken or not, so the parent gets an answer either
        // way and can tell 'L' from 'E'.
        const char state = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'L' : 'E';
        (void)!::write(locked[1], &state, 1);
        // The read below blocks until the parent closes its write end and then returns at end of
        // file. This works because the child has closed its own copy of that end.
        char none = 0;
        (void)!::read(release[0], &none, 1);
        ::_exit(0);
    }
    ::close(locked[1]);
    ::close(release[0]);
    char state = 0;
    // Waits until the child has reported, so the panel cannot try the file before it is locked.
    // The parent has closed its own write end, so a child that dies early ends this read with 0
    // instead of hanging the test.
    ASSERT_EQ(::read(locked[0], &state, 1), 1);
    ASSERT_EQ(state, 'L');
    choose(TdataPanel::cmdEdit, 115, {file});
    EXPECT_EQ(messages, (Values{"File in use elsewhere"}));
    EXPECT_EQ(panel->ftype, 0);
    EXPECT_FALSE(panel->dataPage->visible());
    ::close(release[1]);
    int status = 0;
    // Closing the release pipe lets the child exit, and its exit drops the lock. Waiting for that
    // here makes sure the file is free before it is opened again.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::close(locked[0]);
    choose(TdataPanel::cmdEdit, 115, {file});
    EXPECT_EQ(panel->ftype, 15);
}

TEST_F(DataPanelTest, ARecentWorkbookEntryWithoutASheetOffersTheSheets) {
    links.add("database", folder + "book.xlsx");
    panel->RefreshMenu();
    const auto& subs = entry(TdataPanel::cmdEdit).menu->items;
    ASSERT_EQ(subs.back()->id, TdataPanel::subRecent);
    EXPECT_EQ(subs.back()->hint, folder + "book.xlsx");
    // An empty sheet name stands for a cancelled choice: the sheets are offered, but no table is
    // opened.
    sheetAnswer.clear();
    choose(TdataPanel::cmdEdit, TdataPanel::subRecent, {}, folder + "book.xlsx");
    EXPECT_EQ(offeredSheets, (Values{"Parcels", "Other"}));
    EXPECT_EQ(panel->ftype, 0);
    EXPECT_FALSE(panel->dataPage->visible());
    sheetAnswer = "Other";
    choose(TdataPanel::cmdEdit, TdataPanel::subRecent, {}, folder + "book.xlsx");
    EXPECT_EQ(panel->ftype, 162);
    EXPECT_EQ(table().cell(0, 0), "k1");
    // The recent list joins file and sheet with a bar, the same form the picker's answers use,
    // while the status line joins them with " - ".
    EXPECT_EQ(links.groups["database"].front(), folder + "book.xlsx|Other");
    EXPECT_EQ(panel->status, folder + "book.xlsx - Other");
}

TEST_F(DataPanelTest, ADrawingReopenedFromTheRecentListShowsNoStyleNameColumn) {
    const std::string dra = drawing("recent.dra", 2);
    // Gives the position of a column code in the list, or -1 when it is not shown.
    auto at = [](const std::vector<int32_t>& codes, int32_t code) {
        const auto it = std::find(codes.begin(), codes.end(), code);
        return it == codes.end() ? -1 : static_cast<int32_t>(it - codes.begin());
    };
    choose(TdataPanel::cmdEdit, 101, {dra});
    const std::vector<int32_t> picked = table().columnCodes();
    ASSERT_GE(at(picked, Tdata::colStyleName), 0);
    choose(TdataPanel::cmdEdit, TdataPanel::subRecent, {}, dra);
    ASSERT_EQ(panel->ftype, 1);
    // The expected list is the first one with the style name taken out, so the order of all other
    // columns is checked too.
    std::vector<int32_t> want = picked;
    want.erase(want.begin() + at(picked, Tdata::colStyleName));
    EXPECT_EQ(table().columnCodes(), want);
    // The columns after the gap still show their own values.
    EXPECT_EQ(table().cell(1, at(want, Tdata::colCaption)), "cap 2");
    // Code 0 is the drawing's own first column, NAME, and row 1 is the second object, hence "old
    // 2". A column shifted by the gap would show another value here.
    EXPECT_EQ(table().cell(1, at(want, 0)), "old 2");
    // The picker shows the drawing with every property column again.
    choose(TdataPanel::cmdEdit, 101, {dra});
    EXPECT_EQ(table().columnCodes(), picked);
}

// Starts a transfer of the drawing with the table and answers for the options pop-out.
class TransferTest : public DataPanelTest {
protected:
    // The drawing is queued first and the data file second, in the order the panel asks for them.
    // The returned reference is valid only until the pop-out closes, so it must not be used after
    // letItClose.
    TdataExportOptions& start(int32_t top, int32_t type, const std::string& dra,
                              const std::string& data = {}) {
        Values files = {dra};
        if (!data.empty())
            files.push_back(data);
        choose(top, type, files);
        EXPECT_NE(panel->optPanel, nullptr);
        return *panel->optPanel;
    }
    // An export asks for its target file when Apply is clicked, so that answer is queued here and
    // not in start.
    void apply(TdataExportOptions& o, Values files = {}) {
        answers = std::move(files);
        o.doClick(o.applyBut);
        app->processMessages();
    }
    // Sets each row one way or the other, so fields that are not named are unticked and an empty
    // list unticks everything.
    void tick(TdataExportOptions& o, const Values& names) {
        for (int32_t i = 0; i < o.fieldBox->count(); ++i) {
            const std::string n = o.fieldBox->items()[i];
            o.fieldBox->setSelected(i, std::find(names.begin(), names.end(), n) != names.end());
        }
    }
    // Selects the entry, then calls the click handler with the box as sender, so that the pop-out
    // acts on the new choice.
    void pick(TcomboBox* box, int32_t id, TdataExportOptions& o) {
        box->setselid(id);
        o.doClick(box);
    }
    // The pop-out closes 50 ms after the finish.
    void letItClose() {
        // 60 goes past the 50 ms delay, and the messages are then processed to let the closing
        // finish.
        hb->advance(60);
        app->processMessages();
    }
};

TEST_F(TransferTest, ImportBySerialOrderFillsTheFirstObjects) {
    const std::string dra = drawing("ten.dra", 10);
    // Eight rows for ten objects, so the last two objects have no row to take from.
    std::string rows = "CODE,LABEL\n";
    for (int i = 1; i <= 8; ++i)
        rows += "c" + std::to_string(i) + ",l" + std::to_string(i) + "\n";
    const std::string table = csv("eight.csv", rows);
    TdataExportOptions& o = start(TdataPanel::cmdImportAttributes, 27, dra, table);
    EXPECT_EQ(picks, (Values{"open 1 dra", "open 27 csv"}));
    // Serial order is the starting choice. It needs no key column, so the link box is disabled
    // until a drawing field is picked.
    EXPECT_EQ(o.intBox->getselId(), TdataExportOptions::serialOrder);
    EXPECT_FALSE(o.linkBox->enabled());
    EXPECT_TRUE(o.tickedFields().empty());
    tick(o, {"LABEL"});
    apply(o);
    EXPECT_EQ(dones, 1);
    Values want;
    for (int i = 1; i <= 10; ++i)
        want.push_back(i <= 8 ? "l" + std::to_string(i) : "");
    EXPECT_EQ(draColumn(dra, "LABEL"), want);
    EXPECT_EQ(draColumn(dra, "NAME")[9], "old 10");
    letItClose();
    EXPECT_EQ(panel->optPanel, nullptr);
    EXPECT_EQ(panel->g, nullptr);
}

TEST_F(TransferTest, ImportByKeyTakesTheFirstRowAndAsksBeforeOverwriting) {
    const std::string dra = drawing("keys.dra", 3);
    // K2 occurs twice, K9 matches no object, and K1 and K3 have no row. NAME already exists in the
    // drawing, which brings up the question about overwriting.
    const std::string table =
        csv("keys.csv", "KEY,NAME,EXTRA\nK2,first,x\nK2,second,y\nK9,none,z\n");
    TdataExportOptions& o = start(TdataPanel::cmdImportAttributes, 27, dra, table);
    pick(o.intBox, Tdata::colId, o);
    EXPECT_TRUE(o.linkBox->enabled());
    EXPECT_EQ(o.linkBox->getselId(), 0);
    tick(o, {"NAME", "EXTRA"});
    Values asked;
    o.onAsk = [&](const std::string& q) {
        asked.push_back(q);
        return false;
    };
    apply(o);
    EXPECT_EQ(asked, (Values{"Where columns already exist data will be overwritten. Continue?"}));
    EXPECT_EQ(dones, 0);
    EXPECT_EQ(draColumn(dra, "NAME"), (Values{"old 1", "old 2", "old 3"}));
    // The dashes show that a refused import does not even add the new column.
    EXPECT_EQ(draColumn(dra, "EXTRA"), (Values{"-", "-", "-"}));
    letItClose();

    TdataExportOptions& again = start(TdataPanel::cmdImportAttributes, 27, dra, table);
    pick(again.intBox, Tdata::colId, again);
    tick(again, {"NAME", "EXTRA"});
    again.onAsk = [](const std::string&) { return true; };
    apply(again);
    EXPECT_EQ(dones, 1);
    // Only K2 has a matching row and it takes "first", not "second". K1 and K3 keep their old
    // names and get an empty EXTRA.
    EXPECT_EQ(draColumn(dra, "NAME"), (Values{"old 1", "first", "old 3"}));
    EXPECT_EQ(draColumn(dra, "EXTRA"), (Values{"", "x", ""}));
    letItClose();
}

TEST_F(TransferTest, UpdateWritesTheChosenDrawingFieldIntoTheSelectedDataField) {
    const std::string dra = drawing("up.dra", 3);
    TdataExportOptions& o = start(TdataPanel::cmdUpdateField, 15, dra, folder + "parcels.dbf");
    EXPECT_EQ(picks, (Values{"open 1 dra", "open 15 dbf"}));
    // Link the drawing's serial order; put captions into OWNER.
    o.fieldBox->setItemIndex(1);
    // The choice is paired with the data field selected in fieldBox, here index 1, OWNER. The
    // pairing is stored under that index.
    pick(o.intFieldBox, Tdata::colCaption, o);
    EXPECT_EQ(o.pairing[1], Tdata::colCaption);
    apply(o);
    EXPECT_EQ(dones, 1);
    // Serial order ignores the keys, so the two rows with the same P1 receive different captions.
    EXPECT_EQ(py(kReadDbf, "'" + folder + "parcels.dbf'"),
              "['PARCEL', 'OWNER', 'AREA']\n[['P1', 'cap 1', 1.5], ['p2', 'cap 2', 2.0], "
              "['P1', 'cap 3', 3.0]]\n");
    letItClose();
}

TEST_F(TransferTest, DataFieldsPairedWithADrawingFieldAreTinted) {
    const std::string dra = drawing("tint.dra", 3);
    TdataExportOptions& o = start(TdataPanel::cmdUpdateField, 15, dra, folder + "parcels.dbf");
    ASSERT_EQ(o.fieldBox->count(), 3);
    // The background of each data field row, read from the screen at the row's right end.
    auto backs = [&] {
        app->processMessages();
        const plat::gfx::Bitmap s = shot();
        std::vector<int32_t> colours;
        for (int32_t i = 0; i < o.fieldBox->count(); ++i) {
            // Samples 3 pixels in from the right edge at half height, then goes from list to
            // screen to form coordinates to find the pixel in the picture.
            const TRect r = o.fieldBox->itemRect(i);
            const TPoint p = form->screenToClient(
                o.fieldBox->clientToScreen({r.right - 3, (r.top + r.bottom) / 2}));
            colours.push_back(s.pixel(p.x, p.y) & 0xFFFFFF);
        }
        return colours;
    };
    const int32_t white = 0xFFFFFF;
    const int32_t tint = TdataExportOptions::pairedColour;
    const int32_t sel = os->selColour;
    // If the tint were white, the comparisons below could not tell a paired row from an unpaired
    // one.
    ASSERT_NE(tint, white);
    EXPECT_EQ(backs(), (std::vector<int32_t>{sel, white, white})) << "nothing paired yet";
    o.fieldBox->setItemIndex(1);
    pick(o.intFieldBox, Tdata::colCaption, o);
    o.fieldBox->setItemIndex(2);
    // Row 2 is selected, and the selection colour would hide a tint, so a pairing is checked only
    // after the selection has moved to another row.
    EXPECT_EQ(backs(), (std::vector<int32_t>{white, tint, sel}));
    pick(o.intFieldBox, Tdata::colId, o);
    o.fieldBox->setItemIndex(0);
    EXPECT_EQ(backs(), (std::vector<int32_t>{sel, tint, tint}));
}

TEST_F(TransferTest, ExportWritesTheTickedFieldsOnly) {
    const std::string dra = drawing("ex.dra", 2);
    TdataExportOptions& o = start(TdataPanel::cmdExportAttributes, 15, dra);
    EXPECT_EQ(o.tickedFields().size(), 7u) << "six object values and NAME, all ticked";
    tick(o, {"caption"});
    apply(o, {folder + "captions.dbf"});
    // The proposed name is the drawing's path with its ending changed from dra to dbf. The answer
    // given by the test takes precedence over it.
    EXPECT_EQ(picks.back(), "save 15 dra " + folder + "ex.dbf");
    EXPECT_EQ(dones, 1);
    EXPECT_EQ(py(kReadDbf, "'" + folder + "captions.dbf'"),
              "['CAPTION']\n[['cap 1'], ['cap 2']]\n");
    letItClose();

    TdataExportOptions& none = start(TdataPanel::cmdExportAttributes, 15, dra);
    tick(none, {});
    apply(none, {folder + "nothing.dbf"});
    // Still 1 from the first export: with no field ticked, Apply neither reports success nor
    // creates a file.
    EXPECT_EQ(dones, 1);
    EXPECT_FALSE(os->FileExists(folder + "nothing.dbf"));
    letItClose();
}

TEST_F(TransferTest, AnAttributeExportThatCannotBeWrittenShowsNoBadge) {
    const std::string dra = drawing("nowhere.dra", 2);
    TdataExportOptions& o = start(TdataPanel::cmdExportAttributes, 27, dra);
    const std::string target = folder + "missing/out.csv";
    apply(o, {target});
    EXPECT_EQ(dones, 0);
    EXPECT_EQ(messages, (Values{"Nothing was written: " + target}));
    letItClose();
    EXPECT_EQ(panel->optPanel, nullptr);
}

TEST_F(TransferTest, RemoveUserDefinedAttributesLeavesNoColumns) {
    const std::string dra = drawing("strip.dra", 3);
    // This command needs no options, so it runs to the end within choose and no pop-out has to be
    // applied.
    choose(TdataPanel::cmdRemoveAttributes, 0, {dra});
    EXPECT_EQ(dones, 1);
    TgobArray g;
    ASSERT_TRUE(r_Dra::ReadDra(g, dra));
    EXPECT_EQ(g.getcount(), 3);
    // Either no column table or an empty one is accepted. The loop below also checks that no
    // object has kept values of its own.
    EXPECT_TRUE(!g.hasColumns() || g.columns().count() == 0);
    for (int32_t i = 0; i < g.getcount(); ++i)
        EXPECT_EQ(g.getItem(i)->getDataList().count(), 0);
}

TEST_F(TransferTest, FreeingThePanelBeforeThePopOutClosesIsSafe) {
    const std::string dra = drawing("free.dra", 2);
    TdataExportOptions& o = start(TdataPanel::cmdExportAttributes, 27, dra);
    apply(o, {folder + "free.csv"});
    EXPECT_EQ(dones, 1);
    // The export is done but the pop-out is still waiting for its delayed close, so the panel is
    // gone when that moment comes in letItClose. The null on the next line keeps TearDown from
    // deleting it twice.
    delete panel;
    panel = nullptr;
    letItClose();
    EXPECT_TRUE(os->FileExists(folder + "free.csv"));
}

} // namespace
} // namespace qv::test::TdataPanel_test
