/*
 * Exercises the path from a 1-bit bitmap to a region, from there to traced rings, and on to
 * thinned lines. MonoToRgn collects runs of set pixels in yxx and builds a region from them,
 * PolyRgn builds one from polygons, and RgnToXY walks a region's border pixels back into closed
 * rings or world polygons with holes. TTidyLine then removes the staircase such rings have. Calls
 * such as ProcessRgn, ptInRgn, box and minx read what the last conversion left in the TrgnMake, so
 * the order of calls matters.
 */
#include "bitmap/TrgnMake.h"

#include "RgnTestSupport.h"
#include "bitmap/TbitmapMono.h"
#include "bitmap/TcanvasBitmap.h"
#include "foundation/Tview.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Region.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qv::TrgnMake_test {
namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;
using plat::gfx::Region;

class TrgnMakeTest : public test::RgnFixture {
protected:
    // A 1-bit platform bitmap from rows of '#' (set) and '.' (clear).
    static Bitmap monoFrom(const std::vector<std::string>& rows) {
        // The first row fixes the width, so there must be at least one row and none may be longer
        // than the first.
        Bitmap bm(static_cast<int32_t>(rows[0].size()), static_cast<int32_t>(rows.size()),
                  PixelFormat::Mono1);
        for (std::size_t y = 0; y < rows.size(); ++y)
            for (std::size_t x = 0; x < rows[y].size(); ++x)
                bm.setRawPixel(static_cast<int32_t>(x), static_cast<int32_t>(y),
                               rows[y][x] == '#' ? 1u : 0u);
        return bm;
    }
    // Gives a TbitmapMono the same picture as the platform bitmap, so that one table of cases can
    // check both MonoToRgn forms against the same numbers.
    static void copyTo(const Bitmap& from, TbitmapMono& to) {
        to.setSize(from.width(), from.height());
        to.fillBlack();
        for (int32_t y = 0; y < from.height(); ++y)
            for (int32_t x = 0; x < from.width(); ++x)
                to.setPixel(x, y, from.rawPixel(x, y) != 0);
    }
    TrgnMake rm;
};

// ---- bitmap to region

struct MonoCase {
    const char* name;
    std::vector<std::string> rows;
    bool whiteAsBlack;
    TRect box; // inclusive; right < 0 means the whole bitmap
    // The number of runs expected in cnt. A run is an unbroken stretch of matching pixels within
    // one row, so a full bitmap has one run a row.
    int32_t runs;
    int64_t pixels;
};

TEST_F(TrgnMakeTest, MonoToRgnCollectsRunsOfSetPixels) {
    // In the inverted case the inclusive box 2 .. 6 by 1 .. 2 holds 5 x 2 = 10 clear pixels in 2
    // runs. In the next one the first row has runs of 2 and 5 pixels and the second has five
    // single pixels: 7 runs and 12 pixels. The box from -5 to 50 shrinks to the 10 x 2 bitmap.
    const std::vector<MonoCase> cases = {
        {.name = "all set 10 x 5",
         .rows = {"##########", "##########", "##########", "##########", "##########"},
         .whiteAsBlack = false,
         .box = {0, 0, -1, -1},
         .runs = 5,
         .pixels = 50},
        {.name = "all clear inverted gives the whole box",
         .rows = {"..........", "..........", ".........."},
         .whiteAsBlack = true,
         .box = {2, 1, 6, 2},
         .runs = 2,
         .pixels = 10},
        {.name = "two runs a row, the second ending at the last column",
         .rows = {"##...#####", ".#.#.#.#.#"},
         .whiteAsBlack = false,
         .box = {0, 0, -1, -1},
         .runs = 7,
         .pixels = 12},
        {.name = "box beyond the bitmap is clamped",
         .rows = {"##########", "##########"},
         .whiteAsBlack = false,
         .box = {-5, -5, 50, 50},
         .runs = 2,
         .pixels = 20},
        {.name = "box wholly outside",
         .rows = {"####", "####"},
         .whiteAsBlack = false,
         .box = {10, 10, 20, 20},
         .runs = 0,
         .pixels = 0},
        {.name = "nothing set",
         .rows = {"......"},
         .whiteAsBlack = false,
         .box = {0, 0, -1, -1},
         .runs = 0,
         .pixels = 0},
    };
    for (const MonoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap bm = monoFrom(c.rows);
        TbitmapMono mono;
        copyTo(bm, mono);
        // One TrgnMake serves the whole table, so the flag is set for each case and cannot linger
        // from the one before.
        rm.whiteAsBlack = c.whiteAsBlack;
        for (int form = 0; form < 2; ++form) {
            SCOPED_TRACE(form == 0 ? "platform bitmap" : "TbitmapMono");
            Region* r = nullptr;
            if (c.box.right < 0)
                r = form == 0 ? rm.MonoToRgn(bm) : rm.MonoToRgn(mono);
            else if (form == 0)
                r = rm.MonoToRgn(c.box.left, c.box.top, c.box.right, c.box.bottom, bm);
            else
                r = rm.MonoToRgn(c.box.left, c.box.top, c.box.right, c.box.bottom, mono);
            EXPECT_EQ(rm.cnt, c.runs);
            if (c.pixels == 0) {
                EXPECT_EQ(r, nullptr);
                // Earlier cases left a region in rm, so a null here shows that an empty conversion
                // clears the old result as well as returning null.
                EXPECT_EQ(rm.r, nullptr);
            } else {
                ASSERT_NE(r, nullptr);
                EXPECT_EQ(test::regionPixels(*r), c.pixels);
            }
        }
    }
}

