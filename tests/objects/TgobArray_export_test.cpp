/*
 * Saves one small collection of objects as CSV, dBase and Dra files and compares what Python,
 * ogrinfo, dbfread and r_Dra read back. SetUp() fills the collection afresh for each test, so a
 * test may change it freely. The tests use two forms of SaveAttributes(): one takes a flag for the
 * fixed fields, an optional list of slots and a selected-only flag, the other a list of chosen
 * values that sets the columns and their order. The last test covers saves that must answer false
 * and leave existing files as they were.
 */
#include "CsvTestSupport.h"
#include "ObjectsFixture.h"
#include "objects/r_DraFile.h"
#include "storage/Tcolumns.h"
#include "support/AsUser.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <memory>
#include <string>

namespace qv::test::TgobArray_export_test {

namespace {

// Five objects of every kind with a text, an integer and a real column, and a second text
// column whose name differs from the first only in letter case. The user writes decimals with
// "," (ObjectsFixture), which the files must never show.
class Export : public ObjectsFixture {
protected:
    void SetUp() override {
        // Has to come first, since the base class sets the "," decimals under which the collection
        // is filled and saved.
        ObjectsFixture::SetUp();
        // The order of these calls fixes the column numbers used throughout: 0 name, 1 count, 2
        // height, 3 Name. setValues() and the lists of chosen values depend on it.
        g.addColumn("name", "", 1);
        g.addColumn("count", "", 0, 3);
        g.addColumn("height", "", 2, 6);
        g.addColumn("Name", "", 1);
        Tgob* p = g.addPoint(1, 2);
        // The line break tests each format: the fixed dBase form keeps CR LF, while the chosen
        // dBase form stores "first|second".
        p->fcaption = "first\r\nsecond";
        p->fid = "P1";
        p->styleNumber = 3;
        setValues(*p, "say \"hi\", ok", "5", "1.5");
        // From (0,0) to (3,4) the length is 5, expected as 5.00 in the fixed CSV.
        Tgob* l = g.add(obLine, Txyvalues{{0, 0}, {3, 4}});
        l->fcaption = "road";
        l->fid = "L1";
        l->styleNumber = 7;
        setValues(*l, "ash", "10", "2.25");
        // A side of 100 gives 10000 square metres, 1.00 hectare and an outline of 400, so the
        // three measures cannot be mistaken for each other.
        Tgob* a = g.add(obPolygon, TpolyXyValues{square(0, 0, 100)});
        a->fcaption = "field";
        a->fid = "A1";
        a->styleNumber = 12;
        setValues(*a, "", "-1", "1234.5");
        Tgob* t = g.add(obText, Txyvalues{{1, 1}});
        t->fcaption = "label";
        setValues(*t, "t", "0", "0");
        // Gets no caption, id or values, so its row shows the defaults: empty text and 0 for
        // numbers. Its two parts measure 1.41 each, the 2.83 of the fixed dBase table.
        g.add(obMultiline, TpolyXyValues{{{0, 0}, {1, 1}}, {{2, 2}, {3, 3}}});
    }
    // Fills columns 0 to 2 by position, with decimals written with a point. Column 3 is left
    // unset, so "Name" is expected empty in each row.
    static void setValues(Tgob& gob, const std::string& name, const std::string& count,
                          const std::string& height) {
        gob.setRawValue(0, name);
        gob.setRawValue(1, count);
        gob.setRawValue(2, height);
    }
    // Adds no separator between the two parts, so a folder that will be joined further carries its
    // own slash, as "locked/" does below.
    [[nodiscard]] std::string path(const std::string& name) const { return home->path() + name; }

    static std::string run(const std::string& command) { return peerOutput(command); }
    static std::string csvRows(const std::string& file) { return pythonCsvRows(file); }
    static std::string dbfRows(const std::string& file) { return dbfreadRows(file); }

