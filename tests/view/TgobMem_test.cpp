/*
 * Tests the memory snapshot that TgobMem writes from a TgobArray with saveToMem and reads back
 * with loadFromMem. Many of the tests fill a collection with fiveObjects, save it to a byte
 * vector, then load that vector whole, filtered or patched into another collection and compare. A
 * block is a 48-byte header, an optional column section, a record of 144 bytes plus variable data
 * per object, and trailing tagged items. When loadFromMem returns false, damaged() tells why: a
 * damaged block leaves the target as it was, while an intact one with nothing to load empties it.
 */
#include "GobMemSupport.h"

#include "foundation/TQVini.h"
#include "objects/TfileImage.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"
#include "support/TimeRatio.h"
#include "symbols/TsymbolElements.h"
#include "view/TgobMem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace qv::test::TgobMem_test {
namespace {

using Snapshot = GobMemFixture;

// Builds the five objects' block with Python's struct module straight from the layout tables;
// the record fields follow the same formulas as fillFields. Each record keeps its object's uid
// and data id (flagged at 6); the collection's data id count follows the last object as an item
// (tag 1, size 4, value).
const char* kPythonLayout = R"PY(
import struct, sys
def rec_fields(k):
    return dict(style=10+k, th=1.5*k, tr=2.0*k, lr=3.0*k, lf=1+k/4, lj=k, lx=10.0*k, ly=11.0*k,
                tx=12.0*k, ty=13.0*k, tt=k%3, jf=k, sm=100+k, uid=k, dataid=[1, 2, 3, 0, 0][k])
def box(parts):
    xs=[p[0] for part in parts for p in part]; ys=[p[1] for part in parts for p in part]
    return min(xs), max(ys), max(xs), min(ys)
def verts(v):
    return struct.pack('<i', len(v)) + b''.join(struct.pack('<dd', x, y) for x, y in v)
def obj(k, typ, bx, attrs, caption, ident, coords):
    f = rec_fields(k)
    a = b''.join(s.encode('cp1252') + b'\r\n' for s in attrs)
    c = caption.encode('utf-16-le'); i = ident.encode('utf-16-le')
    size = 144 + len(a) + len(c) + len(i) + len(coords)
    r = struct.pack('<iHH4diI4dII4diIiIHH4x', size, typ, 1, bx[0], bx[1], bx[2], bx[3],
                    f['style'], f['uid'], f['th'], f['tr'], f['lr'], f['lf'], f['lj'],
                    f['dataid'], f['lx'], f['ly'], f['tx'], f['ty'], f['tt'], f['jf'], f['sm'],
                    len(a), len(c), len(i))
    assert len(r) == 144
    return r + a + c + i + coords
line = [[(0, 0), (10, 5), (20, 0)], [(100, 100), (101, 101)]]
poly = [[(0, 0), (0, 30), (30, 30), (30, 0), (0, 0)], [(10, 10), (20, 10), (20, 20), (10, 10)]]
mp = [[[(40, 40), (40, 50), (50, 50), (40, 40)]],
      [[(60, 60), (60, 90), (90, 90), (60, 60)], [(70, 70), (80, 70), (80, 80), (70, 70)]]]
objs = [
  obj(0, 1, (100.5, 200.25, 100.5, 200.25), [], '', 'P1', b''),
  obj(1, 2, box(line[:1]), [], 'Ty Newydd', '', verts(line[0])),
  obj(2, 6, box(poly), ['Caf\u00e9', '12'], '', '', struct.pack('<i', 2) + b''.join(verts(r) for r in poly)),
  obj(3, 12, box([r for p in mp for r in p]), [], '', '', struct.pack('<i', 2) +
      b''.join(struct.pack('<i', len(p)) + b''.join(verts(r) for r in p) for p in mp)),
  obj(4, 20, (5, 7, 5, 7), [], 'Caf\u00e9', 'T-1', verts([(5, 7)])),
]
body = b''.join(objs) + struct.pack('<BII', 1, 4, 3)
total = 48 + len(body)
head = struct.pack('<iHxx4diHxx', total, 1, -1.0, 300.0, 200.0, -2.0, len(objs), 0)
sys.stdout.buffer.write(head + body)
)PY";

// Gives each numeric field a value derived from k, so that two swapped fields or two swapped
// objects show up in a comparison. For k = 2 the style is 12, the text height 3.0 and the label
// factor 1.5. The formulas must stay equal to rec_fields in the Python script, or the byte
// comparison fails. Quarters and halves are exact in binary, so both languages produce the same
// doubles.
void fillFields(Tgob& gob, int32_t k) {
    gob.styleNumber = 10 + k;
    gob.textheight = 1.5 * k;
    gob.textrotation = 2.0 * k;
    gob.labelRotation = 3.0 * k;
    gob.labelFactor = 1 + k / 4.0;
    gob.labelJustify = k;
    gob.labelx = 10.0 * k;
    gob.labely = 11.0 * k;
    gob.tipx = 12.0 * k;
    gob.tipy = 13.0 * k;
    gob.tipType = k % 3;
    gob.justifyFlags = k;
    gob.symbolMultiply = 100 + k;
}

