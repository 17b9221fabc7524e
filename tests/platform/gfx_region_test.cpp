#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/DC_p.h"
#include "platform/gfx/Raster_p.h"
#include "platform/gfx/Region.h"
#include "platform/gfx/Stroke_p.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace qv::plat::gfx {

namespace raster {
// Spans read as "row y: [x0, x1)" in a failed comparison.
void PrintTo(const Span& s, std::ostream* os) {
    *os << "row " << s.y << ": [" << s.x0 << ", " << s.x1 << ")";
}
} // namespace raster
} // namespace qv::plat::gfx

namespace qv::plat::gfx::gfx_region_test {

namespace {

using Rects = std::vector<TRect>;

// The pixels a region holds, as rows of '#' over [0, w) x [0, h).
std::string art(const Region& r, int32_t w, int32_t h) {
    std::string s;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x)
            s += r.contains(x, y) ? '#' : '.';
        s += '\n';
    }
    return s;
}

// The pixels a DC paints, in the same form.
template <class Draw> std::string painted(int32_t w, int32_t h, Draw draw) {
    Bitmap bm(w, h, PixelFormat::Bgr24);
    bm.fillBytes(0xFF);
    DC dc(&bm);
    dc.selectPen(stockPen(NULL_PEN));
    dc.selectBrush(stockBrush(BLACK_BRUSH));
    draw(dc);
    std::string s;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x)
            s += bm.pixel(x, y) == 0 ? '#' : '.';
        s += '\n';
    }
    return s;
}

// Banded: sorted by top, bands with equal top and bottom, sorted by left within a band, no
// touching rectangles within a band, and no two touching bands with the same spans.
void expectBanded(const Rects& rs) {
    for (std::size_t i = 0; i < rs.size(); ++i) {
        EXPECT_FALSE(rs[i].isEmpty());
        if (i == 0)
            continue;
        const TRect& a = rs[i - 1];
        const TRect& b = rs[i];
        if (a.top == b.top) {
            EXPECT_EQ(a.bottom, b.bottom);
            EXPECT_LT(a.right, b.left);
        } else {
            EXPECT_GE(b.top, a.bottom);
        }
    }
}

TEST(GfxRegion, RectanglesComeBackBandedTopToBottomLeftToRight) {
    // Given in an awkward order with overlaps.
    const Region r = Region::fromRects({{6, 4, 9, 8}, {0, 0, 4, 3}, {2, 2, 7, 5}, {8, 0, 9, 1}});
    const Rects got = r.rects();
    expectBanded(got);
    EXPECT_EQ(got, (Rects{{0, 0, 4, 1},
                          {8, 0, 9, 1},
                          {0, 1, 4, 2},
                          {0, 2, 7, 3},
                          {2, 3, 7, 4},
                          {2, 4, 9, 5},
                          {6, 5, 9, 8}}));
    EXPECT_EQ(r.type(), COMPLEXREGION);
    TRect box;
    EXPECT_EQ(r.box(box), COMPLEXREGION);
    EXPECT_EQ(box, (TRect{0, 0, 9, 8}));
    // Equal pixel sets give equal data, whatever way they were built.
    EXPECT_TRUE(r == Region::fromRects(got));
}

TEST(GfxRegion, RectangleCornersInAnyOrderAndEmptyRegions) {
    EXPECT_EQ(Region(5, 7, 1, 2).rects(), (Rects{{1, 2, 5, 7}}));
    EXPECT_EQ(Region(1, 2, 5, 7).type(), SIMPLEREGION);
    const Region empty(3, 3, 3, 9);
    EXPECT_EQ(empty.type(), NULLREGION);
    TRect box{1, 1, 1, 1};
    EXPECT_EQ(empty.box(box), NULLREGION);
    EXPECT_EQ(box, TRect{});
    EXPECT_TRUE(empty == Region());
}

TEST(GfxRegion, CombineModes) {
    const Region a(0, 0, 4, 4);
    const Region b(2, 2, 6, 6);
    struct Row {
        const char* name;
        int mode;
        int type;
        Rects rects;
    };
    const Row table[] = {
        {"and", RGN_AND, SIMPLEREGION, {{2, 2, 4, 4}}},
        {"or", RGN_OR, COMPLEXREGION, {{0, 0, 4, 2}, {0, 2, 6, 4}, {2, 4, 6, 6}}},
        {"diff", RGN_DIFF, COMPLEXREGION, {{0, 0, 4, 2}, {0, 2, 2, 4}}},
        {"xor", RGN_XOR, COMPLEXREGION, {{0, 0, 4, 2}, {0, 2, 2, 4}, {4, 2, 6, 4}, {2, 4, 6, 6}}},
        {"copy", RGN_COPY, SIMPLEREGION, {{0, 0, 4, 4}}},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        Region out(50, 50, 60, 60);
        EXPECT_EQ(out.combine(a, b, r.mode), r.type);
        EXPECT_EQ(out.rects(), r.rects);
    }
    Region out(1, 1, 2, 2);
    EXPECT_EQ(out.combine(a, Region(9, 9, 10, 10), RGN_AND), NULLREGION);
    EXPECT_EQ(out.combine(a, b, 0), RGN_ERROR);
    EXPECT_EQ(out.type(), NULLREGION); // unchanged by the refused call
    // The result may be one of the operands.
    Region c = a;
    EXPECT_EQ(c.combine(c, b, RGN_DIFF), COMPLEXREGION);
    EXPECT_FALSE(c.contains(3, 3));
}

TEST(GfxRegion, PointsRectanglesOffsetsAndEquality) {
    Region r = Region::fromRects({{0, 0, 2, 2}, {5, 5, 8, 6}});
    EXPECT_TRUE(r.contains(1, 1));
    EXPECT_FALSE(r.contains(2, 1)); // right edge out
    EXPECT_FALSE(r.contains(1, 2)); // bottom edge out
    EXPECT_TRUE(r.intersects({1, 1, 3, 3}));
    EXPECT_TRUE(r.intersects({7, 9, 6, 5})); // corners in any order
    EXPECT_FALSE(r.intersects({2, 2, 5, 5}));
    EXPECT_EQ(r.offset(10, -5), COMPLEXREGION);
    EXPECT_TRUE(r.contains(11, -4));
    EXPECT_TRUE(r.contains(17, 0));
    EXPECT_FALSE(r == Region::fromRects({{0, 0, 2, 2}, {5, 5, 8, 6}}));
    r.offset(-10, 5);
    EXPECT_TRUE(r == Region::fromRects({{5, 5, 8, 6}, {0, 0, 2, 2}}));
}

