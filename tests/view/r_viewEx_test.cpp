/*
 * Drives three interactive view panels (an editable box, a raster with barrier lines and a flood
 * tool, and a shape selector) with simulated pointer and key events and checks the resulting
 * state. Each fixture builds its panel in SetUp, sets a known mapping between pixels and world
 * units, and hooks the panel's notifications to counters or recording vectors. The tests then move
 * the pointer before pressing, since presses and releases carry no position of their own.
 * Table-driven cases share one panel, so each loop first resets whatever its checks depend on.
 * World y grows upwards while screen y grows downwards, so a drag down lowers y.
 */
#include "ViewFixture.h"

#include "platform/gfx/GdiConst.h"
#include "view/r_viewEx.h"

namespace qv::test::r_viewEx_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;
using plat::ui::PointerButton;

// Counts notifications and ignores the sender. Tests set n back to 0 when they want to count from
// a given moment.
struct Events {
    int n = 0;
    void on(plat::TObject*) { ++n; }
};

// ---- box panel: the view shows x 900..1100, y 1950..2050; the box is (50, 20)-(150, 80).

class BoxPanel : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        box = makePanel<TviewPanelBox>();
        // The order is left, top, right, bottom in world units, with top the larger y. At one unit
        // a pixel, left 950 lands at 950 - 900 = 50 and top 2030 at 2050 - 2030 = 20.
        box->extent = boxrec{950, 2030, 1050, 1970};
        box->onChanged = TNotifyEvent(&changed, &Events::on);
        box->refresh();
    }
    TviewPanelBox* box = nullptr;
    Events changed;
};

TEST_F(BoxPanel, EdgesAreGrabbedInSixPixelBandsAndCornersTakeTwoEdges) {
    ASSERT_EQ(box->boxi, (TRect{50, 20, 150, 80}));
    struct Case {
        int32_t x, y;
        // The hit code is a sum of edge bits: 2 left, 4 top, 8 right, 16 bottom, so the top left
        // corner gives 2 + 4 = 6. The value 1 stands for the interior and is expected only with
        // wantInside set; otherwise the interior gives 0.
        int32_t hit, hitInside;
        plat::ui::TCursor cursor;
    };
    // The bands are half open: for the left edge at 50, pixels 47 to 52 hit, while 46 is outside
    // the box and 53 is already interior.
    const Case cases[] = {
        {46, 50, 0, 0, plat::ui::crDefault},     {47, 50, 2, 2, plat::ui::crSizeWE},
        {52, 50, 2, 2, plat::ui::crSizeWE},      {53, 50, 0, 1, plat::ui::crDefault},
        {147, 50, 8, 8, plat::ui::crSizeWE},     {152, 50, 8, 8, plat::ui::crSizeWE},
        {153, 50, 0, 0, plat::ui::crDefault},    {100, 17, 4, 4, plat::ui::crSizeNS},
        {100, 82, 16, 16, plat::ui::crSizeNS},   {50, 20, 6, 6, plat::ui::crSizeNWSE},
        {150, 20, 12, 12, plat::ui::crSizeNESW}, {50, 80, 18, 18, plat::ui::crSizeNESW},
        {150, 80, 24, 24, plat::ui::crSizeNWSE}, {100, 50, 0, 1, plat::ui::crDefault},
    };
    for (const bool inside : {false, true}) {
        box->wantInside = inside;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) +
                         (inside ? " inside" : ""));
            pointerTo(c.x, c.y);
            const int32_t want = inside ? c.hitInside : c.hit;
            EXPECT_EQ(box->hit(), want);
            // The table holds the cursor for wantInside off. An interior hit is the one result
            // that changes the cursor when it is on, so it is overridden here.
            EXPECT_EQ(box->cursor(), want == 1 ? plat::ui::crSizeAll : c.cursor);
        }
    }
}

