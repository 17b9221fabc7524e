// The Transverse Mercator engines against PROJ's tmerc and utm, and the worked examples of the
// Ordnance Survey's series.
#include "ProjPeer.h"

#include "coords/Tdatums.h"
#include "coords/Ttm.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace qv::test::Ttm_test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Forward, the series agree with PROJ's exact Transverse Mercator to a millimetre within 3 degrees
// of the central meridian (0.15 mm seen); beyond, they drift (1.2 cm at 6 degrees on the
// equator), so 2 cm out to 6.
double forwardTolerance(double degreesFromMeridian) {
    return std::fabs(degreesFromMeridian) <= 3 + 1e-9 ? 0.001 : 0.02;
}

// The reverse is held to the forward series, so it is as close: a millimetre within 3 degrees,
// 2 cm out to 6.
double reverseTolerance(double degreesFromMeridian) {
    return std::fabs(degreesFromMeridian) <= 3 + 1e-9 ? 0.001 : 0.02;
}

struct TtmCase {
    const char* name;
    std::function<std::unique_ptr<Ttm>()> make;
    const char* proj;
    double meridian;
    double south; // latitude range of the lattice
    double north;
};

std::unique_ptr<Ttm> utm(int32_t zone, bool south) {
    auto e = std::make_unique<TuTM>();
    e->setZone(zone);
    e->setSouth(south);
    return e;
}

std::unique_ptr<Ttm> aus(int32_t zone, bool is94) {
    auto e = std::make_unique<Taus>();
    e->set94(is94);
    e->setZone(zone);
    return e;
}

std::unique_ptr<Ttm> nationalGrid() {
    auto e = std::make_unique<Ttm>();
    e->init(6377563.396, 6377563.396 * (1 - 1 / 299.3249646));
    e->F0 = 0.9996012717;
    e->setRefLat(49);
    e->setRefLong(-2);
    e->e0 = 400000;
    e->n0 = -100000;
    return e;
}

class TtmPeer : public ::testing::Test {
protected:
    TestHome home;
    TprojPeer peer{home.path()};
};

// Each engine over a lattice of its band (half-degree steps out to 6 degrees either side, with
// the band's edges and the equator), forward and back, against PROJ.
TEST_F(TtmPeer, EveryEngineAgreesWithProjOverItsBand) {
    const TtmCase cases[] = {
        {"UTM zone 1", [] { return utm(1, false); }, "+proj=utm +zone=1 +ellps=WGS84", -177, 0, 84},
        {"UTM zone 30", [] { return utm(30, false); }, "+proj=utm +zone=30 +ellps=WGS84", -3, 0,
         84},
        {"UTM zone 60", [] { return utm(60, false); }, "+proj=utm +zone=60 +ellps=WGS84", 177, 0,
         84},
        {"UTM zone 30 south", [] { return utm(30, true); },
         "+proj=utm +zone=30 +south +ellps=WGS84", -3, -80, 0},
        {"Australian grid 1984 zone 54", [] { return aus(54, false); },
         "+proj=utm +zone=54 +south +a=6378160 +rf=298.25", 141, -45, -9},
        {"Australian grid 1994 zone 56", [] { return aus(56, true); },
         "+proj=utm +zone=56 +south +ellps=GRS80", 153, -45, -9},
        {"British National Grid", nationalGrid,
         "+proj=tmerc +lat_0=49 +lon_0=-2 +k_0=0.9996012717 +x_0=400000 +y_0=-100000 "
         "+a=6377563.396 +rf=299.3249646",
         -2, 49, 61},
    };
    for (const TtmCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<TpeerPoint> lattice;
        for (int i = 0; i <= 20; ++i) {
            const double lat = c.south + (c.north - c.south) * i / 20;
            for (int j = -11; j <= 11; ++j)
                lattice.push_back({c.meridian + j * 0.5, lat});
            lattice.push_back({c.meridian - 5.999999, lat});
            lattice.push_back({c.meridian + 5.999999, lat});
        }
        const std::vector<TpeerPoint> grid = peer.cct(projWords(c.proj), lattice);
        ASSERT_EQ(grid.size(), lattice.size()) << peer.error();
        std::unique_ptr<Ttm> e = c.make();
        for (size_t i = 0; i < lattice.size(); ++i) {
            const TpeerPoint& p = lattice[i];
            double x = nan, y = nan;
            EXPECT_TRUE(e->getXY(p.a, p.b, x, y)) << p.a << " " << p.b;
            const double forward = std::hypot(x - grid[i].a, y - grid[i].b);
            EXPECT_LE(forward, forwardTolerance(p.a - c.meridian)) << p.a << " " << p.b;
            double lon = nan, lat = nan;
            EXPECT_TRUE(e->getLL(grid[i].a, grid[i].b, lon, lat)) << p.a << " " << p.b;
            const double reverse = groundMetres(lon, lat, p.a, p.b);
            EXPECT_LE(reverse, reverseTolerance(p.a - c.meridian)) << p.a << " " << p.b;
        }
    }
}

