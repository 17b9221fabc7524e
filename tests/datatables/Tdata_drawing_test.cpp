/*
 * Checks how Tdata reads, edits, filters and exports table rows, with most weight on drawings,
 * whose objects serve as rows. The tests prepare a source in the fixture's folder or in memory,
 * open it through setname or setg, and work on cells by raw or displayed row. Edits stay in memory
 * until updateOriginal or saveAs writes them, so the checks look first at the Tdata and then at
 * the written file. Drawings are read back with r_Dra, other exports with Python.
 */
#include "DataFixture.h"
#include "storage/LiteDBTestSupport.h"

#include "data/Tdata.h"
#include "data/TdataFilter.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "storage/Tcolumns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace qv::test {
namespace {

// Returns a closed ring: the first corner is repeated as the fifth point. Its area is w * h, so 5
// by 2.5 gives the 12.50 m2 expected later.
Txyvalues rectangle(double x, double y, double w, double h) {
    return {{x, y}, {x, y + h}, {x + w, y + h}, {x + w, y}, {x, y}};
}

// The order of adding sets the raw rows the tests use: 0 for the small polygon, 1 for the big one,
// 2 for the point and 3 for the line. An object added in between would shift them.
class TdataDrawingTest : public DataFixture {
protected:
    // A drawing written by the drawing writer: a 12.5 m2 polygon, a 25000 m2 polygon, a point
    // at z 3.25 and a 30 m line, with the attribute columns NAME (text) and SIZE (real).
    std::string makeDrawing() {
        TgobArray g;
        g.addColumn("NAME", "", 1);
        // The default "0" matters: the big polygon never sets SIZE, and its exported row shows 0
        // there.
        g.addColumn("SIZE", "0", 2, 6);
        Tgob* small = g.add(6, rectangle(0, 0, 5, 2.5));
        small->fcaption = "small";
        small->fid = "S1";
        small->styleNumber = 7;
        small->setcol(0, "Oak wood");
        small->setcol(1, "1.5");
        // 250 by 100 is 25000 m2, which the hectares pseudo-column has to show as 2.50 ha.
        Tgob* big = g.add(6, rectangle(100, 100, 250, 100));
        big->fid = "B2";
        big->setcol(0, "Field");
        Tgob* point = g.addPoint(10, 10);
        point->z = 3.25;
        point->fid = "P3";
        Tgob* line = g.add(2, Txyvalues{{0, 0}, {30, 0}});
        line->fid = "L4";
        const std::string name = folder + "objects.dra";
        // A fatal ASSERT_ needs a function returning void, so a failed save is recorded here and
        // the caller's setname check stops the test.
        EXPECT_TRUE(r_Dra::SaveDraFile(g, name));
        return name;
    }
};

TEST_F(TdataDrawingTest, DrawingCellsAndPseudoColumns) {
    Tdata d;
    ASSERT_TRUE(d.setname(makeDrawing()));
    EXPECT_EQ(d.filetype, Tdata::typeDrawing);
    ASSERT_EQ(d.records(), 4);
    ASSERT_EQ(d.getcolumns()->getcount(), 2);
    EXPECT_EQ(d.getcolumns()->getName(1), "SIZE");
    EXPECT_EQ(d.getcolumns()->fileType, 1u) << "the schema is stamped with the source's type";

    struct Cell {
        int32_t col;
        int32_t row;
        const char* text;
    };
    // Row 4 lies one past the last object and reads as empty instead of failing. The style name is
    // empty too, because styleNameOf is not set until the end of the test.
    for (const Cell& c : {
             Cell{Tdata::colArea, 0, "12.50 m2"},
             Cell{Tdata::colHectares, 1, "2.50 ha"},
             Cell{Tdata::colZ, 2, "3.25 m"},
             Cell{Tdata::colLength, 3, "30.00 m"},
             Cell{Tdata::colObjectType, 0, "polygon"},
             Cell{Tdata::colObjectType, 2, "point"},
             Cell{Tdata::colObjectType, 3, "line"},
             Cell{Tdata::colCaption, 0, "small"},
             Cell{Tdata::colId, 1, "B2"},
             Cell{Tdata::colStyleNumber, 0, "7"},
             Cell{Tdata::colNone, 0, ""},
             Cell{Tdata::colStyleName, 0, ""},
             Cell{0, 0, "Oak wood"},
             Cell{1, 0, "1.5"},
             Cell{0, 4, ""},
         }) {
        SCOPED_TRACE(std::to_string(c.col) + " row " + std::to_string(c.row));
        EXPECT_EQ(d.getRawItem(c.col, c.row), c.text);
    }

    // One descriptor serves every pseudo-column, set to the one asked for.
    Tcolumn* hectares = d.getcol(Tdata::colHectares);
    ASSERT_NE(hectares, nullptr);
    // These checks must come before the next getcol call, which resets the same descriptor; after
    // it, hectares describes the style number.
    EXPECT_EQ(hectares->datatype(), 6u);
    EXPECT_EQ(hectares->name, "hectares");
    Tcolumn* style = d.getcol(Tdata::colStyleNumber);
    EXPECT_EQ(style, hectares);
    EXPECT_EQ(style->datatype(), 3u);
    EXPECT_EQ(d.getcol(Tdata::colCaption)->datatype(), 1u);
    EXPECT_EQ(d.getcol(0)->name, "NAME");
    EXPECT_EQ(d.getcol(2), nullptr);

    // The window supplies style names; the table asks it by raw row.
    d.styleNameOf = [](int32_t row) { return "style of " + std::to_string(row); };
    EXPECT_EQ(d.getRawItem(Tdata::colStyleName, 3), "style of 3");
}

TEST_F(TdataDrawingTest, DrawingEditsReachTheFileOnlyWhenWrittenBack) {
    const std::string file = makeDrawing();
    const std::string before = fileText(file);
    Tdata d;
    ASSERT_TRUE(d.setname(file));
    // An area is measured, not stored: the edit changes nothing but still counts.
    EXPECT_TRUE(d.setrawitem(Tdata::colArea, 0, "99"));
    EXPECT_TRUE(d.fchanged);
    EXPECT_EQ(d.getRawItem(Tdata::colArea, 0), "12.50 m2");
    EXPECT_TRUE(d.setrawitem(Tdata::colCaption, 1, "big"));
    EXPECT_TRUE(d.setrawitem(Tdata::colZ, 2, "7.5"));
    EXPECT_TRUE(d.setrawitem(Tdata::colId, 3, "L9"));
    EXPECT_TRUE(d.setrawitem(Tdata::colStyleNumber, 3, "12"));
    EXPECT_TRUE(d.setrawitem(0, 2, "Well, old"));
    // Rows are swapped after the cell edits, so the caption "big" given to row 1 ends up on row 0,
    // and S1 moves to row 1. Rows 2 and 3 keep their edits in place.
    EXPECT_TRUE(d.swapRows(0, 1));
    EXPECT_FALSE(d.insertRow(0)) << "a drawing takes no empty rows";
    EXPECT_EQ(d.addrow(), -1);
    // Each step sees the columns the last one left: NAME, SIZE becomes NAME, OWNER, SIZE, then
    // TITLE, OWNER, SIZE; deleting column 2 drops SIZE and leaves two.
    EXPECT_TRUE(d.InsertColumn(1, 1, 0, "OWNER", "nobody"));
    EXPECT_TRUE(d.RenameColumn(0, "TITLE"));
    EXPECT_TRUE(d.DeleteColumn(2));
    EXPECT_FALSE(d.InsertColumn(2, 1, 0, "PAST", "")) << "col equal to the count is refused";
    EXPECT_EQ(fileText(file), before) << "the file is written only on request";

    ASSERT_TRUE(d.updateOriginal());
    EXPECT_FALSE(d.fchanged);
    TgobArray back;
    ASSERT_TRUE(r_Dra::ReadDra(back, file));
    ASSERT_EQ(back.getcount(), 4);
    ASSERT_EQ(back.columns().getcount(), 2);
    EXPECT_EQ(back.columns().getName(0), "TITLE");
    EXPECT_EQ(back.columns().getName(1), "OWNER");
    EXPECT_EQ(back.getItem(0)->fcaption, "big");
    EXPECT_EQ(back.getItem(0)->rawValue(0), "Field");
    // The default passed to InsertColumn fills the rows that already existed.
    EXPECT_EQ(back.getItem(0)->rawValue(1), "nobody");
    EXPECT_EQ(back.getItem(1)->fid, "S1");
    EXPECT_DOUBLE_EQ(back.getItem(2)->z, 7.5);
    EXPECT_EQ(back.getItem(2)->rawValue(0), "Well, old");
    EXPECT_EQ(back.getItem(3)->fid, "L9");
    EXPECT_EQ(back.getItem(3)->styleNumber, 12);
}

// A collection handed over stays the caller's: the table neither frees it nor writes a file.
TEST_F(TdataDrawingTest, CollectionHandedOverStaysTheCallers) {
    TgobArray g;
    g.addColumn("NAME", "", 1);
    g.addPoint(1, 1)->setcol(0, "a");
    {
        // The inner scope destroys d before the last checks, so a collection freed by clear or by
        // the destructor would show up there.
        Tdata d;
        d.setg(&g);
        EXPECT_EQ(d.filetype, Tdata::typeDrawing);
        EXPECT_EQ(d.getg(), &g);
        EXPECT_TRUE(d.setrawitem(0, 0, "b"));
        EXPECT_TRUE(d.updateOriginal()) << "nothing to write without a file name";
        d.clear();
        EXPECT_EQ(d.getg(), nullptr);
        EXPECT_EQ(d.filetype, 0);
    }
    ASSERT_EQ(g.getcount(), 1);
    EXPECT_EQ(g.getItem(0)->rawValue(0), "b");
}

// Displayed rows go through the filter's selection; raw rows do not.
TEST_F(TdataDrawingTest, DisplayedRowsMapThroughTheSelection) {
    std::ofstream csvFile(folder + "twenty.csv", std::ios::binary);
    csvFile << "N\r\n";
    // Each text carries its raw row number, so n9 proves that raw row 9 was read.
    for (int i = 0; i < 20; ++i)
        csvFile << "n" << i << "\r\n";
    // Closing flushes the buffered rows; setname could otherwise read a short file.
    csvFile.close();
    Tdata d;
    ASSERT_TRUE(d.setname(folder + "twenty.csv"));
    EXPECT_EQ(d.DisplayedRecords(), 20);
    EXPECT_EQ(d.trueRow(7), 7) << "without a filter displayed rows are raw rows";

    TdataFilter f;
    f.setData(&d);
    // The selection is filled in by hand, without any condition being run: displayed rows 0, 1, 2
    // stand for raw rows 4, 9, 17.
    f.selected = {4, 9, 17};
    d.filter = &f;
    EXPECT_EQ(d.DisplayedRecords(), 3);
    EXPECT_EQ(d.records(), 20);
    EXPECT_EQ(d.getitem(0, 1), "n9");
    EXPECT_EQ(d.trueRow(3), -1);
    EXPECT_EQ(d.trueRow(-1), -1);
    EXPECT_EQ(d.getitem(0, 3), "");
    EXPECT_FALSE(d.setitem(0, 3, "x")) << "nothing is written to row -1";
    EXPECT_FALSE(d.fchanged);
    EXPECT_TRUE(d.setitem(0, 2, "seventeen"));
    EXPECT_EQ(d.getRawItem(0, 17), "seventeen");
    // The result is a raw row, 17, and not displayed row 2; the match is case-sensitive.
    EXPECT_EQ(d.rowFromValue(0, "seventeen"), 17);
    EXPECT_EQ(d.rowFromValue(0, "SEVENTEEN"), -1);
}

// Exports by target kind, read back by other programs.
TEST_F(TdataDrawingTest, ExportsRowsToEachTargetKind) {
    const std::string readDbf = "import dbfread, sys\n"
                                "t = dbfread.DBF(sys.argv[1])\n"
                                "print(t.field_names, [list(r.values()) for r in t])\n";
    const std::string readCsv = "import csv, sys\n"
                                "print(list(csv.reader(open(sys.argv[1], newline=''))))\n";
    {
        Tdata d;
        ASSERT_TRUE(d.setname(folder + "parcels.csv"));
        EXPECT_FALSE(d.saveAs(folder + "parcels.txt"));
        EXPECT_FALSE(std::filesystem::exists(folder + "parcels.txt")) << "nothing written";
        // The row list sets both choice and order: raw row 2 (C3) is written before row 1 (B2),
        // and row 0 is left out.
        ASSERT_TRUE(d.saveAs(folder + "from_csv.dbf", {2, 1}));
        EXPECT_EQ(python(readDbf, "'" + folder + "from_csv.dbf'"),
                  "['REF', 'OWNER'] [['C3', 'Cy'], ['B2', 'Smith, J']]\n");
    }
    {
        Tdata d;
        ASSERT_TRUE(d.setname(folder + "parcels.dbf"));
        ASSERT_TRUE(d.setrawitem(1, 0, "Anna"));
        ASSERT_TRUE(d.saveAs(folder + "from_dbf.csv"));
        EXPECT_EQ(python(readCsv, "'" + folder + "from_dbf.csv'"),
                  "[['PARCEL', 'OWNER', 'AREA'], ['P1', 'Anna', '1.50'], ['p2', 'Bob', '2.00'], "
                  "['P1', 'Dup', '3.00']]\n");
        ASSERT_TRUE(d.updateOriginal(folder + "copy.dbf"));
        EXPECT_FALSE(d.fchanged);
        EXPECT_EQ(python("import dbfread, sys\n"
                         "print([r['OWNER'] for r in dbfread.DBF(sys.argv[1])])\n",
                         "'" + folder + "copy.dbf'"),
                  "['Anna', 'Bob', 'Dup']\n");
    }
    {
        // Values holding commas, quotes and line breaks reach a dBase file whole.
        const std::string db = folder + "notes.db3";
        ASSERT_EQ(sqliteCli(folder, db,
                            "CREATE TABLE notes (REF TEXT, BODY TEXT);\n"
                            "INSERT INTO notes VALUES ('a', 'one, two'), ('b', 'say \"hi\"'), "
                            "('c', 'line' || char(10) || 'break');\n"),
                  "");
        Tdata d;
        ASSERT_TRUE(d.setname(db));
        // The name given to setname holds just the database file, so the table is picked
        // separately before exporting.
        d.setTable("notes");
        ASSERT_TRUE(d.saveAs(folder + "from_db.dbf"));
        EXPECT_EQ(python(readDbf, "'" + folder + "from_db.dbf'"),
                  "['REF', 'BODY'] [['a', 'one, two'], ['b', 'say \"hi\"'], ['c', "
                  "'line\\nbreak']]\n");
        // From a database the list picks rows without ordering them: {2, 0} gives a (row 0) before
        // c (row 2), unlike the CSV and drawing exports.
        ASSERT_TRUE(d.saveAs(folder + "from_db.csv", {2, 0}));
        EXPECT_EQ(python(readCsv, "'" + folder + "from_db.csv'"),
                  "[['REF', 'BODY'], ['a', 'one, two'], ['c', 'line\\nbreak']]\n");
        EXPECT_FALSE(d.saveAs(folder + "from_db.dra"));
    }
    {
        Tdata d;
        ASSERT_TRUE(d.setname(makeDrawing()));
        // Here the list order counts: row 3, the line L4, becomes object 0 and row 0 becomes
        // object 1.
        ASSERT_TRUE(d.saveAs(folder + "part.dra", {3, 0}));
        TgobArray back;
        ASSERT_TRUE(r_Dra::ReadDra(back, folder + "part.dra"));
        ASSERT_EQ(back.getcount(), 2);
        EXPECT_EQ(back.getItem(0)->fid, "L4");
        EXPECT_EQ(back.getItem(1)->rawValue(0), "Oak wood");
        EXPECT_EQ(back.columns().getcount(), 2);
        // The header holds the attribute columns alone; areas and other pseudo-columns are not
        // exported.
        ASSERT_TRUE(d.saveAs(folder + "objects.csv", {1}));
        EXPECT_EQ(python(readCsv, "'" + folder + "objects.csv'"),
                  "[['NAME', 'SIZE'], ['Field', '0']]\n");
    }
    Tdata none;
    EXPECT_FALSE(none.saveAs(folder + "none.csv"));
}

} // namespace
} // namespace qv::test
