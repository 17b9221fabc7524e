/*
 * Checks reading and writing of OpenStreetMap XML. Small texts test how nodes, ways and relations
 * turn into points, lines and polygons, how tags turn into columns and captions, and that neither
 * large ids nor the order of nodes changes the result. A heap measurement keeps the cost of many
 * distinct keys in proportion to the nodes. The writer's output is compared as text, checked with
 * osmium and GDAL, and read back; these checks need both tools to be runnable.
 */
#include "foundation/FoundationFixture.h"

#include "ExchangePeers.h"
#include "formats/Tosm.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"
#include "support/HeapInUse.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qv::test {
namespace {

class TosmTest : public FoundationFixture {
protected:
    std::string path(const std::string& name) const { return home->path() + name; }
    // Wraps the body in an osm root element and writes it over the same in.osm each time, so a
    // path from an earlier call then leads to the newer text.
    std::string osm(const std::string& body) const {
        return home->writeFile("in.osm", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                         "<osm version=\"0.6\">\n" +
                                             body + "\n</osm>\n");
    }
    // Names come in column order, so comparing the list checks the order in which columns were
    // made as well as which ones exist.
    static std::vector<std::string> columnNames(TgobArray& g) {
        std::vector<std::string> names;
        for (int32_t i = 0; i < g.getColumns().count(); ++i)
            names.push_back(g.getColumns().getitem(i)->name);
        return names;
    }
};

// Nodes 1 to 4 are the corners of a square of side 10. Nodes 5 to 7 and 8 to 10 are two triangles
// inside it that serve as inner rings. Longitude is x and latitude is y, so node 2 lies at 0, 10.
const std::string kSquareNodes =
    R"(<node id="1" lat="0" lon="0"/><node id="2" lat="10" lon="0"/>)"
    R"(<node id="3" lat="10" lon="10"/><node id="4" lat="0" lon="10"/>)"
    R"(<node id="5" lat="1" lon="1"/><node id="6" lat="2" lon="1"/><node id="7" lat="2" lon="2"/>)"
    R"(<node id="8" lat="5" lon="5"/><node id="9" lat="6" lon="5"/><node id="10" lat="6" lon="6"/>)";

TEST_F(TosmTest, NodesWaysAndRelationsBecomeObjects) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<int32_t> types;
        std::vector<std::string> captions;
        // The number of rings or line parts in each object, which tells a polygon with two holes
        // from three separate rings.
        std::vector<std::size_t> parts;
        // Tags that are expected to make no column are simply absent here: name, which becomes the
        // caption, name:fr, old_name:en, created_by and the relation's type.
        std::vector<std::string> columns;
    };
    // The multipolygon lists an inner way before its outer one and also has a node as a member,
    // yet must give one polygon of three rings after the three lines of its ways. In the id case
    // 4294967297 is 2 to the power 32 plus 1, which cut to 32 bits would be node 1, and
    // 9223372036854775808 is one more than a signed 64-bit number can hold.
    const Case cases[] = {
        {"created_by alone makes nothing; a name makes a point",
         R"(<node id="1" lat="1" lon="2"><tag k="created_by" v="JOSM"/></node>)"
         R"(<node id="2" lat="1" lon="2"><tag k="name" v="Fish &amp; Chips"/></node>)",
         {obPoint},
         {"Fish & Chips"},
         {1},
         {}},
        {"a way of missing nodes makes nothing; a closed way is a line",
         kSquareNodes + R"(<way id="1"><nd ref="77"/><nd ref="78"/></way>)"
                        R"(<way id="2"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="1"/>)"
                        R"(<tag k="highway" v="track"/><tag k="name:fr" v="piste"/>)"
                        R"(<tag k="old_name:en" v="old"/></way>)",
         {obLine},
         {""},
         {1},
         {"highway"}},
        {"a multipolygon of one outer and two inners keeps its ways",
         kSquareNodes +
             R"(<way id="1"><nd ref="1"/><nd ref="2"/><nd ref="3"/><nd ref="4"/><nd ref="1"/></way>)"
             R"(<way id="2"><nd ref="5"/><nd ref="6"/><nd ref="7"/><nd ref="5"/></way>)"
             R"(<way id="3"><nd ref="8"/><nd ref="9"/><nd ref="10"/><nd ref="8"/></way>)"
             R"(<relation id="1"><member type="way" ref="2" role="inner"/>)"
             R"(<member type="way" ref="1" role="outer"/><member type="way" ref="3" role="inner"/>)"
             R"(<member type="node" ref="1" role="outer"/>)"
             R"(<tag k="type" v="multipolygon"/><tag k="landuse" v="forest"/>)"
             R"(<tag k="name" v="wood"/></relation>)",
         {obLine, obLine, obLine, obPolygon},
         {"", "", "", "wood"},
         {1, 1, 1, 3},
         {"landuse"}},
        {"ids beyond 32 bits and negative ids find their own nodes",
         R"(<node id="1" lat="1" lon="1"/><node id="4294967297" lat="2" lon="2"/>)"
         R"(<node id="-5" lat="3" lon="3"/><node id="9223372036854775808" lat="9" lon="9"/>)"
         R"(<way id="8589934593"><nd ref="4294967297"/><nd ref="-5"/>)"
         R"(<nd ref="9223372036854775808"/></way>)",
         {obLine},
         {""},
         {1},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgobArray g;
        Tosm reader;
        ASSERT_TRUE(reader.doImport(g, osm(c.body)));
        ASSERT_EQ(static_cast<std::size_t>(g.getcount()), c.types.size());
        for (int32_t i = 0; i < g.getcount(); ++i) {
            const auto k = static_cast<std::size_t>(i);
            EXPECT_EQ(g.getItem(i)->obType(), c.types[k]);
            EXPECT_EQ(g.getItem(i)->getcaption(), c.captions[k]);
            EXPECT_EQ(g.getItem(i)->xy.size(), c.parts[k]);
        }
        EXPECT_EQ(columnNames(g), c.columns);
    }
    TgobArray g;
    Tosm reader;
    ASSERT_TRUE(reader.doImport(g, osm(kSquareNodes + R"(<way id="2"><nd ref="1"/><nd ref="3"/>)"
                                                      R"(<tag k="highway" v="a&lt;b"/></way>)")));
    EXPECT_EQ(g.getItem(0)->getdata("highway"), "a<b");
    // The way names nodes 1 and 3 only, so the line joins two opposite corners of the square, 0, 0
    // and 10, 10.
    expectNear(gobNumbers(*g.getItem(0)), {0, 0, 10, 10}, 0, "vertices");
    // If ids were cut to 32 bits, both references would mean the same node and the two vertices
    // would be equal. Getting 2, 2 and then 1, 1 shows that they stay apart and that the way's own
    // order is kept.
    ASSERT_TRUE(reader.doImport(g, osm(R"(<node id="1" lat="1" lon="1"/><node id="4294967297")"
                                       R"( lat="2" lon="2"/><way id="1"><nd ref="4294967297"/>)"
                                       R"(<nd ref="1"/></way>)")));
    expectNear(gobNumbers(*g.getItem(0)), {2, 2, 1, 1}, 0, "64-bit refs");
    EXPECT_FALSE(reader.doImport(g, path("missing.osm")));
}

