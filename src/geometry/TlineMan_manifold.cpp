// Partitioning a region into polygons along chains (manifold making).
//
// Vocabulary: the region is a ring or a polygon; a chain is an open line that cuts the region (or
// a piece already cut from it) in two, or a closed line that becomes a ring. An open chain is
// placed by the middle of its first segment: the first piece that holds that point is the one it
// cuts, and it cuts only when its two ends lie on the piece's rings. A chain that touches the
// region's boundary between its ends cuts as the parts on either side of the touch.

#include "geometry/TCutLoop.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <numbers>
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
void addRing(TlineMan& lm, TpolyPolyXYvalues& results, const Txyvalues& ring) {
    size_t k = 0;
    while (k < results.size() && !lm.inPolygon(ring[0].x, ring[0].y, results[k]))
        ++k;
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
            for (size_t k = 0; k < loops.size(); ++k) {
                if (!inLoop(mid.x, mid.y, loops[k]))
                    continue;
                // A chain that does not cut its loop leaves it as it was.
                if (cutter.cut(loops[k], trimToRings(*this, chain, {loops[k]}))) {
                    loops[k] = cutter.a;
                    loops.push_back(cutter.b);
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
    try {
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
            for (size_t k = 0; k < results.size(); ++k) {
                if (!inPolygon(mid.x, mid.y, results[k]))
                    continue;
                if (cutter.cut(results[k], trimToRings(*this, chain, results[k]))) {
                    results.erase(results.begin() + static_cast<std::ptrdiff_t>(k));
                    for (TpolyXyValues& piece : cutter.results)
                        results.push_back(std::move(piece));
                }
                break;
            }
        }
        // Closed chains after the cuts, largest first, so that nested rings nest.
        std::stable_sort(rings.begin(), rings.end(),
                         [](const auto& p, const auto& q) { return p.first > q.first; });
        for (const auto& [size, ring] : rings)
            addRing(*this, results, *ring);
    } catch (const std::exception&) {
        log("MakeManifold (polys) error: " + ferr);
    }
    setproc("");
}

} // namespace qv
