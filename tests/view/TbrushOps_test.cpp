// The brush, cutter, snap and join tools through the tool manager, driven as the view control
// drives them: strokes become polygons, clicks flood when there is line work to respect, the
// cutter's finishing rules, Shift and the wheel, and snap and join checked against GEOS.

#include "ToolManFixture.h"
#include "geometry/GeosPeer.h"

#include "bitmap/TrgnDraw.h"
#include "foundation/TQVini.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Region.h"
#include "platform/sys/Report.h"
#include "platform/sys/Sound.h"
#include "view/TbackUpLive.h"
#include "view/TbrushOps.h"
#include "view/TmetaClip.h"
#include "view/TnavOps.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace qv::test::TbrushOps_test {
namespace {

using testing_geos::TgeosPeer;

Txyvalues rect(double l, double b, double r, double t) {
    return {{l, b}, {l, t}, {r, t}, {r, b}, {l, b}};
}

class BeepCounter final : public plat::SoundDevice {
public:
    void playFile(const std::string&, bool) override { ++beeps; }
    void beep() override { ++beeps; }
    int beeps = 0;
};

// The brush tools in the 200 x 100 view at 1 m a pixel centred on (1000, 2000): screen (x, y)
// shows world (900 + x, 2050 - y).
class BrushTool : public ToolMan {
protected:
    void SetUp() override {
        ToolMan::SetUp();
        bul->fg = &g;
        plat::setSoundDevice(&sound);
        plat::setReportSink(
            [this](plat::ReportKind, const std::string& text) { reports.push_back(text); });
        tm->onNewObject = {this, &BrushTool::onNew};
        tm->onModifyObject = {this, &BrushTool::onModify};
        tm->liveBm->fillWhite();
    }
    void TearDown() override {
        plat::setReportSink({});
        plat::setSoundDevice(nullptr);
        ToolMan::TearDown();
    }
    void onNew(plat::TObject* sender) {
        auto* gob = dynamic_cast<Tgob*>(sender);
        newObjects.push_back(gob);
        // The object editor gives the new polygon its style.
        if (gob)
            gob->styleNumber = 77;
    }
    void onModify(plat::TObject*) { ++modified; }
    TbrushOps& use(int32_t tool, const std::vector<std::pair<std::string, std::string>>& opts) {
        for (const auto& [k, v] : opts)
            tm->toolsini->writestring("options", k, v);
        tm->settool(tool);
        return *tm->brushOps;
    }
    TbrushOps& ops() { return *tm->brushOps; }
    void at(int32_t x, int32_t y, plat::ui::TShiftState shift = plat::ui::ssLeft) {
        Tview& v = *panel->view;
        v.cursorx = x;
        v.cursory = y;
        v.worldx = 900 + x;
        v.worldy = 2050 - y;
        v.shiftState = shift;
    }
    // The button goes down where the cursor is, as the view control reports a press.
    void press() {
        Tview& v = *panel->view;
        v.downx = v.cursorx;
        v.downy = v.cursory;
        ops().doMouseDown1(panel);
    }
    // A press at the first point, moves through the others and a release at the last.
    void stroke(const Tpoints& pts, plat::ui::TShiftState shift = plat::ui::ssLeft) {
        at(pts.front().x, pts.front().y, shift);
        press();
        for (const TPoint& p : pts) {
            at(p.x, p.y, shift);
            ops().doMouseMove2(panel);
        }
        ops().doMouseUp1(panel);
    }
    // A cutter click: the snapper's state as its last snap left it.
    void click(int32_t x, int32_t y, int32_t snapKind = 0, bool toLive = false,
               plat::ui::TShiftState shift = plat::ui::ssLeft) {
        at(x, y, shift);
        tm->snapper->snapType = snapKind;
        tm->snapper->snappedToLive = toLive;
        press();
        ops().doMouseUp1(panel);
    }
    std::string lastClue() {
        const std::string last = bul->getList()[bul->getList().count() - 1];
        // The time, two blanks and the clue.
        const size_t gap = last.find("  ");
        return gap == std::string::npos ? last : last.substr(gap + 2);
    }
    [[nodiscard]] double area(int32_t i) { return std::fabs(lineman->area(g.getItem(i)->xy)); }
    // The area GEOS gives the object's rings.
    [[nodiscard]] double geosArea(int32_t i) {
        const auto p = geos.read(testing_geos::polygonWkt(g.getItem(i)->xy));
        return geos.area(p.get());
    }
    TgeosPeer geos;
    BeepCounter sound;
    std::vector<std::string> reports;
    std::vector<Tgob*> newObjects;
    int modified = 0;
};

TEST_F(BrushTool, AnAddStrokeFillsItsHolesUnlessNewIslandsAreAllowed) {
    // A 6-pixel brush round the outline of screen (60..140, 20..80): a band some 4 pixels wide
    // once traced, enclosing a hole of about 76 x 56 m.
    const Tpoints loop = {{60, 20}, {140, 20}, {140, 80}, {60, 80}, {60, 20}};
    struct Case {
        const char* islands;
        size_t rings;
    };
    double filled = 0;
    for (const Case& c : {Case{"no", 1}, Case{"yes", 2}}) {
        g.clear();
        newObjects.clear();
        use(61, {{"add brush diameter", "6"}, {"allow new islands", c.islands}});
        const int32_t saved = bul->count();
        stroke(loop);
        ASSERT_EQ(g.count(), 1) << c.islands;
        EXPECT_EQ(g.getItem(0)->xy.size(), c.rings) << c.islands;
        if (c.rings == 1) {
            filled = area(0);
            EXPECT_NEAR(filled, 84.0 * 64, 0.05 * 84 * 64);
        } else {
            EXPECT_NEAR(filled - area(0), 76.0 * 56, 0.025 * 76 * 56);
        }
        EXPECT_EQ(bul->count() - saved, 1) << c.islands;
        EXPECT_EQ(lastClue(), "brush");
        ASSERT_EQ(newObjects.size(), 1u);
        EXPECT_EQ(newObjects[0], g.getItem(0));
        EXPECT_EQ(ops().newIndex, 0);
    }
}

TEST_F(BrushTool, TheModifyBrushGrowsItsPolygonAndDropsItsHolesUnlessIslandsAreAllowed) {
    // A polygon at screen (40..120, 20..80) with a hole at (60..80, 40..60); a stroke from its
    // body out to the east.
    struct Case {
        const char* islands;
        size_t rings;
    };
    for (const Case& c : {Case{"no", 1}, Case{"yes", 2}}) {
        g.clear();
        Txyvalues hole = rect(960, 1990, 980, 2010);
        std::reverse(hole.begin(), hole.end());
        g.add(obPolygon, TpolyXyValues{rect(940, 1970, 1020, 2030), hole});
        g.updateBounds();
        use(63, {{"modify brush diameter", "10"}, {"allow modified islands", c.islands}});
        const double before = geosArea(0);
        const int32_t saved = bul->count();
        modified = 0;
        stroke({{110, 50}, {140, 50}, {160, 50}});
        ASSERT_EQ(g.count(), 1) << c.islands;
        EXPECT_EQ(g.getItem(0)->xy.size(), c.rings) << c.islands;
        const double filledHole = c.rings == 1 ? 400 : 0;
        // The polygon gains about 42 x 8 m to the east (40 m of stroke, the brush's end, the
        // traced outline inside the painted pixels).
        EXPECT_NEAR(geosArea(0) - before - filledHole, 42 * 8, 12) << c.islands;
        EXPECT_EQ(bul->count() - saved, 1);
        EXPECT_EQ(lastClue(), "brush");
        EXPECT_EQ(modified, 1);
        EXPECT_TRUE(newObjects.empty());
    }
}

TEST_F(BrushTool, AStraightStrokeKeepsItsWidthAndDirection) {
    // A 60-pixel stroke through the middle of the view: its polygon follows the painted pixels
    // all along, neither slanted nor thinned. The traced outline runs through the border pixels'
    // corners, so it may lie a pixel's diagonal inside a painted corner, and half a pixel more
    // where it straightens a staircase.
    const double pi = std::numbers::pi;
    for (const int32_t d : {6, 12, 20}) {
        for (const double degrees : {0.0, 30.0, 45.0, 90.0}) {
            SCOPED_TRACE(std::to_string(d) + " pixels at " + std::to_string(degrees));
            g.clear();
            sound.beeps = 0;
            use(61, {{"add brush diameter", std::to_string(d)}});
            const double ux = std::cos(degrees * pi / 180), uy = std::sin(degrees * pi / 180);
            Tpoints path;
            for (int32_t k = -3; k <= 3; ++k)
                path.push_back({static_cast<int32_t>(std::lround(100 + 10 * k * ux)),
                                static_cast<int32_t>(std::lround(50 - 10 * k * uy))});
            stroke(path);
            EXPECT_EQ(sound.beeps, 0);
            ASSERT_EQ(g.count(), 1);
            ASSERT_NE(ops().rd->r, nullptr);
            // The painted pixels in world units: pixel (x, y) covers world (900 + x, 2050 - y)
            // to one more in x and one less in y.
            std::string wkt = "GEOMETRYCOLLECTION (";
            for (const TRect& r : ops().rd->r->rects()) {
                const double l = 900 + r.left, rt = 900 + r.right;
                const double t = 2050 - r.top + 1, b = 2050 - r.bottom + 1;
                if (wkt.back() != '(')
                    wkt += ", ";
                wkt += testing_geos::polygonWkt({{{l, b}, {l, t}, {rt, t}, {rt, b}, {l, b}}});
            }
            const auto pieces = geos.read(wkt + ")");
            const auto painted = geos.own(GEOSUnaryUnion_r(geos.h(), pieces.get()));
            const auto edge = geos.own(GEOSBoundary_r(geos.h(), painted.get()));
            double perimeter = 0;
            ASSERT_EQ(GEOSLength_r(geos.h(), edge.get(), &perimeter), 1);
            const auto ours = geos.read(testing_geos::polygonWkt(g.getItem(0)->xy));
            EXPECT_EQ(geos.invalidReason(ours.get()), "");
            EXPECT_LE(geos.hausdorff(ours.get(), painted.get()), 2.25);
            // Lost or gained area: at most a pixel wide band along the painted edge.
            EXPECT_LE(geos.symDifferenceArea(ours.get(), painted.get()), 0.75 * perimeter);
        }
    }
}

TEST_F(BrushTool, AModifyStrokeOutsideEveryPolygonOnlyBeeps) {
    g.add(obPolygon, rect(940, 1970, 980, 2010));
    g.updateBounds();
    const Txyvalues ring = g.getItem(0)->xy[0];
    use(63, {{"modify brush diameter", "10"}});
    const int32_t saved = bul->count();
    stroke({{150, 30}, {170, 30}, {180, 60}});
    EXPECT_EQ(sound.beeps, 1);
    ASSERT_EQ(g.count(), 1);
    EXPECT_EQ(g.getItem(0)->xy[0], ring);
    EXPECT_EQ(bul->count(), saved);
    EXPECT_EQ(modified, 0);
}

// The stroke starts where the button went down, inside the polygon, also when a redraw since the
// last move found the pointer already outside every polygon.
TEST_F(BrushTool, AModifyStrokeStartsWhereTheButtonWentDownNotWhereARedrawLeftTheCursor) {
    g.add(obPolygon, rect(940, 1970, 980, 2010));
    g.updateBounds();
    const double before = geosArea(0);
    use(63, {{"modify brush diameter", "10"}});
    at(70, 60);
    ops().doMouseMove2(panel);
    at(150, 30);
    panel->view->downx = 70;
    panel->view->downy = 60;
    ops().doMouseDown1(panel);
    ops().doMouseMove2(panel);
    ops().doMouseUp1(panel);
    EXPECT_EQ(sound.beeps, 0);
    EXPECT_EQ(modified, 1);
    ASSERT_EQ(g.count(), 1);
    EXPECT_GT(geosArea(0), before);
}

TEST_F(BrushTool, SeveralRegionsOfOneStrokeAllTakeTheStyleOfTheLast) {
    // A U-shaped polygon at screen (40..160, 20..80), open at the top between x 80 and 120; the
    // stroke, clipped to it, crosses the gap and leaves a piece in each arm.
    g.add(obPolygon, TpolyXyValues{{{940, 1970},
                                    {940, 2030},
                                    {980, 2030},
                                    {980, 1990},
                                    {1020, 1990},
                                    {1020, 2030},
                                    {1060, 2030},
                                    {1060, 1970},
                                    {940, 1970}}});
    g.getItem(0)->styleNumber = 3;
    g.updateBounds();
    use(61, {{"add brush diameter", "12"}, {"add brush clip", "yes"}});
    stroke({{50, 40}, {100, 40}, {150, 40}});
    int32_t restyled = 0, kept = 0;
    for (int32_t i = 0; i < g.count(); ++i)
        (g.getItem(i)->styleNumber == 77 ? restyled : kept) += 1;
    EXPECT_EQ(restyled, 2);
    EXPECT_EQ(kept, 1);
    ASSERT_EQ(newObjects.size(), 1u);
    EXPECT_EQ(g.getItem(ops().newIndex), newObjects[0]);
    EXPECT_EQ(lastClue(), "brush");

    // A stroke that leaves the view and comes back paints two separate regions: two new
    // polygons, one snapshot for the stroke.
    g.clear();
    newObjects.clear();
    g.updateBounds();
    use(61, {{"add brush diameter", "12"}, {"add brush clip", "no"}});
    const int32_t saved = bul->count();
    stroke({{50, 30}, {50, -40}, {150, -40}, {150, 30}});
    ASSERT_EQ(g.count(), 2);
    EXPECT_EQ(bul->count() - saved, 1);
    EXPECT_EQ(lastClue(), "brush");
    ASSERT_EQ(newObjects.size(), 1u);
    EXPECT_EQ(g.getItem(0)->styleNumber, 77);
    EXPECT_EQ(g.getItem(1)->styleNumber, 77);
}

TEST_F(BrushTool, AStrokeThatAddsNothingLeavesTheOldObjectsAlone) {
    // The live mask is a square away from the stroke: the add brush lays nothing outside it.
    TmetaClip& mask = tm->ownMask();
    mask.fclipG = std::make_unique<TgobArray>();
    mask.fclipG->add(obPolygon, rect(1060, 1960, 1090, 1990));
    mask.fclipG->updateBounds();
    mask.setClip(*panel->view, mask.fclipG.get());
    ASSERT_TRUE(mask.isActive());
    g.add(obPolygon, rect(940, 1970, 960, 1990))->styleNumber = 5;
    g.updateBounds();
    use(61, {{"add brush diameter", "6"}});
    stroke({{20, 20}, {60, 20}});
    ASSERT_EQ(g.count(), 1);
    EXPECT_EQ(g.getItem(0)->styleNumber, 5);
    EXPECT_TRUE(newObjects.empty());
    EXPECT_EQ(ops().newIndex, -1);
}

// The line work as the layers keep it: empty until a tool asks for it, then the lines given.
struct LineWorkOnRequest {
    TgobArray lines;
    TgobArray* source = nullptr;
    int32_t asked = 0;
    void doNeedLines(plat::TObject*) {
        ++asked;
        if (lines.getcount() == 0 && source)
            for (int32_t i = 0; i < source->getcount(); ++i)
                lines.add(obLine, source->getItem(i)->xy[0]);
        lines.updateBounds();
    }
};

TEST_F(BrushTool, AClickFloodsOnlyWithClippingOnAndSomethingToClipTo) {
    // A frame of lines round screen (90..110, 40..60) about the click at (100, 50).
    TgobArray frame;
    frame.add(obLine, rect(990, 1990, 1010, 2010));
    frame.updateBounds();
    // The existing lines are there only once the brush has asked for them.
    LineWorkOnRequest lineWork;
    lineWork.source = &frame;
    tm->snapper->onNeedLines = {&lineWork, &LineWorkOnRequest::doNeedLines};
    enum Outcome { kDab, kFlood };
    struct Case {
        const char* name;
        int32_t tool;
        const char* live;
        bool liveFrame;
        bool existing;
        int32_t x, y;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"no clipping", 61, "no", true, false, 100, 50, kDab},
        {"clip to live, empty layer", 61, "yes", false, false, 100, 50, kDab},
        {"clip to live, a frame in the layer", 61, "yes", true, false, 100, 50, kFlood},
        {"clip to existing, a frame among the snap lines", 61, "no", false, true, 100, 50, kFlood},
        {"the eraser after the add brush's options", 62, "yes", true, false, 100, 50, kFlood},
    };
    for (const Case& c : cases) {
        g.clear();
        newObjects.clear();
        if (c.liveFrame)
            g.add(obLine, frame.getItem(0)->xy[0]);
        g.updateBounds();
        lineWork.lines.clear();
        lineWork.asked = 0;
        tm->snapper->allLines = c.existing ? &lineWork.lines : nullptr;
        use(61, {{"add brush diameter", "40"},
                 {"add brush clip to live", c.live},
                 {"add brush clip to existing", c.existing ? "yes" : "no"}});
        if (c.tool != 61)
            use(c.tool, {{"erase brush diameter", "40"}});
        const int32_t before = g.count();
        const int32_t saved = bul->count();
        stroke({{c.x, c.y}, {c.x + 1, c.y + 1}});
        switch (c.outcome) {
        case kFlood:
            ASSERT_EQ(g.count(), before + 1) << c.name;
            EXPECT_NEAR(area(before), 400, 8) << c.name;
            EXPECT_EQ(lastClue(), "new object") << c.name;
            ASSERT_EQ(newObjects.size(), 1u) << c.name;
            EXPECT_EQ(newObjects[0], g.getItem(before)) << c.name;
            EXPECT_EQ(ops().newIndex, before) << c.name;
            break;
        case kDab:
            // A plain dab of the 40-pixel brush.
            ASSERT_EQ(g.count(), before + 1) << c.name;
            EXPECT_NEAR(area(before), 3.14159 * 20 * 20, 120) << c.name;
            EXPECT_EQ(lastClue(), "brush") << c.name;
            break;
        }
        EXPECT_EQ(bul->count() - saved, 1) << c.name;
        EXPECT_EQ(lineWork.asked > 0, c.existing) << c.name;
    }
    tm->snapper->allLines = nullptr;
    tm->snapper->onNeedLines.clear();
}

