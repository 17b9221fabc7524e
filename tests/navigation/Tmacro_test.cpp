// The macro language: command names, argument keys, validation and scripts.
#include "navigation/Tmacro.h"

#include "foundation/FoundationFixture.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace qv::Tmacro_test {
namespace {

// Gives each test its own parser on top of the foundation fixture, whose home folder, os settings
// and captured log lines the tests use. A parse leaves its results in the parser: the record
// behind mr, the raw lines, commandStr and the validity flags. The checks read them after the call
// and before the next one overwrites them.
class MacroTest : public test::FoundationFixture {
protected:
    // Shared by all cases of a test's table. A later case can expect a default after an earlier
    // one set the field, as factor 1 after factor 2, so doMacro has to start from a fresh record
    // on each call.
    Tmacro m;
    // Returns the command number and hands the verdict back through valid. The two are
    // independent: a known command with too few arguments keeps its number while valid turns
    // false.
    int32_t parse(const std::vector<std::string>& lines, bool& valid) {
        return m.doMacro(lines, valid);
    }
};

// The static lookup matches the exact lower-case spelling, so "Goto" and the empty string give -1
// just as an unknown name does. Lowering the case is left to doMacro.
TEST_F(MacroTest, CommandNamesAndTheirNumbers) {
    const std::pair<const char*, int32_t> cases[] = {
        {"goto", 1},
        {"redraw", 11},
        {"add marker", 20},
        {"add layer", 45},
        {"load project", 62},
        {"save project", 63},
        {"save screen", 100},
        {"exit", 199},
        {"modify style", 286},
        {"goto map", 140},
        {"tool", 60},
        {"Goto", -1},
        {"", -1},
        {"no such command", -1},
    };
    for (const auto& [name, code] : cases)
        EXPECT_EQ(Tmacro::getMacroCommand(name), code) << name;
}

// Each case is checked in three places: the number returned, the verdict, and the record. Fields
// are filled even when the verdict is false, so "goto map=Harbour" is invalid and still leaves
// "Harbour" in name.
TEST_F(MacroTest, ArgumentsFillTheRecordAndDecideValidity) {
    struct Case {
        std::vector<std::string> lines;
        int32_t code;
        bool valid;
        // May be null for cases where only the number and the verdict matter; the loop tests it
        // before calling, since calling an empty std::function throws.
        std::function<void(const TmacroRec&)> check;
    };
    const Case cases[] = {
        // The command name in any case; argument keys only in lower case.
        {{"Command=Zoom Relative", "factor=2"},
         3,
         true,
         [](const TmacroRec& r) { EXPECT_EQ(r.factor, 2); }},
        {{"command=zoom relative", "Factor=2"},
         3,
         false,
         [](const TmacroRec& r) { EXPECT_EQ(r.factor, 1); }},
        // One-line forms: the name is the command and may carry an argument.
        {{"goto=100,200"},
         1,
         true,
         [](const TmacroRec& r) {
             // The one-line value is cut at its comma into x=100 and y=200, and gotomode becomes
             // 1. A goto given only a scale, further down, leaves gotomode at 0.
             EXPECT_EQ(r.x, 100);
             EXPECT_EQ(r.y, 200);
             EXPECT_EQ(r.gotomode, 1);
         }},
        {{"goto map=Harbour"},
         140,
         false,
         [](const TmacroRec& r) { EXPECT_EQ(r.name, "Harbour"); }},
        {{"redraw=1"}, 11, false, nullptr},
        {{"command=load live layer", "append=yes", "filename=/none/here.dra"},
         50,
         false,
         [](const TmacroRec& r) { EXPECT_TRUE(r.append); }},
        {{"command=add layer", "append=Yes", "hidden=yes"},
         45,
         false,
         [](const TmacroRec& r) {
             // Yes/no values are compared exactly, so "append=Yes" counts as not set. "hidden" is
             // stored inverted: yes clears visible.
             EXPECT_FALSE(r.append);
             EXPECT_FALSE(r.visible);
         }},
        {{"command=add object", "object type=polygon", "xy=1,2 3,4", "xy=5,6", "hole=7,8 9,10",
          "owner=Smith"},
         53,
         true,
         [](const TmacroRec& r) {
             // Both xy lines feed the first ring: two points from "1,2 3,4" and a third from
             // "5,6", hence x 5 at index 2. The hole line opens a second ring with its own two
             // points. "owner=Smith" is no key of an object command, so it is kept whole in files
             // as an attribute line.
             EXPECT_EQ(r.obType, 6);
             ASSERT_EQ(r.xy.size(), 2u);
             EXPECT_EQ(r.xy[0].size(), 3u);
             EXPECT_EQ(r.xy[0][2].x, 5);
             EXPECT_EQ(r.xy[1].size(), 2u);
             EXPECT_EQ(r.files, std::vector<std::string>{"owner=Smith"});
         }},
        {{"command=goto", "hole=1,2", "scale=25000"},
         1,
         true,
         [](const TmacroRec& r) {
             // A hole line given to goto adds no ring. The verdict is still true because the scale
             // alone is enough for this command.
             EXPECT_TRUE(r.xy.empty());
             EXPECT_EQ(r.gotomode, 0);
             EXPECT_EQ(r.scale, 25000);
         }},
        {{"command=amend marker", "name=A", "new name=B", "radius=1,000.5", "dpi=254"},
         21,
         true,
         [](const TmacroRec& r) {
             // "new name" lands in target, leaving name for the marker to be found. The comma in
             // "1,000.5" is dropped before reading, and dpi is stored as pixels per millimetre:
             // 254 / 25.4 = 10.
             EXPECT_EQ(r.target, "B");
             EXPECT_EQ(r.radius, 1000.5);
             EXPECT_DOUBLE_EQ(r.ppmm, 10);
         }},
        {{"command=save markers"}, 24, false, nullptr},
        {{"command=add marker", "x=1", "y=2"}, 20, false, nullptr},
        {{"command=exit"}, 199, true, nullptr},
        {{"command=nonsense", "x=1"}, -1, false, nullptr},
        {{}, -1, false, nullptr},
    };
    for (const Case& c : cases) {
        // Preset to true, so an invalid case passes only if doMacro writes false itself, for the
        // unknown command and the empty list too.
        bool valid = true;
        // Calling front() on an empty vector is undefined, so the case without lines needs a label
        // of its own.
        const std::string what = c.lines.empty() ? "(empty)" : c.lines.front();
        EXPECT_EQ(parse(c.lines, valid), c.code) << what;
        EXPECT_EQ(valid, c.valid) << what;
        // The record repeats the returned number, -1 included, because a handler of onMacro sees
        // only the record.
        EXPECT_EQ(m.mr->command, c.code) << what;
        if (c.check)
            c.check(*m.mr);
    }
}

// Valid checks the command name alone: "save markers" passes here without a filename, although
// doMacro calls the same line invalid. Whether arguments suffice is decided by doMacro.
TEST_F(MacroTest, ValidAsksOnlyForAKnownNameAndValueReadsRawLines) {
    EXPECT_TRUE(m.Valid({"command=save markers"}));
    EXPECT_FALSE(m.Valid({"command=no such"}));
    EXPECT_TRUE(m.Valid({"command=load project", "FileName = /x/p.geo"}));
    // Reads from the lines of the Valid call just before. The key is found despite its capitals,
    // and the blanks around the equals sign are trimmed; an absent key gives an empty string.
    EXPECT_EQ(m.value("filename"), "/x/p.geo");
    EXPECT_EQ(m.value("target"), "");
    // A project file that exists makes "load project" valid.
    const std::string geo = home->writeFile("p.geo", "[Project]\r\n");
    bool valid = false;
    // The verdict depends on the disk here, which is why the file is written first. The same
    // command with ".txt" added names a file that does not exist: the number stays 62 and only
    // valid changes.
    EXPECT_EQ(m.doMacro({"command=load project", "filename=" + geo}, valid), 62);
    EXPECT_TRUE(valid);
    EXPECT_EQ(m.doMacro({"command=load project", "filename=" + geo + ".txt"}, valid), 62);
    EXPECT_FALSE(valid);
}

// RunScript groups lines into commands, parses each and passes its record to onMacro. The command
// that fails validation is still handed over, then the run stops and returns false.
TEST_F(MacroTest, ScriptsHandOverCommandsUpToTheFirstInvalidOne) {
    std::vector<int32_t> handed;
    m.onMacro = [&](TmacroRec& r) { handed.push_back(r.command); };
    // Text from "//" on is cut away, so nothing is left to run and the script counts as
    // successful. A script with no lines at all is a failure instead.
    EXPECT_TRUE(m.RunScript({"// only a comment=1", "//another=2"}));
    EXPECT_TRUE(handed.empty());
    EXPECT_FALSE(m.RunScript({}));

    // A one-line command heads the script; "save markers" without a file is handed over and
    // ends the run.
    EXPECT_FALSE(m.RunScript({"goto=1,2", "// comment=x", "command=add marker", "x=1", "y//north=2",
                              "name=A", "command=save markers", "command=exit"}));
    // In "y//north=2" the comment swallows the value, so the marker has no y and is invalid. It is
    // handed over as 20 and ends the run there, before "save markers" is reached.
    EXPECT_EQ(handed, (std::vector<int32_t>{1, 20}));
    handed.clear();
    EXPECT_FALSE(m.RunScript({"goto=1,2", "command=add marker", "x=1", "y=2", "name=A",
                              "command=save markers", "command=exit"}));
    // With y=2 the marker is valid and the run goes on to "save markers", which lacks a filename:
    // 24 is the last number handed over and exit (199) never arrives.
    EXPECT_EQ(handed, (std::vector<int32_t>{1, 20, 24}));

    handed.clear();
    // The byte order mark has to be stripped, or the first key would not read as "command". The
    // literal is split because the c of "command" is a hex digit and would be taken into the \xBF
    // escape.
    const std::string file = home->writeFile("s.script", "\xEF\xBB\xBF"
                                                         "command=exit\r\n");
    EXPECT_TRUE(m.RunScriptFile(file));
    EXPECT_EQ(handed, std::vector<int32_t>{199});
    EXPECT_FALSE(m.RunScriptFile(file + ".missing"));
}

// Covers a UTF-16 file with its mark and an unmarked file whose bytes are not valid UTF-8. Both
// must come out as UTF-8 lines without their line endings.
TEST_F(MacroTest, ScriptFilesAreReadByTheirByteOrderMark) {
    std::string utf16 = "\xFF\xFE";
    // Widens the ASCII characters by adding a zero high byte after each, which is little-endian
    // order. The two UTF-8 bytes of the last letter are 0x80 or above and are skipped, since they
    // are not UTF-16 units.
    for (char c : std::string("command=goto\r\nname=Caf\xC3\xA9"))
        if (static_cast<unsigned char>(c) < 0x80) {
            utf16 += c;
            utf16 += '\0';
        }
    // The skipped letter U+00E9 is added by hand, low byte first.
    utf16 += "\xE9";
    utf16 += '\0';
    std::vector<std::string> lines;
    ASSERT_TRUE(Tmacro::readScriptLines(home->writeFile("u.script", utf16), lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"command=goto", "name=Caf\xC3\xA9"}));
    // A lone 0xE9 before a newline cannot be UTF-8, so it is read as a single-byte character. The
    // same vector is passed again and ends with one line, so readScriptLines replaces its contents
    // instead of appending, and the final newline adds no empty line.
    ASSERT_TRUE(Tmacro::readScriptLines(home->writeFile("a.script", "name=Caf\xE9\n"), lines));
    EXPECT_EQ(lines, std::vector<std::string>{"name=Caf\xC3\xA9"});
}

