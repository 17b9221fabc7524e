/*
 * Feeds damaged, unbalanced and oversized GPX, KML, OSM and GeoJSON to the readers and checks the
 * number of objects made wherever the outcome is fixed. items() builds regular files of n entries,
 * which one test cuts short and the other scales up to compare reading times. Both go through
 * readAny(), which picks the reader from the file's extension.
 */
#include "foundation/FoundationFixture.h"

#include "formats/Tgpx.h"
#include "formats/Tjson.h"
#include "formats/Tkml.h"
#include "formats/Tosm.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "support/TimeRatio.h"

#include <functional>

namespace qv::test {
namespace {

// Reads a file by the format of its extension; the number of objects made.
int32_t readAny(const std::string& file) {
    // The readers' own results are discarded, since a damaged file may be refused or partly read;
    // the objects left in the collection are what the tests judge.
    TgobArray g;
    const std::string ext = file.substr(file.rfind('.') + 1);
    if (ext == "gpx") {
        Tgpx reader(false);
        (void)reader.create(g, file);
    } else if (ext == "kml") {
        Tkml reader;
        (void)reader.doImport(g, file);
    } else if (ext == "osm") {
        Tosm reader;
        (void)reader.doImport(g, file);
    } else {
        // Every extension not matched above ends here, so a misspelt one is read as JSON.
        Tjson reader;
        (void)reader.doImport(g, file);
    }
    return g.getcount();
}

std::string repeat(const std::string& s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// The whole file of `n` items of each format.
std::string items(const std::string& ext, std::size_t n) {
    std::string s;
    if (ext == "gpx") {
        s = "<gpx>";
        // The remainder keeps latitudes between 0.5 and 79.5 however large n gets, and the entity
        // in the name makes each item need decoding.
        for (std::size_t i = 0; i < n; ++i)
            s += "<wpt lat=\"" + std::to_string(i % 80) +
                 ".5\" lon=\"1\"><name>a &amp; b</name>"
                 "</wpt>\n";
        return s + "</gpx>";
    }
    if (ext == "kml") {
        s = "<kml><Document>";
        for (std::size_t i = 0; i < n; ++i)
            s += "<Placemark><name>p</name><LineString><coordinates>1,2,0 3,4,0\n5,6"
                 "</coordinates></LineString></Placemark>\n";
        return s + "</Document></kml>";
    }
    if (ext == "osm") {
        s = "<osm>";
        for (std::size_t i = 0; i < n; ++i)
            s += "<node id=\"" + std::to_string(i) + "\" lat=\"1\" lon=\"2\"/>\n";
        // Nodes 0 and 1 form way 0, nodes 2 and 3 way 2, so n items give n / 2 ways, and an odd n
        // leaves the last node unused. As i is even, i % 50 yields only 25 different tag keys,
        // which keeps the number of attributes fixed while the file grows.
        for (std::size_t i = 0; i + 1 < n; i += 2)
            s += "<way id=\"" + std::to_string(i) + "\"><nd ref=\"" + std::to_string(i) +
                 "\"/><nd ref=\"" + std::to_string(i + 1) + "\"/><tag k=\"k" +
                 std::to_string(i % 50) + "\" v=\"v\"/></way>\n";
        return s + "</osm>";
    }
    s = R"({"type":"FeatureCollection","features":[)";
    // The comma goes before each feature but the first. The escaped quote in the property and the
    // exponent in 3.5e-1 (0.35) exercise string and number scanning in every item.
    for (std::size_t i = 0; i < n; ++i)
        s += std::string(i ? "," : "") +
             R"({"type":"Feature","properties":{"a":"x\"y"},"geometry":{"type":"LineString",)"
             R"("coordinates":[[1,2],[3.5e-1,4]]}})";
    return s + "]}";
}

class ExchangeHostileTest : public FoundationFixture {};

TEST_F(ExchangeHostileTest, DamagedFilesEndCleanly) {
    // As a whole number this exceeds the largest double, about 1.8e308; behind "0." it is merely a
    // long fraction near 0.78.
    const std::string digits(10'000'000, '7');
    // Five million bytes of text that decode to one million ampersands.
    const std::string flood = repeat("&amp;", 1'000'000);
    struct Case {
        const char* name;
        std::string ext;
        std::string bytes;
        int32_t objects; // -1: any number
    };
    // A cut at 1000 bytes lands inside an item: in GPX within the closing tag of the nineteenth
    // waypoint, in OSM among the nodes, before the first way. Whether such a partial item counts
    // is left open, hence -1. The two OSM ids lie one above and one below the 64-bit signed range;
    // if they were wrapped or clamped, the refs could still find their nodes and a way would
    // appear, so 0 is expected.
    const Case cases[] = {
        {"a GPX file cut short", "gpx", items("gpx", 50).substr(0, 1000), -1},
        {"unbalanced GPX", "gpx", "<gpx><wpt lat=\"1\" lon=\"1\"><name>a</wpt></rte></gpx></gpx>",
         1},
        {"a GPX number of ten million digits", "gpx",
         "<gpx><wpt lat=\"" + digits + "\" lon=\"1\"/><wpt lat=\"1\" lon=\"0." + digits +
             "\"/></gpx>",
         1},
        {"a GPX entity flood", "gpx",
         "<gpx><wpt lat=\"1\" lon=\"1\"><name>" + flood + "</name></wpt></gpx>", 1},
        {"a KML file cut short", "kml", items("kml", 50).substr(0, 1000), -1},
        {"unbalanced KML", "kml",
         "<kml><Placemark><Point><coordinates>1,2</Point></coordinates></Polygon></kml>", -1},
        {"a KML number of ten million digits", "kml",
         "<kml><Placemark><LineString><coordinates>" + digits +
             ",1 1,2</coordinates>"
             "</LineString></Placemark></kml>",
         1},
        {"a KML entity flood", "kml",
         "<kml><Placemark><name>" + flood +
             "</name><Point>"
             "<coordinates>1,2</coordinates></Point></Placemark></kml>",
         1},
        {"an OSM file cut short", "osm", items("osm", 50).substr(0, 1000), -1},
        {"unbalanced OSM", "osm",
         "<osm><node id=\"1\" lat=\"1\" lon=\"1\"/><way id=\"1\"><nd ref=\"1\"/></relation>"
         "</way></way></osm>",
         1},
        {"OSM ids of 2^63 and beyond are no ids", "osm",
         "<osm><node id=\"9223372036854775808\" lat=\"1\" lon=\"1\"/><node "
         "id=\"-9223372036854775809\""
         " lat=\"1\" lon=\"1\"/><way id=\"1\"><nd ref=\"9223372036854775808\"/>"
         "<nd ref=\"-9223372036854775809\"/></way></osm>",
         0},
        {"an OSM way of a million refs", "osm",
         "<osm><node id=\"1\" lat=\"1\" lon=\"1\"/><node id=\"2\" lat=\"2\" lon=\"2\"/>"
         "<way id=\"1\">" +
             repeat("<nd ref=\"1\"/><nd ref=\"2\"/>", 500'000) + "</way></osm>",
         1},
        {"an OSM number of ten million digits", "osm",
         "<osm><node id=\"" + digits + "\" lat=\"" + digits + "\" lon=\"1\"><tag k=\"a\" v=\"" +
             flood + "\"/></node></osm>",
         1},
        {"a GeoJSON file cut short", "geojson", items("geojson", 50).substr(0, 1000), -1},
        {"unbalanced GeoJSON", "geojson",
         R"({"geometry":{"type":"LineString","coordinates":]]]][[[[1,2],[3,4]]]]]]}}}}}})", -1},
        // Past the largest double: not a number, so the position is skipped.
        {"a GeoJSON number of ten million digits", "geojson",
         R"({"geometry":{"type":"Point","coordinates":[)" + digits + ",1]}}", 0},
        {"an open GeoJSON string", "geojson",
         R"({"geometry":{"type":"Point","coordinates":[1,2)" + repeat("\\\"", 1'000'000), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = home->writeFile("hostile." + c.ext, c.bytes);
        const int32_t made = readAny(file);
        // With -1 the case only asks that the reader returns; a crash or an endless loop would
        // still stop the test.
        if (c.objects >= 0) {
            EXPECT_EQ(made, c.objects);
        }
    }
}

// Between 2000 and 8000 items linear work grows 4 times and quadratic work 16 times, so the limit
// of 8 leaves a factor of two on either side for timing noise.
TEST_F(ExchangeHostileTest, ReadingTimeGrowsLinearly) {
    for (const std::string ext : {"gpx", "kml", "osm", "geojson"}) {
        const std::string small = home->writeFile("small." + ext, items(ext, 2000));
        const std::string large = home->writeFile("large." + ext, items(ext, 8000));
        // Checks that the larger file is really read in proportion: if the small one gives 2000
        // objects, the large one must give more than 4 * 2000 - 4 = 7996. For OSM, with one way
        // per two nodes, 1000 ways ask for more than 3996 of the 4000.
        EXPECT_GT(readAny(large), 4 * readAny(small) - 4) << ext;
        // Four times the items: about four times the time; a search per item would be sixteen.
        expectTimeRatioBelow([&] { (void)readAny(small); }, [&] { (void)readAny(large); }, 8.0, 3,
                             ext);
    }
}

} // namespace
} // namespace qv::test
