/*
 * Checks how old binary .stl style files become numbered text style lines, along with a few
 * TstyleMan name lookups. Records are described in JSON, turned into bytes by a Python script and
 * read back with Tstl, either one style at a time through apply or as a whole file through save
 * and TmicroLibrary. Golden files pin the complete result for three records, tables pin single
 * fields, and a random test builds its bytes itself. The importer hook of r_microLibrary and the
 * os pointer are global state, so the test that replaces them leaves the hook null and puts the
 * pointer back.
 */
#include "StylesFixture.h"

#include "platform/sys/Folders.h"
#include "styles/TmicroLibrary.h"
#include "styles/Tstl.h"
#include "styles/TstyleMan.h"
#include "support/Golden.h"
#include "support/PascalReal48.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::Tstl_test {
namespace {

using test::pascalReals;
using test::StylesFixture;
namespace fs = std::filesystem;

// Adds the route from a JSON description to style lines on top of the shared fixture, which
// supplies the temporary home folder, path() and the collected reports. The helpers build on one
// another: oneRecord wraps fields into a file with makeStl and hands it to styleLines.
class LegacyStyles : public StylesFixture {
protected:
    // Writes `name` from a JSON description through tests/data/styles/stl_bytes.py; the 6-byte
    // reals of the records go to `name`.reals.
    std::string makeStl(const std::string& name, const std::string& json) {
        // The description stays on disk next to the output, so a failing case can be rebuilt by
        // running the command that the assertion prints.
        const std::string desc = home->writeFile(name + ".json", json);
        const std::string out = path(name);
        const std::string cmd = "/usr/bin/python3 '" + test::goldenFolder() +
                                "/styles/stl_bytes.py' '" + desc + "' '" + out + "' '" + out +
                                ".reals'";
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
        // function has to return a string. After a failed script the caller carries on with the
        // path and fails on its own checks.
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return out;
    }

    // The lines that record 0 gives as a style of the type, without the number prefixes.
    std::vector<std::string> styleLines(const std::string& file, int32_t obType) {
        Tstl stl;
        // A constant factor keeps the percent size independent of the font: with 1.0 a text style
        // comes out as 57.
        stl.fontFactor = [](const std::string&) { return 1.0; };
        stl.setSource(file);
        std::string text;
        stl.apply(text, obType, 0);
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                lines.push_back(line.substr(line.find('.') + 1));
        // Cuts up to and including the first dot, so "30000.text.percent size=28" becomes
        // "text.percent size=28". Later dots belong to the key or to a number and stay. A line
        // without a dot is kept whole, since npos + 1 wraps round to 0.
        return lines;
    }

    // Takes the inside of a single JSON object, without its braces. The record size is 180, the
    // smallest that the reader accepts, so there is no room for a name after the fields.
    std::vector<std::string> oneRecord(const std::string& fields, int32_t obType) {
        return styleLines(makeStl("one.stl", R"({"size": 180, "records": [{)" + fields + "}]}"),
                          obType);
    }
};

// Three records with tinted, patterned-hatch and dot-and-symbol fills, symbol, dotted and plain
// lines, every panel family and sizes beyond the limits or on the ground.
const char* threeRecords = R"({"size": 180, "records": [
 {"name": "Heath moor", "lineWidth": -0.35, "lineType": 6, "orientation": 1, "gap": 500,
  "symbolType": 8, "symbolSize": 2.5, "symbolColour": 65280, "fillType": 8, "tint": 50,
  "fillColour": 3368601, "tintRGB": [0, 128, 0], "polygonCaption": 1, "panelType": 3,
  "panelColour": 16776960, "captionHeight": 2.5, "font": "Arial", "right": 2, "left": 5},
 {"name": "Contour", "lineWidth": 35, "lineType": 3, "dash": 300, "dot": 50, "gap": 100,
  "lineColour": 255, "symbolSize": 800, "symbolType": 255, "fillType": 201, "hatch": 306,
  "spacing": 300, "hatchWidth": 200, "flags": 2, "symbolColour": 14483455,
  "fillColour": 1234567, "textColour": 255, "panelColour": 255, "panelType": 6,
  "lineCaption": 1, "captionHeight": 30, "bold": 1, "font": "Courier New"},
 {"name": "Parish", "fillType": 200, "flags": 50, "dot": 40, "spacing": 250, "spill": 1,
  "symbolType": 29, "symbolSize": 3, "symbolColour": 16777180, "lineWidth": 0.5,
  "captionHeight": -4, "font": "Times New Roman", "italic": 1, "textColour": 128,
  "pointCaption": 1, "polygonCaption": 1, "left": 1, "fillColour": 16777215}
]})";

