/*
 * Checks how numeric style property codes, their dotted keys, value types and enumeration words
 * convert into one another. The expected answers stand as literal tables in the tests, and loops
 * compare them with what the lookup functions return in each direction. The tests share no state
 * and depend on no order. Only the last one touches files: it compares the whole property dump
 * with a golden text under QV_TEST_DATA, then does the same with a copy saved to disk.
 */
#include "styles/r_fancyStyle.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace qv::r_fancyStyle_test {
namespace {

using namespace r_fancyStyle;

// Opened in binary so that line ends are compared byte for byte. A file that cannot be opened
// gives an empty string, not an error, so a caller must check for that itself.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The property table, written out here key by key from its blocks, so that a wrong key, type or
// missing code in the code's table shows up as a difference.
struct TkeyRow {
    int32_t code;
    const char* key;
    // Holds either a plain value type such as typeReal or an enumeration such as enumLineType,
    // because codeType answers both kinds through the same number.
    int32_t type;
};

// Walks the full code list and turns each code into its key and back, which catches a key that is
// missing, misspelt or given to two codes.
TEST(StyleCodes, EveryCodeReadsBackThroughItsKeyButTheLinePatternSpacing) {
    int32_t n = 0;
    const int32_t* codes = allCodes(n);
    // A changed count stops the test before the loop. Adding or removing a property means changing
    // this number and the key count below together.
    ASSERT_EQ(n, 252);
    std::set<std::string> keys;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t code = codes[i];
        const std::string key = codeToStr(code);
        ASSERT_FALSE(key.empty()) << code;
        keys.insert(key);
        // Code 10005 writes the key "line.spacing", but that key reads back as 18103, whose own
        // key is "line.symbol.spacing". Two keys therefore lead to 18103, and no key made from the
        // list leads back to 10005.
        if (code == 10005)
            EXPECT_EQ(strToCode(key), 18103);
        else
            EXPECT_EQ(strToCode(key), code) << key;
    }
    // The set drops duplicates, so a full count proves that no two codes write the same key.
    EXPECT_EQ(keys.size(), 252u);
    // Codes without a property give an empty key. The sample includes neighbours of used codes,
    // such as 600 just before 601 and 20014 just after 20013.
    for (const int32_t code : {0, 1, 2, 99, 600, 624, 1110, 1217, 1219, 4111, 8111, 20000, 20014})
        EXPECT_EQ(codeToStr(code), "") << code;
}

// The last word of a key does not settle its type, so each block needs its own rows: "percent
// size" is real at 7213 but integer at 1213, "outline" is boolean at 7204 but integer at 1204, and
// "hjustify" is an integer at 7211 but an enumeration at 1211.
TEST(StyleCodes, KeysAndTypesOfEachBlock) {
    const TkeyRow rows[] = {
        {10000, "line.type", enumLineType},
        {10005, "line.spacing", typeReal},
        {10011, "line.back line", typeBoolean},
        {10012, "line.symbols", typeBoolean},
        {2010, "fill.hatch.opacity", typeInteger},
        {3006, "fill.hatch2.back extra width", typeReal},
        {12009, "line.right.dot colour", typeInteger},
        {14000, "line.centre.type", enumLineType},
        {1020, "caption.panel.border.type", typeInteger},
        {1029, "caption.panel.border.dot colour", typeInteger},
        {8101, "symbol.type", enumSymbolType},
        {8106, "symbol.font", typeFont},
        {8116, "symbol.spacing type", typeInteger},
        {4112, "fill.symbol.random", typeInteger},
        {5110, "fill.symbol2.char", typeInteger},
        {18103, "line.symbol.spacing", typeReal},
        {18111, "line.symbol.align", typeInteger},
        {19111, "line.symbol2.align", typeInteger},
        {1109, "caption.symbol.italic", typeBoolean},
        {7204, "text.outline", typeBoolean},
        {1204, "caption.outline", typeInteger},
        {7211, "text.hjustify", typeInteger},
        {1211, "caption.hjustify", enumHJustify},
        {1212, "caption.vjustify", enumVJustify},
        {7213, "text.percent size", typeReal},
        {1213, "caption.percent size", typeInteger},
        {7218, "text.textheight", typeReal},
        {1220, "caption.hidden", typeBoolean},
        {15901, "line.right effect.type", enumLineEffectType},
        {17907, "line.centre effect.colour", typeInteger},
        {11701, "line.start.type", enumLineEndType},
        {12202, "line.finish.size", typeReal},
        {601, "fill.type", enumFillType},
        {622, "fill.polygon dots", typeBoolean},
        {1301, "caption.panel.type", enumPanelType},
        {1401, "caption.arrow.type", enumArrowType},
        {1508, "caption.rotation", typeReal},
        {20004, "size on ground", typeBoolean},
        {20011, "type", enumObjectType},
        {20012, "name", typeString},
        {20013, "priority", typeInteger},
    };
    for (const TkeyRow& r : rows) {
        EXPECT_EQ(codeToStr(r.code), r.key) << r.code;
        EXPECT_EQ(codeType(r.code), r.type) << r.code;
    }
    // Neither code is in the rows above. Both must answer typeInteger, the same type that integer
    // properties such as 2010 have.
    EXPECT_EQ(codeType(123456), typeInteger);
    EXPECT_EQ(codeType(7219), typeInteger);
}

