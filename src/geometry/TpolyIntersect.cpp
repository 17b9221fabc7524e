/*
 * Finds where one line crosses another line or a set of rings, and uses the crossings to split
 * lines or to add vertices. Crossings are held as positions, a segment's index plus the fraction
 * along it, in results (x on A, y on B), with their points in resultsXY and B's positions alone in
 * cutB. The intersects forms run dointersects over A's segments, which hands pairs to testSegment
 * and from there to add; finishCutB then sorts cutB. The breaking and inserting methods read what
 * the last test left, so they need the same, unchanged lines.
 */
#include "geometry/TpolyIntersect.h"

#include "foundation/Tutil.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <memory>

namespace qv {

namespace {

// A pair of segments is only tried when A's extent, widened by this much, meets B's segment.
constexpr double extentMargin = 0.1;
// The end test: positions at or below nearStart, or at or above nearEnd, of either segment.
constexpr double nearStart = 1e-4;
constexpr double nearEnd = 0.999;
// Below this many segment pairs a line form tries every segment of B.
constexpr size_t indexFromPairs = 512;

// A NaN fails the comparison and so counts as outside.
bool in01(double v) {
    return 0 <= v && v <= 1;
}

std::string numberText(double v) {
    char buf[64];
    // A huge value such as 1e100 needs more than the buffer holds; snprintf then cuts the text at
    // 63 characters.
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

// Inserts a value so that the list stays ascending; an equal value goes after those present.
void insertAscending(Tdlist& list, double value) {
    list.insert(std::upper_bound(list.begin(), list.end(), value), value);
}

// Compares exactly. spaghetti sorts and searches with this one order, so a vertex is found only
// when both of its coordinates equal a listed point.
bool lessXY(const xyrec& a, const xyrec& b) {
    return a.x < b.x || (a.x == b.x && a.y < b.y);
}

// Restores the intersector's switches when a line form ends, also through an exception.
class TpassScope {
public:
    // saved_ is initialised before the body clears exclude_, so it holds the caller's setting,
    // which endFilter later needs.
    TpassScope(bool& keep, bool& exclude) : keep_(keep), exclude_(exclude), saved_(exclude) {
        keep_ = true;
        exclude_ = false;
    }
    ~TpassScope() {
        // Set to false, not to an earlier value, so scopes on the same intersector must not be
        // nested: the inner one would end the outer one's collecting.
        keep_ = false;
        exclude_ = saved_;
    }
    TpassScope(const TpassScope&) = delete;
    TpassScope& operator=(const TpassScope&) = delete;
    [[nodiscard]] bool saved() const { return saved_; }

private:
    bool& keep_;
    bool& exclude_;
    bool saved_;
};

} // namespace

// A packed R-tree of the segments of one line: leaves are the segments' extents (ordered by
// sort-tile-recursive packing), every node above holds up to `fanout` consecutive entries of the
// level below. It answers which segments have an extent that meets a box, with the same
// inclusive comparisons as Ttrig::BoxesIntersect, so it finds exactly the segments that the
// extent test accepts; the caller sorts them to keep the order of a plain walk.
struct TpolyIntersect::TsegmentTree {
    // The leaves are filled by brace lists, so the order of these fields matters.
    struct node {
        double minx = 0;
        double miny = 0;
        double maxx = 0;
        double maxy = 0;
        // A leaf: the segment index and count 0; a node: its first child and child count.
        size_t first = 0;
        size_t count = 0;
    };
    static constexpr size_t fanout = 16;

    // Leaves first, then each level above in turn; the root is the last element.
    std::vector<node> nodes;
    size_t leaves = 0;

