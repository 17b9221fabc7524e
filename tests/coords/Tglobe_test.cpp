// The world projections against PROJ (Mercator with the datum's scale, web Mercator and the
// sphere-based projections), with hand-worked values for the two PROJ does not have.
#include "ProjPeer.h"

#include "coords/Tdatums.h"
#include "coords/Tglobe.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv::test::Tglobe_test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

class GlobePeer : public ::testing::Test {
protected:
    TestHome home;
    TprojPeer peer{home.path()};
    Tdatums table{""};
};

// A world lattice short of the poles, the date line included.
std::vector<TpeerPoint> world() {
    std::vector<TpeerPoint> out;
    for (int lat = -85; lat <= 85; lat += 10)
        for (int lon = -180; lon <= 180; lon += 20)
            out.push_back({static_cast<double>(lon), static_cast<double>(lat)});
    out.push_back({0, 0});
    out.push_back({179.999, 89.5});
    return out;
}

// Forward for every code PROJ has (1 mm), back for the codes with a reverse; Mercator on the
// WGS84 row scales its axes by the row's factor 0.9996, which is merc's k_0.
TEST_F(GlobePeer, WorldCodesAgreeWithProj) {
    const struct {
        int32_t code;
        const char* proj;
        bool reverse;
    } cases[] = {
        {64, "+proj=merc +ellps=WGS84 +k_0=0.9996 +x_0=1000 +y_0=-2000", true},
        {69, "+proj=webmerc +ellps=WGS84", true},
        {3002, "+proj=mill +R=6378137", false},
        {3003, "+proj=gall +R=6378137", false},
        {3004, "+proj=cea +lat_ts=45 +R=6378137", false},
        {3005, "+proj=sinu +R=6378137", false},
        {3007, "+proj=laea +lat_0=50 +lon_0=10 +x_0=1000 +y_0=-2000 +R=6378137", true},
    };
    const std::vector<TpeerPoint> points = world();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Tglobe g;
        g.fdatum = table.wgs84;
        g.fcode = c.code;
        g.setreflat(50);
        g.setreflong(10);
        if (c.code == 64 || c.code == 3007) {
            g.refeasting = 1000;
            g.refnorthing = -2000;
        }
        const std::vector<TpeerPoint> want = peer.cct(projWords(c.proj), points);
        ASSERT_EQ(want.size(), points.size()) << peer.error();
        for (size_t i = 0; i < points.size(); ++i) {
            if (std::isnan(want[i].a))
                continue; // laea's one point with no image: the antipode, drawn on the rim
            double x = nan, y = nan;
            ASSERT_TRUE(g.getXY(points[i].a, points[i].b, x, y));
            if (c.code == 3007 && g.vertexhidden)
                continue;
            EXPECT_NEAR(x, want[i].a, 0.001) << points[i].a << " " << points[i].b;
            EXPECT_NEAR(y, want[i].b, 0.001) << points[i].a << " " << points[i].b;
            double lon = 7, lat = 8;
            EXPECT_EQ(g.getLL(want[i].a, want[i].b, lon, lat), c.reverse);
            if (c.reverse) {
                EXPECT_LE(groundMetres(lon, lat, points[i].a, points[i].b), 0.001)
                    << points[i].a << " " << points[i].b;
            } else {
                EXPECT_EQ(lon, 7);
                EXPECT_EQ(lat, 8);
            }
        }
    }
}

