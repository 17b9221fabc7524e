// The readers of the national GML products and of plain GML: hand-written fixtures of the
// elements each product uses, plain GML 2 and GML 3 that ogr2ogr writes from GeoJSON, GDAL's GML
// driver as the judge of the geometry, and our own drawing reader as the judge of saved files.
#include "formats/TMasterMap.h"
#include "formats/TOpenMap.h"
#include "formats/TVectorMapLocal.h"
#include "formats/TgenericGML.h"
#include "formats/Tgml2.h"
#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"
#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// QV_TEST_DATA overrides where the fixtures are found. Without it the path is relative, so the
// tests must then start in the directory that holds tests/data.
std::string dataFile(const std::string& name) {
    const char* data = std::getenv("QV_TEST_DATA");
    return std::string(data ? data : "tests/data") + "/gml/" + name;
}

// Each test gets its own TestHome, and inputs, logs and saved drawings are all named through it.
// The readers take a file name rather than text, so even a one-line case is written to disk first.
class GmlTest : public ::testing::Test {
protected:
    TestHome home;

    // The name is appended as it stands, with no separator put between it and the home path.
    [[nodiscard]] std::string path(const std::string& name) const { return home.path() + name; }
    std::string write(const std::string& name, const std::string& text) {
        return home.writeFile(name, text);
    }
    // A copy of a fixture in the test's folder (GDAL writes its schema guess beside a GML file).
    std::string fixture(const std::string& name) {
        // A test may ask for the same fixture twice, as the saved drawings test does with
        // openmap.gml. Without overwrite_existing the second copy would throw.
        std::filesystem::copy_file(dataFile(name), path(name),
                                   std::filesystem::copy_options::overwrite_existing);
        return path(name);
    }
};

// A MasterMap file around the given members.
std::string masterMap(const std::string& members) {
    // The members are pasted in unchecked, so they must be whole elements and use the prefixes
    // declared here, osgb and gml, unless a foreign prefix is the point of the test.
    return "<?xml version=\"1.0\"?>\n<osgb:FeatureCollection "
           "xmlns:osgb=\"http://example.org/osgb\" "
           "xmlns:gml=\"http://www.opengis.net/gml\" fid=\"t\">\n" +
           members + "</osgb:FeatureCollection>\n";
}

// A VectorMap Local file in the "os" namespace around the given members.
std::string vectorMap(const std::string& members) {
    return "<?xml version=\"1.0\"?>\n<os:FeatureCollection xmlns:os=\"http://example.org/os\" "
           "xmlns:local=\"http://example.org/os/local/1.0\" "
           "xmlns:gml=\"http://www.opengis.net/gml/3.2\">\n" +
           members + "</os:FeatureCollection>\n";
}

// Two prefixes are in play: omap for the collection and its featureMember elements, oml for the
// features and their properties inside.
std::string openMap(const std::string& members) {
    return "<?xml version=\"1.0\"?>\n<omap:FeatureCollection "
           "xmlns:omap=\"http://example.org/omap\" "
           "xmlns:oml=\"http://example.org/oml\" xmlns:gml=\"http://www.opengis.net/gml/3.2\">\n" +
           members + "</omap:FeatureCollection>\n";
}

// Takes its argument by value, so an expected ring can be written in the file's order and turned
// on the way into the comparison.
Txyvalues reversed(Txyvalues r) {
    std::reverse(r.begin(), r.end());
    return r;
}

// One geometry part: "point", "line" or "polygon" and its rings.
struct Tpart {
    // Must be spelled exactly as the judge script spells it, because the kinds are compared as
    // plain strings.
    std::string kind;
    TpolyXyValues rings;
    // Compares coordinates exactly, and the order of rings and vertices counts as well. That is
    // what lets a test tell a reversed line from one in file order.
    friend bool operator==(const Tpart&, const Tpart&) = default;
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace of Tpart. It serves failure messages; the comparison itself works on the full
// doubles.
void PrintTo(const Tpart& p, std::ostream* os) {
    *os << p.kind << "|";
    for (const Txyvalues& r : p.rings) {
        *os << "(";
        for (const xyrec& v : r)
            *os << v.x << " " << v.y << ",";
        *os << ")";
    }
}

// The parts that the judge script prints, one per line.
std::vector<Tpart> readParts(const std::string& text) {
    // A line such as "polygon|0 0,4 0,4 4,0 0;1 1,2 1,2 2,1 1" becomes one polygon with two rings
    // of four vertices: the bar ends the kind, semicolons split rings, commas split vertices and a
    // blank splits x from y.
    std::vector<Tpart> parts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const std::size_t bar = line.find('|');
        // A line without a bar is no part and is passed over, so stray output does not become an
        // empty geometry.
        if (bar == std::string::npos)
            continue;
        Tpart part{line.substr(0, bar), {}};
        std::istringstream rings(line.substr(bar + 1));
        std::string ring;
        // An empty rest after the bar gives a part with no rings, and a semicolon at the very end
        // adds no empty ring, because getline fails once nothing is left to extract.
        while (std::getline(rings, ring, ';')) {
            Txyvalues& r = part.rings.emplace_back();
            std::istringstream vertices(ring);
            std::string vertex;
            while (std::getline(vertices, vertex, ',')) {
                std::istringstream xy(vertex);
                xyrec v;
                // Just two numbers are taken from a vertex, so a height that follows them is left
                // unread.
                xy >> v.x >> v.y;
                r.push_back(v);
            }
        }
        parts.push_back(std::move(part));
    }
    return parts;
}

// Our objects as parts, in the form GDAL gives them: a text as its anchor; with `reverse`, lines
// and areas in the file's vertex order again.
std::vector<Tpart> ourParts(TgobArray& g, bool reverse) {
    // Parts are built from copies of the geometry. The objects stay as the reader made them, and
    // one array can be compared both with and without reversal.
    std::vector<Tpart> parts;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob& gob = *g.getItem(i);
        // Whatever is neither a polygon nor a line counts as a point, which includes texts, since
        // GDAL has a bare point for them.
        Tpart part{gob.fobtype == obPolygon ? "polygon"
                   : gob.fobtype == obLine  ? "line"
                                            : "point",
                   gob.xy};
        // A MasterMap text carries a baseline of two vertices, of which the first is the anchor.
        // This needs a first ring with at least one vertex, which the readers' rule of making no
        // object without a vertex provides.
        if (gob.fobtype == obText)
            part.rings = {{gob.xy.front().front()}};
        // Ring order is left alone; the vertices are turned within each ring, so the outer ring
        // stays first.
        if (reverse && (gob.fobtype == obLine || gob.fobtype == obPolygon))
            for (Txyvalues& r : part.rings)
                std::reverse(r.begin(), r.end());
        parts.push_back(std::move(part));
    }
    return parts;
}

// The features list as "name=code" lines in list order.
std::vector<std::string> featureLines(const plat::TStringList& list) {
    // The number joined to a name is the one stored with the list entry, read through Tos::ListID.
    // Joining both lets a single comparison check names, numbers and order.
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i)
        out.push_back(list[i] + "=" + std::to_string(Tos::ListID(list, i)));
    return out;
}

// ---- MasterMap Topography