    explicit TsegmentTree(const Txyvalues& line) {
        if (line.size() < 2)
            return;
        leaves = line.size() - 1;
        std::vector<node> leaf(leaves);
        for (size_t n = 0; n < leaves; ++n) {
            const xyrec& p = line[n];
            const xyrec& q = line[n + 1];
            leaf[n] = {std::min(p.x, q.x),
                       std::min(p.y, q.y),
                       std::max(p.x, q.x),
                       std::max(p.y, q.y),
                       n,
                       0};
        }
        // Sort-tile-recursive: vertical slices by centre x, each slice ordered by centre y.
        const auto cx = [](const node& e) { return e.minx + e.maxx; };
        // Both keys are twice the centre, which sorts the same as the centre itself.
        const auto cy = [](const node& e) { return e.miny + e.maxy; };
        std::sort(leaf.begin(), leaf.end(),
                  [&](const node& a, const node& b) { return cx(a) < cx(b); });
        // With 1000 segments there are 63 groups of up to 16, hence 8 slices (the root of 63
        // rounded up) of 128 segments, the last one holding 104.
        const size_t groups = (leaves + fanout - 1) / fanout;
        const auto slices = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(groups))));
        const size_t perSlice = slices * fanout;
        for (size_t s = 0; s < leaves; s += perSlice) {
            const auto end =
                leaf.begin() + static_cast<std::ptrdiff_t>(std::min(s + perSlice, leaves));
            std::sort(leaf.begin() + static_cast<std::ptrdiff_t>(s), end,
                      [&](const node& a, const node& b) { return cy(a) < cy(b); });
        }
        nodes = std::move(leaf);
        size_t levelStart = 0;
        size_t levelEnd = nodes.size();
        // Parents are appended behind the level they cover while levelEnd stays fixed, so the
        // inner loop sees only the finished level. 1000 leaves give 63, then 4, then 1 node. A
        // single leaf is its own root.
        while (levelEnd - levelStart > 1) {
            for (size_t i = levelStart; i < levelEnd; i += fanout) {
                node parent;
                parent.first = i;
                parent.count = std::min(fanout, levelEnd - i);
                parent.minx = nodes[i].minx;
                parent.miny = nodes[i].miny;
                parent.maxx = nodes[i].maxx;
                parent.maxy = nodes[i].maxy;
                for (size_t k = i + 1; k < i + parent.count; ++k) {
                    // fmin and fmax pass over NaN, so a broken coordinate hides only its own
                    // segment.
                    parent.minx = std::fmin(parent.minx, nodes[k].minx);
                    parent.miny = std::fmin(parent.miny, nodes[k].miny);
                    parent.maxx = std::fmax(parent.maxx, nodes[k].maxx);
                    parent.maxy = std::fmax(parent.maxy, nodes[k].maxy);
                }
                nodes.push_back(parent);
            }
            levelStart = levelEnd;
            levelEnd = nodes.size();
        }
    }

    // The segments whose extent meets the box (x1, y1)-(x2, y2), ascending.
    void query(double x1, double y1, double x2, double y2, std::vector<size_t>& out) const {
        out.clear();
        if (nodes.empty())
            return;
        std::vector<size_t> stack{nodes.size() - 1};
        while (!stack.empty()) {
            const node& e = nodes[stack.back()];
            stack.pop_back();
            // Touching boxes pass, and a NaN bound fails the test, which drops the node together
            // with what lies under it.
            if (!(e.minx <= x2 && e.maxx >= x1 && e.miny <= y2 && e.maxy >= y1))
                continue;
            if (e.count == 0) {
                out.push_back(e.first);
                continue;
            }
            for (size_t k = e.first; k < e.first + e.count; ++k)
                stack.push_back(k);
        }
        // Packing has shuffled the leaves. Ascending order makes the caller meet the segments as a
        // plain walk would, which matters because add keeps the first crossing at a repeated
        // position.
        std::sort(out.begin(), out.end());
    }
};

// The calculator keeps a reference to the toolbox, so lm must outlive this object.
TpolyIntersect::TpolyIntersect(TlineMan& lm) : li(lm), flineMan(lm) {}

TpolyIntersect::~TpolyIntersect() = default;

void TpolyIntersect::clearResults() {
    overlaps.clear();
    resultsXY.clear();
    results.clear();
    cutB.clear();
}

// cutB is filled in the order crossings are met along A. After this sort it ascends along B, as
// pointsToInsert needs, and its entries no longer match results by index.
void TpolyIntersect::finishCutB() {
    std::stable_sort(cutB.begin(), cutB.end());
}

// --- The core pass ---

