// The polygon overlay engine: brush edits, cuts, joins, snaps and outline clipping on a layer,
// against GEOS on a table of cases and by hand on the edge cases of each operation.

#include "geometry/GeosPeer.h"
#include "topology/TopologyFixture.h"

#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "view/TpolyAdd.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

namespace qv::r_PolyClip_test {
namespace {

using test::randomStar;
using test::TopologyFixture;
using testing_geos::TgeosPeer;

TpolyXyValues rect(double x1, double y1, double x2, double y2) {
    return {{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}}};
}

struct Case {
    const char* name;
    TpolyXyValues a, b;
};

std::vector<Case> cases() {
    return {
        {"disjoint", rect(0, 0, 10, 10), rect(20, 0, 30, 10)},
        {"touching along an edge", rect(0, 0, 10, 10), rect(10, 2, 20, 8)},
        {"touching at a vertex", rect(0, 0, 10, 10), rect(10, 10, 20, 20)},
        {"B inside A", rect(0, 0, 10, 10), rect(2, 2, 5, 5)},
        {"A inside B", rect(2, 2, 5, 5), rect(0, 0, 10, 10)},
        {"crossing twice", rect(0, 0, 10, 4), rect(3, -2, 6, 8)},
        {"a hole cut",
         {rect(0, 0, 10, 10)[0], {{3, 3}, {7, 3}, {7, 7}, {3, 7}, {3, 3}}},
         rect(5, -1, 12, 11)},
        {"shared edges", rect(0, 0, 10, 10), rect(0, 0, 10, 5)},
        {"collinear overlap", rect(0, 0, 10, 10), rect(5, 10, 15, 20)},
        {"vertices within 0.001", rect(0, 0, 10, 10), rect(5.0004, 5.0003, 10.0006, 15)},
        {"equal", rect(0, 0, 10, 10), rect(0, 0, 10, 10)},
        // A shape reaching far beyond A: only its parts near A meet it.
        {"a long band across", rect(0, 0, 10, 10), rect(-100, 4, 100, 6)},
    };
}

class PolyClipTest : public TopologyFixture {
protected:
    TgeosPeer geos;
    TgeosPeer::geometry read(const TpolyXyValues& p) {
        return geos.read(testing_geos::polygonWkt(p));
    }
    double tolerance(const TpolyXyValues& a, const TpolyXyValues& b) {
        return 1e-9 * (std::fabs(lineman->area(a)) + std::fabs(lineman->area(b))) +
               0.001 * (lineman->linelength(a) + lineman->linelength(b));
    }
    // Every polygon of the layer closed and valid; the union of them all.
    TgeosPeer::geometry layer(TgobArray& g, double* areaSum = nullptr) {
        TpolyPolyXYvalues polys;
        double sum = 0;
        for (int i = 0; i < g.getcount(); ++i) {
            const Tgob& gob = *g.getItem(i);
            if (gob.obType() != obPolygon)
                continue;
            for (const Txyvalues& r : gob.xy)
                EXPECT_EQ(r.front(), r.back());
            const auto one = read(gob.xy);
            EXPECT_EQ(geos.invalidReason(one.get()), "") << testing_geos::polygonWkt(gob.xy);
            sum += geos.area(one.get());
            polys.push_back(gob.xy);
        }
        if (areaSum)
            *areaSum = sum;
        if (polys.empty())
            return geos.read("POLYGON EMPTY");
        auto collection = geos.read(testing_geos::multiPolygonWkt(polys));
        return geos.own(GEOSUnaryUnion_r(geos.h(), collection.get()));
    }
    void expectArea(const GEOSGeometry* got, const GEOSGeometry* want, double tol,
                    const char* what) {
        EXPECT_LE(geos.symDifferenceArea(got, want), tol) << what;
    }
    // The pieces as polygons of a layer: each valid, their union.
    TgeosPeer::geometry layer(const TpolyPolyXYvalues& pieces) {
        TgobArray got;
        for (const auto& p : pieces)
            got.add(obPolygon, p);
        return layer(got);
    }
    // GEOS's answers for one case.
    struct Peers {
        TgeosPeer::geometry ga, gb, aLessB, bLessA, both, all;
        double tol = 0;
    };
    Peers peers(const Case& c) {
        Peers r;
        r.ga = read(c.a);
        r.gb = read(c.b);
        r.tol = tolerance(c.a, c.b);
        r.aLessB = geos.own(GEOSDifference_r(geos.h(), r.ga.get(), r.gb.get()));
        r.bLessA = geos.own(GEOSDifference_r(geos.h(), r.gb.get(), r.ga.get()));
        r.both = geos.own(GEOSIntersection_r(geos.h(), r.ga.get(), r.gb.get()));
        r.all = geos.own(GEOSUnion_r(geos.h(), r.ga.get(), r.gb.get()));
        return r;
    }
    TpolyAdd pa;
};

TEST_F(PolyClipTest, LayerEditsMatchGeos) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Peers w = peers(c);
        const auto& [ga, gb, difference, bLessA, both, all, tol] = w;
        {
            TgobArray g;
            g.add(obPolygon, c.a)->fcaption = "A";
            pa.Erase(g, c.b);
            expectArea(layer(g).get(), difference.get(), tol, "Erase");
        }
        {
            // On top: A keeps what the shape leaves, the shape is added whole, nothing overlaps.
            TgobArray g;
            g.add(obPolygon, c.a);
            pa.AddOverwrite(nullptr, g, c.b);
            double sum = 0;
            const auto u = layer(g, &sum);
            expectArea(u.get(), all.get(), tol, "AddOverwrite");
            EXPECT_NEAR(sum, geos.area(all.get()), tol) << "AddOverwrite overlaps";
            ASSERT_FALSE(pa.newPolys.empty());
        }
        {
            // Inside the enclosing polygon: the layer stays A, split where the shape lies.
            TgobArray g;
            Tgob* p = g.add(obPolygon, c.a);
            p->fcaption = "enclosing";
            p->styleNumber = 7;
            pa.AddOverwrite(nullptr, g, c.b, 0);
            double sum = 0;
            expectArea(layer(g, &sum).get(), ga.get(), tol, "AddOverwrite inside");
            EXPECT_NEAR(sum, geos.area(ga.get()), tol) << "AddOverwrite inside overlaps";
            TgobArray added;
            for (const int32_t i : pa.newPolys) {
                EXPECT_EQ(g.getItem(i)->getcaption(), "enclosing");
                EXPECT_EQ(g.getItem(i)->styleNumber, 7);
                added.add(obPolygon, g.getItem(i)->xy);
            }
            // The new polygons hold the shared part (and any further pieces of A).
            const auto missing =
                geos.own(GEOSDifference_r(geos.h(), both.get(), layer(added).get()));
            // A covered wholly by the shape stays as it is.
            if (GEOSWithin_r(geos.h(), ga.get(), gb.get()) != 1 &&
                GEOSEquals_r(geos.h(), ga.get(), gb.get()) != 1) {
                EXPECT_LE(geos.area(missing.get()), tol) << "AddOverwrite inside pieces";
            }
        }
        {
            // Modify: M grows by the shape, O gives it up.
            TgobArray g;
            g.add(obPolygon, rect(-50, -50, -40, -40)); // M, apart from everything
            g.add(obPolygon, c.a);                      // O
            pa.AddModify(nullptr, g, true, c.b, 0);
            TgobArray others;
            for (int i = 1; i < g.getcount(); ++i)
                others.add(obPolygon, g.getItem(i)->xy);
            expectArea(layer(others).get(), difference.get(), tol, "AddModify");
        }
        {
            TpolyXyValues a = c.a;
            if (GEOSGetNumGeometries_r(geos.h(), difference.get()) <= 1 &&
                geos.area(difference.get()) > 0) {
                EXPECT_TRUE(pa.clipToB(a, c.b));
                expectArea(read(a).get(), difference.get(), tol, "clipToB");
            }
        }
        {
            TgobArray outline;
            outline.add(obPolygon, c.a);
            outline.updateBounds();
            TpolyPolyXYvalues pieces;
            const int32_t code = pa.clipToOutline(outline, c.b, pieces);
            expectArea(layer(pieces).get(), both.get(), tol, "clipToOutline");
            EXPECT_EQ(code == 0, geos.area(both.get()) == 0) << code;
        }
        {
            TgobArray g;
            g.add(obPolygon, c.a);
            g.add(obPolygon, c.b);
            const bool joined = pa.Join(g, 0, 1);
            if (joined) {
                EXPECT_EQ(g.getcount(), 1);
                expectArea(layer(g).get(), all.get(), tol, "Join");
            } else {
                EXPECT_EQ(g.getcount(), 2);
            }
        }
    }
}

