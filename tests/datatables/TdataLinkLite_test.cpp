#include "DataFixture.h"
#include "data/Tdata.h"
#include "data/TdataLinkLite.h"
#include "foundation/TQVini.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "storage/LiteDBTestSupport.h"
#include "storage/Tcolumns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {
namespace {

TEST(TdataLinkLite, KeepsEveryKeyItReadAndWritesThemBackUnchanged) {
    plat::TStringList source;
    source.setText("[Map-layer 1]\r\nfile type=dra\r\nexternal data=file=<root>a b.csv,table=t "
                   "1,ext field=K,field=id\r\nexternal options= spaced \r\nhitable=yes\r\n");
    TQVini in(source);
    TdataLinkLite link;
    link.loadfromIni("Map-layer 1", in, nullptr);
    EXPECT_FALSE(link.hasTable());
    auto out = TQVini::createEmpty();
    out->writestring("Map-layer 1", "file type", "dra");
    TdataLinkLite copy;
    copy.assign(link);
    copy.saveToIni("Map-layer 1", *out, nullptr);
    EXPECT_EQ(out->asText(), "[Map-layer 1]\r\nfile type=dra\r\nexternal data=file=<root>a "
                             "b.csv,table=t 1,ext field=K,field=id\r\nexternal options= spaced "
                             "\r\n\r\n");
    TdataLinkLite none;
    none.loadfromIni("no section", in, nullptr);
    none.saveToIni("Map-layer 1", *out, nullptr);
    EXPECT_EQ(out->valueCount("Map-layer 1"), 3);
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

class TdataLinkTest : public DataFixture {
protected:
    void SetUp() override {
        DataFixture::SetUp();
        g.columns().Add(1, "Ref");
        for (const char* caption : {"a1", "P1", "zz", "c3"}) {
            Tgob* gob = g.add();
            gob->fcaption = caption;
            gob->fid = std::string("id-") + caption;
        }
    }
    Tgob& object(int32_t i) { return *g.getItem(i); }

    TgobArray g;
};

// A link text opens the table, pairs captions with the key column without regard to case (the
// first of equal keys wins) and is written back in the order file, table, ext field, field.
TEST_F(TdataLinkTest, KeyedLinksOverEachKindOfTable) {
    struct Case {
        const char* name = "";
        std::string text;
        int32_t object = 0;
        const char* value = "";
        std::string written;
    };
    const Case cases[] = {
        {.name = "dBase",
         .text = "file=" + folder + "parcels.dbf,ext field=PARCEL,field=col_caption",
         .object = 1,
         .value = "Ann",
         .written = "file=<root>parcels.dbf,ext field=PARCEL,field=col_caption"},
        {.name = "CSV, key in another case",
         .text = "field=col_caption, ext field=REF ,file=" + folder + "parcels.csv",
         .object = 0,
         .value = "Ann",
         .written = "file=<root>parcels.csv,ext field=REF,field=col_caption"},
        {.name = "workbook sheet",
         .text = "file=" + folder + "book.xlsx,table=Parcels,ext field=REF,field=col_id",
         .object = 2,
         .value = "",
         .written = "file=<root>book.xlsx,table=Parcels,ext field=REF,field=col_id"},
        {.name = "workbook without a table takes its first sheet",
         .text = "file=" + folder + "book.xlsx",
         .object = 1,
         .value = "Yves",
         .written = "file=<root>book.xlsx,table=Parcels"},
    };
    auto ini = TQVini::createEmpty();
    ini->setname(folder + "project.geo");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TdataLinkLite link;
        link.loadFromStr(c.text);
        ASSERT_TRUE(link.hasTable());
        EXPECT_EQ(link.getValue(object(c.object), 1), c.value);
        EXPECT_EQ(link.found, *c.value != 0);
        EXPECT_EQ(link.saveToStr(ini.get()), c.written);
    }
    // The first row of equal keys wins; the key's case does not matter.
    TdataLinkLite link;
    link.loadFromStr("file=" + folder + "parcels.dbf,ext field=PARCEL,field=col_caption");
    EXPECT_EQ(link.getValue(std::string("p1"), 1), "Ann");
    EXPECT_EQ(link.getValue(std::string("P2"), 1), "Bob");
    EXPECT_EQ(link.getValue(std::string("none"), 1), "");
    EXPECT_FALSE(link.found);
}

// In serial order the object at position n takes row n; a link text then holds only the file.
TEST_F(TdataLinkTest, SerialOrderPairsByPosition) {
    TdataLinkLite link;
    EXPECT_EQ(link.saveToStr(nullptr), "") << "a new link has no table";
    link.setfname(folder + "parcels.csv");
    ASSERT_TRUE(link.hasTable());
    EXPECT_TRUE(link.fserial);
    EXPECT_EQ(link.getValue(object(1), 1), "Smith, J");
    EXPECT_EQ(link.getValue(object(3), 1), "") << "no fourth row";
    EXPECT_FALSE(link.found);
    EXPECT_EQ(link.saveToStr(nullptr), "file=" + folder + "parcels.csv");
    // Keyed, then serial again: the key field stays, the index goes.
    link.setExternal("");
    EXPECT_EQ(link.fexternalField, "REF") << "an empty name takes the first column";
    EXPECT_FALSE(link.fserial);
    link.setSerial(true);
    EXPECT_EQ(link.fexternalField, "REF");
    EXPECT_EQ(link.getValue(object(0), 1), "Ann");
}

TEST_F(TdataLinkTest, TableNamesInBracketsAndMissingFiles) {
    TdataLinkLite link;
    link.setfname(folder + "book.xlsx[Other]");
    ASSERT_TRUE(link.hasTable());
    EXPECT_EQ(link.fname, folder + "book.xlsx");
    EXPECT_EQ(link.data->ftable, "Other");
    ASSERT_NE(link.data->ftables(), nullptr);
    EXPECT_EQ(link.data->ftables()->count(), 2);
    EXPECT_EQ(link.getValue(0, 0), "k1");

    link.setInternal("Ref");
    link.setExternal("K");
    link.setfname(folder + "gone.dbf");
    EXPECT_FALSE(link.hasTable());
    EXPECT_TRUE(link.fserial);
    EXPECT_EQ(link.finternalField, "");
    EXPECT_EQ(link.fexternalField, "");
    EXPECT_FALSE(link.setValue(object(0), 0, "x"));

    link.loadFromStr("file=" + folder + "parcels.dbf");
    EXPECT_TRUE(link.hasTable());
    link.loadFromStr("");
    EXPECT_TRUE(link.hasTable()) << "an empty text changes nothing";
    link.loadFromStr("close");
    EXPECT_FALSE(link.hasTable());
    link.loadFromStr("file=" + folder + "notes.txt,ext field=REF");
    EXPECT_FALSE(link.hasTable()) << "not a table the link opens";
}

// Writing through the link goes to the object's row; an attribute column as key; a key no row
// holds writes nothing.
TEST_F(TdataLinkTest, ValuesAreWrittenIntoTheLinkedRow) {
    object(0).setcol(0, "B2");
    object(1).setcol(0, "nothing");
    TdataLinkLite link;
    link.loadFromStr("file=" + folder + "parcels.csv,ext field=REF,field=ref");
    EXPECT_EQ(link.getValue(object(0), 1), "Smith, J") << "the attribute column, by name";
    EXPECT_TRUE(link.setValue(object(0), 1, "Jones"));
    EXPECT_EQ(link.getValue(object(0), 1), "Jones");
    EXPECT_TRUE(link.data->fchanged);
    EXPECT_FALSE(link.setValue(object(1), 1, "lost"));
    EXPECT_EQ(link.getValue(2, 1), "Cy");
    // An unknown field falls back to the object's id.
    link.setInternal("no such column");
    EXPECT_EQ(link.getValue(object(0), 1), "");
    EXPECT_EQ(link.internalCol, -4);
}

// The columns a user hid in the table's remembered layout are left out of the visible list.
TEST_F(TdataLinkTest, HiddenColumnsFollowTheRememberedLayout) {
    r_dataLink::setColumnLayout([](const std::string& file, Tcolumns& columns) {
        if (file.ends_with("parcels.dbf"))
            columns.getitem(1)->hidden = true;
    });
    TdataLinkLite link;
    link.setfname(folder + "parcels.dbf");
    r_dataLink::setColumnLayout(nullptr);
    const auto shown = link.visibleColumns();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], (std::pair<std::string, int32_t>{"PARCEL", 0}));
    EXPECT_EQ(shown[1], (std::pair<std::string, int32_t>{"AREA", 2}));
}