void TpolyIntersect::dointersects(double x1, double y1, double x2, double y2, const Txyvalues& b,
                                  int32_t base, int32_t ring, int32_t marker,
                                  const TsegmentTree* tree) {
    // The multi-segment forms clear once themselves and set keepResults, so that the calls for
    // successive segments add to the same lists.
    if (!keepResults)
        clearResults();
    err = "a1";
    // A segment without length has no crossings; the lists have already been cleared when this is
    // a single test.
    if (x1 == x2 && y1 == y2)
        return;
    if (util)
        util->allowduplicates = false;

    // A segment tested against its own line skips itself and both neighbours; on a closed line
    // the neighbour of segment 0 is the last segment.
    const size_t nB = b.size();
    const auto count = static_cast<int32_t>(nB);
    // marker has three uses: negative excludes nothing, the point count of b tells add to drop
    // crossings at b's two ends, and a value in between is the index of the tested segment within
    // b itself.
    const bool hasExcluded = marker >= 0 && marker != count;
    // Marker 5 skips segments 4, 5 and 6. For marker 0 on a closed line of 6 points the first
    // entry becomes 4, the last segment.
    int32_t excluded[3] = {marker - 1, marker, marker + 1};
    if (hasExcluded && marker == 0 && flineMan.closed(b))
        excluded[0] = count - 2;
    const auto isExcluded = [&](size_t n) {
        if (!hasExcluded)
            return false;
        const auto v = static_cast<int32_t>(n);
        return v == excluded[0] || v == excluded[1] || v == excluded[2];
    };

    err = "a2";
    // A's ends are loaded once for the whole walk; testSegment writes only B's four coordinates.
    li.setx1(x1);
    li.sety1(y1);
    li.setx2(x2);
    li.sety2(y2);
    if (nB < 2)
        return;

    if (tree) {
        std::vector<size_t> candidates;
        // The box is widened by the margin that testSegment uses as well, so the tree does not
        // hide a segment which the extent test there would accept.
        tree->query(std::min(x1, x2) - extentMargin, std::min(y1, y2) - extentMargin,
                    std::max(x1, x2) + extentMargin, std::max(y1, y2) + extentMargin, candidates);
        for (size_t n : candidates)
            if (!isExcluded(n))
                testSegment(x1, y1, x2, y2, b, n, base, ring, marker);
    } else {
        for (size_t n = 0; n + 1 < nB; ++n)
            if (!isExcluded(n))
                testSegment(x1, y1, x2, y2, b, n, base, ring, marker);
    }
    err = "a11";
}

// Relies on dointersects having loaded A's ends into li. base is the index of A's segment and n
// that of B's; added to the fractions they give positions along the whole lines, so a crossing
// halfway along A's segment 3 is stored as 3.5.
void TpolyIntersect::testSegment(double x1, double y1, double x2, double y2, const Txyvalues& b,
                                 size_t n, int32_t base, int32_t ring, int32_t marker) {
    err = "a3";
    const xyrec& p = b[n];
    const xyrec& q = b[n + 1];
    if (!trig->ExtentsIntersect(x1, y1, x2, y2, p.x, p.y, q.x, q.y, extentMargin))
        return;
    err = "a4";
    li.setx3(p.x);
    li.sety3(p.y);
    li.setx4(q.x);
    li.sety4(q.y);
    bool crossed = false;
    try {
        crossed = li.intersects();
    } catch (const std::exception&) {
        // A failing pair is reported and counts as not crossing, and the walk goes on with the
        // next segment.
        crossed = false;
        r_base::yo("TPolyIntersects: ouch\r" + std::to_string(x1) + "\r" + std::to_string(y1) +
                   "\r" + std::to_string(x2) + "\r" + std::to_string(y2) + "\r" +
                   std::to_string(n) + "\r0");
    }
    err = "a5";
    if (!crossed)
        return;

    // Positions outside 0..1 after a meeting come only from segments found identical within the
    // tolerance but not exactly: they are the projections of A's ends on B.
    const double U1 = li.U1();
    const double U2 = li.U2();
    // With excludeends set, a crossing at U1 = 0.9995 is dropped and one with both positions at
    // 0.5 is kept. Without it, ends count: U1 = 1 is kept, while -0.00002 fails in01 and is then
    // dropped by the nearStart test.
    if (excludeends || !in01(U1) || !in01(U2)) {
        if (U1 <= nearStart || U1 >= nearEnd || U2 <= nearStart || U2 >= nearEnd)
            return;
    }
    err = "a6";

    const auto nB = b.size();
    const double along = static_cast<double>(n);
    // Only identical segments get here, since a partial overlap makes li.intersects return false.
    // With base 2 and n 4, the same direction gives the pairs (2, 4) and (3, 5), the opposite one
    // (2, 5) and (3, 4).
    if (li.overlaps()) {
        err = "a7";
        double u1a = 0;
        double u1b = 0;
        double u2a = 0;
        double u2b = 0;
        li.getOverlap(u1a, u1b, u2a, u2b);
        err = "a8";
        if (u1a < 0)
            u1a = 0;
        if (u1b > 1)
            u1b = 1;
        const auto onA = [&](double u) -> xyrec {
            return {x1 + (x2 - x1) * u, y1 + (y2 - y1) * u};
        };
        const xyrec from = onA(u1a);
        const xyrec to = onA(u1b);
        // Recorded before the ends go to add, so the stretch stays listed even when add drops an
        // end as a repeat.
        overlaps.push_back({from.x, from.y, to.x, to.y});
        if (in01(u1a) && in01(u2a))
            add(base + u1a, along + u2a, ring, from, marker, nB);
        if (in01(u1b) && in01(u2b))
            add(base + u1b, along + u2b, ring, to, marker, nB);
        return;
    }
    err = "a9";
    // Noted before add runs, so that stepText can name this crossing if the insertion throws.
    lastX = base + U1;
    lastY = along + U2;
    lastRing = ring;
    add(base + U1, along + U2, ring, {li.x0(), li.y0()}, marker, nB);
    err = "a10";
}