TEST_F(PolyClipTest, UncalledMembersMatchGeos) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Peers w = peers(c);
        const auto& [ga, gb, aLessB, difference, both, all, tol] = w;
        const bool shared = geos.area(both.get()) > tol;
        {
            // Underneath: A stays whole, the shape fills only what A leaves free.
            TgobArray g;
            g.add(obPolygon, c.a);
            g.updateBounds();
            pa.AddOverwrite(nullptr, g, c.b, -1);
            double sum = 0;
            expectArea(layer(g, &sum).get(), all.get(), tol, "lay underneath");
            EXPECT_NEAR(sum, geos.area(all.get()), tol) << "lay underneath overlaps";
            expectArea(read(g.getItem(0)->xy).get(), ga.get(), tol, "lay underneath keeps A");
            TgobArray added;
            for (const int32_t i : pa.newPolys)
                added.add(obPolygon, g.getItem(i)->xy);
            expectArea(layer(added).get(), difference.get(), tol, "lay underneath pieces");
        }
        {
            // Merge: polygons sharing area with the shape go into one new polygon.
            TgobArray g;
            g.add(obPolygon, c.a);
            g.updateBounds();
            pa.AddMerge(g, c.b[0]);
            if (!shared) {
                EXPECT_EQ(g.getcount(), 2);
            } else if (GEOSWithin_r(geos.h(), gb.get(), ga.get()) == 1 &&
                       GEOSEquals_r(geos.h(), ga.get(), gb.get()) != 1) {
                EXPECT_EQ(g.getcount(), 1); // inside A: nothing added
                expectArea(layer(g).get(), ga.get(), tol, "AddMerge inside");
            } else {
                EXPECT_EQ(g.getcount(), 1);
                expectArea(layer(g).get(), all.get(), tol, "AddMerge");
            }
        }
        {
            // Modify clipped: M (the lower half of the shape's box) grows by the part of the
            // shape that A does not hold.
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            lineman->bounds(x1, y1, x2, y2, c.b);
            const TpolyXyValues half = rect(x1, y1, x2, (y1 + y2) / 2);
            TgobArray g;
            g.add(obPolygon, c.a);
            g.add(obPolygon, half);
            g.updateBounds();
            const auto rest = geos.own(GEOSDifference_r(geos.h(), gb.get(), ga.get()));
            const auto want = geos.own(GEOSUnion_r(geos.h(), read(half).get(), rest.get()));
            const bool grew = pa.AddModifyClipped(g, 1, c.b);
            EXPECT_EQ(grew, geos.area(rest.get()) > tol);
            // Of a shape that A splits only the first piece is kept.
            if (grew && GEOSGetNumGeometries_r(geos.h(), rest.get()) == 1 &&
                GEOSGetNumGeometries_r(geos.h(), want.get()) == 1)
                expectArea(read(g.getItem(1)->xy).get(), want.get(), tol, "AddModifyClipped");
            expectArea(read(g.getItem(0)->xy).get(), ga.get(), tol, "others unchanged");
        }
        {
            // Cut by a background: split only when A minus B falls apart.
            TgobArray g, background;
            g.addColumn("name", "", 1U);
            g.add(obPolygon, c.a)->setcol(0, "cut");
            g.updateBounds();
            background.add(obPolygon, c.b);
            background.updateBounds();
            const auto rest = geos.own(GEOSDifference_r(geos.h(), ga.get(), gb.get()));
            const bool split = pa.CutPolyWithBackground(g, 0, background);
            EXPECT_EQ(split, GEOSGetNumGeometries_r(geos.h(), rest.get()) > 1);
            if (split) {
                expectArea(layer(g).get(), rest.get(), tol, "CutPolyWithBackground");
                for (int i = 0; i < g.getcount(); ++i)
                    EXPECT_EQ(g.getItem(i)->getcol(0), "cut");
            }
        }
        {
            // Outside the outline: the shape less the outline polygon.
            TgobArray outline;
            outline.add(obPolygon, c.a);
            outline.updateBounds();
            TpolyPolyXYvalues pieces;
            const bool any = pa.OutsideOutline(outline, c.b, pieces);
            expectArea(layer(pieces).get(), difference.get(), tol, "OutsideOutline");
            EXPECT_EQ(any, geos.area(difference.get()) > tol);
        }
        {
            // One outline polygon as rings, within the shape's own bounds.
            TpolyPolyXYvalues pieces;
            pa.clipToOutline(c.a, c.b, pieces);
            expectArea(layer(pieces).get(), both.get(), tol, "clipToOutline rings");
        }
    }
}

