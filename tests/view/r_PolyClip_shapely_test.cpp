// The overlay engine's edits against GEOS, asked through shapely in one batch: random polygons
// with holes, blocks of jittered grids, polygons touching at one and at several points, disjoint
// polygons with holes, near-identical copies and shapes placed on an edge or a vertex, each pair
// at the origin and at British National Grid coordinates. Every edit must give GEOS's answer by
// area (within 1e-6 of the two operands' areas) and by Hausdorff distance within the engine's
// tolerance, trig's equality, once slivers thinner than it are set aside; the polygons it leaves
// must not overlap, and each must be valid.

#include "support/ShapelyBatch.h"
#include "support/Wkt.h"
#include "topology/TopologyFixture.h"

#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "view/TpolyAdd.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace qv::r_PolyClip_shapely_test {
namespace {

using test::reversed;
using test::TopologyFixture;
using test::TshapelyBatch;
using test::wkt::collectionWkt;
using test::wkt::polygonWkt;

struct Pair {
    std::string name;
    TpolyXyValues a, b;
};

double mm(double v) {
    return std::round(v * 1000) / 1000;
}

// A regular polygon about (cx, cy), clockwise (a shell) or anticlockwise (a hole).
Txyvalues regular(double cx, double cy, double r, int n, double turn, bool clockwise) {
    Txyvalues ring;
    for (int i = 0; i < n; ++i) {
        const double t = (clockwise ? -1 : 1) * 2 * std::numbers::pi * i / n + turn;
        ring.push_back({mm(cx + r * std::cos(t)), mm(cy + r * std::sin(t))});
    }
    ring.push_back(ring.front());
    return ring;
}

// A star-shaped shell of radius about r with up to two holes well inside it.
TpolyXyValues randomShape(std::mt19937& rng, double cx, double cy, double r, int holes) {
    std::uniform_real_distribution<double> jitter(0.6, 1), unit(0, 1);
    const int n = std::uniform_int_distribution<int>(5, 12)(rng);
    Txyvalues shell;
    for (int i = 0; i < n; ++i) {
        const double t = -2 * std::numbers::pi * i / n;
        const double d = r * jitter(rng);
        shell.push_back({mm(cx + d * std::cos(t)), mm(cy + d * std::sin(t))});
    }
    shell.push_back(shell.front());
    TpolyXyValues p{shell};
    // The shell keeps 0.48 r clear about the centre; the holes stay within 0.4 r of it.
    const double at[2][2] = {{holes == 1 ? 0.0 : -0.22, 0}, {0.22, 0}};
    for (int h = 0; h < holes; ++h)
        p.push_back(regular(cx + at[h][0] * r, cy + at[h][1] * r, r * (0.1 + 0.08 * unit(rng)),
                            std::uniform_int_distribution<int>(4, 7)(rng), unit(rng), false));
    return p;
}

TpolyXyValues moved(TpolyXyValues p, double dx, double dy) {
    for (Txyvalues& r : p)
        for (xyrec& v : r)
            v = {v.x + dx, v.y + dy};
    return p;
}

// A quarter turn (k times) and an optional mirror about the origin; rings keep their sense.
TpolyXyValues turned(TpolyXyValues p, int k, bool mirror) {
    for (Txyvalues& r : p) {
        for (xyrec& v : r) {
            for (int i = 0; i < k; ++i)
                v = {-v.y, v.x};
            if (mirror)
                v.x = -v.x;
        }
        if (mirror)
            std::reverse(r.begin(), r.end());
    }
    return p;
}

std::vector<Pair> shapesWithHoles(std::mt19937& rng, int count) {
    std::vector<Pair> out;
    std::uniform_real_distribution<double> centre(0, 30), radius(8, 25);
    for (int i = 0; i < count; ++i)
        out.push_back({"holes " + std::to_string(i),
                       randomShape(rng, centre(rng), centre(rng), radius(rng), i % 3),
                       randomShape(rng, centre(rng), centre(rng), radius(rng), (i + 1) % 3)});
    return out;
}

// Blocks of cells of one jittered grid: rectangles of cells merged, less a rectangle that may
// leave a hole, traced with the interior on the right and turning right at a pinch so that no
// ring touches itself. Pairs from one grid share vertices and whole runs of edges.
class JitteredGrid {
public:
    JitteredGrid(std::mt19937& rng, int n, double side) : n_(n), rng_(rng) {
        std::uniform_real_distribution<double> j(-0.3 * side, 0.3 * side);
        for (int i = 0; i <= n; ++i)
            for (int k = 0; k <= n; ++k)
                pts_.push_back({mm(i * side + j(rng)), mm(k * side + j(rng))});
    }
    // A polygon of one shell, or nothing when the cells fell apart.
    bool shape(TpolyXyValues& out) {
        std::set<std::pair<int, int>> cells;
        std::uniform_int_distribution<int> at(0, n_ - 1);
        const auto block = [&](bool add) {
            int i0 = at(rng_), i1 = at(rng_), k0 = at(rng_), k1 = at(rng_);
            for (int i = std::min(i0, i1); i <= std::max(i0, i1); ++i)
                for (int k = std::min(k0, k1); k <= std::max(k0, k1); ++k)
                    add ? (void)cells.insert({i, k}) : (void)cells.erase({i, k});
        };
        const int blocks = std::uniform_int_distribution<int>(1, 3)(rng_);
        for (int b = 0; b < blocks; ++b)
            block(true);
        if (rng_() % 2)
            block(false);
        return trace(cells, out);
    }

private:
    [[nodiscard]] xyrec at(int i, int k) const {
        return pts_[static_cast<size_t>(i * (n_ + 1) + k)];
    }
    bool trace(const std::set<std::pair<int, int>>& cells, TpolyXyValues& out) const {
        using V = std::pair<int, int>;
        std::multimap<V, V> edges;
        const auto in = [&](int i, int k) { return cells.count({i, k}) > 0; };
        for (const auto& [i, k] : cells) {
            if (!in(i - 1, k))
                edges.insert({{i, k}, {i, k + 1}});
            if (!in(i, k + 1))
                edges.insert({{i, k + 1}, {i + 1, k + 1}});
            if (!in(i + 1, k))
                edges.insert({{i + 1, k + 1}, {i + 1, k}});
            if (!in(i, k - 1))
                edges.insert({{i + 1, k}, {i, k}});
        }
        TpolyXyValues shells, holes;
        while (!edges.empty()) {
            auto e = edges.begin();
            const V start = e->first;
            V from = e->first, to = e->second;
            edges.erase(e);
            Txyvalues ring{at(start.first, start.second)};
            for (;;) {
                ring.push_back(at(to.first, to.second));
                const int dx = to.first - from.first, dy = to.second - from.second;
                // Right, straight on, left: the first that has an edge.
                const V turns[] = {{dy, -dx}, {dx, dy}, {-dy, dx}};
                auto next = edges.end();
                for (const V& t : turns) {
                    auto [lo, hi] = edges.equal_range(to);
                    for (auto it = lo; it != hi && next == edges.end(); ++it)
                        if (it->second == V{to.first + t.first, to.second + t.second})
                            next = it;
                    if (next != edges.end())
                        break;
                }
                if (next == edges.end())
                    break;
                from = next->first;
                to = next->second;
                edges.erase(next);
            }
            (lineman->area(ring) > 0 ? shells : holes).push_back(ring);
        }
        if (shells.size() != 1)
            return false;
        out = shells;
        out.insert(out.end(), holes.begin(), holes.end());
        return true;
    }

