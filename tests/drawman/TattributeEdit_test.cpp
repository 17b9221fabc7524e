/*
 * Exercises the object editor together with the sections it hosts, from display and typing through
 * to the events its owner receives. Sections are opened by code: 1 caption, 2 style, 3 attributes,
 * 4 point geometry and 5 the note on where a style comes from; their panels are reached through
 * pointers in the editor. A test opens an object, edits through a section, advances the clock past
 * the pending pauses and compares the object and `trail`. The later tests free the edited object,
 * or hand its memory to a new one, and check that the open panels write to neither.
 */
#include "GobEditFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/TlistBox.h"
#include "controls/Tmemo.h"
#include "controls/TnewField.h"
#include "controls/TsideBar.h"
#include "controls/TsliderLite.h"
#include "data/TdataEntry.h"
#include "data/TdataOptions.h"
#include "drawman/TCaptionEdit.h"
#include "drawman/TattributeEdit.h"
#include "drawman/TgobEdit.h"
#include "drawman/TpointEdit.h"
#include "editors/TgobStyleEditor2.h"
#include "editors/TpredefinedPage.h"
#include "foundation/r_base.h"
#include "storage/Tcolumns.h"
#include "styles/TmicroLibrary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using namespace plat::ui;

// The object editor with the attribute, point and style sections it hosts.
class ObjectPanelsTest : public GobEditFixture {
protected:
    // Sets the editor to the object, then lets its quiet period pass.
    void open(Tgob* g, bool isNew = false) {
        // The flag is set before the object so that it already holds while the editor loads.
        ed->isNew = isNew;
        ed->setGob(g);
        app->processMessages();
        // 600 ms outlasts the 500 ms report delay, and the trail is cleared after it, so events
        // from loading do not count in the test that follows.
        hb->advance(600);
        trail.clear();
    }
    // Opening a section also creates its panel if it has not been needed before, so `ed->pe`,
    // `ed->ae` and the like are to be used after this call.
    void openSection(int32_t code) {
        ed->side->open(code);
        app->processMessages();
    }
    // The point's geometry section open, with the change that opening it counts set aside.
    void pointSection(Tgob* pt) {
        open(pt);
        openSection(4);
        open(pt);
        ASSERT_NE(ed->pe, nullptr);
    }
    // The user selects the box's text and types over it.
    void typeOver(Tedit* e, const std::string& text) {
        // Keys go to the focused box, and with everything selected the first one replaces the old
        // text. Each key arrives as an edit of its own.
        e->setFocus();
        e->selectAll();
        hb->typeText(text);
        app->processMessages();
    }
    // Clicks a row's value box, which opens the panel's shared editor over it.
    Tedit* editorOf(TdataField* f) {
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and null returned; callers that go on to type should check for it.
        EXPECT_NE(f, nullptr);
        if (!f)
            return nullptr;
        f->dataEntry->doClick(f);
        app->processMessages();
        EXPECT_TRUE(f->dataEntry->edit->visible());
        // The editor belongs to the panel, not to the row, so a later call for another row of the
        // same panel returns the same box, moved.
        return f->dataEntry->edit;
    }
    void typeAtEnd(Tedit* e, const std::string& text) {
        // Unlike `typeOver`, this keeps what is there: "12" followed by "3.5" reads "123.5".
        e->setFocus();
        e->setSelStart(static_cast<int32_t>(e->text().size()));
        hb->typeText(text);
        app->processMessages();
    }
    // Types at the end of the caption section's memo, opening the section first.
    void typeCaption(const std::string& text) {
        openSection(1);
        // The caption panel is looked up after the section is opened, since it may not exist
        // before.
        ASSERT_NE(ed->ce, nullptr);
        auto* m = ed->ce->memo->memo;
        m->setFocus();
        m->setSelStart(static_cast<int32_t>(m->text().size()));
        hb->typeText(text);
        app->processMessages();
    }
};

