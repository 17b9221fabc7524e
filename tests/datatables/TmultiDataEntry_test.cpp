#include "foundation/UiFixture.h"

#include "controls/Tedit.h"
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
        layer.columns().Add(1, "NAME");
        layer.columns().Add(1, "SECRET")->hidden = true;
        layer.columns().Add(6, "HEIGHT")->readOnly = true;
        for (int32_t i = 0; i < 4; ++i) {
            Tgob* p = layer.addPoint(i, i);
            p->setcol(0, "p" + std::to_string(i));
            p->setcol(2, std::to_string(10 * i));
        }
        sel.inheritColumns(layer);
        for (int32_t i = 0; i < 3; ++i)
            sel.addKeeping(layer.getItem(i));
        me = new TmultiDataEntry(form.get());
        me->setParent(form.get());
        me->setBounds(0, 0, 280, 380);
        me->onAction = {this, &MultiDataTest::action};
        me->onRecord = {this, &MultiDataTest::record};
    }
    void TearDown() override {
        form.reset();
        if (ownsGeometry) {
            delete lineman;
            lineman = nullptr;
        }
        UiFixture::TearDown();
    }
    bool ownsGeometry = false;
    void action(plat::TObject*) { trail.push_back("action " + std::to_string(me->action)); }
    void record(plat::TObject*) { trail.push_back("record " + std::to_string(me->frecord)); }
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

TEST_F(MultiDataTest, TheCurrentRecordIsMarkedFourAndTheOtherShownObjectsThree) {
    me->setG(&sel);
    EXPECT_EQ(me->frecords, 3);
    EXPECT_EQ(me->frecord, 0);
    EXPECT_EQ(states(), (std::vector<int32_t>{4, 3, 3, 0}));
    EXPECT_EQ(me->de->fgob, layer.getItem(0));
    EXPECT_EQ(me->recordText(), "record 1 of 3");

    me->setRecord(2);
    EXPECT_EQ(states(), (std::vector<int32_t>{3, 3, 4, 0}));
    EXPECT_EQ(me->de->fgob, layer.getItem(2));
    me->setRecord(9); // clamped to the last
    EXPECT_EQ(me->frecord, 2);
    me->setRecord(-1); // all shown: none current, edits go to the first
    EXPECT_EQ(states(), (std::vector<int32_t>{3, 3, 3, 0}));
    EXPECT_EQ(me->de->fgob, layer.getItem(0));
    EXPECT_EQ(trail, (std::vector<std::string>{"record 0", "record 2", "record 2", "record -1"}));

    TgobArray none;
    me->setG(&none);
    EXPECT_EQ(me->frecord, -1);
    EXPECT_EQ(me->de->fgob, nullptr);
    EXPECT_EQ(me->recordText(), "No records 0");
}

TEST_F(MultiDataTest, TheRecordStripStepsThroughTheRecords) {
    me->setG(&sel);
    const auto press = [&](int32_t box) {
        const TPoint p = me->clientToScreen({11 + 22 * box, 11});
        hb->click(p.x, p.y);
        app->processMessages();
    };
    press(1);
    press(1);
    press(1); // stays on the last
    EXPECT_EQ(me->frecord, 2);
    press(0);
    EXPECT_EQ(me->frecord, 1);
    EXPECT_EQ(states(), (std::vector<int32_t>{3, 4, 3, 0}));
}

TEST_F(MultiDataTest, RecordMenuOffersMovesAndDeleteOnlyForTheLiveLayerAndWhereTheyCanMove) {
    struct Case {
        bool live;
        int32_t record;
        std::vector<std::string> captions;
    };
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
        me->setRecord(c.record);
        std::vector<std::string> captions;
        for (const auto& [code, caption] : me->menuEntries())
            captions.push_back(caption);
        EXPECT_EQ(captions, c.captions) << c.live << " " << c.record;
    }
    // Only an offered entry is taken: "up" is not offered on the last record.
    trail.clear();
    me->choose(TmultiDataEntry::actUp);
    me->choose(TmultiDataEntry::actDown);
    me->isLive = false;
    me->choose(TmultiDataEntry::actDelete);
    me->choose(TmultiDataEntry::actGoto);
    EXPECT_EQ(trail, (std::vector<std::string>{"action 11", "action 2"}));
    me->setRecord(-1);
    EXPECT_TRUE(me->menuEntries().empty());
}

TEST_F(MultiDataTest, TheNaturalHeightFollowsTheRowsAndSetSizeCapsIt) {
    me->setG(&sel);
    const int32_t natural = me->getNheight();
    EXPECT_GT(natural, me->de->rowsHeight());
    me->setSize(10000);
    EXPECT_EQ(me->height(), natural);
    me->setSize(natural / 2);
    EXPECT_EQ(me->height(), natural / 2);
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
    EXPECT_EQ(layer.getItem(0)->getcol(2), "0.00");

    // A NAME cell opens a box (scrolled into view); what is typed goes into the object with
    // Enter.
    app->processMessages();
    table->editCell(1, at(0));
    app->processMessages();
    ASSERT_NE(table->editBox(), nullptr);
    EXPECT_EQ(table->editBox()->gettext(), "p1");
    table->editBox()->setFocus();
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
    table->setg(&sel);
    EXPECT_EQ(table->columnCodes().front(), 0);
    table->setGroup("live");
    EXPECT_EQ(table->fgroup, "data options");
}

} // namespace
} // namespace qv::test