// Rectangles wider or higher than 2^31 (a clip that lets everything through) are held clamped to
// the region's coordinate range instead of wrapping round to nothing; offsets past the range
// clamp too.
TEST(GfxRegion, HugeRectanglesClampInsteadOfWrapping) {
    constexpr int32_t lo = INT32_MIN, hi = INT32_MAX;
    struct Case {
        const char* name;
        TRect rect;
        TPoint inside, outside;
    };
    const Case cases[] = {
        {.name = "everything", .rect = {lo, lo, hi, hi}, .inside = {0, 0}, .outside = {}},
        {.name = "everything, corners swapped",
         .rect = {hi, hi, lo, lo},
         .inside = {-5, 7},
         .outside = {}},
        {.name = "wide band",
         .rect = {-2000000000, 3, 2000000000, 9},
         .inside = {1900000, 8},
         .outside = {0, 9}},
        {.name = "tall column",
         .rect = {-1, lo, 1, hi},
         .inside = {-1, -123456789},
         .outside = {1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Region r(c.rect);
        EXPECT_EQ(r.type(), SIMPLEREGION);
        EXPECT_TRUE(r.contains(c.inside.x, c.inside.y));
        if (c.outside.x != 0 || c.outside.y != 0) {
            EXPECT_FALSE(r.contains(c.outside.x, c.outside.y));
        }
        const TRect b = r.bounds();
        EXPECT_GT(b.width(), 0);
        EXPECT_GT(b.height(), 0);
        EXPECT_TRUE(r.intersects({0, 5, 1, 6}));
        // Cut down to a small box it is that box (or its part inside the band).
        Region cut;
        cut.combine(r, Region(-3, 4, 3, 6), RGN_AND);
        EXPECT_FALSE(cut.empty());
        Region set;
        set.setRect(c.rect.left, c.rect.top, c.rect.right, c.rect.bottom);
        EXPECT_TRUE(set == r);
        EXPECT_TRUE(Region::fromRects({c.rect}) == r);
    }
    // A clip of everything on a DC lets a fill through.
    Bitmap bm(3, 2, PixelFormat::Bgr24);
    bm.fillBytes(0xFF);
    DC dc(&bm);
    const Region all(lo, lo, hi, hi);
    dc.selectClipRgn(&all);
    dc.intersectClipRect(lo, lo, hi, hi);
    EXPECT_TRUE(dc.patBlt(0, 0, 3, 2, BLACKNESS));
    EXPECT_EQ(bm.pixel(2, 1), 0);
    // Offsets that would leave the range stop at its edge rather than wrap.
    Region far(0, 0, 1000000000, 10);
    EXPECT_EQ(far.offset(1000000000, 0), SIMPLEREGION);
    EXPECT_EQ(far.bounds().left, 1000000000);
    EXPECT_GT(far.bounds().width(), 0);
    EXPECT_TRUE(far.contains(1073000000, 5));
    Region back(-10, 0, 0, 10);
    back.offset(lo + 2, 0);
    EXPECT_TRUE(back.empty() || back.bounds().right < 0);
    Region both(-2000000000, 0, 2000000000, 1);
    both.offset(1000000000, 0);
    EXPECT_TRUE(both.contains(1000000000, 0));
    EXPECT_FALSE(both.contains(-1000000000, 0));
}

TEST(GfxRegion, PolygonRegionIsThePolygonFill) {
    struct Row {
        const char* name;
        std::vector<TPoint> pts;
        int mode;
    };
    const Row table[] = {
        {"triangle", {{1, 1}, {17, 4}, {6, 14}}, ALTERNATE},
        {"concave", {{0, 0}, {18, 0}, {18, 14}, {9, 5}, {0, 14}}, ALTERNATE},
        {"star alternate", {{10, 0}, {16, 18}, {1, 7}, {19, 7}, {4, 18}}, ALTERNATE},
        {"star winding", {{10, 0}, {16, 18}, {1, 7}, {19, 7}, {4, 18}}, WINDING},
        {"reversed winding", {{4, 18}, {19, 7}, {1, 7}, {16, 18}, {10, 0}}, WINDING},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        const Region rgn = Region::polygon(r.pts, r.mode);
        expectBanded(rgn.rects());
        const std::string fill = painted(20, 20, [&](DC& dc) {
            dc.setPolyFillMode(r.mode);
            dc.polygon(r.pts);
        });
        EXPECT_EQ(art(rgn, 20, 20), fill);
        EXPECT_NE(fill.find('#'), std::string::npos);
    }
    // Both fill modes of the star differ exactly in the twice-wound middle.
    const std::vector<TPoint> star = table[2].pts;
    Region middle;
    middle.combine(Region::polygon(star, WINDING), Region::polygon(star, ALTERNATE), RGN_DIFF);
    EXPECT_TRUE(middle.contains(10, 10));
    EXPECT_FALSE(middle.contains(10, 2));
}

TEST(GfxRegion, PolyPolygonRegionCountsEachRingWithTheFillMode) {
    // A square ring as two nested squares wound the same way: ALTERNATE leaves the hole,
    // WINDING fills it.
    const std::vector<TPoint> pts{{0, 0}, {10, 0}, {10, 10}, {0, 10},
                                  {3, 3}, {7, 3},  {7, 7},   {3, 7}};
    const Region alt = Region::polyPolygon(pts, {4, 4}, ALTERNATE);
    const Region wind = Region::polyPolygon(pts, {4, 4}, WINDING);
    EXPECT_FALSE(alt.contains(5, 5));
    EXPECT_TRUE(wind.contains(5, 5));
    EXPECT_EQ(alt.rects(), (Rects{{0, 0, 10, 3}, {0, 3, 3, 7}, {7, 3, 10, 7}, {0, 7, 10, 10}}));
    EXPECT_EQ(wind.rects(), (Rects{{0, 0, 10, 10}}));
    const std::string fill = painted(12, 12, [&](DC& dc) {
        const int32_t counts[] = {4, 4};
        dc.polyPolygon(pts, counts);
    });
    EXPECT_EQ(art(alt, 12, 12), fill);
    // Counts that run past the points make no region.
    EXPECT_TRUE(Region::polyPolygon(pts, {4, 5}, ALTERNATE).empty());
}

// The rows of a polygon set inside a box are the cells of its region cut to that box: rings
// reaching past each side, wholly outside, overlapping or cancelling, far beyond the safe
// coordinate range, bad counts and empty boxes.
TEST(GfxRegion, PolygonRowsInABoxAreItsRegionCutToTheBox) {
    struct Row {
        const char* name;
        std::vector<TPoint> pts;
        std::vector<int32_t> counts;
        int mode;
        TRect box;
    };
    const std::vector<TPoint> star{{10, 0}, {16, 18}, {1, 7}, {19, 7}, {4, 18}};
    const std::vector<TPoint> twoSquares{{0, 0}, {10, 0}, {10, 10}, {0, 10},
                                         {3, 3}, {7, 3},  {7, 7},   {3, 7}};
    const std::vector<TPoint> opposed{{0, 0}, {10, 0}, {10, 10}, {0, 10},
                                      {3, 3}, {3, 7},  {7, 7},   {7, 3}};
    const int32_t big = 1000000000;
    const Row table[] = {
        {"star inside", star, {5}, WINDING, {0, 0, 40, 40}},
        {"star alternate cut on every side", star, {5}, ALTERNATE, {3, 2, 15, 12}},
        {"star wholly outside", star, {5}, WINDING, {30, 30, 60, 60}},
        {"nested rings winding", twoSquares, {4, 4}, WINDING, {-5, -5, 20, 20}},
        {"nested rings alternate", twoSquares, {4, 4}, ALTERNATE, {2, 1, 9, 8}},
        {"opposed rings cancel", opposed, {4, 4}, WINDING, {0, 0, 12, 12}},
        {"short ring skipped", twoSquares, {2, 6}, WINDING, {0, 0, 12, 12}},
        {"counts past the points", twoSquares, {4, 5}, WINDING, {0, 0, 12, 12}},
        {"negative count", twoSquares, {-1, 9}, WINDING, {0, 0, 12, 12}},
        {"empty box", star, {5}, WINDING, {5, 5, 5, 9}},
        {"far triangle",
         {{-big, -big}, {big, -3 * (big / 7)}, {-big / 3, big}},
         {3},
         WINDING,
         {0, 0, 120, 90}},
        {"far sliver",
         {{-big, 10}, {big, 50}, {big, 53}, {-big, 12}},
         {4},
         ALTERNATE,
         {-40, 0, 200, 80}},
        {"box at the safe edge",
         {{8388000, 8388000}, {8389000, 8388100}, {8388300, 8389000}},
         {3},
         WINDING,
         {8388500, 8388200, 8388700, 8388400}},
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.name);
        Region cut = Region::polyPolygon(r.pts, r.counts, r.mode);
        cut.combine(cut, Region(r.box), RGN_AND);
        Rects rows{{1, 2, 3, 4}};
        const bool any = polyPolygonRowsIn(r.pts, r.counts, r.mode, r.box, rows);
        EXPECT_EQ(any, !rows.empty());
        EXPECT_EQ(any, !cut.empty());
        std::vector<TRect> want;
        for (const TRect& b : cut.rects())
            for (int32_t y = b.top; y < b.bottom; ++y)
                want.push_back({b.left, y, b.right, y + 1});
        std::sort(want.begin(), want.end(), [](const TRect& a, const TRect& b) {
            return a.top != b.top ? a.top < b.top : a.left < b.left;
        });
        // Runs that touch are one run of the region.
        Rects joined;
        for (const TRect& row : rows) {
            EXPECT_LT(row.left, row.right);
            EXPECT_EQ(row.bottom, row.top + 1);
            if (!joined.empty() && joined.back().top == row.top) {
                EXPECT_LE(joined.back().right, row.left); // in order, none overlapping
            }
            if (!joined.empty() && joined.back().top == row.top && joined.back().right == row.left)
                joined.back().right = row.right;
            else
                joined.push_back(row);
        }
        EXPECT_EQ(joined, want);
    }
    // Random rings in random boxes.
    std::mt19937 rng(20261215u);
    const auto coord = [&](int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo));
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<TPoint> pts;
        std::vector<int32_t> counts;
        for (int ring = coord(1, 4); ring > 0; --ring) {
            const int32_t n = coord(3, 9);
            counts.push_back(n);
            for (int32_t i = 0; i < n; ++i)
                pts.push_back({coord(-30, 90), coord(-30, 90)});
        }
        const int32_t l = coord(-20, 60);
        const int32_t t = coord(-20, 60);
        const TRect box{l, t, l + coord(1, 50), t + coord(1, 50)};
        const int mode = round % 2 ? WINDING : ALTERNATE;
        Region cut = Region::polyPolygon(pts, counts, mode);
        cut.combine(cut, Region(box), RGN_AND);
        Rects rows;
        (void)polyPolygonRowsIn(pts, counts, mode, box, rows);
        Region got = Region::fromRects(rows);
        ASSERT_TRUE(got == cut) << "round " << round;
        std::size_t cells = 0;
        for (const TRect& row : rows)
            cells += static_cast<std::size_t>(row.right - row.left);
        std::size_t cutCells = 0;
        for (const TRect& b : cut.rects())
            cutCells += static_cast<std::size_t>(b.right - b.left) *
                        static_cast<std::size_t>(b.bottom - b.top);
        ASSERT_EQ(cells, cutCells) << "round " << round; // no cell given twice
    }
}

