/*
 * Checks how Tdbf opens, reads and writes the rows and values of a dBase table. A test makes a
 * file with the fixture's helpers, sets options such as readonly or supressOEM, and then calls
 * setfname to open the table under them. Values go in through the typed setters and come back
 * through the getters, where validValue tells a real value from a default. The raw bytes are read
 * from disk as well, to show what was really written. Refused calls show in their result, and
 * reports gathers the problems that were logged.
 */
#include "DbfTestSupport.h"

#include "foundation/r_date.h"
#include "storage/TreadDbf.h"

#include <cmath>
#include <sys/stat.h>
#include <tuple>

namespace qv::test::Tdbf_test {
namespace {

class TdbfTest : public DbfFixture {
protected:
    void SetUp() override {
        DbfFixture::SetUp();
        dateman->inEnglish = true;
    }

    // NAME C 40, COUNT N 10, AREA N 16.2, FLAG L 1, WHEN D 8.
    std::string makeMixed(const std::string& name) {
        return makeTable(name, {{"NAME", "C", 40, 0},
                                {"COUNT", "N", 10, 0},
                                {"AREA", "N", 16, 2},
                                {"FLAG", "L", 1, 0},
                                {"WHEN", "D", 8, 0}});
    }

    // The stored bytes of one field.
    std::string stored(const std::string& file, const Tdbf& t, int32_t field, int32_t row) {
        // The file is read anew, so this shows what reached the disk. position already counts the
        // deletion flag: in makeMixed, WHEN starts at 1 + 40 + 10 + 16 + 1 = 68.
        const std::string b = readBytes(file);
        return b.substr(t.headersize + static_cast<std::size_t>(row * t.recordsize) +
                            static_cast<std::size_t>(t.position[static_cast<std::size_t>(field)]),
                        static_cast<std::size_t>(t.ColumnWidth(field)));
    }
};

TEST_F(TdbfTest, OpensItsOwnFileAndAppendsBlankRows) {
    const std::string file =
        makeTable("t.dbf", {{"NAME", "C", 40, 0}, {"COUNT", "N", 10, 0}, {"AREA", "N", 16, 2}});
    Tdbf t;
    t.setfname(file);
    ASSERT_EQ(t.getcols(), 3);
    EXPECT_EQ(t.records(), 0);
    // Types 1, 3 and 6 are text, integer and decimal number. The width kept in columns is 8 for
    // each character, so 40 characters give 320.
    const uint32_t types[] = {1, 3, 6};
    const int32_t widths[] = {320, 80, 128};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(t.ColumnType(i), types[i]);
        EXPECT_EQ(t.columns.getitem(i)->width, widths[i]);
        EXPECT_EQ(t.ColumnWidth(i), widths[i] / 8);
    }
    EXPECT_EQ(t.position, (std::vector<int32_t>{1, 41, 51}));
    EXPECT_EQ(t.ColumnFromName("area"), 2);