// The five objects of the layout check: a point with a ±10 box, a line of two parts, a polygon
// with a hole, a multipolygon and a text.
void fiveObjects(TgobArray& g) {
    // The widened box is there to be ignored: the expected block stores the vertex 100.5, 200.25
    // as both corners of the box and writes no coordinates at all for a point. Its record is
    // therefore 144 bytes plus 4 for the id "P1" in UTF-16.
    Tgob* p = g.add(obPoint, TpolyXyValues{{{100.5, 200.25}}});
    p->x1 = 90.5;
    p->x2 = 110.5;
    p->y1 = 190.25;
    p->y2 = 210.25;
    p->fid = "P1";
    // The second part exists to be dropped on saving. The block holds one vertex list for a line,
    // so only the first three vertices are expected back.
    Tgob* l = g.add(obLine, TpolyXyValues{{{0, 0}, {10, 5}, {20, 0}}, {{100, 100}, {101, 101}}});
    l->fcaption = "Ty Newydd";
    l->x1 = 0; // the box of the part that is kept
    l->y1 = 0;
    l->x2 = 20;
    l->y2 = 5;
    Tgob* poly = g.add(obPolygon, TpolyXyValues{{{0, 0}, {0, 30}, {30, 30}, {30, 0}, {0, 0}},
                                                {{10, 10}, {20, 10}, {20, 20}, {10, 10}}});
    // Attribute values are written as text lines ending in CR LF. "Café" and "12" fit Windows-1252
    // and take 6 + 4 = 10 bytes.
    poly->getDataList().add("Café");
    poly->getDataList().add("12");
    // The multipolygon is added without a type and filled through polyxy, which groups rings by
    // polygon, so its box has to be computed by an explicit updateBounds: 40 to 90 both ways. It
    // is expected to have data id 0, like the text, while the point, line and polygon get 1, 2 and
    // 3.
    Tgob* mp = g.add();
    mp->setType(obMultipolygon);
    mp->polyxy = {
        {{{40, 40}, {40, 50}, {50, 50}, {40, 40}}},
        {{{60, 60}, {60, 90}, {90, 90}, {60, 60}}, {{70, 70}, {80, 70}, {80, 80}, {70, 70}}}};
    mp->updateBounds();
    Tgob* t = g.add(obText, TpolyXyValues{{{5, 7}}});
    t->fcaption = "Café";
    t->fid = "T-1";
    // Runs after all objects are added, so that k is the index the Python tables use for the same
    // object.
    for (int32_t k = 0; k < g.getcount(); ++k)
        fillFields(*g.getItem(k), k);
    // Bounds that no object produces, set last so that nothing added later changes them. A load
    // that keeps the header's bounds can then be told from one that recomputes them. The header
    // stores them in the order x1, y2, x2, y1.
    g.x1 = -1;
    g.y2 = 300;
    g.x2 = 200;
    g.y1 = -2;
}

