/*
 * Checks that TsymManage keeps a symbol library and its list box in step while symbols are
 * deleted, inserted, duplicated, moved, sorted and imported, and that it turns drawings and font
 * characters into symbols. The fixture wires one manager to a library and a list; the tests act
 * through the manager's methods and buttons and compare both sides with rows(). Conversions pass
 * through text: saveg() writes a drawing as a definition, and setdef() parses it once a code is
 * put in front. Two tests check the results against ImageMagick and Python, so both programs must
 * be installed.
 */
#include "EditorsFixture.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TlistBox.h"
#include "editors/TsymManage.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "platform/sys/FileIO.h"
#include "styles/TmicroSymbols.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace qv::test::TsymManage_test {
namespace {

// The manager gets plain pointers to a library and a list box that the fixture owns, so both must
// outlive it.
class SymbolManager : public EditorsFixture {
protected:
    // The base set-up runs first because the form and the style object used here come from it.
    void SetUp() override {
        EditorsFixture::SetUp();
        library = TcustomSymbols::createEmpty();
        list = new TlistBox(form.get());
        list->setParent(form.get());
        list->setBounds(0, 0, 100, 200);
        sm = new TsymManage(form.get(), ms.get());
        sm->setParent(form.get());
        sm->setBounds(100, 0, 290, 280);
        sm->symbols = library.get();
        sm->listBox = list;
    }
    // The manager goes first, as it still points at the list and the library; the base fixture,
    // which holds their form, is torn down last.
    void TearDown() override {
        delete sm;
        delete list;
        library.reset();
        EditorsFixture::TearDown();
    }
    // Appends to what the library already holds, so a test that wants only these symbols clears it
    // first. The refresh brings the list's rows level with the library.
    void names(std::initializer_list<const char*> all) {
        for (const char* n : all)
            library->add(std::string(n));
        sm->refreshlist();
    }
    // Rows and library symbols, which must agree one to one.
    [[nodiscard]] std::string rows() const {
        std::string out;
        EXPECT_EQ(list->count(), library->getcount());
        for (int32_t i = 0; i < library->getcount(); ++i) {
            EXPECT_EQ(list->items().strings(i), library->getItem(i)->name);
            EXPECT_EQ(list->getID(i), library->getItem(i)->code);
            // The comma goes before every name but the first, so s1 and s2 give "s1,s2" and an
            // empty library gives "".
            out += (i ? "," : "") + library->getItem(i)->name;
        }
        return out;
    }
    [[nodiscard]] std::string folder() const {
        // Joining an empty component leaves a trailing separator, so callers can append a bare
        // file name.
        return (std::filesystem::path(home->path()) / "").string();
    }

