#include "coords/TlatLong.h"

#include "CommaNumbers.h"
#include "ProjPeer.h"
#include "coords/Tdatums.h"
#include "coords/Traw.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qv::TlatLong_test {
namespace {

TEST(TlatLong, NewObjectIsTheBritishGrid) {
    TlatLong ll;
    EXPECT_EQ(ll.projection(), 0);
    EXPECT_EQ(ll.epsgCode, -1);
    EXPECT_TRUE(ll.getIsUK());
    EXPECT_FALSE(ll.getIsLL());
    EXPECT_EQ(ll.getName(), "UK National Grid"); // no EPSG suffix while the code is -1
    // The grid's edges are outside it.
    EXPECT_TRUE(ll.validXY(350000, 600000));
    for (const auto& [x, y] :
         {std::pair{0.0, 600000.0}, {700000, 600000}, {350000, 0}, {350000, 1250000}})
        EXPECT_FALSE(ll.validXY(x, y)) << x << " " << y;
    EXPECT_EQ(ll.getDisplayName(542), "France  Zone 1");
    EXPECT_EQ(ll.getDisplayName(10000), "EPSG:0");
    EXPECT_EQ(ll.getDisplayName(230), "UTM 30 South");
    EXPECT_EQ(ll.getDisplayName(12345), "EPSG:2345");
    // The choice lists carry their codes.
    ASSERT_GT(ll.standardProjections.count(), 5);
    EXPECT_EQ(ll.standardProjections.tag(0), 101);
    EXPECT_EQ(ll.standardProjections[5], "UTM 1 WGS84");
    EXPECT_EQ(ll.customProjection.tag(0), 1);
    EXPECT_EQ(ll.customProjection.tag(ll.customProjection.count() - 1), 69);
}

TEST(TlatLong, BoxesAndGraticuleSteps) {
    EXPECT_TRUE(TlatLong::ProbablyLL(-180, -90, 180, 90));
    EXPECT_FALSE(TlatLong::ProbablyLL(-180.5, -90, 180, 90));
    EXPECT_FALSE(TlatLong::ProbablyNotLL(-180.5, -90, 180.5, 90));
    EXPECT_TRUE(TlatLong::ProbablyNotLL(0, 0, 400000, 600000));
    EXPECT_TRUE(TlatLong::ProbablyNotLL(-1, -90.5, 1, 1));
    struct Step {
        double scale, step;
        int32_t unit;
    };
    for (const Step& s :
         {Step{100000, 5, 1}, Step{100001, 10, 1}, Step{10000000, 5, 0}, Step{399, 1, 2},
          Step{400, 5, 2}, Step{900001, 1, 0}, Step{16000, 1, 1}, Step{15999, 30, 2}}) {
        int32_t unit = -1;
        EXPECT_EQ(TlatLong::appropriateGrid(s.scale, unit), s.step) << s.scale;
        EXPECT_EQ(unit, s.unit) << s.scale;
    }
}

// Every code's definition string reads back to the same code and the same string.
TEST(TlatLong, DefinitionStringsReadBackForEveryCode) {
    TlatLong ll;
    const std::string osgb = ll.datums->keyOf(ll.datums->find("ORD SURV OF GREAT BRITAIN 36: "
                                                              "England"));
    ASSERT_FALSE(osgb.empty());
    struct Case {
        std::string text;
        int32_t code;
    };
    const std::vector<Case> cases{
        {"UK National Grid", 0},
        {"UTM,zone=N30", 30},
        {"UTM,zone=S30", 230},
        {"Transverse Mercator,lat=49,long=-2,easting=400000,northing=-100000,"
         "scaling=0.9996012717,datum=\"" +
             osgb + "\"",
         61},
        {"Transverse Mercator,lat=0,long=9,easting=500000,northing=0,scaling=0.9996", 61},
        {"Lamberts Conic,lat=46.5,long=3,easting=700000,northing=6600000,south=44,north=49", 62},
        {"Mercator,easting=10,northing=20", 64},
        {"Orthographic,lat=51.5,long=-0.1,easting=0,northing=0", 65},
        {"Irish National Grid", 66},
        {"Irish Transverse Mercator", 67},
        {"Oblique Stereographic,lat=52.1561605556,long=5.3876388889,easting=155000,"
         "northing=463000,scaling=0.9999079",
         68},
        {"Web Psuedo-Mercator", 69},
        {"Netherlands RD New", 70},
        {"Unspecified XY", 99},
        {"Lat/Long", 100},
        {"Lat/Long,datum=\"" + osgb + "\"", 100},
        {"Lat/Long (WGS84)", 101},
        {"Australian National Grid (1984),zone=47", 347},
        {"Australian National Grid (1994),zone=58", 458},
        {"France RGF93 / Lambert-93", 500},
        {"French Conic,zone=45", 545},
        {"Custom projection", 999},
        {"Azimuth Equal Area,lat=52,long=10,easting=4321000,northing=3210000", 3007},
    };
    for (const Case& c : cases) {
        TlatLong one;
        one.setdef(c.text);
        EXPECT_EQ(one.projection(), c.code) << c.text;
        EXPECT_EQ(one.getdef(), c.text) << c.text;
        // The parameter record carries the same system to another object.
        TlatLong other;
        other.setP(one.getP());
        EXPECT_EQ(other.projection(), c.code) << c.text;
        EXPECT_EQ(other.getdef(), c.text) << c.text;
    }
}

TEST(TlatLong, DefinitionStringEdgeCases) {
    TlatLong ll;
    ll.setdef("UTM,zone=N30");
    ll.setdef("");
    EXPECT_EQ(ll.projection(), 99);
    ll.setdef("Type of system,zone=N30");
    EXPECT_EQ(ll.projection(), 101);
    ll.setdef("UTM,zone=N30");
    ll.setdef("Sinusoidal,lat=3");
    EXPECT_EQ(ll.projection(), 30) << "a type not known leaves the code";
    // A datum the table does not hold leaves a usable engine.
    ll.setdef("Transverse Mercator,lat=49,long=-2,easting=400000,northing=-100000,"
              "scaling=0.9996012717,datum=\"No Such Datum\"");
    double x = 0, y = 0;
    EXPECT_TRUE(ll.getXY(-2, 49, x, y));
    EXPECT_NEAR(x, 400000, 1e-3);
    EXPECT_NEAR(y, -100000, 1e-3);
    // A world projection has EPSG code 0 and is written by its name, so it reads back.
    ll.setdef("Mercator,easting=0,northing=0");
    EXPECT_EQ(ll.epsgCode, 0);
    EXPECT_EQ(ll.getdef(), "Mercator,easting=0,northing=0");
    EXPECT_EQ(ll.getName(), "Mercator (EPSG:0)");
}

// Definitions use "." whatever the user's number format, so "lat=52,5" never splits a field.
TEST(TlatLong, DefinitionNumbersAlwaysUseFullStops) {
    std::string def;
    std::string clause;
    TlatLong back;
    TlatLong fromClause;
    {
        test::TcommaNumbers commas;
        TlatLong ll;
        ll.setdef(
            "Transverse Mercator,lat=52.5,long=-1.25,easting=1234567.25,northing=0,scaling=1");
        def = ll.getdef();
        clause = ll.getMIF();
        back.setdef(def);
        fromClause.setMIF(clause);
    }
    EXPECT_NE(def.find("lat=52.5,long=-1.25,easting=1234567.25,"), std::string::npos) << def;
    EXPECT_EQ(back.getdef(), def);
    EXPECT_EQ(fromClause.getdef().substr(0, def.find(",datum")), def) << clause;
}

// Clauses the reader gets: what our writer gives and what other programs write.
TEST(TlatLong, CoordSysClauses) {
    TlatLong ll;
    ll.setcode(231);
    const std::string south31 = ll.getMIF();
    EXPECT_EQ(south31, "CoordSys Earth Projection 8,104,\"m\",3,0,0.9996,500000,10000000");
    TlatLong back;
    back.setMIF(south31);
    EXPECT_EQ(back.projection(), 231);

    // The British grid's clause reads back as the British grid, with or without its leading
    // word and blanks; the same parameters on another datum are a Transverse Mercator.
    ll.setcode(0);
    const std::string british = ll.getMIF();
    for (const std::string& clause :
         {british, british.substr(std::string("CoordSys ").size()),
          std::string("  coordsys earth projection 8, 79, \"m\", -2, 49, 0.9996012717, 400000, "
                      "-100000  ")}) {
        back.setcode(30);
        back.setMIF(clause);
        EXPECT_EQ(back.projection(), 0) << clause;
        EXPECT_EQ(back.getdef(), "UK National Grid") << clause;
    }
    back.setMIF("CoordSys Earth Projection 8,104,\"m\",-2,49,0.9996012717,400000,-100000");
    EXPECT_EQ(back.projection(), 61);
    EXPECT_EQ(back.getdef(), "Transverse Mercator,lat=49,long=-2,easting=400000,"
                             "northing=-100000,scaling=0.9996012717");
    // The Irish grids read back as themselves.
    for (int32_t code : {66, 67}) {
        ll.setcode(code);
        back.setcode(0);
        back.setMIF(ll.getMIF());
        EXPECT_EQ(back.projection(), code) << ll.getMIF();
    }
    // Latitude and longitude on a datum and on WGS84; the French zones as their Lambert clause.
    ll.setcode(100);
    ll.raw->fdatum = ll.datums->findMif(79);
    ASSERT_NE(ll.raw->fdatum, nullptr);
    back.setMIF(ll.getMIF());
    EXPECT_EQ(back.projection(), 100);
    EXPECT_EQ(back.getMIF(), ll.getMIF());
    EXPECT_EQ(back.getdef(), ll.getdef());
    ll.setcode(101);
    back.setMIF(ll.getMIF());
    EXPECT_EQ(back.projection(), 101);
    ll.setcode(545);
    back.setMIF(ll.getMIF());
    EXPECT_EQ(back.projection(), 62);
    EXPECT_EQ(back.getdef(), "Lamberts Conic,lat=45,long=3,easting=1700000,northing=4200000,"
                             "south=44.25,north=45.75")
        << ll.getMIF();
    ll.setcode(99);
    EXPECT_EQ(ll.getMIF(), "CoordSys NonEarth Units \"m\"");
    back.setMIF(ll.getMIF());
    EXPECT_EQ(back.projection(), 99);

    // Clauses too short to hold a type, or of another kind, change nothing.
    for (const std::string bad :
         {"", "CoordSys", "CoordSys Earth", "CoordSys Earth Projection",
          "CoordSys Earth Projection 8", "CoordSys Table xyz",
          "CoordSys Earth Projection 8,79,\"m\",-2", "CoordSys Earth Projection x,104"}) {
        TlatLong t;
        t.setcode(30);
        t.setMIF(bad);
        EXPECT_EQ(t.projection(), 30) << bad;
        EXPECT_EQ(t.getdef(), "UTM,zone=N30") << bad;
    }
}

// The clauses the GIS exchange library writes for five EPSG systems give the codes and
// parameters they state; UTM and latitude and longitude convert as the projection peer does.
TEST(TlatLong, ClausesOtherProgramsWrite) {
    test::TestHome home;
    const std::string points = home.writeFile(
        "p.geojson", R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":)"
                     R"({"a":1},"geometry":{"type":"Point","coordinates":[1,2]}}]})");
    auto clauseOf = [&home, &points](int32_t epsg) {
        const std::string out = home.path() + "out" + std::to_string(epsg) + ".mif";
        const std::string srs = "EPSG:" + std::to_string(epsg);
        const int status = test::runProgram(
            {"ogr2ogr", "-f", "MapInfo File", "-dsco", "FORMAT=MIF", "-a_srs", srs, out, points},
            home.path() + "ogr.log");
        EXPECT_EQ(status, 0) << test::slurp(home.path() + "ogr.log");
        std::ifstream in(out);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("CoordSys", 0) == 0)
                return line;
        return std::string();
    };
    struct Case {
        int32_t epsg;
        int32_t code;
        std::string def; // what the system reads as, datum left out
    };
    const std::vector<Case> cases{
        {27700, 0, "UK National Grid"},
        {2157, 67, "Irish Transverse Mercator"},
        {32630, 30, "UTM,zone=N30"},
        {4326, 101, "Lat/Long (WGS84)"},
        {2154, 62,
         "Lamberts Conic,lat=46.5,long=3,easting=700000,northing=6600000,south=44,"
         "north=49"},
    };
    TlatLong ll;
    for (const Case& c : cases) {
        const std::string clause = clauseOf(c.epsg);
        ASSERT_FALSE(clause.empty()) << c.epsg;
        ll.setcode(99);
        ll.setMIF(clause);
        EXPECT_EQ(ll.projection(), c.code) << clause;
        const std::string def = ll.getdef();
        EXPECT_EQ(def.substr(0, def.find(",datum")), c.def) << clause;
    }