    EXPECT_EQ(t.addrow(), 0);
    // The new row is all blanks on disk; 0 and 0.00 are supplied when the blanks are read.
    EXPECT_EQ(t.getString(0, 0), "");
    EXPECT_EQ(t.getString(1, 0), "0");
    EXPECT_EQ(t.getString(2, 0), "0.00");
    const std::string b = readBytes(file);
    EXPECT_EQ(u32(b, 4), 1u);
    // The header is 32 + 3 * 32 + 1 = 129 bytes and a record 1 + 40 + 10 + 16 = 67.
    EXPECT_EQ(b.size(), 129u + 67u);
    EXPECT_EQ(b.substr(129), std::string(67, ' '));
}

TEST_F(TdbfTest, ReadsAFileWrittenByAnotherProgram) {
    const std::string file = path("other.dbf");
    int status = 0;
    // The shell's printf turns octal 351 into the byte E9, which is é in Windows-1252.
    runCommand("cd '" + home->path() +
                   "' && dbfcreate other -s NAME 20 -n COUNT 8 0 -n AREA 12 3 && "
                   "dbfadd other 'Main Road' 42 3.25 && dbfadd other \"$(printf 'Caf\\351')\" 7 "
                   "0.5 && dbfadd other '' '' ''",
               status);
    ASSERT_EQ(status, 0);
    const std::string b = readBytes(file);
    // The end-of-file byte must be there, or the row count below would not show that it is left
    // out.
    ASSERT_EQ(static_cast<uint8_t>(b.back()), 0x1A);

    Tdbf t;
    t.setfname(file);
    ASSERT_EQ(t.getcols(), 3);
    EXPECT_EQ(names(t), "NAME,COUNT,AREA");
    EXPECT_EQ(t.ColumnType(2), 6u);
    EXPECT_EQ(t.ColumnDecPlaces(2), 3);
    EXPECT_EQ(t.records(), 3);
    // The file says its text is Windows-1252.
    EXPECT_EQ(dump(t), "Main Road,42,3.250|Café,7,0.500|,0,0.000");
    EXPECT_EQ(t.getInteger(1, 0), 42);
    EXPECT_DOUBLE_EQ(t.getDouble(2, 1), 0.5);
    EXPECT_EQ(t.getString(0, 3), "");
    EXPECT_TRUE(reports.empty());
}

TEST_F(TdbfTest, TypedReadsAndTheirDefaults) {
    const std::string file = makeMixed("m.dbf");
    Tdbf t;
    t.setfname(file);
    for (int i = 0; i < 3; ++i)
        t.addrow();
    ASSERT_TRUE(t.setStringValue(1, 0, "-17"));
    ASSERT_TRUE(t.setStringValue(2, 0, "1.5e3"));
    ASSERT_TRUE(t.setStringValue(3, 0, "t"));
    ASSERT_TRUE(t.setStringValue(4, 0, "20230707"));
    // A field without decimals still takes 4.5. Read as an integer it gives 0 with validValue
    // false; read as a double it is whole.
    ASSERT_TRUE(t.setStringValue(1, 1, "4.5"));
    ASSERT_TRUE(t.setStringValue(3, 1, "n"));

    EXPECT_EQ(t.getInteger(1, 0), -17);
    EXPECT_TRUE(t.validValue);
    EXPECT_EQ(t.getInteger(1, 1), 0);
    EXPECT_FALSE(t.validValue);
    EXPECT_DOUBLE_EQ(t.getDouble(1, 1), 4.5);
    EXPECT_DOUBLE_EQ(t.getDouble(2, 0), 1500);
    EXPECT_DOUBLE_EQ(t.getDouble(0, 0), 0);
    EXPECT_FALSE(t.validValue);
    EXPECT_TRUE(t.getBoolean(3, 0));
    EXPECT_TRUE(t.validValue);
    EXPECT_FALSE(t.getBoolean(3, 1));
    EXPECT_TRUE(t.validValue);
    EXPECT_FALSE(t.getBoolean(3, 2));
    EXPECT_EQ(t.getString(3, 2), "N");

    EXPECT_EQ(t.getString(4, 0), "2023 July 07");
    t.wantRawDate = true;
    EXPECT_EQ(t.getString(4, 0), "20230707");
    t.wantRawDate = false;
    EXPECT_DOUBLE_EQ(t.getDate(4, 0), dateman->EncodeDateTime(2023, 7, 7, 0, 0, 0));
    EXPECT_TRUE(t.validValue);
    // getDate must leave wantRawDate as it was, so the text is still in display form.
    EXPECT_EQ(t.getString(4, 0), "2023 July 07");
    const double today = std::floor(dateman->getLocalTime());
    // An empty date reads as today without a time of day, and validValue says that it was not
    // stored.
    EXPECT_DOUBLE_EQ(t.getDate(4, 2), today);
    EXPECT_FALSE(t.validValue);

    // Row lists show yes/no in words and defaults for empty fields.
    const plat::TStringList& row0 = t.getRow(0);
    ASSERT_EQ(row0.count(), 5);
    EXPECT_EQ(row0[3], "yes");
    EXPECT_EQ(row0[4], "2023 July 07");
    const plat::TStringList& row2 = t.getRow(2);
    // Each item is followed by the separator, so the first bar ends the empty name and the last
    // one the empty date.
    EXPECT_EQ(row2.text("|"), "|0|0.00|no||");
}

TEST_F(TdbfTest, DateFieldsReadAndWriteTheirForms) {
    const std::string file = makeMixed("d.dbf");
    Tdbf t;
    t.setfname(file);
    t.addrow();
    struct Row {
        const char* name;
        const char* text;
        bool accepted;
        const char* storedDigits;
    };
    // The accepted forms are stored as eight digits, and a time of day is dropped. A refused text
    // must leave the stored bytes alone, so those rows have no storedDigits.
    const Row rows[] = {
        {.name = "display form",
         .text = "2023 July 07",
         .accepted = true,
         .storedDigits = "20230707"},
        {.name = "SQL form",
         .text = "2023-07-07 12:00:00",
         .accepted = true,
         .storedDigits = "20230707"},
        {.name = "digits", .text = "19991231", .accepted = true, .storedDigits = "19991231"},
        {.name = "empty", .text = "", .accepted = true, .storedDigits = "        "},
        {.name = "a day that does not exist",
         .text = "20230230",
         .accepted = false,
         .storedDigits = nullptr},
        {.name = "an unknown month",
         .text = "2023 Xyz 07",
         .accepted = false,
         .storedDigits = nullptr},
        {.name = "words", .text = "yesterday", .accepted = false, .storedDigits = nullptr},
    };
    for (const Row& row : rows) {
        const std::string before = stored(file, t, 4, 0);
        EXPECT_EQ(t.setStringValue(4, 0, row.text), row.accepted) << row.name;
        // Only the chosen side is turned into a string, so the null storedDigits of a refused row
        // is not touched.
        EXPECT_EQ(stored(file, t, 4, 0), row.accepted ? row.storedDigits : before) << row.name;
    }
    ASSERT_TRUE(t.setDateValue(4, 0, 2024, 2, 29));
    EXPECT_EQ(t.getString(4, 0), "2024 February 29");
    ASSERT_TRUE(t.setDateValue(4, 0, dateman->EncodeDateTime(2001, 1, 2, 0, 0, 0)));
    EXPECT_EQ(stored(file, t, 4, 0), "20010102");
    EXPECT_EQ(Tdbf::DateAsDBFstring(2023, 7, 7), "20230707");

    // A month outside 1 to 12 in the file has no name, and no date.
    std::string b = readBytes(file);
    // Month 15 is written straight into the file, past the setters, at 193 + 68 = 261. The second
    // setfname makes the table read the changed bytes.
    b.replace(t.headersize + static_cast<std::size_t>(t.position[4]), 8, "20231507");
    writeBytes(file, b);
    t.setfname(file);
    // The empty month name leaves two blanks between year and day.
    EXPECT_EQ(t.getString(4, 0), "2023  07");
    EXPECT_DOUBLE_EQ(t.getDate(4, 0), std::floor(dateman->getLocalTime()));
    EXPECT_FALSE(t.validValue);
}

TEST_F(TdbfTest, WritesTextAndNumbersIntoTheirFields) {
    const std::string file = makeTable("w.dbf", {{"SHORT", "C", 6, 0},
                                                 {"COUNT", "N", 10, 0},
                                                 {"AREA", "N", 10, 2},
                                                 {"FLAG", "L", 1, 0},
                                                 {"TINY", "N", 3, 0}});
    // Numbers in files use "." whatever the user's number format says.
    os->decimalseparator = ",";
    os->UKformatDecimals = false;
    Tdbf t;
    t.setfname(file);
    t.addrow();
    // Text is aligned to the left and cut to its field, while the numbers below are aligned to the
    // right.
    ASSERT_TRUE(t.setStringValue(0, 0, "Main Road"));
    EXPECT_EQ(stored(file, t, 0, 0), "Main R");
    ASSERT_TRUE(t.setStringValue(0, 0, "ab"));
    EXPECT_EQ(stored(file, t, 0, 0), "ab    ");
    ASSERT_TRUE(t.setIntegerValue(1, 0, 42));
    EXPECT_EQ(stored(file, t, 1, 0), "        42");
    ASSERT_TRUE(t.setDoubleValue(2, 0, 3.14159));
    EXPECT_EQ(stored(file, t, 2, 0), "      3.14");
    EXPECT_EQ(t.getString(2, 0), "3.14");
    ASSERT_TRUE(t.setBooleanValue(3, 0, true));
    EXPECT_EQ(stored(file, t, 3, 0), "Y");
    ASSERT_TRUE(t.setdefault(2, 0));
    EXPECT_EQ(stored(file, t, 2, 0), "      0.00");
    EXPECT_TRUE(reports.empty());

    // A number is never cut: one too long is refused and its field shows "*".
    EXPECT_FALSE(t.setIntegerValue(4, 0, 12345));
    EXPECT_EQ(stored(file, t, 4, 0), "***");
    // With 2 decimals the number is 123456789.50, which is 12 characters for a field of 10.
    EXPECT_FALSE(t.setDoubleValue(2, 0, 123456789.5));
    EXPECT_EQ(stored(file, t, 2, 0), "**********");
    EXPECT_FALSE(t.setStringValue(4, 0, "1234"));
    // Three numbers were refused as too long, yet there is just one report, about the first of
    // them.
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(logged("12345"));
    EXPECT_TRUE(logged("too long"));
    // Values a field cannot hold are refused and leave it as it was.
    ASSERT_TRUE(t.setIntegerValue(4, 0, 7));
    EXPECT_FALSE(t.setStringValue(4, 0, "seven"));
    EXPECT_FALSE(t.setDoubleValue(4, 0, std::nan("")));
    EXPECT_FALSE(t.setStringValue(3, 0, "maybe"));
    EXPECT_EQ(stored(file, t, 4, 0), "  7");
    EXPECT_EQ(stored(file, t, 3, 0), "Y");
    EXPECT_FALSE(t.setStringValue(0, 1, "no such row"));
    EXPECT_FALSE(t.setStringValue(9, 0, "no such field"));
}

// Rows built in memory and appended at once make the same file, byte for byte, as the same values
// set field by field in blank rows: the same results, the same stars for a number too long, the
// same refusals and the coding mark of the first text beyond ASCII.
TEST_F(TdbfTest, RowsBuiltInMemoryMatchValuesSetInTheFile) {
    const std::vector<TfieldSpec> fields{
        {"NAME", "C", 6, 0}, {"COUNT", "N", 5, 0}, {"FLAG", "L", 1, 0}, {"WHEN", "D", 8, 0}};
    struct Value {
        int32_t field;
        std::string text; // set as text, or as an integer when `number` is set
        bool number = false;
        int32_t integer = 0;
    };
    // Row 0 has text that is cut, row 1 a number of 6 digits for a field of 5 and a yes/no that is
    // neither, row 2 a refused value followed by an accepted one in the same field, and row 3
    // stays blank.
    const std::vector<std::vector<Value>> rows{
        {{0, "Main Road"}, {1, "", true, 42}, {2, "T"}, {3, "2023-07-07 10:00"}},
        {{0, "Café"}, {1, "", true, 123456}, {2, "maybe"}, {3, "2023 July 8"}},
        {{0, "a,b"}, {1, "seven"}, {1, "7"}},
        {},
    };
    // Takes the same values down one of two paths: into blank rows already in the file, or into
    // record strings that are joined and appended by one addrows call. It returns the file's
    // bytes, the setters' results and the reports, so that the two runs can be compared.
    auto build = [&](const std::string& name, bool inMemory) {
        const std::string file = makeTable(name, fields);
        reports.clear();
        std::vector<bool> results;
        Tdbf t;
        t.setfname(file);
        std::string block;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const auto row = static_cast<int32_t>(r);
            std::string record = t.newRecord();
            if (!inMemory) {
                EXPECT_EQ(t.addrow(), row);
            }
            for (const Value& v : rows[r])
                results.push_back(
                    inMemory ? (v.number ? t.putIntegerValue(record, v.field, row, v.integer)
                                         : t.putStringValue(record, v.field, row, v.text))
                             : (v.number ? t.setIntegerValue(v.field, row, v.integer)
                                         : t.setStringValue(v.field, row, v.text)));
            block += record;
        }
        if (inMemory) {
            EXPECT_EQ(t.addrows(block), 0);
            EXPECT_EQ(t.records(), static_cast<int32_t>(rows.size()));
        }
        t.setfname("");
        // The problems without the file's name, which differs.
        std::vector<std::string> said;
        for (const std::string& text : reports)
            said.push_back(text.substr(text.find(name) + name.size()));
        return std::make_tuple(readBytes(file), results, said);
    };
    const auto [fileBytes, fileResults, fileReports] = build("file.dbf", false);
    const auto [memoryBytes, memoryResults, memoryReports] = build("memory.dbf", true);
    EXPECT_EQ(memoryBytes, fileBytes);
    EXPECT_EQ(memoryResults, fileResults);
    // The results are also written out, so two runs that are wrong in the same way do not pass.
    // The refused values are 123456, maybe and seven.
    EXPECT_EQ(memoryResults, (std::vector<bool>{true, true, true, true, true, false, false, true,
                                                true, false, true}));
    EXPECT_EQ(memoryReports, fileReports);
    // Two empty lists would be equal too, so there must be something to compare.
    EXPECT_FALSE(memoryReports.empty());

