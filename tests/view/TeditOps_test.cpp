/*
 * Drives the edit tool with scripted pointer moves, presses, releases and keys, then compares the
 * objects in g, the snapper's state and the names of the stored undo snapshots with the expected
 * ones. A hover redraws the live display and lets the tool find what lies under the pointer; that
 * leaves a hit list and a snapType, which a later press, drag or key acts on. Tests that need hits
 * a hover would not give write the two by hand. The tool, the snapper and g live on between the
 * cases of a loop, so cases clear g and mostly leave edit mode before the next one.
 */
#include "SnapFixture.h"
#include "ToolManFixture.h"

#include "bitmap/Tbm24.h"
#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "foundation/Tunits.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "view/TbackUpLive.h"
#include "view/TeditOps.h"
#include "view/TliveMan.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"
#include "view/r_backUp.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::TeditOps_test {
namespace {

using plat::ui::TShiftState;

// The edit tool of a real tool manager over a 200 x 100 view at 1 m a pixel centred on
// (1000, 2000), with a real undo store, driven as the view control drives it. Positions are
// given in pixels; the live display paints each object's screen box into the object-id picture,
// as the drawing manager does with the object's own shape.
class EditTool : public ToolMan {
protected:
    // The base class goes first because the lines after it already use the undo store, the tool
    // manager and the panel.
    void SetUp() override {
        ToolMan::SetUp();
        bul->fg = &g;
        tm->liveMan->onDrawLiveGob = {this, &EditTool::drawLiveGob};
        tm->onRedrawLivelayer = {this, &EditTool::redrawLive};
        tm->settool(12);
        // The snap reach that the drags below are measured against: a pointer at (101, 50) is
        // pulled to a vertex at (104, 50), 3 pixels off, and one at (22, 21) to (20, 20), about
        // 2.2 pixels off.
        v().snapPixels = 3;
        v().setmp(1);
    }
    void drawLiveGob(plat::TObject* sender) { paintIdBox(*tm->liveMan, v(), sender); }
    void redrawLive(plat::TObject*) { redraw(); }
    Tview& v() { return *panel->view; }
    TeditOps& ops() { return *tm->editOps; }
    Tsnapper& sn() { return *tm->snapper; }
    // The world point at pixel (x, y).
    xyrec at(double x, double y) {
        xyrec p;
        v().worldXY(p.x, p.y, x, y);
        return p;
    }
    // The way back from world to screen, in whole pixels. Comparing through it hides differences
    // below a pixel, so tests that need two vertices to be truly the same compare the world points
    // instead.
    TPoint px(const xyrec& p) {
        TPoint q;
        v().screenXY(p.x, p.y, q.x, q.y);
        return q;
    }
    Txyvalues pixels(const std::vector<TPoint>& pts) {
        Txyvalues xy;
        for (const TPoint& p : pts)
            xy.push_back(at(p.x, p.y));
        return xy;
    }
    Tgob* add(int32_t type, const std::vector<TPoint>& pts) {
        Tgob* gob = g.add(type, pixels(pts));
        gob->updateBounds();
        g.updateBounds();
        return gob;
    }
    // Sets the pixel and the world position together, since the tool may read either. The pixel is
    // also kept in raw, which the snap cannot change, so that press() can still tell where the
    // hand was.
    void cursorAt(int32_t x, int32_t y) {
        raw = TPoint{x, y};
        v().cursorx = x;
        v().cursory = y;
        v().worldXY(v().worldx, v().worldy, x, y);
    }
    // The live display's redraw, as the drawing manager runs it on the tool manager's request.
    void redraw() { tm->liveMan->RedrawLive(); }
    // The pointer moves to the pixel with no button held.
    void hover(int32_t x, int32_t y, TShiftState shift = 0) {
        // The redraw has to come before the move: the hit test reads the object-id picture, and
        // objects added or changed since the last redraw are not yet in it.
        redraw();
        v().shiftState = shift;
        cursorAt(x, y);
        ops().doMouseMove2(panel);
    }
    void press(TShiftState shift = 0,
               plat::ui::TMouseButton button = plat::ui::TMouseButton::mbLeft) {
        // The button is reported twice, as a bit in the shift state next to any held Shift key and
        // as the button itself.
        v().shiftState = shift | (button == plat::ui::TMouseButton::mbRight ? plat::ui::ssRight
                                                                            : plat::ui::ssLeft);
        v().button = button;
        // The press is where the hand is; the cursor may have been pulled by the snap.
        v().downx = raw.x;
        v().downy = raw.y;
        ops().doMouseDown1(panel);
    }
    // Leaves the shift state as press() set it, so the button and a held Shift key stay down
    // through the drag and the release, until the next hover() overwrites them.
    void dragTo(int32_t x, int32_t y) {
        cursorAt(x, y);
        ops().doMouseMove2(panel);
    }
    void release() { ops().doMouseUp1(panel); }
    void click(int32_t x, int32_t y) {
        hover(x, y);
        press();
        release();
    }
    // A key carries no position. What it acts on is whatever the last hover(), or fakeHit() with
    // snappedTo(), left in the hit list and the snapper.
    void key(uint16_t k, TShiftState shift = 0) {
        uint16_t code = k;
        ops().doKeyUp(panel, code, shift);
    }
    std::vector<TPoint> screenPart(const Tgob& gob, std::size_t part = 0) {
        std::vector<TPoint> out;
        for (const xyrec& p : gob.xy[part])
            out.push_back(px(p));
        return out;
    }
    // A hit record as the snapper's hit test leaves it.
    Thitrec& fakeHit(int32_t index, int32_t loop, int32_t vertex, int32_t hittype, double u = 0) {
        // Adds to the list without emptying it, so two calls give two hits in that order. The
        // index, loop and vertex must exist, as nothing here checks them.
        Thitrec& h = g.hits().item(g.hits().add());
        h.index = index;
        h.loop = loop;
        h.vertex = vertex;
        h.hittype = hittype;
        h.u = u;
        Tgob* gob = g.getItem(index);
        h.obType = gob->obType();
        const Txyvalues& part = gob->xy[static_cast<std::size_t>(loop)];
        const xyrec& a = part[static_cast<std::size_t>(vertex)];
        // The hit lies the fraction u of the way from its vertex to the next. With u = 0.5 on
        // vertex 0 of a line from (20, 50) to (60, 50) it is at pixel (40, 50). For the last
        // vertex the next one is clamped to itself, so the hit stays on the vertex instead of
        // reading past the end.
        const xyrec& b = part[std::min(part.size() - 1, static_cast<std::size_t>(vertex) + 1)];
        h.x = a.x + u * (b.x - a.x);
        h.y = a.y + u * (b.y - a.y);
        return h;
    }
    // Call it after fakeHit(), because the snapped object is taken from the first hit in the list;
    // with an empty list the index becomes -1. A hover() after it would run the real hit test
    // again.
    void snappedTo(int32_t kind) {
        sn().snapType = kind;
        sn().snapG = &g;
        sn().snapIndex = g.hits().count() > 0 ? g.hits().item(0).index : -1;
    }