// Runs the same three records along two routes, Tstl::save and the TmicroLibrary constructor, and
// compares both with golden files. The reals are checked first, so that a wrong number in the
// style text can be blamed on the conversion and not on the bytes fed into it.
TEST_F(LegacyStyles, ThreeRecordsConvertToTheReviewedFileAndTwelveStyles) {
    const std::string stl = makeStl("old.stl", threeRecords);

    // The fixture's reals are what they claim to be, read by Free Pascal.
    const std::vector<double> reals = pascalReals(home->path(), stl + ".reals");
    // The order is that of the keys in the JSON, not a fixed field order. The last record names
    // symbolSize before lineWidth, so its 3 comes before 0.5. Whoever moves or adds a real in
    // threeRecords has to change this list to match.
    const std::vector<double> meant = {-0.35, 2.5, 2.5, 35, 800, 30, 3, 0.5, -4};
    // Fatal, because the loop below indexes both vectors by the length of meant.
    ASSERT_EQ(reals.size(), meant.size());
    for (std::size_t k = 0; k < meant.size(); ++k)
        EXPECT_NEAR(reals[k], meant[k], 1e-9) << k;

    Tstl reader;
    // Fonts get different factors here, so a size worked out with another font's factor does not
    // pass unnoticed as it would with a constant.
    reader.fontFactor = [](const std::string& font) {
        return font == "Courier New" ? 1.14 : font == "Times New Roman" ? 0.875 : 1.0;
    };
    reader.setSource(stl);
    ASSERT_EQ(reader.getcount(), 3);
    EXPECT_EQ(reader.getname(0), "Heath moor");
    EXPECT_EQ(reader.getname(2), "Parish");
    // An index one past the end or below zero gives an empty name instead of reading outside the
    // records.
    EXPECT_EQ(reader.getname(3), "");
    EXPECT_EQ(reader.getname(-1), "");
    const std::string out = path("old.styles");
    ASSERT_TRUE(reader.save(out));
    const std::string written = readFile(out);
    // The actual text is stored before the comparison, so after a mismatch it is there to be
    // compared with, or copied over, the golden file. The temporary stream closes at the end of
    // the statement.
    std::ofstream(test::outputFolder() + "/legacy_three_stl.styles") << written;
    EXPECT_EQ(written, readFile(test::goldenFolder() + "/styles/legacy_three_stl.styles"));

    // Through the style set loader: four defaults and twelve styles with their pairs.
    r_microLibrary::legacyStyleImporter = nullptr;
    // With the importer hook null the library still has to obtain the styles from the binary file,
    // and without reporting anything.
    TmicroLibrary lib(stl);
    EXPECT_TRUE(reports.empty());
    std::string dump;
    // The first four entries are the default styles, so the dump starts at index 4. Its lines hold
    // the style number, the type word, the name and then the code pairs as x,y.
    for (int32_t i = 4; i < lib.getcount(); ++i) {
        const TmicroLibraryItem& e = *lib.a[static_cast<std::size_t>(i)];
        dump += std::to_string(e.UserStyleNum) + " " + TstyleMan::ObjectName(e.obtype) + " " +
                e.name + ":";
        for (const TPoint& p : e.codes)
            dump += " " + std::to_string(p.x) + "," + std::to_string(p.y);
        dump += "\n";
    }
    std::ofstream(test::outputFolder() + "/legacy_three_stl.pairs") << dump;
    // Four defaults plus twelve converted styles make 16.
    EXPECT_EQ(lib.getcount(), 16);
    EXPECT_EQ(dump, readFile(test::goldenFolder() + "/styles/legacy_three_stl.pairs"));
}

