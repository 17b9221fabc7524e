// Our dBase files as two programs no one here wrote read them: Python's dbfread and GDAL's
// ogrinfo.
#include "DbfTestSupport.h"

#include "storage/Tcolumns.h"
#include "storage/TreadDbf.h"

#include <algorithm>

namespace qv::test::DbfPeers_test {
namespace {

class DbfPeersTest : public DbfFixture {
protected:
    // A table made from a column list, with three rows of text beyond ASCII, numbers, yes/no
    // values and dates, and one blank row.
    std::string makeSample(const std::string& name, bool supressOEM) {
        Tcolumns list;
        list.Add(1, "Name");
        list.Add(3, "Count");
        list.Add(6, "Area");
        list.Add(5, "Flag");
        list.Add(9, "When");
        TdbfMake make;
        make.add(list);
        const std::string file = path(name);
        EXPECT_TRUE(make.save(file));
        Tdbf t;
        t.supressOEM = supressOEM;
        t.setfname(file);
        const char* names[] = {"Café", "Straße", "£ sign"};
        for (int r = 0; r < 3; ++r) {
            const int32_t row = t.addrow();
            EXPECT_TRUE(t.setStringValue(0, row, names[r]));
            EXPECT_TRUE(t.setIntegerValue(1, row, -42 * r));
            EXPECT_TRUE(t.setDoubleValue(2, row, 1234.5 + r));
            EXPECT_TRUE(t.setBooleanValue(3, row, r % 2 == 0));
            EXPECT_TRUE(t.setDateValue(4, row, 2023, 7, 7 + r));
        }
        t.addrow();
        return file;
    }