TEST_F(PolyClipTest, LayUnderneathFillsAroundEveryPolygon) {
    TgobArray g;
    g.add(obPolygon, rect(0, 0, 4, 10));
    g.add(obPolygon, rect(6, 0, 10, 10));
    g.add(obPolygon, rect(4.5, 4, 5.5, 6)); // an island the stroke surrounds
    g.updateBounds();
    pa.AddOverwrite(nullptr, g, rect(2, 2, 8, 8), -1);
    // The strip between the two, less the island, one polygon with a hole.
    ASSERT_EQ(pa.newPolys.size(), 1U);
    const Tgob& added = *g.getItem(pa.newPolys[0]);
    EXPECT_NEAR(std::fabs(lineman->area(added.xy)), 12 - 2, 1e-6);
    // The neighbours keep their area and gain the junctions with the new polygon's boundary.
    const Txyvalues& left = g.getItem(0)->xy[0];
    EXPECT_NEAR(std::fabs(lineman->area(g.getItem(0)->xy)), 40, 1e-9);
    EXPECT_NE(std::find(left.begin(), left.end(), xyrec{4, 2}), left.end());
    EXPECT_NE(std::find(left.begin(), left.end(), xyrec{4, 8}), left.end());
}

TEST_F(PolyClipTest, MergeTakesEveryOverlappedPolygonUnlessInsideOne) {
    TgobArray g;
    g.add(obPolygon, rect(0, 0, 4, 4));
    g.add(obPolygon, rect(10, 0, 14, 4));
    g.add(obPolygon, rect(6, 1, 7, 2)); // inside the stroke
    g.add(obPolygon, rect(30, 0, 40, 10));
    g.updateBounds();
    pa.AddMerge(g, rect(2, 0, 12, 3)[0]);
    ASSERT_EQ(g.getcount(), 2);
    EXPECT_EQ(g.getItem(0)->xy, rect(30, 0, 40, 10));
    EXPECT_NEAR(std::fabs(lineman->area(g.getItem(1)->xy)), 16 + 16 + 30 - 6 - 6, 1e-6);
    // A stroke inside a polygon adds nothing, also after merging others on the way.
    pa.AddMerge(g, rect(32, 2, 34, 4));
    EXPECT_EQ(g.getcount(), 2);
}