    test::TprojPeer peer(home.path());
    std::vector<test::TpeerPoint> places;
    // Zone 30's band, where its grid is used.
    for (double lon = -6; lon <= 0; lon += 1)
        for (double lat = 36; lat <= 60; lat += 4)
            places.push_back({lon, lat, 0});
    // Lambert-93's cone is true to scale on its two parallels: a datum's Transverse Mercator
    // factor never reaches it.
    std::vector<test::TpeerPoint> france;
    for (double lon = -4; lon <= 8; lon += 3)
        for (double lat = 42; lat <= 51; lat += 3)
            france.push_back({lon, lat, 0});
    for (int32_t epsg : {32630, 4326, 2154}) {
        if (epsg == 2154)
            places = france;
        ll.setMIF(clauseOf(epsg));
        const auto want = peer.cs2cs(
            {"+proj=longlat", "+datum=WGS84", "+to", "EPSG:" + std::to_string(epsg)}, places);
        ASSERT_EQ(want.size(), places.size()) << peer.error();
        for (std::size_t i = 0; i < places.size(); ++i) {
            double x = 0, y = 0;
            ASSERT_TRUE(ll.getXY(places[i].a, places[i].b, x, y));
            // The peer gives EPSG:4326 as latitude, longitude.
            const double wx = epsg == 4326 ? want[i].b : want[i].a;
            const double wy = epsg == 4326 ? want[i].a : want[i].b;
            const double tol = epsg == 4326 ? 1e-9 : 0.01;
            EXPECT_NEAR(x, wx, tol) << epsg << " at " << places[i].a << " " << places[i].b;
            EXPECT_NEAR(y, wy, tol) << epsg << " at " << places[i].a << " " << places[i].b;
            double lon = 0, lat = 0;
            ASSERT_TRUE(ll.getLL(x, y, lon, lat));
            EXPECT_LT(test::groundMetres(lon, lat, places[i].a, places[i].b), 0.01);
        }
    }
}

} // namespace
} // namespace qv::TlatLong_test
