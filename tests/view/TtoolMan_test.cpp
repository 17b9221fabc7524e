/*
 * Tests the tool manager with its view, bitmaps and undo store: which operation object serves a
 * tool number, how redraws are throttled and composed, and how drawing clicks become objects.
 * Small recorder objects are hooked to the manager's events, so a test can see the order and the
 * senders of its calls. The fixtures' view is 200 by 100 pixels at 1 m a pixel around (1000,
 * 2000), so world x 900 is pixel 0 and y 2050 is the top row. Time moves only when a test advances
 * the backend's clock, and a full redraw within 200 ms of the last is put off, so tests advance
 * the clock between redraws. Options come from `toolsini`, which tests replace before selecting a
 * tool again.
 */
#include "ToolManFixture.h"

#include "bitmap/Tbm24.h"
#include "bitmap/TcanvasBitmap.h"
#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_wait2.h"
#include "styles/TmicroStyle.h"
#include "view/TactionMan.h"
#include "view/TbackUpLive.h"
#include "view/TnavOps.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"
#include "view/r_backUp.h"

#include "geometry/TlineMan.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Region.h"
#include "view/TdrawOps.h"
#include "view/TliveMan.h"
#include "view/Tmarkers.h"
#include "view/TmetaClip.h"
#include "view/TviewHistory.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::test::TtoolMan_test {
namespace {

TEST_F(ToolMan, AMissingOptionsFileGivesMetresHectaresAndTwoDecimals) {
    EXPECT_EQ(units->LinearUnits, 2);
    EXPECT_EQ(units->AreaUnits, 102);
    EXPECT_EQ(units->LinearDecPlaces, 2);
    EXPECT_EQ(units->areaDecPlaces, 2);
}

TEST_F(ToolMan, EachToolNumberGetsItsOperationObjectReusedAcrossSwitches) {
    struct Case {
        int32_t tool;
        // A plain function pointer will do because the lambdas below capture nothing. The lookup
        // has to wait until after `settool`, which may be what creates the object.
        TviewOps* (*ops)(TtoolMan&);
    };
    auto nav = [](TtoolMan& t) -> TviewOps* { return t.navOps.get(); };
    auto draw = [](TtoolMan& t) -> TviewOps* { return t.drawOps.get(); };
    auto edit = [](TtoolMan& t) -> TviewOps* { return t.editOps.get(); };
    auto brush = [](TtoolMan& t) -> TviewOps* { return t.brushOps.get(); };
    auto picker = [](TtoolMan& t) -> TviewOps* { return t.pickerOps.get(); };
    auto select = [](TtoolMan& t) -> TviewOps* { return t.selectOps.get(); };
    auto flood = [](TtoolMan& t) -> TviewOps* { return t.floodOps.get(); };
    auto box = [](TtoolMan& t) -> TviewOps* { return t.boxOps.get(); };
    auto none = [](TtoolMan&) -> TviewOps* { return nullptr; };
    // The numbers without an operation object follow ones that have one, 0 after 21 and 99 after
    // 65, so the manager must really let go of the previous object.
    const std::vector<Case> cases = {
        {1, nav},     {2, nav},     {6, draw},   {7, draw},   {8, draw},   {11, draw},  {15, draw},
        {12, edit},   {16, brush},  {55, brush}, {56, brush}, {61, brush}, {62, brush}, {63, brush},
        {19, picker}, {21, select}, {0, none},   {3, none},   {5, box},    {65, flood}, {99, none}};
    for (const Case& c : cases) {
        tm->settool(c.tool);
        TviewOps* expected = c.ops(*tm);
        EXPECT_EQ(tm->ops(), expected) << c.tool;
        EXPECT_EQ(panel->fops, expected) << c.tool;
        EXPECT_EQ(panel->view->tool, c.tool) << c.tool;
        EXPECT_EQ(tm->ftool, c.tool);
        if (expected) {
            // One object serves several tools, such as 6, 7, 8, 11 and 15 for drawing, and its key
            // has to follow the number chosen last.
            EXPECT_EQ(expected->key, std::to_string(c.tool));
            EXPECT_TRUE(expected->onNeedRedraw);
        } else {
            EXPECT_EQ(tm->fhelp, "") << c.tool;
        }
    }
    tm->settool(7);
    // The address is kept to show that switching from 7 to 6 reuses the object instead of
    // replacing it.
    TdrawOps* first = tm->drawOps.get();
    tm->settool(6);
    EXPECT_EQ(tm->drawOps.get(), first);
    tm->settool(1);
    EXPECT_EQ(tm->fhelp, tm->navOps->helpStr());
    EXPECT_FALSE(tm->fhelp.empty());
}

TEST_F(ToolMan, SelectingAToolTurnsTheGridAndEditModesOff) {
    tm->snapper->setGrid(5);
    tm->snapper->inEditMode = true;
    tm->snapper->inEditModePlus = true;
    // `getEditOps` provides the edit object although this test hasn't selected tool 12; after that
    // `editOps` can be used directly. An index of -1 means that no object is being edited.
    tm->getEditOps().editIndex = 3;
    tm->settool(6);
    EXPECT_EQ(tm->snapper->grid(), 0);
    EXPECT_FALSE(tm->snapper->inEditMode);
    EXPECT_FALSE(tm->snapper->inEditModePlus);
    EXPECT_EQ(tm->editOps->editIndex, -1);
}

TEST_F(ToolMan, BindingTheViewGivesItToTheNavigationToolWhateverTheTool) {
    // A second manager on the same collection and undo store starts without a view. Its navigation
    // object already exists then, unlike the drawing object, which appears once a tool needs it.
    TtoolMan other(bul.get(), &g);
    ASSERT_EQ(other.navOps->fview, nullptr);
    other.setpanel(panel);
    EXPECT_EQ(other.navOps->fview, panel->view.get());
    EXPECT_EQ(other.navOps->win, panel);
    EXPECT_EQ(other.navOps->fcanvas, &panel->canvas());
    // A wheel notch over the view with the polygon tool zooms in one neat scale once applied.
    other.settool(6);
    const double before = panel->view->scale();
    pointerTo(100, 50);
    other.navOps->doMouseWheel(120, 0);
    // The zoom isn't applied within the wheel call; it waits for a timer, so the clock has to move
    // on and the messages have to be handled before the scale is read.
    hb->advance(300);
    app->processMessages();
    EXPECT_LT(panel->view->scale(), before);
}

TEST_F(ToolMan, SettoolBeforeTheViewIsBoundDoesNothing) {
    TtoolMan other(bul.get(), &g);
    // Without a panel the call returns before it records the number, so `ftool` stays 0 and no
    // operation object is made.
    other.settool(6);
    EXPECT_EQ(other.ftool, 0);
    EXPECT_FALSE(other.drawOps);
}

// A request the throttle drops is drawn all the same once the interval has passed, once however
// many were dropped (two quick zoom keys end with the picture at the second's scale); suppressed
// redraws wait for nothing.
TEST_F(ToolMan, ADroppedRequestIsDrawnOnceTheIntervalHasPassed) {
    int32_t drawn = 0;
    // An event is an object paired with a member function, so the handler needs an instance; it
    // counts through a pointer to the test's variable.
    struct Count {
        int32_t* n;
        void on(plat::TObject*) { ++*n; }
    } count{&drawn};
    tm->onRedraw = {&count, &Count::on};
    tm->Redraw();
    ASSERT_EQ(drawn, 1);
    hb->advance(50);
    // Both requests come 50 ms after the first redraw and are dropped, but they leave one redraw
    // waiting.
    tm->Redraw();
    tm->Redraw();
    EXPECT_EQ(drawn, 1);
    EXPECT_TRUE(tm->redrawWaiting());
    // 50 + 160 = 210 ms since the first redraw, just past the interval. The waiting redraw then
    // runs while messages are handled, without a new call to `Redraw`.
    hb->advance(160);
    app->processMessages();
    EXPECT_EQ(drawn, 2) << "the dropped requests were not drawn";
    EXPECT_FALSE(tm->redrawWaiting());
    // A further second shows that the delayed redraw runs once and does not repeat.
    hb->advance(1000);
    app->processMessages();
    EXPECT_EQ(drawn, 2) << "one redraw for both";

    tm->supressRedraw = true;
    // A suppressed request must not be queued either, or it would be drawn later, after
    // suppression had ended.
    tm->Redraw();
    EXPECT_FALSE(tm->redrawWaiting());
    tm->supressRedraw = false;
}

TEST_F(ToolMan, FullRedrawsAreThrottledToOneIn200msAlsoAcrossTheTickWrap) {
    int32_t drawn = 0;
    struct Count {
        int32_t* n;
        void on(plat::TObject*) { ++*n; }
    } count{&drawn};
    tm->onRedraw = {&count, &Count::on};
    tm->Redraw();
    ASSERT_EQ(drawn, 1);
    // What the view shows stays when a request is dropped.
    TColor shown = 0;
    tm->topbm->getPixel(10, 10, shown);
    // At 150 ms the request is dropped; after 50 ms more, at exactly 200 ms, it is drawn. The
    // interval thus ends at 200 ms, not after it. Messages aren't handled in between, so the
    // second drawing comes from the call itself.
    hb->advance(150);
    tm->Redraw();
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(tm->redrawsDropped, 1);
    hb->advance(50);
    tm->Redraw();
    EXPECT_EQ(drawn, 2);
    tm->supressRedraw = true;
    hb->advance(1000);
    tm->Redraw();
    EXPECT_EQ(drawn, 2);
    tm->supressRedraw = false;
    // The tick counter wraps past 2^32 ms: 100 ms later is still inside the interval, 250 ms
    // later outside it.
    const uint32_t now = plat::tickCount();
    // Moves the clock to 0xFFFFFFFF - 49, which is 50 ms before the counter returns to 0. The
    // redraw there starts an interval; 100 ms later the counter reads 50, and only an unsigned
    // difference still gives 100 rather than a huge or negative time.
    hb->advance(static_cast<uint32_t>(0xFFFFFFFFu - now - 49u));
    tm->Redraw();
    EXPECT_EQ(drawn, 3);
    hb->advance(100);
    EXPECT_LT(plat::tickCount(), 1000u) << "the tick counter wrapped";
    tm->Redraw();
    EXPECT_EQ(drawn, 3);
    // 100 + 150 = 250 ms since the redraw made before the wrap, so this request runs.
    hb->advance(150);
    tm->Redraw();
    EXPECT_EQ(drawn, 4);
}

// A resize leaves the bitmaps blank: the redraw asked for with it runs even inside the interval
// (dropped, it left the view black until some later request); the throttle holds again after it.
TEST_F(ToolMan, ARedrawAfterAResizeRunsEvenInsideTheInterval) {
    int32_t drawn = 0;
    struct Count {
        int32_t* n;
        void on(plat::TObject*) { ++*n; }
    } count{&drawn};
    tm->onRedraw = {&count, &Count::on};
    tm->Redraw();
    ASSERT_EQ(drawn, 1);
    TColor white = 0;
    tm->topbm->getPixel(10, 10, white);
    hb->advance(20);
    panel->setBounds(0, 0, panel->width() + 40, panel->height() + 30);
    // The bitmaps must already have the new size here, because the pixel read further down lies in
    // the part that the resize added.
    ASSERT_EQ(tm->topbm->width(), panel->width());
    tm->Redraw();
    EXPECT_EQ(drawn, 2);
    TColor shown = 0;
    // This pixel did not exist before the resize; white shows that the redraw covered the new
    // area.
    tm->topbm->getPixel(panel->width() - 5, panel->height() - 5, shown);
    EXPECT_EQ(shown, white);
    hb->advance(20);
    // The exemption is used up by one redraw. This request, 20 ms after it, is held back like any
    // other.
    tm->Redraw();
    EXPECT_EQ(drawn, 2);
    // Bounds that keep the size keep the throttle.
    panel->setBounds(5, 5, panel->width(), panel->height());
    tm->Redraw();
    EXPECT_EQ(drawn, 2);
}

TEST_F(ToolMan, ARedrawOrRepaintThatRunsForASecondShowsTheWaitWindowUntilItEnds) {
    // Records the calls that show or hide the wait window as text, so that their number and order
    // can be compared.
    struct Waiter : r_wait2::Twaiter {
        std::vector<std::string> calls;
        void wait(const std::string& caption, const std::string& sub) override {
            calls.push_back(caption + "|" + sub);
        }
        void wait(int32_t) override {}
        void wait(const std::string&, int32_t) override {}
        void waitHide() override { calls.push_back("hide"); }
        void waitFree() override {}
    } waiter;
    // The waiter is installed for the whole program but lives on this test's stack, so it has to
    // be removed again at the end.
    r_wait2::install(&waiter);
    // Drawing that takes `ms` of the clock, asking after each of ten objects.
    struct SlowDraw {
        plat::backend::HeadlessBackend* hb;
        uint32_t ms = 0;
        void on(plat::TObject*) {
            for (int i = 0; i < 10; ++i) {
                // Ten equal steps with a tick after each: at 1500 ms a step takes 150 ms, and the
                // seventh tick, at 1050 ms, is the first past one second.
                hb->clock().advance(ms / 10);
                r_wait2::TlongStep::tick();
            }
        }
    } layers{hb.get()}, live{hb.get()};
    tm->onRedraw = {&layers, &SlowDraw::on};
    tm->onRedrawLivelayer = {&live, &SlowDraw::on};
    struct Case {
        const char* name;
        uint32_t layersMs, liveMs;
        bool full;
        std::vector<std::string> calls;
    };
    // The layers and the live layer share one count in a full redraw. With 600 ms each, the second
    // passes during the live layer at 600 + 7 * 60 = 1020 ms, and the caption is still that of the
    // map. With 400 ms each, the total of 800 ms shows nothing.
    const Case cases[] = {
        {"a quick redraw", 400, 400, true, {}},
        {"slow layers", 1500, 0, true, {"Drawing the map|Press Esc to stop", "hide"}},
        {"the layers and the live layer together pass a second",
         600,
         600,
         true,
         {"Drawing the map|Press Esc to stop", "hide"}},
        {"a slow live repaint",
         0,
         1200,
         false,
         {"Drawing the live layer|Press Esc to stop", "hide"}},
    };
    for (const Case& c : cases) {
        waiter.calls.clear();
        layers.ms = c.layersMs;
        live.ms = c.liveMs;
        // More than 200 ms, so that the throttle doesn't drop the full redraws and leave a case
        // without calls.
        hb->advance(300);
        if (c.full)
            tm->Redraw();
        else
            tm->RedrawLive();
        // The exact lists also show that further ticks don't open the window again and that it is
        // hidden once.
        EXPECT_EQ(waiter.calls, c.calls) << c.name;
    }
    r_wait2::install(nullptr);
}

TEST_F(ToolMan, AnUndoRepaintClosesDialogsAndUpdatesTheReportFirst) {
    std::vector<std::string> seen;
    Recorder close{&seen, "close"}, report{&seen, "report"}, live{&seen, "live"};
    tm->onCloseDlgs = {&close, &Recorder::on};
    tm->onUpdateReport = {&report, &Recorder::on};
    tm->onRedrawLivelayer = {&live, &Recorder::on};
    // The sender decides: the undo store as sender closes the dialogs and updates the report
    // before painting, while the manager itself or no sender at all gets the painting alone.
    tm->RedrawLive(bul.get());
    EXPECT_EQ(seen, (std::vector<std::string>{"close", "report", "live"}));
    seen.clear();
    tm->RedrawLive(tm.get());
    tm->RedrawLive();
    EXPECT_EQ(seen, (std::vector<std::string>{"live", "live"}));
}

TEST_F(ToolMan, OverlapsAreShadedTowardsRedByHowManyPolygonsCoverAPixel) {
    tm->showOverlaps = true;
    tm->doResize(panel);
    // Four squares stacked over the view's left part: x from 0 to 40 pixels is covered by one,
    // then each further 10 pixels by one more polygon (at 1 m a pixel, x = 900 is pixel 0).
    square(900, 1960, 950, 2040);
    square(910, 1960, 950, 2040);
    square(920, 1960, 950, 2040);
    square(930, 1960, 950, 2040);
    // The layer painting stand-in: a grey live bitmap.
    struct Paint {
        TtoolMan* t;
        // Fills the whole live bitmap, so the shading of an earlier repaint can't remain. The
        // initialiser is in blue, green, red order, while Case below lists red, green, blue.
        void on(plat::TObject*) { t->liveBm->fillAll(Tbgr{100, 150, 200}); }
    } paint{tm.get()};
    tm->onRedrawLivelayer = {&paint, &Paint::on};
    tm->RedrawLive();
    struct Case {
        int32_t x;
        uint8_t r, g, b;
    };
    // Grey (r 200, g 150, b 100) moved 35, 45 and 55 % towards (255, 0, 0), rounded.
    for (const Case& c : {Case{5, 200, 150, 100}, Case{15, 219, 98, 65}, Case{25, 225, 83, 55},
                          Case{35, 230, 68, 45}, Case{60, 200, 150, 100}}) {
        // At x = 15 two polygons overlap and the pixel moves 35 %: red 200 + 0.35 * 55 = 219,
        // green 150 * 0.65 = 97.5, rounded to 98, blue 65. At x = 35 there are four and it moves
        // 55 %, giving 230, 68 and 45. A pixel under one polygon keeps its colour.
        Tbgr px;
        tm->liveBm->getPixel(c.x, 50, px);
        EXPECT_EQ(px.r, c.r) << c.x;
        EXPECT_EQ(px.g, c.g) << c.x;
        EXPECT_EQ(px.b, c.b) << c.x;
        // The shading has to be in both bitmaps: the live one that the count is applied to and the
        // top one that is shown.
        Tbgr top;
        tm->topbm->getPixel(c.x, 50, top);
        EXPECT_EQ(top, px) << "the view shows the shading";
    }
    // Repainting again counts afresh: the shading does not build up.
    tm->RedrawLive();
    Tbgr again;
    tm->liveBm->getPixel(15, 50, again);
    EXPECT_EQ(again.r, 219);
    // The object being edited is left out of the count.
    tm->liveMan->excludeGob = g.getItem(3);
    tm->RedrawLive();
    tm->liveBm->getPixel(35, 50, again);
    EXPECT_EQ(again.r, 225);
}

// The overlap count gives each pixel the number of live polygons over it, each polygon's pixels
// being those the scan-line filler gives its screen rings: one-ring polygons closed or not, with
// vertices that round onto one pixel, self-crossing, reaching past the view or far off it, and
// polygons with holes (one too small to be kept), on a plain view and a turned one.
TEST_F(ToolMan, TheOverlapCountGivesEachPixelThePolygonsFilledOverIt) {
    tm->showOverlaps = true;
    tm->doResize(panel);
    // The fixed seed makes a failure repeatable; the same library gives the same polygons on each
    // run.
    std::mt19937 rng(79);
    const auto uniform = [&](double lo, double hi) {
        return std::uniform_real_distribution<double>(lo, hi)(rng);
    };
    // The view shows x 900 to 1100 and y 1950 to 2050.
    for (int k = 0; k < 400; ++k) {
        // The remainder picks the shape: 0 to 3 are small enough for vertices to share pixels, 4
        // has 40 vertices, 5 sends one far off, 6 has holes and 7 is plain. Even kinds are closed
        // by repeating the first vertex.
        const int kind = k % 8;
        const double cx = uniform(880, 1120);
        const double cy = uniform(1930, 2070);
        const double reach = kind < 4 ? uniform(0.4, 4) : kind < 6 ? uniform(5, 40) : 3;
        Txyvalues ring;
        const int n = kind == 4 ? 40 : 3 + k % 10;
        for (int i = 0; i < n; ++i)
            ring.push_back({cx + uniform(-reach, reach), cy + uniform(-reach, reach)});
        if (kind % 2 == 0)
            ring.push_back(ring.front()); // closed
        // Kind 5 is odd and so wasn't closed; this replaces one of its real vertices and not a
        // closing one.
        if (kind == 5)
            ring.back() = {cx + 1e7, cy}; // one vertex far off the view
        TpolyXyValues parts{ring};
        if (kind == 6) {
            // A hole that stays, and one of four vertices on fewer than four pixels, which goes.
            parts.push_back(Txyvalues{{cx - 1, cy - 1},
                                      {cx - 1, cy + 1},
                                      {cx + 1, cy + 1},
                                      {cx + 1, cy - 1},
                                      {cx - 1, cy - 1}});
            parts.push_back(
                Txyvalues{{cx + 2, cy}, {cx + 2.2, cy}, {cx + 2.2, cy + 0.2}, {cx + 2, cy}});
        }
        // With 400 polygons around one small view, many pixels are covered several times, which
        // the comparison needs.
        g.add(6, parts);
    }
    struct Paint {
        TtoolMan* t;
        void on(plat::TObject*) { t->liveBm->fillWhite(); }
    } paint{tm.get()};
    tm->onRedrawLivelayer = {&paint, &Paint::on};
    for (const double turn : {0.0, 30.0}) {
        SCOPED_TRACE(turn);
        panel->view->rotation = turn;
        // The excluded object must be the one that the loop below skips, or the counts would
        // differ over its pixels.
        tm->liveMan->excludeGob = g.getItem(3);
        tm->RedrawLive();
        // Each polygon's cells as the tool manager's own screen points and the filler give them.
        Tview& v = *panel->view;
        const TcntBuf& cnt = tm->snapper->cntBuf;
        const TRect& r = tm->viewRect;
        // On a turned view `viewRect` reaches beyond the bitmap, even to negative coordinates.
        // Cutting it to the buffer keeps the indexes computed below within `expected`.
        const TRect clip{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, cnt.cols()),
                         std::min(r.bottom, cnt.rows())};
        std::vector<int32_t> expected(static_cast<std::size_t>(cnt.cols() * cnt.rows()), 0);
        for (int32_t i = 0; i < g.count(); ++i) {
            if (i == 3)
                continue;
            Tpoints pts;
            TiList rings;
            // False means that the polygon leaves nothing to fill on the screen, so it adds to no
            // pixel.
            if (!v.screenXY(g.getItem(i)->xy, pts, rings))
                continue;
            // A polygon with one ring is passed to the filler with its total number of points; the
            // ring list is used only when there are several rings.
            const auto one = static_cast<int32_t>(pts.size());
            std::vector<TRect> rows;
            if (!plat::gfx::polyPolygonRowsIn(pts,
                                              rings.size() > 1 ? std::span<const int32_t>(rings)
                                                               : std::span<const int32_t>(&one, 1),
                                              plat::gfx::WINDING, clip, rows))
                continue;
            // Each rectangle is one run of pixels in a single row with its right end excluded, so
            // a polygon adds 1 to a pixel once even where it crosses itself.
            for (const TRect& row : rows)
                for (int32_t x = row.left; x < row.right; ++x)
                    ++expected[static_cast<std::size_t>(row.top * cnt.cols() + x)];
        }
        int32_t overlapped = 0;
        for (int32_t y = 0; y < cnt.rows(); ++y)
            for (int32_t x = 0; x < cnt.cols(); ++x) {
                const int32_t want = expected[static_cast<std::size_t>(y * cnt.cols() + x)];
                overlapped += want > 1 ? 1 : 0;
                // An ASSERT, so that a wrong count stops the test at the first pixel instead of
                // reporting thousands.
                ASSERT_EQ(cnt.getcnt(x, y), want) << x << "," << y;
                // The shading follows the count.
                Tbgr px;
                tm->liveBm->getPixel(x, y, px);
                // The live bitmap starts white. Shading towards red leaves red at 255 and lowers
                // green, so a green of 255 means that fewer than two polygons cover the pixel.
                EXPECT_EQ(px.r == 255 && px.g == 255, want < 2) << x << "," << y;
            }
        // Makes sure that the comparison saw real overlaps; with hardly any, the checks above
        // would prove little.
        EXPECT_GT(overlapped, 500);
    }
}

