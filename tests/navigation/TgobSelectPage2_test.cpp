// The Criteria section of the selection panel on the headless screen: the selection it computes
// from rows, invert and the manual selection, its count lines, its menu commands, the line
// query range in the tool options, and criteria files (python3's configparser reads what it
// writes; loads keep the file's order, refuse unknown columns and stop at 100 rows).
#include "SelectFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TmenuItem3.h"
#include "controls/Tsidemenu.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "navigation/TgobSelectItem.h"
#include "navigation/TgobSelectPage2.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TgobFilter.h"
#include "support/AsUser.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::test::TgobSelectPage2_test {
namespace {

using Slots = std::vector<int32_t>;

// Eight points captioned "A" (slots 0, 2, 5) or "B", each with its slot as its style number.
class CriteriaPage : public SelectFixture {
protected:
    // Style number and slot are equal for each point, so a criterion on the style number reads
    // directly as a range of slots: greater than 3 means slots 4 to 7.
    void SetUp() override {
        SelectFixture::SetUp();
        g.addColumn("name", "", 1);
        for (int32_t i = 0; i < 8; ++i) {
            Tgob* gob = g.addPoint(i, i);
            gob->fcaption = (i == 0 || i == 2 || i == 5) ? "A" : "B";
            gob->styleNumber = i;
            gob->setRawValue(0, "n" + std::to_string(i));
        }
        tools = std::make_unique<TQVini>(home->path() + "tool options.ini");
        page = new TgobSelectPage2(form.get());
        page->setBounds(0, 0, 300, 280);
        page->ini = tools.get();
        page->queryObjects = &g;
        // Messages to the user are collected here, which lets a test check both how many there
        // were and what they say.
        page->onMessage = [this](const std::string& m) { messages.push_back(m); };
    }

    // The slots of the selection, in its order.
    [[nodiscard]] Slots selection() const {
        // Turns the selected objects back into slot numbers of g. The order is kept, because a
        // purely manual selection must come out in the order it was picked. It fits only while the
        // page queries g.
        Slots out;
        for (int32_t k = 0; k < page->fg->getcount(); ++k)
            out.push_back(g.IndexOf(page->fg->slot(k)));
        return out;
    }
    // Replaces the manual selection rather than adding to it, and doesn't recompute anything: the
    // caller has to refresh the selection before looking at it.
    void pickByHand(const Slots& slots) {
        page->fmanual->setlengthOfArray(0);
        for (int32_t i : slots)
            (void)page->fmanual->addKeeping(g.item(i));
    }
    // The operator stays at its default, equal, so "A" stands for slots 0, 2 and 5. The check is
    // an EXPECT because an ASSERT can't be used in a function that returns a value. Refreshing is
    // left to the caller.
    TgobSelectItem* captionRow(const std::string& value) {
        TgobSelectItem* row = page->addCriterion();
        EXPECT_TRUE(row->chooseAttribute(gobcol::caption));
        row->valEdit->settext(value);
        return row;
    }
    // Used after a refresh to show that no object keeps a mark in its state field.
    [[nodiscard]] bool allStatesZero() {
        for (int32_t i = 0; i < g.getcount(); ++i)
            if (g.item(i)->state != 0)
                return false;
        return true;
    }
    [[nodiscard]] std::string file(const std::string& name) const { return home->path() + name; }