// Covers the limits of the header and of the two places a name can come from. The count is the
// number of whole records: two records of 180 bytes plus 179 spare bytes make 539, and 539 / 180
// gives 2. A record size of zero, below zero or below the 180 bytes of fields gives no records at
// all.
TEST_F(LegacyStyles, RecordsAndNamesStayWithinTheFileAndTheirRecord) {
    struct Case {
        const char* name;
        const char* json;
        int32_t count;
        std::vector<std::string> names;
    };
    // In the JSON, sizeField replaces the record size written to the header, while size still
    // governs the bytes laid out. A pair such as [200, "..."] states a length of its own, larger
    // than the room. With records of 190 bytes, the name after the fields has 190 - 180 - 1 = 9
    // characters once its length byte is taken off, which leaves "a long na"; it also wins over
    // the name "short" inside the fields. That inner name has room for 34 characters, whatever
    // length it states.
    const std::vector<Case> cases = {
        {"record size 0", R"({"size": 180, "sizeField": 0, "records": [{"name": "a"}]})", 0, {}},
        {"negative record size", R"({"size": 180, "sizeField": -180, "records": [{}]})", 0, {}},
        {"record size below the fields",
         R"({"size": 180, "sizeField": 100, "records": [{"name": "a"}, {"name": "b"}]})",
         0,
         {}},
        {"no signature", R"({"size": 180, "sizeField": 180, "records": [{}], "bad": 1})", 0, {}},
        {"a partial last record is not read",
         R"({"size": 180, "records": [{"name": "a"}, {"name": "b"}], "extra": 179})",
         2,
         {"a", "b"}},
        {"name after the fields, cut to its record",
         R"({"size": 190, "records": [{"name": "short", "tail": [200, "a long name past it"]},
             {"tail": "second"}]})",
         2,
         {"a long na", "second"}},
        {"name field longer than its room",
         R"({"size": 180, "records": [{"name": [90, "abcdefghijklmnopqrstuvwxyz0123456789"]}]})",
         1,
         {"abcdefghijklmnopqrstuvwxyz01234567"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string json = c.json;
        // The "bad" key is only a marker for this loop. Such a case is built from a plain valid
        // description and spoilt afterwards, so the signature is the one thing wrong with it.
        const bool bad = json.find("\"bad\"") != std::string::npos;
        if (bad)
            json = R"({"size": 180, "records": [{}]})";
        std::string file = makeStl("case.stl", json);
        if (bad) {
            std::string bytes = readFile(file);
            // Overwrites the second of the two signature bytes; the record size behind them stays
            // valid.
            bytes[1] = 'v';
            file = home->writeFile("case.stl", bytes);
        }
        Tstl stl;
        stl.setSource(file);
        EXPECT_EQ(stl.getcount(), c.count);
        std::vector<std::string> names;
        for (int32_t i = 0; i < stl.getcount(); ++i)
            names.push_back(stl.getname(i));
        EXPECT_EQ(names, c.names);
        const std::string out = path("case.styles");
        // The cases share one output name, so a file left by an earlier case would make the
        // existence check below meaningless. Removing a file that is not there is no error.
        fs::remove(out);
        // Without records, save returns false and must not leave even an empty file behind.
        EXPECT_EQ(stl.save(out), c.count > 0);
        EXPECT_EQ(fs::exists(out), c.count > 0);
    }
    // A source that does not exist behaves like a file without records: count zero, save refused,
    // nothing created.
    Tstl missing;
    missing.setSource(path("nothing.stl"));
    EXPECT_EQ(missing.getcount(), 0);
    EXPECT_FALSE(missing.save(path("nothing.styles")));
    EXPECT_FALSE(fs::exists(path("nothing.styles")));
}