// A south-orientated grid gives a westing and a southing: PROJ's tmerc with the axes turned west
// and south, and the worked point of the grid.
TEST_F(TtmPeer, SouthOrientatedGridMatchesProjWithWestAndSouthAxes) {
    TdatumParam wgs;
    wgs.setEllipsoid(6378137, 298.257223563);
    Ttm e;
    e.init(wgs.a, wgs.b);
    e.F0 = 1;
    e.setRefLong(29);
    e.southPositive = true;
    double x = nan, y = nan;
    const double lon = 28 + 16.0 / 60 + 57.0 / 3600;
    const double lat = -(25 + 44.0 / 60 + 5.0 / 3600);
    ASSERT_TRUE(e.getXY(lon, lat, x, y));
    EXPECT_NEAR(x, 71996.21, 0.01);
    EXPECT_NEAR(y, 2847641.26, 0.01);
    double lon2 = nan, lat2 = nan;
    ASSERT_TRUE(e.getLL(x, y, lon2, lat2));
    EXPECT_LE(groundMetres(lon2, lat2, lon, lat), reverseTolerance(0));

    std::vector<TpeerPoint> lattice;
    for (int i = -6; i <= 6; ++i)
        for (int j = -35; j <= -20; j += 3)
            lattice.push_back({29 + i * 0.5, static_cast<double>(j)});
    const std::vector<TpeerPoint> grid =
        peer.cct(projWords("+proj=tmerc +lat_0=0 +lon_0=29 +k_0=1 +x_0=0 +y_0=0 +ellps=WGS84 "
                           "+axis=wsu"),
                 lattice);
    ASSERT_EQ(grid.size(), lattice.size()) << peer.error();
    for (size_t i = 0; i < lattice.size(); ++i) {
        ASSERT_TRUE(e.getXY(lattice[i].a, lattice[i].b, x, y));
        EXPECT_NEAR(x, grid[i].a, 0.001) << lattice[i].a << " " << lattice[i].b;
        EXPECT_NEAR(y, grid[i].b, 0.001) << lattice[i].a << " " << lattice[i].b;
        ASSERT_TRUE(e.getLL(grid[i].a, grid[i].b, lon2, lat2));
        EXPECT_LE(groundMetres(lon2, lat2, lattice[i].a, lattice[i].b), reverseTolerance(0));
    }
}

// The Ordnance Survey's worked example, the origin, the band's edge and the iteration's count.
TEST(Ttm, WorkedExampleOfTheNationalGrid) {
    std::unique_ptr<Ttm> e = nationalGrid();
    double x = nan, y = nan;
    ASSERT_TRUE(e->getXY(1 + 43.0 / 60 + 4.5177 / 3600, 52 + 39.0 / 60 + 27.2531 / 3600, x, y));
    EXPECT_NEAR(x, 651409.903, 0.0005);
    EXPECT_NEAR(y, 313177.270, 0.0005);
    double lon = nan, lat = nan;
    ASSERT_TRUE(e->getLL(651409.903, 313177.270, lon, lat));
    EXPECT_NEAR(lat, 52.657570, 5e-7);
    EXPECT_NEAR(lon, 1.717922, 5e-7);
    EXPECT_EQ(e->lastPasses(), 3);

    // On the central meridian x is the false easting, at the origin y the false northing.
    ASSERT_TRUE(e->getXY(-2, 55, x, y));
    EXPECT_EQ(x, 400000);
    ASSERT_TRUE(e->getXY(-2, 49, x, y));
    EXPECT_EQ(x, 400000);
    EXPECT_EQ(y, -100000);
}

TEST(Ttm, TheBandIsSixDegreesEitherSideAndPointsOutsideAreStillConverted) {
    TuTM e;
    double x = nan, y = nan;
    EXPECT_TRUE(e.getXY(-3 + 6.0, 50, x, y));
    EXPECT_TRUE(e.getXY(-3 - 6.0, 50, x, y));
    x = nan;
    EXPECT_FALSE(e.getXY(-3 + 6.000001, 50, x, y));
    EXPECT_TRUE(std::isfinite(x)) << "converted though outside the band";
    double lon = nan, lat = nan;
    EXPECT_FALSE(e.getLL(x, y, lon, lat));
    EXPECT_NEAR(lon, 3.000001, 1e-6);
}

