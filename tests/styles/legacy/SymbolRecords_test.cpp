/*
 * Checks symbols kept as type 17 records of a style set: how the symbol manager lists, describes,
 * duplicates, renames and deletes them, how it finds bitmaps by name, and how a style definition
 * looks both up. SetUp writes a style-set file with the symbols flag and pole on either side of
 * the point Mast and loads it, so record indexes and symbol indexes differ. Sets made from a null
 * TQVini stand for the case without a file, and so without a folder.
 */
#include "LegacyStyleFixture.h"

#include "foundation/TQVini.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFile.h"
#include "platform/sys/TStringList.h"
#include "styles/legacy/TSymbolData.h"
#include "styles/legacy/Telement.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/Tstylesetrec.h"
#include "styles/legacy/Tsymbol.h"
#include "styles/legacy/TsymbolMan.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::test::SymbolRecords_test {
namespace {

using r_style::Tstylerec;
using r_style::Tstylesetrec;

class SymbolRecords : public LegacyStyleFixture {
protected:
    void SetUp() override {
        LegacyStyleFixture::SetUp();
        os->setAppDir(home->path() + "app/");
        // flag has count=1 but names a symbol in element 1 as well, which RecordOperations relies
        // on. pole comes after the point, so it is the third record and the second symbol.
        file = home->writeFile("set.QVstyles", "[styles]\n"
                                               "40000.type=symbol\n40000.name=flag\n"
                                               "40000.count=1\n40000.element.0.type=symbol\n"
                                               "40000.element.0.symbol=pole\n"
                                               "40000.element.1.symbol=base\n"
                                               "20000.type=point\n20000.name=Mast\n"
                                               "40001.type=symbol\n40001.name=pole\n");
        set = std::make_unique<Tstylesetrec>(file);
    }
    // The set is freed before the base fixture is taken down, the reverse of SetUp.
    void TearDown() override {
        set->clear(); // not written back
        set.reset();
        LegacyStyleFixture::TearDown();
    }

    // Reads the records directly, so that the manager's own list is not used to check the manager.
    std::vector<std::string> symbolNames() const {
        std::vector<std::string> out;
        for (int32_t i = 0; i < set->getcount(); ++i)
            if (set->getrec(i)->obType == 17)
                out.push_back(set->getrec(i)->name());
        return out;
    }