    // What does not fit a whole number of records is not appended.
    Tdbf t;
    t.setfname(path("memory.dbf"));
    // One byte more than a record is refused, and so is an empty block. Below, putStringValue
    // refuses a string that does not have the length of a record.
    EXPECT_EQ(t.addrows(std::string(t.newRecord().size() + 1, ' ')), -1);
    EXPECT_EQ(t.addrows({}), -1);
    std::string wrongSize = "x";
    EXPECT_FALSE(t.putStringValue(wrongSize, 0, 0, "a"));
    EXPECT_EQ(t.records(), static_cast<int32_t>(rows.size()));
}

TEST_F(TdbfTest, TextKeepsItsCharactersInTheFilesCodePage) {
    struct Row {
        const char* name;
        bool supress;
        const char* bytes;
        uint8_t ldid;
    };
    // The byte texts are split before the e because a hex escape takes in every hex digit that
    // follows, and e is one.
    const Row rows[] = {
        {.name = "OEM",
         .supress = false,
         .bytes = "Caf\x82 Stra\xE1"
                  "e \x9C",
         .ldid = 0x02},
        {.name = "ANSI",
         .supress = true,
         .bytes = "Caf\xE9 Stra\xDF"
                  "e \xA3",
         .ldid = 0x57},
    };
    for (const Row& row : rows) {
        const std::string file = makeTable(std::string(row.name) + ".dbf", {{"NAME", "C", 20, 0}});
        {
            Tdbf t;
            t.supressOEM = row.supress;
            t.setfname(file);
            t.addrow();
            ASSERT_TRUE(t.setStringValue(0, 0, "Café Straße £")) << row.name;
            EXPECT_EQ(t.getString(0, 0), "Café Straße £") << row.name;
        }
        const std::string b = readBytes(file);
        // The header is 32 + 32 + 1 = 65 bytes and the deletion flag takes one more, so the text
        // starts at 66. Its 13 characters take one byte each here, not the 16 bytes of UTF-8. Byte
        // 29 of the header is the code page mark.
        EXPECT_EQ(b.substr(66, 13), row.bytes) << row.name;
        EXPECT_EQ(static_cast<uint8_t>(b[29]), row.ldid) << row.name;
        // The marked file reads back the same whatever the reader's setting.
        Tdbf other;
        other.supressOEM = !row.supress;
        other.setfname(file);
        EXPECT_EQ(other.getString(0, 0), "Café Straße £") << row.name;
    }
}