    int n_;
    std::mt19937& rng_;
    Txyvalues pts_;
};

std::vector<Pair> jitteredGrids(std::mt19937& rng, int count) {
    std::vector<Pair> out;
    while (static_cast<int>(out.size()) < count) {
        JitteredGrid grid(rng, 6, 10);
        Pair p{"grid " + std::to_string(out.size()), {}, {}};
        if (grid.shape(p.a) && grid.shape(p.b))
            out.push_back(p);
    }
    return out;
}

// A comb whose k teeth end on the straight lower edge of a second polygon (or, with vertices,
// on its vertices, or on the tips of its own downward teeth): k points of contact with gaps
// between them.
std::vector<Pair> touching(std::mt19937& rng, int count) {
    std::vector<Pair> out;
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < count; ++i) {
        const int k = 1 + i % 4;
        const int style = (i / 4) % 3; // 0 on an edge, 1 on vertices, 2 tip to tip
        const double w = mm(10 + 90 * unit(rng)), h = mm(5 + 40 * unit(rng));
        std::vector<double> tips;
        for (int t = 0; t < k; ++t)
            tips.push_back(mm(w * (t + 0.2 + 0.6 * unit(rng)) / k));
        Txyvalues a{{0, 0}, {0, mm(h * (0.5 + 0.4 * unit(rng)))}};
        for (int t = 0; t < k; ++t) {
            a.push_back({tips[static_cast<size_t>(t)], h});
            const double next = t + 1 < k ? tips[static_cast<size_t>(t + 1)] : w;
            a.push_back(
                {mm((tips[static_cast<size_t>(t)] + next) / 2), mm(h * (0.3 + 0.6 * unit(rng)))});
        }
        a.back().x = w;
        a.push_back({w, 0});
        a.push_back({0, 0});
        const double left = -mm(10 * unit(rng)), right = mm(w + 10 * unit(rng));
        const double top = mm(h + 5 + 30 * unit(rng));
        // B's lower edge runs from right to left (the ring is clockwise).
        Txyvalues b{{left, h}, {left, top}, {right, top}, {right, h}};
        for (int t = k; t-- > 0;) {
            const double x = tips[static_cast<size_t>(t)];
            if (style == 1) {
                b.push_back({x, h});
            } else if (style == 2) {
                const double prev = t > 0 ? tips[static_cast<size_t>(t - 1)] : left;
                b.push_back({x, h});
                b.push_back({mm((x + prev) / 2), mm(h + 1 + 3 * unit(rng))});
            }
        }
        b.push_back(b.front());
        const int q = static_cast<int>(rng() % 4);
        const bool mirror = rng() % 2;
        const char* styles[] = {"on an edge", "on vertices", "tip to tip"};
        out.push_back(
            {"touching at " + std::to_string(k) + " " + styles[style] + " " + std::to_string(i),
             turned({a}, q, mirror), turned({b}, q, mirror)});
    }
    return out;
}

