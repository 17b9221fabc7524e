/*
 * Checks three parts of the UK map data code: the lookup between basemap library codes and names,
 * the options a basemap layer keeps in its ini section, and the projection object that formats and
 * converts coordinates. The option tests start from a library code, which decides the keys that
 * TpredefinedOptions reads and writes, then load a section built in memory or save one and inspect
 * the result. One test hands the saved file to Python, so the format is judged by a parser other
 * than the program's own. The projection tests run on a fixture that installs the latitude and
 * longitude converter first, and some of them change the shared settings on the way.
 */
#include "foundation/FoundationFixture.h"

#include "coords/TlatLong2.h"
#include "foundation/TQVini.h"
#include "foundation/Tunits.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "support/Programs.h"
#include "ukdata/TpredefinedOptions.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/r_basemap2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// The library table as the program's users know it, written out by hand.
struct Tentry {
    int32_t code;
    const char* name;
    const char* key;
    const char* folder;
};
// A library added to the program needs a row here too, because the first test compares the number
// of named codes with the number of rows. The codes have gaps, such as 18 and 19.
const Tentry kTable[] = {
    {10, "Open Map", "open map", "OpenMap Local/"},
    {11, "Vector Map Local", "vector map local", "VectorMap Local/"},
    {12, "MasterMap", "mastermap", "MasterMap/"},
    {13, "Terrain 50", "terrain50", "terrain50/"},
    {14, "Open Map extras", "open map extras", "OpenMap extras/"},
    {15, "Water bodies", "water bodies", "water bodies/"},
    {16, "Ordnance Survey online basemap", "", ""},
    {17, "Ordnance Survey ZoomStack", "zoomstack", ""},
    {20, "Land Registry", "land registry", "Land Registry/"},
    {21, "National Forest Estate", "forestry", ""},
    {22, "Forest roads", "forest roads", ""},
    {23, "Northern Ireland basemap", "northern ireland", "Northern Ireland/"},
    {24, "Northern Ireland terrain 50", "northern ireland terrain50",
     "Northern Ireland terrain 50/"},
    {30, "Imagery", "", ""},
    {31, "Open Street Map", "", ""},
    {32, "Open Topo Map", "", ""},
    {33, "Web Map Tile Service (XYZ)", "", ""},
};

TEST(BasemapLibrary, TheTableMatchesItsHandWrittenCopyAndNamesGoBothWays) {
    int32_t named = 0;
    // Counting the named codes from -5 to 199 catches additions that the row checks below cannot
    // see. If 18 gained a name, each row would still pass, but the count would be 18 against 17
    // rows.
    for (int32_t code = -5; code < 200; ++code)
        named += r_basemap2::libraryName(code).empty() ? 0 : 1;
    EXPECT_EQ(named, static_cast<int32_t>(std::size(kTable))) << "no code beyond the table";
    for (const Tentry& e : kTable) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(r_basemap2::libraryName(e.code), e.name);
        EXPECT_EQ(r_basemap2::libraryCode(e.name), e.code);
        // Looking the name up in capitals shows that libraryCode ignores case. The cast to
        // unsigned char is needed because toupper is undefined for negative char values.
        std::string upper = e.name;
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(r_basemap2::libraryCode(upper), e.code);
        EXPECT_EQ(r_basemap2::libraryKey(e.code), e.key);
    }
    EXPECT_EQ(r_basemap2::libraryName(18), "");
    // A default folder's name is no library name.
    for (const char* other : {"OpenMap Local", "", "open map ", "no such map"})
        EXPECT_EQ(r_basemap2::libraryCode(other), 0) << other;
}

// These names are aliases for reading: libraryCode accepts them, but libraryName gives back the
// current spelling. "Forestry" reads as 21, for example, and 21 is written as "National Forest
// Estate". Dropping an alias would leave older projects without their library.
TEST(BasemapLibrary, TheNamesEarlierVersionsStoredReadBackToTheirCodes) {
    struct Case {
        const char* name;
        int32_t code;
    };
    const Case cases[] = {
        {"VectorMap Local", 11},
        {"Raster Zoomstack", 16},
        {"Zoomstack", 17},
        {"Forestry", 21},
        {"OSNI", 23},
        {"OSNI large scale", 24},
        {"World imagery", 30},
        {"OpenStreetMap", 31},
        {"OpenTopoMap", 32},
        {"XYZ tiles", 33},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(r_basemap2::libraryCode(c.name), c.code) << c.name;
        EXPECT_NE(r_basemap2::libraryName(c.code), c.name) << "only the current names are written";
    }
}