TEST(Ttm, NewEnginesAndTheirSwitches) {
    TuTM u;
    EXPECT_EQ(u.zone(), 30);
    EXPECT_EQ(u.RefLongitude(), -3);
    EXPECT_FALSE(u.south());
    EXPECT_EQ(u.RefEasting(), 500000);
    double x = nan, y = nan;
    ASSERT_TRUE(u.getXY(0, 52, x, y));
    EXPECT_NEAR(x, 705928.919, 0.0005);
    EXPECT_NEAR(y, 5765288.255, 0.0005);
    const double north = y;
    u.setSouth(true);
    ASSERT_TRUE(u.getXY(0, 52, x, y));
    EXPECT_EQ(y, north + 10000000);
    u.setZone(1);
    EXPECT_EQ(u.RefLongitude(), -177);
    u.setZone(60);
    EXPECT_EQ(u.RefLongitude(), 177);

    Taus a;
    EXPECT_EQ(a.zone(), 54);
    EXPECT_TRUE(a.is94());
    EXPECT_EQ(a.a, 6378137);
    a.set94(false);
    EXPECT_EQ(a.a, 6378160);
    EXPECT_NEAR(a.b, 6378160 * (1 - 1 / 298.25), 1e-6);
    EXPECT_EQ(a.zone(), 54);
    EXPECT_EQ(a.RefLongitude(), 141);
    a.setZone(56);
    EXPECT_EQ(a.RefLongitude(), 153);
}

// A failed conversion answers false and leaves the caller's values: input that is not finite, an
// engine without an ellipsoid, a northing the arc cannot reach in ten passes and one beyond the
// pole.
TEST(Ttm, FailedConversionsLeaveTheOutputs) {
    TuTM u;
    const struct {
        const char* name;
        double lon, lat;
    } forward[] = {{"NaN longitude", nan, 50},
                   {"NaN latitude", 0, nan},
                   {"infinite latitude", 0, std::numeric_limits<double>::infinity()}};
    for (const auto& c : forward) {
        double x = 1.5, y = 2.5;
        EXPECT_FALSE(u.getXY(c.lon, c.lat, x, y)) << c.name;
        EXPECT_EQ(x, 1.5) << c.name;
        EXPECT_EQ(y, 2.5) << c.name;
    }

    // The pole itself is a point of the grid: on the central meridian, whatever the longitude.
    double px = nan, py = nan, qx = nan, qy = nan;
    ASSERT_TRUE(u.getXY(-3, 90, px, py));
    ASSERT_TRUE(u.getXY(2, 90, qx, qy));
    EXPECT_NEAR(px, 500000, 1e-6);
    EXPECT_NEAR(qx, 500000, 1e-6);
    EXPECT_NEAR(qy, py, 1e-6);

    Ttm bare;
    double lon = 7, lat = 8;
    EXPECT_FALSE(bare.getLL(500000, 100000, lon, lat));
    EXPECT_EQ(lon, 7);
    EXPECT_EQ(lat, 8);

    // The passes stop at ten when the arc never comes within reach; a northing beyond the pole
    // settles on a latitude past 90 degrees, which is no place.
    const struct {
        const char* name;
        double x, y;
        int32_t passes; // 0: not checked
    } reverse[] = {{"NaN northing", 500000, nan, 10},
                   {"infinite northing", 500000, std::numeric_limits<double>::infinity(), 10},
                   {"huge northing", 500000, 1e300, 0},
                   {"just past the pole", 500000, 10100000, 0},
                   {"past the pole off the meridian", 600000, 10100000, 0}};
    for (const auto& c : reverse) {
        lon = 7;
        lat = 8;
        EXPECT_FALSE(u.getLL(c.x, c.y, lon, lat)) << c.name;
        if (c.passes) {
            EXPECT_EQ(u.lastPasses(), c.passes) << c.name;
        }
        EXPECT_EQ(lon, 7) << c.name;
        EXPECT_EQ(lat, 8) << c.name;
    }
    // Short of the pole the same meridian still converts.
    ASSERT_TRUE(u.getLL(500000, 9990000, lon, lat));
    EXPECT_GT(lat, 89.9);
    EXPECT_LT(lat, 90);
}

} // namespace
} // namespace qv::test::Ttm_test