TEST_F(TdbfTest, RowsAreInsertedDeletedSwappedAndCopied) {
    const std::string file = makeLetters("r.dbf", 3);
    Tdbf t;
    t.setfname(file);
    ASSERT_EQ(dump(t), "a0,b0,c0|a1,b1,c1|a2,b2,c2");
    ASSERT_TRUE(t.insertRowAsCopy(1));
    EXPECT_EQ(dump(t), "a0,b0,c0|a1,b1,c1|a1,b1,c1|a2,b2,c2");
    EXPECT_EQ(u32(readBytes(file), 4), 4u);
    ASSERT_TRUE(t.deleteRow(2));
    ASSERT_TRUE(t.insertRow(0));
    EXPECT_EQ(dump(t), ",,|a0,b0,c0|a1,b1,c1|a2,b2,c2");
    ASSERT_TRUE(t.deleteRow(0));
    ASSERT_TRUE(t.Swaprows(0, 2));
    EXPECT_EQ(dump(t), "a2,b2,c2|a1,b1,c1|a0,b0,c0");
    // Row 0 changes places with the row below, giving a1, a2, a0; then row 2 goes above its
    // neighbour, giving a1, a0, a2.
    ASSERT_TRUE(t.MoveRowDown(0));
    ASSERT_TRUE(t.MoveRowUp(2));
    EXPECT_EQ(dump(t), "a1,b1,c1|a0,b0,c0|a2,b2,c2");
    EXPECT_FALSE(t.Swaprows(0, 3));
    EXPECT_FALSE(t.deleteRow(3));
    EXPECT_FALSE(t.insertRow(-1));
    EXPECT_FALSE(t.MoveRowUp(0));
    ASSERT_TRUE(t.deleteRow(0));
    const std::string b = readBytes(file);
    EXPECT_EQ(u32(b, 4), 2u);
    // The file must shrink with its rows: 129 + 2 * 36 = 201 bytes, with nothing left behind the
    // last record.
    EXPECT_EQ(b.size(), t.headersize + 2u * static_cast<std::size_t>(t.recordsize));
    Tdbf again;
    again.setfname(file);
    EXPECT_EQ(dump(again), "a0,b0,c0|a2,b2,c2");
}