    std::unique_ptr<TcustomSymbols> library;
    TlistBox* list = nullptr;
    TsymManage* sm = nullptr;
};

TEST_F(SymbolManager, DeletionNewSymbolsAndDuplicatesFollowTheSelection) {
    struct Case {
        const char* name;
        int32_t count;
        int32_t selected;
        int32_t expectIndex;
        const char* expectRows;
    };
    // After a deletion the selection steps to the row before, but not below 0 while symbols
    // remain: 3 becomes 2, 0 stays 0, and deleting the only symbol leaves -1.
    const Case deletions[] = {
        {"the only symbol", 1, 0, -1, ""},
        {"symbol 0 of several", 3, 0, 0, "s1,s2"},
        {"symbol 3", 5, 3, 2, "s0,s1,s2,s4"},
    };
    for (const Case& c : deletions) {
        SCOPED_TRACE(c.name);
        library->clear();
        for (int32_t i = 0; i < c.count; ++i)
            library->add("s" + std::to_string(i));
        sm->refreshlist();
        sm->setIndex(c.selected);
        sm->doclick(sm->delBut);
        EXPECT_EQ(sm->findex, c.expectIndex);
        EXPECT_EQ(rows(), c.expectRows);
    }
    library->clear();
    names({"s0", "s1", "s2", "s3", "s4", "s5", "s6"});
    sm->setIndex(5);
    // A new symbol takes the selected position and pushes the rest down: "fresh" lands at 5 and s5
    // moves to 6. With no selection (-1) it is appended, so "last" becomes row 8 after the eight
    // rows 0 to 7.
    sm->addSymbol("fresh");
    EXPECT_EQ(sm->findex, 5);
    EXPECT_EQ(rows(), "s0,s1,s2,s3,s4,fresh,s5,s6");
    sm->setIndex(-1);
    sm->addSymbol("last");
    EXPECT_EQ(sm->findex, 8);
    sm->setIndex(1);
    sm->doclick(sm->dupBut);
    EXPECT_EQ(sm->findex, 2);
    EXPECT_EQ(rows(), "s0,s1,s1,s2,s3,s4,fresh,s5,s6,last");
    // A duplicate shares the name but needs its own code, since the code is what identifies a
    // symbol in the list and on import.
    EXPECT_NE(library->getItem(1)->code, library->getItem(2)->code);
    sm->doclick(sm->upBut);
    EXPECT_EQ(sm->findex, 1);
    EXPECT_FALSE(sm->upBut->enabled() && sm->findex == 0);
    EXPECT_TRUE(library->changed);
}

TEST_F(SymbolManager, SortIgnoresCase) {
    names({"cherry", "Banana", "apple"});
    sm->doclick(sm->sortBut);
    // A plain byte comparison would put "Banana" first, because capitals sort before small
    // letters.
    EXPECT_EQ(rows(), "apple,Banana,cherry");
    EXPECT_EQ(sm->findex, -1);
}

TEST_F(SymbolManager, DrawingConversionScalesOntoTheDesignSquare) {
    TgobArray drawing;
    drawing.add(2, Txyvalues{{0, 0}, {1000, 500}});
    // A polygon with two holes.
    drawing.add(6, TpolyXyValues{{{100, 100}, {900, 100}, {900, 400}, {100, 400}, {100, 100}},
                                 {{200, 200}, {300, 200}, {300, 300}, {200, 200}},
                                 {{600, 200}, {700, 200}, {700, 300}, {600, 200}}});
    drawing.addPoint(500, 250); // not a line or polygon: left out
    const std::string def = TsymManage::saveg(drawing, "plan");
    TsymbolElements sym;
    // saveg() returns the definition without a code, while setdef() expects "code=definition".
    sym.setdef("1000001=" + def);
    EXPECT_EQ(sym.name, "plan");
    ASSERT_EQ(sym.getcount(), 2);
    const TelementRec& line = *sym.getitem(0);
    EXPECT_EQ(line.obType, symbolKind::line);
    EXPECT_DOUBLE_EQ(line.linewidth, 0.1);
    ASSERT_EQ(line.xy.size(), 2u);
    // The drawing is 1000 by 500, so its longer side sets the scale: 200 / 1000 = 0.2 about the
    // centre (500, 250). The corner (0, 0) becomes (-100, -50), and the polygon's (100, 100)
    // becomes (-80, -30).
    EXPECT_EQ(line.xy[0], (xyrec{-100, -50}));
    EXPECT_EQ(line.xy[1], (xyrec{100, 50}));
    const TelementRec& poly = *sym.getitem(1);
    int32_t markers = 0;
    for (const xyrec& p : poly.xy)
        markers += p.x == -999 ? 1 : 0;
    // A polygon with holes is stored as one flat point list, each ring led by a marker with x =
    // -999 and the ring's point count as y. The outer ring has 5 points, hence (-999, 5); with the
    // two holes that makes 3 markers.
    EXPECT_EQ(markers, 3);
    EXPECT_EQ(poly.xy[0], (xyrec{-999, 5}));
    EXPECT_EQ(poly.xy[1], (xyrec{-80, -30}));
    // A drawing without extent makes no symbol.
    TgobArray dot;
    dot.addPoint(5, 5);
    EXPECT_EQ(TsymManage::saveg(dot, "dot"), "");
    sm->refreshlist();
    EXPECT_FALSE(sm->fromDrawing(folder() + "missing.dra"));
    EXPECT_EQ(library->getcount(), 0);
    // The same drawing through a drawing file: the symbol takes the file's name.
    TwriteDra writer;
    ASSERT_TRUE(writer.write(drawing, folder() + "plan view.dra"));
    ASSERT_TRUE(sm->fromDrawing(folder() + "plan view.dra"));
    ASSERT_EQ(library->getcount(), 1);
    TsymbolElements& fromFile = *library->getItem(0);
    EXPECT_EQ(fromFile.name, "plan view");
    ASSERT_EQ(fromFile.getcount(), 2);
    EXPECT_EQ(fromFile.getitem(1)->xy.size(), poly.xy.size());
}

TEST_F(SymbolManager, FontCharactersBecomePolygonsWithHoles) {
    struct Case {
        const char* name;
        char32_t ch;
        std::vector<int32_t> rings; // rings of each polygon, none for no symbol
    };
    const Case cases[] = {
        {"A: an outline with its counter", U'A', {2}},
        {"i: stem and dot", U'i', {1, 1}},
        {"8: two counters", U'8', {3}},
        {"a blank", U' ', {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TgobArray> d = TsymManage::LoadChar(c.ch, "Arial", false, false);
        if (c.rings.empty()) {
            EXPECT_EQ(d, nullptr);
            EXPECT_FALSE(sm->fromFontChar(c.ch, "Arial", false, false));
            continue;
        }
        ASSERT_NE(d, nullptr);
        std::vector<int32_t> got;
        for (int32_t i = 0; i < d->getcount(); ++i) {
            EXPECT_EQ(d->getItem(i)->fobtype, 6);
            // In a drawing, a polygon's xy holds rings, not points, so its size is the outline
            // plus the holes.
            got.push_back(static_cast<int32_t>(d->getItem(i)->xy.size()));
        }
        // Polygons may come in any order, so the counts are compared sorted; the expected lists
        // must be ascending.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.rings);
    }
    sm->refreshlist();
    ASSERT_TRUE(sm->fromFontChar(U'A', "Arial", false, false));
    TsymbolElements& a = *library->getItem(0);
    // The symbol is named after the font and the character's code, 65 for 'A'.
    EXPECT_EQ(a.name, "Arial:65");
    ASSERT_EQ(a.getcount(), 1);
    EXPECT_DOUBLE_EQ(a.getitem(0)->linewidth, 0.1);
    // The glyph's taller side spans the design square.
    double lo = 1e9;
    double hi = -1e9;
    // A marker's y is a point count and must not be taken for a height.
    for (const xyrec& p : a.getitem(0)->xy)
        if (p.x != -999) {
            lo = std::min(lo, p.y);
            hi = std::max(hi, p.y);
        }
    EXPECT_NEAR(lo, -100, 1e-6);
    EXPECT_NEAR(hi, 100, 1e-6);
}

// Each glyph made into a symbol and drawn filled 400 pixels high agrees with ImageMagick's
// rendering of the same glyph (Arial's twin) trimmed to its ink and scaled into the same box.
TEST_F(SymbolManager, FontSymbolsMatchImageMagicksGlyphs) {
    const std::string font = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
    ASSERT_TRUE(std::filesystem::exists(font));
    for (const char ch : {'A', 'i', '8', 'g'}) {
        SCOPED_TRACE(ch);
        std::unique_ptr<TgobArray> d =
            TsymManage::LoadChar(static_cast<char32_t>(ch), "Arial", false, false);
        ASSERT_NE(d, nullptr);
        TsymbolElements sym;
        sym.setdef("1000001=" + TsymManage::saveg(*d, "g"));
        TcanvasBitmap ours(400, 400);
        ours.fill(0xFFFFFF);
        TmicroSymbols set;
        set.DrawSymbol(ours.canvas(), 200, 200, 400, 1, 0, 0, 0.0, &sym);

        const std::string out = folder() + "glyph.pgm";
        // The trim cuts the page to the ink, the resize keeps the proportions, and the centred
        // extent pads the shorter side to 400. Without compression the file is plain text (P2),
        // which the stream reads below rely on.
        const std::string cmd = std::string("convert -size 1600x1600 xc:white -font '") + font +
                                "' -pointsize 1000 -fill black -annotate +300+1200 '" + ch +
                                "' -trim +repage -resize 400x400 -background white -gravity "
                                "center -extent 400x400 -colorspace Gray -compress none '" +
                                out + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(out);
        std::string magic;
        int32_t w = 0;
        int32_t h = 0;
        int32_t maxv = 0;
        in >> magic >> w >> h >> maxv;
        ASSERT_EQ(magic, "P2");
        ASSERT_EQ(w, 400);
        ASSERT_EQ(h, 400);
        int32_t agree = 0;
        int32_t inkedTheirs = 0;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                int32_t v = 0;
                in >> v;
                const bool theirs = v < maxv / 2;
                const int32_t p = ours.bitmap().pixel(x, y);
                const bool mine = (p & 0xFF) < 128;
                inkedTheirs += theirs ? 1 : 0;
                agree += theirs == mine ? 1 : 0;
            }
        // Two blank images would agree everywhere, so a minimum of ink is required first.
        EXPECT_GT(inkedTheirs, 4000);
        // The bound is 155200 of 160000 pixels, which leaves room for 4800 to differ, such as
        // those along smoothed edges.
        EXPECT_GE(agree, 400 * 400 * 97 / 100);
    }
}

TEST_F(SymbolManager, ExportReadsBackAndImportReplacesTheSameCodeInPlace) {
    names({"one", "two; not cut"});
    library->getItem(1)->name = "two";
    // Setting the name changes only the symbol object; update() carries it into the definition
    // text in library->list, which is compared with the export below.
    library->update(library->getItem(1));
    const std::string file = folder() + "out.symbols";
    ASSERT_TRUE(sm->exportFile(file));
    // Python's configparser reads the [symbols] section with the same definitions.
    const std::string script = folder() + "read.py";
    {
        // The inner block closes the script, and so flushes it, before Python is started.
        std::ofstream py(script);
        py << "import configparser,sys\n"
              "c=configparser.RawConfigParser(strict=False)\n"
              "c.optionxform=str\n"
              "c.read(sys.argv[1],encoding='utf-8')\n"
              "for k,v in c.items('symbols'):\n"
              "  print(k+'='+v)\n";
    }
    FILE* p = popen(("python3 '" + script + "' '" + file + "'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    // A line longer than the buffer arrives in pieces, which joining them restores.
    while (fgets(buf, sizeof buf, p) != nullptr)
        out += buf;
    EXPECT_EQ(pclose(p), 0);
    std::string expect;
    for (int32_t i = 0; i < library->getcount(); ++i)
        expect += library->list[i] + "\n";
    EXPECT_EQ(out, expect);
    // A file that cannot be written is no success.
    EXPECT_FALSE(sm->exportFile(folder() + "no such folder/out.symbols"));
    // Our own reader agrees.
    TcustomSymbols back(file);
    ASSERT_EQ(back.getcount(), 2);
    EXPECT_EQ(back.list[0], library->list[0]);

    // An import holding symbol "one" under its code, changed, and a new symbol.
    const int32_t code = library->getItem(0)->code;
    {
        TcustomSymbols other(std::string{});
        TsymbolElements changed;
        changed.setdef(std::to_string(code) + "=ONE;circle,0.00,0.00,50.00,255:255,0");
        // The shared code, not the name, makes this symbol a replacement for "one".
        changed.code = code;
        other.add(changed);
        other.add(std::string("three"));
        ASSERT_TRUE(other.saveToFile(folder() + "in.symbols"));
    }
    sm->importFile(folder() + "in.symbols");
    ASSERT_EQ(sm->listBox2->count(), 2);
    sm->listBox2->setSelected(0, true);
    sm->listBox2->setSelected(1, true);
    // Copying takes over the rows selected in listBox2: "ONE" replaces row 0 because its code is
    // already there, "three" has no counterpart and is appended, and "two" stays untouched.
    sm->doclick(sm->copyBut);
    EXPECT_EQ(rows(), "ONE,two,three");
    EXPECT_EQ(library->getItem(0)->code, code);
    EXPECT_EQ(library->getItem(0)->getcount(), 1);
}

} // namespace
} // namespace qv::test::TsymManage_test