TEST_F(ToolMan, AFullRedrawDrawsTheLayersIntoTheBaseBitmapAndRunsItsStepsInOrder) {
    // A mask square over the view's left half, its boundary band shown.
    TviewHistory history;
    TmetaClip mask;
    mask.fclipG = std::make_unique<TgobArray>();
    mask.fclipG->add(6,
                     Txyvalues{{900, 1950}, {1000, 1950}, {1000, 2050}, {900, 2050}, {900, 1950}});
    mask.showBoundary = true;
    // The project hands out the history and the mask declared above; the manager picks both up
    // during the redraw, as the checks after it show.
    openProject(&history, &mask);
    tm->settool(1);
    std::vector<std::string> seen;
    // Each handler adds its name to `seen` and checks the state that its step relies on. The
    // ASSERTs inside return from the handler only, so the comparison of the whole order still
    // runs.
    struct Steps {
        TtoolMan* tm;
        TviewPanel* panel;
        std::vector<std::string>* seen;
        TviewHistory* history;
        void layers(plat::TObject* sender) {
            seen->push_back("layers");
            auto* v = dynamic_cast<Tview*>(sender);
            ASSERT_NE(v, nullptr);
            // The same view is pointed at the base bitmap for the layers, at the live bitmap for
            // the live layer and at the top bitmap when the redraw ends.
            EXPECT_EQ(v->fbm, tm->basebm->getBitmap());
            EXPECT_EQ(history->getcount(), 1) << "the view is in the history before the layers";
            ASSERT_NE(v->canvas, nullptr);
            v->canvas->brush().setColor(0);
            // A black block that the navigation step looks for at (150, 20) in the top bitmap, to
            // show that the base picture has been copied by then.
            v->canvas->fillRect(TRect{140, 10, 160, 30});
        }
        void live(plat::TObject* sender) {
            seen->push_back("live");
            auto* v = dynamic_cast<Tview*>(sender);
            ASSERT_NE(v, nullptr);
            EXPECT_EQ(v->fbm, tm->liveBm->getBitmap());
        }
        void navigation(plat::TObject* sender) {
            seen->push_back("navigation");
            EXPECT_EQ(sender, panel->view.get());
            TColor c = 0;
            tm->topbm->getPixel(150, 20, c);
            EXPECT_EQ(c, 0) << "the top bitmap shows the layers by then";
        }
        void tool(plat::TObject*) { seen->push_back("tool"); }
        void drawn(plat::TObject*) { seen->push_back("drawn"); }
        void partial(plat::TObject*) {}
    } steps{tm.get(), panel, &seen, &history};
    tm->onRedraw = {&steps, &Steps::layers};
    tm->onRedrawLivelayer = {&steps, &Steps::live};
    tm->onViewDrawn = {&steps, &Steps::navigation};
    tm->navOps->onViewChanged = {&steps, &Steps::tool};
    tm->onDrawn = {&steps, &Steps::drawn};
    // Set only so that the redraw can be seen to clear it; the handler itself does nothing.
    os->onPartialDraw = {&steps, &Steps::partial};
    plat::gfx::Bitmap* shown = panel->view->fbm;
    tm->Redraw();
    EXPECT_EQ(seen, (std::vector<std::string>{"layers", "live", "navigation", "tool", "drawn"}));
    ASSERT_EQ(history.getcount(), 1);
    EXPECT_EQ(history.xyz[0].x, 1000);
    EXPECT_EQ(history.xyz[0].y, 2000);
    EXPECT_EQ(history.xyz[0].z, panel->view->scale());
    EXPECT_EQ(tm->navOps->viewHistory, &history);
    EXPECT_EQ(tm->liveMan->metaclip, &mask);
    EXPECT_FALSE(os->onPartialDraw);
    EXPECT_EQ(panel->view->fbm, shown) << "the view shows the top bitmap again";
    EXPECT_EQ(shown, tm->topbm->getBitmap());
    // The mask's band lies inside its outline (x = 100) in the base bitmap, and the view shows it.
    TColor inside = 0, outside = 0, top = 0;
    // World x 1000 is pixel 100, the mask's right edge. The band lies on its inner side, so pixel
    // 98 is coloured and pixel 110 stays white.
    tm->basebm->getPixel(98, 50, inside);
    tm->basebm->getPixel(110, 50, outside);
    tm->topbm->getPixel(98, 50, top);
    EXPECT_NE(inside, 0xFFFFFF);
    EXPECT_EQ(outside, 0xFFFFFF);
    EXPECT_EQ(top, inside);

    // Without a project the history and the mask are left alone.
    tm->onGetProject.clear();
    tm->liveMan->metaclip = nullptr;
    // Moving the centre makes this a different view, so a redraw that still wrote to the history
    // would be noticed.
    panel->view->centrex = 1010;
    hb->advance(200);
    seen.clear();
    tm->Redraw();
    EXPECT_EQ(seen.front(), "layers");
    EXPECT_EQ(history.getcount(), 1);
    EXPECT_EQ(tm->liveMan->metaclip, nullptr);

    // Layers that fail to draw leave the view as it was.
    struct Failing {
        void on(plat::TObject*) { throw std::runtime_error("a layer failed"); }
    } failing;
    tm->onRedraw = {&failing, &Failing::on};
    plat::gfx::Canvas* const canvas = panel->view->canvas;
    // Without this wait the throttle would drop the request, and the failing handler would not be
    // called at all.
    hb->advance(200);
    // The exception passes through to the caller, but the view must get its bitmap and canvas back
    // on the way; otherwise later drawing would go into the base bitmap.
    EXPECT_THROW(tm->Redraw(), std::runtime_error);
    EXPECT_EQ(panel->view->fbm, shown);
    EXPECT_EQ(panel->view->canvas, canvas);
}

