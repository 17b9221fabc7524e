/*
 * Drives the style manager through its work on whole style sets: CSV lists out and in, based-on
 * rules, renaming and deleting, previews, copying styles with their symbols, default styles and
 * symbol lookup. Tests fill the fixture's set through entry(uid, type, lines) or build sets of
 * their own, call man, and then check the records, lists or files that result. The type numbers
 * are 6 polygon, 2 line, 1 point, 20 text and 17 symbol. Sets read from a file are cleared before
 * they go out of scope, because a changed set writes itself back when freed.
 */
#include "LegacyStyleFixture.h"
#include "support/BitmapInk.h"

#include "foundation/TQVini.h"
#include "platform/gfx/Bitmap.h"
#include "platform/sys/TStringList.h"
#include "styles/legacy/Telement.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/Tstylesetrec.h"
#include "styles/legacy/Tsymbol.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test::StyleStore_test {
namespace {

using r_style::Tstyledef;
using r_style::Tstylerec;
using r_style::Tstylesetrec;

using StyleStore = LegacySetFixture;

TEST_F(StyleStore, NameTables) {
    EXPECT_EQ(TstyleMan::BasicStyleName(5), "building");
    // A code outside the table gives an empty name, and an unknown name gives code 0.
    EXPECT_EQ(TstyleMan::BasicStyleName(8), "");
    EXPECT_EQ(TstyleMan::BasicStyleCode("green triangle"), 22);
    EXPECT_EQ(TstyleMan::BasicStyleCode("forest"), 0);
    EXPECT_EQ(TstyleMan::ChartName(8), "split circle");
    EXPECT_EQ(TstyleMan::ChartName(0), "single pie");
    EXPECT_EQ(TstyleMan::ChartName(9), "single pie");
    EXPECT_EQ(TstyleMan::ChartCode("rose"), 7);
    // Names and codes are not inverses here: 0 and the unlisted 9 both read as "single pie", yet
    // that name goes back to 3.
    EXPECT_EQ(TstyleMan::ChartCode("single pie"), 3);
}

TEST_F(StyleStore, ExportReadByCsvAndImportedBack) {
    // The "type" line must not reach the list: the type column is filled from the entry's type
    // number, so 6 comes out as polygon.
    entry("0", 6, {"name=Field, north", "colour=red", "back colour=blue", "type=ignored"});
    entry("10000", 2, {"name=Road \"A\"", "Width=0.5"});
    entry("20000", 1, {"name=Mast", "width=2"});
    const std::string file = home->path() + "list.csv";
    ASSERT_TRUE(man->ExportStyles(*set, file));
    const std::string text = fileText(file);
    // After id and type the keys are sorted without regard to case, so "name" stands before
    // "Width". The later "width" of Mast shares the column of "Width" instead of adding one.
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "id,type,\"back colour\",colour,name,Width\r\n");
    // Python's csv module serves as an independent reader, so an error made alike in the exporter
    // and the importer cannot hide.
    const std::string rows = python(R"(
import csv, sys
with open(sys.argv[1], newline='', encoding='cp1252') as f:
    for row in csv.reader(f):
        print('|'.join(row))
)",
                                    "'" + file + "'");
    // A key that an entry lacks leaves an empty cell, so each row has as many cells as the header.
    EXPECT_EQ(rows, "id|type|back colour|colour|name|Width\n"
                    "0|polygon|blue|red|Field, north|\n"
                    "10000|line|||Road \"A\"|0.5\n"
                    "20000|point|||Mast|2\n");
    // Only the types asked for.
    std::bitset<256> lines;
    // The bit index is the type number, so bit 2 asks for lines.
    lines.set(2);
    ASSERT_TRUE(man->ExportStyles(*set, file, lines));
    // The columns shrink with the rows: the colours belonged to the polygon alone and are gone.
    // Quotes inside a cell are doubled.
    EXPECT_EQ(fileText(file), "id,type,name,Width\r\n10000,line,\"Road \"\"A\"\"\",0.5\r\n");
    // Read back into another set.
    ASSERT_TRUE(man->ExportStyles(*set, file));
    // A set made from a null TQVini has no file behind it, so it needs no clearing at the end.
    Tstylesetrec back(static_cast<TQVini*>(nullptr));
    ASSERT_TRUE(man->importStyles(file, back));
    ASSERT_EQ(uidsOf(back), uidsOf(*set));
    // The lines come back in column order. Empty cells make no line, and the type column goes to
    // obType rather than into the lines.
    EXPECT_EQ(back.getrec(0)->a.text("\n"), "back colour=blue\ncolour=red\nname=Field, north\n");
    EXPECT_EQ(back.getrec(1)->obType, 2);
    EXPECT_EQ(back.getrec(1)->name(), "Road \"A\"");
    EXPECT_EQ(man->ExportStyles(*set, home->path() + "no/such/folder/x.csv"), false);
}