// Pins the exact lines, and their order, that single fields produce. Fill, hatch, dot and panel
// colours stay numbers, while symbol and text colours become words where one exists: 16777215 is
// "white" for a symbol but a number for a fill. Colours hold red in the lowest byte, so the tint
// [1, 2, 3] is 1 + 2 * 256 + 3 * 65536 = 197121.
TEST_F(LegacyStyles, FillLineSymbolAndCaptionFieldsGiveTheirLines) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* name;
        const char* fields;
        int32_t obType;
        Lines lines; // after the name and type lines
    };
    const Lines plainLine = {"line.width=0.00"};
    const Lines noLabel = {"caption.location=no label"};
    // A polygon style gives its fill first, then its outline, then its caption. The fill cases
    // touch neither of the last two, so the same two lines are appended to their expectations. The
    // parameter is a copy that can be extended freely.
    auto polygon = [&](Lines fill) {
        fill.insert(fill.end(), plainLine.begin(), plainLine.end());
        fill.insert(fill.end(), noLabel.begin(), noLabel.end());
        return fill;
    };
    // Lengths in the records are hundredths: a dot of 125 gives 1.250000 and a spacing of 300
    // gives 3.00. A hatch number holds the pattern in its hundreds and the direction in the rest,
    // so 407 is "dot dot dash" with 7 for "cross hatch", and 608 matches neither and writes no
    // type. Repeated keys, such as a second fill.opacity or fill.hatch.colour, are part of the
    // expected output. The font line is left out for Arial but written for an empty font name.
    const std::vector<Case> cases = {
        // Fill types without a tint, and tinted.
        {"horizontal hatch", R"("fillType": 0, "fillColour": 5)", 6,
         polygon({"fill.opacity=0", "fill.hatch.colour=5", "fill.type=horizontal hatch"})},
        {"vertical hatch", R"("fillType": 1)", 6,
         polygon({"fill.opacity=0", "fill.hatch.colour=0", "fill.type=vertical hatch"})},
        {"right hatch", R"("fillType": 2)", 6,
         polygon({"fill.opacity=0", "fill.hatch.colour=0", "fill.type=right hatch"})},
        {"left hatch", R"("fillType": 3)", 6,
         polygon({"fill.opacity=0", "fill.hatch.colour=0", "fill.type=left hatch"})},
        {"cross hatch", R"("fillType": 4)", 6,
         polygon({"fill.opacity=0", "fill.hatch.colour=0", "fill.type=cross hatch"})},
        {"diamond hatch, tinted 100", R"("fillType": 5, "tint": 100, "tintRGB": [1, 2, 3],
            "flags": 64)",
         6,
         polygon({"fill.colour=197121", "fill.opacity=100", "fill.hatch.colour=0",
                  "fill.type=diamond hatch"})},
        {"solid", R"("fillType": 6, "fillColour": 7, "tint": 40)", 6,
         polygon({"fill.colour=7", "fill.type=solid", "fill.opacity=100"})},
        {"solid, plain", R"("fillType": 7, "fillColour": 7)", 6,
         polygon({"fill.colour=7", "fill.type=solid"})},
        {"solid 80", R"("fillType": 9, "fillColour": 7)", 6,
         polygon({"fill.colour=7", "fill.type=solid", "fill.opacity=80"})},
        {"empty", R"("fillType": 8, "fillColour": 7)", 6,
         polygon({"fill.opacity=0", "fill.hatch.colour=7", "fill.type=empty"})},
        {"tinted empty is solid; a black tint is white", R"("fillType": 8, "tint": 50,
            "fillColour": 7, "flags": 96)",
         6,
         polygon({"fill.colour=16777215", "fill.opacity=80", "fill.hatch.colour=7",
                  "fill.type=solid", "fill.opacity=80"})},
        {"unknown fill type", R"("fillType": 99)", 6,
         polygon({"fill.opacity=0", "fill.hatch.colour=0"})},
        {"dots only", R"("fillType": 200, "flags": 16, "dot": 125, "spacing": 300)", 6,
         polygon({"fill.opacity=0", "fill.type=dots", "fill.dot size=1.250000",
                  "fill.dot spacing=3.000000", "fill.dot colour=0"})},
        {"symbols only, no spill", R"("fillType": 200, "flags": 2, "spacing": 300,
            "symbolType": 3, "symbolSize": 1)",
         6,
         polygon({"fill.opacity=0", "fill.type=symbols", "fill.symbol.spacing=3.00",
                  "fill.symbol.size=1.000000", "fill.symbol.colour=black",
                  "fill.symbol.type=solid circle"})},
        {"vertical dotted hatch", R"("fillType": 201, "hatch": 1, "spacing": 600,
            "hatchWidth": 50)",
         6,
         polygon({"fill.opacity=0", "fill.hatch.colour=0", "fill.type=vertical hatch",
                  "fill.hatch.width=0.50", "fill.hatch.spacing=6.00", "fill.hatch.colour=0",
                  "fill.hatch.type=dots", "fill.hatch.dot=0.50", "fill.hatch.gap=2.00"})},
        {"horizontal dashed hatch", R"("fillType": 201, "hatch": 104, "spacing": 300)", 6,
         polygon({"fill.opacity=0", "fill.hatch.colour=0", "fill.type=horizontal hatch",
                  "fill.hatch.width=0.00", "fill.hatch.spacing=3.00", "fill.hatch.colour=0",
                  "fill.hatch.type=dashed", "fill.hatch.dash=3.00", "fill.hatch.gap=3.00"})},
        {"left long-dashed hatch", R"("fillType": 201, "hatch": 205, "spacing": 300)", 6,
         polygon({"fill.opacity=0", "fill.hatch.colour=0", "fill.type=left hatch",
                  "fill.hatch.width=0.00", "fill.hatch.spacing=3.00", "fill.hatch.colour=0",
                  "fill.hatch.type=dashed", "fill.hatch.dash=5.00", "fill.hatch.gap=2.50"})},
        {"cross dot dot dash hatch", R"("fillType": 201, "hatch": 407, "spacing": 300,
            "hatchWidth": 20)",
         6,
         polygon({"fill.opacity=0", "fill.hatch.colour=0", "fill.type=cross hatch",
                  "fill.hatch.width=0.20", "fill.hatch.spacing=3.00", "fill.hatch.colour=0",
                  "fill.hatch.type=dot dot dash", "fill.hatch.dot=0.20", "fill.hatch.dash=3.00",
                  "fill.hatch.gap=1.00"})},
        {"no direction, no pattern", R"("fillType": 201, "hatch": 608, "spacing": 100)", 6,
         polygon({"fill.opacity=0", "fill.hatch.colour=0", "fill.hatch.width=0.00",
                  "fill.hatch.spacing=1.00", "fill.hatch.colour=0"})},
        // Line types and edges.
        {"dots",
         R"("lineType": 1, "dot": 10, "gap": 20, "dash": 30, "lineColour": 9)",
         2,
         {"line.colour=9", "line.width=0.00", "line.type=dots", "line.dot=0.10", "line.gap=0.20",
          "caption.location=no label"}},
        {"dashed",
         R"("lineType": 2, "dot": 10, "gap": 20, "dash": 30)",
         2,
         {"line.width=0.00", "line.type=dashed", "line.dash=0.30", "line.gap=0.20",
          "caption.location=no label"}},
        {"dot dot dash",
         R"("lineType": 4, "dot": 10, "gap": 20, "dash": 30)",
         2,
         {"line.width=0.00", "line.type=dot dot dash", "line.dash=0.30", "line.dot=0.10",
          "line.gap=0.20", "caption.location=no label"}},
        {"none, with edges",
         R"("lineType": 5, "right": 1, "left": 4)",
         2,
         {"line.width=0.00", "line.type=none", "line.right.type=solid", "line.left.type=dot dash",
          "caption.location=no label"}},
        {"unknown type, edge 6",
         R"("lineType": 7, "right": 6)",
         2,
         {"line.width=0.00", "caption.location=no label"}},
        {"symbols, orientation 2",
         R"("lineType": 6, "orientation": 2, "gap": 250,
            "symbolType": 100, "symbolSize": 1.5, "symbolColour": 16777215)",
         2,
         {"line.width=0.00", "line.type=symbol", "line.spacing=2.50",
          "line.symbol orientation=vertical axis follows line", "line.symbol.size=1.500000",
          "line.symbol.colour=white", "line.symbol.type=arrow", "caption.location=no label"}},
        {"symbols, orientation 4",
         R"("lineType": 6, "orientation": 4, "symbolType": 40)",
         2,
         {"line.width=0.00", "line.type=symbol", "line.spacing=0.00",
          "line.symbol orientation=upright", "line.symbol.size=0.000000",
          "line.symbol.colour=black", "line.symbol.type=solid circle",
          "caption.location=no label"}},
        {"symbols, orientation 5",
         R"("lineType": 6, "orientation": 5)",
         2,
         {"line.width=0.00", "line.type=symbol", "line.spacing=0.00", "line.symbol.size=0.000000",
          "line.symbol.colour=black", "line.symbol.type=empty square",
          "caption.location=no label"}},
        // Caption panels.
        {"panel 1",
         R"("pointCaption": 0, "panelType": 1, "panelColour": 4, "textColour": 3)",
         1,
         {"symbol.size=0.000000", "symbol.colour=black", "symbol.type=empty square",
          "caption.panel.colour=4", "caption.panel.border.type=none", "caption.panel.opacity=100",
          "caption.font=", "caption.height=0.00", "caption.colour=3"}},
        {"panel 2",
         R"("lineCaption": 1, "panelType": 2, "panelColour": 4)",
         2,
         {"line.width=0.00", "caption.panel.colour=4", "caption.panel.opacity=100",
          "caption.font=", "caption.height=0.00"}},
        {"panel 4",
         R"("lineCaption": 1, "panelType": 4, "font": "Arial")",
         2,
         {"line.width=0.00", "caption.panel.colour=16777215", "caption.panel.border.type=none",
          "caption.panel.opacity=80", "caption.height=0.00"}},
        {"panel 5",
         R"("lineCaption": 1, "panelType": 5, "font": "Arial", "panelColour": 1)",
         2,
         {"line.width=0.00", "caption.panel.colour=1", "caption.panel.opacity=80",
          "caption.height=0.00"}},
        {"panel 7",
         R"("lineCaption": 1, "panelType": 7, "font": "Arial", "panelColour": 1)",
         2,
         {"line.width=0.00", "caption.panel.colour=1", "caption.panel.opacity=60",
          "caption.height=0.00"}},
        {"panel 8",
         R"("lineCaption": 1, "panelType": 8, "font": "Arial", "panelColour": 1)",
         2,
         {"line.width=0.00", "caption.panel.colour=1", "caption.panel.border.type=none",
          "caption.panel.opacity=100", "caption.height=0.00"}},
        // Texts.
        {"text in Arial",
         R"("font": "Arial", "bold": 1, "textColour": 16777215)",
         20,
         {"text.bold=yes", "text.colour=white", "text.percent size=57"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Lines got = oneRecord(c.fields, c.obType);
        // Guards the index and the erase below. Being fatal, it also ends the test, so later cases
        // do not run.
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[1], "type=" + TstyleMan::ObjectName(c.obType));
        // Drops the name and type lines, which the table leaves out.
        got.erase(got.begin(), got.begin() + 2);
        EXPECT_EQ(got, c.lines);
    }
}

