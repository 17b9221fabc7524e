// The area and polygon hit tests of an object collection against GEOS, asked through shapely in
// one batch: random polygons with holes, lines and points, circles, boxes and positions, half of
// them about the objects' own vertices (and lines' ends) where the snapping to vertices decides.
// CircleHit finds an object exactly when GEOS puts it within the radius, BoxHit when GEOS says the
// box meets it, and hitPoly gives the first polygon GEOS says holds the position.

#include "ObjectsFixture.h"
#include "foundation/ThitList.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "support/ShapelyBatch.h"
#include "support/Wkt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace qv::test::TgobArray_hit_shapely_test {
namespace {

using wkt::lineWkt;
using wkt::pointWkt;
using wkt::polygonWkt;

class HitsAgainstShapely : public ObjectsFixture {
protected:
    void SetUp() override {
        ObjectsFixture::SetUp();
        batch = std::make_unique<TshapelyBatch>(home->path());
        std::mt19937 rng(8803);
        std::uniform_real_distribution<double> at(0, 1000), size(5, 60), unit(0, 1);
        for (int i = 0; i < 150; ++i) {
            const double x = at(rng), y = at(rng), s = size(rng);
            if (i % 3 == 0) {
                // A star-shaped shell with a square hole about its middle.
                Txyvalues shell;
                const int n = 5 + i % 7;
                for (int k = 0; k < n; ++k) {
                    const double t = -2 * std::numbers::pi * k / n;
                    const double r = s * (0.6 + 0.4 * unit(rng));
                    shell.push_back({x + r * std::cos(t), y + r * std::sin(t)});
                }
                shell.push_back(shell.front());
                Txyvalues hole = square(x - s / 5, y - s / 5, 2 * s / 5);
                std::reverse(hole.begin(), hole.end());
                g.add(obPolygon, TpolyXyValues{shell, hole});
                shapes.push_back(polygonWkt({shell, hole}));
            } else if (i % 3 == 1) {
                Txyvalues line{{x, y}};
                for (int k = 0; k < 1 + i % 5; ++k)
                    line.push_back({line.back().x + 2 * s * (unit(rng) - 0.5),
                                    line.back().y + 2 * s * (unit(rng) - 0.5)});
                g.add(obLine, line);
                shapes.push_back(lineWkt(line));
            } else {
                g.addPoint(x, y);
                shapes.push_back(pointWkt(x, y));
            }
        }
        g.updateBounds();
    }
    // A position about a vertex of a random object (within d on each axis), every other one
    // about the last vertex of a line, where no segment follows; or anywhere.
    xyrec position(std::mt19937& rng, int q, double d) {
        std::uniform_real_distribution<double> at(0, 1000), off(-d, d);
        if (q % 2 == 1)
            return {at(rng), at(rng)};
        xyrec v{};
        if (q % 4 == 0) {
            const Tgob& line = *g.getItem(static_cast<int32_t>(3 * (rng() % 50) + 1));
            v = line.xy[0].back();
        } else {
            const Tgob& near = *g.getItem(static_cast<int32_t>(rng() % 150));
            const Txyvalues& ring = near.xy[rng() % near.xy.size()];
            v = ring[rng() % ring.size()];
        }
        return {v.x + off(rng), v.y + off(rng)};
    }
    // The slots the last area test recorded.
    std::vector<bool> found() {
        std::vector<bool> hit(150, false);
        for (int32_t k = 0; k < g.hits().count(); ++k)
            hit[static_cast<size_t>(g.hits().item(k).index)] = true;
        return hit;
    }

    TgobArray g;
    std::vector<std::string> shapes;
    std::unique_ptr<TshapelyBatch> batch;
    // Checks to run once the batch has its answers.
    std::vector<std::function<void()>> afterwards;
};

TEST_F(HitsAgainstShapely, CircleBoxAndPolygonHitsMatchGeos) {
    std::mt19937 rng(4417);
    std::uniform_real_distribution<double> radius(1, 30), side(1, 60);
    int circleHits = 0;
    for (int q = 0; q < 300; ++q) {
        // A circle: an object is found when it comes strictly within the radius (a point) or
        // within it (a line or ring), or the centre lies inside a polygon. Only objects whose
        // boxes meet the circle's square can be within it.
        const double r = radius(rng);
        const xyrec c = position(rng, q, r);
        g.CircleHit(c.x, c.y, r);
        const std::vector<bool> inCircle = found();
        for (int32_t i = 0; i < 150; ++i) {
            const Tgob& o = *g.getItem(i);
            if (o.x2 < c.x - r || o.x1 > c.x + r || o.y2 < c.y - r || o.y1 > c.y + r) {
                EXPECT_FALSE(inCircle[static_cast<size_t>(i)]) << "circle " << q << " object " << i;
                continue;
            }
            const size_t d =
                batch->ask({"distance", shapes[static_cast<size_t>(i)], pointWkt(c.x, c.y)});
            const bool hit = inCircle[static_cast<size_t>(i)];
            circleHits += hit ? 1 : 0;
            afterwards.push_back([this, d, r, hit, q, i] {
                const double dist = batch->number(d, 0);
                // A distance within a hair of the radius may go either way.
                if (std::fabs(dist - r) > 1e-9 * r) {
                    EXPECT_EQ(hit, dist < r)
                        << "circle " << q << " object " << i << " at " << dist << " of " << r;
                }
            });
        }
        // A box, its corners given either way round: found when GEOS says they meet.
        const double w = side(rng), h = side(rng);
        const xyrec b = position(rng, q, w);
        g.BoxHit(b.x + w / 2, b.y + h / 2, b.x - w / 2, b.y - h / 2);
        const std::vector<bool> inBox = found();
        const std::string boxWkt = polygonWkt({{{b.x - w / 2, b.y - h / 2},
                                                {b.x - w / 2, b.y + h / 2},
                                                {b.x + w / 2, b.y + h / 2},
                                                {b.x + w / 2, b.y - h / 2},
                                                {b.x - w / 2, b.y - h / 2}}});
        for (int32_t i = 0; i < 150; ++i) {
            const size_t m = batch->ask({"intersects", shapes[static_cast<size_t>(i)], boxWkt});
            const bool hit = inBox[static_cast<size_t>(i)];
            afterwards.push_back([this, m, hit, q, i] {
                EXPECT_EQ(hit, batch->number(m, 0) == 1) << "box " << q << " object " << i;
            });
        }
        // A position: the first polygon in slot order that holds it or has it on a ring.
        const xyrec p = position(rng, q, 20);
        const int32_t under = g.hitPoly(p.x, p.y);
        std::vector<size_t> asked;
        for (int32_t i = 0; i < 150; i += 3)
            asked.push_back(
                batch->ask({"intersects", shapes[static_cast<size_t>(i)], pointWkt(p.x, p.y)}));
        afterwards.push_back([this, asked, under, q] {
            int32_t want = -1;
            for (size_t k = 0; k < asked.size() && want < 0; ++k)
                if (batch->number(asked[k], 0) == 1)
                    want = static_cast<int32_t>(3 * k);
            EXPECT_EQ(under, want) << "position " << q;
        });
    }
    ASSERT_TRUE(batch->run()) << batch->error();
    for (const auto& check : afterwards)
        check();
    // The sample reached many objects.
    EXPECT_GT(circleHits, 100);
}

} // namespace
} // namespace qv::test::TgobArray_hit_shapely_test
