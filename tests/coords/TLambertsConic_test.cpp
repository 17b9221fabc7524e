// The Lambert conformal conic engines against PROJ: the French grids by their EPSG codes, and
// systems on the datum table's rows with the row's scale factor.
#include "ProjPeer.h"

#include "coords/TLambertsConic.h"
#include "coords/Tdatums.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace qv::test::TLambertsConic_test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

class LambertPeer : public ::testing::Test {
protected:
    TestHome home;
    TprojPeer peer{home.path()};
    Tdatums table{""};
};

// A lattice of France and its surroundings, edges included, as (longitude, latitude).
std::vector<TpeerPoint> france() {
    std::vector<TpeerPoint> out;
    for (double lat = 41; lat <= 52; lat += 1)
        for (double lon = -5; lon <= 10; lon += 1.5)
            out.push_back({lon, lat});
    out.push_back({-9.86, 41.15});
    out.push_back({10.38, 51.56});
    return out;
}

// Lambert-93 and the nine conic zones against cs2cs from RGF93 (EPSG 4171) to EPSG 2154 and
// 3942 to 3950: both are exact formulas, so a tenth of a millimetre.
TEST_F(LambertPeer, FrenchGridsAgreeWithTheirEpsgSystems) {
    Tfrance f(&table);
    const std::vector<TpeerPoint> points = france();
    std::vector<TpeerPoint> latLon;
    for (const TpeerPoint& p : points)
        latLon.push_back({p.b, p.a});
    for (int zone = 0; zone <= 50; zone = zone == 0 ? 42 : zone + 1) {
        SCOPED_TRACE(zone);
        f.setZone(zone);
        const std::string epsg = "EPSG:" + std::to_string(zone == 0 ? 2154 : 3900 + zone);
        const std::vector<TpeerPoint> want = peer.cs2cs({"EPSG:4171", epsg}, latLon);
        ASSERT_EQ(want.size(), points.size()) << peer.error();
        expectBothWays([&](double lon, double lat, double& x,
                           double& y) { return f.getXY(f.rgf93, lon, lat, x, y); },
                       [&](double x, double y, double& lon, double& lat) {
                           return f.getLL(f.rgf93, x, y, lon, lat);
                       },
                       points, want, 1e-4);
    }
}

TEST(Tfrance, WorkedPointsAndZones) {
    Tdatums table("");
    Tdatum* rgf93 = table.find("RGF93: France");
    ASSERT_NE(rgf93, nullptr);
    EXPECT_EQ(rgf93->sfactor, 0.9996);
    Tfrance f(&table);
    // Making the engine sets the row's scale to 1 for every user of the row.
    EXPECT_EQ(f.rgf93, rgf93);
    EXPECT_EQ(rgf93->sfactor, 1);

    double x = nan, y = nan;
    ASSERT_TRUE(f.getXY(f.rgf93, 3, 46.5, x, y));
    EXPECT_EQ(x, 700000);
    EXPECT_NEAR(y, 6600000, 1e-9);
    ASSERT_TRUE(f.getXY(f.rgf93, 2.35, 48.85, x, y));
    EXPECT_NEAR(x, 652301.565, 0.0005);
    EXPECT_NEAR(y, 6861302.726, 0.0005);
    double lon = nan, lat = nan;
    ASSERT_TRUE(f.getLL(f.rgf93, x, y, lon, lat));
    EXPECT_NEAR(lon, 2.35, 1e-10);
    EXPECT_NEAR(lat, 48.85, 1e-10);
    f.setZone(49);
    ASSERT_TRUE(f.getXY(f.rgf93, 2.35, 48.85, x, y));
    EXPECT_NEAR(x, 1652300.165, 0.0005);
    EXPECT_NEAR(y, 8183524.371, 0.0005);

    // Zones outside 42..50 are held to the nearest.
    const struct {
        int32_t given, taken;
        double northing;
    } zones[] = {{41, 42, 1200000}, {42, 42, 1200000}, {50, 50, 9200000}, {51, 50, 9200000}};
    for (const auto& z : zones) {
        f.setZone(z.given);
        EXPECT_EQ(f.zone(), z.taken) << z.given;
        EXPECT_EQ(f.refnorthing, z.northing) << z.given;
        EXPECT_EQ(f.refeasting, 1700000) << z.given;
    }
}

struct TconeCase {
    const char* name;
    double lon0, lat0, south, north;
    double lonMin, latMin, lonMax, latMax;
    const char* proj;
};

std::string lcc(const TconeCase& c) {
    std::ostringstream s;
    s.precision(17);
    s << "+proj=lcc +lon_0=" << c.lon0 << " +lat_0=" << c.lat0 << " +lat_1=" << c.south
      << " +lat_2=" << c.north << " +x_0=500000 +y_0=100000 " << c.proj;
    return s.str();
}