TEST_F(TrgnMakeTest, RunsAreBandedAndTheRegionHoldsExactlyTheSetPixels) {
    // A pattern with bytes that are partly set, runs across byte edges and a box that starts
    // inside a byte.
    Bitmap bm(37, 9, PixelFormat::Mono1);
    // Columns 11 .. 21 are solid and cross the byte edge at 16. The box below runs from bit 3 of
    // the first byte to bit 1 of the fifth, so both of its ends fall inside a byte.
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 37; ++x)
            bm.setRawPixel(x, y, ((x * 7 + y * 3) % 5 < 2 || (x > 10 && x < 22)) ? 1u : 0u);
    const TRect box{3, 1, 33, 7};
    Region* r = rm.MonoToRgn(box.left, box.top, box.right, box.bottom, bm);
    ASSERT_NE(r, nullptr);
    for (int32_t i = 1; i < rm.cnt; ++i) {
        const yxxRec& a = rm.yxx[static_cast<std::size_t>(i - 1)];
        const yxxRec& b = rm.yxx[static_cast<std::size_t>(i)];
        // Runs are ordered by row and then by column, with x2 inclusive. Two runs in one row need
        // a clear pixel between them: a run ending at 4 followed by one starting at 5 fails, as 4
        // + 1 < 5 is false, because the two should be a single run.
        EXPECT_TRUE(a.y < b.y || (a.y == b.y && a.x2 + 1 < b.x1)) << "run " << i;
    }
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 37; ++x) {
            // Set pixels outside the box must be missing from the region too, so the whole bitmap
            // is compared and not just the box.
            const bool inBox = x >= box.left && x <= box.right && y >= box.top && y <= box.bottom;
            EXPECT_EQ(r->contains(x, y), inBox && bm.rawPixel(x, y) != 0) << x << "," << y;
        }
}

TEST_F(TrgnMakeTest, RunBufferGrowsPastItsFirstCapacity) {
    // Every other pixel set: 120 runs a row, 3000 runs in all.
    Bitmap bm(240, 25, PixelFormat::Mono1);
    for (int32_t y = 0; y < 25; ++y)
        for (int32_t x = 0; x < 240; x += 2)
            bm.setRawPixel(x, y, 1);
    Region* r = rm.MonoToRgn(bm);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(rm.cnt, 3000);
    EXPECT_GE(rm.limit, 3000);
    // yxx is as long as the capacity in limit, not as the number of runs. Entries from cnt onwards
    // are not part of the result, so loops over the runs must stop at cnt.
    EXPECT_EQ(static_cast<int32_t>(rm.yxx.size()), rm.limit);
    EXPECT_EQ(test::regionPixels(*r), 3000);
}

TEST_F(TrgnMakeTest, ANonMonoBitmapGivesNoRegion) {
    Bitmap bm(8, 8, PixelFormat::Bgr24);
    // The bytes are all set, so the null result comes from the pixel format and not from a lack of
    // set pixels.
    bm.fillBytes(255);
    EXPECT_EQ(rm.MonoToRgn(bm), nullptr);
}