    TgobArray g;
};

TEST_F(Export, FixedCsvForPythonsReader) {
    // The arguments ask for the fixed fields, no list of slots and no limit to selected objects,
    // so all five objects are written.
    ASSERT_TRUE(g.SaveAttributes(path("all.csv"), true, nullptr, false));
    EXPECT_EQ(csvRows(path("all.csv")),
              "[[\"object type\", \"caption\", \"id\", \"metres2\", \"hectares\", \"length\", "
              "\"style number\", \"name\", \"count\", \"height\", \"Name\"], "
              "[\"point\", \"first|second\", \"P1\", \"0\", \"0\", \"0\", \"3\", "
              "\"say \\\"hi\\\", ok\", \"5\", \"1.5\", \"\"], "
              "[\"line\", \"road\", \"L1\", \"0\", \"0\", \"5.00\", \"7\", \"ash\", \"10\", "
              "\"2.25\", \"\"], "
              "[\"polygon\", \"field\", \"A1\", \"10000.00\", \"1.00\", \"400.00\", \"12\", \"\", "
              "\"-1\", \"1234.5\", \"\"], "
              "[\"text\", \"label\", \"\", \"0\", \"0\", \"0\", \"0\", \"t\", \"0\", \"0\", \"\"], "
              "[\"unknown\", \"\", \"\", \"0\", \"0\", \"0\", \"0\", \"\", \"0\", \"0\", \"\"]]\n");
    // Which fields are quoted: the caption, the id, the column names and text values.
    const std::string bytes = readCsvBytes(path("all.csv"));
    // Looked at as raw bytes because the csv reader removes the quotes. The seven fixed names
    // stand bare and the collection's own column names are quoted.
    EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")),
              "object type,caption,id,metres2,hectares,length,style number,\"name\",\"count\","
              "\"height\",\"Name\"");
    // Numbers stay bare, and an empty text is still written as a pair of quotes.
    EXPECT_NE(bytes.find("\r\nline,\"road\",\"L1\",0,0,5.00,7,\"ash\",10,2.25,\"\"\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("\"say \"\"hi\"\", ok\""), std::string::npos);

    // A list writes its slots in its order; the selected-only flag keeps objects in state 4.
    const TiList list{3, 1};
    // Slot 3 is written before slot 1. Neither is in state 4, yet both appear although the last
    // argument is true, so a list takes precedence over the selected-only flag.
    ASSERT_TRUE(g.SaveAttributes(path("list.csv"), false, &list, true));
    EXPECT_EQ(csvRows(path("list.csv")),
              "[[\"name\", \"count\", \"height\", \"Name\"], [\"t\", \"0\", \"0\", \"\"], "
              "[\"ash\", \"10\", \"2.25\", \"\"]]\n");
    // Slot 2 is the polygon, the only object expected once no list is given.
    g.item(2)->state = 4;
    ASSERT_TRUE(g.SaveAttributes(path("sel.csv"), false, nullptr, true));
    EXPECT_EQ(csvRows(path("sel.csv")),
              "[[\"name\", \"count\", \"height\", \"Name\"], [\"\", \"-1\", \"1234.5\", \"\"]]\n");