TEST_F(ToolMan, SelectingAToolGivesTheLiveDisplayTheProjectMaskOrItsOwn) {
    TmetaClip mask;
    struct Case {
        const char* name;
        bool project;
        TmetaClip* projectMask;
        TmetaClip* expected;
    };
    // Having no project and having a project without a mask are different: the first gives the
    // manager's own mask, the second a null pointer.
    const std::vector<Case> cases = {
        {"no project", false, nullptr, &tm->ownMask()},
        {"the project's live mask", true, &mask, &mask},
        {"a project whose live layer has none", true, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        if (c.project)
            openProject(nullptr, c.projectMask);
        else
            tm->onGetProject.clear();
        tm->settool(6);
        EXPECT_EQ(tm->liveMan->metaclip, c.expected) << c.name;
    }
    // The mask is local to the test, so the manager is put back on its own one before the test
    // ends.
    tm->onGetProject.clear();
    tm->settool(6);
}

TEST_F(ToolMan, TheLiveRepaintDrawsTheMarkersAndHighlightsSearchResultsOnce) {
    // The marker stands at the view's centre, pixel (100, 50), so the flag is looked for in the
    // rows above 50 and within 10 pixels to either side.
    tm->snapper->markers->add("A", 1000, 2000);
    TgobArray results;
    struct Results {
        TgobArray* r;
        // The results are handed over through a reference to a pointer, so the manager works on
        // this very collection and can empty it.
        void on(plat::TObject*, TgobArray*& out) { out = r; }
    } link{&results};
    tm->onGetResults = {&link, &Results::on};
    // The live layer's painting stand-in: a white live bitmap with no objects.
    struct Paint {
        TtoolMan* t;
        void on(plat::TObject*) { t->liveBm->fillWhite(); }
    } paint{tm.get()};
    tm->onRedrawLivelayer = {&paint, &Paint::on};
    // Above the marker's point its flag rises.
    const auto flagPixels = [this] {
        int32_t n = 0;
        for (int32_t y = 0; y < 50; ++y)
            for (int32_t x = 90; x <= 110; ++x) {
                TColor c = 0;
                tm->liveBm->getPixel(x, y, c);
                n += c != 0xFFFFFF;
            }
        return n;
    };
    tm->RedrawLive();
    EXPECT_GT(flagPixels(), 0);
    tm->snapper->markers->visible = false;
    tm->RedrawLive();
    EXPECT_EQ(flagPixels(), 0);

    // A point found 40 m right of the centre: a red ring of radius 12 around pixel (140, 50).
    results.addPoint(1040, 2000);
    tm->RedrawLive();
    TColor ring = 0, live = 0;
    // Pixel 152 is 140 + 12, the rightmost point of the ring. Colours are stored as blue, green,
    // red, so 0x0000FF is red.
    tm->topbm->getPixel(152, 50, ring);
    tm->liveBm->getPixel(152, 50, live);
    EXPECT_EQ(ring, 0x0000FF);
    EXPECT_EQ(live, 0x0000FF) << "the tools paint from the live bitmap";
    // Emptying the collection is what limits the ring to one repaint; the next one fills the
    // bitmap with white again and finds nothing to highlight.
    EXPECT_EQ(results.count(), 0);
    tm->RedrawLive();
    tm->topbm->getPixel(152, 50, ring);
    EXPECT_EQ(ring, 0xFFFFFF) << "shown once";
}

TEST_F(ToolMan, OnlyTheSelectionToolsSelectionsGoOut) {
    // Both tools are selected once so that their operation objects exist and their events are
    // connected.
    tm->settool(21);
    tm->settool(19);
    struct Seen {
        ThitList* hits = nullptr;
        int32_t n = -1;
        int32_t calls = 0;
        void on(ThitList* h, int32_t k) {
            hits = h;
            n = k;
            ++calls;
        }
    } seen;
    tm->onSelect = {&seen, &Seen::on};
    struct Case {
        const char* name;
        TtoolSelectEvent event;
        plat::TObject* sender;
        int32_t calls;
    };
    // The events are called directly with a chosen sender. Both are connected, but the manager
    // passes a selection on only when the sender is the selection tool, and then adds the
    // collection's own hit list.
    const std::vector<Case> cases = {
        {"the selection tool", tm->selectOps->onSelect, tm->selectOps.get(), 1},
        {"the picker", tm->pickerOps->onSelect, tm->pickerOps.get(), 0},
        {"no sender", tm->selectOps->onSelect, nullptr, 0},
    };
    for (const Case& c : cases) {
        seen = {};
        ASSERT_TRUE(c.event) << c.name;
        c.event(c.sender, 7);
        EXPECT_EQ(seen.calls, c.calls) << c.name;
        if (c.calls > 0) {
            EXPECT_EQ(seen.hits, &g.hits()) << c.name;
            EXPECT_EQ(seen.n, 7) << c.name;
        }
    }
}

TEST_F(ToolMan, ThePickerFollowsThePointerOnlyWhileTheViewMissesTheMouseMessages) {
    ASSERT_EQ(os->onMouseMoving, (TNotifyEvent{tm.get(), &TtoolMan::doMouseMoving}));
    tm->settool(19);
    TpickerOps& picker = *tm->pickerOps;
    // An object at the pointer's place in the view, which the picker shows when it follows.
    Tgob* under = g.addPoint(930, 2010);
    struct Case {
        const char* name;
        int32_t tool;
        bool messageForTheView;
        TPoint pointer;
        bool follows;
    };
    const std::vector<Case> cases = {
        {"over the view, the message for another window", 19, false, {30, 40}, true},
        {"the view gets the message itself", 19, true, {30, 40}, false},
        {"another tool", 1, false, {30, 40}, false},
        {"outside the view", 19, false, {250, 40}, false},
    };
    for (const Case& c : cases) {
        // The number is set on the view alone. Going through `settool` would also change the
        // current operation object, while this case tests the check of the view's tool.
        panel->view->tool = c.tool;
        const TPoint screen = panel->clientToScreen(c.pointer);
        hb->mouseMove(screen.x, screen.y);
        // Prepares the message that the manager reads from `os`: its window tells whether the view
        // gets the move by itself, and `wParam` carries the Shift key, which must reach the view's
        // `shiftState`.
        os->lastMsg = {};
        os->lastMsg.hwnd = c.messageForTheView ? panel->handle() : form->handle();
        os->lastMsg.message = plat::ui::WM_MOUSEMOVE;
        os->lastMsg.wParam = plat::ui::MK_SHIFT;
        // Cleared before each case, because an object found in the first one would make the later
        // cases look as if the picker had followed.
        picker.hoverGob = nullptr;
        tm->doMouseMoving(form.get());
        if (!c.follows) {
            EXPECT_EQ(picker.hoverGob, nullptr) << c.name;
            continue;
        }
        EXPECT_EQ(picker.hoverGob, under) << c.name;
        const Tview& v = *panel->view;
        EXPECT_EQ(v.cursorx, 30);
        EXPECT_EQ(v.cursory, 40);
        EXPECT_DOUBLE_EQ(v.worldx, 930);
        EXPECT_DOUBLE_EQ(v.worldy, 2010);
        EXPECT_EQ(v.shiftState, plat::ui::ssShift);
    }
}

// The live display asks for an object's bounds through `pendingGob` and reads them back from the
// pending fields. A text has a single vertex here and therefore no width until the handler
// measures it.
TEST_F(ToolMan, TheLiveDisplayGetsObjectBoundsAndATextIsMeasuredFirst) {
    struct Measure {
        std::vector<Tgob*> asked;
        void on(plat::TObject* sender) {
            auto* gob = dynamic_cast<Tgob*>(sender);
            asked.push_back(gob);
            if (gob)
                gob->x2 = gob->x1 + 30;
        }
    } measure;
    tm->onTextBounds = {&measure, &Measure::on};
    Tgob* text = g.add(20, Txyvalues{{10, 20}});
    Tgob* polygon = square(100, 200, 150, 260);
    struct Case {
        Tgob* gob;
        bool measured;
        double x1, y1, x2, y2;
    };
    for (const Case& c :
         {Case{text, true, 10, 20, 40, 20}, Case{polygon, false, 100, 200, 150, 260}}) {
        measure.asked.clear();
        tm->liveMan->pendingGob = c.gob;
        tm->liveMan->onGobExtent(panel->view.get());
        EXPECT_EQ(measure.asked, c.measured ? std::vector<Tgob*>{c.gob} : std::vector<Tgob*>{});
        EXPECT_EQ(tm->liveMan->pendingx1, c.x1);
        EXPECT_EQ(tm->liveMan->pendingy1, c.y1);
        EXPECT_EQ(tm->liveMan->pendingx2, c.x2);
        EXPECT_EQ(tm->liveMan->pendingy2, c.y2);
    }
}

TEST_F(ToolMan, AnOptionChangeWithoutASenderOnlyReadsTheOptionsAgain) {
    const std::string file = r_backUp::configFolder() + "tool options.ini";
    tm->settool(6);
    TdrawOps& draw = *tm->drawOps;
    draw.xy = {{0, 0}, {10, 0}};
    EXPECT_FALSE(draw.showPolyArea);
    // The temporary stream is closed at the end of the statement, so the file is complete when the
    // new TQVini reads it.
    std::ofstream(file) << "[options]\nshow polygon area=yes\n";
    tm->toolsini = std::make_unique<TQVini>(file);
    // Without a sender the current tool only reads its options again and the two vertices placed
    // so far survive. With a sender the tool is selected anew, which drops them.
    tm->doSettingChanged(nullptr);
    EXPECT_TRUE(draw.showPolyArea);
    EXPECT_EQ(draw.xy.size(), 2u) << "the drawing in progress stays";
    tm->doSettingChanged(tm.get());
    EXPECT_TRUE(draw.xy.empty()) << "with a sender the tool is selected again";

    tm->settool(61);
    TbrushOps& brush = *tm->brushOps;
    EXPECT_FALSE(brush.allowNewIslands);
    std::ofstream(file) << "[options]\nshow polygon area=no\nallow new islands=yes\n";
    tm->toolsini = std::make_unique<TQVini>(file);
    tm->doSettingChanged(nullptr);
    EXPECT_EQ(brush.tool, 61);
    // Assigning the new TQVini destroyed the one before it, so the brush must point at the
    // replacement and not keep the old address.
    EXPECT_EQ(brush.toolIni, tm->toolsini.get());
    EXPECT_TRUE(brush.allowNewIslands) << "the brush reads its options again";
    // The file now says "no", yet the drawing object still holds "yes": only the object of the
    // current tool reads its options, and the others wait until they are selected.
    EXPECT_TRUE(draw.showPolyArea) << "only the brush reads its options";
}

TEST_F(ToolMan, EachToolFamilyIsMadeOnceWithItsPartners) {
    TmicroStyle styles;
    tm->settool(12);
    tm->setms(&styles);
    EXPECT_EQ(tm->editOps->ms, &styles);
    // `styles` is local to the test, so the pointer is taken back while it is still valid.
    tm->setms(nullptr);

    tm->settool(63);
    TbrushOps& brush = *tm->brushOps;
    EXPECT_EQ(brush.snapper, tm->snapper.get());
    EXPECT_EQ(brush.g, &g);
    EXPECT_EQ(brush.navOps, tm->navOps.get());
    EXPECT_EQ(brush.editOps, tm->editOps.get());
    EXPECT_EQ(brush.tool, 63);
    EXPECT_EQ(brush.polyadd, &tm->liveMan->polyAdd());
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(tm->fhelp.rfind("Click in a polygon, drag, and release", 0), 0u);
    // The navigation object receives the wheel and passes it to the brush when Shift is held.
    // Choosing another tool has to remove the link, or the wheel would go on changing a brush that
    // isn't in use.
    EXPECT_EQ(tm->navOps->onShiftWheel, (TshiftWheelEvent{&brush, &TbrushOps::doShiftWheel}));
    tm->settool(1);
    EXPECT_FALSE(tm->navOps->onShiftWheel) << "the wheel with Shift is the brush's only";

    // The flag reaches the selection object when the tool is selected, so each change here is
    // followed by another `settool`.
    tm->allowMultiple = false;
    tm->settool(21);
    EXPECT_FALSE(tm->selectOps->allowMultiple);
    EXPECT_EQ(tm->selectOps->snapper, tm->snapper.get());
    EXPECT_EQ(tm->selectOps->navOps, tm->navOps.get());
    tm->allowMultiple = true;
    tm->settool(21);
    EXPECT_TRUE(tm->selectOps->allowMultiple);

    tm->settool(19);
    EXPECT_EQ(tm->pickerOps->navOps, tm->navOps.get());
    EXPECT_EQ(tm->pickerOps->g, &g);

    tm->settool(5);
    TboxOps& box = *tm->boxOps;
    EXPECT_EQ(box.extent, (boxrec{3000, 7000, 7000, 3000}));
    EXPECT_TRUE(box.wantInside);
    EXPECT_EQ(box.navOps, tm->navOps.get());
    // Changes the box so that a second setup on reselecting would show: the default 3000 would
    // replace the 2000.
    box.extent.left = 2000;
    tm->settool(1);
    tm->settool(5);
    EXPECT_EQ(tm->boxOps.get(), &box);
    EXPECT_EQ(box.extent.left, 2000) << "kept across switches";
}

TEST_F(ToolMan, OnATurnedViewTheLiveRepaintCoversTheCornersAndPutsTheViewBack) {
    tm->showOverlaps = true;
    tm->doResize(panel);
    panel->view->rotation = 30;
    // Two squares over the whole view and well beyond it.
    square(700, 1700, 1300, 2300);
    square(700, 1700, 1300, 2300);
    struct Paint {
        TtoolMan* t;
        TRect box{};
        void on(plat::TObject* sender) {
            // Notes the view's box while the live layer is being drawn; after the repaint the view
            // has its usual box again, so this can't be read later.
            box = dynamic_cast<Tview*>(sender)->box;
            t->liveBm->fillWhite();
        }
    } paint{tm.get()};
    tm->onRedrawLivelayer = {&paint, &Paint::on};
    tm->RedrawLive();
    // The screen box of the world box round the turned view reaches beyond the bitmap; the live
    // layer is drawn over it, and the shading keeps to the bitmap.
    EXPECT_LT(paint.box.left, 0);
    EXPECT_GT(paint.box.right, 200);
    EXPECT_LT(paint.box.top, 0);
    EXPECT_GT(paint.box.bottom, 100);
    EXPECT_EQ(paint.box, tm->viewRect);
    EXPECT_EQ(panel->view->box, (TRect{0, 0, 200, 100}));
    EXPECT_EQ(panel->view->centrex, 1000);
    EXPECT_EQ(panel->view->centrey, 2000);
    for (const TPoint p : {TPoint{0, 0}, TPoint{199, 99}, TPoint{100, 50}}) {
        Tbgr px;
        tm->liveBm->getPixel(p.x, p.y, px);
        // Two polygons move white by 35 %: 255 * 0.65 = 165.75, rounded to 166. The first two
        // points are opposite corners, where a turned view is missed most easily.
        EXPECT_EQ(px.g, 166) << "white 35 % towards red at " << p.x << "," << p.y;
    }
}

TEST_F(DrawTool, PolygonsFinishOnARightClickOrTheirFirstVertexWithThreeDistinctVertices) {
    struct Case {
        const char* name;
        std::vector<xyrec> clicks;
        bool rightClick;
        int32_t objects;
        std::size_t vertices;
    };
    // `vertices` has two meanings: for a finished polygon it is the length of its ring with the
    // closing vertex, so three clicks give 4; otherwise it is what remains in the drawing, 0 after
    // an abandon and 2 when the click was ignored.
    const std::vector<Case> cases = {
        {"right click after two abandons", {{0, 0}, {10, 0}}, true, 0, 0},
        {"right click after three closes", {{0, 0}, {10, 0}, {10, 10}}, true, 1, 4},
        {"a click on the first vertex closes", {{0, 0}, {10, 0}, {10, 10}, {0, 0}}, false, 1, 4},
        {"the first vertex after two is ignored", {{0, 0}, {10, 0}, {0, 0}}, false, 0, 2},
    };
    for (const Case& c : cases) {
        use(6);
        const int32_t before = g.count();
        for (const xyrec& p : c.clicks)
            click(p.x, p.y);
        if (c.rightClick)
            rightClick();
        EXPECT_EQ(g.count() - before, c.objects) << c.name;
        if (c.objects > 0) {
            Tgob* gob = g.getItem(g.count() - 1);
            EXPECT_EQ(gob->obType(), 6) << c.name;
            EXPECT_EQ(gob->xy[0].size(), c.vertices) << c.name;
            EXPECT_EQ(gob->xy[0].front().x, gob->xy[0].back().x) << c.name;
        } else {
            EXPECT_EQ(ops().xy.size(), c.vertices) << c.name;
        }
        // The last case leaves two vertices in the drawing, which are dropped here.
        ops().clear();
    }
}

TEST_F(DrawTool, CtrlAndAltMakeCirclesAndRectanglesAndANullShapeAddsNothing) {
    struct Case {
        plat::ui::TShiftState shift;
        xyrec second;
        int32_t objects;
        std::size_t vertices;
    };
    // With Ctrl the second click gives the radius, with Alt the opposite corner, and with both
    // Ctrl wins. The last two have no extent: a rectangle of height 0 and a circle of radius 0.
    const std::vector<Case> cases = {{plat::ui::ssCtrl, {10, 0}, 1, 91},
                                     {plat::ui::ssAlt, {10, 20}, 1, 5},
                                     {plat::ui::ssCtrl | plat::ui::ssAlt, {10, 0}, 1, 91},
                                     {plat::ui::ssAlt, {10, 0}, 0, 0},
                                     {plat::ui::ssCtrl, {0, 0}, 0, 0}};
    for (const Case& c : cases) {
        use(6);
        const int32_t before = g.count();
        // The keys count at the first click; the second one is made without them and still
        // completes the shape.
        click(0, 0, c.shift);
        click(c.second.x, c.second.y);
        ASSERT_EQ(g.count() - before, c.objects) << int(c.shift);
        EXPECT_TRUE(ops().xy.empty());
        if (c.objects == 0)
            continue;
        const Txyvalues& ring = g.getItem(g.count() - 1)->xy[0];
        ASSERT_EQ(ring.size(), c.vertices);
        // A circle has a vertex every 4 degrees, 360 / 4 = 90, plus the closing one. It begins
        // straight above the centre and turns towards positive x, so the second vertex is at 10 *
        // sin(4°).
        if (c.vertices == 91) {
            EXPECT_NEAR(ring[0].x, 0, 1e-9);
            EXPECT_NEAR(ring[0].y, 10, 1e-9);
            EXPECT_NEAR(ring[1].x, 10 * std::sin(4 * 3.141592653589793 / 180), 1e-9);
        } else {
            EXPECT_EQ(ring[2].x, 10);
            EXPECT_EQ(ring[2].y, 20);
        }
    }
}

TEST_F(DrawTool, ACrossingIgnoresAPolygonClickAndEndsALine) {
    use(6);
    click(0, 0);
    click(10, 0);
    click(10, 10);
    // The last argument marks the click as a crossing. A polygon must not take it as a vertex, so
    // the drawing stays at three.
    click(-5, 5, 0, 2);
    EXPECT_EQ(ops().xy.size(), 3u);
    EXPECT_EQ(g.count(), 0);
    ops().clear();
    use(7);
    click(0, 0);
    click(10, 0);
    click(10, 10);
    // `linesCross` leaves the crossing in `lineman`: from (10, 10) to (5, -5) the line meets y = 0
    // at x = 10 - 5 * 10 / 15, about 6.67. The finished line ends there and not at the clicked
    // point.
    ASSERT_TRUE(lineman->linesCross(10, 10, 5, -5, 0, 0, 10, 0));
    click(5, -5, 0, 2);
    ASSERT_EQ(g.count(), 1);
    const Txyvalues& line = g.getItem(0)->xy[0];
    ASSERT_EQ(line.size(), 4u);
    EXPECT_NEAR(line[3].x, lineman->xc(), 1e-9);
    EXPECT_NEAR(line[3].y, 0, 1e-9);
}

TEST_F(DrawTool, BackspaceRemovesTheLastVertexOrAbandons) {
    use(7);
    click(0, 0);
    click(10, 0);
    click(10, 10);
    uint16_t key = plat::ui::VK_BACK;
    // With three vertices the last one goes and the drawing continues; with a single vertex the
    // same key ends it, and the right click afterwards finds nothing to finish.
    ops().doKeyUp(panel, key, 0);
    EXPECT_EQ(ops().xy.size(), 2u);
    ops().clear();
    click(0, 0);
    ops().doKeyUp(panel, key, 0);
    EXPECT_TRUE(ops().xy.empty());
    rightClick();
    EXPECT_EQ(g.count(), 0);
}

TEST_F(DrawTool, TheTapeMeasuresAndCreatesNothing) {
    use(15);
    click(0, 0);
    click(30, 40);
    click(30, 0);
    // 50 for the first leg, from (0, 0) to (30, 40), and 40 for the second. Backspace takes the
    // second leg off, so the length falls to 50.
    EXPECT_DOUBLE_EQ(tm->snapper->tapeLength, 90);
    uint16_t key = plat::ui::VK_BACK;
    ops().doKeyUp(panel, key, 0);
    EXPECT_DOUBLE_EQ(tm->snapper->tapeLength, 50);
    // The tape has two vertices at this point. A polygon would ignore a click on its start then,
    // but the tape ends and sets its length back to 0.
    click(0, 0);
    EXPECT_TRUE(ops().xy.empty()) << "a click on the start ends the measurement";
    EXPECT_EQ(tm->snapper->tapeLength, 0);
    click(0, 0);
    click(10, 0);
    rightClick();
    EXPECT_TRUE(ops().xy.empty());
    EXPECT_EQ(g.count(), 0);
}

TEST_F(DrawTool, ATextIsCaptionedNewWithTheConfiguredHeight) {
    std::ofstream(r_backUp::configFolder() + "tool options.ini")
        << "[options]\ntext autosize=no\ntext height=12.5\n";
    tm->toolsini = std::make_unique<TQVini>(r_backUp::configFolder() + "tool options.ini");
    // Drops the existing drawing object, so that `use` makes a new one with the options just
    // written.
    tm->drawOps.reset();
    use(11);
    click(100, 200);
    ASSERT_EQ(g.count(), 1);
    Tgob& t = *g.getItem(0);
    EXPECT_EQ(t.obType(), 20);
    EXPECT_EQ(t.caption(), "New");
    EXPECT_EQ(t.textheight, 12.5);
    // One click gives two vertices; the second lies to the right of the clicked x.
    ASSERT_EQ(t.xy[0].size(), 2u);
    EXPECT_GT(t.xy[0][1].x, 100);
}

TEST_F(DrawTool, AnActiveMaskClipsPolygonsAndLinesAndDropsPointsOutsideIt) {
    // Two mask squares side by side, and a third square with a square hole.
    TmetaClip mask;
    mask.fclipG = std::make_unique<TgobArray>();
    const auto sq = [](double l, double b, double r, double t) {
        // The ring is closed by repeating its first corner, as the polygons in the collection are
        // expected to be.
        return Txyvalues{{l, b}, {r, b}, {r, t}, {l, t}, {l, b}};
    };
    mask.fclipG->add(6, sq(0, 0, 100, 100));
    mask.fclipG->add(6, sq(200, 0, 300, 100));
    mask.fclipG->add(6, TpolyXyValues{sq(400, 0, 500, 100), sq(440, 40, 460, 60)});
    for (int32_t i = 0; i < mask.fclipG->count(); ++i)
        mask.fg.push_back(mask.fclipG->getItem(i));
    ASSERT_TRUE(mask.isActive());
    openProject(nullptr, &mask);
    // The view shows the mask: a view that shows none of it leaves the mask inactive.
    panel->view->centrex = 250;
    panel->view->centrey = 50;
    panel->view->setmp(5);
    struct Case {
        const char* name;
        int32_t tool;
        std::vector<xyrec> clicks;
        // Per new object: its number of rings and its area (polygons) or length (lines).
        std::vector<std::pair<std::size_t, double>> objects;
    };
    // The areas follow from the cut: the first polygon keeps x 0 to 50 and y 10 to 50, which is
    // 2000. The holed square gives 100 * 100 - 20 * 20 = 9600 in two rings. The line keeps 100 in
    // the first square and 50, from 200 to 250, in the second.
    const std::vector<Case> cases = {
        {"polygon cut at the mask edge",
         6,
         {{-50, 10}, {50, 10}, {50, 50}, {-50, 50}},
         {{1, 2000}}},
        {"polygon over two mask squares",
         6,
         {{50, 10}, {250, 10}, {250, 50}, {50, 50}},
         {{1, 2000}, {1, 2000}}},
        {"polygon over the holed square keeps the hole",
         6,
         {{390, -10}, {510, -10}, {510, 110}, {390, 110}},
         {{2, 9600}}},
        {"polygon outside the mask", 6, {{600, 0}, {700, 0}, {700, 50}}, {}},
        {"line across two squares", 7, {{-50, 50}, {250, 50}}, {{1, 100}, {1, 50}}},
        {"line outside the mask", 7, {{120, 50}, {180, 50}}, {}},
        {"point inside", 8, {{50, 50}}, {{1, 0}}},
        {"point between the squares", 8, {{150, 50}}, {}},
        {"point in the hole", 8, {{450, 50}}, {}},
        {"text outside is kept", 11, {{150, 50}}, {{1, 0}}},
    };
    for (const Case& c : cases) {
        use(c.tool);
        const int32_t before = g.count();
        const int32_t saved = bul->count();
        order.clear();
        for (const xyrec& p : c.clicks)
            click(p.x, p.y);
        // Points and texts are finished by their click; polygons and lines need the right click.
        if (c.tool == 6 || c.tool == 7)
            rightClick();
        EXPECT_TRUE(ops().xy.empty()) << c.name;
        ASSERT_EQ(g.count() - before, int32_t(c.objects.size())) << c.name;
        // However many pieces the mask leaves, one undo step is stored for them together, and none
        // when nothing is left.
        EXPECT_EQ(bul->count() - saved, c.objects.empty() ? 0 : 1) << c.name;
        const bool raised = std::find(order.begin(), order.end(), "onNewObject") != order.end();
        EXPECT_EQ(raised, !c.objects.empty()) << c.name;
        for (std::size_t i = 0; i < c.objects.size(); ++i) {
            Tgob& gob = *g.getItem(before + int32_t(i));
            EXPECT_EQ(gob.xy.size(), c.objects[i].first) << c.name;
            if (c.tool == 6) {
                // The sign of the area depends on the direction of the ring, which clipping may
                // change, so only its size is compared.
                EXPECT_NEAR(std::fabs(lineman->area(gob.xy)), c.objects[i].second, 1e-3) << c.name;
            } else if (c.tool == 7) {
                EXPECT_NEAR(lineman->linelength(gob.xy[0]), c.objects[i].second, 1e-3) << c.name;
            }
        }
        if (!c.objects.empty()) {
            EXPECT_EQ(ops().newIndex, g.count() - 1) << c.name;
        }
    }
    // The mask goes away with this test, so the manager mustn't be able to ask the project for it
    // any longer.
    tm->onGetProject.clear();
}

TEST_F(DrawTool, ToolOptionsReachTheSnapperTheUnitsAndTheTool) {
    struct Case {
        const char* name;
        int32_t tool;
        bool snapLayers;
        std::string ini;
        // The snapper's grid afterwards: the value, or -1 for one chosen by scale.
        double grid;
        bool snapToExisting;
        // "snap to grid" as the file holds it afterwards.
        std::string snapToGrid;
    };
    const std::string both = "[options]\nsnap to existing=yes\nsnap to grid=yes\ngrid=7\n";
    // Points, lines and polygons snap to existing layers when there are some, and the grid is then
    // switched off in the settings too. Without layers the grid of 7 applies. Texts take both, the
    // tape takes neither, and an unclear "maybe" counts as "no".
    const std::vector<Case> cases = {
        {"no snap layers: the grid", 6, false, both, 7, false, "yes"},
        {"snap layers win over the grid", 7, true, both, 0, true, "no"},
        {"points too", 8, true, both, 0, true, "no"},
        {"texts keep their grid", 11, true, both, 7, true, "yes"},
        {"the tape takes no grid", 15, false, both, 0, false, "yes"},
        {"grid 0 is chosen by scale", 6, false, "[options]\nsnap to grid=yes\ngrid=0\n", -1, false,
         "yes"},
        {"grid off", 6, false, "[options]\nsnap to grid=maybe\ngrid=7\n", 0, false, "no"},
    };
    TgobArray layer;
    TgobArrays layers;
    layers.add(&layer);
    const std::string file = r_backUp::configFolder() + "tool options.ini";
    for (const Case& c : cases) {
        // The file is rewritten and read into a new object for each case, since the tool may
        // change the settings it was given.
        std::ofstream(file) << c.ini;
        tm->toolsini = std::make_unique<TQVini>(file);
        tm->snapper->snapLayers = c.snapLayers ? &layers : nullptr;
        use(c.tool);
        Tsnapper& s = *tm->snapper;
        if (c.grid < 0) {
            EXPECT_GT(s.grid(), 0) << c.name;
        } else {
            EXPECT_EQ(s.grid(), c.grid) << c.name;
        }
        EXPECT_EQ(s.snapToExisting, c.snapToExisting) << c.name;
        // Reads the settings object after the tool was selected, which shows whether the selection
        // wrote the grid option back.
        EXPECT_EQ(tm->toolsini->readString("options", "snap to grid", ""), c.snapToGrid) << c.name;
    }
    // `layers` is local to this test, so the snapper must not keep its address.
    tm->snapper->snapLayers = nullptr;

    std::ofstream(file) << "[options]\nshow polygon area=yes\nshow segments=yes\nshow area=no\n"
                           "with cursor circle=yes\ncursor circle=25\ninfill vertices=yes\n"
                           "automatic digitizing=yes\n[units]\narea=104\nlinear=1\n";
    tm->toolsini = std::make_unique<TQVini>(file);
    use(6);
    EXPECT_TRUE(ops().showPolyArea);
    EXPECT_TRUE(ops().withsegments);
    EXPECT_TRUE(tm->snapper->withCursorCircle);
    EXPECT_EQ(tm->snapper->cursorCircle, 25);
    EXPECT_TRUE(tm->snapper->infillBetweenClicks);
    EXPECT_TRUE(tm->snapper->snapAuto);
    EXPECT_EQ(units->AreaUnits, 104);
    EXPECT_EQ(units->LinearUnits, 1);
    use(15);
    // The file has "show polygon area=yes" and "show area=no"; the tape follows the second, so the
    // value must change when the tool does.
    EXPECT_FALSE(ops().showPolyArea) << "the tape has its own key";
    EXPECT_EQ(ops().areaUnit, 104);
    std::ofstream(file) << "[options]\nshow area=yes\n";
    tm->toolsini = std::make_unique<TQVini>(file);
    use(15);
    EXPECT_TRUE(ops().showPolyArea);
    // The file no longer names a unit, so the tape falls back to 103 instead of keeping the 104 of
    // the previous selection.
    EXPECT_EQ(ops().areaUnit, 103) << "the tape's own default";
}

TEST_F(DrawTool, EachDrawingToolHasItsHelpEndingWithTheArrowKeys) {
    struct Case {
        int32_t tool;
        std::size_t lines;
        std::string first;
    };
    const std::vector<Case> cases = {
        {6, 7, "Click and relase to start drawing."},
        {7, 6, "Click and relase to start the line."},
        {8, 3, "Click and relase to place a new point (symbol)."},
        {11, 2, "Click and relase to place a new text object."},
        {15, 5, "Click and relase to start the tape."},
    };
    for (const Case& c : cases) {
        use(c.tool);
        const std::string& help = tm->fhelp;
        // The lines are separated by carriage returns with none at the end, so there is one more
        // line than separators.
        EXPECT_EQ(std::size_t(std::count(help.begin(), help.end(), '\r')) + 1, c.lines) << c.tool;
        EXPECT_EQ(help.rfind(c.first, 0), 0u) << c.tool;
        EXPECT_NE(help.find("\rWith any tool selected you can use the arrow keys to move the view"),
                  std::string::npos)
            << c.tool;
    }
    // The loop ends on the tape, so `fhelp` holds the help of tool 15 here.
    EXPECT_NE(tm->fhelp.find("\"show right angle guides\""), std::string::npos);
}

// In the paint tests `at` turns a pixel into world coordinates for a click, `paint` draws with the
// cursor at a pixel and `px` reads the result, so the expectations can be given in pixels.
TEST_F(DrawPaint, TheLineBeingDrawnShowsItsSegmentsVerticesAndTheRubberBand) {
    use(7);
    for (const xyrec& p : {at(20, 10), at(120, 10), at(120, 70)})
        click(p.x, p.y);
    paint(60, 70);
    EXPECT_EQ(px(70, 10), kDarkRed) << "a placed segment";
    EXPECT_EQ(px(120, 40), kDarkRed);
    // The square covers one pixel to each side of the vertex at (120, 10): (119, 9) and (121, 11)
    // belong to it, (122, 12) doesn't.
    EXPECT_EQ(px(119, 9), kRed) << "the inner vertex's square";
    EXPECT_EQ(px(121, 11), kRed);
    EXPECT_NE(px(122, 12), kRed);
    for (const TPoint& p : {TPoint{20, 10}, TPoint{120, 70}, TPoint{60, 70}})
        EXPECT_EQ(px(p.x, p.y), kYellow) << "ends and cursor " << p.x << "," << p.y;
    int32_t dark = 0, light = 0;
    // Runs between the squares at x = 60 and x = 120 and keeps clear of both. A dotted line must
    // show both its own colour and the background; a solid one would have no white.
    for (int32_t x = 66; x <= 114; ++x) {
        dark += px(x, 70) == kDarkRed;
        light += px(x, 70) == kWhite;
    }
    EXPECT_GT(dark, 5) << "the dotted segment to the cursor";
    EXPECT_GT(light, 5);
    EXPECT_EQ(px(150, 50), kWhite);
    ops().clear();
    paint(60, 70);
    EXPECT_EQ(px(70, 10), kWhite) << "nothing once the drawing is abandoned";
}

TEST_F(DrawPaint, APolygonShadesItsRingThroughTheCursorAndShowsItsArea) {
    struct Case {
        const char* name;
        bool showArea;
        int32_t snapKind;
        bool shaded;
        bool text;
    };
    const std::vector<Case> cases = {
        {"shaded with its area", true, 0, true, true},
        {"shaded without the area", false, 0, true, false},
        {"a crossing shows neither", true, 2, false, false},
    };
    use(6);
    for (const xyrec& p : {at(20, 20), at(120, 20)})
        click(p.x, p.y);
    for (const Case& c : cases) {
        ops().showPolyArea = c.showArea;
        tm->snapper->snapType = c.snapKind;
        // The ring is the triangle (20, 20), (120, 20), (120, 80). At x = 112 it reaches down to
        // about y = 75, so (112, 25) is inside; at x = 30 it ends at y = 26, so (30, 70) is
        // outside.
        paint(120, 80);
        const int32_t inside = px(112, 25), outside = px(30, 70);
        EXPECT_EQ(outside, kWhite) << c.name;
        if (c.shaded) {
            EXPECT_NE(inside, kWhite) << c.name;
            // 255 - 0.07 * (255 - 192) is about 250.6, so the shade is barely darker than white
            // and the limit of 248 leaves room for rounding.
            EXPECT_GE(inside & 0xFF, 248) << c.name << ": 7 % silver over white";
        } else {
            EXPECT_EQ(inside, kWhite) << c.name;
        }
        int32_t black = 0;
        // The only black inside this area is the text of the label; the outline and the vertices
        // have other colours.
        for (int32_t y = 25; y <= 75; ++y)
            for (int32_t x = 25; x <= 115; ++x)
                black += px(x, y) == kBlack;
        EXPECT_EQ(black > 0, c.text) << c.name;
    }
}

TEST_F(DrawPaint, TheCursorCircleHasARadiusLineOnlyAbove20Pixels) {
    use(8);
    ops().fmouseInView = true;
    tm->snapper->withCursorCircle = true;
    for (const double radius : {30.0, 10.0}) {
        // `fmp` converts pixels to world units, so the circle has the wanted radius on the screen
        // whatever the scale.
        tm->snapper->cursorCircle = radius * panel->view->fmp;
        paint(100, 50);
        int32_t ring = 0, line = 0;
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 200; ++x) {
                if (px(x, y) != 0xFF0000)
                    continue;
                const double d = std::hypot(x - 100, y - 50);
                ring += std::fabs(d - radius) <= 1;
                // Counts the radius line left of the cursor only, leaving out 2 pixels at the ring
                // and at the centre so that neither is taken for the line.
                line += y == 50 && x > 100 - radius + 2 && x < 98;
            }
        EXPECT_GT(ring, int32_t(radius)) << radius;
        EXPECT_EQ(line > 0, radius > 20) << radius;
    }
    tm->snapper->withCursorCircle = false;
    paint(100, 50);
    EXPECT_EQ(px(130, 50), kWhite);
}

