// CSV tables: the dialect read, header and type inference, the dBase copy, writing back, and
// what other programs read in our files.
#include "CsvTestSupport.h"

#include "objects/r_csv.h"
#include "storage/EInOutError.h"
#include "storage/Tcolumns.h"
#include "storage/Tdbf.h"
#include "support/AsUser.h"
#include "support/TimeRatio.h"

#include <sys/stat.h>

namespace qv::test::Tcsv_test {
namespace {

// Fixture for the CSV table tests. Its dump() flattens a table that has been read into one string,
// so that a single comparison covers names, inferred types and values.
class TcsvTest : public CsvFixture {
protected:
    // names with types, then each row's values, "|" between rows.
    static std::string dump(Tcsv& t) {
        std::string s;
        // Only the type number is shown, not width or decimals. In the expected strings 1 goes
        // with text, 3 with whole numbers, 5 with yes/no, 6 with decimal numbers and 0 with a
        // column for which nothing was inferred.
        for (int32_t c = 0; c < t.columns->getcount(); ++c)
            s += (c ? "," : "") + t.columns->getName(c) + ":" +
                 std::to_string(t.columns->getitem(c)->fttype);
        // Values come from the dBase copy and not from the CSV text, so they appear as stored:
        // "yes" as Y, and 1 in a column that also holds 2.5 as 1.0.
        for (int32_t r = 0; r < t.dbf()->records(); ++r) {
            s += "|";
            for (int32_t c = 0; c < t.columns->getcount(); ++c)
                s += (c ? "," : "") + t.dbf()->getString(c, r);
        }
        return s;
    }
};

TEST_F(TcsvTest, HeadersTypesAndFieldsAsRead) {
    struct Case {
        const char* name;
        // A std::string because the UTF-16 case contains zero bytes, which is why that case passes
        // its length: 2 bytes of mark plus 8 characters of 2 bytes make 18. Some literals are
        // split in two because a digit straight after \xA3 or \0 would be taken into the escape.
        std::string text;
        bool header;
        std::string read;
    };
    // Decimals follow the longest fraction in the column: with -.25 present, "+5" reads 5.00 and
    // ".5" reads 0.50. A whole-number column drops the plus sign but keeps "-0". A blank line
    // gives a row of empty fields and turns both columns to text, while a short row affects only
    // the column it lacks.
    const Case cases[] = {
        {"header and every type",
         "Name,Count,Area,Flag\r\nA,1,1,yes\r\nB,2,2,No\r\nC,2,2.5,YES\r\n", true,
         "Name:1,Count:3,Area:6,Flag:5|A,1,1.0,Y|B,2,2.0,N|C,2,2.5,Y"},
        {"an empty header field makes the line data", "a,,c\n1,2,3\n", true,
         "A:1,B:1,C:1|a,,c|1,2,3"},
        {"a numeric header field makes the line data", "a,2,c\nx,y,z\n", true,
         "A:1,B:1,C:1|a,2,c|x,y,z"},
        {"no header asked for", "p,q\n1,2\n", false, "A:1,B:1|p,q|1,2"},
        {"a blank line makes every column text", "n,m\n1,2\n\n3,4\n", true, "n:1,m:1|1,2|,|3,4"},
        {"integers then text", "v,w\n1,yes\n2,1\nx,no\n", true, "v:1,w:1|1,yes|2,1|x,no"},
        {"a header alone infers nothing", "only,names\n", true, "only:0,names:0"},
        {"one data line infers nothing and keeps its text", "7,x\n", true, "A:0,B:0|7,x"},
        {"quoted commas, doubled quotes, line breaks",
         "t,n\r\n\"a, b\",1\r\n\"say \"\"hi\"\"\",2\r\n\"two\r\nlines\",3\r\n", true,
         "t:1,n:3|a, b,1|say \"hi\",2|two\r\nlines,3"},
        {"blanks round fields and a trailing comma", " a , b ,\n 1 , 2 ,\n", true, "a:3,b:3|1,2"},
        {"signs and bare points", "v,i\n+5,+7\n.5,-0\n-.25,12\n5.,-3\n", true,
         "v:6,i:3|5.00,7|0.50,-0|-0.25,12|5.00,-3"},
        {"numbers in other forms", "v\n1e2\n\"1,000.5\"\n", true, "v:6|100.0|1000.5"},
        {"doubled quotes leave a field open to the end", "a,b\n1,\"x\"\"\n2,3\n", true,
         "a:3,b:1|1,x\"\n2,3"},
        {"a short row reads empty fields", "a,b\n1\n2,3\n", true, "a:3,b:1|1,|2,3"},
        {"a quote never closed ends at the comma", "a,b\n\"x,y\n", true, "a:1,b:1|x,y"},
        {"UTF-8 with a byte-order mark",
         "\xEF\xBB\xBFname,v\nCaf\xC3\xA9,\xC2\xA3"
         "5\n",
         true,
         "name:1,v:1|Caf\xC3\xA9,\xC2\xA3"
         "5"},
        {"UTF-16 with its byte-order mark",
         std::string("\xFF\xFEn\0,\0v\0\n\0\xE9\0,\0"
                     "1\0\n\0",
                     18),
         true, "n:1,v:3|\xC3\xA9,1"},
        {"Windows-1252 without one", "name,v\nCaf\xE9,1\nx\xA3,2\n", true,
         "name:1,v:3|Caf\xC3\xA9,1|x\xC2\xA3,2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Tcsv t;
        // Has to be set before setname(), which reads the file and decides there whether the first
        // line gives names or data.
        t.firstLineIsHeader = c.header;
        t.setname(file("in.csv", c.text));
        EXPECT_EQ(dump(t), c.read);
    }
}

// Checks that numbers are written back with the decimals of their column, and that a table which
// lost text on reading cannot replace its own source.
TEST_F(TcsvTest, NumbersKeepTheirDecimalsAndCutValuesGuardTheSource) {
    Tcsv t;
    const std::string src = file("n.csv", "r,s\n3.50,1\n0.123456789012,2\n-12345678901.5,3\n");
    t.setname(src);
    // The fractions have 2, 12 and 1 digits, and the column takes the largest, 12.
    EXPECT_EQ(t.columns->getitem(0)->decplaces, 12);
    EXPECT_FALSE(t.cut);
    ASSERT_TRUE(t.updateOriginal());
    // Names are quoted, numbers are bare and lines end in CR LF although the source had LF alone.
    // 3.50 is padded to the twelve decimals of its column.
    EXPECT_EQ(readCsvBytes(src), "\"r\",\"s\"\r\n3.500000000000,1\r\n0.123456789012,2\r\n"
                                 "-12345678901.500000000000,3\r\n");

    // A text beyond 254 bytes is cut: writing over the source is refused, elsewhere allowed.
    const std::string longText(300, 'x');
    const std::string before = "a\r\n" + longText + "\r\nshort\r\n";
    const std::string cutFile = file("cut.csv", before);
    Tcsv c;
    c.setname(cutFile);
    // 254 of the 300 characters fit, so 46 are lost and the cut flag goes up.
    EXPECT_EQ(c.dbf()->ColumnWidth(0), 254);
    EXPECT_EQ(c.columns->getitem(0)->dbfwidth, 254);
    EXPECT_TRUE(c.cut);
    // Emptied so that the count below covers exactly the two refusals, one report from
    // updateOriginal() and one from SaveAs() onto the source path.
    reports.clear();
    EXPECT_FALSE(c.updateOriginal());
    EXPECT_FALSE(c.SaveAs(cutFile));
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(readCsvBytes(cutFile), before);
    // The list picks records counted from 0, so {1} writes "short" without the cut text. The cut
    // flag does not stop a write to another path.
    EXPECT_TRUE(c.SaveAs(path("other.csv"), {1}));
    EXPECT_EQ(readCsvBytes(path("other.csv")), "\"a\"\r\n\"short\"\r\n");
}

TEST_F(TcsvTest, ReadingGrowsWithTheFile) {
    // Rows thick with quotes, doubled quotes, quotes never closed and ="..." fields: eight times
    // the rows take about eight times as long.
    const auto reading = [&](int32_t rows, int32_t repeats) {
        std::string text = "a,b,c,d\r\n";
        for (int32_t i = 0; i < rows; ++i)
            text += "\"x \"\"" + std::to_string(i) + "\"\", y\",=\"007\",\"open,\"\"\"\r\n";
        // The row count is part of the name, so the two sizes do not overwrite each other's file.
        // The file is written here, before any timing starts.
        const std::string name = file("q" + std::to_string(rows) + ".csv", text);
        // Captured by value, because the returned function runs after this call has ended and
        // references to its parameters would dangle.
        return [name, rows, repeats] {
            // Eight passes over 2 000 rows and one over 16 000 both read 16 000 rows, so a steady
            // cost per row gives a ratio near 1, well under the limit of 3.
            for (int32_t r = 0; r < repeats; ++r) {
                Tcsv t;
                t.setname(name);
                // Proves that the quotes did not merge or split rows, which would make the timings
                // incomparable.
                EXPECT_EQ(t.dbf()->records(), rows);
            }
        };
    };
    // As many rows read in both: a cost per row that grows with the file gives eight.
    qv::test::expectTimeRatioBelow(reading(2000, 8), reading(16000, 1), 3.0, 3,
                                   "8 files of 2 000 rows and one of 16 000");
}

TEST_F(TcsvTest, FilesWithoutLinesOrThatCannotBeReadRaise) {
    // One object takes both failures, so the last checks show that it still has no table and that
    // saving then answers false without raising.
    Tcsv t;
    EXPECT_THROW(t.setname(file("empty.csv", "")), EInOutError);
    EXPECT_THROW(t.setname(path("missing.csv")), EInOutError);
    EXPECT_EQ(t.dbf(), nullptr);
    EXPECT_FALSE(t.SaveAs(path("x.csv")));
}

TEST_F(TcsvTest, TheTemporaryTableGoesWithTheObject) {
    std::string temp;
    {
        Tcsv t;
        t.setname(file("a.csv", "a\n1\n2\n"));
        // Copied out because the path is needed after the object is gone. The inner block ends the
        // object's life before the second stat().
        temp = t.temp;
        struct stat st {};
        EXPECT_EQ(::stat(temp.c_str(), &st), 0);
    }
    struct stat st {};
    EXPECT_NE(::stat(temp.c_str(), &st), 0);
}

// Saves one table and reads it with Python's csv module, ogrinfo and dbfread, covering accents,
// quotes, a line break inside a field, an empty text and a negative number.
TEST_F(TcsvTest, OtherProgramsReadOurTablesWithTheSameFieldsAndValues) {
    const std::string src =
        file("peer.csv", "name,note,count,area\r\n"
                         "\"Caf\xC3\xA9, Inn\",\"He said \"\"hi\"\"\",1,2.25\r\n"
                         "\"\xC2\xA3 sign\",\"two\nlines\",-3,1000.5\r\n"
                         "plain,,7,0\r\n");
    Tcsv t;
    t.setname(src);
    const std::string out = path("out.csv");
    ASSERT_TRUE(t.SaveAs(out));

    int status = 0;
    // The source is UTF-8 but the saved CSV is decoded as Windows-1252. newline='' leaves line
    // breaks inside quoted fields to the csv module.
    const std::string py =
        csvCommand("/usr/bin/python3 -c \"import csv,sys\n"
                   "for r in csv.reader(open(sys.argv[1], encoding='cp1252', newline='')): "
                   "print('|'.join(r))\" '" +
                       out + "'",
                   status);
    EXPECT_EQ(status, 0);
    // 1000.5 and 0 come out as 1000.50 and 0.00 because 2.25 gives the area column two decimals.
    EXPECT_EQ(py, "name|note|count|area\n"
                  "Caf\xC3\xA9, Inn|He said \"hi\"|1|2.25\n"
                  "\xC2\xA3 sign|two\nlines|-3|1000.50\n"
                  "plain||7|0.00\n");

    // The pipe turns the text into UTF-8, drops layer and feature headings and blank lines, and
    // strips the indent, leaving one line per field.
    const std::string ogr = csvCommand("ogrinfo -ro -al -q '" + out +
                                           "' | iconv -f CP1252 -t UTF-8 | grep -v '^Layer "
                                           "name\\|^OGRFeature\\|^$' | sed 's/^ *//'",
                                       status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ogr, "name (String) = Caf\xC3\xA9, Inn\n"
                   "note (String) = He said \"hi\"\n"
                   "count (String) = 1\n"
                   "area (String) = 2.25\n"
                   "name (String) = \xC2\xA3 sign\n"
                   "note (String) = two\nlines\n"
                   "count (String) = -3\n"
                   "area (String) = 1000.50\n"
                   "name (String) = plain\n"
                   "note (String) = \n"
                   "count (String) = 7\n"
                   "area (String) = 0.00\n");

    // The dBase copy as dbfread sees it.
    const std::string dbf = csvCommand(
        "/usr/bin/python3 -c \"import sys\nfrom dbfread import DBF\n"
        "t = DBF(sys.argv[1], encoding='utf-8')\n"
        "print(';'.join('%s %s %d %d' % (f.name, f.type, f.length, f.decimal_count) for f in "
        "t.fields))\nfor r in t: print('|'.join(repr(v) for v in r.values()))\" '" +
            t.temp + "'",
        status);
    EXPECT_EQ(status, 0);
    // Unlike the CSV, the dBase copy is decoded as UTF-8. The longest name takes 10 bytes in a
    // field of 20, the longest note 12 bytes in a field of 22. dbfread returns numbers, so 1000.5
    // loses its padding.
    EXPECT_EQ(dbf, "NAME C 20 0;NOTE C 22 0;COUNT N 10 0;AREA N 16 2\n"
                   "'Caf\xC3\xA9, Inn'|'He said \"hi\"'|1|2.25\n"
                   "'\xC2\xA3 sign'|'two\\nlines'|-3|1000.5\n"
                   "'plain'|''|7|0.0\n");
}

TEST_F(TcsvTest, AFailedWriteKeepsTheOldFileAndSaysSo) {
    const std::string folder = path("locked");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const std::string target = folder + "/t.csv";
    writeCsvBytes(target, "old");
    Tcsv t;
    t.setname(file("a.csv", "a\n1\n"));
    ASSERT_EQ(::chmod(home->path().c_str(), 0755), 0);
    // With the file writable by everyone, an overwrite in place would succeed. The expected
    // refusal therefore comes from the folder, which at 0555 accepts no new or renamed entries.
    ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
    // Comes after the old file is written, which needs a writable folder. The mode is put back
    // before the final check.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    // The checks inside hand back the first failure as text, or an empty string, and the EXPECT
    // outside judges it. The table was read beforehand, so only the write runs without privileges.
    const std::string failure = runUnprivileged([&]() -> std::string {
        reports.clear();
        if (t.SaveAs(target))
            return "the write reported success";
        if (readCsvBytes(target) != "old")
            return "the old file changed";
        if (reports.size() != 1u)
            return "no report";
        return {};
    });
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(failure, "");
}

} // namespace
} // namespace qv::test::Tcsv_test
