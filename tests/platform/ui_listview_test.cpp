/*
 * Drives a list view with simulated mouse and keyboard input and checks its row order, selection,
 * hit testing and events. The fixture hooks a counting object to the list's handlers and fills the
 * list, so every test starts from the same six rows. Helpers turn a row or header position into a
 * screen point, inject the click, move the clock on and process the messages. The tests then read
 * the list's state and the counts, which are up to date only once the input has been processed.
 */
#include "platform/backend/headless/HeadlessBackend.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "platform/ui/ListView.h"
#include "platform/ui/WinApi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::plat::ui::ui_listview_test {
namespace {

// The list sits at (10, 10) with a 2-pixel edge: the header starts at (12, 12) on the screen,
// 20 high; rows are 18 high below it. Columns: name 100, size 60, kind 60.
constexpr int32_t kClientX = 12;
constexpr int32_t kClientY = 12;

struct Counter {
    int selects = 0;
    int dbl = 0;
    std::vector<int32_t> columnClicks;
    void selected(TObject*) { ++selects; }
    void dblClicked(TObject*) { ++dbl; }
    void column(TObject*, int32_t c) { columnClicks.push_back(c); }
    // The answer goes back through accept. The search finds .tmp anywhere in the caption, not just
    // at its end.
    void noTmp(TObject*, const TListItem& it, bool& accept) {
        accept = it.caption.find(".tmp") == std::string::npos;
    }
};

struct UiListView : ::testing::Test {
    backend::HeadlessBackend hb;
    Application app{hb};
    TForm form{nullptr};
    Counter ctr;
    TListView* lv = nullptr;

    void SetUp() override {
        form.setBorderStyle(TFormBorderStyle::bsNone);
        form.setBounds(0, 0, 300, 260);
        lv = new TListView(&form);
        lv->setParent(&form);
        lv->setBounds(10, 10, 240, 2 + 20 + 18 * 5 + 2);
        lv->addColumn("Name", 100);
        lv->addColumn("Size", 60);
        lv->addColumn("Kind", 60);
        lv->onSelectItem = {&ctr, &Counter::selected};
        lv->onDblClick = {&ctr, &Counter::dblClicked};
        lv->onColumnClick = {&ctr, &Counter::column};
        // The filter has to be in place before the rows go in, because it is asked as they are
        // added: seven are offered, scratch.tmp is turned away and six remain.
        lv->onFilter = {&ctr, &Counter::noTmp};
        const char* rows[][3] = {{"delta.dra", "9", "b"},   {"Alpha.shp", "10", "a"},
                                 {"scratch.tmp", "1", "c"}, {"charlie.dra", "9", "a"},
                                 {"bravo.tif", "300", "c"}, {"echo.dra", "2", "b"},
                                 {"foxtrot.csv", "7", "a"}};
        for (auto& r : rows)
            lv->addItem({.caption = r[0], .subItems = {r[1], r[2]}});
        form.show();
        app.processMessages();
    }
    [[nodiscard]] std::vector<std::string> captions() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < lv->count(); ++i)
            out.push_back(lv->item(i).caption);
        return out;
    }
    void clickHeader(int32_t x) {
        hb.click(kClientX + x, kClientY + 10);
        // Without this wait a second click on the same spot could pair with this one into a double
        // click, which ItemAtPointAndDoubleClick does on purpose.
        hb.advance(600);
        app.processMessages();
    }
    void clickRow(int32_t row, TShiftState shift = 0) {
        if (shift & ssShift)
            hb.keyDown(VK_SHIFT);
        if (shift & ssCtrl)
            hb.keyDown(VK_CONTROL);
        // Aims at the middle of the row, counted from the first visible one: row 3 with topIndex 0
        // gives y = 12 + 20 + 54 + 9 = 95. The row must be in view, or the click lands elsewhere.
        hb.click(kClientX + 30, kClientY + 20 + (row - lv->topIndex()) * 18 + 9);
        if (shift & ssCtrl)
            hb.keyUp(VK_CONTROL);
        if (shift & ssShift)
            hb.keyUp(VK_SHIFT);
        hb.advance(600);
        app.processMessages();
    }
};

TEST_F(UiListView, FilterLeavesRowsOutWhileFilling) {
    EXPECT_EQ(captions(), (std::vector<std::string>{"delta.dra", "Alpha.shp", "charlie.dra",
                                                    "bravo.tif", "echo.dra", "foxtrot.csv"}));
    EXPECT_EQ(lv->addItem({.caption = "x.tmp", .subItems = {}}), -1);
    EXPECT_EQ(lv->count(), 6);
}

