// Partitioning a region into polygons along chains (manifold making).
//
// Vocabulary: the region is a ring or a polygon; a chain is an open line that cuts the region (or
// a piece already cut from it) in two, or a closed line that becomes a ring. An open chain is
// placed by the middle of its first segment: the first piece that holds that point is the one it
// cuts, and it cuts only when its two ends lie on the piece's rings. A chain that touches the
// region's boundary between its ends cuts as the parts on either side of the touch.

#include "geometry/TCutLoop.h"
#include "geometry/TboxTree.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

namespace qv {

namespace {

// The middle of the first segment, where an open chain is placed.
xyrec placingPoint(const Txyvalues& chain) {
    return {(chain[0].x + chain[1].x) / 2, (chain[0].y + chain[1].y) / 2};
}

// The chain as it cuts the piece with these rings. A chain drawn across the piece usually runs
// beyond its boundary; an end that does not lie on a ring is brought back to the crossing with a
// ring nearest to the placing point on its side (the placing point is at position 0.5). A chain
// whose ends lie on the rings, or that crosses no ring on the side of a loose end, comes back as
// it is.
Txyvalues trimToRings(TlineMan& lm, const Txyvalues& chain, const TpolyXyValues& rings) {
    const double snap = trig->equality;
    const xyrec& s = chain.front();
    const xyrec& e = chain.back();
    const bool startOn = lm.PointOnLine(s.x, s.y, snap, rings);
    const bool endOn = lm.PointOnLine(e.x, e.y, snap, rings);
    if (startOn && endOn)
        return chain;
    const double last = static_cast<double>(chain.size() - 1);
    double lower = 0;
    double upper = last;
    Tdlist onChain;
    Tdlist onRing;
    for (const Txyvalues& ring : rings) {
        if (!lm.linescross(chain, ring, onChain, onRing))
            continue;
        for (const double p : onChain) {
            if (!startOn && p < 0.5)
                lower = std::max(lower, p);
            if (!endOn && p > 0.5)
                upper = std::min(upper, p);
        }
    }
    if (lower == 0 && upper == last)
        return chain;
    Txyvalues part;
    if (!lm.extract(part, chain, lower, upper))
        return chain;
    return part;
}

// The open chains as they cut: a chain that touches the region's rings at an inner vertex is two
// cuts that meet there, so it is split at every such vertex; kept whole, it would bound a piece
// that pinches at that point. Closed chains and chains of fewer than two points stay as given.
TpolyXyValues splitAtTouches(TlineMan& lm, const TpolyXyValues& chains,
                             const TpolyXyValues& rings) {
    const double snap = trig->equality;
    TpolyXyValues out;
    out.reserve(chains.size());
    for (const Txyvalues& chain : chains) {
        if (chain.size() < 3 || lm.closed(chain)) {
            out.push_back(chain);
            continue;
        }
        Txyvalues part{chain[0]};
        for (size_t i = 1; i < chain.size(); ++i) {
            part.push_back(chain[i]);
            if (i + 1 < chain.size() && lm.PointOnLine(chain[i].x, chain[i].y, snap, rings)) {
                out.push_back(std::move(part));
                part = Txyvalues{chain[i]};
            }
        }
        out.push_back(std::move(part));
    }
    return out;
}

// The pieces made so far, found by a point. A piece holds a point only inside its outer ring,
// and a point outside the box of a closed ring (grown by the tolerance and a little more for
// rounding) is outside the ring: the upward ray from it crosses the ring an even number of times
// or not at all. Chains cut pieces as they go and a packed tree cannot change, so the boxes sit
// in trees of doubling size, a full tree being rebuilt into the next larger one as in a binary
// counter, and a piece that changes is given a new version that makes its old entries stale.
// Pieces whose outer ring is not closed or has a coordinate that is not a number are asked every
// time.
class TpieceIndex {
public:
    // Piece `id` has this outer ring now; an empty ring leaves it out (it holds no point).
    void set(size_t id, const Txyvalues& ring) {
        if (id >= version_.size()) {
            version_.resize(id + 1, 0);
            always_.resize(id + 1, false);
            hasRing_.resize(id + 1, false);
        }
        const uint32_t v = ++version_[id];
        always_[id] = false;
        hasRing_[id] = !ring.empty();
        if (ring.empty())
            return;
        boxrec box{};
        if (!boxOf(ring, box)) {
            always_[id] = true;
            alwaysIds_.push_back(id);
            return;
        }
        std::vector<entry> carry{{id, v, box}};
        for (size_t k = 0;; ++k) {
            if (k == trees_.size())
                trees_.emplace_back();
            tree& t = trees_[k];
            if (t.entries.empty()) {
                t.entries = std::move(carry);
                std::vector<boxrec> boxes;
                boxes.reserve(t.entries.size());
                for (const entry& e : t.entries)
                    boxes.push_back(e.box);
                t.index = TboxTree(boxes);
                return;
            }
            for (const entry& e : t.entries)
                if (live(e))
                    carry.push_back(e);
            t.entries.clear();
            t.index = TboxTree();
        }
    }

