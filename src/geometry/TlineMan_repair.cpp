// Polygon repair, ring nesting and stitching of line pieces.

#include "foundation/r_base.h"
#include "geometry/TboxTree.h"
#include "geometry/TlineMan.h"

#include "geometry/NestedPolys.h"
#include "geometry/TlineMan_p.h"
#include "geometry/Ttrig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <limits>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

using lineman_p::toIndex;

namespace {

// Work record of one ring while rings are nested. isIsland (CheckPolygon) is set when the ring's
// nesting depth is odd; hasChildren (ParentPolys) when some ring has it as its parent.
struct looprec {
    int32_t parent = -1;
    double minx = 0;
    double miny = 0;
    double maxx = 0;
    double maxy = 0;
    double area = 0;
    bool isIsland = false;
    bool hasChildren = false;
};

// The parent of every ring that has a test point: of the other rings whose |area| is strictly
// greater, whose box meets the ring's box and which hold the test point strictly inside, the one
// of least |area|, the lower index among equals; -1 when there is none.
//
// A ring can only hold a point that lies within its x-range and below its top (the ray of the
// point-in-ring test runs towards increasing y), and a parent's box must meet the ring's own box,
// so a box tree over the rings, asked for the boxes that meet the ring's box, narrows each search
// to those; asking for the ray instead would list every ring stacked above the point. The
// remaining candidates are tried from the smallest area up, which gives the same parent as trying
// every ring in turn and keeping the smallest that holds the point.
void findParents(const TlineMan& lm, const TpolyXyValues& rings, std::vector<looprec>& loops,
                 const Txyvalues& testPoint, const std::vector<char>& hasTestPoint) {
    std::vector<boxrec> boxes(loops.size());
    for (size_t i = 0; i < loops.size(); ++i)
        boxes[i] = makeBox(loops[i].minx, loops[i].miny, loops[i].maxx, loops[i].maxy);
    const TboxTree tree(boxes);
    std::vector<int32_t> found;
    std::vector<std::pair<double, int32_t>> candidates;
    for (size_t a = 0; a < rings.size(); ++a) {
        if (!hasTestPoint[a])
            continue;
        looprec& ra = loops[a];
        const xyrec& p = testPoint[a];
        tree.query(boxes[a], found);
        candidates.clear();
        for (const int32_t b : found) {
            const looprec& rb = loops[static_cast<size_t>(b)];
            const bool underRay = rb.minx <= p.x && p.x <= rb.maxx && p.y <= rb.maxy;
            if (static_cast<size_t>(b) == a || !underRay ||
                !(std::fabs(ra.area) < std::fabs(rb.area)) ||
                !trig->BoxesIntersect(ra.minx, ra.miny, ra.maxx, ra.maxy, rb.minx, rb.miny, rb.maxx,
                                      rb.maxy))
                continue;
            candidates.emplace_back(std::fabs(rb.area), b);
        }
        std::sort(candidates.begin(), candidates.end());
        for (const auto& [size, b] : candidates) {
            if (lm.inLoop(p.x, p.y, rings[static_cast<size_t>(b)])) {
                ra.parent = b;
                break;
            }
        }
    }
}

// The rings whose parent each ring is, in ring order.
std::vector<std::vector<size_t>> childrenOf(const std::vector<looprec>& loops) {
    std::vector<std::vector<size_t>> children(loops.size());
    for (size_t j = 0; j < loops.size(); ++j)
        if (loops[j].parent >= 0)
            children[static_cast<size_t>(loops[j].parent)].push_back(j);
    return children;
}

// Each ring's depth: the steps up its parent chain. A parent's area is strictly larger, so the
// chains end; depths already known stop the climb.
std::vector<int32_t> depthsOf(const std::vector<looprec>& loops) {
    std::vector<int32_t> depth(loops.size(), -1);
    std::vector<size_t> chain;
    for (size_t i = 0; i < loops.size(); ++i) {
        size_t k = i;
        chain.clear();
        while (depth[k] < 0 && loops[k].parent >= 0) {
            chain.push_back(k);
            k = static_cast<size_t>(loops[k].parent);
        }
        if (depth[k] < 0)
            depth[k] = 0;
        int32_t d = depth[k];
        for (size_t c = chain.size(); c-- > 0;)
            depth[chain[c]] = ++d;
    }
    return depth;
}

// A ring encloses nothing when it has fewer than three points or when its area is below a strip
// of the equality tolerance's width along the longer side of its box: it is then thinner than
// the tolerance everywhere. The threshold follows the ring's size, so small rings of projects
// in degrees keep their place while collinear rings whose area is rounding noise go.
bool enclosesNothing(const Txyvalues& ring, double area, const looprec& r) {
    if (ring.size() < 3)
        return true;
    const double extent = std::max(r.maxx - r.minx, r.maxy - r.miny);
    return !(std::fabs(area) >= trig->equality * extent) || area == 0;
}

} // namespace