TEST_F(BoxPanel, DragsMoveTheGrabbedEdgesOrTheWholeBox) {
    struct Case {
        const char* name;
        bool wantInside;
        TPoint from, to;
        boxrec extent;
    };
    const Case cases[] = {
        {"left edge", false, {50, 50}, {30, 50}, {930, 2030, 1050, 1970}},
        {"top edge", false, {100, 20}, {100, 10}, {950, 2040, 1050, 1970}},
        {"bottom right corner", false, {150, 80}, {170, 90}, {950, 2030, 1070, 1960}},
        {"top left corner", false, {50, 20}, {60, 25}, {960, 2025, 1050, 1970}},
        {"inside without wantInside stays", false, {100, 50}, {110, 55}, {950, 2030, 1050, 1970}},
        {"inside moves the box", true, {100, 50}, {110, 55}, {960, 2025, 1060, 1965}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case dragged the box, so the extent is put back and refreshed before the
        // pointer goes down on an edge.
        box->extent = boxrec{950, 2030, 1050, 1970};
        box->wantInside = c.wantInside;
        box->refresh();
        pointerTo(c.from.x, c.from.y);
        press();
        // Two steps: a move of the whole box adds up its increments.
        pointerTo((c.from.x + c.to.x) / 2, (c.from.y + c.to.y) / 2);
        pointerTo(c.to.x, c.to.y);
        // Clearing the count after the moves means that just the notification raised by the
        // release is checked. It is expected even when the drag left the box where it was.
        changed.n = 0;
        release();
        EXPECT_EQ(changed.n, 1);
        // For the left edge, 20 pixels to the left turn 950 into 930 and leave the other three
        // sides alone. For the whole box, 10 right and 5 down shift both x sides by +10 and both y
        // sides by -5, so its size is kept.
        EXPECT_EQ(box->extent, c.extent);
        EXPECT_FALSE(box->dragging);
    }
}

TEST_F(BoxPanel, GridLinesAreDrawnFromSpacingTenOnlyInsideTheViewAndNotTooDense) {
    struct Case {
        const char* name;
        double grid, mp;
        boxrec extent;
        std::size_t segments;
    };
    const Case cases[] = {
        {"spacing 9.9", 9.9, 1, {950, 2030, 1050, 1970}, 0},
        // x multiples 95..105 and y multiples 197..203.
        {"spacing 10", 10, 1, {950, 2030, 1050, 1970}, 11 + 7},
        // A part of a multiple rounds the range out by one.
        {"extent off the grid", 10, 1, {951, 2029, 1049, 1971}, 11 + 7},
        {"lines under 2 pixels apart", 10, 6, {950, 2030, 1050, 1970}, 0},
        // Only the 21 x 11 multiples inside the view, not 10 000 of each.
        {"1000 km extent", 10, 1, {-50000, 52000, 50000, -48000}, 21 + 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        box->grid = c.grid;
        box->view->setmp(c.mp);
        box->extent = c.extent;
        Tpoints ends;
        box->gridSegments(ends);
        // The list is flat, with two end points for each segment, so 18 lines give 36 points.
        EXPECT_EQ(ends.size(), 2 * c.segments);
        for (const TPoint& p : ends) {
            EXPECT_GE(p.x, 0);
            // The far limits are inclusive because a grid line may lie exactly on the view's
            // border: x 1100 maps to pixel 200.
            EXPECT_LE(p.x, 200);
            EXPECT_GE(p.y, 0);
            EXPECT_LE(p.y, 100);
        }
    }
}

// ---- lines panel: a 10 x 6 raster over the world box (0, 0)-(10, 6), shown at 20 pixels a
// raster pixel.

class LinesPanel : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        lp = makePanel<TviewPanelLines>(200, 120);
        lp->view->centrex = 5;
        lp->view->centrey = 3;
        // 0.05 units a pixel makes 200 x 120 pixels cover 10 x 6 units, so one raster pixel is one
        // world unit and 20 screen pixels. Screen (x, y) is world (x / 20, 6 - y / 20).
        lp->view->setmp(0.05);
        lp->view->extent = boxrec{0, 6, 10, 0};
        raster = std::make_unique<Bitmap>(10, 6, PixelFormat::Bgr24);
        raster->fillBytes(0xFF);
        // The panel gets a plain pointer; the fixture's unique_ptr keeps ownership of the raster.
        lp->setraw(raster.get());
        lp->onLinesChanged = TNotifyEvent(&linesChanged, &Events::on);
        lp->onresult = TNotifyEvent(&results, &Events::on);
    }
    // Where the raster pixel's centre is on the screen.
    void pointerToRaster(double rx, double ry) {
        // Raster pixel (2, 3) gives screen (50, 70), in the middle of its 20 pixel square, so
        // rounding cannot move the pointer into a neighbour.
        pointerTo(static_cast<int32_t>(rx * 20 + 10), static_cast<int32_t>(ry * 20 + 10));
    }
    // Writes the mask as text with row 0 first, a '1' for each nonzero pixel and a newline after
    // each row, so that a failed comparison shows the shape.
    std::string monoRows() const {
        std::string s;
        for (int32_t y = 0; y < lp->mono->height(); ++y) {
            for (int32_t x = 0; x < lp->mono->width(); ++x)
                s += lp->mono->rawPixel(x, y) ? '1' : '0';
            s += '\n';
        }
        return s;
    }
    TviewPanelLines* lp = nullptr;
    std::unique_ptr<Bitmap> raster;
    Events linesChanged, results;
};

