/*
 * Writes drawings to disk and reads them back through several readers: one that decodes objects on
 * demand, one that walks the file in order, one that gives geometry only and one that gives
 * settings and columns. Most tests build an array in memory, write it, open the file and compare;
 * some first cut, pad, patch or replace its bytes. Expected values depend on the reader, because
 * line breaks and justifications are mapped by one and handed over as stored by another. The
 * custom symbols sit in a slot shared with the code under test, so the fixture fills it before a
 * test and empties it afterwards.
 */
#include "DraFixture.h"

#include "foundation/TQVini.h"
#include "objects/TdraRecords.h"
#include "objects/TfastDra.h"
#include "objects/TfileImage.h"
#include "objects/TreadDra2.h"
#include "objects/TreadDraIni.h"
#include "objects/TveryFastDra.h"
#include "objects/TwriteDra.h"
#include "objects/r_Dra.h"
#include "objects/r_DraFile.h"
#include "storage/Tcolumns.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <utility>

namespace qv::test::TreadDra2_test {
namespace {

class ReadDra : public DraFixture {
protected:
    void SetUp() override {
        DraFixture::SetUp();
        auto own = TcustomSymbols::createEmpty();
        // The pointer is taken before ownership moves to the shared slot below. It is borrowed,
        // and good only until the slot is set again.
        library = own.get();
        // The drawing made by fill refers to 1000007 and to nothing numbered 1000008, so a writer
        // that stored the whole library instead of the symbols in use would show up as a second
        // entry.
        for (const char* line : {"1000007=Star;circle,0.00,0.00,5.00,1:1,2.50",
                                 "1000008=Unused;circle,0.00,0.00,9.00,1:1,2.50"}) {
            TsymbolElements sy;
            sy.setdef(line);
            library->add(sy);
        }
        r_Dra::setCustomSymbols(std::move(own));
    }
    void TearDown() override {
        // Emptying the slot here keeps one test's symbols from reaching the next; `library` must
        // not be used after this.
        r_Dra::setCustomSymbols(nullptr);
        DraFixture::TearDown();
    }

    // Every writable kind, with values of every column type, style pairs, a custom symbol in
    // use, a symbol of its own, notes, category and an attached file.
    void fill(TgobArray& g) {
        // Column k takes values[k] below, so the two lists must stay equal in length and order.
        // The last column, at index 7, therefore has type 11, which the settings check relies on.
        const uint32_t types[] = {1, 2, 3, 4, 5, 6, 9, 11};
        for (uint32_t t : types)
            g.addColumn("c" + std::to_string(t), "", t);
        const std::vector<std::string> values = {
            "text, with comma", "12", "3.25", "-7", "1", "1e3", "2024-02-29", "2024-02-29 13:45"};
        // Only column 0 differs between objects: shift 1 stores "text, with comma1" and shift 2
        // "text, with comma2". A row attached to the wrong object is caught there, as the other
        // seven values are the same for all.
        const auto setValues = [&](Tgob* o, int shift) {
            for (std::size_t k = 0; k < values.size(); ++k)
                o->setRawValue(static_cast<int32_t>(k),
                               k == 0 ? values[k] + std::to_string(shift) : values[k]);
        };
        Tgob* p = g.addPoint(100.25, 200.5);
        // UTF-8 for an accented letter and the euro sign; the second lies outside Latin-1, so text
        // squeezed into one byte per character would not survive.
        p->fcaption = "Caf\xC3\xA9 \xE2\x82\xAC";
        p->fid = "P-1";
        // The 1000007 in the first pair is what makes the writer carry that library symbol into
        // the file.
        p->microstyle = {{8113, 1000007}, {3, 4}};
        p->labelx = 101.5;
        p->labely = 202.75;
        p->labelJustify = 2;
        p->labelFactor = 1.5;
        p->labelRotation = 12.5;
        p->notes = "a note";
        p->category = "cat \xC5\xB5";
        // A symbol held by the object itself. Its number is not in the library, and it must come
        // back with the object without being listed in the file's symbols section.
        p->symbolElements = std::make_shared<TsymbolElements>();
        p->symbolElements->setdef("1000099=Own;circle,0.00,0.00,5.00,1:1,2.50");
        p->attachments = std::make_unique<plat::TStringList>();
        // The explicit length of 10 keeps the zero byte, at which a plain literal would end after
        // four characters. The name on disk, photo.jpg, differs from the name in the TfileImage,
        // so the check on the name shows which of the two was stored.
        p->attachments->addObject(home->writeFile("photo.jpg", std::string("JPEG\0bytes", 10)),
                                  new TfileImage("holiday photo.jpg", 10));
        setValues(p, 1);

        // The carriage return in this caption separates the readers: on-demand reading gives
        // "line|two", sequential reading gives the caption unchanged.
        Tgob* l = g.add(obLine, Txyvalues{{0, 0}, {10.5, -3.25}, {20, 7}});
        l->fcaption = "line\rtwo";
        l->styleNumber = 10012;
        l->tipx = 40;
        l->z = 3.5;
        setValues(l, 2);

        // Two rings, each closed by repeating its first point. Both the split into parts and the
        // closing points must survive, since xy is compared whole.
        Tgob* poly = g.add(obPolygon, TpolyXyValues{{{0, 0}, {0, 9}, {9, 9}, {9, 0}, {0, 0}},
                                                    {{2, 2}, {3, 3}, {4, 2}, {2, 2}}});
        poly->microstyle = {{4113, 1000007}};
        poly->parentuid = 5;
        poly->justifyFlags = 3;
        setValues(poly, 3);

        // Parts of two and three points, so a reader that assumed equal parts would misplace a
        // point.
        Tgob* ml = g.add(obMultiline, TpolyXyValues{{{1, 1}, {2, 2}}, {{5, 5}, {6, 6}, {7, 5}}});
        ml->tipType = 2;
        ml->symbolMultiply = 250;
        setValues(ml, 4);

        Tgob* t = g.add(obText, Txyvalues{{50, 60}});
        t->fcaption = "Text";
        t->styleNumber = 30300;
        t->textheight = 13;
        t->textrotation = 45.5;
        t->labelJustify = 1;
        setValues(t, 5);
        // Ends up in the settings as "highest id", read back there as the text "42".
        g.highestDataId = 42;
        g.fileList->addObject(home->writeFile("legend.txt", "key: roads"),
                              new TfileImage("legend.txt", 10));
    }