TEST_F(BrushTool, TheCutterFinishesOnItsLoopARightClickOrLiveLineWork) {
    struct Case {
        const char* name;
        std::vector<std::tuple<int32_t, int32_t, int32_t, bool, bool>>
            clicks; // x y kind live right
        bool finished;
    };
    const std::vector<Case> cases = {
        {"a third click near the first goes on",
         {{20, 20, 0, 0, 0}, {60, 20, 0, 0, 0}, {21, 21, 0, 0, 0}},
         false},
        {"a fourth click within 3 pixels closes",
         {{20, 20, 0, 0, 0}, {60, 20, 0, 0, 0}, {60, 60, 0, 0, 0}, {22, 17, 0, 0, 0}},
         true},
        {"a fourth click 4 pixels off goes on",
         {{20, 20, 0, 0, 0}, {60, 20, 0, 0, 0}, {60, 60, 0, 0, 0}, {24, 20, 0, 0, 0}},
         false},
        {"a right click finishes", {{20, 20, 0, 0, 0}, {60, 20, 0, 0, 0}, {0, 0, 0, 0, 1}}, true},
        {"live line work to live line work", {{20, 20, 3, 1, 0}, {60, 20, 4, 1, 0}}, true},
        {"a start off line work goes on", {{20, 20, 0, 0, 0}, {60, 20, 4, 1, 0}}, false},
        {"an end on other layers' line work goes on",
         {{20, 20, 3, 1, 0}, {60, 20, 4, 0, 0}},
         false},
    };
    for (const Case& c : cases) {
        use(16, {});
        ops().xy.clear();
        // A change since the last snapshot, far from the cutter: a cut that changes nothing
        // would be no undo step of its own.
        g.addPoint(5000 + 10.0 * g.count(), 5000)->updateBounds();
        const int32_t saved = bul->count();
        for (const auto& [x, y, kind, live, right] : c.clicks)
            click(x, y, kind, live, right ? plat::ui::ssRight : plat::ui::ssLeft);
        EXPECT_EQ(ops().xy.empty(), c.finished) << c.name;
        EXPECT_EQ(bul->count() - saved, c.finished ? 1 : 0) << c.name;
        if (c.finished) {
            EXPECT_EQ(lastClue(), "cut") << c.name;
        }
    }
}