TEST_F(ObjectPanelsTest, PointPanelShowsTheRotationWithinAHalfTurnEitherWay) {
    struct Case {
        double rotation;
        double shown;
    };
    // Whole turns are taken off or added until the angle fits: 270 - 360 = -90, -200 + 360 = 160,
    // 725 - 720 = 5. Both ends, 180 and -180, stay as they are.
    const std::vector<Case> cases = {{270, -90},   {-200, 160}, {180, 180},
                                     {-180, -180}, {725, 5},    {30, 30}};
    for (const Case& c : cases)
        EXPECT_NEAR(TpointEdit::rotationShown(c.rotation), c.shown, 1e-9) << c.rotation;
    // A stored value no slider can hold still lands within its range.
    for (double bad : {1e300, -1e300, std::nan("")}) {
        const double shown = TpointEdit::rotationShown(bad);
        // Comparisons with NaN are false, so a NaN passed straight through would fail here as well
        // as a value out of range.
        EXPECT_TRUE(shown >= -180 && shown <= 180) << bad;
    }
    // Shown in the panel with the point's place and size.
    Tgob* pt = addPoint(1234.567, 2000.5);
    pt->textrotation = 270;
    pt->symbolMultiply = 250;
    open(pt);
    openSection(4);
    ASSERT_NE(ed->pe, nullptr);
    // Coordinates are shown to two decimals, so 1234.567 appears as 1234.57 and 2000.5 as 2000.50.
    EXPECT_EQ(ed->pe->xedit->gettext(), "1234.57");
    EXPECT_EQ(ed->pe->yedit->gettext(), "2000.50");
    EXPECT_DOUBLE_EQ(ed->pe->rotSlider->getPos(), -90);
    EXPECT_DOUBLE_EQ(ed->pe->multSlider->getPos(), 250);
}

TEST_F(ObjectPanelsTest, OpeningTheGeometryLateCountsAsAChangeButSettingTheObjectDoesNot) {
    Tgob* pt = addPoint(1000, 2000);
    open(pt);
    EXPECT_EQ(ed->finishBut->fcaption, "Finish edit");
    openSection(4);
    EXPECT_TRUE(ed->changed);
    EXPECT_EQ(ed->finishBut->fcaption, "Confirm changes and finish edit");
    EXPECT_EQ(trail, (std::vector<std::string>{"change", "redraw"}));
    // The next object loads into the open section without a change.
    trail.clear();
    Tgob* other = addPoint(1010, 2010);
    // `setGob` is called directly because `open` would clear the trail and hide a wrongly reported
    // change.
    ed->setGob(other);
    hb->advance(600);
    EXPECT_FALSE(ed->changed);
    EXPECT_TRUE(trail.empty());
    EXPECT_EQ(ed->pe->fgob, other);
}

TEST_F(ObjectPanelsTest, TypedCoordinatesMoveThePointAtOnceAndAreReportedOnceAfterAPause) {
    Tgob* pt = addPoint(1000, 2000);
    pointSection(pt);
    TpointEdit& pe = *ed->pe;
    typeOver(pe.xedit, "12");
    // The object follows each keystroke; just the report to the owner waits for a pause.
    EXPECT_DOUBLE_EQ(pt->xy[0][0].x, 12);
    // 300 ms is within the 500 ms pause, so the keys typed next must start the wait afresh.
    hb->advance(300);
    typeAtEnd(pe.xedit, "3.5");
    // A point's bounds have no extent, so both x limits and the seed must move with its one
    // vertex; otherwise they would still describe the old place.
    for (double v : std::vector<double>{pt->xy[0][0].x, static_cast<double>(pt->x1),
                                        static_cast<double>(pt->x2), pt->seedx})
        EXPECT_DOUBLE_EQ(v, 123.5);
    EXPECT_DOUBLE_EQ(pt->xy[0][0].y, 2000);
    hb->advance(499);
    EXPECT_TRUE(trail.empty()) << "no report within 500 ms of the last keystroke";
    hb->advance(1);
    EXPECT_EQ(trail, (std::vector<std::string>{"change", "redraw"}));
    EXPECT_EQ(pe.timer, nullptr);

    // Text that does not parse leaves the coordinate; Y moves y and the seed.
    trail.clear();
    typeOver(pe.xedit, "x");
    typeOver(pe.yedit, "-7");
    EXPECT_DOUBLE_EQ(pt->xy[0][0].x, 123.5);
    for (double v : std::vector<double>{pt->xy[0][0].y, static_cast<double>(pt->y1),
                                        static_cast<double>(pt->y2), pt->seedy})
        EXPECT_DOUBLE_EQ(v, -7);
    hb->advance(500);
    // The edits in both boxes fall within one pause and share a single report.
    EXPECT_EQ(trail, (std::vector<std::string>{"change", "redraw"}));
}

