/*
 * Tests that tool options turn into snapper settings, and that the snapper picks the right target
 * among grid, markers, objects, captions and guides. Option tests parse ini text and check the
 * fields, or hand them on to the snapper. Snapper tests mostly add objects, call redrawLive, place
 * the pointer and call snap; the outcome is read from snapType (0 for no target), snapIndex, snapG
 * and the view's world and cursor position, which snap may change in place. Guide tests must paint
 * before they snap, because Draw produces the guides. The fixture's view starts at 1 m a pixel
 * with (1000, 2000) at pixel (100, 50), y growing upwards, so most distances read as both metres
 * and pixels.
 */
#include "SnapFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "view/TtoolOptions.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qv::test::Tsnapper_test {
namespace {

TQVini iniOf(const std::string& text) {
    return TQVini(std::vector<uint8_t>(text.begin(), text.end()));
}

// ---- tool options file

TEST(ToolOptions, AMissingFileOrKeyGivesEveryDefault) {
    // Both an empty text and a section without a known key must end in the same defaults.
    for (const std::string& text : {std::string(), std::string("[options]\nunrelated=1\n")}) {
        TQVini ini = iniOf(text);
        TtoolOptions o;
        // Set to a value that is not the default, so the check for 5 below proves that read writes
        // the field even when the key is absent.
        o.grid = 99;
        o.read(ini);
        EXPECT_EQ(o.linear, 2);
        EXPECT_EQ(o.area, 102);
        EXPECT_EQ(o.decplaces, 2);
        EXPECT_EQ(o.areaDecplaces, 2);
        EXPECT_FALSE(o.snapToExisting);
        EXPECT_FALSE(o.snapToGrid);
        EXPECT_EQ(o.grid, 5);
        EXPECT_TRUE(o.textAutosize);
        EXPECT_EQ(o.pointUid, 2000000000u);
        EXPECT_EQ(o.textUid, 3000000000u);
        EXPECT_EQ(o.cutterMode, 2);
        EXPECT_EQ(o.queryLayers, "live layer");
        EXPECT_TRUE(o.retainOriginalPolygons);
        // The grid size is 5 at this point, but snapGrid gives 0 as long as snapToGrid is off.
        EXPECT_EQ(o.snapGrid(), 0) << "no snapping to a grid";
        Tunits u;
        // Starting values that differ from the defaults, so that applyUnits has to overwrite them.
        u.LinearUnits = 7;
        u.LinearDecPlaces = 5;
        o.applyUnits(u);
        EXPECT_EQ(u.LinearUnits, 2);
        EXPECT_EQ(u.AreaUnits, 102);
        EXPECT_EQ(u.LinearDecPlaces, 2);
        EXPECT_EQ(u.areaDecPlaces, 2);
    }
}

TEST(ToolOptions, OnlyTheExactWordYesSwitchesAnOptionOn) {
    struct Case {
        const char* value;
        bool on;
    };
    // The comparison respects case, while a blank after the word does no harm: "yes " still
    // switches the option on.
    for (const Case c : {Case{"yes", true}, Case{"YES", false}, Case{"Yes", false},
                         Case{"1", false}, Case{"", false}, Case{"yes ", true}}) {
        TQVini ini = iniOf(std::string("[options]\nsnap to grid=") + c.value + "\n");
        TtoolOptions o;
        o.read(ini);
        EXPECT_EQ(o.snapToGrid, c.on) << '"' << c.value << '"';
    }
}

TEST(ToolOptions, AGridThatIsNoNumberLeavesNoGrid) {
    // The switch has to be on here, otherwise snapGrid would give 0 without looking at the grid
    // value.
    TQVini ini = iniOf("[options]\nsnap to grid=yes\ngrid=nan\n");
    TtoolOptions o;
    o.read(ini);
    EXPECT_TRUE(std::isfinite(o.snapGrid()));
}

class SnapperTest : public SnapFixture {};

TEST_F(SnapperTest, GridZeroWithSnapToGridChoosesTheGridFromTheScale) {
    // A written 0 differs from an absent key: 0 asks for an automatic grid, here 250 m at 1:25000,
    // while the absent key below gives the default of 5 m.
    TQVini ini = iniOf("[options]\nsnap to grid=yes\ngrid=0\n");
    TtoolOptions o;
    o.read(ini);
    view.setscale(25000);
    o.applyToSnapper(sn, false);
    EXPECT_EQ(sn.fgrid, 250);
    TQVini five = iniOf("[options]\nsnap to grid=yes\n");
    o.read(five);
    o.applyToSnapper(sn, false);
    EXPECT_EQ(sn.fgrid, 5) << "the default grid when switched on";
    TQVini on = iniOf("[options]\nsnap to existing=yes\n");
    o.read(on);
    // The second argument tells whether there are snap layers. The option alone is not enough:
    // snapToExisting becomes true only when both hold.
    o.applyToSnapper(sn, false);
    EXPECT_FALSE(sn.snapToExisting) << "no snap layers";
    o.applyToSnapper(sn, true);
    EXPECT_TRUE(sn.snapToExisting);
}

// ---- grid

TEST_F(SnapperTest, GridRule) {
    struct Case {
        const char* name;
        double step;
        double mp;
        double scale; // used when mp is 0
        double fgrid;
        double gridstep;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // fgrid is the step the cursor snaps to, gridstep the spacing of the drawn lines, widened
    // tenfold where lines would stand too close. At 0.2 m a pixel a 0.5 m step is 2.5 pixels, so
    // lines are drawn every 5 m, 25 pixels apart; 10 m at 1 m a pixel is already 10 pixels and
    // stays. A step of -1 asks for the automatic grid, and a step that is not finite counts as
    // off.
    const Case cases[] = {
        {.name = "0.5 at 0.2 m/px",
         .step = 0.5,
         .mp = 0.2,
         .scale = 0,
         .fgrid = 0.5,
         .gridstep = 5},
        {.name = "10 at 1 m/px", .step = 10, .mp = 1, .scale = 0, .fgrid = 10, .gridstep = 10},
        {.name = "3 at 1 m/px", .step = 3, .mp = 1, .scale = 0, .fgrid = 3, .gridstep = 30},
        {.name = "automatic at 1:25000",
         .step = -1,
         .mp = 0,
         .scale = 25000,
         .fgrid = 250,
         .gridstep = 250},
        {.name = "off", .step = 0, .mp = 1, .scale = 0, .fgrid = 0, .gridstep = 0},
        {.name = "not a number", .step = nan, .mp = 1, .scale = 0, .fgrid = 0, .gridstep = 0},
        {.name = "infinite", .step = inf, .mp = 1, .scale = 0, .fgrid = 0, .gridstep = 0},
    };
    for (const Case& c : cases) {
        if (c.mp > 0)
            view.setmp(c.mp);
        else
            view.setscale(c.scale);
        // Has to follow the change of scale, because both the automatic step and the drawn spacing
        // are worked out from the view as it is at this call.
        sn.setGrid(c.step);
        EXPECT_DOUBLE_EQ(sn.fgrid, c.fgrid) << c.name;
        EXPECT_NEAR(sn.gridstep, c.gridstep, 1e-9) << c.name;
    }
}

TEST_F(SnapperTest, NoDrawnGridWithoutASensiblePixelSize) {
    // Without a usable pixel size the snapping step is kept and only the drawn grid is dropped.
    view.fmp = 0;
    sn.setGrid(2);
    EXPECT_EQ(sn.fgrid, 2);
    EXPECT_EQ(sn.gridstep, 0);
    view.fmp = std::numeric_limits<double>::quiet_NaN();
    sn.setGrid(2);
    EXPECT_EQ(sn.gridstep, 0);
    // The step divided by this pixel size would be 1e600, beyond the range of a double, yet the
    // drawn spacing must stay finite.
    view.fmp = 1e-300;
    sn.setGrid(1e300);
    EXPECT_TRUE(std::isfinite(sn.gridstep));
}

TEST_F(SnapperTest, AGridSnapsTheCursorAndNothingElse) {
    // The line, the other object and the marker all lie within half a metre of the pointer, the
    // marker exactly under it, so a result on the grid shows that none of them was considered.
    addLine({{1000.3, 2000.6}, {1040, 2000.6}});
    TgobArray otherObjects;
    sn.others = &otherObjects;
    otherObjects.addPoint(1000.4, 2000.4)->updateBounds();
    lm.markers().add(1000.3, 2000.7);
    view.tool = 7;
    redrawLive();
    view.setmp(0.2);
    sn.setGrid(0.5);
    pointerAt(1000.3, 2000.7);
    // A grid snap moves the cursor but is not reported as a hit: snap returns false and the kind
    // stays 0. With a 0.5 m step 1000.3 goes to 1000.5 and 2000.7 to 2000.5.
    EXPECT_FALSE(sn.snap());
    EXPECT_EQ(sn.snapType, 0);
    EXPECT_DOUBLE_EQ(view.worldx, 1000.5);
    EXPECT_DOUBLE_EQ(view.worldy, 2000.5);
    EXPECT_EQ((TPoint{view.cursorx, view.cursory}), screen(1000.5, 2000.5));
    sn.setGrid(-1);
    pointerAt(1000.3, 2000.7);
    double x = 1000.3, y = 2000.7;
    EXPECT_FALSE(sn.snap(x, y)) << "no marker or object while an automatic grid is in force";
}

// ---- closing, point snap, selection tool

TEST_F(SnapperTest, ClosingOnTheFirstVertexAtOnePointFiveSnapDistancesButNotOnePointSeven) {
    // The vertices of the line being drawn; the snapper reads them from here and closes on the
    // first one.
    pxy = {{1000, 2000}, {1050, 2000}, {1050, 2030}};
    view.tool = 7;
    struct Case {
        double factor;
        int32_t kind;
    };
    // With a snap distance of 5 m the factors put the pointer 7.5, 8 and 8.5 m from the first
    // vertex, so closing reaches further than an ordinary snap and ends between the last two.
    for (const Case c : {Case{1.5, 1}, Case{1.6, 1}, Case{1.7, 0}}) {
        pointerAt(1000 - c.factor * view.snap(), 2000);
        sn.snap();
        EXPECT_EQ(sn.snapType, c.kind) << c.factor;
        if (c.kind == 1) {
            EXPECT_EQ(view.worldx, 1000);
            EXPECT_EQ((TPoint{sn.snapXi, sn.snapYi}), screen(1000, 2000));
        }
    }
}

TEST_F(SnapperTest, APointSnapAtExactlyTheDistanceSnaps) {
    // Offsets of 3 and 4 give a distance of exactly 5, which still counts. The coordinates are
    // changed in place on a hit and left alone on a miss.
    double x = 1003, y = 2004;
    EXPECT_TRUE(sn.snap(x, y, 1000, 2000, 5));
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, 2000);
    x = 1003;
    y = 2004.0001;
    EXPECT_FALSE(sn.snap(x, y, 1000, 2000, 5));
    EXPECT_EQ(x, 1003);
    x = 1005;
    y = 2000;
    EXPECT_TRUE(sn.snap(x, y, 1000, 2000)) << "the view's snap distance, 5 pixels of 1 m";
}

TEST_F(SnapperTest, TheSelectionToolRunsOnlyClosingAndCrossing) {
    // The line's first vertex lies exactly under the pointer below, so only the choice of tool can
    // keep it from being taken.
    addLine({{990, 1990}, {1010, 1990}});
    redrawLive();
    view.tool = 21;
    pointerAt(990, 1990);
    EXPECT_FALSE(sn.snap()) << "no vertex snap";
    EXPECT_EQ(view.worldx, 990);
    // A segment from the last vertex to the cursor that crosses the line drawn so far.
    pxy = {{1000, 2000}, {1020, 2000}, {1020, 2020}, {1010, 2020}};
    // The segment from (1010, 2020) down to the pointer runs along x = 1010 and meets the first
    // drawn segment, y = 2000, at (1010, 2000).
    pointerAt(1010, 1990);
    EXPECT_TRUE(sn.snap());
    EXPECT_EQ(sn.snapType, 2);
    EXPECT_EQ((TPoint{sn.snapXi, sn.snapYi}), screen(1010, 2000)) << "the mark on the crossing";
    EXPECT_EQ(view.worldy, 1990) << "the cursor stays";
    EXPECT_TRUE(sn.closureCut() == false);
}

// ---- object snap

TEST_F(SnapperTest, ObjectSnapKindsOnTheLiveLayer) {
    addLine({{980, 1990}, {1020, 1990}});                                      // 0
    addLine({{980, 2010}, {990, 2020}, {1000, 2010}, {980, 2010}}, obPolygon); // 1
    addPoint(1050, 2030);                                                      // 2
    Tgob* poly = addLine({{1060, 1960}, {1090, 1960}, {1090, 1990}, {1060, 1990}, {1060, 1960}},
                         obPolygon); // 3
    (void)poly;
    redrawLive();
    struct Case {
        const char* name;
        int32_t tool;
        double x, y;
        int32_t kind;
        double sx, sy; // where the cursor ends
        int32_t index;
    };
    // The segment case is 20 m from both ends, so only the foot point is in reach. The polygon
    // cases are 15 m from every edge, which leaves the interior as the hit and the cursor where it
    // was. The index is the order in which the objects were added, and -1 when nothing is hit.
    const Case cases[] = {
        {"vertex", 7, 981, 1991, 3, 980, 1990, 0},
        {"segment", 7, 1000, 1992, 4, 1000, 1990, 0},
        {"ring vertex", 6, 989, 2021, 3, 990, 2020, 1},
        {"point object", 12, 1050.3, 2029.8, 15, 1050, 2030, 2},
        {"inside a polygon, pan tool", 1, 1075, 1975, 8, 1075, 1975, 3},
        {"inside a polygon, edit tool", 12, 1075, 1975, 8, 1075, 1975, 3},
        {"nothing", 7, 1150, 2040, 0, 1150, 2040, -1},
    };
    for (const Case& c : cases) {
        view.tool = c.tool;
        pointerAt(c.x, c.y);
        sn.snap();
        EXPECT_EQ(sn.snapType, c.kind) << c.name;
        EXPECT_DOUBLE_EQ(view.worldx, c.sx) << c.name;
        EXPECT_DOUBLE_EQ(view.worldy, c.sy) << c.name;
        EXPECT_EQ(sn.snapIndex, c.index) << c.name;
        if (c.kind > 0) {
            // snapIndex means something only together with snapG, the array it counts in.
            EXPECT_EQ(sn.snapG, &g) << c.name;
            EXPECT_TRUE(sn.snappedToLive) << c.name;
        }
    }
}

TEST_F(SnapperTest, MarkersComeFirstThenTheLiveLayerThenOthersThenSnapLayersWhenAsked) {
    TgobArrays layers;
    TgobArray layerObjects;
    TgobArray* layer = &layerObjects;
    layer->add(obLine, TpolyXyValues{{{1100, 2000}, {1120, 2000}}})->updateBounds();
    layers.add(layer);
    sn.snapLayers = &layers;
    TgobArray otherObjects;
    sn.others = &otherObjects;
    otherObjects.add(obLine, TpolyXyValues{{{1050, 2000}, {1070, 2000}}})->updateBounds();
    addLine({{1000, 2000}, {1020, 2000}});
    lm.markers().add(1001, 2001);
    redrawLive();
    view.tool = 7;

    // The one pointer here with two candidates: the marker is 1 m away and the live line's end
    // about 2.2 m. The later pointers have a single source in reach.
    pointerAt(1002, 2001);
    EXPECT_TRUE(sn.snap());
    EXPECT_EQ(sn.snapType, 14);
    EXPECT_EQ(sn.snapMarker, 0);
    EXPECT_EQ(view.worldx, 1001);

    pointerAt(1060, 2001);
    EXPECT_TRUE(sn.snap());
    EXPECT_EQ(sn.snapType, 4);
    EXPECT_EQ(sn.snapG, sn.others);
    EXPECT_FALSE(sn.snappedToLive);

    pointerAt(1110, 2001);
    EXPECT_FALSE(sn.snap()) << "snap layers only with snapToExisting";
    // Same pointer position as before; only the switch changes, so it alone accounts for the hit.
    sn.snapToExisting = true;
    pointerAt(1110, 2001);
    EXPECT_TRUE(sn.snap());
    EXPECT_EQ(sn.snapG, layer);
    EXPECT_EQ(view.worldy, 2000);
}

TEST_F(SnapperTest, SnapMarkersNeverMovesTheCursor) {
    lm.markers().add(1001, 2001);
    // About 2.8 m from the marker, within reach. The mark goes onto the marker while the world
    // position stays, unlike snap, which also moves the cursor there.
    pointerAt(1003, 2003);
    EXPECT_TRUE(sn.snapMarkers());
    EXPECT_EQ(sn.snapType, 14);
    EXPECT_EQ((TPoint{sn.snapXi, sn.snapYi}), screen(1001, 2001));
    EXPECT_EQ(view.worldx, 1003);
    pointerAt(1030, 2003);
    // A miss also clears the kind 14 left by the hit before it.
    EXPECT_FALSE(sn.snapMarkers());
    EXPECT_EQ(sn.snapType, 0);
}

// The object-id picture finds points, lines, polygons and texts for the point and text tools.
TEST_F(SnapperTest, TheObjectIdPictureFindsEachObjectType) {
    addPoint(990, 2010);                                                          // 0
    addLine({{1020, 2020}, {1040, 2030}});                                        // 1
    addLine({{1000, 1970}, {1030, 1970}, {1030, 1990}, {1000, 1970}}, obPolygon); // 2
    Tgob* text = g.add(obText, TpolyXyValues{{{1060, 2010}, {1080, 2010}}});      // 3
    text->updateBounds();
    Tgob* other = g.add(40, TpolyXyValues{{{1060, 1970}, {1080, 1985}}}); // 4
    other->updateBounds();
    redrawLive();
    view.tool = 8;
    struct Case {
        const char* name;
        double x, y;
        int32_t kind;
        double sx, sy;
        int32_t index;
    };
    // With this tool only the point pulls the cursor onto itself. A line gives kind 3 although the
    // pointer is at its middle, so here the kind does not mean that a vertex was taken.
    const Case cases[] = {
        {"point: its position", 990.4, 2010.4, 15, 990, 2010, 0},
        {"line: the pointer's own position", 1030, 2025, 3, 1030, 2025, 1},
        {"polygon: inside", 1025, 1975, 8, 1025, 1975, 2},
        {"text: the body", 1075, 2010, 9, 1075, 2010, 3},
        {"other type: the pointer stays", 1070, 1980, 4, 1070, 1980, 4},
    };
    for (const Case& c : cases) {
        pointerAt(c.x, c.y);
        // Kept from before the snap, which may rewrite the view's position. The tolerance below is
        // 1 m, one pixel, since the position may come back from whole pixels.
        const double wx = view.worldx;
        sn.snap();
        EXPECT_EQ(sn.snapType, c.kind) << c.name;
        EXPECT_EQ(sn.snapIndex, c.index) << c.name;
        if (c.kind == 15) {
            EXPECT_DOUBLE_EQ(view.worldx, c.sx) << c.name;
            EXPECT_DOUBLE_EQ(view.worldy, c.sy) << c.name;
        } else {
            // The pointer's pixel position stands; never the origin.
            EXPECT_NEAR(view.worldx, wx, 1) << c.name;
            EXPECT_NE(view.worldx, 0) << c.name;
        }
    }
}

TEST_F(SnapperTest, CaptionsOfTheEditTool) {
    Tgob* pt = addPoint(1000, 2000);
    pt->fcaption = "Mill";
    Tgob* bare = addPoint(1050, 2000);
    bare->isNoSymbol = true;
    bare->fcaption = "Ford";
    // A line whose caption has a callout tip 10 m east and 5 m north of its anchor.
    Tgob* lane = addLine({{910, 1960}, {930, 1960}});
    lane->fcaption = "Lane";
    lane->tipx = 10;
    lane->tipy = 5;
    Tgob* nameless = addPoint(1080, 2030);
    // inx and iny are the caption's anchor in pixels and box is its frame. This anchor is the
    // point's own pixel, as (1000, 2000) falls on (100, 50).
    captionBoxRec box;
    box.inx = 100;
    box.iny = 50;
    box.box = TRect{110, 40, 150, 52};
    captions[pt] = box;
    captionBoxRec box2;
    box2.inx = 150;
    box2.iny = 50;
    box2.box = TRect{160, 40, 190, 52};
    captions[bare] = box2;
    captionBoxRec box3;
    box3.inx = 20;
    box3.iny = 20;
    box3.box = TRect{10, 10, 25, 18};
    captions[lane] = box3;
    captionBoxRec box4;
    box4.inx = 180;
    box4.iny = 20;
    // No text and so no frame to hit; only the anchor can be found.
    box4.empty = true;
    captions[nameless] = box4;
    redrawLive();
    // The captions have to be in the map before redrawLive, which picks them up, the empty one
    // included. The cases below mean nothing without them, hence the assertion that stops the
    // test.
    ASSERT_EQ(lm.captionCount(), 4);
    view.tool = 12;
    struct Case {
        const char* name;
        int32_t xi, yi;
        bool editMode;
        int32_t kind;
        const Tgob* gob;
        TPoint cursor; // {-1, -1}: the pointer's own pixel
    };
    // The first pointer is 6 pixels from the nearest side of its box and hits the body; the second
    // is 1 pixel inside the left side and hits the outline. The object without a symbol is found
    // as a point by its caption, 25 pixels east of its position. The tip lies at (20 + 10, 20 - 5)
    // = (30, 15), as north is up and pixel rows count down.
    const Case cases[] = {
        {"inside the box", 130, 46, false, 10, pt, {-1, -1}},
        {"on its outline", 111, 46, false, 11, pt, {-1, -1}},
        {"no symbol, inside its box, away from its point", 175, 46, false, 15, bare, {-1, -1}},
        {"near a callout tip: onto the tip", 31, 16, false, 12, lane, {30, 15}},
        {"an empty caption's anchor in edit mode", 181, 21, true, 15, nameless, {-1, -1}},
    };
    for (const Case& c : cases) {
        sn.inEditMode = c.editMode;
        pointerOn(c.xi, c.yi);
        const xyrec before{view.worldx, view.worldy};
        sn.snap();
        EXPECT_EQ(sn.snapType, c.kind) << c.name;
        // Compares the object itself, by turning the index back into a pointer.
        EXPECT_EQ(g.slot(sn.snapIndex), c.gob) << c.name;
        if (c.cursor.x < 0) {
            // Unconfirmed by the id picture, a hit without a position keeps the pointer's own.
            EXPECT_EQ(view.worldx, before.x) << c.name;
            EXPECT_EQ(view.worldy, before.y) << c.name;
        } else {
            EXPECT_EQ((TPoint{view.cursorx, view.cursory}), c.cursor) << c.name;
            EXPECT_EQ((TPoint{sn.snapXi, sn.snapYi}), c.cursor) << c.name;
        }
    }
    sn.inEditMode = false;
}

TEST_F(SnapperTest, PingChangesNothing) {
    // Arbitrary values that differ from the ping position, so that a change would show.
    sn.snapType = 3;
    sn.snapXi = 7;
    view.cursorx = 9;
    sn.ping(50, 50);
    EXPECT_EQ(sn.snapType, 3);
    EXPECT_EQ(sn.snapXi, 7);
    EXPECT_EQ(view.cursorx, 9);
}

TEST_F(SnapperTest, ADraggedEndSnapsToItsOwnLinesOtherEndThroughTheExcludeList) {
    // An open line whose ends are about 4.2 m apart, within the snap distance of 5 m.
    addLine({{1000, 2000}, {1030, 2000}, {1030, 2030}, {1003, 2003}});
    redrawLive();
    view.tool = 12;
    ThitList ex;
    // A reference into the list, so the later changes to h.vertex are seen by the snapper without
    // setting exclude again.
    Thitrec& h = ex.item(ex.add());
    h.index = 0;
    h.loop = 0;
    h.vertex = 3;
    h.hittype = 6;
    sn.exclude = &ex;
    // Exactly on the dragged vertex 3, yet the result is the other end: the excluded vertex is
    // passed over and the line closes on vertex 0.
    pointerAt(1003, 2003);
    sn.snap();
    EXPECT_EQ(sn.snapType, 1);
    EXPECT_EQ(view.worldx, 1000);
    EXPECT_EQ(view.worldy, 2000);
    // Dragging vertex 0 towards the last one.
    h.vertex = 0;
    // Vertex 0 is nearer, at 1.4 m, but it is now the excluded one, so vertex 3 at 2.8 m is taken.
    pointerAt(1001, 2001);
    sn.snap();
    EXPECT_EQ(sn.snapType, 1);
    EXPECT_EQ(view.worldx, 1003);
    // The dragged vertex itself is never a snap target.
    h.vertex = 1;
    pointerAt(1030, 2001);
    sn.snap();
    // Only a vertex snap is ruled out; the neighbouring segments may still give another kind.
    EXPECT_NE(sn.snapType, 3);
    // The list is a local variable, so the snapper must let go of it before the test ends.
    sn.exclude = nullptr;
}

// ---- proximity

TEST_F(SnapperTest, ProximityLeavesOutTheDraggedVertexTheNearestAndTheFar) {
    // Vertices at 1 px (within 2 px), 10 px, 25 px, the dragged one at 12 px, 50 px (the
    // radius) and 60 px from the cursor.
    addLine({{1001, 2000}, {1010, 2000}, {1025, 2000}, {1000, 2012}, {1050, 2000}, {1060, 2000}});
    // Object, loop and vertex number of the dragged vertex, here (1000, 2012).
    sn.dragIndex = 0;
    sn.dragLoop = 0;
    sn.dragV = 3;
    view.tool = 1;
    sn.setGrid(1); // keeps the cursor where it is: no object snap
    pointerAt(1000, 2000);
    sn.snap();
    std::vector<double> found;
    for (const xyzrec& p : sn.prox)
        found.push_back(p.z);
    // z is the distance as a fraction of the 50 pixel radius, so 10 pixels give 0.2. The vertex at
    // exactly 50 is left out, and the entries keep the order of the vertices.
    EXPECT_EQ(found, (std::vector<double>{10.0 / 50, 25.0 / 50}));
}

// ---- infill

TEST_F(SnapperTest, InfillTakesTheShorterWayRoundARingAndFollowsALineEitherWay) {
    // A ring of 8 vertices on a 10 m square.
    addLine({{0, 0}, {5, 0}, {10, 0}, {10, 5}, {10, 10}, {5, 10}, {0, 10}, {0, 5}, {0, 0}},
            obPolygon);
    // An open line has a single way between two vertices, so only the direction can differ.
    addLine({{100, 0}, {110, 0}, {120, 5}, {130, 0}, {140, 0}});
    struct Case {
        const char* name;
        Txyvalues clicks;
        Txyvalues expected;
    };
    // Only the stretch between the last two clicks is filled; the earlier click at (-5, -5) stays.
    // In the first case both ways round are 20 m with three vertices between, and the one through
    // the start is expected, with the doubled closing vertex entered once. From (10, 0) to (5, 10)
    // the ways are 15 m and 25 m, and from (0, 5) to (5, 0) 10 m and 30 m.
    const Case cases[] = {
        {"ring, through its start",
         {{-5, -5}, {10, 5}, {0, 5}},
         {{-5, -5}, {10, 5}, {10, 0}, {5, 0}, {0, 0}, {0, 5}}},
        {"ring, the direct way", {{10, 0}, {5, 10}}, {{10, 0}, {10, 5}, {10, 10}, {5, 10}}},
        {"ring, the way back round", {{0, 5}, {5, 0}}, {{0, 5}, {0, 0}, {5, 0}}},
        {"line forwards", {{110, 0}, {140, 0}}, {{110, 0}, {120, 5}, {130, 0}, {140, 0}}},
        {"line backwards", {{140, 0}, {110, 0}}, {{140, 0}, {130, 0}, {120, 5}, {110, 0}}},
        {"not on one object", {{110, 0}, {10, 5}}, {{110, 0}, {10, 5}}},
    };
    for (const Case& c : cases) {
        Txyvalues xy = c.clicks;
        // Works on the coordinates in place and needs no redraw or pointer. If the two clicks are
        // not vertices of one object, the list is left as it was.
        sn.InfillLast(xy);
        EXPECT_EQ(xy, c.expected) << c.name;
    }
}

// ---- guides: painting computes the guides at the last vertex that the next snap tests

class GuideTest : public SnapFixture {
protected:
    void SetUp() override {
        SnapFixture::SetUp();
        top = std::make_unique<TcanvasBitmap>(200, 100);
        sn.setBm(&top->bitmap());
        sn.withGuides = true;
        view.tool = 7;
    }
    // Paints with the pointer at the place and then snaps there. The pointer is set again so that
    // the snap starts from the given position whatever painting did to the view.
    void paintThenSnap(double x, double y) {
        pointerAt(x, y);
        sn.Draw(top->canvas());
        pointerAt(x, y);
        sn.snap();
    }
    std::unique_ptr<TcanvasBitmap> top;
};

TEST_F(GuideTest, PerpendicularAtTheLastVertexGivesKindSix) {
    // The last segment runs east, so its perpendicular at (1020, 2000) is the line x = 1020. The
    // pointer is 1 m beside it and keeps its y.
    pxy = {{1000, 2000}, {1020, 2000}};
    paintThenSnap(1021, 2030);
    EXPECT_EQ(sn.snapType, 6);
    EXPECT_DOUBLE_EQ(view.worldx, 1020);
    EXPECT_DOUBLE_EQ(view.worldy, 2030);
    EXPECT_EQ((TPoint{sn.snapXi, sn.snapYi}), screen(1020, 2030));
}

TEST_F(GuideTest, AGuideThroughTheFirstVertexClosesARectangle) {
    // The perpendicular at the last vertex is y = 2020 and the guide through the first vertex is x
    // = 1000. They meet at (1000, 2020), the missing fourth corner, about 1.4 m from the pointer.
    pxy = {{1000, 2000}, {1020, 2000}, {1020, 2020}};
    paintThenSnap(1001, 2021);
    EXPECT_EQ(sn.snapType, 7);
    EXPECT_NEAR(view.worldx, 1000, 1e-9);
    EXPECT_NEAR(view.worldy, 2020, 1e-9);
}

TEST_F(GuideTest, AGuideThroughAnEarlierVertexGivesKindSeventeen) {
    // The target (1000, 2020) is straight above the middle vertex and level with the last one,
    // which makes a right angle there. The first vertex is 10 m further west, so it does not turn
    // this into the closing kind.
    pxy = {{990, 1980}, {1000, 2000}, {1030, 2020}};
    paintThenSnap(1000.5, 2020);
    EXPECT_EQ(sn.snapType, 17);
    EXPECT_NEAR(view.worldx, 1000, 1e-9);
    EXPECT_NEAR(view.worldy, 2020, 1e-9);
    ASSERT_EQ(sn.guideVertices.size(), 1u);
    // Guide vertices are kept as pixels, not as world coordinates.
    EXPECT_EQ(sn.guideVertices[0], screen(1000, 2000));
}

TEST_F(GuideTest, ARepeatedLastVertexDrawsNoGuidesAndLeavesNoneToSnapTo) {
    pxy = {{1000, 2000}, {1020, 2000}};
    paintThenSnap(1021, 2030);
    // Makes sure that the first painting left a guide behind, so the second one has something to
    // clear.
    ASSERT_EQ(sn.snapType, 6);
    // The last segment now has no length and so no direction; dividing by that length would give
    // values that are not finite.
    pxy = {{1000, 2000}, {1020, 2000}, {1020, 2000}};
    paintThenSnap(1021, 2030);
    EXPECT_NE(sn.snapType, 6);
    for (const double v : {sn.px1, sn.py1, sn.px2, sn.py2, sn.px3, sn.py3})
        EXPECT_TRUE(std::isfinite(v));
}

TEST_F(GuideTest, WithGuidesAGridMakesSegmentsWholeSteps) {
    pxy = {{1000, 2000}};
    sn.setGrid(5);
    paintThenSnap(1013, 2000.5);
    // With guides on, the grid measures the new segment from the last vertex: the pointer is about
    // 13.01 m away, 2.6 steps of 5 m, which rounds to 3 steps or 15 m.
    EXPECT_NEAR(std::hypot(view.worldx - 1000, view.worldy - 2000), 15, 1e-9);
}

} // namespace
} // namespace qv::test::Tsnapper_test