    void remove(size_t id) {
        if (id < version_.size()) {
            ++version_[id];
            always_[id] = false;
            hasRing_[id] = false;
        }
    }

    // Replaces out by the pieces that may hold (x, y), ascending; by every piece that has a
    // ring when the boxes are not to be used.
    void holding(double x, double y, std::vector<size_t>& out, bool useBoxes) {
        out.clear();
        if (!useBoxes) {
            for (size_t id = 0; id < version_.size(); ++id)
                if (hasRing_[id])
                    out.push_back(id);
            return;
        }
        const boxrec at = makeBox(x, y, x, y);
        for (const tree& t : trees_) {
            if (t.entries.empty())
                continue;
            t.index.query(at, hits_);
            for (const int32_t h : hits_) {
                const entry& e = t.entries[static_cast<size_t>(h)];
                if (live(e))
                    out.push_back(e.id);
            }
        }
        std::erase_if(alwaysIds_, [this](size_t id) { return !always_[id]; });
        out.insert(out.end(), alwaysIds_.begin(), alwaysIds_.end());
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
    }

private:
    struct entry {
        size_t id;
        uint32_t version;
        boxrec box;
    };
    struct tree {
        std::vector<entry> entries;
        TboxTree index;
    };

    [[nodiscard]] bool live(const entry& e) const { return version_[e.id] == e.version; }

    // The grown box of a closed ring; false for one that is not closed or not a number.
    static bool boxOf(const Txyvalues& ring, boxrec& box) {
        const xyrec& f = ring.front();
        const xyrec& l = ring.back();
        if (!(f.x == l.x && f.y == l.y))
            return false;
        double x1 = f.x, y1 = f.y, x2 = f.x, y2 = f.y;
        for (const xyrec& p : ring) {
            if (std::isnan(p.x) || std::isnan(p.y))
                return false;
            x1 = std::min(x1, p.x);
            y1 = std::min(y1, p.y);
            x2 = std::max(x2, p.x);
            y2 = std::max(y2, p.y);
        }
        const double margin =
            std::fabs(trig->equality) +
            (std::fabs(x1) + std::fabs(x2) + std::fabs(y1) + std::fabs(y2)) * 0x1p-40;
        if (std::isnan(margin))
            return false;
        box = makeBox(x1 - margin, y1 - margin, x2 + margin, y2 + margin);
        return true;
    }

    std::vector<tree> trees_;
    std::vector<uint32_t> version_;
    std::vector<bool> always_;
    std::vector<bool> hasRing_;
    std::vector<size_t> alwaysIds_;
    std::vector<int32_t> hits_;
};

// The closed ring turned to run clockwise (area >= 0) or anticlockwise.
Txyvalues oriented(TlineMan& lm, const Txyvalues& ring, bool clockwise) {
    Txyvalues r = ring;
    if ((lm.area(r) >= 0) != clockwise)
        std::reverse(r.begin(), r.end());
    return r;
}

// A closed chain in the polygon form: it becomes a hole of the first polygon that holds its first
// point and a polygon of its own, which takes over the holes of that polygon lying inside it.
// Chains come largest first, so a ring inside an earlier one finds the earlier one's polygon.
// The polygons are found through the boxes of their outer rings (index, which follows results);
// the host keeps its outer ring, so only the new polygon is added to the index.
void addRing(TlineMan& lm, TpolyPolyXYvalues& results, TpieceIndex& index,
             std::vector<size_t>& candidates, const Txyvalues& ring) {
    index.holding(ring[0].x, ring[0].y, candidates, lm.manifoldIndex);
    size_t k = results.size();
    for (const size_t c : candidates) {
        if (lm.inPolygon(ring[0].x, ring[0].y, results[c])) {
            k = c;
            break;
        }
    }
    if (k == results.size())
        return;
    TpolyXyValues own{oriented(lm, ring, true)};
    TpolyXyValues& host = results[k];
    TpolyXyValues kept;
    kept.reserve(host.size() + 1);
    for (size_t h = 0; h < host.size(); ++h) {
        const bool inside =
            h > 0 && !host[h].empty() && lm.inLoop(host[h][0].x, host[h][0].y, own[0]);
        (inside ? own : kept).push_back(std::move(host[h]));
    }
    kept.push_back(oriented(lm, ring, false));
    host = std::move(kept);
    index.set(results.size(), own[0]);
    results.push_back(std::move(own));
}

} // namespace

void TlineMan::MakeManifold(double x1, double y1, double x2, double y2, const TpolyXyValues& chains,
                            TpolyPolyXYvalues& results) {
    const Txyvalues edge{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}};
    MakeManifold(edge, chains, results);
}