TEST_F(GmlTest, MasterMapFixtureReadsEveryFeatureKind) {
    TMasterMap mm;
    // setName does the whole import. Afterwards fg holds the objects and ffeatures the list of
    // descriptions; fg is empty if the file could not be read.
    mm.setName(fixture("mastermap.gml"));
    ASSERT_TRUE(mm.fg);
    TgobArray& g = *mm.fg;
    ASSERT_EQ(g.getcount(), 6);
    Tcolumns& cols = g.getColumns();
    // The column positions are fixed here because the checks below fetch values by index: 0 is the
    // toid and 3 the feature number, with the theme in 1 and the description in 2.
    ASSERT_EQ(cols.getcount(), 4);
    EXPECT_EQ(cols.getitem(0)->name, "toid");
    EXPECT_EQ(cols.getitem(3)->name, "featurenum");

    // The outer ring's text is broken by a line feed and a tab: still five vertices.
    Tgob& building = *g.getItem(0);
    EXPECT_EQ(building.fobtype, obPolygon);
    // An outer ring and two holes, in that order. The expected outer ring is written as in the
    // file and turned, because this reader reverses the vertex order of lines and areas.
    ASSERT_EQ(building.xy.size(), 3u);
    EXPECT_EQ(building.xy[0], reversed({{530000, 180000},
                                        {530020, 180000},
                                        {530020, 180020},
                                        {530000, 180020},
                                        {530000, 180000}}));
    EXPECT_EQ(building.xy[2].front(), (xyrec{530010.5, 180010.5}));
    EXPECT_EQ(building.xy[2][1], (xyrec{530012.5, 180010.5}));
    // For MasterMap dataid is the one-based row of the lookup table, not the feature code. The
    // code, 10021 here, is kept in the featurenum column and in front of the description.
    EXPECT_EQ(building.dataid, 1u);
    EXPECT_EQ(building.rawValue(0), "osgb1000000000001");
    EXPECT_EQ(building.rawValue(1), "Buildings");
    // The description is built as code, theme, group and term. A missing term leaves its place
    // empty but keeps the dash, hence the blank before the closing bracket.
    EXPECT_EQ(building.rawValue(2), "10021 (Buildings - Building - )");
    EXPECT_EQ(building.rawValue(3), "10021");
    EXPECT_EQ(building.getcaption(), "");

    EXPECT_EQ(g.getItem(1)->dataid, 5u); // General Surface,,,Natural
    Tgob& outline = *g.getItem(2);
    EXPECT_EQ(outline.fobtype, obLine);
    // Written already reversed here, without the helper: the line's last vertex in the file comes
    // first.
    EXPECT_EQ(outline.xy[0], (Txyvalues{{530020, 180020}, {530020, 180000}, {530000, 180000}}));
    // Row 47 is the key "Building,Outline,Obstructing,Manmade", as the lookup test further down
    // confirms.
    EXPECT_EQ(outline.dataid, 47u);
    EXPECT_EQ(g.getItem(3)->dataid, 78u); // a parish boundary
    Tgob& pillar = *g.getItem(4);
    EXPECT_EQ(pillar.fobtype, obPoint);
    EXPECT_EQ(pillar.xy[0], (Txyvalues{{530030.25, 180030.75}}));
    EXPECT_DOUBLE_EQ(pillar.textrotation, 45);
    EXPECT_EQ(pillar.dataid, 106u);

    Tgob& label = *g.getItem(5);
    EXPECT_EQ(label.fobtype, obText);
    EXPECT_EQ(label.getcaption(), "Smith & Son's Mill");
    EXPECT_DOUBLE_EQ(label.textheight, 3.5);
    EXPECT_EQ(label.hJustify(), 6);
    EXPECT_EQ(label.vJustify(), 6);
    // A text holds its anchor and the end of its baseline, so two vertices are expected where a
    // point has one.
    ASSERT_EQ(label.xy[0].size(), 2u);
    EXPECT_EQ(label.xy[0][1], (xyrec{530017, 180010}));
    EXPECT_EQ(label.dataid, 0u); // a description the table does not know

    EXPECT_DOUBLE_EQ(g.x1, 530000);
    // Taking the larger of y1 and y2 finds the top edge without relying on which of the two holds
    // it.
    EXPECT_DOUBLE_EQ(std::max(g.y1, g.y2), 180040);
    // Sorted without regard to case, one entry per description.
    EXPECT_EQ(
        featureLines(*mm.ffeatures),
        (std::vector<std::string>{
            "10019 (Buildings - Building - Outline)=10019", "10021 (Buildings - Building - )=10021",
            "10026 (Buildings - Buildings Or Structure - )=10026",
            "10053 (Land - General Surface - )=10053",
            "10130 (Administrative Boundaries - Political Or Administrative - Parish)=10130",
            "10179 (Structures - Structure - Triangulation Point Or Pillar)=10179"}));
}

TEST_F(GmlTest, MasterMapTextsAreBaselinesAndKeepTheHeightAndAnchorBefore) {
    // Four texts in a row: one with every value, one that leaves out height and anchor position,
    // one with no point, and one whose height and orientation are not finite numbers. Their order
    // matters, as later texts inherit from earlier ones.
    const std::string text = R"(<osgb:cartographicMember><osgb:CartographicText fid="t1">
<osgb:featureCode>10026</osgb:featureCode><osgb:anchorPosition>0</osgb:anchorPosition>
<osgb:height>2</osgb:height><osgb:orientation>900</osgb:orientation>
<osgb:textString>First</osgb:textString>
<osgb:point><gml:Point><gml:coordinates>1000,2000</gml:coordinates></gml:Point></osgb:point>
</osgb:CartographicText></osgb:cartographicMember>
<osgb:cartographicMember><osgb:CartographicText>
<osgb:textString>Second</osgb:textString><osgb:orientation>0</osgb:orientation>
<osgb:point><gml:Point><gml:coordinates>10,20</gml:coordinates></gml:Point></osgb:point>
</osgb:CartographicText></osgb:cartographicMember>
<osgb:cartographicMember><osgb:CartographicText fid="none"><osgb:textString>No anchor</osgb:textString>
</osgb:CartographicText></osgb:cartographicMember>
<osgb:cartographicMember><osgb:CartographicText><osgb:height>NaN</osgb:height>
<osgb:orientation>inf</osgb:orientation>
<osgb:point><gml:Point><gml:coordinates>0,0</gml:coordinates></gml:Point></osgb:point>
</osgb:CartographicText></osgb:cartographicMember>
)";
    TMasterMap mm;
    mm.setName(write("texts.gml", masterMap(text)));
    ASSERT_TRUE(mm.fg);
    // The text without coordinates has no anchor and makes no object.
    ASSERT_EQ(mm.fg->getcount(), 3);
    Tgob& first = *mm.fg->getItem(0);
    ASSERT_EQ(first.xy.size(), 1u);
    ASSERT_EQ(first.xy[0].size(), 2u);
    EXPECT_EQ(first.xy[0][0], (xyrec{1000, 2000}));
    // Orientation is in tenths of a degree and the baseline is twice the text height long. With
    // 900 and a height of 2 the end lies 4 above the anchor, at (1000, 2004). A tolerance is used
    // because turning by 90 degrees in floating point need not hit these values exactly.
    EXPECT_NEAR(first.xy[0][1].x, 1000, 1e-9);
    EXPECT_NEAR(first.xy[0][1].y, 2004, 1e-9);
    EXPECT_EQ(first.hJustify(), 0);
    EXPECT_EQ(first.vJustify(), 8);
    EXPECT_EQ(first.rawValue(0), "t1");
    Tgob& second = *mm.fg->getItem(1);
    // The second text gives no height, so the 2 of the first still holds. With orientation 0 its
    // baseline runs 4 to the right, from (10, 20) to (14, 20). The justification is likewise that
    // of anchor position 0.
    EXPECT_DOUBLE_EQ(second.textheight, 2);
    EXPECT_EQ(second.xy[0][1], (xyrec{14, 20}));
    EXPECT_EQ(second.hJustify(), 0);
    EXPECT_EQ(second.vJustify(), 8);
    EXPECT_EQ(second.rawValue(0), "0"); // no fid
    // Numbers that are no numbers are not taken.
    Tgob& third = *mm.fg->getItem(2);
    // NaN is refused and the height stays 2. The infinite orientation is refused too, as the level
    // baseline from (0, 0) to (4, 0) shows.
    EXPECT_DOUBLE_EQ(third.textheight, 2);
    EXPECT_EQ(third.xy[0], (Txyvalues{{0, 0}, {4, 0}}));
}

