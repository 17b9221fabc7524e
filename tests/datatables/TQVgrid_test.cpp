/*
 * Paints a TQVgrid on a test form and checks its pixels, cell geometry, scrolling, redraw timing
 * and editing. The fixture is also the grid's data owner: needValue answers a fetch from the cells
 * map, and edited logs a reported change and writes it back, so the next fetch returns the edited
 * value. A test normally calls layout first, since cell and clickCell need columns and rows, then
 * changes column traits or cell contents, redraws, and reads the picture or the edits log.
 */
#include "controls/ControlsFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "controls/TVscrollBar2.h"
#include "controls/Tedit.h"
#include "controls/TquickMenu.h"
#include "data/TQVgrid.h"
#include "data/TpickListMan.h"
#include "foundation/r_colour.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {
namespace {

// Red sits in the lowest byte and blue in the third, so rgb(0, 0, 255) is 0xFF0000.
constexpr TColor rgb(int r, int g, int b) {
    return static_cast<TColor>(r | (g << 8) | (b << 16));
}

// Each 8-bit channel is compared on its own, as a difference of one in blue alone changes the
// whole number by 65536. With the default tolerance 128 matches 129 but not 130.
bool near(TColor a, TColor b, int tolerance = 1) {
    for (int shift : {0, 8, 16})
        if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) >
            tolerance)
            return false;
    return true;
}

// A table in memory answering the grid's events: cells by (column, row), a set of cells without
// a value, and a record of every edit the grid reported.
class GridTest : public ControlsFixture {
public:
    void SetUp() override {
        ControlsFixture::SetUp();
        grid = new TQVgrid(form.get());
        grid->setParent(form.get());
        grid->onNeedValue = {this, &GridTest::needValue};
        grid->onEdited = {this, &GridTest::edited};
        grid->wantDelay = false;
    }
    void TearDown() override {
        delete grid;
        grid = nullptr;
        ControlsFixture::TearDown();
    }

    // Answers one fetch through the pending fields. An invalid cell only clears pendingValid; a
    // cell in the map gives its text; other data cells give "r" and the row number, so row 2 reads
    // "r2" in a column without an entry.
    void needValue(plat::TObject*) {
        const auto at = std::make_pair(grid->pendingcol, grid->pendingrow);
        if (invalid.count(at)) {
            grid->pendingValid = false;
            return;
        }
        // With withNewRow the "new" line has the index rows, one past the last data row, and must
        // not be given a made-up text.
        if (grid->pendingrow >= grid->rows)
            return;
        if (const auto it = cells.find(at); it != cells.end())
            grid->pendingValue = it->second;
        else
            grid->pendingValue = "r" + std::to_string(grid->pendingrow);
    }
    // Logs the change as "column,row=value", such as "0,1=gravel". The write into cells lets a
    // second click on a yes/no cell start from the flipped value.
    void edited(plat::TObject*) {
        edits.push_back(std::to_string(grid->pendingcol) + "," + std::to_string(grid->pendingrow) +
                        "=" + grid->pendingValue);
        cells[{grid->pendingcol, grid->pendingrow}] = grid->pendingValue;
    }

