#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "platform/ui/Colors.h"
#include "platform/ui/Form.h"
#include "platform/ui/ListBox.h"
#include "platform/ui/ScrollBar.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinApi.h"

#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::plat::ui::ui_listbox_test {
namespace {

// The list sits at (10, 10), 120 x 100, with a 2-pixel edge: its client area starts at (12, 12)
// on the screen and is 96 high, six rows of 16.
constexpr int32_t kClientX = 12;
constexpr int32_t kClientY = 12;

struct DrawCall {
    int32_t index;
    TRect rect;
    TOwnerDrawState state;
    bool operator==(const DrawCall&) const = default;
};

struct Recorder {
    std::vector<DrawCall> draws;
    std::vector<int32_t> measured;
    int clicks = 0;
    int dblClicks = 0;
    void draw(TWinControl* control, int32_t index, TRect rect, TOwnerDrawState state) {
        draws.push_back({index, rect, state});
        auto* lb = dynamic_cast<TCustomListBox*>(control);
        gfx::Canvas& c = lb->canvas();
        c.fillRect(rect);
        // A swatch of the row's own colour at the left.
        c.brush().setColor(0x000010 * (index + 1));
        c.fillRect({rect.left + 2, rect.top + 2, rect.left + 10, rect.bottom - 2});
        c.brush().setStyle(gfx::TBrushStyle::bsClear);
        c.textOut(rect.left + 14, rect.top + 3, lb->items().strings(index));
        c.brush().setStyle(gfx::TBrushStyle::bsSolid);
    }
    void measure(TWinControl*, int32_t index, int32_t& height) {
        measured.push_back(index);
        height = 10 + 5 * index;
    }
    void clicked(TObject*) { ++clicks; }
    void dblClicked(TObject*) { ++dblClicks; }
};

struct UiListBox : ::testing::Test {
    backend::HeadlessBackend hb;
    Application app{hb};
    TForm form{nullptr};
    Recorder rec;
    TListBox* lb = nullptr;

    void SetUp() override {
        form.setBorderStyle(TFormBorderStyle::bsNone);
        form.setBounds(0, 0, 300, 200);
        lb = new TListBox(&form);
        lb->setParent(&form);
        lb->setBounds(10, 10, 120, 100);
        lb->onClick = {&rec, &Recorder::clicked};
        lb->onDblClick = {&rec, &Recorder::dblClicked};
        form.show();
        app.processMessages();
    }
    void fill(int n) {
        for (int i = 0; i < n; ++i)
            lb->items().add("row " + std::to_string(i));
    }
    // Screen point in the middle of a visible row.
    [[nodiscard]] TPoint rowPoint(int32_t row) const {
        return {kClientX + 20, kClientY + (row - lb->topIndex()) * 16 + 8};
    }
    void clickRow(int32_t row, TShiftState shift = 0) {
        if (shift & ssShift)
            hb.keyDown(VK_SHIFT);
        if (shift & ssCtrl)
            hb.keyDown(VK_CONTROL);
        const TPoint p = rowPoint(row);
        hb.click(p.x, p.y);
        if (shift & ssCtrl)
            hb.keyUp(VK_CONTROL);
        if (shift & ssShift)
            hb.keyUp(VK_SHIFT);
        hb.advance(600); // no double clicks
    }
    [[nodiscard]] std::vector<int32_t> selection() const {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < lb->count(); ++i)
            if (lb->selected(i))
                out.push_back(i);
        return out;
    }
};

TEST_F(UiListBox, MultiSelectionWithShiftAndCtrl) {
    struct Step {
        int32_t row;
        TShiftState shift;
    };
    struct Case {
        const char* name;
        bool extended;
        std::vector<Step> clicks;
        std::vector<int32_t> selected;
        int32_t current;
    };
    const std::vector<Case> cases = {
        {"click selects one", true, {{1, 0}, {3, 0}}, {3}, 3},
        {"shift selects the range from the anchor", true, {{1, 0}, {4, ssShift}}, {1, 2, 3, 4}, 4},
        {"shift upwards", true, {{4, 0}, {2, ssShift}}, {2, 3, 4}, 2},
        {"ctrl toggles one", true, {{1, 0}, {3, ssCtrl}, {5, ssCtrl}, {3, ssCtrl}}, {1, 5}, 3},
        // A ctrl click moves the anchor; shift then ranges from it, dropping the rest.
        {"shift after ctrl", true, {{0, 0}, {3, ssCtrl}, {5, ssShift}}, {3, 4, 5}, 5},
        {"ctrl shift adds a range",
         true,
         {{0, 0}, {3, ssCtrl}, {5, ssCtrl | ssShift}},
         {0, 3, 4, 5},
         5},
        // A plain multi-selection list toggles on every click, modifiers or not.
        {"plain multi toggles", false, {{1, 0}, {2, 0}, {1, 0}, {4, ssShift}}, {2, 4}, 4},
    };
    fill(10);
    lb->setMultiSelect(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lb->setExtendedSelect(c.extended);
        lb->clearSelection();
        rec.clicks = 0;
        for (const Step& s : c.clicks)
            clickRow(s.row, s.shift);
        EXPECT_EQ(selection(), c.selected);
        EXPECT_EQ(lb->itemIndex(), c.current);
        EXPECT_EQ(lb->selCount(), static_cast<int32_t>(c.selected.size()));
        EXPECT_EQ(rec.clicks, static_cast<int>(c.clicks.size()));
    }
}