TEST_F(UiListView, HeaderClicksSortAndReverseKeepingTies) {
    struct Case {
        int32_t headerX;
        std::vector<std::string> order;
        const char* why;
    };
    // The cases build on one another, since each click sorts the order left by the one before. An
    // x of 50 lies in column 0, and 180 lies in column 2, which spans 160 to 220.
    const Case cases[] = {
        {50,
         {"Alpha.shp", "bravo.tif", "charlie.dra", "delta.dra", "echo.dra", "foxtrot.csv"},
         "by name, ignoring case"},
        {50,
         {"foxtrot.csv", "echo.dra", "delta.dra", "charlie.dra", "bravo.tif", "Alpha.shp"},
         "the same column again reverses"},
        {180,
         {"foxtrot.csv", "charlie.dra", "Alpha.shp", "echo.dra", "delta.dra", "bravo.tif"},
         "by kind: equal kinds keep the order they had"},
    };
    for (const Case& c : cases) {
        clickHeader(c.headerX);
        EXPECT_EQ(captions(), c.order) << c.why;
    }
    EXPECT_EQ(ctr.columnClicks, (std::vector<int32_t>{0, 0, 2}));
    EXPECT_EQ(lv->sortColumn(), 2);

    // Sizes as numbers through the compare handler, the current row following its item.
    struct ByNumber {
        void cmp(TObject*, const TListItem& a, const TListItem& b, int32_t& r) {
            // The sign of r decides the order. As numbers 9 comes before 10 and 300, while as text
            // it would come after them. The two items of size 9 tie and keep their previous order.
            r = std::stoi(a.subItems[0]) - std::stoi(b.subItems[0]);
        }
    } byNumber;
    lv->onCompare = {&byNumber, &ByNumber::cmp};
    lv->setItemIndex(0); // foxtrot.csv, size 7
    clickHeader(130);
    EXPECT_EQ(captions(), (std::vector<std::string>{"echo.dra", "foxtrot.csv", "charlie.dra",
                                                    "delta.dra", "Alpha.shp", "bravo.tif"}));
    // Only echo.dra with size 2 sorts ahead of foxtrot.csv, so the current row moves from 0 to 1
    // and the selection moves with it.
    EXPECT_EQ(lv->itemIndex(), 1);
    EXPECT_EQ(lv->selection(), (std::vector<int32_t>{1}));
}

TEST_F(UiListView, MultiSelectionWithCtrlShiftAndKeys) {
    struct Step {
        int32_t row; // -1: a key
        TShiftState shift;
        uint16_t vk;
    };
    struct Case {
        const char* name;
        bool multi;
        std::vector<Step> steps;
        std::vector<int32_t> selected;
        int32_t current;
    };
    // In the Ctrl case the selection goes {1}, {1, 3}, {1, 3, 4}, {1, 4}: the last click deselects
    // row 3 yet leaves it current.
    const Case cases[] = {
        {"single: the last click wins", false, {{1, 0, 0}, {3, ssCtrl, 0}}, {3}, 3},
        {"Ctrl toggles",
         true,
         {{1, 0, 0}, {3, ssCtrl, 0}, {4, ssCtrl, 0}, {3, ssCtrl, 0}},
         {1, 4},
         3},
        {"Shift takes the range from the anchor",
         true,
         {{1, 0, 0}, {4, ssShift, 0}},
         {1, 2, 3, 4},
         4},
        {"Shift+Down grows the range",
         true,
         {{2, 0, 0}, {-1, ssShift, VK_DOWN}, {-1, ssShift, VK_DOWN}},
         {2, 3, 4},
         4},
        {"a plain key selects one row", true, {{2, 0, 0}, {4, ssShift, 0}, {-1, 0, VK_UP}}, {3}, 3},
        {"End scrolls the last row into view", true, {{0, 0, 0}, {-1, 0, VK_END}}, {5}, 5},
    };
    for (const Case& c : cases) {
        lv->setMultiSelect(c.multi);
        lv->setItemIndex(-1);
        lv->clearSelection();
        lv->setTopIndex(0);
        // Zeroed after the resets above, so that events they may raise are not counted.
        ctr.selects = 0;
        for (const Step& s : c.steps) {
            if (s.row >= 0) {
                clickRow(s.row, s.shift);
            } else {
                if (s.shift & ssShift)
                    hb.keyDown(VK_SHIFT);
                hb.pressKey(s.vk);
                if (s.shift & ssShift)
                    hb.keyUp(VK_SHIFT);
                app.processMessages();
            }
        }
        EXPECT_EQ(lv->selection(), c.selected) << c.name;
        EXPECT_EQ(lv->itemIndex(), c.current) << c.name;
        EXPECT_EQ(ctr.selects, static_cast<int>(c.steps.size())) << c.name;
        EXPECT_FALSE(lv->itemRect(c.current).isEmpty()) << c.name << ": the current row shows";
    }
    // This rests on the End case being the last one: six rows with room for five leave row 1 on
    // top.
    EXPECT_EQ(lv->topIndex(), 1);
}

TEST_F(UiListView, ItemAtPointAndDoubleClick) {
    // These points are relative to the list's client area, not to the screen. Row 4 covers y from
    // 92 to 109, so 109 is its last pixel, and the columns end at x = 220.
    EXPECT_EQ(lv->itemAt(30, 5), -1) << "the header is no row";
    EXPECT_EQ(lv->itemAt(30, 20), 0);
    EXPECT_EQ(lv->itemAt(30, 20 + 18 * 4 + 17), 4);
    EXPECT_EQ(lv->columnAt(170, 5), 2);
    EXPECT_EQ(lv->columnAt(230, 5), -1) << "right of the last column";
    lv->setTopIndex(1);
    EXPECT_EQ(lv->itemAt(30, 20), 1);
    const int32_t y = kClientY + 20 + 18 + 9;
    // No time passes between the two clicks, so they form one double click. With row 1 on top, the
    // second visible row is row 2.
    hb.click(kClientX + 30, y);
    hb.click(kClientX + 30, y);
    app.processMessages();
    EXPECT_EQ(ctr.dbl, 1);
    EXPECT_EQ(lv->itemIndex(), 2);
}

} // namespace
} // namespace qv::plat::ui::ui_listview_test