TEST_F(PolyClipTest, RandomPairsEraseAndJoinMatchGeos) {
    std::mt19937 rng(53);
    for (int k = 0; k < 1000 && !HasFailure(); ++k) {
        const TpolyXyValues a = randomStar(rng);
        const TpolyXyValues b = randomStar(rng);
        SCOPED_TRACE(testing_geos::polygonWkt(a) + " / " + testing_geos::polygonWkt(b));
        const auto ga = read(a);
        const auto gb = read(b);
        const double tol = tolerance(a, b);
        TgobArray g;
        g.add(obPolygon, a);
        pa.Erase(g, b);
        expectArea(layer(g).get(), geos.own(GEOSDifference_r(geos.h(), ga.get(), gb.get())).get(),
                   tol, "Erase");
        TgobArray j;
        j.add(obPolygon, a);
        j.add(obPolygon, b);
        if (pa.Join(j, 0, 1))
            expectArea(layer(j).get(), geos.own(GEOSUnion_r(geos.h(), ga.get(), gb.get())).get(),
                       tol, "Join");
    }
}

// Polygons whose boxes meet the shape's but whose outlines stay clear of it: a frame whose hole
// holds the shape and a hook around it keep every vertex; a square the shape wholly covers
// goes, and one the shape only touches at a corner stays, as the overlay decides.
TEST_F(PolyClipTest, PolygonsClearOfTheShapeKeepEveryVertex) {
    TpolyXyValues frame = rect(0, 0, 30, 30);
    frame.push_back({{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}});
    const TpolyXyValues hook{
        {{40, 10}, {40, 20}, {50, 20}, {50, 19}, {41, 19}, {41, 11}, {50, 11}, {50, 10}, {40, 10}}};
    const TpolyXyValues shape = rect(12, 12, 18, 18);
    const TpolyXyValues hooked = rect(43, 13, 48, 17);
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "AddOverwrite" : "Erase");
        TgobArray g;
        g.add(obPolygon, frame);
        g.add(obPolygon, hook);
        g.add(obPolygon, rect(13, 13, 14, 14));
        g.add(obPolygon, rect(18, 18, 19, 19));
        for (const TpolyXyValues& s : {shape, hooked}) {
            if (overwrite)
                pa.AddOverwrite(nullptr, g, s);
            else
                (void)pa.Erase(g, s);
        }
        ASSERT_EQ(g.getcount(), overwrite ? 5 : 3);
        EXPECT_EQ(g.getItem(0)->xy, frame);
        EXPECT_EQ(g.getItem(1)->xy, hook);
        EXPECT_EQ(g.getItem(2)->xy, rect(18, 18, 19, 19));
        if (overwrite) {
            EXPECT_EQ(g.getItem(3)->xy, shape);
            EXPECT_EQ(g.getItem(4)->xy, hooked);
        }
    }
}