// An extract lists its nodes first, by ascending id; a file in another order (nodes descending,
// or a node after the way that needs it) gives the same objects, values and columns. Every
// object holds a value for every column, also for a key first met after the object was read.
TEST_F(TosmTest, NodeOrderDoesNotChangeTheObjects) {
    const std::string cafe =
        R"(<node id="1" lat="1" lon="1"><tag k="amenity" v="cafe"/><tag k="name" v="Cafe"/>)"
        R"(</node>)";
    // The value "a, b" holds a comma and a blank, so it would come apart if values were kept as
    // comma-separated text without quoting.
    const std::string way = R"(<way id="10"><nd ref="2"/><nd ref="3"/><nd ref="4"/>)"
                            R"(<tag k="highway" v="track"/><tag k="surface" v="a, b"/></way>)";
    const std::string n2 = R"(<node id="2" lat="2" lon="2"/>)";
    const std::string n3 = R"(<node id="3" lat="3" lon="3"/>)";
    const std::string n4 = R"(<node id="4" lat="4" lon="4"/>)";
    // The same elements in three orders. In each the cafe precedes the way, so the expected column
    // order is the same for all; only the place of the way's nodes changes.
    const struct {
        const char* name;
        std::string body;
    } cases[] = {
        {"extract order", cafe + n2 + n3 + n4 + way},
        {"ids descending", n4 + n3 + n2 + cafe + way},
        {"a node after its way", cafe + n2 + n3 + way + n4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TgobArray g;
        Tosm reader;
        ASSERT_TRUE(reader.doImport(g, osm(c.body)));
        EXPECT_EQ(columnNames(g), (std::vector<std::string>{"amenity", "highway", "surface"}));
        ASSERT_EQ(g.getcount(), 2);
        EXPECT_EQ(g.getItem(0)->obType(), obPoint);
        EXPECT_EQ(g.getItem(0)->getcaption(), "Cafe");
        expectNear(gobNumbers(*g.getItem(0)), {1, 1}, 0, "point");
        EXPECT_EQ(g.getItem(1)->obType(), obLine);
        expectNear(gobNumbers(*g.getItem(1)), {2, 2, 3, 3, 4, 4}, 0, "line");
        // One row per object and one entry per column: amenity, highway, surface. A key that the
        // object lacks reads as an empty string.
        const std::vector<std::vector<std::string>> values = {{"cafe", "", ""},
                                                              {"", "track", "a, b"}};
        for (int32_t i = 0; i < 2; ++i) {
            ASSERT_EQ(g.getItem(i)->getDataList().count(), 3) << i;
            for (int32_t col = 0; col < 3; ++col)
                EXPECT_EQ(g.getItem(i)->rawValue(col),
                          values[static_cast<size_t>(i)][static_cast<size_t>(col)])
                    << i << " " << col;
        }
    }
}

// Every key of a file is a column, and an object keeps only the values it has: nodes with a
// distinct key each cost memory in proportion to their number, not to their number squared, in
// file order and in the order that is read twice.
TEST_F(TosmTest, DistinctKeysCostMemoryInProportionToTheNodes) {
    // Writes n nodes, each with a single tag whose key and value carry its id, so the file has n
    // different keys. Ids run from 1 up to n, or from n down to 1; with n = 5000 the first node is
    // 1 or 5000.
    const auto file = [this](int n, bool descending) {
        std::string body;
        for (int k = 0; k < n; ++k) {
            const std::string i = std::to_string(descending ? n - k : k + 1);
            body += "<node id=\"" + i + "\" lat=\"5" + "\" lon=\"" + std::to_string(k % 90) +
                    "\"><tag k=\"key" + i + "\" v=\"v" + i + "\"/></node>\n";
        }
        return osm(body);
    };
    for (const bool descending : {false, true}) {
        SCOPED_TRACE(descending ? "ids descending" : "extract order");
        const int sizes[] = {5000, 20000};
        std::size_t bytes[2] = {};
        for (int s = 0; s < 2; ++s) {
            const int n = sizes[s];
            const std::string name = file(n, descending);
            TgobArray g;
            Tosm reader;
            // Taken after the text has been written and its string freed, so the difference covers
            // only what the import leaves in use. The array and the reader are both still alive at
            // the second reading and both count.
            const std::size_t before = heapInUse();
            ASSERT_TRUE(reader.doImport(g, name));
            bytes[s] = heapInUse() - before;
            ASSERT_EQ(g.getcount(), n);
            ASSERT_EQ(g.getColumns().count(), n);
            // The first node's key is the first column, the tenth's the tenth.
            for (const int k : {0, 9}) {
                Tgob& gob = *g.getItem(k);
                // The same formula as in the file builder, so position k in the array leads back
                // to the id written there.
                const std::string id = std::to_string(descending ? n - k : k + 1);
                // The list reports the full width of n columns although the object has one value;
                // a column without a value reads as empty, as the neighbour k + 1 shows.
                EXPECT_EQ(gob.getDataList().count(), n);
                EXPECT_EQ(g.getColumns().getName(k), "key" + id);
                EXPECT_EQ(gob.rawValue(k), "v" + id);
                EXPECT_EQ(gob.rawValue(k + 1), "");
            }
        }
        // Four times the nodes: four times the memory, where a value list as wide as the schema
        // would take sixteen.
        const double ratio = static_cast<double>(bytes[1]) / static_cast<double>(bytes[0]);
        // The limit of 6 leaves some room above the expected four for allocator and container
        // overhead, and is still far below sixteen.
        EXPECT_LT(ratio, 6.0) << bytes[0] << " then " << bytes[1] << " bytes";
    }
}

// The objects are numbered as they are added, so their order decides the ids in the expected text.
// Nodes 1 and 2 are the points, 3 to 5 the line and 6 to 8 the single ring. The ways are 1 for the
// line, 2 for the single ring, 3 to 5 for the three rings and 6 and 7 for the two line parts.
TEST_F(TosmTest, WritingNumbersNodesWaysAndRelations) {
    TgobArray g;
    g.addColumn("amenity", "", 1);
    g.addColumn("note", "", 1);
    Tgob* a = g.addPoint(1, 2);
    a->setdata("amenity", "Fish & Chips \"hot\"");
    g.addPoint(3, 4);
    g.add(obLine, TpolyXyValues{Txyvalues{{5, 6}, {7, 8}, {9, 10}}});
    g.add(obPolygon, TpolyXyValues{Txyvalues{{0, 0}, {0, 1}, {1, 1}, {0, 0}}})
        ->setdata("note", "one");
    // GDAL takes a node at 0, 0 for a missing one: the rings keep clear of it.
    g.add(obPolygon, TpolyXyValues{Txyvalues{{0.5, 0.5}, {0.5, 9}, {9, 9}, {0.5, 0.5}},
                                   Txyvalues{{1, 2}, {1, 3}, {2, 3}, {1, 2}},
                                   Txyvalues{{4, 6}, {4, 7}, {5, 7}, {4, 6}}})
        ->setdata("note", "three");
    g.add(obLine, TpolyXyValues{Txyvalues{{20, 20}, {21, 21}}, Txyvalues{{22, 22}, {23, 23}}});
    const std::string out = path("out.osm");
    {
        TosmWrite w(out);
        w.write(g);
        ASSERT_TRUE(w.save()) << w.error;
        // The counters stand one past the last id used. Seven ways, 21 nodes and one relation were
        // written, so they read 8, 22 and 2; the osmium count of 7 below agrees.
        EXPECT_EQ(w.ways, 8) << "one ring, three rings and two parts";
        EXPECT_EQ(w.nodes, 22) << "a closed ring's last vertex is its first node";
        EXPECT_EQ(w.relations, 2);
    }
    expectWellFormed(out, home->path());
    const std::string text = slurp(out);
    struct Want {
        const char* name;
        const char* text;
    };
    // Longitude has six decimals and latitude seven, and lines end in a bare line feed. A polygon
    // of one ring is a tagged way, while one of several rings puts its tags on the relation and
    // leaves its ways to be told apart by role. The bounds reach from the single ring's corner at
    // 0, 0 to the last line's end at 23, 23.
    const Want wants[] = {
        {"a tagged node",
         "<node id=\"1\"  visible=\"true\" version=\"1\" lon=\"1.000000\" lat=\"2.0000000\">\n"
         "  <tag k=\"amenity\" v=\"Fish &amp; Chips &quot;hot&quot;\" />\n</node>\n"},
        {"an untagged node", "<node id=\"2\"  visible=\"true\" version=\"1\" lon=\"3.000000\" "
                             "lat=\"4.0000000\" />\n"},
        {"way 1 refers to nodes 3, 4 and 5",
         "<way id=\"1\" visible=\"true\" version=\"1\">\n <nd ref=\"3\" />\n <nd ref=\"4\" />\n"
         " <nd ref=\"5\" />\n</way>\n"},
        {"one ring: a tagged way", " <tag k=\"note\" v=\"one\" />\n</way>"},
        {"a closed ring ends on its first node", "<way id=\"2\" visible=\"true\" version=\"1\">\n"
                                                 " <nd ref=\"6\" />\n <nd ref=\"7\" />\n"
                                                 " <nd ref=\"8\" />\n <nd ref=\"6\" />\n"},
        {"three rings: a relation", "<relation id=\"1\" visible=\"true\" version=\"1\">\n"
                                    "  <tag k=\"type\" v=\"multipolygon\" />\n"
                                    "   <member type=\"way\" ref=\"3\" role=\"outer\"/>\n"
                                    "   <member type=\"way\" ref=\"4\" role=\"inner\" />\n"
                                    "   <member type=\"way\" ref=\"5\" role=\"inner\" />\n"
                                    "  <tag k=\"note\" v=\"three\" />\n</relation>\n"},
        {"the bounds", "<bounds minlat=\"0.0000000\" minlon=\"0.0000000\" maxlat=\"23.0000000\" "
                       "maxlon=\"23.0000000\"/>"},
    };
    for (const Want& w : wants)
        EXPECT_NE(text.find(w.text), std::string::npos) << w.name << "\n" << text;

    // osmium finds every object and every reference.
    EXPECT_EQ(runProgram({"osmium", "check-refs", "-r", out}, path("osmium.log")), 0)
        << slurp(path("osmium.log"));
    // Standard output goes to a file of its own, so that ways.txt holds nothing but the number and
    // can be compared whole.
    ASSERT_EQ(runProgramSplit({"osmium", "fileinfo", "-e", "-g", "data.count.ways", out},
                              path("ways.txt"), path("osmium.err")),
              0)
        << slurp(path("osmium.err"));
    EXPECT_EQ(slurp(path("ways.txt")), "7\n");

    // GDAL's OSM driver: the tagged node, the lines and the multipolygons.
    // Keys outside the driver's own list arrive in its other_tags field.
    const auto features = ogrFeatures(out, "OSM", {"other_tags"}, home->path());
    std::vector<std::string> layers;
    for (const auto& f : features)
        layers.push_back(f.layer);
    // The node without tags gives no point of its own, and the single ring, tagged only with a
    // note, is not taken for an area, so each layer has one feature.
    EXPECT_EQ(std::count(layers.begin(), layers.end(), "points"), 1);
    EXPECT_EQ(std::count(layers.begin(), layers.end(), "multipolygons"), 1);
    // Stops the test here if GDAL listed nothing, since the next check reads the first feature.
    ASSERT_FALSE(features.empty());
    // GDAL writes other_tags as "key"=>"value" pairs and puts a backslash before a quote inside a
    // value. The XML entities are already decoded at this point.
    EXPECT_NE(features[0].fields[0].find("\"amenity\"=>\"Fish & Chips \\\"hot\\\"\""),
              std::string::npos)
        << features[0].fields[0];
    for (const auto& f : features)
        if (f.layer == "multipolygons")
            expectNear(wktNumbers(f.wkt), {0.5, 0.5, 0.5, 9, 9, 9, 0.5, 0.5, 1, 2, 1, 3,
                                           2,   3,   1,   2, 4, 6, 4,   7,   5, 7, 4, 6},
                       1e-7, "the relation's rings");

    // Read back: the columns, the relation's polygon and both parts of the line.
    TgobArray back;
    Tosm reader;
    ASSERT_TRUE(reader.doImport(back, out));
    // The relation's type tag must not turn into a column on the way back.
    EXPECT_EQ(columnNames(back), (std::vector<std::string>{"amenity", "note"}));
    int polygons = 0;
    for (int32_t i = 0; i < back.getcount(); ++i)
        polygons += back.getItem(i)->obType() == obPolygon;
    // Two polygons were written but one returns: a closed way is read as a line, so only the
    // relation makes a polygon.
    EXPECT_EQ(polygons, 1);
}

TEST_F(TosmTest, AnEmptyCollectionWritesEmptyBounds) {
    TgobArray g;
    const std::string out = path("empty.osm");
    {
        // There is no call to save here: the file is expected to be complete once the writer has
        // gone out of scope, which is why the block ends before the text is read.
        TosmWrite w(out);
        w.write(g);
    }
    // The bounds start inside out, with the minimum at the largest signed 32-bit value and the
    // maximum at its negative, so that a first vertex would replace both. With no vertices they
    // are written as they started.
    EXPECT_NE(slurp(out).find("<bounds minlat=\"2147483647.0000000\" minlon=\"2147483647.0000000\" "
                              "maxlat=\"-2147483647.0000000\" maxlon=\"-2147483647.0000000\"/>"),
              std::string::npos);
    expectWellFormed(out, home->path());
}

} // namespace
} // namespace qv::test
