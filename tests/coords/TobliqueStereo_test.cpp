// The oblique stereographic engine against PROJ's stere (the ellipsoidal oblique form of the
// USGS manual, which its formulas are), and the Netherlands grid against EPSG 28992.
#include "ProjPeer.h"

#include "coords/TProjParams.h"
#include "coords/Tdatums.h"
#include "coords/TdutchRDnew.h"
#include "coords/TobliqueStereo.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

namespace qv::test::TobliqueStereo_test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

class StereoPeer : public ::testing::Test {
protected:
    TestHome home;
    TprojPeer peer{home.path()};
    Tdatums table{""};
};

// Points up to 12 degrees from the origin (about 1300 km) and two beyond a quarter of the sphere,
// both ways, to 0.1 mm.
TEST_F(StereoPeer, ObliqueStereographicAgreesWithProjStere) {
    const struct {
        const char* name;
        double lat0, lon0, k0, east, north;
        const char* datum; // a table row, or none for the built-in Bessel 1841
        const char* proj;
    } cases[] = {
        {"Bessel, the Netherlands", 52.15616055555555, 5.38763888888889, 0.9999079, 155000, 463000,
         nullptr, "+a=6377397.155 +rf=299.15281"},
        {"WGS84 row, the Alps", 46.5, 8.25, 1, 600000, 200000, "WGS84: Global", "+ellps=WGS84"},
        {"Clarke 1880 row, the south", -28, 25, 0.9996, 0, 0, "ARC 1950: Zambia",
         "+a=6378249.145 +rf=293.465"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TobliqueStereo e;
        if (c.datum) {
            Tdatum* d = table.find(c.datum);
            ASSERT_NE(d, nullptr);
            e.setDatum(d);
        }
        TProjParams p;
        p.reflatitude = c.lat0;
        p.reflongitude = c.lon0;
        p.scaling = c.k0;
        p.refeasting = c.east;
        p.refnorthing = c.north;
        e.setP(p);
        EXPECT_EQ(e.params().scaling, c.k0);
        std::vector<TpeerPoint> points;
        for (int i = -4; i <= 4; ++i)
            for (int j = -4; j <= 4; ++j)
                points.push_back({c.lon0 + 3 * i, c.lat0 + 3 * j});
        // Beyond a quarter of the sphere from the origin.
        points.push_back({c.lon0 + 110, c.lat0 / 2});
        points.push_back({c.lon0 - 120, -c.lat0 / 3});
        std::ostringstream op;
        op.precision(17);
        op << "+proj=stere +lat_0=" << c.lat0 << " +lon_0=" << c.lon0 << " +k_0=" << c.k0
           << " +x_0=" << c.east << " +y_0=" << c.north << " " << c.proj;
        const std::vector<TpeerPoint> want = peer.cct(projWords(op.str()), points);
        ASSERT_EQ(want.size(), points.size()) << peer.error();
        expectBothWays(
            [&](double lon, double lat, double& x, double& y) { return e.getXY(lon, lat, x, y); },
            [&](double x, double y, double& lon, double& lat) { return e.getLL(x, y, lon, lat); },
            points, want, 1e-4);
    }
}

TEST(TobliqueStereo, DatumAndOriginInEitherOrderAndTheFalseOrigin) {
    Tdatums table("");
    TobliqueStereo datumFirst;
    datumFirst.setDatum(table.wgs84);
    datumFirst.setRefLat(50);
    datumFirst.setRefLong(10);
    TobliqueStereo originFirst;
    originFirst.setRefLat(50);
    originFirst.setRefLong(10);
    originFirst.setDatum(table.wgs84);
    double x1 = nan, y1 = nan, x2 = nan, y2 = nan;
    ASSERT_TRUE(datumFirst.getXY(14, 47, x1, y1));
    ASSERT_TRUE(originFirst.getXY(14, 47, x2, y2));
    EXPECT_EQ(x1, x2);
    EXPECT_EQ(y1, y2);

    // The false origin converts back to the origin (the formulas divide 0 by 0 there).
    originFirst.east0 = 1000;
    originFirst.north0 = 2000;
    double lon = nan, lat = nan;
    ASSERT_TRUE(originFirst.getLL(1000, 2000, lon, lat));
    EXPECT_EQ(lon, 10);
    EXPECT_EQ(lat, 50);
    ASSERT_TRUE(originFirst.getXY(10, 50, x1, y1));
    EXPECT_NEAR(x1, 1000, 1e-9);
    EXPECT_NEAR(y1, 2000, 1e-9);

    // Failures leave the caller's values: the origin's antipode, input that is not finite.
    const struct {
        const char* name;
        double lon, lat;
    } cases[] = {{"antipode", -170, -50}, {"NaN", nan, 50}, {"infinite", 10, INFINITY}};
    for (const auto& c : cases) {
        double x = 1.5, y = 2.5;
        EXPECT_FALSE(originFirst.getXY(c.lon, c.lat, x, y)) << c.name;
        EXPECT_EQ(x, 1.5) << c.name;
        EXPECT_EQ(y, 2.5) << c.name;
    }
    lon = 7;
    lat = 8;
    EXPECT_FALSE(originFirst.getLL(nan, 0, lon, lat));
    EXPECT_EQ(lon, 7);
    EXPECT_EQ(lat, 8);
}

// RD New from WGS84: EPSG 28992 with the grid's seven-parameter shift as towgs84, 1 cm over the
// Netherlands and its edges, both ways.
TEST_F(StereoPeer, NetherlandsGridAgreesWithEpsg28992) {
    TdutchRDnew rd;
    std::vector<TpeerPoint> points;
    for (double lon = 3.2; lon <= 7.3; lon += 0.5)
        for (double lat = 50.75; lat <= 53.75; lat += 0.5)
            points.push_back({lon, lat});
    const std::vector<TpeerPoint> want = peer.cs2cs(
        projWords("+proj=longlat +datum=WGS84 +to +proj=sterea +lat_0=52.15616055555555 "
                  "+lon_0=5.38763888888889 +k=0.9999079 +x_0=155000 +y_0=463000 +ellps=bessel "
                  "+towgs84=565.417,50.3319,465.552,-0.398957,0.343988,-1.8774,4.0725"),
        points);
    ASSERT_EQ(want.size(), points.size()) << peer.error();
    for (size_t i = 0; i < points.size(); ++i) {
        double x = nan, y = nan;
        ASSERT_TRUE(rd.getXY(points[i].a, points[i].b, x, y));
        EXPECT_LE(std::hypot(x - want[i].a, y - want[i].b), 0.01)
            << points[i].a << " " << points[i].b;
        double lon = nan, lat = nan;
        ASSERT_TRUE(rd.getLL(want[i].a, want[i].b, lon, lat));
        EXPECT_LE(groundMetres(lon, lat, points[i].a, points[i].b), 0.01)
            << points[i].a << " " << points[i].b;
    }

    double x = nan, y = nan;
    ASSERT_TRUE(rd.getXY(5, 52, x, y));
    EXPECT_NEAR(x, 128410.088, 0.0005);
    EXPECT_NEAR(y, 445806.512, 0.0005);
    double lon = nan, lat = nan;
    ASSERT_TRUE(rd.getLL(x, y, lon, lat));
    EXPECT_NEAR(lon, 5, 1e-7);
    EXPECT_NEAR(lat, 52, 1e-7);

    x = 1.5;
    EXPECT_FALSE(rd.getXY(nan, 52, x, y));
    EXPECT_EQ(x, 1.5);
}

} // namespace
} // namespace qv::test::TobliqueStereo_test