TEST_F(TrgnMakeTest, CopyRgnOutlivesTheNextConversion) {
    const Bitmap a = monoFrom({"##..", "##.."});
    const Bitmap b = monoFrom({"..##", "..##"});
    Region* first = rm.MonoToRgn(a);
    ASSERT_NE(first, nullptr);
    // The copy is compared with the first region before the next conversion. After that only the
    // copy is read, since the TrgnMake then holds the region of the second bitmap.
    const auto kept = TrgnMake::CopyRgn(*first);
    EXPECT_TRUE(*kept == *first);
    Region* second = rm.MonoToRgn(b);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(kept->contains(0, 0));
    EXPECT_FALSE(kept->contains(2, 0));
    EXPECT_FALSE(*kept == *second);
}

TEST_F(TrgnMakeTest, ProcessRgnVisitsEveryPixelRowByRowLeftToRight) {
    const Bitmap bm = monoFrom({".##.#", "#...#"});
    ASSERT_NE(rm.MonoToRgn(bm), nullptr);
    struct Sink {
        std::vector<std::pair<int32_t, int32_t>> seen;
        void pixel(TObject* sender) {
            // ProcessRgn passes the TrgnMake itself as the sender, which makes this cast valid.
            // The pixel being visited is in pendingX and pendingY during the call, so a handler
            // must copy them to keep them.
            auto* m = static_cast<TrgnMake*>(sender);
            seen.emplace_back(m->pendingX, m->pendingY);
        }
    } sink;
    rm.ProcessRgn(TNotifyEvent(&sink, &Sink::pixel));
    const std::vector<std::pair<int32_t, int32_t>> expected{{1, 0}, {2, 0}, {4, 0}, {0, 1}, {4, 1}};
    EXPECT_EQ(sink.seen, expected);
}

// ---- polygons to region

TEST_F(TrgnMakeTest, PolyRgnFillsStrokesAndClips) {
    // The ring repeats its first point to close, and the 5 in TiList counts that point too.
    const Tpoints square{{2, 2}, {12, 2}, {12, 8}, {2, 8}, {2, 2}};
    Region* filled = rm.PolyRgn(20, 12, square, TiList{5});
    ASSERT_NE(filled, nullptr);
    // The fill takes the left and top edges, not the right and bottom ones.
    EXPECT_EQ(test::regionPixels(*filled), 10 * 6);
    EXPECT_TRUE(rm.ptInRgn(2, 2));
    EXPECT_TRUE(rm.ptInRgn(11, 7));
    EXPECT_FALSE(rm.ptInRgn(12, 7));
    EXPECT_FALSE(rm.ptInRgn(-1, 2));
    // A size of 20 x 12 becomes an inclusive box, so its right side is 20 - 1 = 19.
    EXPECT_EQ(rm.box().right, 19);

    // A clip keeps the fill inside it.
    const Region clip(0, 0, 6, 20);
    Region* clipped = rm.PolyRgn(0, 0, 19, 11, square, TiList{5}, &clip, plat::gfx::RGN_COPY, 0);
    ASSERT_NE(clipped, nullptr);
    // The clip ends before column 6 and the fill starts at column 2, which leaves columns 2 .. 5
    // on each of the 6 rows.
    EXPECT_EQ(test::regionPixels(*clipped), 4 * 6);
    // ... and is gone again afterwards.
    Region* again = rm.PolyRgn(20, 12, square, TiList{5});
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(test::regionPixels(*again), 10 * 6);

    // A line width strokes the rings: the border only.
    Region* stroked = rm.PolyRgn(0, 0, 19, 11, square, TiList{5}, nullptr, 0, 1);
    ASSERT_NE(stroked, nullptr);
    EXPECT_TRUE(stroked->contains(2, 5));
    // Column 12 belongs to the stroke although the fill above left it out, as the line is drawn on
    // the ring itself. The inside stays empty.
    EXPECT_TRUE(stroked->contains(12, 5));
    EXPECT_FALSE(stroked->contains(7, 5));

    // The box limits the result; what lies outside it stays out.
    Region* part = rm.PolyRgn(0, 0, 4, 11, square, TiList{5});
    ASSERT_NE(part, nullptr);
    // The right side of the box is inclusive, so columns 2, 3 and 4 remain.
    EXPECT_EQ(test::regionPixels(*part), 3 * 6);
}

// ---- region to rings

