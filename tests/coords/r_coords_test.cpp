#include "coords/r_coords.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv {
namespace {

// Every code we write as text reads back to the same code and EPSG code.
TEST(ProjectionNames, EveryWrittenNameReadsBack) {
    std::vector<int32_t> codes{-1, 0, 61, 62, 66, 67, 69, 70, 100, 500, 10000};
    for (int32_t z = 1; z <= 60; ++z) {
        codes.push_back(z);
        codes.push_back(200 + z);
    }
    for (int32_t c = 542; c <= 550; ++c)
        codes.push_back(c);
    for (int32_t code : codes) {
        const std::string text = projString(code, 3035);
        int32_t read = -99;
        int32_t epsg = -99;
        ASSERT_TRUE(projCode(text, read, epsg)) << text;
        EXPECT_EQ(read, code) << text;
        EXPECT_EQ(epsg, projEpsg(code, 3035)) << text;
    }
}

// The chooser's list: the British grid first, each projection once, every name reading back.
TEST(ProjectionNames, TheOfferedListHoldsEachNamedProjectionOnce) {
    const std::vector<TprojName> names = projNames();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front().name, "British National Grid");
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

TEST(ProjectionNames, OtherNamesAndCodes) {
    const struct {
        const char* text;
        int32_t code;
        int32_t epsg;
    } cases[] = {{"Great Britain National Grid", 0, 27700},   {" uk national grid ", 0, 27700},
                 {"Irish Transverse Mercator", 67, 2157},     {"Lat/Long (WGS84)", 100, 4326},
                 {"Web Psuedo-Mercator", 69, 3857},           {"Unspecified XY", -1, 0},
                 {"RGF93 / Lambert-93", 500, 2154},           {"EPSG:3857", 10000, 3857},
                 {"urn:ogc:def:crs:EPSG::2157", 10000, 2157}, {"CRS84", 10000, 84}};
    for (const auto& c : cases) {
        int32_t code = -99;
        int32_t epsg = -99;
        ASSERT_TRUE(projCode(c.text, code, epsg)) << c.text;
        EXPECT_EQ(code, c.code) << c.text;
        EXPECT_EQ(epsg, c.epsg) << c.text;
    }
    int32_t code = 7;
    int32_t epsg = 8;
    for (const char* bad : {"", "Mars grid", "EPSG:", "EPSG:99999999999"}) {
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

    TlatLong2Codes ll;
    ll.setEpsg(3857);
    EXPECT_EQ(ll.projType, 10000);
    ll.setProj(66);
    EXPECT_EQ(ll.epsgCode, 29902);
    double lon = 0;
    double lat = 0;
    EXPECT_FALSE(ll.getLL(lon, lat, 1, 1));
}

} // namespace
} // namespace qv