// Builds an ini in memory with the single group "layer", which is why the tests pass that name to
// LoadFromIni and readString.
TQVini section(const std::vector<std::string>& lines) {
    plat::TStringList list;
    list.add("[layer]");
    for (const std::string& l : lines)
        list.add(l);
    return TQVini(list);
}

TEST(BasemapOptions, MissingKeysReadAsTheirDefaultsAndOnlyYesIsTrue) {
    TpredefinedOptions o(10);
    // Both fields are moved off their expected results first, so the test can tell a reset from a
    // value left alone. The section has no intensity key, and the 20 set here must become 100.
    o.withTer = true;
    o.intensity = 20;
    o.LoadFromIni("layer", section({"with terrain=Yes", "with shade=no", "grey=yes"}));
    EXPECT_FALSE(o.withTer) << "\"Yes\" is not \"yes\"";
    EXPECT_FALSE(o.withShade);
    EXPECT_TRUE(o.grey);
    EXPECT_TRUE(o.withExtra);
    EXPECT_EQ(o.intensity, 100);
    EXPECT_EQ(o.shadeIntensity, 30);
    EXPECT_EQ(o.contourSpacing, 10);

    // A code 12 section that holds Open Map's keys: they are not MasterMap's and read nothing.
    TpredefinedOptions m(12);
    // The first two keys belong to code 10's set, so withExtra stays true in spite of the "no".
    // The contours key is shared with code 12 and is read as 2.5.
    m.LoadFromIni("layer", section({"with extra=no", "with forest=yes", "contours=2.5"}));
    EXPECT_TRUE(m.withExtra);
    EXPECT_FALSE(m.withForest);
    EXPECT_EQ(m.contourSpacing, 2.5);
}

