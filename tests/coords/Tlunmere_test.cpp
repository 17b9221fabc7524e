// The interrupted world projection: its edges and zones, its reverse as the inverse of its
// forward over the whole map, lines cut at its interruptions and the outline of its sea.
#include "coords/Tlunmere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace qv::Tlunmere_test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double degToRad = std::numbers::pi / 180;

TEST(Tlunmere, EdgesAndZones) {
    Tlunmere m(0, 0);
    EXPECT_EQ(m.LunmereEdge(20), -40);
    EXPECT_NEAR(m.LunmereEdge(19.999), -64, 0.001);
    // The Bering Strait's curve meets the Pacific's straight edge at -148 (to 0.01 degrees).
    const struct {
        double lat, edge;
    } edges[] = {{0, -148}, {67, -169}, {80, -169}, {-56, -92}, {52, -190}, {-20, -128}};
    for (const auto& e : edges)
        EXPECT_NEAR(m.LunmereLeftedge(e.lat), e.edge, 0.01) << e.lat;
    EXPECT_NEAR(m.Getalaska(0), -148, 0.01);
    EXPECT_EQ(m.Getalaska(52), -190);
    EXPECT_NEAR(m.Getalaska(67), -169, 1e-9);
    const struct {
        double lon, lat;
        int32_t zone;
    } zones[] = {{-30, 10, 0}, {0, 10, 1},    {100, 10, 3},  {0, -70, 4},  {70, 10, 1},
                 {-28, 10, 0}, {-175, 60, 0}, {-179, 60, 3}, {185, 60, 0}, {175, 60, 3}};
    for (const auto& z : zones)
        EXPECT_EQ(m.inZone(z.lon, z.lat), z.zone) << z.lon << " " << z.lat;
}

// Every whole degree of the map (longitudes from the western edge eastwards round the globe,
// Antarctica included), forward and then back, returns within 1e-6 radians.
TEST(Tlunmere, ReverseIsTheInverseOfTheForwardOverTheWholeMap) {
    Tlunmere m(1000, -500);
    int points = 0;
    for (int lat = -90; lat <= 90; ++lat) {
        const double left = std::ceil(m.LunmereLeftedge(lat));
        for (double lon = left; lon < m.LunmereLeftedge(lat) + 360; lon += 1) {
            double x = nan, y = nan;
            ASSERT_TRUE(m.getXY(lon, lat, x, y)) << lon << " " << lat;
            double rlon = nan, rlat = nan;
            ASSERT_TRUE(m.getLL(x, y, rlon, rlat)) << lon << " " << lat;
            ++points;
            EXPECT_NEAR(rlat, lat * degToRad, 1e-6) << lon << " " << lat;
            if (std::abs(lat) == 90)
                continue; // every longitude is the pole
            EXPECT_NEAR(std::remainder(rlon - lon * degToRad, 2 * std::numbers::pi), 0, 1e-6)
                << lon << " " << lat;
        }
    }
    EXPECT_GT(points, 64000);

    // Off the map: beyond the north pole, in a cut, too far out from Antarctica, not finite.
    double x = nan, y = nan;
    ASSERT_TRUE(m.getXY(20, 90, x, y));
    const double northPoleY = y;
    const struct {
        const char* name;
        double x, y;
    } off[] = {{"beyond the north pole", 1000, northPoleY + 1000},
               {"far outside", 1000, 1e9},
               {"NaN", nan, 0}};
    for (const auto& o : off) {
        double lon = 7, lat = 8;
        EXPECT_FALSE(m.getLL(o.x, o.y, lon, lat)) << o.name;
        EXPECT_EQ(lon, 7) << o.name;
        EXPECT_EQ(lat, 8) << o.name;
    }
    // The gap between the western and middle lobes at 20 degrees S.
    double xw = 0, yw = 0, xe = 0, ye = 0;
    ASSERT_TRUE(m.getXY(-28, -20, xw, yw));
    ASSERT_TRUE(m.getXY(-27.99, -20, xe, ye));
    double lon = 7, lat = 8;
    EXPECT_FALSE(m.getLL((xw + xe) / 2, (yw + ye) / 2, lon, lat));
}