// Checks the table in both directions and then through the parser. Going from number to name works
// only while no two different names share a number, which a new entry must respect.
TEST_F(MacroTest, EveryCommandNameHasItsNumber) {
    // The whole table as the language's users know it; "exit" stands twice.
    const std::pair<const char*, int32_t> names[] = {
        {"goto", 1},
        {"zoom relative", 3},
        {"pan right", 4},
        {"pan up", 5},
        {"redraw", 11},
        {"refresh", 12},
        {"add marker", 20},
        {"amend marker", 21},
        {"delete marker", 22},
        {"save markers", 24},
        {"show markers", 25},
        {"hide markers", 26},
        {"markers to line", 27},
        {"markers to polygon", 28},
        {"load markers", 29},
        {"move layer up", 40},
        {"move layer down", 41},
        {"hide layer", 42},
        {"show layer", 43},
        {"remove layer", 44},
        {"add layer", 45},
        {"modify layer", 46},
        {"move layer to live layer", 47},
        {"append layer to live layer", 48},
        {"load live layer", 50},
        {"save live layer", 51},
        {"clear live layer", 52},
        {"add object", 53},
        {"modify object", 54},
        {"delete object", 55},
        {"select", 61},
        {"load project", 62},
        {"save project", 63},
        {"save screen", 100},
        {"print", 101},
        {"load template", 102},
        {"new project", 180},
        {"exit", 199},
        {"exit", 199},
        {"modify style", 286},
        {"goto id", 113},
        {"goto location", 114},
        {"zoom", 111},
        {"track", 110},
        {"gps", 109},
        {"restore", 112},
        {"clear results", 115},
        {"add vertex", 116},
        {"tool", 60},
        {"reenter map", 117},
        {"media", 118},
        {"action script", 120},
        {"layer set up", 121},
        {"edit styles", 122},
        {"edit database", 123},
        {"web site", 124},
        {"launch program", 125},
        {"bring to front", 126},
        {"convert file", 290},
        {"get calibration", 291},
        {"rename project", 183},
        {"rename layer", 136},
        {"toggle layer", 138},
        {"goto map", 140},
        {"delete map", 141},
        {"new map", 142},
        {"rename map", 143},
        {"import attributes", 280},
        {"export attributes", 281},
        {"inherit attributes", 282},
        {"add attribute", 283},
        {"delete attribute", 284},
        {"set attribute", 285},
        {"add location", 155},
        {"delete location", 156},
        {"open styles", 190},
        {"close styles", 191},
        {"edit style", 192},
        {"show note", 149},
        {"draw to bitmap", 163},
    };
    // The count includes the repeated exit, so a name added to the list above needs this number
    // raised as well.
    EXPECT_EQ(std::size(names), 80u) << "79 names, exit written twice";
    for (const auto& [name, code] : names) {
        EXPECT_EQ(Tmacro::getMacroCommand(name), code) << name;
        EXPECT_EQ(Tmacro::getMacroName(code), name) << code;
        // Looked up exactly: no other case, no blanks around.
        std::string upper = name;
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
        EXPECT_EQ(Tmacro::getMacroCommand(upper), -1) << upper;
        EXPECT_EQ(Tmacro::getMacroCommand(std::string(name) + " "), -1) << name;
        // The parser lowers the command name, in either form.
        bool valid = false;
        EXPECT_EQ(m.doMacro({"Command=" + upper}, valid), code) << upper;
        // commandStr keeps the lowered name, so "Command=Goto" leaves "goto" here.
        EXPECT_EQ(m.commandStr, name);
    }
}