TEST_F(BrushTool, ACutAcrossTwoPolygonsSplitsEach) {
    // Two squares side by side at screen (40..100, 20..80) and (100..160, 20..80), cut along
    // y = 50 from outside to outside, finished with a right click.
    for (const char* width : {"0", "4"}) {
        g.clear();
        g.add(obPolygon, rect(940, 1970, 1000, 2030));
        g.add(obPolygon, rect(1000, 1970, 1060, 2030));
        g.updateBounds();
        use(16, {{"cutter width", width}, {"cutter mode", "1"}});
        click(20, 50);
        click(180, 50);
        click(0, 0, 0, false, plat::ui::ssRight);
        ASSERT_EQ(g.count(), 4) << width;
        double total = 0;
        for (int32_t i = 0; i < g.count(); ++i) {
            EXPECT_NEAR(area(i), width[0] == '0' ? 1800 : 60 * 26, 1) << width;
            total += area(i);
        }
        // Mode 1 drops the band of 2 x 4 m along the line.
        EXPECT_NEAR(total, width[0] == '0' ? 7200 : 7200 - 120 * 8, 2) << width;
        EXPECT_EQ(lastClue(), "cut");
    }
}

TEST_F(BrushTool, ShiftAndTheWheelKeepSizesWithinTheirLimits) {
    struct Case {
        int32_t tool;
        const char* key;
        const char* start;
        int32_t delta;
        double want;
    };
    const std::vector<Case> cases = {
        {61, "add brush diameter", "398", 120, 400}, {61, "add brush diameter", "7", -120, 5},
        {62, "erase brush diameter", "40", 120, 45}, {63, "modify brush diameter", "3", -120, 5},
        {16, "cutter width", "3", -120, 0},          {16, "cutter width", "398", 120, 400},
        {16, "cutter width", "10", 120, 15},
    };
    for (const Case& c : cases) {
        TbrushOps& b = use(c.tool, {{c.key, c.start}});
        int changes = 0;
        struct Count {
            int* n;
            void on(plat::TObject*) { ++*n; }
        } counter{&changes};
        b.onBrushChange = {&counter, &Count::on};
        tm->navOps->doMouseWheel(c.delta, plat::ui::ssShift);
        EXPECT_DOUBLE_EQ(b.brushD, c.want) << c.key << " " << c.start;
        EXPECT_DOUBLE_EQ(tm->toolsini->readFloat("options", c.key, -1), c.want) << c.key;
        EXPECT_EQ(changes, 1);
        if (c.tool == 16)
            EXPECT_DOUBLE_EQ(b.cutterBufferWidth, c.want);
        else
            EXPECT_EQ(b.rd->penwidth(), static_cast<int32_t>(c.want));
        b.onBrushChange = {};
    }
}