// --- Polygon repair ---

void TlineMan::CheckPolygon(TpolyXyValues& xy) {
    if (xy.empty())
        return;
    std::vector<looprec> loops(xy.size());
    for (size_t i = 0; i < xy.size(); ++i) {
        closeLoop(xy[i]);
        looprec& r = loops[i];
        bounds(r.minx, r.miny, r.maxx, r.maxy, xy[i]);
        r.area = area(xy[i]);
    }

    // Rings without area go; the others keep their order.
    size_t kept = 0;
    for (size_t i = 0; i < xy.size(); ++i) {
        if (enclosesNothing(xy[i], loops[i].area, loops[i]))
            continue;
        if (kept != i) {
            xy[kept] = std::move(xy[i]);
            loops[kept] = loops[i];
        }
        ++kept;
    }
    xy.resize(kept);
    loops.resize(kept);
    if (xy.empty())
        return;
    if (xy.size() == 1) {
        if (loops[0].area < 0)
            std::reverse(xy[0].begin(), xy[0].end());
        return;
    }

    // Nesting by the first vertex: a vertex on another ring's boundary is outside it.
    Txyvalues testPoint(xy.size());
    std::vector<char> hasTestPoint(xy.size(), 1);
    for (size_t i = 0; i < xy.size(); ++i)
        testPoint[i] = xy[i].front();
    findParents(*this, xy, loops, testPoint, hasTestPoint);

    const std::vector<int32_t> depth = depthsOf(loops);

    // Even depths clockwise, odd depths anticlockwise.
    for (size_t i = 0; i < xy.size(); ++i) {
        looprec& r = loops[i];
        r.isIsland = depth[i] % 2 == 1;
        if ((r.area < 0) != r.isIsland) {
            std::reverse(xy[i].begin(), xy[i].end());
            r.area = -r.area;
        }
    }

    // Outer rings by area, largest first (equal areas in ring order), each with its holes.
    std::vector<size_t> outers;
    for (size_t i = 0; i < xy.size(); ++i)
        if (!loops[i].isIsland)
            outers.push_back(i);
    std::stable_sort(outers.begin(), outers.end(), [&](size_t a, size_t b) {
        return std::fabs(loops[a].area) > std::fabs(loops[b].area);
    });
    const std::vector<std::vector<size_t>> children = childrenOf(loops);
    TpolyXyValues rings = std::move(xy);
    xy.clear();
    xy.reserve(rings.size());
    for (const size_t o : outers) {
        xy.push_back(std::move(rings[o]));
        for (const size_t h : children[o])
            xy.push_back(std::move(rings[h]));
    }
}

// --- Ring nesting ---