    // `n` columns of 80 pixels that edit on a click, in a grid of 10 rows' height.
    void layout(int32_t n, int32_t rows, int32_t viewRows = 10) {
        for (int32_t i = 0; i < n; ++i)
            grid->addCol(80, rgb(255, 255, 255), {grid, &TQVgrid::doStringClick});
        grid->rows = rows;
        const int32_t sw = grid->vBar().sliderwidth;
        grid->setBounds(0, 0, 360 + sw, viewRows * grid->rowHt + sw);
        grid->reenter();
        grid->redraw();
    }
    [[nodiscard]] TColor px(int32_t x, int32_t y) const {
        return static_cast<TColor>(grid->picture().bitmap().pixel(x, y));
    }
    // Whether any pixel of the box has the colour.
    [[nodiscard]] bool anyPixel(const TRect& box, TColor colour, int tolerance = 0) const {
        for (int32_t y = box.top; y < box.bottom; ++y)
            for (int32_t x = box.left; x < box.right; ++x)
                if (near(px(x, y), colour, tolerance))
                    return true;
        return false;
    }
    [[nodiscard]] bool sameAs(const TcanvasBitmap& expected) const {
        for (int32_t y = 0; y < expected.height(); ++y)
            for (int32_t x = 0; x < expected.width(); ++x)
                if (static_cast<TColor>(expected.bitmap().pixel(x, y)) != px(x, y))
                    return false;
        return true;
    }
    [[nodiscard]] TRect cell(int32_t col, int32_t row) const {
        TRect r{};
        EXPECT_TRUE(grid->getCellRect(r, col, row));
        return r;
    }
    // The middle of a cell's right part, clear of its text.
    [[nodiscard]] TPoint quiet(int32_t col, int32_t row) const {
        const TRect r = cell(col, row);
        return {r.right - 8, r.top + 2};
    }
    void clickCell(int32_t col, int32_t row) {
        const TRect r = cell(col, row);
        grid->mouseOver(r.left + 10, r.top + 5);
        grid->clickAt(r.left + 10, r.top + 5);
    }

    // Asks for a redraw the first time a row is fetched.
    void askDuringRedraw(plat::TObject*) {
        // One request is enough: asking on each fetched row would make every redraw order the next
        // one, and the count would never settle.
        if (!asked) {
            asked = true;
            grid->doRedraw();
        }
    }
    // Counts the requests; with `addRows` the owner makes every cell valid.
    void requestRow(plat::TObject*) {
        ++asks;
        if (addRows) {
            // Setting pendingValid alone would not do, since needValue would reject the cell again
            // when the grid fetches it anew.
            invalid.clear();
            grid->pendingValid = true;
        }
    }

    TQVgrid* grid = nullptr;
    bool asked = false;
    int asks = 0;
    bool addRows = false;
    std::map<std::pair<int32_t, int32_t>, std::string> cells;
    std::set<std::pair<int32_t, int32_t>> invalid;
    std::vector<std::string> edits;
};

// Gives each column one trait and samples its cells: column 0 is multi-line, column 1 has setIndex
// 1, column 2 is yes/no and column 3 holds blobs. Cell (1, 2) has no value.
TEST_F(GridTest, CellsAreColouredByKindAndValidity) {
    layout(4, 3);
    grid->withNewRow = true;
    grid->col(1)->setIndex = 1;
    grid->col(2)->ftType = 5;
    grid->col(3)->ftType = 15;
    grid->col(0)->multiline = true;
    cells[{0, 0}] = "first|second";
    cells[{2, 0}] = "yes";
    cells[{2, 1}] = "no";
    cells[{3, 0}] = "blob";
    cells[{3, 1}] = "";
    invalid.insert({1, 2});
    grid->redraw();

    const TColor white = rgb(255, 255, 255);
    EXPECT_EQ(px(quiet(0, 1).x, quiet(0, 1).y), white);
    EXPECT_EQ(px(quiet(1, 0).x, quiet(1, 0).y), r_colour::FadeColour(white, rgb(0, 0, 255), 3));
    EXPECT_EQ(px(quiet(1, 2).x, quiet(1, 2).y), rgb(244, 240, 235));
    // The "new" line: the cell colour tinted 15 % towards yellow, with a black line below its
    // top.
    const TRect fresh = cell(0, 3);
    // The sample lies 6 pixels down to miss the black line at 1; the tolerance of 1 allows for
    // rounding in the fade.
    EXPECT_TRUE(near(px(fresh.right - 8, fresh.top + 6),
                     r_colour::FadeColour(white, rgb(255, 255, 0), 15)));
    EXPECT_EQ(px(fresh.left + 20, fresh.top + 1), rgb(0, 0, 0));

    // Yes in green, no in dark red; a blob symbol only for a cell with content.
    EXPECT_TRUE(anyPixel(cell(2, 0), rgb(0, 128, 0), 30));
    EXPECT_FALSE(anyPixel(cell(2, 0), rgb(128, 0, 0), 30));
    EXPECT_TRUE(anyPixel(cell(2, 1), rgb(128, 0, 0), 30));
    const TRect blob = cell(3, 0);
    const TRect noBlob = cell(3, 1);
    // The search box is inset because the cell rectangle reaches one pixel into the next column
    // and row, and border pixels must not count as part of the symbol.
    EXPECT_TRUE(
        anyPixel({blob.left + 1, blob.top + 1, blob.right - 2, blob.bottom - 2}, rgb(0, 0, 0), 60));
    EXPECT_FALSE(anyPixel({noBlob.left + 1, noBlob.top + 1, noBlob.right - 2, noBlob.bottom - 2},
                          rgb(0, 0, 0), 60));
    // A multi-line cell shows the blue arrow at its right; a single line does not.
    const TRect ml = cell(0, 0);
    // The "|" in "first|second" separates two lines, while cell (0, 1) holds the single line "r1".
    EXPECT_TRUE(
        anyPixel({ml.right - 12, ml.top + 4, ml.right - 4, ml.bottom - 6}, rgb(0, 0, 255), 60));
    const TRect single = cell(0, 1);
    EXPECT_FALSE(anyPixel({single.right - 12, single.top + 4, single.right - 4, single.bottom - 6},
                          rgb(0, 0, 255), 60));
}

