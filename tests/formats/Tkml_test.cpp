/*
 * Checks reading and writing of KML. The reader is run on small placemark texts and on files made
 * by GDAL's two KML drivers, where GDAL's own listing gives the expected captions and vertices.
 * The writer is run on one sample collection, and its output is checked as text, as well-formed
 * XML, through both GDAL drivers and by reading it back with our reader. The tests that use GDAL
 * need its tools to be runnable.
 */
#include "foundation/FoundationFixture.h"

#include "ExchangePeers.h"
#include "formats/Tkml.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/Tcolumns.h"

namespace qv::test::Tkml_test {
namespace {

class TkmlTest : public FoundationFixture {
protected:
    std::string path(const std::string& name) const { return home->path() + name; }
    // Each call writes the same in.kml, so the returned path stands for the latest body only.
    std::string kml(const std::string& body) const {
        return home->writeFile("in.kml",
                               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>" +
                                   body + "</Document></kml>\n");
    }
};

TEST_F(TkmlTest, PlacemarksBecomeObjects) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<int32_t> types;
        // One caption per object, not per placemark: when a placemark yields several objects, the
        // name goes to the first and the others expect an empty one.
        std::vector<std::string> captions;
        std::vector<std::vector<double>> vertices;
    };
    // Vertices are x, y pairs with the altitude left out. In the case of tuples that do not parse,
    // "1,2 x,y 9 3,4 1e-05,+2" loses x,y for not being numbers and 9 for having no second value,
    // which leaves three vertices; the plus sign is accepted.
    const Case cases[] = {
        {"a polygon with a hole: the hole is the second ring",
         "<Placemark><name>field</name><Polygon><outerBoundaryIs><LinearRing><coordinates>"
         "0,0,0 0,10,0 10,10,0 0,0,0</coordinates></LinearRing></outerBoundaryIs>"
         "<innerBoundaryIs><LinearRing><coordinates>1,1 1,2 2,2 1,1</coordinates></LinearRing>"
         "</innerBoundaryIs></Polygon></Placemark>",
         {obPolygon},
         {"field"},
         {{0, 0, 0, 10, 10, 10, 0, 0, 1, 1, 1, 2, 2, 2, 1, 1}}},
        {"a MultiGeometry of two lines: the second has no caption",
         "<Placemark><name>roads</name><MultiGeometry><LineString><coordinates>1,2 3,4"
         "</coordinates></LineString><LineString><coordinates>5,6 7,8</coordinates></LineString>"
         "</MultiGeometry></Placemark>",
         {obLine, obLine},
         {"roads", ""},
         {{1, 2, 3, 4}, {5, 6, 7, 8}}},
        {"tuples on lines with leading blanks",
         "<Placemark><LineString><coordinates>\n   1,2,0\n   3,4,0\n   5,6,0\n</coordinates>"
         "</LineString></Placemark>",
         {obLine},
         {""},
         {{1, 2, 3, 4, 5, 6}}},
        {"tuples split by tabs or line breaks alone",
         "<Placemark><LineString><coordinates>1,2,0\t3,4,0\n5,6,0\r\n7,8</coordinates>"
         "</LineString></Placemark>",
         {obLine},
         {""},
         {{1, 2, 3, 4, 5, 6, 7, 8}}},
        {"a tuple that does not parse is skipped",
         "<Placemark><name>Fish &amp; Chips</name><LineString><coordinates>1,2 x,y 9 3,4 "
         "1e-05,+2</coordinates></LineString></Placemark>",
         {obLine},
         {"Fish & Chips"},
         {{1, 2, 3, 4, 1e-05, 2}}},
        {"a point; a placemark without geometry adds nothing",
         "<Placemark><name>empty</name></Placemark><Placemark><name>here</name><Point>"
         "<coordinates>-1.5,52.25,100</coordinates></Point></Placemark>",
         {obPoint},
         {"here"},
         {{-1.5, 52.25}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgobArray g;
        Tkml reader;
        ASSERT_TRUE(reader.doImport(g, kml(c.body)));
        expectObjects(g, c.types, c.captions, c.vertices);
    }
    TgobArray g;
    Tkml reader;
    ASSERT_TRUE(reader.doImport(
        g, kml("<Placemark><name>hole</name><Polygon><outerBoundaryIs><LinearRing><coordinates>"
               "0,0 0,1 1,1 0,0</coordinates></LinearRing></outerBoundaryIs><innerBoundaryIs>"
               "<LinearRing><coordinates>0.1,0.1 0.1,0.2 0.2,0.2 0.1,0.1</coordinates>"
               "</LinearRing></innerBoundaryIs></Polygon></Placemark>")));
    // A flat vertex list cannot show where one ring ends and the next begins, so the number of
    // parts is checked on its own: the outer ring and the hole.
    ASSERT_EQ(g.getItem(0)->xy.size(), 2u);
    // The same array and reader are used again on purpose. Item 0 must now be the point, so an
    // import replaces the objects of the one before it.
    ASSERT_TRUE(reader.doImport(g, kml("<Placemark><styleUrl>#wood</styleUrl><Point><coordinates>"
                                       "1,2</coordinates></Point></Placemark>")));
    EXPECT_EQ(g.getItem(0)->getdata("feature"), "#wood");
    EXPECT_EQ(reader.features, std::vector<std::string>{"#wood"});
    // A failed import leaves no objects behind, but the column from the import before it stays.
    EXPECT_FALSE(reader.doImport(g, path("missing.kml")));
    EXPECT_EQ(g.getcount(), 0);
    EXPECT_EQ(g.getColumns().count(), 1);
}

// Fills the caller's array with four objects, each aimed at a different branch of the writer: a
// point with a numeric feature, a line of two parts with a named feature, a polygon with a height
// and a polygon with a hole. The columns are added first, and their order gives the indexes 0, 1
// and 2 that the writing test passes on.
TgobArray& sample(TgobArray& g) {
    g.addColumn("feature", "", 1);
    g.addColumn("height", "", 1);
    g.addColumn("note", "", 1);
    Tgob* p = g.addPoint(-1.5, 52.25);
    p->setcol(gobcol::caption, "Fish & Chips");
    p->setdata("feature", "255");
    // The characters ]]> would end a CDATA section early, so this value makes the writer split it.
    p->setdata("note", "ends ]]> here");
    Tgob* l =
        g.add(obLine, TpolyXyValues{Txyvalues{{0, 50}, {1, 51}}, Txyvalues{{2, 52}, {3, 53}}});
    l->setcol(gobcol::caption, "two parts");
    l->setdata("feature", "Woodland");
    Tgob* w = g.add(obPolygon, TpolyXyValues{Txyvalues{{0, 0}, {0, 1}, {1, 1}, {0, 0}}});
    w->setcol(gobcol::caption, "walls");
    w->setdata("height", "12.5");
    Tgob* f =
        g.add(obPolygon, TpolyXyValues{Txyvalues{{5, 5}, {5, 6}, {6, 6}, {5, 5}},
                                       Txyvalues{{5.2, 5.2}, {5.2, 5.4}, {5.4, 5.4}, {5.2, 5.2}}});
    f->setcol(gobcol::caption, "flat <field>");
    return g;
}

TEST_F(TkmlTest, WrittenDocumentsHoldStylesWallsAndEveryPart) {
    TgobArray g;
    sample(g);
    const std::string out = path("out.kml");
    {
        TkmlWrite w(out, "", "Survey & Map");
        // The numbers are column indexes in the order sample adds them: feature 0 chooses the
        // style, height 1 raises the walls and note 2 goes into the description.
        w.write(g, 0, 1, 2);
        ASSERT_TRUE(w.save()) << w.error;
    }
    expectWellFormed(out, home->path());
    const std::string text = slurp(out);
    struct Want {
        const char* name;
        const char* text;
    };
    // The fragments are matched byte for byte, CRLF line ends included. KML colours run alpha,
    // blue, green, red, so feature 255, whose low byte is ff, becomes cf0000ff: red with alpha cf.
    // The note's ]]> is cut after its second bracket, and the > opens a new CDATA section.
    const Want wants[] = {
        {"a colour number's fill", "<Style id=\"255\">\r\n      <LineStyle>\r\n         <color>"
                                   "ff000000</color>\r\n      </LineStyle>\r\n      <PolyStyle>\r\n"
                                   "         <color>cf0000ff</color>"},
        {"a name's fill", "<color>afffffff</color>"},
        {"an empty feature refers to the default style", "<styleUrl>#default</styleUrl>"},
        {"walls at their height", "0.000000,0.000000,12.5\r\n"},
        {"ground at 0", "<Polygon>\r\n<tessellate>1</tessellate>\r\n<altitudeMode>clampToGround"
                        "</altitudeMode>\r\n<outerBoundaryIs>\r\n<LinearRing>\r\n<coordinates>\r\n"
                        "0.000000,0.000000,0\r\n"},
        {"a line of two parts", "<MultiGeometry>\r\n<LineString>"},
        {"the feature joins the description", "<![CDATA[255 - ends ]]]]><![CDATA[> here]]>"},
        {"the title", "<name>Survey &amp; Map</name>"},
    };
    for (const Want& w : wants)
        EXPECT_NE(text.find(w.text), std::string::npos) << w.name;

    for (const char* driver : {"KML", "LIBKML"}) {
        SCOPED_TRACE(driver);
        const auto features = ogrFeatures(out, driver, {"Name"}, home->path());
        // One placemark per object, also for the line of two parts and the walls.
        ASSERT_EQ(features.size(), 4u);
        EXPECT_EQ(features[0].fields[0], "Fish & Chips");
        EXPECT_NE(features[1].wkt.find("MULTILINESTRING"), std::string::npos) << features[1].wkt;
        // The writer gives each vertex an altitude, so there are three numbers per vertex here,
        // with 0 as the third.
        expectNear(wktNumbers(features[1].wkt), {0, 50, 0, 1, 51, 0, 2, 52, 0, 3, 53, 0}, 1e-9,
                   "both parts");
        EXPECT_EQ(features[3].fields[0], "flat <field>");
        EXPECT_NE(features[3].wkt.find("POLYGON"), std::string::npos) << features[3].wkt;
    }

    // What we wrote reads back: the walls' placemark is lines and a ground polygon.
    TgobArray back;
    Tkml reader;
    ASSERT_TRUE(reader.doImport(back, out));
    // Four objects come back as six: the point, two lines from the two parts, two objects from the
    // walls, and last the polygon with its hole.
    ASSERT_EQ(back.getcount(), 6);
    EXPECT_EQ(back.getItem(0)->getcaption(), "Fish & Chips");
    // The feature was written as 255 but is read from the style reference, so it returns with the
    // leading # of the link.
    EXPECT_EQ(back.getItem(0)->getdata("feature"), "#255");
    EXPECT_EQ(back.getItem(5)->xy.size(), 2u);
}

TEST_F(TkmlTest, GdalsKmlReadsAsGdalListsIt) {
    const std::string src = home->writeFile(
        "src.geojson",
        R"({"type":"FeatureCollection","features":[)"
        R"({"type":"Feature","properties":{"name":"Tor & Cross"},)"
        R"("geometry":{"type":"Point","coordinates":[-3.123456789012345,50.5]}},)"
        R"({"type":"Feature","properties":{"name":"lane"},"geometry":{"type":"LineString",)"
        R"("coordinates":[[-3,50],[-3.25,50.125],[-3.5,50.0000001]]}},)"
        R"({"type":"Feature","properties":{"name":"field"},"geometry":{"type":"Polygon",)"
        R"("coordinates":[[[0,0],[0,10],[10,10],[0,0]],[[1,2],[1,3],[2,3],[1,2]]]}}]})");
    for (const char* driver : {"KML", "LIBKML"}) {
        SCOPED_TRACE(driver);
        const std::string file = path(std::string(driver) + ".kml");
        ASSERT_EQ(runProgram({"ogr2ogr", "-f", driver, file, src}, path("ogr.log")), 0)
            << slurp(path("ogr.log"));
        const auto want = ogrFeatures(file, driver, {"Name"}, home->path());
        TgobArray g;
        Tkml reader;
        ASSERT_TRUE(reader.doImport(g, file));
        // The source has no multi-geometries, so objects and features pair up one to one and the
        // loop can use one index for both.
        ASSERT_EQ(static_cast<std::size_t>(g.getcount()), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            const Tgob& gob = *g.getItem(static_cast<int32_t>(i));
            EXPECT_EQ(gob.getcaption(), want[i].fields[0]);
            std::vector<double> w = wktNumbers(want[i].wkt);
            // GDAL may list altitudes; ours are dropped.
            if (want[i].wkt.find(" Z") != std::string::npos) {
                std::vector<double> xy;
                // With altitudes the numbers run x, y, z, so those at 2, 5, 8 and so on are left
                // out.
                for (std::size_t k = 0; k < w.size(); ++k)
                    if (k % 3 != 2)
                        xy.push_back(w[k]);
                w = xy;
            }
            expectNear(gobNumbers(gob), w, 1e-9, want[i].wkt);
        }
    }
}

} // namespace
} // namespace qv::test::Tkml_test