// Takes the symbol byte through its full range of 256 values. Bytes 0 to 33 have words in the
// table, 100 is "arrow", 255 is "none", and the others fall back to "solid circle".
TEST_F(LegacyStyles, EverySymbolByteHasItsWord) {
    // The position in the list is the byte itself, so the doubled words are needed: 8 and 9 both
    // mean "deciduous tree". Removing a duplicate would shift the words behind it.
    const std::vector<std::string> words = {"empty square",   "solid square",    "empty circle",
                                            "solid circle",   "empty triangle",  "solid triangle",
                                            "empty star",     "solid star",      "deciduous tree",
                                            "deciduous tree", "coniferous tree", "coniferous tree",
                                            "pasture",        "pasture",         "rock",
                                            "rock",           "marsh",           "marsh",
                                            "radio tower",    "lighthouse",      "wind generator",
                                            "mound",          "airstrip",        "airport",
                                            "heliport",       "lightship",       "windmill",
                                            "battle",         "benchmark",       "flow arrow",
                                            "cross",          "boundary post",   "pylon",
                                            "flow direction"};
    std::string json = R"({"size": 180, "records": [)";
    // Record b carries symbol byte b, which lets the loop below use one number as both record
    // index and expected byte.
    for (int b = 0; b < 256; ++b)
        json += (b ? "," : "") + std::string(R"({"symbolType": )") + std::to_string(b) + "}";
    Tstl stl;
    stl.setSource(makeStl("symbols.stl", json + "]}"));
    ASSERT_EQ(stl.getcount(), 256);
    for (int b = 0; b < 256; ++b) {
        std::string text;
        stl.apply(text, 1, b);
        const std::string want = b < 34     ? words[static_cast<std::size_t>(b)]
                                 : b == 100 ? "arrow"
                                 : b == 255 ? "none"
                                            : "solid circle";
        // The line break in the search text makes the whole value match, not just its beginning.
        EXPECT_NE(text.find("symbol.type=" + want + "\n"), std::string::npos) << b;
    }
}