    std::string file;
    std::unique_ptr<Tstylesetrec> set;
};

TEST_F(SymbolRecords, RecordOperations) {
    r_style::TsymbolMan& sm = man->symbolMan();
    plat::TStringList list;
    sm.SymbolList(*set, list);
    EXPECT_EQ(list.text(","), "flag,pole,");
    EXPECT_EQ(list.objects(1), set->getrec(2));
    EXPECT_TRUE(sm.symbolExists(*set, "pole"));
    // Mast is in the set, but as a point, and only type 17 counts.
    EXPECT_FALSE(sm.symbolExists(*set, "Mast"));
    // References are gathered from the element lines whatever count says: base stands in element
    // 1, beyond count=1, and is reported too.
    EXPECT_EQ(sm.SymbolRefs(*set, "flag"), "pole~base");
    EXPECT_EQ(sm.SymbolRefs(*set, "none"), "");
    sm.setdesc(*set, "flag", "red|white");
    EXPECT_EQ(sm.getdesc(*set, "flag"), "red|white");
    EXPECT_EQ(sm.getdesc(*set, "none"), "");
    EXPECT_EQ(sm.NewSymbol(*set), "New");
    // A taken name gets a number in brackets, here and for the duplicate below.
    EXPECT_EQ(sm.NewSymbol(*set), "New (1)");
    EXPECT_EQ(sm.DuplicateSymbol(*set, "flag"), "flag (1)");
    // If the name were missing, IndexOf would give -1 and getrec a null pointer, which the
    // assertion below catches.
    const Tstylerec* copy = set->getrec(set->IndexOf(17, "flag (1)"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->value("element.0.symbol"), "pole");
    EXPECT_EQ(sm.DuplicateSymbol(*set, "missing"), "");
    // With true as last argument the name is looked up among the basic symbols. The set has no
    // "solid circle" yet, so the copy keeps the plain name.
    EXPECT_EQ(sm.DuplicateSymbol(*set, "solid circle", true), "solid circle");
    const Tstylerec* basic = set->getrec(set->IndexOf(17, "solid circle"));
    ASSERT_NE(basic, nullptr);
    EXPECT_EQ(basic->value("element.0.radius"), "95");
    // Inserted right after the record, its name unchanged.
    Tstylerec* after = sm.DuplicateSymbol(*set, set->getrec(0), "");
    // An empty new name means keeping the old one, so this form can leave two symbols called flag
    // in the set.
    EXPECT_EQ(set->IndexOf(after), 1);
    EXPECT_EQ(after->name(), "flag");
    // The cast picks the form that takes a record. With no record to copy, the name is that of a
    // basic symbol and the copy goes to the front.
    Tstylerec* front =
        sm.DuplicateSymbol(*set, static_cast<const Tstylerec*>(nullptr), "empty circle");
    EXPECT_EQ(set->IndexOf(front), 0);
    EXPECT_EQ(front->value("element.0.transparent"), "yes");
    sm.RenameSymbol(*set, "pole", "mast pole");
    EXPECT_TRUE(sm.symbolExists(*set, "mast pole"));
    sm.DeleteSymbol(*set, "mast pole");
    EXPECT_FALSE(sm.symbolExists(*set, "mast pole"));
    sm.DeleteAllSymbols(*set);
    EXPECT_TRUE(symbolNames().empty());
    // Only the point Mast is left.
    EXPECT_EQ(set->getcount(), 1);
    // A set without a file leaves the list as it is.
    Tstylesetrec loose(static_cast<TQVini*>(nullptr));
    sm.SymbolList(loose, list);
    // These are still the two entries of the first listing.
    EXPECT_EQ(list.count(), 2);
}

TEST_F(SymbolRecords, BitmapsByName) {
    r_style::TsymbolMan& sm = man->symbolMan();
    plat::gfx::Bitmap pic(5, 3, plat::gfx::PixelFormat::Bgr24);
    pic.fillBytes(0x80);
    home->writeFile("pics/tree.bmp", plat::gfx::encodeBmp(pic));
    // The extension alone must not be enough: this is text under a bitmap's name, and the next one
    // is a folder.
    home->writeFile("pics/not an image.bmp", "hello");
    std::filesystem::create_directory(home->path() + "pics/folder.bmp");
    // A name relative to the set's folder, read once and kept.
    const std::shared_ptr<plat::gfx::Bitmap> tree = sm.getBitmap(*set, "pics/tree.bmp");
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->width(), 5);
    // The same pointer shows that the second call did not read the file again.
    EXPECT_EQ(sm.getBitmap(*set, "pics/tree.bmp"), tree);
    plat::TStringList names;
    EXPECT_TRUE(sm.BitmapList(*set, names));
    EXPECT_EQ(names.text(","), "pics/tree.bmp,");
    for (const char* bad : {"pics/not an image.bmp", "pics/folder.bmp", "pics/missing.bmp", ""})
        EXPECT_EQ(sm.getBitmap(*set, bad), nullptr) << bad;
    // Without a file, a set has no folder to take a relative name from.
    Tstylesetrec loose(static_cast<TQVini*>(nullptr));
    EXPECT_EQ(sm.getBitmap(loose, "pics/tree.bmp"), nullptr);
    // A full path needs no folder, so even a set without a file finds it.
    EXPECT_NE(sm.getBitmap(loose, home->path() + "pics/tree.bmp"), nullptr);
    // Replaced, removed, purged.
    sm.UpdateBitmap(*set, "pics/tree.bmp", std::make_shared<plat::gfx::Bitmap>(pic));
    // tree still holds the old bitmap, so its address cannot have been used again and differing
    // pointers prove the replacement.
    EXPECT_NE(set->bitmap("pics/tree.bmp"), tree);
    // A null bitmap removes the name, and BitmapList answers false once no names are left.
    sm.UpdateBitmap(*set, "pics/tree.bmp", nullptr);
    EXPECT_FALSE(sm.BitmapList(*set, names));
    sm.UpdateBitmap(*set, "x", std::make_shared<plat::gfx::Bitmap>(pic));
    sm.PurgeBitmaps(*set);
    EXPECT_EQ(set->bitmap("x"), nullptr);
    // Purging also takes the changed mark back, although bitmaps were replaced before.
    EXPECT_FALSE(set->bitmapschanged);
    // The bitmap handed out outlives the set's letting it go.
    EXPECT_EQ(tree->width(), 5);
}

TEST_F(SymbolRecords, SymbolRecordOfADefinitionLooksSymbolsUp) {
    auto bm = std::make_shared<plat::gfx::Bitmap>(2, 2, plat::gfx::PixelFormat::Bgr24);
    set->setBitmap("b.bmp", bm);
    r_style::Tstyledef def;
    // The set has to be known before symbol.type is given, because the lookup happens while the
    // property is set. The definition only borrows it; the fixture frees the set later.
    def.ssr = set.get();
    def.setProperty("type", "point");
    def.setProperty("symbol.type", "40000"); // a uid of the set
    ASSERT_TRUE(def.Symbol);
    // The text stays as it was given, here a uid, while symb holds the symbol it led to.
    EXPECT_EQ(def.Symbol->symbolType, "40000");
    EXPECT_EQ(def.Symbol->symb->name(), "flag");
    EXPECT_EQ(def.Symbol->symb->count(), 1);
    def.setProperty("symbol.type", "empty star");
    // A name that the set lacks is found among the basic symbols.
    EXPECT_EQ(def.Symbol->symb->uid, 8);
    // Bitmap names match without regard to case.
    def.setProperty("symbol.filename", "B.BMP");
    EXPECT_EQ(def.Symbol->bm, bm);
    def.setProperty("symbol.filename", "other.bmp");
    EXPECT_EQ(def.Symbol->filename, "other.bmp");
    EXPECT_EQ(def.Symbol->bm, bm); // a name the set does not hold changes nothing
}

} // namespace
} // namespace qv::test::SymbolRecords_test
