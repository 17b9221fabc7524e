// The custom symbols' menu and utilities page, hosted by the Resources tab under an item of
// their code that the test adds to the bar: conversions from drawings and font characters,
// symbols files written and read back, and the managing commands, each checked in the shared
// custom symbol library.
#include "PanelsFixture.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TlistBox.h"
#include "controls/TsideBar.h"
#include "editors/TsymbolEditor.h"
#include "editors/resources/TresourcePage.h"
#include "editors/resources/TsymbolPanel.h"
#include "editors/resources/TsymbolUtils.h"
#include "foundation/r_colour.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "objects/r_Dra.h"
#include "platform/gfx/Bitmap.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Report.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "support/AsUser.h"
#include "support/Golden.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test::TsymbolUtils_test {
namespace {

using Lines = std::vector<std::string>;

// The stream is binary so that a carriage return reaches the loop and is cut there, whatever the
// platform. A closing "\r\n" adds no empty last line, and a file that cannot be opened gives an
// empty list, so the size counts the definitions written.
Lines fileLines(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    Lines out;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out.push_back(line);
    }
    return out;
}

// The page is made with bare pointers to the form and the style, so the fixture deletes it itself,
// before either of them goes. The callbacks set in panel() write to the members at the end of the
// class, which the tests then read.
class SymbolsTest : public PanelsFixture {
protected:
    void SetUp() override {
        PanelsFixture::SetUp();
        std::filesystem::create_directories(home->path() + "config/");
        // The folder is created first, then the configuration path is pointed into the fixture's
        // home, before the library, the style and the page are made.
        os->setconfig(home->path() + "config/");
        r_Dra::setCustomSymbols(TcustomSymbols::createEmpty());
        ms = std::make_unique<TmicroStyle>();
        form->setBounds(0, 0, 1000, 700);
        page = new TresourcePage(form.get(), ms.get());
        page->setBounds(0, 0, 1000, 700);
        app->processMessages();
    }
    // The order matters: the page holds the style's raw pointer, so it goes before the style is
    // reset, and it sits on the form, so it goes before the base fixture is torn down.
    void TearDown() override {
        delete page;
        ms.reset();
        r_Dra::setCustomSymbols(nullptr);
        // The style object made the user's colour library when there was none.
        delete colourLibrary;
        // The pointer is a global that outlives the test. Left set after the delete, it would
        // dangle into the next test.
        colourLibrary = nullptr;
        PanelsFixture::TearDown();
    }
    // Dereferences the shared pointer without a check, so it can be used from the moment SetUp
    // installs the empty library until TearDown sets it to null.
    static TcustomSymbols& lib() { return *r_Dra::customSymbols(); }
    // The symbols item, which the bar does not list, added and opened as a user would open it.
    TsymbolPanel& panel() {
        // A test may call panel() more than once; looking the code up first keeps a second item
        // from being added.
        if (!page->fbar->find(TresourcePage::codeSymbols))
            page->fbar->add("Symbols", TresourcePage::codeSymbols);
        // The item is opened and the messages are run before symbolPanel and symbolPage are
        // dereferenced below.
        page->fbar->open(TresourcePage::codeSymbols);
        app->processMessages();
        TsymbolPanel& p = *page->symbolPanel;
        // The lambdas capture the fixture and read answer when a file is asked for, so a test can
        // change it between two steps without setting the callbacks again. An empty answer stands
        // for a cancelled pick.
        p.onPickFile = [this](int32_t type) {
            picked.push_back(type);
            return answer;
        };
        p.onMessage = [this](const std::string& m) { messages.push_back(m); };
        TsymbolUtils& u = *page->symbolPage;
        u.onPickFile = [this] { return answer; };
        u.onMessage = [this](const std::string& m) { messages.push_back(m); };
        u.onDone = [this] { ++dones; };
        return p;
    }
    TsymbolUtils& utils() { return *page->symbolPage; }
    // Stands in for a click on a menu entry: the chosen ids are put in the panel's fields and its
    // handler is called directly, with no mouse position involved. sub stays 0 for entries without
    // a second level.
    void choose(TsymbolPanel& p, int32_t top, int32_t sub = 0) {
        p.ftopid = top;
        p.fid = sub;
        p.doClick(&p);
        app->processMessages();
    }
    void symbols(std::initializer_list<const char*> named) {
        for (const char* n : named)
            (void)lib().add(std::string(n));
    }
    // Joins the names in library order, so one string comparison checks the count, the contents
    // and the order together.
    [[nodiscard]] static std::string names() {
        std::string out;
        for (int32_t i = 0; i < lib().getcount(); ++i)
            out += (i ? "," : "") + lib().getItem(i)->name;
        return out;
    }
    // Uses the same comma format as names(), which lets a test compare a list box with the library
    // directly.
    [[nodiscard]] std::string rows(const TlistBox& list) const {
        std::string out;
        for (int32_t i = 0; i < list.count(); ++i)
            out += (i ? "," : "") + list.items().strings(i);
        return out;
    }
    // The rows are set on the list itself, then the page is told through its click handler with
    // the list as sender. Checks on the buttons and the name box rely on that last call.
    void selectRows(TlistBox& list, std::initializer_list<int32_t> which) {
        list.clearSelection();
        for (int32_t r : which)
            list.setSelected(r, true);
        utils().doClick(&list);
    }
    // A drawing of a line and a square 400 by 200 units.
    std::string drawing(const std::string& name) {
        TgobArray d;
        d.add(2, Txyvalues{{0, 0}, {400, 200}});
        d.add(6, TpolyXyValues{{{0, 0}, {400, 0}, {400, 200}, {0, 200}, {0, 0}}});
        const std::string file = home->path() + name;
        TwriteDra writer;
        // EXPECT is used here because a fatal ASSERT returns without a value and so does not
        // compile in a function that returns a string.
        EXPECT_TRUE(writer.write(d, file));
        return file;
    }