    // What dbfread sees: the fields, then one line per record.
    static std::string dbfread(const std::string& file, const std::string& encoding) {
        const std::string script =
            "import sys\n"
            "from dbfread import DBF\n"
            "kw = {'encoding': sys.argv[2]} if sys.argv[2] else {}\n"
            "t = DBF(sys.argv[1], **kw)\n"
            "print(';'.join('%s %s %d %d' % (f.name, f.type, f.length, f.decimal_count) "
            "for f in t.fields))\n"
            "for r in t:\n"
            "    print('|'.join(repr(v) for v in r.values()))\n";
        writeBytes(file + ".py", script);
        int status = 0;
        const std::string out = runCommand(
            "/usr/bin/python3 '" + file + ".py' '" + file + "' '" + encoding + "'", status);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
};

const char* const kDbfreadRecords = "NAME C 40 0;COUNT N 10 0;AREA N 16 2;FLAG L 1 0;WHEN D 8 0\n"
                                    "'Café'|0|1234.5|True|datetime.date(2023, 7, 7)\n"
                                    "'Straße'|-42|1235.5|False|datetime.date(2023, 7, 8)\n"
                                    "'£ sign'|-84|1236.5|True|datetime.date(2023, 7, 9)\n"
                                    "''|None|None|None|None\n";

TEST_F(DbfPeersTest, DbfreadReadsOemTables) {
    const std::string file = makeSample("oem.dbf", false);
    EXPECT_EQ(dbfread(file, ""), kDbfreadRecords);
    EXPECT_EQ(dbfread(file, "cp850"), kDbfreadRecords);
}

TEST_F(DbfPeersTest, DbfreadReadsAnsiTables) {
    const std::string file = makeSample("ansi.dbf", true);
    EXPECT_EQ(dbfread(file, ""), kDbfreadRecords);
}

TEST_F(DbfPeersTest, DbfreadReadsRebuiltTables) {
    const std::string file = makeSample("rebuilt.dbf", false);
    Tdbf t;
    t.setfname(file);
    ASSERT_TRUE(t.InsertColumn(1, 1, 12, 0, "Größe"));
    ASSERT_TRUE(t.setStringValue(1, 0, "groß"));
    ASSERT_TRUE(t.DeleteColumns({2, 5}));
    ASSERT_TRUE(t.swapColumns(0, 1));
    EXPECT_EQ(dbfread(file, ""), "GRößE C 12 0;NAME C 40 0;AREA N 16 2;FLAG L 1 0\n"
                                 "'groß'|'Café'|1234.5|True\n"
                                 "''|'Straße'|1235.5|False\n"
                                 "''|'£ sign'|1236.5|True\n"
                                 "''|''|None|None\n");
}

TEST_F(DbfPeersTest, OgrinfoReadsFieldsAndValues) {
    const std::string file = makeSample("gdal.dbf", false);
    int status = 0;
    const std::string out = runCommand("ogrinfo -al -ro '" + file + "' 2>&1", status);
    ASSERT_EQ(status, 0) << out;
    const char* expected[] = {
        "NAME: String (40.0)",      "COUNT: Integer64 (10.0)", "AREA: Real (16.2)",
        "FLAG: String (1.0)",       "WHEN: Date (10.0)",       "Feature Count: 4",
        "NAME (String) = Café",     "NAME (String) = Straße",  "NAME (String) = £ sign",
        "COUNT (Integer64) = -84",  "AREA (Real) = 1235.50",   "FLAG (String) = Y",
        "WHEN (Date) = 2023/07/09",
    };
    for (const char* line : expected)
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

TEST_F(DbfPeersTest, RowChangesCountEveryRecordWhereTheHeaderClaimedFewer) {
    // Other programs write files whose header counts fewer records than the file holds; GDAL
    // believes the header, so the count written after a change must be the records present.
    const std::string file = makeLetters("short.dbf", 10);
    std::string bytes = readBytes(file);
    bytes[4] = 4;
    writeBytes(file, bytes);
    const auto ogr = [&] {
        int status = 0;
        const std::string out = runCommand("ogrinfo -al -ro '" + file + "' 2>&1", status);
        EXPECT_EQ(status, 0) << out;
        return out;
    };
    EXPECT_NE(ogr().find("Feature Count: 4"), std::string::npos);
    {
        Tdbf t;
        t.setfname(file);
        ASSERT_EQ(t.records(), 10);
        const int32_t row = t.addrow();
        ASSERT_EQ(row, 10);
        ASSERT_TRUE(t.setStringValue(0, row, "added"));
    }
    EXPECT_EQ(u32(readBytes(file), 4), 11u);
    std::string out = ogr();
    EXPECT_NE(out.find("Feature Count: 11"), std::string::npos) << out;
    EXPECT_NE(out.find("A (String) = added"), std::string::npos) << out;

    // Inserting and deleting rows of such a file count every record as well.
    bytes = readBytes(file);
    bytes[4] = 3;
    writeBytes(file, bytes);
    {
        Tdbf t;
        t.setfname(file);
        ASSERT_TRUE(t.insertRow(0));
        EXPECT_EQ(u32(readBytes(file), 4), 12u);
    }
    bytes = readBytes(file);
    bytes[4] = 2;
    writeBytes(file, bytes);
    {
        Tdbf t;
        t.setfname(file);
        ASSERT_TRUE(t.deleteRow(0));
        EXPECT_EQ(t.numOfRecords, 11);
    }
    EXPECT_EQ(u32(readBytes(file), 4), 11u);
    out = ogr();
    EXPECT_NE(out.find("Feature Count: 11"), std::string::npos) << out;
    EXPECT_NE(out.find("A (String) = added"), std::string::npos) << out;
}

// Irish and Welsh place names: "ú" fits Windows-1252 and CP850, the soft hyphen both pages too,
// "Ŵ" and "ŷ" neither.
const char* const kPlaces[] = {"Caf\xC3\xA9", "D\xC3\xBAn Laoghaire",
                               "Llanfair\xC2\xADpwllgwyngyll", "\xC5\xB4 \xC5\xB7"};

TEST_F(DbfPeersTest, UtfEightCodePageFileDecidesReadingAndWriting) {
    // GDAL makes the table and its ".cpg"; a field name beyond ASCII is written in UTF-8 too.
    const std::string csv = path("places.csv");
    std::string text = "id,Enw_Lle\n";
    for (int i = 0; i < 4; ++i)
        text += std::to_string(i) + ",\"" + kPlaces[i] + "\"\n";
    writeBytes(csv, text);
    const std::string dbf = path("places.dbf");
    int status = 0;
    std::string out =
        runCommand("ogr2ogr -f 'ESRI Shapefile' -lco ENCODING=UTF-8 '" + dbf + "' '" + csv +
                       "' -sql \"SELECT id, Enw_Lle AS "
                       "\\\"Ardal_\xC5\xB5\\\" FROM places\" 2>&1",
                   status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_EQ(readBytes(path("places.cpg")).substr(0, 5), "UTF-8");
    const auto ogr = [&] {
        int st = 0;
        const std::string o = runCommand("ogrinfo -al -ro '" + dbf + "' 2>&1", st);
        EXPECT_EQ(st, 0) << o;
        return o;
    };
    {
        Tdbf t;
        t.setfname(dbf);
        ASSERT_EQ(t.records(), 4);
        EXPECT_EQ(t.ColumnName(1), "Ardal_\xC5\xB5");
        for (int32_t r = 0; r < 4; ++r)
            EXPECT_EQ(t.getString(1, r), kPlaces[r]);
        ASSERT_TRUE(t.setStringValue(1, 0, "\xC5\xB4 \xC5\xB7 D\xC3\xBAn"));
        const int32_t row = t.addrow();
        ASSERT_TRUE(t.setStringValue(1, row, kPlaces[2]));
        // Changing the layout keeps the coding of values and names.
        ASSERT_TRUE(t.InsertColumn(0, 1, 10, 0, "Sir_G\xC3\xA2r"));
        // A value cut at the width keeps its characters whole: five of two bytes fit in ten.
        ASSERT_TRUE(t.setStringValue(0, 1, "\xC5\xB5\xC5\xB5\xC5\xB5\xC5\xB5\xC5\xB5\xC5\xB5"));
        EXPECT_EQ(t.getString(0, 1), "\xC5\xB5\xC5\xB5\xC5\xB5\xC5\xB5\xC5\xB5");
    }
    // The rebuild writes names in capitals (A-Z), as the table writer always does.
    out = ogr();
    for (const std::string& line :
         {std::string("ARDAL_\xC5\xB5 (String) = \xC5\xB4 \xC5\xB7 D\xC3\xBAn"),
          std::string("ARDAL_\xC5\xB5 (String) = ") + kPlaces[1],
          std::string("ARDAL_\xC5\xB5 (String) = ") + kPlaces[3],
          std::string("ARDAL_\xC5\xB5 (String) = ") + kPlaces[2],
          std::string("SIR_G\xC3\xA2R (String) = \xC5\xB5\xC5\xB5\xC5\xB5\xC5\xB5\xC5\xB5"),
          std::string("Feature Count: 5")})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
    EXPECT_EQ(out.find("Warning"), std::string::npos) << out;

    // An extract is written in the table's coding and gets its ".cpg".
    const std::string part = path("part.dbf");
    {
        Tdbf t;
        t.setfname(dbf);
        ASSERT_TRUE(t.makeExtractFromRowNumbers(part, {3}));
    }
    EXPECT_EQ(readBytes(path("part.cpg")), readBytes(path("places.cpg")));
    out = runCommand("ogrinfo -al -ro '" + part + "' 2>&1", status);
    EXPECT_NE(out.find(std::string("ARDAL_\xC5\xB5 (String) = ") + kPlaces[3]), std::string::npos)
        << out;

    // A new table made beside the ".cpg" takes its coding for names and values alike.
    TdbfMake make;
    make.allowLowerCase = true;
    make.add("Ardal_\xC5\xB5", "C", 30, 0);
    ASSERT_TRUE(make.save(dbf));
    {
        Tdbf t;
        t.setfname(dbf);
        ASSERT_EQ(t.addrow(), 0);
        ASSERT_TRUE(t.setStringValue(0, 0, kPlaces[3]));
    }
    out = ogr();
    EXPECT_NE(out.find(std::string("Ardal_\xC5\xB5 (String) = ") + kPlaces[3]), std::string::npos)
        << out;
}

TEST_F(DbfPeersTest, CodePageFilesNameTheWindowsPages) {
    constexpr char kOem = 0x02;
    constexpr char kAnsi = 0x57;
    struct Row {
        const char* name;
        const char* cpg;
        char ldid;         // the language driver, naming another page than the ".cpg"
        const char* bytes; // "Dún" as the file must hold it
        bool ogrReadsIt;   // whether GDAL knows the word
    };
    const Row rows[] = {
        {.name = "UTF-8", .cpg = "UTF-8", .ldid = kOem, .bytes = "D\xC3\xBAn", .ogrReadsIt = true},
        {.name = "UTF8 with a line break",
         .cpg = "UTF8\r\n",
         .ldid = kAnsi,
         .bytes = "D\xC3\xBAn",
         .ogrReadsIt = true},
        {.name = "65001", .cpg = "65001", .ldid = kOem, .bytes = "D\xC3\xBAn", .ogrReadsIt = true},
        {.name = "1252", .cpg = "1252", .ldid = kOem, .bytes = "D\xFAn", .ogrReadsIt = true},
        {.name = "ANSI 1252",
         .cpg = "ANSI 1252",
         .ldid = kOem,
         .bytes = "D\xFAn",
         .ogrReadsIt = false},
        {.name = "CP1252", .cpg = "cp1252", .ldid = kOem, .bytes = "D\xFAn", .ogrReadsIt = false},
        {.name = "850", .cpg = "850", .ldid = kAnsi, .bytes = "D\xA3n", .ogrReadsIt = true},
        {.name = "OEM", .cpg = "OEM", .ldid = kAnsi, .bytes = "D\xA3n", .ogrReadsIt = false},
        // A page this program has no table of: reported, and the language driver decides.
        {.name = "1250", .cpg = "1250", .ldid = kAnsi, .bytes = "D\xFAn", .ogrReadsIt = false},
    };
    for (const Row& r : rows) {
        const std::string dbf = makeTable("cp.dbf", {{"NAME", "C", 20, 0}});
        std::string head = readBytes(dbf);
        head[29] = r.ldid;
        writeBytes(dbf, head);
        writeBytes(path("cp.cpg"), r.cpg);
        reports.clear();
        {
            Tdbf t;
            t.setfname(dbf);
            ASSERT_EQ(t.addrow(), 0) << r.name;
            ASSERT_TRUE(t.setStringValue(0, 0, "D\xC3\xBAn Laoghaire")) << r.name;
            EXPECT_EQ(t.getString(0, 0), "D\xC3\xBAn Laoghaire") << r.name;
        }
        const bool reported = std::any_of(reports.begin(), reports.end(), [](const std::string& t) {
            return t.find("\"1250\"") != std::string::npos;
        });
        EXPECT_EQ(reported, std::string_view(r.cpg) == "1250") << r.name;
        const std::string b = readBytes(dbf);
        EXPECT_EQ(b.substr(b.size() - 20, std::string_view(r.bytes).size()), r.bytes) << r.name;
        TreadDbf reader;
        reader.setfname(dbf);
        EXPECT_EQ(reader.getString(0, 0), "D\xC3\xBAn Laoghaire") << r.name;
        if (r.ogrReadsIt) {
            int status = 0;
            const std::string out = runCommand("ogrinfo -al -ro '" + dbf + "' 2>&1", status);
            EXPECT_NE(out.find("NAME (String) = D\xC3\xBAn Laoghaire"), std::string::npos)
                << r.name << "\n"
                << out;
        }
    }
}

} // namespace
} // namespace qv::test::DbfPeers_test