TEST_F(UiListBox, KeysMoveAndExtendTheSelection) {
    fill(20);
    lb->setMultiSelect(true);
    lb->setFocus();
    clickRow(2);
    hb.pressKey(VK_DOWN);
    hb.keyDown(VK_SHIFT);
    hb.pressKey(VK_DOWN);
    hb.pressKey(VK_DOWN);
    hb.keyUp(VK_SHIFT);
    app.processMessages();
    EXPECT_EQ(selection(), (std::vector<int32_t>{3, 4, 5}));
    // Ctrl moves the current row alone; Ctrl+Space toggles it.
    hb.keyDown(VK_CONTROL);
    hb.pressKey(VK_DOWN);
    hb.pressKey(VK_DOWN);
    hb.pressKey(VK_SPACE, " ");
    hb.keyUp(VK_CONTROL);
    app.processMessages();
    EXPECT_EQ(selection(), (std::vector<int32_t>{3, 4, 5, 7}));
    // End scrolls the last row into view.
    hb.pressKey(VK_END);
    app.processMessages();
    EXPECT_EQ(selection(), (std::vector<int32_t>{19}));
    EXPECT_EQ(lb->topIndex(), 14);
}

TEST_F(UiListBox, TypedLetterFindsTheNextRowStartingWithIt) {
    for (const char* s : {"Apple", "banana", "Cherry", "avocado", "Blueberry", "almond"})
        lb->items().add(s);
    lb->setFocus();
    std::vector<int32_t> got;
    for (const char* key : {"a", "A", "a", "a", "b", "z", "c"}) {
        hb.typeText(key);
        app.processMessages();
        got.push_back(lb->itemIndex());
    }
    // Round from the row after the current one; a letter no row starts with changes nothing.
    EXPECT_EQ(got, (std::vector<int32_t>{0, 3, 5, 0, 1, 1, 2}));
    EXPECT_EQ(rec.clicks, 6);
}

TEST_F(UiListBox, ItemAtPointAcrossScrolledRows) {
    fill(20);
    app.processMessages();
    // Twenty rows do not fit: the bar shows and narrows the rows.
    ASSERT_TRUE(scrollBarVisible(lb->handle(), SB_VERT));
    const int32_t w = 120 - 4 - getSystemMetrics(SM_CXVSCROLL);
    EXPECT_EQ(lb->clientWidth(), w);
    lb->setTopIndex(7);
    struct Case {
        TPoint p;
        bool existing;
        int32_t row;
    };
    for (const Case& c : std::vector<Case>{{{5, 0}, true, 7},
                                           {{5, 15}, true, 7},
                                           {{5, 16}, true, 8},
                                           {{5, 95}, true, 12},
                                           {{w, 20}, true, -1},
                                           {{5, -1}, false, -1}}) {
        EXPECT_EQ(lb->itemAtPos(c.p, c.existing), c.row) << c.p.x << "," << c.p.y;
    }
    EXPECT_EQ(lb->itemRect(8), (TRect{0, 16, w, 32}));
    EXPECT_EQ(lb->itemRect(5), (TRect{0, -32, w, -16}));
    // Beyond the end: none, or the index the row would have.
    lb->setTopIndex(100);
    EXPECT_EQ(lb->topIndex(), 14);
    EXPECT_EQ(lb->itemAtPos({5, 95}, true), 19);
    lb->items().remove(19);
    lb->items().remove(18);
    EXPECT_EQ(lb->topIndex(), 12);
    EXPECT_EQ(lb->itemAtPos({5, 95}, true), 17);
    lb->setTopIndex(14);
    EXPECT_EQ(lb->itemAtPos({5, 95}, true), 17);

    // A click on the bar's down arrow scrolls a row; the click lands on the row under it then.
    lb->setTopIndex(0);
    app.processMessages();
    hb.click(10 + 2 + w + 8, 10 + 2 + 90);
    app.processMessages();
    EXPECT_EQ(lb->topIndex(), 1);
    clickRow(4);
    EXPECT_EQ(lb->itemIndex(), 4);
    EXPECT_EQ(sendMessage(lb->handle(), LB_ITEMFROMPOINT, 0, makeLParam(5, 20)), 2);
    // The wheel scrolls three rows a notch.
    hb.mouseMove(rowPoint(4).x, rowPoint(4).y);
    hb.wheel(-1);
    app.processMessages();
    EXPECT_EQ(lb->topIndex(), 4);
}