    TPoint raw{};
};

TEST_F(EditTool, SelectingTheToolWiresItAndReadsTheInfluenceRange) {
    const std::string file = r_backUp::configFolder() + "tool options.ini";
    struct Case {
        const char* ini;
        int32_t range;
    };
    // A negative range and one that is no number both have to end as 0.
    for (const Case& c : {Case{"[options]\ndrag influence range=50\n", 50},
                          Case{"[options]\ndrag influence range=-7\n", 0},
                          Case{"[options]\ndrag influence range=lots\n", 0}}) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before TQVini opens it on the next line.
        std::ofstream(file) << c.ini;
        tm->toolsini = std::make_unique<TQVini>(file);
        tm->settool(12);
        EXPECT_EQ(ops().edgeRange, c.range) << c.ini;
    }
    // The snapper holds a pointer to the tool's own point, not a point of its own, so both work on
    // the same coordinates.
    EXPECT_EQ(sn().pxy, &ops().xy);
    const std::string& help = tm->fhelp;
    EXPECT_EQ(std::count(help.begin(), help.end(), '\r'), 4);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for the first words of the help.
    EXPECT_EQ(help.rfind("Click and drag on a vertex, text object, or caption to move it.", 0), 0u);
    EXPECT_NE(help.find("\rClick on an object, without dragging, to put it into \"edit mode\"."),
              std::string::npos);
}

TEST_F(EditTool, APressAndReleaseWithoutADragLeavesTheVertexUnlessShiftWasHeld) {
    struct Case {
        TShiftState shift;
        TPoint expected;
    };
    // The same one-pixel move ends differently: without Shift the release puts the vertex back at
    // (100, 50), with Shift it stays where the snap pulled it, at (104, 50).
    for (const Case& c : {Case{0, {100, 50}}, Case{plat::ui::ssShift, {104, 50}}}) {
        g.clear();
        Tgob* line = add(obLine, {{20, 50}, {100, 50}});
        add(obLine, {{104, 50}, {150, 90}});
        hover(100, 50);
        // In these tests a hover over a line's or ring's vertex gives snapType 3 and one over a
        // line's segment gives 4. Asserting it first keeps a failed hit test from looking like a
        // failed drag.
        ASSERT_EQ(sn().snapType, 3);
        press(c.shift);
        // One pixel on, the pointer is pulled onto the other line's vertex.
        dragTo(101, 50);
        // The vertex has already moved while the button is down, so the unshifted case shows the
        // release undoing a move, not a move that never took place.
        ASSERT_EQ(px(line->xy[0][1]), (TPoint{104, 50})) << int(c.shift);
        release();
        EXPECT_EQ(px(line->xy[0][1]), c.expected) << int(c.shift);
        EXPECT_EQ(line->xy[0].size(), 2u);
        // A release without a drag can count as a click and put the line into edit mode, so the
        // mode is left before the next case clears g.
        ops().doQuitEdit();
    }
}

TEST_F(EditTool, ASegmentDragInsertsAVertexAndAClickTakesItOutAgain) {
    struct Case {
        TPoint to;
        std::size_t vertices;
    };
    // The press inserts a vertex at (60, 50) in both cases. Dragging it to (60, 80) keeps it,
    // while (61, 51) is too near to count as a drag, so the release removes it and two vertices
    // remain.
    for (const Case& c : {Case{{60, 80}, 3u}, Case{{61, 51}, 2u}}) {
        g.clear();
        Tgob* line = add(obLine, {{20, 50}, {100, 50}});
        hover(60, 50);
        ASSERT_EQ(sn().snapType, 4);
        press();
        EXPECT_EQ(line->xy[0].size(), 3u) << "the press inserts the vertex";
        dragTo(c.to.x, c.to.y);
        release();
        ASSERT_EQ(line->xy[0].size(), c.vertices);
        if (c.vertices == 3) {
            EXPECT_EQ(px(line->xy[0][1]), c.to);
        }
        ops().doQuitEdit();
    }
    // The undo store is not cleared between the cases, so this covers both: the real drag stored
    // one snapshot and the click added none.
    EXPECT_EQ(clues(), std::vector<std::string>{"edit"});
}

