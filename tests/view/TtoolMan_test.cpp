#include "ToolManFixture.h"

#include "bitmap/Tbm24.h"
#include "bitmap/TcanvasBitmap.h"
#include "foundation/TQVini.h"
#include "foundation/Tunits.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "view/TbackUpLive.h"
#include "view/TnavOps.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"
#include "view/r_backUp.h"

#include "geometry/TlineMan.h"
#include "view/TdrawOps.h"
#include "view/TliveMan.h"
#include "view/TmetaClip.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

class ToolMan : public ToolManFixture {
protected:
    Tgob* square(double l, double b, double r, double t) {
        return g.add(6, Txyvalues{{l, b}, {r, b}, {r, t}, {l, t}, {l, b}});
    }
    struct Recorder {
        std::vector<std::string>* seen;
        std::string name;
        void on(plat::TObject*) { seen->push_back(name); }
    };
};

TEST_F(ToolMan, AMissingOptionsFileGivesMetresHectaresAndTwoDecimals) {
    EXPECT_EQ(units->LinearUnits, 2);
    EXPECT_EQ(units->AreaUnits, 102);
    EXPECT_EQ(units->LinearDecPlaces, 2);
    EXPECT_EQ(units->areaDecPlaces, 2);
}

TEST_F(ToolMan, EachToolNumberGetsItsOperationObjectReusedAcrossSwitches) {
    struct Case {
        int32_t tool;
        TviewOps* (*ops)(TtoolMan&);
    };
    auto nav = [](TtoolMan& t) -> TviewOps* { return t.navOps.get(); };
    auto draw = [](TtoolMan& t) -> TviewOps* { return t.drawOps.get(); };
    auto edit = [](TtoolMan& t) -> TviewOps* { return t.editOps.get(); };
    auto brush = [](TtoolMan& t) -> TviewOps* { return t.brushOps.get(); };
    auto picker = [](TtoolMan& t) -> TviewOps* { return t.pickerOps.get(); };
    auto select = [](TtoolMan& t) -> TviewOps* { return t.selectOps.get(); };
    auto none = [](TtoolMan&) -> TviewOps* { return nullptr; };
    const std::vector<Case> cases = {
        {1, nav},     {2, nav},     {6, draw},   {7, draw},   {8, draw},   {11, draw},  {15, draw},
        {12, edit},   {16, brush},  {55, brush}, {56, brush}, {61, brush}, {62, brush}, {63, brush},
        {19, picker}, {21, select}, {0, none},   {3, none},   {5, none},   {65, none},  {99, none}};
    for (const Case& c : cases) {
        tm->settool(c.tool);
        TviewOps* expected = c.ops(*tm);
        EXPECT_EQ(tm->ops(), expected) << c.tool;
        EXPECT_EQ(panel->fops, expected) << c.tool;
        EXPECT_EQ(panel->view->tool, c.tool) << c.tool;
        EXPECT_EQ(tm->ftool, c.tool);
        if (expected) {
            EXPECT_EQ(expected->key, std::to_string(c.tool));
            EXPECT_TRUE(expected->onNeedRedraw);
        } else {
            EXPECT_EQ(tm->fhelp, "") << c.tool;
        }
    }
    tm->settool(7);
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
    tm->getEditOps().editIndex = 3;
    tm->settool(6);
    EXPECT_EQ(tm->snapper->grid(), 0);
    EXPECT_FALSE(tm->snapper->inEditMode);
    EXPECT_FALSE(tm->snapper->inEditModePlus);
    EXPECT_EQ(tm->editOps->editIndex, -1);
}

TEST_F(ToolMan, SettoolBeforeTheViewIsBoundDoesNothing) {
    TtoolMan other(bul.get(), &g);
    other.settool(6);
    EXPECT_EQ(other.ftool, 0);
    EXPECT_FALSE(other.drawOps);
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
    hb->advance(static_cast<int64_t>(0xFFFFFFFFu - now) - 49);
    tm->Redraw();
    EXPECT_EQ(drawn, 3);
    hb->advance(100);
    EXPECT_LT(plat::tickCount(), 1000u) << "the tick counter wrapped";
    tm->Redraw();
    EXPECT_EQ(drawn, 3);
    hb->advance(150);
    tm->Redraw();
    EXPECT_EQ(drawn, 4);
}

