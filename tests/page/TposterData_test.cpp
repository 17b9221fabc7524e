#include "page/TposterData.h"

#include <gtest/gtest.h>

#include <limits>

namespace qv::test {
namespace {

void size(TposterData& pd, double w, double h, double sheetW, double sheetH) {
    pd.posterwidth = w;
    pd.posterHeight = h;
    pd.maxpagewidthmm = sheetW;
    pd.maxpageHeightmm = sheetH;
}

TEST(TposterData, FittingPageIsOnePaneCoveringIt) {
    TposterData pd;
    size(pd, 200, 280, 210, 297);
    ASSERT_TRUE(pd.getDefaults(5, 10));
    ASSERT_EQ(pd.fcount, 1);
    const paneRec b = pd.getItem(0);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.bottom, 0);
    EXPECT_EQ(b.right, 200);
    EXPECT_EQ(b.top, 280);
    EXPECT_EQ(b.left2, 0);
    EXPECT_EQ(b.bottom2, 0);
    EXPECT_EQ(b.right2, 200);
    EXPECT_EQ(b.top2, 280);
    EXPECT_TRUE(b.lastRow && b.lastCol);
}

// A2 (420 x 594 mm) on A4 sheets with a 5 mm trim and 10 mm overlap (V = 5): 420 > 2 x 200 - 10
// but <= 3 x 200 - 20, 594 > 2 x 287 - 10 but <= 3 x 287 - 20. Columns are 195, 190 and the rest
// wide from 5 mm in; rows 282, 277 and the rest high from 5 mm below the top.
TEST(TposterData, A2OnA4IsThreeByThreeWithOverlappingPrintedParts) {
    TposterData pd;
    size(pd, 420, 594, 210, 297);
    ASSERT_TRUE(pd.getDefaults(5, 10));
    EXPECT_EQ(pd.cols, 3);
    EXPECT_EQ(pd.rows, 3);
    EXPECT_EQ(pd.overlapmm, 5);
    const double lefts[] = {5, 200, 390}, rights[] = {200, 390, 420};
    const double left2s[] = {5, 195, 385}, right2s[] = {205, 395, 420};
    const double tops[] = {589, 307, 30}, bottoms[] = {307, 30, 0};
    const double top2s[] = {589, 312, 35}, bottom2s[] = {302, 25, 0};
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            const paneRec b = pd.getItem(i * 3 + j);
            SCOPED_TRACE(testing::Message() << "row " << i << " column " << j);
            EXPECT_EQ(b.rownum, i);
            EXPECT_EQ(b.colnum, j);
            EXPECT_EQ(b.lastRow, i == 2);
            EXPECT_EQ(b.lastCol, j == 2);
            EXPECT_DOUBLE_EQ(b.left, lefts[j]);
            EXPECT_DOUBLE_EQ(b.right, rights[j]);
            EXPECT_DOUBLE_EQ(b.left2, left2s[j]);
            EXPECT_DOUBLE_EQ(b.right2, right2s[j]);
            EXPECT_DOUBLE_EQ(b.top, tops[i]);
            EXPECT_DOUBLE_EQ(b.bottom, bottoms[i]);
            EXPECT_DOUBLE_EQ(b.top2, top2s[i]);
            EXPECT_DOUBLE_EQ(b.bottom2, bottom2s[i]);
            // No printed part is larger than the sheet less its trims.
            EXPECT_LE(b.right2 - b.left2, 200 + 1e-9);
            EXPECT_LE(b.top2 - b.bottom2, 287 + 1e-9);
        }
    // Neighbours' printed parts overlap by the whole overlap.
    EXPECT_DOUBLE_EQ(pd.getItem(0).right2 - pd.getItem(1).left2, 10);
    EXPECT_DOUBLE_EQ(pd.getItem(3).top2 - pd.getItem(0).bottom2, 10);
}

TEST(TposterData, InPaneAnswersTheFirstPaneOnASharedEdge) {
    TposterData pd;
    size(pd, 420, 594, 210, 297);
    ASSERT_TRUE(pd.getDefaults(5, 10));
    EXPECT_EQ(pd.inPane(200, 400), 0); // between panes 0 and 1
    EXPECT_EQ(pd.inPane(200, 307), 0); // the corner of panes 0, 1, 3 and 4
    EXPECT_EQ(pd.inPane(201, 306), 4);
    EXPECT_EQ(pd.inPane(419, 1), 8);
    EXPECT_EQ(pd.inPane(2, 300), -1); // in the first column's trim
    EXPECT_EQ(pd.inPane(421, 300), -1);
}

TEST(TposterData, SelectionByIndexSurvivesARecount) {
    TposterData pd;
    size(pd, 380, 280, 210, 297);
    ASSERT_TRUE(pd.getDefaults(5, 10));
    ASSERT_EQ(pd.fcount, 2);
    EXPECT_FALSE(pd.AllSelected());
    for (int32_t i = 0; i < pd.fcount; ++i)
        pd.setSel(i, true);
    EXPECT_TRUE(pd.AllSelected());
    pd.setSel(1, false);
    EXPECT_FALSE(pd.AllSelected());
    EXPECT_EQ(pd.getSelCount(), 1);
    // A taller page: the two panes keep their flags, the new ones start unselected.
    pd.posterHeight = 500;
    ASSERT_TRUE(pd.getDefaults(5, 10));
    ASSERT_EQ(pd.fcount, 4);
    EXPECT_TRUE(pd.getSel(0));
    EXPECT_FALSE(pd.getSel(1));
    EXPECT_FALSE(pd.getSel(2));
    EXPECT_EQ(pd.getSelCount(), 1);
    TposterData none;
    EXPECT_TRUE(none.AllSelected());
}

TEST(TposterData, ImpossibleGridsAreRefusedAndLeaveThePanes) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double w, h, trim, overlap;
    };
    const Case cases[] = {
        // 210 - 2 x 100 - 10 = 0 mm of printable part across.
        {.name = "no printable part", .w = 420, .h = 200, .trim = 100, .overlap = 10},
        {.name = "trim and overlap exceed the sheet",
         .w = 420,
         .h = 200,
         .trim = 5,
         .overlap = 300},
        {.name = "more than 10000 sheets", .w = 100000, .h = 100000, .trim = 5, .overlap = 10},
        {.name = "size not a number", .w = nan, .h = 200, .trim = 5, .overlap = 10},
        {.name = "negative trim", .w = 420, .h = 200, .trim = -1, .overlap = 10},
        {.name = "infinite overlap",
         .w = 420,
         .h = 200,
         .trim = 5,
         .overlap = std::numeric_limits<double>::infinity()},
    };
    for (const Case& c : cases) {
        TposterData pd;
        size(pd, 300, 200, 210, 297);
        ASSERT_TRUE(pd.getDefaults(5, 10));
        ASSERT_EQ(pd.fcount, 2);
        pd.posterwidth = c.w;
        pd.posterHeight = c.h;
        EXPECT_FALSE(pd.getDefaults(c.trim, c.overlap)) << c.name;
        EXPECT_FALSE(pd.lasterror.empty()) << c.name;
        EXPECT_EQ(pd.fcount, 2) << c.name;
        EXPECT_EQ(pd.boxes.size(), 2u) << c.name;
    }
    // A page as large as 100 x 100 sheets is still laid out.
    TposterData big;
    size(big, 100 * 190 + 10, 100 * 277 + 10, 210, 297);
    ASSERT_TRUE(big.getDefaults(5, 10)) << big.lasterror;
    EXPECT_EQ(big.fcount, 10000);
}

} // namespace
} // namespace qv::test