// Inserting on the lower segment first would push the upper hit's vertex index from 2 to 3 and put
// its new vertex on the wrong segment. Working downwards leaves the indexes still to be used
// valid.
TEST_F(EditTool, SegmentHitsOnOnePartAreInsertedFromTheHighestVertexDown) {
    Tgob* line = add(obLine, {{20, 50}, {60, 50}, {100, 50}, {140, 50}});
    fakeHit(0, 0, 0, 2, 0.5);
    fakeHit(0, 0, 2, 2, 0.5);
    snappedTo(4);
    // Moves the cursor without hover(), which would replace the two faked hits.
    cursorAt(40, 50);
    press();
    ASSERT_EQ(line->xy[0].size(), 6u);
    ASSERT_EQ(ops().hits->count(), 2);
    // After both insertions the line runs 20, 40, 60, 100, 120, 140, so the hits must name
    // vertices 1 and 4. The upper one went in at 3 and has to be moved on by the insertion below
    // it.
    for (int32_t k = 0; k < 2; ++k) {
        const Thitrec& h = ops().hits->item(k);
        EXPECT_TRUE(h.isNewVertex);
        EXPECT_EQ(line->xy[0][static_cast<std::size_t>(h.vertex)], (xyrec{h.x, h.y})) << k;
    }
    release();
    // The release comes without a drag, so both inserted vertices go again.
    EXPECT_EQ(screenPart(*line), (std::vector<TPoint>{{20, 50}, {60, 50}, {100, 50}, {140, 50}}));
}

TEST_F(EditTool, ADraggedLineEndClosesOnItsStartOrSharesAPointWithASegment) {
    Tgob* line = add(obLine, {{20, 20}, {100, 20}, {100, 80}});
    Tgob* other = add(obLine, {{150, 0}, {150, 99}});
    hover(100, 80);
    press();
    dragTo(22, 21);
    EXPECT_EQ(sn().snapType, 1);
    release();
    // Compared as world points, not pixels: the end must take over the start's exact coordinates
    // for the line to be closed, and being near is not enough.
    EXPECT_EQ(line->xy[0].back(), line->xy[0].front());

    hover(100, 20);
    press();
    // One pixel beside the other line, whose x is 150, so the snap puts the vertex on that line at
    // (150, 60). The release then inserts the same point into the other line.
    dragTo(151, 60);
    EXPECT_EQ(sn().snapType, 4);
    release();
    ASSERT_EQ(other->xy[0].size(), 3u);
    EXPECT_EQ(other->xy[0][1], line->xy[0][1]) << "both objects hold the dropped point";
    EXPECT_EQ(px(line->xy[0][1]), (TPoint{150, 60}));
}

TEST_F(EditTool, TheInfluenceRangeDragsNearbyVerticesWithAFallingWeight) {
    struct Case {
        TShiftState shift;
        bool otherMoves;
    };
    // Without Shift the range reaches vertices of other objects too; with Shift held it stays on
    // the dragged line.
    for (const Case& c : {Case{0, true}, Case{plat::ui::ssShift, false}}) {
        g.clear();
        ops().edgeRange = 50;
        Tgob* line = add(obLine, {{20, 50}, {45, 50}, {70, 50}, {120, 50}});
        Tgob* other = add(obLine, {{60, 60}, {60, 95}});
        hover(70, 50, c.shift);
        ASSERT_EQ(sn().snapType, 3);
        press(c.shift);
        dragTo(70, 80);
        release();
        // The drag is 30 pixels down. The vertex 25 pixels away has half the weight and moves 15,
        // from 50 to 65; the ones at 20 and 120 are exactly 50 away, where the weight has reached
        // 0.
        EXPECT_EQ(screenPart(*line), (std::vector<TPoint>{{20, 50}, {45, 65}, {70, 80}, {120, 50}}))
            << "25 pixels away moves half as far, 50 pixels away not at all";
        EXPECT_EQ(!(px(other->xy[0][0]) == TPoint{60, 60}), c.otherMoves) << int(c.shift);
        // This vertex is about 46 pixels from the dragged one, just inside the range of 50, and
        // must still end on the same pixel. A weight falling in a straight line would shift it by
        // about 2 pixels.
        EXPECT_EQ(px(other->xy[0][1]), (TPoint{60, 95}));
        ops().doQuitEdit();
    }
}

// A ring stores its first vertex again as its last, so this square has five entries and the drag
// has to move entries 0 and 4 together, whichever of them the hit names.
TEST_F(EditTool, ARingsClosingVertexFollowsVertexZeroInEveryDrag) {
    struct Case {
        const char* name;
        int32_t range;
        TShiftState shift;
        bool hitOnClosingVertex;
    };
    const std::vector<Case> cases = {
        {"plain drag", 0, 0, false},
        {"hit named on the closing vertex", 0, 0, true},
        {"influence range", 40, 0, false},
        {"influence range along the part", 40, plat::ui::ssShift, true}};
    for (const Case& c : cases) {
        g.clear();
        // With a range of 40 the square's other corners, 60 pixels and more from the dragged one,
        // stay out of reach, so the cases differ only in how the closing vertex is treated.
        ops().edgeRange = c.range;
        Tgob* ring = add(obPolygon, {{50, 20}, {150, 20}, {150, 80}, {50, 80}, {50, 20}});
        hover(50, 20, c.shift);
        ASSERT_EQ(sn().snapType, 3) << c.name;
        // Changed between the hover and the press, because the press takes the hits over for the
        // drag.
        if (c.hitOnClosingVertex)
            g.hits().item(0).vertex = 4;
        press(c.shift);
        dragTo(40, 10);
        release();
        ASSERT_EQ(ring->xy[0].size(), 5u) << c.name;
        EXPECT_EQ(px(ring->xy[0][0]), (TPoint{40, 10})) << c.name;
        EXPECT_EQ(ring->xy[0][4], ring->xy[0][0]) << c.name;
        ops().doQuitEdit();
    }
}

