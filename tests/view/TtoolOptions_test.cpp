/*
 * Checks how tool settings are read from and written to ini text held in memory. Each test builds
 * a TQVini with iniOf and then asks for values by key name, while toolKey and toolKeys give the
 * section and kind behind a name. Outcomes are kept apart: a missing key gives a default, which
 * may depend on the reader, and a stored but unreadable number gives 0. selectLineRange differs,
 * falling back to 25 in both situations. Writes are checked by reading the same object back.
 */
#include "foundation/TQVini.h"
#include "view/TtoolOptions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::test::TtoolOptions_test {
namespace {

// The bytes go straight to the TQVini constructor, so no test here needs a file on disk. Empty
// text holds no keys, which makes the reads fall back to their defaults.
TQVini iniOf(const std::string& text) {
    return TQVini(std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(ToolKeys, AnEmptyFileGivesThePalettesDefaultsAndTheOperationsTheirOwn) {
    const TQVini ini = iniOf("");
    // The same missing key can have two defaults: a call without a reader gets the palette's, one
    // with this reader the operations'. For "area" that is 103 against 102.
    constexpr TtoolReader ops = TtoolReader::operations;
    EXPECT_EQ(toolInt(ini, "linear"), 2) << "metre";
    EXPECT_EQ(toolInt(ini, "area"), 103) << "the tape shows square metres";
    EXPECT_EQ(toolInt(ini, "area", ops), 102) << "the rest of the program hectares";
    EXPECT_EQ(toolInt(ini, "decplaces"), 2);
    EXPECT_EQ(toolInt(ini, "area decplaces"), 2);
    EXPECT_EQ(toolReal(ini, "grid"), 5);
    EXPECT_EQ(toolReal(ini, "cursor circle"), 10);
    for (const char* kind : {"add", "erase", "modify"}) {
        EXPECT_EQ(toolReal(ini, std::string(kind) + " brush diameter"), 40) << kind;
        EXPECT_FALSE(toolYes(ini, std::string(kind) + " brush in metres")) << kind;
        EXPECT_EQ(toolInt(ini, std::string(kind) + " brush shape"), 0) << kind << ": circular";
    }
    EXPECT_EQ(toolReal(ini, "cutter width"), 0);
    EXPECT_EQ(toolInt(ini, "cutter mode"), 2) << "merge buffer segments";
    EXPECT_EQ(toolReal(ini, "select buffer range"), 25);
    EXPECT_EQ(toolText(ini, "query layers"), "live layer");
    EXPECT_EQ(toolText(ini, "picker"), "");
    EXPECT_TRUE(toolYes(ini, "retain cutter islands"));
    EXPECT_FALSE(toolYes(ini, "retain cutter islands", ops));
    EXPECT_EQ(toolCardinal(ini, "line uid"), 0u);
    EXPECT_EQ(toolCardinal(ini, "line uid", ops), 1000000000u);

    // Every check box of the palette starts off but "retain islands formed by cutting"; the
    // object menu's dialogs keep their own two "yes" answers and the text tool sizes itself.
    const std::set<std::string> onByDefault = {"retain cutter islands", "text autosize",
                                               "retain original polygons", "absorb slivers"};
    // insert() returns false as its second member when the name is already there, so a key listed
    // twice fails by name.
    std::set<std::string> seen;
    for (const TtoolKey& k : toolKeys()) {
        EXPECT_TRUE(seen.insert(std::string(k.name)).second) << "twice: " << k.name;
        EXPECT_TRUE(k.section == "units" || k.section == "options") << k.name;
        if (k.kind == TtoolKeyKind::yesNo) {
            EXPECT_EQ(toolYes(ini, k.name), onByDefault.count(std::string(k.name)) == 1) << k.name;
        }
    }
}

TEST(ToolKeys, AStoredNumberThatCannotBeReadReadsZeroNotTheDefault) {
    struct Case {
        const char* line;
        const char* key;
    };
    // The defaults of these keys are not 0 (5 for grid, 2 for cutter mode, 40 for the brush), so a
    // result of 0 shows that the stored text was seen and not replaced by the default.
    for (const Case c :
         {Case{"grid=abc", "grid"}, Case{"grid=1e999", "grid"}, Case{"grid=nan", "grid"},
          Case{"cursor circle=", "cursor circle"}, Case{"cutter mode=x", "cutter mode"},
          Case{"add brush diameter=inf", "add brush diameter"}}) {
        const TQVini ini = iniOf(std::string("[options]\n") + c.line + "\n");
        const TtoolKey& k = toolKey(c.key);
        if (k.kind == TtoolKeyKind::real)
            EXPECT_EQ(toolReal(ini, c.key), 0) << c.line;
        else
            EXPECT_EQ(toolInt(ini, c.key), 0) << c.line;
    }
    // Neither a sign nor trailing letters are accepted: -3 does not wrap to a huge unsigned
    // number, and 12x does not read as 12.
    const TQVini uid = iniOf("[options]\npoint uid=-3\ntext uid=12x\n");
    EXPECT_EQ(toolCardinal(uid, "point uid", TtoolReader::operations), 0u);
    EXPECT_EQ(toolCardinal(uid, "text uid", TtoolReader::operations), 0u);

    // The operations' reader sees the same: a grid of 0 is chosen from the scale.
    TtoolOptions o;
    o.read(iniOf("[options]\ngrid=abc\nsnap to grid=yes\n"));
    EXPECT_EQ(o.grid, 0);
    EXPECT_EQ(o.snapGrid(), -1);
}

// The select tool, its palette panel and the criteria page read the line query range alike: what a
// hand-edited file holds that is no usable range reads as the tool's default of 25 metres.
TEST(ToolKeys, TheLineQueryRangeReadsOneWayForEveryone) {
    struct Case {
        const char* name;
        const char* file;
        double range;
    };
    // A stored 0 is a usable range and stays 0, so the fallback has to look for negative or
    // non-finite values and not for zero.
    const Case cases[] = {
        {"no key", "[options]\r\n", 25},
        {"a number", "[options]\r\nselect buffer range=12.5\r\n", 12.5},
        {"nought", "[options]\r\nselect buffer range=0\r\n", 0},
        {"thousands comma", "[options]\r\nselect buffer range=1,000\r\n", 1000},
        {"negative", "[options]\r\nselect buffer range=-5\r\n", 25},
        {"not a number", "[options]\r\nselect buffer range=abc\r\n", 25},
        {"infinite", "[options]\r\nselect buffer range=1e999\r\n", 25},
        {"empty", "[options]\r\nselect buffer range=\r\n", 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TQVini ini = iniOf(c.file);
        EXPECT_EQ(selectLineRange(&ini), c.range);
    }
    EXPECT_EQ(selectLineRange(nullptr), 25) << "no file";
}

TEST(ToolKeys, WritesGoToTheKeysSectionAndANumberThatIsNotFiniteIsNeverWritten) {
    TQVini ini = iniOf("[options]\ngrid=7\n");
    writeToolInt(ini, "linear", 56);
    writeToolYes(ini, "snap to grid", true);
    EXPECT_TRUE(writeToolReal(ini, "cursor circle", 2.5));
    EXPECT_EQ(ini.readString("units", "linear", ""), "56");
    EXPECT_EQ(ini.readString("options", "snap to grid", ""), "yes");
    // Only the first three characters are compared, which leaves the number of decimals written
    // open.
    EXPECT_EQ(ini.readString("options", "cursor circle", "").substr(0, 3), "2.5");
    for (const double bad :
         {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
          std::numeric_limits<double>::quiet_NaN()}) {
        // The refusal must leave the old entry alone: grid still reads 7, neither 0 nor its
        // default of 5.
        EXPECT_FALSE(writeToolReal(ini, "grid", bad));
        EXPECT_EQ(toolReal(ini, "grid"), 7);
    }
    EXPECT_THROW((void)toolKey("no such key"), std::logic_error);
}

} // namespace
} // namespace qv::test::TtoolOptions_test