TEST_F(TrgnMakeTest, ARectangleTracesToOneRingOfItsBorderPixels) {
    const Region rect(3, 2, 9, 6); // 6 x 4 pixels
    TpolyPoints rings;
    ASSERT_TRUE(rm.RgnToXY(rect, rings));
    ASSERT_EQ(rings.size(), 1u);
    const Tpoints& ring = rings[0];
    EXPECT_EQ(ring.front(), ring.back());
    std::set<std::pair<int32_t, int32_t>> distinct;
    // The last point repeats the first, so the loop stops one short. The step check still covers
    // the closing step through i + 1.
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const TPoint p = ring[i];
        EXPECT_TRUE(p.x == 3 || p.x == 8 || p.y == 2 || p.y == 5) << p.x << "," << p.y;
        distinct.emplace(p.x, p.y);
        // Steps are to 4-neighbours.
        EXPECT_EQ(std::abs(ring[i + 1].x - p.x) + std::abs(ring[i + 1].y - p.y), 1);
    }
    EXPECT_EQ(distinct.size(), ring.size() - 1);
    // The two sides of 6 and two of 4 count each corner twice, so 4 comes off: 16 border pixels.
    // Equal counts here and above mean that no pixel is walked twice.
    EXPECT_EQ(distinct.size(), 2u * 6 + 2u * 4 - 4);
}

TEST_F(TrgnMakeTest, OnePixelTracesToNoRingAndARingWithAHoleToTwo) {
    // The list starts with a stale ring to show that RgnToXY empties it. A single pixel counts as
    // success even though it yields no ring.
    TpolyPoints rings{{TPoint{1, 1}}};
    ASSERT_TRUE(rm.RgnToXY(Region(4, 4, 5, 5), rings));
    EXPECT_TRUE(rings.empty());

    Region ringRgn;
    // The hole covers columns 4 .. 7 and rows 3 .. 6. Its ring runs through the region's own
    // pixels round it, columns 3 .. 8 by rows 2 .. 7, which is why a 4 x 4 hole gives the 6 x 6
    // ring counted below.
    ringRgn.combine(Region(0, 0, 12, 10), Region(4, 3, 8, 7), plat::gfx::RGN_DIFF);
    ASSERT_TRUE(rm.RgnToXY(ringRgn, rings));
    ASSERT_EQ(rings.size(), 2u);
    for (const Tpoints& ring : rings) {
        EXPECT_EQ(ring.front(), ring.back());
        for (const TPoint& p : ring)
            EXPECT_TRUE(ringRgn.contains(p.x, p.y));
    }
    // The outer ring first (scanning from the top), then the ring round the hole.
    EXPECT_EQ(rings[0].size(), 2u * 12 + 2u * 10 - 4 + 1);
    EXPECT_EQ(rings[1].size(), 2u * 6 + 2u * 6 - 4 + 1);
}

TEST_F(TrgnMakeTest, WorldTracingSortsRingsIntoAPolygonWithAHole) {
    Tview view;
    view.setmp(2);
    view.box = TRect{0, 0, 40, 30};
    view.centrex = 1000;
    view.centrey = 500;
    Region ringRgn;
    // The hole covers columns 10 .. 15 and rows 9 .. 13. The second rectangle lies apart from the
    // first, so it must become a polygon of its own and not another ring of the first.
    ringRgn.combine(Region(5, 5, 25, 20), Region(10, 9, 16, 14), plat::gfx::RGN_DIFF);
    ringRgn.combine(ringRgn, Region(30, 22, 36, 27), plat::gfx::RGN_OR);
    TpolyPolyXYvalues polys;
    ASSERT_TRUE(rm.RgnToXY(view, ringRgn, polys));
    ASSERT_EQ(polys.size(), 2u);
    // The larger polygon holds the hole.
    const auto& big = polys[0].size() == 2 ? polys[0] : polys[1];
    const auto& small = polys[0].size() == 2 ? polys[1] : polys[0];
    ASSERT_EQ(big.size(), 2u);
    EXPECT_EQ(small.size(), 1u);
    double x = 0;
    double y = 0;
    // Row 8 is the last region row above the hole, so its pixels are on the ring round the hole.
    // That ring follows the outer one in the polygon.
    view.worldXY(x, y, 12, 8);
    bool holeBorder = false;
    for (const xyrec& p : big[1])
        holeBorder = holeBorder || (std::abs(p.x - x) < 1e-9 && std::abs(p.y - y) < 1e-9);
    EXPECT_TRUE(holeBorder) << "pixel (12, 8) lies on the hole's ring";
    // The extent is in pixels, not in world units, and is inclusive: the second rectangle ends
    // before column 36 and row 27, hence 35 and 26.
    EXPECT_EQ(rm.minx(), 5);
    EXPECT_EQ(rm.miny(), 5);
    EXPECT_EQ(rm.maxx(), 35);
    EXPECT_EQ(rm.maxy(), 26);
}