    // Field by field; the reader's rules for justification are compared where they apply.
    static void expectSame(const Tgob& a, const Tgob& b, bool fast) {
        // Here a is the object as written and b the one read; fast means that b came from the
        // sequential reader, which is held to slightly different rules.
        SCOPED_TRACE("object " + std::to_string(a.index) + (fast ? " fast" : ""));
        EXPECT_EQ(b.fobtype, a.fobtype);
        Txyvalues flat;
        TpolyXyValues want = a.xy;
        EXPECT_EQ(b.xy, want);
        // Only one caption from fill holds a line break, so the single replacement is spelled out
        // here rather than computed.
        EXPECT_EQ(b.fcaption,
                  fast ? a.fcaption : (a.fcaption == "line\rtwo" ? "line|two" : a.fcaption.str()));
        EXPECT_EQ(b.fid, a.fid.empty() ? std::string() : a.fid);
        EXPECT_EQ(b.styleNumber, a.styleNumber);
        EXPECT_EQ(b.dataid, a.dataid);
        EXPECT_EQ(b.microstyle, a.microstyle);
        EXPECT_EQ(b.notes, a.notes);
        EXPECT_EQ(b.category, a.category);
        EXPECT_DOUBLE_EQ(b.z, a.z);
        EXPECT_DOUBLE_EQ(b.tipx, a.tipx);
        EXPECT_EQ(b.tipType, a.tipType);
        EXPECT_EQ(b.justifyFlags, a.justifyFlags);
        EXPECT_EQ(b.fHjustify, a.fHjustify);
        EXPECT_EQ(b.fVjustify, a.fVjustify);
        // These three fields are compared for the on-demand and whole reads only; nothing is
        // claimed about them for the sequential reader.
        if (!fast) {
            EXPECT_EQ(b.uid, a.uid);
            EXPECT_EQ(b.parentuid, a.parentuid);
            EXPECT_EQ(b.symbolMultiply, a.symbolMultiply);
        }
        EXPECT_DOUBLE_EQ(b.textrotation, a.textrotation);
        // A text's height gets an absolute tolerance of 1e-9, wider than the few last-place units
        // EXPECT_DOUBLE_EQ allows at a height of 13. Label position, rotation and factor are
        // compared for the other kinds only.
        if (a.fobtype == obText) {
            EXPECT_NEAR(b.textheight, a.textheight, 1e-9);
            EXPECT_EQ(b.labelJustify, a.labelJustify);
        } else {
            EXPECT_DOUBLE_EQ(b.labelx, a.labelx);
            EXPECT_DOUBLE_EQ(b.labely, a.labely);
            EXPECT_DOUBLE_EQ(b.labelRotation, a.labelRotation);
            EXPECT_DOUBLE_EQ(b.labelFactor, a.labelFactor);
            EXPECT_EQ(b.labelJustify, a.labelJustify);
        }
        // A failed ASSERT leaves this helper only; the calling test carries on with its next
        // object.
        ASSERT_TRUE(a.fdataList && b.fdataList);
        EXPECT_EQ(b.fdataList->count(), a.fdataList->count());
        // The count check above does not stop on failure, so the shorter list sets the limit and
        // neither is read past its end.
        for (int k = 0; k < std::min(a.fdataList->count(), b.fdataList->count()); ++k)
            EXPECT_EQ((*b.fdataList)[k], (*a.fdataList)[k]);
        EXPECT_EQ(b.symbolElements != nullptr, a.symbolElements != nullptr);
        if (a.symbolElements && b.symbolElements) {
            EXPECT_EQ(b.symbolElements->getdef(), a.symbolElements->getdef());
        }
    }

    // A reader hands an attachment back as a list entry whose string is the path of a file with
    // the contents, and whose object carries the original name. The ASSERTs come first because the
    // later lines dereference what they check.
    static void expectAttachment(const Tgob& b) {
        ASSERT_TRUE(b.attachments);
        ASSERT_EQ(b.attachments->count(), 1);
        const auto* image = dynamic_cast<const TfileImage*>(b.attachments->objects(0));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->name, "holiday photo.jpg");
        EXPECT_EQ(fileBytes((*b.attachments)[0]),
                  Bytes({'J', 'P', 'E', 'G', 0, 'b', 'y', 't', 'e', 's'}));
    }

