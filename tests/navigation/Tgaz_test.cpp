// The system gazetteers: the gazetteer file, locations added and replaced, and the exchange files
// (gazetteer file, CSV, drawing and shapefile) checked with programs of their own where there are.
#include "navigation/Tgaz.h"

#include "formats/TwriteSHP.h"
#include "foundation/FoundationFixture.h"
#include "foundation/TQVini.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "storage/Tcolumns.h"
#include "support/AsUser.h"
#include "support/Programs.h"
#include "support/TimeRatio.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace qv::Tgaz_test {
namespace {

using Lines = std::vector<std::string>;

class GazTest : public test::FoundationFixture {
protected:
    // Adds no separator. The tests count on this being the same place where home->writeFile puts a
    // file of that name.
    std::string path(const std::string& name) const { return home->path() + name; }
    // The standard output of a program run on the arguments; fails the test when it fails.
    std::string output(const std::vector<std::string>& args) {
        const std::string log = path("run.log");
        // A test may run several programs on the one log; removing it keeps an earlier run's
        // output from being taken for this one's.
        std::filesystem::remove(log);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value. The log is shown on failure, as it may hold the program's own message.
        EXPECT_EQ(test::runProgram(args, log), 0) << test::slurp(log);
        return test::slurp(log);
    }
};

TEST_F(GazTest, LoadingTakesOnlyFilesWithACountAndSectionsWithLines) {
    struct Case {
        const char* name;
        std::string text;
        Lines names;
    };
    // Two of the five sections qualify. "empty" has no lines, "TOWNS" repeats "Towns" in another
    // case, and "Gazetteer:" with a capital is not the prefix looked for, although the names after
    // the prefix are compared without case.
    const std::string body = "[gazetteer:Towns]\r\nA=1.00,2.00,10000\r\n\r\n"
                             "[gazetteer:empty]\r\n\r\n"
                             "[gazetteer:TOWNS]\r\nC=5,6,7\r\n\r\n"
                             "[Gazetteer:upper prefix]\r\nD=1,2,3\r\n\r\n"
                             "[gazetteer:Hills]\r\nBen=5,6,25000\r\n";
    // The count only has to be a number above 0: with 1, as in the last case, both gazetteers
    // still load. That case also needs the byte-order mark skipped, or the first section would not
    // be recognised.
    const Case cases[] = {
        {"count 2", "[gazetteers]\r\ngazetteers=2\r\n\r\n" + body, {"Towns", "Hills"}},
        {"count 0", "[gazetteers]\r\ngazetteers=0\r\n\r\n" + body, {}},
        {"no count", "[gazetteers]\r\n\r\n" + body, {}},
        {"count not a number", "[gazetteers]\r\ngazetteers=two\r\n" + body, {}},
        {"byte-order mark",
         "\xEF\xBB\xBF[gazetteers]\r\ngazetteers=1\r\n" + body,
         {"Towns", "Hills"}},
    };
    for (const Case& c : cases) {
        Tgaz g;
        g.loadfromFile(home->writeFile("g.gaz", c.text));
        EXPECT_EQ(g.names(), c.names) << c.name;
        // Loading is not an edit and must leave the flag down.
        EXPECT_FALSE(g.fchanged) << c.name;
    }
}

TEST_F(GazTest, AddReplacesALocationOfTheSameNameInPlaceAndMakesTheGazetteer) {
    Tgaz g;
    // Coordinates are stored with two decimals and the scale as a whole number, so 1.006 becomes
    // 1.01 and 2500.4 becomes 2500.
    g.addToDefault("Mill", 1.006, -2, 2500.4);
    g.addToDefault("Bridge", 10, 20, 5000);
    EXPECT_TRUE(g.fchanged);
    ASSERT_EQ(g.names(), Lines{"default"});
    EXPECT_EQ(g.getgaz(0), (Lines{"Mill=1.01,-2.00,2500", "Bridge=10.00,20.00,5000"}));
    // Lowered so that the check below shows that replacing a location raises the flag by itself.
    g.setchanged(false);
    // Both names match without letter case. The location takes over the new spelling "mill" and
    // keeps its first place, while the gazetteer stays "default".
    g.add("DEFAULT", "mill", 7, 8, 1000);
    EXPECT_TRUE(g.fchanged);
    EXPECT_EQ(g.getgaz(0), (Lines{"mill=7.00,8.00,1000", "Bridge=10.00,20.00,5000"}));
    g.add("Walks", "Top", 1, 2, 3);
    EXPECT_EQ(g.names(), (Lines{"default", "Walks"}));
    // The name is taken, so index 1 is answered and the lines passed along are dropped; "Walks"
    // still holds only its own location.
    EXPECT_EQ(g.addGazetteer("walks", {"x=1,2,3"}), 1);
    EXPECT_EQ(g.getgaz(1), Lines{"Top=1.00,2.00,3"});
    g.Delete(0);
    // One gazetteer is left by now; an index past the end does nothing.
    g.Delete(5);
    EXPECT_EQ(g.names(), Lines{"Walks"});
}

// A name that would break the line or the file it is stored in is made safe when the line is
// built, and the file then reads back the same locations.
TEST_F(GazTest, NamesThatWouldBreakTheFileAreMadeSafe) {
    struct Case {
        const char* name;
        const char* stored;
    };
    // An equals sign would end the name early and becomes a space, as do a carriage return and a
    // line feed, one space each. A bracket matters only at the start, where the line would read as
    // a section heading. An empty name is kept as it is.
    const Case cases[] = {
        {"a=b", "a b"},
        {"two\r\nlines", "two  lines"},
        {"[gazetteer:x]", "(gazetteer:x]"},
        {"in [brackets]", "in [brackets]"},
        {"", ""},
    };
    // The stored names must all differ, since add replaces a location of the same name and the
    // sizes compared below would then disagree.
    Tgaz g;
    for (const Case& c : cases)
        g.add("odd", c.name, 1, 2, 3);
    const std::string file = path("g.gaz");
    ASSERT_TRUE(g.savetoFile(file));
    Tgaz back;
    back.loadfromFile(file);
    ASSERT_EQ(back.count(), 1);
    const Lines& lines = back.getgaz(0);
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], std::string(cases[i].stored) + "=1.00,2.00,3") << cases[i].name;
    // Imported names are made safe as well.
    home->writeFile("c.csv", "item,x,y,scale\r\n\"[x=y\",1,2,3\r\n");
    back.importGaz(path("c.csv"), 0);
    // The import comes after "odd", so it is at index 1. Its numbers are taken over as written in
    // the CSV, without the two decimals that add gives.
    EXPECT_EQ(back.getgaz(1), Lines{"(x y=1,2,3"});
}

