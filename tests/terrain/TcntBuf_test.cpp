#include "terrain/TcntBuf.h"

#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <span>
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

// A polygon set as incPolygon takes it: its points and ring lengths.
struct Shape {
    std::vector<TPoint> pts;
    std::vector<int32_t> rings;
};

// Random sets on and around a grid of 40 x 30: small rings of a few cells, rings reaching past
// the grid, self-crossing rings, holes either way round, rings of fewer than three points, sets
// whose rows are crossed more than 64 times and vertices far beyond the grid.
std::vector<Shape> randomShapes(uint32_t seed, int count) {
    std::mt19937 rng(seed);
    const auto uniform = [&](int32_t lo, int32_t hi) {
        return std::uniform_int_distribution<int32_t>(lo, hi)(rng);
    };
    std::vector<Shape> out;
    for (int k = 0; k < count; ++k) {
        Shape s;
        const int kind = uniform(0, 9);
        const int32_t rings = kind == 9 ? uniform(2, 3) : 1;
        for (int32_t r = 0; r < rings; ++r) {
            const int32_t cx = uniform(-5, 45);
            const int32_t cy = uniform(-5, 35);
            const int32_t reach = kind < 5 ? uniform(1, 4) : kind < 8 ? uniform(3, 25) : 30;
            const int32_t n = kind == 8 ? uniform(40, 60) : uniform(0, 14);
            for (int32_t i = 0; i < n; ++i)
                s.pts.push_back({cx + uniform(-reach, reach), cy + uniform(-reach, reach)});
            if (kind == 7 && n > 0) // one vertex far off, where coordinates are large
                s.pts.back() = {uniform(0, 1) != 0 ? 5000000 : -2147483000, cy};
            s.rings.push_back(n);
        }
        if (rings == 1 && uniform(0, 1) != 0)
            s.rings.clear(); // one polygon of every point
        out.push_back(std::move(s));
    }
    return out;
}

// Adds 1 to `expected` over the cells the scan-line filler gives the set inside `clip`.
void addFilled(std::vector<int32_t>& expected, int32_t cols, const Shape& s, const TRect& clip) {
    const auto one = static_cast<int32_t>(s.pts.size());
    std::span<const int32_t> rings =
        s.rings.size() > 1 ? std::span<const int32_t>(s.rings) : std::span<const int32_t>(&one, 1);
    if (s.rings.size() > 1) {
        int64_t total = 0;
        for (const int32_t n : s.rings)
            total += n;
        if (total != static_cast<int64_t>(s.pts.size()))
            return;
    }
    if (s.pts.size() < 3)
        return;
    std::vector<TRect> rows;
    if (!plat::gfx::polyPolygonRowsIn(s.pts, rings, plat::gfx::WINDING, clip, rows))
        return;
    for (const TRect& r : rows)
        for (int32_t col = r.left; col < r.right; ++col)
            ++expected[static_cast<std::size_t>(r.top * cols + col)];
}

// The polygon counts, one polygon at a time and many at once over a box, give each cell the
// number of sets the scan-line filler covers it with, in every cell width, with and without a
// clip rectangle.
TEST(TcntBuf, PolygonCountsMatchTheScanLineFillersCells) {
    constexpr int32_t cols = 40;
    constexpr int32_t rows = 30;
    const std::vector<Shape> shapes = randomShapes(20261215, 600);
    const TRect clips[] = {{0, 0, cols, rows}, {7, 3, 31, 26}, {-5, 12, 18, 99}};
    for (const int32_t size : {1, 2, 4})
        for (const TRect& clip : clips) {
            SCOPED_TRACE(std::to_string(size) + " bytes, clip " + std::to_string(clip.left) + "," +
                         std::to_string(clip.top));
            const TRect inside{std::max(clip.left, 0), std::max(clip.top, 0),
                               std::min(clip.right, cols), std::min(clip.bottom, rows)};
            std::vector<int32_t> expected(cols * rows, 0);
            for (const Shape& s : shapes)
                addFilled(expected, cols, s, inside);
            TcntBuf one;
            one.init(cols, rows, size);
            one.cliprect = &clip;
            for (const Shape& s : shapes)
                one.incPolygon(s.pts, s.rings);
            TcntBuf many;
            many.init(cols, rows, size);
            many.beginCount(clip);
            for (const Shape& s : shapes)
                many.countPolygon(s.pts, s.rings);
            many.endCount();
            int32_t covered = 0;
            for (int32_t row = 0; row < rows; ++row)
                for (int32_t col = 0; col < cols; ++col) {
                    const int32_t want = expected[static_cast<std::size_t>(row * cols + col)];
                    covered += want > 1 ? 1 : 0;
                    ASSERT_EQ(one.getcnt(col, row), want)
                        << "one at a time at " << col << "," << row;
                    ASSERT_EQ(many.getcnt(col, row), want)
                        << "all at once at " << col << "," << row;
                }
            EXPECT_GT(covered, 50) << "the shapes overlap";
        }
}

// Counting over a box leaves the cells outside it as they were, wraps as one polygon at a time
// does, and counts nothing for sets given while no count is open.
TEST(TcntBuf, CountingOverABoxKeepsTheCellsOutsideAndWraps) {
    for (const int32_t size : {1, 2}) {
        TcntBuf c;
        c.init(10, 8, size);
        for (int32_t row = 0; row < 8; ++row)
            for (int32_t col = 0; col < 10; ++col)
                c.setcnt(col, row, 7);
        c.countPolygon(square(0, 0, 10, 8), {});
        EXPECT_EQ(c.getcnt(4, 4), 7) << "no count open";
        c.beginCount(TRect{2, 1, 8, 6});
        const int32_t times = size == 1 ? 257 : 3;
        for (int32_t i = 0; i < times; ++i)
            c.countPolygon(square(0, 0, 5, 8), {});
        c.endCount();
        for (int32_t row = 0; row < 8; ++row)
            for (int32_t col = 0; col < 10; ++col) {
                const bool inBox = col >= 2 && col < 8 && row >= 1 && row < 6;
                const int32_t want = !inBox ? 7 : col < 5 ? (size == 1 ? 1 : 3) : 0;
                EXPECT_EQ(c.getcnt(col, row), want) << size << " at " << col << "," << row;
            }
    }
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
