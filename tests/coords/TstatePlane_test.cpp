// The State Plane chooser: its zone rows read as angles in degrees and minutes, and the engines
// set from a chosen zone convert as PROJ does with the same numbers.
#include "ProjPeer.h"

#include "coords/TProjParams.h"
#include "coords/TlatLong.h"
#include "coords/TstatePlane.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qv::test::TstatePlane_test {
namespace {

struct Selected {
    int32_t fired = 0;
    plat::TObject* sender = nullptr;
    void onSelect(plat::TObject* s) {
        ++fired;
        sender = s;
    }
};

TEST(StatePlane, AnglesAreDegreesAndMinutes) {
    struct Case {
        const char* text;
        double want;
    };
    const std::vector<Case> cases{
        {"39.20", 39 + 20.0 / 60},
        {"85.50", 85 + 50.0 / 60},
        {"-14.16", -(14 + 16.0 / 60)},
        {"105", 105},
        {"0.00", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(TstatePlane::angle(c.text), c.want, 1e-12) << c.text;
}

// The first row, a Transverse Mercator zone, and the Lambert zones with two parallels and with
// one parallel south of the equator.
TEST(StatePlane, ZonesReadTheirParameters) {
    TstatePlane sp;
    ASSERT_EQ(sp.count(), 4);
    Selected seen;
    sp.onSelect = plat::TNotifyEvent(&seen, &Selected::onSelect);

    sp.setIndex(0);
    EXPECT_EQ(seen.fired, 1);
    EXPECT_EQ(seen.sender, &sp);
    EXPECT_TRUE(sp.isTransverse);
    EXPECT_NEAR(sp.reflong, -85.8333333333, 1e-9);
    EXPECT_DOUBLE_EQ(sp.reflat, 30.5);
    EXPECT_DOUBLE_EQ(sp.scaling, 0.99996);
    EXPECT_DOUBLE_EQ(sp.refeasting, 200000);
    EXPECT_DOUBLE_EQ(sp.refnorthing, 0);

    sp.setIndex(2);
    EXPECT_FALSE(sp.isTransverse);
    EXPECT_DOUBLE_EQ(sp.reflong, -105.5);
    EXPECT_NEAR(sp.reflat, 39 + 20.0 / 60, 1e-12);
    EXPECT_NEAR(sp.parallel2, 40 + 47.0 / 60, 1e-12);
    EXPECT_NEAR(sp.parallel1, 39 + 43.0 / 60, 1e-12);
    EXPECT_DOUBLE_EQ(sp.refeasting, 914401.83);
    EXPECT_DOUBLE_EQ(sp.refnorthing, 304800.61);

    sp.setIndex(3);
    EXPECT_NEAR(sp.parallel1, -14.2666666667, 1e-9);
    EXPECT_NEAR(sp.parallel2, -14.2666666667, 1e-9);
    EXPECT_DOUBLE_EQ(sp.reflong, -170);
    EXPECT_EQ(seen.fired, 3);

    // Rows outside the table read nothing and fire nothing.
    sp.setIndex(-1);
    sp.setIndex(sp.count());
    EXPECT_EQ(sp.index(), sp.count());
    EXPECT_EQ(seen.fired, 3);
    EXPECT_DOUBLE_EQ(sp.reflong, -170);
}

// Row 0, Colorado and Samoa chosen through a coordinate system's chooser (on WGS84), against
// PROJ's tmerc and lcc given the rows' numbers in its own degree-and-minute notation: 1 cm both
// ways over a few degrees about each origin.
TEST(StatePlane, ChosenZonesConvertAsThePeer) {
    TestHome home;
    TprojPeer peer(home.path());
    struct Case {
        int32_t row;
        int32_t code;
        const char* peer;
    };
    const std::vector<Case> cases{
        {0, 61, "+proj=tmerc +lat_0=30d30 +lon_0=-85d50 +k=0.99996 +x_0=200000 +y_0=0"},
        {2, 62,
         "+proj=lcc +lat_1=40d47 +lat_2=39d43 +lat_0=39d20 +lon_0=-105d30 +x_0=914401.83 "
         "+y_0=304800.61"},
        // The cone engine makes one parallel as two, the second 0.00001 degrees south of it
        // (about 2 cm at 2 degrees from the meridian): the peer is given the same pair.
        {3, 62,
         "+proj=lcc +lat_1=-14.266666666666667 +lat_2=-14.266676666666667 +lat_0=0 +lon_0=-170 "
         "+x_0=609601.22 +y_0=0"},
    };
    TlatLong ll;
    ll.getP().datumName.clear(); // WGS84
    for (const Case& c : cases) {
        SCOPED_TRACE(c.peer);
        ll.getSP().setIndex(c.row);
        ASSERT_EQ(ll.projection(), c.code);
        const TstatePlane& sp = ll.getSP();
        EXPECT_EQ(ll.getP().refeasting, sp.refeasting);
        std::vector<TpeerPoint> points;
        for (double dx = -2; dx <= 2; dx += 1)
            for (double dy = -2; dy <= 2; dy += 1)
                points.push_back({sp.reflong + dx, (c.row == 3 ? -14 : sp.reflat) + dy});
        const auto want = peer.cct(projWords(std::string(c.peer) + " +ellps=WGS84"), points);
        ASSERT_EQ(want.size(), points.size()) << peer.error();
        expectBothWays(
            [&](double lon, double lat, double& x, double& y) { return ll.getXY(lon, lat, x, y); },
            [&](double x, double y, double& lon, double& lat) { return ll.getLL(x, y, lon, lat); },
            points, want, 0.01);
    }
}

} // namespace
} // namespace qv::test::TstatePlane_test
