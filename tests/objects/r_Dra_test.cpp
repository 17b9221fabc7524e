/*
 * Checks the drawing helpers of r_Dra in two groups. The first tests pass small in-memory gobs and
 * column lists to its functions and compare results with tables. The later ones follow the shared
 * symbol library: dra::symbolLibrary() fills the empty slot from the settings file,
 * setCustomSymbols(nullptr) empties it again, and that is when changes reach the file. So those
 * tests empty the slot before they read the file back, and use no reference to a library after its
 * slot was emptied.
 */
#include "objects/r_Dra.h"

#include "ObjectsFixture.h"
#include "objects/TdraRecords.h"
#include "objects/TfastDra.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "support/Programs.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace qv::r_Dra_test {
namespace {

TEST(r_Dra, TypeWords) {
    struct Row {
        int32_t code;
        const char* singular;
        const char* plural;
    };
    // Text has the same word in singular and plural. The last three rows are codes without a word,
    // 0, 3 and -1, which give empty strings.
    for (const Row& row :
         {Row{1, "point", "points"}, Row{2, "line", "lines"}, Row{6, "polygon", "polygons"},
          Row{10, "multipoint", "multipoints"}, Row{11, "multiline", "multilines"},
          Row{12, "multipolygon", "multipolygons"}, Row{20, "text", "text"},
          Row{55, "link", "links"}, Row{56, "node", "nodes"}, Row{57, "spoke", "spokes"},
          Row{0, "", ""}, Row{3, "", ""}, Row{-1, "", ""}}) {
        EXPECT_EQ(r_Dra::ObTypeStr(row.code), row.singular) << row.code;
        EXPECT_EQ(r_Dra::ObTypeStrs(row.code), row.plural) << row.code;
    }
}

TEST(r_Dra, ColumnNamesToIdentifiers) {
    TgobArray g;
    g.addColumn("Owner", "", 1);
    g.addColumn("caption2", "", 1);
    struct Row {
        const char* name;
        int32_t column;
    };
    // Built-in names give negative identifiers and match in their lower-case spelling: "caption"
    // is -10 but "Caption" is -99, the answer for an unknown name. The list's own columns match in
    // any case and give their index, so "OWNER" finds "Owner" at 0. "id" and "qv_id" are two names
    // for -4.
    for (const Row& row :
         {Row{"object type", -3}, Row{"style number", -2}, Row{"caption", -10}, Row{"z", -7},
          Row{"id", -4}, Row{"qv_id", -4}, Row{"style codes", -13}, Row{"text height", -14},
          Row{"text rotation", -15}, Row{"line label mode", -18}, Row{"Caption", -99},
          Row{"ID", -99}, Row{"owner", 0}, Row{"OWNER", 0}, Row{"CAPTION2", 1}, Row{"missing", -99},
          Row{"", -99}})
        EXPECT_EQ(r_Dra::gobColIndex(&g, row.name), row.column) << row.name;
    EXPECT_EQ(r_Dra::gobColIndex(nullptr, "owner"), -99);
    // The same spelling "Caption" that gave -99 above is found at 0 once the list has a column of
    // that name.
    TgobArray withCaption;
    withCaption.addColumn("Caption", "", 1);
    EXPECT_EQ(r_Dra::gobColIndex(&withCaption, "Caption"), 0);
}

TEST(r_Dra, GeometryCheck) {
    const Txyvalues one{{0, 0}};
    const Txyvalues two{{0, 0}, {1, 1}};
    const Txyvalues three{{0, 0}, {1, 1}, {1, 0}};
    // The triangle of `three` closed by repeating its first vertex, which makes it valid as a
    // polygon ring.
    const Txyvalues four{{0, 0}, {1, 1}, {1, 0}, {0, 0}};
    struct Row {
        const char* name;
        int32_t type;
        TpolyXyValues parts;
        bool ok;
    };
    // The last two rows are refused for their type, not their shape: the ring `four` passes as a
    // polygon and the single vertex `one` as a point.
    const std::vector<Row> rows = {
        {"point", obPoint, {one}, true},
        {"point of two vertices", obPoint, {two}, false},
        {"point of two parts", obPoint, {one, one}, false},
        {"no parts", obPoint, {}, false},
        {"line", obLine, {two}, true},
        {"line of one vertex", obLine, {one}, false},
        {"line of two parts", obLine, {two, two}, false},
        {"polygon", obPolygon, {four, four}, true},
        {"polygon with a ring of three", obPolygon, {four, three}, false},
        {"multiline of two parts", obMultiline, {two, two}, true},
        {"multiline with a one-vertex part", obMultiline, {two, one}, false},
        {"text", obText, {one}, true},
        {"text without vertex", obText, {Txyvalues{}}, false},
        {"multipolygon", obMultipolygon, {four}, false},
        {"no type", 0, {one}, false},
    };
    for (const Row& row : rows) {
        TgobArray g;
        Tgob* gob = g.add(row.type, row.parts);
        EXPECT_EQ(r_Dra::gobOK(*gob), row.ok) << row.name;
        // After the check a refused gob has type 0 and state 64, while an accepted one keeps its
        // type and has state 0.
        EXPECT_EQ(gob->fobtype, row.ok ? row.type : 0) << row.name;
        EXPECT_EQ(gob->state, row.ok ? 0 : 64) << row.name;
    }
}

TEST(r_Dra, GobValueIsGetcol) {
    Tgob gob;
    gob.setType(obText);
    gob.textheight = 2.5;
    gob.setcol(2, "x,y");
    // Mixes built-in columns (-3, -14, -13), a column of the gob's own (2) and the unknown -99, so
    // both routes are compared for each sort of identifier.
    for (int32_t column : {-3, -14, 2, -13, -99})
        EXPECT_EQ(r_Dra::gobValue(gob, column), gob.getcol(column)) << column;
    // Pins the text itself, since the loop would also pass if both routes gave the same wrong
    // answer: 2.5 is shown with two decimals.
    EXPECT_EQ(r_Dra::gobValue(gob, -14), "2.50");
}

// The shared custom symbol library on a temporary configuration folder.
class SharedSymbols : public test::ObjectsFixture {
protected:
    void SetUp() override {
        ObjectsFixture::SetUp();
        // The slot outlives a single test, so it is emptied here lest a library read from another
        // folder be found in it.
        r_Dra::setCustomSymbols(nullptr);
        const std::string config = home->path() + "config/";
        std::filesystem::create_directories(config);
        os->setconfig(config);
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before a library reads it. Binary mode keeps the \r\n as written.
        std::ofstream(config + "custom symbols.txt", std::ios::binary)
            << "[symbols]\r\n1000005=shared;circle,0.00,0.00,50.00,255:255,0.00\r\n";
    }
    void TearDown() override {
        // Comes before the base's tear-down because freeing a changed library writes to its file.
        r_Dra::setCustomSymbols(nullptr);
        ObjectsFixture::TearDown();
    }
};

// The slot owns the library: emptying it frees the library once (writing its changes back), the
// next use reads the file anew, and a library put in the slot is the one every caller sees.
TEST_F(SharedSymbols, TheSlotOwnsTheLibraryAndMakesANewOneWhenEmptied) {
    TcustomSymbols& first = dra::symbolLibrary();
    EXPECT_EQ(r_Dra::customSymbols(), &first);
    EXPECT_EQ(&dra::symbolLibrary(), &first);
    EXPECT_GE(first.names.indexOf("1000005"), 0);
    TsymbolElements added;
    added.setdef("1000006=added;circle,0.00,0.00,20.00,0:0,0.00");
    first.add(added);

    r_Dra::setCustomSymbols(nullptr);
    EXPECT_EQ(r_Dra::customSymbols(), nullptr);
    const TcustomSymbols& again = dra::symbolLibrary();
    EXPECT_GE(again.names.indexOf("1000005"), 0);
    EXPECT_GE(again.names.indexOf("1000006"), 0) << "written back when the slot freed it";

    auto own = TcustomSymbols::createEmpty();
    // The raw pointer is taken before the move, which leaves `own` null, so that the slot can be
    // compared with it.
    TcustomSymbols* put = own.get();
    r_Dra::setCustomSymbols(std::move(own));
    EXPECT_EQ(r_Dra::customSymbols(), put);
    EXPECT_EQ(&dra::symbolLibrary(), put);
}

// A drawing whose embedded settings carry a custom symbol (one without elements, as a file from
// elsewhere may hold) lends it to the shared library: lookups find it, the library's own edits
// work across it, and the user's file never takes it in, whichever reader opened the drawing.
TEST_F(SharedSymbols, ADrawingsSymbolsAreLentAndNeverWrittenIntoTheUsersFile) {
    const char* data = std::getenv("QV_TEST_DATA");
    const std::string drawing =
        std::string(data ? data : "tests/data") + "/dra_seeds/borrowed_symbol.dra";
    const std::string userFile = home->path() + "config/custom symbols.txt";
    std::ofstream(userFile, std::ios::binary | std::ios::trunc)
        << "[symbols]\r\n1000005=shared;circle,0.00,0.00,50.00,255:255,0.00\r\n"
           "1000006=second;circle,0.00,0.00,20.00,0:0,0.00\r\n";
    const std::string before = test::slurp(userFile);
    // An ASSERT that fails inside a reader leaves just that lambda. The reader object is gone when
    // the lambda returns, so the checks below also show that the lent symbol outlives it.
    const std::function<void()> readers[] = {
        [&] {
            TreadDra2 r;
            ASSERT_TRUE(r.Open(drawing));
            ASSERT_EQ(r.getcnt(), 1);
            EXPECT_NE(r.getOb(0), nullptr);
        },
        [&] {
            TfastDra f;
            ASSERT_TRUE(f.Open(drawing));
        },
    };
    for (const auto& read : readers) {
        r_Dra::setCustomSymbols(nullptr);
        TcustomSymbols& library = dra::symbolLibrary();
        read();
        // Two symbols from the user's file and one lent by the drawing. The later swap(0, 2) needs
        // all three.
        ASSERT_EQ(library.getcount(), 3);
        EXPECT_TRUE(library.borrowed(1000007));
        EXPECT_FALSE(library.changed);
        EXPECT_NE(library.find(1000007), nullptr);
        // The parallel lists stay in step through every edit that indexes them.
        library.swap(0, 2);
        // From here the order goes 1000007, 1000006, 1000005 after the swap; Delete(1) removes
        // 1000006; swap(0, 1) gives 1000005, 1000007; and the second Delete(1) removes the lent
        // symbol.
        EXPECT_EQ(library.names[0], "1000007");
        EXPECT_EQ(library.getItem(0), library.find(1000007));
        library.Delete(1);
        EXPECT_FALSE(library.exists(1000006));
        library.swap(0, 1);
        EXPECT_NE(library.getItem(1), nullptr);
        library.Delete(1);
        EXPECT_FALSE(library.exists(1000007));
        EXPECT_FALSE(library.borrowed(1000007));
        // Freed: the user's deletion is written back, the lent symbol never was there.
        r_Dra::setCustomSymbols(nullptr);
        EXPECT_EQ(test::slurp(userFile), "[symbols]\r\n1000005=shared;circle,0.00,0.00,50.00,"
                                         "255:255,0.00\r\n\r\n");
        // Puts both symbols back for the next reader. The slot is empty by now, so no library can
        // write over the restored file.
        std::ofstream(userFile, std::ios::binary | std::ios::trunc) << before;
    }
}

// A lent symbol becomes the user's once the user edits or adds it; untouched, the file stays as it
// was even when the user changed the library otherwise.
TEST_F(SharedSymbols, ALentSymbolIsWrittenOnlyOnceTheUserMakesItTheirs) {
    const char* data = std::getenv("QV_TEST_DATA");
    const std::string drawing =
        std::string(data ? data : "tests/data") + "/dra_seeds/borrowed_symbol.dra";
    const std::string userFile = home->path() + "config/custom symbols.txt";
    struct Case {
        const char* name;
        std::function<void(TcustomSymbols&)> act;
        bool written;
    };
    const Case cases[] = {
        {"untouched", [](TcustomSymbols&) {}, false},
        {"another symbol added", [](TcustomSymbols& l) { (void)l.add("mine"); }, false},
        {"edited",
         [](TcustomSymbols& l) {
             TsymbolElements* sy = l.find(1000007);
             ASSERT_NE(sy, nullptr);
             sy->name = "renamed";
             // The name was set directly on the symbol found, so this call by code is what tells
             // the library of the edit.
             l.update(1000007);
         },
         true},
        {"copied in",
         [](TcustomSymbols& l) {
             // The source library holds its own symbol under 1000007, so the copy arrives at a
             // code the lent symbol already occupies.
             auto other = TcustomSymbols::createEmpty();
             TsymbolElements sy;
             sy.setdef("1000007=kept;circle,0.00,0.00,9.00,1:1,2.50");
             other->add(sy);
             EXPECT_GE(l.copy(*other, 1000007), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, because an earlier case may have added symbols to it.
        std::ofstream(userFile, std::ios::binary | std::ios::trunc)
            << "[symbols]\r\n1000005=shared;circle,0.00,0.00,50.00,255:255,0.00\r\n";
        r_Dra::setCustomSymbols(nullptr);
        {
            // The drawing is opened while the slot is empty, whereas the test above makes the
            // library first. The block ends the reader's life before the case acts on the library.
            TreadDra2 r;
            ASSERT_TRUE(r.Open(drawing));
        }
        c.act(dra::symbolLibrary());
        r_Dra::setCustomSymbols(nullptr);
        // Looks for the key with its equals sign, as a definition line begins. The slot had to be
        // emptied first, since that writes the changes.
        EXPECT_EQ(test::slurp(userFile).find("1000007=") != std::string::npos, c.written);
    }
}

} // namespace
} // namespace qv::r_Dra_test