TEST(Tglobe, WorkedValues) {
    Tdatums table("");
    Tglobe g;
    g.fdatum = table.wgs84;
    const struct {
        const char* name;
        int32_t code;
        double lon, lat, x, y;
    } cases[] = {
        {"web Mercator", 69, 10, 45, 1113194.908, 5621521.486},
        {"Miller", 3002, 0, 45, 0, 5375776.715},
        {"Gall", 3003, 0, 45, 0, 4510023.924},
        // Worked by hand from the projections' definitions.
        {"Times", 3001, 10, 45, 971781.775, 5863031.101},
        {"Bonne, standard parallel 50, centre 5", 3006, 10, 45, 394057.618, -5907000.434},
    };
    g.setreflat(50);
    g.setreflong(5);
    for (const auto& c : cases) {
        g.fcode = c.code;
        double x = nan, y = nan;
        ASSERT_TRUE(g.getXY(c.lon, c.lat, x, y)) << c.name;
        EXPECT_NEAR(x, c.x, 0.0005) << c.name;
        EXPECT_NEAR(y, c.y, 0.0005) << c.name;
    }
    // Mercator back: 52 degrees north comes back as 52.
    g.fcode = 64;
    double x = nan, y = nan, lon = nan, lat = nan;
    ASSERT_TRUE(g.getXY(-1.5, 52, x, y));
    ASSERT_TRUE(g.getLL(x, y, lon, lat));
    EXPECT_NEAR(lat, 52, 1e-12);
    EXPECT_NEAR(lon, -1.5, 1e-12);

    // The azimuthal equal-area view of (0, 0): the worked point, and the antipode on the rim.
    g.fcode = 3007;
    g.setreflat(0);
    g.setreflong(0);
    ASSERT_TRUE(g.getXY(45, 45, x, y));
    EXPECT_NEAR(x, 3682419.114, 0.0005);
    EXPECT_NEAR(y, 5207727.053, 0.0005);
    EXPECT_FALSE(g.vertexhidden);
    ASSERT_TRUE(g.getXY(180, 0, x, y));
    EXPECT_NEAR(x, 9020047.848, 0.0005);
    EXPECT_NEAR(y, 0, 0.0005);
    EXPECT_TRUE(g.vertexhidden);
    ASSERT_TRUE(g.getLL(0, 0, lon, lat));
    EXPECT_EQ(lon, 0);
    EXPECT_EQ(lat, 0);

    EXPECT_EQ(Tglobe::getDisplayName(69), "Web Psuedo-Mercator");
    EXPECT_EQ(Tglobe::getDisplayName(3005), "Cossin Equal Area");
    EXPECT_EQ(Tglobe::getDisplayName(3008), "");
}

// A failed conversion leaves the caller's values: the poles in Mercator, input that is not finite,
// a point beyond the azimuthal disc, a code without a reverse or with no projection at all.
TEST(Tglobe, FailuresLeaveTheOutputs) {
    Tdatums table("");
    Tglobe g;
    g.fdatum = table.wgs84;
    const struct {
        const char* name;
        int32_t code;
        double lon, lat;
    } forward[] = {{"Mercator north pole", 64, 0, 90},
                   {"Mercator south pole", 64, 0, -90},
                   {"web Mercator pole", 69, 10, 90},
                   {"NaN", 3002, nan, 10},
                   {"NaN azimuthal", 3007, 10, nan},
                   {"no such code", 3008, 10, 10},
                   {"no Bonne cone on the equator", 3006, 10, 10}};
    for (const auto& c : forward) {
        g.fcode = c.code;
        g.setreflat(0);
        double x = 1.5, y = 2.5;
        EXPECT_FALSE(g.getXY(c.lon, c.lat, x, y)) << c.name;
        EXPECT_EQ(x, 1.5) << c.name;
        EXPECT_EQ(y, 2.5) << c.name;
    }
    const struct {
        const char* name;
        int32_t code;
        double x, y;
    } reverse[] = {{"beyond the azimuthal disc", 3007, 13000000, 0},
                   {"no reverse", 3001, 1000, 1000},
                   {"NaN", 69, nan, 0},
                   {"web Mercator at y = -infinity", 69, 0, -inf},
                   {"web Mercator at y = +infinity", 69, 0, inf},
                   {"Mercator at x = infinity", 64, inf, 0}};
    for (const auto& c : reverse) {
        g.fcode = c.code;
        double lon = 7, lat = 8;
        EXPECT_FALSE(g.getLL(c.x, c.y, lon, lat)) << c.name;
        EXPECT_EQ(lon, 7) << c.name;
        EXPECT_EQ(lat, 8) << c.name;
    }
}

} // namespace
} // namespace qv::test::Tglobe_test
