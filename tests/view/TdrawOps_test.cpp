#include "ToolManFixture.h"

#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "platform/base/Messages.h"
#include "view/TliveMan.h"
#include "view/TmetaClip.h"

#include <cmath>
#include <string>
#include <vector>

namespace qv::test::TdrawOps_test {
namespace {

// The drawing tool with the pointer moved as the view control moves it: the screen position and
// its world point set, then the tool's move handler, which snaps.
class DrawMove : public DrawPaint {
protected:
    void move(int32_t x, int32_t y, plat::ui::TShiftState shift = 0) {
        Tview& v = *panel->view;
        v.cursorx = x;
        v.cursory = y;
        const xyrec w = at(x, y);
        v.worldx = w.x;
        v.worldy = w.y;
        v.shiftState = shift;
        ops().doMouseMove2(panel);
    }
    // A press where the last move left the (snapped) cursor, with the snapper's kind as it is.
    void press() {
        panel->view->button = plat::ui::TMouseButton::mbLeft;
        panel->view->shiftState = 0;
        ops().doMouseDown2(panel);
        ops().doMouseUp2(panel);
    }
    void clickAt(int32_t x, int32_t y) {
        const xyrec w = at(x, y);
        click(w.x, w.y);
    }
    // The screen point of the world point.
    TPoint screen(const xyrec& p) {
        TPoint q{};
        panel->view->screenXY(p.x, p.y, q.x, q.y);
        return q;
    }
    Tgob* liveRing(std::vector<TPoint> corners) {
        Txyvalues ring;
        for (const TPoint& c : corners)
            ring.push_back(at(c.x, c.y));
        ring.push_back(ring.front());
        Tgob* gob = g.add(6, ring);
        // The object-id picture, which the snapper also reads, shows no object anywhere.
        tm->liveMan->RedrawLive();
        return gob;
    }
};

TEST_F(DrawMove, ShiftMovesFarFromTheLastVertexAddTheMidpointAndNearOnesLeaveItToTheTimer) {
    struct Step {
        int32_t x;
        // Vertices afterwards, the last one's screen x, and whether the pencil timer runs.
        std::size_t vertices;
        double lastX;
        bool timer;
    };
    // From a vertex at x = 20 the pointer goes to x = 120 (100 pixels off), stays, then goes
    // back to 60.
    const std::vector<Step> steps = {
        {120, 2, 70, true},    {120, 3, 95, true}, {120, 4, 107.5, true},
        {120, 4, 107.5, true}, // 12.5 pixels off: nothing added, the timer will add
        {60, 5, 83.75, true},
    };
    for (const int32_t tool : {7, 6, 15}) {
        use(tool);
        clickAt(20, 50);
        for (const Step& s : steps) {
            move(s.x, 50, plat::ui::ssShift);
            ASSERT_EQ(ops().xy.size(), s.vertices) << tool << " to " << s.x;
            EXPECT_NEAR(ops().xy.back().x, at(0, 0).x + s.lastX, 1e-9) << tool << " to " << s.x;
            EXPECT_NEAR(ops().xy.back().y, at(0, 50).y, 1e-9);
            EXPECT_EQ(ops().pencilRunning(), s.timer) << tool << " to " << s.x;
        }
        const std::size_t n = ops().xy.size();
        // Without Shift a move adds nothing and a release stops the timer.
        move(180, 50);
        EXPECT_EQ(ops().xy.size(), n);
        ops().doMouseUp2(panel);
        EXPECT_FALSE(ops().pencilRunning());
        ops().clear();
    }
    // Points and texts have no pencil.
    use(8);
    move(120, 50, plat::ui::ssShift);
    EXPECT_TRUE(ops().xy.empty());
}

TEST_F(DrawMove, AShiftMoveOntoTheFirstVertexClosesThePolygonOrLine) {
    struct Case {
        int32_t tool;
        int32_t objects;
    };
    for (const Case c : {Case{6, 1}, Case{7, 1}, Case{15, 0}}) {
        use(c.tool);
        const int32_t before = g.count();
        for (const TPoint& p : {TPoint{20, 20}, TPoint{120, 20}, TPoint{120, 80}})
            clickAt(p.x, p.y);
        // Over the first vertex, more than 20 pixels from the last: the midpoint, then the close.
        move(21, 21, plat::ui::ssShift);
        ASSERT_EQ(g.count() - before, c.objects) << c.tool;
        if (c.objects == 0) {
            EXPECT_EQ(ops().xy.size(), 4u) << "the tape goes on";
            ops().clear();
            continue;
        }
        const Txyvalues& ring = g.getItem(g.count() - 1)->xy[0];
        ASSERT_EQ(ring.size(), 5u) << c.tool;
        EXPECT_EQ(ring.front(), ring.back()) << c.tool;
        EXPECT_EQ(screen(ring[3]).x, 70) << "the midpoint towards the first vertex";
        EXPECT_TRUE(ops().xy.empty());
        EXPECT_FALSE(ops().pencilRunning());
    }
}

TEST_F(DrawMove, ThePencilTimerAddsThePointerEvery500msWhileShiftIsHeld) {
    use(7);
    clickAt(20, 50);
    hb->keyDown(plat::ui::VK_SHIFT);
    move(30, 50, plat::ui::ssShift);
    ASSERT_TRUE(ops().pencilRunning());
    hb->advance(499);
    EXPECT_EQ(ops().xy.size(), 1u);
    hb->advance(1);
    ASSERT_EQ(ops().xy.size(), 2u);
    EXPECT_EQ(screen(ops().xy.back()).x, 30);
    // The pointer rests on the new vertex: nothing more is added.
    hb->advance(1500);
    EXPECT_EQ(ops().xy.size(), 2u);
    move(40, 50, plat::ui::ssShift);
    hb->advance(500);
    EXPECT_EQ(ops().xy.size(), 3u);
    // Within a pixel of the last vertex counts as resting.
    panel->view->worldx += 0.5 * panel->view->fmp;
    hb->advance(500);
    EXPECT_EQ(ops().xy.size(), 3u);
    // Shift let go: the next tick stops the timer without adding.
    move(50, 50, plat::ui::ssShift);
    hb->keyUp(plat::ui::VK_SHIFT);
    hb->advance(500);
    EXPECT_EQ(ops().xy.size(), 3u);
    EXPECT_FALSE(ops().pencilRunning());
    // A finished or abandoned drawing stops it too.
    hb->keyDown(plat::ui::VK_SHIFT);
    move(60, 50, plat::ui::ssShift);
    ASSERT_TRUE(ops().pencilRunning());
    uint16_t esc = plat::ui::VK_ESCAPE;
    ops().doKeyUp(panel, esc, 0);
    EXPECT_FALSE(ops().pencilRunning());
    hb->keyUp(plat::ui::VK_SHIFT);
}

TEST_F(DrawMove, AutomaticDigitizingTakesSnappedVerticesAndClosesOnTheFirst) {
    // A live square whose corners the pointer snaps to.
    liveRing({{60, 20}, {100, 20}, {100, 60}, {60, 60}});
    struct Case {
        const char* name;
        int32_t tool;
        bool automatic;
        std::vector<TPoint> clicks;
        std::vector<TPoint> moves;
        // Vertices drawn afterwards, or the vertices of the object made.
        std::size_t vertices;
        int32_t objects;
    };
    const std::vector<Case> cases = {
        {"a corner is taken", 7, true, {{20, 90}}, {{101, 61}}, 2, 0},
        {"taken once", 7, true, {{20, 90}}, {{101, 61}, {100, 60}}, 2, 0},
        {"open space adds nothing", 7, true, {{20, 90}}, {{140, 90}}, 1, 0},
        {"off", 7, false, {{20, 90}}, {{101, 61}}, 1, 0},
        {"a polygon closes", 6, true, {{20, 90}, {20, 10}, {180, 10}}, {{21, 89}}, 4, 1},
        {"a line closes", 7, true, {{20, 90}, {20, 10}, {180, 10}}, {{21, 89}}, 4, 1},
    };
    for (const Case& c : cases) {
        use(c.tool);
        tm->snapper->snapAuto = c.automatic;
        const int32_t before = g.count();
        for (const TPoint& p : c.clicks)
            clickAt(p.x, p.y);
        for (const TPoint& p : c.moves)
            move(p.x, p.y);
        ASSERT_EQ(g.count() - before, c.objects) << c.name;
        if (c.objects > 0) {
            const Txyvalues& made = g.getItem(g.count() - 1)->xy[0];
            EXPECT_EQ(made.size(), c.vertices) << c.name;
            EXPECT_EQ(made.front(), made.back()) << c.name;
        } else {
            EXPECT_EQ(ops().xy.size(), c.vertices) << c.name;
            if (c.vertices == 2) {
                EXPECT_EQ(ops().xy.back(), at(100, 60)) << c.name << ": the corner itself";
            }
        }
        ops().clear();
    }
}

// Through the view control: a press takes its own point when a redraw since the last move found
// the pointer already moved on, and the cursor the move snapped when no redraw came between.
TEST_F(DrawMove, APressTakesItsOwnPointAfterARedrawAndTheSnappedCursorAfterAMove) {
    liveRing({{60, 20}, {100, 20}, {100, 60}, {60, 60}});
    use(7);
    pressBehindARedraw({20, 90}, {140, 90});
    hb->mouseUp(plat::ui::PointerButton::Left);
    app->processMessages();
    ASSERT_FALSE(ops().xy.empty());
    EXPECT_EQ(ops().xy.front(), at(20, 90));
    const TPoint nearCorner = panel->clientToScreen(TPoint{101, 61});
    hb->mouseMove(nearCorner.x, nearCorner.y);
    app->processMessages();
    hb->mouseDown(plat::ui::PointerButton::Left);
    hb->mouseUp(plat::ui::PointerButton::Left);
    app->processMessages();
    EXPECT_EQ(ops().xy.back(), at(100, 60));
}

TEST_F(DrawMove, InfillAddsTheBoundaryBetweenTwoClicksOnALiveObject) {
    // A live pentagon; the clicks land on its corners 1 and 3.
    liveRing({{60, 80}, {100, 80}, {100, 40}, {80, 20}, {60, 40}});
    const Txyvalues& ring = g.getItem(0)->xy[0];
    use(7);
    tm->snapper->infillBetweenClicks = true;
    click(ring[1].x, ring[1].y);
    click(ring[3].x, ring[3].y);
    ASSERT_EQ(ops().xy.size(), 3u) << "the shorter way round, by corner 2";
    EXPECT_EQ(ops().xy[1], ring[2]);
    EXPECT_EQ(ops().xy[2], ring[3]);
    // Automatic digitizing infills too: on to corner 0, the way by corner 4.
    tm->snapper->snapAuto = true;
    move(screen(ring[0]).x, screen(ring[0]).y);
    ASSERT_EQ(ops().xy.size(), 5u);
    EXPECT_EQ(ops().xy[3], ring[4]);
    EXPECT_EQ(ops().xy[4], ring[0]);
}

TEST_F(DrawMove, AClickOnALiveSegmentInsertsTheSharedVertexThere) {
    Tgob* square = liveRing({{60, 20}, {100, 20}, {100, 60}, {60, 60}});
    // Another layer's line that the pointer may snap to as well.
    TgobArray layer;
    layer.add(2, Txyvalues{at(140, 20), at(140, 80)});
    TgobArrays layers;
    layers.add(&layer);
    struct Case {
        const char* name;
        TPoint on;
        int32_t kind;
        // The live square's vertex count afterwards and where the click went in.
        std::size_t squareVertices;
        int32_t at;
    };
    const std::vector<Case> cases = {
        {"the square's top edge", {80, 21}, 4, 6, 1},
        {"its right edge", {99, 40}, 4, 7, 3},
        {"a corner: nothing to insert", {100, 60}, 3, 7, -1},
        {"another layer's line", {141, 50}, 4, 7, -1},
    };
    for (const Case& c : cases) {
        use(6);
        tm->snapper->snapToExisting = true;
        tm->snapper->snapLayers = &layers;
        clickAt(20, 90);
        move(c.on.x, c.on.y);
        ASSERT_EQ(tm->snapper->snapType, c.kind) << c.name;
        const xyrec snapped{panel->view->worldx, panel->view->worldy};
        press();
        ASSERT_EQ(ops().xy.size(), 2u) << c.name;
        EXPECT_EQ(ops().xy.back(), snapped) << c.name;
        const Txyvalues& ring = square->xy[0];
        ASSERT_EQ(ring.size(), c.squareVertices) << c.name;
        if (c.at >= 0) {
            EXPECT_EQ(ring[std::size_t(c.at)], snapped) << c.name;
        }
        EXPECT_EQ(ring.front(), ring.back()) << c.name;
        EXPECT_EQ(layer.getItem(0)->xy[0].size(), 2u) << c.name;
        ops().clear();
    }
    tm->snapper->snapLayers = nullptr;
}

TEST_F(DrawMove, AWhiteBandLightensTheMapUnderTheLineBeingDrawn) {
    background = Tbgr{100, 100, 100};
    // 40 % of the way from 100 to white.
    const int32_t band = 0x00A2A2A2, map = 0x00646464;
    struct Case {
        int32_t tool;
        TPoint at;
        int32_t colour;
    };
    // The line runs along y = 50 from x = 20 to the cursor at x = 180; a 12-pixel band covers
    // 6 pixels either side of it, less at its ends.
    const std::vector<Case> cases = {
        {7, {100, 46}, band}, {7, {100, 55}, band}, {7, {100, 42}, map},
        {7, {10, 50}, map},   {15, {60, 54}, band}, {15, {60, 40}, map},
    };
    for (const Case& c : cases) {
        use(c.tool);
        clickAt(20, 50);
        paint(180, 50);
        EXPECT_EQ(px(c.at.x, c.at.y), c.colour) << c.tool << " at " << c.at.x << "," << c.at.y;
        ops().clear();
    }
    use(7);
    paint(180, 50);
    EXPECT_EQ(px(100, 46), map) << "no band without a line";
}

TEST_F(DrawMove, TheRectangleAndCircleToBeMadeShowSilverBeforeTheSecondClick) {
    // 17 % of the way from white to silver (192).
    const int32_t silver = 0x00F4F4F4, white = 0x00FFFFFF;
    struct Case {
        plat::ui::TShiftState shift;
        TPoint at;
        int32_t colour;
    };
    // The first click at (100, 50), the cursor at (130, 80): a rectangle of 30 x 30 pixels, or
    // a circle of radius 42.4 round the first click.
    const std::vector<Case> cases = {
        {plat::ui::ssAlt, {125, 60}, silver},
        {plat::ui::ssAlt, {95, 60}, white},
        {plat::ui::ssAlt, {125, 45}, white},
        {plat::ui::ssCtrl, {80, 30}, silver},
        {plat::ui::ssCtrl, {100, 10}, silver},
        {plat::ui::ssCtrl, {60, 10}, white},
        {0, {125, 60}, white},
    };
    for (const Case& c : cases) {
        use(6);
        const xyrec first = at(100, 50);
        click(first.x, first.y, c.shift);
        paint(130, 80);
        EXPECT_EQ(px(c.at.x, c.at.y), c.colour)
            << int(c.shift) << " at " << c.at.x << "," << c.at.y;
        ops().clear();
    }
}

TEST_F(DrawMove, TheNewObjectKeepsACyanHaloUntilItsIndexIsCleared) {
    use(8);
    clickAt(100, 50);
    ASSERT_EQ(ops().newIndex, 0);
    tm->snapper->inEditMode = false;
    paint(30, 30);
    EXPECT_TRUE(tm->snapper->inEditMode);
    // 30 % of the way from white to cyan (0, 255, 255) between 6 and 18 pixels from the point.
    const int32_t halo = 0x00FFFFB2, white = 0x00FFFFFF;
    for (const auto& [p, colour] : std::vector<std::pair<TPoint, int32_t>>{
             {{112, 50}, halo}, {{100, 40}, halo}, {{103, 50}, white}, {{120, 50}, white}})
        EXPECT_EQ(px(p.x, p.y), colour) << p.x << "," << p.y;
    // Drawing the next object keeps the halo under it.
    use(7);
    clickAt(20, 90);
    paint(180, 90);
    EXPECT_EQ(px(112, 50), halo);
    ops().clear();
    ops().newIndex = -1;
    paint(30, 30);
    EXPECT_EQ(px(112, 50), white);
}

TEST_F(DrawMove, TheTapeStartsFromTheLiveOrBasePictureAndOtherToolsFromTheLive) {
    struct Case {
        int32_t tool;
        bool liveObjects;
        // Red: the base bitmap; blue: the live bitmap.
        int32_t colour;
    };
    const int32_t red = 0x000000C8, blue = 0x00C80000;
    const std::vector<Case> cases = {
        {15, false, red}, {15, true, blue}, {7, false, blue}, {7, true, blue}};
    for (const Case& c : cases) {
        g.clear();
        if (c.liveObjects)
            g.add(1, Txyvalues{{0, 0}});
        use(c.tool);
        clickAt(20, 50);
        bm.fill(0x808080);
        ops().fcanvas = &bm.canvas();
        tm->basebm->fillAll(Tbgr{0, 0, 200});
        tm->liveBm->fillAll(Tbgr{200, 0, 0});
        panel->view->cursorx = 180;
        panel->view->cursory = 50;
        ops().doPaint2(panel);
        EXPECT_EQ(px(150, 90), c.colour) << c.tool << (c.liveObjects ? " with objects" : "");
        ops().clear();
    }
}

// With the live layer's mask shown, the drawing tools hatch the map outside it; the text tool
// does not.
TEST_F(DrawMove, TheDrawingToolsHatchOutsideAShownMask) {
    TgobArray square;
    Txyvalues ring{at(60, 20), at(140, 20), at(140, 80), at(60, 80), at(60, 20)};
    square.add(6, ring);
    const std::string file = home->path() + "mask.dra";
    ASSERT_TRUE(r_Dra::SaveDraFile(square, file));
    TmetaClip& mask = *tm->liveMan->metaclip;
    ASSERT_TRUE(mask.loadFromFile(file));
    mask.active = true;
    mask.showclip = true;
    mask.refreshClip(*panel->view);
    auto darkIn = [&](int32_t x0, int32_t x1) {
        int32_t n = 0;
        for (int32_t y = 30; y < 70; ++y)
            for (int32_t x = x0; x < x1; ++x)
                n += px(x, y) != kWhite ? 1 : 0;
        return n;
    };
    for (const int32_t tool : {6, 7, 8, 11}) {
        use(tool);
        paint(100, 50);
        const bool hatched = tool != 11;
        EXPECT_EQ(darkIn(5, 50) > 100, hatched) << tool;
        EXPECT_EQ(darkIn(70, 95), 0) << tool;
        ops().clear();
    }
    mask.showclip = false;
    use(6);
    paint(100, 50);
    EXPECT_EQ(darkIn(5, 50), 0);
}

TEST_F(DrawMove, LeavingTheViewShowsTheLivePictureUnlessANewObjectIsHighlighted) {
    use(15);
    clickAt(20, 50);
    paint(180, 50);
    ASSERT_EQ(px(146, 50), 0) << "the tape";
    // Moving reads the tape colour under the pointer, opaque.
    tm->topbm->getBitmap()->setPixel(60, 20, 0x00123456);
    move(60, 20);
    EXPECT_EQ(tm->snapper->colourV, 0xFF123456u);
    ops().doMouseLeave(panel);
    EXPECT_EQ(px(146, 50), 0x00FFFFFF) << "the live picture alone";
    EXPECT_EQ(tm->snapper->colourV, 0u) << "transparent";
    ops().clear();
    // A new point stays highlighted, unless the cursor circle has to be taken away.
    use(8);
    clickAt(100, 50);
    for (const bool circle : {false, true}) {
        tm->snapper->withCursorCircle = circle;
        paint(30, 30);
        ops().doMouseLeave(panel);
        EXPECT_EQ(px(112, 50) != 0x00FFFFFF, !circle) << circle;
    }
}

TEST_F(DrawMove, AViewChangeGivesTheSnapperTheTopBitmapAndTheLineBeingDrawn) {
    use(7);
    tm->snapper->setBm(nullptr);
    tm->snapper->pxy = nullptr;
    panel->view->setscale(2500);
    ops().doViewChanged(panel);
    EXPECT_EQ(tm->snapper->topBm(), ops().topbm);
    EXPECT_EQ(tm->snapper->pxy, &ops().xy);
    EXPECT_EQ(tm->snapper->decplaces, units->appropriateDecPlaces(2500));
    // Binding the tool to the view does the same.
    use(12);
    tm->snapper->pxy = nullptr;
    use(6);
    EXPECT_EQ(tm->snapper->pxy, &ops().xy);
}

TEST_F(DrawMove, ViewKeysGoToTheNavigationToolAndTheDrawingFollows) {
    use(7);
    clickAt(20, 50);
    clickAt(120, 50);
    const double centre = panel->view->centrex;
    uint16_t key = plat::ui::VK_LEFT;
    ops().doKeyUp(panel, key, 0);
    EXPECT_DOUBLE_EQ(panel->view->centrex, centre - 0.2 * 200 * panel->view->fmp);
    ASSERT_EQ(ops().xy.size(), 2u) << "the drawing is kept";
    paint(150, 80);
    ASSERT_EQ(ops().pt.size(), 2u);
    EXPECT_EQ(ops().pt[0].x, 60) << "moved with the view";
    EXPECT_EQ(px(60, 50), 0x00FFFF) << "its first vertex drawn there";
    // Other keys stay with the drawing tool.
    key = plat::ui::VK_BACK;
    ops().doKeyUp(panel, key, 0);
    EXPECT_EQ(ops().xy.size(), 1u);
    EXPECT_DOUBLE_EQ(panel->view->centrex, centre - 40 * panel->view->fmp);
}

} // namespace
} // namespace qv::test::TdrawOps_test