TEST_F(GmlTest, TextEntitiesAreDecodedOnce) {
    // The second row shows why decoding must be a single pass: "&amp;apos;" has to end as
    // "&apos;", while decoding the result again would give an apostrophe. The numeric forms come
    // out as UTF-8, so 233 becomes the bytes C3 A9. A line feed turns into one blank, making three
    // with the two after it. An unknown entity or a lone ampersand stays as written.
    const struct {
        const char* written;
        const char* caption;
    } cases[] = {
        {"Smith &amp; Son&apos;s", "Smith & Son's"},
        {"&amp;apos; &amp;amp;", "&apos; &amp;"},
        {"a &lt; b &gt; c", "a < b > c"},
        {"&quot;Caf&#233;&quot; &#x41;", "\"Caf\xC3\xA9\" A"},
        {"line one\n  line two", "line one   line two"},
        {"&unknown; &", "&unknown; &"},
    };
    for (const auto& c : cases) {
        const std::string member = std::string(R"(<osgb:cartographicMember><osgb:CartographicText>
<osgb:textString>)") + c.written + R"(</osgb:textString>
<osgb:point><gml:Point><gml:coordinates>1,2</gml:coordinates></gml:Point></osgb:point>
</osgb:CartographicText></osgb:cartographicMember>
)";
        // A new reader for every case keeps values of the previous text from carrying over; the
        // file itself is simply overwritten.
        TMasterMap mm;
        mm.setName(write("entities.gml", masterMap(member)));
        ASSERT_TRUE(mm.fg);
        ASSERT_EQ(mm.fg->getcount(), 1) << c.written;
        EXPECT_EQ(mm.fg->getItem(0)->getcaption(), c.caption) << c.written;
    }
}

