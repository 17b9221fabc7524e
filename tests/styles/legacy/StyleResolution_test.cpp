/*
 * Checks how a style set turns its stored entries into usable definitions, and how it selects,
 * applies, updates and edits them. Entries are rows of "key=value" text; resolving one merges its
 * rows with those of the styles it is based on and with the caller's modifiers, then fills the
 * sub-records and links second fills and bitmaps. The first tests work on a set held by the
 * fixture. The last two go through the style set manager's macro command, which changes a file on
 * disk and leaves other sets open on that file up to date.
 */
#include "LegacyStyleFixture.h"

#include "foundation/TQVini.h"
#include "platform/gfx/Bitmap.h"
#include "platform/sys/TStringList.h"
#include "styles/legacy/TFancyLineData.h"
#include "styles/legacy/TFillData.h"
#include "styles/legacy/TLineData.h"
#include "styles/legacy/TSymbolData.h"
#include "styles/legacy/TstyleSetMan.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/Tstylesetrec.h"
#include "styles/legacy/Tsymbol.h"

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test::StyleResolution_test {
namespace {

using r_style::TobTypes;
using r_style::Tstyledef;
using r_style::Tstylerec;
using r_style::Tstylesetrec;

using Resolution = LegacySetFixture;

TEST_F(Resolution, ChainsModifiersAndCycles) {
    // The first argument is the uid that "based on" refers to, and the second is the object type
    // by which the lookups below find the entry.
    entry("0", 2, {"name=Root", "line.width=0.9", "line.gap=4"});
    entry("1", 2, {"name=A", "based on=2", "line.width=0.5"});
    entry("2", 2, {"name=B", "based on=1", "line.width=0.7", "line.dot=0.3"});
    entry("3", 2, {"name=C", "based on=abc"});
    Tstyledef def;
    // A → B → A stops at the repeat; A's own value wins over B's, B adds what A lacks.
    ASSERT_TRUE(set->getStyleDef(def, 2, "A"));
    EXPECT_EQ(def.uid, "1");
    EXPECT_EQ(def.basedon, "2");
    ASSERT_TRUE(def.Line);
    EXPECT_DOUBLE_EQ(def.Line->base->width, 0.5);
    EXPECT_DOUBLE_EQ(def.Line->base->dot, 0.3);
    // A modifier wins over the entry and every ancestor.
    plat::TStringList mods;
    // These beat values from two levels: dot 0.6 replaces B's 0.3, and width 0.2 replaces A's own
    // 0.5.
    mods.add("line.dot=0.6");
    mods.add("line.width=0.2");
    ASSERT_TRUE(set->getStyleDef(def, 2, &mods, "A"));
    EXPECT_DOUBLE_EQ(def.Line->base->width, 0.2);
    EXPECT_DOUBLE_EQ(def.Line->base->dot, 0.6);
    // A base that is no number is the uid 0.
    ASSERT_TRUE(set->getStyleDef(def, 2, "C"));
    // C sets no line values itself, so 0.9 and 4 can only have come from Root, whose uid is 0.
    EXPECT_DOUBLE_EQ(def.Line->base->width, 0.9);
    EXPECT_DOUBLE_EQ(def.Line->base->gap, 4);
    // A name of no entry leaves the definition as it was; the form for new styles empties it.
    EXPECT_FALSE(set->getStyleDef(def, 2, "missing"));
    // The definition still holds C from the last successful lookup. Callers must therefore test
    // the result, as a failed lookup leaves the old style in place.
    EXPECT_EQ(def.name, "C");
    EXPECT_TRUE(set->getStyleDefOrNew(def, 2, "missing"));
    EXPECT_EQ(def.name, "missing");
    EXPECT_FALSE(def.Line);
    EXPECT_FALSE(set->getStyleDef(def, -1, nullptr));
    // refresh resolves the definition again by its name, its modifiers kept on top.
    def.name = "A";
    def.modifiers.add("line.width=0.4");
    def.refresh();
    EXPECT_DOUBLE_EQ(def.Line->base->width, 0.4);
    EXPECT_DOUBLE_EQ(def.Line->base->dot, 0.3);
}

TEST_F(Resolution, SecondFills) {
    // A second fill may be given by uid, as here, or by name, as in the entry "Self" below.
    entry("1", 6, {"name=Field", "fill.second fill=2", "fill.colour=green"});
    entry("2", 6, {"name=Dots", "fill.colour=red"});
    entry("3", 6, {"name=Self", "fill.second fill=Self"});
    entry("4", 6, {"name=P", "fill.second fill=5"});
    entry("5", 6, {"name=Q", "fill.second fill=4", "fill.colour=blue"});
    Tstyledef def;
    ASSERT_TRUE(set->getStyleDef(def, 6, "Field"));
    ASSERT_TRUE(def.Fill && def.Fill->secondSD);
    EXPECT_EQ(def.Fill->secondSD->name, "Dots");
    ASSERT_TRUE(def.Fill->secondSD->Fill);
    EXPECT_EQ(def.Fill->secondSD->Fill->colour, 0x0000FF);
    // A second fill that names its own style, or leads back to it, is not followed.
    ASSERT_TRUE(set->getStyleDef(def, 6, "Self"));
    // Either no second definition or an empty one is accepted, so callers have to handle both as
    // "no second fill".
    EXPECT_TRUE(def.Fill->secondSD == nullptr || def.Fill->secondSD->name.empty());
    ASSERT_TRUE(set->getStyleDef(def, 6, "P"));
    ASSERT_TRUE(def.Fill->secondSD);
    EXPECT_EQ(def.Fill->secondSD->name, "Q");
    // P leads to Q, and Q back to P, where the walk stops. The pointer is borrowed from the
    // definition's own chain and is good only until that is resolved again.
    const Tstyledef* third = def.Fill->secondSD->Fill->secondSD.get();
    EXPECT_TRUE(third == nullptr || third->name.empty());
}

TEST_F(Resolution, BitmapSymbolLinksTheSetsBitmap) {
    auto flag = std::make_shared<plat::gfx::Bitmap>(4, 4, plat::gfx::PixelFormat::Bgr24);
    set->setBitmap("flag.bmp", flag);
    entry("20000", 1, {"name=Flag", "symbol.type=bitmap symbol", "symbol.filename=flag.bmp"});
    // This entry names the bitmap file too, but its type is another symbol, so the type decides
    // which symbol is linked.
    entry("20001", 1, {"name=Dot", "symbol.type=solid circle", "symbol.filename=flag.bmp"});
    Tstyledef def;
    ASSERT_TRUE(set->getStyleDef(def, 1, "Flag"));
    ASSERT_TRUE(def.Symbol);
    EXPECT_EQ(def.Symbol->symb->uid, 18);
    // The definition refers to the very bitmap given to the set, not to a copy of its pixels.
    EXPECT_EQ(def.Symbol->bm.get(), flag.get());
    // The set letting its bitmaps go leaves the definition's in use.
    set->clearBitmaps();
    // The test drops its own reference as well; otherwise it would keep the bitmap alive itself
    // and the check below would prove nothing.
    flag.reset();
    ASSERT_TRUE(def.Symbol->bm);
    EXPECT_EQ(def.Symbol->bm->width(), 4);
    ASSERT_TRUE(set->getStyleDef(def, 1, "Dot"));
    EXPECT_EQ(def.Symbol->symb->uid, 1);
}

TEST_F(Resolution, Selection) {
    // The order of the entries matters, since an unsorted selection comes back in it. Road is
    // there to be left out: its type 2 is not among the two requested.
    entry("0", 6, {"name=zebra crossing"});
    entry("1", 20, {"name=Label"});
    entry("2", 6, {"name=Abbey", "category=b"});
    entry("3", 6, {"name=cab rank", "hide in legends=yes", "category=a"});
    entry("10000", 2, {"name=Road"});
    entry("4", 6, {"name=Lab", "hide in legends=no", "category=a"});
    TobTypes polyText;
    polyText.set(6);
    polyText.set(20);
    // The selection holds record indexes, so each is looked up for its name; the names are
    // gathered afresh on each call because every select replaces the list.
    const auto picked = [&] {
        std::vector<std::string> out;
        for (const int32_t i : set->selection)
            out.push_back(set->getrec(i)->name());
        return out;
    };
    struct Case {
        bool byType, byName, byCategory, hidden;
        const char* nameFilter;
        const char* uidFilter;
        std::vector<std::string> expected;
    };
    // Sorting by name ignores case, which is why "cab rank" falls between "Abbey" and "Lab". A
    // plain filter matches the start of a name and "*ab" matches anywhere in it: "ab" finds Abbey,
    // "*ab" also finds Label, cab rank and Lab. With categories the keys run ".Label", ".zebra
    // crossing", "a.cab rank", "a.Lab", "b.Abbey".
    const Case cases[] = {
        {true, true, false, false, "*", "*", {"Abbey", "Lab", "zebra crossing", "Label"}},
        {true,
         true,
         false,
         true,
         "*",
         "*",
         {"Abbey", "cab rank", "Lab", "zebra crossing", "Label"}},
        {false,
         false,
         false,
         true,
         "*",
         "*",
         {"zebra crossing", "Label", "Abbey", "cab rank", "Lab"}},
        {false, false, false, true, "*ab", "*", {"Label", "Abbey", "cab rank", "Lab"}},
        {false, false, false, true, "ab", "*", {"Abbey"}},
        {false, false, false, true, "LAB", "*", {"Label", "Lab"}},
        // Keys "category.name": the entries without a category first.
        {false,
         true,
         true,
         true,
         "*",
         "*",
         {"Label", "zebra crossing", "cab rank", "Lab", "Abbey"}},
        {false, false, false, true, "*", "*0", {"zebra crossing"}},
        {false, false, false, true, "*", "1", {"Label"}},
    };
    for (const Case& c : cases) {
        const bool any = set->select(polyText, c.byType, c.byName, c.byCategory, c.hidden,
                                     c.nameFilter, c.uidFilter);
        EXPECT_EQ(picked(), c.expected) << c.nameFilter << " " << c.uidFilter;
        // The return value says whether anything was selected, so it must agree with the list.
        EXPECT_EQ(any, !c.expected.empty());
    }
    TobTypes symbols;
    symbols.set(17);
    EXPECT_FALSE(set->select(symbols, false, false, false, true, "*", "*"));
}

TEST_F(Resolution, ApplyAndUpdate) {
    entry("10000", 2, {"name=Road", "line.width=0.7"});
    Tstyledef& def = set->apply(*set->getrec(0));
    // apply returns the set's own definition and makes it the manager's current one, so all three
    // are one object and the next apply changes what this reference shows.
    EXPECT_EQ(&def, set->sd.get());
    EXPECT_EQ(man->styleDef(), &def);
    EXPECT_EQ(def.thisdef.text("\n"), "name=Road\nline.width=0.7\n");
    EXPECT_DOUBLE_EQ(def.Line->base->width, 0.7);
    def.thisdef.clear();
    def.thisdef.add("line.width=0.3");
    def.name = "Lane";
    def.basedon = "5";
    ASSERT_TRUE(set->update(def));
    // update writes the rows of thisdef over the entry's old ones, then adds the base and the name
    // from the definition's fields. The old "name=Road" is gone.
    EXPECT_EQ(set->getrec(0)->a.text("\n"), "line.width=0.3\nbased on=5\nname=Lane\n");
    def.uid = "nothing";
    // The entry is found by uid, so a uid that matches none is refused.
    EXPECT_FALSE(set->update(def));
    set->apply(6, -1);
    EXPECT_EQ(set->sd->obType, 6);
}

class EditStyle : public LegacyStyleFixture {
protected:
    void SetUp() override {
        // The base set-up has to run first, since the next line uses its home and os.
        LegacyStyleFixture::SetUp();
        os->setAppDir(home->path() + "app/");
    }
    // Packs the lines, in the order given, into the argument list of command 192, the one that
    // edits a style file.
    void macro(std::initializer_list<const char*> lines) {
        plat::TStringList args;
        for (const char* l : lines)
            args.add(l);
        man->styleSetMan->Macro(192, args);
    }
};

TEST_F(EditStyle, CopyDeleteRecreateReadBack) {
    const std::string file = home->writeFile("m.QVstyles", "[styles]\n"
                                                           "3.type=line\n3.name=Track\n"
                                                           "5.type=point\n5.name=Old\n");
    // Another set open on the file is reloaded after the command.
    Tstylesetrec watcher(file);
    // Emptying the watcher means that the count of 4 seen at the end can only come from a reload
    // caused by the command.
    watcher.clear();
    // The string must outlive the call, because the argument list below holds a bare pointer into
    // it.
    const std::string f = "filename=" + file;
    // The rows take effect in order. Style 3 is copied to 10001 before it is deleted, and naming 3
    // again creates a new entry without the old type. The name "default" removes the name that 5
    // was given just before. That leaves 3, 5, 7 and 10001, four entries.
    macro({f.c_str(), "command=edit style", "10001=3", "3=delete", "3.name=Again", "7.name=x",
           "5.name=New", "7.colour=red", "7.id=99", "5.name=default"});
    {
        Tstylesetrec back(file);
        ASSERT_EQ(back.getcount(), 4);
        const Tstylerec* copy = back.getrec(back.IndexOfUid("10001"));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->obType, 2);
        EXPECT_EQ(copy->name(), "Track");
        const Tstylerec* again = back.getrec(back.IndexOfUid("3"));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->name(), "Again");
        EXPECT_EQ(again->obType, 0);
        const Tstylerec* seven = back.getrec(back.IndexOfUid("7"));
        ASSERT_NE(seven, nullptr);
        // The "id" row was not stored; the other two were, in the order given.
        EXPECT_EQ(seven->a.text("\n"), "name=x\ncolour=red\n");
        EXPECT_EQ(back.getrec(back.IndexOfUid("5"))->name(), "");
        back.clear();
    }
    EXPECT_EQ(watcher.getcount(), 4);
    // The manager holds its working set and file only while the command runs.
    EXPECT_EQ(man->styleSetMan->ssr, nullptr);
    EXPECT_EQ(man->styleSetMan->ini, nullptr);
}

TEST_F(EditStyle, RefusesWhatIsNoStyleSet) {
    const std::string doc = home->writeFile("letter.txt", "Dear reader,\nkeep this.\n");
    const std::string other = home->writeFile("o.ini", "[other]\nx=1\n");
    // One file has no sections at all and the other has sections but no "[styles]"; both must stay
    // exactly as they were, with one report each.
    for (const std::string& file : {doc, other}) {
        const std::string before = fileText(file);
        const std::string f = "filename=" + file;
        // Reports are emptied for each file, so the count of one belongs to this file alone.
        reports.clear();
        macro({f.c_str(), "1=2", "1.name=x"});
        EXPECT_EQ(fileText(file), before);
        EXPECT_EQ(reports.size(), 1u) << file;
    }
    // No file, or another command: nothing happens.
    macro({"filename=", "1.name=x"});
    const std::string f = "filename=" + other;
    plat::TStringList args;
    args.add(f);
    args.add("1.name=x");
    // Called directly because the macro helper sends 192. The same rows under 191 must leave the
    // file untouched.
    man->styleSetMan->Macro(191, args);
    EXPECT_EQ(fileText(other), "[other]\nx=1\n");
}

} // namespace
} // namespace qv::test::StyleResolution_test
