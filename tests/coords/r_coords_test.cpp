#include "coords/r_coords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace qv::r_coords_test {
namespace {

// Every name written for a projection with no EPSG code, or with the one it stands for, reads
// back to the same codes; a project without a grid or on latitude and longitude keeps it.
TEST(ProjectionNames, EveryWrittenNameReadsBack) {
    std::vector<int32_t> codes{-1, 0, 61, 62, 66, 67, 69, 70, 99, 101, 500};
    for (int32_t z = 1; z <= 60; ++z) {
        codes.push_back(z);
        codes.push_back(200 + z);
    }
    for (int32_t c = 542; c <= 550; ++c)
        codes.push_back(c);
    for (int32_t code : codes) {
        for (int32_t given : {0, projEpsg(code, 0)}) {
            const std::string text = projString(code, given);
            int32_t read = -99;
            int32_t epsg = -99;
            ASSERT_TRUE(projCode(text, read, epsg)) << text;
            const bool byEpsg = (code >= 1 && code <= 60) || (code >= 201 && code <= 260);
            EXPECT_EQ(read, byEpsg && given > 0 ? 10000 : code) << text;
            EXPECT_EQ(epsg, projEpsg(code, 0)) << text;
        }
    }
    // Any other EPSG system by its code, whatever projection code comes beside it.
    for (int32_t code : {10000, 61, 3001}) {
        int32_t read = -99;
        int32_t epsg = -99;
        ASSERT_TRUE(projCode(projString(code, 3035), read, epsg));
        EXPECT_EQ(read, 10000);
        EXPECT_EQ(epsg, 3035);
    }
}

TEST(ProjectionNames, NamesOfCodePairs) {
    const struct {
        int32_t code, epsg;
        const char* name;
    } cases[] = {
        {99, 0, "Unspecified XY"},
        {0, 0, "Great Britain National Grid"},
        {10000, 27700, "Great Britain National Grid"},
        {10000, 3857, "EPSG:3857"},
        {69, 0, "Web Psuedo-Mercator"},
        {10000, 3944, "France RGF93 v1 / CC44"},
        {101, 0, "Lat/Long (WGS84)"},
        {10000, 4326, "Lat/Long (WGS84)"},
        {66, 27700, "Irish National Grid"}, // a stale EPSG code does not rename it
        {10000, 29902, "Irish National Grid"},
        {-1, 0, "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(projString(c.code, c.epsg), c.name) << c.code << " " << c.epsg;
}

// The chooser's list: the British grid first, each projection once, every name reading back.
TEST(ProjectionNames, TheOfferedListHoldsEachNamedProjectionOnce) {
    const std::vector<TprojName> names = projNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front().name, "Great Britain National Grid");
    std::vector<int32_t> seen;
    for (const TprojName& n : names) {
        EXPECT_EQ(std::count(seen.begin(), seen.end(), n.code), 0) << n.name;
        seen.push_back(n.code);
        EXPECT_GE(n.code, 0) << n.name;
        int32_t code = -99;
        int32_t epsg = -99;
        ASSERT_TRUE(projCode(n.name, code, epsg)) << n.name;
        EXPECT_EQ(code, n.code) << n.name;
        EXPECT_EQ(epsg, n.epsg) << n.name;
    }
    EXPECT_NE(std::find(seen.begin(), seen.end(), 66), seen.end()) << "Irish National Grid";
}

// Names read, those that earlier versions saved in project files among them.
TEST(ProjectionNames, OtherNamesAndCodes) {
    const struct {
        const char* text;
        int32_t code;
        int32_t epsg;
    } cases[] = {{"Great Britain National Grid", 0, 27700},
                 {" uk national grid ", 0, 27700},
                 {"British National Grid", 0, 27700},
                 {"Irish Transverse Mercator", 67, 2157},
                 {"Lat/Long (WGS84)", 101, 4326},
                 {"latitude and longitude", 101, 4326},
                 {"Web Psuedo-Mercator", 69, 3857},
                 {"web Mercator", 69, 3857},
                 {"Unspecified XY", 99, 0},
                 {"none", -1, 0},
                 {"France RGF93", 500, 2154},
                 {"Lambert 93", 500, 2154},
                 {"RGF93 / Lambert-93", 500, 2154},
                 {"France RGF93 v1 / CC47", 547, 3947},
                 {"RGF93 / CC42", 542, 3942},
                 {"UTM zone 30 north", 30, 32630},
                 {"UTM zone 5 south", 205, 32705},
                 {"custom Transverse Mercator", 61, 0},
                 {"EPSG:2193", 10000, 2193},
                 {"EPSG:3857", 10000, 3857},
                 {"urn:ogc:def:crs:EPSG::2157", 10000, 2157},
                 {"CRS84", 10000, 84}};
    for (const auto& c : cases) {
        int32_t code = -99;
        int32_t epsg = -99;
        ASSERT_TRUE(projCode(c.text, code, epsg)) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
        EXPECT_EQ(epsg, c.epsg) << c.text;
    }
    for (const char* bad :
         {"", "Mars grid", "EPSG:", "EPSG:99999999999", "France RGF93 v1 / CC51"}) {
        int32_t code = 7;
        int32_t epsg = 8;
        const bool read = projCode(bad, code, epsg);
        if (!read) {
            EXPECT_EQ(code, 7) << bad;
            EXPECT_EQ(epsg, 8) << bad;
        } else {
            EXPECT_GE(epsg, 0) << bad << " gives a code that fits";
        }
    }
    EXPECT_EQ(projFromEpsg(3945), 545);
    EXPECT_EQ(projFromEpsg(3035), 10000);
}

TEST(ValidLL, PlacesInsideAndOutsideEachProjectionsArea) {
    struct Row {
        int32_t projection;
        int32_t epsg;
        double lon;
        double lat;
        bool valid;
    };
    const double nan = std::nan("");
    const Row rows[] = {
        {0, 27700, -1.5, 52.5, true},      // England on the British grid
        {0, 27700, -3.7, 40.4, false},     // Madrid
        {0, 27700, 2.35, 48.85, false},    // Paris
        {66, 29902, -6.26, 53.35, true},   // Dublin on the Irish grid
        {66, 29902, -1.5, 52.5, false},    // England is not
        {10000, 2157, -6.26, 53.35, true}, // the Irish grid by its EPSG code
        {70, 28992, 4.9, 52.37, true},     // Amsterdam
        {500, 2154, 2.35, 48.85, true},    // Paris on Lambert-93
        {69, 3857, 0, 86, false},          // beyond the pseudo-Mercator's edge
        {101, 4326, -170, -80, true},      // anywhere for latitude and longitude
        {99, 0, 120, 30, true},            // and for the undefined grid
        {10000, 32630, -3.7, 40.4, true},  // a code without a known area
        {101, 4326, 0, 91, false},         // off the globe
        {0, 27700, nan, 52, false},        // not a number
    };
    for (const Row& r : rows)
        EXPECT_EQ(validLL(r.projection, r.epsg, r.lon, r.lat), r.valid)
            << r.projection << " " << r.epsg << " " << r.lon << " " << r.lat;
}

} // namespace
} // namespace qv::r_coords_test