    std::unique_ptr<TmicroStyle> ms;
    TresourcePage* page = nullptr;
    std::string answer;
    std::vector<int32_t> picked;
    Lines messages;
    int dones = 0;
};

// ==== the utilities page ====

TEST_F(SymbolsTest, ConversionsAppendACopyWithTheDefaultLineWidth) {
    // One symbol is there beforehand, so the test can tell appending from replacing: index 0 must
    // keep its code while the conversions land at 1 and 2.
    symbols({"first"});
    (void)panel();
    TsymbolUtils& u = utils();
    const int32_t firstCode = lib().getItem(0)->code;

    u.setOption(TsymbolUtils::optFromCharacter);
    u.fontname = "Arial";
    u.ch = U'A';
    ASSERT_TRUE(u.execute());
    ASSERT_EQ(lib().getcount(), 2);
    TsymbolElements& a = *lib().getItem(1);
    // The name is the font and the character's decimal code point: U'A' is 65.
    EXPECT_EQ(a.name, "Arial:65");
    EXPECT_NE(a.code, firstCode);
    EXPECT_GE(a.code, 1000000);
    ASSERT_EQ(a.getcount(), 1) << "the counter of the A is a hole of the one polygon";
    EXPECT_EQ(a.getitem(0)->obType, symbolKind::polygon);
    EXPECT_DOUBLE_EQ(a.getitem(0)->linewidth, 2.5);
    EXPECT_EQ(lib().getItem(0)->code, firstCode) << "the library's symbols stay";

    u.setOption(TsymbolUtils::optFromDrawing);
    u.setDra(drawing("road sign.dra"));
    ASSERT_TRUE(u.execute());
    ASSERT_EQ(lib().getcount(), 3);
    TsymbolElements& s = *lib().getItem(2);
    // The file name without folder and extension becomes the symbol's name, and the space in it is
    // kept.
    EXPECT_EQ(s.name, "road sign");
    ASSERT_EQ(s.getcount(), 2);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_DOUBLE_EQ(s.getitem(i)->linewidth, 2.5);
    // The drawing spans 400 by 200 with its centre at (200, 100). Moved to the origin and halved,
    // the corner (0, 0) becomes (-100, -50) and (400, 200) becomes (100, 50), so the proportions
    // are kept.
    EXPECT_EQ(s.getitem(0)->xy.front(), (xyrec{-100, -50}));
    EXPECT_EQ(s.getitem(0)->xy.back(), (xyrec{100, 50}));

    // Nothing to draw makes no symbol: a glyph without outline, a drawing of one point, a file
    // that is no drawing.
    u.setOption(TsymbolUtils::optFromCharacter);
    u.ch = U' ';
    EXPECT_FALSE(u.execute());
    TgobArray dot;
    dot.addPoint(5, 5);
    TwriteDra writer;
    ASSERT_TRUE(writer.write(dot, home->path() + "dot.dra"));
    u.setOption(TsymbolUtils::optFromDrawing);
    u.setDra(home->path() + "dot.dra");
    EXPECT_FALSE(u.execute());
    u.setDra(home->path() + "missing.dra");
    EXPECT_FALSE(u.execute());
    // Three failed conversions in a row leave the count where the last success put it, so no empty
    // symbol is left behind.
    EXPECT_EQ(lib().getcount(), 3);
}