// A small polygon set on whole pixels, scanned straight from its crossings, gives the spans of
// the general scan, in both fill modes, whatever cuts it; a set too large for that, or reaching
// past half the safe range, is declined with nothing appended.
TEST(GfxRegion, SmallPolygonsScanAsTheGeneralScan) {
    // The general scan of the same rings, moved by (dx, dy), rings of under three points left out.
    const auto general = [](const std::vector<TPoint>& pts, const std::vector<int32_t>& counts,
                            int32_t dx, int32_t dy, int mode, const TRect& box) {
        raster::FixPolys polys;
        std::size_t at = 0;
        for (const int32_t c : counts) {
            std::vector<PointD> ring;
            for (std::size_t i = at; i < at + static_cast<std::size_t>(c); ++i)
                ring.push_back(
                    {static_cast<double>(pts[i].x + dx), static_cast<double>(pts[i].y + dy)});
            at += static_cast<std::size_t>(c);
            if (c >= 3)
                raster::addPolygonD(polys, ring, box);
        }
        raster::SpanList spans;
        raster::scanPolygons(polys, mode, box, spans);
        return spans;
    };
    struct Row {
        const char* name;
        std::vector<TPoint> pts;
        std::vector<int32_t> counts;
        TRect box;
    };
    const Row table[] = {
        {"one pixel", {{3, 3}, {4, 3}, {4, 4}, {3, 4}}, {4}, {0, 0, 10, 10}},
        {"flat: all on one row", {{1, 4}, {5, 4}, {8, 4}}, {3}, {0, 0, 10, 10}},
        {"flat sliver", {{1, 4}, {9, 4}, {9, 5}, {1, 5}}, {4}, {0, 0, 10, 10}},
        {"crossing bow tie", {{0, 0}, {8, 6}, {8, 0}, {0, 6}}, {4}, {-2, -2, 12, 12}},
        {"star crossing itself", {{5, 0}, {8, 9}, {0, 3}, {10, 3}, {2, 9}}, {5}, {0, 0, 12, 12}},
        {"clipped on every side", {{-3, -2}, {12, 1}, {9, 13}, {-1, 8}}, {4}, {2, 1, 7, 6}},
        {"wholly outside", {{20, 20}, {24, 20}, {22, 25}}, {3}, {0, 0, 10, 10}},
        {"hole turning the same way",
         {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {3, 3}, {6, 3}, {6, 6}, {3, 6}},
         {4, 4},
         {-1, -1, 11, 11}},
        {"hole turning the other way",
         {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {3, 3}, {3, 6}, {6, 6}, {6, 3}},
         {4, 4},
         {-1, -1, 11, 11}},
        {"several rings, one short, overlapping",
         {{0, 0}, {5, 0}, {5, 4}, {2, 2}, {2, 8}, {3, 1}, {7, 2}, {6, 7}, {1, 6}},
         {4, 2, 3},
         {0, 0, 10, 10}},
        {"wider than a row of bits", {{0, 0}, {100, 3}, {0, 6}}, {3}, {-2, -2, 200, 20}},
        {"two rings rows apart",
         {{0, 0}, {3, 0}, {3, 2}, {0, 2}, {1, 50}, {4, 50}, {4, 53}, {1, 53}},
         {4, 4},
         {-2, -2, 20, 60}},
        {"the map's cells: twelve points, three to a side",
         {{10, 10},
          {11, 10},
          {12, 10},
          {13, 11},
          {13, 12},
          {13, 13},
          {12, 13},
          {11, 13},
          {10, 13},
          {10, 12},
          {10, 11},
          {10, 10}},
         {12},
         {0, 0, 1500, 900}},
    };
    const int32_t shifts[][2] = {{0, 0}, {-7, 5}, {1000, -3}};
    for (const Row& r : table)
        for (const int mode : {ALTERNATE, WINDING})
            for (const auto& d : shifts) {
                SCOPED_TRACE(std::string(r.name) + (mode == WINDING ? " winding" : " alternate") +
                             " moved " + std::to_string(d[0]) + "," + std::to_string(d[1]));
                raster::SpanList got{{-99, 1, 2}};
                ASSERT_TRUE(raster::scanSmallPolygons(r.pts.data(), r.counts, d[0], d[1], mode,
                                                      r.box, got));
                raster::SpanList want{{-99, 1, 2}};
                const raster::SpanList scanned = general(r.pts, r.counts, d[0], d[1], mode, r.box);
                want.insert(want.end(), scanned.begin(), scanned.end());
                EXPECT_EQ(got, want);
            }
    // Random rings in random boxes.
    std::mt19937 rng(20261215u);
    const auto coord = [&](int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo));
    };
    int64_t pixels = 0;
    for (int round = 0; round < 2000; ++round) {
        std::vector<TPoint> pts;
        std::vector<int32_t> counts;
        for (int ring = coord(1, 4); ring > 0; --ring) {
            const int32_t n = coord(2, 9);
            counts.push_back(n);
            for (int32_t i = 0; i < n; ++i)
                pts.push_back({coord(-3, 9), coord(-3, 9)});
        }
        const TRect box{coord(-4, 5), coord(-4, 5), coord(0, 12), coord(0, 12)};
        const int mode = round % 2 == 0 ? ALTERNATE : WINDING;
        raster::SpanList got;
        if (!raster::scanSmallPolygons(pts.data(), counts, 0, 0, mode, box, got)) {
            ASSERT_TRUE(got.empty()) << "round " << round;
            continue;
        }
        const raster::SpanList want = general(pts, counts, 0, 0, mode, box);
        ASSERT_EQ(got, want) << "round " << round;
        for (const raster::Span& sp : got)
            pixels += sp.x1 - sp.x0;
    }
    EXPECT_GT(pixels, 10000);
    // Declined: more crossings than it keeps, a vertex past half the safe range.
    const std::vector<TPoint> tall{{0, 0}, {3, 0}, {3, 40}, {0, 40}};
    const std::vector<TPoint> far{{0, 0}, {8388608, 2}, {0, 3}};
    for (const auto& [pts, box] :
         {std::pair{tall, TRect{0, 0, 10, 50}}, std::pair{far, TRect{0, 0, 10, 10}}}) {
        raster::SpanList got{{-99, 1, 2}};
        EXPECT_FALSE(raster::scanSmallPolygons(
            pts.data(), std::vector<int32_t>{static_cast<int32_t>(pts.size())}, 0, 0, WINDING, box,
            got));
        EXPECT_EQ(got, (raster::SpanList{{-99, 1, 2}}));
    }
}