// Results stay ascending by x; a crossing met again at exactly the same position along A (as at a
// shared vertex of B) is kept once.
void TpolyIntersect::add(double x, double y, int32_t ring, const xyrec& point, int32_t marker,
                         size_t nB) {
    // The search runs from the back because A's segments come in ascending order, which puts a new
    // position at or near the end.
    size_t i = results.size();
    while (i > 0 && results[i - 1].x > x)
        --i;
    // A crossing at A's vertex 3 arrives as 2 + 1 and again as 3 + 0, and the second is dropped.
    // The ring is not compared, so when two rings are met at one position the ring tested first
    // keeps it.
    if (i > 0 && results[i - 1].x == x)
        return;
    // For a B of 5 points these are positions 0 and 4, its first and last point.
    if (marker == static_cast<int32_t>(nB) && (y == 0 || y == static_cast<double>(nB) - 1))
        return;
    // results and resultsXY receive the crossing at the same index and must stay in step; cutB is
    // only appended to and waits for finishCutB.
    results.insert(results.begin() + static_cast<std::ptrdiff_t>(i),
                   {x, y, static_cast<double>(ring)});
    resultsXY.insert(resultsXY.begin() + static_cast<std::ptrdiff_t>(i), point);
    cutB.push_back(y);
}

std::string TpolyIntersect::stepText() const {
    // The last position is meaningful only in step a9, so the other steps return their label
    // alone.
    if (err != "a9")
        return err;
    return err + " " + numberText(lastX) + " " + numberText(lastY) + " " + std::to_string(lastRing);
}

// wasSet is the caller's excludeends, which the line forms switch off while they run. Crossings at
// inner vertices of A are thus kept, and only those at its very first and last point go: positions
// 0 and 4 for a line of 5 points.
void TpolyIntersect::endFilter(const Txyvalues& a, bool wasSet) {
    if (!wasSet || results.empty()) {
        err = "c0";
        return;
    }
    err = "c";
    const double last = static_cast<double>(a.size()) - 1;
    if (trig->equal(results.back().x, last)) {
        results.pop_back();
        resultsXY.pop_back();
    }
    err = "d";
    // Checked for emptiness again, because the removal above may have taken the only crossing.
    if (!results.empty() && trig->equal(results.front().x, 0)) {
        results.erase(results.begin());
        resultsXY.erase(resultsXY.begin());
    }
    err = "e";
}

// --- Crossings ---

bool TpolyIntersect::intersects(double x1, double y1, double x2, double y2, const Txyvalues& xy) {
    return intersects(x1, y1, x2, y2, xy, false);
}