// Strokes over a grid of squares (one with a hole) and over the pieces earlier strokes left:
// shapes that cross them, cover them, lie inside them, equal them, or come within the tolerance
// of them. Settling the pairs whose boundaries stay apart without an overlay leaves every
// polygon, every answer and every vertex AddOverwrite inserts exactly as the overlay does.
TEST_F(PolyClipTest, SettlingApartPairsMatchesTheOverlay) {
    std::mt19937 rng(79);
    std::uniform_real_distribution<double> place(0, 24), small(0.3, 1.5);
    const auto disc = [](double cx, double cy, double r, int n) {
        Txyvalues ring;
        for (int i = 0; i < n; ++i) {
            const double t = -2 * std::numbers::pi * i / n;
            ring.push_back({std::round((cx + r * std::cos(t)) * 1000) / 1000,
                            std::round((cy + r * std::sin(t)) * 1000) / 1000});
        }
        ring.push_back(ring.front());
        return TpolyXyValues{ring};
    };
    std::vector<TpolyXyValues> strokes;
    for (int k = 0; k < 40; ++k) {
        strokes.push_back(disc(place(rng), place(rng), small(rng), 12));
        strokes.push_back(randomStar(rng));
    }
    strokes.push_back(rect(4, 4, 8, 8));                         // equal to a square
    strokes.push_back(rect(12.0004, 12.0004, 15.9996, 15.9996)); // inside within the tolerance
    strokes.push_back(rect(16.5, 16.5, 23.5, 23.5));             // covering squares, holding a hole
    std::shuffle(strokes.begin(), strokes.end(), rng);
    TpolyXyValues framed = rect(16, 16, 20, 20);
    framed.push_back({{17, 17}, {19, 17}, {19, 19}, {17, 19}, {17, 17}});
    const auto fill = [&](TgobArray& g) {
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j)
                g.add(obPolygon,
                      i == 4 && j == 4 ? framed : rect(i * 4, j * 4, i * 4 + 4, j * 4 + 4));
        g.updateBounds();
    };
    TpolyAdd overlay;
    overlay.settleApart = false;
    for (const bool overwrite : {false, true}) {
        SCOPED_TRACE(overwrite ? "AddOverwrite" : "Erase");
        TgobArray fast, slow;
        fill(fast);
        fill(slow);
        int holes = 0;
        for (size_t k = 0; k < strokes.size() && !HasFailure(); ++k) {
            SCOPED_TRACE(testing_geos::polygonWkt(strokes[k]));
            if (overwrite) {
                pa.AddOverwrite(nullptr, fast, strokes[k]);
                overlay.AddOverwrite(nullptr, slow, strokes[k]);
                EXPECT_EQ(pa.newPolys, overlay.newPolys);
            } else {
                EXPECT_EQ(pa.Erase(fast, strokes[k]), overlay.Erase(slow, strokes[k]));
            }
            ASSERT_EQ(fast.getcount(), slow.getcount());
            for (int i = 0; i < fast.getcount(); ++i) {
                EXPECT_EQ(fast.getItem(i)->xy, slow.getItem(i)->xy) << i;
                holes += fast.getItem(i)->xy.size() > 1;
            }
        }
        // The strokes did make holes in polygons that held them.
        EXPECT_GT(holes, 0);
    }
    // A figure-eight shape has a junction of its own, which AddOverwrite takes into it also
    // when the last polygon tried (the first of the layer) lies clear of the shape.
    const TpolyXyValues eight{{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}}};
    TgobArray fast, slow;
    for (TgobArray* g : {&fast, &slow}) {
        g->add(obPolygon, rect(4.5, 8, 5.5, 9));
        g->add(obPolygon, rect(6, 2, 12, 8));
        g->updateBounds();
    }
    pa.AddOverwrite(nullptr, fast, eight);
    overlay.AddOverwrite(nullptr, slow, eight);
    ASSERT_EQ(fast.getcount(), slow.getcount());
    for (int i = 0; i < fast.getcount(); ++i)
        EXPECT_EQ(fast.getItem(i)->xy, slow.getItem(i)->xy) << i;
    EXPECT_GT(fast.getItem(fast.getcount() - 1)->xy[0].size(), eight[0].size());
}