TEST_F(DrawPaint, SegmentLengthsShowOnPaleCyanOnlyWhenAskedFor) {
    use(7);
    for (const xyrec& p : {at(20, 50), at(180, 50)})
        click(p.x, p.y);
    for (const bool on : {true, false}) {
        ops().withsegments = on;
        paint(180, 90);
        // Text: the pixels that are neither the background, the label nor the line.
        int32_t cyan = 0, text = 0;
        // The area lies around the middle of the segment, (100, 50), where its length is written,
        // and away from the vertices at both ends.
        for (int32_t y = 35; y <= 65; ++y)
            for (int32_t x = 60; x <= 140; ++x) {
                const int32_t p = px(x, y);
                cyan += p == 0xFFFFC8;
                text += p != 0xFFFFC8 && p != kWhite && p != kDarkRed;
            }
        EXPECT_EQ(cyan > 0, on);
        EXPECT_EQ(text > 0, on);
    }
}

TEST_F(DrawPaint, TapeTicksFollowTheirSpacingAndAreLeftOutBelowTwoPixels) {
    struct Case {
        double pixels;
        int32_t subdivs;
        std::vector<std::pair<TPoint, int32_t>> expect;
    };
    // The tape runs from (20, 50) to the cursor at (180, 50).
    const std::vector<Case> cases = {
        {4,
         10,
         {{{146, 50}, kBlack}, // the tape between two steps
          {{28, 49}, kYellow}, // step 2: a small dot
          {{40, 48}, kBlack},  // step 5: a medium tick, 2 pixels one side
          {{40, 47}, kWhite},  //   and no further
          {{60, 45}, kBlack},  // step 10: a long tick, 5 pixels one side
          {{60, 54}, kBlack},  //   and 6 the other
          {{60, 44}, kWhite}}},
        {2,
         10,
         {{{120, 50}, kRed},    // step 50: the labelled red dot
          {{30, 48}, kBlack}}}, // step 5
        {4,
         4,
         {{{40, 49}, kYellow}, {{146, 50}, kBlack}}}, // step 5 of 4 per division: no medium tick
        {1.5,
         10,
         {{{146, 50}, kBlack}, {{29, 49}, kWhite}, {{35, 49}, kWhite}, {{50, 47}, kWhite}}},
    };
    use(15);
    const xyrec start = at(20, 50);
    click(start.x, start.y);
    for (const Case& c : cases) {
        ops().lastscale = panel->view->scale();
        // Converts the spacing from pixels to world units, which is how the tape keeps its step.
        ops().tapestep = c.pixels * panel->view->fmp;
        ops().tapesubdivs = c.subdivs;
        paint(180, 50);
        for (const auto& [p, colour] : c.expect)
            EXPECT_EQ(px(p.x, p.y), colour) << c.pixels << " px, at " << p.x << "," << p.y;
    }
}