TEST_F(StyleStore, ImportEdgeCases) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<std::string> uids;
    };
    // In turn: a header must begin with id and then type; a header without rows fails; id alone is
    // not enough. A row of three cells under four columns stops the reading, so uid 1 stays and
    // the good third row is never taken. A blank line is passed over.
    const Case cases[] = {
        {"type,id\r\nline,1\r\n", false, {}},
        {"id,type,name\r\n", false, {}},
        {"id\r\n1\r\n", false, {}},
        {"id,type,name,width\r\n1,line,A,1\r\n2,line,B\r\n3,line,C,2\r\n", false, {"1"}},
        {"id,type,name,width\r\n1,line,A,\r\n\r\n2,point,,3\r\n", true, {"1", "2"}},
    };
    for (const Case& c : cases) {
        const std::string file = home->writeFile("in.csv", c.text);
        // The old entry shows that importing empties the set first: 99 is in none of the expected
        // lists, not even where the import fails.
        entry("99", 6, {"name=old"});
        EXPECT_EQ(man->importStyles(file, *set), c.ok) << c.text;
        EXPECT_EQ(uidsOf(*set), c.uids) << c.text;
    }
    // The trailing "," gave an empty width, so no width line.
    EXPECT_EQ(set->getrec(0)->a.text("\n"), "name=A\n");
    // The empty name cell of the second row likewise leaves no name line.
    EXPECT_EQ(set->getrec(1)->a.text("\n"), "width=3\n");
    // Into a style-set file: written only when the list was read.
    const std::string target = home->path() + "target.QVstyles";
    home->writeFile("good.csv", "id,type,name\r\n10000,line,Lane\r\n");
    // Two cells under three columns make this list unreadable.
    home->writeFile("bad.csv", "id,type,name\r\n10000,line\r\n");
    EXPECT_FALSE(man->importStyles(home->path() + "bad.csv", target));
    EXPECT_FALSE(std::filesystem::exists(target));
    ASSERT_TRUE(man->importStyles(home->path() + "good.csv", target));
    Tstylesetrec read(target);
    ASSERT_EQ(read.getcount(), 1);
    EXPECT_EQ(read.getrec(0)->name(), "Lane");
    read.clear();
}

TEST_F(StyleStore, BasedOnRules) {
    entry("1", 6, {"name=S"});
    entry("2", 6, {"name=direct", "based on=1"});
    entry("3", 6, {"name=via", "based on=2"});
    entry("4", 6, {"name=free", "based on=5"});
    entry("5", 6, {"name=root", "based on=none"});
    entry("6", 6, {"name=loop", "based on=7"});
    entry("7", 6, {"name=loop2", "based on=6"});
    entry("8", 6, {"name=lost", "based on=99"});
    entry("10000", 2, {"name=line"});
    struct Case {
        const char* base;
        bool allowed;
    };
    // The walk starts at the proposed base and follows its "based on" lines. 1 is the style
    // itself, and 3 leads through 2 back to 1. 5 ends at "none", and 4 ends there through 5. 99 is
    // no entry, and 6 and 7 go round without end, so the walk must notice a loop.
    const Case cases[] = {{"1", false}, {"3", false},  {"5", true},
                          {"4", true},  {"99", false}, {"6", false}};
    for (const Case& c : cases)
        EXPECT_EQ(man->CanBeBasedOn(set.get(), 6, "1", c.base), c.allowed) << c.base;
    // The style that is to be based must itself be in the set; 42 is not.
    EXPECT_FALSE(man->CanBeBasedOn(set.get(), 6, "42", "5"));
    plat::TStringList list;
    man->getAllowableBasedOn(set.get(), "1", list);
    std::vector<std::string> got;
    for (int i = 0; i < list.count(); ++i)
        got.push_back(list[i]);
    // "direct" is listed (its own base is not compared), "via" is not; the loop is left out.
    EXPECT_EQ(got, (std::vector<std::string>{"2", "4", "5", "8"}));
    // The attached object is the set's own record, not a copy: uid 2 stands at index 1.
    EXPECT_EQ(list.objects(0), set->getrec(1));
}