// The lookup rows as the product defines them; the first row of an equal key wins.
TEST_F(GmlTest, MasterMapFeatureNumbersComeFromTheFirstEqualRow) {
    const auto& keys = TMasterMap::lookupKeys;
    // Walks the reader's own table, so this part holds for any row order. It checks that the
    // lookup ignores case and that a repeated key gives the number of its first row.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        std::string upper(keys[i]);
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char can hold.
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // Row numbers start at 1, leaving 0 free to mean that the key was not found. A key at
        // index 0 therefore has number 1.
        const auto first =
            static_cast<uint32_t>(std::find(keys.begin(), keys.end(), keys[i]) - keys.begin() + 1);
        EXPECT_EQ(TMasterMap::featureNumber(keys[i]), first) << keys[i];
        EXPECT_EQ(TMasterMap::featureNumber(upper), first) << upper;
    }
    // These fixed numbers pin the order of the table, which the loop above cannot do. A key is
    // descriptive group, term, presence and make, joined by commas, and all four must match:
    // "Structure,,,Manmade" is row 41 and "Structure,,," is row 40, but "Structure,,,Natural"
    // gives 0 and does not fall back to row 40.
    const struct {
        const char* key;
        uint32_t number;
    } cases[] = {
        {"Structure,,,Manmade", 41},
        {"General Surface,Step,,Manmade", 8},
        {"Landform,,,Manmade", 11},
        {"Landform,,,Natural", 12},
        {"Building,Outline,Obstructing,Manmade", 47},
        {"building,outline,OBSTRUCTING,manMade", 47},
        {"Structure,,,", 40},
        {"Rail,Switch,,", 114},
        {"Structure,,,Natural", 0},
        {"", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMasterMap::featureNumber(c.key), c.number) << c.key;

    // Through a file: a group and a make with no term or presence.
    TMasterMap mm;
    // Term and presence are missing from this feature, yet their commas must still be in the key.
    // It becomes "Structure,,,Manmade" and finds row 41; without the empty places it would match
    // nothing.
    mm.setName(
        write("structure.gml", masterMap(R"(<osgb:topographicMember><osgb:TopographicPoint fid="s">
<osgb:descriptiveGroup>Structure</osgb:descriptiveGroup><osgb:make>Manmade</osgb:make>
<osgb:point><gml:Point><gml:coordinates>5,6</gml:coordinates></gml:Point></osgb:point>
</osgb:TopographicPoint></osgb:topographicMember>
)")));
    ASSERT_TRUE(mm.fg);
    ASSERT_EQ(mm.fg->getcount(), 1);
    EXPECT_EQ(mm.fg->getItem(0)->dataid, 41u);
}

TEST_F(GmlTest, MasterMapListsEachDescriptionOnceSortedIgnoringCase) {
    // The feature code is the same in all lines made here, so entries can differ through theme and
    // group alone. That shows the list is kept by the whole description and not by the code.
    auto line = [](const char* fid, const char* theme, const char* group) {
        return std::string("<osgb:topographicMember><osgb:TopographicLine fid=\"") + fid +
               "\"><osgb:featureCode>10019</osgb:featureCode><osgb:theme>" + theme +
               "</osgb:theme><osgb:descriptiveGroup>" + group +
               "</osgb:descriptiveGroup><osgb:polyline><gml:LineString><gml:coordinates>0,0 1,1"
               "</gml:coordinates></gml:LineString></osgb:polyline></osgb:TopographicLine>"
               "</osgb:topographicMember>\n";
    };
    TMasterMap mm;
    // Features a and c share a description, so three objects lead to two list entries, and both
    // entries carry the number 10019.
    mm.setName(write("list.gml", masterMap(line("a", "water", "Inland Water") +
                                           line("b", "Buildings", "Building") +
                                           line("c", "water", "Inland Water"))));
    ASSERT_TRUE(mm.fg);
    EXPECT_EQ(mm.fg->getcount(), 3);
    EXPECT_EQ(featureLines(*mm.ffeatures),
              (std::vector<std::string>{"10019 (Buildings - Building - )=10019",
                                        "10019 (water - Inland Water - )=10019"}));
}

TEST_F(GmlTest, MasterMapSkipsWhatIsNotAFeatureOrNotACoordinate) {
    // In the line's coordinates "x,y" and "40,abc" do not parse and "30" has no second number, so
    // all three are dropped. "50,60,7" keeps its first two numbers, and the line feed and tab
    // separate tuples just as a blank does. Three vertices are left.
    const std::string members = R"(<osgb:topographicMember><xx:TopographicArea fid="x">
<gml:Polygon><gml:outerBoundaryIs><gml:LinearRing><gml:coordinates>0,0 1,0 1,1 0,0</gml:coordinates>
</gml:LinearRing></gml:outerBoundaryIs></gml:Polygon></xx:TopographicArea></osgb:topographicMember>
<osgb:topographicMember><osgb:TopographicLine fid="l">
<osgb:polyline><gml:LineString><gml:coordinates>10,20 x,y 30 40,abc 50,60,7
	70,80</gml:coordinates></gml:LineString></osgb:polyline></osgb:TopographicLine></osgb:topographicMember>
<osgb:topographicMember><osgb:TopographicArea fid="empty">
<osgb:polygon><gml:Polygon><gml:outerBoundaryIs><gml:LinearRing><gml:coordinates>nothing here</gml:coordinates>
</gml:LinearRing></gml:outerBoundaryIs></gml:Polygon></osgb:polygon></osgb:TopographicArea></osgb:topographicMember>
)";
    TMasterMap mm;
    mm.setName(write("skips.gml", masterMap(members)));
    ASSERT_TRUE(mm.fg);
    // Neither the other prefix's area nor the area without a vertex becomes an object, and no
    // tuple that does not parse becomes a vertex at the origin.
    ASSERT_EQ(mm.fg->getcount(), 1);
    EXPECT_EQ(mm.fg->getItem(0)->rawValue(0), "l");
    // The surviving vertices 10,20 then 50,60 then 70,80 appear turned, as for any MasterMap line.
    EXPECT_EQ(mm.fg->getItem(0)->xy[0], (Txyvalues{{70, 80}, {50, 60}, {10, 20}}));
    EXPECT_EQ(mm.ffeatures->count(), 1);
}

TEST_F(GmlTest, MasterMapStartsAnewForEachFile) {
    TMasterMap mm;
    mm.setName(fixture("mastermap.gml"));
    ASSERT_TRUE(mm.fg);
    EXPECT_EQ(mm.fg->getcount(), 6);
    // A failed read must also clear what the previous file left behind. The feature list stays in
    // place but empty, so it can still be dereferenced, while fg is gone and saveAs has nothing to
    // write.
    mm.setName(path("missing.gml"));
    EXPECT_FALSE(mm.fg);
    EXPECT_EQ(mm.ffeatures->count(), 0);
    EXPECT_FALSE(mm.saveAs(path("nothing.dra")));
    EXPECT_FALSE(std::filesystem::exists(path("nothing.dra")));
    // The copy made at the start of the test is still there, so path is enough. A count of 6, not
    // 12, shows that objects do not pile up from file to file.
    mm.setName(path("mastermap.gml"));
    ASSERT_TRUE(mm.fg);
    EXPECT_EQ(mm.fg->getcount(), 6);
    EXPECT_EQ(mm.ffeatures->count(), 6);
}

// ---- VectorMap Local

TEST_F(GmlTest, VectorMapFixtureReadsEveryGroup) {
    TVectorMapLocal vml;
    vml.setName(fixture("vectormap.gml"));
    TgobArray& g = *vml.fg;
    ASSERT_EQ(g.getcount(), 6);
    Tcolumns& cols = g.getColumns();
    // Looks a value up by its column name, so these checks do not depend on the order of the
    // columns.
    auto value = [&](Tgob& gob, const char* column) {
        return gob.rawValue(cols.indexOf(std::string_view(column)));
    };

    Tgob& area = *g.getItem(0);
    EXPECT_EQ(area.fobtype, obPolygon);
    ASSERT_EQ(area.xy.size(), 2u);
    EXPECT_EQ(area.xy[0].size(), 5u); // across the line break
    EXPECT_EQ(area.xy[0][2], (xyrec{530030, 180030}));
    // VectorMap keeps the feature code itself in dataid, where MasterMap keeps a row number of its
    // lookup table.
    EXPECT_EQ(area.dataid, 15014u);
    EXPECT_EQ(value(area, "group"), "Area");
    EXPECT_EQ(value(area, "featureCode"), "15014");

    EXPECT_EQ(value(*g.getItem(1), "group"), "Line");
    Tgob& road = *g.getItem(2);
    EXPECT_EQ(road.fobtype, obLine);
    EXPECT_EQ(value(road, "group"), "RoadCLine");
    // The name of a road goes into a column and the caption stays empty. The Open Map reader does
    // it the other way and makes the name the caption.
    EXPECT_EQ(value(road, "roadName"), "High Street");
    EXPECT_EQ(value(road, "roadNumber"), "A1");
    EXPECT_EQ(value(road, "drawLevel"), "1");
    EXPECT_EQ(value(road, "inTunnel"), "0");
    EXPECT_EQ(road.getcaption(), "");
    Tgob& rail = *g.getItem(3);
    EXPECT_EQ(value(rail, "group"), "RailCLine");
    EXPECT_EQ(value(rail, "inTunnel"), "1");

    Tgob& pylon = *g.getItem(4);
    EXPECT_EQ(pylon.fobtype, obPoint);
    EXPECT_EQ(pylon.xy, (TpolyXyValues{{{530040.5, 180040.25}}}));
    // The column keeps the raw 450, in tenths of a degree, while the symbol's rotation is -45.
    // Points take the opposite sign to texts here: the text below has 900 in its column and a
    // rotation of +90.
    EXPECT_DOUBLE_EQ(pylon.textrotation, -45);
    EXPECT_EQ(value(pylon, "orientation"), "450");
    EXPECT_EQ(value(pylon, "group"), "VectorMapPoint");

    Tgob& text = *g.getItem(5);
    EXPECT_EQ(text.fobtype, obText);
    EXPECT_EQ(text.getcaption(), "Mill & Pond");
    // The height column keeps the 10 from the file, but the object's text height is scaled to 4.4.
    // A change to either must leave the other as it is.
    EXPECT_DOUBLE_EQ(text.textheight, 4.4);
    EXPECT_DOUBLE_EQ(text.textrotation, 90);
    EXPECT_EQ(value(text, "height"), "10");
    EXPECT_EQ(value(text, "orientation"), "900");
    EXPECT_EQ(value(text, "font"), "1");
    EXPECT_EQ(value(text, "anchorPosition"), "3");
    EXPECT_EQ(value(text, "textString"), "Mill & Pond");
    // Anchor position 3 gives horizontal 6 and vertical 8, while the raw 3 remains in its column.
    EXPECT_EQ(text.hJustify(), 6);
    EXPECT_EQ(text.vJustify(), 8);

    // This reader lists features in the order they are first met and does not sort them. A code
    // without a name, such as 15804, is listed under its own digits.
    EXPECT_EQ(featureLines(*vml.ffeatures),
              (std::vector<std::string>{"Building polygon=15014", "Building outline=15010",
                                        "A Road, alignment=15729", "Multi track railway=15300",
                                        "Pylon=15104", "15804=15804"}));
}

TEST_F(GmlTest, VectorMapEdgeCases) {
    // The members depend on their order, because the feature code carries over from one to the
    // next. The last line has inTunnel set to false and is still expected in the group RailCLine:
    // for that step the presence of the tag counts, not its value.
    const std::string members = R"(<os:featureMember><osgb:Line><osgb:polyline>
<gml:LineString><gml:posList>0 0 1 1</gml:posList></gml:LineString></osgb:polyline></osgb:Line></os:featureMember>
<os:featureMember><local:Line><local:featureCode>15999</local:featureCode><local:polyline>
<gml:LineString><gml:posList>0 0 10 0</gml:posList><gml:posList>5 5 6 6</gml:posList></gml:LineString>
</local:polyline></local:Line></os:featureMember>
<os:featureMember><local:Area><local:polygon><gml:Polygon>
<gml:posList>0 0 10 0 10 10 0 0</gml:posList><gml:posList>2 1 3 1 3 2 2 1</gml:posList>
<gml:posList srsDimension="2">7 7 8 8 9 9</gml:posList></gml:Polygon></local:polygon></local:Area></os:featureMember>
<os:featureMember><local:Road><local:polyline><gml:LineString><gml:posList>1 1 2 2</gml:posList>
</gml:LineString></local:polyline><local:drawLevel>2</local:drawLevel></local:Road></os:featureMember>
<os:featureMember><local:Line><local:polyline><gml:LineString><gml:posList>3 3 4 4</gml:posList>
</gml:LineString></local:polyline><local:inTunnel>false</local:inTunnel></local:Line></os:featureMember>
<os:featureMember><local:Point><local:point><gml:Point><gml:pos srsDimension="2">1 1</gml:pos></gml:Point>
</local:point></local:Point></os:featureMember>
)";
    TVectorMapLocal vml;
    vml.setName(write("edges.gml", vectorMap(members)));
    TgobArray& g = *vml.fg;
    const int32_t group = g.getColumns().indexOf(std::string_view("group"));
    // The "osgb" member after the "os" collection is not read; the point whose only position
    // carries attributes has no vertex and makes no object.
    ASSERT_EQ(g.getcount(), 4);
    Tgob& line = *g.getItem(0);
    // A line takes its first posList and ignores the second, so 5 5 6 6 appears nowhere.
    EXPECT_EQ(line.xy, (TpolyXyValues{{{0, 0}, {10, 0}}}));
    EXPECT_EQ(line.dataid, 15999u);
    Tgob& area = *g.getItem(1);
    // In an area each further posList adds a ring, but the tag is matched without attributes. The
    // third list, which has srsDimension, is therefore not read and two rings remain.
    EXPECT_EQ(area.xy.size(), 2u);
    EXPECT_EQ(area.dataid, 15999u); // the code carries on to the next feature
    EXPECT_EQ(g.getItem(2)->rawValue(group), "RoadCLine");
    // The group stays as the road set it: a line that follows keeps it, and "inTunnel" turns
    // only a "Line" into "RailCLine".
    EXPECT_EQ(g.getItem(3)->rawValue(group), "RailCLine");
    EXPECT_EQ(featureLines(*vml.ffeatures), (std::vector<std::string>{"0=0", "15999=15999"}));
}