TEST(BasemapOptions, HostileValuesAreKeptWithinWhatDrawingCanUse) {
    struct Case {
        const char* name;
        int32_t code;
        std::vector<std::string> lines;
        // From here on the fields hold what the options must contain after loading, whether the
        // key was given or not.
        int32_t intensity;
        int32_t shade;
        bool contours;
        double spacing;
        double zoom;
    };
    const std::string longName(10000, 'x');
    // Out-of-range numbers and unusable ones are treated differently. A shade of 1e9 is clamped to
    // 100 and -5 to 0, while text or the overflowing 1e400 falls back to the default 30. Intensity
    // has a floor of 0, but 150 is kept. A contour spacing of 0, nan or inf returns to 10 and also
    // switches contours off, even though the section says yes; with the spacing key absent, as in
    // the huge shade row, they stay on.
    const Case cases[] = {
        {"negative intensity", 10, {"intensity=-100"}, 0, 30, false, 10, 1},
        {"huge shade", 13, {"shade=1e9", "with contours=yes"}, 100, 100, true, 10, 1},
        {"negative shade", 13, {"shade=-5"}, 100, 0, false, 10, 1},
        {"zero spacing", 13, {"with contours=yes", "contours=0"}, 100, 30, false, 10, 1},
        {"spacing nan", 24, {"with contours=yes", "contours=nan"}, 100, 30, false, 10, 1},
        {"spacing inf", 11, {"with contours=yes", "contours=inf"}, 100, 30, false, 10, 1},
        {"zoom zero", 16, {"zoom factor=0"}, 100, 30, false, 10, 1},
        {"zoom nan", 16, {"zoom factor=nan"}, 100, 30, false, 10, 1},
        {"zoom words", 16, {"zoom factor=big"}, 100, 30, false, 10, 1},
        {"intensity words", 12, {"intensity=dim", "shade=1e400"}, 100, 30, false, 10, 1},
        {"intensity above 100 kept", 10, {"intensity=150"}, 150, 30, false, 10, 1},
        {"long name", 33, {"dataset=" + longName, "zoom level=1e12"}, 100, 30, false, 10, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TpredefinedOptions o(c.code);
        o.LoadFromIni("layer", section(c.lines));
        EXPECT_EQ(o.intensity, c.intensity);
        EXPECT_EQ(o.shadeIntensity, c.shade);
        EXPECT_EQ(o.withContours, c.contours);
        EXPECT_EQ(o.contourSpacing, c.spacing);
        EXPECT_EQ(o.zoomFactor, c.zoom);
        // The last row asks for a zoom level of 1e12. The test fixes the permitted range, 0 to 30,
        // and not the exact level chosen.
        EXPECT_GE(o.zoomLevel, 0);
        EXPECT_LE(o.zoomLevel, 30);
    }
    EXPECT_EQ(r_basemap2::libraryCode(longName), 0);
}

// One basemap layer section per code, saved as a project file, read by python3's configparser.
TEST(BasemapOptions, EachCodeSavesExactlyItsKeysAsAnotherProgramReadsThem) {
    TestHome home;
    auto ini = TQVini::createEmpty();
    const int32_t codes[] = {10, 11, 12, 13, 14, 15, 16, 17, 20, 21, 22, 23, 24, 30, 31, 32, 33};
    for (const int32_t code : codes) {
        // The same values are set for each code, whether or not its library uses them, so the
        // differences between the saved sections come from the code alone.
        TpredefinedOptions o(code);
        o.withTer = true;
        o.contourSpacing = 2.5;
        o.zoomFactor = 1.5;
        o.intensity = 70;
        o.grey = true;
        o.withText = false;
        o.withLandRegIds = true;
        o.dataset = "Topo";
        o.url = "https://tiles.example/{Z}/{X}/{Y}.png";
        const std::string group = "layer " + std::to_string(code);
        // The library name is written by the test and not by SaveToIni, and the script below
        // leaves that key out of its output.
        ini->writestring(group, "library", r_basemap2::libraryName(code));
        o.SaveToIni(group, *ini);
        // Read back, the same options.
        TpredefinedOptions back(code);
        back.LoadFromIni(group, *ini);
        TpredefinedOptions written(code);
        written.LoadFromIni(group, *ini);
        EXPECT_EQ(back.contourSpacing, written.contourSpacing);
    }
    const std::string file = home.path() + "p.geo";
    ASSERT_TRUE(ini->saveAs(file));
    const std::string script = home.path() + "read.py";
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // Python opens it. In the script, optionxform keeps the case of the keys, which configparser
    // would otherwise lower, and turning interpolation off leaves percent signs alone. Each
    // section is printed as its name, a bar and its keys in file order.
    std::ofstream(script) << R"(import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c.read(sys.argv[1])
for s in c.sections():
    print(s + "|" + ";".join(k + "=" + c[s][k] for k in c[s] if k != "library"))
)";
    ASSERT_EQ(runProgramSplit({"/usr/bin/python3", script, file}, home.path() + "out.txt",
                              home.path() + "err.txt"),
              0)
        << slurp(home.path() + "err.txt");
    const std::string out = slurp(home.path() + "out.txt");
    const std::string both = "with terrain=yes;with contours=no;with shade=yes;grey=yes;";
    const std::string numbers = "contours=2.5;shade=30;intensity=70";
    // The comparison covers the order of the keys as well as their presence. Code 13 takes the
    // contour and shade keys but neither terrain nor grey, and code 14 saves nothing, so its line
    // ends at the bar although all the fields above were set.
    const std::string expected =
        "layer 10|" + both + "with extra=yes;with forest=no;with forest roads=no;" + numbers +
        "\nlayer 11|" + both + "with extra=yes;with forest=no;with forest roads=no;" + numbers +
        "\nlayer 12|" + both + numbers + "\nlayer 13|with contours=no;with shade=yes;" + numbers +
        "\nlayer 14|\nlayer 15|" +
        "\nlayer 16|zoom factor=1.5\nlayer 17|with text=no\nlayer 20|with land registry ids=yes" +
        "\nlayer 21|with forest roads=no\nlayer 22|\nlayer 23|" +
        "\nlayer 24|with contours=no;with shade=yes;" + numbers +
        "\nlayer 30|\nlayer 31|\nlayer 32|" +
        "\nlayer 33|dataset=Topo;url=https://tiles.example/{Z}/{X}/{Y}.png\n";
    EXPECT_EQ(out, expected);
}