// The WINDING fill of pieces that are each convex and all turn the same way (as a wide pen's
// outline pieces are) is the union of the pieces' own fills, however they overlap; pieces that
// turn both ways cancel where they overlap.
TEST(GfxRegion, WindingOfConvexPiecesIsTheirUnion) {
    std::mt19937 rng(20240611u);
    const auto coord = [&](int32_t lo, int32_t hi) {
        return lo + static_cast<int32_t>(rng() % static_cast<uint32_t>(hi - lo));
    };
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const bool turnRight = rng() % 2 == 0;
        std::vector<TPoint> pts;
        std::vector<int32_t> counts;
        Region expected;
        const int pieces = 1 + static_cast<int>(rng() % 12);
        for (int k = 0; k < pieces; ++k) {
            // A triangle or a parallelogram on whole coordinates: convex by construction (a zero
            // cross product gives a flat piece that covers nothing).
            const TPoint a{coord(-6, 40), coord(-6, 30)};
            const TPoint u{coord(-12, 13), coord(-12, 13)};
            const TPoint v{coord(-12, 13), coord(-12, 13)};
            std::vector<TPoint> piece{a, {a.x + u.x, a.y + u.y}};
            if (rng() % 2 == 0)
                piece.push_back({a.x + u.x + v.x, a.y + u.y + v.y});
            piece.push_back({a.x + v.x, a.y + v.y});
            const int64_t cross = int64_t{u.x} * v.y - int64_t{u.y} * v.x;
            if ((cross > 0) != turnRight)
                std::reverse(piece.begin(), piece.end());
            expected.combine(expected, Region::polygon(piece, ALTERNATE), RGN_OR);
            pts.insert(pts.end(), piece.begin(), piece.end());
            counts.push_back(static_cast<int32_t>(piece.size()));
        }
        EXPECT_TRUE(Region::polyPolygon(pts, counts, WINDING) == expected);
    }
    // One square each way round: WINDING leaves nothing where they overlap.
    const std::vector<TPoint> both{{0, 0}, {8, 0}, {8, 8},  {0, 8},
                                   {4, 0}, {4, 8}, {12, 8}, {12, 0}};
    EXPECT_EQ(art(Region::polyPolygon(both, {4, 4}, WINDING), 12, 1), "####....####\n");
}