TEST_F(LegacyStyles, AFontFactorOfZeroWritesNoPercentSize) {
    const std::string file = makeStl("t.stl", R"({"size": 180, "records": [{"font": "Odd"}]})");
    // The percent size is 57 divided by the factor, so 2.0 gives 28.5. Zero and NaN give no usable
    // quotient, and the line has to be left out instead of carrying a meaningless number.
    for (double factor : {0.0, std::numeric_limits<double>::quiet_NaN(), 2.0}) {
        SCOPED_TRACE(factor);
        Tstl stl;
        stl.fontFactor = [factor](const std::string&) { return factor; };
        stl.setSource(file);
        std::string text;
        stl.apply(text, 20, 0);
        const bool has = text.find("percent size") != std::string::npos;
        // NaN compares unequal to 2.0, so this one comparison covers the three factors.
        EXPECT_EQ(has, factor == 2.0);
        if (has) { // 28.5 goes to the even neighbour
            EXPECT_NE(text.find("30000.text.percent size=28\n"), std::string::npos) << text;
        }
    }
}

// The version-4 file in between is a new file of our own in the private temporary folder, gone
// afterwards whether the conversion worked, was refused or failed.
TEST_F(LegacyStyles, TheIntermediateFileIsPrivateAndAlwaysRemoved) {
    // The content does not matter, because the importer installed below never reads the source.
    const std::string stl = home->writeFile("old.stl", "x");
    // Static, so that the importer can reach both variables without a capture.
    static std::vector<std::string> seen;
    static int mode = 0;
    // A static vector keeps its content when the test is repeated within one process, and the size
    // checks below count from zero.
    seen.clear();
    r_microLibrary::legacyStyleImporter = [](const std::string&, const std::string& target) {
        seen.push_back(target);
        std::error_code ec;
        if (!fs::exists(target) || fs::file_size(target, ec) != 0)
            seen.back() += " (not a new empty file)";
        // Mode 0 refuses by returning false, mode 1 writes one style and succeeds, and mode 2
        // throws.
        if (mode == 2)
            throw std::runtime_error("disk full");
        if (mode == 1)
            std::ofstream(target) << "[styles]\n3.name=converted\n";
        return mode == 1;
    };
    for (mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        TmicroLibrary lib;
        EXPECT_NO_THROW(lib.loadfromfile(stl));
        // The four default styles remain after a refusal or an exception; a successful conversion
        // adds its single style to make 5.
        EXPECT_EQ(lib.getcount(), mode == 1 ? 5 : 4);
        // One load calls the importer once, so the list grows by one per round. The check is fatal
        // because back() on an empty vector is undefined.
        ASSERT_EQ(seen.size(), static_cast<std::size_t>(mode + 1));
        const fs::path target = seen.back();
        // parent_path drops the trailing slash that getTempDir returns, so it is added again
        // before comparing.
        EXPECT_EQ(target.parent_path().string() + "/", os->getTempDir());
        EXPECT_FALSE(fs::exists(target));
    }
    // Without the services object the file goes to the platform's private temporary root.
    Tos* saved = os;
    // Takes the services object away for this one load. The pointer is global, so it has to be
    // restored before anything else uses it.
    os = nullptr;
    mode = 1;
    {
        TmicroLibrary lib;
        // Not a fatal assertion, so that a failed load still reaches the line that restores os.
        EXPECT_TRUE(lib.loadfrom3(stl));
    }
    os = saved;
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(fs::path(seen.back()).parent_path().string() + "/", plat::privateTempRoot());
    EXPECT_FALSE(fs::exists(seen.back()));
    r_microLibrary::legacyStyleImporter = nullptr;
    // Of the four loads, the two successful ones add no report; the refused one and the throwing
    // one account for the two. The messages have to name the file the user chose, not the
    // temporary one.
    EXPECT_EQ(reports.size(), 2u);
    for (const std::string& r : reports)
        EXPECT_NE(r.find("old.stl"), std::string::npos) << r;
}