TEST_F(ObjectPanelsTest, SlidersSetRotationAndSizeAndFinishingDropsAPendingReport) {
    Tgob* pt = addPoint(1000, 2000);
    pointSection(pt);
    TpointEdit& pe = *ed->pe;
    pe.rotSlider->setPos(-45);
    pe.doClick(pe.rotSlider);
    pe.multSlider->setPos(312.4);
    pe.doClick(pe.multSlider);
    EXPECT_DOUBLE_EQ(pt->textrotation, -45);
    // The size is stored as a whole number, so the slider's 312.4 becomes 312.
    EXPECT_EQ(pt->symbolMultiply, 312);
    // A report must really be pending here, or the check after finishing would prove nothing.
    ASSERT_NE(pe.timer, nullptr);
    ed->doClick(ed->finishBut);
    hb->advance(1000);
    EXPECT_EQ(trail, (std::vector<std::string>{"quit finish"})) << "no change after the finish";
}

TEST_F(ObjectPanelsTest, AttributeSectionEditsTheObjectAndACaptionReachesTheCaptionSection) {
    // With option 2 the style is driven by an attribute, and `fieldID` 0 names the first column,
    // KIND, which is added next.
    live->styleChoice->option = 2;
    ed->fieldID = 0;
    liveG.addColumn("KIND", "", 1);
    Tgob* p = addPolygon();
    p->fcaption = "Wood";
    open(p);
    openSection(3);
    ASSERT_NE(ed->ae, nullptr);
    TdataEntry& de = *ed->fDataEntry;
    de.withStylename = true;
    // Rows are built when an object is loaded, so the style name row appears after this second
    // load.
    ed->ae->setGob(p);
    EXPECT_EQ(de.fgob, p);
    EXPECT_FALSE(de.multiLineCaption);
    EXPECT_TRUE(de.fieldOf(0)->isStyleLink) << "the style comes from KIND";
    // Row -16 shows the name given by the fixture's `styleName` handler, which joins "named " and
    // the style number 0.
    EXPECT_EQ(de.fieldOf(-16)->getval(), "named 0");
    typeAtEnd(editorOf(de.fieldOf(0)), "a");
    EXPECT_EQ(p->getcol(0), "a");
    EXPECT_EQ(trail, (std::vector<std::string>{"change"}));

    trail.clear();
    // Row -10 is the caption. Writing it has to update the caption section too, so that the two
    // views of one text agree.
    typeAtEnd(editorOf(de.fieldOf(-10)), "s");
    EXPECT_EQ(p->fcaption, "Woods");
    ASSERT_NE(ed->ce, nullptr);
    EXPECT_EQ(ed->ce->memo->getbartext(), "Woods");
    // The caption event comes with the write, the panel's change after it.
    EXPECT_EQ(trail, (std::vector<std::string>{"change", "redraw", "change"}));

    // Under a layer that gives each object its own style no field drives it.
    live->styleChoice->option = 4;
    open(p);
    EXPECT_FALSE(de.fieldOf(0)->isStyleLink);
}

TEST_F(ObjectPanelsTest, AddAttributeShowsTheNewFieldAndCancelChangesNothing) {
    Tgob* p = addPolygon();
    open(p);
    openSection(3);
    TattributeEdit& ae = *ed->ae;
    // Cancel runs first, while OWNER does not exist yet; after the OK round its effect could no
    // longer be told apart.
    for (const bool ok : {false, true}) {
        // The script is set up before the click, because it acts while the dialog that the click
        // opens is the active form.
        hb->script([&] {
            auto* nf = dynamic_cast<TnewField*>(app->activeForm());
            ASSERT_NE(nf, nullptr);
            nf->nameedit->setFocus();
            hb->typeText("OWNER");
            app->processMessages();
            clickOn(ok ? static_cast<TControl&>(*nf->okbut) : *nf->cancelBut);
        });
        clickOn(*ae.addBut);
        const int32_t col = liveG.columns().indexOf("OWNER");
        // The lookup gives a negative index for a missing column, so this one line covers both
        // rounds.
        EXPECT_EQ(col >= 0, ok);
        EXPECT_EQ(ae.dataEntry->fieldOf(0) != nullptr, ok);
        if (ok) {
            EXPECT_EQ(ae.dataEntry->fieldOf(0)->key, "OWNER");
        }
    }
}