namespace {

// Which nested rings become polygons: those without a parent or with children, every ring, or
// those at an even depth.
enum class TnestKeep { outerOrParent, every, evenDepth };

// The rings are copied from `xy`, or taken from `owned` when that is given (`xy` is then unused).
void nestRings(TlineMan& lm, const TpolyXyValues& xy, TpolyXyValues* owned,
               TpolyPolyXYvalues& polys, TnestKeep keep) {
    polys.clear();
    const auto takeRings = [&] { return owned ? TpolyXyValues(std::move(*owned)) : xy; };
    const std::size_t count = (owned ? *owned : xy).size();
    if (count == 0)
        return;
    if (count == 1) {
        // One ring nests in nothing: it is only closed and turned clockwise. Most polygons are
        // such, so this skips the procedure label, which costs more than the work itself.
        try {
            TpolyXyValues rings = takeRings();
            lm.closeLoop(rings[0]);
            if (lm.area(rings[0]) < 0)
                std::reverse(rings[0].begin(), rings[0].end());
            polys.push_back(std::move(rings));
        } catch (const std::exception& e) {
            lm.log(std::string("ParentPolys error: ") + e.what());
        }
        return;
    }
    lm.setproc("ParentPolys");
    try {
        lm.seterr("a");
        TpolyXyValues rings = takeRings();
        for (Txyvalues& ring : rings)
            lm.closeLoop(ring);

        lm.seterr("b");
        std::vector<looprec> loops(rings.size());
        for (size_t i = 0; i < rings.size(); ++i) {
            looprec& r = loops[i];
            lm.bounds(r.minx, r.miny, r.maxx, r.maxy, rings[i]);
            r.area = lm.area(rings[i]);
        }

        // Test point: a point of the boundary that is no vertex, 0.12345 of the way along the
        // first segment whose x increases. A ring without such a segment has no test point and
        // so no parent.
        lm.seterr("c");
        std::vector<char> hasTestPoint(rings.size(), 0);
        Txyvalues testPoint(rings.size());
        for (size_t i = 0; i < rings.size(); ++i) {
            const Txyvalues& ring = rings[i];
            for (size_t f = 0; f + 1 < ring.size(); ++f) {
                if (ring[f].x < ring[f + 1].x) {
                    testPoint[i] = {ring[f].x + (ring[f + 1].x - ring[f].x) * 0.12345,
                                    ring[f].y + (ring[f + 1].y - ring[f].y) * 0.12345};
                    hasTestPoint[i] = 1;
                    break;
                }
            }
        }

        lm.seterr("d");
        findParents(lm, rings, loops, testPoint, hasTestPoint);
        for (const looprec& r : loops)
            if (r.parent >= 0)
                loops[static_cast<size_t>(r.parent)].hasChildren = true;
        const std::vector<std::vector<size_t>> children = childrenOf(loops);
        // Only the even-depth grouping reads the depths.
        const std::vector<int32_t> depth =
            keep == TnestKeep::evenDepth ? depthsOf(loops) : std::vector<int32_t>{};

        lm.seterr("e");
        for (size_t i = 0; i < rings.size(); ++i) {
            const looprec& r = loops[i];
            const bool kept =
                keep == TnestKeep::every ||
                (keep == TnestKeep::outerOrParent && (r.parent < 0 || r.hasChildren)) ||
                (keep == TnestKeep::evenDepth && depth[i] % 2 == 0);
            if (!kept)
                continue;
            TpolyXyValues polygon;
            polygon.reserve(1 + children[i].size());
            polygon.push_back(rings[i]);
            if (r.area < 0)
                std::reverse(polygon[0].begin(), polygon[0].end());
            for (const size_t j : children[i]) {
                polygon.push_back(rings[j]);
                if (loops[j].area > 0)
                    std::reverse(polygon.back().begin(), polygon.back().end());
            }
            polys.push_back(std::move(polygon));
        }
    } catch (const std::exception&) {
        lm.log("ParentPolys error: " + lm.ferr);
    }
    lm.setproc("");
}

} // namespace

void TlineMan::ParentPolys(const TpolyXyValues& xy, TpolyPolyXYvalues& polys) {
    ParentPolys(xy, polys, true);
}

void TlineMan::ParentPolys(const TpolyXyValues& xy, TpolyPolyXYvalues& polys,
                           bool saveInnerIslands) {
    nestRings(*this, xy, nullptr, polys,
              saveInnerIslands ? TnestKeep::every : TnestKeep::outerOrParent);
}

void NestedPolys(TlineMan& lm, const TpolyXyValues& xy, TpolyPolyXYvalues& polys) {
    nestRings(lm, xy, nullptr, polys, TnestKeep::evenDepth);
}

void NestedPolys(TlineMan& lm, TpolyXyValues&& xy, TpolyPolyXYvalues& polys) {
    nestRings(lm, xy, &xy, polys, TnestKeep::evenDepth);
}

// --- Stitching ---
//
// Vocabulary: the line being extended is the current line; a line meets another at an end when
// both coordinates of the two end points differ by less than snap. A candidate is another line
// of two or more points that meets the current line's first (start candidate) or last point
// (end candidate). Lines before the current one in the list are finished: they count as
// candidates, so that a junction of three lines stays a junction whichever line comes first,
// but they are never absorbed, so no point is used twice.

