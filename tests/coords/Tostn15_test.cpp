#include "coords/Tostn15.h"

#include "ProjPeer.h"
#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>

namespace qv::Tostn15_test {
namespace {

using test::TestHome;
using test::TpeerPoint;

#ifndef QV_OSTN15_DIR
#define QV_OSTN15_DIR ""
#endif

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The Perl module for the British grid as the peer, on ETRS89: "f lon lat" lines give its grid
// point (with three decimals when OSTN15 served, whole metres when it fell back on its Helmert
// shift), "i x y" lines its longitude and latitude.
struct TosgbAnswer {
    double a = nan;
    double b = nan;
    bool ostn = false; // the forward used OSTN15
};

std::vector<TosgbAnswer> osgbPeer(const std::string& folder, const std::string& requests) {
    const std::string in = folder + "osgb.in";
    std::ofstream(in) << requests;
    const std::string script =
        "while(<>){my($op,$a,$b)=split;if($op eq 'f'){my($e,$n)=ll_to_grid($b,$a,{shape=>"
        "'ETRS89'});print \"$e $n\\n\"}else{my($la,$lo)=grid_to_ll($a,$b,{shape=>'ETRS89'});"
        "printf \"%.12f %.12f\\n\",$lo,$la}}";
    const std::string out = folder + "osgb.out";
    const int status = test::runProgramSplit(
        {"perl", "-MGeo::Coordinates::OSGB=ll_to_grid,grid_to_ll", "-e", script, in}, out,
        folder + "osgb.err");
    EXPECT_EQ(status, 0) << test::slurp(folder + "osgb.err");
    std::vector<TosgbAnswer> answers;
    std::istringstream lines(test::slurp(out));
    for (std::string f1, f2; lines >> f1 >> f2;)
        answers.push_back({std::stod(f1), std::stod(f2), f1.find('.') != std::string::npos});
    return answers;
}

std::string request(char op, double a, double b) {
    char text[96];
    std::snprintf(text, sizeof text, "%c %.12f %.12f\n", op, a, b);
    return text;
}

class Tostn15Peer : public ::testing::Test {
protected:
    TestHome home;
    Tostn15 ostn15{QV_OSTN15_DIR};
};

// Grid points to test: a 10 km lattice over the whole grid, points on the edges of 1 km cells
// and on the grid's own edges. Points on the far edges are asked of the peer a micrometre inside
// the grid: it indexes outside its tables there.
std::vector<TpeerPoint> gridPoints() {
    std::vector<TpeerPoint> pts;
    for (double n = 0; n <= 1250000; n += 10000)
        for (double e = 0; e <= 700000; e += 10000)
            pts.push_back({e, n, 0});
    for (const TpeerPoint p : std::vector<TpeerPoint>{{412000, 156500, 0},
                                                      {412500, 156000, 0},
                                                      {412000, 156000, 0},
                                                      {651999.9999, 310000.0001, 0},
                                                      {700000, 456500, 0},
                                                      {336500, 1250000, 0},
                                                      {700000, 1250000, 0},
                                                      {0, 833333, 0},
                                                      {533333, 0, 0}})
        pts.push_back(p);
    return pts;
}

double peerSide(double v, double edge) {
    return v == edge ? edge - 1e-6 : v;
}

TEST_F(Tostn15Peer, ForwardAndReverseMatchThePeerOverTheGrid) {
    ASSERT_TRUE(ostn15.valid()) << "OSTN15 tables not found in '" << QV_OSTN15_DIR << "'";
    const std::vector<TpeerPoint> grid = gridPoints();
    // The reverse of every grid point against the peer's.
    std::string asks;
    for (const TpeerPoint& p : grid)
        asks += request('i', peerSide(p.a, 700000), peerSide(p.b, 1250000));
    const std::vector<TosgbAnswer> ll = osgbPeer(home.path(), asks);
    ASSERT_EQ(ll.size(), grid.size());
    // Then the forward of the places the peer gave.
    asks.clear();
    for (const TosgbAnswer& a : ll)
        asks += request('f', a.a, a.b);
    const std::vector<TosgbAnswer> xy = osgbPeer(home.path(), asks);
    ASSERT_EQ(xy.size(), grid.size());

    int reversed = 0;
    int forwarded = 0;
    for (size_t i = 0; i < grid.size(); ++i) {
        const TpeerPoint& p = grid[i];
        double lon = nan;
        double lat = nan;
        if (ostn15.getLL(p.a, p.b, lon, lat)) {
            ++reversed;
            EXPECT_NEAR(lon, ll[i].a, 1e-8) << p.a << " " << p.b;
            EXPECT_NEAR(lat, ll[i].b, 1e-8) << p.a << " " << p.b;
        } else {
            // Only where the pseudo grid point lies beyond the grid's northern edge (the
            // northing shift there is about -100 m) or east of its western one.
            EXPECT_TRUE(std::isnan(lon) && std::isnan(lat));
            EXPECT_TRUE(p.b > 1249800 || p.a < 200) << p.a << " " << p.b;
        }
        if (!xy[i].ostn)
            continue; // the peer used its Helmert shift
        double x = nan;
        double y = nan;
        ASSERT_TRUE(ostn15.getXY(ll[i].a, ll[i].b, x, y)) << p.a << " " << p.b;
        ++forwarded;
        EXPECT_NEAR(x, xy[i].a, 0.001) << p.a << " " << p.b;
        EXPECT_NEAR(y, xy[i].b, 0.001) << p.a << " " << p.b;
    }
    // Nearly all of the lattice converts both ways.
    EXPECT_GT(reversed, static_cast<int>(grid.size()) * 95 / 100);
    EXPECT_GT(forwarded, static_cast<int>(grid.size()) * 95 / 100);
}

// A point outside the grid, or not a number, answers false and leaves the outputs alone.
TEST_F(Tostn15Peer, OutsideTheGridLeavesTheOutputsAlone) {
    ASSERT_TRUE(ostn15.valid());
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        double a;
        double b;
    } places[] = {
        {"west of the grid", -12.0, 54.0}, {"south of the grid", -2.0, 48.0},
        {"north of the grid", -2.0, 62.5}, {"not a number", nan, 52.0},
        {"infinite latitude", -2.0, inf},  {"infinite longitude", -inf, 52.0},
    };
    for (const auto& c : places) {
        double x = 7;
        double y = 8;
        EXPECT_FALSE(ostn15.getXY(c.a, c.b, x, y)) << c.name;
        EXPECT_EQ(x, 7) << c.name;
        EXPECT_EQ(y, 8) << c.name;
    }
    const struct {
        const char* name;
        double x;
        double y;
    } points[] = {
        {"west", -1, 500000},         {"east", 700000.001, 500000}, {"south", 300000, -0.5},
        {"north", 300000, 1250000.1}, {"not a number", nan, 1000},  {"infinite", inf, inf},
        {"huge", 1e300, 1e300},
    };
    for (const auto& c : points) {
        double lon = 7;
        double lat = 8;
        EXPECT_FALSE(ostn15.getLL(c.x, c.y, lon, lat)) << c.name;
        EXPECT_EQ(lon, 7) << c.name;
        EXPECT_EQ(lat, 8) << c.name;
        double dx = 7;
        EXPECT_FALSE(ostn15.shiftAt(c.x, c.y, dx, dx)) << c.name;
        EXPECT_EQ(dx, 7) << c.name;
    }
    // The grid's far corner reads the last cell's far node.
    double dx = 0;
    double dy = 0;
    double dxIn = 0;
    double dyIn = 0;
    ASSERT_TRUE(ostn15.shiftAt(700000, 1250000, dx, dy));
    ASSERT_TRUE(ostn15.shiftAt(700000 - 1e-6, 1250000 - 1e-6, dxIn, dyIn));
    EXPECT_NEAR(dx, dxIn, 1e-6);
    EXPECT_NEAR(dy, dyIn, 1e-6);
}

// Tables that are missing or short are not read at all: nothing converts.
TEST(Tostn15, MissingOrShortTablesLeaveItInvalid) {
    TestHome home;
    const std::string full = QV_OSTN15_DIR;
    ASSERT_FALSE(full.empty());
    const std::string east = test::slurp(full + "ostn_east_shift_82140");
    const std::string north = test::slurp(full + "ostn_north_shift_-84180");
    ASSERT_EQ(east.size(), 701u * 1251u * 2u);

    const struct {
        const char* name;
        std::string east;
        std::string north;
        bool valid;
    } cases[] = {
        {"both whole", east, north, true},
        {"east short by one byte", east.substr(0, east.size() - 1), north, false},
        {"north empty", east, "", false},
        {"north missing", east, "-", false},
    };
    for (const auto& c : cases) {
        const std::string folder = home.path() + c.name + "/";
        home.writeFile(std::string(c.name) + "/ostn_east_shift_82140", c.east);
        if (c.north != "-")
            home.writeFile(std::string(c.name) + "/ostn_north_shift_-84180", c.north);
        const Tostn15 o(folder);
        EXPECT_EQ(o.valid(), c.valid) << c.name;
        double x = 7;
        double y = 8;
        EXPECT_EQ(o.getXY(-1.5, 52.5, x, y), c.valid) << c.name;
        if (!c.valid) {
            EXPECT_EQ(x, 7) << c.name;
            EXPECT_EQ(o.getLL(400000, 300000, x, y), false) << c.name;
        }
    }
    // The Irish grids need no tables.
    const Tostn15 none(home.path() + "nowhere/");
    double x = 0;
    double y = 0;
    EXPECT_TRUE(none.getIrishTmXY(-7.0, 53.0, false, x, y));
}

// The program's own "OSTN15/" folder comes before the package's, which still serves when the
// program's copy is short.
TEST(Tostn15, ProgramFolderComesFirst) {
    TestHome home;
    const std::string pkg = QV_OSTN15_DIR;
    const std::string east = test::slurp(pkg + "ostn_east_shift_82140");
    ASSERT_FALSE(east.empty());
    const std::string local = home.path() + "OSTN15/";
    EXPECT_EQ(Tostn15::searchFolders(home.path()), (std::vector<std::string>{local, pkg}));
    EXPECT_EQ(Tostn15::searchFolders(""), std::vector<std::string>{pkg});

    // Nothing beside the program: the package's tables.
    EXPECT_EQ(Tostn15(Tostn15::searchFolders(home.path())).folder(), pkg);
    // A table of zeros moves every point by the files' offsets alone.
    const std::string zeros(east.size(), '\0');
    home.writeFile("OSTN15/ostn_east_shift_82140", zeros);
    home.writeFile("OSTN15/ostn_north_shift_-84180", zeros);
    const Tostn15 own(Tostn15::searchFolders(home.path()));
    ASSERT_TRUE(own.valid());
    EXPECT_EQ(own.folder(), local);
    double dx = 0;
    double dy = 0;
    ASSERT_TRUE(own.shiftAt(412345, 156789, dx, dy));
    EXPECT_DOUBLE_EQ(dx, 82.14);
    EXPECT_DOUBLE_EQ(dy, -84.18);
    // A short copy beside the program gives way to the package's.
    home.writeFile("OSTN15/ostn_north_shift_-84180", zeros.substr(0, 1000));
    const Tostn15 fallback(Tostn15::searchFolders(home.path()));
    EXPECT_TRUE(fallback.valid());
    EXPECT_EQ(fallback.folder(), pkg);
}

TEST(Tostn15, BroadRangeBoundsAreExclusive) {
    const struct {
        double lon;
        double lat;
        bool in;
    } cases[] = {{-8, 55, false},      {0, 61, false},  {1.99, 60.99, true}, {2, 52, false},
                 {-7.99, 49.01, true}, {-2, 49, false}, {nan, 52, false}};
    for (const auto& c : cases)
        EXPECT_EQ(Tostn15::BroadlyInRange(c.lon, c.lat), c.in) << c.lon << " " << c.lat;
}

TEST_F(Tostn15Peer, TrueNorthIsGridNorthOnTheCentralMeridian) {
    ASSERT_TRUE(ostn15.valid());
    double x = 0;
    double y = 0;
    ASSERT_TRUE(ostn15.getXY(-2.0, 54.0, x, y));
    // OSTN15 bends the grid a little: within a few thousandths of a degree.
    EXPECT_NEAR(ostn15.TrueNorthBearing(x, y), 0.0, 0.005);
    // East of the meridian true north lies west of grid north, and by the convergence
    // sin(lat) x dlon (about 3.2 degrees at 4 degrees east of it at 54 N).
    ASSERT_TRUE(ostn15.getXY(2.0, 54.0, x, y));
    EXPECT_NEAR(ostn15.TrueNorthBearing(x, y), -4.0 * std::sin(54.0 * M_PI / 180), 0.02);
    ASSERT_TRUE(ostn15.getXY(-6.0, 54.0, x, y));
    EXPECT_NEAR(ostn15.TrueNorthBearing(x, y), 4.0 * std::sin(54.0 * M_PI / 180), 0.02);
}

// The Irish grids against PROJ's own pipelines from ETRS89 and WGS84 (the same here); outside
// Ireland both refuse.
TEST_F(Tostn15Peer, IrishGridsMatchPeer) {
    test::TprojPeer peer(home.path());
    std::vector<TpeerPoint> places;
    for (double lat = 51.5; lat <= 55.4; lat += 0.3)
        for (double lon = -10.5; lon <= -5.4; lon += 0.4)
            places.push_back({lon, lat, 0});
    std::vector<TpeerPoint> latLon;
    for (const TpeerPoint& p : places)
        latLon.push_back({p.b, p.a, 0});
    const auto itm = peer.cs2cs({"EPSG:4258", "EPSG:2157"}, latLon);
    ASSERT_EQ(itm.size(), places.size()) << peer.error();
    // PROJ's own choice for the Irish Grid is EPSG's TM75 to WGS 84 (2), the shift ours carries.
    const auto ig = peer.cs2cs({"EPSG:4326", "EPSG:29903"}, latLon);
    ASSERT_EQ(ig.size(), places.size()) << peer.error();
    test::expectBothWays([&](double lon, double lat, double& x,
                             double& y) { return ostn15.getIrishTmXY(lon, lat, false, x, y); },
                         [&](double x, double y, double& lon, double& lat) {
                             return ostn15.getIrishTmLL(x, y, true, lon, lat);
                         },
                         places, itm, 0.001);
    test::expectBothWays([&](double lon, double lat, double& x,
                             double& y) { return ostn15.getIrishXY(lon, lat, true, x, y); },
                         [&](double x, double y, double& lon, double& lat) {
                             return ostn15.getIrishLL(x, y, false, lon, lat);
                         },
                         places, ig, 0.001);

    const struct {
        double lon;
        double lat;
    } outside[] = {{-2.0, 53.0}, {-8.0, 50.0}, {-11.0, 53.0}, {-8.0, 56.0}, {nan, 53.0}};
    for (const auto& c : outside) {
        double x = 7;
        double y = 8;
        EXPECT_FALSE(ostn15.getIrishXY(c.lon, c.lat, false, x, y)) << c.lon << " " << c.lat;
        EXPECT_FALSE(ostn15.getIrishTmXY(c.lon, c.lat, false, x, y)) << c.lon << " " << c.lat;
        EXPECT_EQ(x, 7);
        EXPECT_EQ(y, 8);
    }
    double lon = 7;
    double lat = 8;
    EXPECT_FALSE(ostn15.getIrishTmLL(600000, 1400000, false, lon, lat)); // far north of Ireland
    EXPECT_FALSE(ostn15.getIrishLL(900000, 250000, false, lon, lat));    // in Wales
    EXPECT_EQ(lon, 7);
    EXPECT_EQ(lat, 8);
}

} // namespace
} // namespace qv::Tostn15_test
