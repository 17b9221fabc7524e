/*
 * Drives TeditOps with simulated pointer and key input and checks what it does to an object's
 * vertices, to the edit state and to the painted picture. Positions go in as pixels: the helpers
 * write cursor, button and shift state into the Tview, then call the tool's handler, which reads
 * them there and changes the Tgob held in g. A test usually adds an object, enters edit mode plus,
 * hovers, presses, drags and releases, then reads back the object, ops, sn, lm and the event
 * counters. The hover has to come before the press, because the press takes its down point from
 * the cursor and acts on what the hover found.
 */
#include "SnapFixture.h"
#include "ViewFixture.h"

#include "controls/TQVbutton.h"
#include "controls/TcoordEdit.h"
#include "controls/Tedit.h"
#include "foundation/ThitList.h"
#include "platform/base/Messages.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Screen.h"
#include "storage/r_sqlite.h"
#include "view/TbackUpLive.h"
#include "view/TeditOps.h"
#include "view/r_backUp.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

namespace qv::test::TeditOps_plus_test {
namespace {

// The low byte of a TColor is red and the third byte is blue, so 0x0000FF is red and the yellow
// tested further down is 0x00FFFF.
constexpr TColor kRed = 0x0000FF, kBlue = 0xFF0000, kBlack = 0, kWhite = 0xFFFFFF;

// The edit tool over a live layer, on the view control of a shown form (200 x 100 pixels centred
// on (1000, 2000)) with a snap distance of 5 pixels, the snapper wired as the tool manager wires
// it and an undo store, driven as the view control drives it: the pointer hovers, the button goes
// down and up, keys are released, and each step is followed by the paint that puts the handles
// where the pointer finds them.
class EditPlus : public ViewFixture {
protected:
    // The base fixture is set up first because it supplies the panel and its view. The tool gets
    // plain pointers to the view, snapper, object list and undo store, so these have to stay in
    // place while events are sent.
    void SetUp() override {
        ViewFixture::SetUp();
        // units is shared beyond this fixture, so one is made only when none exists, and ownUnits
        // records that TearDown has to delete it.
        if (!units) {
            units = new Tunits();
            ownUnits = true;
        }
        v = panel->view.get();
        v->snapPixels = 5;
        v->tool = 12;
        v->setmp(1);
        base.setsize(200, 100);
        live.setsize(200, 100);
        wireSnapper(lm, sn, *v, base, live, g);
        lm.checksize();
        lm.onDrawLiveGob = {this, &EditPlus::drawLiveGob};
        std::filesystem::create_directories(r_backUp::configFolder());
        bul = std::make_unique<TbackUpLive>(TbackUpLive::defaultFileName());
        bul->fg = &g;
        // Starts with an empty list of snapshots, so that lastClue can't pick up an entry from an
        // earlier test that used the same default file name.
        bul->clear();
        ops.fview = v;
        ops.win = panel;
        ops.snapper = &sn;
        ops.g = &g;
        ops.bul = bul.get();
        ops.onNeedRedrawLiveLayer = {&liveRedraws, &EventCount::on};
        ops.onNeedRefresh = {&repaints, &EventCount::on};
        ops.onEditMode = {&editModes, &EventCount::on};
        ops.onTextBounds = {&textBounds, &EventCount::on};
        ops.onMoveVertex = {&vertexMoves, &EventCount::on};
        ops.onModifyGob = {&modified, &EventCount::on};
        // The paint checked by the tests goes to shot, while direct drawing goes to a separate
        // screen bitmap and so leaves the tested pixels alone.
        ops.topbm = &shot;
        ops.fcanvas = &screenCanvas;
        // The map under the live layer is white.
        for (int32_t y = 0; y < base.height(); ++y)
            for (int32_t x = 0; x < base.width(); ++x)
                base.setPixel(x, y, TColor{0xFFFFFF});
    }
    void drawLiveGob(plat::TObject* sender) { paintIdBox(lm, *v, sender); }
    // Undoes SetUp in reverse: the undo store is destroyed before r_sqlite is finalized, and the
    // view fixture comes last. units is deleted only if this fixture made it, and set to null so
    // that the next SetUp makes a new one.
    void TearDown() override {
        bul.reset();
        r_sqlite::finalization();
        if (ownUnits) {
            delete units;
            units = nullptr;
        }
        ViewFixture::TearDown();
    }
    Tgob* add(int32_t type, const TpolyXyValues& parts) {
        Tgob* gob = g.add(type, parts);
        gob->updateBounds();
        return gob;
    }
    // From idle the object is clicked into edit mode and, unless it is a text, which goes
    // straight on, clicked again on its line or inside its polygon into edit mode plus.
    void enterPlus(Tgob& gob, TPoint at = {100, 50}) {
        // The first click must find the tool idle. A test that loops over several objects
        // therefore calls clickAway between them when edit mode is still on.
        ASSERT_FALSE(sn.inEditMode);
        click(at.x, at.y);
        ASSERT_TRUE(sn.inEditMode);
        ASSERT_EQ(ops.editIndex, g.IndexOf(&gob));
        if (gob.obType() != obText) {
            ASSERT_FALSE(sn.inEditModePlus);
            click(at.x, at.y);
        }
        ASSERT_TRUE(sn.inEditModePlus);
        EXPECT_EQ(gob.state, 1);
        EXPECT_EQ(lm.excludeGob, &gob) << "the tool draws the object itself";
    }
    // The view control's paint, into `shot` over the live picture.
    void paint() { ops.doPaint2(panel); }
    // Keeps the pixel and world positions of the pointer in step. At 1 m a pixel, x is 900 + xi
    // and y is 2050 - yi, as y grows upwards in the world and downwards on screen: pixel (60, 70)
    // is (960, 1980).
    void pointerOn(int32_t xi, int32_t yi) {
        v->cursorx = xi;
        v->cursory = yi;
        v->worldXY(v->worldx, v->worldy, xi, yi);
    }
    void hover(int32_t xi, int32_t yi) {
        lm.RedrawLive();
        pointerOn(xi, yi);
        // No button is down, so the move is a hover that looks for a handle, vertex or segment
        // instead of dragging one.
        v->shiftState = 0;
        ops.doMouseMove2(panel);
        paint();
    }
    // Uses the current cursor as the down point, so hover or pointerOn must have run. The shift
    // state stays set afterwards, which makes the following dragTo calls count as moves with the
    // button held.
    void press(plat::ui::TMouseButton b = plat::ui::TMouseButton::mbLeft) {
        v->downx = v->cursorx;
        v->downy = v->cursory;
        v->button = b;
        v->shiftState = b == plat::ui::TMouseButton::mbRight ? plat::ui::ssRight : plat::ui::ssLeft;
        ops.doMouseDown1(panel);
    }
    void dragTo(int32_t xi, int32_t yi) {
        pointerOn(xi, yi);
        ops.doMouseMove2(panel);
        paint();
    }
    void release() {
        ops.doMouseUp1(panel);
        // Cleared only after doMouseUp1, so that the handler still sees which button was in use.
        v->shiftState = 0;
        paint();
    }
    void click(int32_t xi, int32_t yi) {
        hover(xi, yi);
        press();
        release();
    }
    // A click on empty ground ends both edit modes.
    void clickAway() {
        // Pixel (2, 98) is world (902, 1952). Objects in tests that call this, and the handles
        // outside their boxes, have to stay clear of that spot, or the click would hit them and
        // edit mode would go on.
        click(2, 98);
        ASSERT_FALSE(sn.inEditMode);
    }
    void key(uint16_t k) {
        uint16_t code = k;
        ops.doKeyUp(panel, code, 0);
        paint();
    }
    [[nodiscard]] TPoint centreOf(const TRect& r) const {
        return TPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Returns the part of the newest undo entry that follows its first double space, or an empty
    // string when there are no entries.
    [[nodiscard]] std::string lastClue() {
        const plat::TStringList& list = bul->getList();
        if (list.count() == 0)
            return {};
        const std::string line = list[list.count() - 1];
        return line.substr(line.find("  ") + 2);
    }

    bool ownUnits = false;
    Tview* v = nullptr;
    Tbm24 base, live;
    TgobArray g;
    TliveMan lm;
    Tsnapper sn;
    std::unique_ptr<TbackUpLive> bul;
    TeditOps ops;
    // Members are built in the order they are declared, so each bitmap stands before the DC that
    // takes its address, and each DC before its canvas.
    plat::gfx::Bitmap shot{200, 100, plat::gfx::PixelFormat::Bgr24};
    plat::gfx::DC dc{&shot};
    plat::gfx::Canvas canvas{&dc};
    plat::gfx::Bitmap screen{200, 100, plat::gfx::PixelFormat::Bgr24};
    plat::gfx::DC screenDc{&screen};
    plat::gfx::Canvas screenCanvas{&screenDc};
    // The counters run on through a whole test, so tests that loop or check a single step note n
    // beforehand and compare the difference.
    EventCount liveRedraws, repaints, editModes, textBounds, vertexMoves, modified;
};

// A closed ring of five points, counterclockwise from the lower left, with the last repeating the
// first. Tests rely on this order: vertex 0 is the lower left corner and vertex 4 closes the ring.
Txyvalues square(double l, double b, double r, double t) {
    return {{l, b}, {r, b}, {r, t}, {l, t}, {l, b}};
}

TEST_F(EditPlus, TheMoveHandleMovesEveryVertexByThePointersStepInMetres) {
    // At half a metre a pixel, a drag of 10 pixels has to give 5 m, so a mix-up of pixels and
    // metres would show; at 1 m a pixel it would not.
    v->setmp(0.5);
    Tgob* gob = add(obPolygon, {square(990, 1990, 1010, 2010), square(992, 1992, 994, 1994)});
    const TpolyXyValues before = gob->xy;
    // Inside the polygon, away from its hole and its outline.
    enterPlus(*gob, {108, 42});
    // The centre is copied before the drag, because the paint after each step moves the handle
    // boxes along with the object.
    const TPoint handle = centreOf(ops.BRbox);
    hover(handle.x, handle.y);
    ASSERT_EQ(ops.editHit, 1);
    EXPECT_EQ(panel->hint(), "move");
    press();
    dragTo(handle.x + 4, handle.y);
    // The second position is also 10 pixels from the press, not a further 10. Adding both offsets
    // from the start would give 14 pixels, or 7 m, instead of the expected 5 m.
    dragTo(handle.x + 10, handle.y);
    release();
    // Both rings are compared, so the hole has to move together with the outline.
    for (std::size_t p = 0; p < before.size(); ++p)
        for (std::size_t k = 0; k < before[p].size(); ++k) {
            EXPECT_DOUBLE_EQ(gob->xy[p][k].x, before[p][k].x + 5) << p << " " << k;
            EXPECT_DOUBLE_EQ(gob->xy[p][k].y, before[p][k].y) << p << " " << k;
        }
    EXPECT_DOUBLE_EQ(gob->x1, 995);
    EXPECT_DOUBLE_EQ(gob->x2, 1015);
    EXPECT_EQ(lastClue(), "edit");
    EXPECT_TRUE(sn.inEditModePlus) << "a drag keeps edit mode plus";
}

// Dragging one corner of the bounding box scales the object while the opposite corner stays put.
// Pixel y runs downwards, so dy = 10 on the lower left handle lowers y1 from 1980 to 1970, and dx
// = 20 raises x1 from 960 to 980.
TEST_F(EditPlus, AStretchKeepsTheOppositeCornerAndIsRefusedBelowTheSnapDistance) {
    struct Case {
        const char* name;
        Txyvalues xy;
        int32_t type;
        int32_t handle; // 2 lower left, 3 upper right
        int32_t dx, dy; // pixels
        double x1, y1, x2, y2;
    };
    // At 1 m a pixel the snap distance is 5 m.
    const Case cases[] = {
        {"lower left in by 20 and down by 10", square(960, 1980, 1040, 2020), obPolygon, 2, 20, 10,
         980, 1970, 1040, 2020},
        {"lower left to 4 m wide: refused", square(960, 1980, 1040, 2020), obPolygon, 2, 76, 0, 960,
         1980, 1040, 2020},
        {"upper right out by 20 and up by 10", square(960, 1980, 1040, 2020), obPolygon, 3, 20, -10,
         960, 1980, 1060, 2030},
        {"upper right to 5 m high: refused", square(960, 1980, 1040, 2020), obPolygon, 3, 0, 35,
         960, 1980, 1040, 2020},
        {"a level line stretches along x only",
         {{960, 2000}, {1040, 2000}},
         obLine,
         3,
         20,
         -10,
         960,
         2000,
         1060,
         2000},
        {"a vertical line stretches along y only",
         {{1000, 1980}, {1000, 2020}},
         obLine,
         2,
         15,
         -10,
         1000,
         1990,
         1000,
         2020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Edit mode is ended before g.clear(), since the tool, the snapper and the live display
        // still refer to the object of the previous case.
        if (sn.inEditMode)
            clickAway();
        g.clear();
        Tgob* gob = add(c.type, TpolyXyValues{c.xy});
        enterPlus(*gob);
        const TPoint handle = centreOf(c.handle == 2 ? ops.BLbox : ops.TRbox);
        hover(handle.x, handle.y);
        ASSERT_EQ(ops.editHit, c.handle);
        EXPECT_EQ(panel->hint(), "stretch");
        press();
        dragTo(handle.x + c.dx, handle.y + c.dy);
        release();
        EXPECT_DOUBLE_EQ(gob->x1, c.x1);
        EXPECT_DOUBLE_EQ(gob->y1, c.y1);
        EXPECT_DOUBLE_EQ(gob->x2, c.x2);
        EXPECT_DOUBLE_EQ(gob->y2, c.y2);
        // A level or vertical line has a box of zero height or width, and dividing by that to get
        // a scale would leave infinite or NaN coordinates.
        for (const xyrec& p : gob->xy[0])
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
}

TEST_F(EditPlus, TurningThePointerAQuarterClockwiseTurnsTheObjectAQuarterClockwise) {
    // A square box puts the rotate handle on the diagonal through the centre: the pointer moves
    // from bearing 315 to bearing 45 degrees.
    Tgob* gob =
        add(obPolygon, {{{980, 1980}, {1020, 1980}, {1020, 2020}, {1000, 2010}, {980, 1980}}});
    enterPlus(*gob, {105, 55});
    const TPoint handle = centreOf(ops.TLbox);
    hover(handle.x, handle.y);
    ASSERT_EQ(ops.editHit, 4);
    EXPECT_EQ(panel->hint(), "rotate");
    press();
    // The stop at x = 100 is straight above the centre, so the bearing passes through north, from
    // 315 over 0 to 45 degrees. The turn has to come out as 90 degrees clockwise despite that
    // wrap.
    dragTo(100, handle.y);
    // Mirrors the handle's x about the centre at pixel 100, which gives bearing 45 at the same
    // distance from the centre.
    dragTo(200 - handle.x, handle.y);
    release();
    // Each vertex turns 90 degrees clockwise about (1000, 2000): (dx, dy) becomes (dy, -dx).
    const Txyvalues want{{980, 2020}, {980, 1980}, {1020, 1980}, {1010, 2000}, {980, 2020}};
    ASSERT_EQ(gob->xy[0].size(), want.size());
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_NEAR(gob->xy[0][k].x, want[k].x, 1e-9) << k;
        EXPECT_NEAR(gob->xy[0][k].y, want[k].y, 1e-9) << k;
    }
}

TEST_F(EditPlus, DraggingASegmentInsertsAVertexAndDraggingAVertexSnapsIt) {
    Tgob* other = add(obLine, {{{1040, 2030}, {1080, 2030}}});
    Tgob* gob = add(obLine, {{{960, 2000}, {1040, 2000}}});
    enterPlus(*gob);
    // One pixel below the line, which is within the snap distance. editU above 0 means the hit
    // lies along a segment, while 0 means it is on a vertex.
    hover(110, 51);
    ASSERT_TRUE(ops.editIsHit);
    EXPECT_GT(ops.editU, 0);
    press();
    dragTo(113, 45);
    dragTo(120, 30);
    release();
    // Two drag steps still add a single vertex: the first inserts it and the next moves it. It
    // ends where the pointer does, pixel (120, 30), which is (1020, 2020).
    ASSERT_EQ(gob->xy[0].size(), 3u);
    EXPECT_DOUBLE_EQ(gob->xy[0][1].x, 1020);
    EXPECT_DOUBLE_EQ(gob->xy[0][1].y, 2020);
    // The end vertex dragged near the point snaps onto it.
    hover(140, 50);
    ASSERT_TRUE(ops.editIsHit);
    EXPECT_EQ(ops.editU, 0);
    EXPECT_EQ(ops.editVertex, 2);
    press();
    // Pixel (138, 21) is (1038, 2029), about 2.2 m from the other line's end at (1040, 2030) and
    // so inside the 5 m snap distance.
    dragTo(138, 21);
    release();
    EXPECT_DOUBLE_EQ(gob->xy[0][2].x, other->xy[0][0].x);
    EXPECT_DOUBLE_EQ(gob->xy[0][2].y, other->xy[0][0].y);
}

TEST_F(EditPlus, ARightClickOnAVertexOpensTheCoordinateEditorAndTheReleaseEndsEditMode) {
    Tgob* gob = add(obPolygon, {square(960, 1980, 1040, 2020)});
    enterPlus(*gob);
    hover(60, 70);
    ASSERT_TRUE(ops.editIsHit);
    ASSERT_EQ(ops.editVertex, 0);
    std::string shown;
    // The script is handed over before the press because the editor is opened and closed within
    // it: the checks straight after press already expect the new coordinates. It fills in both
    // fields and clicks the middle of the OK button.
    hb->script([&] {
        auto* e = dynamic_cast<TcoordEdit*>(app->screen().activeForm());
        ASSERT_NE(e, nullptr);
        shown = e->xedit->gettext();
        e->xedit->setText("950.5");
        e->yedit->setText("1975");
        const TPoint p = e->okbut->clientToScreen({e->okbut->width() / 2, e->okbut->height() / 2});
        hb->click(p.x, p.y);
    });
    press(plat::ui::TMouseButton::mbRight);
    EXPECT_FALSE(ops.fdragging);
    EXPECT_NE(shown.find("960"), std::string::npos) << shown;
    EXPECT_DOUBLE_EQ(gob->xy[0][0].x, 950.5);
    EXPECT_DOUBLE_EQ(gob->xy[0][0].y, 1975);
    EXPECT_DOUBLE_EQ(gob->xy[0][4].x, 950.5) << "the closing vertex follows vertex 0";
    // Counted after the press, so that the one further event expected below belongs to the
    // release.
    const int32_t modesBefore = editModes.n;
    release();
    EXPECT_FALSE(sn.inEditMode);
    EXPECT_FALSE(sn.inEditModePlus);
    EXPECT_EQ(ops.editIndex, -1);
    EXPECT_EQ(sn.excludeIndex, -1);
    EXPECT_EQ(lm.excludeGob, nullptr);
    EXPECT_EQ(gob->state, 0);
    EXPECT_EQ(editModes.n, modesBefore + 1);
}

// A closed ring repeats its first vertex, so a triangle has four points. Deleting one of its
// corners leaves no area, so the ring goes as a whole, and the object goes with it if that was the
// outline. A line likewise needs two vertices.
TEST_F(EditPlus, DeleteOnAVertexKeepsEveryRingARealRing) {
    struct Case {
        const char* name;
        int32_t type;
        TpolyXyValues xy;
        TPoint at;      // a click on the line or inside the polygon
        int32_t xi, yi; // the vertex under the pointer
        int32_t objects;
        TpolyXyValues left;
    };
    const Txyvalues triangle{{960, 1980}, {1040, 1980}, {1000, 2020}, {960, 1980}};
    const Txyvalues hole{{990, 1990}, {1010, 1990}, {1000, 2005}, {990, 1990}};
    const Case cases[] = {
        {"vertex 0 of a triangle: the polygon goes",
         obPolygon,
         {triangle},
         {100, 50},
         60,
         70,
         0,
         {}},
        {"vertex 0 of a triangular hole: the hole goes",
         obPolygon,
         {square(950, 1960, 1050, 2040), hole},
         {130, 20},
         90,
         60,
         1,
         {square(950, 1960, 1050, 2040)}},
        {"vertex 0 of a square: the closing vertex follows",
         obPolygon,
         {square(960, 1980, 1040, 2020)},
         {100, 50},
         60,
         70,
         1,
         {{{1040, 1980}, {1040, 2020}, {960, 2020}, {1040, 1980}}}},
        {"an end of a two-vertex line: the line goes",
         obLine,
         {{{960, 2000}, {1040, 2000}}},
         {100, 50},
         140,
         50,
         0,
         {}},
        {"the middle of a line",
         obLine,
         {{{960, 2000}, {1000, 2020}, {1040, 2000}}},
         {80, 40},
         100,
         30,
         1,
         {{{960, 2000}, {1040, 2000}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case that deleted its object has already left edit mode, so only the others need the
        // click away, and they need it before the list is cleared.
        if (sn.inEditMode)
            clickAway();
        g.clear();
        // A bystander far from the pointer. It shows that only the edited object is removed, and
        // puts that object at index 1 rather than 0.
        add(obPoint, {{{1090, 2040}}});
        Tgob* gob = add(c.type, c.xy);
        enterPlus(*gob, c.at);
        const int32_t modesBefore = editModes.n;
        hover(c.xi, c.yi);
        ASSERT_TRUE(ops.editIsHit);
        ASSERT_EQ(ops.editU, 0);
        key(plat::ui::VK_DELETE);
        ASSERT_EQ(g.getcount(), 1 + c.objects);
        if (c.objects == 0) {
            EXPECT_EQ(ops.editIndex, -1);
            EXPECT_FALSE(sn.inEditMode);
            EXPECT_FALSE(sn.inEditModePlus);
            EXPECT_EQ(editModes.n, modesBefore + 1);
            EXPECT_EQ(ops.eg->getcount(), 0);
            // The object has left the list by now, so gob serves only as an address to search for
            // and must not be dereferenced.
            EXPECT_EQ(std::count(lm.visible().begin(), lm.visible().end(), gob), 0);
            EXPECT_EQ(sn.snapBox.gob, nullptr);
            continue;
        }
        EXPECT_EQ(gob->xy, c.left);
        // The vertex under the pointer is gone, so the hit is dropped and a further Delete can't
        // act on a stale vertex index.
        EXPECT_FALSE(ops.editIsHit);
        EXPECT_TRUE(sn.inEditModePlus);
        EXPECT_TRUE(bul->pending()) << "a delayed snapshot is asked for";
    }
}

// Away from a vertex, Delete leaves edit mode plus and is handled again as in edit mode, where
// with no vertex under the pointer it deletes the object in edit mode.
TEST_F(EditPlus, DeleteAwayFromAVertexLeavesEditModePlusAndDeletesTheObject) {
    Tgob* gob = add(obPolygon, {square(960, 1980, 1040, 2020)});
    enterPlus(*gob);
    // The middle of the top edge, 40 pixels from either corner, so that a segment is hit and not a
    // vertex.
    hover(100, 30);
    ASSERT_TRUE(ops.editIsHit);
    ASSERT_GT(ops.editU, 0) << "on a segment";
    ASSERT_NE(sn.snapType, 3);
    key(plat::ui::VK_DELETE);
    EXPECT_FALSE(sn.inEditModePlus);
    EXPECT_FALSE(sn.inEditMode);
    EXPECT_EQ(lm.excludeGob, nullptr) << "the live display no longer leaves anything out";
    EXPECT_EQ(g.getcount(), 0);
    EXPECT_EQ(ops.editIndex, -1);
}

TEST_F(EditPlus, EscEndsBothEditModes) {
    Tgob* gob = add(obPolygon, {square(960, 1980, 1040, 2020)});
    enterPlus(*gob);
    const int32_t modesBefore = editModes.n;
    key(plat::ui::VK_ESCAPE);
    EXPECT_FALSE(sn.inEditModePlus);
    EXPECT_FALSE(sn.inEditMode);
    EXPECT_EQ(gob->state, 0);
    EXPECT_EQ(ops.editIndex, -1);
    EXPECT_EQ(sn.excludeIndex, -1);
    EXPECT_EQ(lm.excludeGob, nullptr) << "the live display draws the object again";
    // Both modes end together, but the change is announced once.
    EXPECT_EQ(editModes.n, modesBefore + 1);
    EXPECT_EQ(g.getcount(), 1);
}

TEST_F(EditPlus, InsertAppendsACopyOfTheObject) {
    Tgob* gob = add(obPolygon, {square(960, 1980, 1040, 2020)});
    gob->fcaption = "Wood";
    gob->styleNumber = 7;
    enterPlus(*gob);
    key(plat::ui::VK_INSERT);
    ASSERT_EQ(g.getcount(), 2);
    // The copy is appended, so the original keeps its index and stays the object being edited,
    // with state 1 against 0 for the copy.
    Tgob* copy = g.slot(1);
    EXPECT_EQ(copy->xy, gob->xy);
    EXPECT_EQ(copy->caption(), "Wood");
    EXPECT_EQ(copy->styleNumber, 7);
    EXPECT_EQ(copy->state, 0);
    EXPECT_EQ(gob->state, 1);
    EXPECT_EQ(copy->seedx, seedNotComputed);
    EXPECT_NE(copy->uid, gob->uid) << "the copy is an object of its own";
    EXPECT_EQ(copy->index, 1u);
}

// The second vertex sets direction and size. The pointer ends (30, 40) from the first vertex, a
// distance of 50 against 30 before, so a tied height grows from 10 to 10 * 50 / 30. With the
// height kept, the length stays 30 along the direction (0.6, 0.8), which puts the vertex at (988,
// 2024).
TEST_F(EditPlus, ATwoVertexTextMovesByItsFirstVertexAndSizesByItsSecond) {
    struct Case {
        const char* name;
        int32_t tied; // property 7217; -1: absent
        int32_t vertex;
        Txyvalues after;
        double height;
    };
    // The text runs from (970, 2000) to (1000, 2000) with height 10; the pointer takes the
    // vertex to (1000, 2040).
    const Case cases[] = {
        {"first vertex: the whole text", -1, 0, {{1000, 2040}, {1030, 2040}}, 10},
        {"second vertex, height tied when absent", -1, 1, {{970, 2000}, {1000, 2040}}, 50.0 / 3},
        {"second vertex, height tied", 1, 1, {{970, 2000}, {1000, 2040}}, 50.0 / 3},
        {"second vertex, height kept", 0, 1, {{970, 2000}, {988, 2024}}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (sn.inEditMode)
            clickAway();
        g.clear();
        Tgob* text = add(obText, {{{970, 2000}, {1000, 2000}}});
        text->textheight = 10;
        text->fHjustify = 0;
        // With -1 the property is left unset, which is expected to behave like 1.
        if (c.tied >= 0)
            text->updateStyle(7217, c.tied);
        enterPlus(*text, {85, 50});
        const int32_t movesBefore = vertexMoves.n;
        const int32_t boundsBefore = textBounds.n;
        hover(c.vertex == 0 ? 70 : 100, 50);
        ASSERT_TRUE(ops.editIsHit);
        ASSERT_EQ(ops.editVertex, c.vertex);
        press();
        dragTo(100, 10);
        release();
        ASSERT_EQ(text->xy[0].size(), 2u);
        for (std::size_t k = 0; k < 2; ++k) {
            EXPECT_NEAR(text->xy[0][k].x, c.after[k].x, 1e-9) << k;
            EXPECT_NEAR(text->xy[0][k].y, c.after[k].y, 1e-9) << k;
        }
        EXPECT_NEAR(text->textheight, c.height, 1e-9);
        // onMoveVertex is raised for the single drag step of the second vertex, but not when the
        // first vertex moves the whole text.
        EXPECT_EQ(vertexMoves.n - movesBefore, c.vertex == 0 ? 0 : 1);
        EXPECT_GT(textBounds.n, boundsBefore);
        EXPECT_EQ(modified.last, text);
    }
    // Off its vertices a text not laid along them is not hit.
    hover(85, 50);
    EXPECT_FALSE(ops.editIsHit);
}

TEST_F(EditPlus, PaintsTheOutlineVerticesDashedBoxAndHandles) {
    // A triangle with its corners at pixels (60, 70), (140, 70) and (100, 30).
    Tgob* gob = add(obPolygon, {{{960, 1980}, {1040, 1980}, {1000, 2020}, {960, 1980}}});
    enterPlus(*gob);
    EXPECT_EQ(ops.editBox, (TRect{60, 30, 140, 70}));
    // Each handle is 8 pixels square and starts 4 pixels outside its corner of the box, so its
    // centre is 8 pixels out both ways: corner (140, 70) gives centre (148, 78).
    EXPECT_EQ(ops.BRbox, (TRect{144, 74, 152, 82}));
    EXPECT_EQ(ops.TRbox, (TRect{144, 18, 152, 26}));
    EXPECT_EQ(ops.BLbox, (TRect{48, 74, 56, 82}));
    EXPECT_EQ(ops.TLbox, (TRect{48, 18, 56, 26}));
    struct Px {
        const char* name;
        int32_t x, y;
        TColor colour;
    };
    const Px pixels[] = {
        {"a vertex", 100, 30, kRed},
        {"the vertex's square", 98, 31, kRed},
        {"below the vertex's square", 100, 34, kWhite},
        {"the outline", 80, 50, kBlue},
        {"inside", 100, 50, kWhite},
        {"the top-right handle", 148, 22, kRed},
        {"its frame", 144, 22, kBlack},
        {"the diamond's middle", 148, 78, kRed},
        {"outside the diamond", 145, 75, kWhite},
        {"the circle's middle", 52, 22, kRed},
        {"the lower-left handle", 52, 78, kRed},
    };
    for (const Px& p : pixels)
        EXPECT_EQ(shot.pixel(p.x, p.y), p.colour) << p.name;
    // The box's left edge between the corners: red dashes of 2 with gaps of 2.
    int32_t red = 0;
    // The rows stay between the corners at 30 and 70, and even y + 4 ends at 67. Equal colours 4
    // rows apart and different ones 2 rows apart fix the pattern without fixing where it starts;
    // 32 rows then hold 16 red ones.
    for (int32_t y = 32; y < 64; ++y) {
        const bool isRed = shot.pixel(60, y) == kRed;
        red += isRed ? 1 : 0;
        EXPECT_TRUE(isRed || shot.pixel(60, y) == kWhite) << y;
        EXPECT_EQ(isRed, shot.pixel(60, y + 4) == kRed) << y;
        EXPECT_NE(isRed, shot.pixel(60, y + 2) == kRed) << y;
    }
    EXPECT_EQ(red, 16);
    // The pointer on a vertex: a yellow dot and a red square round it.
    hover(140, 70);
    ASSERT_TRUE(ops.editIsHit);
    EXPECT_EQ(shot.pixel(140, 70), 0x00FFFF);
    // 8 pixels left of the vertex and 4 above it, so this is on the side of the larger square and
    // well outside the small one drawn at each vertex.
    EXPECT_EQ(shot.pixel(132, 66), kRed);
    // The handles are tested where the view control sits in its form.
    ops.extractBox = TRect{10, 20, 210, 120};
    ops.drawPlus(canvas, *gob);
    EXPECT_EQ(ops.BRbox, (TRect{154, 94, 162, 102}));
}

} // namespace
} // namespace qv::test::TeditOps_plus_test