// Key lookup neither folds case nor trims: "Fill.type" and "fill.type " both fail. The exception
// to whole-key matching is "element.", where the text after the dot is ignored, so
// "element.3.colour" and "element." both give 99001 while "element" without the dot gives 0.
TEST(StyleCodes, KeyLookupIsExactAndKnowsTheOlderWords) {
    const struct {
        const char* key;
        // 0 stands for an unknown key. It cannot be mistaken for a property, since codeToStr(0) is
        // empty.
        int32_t code;
    } rows[] = {
        {"line.spacing", 18103}, {"Fill.type", 0},        {"fill.type", 601},
        {"number", 20007},       {"style number", 20007}, {"element.3.colour", 99001},
        {"element.", 99001},     {"based on", 99000},     {"count", 99002},
        {"id", 99003},           {"description", 99004},  {"", 0},
        {"fill.type ", 0},       {"element", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(strToCode(r.key), r.code) << r.key;
}

// Each enumeration, word by word both ways, and the result for a word it does not know.
TEST(StyleCodes, EnumerationWordsBothWaysAndUnknownWords) {
    const struct {
        int32_t type;
        // Pairs of stored value and word. The values have gaps, for example fills jump from 11 to
        // 20, so a value cannot serve as a position in the list.
        std::vector<std::pair<int32_t, std::string>> words;
        // The value an unknown word falls back to, which differs by type: lines give 20 (solid),
        // symbols 3 (solid square) and arrows 8 (none). There a misspelt word cannot be told from
        // a chosen one, whereas for object types 0 matches no word in the list.
        int32_t unknown;
    } rows[] = {
        {enumObjectType, {{1, "point"}, {2, "line"}, {6, "polygon"}, {20, "text"}}, 0},
        {enumFillType,
         {{0, "empty"},
          {1, "solid"},
          {2, "left hatch"},
          {3, "right hatch"},
          {4, "diamond hatch"},
          {5, "vertical hatch"},
          {6, "horizontal hatch"},
          {7, "cross hatch"},
          {8, "offset horizontal hatch"},
          {9, "symbols"},
          {10, "dots"},
          {11, "bitmap"},
          {20, "deciduous"},
          {21, "conifer"},
          {22, "orchard"},
          {23, "mixed woodland"},
          {24, "pasture"},
          {25, "rocks"},
          {26, "marsh"},
          {27, "sand"}},
         0},
        {enumLineType,
         {{19, "none"},
          {20, "solid"},
          {21, "dashed"},
          {22, "dots"},
          {23, "dot dash"},
          {24, "dot dot dash"}},
         20},
        {enumSymbolType,
         {{1, "solid circle"},
          {2, "empty circle"},
          {3, "solid square"},
          {4, "empty square"},
          {5, "solid triangle"},
          {6, "empty triangle"},
          {7, "solid star"},
          {8, "empty star"},
          {9, "arrow"},
          {10, "narrow arrow 75%"},
          {11, "narrow arrow 50%"},
          {12, "narrow arrow 25%"},
          {13, "arrow head"},
          {14, "question mark"},
          {15, "font"},
          {16, "target"},
          {17, "diagonal cross"},
          {18, "bitmap"},
          {20, "split circle"},
          {100, "deciduous tree"},
          {101, "deciduous tree group"},
          {102, "coniferous tree"},
          {103, "coniferous tree group"},
          {104, "pasture"},
          {105, "pasture group"},
          {106, "rock"},
          {107, "rock group"},
          {108, "marsh"},
          {109, "marsh group"},
          {110, "radio tower"},
          {111, "lighthouse"},
          {112, "wind generator"},
          {113, "mound"},
          {114, "airstrip"},
          {115, "airport"},
          {116, "heliport"},
          {117, "lightship"},
          {118, "windmill"},
          {119, "battle"},
          {120, "benchmark"},
          {121, "flow arrow"},
          {122, "cross"},
          {123, "boundary post"},
          {124, "pylon"},
          {125, "flow direction"},
          {1000, "none"},
          {1000001, "1000001"}},
         3},
        {enumPanelType,
         {{0, "none"},
          {1, "panel"},
          {2, "panel and border"},
          {3, "halo"},
          {4, "circle"},
          {5, "split circle"},
          {6, "no label"}},
         0},
        {enumLineEndType,
         {{0, "none"},
          {1, "blob"},
          {2, "ring"},
          {3, "arrow"},
          {4, "squat arrow"},
          {5, "medium arrow"},
          {6, "fine arrow"}},
         0},
        {enumLineEffectType,
         {{0, "none"},
          {1, "zigzag"},
          {2, "diamonds"},
          {3, "zipper"},
          {4, "beads"},
          {5, "crosses"},
          {6, "diagonal crosses"},
          {7, "hedge"},
          {8, "arrow head"},
          {20, "band"},
          {21, "variable band"},
          {22, "embankment"},
          {24, "lines"},
          {25, "random lines"},
          {26, "sloped lines"},
          {27, "dots"},
          {28, "footsteps"},
          {29, "variable embankment"}},
         0},
        {enumArrowType,
         {{1, "simple"},
          {2, "bubble"},
          {3, "arrow"},
          {4, "sharp arrow"},
          {5, "blob"},
          {6, "ring"},
          {7, "grocer"},
          {8, "none"}},
         8},
        {enumVJustify, {{0, "top"}, {6, "centre"}, {8, "bottom"}, {24, "baseline"}}, 0},
        {enumHJustify,
         {{0, "left"}, {2, "right"}, {6, "centre"}, {32, "stretched"}, {64, "curve"}},
         0},
    };
    for (const auto& r : rows) {
        for (const auto& [value, word] : r.words) {
            // Symbol value 1000001 passes through the same two checks: its word is the number
            // itself in digits, and those digits read back as the number.
            EXPECT_EQ(codeToEnumerationStr(r.type, value), word) << r.type << " " << value;
            EXPECT_EQ(EnumerationStrToCode(r.type, word), value) << r.type << " " << word;
        }
        EXPECT_EQ(EnumerationStrToCode(r.type, "no such word"), r.unknown) << r.type;
        // 151 is in none of the lists and gives empty text. For symbols this also shows that not
        // every unlisted number is written as digits the way 1000001 is.
        EXPECT_EQ(codeToEnumerationStr(r.type, 151), "") << r.type;
    }
    // Words are lower-cased first; the two justification lists are one.
    EXPECT_EQ(EnumerationStrToCode(enumFillType, "Solid"), 1);
    // "curve" is listed above only for horizontal and "baseline" only for vertical, yet each reads
    // under the other type with its usual number. Writing still depends on the type, as 0 is "top"
    // in one and "left" in the other.
    EXPECT_EQ(EnumerationStrToCode(enumVJustify, "curve"), 64);
    EXPECT_EQ(EnumerationStrToCode(enumHJustify, "Baseline"), 24);
    // Reading-only words.
    EXPECT_EQ(EnumerationStrToCode(enumLineType, "symbol"), 25);
    // Line type 25 goes one way only: "symbol" reads as 25, but 25 writes as empty text, so the
    // word does not survive being read and written again.
    EXPECT_EQ(codeToEnumerationStr(enumLineType, 25), "");
    // The type decides what a word means: "symbol" is 17 here but 25 as a line type.
    EXPECT_EQ(EnumerationStrToCode(enumObjectType, "symbol"), 17);
    // -1 is a real answer for a caption location, distinct from 0 for "above", so testing for zero
    // would confuse the two.
    EXPECT_EQ(EnumerationStrToCode(enumCaptionLocation, "No Label"), -1);
    EXPECT_EQ(EnumerationStrToCode(enumCaptionLocation, "above"), 0);
    // "solid" is 1 for fills and 20 for lines, but under these two type numbers it matches nothing
    // and gives 0.
    EXPECT_EQ(EnumerationStrToCode(89, "solid"), 0);
    EXPECT_EQ(EnumerationStrToCode(101, "solid"), 0);
    EXPECT_EQ(codeToEnumerationStr(enumCaptionLocation, -1), "");
}

// The code passed in picks the text form through its type: 10011 is a boolean, 601 and 8101 are
// enumerations, and 20012 is a string.
TEST(StyleCodes, TextFormsOfValues) {
    // A boolean holding 2 is written "no", so being non-zero is not what makes a value "yes".
    EXPECT_EQ(valueToText(10011, 2), "no");
    EXPECT_EQ(valueToText(10011, 1), "yes");
    EXPECT_EQ(textToValue(10011, "yes"), 1);
    // Booleans are matched with case, unlike enumeration words, which are lower-cased first.
    EXPECT_EQ(textToValue(10011, "Yes"), 0);
    // Reals are stored as whole hundredths, so 25 is 0.25. For -5 the sign has to be written
    // separately from the whole part, because -5 / 100 is 0 in integer arithmetic and would lose
    // it.
    EXPECT_EQ(valueToText(10001, 25), "0.25");
    EXPECT_EQ(valueToText(10001, -5), "-0.05");
    EXPECT_EQ(textToValue(10001, "0.125"), 12); // half to even
    // 13.5 goes to 14 whether halves go up or to the even number. The line above tells the rules
    // apart, since 12.5 would become 13 if halves went up.
    EXPECT_EQ(textToValue(10001, "0.135"), 14);
    EXPECT_EQ(textToValue(10001, "wide"), 0);
    EXPECT_EQ(valueToText(8101, 1000001), "1000001");
    EXPECT_EQ(textToValue(8101, "1000001"), 1000001);
    EXPECT_EQ(valueToText(601, 9), "symbols");
    EXPECT_EQ(textToValue(10007, "255"), 255);
    // Text with trailing letters is refused as a whole and gives 0, not its leading 12.
    EXPECT_EQ(textToValue(10007, "12abc"), 0);
    // 20012 is a name, and a number has no text form for it.
    EXPECT_EQ(valueToText(20012, 5), "");
    // A font property keeps a number but is written as the font's name, so valueToText must be
    // able to turn this id back into "Arial".
    EXPECT_EQ(valueToText(7201, arialFontId()), "Arial");
    EXPECT_EQ(arialFontId(), 704670785);
}

TEST(StyleCodes, PropertyDumpEqualsTheReviewedFile) {
    const char* data = std::getenv("QV_TEST_DATA");
    // Has to stop the test, because building a std::string from a null pointer is undefined.
    ASSERT_NE(data, nullptr);
    const std::string golden = readFile(std::string(data) + "/styles/property names.txt");
    // Without this, a missing golden file would equal an empty dump and the comparison would pass.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(styleCodesText(), golden);
    const test::TestHome home;
    // Joined without a separator, so home.path() must end in one for the file to land inside that
    // folder.
    const std::string out = home.path() + "qv property dump.txt";
    ASSERT_TRUE(savestylecodes(out));
    EXPECT_EQ(readFile(out), golden);
}

} // namespace
} // namespace qv::r_fancyStyle_test