TEST_F(SymbolsTest, ASymbolsFileHoldsTheChosenSymbolsAndReadsBackReplacingInPlace) {
    symbols({"alpha", "beta", "gamma"});
    (void)panel();
    TsymbolUtils& u = utils();
    u.setOption(TsymbolUtils::optExport);
    EXPECT_FALSE(u.saveBut->enabled());
    EXPECT_EQ(rows(*u.symbolBox), "alpha,beta,gamma");
    selectRows(*u.symbolBox, {0, 2});
    EXPECT_TRUE(u.saveBut->enabled());
    // The save handler asks for the file name during the click, so answer has to be set before it.
    answer = home->path() + "chosen.symbols";
    u.doClick(u.saveBut);
    EXPECT_EQ(dones, 1);
    const Lines lines = fileLines(answer);
    ASSERT_EQ(lines.size(), 2u) << "one definition a line, no header";
    EXPECT_EQ(lines[0], lib().getItem(0)->getdef());
    // The rows of the box follow the library's order, so selected row 2 is library item 2, and
    // beta between them must not appear in the file.
    EXPECT_EQ(lines[1], lib().getItem(2)->getdef());

    // A write that cannot be made is said and not called done.
    answer = home->path() + "no such folder/x.symbols";
    u.doClick(u.saveBut);
    EXPECT_EQ(dones, 1);
    // The count covers the whole test so far, so it also shows that the successful save before it
    // gave no message.
    ASSERT_EQ(messages.size(), 1u);

    // Read back: alpha comes back renamed over the same code, gamma is new to an emptied library.
    const int32_t alphaCode = lib().getItem(0)->code;
    // After these lines the library holds "changed" and beta, while the file still holds alpha and
    // gamma. That sets up one symbol with a matching code and one without.
    lib().getItem(0)->name = "changed";
    lib().update(lib().getItem(0));
    lib().Delete(2);
    u.setsymbols(home->path() + "chosen.symbols");
    u.setOption(TsymbolUtils::optImport);
    EXPECT_EQ(rows(*u.symbolBox2), "alpha,gamma");
    EXPECT_FALSE(u.importBut->enabled());
    selectRows(*u.symbolBox2, {0, 1});
    EXPECT_TRUE(u.importBut->enabled());
    u.doClick(u.importBut);
    // Alpha finds its code at index 0 and takes that place, and gamma finds none and is added
    // after beta. Were symbols matched by name, "changed" would still be in the list.
    EXPECT_EQ(names(), "alpha,beta,gamma");
    EXPECT_EQ(lib().getItem(0)->code, alphaCode) << "replaced in place";
    EXPECT_EQ(rows(*u.symbolBox), "alpha,beta,gamma");
    // The import clears the selection, and the button goes off with it, so a second click cannot
    // repeat the import unnoticed.
    EXPECT_FALSE(u.importBut->enabled());
    EXPECT_EQ(u.symbolBox2->selCount(), 0);
    EXPECT_TRUE(u.symbolBox->readonly);
}