TEST_F(TdbfTest, DeletedRowsAreSkippedBySearchesAndCounted) {
    const std::string file = makeLetters("f.dbf", 3);
    {
        Tdbf t;
        t.setfname(file);
        ASSERT_TRUE(t.setStringValue(1, 2, "MAIN ROAD"));
        // The search ignores case, but a trailing blank in the wanted text counts.
        EXPECT_EQ(t.findRowFromValue(1, "main road"), 2);
        EXPECT_EQ(t.findRowFromValue(1, "main road "), -1);
        EXPECT_EQ(t.findRowFromValue(0, "A1"), 1);
    }
    flagRow(file, 2, '*');
    flagRow(file, 0, '*');
    Tdbf t;
    t.setfname(file);
    EXPECT_EQ(t.findRowFromValue(1, "main road"), -1);
    EXPECT_EQ(flags(t), "* *");
    EXPECT_EQ(t.getString(1, 2), "MAIN ROAD");
    // deleteRow takes the record out of the file instead of flagging it. Of the 2 rows left, the
    // flagged one is still counted.
    ASSERT_TRUE(t.deleteRow(0));
    EXPECT_EQ(u32(readBytes(file), 4), 2u);
    EXPECT_EQ(t.numOfRecords, 2);
}

TEST_F(TdbfTest, TheCurrentRowFollowsThePosition) {
    const std::string file = makeLetters("c.dbf", 3);
    Tdbf t;
    t.setfname(file);
    ASSERT_TRUE(t.gotorow(1));
    EXPECT_EQ(t.currentRow(), 1);
    // Row -3 stands for the current row, in reading and in writing. Other numbers outside the
    // table, such as -1 and 5, give an empty text.
    EXPECT_EQ(t.getString(0, -3), "a1");
    EXPECT_EQ(t.getString(2, -3), "c1");
    EXPECT_EQ(t.GoToNextRow(), 2);
    EXPECT_EQ(t.getString(1, -3), "b2");
    // A refused move leaves the current row where it was.
    EXPECT_FALSE(t.gotorow(3));
    EXPECT_EQ(t.currentRow(), 2);
    ASSERT_TRUE(t.setStringValue(0, -3, "z"));
    EXPECT_EQ(t.getString(0, 2), "z");
    EXPECT_EQ(t.getString(0, 5), "");
    EXPECT_EQ(t.getString(0, -1), "");

    // The address skips the header and the first flag byte, so the 2 bytes are the start of field
    // A. With a single byte left before the end of the file, a read of 2 fails.
    t.gotoaddress(t.headersize + 1);
    char bytes[3] = {};
    ASSERT_TRUE(t.getdata(bytes, 2));
    EXPECT_EQ(std::string(bytes, 2), "a0");
    t.gotoaddress(t.getfilesize() - 1);
    EXPECT_FALSE(t.getdata(bytes, 2));
}