TEST_F(StyleStore, RenameWriteDeleteAndLists) {
    entry("1", 6, {"name=Wood"});
    entry("2", 6, {"name=Park", "based on=Wood"});
    entry("10000", 2, {"name=Park", "based on=Wood"});
    // A polygon named Park exists already, so the rename is refused and the old name stays.
    EXPECT_FALSE(man->RenameStyle(set.get(), 6, "Wood", "Park"));
    EXPECT_EQ(set->getrec(0)->name(), "Wood");
    EXPECT_FALSE(man->RenameStyle(set.get(), 6, "Nothing", "Forest"));
    ASSERT_TRUE(man->RenameStyle(set.get(), 6, "Wood", "Forest"));
    EXPECT_EQ(set->getrec(0)->name(), "Forest");
    EXPECT_EQ(set->getrec(1)->value("based on"), "Forest");
    // Only references from the same type follow a rename. This entry is a line, so its "Wood"
    // means another style.
    EXPECT_EQ(set->getrec(2)->value("based on"), "Wood");
    man->setProperty(set.get(), "1", "priority", "7");
    EXPECT_EQ(man->GetPriority(set.get(), "Forest", 6), 7);
    EXPECT_EQ(man->GetPriority(set.get(), "Nothing", 6), 0);
    // Park is both a polygon and a line, and the type 2 decides which one is written.
    man->setProperty(set.get(), 2, "Park", "line.width", "2");
    EXPECT_EQ(set->getrec(2)->value("line.width"), "2");
    EXPECT_TRUE(man->styleExists(set.get(), 2, "10000"));
    // The uid exists, but as a line, so asking for a polygon fails.
    EXPECT_FALSE(man->styleExists(set.get(), 6, "10000"));
    plat::TStringList list;
    man->getTypeList(6, set.get(), list);
    EXPECT_EQ(list.text(","), "1,2,");
    // The list is filled afresh: the uids of the call before are gone. This call gives names, with
    // the type number as tag.
    man->getStyleList(set.get(), list);
    EXPECT_EQ(list.text(","), "Forest,Park,Park,");
    EXPECT_EQ(list.tag(2), 2);
    // Only the polygon Park goes; the line of the same name, uid 10000, stays.
    man->deleteStyle(set.get(), 6, "Park");
    EXPECT_EQ(uidsOf(*set), (std::vector<std::string>{"1", "10000"}));
    // The entry's lines come as one text split at the line breaks, and the set chooses the uid.
    Tstylerec* r = man->addRange("range", set.get(), "name=Heights\nbands=3");
    EXPECT_EQ(r->uid, "50000");
    EXPECT_EQ(r->a.text("\n"), "name=Heights\nbands=3\n");
}

TEST_F(StyleStore, Previews) {
    struct Case {
        int32_t type;
        int32_t height; // 0: no preview
        bool drawn;     // the style's patch shows
    };
    for (const Case c : {Case{6, 66, true}, Case{2, 50, true}, Case{1, 50, true},
                         Case{20, 50, false}, Case{17, 0, false}}) {
        Tstylerec* e = set->add(c.type);
        e->setValue("name", "p");
        plat::gfx::Bitmap* bm = e->getPreview();
        if (c.height == 0) {
            EXPECT_EQ(bm, nullptr);
            // There is no bitmap to measure, and the checks below would read through the null
            // pointer.
            continue;
        }
        ASSERT_NE(bm, nullptr);
        EXPECT_EQ(bm->width(), 140);
        EXPECT_EQ(bm->height(), c.height);
        // For the text style only the size is checked; false here skips the ink check and does not
        // claim an empty picture.
        if (c.drawn) {
            EXPECT_FALSE(inkBox(*bm).isEmpty()) << c.type;
        }
        // The manager went back to its own definition: the preview's one is gone.
        EXPECT_EQ(man->styleDef(), &man->defaultStyleDef());
        // A change of the lines drops the preview.
        e->setValue("colour", "red");
        EXPECT_EQ(e->fpreview, nullptr);
    }
}

TEST_F(StyleStore, CopyingStylesWithTheirSymbols) {
    Tstylesetrec source(static_cast<TQVini*>(nullptr));
    entry(source, "20005", 1, {"name=Flagpole", "symbol.type=flag"});
    // flag names pole twice, as the symbol of an element and through symbol.type, yet pole must
    // arrive only once.
    entry(source, "40000", 17,
          {"name=flag", "count=1", "element.0.type=symbol", "element.0.symbol=pole",
           "symbol.type=pole"});
    entry(source, "40001", 17, {"name=pole", "symbol.type=flag"}); // names flag back
    entry(source, "40002", 17, {"name=unused"});
    const std::string file = home->writeFile("t.QVstyles", "[styles]\n20005.type=point\n"
                                                           "20005.name=Mine\n");
    // The target needs a file name to take anything, so it is read from a file and not built
    // empty.
    Tstylesetrec target(file);
    plat::TStringList list;
    // The list names styles by uid.
    list.add("20005");
    // Without overwriting, the target keeps its own entry and takes nothing more.
    man->Importstyles(source, target, list, false);
    // Not even the symbol of the refused style is copied.
    EXPECT_EQ(uidsOf(target), std::vector<std::string>{"20005"});
    EXPECT_EQ(target.getrec(0)->name(), "Mine");
    // Overwriting copies the style, the symbol it names and the symbol that one names, each
    // once although the two name each other.
    man->Importstyles(source, target, list, true);
    EXPECT_EQ(target.getrec(0)->name(), "Flagpole");
    // The three are the style, flag and pole; "unused" is named by none of them and stays behind.
    ASSERT_EQ(target.getcount(), 3);
    EXPECT_EQ(target.getrec(1)->name(), "flag");
    EXPECT_EQ(target.getrec(2)->name(), "pole");
    // Without a file name the target takes nothing.
    Tstylesetrec loose(static_cast<TQVini*>(nullptr));
    man->Importstyles(source, loose, list, true);
    EXPECT_EQ(loose.getcount(), 0);
    target.clear();
}

