/*
 * Checks the bytes that TwriteDra puts into a drawing file, and what it leaves behind when a save
 * fails. The tests build a TgobArray in memory, write it into the fixture's folder, and look at
 * raw bytes at fixed offsets or compare whole files. The first object's record starts at byte 48,
 * after two records of 24 bytes; the int32 at offset 2 of a record is its length, which leads on
 * to the attribute record. The later tests save one drawing repeatedly through a TdraLayout, which
 * one writer fills and the next uses to copy unchanged objects.
 */
#include "DraFixture.h"

#include "objects/TdraRecords.h"
#include "objects/TreadDra2.h"
#include "objects/TwriteDra.h"
#include "support/AsUser.h"
#include "support/TimeRatio.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace qv::test::TwriteDra_test {
namespace {

using WriteDra = DraFixture;

// The collection keeps the object, so callers do not delete the pointer; they use it to set
// further fields before the write.
Tgob* point(TgobArray& g, double x, double y, const std::string& caption = "") {
    Tgob* p = g.addPoint(x, y);
    p->fcaption = caption;
    return p;
}

Tgob* line(TgobArray& g, Txyvalues vertices) {
    return g.add(obLine, vertices);
}

// build gets a fresh collection for each case. check runs after the comparison with the assembled
// file, which is an EXPECT, so it also runs when the two files differ.
struct LayoutCase {
    const char* name;
    std::function<void(TgobArray&)> build;
    // Checks of the writer's bytes beyond their equality with the assembled file.
    std::function<void(const Bytes&)> check;
};

// Every case is written by the program's writer and assembled independently by the Python
// script from the same description; the two files must be equal byte for byte.
TEST_F(WriteDra, FilesEqualTheBytesAssembledFromTheFormatRules) {
    // In an object's record, byte 1 is the code, bytes 2 to 5 the length, 6 to 21 the box, and 22
    // to 23 the distance from the end of the 24-byte header to the first vertex. So 48 + 6 is the
    // first object's x1 and 48 + 14 its x2.
    const std::vector<LayoutCase> cases = {
        {.name = "one point A at 100, 200",
         .build = [](TgobArray& g) { point(g, 100, 200, "A"); },
         .check =
             [](const Bytes& b) {
                 EXPECT_EQ(b[24 + 24 + 1], dra::code::point);
                 EXPECT_EQ(i32At(b, 48 + 6), 10000);  // x1 x 100
                 EXPECT_EQ(i32At(b, 48 + 14), 10001); // x2 x 100 + 1
             }},
        {.name = "an empty collection",
         .build = [](TgobArray&) {},
         .check =
             [](const Bytes& b) {
                 // 72 bytes are three headers of 24: the file header at 0, the version at 24 and
                 // the settings at 48. ASSERT stops a shorter file here, before the indexes below
                 // could run past its end.
                 ASSERT_GE(b.size(), 72u);
                 EXPECT_EQ(b[1], dra::code::fileHeader);
                 EXPECT_EQ(b[25], dra::code::version);
                 EXPECT_EQ(b[49], dra::code::settings);
                 const Bytes tail(b.end() - 4, b.end());
                 EXPECT_EQ(tail, (Bytes{0xF0, 0x44, 0xF0, 0x44}));
                 // The last 24 bytes hold a position at their offset 6. With no objects, the
                 // settings follow the version record directly, at 48.
                 EXPECT_EQ(i32At(b, b.size() - 24 + 6), 48); // the settings record's position
             }},
        {.name = "caption of 235 bytes: short form",
         .build = [](TgobArray& g) { point(g, 1, 2, std::string(235, 'c')); },
         .check =
             [](const Bytes& b) {
                 // The length byte is 18 more than the caption: 235 + 18 = 253, the largest count
                 // of the short form, because 254 marks the long one.
                 EXPECT_EQ(b[48 + 35], 253);
                 EXPECT_EQ(b[48 + 36], 254);
             }},
        {.name = "caption of 236 bytes: long form",
         .build = [](TgobArray& g) { point(g, 1, 2, std::string(236, 'c')); },
         .check =
             [](const Bytes& b) {
                 // 236 + 18 = 254 would be taken for the marker. The marker therefore goes into
                 // byte 35, and the count, here also 254, follows as a word in bytes 36 and 37,
                 // low byte first.
                 EXPECT_EQ(b[48 + 35], 254);
                 EXPECT_EQ(b[48 + 36] | b[48 + 37] << 8, 254);
             }},
        {.name = "a line with an empty caption",
         .build =
             [](TgobArray& g) {
                 line(g, {{0, 0}, {10, 10}});
             },
         .check =
             [](const Bytes& b) {
                 // A line has its length byte at 34, where a point has it at 35. The empty caption
                 // gives 0 + 18 = 18, and 18 bytes on from byte 35 is byte 53, the id length.
                 const Bytes block(b.begin() + 48 + 34, b.begin() + 48 + 52);
                 EXPECT_EQ(block, (Bytes{18, 254, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}));
                 EXPECT_EQ(b[48 + 52], 0);
                 EXPECT_EQ(b[48 + 53], 1); // the id length of uid "0"
             }},
        {.name = "a polygon of two rings",
         .build =
             [](TgobArray& g) {
                 g.add(obPolygon, TpolyXyValues{{{0, 0}, {0, 9}, {9, 9}, {9, 0}, {0, 0}},
                                                {{2, 2}, {3, 3}, {4, 2}, {2, 2}}});
             },
         .check =
             [](const Bytes& b) {
                 // The offset in bytes 22 and 23 counts from the end of the 24-byte header. Each
                 // vertex takes 13 bytes, and the last of them is its flag.
                 const auto first =
                     static_cast<std::size_t>(48 + 24 + (b[48 + 22] | b[48 + 23] << 8));
                 std::vector<int> flags;
                 for (std::size_t k = 0; k < 9; ++k)
                     flags.push_back(b[first + 13 * k + 12]);
                 // Five vertices belong to the outer ring and four to the inner one. A ring's
                 // first vertex has 16; its last has 16 too, or 144 = 128 + 16 when another ring
                 // follows. That is how the flat list shows where one ring ends.
                 EXPECT_EQ(flags, (std::vector<int>{16, 0, 0, 0, 144, 16, 0, 0, 16}));
             }},
        {.name = "a point at x = -0.005",
         .build = [](TgobArray& g) { point(g, -0.005, 3); },
         .check =
             [](const Bytes& b) {
                 // -0.005 is -0.5 hundredths and must be stored as 0, not as -1; x2 is then 0 + 1
                 // = 1.
                 EXPECT_EQ(i32At(b, 48 + 6), 0);
                 EXPECT_EQ(i32At(b, 48 + 14), 1);
             }},
        {.name = "a text of style 300",
         .build =
             [](TgobArray& g) {
                 Tgob* t = g.add(obText, Txyvalues{{5, 5}});
                 t->styleNumber = 300;
                 t->fcaption = "T";
                 t->textheight = 13;
                 t->textrotation = 12.25;
             },
         .check =
             [](const Bytes& b) {
                 // 300 does not fit into one byte, and this byte is 0 rather than the low byte 44.
                 // The number itself is in the attribute record, which begins where the object's
                 // record ends.
                 EXPECT_EQ(b[48 + 24], 0);
                 const std::size_t attr = 48 + static_cast<std::size_t>(i32At(b, 48 + 2));
                 EXPECT_EQ(b[attr + 1], dra::code::attributes);
                 // Behind the attribute record's own 24-byte header, the first entry has its tag
                 // at 8 and its value at 12.
                 EXPECT_EQ(i32At(b, attr + 24 + 8), dra::tag::styleNumber);
                 EXPECT_EQ(i32At(b, attr + 24 + 12), 300);
             }},
        {.name = "style number 12345",
         .build = [](TgobArray& g) { point(g, 1, 1)->styleNumber = 12345; },
         .check =
             [](const Bytes& b) {
                 // The object's record keeps the last four digits, 12345 - 10000 = 2345, so the
                 // whole number has to come from the attribute record.
                 EXPECT_EQ(i32At(b, 48 + 26), 2345);
                 const std::size_t attr = 48 + static_cast<std::size_t>(i32At(b, 48 + 2));
                 EXPECT_EQ(i32At(b, attr + 24 + 12), 12345);
             }},
        {.name = "every field set, with values, pairs, notes and category",
         .build =
             [](TgobArray& g) {
                 // This case rests on the comparison with the assembled file alone. Some numbers
                 // fall on a half once scaled, such as 12.345 (1234.5 hundredths) and 33.35 (333.5
                 // tenths), so writer and script must round alike. The empty value and the one
                 // with a line break must keep their places in the list.
                 Tgob* l = line(g, {{-5.5, 7.25}, {1e6, -2.125}, {3, 4}});
                 // The UTF-8 bytes of é, € and ŵ, two, three and two of them. The last letter is
                 // in neither Latin-1 nor Windows-1252, so a conversion to either would lose it.
                 l->fcaption = "Caf\xC3\xA9 \xE2\x82\xAC \xC5\xB5";
                 l->fid = "id-7";
                 l->uid = 77;
                 l->dataid = 9;
                 l->styleNumber = -3;
                 l->labelx = 12.345;
                 l->labely = -0.125;
                 l->labelRotation = 33.35;
                 l->labelJustify = 3;
                 l->labelFactor = 1.25;
                 l->fHjustify = 2;
                 l->fVjustify = 24;
                 l->tipx = 50;
                 l->tipy = -1.5;
                 l->tipType = 3;
                 l->symbolMultiply = 150;
                 l->z = 101.5;
                 l->parentuid = 4;
                 l->justifyFlags = 3;
                 l->getDataList().add("one");
                 l->getDataList().add("two\r\nlines");
                 l->getDataList().add("");
                 l->microstyle = {{7, 8}, {-9, 10}};
                 l->notes = "0123456789";
                 l->category = "roads";
             },
         .check = [](const Bytes&) {}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        TgobArray g;
        c.build(g);
        // Described before the write, because write takes refused objects out of the collection
        // and the script must see what the writer was given.
        const std::string description = describe(g);
        TwriteDra w;
        // The cases share one file name. Going on after a failed save would compare the file of
        // the case before, so ASSERT ends the test.
        ASSERT_TRUE(w.write(g, path("ours.dra")));
        const Bytes ours = fileBytes(path("ours.dra"));
        EXPECT_EQ(ours, assembled(description, home->path()));
        c.check(ours);
    }
}

TEST_F(WriteDra, NotesOfTenCharactersAddTwentyEightBytesToTheAttributeRecord) {
    // The two drawings differ only in their notes, and only the difference of the lengths is
    // checked, so the record's other content cancels out. The record is there even with empty
    // notes, which is why its length can be read in both rounds.
    std::vector<int32_t> lengths;
    for (const char* notes : {"", "0123456789"}) {
        TgobArray g;
        point(g, 1, 1)->notes = notes;
        TwriteDra w;
        ASSERT_TRUE(w.write(g, path("n.dra")));
        const Bytes b = fileBytes(path("n.dra"));
        const std::size_t attr = 48 + static_cast<std::size_t>(i32At(b, 48 + 2));
        lengths.push_back(i32At(b, attr + 2));
    }
    EXPECT_EQ(lengths[1] - lengths[0], 28);
}

TEST_F(WriteDra, RefusesUnusableObjectsRemovesThemAndSaysHowMany) {
    struct Case {
        const char* name;
        std::function<void(TgobArray&)> bad;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Each case adds one object that the format cannot hold beside a good point. In hundredths 3e7
    // becomes 3e9, above the int32 limit of 2147483647. The label at -1e9 gets its line refused
    // although the line's vertices fit.
    const std::vector<Case> cases = {
        {"a line of one vertex",
         [](TgobArray& g) {
             line(g, {{1, 1}});
         }},
        {"a multipolygon",
         [](TgobArray& g) {
             g.add(obMultipolygon, TpolyXyValues{{{0, 0}, {1, 1}, {2, 0}, {0, 0}}});
         }},
        {"a ring of three vertices",
         [](TgobArray& g) {
             // The first ring is valid. The second has three vertices including the closing one,
             // and one such ring is enough to refuse the whole polygon.
             g.add(obPolygon,
                   TpolyXyValues{{{0, 0}, {0, 9}, {9, 9}, {0, 0}}, {{1, 1}, {2, 2}, {1, 1}}});
         }},
        {"a point beyond the int32 hundredths", [](TgobArray& g) { point(g, 3e7, 0); }},
        {"a point at infinity", [inf](TgobArray& g) { point(g, 0, inf); }},
        {"a line with a label out of reach",
         [](TgobArray& g) {
             line(g, {{0, 0}, {1, 1}})->labelx = -1e9;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgobArray g;
        point(g, 10, 20, "kept");
        c.bad(g);
        TwriteDra w;
        // A refused object does not make the save fail: write returns true and rejected holds the
        // count. The object is gone from the caller's collection too, not only from the file.
        EXPECT_TRUE(w.write(g, path("r.dra")));
        EXPECT_EQ(w.rejected, 1);
        ASSERT_EQ(g.getcount(), 1);
        EXPECT_EQ(g.getItem(0)->fcaption, "kept");
        const Bytes b = fileBytes(path("r.dra"));
        EXPECT_EQ(b[22] | b[23] << 8, 1); // object count
    }
}

TEST_F(WriteDra, WritesOnlyTheObjectsInTheRequestedState) {
    // Two of the three points have state 4. writeState puts those two into the file and leaves all
    // three in the collection, unlike write, which removes what it refuses.
    TgobArray g;
    point(g, 1, 1, "a");
    point(g, 2, 2, "b")->state = 4;
    point(g, 3, 3, "c")->state = 4;
    TwriteDra w;
    ASSERT_TRUE(w.writeState(g, path("s.dra"), 4));
    const Bytes b = fileBytes(path("s.dra"));
    EXPECT_EQ(b[22] | b[23] << 8, 2);
    EXPECT_EQ(g.getcount(), 3);
}

TEST_F(WriteDra, KeepsFixedWidthFieldsInsideTheirBytes) {
    // Caption and id are both longer than the record's own fields can count: 70000 does not fit
    // into 16 bits, nor 300 into one byte.
    TgobArray g;
    Tgob* p = point(g, 1, 1, std::string(70000, 'x'));
    p->fid = std::string(300, 'i');
    p->labelFactor = 9.0;        // 900 hundredths: clamped to 255
    p->labelRotation = 400000.0; // beyond int16 tenths: only the low bits are kept
    TwriteDra w;
    ASSERT_TRUE(w.write(g, path("w.dra")));
    const Bytes b = fileBytes(path("w.dra"));
    const int32_t len = i32At(b, 48 + 2);
    const int32_t offset = b[48 + 22] | b[48 + 23] << 8;
    // A caption of this length takes the long form, so the count is the word at 36, and the id
    // length lies C bytes on from the start of that word.
    const int32_t C = b[48 + 36] | b[48 + 37] << 8;
    EXPECT_LT(C, 65536);
    EXPECT_EQ(b[48 + 36 + static_cast<std::size_t>(C)],
              255);                        // the id length byte: capped at 255 bytes
    EXPECT_EQ(offset, len - 24 - 13 - 13); // the one vertex slot and the label block follow
    EXPECT_EQ(b[48 + static_cast<std::size_t>(len) - 2], 255);
    // The offset lies above 32767: readers take it unsigned, and the whole caption and id come
    // back from the attribute record.
    ASSERT_GT(offset, 32767);
    TreadDra2 r;
    ASSERT_TRUE(r.Open(path("w.dra")));
    const Tgob* o = r.getOb(0);
    EXPECT_EQ(o->xy, (TpolyXyValues{{{1, 1}}}));
    EXPECT_EQ(o->fcaption, std::string(70000, 'x'));
    EXPECT_EQ(o->fid, std::string(300, 'i'));
    // Caption and id come back whole, but the factor stays clamped: 255 hundredths, not the 9.0
    // that was set.
    EXPECT_DOUBLE_EQ(o->labelFactor, 2.55);
}

TEST_F(WriteDra, AFailedSaveKeepsTheOldFileAndSaysSo) {
    // A folder the user may read but not write: the old drawing must stay as it was.
    const std::string folder = path("locked/");
    ::mkdir(folder.c_str(), 0755);
    TgobArray old;
    point(old, 1, 1, "old");
    TwriteDra w;
    ASSERT_TRUE(w.write(old, folder + "d.dra"));
    const Bytes before = fileBytes(folder + "d.dra");
    // The order matters: the drawing is written while the folder is still writable, and the folder
    // is closed only afterwards. The chmod below takes write permission from the folder, not from
    // the file, so the test also fails a writer that overwrites the old drawing in place.
    giveTreeToUnprivileged(home->path());
    ::chmod(folder.c_str(), 0555);
    // Permission bits do not stop root, so the saves run as an unprivileged user. The lambda gives
    // back the first thing that went wrong as text, or an empty string, and the test checks it at
    // the end.
    const std::string failure = runUnprivileged([&]() -> std::string {
        TgobArray g;
        point(g, 5, 5, "new");
        TwriteDra writer;
        if (writer.write(g, folder + "d.dra"))
            return "the save into a read-only folder reported success";
        if (fileBytes(folder + "d.dra") != before)
            return "the old drawing changed";
        // The lazy reader writing back onto its own file fails the same way and keeps its
        // objects.
        TreadDra2 r;
        if (!r.Open(folder + "d.dra"))
            return "the drawing could not be opened";
        Tgob* o = r.getOb(0);
        o->fcaption = "edited";
        if (r.SaveTo(folder + "d.dra"))
            return "SaveTo into a read-only folder reported success";
        if (fileBytes(folder + "d.dra") != before)
            return "SaveTo changed the old drawing";
        // The pointer itself is compared: the collection must still hold the same object with the
        // edit in it, not one read again from the file.
        if (r.getOb(0) != o || o->fcaption != "edited")
            return "SaveTo lost the collection's object";
        // Clears the changed mark before the reader goes out of scope, as the edit is not to be
        // saved.
        r.g->setChanged(false);
        return {};
    });
    ::chmod(folder.c_str(), 0755);
    // Checked after the folder is writable again, so its files can be deleted whatever the
    // outcome.
    EXPECT_EQ(failure, "");
}

TEST_F(WriteDra, AnAbortedStreamRemovesTheIncompleteFileAndReportsFailure) {
    TgobArray old;
    point(old, 1, 1, "old");
    TwriteDra w;
    ASSERT_TRUE(w.write(old, path("a.dra")));
    const Bytes before = fileBytes(path("a.dra"));

    TgobArray g;
    Tgob* p = point(g, 2, 2, "attached");
    p->attachments = std::make_unique<plat::TStringList>();
    p->attachments->add(path("missing-file.bin"));
    TwriteDra s;
    // The stream is started on the name of an existing drawing. That file must keep its bytes when
    // the stream ends in failure, which the last comparison checks.
    ASSERT_TRUE(s.start(path("a.dra")));
    EXPECT_FALSE(s.writeGob(*p)); // its attachment cannot be read
    EXPECT_TRUE(s.abort);
    EXPECT_EQ(s.obcnt, 0);
    // The abort sticks. A point with nothing wrong with it, the columns and finish are all refused
    // from here on, so a caller who looks only at finish still learns of the failure.
    EXPECT_FALSE(s.writeGob(*g.addPoint(3, 3)));
    EXPECT_FALSE(s.writeColumns(g));
    EXPECT_FALSE(s.finish());
    EXPECT_EQ(fileBytes(path("a.dra")), before);
    p->attachments.reset();
}

} // namespace
} // namespace qv::test::TwriteDra_test

namespace qv::test::TwriteDra_test {
namespace {

// Where two files first differ, or "the same".
std::string firstDifference(const Bytes& a, const Bytes& b) {
    // With both ends given, mismatch stops at the end of the shorter file. Only when both sides
    // are at their end are the files equal; a file of 100 bytes that begins one of 120 gives
    // "differ at byte 100 of 100 / 120".
    const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (at.first == a.end() && at.second == b.end())
        return "the same";
    return "differ at byte " + std::to_string(at.first - a.begin()) + " of " +
           std::to_string(a.size()) + " / " + std::to_string(b.size());
}

// A drawing saved again after edits: the objects that did not change are copied from the file
// the last save wrote, and the new file is the same, byte for byte, as a whole save of the
// drawing as it now stands.
TEST_F(WriteDra, ASaveAfterEditsCopiesTheUnchangedAndEqualsAWholeSave) {
    const auto square = [](double x, double y, double side) {
        return Txyvalues{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
    };
    // Gives 14 objects: squares at 0 to 11, the point at 12 and the line at 13. The point lies
    // west of every square but is written after them, so the box that runs along with the writing
    // reaches x = 90 only there.
    const auto fill = [&](TgobArray& g) {
        g.clearObjects();
        for (int k = 0; k < 12; ++k) {
            Tgob* s = g.add(obPolygon, square(100 + 30 * k, 200 + 7 * k, 20));
            s->fcaption = "square " + std::to_string(k);
            s->setRawValue(0, "v" + std::to_string(k));
        }
        point(g, 90, 190, "west");
        line(g, {{105, 205}, {300, 260}})->notes = "a note";
    };
    struct Edit {
        const char* name;
        std::function<void(TgobArray&)> change;
        // Objects left to copy as they stand (all the others are written anew).
        int32_t copies;
    };
    // Moves the second vertex of the first ring. The bounds are held apart from the vertices and
    // must be worked out again after the change.
    const auto moveVertex = [](TgobArray& g, int32_t i, double dy) {
        Tgob* s = g.getItem(i);
        s->xy[0][1].y += dy;
        s->updateBounds(false);
    };
    // The number counts copied objects, whatever their place: 13 of 13 after a deletion, 14 of 15
    // after an addition, and all 14 after an exchange.
    const std::vector<Edit> edits = {
        {"nothing", [](TgobArray&) {}, 14},
        {"an object added", [&](TgobArray& g) { g.add(obPolygon, square(50, 60, 5)); }, 14},
        // The first object held the west of the running box: every attribute record after
        // it takes a new box.
        {"the first object deleted", [](TgobArray& g) { g.Delete(0); }, 13},
        {"an object in the middle deleted", [](TgobArray& g) { g.Delete(6); }, 13},
        {"a vertex moved", [&](TgobArray& g) { moveVertex(g, 4, 3.5); }, 13},
        {"a vertex moved past the running box", [&](TgobArray& g) { moveVertex(g, 0, -500); }, 13},
        {"values and caption changed",
         [](TgobArray& g) {
             // Two different objects change here, one by its value and one by its caption, so 14 -
             // 2 = 12 are left to copy.
             g.getItem(2)->setRawValue(0, "changed, with a comma");
             g.getItem(3)->fcaption = "renamed";
         },
         12},
        {"two objects exchanged", [](TgobArray& g) { g.Exchange(1, 9); }, 14},
        {"a vertex moved and moved back",
         [&](TgobArray& g) {
             // The vertex goes from y = 235 to 237 and back to exactly 235. The object counts as
             // unchanged because its content is compared, not whether it was touched.
             moveVertex(g, 5, 2);
             moveVertex(g, 5, -2);
         },
         14},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        TgobArray g;
        g.addColumn("value", "", 1);
        fill(g);
        TdraLayout layout;
        TwriteDra first;
        first.layout = &layout;
        ASSERT_TRUE(first.write(g, path("d.dra")));
        ASSERT_EQ(layout.places.size(), 14u);
        e.change(g);
        TwriteDra again;
        // The same layout serves both ways: previous tells the writer where the objects lie in the
        // file on disk, and layout takes their places in the new one. The write has to finish
        // reading the old places before they are replaced.
        again.layout = &layout;
        again.previous = &layout;
        ASSERT_TRUE(again.write(g, path("d.dra")));
        EXPECT_EQ(again.copied, e.copies);
        // This writer has no layout, so it writes every object and leaves the places noted for
        // d.dra alone.
        TwriteDra whole;
        ASSERT_TRUE(whole.write(g, path("whole.dra")));
        EXPECT_EQ(firstDifference(fileBytes(path("d.dra")), fileBytes(path("whole.dra"))),
                  "the same");
        // The layout now describes the new file: a third save copies everything.
        TwriteDra third;
        third.layout = &layout;
        third.previous = &layout;
        ASSERT_TRUE(third.write(g, path("d.dra")));
        EXPECT_EQ(third.copied, g.getcount());
        EXPECT_EQ(firstDifference(fileBytes(path("d.dra")), fileBytes(path("whole.dra"))),
                  "the same");
    }
}

// The save after one added object copies the rest rather than writing it: well under a whole save
// of the same drawing (processor time, fastest of three). Every object's sum is still worked out,
// so the ratio is about a fifth on a quiet machine and a third on a loaded one; a save that wrote
// everything again would be near one.
TEST_F(WriteDra, ASaveAfterOneAddedObjectCostsFarLessThanAWholeSave) {
    TgobArray g;
    g.addColumn("value", "", 1);
    for (int k = 0; k < 20000; ++k) {
        const double x = 1000.0 + 20 * (k % 150), y = 5000.0 + 20 * (k / 150);
        Tgob* s = g.add(
            obPolygon,
            Txyvalues{{x, y}, {x + 15, y}, {x + 15, y + 12}, {x + 8, y + 15}, {x, y + 12}, {x, y}});
        s->setRawValue(0, "cell " + std::to_string(k));
    }
    TdraLayout layout;
    double whole = 1e30, again = 1e30;
    for (int run = 0; run < 3; ++run) {
        // Without previous this save writes everything, and it fills the layout that the next save
        // copies from. An ASSERT that fails in here leaves only the lambda, not the test.
        whole = std::min(whole, cpuSeconds([&] {
                             TwriteDra w;
                             w.layout = &layout;
                             ASSERT_TRUE(w.write(g, path("big.dra")));
                         }));
        // The collection grows by one triangle in each run, so the second save always has one
        // object more than the whole save before it.
        g.add(obPolygon, Txyvalues{{0, 0}, {5, 0}, {5, 5}, {0, 0}});
        again = std::min(again, cpuSeconds([&] {
                             TwriteDra w;
                             w.layout = &layout;
                             w.previous = &layout;
                             ASSERT_TRUE(w.write(g, path("big.dra")));
                             // From the second run on, the file already holds a triangle of the
                             // same shape. The new one is still written, so the count stays one
                             // below the total.
                             EXPECT_EQ(w.copied, g.getcount() - 1);
                         }));
    }
    std::printf("%d objects: whole save %.1f ms, save after one added object %.1f ms\n",
                g.getcount(), whole * 1000, again * 1000);
    EXPECT_LT(again, whole / 2);
}

// A file that another program replaced since the last save is not copied from: the save
// writes every object.
TEST_F(WriteDra, ASaveCopiesNothingFromAFileReplacedSinceItWasWritten) {
    TgobArray g;
    point(g, 1, 2, "a");
    line(g, {{0, 0}, {10, 10}});
    TdraLayout layout;
    TwriteDra first;
    first.layout = &layout;
    ASSERT_TRUE(first.write(g, path("r.dra")));
    TgobArray other;
    point(other, 5, 5, "another program's");
    // This writer has no layout, so the layout of the first save still describes the file that has
    // just been replaced.
    ASSERT_TRUE(TwriteDra().write(other, path("r.dra")));
    TwriteDra again;
    again.layout = &layout;
    again.previous = &layout;
    ASSERT_TRUE(again.write(g, path("r.dra")));
    // Copying by the old places would bring bytes of the other drawing into this one.
    EXPECT_EQ(again.copied, 0);
    ASSERT_TRUE(TwriteDra().write(g, path("whole.dra")));
    EXPECT_EQ(firstDifference(fileBytes(path("r.dra")), fileBytes(path("whole.dra"))), "the same");
}

} // namespace
} // namespace qv::test::TwriteDra_test