TEST_F(ToolMan, AnUndoRepaintClosesDialogsAndUpdatesTheReportFirst) {
    std::vector<std::string> seen;
    Recorder close{&seen, "close"}, report{&seen, "report"}, live{&seen, "live"};
    tm->onCloseDlgs = {&close, &Recorder::on};
    tm->onUpdateReport = {&report, &Recorder::on};
    tm->onRedrawLivelayer = {&live, &Recorder::on};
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
        Tbgr px;
        tm->liveBm->getPixel(c.x, 50, px);
        EXPECT_EQ(px.r, c.r) << c.x;
        EXPECT_EQ(px.g, c.g) << c.x;
        EXPECT_EQ(px.b, c.b) << c.x;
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

// The drawing tool driven as the view control drives it, with the cursor fields already holding
// the snapped position and the snap kind set as the snapper would leave it.
class DrawTool : public ToolMan {
protected:
    void SetUp() override {
        ToolMan::SetUp();
        bul->fg = &g;
        Recorder* r = recorders;
        r[0] = {&order, "added"};
        r[1] = {&order, "onNewObject"};
        r[2] = {&order, "repaint"};
        r[3] = {&order, "onPostNewObject"};
        r[4] = {&order, "snapshot"};
        r[5] = {&order, "onStartLine"};
        tm->onNewObject = {&r[1], &Recorder::on};
        tm->onPostNewObject = {&r[3], &Recorder::on};
        tm->onStartLine = {&r[5], &Recorder::on};
        bul->onChange = {&r[4], &Recorder::on};
        g.onAdd = {&r[0], &Recorder::on};
    }
    void use(int32_t tool) {
        tm->settool(tool);
        tm->drawOps->onNeedRefresh = {&recorders[2], &Recorder::on};
    }
    TdrawOps& ops() { return *tm->drawOps; }
    void click(double x, double y, plat::ui::TShiftState shift = 0, int32_t kind = 0,
               plat::ui::TMouseButton b = plat::ui::TMouseButton::mbLeft) {
        Tview& v = *panel->view;
        v.worldx = x;
        v.worldy = y;
        v.shiftState = shift;
        v.button = b;
        tm->snapper->snapType = kind;
        ops().doMouseDown2(panel);
        ops().doMouseUp2(panel);
    }
    void rightClick() { click(0, 0, 0, 0, plat::ui::TMouseButton::mbRight); }
    std::vector<std::string> order;
    Recorder recorders[6];
};

TEST_F(DrawTool, PolygonsFinishOnARightClickOrTheirFirstVertexWithThreeDistinctVertices) {
    struct Case {
        const char* name;
        std::vector<xyrec> clicks;
        bool rightClick;
        int32_t objects;
        std::size_t vertices;
    };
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
    const std::vector<Case> cases = {{plat::ui::ssCtrl, {10, 0}, 1, 91},
                                     {plat::ui::ssAlt, {10, 20}, 1, 5},
                                     {plat::ui::ssCtrl | plat::ui::ssAlt, {10, 0}, 1, 91},
                                     {plat::ui::ssAlt, {10, 0}, 0, 0},
                                     {plat::ui::ssCtrl, {0, 0}, 0, 0}};
    for (const Case& c : cases) {
        use(6);
        const int32_t before = g.count();
        click(0, 0, c.shift);
        click(c.second.x, c.second.y);
        ASSERT_EQ(g.count() - before, c.objects) << int(c.shift);
        EXPECT_TRUE(ops().xy.empty());
        if (c.objects == 0)
            continue;
        const Txyvalues& ring = g.getItem(g.count() - 1)->xy[0];
        ASSERT_EQ(ring.size(), c.vertices);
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
    click(-5, 5, 0, 2);
    EXPECT_EQ(ops().xy.size(), 3u);
    EXPECT_EQ(g.count(), 0);
    ops().clear();
    use(7);
    click(0, 0);
    click(10, 0);
    click(10, 10);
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
    EXPECT_DOUBLE_EQ(tm->snapper->tapeLength, 90);
    uint16_t key = plat::ui::VK_BACK;
    ops().doKeyUp(panel, key, 0);
    EXPECT_DOUBLE_EQ(tm->snapper->tapeLength, 50);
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
    tm->drawOps.reset();
    use(11);
    click(100, 200);
    ASSERT_EQ(g.count(), 1);
    Tgob& t = *g.getItem(0);
    EXPECT_EQ(t.obType(), 20);
    EXPECT_EQ(t.caption(), "New");
    EXPECT_EQ(t.textheight, 12.5);
    ASSERT_EQ(t.xy[0].size(), 2u);
    EXPECT_GT(t.xy[0][1].x, 100);
}

TEST_F(DrawTool, AnActiveMaskClipsPolygonsAndLinesAndDropsPointsOutsideIt) {
    // Two mask squares side by side, and a third square with a square hole.
    TmetaClip mask;
    mask.fclipG = std::make_unique<TgobArray>();
    const auto sq = [](double l, double b, double r, double t) {
        return Txyvalues{{l, b}, {r, b}, {r, t}, {l, t}, {l, b}};
    };
    mask.fclipG->add(6, sq(0, 0, 100, 100));
    mask.fclipG->add(6, sq(200, 0, 300, 100));
    mask.fclipG->add(6, TpolyXyValues{sq(400, 0, 500, 100), sq(440, 40, 460, 60)});
    for (int32_t i = 0; i < mask.fclipG->count(); ++i)
        mask.fg.push_back(mask.fclipG->getItem(i));
    ASSERT_TRUE(mask.isActive());
    tm->liveMan->metaclip = &mask;
    struct Case {
        const char* name;
        int32_t tool;
        std::vector<xyrec> clicks;
        // Per new object: its number of rings and its area (polygons) or length (lines).
        std::vector<std::pair<std::size_t, double>> objects;
    };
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
        if (c.tool == 6 || c.tool == 7)
            rightClick();
        EXPECT_TRUE(ops().xy.empty()) << c.name;
        ASSERT_EQ(g.count() - before, int32_t(c.objects.size())) << c.name;
        EXPECT_EQ(bul->count() - saved, c.objects.empty() ? 0 : 1) << c.name;
        const bool raised = std::find(order.begin(), order.end(), "onNewObject") != order.end();
        EXPECT_EQ(raised, !c.objects.empty()) << c.name;
        for (std::size_t i = 0; i < c.objects.size(); ++i) {
            Tgob& gob = *g.getItem(before + int32_t(i));
            EXPECT_EQ(gob.xy.size(), c.objects[i].first) << c.name;
            if (c.tool == 6) {
                EXPECT_NEAR(std::fabs(lineman->area(gob.xy)), c.objects[i].second, 1e-3) << c.name;
            } else if (c.tool == 7) {
                EXPECT_NEAR(lineman->linelength(gob.xy[0]), c.objects[i].second, 1e-3) << c.name;
            }
        }
        if (!c.objects.empty()) {
            EXPECT_EQ(ops().newIndex, g.count() - 1) << c.name;
        }
    }
    tm->liveMan->metaclip = nullptr;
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
        EXPECT_EQ(tm->toolsini->readString("options", "snap to grid", ""), c.snapToGrid) << c.name;
    }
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
    EXPECT_FALSE(ops().showPolyArea) << "the tape has its own key";
    EXPECT_EQ(ops().areaUnit, 104);
    std::ofstream(file) << "[options]\nshow area=yes\n";
    tm->toolsini = std::make_unique<TQVini>(file);
    use(15);
    EXPECT_TRUE(ops().showPolyArea);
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
        EXPECT_EQ(std::size_t(std::count(help.begin(), help.end(), '\r')) + 1, c.lines) << c.tool;
        EXPECT_EQ(help.rfind(c.first, 0), 0u) << c.tool;
        EXPECT_NE(help.find("\rWith any tool selected you can use the arrow keys to move the view"),
                  std::string::npos)
            << c.tool;
    }
    EXPECT_NE(tm->fhelp.find("\"show right angle guides\""), std::string::npos);
}

