/*
 * Tests the style pages together, first for how they show entries that disagree, then for what
 * their edits look like once saved. The first test runs one table over dot, line, symbol and label
 * pages and binds each page in three ways. The second edits four entries through six pages, saves
 * the library in two formats and has a Python script read each file independently. It then loads
 * the style set file into a new library and compares the pairs. The second test needs python3 to
 * be available as a program.
 */
#include "editors/StylePageFixture.h"

#include "controls/TfontPick.h"
#include "editors/TlabelPage.h"
#include "editors/TpolyPage.h"
#include "editors/TsimpleLinePage.h"
#include "editors/TsymbolPage.h"
#include "support/Programs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qv::test::TstylePropertyPage_test {
namespace {

// Adds nothing to the fixture; the separate class gives the test its own suite name.
class StyleSetRoundTrip : public StylePageFixture {};

class VariousStates : public StylePageFixture {};

// With several entries a control whose property differs among them shows mixed values and takes
// no value; one entry or an object never shows mixed values.
TEST_F(VariousStates, EachPageShowsMixedValues) {
    // Pages of different classes share one table, so they are passed around as TControl. The bind
    // and various functions cast back without a check, which is why they must name the same class
    // that make creates in that row.
    struct Case {
        const char* name;
        int32_t obtype;
        int32_t code;
        int32_t a, b;
        std::function<plat::ui::TControl*(plat::ui::TComponent*)> make;
        std::function<void(plat::ui::TControl*, Sources&, Binder)> bind;
        std::function<bool(plat::ui::TControl*)> various;
    };
    // The bind helper takes the page by its concrete type, so this generic lambda lets the rows
    // reach it once they have cast the page.
    auto binder = [this](auto* page, Sources& s, Binder b) { bind(*page, s, b); };
    const Case cases[] = {
        {"dot size", 6, 606, 100, 300, [](plat::ui::TComponent* o) { return new TdotPage(o); },
         [binder](plat::ui::TControl* c, Sources& s, Binder b) {
             binder(static_cast<TdotPage*>(c), s, b);
         },
         [](plat::ui::TControl* c) { return static_cast<TdotPage*>(c)->size->fVarious; }},
        {"line width", 2, 10001, 35, 50,
         [](plat::ui::TComponent* o) { return new TsimpleLinePage(o, 10000); },
         [binder](plat::ui::TControl* c, Sources& s, Binder b) {
             binder(static_cast<TsimpleLinePage*>(c), s, b);
         },
         [](plat::ui::TControl* c) { return static_cast<TsimpleLinePage*>(c)->width->fVarious; }},
        {"hatch colour", 6, 2007, 0xFF, 0xFF00,
         [](plat::ui::TComponent* o) { return new TsimpleLinePage(o, 2000); },
         [binder](plat::ui::TControl* c, Sources& s, Binder b) {
             binder(static_cast<TsimpleLinePage*>(c), s, b);
         },
         [](plat::ui::TControl* c) {
             return static_cast<TsimpleLinePage*>(c)->lineColour->fvarious;
         }},
        {"symbol", 1, 8101, 3, 5, [](plat::ui::TComponent* o) { return new TsymbolPage(o, 8101); },
         [binder](plat::ui::TControl* c, Sources& s, Binder b) {
             binder(static_cast<TsymbolPage*>(c), s, b);
         },
         [](plat::ui::TControl* c) { return static_cast<TsymbolPage*>(c)->symbolList->fvarious; }},
        {"label font", 1, 1201, 0, 7,
         [](plat::ui::TComponent* o) { return new TlabelPage(o, 1201); },
         [binder](plat::ui::TControl* c, Sources& s, Binder b) {
             binder(static_cast<TlabelPage*>(c), s, b);
         },
         [](plat::ui::TControl* c) { return static_cast<TlabelPage*>(c)->fontPick->fvarious; }},
        {"text bold", 20, 7202, 0, 1,
         [](plat::ui::TComponent* o) { return new TlabelPage(o, 7201); },
         [binder](plat::ui::TControl* c, Sources& s, Binder b) {
             binder(static_cast<TlabelPage*>(c), s, b);
         },
         [](plat::ui::TControl* c) { return static_cast<TlabelPage*>(c)->boldBox->fvarious; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto s = sources(c.obtype);
        s->first->setvalue(c.code, c.a);
        s->second->setvalue(c.code, c.b);
        // The object gets the first entry's pairs, so the object binding has a single definite
        // value to show.
        s->gob->microstyle = s->first->codes;
        plat::ui::TControl* page = c.make(form.get());
        page->setParent(form.get());
        page->setBounds(0, 0, 400, 300);
        // The order matters: mixed values are shown first, so the two later bindings also prove
        // that the state is cleared when the same page gets a new source.
        c.bind(page, *s, Binder::entries);
        EXPECT_TRUE(c.various(page));
        c.bind(page, *s, Binder::entry);
        EXPECT_FALSE(c.various(page));
        c.bind(page, *s, Binder::object);
        EXPECT_FALSE(c.various(page));
        delete page;
    }
}

// A style set edited through the pages and saved as ".styles" holds the dotted keys and values
// the pages wrote, as python's configparser reads them, and our reader brings back the same
// codes.
TEST_F(StyleSetRoundTrip, EditedThroughThePagesSavedAndReadBack) {
    // These references stay in use to the end, where the entries are the standard for the library
    // read back.
    TmicroLibraryItem& fields = entry(6, "Fields", 11);
    TmicroLibraryItem& road = entry(2, "Road", 12);
    TmicroLibraryItem& church = entry(1, "Church", 13);
    TmicroLibraryItem& note = entry(20, "Note", 14);
    {
        // The pages live on the stack of this block and are gone before the library is saved, so
        // the file can depend only on what they wrote into the entries.
        TpolyPage fill(form.get());
        fill.ms = ms.get();
        fill.setmli(&fields);
        pick(fill, fill.fillType, 24);
        colour(fill, fill.fillColour, 0x00A000);
        slide(fill, fill.edgeWidth, 1.5);
        TsimpleLinePage line(form.get(), 10000);
        line.ms = ms.get();
        line.setmli(&road);
        pick(line, line.lineType, 21);
        slide(line, line.width, 0.35);
        // A second page on the same road. Its effect must be added to the pairs the line page
        // wrote and not replace them.
        TsimpleLinePage edge(form.get(), 12000);
        edge.ms = ms.get();
        edge.setmli(&road);
        pick(edge, edge.effect, 20);
        TsymbolPage point(form.get(), 8101);
        point.ms = ms.get();
        point.setmli(&church);
        pick(point, point.symbolList, 5);
        slide(point, point.size, 4.2);
        TlabelPage label(form.get(), 1201);
        label.ms = ms.get();
        label.setmli(&church);
        // Setting the text alone does not tell the page; doClick with the edit as sender makes it
        // take the value, here 3.5 as 350 under 1210.
        label.sizeEdit->setText("3.5");
        label.doClick(label.sizeEdit);
        check(label, label.boldBox, true);
        TlabelPage text(form.get(), 7201);
        text.ms = ms.get();
        text.setmli(&note);
        check(text, text.outlineBox, true);
        text.fixedHeight->setText("12.5");
        text.doClick(text.fixedHeight);
    }
    const std::string file = home->path() + "/edited.styles";
    ASSERT_TRUE(lib->savetofile(file));
    const std::string dump = home->path() + "/dump.txt";
    const std::string err = home->path() + "/dump.err";
    // The style set file keeps each entry's pairs under "codes".
    const std::string ini = "import configparser,sys\n"
                            "c=configparser.ConfigParser(interpolation=None,strict=True)\n"
                            "c.optionxform=str\n"
                            "c.read(sys.argv[1],encoding='latin-1')\n"
                            "for s in c.sections():\n"
                            "  if 'codes' in c[s]: print(c[s]['name']+'|'+c[s]['codes'])\n";
    // Output and error text go to separate files, so a message from Python cannot disturb the
    // comparison but is still shown when the run fails.
    ASSERT_EQ(runProgramSplit({"python3", "-c", ini, file}, dump, err), 0) << slurp(err);
    // The pairs stand in the order they were written, not sorted: 1210 comes before 1202 because
    // the label's size was set before bold. The colour 0x00A000 appears as decimal 40960 and the
    // edge width 1.5 as 150.
    EXPECT_EQ(slurp(dump), "Fields|601,24 603,40960 610,150\n"
                           "Road|10000,21 10001,35 15901,20\n"
                           "Church|8101,5 8102,420 1210,350 1202,1\n"
                           "Note|7204,1 7218,1250\n");
    // The list form names each property by its dotted key.
    const std::string csv = home->path() + "/edited.csv";
    // The same call writes a table this time, going by the extension of the file name.
    ASSERT_TRUE(lib->savetofile(csv));
    const std::string list = "import csv,sys\n"
                             "for r in csv.DictReader(open(sys.argv[1],encoding='latin-1')):\n"
                             "  for k,v in r.items():\n"
                             "    if v and k not in ('name','type','number'):\n"
                             "      print(r['name']+'|'+k+'|'+v)\n";
    ASSERT_EQ(runProgramSplit({"python3", "-c", list, csv}, dump, err), 0) << slurp(err);
    // In this form choices are spelled out, 24 as pasture and 21 as dashed, and sizes return to
    // units with two decimals. Lines follow the table's columns, so bold now precedes height.
    // Empty cells are skipped by the script, so an unexpected extra property would show up as an
    // additional line.
    EXPECT_EQ(slurp(dump), "Fields|fill.colour|40960\n"
                           "Fields|fill.edge width|1.50\n"
                           "Fields|fill.type|pasture\n"
                           "Road|line.right effect.type|band\n"
                           "Road|line.type|dashed\n"
                           "Road|line.width|0.35\n"
                           "Church|caption.bold|yes\n"
                           "Church|caption.height|3.50\n"
                           "Church|symbol.size|4.20\n"
                           "Church|symbol.type|solid triangle\n"
                           "Note|text.outline|yes\n"
                           "Note|text.textheight|12.50\n");

    // Loads the style set file, not the table, into a library of its own.
    TmicroLibrary back(file);
    ASSERT_TRUE(back.loadError.empty()) << back.loadError;
    for (const TmicroLibraryItem* e : {&fields, &road, &church, &note}) {
        SCOPED_TRACE(e->name);
        // Looks entries up by name and type, as their position in the new library need not be the
        // same.
        const int32_t i = back.find(e->name, e->obtype);
        ASSERT_GE(i, 0);
        // Compares the whole list of pairs, so a lost, added or altered code fails here.
        EXPECT_EQ(back.getItem(i)->codes, e->codes);
    }
}

} // namespace
} // namespace qv::test::TstylePropertyPage_test
