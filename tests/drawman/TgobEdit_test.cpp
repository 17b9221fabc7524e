/*
 * Drives the object editor on objects of the live collection and checks its finish button, its
 * `changed` flag, reverting, the order menu, which sections show, and how it lets an object go. A
 * test opens an object with open(), moves the clock past the first 500 ms if an edit has to count,
 * then reports an edit through doChange or a control. The results are read from the editor, the
 * object, the undo store and `trail`, whose words show which reports came out and in what order.
 */
#include "GobEditFixture.h"

#include "controls/TcomboBox.h"
#include "controls/TsideBar.h"
#include "drawman/TCaptionEdit.h"
#include "drawman/TgobEdit.h"
#include "editors/TgobStyleEditor2.h"
#include "foundation/r_base.h"
#include "navigation/TnavMan.h"
#include "styles/TmicroLibrary.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// The object editor on an object of the live collection.
class GobEditTest : public GobEditFixture {
protected:
    void open(Tgob* g, bool isNew) {
        // isNew goes in before setGob, so the editor already has it when it takes the object; the
        // caption and colour of the finish button depend on it.
        ed->isNew = isNew;
        ed->setGob(g);
        app->processMessages();
    }
    // An edit in the caption section, reported as the caption editor reports it.
    void captionEdit(Tgob* g) {
        // doChange is called directly, without working a control. The caller must first have moved
        // the clock on, or the edit is ignored.
        g->labelFactor = 2;
        ed->doChange(ed->ce);
    }
};

TEST_F(GobEditTest, FinishButtonCaptionAndColourFollowTheEdit) {
    struct Case {
        Tgob* gob;
        bool isNew;
        std::string caption;
        TColor colour;
    };
    // All three objects exist before the first is opened, so each later open() switches the editor
    // from one living object to another.
    const std::vector<Case> cases = {
        {addLine(), true, "Confirm new line", TgobEdit::newColour},
        {addPoint(1000, 2000), true, "Confirm new point", TgobEdit::newColour},
        {addPolygon(), false, "Finish edit", TgobEdit::oldColour},
    };
    for (const Case& c : cases) {
        open(c.gob, c.isNew);
        EXPECT_EQ(ed->finishBut->fcaption, c.caption);
        EXPECT_EQ(ed->finishBut->colour, c.colour);
        // State 4 marks the object the editor holds; opening the next one must set it back to 0.
        EXPECT_EQ(c.gob->state, 4);
    }
    // The previous object is plain again.
    EXPECT_EQ(cases[0].gob->state, 0);
    // 500 ms after opening is the first moment at which a change counts.
    hb->advance(500);
    captionEdit(cases[2].gob);
    EXPECT_EQ(ed->finishBut->fcaption, "Confirm changes and finish edit");
    EXPECT_EQ(ed->finishBut->colour, TgobEdit::newColour);
    EXPECT_TRUE(ed->changed);
    // The trail was not cleared after the three openings, so this also shows that opening an
    // object reports nothing.
    EXPECT_EQ(trail, (std::vector<std::string>{"change", "redraw"}));
}

TEST_F(GobEditTest, ChangesInTheFirst500msAreNotCountedAlsoAcrossTheTickWrap) {
    Tgob* p = addPolygon();
    // The second start is 256 ticks before the 32-bit wrap: start + 499 becomes 243, yet the
    // unsigned difference 243 - 0xFFFFFF00 is still 499. The second round reopens the same object,
    // so it also shows that opening resets `changed`.
    for (uint32_t start : {100000u, 0xFFFFFF00u}) {
        SCOPED_TRACE(start);
        hb->clock().set(start);
        open(p, false);
        trail.clear();
        hb->clock().set(start + 499);
        captionEdit(p);
        EXPECT_FALSE(ed->changed);
        EXPECT_EQ(ed->finishBut->fcaption, "Finish edit");
        EXPECT_TRUE(trail.empty());
        hb->clock().set(start + 500);
        captionEdit(p);
        EXPECT_TRUE(ed->changed);
        EXPECT_EQ(trail.size(), 2u);
    }
}