// Version 3 groups name the table by "database" and "link column"; version 5 groups by
// "external data" with folder tokens; field options come from the "field:QV:" lines.
TEST_F(TdataLinkTest, SettingsGroupsOfEachVersion) {
    plat::TStringList text;
    text.setText("[old]\r\ndatabase=" + folder +
                 "parcels.dbf\r\nlink column=PARCEL\r\n[new]\r\nexternal data=file=<root>"
                 "parcels.csv,ext field=REF,field=col_id\r\nfield:QV:caption=yes\r\n[serial]\r\n"
                 "database=" +
                 folder + "parcels.dbf\r\n");
    TQVini ini(text);
    ini.setname(folder + "project.geo");
    TdataLinkLite v3;
    v3.projectVersion = 3;
    v3.loadfromIni("old", ini, nullptr);
    ASSERT_TRUE(v3.hasTable());
    EXPECT_FALSE(v3.fserial);
    EXPECT_EQ(v3.finternalField, "qv_id");
    TdataLinkLite serial;
    serial.projectVersion = 3;
    serial.loadfromIni("serial", ini, nullptr);
    EXPECT_TRUE(serial.hasTable());
    EXPECT_TRUE(serial.fserial);

    TdataLinkLite v5;
    v5.loadfromIni("new", ini, nullptr);
    ASSERT_TRUE(v5.hasTable());
    EXPECT_EQ(v5.fname, folder + "parcels.csv");
    EXPECT_EQ(v5.fieldOptions(), std::vector<std::string>{"QV:caption=yes"});
    auto out = TQVini::createEmpty();
    out->setname(folder + "project.geo");
    TdataLinkLite copy;
    copy.assign(v5);
    copy.saveToIni("Map-layer 1", *out, nullptr);
    EXPECT_EQ(out->readString("Map-layer 1", "external data", ""),
              "file=<root>parcels.csv,ext field=REF,field=col_id");
    EXPECT_EQ(out->readString("Map-layer 1", "field:QV:caption", ""), "yes");
}