// ---- TTidyLine

class TTidyLineTest : public test::RgnFixture {
protected:
    TTidyLine tl;
};

TEST_F(TTidyLineTest, ATwoVertexLineStaysAsItIs) {
    Txyvalues line{{0, 0}, {10, 5}};
    const Txyvalues before = line;
    tl.tidy(line, 1.0);
    EXPECT_EQ(line, before);
}

TEST_F(TTidyLineTest, AStaircaseBecomesAFewVerticesAlongItsDiagonal) {
    Txyvalues stairs{{0, 0}};
    // The 20 steps give 41 vertices from (0, 0) to (20, 20). Each corner is off the diagonal by 1
    // in x - y, so the limit below lets a stair corner stay but no drift beyond it.
    for (int i = 0; i < 20; ++i) {
        stairs.push_back({stairs.back().x + 1, stairs.back().y});
        stairs.push_back({stairs.back().x, stairs.back().y + 1});
    }
    const Txyvalues before = stairs;
    tl.tidy(stairs, 1.0);
    EXPECT_LT(stairs.size(), 6u);
    EXPECT_GE(stairs.size(), 2u);
    EXPECT_EQ(stairs.front(), before.front());
    EXPECT_EQ(stairs.back(), before.back());
    for (const xyrec& p : stairs)
        EXPECT_LE(std::abs(p.x - p.y), 1.0) << p.x << "," << p.y;
}

TEST_F(TTidyLineTest, TheMinimumStepIsAtLeastTheResolution) {
    // A hairpin with a 0.4 long turn: thinning keeps its corners, only the step can drop it.
    const Txyvalues line{{0, 0}, {10, 0}, {10, 0.4}, {0, 0.4}};
    // The shortest segment of the line, which shows the step that was really used.
    auto shortest = [](const Txyvalues& xy) {
        double m = 1e9;
        for (std::size_t i = 0; i + 1 < xy.size(); ++i)
            m = std::min(m, std::hypot(xy[i + 1].x - xy[i].x, xy[i + 1].y - xy[i].y));
        return m;
    };
    Txyvalues tidied = line;
    tl.tidy(tidied, 0.1);
    EXPECT_GE(shortest(tidied), 0.5) << "a step of 0.1 is raised to 0.5";
    // The 0.1 step is now raised to 0.3 only, so the 0.4 turn is long enough to stay. With the
    // floor of 0.5 it was too short.
    tl.minResolution = 0.3;
    tidied = line;
    tl.tidy(tidied, 0.1);
    EXPECT_NEAR(shortest(tidied), 0.4, 1e-9);
}

TEST_F(TTidyLineTest, APartOfARingLeavesTheRestExactly) {
    Txyvalues ring{{0, 0}, {0, 10}};
    for (int i = 0; i < 10; ++i) {
        ring.push_back({ring.back().x + 1, ring.back().y});
        ring.push_back({ring.back().x, ring.back().y - 1});
    }
    ring.push_back({20, -10});
    ring.push_back({0, 0});
    const Txyvalues before = ring;
    // The ring has 24 vertices, so finish is 21, the foot of the stairs at (10, 0). Vertices 1 and
    // 21 are the ends of the thinned part and must stay, as must 0, 22 and 23 outside it; that
    // makes the 5 required below.
    const auto finish = static_cast<int32_t>(ring.size()) - 3;
    tl.tidy(1, finish, 1.0, ring);
    ASSERT_GE(ring.size(), 5u);
    EXPECT_LT(ring.size(), before.size());
    EXPECT_EQ(ring[0], before[0]);
    EXPECT_EQ(ring[1], before[1]);
    EXPECT_EQ(ring[ring.size() - 3], before[static_cast<std::size_t>(finish)]);
    EXPECT_EQ(ring[ring.size() - 2], before[before.size() - 2]);
    EXPECT_EQ(ring.back(), before.back());
}

// The distance from the point to the nearest segment of the line.
double distanceToLine(const xyrec& p, const Txyvalues& line) {
    double best = 1e300;
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
        const xyrec& a = line[k];
        const xyrec& b = line[k + 1];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len2 = dx * dx + dy * dy;
        // u is the place along the segment nearest to p, held to 0 .. 1 so that points past an end
        // are measured to that end. For (0, 0) to (10, 0) and p = (13, 4), u is cut from 1.3 to 1
        // and the distance is 5. A segment of no length counts as its first point.
        const double u =
            len2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / len2, 0.0, 1.0) : 0;
        best = std::min(best, std::hypot(p.x - a.x - u * dx, p.y - a.y - u * dy));
    }
    return best;
}

