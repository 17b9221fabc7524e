/*
 * Checks a record editor and a table that show a selection of point objects, driven on a shown
 * form through click handlers, keys and pointer moves. One collection stores four points and a
 * second refers to three of them; the second is handed to the control under test with setG or
 * setg. Choosing a record marks the objects themselves through their state, while the editor's
 * events are logged as text in the order they arrive, so tests compare both with expected lists.
 * The form goes before the collections, because its controls point into them.
 */
#include "foundation/UiFixture.h"

#include "controls/TQVbutton.h"
#include "controls/Tedit.h"
#include "controls/TmenuItem3.h"
#include "controls/TsliderLite.h"
#include "data/TdataEntry.h"
#include "data/TdataTable.h"
#include "data/TmultiDataEntry.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/Tcolumns.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using namespace plat::ui;

// Four points with a NAME column, shown through a second, non-owning collection as a selection
// is, in a record editor and a table on a shown form.
class MultiDataTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        // The table measures the objects through the geometry services, made on first use.
        ownsGeometry = lineman == nullptr;
        form = shownForm(600, 400);
        // From here on attribute columns are addressed by position: NAME is 0, SECRET 1 and HEIGHT
        // 2. The hidden one is why the table test expects codes 0 and 2 but no 1, and the
        // read-only one supplies a cell that must refuse edits.
        layer.columns().Add(1, "NAME");
        layer.columns().Add(1, "SECRET")->hidden = true;
        layer.columns().Add(6, "HEIGHT")->readOnly = true;
        // Point i is named "p" and its number, with ten times the number as HEIGHT, so "p2" goes
        // with 20 and a wrong row shows up at once.
        for (int32_t i = 0; i < 4; ++i) {
            Tgob* p = layer.addPoint(i, i);
            p->setcol(0, "p" + std::to_string(i));
            p->setcol(2, std::to_string(10 * i));
        }
        sel.inheritColumns(layer);
        // The fourth point stays out of the selection; its state must remain 0 whatever the editor
        // does to the other three.
        for (int32_t i = 0; i < 3; ++i)
            sel.addKeeping(layer.getItem(i));
        me = new TmultiDataEntry(form.get());
        me->setParent(form.get());
        me->setBounds(0, 0, 280, 380);
        me->onAction = {this, &MultiDataTest::action};
        me->onRecord = {this, &MultiDataTest::record};
    }
    void TearDown() override {
        // The editor was made with the form as its owner and is not deleted here. The form is
        // released while the collections, which are members of the fixture, still exist.
        form.reset();
        // Frees the geometry services only if there were none at set-up. Clearing the pointer
        // matters too: the next SetUp compares it with null to decide who has to free them.
        if (ownsGeometry) {
            delete lineman;
            lineman = nullptr;
        }
        UiFixture::TearDown();
    }
    bool ownsGeometry = false;
    // Both handlers read the value from the editor at the moment of the event, so an entry proves
    // that the field was already set when the event fired.
    void action(plat::TObject*) { trail.push_back("action " + std::to_string(me->action)); }
    void record(plat::TObject*) { trail.push_back("record " + std::to_string(me->frecord)); }
    // Walks the whole layer rather than the selection, so the fourth number belongs to the point
    // that was not selected.
    [[nodiscard]] std::vector<int32_t> states() {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < layer.count(); ++i)
            out.push_back(layer.getItem(i)->state);
        return out;
    }

    std::unique_ptr<TForm> form;
    TgobArray layer;
    TgobArray sel;
    TmultiDataEntry* me = nullptr;
    std::vector<std::string> trail;
};

TEST_F(MultiDataTest, TheStripOffersButtonsUpToNineObjectsAndASliderFromTen) {
    struct Case {
        int32_t objects;
        bool all;
        int32_t buttons;
        bool slider;
    };
    // One object needs no chooser at all, nine is the last count with buttons, and ten is the
    // first with the slider.
    for (const Case& c :
         {Case{1, false, 0, false}, Case{9, true, 9, false}, Case{10, true, 0, true}}) {
        TgobArray many;
        // The points belong to layer and stay there after this round's collection has gone out of
        // scope.
        many.owned = false;
        many.inheritColumns(layer);
        for (int32_t i = 0; i < c.objects; ++i)
            (void)many.addKeeping(layer.addPoint(i, 0));
        me->setG(&many);
        app->processMessages();
        ASSERT_NE(me->optBut, nullptr);
        EXPECT_TRUE(me->optBut->visible()) << c.objects;
        EXPECT_EQ(me->allBut->visible(), c.all) << c.objects;
        int32_t shown = 0;
        // Hidden buttons are passed over, and the visible ones must be captioned 1, 2, 3 and so on
        // without a gap.
        for (const Tbutton* b : me->recordButtons)
            if (b->visible()) {
                ++shown;
                EXPECT_EQ(b->caption(), std::to_string(shown)) << c.objects;
            }
        EXPECT_EQ(shown, c.buttons) << c.objects;
        EXPECT_EQ(me->slider->visible(), c.slider) << c.objects;
        if (c.slider) {
            EXPECT_EQ(me->slider->min, 1);
            EXPECT_EQ(me->slider->max, 10);
        }
        // The collection dies at the end of this round, so the editor has to let go of it first.
        me->setG(nullptr);
    }
}