bool TpolyIntersect::intersects(double x1, double y1, double x2, double y2, const Txyvalues& xy,
                                bool excludeEndsOfB) {
    keepResults = false;
    // The point count can't be a segment index, so it serves as the signal to drop crossings at
    // B's ends.
    const int32_t marker = excludeEndsOfB ? static_cast<int32_t>(xy.size()) : -1;
    dointersects(x1, y1, x2, y2, xy, 0, 0, marker, nullptr);
    finishCutB();
    return !results.empty();
}

bool TpolyIntersect::intersects(int32_t index, const Txyvalues& xy) {
    keepResults = false;
    // The last valid index is size - 2. Any other index empties the lists, so no results of an
    // earlier call remain.
    if (index < 0 || static_cast<size_t>(index) + 1 >= xy.size()) {
        clearResults();
        return false;
    }
    const xyrec& p = xy[static_cast<size_t>(index)];
    const xyrec& q = xy[static_cast<size_t>(index) + 1];
    dointersects(p.x, p.y, q.x, q.y, xy, 0, 0, index, nullptr);
    finishCutB();
    return !results.empty();
}

bool TpolyIntersect::intersects(double x1, double y1, double x2, double y2,
                                const TpolyXyValues& xy) {
    clearResults();
    // Makes the calls for the rings add up. Unlike in the line forms, excludeends stays in force
    // here and testSegment applies it to each pair.
    keepResults = true;
    for (size_t j = 0; j < xy.size(); ++j)
        dointersects(x1, y1, x2, y2, xy[j], 0, static_cast<int32_t>(j), -1, nullptr);
    keepResults = false;
    finishCutB();
    return !results.empty();
}

// Sizes up to 2 are refused first, which also keeps size - 1 from wrapping on an empty line. Lines
// of 33 and 17 points make 32 * 16 = 512 pairs and just reach the limit.
bool TpolyIntersect::worthIndexing(const Txyvalues& a, const Txyvalues& b) const {
    return useIndex && a.size() > 2 && b.size() > 2 &&
           (a.size() - 1) * (b.size() - 1) >= indexFromPairs;
}

bool TpolyIntersect::intersects(const Txyvalues& a, const TpolyXyValues& xy) {
    clearResults();
    {
        TpassScope scope(keepResults, excludeends);
        // A tree is built once per ring and reused for all segments of A. A null entry makes
        // dointersects walk that ring segment by segment.
        std::vector<std::unique_ptr<TsegmentTree>> trees(xy.size());
        for (size_t j = 0; j < xy.size(); ++j)
            if (worthIndexing(a, xy[j]))
                trees[j] = std::make_unique<TsegmentTree>(xy[j]);
        for (size_t i = 0; i + 1 < a.size(); ++i)
            for (size_t j = 0; j < xy.size(); ++j)
                dointersects(a[i].x, a[i].y, a[i + 1].x, a[i + 1].y, xy[j], static_cast<int32_t>(i),
                             static_cast<int32_t>(j), -1, trees[j].get());
        finishCutB();
        // Must run inside the block, while scope still holds the caller's excludeends.
        endFilter(a, scope.saved());
    }
    return !results.empty();
}

bool TpolyIntersect::intersects(const Txyvalues& a, const Txyvalues& b) {
    clearResults();
    try {
        TpassScope scope(keepResults, excludeends);
        err = "a";
        std::unique_ptr<TsegmentTree> tree;
        if (worthIndexing(a, b))
            tree = std::make_unique<TsegmentTree>(b);
        for (size_t i = 0; i + 1 < a.size(); ++i)
            dointersects(a[i].x, a[i].y, a[i + 1].x, a[i + 1].y, b, static_cast<int32_t>(i), 0, -1,
                         tree.get());
        err = "b";
        finishCutB();
        endFilter(a, scope.saved());
    } catch (const std::exception&) {
        // The scope has already restored the switches here. Crossings found before the failure are
        // kept and decide the return value, but the end filter has not run if the failure came
        // earlier.
        finishCutB();
        r_base::log("TpolyIntersect.intersects " + stepText());
    }
    return !results.empty();
}

// --- Breaking and inserting ---