// Wide pens fill their pieces WINDING; that must cover exactly the pixels of the pieces taken
// one by one, on random figures with every cap, join and dash style, clipped or not, on a small
// surface and on one large enough that the union is not kept as a bitmap.
TEST(GfxRegion, WidePenStrokesAreTheUnionOfTheirPieces) {
    std::mt19937 rng(20240612u);
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    const auto uniform = [&](double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(pick(100000u)) / 100000.0;
    };
    const int caps[] = {PS_ENDCAP_ROUND, PS_ENDCAP_SQUARE, PS_ENDCAP_FLAT};
    const int joins[] = {PS_JOIN_ROUND, PS_JOIN_BEVEL, PS_JOIN_MITER};
    const int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_USERSTYLE};
    struct Surface {
        int32_t w, h, rounds;
    };
    int64_t painted = 0;
    for (const Surface& surf : {Surface{80, 60, 300}, Surface{2200, 2100, 12}}) {
        Bitmap bm(surf.w, surf.h, PixelFormat::Mono1);
        for (int round = 0; round < surf.rounds; ++round) {
            SCOPED_TRACE(testing::Message() << surf.w << "x" << surf.h << " round " << round);
            DC dc(&bm);
            TRect box{0, 0, surf.w, surf.h};
            const int style = styles[pick(5)];
            const auto width = static_cast<int32_t>(2 + pick(8));
            const std::vector<uint32_t> user =
                style == PS_USERSTYLE ? std::vector<uint32_t>{1 + pick(7), 1 + pick(5), 1 + pick(3)}
                                      : std::vector<uint32_t>{};
            dc.selectPen(Pen::extCreate(PS_GEOMETRIC | style | caps[pick(3)] | joins[pick(3)],
                                        width, 0, user));
            dc.setMiterLimit(static_cast<float>(uniform(1.0, 12.0)));
            if (pick(3) == 0) {
                const auto l = static_cast<int32_t>(pick(static_cast<uint32_t>(surf.w / 2)));
                const auto t = static_cast<int32_t>(pick(static_cast<uint32_t>(surf.h / 2)));
                box = {l, t, l + surf.w / 3 + 1, t + surf.h / 3 + 1};
                dc.intersectClipRect(box.left, box.top, box.right, box.bottom);
            }
            std::vector<Path::Figure> figs(1 + pick(2));
            for (Path::Figure& f : figs) {
                f.closed = pick(2) == 0;
                const std::size_t n = 1 + pick(7);
                for (std::size_t k = 0; k < n; ++k)
                    f.pts.push_back({uniform(-15, surf.w + 15), uniform(-15, surf.h + 15)});
                if (pick(4) == 0) // a corner that doubles back
                    f.pts.push_back(f.pts.front());
            }
            const auto w = static_cast<std::size_t>(surf.w);
            std::vector<uint8_t> expected(w * static_cast<std::size_t>(surf.h), 0);
            std::vector<uint8_t> actual(expected.size(), 0);
            // Spans may run a pixel past the clip box at the sides; painting cuts them there.
            const auto mark = [&](const raster::SpanList& spans, std::vector<uint8_t>& grid) {
                for (const raster::Span& sp : spans) {
                    ASSERT_TRUE(sp.y >= box.top && sp.y < box.bottom && sp.x0 < sp.x1);
                    for (int32_t x = std::max(sp.x0, box.left); x < std::min(sp.x1, box.right); ++x)
                        grid[static_cast<std::size_t>(sp.y) * w + static_cast<std::size_t>(x)] = 1;
                }
            };
            std::vector<std::vector<PointD>> pieces;
            DCAccess::penPieces(dc, figs, pieces, true);
            for (const std::vector<PointD>& piece : pieces) {
                raster::FixPolys one;
                raster::addPolygonD(one, piece, box);
                raster::SpanList spans;
                raster::scanPolygons(one, ALTERNATE, box, spans);
                mark(spans, expected);
            }
            raster::SpanList spans;
            DCAccess::geometricSpans(dc, figs, spans);
            mark(spans, actual);
            for (std::size_t i = 1; i < spans.size(); ++i) // in order, touching runs merged
                ASSERT_TRUE(spans[i - 1].y < spans[i].y ||
                            (spans[i - 1].y == spans[i].y && spans[i - 1].x1 < spans[i].x0));
            ASSERT_EQ(actual, expected);
            painted += std::count(actual.begin(), actual.end(), uint8_t{1});
        }
    }
    EXPECT_GT(painted, 0);
}

// A pen one pixel wide with round joins and ends, on a device reached through whole-pixel
// shifts, hands each disc round a whole-number vertex on as a small square: the union of the
// pieces must cover the same pixels as with the disc polygons, whatever the figure (open or
// closed, doubling back, repeated or single points, vertices off the lattice, far from the
// origin).
// The pixels that stroke pieces given in device coordinates cover, filled WINDING.
raster::SpanList windingSpans(const std::vector<std::vector<PointD>>& pieces, const TRect& box) {
    raster::FixPolys polys;
    raster::addPolygonsD(polys, pieces, box);
    raster::SpanList spans;
    raster::scanPolygons(polys, WINDING, box, spans);
    return spans;
}

