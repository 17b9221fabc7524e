// Polygon repair, ring nesting and stitching: the nesting cases, the stitching cases with their
// options, and the two faults mended here (a finished line is never absorbed; a failure keeps the
// lines not yet stitched).

#include "LineManTestSupport.h"
#include "geometry/NestedPolys.h"

#include "platform/sys/Report.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

// Allocation failure on demand: the next failAfter allocations succeed, the one after throws
// std::bad_alloc once; disarmed (-1) they only take memory from malloc. Every plain and nothrow
// form of new and delete is replaced, so that each pair matches also under the address
// sanitizer; the aligned forms keep the library's own pair. Kept out of line: inlined into a
// caller, the pairing of operator new with free would look like a mismatch to the compiler.
namespace {

std::atomic<long> failAfter{-1};

void* allocate(std::size_t n) {
    long left = failAfter.load(std::memory_order_relaxed);
    while (left >= 0 && !failAfter.compare_exchange_weak(left, left - 1))
        ;
    if (left == 0)
        return nullptr;
    return std::malloc(n == 0 ? 1 : n);
}

} // namespace

[[gnu::noinline]] void* operator new(std::size_t n) {
    if (void* p = allocate(n))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t n) {
    if (void* p = allocate(n))
        return p;
    throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n);
}
[[gnu::noinline]] void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    return allocate(n);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace qv::TlineMan_repair_test {
namespace {

using testing_lm::LineManTest;
using testing_lm::TrandomSource;

Txyvalues square(double x0, double y0, double size, bool clockwise) {
    Txyvalues cw{{x0, y0}, {x0, y0 + size}, {x0 + size, y0 + size}, {x0 + size, y0}, {x0, y0}};
    if (clockwise)
        return cw;
    return {cw.rbegin(), cw.rend()};
}

Txyvalues reversed(const Txyvalues& xy) {
    return {xy.rbegin(), xy.rend()};
}

// --- CheckPolygon ---

TEST_F(LineManTest, CheckPolygonNestsOrientsAndOrdersRings) {
    const Txyvalues a = square(0, 0, 10, true);
    const Txyvalues b = square(2, 2, 2, true);
    const Txyvalues flat{{20, 0}, {21, 0}, {22, 0}, {20, 0}};
    const Txyvalues o1 = square(0, 0, 10, false);                    // 100, anticlockwise
    const Txyvalues h = square(1, 1, 2, true);                       // 4, inside o1
    const Txyvalues o2{{20, 0}, {20, 5}, {30, 5}, {30, 0}, {20, 0}}; // 50, clockwise
    const Txyvalues hole6 = square(2, 2, 6, true);
    const Txyvalues island = square(4, 4, 2, false);
    // The first vertex lies on a's left edge; the rest lies inside a.
    const Txyvalues touching{{0, 5}, {3, 6}, {3, 4}, {0, 5}};
    const Txyvalues sliver{{20, 0}, {30, 0}, {30, 1e-8}, {20, 0}};
    struct Row {
        const char* name;
        TpolyXyValues in;
        TpolyXyValues want;
    } rows[] = {
        {"a ring without area goes, a nested ring turns", {a, b, flat}, {a, reversed(b)}},
        {"outer rings largest first, each with its holes",
         {h, o2, o1},
         {reversed(o1), reversed(h), o2}},
        {"a single anticlockwise ring turns", {o1}, {reversed(o1)}},
        {"an island in a hole is an outer ring",
         {island, a, hole6},
         {a, reversed(hole6), reversed(island)}},
        {"a first vertex on a boundary is outside", {touching, a}, {a, touching}},
        {"open rings are closed",
         {{{0, 0}, {0, 4}, {4, 4}, {4, 0}}},
         {{{0, 0}, {0, 4}, {4, 4}, {4, 0}, {0, 0}}}},
        {"a two-point ring encloses nothing", {a, {{0, 0}, {5, 5}}}, {a}},
        {"a sliver thinner than the tolerance goes", {sliver, a}, {a}},
        {"only rings without area leave nothing", {flat, {{1, 1}}, {}}, {}},
        {"nothing stays nothing", {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TpolyXyValues xy = r.in;
        lm.CheckPolygon(xy);
        EXPECT_EQ(xy, r.want);
    }
}

// Rings of a project in degrees are tiny in area: a square of 1e-4 degrees (about ten metres)
// has an area of 1e-8, far below the length tolerance, and must survive with its hole.
TEST_F(LineManTest, CheckPolygonKeepsSmallRingsOfProjectsInDegrees) {
    const Txyvalues outer = square(-3.2, 53.4, 1e-4, false);
    const Txyvalues hole = square(-3.2 + 4e-5, 53.4 + 4e-5, 2e-5, true);
    TpolyXyValues xy{hole, outer};
    lm.CheckPolygon(xy);
    EXPECT_EQ(xy, (TpolyXyValues{reversed(outer), reversed(hole)}));
}

// --- ParentPolys against the all-pairs search it replaces ---

// The parent of each ring found by trying every other ring in turn, and the polygons built from
// those parents, as the nesting is defined.
TpolyPolyXYvalues parentPolysByAllPairs(TlineMan& lm, TpolyXyValues rings, bool saveInnerIslands) {
    const size_t n = rings.size();
    for (Txyvalues& ring : rings)
        lm.closeLoop(ring);
    std::vector<double> area(n);
    std::vector<double> x1(n), y1(n), x2(n), y2(n);
    for (size_t i = 0; i < n; ++i) {
        area[i] = lm.area(rings[i]);
        lm.bounds(x1[i], y1[i], x2[i], y2[i], rings[i]);
    }
    std::vector<int> parent(n, -1);
    for (size_t a = 0; a < n; ++a) {
        const Txyvalues& ring = rings[a];
        size_t f = 0;
        while (f + 1 < ring.size() && !(ring[f].x < ring[f + 1].x))
            ++f;
        if (f + 1 >= ring.size())
            continue;
        const double px = ring[f].x + (ring[f + 1].x - ring[f].x) * 0.12345;
        const double py = ring[f].y + (ring[f + 1].y - ring[f].y) * 0.12345;
        for (size_t b = 0; b < n; ++b) {
            if (b == a || !(std::fabs(area[a]) < std::fabs(area[b])) ||
                !trig->BoxesIntersect(x1[a], y1[a], x2[a], y2[a], x1[b], y1[b], x2[b], y2[b]))
                continue;
            if (parent[a] >= 0 &&
                !(std::fabs(area[static_cast<size_t>(parent[a])]) > std::fabs(area[b])))
                continue;
            if (lm.inLoop(px, py, rings[b]))
                parent[a] = static_cast<int>(b);
        }
    }
    TpolyPolyXYvalues polys;
    for (size_t i = 0; i < n; ++i) {
        const bool hasChildren =
            std::find(parent.begin(), parent.end(), static_cast<int>(i)) != parent.end();
        if (!(parent[i] < 0 || hasChildren || saveInnerIslands))
            continue;
        polys.push_back({area[i] < 0 ? reversed(rings[i]) : rings[i]});
        for (size_t j = 0; j < n; ++j)
            if (parent[j] == static_cast<int>(i))
                polys.back().push_back(area[j] > 0 ? reversed(rings[j]) : rings[j]);
    }
    return polys;
}

TEST_F(LineManTest, ParentPolysMatchesTheAllPairsSearch) {
    TrandomSource rnd(271828);
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        // Clusters of concentric rings, some overlapping other clusters, some rings repeated
        // (equal areas: the lower index must win) and some rings of one vertical line.
        TpolyXyValues rings;
        for (int c = 0; c < 40; ++c) {
            const double cx = rnd.next(0, 1000);
            const double cy = rnd.next(0, 1000);
            const int depth = 1 + static_cast<int>(rnd.next(0, 4));
            for (int k = 0; k < depth; ++k) {
                const double r = 60.0 / (k + 1);
                rings.push_back(testing_lm::starRing(rnd, cx, cy, 0.7 * r, 0.95 * r,
                                                     5 + static_cast<int>(rnd.next(0, 20)),
                                                     rnd.next() < 0.5));
                if (rnd.next() < 0.1)
                    rings.push_back(rings.back());
                if (rnd.next() < 0.3)
                    rings.back().pop_back(); // left open
            }
            if (rnd.next() < 0.1)
                rings.push_back({{cx, cy}, {cx, cy + 1}, {cx, cy + 2}});
        }
        for (size_t i = rings.size(); i > 1; --i)
            std::swap(rings[i - 1],
                      rings[static_cast<size_t>(rnd.next(0, static_cast<double>(i)))]);
        for (const bool save : {false, true}) {
            TpolyPolyXYvalues polys;
            lm.ParentPolys(rings, polys, save);
            EXPECT_EQ(polys, parentPolysByAllPairs(lm, rings, save)) << "save " << save;
        }
    }
}

TEST_F(LineManTest, ParentPolysAndCheckPolygonOnAnIslandInAHole) {
    const Txyvalues o = square(0, 0, 10, false);
    const Txyvalues h = square(2, 2, 6, false);
    const Txyvalues i = square(4, 4, 2, false);
    TpolyPolyXYvalues polys;
    lm.ParentPolys({o, h, i}, polys, true);
    EXPECT_EQ(polys, (TpolyPolyXYvalues{{reversed(o), h}, {reversed(h), i}, {reversed(i)}}));
    lm.ParentPolys({o, h, i}, polys, false);
    EXPECT_EQ(polys, (TpolyPolyXYvalues{{reversed(o), h}, {reversed(h), i}}));
    // By depth: the hole stays a hole and the island is a polygon of its own; a hole inside the
    // island (depth 3) is the island's hole. Rings keep their order.
    const Txyvalues j = square(4.5, 4.5, 1, false);
    NestedPolys(lm, {i, o, h}, polys);
    EXPECT_EQ(polys, (TpolyPolyXYvalues{{reversed(i)}, {reversed(o), h}}));
    NestedPolys(lm, {o, h, i, j}, polys);
    EXPECT_EQ(polys, (TpolyPolyXYvalues{{reversed(o), h}, {reversed(i), j}}));
    TpolyXyValues xy{o, h, i};
    lm.CheckPolygon(xy);
    EXPECT_EQ(xy, (TpolyXyValues{reversed(o), h, reversed(i)}));
}

// --- StitchLines ---

TEST_F(LineManTest, StitchLinesJoinsWhereExactlyOneLineMeets) {
    enum Form { plain, box, xEdge, yEdge };
    struct Row {
        const char* name;
        TpolyXyValues in;
        TpolyXyValues want;
        double snap = 0.001;
        Form form = plain;
    } rows[] = {
        {"A takes B reversed at its end, then C",
         {{{0, 0}, {1, 0}}, {{2, 0}, {1, 0}}, {{2, 0}, {3, 0}}},
         {{{0, 0}, {1, 0}, {2, 0}, {3, 0}}}},
        {"a piece put in front reversed",
         {{{1, 0}, {2, 0}}, {{1, 0}, {0, 0}}},
         {{{0, 0}, {1, 0}, {2, 0}}}},
        {"two pieces of a ring close it exactly",
         {{{0, 0}, {1, 0}, {1, 1}}, {{1, 1}, {0, 1}, {0, 1e-7}}},
         {{{1, 1}, {0, 1}, {0, 1e-7}, {0, 0}, {1, 0}, {1, 1}}}},
        // The start meets two lines, so the end joins; then the ends meet 0.0005 apart.
        {"ends within snap but apart get the first point again",
         {{{0, 0}, {1, 0}}, {{1, 0}, {1, 1}, {0.0005, 0}}, {{-0.0005, 0}, {-1, -1}}},
         {{{0, 0}, {1, 0}, {1, 1}, {0.0005, 0}, {0, 0}}, {{-0.0005, 0}, {-1, -1}}}},
        {"ends that meet but differ stay as a short segment",
         {{{0, 0}, {1, 0}}, {{1.0005, 0}, {2, 0}}},
         {{{0, 0}, {1, 0}, {1.0005, 0}, {2, 0}}}},
        {"a T junction is not joined",
         {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}, {{1, 0}, {1, 1}}},
         {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}, {{1, 0}, {1, 1}}}},
        {"one line stays as it is though its ends meet",
         {{{0, 0}, {1, 0}, {1, 1}, {0.0005, 0}}},
         {{{0, 0}, {1, 0}, {1, 1}, {0.0005, 0}}}},
        {"empty lines go",
         {{{0, 0}, {1, 0}}, {}, {{3, 0}, {4, 0}}},
         {{{0, 0}, {1, 0}}, {{3, 0}, {4, 0}}}},
        {"without snap nothing joins",
         {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}},
         {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}},
         0},
        // A join in front cleans the whole line of repeated points; one at the end only drops
        // the shared point.
        {"a join at the end keeps repeats",
         {{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}, {2, 0}, {3, 0}}},
         {{{0, 0}, {1, 0}, {2, 0}, {2, 0}, {3, 0}}}},
        {"a join in front drops repeats",
         {{{1, 0}, {2, 0}, {2, 0}, {3, 0}}, {{-1, 0}, {-1, 0}, {1, 0}}},
         {{{-1, 0}, {1, 0}, {2, 0}, {3, 0}}}},
        {"box: a meeting on an edge stays apart",
         {{{2, 5}, {10, 5}}, {{10, 5}, {12, 7}}},
         {{{2, 5}, {10, 5}}, {{10, 5}, {12, 7}}},
         0.001,
         box},
        {"box: a meeting inside joins",
         {{{2, 5}, {5, 5}}, {{5, 5}, {8, 7}}},
         {{{2, 5}, {5, 5}, {8, 7}}},
         0.001,
         box},
        {"x edge: joins on the edge only",
         {{{2, 5}, {10, 5}}, {{10, 5}, {12, 7}}, {{2, 1}, {5, 1}}, {{5, 1}, {8, 2}}},
         {{{2, 5}, {10, 5}, {12, 7}}, {{2, 1}, {5, 1}}, {{5, 1}, {8, 2}}},
         0.001,
         xEdge},
        {"y edge: joins on the edge only",
         {{{5, 2}, {5, 10}}, {{5, 10}, {7, 12}}, {{1, 2}, {1, 5}}, {{1, 5}, {2, 8}}},
         {{{5, 2}, {5, 10}, {7, 12}}, {{1, 2}, {1, 5}}, {{1, 5}, {2, 8}}},
         0.001,
         yEdge},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TpolyXyValues lines = r.in;
        switch (r.form) {
        case plain:
            lm.StitchLines(lines, r.snap);
            break;
        case box:
            lm.StitchLines(lines, 0, 0, 10, 10, r.snap);
            break;
        case xEdge:
            lm.StitchLinesOnXedge(lines, 10, r.snap);
            break;
        case yEdge:
            lm.StitchLinesOnYedge(lines, 10, r.snap);
            break;
        }
        EXPECT_EQ(lines, r.want);
    }
    // The default snap is the equality tolerance.
    TpolyXyValues lines{{{0, 0}, {1, 0}}, {{1 + 5e-7, 0}, {2, 0}}, {{2 + 5e-6, 0}, {3, 0}}};
    lm.StitchLines(lines);
    EXPECT_EQ(lines,
              (TpolyXyValues{{{0, 0}, {1, 0}, {1 + 5e-7, 0}, {2, 0}}, {{2 + 5e-6, 0}, {3, 0}}}));
}