void TpolyIntersect::breakLine(const Txyvalues& a, TpolyXyValues& xy) const {
    // Without crossings xy is left as it was, so the caller must not expect a copy of the line in
    // it.
    if (results.empty())
        return;
    Tdlist u;
    u.reserve(results.size());
    // results already ascends by x, so these positions need no sort.
    for (const xyzrec& r : results)
        u.push_back(r.x);
    flineMan.splitchain(a, xy, u);
}

void TpolyIntersect::breakLineB(const Txyvalues& b, TpolyXyValues& xy) const {
    if (results.empty())
        return;
    Tdlist u;
    u.reserve(results.size());
    for (const xyzrec& r : results)
        u.push_back(r.y);
    // Along A the crossings may meet B in any order, say at 3.5 and then 0.2, so B's positions are
    // sorted before the split.
    std::stable_sort(u.begin(), u.end());
    flineMan.splitchain(b, xy, u);
}

void TpolyIntersect::getCut(const Txyvalues& b, int32_t index, double& x, double& y) const {
    // index counts along B in ascending order, not in the order of results. Out of range, x and y
    // keep their values.
    if (index < 0 || static_cast<size_t>(index) >= cutB.size())
        return;
    flineMan.getCut(b, cutB[static_cast<size_t>(index)], x, y);
}

// Every point is taken from the line as it stands before anything is inserted, so several
// crossings on one segment land where they belong. A position repeated exactly inserts once.
void TpolyIntersect::pointsToInsert(const Txyvalues& line, const Tdlist& positions,
                                    std::vector<std::pair<size_t, xyrec>>& out) const {
    out.clear();
    const double eq = trig->equality;
    // positions must ascend. Walking it backwards lists the points from the line's end to its
    // start, the order insertPoints relies on, and lets a repeat be seen by looking at the next
    // higher entry.
    for (size_t k = positions.size(); k-- > 0;) {
        const double p = positions[k];
        if (k + 1 < positions.size() && positions[k + 1] == p)
            continue;
        const double whole = std::trunc(p);
        const double fraction = p - whole;
        // Position 2.25 yields a point after vertex 2; 3.0 has no fraction because the vertex is
        // already there. A position with no vertex after it is passed over.
        if (!(fraction > eq) || whole < 0 || whole + 1 >= static_cast<double>(line.size()))
            continue;
        double x = 0;
        double y = 0;
        flineMan.getCut(line, p, x, y);
        out.push_back({static_cast<size_t>(whole), {x, y}});
    }
}

namespace {

// Inserts the points (taken last first) after their vertices.
void insertPoints(Txyvalues& line, const std::vector<std::pair<size_t, xyrec>>& points) {
    // Going from the end leaves the earlier vertex numbers valid. For 2.75 and 2.25 both points go
    // in at index 3, the later one first, so the point at 2.25 ends up in front.
    for (const auto& [vertex, point] : points)
        line.insert(line.begin() + static_cast<std::ptrdiff_t>(vertex) + 1, point);
}

} // namespace

// a and b must be the lines of the last test. Afterwards the stored positions no longer fit them,
// so another insertion needs a new test. If the work on b throws, a may already hold its new
// vertices.
void TpolyIntersect::insertresults(Txyvalues& a, Txyvalues& b) {
    if (results.empty())
        return;
    try {
        err = "a";
        Tdlist positions;
        positions.reserve(results.size());
        for (const xyzrec& r : results)
            positions.push_back(r.x);
        std::vector<std::pair<size_t, xyrec>> points;
        err = "b";
        pointsToInsert(a, positions, points);
        err = "c";
        insertPoints(a, points);
        err = "d";
        pointsToInsert(b, cutB, points);
        err = "e";
        insertPoints(b, points);
        err = "f";
    } catch (const std::exception&) {
        r_base::yo(ClassName() + " insertResults: " + err);
    }
}

void TpolyIntersect::insertresults(Txyvalues& b) {
    if (results.empty())
        return;
    try {
        err = "d";
        std::vector<std::pair<size_t, xyrec>> points;
        // Uses cutB rather than the y values of results, because pointsToInsert needs ascending
        // positions.
        pointsToInsert(b, cutB, points);
        err = "e";
        insertPoints(b, points);
        err = "f";
    } catch (const std::exception&) {
        r_base::yo(ClassName() + " insertResults: " + err);
    }
}