TEST_F(EditTool, AClickStartsEditModeASecondOnTheLineEditModePlusAClickElsewhereEndsIt) {
    struct Seen {
        int32_t n = 0;
        void on(plat::TObject*) { ++n; }
    } seen;
    ops().onEditMode = {&seen, &Seen::on};
    Tgob* line = add(obLine, {{20, 50}, {100, 50}});
    // Its inside and its outline are clicked separately below, and the two must act differently.
    Tgob* poly = add(obPolygon, {{120, 10}, {190, 10}, {190, 90}, {120, 90}, {120, 10}});
    click(60, 50);
    EXPECT_TRUE(sn().inEditMode);
    EXPECT_EQ(ops().editIndex, 0);
    EXPECT_EQ(line->state, 1);
    EXPECT_EQ(seen.n, 1);
    ASSERT_EQ(ops().eg->count(), 1);
    EXPECT_EQ(line->xy[0].size(), 2u) << "the click left no vertex behind";
    click(60, 50);
    EXPECT_TRUE(sn().inEditModePlus);
    EXPECT_EQ(tm->liveMan->excludeGob, line);
    // Edit mode plus is taken back by hand, with the line shown again, so that the next clicks
    // start from plain edit mode.
    sn().inEditModePlus = false;
    tm->liveMan->excludeGob = nullptr;
    // The polygon's outline is no way into edit mode; its inside is.
    click(190, 50);
    EXPECT_FALSE(sn().inEditMode);
    EXPECT_EQ(line->state, 0);
    EXPECT_EQ(poly->state, 0);
    click(150, 50);
    EXPECT_TRUE(sn().inEditMode);
    EXPECT_EQ(poly->state, 1);
    ops().doQuitEdit();
    EXPECT_FALSE(sn().inEditMode);
    EXPECT_EQ(poly->state, 0);
    EXPECT_EQ(ops().editIndex, -1);
    EXPECT_TRUE(clues().empty()) << "clicks store no snapshot";
}

// What is left decides the result. A line needs two vertices and a ring three distinct ones: a
// triangle stored as four points would keep only two corners, so the object goes. A hole that gets
// too small goes alone and leaves the outer ring.
TEST_F(EditTool, DeleteRemovesVerticesRingsAndObjectsItLeavesTooSmall) {
    struct Case {
        const char* name;
        int32_t type;
        std::vector<std::vector<TPoint>> parts;
        TPoint pointer;
        int32_t objectsLeft;
        // The vertex count of each remaining part, closing vertex included. It is looked at only
        // when an object is left.
        std::vector<std::size_t> sizes;
        std::vector<std::string> clues;
    };
    // Each deletion is one undo step: the delayed save that follows the immediate one finds
    // nothing new to store.
    const std::vector<Case> cases = {
        {"an end of a two-vertex line",
         obLine,
         {{{20, 50}, {100, 50}}},
         {100, 50},
         0,
         {},
         {"vertex"}},
        {"a line's middle vertex",
         obLine,
         {{{20, 50}, {60, 20}, {100, 50}}},
         {60, 20},
         1,
         {2},
         {"vertex"}},
        {"a triangle's vertex",
         obPolygon,
         {{{20, 20}, {100, 20}, {60, 80}, {20, 20}}},
         {100, 20},
         0,
         {},
         {"vertex"}},
        {"a hole's vertex takes the hole",
         obPolygon,
         {{{10, 10}, {190, 10}, {190, 90}, {10, 90}, {10, 10}},
          {{50, 30}, {100, 30}, {75, 70}, {50, 30}}},
         {100, 30},
         1,
         {5},
         {"vertex"}},
        {"a square's vertex 0 moves the closing vertex",
         obPolygon,
         {{{20, 20}, {100, 20}, {100, 80}, {20, 80}, {20, 20}}},
         {20, 20},
         1,
         {4},
         {"vertex"}},
        {"nothing under the pointer", obLine, {{{20, 50}, {100, 50}}}, {150, 90}, 1, {2}, {}},
    };
    for (const Case& c : cases) {
        g.clear();
        // Emptied for each case so that the snapshot names compared at the end come from this
        // deletion alone.
        bul->clear();
        TpolyXyValues parts;
        for (const auto& part : c.parts)
            parts.push_back(pixels(part));
        g.add(c.type, parts)->updateBounds();
        hover(c.pointer.x, c.pointer.y);
        key(plat::ui::VK_DELETE);
        ASSERT_EQ(g.count(), c.objectsLeft) << c.name;
        if (c.objectsLeft > 0) {
            Tgob& gob = *g.getItem(0);
            ASSERT_EQ(gob.xy.size(), c.sizes.size()) << c.name;
            for (std::size_t i = 0; i < c.sizes.size(); ++i)
                EXPECT_EQ(gob.xy[i].size(), c.sizes[i]) << c.name;
            // Deleting vertex 0 of the square makes (100, 20) the first vertex, so the last entry
            // must become (100, 20) as well or the ring would be open.
            if (c.type == obPolygon) {
                EXPECT_EQ(gob.xy[0].front(), gob.xy[0].back()) << c.name;
            }
        }
        EXPECT_EQ(clues(), c.clues) << c.name;
        // Hits name vertices by index, which a deletion shifts, so the list and the snap are
        // emptied and a second key press cannot act on outdated ones.
        EXPECT_EQ(g.hits().count(), 0);
        EXPECT_EQ(sn().snapType, 0);
    }
}