// Meeting within snap is not transitive. A's end meets both B and C, so A stays as it is; B and C
// each meet only A. A is finished by then and must not be absorbed: its points would appear
// twice.
TEST_F(LineManTest, StitchLinesNeverAbsorbsAFinishedLine) {
    const TpolyXyValues in{{{-10, 0}, {0, 0}}, {{0.9, 0}, {10, 0}}, {{-0.9, 0}, {-0.9, -10}}};
    TpolyXyValues lines = in;
    lm.StitchLines(lines, 1);
    EXPECT_EQ(lines, in);
}

// A failure while stitching is reported and keeps every line: the ones finished, the one being
// extended and the ones not yet reached. Pieces k run (k, 0), (k + 0.5, 1), (k + 1, 0), shuffled,
// so each middle point must come out exactly once whichever allocation fails.
TEST_F(LineManTest, StitchLinesKeepsEveryLineWhenItFails) {
    TrandomSource rnd(99);
    TpolyXyValues pieces;
    for (int k = 0; k < 40; ++k)
        pieces.push_back({{k * 1.0, 0}, {k + 0.5, 1}, {k + 1.0, 0}});
    for (size_t i = pieces.size(); i > 1; --i)
        std::swap(pieces[i - 1], pieces[static_cast<size_t>(rnd.next(0, static_cast<double>(i)))]);

    std::vector<std::string> reports;
    plat::setReportSink([&](plat::ReportKind, const std::string& t) { reports.push_back(t); });
    int failures = 0;
    for (long n = 0; n < 100000; ++n) {
        SCOPED_TRACE(n);
        TpolyXyValues lines = pieces;
        reports.clear();
        failAfter = n;
        lm.StitchLines(lines, 0.001);
        const bool failed = failAfter.load() < 0;
        failAfter = -1;
        for (int k = 0; k < 40; ++k) {
            int seen = 0;
            for (const Txyvalues& line : lines)
                seen += static_cast<int>(std::count(line.begin(), line.end(), xyrec{k + 0.5, 1}));
            ASSERT_EQ(seen, 1) << "middle of piece " << k;
        }
        if (!failed) {
            EXPECT_TRUE(reports.empty());
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].size(), 81u);
            break;
        }
        ++failures;
        EXPECT_EQ(reports, std::vector<std::string>{"Stitch lines error"});
    }
    plat::setReportSink(nullptr);
    EXPECT_GT(failures, 10);
}

} // namespace
} // namespace qv::TlineMan_repair_test