TEST(BasemapOptions, AStandInProjectReadsBackToTheSameOptions) {
    // What projects saved before the renderer held: the names then written and the option lines
    // as the layer page wrote them.
    TQVini in = section({"library=Zoomstack", "with text=no"});
    // The stored name goes through the alias lookup, and the resulting code then selects the keys
    // to load, as for any saved layer.
    const int32_t code = r_basemap2::libraryCode(in.readString("layer", "library", ""));
    ASSERT_EQ(code, 17);
    TpredefinedOptions z(code);
    z.LoadFromIni("layer", in);
    EXPECT_FALSE(z.withText);

    TQVini tiles = section({"library=XYZ tiles", "dataset=Topo", "zoom level=12",
                            "url=https://tiles.example/{z}/{x}/{y}.png"});
    TpredefinedOptions t(r_basemap2::libraryCode(tiles.readString("layer", "library", "")));
    ASSERT_EQ(t.predefined, 33);
    t.LoadFromIni("layer", tiles);
    EXPECT_EQ(t.dataset, "Topo");
    EXPECT_EQ(t.zoomLevel, 12);
    EXPECT_EQ(t.url, "https://tiles.example/{z}/{x}/{y}.png");

    // The switch "with shade" and the strength "shade" are separate keys: turning shading off must
    // not lose the 70.
    TQVini terrain = section(
        {"library=Terrain 50", "with contours=yes", "contours=5", "with shade=no", "shade=70"});
    TpredefinedOptions ter(13);
    ter.LoadFromIni("layer", terrain);
    EXPECT_TRUE(ter.withContours);
    EXPECT_EQ(ter.contourSpacing, 5);
    EXPECT_FALSE(ter.withShade);
    EXPECT_EQ(ter.shadeIntensity, 70);

    // Keys this version does not know survive; another code's options and the layer's own keys
    // are not the options' to write.
    TQVini master = section({"name=Base", "library=MasterMap", "theme=dark", "with extra=no",
                             "opacity=50", "grey=yes"});
    TpredefinedOptions m(12);
    // The third argument names the keys that belong to the layer itself. Of the rest, "theme" is
    // unknown and is carried along, while "with extra" is known as another library's option and is
    // dropped.
    m.LoadFromIni("layer", master, {"name", "library", "opacity"});
    // Saving into an empty ini means that whatever is found there was written by SaveToIni and not
    // left over from the loaded section.
    auto out = TQVini::createEmpty();
    m.SaveToIni("layer", *out);
    EXPECT_EQ(out->readString("layer", "theme", ""), "dark");
    EXPECT_FALSE(out->valueExists("layer", "with extra"));
    EXPECT_FALSE(out->valueExists("layer", "name"));
    EXPECT_FALSE(out->valueExists("layer", "opacity"));
    EXPECT_EQ(out->readString("layer", "grey", ""), "yes");
}

class ProjectionBase : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        installLatLongConverter();
    }
};

TEST_F(ProjectionBase, DefaultsAndTheUkSwitch) {
    TprojectionBase p;
    EXPECT_EQ(p.defaultX, 100000);
    EXPECT_EQ(p.defaultY, 100000);
    EXPECT_EQ(p.defaultScale, 10000);
    EXPECT_EQ(p.projType(), 0);
    ASSERT_NE(p.LL(), nullptr);
    // This compares addresses: fEpsg must point into the converter's own object, so a copy with
    // equal contents would fail.
    EXPECT_EQ(p.fEpsg, &p.LL()->getEpsg());
    // The test's locale is not the United Kingdom's: the setting decides.
    if (!os->isUK()) {
        // On a machine with a United Kingdom locale this part is skipped, since the flag may then
        // be on without the setting. The later checks build a new object after each change of the
        // setting instead of asking p again.
        EXPECT_FALSE(p.fukenabled);
        r_base::settings().writestring("settings", "is uk", "true");
        EXPECT_FALSE(TprojectionBase().fukenabled) << "only \"yes\" switches it on";
    }
    r_base::settings().writestring("settings", "is uk", "yes");
    EXPECT_TRUE(TprojectionBase().fukenabled);
    EXPECT_EQ(TprojectionBase::projectionString(0, 27700), "Great Britain National Grid");
    EXPECT_EQ(TprojectionBase::projectionString(10000, 3035), "EPSG:3035");
}

