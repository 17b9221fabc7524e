/*
 * Drives the selection panel on a test form and checks how layer changes, picks, hovering, edits
 * and record menu actions alter its state. The fixture saves two drawings to disk, loads them as
 * layers, adds a live layer, and wires the panel's events to counters and pointers that the tests
 * read back. A test names a layer before it hands over a pick, because the pick must come from the
 * collection the panel is then working on. Delayed work runs on a simulated clock: it shows once
 * the clock has been advanced and the messages processed.
 */
#include "SelectFixture.h"

#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/Tmemo.h"
#include "controls/TsideBar.h"
#include "data/TQVgrid.h"
#include "data/TdataEntry.h"
#include "data/TdataTable.h"
#include "data/TmultiDataEntry.h"
#include "foundation/Tview.h"
#include "navigation/TgobSelectItem.h"
#include "navigation/TgobSelectPage2.h"
#include "navigation/TselDataPage.h"
#include "navigation/TselPage2.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "project/TclickChoice.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Trecent.h"
#include "project/r_layers.h"
#include "storage/Tcolumns.h"
#include "support/Programs.h"
#include "view/TbackUpLive.h"
#include "view/TselectOps.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qv::test::TselPage2_test {
namespace {

// The selection panel over a project of two drawing layers ("roads": three squares, "docs":
// two squares whose clicks open a document) and a live layer of four squares, all 10 m wide and
// 20 m apart along the x axis.
class SelPanelTest : public SelectFixture {
protected:
    // Builds the project from the bottom up: layers, then the live layer, then the panel. The
    // panel gets its layers, live collection and events before it is shown, so nothing it does on
    // showing meets a half-wired fixture.
    void SetUp() override {
        SelectFixture::SetUp();
        r_File::initialization();
        // A static that outlives a single test, so it is set here rather than taken as some
        // earlier test left it.
        r_layers::startscale = 0;
        // A negative result means the file was not added. The order of the two calls fixes the
        // indexes, roads 0 and docs 1, which the layer table in the first test relies on.
        ASSERT_GE(layers.add(drawing("roads.dra", 3)), 0);
        ASSERT_GE(layers.add(drawing("docs.dra", 2)), 0);
        live = std::make_unique<Tlivelayer>();
        live->layers = &layers;
        live->LoadAsLive("", "", nullptr);
        layers.livelayer = live.get();
        ASSERT_GT(live->getcount(), 0);
        // Borrowed from the live layer, which must stay alive as long as this pointer is used.
        liveG = live->getItem(0)->getg();
        ASSERT_NE(liveG, nullptr);
        // The squares start at x = 0, 20, 40 and 60, leaving a 10 m gap between neighbours. Slot 2
        // therefore spans 40 to 50, the box the go-to step expects.
        for (int32_t i = 0; i < 4; ++i)
            liveG->add(6, square(20.0 * i))->updateBounds();
        // A raw pointer that TearDown deletes itself, so that the panel goes before the objects it
        // points to.
        panel = new TselPage2(form.get());
        panel->setParent(form.get());
        panel->setBounds(0, 0, 300, 300);
        panel->layers = &layers;
        panel->fLive = liveG;
        panel->onHide = {this, &SelPanelTest::hidden};
        panel->onRedrawLive = {this, &SelPanelTest::redrawLive};
        panel->onRedrawMap = {this, &SelPanelTest::redrawMap};
        panel->onGotoObject = {this, &SelPanelTest::gotoObject};
        over = new TQVcontrol(panel);
        over->setParent(panel);
        panel->overpanel = over;
        // Both hover handlers store just the latest value, so a null read later means that the
        // panel reported nothing under the pointer or no collection.
        panel->onHoverLayer = [this](TgobArray* objects, Tlayer*) { hoverObjects = objects; };
        panel->onHoverObject = [this](Tgob* gob) { hovered = gob; };
        panel->setVisible(true);
    }
    // The order is the reverse of the dependencies. The panel holds pointers into the layers and
    // the live collection, so it goes first; the live layer is unhooked from the list before it is
    // destroyed, so the list is not left with a dangling pointer.
    void TearDown() override {
        delete panel;
        layers.livelayer = nullptr;
        live.reset();
        layers.clear();
        r_File::finalization();
        SelectFixture::TearDown();
    }
    // Five points, the last repeating the first to close the ring: square(20) runs from (20, 0)
    // round to (30, 0) and back.
    static Txyvalues square(double x) {
        return {{x, 0}, {x, 10}, {x + 10, 10}, {x + 10, 0}, {x, 0}};
    }
    // Saves the squares to a file and returns its path. The collection here is local and ends with
    // the call, so the layer's objects are the ones read from the file. The check is an EXPECT
    // because a fatal assertion cannot be used in a function that returns a value.
    std::string drawing(const std::string& name, int32_t count) {
        TgobArray g;
        for (int32_t i = 0; i < count; ++i)
            g.add(6, square(20.0 * i))->updateBounds();
        const std::string file = home->path() + name;
        EXPECT_TRUE(r_Dra::SaveDraFile(g, file));
        return file;
    }
    // The drawing's objects sit in a collection inside the layer's first item. There is no check
    // for a missing name, so the caller must name a layer that was added in SetUp.
    TgobArray* queryOf(const std::string& name) {
        return layers.getLayer(layers.indexOf(name))->getItem(0)->getg();
    }
    // A pick of the select tool: the objects of the collection at those slots.
    TgobArray& pick(TgobArray* from, std::initializer_list<int32_t> slots) {
        // One collection serves every pick, so a second call replaces what the first returned. The
        // slots go in as given: {2, 0} puts object 2 ahead of object 0.
        picked.setlengthOfArray(0);
        for (const int32_t i : slots)
            (void)picked.addKeeping(from->getItem(i));
        return picked;
    }
    // Copies the pointers in selection order, so that a test compares both the identity of the
    // objects and their sequence.
    [[nodiscard]] std::vector<Tgob*> selection() const {
        std::vector<Tgob*> out;
        for (int32_t i = 0; i < panel->getsel()->count(); ++i)
            out.push_back(panel->getsel()->getItem(i));
        return out;
    }
    // Gives 0 when no section of the side bar is open.
    [[nodiscard]] int32_t openSection() const {
        const TsideItem* s = panel->sidebar->getSel();
        return s ? s->code : 0;
    }
    // The user clicks into the field's box, goes to its end and types.
    // A multi-line caption's editor writes when it closes.
    void typeInto(TdataField* f, const std::string& text) {
        // A fatal assertion leaves this helper but not the test that called it, so the checks
        // after the call still run.
        ASSERT_NE(f, nullptr);
        TdataEntry& de = *f->dataEntry;
        // Which editor the click opens depends on the field. The messages are processed before
        // visibility is tested, so that the editor has had its chance to appear.
        de.doClick(f);
        app->processMessages();
        if (de.edit->visible()) {
            de.edit->setFocus();
            // With the caret at the end, typing appends: "1", "2" and "3" in three calls leave
            // 123.
            de.edit->setSelStart(static_cast<int32_t>(de.edit->text().size()));
            hb->typeText(text);
            app->processMessages();
            return;
        }
        ASSERT_TRUE(de.memo->visible());
        ASSERT_NE(de.memo->memo, nullptr);
        de.memo->memo->setFocus();
        hb->typeText(text);
        app->processMessages();
        // This second click closes the multi-line editor. Without it the typed text would not have
        // been written to the object yet.
        de.doClick(de.memo);
        app->processMessages();
    }
    // Advancing the clock and processing messages belong together: the first makes timers due, the
    // second lets their handlers run.
    void runFor(uint32_t ms) {
        hb->advance(ms);
        app->processMessages();
    }
    // The handlers count instead of setting a flag, so a test can tell one notification from two.
    void hidden(plat::TObject*) { ++hides; }
    void redrawMap(plat::TObject*) { ++mapRedraws; }
    void redrawLive(plat::TObject*) { ++liveRedraws; }
    void gotoObject(plat::TObject*) { ++gotos; }

