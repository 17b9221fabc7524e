#include "terrain/TcntBuf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace qv {
namespace {

std::vector<TPoint> square(int32_t l, int32_t t, int32_t r, int32_t b, bool clockwise = true) {
    if (clockwise)
        return {{l, t}, {r, t}, {r, b}, {l, b}};
    return {{l, t}, {l, b}, {r, b}, {r, t}};
}

int32_t total(const TcntBuf& c) {
    int32_t sum = 0;
    for (int32_t row = 0; row < c.rows(); ++row)
        for (int32_t col = 0; col < c.cols(); ++col)
            sum += c.getcnt(col, row);
    return sum;
}

TEST(TcntBuf, ByteCellsWrapAfter255) {
    TcntBuf c;
    c.init(4, 4, 1);
    for (int i = 0; i < 255; ++i)
        c.incPolygon(square(0, 0, 2, 2), {});
    EXPECT_EQ(c.getcnt(1, 1), 255);
    c.incPolygon(square(0, 0, 2, 2), {});
    EXPECT_EQ(c.getcnt(1, 1), 0);
    EXPECT_EQ(c.getcnt(2, 2), 0);
}

TEST(TcntBuf, PolygonCountsWrapAtEveryCellWidth) {
    struct Row {
        int32_t size;
        uint32_t start;
        int32_t after;
    };
    const Row table[] = {{1, 255, 0}, {2, 65535, 0}, {4, 0x7FFFFFFF, INT32_MIN}, {4, 41, 42}};
    for (const Row& r : table) {
        SCOPED_TRACE(r.size);
        TcntBuf c;
        c.init(6, 5, r.size);
        for (int32_t row = 0; row < 5; ++row)
            for (int32_t col = 0; col < 6; ++col)
                c.setcnt(col, row, r.start);
        c.incPolygon(square(1, 1, 4, 3), {});
        EXPECT_EQ(c.getcnt(1, 1), r.after);
        EXPECT_EQ(c.getcnt(3, 2), r.after);
        EXPECT_EQ(c.getcnt(4, 2), static_cast<int32_t>(r.start)); // right edge out
        EXPECT_EQ(c.getcnt(0, 1), static_cast<int32_t>(r.start));
        EXPECT_EQ(c.getcnt(2, 3), static_cast<int32_t>(r.start)); // bottom edge out
        c.setPolygon(square(1, 1, 4, 3), {}, 70000);
        EXPECT_EQ(c.getcnt(2, 1),
                  r.size == 4 ? 70000 : static_cast<int32_t>(70000 & ((1 << (8 * r.size)) - 1)));
    }
}

TEST(TcntBuf, OutsideTheGridReadsZeroAndWritesNothing) {
    TcntBuf c;
    c.init(5, 3, 1);
    for (auto [col, row] : {std::pair{-1, 0}, {5, 0}, {0, -1}, {0, 3}}) {
        c.inc(col, row);
        EXPECT_EQ(c.getcnt(col, row), 0);
    }
    EXPECT_EQ(total(c), 0);
    // A polygon reaching past every edge fills exactly the grid.
    c.incPolygon(square(-10, -10, 50, 50), {});
    EXPECT_EQ(total(c), 15);
}

TEST(TcntBuf, ClipRectangleLimitsEveryWrite) {
    TcntBuf c;
    c.init(30, 30, 1);
    const TRect clip{10, 10, 20, 20};
    c.cliprect = &clip;
    c.incPolygon(square(0, 0, 30, 30), {});
    EXPECT_EQ(total(c), 100);
    EXPECT_EQ(c.getcnt(10, 10), 1);
    EXPECT_EQ(c.getcnt(19, 19), 1);
    EXPECT_EQ(c.getcnt(20, 19), 0);
    EXPECT_EQ(c.getcnt(9, 15), 0);
    c.cliprect = nullptr;
    c.inc(0, 0);
    EXPECT_EQ(c.getcnt(0, 0), 1);
}

TEST(TcntBuf, ClearZeroesTheWholeBoxInsideTheGrid) {
    TcntBuf c;
    c.init(8, 5, 1);
    c.incPolygon(square(0, 0, 8, 5), {});
    c.clear(TRect{0, 0, 5, 3});
    for (int32_t row = 0; row < 5; ++row)
        for (int32_t col = 0; col < 8; ++col)
            EXPECT_EQ(c.getcnt(col, row), (col < 5 && row < 3) ? 0 : 1) << col << "," << row;
    // An empty box and one past the grid change nothing or only what lies inside.
    c.clear(TRect{6, 4, 6, 5});
    EXPECT_EQ(c.getcnt(6, 4), 1);
    c.clear(TRect{6, 3, 100, 100});
    EXPECT_EQ(total(c), 40 - 15 - 4);
}

// A move takes every cell dx columns and dy rows on, as a cell-by-cell copy would, and zeroes
// what nothing moves onto: in every direction, by nothing, and by the grid's size or more.
TEST(TcntBuf, MoveByShiftsEveryCellAndZeroesTheUncovered) {
    const std::pair<int32_t, int32_t> moves[] = {{3, 0},  {-3, 0}, {0, 2}, {0, -2}, {2, -1},
                                                 {-4, 3}, {0, 0},  {7, 0}, {0, -5}, {-9, 9}};
    for (const int32_t size : {1, 2, 4})
        for (const auto& [dx, dy] : moves) {
            SCOPED_TRACE(std::to_string(size) + " bytes, by " + std::to_string(dx) + ", " +
                         std::to_string(dy));
            TcntBuf c;
            c.init(7, 5, size);
            for (int32_t row = 0; row < 5; ++row)
                for (int32_t col = 0; col < 7; ++col)
                    c.setcnt(col, row, static_cast<uint32_t>(1 + col + 10 * row));
            c.moveBy(dx, dy);
            for (int32_t row = 0; row < 5; ++row)
                for (int32_t col = 0; col < 7; ++col) {
                    const int32_t fromCol = col - dx;
                    const int32_t fromRow = row - dy;
                    const bool inside = fromCol >= 0 && fromCol < 7 && fromRow >= 0 && fromRow < 5;
                    EXPECT_EQ(c.getcnt(col, row), inside ? 1 + fromCol + 10 * fromRow : 0)
                        << col << ", " << row;
                }
        }
}

TEST(TcntBuf, RingsFollowTheWindingRule) {
    struct Case {
        const char* name;
        bool innerClockwise;
        int32_t centre;
    };
    for (const Case& k : {Case{"same direction fills solid", true, 1},
                          Case{"opposite direction is a hole", false, 0}}) {
        TcntBuf c;
        c.init(20, 20, 1);
        std::vector<TPoint> pts = square(0, 0, 12, 12);
        for (const TPoint& p : square(4, 4, 8, 8, k.innerClockwise))
            pts.push_back(p);
        c.incPolygon(pts, {4, 4});
        EXPECT_EQ(c.getcnt(5, 5), k.centre) << k.name;
        EXPECT_EQ(c.getcnt(1, 1), 1) << k.name;
        EXPECT_EQ(c.getcnt(15, 15), 0) << k.name;
    }
    // One entry in the ring list is a single polygon; lengths that do not add up count nothing.
    TcntBuf c;
    c.init(20, 20, 1);
    c.incPolygon(square(0, 0, 10, 10), {4});
    EXPECT_EQ(c.getcnt(5, 5), 1);
    c.incPolygon(square(0, 0, 10, 10), {3, 3});
    EXPECT_EQ(c.getcnt(5, 5), 1);
}

// Each row lists the cells a line touches and how often; every other cell stays 0. The rows run
// with a clip rectangle that covers the cells named, so clipping must not lose any of them.
TEST(TcntBuf, LinesTouchTheCellsOfTheWalk) {
    struct Cell {
        int32_t col;
        int32_t row;
        int32_t count;
    };
    struct Case {
        const char* name;
        Tpoints pts;
        std::vector<Cell> cells;
    };
    const std::vector<Case> cases = {
        {.name = "corner path counts its shared vertex once",
         .pts = {{0, 0}, {4, 0}, {4, 4}},
         .cells = {{0, 0, 1},
                   {1, 0, 1},
                   {2, 0, 1},
                   {3, 0, 1},
                   {4, 0, 1},
                   {4, 1, 1},
                   {4, 2, 1},
                   {4, 3, 1},
                   {4, 4, 1}}},
        {.name = "shallow segment rounds the minor coordinate",
         .pts = {{0, 0}, {3, 1}},
         .cells = {{0, 0, 1}, {1, 0, 1}, {2, 1, 1}, {3, 1, 1}}},
        {.name = "steep segment walks rows",
         .pts = {{5, 5}, {4, 1}},
         .cells = {{5, 5, 1}, {5, 4, 1}, {4, 3, 1}, {4, 2, 1}, {4, 1, 1}}},
        {.name = "halves round to even",
         .pts = {{0, 2}, {4, 0}},
         .cells = {{0, 2, 1}, {1, 2, 1}, {2, 1, 1}, {3, 0, 1}, {4, 0, 1}}},
        {.name = "closed ring counts its first point twice",
         .pts = {{1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1}},
         .cells = {{1, 1, 2},
                   {2, 1, 1},
                   {3, 1, 1},
                   {3, 2, 1},
                   {3, 3, 1},
                   {2, 3, 1},
                   {1, 3, 1},
                   {1, 2, 1}}},
        {.name = "one point touches one cell", .pts = {{6, 2}}, .cells = {{6, 2, 1}}},
        {.name = "zero-length segment touches only the last point",
         .pts = {{2, 2}, {2, 2}},
         .cells = {{2, 2, 1}}},
        {.name = "no points touch nothing", .pts = {}, .cells = {}},
        {.name = "cells off the grid are skipped",
         .pts = {{-2, 3}, {2, 3}},
         .cells = {{0, 3, 1}, {1, 3, 1}, {2, 3, 1}}},
    };
    for (const Case& k : cases) {
        TcntBuf c;
        c.init(8, 8, 2);
        const TRect clip{0, 0, 7, 7};
        c.cliprect = &clip;
        c.incLine(k.pts);
        int32_t expected = 0;
        for (const Cell& cell : k.cells) {
            EXPECT_EQ(c.getcnt(cell.col, cell.row), cell.count)
                << k.name << " at " << cell.col << "," << cell.row;
            expected += cell.count;
        }
        EXPECT_EQ(total(c), expected) << k.name;
    }
}

TEST(TcntBuf, LineStepsAndValues) {
    TcntBuf c;
    c.init(6, 6, 2);
    const Tpoints line{{0, 0}, {3, 0}};
    c.incLine(line, 5);
    EXPECT_EQ(c.getcnt(2, 0), 5);
    EXPECT_EQ(total(c), 20);
    // A step of 0 (or less) sets the line's cells to 0.
    c.incLine(Tpoints{{1, 0}, {2, 0}}, 0);
    EXPECT_EQ(c.getcnt(1, 0), 0);
    EXPECT_EQ(c.getcnt(2, 0), 0);
    EXPECT_EQ(c.getcnt(3, 0), 5);
    c.setLine(line, 9);
    EXPECT_EQ(total(c), 36);
    // The clip rectangle holds back writes outside it.
    const TRect clip{0, 0, 2, 6};
    c.cliprect = &clip;
    c.setLine(line, 1);
    EXPECT_EQ(c.getcnt(1, 0), 1);
    EXPECT_EQ(c.getcnt(2, 0), 9);
}

// A segment reaching far past the grid costs only its part inside and touches the cells a walk of
// its whole length would.
TEST(TcntBuf, VeryLongSegmentsAreClippedBeforeTheWalk) {
    struct Case {
        const char* name;
        TPoint a;
        TPoint b;
    };
    const int32_t far = 2147483647;
    for (const Case& k :
         {Case{"horizontal", {-far, 10}, {far, 10}}, Case{"steep", {3, -far}, {20, far}},
          Case{"diagonal", {-far + 100, -far + 100}, {far, far}},
          Case{"missing the grid", {-far, -far}, {-far + 5, far}}}) {
        TcntBuf c;
        c.init(40, 30, 4);
        c.incLine(Tpoints{k.a, k.b});
        // The expected cells, from the same exact walk over the grid's columns or rows only.
        const double dx = static_cast<double>(k.b.x) - k.a.x;
        const double dy = static_cast<double>(k.b.y) - k.a.y;
        int32_t expected = 0;
        for (int32_t row = 0; row < 30; ++row)
            for (int32_t col = 0; col < 40; ++col) {
                bool on = false;
                if (std::fabs(dx) >= std::fabs(dy))
                    on = std::nearbyint(k.a.y + dy * ((col - static_cast<double>(k.a.x)) / dx)) ==
                         row;
                else
                    on = std::nearbyint(k.a.x + dx * ((row - static_cast<double>(k.a.y)) / dy)) ==
                         col;
                EXPECT_EQ(c.getcnt(col, row), on ? 1 : 0) << k.name << " " << col << "," << row;
                expected += on ? 1 : 0;
            }
        EXPECT_EQ(total(c), expected) << k.name;
        if (std::string(k.name) != "missing the grid") {
            EXPECT_GT(expected, 0) << k.name;
        }
    }
}

TEST(TcntBuf, SetPolygonSetsOrWithZeroIncrements) {
    TcntBuf c;
    c.init(10, 10, 2);
    const TRect clip{0, 0, 10, 5};
    c.cliprect = &clip;
    c.setPolygon(square(2, 2, 6, 8), {}, 7);
    EXPECT_EQ(c.getcnt(3, 3), 7);
    EXPECT_EQ(c.getcnt(3, 6), 0); // below the clip rectangle
    EXPECT_EQ(c.getcnt(6, 3), 0); // right edge out
    c.setPolygon(square(2, 2, 6, 8), {}, 0);
    EXPECT_EQ(c.getcnt(3, 3), 8);
    EXPECT_EQ(total(c), 4 * 3 * 8);
}

// A hand-worked triangle: corners (0,0), (3,0), (0,3) with heights 0, 6 and 3 lie on the plane
// d = 2x + y; the grid of 3 x 2 cells cuts it to five cells.
TEST(TcntBuf, TriangleVisitsEachCellOnceWithThePlaneHeight) {
    struct Visit {
        int32_t col;
        int32_t row;
        double d;
    };
    struct Recorder : plat::TObject {
        std::vector<Visit> visits;
        void onPixel(plat::TObject* sender) {
            const auto* g = static_cast<TcntBuf*>(sender);
            visits.push_back({g->pendingCol, g->pendingRow, g->pendingD});
        }
    };
    TcntBuf c;
    c.init(3, 2, 2);
    Recorder rec;
    c.triangle(0, 0, 0, 3, 0, 6, 0, 3, 3, plat::TNotifyEvent(&rec, &Recorder::onPixel));
    // The cells the region holds: x + y < 3 within the grid's three columns and two rows; (2,1)
    // lies on the hypotenuse, a right-hand edge, which the fill leaves out.
    const std::vector<std::pair<int32_t, int32_t>> expected = {
        {0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}};
    ASSERT_EQ(rec.visits.size(), expected.size());
    for (const auto& [col, row] : expected) {
        const auto it = std::find_if(
            rec.visits.begin(), rec.visits.end(),
            [&, col = col, row = row](const Visit& v) { return v.col == col && v.row == row; });
        ASSERT_NE(it, rec.visits.end()) << col << "," << row;
        EXPECT_DOUBLE_EQ(it->d, 2.0 * col + row) << col << "," << row;
    }
    EXPECT_EQ(total(c), 0);
}

} // namespace
} // namespace qv