TEST_F(EditTool, DeleteTakesEachVertexOnceFromTheHighestDown) {
    Tgob* line = add(obLine, {{20, 50}, {50, 50}, {80, 50}, {110, 50}, {140, 50}});
    // The same vertex in the hover list and the dragged list.
    hover(80, 50);
    press();
    // The button is still down, so the vertex stands in two lists. Were it deleted once for each,
    // the vertex at 110 would move into its index and go too.
    key(plat::ui::VK_DELETE);
    release();
    EXPECT_EQ(screenPart(*line), (std::vector<TPoint>{{20, 50}, {50, 50}, {110, 50}, {140, 50}}));
    // Two vertices of one part, listed lowest first.
    fakeHit(0, 0, 1, 4);
    // The line now runs 20, 50, 110, 140. Deleting index 1 first would make index 2 mean the
    // vertex at 140 and leave 20 and 110; from the top down, 110 and then 50 go.
    fakeHit(0, 0, 2, 4);
    snappedTo(3);
    key(plat::ui::VK_DELETE);
    EXPECT_EQ(screenPart(*line), (std::vector<TPoint>{{20, 50}, {140, 50}}));
}

TEST_F(EditTool, DeleteInEditModeDeletesTheObjectThroughTheDeleteEvent) {
    struct Seen {
        TgobArray* g;
        int32_t count = -1;
        void on(plat::TObject*) { count = g->count(); }
    } seen{&g};
    sn().onDelete = {&seen, &Seen::on};
    add(obLine, {{20, 50}, {100, 50}});
    Tgob* point = g.addPoint(at(150, 50).x, at(150, 50).y);
    point->updateBounds();
    ops().intoEditMode(*point);
    ASSERT_EQ(ops().editIndex, 1);
    // Empty ground, 20 pixels below the line, so that Delete means the object in edit mode and not
    // a vertex under the pointer.
    hover(60, 70);
    key(plat::ui::VK_DELETE);
    EXPECT_EQ(seen.count, 2) << "raised while the object is still there";
    EXPECT_EQ(g.count(), 1) << "gone also without an editor to delete it";
    EXPECT_FALSE(sn().inEditMode);
    EXPECT_EQ(ops().editIndex, -1);
    EXPECT_EQ(clues(), std::vector<std::string>{"vertex"});
}

TEST_F(EditTool, InsertDuplicatesThePointInEditMode) {
    Tgob* point = g.addPoint(at(150, 50).x, at(150, 50).y);
    point->fcaption = "well";
    point->updateBounds();
    ops().intoEditMode(*point);
    key(plat::ui::VK_INSERT);
    ASSERT_EQ(g.count(), 2);
    Tgob& copy = *g.getItem(1);
    EXPECT_EQ(copy.xy, point->xy);
    EXPECT_EQ(copy.caption(), "well");
    // The copy takes over points and caption but not the edit state, so the original stays the one
    // object being edited.
    EXPECT_EQ(copy.state, 0);
    EXPECT_EQ(copy.index, 1u);
    EXPECT_EQ(point->state, 1);
    EXPECT_TRUE(sn().inEditMode);
}

TEST_F(EditTool, CCutsALineOrOpensARing) {
    struct Case {
        const char* name;
        int32_t type;
        std::vector<TPoint> part;
        TPoint pointer;
        // The objects afterwards: type and screen vertices.
        std::vector<std::pair<int32_t, std::vector<TPoint>>> result;
    };
    // Closed, with the first corner repeated at the end. An opened ring is expected to keep these
    // five entries.
    const std::vector<TPoint> square{{20, 20}, {100, 20}, {100, 80}, {20, 80}, {20, 20}};
    // A cut point belongs to both pieces, so a cut at (60, 50) ends one line and starts the other
    // there. Opening a ring at vertex 2 starts the new line at (100, 80), runs once round and ends
    // there again. A line's end and the inside of a ring offer nothing to cut.
    const std::vector<Case> cases = {
        {"a line's end",
         obLine,
         {{20, 50}, {60, 50}, {100, 50}},
         {100, 50},
         {{obLine, {{20, 50}, {60, 50}, {100, 50}}}}},
        {"a line's middle vertex",
         obLine,
         {{20, 50}, {60, 50}, {100, 50}},
         {60, 50},
         {{obLine, {{20, 50}, {60, 50}}}, {obLine, {{60, 50}, {100, 50}}}}},
        {"a line's segment",
         obLine,
         {{20, 50}, {100, 50}},
         {40, 50},
         {{obLine, {{20, 50}, {40, 50}}}, {obLine, {{40, 50}, {100, 50}}}}},
        {"a ring's vertex 0", obPolygon, square, {20, 20}, {{obLine, square}}},
        {"inside a ring", obPolygon, square, {60, 50}, {{obPolygon, square}}},
        {"a ring's vertex 2",
         obPolygon,
         square,
         {100, 80},
         {{obLine, {{100, 80}, {20, 80}, {20, 20}, {100, 20}, {100, 80}}}}},
    };
    for (const Case& c : cases) {
        g.clear();
        bul->clear();
        Tgob* gob = add(c.type, c.part);
        // Any value other than the default would do; it shows that the pieces inherit the style of
        // the object they came from.
        gob->styleNumber = 7;
        hover(c.pointer.x, c.pointer.y);
        key('C');
        ASSERT_EQ(g.count(), int32_t(c.result.size())) << c.name;
        for (std::size_t i = 0; i < c.result.size(); ++i) {
            Tgob& out = *g.getItem(int32_t(i));
            EXPECT_EQ(out.obType(), c.result[i].first) << c.name;
            EXPECT_EQ(screenPart(out), c.result[i].second) << c.name << " object " << i;
            EXPECT_EQ(out.styleNumber, 7) << c.name;
        }
        // A cut shows as a second object or, for an opened ring, as one object whose type went
        // from polygon to line. Without either no snapshot may be stored.
        const bool changed = c.result.size() > 1 || c.result[0].first != c.type;
        EXPECT_EQ(clues(),
                  changed ? std::vector<std::string>{"cut with line"} : std::vector<std::string>{})
            << c.name;
    }
}