    // A failed write is reported but the path is still returned, so the caller's Open is likely to
    // fail as well. Equal names give equal paths: a test that needs two drawings at once must pass
    // a name for one of them.
    std::string written(TgobArray& g, const std::string& name = "rich.dra") {
        TwriteDra w;
        EXPECT_TRUE(w.write(g, path(name)));
        return path(name);
    }

    // The library in the shared slot (the slot owns it).
    TcustomSymbols* library = nullptr;
};

TEST_F(ReadDra, EveryReaderGivesBackWhatWasWritten) {
    TgobArray g;
    fill(g);
    const std::string file = written(g);
    // The file carries exactly the custom symbols its objects use.
    {
        TreadDraIni ini;
        ini.setname(file);
        ASSERT_TRUE(ini.fini);
        const plat::TStringList* symbols = ini.fini->getSection("symbols");
        ASSERT_NE(symbols, nullptr);
        ASSERT_EQ(symbols->count(), 1);
        EXPECT_EQ((*symbols)[0], "1000007=Star;circle,0.00,0.00,5.00,1:1,2.50");
        ASSERT_TRUE(ini.fcolumns);
        ASSERT_EQ(ini.fcolumns->getcount(), 8);
        EXPECT_EQ(ini.fcolumns->getitem(7)->fttype, 11u);
        EXPECT_EQ(ini.fini->readString("settings", "highest id", ""), "42");
    }
    // Lazily and by Read.
    {
        // getOb is called once per index here, so each comparison covers an object decoded on its
        // own from the open file.
        TreadDra2 r;
        ASSERT_TRUE(r.Open(file));
        ASSERT_EQ(r.getcnt(), g.getcount());
        for (int32_t i = 0; i < g.getcount(); ++i)
            expectSame(*g.getItem(i), *r.getOb(i), false);
        expectAttachment(*r.getOb(0));
        ASSERT_EQ(r.g->fileList->count(), 1);
        const auto* legend = dynamic_cast<const TfileImage*>(r.g->fileList->objects(0));
        ASSERT_NE(legend, nullptr);
        EXPECT_EQ(legend->name, "legend.txt");
        EXPECT_EQ(fileBytes((*r.g->fileList)[0]),
                  Bytes({'k', 'e', 'y', ':', ' ', 'r', 'o', 'a', 'd', 's'}));
        ASSERT_NE(r.fcolumns, nullptr);
        EXPECT_EQ(r.fcolumns->getcount(), 8);
        TgobArray copy;
        // Read fills an array supplied by the caller, where Open fills the reader's own r.g; both
        // must give the same objects.
        TreadDra2 reader;
        ASSERT_TRUE(reader.Read(copy, file));
        ASSERT_EQ(copy.getcount(), g.getcount());
        for (int32_t i = 0; i < g.getcount(); ++i)
            expectSame(*g.getItem(i), *copy.getItem(i), false);
        expectAttachment(*copy.getItem(0));
        EXPECT_EQ(copy.getColumns().getcount(), 8);
        // Read whole as a layer opens it, the records freed behind each object as it decodes.
        TgobArray whole;
        ASSERT_TRUE(r_Dra::ReadDra(whole, file));
        ASSERT_EQ(whole.getcount(), g.getcount());
        for (int32_t i = 0; i < g.getcount(); ++i)
            expectSame(*g.getItem(i), *whole.getItem(i), false);
        expectAttachment(*whole.getItem(0));
        EXPECT_EQ(whole.getColumns().getcount(), 8);
    }
    // Sequentially: the fast reader keeps its own justification rules.
    {
        TfastDra f;
        ASSERT_TRUE(f.Open(file));
        EXPECT_EQ(f.fcolumns->getcount(), 8);
        f.returnToStart();
        // One object is reused for the whole walk, so this loop also notices fields left over from
        // the object before.
        Tgob o;
        int32_t i = 0;
        while (f.getNext(o)) {
            ASSERT_LT(i, g.getcount());
            expectSame(*g.getItem(i), o, true);
            ++i;
        }
        EXPECT_EQ(i, g.getcount());
    }
    {
        TveryFastDra v(file);
        std::vector<int32_t> types;
        while (v.getnext()) {
            types.push_back(v.obType);
            // The geometry reader passes over the text. The text is the last object fill adds, so
            // the position in types still equals the index in g; a text added earlier would shift
            // the later ones.
            const Tgob& a = *g.getItem(static_cast<int32_t>(types.size()) - 1);
            EXPECT_EQ(v.xy, a.xy);
            EXPECT_DOUBLE_EQ(v.ox1, a.x1);
            EXPECT_DOUBLE_EQ(v.oy2, a.y2);
        }
        EXPECT_EQ(types, (std::vector<int32_t>{obPoint, obLine, obPolygon, obMultiline}));
    }
}

TEST_F(ReadDra, AReaderAddsTheDrawingsCustomSymbolsTheLibraryLacks) {
    TgobArray g;
    fill(g);
    const std::string file = written(g);
    // Swapping in an empty library after the file is written means that the symbol can come only
    // from the drawing. The old library goes with the swap, hence the null set next.
    r_Dra::setCustomSymbols(TcustomSymbols::createEmpty());
    library = nullptr;
    TcustomSymbols* other = r_Dra::customSymbols();
    TreadDra2 r;
    ASSERT_TRUE(r.Open(file));
    EXPECT_EQ(other->names.indexOf("1000007"), 0);
    EXPECT_EQ(other->count(), 1);
    // The symbol is there to draw with, not only listed.
    const TsymbolElements* star = other->find(1000007);
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->name, "Star");
    ASSERT_NE(other->getItem(0), nullptr);
}

