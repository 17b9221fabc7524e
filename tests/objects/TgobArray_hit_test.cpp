/*
 * Checks a collection's hit tests, first on a small hand-laid scene with known answers, then on
 * 300 random objects measured by GEOS. A query answers in three places: its return value, summary
 * fields such as polyIn and hittest, and the records in hits(). Records and summary describe the
 * latest query, so they are read before the next one is made. Expected results are slot numbers,
 * which follow the order in which the objects were added, so a new object belongs at the end of a
 * scene.
 */
#include "ObjectsFixture.h"
#include "foundation/ThitList.h"
#include "geometry/GeosPeer.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace qv::test::TgobArray_hit_test {
namespace {

using testing_geos::TgeosPeer;

// Sets one bit per type code, the form in which the area tests take their filter. Codes must lie
// in 0 to 255, since bitset::set throws beyond its size.
std::bitset<256> kinds(std::initializer_list<int32_t> codes) {
    std::bitset<256> s;
    for (int32_t c : codes)
        s.set(static_cast<std::size_t>(c));
    return s;
}

// A polygon of side 10 with a hole of side 2 in its middle, a line of three vertices, a point
// and texts, apart from one another.
class Hits : public ObjectsFixture {
protected:
    // Runs before each test on a new fixture, so a state, box or justification changed by one test
    // doesn't reach the next. The numbers on the right are the slots the tests expect.
    void SetUp() override {
        ObjectsFixture::SetUp();
        g.add(obPolygon, TpolyXyValues{square(0, 0, 10), square(4, 4, 2)}); // 0
        g.add(obLine, Txyvalues{{20, 0}, {30, 0}, {30, 10}});               // 1
        g.addPoint(40, 0);                                                  // 2
        g.add(obText, Txyvalues{{50, 0}})->fcaption = "one";                // 3
        g.add(obText, Txyvalues{{60, 0}, {70, 0}})->fcaption = "along";     // 4
    }
    TgobArray g;
};

// The hit types are sums of bits: 1 inside, 2 on an edge, 4 at a vertex, 8 and 16 added for the
// first and last vertex, 64 added for a text with a baseline. So a line's last vertex gives 2 + 4
// + 16 = 22. A lone vertex gives 36, whether it is a point or a text.
TEST_F(Hits, PointTestRecordsAndHitTypes) {
    struct Case {
        const char* name;
        double x, y, snap;
        int32_t index;   // -1: no record
        int32_t hittype; // of the only record
        int32_t vertex;
        double hx, hy;
        int32_t polyIn;
        bool isAnEnd;
    };
    // An edge within snap takes precedence over the inside: (0.2, 5) lies in the polygon, yet
    // gives type 2 and leaves polyIn at -1. The snap area is a square with its border included, so
    // (40.5, -0.5) still finds the point at (40, 0), though it is about 0.71 away.
    const Case cases[] = {
        {"inside a polygon", 2, 2, 0.5, 0, 1, 0, 0, 0, 0, false},
        {"in a hole", 5, 5, 0.5, -1, 0, 0, 0, 0, -1, false},
        {"on a polygon's edge", 0.2, 5, 0.5, 0, 2, 0, 0, 5, -1, false},
        {"a ring's first vertex", 0.3, 0.3, 0.5, 0, 14, 0, 0, 0, -1, true},
        {"a line's first vertex", 20.3, 0.2, 0.5, 1, 14, 0, 20, 0, -1, true},
        {"a line's middle vertex", 30.2, -0.2, 0.5, 1, 6, 1, 30, 0, -1, false},
        {"a line's last vertex", 30, 10.4, 0.5, 1, 22, 2, 30, 10, -1, true},
        {"a line's segment", 25, 0.4, 0.5, 1, 2, 0, 25, 0, -1, false},
        {"a point", 40.3, 0.3, 0.5, 2, 36, 0, 40, 0, -1, false},
        {"a point at the snap square's corner", 40.5, -0.5, 0.5, 2, 36, 0, 40, 0, -1, false},
        {"a text of one vertex", 49.6, 0.1, 0.5, 3, 36, 0, 50, 0, -1, false},
        {"a text's vertex", 70.2, 0.1, 0.5, 4, 64 + 22, 1, 70, 0, -1, true},
        {"a text's baseline, not stretched", 65, 0.1, 0.5, -1, 0, 0, 0, 0, -1, false},
        {"nothing near", 100, 100, 0.5, -1, 0, 0, 0, 0, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(g.hit(c.x, c.y, c.snap), c.index >= 0);
        EXPECT_EQ(g.polyIn, c.polyIn);
        EXPECT_EQ(g.hittest, c.hittype);
        // Fatal on a mismatch, because item(0) is read below and needs a record to exist.
        ASSERT_EQ(g.hits().count(), c.index >= 0 ? 1 : 0);
        EXPECT_EQ(g.hits().isAnEnd, c.isAnEnd);
        if (c.index < 0)
            continue;
        const Thitrec& h = g.hits().item(0);
        EXPECT_EQ(h.index, c.index);
        EXPECT_EQ(h.uid, static_cast<int32_t>(g.item(c.index)->uid));
        EXPECT_EQ(h.obType, g.item(c.index)->obType());
        EXPECT_EQ(h.hittype, c.hittype);
        EXPECT_EQ(h.tag, reinterpret_cast<std::intptr_t>(&g));
        // An inside hit is about no vertex or segment, so the table's zeros for those columns are
        // not compared.
        if (c.hittype == 1)
            continue;
        EXPECT_EQ(h.vertex, c.vertex);
        EXPECT_NEAR(h.x, c.hx, 1e-9);
        EXPECT_NEAR(h.y, c.hy, 1e-9);
        // u is the fraction of the way along the segment, and is zero exactly for vertex hits. At
        // x = 25 on the segment from 20 to 30 it is 0.5.
        EXPECT_EQ(h.u == 0, (c.hittype & 4) != 0);
    }
}

// The steps build on one another: the stretched text, the marked point and the added slot stay in
// place for the checks after them.
TEST_F(Hits, StretchedTextsAndTheShortForms) {
    // Stretched along its baseline a text answers on a segment too.
    g.item(4)->setHjustify(32);
    ASSERT_TRUE(g.hit(65, 0.1, 0.5));
    EXPECT_EQ(g.hits().item(0).hittype, 64 + 2);
    EXPECT_NEAR(g.hits().item(0).u, 0.5, 1e-9);

    // Without the inside test the polygon is still found.
    EXPECT_FALSE(g.hitEdge(2, 2, 0.5));
    EXPECT_EQ(g.polyIn, 0);
    EXPECT_EQ(g.hitPoly(2, 2), 0);
    // (5, 5) lies in the hole, so hitPoly finds nothing there, while the outer loop test ignores
    // holes and gives slot 0.
    EXPECT_EQ(g.hitPoly(5, 5), -1);
    EXPECT_EQ(g.hitPolyOuterLoop(5, 5), 0);
    EXPECT_EQ(g.hitPolyOuterLoop(15, 5), -1);
    // Points are left out of the plain edge test, and texts out of both.
    EXPECT_FALSE(g.hitEdge(40, 0, 0.5));
    EXPECT_TRUE(g.hitEdge(true, 40, 0, 0.5));
    EXPECT_FALSE(g.hitEdge(true, 50, 0, 0.5));
    EXPECT_EQ(g.hitOne(50, 0, 0.5), 3);

    // An object marked 128 is never hit, by any test.
    g.item(2)->state = 128;
    EXPECT_FALSE(g.hit(40, 0, 0.5));
    // The box surrounds the point at (40, 0) and nothing else, so a false answer can only come
    // from its state.
    EXPECT_FALSE(g.BoxHit(39, -1, 41, 1));
    // A slot not loaded is not hit by the point test; the area tests load it.
    g.setlengthOfArray(6);
    struct Loader {
        TgobArray& c;
        // Builds the object for the slot named by pendingIndex. It is complete, box included,
        // before putSlot receives it, and release() gives up the unique_ptr's ownership at that
        // moment.
        void load(plat::TObject*) {
            auto gob = std::make_unique<Tgob>();
            gob->g = &c;
            gob->setType(obPoint);
            gob->xy = {{{80, 0}}};
            gob->updateBounds();
            c.putSlot(c.pendingIndex, gob.release());
        }
    } loader{g};
    g.onGetItem = {&loader, &Loader::load};
    // The order matters: the slot must still be empty after this test, CircleHit then loads it,
    // and the same point test succeeds afterwards.
    EXPECT_FALSE(g.hit(80, 0, 0.5));
    EXPECT_EQ(g.slot(5), nullptr);
    EXPECT_TRUE(g.CircleHit(80, 0, 1));
    EXPECT_EQ(g.hits().item(0).index, 5);
    EXPECT_TRUE(g.hit(80, 0, 0.5));
    // The handler points to a local object, while the collection lives on in the fixture, so it is
    // detached before the test returns.
    g.onGetItem = nullptr;
}

// (7, 7) lies in both squares. The forms that give one slot stop at the lower, 0, while hit
// records both and its polyIn ends at the higher, 1.
TEST_F(Hits, OverlapsGoToTheLowerSlotAndVerticesWin) {
    TgobArray o;
    o.add(obPolygon, TpolyXyValues{square(0, 0, 10)});
    o.add(obPolygon, TpolyXyValues{square(5, 5, 10)});
    EXPECT_EQ(o.hitPoly(7, 7), 0);
    EXPECT_EQ(o.hitOne(7, 7, 0.1), 0);
    ASSERT_TRUE(o.hit(7, 7, 0.1));
    ASSERT_EQ(o.hits().count(), 2);
    EXPECT_EQ(o.polyIn, 1); // the last polygon found
    EXPECT_EQ(o.hittest, 1);

    // The vertex (distance 0.9) wins over the segment right under the position (distance 0.1).
    TgobArray l;
    l.add(obLine, Txyvalues{{0, 0}, {10, 0}, {10, 10}});
    ASSERT_TRUE(l.hit(9.2, 0.1, 1));
    EXPECT_EQ(l.hits().item(0).hittype, 6);
    EXPECT_EQ(l.hits().item(0).vertex, 1);
    // The record carries the vertex's own coordinate, 10, and not 9.2, the nearest place on the
    // segment.
    EXPECT_EQ(l.hits().item(0).x, 10);
}

// The cases share one collection and run in order, so the empty area at the end also shows that a
// query drops the records of the one before it.
TEST_F(Hits, AreaTests) {
    struct Case {
        const char* name;
        std::function<bool(TgobArray&)> test;
        std::vector<int32_t> found;
    };
    // The distances are chosen to separate neighbours: the circle about 45 with radius 5.5 reaches
    // the objects at 40 and 50, each 5 away, but not the text starting at 60. The box from (1, 1)
    // to (2, 2) touches no edge and still finds the polygon around it.
    const Case cases[] = {
        {"box", [](TgobArray& c) { return c.BoxHit(25, -1, 45, 1); }, {1, 2}},
        {"box with swapped corners", [](TgobArray& c) { return c.BoxHit(45, 1, 25, -1); }, {1, 2}},
        {"box inside a polygon", [](TgobArray& c) { return c.BoxHit(1, 1, 2, 2); }, {0}},
        {"box of lines only",
         [](TgobArray& c) { return c.BoxHit(kinds({2}), -5, -5, 45, 5); },
         {1}},
        {"circle", [](TgobArray& c) { return c.CircleHit(45, 0, 5.5); }, {2, 3}},
        {"line across",
         [](TgobArray& c) {
             // With no snap the line must truly cross: it passes through the polygon and meets the
             // upright segment at x = 30.
             return c.LineHit(Txyvalues{{-5, 5}, {35, 5}}, 0);
         },
         {0, 1}},
        {"line within snap",
         [](TgobArray& c) {
             // Nothing crosses here; the line's nearest end is 1 above the segment at y = 0,
             // within the snap of 2.
             return c.LineHit(Txyvalues{{22, 1}, {28, 2}}, 2);
         },
         {1}},
        {"polygon", [](TgobArray& c) { return c.PolyHit(square(35, -5, 20)); }, {2, 3}},
        {"empty area", [](TgobArray& c) { return c.BoxHit(100, 100, 101, 101); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.test(g), !c.found.empty());
        std::vector<int32_t> found;
        for (int32_t k = 0; k < g.hits().count(); ++k) {
            found.push_back(g.hits().item(k).index);
            EXPECT_EQ(g.hits().item(k).obType, g.item(found.back())->obType());
        }
        // Compares order as well as content, so records must come in ascending slot order.
        EXPECT_EQ(found, c.found);
    }
}

// The seedx values are planted so that a reset shows. The tested line gets its box recomputed, x2
// back to 30, and its seedx cleared, while the point, excluded by the type filter, keeps 40.
TEST_F(Hits, LineHitRefreshesTheCandidatesBoxes) {
    Tgob* line = g.item(1);
    line->x2 = -1000; // a stale box that the search box would miss
    line->seedx = 25;
    Tgob* point = g.item(2);
    point->seedx = 40;
    EXPECT_TRUE(g.LineHit(kinds({2}), Txyvalues{{25, -1}, {25, 1}}, 0));
    EXPECT_EQ(line->x2, 30);
    EXPECT_EQ(line->seedx, seedNotComputed);
    EXPECT_EQ(point->seedx, 40); // not of the tested types
}

// Random polygons with holes, lines and points against GEOS's distance and containment.
TEST_F(Hits, AgreesWithGeos) {
    // Declared before the shapes read through it, so it is destroyed after them.
    TgeosPeer geos;
    std::mt19937 rng(31);
    std::uniform_real_distribution<double> at(0, 1000);
    std::uniform_real_distribution<double> size(5, 60);
    TgobArray c;
    std::vector<TgeosPeer::geometry> shapes;
    // Object i and shape i must stay paired, since the checks below look up both by slot.
    for (int i = 0; i < 300; ++i) {
        const double x = at(rng), y = at(rng), s = size(rng);
        switch (i % 3) {
        case 0: {
            // The hole is a quarter of the size and centred in the shell: for s = 40 it runs from
            // x + 15 to x + 25.
            const double h = s / 4;
            TpolyXyValues rings{
                {{x, y}, {x + s * 0.1, y + s}, {x + s, y + s * 1.1}, {x + s * 0.9, y}, {x, y}},
                square(x + s / 2 - h / 2, y + s / 2 - h / 2, h)};
            c.add(obPolygon, rings);
            shapes.push_back(geos.read(testing_geos::polygonWkt(rings)));
            break;
        }
        case 1: {
            Txyvalues v{{x, y}, {x + s, y + s * 0.3}, {x + s * 0.2, y + s}, {x + s * 1.3, y + s}};
            c.add(obLine, v);
            shapes.push_back(geos.read(testing_geos::lineWkt(v)));
            break;
        }
        default:
            c.addPoint(x, y);
            shapes.push_back(geos.read(testing_geos::pointWkt(x, y)));
            break;
        }
    }
    const double snap = 3;
    // Twice the snap to either side, so that positions fall both within reach of the vertex and
    // beyond it.
    std::uniform_real_distribution<double> jitter(-2 * snap, 2 * snap);
    int inside = 0, onEdges = 0;
    for (int q = 0; q < 600; ++q) {
        // Half the positions near some vertex, the others anywhere.
        double x = at(rng), y = at(rng);
        if (q % 2 == 0) {
            const Tgob& near = *c.item(static_cast<int32_t>(rng() % 300));
            const xyrec& v = near.xy[0][rng() % near.xy[0].size()];
            x = v.x + jitter(rng);
            y = v.y + jitter(rng);
        }
        const auto pt = geos.read(testing_geos::pointWkt(x, y));
        c.hit(x, y, snap);
        // Indexes the records by slot, with null for an object not hit. The pointers refer to the
        // collection's own records, so no other query may run until the checks below are done.
        std::vector<const Thitrec*> byIndex(300, nullptr);
        for (int32_t k = 0; k < c.hits().count(); ++k) {
            const Thitrec& h = c.hits().item(k);
            ASSERT_EQ(byIndex[static_cast<std::size_t>(h.index)], nullptr) << "two records";
            byIndex[static_cast<std::size_t>(h.index)] = &h;
        }
        // Overwritten by each polygon found to hold the position, so it ends as the highest such
        // slot, as the collection's polyIn should.
        int32_t polyIn = -1;
        for (int32_t i = 0; i < 300; ++i) {
            const Tgob& gob = *c.item(i);
            const Thitrec* h = byIndex[static_cast<std::size_t>(i)];
            SCOPED_TRACE("object " + std::to_string(i) + " at " + std::to_string(x) + " " +
                         std::to_string(y));
            if (gob.obType() == obPoint) {
                // A square, not a circle.
                const bool within =
                    std::fabs(gob.xy[0][0].x - x) <= snap && std::fabs(gob.xy[0][0].y - y) <= snap;
                EXPECT_EQ(h != nullptr, within);
                continue;
            }
            const GEOSGeometry* shape = shapes[static_cast<std::size_t>(i)].get();
            double d = 0;
            // GEOS gives distance 0 anywhere inside a polygon, so the distance is taken to its
            // boundary, which includes the ring of the hole.
            if (gob.obType() == obPolygon) {
                const auto boundary = geos.own(GEOSBoundary_r(geos.h(), shape));
                ASSERT_EQ(GEOSDistance_r(geos.h(), boundary.get(), pt.get(), &d), 1);
            } else {
                ASSERT_EQ(GEOSDistance_r(geos.h(), shape, pt.get(), &d), 1);
            }
            // Tested before containment, because a position inside a polygon but within snap of a
            // ring counts as an edge hit and leaves polyIn alone.
            if (d <= snap) {
                ASSERT_NE(h, nullptr);
                EXPECT_NE(h->hittype & 2, 0);
                ++onEdges;
                // A segment's point lies within snap; a vertex is one of the object's own and
                // is taken whenever it lies in the snap square, also beyond the snap distance.
                const xyrec& v =
                    gob.xy[static_cast<std::size_t>(h->loop)][static_cast<std::size_t>(h->vertex)];
                if (h->hittype & 4) {
                    EXPECT_EQ(h->x, v.x);
                    EXPECT_EQ(h->y, v.y);
                    EXPECT_LE(std::max(std::fabs(h->x - x), std::fabs(h->y - y)), snap + 1e-9);
                } else {
                    EXPECT_LE(std::hypot(h->x - x, h->y - y), snap + 1e-9);
                }
            } else if (gob.obType() == obPolygon &&
                       GEOSContains_r(geos.h(), shape, pt.get()) == 1) {
                ASSERT_NE(h, nullptr);
                EXPECT_EQ(h->hittype, 1);
                polyIn = i;
                ++inside;
            } else {
                // Expects no record even when a vertex lies in the snap square but the shape is
                // farther than snap: offsets of 2.5 on both axes make a distance of about 3.54,
                // above 3.
                EXPECT_EQ(h, nullptr);
            }
        }
        EXPECT_EQ(c.polyIn, polyIn);
    }
    // The sample reached both kinds of hit.
    EXPECT_GT(inside, 20);
    // Counts lines and polygon rings only, as points leave the loop earlier. Without these
    // minimums, a sample that hit almost nothing would still pass.
    EXPECT_GT(onEdges, 100);
}

} // namespace
} // namespace qv::test::TgobArray_hit_test