TEST_F(GridTest, WithoutColumnsOnlyTheEmptyPatternIsDrawn) {
    grid->setBounds(0, 0, 300, 200);
    grid->redraw();
    TcanvasBitmap expected(grid->bitmapWidth(), grid->bitmapHeight());
    TosDraw::NullFill(expected.canvas(), {0, 0, expected.width(), expected.height()});
    // sameAs finds no difference in a bitmap without pixels, so the size has to be checked first.
    ASSERT_GT(expected.width(), 0);
    EXPECT_TRUE(sameAs(expected));
}

TEST_F(GridTest, ShortTableNeedsNoVerticalBarAndWheelStopsAtLastPage) {
    grid->withNewRow = true;
    layout(2, 3);
    EXPECT_FALSE(grid->vBar().fenabled);
    // Below the "new" line the empty pattern.
    TcanvasBitmap expected(grid->bitmapWidth(), grid->bitmapHeight());
    TosDraw::NullFill(expected.canvas(), {0, 0, expected.width(), expected.height()});
    // Rows 0 to 2 hold data and row 3 is the "new" line, so a point six rows down lies below both.
    const int32_t y = 6 * grid->rowHt;
    EXPECT_EQ(px(10, y), static_cast<TColor>(expected.bitmap().pixel(10, y)));

    grid->rows = 100;
    grid->reenter();
    EXPECT_TRUE(grid->vBar().fenabled);
    const int32_t page = grid->bitmapHeight() / grid->rowHt;
    // A hundred rows and the "new" line make 101 lines. With a page of 10 the last top row would
    // be 91: turning down stays there, turning up goes to 90.
    grid->toprow = 101 - page;
    grid->wheel(true);
    EXPECT_EQ(grid->toprow, 101 - page);
    grid->wheel(false);
    EXPECT_EQ(grid->toprow, 100 - page);
}