TEST_F(ReadDra, CaptionsIdsAndCategoriesKeepEveryCharacter) {
    // `read` is what the caption must come back as. The id and category get the same text but are
    // expected back unchanged, line breaks included; CR LF in a caption gives one bar, not two.
    struct Case {
        const char* name;
        std::string caption, read;
    };
    const std::vector<Case> cases = {
        {"euro sign", "5 \xE2\x82\xAC", "5 \xE2\x82\xAC"},
        {"w circumflex", "Bryn \xC5\xB5", "Bryn \xC5\xB5"},
        {"tab", "a\tb", "a\tb"},
        {"CR", "a\rb", "a|b"},
        {"LF", "a\nb", "a|b"},
        {"CR LF", "a\r\nb", "a|b"},
    };
    TgobArray g;
    for (const Case& c : cases) {
        Tgob* p = g.addPoint(1, 1);
        p->fcaption = c.caption;
        // With 300 characters in front, the id is longer than the 255 a single byte can count. The
        // notes that follow it show that the reader finds its place again after so long a text.
        p->fid = std::string(300, 'i') + c.caption;
        p->category = c.caption;
        p->notes = "after the id";
    }
    // Values of either kind of text, between empty ones.
    const std::vector<std::string> values = {"", "Caf\xC3\xA9 \xE2\x82\xAC", "", "plain", ""};
    // Empty values stand first, in the middle and last, so dropping one would change the count of
    // 5 or shift its neighbours.
    Tgob* v = g.addPoint(2, 2);
    for (const std::string& text : values)
        v->getDataList().add(text);
    const std::string file = written(g);
    TreadDra2 r;
    ASSERT_TRUE(r.Open(file));
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        const Tgob* o = r.getOb(static_cast<int32_t>(k));
        EXPECT_EQ(o->fcaption, cases[k].read);
        EXPECT_EQ(o->fid, std::string(300, 'i') + cases[k].caption);
        EXPECT_EQ(o->category, cases[k].caption);
        EXPECT_EQ(o->notes, "after the id");
    }
    // Six cases take slots 0 to 5, so the object with the values is at slot 6.
    const Tgob* o = r.getOb(static_cast<int32_t>(cases.size()));
    ASSERT_TRUE(o->fdataList);
    ASSERT_EQ(o->fdataList->count(), static_cast<int>(values.size()));
    for (std::size_t k = 0; k < values.size(); ++k)
        EXPECT_EQ((*o->fdataList)[static_cast<int>(k)], values[k]);
}

TEST_F(ReadDra, LazySlotsFollowDeletesMovesAndExchanges) {
    TgobArray g;
    for (int i = 0; i < 10; ++i)
        g.addPoint(i, i)->fcaption = "o" + std::to_string(i);
    const std::string file = written(g);
    TreadDra2 r;
    ASSERT_TRUE(r.Open(file));
    TgobArray& c = *r.g;
    // Slots not yet loaded must take their place in the file along when they move. After the
    // delete the order is o0 o1 o2 o4 to o9, and slot 3 loads o4.
    c.Delete(3); // an unloaded slot
    EXPECT_EQ(r.getOb(3)->fcaption, "o4");
    c.Exchange(0, 8); // o0 <-> o9
    // After the exchange the order is o9 o1 o2 o4 o5 o6 o7 o8 o0; taking o1 out and putting it in
    // at slot 5 gives o9 o2 o4 o5 o6 o1 o7 o8 o0. Just o4 was loaded before these moves.
    c.MoveItem(1, 5); // o1 to slot 5
    std::vector<std::string> got;
    for (int32_t i = 0; i < c.getcount(); ++i)
        got.push_back(r.getOb(i)->fcaption);
    EXPECT_EQ(got,
              (std::vector<std::string>{"o9", "o2", "o4", "o5", "o6", "o1", "o7", "o8", "o0"}));
    // Reading an object twice gives the object read the first time.
    const Tgob* once = r.getOb(2);
    EXPECT_EQ(r.getOb(2), once);
}

TEST_F(ReadDra, OpenTellsAnEmptyDrawingFromOneThatCannotBeRead) {
    TgobArray empty;
    const std::string file = written(empty, "empty.dra");
    TreadDra2 r;
    EXPECT_TRUE(r.Open(file));
    EXPECT_EQ(r.getcnt(), 0);
    // The same reader has just opened a file with success, so this also shows that a failed Open
    // is not covered up by the earlier result.
    EXPECT_FALSE(r.Open(path("missing.dra")));
    EXPECT_FALSE(r.Open(home->writeFile("short.dra", "\xF0\x08\x18")));
}

