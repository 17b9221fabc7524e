#include "coords/TProjParams.h"

#include "CommaNumbers.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv::TProjParams_test {
namespace {

TProjParams read(const std::string& text) {
    TProjParams p;
    p.setdef(text);
    return p;
}

// Definitions as users and page files hold them, with the codes and fields they give.
TEST(Definitions, ReadCodesAndFields) {
    struct Case {
        std::string text;
        int32_t code;
        double lat, lon, e, n, k;
    };
    const std::vector<Case> cases{
        {"UTM,zone=N30", 30, 0, 0, 0, 0, 1},
        {"UTM,zone=S30", 230, 0, 0, 0, 0, 1},
        {"utm,zone=n99", 1, 0, 0, 0, 0, 1}, // no such zone: the code stays the type's
        {"French Conic,zone=45", 545, 0, 0, 0, 0, 1},
        {"French Conic,zone=60", 500, 0, 0, 0, 0, 1},
        {"Australian National Grid (1984),zone=47", 347, 0, 0, 0, 0, 1},
        {"Australian National Grid (1994),zone=58", 458, 0, 0, 0, 0, 1},
        {"Transverse Mercator, lat=49 ,long=-2,easting=400000,northing=-100000,"
         "scaling=0.9996012717,colour=red",
         61, 49, -2, 400000, -100000, 0.9996012717},
        {"Oblique Stereographic,lat=52.15616055555,long=5.38763888888,easting=155000,"
         "northing=463000,scaling=0.9999079",
         68, 52.15616055555, 5.38763888888, 155000, 463000, 0.9999079},
        {"Mercator,lat=5,easting=12,northing=x", 64, 0, 0, 12, 0, 1}, // no origin; "x" reads 0
        {"Orthographic,lat=51.5,long=-0.1,scaling=2", 65, 51.5, -0.1, 0, 0, 1},
        {"Azimuth Equal Area,lat=52,long=10,easting=4321000,northing=3210000", 3007, 52, 10,
         4321000, 3210000, 1},
        {"Lat/Long (WGS84)", 101, 0, 0, 0, 0, 1},
        {"WGS84", 101, 0, 0, 0, 0, 1},
        {"none", -1, 0, 0, 0, 0, 1},
        {"Unspecified XY", 99, 0, 0, 0, 0, 1},
        {"France RGF93 / Lambert-93", -1, 0, 0, 0, 0, 1}, // not a type name here
    };
    for (const Case& c : cases) {
        const TProjParams p = read(c.text);
        EXPECT_EQ(p.projection, c.code) << c.text;
        EXPECT_TRUE(p.isdefined) << c.text;
        EXPECT_EQ(p.epsgcode, -1) << c.text;
        EXPECT_DOUBLE_EQ(p.reflatitude, c.lat) << c.text;
        EXPECT_DOUBLE_EQ(p.reflongitude, c.lon) << c.text;
        EXPECT_DOUBLE_EQ(p.refeasting, c.e) << c.text;
        EXPECT_DOUBLE_EQ(p.refnorthing, c.n) << c.text;
        EXPECT_DOUBLE_EQ(p.scaling, c.k) << c.text;
    }

    const TProjParams lcc = read("Lamberts Conic,lat=46.5,long=3,easting=700000,"
                                 "northing=6600000,south=44,north=49,datum=\"GRS80\"");
    EXPECT_EQ(lcc.projection, 62);
    EXPECT_DOUBLE_EQ(lcc.parallelSouth, 44);
    EXPECT_DOUBLE_EQ(lcc.parallelNorth, 49);
    EXPECT_EQ(lcc.datumName, "grs80");

    const TProjParams empty = read("  ");
    EXPECT_EQ(empty.projection, 0);
    EXPECT_FALSE(empty.isdefined);

    // Web Mercator has no false origin or datum of its own: any field clears them.
    TProjParams web;
    web.refeasting = 5;
    web.datumName = "osgb36";
    web.setdef("Web Psuedo-Mercator,easting=100");
    EXPECT_EQ(web.projection, 69);
    EXPECT_EQ(web.refeasting, 0);
    EXPECT_TRUE(web.datumName.empty());
}

// A type name not known leaves the record's code; an EPSG definition is filled from the EPSG
// table and keeps its code, and a named type read afterwards drops it so that the record writes
// what it was last given. An EPSG code the table cannot supply names no system.
TEST(Definitions, UnknownNamesAndEpsgCodes) {
    TProjParams p;
    p.projection = 62;
    p.setdef("Polar Bear,lat=12");
    EXPECT_EQ(p.projection, 62);
    EXPECT_DOUBLE_EQ(p.reflatitude, 12);

    p.setdef("epsg,2157");
    EXPECT_EQ(p.epsgcode, 2157);
    EXPECT_EQ(p.projection, 61);
    EXPECT_DOUBLE_EQ(p.refeasting, 600000);
    EXPECT_DOUBLE_EQ(p.scaling, 0.99982);
    EXPECT_EQ(p.getdef(), "epsg,2157");
    p.setdef("Irish National Grid");
    EXPECT_EQ(p.epsgcode, -1);
    EXPECT_EQ(p.getdef(), "Irish National Grid");

    p.setdef("EPSG,nonsense");
    EXPECT_EQ(p.epsgcode, 0);
    EXPECT_EQ(p.getdef(), "none");
    p.setdef("epsg,999999");
    EXPECT_EQ(p.epsgcode, 0);
    EXPECT_EQ(p.projection, -1);
}

// Every code the writer names reads back to the same code with the same fields, datum texts with
// commas and "=" included.
TEST(Definitions, EveryWrittenCodeReadsBack) {
    std::vector<int32_t> codes{-1, 0, 61, 62, 64, 65, 66, 67, 68, 69, 70, 99, 100, 101, 999, 3007};
    for (int32_t z = 1; z <= 60; ++z) {
        codes.push_back(z);
        codes.push_back(200 + z);
    }
    for (int32_t c = 347; c <= 358; ++c) {
        codes.push_back(c);
        codes.push_back(c + 100);
    }
    for (int32_t c = 542; c <= 550; ++c)
        codes.push_back(c);
    for (int32_t code : codes) {
        for (const std::string datum : {"", "osgb 1936", "d=6378388,297,-87,-98,-121"}) {
            TProjParams p;
            p.projection = code;
            p.reflatitude = 52.1561605555;
            p.reflongitude = -7.25;
            p.refeasting = 155000.125;
            p.refnorthing = -463000.5;
            p.scaling = 0.9999079;
            p.parallelSouth = 44.25;
            p.parallelNorth = 49.0000000001;
            p.southPositive = code == 61;
            p.datumName = datum;
            const std::string def = p.getdef();
            ASSERT_FALSE(def.empty()) << code;
            TProjParams back;
            back.setdef(def);
            EXPECT_EQ(back.projection, code) << def;
            EXPECT_EQ(back.getdef(), def) << def;
        }
    }
    // Codes only the EPSG table or the world projections describe have no definition of their
    // own.
    for (int32_t code : {300, 400, 500, 3001, 3006, 3008, 10000, 12345}) {
        TProjParams p;
        p.projection = code;
        EXPECT_EQ(p.getdef(), "") << code;
    }
}

// The user's number format must not reach the strings: "lat=52,5" would split the field.
TEST(Definitions, NumbersAlwaysUseFullStops) {
    std::string def;
    TProjParams back;
    {
        test::TcommaNumbers commas;
        TProjParams p;
        p.projection = 61;
        p.reflatitude = 52.5;
        p.refeasting = 1234567.25;
        def = p.getdef();
        back.setdef(def);
    }
    EXPECT_NE(def.find("lat=52.5,"), std::string::npos) << def;
    EXPECT_NE(def.find("easting=1234567.25,"), std::string::npos) << def;
    EXPECT_DOUBLE_EQ(back.reflatitude, 52.5);
    EXPECT_DOUBLE_EQ(back.refeasting, 1234567.25);
}

// A new record takes the user's default projection; without one, the British grid.
TEST(Definitions, NewRecordsStartFromTheDefaultProjection) {
    TQVini& ini = r_base::settings();
    ini.writestring("settings", "default projection", true, "");
    EXPECT_EQ(TProjParams::create().projection, 0);
    ini.writestring("settings", "default projection", "UTM,zone=S5");
    const TProjParams p = TProjParams::create();
    ini.writestring("settings", "default projection", true, "");
    EXPECT_EQ(p.projection, 205);
    EXPECT_TRUE(p.isdefined);
}

// assign copies the system but not the flags or the towgs84 text.
TEST(Definitions, AssignCopiesTheSystemOnly) {
    TProjParams a = read("Lamberts Conic,lat=1,long=2,easting=3,northing=4,south=5,north=6");
    a.scaling = 7;
    a.datumName = "d";
    a.towgs84str = "1,2,3";
    a.southPositive = true;
    a.epsgcode = 9;
    TProjParams b;
    b.assign(a);
    EXPECT_EQ(b.getdef(), "epsg,9");
    b.epsgcode = -1;
    a.epsgcode = -1;
    EXPECT_EQ(b.getdef(), a.getdef());
    EXPECT_DOUBLE_EQ(b.scaling, 7);
    EXPECT_FALSE(b.isdefined);
    EXPECT_FALSE(b.southPositive);
    EXPECT_TRUE(b.towgs84str.empty());
}

} // namespace
} // namespace qv::TProjParams_test
