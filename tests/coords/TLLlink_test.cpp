// The raw-to-display link between two systems, against PROJ converting between the same two.
#include "ProjPeer.h"

#include "coords/TLLlink.h"
#include "coords/TlatLong.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::test::TLLlink_test {
namespace {

class LinkPeer : public ::testing::Test {
protected:
    void SetUp() override {
        rawRecord.setdef("UTM,zone=N30");
        displayRecord.setdef("UTM,zone=N31");
        raw.setdef("UTM,zone=N31"); // the link sets it from its own record
        display.setdef("UTM,zone=N31");
        link.fLL = &raw;
        link.fDisplayLL = &display;
        link.fdisplayPP = &displayRecord;
        link.fpp = rawRecord;
        link.checkIfSame();
    }

    // PROJ's display point of each raw point, UTM zone 30 to 31 on WGS 84.
    std::vector<TpeerPoint> peerDisplay(const std::vector<TpeerPoint>& points) {
        return peer.cs2cs({"EPSG:32630", "EPSG:32631"}, points);
    }

    TestHome home;
    TprojPeer peer{home.path()};
    TProjParams rawRecord;
    TProjParams displayRecord;
    TlatLong raw;
    TlatLong display;
    TLLlink link;
};

// Points, lines and boxes near the meridian between the zones go from zone 30 to zone 31 and back
// as PROJ takes them, within the centimetre to which the UTM engine settles its reverse.
TEST_F(LinkPeer, PointsLinesAndBoxesConvertBothWays) {
    ASSERT_FALSE(link.isSame());
    EXPECT_EQ(raw.projection(), 30); // set from the link's raw record
    const std::vector<TpeerPoint> points{
        {600000, 5500000}, {690000, 5600000}, {650000, 6000000}, {700000, 5400000}};
    const auto want = peerDisplay(points);
    ASSERT_EQ(want.size(), points.size()) << peer.error();
    TpolyXyValues lines{{{points[0].a, points[0].b}, {points[1].a, points[1].b}},
                        {{points[2].a, points[2].b}, {points[3].a, points[3].b}}};
    link.ToDisplay(lines);
    for (size_t i = 0; i < points.size(); ++i) {
        double x = points[i].a, y = points[i].b;
        link.ToDisplay(x, y);
        EXPECT_NEAR(x, want[i].a, 0.01) << i;
        EXPECT_NEAR(y, want[i].b, 0.01) << i;
        const xyrec& v = lines[i / 2][i % 2];
        EXPECT_NEAR(v.x, want[i].a, 0.01) << i;
        EXPECT_NEAR(v.y, want[i].b, 0.01) << i;
        link.ToRaw(x, y);
        EXPECT_NEAR(x, points[i].a, 0.01) << i;
        EXPECT_NEAR(y, points[i].b, 0.01) << i;
    }

    // A box: the least and greatest of its four converted corners.
    const std::vector<TpeerPoint> corners{
        {600000, 5600000}, {690000, 5600000}, {600000, 5500000}, {690000, 5500000}};
    const auto c = peerDisplay(corners);
    ASSERT_EQ(c.size(), corners.size()) << peer.error();
    double x1 = 600000, y1 = 5500000, x2 = 690000, y2 = 5600000;
    link.ToDisplayBounds(x1, y1, x2, y2);
    EXPECT_NEAR(x1, std::min({c[0].a, c[1].a, c[2].a, c[3].a}), 0.01);
    EXPECT_NEAR(x2, std::max({c[0].a, c[1].a, c[2].a, c[3].a}), 0.01);
    EXPECT_NEAR(y1, std::min({c[0].b, c[1].b, c[2].b, c[3].b}), 0.01);
    EXPECT_NEAR(y2, std::max({c[0].b, c[1].b, c[2].b, c[3].b}), 0.01);
    // Back to raw, the box of the display box's corners holds the first box.
    link.ToRawBounds(x1, y1, x2, y2);
    EXPECT_LE(x1, 600000.01);
    EXPECT_LE(y1, 5500000.01);
    EXPECT_GE(x2, 689999.99);
    EXPECT_GE(y2, 5599999.99);
}

// The same system on both sides, and a raw record with no projection, convert nothing; a handler
// takes the raw point as longitude and latitude, and the reverse takes display coordinates as
// longitude and latitude.
TEST_F(LinkPeer, SameSystemsAndHandlers) {
    link.fpp = displayRecord;
    link.checkIfSame();
    EXPECT_TRUE(link.isSame());
    double x = 400000, y = 5500000;
    link.ToDisplay(x, y);
    link.ToRaw(x, y);
    EXPECT_EQ(x, 400000);
    EXPECT_EQ(y, 5500000);
    double x1 = 1, y1 = 2, x2 = 3, y2 = 4;
    link.ToDisplayBounds(x1, y1, x2, y2);
    EXPECT_EQ(x1 + y1 + x2 + y2, 10);

    link.fpp.projection = -1;
    link.checkIfSame();
    EXPECT_TRUE(link.isSame());

    struct Handler {
        int calls = 0;
        void scale(plat::TObject* sender) {
            ++calls;
            auto* l = static_cast<TLLlink*>(sender);
            l->pendingx *= 100;
            l->pendingy *= 100;
        }
    } handler;
    link.fpp = rawRecord;
    link.checkIfSame();
    link.onToDisplay = plat::TNotifyEvent(&handler, &Handler::scale);
    x = 500000;
    y = 0;
    link.ToDisplay(x, y); // the central meridian of zone 30 on the equator
    EXPECT_EQ(handler.calls, 1);
    EXPECT_NEAR(x, -300, 1e-6);
    EXPECT_NEAR(y, 0, 1e-6);
    x = -3;
    y = 0;
    link.ToRaw(x, y);
    EXPECT_NEAR(x, 500000, 0.001);
    EXPECT_NEAR(y, 0, 0.001);
}

} // namespace
} // namespace qv::test::TLLlink_test