// Sends one argument line at a time behind "command=modify layer", which shows that these keys are
// read whether or not the command has a use for them.
TEST_F(MacroTest, EachArgumentKeyFillsItsField) {
    // A mask file is taken into the record only if it exists, so one is created; the same path
    // with ".no" added leaves maskfile empty.
    const std::string maskFile = home->writeFile("mask.dra", "x");
    const std::string folder = home->path();
    struct Case {
        const char* name;
        std::string line;
        // The parser is passed along with the record because validx and validy belong to Tmacro
        // and not to TmacroRec.
        std::function<void(const TmacroRec&, const Tmacro&)> check;
    };
    // Several keys share a field: "min scale" and "margin" fill minscale, "printer" and "target"
    // fill target, "range" goes to radius and "source" to filename. Only the first equals sign
    // splits a line, so "criteria=caption=LIKE a" keeps "caption=LIKE a". A file key needs the
    // blank after "file", so "files" is ignored. A colour puts red in the lowest byte: 255,0,0
    // becomes 255.
    const Case cases[] = {
        {"goto map", "goto map=Harbour", [](auto& r, auto&) { EXPECT_EQ(r.name, "Harbour"); }},
        {"table", "table=Roads", [](auto& r, auto&) { EXPECT_EQ(r.name, "Roads"); }},
        {"caption", "caption=Quay", [](auto& r, auto&) { EXPECT_EQ(r.name, "Quay"); }},
        {"long and lat", "long=-1.5",
         [](auto& r, auto& parser) {
             // Longitude marks only the x half as read and latitude only the y half, so a position
             // with one of them missing can be told from a complete one.
             EXPECT_EQ(r.Long, -1.5);
             EXPECT_TRUE(parser.validx);
             EXPECT_FALSE(parser.validy);
         }},
        {"lat", "lat=52.25",
         [](auto& r, auto& parser) {
             EXPECT_EQ(r.lat, 52.25);
             EXPECT_TRUE(parser.validy);
         }},
        {"min scale", "min scale=50000", [](auto& r, auto&) { EXPECT_EQ(r.minscale, 50000); }},
        {"margin", "margin=20", [](auto& r, auto&) { EXPECT_EQ(r.minscale, 20); }},
        {"drop in", "drop in=2500", [](auto& r, auto&) { EXPECT_EQ(r.dropin, 2500); }},
        {"drop out", "drop out=1,000,000", [](auto& r, auto&) { EXPECT_EQ(r.dropout, 1e6); }},
        {"width", "width=640", [](auto& r, auto&) { EXPECT_EQ(r.width, 640); }},
        {"height", "height=x", [](auto& r, auto&) { EXPECT_EQ(r.height, 0); }},
        {"source", "source=/a/b.dra", [](auto& r, auto&) { EXPECT_EQ(r.filename, "/a/b.dra"); }},
        {"printer", "printer=Office", [](auto& r, auto&) { EXPECT_EQ(r.target, "Office"); }},
        {"target", "target=/a/c.dra", [](auto& r, auto&) { EXPECT_EQ(r.target, "/a/c.dra"); }},
        {"criteria", "criteria=caption=LIKE a",
         [](auto& r, auto&) { EXPECT_EQ(r.criteria, "caption=LIKE a"); }},
        {"file keys", "file 1=a.dra",
         [](auto& r, auto&) { EXPECT_EQ(r.files, std::vector<std::string>{"a.dra"}); }},
        {"file without blank", "files=a.dra", [](auto& r, auto&) { EXPECT_TRUE(r.files.empty()); }},
        {"layer", "layer=Roads", [](auto& r, auto&) { EXPECT_EQ(r.layername, "Roads"); }},
        {"data", "data=owner:Smith", [](auto& r, auto&) { EXPECT_EQ(r.datastr, "owner:Smith"); }},
        {"external data", "external data=file=x.csv",
         [](auto& r, auto&) { EXPECT_EQ(r.datastr, "file=x.csv"); }},
        {"attributes", "attributes=a", [](auto& r, auto&) { EXPECT_EQ(r.datastr, "a"); }},
        {"opacity", "opacity=40", [](auto& r, auto&) { EXPECT_EQ(r.opacity, 40); }},
        {"mask file there", "mask file=" + maskFile,
         [&](auto& r, auto&) { EXPECT_EQ(r.maskfile, maskFile); }},
        {"mask file missing", "mask file=" + maskFile + ".no",
         [](auto& r, auto&) { EXPECT_EQ(r.maskfile, ""); }},
        {"mask inside grey", "mask inside grey=yes",
         [](auto& r, auto&) { EXPECT_TRUE(r.maskInsideGrey); }},
        {"mask outside grey", "mask outside grey=Yes",
         [](auto& r, auto&) { EXPECT_FALSE(r.maskOutsideGrey); }},
        {"mask outside", "mask outside=30", [](auto& r, auto&) { EXPECT_EQ(r.maskOutside, 30); }},
        {"colour", "colour=255,0,0", [](auto& r, auto&) { EXPECT_EQ(r.colour, 255u); }},
        {"styles", "styles=option=1", [](auto& r, auto&) { EXPECT_EQ(r.styleStr, "option=1"); }},
        {"only selected", "only selected=yes", [](auto& r, auto&) { EXPECT_TRUE(r.onlySelected); }},
        {"range", "range=12.5", [](auto& r, auto&) { EXPECT_EQ(r.radius, 12.5); }},
        {"directory gets a separator", "directory=" + folder + "maps",
         [&](auto& r, auto&) { EXPECT_EQ(r.dir, folder + "maps/"); }},
        {"directory with backslashes", "directory=maps\\old\\",
         [](auto& r, auto&) { EXPECT_EQ(r.dir, "maps/old/"); }},
        {"key in capitals", "Layer=Roads", [](auto& r, auto&) { EXPECT_EQ(r.layername, ""); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool valid = false;
        m.doMacro({"command=modify layer", c.line}, valid);
        c.check(*m.mr, m);
        // The command line itself is not part of raw. An argument line stays there unchanged even
        // when its key was not recognised, as with "Layer=Roads".
        EXPECT_EQ(m.raw, std::vector<std::string>{c.line});
    }
    // The object keys: "object type" and "criteria"; every other line is an attribute line,
    // "layer" and "filename" included.
    bool valid = false;
    m.doMacro({"command=modify object", "object type=line", "criteria=caption=A", "layer=Roads",
               "filename=x.dra", "Owner = Smith"},
              valid);
    EXPECT_EQ(m.mr->obType, 2);
    EXPECT_EQ(m.mr->criteria, "caption=A");
    EXPECT_EQ(m.mr->layername, "");
    // Attribute lines keep their order, their capitals and the blanks around the equals sign, so
    // whoever reads files has to do the splitting.
    EXPECT_EQ(m.mr->files,
              (std::vector<std::string>{"layer=Roads", "filename=x.dra", "Owner = Smith"}));
    m.doMacro({"command=add object", "object type=Polygon", "object type=point"}, valid);
    EXPECT_EQ(m.mr->obType, 1) << "an unknown word leaves the type as it was";
    // Zero is also the starting value, so this shows that the 1 from the call before did not carry
    // over into the new record.
    m.doMacro({"command=add object", "object type=circle"}, valid);
    EXPECT_EQ(m.mr->obType, 0);
}

TEST_F(MacroTest, GotoReadsItsNumbersInTheUsersFormatAndTheRestWithAPoint) {
    // A user who writes "1.234,5" for one thousand two hundred and thirty-four and a half.
    os->UKformatDecimals = false;
    // With a comma for decimals and a point for thousands, "1.234" means 1234 to this user, while
    // a reader that expects a decimal point gets 1.234. The values below are chosen so that the
    // two readings differ.
    os->decimalseparator = ",";
    os->thousandseparator = ".";
    bool valid = false;
    // The goto value's first comma parts x from y: x reads "1.234" in the user's format.
    m.doMacro({"goto=1.234,5"}, valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(m.mr->x, 1234);
    EXPECT_EQ(m.mr->y, 5);
    // Every other number reads with a point, commas dropped.
    m.doMacro({"command=goto", "x=1.5", "y=2,000", "scale=1.234"}, valid);
    // The user's format would drop the point as a thousands separator and give 15. The separate x
    // key must therefore not use the conversion that the one-line goto value uses.
    EXPECT_EQ(m.mr->x, 1.5);
    EXPECT_EQ(m.mr->y, 2000);
    EXPECT_EQ(m.mr->scale, 1.234);
}

// 1e999 is beyond the range of a double, about 1.8e308, and would become infinity. Such a number,
// like the words "nan" and "inf", counts as not given, so the command fails as if the argument
// were missing.
TEST_F(MacroTest, NumbersThatAreNotFiniteDoNotRead) {
    struct Case {
        std::vector<std::string> lines;
        bool valid;
    };
    const Case cases[] = {
        {{"command=goto", "x=1e999", "y=2"}, false},
        {{"command=goto", "x=1", "y=-1e400"}, false},
        {{"goto=1e999,2"}, false},
        {{"command=goto", "x=1", "y=2"}, true},
        {{"command=zoom relative", "factor=1e999"}, false},
        {{"command=pan up", "pan=-1e999"}, false},
        {{"command=pan up", "pan=-10"}, true},
        {{"command=add marker", "x=1", "y=nan", "name=A"}, false},
        {{"command=add marker", "long=inf", "lat=1", "name=A"}, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so a call that leaves valid untouched fails
        // in either direction.
        bool valid = !c.valid;
        m.doMacro(c.lines, valid);
        EXPECT_EQ(valid, c.valid) << c.lines.back();
        // The record must hold finite values after a refused command too, because RunScript hands
        // the refused record to onMacro.
        EXPECT_TRUE(std::isfinite(m.mr->x) && std::isfinite(m.mr->y) &&
                    std::isfinite(m.mr->factor) && std::isfinite(m.mr->pan))
            << c.lines.back();
    }
    bool valid = false;
    // None of the three values reads, so the fields stay 0. A goto with no position and no usable
    // scale has nothing to go to, hence the false verdict.
    m.doMacro({"command=goto", "scale=1e999", "dpi=1e999", "radius=1e999"}, valid);
    EXPECT_EQ(m.mr->scale, 0);
    EXPECT_EQ(m.mr->ppmm, 0);
    EXPECT_EQ(m.mr->radius, 0);
    EXPECT_FALSE(valid);
    m.doMacro({"command=add object", "object type=point", "xy=1,2 inf,3 4,5"}, valid);
    // Stops the test if the ring is missing, since the next line indexes into it. Only the point
    // with the infinite x is dropped: "1,2 inf,3 4,5" leaves 1,2 and 4,5.
    ASSERT_EQ(m.mr->xy.size(), 1u);
    EXPECT_EQ(m.mr->xy[0], (Txyvalues{{1, 2}, {4, 5}}));
}

// Puts the verdict rules side by side, mostly one passing and one failing case per rule. The rules
// that look at the disk need the files created first; save targets need not exist.
TEST_F(MacroTest, TheValidityRuleOfEachNumber) {
    const std::string file = home->writeFile("m.dra", "x");
    const std::string geo = home->writeFile("p.geo", "[Project]\r\n");
    const std::string dir = home->path();
    const std::string out = dir + "out.png";
    struct Case {
        std::vector<std::string> lines;
        bool valid;
    };
    // The picture limit applies to the product of the sides: 16384 x 16384 = 268,435,456 passes,
    // one column more does not. Loading needs an existing file, and a folder is refused. A project
    // must also end in .geo and be given as "filename", since "source" is not accepted. For "add
    // layer" a directory counts only together with a file key, and only if it exists.
    const Case cases[] = {
        {{"command=goto"}, false},
        {{"command=goto", "scale=1000"}, true},
        {{"command=goto", "x=1"}, false},
        {{"command=goto", "data=a:b"}, true},
        {{"command=goto", "criteria=caption=A"}, true},
        {{"command=goto", "layer=L"}, true},
        {{"command=zoom relative", "factor=0"}, false},
        {{"command=zoom relative", "factor=-2"}, false},
        {{"command=pan right", "pan=x"}, false},
        {{"command=pan right", "pan=5"}, true},
        {{"command=add marker", "x=1", "y=2", "name=A"}, true},
        {{"command=amend marker"}, false},
        {{"command=amend marker", "name=A"}, true},
        {{"command=delete marker"}, true},
        {{"command=show markers"}, true},
        {{"command=hide markers"}, true},
        {{"command=markers to line"}, true},
        {{"command=markers to polygon"}, true},
        {{"command=clear live layer"}, true},
        {{"command=add object"}, true},
        {{"command=modify object"}, true},
        {{"command=delete object"}, true},
        {{"command=exit"}, true},
        {{"command=save markers", "filename=" + dir + "m.txt"}, true},
        {{"command=save live layer"}, false},
        {{"command=save live layer", "filename=" + dir + "l.dra"}, true},
        {{"command=save screen", "filename=" + out}, true},
        {{"command=save screen", "filename=" + out, "width=-1"}, false},
        {{"command=save screen", "filename=" + out, "height=-600"}, false},
        {{"command=save screen", "filename=" + out, "width=16384", "height=16384"}, true},
        {{"command=save screen", "filename=" + out, "width=16385", "height=16384"}, false},
        {{"command=print"}, true},
        {{"command=print", "width=-10"}, false},
        {{"command=print", "width=300000000"}, false},
        {{"command=load markers", "filename=" + file}, true},
        {{"command=load markers", "filename=" + file + "x"}, false},
        {{"command=load live layer", "filename=" + file}, true},
        {{"command=load live layer", "filename=" + dir}, false},
        {{"command=load template", "filename=" + file}, true},
        {{"command=move layer up", "layer=L"}, true},
        {{"command=move layer down"}, false},
        {{"command=hide layer", "layer=L"}, true},
        {{"command=show layer", "layer=L"}, true},
        {{"command=remove layer"}, false},
        {{"command=modify layer", "layer=L"}, true},
        {{"command=move layer to live layer", "layer=L"}, true},
        {{"command=append layer to live layer"}, false},
        {{"command=add layer", "filename=" + file}, true},
        {{"command=add layer", "directory=" + dir}, false},
        {{"command=add layer", "directory=" + dir, "file 1=m.dra"}, true},
        {{"command=add layer", "directory=" + dir + "none", "file 1=m.dra"}, false},
        {{"command=load project", "filename=" + geo}, true},
        {{"command=load project", "filename=" + file}, false},
        {{"command=load project", "source=" + geo}, false},
        {{"command=convert file", "source=" + file, "target=x"}, true},
        {{"command=convert file", "source=" + file}, false},
        // Commands without a rule are never valid.
        {{"command=redraw"}, false},
        {{"command=save project"}, false},
        {{"command=select", "criteria=caption=A"}, false},
        {{"command=new project"}, false},
    };
    for (const Case& c : cases) {
        // Preset to the wrong answer, so the check proves that doMacro set the verdict.
        bool valid = !c.valid;
        std::string what;
        for (const std::string& l : c.lines)
            what += l + " ";
        m.doMacro(c.lines, valid);
        EXPECT_EQ(valid, c.valid) << what;
    }
}

TEST_F(MacroTest, FilesInEveryEncodingReadTheSameText) {
    // "goto map=Café £5" in each encoding a script may come in.
    const std::string text = "command=goto\r\nname=Caf\xC3\xA9 \xC2\xA3"
                             "5\r\n";
    // Builds the UTF-16 bytes with the mark that announces their order. Each unit is split into
    // low and high byte and written low first for little-endian, high first otherwise: the letter
    // U+00E9 becomes E9 00 or 00 E9.
    auto utf16 = [&](bool little) {
        std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
        for (char16_t u : std::u16string(u"command=goto\r\nname=Caf\u00E9 \u00A35\r\n")) {
            const char lo = static_cast<char>(u & 0xFF);
            const char hi = static_cast<char>(u >> 8);
            out += little ? lo : hi;
            out += little ? hi : lo;
        }
        return out;
    };
    // Two entries have no mark and are told apart by content: the UTF-8 bytes form valid
    // sequences, while 0xE9 followed by a blank does not and is read as cp1252. The literals break
    // before the 5, which would otherwise extend the hex escape.
    const std::pair<const char*, std::string> files[] = {
        {"utf8 bom", "\xEF\xBB\xBF" + text},
        {"utf8", text},
        {"cp1252", "command=goto\r\nname=Caf\xE9 \xA3"
                   "5\r\n"},
        {"utf16le", utf16(true)},
        {"utf16be", utf16(false)},
    };
    for (const auto& [name, bytes] : files) {
        std::vector<std::string> lines;
        ASSERT_TRUE(
            Tmacro::readScriptLines(home->writeFile(std::string(name) + ".script", bytes), lines))
            << name;
        EXPECT_EQ(lines, (std::vector<std::string>{"command=goto", "name=Caf\xC3\xA9 \xC2\xA3"
                                                                   "5"}))
            << name;
    }
}

TEST_F(MacroTest, OnlyRegularFilesOfBoundedSizeAreReadAsScripts) {
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. A reader
    // that opened it that way would hang the test instead of failing it.
    const std::string fifo = home->path() + "pipe.script";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = home->path() + "big.script";
    {
        // The inner block closes the stream, so the line is on disk before resize_file sets the
        // size. A late flush would write into the resized file.
        std::ofstream f(big);
        f << "command=exit\n";
    }
    // The file grows with zero bytes to one byte over the limit, while the second file is set to
    // exactly the limit and must still be read.
    std::filesystem::resize_file(big, Tmacro::kMaxScriptBytes + 1);
    const std::string justFits = home->path() + "fits.script";
    {
        std::ofstream f(justFits);
        f << "command=exit\n";
    }
    std::filesystem::resize_file(justFits, Tmacro::kMaxScriptBytes);
    struct Case {
        std::string file;
        bool reads;
        const char* why;
    };
    const Case cases[] = {
        {fifo, false, "not a regular file"},
        {home->path(), false, "not a regular file"},
        {"/dev/zero", false, "not a regular file"},
        {big, false, "larger than 16 MiB"},
        {justFits, true, ""},
        {home->path() + "none.script", false, "cannot open"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        std::string why;
        EXPECT_EQ(Tmacro::readScriptLines(c.file, lines, &why), c.reads) << c.file;
        // The accepted file has an empty reason, and searching for an empty string succeeds at
        // position 0, so that case puts no condition on why.
        EXPECT_NE(why.find(c.why), std::string::npos) << c.file << ": " << why;
    }
    // A run over such a file fails and says why; the batch of another program runs nothing.
    std::vector<int32_t> handed;
    m.onMacro = [&](TmacroRec& r) { handed.push_back(r.command); };
    // The reason reaches the caller through lastError and also the log, and no command may have
    // been handed over.
    EXPECT_FALSE(m.RunScriptFile(fifo));
    EXPECT_NE(m.lastError.find("not a regular file"), std::string::npos);
    EXPECT_TRUE(logged("not a regular file"));
    EXPECT_TRUE(handed.empty());
    // Clears the message left by the run above, so the next log check can be met only by
    // batchLines.
    logLines.clear();
    EXPECT_EQ(Tmacro::batchLines(fifo), std::vector<std::string>{});
    EXPECT_TRUE(logged("macro batch: \"" + fifo + "\" is not a regular file"));
    EXPECT_EQ(Tmacro::batchLines("/dev/zero"), std::vector<std::string>{});
}

// splitBatch starts a new group at each line beginning with lower-case "command=". Lines before
// the first one form a group of their own, and unlike RunScript it leaves comment lines in.
TEST_F(MacroTest, BatchesAreCutAtLowerCaseCommandLines) {
    using Groups = std::vector<std::vector<std::string>>;
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        Groups groups;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"lines before the first command",
         {"goto=1,2", "command=redraw"},
         {{"goto=1,2"}, {"command=redraw"}}},
        {"capitals do not cut",
         {"command=goto", "Command=redraw", "x=1"},
         {{"command=goto", "Command=redraw", "x=1"}}},
        {"empty lines dropped, comments kept",
         {"", "command=goto", "", "// note", "x=1", "command=exit"},
         {{"command=goto", "// note", "x=1"}, {"command=exit"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tmacro::splitBatch(c.lines), c.groups) << c.name;
    const std::string script = home->writeFile("b.script", "command=exit\r\n\r\ncommand=redraw");
    // The argument is the path of a script here and the file's lines come back, with the blank one
    // kept; dropping blanks is the job of splitBatch.
    EXPECT_EQ(Tmacro::batchLines(script),
              (std::vector<std::string>{"command=exit", "", "command=redraw"}));
    // The argument can also be the batch itself, separated by commas. Quotes protect the comma
    // inside "/a,b.dra" and are removed, and two commas in a row give an empty entry.
    EXPECT_EQ(Tmacro::batchLines("command=add layer,\"filename=/a,b.dra\",,x=1"),
              (std::vector<std::string>{"command=add layer", "filename=/a,b.dra", "", "x=1"}));
}

TEST_F(MacroTest, AScriptRunFromInsideARunIsRefused) {
    // A second parser object, so the refusal shows that the running state is shared between
    // parsers and not kept in each one.
    Tmacro inner;
    std::vector<int32_t> handed;
    // Starts as true so that the later check for false proves the handler ran and the inner call
    // was refused.
    bool nested = true;
    m.onMacro = [&](TmacroRec& r) {
        handed.push_back(r.command);
        // A command of the running script that would run another script.
        nested = inner.RunScript({"command=exit"});
    };
    // Adds 1000 so that commands of the inner script can be told from those of the outer one: an
    // exit is 199 from m and 1199 from inner.
    inner.onMacro = [&](TmacroRec& r) { handed.push_back(1000 + r.command); };
    // The refused inner script does not disturb the outer run, which still finishes with success.
    EXPECT_TRUE(m.RunScript({"command=exit"}));
    EXPECT_FALSE(nested);
    EXPECT_EQ(inner.lastError, "a script is already running");
    EXPECT_EQ(handed, std::vector<int32_t>{199});
    // Once the run is over another one starts.
    EXPECT_TRUE(inner.RunScript({"command=exit"}));
    EXPECT_EQ(handed, (std::vector<int32_t>{199, 1199}));
}

TEST_F(MacroTest, ALongScriptRunsInLinearTime) {
    // Each command takes three lines and is a valid goto, so the run never stops early and 100000
    // commands make 300000 lines.
    auto script = [](int32_t n) {
        std::vector<std::string> lines;
        for (int32_t i = 0; i < n; ++i) {
            lines.push_back("command=goto");
            lines.push_back("x=" + std::to_string(i));
            lines.push_back("y=1");
        }
        return lines;
    };
    int32_t handed = 0;
    m.onMacro = [&](TmacroRec&) { ++handed; };
    const auto small = script(25000);
    const auto large = script(100000);
    auto measure = [&](const std::vector<std::string>& lines) {
        // The returned closure refers to the script instead of copying it, so small and large have
        // to outlive the measurement. It resets handed each time because it may be called more
        // than once.
        return [&] {
            handed = 0;
            const double t = test::cpuSeconds([&] { EXPECT_TRUE(m.RunScript(lines)); });
            // Dividing by three gives the number of commands. Without this check a run that
            // stopped early would look fast and pass the time comparison.
            EXPECT_EQ(static_cast<std::size_t>(handed), lines.size() / 3);
            return t;
        };
    };
    // Four times the commands: about four times the time, far from the sixteen of a square.
    test::expectRatioBelow(measure(small), measure(large), 8.0, 3, "script of 100 000 commands");
}

} // namespace
} // namespace qv::Tmacro_test
