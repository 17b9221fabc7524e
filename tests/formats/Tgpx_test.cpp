/*
 * Checks the GPX reader Tgpx, the writer TgpxWrite and the bounds scan r_gpx::GpxBounds against
 * real files. The reading tests put a small file in the test's home folder, let Tgpx::create fill
 * a TgobArray from it and compare captions, columns and coordinates. The writing tests go from a
 * built TgobArray to a file, which is then parsed, listed by GDAL and read back by Tgpx. The
 * address tests add a local web server and point the what3words settings at it before create runs,
 * so that the requests can be counted.
 */
#include "foundation/FoundationFixture.h"

#include "ExchangePeers.h"
#include "coords/w3w/TwhatThreeWords.h"
#include "formats/Tgpx.h"
#include "formats/r_gpx.h"
#include "foundation/TQVini.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/Twhat3words.h"
#include "storage/Tcolumns.h"
#include "web/WebServer.h"

#include <filesystem>
#include <memory>

namespace qv::test {
namespace {

class TgpxTest : public FoundationFixture {
protected:
    // Joins without a separator, so the home path has to end in one.
    std::string path(const std::string& name) const { return home->path() + name; }
    // Wraps the body in a GPX 1.1 root and returns the file's path. The name is fixed, so a second
    // call replaces the file behind a path returned earlier; read one before making the next.
    std::string gpx(const std::string& body) const {
        return home->writeFile("in.gpx", "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\">\n" + body +
                                             "\n</gpx>\n");
    }
};

TEST_F(TgpxTest, ItemsBecomeCaptionedPointsAndLines) {
    struct Case {
        const char* name;
        std::string body;
        int32_t obtype;
        int vertices;
        std::string caption;
        std::string feature;
        std::string desc;
    };
    // The captions show the order of fallback: the name, then the description, then the item's
    // number. In the entity case "&amp;amp;" must come out as "&amp;"; decoding twice would leave
    // a bare "&". The reference &#233; becomes the two UTF-8 bytes C3 A9.
    const Case cases[] = {
        {"a named waypoint",
         R"(<wpt lat="52.5" lon="-1.5"><name>Mill</name><sym>Flag</sym>)"
         R"(<desc>old</desc></wpt>)",
         obPoint, 1, "Mill", "Flag", "old"},
        {"a waypoint with only a description",
         R"(<wpt lat="1" lon="2"><desc>by the gate</desc></wpt>)", obPoint, 1, "by the gate", "",
         "by the gate"},
        {"a waypoint with neither is numbered", R"(<wpt lat="1" lon="2"/>)", obPoint, 1, "1", "",
         ""},
        {"entities are decoded once",
         R"(<wpt lat="1" lon="2"><name>Fish &amp; Chips &amp;amp; &#233;</name></wpt>)", obPoint, 1,
         "Fish & Chips &amp; \xC3\xA9", "", ""},
        {"a track of two segments is one line; its own name is not read",
         R"(<trk><name>walk</name><trkseg><trkpt lat="1" lon="1"/><trkpt lat="1" lon="2"/>)"
         R"(<trkpt lat="1" lon="3"/></trkseg><trkseg><trkpt lat="2" lon="1"/>)"
         R"(<trkpt lat="2" lon="2"/><trkpt lat="2" lon="3"><ele>4</ele></trkpt></trkseg></trk>)",
         obLine, 6, "1", "", ""},
        {"a route is captioned by its last point's name",
         R"(<rte><name>route</name><rtept lat="1" lon="1"><name>A</name></rtept>)"
         R"(<rtept lat="2" lon="2"><name>B</name></rtept></rte>)",
         obLine, 2, "B", "", ""},
        {"route points without a usable position are skipped",
         R"(<rte><rtept lat="1" lon="1"/><rtept lat="x" lon="1"/><rtept lon="3"/>)"
         R"(<rtept lat="1e-05" lon="+2"/></rte>)",
         obLine, 2, "1", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgobArray g;
        Tgpx reader;
        ASSERT_TRUE(reader.create(g, gpx(c.body)));
        ASSERT_EQ(g.getcount(), 1);
        Tgob& gob = *g.getItem(0);
        EXPECT_EQ(gob.obType(), c.obtype);
        // One part is expected even for the track of two segments: its 3 + 3 points end up as 6
        // vertices in xy[0].
        ASSERT_EQ(gob.xy.size(), 1u);
        EXPECT_EQ(static_cast<int>(gob.xy[0].size()), c.vertices);
        EXPECT_EQ(gob.getcaption(), c.caption);
        EXPECT_EQ(gob.getdata("feature"), c.feature);
        EXPECT_EQ(gob.getdata("description"), c.desc);
    }
    // The table only counts vertices, so the last route is read again for its values: an exponent
    // and a leading plus sign are valid numbers. Latitude goes to y and longitude to x.
    TgobArray g;
    Tgpx reader;
    ASSERT_TRUE(reader.create(g, gpx(R"(<rte><rtept lat="1" lon="1"/><rtept lat="1e-05" lon="+2"/>)"
                                     "</rte>")));
    EXPECT_DOUBLE_EQ(g.getItem(0)->xy[0][1].y, 1e-05);
    EXPECT_DOUBLE_EQ(g.getItem(0)->xy[0][1].x, 2);
}

TEST_F(TgpxTest, NumbersCountOverAllItemsAndBrokenPointsMakeNothing) {
    TgobArray g;
    Tgpx reader;
    ASSERT_TRUE(reader.create(
        g,
        gpx(R"(<wpt lat="1" lon="1"><name>first</name></wpt>)"
            R"(<trk><trkseg><trkpt lat="1" lon="1"/><trkpt lat="2" lon="2"/></trkseg></trk>)"
            // A waypoint without a usable position makes no point at 0, 0.
            R"(<wpt lat="north" lon="1"/><wpt lon="5"/>)"
            R"(<wpt lat="3" lon="3"><sym>Pin</sym></wpt><wpt lat="4" lon="4"><sym>Pin</sym></wpt>)")));
    // Six items are read and two waypoints make nothing, which leaves four objects: "first", the
    // track and the two pins. The track is item 2; the skipped waypoints take 3 and 4, so the
    // first pin, at index 2, is captioned "5".
    ASSERT_EQ(g.getcount(), 4);
    EXPECT_EQ(g.getItem(1)->getcaption(), "2");
    EXPECT_EQ(g.getItem(2)->getcaption(), "5") << "the skipped waypoints still count";
    EXPECT_EQ(g.getColumns().count(), 2) << "no address column without a key";
    // The symbols are listed once: two waypoints carry "Pin" and it appears a single time.
    EXPECT_EQ(reader.features, (std::vector<std::string>{"", "Pin"}));
    EXPECT_DOUBLE_EQ(g.x1, 1);
    EXPECT_DOUBLE_EQ(g.y2, 4);

    // A file that breaks off keeps what came before; a missing file cannot be opened.
    const std::string cut =
        home->writeFile("cut.gpx", "<gpx><wpt lat=\"1\" lon=\"1\"><name>a</name>"
                                   "</wpt><wpt lat=\"2\" lon=\"2\"><na");
    // The same array and reader are used again. Item 0 is now "a" and not "first", so create
    // replaces what the array held. Whether the broken second waypoint is kept is left open, hence
    // at least one object.
    ASSERT_TRUE(reader.create(g, cut));
    EXPECT_GE(g.getcount(), 1);
    EXPECT_EQ(g.getItem(0)->getcaption(), "a");
    EXPECT_FALSE(reader.create(g, path("missing.gpx")));
}

// Fills the given array and returns it. The order of the addColumn calls matters, because the
// writer is told its columns by position. The texts hold "&", "<" and "]]>", which would break the
// XML if written unescaped.
TgobArray& sample(TgobArray& g) {
    g.addColumn("sym", "", 1);
    g.addColumn("note", "", 1);
    g.addColumn("height", "", 1);
    Tgob* p = g.addPoint(-1.5, 52.25);
    // A control character XML cannot hold is dropped.
    p->setcol(gobcol::caption, "Fish & Chips <hot>\x01");
    p->setdata("sym", "Flag & Pole");
    p->setdata("note", "ends ]]> here");
    p->setdata("height", "12.5");
    Tgob* l =
        g.add(obLine, TpolyXyValues{Txyvalues{{0, 50}, {1, 51}}, Txyvalues{{2, 52}, {3, 53}}});
    l->setcol(gobcol::caption, "two parts");
    g.add(obPolygon, TpolyXyValues{Txyvalues{{0, 0}, {0, 9}, {9, 9}, {0, 0}}});
    return g;
}

TEST_F(TgpxTest, WrittenFilesParseAndGdalReadsThem) {
    TgobArray g;
    sample(g);
    const std::string out = path("out.gpx");
    {
        TgpxWrite w(out);
        // The numbers are positions in the order sample adds its columns: 0 is sym, 2 is height
        // and 1 is note. They come out as sym, ele and desc.
        w.write(g, 0, 2, 1);
        ASSERT_TRUE(w.save()) << w.error;
        EXPECT_EQ(w.routecnt, 2) << "one route per part";
    }
    expectWellFormed(out, home->path());
    const std::string text = slurp(out);
    // The bounds cover the waypoint and route points, not the polygon.
    EXPECT_NE(text.find(R"(<bounds minlat="50.000000" minlon="-1.500000" maxlat="53.000000")"
                        R"( maxlon="3.000000"/>)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("<ele>12.500000</ele>"), std::string::npos);

    const auto features = ogrFeatures(out, "GPX", {"name", "desc", "sym"}, home->path());
    // One waypoint and two routes; the polygon leaves nothing in the file.
    ASSERT_EQ(features.size(), 3u);
    EXPECT_EQ(features[0].layer, "waypoints");
    EXPECT_EQ(features[0].fields,
              (std::vector<std::string>{"Fish & Chips <hot>", "ends ]]> here", "Flag & Pole"}));
    EXPECT_EQ(features[1].layer, "routes");
    EXPECT_EQ(features[2].layer, "routes");
    // WKT gives x before y, so the numbers run longitude, latitude.
    expectNear(wktNumbers(features[2].wkt), {2, 52, 3, 53}, 1e-9, "the second part");

    // What we wrote reads back the same.
    TgobArray back;
    Tgpx reader;
    ASSERT_TRUE(reader.create(back, out));
    // The round trip does not restore the objects one for one: the line of two parts comes back as
    // two lines and the polygon is gone.
    ASSERT_EQ(back.getcount(), 3);
    EXPECT_EQ(back.getItem(0)->getcaption(), "Fish & Chips <hot>");
    EXPECT_EQ(back.getItem(0)->getdata("description"), "ends ]]> here");
    EXPECT_EQ(back.getItem(0)->getdata("feature"), "Flag & Pole");
}

TEST_F(TgpxTest, AnEmptyCollectionAndFailedSavesAreReported) {
    TgobArray g;
    const std::string out = path("empty.gpx");
    {
        TgpxWrite w(out);
        w.write(g, -99, -99, -99);
        ASSERT_TRUE(w.save());
    }
    // With no points the bounds keep their starting values, the minimum at the top of the range
    // and the maximum at the bottom, so that a first point would replace both.
    EXPECT_NE(slurp(out).find(R"(<bounds minlat="90.000000" minlon="180.000000" )"
                              R"(maxlat="-90.000000" maxlon="-180.000000"/>)"),
              std::string::npos);
    expectWellFormed(out, home->path());

    // A folder that is not there: the save says so and nothing is made; freeing logs it.
    {
        // Constructing the writer on a bad path does not fail; the failure shows in the result of
        // save and in error.
        TgpxWrite w(path("no/such/folder/a.gpx"));
        EXPECT_FALSE(w.save());
        EXPECT_FALSE(w.error.empty());
    }
    { TgpxWrite w(path("no/such/folder/b.gpx")); }
    EXPECT_TRUE(logged("TgpxWrite: cannot write"));
    // Freeing an unsaved writer saves it.
    {
        TgpxWrite w(path("freed.gpx"));
        w.write(g, -99, -99, -99);
    }
    EXPECT_TRUE(std::filesystem::exists(path("freed.gpx")));
}

// GDAL makes a GPX file from GeoJSON, then GDAL and Tgpx both read that file and must agree. The
// expected values come from GDAL's listing and not from the GeoJSON, so what GDAL changes while
// writing does not count against the reader.
TEST_F(TgpxTest, GdalsGpxReadsAsGdalListsIt) {
    struct Case {
        const char* name;
        std::string features;
        std::vector<std::string> options;
        // False for the track, because Tgpx does not read a track's own name and captions it by
        // number, while GDAL lists "trail".
        bool captions;
    };
    const Case cases[] = {
        {"waypoints",
         R"({"type":"Feature","properties":{"name":"Tor & Cross"},)"
         R"("geometry":{"type":"Point","coordinates":[-3.123456789,50.5]}},)"
         R"({"type":"Feature","properties":{"name":"Tor"},)"
         R"("geometry":{"type":"Point","coordinates":[-3.1,50.25]}})",
         {},
         true},
        {"a route",
         R"({"type":"Feature","properties":{"name":"lane"},"geometry":{"type":"LineString",)"
         R"("coordinates":[[-3,50],[-3.25,50.125],[-3.5,50.0000001]]}})",
         {},
         true},
        {"a track of two segments",
         R"({"type":"Feature","properties":{"name":"trail"},"geometry":)"
         R"({"type":"MultiLineString","coordinates":[[[1,2],[3,4]],[[5,6],[7,8.5]]]}})",
         {"-lco", "FORCE_GPX_TRACK=YES"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = home->writeFile(
            "src.geojson", R"({"type":"FeatureCollection","features":[)" + c.features + "]}");
        const std::string file = path("gdal.gpx");
        // The cases share one file name, so the previous case's output is removed before ogr2ogr
        // creates its own.
        std::filesystem::remove(file);
        std::vector<std::string> args = {"ogr2ogr", "-f", "GPX", file, src};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(runProgram(args, path("ogr.log")), 0) << slurp(path("ogr.log"));
        const auto want = ogrFeatures(file, "GPX", {"name"}, home->path());
        TgobArray g;
        Tgpx reader;
        ASSERT_TRUE(reader.create(g, file));
        // Asserted before the loop, which uses one index for both lists.
        ASSERT_EQ(static_cast<std::size_t>(g.getcount()), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            const Tgob& gob = *g.getItem(static_cast<int32_t>(i));
            // A track's segments join into one line.
            expectNear(gobNumbers(gob), wktNumbers(want[i].wkt), 1e-9, want[i].wkt);
            if (c.captions) {
                EXPECT_EQ(gob.getcaption(), want[i].fields[0]);
            }
        }
    }
}

// Runs the reader with a what3words key set and a local server in place of the service. The server
// works on the folder "work", and the address setting ends in "/canned", so the file work/canned
// is the answer to a lookup.
class TgpxAddressTest : public TgpxTest {
protected:
    void SetUp() override {
        TgpxTest::SetUp();
        r_what3words::install();
        std::filesystem::create_directories(path("work"));
        server = std::make_unique<WebServer>(path("work"));
        ASSERT_TRUE(server->running());
        r_base::settings().writestring("settings", "w3w key", "key");
        r_base::settings().writestring("settings", "w3w address", server->base() + "/canned");
    }
    // Undoes SetUp in reverse: the server goes before the base class clears up, and the installed
    // lookup is taken out so that later tests do not use it.
    void TearDown() override {
        server.reset();
        Twhat3words::install(nullptr);
        TgpxTest::TearDown();
    }
    // Takes effect from the next request, so call it before create.
    void reply(const std::string& body) const { home->writeFile("work/canned", body); }
    std::unique_ptr<WebServer> server;
    const std::string threePoints =
        R"(<wpt lat="51" lon="-1"/><wpt lat="52" lon="-2"/><wpt lat="53" lon="-3"/>)";
};

TEST_F(TgpxAddressTest, AddressesFillTheColumnAndStopAtTheFirstFailureOrEsc) {
    const std::string file = gpx(threePoints);
    reply(R"({"words":"index.home.raft","language":"en"})");
    TgobArray g;
    Tgpx reader;
    ASSERT_TRUE(reader.create(g, file));
    // The key adds a third column to the two that a read without one gives.
    ASSERT_EQ(g.getColumns().count(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(g.getItem(i)->getdata("what3words"), "index.home.raft");
    // One request per point, although the answers are the same.
    EXPECT_EQ(server->requests().size(), 3u);

    // The service fails: one request, the rest of the file is not asked about.
    server->clearRequests();
    reply(R"({"error":{"code":"BadKey"}})");
    ASSERT_TRUE(reader.create(g, file));
    // Three points but one request: the first error ends the asking. The read itself still
    // succeeds, with the address column empty.
    EXPECT_EQ(server->requests().size(), 1u);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(g.getItem(i)->getdata("what3words"), "");

    // Esc: nothing more is asked.
    server->clearRequests();
    reply(R"({"words":"index.home.raft"})");
    // The abort flag is set before the read and cleared straight after, so it covers this create
    // alone. It stops the lookups but not the reading: create returns true and the third point
    // exists without an address.
    os->setabort(true);
    ASSERT_TRUE(reader.create(g, file));
    os->setabort(false);
    EXPECT_TRUE(server->requests().empty());
    EXPECT_EQ(g.getItem(2)->getdata("what3words"), "");

    // The box of a file never asks.
    server->clearRequests();
    r_gpx::TgpxBox box;
    // The key is still set here, so the empty request list shows that GpxBounds counts the points
    // without looking up addresses.
    ASSERT_TRUE(r_gpx::GpxBounds(file, box));
    EXPECT_EQ(box.points, 3);
    EXPECT_TRUE(server->requests().empty());
}

} // namespace
} // namespace qv::test