// The first cut, at vertex 1, leaves the line with two vertices, so the second hit's index 2 no
// longer exists on it. One cut for each object and key press gives two lines, not three.
TEST_F(EditTool, CCutsAnObjectOnceAKeyPress) {
    Tgob* line = add(obLine, {{20, 50}, {60, 50}, {100, 50}, {140, 50}});
    fakeHit(0, 0, 1, 6);
    fakeHit(0, 0, 2, 6);
    snappedTo(3);
    key('C');
    ASSERT_EQ(g.count(), 2);
    EXPECT_EQ(screenPart(*line), (std::vector<TPoint>{{20, 50}, {60, 50}}));
    EXPECT_EQ(screenPart(*g.getItem(1)), (std::vector<TPoint>{{60, 50}, {100, 50}, {140, 50}}));
}

TEST_F(EditTool, JClosesALineOverOneEndAndJoinsTwoLinesOverTwoEnds) {
    // One end: a line with three distinct vertices closes; two vertices are too few.
    Tgob* open = add(obLine, {{20, 20}, {100, 20}, {100, 80}});
    hover(100, 80);
    key('J');
    EXPECT_EQ(open->obType(), obPolygon);
    // Closing appends a copy of the first vertex, so three vertices become four entries.
    EXPECT_EQ(screenPart(*open), (std::vector<TPoint>{{20, 20}, {100, 20}, {100, 80}, {20, 20}}));
    EXPECT_TRUE(clues().empty()) << "closing stores no snapshot";
    g.clear();
    Tgob* stub = add(obLine, {{20, 20}, {100, 20}});
    hover(100, 20);
    key('U');
    EXPECT_EQ(stub->obType(), obLine);

    // Two ends under the pointer: the second line joins the first and goes.
    g.clear();
    Tgob* first = add(obLine, {{20, 50}, {60, 50}});
    // This line meets the first with its last vertex, so joining has to turn it round, and the
    // shared point (60, 50) is kept once.
    add(obLine, {{100, 90}, {60, 50}});
    hover(60, 50);
    ASSERT_EQ(g.hits().count(), 2);
    key('J');
    ASSERT_EQ(g.count(), 1);
    EXPECT_EQ(screenPart(*first), (std::vector<TPoint>{{20, 50}, {60, 50}, {100, 90}}));
    EXPECT_EQ(clues(), std::vector<std::string>{"join lines"});

    // Both hits on the two ends of one line close it rather than join it with itself.
    g.clear();
    Tgob* loop = add(obLine, {{20, 50}, {60, 10}, {100, 50}, {22, 50}});
    fakeHit(0, 0, 0, 6 + 8);
    fakeHit(0, 0, 3, 6 + 16);
    snappedTo(3);
    key('J');
    ASSERT_EQ(g.count(), 1);
    EXPECT_EQ(loop->obType(), obPolygon);
    // The end at (22, 50) is near the start but is not merged with it: the four vertices stay and
    // a copy of the first is added as the fifth.
    EXPECT_EQ(loop->xy[0].size(), 5u);
    EXPECT_EQ(loop->xy[0].front(), loop->xy[0].back());
}

TEST_F(EditTool, TheEndOfADragIsAMinorEditSnapshot) {
    add(obLine, {{20, 50}, {100, 50}});
    hover(100, 50);
    press();
    dragTo(120, 70);
    release();
    // Right after the release the snapshot is still waiting to be stored.
    EXPECT_TRUE(bul->pending()) << "minor and delayed";
    EXPECT_EQ(clues(), std::vector<std::string>{"edit"});
}

} // namespace
} // namespace qv::test::TeditOps_test