// A polygon with holes and a second polygon that shares no area with it: far off, in a hole,
// in a hole on one of its vertices, filling a hole, or in the shell's box but outside it.
std::vector<Pair> disjointWithHoles(std::mt19937& rng, int count) {
    std::vector<Pair> out;
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < count; ++i) {
        const double r = 10 + 40 * unit(rng);
        const TpolyXyValues a = randomShape(rng, 0, 0, r, 1 + i % 2);
        const Txyvalues& hole = a[1];
        double hx = 0, hy = 0, hr = 0;
        for (size_t v = 0; v + 1 < hole.size(); ++v) {
            hx += hole[v].x / static_cast<double>(hole.size() - 1);
            hy += hole[v].y / static_cast<double>(hole.size() - 1);
        }
        hr = std::hypot(hole[0].x - hx, hole[0].y - hy);
        const int kind = i % 5;
        TpolyXyValues b;
        const char* name = "";
        if (kind == 0) {
            b = randomShape(rng, 3 * r, 0.5 * r, r / 2, i % 2);
            name = "far off";
        } else if (kind == 1) {
            b = {regular(hx, hy, hr * 0.4, 5, unit(rng), true)};
            name = "in a hole";
        } else if (kind == 2) {
            // A triangle from the hole's first vertex towards its middle.
            const xyrec v = hole[0];
            const xyrec m{mm(hx + (v.x - hx) * 0.2), mm(hy + (v.y - hy) * 0.2)};
            const xyrec s{mm(m.x + (v.y - hy) * 0.2), mm(m.y - (v.x - hx) * 0.2)};
            b = {{v, m, s, v}};
            if (lineman->area(b) < 0)
                b[0] = reversed(b[0]);
            name = "in a hole on its vertex";
        } else if (kind == 3) {
            b = {reversed(hole)};
            name = "filling a hole";
        } else {
            // Outside the shell between two of its points, within its box.
            const xyrec p = a[0][0], q = a[0][1];
            const xyrec m{(p.x + q.x) / 2, (p.y + q.y) / 2};
            b = {regular(m.x * 1.15, m.y * 1.15, 0.04 * r, 6, unit(rng), true)};
            name = "beside the shell";
        }
        out.push_back({std::string("disjoint ") + name + " " + std::to_string(i), a, b});
    }
    return out;
}