// The area by the shoelace formula. The ring must repeat its first point, as no closing edge is
// added here; the absolute value makes the direction of travel irrelevant.
double ringArea(const Txyvalues& r) {
    double a = 0;
    for (std::size_t k = 0; k + 1 < r.size(); ++k)
        a += r[k].x * r[k + 1].y - r[k + 1].x * r[k].y;
    return std::fabs(a) / 2;
}

TEST_F(TTidyLineTest, ATracedStraightStrokeKeepsItsWidthAndDirection) {
    // A 120-pixel stroke painted as the pixels whose centres lie in it, traced, and tidied with
    // the brush's step of 4 pixels: the staircase goes, and the outline stays within a pixel of
    // the traced one both ways (so it keeps its width, direction and ends).
    const double pi = std::numbers::pi;
    for (const double width : {6.0, 12.0, 20.0}) {
        for (const double degrees : {0.0, 30.0, 45.0, 90.0}) {
            SCOPED_TRACE(std::to_string(width) + " pixels at " + std::to_string(degrees));
            const double ux = std::cos(degrees * pi / 180), uy = std::sin(degrees * pi / 180);
            TbitmapMono bm;
            bm.setSize(200, 200);
            bm.fillBlack();
            for (int32_t y = 0; y < 200; ++y)
                for (int32_t x = 0; x < 200; ++x) {
                    // Pixel centres are measured from the middle of the bitmap, then along and
                    // across the stroke. At 0 degrees and width 6 this sets rows 97 .. 102 and
                    // columns 40 .. 159, a stroke of 120 x 6 pixels.
                    const double dx = x + 0.5 - 100, dy = y + 0.5 - 100;
                    bm.setPixel(x, y,
                                std::fabs(dx * ux + dy * uy) <= 60 &&
                                    std::fabs(dy * ux - dx * uy) <= width / 2);
                }
            TrgnMake rm;
            Region* r = rm.MonoToRgn(bm);
            ASSERT_NE(r, nullptr);
            TpolyPoints rings;
            ASSERT_TRUE(rm.RgnToXY(*r, rings));
            ASSERT_EQ(rings.size(), 1u);
            Txyvalues traced;
            for (const TPoint& p : rings[0])
                traced.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
            Txyvalues ring = traced;
            tl.tidy(ring, 4.0);
            EXPECT_LE(ring.size(), traced.size() / 4);
            EXPECT_EQ(ring.front(), traced.front());
            EXPECT_EQ(ring.back(), traced.back());
            // Both rings run through border pixels, so their areas are compared with each other
            // and not with length times width, which is larger.
            EXPECT_NEAR(ringArea(ring), ringArea(traced), 0.04 * ringArea(traced));
            // Both directions are needed: out finds tidied vertices that strayed from the traced
            // ring, while in finds traced corners that the tidied ring cut off.
            double out = 0, in = 0;
            for (const xyrec& p : ring)
                out = std::max(out, distanceToLine(p, traced));
            for (const xyrec& p : traced)
                in = std::max(in, distanceToLine(p, ring));
            // A stair's corner lies up to about 0.7 pixels off the line of the stairs' midpoints
            // that the outline follows.
            EXPECT_LE(out, 1.2);
            EXPECT_LE(in, 1.2);
        }
    }
}

TEST_F(TTidyLineTest, ScreenPointsBecomeWorldPointsThroughTheView) {
    Tview view;
    view.setmp(0.5);
    view.box = TRect{0, 0, 100, 100};
    Txyvalues ring;
    const Tpoints pts{{10, 10}, {60, 10}, {60, 60}};
    // The points are 50 pixels apart, which is 25 m at this scale, so none is thinned away and
    // each can be compared with its own world position.
    tl.tidy(view, ring, pts);
    ASSERT_EQ(ring.size(), 3u);
    double x = 0;
    double y = 0;
    view.worldXY(x, y, 60, 10);
    EXPECT_DOUBLE_EQ(ring[1].x, x);
    EXPECT_DOUBLE_EQ(ring[1].y, y);
}

} // namespace
} // namespace qv::TrgnMake_test