TEST(GfxRegion, OnePixelPenDiscsCoverTheSamePixelsAsTheirPolygons) {
    std::mt19937 rng(20261213u);
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    struct Case {
        const char* name;
        double origin;
        bool halves;
    };
    const Case cases[] = {
        {.name = "near the origin", .origin = 0, .halves = false},
        {.name = "far from the origin", .origin = 1 << 20, .halves = false},
        {.name = "some vertices between pixels", .origin = 0, .halves = true},
    };
    int64_t compared = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto o = static_cast<int32_t>(c.origin);
        const TRect box{o - 4, o - 4, o + 40, o + 40};
        for (int round = 0; round < 300; ++round) {
            std::vector<Path::Figure> figs(1 + pick(2));
            for (Path::Figure& f : figs) {
                f.closed = pick(2) == 0;
                const std::size_t n = 1 + pick(8);
                for (std::size_t k = 0; k < n; ++k) {
                    double x = c.origin + pick(36);
                    double y = c.origin + pick(36);
                    if (c.halves && pick(3) == 0)
                        x += 0.5;
                    if (c.halves && pick(3) == 0)
                        y += 0.25;
                    f.pts.push_back({x, y});
                    if (pick(6) == 0) // the same point twice
                        f.pts.push_back(f.pts.back());
                }
                if (pick(4) == 0) // a corner that doubles back
                    f.pts.push_back(f.pts.front());
            }
            stroke::Style style;
            style.width = 1;
            style.endCap = PS_ENDCAP_ROUND;
            style.join = PS_JOIN_ROUND;
            std::vector<std::vector<PointD>> discs;
            stroke::widen(figs, style, kDiscTolerance, discs);
            style.wholePixels = true;
            std::vector<std::vector<PointD>> squares;
            stroke::widen(figs, style, kDiscTolerance, squares);
            const raster::SpanList expected = windingSpans(discs, box);
            ASSERT_EQ(windingSpans(squares, box), expected) << "round " << round;
            compared += static_cast<int64_t>(expected.size());
        }
    }
    EXPECT_GT(compared, 0);
}

// The one-pixel pen's direct path must light exactly the pixels that scanning its stroke pieces
// lights: short segments (whose pixels are kept about the origin), long ones, turns, points
// met twice, figures that double back, lone points, open ends, a box that cuts the figures on
// every side, shifted maps and points near the largest coordinates the path serves.
TEST(GfxRegion, OnePixelPenSpansAreThoseOfTheScannedStroke) {
    std::mt19937 rng(20261214u);
    const auto pick = [&](uint32_t n) { return static_cast<int32_t>(rng() % n); };
    struct Case {
        const char* name;
        int32_t origin;
        int32_t spread;
        double shift;
    };
    const Case cases[] = {
        {.name = "short segments near the origin", .origin = 0, .spread = 40, .shift = 0},
        {.name = "long segments", .origin = -150, .spread = 300, .shift = 0},
        {.name = "shifted map", .origin = 1000, .spread = 60, .shift = -993},
        {.name = "near the largest coordinates",
         .origin = (1 << 18) - 200,
         .spread = 150,
         .shift = -((1 << 18) - 230)},
    };
    const auto scanned = [](const std::vector<Path::Figure>& figs, const Affine& m,
                            const TRect& box) {
        stroke::Style style;
        style.width = 1;
        style.endCap = PS_ENDCAP_ROUND;
        style.join = PS_JOIN_ROUND;
        style.wholePixels = true;
        std::vector<std::vector<PointD>> pieces;
        stroke::widen(figs, style, kDiscTolerance, pieces);
        for (auto& piece : pieces)
            for (PointD& q : piece)
                q = m.apply(q);
        return windingSpans(pieces, box);
    };
    int64_t compared = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Affine m{1, 0, 0, 1, c.shift, c.shift};
        const auto lo = static_cast<int32_t>(c.origin + c.shift);
        for (int round = 0; round < 400; ++round) {
            // Usually a box that cuts the figures, now and then one that holds them whole.
            const int32_t inset = pick(3) == 0 ? -2 : c.spread / 5;
            const TRect box{lo + inset + pick(3), lo + inset, lo + c.spread - inset,
                            lo + c.spread - inset - pick(3)};
            std::vector<Path::Figure> figs(1 + static_cast<std::size_t>(pick(3)));
            for (Path::Figure& f : figs) {
                f.closed = pick(3) != 0;
                const auto n = static_cast<std::size_t>(1 + pick(10));
                for (std::size_t k = 0; k < n; ++k) {
                    PointD q{static_cast<double>(c.origin + pick(static_cast<uint32_t>(c.spread))),
                             static_cast<double>(c.origin + pick(static_cast<uint32_t>(c.spread)))};
                    if (!f.pts.empty() && pick(2) == 0) // a short step from the point before
                        q = {f.pts.back().x + pick(7) - 3, f.pts.back().y + pick(7) - 3};
                    f.pts.push_back(q);
                    if (pick(6) == 0)
                        f.pts.push_back(f.pts.back()); // the same point twice
                    if (pick(8) == 0 && f.pts.size() > 1)
                        f.pts.push_back(f.pts[f.pts.size() - 2]); // straight back
                }
            }
            raster::SpanList direct{{-1000000, 1, 2}};
            ASSERT_TRUE(stroke::onePixelSpans(figs, m, box, direct)) << "round " << round;
            raster::SpanList expected{{-1000000, 1, 2}};
            const raster::SpanList got = scanned(figs, m, box);
            expected.insert(expected.end(), got.begin(), got.end());
            ASSERT_EQ(direct, expected) << "round " << round;
            compared += static_cast<int64_t>(got.size());
        }
    }
    EXPECT_GT(compared, 10000);

    // Figures or maps it does not serve are left to the pieces, with nothing appended.
    const std::vector<Path::Figure> whole{{{{0, 0}, {5, 2}, {1, 6}}, true}};
    const std::vector<Path::Figure> between{{{{0, 0}, {5.5, 2}, {1, 6}}, true}};
    const std::vector<Path::Figure> far{{{{0, 0}, {1 << 18, 2}, {1, 6}}, true}};
    const TRect box{-10, -10, 20, 20};
    struct Refused {
        const char* name;
        const std::vector<Path::Figure>& figs;
        Affine m;
    };
    const Refused refused[] = {
        {.name = "a point between pixels", .figs = between, .m = {}},
        {.name = "a point too far out", .figs = far, .m = {}},
        {.name = "a scaling map", .figs = whole, .m = {2, 0, 0, 2, 0, 0}},
        {.name = "a shift by part of a pixel", .figs = whole, .m = {1, 0, 0, 1, 0.5, 0}},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        raster::SpanList out{{3, 1, 2}};
        EXPECT_FALSE(stroke::onePixelSpans(r.figs, r.m, box, out));
        EXPECT_EQ(out, (raster::SpanList{{3, 1, 2}}));
    }
}

