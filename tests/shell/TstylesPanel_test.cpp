// The Utilities tab's styles menu (under an item of its code that the test adds to the bar), the
// style utilities page beside it and the restyle panel of a drawing, checked through the files
// they write: CSV lists read by Python's csv, style files and drawings read back by our readers,
// the style code list read by configparser.
#include "PanelsFixture.h"

#include "bitmap/Tbm24.h"
#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/TsideBar.h"
#include "controls/Ttabs.h"
#include "editors/TmicroStyleEdit.h"
#include "editors/resources/TdraStylePanel.h"
#include "editors/resources/TstyleUtils.h"
#include "foundation/Tview.h"
#include "foundation/r_colour.h"
#include "navigation/TgobSelectPage.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "shell/TstylesPanel.h"
#include "shell/TutilityPage.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "support/Golden.h"
#include "support/Programs.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::TstylesPanel_test {
namespace {

using Lines = std::vector<std::string>;

// Runs the style pages without real file dialogs: a test puts a path in answer, calls the click
// handlers directly, then checks rows, button states and the files left on disk. SetUp builds a
// page on the fixture's form. From there a test either opens the styles menu through menu() and
// drives it with command(), or makes a utilities page alone with utils(). Both routes report into
// the same messages and dones, so the counts a test expects cover everything it has done so far.
// Files go into the scratch home folder and are read back by names() or python().
class StylesTest : public PanelsFixture {
protected:
    void SetUp() override {
        PanelsFixture::SetUp();
        // The page is handed a bare pointer to this style object, so ms has to exist before the
        // page is made and outlive it.
        ms = std::make_unique<TmicroStyle>();
        form->setBounds(0, 0, 1100, 700);
        page = new TutilityPage(form.get(), ms.get());
        page->setBounds(0, 0, 1100, 700);
        app->processMessages();
    }
    // Takes things down in the reverse order of use: the page goes before ms, whose pointer it was
    // given, and the base fixture goes last because su and page were built on its form.
    void TearDown() override {
        su.reset();
        delete page;
        ms.reset();
        // The style object made the user's colour library when there was none.
        delete colourLibrary;
        // The library is a global, so it is cleared as well as deleted; otherwise the next test
        // would start with a pointer to freed memory.
        colourLibrary = nullptr;
        PanelsFixture::TearDown();
    }
    // Runs a script and returns what it printed, including the newline that print adds, which is
    // why expected texts end in one. Errors go to a separate file, so they cannot mix with the
    // result and are shown if the exit code is not 0.
    std::string python(const std::string& script) {
        const std::string out = home->path() + "py.out";
        const std::string err = home->path() + "py.err";
        EXPECT_EQ(runProgramSplit({"python3", "-c", script}, out, err), 0) << slurp(err);
        return slurp(out);
    }
    // A style file of the named polygon styles.
    std::string styleFile(const std::string& name, std::initializer_list<const char*> styles) {
        const std::string file = home->path() + name;
        TmicroLibrary set;
        for (const char* s : styles)
            set.getItem(set.add(6))->name = s;
        EXPECT_TRUE(set.savetofile(file));
        return file;
    }
    // Reads the style names back from disk, joined by commas. Counting starts at firstStyle(), so
    // entries that come before the named styles are left out. The sorting test calls this while a
    // page still has unsaved changes to the same file, so it shows the disk state, not the page's.
    static std::string names(const std::string& file) {
        TmicroStyle s(file);
        s.readOnly = true;
        std::string out;
        for (int32_t i = s.microLibrary->firstStyle(); i < s.microLibrary->getcount(); ++i)
            out += (out.empty() ? "" : ",") + s.microLibrary->getItem(i)->name;
        return out;
    }
    static std::string rows(const TlistBox& list) {
        std::string out;
        for (int32_t i = 0; i < list.count(); ++i)
            out += (i ? "," : "") + list.items().strings(i);
        return out;
    }
    // Replaces the selection with the given rows, then calls the list's click handler by hand so
    // that the page reacts to the new selection, for example by enabling its buttons.
    void pick(TstyleUtils& u, std::initializer_list<int32_t> which) {
        u.styleBox->clearSelection();
        for (int32_t r : which)
            u.styleBox->setSelected(r, true);
        u.doClick(u.styleBox);
    }
    // Makes a fresh page and lists the file in it. The assignment destroys the previous page, so a
    // reference from an earlier call must not be used after the next one. The option is set before
    // the file is given, because the same call serves both CSV lists and style files.
    TstyleUtils& utils(int32_t option, const std::string& file) {
        su = std::make_unique<TstyleUtils>(form.get());
        su->setBounds(0, 0, 700, 500);
        // Reads answer when the page asks, not when the callback is set, so a test can choose the
        // path after the page is open.
        su->onPickFile = [this](int32_t) { return answer; };
        su->onMessage = [this](const std::string& m) { messages.push_back(m); };
        su->onDone = [this] { ++dones; };
        su->setOption(option);
        su->setstyles(file);
        return *su;
    }
    // Opens the styles menu and hooks its callbacks. The bar entry with id 3 is added only when it
    // is not there yet, and the panel is fetched after the entry has been opened.
    TstylesPanel& menu() {
        if (!page->fbar->find(3))
            page->fbar->add("Styles", 3);
        page->fbar->open(3);
        app->processMessages();
        TstylesPanel& m = *page->stylesPanel;
        m.onPickFile = [this](bool save, int32_t type) {
            picks.emplace_back(save, type);
            return answer;
        };
        m.onMessage = [this](const std::string& text) { messages.push_back(text); };
        m.onDone = [this] { ++dones; };
        return m;
    }
    // Chooses a menu entry as a click would: the entry's id goes into ftopid, fid is zeroed, and
    // the handler then reads the choice from the panel itself.
    void command(TstylesPanel& m, int32_t id) {
        m.ftopid = id;
        m.fid = 0;
        m.doClick(&m);
        app->processMessages();
    }
    // A drawing of two polygons, a line and a point (no text).
    std::string drawing() {
        // The order fixes the indexes used by the tests: 0 is the left square, 1 the right square,
        // 2 the line and 3 the point. The squares are 100 apart, so a position such as (250, 50)
        // lies in the right one only.
        TgobArray d;
        d.add(6, TpolyXyValues{{{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}});
        d.add(6, TpolyXyValues{{{200, 0}, {300, 0}, {300, 100}, {200, 100}, {200, 0}}});
        d.add(2, Txyvalues{{0, 200}, {300, 200}});
        d.addPoint(150, 150);
        const std::string file = home->path() + "plan.dra";
        TwriteDra writer;
        EXPECT_TRUE(writer.write(d, file));
        return file;
    }

    std::unique_ptr<TmicroStyle> ms;
    TutilityPage* page = nullptr;
    std::unique_ptr<TstyleUtils> su;
    // The path each file picker returns; an empty string stands for a cancelled picker.
    std::string answer;
    // One entry for each time the menu asked for a file: whether it was to save, and the file type
    // number. Cancelled requests are recorded too.
    std::vector<std::pair<bool, int32_t>> picks;
    Lines messages;
    int dones = 0;
};

// ==== the style utilities page ====

TEST_F(StylesTest, ChosenStylesOfAStyleFileGoToACsvList) {
    TstyleUtils& u =
        utils(TstyleUtils::optExportCsv, styleFile("a.styles", {"gamma", "alpha", "Beta"}));
    EXPECT_EQ(rows(*u.styleBox), "gamma,alpha,Beta");
    EXPECT_FALSE(u.saveBut->enabled());
    pick(u, {0, 2});
    EXPECT_TRUE(u.saveBut->enabled());
    answer = home->path() + "list.csv";
    u.doClick(u.saveBut);
    EXPECT_EQ(dones, 1);
    // The script finds the name column from the header row, so the check does not depend on where
    // that column stands in the list.
    EXPECT_EQ(python("import csv\nrows = list(csv.reader(open(r'" + answer +
                     "', newline='')))\nh = rows[0].index('name')\nprint(','.join(r[h] for r in "
                     "rows[1:]))\n"),
              "gamma,Beta\n");
    // Any other type writes nothing; "Select all" on rows enables the save.
    EXPECT_FALSE(u.exportStyles(home->path() + "list.txt"));
    EXPECT_FALSE(std::filesystem::exists(home->path() + "list.txt"));
    u.styleBox->clearSelection();
    u.doClick(u.styleBox);
    EXPECT_FALSE(u.saveBut->enabled());
    u.doClick(u.allBut);
    EXPECT_TRUE(u.saveBut->enabled());
    EXPECT_EQ(u.styleBox->selCount(), 3);
}

TEST_F(StylesTest, ACsvListBecomesAStyleFileAndAnEmptyListLeavesNoFile) {
    const std::string empty = home->path() + "empty.csv";
    ASSERT_TRUE(os->WriteTextFile(empty, "name,type\r\n"));
    TstyleUtils& u = utils(TstyleUtils::optImportCsv, empty);
    // A list with a header and no rows yields no style file at all, so the path is empty rather
    // than naming a file without styles.
    EXPECT_EQ(u.stylefile(), "");
    EXPECT_EQ(u.styleBox->count(), 0);
    // The CSV list written from a style file, read back and saved as a style file.
    utils(TstyleUtils::optExportCsv, styleFile("b.styles", {"heath", "moor"}));
    su->doClick(su->allBut);
    ASSERT_TRUE(su->exportStyles(home->path() + "two.csv"));
    // This call destroys the exporting page, so two.csv has to be written before it.
    TstyleUtils& v = utils(TstyleUtils::optImportCsv, home->path() + "two.csv");
    EXPECT_EQ(rows(*v.styleBox), "heath,moor");
    pick(v, {1});
    answer = home->path() + "from csv.styles";
    v.doClick(v.saveBut);
    // Only row 1 was picked, so the new file holds moor and not heath.
    EXPECT_EQ(names(answer), "moor");
}

TEST_F(StylesTest, SortingWritesTheFileBackWithTheNewOrderAndNames) {
    const std::string one = styleFile("one.styles", {"only"});
    TstyleUtils& single = utils(TstyleUtils::optSort, one);
    EXPECT_FALSE(single.alphaBut->enabled());

    const std::string file = styleFile("sort.styles", {"gamma", "Beta", "alpha", "delta"});
    TstyleUtils& u = utils(TstyleUtils::optSort, file);
    EXPECT_TRUE(u.alphaBut->enabled());
    struct Trow {
        const char* name;
        std::initializer_list<int32_t> rows;
        bool up, down, edit;
    };
    // With four rows, the first cannot move up and the last cannot move down. Rows 1 and 2
    // together can go either way, but a name can be edited only when a single row is selected.
    const Trow rules[] = {{"first", {0}, false, true, true},
                          {"last", {3}, true, false, true},
                          {"two inside", {1, 2}, true, true, false}};
    for (const Trow& r : rules) {
        pick(u, r.rows);
        EXPECT_EQ(u.upBut->enabled(), r.up) << r.name;
        EXPECT_EQ(u.downBut->enabled(), r.down) << r.name;
        EXPECT_EQ(u.nameEdit->enabled(), r.edit) << r.name;
    }
    pick(u, {1, 2});
    u.doClick(u.upBut);
    // Beta and alpha each move up one place, past gamma, and keep their order. The selection moves
    // with them, from rows 1 and 2 to rows 0 and 1.
    EXPECT_EQ(rows(*u.styleBox), "Beta,alpha,gamma,delta");
    EXPECT_TRUE(u.styleBox->selected(0) && u.styleBox->selected(1));
    u.doClick(u.alphaBut);
    // Sorting ignores case: by character code, Beta would come before alpha. It also drops the
    // selection, which disables the name box.
    EXPECT_EQ(rows(*u.styleBox), "alpha,Beta,delta,gamma");
    EXPECT_EQ(u.styleBox->selCount(), 0);
    EXPECT_FALSE(u.nameEdit->enabled());
    pick(u, {2});
    EXPECT_EQ(u.nameEdit->gettext(), "delta");
    u.nameEdit->settext("epsilon");
    u.doClick(u.nameEdit);
    pick(u, {0});
    u.doClick(u.delBut);
    EXPECT_EQ(rows(*u.styleBox), "Beta,epsilon,gamma");
    EXPECT_EQ(names(file), "gamma,Beta,alpha,delta") << "written only when the page lets go";
    // Setting the option again, even to the same value, makes the page let go of its file, and
    // that is when the order, the new name and the deletion are written.
    u.setOption(TstyleUtils::optSort);
    EXPECT_EQ(names(file), "Beta,epsilon,gamma");
}

// ==== the styles menu ====

TEST_F(StylesTest, EachCommandShowsItsPageAndStatus) {
    TstylesPanel& m = menu();
    const std::string a = styleFile("a.styles", {"x", "y"});
    ASSERT_TRUE(os->WriteTextFile(home->path() + "empty.csv", "name,type\r\n"));
    ASSERT_TRUE(os->WriteTextFile(home->path() + "two.csv",
                                  "name,type\r\nheath,polygon\r\nmoor,polygon\r\n"));
    struct Tcase {
        const char* name;
        int32_t id;
        std::string file;
        int32_t option; // 0 no page
        bool highlighted;
    };
    // The cases run in this order on one menu, so each also checks that the page of the case
    // before is gone or replaced. A cancelled picker leaves no page but keeps its entry
    // highlighted, while an empty CSV list and the code list leave theirs unlit.
    const Tcase cases[] = {
        {"import csv", TstylesPanel::idImportCsv, home->path() + "two.csv", 2, true},
        {"empty csv", TstylesPanel::idImportCsv, home->path() + "empty.csv", 0, false},
        {"export csv", TstylesPanel::idExportCsv, a, 3, true},
        {"sort", TstylesPanel::idSort, a, 5, true},
        {"cancelled", TstylesPanel::idSort, "", 0, true},
        {"codes", TstylesPanel::idCodes, home->path() + "codes.txt", 0, false},
    };
    for (const Tcase& c : cases) {
        answer = c.file;
        command(m, c.id);
        EXPECT_EQ(m.su != nullptr, c.option != 0) << c.name;
        if (c.option) {
            EXPECT_EQ(m.su->option(), c.option) << c.name;
            EXPECT_TRUE(m.su->visible()) << c.name;
            EXPECT_EQ(m.su->left(), m.width() + 1) << c.name;
            EXPECT_EQ(m.si->fStatus, c.file) << c.name;
        }
        const Tsidemenuitem* entry = m.find(c.id);
        EXPECT_EQ(entry->fhighlit, c.highlighted) << c.name;
    }
    // Counted over all six cases: listing a file in a page does not report as done.
    EXPECT_EQ(dones, 1);
    // The parser is relaxed for this file: keys may lack a value, repeated names are accepted and
    // percent signs are taken literally. More than 50 keys must be found, so a list cut short
    // would fail.
    EXPECT_EQ(
        python(
            "import configparser\nc = configparser.ConfigParser(allow_no_value=True, strict=False, "
            "interpolation=None)\nc.read(r'" +
            home->path() +
            "codes.txt')\nprint(c['property names']['name'], "
            "c['property names']['type'], len(c['property names']) > 50)\n"),
        "string object type enumeration True\n");
    const std::vector<std::pair<bool, int32_t>> expected = {
        {false, 27}, {false, 27}, {false, 104}, {false, 104}, {false, 104}, {true, 20}};
    EXPECT_EQ(picks, expected);
}

TEST_F(StylesTest, AnotherCommandWritesTheSortedFileBeforeTheNextIsListed) {
    TstylesPanel& m = menu();
    const std::string first = styleFile("first.styles", {"b", "a"});
    const std::string second = styleFile("second.styles", {"d", "c"});
    answer = first;
    command(m, TstylesPanel::idSort);
    ASSERT_NE(m.su, nullptr);
    m.su->doClick(m.su->alphaBut);
    m.su->styleBox->setSelected(1, true);
    m.su->doClick(m.su->styleBox);
    app->processMessages();
    plat::gfx::Bitmap shot;
    ASSERT_TRUE(hb->capture(*form, shot));
    expectMatchesGolden(shot, "resources/style_utilities.png", 40, 30);
    answer = second;
    command(m, TstylesPanel::idSort);
    // The first file was sorted in the page but never saved by hand; opening the second file is
    // what wrote it.
    EXPECT_EQ(names(first), "a,b");
    EXPECT_EQ(rows(*m.su->styleBox), "d,c");
    m.su->doClick(m.su->alphaBut);
    // Closing the menu writes pending changes in the same way, so the second file ends up sorted
    // although no further command was run.
    m.doclose(&m);
    EXPECT_EQ(m.su, nullptr);
    EXPECT_EQ(names(second), "c,d");
    EXPECT_EQ(m.find(TstylesPanel::idSort)->fhighlit, false);
}

// ==== restyling a drawing ====

TEST_F(StylesTest, RestylingGivesTheSampleToTheOpenedTypesAndUpdatesTheFile) {
    TstylesPanel& m = menu();
    answer = drawing();
    m.ftopid = TstylesPanel::idDrawing;
    m.doDra(&m);
    ASSERT_NE(m.draPanel, nullptr);
    TdraStylePanel& p = *m.draPanel;
    ASSERT_EQ(p.tabs->getcount(), 4);
    const char* expected[] = {"select", "polygon", "line", "point"};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(p.tabs->getname(i), expected[i]) << "only the types present, select first";
    EXPECT_EQ(p.tabs->getid(), TdraStylePanel::tabSelect);
    EXPECT_FALSE(p.refreshBut->enabled());
    EXPECT_FALSE(p.updateBut->enabled());

    // The polygon and point pages are opened; the line page never is.
    p.tabs->setSel(p.tabs->getIDtab(6));
    TdraStyleItem& polys = *p.polyPage;
    polys.gob->microstyle = {{601, 1}, {603, 0x0000FF}};
    // Given to the polygons on purpose: the check after the refresh expects their rotation to stay
    // 0, since only the point takes it over.
    polys.gob->textrotation = 30;
    polys.doChange(polys.mse);
    p.tabs->setSel(p.tabs->getIDtab(1));
    TdraStyleItem& points = *p.pointPage;
    points.gob->microstyle = {{8101, 3}};
    points.gob->textrotation = 45;
    points.doChange(points.mse);
    EXPECT_TRUE(p.refreshBut->enabled());
    EXPECT_EQ(p.linePage, nullptr);

    // A style edited and not refreshed is not written.
    answer.clear();
    p.doClick(p.updateBut);
    // The reader hands back a new array through this pointer, and the test owns it from then on,
    // hence the unique_ptr.
    TgobArray* read = nullptr;
    ASSERT_TRUE(r_Dra::ReadDraFile(read, p.fname));
    std::unique_ptr<TgobArray> before(read);
    EXPECT_TRUE(before->getItem(0)->microstyle.empty());

    // With a selection only the selected polygon takes the style.
    p.selectPage->manualSelect(TgobSelectPage::selPoint, Txyvalues{{250, 50}}, true, 1, 0);
    p.doClick(p.refreshBut);
    EXPECT_FALSE(p.refreshBut->enabled());
    TgobArray& g = *m.g;
    EXPECT_TRUE(g.getItem(0)->microstyle.empty());
    EXPECT_EQ(g.getItem(1)->microstyle, polys.gob->microstyle);
    EXPECT_TRUE(g.getItem(3)->microstyle.empty());
    // Everything selected: every object of the opened types; points take the rotation too.
    p.selectPage->clearAll();
    // With nothing selected, the refresh applies to the whole drawing, so the left square and the
    // point now get their styles as well.
    p.doClick(p.refreshBut);
    EXPECT_EQ(g.getItem(0)->microstyle, polys.gob->microstyle);
    EXPECT_DOUBLE_EQ(g.getItem(0)->textrotation, 0);
    EXPECT_TRUE(g.getItem(2)->microstyle.empty()) << "the line page was never opened";
    EXPECT_EQ(g.getItem(3)->microstyle, points.gob->microstyle);
    EXPECT_DOUBLE_EQ(g.getItem(3)->textrotation, 45);

    p.doClick(p.updateBut);
    EXPECT_EQ(dones, 2);
    read = nullptr;
    ASSERT_TRUE(r_Dra::ReadDraFile(read, p.fname));
    std::unique_ptr<TgobArray> after(read);
    ASSERT_EQ(after->getcount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(after->getItem(i)->fobtype, g.getItem(i)->fobtype) << i;
        EXPECT_EQ(after->getItem(i)->microstyle, g.getItem(i)->microstyle) << i;
    }
    // The rotation is compared with a small tolerance after its trip through the file, whereas the
    // copy in memory had to match exactly.
    EXPECT_NEAR(after->getItem(3)->textrotation, 45, 0.01);

    app->processMessages();
    plat::gfx::Bitmap shot;
    ASSERT_TRUE(hb->capture(*form, shot));
    expectMatchesGolden(shot, "resources/restyle_panel.png", 40, 30);

    // A write that fails is said and the file stays.
    p.fname = home->path() + "no folder/plan.dra";
    p.doClick(p.updateBut);
    EXPECT_EQ(dones, 2);
    EXPECT_EQ(messages.size(), 1u);
    // Closing frees both the panel and the drawing, so p, polys, points and g must not be used
    // after this line.
    m.doclose(&m);
    EXPECT_EQ(m.draPanel, nullptr);
    EXPECT_EQ(m.g, nullptr);
}

TEST_F(StylesTest, ImportingFromAFileWithoutPolygonsOffersItsDefaultPolygonEntry) {
    TmicroStyle own;
    TdraStyleItem item(form.get(), &own);
    item.setType(6);
    item.gob->microstyle = {{601, 1}, {603, 0x00FF00}};
    // The file holds one line style and no polygon style, so the picker is offered a single entry,
    // the one with uid 0.
    TmicroLibrary lines;
    lines.getItem(lines.add(2))->name = "river";
    const std::string file = home->path() + "lines.styles";
    ASSERT_TRUE(lines.savetofile(file));
    std::vector<std::string> offered;
    item.onPickEntry = [&offered](const std::vector<TmicroLibraryItem*>& entries) {
        for (const TmicroLibraryItem* e : entries)
            offered.push_back(std::to_string(e->uid));
        // The callback answers with a position in the offered list; 0 takes the first entry and -1
        // means that the list was closed without a choice.
        return 0;
    };
    int changes = 0;
    struct Counter {
        int& n;
        void hit(plat::TObject*) { ++n; }
    } counter{changes};
    item.onChange = {&counter, &Counter::hit};
    ASSERT_TRUE(item.importStyle(file));
    EXPECT_EQ(offered, std::vector<std::string>{"0"});
    // The imported entry replaces the style the item had, rather than being merged into it, so
    // both earlier values are gone.
    EXPECT_TRUE(item.gob->microstyle.empty()) << "the default polygon style";
    EXPECT_EQ(changes, 1);
    // Closing the list without a pick changes nothing.
    item.onPickEntry = [](const std::vector<TmicroLibraryItem*>&) { return -1; };
    EXPECT_FALSE(item.importStyle(file));
    EXPECT_FALSE(item.importStyle(""));
    EXPECT_EQ(changes, 1);
}

TEST_F(StylesTest, UnselectedObjectsAreGhostedOnlyWhileASelectionHolds) {
    TstylesPanel& m = menu();
    answer = drawing();
    m.ftopid = TstylesPanel::idDrawing;
    m.doDra(&m);
    ASSERT_NE(m.draPanel, nullptr);
    // The styles are put straight into the menu's drawing, without the panel's pages, because only
    // the drawing step is tested here.
    for (int32_t i = 0; i < 2; ++i)
        m.g->getItem(i)->microstyle = {{601, 1}, {603, 0x0000FF}};
    Tbm24 bm;
    bm.setsize(400, 300);
    plat::gfx::Canvas canvas(bm.getBMdc());
    Tview tv;
    tv.canvas = &canvas;
    tv.fbm24 = &bm;
    tv.box = {0, 0, 400, 300};
    tv.setppmm(4);
    tv.centrex = 150;
    tv.centrey = 100;
    tv.setmp(1);
    // Draws the whole scene again and returns the colour at a drawing position. The bitmap is
    // whitened first so that nothing from the previous call shows through, and the mask keeps only
    // the three colour bytes.
    const auto colourAt = [&](double x, double y) {
        bm.fillWhite();
        m.doDraw(&tv);
        int32_t sx = 0;
        int32_t sy = 0;
        tv.screenXY(x, y, sx, sy);
        return bm.getBitmap()->pixel(sx, sy) & 0xFFFFFF;
    };
    // The fill as the style draws it (red, faded by the style's own blend).
    const int32_t red = colourAt(50, 50);
    EXPECT_NE(red, 0xFFFFFF);
    // Red is the lowest byte of a pixel and blue the third, so a red fill has more in the low byte
    // than in the high one.
    EXPECT_GT(red & 0xFF, (red >> 16) & 0xFF) << "a red fill";
    EXPECT_EQ(colourAt(250, 50), red);
    // Grey means three equal colour bytes. White passes that test too, so it is excluded;
    // otherwise an object that was not drawn at all would count as ghosted.
    const auto grey = [](int32_t c) {
        return (c & 0xFF) == ((c >> 8) & 0xFF) && (c & 0xFF) == ((c >> 16) & 0xFF) && c != 0xFFFFFF;
    };
    m.draPanel->selectPage->manualSelect(TgobSelectPage::selPoint, Txyvalues{{250, 50}}, true, 1,
                                         0);
    EXPECT_EQ(colourAt(250, 50), red) << "the selected square";
    EXPECT_TRUE(grey(colourAt(50, 50))) << "the other one, ghosted: " << colourAt(50, 50);
    m.draPanel->selectPage->clearAll();
    // Clearing the selection brings back the exact earlier colour, which shows that ghosting does
    // not alter the object's own style.
    EXPECT_EQ(colourAt(50, 50), red);
}

} // namespace
} // namespace qv::test::TstylesPanel_test