TEST_F(StyleStore, SubsetSavedAsStyleSet) {
    entry("1", 6, {"name=Wood"});
    entry("10000", 2, {"name=Road"});
    const std::string file = home->path() + "subset.QVstyles";
    plat::TStringList names;
    // A wanted style is written as "type,name", and both parts match without regard to case.
    names.add("LINE,road");
    // Given a list of names, ExportStyles writes a style-set file instead of a CSV list.
    ASSERT_TRUE(man->ExportStyles(*set, &names, file));
    Tstylesetrec back(file);
    EXPECT_EQ(uidsOf(back), std::vector<std::string>{"10000"});
    back.clear();
    names.clear();
    names.add("point,none");
    // The file of the first export has to go, or the check below could not show that nothing was
    // written.
    std::filesystem::remove(file);
    EXPECT_FALSE(man->ExportStyles(*set, &names, file));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(StyleStore, DefaultStylesWithoutADefaultFile) {
    const std::string file = home->writeFile("s.ini", "[styles]\nold=1\n[keep]\nx=1\n");
    man->SaveDefaultStyles(file);
    Tstylesetrec back(file);
    // One style for each of the four types, at the first uid of its band.
    ASSERT_EQ(uidsOf(back), (std::vector<std::string>{"0", "10000", "20000", "30000"}));
    EXPECT_EQ(back.getrec(0)->obType, 6);
    EXPECT_EQ(back.getrec(1)->obType, 2);
    EXPECT_EQ(back.getrec(2)->obType, 1);
    EXPECT_EQ(back.getrec(3)->obType, 20);
    EXPECT_EQ(back.getrec(0)->name(), "default polygon");
    EXPECT_EQ(back.getrec(3)->name(), "default text");
    back.clear();
    EXPECT_NE(fileText(file).find("[keep]"), std::string::npos);
    // The [styles] section is replaced as a whole, while other sections stay.
    EXPECT_EQ(fileText(file).find("old=1"), std::string::npos);
    // A default file of the program folder is copied instead.
    home->writeFile("app/default styles.QVstyles", "[styles]\n7.type=line\n7.name=Lane\n");
    man->SaveDefaultStyles(file);
    Tstylesetrec copied(file);
    // The second save also replaces the four styles written before.
    EXPECT_EQ(uidsOf(copied), std::vector<std::string>{"7"});
    copied.clear();
}

TEST_F(StyleStore, SymbolLookup) {
    entry("7", 17,
          {"name=anchor", "count=1", "element.0.type=image", "element.0.bitmap file=a.bmp"});
    auto bm = std::make_shared<plat::gfx::Bitmap>(2, 2, plat::gfx::PixelFormat::Bgr24);
    // The bitmap is put in under the name the element uses, so no file a.bmp is needed.
    set->setBitmap("a.bmp", bm);
    r_style::Tsymbol* s = nullptr;
    // The answer tells where the symbol came from: false for an entry of the set, true for a basic
    // symbol. False is no failure, as s is set in both cases.
    EXPECT_FALSE(man->getSymbol(set.get(), "7", s));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name(), "anchor");
    ASSERT_EQ(s->count(), 1);
    EXPECT_EQ(s->elements[0]->bm, bm);
    EXPECT_EQ(s->ssr, set.get());
    // An unknown name falls back to the solid circle and still answers true.
    EXPECT_TRUE(man->getSymbol(set.get(), "no such symbol", s));
    EXPECT_EQ(s->name(), "solid circle");
    EXPECT_EQ(s->uid, 1);
    EXPECT_TRUE(man->getSymbol(set.get(), "empty square", s));
    EXPECT_EQ(s->uid, 4);
    // A number of no entry is looked for among the basic symbols.
    EXPECT_TRUE(man->getSymbol(set.get(), "8", s));
    // The text "8" is taken as a name and not as the uid of a basic symbol, so the fallback
    // applies.
    EXPECT_EQ(s->name(), "solid circle");
}

} // namespace
} // namespace qv::test::StyleStore_test
