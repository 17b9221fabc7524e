/*
 * Checks the dBase files a maker object writes, byte by byte. Fields are collected through add(),
 * from single values, a column or a column list, or come from a definition text; save() then
 * writes a table without rows. The tests read the raw file: 32 header bytes, 32 bytes per field in
 * the order added, and an end byte. Failures surface in save(), as a false result, in some cases
 * with a report, or as an exception.
 */
#include "DbfTestSupport.h"

#include "foundation/r_date.h"
#include "storage/EInOutError.h"
#include "storage/Tcolumns.h"

#include <sys/stat.h>

namespace qv::test::TdbfMake_test {
namespace {

class TdbfMakeTest : public DbfFixture {
protected:
    // The name bytes of descriptor i, without the NUL filling.
    static std::string nameAt(const std::string& bytes, std::size_t i) {
        // The name has 11 bytes. One that fills them has no NUL, and find() then returns npos,
        // which keeps the whole name.
        std::string name = bytes.substr(32 + 32 * i, 11);
        return name.substr(0, name.find('\0'));
    }
    static char letterAt(const std::string& bytes, std::size_t i) {
        return bytes[32 + 32 * i + 11];
    }
    static int widthAt(const std::string& bytes, std::size_t i) {
        // Through a signed char a width of 254 would read as -2.
        return static_cast<uint8_t>(bytes[32 + 32 * i + 16]);
    }
    static int decimalsAt(const std::string& bytes, std::size_t i) {
        return static_cast<uint8_t>(bytes[32 + 32 * i + 17]);
    }
};

TEST_F(TdbfMakeTest, WritesTheExactHeader) {
    const std::string file =
        makeTable("t.dbf", {{"NAME", "C", 40, 0}, {"COUNT", "N", 10, 0}, {"WHEN", "D", 8, 0}});
    const std::string bytes = readBytes(file);
    // 32 for the header, 3 * 32 for the descriptors and 1 for the end byte.
    ASSERT_EQ(bytes.size(), 129u);

    // Everything but the date bytes 1 to 3, built by hand.
    std::string expected(129, '\0');
    expected[0] = 3;
    // Bytes 8 and 9 hold the header length, low byte first; 129 fits in the first. Byte 10 starts
    // the record length: 1 flag byte + 40 + 10 + 8 = 59.
    expected[8] = static_cast<char>(129);
    expected[10] = 59;
    const auto put = [&](std::size_t i, const std::string& name, char letter, int width) {
        expected.replace(32 + 32 * i, name.size(), name);
        expected[32 + 32 * i + 11] = letter;
        expected[32 + 32 * i + 16] = static_cast<char>(width);
    };
    put(0, "NAME", 'C', 40);
    put(1, "COUNT", 'N', 10);
    put(2, "WHEN", 'D', 8);
    expected[128] = 0x0D;
    std::string actual = bytes;
    // Blanks the date so that the comparison holds on any day; the three bytes are checked on
    // their own below.
    actual.replace(1, 3, 3, '\0');
    EXPECT_EQ(actual, expected);

    int32_t y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    dateman->DecodeDateTime(dateman->getLocalTime(), y, m, d, h, mi, s);
    // One byte holds the years since 1900: 2024 is stored as 124.
    EXPECT_EQ(static_cast<uint8_t>(bytes[1]), (y - 1900) & 0xFF);
    EXPECT_EQ(bytes[2], m);
    EXPECT_EQ(bytes[3], d);
}

TEST_F(TdbfMakeTest, NamesAreCleanedCutAndMadeUnique) {
    TdbfMake make;
    EXPECT_EQ(make.add("road name", "C", 10, 0), 0);
    make.add("A14CharactersX", "C", 5, 0);
    make.add("A14CharactersY", "C", 5, 0);
    make.add("a14characterz", "C", 5, 0);
    make.add("", "N", 5, 0);
    make.add("x,\"y\"", "C", 5, 0);
    ASSERT_TRUE(make.save(path("n.dbf")));
    const std::string bytes = readBytes(path("n.dbf"));
    EXPECT_EQ(nameAt(bytes, 0), "ROAD_NAME");
    EXPECT_EQ(nameAt(bytes, 1), "A14CHARACTE");
    // The three long names are equal once upper-cased and cut to 11 characters. Later ones are cut
    // to 9 to make room for "_1" and "_2", which keeps them within the 11 bytes.
    EXPECT_EQ(nameAt(bytes, 2), "A14CHARAC_1");
    EXPECT_EQ(nameAt(bytes, 3), "A14CHARAC_2");
    // An empty name becomes FIELD and its position counted from 1.
    EXPECT_EQ(nameAt(bytes, 4), "FIELD5");
    // The comma and both quotes turn into one underscore each.
    EXPECT_EQ(nameAt(bytes, 5), "X__Y_");

    TdbfMake lower;
    lower.allowLowerCase = true;
    lower.add("road name", "C", 10, 0);
    ASSERT_TRUE(lower.save(path("l.dbf")));
    EXPECT_EQ(nameAt(readBytes(path("l.dbf")), 0), "road_name");
}

TEST_F(TdbfMakeTest, NamesBeyondAsciiAreCp850AndMarked) {
    TdbfMake ascii;
    ascii.add("PLAIN", "C", 5, 0);
    ASSERT_TRUE(ascii.save(path("a.dbf")));
    EXPECT_EQ(readBytes(path("a.dbf"))[29], 0);

    TdbfMake make;
    make.add("Straße", "C", 5, 0);
    ASSERT_TRUE(make.save(path("s.dbf")));
    const std::string bytes = readBytes(path("s.dbf"));
    // The literal is split because the E would otherwise be read as a further digit of the hex
    // escape. 0xE1 is ß in code page 850.
    EXPECT_EQ(nameAt(bytes, 0), "STRA\xE1"
                                "E");
    // Byte 29 marks the code page; it stays 0 when the names are plain ASCII, as above.
    EXPECT_EQ(static_cast<uint8_t>(bytes[29]), 0x02);
    Tdbf t;
    t.setfname(path("s.dbf"));
    EXPECT_EQ(t.ColumnName(0), "STRAßE");
}

TEST_F(TdbfMakeTest, WidthsAreKeptWithinTheFormat) {
    TdbfMake make;
    make.add("WIDE", "C", 300, 0);
    make.add("FLAG", "L", 4, 0);
    make.add("WHEN", "D", 10, 0);
    make.add("TEXT", "C", 20, 2);
    make.add("NUM", "N", 5, 9);
    ASSERT_TRUE(make.save(path("w.dbf")));
    const std::string bytes = readBytes(path("w.dbf"));
    EXPECT_EQ(widthAt(bytes, 0), 254);
    EXPECT_EQ(widthAt(bytes, 1), 1);
    EXPECT_EQ(widthAt(bytes, 2), 8);
    EXPECT_EQ(decimalsAt(bytes, 3), 0);
    // Nine decimals do not fit in a width of 5; three leave room for a digit and the point.
    EXPECT_EQ(decimalsAt(bytes, 4), 3);
    // The leading 1 is the deletion flag byte of a record. WIDE counts with its cut width of 254,
    // not 300.
    EXPECT_EQ(u16(bytes, 10), 1u + 254 + 1 + 8 + 20 + 5);
    // Cutting the text field is reported; correcting the L and D widths and the decimals is
    // silent.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("300"), std::string::npos);
}

TEST_F(TdbfMakeTest, ColumnListGivesFieldsByType) {
    Tcolumns list;
    list.Add(1, "TEXT");
    Tcolumn* custom = list.Add(1, "CUSTOM");
    custom->customWidth = true;
    custom->dbfwidth = 120;
    // Has the same dbfwidth as CUSTOM but no customWidth, so it is ignored and the field gets the
    // usual 40.
    list.Add(1, "PLAIN")->dbfwidth = 120;
    list.Add(3, "COUNT");
    list.Add(5, "FLAG");
    list.Add(6, "AREA")->decplaces = 5;
    list.Add(9, "WHEN");
    list.Add(11, "STAMP");
    list.Add(16, "MEMO");
    list.Add(26, "LENGTH")->decplaces = 3;
    list.Add(54, "FILE");
    TdbfMake make;
    make.add(list);
    ASSERT_TRUE(make.save(path("c.dbf")));
    const std::string b = readBytes(path("c.dbf"));
    struct Row {
        const char* name;
        char letter;
        int width;
        int decimals;
    };
    // AREA asks for 5 places and gets 2, while LENGTH keeps its 3.
    const Row rows[] = {
        {.name = "TEXT", .letter = 'C', .width = 40, .decimals = 0},
        {.name = "CUSTOM", .letter = 'C', .width = 120, .decimals = 0},
        {.name = "PLAIN", .letter = 'C', .width = 40, .decimals = 0},
        {.name = "COUNT", .letter = 'N', .width = 10, .decimals = 0},
        {.name = "FLAG", .letter = 'L', .width = 1, .decimals = 0},
        {.name = "AREA", .letter = 'N', .width = 16, .decimals = 2},
        {.name = "WHEN", .letter = 'D', .width = 8, .decimals = 0},
        {.name = "STAMP", .letter = 'D', .width = 8, .decimals = 0},
        {.name = "MEMO", .letter = 'C', .width = 254, .decimals = 0},
        {.name = "LENGTH", .letter = 'N', .width = 16, .decimals = 3},
        {.name = "FILE", .letter = 'C', .width = 254, .decimals = 0},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(nameAt(b, i), rows[i].name);
        EXPECT_EQ(letterAt(b, i), rows[i].letter) << rows[i].name;
        EXPECT_EQ(widthAt(b, i), rows[i].width) << rows[i].name;
        EXPECT_EQ(decimalsAt(b, i), rows[i].decimals) << rows[i].name;
    }
}

TEST_F(TdbfMakeTest, OneColumnTakesItsDisplayWidthAndKeepsTheFieldNumber) {
    Tcolumns list;
    Tcolumn* first = list.Add(1, "FIRST");
    Tcolumn* second = list.Add(3, "SECOND");
    first->width = 80;
    TdbfMake make;
    make.add(*first);
    make.add(*second);
    // add() leaves the field number, counted from 0, in the column's tag.
    EXPECT_EQ(second->tag, 1u);
    ASSERT_TRUE(make.save(path("o.dbf")));
    const std::string b = readBytes(path("o.dbf"));
    EXPECT_EQ(widthAt(b, 0), 80);
    EXPECT_EQ(decimalsAt(b, 0), 0);
    EXPECT_EQ(letterAt(b, 1), 'N');
    // This is the width type 3 gave the column; within a column list the same type is written 10
    // wide.
    EXPECT_EQ(widthAt(b, 1), 80);
}

TEST_F(TdbfMakeTest, FailuresAreReportedAndLeaveTheTarget) {
    TdbfMake none;
    // A table without fields is refused silently: the next failure brings the report count to just
    // 1.
    EXPECT_FALSE(none.save(path("none.dbf")));
    EXPECT_FALSE(os->FileExists(path("none.dbf")));

    TdbfMake missingFolder;
    missingFolder.add("A", "C", 5, 0);
    EXPECT_FALSE(missingFolder.save(path("no/such/folder/x.dbf")));
    EXPECT_EQ(reports.size(), 1u);

    const std::string kept = path("kept.dbf");
    writeBytes(kept, "old");
    ::chmod(kept.c_str(), 0444);
    TdbfMake readOnly;
    readOnly.add("A", "C", 5, 0);
    EXPECT_FALSE(readOnly.save(kept));
    EXPECT_EQ(readBytes(kept), "old");

    TdbfMake many;
    Tcolumns list;
    for (int i = 0; i < 256; ++i)
        list.Add(3, "F" + std::to_string(i));
    many.add(list);
    // add() takes all 256 fields; the refusal comes from save(), before a file appears.
    EXPECT_EQ(many.cnt, 256);
    EXPECT_FALSE(many.save(path("many.dbf")));
    EXPECT_FALSE(os->FileExists(path("many.dbf")));
    EXPECT_EQ(reports.size(), 3u);
}

TEST_F(TdbfMakeTest, ReadsADefinitionText) {
    const std::string def = path("def.txt");
    // The order here is name, width, letter, decimals, while add() takes the letter before the
    // width.
    writeBytes(def, "NAME,20,C,0\r\nAREA,12,N,3\r\n");
    TdbfMake make;
    make.filename = def;
    ASSERT_TRUE(make.save(path("d.dbf")));
    // A successful save() deletes the definition text, so a caller who needs it must keep a copy.
    EXPECT_FALSE(os->FileExists(def));
    const std::string b = readBytes(path("d.dbf"));
    EXPECT_EQ(nameAt(b, 1), "AREA");
    EXPECT_EQ(widthAt(b, 1), 12);
    EXPECT_EQ(decimalsAt(b, 1), 3);
    // 1 flag byte + 20 + 12.
    EXPECT_EQ(make.reclength, 33);

    TdbfMake missing;
    missing.filename = path("missing.txt");
    // A missing definition text throws instead of returning false, so callers that set `filename`
    // must handle both.
    EXPECT_THROW((void)missing.save(path("m.dbf")), EInOutError);
}

} // namespace
} // namespace qv::test::TdbfMake_test