// The lines are taken by value since they are cut up during the walk; xy is written only when
// something crossed.
bool TpolyIntersect::polysIntersect(TpolyXyValues linesA, TpolyXyValues linesB, TpolyXyValues& xy) {
    bool result = false;
    for (size_t i = linesA.size(); i-- > 0;) {
        // Collects A's positions over all lines of B. linesA[i] stays whole until the inner loop
        // ends, so these positions all refer to the same line.
        Tdlist cuts;
        for (size_t j = linesB.size(); j-- > 0;) {
            if (!intersects(linesA[i], linesB[j]))
                continue;
            TpolyXyValues pieces;
            breakLineB(linesB[j], pieces);
            if (!pieces.empty()) {
                // The first piece takes the line's place and the rest go to the end. The downward
                // walk has passed that region, so they are not tried again with this line of A,
                // but the next line of A meets them all.
                linesB[j] = std::move(pieces[0]);
                for (size_t k = 1; k < pieces.size(); ++k)
                    linesB.push_back(std::move(pieces[k]));
            }
            // breakLineB does not change results, so they still belong to this pair.
            for (const xyzrec& r : results)
                insertAscending(cuts, r.x);
            result = true;
        }
        if (cuts.empty())
            continue;
        TpolyXyValues pieces;
        flineMan.splitchain(linesA[i], pieces, cuts);
        if (pieces.empty())
            continue;
        linesA[i] = std::move(pieces[0]);
        for (size_t k = 1; k < pieces.size(); ++k)
            linesA.push_back(std::move(pieces[k]));
    }
    if (result) {
        // A's lines and pieces come first, then B's.
        xy = std::move(linesA);
        for (Txyvalues& line : linesB)
            xy.push_back(std::move(line));
    }
    return result;
}

// Both lines of a crossing pair receive the crossing as a vertex; with breakLines every line is
// then cut after each vertex that is one of those crossing vertices, the vertex starting the next
// piece again. The vertex that stands for a crossing on each line is listed (the inserted point,
// or the line's own vertex where the crossing falls on one), so both lines of a pair are cut.
void TpolyIntersect::spaghetti(TpolyXyValues& xy, bool breakLines) {
    const size_t n = xy.size();
    std::vector<boxrec> boxes(n);
    // Computed once and kept while vertices are added: an inserted point lies on an existing
    // segment, so apart from rounding the box does not grow.
    for (size_t i = 0; i < n; ++i)
        flineMan.bounds(boxes[i].left, boxes[i].bottom, boxes[i].right, boxes[i].top, xy[i]);

    Txyvalues crossings;
    const auto listVertices = [&](const Txyvalues& line, const Tdlist& positions) {
        for (double p : positions) {
            const double whole = std::trunc(p);
            if (whole < 0 || !(whole < static_cast<double>(line.size())))
                continue;
            // Follows the same rule and the same getCut call as pointsToInsert, so the listed
            // point equals the inserted vertex exactly. With another formula the lookup below
            // could miss it.
            if (p - whole > trig->equality) {
                double x = 0;
                double y = 0;
                flineMan.getCut(line, p, x, y);
                crossings.push_back({x, y});
            } else {
                crossings.push_back(line[static_cast<size_t>(whole)]);
            }
        }
    };
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = i + 1; j < n; ++j) {
            const boxrec& a = boxes[i];
            const boxrec& b = boxes[j];
            if (xy[i].empty() || xy[j].empty() ||
                !trig->BoxesIntersect(a.left, a.bottom, a.right, a.top, b.left, b.bottom, b.right,
                                      b.top))
                continue;
            // Vertices added for earlier pairs are already part of these lines, so the positions
            // refer to the lines as they stand now.
            if (!intersects(xy[i], xy[j]))
                continue;
            if (breakLines) {
                Tdlist along;
                for (const xyzrec& r : results)
                    along.push_back(r.x);
                // Must come before insertresults, which shifts the vertex numbers that these
                // positions use.
                listVertices(xy[i], along);
                listVertices(xy[j], cutB);
            }
            insertresults(xy[i], xy[j]);
        }
    }
    if (!breakLines)
        return;

    std::sort(crossings.begin(), crossings.end(), lessXY);
    const auto isCrossing = [&](const xyrec& p) {
        return std::binary_search(crossings.begin(), crossings.end(), p, lessXY);
    };
    TpolyXyValues pieces;
    for (const Txyvalues& line : xy) {
        Txyvalues piece;
        for (const xyrec& p : line) {
            piece.push_back(p);
            // A line P, Q, R, S with a crossing at Q becomes P, Q and Q, R, S.
            if (isCrossing(p)) {
                pieces.push_back(std::move(piece));
                piece = Txyvalues{p};
            }
        }
        pieces.push_back(std::move(piece));
    }
    // Assigned only after the loop, which still reads the lines from xy.
    xy = std::move(pieces);
}