namespace {

// A line that grows at both ends. Its points are buf[head ..]; the room before head takes the
// points put in front. dups counts neighbours that are exactly equal, so that the whole-line
// clean-up a join in front needs is only made when there is something to clean.
class TgrowingLine {
public:
    void take(Txyvalues&& xy) {
        buf_ = std::move(xy);
        head_ = 0;
        dups_ = 0;
        for (size_t i = 1; i < buf_.size(); ++i)
            if (buf_[i] == buf_[i - 1])
                ++dups_;
    }
    // Gives the points back; the room in front is removed in place, without allocating.
    Txyvalues release() {
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
        return std::move(buf_);
    }
    [[nodiscard]] bool empty() const { return buf_.size() == head_; }
    [[nodiscard]] const xyrec& front() const { return buf_[head_]; }
    [[nodiscard]] const xyrec& back() const { return buf_.back(); }

    // Puts b (reversed when asked) in front of the line and leaves no point of the whole line
    // repeating its neighbour exactly.
    void prepend(const Txyvalues& b, bool reverse) {
        if (dups_ > 0) {
            const auto first = buf_.begin() + static_cast<std::ptrdiff_t>(head_);
            buf_.erase(std::unique(first, buf_.end()), buf_.end());
            dups_ = 0;
        }
        if (head_ < b.size()) {
            // Room for this join and as many points again as the line holds.
            const size_t n = buf_.size() - head_;
            const size_t room = b.size() + n;
            Txyvalues grown;
            grown.reserve(room + n);
            grown.resize(room);
            grown.insert(grown.end(), buf_.begin() + static_cast<std::ptrdiff_t>(head_),
                         buf_.end());
            buf_ = std::move(grown);
            head_ = room;
        }
        // b's points are placed from the one next to the line outwards: b's last point when it
        // keeps its direction, its first when reversed.
        const auto place = [&](const xyrec& p) {
            if (!(p == buf_[head_]))
                buf_[--head_] = p;
        };
        if (reverse)
            std::for_each(b.begin(), b.end(), place);
        else
            std::for_each(b.rbegin(), b.rend(), place);
    }
    // Appends b (reversed when asked), without its first point when that equals the line's last
    // point exactly.
    void append(const Txyvalues& b, bool reverse) {
        reserveFor(b.size());
        const auto add = [&](const xyrec& p, bool first) {
            if (p == buf_.back()) {
                if (first)
                    return;
                ++dups_;
            }
            buf_.push_back(p);
        };
        bool first = true;
        if (reverse && b.size() > 1) {
            for (auto it = b.rbegin(); it != b.rend(); ++it, first = false)
                add(*it, first);
        } else {
            for (auto it = b.begin(); it != b.end(); ++it, first = false)
                add(*it, first);
        }
    }
    void setBack(const xyrec& p) {
        if (buf_.size() - head_ >= 2) {
            const xyrec& before = buf_[buf_.size() - 2];
            if (before == buf_.back())
                --dups_;
            if (before == p)
                ++dups_;
        }
        buf_.back() = p;
    }
    void pushBack(const xyrec& p) {
        reserveFor(1);
        if (p == buf_.back())
            ++dups_;
        buf_.push_back(p);
    }

private:
    // Capacity grows geometrically, so appending piece by piece stays linear.
    void reserveFor(size_t more) {
        const size_t need = buf_.size() + more;
        if (need > buf_.capacity())
            buf_.reserve(std::max(need, 2 * buf_.capacity()));
    }

    Txyvalues buf_;
    size_t head_ = 0;
    size_t dups_ = 0;
};

// The end points of the lines in a hash grid of cells of the snap size: two points that meet lie
// in the same or in neighbouring cells. An entry names a line, which end, and the line's version
// when it was made; a line that changes gets a new version, so its old entries are passed over.
class TendIndex {
public:
    explicit TendIndex(double snap) : snap_(snap) {}

    void add(int32_t line, uint32_t version, bool last, const xyrec& p) {
        const double cx = std::floor(p.x / snap_);
        const double cy = std::floor(p.y / snap_);
        if (std::isnan(cx) || std::isnan(cy))
            return; // meets nothing
        const Tcell cell{clampCell(cx), clampCell(cy)};
        const auto it = heads_.try_emplace(cell, -1).first;
        entries_.push_back({line, version, last, it->second});
        it->second = toIndex(entries_.size() - 1);
    }

