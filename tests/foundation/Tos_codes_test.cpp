/*
 * Checks the conversions between numeric codes and texts against tables written out here. Each
 * forward lookup is swept over the codes -1 to 300, so a code missing from a table has to give the
 * fallback and an unexpected extra name fails as surely as a changed one. The reverse lookups are
 * checked separately from names, because some names do not lead back to the code they came from.
 */
#include "FoundationFixture.h"

namespace qv::test::Tos_codes_test {
namespace {

using TosCodesTest = FoundationFixture;

struct CodeName {
    int32_t code;
    const char* name;
};

// The tools as the project file and the macro language name them.
const CodeName kTools[] = {
    {1, "pan"},
    {2, "zoom"},
    {3, "data"},
    {5, "rectangle"},
    {6, "polygon"},
    {7, "line"},
    {8, "point"},
    {9, "circle"},
    {10, "ellipse"},
    {11, "text"},
    {12, "edit"},
    {14, "rotate"},
    {15, "tape"},
    {16, "cutter"},
    {18, "paintbrush"},
    {21, "select"},
    {22, "reparent"},
    {33, "image"},
    {47, "vertical line"},
    {48, "horizontal line"},
    {50, "reference point"},
    {52, "edit hit"},
    {53, "edit drag"},
    {54, "no cutter"},
    {55, "snap"},
    {56, "join"},
    {57, "hit cutter"},
    {61, "add"},
    {62, "erase"},
    {63, "modify"},
    {64, "plot"},
    {65, "flood-fill"},
};

TEST_F(TosCodesTest, ToolNamesAndCodes) {
    // Code 4 has no row, so row stays null and "none" is expected; code 5 finds "rectangle".
    for (int32_t code = -1; code <= 300; ++code) {
        const CodeName* row = nullptr;
        for (const CodeName& t : kTools)
            if (t.code == code)
                row = &t;
        EXPECT_EQ(Tos::toolname(code), row ? row->name : "none") << code;
    }
    for (const CodeName& t : kTools) {
        // "data" names the select tool when read back; the reference point has no code.
        const int32_t expected = t.code == 3 ? 21 : (t.code == 50 ? 0 : t.code);
        EXPECT_EQ(Tos::toolcode(t.name), expected) << t.name;
    }
    // 21 is the select tool's code, so "data query" reads back just as "data" does.
    EXPECT_EQ(Tos::toolcode("data query"), 21);
    EXPECT_EQ(Tos::toolcode("Pan"), 0); // letter case counts
    EXPECT_EQ(Tos::toolcode("none"), 0);
    EXPECT_EQ(Tos::toolcode(""), 0);
}

TEST_F(TosCodesTest, DataTypeNames) {
    const CodeName types[] = {
        {1, "string"},
        {2, "smallint"},
        {3, "integer"},
        {4, "word"},
        {5, "boolean"},
        {6, "double"},
        {7, "cardinal"},
        {9, "date"},
        {10, "time"},
        {11, "datetime"},
        {15, "blob"},
        {16, "memo"},
        {17, "image"},
        {19, "multi-line string"},
        {21, "coordinate"},
        {24, "string"},
        {26, "linear dimension"},
        {27, "area"},
        {28, "paper dimension"},
        {29, "notes"},
        {51, "colour"},
        {52, "percent"},
        {54, "filename"},
        {59, "long-lat"},
        {61, "coordinates"},
        {62, "jpeg image"},
        {66, "fuzzy"},
        {67, "coordinates"},
        {69, "filepath"},
        {101, "group"},
    };
    // Codes 1 and 24 both give "string", and 61 and 67 both give "coordinates", so a text alone
    // cannot restore its code.
    for (int32_t code = -1; code <= 300; ++code) {
        const CodeName* row = nullptr;
        for (const CodeName& t : types)
            if (t.code == code)
                row = &t;
        EXPECT_EQ(Tos::dataTypeStr(code), row ? row->name : "") << code;
    }
    struct Back {
        const char* name;
        int32_t code;
    } back[] = {{"integer", 3}, {"boolean", 5},   {"double", 6},
                {"date", 9},    {"datetime", 11}, {"multi-line string", 19},
                {"memo", 1},    {"Integer", 1},   {"smallint", 1},
                {"", 1}};
    // The fallback of the reverse lookup is 1, the string type. "memo" lands there although code
    // 16 produces that text, and "Integer" does so because letter case counts.
    for (const Back& b : back)
        EXPECT_EQ(Tos::dataTypeFromStr(b.name), b.code) << b.name;
}

TEST_F(TosCodesTest, GenericTypes) {
    const int32_t integers[] = {2, 3, 4, 7, 52};
    const int32_t doubles[] = {6, 26, 27, 28};
    const int32_t blobs[] = {15, 17, 29, 54, 61, 67};
    for (int32_t code = -1; code <= 300; ++code) {
        // The three lists share no code, so the order of the loops does not matter. Code 52 ends
        // as 3, while 5 and 62 are in no list and stay 1.
        int32_t expected = 1;
        for (int32_t c : integers)
            expected = c == code ? 3 : expected;
        for (int32_t c : doubles)
            expected = c == code ? 6 : expected;
        for (int32_t c : blobs)
            expected = c == code ? 15 : expected;
        EXPECT_EQ(Tos::genericType(code), expected) << code;
    }
}

} // namespace
} // namespace qv::test::Tos_codes_test