// Saves the five objects and compares the result byte for byte with a block that Python packs on
// its own. A round trip alone would not notice a mistake made alike in writing and reading. The
// whole block is 1267 bytes: 48 for the header, 148 + 214 + 310 + 360 + 178 for the objects and 9
// for the data id count.
TEST_F(Snapshot, LayoutEqualsAnIndependentBuildOfTheTables) {
    TgobArray g;
    fiveObjects(g);
    TgobMem gm;
    // Old content in the vector must be replaced, not appended to; three leftover bytes would
    // shift everything after them.
    std::vector<uint8_t> mem{1, 2, 3};
    gm.saveToMem(g, mem);

    const std::string script = home->path() + "layout.py";
    // The stream is a temporary, closed at the end of the statement, so the script is completely
    // on disk before Python starts.
    std::ofstream(script) << kPythonLayout;
    std::string expected;
    FILE* p = ::popen(("python3 '" + script + "'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[4096];
    // The output is binary and may contain zero bytes, so it is appended by the length that was
    // read, not as a C string.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        expected.append(buf, n);
    // The exit status is checked before the bytes: a missing interpreter or a failed assert in the
    // script is reported here instead of as a confusing size difference.
    ASSERT_EQ(::pclose(p), 0);
    ASSERT_EQ(mem.size(), expected.size());
    for (std::size_t i = 0; i < mem.size(); ++i)
        ASSERT_EQ(mem[i], static_cast<uint8_t>(expected[i])) << "byte " << i;
    // With no columns the first object follows the header directly, at byte 48.
    EXPECT_EQ(gm.fstart, 48);
    EXPECT_EQ(gm.fcolumnsSize, 0);
}

// Loads a saved collection into a second one and compares field by field, then reuses the same
// block for the older layout and the same TgobMem for an empty collection. The steps depend on
// their order: the older block is copied from mem, and its offset taken from gm, before the empty
// save overwrites mem.
TEST_F(Snapshot, RoundTripKeepsEveryFieldButTheSelection) {
    TgobArray g;
    fiveObjects(g);
    g.addColumn("Enw ŵyr", "", 1);
    g.addColumn("Height", "", 6);
    Tgob& poly = *g.getItem(2);
    // Replaces the values that fit Windows-1252 by one with letters outside it, so the values also
    // have to survive as UTF-8.
    poly.getDataList().clear();
    poly.getDataList().add("Tŷ'r ŵyn");
    poly.getDataList().add("12.5");
    Tgob& pt = *g.getItem(0);
    // Differs from the object's index 0, so that a load which numbers the objects afresh is
    // noticed.
    pt.uid = 77;
    // The 144-byte record has no place for z, notes, category, parent uid, symbol elements or
    // attachments, so these show whether the block carries what lies beyond the fixed layout. The
    // selection state is set as well, in order to see it dropped.
    pt.z = 9;
    pt.state = 4;
    pt.notes = "note";
    pt.category = "cat";
    pt.updateStyle(20013, 5);
    pt.parentuid = 76;
    pt.setHjustify(2);
    pt.symbolElements = std::make_shared<TsymbolElements>();
    pt.symbolElements->setdef("1000099=Own;circle,0.00,0.00,5.00,1:1,2.50");
    pt.attachments = std::make_unique<plat::TStringList>();
    pt.attachments->addObject(home->path() + "photo.jpg", new TfileImage("photo.jpg", 4));
    // The file must exist before saveToMem runs, as an attachment is carried only when its content
    // file can be found. The temporary stream closes here, so the four bytes are written by then.
    std::ofstream(home->path() + "photo.jpg") << "JPEG";
    // An attachment whose content file is gone (a snapshot read after the temporary folder was
    // emptied) cannot be carried, and is left out.
    pt.attachments->addObject(home->path() + "gone.pdf", new TfileImage("gone.pdf", 9));
    g.projectionDef = "+proj=tmerc";
    g.version = 4.5;
    g.linearDecPlaces = 3;
    g.getIni().writestring("survey", "surveyor", "A. N. Other");
    g.fileList->addObject(home->path() + "photo.jpg", new TfileImage("legend.jpg", 4));
    g.highestDataId = 30;
    std::vector<uint8_t> mem;
    TgobMem gm;
    gm.saveToMem(g, mem);

    TgobArray back;
    // Higher than the 30 saved with the block. The load must keep the larger of the two; falling
    // back to 30 would let later objects receive data ids already given out in this collection.
    back.highestDataId = 40;
    ASSERT_TRUE(gm.loadFromMem(back, mem));
    EXPECT_FALSE(gm.damaged());
    ASSERT_EQ(back.getcount(), 5);
    ASSERT_TRUE(back.hasColumns());
    EXPECT_EQ(back.columns().getName(0), "Enw ŵyr");
    EXPECT_EQ(back.columns().getName(1), "Height");
    // A complete load keeps the header's bounds rather than recomputing them.
    EXPECT_EQ(back.x1, -1);
    EXPECT_EQ(back.y2, 300);
    EXPECT_EQ(back.x2, 200);
    EXPECT_EQ(back.y1, -2);
    for (int32_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        const Tgob& a = *g.getItem(k);
        const Tgob& b = *back.getItem(k);
        // A loaded object must point to the collection it was loaded into, and its index must
        // match its position there.
        EXPECT_EQ(b.g, &back);
        EXPECT_EQ(b.index, static_cast<uint32_t>(k));
        EXPECT_EQ(b.fobtype, a.fobtype);
        EXPECT_EQ(b.styleNumber, a.styleNumber);
        EXPECT_EQ(b.textheight, a.textheight);
        EXPECT_EQ(b.textrotation, a.textrotation);
        EXPECT_EQ(b.labelRotation, a.labelRotation);
        EXPECT_EQ(b.labelFactor, a.labelFactor);
        EXPECT_EQ(b.labelJustify, a.labelJustify);
        EXPECT_EQ(b.labelx, a.labelx);
        EXPECT_EQ(b.labely, a.labely);
        EXPECT_EQ(b.tipx, a.tipx);
        EXPECT_EQ(b.tipy, a.tipy);
        EXPECT_EQ(b.tipType, a.tipType);
        EXPECT_EQ(b.justifyFlags, a.justifyFlags);
        EXPECT_EQ(b.symbolMultiply, a.symbolMultiply);
        EXPECT_EQ(b.fcaption, a.fcaption);
        EXPECT_EQ(b.fid, a.fid);
        EXPECT_EQ(b.polyxy, a.polyxy);
        if (a.fobtype == obLine)
            EXPECT_EQ(b.xy, TpolyXyValues{a.xy[0]}) << "a line keeps its first part";
        else
            EXPECT_EQ(b.xy, a.xy) << "a point comes back on its own vertex";
    }
    EXPECT_EQ(back.getItem(2)->rawValue(0), "Tŷ'r ŵyn");
    EXPECT_EQ(back.getItem(2)->rawValue(1), "12.5");
    for (int32_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(back.getItem(k)->uid, g.getItem(k)->uid);
        EXPECT_EQ(back.getItem(k)->dataid, g.getItem(k)->dataid);
    }
    const Tgob& p2 = *back.getItem(0);
    EXPECT_EQ(p2.uid, 77u);
    EXPECT_EQ(p2.parentuid, 76u);
    EXPECT_EQ(p2.z, 9);
    EXPECT_EQ(p2.state, 0) << "the selection is not kept";
    EXPECT_EQ(p2.notes, "note");
    EXPECT_EQ(p2.category, "cat");
    EXPECT_EQ(p2.microstyle, pt.microstyle);
    EXPECT_EQ(p2.fHjustify, 2);
    EXPECT_EQ(p2.fVjustify, 6);
    ASSERT_NE(p2.symbolElements, nullptr);
    EXPECT_EQ(p2.symbolElements->getdef(), pt.symbolElements->getdef());
    ASSERT_NE(p2.attachments, nullptr);
    ASSERT_EQ(p2.attachments->count(), 1);
    EXPECT_EQ((*p2.attachments)[0], home->path() + "photo.jpg");
    EXPECT_EQ(dynamic_cast<const TfileImage*>(p2.attachments->objects(0))->name, "photo.jpg");
    // The extras of the first object must not spill over to the next one: a line saved without
    // styles or attachments comes back with an empty list and a null pointer.
    EXPECT_EQ(back.getItem(1)->microstyle.size(), 0u);
    EXPECT_EQ(back.getItem(1)->attachments, nullptr);
    // The collection's own settings come back too; its data id count never goes down.
    EXPECT_EQ(back.projectionDef, "+proj=tmerc");
    EXPECT_EQ(back.version, 4.5);
    EXPECT_EQ(back.linearDecPlaces, 3);
    // Never set in this test, so 2 is the value a collection has by itself, next to
    // linearDecPlaces, which was changed to 3.
    EXPECT_EQ(back.HaDecPlaces, 2);
    ASSERT_NE(back.fini, nullptr);
    EXPECT_EQ(back.fini->readString("survey", "surveyor", ""), "A. N. Other");
    ASSERT_EQ(back.fileList->count(), 1);
    EXPECT_EQ(dynamic_cast<const TfileImage*>(back.fileList->objects(0))->name, "legend.jpg");
    EXPECT_EQ(back.highestDataId, 40u);

    // A block of the older layout (no identity flagged): new data ids, the rest at defaults.
    std::vector<uint8_t> older = mem;
    // Here the block has columns, so the first object starts after the header and the column
    // section. Bytes 6 and 7 of its record hold the 16-bit flag that says the uid and data id are
    // present; clearing both turns just this one record into the older form.
    const std::size_t firstObject = 48 + static_cast<std::size_t>(gm.fcolumnsSize);
    older[firstObject + 6] = 0;
    older[firstObject + 7] = 0;
    TgobArray oldBack;
    oldBack.highestDataId = 40;
    ASSERT_TRUE(gm.loadFromMem(oldBack, older));
    EXPECT_EQ(oldBack.getItem(0)->uid, 0u);
    // The counter starts at 40, so the first new id is 41. The next record still has its flag and
    // keeps the saved id 2.
    EXPECT_EQ(oldBack.getItem(0)->dataid, 41u) << "points, lines and polygons take new data ids";
    EXPECT_EQ(oldBack.getItem(1)->dataid, 2u) << "objects of the newer layout keep theirs";

    // An empty collection: a bare header, and a load that empties the target.
    TgobArray none;
    gm.saveToMem(none, mem);
    ASSERT_EQ(mem.size(), 48u);
    // False without damage means that there was nothing to load. Unlike a damaged block, this
    // still clears the objects and columns that the target held from the earlier load.
    EXPECT_FALSE(gm.loadFromMem(back, mem));
    EXPECT_FALSE(gm.damaged());
    EXPECT_EQ(back.getcount(), 0);
    EXPECT_FALSE(back.hasColumns());
}

// Checks the bytes as well as the round trip, since a reader and writer that both used UTF-8
// throughout would pass the round trip. Both encodings occur in one block, so the reader has to
// tell them apart.
TEST_F(Snapshot, TextsOutsideWindows1252SurviveAndTheRestStay8bit) {
    TgobArray g;
    g.addColumn("Name", "", 1);
    g.addPoint(1, 2);
    g.getItem(0)->setRawValue(0, "Ŵyddgrug");
    g.addPoint(3, 4);
    g.getItem(1)->setRawValue(0, "Café");
    TgobMem gm;
    std::vector<uint8_t> mem;
    gm.saveToMem(g, mem);
    const std::string bytes(mem.begin(), mem.end());
    // Ŵ is the two bytes C5 B4 in UTF-8, while the é of the other value is the single byte E9 in
    // Windows-1252. Each hex escape ends at the next character because neither y nor a backslash
    // is a hex digit.
    EXPECT_NE(bytes.find("\xC5\xB4yddgrug\r\n"), std::string::npos) << "UTF-8 when needed";
    EXPECT_NE(bytes.find("Caf\xE9\r\n"), std::string::npos) << "Windows-1252 when it fits";
    TgobArray back;
    ASSERT_TRUE(gm.loadFromMem(back, mem));
    EXPECT_EQ(back.getItem(0)->rawValue(0), "Ŵyddgrug");
    EXPECT_EQ(back.getItem(1)->rawValue(0), "Café");
}

TEST_F(Snapshot, ValuesHoldingLineBreaksComeBackWholeInTheirColumns) {
    // One text line per value: a break inside a value would shift every value after it.
    TgobArray g;
    g.addColumn("Note", "", 1);
    g.addColumn("Road", "", 1);
    g.addColumn("Mark", "", 1);
    g.addPoint(1, 2);
    // Covers CR LF, a lone LF and a lone CR at the very end, which would stand right before the
    // line's own CR LF. The control character 1 has to come back unchanged too.
    const std::vector<std::string> values = {"first\r\nsecond", "A40\nlane", "x\x01y\r"};
    for (int32_t c = 0; c < 3; ++c)
        g.getItem(0)->setRawValue(c, values[static_cast<std::size_t>(c)]);
    TgobMem gm;
    std::vector<uint8_t> mem;
    gm.saveToMem(g, mem);
    TgobArray back;
    ASSERT_TRUE(gm.loadFromMem(back, mem));
    for (int32_t c = 0; c < 3; ++c)
        EXPECT_EQ(back.getItem(0)->rawValue(c), values[static_cast<std::size_t>(c)]) << c;
}

// Loads by type set and by box. Objects that are passed over differ in length, so each must be
// skipped by the size in its record; a wrong step would make the following records unreadable. One
// target is used for several loads, each of which replaces its content.
TEST_F(Snapshot, FilteredLoadsSkipBySizeAndStayAligned) {
    TgobArray g;
    fiveObjects(g);
    TgobMem gm;
    std::vector<uint8_t> mem;
    gm.saveToMem(g, mem);

    struct Case {
        const char* name;
        std::bitset<256> types;
        std::vector<int32_t> expected;
    };
    std::bitset<256> polygons, pointsAndTexts;
    polygons.set(obPolygon);
    pointsAndTexts.set(obPoint).set(obText);
    // The expected lists are in block order, not in the order the types were set. An empty set
    // filters nothing, so all five types 1, 2, 6, 12 and 20 come back.
    for (const Case& c :
         {Case{.name = "polygons", .types = polygons, .expected = {obPolygon}},
          Case{.name = "points and texts", .types = pointsAndTexts, .expected = {obPoint, obText}},
          Case{.name = "empty set", .types = {}, .expected = {1, 2, 6, 12, 20}}}) {
        SCOPED_TRACE(c.name);
        TgobArray back;
        ASSERT_EQ(gm.loadFromMem(back, c.types, mem), true);
        std::vector<int32_t> got;
        for (int32_t k = 0; k < back.getcount(); ++k)
            got.push_back(back.getItem(k)->fobtype);
        EXPECT_EQ(got, c.expected);
    }
    TgobArray back;
    ASSERT_TRUE(gm.loadFromMem(back, polygons, mem));
    // The polygon is item 2 in the source but item 0 after the filter. The bounds shrink to the
    // polygon's own box, 0 to 30, in place of the header's -1 and 300.
    EXPECT_EQ(back.getItem(0)->xy, g.getItem(2)->xy);
    EXPECT_EQ(back.x1, 0) << "a partial load recomputes its bounds";
    EXPECT_EQ(back.y2, 30);

    // A type code above 255 never passes a non-empty set.
    std::vector<uint8_t> odd = mem;
    // The collection has no columns, so the point's record starts right after the header, and its
    // 16-bit type lies 4 bytes into it, low byte first.
    const std::size_t pointAt = 48;
    odd[pointAt + 4] = 0x01;
    odd[pointAt + 5] = 0x01; // 257
    // The low byte of 257 is 1, so comparing only that byte would let the object through. Index
    // 257 is also outside the 256 bits, so the range has to be tested before the set is asked.
    std::bitset<256> one;
    one.set(1);
    EXPECT_FALSE(gm.loadFromMem(back, one, odd)) << "no object of type 1 is left";
    EXPECT_FALSE(gm.damaged());
    EXPECT_EQ(back.getcount(), 0);

    // Boxes: objects whose box meets it; a block whose bounds miss it gives an empty target.
    ASSERT_TRUE(gm.loadFromMem(back, mem, TgobMemBox{35, 95, 95, 35}));
    ASSERT_EQ(back.getcount(), 1);
    EXPECT_EQ(back.getItem(0)->fobtype, obMultipolygon);
    EXPECT_FALSE(gm.loadFromMem(back, mem, TgobMemBox{1000, 2000, 2000, 1000}));
    EXPECT_EQ(back.getcount(), 0);
    EXPECT_FALSE(gm.damaged());
    // The first and third numbers are the x values; both are 5, so the load is unfiltered even
    // though the y values differ.
    ASSERT_TRUE(gm.loadFromMem(back, mem, TgobMemBox{5, 0, 5, 100}));
    EXPECT_EQ(back.getcount(), 5) << "equal x values mean no box";
}

// Feeds truncated and patched blocks to loadFromMem. Each must return false with damaged() set and
// must leave the target's one point alone, so the reader has to find the damage before it touches
// the target. The valid load at the end shows that failures leave nothing behind in gm that
// disturbs the next one.
TEST_F(Snapshot, DamagedBlocksFailCleanlyAndLeaveTheTargetAsItWas) {
    TgobArray g;
    fiveObjects(g);
    TgobMem gm;
    std::vector<uint8_t> good;
    gm.saveToMem(g, good);

    TgobArray target;
    target.addPoint(7, 8);
    target.getItem(0)->fcaption = "kept";
    const auto untouched = [&target] {
        return target.getcount() == 1 && target.getItem(0)->fcaption == "kept" &&
               !target.hasColumns();
    };
    // Every prefix, copied so that ASan sees a read past the end of each.
    for (std::size_t n = 0; n < good.size(); ++n) {
        const std::vector<uint8_t> prefix(good.begin(), good.begin() + static_cast<long>(n));
        ASSERT_FALSE(gm.loadFromMem(target, prefix)) << n;
        ASSERT_TRUE(gm.damaged()) << n;
        ASSERT_TRUE(untouched()) << n;
    }
    // Returns a changed copy, so that each case has exactly one wrong number. memcpy is used
    // because the position need not be a multiple of 4, as with the line's vertex count at byte
    // 358.
    const auto patched = [&good](std::size_t at, int32_t v) {
        std::vector<uint8_t> m = good;
        std::memcpy(m.data() + at, &v, 4);
        return m;
    };
    const std::size_t first = 48 + static_cast<std::size_t>(gm.fcolumnsSize);
    // With no columns first is 48, so the line's record starts at 48 + 148 = 196. Its caption
    // takes 9 characters of 2 bytes, which puts the vertex count at 196 + 144 + 18 = 358. These
    // sums depend on the texts in fiveObjects.
    const std::size_t lineAt = first + 144 + 4;      // the point has 144 bytes and the id "P1"
    const std::size_t lineCount = lineAt + 144 + 18; // the line's caption "Ty Newydd"
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
    };
    // The values sit at the edges of simple checks. A count of 2^31 is negative as a signed
    // number, but 2^31 - 1 is not and must be judged against the bytes available. Adding the
    // offset 48 to the object size 0x7FFFFFF0 would overflow 32 bits. A vertex count of 4 needs 64
    // bytes where the line has 48.
    for (const Case& c :
         {Case{"count of 2^31", patched(40, static_cast<int32_t>(0x80000000u))},
          Case{"count of 2^31 - 1", patched(40, 0x7FFFFFFF)},
          Case{"total past the end", patched(0, static_cast<int32_t>(good.size() + 1))},
          Case{"object size past the end", patched(first, 0x7FFFFFF0)},
          Case{"object size below a record", patched(first, 100)},
          Case{"attribute size past the object", patched(first + 132, 1000)},
          Case{"negative vertex count", patched(lineCount, -1)},
          Case{"vertex count past the object", patched(lineCount, 4)},
          Case{"column size past the end", patched(44, 0xFFFF)}}) {
        // Reads the line's record from the good block, which confirms that lineAt is right; with a
        // wrong offset the patched cases could fail for another reason. The length is 144 + 18 for
        // record and caption, 4 for the count and 48 for three vertices, 214 in all.
        ASSERT_EQ(gm.getGob(good.data() + lineAt, 144 + 18 + 4 + 48) != nullptr, true);
        EXPECT_FALSE(gm.loadFromMem(target, c.block)) << c.name;
        EXPECT_TRUE(gm.damaged()) << c.name;
        EXPECT_TRUE(untouched()) << c.name;
    }
    // A whole block still reads after all that.
    EXPECT_TRUE(gm.loadFromMem(target, good));
    EXPECT_EQ(target.getcount(), 5);
}

// Sizes beyond 65535 must survive although the caption, id and column sizes have 16-bit fields in
// the basic layout. The caption takes 80000 bytes in UTF-16 and the id 66000; with the low halves
// alone they would read as 14464 and 464.
TEST_F(Snapshot, LongTextsKeepTheirHighHalvesAndSmallBlocksStayPlain) {
    TgobArray g;
    Tgob* t = g.add(obText, TpolyXyValues{{{1, 1}}});
    t->fcaption = std::string(40000, 'a');
    t->fid = std::string(33000, 'b');
    for (int32_t c = 0; c < 3000; ++c)
        g.addColumn("Column number " + std::to_string(c), "", 1);
    TgobMem gm;
    std::vector<uint8_t> mem;
    gm.saveToMem(g, mem);
    // Makes sure the 3000 columns really exceed 16 bits; otherwise the test would pass without
    // trying the large case.
    ASSERT_GT(gm.fcolumnsSize, 65535);
    TgobArray back;
    ASSERT_TRUE(gm.loadFromMem(back, mem));
    EXPECT_EQ(back.getItem(0)->fcaption, t->fcaption);
    EXPECT_EQ(back.getItem(0)->fid, t->fid);
    EXPECT_EQ(back.columns().getcount(), 3000);

    // A line with no parts writes a zero count and reads back empty; the collection's data id
    // count follows it (9 bytes).
    TgobArray bare;
    bare.add()->setType(obLine);
    gm.saveToMem(bare, mem);
    // Header, one record, a zero vertex count and the data id count, 205 bytes in all: a line
    // without texts or values adds nothing else.
    EXPECT_EQ(mem.size(), 48u + 144u + 4u + 9u);
    ASSERT_TRUE(gm.loadFromMem(back, mem));
    EXPECT_TRUE(back.getItem(0)->xy.empty());
}

// Every field of an object, those the block keeps and those it does not, as one text.
// The collection is told as whether it is `owner`.
std::string describe(const Tgob& b, const TgobArray& owner) {
    std::ostringstream o;
    // The int{} conversions make small integer fields print as numbers, since a stream writes
    // character types as characters.
    o << b.fobtype << '|' << (b.g == &owner) << '|' << b.uid << '|' << b.parentuid << '|' << b.index
      << '|' << b.state << '|' << b.fHjustify << '|' << b.fVjustify << '|' << b.z << '|' << b.seedx
      << '|' << b.seedy << '|' << b.fid << '|' << b.fcaption << '|' << b.lastStyleName << '|'
      << b.transitoryIndex << '|' << int{b.transitoryHjustify} << '|' << int{b.transitoryVjustify}
      << '|' << int{b.groupId} << '|' << b.isNoSymbol << '|' << b.dataid << '|' << b.styleNumber
      << '|' << b.textheight << '|' << b.textrotation << '|' << b.labelRotation << '|'
      << b.labelFactor << '|' << b.labelJustify << '|' << b.labelx << '|' << b.labely << '|'
      << b.tipx << '|' << b.tipy << '|' << b.farea << '|' << b.flength << '|' << b.x1 << ',' << b.y1
      << ',' << b.x2 << ',' << b.y2 << '|' << b.tipType << '|' << b.justifyFlags << '|'
      << b.symbolMultiply << '|' << b.notes << '|' << b.category << '|'
      << (b.symbolElements != nullptr) << '|' << (b.attachments != nullptr) << "|style";
    for (const TPoint& s : b.microstyle)
        o << ' ' << s.x << '=' << s.y;
    o << "|values " << (b.fdataList != nullptr);
    for (int32_t i = 0; b.fdataList && i < b.fdataList->count(); ++i)
        o << ' ' << (*b.fdataList)[i];
    o << "|xy";
    for (const Txyvalues& part : b.xy) {
        o << " [";
        for (const xyrec& v : part)
            o << ' ' << v.x << ',' << v.y;
        o << ']';
    }
    o << "|polyxy";
    for (const TpolyXyValues& polygon : b.polyxy)
        for (const Txyvalues& ring : polygon)
            o << " [" << ring.size() << ']' << (ring.empty() ? 0 : ring[0].x);
    return o.str();
}

// A reload takes over the objects the target already holds: each must come back exactly as a
// new object read from the block, whatever the old one carried, and whatever the counts.
TEST_F(Snapshot, ReloadingIntoAUsedCollectionGivesWhatAFreshOneGets) {
    TgobArray g;
    fiveObjects(g);
    g.addColumn("Name", "", 1);
    g.getItem(2)->setRawValue(0, "Tŷ Gwyn");
    TgobMem gm;
    std::vector<uint8_t> mem;
    gm.saveToMem(g, mem);
    TgobArray fresh;
    // The data id counter never goes down on a load, so it starts at 40 here as in the used
    // targets; otherwise the counters would differ for a reason unrelated to reuse.
    fresh.highestDataId = 40;
    ASSERT_TRUE(gm.loadFromMem(fresh, mem));

    // Old objects of every kind with every field away from its default, and a long polygon whose
    // vertex list a short one will take over.
    const auto used = [](TgobArray& target, int32_t n) {
        target.addColumn("Old", "", 1);
        target.addColumn("Older", "", 1);
        for (int32_t k = 0; k < n; ++k) {
            Txyvalues ring;
            for (int32_t v = 0; v < 40 + k; ++v)
                ring.push_back({1000.0 + v, 2000.0 - v});
            // The cycle gives each of the first five objects another type than the block has at
            // that position, for example a polygon where the point will go and a point where the
            // text will go. Whatever belongs to the old type must therefore be cleared.
            const int32_t types[] = {obPolygon, obMultipolygon, obText, obLine, obPoint};
            Tgob* o = target.add(types[k % 5], TpolyXyValues{ring, ring});
            o->polyxy = {{ring}, {ring, ring}};
            o->setRawValue(0, "old value");
            o->setRawValue(1, "older");
            o->fcaption = "old caption that is long enough to sit on the heap";
            o->fid = "old id";
            o->uid = 900;
            o->parentuid = 901;
            o->state = 4;
            o->setHjustify(2);
            o->setVjustify(3);
            o->z = 12;
            o->seedx = 5;
            o->seedy = 6;
            o->lastStyleName = "Roads";
            o->transitoryIndex = 7;
            o->transitoryHjustify = 1;
            o->transitoryVjustify = 2;
            o->groupId = 3;
            o->isNoSymbol = true;
            o->dataid = 999;
            o->farea = 55;
            o->flength = 66;
            o->updateStyle(20013, 5);
            o->notes = "note";
            o->category = "cat";
            o->attachments = std::make_unique<plat::TStringList>();
            o->attachments->addObject("plan.pdf", new TfileImage("/maps/plan.pdf", 2048));
            fillFields(*o, 9);
        }
        // Set last, because adding the objects may itself have moved the counter.
        target.highestDataId = 40;
    };
    // The block has five objects, so the three sizes cover a target that must grow, one that
    // matches and one with four objects too many.
    for (const int32_t n : {2, 5, 9}) {
        SCOPED_TRACE(n);
        TgobArray target;
        used(target, n);
        ASSERT_TRUE(gm.loadFromMem(target, mem));
        ASSERT_EQ(target.getcount(), fresh.getcount());
        EXPECT_EQ(target.highestDataId, fresh.highestDataId);
        EXPECT_EQ(target.columns().getcount(), 1);
        for (int32_t k = 0; k < fresh.getcount(); ++k)
            EXPECT_EQ(describe(*target.getItem(k), target), describe(*fresh.getItem(k), fresh))
                << "object " << k;
    }
}

// Whoever watches for freed objects (the deferred events) hears of each object a reload takes
// over, as of one it freed, so that nothing meant for an old object reaches the new content.
TEST_F(Snapshot, ReloadingReportsTheObjectsItTakesOverAsFreed) {
    TgobArray g;
    fiveObjects(g);
    TgobMem gm;
    std::vector<uint8_t> mem;
    gm.saveToMem(g, mem);
    TgobArray target;
    ASSERT_TRUE(gm.loadFromMem(target, mem));
    std::set<const plat::TObject*> old;
    for (int32_t k = 0; k < target.getcount(); ++k)
        old.insert(target.getItem(k));

    // Static because the hook is a plain function pointer: the lambda can have no captures and so
    // cannot reach a local variable. A static set outlives the test, hence the clear before use.
    static std::set<const plat::TObject*> heard;
    heard.clear();
    const plat::TObject::FreeHook before =
        plat::TObject::freeHook().exchange([](const plat::TObject* ob) { heard.insert(ob); });
    const bool loaded = gm.loadFromMem(target, mem);
    // The former hook is put back before anything is asserted, since a failed ASSERT returns from
    // the test at once and would leave this hook active for later tests.
    plat::TObject::freeHook().store(before);
    ASSERT_TRUE(loaded);
    // The old pointers serve only as addresses to look up and are never followed, as the objects
    // may no longer exist.
    for (const plat::TObject* ob : old)
        EXPECT_EQ(heard.count(ob), 1u);
}

// Objects the target only borrows belong to someone else: a reload never takes them over.
TEST_F(Snapshot, ReloadingLeavesBorrowedObjectsAlone) {
    TgobArray g;
    fiveObjects(g);
    TgobMem gm;
    std::vector<uint8_t> mem;
    gm.saveToMem(g, mem);

    TgobArray owner;
    Tgob* lent = owner.addPoint(7, 8);
    lent->fcaption = "lent";
    TgobArray target;
    // Adding an object that belongs to another collection turns owned off, which the next check
    // confirms. From then on the target frees none of its objects.
    target.add(lent);
    ASSERT_FALSE(target.owned);
    ASSERT_TRUE(gm.loadFromMem(target, mem));
    EXPECT_EQ(target.getcount(), 5);
    EXPECT_EQ(lent->fcaption, "lent");
    EXPECT_EQ(lent->xy, (TpolyXyValues{{{7, 8}}}));
    EXPECT_EQ(lent->g, &owner);
    for (int32_t k = 0; k < target.getcount(); ++k)
        EXPECT_NE(target.getItem(k), lent);
    // The collection frees none of the objects it made for the block either, as it frees none
    // once it has borrowed one.
    for (int32_t k = 0; k < target.getcount(); ++k)
        delete target.getItem(k);
    target.clearObjects();
}

// Writing and reading a snapshot cost the same per object whatever the layer's size: sixteen
// times the objects may take sixteen times as long, with room for the caches, never the square.
TEST_F(Snapshot, TimePerObjectDoesNotGrowWithTheLayer) {
    // Lays small four-vertex shapes on a grid 100 wide, alternating lines and polygons. The
    // integer division makes y the row: k = 250 gives x = 50 and y = 2. The work per object is
    // nearly constant, so the time should follow the count alone.
    const auto layer = [](TgobArray& g, int32_t n) {
        for (int32_t k = 0; k < n; ++k) {
            const double x = k % 100, y = k / 100;
            Tgob* gob = g.add(k % 2 ? obPolygon : obLine,
                              TpolyXyValues{{{x, y}, {x, y + 1}, {x + 1, y + 1}, {x, y}}});
            gob->fcaption = "Object " + std::to_string(k);
            gob->getDataList().add(std::to_string(k));
        }
    };
    TgobArray small;
    TgobArray large;
    layer(small, 2000);
    layer(large, 32000);
    TgobMem gm;
    std::vector<uint8_t> smallMem;
    std::vector<uint8_t> largeMem;
    // There are 16 times as many objects, and the limit of 48 leaves a factor of 3 for noise and
    // caches. Quadratic cost would give a ratio near 256.
    expectTimeRatioBelow([&] { gm.saveToMem(small, smallMem); },
                         [&] { gm.saveToMem(large, largeMem); }, 48, 3, "saveToMem");
    TgobArray back;
    // Both loads go into the same target, so reuse of its objects is part of what is timed. The
    // count of 32000 checked below shows that the large block was loaded last.
    expectTimeRatioBelow([&] { gm.loadFromMem(back, smallMem); },
                         [&] { gm.loadFromMem(back, largeMem); }, 48, 3, "loadFromMem");
    EXPECT_EQ(back.getcount(), 32000);
}

} // namespace
} // namespace qv::test::TgobMem_test