// Reading a link ends its procedure entries, whichever way it goes: a project of many layers
// would otherwise leave two entries a layer behind, and every object freed later scans them.
TEST_F(TdataLinkTest, ReadingALinkLeavesTheProcedureStackAsItFoundIt) {
    plat::TStringList text;
    text.setText("[old]\r\ndatabase=" + folder +
                 "parcels.dbf\r\nlink column=PARCEL\r\n[no table]\r\nname=x\r\n[new]\r\n"
                 "external data=file=<root>parcels.csv,ext field=REF,field=col_id\r\n");
    TQVini ini(text);
    ini.setname(folder + "project.geo");
    const std::string before = os->getProc();
    for (const auto& [section, version] :
         {std::pair{"old", 3}, {"no table", 3}, {"new", 5}, {"missing", 5}}) {
        TdataLinkLite link;
        link.projectVersion = version;
        link.loadfromIni(section, ini, nullptr);
        EXPECT_EQ(os->getProc(), before) << section;
    }
}

// A path holding a comma is written quoted, so the text reads back whole.
TEST_F(TdataLinkTest, APathWithACommaReadsBack) {
    os->MakeDirectory(folder + "a, b/");
    std::filesystem::copy_file(folder + "parcels.csv", folder + "a, b/t.csv");
    TdataLinkLite link;
    link.setfname(folder + "a, b/t.csv");
    link.setExternal("REF");
    link.setInternal("col_caption");
    const std::string text = link.saveToStr(nullptr);
    TdataLinkLite back;
    back.loadFromStr(text);
    ASSERT_TRUE(back.hasTable()) << text;
    EXPECT_EQ(back.fexternalField, "REF");
    EXPECT_EQ(back.getValue(object(0), 1), "Ann");
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

class TdataLinkRowsTest : public DataFixture {};

// New keys append rows to dBase and CSV tables only, each key once.
TEST_F(TdataLinkRowsTest, NewRowsForNewKeys) {
    struct Case {
        const char* name;
        std::string text;
        bool allowed;
    };
    const std::string db = folder + "keys.db3";
    ASSERT_EQ(sqliteCli(folder, db, "CREATE TABLE k (REF TEXT); INSERT INTO k VALUES ('a');"), "");
    for (const Case& c : {
             Case{"dBase", "file=" + folder + "parcels.dbf,ext field=PARCEL,field=col_id", true},
             Case{"CSV", "file=" + folder + "parcels.csv,ext field=REF,field=col_id", true},
             Case{"workbook", "file=" + folder + "book.xlsx,ext field=REF,field=col_id", false},
         }) {
        SCOPED_TRACE(c.name);
        TdataLinkLite link;
        link.loadFromStr(c.text);
        ASSERT_TRUE(link.hasTable());
        EXPECT_EQ(link.allownewRow(), c.allowed);
        const int32_t rows = link.data->records();
        if (!c.allowed) {
            EXPECT_EQ(link.newRow("N9"), -1);
            EXPECT_EQ(link.data->records(), rows);
            continue;
        }
        EXPECT_EQ(link.newRow(""), -1) << "an empty key";
        EXPECT_EQ(link.newRow(c.name[0] == 'd' ? "p1" : "a1"), -1) << "a known key, other case";
        EXPECT_EQ(link.data->records(), rows);
        EXPECT_EQ(link.newRow("N9"), rows);
        EXPECT_EQ(link.data->records(), rows + 1);
        EXPECT_EQ(link.getValue(std::string("n9"), 0), "N9") << "the new key is looked up at once";
        EXPECT_EQ(link.newRow("N9"), -1);
        link.setExternal("NO SUCH");
        EXPECT_EQ(link.newRow("N10"), -1) << "no external column";
        EXPECT_EQ(link.data->records(), rows + 1);
    }
    // A database table takes no new rows either.
    TdataLinkLite link;
    link.setfname(db + "[k]");
    ASSERT_TRUE(link.hasTable());
    link.setExternal("REF");
    EXPECT_FALSE(link.allownewRow());
    EXPECT_EQ(link.newRow("b"), -1);
    TdataLinkLite none;
    EXPECT_FALSE(none.allownewRow());
    EXPECT_EQ(none.newRow("b"), -1);
}

// Column numbers from projects and macros may lie outside the linked table.
TEST_F(TdataLinkRowsTest, ColumnsOutsideTheTableAreNotFound) {
    TdataLinkLite link;
    link.loadFromStr("file=" + folder + "parcels.csv,ext field=REF,field=col_id");
    EXPECT_EQ(link.getValue(std::string("B2"), 1), "Smith, J");
    EXPECT_TRUE(link.found);
    for (int32_t col : {2, 9, -1, 8999}) {
        SCOPED_TRACE(col);
        EXPECT_EQ(link.getValue(std::string("B2"), col), "");
        EXPECT_FALSE(link.found);
        EXPECT_EQ(link.getValue(0, col), "");
        EXPECT_FALSE(link.found);
    }
}

// A workbook is read again before a redraw only when its file changed on disk.
TEST_F(TdataLinkRowsTest, WorkbookChangedOnDiskIsReadAgain) {
    const std::string book = folder + "book.xlsx";
    const std::string rewrite = "import openpyxl, os, sys\n"
                                "wb = openpyxl.load_workbook(sys.argv[1])\n"
                                "wb['Parcels']['B2'] = sys.argv[2]\n"
                                "wb.save(sys.argv[1])\n"
                                "os.utime(sys.argv[1], (int(sys.argv[3]), int(sys.argv[3])))\n";
    const std::string setTime = "import os, sys\nos.utime(sys.argv[1], (1600000000, 1600000000))\n";
    ASSERT_EQ(python(setTime, "'" + book + "'"), "");
    TdataLinkLite link;
    link.loadFromStr("file=" + book + ",table=Parcels,ext field=REF,field=col_id");
    ASSERT_EQ(link.getValue(std::string("X1"), 1), "Xena");

    // New content under the old time: nothing is read.
    ASSERT_EQ(python(rewrite, "'" + book + "' Xavier 1600000000"), "");
    link.StartRedraw();
    EXPECT_EQ(link.getValue(std::string("X1"), 1), "Xena");

    ASSERT_EQ(python(rewrite, "'" + book + "' Xanthe 1700000000"), "");
    link.StartRedraw();
    EXPECT_EQ(link.getValue(std::string("x1"), 1), "Xanthe");
    EXPECT_EQ(link.data->ftable, "Parcels");
    EXPECT_EQ(link.saveToStr(nullptr),
              "file=" + book + ",table=Parcels,ext field=REF,field=col_id");

    // A workbook that no longer reads keeps what was read.
    std::ofstream(book, std::ios::trunc) << "damaged";
    link.StartRedraw();
    EXPECT_EQ(link.getValue(std::string("X1"), 1), "Xanthe");
}

} // namespace
} // namespace qv::test