// Vocabulary: segment i is compared with every later segment j from i + 2 on, so neighbours are
// never compared; the closing touch of a ring at its first vertex (position 0) is no crossing.
bool TpolyIntersect::doselfCuts(const Txyvalues& xy, TpolyXyValues& lines, bool breakLines) {
    const size_t n = xy.size();
    // Two segments that are not neighbours need three segments, hence four points.
    if (n < 4)
        return false;
    clearResults();
    Tdlist positions;
    std::unique_ptr<TsegmentTree> tree;
    // 23 segments give 529 pairs and so the first tree; 22 give 484 and are walked plainly.
    if (useIndex && (n - 1) * (n - 1) >= indexFromPairs)
        tree = std::make_unique<TsegmentTree>(xy);
    std::vector<size_t> candidates;
    for (size_t i = 0; i + 3 <= n; ++i) {
        const xyrec& p = xy[i];
        const xyrec& q = xy[i + 1];
        if (tree) {
            tree->query(std::min(p.x, q.x) - extentMargin, std::min(p.y, q.y) - extentMargin,
                        std::max(p.x, q.x) + extentMargin, std::max(p.y, q.y) + extentMargin,
                        candidates);
        } else {
            candidates.clear();
            for (size_t j = i + 2; j + 2 <= n; ++j)
                candidates.push_back(j);
        }
        for (size_t j : candidates) {
            // The tree knows nothing of i, so earlier segments, the segment itself and its next
            // neighbour are removed here. The plain list already starts at i + 2.
            if (j < i + 2 || j + 2 > n)
                continue;
            const xyrec& r = xy[j];
            const xyrec& s = xy[j + 1];
            if (!trig->ExtentsIntersect(p.x, p.y, q.x, q.y, r.x, r.y, s.x, s.y, extentMargin))
                continue;
            li.setx1(p.x);
            li.sety1(p.y);
            li.setx2(q.x);
            li.sety2(q.y);
            li.setx3(r.x);
            li.sety3(r.y);
            li.setx4(s.x);
            li.sety4(s.y);
            if (!li.intersects())
                continue;
            const double t = static_cast<double>(i) + li.U1();
            if (!(t > 0))
                continue;
            // A crossing lies on the same line twice, so it yields two positions: segment 1 at its
            // middle and segment 4 at a quarter give 1.5 and 4.25.
            positions.push_back(t);
            positions.push_back(static_cast<double>(j) + li.U2());
            // One point per crossing, in the order found, while results gets two entries per
            // crossing. The two lists do not match by index after a self test.
            if (!breakLines)
                resultsXY.push_back({li.x0(), li.y0()});
        }
    }
    if (positions.empty())
        return false;
    // Ascending, equal values kept.
    std::stable_sort(positions.begin(), positions.end());
    if (breakLines) {
        // Only lines is filled in this case; results stays empty.
        flineMan.splitchain(xy, lines, positions);
    } else {
        results.reserve(positions.size());
        for (double p : positions)
            results.push_back({p, p, 0});
    }
    return true;
}

bool TpolyIntersect::selfCuts(const Txyvalues& xy, TpolyXyValues& lines) {
    return doselfCuts(xy, lines, true);
}

bool TpolyIntersect::selfCuts(const Txyvalues& xy) {
    // Only satisfies the parameter: without breaking, doselfCuts does not write to it.
    TpolyXyValues unused;
    return doselfCuts(xy, unused, false);
}

} // namespace qv