TEST_F(UiListBox, OwnerDrawCallsGetTheRowRectanglesAndStates) {
    lb->setStyle(TListBoxStyle::lbOwnerDrawFixed);
    lb->setItemHeight(20);
    lb->onDrawItem = {&rec, &Recorder::draw};
    fill(3);
    lb->setItemIndex(1);
    lb->setFocus();
    app.processMessages();
    const int32_t w = 116;
    const std::vector<DrawCall> want = {
        {0, {0, 0, w, 20}, 0}, {1, {0, 20, w, 40}, odSelected | odFocused}, {2, {0, 40, w, 60}, 0}};
    EXPECT_EQ(rec.draws, want);
    rec.draws.clear();
    lb->setEnabled(false);
    app.processMessages();
    ASSERT_EQ(rec.draws.size(), 3u);
    EXPECT_EQ(rec.draws[1].state, odSelected | odDisabled);

    // Variable heights: each row measured when added, and drawn at its own height.
    lb->setEnabled(true);
    lb->items().clear();
    lb->onMeasureItem = {&rec, &Recorder::measure};
    lb->setStyle(TListBoxStyle::lbOwnerDrawVariable);
    fill(4);
    rec.draws.clear();
    app.processMessages();
    EXPECT_EQ(rec.measured, (std::vector<int32_t>{0, 1, 2, 3}));
    const std::vector<DrawCall> rows = {{0, {0, 0, w, 10}, 0},
                                        {1, {0, 10, w, 25}, 0},
                                        {2, {0, 25, w, 45}, 0},
                                        {3, {0, 45, w, 70}, 0}};
    EXPECT_EQ(rec.draws, rows);
    EXPECT_EQ(lb->itemAtPos({3, 30}, true), 2);
    EXPECT_EQ(sendMessage(lb->handle(), LB_GETITEMHEIGHT, 3), 25);
}

TEST_F(UiListBox, ItemsKeepObjectsSortAndRefuseIndicesOutside) {
    TObject a;
    TObject b;
    lb->setSorted(true);
    lb->items().addObject("pear", &a);
    lb->items().addObject("Apple", &b);
    lb->items().add("fig");
    EXPECT_EQ(lb->items().text(), "Apple\r\nfig\r\npear\r\n");
    EXPECT_EQ(lb->items().objects(0), &b);
    EXPECT_EQ(lb->items().objects(2), &a);
    EXPECT_EQ(lb->items().indexOfObject(&a), 2);
    EXPECT_EQ(lb->items().indexOf("FIG"), 1);
    EXPECT_EQ(sendMessage(lb->handle(), LB_GETITEMDATA, 2), reinterpret_cast<LRESULT>(&a));
    lb->setItemIndex(1);
    // Indices outside the list: nothing happens and "none" comes back.
    for (const int32_t i : {-2, 3, 1000, -1000}) {
        lb->setItemIndex(i);
        EXPECT_EQ(lb->itemIndex(), 1) << i;
        EXPECT_EQ(lb->items().strings(i), "");
        EXPECT_EQ(lb->items().objects(i), nullptr);
        EXPECT_FALSE(lb->selected(i));
        EXPECT_TRUE(lb->itemRect(i).isEmpty());
        lb->items().remove(i);
        lb->items().setString(i, "x");
        lb->setSelected(i, true);
        EXPECT_EQ(sendMessage(lb->handle(), LB_GETTEXTLEN, static_cast<WPARAM>(i)), LB_ERR);
        EXPECT_EQ(sendMessage(lb->handle(), LB_SETTOPINDEX, static_cast<WPARAM>(i)), LB_ERR);
    }
    EXPECT_EQ(lb->count(), 3);
    // Removing the current row leaves none; the messages read as the methods do.
    lb->items().remove(1);
    EXPECT_EQ(lb->itemIndex(), -1);
    EXPECT_EQ(sendMessage(lb->handle(), LB_GETCOUNT), 2);
    const std::string want = "pe";
    EXPECT_EQ(sendMessage(lb->handle(), LB_FINDSTRING, static_cast<WPARAM>(-1),
                          reinterpret_cast<LPARAM>(&want)),
              1);
    std::string text;
    EXPECT_EQ(sendMessage(lb->handle(), LB_GETTEXT, 1, reinterpret_cast<LPARAM>(&text)), 4);
    EXPECT_EQ(text, "pear");
    // Sorting off keeps new rows where they are put.
    lb->setSorted(false);
    lb->items().add("banana");
    lb->items().insert(0, "zucchini");
    EXPECT_EQ(lb->items().text(), "zucchini\r\nApple\r\npear\r\nbanana\r\n");
}