TEST_F(ReadDra, TheFileClosesAHundredMillisecondsAfterTheLastRead) {
    TgobArray g;
    g.addPoint(1, 1);
    g.addPoint(2, 2);
    TreadDra2 r;
    ASSERT_TRUE(r.Open(written(g)));
    (void)r.getOb(0);
    // The second read comes at 60 ms and the check at 120 ms. Counted from the first read the file
    // would be closed by then; counted from the second, only 60 ms have passed. The last step of
    // 40 brings it to exactly 100.
    hb->advance(60);
    (void)r.getOb(1);
    hb->advance(60);
    EXPECT_TRUE(r.fileOpen());
    hb->advance(40);
    EXPECT_FALSE(r.fileOpen());
    // The test frees the object itself and then clears the slot, which makes it count as unread.
    // With the file closed, the next getOb has to open it again.
    delete r.g->slot(0);
    r.g->putSlot(0, nullptr);
    // An emptied slot reads the file again.
    Tgob* again = r.getOb(0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->xy, (TpolyXyValues{{{1, 1}}}));
}

TEST_F(ReadDra, WritesBackOnlyAWholeUndamagedChangedDrawing) {
    TgobArray g;
    g.addPoint(1, 1)->fcaption = "one";
    g.addPoint(2, 2)->fcaption = "two";
    const std::string file = written(g);
    {
        TreadDra2 r;
        ASSERT_TRUE(r.Open(file));
        r.getOb(1)->fcaption = "changed";
        // Editing an object does not mark the drawing; this call does. The write happens when r
        // goes out of scope, so the end of the block is the save, and "one" must survive although
        // it was never loaded.
        r.g->setChanged(true);
    }
    {
        TreadDra2 r;
        ASSERT_TRUE(r.Open(file));
        EXPECT_EQ(r.getOb(0)->fcaption, "one");
        EXPECT_EQ(r.getOb(1)->fcaption, "changed");
    }
    // A damaged copy (its last records cut away) is never written back.
    Bytes bytes = fileBytes(file);
    const std::string cut = path("cut.dra");
    // The file ends in a 24-byte pointer record, so cutting 30 bytes removes it and 6 bytes of
    // what stands before it. Both points are still found, but the reader reports damage.
    bytes.resize(bytes.size() - 30);
    putBytes(cut, bytes);
    {
        TreadDra2 r;
        ASSERT_TRUE(r.Open(cut));
        EXPECT_TRUE(r.damaged());
        EXPECT_EQ(r.getcnt(), 2);
        r.getOb(0)->fcaption = "lost?";
        r.g->setChanged(true);
    }
    // Compared after the block, once the reader with its changed flag is gone.
    EXPECT_EQ(fileBytes(cut), bytes);
}

// Another program replaces the drawing while the reader rests: the reader reads none of its
// unread objects from the other file and does not write over it; the edits go to a file beside it
// and the user is told once, however the other program put its file there.
TEST_F(ReadDra, AFileReplacedByAnotherProgramIsNeitherReadNorWrittenOver) {
    struct Case {
        const char* name;
        std::function<void(const std::string& file, const Bytes& theirs)> replace;
    };
    const Case cases[] = {
        {"renamed over",
         [](const std::string& file, const Bytes& theirs) {
             // The rename puts a different file under the same name, while the next case changes
             // the contents under it and the last leaves no file at all. The reader has to notice
             // each of the three.
             putBytes(file + ".new", theirs);
             ASSERT_EQ(std::rename((file + ".new").c_str(), file.c_str()), 0);
         }},
        {"rewritten in place",
         [](const std::string& file, const Bytes& theirs) { putBytes(file, theirs); }},
        {"removed",
         [](const std::string& file, const Bytes&) { ASSERT_EQ(std::remove(file.c_str()), 0); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, because exactly one report is expected per replacement.
        reports.clear();
        TgobArray mine;
        for (int i = 0; i < 3; ++i)
            mine.addPoint(i, i)->fcaption = "p" + std::to_string(i);
        // Each case has its own name, shared1.dra and so on, so that an edits file left by one
        // case cannot satisfy the checks of the next.
        const std::string file = written(mine, "shared" + std::to_string(++n) + ".dra");
        TgobArray other;
        other.addPoint(9, 9)->fcaption = "theirs";
        const Bytes theirs = fileBytes(written(other, "theirs.dra"));
        {
            TreadDra2 r;
            ASSERT_TRUE(r.Open(file));
            r.getOb(0)->fcaption = "edited";
            r.g->setChanged(true);
            r.doTimer(nullptr); // the file rests, as 100 ms after the last read
            EXPECT_FALSE(r.fileReplaced());
            c.replace(file, theirs);
            EXPECT_TRUE(r.fileReplaced());
            // Object 1 was not read before the replacement. It may come back as null or with an
            // empty caption, but neither as "p1" nor as "theirs".
            const Tgob* unread = r.getOb(1);
            EXPECT_TRUE(!unread || unread->fcaption.empty()) << unread->fcaption;
            // The refused save and the end of the block, with the changed flag still set, are two
            // chances to keep the edits. Only one "(edits)" file and one report may result, which
            // the checks below count.
            EXPECT_FALSE(r.SaveTo(file));
        }
        // A removed file must not be created again by the reader.
        if (std::string(c.name) == "removed")
            EXPECT_FALSE(std::filesystem::exists(file));
        else
            EXPECT_EQ(fileBytes(file), theirs);
        // Drops the four characters of ".dra": shared1.dra gives "shared1 (edits).dra".
        const std::string beside = file.substr(0, file.size() - 4) + " (edits).dra";
        TreadDra2 kept;
        ASSERT_TRUE(kept.Open(beside));
        // Only the object read before the replacement is certain to be in the copy, so the count
        // is a lower bound.
        ASSERT_GE(kept.getcnt(), 1);
        EXPECT_EQ(kept.getOb(0)->fcaption, "edited");
        EXPECT_FALSE(std::filesystem::exists(file.substr(0, file.size() - 4) + " (edits 2).dra"));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find(file), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find(beside), std::string::npos) << reports[0];
    }
}

TEST_F(ReadDra, SaveToKeepsTheObjectsAndReplacesItsOwnFileWhole) {
    TgobArray g;
    for (int i = 0; i < 4; ++i)
        g.addPoint(i, i)->fcaption = "p" + std::to_string(i);
    const std::string file = written(g);
    TreadDra2 r;
    ASSERT_TRUE(r.Open(file));
    Tgob* held = r.getOb(2);
    held->fcaption = "edited";
    // The slots are now p1, the edited object and p3, so the pointer taken at slot 2 must be found
    // at slot 1 after the save.
    r.g->Delete(0);
    ASSERT_TRUE(r.SaveTo(file));
    EXPECT_EQ(r.getOb(1), held);
    EXPECT_EQ(held->fcaption, "edited");
    TreadDra2 check;
    ASSERT_TRUE(check.Open(file));
    ASSERT_EQ(check.getcnt(), 3);
    EXPECT_EQ(check.getOb(1)->fcaption, "edited");
    // A slot emptied after the save reads its own record of the new file.
    delete r.g->slot(2);
    r.g->putSlot(2, nullptr);
    Tgob* again = r.getOb(2);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->fcaption, "p3");
}