// Each part of a cut line lies in one piece of the map: it is the forward of its own points,
// and the boundary points sit on the cut's two sides.
TEST(Tlunmere, LinesAreCutAtEachInterruption) {
    Tlunmere m(0, 0);
    const auto at = [&m](double lon, double lat) {
        double x = nan, y = nan;
        EXPECT_TRUE(m.getXY(lon, lat, x, y));
        return xyrec{x, y};
    };
    const auto near = [](const xyrec& a, const xyrec& b) {
        return std::hypot(a.x - b.x, a.y - b.y) < 0.01;
    };
    const struct {
        const char* name;
        Txyvalues line;
        size_t parts;
        xyrec firstEnd, secondStart; // longitude, latitude of the cut's two points
    } cases[] = {
        {"west to middle at -28", {{-40, -10}, {-20, -20}}, 2, {-28, -16}, {-27.99, -16}},
        {"middle to east at 70", {{60, 0}, {80, 10}}, 2, {70, 5}, {70.019, 5}},
        {"east to middle at 70", {{80, 10}, {60, 0}}, 2, {70.01, 5}, {70, 5}},
        {"across the map's east-west edge",
         {{175, 60}, {-170, 60}},
         2,
         {m.LunmereLeftedge(60) + 360 - 0.001, 60},
         {m.LunmereLeftedge(60) + 0.001, 60}},
        {"into Antarctica",
         {{40, -30}, {40, -60}},
         2,
         {40, m.LunmereEdge(40)},
         {40, m.LunmereEdge(40) - 0.001}},
        {"within one lobe", {{0, 0}, {10, -10}, {20, 5}}, 1, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m.processLine(c.line);
        ASSERT_EQ(m.results.size(), c.parts);
        EXPECT_TRUE(near(m.results.front().front(), at(c.line.front().x, c.line.front().y)));
        double endLon = c.line.back().x;
        if (endLon < m.LunmereLeftedge(c.line.back().y))
            endLon += 360;
        EXPECT_TRUE(near(m.results.back().back(), at(endLon, c.line.back().y)));
        if (c.parts == 2) {
            ASSERT_EQ(m.results[0].size(), 2u);
            ASSERT_EQ(m.results[1].size(), 2u);
            EXPECT_TRUE(near(m.results[0][1], at(c.firstEnd.x, c.firstEnd.y)));
            EXPECT_TRUE(near(m.results[1][0], at(c.secondStart.x, c.secondStart.y)));
            // The two sides of a cut lie apart on the map: the interruption.
            EXPECT_GT(std::hypot(m.results[0][1].x - m.results[1][0].x,
                                 m.results[0][1].y - m.results[1][0].y),
                      1000);
        } else {
            EXPECT_EQ(m.results[0].size(), c.line.size());
        }
    }
    m.processLine({});
    EXPECT_TRUE(m.results.empty());
}

bool insidePolygon(const Txyvalues& ring, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        if ((ring[i].y > y) != (ring[j].y > y) &&
            x < (ring[j].x - ring[i].x) * (y - ring[i].y) / (ring[j].y - ring[i].y) + ring[i].x)
            in = !in;
    }
    return in;
}

// The sea's outline closes on the north pole, its bounds are those of its vertices, and the
// land well inside the map's edges lies within it.
TEST(Tlunmere, TheSeaOutlineIsClosedAndHoldsTheMap) {
    Tlunmere m(0, 0);
    m.LunmereSea();
    EXPECT_TRUE(m.started);
    EXPECT_FALSE(m.doingSea);
    ASSERT_EQ(m.results.size(), 1u);
    const Txyvalues& ring = m.results[0];
    ASSERT_GT(ring.size(), 500u);
    EXPECT_LT(std::hypot(ring.front().x - ring.back().x, ring.front().y - ring.back().y), 1e-6);
    double minx = ring[0].x, maxx = ring[0].x, miny = ring[0].y, maxy = ring[0].y;
    for (const xyrec& p : ring) {
        ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        minx = std::min(minx, p.x);
        maxx = std::max(maxx, p.x);
        miny = std::min(miny, p.y);
        maxy = std::max(maxy, p.y);
    }
    EXPECT_EQ(m.minx, minx);
    EXPECT_EQ(m.maxx, maxx);
    EXPECT_EQ(m.miny, miny);
    EXPECT_EQ(m.maxy, maxy);

    int tested = 0;
    for (int lat = -35; lat <= 75; lat += 5)
        for (int lon = -140; lon <= 170; lon += 5) {
            // Keep clear of the cuts and the edges, where the outline's straight steps cut
            // corners of the curved edges.
            if (std::abs(lon + 28) < 4 || std::abs(lon - 70) < 4 ||
                lon < m.LunmereLeftedge(lat) + 6 || lon > m.LunmereLeftedge(lat) + 354 ||
                lat < m.LunmereEdge(lon) + 4)
                continue;
            double x = nan, y = nan;
            ASSERT_TRUE(m.getXY(lon, lat, x, y));
            EXPECT_TRUE(insidePolygon(ring, x, y)) << lon << " " << lat;
            ++tested;
        }
    EXPECT_GT(tested, 800);
}

} // namespace
} // namespace qv::Tlunmere_test