TEST_F(BrushTool, SnapAndJoinOverTwoAdjacentPolygons) {
    // A U-shape at screen (40..100, 30..90) open at the top, touching the bar above it at its
    // arms: snapping closes the notch against the bar.
    const TpolyXyValues u = {{{940, 1960},
                              {940, 2020},
                              {950, 2020},
                              {950, 1970},
                              {990, 1970},
                              {990, 2020},
                              {1000, 2020},
                              {1000, 1960},
                              {940, 1960}}};
    const Txyvalues bar = rect(940, 2020, 1000, 2030);
    g.add(obPolygon, u);
    g.add(obPolygon, bar);
    g.updateBounds();
    use(55, {});
    at(45, 50);
    press();
    at(70, 25);
    tm->snapper->snapType = 8;
    tm->snapper->snapG = &g;
    tm->snapper->snapIndex = 1;
    ops().doMouseUp1(panel);
    EXPECT_EQ(lastClue(), "snap");
    ASSERT_EQ(g.count(), 2);
    const auto snapped = geos.read(testing_geos::polygonWkt(g.getItem(0)->xy));
    const auto whole = geos.read(testing_geos::polygonWkt({rect(940, 1960, 1000, 2020)}));
    EXPECT_LT(geos.symDifferenceArea(snapped.get(), whole.get()), 1e-6);

    // Join: dragging from the snapped polygon into the bar merges them.
    use(56, {});
    modified = 0;
    at(45, 50);
    press();
    at(70, 25);
    ops().doMouseUp1(panel);
    EXPECT_EQ(lastClue(), "join");
    EXPECT_EQ(modified, 1);
    ASSERT_EQ(g.count(), 1);
    const auto joined = geos.read(testing_geos::polygonWkt(g.getItem(0)->xy));
    const auto both = geos.read(testing_geos::polygonWkt({rect(940, 1960, 1000, 2030)}));
    EXPECT_LT(geos.symDifferenceArea(joined.get(), both.get()), 1e-6);

    // Joining a polygon to itself only tells how; releasing over nothing only beeps.
    const int32_t saved = bul->count();
    at(45, 50);
    press();
    ops().doMouseUp1(panel);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].rfind("To join two polygons", 0), 0u);
    EXPECT_EQ(bul->count(), saved);
    at(45, 50);
    press();
    at(180, 90);
    ops().doMouseUp1(panel);
    EXPECT_EQ(sound.beeps, 1);
    EXPECT_EQ(g.count(), 1);
}