TEST_F(TdbfTest, TheRowCountComesFromTheFileSize) {
    const std::string file = makeLetters("n.dbf", 10);
    std::string b = readBytes(file);
    // The header now claims 100 rows, but the file holds the bytes of 10.
    b[4] = 100;
    writeBytes(file, b);
    Tdbf t;
    t.setfname(file);
    EXPECT_EQ(t.records(), 10);
    EXPECT_EQ(t.numOfRecords, 10);
    // An end-of-file byte is no row, also where the record is a flag alone.
    const std::string flagsOnly = path("flags.dbf");
    // A header without fields: 33 bytes, closed by 0D, with a record length of 1. Two flags and
    // the end-of-file byte follow, so dividing the size by the record length alone would give 3
    // rows.
    std::string header(33, '\0');
    header[0] = 3;
    header[4] = 2;
    header[8] = 33;
    header[10] = 1;
    header[32] = 0x0D;
    writeBytes(flagsOnly, header + "  \x1A");
    t.setfname(flagsOnly);
    EXPECT_EQ(t.records(), 2);
    EXPECT_EQ(t.getcols(), 0);
}

TEST_F(TdbfTest, DamagedHeadersOpenWithoutRowsAndAreNeverWritten) {
    const std::string good = readBytes(makeLetters("g.dbf", 2));
    struct Row {
        const char* name;
        std::size_t at;
        std::string bytes;
        int32_t fields;
        int32_t rows;
    };
    // Each case damages one place in a file of 129 + 2 * 36 = 201 bytes. Numbers are stored low
    // byte first, so FF 7F is 32767, far beyond the end. A record length of 0C, or 12, has room
    // for the flag and A (11 bytes) but not for B, which leaves 1 field and 72 / 12 = 6 rows.
    const Row rows[] = {
        {.name = "header length below 33",
         .at = 8,
         .bytes = std::string("\x20\x00", 2),
         .fields = 0,
         .rows = 0},
        {.name = "header length beyond the file",
         .at = 8,
         .bytes = std::string("\xFF\x7F", 2),
         .fields = 0,
         .rows = 0},
        {.name = "record length 0",
         .at = 10,
         .bytes = std::string("\x00\x00", 2),
         .fields = 0,
         .rows = 0},
        {.name = "fields wider than the record",
         .at = 10,
         .bytes = std::string("\x0C\x00", 2),
         .fields = 1,
         .rows = 6},
        {.name = "too short for a header",
         .at = 20,
         .bytes = std::string(),
         .fields = 0,
         .rows = 0},
    };
    for (const Row& row : rows) {
        reports.clear();
        std::string bytes = good;
        // Empty bytes mean that the file is cut to this length instead of being overwritten.
        if (row.bytes.empty())
            bytes.resize(row.at);
        else
            bytes.replace(row.at, row.bytes.size(), row.bytes);
        const std::string file = path("bad.dbf");
        writeBytes(file, bytes);
        Tdbf t;
        t.setfname(file);
        EXPECT_EQ(t.getcols(), row.fields) << row.name;
        EXPECT_EQ(t.records(), row.rows) << row.name;
        EXPECT_FALSE(t.writable()) << row.name;
        EXPECT_EQ(reports.size(), 1u) << row.name;
        // A write based on a damaged layout could land on other data, so it must fail and leave
        // the file as it is.
        EXPECT_EQ(t.addrow(), -1) << row.name;
        EXPECT_FALSE(t.setStringValue(0, 0, "x")) << row.name;
        EXPECT_EQ(readBytes(file), bytes) << row.name;
    }
}