// A polygon and a copy of it moved, or with every vertex moved, by 0.1 micrometre to 5 mm.
std::vector<Pair> nearCopies(std::mt19937& rng, int count) {
    std::vector<Pair> out;
    const double offsets[] = {1e-7, 1e-5, 1e-4, 1e-3, 2e-3, 3e-3, 5e-3};
    std::uniform_real_distribution<double> unit(0, 1), radius(5, 100);
    for (int i = 0; i < count; ++i) {
        const double d = offsets[i % 7];
        const bool rigid = (i / 7) % 2 == 0;
        const TpolyXyValues a = randomShape(rng, 0, 0, radius(rng), i % 3 == 2 ? 1 : 0);
        TpolyXyValues b = a;
        const double t = 2 * std::numbers::pi * unit(rng);
        for (Txyvalues& r : b) {
            for (xyrec& v : r) {
                const double s = rigid ? t : 2 * std::numbers::pi * unit(rng);
                v = {v.x + d * std::cos(s), v.y + d * std::sin(s)};
            }
            r.back() = r.front();
        }
        char what[64];
        std::snprintf(what, sizeof what, "%s by %g m", rigid ? "moved" : "jittered", d);
        out.push_back({std::string("near copy ") + what + " " + std::to_string(i), a, b});
    }
    return out;
}

// A second polygon with one vertex on the middle of an edge of the first, or on one of its
// vertices, placed so that the two overlap.
std::vector<Pair> onEdgeOrVertex(std::mt19937& rng, int count) {
    std::vector<Pair> out;
    std::uniform_real_distribution<double> radius(5, 40);
    for (int i = 0; i < count; ++i) {
        const TpolyXyValues a = randomShape(rng, 0, 0, radius(rng), i % 2);
        const TpolyXyValues b0 = randomShape(rng, 0, 0, radius(rng), 0);
        const size_t e = rng() % (a[0].size() - 1);
        const xyrec p = a[0][e], q = a[0][e + 1];
        const bool onVertex = i % 2 == 1;
        const xyrec target = onVertex ? p : xyrec{(p.x + q.x) / 2, (p.y + q.y) / 2};
        const xyrec from = b0[0][rng() % (b0[0].size() - 1)];
        out.push_back({std::string(onVertex ? "on a vertex " : "on an edge ") + std::to_string(i),
                       a, moved(b0, target.x - from.x, target.y - from.y)});
    }
    return out;
}

// Every family's pairs, about the origin or moved to British National Grid magnitudes (E 530 000,
// N 180 000), where a micrometre is a part in 10^11 of a coordinate.
std::vector<Pair> allPairs(bool atBng) {
    std::mt19937 rng(7307);
    std::vector<Pair> pairs;
    for (auto& family : {shapesWithHoles(rng, 60), jitteredGrids(rng, 60), touching(rng, 48),
                         disjointWithHoles(rng, 30), nearCopies(rng, 84), onEdgeOrVertex(rng, 40)})
        pairs.insert(pairs.end(), family.begin(), family.end());
    if (atBng)
        for (Pair& p : pairs)
            p = {p.name + " at BNG", moved(p.a, 530000, 180000), moved(p.b, 530000, 180000)};
    return pairs;
}

class OverlayAgainstShapely : public TopologyFixture {
protected:
    void SetUp() override {
        TopologyFixture::SetUp();
        batch = std::make_unique<TshapelyBatch>(home->path());
    }

    // One question about an edit's result and what must hold of the answer.
    struct Expect {
        std::string what;
        size_t question = 0;
        double areaTol = 0;
        // Another question whose passing will also do (a result the tolerance leaves open).
        size_t alternative = SIZE_MAX;
    };