TEST_F(LinesPanel, RightClicksFinishAndDeleteBarrierLines) {
    pointerTo(20, 20);
    press();
    release();
    pointerTo(100, 20);
    press();
    release();
    EXPECT_EQ(lp->xyi.size(), 2u);
    press(PointerButton::Right);
    release(PointerButton::Right);
    ASSERT_EQ(lp->lines.size(), 1u);
    EXPECT_TRUE(lp->xyi.empty());
    EXPECT_EQ(linesChanged.n, 1);
    // Screen (20, 20) is world (20 / 20, 6 - 20 / 20) = (1, 5).
    EXPECT_DOUBLE_EQ(lp->lines[0][0].x, 1);
    EXPECT_DOUBLE_EQ(lp->lines[0][0].y, 5);
    EXPECT_DOUBLE_EQ(lp->lines[0][1].x, 5);

    // A right click off every line deletes nothing but still reports.
    pointerTo(60, 80);
    EXPECT_EQ(lp->hit(), -1);
    press(PointerButton::Right);
    release(PointerButton::Right);
    EXPECT_EQ(lp->lines.size(), 1u);
    EXPECT_EQ(linesChanged.n, 2);

    // Within 3 pixels of the line: the hand, and a right click deletes it.
    pointerTo(60, 22);
    // The hit is an index into lines, so 0 is the first line and -1 means none. The pointer is 2
    // pixels below the line drawn at screen y 20.
    EXPECT_EQ(lp->hit(), 0);
    EXPECT_EQ(lp->cursor(), plat::ui::crHandPoint);
    press(PointerButton::Right);
    release(PointerButton::Right);
    EXPECT_TRUE(lp->lines.empty());
    // The pointer has not moved since the deletion, so the hit must follow the list of lines and
    // not keep the old index.
    EXPECT_EQ(lp->hit(), -1);
    EXPECT_EQ(linesChanged.n, 3);

    // A right click on a line of one point drops it.
    pointerTo(20, 20);
    press();
    release();
    press(PointerButton::Right);
    release(PointerButton::Right);
    EXPECT_TRUE(lp->lines.empty());
}

TEST_F(LinesPanel, KeysTrimTheLineBeingDrawn) {
    lp->setFocus();
    for (int32_t x : {20, 60, 100}) {
        pointerTo(x, 20);
        press();
        release();
    }
    // The panel acts on key releases: 8 (Backspace) and 46 (Delete) each take one point off, 27
    // (Escape) drops the whole line, and another key such as 65 changes nothing.
    keyUp(8);
    EXPECT_EQ(lp->xyi.size(), 2u);
    keyUp(46);
    EXPECT_EQ(lp->xyi.size(), 1u);
    keyUp(65);
    EXPECT_EQ(lp->xyi.size(), 1u);
    keyUp(8);
    EXPECT_TRUE(lp->xyi.empty());
    pointerTo(20, 20);
    press();
    release();
    keyUp(27);
    EXPECT_TRUE(lp->xyi.empty());
}