TEST_F(TdbfTest, ReadOnlyTablesNeverWrite) {
    const std::string file = makeLetters("ro.dbf", 3);
    const std::string before = readBytes(file);
    // Tries changes from single values to raw blocks and rebuilds, then checks that the open table
    // still shows its old state. It runs for both ways a table becomes read-only: the readonly
    // option and the file's permissions.
    const auto tryEverything = [&](Tdbf& t) {
        EXPECT_FALSE(t.writable());
        EXPECT_EQ(t.addrow(), -1);
        EXPECT_FALSE(t.setStringValue(0, 0, "x"));
        EXPECT_FALSE(t.setIntegerValue(0, 0, 1));
        EXPECT_FALSE(t.insertRow(0));
        EXPECT_FALSE(t.insertRowAsCopy(0));
        EXPECT_FALSE(t.deleteRow(0));
        EXPECT_FALSE(t.Swaprows(0, 1));
        EXPECT_FALSE(t.setdefault(0, 0));
        EXPECT_FALSE(t.writedata("x", 1));
        EXPECT_FALSE(t.insertblockGap(0, 4));
        EXPECT_FALSE(t.deleteblock(0, 4));
        EXPECT_FALSE(t.swapColumns(0, 1));
        EXPECT_FALSE(t.MoveColumnLeft(1));
        EXPECT_FALSE(t.renameColumn(0, "X"));
        EXPECT_FALSE(t.DeleteColumn(0));
        EXPECT_FALSE(t.InsertColumn(0, 3, 10, 0, "N"));
        EXPECT_FALSE(t.AmendColumn(0, 3, 10, 0, "N"));
        EXPECT_EQ(t.records(), 3);
        EXPECT_EQ(names(t), "A,B,C");
        EXPECT_EQ(dump(t), "a0,b0,c0|a1,b1,c1|a2,b2,c2");
    };
    {
        Tdbf t;
        t.readonly = true;
        t.setfname(file);
        tryEverything(t);
        // Read-only by request is no problem, so neither the opening nor the refused calls report
        // anything.
        EXPECT_TRUE(reports.empty());
    }
    EXPECT_EQ(readBytes(file), before);

    // A file we may not write opens read-only and says so.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    {
        Tdbf t;
        t.setfname(file);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("read-only"), std::string::npos);
        tryEverything(t);
    }
    EXPECT_EQ(readBytes(file), before);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

TEST_F(TdbfTest, MissingAndEmptyFilesGiveNoTable) {
    Tdbf t;
    t.setfname(path("missing.dbf"));
    // f is -1 while no file is open. The same object then meets an empty file, which gives no
    // table either; neither case is reported.
    EXPECT_EQ(t.f, -1);
    writeBytes(path("empty.dbf"), "");
    t.setfname(path("empty.dbf"));
    EXPECT_EQ(t.f, -1);
    EXPECT_EQ(t.getcols(), 0);
    EXPECT_EQ(t.getString(0, 0), "");
    EXPECT_EQ(t.addrow(), -1);
    EXPECT_TRUE(reports.empty());
}