TEST_F(MultiDataTest, RecordButtonsAndAllChooseWhatTheEntryPanelShows) {
    me->setG(&sel);
    EXPECT_EQ(me->frecord, 0);
    EXPECT_EQ(me->de->fgob, layer.getItem(0));
    // State 4 marks the object on show, 3 the other selected ones and 0 the point outside the
    // selection.
    EXPECT_EQ(states(), (std::vector<int32_t>{4, 3, 3, 0}));
    me->doClick(me->recordButtons[2]);
    EXPECT_EQ(me->de->fgob, layer.getItem(2));
    EXPECT_EQ(me->de->fieldOf(0)->getval(), "p2");
    EXPECT_EQ(states(), (std::vector<int32_t>{3, 3, 4, 0}));
    EXPECT_EQ(me->recordButtons[2]->colour, me->activeColour);
    EXPECT_EQ(me->recordButtons[0]->colour, plat::gfx::RGB(220, 220, 220));

    // All: no record, every object 3, no record arrow; differing names read "Various".
    me->doClick(me->allBut);
    EXPECT_EQ(me->frecord, -1);
    EXPECT_EQ(me->de->fgob, nullptr);
    EXPECT_EQ(me->de->fg, &sel);
    EXPECT_TRUE(me->de->fieldOf(0)->showsVarious());
    EXPECT_EQ(states(), (std::vector<int32_t>{3, 3, 3, 0}));
    EXPECT_EQ(me->allBut->caption(), "Show one");
    // The arrow's box is read after a forced repaint has been processed, so that it reflects the
    // present mode and not an earlier painting.
    me->repaint();
    app->processMessages();
    EXPECT_TRUE(me->menuBox.isEmpty());
    EXPECT_TRUE(me->menuEntries().empty());

    // Show one: back to the first object.
    me->doClick(me->allBut);
    EXPECT_EQ(me->frecord, 0);
    EXPECT_EQ(me->de->fgob, layer.getItem(0));
    EXPECT_EQ(me->allBut->caption(), "All 3");
    me->repaint();
    app->processMessages();
    EXPECT_FALSE(me->menuBox.isEmpty());
    // The first entry comes from setG itself; the other three come from the button, All and Show
    // one.
    EXPECT_EQ(trail, (std::vector<std::string>{"record 0", "record 2", "record -1", "record 0"}));
}

TEST_F(MultiDataTest, ShowingTheSameFirstObjectAgainKeepsTheDisplay) {
    me->setG(&sel);
    // Keeps the row pointers, not their contents: rows rebuilt with equal values would still count
    // as a change.
    const std::vector<TdataField*> rows = me->de->fields;
    trail.clear();
    me->setG(&sel);
    EXPECT_EQ(me->de->fgob, layer.getItem(0));
    EXPECT_EQ(me->de->fields, rows) << "the rows were not rebuilt";
    EXPECT_TRUE(trail.empty()) << "no record change";
    // Another first object is shown from its first record.
    sel.Exchange(0, 1);
    // The collection is the same one as before and only its order differs, so it is the first
    // object that decides whether the display starts afresh.
    me->setG(&sel);
    EXPECT_EQ(me->de->fgob, layer.getItem(1));
    EXPECT_EQ(trail, (std::vector<std::string>{"record 0"}));
}

TEST_F(MultiDataTest, RecordMenuOffersMovesAndDeleteOnlyForTheLiveLayerAndWhereTheyCanMove) {
    struct Case {
        bool live;
        int32_t record;
        std::vector<std::string> captions;
    };
    // "Up" leads towards the end of the list: the first record offers no "down" and the last no
    // "up".
    const std::vector<Case> cases = {
        {false, 1, {"de-select object 2", "go to object 2"}},
        {true,
         0,
         {"de-select object 1", "go to object 1", "move object 1 up",
          "permanently delete object 1"}},
        {true,
         1,
         {"de-select object 2", "go to object 2", "move object 2 up", "move object 2 down",
          "permanently delete object 2"}},
        {true,
         2,
         {"de-select object 3", "go to object 3", "move object 3 down",
          "permanently delete object 3"}},
    };
    me->setG(&sel);
    for (const Case& c : cases) {
        me->isLive = c.live;
        // Records count from 0 but the captions from 1, so record 1 reads "object 2".
        me->setRecord(c.record);
        std::vector<std::string> captions;
        for (const auto& [code, caption] : me->menuEntries())
            captions.push_back(caption);
        EXPECT_EQ(captions, c.captions) << c.live << " " << c.record;
    }
    // The pointer over the arrow opens the menu; a click hands its action to the host.
    me->setRecord(1);
    me->repaint();
    app->processMessages();
    ASSERT_FALSE(me->menuBox.isEmpty());
    // The box is in the editor's own coordinates while the pointer is moved in screen coordinates,
    // hence the conversion of its centre.
    const TPoint p = me->clientToScreen(
        {(me->menuBox.left + me->menuBox.right) / 2, (me->menuBox.top + me->menuBox.bottom) / 2});
    hb->mouseMove(p.x, p.y);
    app->processMessages();
    ASSERT_NE(me->qm, nullptr);
    trail.clear();
    TmenuItem3 item;
    // isLive is still true from the last case and the record is the middle one, so moving down is
    // on offer.
    item.id = TmultiDataEntry::actDown;
    me->doMenuClick(&item);
    EXPECT_EQ(me->qm, nullptr);
    // Only an offered entry is taken: "up" is not offered on the last record.
    me->setRecord(2);
    me->choose(TmultiDataEntry::actUp);
    me->isLive = false;
    me->choose(TmultiDataEntry::actDelete);
    me->choose(TmultiDataEntry::actGoto);
    // Entry by entry: actDown from the menu, the change to record 2, then actGoto. The refused
    // "up" and the delete on a layer that is not live leave no trace.
    EXPECT_EQ(trail, (std::vector<std::string>{"action 11", "record 2", "action 2"}));
}