TEST_F(DrawTool, AFinishAddsRaisesRepaintsRaisesAgainThenStoresTheSnapshot) {
    use(8);
    order.clear();
    const int32_t saved = bul->count();
    click(100, 200);
    // The handlers of onNewObject run before the repaint, so what they change in the new object is
    // shown. The snapshot comes last and therefore includes the changes made by the handlers of
    // both events.
    EXPECT_EQ(order, (std::vector<std::string>{"added", "onNewObject", "repaint", "onPostNewObject",
                                               "snapshot"}));
    EXPECT_EQ(bul->count(), saved + 1);
    plat::TStringList& list = bul->getList();
    ASSERT_GT(list.count(), 0);
    const std::string last = list[list.count() - 1];
    // Compares the last ten characters, the length of "new object". The entry must be at least
    // that long, since `substr` throws when the start lies past the end.
    EXPECT_EQ(last.substr(last.size() - 10), "new object");
    EXPECT_EQ(ops().newIndex, 0);
    // The first vertex of a line raises onStartLine; a tool change drops the unfinished line.
    use(7);
    order.clear();
    click(0, 0);
    click(5, 5);
    EXPECT_EQ(order.front(), "onStartLine");
    // Changing from lines to polygons must not carry the two vertices over as the start of a
    // polygon.
    use(6);
    EXPECT_TRUE(ops().xy.empty());
}

