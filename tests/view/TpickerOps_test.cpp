// The picker and the box tool through the tool manager: copies by drag and drop and by later
// clicks, the pointer shapes, Insert during a drag, the quick colour stamp, the "picker" option,
// the empty live layer; the box's zones, moves and resizes.

#include "ToolManFixture.h"

#include "data/TdataLinkLite.h"
#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "foundation/r_colour.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/Sound.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/Application.h"
#include "platform/ui/Component.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Screen.h"
#include "styles/TmicroLibrary.h"
#include "view/TpickerOps.h"

#include <fstream>

#include <string>
#include <vector>

namespace qv::test::TpickerOps_test {
namespace {

using plat::ui::TShiftState;

struct RecordingSound final : plat::SoundDevice {
    std::vector<std::string> played;
    void playFile(const std::string& path, bool) override { played.push_back(path); }
    void beep() override { played.push_back("beep"); }
};

// Screen (x, y) of the 200 x 100 view shows world (900 + x, 2050 - y). The pointer really is over
// the view unless a test moves it away, since a release elsewhere is no drop.
class Picker : public ToolMan {
protected:
    void SetUp() override {
        ToolMan::SetUp();
        bul->fg = &g;
        plat::setSoundDevice(&sound);
    }
    void TearDown() override {
        plat::setSoundDevice(nullptr);
        absorbMouseUp = false;
        ToolMan::TearDown();
    }
    TpickerOps& use(const std::string& columns = "-2") {
        tm->toolsini->writestring("options", "picker", columns);
        tm->settool(19);
        return *tm->pickerOps;
    }
    TpickerOps& ops() { return *tm->pickerOps; }
    Tview& v() { return *panel->view; }
    void pointer(int32_t x, int32_t y) {
        const TPoint s = panel->clientToScreen(TPoint{x, y});
        hb->mouseMove(s.x, s.y);
        v().cursorx = x;
        v().cursory = y;
        v().worldXY(v().worldx, v().worldy, x, y);
    }
    void move(int32_t x, int32_t y, bool leftDown = false) {
        pointer(x, y);
        v().shiftState = leftDown ? plat::ui::ssLeft : 0;
        ops().doMouseMove2(panel);
    }
    void press(int32_t x, int32_t y) {
        move(x, y);
        v().downx = x;
        v().downy = y;
        v().button = plat::ui::TMouseButton::mbLeft;
        v().shiftState = plat::ui::ssLeft;
        ops().doMouseDown1(panel);
    }
    void release(int32_t x, int32_t y) {
        move(x, y, true);
        ops().doMouseUp1(panel);
    }
    void dragDrop(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        press(x1, y1);
        move((x1 + x2) / 2, (y1 + y2) / 2, true);
        release(x2, y2);
    }
    void click(int32_t x, int32_t y) {
        press(x, y);
        release(x, y);
    }
    [[nodiscard]] plat::ui::TCursor screenCursor() const {
        return plat::ui::application().screen().cursor();
    }
    // A square polygon at screen (20..40, 20..40), a line at screen y 70 and a point at (150, 50).
    void layout() {
        poly = square(920, 2010, 940, 2030);
        poly->styleNumber = 7;
        poly->fcaption = "wood";
        line = g.add(obLine, Txyvalues{{960, 1980}, {1000, 1980}});
        line->styleNumber = 3;
        point = g.addPoint(1050, 2000);
    }
    RecordingSound sound;
    Tgob* poly = nullptr;
    Tgob* line = nullptr;
    Tgob* point = nullptr;
};

TEST_F(Picker, ADragCopiesTheStyleNumberAndALaterClickRepeatsIt) {
    use();
    layout();
    struct Hover {
        std::vector<plat::TObject*> told;
        void on(plat::TObject* s) { told.push_back(s); }
    } hover;
    ops().onHover = {&hover, &Hover::on};

    press(30, 30);
    EXPECT_EQ(ops().pendingSource, poly);
    EXPECT_EQ(poly->state, 4) << "shown selected while pending";
    release(80, 70);
    EXPECT_EQ(line->styleNumber, 7);
    EXPECT_EQ(line->fcaption, "") << "only the configured attribute";
    EXPECT_EQ(poly->state, 0);
    EXPECT_EQ(ops().pendingSource, nullptr);
    EXPECT_EQ(ops().priorG, poly);
    EXPECT_EQ(g.hits().count(), 0);
    EXPECT_EQ(clues(), std::vector<std::string>{"edit"}) << "undo can take the drop back";
    ASSERT_FALSE(hover.told.empty());
    EXPECT_EQ(hover.told.front(), poly);

    // A click on another object copies from the same source again.
    click(150, 50);
    EXPECT_EQ(point->styleNumber, 7);

    // A click with nothing copied before changes nothing.
    tm->pickerOps->priorG = nullptr;
    line->styleNumber = 1;
    click(80, 70);
    EXPECT_EQ(line->styleNumber, 1);
}

TEST_F(Picker, ThePointerShowsWhereADropWouldGo) {
    layout();
    struct Case {
        const char* name;
        std::string columns;
        int32_t x, y;
        plat::ui::TCursor cursor;
    };
    const std::vector<Case> cases = {
        {"over the source", "-2", 32, 32, plat::ui::crNo},
        {"over a line, one attribute", "-2", 80, 70, plat::ui::crDrag},
        {"over a line, two attributes", "-2,-10", 80, 70, plat::ui::crMultiDrag},
        {"over nothing", "-2", 120, 90, plat::ui::crNo},
    };
    for (const Case& c : cases) {
        use(c.columns);
        press(30, 30);
        move(c.x, c.y, true);
        EXPECT_EQ(screenCursor(), c.cursor) << c.name;
        release(30, 30);
    }
    // A type the picker does not take: the polygon only is valid.
    use();
    ops().validTypes = typeSet({obPolygon});
    press(30, 30);
    move(80, 70, true);
    EXPECT_EQ(screenCursor(), plat::ui::crNo);
    const int32_t before = line->styleNumber;
    release(80, 70);
    EXPECT_EQ(line->styleNumber, before) << "released over it, nothing is copied";
    press(80, 70);
    EXPECT_EQ(ops().pendingSource, nullptr) << "pressed on it, nothing starts";
    release(80, 70);
    ops().validTypes = typeSet({obPoint, obLine, obPolygon, obText});

    // Without a button the dropper shows over an object.
    use();
    move(80, 70);
    EXPECT_EQ(panel->cursor(), 19);
    EXPECT_EQ(ops().hoverGob, line);
    move(120, 90);
    EXPECT_EQ(panel->cursor(), plat::ui::crDefault);
    EXPECT_EQ(ops().hoverGob, nullptr);
}

TEST_F(Picker, InsertDuringADragCopiesWithAMiniBeep) {
    use("-2,-10");
    layout();
    press(30, 30);
    uint16_t insert = 45;
    // Over the source itself Insert does nothing.
    ops().doKeyUp(panel, insert, 0);
    EXPECT_TRUE(sound.played.empty());
    move(80, 70, true);
    ops().doKeyUp(panel, insert, 0);
    EXPECT_EQ(line->styleNumber, 7);
    EXPECT_EQ(line->fcaption, "wood");
    ASSERT_EQ(sound.played.size(), 1u);
    EXPECT_EQ(ops().pendingSource, poly) << "the drag goes on";
    move(150, 50, true);
    ops().doKeyUp(panel, insert, 0);
    EXPECT_EQ(point->styleNumber, 7);
    EXPECT_EQ(sound.played.size(), 2u);
    release(120, 90);
    EXPECT_EQ(poly->state, 0);
}

TEST_F(Picker, AQuickColourStampsTheObjectUnderThePointerAndEachOneClickedAfter) {
    use();
    layout();
    const TColor colour = 0x3366CC;
    pointer(30, 30);
    ops().doMouseMove2(panel);
    ops().setColour(colour);
    ops().setFill(2);
    ops().Drop();
    EXPECT_EQ(poly->styleValue(603, -1), colour);
    EXPECT_EQ(poly->styleValue(601, -1), 2);
    EXPECT_EQ(poly->styleValue(2007, -1), r_colour::FadeColour(colour, 0, 40));
    EXPECT_EQ(poly->styleValue(2007, -1), 0x1F3D7A) << "40 % darker";
    struct Case {
        Tgob* target;
        int32_t x, y, code;
    };
    for (const Case& c : {Case{line, 80, 70, 10007}, Case{point, 150, 50, 8105}}) {
        click(c.x, c.y);
        EXPECT_EQ(c.target->styleValue(c.code, -1), colour) << c.code;
    }
    // The click that closes the colour dialog is no drop.
    absorbMouseUp = true;
    Tgob* other = square(1000, 2000, 1010, 2010);
    click(105, 45);
    EXPECT_FALSE(absorbMouseUp);
    EXPECT_EQ(other->styleValue(603, -1), -1);
}

TEST_F(Picker, ThePickerOptionKeepsNumbersAndKnownColumnsOnly) {
    g.addColumn("name", "", 1u);
    g.addColumn("height", "", 1u);
    struct Case {
        std::string option;
        TiList columns;
    };
    const std::vector<Case> cases = {
        {"-2, name, bogus, 7,height", {-2, 0, 7, 1}},
        {"", {}},
        {"NAME,,-13", {0, -13}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(use(c.option).colsToCopy, c.columns) << c.option;
    // Attribute columns travel as text.
    use("name,-4");
    layout();
    poly->setcol(0, "oak");
    poly->fid = "P1";
    dragDrop(30, 30, 80, 70);
    EXPECT_EQ(line->getcol(0), "oak");
    EXPECT_EQ(line->fid, "P1");
}

// Names of the linked table's fields are taken after the layer's own columns, and a drag copies
// the source's linked value into the target's row.
TEST_F(Picker, FieldsOfTheLinkedTableAreCopiedThroughTheLink) {
    const std::string csv = home->path() + "owners.csv";
    std::ofstream(csv) << "id,owner\nP1,Ann\nL1,Bob\n";
    TdataLinkLite link;
    link.setfname(csv);
    link.setInternal("col_id");
    link.setExternal("id");
    ASSERT_TRUE(link.hasTable());
    // The tool manager hands the live layer's link to the picker whenever it is chosen.
    tm->dataLink = &link;
    EXPECT_EQ(use("owner,bogus").colsToCopy, (TiList{1001}));
    EXPECT_EQ(ops().dataLink, &link);
    layout();
    poly->fid = "P1";
    line->fid = "L1";
    dragDrop(30, 30, 80, 70);
    EXPECT_EQ(link.getValue(*line, 1), "Ann");
    EXPECT_EQ(link.getValue(*poly, 1), "Ann");
}

TEST_F(Picker, AnEmptyLiveLayerIsReportedAndAReleaseOffTheViewIsNoDrop) {
    use();
    pointer(50, 50);
    ops().doMouseUp2(panel);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0],
              "The picker tool works with the live layer. The live layer is currently empty.");
    layout();
    press(30, 30);
    move(80, 70, true);
    // The pointer leaves the view: the source stays pending.
    hb->mouseMove(380, 290);
    ops().doMouseUp2(panel);
    EXPECT_EQ(line->styleNumber, 3);
    EXPECT_EQ(ops().pendingSource, poly);
}

TEST_F(Picker, PaletteDropsStampTheirStyleOrColourAndLaterClicksRepeatIt) {
    use();
    layout();
    Tgob* poly2 = square(1000, 2000, 1010, 2010);
    TmicroLibraryItem entry;
    entry.obtype = obPolygon;
    entry.codes = {{1, 12}, {603, 0x123456}};
    // The entry over the line: another type, nothing changes.
    move(80, 70);
    ops().doDrop(&entry);
    EXPECT_TRUE(line->microstyle.empty());
    // Over the polygon its codes go on, and a later click on another polygon repeats them.
    move(30, 30);
    ops().doDrop(&entry);
    EXPECT_EQ(poly->microstyle, entry.codes);
    EXPECT_EQ(ops().priorMli, &entry);
    click(105, 45);
    EXPECT_EQ(poly2->microstyle, entry.codes);
    EXPECT_EQ(clues(), std::vector<std::string>{"edit"});

    TquickRec quick;
    quick.colour = 0x00AA00;
    quick.fillType = 3;
    move(30, 30);
    ops().doDrop(&quick);
    EXPECT_EQ(poly->styleValue(603, -1), 0x00AA00);
    EXPECT_EQ(poly->styleValue(601, -1), 3);
    EXPECT_EQ(ops().priorMli, nullptr);
    click(80, 70);
    EXPECT_EQ(line->styleValue(10007, -1), 0x00AA00);

    // A control as sender narrows the types that can take the next drop to its tag.
    plat::ui::TComponent lines(nullptr);
    lines.tag = obLine;
    ops().doDrop(&lines);
    EXPECT_EQ(ops().validTypes, typeSet({obLine}));
}

// The press picks the object where the button went down, also when a redraw since the last
// move found the pointer already moved on, over nothing.
TEST_F(Picker, APressPicksWhereTheButtonWentDownNotWhereARedrawLeftTheCursor) {
    use();
    layout();
    move(30, 30);
    pointer(100, 90);
    v().downx = 30;
    v().downy = 30;
    v().button = plat::ui::TMouseButton::mbLeft;
    v().shiftState = plat::ui::ssLeft;
    ops().doMouseDown1(panel);
    EXPECT_EQ(ops().pendingSource, poly);
    release(80, 70);
    EXPECT_EQ(line->styleNumber, 7);
}

// The box tool's extent at world (920..1020, 2030..1970) shows at screen (20..120, 20..80).
class BoxTool : public ToolMan {
protected:
    TboxOps& use() {
        tm->settool(5);
        TboxOps& b = *tm->boxOps;
        b.extent = boxrec{920, 2030, 1020, 1970};
        b.onChanged = {&changes, &Counter::on};
        return b;
    }
    void at(int32_t x, int32_t y) {
        Tview& v = *panel->view;
        v.cursorx = x;
        v.cursory = y;
        v.worldXY(v.worldx, v.worldy, x, y);
    }
    void drag(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        TboxOps& b = *tm->boxOps;
        at(x1, y1);
        b.doMouseMove2(panel);
        panel->view->shiftState = plat::ui::ssLeft;
        panel->view->downx = x1;
        panel->view->downy = y1;
        b.doMouseDown1(panel);
        at((x1 + x2) / 2, (y1 + y2) / 2);
        b.doMouseMove2(panel);
        at(x2, y2);
        b.doMouseMove2(panel);
        b.doMouseUp1(panel);
    }
    struct Counter {
        int32_t n = 0;
        void on(plat::TObject*) { ++n; }
    };
    Counter changes;
};

TEST_F(BoxTool, EdgesResizeTheMiddleMovesAndOffTheBoxNothingMoves) {
    struct Case {
        const char* name;
        int32_t x1, y1, x2, y2;
        int32_t zone;
        plat::ui::TCursor cursor;
        boxrec after;
    };
    const std::vector<Case> cases = {
        {"2 pixels inside the left edge",
         22,
         50,
         10,
         50,
         2,
         plat::ui::crSizeWE,
         {910, 2030, 1020, 1970}},
        {"the middle moves the box",
         70,
         50,
         80,
         45,
         1,
         plat::ui::crSizeAll,
         {930, 2035, 1030, 1975}},
        {"4 pixels outside the left edge",
         16,
         50,
         0,
         50,
         0,
         plat::ui::crDefault,
         {920, 2030, 1020, 1970}},
        {"the top right corner",
         119,
         21,
         140,
         10,
         12,
         plat::ui::crSizeNESW,
         {920, 2040, 1040, 1970}},
        {"the bottom edge", 70, 79, 70, 90, 16, plat::ui::crSizeNS, {920, 2030, 1020, 1960}},
        {"the bottom right corner",
         120,
         80,
         130,
         85,
         24,
         plat::ui::crSizeNWSE,
         {920, 2030, 1030, 1965}},
    };
    for (const Case& c : cases) {
        TboxOps& b = use();
        changes.n = 0;
        at(c.x1, c.y1);
        b.doMouseMove2(panel);
        EXPECT_EQ(b.fhit, c.zone) << c.name;
        EXPECT_EQ(panel->cursor(), c.cursor) << c.name;
        drag(c.x1, c.y1, c.x2, c.y2);
        EXPECT_EQ(b.extent, c.after) << c.name;
        EXPECT_EQ(changes.n > 1, c.zone > 0) << c.name;
    }
}

// A drag of the box's middle moves it by the pointer's way from where the button went down, also
// when a redraw since the last move found the pointer already at the drag's end.
TEST_F(BoxTool, ADragCountsFromWhereTheButtonWentDownNotWhereARedrawLeftTheCursor) {
    TboxOps& b = use();
    at(70, 50);
    b.doMouseMove2(panel);
    ASSERT_EQ(b.fhit, 1);
    at(80, 45);
    panel->view->downx = 70;
    panel->view->downy = 50;
    panel->view->shiftState = plat::ui::ssLeft;
    b.doMouseDown1(panel);
    b.doMouseMove2(panel);
    b.doMouseUp1(panel);
    EXPECT_EQ(b.extent, (boxrec{930, 2035, 1030, 1975}));
}

TEST_F(BoxTool, ThePaintShowsTheBoxInRedOverTheLiveLayer) {
    TboxOps& b = use();
    tm->liveBm->fillWhite();
    b.grid = 50;
    b.doPaint2(panel);
    Tbgr edge, inside;
    tm->topbm->getPixel(20, 45, edge);
    tm->topbm->getPixel(60, 40, inside);
    EXPECT_EQ(edge.r, 255);
    EXPECT_EQ(edge.g, 0);
    EXPECT_EQ(inside.g, 255) << "the inside shows the live layer";
    // The grid line at x = 950 (screen 50), dotted: red on part of the way only.
    int32_t red = 0;
    for (int32_t y = 25; y < 75; ++y) {
        Tbgr c;
        tm->topbm->getPixel(50, y, c);
        red += c.r == 255 && c.g < 128 ? 1 : 0;
    }
    EXPECT_GT(red, 10);
    EXPECT_LT(red, 50);
}

} // namespace
} // namespace qv::test::TpickerOps_test