    // Calls f(line, version, last) for every entry in the cells around p.
    template <class F> void around(const xyrec& p, F f) const {
        const double cx = std::floor(p.x / snap_);
        const double cy = std::floor(p.y / snap_);
        if (std::isnan(cx) || std::isnan(cy))
            return;
        const int64_t x = clampCell(cx);
        const int64_t y = clampCell(cy);
        for (int64_t i = x - 1; i <= x + 1; ++i) {
            for (int64_t j = y - 1; j <= y + 1; ++j) {
                const auto it = heads_.find(Tcell{i, j});
                if (it == heads_.end())
                    continue;
                for (int32_t e = it->second; e >= 0;) {
                    const Tentry& entry = entries_[static_cast<size_t>(e)];
                    if (!f(entry.line, entry.version, entry.last))
                        return;
                    e = entry.next;
                }
            }
        }
    }

private:
    struct Tcell {
        int64_t x;
        int64_t y;
        friend bool operator==(const Tcell&, const Tcell&) = default;
    };
    struct TcellHash {
        size_t operator()(const Tcell& c) const {
            uint64_t h = static_cast<uint64_t>(c.x) * 0x9E3779B97F4A7C15ull;
            h ^= static_cast<uint64_t>(c.y) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
            h ^= h >> 31;
            return static_cast<size_t>(h * 0xBF58476D1CE4E5B9ull);
        }
    };
    struct Tentry {
        int32_t line;
        uint32_t version;
        bool last;
        int32_t next;
    };

    // Cells far out share the outermost cell; the exact test sorts them out.
    static int64_t clampCell(double c) {
        constexpr double limit = 4611686018427387904.0; // 2^62
        return static_cast<int64_t>(std::clamp(c, -limit, limit));
    }

    double snap_;
    std::unordered_map<Tcell, int32_t, TcellHash> heads_;
    std::vector<Tentry> entries_;
};

class Tstitcher {
public:
    Tstitcher(TpolyXyValues& lines, int32_t option, double minx, double miny, double maxx,
              double maxy, double snap)
        : lines_(lines), option_(option), minx_(minx), miny_(miny), maxx_(maxx), maxy_(maxy),
          snap_(snap), index_(snap) {}

    // Stitches every line in turn. May throw; the list is then still whole (see finish).
    void run() {
        const size_t n = lines_.size();
        version_.assign(n, 0);
        for (size_t j = 0; j < n; ++j)
            indexEnds(j);
        for (current_ = 0; current_ < n; ++current_) {
            if (lines_[current_].empty())
                continue; // absorbed
            if (current_ + 1 < n)
                extend();
            ++version_[current_];
            indexEnds(current_);
        }
    }

    // Puts a line that was being extended back in its place and keeps the non-empty lines in
    // list order: the finished ones, the current one and the ones not yet reached.
    void finish() {
        if (working_) {
            lines_[current_] = work_.release();
            working_ = false;
        }
        erase_if(lines_, [](const Txyvalues& xy) { return xy.empty(); });
    }

private:
    // Whether a point a of the current line meets a point b: both coordinates strictly within
    // snap, and a in the part of the plane where the option allows joins.
    [[nodiscard]] bool meets(const xyrec& a, const xyrec& b) const {
        return mayJoinAt(a) && std::fabs(a.x - b.x) < snap_ && std::fabs(a.y - b.y) < snap_;
    }
    [[nodiscard]] bool mayJoinAt(const xyrec& a) const {
        switch (option_) {
        case 1:
            return !(std::fabs(a.x - minx_) < snap_ || std::fabs(a.x - maxx_) < snap_ ||
                     std::fabs(a.y - miny_) < snap_ || std::fabs(a.y - maxy_) < snap_);
        case 2:
            return std::fabs(a.x - minx_) <= snap_;
        case 3:
            return std::fabs(a.y - miny_) <= snap_;
        default:
            return true;
        }
    }
    // With an edge option, only lines with an end on the edge are extended.
    [[nodiscard]] bool passesFilter() const {
        switch (option_) {
        case 2:
            return std::fabs(work_.front().x - minx_) <= snap_ ||
                   std::fabs(work_.back().x - minx_) <= snap_;
        case 3:
            return std::fabs(work_.front().y - miny_) <= snap_ ||
                   std::fabs(work_.back().y - miny_) <= snap_;
        default:
            return true;
        }
    }

