// The selection tool through the tool manager: clicks, boxes, circles, polygons and lines with a
// buffer, Shift toggling, the context menu, moves and turns of the selected objects with their
// undo snapshot, the buffer preview and the selection kept linear in its size.

#include "ToolManFixture.h"

#include "bitmap/Tbm24.h"
#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "support/TimeRatio.h"
#include "view/TliveMan.h"
#include "view/TselectOps.h"

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace qv::test::TselectOps_test {
namespace {

using plat::ui::TMouseButton;
using plat::ui::TShiftState;

// The selection tool chosen on the 200 x 100 view at 1 m a pixel: screen (x, y) shows world
// (900 + x, 2050 - y). Events go in as the view control sends them.
class SelectTool : public ToolMan {
protected:
    void SetUp() override {
        ToolMan::SetUp();
        bul->fg = &g;
        tm->snapper->onRightClick = {&menu, &Counter::on};
    }
    TselectOps& use(double bufferRange = 25) {
        tm->toolsini->writestring("options", "select buffer range", std::to_string(bufferRange));
        tm->settool(21);
        TselectOps& s = *tm->selectOps;
        s.onSelect = {&reported, &Reported::on};
        s.obType = 0;
        return s;
    }
    TselectOps& ops() { return *tm->selectOps; }
    Tview& v() { return *panel->view; }
    void cursorAt(int32_t x, int32_t y) {
        v().cursorx = x;
        v().cursory = y;
        v().worldXY(v().worldx, v().worldy, x, y);
    }
    void press(int32_t x, int32_t y, TShiftState shift = 0, TMouseButton b = TMouseButton::mbLeft) {
        cursorAt(x, y);
        v().downx = x;
        v().downy = y;
        v().button = b;
        v().shiftState =
            shift | (b == TMouseButton::mbRight ? plat::ui::ssRight : plat::ui::ssLeft);
        ops().doMouseDown1(panel);
    }
    void move(int32_t x, int32_t y) {
        cursorAt(x, y);
        ops().doMouseMove2(panel);
    }
    void release(int32_t x, int32_t y) {
        cursorAt(x, y);
        ops().doMouseUp1(panel);
    }
    void click(int32_t x, int32_t y, TShiftState shift = 0, TMouseButton b = TMouseButton::mbLeft) {
        press(x, y, shift, b);
        release(x, y);
    }
    void drag(int32_t x1, int32_t y1, int32_t x2, int32_t y2, TShiftState shift = 0,
              TMouseButton b = TMouseButton::mbLeft) {
        press(x1, y1, shift, b);
        move((x1 + x2) / 2, (y1 + y2) / 2);
        move(x2, y2);
        release(x2, y2);
    }
    // A point object at screen (x, y).
    Tgob* pointAt(int32_t x, int32_t y) { return g.addPoint(900 + x, 2050 - y); }
    // The selection as indexes, checked against the snapper's selected objects.
    TiList selection() {
        TgobArray& sel = *tm->snapper->selG;
        EXPECT_EQ(sel.count(), static_cast<int32_t>(ops().indices.size()));
        for (int32_t i = 0; i < sel.count() && i < static_cast<int32_t>(ops().indices.size()); ++i)
            EXPECT_EQ(sel.getItem(i), g.getItem(ops().indices[static_cast<size_t>(i)]));
        return ops().indices;
    }
    struct Counter {
        int32_t n = 0;
        void on(plat::TObject*) { ++n; }
    };
    struct Reported {
        std::vector<int32_t> kinds;
        void on(plat::TObject*, int32_t n) { kinds.push_back(n); }
    };
    Counter menu;
    Reported reported;
};

TEST_F(SelectTool, AClickSelectsWithinTheSnapDistanceAndShiftToggles) {
    use();
    pointAt(50, 50);
    pointAt(100, 50);
    struct Step {
        const char* name;
        int32_t x, y;
        TShiftState shift;
        TiList selected;
    };
    // The snap distance is 3 pixels.
    const std::vector<Step> steps = {
        {"2 pixels off the first", 52, 50, 0, {0}},
        {"6 pixels off anything: the selection empties", 56, 50, 0, {}},
        {"the second", 100, 51, 0, {1}},
        {"Shift adds the first", 50, 50, plat::ui::ssShift, {1, 0}},
        {"Shift again takes the second out", 99, 50, plat::ui::ssShift, {0}},
        {"Shift over nothing keeps it", 150, 20, plat::ui::ssShift, {0}},
    };
    for (const Step& s : steps) {
        click(s.x, s.y, s.shift);
        EXPECT_EQ(selection(), s.selected) << s.name;
        EXPECT_EQ(ops().selectType, 0) << s.name;
        EXPECT_TRUE(ops().xy.empty()) << s.name;
    }
    EXPECT_EQ(reported.kinds.size(), steps.size()) << "every gesture reports";
    // A query layer not shown at this scale: a click selects nothing but still reports.
    ops().hidden = true;
    click(50, 50, plat::ui::ssShift);
    EXPECT_EQ(selection(), TiList{0});
    EXPECT_EQ(reported.kinds.size(), steps.size() + 1);
    ops().hidden = false;
    // With Shift the hit list holds the whole selection for the side panel.
    click(150, 20, plat::ui::ssShift);
    ASSERT_EQ(g.hits().count(), 1);
    EXPECT_EQ(g.hits().item(0).index, 0);
    EXPECT_EQ(g.hits().item(0).tag, reinterpret_cast<std::intptr_t>(g.getItem(0)));
}

TEST_F(SelectTool, ALeftDragBeyondThreePixelsIsABoxUnlessMultipleSelectionIsOff) {
    pointAt(20, 20);
    pointAt(40, 40);
    pointAt(150, 80);
    struct Case {
        const char* name;
        bool multiple;
        int32_t x1, y1, x2, y2;
        int32_t kind;
        TiList selected;
    };
    const std::vector<Case> cases = {
        {"a box over two points", true, 10, 10, 60, 60, 1, {0, 1}},
        {"dragged up and left", true, 60, 60, 10, 10, 1, {0, 1}},
        {"3 pixels is still a click", true, 17, 20, 20, 20, 0, {0}},
        {"multiple off: a click at the release point", false, 10, 10, 40, 40, 0, {1}},
    };
    for (const Case& c : cases) {
        tm->allowMultiple = c.multiple;
        use();
        reported.kinds.clear();
        drag(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(selection(), c.selected) << c.name;
        EXPECT_EQ(reported.kinds, std::vector<int32_t>{c.kind}) << c.name;
    }
}

// The box starts where the button went down, also when a redraw since the last move found the
// pointer already at the box's far corner.
TEST_F(SelectTool, ABoxStartsWhereTheButtonWentDownNotWhereARedrawLeftTheCursor) {
    pointAt(20, 20);
    pointAt(40, 40);
    pointAt(150, 80);
    use();
    cursorAt(60, 60);
    v().downx = 10;
    v().downy = 10;
    v().button = TMouseButton::mbLeft;
    v().shiftState = plat::ui::ssLeft;
    ops().doMouseDown1(panel);
    move(60, 60);
    release(60, 60);
    EXPECT_EQ(selection(), (TiList{0, 1}));
}

TEST_F(SelectTool, ARightClickOpensTheMenuAndARightDragIsACircle) {
    use();
    pointAt(50, 50);
    pointAt(60, 50);
    pointAt(120, 50);
    click(50, 50);
    ASSERT_EQ(selection(), TiList{0});

    // A right click (moved no more than 3 pixels) asks for the menu and selects nothing.
    press(100, 50, 0, TMouseButton::mbRight);
    move(102, 52);
    release(102, 52);
    EXPECT_EQ(menu.n, 1);
    EXPECT_EQ(selection(), TiList{0}) << "the selection stays for the menu";
    EXPECT_EQ(g.hits().count(), 0);
    EXPECT_TRUE(ops().xy.empty());
    reported.kinds.clear();

    // A right drag from (50, 50) to (62, 50) takes in what lies within 12 metres.
    drag(50, 50, 62, 50, 0, TMouseButton::mbRight);
    EXPECT_EQ(menu.n, 1);
    EXPECT_EQ(reported.kinds, std::vector<int32_t>{2});
    EXPECT_EQ(selection(), (TiList{0, 1}));
    EXPECT_DOUBLE_EQ(ops().radius, 12);
}

TEST_F(SelectTool, ACtrlPolygonClosesOnItsFirstPointOrARightClick) {
    use();
    pointAt(50, 50);
    pointAt(150, 50);
    for (const bool byRightClick : {false, true}) {
        reported.kinds.clear();
        click(30, 30, plat::ui::ssCtrl);
        click(80, 30);
        click(80, 80);
        click(30, 80);
        EXPECT_EQ(ops().xy.size(), 4u);
        EXPECT_TRUE(reported.kinds.empty()) << "still drawing";
        if (byRightClick) {
            click(40, 70, 0, TMouseButton::mbRight);
            EXPECT_EQ(menu.n, 0) << "a right click ending a polygon opens no menu";
        } else {
            // The snapper reports the pointer on the first point.
            move(31, 31);
            tm->snapper->snapType = 1;
            press(31, 31);
            release(31, 31);
        }
        EXPECT_EQ(reported.kinds, std::vector<int32_t>{3}) << byRightClick;
        EXPECT_EQ(selection(), TiList{0}) << byRightClick;
        EXPECT_TRUE(ops().xy.empty()) << byRightClick;
    }
    // A polygon of two points selects nothing.
    click(10, 10, plat::ui::ssCtrl);
    click(90, 90);
    click(40, 70, 0, TMouseButton::mbRight);
    EXPECT_TRUE(selection().empty());
}

TEST_F(SelectTool, ALineSelectsWhatItTouchesOrWhatLiesWithinItsBuffer) {
    // A line crossing the selection line, a point 4 metres from it and one 40 metres away.
    g.add(obLine, Txyvalues{{950, 2040}, {950, 1960}});
    pointAt(80, 54);
    pointAt(80, 90);
    struct Case {
        double range;
        TiList selected;
    };
    for (const Case& c : {Case{0, {0}}, Case{5, {0, 1}}, Case{50, {0, 1, 2}}}) {
        use(c.range);
        EXPECT_DOUBLE_EQ(ops().bufferRange, c.range);
        click(20, 50, plat::ui::ssAlt);
        click(180, 50);
        click(180, 60, 0, TMouseButton::mbRight);
        EXPECT_EQ(selection(), c.selected) << c.range;
    }
}

TEST_F(SelectTool, AScaleChangeKeepsAPolygonsPointsOnTheMap) {
    use();
    click(20, 20, plat::ui::ssCtrl);
    click(60, 40);
    const Txyvalues world = ops().xy;
    v().setmp(2);
    move(100, 50);
    ops().doPaint2(panel);
    EXPECT_EQ(ops().xy, world);
    ASSERT_EQ(ops().xyi.size(), world.size());
    for (size_t i = 0; i < world.size(); ++i) {
        TPoint p;
        v().screenXY(world[i].x, world[i].y, p.x, p.y);
        EXPECT_EQ(ops().xyi[i], p) << i;
    }
    // Backspace takes the last point back, Escape the gesture.
    uint16_t key = 8;
    ops().doKeyUp(panel, key, 0);
    EXPECT_EQ(ops().xy.size(), 1u);
    key = 27;
    ops().doKeyUp(panel, key, 0);
    EXPECT_TRUE(ops().xy.empty());
}

TEST_F(SelectTool, MovingOrTurningTheSelectionBoxMovesTheObjectsWithAnEditSnapshot) {
    use();
    Tgob* a = square(940, 2000, 960, 2020);
    Tgob* b = square(980, 2000, 1000, 2020);
    Tgob* far = square(1050, 2000, 1060, 2010);
    drag(30, 20, 110, 60);
    ASSERT_EQ(selection(), (TiList{0, 1}));
    ops().selectedG = tm->snapper->selG.get();
    // A paint without a gesture highlights the selection and places the box's handles.
    ops().doPaint2(panel);
    const TRect drag = tm->liveMan->dragBox;
    ASSERT_GT(drag.right, drag.left);
    const TPoint handle{(drag.left + drag.right) / 2, (drag.top + drag.bottom) / 2};

    press(handle.x, handle.y);
    EXPECT_TRUE(ops().draggingBox);
    move(handle.x + 5, handle.y + 2);
    release(handle.x + 10, handle.y + 5);
    EXPECT_FALSE(ops().draggingBox);
    EXPECT_EQ(a->xy[0][0], (xyrec{950, 1995}));
    EXPECT_EQ(b->xy[0][2], (xyrec{1010, 2015}));
    EXPECT_EQ(far->xy[0][0], (xyrec{1050, 2000})) << "not selected";
    EXPECT_DOUBLE_EQ(a->x1, 950);
    EXPECT_EQ(selection(), (TiList{0, 1})) << "the move keeps the selection";
    EXPECT_EQ(clues(), std::vector<std::string>{"edit"});

    // A half turn about the selection's centre (980, 2005).
    ops().doPaint2(panel);
    const TRect turn = tm->liveMan->rotateBox;
    ASSERT_GT(turn.right, turn.left);
    press((turn.left + turn.right) / 2, (turn.top + turn.bottom) / 2);
    EXPECT_TRUE(ops().rotatingBox);
    const double angle = tm->liveMan->rotationAngle(v().worldx, v().worldy);
    const double turnBy = M_PI;
    // The pointer where the handle would be after the half turn.
    xyrec target{980 - (v().worldx - 980), 2005 - (v().worldy - 2005)};
    TPoint at;
    v().screenXY(target.x, target.y, at.x, at.y);
    release(at.x, at.y);
    EXPECT_TRUE(bul->pending()) << "the turn's snapshot is on its way";
    EXPECT_NEAR(std::abs(tm->liveMan->rotationAngle(v().worldx, v().worldy) - angle), turnBy, 0.05);
    EXPECT_NEAR(a->x2, 1010, 1.5) << "the left square went right";
    EXPECT_NEAR(b->x1, 950, 1.5);
    // A minor snapshot straight after another takes its place.
    EXPECT_EQ(clues(), std::vector<std::string>{"edit"});
}

TEST_F(SelectTool, TheBufferPreviewTintsTheBandAndItsPenNeverOutgrowsTheBitmap) {
    struct Case {
        double range, mp;
        int32_t pen;
    };
    // The diagonal of 200 x 100 is 223.6 pixels.
    for (const Case& c : {Case{5, 1, 10}, Case{5, 0.5, 20}, Case{500, 1, 224},
                          Case{1e12, 1e-9, 224}, Case{0, 1, 0}, Case{5, 0, 0}})
        EXPECT_EQ(TselectOps::bandPen(c.range, c.mp, 200, 100), c.pen) << c.range << " " << c.mp;

    for (const double range : {5.0, 1e9}) {
        use(range);
        tm->liveBm->fillWhite();
        click(20, 50, plat::ui::ssAlt);
        move(150, 50);
        ops().doPaint2(panel);
        Tbgr near, far;
        tm->topbm->getPixel(100, 53, near);
        tm->topbm->getPixel(100, 10, far);
        // 10 % towards blue.
        EXPECT_NEAR(near.r, 230, 1) << range;
        EXPECT_EQ(near.b, 255) << range;
        EXPECT_NEAR(far.r, range > 100 ? 230 : 255, 1) << range;
        uint16_t escape = 27;
        ops().doKeyUp(panel, escape, 0);
    }
}

TEST_F(SelectTool, ShiftTogglingStaysLinearInTheSizeOfTheSelection) {
    use();
    // Out of range indexes are skipped, repeats count once.
    for (int32_t i = 0; i < 5; ++i)
        pointAt(10 * i, 10);
    ops().makeSelection({4, -1, 2, 9, 2}, false);
    EXPECT_EQ(selection(), (TiList{4, 2}));
    ops().makeSelection({2, 0, 7}, true);
    EXPECT_EQ(selection(), (TiList{4, 0}));

    // Toggling a tenth of a collection with a tenth already selected, at two sizes: one pass
    // grows ten times, a search and shifting delete for each a hundred times.
    const auto timeToggle = [&](int32_t n) {
        return [&, n] {
            g.clear();
            for (int32_t i = 0; i < n; ++i)
                g.addPoint(i, 0);
            TiList first, second;
            for (int32_t i = 0; i < n / 10; ++i) {
                first.push_back(i * 10);
                second.push_back(i * 10 + (i % 2 == 0 ? 0 : 5));
            }
            ops().makeSelection(first, false);
            const double seconds = cpuSeconds([&] { ops().makeSelection(second, true); });
            EXPECT_EQ(ops().indices.size(), static_cast<size_t>(n / 10));
            return seconds;
        };
    };
    (void)expectRatioBelow(timeToggle(10000), timeToggle(100000), 40.0, 3, "ten times the objects");
}

} // namespace
} // namespace qv::test::TselectOps_test