    // Without columns the seven fixed fields are all there is.
    TgobArray bare;
    bare.addPoint(1, 1)->fcaption = "p";
    ASSERT_TRUE(bare.SaveAttributes(path("bare.csv"), true, nullptr, false));
    EXPECT_EQ(csvRows(path("bare.csv")),
              "[[\"object type\", \"caption\", \"id\", \"metres2\", \"hectares\", \"length\", "
              "\"style number\"], [\"point\", \"p\", \"\", \"0\", \"0\", \"0\", \"0\"]]\n");
}

TEST_F(Export, FixedDbaseForTwoReaders) {
    ASSERT_TRUE(g.SaveAttributes(path("all.dbf"), true, nullptr, false));
    // dBase field names are upper case here, so "name" and "Name" would collide and the second
    // becomes NAME_1. The multiline object has an empty type in this table, where the fixed CSV
    // says "unknown".
    EXPECT_EQ(dbfRows(path("all.dbf")),
              "OBTYPE C 12 0;CAPTION C 40 0;ID C 12 0;METRES2 N 16 2;HECTARES N 16 2;"
              "LINELENGTH N 16 2;STYLENUM N 8 0;NAME C 40 0;COUNT N 10 0;HEIGHT N 16 2;NAME_1 C "
              "40 0\n"
              "'point'|'first\\r\\nsecond'|'P1'|0.0|0.0|0.0|3|'say \"hi\", ok'|5|1.5|''\n"
              "'line'|'road'|'L1'|0.0|0.0|5.0|7|'ash'|10|2.25|''\n"
              "'polygon'|'field'|'A1'|10000.0|1.0|400.0|12|''|-1|1234.5|''\n"
              "'text'|'label'|''|0.0|0.0|0.0|0|'t'|0|0|''\n"
              "''|''|''|0.0|0.0|2.83|0|''|0|0|''\n");
    // A second reader confirms the field types: whole numbers of width 8 come back as Integer,
    // those of width 10 as Integer64, and fields with decimals as Real.
    const std::string ogr = run("ogrinfo -ro -al -q '" + path("all.dbf") + "'");
    for (const char* line :
         {"OBTYPE (String) = polygon", "METRES2 (Real) = 10000.00", "HECTARES (Real) = 1.00",
          "LINELENGTH (Real) = 400.00", "STYLENUM (Integer) = 12", "HEIGHT (Real) = 1234.50",
          "COUNT (Integer64) = -1"})
        EXPECT_NE(ogr.find(line), std::string::npos) << line << "\n" << ogr;
}

TEST_F(Export, ChosenValues) {
    const TiList chosen{gobcol::serial,
                        gobcol::caption,
                        gobcol::hectares,
                        0,
                        gobcol::styleNumber,
                        2,
                        99,
                        gobcol::objectType,
                        3};
    // Fixed values and column numbers may be mixed, and the output follows the list. Two of the
    // nine entries yield nothing: 99, which is no column, and 3, whose name repeats column 0 apart
    // from letter case. That leaves seven fields.
    ASSERT_TRUE(g.SaveAttributes(path("chosen.csv"), chosen));
    EXPECT_EQ(csvRows(path("chosen.csv")),
              "[[\"serial\", \"caption\", \"area ha\", \"name\", \"style number\", \"height\", "
              "\"object type\"], "
              "[\"0\", \"first|second\", \"0.00\", \"say \\\"hi\\\", ok\", \"3\", \"1.5\", "
              "\"point\"], "
              "[\"1\", \"road\", \"0.00\", \"ash\", \"7\", \"2.25\", \"line\"], "
              "[\"2\", \"field\", \"1.00\", \"\", \"12\", \"1234.5\", \"polygon\"], "
              "[\"3\", \"label\", \"0.00\", \"t\", \"0\", \"0\", \"text\"], "
              "[\"4\", \"\", \"0.00\", \"\", \"0\", \"0\", \"multiline\"]]\n");

    ASSERT_TRUE(g.SaveAttributes(path("chosen.dbf"), chosen));
    // Same order as the CSV but with dBase names, so "area ha" becomes AREA_HA. The multiline
    // object's type is empty here and "multiline" in the CSV.
    EXPECT_EQ(dbfRows(path("chosen.dbf")),
              "SERIAL N 8 0;CAPTION C 40 0;AREA_HA N 12 2;NAME C 40 0;STYLENUM N 8 0;HEIGHT N 16 "
              "2;OBTYPE C 12 0\n"
              "0|'first|second'|0.0|'say \"hi\", ok'|3|1.5|'point'\n"
              "1|'road'|0.0|'ash'|7|2.25|'line'\n"
              "2|'field'|1.0|''|12|1234.5|'polygon'\n"
              "3|'label'|0.0|'t'|0|0|'text'\n"
              "4|''|0.0|''|0|0|''\n");

    // Captions belong to the objects themselves in this format, so the list of three yields only
    // two columns, height and then name.
    ASSERT_TRUE(g.SaveAttributes(path("chosen.dra"), TiList{2, gobcol::caption, 0}));
    TgobArray back;
    ASSERT_TRUE(r_Dra::ReadDra(back, path("chosen.dra")));
    ASSERT_EQ(back.getcount(), g.getcount());
    ASSERT_EQ(back.columns().getcount(), 2);
    EXPECT_EQ(back.columns().getName(0), "height");
    EXPECT_EQ(back.columns().getName(1), "name");
    // Against the whole collection written and read back the same way.
    ASSERT_TRUE(r_Dra::SaveDraFile(g, path("whole.dra")));
    // Comparing with a full save that was also read back means that anything the format itself
    // changes affects both sides alike.
    TgobArray whole;
    ASSERT_TRUE(r_Dra::ReadDra(whole, path("whole.dra")));
    ASSERT_EQ(whole.getcount(), g.getcount());
    for (int32_t i = 0; i < g.getcount(); ++i) {
        SCOPED_TRACE(i);
        const Tgob& a = *whole.item(i);
        const Tgob& b = *back.item(i);
        EXPECT_EQ(b.obType(), a.obType());
        EXPECT_EQ(b.xy, a.xy);
        EXPECT_EQ(b.fcaption, a.fcaption);
        EXPECT_EQ(b.fid, a.fid);
        EXPECT_EQ(b.styleNumber, a.styleNumber);
        // The chosen order moved the columns: height went from 2 to 0 and name from 0 to 1.
        EXPECT_EQ(b.rawValue(0), a.rawValue(2));
        EXPECT_EQ(b.rawValue(1), a.rawValue(0));
    }
}

TEST_F(Export, NothingToWriteAndUnwritableFiles) {
    TgobArray bare;
    bare.addPoint(1, 1);
    // With no columns and the fixed fields switched off there is nothing to write. The answer is
    // false and no file may appear.
    EXPECT_FALSE(bare.SaveAttributes(path("none.csv"), false, nullptr, false));
    // The extension selects the format, and .txt is refused by both forms.
    EXPECT_FALSE(g.SaveAttributes(path("table.txt"), true, nullptr, false));
    EXPECT_FALSE(g.SaveAttributes(path("table.txt"), TiList{0}));
    struct stat st {};
    EXPECT_NE(::stat(path("none.csv").c_str(), &st), 0);
    EXPECT_NE(::stat(path("table.txt").c_str(), &st), 0);

    // A folder the user may not write to: every form answers false and the old file stays.
    const std::string folder = path("locked/");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    writeCsvBytes(folder + "old.csv", "old");
    writeCsvBytes(folder + "old.dbf", "old");
    giveTreeToUnprivileged(home->path());
    // Set last, because the two old files have to be created in the folder first.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    const std::string failed = runUnprivileged([&]() -> std::string {
        for (const char* file : {"old.csv", "old.dbf", "old.dra"}) {
            // The call is made for all three names, but its answer counts only for old.csv and
            // old.dbf. The chosen form below has to answer false for all three.
            if (g.SaveAttributes(folder + file, true, nullptr, false) &&
                std::string(file) != "old.dra")
                return std::string("fixed form wrote ") + file;
            if (g.SaveAttributes(folder + file, TiList{0, gobcol::caption}))
                return std::string("chosen form wrote ") + file;
        }
        // Read back after all the attempts, so a save that answered false but had already emptied
        // or replaced a file would still be caught.
        if (readCsvBytes(folder + "old.csv") != "old" || readCsvBytes(folder + "old.dbf") != "old")
            return "an old file changed";
        return "";
    });
    EXPECT_EQ(failed, "");
}

} // namespace
} // namespace qv::test::TgobArray_export_test