TEST_F(PolyClipTest, EraseDeletesCoveredAndHolesInner) {
    TgobArray g;
    g.add(obPolygon, rect(0, 0, 1, 1));
    g.add(obPolygon, rect(10, 10, 20, 20));
    EXPECT_TRUE(pa.Erase(g, rect(-1, -1, 2, 2)));
    ASSERT_EQ(g.getcount(), 1);
    EXPECT_TRUE(pa.Erase(g, rect(12, 12, 14, 14)));
    ASSERT_EQ(g.getItem(0)->xy.size(), 2U);
    EXPECT_LT(lineman->area(g.getItem(0)->xy[1]), 0); // a reversed hole
    EXPECT_EQ(g.getItem(0)->seedx, seedNotComputed);
    EXPECT_FALSE(pa.Erase(g, rect(50, 50, 60, 60)));

    // A stroke across a polygon splits it: the later piece takes its description.
    TgobArray split;
    split.addColumn("name", "", 1U);
    Tgob* p = split.add(obPolygon, rect(0, 0, 10, 4));
    p->setcol(0, "verge");
    p->styleNumber = 12;
    p->fcaption = "north";
    const uint32_t uid = p->uid;
    EXPECT_TRUE(pa.Erase(split, rect(3, -2, 6, 8)));
    ASSERT_EQ(split.getcount(), 2);
    for (int i = 0; i < 2; ++i) {
        const Tgob& piece = *split.getItem(i);
        EXPECT_EQ(piece.uid, uid);
        EXPECT_EQ(piece.styleNumber, 12);
        EXPECT_EQ(piece.getcaption(), "north");
        EXPECT_EQ(split.getItem(i)->getcol(0), "verge");
    }
}

TEST_F(PolyClipTest, OverwriteInsideACoveredPolygonChangesNothing) {
    TgobArray g;
    g.add(obPolygon, rect(0, 0, 10, 10));
    pa.AddOverwrite(nullptr, g, rect(-5, -5, 15, 15), 0);
    EXPECT_EQ(g.getcount(), 1);
    EXPECT_EQ(g.getItem(0)->xy, rect(0, 0, 10, 10));
    EXPECT_TRUE(pa.newPolys.empty());
}

TEST_F(PolyClipTest, ModifyOnAnEmptyLayerAddsNothing) {
    TgobArray g;
    pa.AddModify(nullptr, g, false, rect(0, 0, 1, 1), 0);
    pa.AddModify(nullptr, g, false, rect(0, 0, 1, 1), -1);
    EXPECT_EQ(g.getcount(), 0);
}

TEST_F(PolyClipTest, OpenCutLineSplitsPolygonsAndLines) {
    TgobArray g;
    g.addColumn("name", "", 1U);
    Tgob* p = g.add(obPolygon, rect(0, 0, 10, 10));
    p->setcol(0, "field");
    p->styleNumber = 4;
    const uint32_t uid = p->uid;
    Tgob* l = g.add(obLine, Txyvalues{{-5, 20}, {15, 20}});
    l->setcol(0, "road");
    g.updateBounds();
    pa.Cutter(g, {{5, -5}, {5, 25}});
    int polys = 0, lines = 0, withName = 0;
    for (int i = 0; i < g.getcount(); ++i) {
        Tgob& o = *g.getItem(i);
        if (o.obType() == obPolygon) {
            ++polys;
            EXPECT_EQ(o.getcol(0), "field");
            EXPECT_EQ(o.styleNumber, 4);
            EXPECT_EQ(o.uid, uid);
            EXPECT_NEAR(lineman->area(o.xy), 50, 1e-6);
        } else {
            ++lines;
            withName += o.getcol(0) == "road";
        }
    }
    EXPECT_EQ(polys, 2);
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(withName, 1); // the later piece carries no attributes
}

TEST_F(PolyClipTest, ACutFromTheOuterRingIntoAHoleLeavesThePolygonAsItWas) {
    // The cut parts nothing: traced along both its sides, it must not stay in a ring. The line
    // crosses the outer ring, runs to the hole, through it and ends inside the polygon; its
    // crossing with the hole's edge lands where the first build that met it kept the way along the
    // cut as a ring of its own, at small and at national grid coordinates.
    const Txyvalues shell{{38.579, 22.007}, {33.267, 12.289}, {22.002, 12.214}, {17.66, 22.007},
                          {23.723, 28.82},  {32.274, 30.006}, {38.579, 22.007}};
    const Txyvalues hole{
        {29.757, 22.427}, {27.236, 24.108}, {25.555, 21.587}, {28.076, 19.906}, {29.757, 22.427}};
    const Txyvalues line{{35.153, 13.362}, {33.351, 8.556},  {29.172, 4.584},
                         {23.208, 5.713},  {21.263, 11.047}, {21.315, 15.658},
                         {23.35, 20.765},  {29.229, 22.463}, {33.372, 18.185}};
    for (const xyrec at : {xyrec{0, 0}, xyrec{530000, 180000}}) {
        SCOPED_TRACE(at.x);
        const auto moved = [&](Txyvalues xy) {
            for (xyrec& p : xy)
                p = {p.x + at.x, p.y + at.y};
            return xy;
        };
        TgobArray g;
        g.add(obPolygon, TpolyXyValues{moved(shell), moved(hole)});
        g.updateBounds();
        const double before = lineman->area(g.getItem(0)->xy);
        pa.Cutter(g, moved(line));
        ASSERT_EQ(g.getcount(), 1);
        const Tgob& o = *g.getItem(0);
        EXPECT_NEAR(lineman->area(o.xy), before, 1e-6);
        for (size_t r = 0; r < o.xy.size(); ++r) {
            std::vector<std::pair<double, double>> points;
            for (size_t k = 0; k + 1 < o.xy[r].size(); ++k)
                points.emplace_back(o.xy[r][k].x, o.xy[r][k].y);
            std::sort(points.begin(), points.end());
            EXPECT_TRUE(std::adjacent_find(points.begin(), points.end()) == points.end())
                << "ring " << r << " passes a point twice";
        }
    }
}