TEST_F(GobEditTest, CloseCrossDeletesANewObjectAndRevertsAnExistingOne) {
    Tgob* fresh = addPoint(1000, 2000);
    open(fresh, true);
    // A hit of 1 stands for the close cross, and finish() acts on it.
    ed->hit = 1;
    ed->finish();
    EXPECT_EQ(liveG.IndexOf(fresh), -1);
    EXPECT_EQ(ed->fgob, nullptr);
    EXPECT_EQ(trail, std::vector<std::string>{"delete"});

    Tgob* old = addPolygon();
    old->fcaption = "before";
    dm->bul->save("start");
    open(old, false);
    // The store's position at opening is the mark to return to. With position 1, the two saves
    // below bring the count to 3, and closing with the cross must bring it back to 1.
    const int32_t position = dm->bul->position();
    hb->advance(600);
    old->fcaption = "after";
    captionEdit(old);
    dm->bul->save("edit 1");
    old->fcaption = "after that";
    dm->bul->save("edit 2");
    ASSERT_EQ(dm->bul->count(), position + 2);
    trail.clear();
    ed->hit = 1;
    ed->finish();
    EXPECT_EQ(old->fcaption, "before");
    EXPECT_EQ(dm->bul->count(), position);
    EXPECT_EQ(ed->fgob, nullptr);
    EXPECT_EQ(old->state, 0);
    EXPECT_EQ(trail, (std::vector<std::string>{"quit revert", "redraw", "quit finish"}));
    // Over the menu arrow nothing happens.
    open(old, false);
    ed->hit = 2;
    ed->finish();
    EXPECT_EQ(ed->fgob, old);
}

TEST_F(GobEditTest, RevertLeavesAStoreClearedMeanwhileAlone) {
    Tgob* old = addPolygon();
    // Two steps are saved before opening, but only one exists after the clear and the save below.
    // The position at opening no longer fits the store, so revert must keep that one step and
    // leave the object open.
    dm->bul->save("a");
    dm->bul->save("b");
    open(old, false);
    dm->bul->clear();
    old->fcaption = "changed after the clear";
    dm->bul->save("after clear");
    ed->doClick(ed->revBut);
    EXPECT_EQ(dm->bul->count(), 1);
    EXPECT_EQ(ed->fgob, old);
}

TEST_F(GobEditTest, OrderMenuMovesTheObjectAndDisablesRevert) {
    Tgob* a = addPoint(1000, 2000);
    Tgob* b = addLine();
    Tgob* c = addPolygon();
    // The collection holds a, b, c at 0, 1, 2; b is in the middle, so it can move both ways.
    open(b, false);
    hb->advance(600);
    captionEdit(b);
    ed->doMouseMove(ed, {}, -5, -5);
    (void)shot();
    // The menu as it would open now: every entry is possible.
    TmenuItem3& root = *ed->root;
    TnavMan nav;
    // nav is local to this test, so the pointer to it is taken back after the first opening, and
    // the later openings run without it.
    navman = &nav;
    auto openMenu = [&] {
        ed->doMouseMove(ed, {}, ed->menuBox.left + 2, ed->menuBox.top + 2);
        EXPECT_EQ(ed->hit, 2);
        ASSERT_NE(ed->qm, nullptr);
    };
    openMenu();
    navman = nullptr;
    // The menu's point is kept for the dialogs started from it.
    const TPoint menuAt = ed->clientToScreen({ed->width() - 2, ed->menuBox.top});
    EXPECT_EQ(nav.screenx, menuAt.x);
    EXPECT_EQ(nav.screeny, menuAt.y);
    // A zero here would let the check on screeny pass even if nothing had been stored.
    EXPECT_NE(menuAt.y, 0);
    EXPECT_TRUE(root.getMi(0)->enabled);
    EXPECT_TRUE(root.getMi(3)->enabled);
    // Entry 5 is revert, possible because the caption edit above counted.
    EXPECT_TRUE(root.getMi(5)->enabled);
    trail.clear();
    // Entry 0 moves b up one place: b goes from 1 to 2 and c from 2 to 1. The edit tool's index
    // has to follow.
    ed->doClick(root.getMi(0));
    EXPECT_EQ(ed->qm, nullptr);
    EXPECT_EQ(liveG.getItem(2), b);
    EXPECT_EQ(b->index, 2u);
    EXPECT_EQ(c->index, 1u);
    EXPECT_EQ(dm->toolMan->getEditOps().editIndex, 2);
    EXPECT_TRUE(ed->indexChanged);
    EXPECT_EQ(trail, (std::vector<std::string>{"change", "redraw"}));
    // On top now: up and to top are disabled, and revert stays disabled.
    ed->doMouseMove(ed, {}, -5, -5);
    openMenu();
    EXPECT_FALSE(root.getMi(0)->enabled);
    EXPECT_FALSE(root.getMi(1)->enabled);
    EXPECT_TRUE(root.getMi(2)->enabled);
    EXPECT_FALSE(root.getMi(5)->enabled);
    // Entry 3 sends b to the bottom: a, c, b becomes b, a, c.
    ed->doClick(root.getMi(3));
    EXPECT_EQ(liveG.getItem(0), b);
    EXPECT_EQ(a->index, 1u);
    ed->doMouseMove(ed, {}, -5, -5);
    openMenu();
    EXPECT_FALSE(root.getMi(2)->enabled);
    EXPECT_FALSE(root.getMi(3)->enabled);
}