    TgobArray g;
    std::unique_ptr<TQVini> tools;
    TgobSelectPage2* page = nullptr;
    std::vector<std::string> messages;
};

TEST_F(CriteriaPage, SelectionOverRowsInvertAndManualSelection) {
    const struct {
        bool row;
        bool invert;
        Slots manual;
        Slots expected;
        const char* line1;
        const char* line2;
    } cases[] = {
        {false, false, {}, {}, "", ""},
        // Without rows the selection is the manual selection in pick order.
        {false, false, {6, 2, 0}, {6, 2, 0}, "3 manually selected objects from a total of 8", ""},
        {false, true, {}, {0, 1, 2, 3, 4, 5, 6, 7}, "", ""},
        // Invert keeps everything outside the manual selection, which line 1 then counts.
        {false,
         true,
         {6, 2, 0},
         {1, 3, 4, 5, 7},
         "5 manually selected objects from a total of 8",
         ""},
        {true, false, {}, {0, 2, 5}, "", "3 objects selected from a total of 8"},
        {true,
         false,
         {6, 2, 0},
         {0, 2},
         "3 manually selected objects from a total of 8",
         "2 objects selected from the sub-set of 3"},
        {true, true, {}, {1, 3, 4, 6, 7}, "", "5 objects selected from a total of 8"},
        // Inverted with a manual selection: the objects outside it and the manual ones failing.
        {true,
         true,
         {6, 2, 0},
         {1, 3, 4, 5, 6, 7},
         "3 manually selected objects from a total of 8",
         "6 objects selected from a total of 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << c.invert << c.manual.size());
        // The page is reused for all the cases, so rows, invert and manual selection are each set
        // again here; otherwise a case would build on the previous one.
        page->clear();
        if (c.row)
            captionRow("A");
        page->invertBox->setchecked(c.invert);
        pickByHand(c.manual);
        // A stale mark is planted on one object before the refresh. It must neither influence the
        // selection nor survive, which the check for zero states below confirms.
        g.item(3)->state = 3;
        page->refreshSelection();
        // With a row, the result comes in layer order: the picks {6, 2, 0} give {0, 2}, not {2,
        // 0}. In the inverted case the row accepts 0, 2 and 5, and the picks narrow that to 0 and
        // 2, so the result is the other six. Slot 5 is in it because it wasn't picked, slot 6
        // because it fails the row.
        EXPECT_EQ(selection(), c.expected);
        EXPECT_EQ(page->countLine1(), c.line1);
        EXPECT_EQ(page->countLine2(), c.line2);
        EXPECT_TRUE(allStatesZero());
        // A refresh brings the selection up to date, so the button has nothing left to do and is
        // disabled. It is shown at all only when there is a row that could be edited.
        EXPECT_FALSE(page->refreshBut->enabled());
        EXPECT_EQ(page->refreshBut->visible(), c.row);
        // The height grows from the menu's natural height by 52 once there is a row or a manual
        // selection, and by 76 for the row. With both, the 52 is still added once: 52 + 76 = 128.
        EXPECT_EQ(page->getNheight(), page->sm->naturalHeight() +
                                          (c.row || !c.manual.empty() ? 52 : 0) + (c.row ? 76 : 0));
    }
}

TEST_F(CriteriaPage, RowsCombineAndAManualRowIsNotACriterion) {
    // Both captions are listed, so this row accepts all eight points, and the style row alone
    // decides the result. That makes it easy to see when the style row is gone.
    captionRow("A,B");
    TgobSelectItem* style = page->addCriterion();
    style->operatorBox->setselid(filterop::greater);
    style->valEdit->settext("3");
    page->refreshSelection();
    EXPECT_EQ(selection(), (Slots{4, 5, 6, 7}));
    // Editing a row waits for a refresh; deleting one refreshes at once.
    style->valEdit->settext("5");
    // Makes the edit report its new text as a change, which enables the refresh button. The old
    // selection still stands: with 5 applied it would be slots 6 and 7.
    style->valEdit->ForceChange();
    EXPECT_TRUE(page->refreshBut->enabled());
    EXPECT_EQ(selection(), (Slots{4, 5, 6, 7}));
    // The row is gone after this call, so the pointer isn't used again. The remaining caption row
    // accepts all eight points.
    page->deleteRow(style);
    EXPECT_EQ(selection(), (Slots{0, 1, 2, 3, 4, 5, 6, 7}));

    // Deleting a manual-selection row empties the manual selection.
    pickByHand({1});
    TgobSelectItem* manual = page->addCriterion();
    // The row now stands for the one picked object. If it were applied as a criterion it could
    // narrow the result, but slot 1 passes the caption row and is selected.
    manual->setManual(1);
    page->refreshSelection();
    EXPECT_EQ(selection(), (Slots{1}));
    // Removing this row has two effects: it empties the manual selection, and it refreshes at
    // once, so the result widens from slot 1 to all eight points.
    page->deleteRow(manual);
    EXPECT_EQ(page->fmanual->getcount(), 0);
    EXPECT_EQ(selection(), (Slots{0, 1, 2, 3, 4, 5, 6, 7}));
}

// The row's "Clear" button frees the row that holds it: pressed with the pointer, the row goes
// once the click has returned and the selection is refreshed without it; a second press before
// then removes nothing more.
TEST_F(CriteriaPage, TheRowsClearButtonPressedWithThePointerRemovesItsRowOnce) {
    // Two rows that overlap in a single point, slot 5, tell apart which one was removed: without
    // the caption row the result is 4 to 7, without the style row it would be 0, 2 and 5.
    TgobSelectItem* caption = captionRow("A");
    TgobSelectItem* style = page->addCriterion();
    style->operatorBox->setselid(filterop::greater);
    style->valEdit->settext("3");
    page->refreshSelection();
    ASSERT_EQ(selection(), (Slots{5}));
    // The screen position is worked out once, before the first press. Both presses then hit the
    // same spot, and the button isn't touched again through its pointer, which would dangle once
    // the row is freed.
    const TPoint at = caption->delBut->clientToScreen(
        {caption->delBut->width() / 2, caption->delBut->height() / 2});
    // Neither the clock nor the message queue is moved on explicitly between the presses, so the
    // second one arrives while the first removal is still waiting.
    for (int press = 0; press < 2; ++press) {
        moveTo(at.x, at.y);
        down();
        up();
    }
    // The removal is carried out here, after the click has returned. Freeing the row inside its
    // own button's handler would destroy the object whose code is still running.
    hb->advance(20);
    app->processMessages();
    ASSERT_EQ(page->a.size(), 1U);
    // The survivor must be the style row. A second press that counted again could have taken this
    // row as well or freed the first one twice.
    EXPECT_EQ(page->a[0], style);
    EXPECT_EQ(selection(), (Slots{4, 5, 6, 7}));
}

TEST_F(CriteriaPage, MenuCommands) {
    int32_t sizeChanges = 0;
    std::vector<std::string> raised;
    // The named events go into one list so that their order can be checked, while size changes are
    // only counted, apart from that order.
    struct Recorder {
        std::vector<std::string>* raised;
        int32_t* sizes;
        void change(plat::TObject*) { raised->push_back("change"); }
        void refresh(plat::TObject*) { raised->push_back("refresh"); }
        void sel(plat::TObject*) { raised->push_back("sel"); }
        void size(plat::TObject*) { ++*sizes; }
        void layer(plat::TObject*) { raised->push_back("layer"); }
    } rec{&raised, &sizeChanges};
    page->onChange = {&rec, &Recorder::change};
    page->onRefreshMap = {&rec, &Recorder::refresh};
    page->onSelChange = {&rec, &Recorder::sel};
    page->onSizeChange = {&rec, &Recorder::size};
    page->onChangeLayer = {&rec, &Recorder::layer};

    // With no rows there is nothing to clear or save, so both commands start disabled. They become
    // enabled with the first row and Clear is disabled again after the rows are gone.
    EXPECT_FALSE(page->sm->find(TgobSelectPage2::cmdClear)->fenabled);
    EXPECT_FALSE(page->sm->find(TgobSelectPage2::cmdSave)->fenabled);
    // A choice in the menu arrives 50 ms after the click.
    page->sm->doClick(page->sm->find(TgobSelectPage2::cmdAdd)->menu.get());
    EXPECT_TRUE(page->a.empty());
    // 60 ms is past the 50 ms delay, so the queued choice is due and processMessages can deliver
    // it. Checking for a row before this point shows that the command doesn't run inside the
    // click.
    hb->advance(60);
    app->processMessages();
    ASSERT_EQ(page->a.size(), 1U);
    EXPECT_EQ(sizeChanges, 1);
    EXPECT_TRUE(page->sm->find(TgobSelectPage2::cmdClear)->fenabled);
    EXPECT_TRUE(page->sm->find(TgobSelectPage2::cmdSave)->fenabled);
    EXPECT_TRUE(page->refreshBut->enabled());
    // Adding a row changes the layout and enables the refresh button, but doesn't recompute: none
    // of the selection events may have been raised yet.
    EXPECT_TRUE(raised.empty());

    // Select all: every object by hand, in layer order, and the selection refreshed once.
    page->command(TgobSelectPage2::cmdSelectAll, TgobSelectPage2::cmdSelectAll, "");
    EXPECT_EQ(page->fmanual->getcount(), 8);
    // The comparison is exact, so a second refresh, for example one per picked object, would fail
    // here just as a wrong order would.
    EXPECT_EQ(raised, (std::vector<std::string>{"change", "refresh", "sel"}));

    page->invertBox->setchecked(true);
    page->command(TgobSelectPage2::cmdClear, TgobSelectPage2::cmdClear, "");
    EXPECT_TRUE(page->a.empty());
    EXPECT_FALSE(page->invertBox->checked());
    EXPECT_FALSE(page->sm->find(TgobSelectPage2::cmdClear)->fenabled);
    // One change came from adding the row and one from clearing it. Select all added none, because
    // the 52 for a row or a manual selection was already part of the height.
    EXPECT_EQ(sizeChanges, 2);
    // The manual selection stays through "clear criteria".
    EXPECT_EQ(selection(), (Slots{0, 1, 2, 3, 4, 5, 6, 7}));

    // Another query layer: rows, manual selection and selection go before the layer changes.
    captionRow("A");
    raised.clear();
    // The id picks the entry in the layer menu, and the text passed with it becomes the layer
    // name.
    page->command(TgobSelectPage2::cmdLayer, TgobSelectPage2::firstLayerId + 2, "roads");
    EXPECT_EQ(page->layername, "roads");
    EXPECT_TRUE(page->a.empty());
    EXPECT_EQ(page->fmanual->getcount(), 0);
    EXPECT_TRUE(selection().empty());
    // The layer event must come last. Whoever handles it may replace the objects, so the page must
    // no longer hold any of the old ones by then.
    EXPECT_EQ(raised.back(), "layer");

    // Select all on a layer without objects does nothing.
    TgobArray empty;
    page->queryObjects = &empty;
    raised.clear();
    page->command(TgobSelectPage2::cmdSelectAll, TgobSelectPage2::cmdSelectAll, "");
    EXPECT_TRUE(raised.empty());
}

TEST_F(CriteriaPage, QueryLayerMenuOffersTheLiveLayerOnlyWithObjects) {
    TgobArray live;
    page->live = &live;
    // The layer name is set directly, without a choice in the menu, so update is what has to bring
    // the menu in line with it.
    page->layername = "live layer";
    page->update();
    Tsidemenuitem* entry = page->sm->find(TgobSelectPage2::cmdLayer);
    EXPECT_EQ(entry->leftText, "live layer");
    // The name of the current layer is still displayed beside the command, but an empty live layer
    // isn't offered as a choice.
    EXPECT_EQ(entry->menu->getcount(), 0);
    (void)live.addPoint(1, 1);
    // The menu doesn't follow the array by itself in this test: after the first object is added,
    // another update puts in the entry with its own id.
    page->update();
    ASSERT_EQ(entry->menu->getcount(), 1);
    EXPECT_EQ(entry->menu->items[0]->caption, "live layer");
    EXPECT_EQ(entry->menu->items[0]->id, TgobSelectPage2::liveLayerId);
}

TEST_F(CriteriaPage, ForgettingTheLayerLeavesNothingOfItsObjects) {
    pickByHand({1, 2});
    captionRow("B");
    page->refreshSelection();
    // The picks are slots 1 and 2, and of these only slot 1 has caption "B". Selection, manual
    // selection and filter have thus all been in use before the layer is forgotten.
    ASSERT_EQ(selection(), (Slots{1}));
    page->layername = "rivers";
    // The selection arrays refer to objects that belong to the layer. Any reference left behind
    // would point at freed memory once the layer's objects are deleted, so each of these places is
    // checked.
    page->forgetObjects();
    EXPECT_EQ(page->layername, "");
    EXPECT_EQ(page->fmanual->getcount(), 0);
    EXPECT_EQ(page->fg->getcount(), 0);
    EXPECT_EQ(page->queryObjects, nullptr);
    EXPECT_EQ(page->filter->selG->getcount(), 0);
}

// A lazy reader that fills slots as they are read and fails at slot 5.
struct FailingReader {
    TgobArray* g = nullptr;
    void read(plat::TObject*) {
        // pendingIndex tells the handler which slot is being asked for. It answers by putting an
        // object there, or by throwing for slot 5 and above.
        const int32_t i = g->pendingIndex;
        if (i >= 5)
            throw std::runtime_error("read error");
        auto* gob = new Tgob();
        gob->fcaption = "A";
        g->putSlot(i, gob);
    }
};

TEST_F(CriteriaPage, AReaderThatFailsEndsTheRefreshQuietly) {
    TgobArray lazy;
    // The array claims eight slots while none has an object yet, so the objects come into being
    // only as the refresh reads them.
    lazy.setlengthOfArray(8);
    FailingReader reader{&lazy};
    lazy.onGetItem = {&reader, &FailingReader::read};
    page->queryObjects = &lazy;
    captionRow("A");
    page->refreshSelection();
    // Slots 0 to 4 are filled and all match "A"; the read of slot 5 throws. The refresh must keep
    // these five and not let the exception out, since that would end the test here.
    EXPECT_EQ(page->fg->getcount(), 5);
    page->clear();
    // Without rows, invert selects everything, which takes a different route through the objects
    // and runs into the same failing slot. The result is again the five objects that could be
    // read.
    page->invertBox->setchecked(true);
    page->refreshSelection();
    EXPECT_EQ(page->fg->getcount(), 5);
    // The refresh ended early, so this checks that its marks are removed from the objects read so
    // far even when a read fails. The loop stops before slot 5, which has no object.
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(lazy.slot(i)->state, 0);
}

TEST_F(CriteriaPage, LineQueryRange) {
    Tsidemenuitem* entry = page->sm->find(TgobSelectPage2::cmdRange);
    ASSERT_NE(entry, nullptr);
    // The select tool's own default, as its palette shows it.
    EXPECT_EQ(entry->leftText, "25.00m");
    double offered = 0;
    // Stands in for the value dialog: it receives the current value by reference, overwrites it
    // and returns true for OK. Keeping the received value shows that the dialog starts from the
    // range in force.
    page->onPickValue = [&offered](double& v) {
        offered = v;
        v = 12.5;
        return true;
    };
    page->command(TgobSelectPage2::cmdRange, TgobSelectPage2::cmdRange, "");
    EXPECT_EQ(offered, 25);
    EXPECT_EQ(entry->leftText, "12.50m");
    EXPECT_EQ(tools->readString("options", "select buffer range", ""), "12.50");
    // A decimal comma shows in the menu, never in the file.
    const std::string saved = os->decimalseparator;
    // The picker again returns 12.5, so the only difference is the separator: the menu must show
    // "12,50m" and the file must still say "12.50", or it would read differently under another
    // setting.
    os->decimalseparator = ",";
    page->command(TgobSelectPage2::cmdRange, TgobSelectPage2::cmdRange, "");
    EXPECT_EQ(tools->readString("options", "select buffer range", ""), "12.50");
    EXPECT_EQ(entry->leftText, "12,50m");
    os->decimalseparator = saved;
    // Cancel leaves the value.
    page->onPickValue = [](double& v) {
        v = 99;
        return false;
    };
    page->command(TgobSelectPage2::cmdRange, TgobSelectPage2::cmdRange, "");
    EXPECT_EQ(tools->readString("options", "select buffer range", ""), "12.50");
    // What a hand-edited file may hold reads as the default.
    for (const char* stored : {"abc", "-5", "nan", "inf", ""}) {
        SCOPED_TRACE(stored);
        tools->writestring("options", "select buffer range", stored);
        EXPECT_EQ(page->lineRange(), 25);
    }
}

TEST_F(CriteriaPage, SavedFileReadsInConfigparserAndLoadsBack) {
    captionRow("A,B");
    TgobSelectItem* type = page->addCriterion();
    ASSERT_TRUE(type->chooseAttribute(gobcol::objectType));
    type->optBox->setselid(obPoint);
    const std::string plain = file("plain.criteria");
    // The first file is saved without invert and the second with it, from the same rows, so the
    // two differ in the settings section alone.
    ASSERT_TRUE(page->saveCriteria(plain));
    page->invertBox->setchecked(true);
    const std::string inverted = file("inverted.criteria");
    // The picker gives a path for saving and an empty one for loading, so this command would get
    // no file if it asked for the wrong kind.
    page->onPickFile = [&inverted](bool save) { return save ? inverted : std::string(); };
    page->command(TgobSelectPage2::cmdSave, TgobSelectPage2::cmdSave, "");

    const std::string log = file("py.log");
    // An independent parser reads both files. Interpolation is off so that a percent sign is plain
    // text, and "=" is the one delimiter so that a colon isn't taken for one. The fallback prints
    // "-" where invert isn't stored.
    const int rc =
        runProgram({"python3", "-c",
                    "import configparser,sys\n"
                    "for f in sys.argv[1:]:\n"
                    "  c=configparser.ConfigParser(interpolation=None,delimiters=('=',))\n"
                    "  c.read(f,encoding='cp1252')\n"
                    "  print(c.sections())\n"
                    "  print(dict(c['criterion 1']),dict(c['criterion 2']))\n"
                    "  print(c.get('settings','invert',fallback='-'))\n",
                    plain, inverted},
                   log);
    ASSERT_EQ(rc, 0) << slurp(log);
    // The caption row has operator 4 and no option key. The object type row has no operator and is
    // written with -1, an empty value and option 1 for points.
    const std::string rows =
        "{'column index': '-10', 'operator': '4', 'value': 'A,B'} "
        "{'column index': '-3', 'operator': '-1', 'value': '', 'option': '1'}\n";
    // The settings section appears only in the inverted file, where it comes before the criteria.
    // With invert off, nothing is written about it.
    EXPECT_EQ(slurp(log), "['criterion 1', 'criterion 2']\n" + rows + "-\n" +
                              "['settings', 'criterion 1', 'criterion 2']\n" + rows + "yes\n");

    page->clear();
    page->onPickFile = [&inverted](bool) { return inverted; };
    page->command(TgobSelectPage2::cmdLoad, TgobSelectPage2::cmdLoad, "");
    ASSERT_EQ(page->a.size(), 2U);
    EXPECT_TRUE(page->invertBox->checked());
    EXPECT_EQ(page->a[1]->colIndex, gobcol::objectType);
    // All eight points pass both rows, so invert leaves none. An empty result here therefore comes
    // from the invert flag in the file, and switching it off below gives back all eight.
    EXPECT_EQ(selection(), (Slots{}));
    page->invertBox->setchecked(false);
    page->refreshSelection();
    EXPECT_EQ(selection(), (Slots{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(CriteriaPage, LoadKeepsFileOrderAndRefusesWhatItCannotRead) {
    // The sections cover several cases at once: criteria out of numeric order, a capital letter in
    // the section name, an unrelated section, and a column number 7 although the objects have just
    // column 0.
    const std::string f = home->writeFile("order.criteria", "[criterion 2]\r\n"
                                                            "column index=-2\r\n"
                                                            "operator=11\r\n"
                                                            "value=5\r\n"
                                                            "[Criterion 3]\r\n"
                                                            "column index=-10\r\n"
                                                            "[other]\r\n"
                                                            "column index=-10\r\n"
                                                            "[criterion 7]\r\n"
                                                            "column index=7\r\n"
                                                            "[criterion 1]\r\n"
                                                            "column index=-10\r\n"
                                                            "operator=5\r\n"
                                                            "value=A\r\n"
                                                            "[settings]\r\n"
                                                            "invert=Yes\r\n");
    // Time and content are taken right before loading, so the comparison at the end can show that
    // loading doesn't write the file back.
    const auto before = std::filesystem::last_write_time(f);
    const std::string text = slurp(f);
    ASSERT_TRUE(page->loadCriteria(f));
    // Only sections 2 and 1 become rows, in that order. "Criterion 3" with a capital C and "other"
    // are passed over, and "criterion 7" is refused for its column.
    ASSERT_EQ(page->a.size(), 2U);
    EXPECT_EQ(page->a[0]->colIndex, gobcol::styleNumber);
    EXPECT_EQ(page->a[0]->operatorCode(), filterop::greater);
    EXPECT_EQ(page->a[1]->colIndex, gobcol::caption);
    EXPECT_EQ(page->a[1]->operatorCode(), filterop::notEqual);
    // Only "yes" itself turns invert on.
    EXPECT_FALSE(page->invertBox->checked());
    // Style number above 5 leaves slots 6 and 7, and both have caption "B", so the second row, not
    // equal to "A", keeps them.
    EXPECT_EQ(selection(), (Slots{6, 7}));
    // There is one message, and it names the refused section. The two sections that aren't
    // criteria by name are passed over without telling the user.
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_NE(messages[0].find("\"criterion 7\""), std::string::npos) << messages[0];
    EXPECT_EQ(std::filesystem::last_write_time(f), before);
    EXPECT_EQ(slurp(f), text);

    // A file that is no settings file tells so and keeps the rows.
    messages.clear();
    // The text has a key but no section header. Loading must fail before the existing rows are
    // removed, so the two from the previous file are still there.
    const std::string bad = home->writeFile("bad.criteria", "column index=-10\n");
    EXPECT_FALSE(page->loadCriteria(bad));
    EXPECT_EQ(page->a.size(), 2U);
    EXPECT_EQ(messages.size(), 1U);

    // No query objects: nothing is loaded.
    page->queryObjects = nullptr;
    // A criterion can only be checked against the columns of the queried objects, so without them
    // even a readable file is turned down and the rows stay.
    EXPECT_FALSE(page->loadCriteria(f));
    EXPECT_EQ(page->a.size(), 2U);
}

TEST_F(CriteriaPage, FilesTheUserMayNotReadOrWriteChangeNothing) {
    const std::string text = "[criterion 1]\r\ncolumn index=-10\r\noperator=4\r\nvalue=B\r\n";
    const std::string locked = home->writeFile("locked.criteria", text);
    const std::string kept = home->writeFile("ro/kept.criteria", text);
    // The files are created first, then handed to the unprivileged user, and only then locked.
    // With the permissions removed earlier, the later steps could fail.
    giveTreeToUnprivileged(home->path());
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    // Read and execute keep the existing file reachable, so its content can still be compared, but
    // no file can be created, renamed or deleted in the folder.
    std::filesystem::permissions(home->path() + "ro", std::filesystem::perms::owner_read |
                                                          std::filesystem::perms::owner_exec);
    captionRow("A");
    // Root isn't held back by permission bits, so the checks have to run as an ordinary user. The
    // function returns the first thing that went wrong as text, and an empty text means that all
    // checks passed.
    EXPECT_EQ(runUnprivileged([&]() -> std::string {
                  if (page->loadCriteria(locked))
                      return "loaded an unreadable file";
                  if (page->a.size() != 1 || page->a[0]->valEdit->gettext() != "A")
                      return "the rows changed after a file that could not be read";
                  if (page->saveCriteria(kept))
                      return "wrote into a folder without write permission";
                  if (slurp(kept) != text)
                      return "the file there changed";
                  // One message is due for the failed load and one for the failed save; a silent
                  // failure would leave the user believing that it worked.
                  if (messages.size() != 2)
                      return "the user was not told both times";
                  return {};
              }),
              "");
    // Write permission is given back so that the folder's content can be deleted when the
    // temporary home is cleaned up.
    std::filesystem::permissions(home->path() + "ro", std::filesystem::perms::owner_all);
}

TEST_F(CriteriaPage, LoadStopsAtAHundredRows) {
    std::string text;
    // Each section asks for a style number below its own number, so the value in a row shows which
    // section it came from. With 103 sections, three are over the limit.
    for (int32_t n = 1; n <= 103; ++n)
        text += "[criterion " + std::to_string(n) +
                "]\ncolumn index=-2\noperator=13\nvalue=" + std::to_string(n) + "\n";
    const std::string f = home->writeFile("many.criteria", text);
    int32_t sizeChanges = 0;
    struct Counter {
        int32_t* n;
        void hit(plat::TObject*) { ++*n; }
    } counter{&sizeChanges};
    page->onSizeChange = {&counter, &Counter::hit};
    ASSERT_TRUE(page->loadCriteria(f));
    ASSERT_EQ(page->a.size(), 100U);
    // The size change is raised once for the whole load and not once per row, which would lay out
    // the panel a hundred times.
    EXPECT_EQ(sizeChanges, 1);
    // The rows kept are the first hundred in the file, so the last one holds 100 and sections 101
    // to 103 are dropped.
    EXPECT_EQ(page->a.back()->valEdit->gettext(), "100");
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_NE(messages[0].find("100"), std::string::npos);
    // The message has to give the number left out, 103 - 100 = 3, besides the limit itself.
    EXPECT_NE(messages[0].find(": 3 "), std::string::npos) << messages[0];
    // The tightest row (style number below 1) decides.
    EXPECT_EQ(selection(), (Slots{0}));
}

} // namespace
} // namespace qv::test::TgobSelectPage2_test