TEST(GfxRegion, EllipticAndRoundRegionsAreTheirPenlessFills) {
    const std::string ellipse = painted(14, 10, [](DC& dc) { dc.ellipse(1, 1, 13, 10); });
    EXPECT_EQ(art(Region::ellipse(1, 1, 13, 10), 14, 10), ellipse);
    EXPECT_EQ(art(Region::ellipse(13, 10, 1, 1), 14, 10), ellipse);
    const std::string round = painted(14, 10, [](DC& dc) { dc.roundRect(0, 0, 14, 10, 8, 6); });
    EXPECT_EQ(art(Region::roundRect(0, 0, 14, 10, 8, 6), 14, 10), round);
    EXPECT_EQ(art(Region::ellipse(0, 0, 6, 4), 7, 5), std::string(".###...\n"
                                                                  "#####..\n"
                                                                  "#####..\n"
                                                                  ".......\n"
                                                                  ".......\n"));
}

TEST(GfxRegion, FillAndPaintThroughTheDc) {
    const Region r = Region::fromRects({{1, 1, 3, 3}, {4, 0, 5, 4}});
    Bitmap bm(6, 5, PixelFormat::Pal8);
    bm.fillBytes(0xFF);
    DC dc(&bm);
    dc.setWindowOrg(1, 0); // regions given to FillRgn are logical
    dc.fillRgn(r, stockBrush(BLACK_BRUSH));
    EXPECT_EQ(bm.rawPixel(0, 1), 0u);
    EXPECT_EQ(bm.rawPixel(3, 3), 0u);
    EXPECT_EQ(bm.rawPixel(2, 1), 255u);
    // PaintRgn takes the selected brush and the ROP2.
    dc.setROP2(R2_NOT);
    dc.paintRgn(r);
    EXPECT_EQ(bm.rawPixel(0, 1), 255u);
    EXPECT_EQ(bm.rawPixel(3, 3), 255u);
}

TEST(GfxRegion, TransformedRectanglesFromRegionData) {
    // A quarter turn about the origin: (x, y) -> (-y, x).
    const XFORM turn{0, 1, -1, 0, 0, 0};
    const Region r = Region::fromRects({{0, 0, 3, 1}}, &turn);
    EXPECT_EQ(r.rects(), (Rects{{-1, 0, 0, 3}}));
    const XFORM shift{1, 0, 0, 1, 2, 3};
    EXPECT_EQ(Region::fromRects({{0, 0, 3, 1}}, &shift).rects(), (Rects{{2, 3, 5, 4}}));
}

// Built within a box, the mapped region is the whole mapped region cut to that box, whatever
// the map: the box also limits the scan, which must not leave out or add a pixel at its sides.
TEST(GfxRegion, TransformedRectanglesBuiltWithinABox) {
    const Rects rects = {{-40, -3, 9, 2}, {1, 1, 6, 30}, {4, -20, 7, 4}, {-6, 5, 2, 8}};
    const XFORM shift{1, 0, 0, 1, 3, -2};
    const XFORM stretch{2.5, 0, 0, 1.75, 0.5, -3.25};
    const XFORM mirror{-1.5, 0, 0, 2, 7, 1};
    const XFORM turn{0, 1, -1, 0, 2, 0};
    const XFORM shear{1, 0.5, 0.25, 1, 0, 0};
    const TRect box{-7, -5, 12, 9};
    const TRect flipped{12, 9, -7, -5};
    const TRect beside{100, 100, 120, 120};
    struct Case {
        const char* name;
        const XFORM* xf;
        const TRect* within;
    };
    const Case cases[] = {{"none", nullptr, &box},       {"shift", &shift, &box},
                          {"stretch", &stretch, &box},   {"mirror", &mirror, &box},
                          {"turn", &turn, &box},         {"shear", &shear, &box},
                          {"flipped", &shear, &flipped}, {"beside", &stretch, &beside}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Region whole = Region::fromRects(rects, c.xf);
        const Region cut = Region::fromRects(rects, c.xf, c.within);
        EXPECT_FALSE(whole.empty());
        whole.combine(whole, Region(*c.within), RGN_AND);
        EXPECT_EQ(art(cut, 30, 30), art(whole, 30, 30));
        EXPECT_TRUE(cut == whole);
        expectBanded(cut.rects());
    }
}

// Many pieces starting on one row, given right to left: the teeth of a comb of rectangles under a
// mirroring map, and a row of triangles, each its own polygon. Four times the pieces over the
// same rows takes about four times as long, not sixteen.
TEST(GfxRegion, ManyPiecesOnOneRowBuildInLinearTime) {
    auto comb = [](int32_t teeth) {
        Rects r;
        for (int32_t i = 0; i < teeth; ++i)
            r.push_back({16 * i, 0, 16 * i + 1, 600});
        return r;
    };
    const XFORM mirror{-1, 0, 0, 1, 0, 0};
    struct Triangles {
        std::vector<TPoint> pts;
        std::vector<int32_t> counts;
    };
    auto triangles = [](int32_t n) {
        Triangles t;
        for (int32_t i = n - 1; i >= 0; --i) {
            t.pts.insert(t.pts.end(), {{4 * i, 0}, {4 * i + 2, 0}, {4 * i + 1, 40}});
            t.counts.push_back(3);
        }
        return t;
    };
    {
        const Region m = Region::fromRects(comb(500), &mirror);
        EXPECT_EQ(m.rects().size(), 500u);
        EXPECT_TRUE(m.contains(-1, 0) && m.contains(-7985, 599));
        EXPECT_FALSE(m.contains(0, 0) || m.contains(-2, 5) || m.contains(-1, 600));
        // Separate triangles: the region of all is the union of each one's.
        const Triangles t = triangles(3);
        Region each;
        for (std::size_t i = 0; i < t.pts.size(); i += 3)
            each.combine(each, Region::polygon({t.pts[i], t.pts[i + 1], t.pts[i + 2]}, ALTERNATE),
                         RGN_OR);
        const Region all = Region::polyPolygon(t.pts, t.counts, ALTERNATE);
        EXPECT_TRUE(all.contains(1, 0) && all.contains(9, 39));
        EXPECT_FALSE(all.contains(3, 0));
        EXPECT_EQ(art(all, 12, 41), art(each, 12, 41));
    }
    const Rects smallComb = comb(500), largeComb = comb(2000);
    qv::test::expectTimeRatioBelow([&] { (void)Region::fromRects(smallComb, &mirror); },
                                   [&] { (void)Region::fromRects(largeComb, &mirror); }, 8.0, 3,
                                   "mirrored comb");
    const Triangles smallRow = triangles(4000), largeRow = triangles(16000);
    qv::test::expectTimeRatioBelow(
        [&] { (void)Region::polyPolygon(smallRow.pts, smallRow.counts, ALTERNATE); },
        [&] { (void)Region::polyPolygon(largeRow.pts, largeRow.counts, ALTERNATE); }, 8.0, 3,
        "row of triangles");
}