TEST_F(MultiDataTest, TheNaturalHeightCountsTheRowsTheFlagsAndColumnsGive) {
    EXPECT_EQ(me->getNheight(), 30);
    me->setG(&sel);
    // Object type, id, style number, caption (three rows high), area, length, NAME and HEIGHT.
    EXPECT_EQ(me->de->fnHeight, 10 * me->de->itemheight);
    // The rows add up as 1 + 1 + 1 + 3 + 1 + 1 + 1 + 1 = 10; hidden SECRET takes none. The 24 is
    // what the editor adds around the rows once it has objects, against 30 in all without any.
    EXPECT_EQ(me->getNheight(), 24 + me->de->fnHeight);
}

// The table of a collection: visible columns, cells that may be edited, edits into the objects.
TEST_F(MultiDataTest, TableShowsTheVisibleColumnsAndWritesEditsIntoTheObjects) {
    auto* table = new TdataTable(form.get());
    table->setParent(form.get());
    table->setBounds(290, 0, 300, 380);
    int32_t changes = 0;
    struct Counter : plat::TObject {
        int32_t* n;
        void hit(plat::TObject*) { ++*n; }
    } counter;
    counter.n = &changes;
    table->onDataChanged = {&counter, &Counter::hit};
    table->setg(&sel);
    // The eight object properties, then the visible attribute columns.
    const std::vector<int32_t> codes = table->columnCodes();
    EXPECT_EQ(codes, (std::vector<int32_t>{gobcol::objectType, gobcol::id, gobcol::styleNumber, -16,
                                           gobcol::caption, gobcol::hectares, gobcol::area,
                                           gobcol::length, 0, 2}));
    // Turns a column code into its place in the table. A code that is not shown gives the number
    // of columns, one past the last.
    const auto at = [&codes](int32_t code) {
        return static_cast<int32_t>(std::find(codes.begin(), codes.end(), code) - codes.begin());
    };
    EXPECT_EQ(table->columnTitles()[static_cast<std::size_t>(at(0))], "NAME");
    EXPECT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->cell(1, at(0)), "p1");
    EXPECT_EQ(table->cell(2, at(2)), "20") << "the value as stored";

    // The object type and the read-only column refuse edits and nothing is reported.
    EXPECT_FALSE(table->setCell(0, at(gobcol::objectType), "line"));
    EXPECT_FALSE(table->setCell(0, at(2), "5"));
    EXPECT_EQ(changes, 0);
    // HEIGHT was stored as "0", which getcol returns with two decimals, whereas the table's cell
    // gives the stored text. The refused "5" has not reached the object.
    EXPECT_EQ(layer.getItem(0)->getcol(2), "0.00");

    // A NAME cell opens a box (scrolled into view); what is typed goes into the object with
    // Enter.
    app->processMessages();
    table->editCell(1, at(0));
    app->processMessages();
    ASSERT_NE(table->editBox(), nullptr);
    EXPECT_EQ(table->editBox()->gettext(), "p1");
    table->editBox()->setFocus();
    // Puts the caret behind the two characters of "p1", so the typed letter is appended and gives
    // "p1x".
    table->editBox()->setSelStart(2);
    hb->typeText("x");
    hb->keyDown(plat::ui::VK_RETURN);
    hb->keyUp(plat::ui::VK_RETURN);
    app->processMessages();
    EXPECT_EQ(layer.getItem(1)->getcol(0), "p1x");
    EXPECT_GE(changes, 1);

    // The caption may be edited; with "QV:datafirst" the attribute columns come first.
    EXPECT_TRUE(table->setCell(2, at(gobcol::caption), "Caption"));
    EXPECT_EQ(layer.getItem(2)->getcol(gobcol::caption), "Caption");
    table->fieldOptions = {"QV:datafirst=yes"};
    // The collection is set again after the options change, and the column order is read after
    // that.
    table->setg(&sel);
    EXPECT_EQ(table->columnCodes().front(), 0);
    table->setGroup("live");
    EXPECT_EQ(table->fgroup, "data options");
}

} // namespace
} // namespace qv::test
