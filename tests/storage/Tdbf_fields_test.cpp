/*
 * Checks how a Tdbf table changes its field layout, and how it extracts, exports, updates and
 * deletes rows. A test builds a small table in the test home with the fixture's helpers, opens it
 * with setfname, changes it, and compares what the open table reports with the bytes on disk or
 * with a second Tdbf on the same file. Both views matter, since a table can look right in memory
 * while its file is wrong. In makeLetters tables the fields A, B and C are 10, 20 and 5 characters
 * wide, and a cell holds its letter and row number, as in b1.
 */
#include "DbfTestSupport.h"

#include "foundation/r_date.h"
#include "storage/EInOutError.h"
#include "support/AsUser.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::test::Tdbf_fields_test {
namespace {

class TdbfFieldsTest : public DbfFixture {
protected:
    void SetUp() override {
        DbfFixture::SetUp();
        dateman->inEnglish = true;
    }

    // The names of the files (not folders) in the test home.
    std::vector<std::string> filesInHome() const {
        // A folder that cannot be opened gives an empty list. Names are joined to path() directly,
        // so path() must end in a separator.
        std::vector<std::string> found;
        DIR* d = ::opendir(home->path().c_str());
        while (d) {
            const dirent* e = ::readdir(d);
            if (!e)
                break;
            const std::string n = e->d_name;
            struct stat st {};
            if (::stat((home->path() + n).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                found.push_back(n);
        }
        if (d)
            ::closedir(d);
        // readdir gives names in no fixed order; sorting lets a test compare the whole list.
        std::sort(found.begin(), found.end());
        return found;
    }

    struct TswapCounter {
        int swaps = 0;
        void swapped(plat::TObject*) { ++swaps; }
    };
};

TEST_F(TdbfFieldsTest, SwappingFieldsMovesHeaderAndRowsInPlace) {
    const std::string file = makeLetters("s.dbf", 3);
    flagRow(file, 1, '*');
    const std::size_t size = readBytes(file).size();
    Tdbf t;
    t.setfname(file);
    TswapCounter counter;
    t.columns.onSwap = plat::TNotifyEvent(&counter, &TswapCounter::swapped);
    ASSERT_TRUE(t.swapColumns(0, 2));
    EXPECT_EQ(counter.swaps, 1);
    EXPECT_EQ(names(t), "C,B,A");
    EXPECT_EQ(dump(t), "c0,b0,a0|c1,b1,a1|c2,b2,a2");
    EXPECT_EQ(readBytes(file).size(), size);
    Tdbf again;
    again.setfname(file);
    EXPECT_EQ(names(again), "C,B,A");
    // Positions count from the start of the record, where byte 0 is the deletion flag. C is 5 wide
    // and B 20, so the fields start at 1, 1 + 5 = 6 and 6 + 20 = 26.
    EXPECT_EQ(again.position, (std::vector<int32_t>{1, 6, 26}));
    EXPECT_EQ(dump(again), "c0,b0,a0|c1,b1,a1|c2,b2,a2");
    EXPECT_EQ(flags(again), " * ");

    // Field 0 has no left neighbour, so the move is refused. From C,B,A, moving field 1 left gives
    // B,C,A; moving field 1, now C, right gives B,A,C.
    EXPECT_FALSE(again.MoveColumnLeft(0));
    ASSERT_TRUE(again.MoveColumnLeft(1));
    EXPECT_EQ(names(again), "B,C,A");
    ASSERT_TRUE(again.MoveColumnRight(1));
    EXPECT_EQ(names(again), "B,A,C");
    EXPECT_EQ(dump(again), "b0,a0,c0|b1,a1,c1|b2,a2,c2");
}

TEST_F(TdbfFieldsTest, DeletingFieldsCopiesTheKeptBytes) {
    const std::string file = makeTable(
        "d.dbf", {{"A", "C", 10, 0}, {"B", "C", 20, 0}, {"N", "N", 5, 0}, {"WHEN", "D", 8, 0}});
    {
        Tdbf t;
        t.setfname(file);
        for (int r = 0; r < 3; ++r) {
            t.addrow();
            t.setStringValue(0, r, "a" + std::to_string(r));
            t.setStringValue(1, r, "b" + std::to_string(r));
            t.setIntegerValue(2, r, r);
            t.setStringValue(3, r, "20230707");
        }
    }
    flagRow(file, 1, '*');
    // Month names that are not English must not matter: dates are copied as stored.
    dateman->inEnglish = false;
    Tdbf t;
    t.setfname(file);
    ASSERT_TRUE(t.DeleteColumn(1));
    EXPECT_EQ(t.recordsize, 1 + 10 + 5 + 8);
    EXPECT_EQ(names(t), "A,N,WHEN");
    EXPECT_EQ(flags(t), " * ");
    t.wantRawDate = true;
    EXPECT_EQ(dump(t), "a0,0,20230707|a1,1,20230707|a2,2,20230707");
    const std::string b = readBytes(file);
    // N starts behind the flag byte and the 10 bytes of A, and its 0 is still aligned to the
    // right.
    EXPECT_EQ(b.substr(t.headersize + 11, 5), "    0");
    EXPECT_EQ(u32(b, 4), 3u);

    // Index 7 names no field and is passed over, while 0 and 2 take out A and WHEN. Removing the
    // last field is refused, and so is a list without an existing field.
    ASSERT_TRUE(t.DeleteColumns({0, 2, 7}));
    EXPECT_EQ(names(t), "N");
    EXPECT_EQ(flags(t), " * ");
    EXPECT_FALSE(t.DeleteColumns({0}));
    EXPECT_EQ(names(t), "N");
    EXPECT_FALSE(t.DeleteColumns({5}));
}

TEST_F(TdbfFieldsTest, InsertedFieldsHoldTheirTypesDefault) {
    const std::string file = makeLetters("i.dbf", 2);
    Tdbf t;
    t.setfname(file);
    // Position 1 gives A,COUNT,B,C; -1 puts WHEN at the end; 0 puts NOTE in front; AddColumn then
    // appends AREA and FLAG. The types are 3 integer, 9 date, 1 text, 6 decimal number and 5
    // yes/no.
    ASSERT_TRUE(t.InsertColumn(1, 3, 99, 4, "count"));
    ASSERT_TRUE(t.InsertColumn(-1, 9, 0, 0, "when"));
    ASSERT_TRUE(t.InsertColumn(0, 1, 7, 0, "note"));
    ASSERT_TRUE(t.AddColumn(6, 0, 3, "area"));
    ASSERT_TRUE(t.AddColumn(5, 0, 0, "flag"));
    EXPECT_EQ(names(t), "NOTE,A,COUNT,B,C,WHEN,AREA,FLAG");
    // An integer field gets width 12 and no decimals, whatever the call asked for (99 and 4). AREA
    // asked for width 0 and got 15 with its 3 decimals.
    EXPECT_EQ(t.ColumnWidth(2), 12);
    EXPECT_EQ(t.ColumnDecPlaces(2), 0);
    EXPECT_EQ(t.ColumnWidth(6), 15);
    const std::string b = readBytes(file);
    const std::size_t row0 = t.headersize;
    // An inserted number field is filled with a 0 followed by blanks, unlike setIntegerValue,
    // which aligns to the right. Text is filled with blanks alone.
    EXPECT_EQ(b.substr(row0 + static_cast<std::size_t>(t.position[2]), 12),
              "0" + std::string(11, ' '));
    EXPECT_EQ(b.substr(row0 + static_cast<std::size_t>(t.position[0]), 7), std::string(7, ' '));
    t.wantRawDate = true;
    const std::string today = t.getString(5, 1);
    // A new date field holds the current day. SQLdatestamp has the year at 0, the month at 5 and
    // the day at 8, which join to the eight stored digits.
    EXPECT_EQ(today, dateman->SQLdatestamp().substr(0, 4) + dateman->SQLdatestamp().substr(5, 2) +
                         dateman->SQLdatestamp().substr(8, 2));
    EXPECT_EQ(dump(t), ","
                       "a0,0,b0,c0," +
                           today + ",0.000,N|,a1,0,b1,c1," + today + ",0.000,N");
}

TEST_F(TdbfFieldsTest, RebuildingTurnsOtherLettersIntoText) {
    const std::string file = makeTable("m.dbf", {{"MEMO", "M", 10, 0}, {"NUM", "N", 4, 0}});
    {
        Tdbf t;
        t.setfname(file);
        t.addrow();
        t.setStringValue(0, 0, "notes");
        EXPECT_EQ(t.ColumnType(0), 1u);
    }
    Tdbf t;
    t.setfname(file);
    ASSERT_TRUE(t.AddColumn(1, 3, 0, "x"));
    // The first field descriptor starts at byte 32, with its type letter at offset 11. The M field
    // already read as text; the rebuilt header now calls it C.
    EXPECT_EQ(readBytes(file)[32 + 11], 'C');
    EXPECT_EQ(t.getString(0, 0), "notes");
}

TEST_F(TdbfFieldsTest, RenamingWritesTheHeaderOnly) {
    const std::string file = makeLetters("r.dbf", 1);
    const std::string before = readBytes(file);
    Tdbf t;
    t.setfname(file);
    // Names are put in capitals, blanks become underscores and the result is cut to 11 characters,
    // so MY_FIELD_NAME loses its last two. The name "a" would clash with field A and gets a number
    // instead.
    ASSERT_TRUE(t.renameColumn(1, "my field name"));
    EXPECT_EQ(t.ColumnName(1), "MY_FIELD_NA");
    ASSERT_TRUE(t.renameColumn(2, "a"));
    EXPECT_EQ(t.ColumnName(2), "A_1");
    const std::string after = readBytes(file);
    EXPECT_EQ(after.size(), before.size());
    // Descriptors take 32 bytes each behind a 32-byte start, so field 1 is at 64 and field 2 at
    // 96. A_1 needs the explicit length, or the text would end at its first zero byte.
    EXPECT_EQ(after.substr(64, 11), std::string("MY_FIELD_NA"));
    EXPECT_EQ(after.substr(96, 11), std::string("A_1\0\0\0\0\0\0\0\0", 11));
    EXPECT_EQ(after.substr(t.headersize), before.substr(t.headersize));
}

TEST_F(TdbfFieldsTest, AmendingAFieldConvertsItsValues) {
    struct Row {
        const char* name;
        std::string letter;
        int32_t width;
        int32_t decimals;
        const char* value;
        uint32_t type;
        int32_t newDecimals;
        const char* expected;
    };
    // A value that has no meaning in the new type turns into that type's default: words become 0
    // or an empty date. 0.5 becomes Y, so a number is not cut to an integer before it is compared
    // with zero.
    const Row rows[] = {
        {.name = "text to number",
         .letter = "C",
         .width = 10,
         .decimals = 0,
         .value = " 12.5 ",
         .type = 6,
         .newDecimals = 2,
         .expected = "12.50"},
        {.name = "text that is no number",
         .letter = "C",
         .width = 10,
         .decimals = 0,
         .value = "twelve",
         .type = 3,
         .newDecimals = 0,
         .expected = "0"},
        {.name = "text to yes/no",
         .letter = "C",
         .width = 10,
         .decimals = 0,
         .value = "yes",
         .type = 5,
         .newDecimals = 0,
         .expected = "Y"},
        {.name = "yes/no to text",
         .letter = "L",
         .width = 1,
         .decimals = 0,
         .value = "T",
         .type = 1,
         .newDecimals = 0,
         .expected = "Yes"},
        {.name = "yes/no to number",
         .letter = "L",
         .width = 1,
         .decimals = 0,
         .value = "Y",
         .type = 3,
         .newDecimals = 0,
         .expected = "1"},
        {.name = "number to yes/no",
         .letter = "N",
         .width = 8,
         .decimals = 2,
         .value = "0.5",
         .type = 5,
         .newDecimals = 0,
         .expected = "Y"},
        {.name = "number to fewer decimals",
         .letter = "N",
         .width = 8,
         .decimals = 2,
         .value = "2.24",
         .type = 6,
         .newDecimals = 1,
         .expected = "2.2"},
        {.name = "text to date",
         .letter = "C",
         .width = 12,
         .decimals = 0,
         .value = "2023 July 07",
         .type = 9,
         .newDecimals = 0,
         .expected = "2023 July 07"},
        {.name = "words to date",
         .letter = "C",
         .width = 12,
         .decimals = 0,
         .value = "someday",
         .type = 9,
         .newDecimals = 0,
         .expected = ""},
    };
    int n = 0;
    for (const Row& row : rows) {
        // Each case gets its own file: a0.dbf, a1.dbf and so on. KEY stands before the amended
        // field to show that a neighbour keeps its value.
        const std::string file =
            makeTable("a" + std::to_string(n++) + ".dbf",
                      {{"KEY", "C", 4, 0}, {"V", row.letter, row.width, row.decimals}});
        Tdbf t;
        t.setfname(file);
        t.addrow();
        t.setStringValue(0, 0, "k");
        ASSERT_TRUE(t.setStringValue(1, 0, row.value)) << row.name;
        ASSERT_TRUE(t.AmendColumn(1, row.type, 20, row.newDecimals, "new value")) << row.name;
        EXPECT_EQ(t.ColumnName(1), "NEW_VALUE") << row.name;
        EXPECT_EQ(t.getString(1, 0), row.expected) << row.name;
        EXPECT_EQ(t.getString(0, 0), "k") << row.name;
    }
}

TEST_F(TdbfFieldsTest, AmendingWithTheSameLayoutRenamesInPlace) {
    const std::string file = makeTable("same.dbf", {{"V", "C", 20, 0}});
    Tdbf t;
    t.setfname(file);
    t.addrow();
    t.setStringValue(0, 0, "kept");
    const std::string before = readBytes(file);
    // V is already text of width 20 without decimals, so only the name differs and the records
    // must not change.
    ASSERT_TRUE(t.AmendColumn(0, 1, 20, 0, "renamed"));
    EXPECT_EQ(t.ColumnName(0), "RENAMED");
    const std::string after = readBytes(file);
    EXPECT_EQ(after.substr(t.headersize), before.substr(t.headersize));
    EXPECT_EQ(after.substr(32, 7), "RENAMED");
}

TEST_F(TdbfFieldsTest, AFailedReplacementKeepsTheFileAndSaysSo) {
    // The new file cannot be made beside the table: its folder takes no new files from an
    // ordinary user (root writes anywhere, so the checks run as one), while the table itself
    // may still be changed in place.
    const std::string folder = path("locked");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string file = makeLetters("locked/letters.dbf", 2);
    const std::string before = readBytes(file);
    ASSERT_EQ(::chmod(home->path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    // The folder is locked last, because makeLetters first has to create the table in it. The
    // modes set above let the ordinary user pass through the home folder and write the table
    // itself.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::string failure = test::runUnprivileged([&]() -> std::string {
        Tdbf t;
        t.setfname(file);
        reports.clear();
        // Each call should fail, so the chain goes on and tries all three; one report for each is
        // expected below.
        if (t.InsertColumn(0, 3, 0, 0, "N") || t.DeleteColumn(0) || t.AmendColumn(0, 3, 0, 0, "N"))
            return "a replacement went through";
        if (readBytes(file) != before)
            return "the file changed";
        if (reports.size() != 3u)
            return std::to_string(reports.size()) + " reports instead of 3";
        // After the failures the table must still be open on its old file, readable and open to
        // changes in place.
        if (dump(t) != "a0,b0,c0|a1,b1,c1")
            return "the rows read " + dump(t);
        if (!t.setStringValue(0, 0, "still") || t.getString(0, 0) != "still")
            return "the table no longer takes changes";
        return {};
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(failure, "");
}

TEST_F(TdbfFieldsTest, ReplacementsFollowLinksAndTakeLongNames) {
    // A table opened through a link is rebuilt where the link points; the link stays a link.
    ASSERT_EQ(::mkdir(path("real").c_str(), 0755), 0);
    const std::string real = makeLetters("real/letters.dbf", 2);
    const std::string link = path("letters.dbf");
    ASSERT_EQ(::symlink("real/letters.dbf", link.c_str()), 0);
    Tdbf t;
    t.setfname(link);
    ASSERT_TRUE(t.InsertColumn(0, 1, 3, 0, "X"));
    struct stat st {};
    // lstat looks at the link itself; stat would follow it and could not tell whether a plain file
    // had taken its place.
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    Tdbf viaReal;
    viaReal.setfname(real);
    EXPECT_EQ(names(viaReal), "X,A,B,C");

    // A name near the file system's limit of 255 bytes still leaves room for the work file.
    const std::string longName = std::string(251, 'n') + ".dbf";
    // 251 letters and ".dbf" make exactly 255 bytes, so a work file named by adding to the table's
    // name would go over the limit.
    const std::string file = makeLetters(longName, 2);
    Tdbf l;
    l.setfname(file);
    ASSERT_TRUE(l.DeleteColumn(0));
    EXPECT_EQ(names(l), "B,C");
    EXPECT_EQ(dump(l), "b0,c0|b1,c1");
}

TEST_F(TdbfFieldsTest, TablesChangedSideBySideLeaveNoWorkFiles) {
    const std::string one = makeLetters("one.dbf", 2);
    const std::string two = makeLetters("two.dbf", 2);
    Tdbf a;
    Tdbf b;
    a.setfname(one);
    b.setfname(two);
    ASSERT_TRUE(a.InsertColumn(0, 1, 3, 0, "X"));
    ASSERT_TRUE(b.DeleteColumn(0));
    // X now stands in front, so field 1 is the old A.
    ASSERT_TRUE(a.AmendColumn(1, 1, 4, 0, "Y"));
    EXPECT_EQ(names(a), "X,Y,B,C");
    EXPECT_EQ(names(b), "B,C");
    EXPECT_EQ(dump(b), "b0,c0|b1,c1");
    EXPECT_EQ(filesInHome(), (std::vector<std::string>{"one.dbf", "two.dbf"}));
}

TEST_F(TdbfFieldsTest, ExtractByRowNumbersCopiesHeaderAndRecords) {
    const std::string file = makeLetters("e.dbf", 3);
    flagRow(file, 2, '*');
    const std::string source = readBytes(file);
    Tdbf t;
    t.setfname(file);
    const std::string target = path("extract.dbf");
    // Rows are taken in the order given and repeats are kept. Row 9 does not exist and is passed
    // over, which leaves 3 records.
    ASSERT_TRUE(t.makeExtractFromRowNumbers(target, {2, 0, 2, 9}));
    const std::string b = readBytes(target);
    const std::size_t h = t.headersize;
    const auto r = static_cast<std::size_t>(t.recordsize);
    EXPECT_EQ(u32(b, 4), 3u);
    // The first 8 bytes hold the date of the last change and the row count, which may differ from
    // the source.
    EXPECT_EQ(b.substr(8, h - 8), source.substr(8, h - 8));
    // Whole records are copied with their deletion flags, so the flagged row 2 gives the stars in
    // rows 0 and 2 of the extract.
    EXPECT_EQ(b.substr(h),
              source.substr(h + 2 * r, r) + source.substr(h, r) + source.substr(h + 2 * r, r));
    Tdbf e;
    e.setfname(target);
    EXPECT_EQ(flags(e), "* *");
    EXPECT_EQ(t.records(), 3);
}

TEST_F(TdbfFieldsTest, ExtractByKeysTakesTheFirstValidRowOfEachKey) {
    const std::string file = makeLetters("k.dbf", 4);
    {
        Tdbf t;
        t.setfname(file);
        // Row 3 now repeats the key of row 1, which is flagged as deleted below. The key must
        // therefore find row 3, as b3 and c3 in the result show.
        t.setStringValue(0, 3, "a1");
    }
    flagRow(file, 1, '*');
    Tdbf t;
    t.setfname(file);
    plat::TStringList keys;
    // Case does not matter, an unknown key adds nothing, and the extract follows the order of the
    // keys, not of the table.
    keys.add("A1");
    keys.add("zz");
    keys.add("a0");
    const std::string target = path("keys.dbf");
    ASSERT_TRUE(t.makeExtract(target, keys, 0));
    Tdbf e;
    e.setfname(target);
    EXPECT_EQ(names(e), "A,B,C");
    EXPECT_EQ(dump(e), "a1,b3,c3|a0,b0,c0");
    EXPECT_EQ(u32(readBytes(target), 4), 2u);
    writeBytes(path("keys.txt"), "a2\r\n");
    ASSERT_TRUE(t.makeExtract(target, path("keys.txt"), 0));
    e.setfname(target);
    EXPECT_EQ(dump(e), "a2,b2,c2");
    EXPECT_THROW(t.makeExtract(target, path("nokeys.txt"), 0), EInOutError);
}

TEST_F(TdbfFieldsTest, CsvExport) {
    const std::string file = makeTable("c.dbf", {{"NAME", "C", 20, 0}, {"WHEN", "D", 8, 0}});
    Tdbf t;
    t.setfname(file);
    t.addrow();
    t.addrow();
    t.setStringValue(0, 0, "Café");
    t.setStringValue(1, 0, "20230707");
    t.setStringValue(0, 1, "Smith, \"Jo\"");
    const std::string csv = path("out.csv");
    ASSERT_TRUE(t.saveAsCSV(csv, true, {}));
    // The text is in Windows-1252, where é is the single byte E9, and the date is in display form.
    // A value with a comma or a quote is quoted and its inner quotes are doubled. The last row
    // ends in a comma because its date is empty.
    EXPECT_EQ(readBytes(csv), "NAME,WHEN\r\nCaf\xE9,2023 July 07\r\n\"Smith, \"\"Jo\"\"\",\r\n");
    ASSERT_TRUE(t.saveAsCSV(csv, false, {1}));
    EXPECT_EQ(readBytes(csv), "\"Smith, \"\"Jo\"\"\",\r\n");

    // Python's csv module reads the quoted value back whole.
    ASSERT_TRUE(t.saveAsCSV(csv, true, {}));
    int status = 0;
    const std::string out = runCommand(
        "/usr/bin/python3 -c \"import csv,sys; rows=list(csv.reader(open(sys.argv[1], "
        "encoding='cp1252', newline=''))); print(len(rows), '|'.join(r[0] for r in rows))\" '" +
            csv + "'",
        status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "3 NAME|Café|Smith, \"Jo\"\n");
}

TEST_F(TdbfFieldsTest, ListsUpdatesAndDeletesByKey) {
    const std::string file = makeLetters("l.dbf", 3);
    Tdbf t;
    t.setfname(file);
    writeBytes(path("keys.txt"), "a2\r\na0\r\nnone\r\n");
    // Lines follow the key file and columns follow the field list, so C comes before A. The
    // unknown field and the unknown key add nothing.
    ASSERT_TRUE(t.listValues(path("keys.txt"), 0, "C,nothing,A", path("list.txt")));
    EXPECT_EQ(readBytes(path("list.txt")), "c2,a2\r\nc0,a0\r\n");
    ASSERT_TRUE(t.listValues("", 0, "", path("all.txt")));
    EXPECT_EQ(readBytes(path("all.txt")), "a0,b0,c0\r\na1,b1,c1\r\na2,b2,c2\r\n");

    writeBytes(path("data.txt"), "a1,x1,y1\r\nA2,x2\r\nnone,q,q\r\n");
    // Behind the key, the values belong to the fields named in the call: x1 goes to C, and y1
    // falls to the unknown field and is dropped. A2 matches a2 and may have fewer values; the key
    // "none" changes nothing.
    ASSERT_TRUE(t.updateData(path("data.txt"), "C,nothing", 0));
    EXPECT_EQ(dump(t), "a0,b0,c0|a1,b1,x1|a2,b2,x2");

    writeBytes(path("gone.txt"), "a0\r\nA2\r\n");
    ASSERT_TRUE(t.deleteData(path("gone.txt"), 0));
    // dump also lists flagged rows, as the swap test shows, so these rows are really gone and not
    // just marked.
    EXPECT_EQ(dump(t), "a1,b1,x1");
    EXPECT_THROW(t.deleteData(path("missing.txt"), 0), EInOutError);
}

TEST_F(TdbfFieldsTest, DefinitionTextsAndAppendedFields) {
    const std::string file = makeLetters("g.dbf", 2);
    Tdbf t;
    t.setfname(file);
    const std::string def = path("def.txt");
    // Position 1 puts AREA before field 1. Width 0 becomes 14 for 2 decimals, and the width used
    // is returned.
    EXPECT_EQ(t.generateDefinition(def, 1, 6, 0, 2, "AREA"), 14);
    EXPECT_EQ(readBytes(def), "A,10,C,0\r\nAREA,14,N,2\r\nB,20,C,0\r\nC,5,C,0\r\n");
    // Adding 10000 to a position replaces that field: STAMP takes the place of field 1.
    EXPECT_EQ(t.generateDefinition(def, 10001, 11, 19, 0, "STAMP"), 19);
    EXPECT_EQ(readBytes(def), "A,10,C,0\r\nSTAMP,19,C,0\r\nC,5,C,0\r\n");
    // Type -1 adds no field: position 0 then leaves out field 0, and position -1 keeps the whole
    // list.
    EXPECT_EQ(t.generateDefinition(def, 0, -1, 33, 0, ""), 33);
    EXPECT_EQ(readBytes(def), "B,20,C,0\r\nC,5,C,0\r\n");
    EXPECT_EQ(t.generateDefinition(def, -1, -1, 0, 0, ""), 0);
    EXPECT_EQ(readBytes(def), "A,10,C,0\r\nB,20,C,0\r\nC,5,C,0\r\n");

    writeBytes(def, "B,7,C,0\r\nCOUNT,6,N,0\r\nFLAG,1,L,0\r\nAREA,8,N,2\r\n");
    // B exists already, so its line is passed over although the width differs. A second run finds
    // nothing new to add and returns false.
    ASSERT_TRUE(t.appendcolumns(def));
    EXPECT_EQ(names(t), "A,B,C,COUNT,FLAG,AREA");
    EXPECT_EQ(dump(t), "a0,b0,c0,0,N,0.00|a1,b1,c1,0,N,0.00");
    EXPECT_FALSE(t.appendcolumns(def));
}

} // namespace
} // namespace qv::test::Tdbf_fields_test