TEST_F(GobEditTest, StoredSectionAndWhichSectionsShow) {
    // "edit panel" 2 asks for the default style, which a layer styled by an attribute has not:
    // the caption opens.
    r_base::settings().writeInteger("preferences", "edit panel", 2);
    live->styleChoice->option = 2;
    Tgob* line = addLine();
    open(line, true);
    ASSERT_NE(ed->side, nullptr);
    // The section codes used here are 1 for the caption, 2 for the default style, 4 for the
    // geometry and 5 for "style".
    EXPECT_EQ(ed->side->getSel()->code, 1);
    EXPECT_TRUE(ed->side->find(2)->hidden);
    EXPECT_FALSE(ed->side->find(5)->hidden);
    EXPECT_TRUE(ed->side->find(4)->hidden);
    // The section that really opened replaces the stored wish, so 2 has become 1.
    EXPECT_EQ(r_base::settings().readInteger("preferences", "edit panel", 0), 1);
    // A point shows its geometry section; an open geometry section gives way to the caption for
    // a line.
    Tgob* pt = addPoint(1000, 2000);
    open(pt, false);
    EXPECT_FALSE(ed->side->find(4)->hidden);
    ed->side->open(4);
    EXPECT_EQ(r_base::settings().readInteger("preferences", "edit panel", 0), 4);
    open(line, false);
    EXPECT_EQ(ed->side->getSel()->code, 1);
    // Each object its own style: the default style section shows instead of "style".
    live->styleChoice->option = 4;
    open(line, false);
    EXPECT_FALSE(ed->side->find(2)->hidden);
    EXPECT_TRUE(ed->side->find(5)->hidden);
}

TEST_F(GobEditTest, TheCaptionSectionEditsTheObject) {
    Tgob* p = addPolygon();
    open(p, false);
    ASSERT_NE(ed->ce, nullptr);
    EXPECT_EQ(ed->ce->gob, p);
    hb->advance(600);
    // This goes through the caption editor's own control, unlike captionEdit, so it covers the way
    // from the box to the object and on to the reports.
    ed->ce->Vbox->setselid(8);
    ed->ce->doClick(ed->ce->Vbox);
    EXPECT_EQ(p->fVjustify, 8);
    EXPECT_TRUE(ed->changed);
    EXPECT_EQ(trail, (std::vector<std::string>{"change", "redraw"}));
}

TEST_F(GobEditTest, AnObjectThatLeftTheCollectionIsDropped) {
    Tgob* p = addPolygon();
    open(p, false);
    hb->advance(600);
    // The editor still holds p when the collection is emptied. Finish, revert, a change and a
    // repaint must then all pass without a report; the clock was moved on so that the 500 ms rule
    // cannot be what silences them.
    liveG.clear();
    ed->hit = 0;
    ed->finish();
    ed->doClick(ed->revBut);
    ed->doChange(ed->ce);
    (void)shot();
    EXPECT_EQ(ed->fgob, nullptr);
    EXPECT_TRUE(trail.empty());
}

TEST_F(GobEditTest, AStretchStyledTextIsFinishedStretched) {
    // The text starts with a single point, so the second point expected at the end can only come
    // from finishing.
    Tgob* t = liveG.add(20, Txyvalues{{100, 200}});
    t->fcaption = "Stretch";
    t->textheight = 4;
    open(t, true);
    ASSERT_NE(ed->gse2, nullptr);
    // The chosen style justifies its texts stretched.
    TmicroLibrary& lib = *ms->microLibrary;
    TmicroLibraryItem* mli = lib.getItem(lib.find(20, TstyleChoice::kTextDefault));
    ASSERT_NE(mli, nullptr);
    mli->setvalue(7211, 32);
    // Setting currentMli takes the place of picking the style in the list; the finish button then
    // has to carry its 32 over to the text's fHjustify.
    ed->gse2->currentMli = mli;
    ed->doClick(ed->finishBut);
    EXPECT_EQ(t->fHjustify, 32);
    EXPECT_EQ(t->justifyFlags & 1, 1);
    // The text manager gave the stretched text its baseline.
    EXPECT_EQ(t->xy[0].size(), 2u);
    EXPECT_EQ(t->state, 0);
    EXPECT_EQ(ed->fgob, nullptr);
}

} // namespace
} // namespace qv::test