TEST_F(LinesPanel, TheFloodStopsAtBarrierLinesAndKeepsWhatChanged) {
    // A barrier down column 4 (world x 4.2), and a black 2 x 2 block at (7, 1).
    lp->lines = {{{4.2, -1}, {4.2, 7}}};
    for (int32_t y : {1, 2})
        for (int32_t x : {7, 8})
            raster->setPixel(x, y, 0x000000);
    lp->setTool(TviewPanelLines::kFloodTool);
    struct Case {
        const char* name;
        double rx, ry;
        const char* expected;
    };
    // Each mask marks where the result differs from the raster. The barrier's column 4 is
    // therefore set in all three, and the cases also show that an earlier flood leaves no trace in
    // a later one.
    const Case cases[] = {
        // White floods black up to the barrier: the flooded columns and the barrier differ.
        {"white left of the barrier", 2, 3,
         "1111100000\n1111100000\n1111100000\n1111100000\n1111100000\n1111100000\n"},
        // White right of the barrier: the barrier and the white surface there, not the block.
        {"white right of the barrier", 6, 4,
         "0000111111\n0000111001\n0000111001\n0000111111\n0000111111\n0000111111\n"},
        // Black floods white: only the block (and the barrier) differ.
        {"the black block", 7, 1,
         "0000100000\n0000100110\n0000100110\n0000100000\n0000100000\n0000100000\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        results.n = 0;
        pointerToRaster(c.rx, c.ry);
        press();
        release();
        EXPECT_EQ(results.n, 1);
        EXPECT_EQ(monoRows(), c.expected);
    }
}

TEST_F(LinesPanel, APointerOffTheRasterOrAFlatExtentStartsNoFlood) {
    lp->setTool(TviewPanelLines::kFloodTool);
    const std::string before = monoRows();
    struct Case {
        const char* name;
        boxrec extent;
        TPoint pointer;
    };
    // The view shows world x 0..10 and y 0..6; the raster covers the extent.
    const Case cases[] = {
        {"left of the raster", {2, 6, 10, 0}, {10, 60}},
        {"below the raster", {0, 6, 10, 3}, {100, 110}},
        {"right edge of the raster", {0, 6, 5, 0}, {199, 60}},
        {"no width", {5, 6, 5, 0}, {100, 60}},
        {"no height", {0, 3, 10, 3}, {100, 60}},
        {"inverted", {10, 0, 0, 6}, {100, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lp->view->extent = c.extent;
        pointerTo(c.pointer.x, c.pointer.y);
        EXPECT_FALSE(lp->flood());
        press();
        release();
        EXPECT_EQ(monoRows(), before);
        // The count is not reset between cases, so it must stay 0 through the whole loop, for the
        // direct call as well as the click.
        EXPECT_EQ(results.n, 0);
    }
}

// ---- select panel

class SelectPanel : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        sp = makePanel<TviewPanelSelect>();
        sp->bufferRange = 25;
        sp->onselect = TNotifyEvent(this, &SelectPanel::selected);
    }
    // Copies the selection while the notification runs, because the panel has emptied xy by the
    // time the release returns. The four vectors grow together, so one index describes one
    // selection.
    void selected(plat::TObject*) {
        types.push_back(sp->selectType);
        shapes.push_back(sp->xy);
        radii.push_back(sp->radius);
        appended.push_back(sp->appendSelection);
    }
    // Presses and releases at the same spot, so the gesture has no travel and cannot count as a
    // drag.
    void clickAt(int32_t x, int32_t y, PointerButton b = PointerButton::Left) {
        pointerTo(x, y);
        press(b);
        release(b);
    }
    TviewPanelSelect* sp = nullptr;
    std::vector<int32_t> types;
    std::vector<Txyvalues> shapes;
    std::vector<double> radii;
    std::vector<bool> appended;
};

TEST_F(SelectPanel, ClicksBoxesAndCircles) {
    struct Case {
        const char* name;
        PointerButton button;
        TPoint from, to;
        // The expected types are 0 for a click, 1 for a box and 2 for a circle; the later tests
        // add 3 for a polygon and 4 for a line.
        int32_t type;
        Txyvalues xy;
    };
    // Screen (x, y) is world (900 + x, 2050 - y).
    const Case cases[] = {
        {"still click", PointerButton::Left, {50, 50}, {50, 50}, 0, {{950, 2000}}},
        {"3 pixels is a click", PointerButton::Left, {50, 50}, {53, 47}, 0, {{950, 2000}}},
        {"4 pixels is a box",
         PointerButton::Left,
         {50, 50},
         {54, 50},
         1,
         {{950, 2000}, {954, 2000}}},
        {"box ordered lower left first",
         PointerButton::Left,
         {80, 20},
         {50, 60},
         1,
         {{950, 1990}, {980, 2030}}},
        {"right drag of one pixel is a circle",
         PointerButton::Right,
         {50, 50},
         {51, 50},
         2,
         {{950, 2000}}},
        {"long right drag is a circle", PointerButton::Right, {50, 50}, {90, 80}, 2, {{950, 2000}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        types.clear();
        shapes.clear();
        pointerTo(c.from.x, c.from.y);
        press(c.button);
        pointerTo(c.to.x, c.to.y);
        release(c.button);
        ASSERT_EQ(types.size(), 1u);
        EXPECT_EQ(types[0], c.type);
        EXPECT_EQ(shapes[0], c.xy);
        EXPECT_TRUE(sp->xyi.empty());
        EXPECT_TRUE(sp->xy.empty());
    }
    // The circle's radius is the pointer's distance at the last paint: 50 pixels.
    EXPECT_DOUBLE_EQ(radii.back(), 50);
}

TEST_F(SelectPanel, PolygonsAndLinesBuildUpUntilFinished) {
    sp->setFocus();
    // Ctrl starts a polygon; a click within 3 pixels of the first vertex closes it.
    keyDown(17);
    clickAt(20, 20);
    // Ctrl is needed for the first vertex alone; with the key up, plain clicks go on adding
    // vertices to the polygon.
    keyUp(17);
    clickAt(60, 20);
    clickAt(60, 60);
    EXPECT_TRUE(types.empty());
    clickAt(22, 18);
    ASSERT_EQ(types, std::vector<int32_t>{3});
    // The ring closes with an exact copy of the first vertex (920, 2030), not with the clicked
    // position, which would be (922, 2032).
    EXPECT_EQ(shapes[0], (Txyvalues{{920, 2030}, {960, 2030}, {960, 1990}, {920, 2030}}));

    // A polygon of two points finished by a right click selects nothing.
    keyDown(17);
    clickAt(20, 20);
    keyUp(17);
    clickAt(60, 20);
    clickAt(60, 20, PointerButton::Right);
    EXPECT_EQ(types.size(), 1u);
    EXPECT_TRUE(sp->xyi.empty());

    // Alt starts a line; a right click ends it with the buffer as its radius; Shift appends.
    keyDown(16);
    keyDown(18);
    clickAt(10, 10);
    keyUp(18);
    // Shift is already up when the line is finished, yet the selection must still be an appending
    // one, so its state has to be remembered from the start of the shape.
    keyUp(16);
    clickAt(50, 10);
    clickAt(50, 10, PointerButton::Right);
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[1], 4);
    // There are just two vertices: the right click that ends the line adds none of its own.
    EXPECT_EQ(shapes[1], (Txyvalues{{910, 2040}, {950, 2040}}));
    EXPECT_DOUBLE_EQ(radii[1], 25);
    EXPECT_TRUE(appended[1]);
}

TEST_F(SelectPanel, BackspaceDeleteAndEscapeEditTheShapeInProgress) {
    sp->setFocus();
    keyDown(17);
    clickAt(20, 20);
    keyUp(17);
    clickAt(60, 20);
    clickAt(60, 60);
    keyUp(8);
    EXPECT_EQ(sp->xyi.size(), 2u);
    keyUp(46);
    ASSERT_EQ(sp->xyi.size(), 1u);
    keyUp(8);
    EXPECT_TRUE(sp->xyi.empty());
    keyDown(17);
    clickAt(20, 20);
    keyUp(17);
    clickAt(60, 20);
    keyUp(27);
    EXPECT_TRUE(sp->xyi.empty());
    // Neither trimming the shape down to nothing nor cancelling it with Escape may raise a
    // selection.
    EXPECT_TRUE(types.empty());
    EXPECT_NE(TviewPanelSelect::helpText().find("\rShift + any of the above"), std::string::npos);
}

} // namespace
} // namespace qv::test::r_viewEx_test
