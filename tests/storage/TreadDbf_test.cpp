/*
 * Checks TreadDbf, which reads dBase tables, against files written through Tdbf or altered byte by
 * byte. Each case makes a table, fills it in an inner block so that the writer is gone before the
 * file is read or patched, and then compares the reader's values by field, by row and by search.
 * Rows and columns count from 0. Requests outside the table, blank fields, flagged rows and
 * damaged files must give defined results.
 */
#include "DbfTestSupport.h"

#include "storage/TreadDbf.h"

namespace qv::test::TreadDbf_test {
namespace {

class TreadDbfTest : public DbfFixture {};

TEST_F(TreadDbfTest, ReadsRowsWhileTheFileIsOpenElsewhere) {
    const std::string file = makeLetters("r.dbf", 5);
    {
        Tdbf t;
        t.setfname(file);
        t.setStringValue(1, 1, "Main Road");
        t.setStringValue(1, 4, "main road");
        t.setStringValue(1, 3, "MAIN ROAD");
    }
    // Row 3 holds a matching value but gets the dBase deletion mark. Searches and validRow must
    // pass over it, while plain movement and reading still reach it.
    flagRow(file, 3, '*');
    const std::string before = readBytes(file);
    // A second object keeps the file open for the rest of the case, so that the reader has to
    // share it.
    Tdbf holder;
    holder.readonly = true;
    holder.setfname(file);

    TreadDbf r;
    r.setfname(file);
    EXPECT_EQ(r.getcols(), 3);
    EXPECT_EQ(r.records(), 5);
    EXPECT_EQ(r.ColumnName(1), "B");
    EXPECT_EQ(r.ColumnFromName("c"), 2);
    ASSERT_TRUE(r.gotorow(2));
    EXPECT_EQ(r.currentRow(), 2);
    plat::TStringList row;
    r.getRow(row);
    EXPECT_EQ(row.text("|"), "a2|b2|c2|");
    EXPECT_EQ(r.GoToNextRow(), 3);
    r.getRow(row);
    EXPECT_EQ(row.text("|"), "a3|MAIN ROAD|c3|");
    // A negative row number reads the current row, which is 3 here.
    EXPECT_EQ(r.getString(0, -3), "a3");
    // Five rows are numbered 0 to 4, so 5 is the first one past the end.
    EXPECT_FALSE(r.gotorow(5));

    TiList found;
    EXPECT_TRUE(r.findRowsFromValue(1, "MAIN road", found));
    // The comparison ignores case, so rows 1 and 4 match in their different spellings; row 3 is
    // left out by its mark.
    EXPECT_EQ(found, (TiList{1, 4}));
    EXPECT_EQ(r.findRowFromValue(1, "main road"), 1);
    // A search without a match also empties the list, so hits of an earlier search cannot linger
    // in it.
    EXPECT_FALSE(r.findRowsFromValue(1, "nothing", found));
    EXPECT_TRUE(found.empty());
    EXPECT_FALSE(r.validRow(3));
    EXPECT_TRUE(r.validRow(4));
    EXPECT_EQ(r.currentRow(), 4);
    EXPECT_EQ(readBytes(file), before);
}

TEST_F(TreadDbfTest, ValuesComeBackAsStored) {
    const std::string file = makeTable(
        "v.dbf", {{"NAME", "C", 12, 0}, {"WHEN", "D", 8, 0}, {"N", "N", 6, 2}, {"I", "N", 4, 0}});
    {
        Tdbf t;
        t.setfname(file);
        t.addrow();
        t.addrow();
        t.setStringValue(0, 0, "Straße £");
        t.setStringValue(1, 0, "20230707");
    }
    TreadDbf r;
    r.setfname(file);
    EXPECT_EQ(r.getString(0, 0), "Straße £");
    EXPECT_EQ(r.getString(1, 0), "20230707");
    // Row 1 was added but never filled. By default a blank number reads as zero with the column's
    // decimals: "0.00" for two, "0" for none.
    EXPECT_EQ(r.getString(2, 1), "0.00");
    EXPECT_EQ(r.getString(3, 1), "0");
    // Row 2 and column 4 both lie one past the end and give an empty text.
    EXPECT_EQ(r.getString(3, 2), "");
    EXPECT_EQ(r.getString(4, 0), "");
    EXPECT_EQ(r.ColumnType(2), 6u);
    EXPECT_EQ(r.ColumnDecPlaces(2), 2);
    EXPECT_EQ(r.ColumnWidth(0), 12);
}

// Blank fields of every type read as empty when asked, by field and by whole row; what was given
// reads as before, a 0 that was written included.
TEST_F(TreadDbfTest, BlankFieldsReadAsEmptyWhenAsked) {
    const std::string file = makeTable(
        "b.dbf", {{"NAME", "C", 8, 0}, {"N", "N", 6, 2}, {"I", "N", 4, 0}, {"OK", "L", 1, 0}});
    {
        Tdbf t;
        t.setfname(file);
        t.addrow();
        t.addrow();
        t.setStringValue(0, 1, "x");
        t.setStringValue(1, 1, "0.50");
        t.setStringValue(2, 1, "0");
        t.setStringValue(3, 1, "F");
    }
    TreadDbf r;
    // Set before the file is opened. Row 0 stays blank in all four types, while row 1 holds a
    // written 0 that must not be taken for a blank.
    r.blankIsEmpty = true;
    r.setfname(file);
    const std::vector<std::vector<std::string>> want{{"", "", "", ""}, {"x", "0.50", "0", "F"}};
    for (int32_t row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        std::vector<std::string> values;
        r.getRowValues(row, values);
        EXPECT_EQ(values, want[static_cast<std::size_t>(row)]);
        for (int32_t c = 0; c < r.getcols(); ++c)
            EXPECT_EQ(r.getString(c, row),
                      want[static_cast<std::size_t>(row)][static_cast<std::size_t>(c)]);
    }
}

TEST_F(TreadDbfTest, AWholeRowReadsAsItsFieldsOneByOne) {
    const std::string file = makeTable(
        "w.dbf", {{"NAME", "C", 12, 0}, {"WHEN", "D", 8, 0}, {"N", "N", 6, 2}, {"I", "N", 4, 0}});
    {
        Tdbf t;
        t.setfname(file);
        for (int i = 0; i < 3; ++i)
            t.addrow();
        t.setStringValue(0, 0, "Straße £");
        t.setStringValue(1, 0, "20230707");
        t.setStringValue(2, 1, "12.5");
        t.setStringValue(3, 2, "7");
    }
    // The last row cut short inside its third field, then the table read whole and cut.
    const std::string whole = readBytes(file);
    // The fields take 12, 8, 6 and 4 bytes, so cutting 8 off the end removes the last field and
    // part of N. Each turn writes from the untouched copy, so the cuts do not add up.
    for (const std::size_t cut : {std::size_t{0}, std::size_t{8}}) {
        SCOPED_TRACE(cut);
        writeBytes(file, whole.substr(0, whole.size() - cut));
        TreadDbf r;
        r.setfname(file);
        std::vector<std::string> values;
        // Runs from one row before the table to one after it; for both, getRowValues must clear
        // what the previous turn left in values.
        for (int32_t row = -1; row <= r.records(); ++row) {
            r.getRowValues(row, values);
            std::vector<std::string> oneByOne;
            // The guard is needed because getString takes a negative row as the current one,
            // whereas getRowValues gives nothing for it.
            if (row >= 0 && row < r.records())
                for (int32_t c = 0; c < r.getcols(); ++c)
                    oneByOne.push_back(r.getString(c, row));
            EXPECT_EQ(values, oneByOne) << "row " << row;
        }
        r.getRowValues(0, values);
        EXPECT_EQ(values, (std::vector<std::string>{"Straße £", "20230707", "0.00", "0"}));
    }
}

TEST_F(TreadDbfTest, DamagedOrMissingFilesGiveNoRows) {
    TreadDbf r;
    r.setfname(path("missing.dbf"));
    EXPECT_EQ(r.rs, nullptr);
    EXPECT_EQ(r.getcols(), 0);
    std::string bytes = readBytes(makeLetters("d.dbf", 2));
    // Bytes 10 and 11 of a dBase header hold the record length. With a length of zero no row can
    // be located, so the table must come out without rows and columns.
    bytes[10] = 0;
    bytes[11] = 0;
    writeBytes(path("d.dbf"), bytes);
    r.setfname(path("d.dbf"));
    EXPECT_EQ(r.records(), 0);
    EXPECT_EQ(r.getcols(), 0);
    EXPECT_FALSE(r.gotorow(0));
    EXPECT_EQ(r.getString(0, 0), "");
    // The missing and the damaged file together leave a single report.
    EXPECT_EQ(reports.size(), 1u);
}

} // namespace
} // namespace qv::test::TreadDbf_test