    Tlayers layers;
    std::unique_ptr<Tlivelayer> live;
    TgobArray* liveG = nullptr;
    TgobArray picked;
    TselPage2* panel = nullptr;
    TQVcontrol* over = nullptr;
    TgobArray* hoverObjects = nullptr;
    Tgob* hovered = nullptr;
    int32_t hides = 0;
    int32_t liveRedraws = 0;
    int32_t mapRedraws = 0;
    int32_t gotos = 0;
};

// Walks one panel through a list of layer names. "DOCS" finds docs, so case does not matter, while
// an empty name and an unknown one both end at the live layer.
TEST_F(SelPanelTest, TheQueryLayerSetsTitleTintAndObjectsAndFallsBackToTheLiveLayer) {
    const TColor blue = plat::gfx::RGB(190, 220, 250);
    const TColor navy = plat::gfx::RGB(0, 0, 128);
    const TColor peach = plat::gfx::RGB(250, 220, 190);
    const TColor maroon = plat::gfx::RGB(128, 0, 0);
    struct Case {
        std::string name;
        std::string title;
        // The index in the layer list, or -1 for the live layer.
        int32_t layerId;
        TColor back;
        TColor text;
    };
    // Drawing and live rows alternate at first, so each change must replace the tint and title
    // left by the row before it.
    const std::vector<Case> cases = {
        {"roads", "roads", 0, peach, maroon},
        {"", "live layer", -1, blue, navy},
        {"DOCS", "docs", 1, peach, maroon},
        {"live", "live layer", -1, blue, navy},
        {"no such layer", "live layer", -1, blue, navy},
    };
    for (const Case& c : cases) {
        panel->setlayer(c.name);
        EXPECT_TRUE(panel->validObjects);
        EXPECT_EQ(panel->layerId, c.layerId) << c.name;
        EXPECT_EQ(panel->sidebar->colour, c.back) << c.name;
        EXPECT_EQ(panel->sidebar->fontcolour, c.text) << c.name;
        EXPECT_EQ(panel->sidebar->fontcolour2, plat::gfx::RGB(64, 64, 64));
        TgobArray* expected =
            c.layerId < 0 ? liveG : layers.getLayer(c.layerId)->getItem(0)->getg();
        EXPECT_EQ(panel->gsp->queryObjects, expected) << c.name;
        EXPECT_EQ(hoverObjects, expected) << c.name;
        // A drawing layer's title is compared with the name the layer itself holds, not with the
        // spelling that was asked for.
        if (c.layerId >= 0)
            EXPECT_EQ(panel->title(), layers.getLayer(c.layerId)->name);
        else
            EXPECT_EQ(panel->title(), c.title);
    }
    // The same layer again keeps the selection; another layer empties it, so that nothing of
    // one layer stays selected on the next.
    panel->setlayer("roads");
    panel->setmanual(&pick(queryOf("roads"), {0, 1}));
    ASSERT_EQ(panel->getsel()->count(), 2);
    // The panel's own title, handed back as a name, has to resolve to the layer already shown.
    panel->setlayer(panel->title());
    EXPECT_EQ(panel->getsel()->count(), 2);
    panel->setlayer("docs");
    EXPECT_EQ(panel->getsel()->count(), 0);
    // The picked objects are kept apart from the resulting selection. Both must be emptied, or the
    // old pick could come back when the selection is next worked out.
    EXPECT_EQ(panel->gsp->fmanual->count(), 0);
}

// An empty collection and a null one mean different things: the first clears the criteria as well,
// the second drops just the picked objects.
TEST_F(SelPanelTest, APickOfNothingClearsAndOpensTheCriteriaAndNoCollectionKeepsTheCriteria) {
    panel->setlayer("live");
    TgobSelectItem* row = panel->gsp->addCriterion();
    ASSERT_NE(row, nullptr);
    panel->setmanual(&pick(liveG, {2, 0}));
    EXPECT_EQ(openSection(), TselPage2::secData);
    EXPECT_EQ(panel->dp->section->fsubcaption, "2 objects selected");
    // With a criterion row the selection follows the layer's order; its first is the record
    // shown.
    EXPECT_EQ(selection(), (std::vector<Tgob*>{liveG->getItem(0), liveG->getItem(2)}));
    // State 4 marks the object whose record is shown, 3 another selected object, and 0 one that is
    // not selected.
    EXPECT_EQ(liveG->getItem(0)->state, 4);
    EXPECT_EQ(liveG->getItem(2)->state, 3);
    EXPECT_EQ(liveG->getItem(1)->state, 0);

    TgobArray nothing;
    panel->setmanual(&nothing);
    EXPECT_EQ(panel->getsel()->count(), 0);
    EXPECT_EQ(panel->gsp->fmanual->count(), 0);
    EXPECT_EQ(openSection(), TselPage2::secCriteria);
    EXPECT_EQ(panel->dp->section->fsubcaption, "no objects selected");
    // The criterion row added at the start went with the selection.
    EXPECT_TRUE(panel->gsp->a.empty());
    for (int32_t i = 0; i < liveG->count(); ++i)
        EXPECT_EQ(liveG->getItem(i)->state, 0);

    // No collection at all: the criteria stay and the selection is theirs alone.
    ASSERT_NE(panel->gsp->addCriterion(), nullptr);
    panel->setmanual(nullptr);
    EXPECT_EQ(panel->gsp->a.size(), 1u);
    EXPECT_EQ(panel->gsp->fmanual->count(), 0);
    // A null collection opens the data section, where the empty collection above opened the
    // criteria.
    EXPECT_EQ(openSection(), TselPage2::secData);
}

TEST_F(SelPanelTest, ALayerWithAClickActionRunsItWithThePanelHiddenAndAnEmptyCommandDoesNothing) {
    // A recording opener first on the path.
    const std::string bin = home->path() + "bin/";
    const std::string record = home->path() + "opened.txt";
    std::filesystem::create_directories(bin);
    {
        std::ofstream script(bin + "xdg-open");
        // The script appends its arguments, so each run adds one line to the record.
        script << "#!/bin/sh\necho \"$@\" >> '" << record << "'\n";
    }
    // The file must be executable to be run from the path. The inner scope has already closed the
    // stream, so the script is complete on disk by now.
    std::filesystem::permissions(bin + "xdg-open", std::filesystem::perms::owner_all);
    const std::string document = home->path() + "notes.txt";
    std::ofstream(document) << "notes\n";
    // getenv returns null when the variable is unset, hence the test before a string is made from
    // it.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // This changes the environment of the whole test process, and a command started from it
    // inherits the new path. The old value is put back at the end.
    setenv("PATH", (bin + ":" + oldPath).c_str(), 1);

    Tlayer& docs = *layers.getLayer(layers.indexOf("docs"));
    ASSERT_NE(docs.clickChoice, nullptr);
    docs.clickChoice->option = TclickChoice::kDocument;
    docs.clickChoice->commandLine = document;
    panel->setlayer("docs");
    // Naming the layer is enough to hide the panel; no pick has been made yet.
    EXPECT_EQ(panel->getOption(), 1);
    EXPECT_FALSE(panel->visible());
    EXPECT_EQ(hides, 1);

    panel->setmanual(&pick(queryOf("docs"), {1}));
    // The opener is a separate process, so its output has to be waited for. The comparison stops
    // at the newline that echo adds.
    const std::string opened = awaitFileText(record);
    EXPECT_EQ(opened.substr(0, opened.find('\n')), document);
    EXPECT_FALSE(panel->visible());
    EXPECT_TRUE(panel->validObjects);
    EXPECT_EQ(panel->getsel()->count(), 0);

    // A command line that expands to nothing changes nothing and opens nothing.
    std::filesystem::remove(record);
    docs.clickChoice->commandLine = "<nothing>";
    // Shown by hand because naming the layer had hidden it. If it is still visible after the pick,
    // the empty command really changed nothing.
    panel->setVisible(true);
    panel->setmanual(&pick(queryOf("docs"), {0}));
    // Real time, not the simulated clock: a process started by mistake would need a moment to
    // write its record before its absence means anything.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(record));
    EXPECT_TRUE(panel->visible());
    EXPECT_EQ(panel->getsel()->count(), 0);
    setenv("PATH", oldPath.c_str(), 1);
}

// Runs the record menu's actions one after another on a single selection, so each step starts from
// the state the step before it left.
TEST_F(SelPanelTest, RecordMenuDeselectsGoesToMovesAndDeletesWithAnUndoSnapshot) {
    TbackUpLive undo(home->path() + "undo.db");
    // Snapshots are taken of this collection, so it is set before the first action that changes
    // the live layer.
    undo.fg = liveG;
    undo.clear();
    TselectOps ops(&undo);
    panel->setOps(&ops);
    panel->setlayer("live");
    // The pointers are kept because moves and the deletion change which object stands in which
    // slot.
    Tgob* o0 = liveG->getItem(0);
    Tgob* o1 = liveG->getItem(1);
    Tgob* o2 = liveG->getItem(2);
    Tgob* o3 = liveG->getItem(3);
    panel->setmanual(&pick(liveG, {0, 1, 2}));
    TmultiDataEntry& records = *panel->dp->dataEntry;
    ASSERT_TRUE(records.isLive);

    // 1: the record's object leaves the selection.
    records.setRecord(1);
    records.choose(TselPage2::actDeselect);
    EXPECT_EQ(selection(), (std::vector<Tgob*>{o0, o2}));
    EXPECT_EQ(panel->gsp->fmanual->count(), 2);

    // 2: the owner zooms to the object's box; the selection stays as it was.
    records.setRecord(1);
    records.choose(TselPage2::actGoto);
    EXPECT_EQ(gotos, 1);
    // With o1 gone, record 1 is o2, the square from x = 40 to 50.
    EXPECT_EQ(panel->gotoX1, 40);
    EXPECT_EQ(panel->gotoX2, 50);
    EXPECT_EQ(selection(), (std::vector<Tgob*>{o0, o2}));

    // 10: the first record moves up: it swaps with the next one, in the selection and in the
    // live layer's drawing order, with a snapshot to undo.
    const int32_t snapshots = undo.count();
    records.setRecord(0);
    records.choose(TselPage2::actUp);
    EXPECT_EQ(selection(), (std::vector<Tgob*>{o2, o0}));
    // The objects swap their slots 0 and 2 in the live layer. The unselected o1 between them keeps
    // slot 1.
    EXPECT_EQ(liveG->getItem(0), o2);
    EXPECT_EQ(liveG->getItem(2), o0);
    // The current record follows the object that moved, which is why the next step can choose the
    // move down without setting a record first.
    EXPECT_EQ(records.frecord, 1);
    EXPECT_EQ(undo.count(), snapshots + 1);

    // 11: and back down.
    records.choose(TselPage2::actDown);
    EXPECT_EQ(selection(), (std::vector<Tgob*>{o0, o2}));
    EXPECT_EQ(liveG->getItem(0), o0);
    EXPECT_EQ(records.frecord, 0);
    EXPECT_EQ(undo.count(), snapshots + 2);

    // 12: the object leaves the selection and the live layer.
    records.setRecord(1);
    records.choose(TselPage2::actDelete);
    EXPECT_EQ(selection(), (std::vector<Tgob*>{o0}));
    EXPECT_EQ(liveG->count(), 3);
    EXPECT_EQ(liveG->IndexOf(o1), 1);
    // o3 closes the gap, from slot 3 to slot 2.
    EXPECT_EQ(liveG->IndexOf(o3), 2);
    EXPECT_EQ(undo.count(), snapshots + 3);
    // A total over the whole test, so an extra or a missing redraw in one of the steps shows up
    // here.
    EXPECT_EQ(liveRedraws, 5);
    panel->hide();
}

// The map view: counts its paints.
class MapProbe : public TQVcontrol {
public:
    using TQVcontrol::TQVcontrol;
    int32_t paints = 0;

protected:
    // Counts and then paints as the base class does, so the probe otherwise behaves like a plain
    // control.
    void paint() override {
        ++paints;
        TQVcontrol::paint();
    }
};

// The select tool draws its highlights when the map view paints: a selection changed in the
// Criteria section repaints the view, as a pick does, and so does leaving the Selected objects
// section, which changes how the current object is drawn.
TEST_F(SelPanelTest, TheMapViewRepaintsWhenTheCriteriaOrTheOpenSectionChangeTheHighlights) {
    auto* map = new MapProbe(form.get());
    map->setParent(form.get());
    map->setBounds(300, 0, 100, 100);
    panel->fMapPage = map;
    // No undo store is given; this test changes the selection but never the live layer's objects.
    TselectOps ops(nullptr);
    panel->setOps(&ops);
    panel->setlayer("live");
    panel->setmanual(&pick(liveG, {0, 1}));
    ASSERT_TRUE(ops.showCurrentSelection);
    app->processMessages();
    // Taken after the messages are processed, so that paints still due from the pick are not
    // credited to the section change.
    int32_t before = map->paints;
    panel->sidebar->open(TselPage2::secCriteria);
    app->processMessages();
    EXPECT_FALSE(ops.showCurrentSelection);
    EXPECT_GT(map->paints, before);

    before = map->paints;
    TgobSelectItem* row = panel->gsp->addCriterion();
    // None of the live squares meets this criterion, so applying it empties the selection, and the
    // highlights have to vanish from the map.
    row->valEdit->settext("1");
    panel->gsp->doRefresh(nullptr);
    app->processMessages();
    EXPECT_EQ(panel->getsel()->count(), 0);
    EXPECT_GT(map->paints, before);
    // The panel lives on until TearDown while ops ends with this test and the map is deleted
    // below, so both pointers are cleared first.
    panel->setOps(nullptr);
    panel->fMapPage = nullptr;
    delete map;
}

// Status 0 reports the pointer over the map and status 1 that it has left. The panel reads the
// position from the view's cursor fields, so the test places the pointer by writing screen
// coordinates there.
TEST_F(SelPanelTest, TheHoverPanelStandsInForTheSideBarWhileNothingIsSelected) {
    Tview view;
    view.box = {0, 0, 200, 100};
    view.setppmm(1);
    view.setscale(1000);
    view.centrex = 50;
    view.centrey = 5;
    panel->view = &view;
    panel->setlayer("roads");
    TgobArray* roads = queryOf("roads");
    // The pointer over the middle of the second square.
    view.screenXY(25, 5, view.cursorx, view.cursory);
    panel->setStatus(0);
    EXPECT_FALSE(panel->showsSidebar());
    EXPECT_TRUE(over->visible());
    EXPECT_EQ(hovered, roads->getItem(1));
    // Over empty ground: the hover panel shows no object.
    view.screenXY(15, 50, view.cursorx, view.cursory);
    panel->setStatus(0);
    EXPECT_EQ(hovered, nullptr);
    EXPECT_FALSE(panel->showsSidebar());
    // The pointer leaves the map.
    view.screenXY(25, 5, view.cursorx, view.cursory);
    panel->setStatus(0);
    panel->setStatus(1);
    EXPECT_EQ(hovered, nullptr);
    EXPECT_TRUE(panel->showsSidebar());
    EXPECT_FALSE(over->visible());
    // A selection made while the hover panel stands in brings the side bar back at once.
    view.screenXY(25, 5, view.cursorx, view.cursory);
    panel->setStatus(0);
    ASSERT_FALSE(panel->showsSidebar());
    panel->setmanual(&pick(roads, {0}));
    EXPECT_TRUE(panel->showsSidebar());
    EXPECT_FALSE(over->visible());
    // Hovering again must not bring the hover panel back while something is selected.
    panel->setStatus(0);
    EXPECT_TRUE(panel->showsSidebar());
    EXPECT_FALSE(over->visible());
}

// Covers hiding at two moments: before a layer is set, when nothing may happen and no event is
// raised, and with criteria and a pick in place.
TEST_F(SelPanelTest, HideLeavesNoCriteriaManualObjectsOrRecordAndDoesNothingBeforeALayer) {
    panel->hide();
    EXPECT_TRUE(panel->visible());
    EXPECT_EQ(hides, 0);

    panel->setlayer("live");
    (void)panel->gsp->addCriterion();
    panel->setmanual(&pick(liveG, {1, 3}));
    // Makes sure a record is shown at this point, so that the null found after hiding proves it
    // was let go.
    ASSERT_NE(panel->dp->dataEntry->de->fgob, nullptr);
    panel->hide();
    EXPECT_FALSE(panel->visible());
    EXPECT_EQ(hides, 1);
    EXPECT_TRUE(panel->gsp->a.empty());
    EXPECT_EQ(panel->gsp->fmanual->count(), 0);
    EXPECT_EQ(panel->getsel()->count(), 0);
    EXPECT_EQ(panel->dp->dataEntry->de->fgob, nullptr);
    EXPECT_EQ(panel->dp->dataEntry->frecords, 0);
    EXPECT_EQ(panel->dp->emptyText(), "No records 0");
    // The state is stored in the layer's own objects, which outlive the selection. Left unreset,
    // they would still count as selected once the panel is gone.
    for (int32_t i = 0; i < liveG->count(); ++i)
        EXPECT_EQ(liveG->getItem(i)->state, 0);
}

TEST_F(SelPanelTest, AProjectChangeLeavesNothingReferringToTheOldObjects) {
    panel->setlayer("roads");
    panel->setmanual(&pick(queryOf("roads"), {0, 2}));
    ASSERT_EQ(panel->getsel()->count(), 2);
    // The selection, the picked objects, the query collection, the data page's source and the
    // hover side each hold pointers into the old layer, so each one is checked separately.
    panel->clearLayer();
    EXPECT_EQ(panel->getsel()->count(), 0);
    EXPECT_EQ(panel->gsp->fmanual->count(), 0);
    EXPECT_EQ(panel->gsp->queryObjects, nullptr);
    EXPECT_EQ(panel->dp->originalg, nullptr);
    EXPECT_EQ(hoverObjects, nullptr);
    // With the objects no longer valid, naming the same layer again must set it up anew instead of
    // passing for no change.
    EXPECT_FALSE(panel->validObjects);
    // The next show sets the layer again.
    panel->setlayer("roads");
    EXPECT_EQ(panel->gsp->queryObjects, queryOf("roads"));
}

// Each style edit restarts a two-second wait. The edits come at about 0, 900 and 1800 ms; a wait
// counted from the first would have ended near 2000, yet nothing is redrawn until about 3800.
TEST_F(SelPanelTest, StyleEditsRedrawOnceTwoSecondsAfterTheLastAndCaptionEditsAtOnce) {
    panel->setlayer("live");
    panel->setmanual(&pick(liveG, {0, 1}));
    TdataEntry& de = *panel->dp->dataEntry->de;
    TdataField* style = de.fieldOf(gobcol::styleNumber);
    ASSERT_NE(style, nullptr);
    ASSERT_TRUE(style->isStyleLink);
    typeInto(style, "1");
    runFor(900);
    typeInto(style, "2");
    runFor(900);
    typeInto(style, "3");
    // The value reaches the object with the typing; it is the redraw that waits.
    EXPECT_EQ(liveG->getItem(0)->styleNumber, 123);
    runFor(1990);
    EXPECT_EQ(liveRedraws, 0);
    runFor(20);
    EXPECT_EQ(liveRedraws, 1);
    // A further five seconds show that the wait does not repeat itself.
    runFor(5000);
    EXPECT_EQ(liveRedraws, 1);
    EXPECT_EQ(mapRedraws, 0);

    // A caption edit redraws without waiting.
    typeInto(de.fieldOf(gobcol::caption), "x");
    // The exact number is left open; it matters that a redraw came without the clock being
    // advanced.
    EXPECT_GT(liveRedraws, 1);

    // On a layer of the project the map is redrawn in place of the live layer.
    const int32_t liveBefore = liveRedraws;
    panel->setlayer("roads");
    panel->setmanual(&pick(queryOf("roads"), {1}));
    typeInto(panel->dp->dataEntry->de->fieldOf(gobcol::caption), "y");
    EXPECT_GT(mapRedraws, 0);
    EXPECT_EQ(liveRedraws, liveBefore);
}

// The result of tableClosed tells whether a file was written, so it is true just for a changed
// table over a layer that has a file.
TEST_F(SelPanelTest, TableEditsOfALayersSelectionAreWrittenBackOnCloseAndTheLiveLayerIsNot) {
    panel->setlayer("roads");
    TgobArray* roads = queryOf("roads");
    panel->setmanual(&pick(roads, {2}));

    TselTable table(form.get());
    // The hosting panel reads its caption through the base control.
    EXPECT_EQ(static_cast<TQVcontrol&>(table).key, "Edit attributes of the selected objects");
    table.setg(panel->getsel());
    // The column is found by its code, so the test does not depend on the column order: if the
    // caption's code stands third, the cell index is 2.
    const auto codes = table.table->columnCodes();
    const auto captionAt = std::find(codes.begin(), codes.end(), gobcol::caption);
    ASSERT_NE(captionAt, codes.end());
    const auto caption = static_cast<int32_t>(captionAt - codes.begin());
    EXPECT_FALSE(table.fchanged);
    // Closing an untouched table writes nothing.
    EXPECT_FALSE(panel->tableClosed(table.fchanged));
    ASSERT_TRUE(table.table->setCell(0, caption, "renamed"));
    EXPECT_TRUE(table.fchanged);
    EXPECT_TRUE(panel->tableClosed(table.fchanged));

    // The file on disk now holds the edit, and only there.
    TgobArray reread;
    // Read into a separate collection, so the check sees what is on disk and not the objects
    // edited in memory.
    ASSERT_TRUE(r_Dra::ReadDra(reread, home->path() + "roads.dra"));
    ASSERT_EQ(reread.count(), 3);
    EXPECT_EQ(reread.getItem(2)->getcol(gobcol::caption), "renamed");
    EXPECT_EQ(reread.getItem(0)->getcol(gobcol::caption), "");

    // The live layer has no file to write.
    panel->setlayer("live");
    panel->setmanual(&pick(liveG, {0}));
    table.setg(panel->getsel());
    ASSERT_TRUE(table.table->setCell(0, caption, "live caption"));
    // A cell was set, yet the result is false. The edit itself is in the object, as the next check
    // shows.
    EXPECT_FALSE(panel->tableClosed(table.fchanged));
    EXPECT_EQ(liveG->getItem(0)->getcol(gobcol::caption), "live caption");
}

} // namespace
} // namespace qv::test::TselPage2_test