TEST_F(GazTest, AGazetteerFileExportedAndImportedComesBackUnderANewName) {
    Tgaz g;
    g.addGazetteer("Coast", {"Bay=1.5,2.25,10000,note", "Cliff=3,4,2500"});
    const std::string file = path("coast.gaz");
    // The ending of the file name chooses the format. In the gazetteer form the lines go out
    // untouched, including the extra "note" after the scale.
    ASSERT_TRUE(g.exportGaz(0, file));
    EXPECT_EQ(test::slurp(file), "[gazetteers]\r\ngazetteers=1\r\n\r\n[gazetteer:Coast]\r\n"
                                 "Bay=1.5,2.25,10000,note\r\nCliff=3,4,2500\r\n");
    g.setchanged(false);
    g.importGaz(file, 0);
    EXPECT_TRUE(g.fchanged);
    ASSERT_EQ(g.names(), (Lines{"Coast", "Coast (1)"}));
    EXPECT_EQ(g.getgaz(1), g.getgaz(0));
    // A set of gazetteers: an empty section comes in too, each name made unique.
    home->writeFile("set.gaz", "[gazetteers]\r\ngazetteers=0\r\n[gazetteer:Empty]\r\n"
                               "[gazetteer:coast]\r\nA=1,2,3\r\n[other]\r\nB=1,2,3\r\n");
    // Unlike a load, an import ignores the count of 0 and keeps empty sections; only "[other]" is
    // passed over. "coast" equals "Coast" without case and " (1)" is in use, so it becomes "coast
    // (2)".
    g.importGaz(path("set.gaz"), 0);
    ASSERT_EQ(g.names(), (Lines{"Coast", "Coast (1)", "Empty", "coast (2)"}));
    EXPECT_TRUE(g.getgaz(2).empty());
    EXPECT_EQ(g.getgaz(3), Lines{"A=1,2,3"});
}