    // The polygons of the collection; a ring that is not closed or has fewer than four points
    // fails here and the polygon is left out.
    TpolyPolyXYvalues polygonsOf(TgobArray& g, const std::string& what) {
        TpolyPolyXYvalues polys;
        for (int32_t i = 0; i < g.getcount(); ++i)
            if (g.getItem(i)->obType() == obPolygon)
                polys.push_back(g.getItem(i)->xy);
        return checked(polys, what);
    }
    TpolyPolyXYvalues checked(const TpolyPolyXYvalues& polys, const std::string& what) {
        TpolyPolyXYvalues out;
        for (const TpolyXyValues& p : polys) {
            bool ok = !p.empty();
            for (const Txyvalues& r : p)
                ok = ok && r.size() >= 4 && r.front() == r.back();
            EXPECT_TRUE(ok) << what << ": a ring open or too short " << polygonWkt(p);
            if (ok)
                out.push_back(p);
        }
        return out;
    }
    // Asks how our polygons compare with GEOS's op of the pair.
    void ask(const std::string& what, const std::string& op, const Pair& p,
             const TpolyPolyXYvalues& ours) {
        const size_t q = batch->overlay(op, trig->equality, polygonWkt(p.a), polygonWkt(p.b),
                                        collectionWkt(checked(ours, what)));
        expects.push_back({p.name + ": " + what, q, areaTolerance(p)});
    }
    // Areas agree within 1e-6 of the two operands' areas.
    static double areaTolerance(const Pair& p) {
        return 1e-6 * (std::fabs(lineman->area(p.a)) + std::fabs(lineman->area(p.b)));
    }

    void check(const std::vector<Pair>& pairs);

    std::unique_ptr<TshapelyBatch> batch;
    std::vector<Expect> expects;
    std::vector<std::function<void()>> afterwards;
    TpolyAdd pa;
};