TEST_F(GridTest, CellGeometry) {
    layout(3, 50);
    const int32_t h = grid->rowHt;
    struct Case {
        const char* name;
        int32_t x, y;
        bool inside;
        int32_t row, col;
    };
    // Columns are 80 pixels wide, so 79 still belongs to the first and 80 starts the second; three
    // columns end at 239, which puts 240 outside.
    const Case cases[] = {
        {"top left", 0, 0, true, 0, 0},
        {"last pixel of the first column", 79, h - 1, true, 0, 0},
        {"second column, second row", 80, h, true, 1, 1},
        {"third column", 239, 3 * h + 2, true, 3, 2},
        {"right of the last column", 240, 5, false, -1, -1},
        {"left of the grid", -1, 5, false, -1, -1},
    };
    for (const Case& c : cases) {
        // Starting from 9 shows that a miss sets both outputs to -1 instead of leaving them alone.
        int32_t row = 9;
        int32_t col = 9;
        EXPECT_EQ(grid->cellFromXY(c.x, c.y, row, col), c.inside) << c.name;
        EXPECT_EQ(row, c.row) << c.name;
        EXPECT_EQ(col, c.col) << c.name;
    }
    TRect r{};
    ASSERT_TRUE(grid->getCellRect(r, 1, 2));
    EXPECT_EQ(r, (TRect{80, 2 * h, 161, 3 * h + 1}));
    // Scrolled by one column and five rows the same cell moves left and up.
    grid->leftcol = 1;
    // With leftcol and toprow both 1, cell (2, 3) takes the place that (1, 2) had, and column 0
    // and row 0 have no rectangle any more.
    grid->toprow = 1;
    grid->redraw();
    ASSERT_TRUE(grid->getCellRect(r, 2, 3));
    EXPECT_EQ(r, (TRect{80, 2 * h, 161, 3 * h + 1}));
    EXPECT_FALSE(grid->getCellRect(r, 0, 3));
    EXPECT_FALSE(grid->getCellRect(r, 1, 0));
}

TEST_F(GridTest, RedrawRequestsMergeOnTheTimer) {
    layout(2, 20);
    grid->wantDelay = true;
    const int32_t before = grid->redrawCount;
    // Twenty requests spread over 40 units of the test clock draw nothing yet; they end in a
    // single redraw once the timer fires.
    for (int i = 0; i < 20; ++i) {
        grid->doRedraw();
        hb->advance(2);
    }
    EXPECT_EQ(grid->redrawCount, before);
    hb->advance(60);
    EXPECT_EQ(grid->redrawCount, before + 1);
    EXPECT_FALSE(grid->timerPending());

    // A request made while a redraw runs draws once more, not twice.
    grid->onNeedRow = {static_cast<GridTest*>(this), &GridTest::askDuringRedraw};
    // The direct redraw counts at once, as before + 2. The request made from inside it waits for
    // the timer and gives before + 3.
    grid->redraw();
    EXPECT_EQ(grid->redrawCount, before + 2);
    hb->advance(200);
    EXPECT_EQ(grid->redrawCount, before + 3);
    EXPECT_FALSE(grid->timerPending());
}

TEST_F(GridTest, YesNoClickFlipsWithoutEditor) {
    layout(2, 3);
    grid->col(1)->ftType = 5;
    cells[{1, 1}] = "yes";
    grid->redraw();
    clickCell(1, 1);
    EXPECT_FALSE(grid->editing);
    EXPECT_FALSE(grid->editBoxControl().visible());
    EXPECT_EQ(edits, std::vector<std::string>{"1,1=no"});
    clickCell(1, 1);
    EXPECT_EQ(edits.back(), "1,1=yes");
}

TEST_F(GridTest, TypedNumbersAreStoredWithPointAndColumnDecimals) {
    layout(2, 3);
    grid->col(0)->ftType = 6;
    grid->col(0)->decplaces = 2;
    struct Case {
        const char* name;
        const char* separator;
        const char* thousands;
        const char* typed;
        const char* stored;
    };
    const Case cases[] = {
        {"point locale", ".", ",", "3.14159", "3.14"},
        {"comma locale", ",", ".", "3,14159", "3.14"},
        {"not a number stays as typed", ".", ",", "n/a", "n/a"},
    };
    for (const Case& c : cases) {
        // Both signs change together so that the decimal and the grouping sign never coincide. In
        // the comma case "3,14159" is read as a number and stored as "3.14", with a point whatever
        // the locale.
        os->decimalseparator = c.separator;
        os->thousandseparator = c.thousands;
        edits.clear();
        clickCell(0, 0);
        ASSERT_TRUE(grid->editBoxControl().visible()) << c.name;
        grid->editBoxControl().setText(c.typed);
        grid->closeEdit();
        EXPECT_EQ(edits, std::vector<std::string>{std::string("0,0=") + c.stored}) << c.name;
    }
    os->decimalseparator = ".";
    os->thousandseparator = ",";
}