TEST_F(TdbfTest, BlockMovesKeepTheBytesAroundThem) {
    const std::string file = makeLetters("b.dbf", 2);
    const std::string before = readBytes(file);
    Tdbf t;
    t.setfname(file);
    // The block calls work on byte addresses and not on records: 40 lies inside the header. The
    // gap is filled with zeros, and one made at the end of the file just lengthens it.
    ASSERT_TRUE(t.insertblockGap(40, 3));
    std::string expected = before;
    expected.insert(40, std::string(3, '\0'));
    EXPECT_EQ(readBytes(file), expected);
    ASSERT_TRUE(t.deleteblock(40, 3));
    EXPECT_EQ(readBytes(file), before);
    ASSERT_TRUE(t.insertblockGap(t.getfilesize(), 2));
    EXPECT_EQ(readBytes(file), before + std::string(2, '\0'));
}

TEST_F(TdbfTest, LargeTablesReadBackThroughTheRecordBuffer) {
    // About 400 KB of records: more than one buffered block.
    const std::string file = makeTable("big.dbf", {{"KEY", "N", 8, 0}, {"TEXT", "C", 58, 0}});
    Tdbf t;
    t.setfname(file);
    // A record is 1 + 8 + 58 = 67 bytes, so 6000 rows take 402000.
    const int32_t rows = 6000;
    for (int32_t r = 0; r < rows; ++r) {
        ASSERT_EQ(t.addrow(), r);
        ASSERT_TRUE(t.setIntegerValue(0, r, r));
    }
    ASSERT_TRUE(t.setStringValue(1, 4500, "late"));
    // The new row 10 becomes row 9 when row 3 is deleted. Rows behind both, such as 4500 with its
    // text, end where they began. The swap then brings key 5999 to the front.
    ASSERT_TRUE(t.insertRow(10));
    ASSERT_TRUE(t.setIntegerValue(0, 10, -1));
    ASSERT_TRUE(t.deleteRow(3));
    ASSERT_TRUE(t.Swaprows(0, rows - 1));
    Tdbf fresh;
    fresh.setfname(file);
    // One table made the changes and the other reads them from the file; equal answers show that
    // the record buffer kept up with the writes.
    for (Tdbf* table : {&t, &fresh}) {
        ASSERT_EQ(table->records(), rows);
        std::vector<int32_t> keys;
        for (int32_t r = 0; r < rows; ++r)
            keys.push_back(table->getInteger(0, r));
        std::vector<int32_t> expected;
        for (int32_t r = 0; r < rows; ++r)
            expected.push_back(r);
        // With key 3 gone, index 9 lies just before key 10, where the new row went in.
        expected.erase(expected.begin() + 3);
        expected.insert(expected.begin() + 9, -1);
        std::swap(expected.front(), expected.back());
        EXPECT_EQ(keys, expected);
        EXPECT_EQ(table->getString(1, 4500), "late");
        EXPECT_EQ(table->findRowFromValue(0, "5999"), 0);
    }
}

TEST_F(TdbfTest, DamagedBytesNeverCrashTheReaders) {
    const std::string good = readBytes(makeLetters("fuzz.dbf", 4));
    const std::string file = path("mutated.dbf");
    // A fixed seed gives the same damage on each run, so a failure can be repeated. The shift
    // drops the lowest bits, which repeat soonest in a generator of this kind.
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (int round = 0; round < 300; ++round) {
        std::string bytes = good;
        // From 1 to 6 bytes are overwritten, and in every fifth round the file is also cut,
        // perhaps to nothing.
        const uint32_t changes = 1 + next() % 6;
        for (uint32_t k = 0; k < changes; ++k)
            bytes[next() % bytes.size()] = static_cast<char>(next() & 0xFF);
        if (round % 5 == 0)
            bytes.resize(next() % bytes.size());
        writeBytes(file, bytes);
        Tdbf t;
        t.readonly = true;
        t.setfname(file);
        // Rows and fields run from -1 to one past the last, to try both ends. The values read do
        // not matter, only that the calls return.
        for (int32_t r = -1; r <= t.records(); ++r) {
            for (int32_t i = -1; i <= t.getcols(); ++i)
                (void)t.getString(i, r);
            t.getRow(r);
        }
        TreadDbf reader;
        reader.setfname(file);
        for (int32_t r = 0; r < reader.records(); ++r)
            for (int32_t i = 0; i < reader.getcols(); ++i)
                (void)reader.getString(i, r);
        EXPECT_EQ(readBytes(file), bytes);
    }
}

} // namespace
} // namespace qv::test::Tdbf_test