TEST_F(PolyClipTest, ClosedCutLoopCutsAHoleOrAnIsland) {
    for (const bool retain : {false, true}) {
        SCOPED_TRACE(retain);
        TgobArray g;
        g.add(obPolygon, rect(0, 0, 10, 10));
        g.updateBounds();
        pa.retainCutterIsland = retain;
        pa.Cutter(g, rect(3, 3, 6, 6)[0]);
        ASSERT_EQ(g.getcount(), retain ? 2 : 1);
        EXPECT_NEAR(lineman->area(g.getItem(0)->xy) +
                        (retain ? lineman->area(g.getItem(1)->xy) : 0),
                    retain ? 100 : 91, 1e-6);
    }
}

TEST_F(PolyClipTest, BufferCutterModes) {
    const TpolyXyValues buffer = rect(4, -10, 6, 30);
    for (const int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        TgobArray g;
        g.add(obPolygon, rect(0, 0, 10, 10));
        g.add(obPolygon, rect(4.5, 12, 5.5, 13)); // wholly inside the buffer
        g.add(obPolygon, rect(0, 20, 10, 25));    // follows the deleted one
        g.updateBounds();
        pa.BufferCutter(g, buffer, mode);
        double total = 0;
        for (int i = 0; i < g.getcount(); ++i)
            total += lineman->area(g.getItem(i)->xy);
        if (mode == 0) {
            EXPECT_EQ(g.getcount(), 7);
            EXPECT_NEAR(total, 151, 1e-6);
        } else if (mode == 1) {
            EXPECT_EQ(g.getcount(), 4);
            EXPECT_NEAR(total, 120, 1e-6);
        } else {
            // The removed strips come back merged, one polygon per connected region.
            EXPECT_EQ(g.getcount(), 7);
            EXPECT_NEAR(total, 151, 1e-6);
        }
    }
}

TEST_F(PolyClipTest, CutWithPolyOverlaysWhatLiesUnder) {
    TgobArray g;
    g.addColumn("name", "", 1U);
    g.add(obPolygon, rect(0, 0, 10, 10))->setcol(0, "under");
    g.add(obPolygon, rect(5, 5, 15, 15))->setcol(0, "cutter");
    g.updateBounds();
    pa.CutWithPoly(g, 1);
    ASSERT_EQ(g.getcount(), 3);
    double total = 0;
    int under = 0;
    for (int i = 0; i < g.getcount(); ++i) {
        total += lineman->area(g.getItem(i)->xy);
        under += g.getItem(i)->getcol(0) == "under";
    }
    EXPECT_NEAR(total, 175, 1e-6);
    EXPECT_EQ(under, 2); // the overlap takes the first polygon that holds it
}