TEST_F(SymbolsTest, ManagingDeletesMovesSortsAndRenames) {
    symbols({"one", "two", "three", "four", "five", "six"});
    choose(panel(), TsymbolPanel::idManage);
    TsymbolUtils& u = utils();
    ASSERT_TRUE(u.visible());
    TlistBox& list = *u.symbolBox;
    EXPECT_TRUE(u.alphaBut->enabled());
    EXPECT_FALSE(u.nameEdit->enabled());

    struct Trow {
        const char* name;
        // The initializer lists refer to arrays that live as long as arrowRules, whose own braces
        // create them. A Trow copied out of this scope would hold a dangling list.
        std::initializer_list<int32_t> rows;
        bool up, down, edit;
    };
    // Up needs row 0 unselected, down needs the last row (5 of 0 to 5) unselected, and the name
    // box needs exactly one row. So {0, 5} blocks both arrows, while {2, 3} allows both but no
    // editing.
    const Trow arrowRules[] = {
        {"first row", {0}, false, true, true},
        {"last row", {5}, true, false, true},
        {"middle rows", {2, 3}, true, true, false},
        {"first and last", {0, 5}, false, false, false},
    };
    for (const Trow& r : arrowRules) {
        selectRows(list, r.rows);
        EXPECT_EQ(u.upBut->enabled(), r.up) << r.name;
        EXPECT_EQ(u.downBut->enabled(), r.down) << r.name;
        EXPECT_EQ(u.nameEdit->enabled(), r.edit) << r.name;
        EXPECT_TRUE(u.delBut->enabled()) << r.name;
    }
    selectRows(list, {2, 3});
    u.doClick(u.upBut);
    // Three and four move as a block over two, from indexes 2 and 3 to 1 and 2.
    EXPECT_EQ(names(), "one,three,four,two,five,six");
    EXPECT_EQ(rows(list), names());
    // The selection must travel with the symbols. The down click below acts on it without
    // selecting again, and restores the first order only if the same two rows are still chosen.
    EXPECT_TRUE(list.selected(1) && list.selected(2) && list.selCount() == 2);
    u.doClick(u.downBut);
    EXPECT_EQ(names(), "one,two,three,four,five,six");

    // Rows 2 and 5 go from the last up: the other indexes stay true.
    selectRows(list, {2, 5});
    u.doClick(u.delBut);
    EXPECT_EQ(names(), "one,two,four,five");
    EXPECT_EQ(rows(list), names());
    EXPECT_FALSE(u.delBut->enabled());
    EXPECT_FALSE(u.upBut->enabled());

    // Renaming several selected rows at once.
    selectRows(list, {1});
    EXPECT_EQ(u.nameEdit->gettext(), "two");
    // The extra rows are set on the list directly, without selectRows. Its click would disable the
    // name box, as the "middle rows" case above shows for more than one row.
    for (int32_t r : {0, 1, 2})
        list.setSelected(r, true);
    u.nameEdit->settext("apple");
    u.doClick(u.nameEdit);
    EXPECT_EQ(names(), "apple,apple,apple,five");
    EXPECT_EQ(list.selCount(), 3);
    selectRows(list, {3});
    u.nameEdit->settext("Banana");
    u.doClick(u.nameEdit);
    selectRows(list, {0});
    u.nameEdit->settext("cherry");
    u.doClick(u.nameEdit);
    // The stored definitions follow the names.
    TsymbolElements reread;
    // Parsing the stored text at index 3 shows that the rename reached the definition and not just
    // the symbol object in memory. The index is that before the sort.
    reread.setdef(lib().list[3]);
    EXPECT_EQ(reread.name, "Banana");

    u.doClick(u.alphaBut);
    // The sort ignores case. By character code "Banana" would come first, since B is 66 and a is
    // 97.
    EXPECT_EQ(names(), "apple,apple,Banana,cherry");
    EXPECT_EQ(rows(list), names());
    EXPECT_TRUE(lib().changed);

    app->processMessages();
    plat::gfx::Bitmap shot;
    ASSERT_TRUE(hb->capture(*form, shot));
    expectMatchesGolden(shot, "resources/symbol_utilities.png", 40, 30);
}

// ==== the symbol panel ====