// An edit made at once after a polygon is finished is an undo step of its own: the first undo
// takes back the edit alone, the next the polygon.
TEST_F(DrawTool, AnEditAtOnceAfterAFinishedPolygonIsUndoneAloneThenThePolygon) {
    square(900, 1990, 910, 2000)->updateBounds();
    // Stores the state with the square alone, which is where the second undo below has to arrive.
    bul->save("square");
    use(6);
    for (const xyrec& p : {xyrec{950, 1980}, xyrec{990, 1980}, xyrec{990, 2020}})
        click(p.x, p.y);
    rightClick();
    ASSERT_EQ(g.count(), 2);
    // A vertex moved by an action, which stores its step after a delay.
    TactionMan am;
    am.g = &g;
    am.bul = bul.get();
    am.pendingIndex = 0;
    am.pendingLoop = 0;
    am.pendingVertex = 1;
    am.pendingX = 905;
    am.pendingY = 1980;
    ASSERT_TRUE(am.execute(102));
    // The undo comes while the action's step is still waiting to be stored. The edit must get a
    // step of its own first; merged with the polygon's, one undo would take both back.
    ASSERT_TRUE(bul->undo());
    ASSERT_EQ(g.count(), 2) << "the polygon stays";
    EXPECT_EQ(g.getItem(1)->obType(), 6);
    EXPECT_EQ(g.getItem(0)->xy[0][1].x, 910) << "the vertex is back";
    EXPECT_EQ(g.getItem(0)->xy[0][1].y, 1990);
    ASSERT_TRUE(bul->undo());
    ASSERT_EQ(g.count(), 1) << "the polygon is gone";
    EXPECT_EQ(g.getItem(0)->xy[0][1].x, 910);
    // Undoing moves back through the steps without deleting them, so after two undos the three
    // entries are still listed in the order in which they were made.
    EXPECT_EQ(clues(), (std::vector<std::string>{"square", "new object", "vertex operation"}));
}

} // namespace
} // namespace qv::test::TtoolMan_test