// A file padded to an exact size by an unknown record after its objects.
std::string padded(const std::string& source, const std::string& target, int64_t size) {
    Bytes b = fileBytes(source);
    // The target size must exceed the source by at least 6 bytes, the part of the record filled in
    // below. A source of 1000 bytes padded to 10000001 gets a record of 9999001.
    const auto pad = static_cast<int32_t>(size - static_cast<int64_t>(b.size()));
    Bytes rec(static_cast<std::size_t>(pad), 0);
    rec[0] = 0xF0;
    rec[1] = 99;
    // The length at offset 2 counts the whole record, header included, so a reader can step over a
    // kind it does not know.
    dra::putI32(rec.data() + 2, pad);
    b.insert(b.end(), rec.begin(), rec.end());
    putBytes(target, b);
    return target;
}

TEST_F(ReadDra, LargeFilesOpenedWithAViewIndexOnlyWhatTouchesIt) {
    TgobArray g;
    g.addPoint(10, 10)->fcaption = "in";
    g.addPoint(900, 900)->fcaption = "out";
    // This point lies inside the view ending at -5.005, but by only 0.004. A box kept in
    // hundredths may put it at -5.00, just outside, unless the box is widened.
    g.addPoint(-5.009, -7.009)->fcaption = "west edge";
    const std::string file = written(g);
    struct Case {
        const char* name;
        int64_t size;
        double vx1, vy1, vx2, vy2;
        int32_t count;
        bool clipped;
    };
    // The sizes lie on either side of ten million bytes: below it the view is ignored and all
    // three points are indexed. Above it, clipping is reported only when something was left out,
    // so a view that holds everything still gives false.
    const std::vector<Case> cases = {
        {"small file", 9999999, 0, 0, 20, 20, 3, false},
        {"large file", 10000001, 0, 0, 20, 20, 1, true},
        {"large file, view holds it all", 10000001, -100, -100, 1000, 1000, 3, false},
        {"large file, west edge", 10000001, -6, -8, -5.005, -7.005, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string big = padded(file, path("big.dra"), c.size);
        {
            TreadDra2 r;
            ASSERT_TRUE(r.Open(big, c.vx1, c.vy1, c.vx2, c.vy2));
            EXPECT_EQ(r.getcnt(), c.count);
            EXPECT_EQ(r.fclipping, c.clipped);
            if (c.clipped) {
                EXPECT_FALSE(r.SaveTo(path("partial.dra")));
                EXPECT_TRUE(logged("cannot be saved"));
                // A clipped array lacks some of the drawing, and writing it back would lose the
                // rest. The size is checked after the block for that reason.
                r.g->setChanged(true); // and it is not written back either
            }
        }
        EXPECT_EQ(static_cast<int64_t>(fileBytes(big).size()), c.size);
    }
    // The widened box also serves inView and the fast reader's box scan.
    TreadDra2 r;
    ASSERT_TRUE(r.Open(file));
    // Index 2 is the point at the west edge and index 1 the one at 900, 900.
    EXPECT_TRUE(r.inView(2, -6, -8, -5.005, -7.005));
    EXPECT_FALSE(r.inView(1, -6, -8, -5.005, -7.005));
    TfastDra f;
    ASSERT_TRUE(f.Open(file));
    Tgob o;
    ASSERT_TRUE(f.getNext(o, -6, -8, -5.005, -7.005));
    EXPECT_EQ(o.fcaption, "west edge");
}

// The index of a large file opened with a view settles most boxes by a test in stored
// hundredths and only those near the view by the widened box: together they must keep exactly
// the objects that the widened box keeps, on every side of views at any scale.
TEST_F(ReadDra, AViewKeepsExactlyTheObjectsItsWidenedBoxMeets) {
    TgobArray g;
    // The offsets crowd around one and two hundredths on both sides of an edge, where rounding
    // decides whether a point is kept. With 4 edges and 3 points for each offset, the drawing has
    // 192 points.
    const double offsets[] = {-0.5, -0.031, -0.021, -0.02,  -0.011, -0.0101, -0.01, -0.009,
                              0,    0.009,  0.01,   0.0101, 0.011,  0.02,    0.021, 0.5};
    const double edges[] = {-1234.56, 0, 20, 98765.43};
    for (const double e : edges)
        for (const double d : offsets) {
            // The three points vary x alone, y alone and both, so that sides and corners of a view
            // are tried.
            g.addPoint(e + d, 5);
            g.addPoint(5, e + d);
            g.addPoint(e + d, e + d);
        }
    const std::string big = padded(written(g), path("edges.dra"), 10000001);
    TreadDra2 whole;
    // Opened without a view, this reader indexes all the points, and its inView gives the expected
    // answer for each view below.
    ASSERT_TRUE(whole.Open(big));
    const int32_t n = whole.getcnt();
    for (std::size_t a = 0; a < std::size(edges); ++a)
        for (std::size_t b = a + 1; b < std::size(edges); ++b) {
            // The edges are in ascending order, so v1 is below v2 in each of the six square views.
            const double v1 = edges[a], v2 = edges[b];
            SCOPED_TRACE(std::to_string(v1) + " to " + std::to_string(v2));
            std::vector<std::pair<double, double>> expected;
            for (int32_t i = 0; i < n; ++i)
                if (whole.inView(i, v1, v1, v2, v2))
                    expected.emplace_back(whole.getOb(i)->xy[0][0].x, whole.getOb(i)->xy[0][0].y);
            TreadDra2 r;
            ASSERT_TRUE(r.Open(big, v1, v1, v2, v2));
            ASSERT_TRUE(r.fclipping);
            std::vector<std::pair<double, double>> kept;
            for (int32_t i = 0; i < r.getcnt(); ++i)
                kept.emplace_back(r.getOb(i)->xy[0][0].x, r.getOb(i)->xy[0][0].y);
            // Both lists follow the order of the file, so they can be compared element by element.
            // The check that follows keeps two empty lists from passing as a match.
            EXPECT_EQ(kept, expected);
            EXPECT_FALSE(kept.empty());
        }
}

TEST_F(ReadDra, FastReaderFiltersFromTheIndexAndRestsAtTheEnd) {
    TgobArray g;
    g.addPoint(1, 1)->styleNumber = 6;
    g.addPoint(2, 2)->styleNumber = 5;
    const std::string file = written(g);
    TfastDra f;
    ASSERT_TRUE(f.Open(file));
    Tgob o;
    f.returnToStart();
    // The box meets neither point, so the scan ends without giving an object and the reader is at
    // rest.
    EXPECT_FALSE(f.getNext(o, 500, 500, 600, 600));
    EXPECT_TRUE(f.resting());
    f.returnToStart();
    EXPECT_FALSE(f.resting());
    // The last list holds the style numbers wanted: the first point, with style 6, is skipped and
    // the second is returned. Unlike the scan above, this one gave an object, and at its end the
    // reader is not yet resting.
    ASSERT_TRUE(f.getNext(o, 0, 0, 0, 100, 100, {}, {5}));
    EXPECT_EQ(o.styleNumber, 5);
    EXPECT_FALSE(f.getNext(o, 0, 0, 0, 100, 100, {}, {5}));
    EXPECT_FALSE(f.resting());
}

TEST_F(ReadDra, TheFastReadersObjectKeepsNothingOfThePreviousObject) {
    TgobArray g;
    Tgob* p = g.addPoint(1, 1);
    p->labelx = 5;
    p->labely = 6;
    p->notes = "point notes";
    p->fid = "P";
    // The text sets no label position, notes or id. Since o is passed to both calls, any of these
    // still filled would be left over from the point.
    g.add(obText, Txyvalues{{2, 2}})->fcaption = "t";
    TfastDra f;
    ASSERT_TRUE(f.Open(written(g)));
    Tgob o;
    ASSERT_TRUE(f.getNext(o));
    EXPECT_EQ(o.labelx, 5);
    ASSERT_TRUE(f.getNext(o));
    EXPECT_EQ(o.fobtype, obText);
    EXPECT_EQ(o.labelx, 0);
    EXPECT_EQ(o.labely, 0);
    EXPECT_EQ(o.notes, "");
    EXPECT_EQ(o.fid, "");
}

TEST_F(ReadDra, TheGeometryReaderSkipsTextsAndTheSettingsReaderFindsNothingWithoutSettings) {
    TgobArray g;
    g.add(obText, Txyvalues{{1, 1}})->fcaption = "t";
    g.add(obLine, Txyvalues{{0, 0}, {3, 4}});
    const std::string file = written(g);
    TveryFastDra v(file);
    ASSERT_TRUE(v.getnext());
    EXPECT_EQ(v.obType, obLine);
    EXPECT_FALSE(v.getnext());

    Bytes b = fileBytes(file);
    // Without its settings and pointer records.
    const int32_t where = i32At(b, b.size() - 24 + 6);
    b.resize(static_cast<std::size_t>(where));
    putBytes(path("bare.dra"), b);
    TreadDraIni ini;
    ini.setname(path("bare.dra"));
    EXPECT_FALSE(ini.fini);
    EXPECT_FALSE(ini.fcolumns);
}

TEST_F(ReadDra, OlderLayoutsDecodeByTheirOwnRules) {
    TgobArray g;
    Tgob* p = g.addPoint(100, 200);
    p->fcaption = "Old \xC2\xA3";
    p->fid = "ID7";
    Tgob* l = g.add(obLine, Txyvalues{{0, 0}, {5, 5}});
    // A caption of 240 characters puts the line into the long form, whose caption is not read when
    // the file has no version record.
    l->fcaption = std::string(240, 'L');
    l->fid = "line";
    l->labelJustify = 3;
    Tgob* t = g.add(obText, Txyvalues{{7, 7}});
    t->fcaption = "a\rb";
    t->textheight = 6.5;
    const Bytes older = assembled(describe(g, true), home->path());
    putBytes(path("older.dra"), older);
    TreadDra2 r;
    ASSERT_TRUE(r.Open(path("older.dra")));
    EXPECT_EQ(r.draVersion(), 0);
    ASSERT_EQ(r.getcnt(), 3);
    EXPECT_EQ(r.getOb(0)->fcaption, "Old \xC2\xA3");
    EXPECT_EQ(r.getOb(0)->fid, "ID7");
    EXPECT_EQ(r.getOb(1)->fcaption, ""); // long form without a version record: no caption
    // The reader on demand maps the older justification codes, the sequential one returns them as
    // stored: the line gives 32 here and 1000 below, the text 24 here and 100 below.
    EXPECT_EQ(r.getOb(1)->fHjustify, 32);
    EXPECT_EQ(r.getOb(2)->fcaption, "a|b");
    EXPECT_NEAR(r.getOb(2)->textheight, 3.25, 1e-9); // halved below version 5
    EXPECT_EQ(r.getOb(2)->fVjustify, 24);
    TfastDra f;
    ASSERT_TRUE(f.Open(path("older.dra")));
    Tgob o;
    ASSERT_TRUE(f.getNext(o));
    EXPECT_EQ(o.fcaption, ""); // a point whose style byte is 254: no caption for this reader
    ASSERT_TRUE(f.getNext(o));
    EXPECT_EQ(o.fHjustify, 1000);
    ASSERT_TRUE(f.getNext(o));
    EXPECT_EQ(o.fcaption, "a\rb");
    EXPECT_EQ(o.fVjustify, 100);
    // Objects without an attribute record pass a style filter.
    f.returnToStart();
    int32_t passed = 0;
    // The filter asks for style 5, yet all three objects pass, because without an attribute record
    // there is no style to reject them by.
    while (f.getNext(o, 0, -1e6, -1e6, 1e6, 1e6, {}, {5}))
        ++passed;
    EXPECT_EQ(passed, 3);
}

TEST_F(ReadDra, VersionsBelowFiveMapTheirJustifications) {
    struct Case {
        int32_t type, storedH, storedV, h, v;
    };
    // The same stored pair can mean different things by kind: 2 and 500 become 2 and 0 for a
    // point, but 0 and 24 for a text. For a line the vertical 7 passes unchanged beside 1000,
    // while the pairs with 9999 or 3 fall back to 6 and 6.
    const std::vector<Case> cases = {
        {obPoint, 0, 0, 6, 6},       {obPoint, 1, 100, 0, 24}, {obPoint, 2, 500, 2, 0},
        {obLine, 1000, 7, 32, 7},    {obLine, 9999, 0, 6, 6},  {obLine, 3, 0, 6, 6},
        {obText, 1000, 100, 32, 24}, {obText, 2, 500, 0, 24},
    };
    TgobArray g;
    for (const Case& c : cases) {
        Tgob* o = c.type == obLine   ? g.add(obLine, Txyvalues{{0, 0}, {1, 1}})
                  : c.type == obText ? g.add(obText, Txyvalues{{1, 1}})
                                     : g.addPoint(1, 1);
        o->fHjustify = c.storedH;
        o->fVjustify = c.storedV;
        o->labelJustify = 0;
    }
    Bytes b = fileBytes(written(g));
    // The file is written in the current form and only its version byte is changed, so the stored
    // codes stay as set above and the mapping alone differs. The draVersion check confirms that
    // the right byte was hit.
    b[24 + 10] = 4; // version 4
    putBytes(path("v4.dra"), b);
    TreadDra2 r;
    ASSERT_TRUE(r.Open(path("v4.dra")));
    EXPECT_EQ(r.draVersion(), 4);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(r.getOb(static_cast<int32_t>(k))->fHjustify, cases[k].h);
        EXPECT_EQ(r.getOb(static_cast<int32_t>(k))->fVjustify, cases[k].v);
    }
}

} // namespace
} // namespace qv::test::TreadDra2_test
