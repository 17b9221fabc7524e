// The orthographic engine against PROJ's ortho on the sphere, its rim, bearings and graticule, and
// latitude and longitude on a datum of the table.
#include "ProjPeer.h"

#include "coords/Tdatums.h"
#include "coords/Tortho.h"
#include "coords/Traw.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DC.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>

namespace qv::test::Tortho_test {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double R = 6378137;

class OrthoPeer : public ::testing::Test {
protected:
    TestHome home;
    TprojPeer peer{home.path()};
};

// The visible hemisphere both ways against ortho (1 mm); far-side points land on the rim in
// their own direction, which the azimuthal equidistant projection of the same centre gives.
TEST_F(OrthoPeer, VisibleHemisphereAgreesWithProjOrthoAndFarPointsGoToTheRim) {
    const struct { double lon, lat; } centres[] = {{0, 0}, {-2, 54}, {150, -35}, {-100, 89}};
    for (const auto& c : centres) {
        SCOPED_TRACE(std::to_string(c.lon) + " " + std::to_string(c.lat));
        Tortho e;
        e.setreflong(c.lon);
        e.setreflat(c.lat);
        std::vector<TpeerPoint> near, far;
        for (int lat = -85; lat <= 85; lat += 10)
            for (int lon = -175; lon <= 175; lon += 10) {
                const double phi = lat * std::numbers::pi / 180;
                const double phi0 = c.lat * std::numbers::pi / 180;
                const double dl = (lon - c.lon) * std::numbers::pi / 180;
                const double cosC =
                    std::sin(phi0) * std::sin(phi) + std::cos(phi0) * std::cos(phi) * std::cos(dl);
                // Points within 0.2 degrees of the limb are left out: up to 0.09 degrees
                // beyond it they still count as visible here, where ortho refuses them.
                if (cosC > 0.0035)
                    near.push_back({static_cast<double>(lon), static_cast<double>(lat)});
                else if (cosC < -0.0035)
                    far.push_back({static_cast<double>(lon), static_cast<double>(lat)});
            }
        std::ostringstream centre;
        centre << " +lon_0=" << c.lon << " +lat_0=" << c.lat << " +R=6378137";
        const std::vector<TpeerPoint> want =
            peer.cct(projWords("+proj=ortho" + centre.str()), near);
        ASSERT_EQ(want.size(), near.size()) << peer.error();
        for (size_t i = 0; i < near.size(); ++i) {
            double x = nan, y = nan;
            ASSERT_TRUE(e.getXY(near[i].a, near[i].b, x, y));
            EXPECT_FALSE(e.hidden);
            EXPECT_NEAR(x, want[i].a, 0.001) << near[i].a << " " << near[i].b;
            EXPECT_NEAR(y, want[i].b, 0.001) << near[i].a << " " << near[i].b;
            double lon = nan, lat = nan;
            ASSERT_TRUE(e.getLL(want[i].a, want[i].b, lon, lat));
            EXPECT_LE(groundMetres(lon, lat, near[i].a, near[i].b), 0.001)
                << near[i].a << " " << near[i].b;
        }
        const std::vector<TpeerPoint> direction =
            peer.cct(projWords("+proj=aeqd" + centre.str()), far);
        ASSERT_EQ(direction.size(), far.size()) << peer.error();
        for (size_t i = 0; i < far.size(); ++i) {
            double x = nan, y = nan;
            ASSERT_TRUE(e.getXY(far[i].a, far[i].b, x, y));
            EXPECT_TRUE(e.hidden) << far[i].a << " " << far[i].b;
            EXPECT_NEAR(std::hypot(x, y), R, 1e-6);
            EXPECT_NEAR(
                std::remainder(std::atan2(x, y) - std::atan2(direction[i].a, direction[i].b),
                               2 * std::numbers::pi),
                0, 1e-9)
                << far[i].a << " " << far[i].b;
        }
    }
}

TEST(Tortho, EdgeCasesOfTheViewCentredOnZeroZero) {
    Tortho e;
    double x = nan, y = nan;
    ASSERT_TRUE(e.getXY(90, 0, x, y));
    EXPECT_NEAR(x, R, 1e-6);
    EXPECT_NEAR(y, 0, 1e-6);
    EXPECT_FALSE(e.hidden);
    ASSERT_TRUE(e.getXY(91, 0, x, y));
    EXPECT_TRUE(e.hidden);
    EXPECT_NEAR(x, R, 1e-6);
    EXPECT_NEAR(y, 0, 1e-6);
    ASSERT_TRUE(e.getXY(0, 90, x, y));
    EXPECT_NEAR(x, 0, 1e-6);
    EXPECT_NEAR(y, R, 1e-6);

    // Outside the disc, beyond the poles and for input that is not finite the conversion fails
    // and leaves the caller's values.
    double lon = 7, lat = 8;
    EXPECT_FALSE(e.getLL(7000000, 0, lon, lat));
    EXPECT_FALSE(e.getLL(nan, 0, lon, lat));
    EXPECT_EQ(lon, 7);
    EXPECT_EQ(lat, 8);
    x = 1.5;
    y = 2.5;
    EXPECT_FALSE(e.getXY(0, 91, x, y));
    EXPECT_FALSE(e.getXY(nan, 0, x, y));
    EXPECT_EQ(x, 1.5);
    EXPECT_EQ(y, 2.5);

    // At a pole every longitude is the one point: it comes back as longitude 0.
    e.setreflong(40);
    ASSERT_TRUE(e.getLL(0, R, lon, lat));
    EXPECT_NEAR(lat, 90, 1e-9);
    EXPECT_EQ(lon, 0);

    const struct {
        double given, stored;
    } longitudes[] = {{190, -170}, {-190, 170}, {180, 180}, {-45, -45}};
    for (const auto& l : longitudes) {
        e.setreflong(l.given);
        EXPECT_EQ(e.mapCentreLong, l.stored) << l.given;
    }
}

TEST(Tortho, BearingsAndTheRim) {
    Tortho e;
    // Seen from (10, 50), a point due east on the parallel lies a little north of east, one due
    // north straight up; the four-value form moves the centre and leaves it there.
    EXPECT_NEAR(e.OrthoBearing(10, 50, 10, 60), 0, 1e-9);
    EXPECT_EQ(e.mapCentreLong, 10);
    EXPECT_EQ(e.mapCentreLat, 50);
    EXPECT_EQ(e.ER, R);
    const double east = e.OrthoBearing(20, 50);
    EXPECT_GT(east, 80);
    EXPECT_LT(east, 90);
    EXPECT_NEAR(e.OrthoBearing(10, 40), 180, 1e-9);
    EXPECT_NEAR(e.OrthoBearing(0, 50), 360 - east, 1e-9);
    EXPECT_EQ(e.OrthoBearing(10, 50, 0, 95), 0);

    // The rim towards the east of a view centred on (0, 0) is (90, 0); half-way out, 30 degrees;
    // the far-side rim point of that direction is the other side of the globe.
    Tortho z;
    double lon = nan, lat = nan;
    z.OrthoPerimeter(90, lon, lat);
    EXPECT_NEAR(lon, 90, 1e-9);
    EXPECT_NEAR(lat, 0, 1e-9);
    z.OrthoPerimeter(90, 0.5, lon, lat);
    EXPECT_NEAR(lon, 30, 1e-9);
    EXPECT_NEAR(lat, 0, 1e-9);
    EXPECT_NEAR(std::fabs(z.hiddenLong), 90, 1e-9);
    EXPECT_EQ(z.mapCentreLong, 0);
    EXPECT_EQ(z.mapCentreLat, 0);

    z.OrthoPath(-30, 20, 45);
    EXPECT_EQ(z.mapCentreLong, -30);
    EXPECT_EQ(z.mapCentreLat, 20);
}

// The graticule lands where the engine puts each whole degree, and the sphere's radius comes
// back afterwards.
TEST(Tortho, GraticuleIsDrawnThroughTheWholeDegrees) {
    plat::gfx::Bitmap bm(201, 201, plat::gfx::PixelFormat::Bgr24);
    bm.fillBytes(255);
    plat::gfx::DC dc(&bm);
    Tortho e;
    e.orthoGrid(dc, 0, 0, 200, 200, 50, 0, 5);
    EXPECT_EQ(e.ER, R);
    EXPECT_EQ(e.mapCentreLat, 50);
    Tortho check;
    check.setreflat(50);
    check.ER = 100 / std::sin(5 * std::numbers::pi / 180);
    int drawn = 0, tried = 0;
    for (int lat = 46; lat <= 54; ++lat)
        for (int lon = -4; lon <= 4; ++lon) {
            double x = 0, y = 0;
            ASSERT_TRUE(check.getXY(lon, lat, x, y));
            const int px = static_cast<int>(std::nearbyint(100 + x));
            const int py = static_cast<int>(std::nearbyint(100 - y));
            if (px < 0 || px > 200 || py < 0 || py > 200)
                continue;
            ++tried;
            drawn += bm.pixel(px, py) == 0 ? 1 : 0;
        }
    EXPECT_GT(tried, 40);
    EXPECT_EQ(drawn, tried);
    EXPECT_EQ(bm.pixel(100, 100), 0) << "the centre's parallel and meridian";

    plat::gfx::Bitmap blank(50, 50, plat::gfx::PixelFormat::Bgr24);
    blank.fillBytes(255);
    plat::gfx::DC dc2(&blank);
    e.orthoGrid(dc2, 0, 0, 50, 50, 50, 0, nan);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(blank.pixel(x, y), 0xFFFFFF);
}

TEST(Traw, LatitudeAndLongitudeOnADatum) {
    Tdatums table("");
    Traw raw;
    raw.datums = &table;
    raw.fdatum = table.wgs84;
    double lon = nan, lat = nan;
    ASSERT_TRUE(raw.getRaw(-2.25, 53.5, lon, lat));
    EXPECT_EQ(lon, -2.25);
    EXPECT_EQ(lat, 53.5);
    ASSERT_TRUE(raw.getWGS84(-2.25, 53.5, lon, lat));
    EXPECT_EQ(lon, -2.25);

    // Through the table: the mean Ordnance Survey 1936 row, as the table moves it.
    Tdatum* os36 = table.find("ORD SURV OF GREAT BRITAIN 36: MEAN FOR England, Isle of Man, "
                              "Scotland, Shetland Islands, Wales");
    ASSERT_NE(os36, nullptr);
    raw.fdatum = os36;
    ASSERT_TRUE(raw.getWGS84(-2, 52, lon, lat));
    EXPECT_NEAR(lon, -2.0014248, 5e-8);
    EXPECT_NEAR(lat, 52.0003856, 5e-8);
    double back = nan, backLat = nan;
    ASSERT_TRUE(raw.getRaw(lon, lat, back, backLat));
    EXPECT_NEAR(back, -2, 2e-7);
    EXPECT_NEAR(backLat, 52, 2e-7);

    lon = 7;
    EXPECT_FALSE(raw.getRaw(nan, 52, lon, lat));
    EXPECT_FALSE(raw.getWGS84(1, INFINITY, lon, lat));
    EXPECT_EQ(lon, 7);
    Traw bare;
    EXPECT_FALSE(bare.getRaw(1, 2, lon, lat));
}

} // namespace
} // namespace qv::test::Tortho_test