TEST_F(GmlTest, VectorMapPrefixFollowsTheCollection) {
    // Both members hold the same point, and only the first has a text, so the caption "A" tells
    // which one was read. The collection's prefix is osgb, and the member with the local prefix is
    // left out although "/local/" occurs in the root's attribute.
    const std::string file = "<?xml version=\"1.0\"?>\n<osgb:FeatureCollection a=\"/local/\">"
                             "<osgb:featureMember><osgb:Text><osgb:anchorPoint><gml:Point><gml:pos>"
                             "5 6</gml:pos></gml:Point></osgb:anchorPoint><osgb:textString>A</osgb:"
                             "textString></osgb:Text></osgb:featureMember>"
                             "<local:featureMember><local:Text><local:anchorPoint><gml:Point>"
                             "<gml:pos>5 6</gml:pos></gml:Point></local:anchorPoint></local:Text>"
                             "</local:featureMember></osgb:FeatureCollection>\n";
    TVectorMapLocal vml;
    vml.setName(write("osgb.gml", file));
    ASSERT_EQ(vml.fg->getcount(), 1);
    EXPECT_EQ(vml.fg->getItem(0)->getcaption(), "A");
    EXPECT_EQ(vml.fg->getItem(0)->xy, (TpolyXyValues{{{5, 6}}}));
}

TEST_F(GmlTest, VectorMapFeatureNames) {
    // The names are spelled out in full because they become the entries of the feature list that
    // users of a drawing see. A changed letter in the reader's table shows up here.
    const struct {
        int32_t code;
        const char* name;
    } names[] = {
        {15010, "Building outline"},
        {15011, "Important building outline"},
        {15012, "Overhead building line"},
        {15013, "Glasshouse outline"},
        {15014, "Building polygon"},
        {15016, "Glasshouse polygon"},
        {15031, "Urban general line detail"},
        {15032, "Rural general line detail"},
        {15033, "Urban general pecked detail"},
        {15044, "Rural general pecked detail"},
        {15100, "Tunnel alignments"},
        {15101, "Overhead Peck Detail"},
        {15102, "Electricity transmission line"},
        {15104, "Pylon"},
        {15110, "Point feature1"},
        {15111, "Point feature2"},
        {15120, "Antiquity site"},
        {15200, "Parish or Community Boundary"},
        {15201, "District or LB Boundary"},
        {15202, "County, Region or Island Boundary"},
        {15203, "Parliament Boundary"},
        {15300, "Multi track railway"},
        {15301, "Single track railway or siding"},
        {15302, "Narrow gauge railway"},
        {15400, "Standard contour line"},
        {15401, "Index contour line"},
        {15405, "Spot height position"},
        {15406, "Air height position"},
        {15408, "Triangulation station"},
        {15410, "Ridge or rock line"},
        {15442, "Refuse or Slag Heap"},
        {15450, "Sand Pit"},
        {15451, "Gravel Pit"},
        {15500, "Coniferous woodland"},
        {15501, "Coniferous woodland and Shrub"},
        {15502, "Mixed woodland"},
        {15503, "Mixed woodland and Shrub"},
        {15504, "Broad-leafed woodland"},
        {15505, "Broad-leafed woodland and Shrub"},
        {15506, "Orchard"},
        {15507, "Shrub"},
        {15508, "Shrub and Heathland"},
        {15509, "Shrub and Unimproved Grass"},
        {15510, "Shrub and Unimproved Grass and Boulders"},
        {15511, "Shrub and Marsh"},
        {15512, "Shrub and Marsh and Heath"},
        {15513, "Shrub and Marsh and Unimproved Grass"},
        {15514, "Shrub and Heathland and Unimproved Grass"},
        {15515, "Shrub and Heathland and Boulders"},
        {15516, "Shrub and Boulders"},
        {15517, "Heathland"},
        {15518, "Heathland and Unimproved Grass"},
        {15519, "Heathland and Unimproved Grass and Boulders"},
        {15520, "Heathland and Boulders"},
        {15521, "Heathland and Marsh"},
        {15522, "Unimproved Grass"},
        {15523, "Unimproved Grass and Boulders"},
        {15524, "Unimproved Grass and Shingle"},
        {15525, "Unimproved Grass and Sand"},
        {15526, "Marsh"},
        {15527, "Marsh and Unimproved Grass"},
        {15528, "Reeds"},
        {15529, "Inland Rock"},
        {15530, "Boulders"},
        {15531, "Boulders and Shingle"},
        {15532, "Boulders and Sand"},
        {15533, "Boulders and Mud"},
        {15534, "Shingle"},
        {15535, "Shingle and Sand"},
        {15536, "Shingle and Mud"},
        {15537, "Sand"},
        {15538, "Mud"},
        {15540, "Vegetation or Landform Limit"},
        {15550, "Custom landform polygon"},
        {15551, "Custom landform line"},
        {15560, "Top of standard slopes"},
        {15561, "Top of large slopes"},
        {15562, "Top of Cliff"},
        {15600, "Water Feature"},
        {15604, "Mean High Water"},
        {15605, "Mean Low Water"},
        {15606, "Point feature water1"},
        {15607, "Point feature water2"},
        {15608, "Sea polygon"},
        {15609, "Inland water polygon"},
        {15610, "Standard flow arrow"},
        {15611, "Large flow arrow"},
        {15700, "General road casing"},
        {15710, "Motorway, alignment"},
        {15720, "A Road, trunk, alignment"},
        {15723, "A Road, primary, alignment"},
        {15726, "A Road, primary and trunk, alignment"},
        {15729, "A Road, alignment"},
        {15740, "B Road, primary, alignment"},
        {15743, "B Road, alignment"},
        {15750, "Minor Road, alignment"},
        {15760, "Local Street, alignment"},
        {15770, "Alleyway, alignment"},
        {15780, "Private Road, Public Access, alignment"},
        {15782, "Private Road, Restricted, alignment"},
        {15790, "Pedestrianised Street, alignment"},
        {15792, "Road Tunnel"},
    };
    // Guards the table above against losing a row unnoticed, since a missing row would merely go
    // unchecked.
    ASSERT_EQ(std::size(names), 102u);
    for (const auto& n : names)
        EXPECT_EQ(TVectorMapLocal::nameFromCode(n.code), n.name) << n.code;
    // A code without a name comes back as its decimal text, sign included. 15015 lies in a gap
    // between two known codes, so the lookup must match exactly and not take a neighbour.
    for (int32_t code : {0, 15999, 15015, -3})
        EXPECT_EQ(TVectorMapLocal::nameFromCode(code), std::to_string(code));
}

// ---- Open Map Local

TEST_F(GmlTest, OpenMapFixtureReadsAreasLinesTextsAndPoints) {
    TOpenMap om;
    om.setName(fixture("openmap.gml"));
    TgobArray& g = *om.fg;
    ASSERT_EQ(g.getcount(), 4);
    Tgob& building = *g.getItem(0);
    EXPECT_EQ(building.fobtype, obPolygon);
    // Outer ring first, then one hole. Open Map areas keep the vertex order of the file, so the
    // expected values need no turning.
    ASSERT_EQ(building.xy.size(), 2u);
    EXPECT_EQ(building.xy[0].size(), 5u);
    EXPECT_EQ(building.xy[1][1], (xyrec{530010, 180020}));
    EXPECT_EQ(building.dataid, 15014u);
    // The columns by position are the feature code in 0, the road number in 1 and the road's class
    // in 2.
    EXPECT_EQ(building.rawValue(0), "15014");

    Tgob& road = *g.getItem(1);
    EXPECT_EQ(road.fobtype, obLine);
    EXPECT_EQ(road.getcaption(), "London Road");
    EXPECT_EQ(road.rawValue(1), "A1");
    EXPECT_EQ(road.rawValue(2), "Primary Road");

    Tgob& place = *g.getItem(2);
    EXPECT_EQ(place.fobtype, obText);
    EXPECT_EQ(place.getcaption(), "Little & Large");
    EXPECT_DOUBLE_EQ(place.textheight, 20);
    EXPECT_DOUBLE_EQ(place.textrotation, 30);
    // An Open Map text is its anchor alone. Its direction is held in the rotation, not in a second
    // vertex as for MasterMap.
    EXPECT_EQ(place.xy, (TpolyXyValues{{{530025.5, 180075.5}}}));

    Tgob& hall = *g.getItem(3);
    EXPECT_EQ(hall.fobtype, obPoint);
    EXPECT_EQ(hall.getcaption(), "Town Hall");
    EXPECT_EQ(hall.rawValue(1), ""); // the road number went with the road
    EXPECT_EQ(
        featureLines(*om.ffeatures),
        (std::vector<std::string>{"15014=15014", "25710=25710", "15801=15801", "15011=15011"}));
}

