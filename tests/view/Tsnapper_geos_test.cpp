#include "SnapFixture.h"

#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <random>

namespace qv::test::Tsnapper_geos_test {
namespace {

// GEOS as the judge of where an object snap lands: the foot point of a segment snap must be
// GEOS's nearest point of the object to the pointer, and a vertex snap the vertex itself.
class SnapperGeosTest : public SnapFixture {
protected:
    void SetUp() override {
        SnapFixture::SetUp();
        h = GEOS_init_r();
        view.tool = 7;
    }
    void TearDown() override {
        GEOS_finish_r(h);
        SnapFixture::TearDown();
    }
    using Geom = std::unique_ptr<GEOSGeometry, std::function<void(GEOSGeometry*)>>;
    Geom own(GEOSGeometry* geom) {
        return Geom(geom, [this](GEOSGeometry* p) { GEOSGeom_destroy_r(h, p); });
    }
    Geom lineString(const Txyvalues& xy) {
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, static_cast<unsigned>(xy.size()), 2);
        for (std::size_t i = 0; i < xy.size(); ++i)
            GEOSCoordSeq_setXY_r(h, s, static_cast<unsigned>(i), xy[i].x, xy[i].y);
        return own(GEOSGeom_createLineString_r(h, s));
    }
    Geom point(double x, double y) {
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, 1, 2);
        GEOSCoordSeq_setXY_r(h, s, 0, x, y);
        return own(GEOSGeom_createPoint_r(h, s));
    }
    // GEOS's nearest point of the line to the point.
    xyrec nearest(const Txyvalues& xy, double x, double y) {
        Geom l = lineString(xy);
        Geom p = point(x, y);
        GEOSCoordSequence* s = GEOSNearestPoints_r(h, l.get(), p.get());
        xyrec r;
        GEOSCoordSeq_getXY_r(h, s, 0, &r.x, &r.y);
        GEOSCoordSeq_destroy_r(h, s);
        return r;
    }
    double distance(const Txyvalues& xy, double x, double y) {
        Geom l = lineString(xy);
        Geom p = point(x, y);
        double d = 0;
        GEOSDistance_r(h, l.get(), p.get(), &d);
        return d;
    }
    // A convex ring (closed) or an open line of n vertices round (1000, 2000), radius 40 m.
    static Txyvalues shape(std::mt19937& rng, int n, bool ring) {
        std::uniform_real_distribution<double> a(0, 2 * std::numbers::pi);
        std::vector<double> angles(static_cast<std::size_t>(n));
        for (double& v : angles)
            v = a(rng);
        std::sort(angles.begin(), angles.end());
        Txyvalues xy;
        for (const double t : angles)
            xy.push_back({1000 + 40 * std::cos(t), 2000 + 40 * std::sin(t)});
        if (ring)
            xy.push_back(xy.front());
        return xy;
    }
    GEOSContextHandle_t h = nullptr;
};

TEST_F(SnapperGeosTest, SegmentFootPointsAreGeosNearestPointsAndVertexSnapsAreExact) {
    std::mt19937 rng(20261212);
    std::uniform_real_distribution<double> unit(0, 1);
    int compared = 0;
    int vertices = 0;
    for (int trial = 0; trial < 300; ++trial) {
        g.clear();
        const bool ring = trial % 2 == 0;
        const Txyvalues xy = shape(rng, 4 + trial % 9, ring);
        addLine(xy, ring ? obPolygon : obLine);
        redrawLive();
        const std::size_t seg = static_cast<std::size_t>(
            std::uniform_int_distribution<int>(0, static_cast<int>(xy.size()) - 2)(rng));
        const xyrec a = xy[seg];
        const xyrec b = xy[seg + 1];
        const double len = std::hypot(b.x - a.x, b.y - a.y);
        if (len < 1)
            continue;
        const double nx = -(b.y - a.y) / len;
        const double ny = (b.x - a.x) / len;
        // A pointer off the middle of a segment, then one beyond a vertex.
        const double f = 0.2 + 0.6 * unit(rng);
        const double off = (unit(rng) - 0.5) * 8;
        const double px = a.x + f * (b.x - a.x) + off * nx;
        const double py = a.y + f * (b.y - a.y) + off * ny;
        // Cases where another segment lies within the snap distance are ambiguous: the first
        // segment in the object's order wins, not the nearest.
        bool alone = true;
        for (std::size_t k = 0; k + 1 < xy.size(); ++k)
            if (k != seg && distance({xy[k], xy[k + 1]}, px, py) <= view.snap())
                alone = false;
        if (alone) {
            pointerAt(px, py);
            sn.snap();
            // The hit test takes the segment's nearer end when the pointer lies in that end's
            // snap square; otherwise the foot point.
            const xyrec& end = f < 0.5 ? a : b;
            if (std::fabs(px - end.x) <= view.snap() && std::fabs(py - end.y) <= view.snap()) {
                ASSERT_EQ(sn.snapType, 3) << trial;
                EXPECT_EQ(view.worldx, end.x) << trial;
                EXPECT_EQ(view.worldy, end.y) << trial;
            } else {
                ASSERT_EQ(sn.snapType, 4) << trial;
                const xyrec n = nearest(xy, px, py);
                EXPECT_NEAR(view.worldx, n.x, 1e-9) << trial;
                EXPECT_NEAR(view.worldy, n.y, 1e-9) << trial;
                ++compared;
            }
        }
        // Beyond the first vertex of an open line, or outside a convex corner along its bisector.
        xyrec v = xy[seg];
        double dx = 0, dy = 0;
        if (!ring && seg == 0) {
            dx = (a.x - b.x) / len;
            dy = (a.y - b.y) / len;
        } else {
            const xyrec prev = seg == 0 ? xy[xy.size() - 2] : xy[seg - 1];
            const double ux = (v.x - prev.x) / std::hypot(v.x - prev.x, v.y - prev.y);
            const double uy = (v.y - prev.y) / std::hypot(v.x - prev.x, v.y - prev.y);
            dx = ux - (b.x - v.x) / len;
            dy = uy - (b.y - v.y) / len;
            const double m = std::hypot(dx, dy);
            if (m < 1e-6)
                continue;
            dx /= m;
            dy /= m;
        }
        // Only a vertex with no other vertex near it is certain to be the one taken.
        bool lonely = true;
        for (std::size_t k = 0; k + 1 < xy.size() || (!ring && k < xy.size()); ++k)
            if (k != seg && std::hypot(xy[k].x - v.x, xy[k].y - v.y) <= 2 * view.snap())
                lonely = false;
        if (!lonely)
            continue;
        const double r = 0.5 + 3.5 * unit(rng);
        pointerAt(v.x + r * dx, v.y + r * dy);
        sn.snap();
        ASSERT_EQ(sn.snapType, 3) << trial;
        EXPECT_EQ(view.worldx, v.x) << trial;
        EXPECT_EQ(view.worldy, v.y) << trial;
        ++vertices;
    }
    EXPECT_GT(compared, 150);
    EXPECT_GT(vertices, 150);
}

} // namespace
} // namespace qv::test::Tsnapper_geos_test
