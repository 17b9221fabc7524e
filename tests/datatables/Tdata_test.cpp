/*
 * Checks how Tdata opens dBase, CSV and workbook files, and how edits to a dBase table get back to
 * disk. The path under test runs from setname, which picks the file type, through setTable where a
 * file holds several tables, to getcolumns, records and getRawItem. Cells are addressed column
 * first, then row, both from 0. For dBase files written by ogr2ogr, or written back by Tdata, a
 * Python script using dbfread gives an independent reading to compare with.
 */
#include "DataFixture.h"

#include "data/Tdata.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace qv::test {
namespace {

class TdataTest : public DataFixture {};

// Each kind of outside table opens by its file type and shows its columns and cells.
TEST_F(TdataTest, OpensEachKindOfTable) {
    // The defaults let a case leave out what does not apply: an empty sheet means that the file is
    // itself the table, so setTable is not called.
    struct Case {
        const char* name = "";
        const char* file = "";
        const char* sheet = "";
        int32_t type = 0;
        int32_t rows = 0;
        const char* firstColumn = "";
        const char* lastCell = "";
    };
    for (const Case& c : {
             Case{.name = "dBase",
            .file = "parcels.dbf",
            .type = 15,
            .rows = 3,
            .firstColumn = "PARCEL",
            .lastCell = "Dup"},
             Case{.name = "CSV",
             .file = "parcels.csv",
             .type = 27,
             .rows = 3,
             .firstColumn = "REF",
             .lastCell = "Cy"},
             Case{.name = "workbook sheet",
             .file = "book.xlsx",
             .sheet = "Parcels",
             .type = 162,
             .rows = 2,
             .firstColumn = "REF",
             .lastCell = "Yves"},
         }) {
        SCOPED_TRACE(c.name);
        Tdata d;
        ASSERT_TRUE(d.setname(folder + c.file));
        EXPECT_EQ(d.filetype, c.type);
        // A workbook lists its sheets and stays empty until one is chosen, while a dBase or CSV
        // file has no table list at all and is readable straight after setname.
        if (*c.sheet) {
            ASSERT_NE(d.ftables(), nullptr);
            EXPECT_EQ(d.ftables()->count(), 2);
            EXPECT_EQ(d.getcolumns()->getcount(), 0) << "no sheet is read before one is chosen";
            EXPECT_EQ(d.records(), 0);
            d.setTable(c.sheet);
        } else {
            EXPECT_EQ(d.ftables(), nullptr);
        }
        ASSERT_NE(d.getcolumns(), nullptr);
        EXPECT_EQ(d.getcolumns()->getName(0), c.firstColumn);
        EXPECT_EQ(d.records(), c.rows);
        EXPECT_EQ(d.getRawItem(1, c.rows - 1), c.lastCell);
        // Rows count from 0, so with 3 records row 2 is the last and row 3 is already outside.
        // Reading outside the table gives an empty string rather than an error.
        EXPECT_EQ(d.getRawItem(1, c.rows), "") << "below the last row";
        EXPECT_EQ(d.getRawItem(9, 0), "") << "beside the last column";
    }
}

// Three ways to fail: no file, a workbook name on content that is no workbook, and a .txt file
// whose lines would pass as a one-column CSV.
TEST_F(TdataTest, RefusesFilesItCannotRead) {
    std::ofstream(folder + "broken.xlsx") << "not a zip";
    std::ofstream(folder + "notes.txt") << "REF\nA\n";
    for (const char* file : {"missing.dbf", "broken.xlsx", "notes.txt"}) {
        SCOPED_TRACE(file);
        Tdata d;
        EXPECT_FALSE(d.setname(folder + file));
        EXPECT_EQ(d.filetype, 0);
        // The column list is dereferenced without a null check, so it has to exist even after a
        // failed open.
        EXPECT_EQ(d.getcolumns()->getcount(), 0) << "no source: an empty schema";
        EXPECT_EQ(d.records(), 0);
        EXPECT_EQ(d.getRawItem(0, 0), "");
        EXPECT_FALSE(d.setrawitem(0, 0, "x"));
    }
}

// A dBase table written by another program (ogr2ogr from a CSV file) shows the schema, record
// count and cells that dbfread lists.
TEST_F(TdataTest, DbaseFromAnotherWriterReadsAsItsReaderListsIt) {
    // The quoted comma, the empty last cell and the two-byte UTF-8 letter are the cells most
    // likely to be split, dropped or garbled between writer and reader.
    std::ofstream(folder + "owners.csv", std::ios::binary)
        << "REF,OWNER,NOTE\r\nA1,Ann,\"one, two\"\r\nB2,Bob,\r\nC3,Caf\xC3\xA9,x\r\n";
    // check=True turns a failing ogr2ogr into a Python exception, and empty output is what a good
    // run gives.
    ASSERT_EQ(python("import subprocess, sys\n"
                     "subprocess.run(['/usr/bin/ogr2ogr', '-f', 'ESRI Shapefile', sys.argv[1] + "
                     "'owners.dbf', sys.argv[1] + 'owners.csv'], check=True)\n",
                     "'" + folder + "'"),
              "");
    // The first line printed is the field names and the record count, then comes one line per
    // record. "v or ''" prints a missing value as empty text, which is how getRawItem shows it.
    const std::string listed = python("import dbfread, sys\n"
                                      "t = dbfread.DBF(sys.argv[1])\n"
                                      "print('|'.join(t.field_names), len(t))\n"
                                      "for r in t: print('|'.join(v or '' for v in r.values()))\n",
                                      "'" + folder + "owners.dbf'");
    Tdata d;
    ASSERT_TRUE(d.setname(folder + "owners.dbf"));
    const Tcolumns& cols = *d.getcolumns();
    std::string ours;
    // Builds the same layout from Tdata, so that schema, count and cells are compared as one
    // string.
    for (int32_t c = 0; c < cols.getcount(); ++c)
        ours += (c ? "|" : "") + cols.getName(c);
    ours += " " + std::to_string(d.records()) + "\n";
    for (int32_t r = 0; r < d.records(); ++r) {
        for (int32_t c = 0; c < cols.getcount(); ++c)
            ours += (c ? "|" : "") + d.getRawItem(c, r);
        ours += "\n";
    }
    EXPECT_EQ(ours, listed);
    // The fixed text guards against both readers agreeing on a wrong result.
    EXPECT_EQ(ours, "REF|OWNER|NOTE 3\nA1|Ann|one, two\nB2|Bob|\nC3|Caf\xC3\xA9|x\n");
}

// An empty number of a dBase table (GDAL writes a missing number as blanks or stars) shows empty,
// as dbfread reads it, not as 0.
TEST_F(TdataTest, AnEmptyNumberShowsEmpty) {
    // B2 has no numbers and C3 has real zeros, so a reader that turns missing into 0 would give
    // the two rows the same cells.
    std::ofstream(folder + "sizes.csv", std::ios::binary)
        << "REF,AREA,COUNT\r\nA1,12.5,3\r\nB2,,\r\nC3,0,0\r\n";
    // AUTODETECT_TYPE makes GDAL's CSV reader infer number columns. Without it AREA and COUNT
    // would arrive as text, and no empty number would be tested.
    ASSERT_EQ(python("import subprocess, sys\n"
                     "subprocess.run(['/usr/bin/ogr2ogr', '-f', 'ESRI Shapefile', '-oo', "
                     "'AUTODETECT_TYPE=YES', sys.argv[1] + 'sizes.dbf', sys.argv[1] + "
                     "'sizes.csv'], check=True)\n",
                     "'" + folder + "'"),
              "");
    // Skips REF and prints through %g, so that the decimals stored in the file do not matter:
    // 12.500 and 12.5 both give 12.5.
    const std::string listed = python("import dbfread, sys\n"
                                      "for r in dbfread.DBF(sys.argv[1]):\n"
                                      "    print('|'.join('' if v is None else '%g' % v\n"
                                      "                   for v in list(r.values())[1:]))\n",
                                      "'" + folder + "sizes.dbf'");
    EXPECT_EQ(listed, "12.5|3\n|\n0|0\n");
    Tdata d;
    ASSERT_TRUE(d.setname(folder + "sizes.dbf"));
    ASSERT_EQ(d.records(), 3);
    std::string ours;
    for (int32_t r = 0; r < 3; ++r) {
        for (int32_t c = 1; c < 3; ++c) {
            const std::string v = d.getRawItem(c, r);
            // The buffer starts empty and is filled only for a cell with text, because std::stod
            // throws on an empty string.
            char buf[32] = "";
            if (!v.empty())
                std::snprintf(buf, sizeof buf, "%g", std::stod(v));
            ours += std::string(c > 1 ? "|" : "") + buf;
        }
        ours += "\n";
    }
    EXPECT_EQ(ours, listed);
}

// A dBase table is edited in a working copy: its file changes only when the edits are written
// back, and another reader then sees them.
TEST_F(TdataTest, DbaseEditsReachTheFileOnlyWhenWrittenBack) {
    const std::string file = folder + "parcels.dbf";
    const std::string before = fileText(file);
    {
        // This table is destroyed at the end of the block without updateOriginal, so its edit must
        // be lost and the file must keep its bytes.
        Tdata d;
        ASSERT_TRUE(d.setname(file));
        EXPECT_TRUE(d.setrawitem(1, 1, "Bea"));
        EXPECT_TRUE(d.fchanged);
        EXPECT_EQ(d.getRawItem(1, 1), "Bea");
        EXPECT_EQ(fileText(file), before);
    }
    EXPECT_EQ(fileText(file), before) << "closing without writing back leaves the file";
    Tdata d;
    ASSERT_TRUE(d.setname(file));
    // The edit is made again because the first one went with its table. Row 1 is the middle
    // record, hence Bea between Ann and Dup below.
    ASSERT_TRUE(d.setrawitem(1, 1, "Bea"));
    ASSERT_TRUE(d.updateOriginal());
    EXPECT_FALSE(d.fchanged);
    EXPECT_EQ(python("import dbfread, sys\n"
                     "print([r['OWNER'] for r in dbfread.DBF(sys.argv[1])])\n",
                     "'" + file + "'"),
              "['Ann', 'Bea', 'Dup']\n");
}

} // namespace
} // namespace qv::test