TEST_F(GmlTest, OpenMapMemberWithoutGeometryKeepsItsValuesForTheNext) {
    // The first member has no geometry, so its name, road number and code wait for the next object
    // made. The second member's own code, 200, sits in a tag with an attribute, which is not
    // matched, so the point takes 100. The last member has neither a numeric code nor a usable
    // position.
    const std::string members =
        R"(<omap:featureMember><oml:Thing><oml:featureCode>100</oml:featureCode>
<oml:distinctiveName>Kept</oml:distinctiveName><oml:roadNumber>B12</oml:roadNumber></oml:Thing></omap:featureMember>
<omap:featureMember><oml:Thing><oml:featureCode codeSpace="x">200</oml:featureCode>
<oml:geometry><gml:Point><gml:pos>1 2</gml:pos></gml:Point></oml:geometry></oml:Thing></omap:featureMember>
<omap:featureMember><oml:Thing><oml:featureCode>100</oml:featureCode><oml:geometry><gml:LineString>
<gml:posList>0 0 bad 1 2 2</gml:posList></gml:LineString></oml:geometry></oml:Thing></omap:featureMember>
<omap:featureMember><oml:Thing><oml:featureCode>abc</oml:featureCode><oml:geometry><gml:Point>
<gml:pos>oops</gml:pos></gml:Point></oml:geometry></oml:Thing></omap:featureMember>
)";
    TOpenMap om;
    om.setName(write("members.gml", openMap(members)));
    TgobArray& g = *om.fg;
    // The point without a vertex is not made.
    ASSERT_EQ(g.getcount(), 2);
    Tgob& point = *g.getItem(0);
    EXPECT_EQ(point.getcaption(), "Kept");
    EXPECT_EQ(point.rawValue(1), "B12");
    EXPECT_EQ(point.dataid, 100u); // the code tag with an attribute was not read
    Tgob& line = *g.getItem(1);
    // Making the point used up the waiting name, so the line that follows starts with an empty
    // caption.
    EXPECT_EQ(line.getcaption(), "");
    // Numbers are taken in pairs and a pair with a bad half is dropped whole. From "0 0 bad 1 2 2"
    // the pair "bad 1" goes and (2, 2) stays in step; dropping the bad word alone would have
    // paired 1 with 2.
    EXPECT_EQ(line.xy, (TpolyXyValues{{{0, 0}, {2, 2}}}));
    // A code enters the list even if its member yields no object, as "abc" does, with number 0.
    // Code 100 occurs twice and is listed once.
    EXPECT_EQ(featureLines(*om.ffeatures), (std::vector<std::string>{"100=100", "abc=0"}));
}

// ---- Plain GML

TEST_F(GmlTest, GenericAxisOrderFollowsTheSrsNameForm) {
    // Each member a point at latitude 52.5, longitude -1.5 written as its srsName orders the
    // axes; every one must read as x -1.5 (the longitude), y 52.5.
    struct Case {
        const char* name;
        const char* srsName;
        const char* pos;
    };
    // What decides is the form of the name as well as the system. The same 4326 is latitude first
    // as a URN or as the newer URI, and longitude first in the short and the older URL forms.
    // 27700 is a projected system, so its URN does not swap the axes.
    const Case cases[] = {
        {"the URN of a geographic system is latitude first", "urn:ogc:def:crs:EPSG::4326",
         "52.5 -1.5"},
        {"a versioned URN", "urn:ogc:def:crs:EPSG:6.6:4258", "52.5 -1.5"},
        {"the http URI", "http://www.opengis.net/def/crs/EPSG/0/4326", "52.5 -1.5"},
        {"the short form is longitude first", "EPSG:4326", "-1.5 52.5"},
        {"the older URL form is longitude first", "http://www.opengis.net/gml/srs/epsg.xml#4326",
         "-1.5 52.5"},
        {"CRS84 is longitude first", "urn:ogc:def:crs:OGC:1.3:CRS84", "-1.5 52.5"},
        {"a projected system is x first", "urn:ogc:def:crs:EPSG::27700", "-1.5 52.5"},
    };
    for (const Case& c : cases) {
        // All the cases share one assertion, so the trace is what names the failing one.
        SCOPED_TRACE(c.name);
        TgenericGML gml;
        gml.setname(write("axes.gml", std::string("<?xml version=\"1.0\"?>\n<ogr:FeatureCollection "
                                                  "xmlns:ogr=\"http://ogr.maptools.org/\" "
                                                  "xmlns:gml=\"http://www.opengis.net/gml\">"
                                                  "<gml:featureMember><ogr:p><ogr:geometryProperty>"
                                                  "<gml:Point srsName=\"") +
                                          c.srsName + "\"><gml:pos>" + c.pos +
                                          "</gml:pos></gml:Point></ogr:geometryProperty></ogr:p>"
                                          "</gml:featureMember></ogr:FeatureCollection>\n"));
        ASSERT_TRUE(gml.fg);
        ASSERT_EQ(gml.fg->getcount(), 1);
        // Both -1.5 and 52.5 are exact in binary, which makes an exact comparison sound here.
        EXPECT_EQ(gml.fg->getItem(0)->xy, (TpolyXyValues{{{-1.5, 52.5}}}));
    }

    // A name holds for the geometry inside the element that carries it, and no further.
    TgenericGML gml;
    // The srsName sits on the MultiSurface, several levels above the posList it governs. The point
    // in the next member has no name of its own and must not inherit that one.
    gml.setname(write(
        "scope.gml",
        "<?xml version=\"1.0\"?>\n<ogr:FeatureCollection xmlns:ogr=\"http://ogr.maptools.org/\" "
        "xmlns:gml=\"http://www.opengis.net/gml/3.2\"><gml:featureMember><ogr:a>"
        "<ogr:geometryProperty><gml:MultiSurface srsName=\"urn:ogc:def:crs:EPSG::4326\">"
        "<gml:surfaceMember><gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>"
        "52 -2 53 -2 53 -1 52 -2</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>"
        "</gml:surfaceMember></gml:MultiSurface></ogr:geometryProperty></ogr:a>"
        "</gml:featureMember><gml:featureMember><ogr:b><ogr:geometryProperty><gml:Point>"
        "<gml:pos>7 8</gml:pos></gml:Point></ogr:geometryProperty></ogr:b></gml:featureMember>"
        "</ogr:FeatureCollection>\n"));
    ASSERT_TRUE(gml.fg);
    ASSERT_EQ(gml.fg->getcount(), 2);
    // The pair "52 -2" is latitude first and reads as x -2, y 52. The unnamed point below keeps 7
    // 8 as written.
    EXPECT_EQ(gml.fg->getItem(0)->xy, (TpolyXyValues{{{-2, 52}, {-2, 53}, {-1, 53}, {-2, 52}}}));
    EXPECT_EQ(gml.fg->getItem(1)->xy, (TpolyXyValues{{{7, 8}}}));
}