TEST_F(SymbolsTest, EntriesNeedingSymbolsFollowTheLibrary) {
    TsymbolPanel& p = panel();
    for (int32_t id : {TsymbolPanel::idEdit, TsymbolPanel::idExport, TsymbolPanel::idManage})
        EXPECT_FALSE(p.find(id)->fenabled) << id;
    EXPECT_TRUE(p.find(TsymbolPanel::idCreate)->fenabled);
    symbols({"one"});
    // The symbol was added behind the panel's back, so the entries are worked out again by
    // reenter() before they are checked.
    p.reenter();
    for (int32_t id : {TsymbolPanel::idEdit, TsymbolPanel::idExport, TsymbolPanel::idManage})
        EXPECT_TRUE(p.find(id)->fenabled) << id;
}

TEST_F(SymbolsTest, EachCommandLeavesTheLibraryAndEditorAsItSays) {
    symbols({"kept"});
    TsymbolPanel& p = panel();
    // This symbol stays outside the library. The picker returns its address, so it must live until
    // the last command has run, and the checks at the end show that the command copied it.
    TsymbolElements standard;
    standard.code = 5;
    standard.name = "standard dot";
    TelementRec& dot = *standard.getitem(standard.add());
    dot.obType = symbolKind::circle;
    dot.radius = 50;
    p.onPickSymbol = [&standard] { return &standard; };
    p.onPickCharacter = [](TsymbolPanel::Tcharacter& c) {
        c.font = "Arial";
        c.ch = U'H';
        return true;
    };
    const std::string dra = drawing("plan.dra");
    std::string two;
    for (const auto& [code, name] :
         {std::pair{1234567, "from file"}, std::pair{7654321, "second"}}) {
        TsymbolElements s;
        s.code = code;
        s.name = name;
        // Definitions are joined by line, with no header, in the form the export writes and the
        // import and the set change read.
        two += s.getdef() + "\r\n";
    }
    ASSERT_TRUE(plat::writeFileAtomic(home->path() + "two.symbols", two));
    struct Tcommand {
        const char* name;
        int32_t top, sub;
        std::string file;
        int32_t count;
        const char* last; // the last symbol's name; none not checked
        bool editor;
        int32_t pageOption; // 0: the page hidden
    };
    // The rows run in order on one library and build on each other: "kept" plus four new symbols
    // makes 5, the next four leave it at 5, and the new set replaces all with its 2. Moving or
    // adding a row changes the counts after it.
    const Tcommand commands[] = {
        {"create", TsymbolPanel::idCreate, 0, "", 2, nullptr, true, 0},
        {"from a drawing", TsymbolPanel::idImportOne, TsymbolPanel::subFromDrawing, dra, 3, "plan",
         true, 0},
        {"from a character", TsymbolPanel::idImportOne, TsymbolPanel::subFromCharacter, "", 4,
         "Arial:72", true, 0},
        {"from a symbol", TsymbolPanel::idImportOne, TsymbolPanel::subFromSymbol, "", 5,
         "copy of standard dot", true, 0},
        {"cancelled drawing", TsymbolPanel::idImportOne, TsymbolPanel::subFromDrawing, "", 5,
         "copy of standard dot", false, 0},
        {"import symbols", TsymbolPanel::idImport, 0, home->path() + "two.symbols", 5,
         "copy of standard dot", false, TsymbolUtils::optImport},
        {"export symbols", TsymbolPanel::idExport, 0, "", 5, "copy of standard dot", false,
         TsymbolUtils::optExport},
        {"manage symbols", TsymbolPanel::idManage, 0, "", 5, "copy of standard dot", false,
         TsymbolUtils::optManage},
        {"change symbol set", TsymbolPanel::idChangeSet, 0, home->path() + "two.symbols", 2,
         "second", false, 0},
    };
    for (const Tcommand& c : commands) {
        answer = c.file;
        choose(p, c.top, c.sub);
        EXPECT_EQ(lib().getcount(), c.count) << c.name;
        if (c.last) {
            EXPECT_EQ(lib().getItem(lib().getcount() - 1)->name, c.last) << c.name;
        }
        // The "cancelled drawing" row follows one that left an editor open, so it also checks that
        // a command closes the editor of the command before it.
        EXPECT_EQ(p.symbolEdit != nullptr, c.editor) << c.name;
        if (c.editor) {
            EXPECT_EQ(p.symbolEdit->elements(), p.sy) << c.name;
            // The editor must work on the symbol held in the library, compared by pointer, and a
            // new one stands last.
            EXPECT_EQ(lib().indexOf(p.sy), lib().getcount() - 1) << c.name;
        }
        EXPECT_EQ(utils().visible(), c.pageOption != 0) << c.name;
        if (c.pageOption) {
            EXPECT_EQ(utils().option(), c.pageOption) << c.name;
        }
    }
    // The copy is the library's own: the standard symbol keeps its code and name.
    EXPECT_EQ(standard.code, 5);
    EXPECT_EQ(standard.name, "standard dot");
    EXPECT_EQ(lib().getItem(0)->name, "from file");
    EXPECT_EQ(lib().getItem(0)->code, 1234567);
}