TEST_F(ObjectPanelsTest, DataOptionsHideAFieldOnOk) {
    // The column is added before the object is opened, so its row is there to be hidden and the
    // dialog lists exactly one field.
    liveG.addColumn("KIND", "", 1);
    Tgob* p = addPolygon();
    open(p);
    openSection(3);
    TattributeEdit& ae = *ed->ae;
    ASSERT_NE(ae.dataEntry->fieldOf(0), nullptr);
    hb->script([&] {
        auto* d = dynamic_cast<TdataOptions*>(app->activeForm());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->fgroup, "data options");
        EXPECT_EQ(d->de, ae.dataEntry);
        ASSERT_NE(d->listBox, nullptr);
        ASSERT_EQ(d->listBox->count(), 1);
        EXPECT_TRUE(d->listBox->selected(0));
        // A selected entry is a shown field. Changing the selection in code is followed by
        // `doListClick`, which stands for the user's click on the list.
        d->listBox->setSelected(0, false);
        d->doListClick(d->listBox);
        clickOn(*d->okbut);
    });
    clickOn(*ae.optBut);
    // OK stores the choice in the column itself and rebuilds the rows, so field 0 is no longer
    // found.
    EXPECT_TRUE(liveG.columns().getitem(0)->hidden);
    EXPECT_EQ(ae.dataEntry->fieldOf(0), nullptr);
}

TEST_F(ObjectPanelsTest, StyleSectionSaysWhereTheStyleComesFrom) {
    struct Case {
        int32_t option;
        const char* message;
    };
    // Options 2 and 3 share one message; 4 and 0 have none, as checked after the loop.
    for (const Case& c : {Case{1, "one style applied to live layer (see live layer set-up)"},
                          Case{2, "style determined by attribute (see live layer set-up)"},
                          Case{3, "style determined by attribute (see live layer set-up)"}}) {
        live->styleChoice->option = c.option;
        open(addLine());
        openSection(5);
        ASSERT_NE(ed->ns, nullptr);
        EXPECT_EQ(ed->ns->fchoice, c.option);
        EXPECT_EQ(TnoStylePanel::message(ed->ns->fchoice), c.message);
    }
    EXPECT_EQ(TnoStylePanel::message(4), "");
    EXPECT_EQ(TnoStylePanel::message(0), "");
}

TEST_F(ObjectPanelsTest, APolygonReshapedByTheEditToolShowsItsNewArea) {
    Tgob* p = addPolygon();
    open(p);
    openSection(3);
    // The setting takes effect on the next load, hence the `setGob` that follows and the row
    // looked up after it.
    ed->fDataEntry->withHectares = false;
    ed->ae->setGob(p);
    TdataField* area = ed->fDataEntry->fieldOf(-5);
    ASSERT_NE(area, nullptr);
    const std::string before = area->getval();
    // Doubling x widens the square from 40 to 80 while its height stays 40, so the area goes from
    // 1600 to 3200.
    for (xyrec& v : p->xy[0])
        v.x = v.x * 2;
    // The vertices were written directly, so the bounds must be brought up to date before the
    // editor is told.
    p->updateBounds();
    ed->doModifyGob(p);
    // Every load builds the rows anew.
    area = ed->fDataEntry->fieldOf(-5);
    ASSERT_NE(area, nullptr);
    EXPECT_NE(area->getval(), before);
    EXPECT_EQ(area->getval(), p->getcol(-5));
    EXPECT_TRUE(trail.empty()) << "a refresh is no edit";
}

TEST_F(ObjectPanelsTest, PanelsNeverWriteAnObjectThatLeftTheLiveLayer) {
    Tgob* pt = addPoint(1000, 2000);
    pointSection(pt);
    openSection(3);
    Tedit* id = editorOf(ed->fDataEntry->fieldOf(-4));
    ASSERT_NE(id, nullptr);
    // The object goes while the id box is open over its row and the point panel still shows it;
    // both are then edited.
    liveG.clear();
    typeAtEnd(id, "q");
    ed->pe->xedit->settext("5");
    ed->pe->doClick(ed->pe->xedit);
    hb->advance(1000);
    EXPECT_TRUE(trail.empty());
}