TEST_F(GmlTest, GenericSurfacePolygonsAreAreasAndALabelCaptionsTheLast) {
    // The first label comes before any object and has nothing to caption. The three polygons state
    // their dimension in different ways: not at all, on the Polygon element, and on the posList
    // itself. The point at the end has an empty position and makes no object, so five remain.
    const std::string file = R"(<?xml version="1.0"?>
<LR:Index xmlns:LR="http://example.org/lr" xmlns:gml="http://www.opengis.net/gml">
<LR:LABEL>before anything</LR:LABEL>
<gml:MultiSurface><gml:surfaceMember><gml:Polygon><gml:exterior><gml:LinearRing>
<gml:posList>0 0 10 0 10 10 0 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember>
<gml:surfaceMember><gml:Polygon srsDimension="3"><gml:exterior><gml:LinearRing>
<gml:posList>20 0 5 30 0 5 30 10 5 20 0 5</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></gml:surfaceMember>
<gml:surfaceMember><gml:Polygon><gml:exterior><gml:LinearRing>
<gml:posList srsDimension="3">40 0 1 50 0 1 50 10 1 40 0 1</gml:posList></gml:LinearRing></gml:exterior>
<gml:interior><gml:LinearRing><gml:coordinates>41,1 42,1,9 nope,2 42,2 41,1</gml:coordinates></gml:LinearRing></gml:interior>
</gml:Polygon></gml:surfaceMember></gml:MultiSurface>
<LR:LABEL>Title &amp; deed</LR:LABEL>
<gml:Point><gml:pos>7 8</gml:pos></gml:Point>
<gml:LineString><gml:pos>1 1</gml:pos><gml:pos>2 2</gml:pos><gml:pos>3 1</gml:pos></gml:LineString>
<gml:Point><gml:pos></gml:pos></gml:Point>
</LR:Index>
)";
    TgenericGML gml;
    gml.setname(write("index.gml", file));
    ASSERT_TRUE(gml.fg);
    TgobArray& g = *gml.fg;
    ASSERT_EQ(g.getcount(), 5);
    EXPECT_EQ(g.getItem(0)->getcaption(), "");
    // The dimension of 3 on the Polygon must reach the posList inside it. Twelve numbers then make
    // four vertices with the height left out; read in pairs they would make six wrong ones.
    EXPECT_EQ(g.getItem(1)->xy, (TpolyXyValues{{{20, 0}, {30, 0}, {30, 10}, {20, 0}}}));
    EXPECT_EQ(g.getItem(1)->getcaption(), "");
    Tgob& third = *g.getItem(2);
    EXPECT_EQ(third.fobtype, obPolygon);
    // The hole is given in the comma form inside the same polygon. Its "42,1,9" loses the third
    // number and "nope,2" is dropped, so four of the five tuples become vertices.
    EXPECT_EQ(third.xy, (TpolyXyValues{{{40, 0}, {50, 0}, {50, 10}, {40, 0}},
                                       {{41, 1}, {42, 1}, {42, 2}, {41, 1}}}));
    // The label follows the whole MultiSurface and goes to the last polygon made, which is why the
    // first two were checked for an empty caption.
    EXPECT_EQ(third.getcaption(), "Title & deed");
    Tgob& point = *g.getItem(3);
    EXPECT_EQ(point.fobtype, obPoint);
    EXPECT_EQ(point.xy, (TpolyXyValues{{{7, 8}}}));
    // A line may be given as separate pos elements, which add up to one ring and do not each start
    // a new one.
    EXPECT_EQ(g.getItem(4)->xy, (TpolyXyValues{{{1, 1}, {2, 2}, {3, 1}}}));

    // The reader already holds objects from the first file at this point, so this also shows that
    // a failed read drops them.
    gml.setname(path("missing.gml"));
    EXPECT_FALSE(gml.fg);
}

// ---- Against GDAL's GML driver and our drawing reader

class GmlPeerTest : public GmlTest {
protected:
    void run(const std::vector<std::string>& args) {
        const int rc = runProgram(args, path("peer.log"));
        // ASSERT returns from this function alone, and the caller carries on. The failure is still
        // recorded, together with the program's log.
        ASSERT_EQ(rc, 0) << slurp(path("peer.log"));
    }
    // The parts GDAL reads from the named layers of a GML file, layer after layer.
    std::vector<Tpart> gdalParts(const std::string& gml, const std::vector<std::string>& layers) {
        // The parts come out layer after layer, not in the order of the file. Callers must
        // therefore name the layers in the order in which our reader makes their objects, or equal
        // geometry will compare as different.
        std::vector<std::string> judge = {"python3", dataFile("geojson_parts.py")};
        for (const std::string& layer : layers) {
            const std::string json = path(layer + ".geojson");
            // The file is named after the layer, and the plain GML test converts the layer
            // "places" twice. The old file has to go first, because ogr2ogr does not write over an
            // existing GeoJSON file.
            std::filesystem::remove(json);
            run({"ogr2ogr", "-f", "GeoJSON", json, gml, layer});
            judge.push_back(json);
        }
        // The parts and the log go to separate files, so messages do not get mixed into the text
        // that readParts splits. EXPECT is used because ASSERT cannot stand in a function that
        // returns a value.
        EXPECT_EQ(runProgramSplit(judge, path("parts.txt"), path("judge.log")), 0)
            << slurp(path("judge.log"));
        return readParts(slurp(path("parts.txt")));
    }
};

TEST_F(GmlPeerTest, ProductsGiveTheGeometryGdalReads) {
    TMasterMap mm;
    mm.setName(fixture("mastermap.gml"));
    ASSERT_TRUE(mm.fg);
    const std::vector<Tpart> mmGdal =
        gdalParts(path("mastermap.gml"), {"TopographicArea", "TopographicLine", "BoundaryLine",
                                          "TopographicPoint", "CartographicText"});
    // Checked before the comparison, since two empty lists would be equal and prove nothing.
    ASSERT_EQ(mmGdal.size(), 6u);
    // MasterMap lines and areas run the other way round.
    EXPECT_EQ(ourParts(*mm.fg, true), mmGdal);
    // The counterpart of the check before it: if the fixture's shapes looked the same in both
    // directions, the reversal would go untested.
    EXPECT_NE(ourParts(*mm.fg, false), mmGdal);

    TVectorMapLocal vml;
    vml.setName(fixture("vectormap.gml"));
    const std::vector<Tpart> vmlGdal =
        gdalParts(path("vectormap.gml"),
                  {"Area", "Line", "RoadCLine", "RailCLine", "VectorMapPoint", "Text"});
    ASSERT_EQ(vmlGdal.size(), 6u);
    // VectorMap lines and areas keep the file's direction, so no reversal is asked for. The same
    // holds for Open Map below.
    EXPECT_EQ(ourParts(*vml.fg, false), vmlGdal);

    TOpenMap om;
    om.setName(fixture("openmap.gml"));
    const std::vector<Tpart> omGdal =
        gdalParts(path("openmap.gml"), {"Building", "Road", "NamedPlace", "ImportantBuilding"});
    ASSERT_EQ(omGdal.size(), 4u);
    EXPECT_EQ(ourParts(*om.fg, false), omGdal);
}

TEST_F(GmlPeerTest, PlainGmlFromOgr2ogrGivesTheGeometryGdalReads) {
    const std::string source = fixture("places.geojson");
    for (const char* format : {"GML2", "GML3"}) {
        SCOPED_TRACE(format);
        const std::string gml = path(std::string("places-") + format + ".gml");
        // GML2 writes positions as coordinates and GML3 as pos and posList, so the two rounds take
        // different paths through the plain reader.
        run({"ogr2ogr", "-f", "GML", gml, source, "-dsco", std::string("FORMAT=") + format});
        // The constructor does everything: it decides the product from the file and, with no list
        // of allowed products given, imports whatever it finds.
        Tgml2 reader(gml);
        EXPECT_EQ(reader.fformat, Tgml2::fmtPlainGml);
        ASSERT_TRUE(reader.fg);
        // The multipolygon is two areas; the GML 3 point is a lone "gml:pos".
        const std::vector<Tpart> ours = ourParts(*reader.fg, false);
        ASSERT_EQ(ours.size(), 5u);
        EXPECT_EQ(ours, gdalParts(gml, {"places"}));
    }
}