TEST_F(PolyClipTest, JoinAndSnap) {
    TgobArray g;
    g.add(obPolygon, rect(0, 0, 10, 10));
    EXPECT_FALSE(pa.Join(g, 0, 0));
    EXPECT_EQ(g.getcount(), 1);
    // No one polygon holds the union of polygons that meet only at points (here two teeth on a
    // bar, a gap between them), nor of a holed polygon and one apart from it: the join is
    // refused and both stay as they were.
    const TpolyXyValues comb{{{0, 0}, {0, 1}, {1, 2}, {2, 1}, {3, 2}, {4, 1}, {4, 0}, {0, 0}}};
    const TpolyXyValues holed{rect(0, 0, 10, 10)[0], test::reversed(rect(2, 2, 8, 8)[0])};
    for (const auto& [a, b] : {std::pair{comb, rect(-1, 2, 5, 3)},
                               {holed, rect(20, 0, 30, 10)},
                               {holed, rect(4, 4, 5, 5)}}) {
        TgobArray two;
        two.add(obPolygon, a);
        two.add(obPolygon, b);
        two.updateBounds();
        EXPECT_FALSE(pa.Join(two, 0, 1));
        ASSERT_EQ(two.getcount(), 2);
        EXPECT_EQ(two.getItem(0)->xy, a);
        EXPECT_EQ(two.getItem(1)->xy, b);
    }
    // A pre-snap that brings one corner onto the other's makes no joinable pair either: the
    // moved corner goes back.
    TgobArray snapped;
    snapped.add(obPolygon, rect(0, 0, 2, 2));
    snapped.add(obPolygon, rect(2.05, 2.05, 4, 4));
    snapped.updateBounds();
    EXPECT_FALSE(pa.Join(snapped, 0, 0.1, 1, 1, 1));
    ASSERT_EQ(snapped.getcount(), 2);
    EXPECT_EQ(snapped.getItem(0)->xy, rect(0, 0, 2, 2));
    EXPECT_EQ(snapped.getItem(1)->xy, rect(2.05, 2.05, 4, 4));
    // Snap a polygon across a gap: A with the gap it closes against B.
    TgobArray s;
    s.add(obPolygon,
          TpolyXyValues{
              {{0, 0}, {0, 10}, {2, 10}, {2, 2}, {8, 2}, {8, 10}, {10, 10}, {10, 0}, {0, 0}}});
    s.add(obPolygon, rect(0, 10, 10, 12));
    s.updateBounds();
    ASSERT_TRUE(pa.SnapAtoB(s, 0, 1));
    EXPECT_NEAR(lineman->area(s.getItem(0)->xy), 100, 1e-6);
    // SnapA with the seed outside every stitched polygon leaves P unchanged.
    TgobArray t;
    t.add(obPolygon, rect(0, 0, 10, 10));
    t.updateBounds();
    EXPECT_FALSE(pa.SnapA(t, 0, 50, 50, 1));
    EXPECT_EQ(t.getItem(0)->xy, rect(0, 0, 10, 10));
}

TEST_F(PolyClipTest, ClipToLinesKeepsTheSeedsSide) {
    TgobArray g;
    g.add(obLine, Txyvalues{{5, -5}, {5, 15}});
    g.add(obPolygon, rect(8, 0, 20, 10));
    g.updateBounds();
    TpolyXyValues shape = rect(0, 0, 10, 10);
    pa.clipToLines(shape, &g, 2, 5, -1);
    // Cut by the line at x = 5 (first pass) and by the polygon from x = 8 (second pass).
    EXPECT_NEAR(lineman->area(shape), 50, 1e-6);
    TpolyXyValues other = rect(0, 0, 10, 10);
    pa.clipToLines(other, &g, 6, 5, 0);
    EXPECT_NEAR(lineman->area(other), 30, 1e-6);
    // A seed in no piece: the first pass keeps the shape, the second takes the larger piece
    // the line leaves (the first of the two equal halves).
    TpolyXyValues outside = rect(0, 0, 10, 10);
    TgobArray lineOnly;
    lineOnly.add(obLine, Txyvalues{{5, -5}, {5, 15}});
    lineOnly.updateBounds();
    pa.clipToLines(outside, &lineOnly, 50, 50, -1);
    EXPECT_NEAR(lineman->area(outside), 50, 1e-6);
}

TEST_F(PolyClipTest, OutlineCodes) {
    TgobArray outline;
    outline.add(obPolygon, rect(0, 0, 10, 10));
    outline.add(obPolygon, rect(20, 0, 30, 10));
    outline.updateBounds();
    TpolyPolyXYvalues pieces;
    EXPECT_EQ(pa.clipToOutline(outline, rect(50, 50, 51, 51), pieces), 0);
    EXPECT_TRUE(pieces.empty());
    EXPECT_EQ(pa.clipToOutline(outline, rect(2, 2, 3, 3), pieces), 1);
    ASSERT_EQ(pieces.size(), 1U);
    EXPECT_EQ(pieces[0], rect(2, 2, 3, 3));
    // Both outline polygons lie inside the shape: both are pieces.
    EXPECT_EQ(pa.clipToOutline(outline, rect(-1, -1, 31, 11), pieces), 2);
    EXPECT_EQ(pieces.size(), 2U);
    EXPECT_EQ(pa.clipToOutline(outline, rect(5, 5, 25, 6), pieces), 3);
    EXPECT_EQ(pieces.size(), 2U);

    TpolyXyValues lines;
    pa.clipLineToOutline(outline, {{-5, 5}, {35, 5}}, lines);
    EXPECT_EQ(lines.size(), 2U);
    lines.clear();
    pa.clipLineToOutline(outline, {{5, 5}}, lines);
    EXPECT_TRUE(lines.empty());
}

} // namespace
} // namespace qv::r_PolyClip_test