    void indexEnds(size_t j) {
        const Txyvalues& xy = lines_[j];
        if (xy.size() < 2 || !(snap_ > 0))
            return; // with no snap nothing meets
        index_.add(toIndex(j), version_[j], false, xy.front());
        index_.add(toIndex(j), version_[j], true, xy.back());
    }

    // The lines other than the current one that meet point a: found holds the first one and
    // count how many there are, counting to two at most.
    void candidates(const xyrec& a, size_t& found, int32_t& count) const {
        count = 0;
        if (!mayJoinAt(a))
            return;
        index_.around(a, [&](int32_t line, uint32_t version, bool last) {
            const size_t j = static_cast<size_t>(line);
            if (j == current_ || version != version_[j] || (count == 1 && j == found))
                return true;
            const Txyvalues& xy = lines_[j];
            if (!meets(a, last ? xy.back() : xy.front()))
                return true;
            if (count == 0)
                found = j;
            ++count;
            return count < 2;
        });
    }

    // Closes the current line when its ends meet: a last point within the equality tolerance of
    // the first becomes the first point exactly, a farther one gets the first point after it.
    bool closeIfEndsMeet() {
        const xyrec first = work_.front();
        const xyrec last = work_.back();
        if (!meets(first, last))
            return false;
        if (trig->getdistance(first.x, first.y, last.x, last.y) <= trig->equality)
            work_.setBack(first);
        else
            work_.pushBack(first);
        return true;
    }

    void extend() {
        work_.take(std::move(lines_[current_]));
        working_ = true;
        while (passesFilter() && !closeIfEndsMeet()) {
            size_t atStart = 0;
            size_t atEnd = 0;
            int32_t startCount = 0;
            int32_t endCount = 0;
            candidates(work_.front(), atStart, startCount);
            candidates(work_.back(), atEnd, endCount);
            // A finished line is never absorbed; a start blocked by one leaves the end free.
            const bool joinStart = startCount == 1 && atStart > current_;
            const bool joinEnd = !joinStart && endCount == 1 && atEnd > current_;
            if (!joinStart && !joinEnd)
                break;
            const size_t j = joinStart ? atStart : atEnd;
            const Txyvalues& piece = lines_[j];
            if (joinStart)
                work_.prepend(piece, !meets(work_.front(), piece.back()));
            else
                work_.append(piece, meets(work_.back(), piece.back()));
            Txyvalues().swap(lines_[j]);
            ++version_[j];
            if (closeIfEndsMeet())
                break;
        }
        lines_[current_] = work_.release();
        working_ = false;
    }

    TpolyXyValues& lines_;
    const int32_t option_;
    const double minx_;
    const double miny_;
    const double maxx_;
    const double maxy_;
    const double snap_;
    TendIndex index_;
    std::vector<uint32_t> version_;
    size_t current_ = 0;
    TgrowingLine work_;
    bool working_ = false;
};

} // namespace

void TlineMan::doStitchLines(TpolyXyValues& lines, int32_t option, double minx, double miny,
                             double maxx, double maxy, double snap) {
    if (lines.size() < 2)
        return;
    // Making the stitcher allocates nothing: every allocation happens inside the guard.
    Tstitcher stitcher(lines, option, minx, miny, maxx, maxy, snap);
    try {
        stitcher.run();
    } catch (const std::exception&) {
        r_base::yo("Stitch lines error");
    }
    stitcher.finish();
}

void TlineMan::StitchLines(TpolyXyValues& lines, double snap) {
    doStitchLines(lines, 0, 0, 0, 0, 0, snap);
}

void TlineMan::StitchLines(TpolyXyValues& lines) {
    doStitchLines(lines, 0, 0, 0, 0, 0, trig->equality);
}

void TlineMan::StitchLines(TpolyXyValues& lines, double minx, double miny, double maxx, double maxy,
                           double snap) {
    doStitchLines(lines, 1, minx, miny, maxx, maxy, snap);
}

void TlineMan::StitchLinesOnXedge(TpolyXyValues& lines, double x, double snap) {
    doStitchLines(lines, 2, x, 0, 0, 0, snap);
}

void TlineMan::StitchLinesOnYedge(TpolyXyValues& lines, double y, double snap) {
    doStitchLines(lines, 3, 0, y, 0, 0, snap);
}

} // namespace qv