// An undo or a macro may free the edited object, and the next object made may be given its
// memory: always so when the collection keeps its objects for a refill. What is typed into the
// panels then reaches no object, while deleting other objects leaves the edited one edited.
TEST_F(ObjectPanelsTest, PanelsNeverWriteANewObjectGivenTheEditedObjectsMemory) {
    // Added first, so that deleting it moves the edited point from index 1 to 0. The editor must
    // go on recognising the point by more than its place in the list.
    Tgob* other = addPolygon();
    Tgob* pt = addPoint(1000, 2000);
    pointSection(pt);
    liveG.Delete(liveG.IndexOf(other));
    typeOver(ed->pe->xedit, "1500");
    typeCaption("Well");
    openSection(3);
    Tedit* id = editorOf(ed->fDataEntry->fieldOf(-4));
    ASSERT_NE(id, nullptr);
    typeAtEnd(id, "7");
    // Long enough for the memo's 400 ms and the report after it, so the caption has reached the
    // point before it is checked.
    hb->advance(1000);
    EXPECT_EQ(pt->xy[0][0].x, 1500);
    EXPECT_EQ(pt->fcaption, "Well");
    EXPECT_EQ(pt->fid, "7");
    EXPECT_EQ(ed->fgob, pt);

    liveG.clearForRefill();
    Tgob* next = addPoint(1000, 2000);
    liveG.endRefill();
    // The test depends on the memory being reused. With a different address the checks below could
    // pass without showing anything, so it stops here.
    ASSERT_EQ(next, pt);
    trail.clear();
    // `id` is the box left open from before the refill, which is how text meant for the old object
    // could reach the new one.
    typeAtEnd(id, "8");
    typeCaption(" head");
    openSection(4);
    typeOver(ed->pe->xedit, "5");
    hb->advance(1000);
    EXPECT_EQ(next->xy[0][0].x, 1000);
    EXPECT_EQ(next->fcaption, "");
    EXPECT_EQ(next->fid, "");
    EXPECT_TRUE(trail.empty());
    // The delete button deletes nothing: the drawing manager deletes the editor's object.
    ed->doClick(ed->delBut);
    // The event is still raised, but the editor's object is null by then, so the fixture's handler
    // finds no index and removes nothing.
    EXPECT_EQ(trail, std::vector<std::string>{"delete"});
    EXPECT_EQ(liveG.IndexOf(next), 0);
    EXPECT_EQ(ed->fgob, nullptr);
}

// A style chosen once the edited object has gone changes nothing, so the finish button keeps
// its plain label.
TEST_F(ObjectPanelsTest, AStyleChosenAfterTheEditedObjectWasFreedMarksNoChange) {
    Tgob* p = addPolygon();
    open(p);
    openSection(2);
    ASSERT_NE(ed->gse2, nullptr);
    TlistBox& list = *ed->gse2->pp->listBox;
    // Two entries are needed so that the selection can really change below.
    ASSERT_GE(list.count(), 2);
    // Each entry its own identity, as a library's entries have.
    for (int32_t i = 0; i < list.count(); ++i)
        if (auto* e = dynamic_cast<TmicroLibraryItem*>(list.items().objects(i)))
            e->uid = static_cast<uint32_t>(100 + i);
    liveG.clearForRefill();
    Tgob* next = addPolygon();
    liveG.endRefill();
    ASSERT_EQ(next, p);
    // Read from the new object before the click, so any style written to it shows as a difference.
    const int32_t style = next->styleNumber;
    // Picks whichever of the first two entries is not selected, so that the click is a real change
    // of style.
    list.setItemIndex(list.itemIndex() == 0 ? 1 : 0);
    ed->gse2->pp->doClick(&list);
    app->processMessages();
    EXPECT_EQ(next->styleNumber, style);
    EXPECT_FALSE(ed->changed);
    EXPECT_EQ(ed->finishBut->fcaption, "Finish edit");
    EXPECT_TRUE(trail.empty());
}

TEST_F(ObjectPanelsTest, ASectionFirstOpenedAfterTheEditedObjectWasFreedShowsNoObject) {
    Tgob* p = addPolygon();
    open(p);
    // The attribute panel must not exist yet: the case is a panel created after its object has
    // gone, not one already holding it.
    ASSERT_EQ(ed->ae, nullptr);
    liveG.clearForRefill();
    Tgob* next = addPolygon();
    liveG.endRefill();
    ASSERT_EQ(next, p);
    openSection(3);
    ASSERT_NE(ed->ae, nullptr);
    // The new panel gets no object although one lives at the old address, and the editor has let
    // go of its own pointer too.
    EXPECT_EQ(ed->fDataEntry->fgob, nullptr);
    EXPECT_EQ(ed->fgob, nullptr);
}

} // namespace
} // namespace qv::test