// Random records of every size around the fields: nothing is read past a record or the file (the
// sanitisers watch), and every record converts.
TEST_F(LegacyStyles, RandomRecordsConvertWithoutReadingPastThem) {
    // The fixed seed repeats the same records in each run. The numbers are reduced with % because
    // the output of mt19937 is laid down by the standard, while that of the library's
    // distributions is not.
    std::mt19937 rng(7);
    auto next = [&rng] { return static_cast<uint32_t>(rng()); };
    const std::string file = path("random.stl");
    for (int round = 0; round < 120; ++round) {
        // Every twelfth round takes a size from -299 to 0, the others one from 170 to 289, so both
        // sides of the 180-byte limit are met.
        const int32_t size = round % 12 == 0 ? -static_cast<int32_t>(next() % 300u)
                                             : 170 + static_cast<int32_t>(next() % 120u);
        // Room for three records, at least the 6 header bytes even when the size is 0, and up to
        // 199 spare bytes that may complete a further record or leave a partial one.
        std::string b(static_cast<std::size_t>(std::abs(size)) * 3 + 6 + next() % 200, '\0');
        for (char& c : b)
            c = static_cast<char>(next());
        // The signature and size overwrite the random start; without them the reader would find no
        // records and the loop below would test nothing.
        b[0] = static_cast<char>(0xED);
        b[1] = 0x3C;
        // Stores the size with its lowest byte first: 289 is 0x121 and becomes 21 01 00 00. The
        // unsigned cast gives the shift defined results for negative sizes too.
        for (int k = 0; k < 4; ++k)
            b[static_cast<std::size_t>(2 + k)] =
                static_cast<char>((static_cast<uint32_t>(size) >> (8 * k)) & 0xFF);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << b;
        Tstl stl;
        stl.fontFactor = [](const std::string&) { return 1.0; };
        stl.setSource(file);
        // The header bytes count as part of the first record, so the whole file length is divided.
        // With a size of 180 and 174 spare bytes the file has 720 bytes and holds 4 records, not
        // 3. Testing for sizes below 180 first also avoids a division by zero.
        EXPECT_EQ(stl.getcount(),
                  size < 180 ? 0 : static_cast<int32_t>(b.size() / static_cast<std::size_t>(size)));
        std::string text;
        for (int32_t i = 0; i < stl.getcount(); ++i) {
            // A name comes either from behind the fields, with size - 181 characters at most, or
            // from the field with room for 34. For 289 the bound is 108; up to a size of 215 it
            // stays at 34.
            EXPECT_LE(stl.getname(i).size(), static_cast<std::size_t>(std::max(size - 181, 34)));
            for (int32_t type : {1, 2, 6, 20})
                stl.apply(text, type, i);
        }
    }
}