TEST_F(GmlPeerTest, SavedDrawingsReadBackWithTheirNumbersValuesAndJustification) {
    TMasterMap mm;
    mm.setName(fixture("mastermap.gml"));
    TVectorMapLocal vml;
    vml.setName(fixture("vectormap.gml"));
    TOpenMap om;
    om.setName(fixture("openmap.gml"));
    TgenericGML plain;
    // The same Open Map file is read once more by the plain reader, so that its objects and
    // columns go through saving as well.
    plain.setname(fixture("openmap.gml"));
    ASSERT_TRUE(mm.saveAs(path("mm.dra")));
    ASSERT_TRUE(vml.saveAs(path("vml.dra")));
    ASSERT_TRUE(om.saveAs(path("om.dra")));
    ASSERT_TRUE(plain.saveAs(path("plain.dra")));
    const struct {
        // Borrowed from the readers above, which must stay alive until the loop is done.
        TgobArray* made;
        const char* file;
    } saved[] = {{mm.fg.get(), "mm.dra"},
                 {vml.fg.get(), "vml.dra"},
                 {om.fg.get(), "om.dra"},
                 {plain.fg.get(), "plain.dra"}};
    for (const auto& s : saved) {
        SCOPED_TRACE(s.file);
        TgobArray back;
        TreadDra2 reader;
        ASSERT_TRUE(reader.Read(back, path(s.file)));
        // The counts are asserted before any indexing, because the loops below use the read-back
        // sizes as bounds for both arrays.
        ASSERT_EQ(back.getcount(), s.made->getcount());
        ASSERT_EQ(back.getColumns().getcount(), s.made->getColumns().getcount());
        for (int32_t i = 0; i < back.getcount(); ++i) {
            Tgob& a = *s.made->getItem(i);
            Tgob& b = *back.getItem(i);
            EXPECT_EQ(b.fobtype, a.fobtype);
            EXPECT_EQ(b.dataid, a.dataid);
            // Coordinates must survive saving exactly, while text height and rotation may differ
            // by up to 1e-6.
            EXPECT_EQ(b.xy, a.xy);
            EXPECT_EQ(b.getcaption(), a.getcaption());
            EXPECT_EQ(b.hJustify(), a.hJustify());
            EXPECT_EQ(b.vJustify(), a.vJustify());
            if (a.fobtype == obText) {
                EXPECT_NEAR(b.textheight, a.textheight, 1e-6);
            }
            // Rotation is compared where it has a meaning, for texts and points; lines and areas
            // are left out.
            if (a.fobtype == obText || a.fobtype == obPoint) {
                EXPECT_NEAR(b.textrotation, a.textrotation, 1e-6);
            }
            for (int32_t c = 0; c < back.getColumns().getcount(); ++c)
                EXPECT_EQ(b.rawValue(c), a.rawValue(c)) << c;
        }
    }
    // Spot checks that the comparison above compares something.
    TgobArray back;
    TreadDra2 reader;
    ASSERT_TRUE(reader.Read(back, path("vml.dra")));
    // These values are written out instead of taken from the reader, so they would fail if both
    // sides of the loop were empty or equally wrong. Object 5 is the text and column 2 holds the
    // road name.
    EXPECT_EQ(back.getItem(5)->dataid, 15804u);
    EXPECT_EQ(back.getItem(5)->hJustify(), 6);
    EXPECT_EQ(back.getItem(2)->rawValue(2), "High Street");
}

// ---- Choosing the reader

TEST_F(GmlTest, ProductIsDecidedByTheSecondOpeningTag) {
    // With an XML declaration the second tag is the root, without one it is the root's first
    // child. The prefix of that tag leads: osgb is MasterMap unless "/local/" occurs in the tag,
    // which makes it VectorMap. For omap the same "/local/" changes nothing, and a mere xmlns:osgb
    // on an ogr root does not count.
    const struct {
        const char* head;
        int32_t product;
    } cases[] = {
        {"<?xml version=\"1.0\"?>\n<osgb:FeatureCollection xsi:schemaLocation=\"x /local/ y\">",
         Tgml2::fmtVectorMap},
        {"<?xml version=\"1.0\"?>\n<osgb:FeatureCollection xsi:schemaLocation=\"x y\">",
         Tgml2::fmtMasterMap},
        {"<?xml version=\"1.0\"?>\n<os:FeatureCollection xmlns:local=\"http://e/local/1\">",
         Tgml2::fmtVectorMap},
        {"<?xml version=\"1.0\"?>\n<omap:FeatureCollection xmlns:a=\"http://e/local/1\">",
         Tgml2::fmtOpenMap},
        {"<?xml version=\"1.0\"?>\n<ogr:FeatureCollection xmlns:osgb=\"x\">", Tgml2::fmtPlainGml},
        // Without a declaration the root's first child decides.
        {"<wfs:FeatureCollection>\n<osgb:topographicMember>", Tgml2::fmtMasterMap},
        {"<osgb:FeatureCollection>\n<gml:featureMember>", Tgml2::fmtPlainGml},
        {"<?xml version=\"1.0\"?>", Tgml2::fmtPlainGml},
        {"", Tgml2::fmtPlainGml},
    };
    // The tail gives the heads something to follow them. After a lone declaration its <a> is the
    // second opening tag, and its lack of a known prefix leads to plain GML.
    for (const auto& c : cases)
        EXPECT_EQ(Tgml2::detect(write("head.gml", std::string(c.head) + "\n<a>1</a></x>\n")),
                  c.product)
            << c.head;
}

TEST_F(GmlTest, ReaderImportsOnlyAllowedProductsAndHandsOverItsData) {
    const std::string mmFile = fixture("mastermap.gml");
    {
        // The product is still recognised and reported when it is not on the allowed list, so a
        // caller can tell what was refused, but nothing is imported.
        Tgml2 refused(mmFile, {Tgml2::fmtOpenMap});
        EXPECT_EQ(refused.fformat, Tgml2::fmtMasterMap);
        EXPECT_FALSE(refused.fg);
        EXPECT_FALSE(refused.ffeatures);
        EXPECT_FALSE(refused.masterMap);
    }
    // Declared outside the block that follows so that they outlive the reader, which is destroyed
    // at its end. Using them afterwards shows that ownership really moved.
    std::unique_ptr<TgobArray> kept;
    std::unique_ptr<plat::TStringList> features;
    {
        Tgml2 gml(mmFile);
        EXPECT_EQ(gml.fformat, Tgml2::fmtMasterMap);
        ASSERT_TRUE(gml.fg);
        EXPECT_TRUE(gml.masterMap);
        // Taking the data leaves the reader without objects and without its MasterMap reader, so
        // it can be done once per import.
        Tgml2::Taken taken = gml.releaseGandFeatures();
        EXPECT_FALSE(gml.fg);
        EXPECT_FALSE(gml.masterMap);
        kept = std::move(taken.fg);
        features = std::move(taken.features);
    }
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->getcount(), 6);
    ASSERT_TRUE(features);
    EXPECT_EQ(features->count(), 6);

    const std::string plain = write("plain.gml", R"(<?xml version="1.0"?>
<ogr:FeatureCollection xmlns:gml="http://www.opengis.net/gml"><gml:featureMember><ogr:a>
<gml:Point><gml:coordinates>1,2</gml:coordinates></gml:Point></ogr:a></gml:featureMember>
</ogr:FeatureCollection>
)");
    // The allowed list binds plain GML too; it is not a fallback that gets through when the
    // product does not match.
    Tgml2 wrong(plain, {Tgml2::fmtOpenMap});
    EXPECT_EQ(wrong.fformat, Tgml2::fmtPlainGml);
    EXPECT_FALSE(wrong.fg);
    Tgml2 any(plain);
    ASSERT_TRUE(any.fg);
    EXPECT_EQ(any.fg->getcount(), 1);
    EXPECT_FALSE(any.ffeatures);
    const Tgml2::Taken taken = any.releaseGandFeatures();
    ASSERT_TRUE(taken.fg);
    // Plain GML has no feature list, so callers must expect this pointer to be empty even after a
    // successful import.
    EXPECT_FALSE(taken.features);

    Tgml2 vml(fixture("vectormap.gml"), {Tgml2::fmtVectorMap});
    ASSERT_TRUE(vml.ffeatures);
    // Sorted without regard to case.
    EXPECT_EQ(vml.ffeatures->strings(0), "15804");
    EXPECT_EQ(vml.ffeatures->strings(1), "A Road, alignment");
    EXPECT_EQ(vml.ffeatures->strings(5), "Pylon");

    // A missing file is an exception here, whereas the single readers just leave fg empty. Callers
    // of Tgml2 have to catch it.
    EXPECT_ANY_THROW(Tgml2(path("missing.gml")));
}

} // namespace
} // namespace qv::test