TEST_F(BrushTool, AJoinOfPolygonsThatMeetOnlyAtPointsIsRefused) {
    // A comb at screen (40..100, 50..80) whose two teeth end on the lower side of a bar above
    // it: no one polygon holds both, so both stay and the tool beeps.
    const TpolyXyValues comb = {{{940, 1970},
                                 {940, 1990},
                                 {955, 2000},
                                 {970, 1990},
                                 {985, 2000},
                                 {1000, 1990},
                                 {1000, 1970},
                                 {940, 1970}}};
    const Txyvalues bar = rect(930, 2000, 1010, 2020);
    g.add(obPolygon, comb);
    g.add(obPolygon, bar);
    g.updateBounds();
    use(56, {});
    at(70, 70);
    press();
    at(70, 40);
    ops().doMouseUp1(panel);
    ASSERT_EQ(g.count(), 2);
    EXPECT_EQ(g.getItem(0)->xy, comb);
    EXPECT_EQ(g.getItem(1)->xy, TpolyXyValues{bar});
    EXPECT_EQ(sound.beeps, 1);
    EXPECT_EQ(lastClue(), "join");
}

TEST_F(BrushTool, AJoinReleasedInAHoleOfTheStartPolygonFillsIt) {
    // A polygon at screen (40..120, 20..80) with a hole at (60..80, 40..60).
    Txyvalues hole = rect(960, 1990, 980, 2010);
    std::reverse(hole.begin(), hole.end());
    g.add(obPolygon, TpolyXyValues{rect(940, 1970, 1020, 2030), hole});
    g.updateBounds();
    use(56, {});
    at(45, 50);
    press();
    at(70, 50);
    ops().doMouseUp1(panel);
    ASSERT_EQ(g.count(), 1);
    EXPECT_EQ(g.getItem(0)->xy.size(), 1u);
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(lastClue(), "join");
    EXPECT_EQ(sound.beeps, 0);
}

} // namespace
} // namespace qv::test::TbrushOps_test
