// Undo through the drawing manager: each edit of the live layer is one undo step, and undo gives
// the objects back whole, field by field, whatever they carry.
#include "DrawManFixture.h"

#include "objects/TfileImage.h"
#include "platform/base/Messages.h"
#include "platform/sys/TStringList.h"
#include "support/GobFields.h"
#include "symbols/TsymbolElements.h"
#include "view/TeditOps.h"
#include "view/Tsnapper.h"

#include <gtest/gtest.h>

#include <functional>

namespace qv::test {
namespace {

class UndoSteps : public DrawManFixture {
protected:
    void SetUp() override {
        DrawManFixture::SetUp();
        shareLiveWithProject();
    }

    // A line, a polygon and a point carrying every field an object keeps.
    void fill() {
        liveG.clear();
        liveG.addColumn("Name", "", 1);
        liveG.addColumn("Height", "", 2, 6);
        Tgob* line = addLine();
        Tgob* poly = addPolygon();
        Tgob* point = addPoint(1005, 2005);
        int32_t k = 0;
        for (Tgob* o : {line, poly, point}) {
            ++k;
            o->fcaption = "Caption " + std::to_string(k);
            o->fid = "ID-" + std::to_string(k);
            o->uid = static_cast<uint32_t>(100 + 7 * k);
            o->dataid = static_cast<uint32_t>(40 + 11 * k);
            o->parentuid = k > 1 ? 107 : 0;
            o->setRawValue(0, "value, " + std::to_string(k));
            o->setRawValue(1, std::to_string(k) + ".25");
            o->microstyle = {{20013, k}, {1211, 2}};
            o->notes = "note " + std::to_string(k) + "\r\nsecond line";
            o->category = "category " + std::to_string(k);
            o->z = 10.5 * k;
            o->setHjustify(k == 2 ? 0 : 2);
            o->setVjustify(-1);
            o->labelx = 1.5 * k;
            o->labely = -2.0 * k;
            o->tipType = k;
            o->symbolElements = std::make_shared<TsymbolElements>();
            o->symbolElements->setdef("1000099=Own;circle,0.00,0.00,5.00,1:1,2.50");
            o->attachments = std::make_unique<plat::TStringList>();
            o->attachments->addObject(
                home->writeFile("attached " + std::to_string(k) + ".txt", "content"),
                new TfileImage("photo " + std::to_string(k) + ".jpg", 7));
            o->updateBounds();
        }
        liveG.highestDataId = 90;
        liveG.updateBounds();
    }
    // A new point as the drawing tool finishes it: its snapshot, then the object editor.
    Tgob* drawPoint(double x, double y) {
        Tgob* gob = addPoint(x, y);
        gob->updateBounds();
        dm->bul->applyPending();
        dm->bul->save("new object");
        dm->toolMan->onNewObject.raise(gob);
        return gob;
    }
    void finishNew() { clickOn(*dm->ge->finishBut); }
    // A live redraw, which settles what drawing works out and keeps in the objects (ring
    // directions, callout tips), as every undo's redraw does.
    void settle() {
        dm->toolMan->RedrawLive();
        app->processMessages();
    }
};

TEST_F(UndoSteps, EachEditIsOneStepAndUndoGivesTheObjectsBackWhole) {
    struct Case {
        const char* name;
        // What comes before the step (nothing to take back by itself).
        std::function<void()> before;
        // The step that one undo takes back.
        std::function<void()> step;
    };
    const std::vector<Case> cases = {
        {.name = "clear the live layer", .before = [] {}, .step = [this] { dm->execute(1); }},
        {.name = "a later step after a new object discarded with the close cross",
         .before =
             [this] {
                 drawPoint(1010, 2010);
                 dm->ge->hit = 1;
                 dm->ge->finish();
                 ASSERT_EQ(liveG.getcount(), 3) << "the new object is gone";
             },
         .step =
             [this] {
                 drawPoint(995, 1995);
                 finishNew();
             }},
        {.name = "delete a vertex of the line in edit mode",
         .before =
             [this] {
                 Tgob& line = *liveG.getItem(0);
                 line.xy[0].insert(line.xy[0].begin() + 1, xyrec{1000, 1995});
                 dm->bul->save("vertex");
             },
         .step =
             [this] {
                 Tgob& line = *liveG.getItem(0);
                 TeditOps& edit = dm->toolMan->getEditOps();
                 edit.intoEditMode(line);
                 Thitrec& h = addHit(0, 1000, 1995);
                 h.loop = 0;
                 h.vertex = 1;
                 h.hittype = 4;
                 dm->toolMan->snapper->snapType = 3;
                 uint16_t del = plat::ui::VK_DELETE;
                 edit.doKeyUp(panel, del, 0);
                 ASSERT_EQ(line.xy[0].size(), 2u);
                 line.state = 0;
             }},
        {.name = "a style change in the object editor (a minor save still waiting)",
         .before = [] {},
         .step =
             [this] {
                 Tgob* poly = liveG.getItem(1);
                 TgobArray entering;
                 entering.addKeeping(poly);
                 dm->toolMan->snapper->inEditMode = true;
                 dm->toolMan->onEditMode.raise(&entering);
                 ASSERT_EQ(dm->ge->fgob, poly);
                 hb->advance(600);
                 poly->styleNumber = 66;
                 poly->updateStyle(1000, 3);
                 dm->ge->doStyleChange(nullptr);
                 poly->state = 0;
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill();
        settle();
        dm->bul->clear();
        c.before();
        settle();
        const std::vector<std::string> before = collectionFields(liveG);
        c.step();
        settle();
        const std::vector<std::string> after = collectionFields(liveG);
        ASSERT_NE(after, before);
        // Undo can act at once, also while the step's snapshot is still waiting.
        EXPECT_TRUE(dm->bul->undoAvailable());
        ASSERT_TRUE(dm->bul->undo());
        settle();
        EXPECT_EQ(collectionFields(liveG), before) << "one undo takes back exactly the step";
        ASSERT_TRUE(dm->bul->redo());
        settle();
        EXPECT_EQ(collectionFields(liveG), after);
        // Out of edit mode before the next case frees these objects.
        dm->toolMan->getEditOps().doDisconnect(nullptr);
        if (dm->ge)
            dm->ge->hide();
    }
}

// An undo that takes away the object in edit mode leaves the edit tool holding nothing of it:
// editing another object afterwards touches no freed object.
TEST_F(UndoSteps, AnUndoTakingTheEditedObjectAwayLeavesTheEditToolNothingOfIt) {
    addLine();
    addPolygon();
    settle();
    dm->bul->clear();
    Tgob* added = addPoint(1005, 2005);
    added->updateBounds();
    dm->bul->save("new object");
    TeditOps& edit = dm->toolMan->getEditOps();
    edit.intoEditMode(*added);
    ASSERT_TRUE(dm->bul->undo());
    ASSERT_EQ(liveG.getcount(), 2);
    EXPECT_FALSE(dm->toolMan->snapper->inEditMode);
    EXPECT_EQ(edit.editIndex, -1);
    edit.intoEditMode(*liveG.getItem(0));
    EXPECT_EQ(edit.editIndex, 0);
}

} // namespace
} // namespace qv::test