// Each edit of each pair, its questions asked in one batch and the answers checked after.
void OverlayAgainstShapely::check(const std::vector<Pair>& pairs) {
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.name);
        const size_t facts = batch->ask({"facts", polygonWkt(p.a), polygonWkt(p.b)});
        const TpolyXyValues shellB{p.b[0]};
        const Pair cutPair{p.name, p.a, shellB};
        {
            TgobArray g;
            g.add(obPolygon, p.a);
            pa.Erase(g, p.b);
            ask("Erase", "difference", p, polygonsOf(g, "Erase"));
        }
        {
            TgobArray g;
            g.add(obPolygon, p.a);
            pa.AddOverwrite(nullptr, g, p.b);
            ask("AddOverwrite", "union", p, polygonsOf(g, "AddOverwrite"));
            TpolyPolyXYvalues added;
            for (const int32_t i : pa.newPolys)
                added.push_back(g.getItem(i)->xy);
            ask("AddOverwrite's new polygons", "b", p, added);
        }
        {
            // M grows by the shape when they share area, and else stays as it was; a shared area
            // within the tolerance may go either way.
            TgobArray g;
            g.add(obPolygon, p.a);
            pa.AddModify(nullptr, g, true, p.b, 0);
            const TpolyPolyXYvalues m = polygonsOf(g, "AddModify");
            const size_t grown = expects.size();
            ask("AddModify grown", "union", p, m);
            ask("AddModify unchanged", "a", p, m);
            expects[grown].alternative = grown + 1;
            expects[grown + 1].alternative = grown;
            const double tiny = areaTolerance(p);
            afterwards.push_back([this, grown, facts, tiny] {
                const double shared = batch->number(facts, 0);
                if (shared > tiny)
                    expects[grown + 1].question = SIZE_MAX;
                else if (shared == 0)
                    expects[grown].question = SIZE_MAX;
            });
        }
        {
            // A new polygon takes its area from the others.
            TgobArray g;
            g.add(obPolygon, p.a);
            pa.AddModify(nullptr, g, true, p.b, -1);
            ask("AddModify new", "union", p, polygonsOf(g, "AddModify new"));
            TpolyPolyXYvalues last;
            if (g.getcount() > 0)
                last.push_back(g.getItem(g.getcount() - 1)->xy);
            ask("AddModify new polygon", "b", p, last);
        }
        {
            // Joined when GEOS's union is one polygon and they share area or a stretch of
            // boundary; refused when the union falls apart beyond the tolerance. A refused join
            // changes nothing.
            TgobArray g;
            g.add(obPolygon, p.a);
            g.add(obPolygon, p.b);
            g.updateBounds();
            const bool joined = pa.Join(g, 0, 1);
            const int32_t left = g.getcount();
            const bool unchanged = left == 2 && g.getItem(0)->xy == p.a && g.getItem(1)->xy == p.b;
            if (joined)
                ask("Join", "union", p, polygonsOf(g, "Join"));
            const std::string name = p.name;
            const double tiny = areaTolerance(p);
            const double tol = trig->equality;
            afterwards.push_back([this, facts, joined, left, unchanged, name, tiny, tol] {
                const bool onePolygon = batch->number(facts, 1) == 1;
                const bool meet = batch->number(facts, 0) > tiny || batch->number(facts, 3) > tol;
                if (onePolygon && meet) {
                    EXPECT_TRUE(joined) << name << ": Join refused";
                }
                if (!onePolygon && batch->number(facts, 2) > tol) {
                    EXPECT_FALSE(joined) << name << ": Join of a union that is not one polygon";
                }
                if (joined) {
                    EXPECT_EQ(left, 1) << name << ": Join left b";
                } else {
                    EXPECT_TRUE(unchanged) << name << ": a refused Join changed the layer";
                }
            });
        }
        {
            // B's shell as a closed cutting line, the island kept: A in pieces, those inside
            // the loop being A and B's shared area.
            TgobArray g;
            g.add(obPolygon, p.a);
            g.updateBounds();
            pa.retainCutterIsland = true;
            pa.Cutter(g, p.b[0]);
            pa.retainCutterIsland = false;
            const TpolyPolyXYvalues pieces = polygonsOf(g, "Cutter loop");
            ask("Cutter loop", "a", cutPair, pieces);
            TpolyPolyXYvalues inside;
            for (const TpolyXyValues& piece : pieces) {
                double x = 0, y = 0;
                if (lineman->seedPoint(x, y, piece) && lineman->inPolygon(x, y, shellB))
                    inside.push_back(piece);
            }
            ask("Cutter loop inside", "intersection", cutPair, inside);
        }
        {
            // The same ring open: A in pieces along it.
            TgobArray g;
            g.add(obPolygon, p.a);
            g.updateBounds();
            Txyvalues line = p.b[0];
            line.pop_back();
            pa.Cutter(g, line);
            ask("Cutter line", "a", cutPair, polygonsOf(g, "Cutter line"));
        }
        {
            TgobArray g;
            g.add(obPolygon, p.a);
            g.add(obPolygon, p.b);
            g.updateBounds();
            pa.CutWithPoly(g, 1);
            ask("CutWithPoly", "union", p, polygonsOf(g, "CutWithPoly"));
        }
        {
            TgobArray outline;
            outline.add(obPolygon, p.a);
            outline.updateBounds();
            TpolyPolyXYvalues pieces;
            const int32_t code = pa.clipToOutline(outline, p.b, pieces);
            ask("clipToOutline", "intersection", p, pieces);
            // Code 0 says nothing of the shape lies inside.
            const std::string name = p.name;
            const double tiny = areaTolerance(p);
            afterwards.push_back([this, facts, code, name, tiny] {
                const double shared = batch->number(facts, 0);
                if (shared > tiny) {
                    EXPECT_NE(code, 0) << name << ": clipToOutline";
                } else if (shared == 0) {
                    EXPECT_EQ(code, 0) << name << ": clipToOutline";
                }
            });
        }
    }
    ASSERT_TRUE(batch->run()) << batch->error();
    for (const auto& check : afterwards)
        check();
    const auto passes = [&](const Expect& e) {
        const test::ToverlayAnswer a = test::overlayAnswer(*batch, e.question);
        return a.symDifferenceArea <= e.areaTol && a.depth <= trig->equality && a.invalid == 0 &&
               a.overlapArea <= e.areaTol;
    };
    for (const Expect& e : expects) {
        if (e.question == SIZE_MAX || passes(e))
            continue;
        if (e.alternative != SIZE_MAX && expects[e.alternative].question != SIZE_MAX &&
            passes(expects[e.alternative]))
            continue;
        const test::ToverlayAnswer a = test::overlayAnswer(*batch, e.question);
        ADD_FAILURE() << e.what << ": area off by " << a.symDifferenceArea << " (of "
                      << a.expectedArea << ", allowed " << e.areaTol << "), depth " << a.depth
                      << ", overlaps " << a.overlapArea << ", invalid " << a.invalid << " "
                      << a.reason << "\n"
                      << batch->question(e.question);
    }
}

TEST_F(OverlayAgainstShapely, EditsMatchGeosAtTheOrigin) {
    check(allPairs(false));
}

TEST_F(OverlayAgainstShapely, EditsMatchGeosAtBritishNationalGridCoordinates) {
    check(allPairs(true));
}

} // namespace
} // namespace qv::r_PolyClip_shapely_test