// Many sections of one name: the load keeps the first, an import numbers them all, and neither
// compares every name with every other.
TEST_F(GazTest, ManySectionsOfOneNameLoadAndImportInLinearTime) {
    // Each round writes two sections: "Same", which is the same every time, and "SAME (i)", which
    // occupies a number that the import would otherwise give to a "Same".
    auto file = [&](int n) {
        std::string text = "[gazetteers]\r\ngazetteers=1\r\n";
        for (int i = 0; i < n; ++i)
            text += "[gazetteer:Same]\r\nA=1,2,3\r\n[gazetteer:SAME (" + std::to_string(i) +
                    ")]\r\nB=1,2,3\r\n";
        return home->writeFile("many" + std::to_string(n) + ".gaz", text);
    };
    const std::string small = file(400);
    const std::string large = file(1600);
    Tgaz g;
    g.loadfromFile(small);
    // One "Same" and the 400 numbered names; the other 399 "Same" sections are dropped.
    EXPECT_EQ(g.count(), 401);
    g.importGaz(small, 0);
    // An import drops nothing: 401 loaded and 2 times 400 imported.
    ASSERT_EQ(g.count(), 1201);
    // The first free number is taken: "Same (1)" is loaded already, as "SAME (1)".
    EXPECT_EQ(g.getname(401), "Same (400)");
    // The number is added to the whole name, even when that already ends in one.
    EXPECT_EQ(g.getname(402), "SAME (0) (1)");
    EXPECT_EQ(g.getname(403), "Same (401)");
    // Four times the sections take about 4 times as long when the work is linear and about 16
    // times when it is quadratic; the limit of 10 lies between the two.
    test::expectTimeRatioBelow(
        [&] {
            // A new object for each run, so that every measurement starts with no names held.
            Tgaz t;
            t.loadfromFile(small);
            t.importGaz(small, 0);
        },
        [&] {
            Tgaz t;
            t.loadfromFile(large);
            t.importGaz(large, 0);
        },
        10, 3, "4 times the sections");
}