void TlineMan::MakeManifold(double centrex, double centreY, double xRadius, double yRadius,
                            int32_t ellipseSteps, const TpolyXyValues& chains,
                            TpolyPolyXYvalues& results) {
    results.clear();
    if (ellipseSteps < 1)
        return;
    Txyvalues edge;
    edge.reserve(static_cast<size_t>(ellipseSteps) + 1);
    const double step = 2 * std::numbers::pi / ellipseSteps;
    for (int32_t k = 0; k < ellipseSteps; ++k) {
        const double angle = k * step;
        edge.push_back({centrex + xRadius * std::sin(angle), centreY + yRadius * std::cos(angle)});
    }
    // The full turn lands on the first point again; it is repeated exactly so the ring closes.
    edge.push_back(edge.front());
    MakeManifold(edge, chains, results);
}

void TlineMan::MakeManifold(const Txyvalues& edge, const TpolyXyValues& chains,
                            TpolyPolyXYvalues& results) {
    results.clear();
    if (chains.empty())
        return;
    setproc("MakeManifold");
    try {
        seterr("a");
        TpolyXyValues loops{edge};
        // The loops are found by the placing points through their boxes, in loop order.
        TpieceIndex index;
        index.set(0, edge);
        std::vector<size_t> candidates;
        TCutLoop cutter(*this);
        std::vector<const Txyvalues*> rings;
        const TpolyXyValues cuts = splitAtTouches(*this, chains, loops);
        seterr("b");
        for (const Txyvalues& chain : cuts) {
            if (closed(chain)) {
                // A closed chain of fewer than four points encloses nothing.
                if (chain.size() >= 4)
                    rings.push_back(&chain);
                continue;
            }
            if (chain.size() < 2)
                continue;
            const xyrec mid = placingPoint(chain);
            index.holding(mid.x, mid.y, candidates, manifoldIndex);
            for (const size_t k : candidates) {
                if (!inLoop(mid.x, mid.y, loops[k]))
                    continue;
                // A chain that does not cut its loop leaves it as it was.
                if (cutter.cut(loops[k], trimToRings(*this, chain, {loops[k]}))) {
                    loops[k] = cutter.a;
                    index.set(k, loops[k]);
                    loops.push_back(cutter.b);
                    index.set(loops.size() - 1, loops.back());
                }
                break;
            }
        }
        seterr("c");
        for (const Txyvalues* ring : rings)
            loops.push_back(*ring);
        seterr("d");
        ParentPolys(loops, results, true);
    } catch (const std::exception&) {
        log("MakeManifold error: " + ferr);
    }
    setproc("");
}

void TlineMan::MakeManifold(const TpolyXyValues& poly, const TpolyXyValues& chains,
                            TpolyPolyXYvalues& results) {
    results.clear();
    results.push_back(poly);
    if (chains.empty())
        return;
    setproc("MakeManifold (polys)");
    // The polygons in the order of the results: a polygon that is cut leaves its place empty and
    // its pieces go to the end. They are found by the placing points through the boxes of their
    // outer rings.
    std::vector<std::optional<TpolyXyValues>> slots;
    slots.emplace_back(std::move(results[0]));
    results.clear();
    const auto collect = [&] {
        for (std::optional<TpolyXyValues>& slot : slots)
            if (slot)
                results.push_back(std::move(*slot));
        slots.clear();
    };
    try {
        TpieceIndex index;
        index.set(0, poly.empty() ? Txyvalues{} : poly[0]);
        std::vector<size_t> candidates;
        TCutPoly cutter(*this);
        std::vector<std::pair<double, const Txyvalues*>> rings;
        const TpolyXyValues cuts = splitAtTouches(*this, chains, poly);
        for (const Txyvalues& chain : cuts) {
            if (closed(chain)) {
                if (chain.size() >= 4)
                    rings.emplace_back(std::fabs(area(chain)), &chain);
                continue;
            }
            if (chain.size() < 2)
                continue;
            const xyrec mid = placingPoint(chain);
            index.holding(mid.x, mid.y, candidates, manifoldIndex);
            for (const size_t k : candidates) {
                TpolyXyValues& host = *slots[k];
                if (!inPolygon(mid.x, mid.y, host))
                    continue;
                if (cutter.cut(host, trimToRings(*this, chain, host))) {
                    slots[k].reset();
                    index.remove(k);
                    for (TpolyXyValues& piece : cutter.results) {
                        index.set(slots.size(), piece.empty() ? Txyvalues{} : piece[0]);
                        slots.emplace_back(std::move(piece));
                    }
                }
                break;
            }
        }
        collect();
        // Closed chains after the cuts, largest first, so that nested rings nest.
        std::stable_sort(rings.begin(), rings.end(),
                         [](const auto& p, const auto& q) { return p.first > q.first; });
        TpieceIndex placed;
        for (size_t k = 0; k < results.size(); ++k)
            placed.set(k, results[k].empty() ? Txyvalues{} : results[k][0]);
        for (const auto& [size, ring] : rings)
            addRing(*this, results, placed, candidates, *ring);
    } catch (const std::exception&) {
        collect();
        log("MakeManifold (polys) error: " + ferr);
    }
    setproc("");
}

} // namespace qv