TEST_F(UiListBox, DoubleClickAndAListFreedByItsClickHandler) {
    fill(5);
    const TPoint p = rowPoint(2);
    hb.click(p.x, p.y);
    hb.click(p.x, p.y);
    app.processMessages();
    EXPECT_EQ(rec.dblClicks, 1);
    EXPECT_EQ(rec.clicks, 2);
    struct Freer {
        TListBox* lb;
        void clicked(TObject*) { delete lb; }
    } freer{lb};
    lb->onClick = {&freer, &Freer::clicked};
    hb.advance(600);
    const TPoint q = rowPoint(3);
    hb.click(q.x, q.y);
    app.processMessages();
    EXPECT_EQ(form.controlCount(), 0);
}

// Filling a list and jumping to its last row costs in proportion to the rows, not more.
TEST_F(UiListBox, FillingAndJumpingToTheEndScaleLinearly) {
    auto fillOf = [&](int rows) {
        return [this, rows] {
            lb->items().clear();
            lb->setTopIndex(0);
            for (int i = 0; i < rows; ++i)
                lb->items().add("row");
            lb->setItemIndex(rows - 1);
            for (int i = 0; i < rows; i += rows / 100)
                (void)lb->itemRect(i);
            EXPECT_EQ(lb->topIndex(), rows - 6);
        };
    };
    // Linear work grows 8 times (allowing 3 times that for a busy machine); quadratic would
    // grow 64 times.
    qv::test::expectTimeRatioBelow(fillOf(2000), fillOf(16000), 8.0 * 3);
}

std::string goldenFolder() {
    const char* build = std::getenv("QV_BUILD_DIR");
    std::filesystem::path dir =
        build ? std::filesystem::path(build) : std::filesystem::current_path();
    dir /= "golden";
    std::filesystem::create_directories(dir);
    return dir.string();
}

TEST_F(UiListBox, GoldenImageOfAnOwnerDrawnList) {
    lb->setStyle(TListBoxStyle::lbOwnerDrawFixed);
    lb->setItemHeight(20);
    lb->onDrawItem = {&rec, &Recorder::draw};
    fill(8);
    lb->setItemIndex(2);
    lb->setFocus();
    lb->setTopIndex(1);
    app.processMessages();
    gfx::Bitmap bm;
    ASSERT_TRUE(hb.capture(form, bm));
    std::string error;
    EXPECT_TRUE(
        backend::HeadlessBackend::savePng(bm, goldenFolder() + "/listbox_ownerdraw.png", &error))
        << error;
    // Rows 1..5 from the client top, 20 high: each swatch in its row's colour, the selected
    // row on the highlight colour, the bar at the right.
    for (int32_t row = 1; row <= 5; ++row) {
        const int32_t y = kClientY + (row - 1) * 20 + 10;
        EXPECT_EQ(bm.pixel(kClientX + 6, y), 0x000010 * (row + 1)) << row;
        EXPECT_EQ(bm.pixel(kClientX + 80, y),
                  row == 2 ? colorToRGB(clHighlight) : colorToRGB(clWindow))
            << row;
    }
    // The focus rectangle checkers the selected row's edge.
    const int32_t top = kClientY + 20;
    EXPECT_NE(bm.pixel(kClientX + 40, top), bm.pixel(kClientX + 41, top));
    const int32_t barX = kClientX + lb->clientWidth() + 8;
    EXPECT_NE(bm.pixel(barX, kClientY + 50), colorToRGB(clWindow));
}

} // namespace
} // namespace qv::plat::ui::ui_listbox_test