// Paints the drawing tool onto a white 200 x 100 bitmap with the cursor at screen (cx, cy).
class DrawPaint : public DrawTool {
protected:
    void paint(int32_t cx, int32_t cy) {
        bm.fill(kWhite);
        ops().fcanvas = &bm.canvas();
        ops().livebm = nullptr;
        panel->view->cursorx = cx;
        panel->view->cursory = cy;
        const xyrec w = at(cx, cy);
        panel->view->worldx = w.x;
        panel->view->worldy = w.y;
        ops().doPaint2(panel);
    }
    // The world point shown at screen pixel (x, y).
    xyrec at(int32_t x, int32_t y) {
        double wx = 0, wy = 0;
        panel->view->screenXYd(0, 0, wx, wy);
        return xyrec{x - wx, wy - y};
    }
    int32_t px(int32_t x, int32_t y) { return bm.bitmap().pixel(x, y); }
    static constexpr int32_t kWhite = 0xFFFFFF, kDarkRed = 0x000080, kRed = 0x0000FF,
                             kYellow = 0x00FFFF, kBlack = 0;
    TcanvasBitmap bm{200, 100, plat::gfx::PixelFormat::Bgr24};
};

TEST_F(DrawPaint, TheLineBeingDrawnShowsItsSegmentsVerticesAndTheRubberBand) {
    use(7);
    for (const xyrec& p : {at(20, 10), at(120, 10), at(120, 70)})
        click(p.x, p.y);
    paint(60, 70);
    EXPECT_EQ(px(70, 10), kDarkRed) << "a placed segment";
    EXPECT_EQ(px(120, 40), kDarkRed);
    EXPECT_EQ(px(119, 9), kRed) << "the inner vertex's square";
    EXPECT_EQ(px(121, 11), kRed);
    EXPECT_NE(px(122, 12), kRed);
    for (const TPoint& p : {TPoint{20, 10}, TPoint{120, 70}, TPoint{60, 70}})
        EXPECT_EQ(px(p.x, p.y), kYellow) << "ends and cursor " << p.x << "," << p.y;
    int32_t dark = 0, light = 0;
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
        paint(120, 80);
        const int32_t inside = px(112, 25), outside = px(30, 70);
        EXPECT_EQ(outside, kWhite) << c.name;
        if (c.shaded) {
            EXPECT_NE(inside, kWhite) << c.name;
            EXPECT_GE(inside & 0xFF, 248) << c.name << ": 7 % silver over white";
        } else {
            EXPECT_EQ(inside, kWhite) << c.name;
        }
        int32_t black = 0;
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
        tm->snapper->cursorCircle = radius * panel->view->fmp;
        paint(100, 50);
        int32_t ring = 0, line = 0;
        for (int32_t y = 0; y < 100; ++y)
            for (int32_t x = 0; x < 200; ++x) {
                if (px(x, y) != 0xFF0000)
                    continue;
                const double d = std::hypot(x - 100, y - 50);
                ring += std::fabs(d - radius) <= 1;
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
         {{{90, 50}, kBlack},  // the tape between two steps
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
         {{{40, 49}, kYellow}, {{90, 50}, kBlack}}}, // step 5 of 4 per division: no medium tick
        {1.5, 10, {{{90, 50}, kBlack}, {{29, 49}, kWhite}, {{35, 49}, kWhite}, {{50, 47}, kWhite}}},
    };
    use(15);
    const xyrec start = at(20, 50);
    click(start.x, start.y);
    for (const Case& c : cases) {
        ops().lastscale = panel->view->scale();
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
    EXPECT_EQ(order, (std::vector<std::string>{"added", "onNewObject", "repaint", "onPostNewObject",
                                               "snapshot"}));
    EXPECT_EQ(bul->count(), saved + 1);
    plat::TStringList& list = bul->getList();
    ASSERT_GT(list.count(), 0);
    const std::string last = list[list.count() - 1];
    EXPECT_EQ(last.substr(last.size() - 10), "new object");
    EXPECT_EQ(ops().newIndex, 0);
    // The first vertex of a line raises onStartLine; a tool change drops the unfinished line.
    use(7);
    order.clear();
    click(0, 0);
    click(5, 5);
    EXPECT_EQ(order.front(), "onStartLine");
    use(6);
    EXPECT_TRUE(ops().xy.empty());
}

} // namespace
} // namespace qv::test