// Rectangles in any order, overlapping: the union is the same as joined one at a time. Tall
// bars stepping down and to the left (each overlaps the next, and starts a band of its own) unite
// in about four times the time for four times the bars.
TEST(GfxRegion, OverlappingRectanglesUniteInAnyOrder) {
    std::mt19937 rng(20261213u);
    for (int round = 0; round < 20; ++round) {
        Rects rs;
        const int n = 1 + static_cast<int>(rng() % 200);
        for (int i = 0; i < n; ++i) {
            const auto x = static_cast<int32_t>(rng() % 60), y = static_cast<int32_t>(rng() % 60);
            rs.push_back({x, y, x + 1 + static_cast<int32_t>(rng() % 12),
                          y + 1 + static_cast<int32_t>(rng() % 12)});
        }
        if (round % 4 == 0) // some with the corners swapped, some empty
            for (std::size_t i = 0; i < rs.size(); i += 3)
                rs[i] = i % 2 ? TRect{rs[i].right, rs[i].bottom, rs[i].left, rs[i].top}
                              : TRect{rs[i].left, rs[i].top, rs[i].left, rs[i].bottom};
        Region one;
        for (const TRect& r : rs)
            one.combine(one, Region(r), RGN_OR);
        const Region all = Region::fromRects(rs);
        EXPECT_TRUE(all == one) << "round " << round;
        EXPECT_EQ(art(all, 75, 75), art(one, 75, 75)) << "round " << round;
        expectBanded(all.rects());
        const std::optional<Region> tried = Region::tryFromRects(rs);
        ASSERT_TRUE(tried.has_value());
        EXPECT_TRUE(*tried == one);
    }
    auto stairs = [](int32_t n) {
        Rects rs;
        for (int32_t i = 0; i < n; ++i)
            rs.push_back({n - i, i, n - i + 2, i + n});
        return rs;
    };
    const Rects small = stairs(2000), large = stairs(8000);
    const Region s = Region::fromRects(small);
    EXPECT_EQ(s.rects().size(), 3999u);
    EXPECT_TRUE(s.contains(2000, 0) && s.contains(2001, 0) && s.contains(1, 3998) &&
                s.contains(1000, 1500));
    EXPECT_FALSE(s.contains(1999, 0) || s.contains(2002, 0) || s.contains(3, 3998));
    qv::test::expectTimeRatioBelow([&] { (void)Region::fromRects(small); },
                                   [&] { (void)Region::fromRects(large); }, 8.0);
}

// Rectangles from a file are refused once their union, or a part of it on the way, holds more
// rectangles than the limit, or would cost more than 64 times that to join: bars crossing in a
// grid make the product of their counts. Past the bound, four times the bars cost about the same.
TEST(GfxRegion, RectanglesFromAFileAreBoundedInComplexity) {
    // n / 2 horizontal bars across n / 2 vertical ones: n / 2 + (n / 2 + 1) * n / 2 rectangles.
    auto grid = [](int32_t n) {
        Rects rs;
        for (int32_t i = 0; i < n; ++i)
            rs.push_back(i % 2 ? TRect{0, 4 * i, 4 * n, 4 * i + 2}
                               : TRect{4 * i, 0, 4 * i + 2, 4 * n});
        return rs;
    };
    // n / 2 full-width bars of alternating length over n / 2 tall narrow ones they cover: n / 2
    // rectangles, but joining the two halves walks every narrow bar in every band.
    auto covered = [](int32_t n) {
        Rects rs;
        for (int32_t i = 0; i < n / 2; ++i)
            rs.push_back({0, 2 * i, 4 * n - (i % 2), 2 * i + 2});
        for (int32_t i = n / 2; i < n; ++i)
            rs.push_back({4 * i - 2 * n, 0, 4 * i - 2 * n + 2, n});
        return rs;
    };
    const std::optional<Region> at = Region::tryFromRects(grid(198), nullptr, nullptr, 9999);
    ASSERT_TRUE(at.has_value());
    EXPECT_TRUE(*at == Region::fromRects(grid(198)));
    EXPECT_EQ(at->rects().size(), 9999u);
    EXPECT_FALSE(Region::tryFromRects(grid(198), nullptr, nullptr, 9998).has_value());
    EXPECT_FALSE(Region::tryFromRects(grid(200), nullptr, nullptr, 9999).has_value());
    EXPECT_EQ(Region::fromRects(grid(200)).rects().size(), 10'200u) << "fromRects has no bound";
    // Mapped, moved or cut to a box, the bound holds the same way.
    const XFORM stretch{2, 0, 0, 1, 0, 0};
    const XFORM shift{1, 0, 0, 1, 5, 5};
    const TRect box{0, 0, 800, 800};
    EXPECT_FALSE(Region::tryFromRects(grid(200), &stretch, nullptr, 9999).has_value());
    EXPECT_FALSE(Region::tryFromRects(grid(200), &shift, &box, 9999).has_value());
    const std::optional<Region> mapped = Region::tryFromRects(grid(198), &stretch, &box, 9999);
    ASSERT_TRUE(mapped.has_value());
    EXPECT_TRUE(*mapped == Region::fromRects(grid(198), &stretch, &box));
    // Banded rectangles are taken in one pass, up to the limit.
    const Rects banded = at->rects();
    EXPECT_TRUE(Region::tryFromRects(banded, nullptr, nullptr, 9999) == at);
    EXPECT_FALSE(Region::tryFromRects(banded, nullptr, nullptr, 9000).has_value());

    const std::optional<Region> few = Region::tryFromRects(covered(2000));
    ASSERT_TRUE(few.has_value());
    EXPECT_EQ(few->rects().size(), 1000u);
    EXPECT_FALSE(Region::tryFromRects(covered(20000)).has_value());

    const Rects smallGrid = grid(40000), largeGrid = grid(160000);
    qv::test::expectTimeRatioBelow(
        [&] { (void)Region::tryFromRects(smallGrid, nullptr, nullptr, 9999); },
        [&] { (void)Region::tryFromRects(largeGrid, nullptr, nullptr, 9999); }, 8.0, 3,
        "crossing bars");
    const Rects smallCover = covered(40000), largeCover = covered(160000);
    qv::test::expectTimeRatioBelow([&] { (void)Region::tryFromRects(smallCover); },
                                   [&] { (void)Region::tryFromRects(largeCover); }, 8.0, 3,
                                   "covered bars");
}

} // namespace
} // namespace qv::plat::gfx::gfx_region_test