// Systems on table rows convert with the row's ellipsoid and scale factor (0.9996 for every row
// but RGF93): against lcc with that factor as k_0, a cone opening north included.
TEST_F(LambertPeer, RowsConvertWithTheirScaleFactor) {
    const TconeCase cases[] = {
        {"WGS84 row, Europe", 10, 52, 35, 65, -10, 35, 30, 70, "+ellps=WGS84 +k_0=0.9996"},
        {"Clarke 1866 row, North America", -96, 23, 29.5, 45.5, -125, 23, -66, 50,
         "+a=6378206.4 +rf=294.9786982 +k_0=0.9996"},
        {"southern cone", 135, -32, -36, -18, 110, -45, 155, -10, "+ellps=WGS84 +k_0=0.9996"},
    };
    const Tdatum* rows[] = {table.wgs84, table.find("NORTH AMERICAN 1927: MEAN FOR (CONUS)"),
                            table.wgs84};
    for (size_t n = 0; n < std::size(cases); ++n) {
        const TconeCase& c = cases[n];
        SCOPED_TRACE(c.name);
        ASSERT_NE(rows[n], nullptr);
        TLambertsConic e;
        e.fdatum = const_cast<Tdatum*>(rows[n]);
        e.setreflong(c.lon0);
        e.setreflat(c.lat0);
        e.setps(c.south);
        e.setpn(c.north);
        e.refeasting = 500000;
        e.refnorthing = 100000;
        std::vector<TpeerPoint> points;
        for (int i = 0; i <= 8; ++i)
            for (int j = 0; j <= 8; ++j)
                points.push_back({c.lonMin + (c.lonMax - c.lonMin) * i / 8,
                                  c.latMin + (c.latMax - c.latMin) * j / 8});
        const std::vector<TpeerPoint> want = peer.cct(projWords(lcc(c)), points);
        ASSERT_EQ(want.size(), points.size()) << peer.error();
        expectBothWays(
            [&](double lon, double lat, double& x, double& y) { return e.getXY(lon, lat, x, y); },
            [&](double x, double y, double& lon, double& lat) { return e.getLL(x, y, lon, lat); },
            points, want, 1e-4);
    }

    // The factor scales every offset from the false origin.
    TLambertsConic e;
    e.fdatum = table.wgs84;
    e.setreflong(0);
    e.setreflat(50);
    e.setps(45);
    e.setpn(55);
    double x1 = nan, y1 = nan, x2 = nan, y2 = nan;
    ASSERT_TRUE(e.getXY(3, 56, x1, y1));
    table.wgs84->setfactor(1);
    ASSERT_TRUE(e.getXY(3, 56, x2, y2));
    EXPECT_NEAR(x1, x2 * 0.9996, 1e-6);
    EXPECT_NEAR(y1, y2 * 0.9996, 1e-6);
}

// A one-parallel system written with two equal parallels (as MapInfo writes it) is taken as that
// parallel and one 0.00001 degrees south of it: against lcc with the same two parallels to a
// tenth of a millimetre, and within 5 mm of lcc's tangent cone 300 km around.
TEST_F(LambertPeer, EqualParallelsAreOneStandardParallel) {
    TLambertsConic e;
    e.fdatum = table.wgs84;
    table.wgs84->setfactor(1);
    e.setreflong(-3);
    e.setreflat(46);
    e.setps(46);
    e.setpn(46);
    e.refeasting = 500000;
    e.refnorthing = 100000;
    std::vector<TpeerPoint> points;
    for (double lon = -6; lon <= 0; lon += 1)
        for (double lat = 43.5; lat <= 48.5; lat += 1)
            points.push_back({lon, lat});
    const std::string common = "+proj=lcc +lon_0=-3 +lat_0=46 +x_0=500000 +y_0=100000 "
                               "+ellps=WGS84 +lat_1=46 +lat_2=";
    const std::vector<TpeerPoint> same = peer.cct(projWords(common + "45.99999"), points);
    const std::vector<TpeerPoint> tangent = peer.cct(projWords(common + "46"), points);
    ASSERT_EQ(same.size(), points.size()) << peer.error();
    ASSERT_EQ(tangent.size(), points.size()) << peer.error();
    for (size_t i = 0; i < points.size(); ++i) {
        double x = nan, y = nan;
        ASSERT_TRUE(e.getXY(points[i].a, points[i].b, x, y)) << "0 / 0 once";
        EXPECT_NEAR(x, same[i].a, 1e-4);
        EXPECT_NEAR(y, same[i].b, 1e-4);
        EXPECT_LE(std::hypot(x - tangent[i].a, y - tangent[i].b), 0.005);
        double lon = nan, lat = nan;
        ASSERT_TRUE(e.getLL(x, y, lon, lat));
        EXPECT_LE(groundMetres(lon, lat, points[i].a, points[i].b), 1e-4);
    }
}

// Failed conversions leave the caller's values: input that is not finite, the pole the cone
// opens away from (at infinity), an engine without a datum.
TEST(TLambertsConic, FailuresLeaveTheOutputs) {
    Tdatums table("");
    TLambertsConic north;
    north.fdatum = table.wgs84;
    north.setreflat(46);
    north.setps(44);
    north.setpn(49);
    TLambertsConic south = north;
    south.setreflat(-30);
    south.setps(-35);
    south.setpn(-25);
    TLambertsConic bare;
    const struct {
        const char* name;
        TLambertsConic* e;
        double lon, lat;
    } cases[] = {
        {"NaN longitude", &north, nan, 45},
        {"NaN latitude", &north, 2, nan},
        {"south pole of a cone opening south", &north, 2, -90},
        {"north pole of a cone opening north", &south, 2, 90},
        {"no datum", &bare, 2, 45},
    };
    for (const auto& c : cases) {
        double x = 1.5, y = 2.5;
        EXPECT_FALSE(c.e->getXY(c.lon, c.lat, x, y)) << c.name;
        EXPECT_EQ(x, 1.5) << c.name;
        EXPECT_EQ(y, 2.5) << c.name;
    }
    // Each cone's apex is a point of the map.
    double x = nan, y = nan;
    EXPECT_TRUE(north.getXY(2, 90, x, y));
    EXPECT_TRUE(south.getXY(2, -90, x, y));

    double lon = 7, lat = 8;
    EXPECT_FALSE(north.getLL(nan, 1000, lon, lat));
    EXPECT_FALSE(bare.getLL(1000, 1000, lon, lat));
    EXPECT_EQ(lon, 7);
    EXPECT_EQ(lat, 8);
}

} // namespace
} // namespace qv::test::TLambertsConic_test