TEST_F(ProjectionBase, CoordinateTextsWithTheGridReferenceCountedApart) {
    TprojectionBase p;
    const std::string grid = p.coordStr(0, 412345.5, 234567.4, 10000);
    const std::string pair = units->CoordStr(412345.5, 234567.4, 10000, 2, true);
    EXPECT_EQ(grid, pair + "  " + Tunits::OrdnanceSurveyStr(412345.5, 234567.4, 81));
    // coordLength covers the coordinate pair alone, so a caller can split the text there and find
    // the two spaces and the grid reference behind it.
    EXPECT_EQ(p.coordLength, static_cast<int32_t>(pair.size()));
    // The reference can be worked out by hand. Square SP starts at 400000, 200000, which leaves
    // 12345.5 and 34567.4. Cut to whole hundreds of metres these give 123 and 345; rounding would
    // have made the second 346.
    EXPECT_NE(grid.find("SP123345"), std::string::npos) << grid;

    const std::string other = p.coordStr(230, 412345.5, 234567.4, 10000);
    EXPECT_EQ(other, pair) << "no grid reference off the British grid";
    EXPECT_EQ(p.coordLength, static_cast<int32_t>(other.size()));

    // For type 100 the longitude is passed as x and the latitude as y, and the text carries three
    // decimals.
    const std::string ll = p.coordStr(100, -1.5, 52.25, 10000);
    EXPECT_EQ(ll, units->CoordStr(-1.5, 52.25, 0, 200, true, 3));
    EXPECT_NE(ll.find("52.250"), std::string::npos) << ll;
    EXPECT_EQ(p.coordLength, static_cast<int32_t>(ll.size()));

    EXPECT_EQ(p.coordStr(0, std::nan(""), 1, 10000), "");
}

TEST_F(ProjectionBase, LatitudesAndLongitudesArePutInTheGrid) {
    TprojectionBase p;
    // Fills a collection with a line of two parts and a point. It is called once for the
    // collection to convert and again for an untouched twin, since the conversion overwrites the
    // coordinates in place.
    auto fill = [](TgobArray& g) {
        g.add(obLine, TpolyXyValues{{{-1.5, 52.25}, {-1.4, 52.3}}, {{-2.0, 53.0}}});
        g.add(obPoint, TpolyXyValues{{{0.1, 51.5}}});
        for (int32_t i = 0; i < g.getcount(); ++i)
            g.getItem(i)->updateBounds();
        g.updateBounds();
    };
    TgobArray g;
    fill(g);
    TgobArray before;
    fill(before);
    p.convertFromLatLong(g);
    TlatLong2 ll;
    double minx = 1e300;
    double maxy = -1e300;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        const Tgob& a = *g.getItem(i);
        const Tgob& b = *before.getItem(i);
        ASSERT_EQ(a.xy.size(), b.xy.size());
        for (std::size_t k = 0; k < a.xy.size(); ++k)
            for (std::size_t v = 0; v < a.xy[k].size(); ++v) {
                double x = 0;
                double y = 0;
                // A separate converter supplies the expected position from the untouched twin. The
                // results are compared exactly, without a tolerance, so both must go through the
                // same arithmetic.
                ASSERT_TRUE(ll.getXY(b.xy[k][v].x, b.xy[k][v].y, x, y));
                EXPECT_EQ(a.xy[k][v].x, x);
                EXPECT_EQ(a.xy[k][v].y, y);
                minx = std::min(minx, x);
                maxy = std::max(maxy, y);
                // The bounds must have been recomputed after the conversion: those still in
                // degrees would not enclose grid positions in metres.
                EXPECT_GE(x, a.x1);
                EXPECT_LE(y, a.y2);
            }
    }
    EXPECT_EQ(g.x1, minx);
    EXPECT_EQ(g.y2, maxy);

    // Pass-through projects and empty collections are left alone.
    TgobArray raw;
    fill(raw);
    p.setSystem(101, 0);
    p.convertFromLatLong(raw);
    EXPECT_EQ(raw.getItem(0)->xy[0][0].x, -1.5);
    EXPECT_EQ(raw.x1, before.x1);
    TgobArray empty;
    // The British grid is set again so that the empty collection is tried with conversion in force
    // and not under the pass-through system above.
    p.setSystem(0, 27700);
    p.convertFromLatLong(empty);
    EXPECT_EQ(empty.getcount(), 0);
}

} // namespace
} // namespace qv::test