namespace qv::test::TeditOps_test {
namespace {

TEST_F(EditTool, APointOrATextBodyIsDraggedWhole) {
    struct Case {
        const char* name;
        int32_t type;
        std::vector<TPoint> at;
        TPoint grab;
        int32_t kind;
    };
    const std::vector<Case> cases = {
        {"point", obPoint, {{150, 50}}, {150, 50}, 15},
        {"text", obText, {{120, 50}, {170, 50}}, {140, 45}, 9},
    };
    for (const Case& c : cases) {
        g.clear();
        bul->clear();
        Tgob* gob = add(c.type, c.at);
        // The box is raised after add() has computed the bounds, which would otherwise overwrite
        // it. World y grows upwards, so 10 more covers screen y 40 to 50, and the grab at (140,
        // 45) falls inside.
        if (c.type == obText) {
            // Its body: the box the live display draws it in.
            gob->y2 = gob->y2 + 10;
        }
        hover(c.grab.x, c.grab.y);
        ASSERT_EQ(sn().snapType, c.kind) << c.name;
        press();
        dragTo(c.grab.x + 2, c.grab.y);
        if (c.type == obPoint) {
            EXPECT_EQ(px(gob->xy[0][0]), c.at[0]) << "a point stays within the snap distance";
        }
        // The object ends exactly (10, -10) from its start, so the shift is measured from the
        // press and the first 2 pixels, which left the point in place, are not lost.
        dragTo(c.grab.x + 10, c.grab.y - 10);
        release();
        for (std::size_t i = 0; i < c.at.size(); ++i)
            EXPECT_EQ(px(gob->xy[0][i]), (TPoint{c.at[i].x + 10, c.at[i].y - 10})) << c.name;
        EXPECT_EQ(clues(), std::vector<std::string>{"edit"}) << c.name;
        EXPECT_FALSE(sn().inEditMode) << c.name << ": a drag is no click";
    }
}

TEST_F(EditTool, ARightClickFinishesTheEditOrOpensTheMenu) {
    struct Seen {
        std::vector<std::string> names;
        void finish(plat::TObject*) { names.push_back("finish"); }
        void menu(plat::TObject*) { names.push_back("menu"); }
    } seen;
    sn().onFinishEdit = {&seen, &Seen::finish};
    tm->onRightClick = {&seen, &Seen::menu};
    Tgob* line = add(obLine, {{20, 50}, {100, 50}});
    hover(60, 50);
    press(0, plat::ui::TMouseButton::mbRight);
    release();
    // The same right click is made twice, without and with an object in edit mode. It first opens
    // the menu and then finishes the edit, never both.
    ops().intoEditMode(*line);
    hover(60, 50);
    press(0, plat::ui::TMouseButton::mbRight);
    release();
    EXPECT_EQ(seen.names, (std::vector<std::string>{"menu", "finish"}));
    EXPECT_EQ(g.hits().count(), 0);
    EXPECT_EQ(line->xy[0].size(), 2u) << "a right press inserts nothing";
}

TEST_F(EditTool, PaintingShowsTheEditedObjectTheHoveredVertexAndTheInfluenceRange) {
    const auto pixel = [&](int32_t x, int32_t y) {
        Tbgr c;
        tm->topbm->getPixel(x, y, c);
        return c;
    };
    const Tbgr white{255, 255, 255};
    // A white base makes every change of colour in the top bitmap the work of the tool's own
    // painting.
    tm->basebm->fillAll(white);
    add(obLine, {{20, 50}, {60, 50}, {100, 50}, {100, 90}});
    hover(150, 20);
    ops().doPaint2(panel);
    EXPECT_EQ(pixel(60, 45), white) << "nothing while nothing is edited";

    click(40, 50);
    ASSERT_TRUE(sn().inEditMode);
    ops().edgeRange = 30;
    hover(100, 50);
    ASSERT_EQ(sn().snapType, 3);
    ops().doPaint2(panel);
    // Five pixels above the first segment and well away from the vertices, so it can only be
    // coloured by the band along the line.
    const Tbgr band = pixel(40, 45);
    EXPECT_NE(band, white) << "the edited line's band";
    EXPECT_GT(int(band.b), int(band.r)) << "cyan over white";
    // The bytes stand in the order blue, green, red.
    const Tbgr red{0, 0, 255};
    // The hovered vertex is (100, 50). The pixels checked are the middles of its two segments,
    // (80, 50) and (100, 70), and (130, 50), which lies on a circle of radius 30 round it.
    EXPECT_EQ(pixel(80, 50), red) << "the segment before the hovered vertex";
    EXPECT_EQ(pixel(100, 70), red) << "and the one after it";
    EXPECT_EQ(pixel(130, 50), red) << "the influence range's circle";
    EXPECT_NE(pixel(40, 50), red) << "a segment away from the vertex";

    ops().doQuitEdit();
    ops().edgeRange = 0;
    hover(150, 20);
    ops().doPaint2(panel);
    EXPECT_EQ(pixel(60, 45), white);
    EXPECT_NE(pixel(130, 50), red);
}

TEST_F(EditTool, ThePointerShowsWhatAPressWouldTake) {
    add(obLine, {{20, 50}, {100, 50}});
    add(obPolygon, {{120, 10}, {190, 10}, {190, 90}, {120, 90}, {120, 10}});
    struct Case {
        TPoint at;
        int32_t kind;
        plat::ui::TCursor cursor;
    };
    // The hand appears over the inside of a polygon; vertices, segments and empty ground share the
    // tool's own cursor.
    for (const Case& c : {Case{{100, 50}, 3, 12}, Case{{60, 50}, 4, 12},
                          Case{{150, 50}, 8, plat::ui::crHandPoint}, Case{{60, 90}, 0, 12}}) {
        hover(c.at.x, c.at.y);
        EXPECT_EQ(sn().snapType, c.kind) << c.at.x << "," << c.at.y;
        EXPECT_EQ(panel->cursor(), c.cursor) << c.at.x << "," << c.at.y;
        EXPECT_EQ(panel->hint(), "");
    }
}

// A vertex under the pointer takes precedence over the object in edit mode, which Delete would
// otherwise remove as a whole.
TEST_F(EditTool, DeleteOverAVertexOfTheEditedLineTakesOnlyThatVertex) {
    Tgob* line = add(obLine, {{20, 50}, {60, 20}, {100, 50}});
    // The middle of the slanted segment from (20, 50) to (60, 20). The vertex inserted by the
    // press is gone again after the click, so the line still has three vertices.
    click(40, 35);
    ASSERT_TRUE(sn().inEditMode);
    hover(60, 20);
    ASSERT_EQ(sn().snapType, 3);
    key(plat::ui::VK_DELETE);
    ASSERT_EQ(g.count(), 1);
    EXPECT_EQ(screenPart(*line), (std::vector<TPoint>{{20, 50}, {100, 50}}));
    EXPECT_TRUE(sn().inEditMode) << "the line stays in edit mode";
    EXPECT_EQ(line->state, 1);
    // One step: the delayed save of the same deletion finds nothing new to store.
    EXPECT_EQ(clues(), (std::vector<std::string>{"vertex"}));
}

TEST_F(EditTool, ChoosingAnotherToolEndsEditModeAndEditModePlus) {
    for (const bool plus : {false, true}) {
        SCOPED_TRACE(plus ? "edit mode plus" : "edit mode");
        g.clear();
        Tgob* line = add(obLine, {{20, 50}, {100, 50}});
        redraw();
        tm->settool(12);
        click(60, 50);
        ASSERT_EQ(line->state, 1);
        if (plus) {
            click(60, 50);
            ASSERT_TRUE(sn().inEditModePlus);
            ASSERT_EQ(tm->liveMan->excludeGob, line);
            hover(60, 40);
        }
        // Choosing a tool has to undo whatever the edit tool set in the object, the snapper and
        // the live display, as the next tool would not know of it.
        tm->settool(6);
        EXPECT_EQ(line->state, 0);
        EXPECT_FALSE(sn().inEditMode);
        EXPECT_FALSE(sn().inEditModePlus);
        EXPECT_EQ(ops().eg->count(), 0);
        EXPECT_EQ(tm->liveMan->excludeGob, nullptr) << "the live display draws the line again";
        EXPECT_EQ(sn().excludeIndex, -1);
        // Back with the edit tool the line is found and clicked into edit mode again.
        tm->settool(12);
        // The click finds the line only if neither the live display nor the snapper still leaves
        // it out.
        click(60, 50);
        EXPECT_EQ(line->state, 1);
        EXPECT_TRUE(sn().inEditMode);
        EXPECT_FALSE(sn().inEditModePlus);
    }
}

// Gives every object a caption box of 40 x 20 pixels around client (150, 50).
struct CaptionBoxes : plat::TObject {
    // Must be set before the event is raised, since the handler uses it without a check.
    TliveMan* lm = nullptr;
    void on(plat::TObject*) {
        lm->pendingBox.box = TRect{130, 40, 170, 60};
        lm->pendingBox.inx = 150;
        lm->pendingBox.iny = 50;
        // Ties the box to the object whose caption is being drawn, so that a hit on the box leads
        // back to that object. It has to be filled in before the update below.
        lm->pendingBox.gob = lm->pendingGob;
        TliveMan::updateCaptionBox(lm->pendingBox);
    }
};

TEST_F(EditTool, OverACaptionThePointerOffersToEditOrRotateIt) {
    CaptionBoxes boxes;
    boxes.lm = tm->liveMan.get();
    tm->liveMan->onDrawLiveCaption = {&boxes, &CaptionBoxes::on};
    // The polygon surrounds the whole caption box, so both pointer positions are also inside the
    // polygon and the caption has to win over it.
    Tgob* well = add(obPolygon, {{120, 30}, {180, 30}, {180, 70}, {120, 70}, {120, 30}});
    well->fcaption = "Well";
    struct Case {
        TPoint at;
        int32_t kind;
        plat::ui::TCursor cursor;
        const char* hint;
    };
    // The middle of the box offers editing, and (131, 50), one pixel inside its left edge at 130,
    // offers rotating.
    for (const Case& c :
         {Case{{150, 50}, 10, 11, "edit caption"}, Case{{131, 50}, 11, 14, "rotate caption"}}) {
        hover(c.at.x, c.at.y);
        EXPECT_EQ(sn().snapType, c.kind) << c.hint;
        EXPECT_EQ(panel->cursor(), c.cursor) << c.hint;
        EXPECT_EQ(panel->hint(), c.hint);
    }
}

// A caption clicked while another object is in edit mode: the drawing manager opens the
// caption's editor and afterwards puts the caption's object into edit mode.
TEST_F(EditTool, AnObjectPutIntoEditModeAfterItsCaptionTakesOverFromTheOneBefore) {
    CaptionBoxes boxes;
    boxes.lm = tm->liveMan.get();
    tm->liveMan->onDrawLiveCaption = {&boxes, &CaptionBoxes::on};
    struct Seen {
        TeditOps* ops;
        std::vector<Tgob*> labels;
        std::vector<bool> modes;
        // Enters edit mode from within the event, while the line is still the edited object. The
        // tool must then release the line first, or two objects would be in edit mode.
        void label(plat::TObject* sender) {
            labels.push_back(dynamic_cast<Tgob*>(sender));
            ops->intoEditMode(*labels.back());
        }
        // Whether edit mode is on when the drawing manager hears of it.
        void mode(plat::TObject*) { modes.push_back(ops->snapper->inEditMode); }
    } seen{&ops(), {}, {}};
    ops().onEditLabel = {&seen, &Seen::label};
    ops().onEditMode = {&seen, &Seen::mode};
    // The caption boxes all stand round (150, 50); the well's is found first.
    Tgob* well = add(obPolygon, {{120, 30}, {180, 30}, {180, 70}, {120, 70}, {120, 30}});
    well->fcaption = "Well";
    // Added second, so it has index 1 and the caption's object index 0; the change of editIndex
    // shows which of them is edited.
    Tgob* line = add(obLine, {{20, 80}, {100, 80}});
    click(60, 80);
    ASSERT_EQ(line->state, 1);
    hover(150, 50);
    ASSERT_EQ(sn().snapType, 10);
    press();
    release();
    ASSERT_EQ(seen.labels, std::vector<Tgob*>{well});
    EXPECT_EQ(line->state, 0) << "only one object is in edit mode";
    EXPECT_EQ(well->state, 1);
    ASSERT_EQ(ops().eg->count(), 1);
    EXPECT_EQ(ops().eg->getItem(0), well);
    EXPECT_EQ(ops().editIndex, 0);
    EXPECT_TRUE(sn().inEditMode);
    EXPECT_FALSE(sn().inEditModePlus);
    // A click on empty ground ends edit mode for the caption's object.
    click(100, 10);
    EXPECT_EQ(well->state, 0);
    EXPECT_FALSE(sn().inEditMode);
    EXPECT_EQ(ops().editIndex, -1);
    // Checked first because back() on an empty vector is undefined.
    ASSERT_FALSE(seen.modes.empty());
    // The handler reads the flag at the moment it is called, so the tool must switch edit mode off
    // before it raises the event.
    EXPECT_FALSE(seen.modes.back()) << "the drawing manager hears that edit mode ended";
}

} // namespace
} // namespace qv::test::TeditOps_test