TEST_F(GazTest, ExportRefusesWithoutWritingAFile) {
    Tgaz g;
    g.addGazetteer("Empty");
    g.addGazetteer("Full", {"A=1,2,3"});
    struct Case {
        const char* name;
        int32_t index;
        std::string file;
    };
    // Two gazetteers make 0 and 1 the valid indices. The last two cases have a valid index and are
    // refused for their content and for the ending of the file name.
    const Case cases[] = {
        {"index below", -1, "a.gaz"},
        {"index beyond", 2, "b.gaz"},
        {"no lines", 0, "c.csv"},
        {"other type", 1, "d.txt"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(g.exportGaz(c.index, path(c.file))) << c.name;
        // A refusal must come before the file is created, or an empty one would be left behind.
        EXPECT_FALSE(std::filesystem::exists(path(c.file))) << c.name;
    }
}

TEST_F(GazTest, CsvRoundTripReadsInPythonAndBack) {
    Tgaz g;
    g.addGazetteer("Wales", {"Llŷn, north=250000.5,340000,25000", "Shop £=1,2,3"});
    const std::string csv = path("border.csv");
    ASSERT_TRUE(g.exportGaz(0, csv));
    // Python's csv module serves as an independent reader. The bars show where it separates the
    // fields, so the comma in "Llŷn, north" has to arrive inside the first one.
    const std::string py = "import csv,sys\n"
                           "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                           "    for row in csv.reader(f): print('|'.join(row))\n";
    home->writeFile("read.py", py);
    EXPECT_EQ(output({"python3", path("read.py"), csv}),
              "item|x|y|scale\nLlŷn, north|250000.5|340000|25000\nShop £|1|2|3\n");

    g.importGaz(csv, 0);
    // A CSV holds no gazetteer name, so the file's name without its ending is used.
    ASSERT_EQ(g.names(), (Lines{"Wales", "border"}));
    EXPECT_EQ(g.getgaz(1), g.getgaz(0));
    g.importGaz(csv, 0);
    // Importing the same CSV again adds a numbered gazetteer instead of replacing the first or
    // skipping the file.
    EXPECT_EQ(g.getname(2), "border (1)");

    // A quote in a name is doubled, and read back as one.
    g.addGazetteer("Quotes", {"The \"Anchor\", quay=1,2,3"});
    const std::string quoted = path("quoted.csv");
    ASSERT_TRUE(g.exportGaz(3, quoted));
    EXPECT_EQ(output({"python3", path("read.py"), quoted}),
              "item|x|y|scale\nThe \"Anchor\", quay|1|2|3\n");
    g.importGaz(quoted, 0);
    // Index 3 is "Quotes" and 4 its import; the three before them come from the steps above.
    EXPECT_EQ(g.getgaz(4), g.getgaz(3));
    // Quotes around a field, or stray ones, are dropped; blanks are trimmed.
    home->writeFile("loose.csv", "item,x,y,scale\r\n  \"Mill\" , 1,2,3\r\nWe\"ir,4,5,6\r\n"
                                 "\"Open, never closed,7,8,9\r\nalone\r\n");
    g.importGaz(path("loose.csv"), 0);
    // A quote that is never closed does not protect the commas after it, so the third name ends at
    // "Open" and the rest follows unchanged. A row with a name alone still gives a line, with
    // nothing after the equals sign.
    EXPECT_EQ(g.getgaz(5),
              (Lines{"Mill=1,2,3", "Weir=4,5,6", "Open=never closed,7,8,9", "alone="}));
}

TEST_F(GazTest, ACsvWithAWrongHeaderOrNoRowsChangesNothing) {
    Tgaz g;
    g.addGazetteer("Kept", {"A=1,2,3"});
    // Adding has raised the flag; it is lowered so that the last check speaks for the imports
    // alone.
    g.setchanged(false);
    home->writeFile("bad.csv", "name,x,y,scale\r\n\"A\",1,2,3\r\n");
    home->writeFile("short.csv", "item,x,y,scale\r\n");
    g.importGaz(path("bad.csv"), 0);
    EXPECT_EQ(reports, Lines{"wrong header: name,x,y,scale"});
    g.importGaz(path("short.csv"), 0);
    // A file with only the header and a file that does not exist are both passed over without a
    // report, so the count below stays at the one for the wrong header.
    g.importGaz(path("missing.csv"), 0);
    EXPECT_EQ(g.names(), Lines{"Kept"});
    EXPECT_FALSE(g.fchanged);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(GazTest, DrawingRoundTripKeepsPointsCaptionsAndScales) {
    Tgaz g;
    g.addGazetteer("Peaks", {"Snowdon=260900,354300,25000", "Ben £=216600.25,771200,50000"});
    const std::string dra = path("summits.dra");
    ASSERT_TRUE(g.exportGaz(0, dra));
    TgobArray back;
    ASSERT_TRUE(r_Dra::ReadDra(back, dra));
    ASSERT_EQ(back.getcount(), 2);
    // The scale travels as a column of the drawing, while the name becomes the caption and the
    // coordinates become the point itself.
    EXPECT_EQ(back.getColumns().indexOf("scale"), 0);
    EXPECT_EQ(back.getColumns().a[0]->datatype(), 6u);
    EXPECT_EQ(back.getItem(1)->fcaption, "Ben £");
    EXPECT_EQ(back.getItem(1)->obType(), obPoint);
    EXPECT_DOUBLE_EQ(back.getItem(1)->xy[0][0].x, 216600.25);

    g.importGaz(dra, gobcol::caption);
    ASSERT_EQ(g.names(), (Lines{"Peaks", "summits"}));
    // Coordinates read from a drawing are written with four decimals, so the lines are equal in
    // value to the originals but not in text.
    EXPECT_EQ(g.getgaz(1), (Lines{"Snowdon=260900.0000,354300.0000,25000",
                                  "Ben £=216600.2500,771200.0000,50000"}));
    // The same name again adds nothing.
    g.importGaz(dra, gobcol::caption);
    // This differs from a CSV, where a second import would have become "summits (1)".
    EXPECT_EQ(g.count(), 2);
}

TEST_F(GazTest, ADrawingWithoutAScaleColumnGivesTenThousandAndNamesFromAnyColumn) {
    TgobArray objects;
    // The column must be there before setcol fills it on the two objects.
    objects.getColumns().findOrAdd("Name", 1);
    Tgob* p = objects.addPoint(10, 20);
    p->fcaption = "first";
    p->fid = "F1";
    p->setcol(0, "Field one");
    Tgob* box = objects.add(obPolygon, Txyvalues{{0, 0}, {4, 0}, {4, 2}, {0, 2}, {0, 0}});
    box->fcaption = "second";
    box->fid = "F2";
    box->setcol(0, "Field two");
    const std::string dra = path("sites.dra");
    ASSERT_TRUE(r_formats::SaveVectorFile(objects, dra));
    struct Case {
        int32_t field;
        Lines names;
    };
    // Negative or not, the field goes through the same parameter: a gobcol code picks a built-in
    // field, and 0 is the index of the "Name" column.
    const Case cases[] = {
        {gobcol::caption, {"first", "second"}},
        {gobcol::id, {"F1", "F2"}},
        {0, {"Field one", "Field two"}},
    };
    for (const Case& c : cases) {
        Tgaz g;
        g.importGaz(dra, c.field);
        ASSERT_EQ(g.count(), 1) << c.field;
        const Lines& lines = g.getgaz(0);
        ASSERT_EQ(lines.size(), 2u) << c.field;
        for (std::size_t i = 0; i < 2; ++i) {
            r_gaz::TgazLine l;
            ASSERT_TRUE(r_gaz::parseLine(lines[i], l));
            EXPECT_EQ(l.name, c.names[i]) << c.field;
            // There is no scale column to read, so every line gets this default.
            EXPECT_EQ(l.rest, "10000") << c.field;
        }
    }
    Tgaz g;
    g.importGaz(dra, gobcol::caption);
    EXPECT_EQ(g.getgaz(0)[0], "first=10.0000,20.0000,10000");
    // The polygon's line is at its seed point, inside the box.
    r_gaz::TgazLine l;
    ASSERT_TRUE(r_gaz::parseLine(g.getgaz(0)[1], l));
    // Strict limits: the place must lie inside the box of 4 by 2 and not on its edge or at a
    // corner.
    EXPECT_GT(l.x, 0);
    EXPECT_LT(l.x, 4);
    EXPECT_GT(l.y, 0);
    EXPECT_LT(l.y, 2);
    // A file that cannot be read gives an empty gazetteer.
    home->writeFile("broken.dra", "not a drawing");
    g.importGaz(path("broken.dra"), gobcol::caption);
    ASSERT_EQ(g.count(), 2);
    // The gazetteer is added although nothing could be read, unlike a missing CSV, which adds
    // none.
    EXPECT_TRUE(g.getgaz(1).empty());
}

TEST_F(GazTest, ShapefileRoundTripReadsInOgrinfoAndBack) {
    Tgaz g;
    g.addGazetteer("Lochs", {"Loch Ness=250000,820000,25000", "Tay=270000.5,740000,10000"});
    const std::string shp = path("waters.shp");
    ASSERT_TRUE(g.exportGaz(0, shp));
    // GDAL's ogrinfo opens the file read-only with -ro and prints every feature with -al, so the
    // shapefile is judged by another program than the one that wrote it.
    const std::string info = output({"ogrinfo", "-ro", "-al", shp});
    EXPECT_NE(info.find("Geometry: Point"), std::string::npos) << info;
    EXPECT_NE(info.find("Feature Count: 2"), std::string::npos) << info;
    // dBase field names are upper case.
    EXPECT_NE(info.find("SCALE: Real"), std::string::npos) << info;
    EXPECT_NE(info.find("CAPTION (String) = Loch Ness"), std::string::npos) << info;
    EXPECT_NE(info.find("SCALE (Real) = 10000.00"), std::string::npos) << info;
    EXPECT_NE(info.find("POINT (270000.5 740000.0)"), std::string::npos) << info;

    g.importGaz(shp, gobcol::caption);
    ASSERT_EQ(g.names(), (Lines{"Lochs", "waters"}));
    ASSERT_EQ(g.getgaz(1).size(), 2u);
    // Only the 34 characters up to the comma before the scale are compared, which leaves the
    // scale's number format open. The second line's scale is checked below as a number.
    EXPECT_EQ(g.getgaz(1)[0].substr(0, 34), "Loch Ness=250000.0000,820000.0000,");
    r_gaz::TgazLine l;
    ASSERT_TRUE(r_gaz::parseLine(g.getgaz(1)[1], l));
    EXPECT_EQ(l.name, "Tay");
    EXPECT_DOUBLE_EQ(l.x, 270000.5);
    EXPECT_DOUBLE_EQ(l.scale, 10000);
}

TEST_F(GazTest, TheUsersFileKeepsItsCharactersAndIsEmptyWithoutGazetteers) {
    struct Case {
        const char* name;
        const char* location;
        std::string bytes; // as the file holds the name
    };
    // The pound sign exists in Windows-1252 and is written there as the single byte A3. The "ŷ"
    // does not, so that file is written in UTF-8, pound sign included. The literal is split
    // because the 5 would otherwise be read as part of the hex escape.
    const Case cases[] = {
        {"Windows-1252", "Shop £5",
         "Shop \xA3"
         "5"},
        {"UTF-8", "Llŷn £", "Llŷn £"},
    };
    for (const Case& c : cases) {
        const std::string file = path("gazetteers.gaz");
        Tgaz g;
        g.add("default", c.location, 1, 2, 3);
        ASSERT_TRUE(g.savetoFile(file));
        // Compared as raw bytes, since reading back through Tgaz alone would not show which
        // encoding was used.
        EXPECT_NE(test::slurp(file).find(c.bytes + "=1.00,2.00,3\r\n"), std::string::npos)
            << c.name;
        Tgaz back;
        back.loadfromFile(file);
        ASSERT_EQ(back.count(), 1) << c.name;
        EXPECT_EQ(back.getgaz(0), Lines{std::string(c.location) + "=1.00,2.00,3"}) << c.name;
        back.Delete(0);
        ASSERT_TRUE(back.savetoFile(file));
        // With the last gazetteer gone the save still succeeds and leaves a file of no bytes,
        // without even the heading.
        EXPECT_EQ(test::slurp(file), "") << c.name;
    }
}

// A file that holds gazetteers but loads none would lose them at the next save: it is kept
// aside first, once, and the user told.
TEST_F(GazTest, AFileThatLoadsNoGazetteerIsKeptAsideBeforeItIsReplaced) {
    const std::string file = path("gazetteers.gaz");
    // The heading has no count, so the load takes nothing although "Walks" is there.
    const std::string old = "[gazetteers]\r\n[gazetteer:Walks]\r\nTop=1,2,3\r\n";
    home->writeFile("gazetteers.gaz", old);
    Tgaz g;
    g.loadfromFile(file);
    EXPECT_EQ(g.count(), 0);
    g.addToDefault("New", 1, 2, 3);
    ASSERT_TRUE(g.savetoFile(file));
    ASSERT_FALSE(g.keptAside.empty());
    EXPECT_EQ(std::filesystem::path(g.keptAside).parent_path(),
              std::filesystem::path(file).parent_path());
    // Searching backwards from position 0 finds the text only at the very start, so this compares
    // the beginning of the name and leaves the rest open.
    EXPECT_EQ(g.keptAside.rfind(path("gazetteers 2"), 0), 0u) << g.keptAside;
    EXPECT_EQ(test::slurp(g.keptAside), old);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find(g.keptAside), std::string::npos);
    EXPECT_NE(test::slurp(file).find("New=1.00,2.00,3"), std::string::npos);
    // Only the first save keeps a copy; a file that loads, or holds no gazetteer, needs none.
    ASSERT_TRUE(g.savetoFile(file));
    // Each save sets keptAside anew; it is empty after a save that kept nothing.
    EXPECT_TRUE(g.keptAside.empty());
    for (const std::string& text : {std::string("[gazetteers]\r\ngazetteers=0\r\n"),
                                    std::string("[gazetteers]\r\ngazetteers=1\r\n[gazetteer:"
                                                "A]\r\nB=1,2,3\r\n")}) {
        home->writeFile("gazetteers.gaz", text);
        Tgaz other;
        other.loadfromFile(file);
        other.addToDefault("x", 1, 2, 3);
        ASSERT_TRUE(other.savetoFile(file));
        EXPECT_TRUE(other.keptAside.empty()) << text;
    }
    // Still the single report from the first save: the later ones kept nothing and told nothing.
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(GazTest, AFileThatCannotBeReadIsNeverWrittenOver) {
    const std::string dir = path("config/");
    std::filesystem::create_directories(dir);
    const std::string file = dir + "gazetteers.gaz";
    home->writeFile("config/gazetteers.gaz", "[gazetteers]\r\ngazetteers=1\r\n");
    std::filesystem::permissions(file, std::filesystem::perms::none);
    // Run as root the file could be read in spite of its permissions, so the tree is handed over
    // and the check made without privileges.
    test::giveTreeToUnprivileged(home->path());
    const std::string failed = test::runUnprivileged([&]() -> std::string {
        Tgaz g;
        g.loadfromFile(file);
        // Gives the save something to write, so that it is refused because of the unreadable file
        // and not for want of content.
        g.addToDefault("x", 1, 2, 3);
        if (g.savetoFile(file))
            return "saved over a file it could not read";
        // The owner gets reading back only now, after the save has been refused, to compare the
        // content.
        std::filesystem::permissions(file, std::filesystem::perms::owner_read);
        if (test::slurp(file) != "[gazetteers]\r\ngazetteers=1\r\n")
            return "the file changed";
        return {};
    });
    EXPECT_EQ(failed, "");
}

} // namespace
} // namespace qv::Tgaz_test