TEST_F(SymbolsTest, ASymbolSetThatCannotBeReadLeavesTheLibraryAsItWas) {
    symbols({"mine", "also mine"});
    TsymbolPanel& p = panel();
    TsymbolElements other;
    other.code = 1234567;
    other.name = "theirs";
    answer = home->path() + "locked.symbols";
    ASSERT_TRUE(plat::writeFileAtomic(answer, other.getdef() + "\r\n"));
    ::chmod(answer.c_str(), 0);
    // Root may read a file whatever its mode bits, so the reading has to happen as an ordinary
    // user. The tree is handed over first, so that this user owns the files the command works
    // with.
    giveTreeToUnprivileged(home->path());
    // The body gives its verdict as a string, with empty for success, and the check is made
    // outside on the returned text.
    const std::string failure = runUnprivileged([&]() -> std::string {
        std::vector<std::string> reported;
        plat::setReportSink(
            [&reported](plat::ReportKind, const std::string& text) { reported.push_back(text); });
        choose(p, TsymbolPanel::idChangeSet);
        // The sink holds a reference to the local list, so it is taken out before the list goes
        // out of scope.
        plat::setReportSink({});
        if (names() != "mine,also mine")
            return "the library now holds: " + names();
        if (reported.size() != 1 || reported[0].find("locked.symbols") == std::string::npos)
            return "reports: " + std::to_string(reported.size());
        return {};
    });
    EXPECT_EQ(failure, "");
}

TEST_F(SymbolsTest, ACreatedSymbolGoesWhenItsEditorIsCancelled) {
    TsymbolPanel& p = panel();
    choose(p, TsymbolPanel::idCreate);
    ASSERT_EQ(lib().getcount(), 1);
    // A null argument is the cancel path, which takes the symbol just created out of the library
    // again.
    p.doCustomClose(nullptr);
    EXPECT_EQ(lib().getcount(), 0);
    EXPECT_EQ(p.symbolEdit, nullptr);

    // Closed with its item, the new symbol stays.
    choose(p, TsymbolPanel::idCreate);
    p.doCustomClose(p.item);
    EXPECT_EQ(lib().getcount(), 1);

    // A conversion that makes nothing opens no editor on another symbol.
    answer = home->path() + "missing.dra";
    choose(p, TsymbolPanel::idImportOne, TsymbolPanel::subFromDrawing);
    EXPECT_EQ(lib().getcount(), 1);
    EXPECT_EQ(p.symbolEdit, nullptr);
    EXPECT_EQ(messages.size(), 1u);

    // Editing a custom symbol picks it by code; a cancelled pick highlights nothing.
    p.onPickCustom = [] { return 0; };
    choose(p, TsymbolPanel::idEdit);
    EXPECT_EQ(p.symbolEdit, nullptr);
    const int32_t code = lib().getItem(0)->code;
    p.onPickCustom = [code] { return code; };
    choose(p, TsymbolPanel::idEdit);
    ASSERT_NE(p.symbolEdit, nullptr);
    EXPECT_EQ(p.sy->code, code);
}

} // namespace
} // namespace qv::test::TsymbolUtils_test