// Needs no fixture, since it only calls static lookups that take a number and return a word.
TEST(TstyleMan, NamesAlignmentsColoursAndObjectTypes) {
    // These indices differ from the orientation values in the records, where 2 gives "vertical
    // axis follows line" and 4 gives "upright".
    EXPECT_EQ(TstyleMan::alignmentName(0), "upright");
    EXPECT_EQ(TstyleMan::alignmentName(1), "vertical axis follows line");
    EXPECT_EQ(TstyleMan::alignmentName(2), "horizontal axis follows line");
    EXPECT_EQ(TstyleMan::alignmentName(3), "");
    EXPECT_EQ(TstyleMan::alignmentName(-1), "");
    // light cyan (2008) and pale blue (2015) are the same colour: the last one names it.
    EXPECT_EQ(TstyleMan::colourNameFromRGB(0xFFFFDC), "pale blue");
    // Blue sits in the highest of the three bytes, so 0xFF0000 is blue and not red.
    EXPECT_EQ(TstyleMan::colourNameFromRGB(0xFF0000), "blue");
    // A colour without a name comes back as its decimal number, so a style line still has a value
    // to write.
    EXPECT_EQ(TstyleMan::colourNameFromRGB(0x123456), "1193046");
    EXPECT_EQ(TstyleMan::colourNameFromRGB(-1), "-1");
    // The codes have gaps. Values next to valid ones, such as 3, 100 and 102, are included to show
    // that an unknown code gives an empty word and not that of a neighbour.
    const std::vector<std::pair<int32_t, std::string>> types = {
        {0, "empty"},      {1, "point"},     {2, "line"},    {6, "polygon"},
        {14, "range"},     {15, "chart"},    {16, "legend"}, {17, "symbol"},
        {18, "atlas"},     {19, "division"}, {20, "text"},   {53, "compound style"},
        {54, "attribute"}, {101, "header"},  {3, ""},        {-1, ""},
        {100, ""},         {102, ""}};
    for (const auto& [code, word] : types)
        EXPECT_EQ(TstyleMan::ObjectName(code), word) << code;
}

} // namespace
} // namespace qv::Tstl_test