TEST_F(GridTest, ClickingAnotherCellOrEnterCommitsTheEdit) {
    layout(2, 3);
    clickCell(0, 0);
    ASSERT_TRUE(grid->editBoxControl().visible());
    grid->editBoxControl().setText("changed");
    // This one click first commits the open edit and then opens the clicked cell.
    clickCell(1, 2);
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0], "0,0=changed");
    // The second cell is now under edit; Enter commits it.
    EXPECT_TRUE(grid->editBoxControl().visible());
    EXPECT_EQ(grid->editBoxControl().text(), "r2");
    grid->editBoxControl().setFocus();
    hb->typeText("!");
    hb->keyDown(plat::ui::VK_RETURN);
    hb->keyUp(plat::ui::VK_RETURN);
    app->processMessages();
    ASSERT_EQ(edits.size(), 2u);
    EXPECT_FALSE(grid->editing);
    // Only the prefix and a difference from "r2" are checked, so the test holds whether "!" is
    // appended or replaces the text.
    EXPECT_EQ(edits[1].substr(0, 4), "1,2=");
    EXPECT_NE(edits[1], "1,2=r2");
}

TEST_F(GridTest, PickListArrowOpensDropDownWhoseChoiceIsAnEdit) {
    TpickListMan man(home->path() + "/pickLists.txt");
    pickListMan = &man;
    man.addItems("Surfaces", {"grass", "gravel", "tarmac"});
    layout(2, 3);
    grid->col(0)->pickListName = "Surfaces";
    const TRect r = cell(0, 1);
    grid->mouseOver(r.left + 5, r.top + 5);
    EXPECT_EQ(grid->dropDown(), nullptr);
    grid->mouseOver(r.right - 5, r.top + 5);
    Tquicklist* drop = grid->dropDown();
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->list->count(), 3);
    // Stands for choosing a line: doPick takes the text from result, reports it as an edit and
    // closes the list.
    drop->result = "gravel";
    grid->doPick(drop);
    EXPECT_EQ(edits, std::vector<std::string>{"0,1=gravel"});
    EXPECT_EQ(grid->dropDown(), nullptr);

    // A list deleted after the paint is never used: the arrow no longer opens anything.
    man.Delete(man.find("Surfaces"));
    grid->mouseOver(r.left + 5, cell(0, 2).top + 5);
    grid->mouseOver(r.right - 5, cell(0, 2).top + 5);
    EXPECT_EQ(grid->dropDown(), nullptr);
    // The global pointer must not outlive man, which is local to this test.
    pickListMan = nullptr;
}

TEST_F(GridTest, CellWithoutValueAsksTheOwnerForARow) {
    layout(2, 3);
    invalid.insert({1, 1});
    grid->redraw();
    grid->onRequestNewRow = {static_cast<GridTest*>(this), &GridTest::requestRow};
    clickCell(1, 1);
    EXPECT_EQ(asks, 1);
    EXPECT_FALSE(grid->editing);
    // The owner adds the row: the cell is fetched again and opens for editing.
    addRows = true;
    clickCell(1, 1);
    EXPECT_EQ(asks, 2);
    EXPECT_TRUE(grid->editBoxControl().visible());
    EXPECT_EQ(grid->editBoxControl().text(), "r1");
}

} // namespace
} // namespace qv::test
