/*
 * Feeds the DXF reader small drawings written as "code value" text and checks the objects,
 * columns, layer list and messages that come out. Table-driven tests wrap their pairs in SECTION
 * and ENDSEC items, hand them to one helper that writes a file and imports it, and then inspect
 * the collection. Tests of the caps on nested inserts set up a reader of their own, and two of
 * them pass the text straight in without a file. The collection lives as long as its test, so the
 * cases of a table share it and rely on a successful import replacing what the previous one left.
 */
#include "foundation/FoundationFixture.h"
#include "foundation/UiFixture.h"

#include "formats/DxfPairs.h"
#include "formats/TReadDxf.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"

#include <cmath>
#include <cstdint>
#include <functional>

namespace qv::test {
namespace {

// Keeps what a test inspects once the reader is gone. read() builds a new reader each time, which
// fills g and dies on return, so the layer list and the truncated flag are copied into members
// before that.
class TReadDxfTest : public FoundationFixture {
protected:
    // Reads DXF text made of "code value" items (see dxfPairs) into `g`.
    bool read(const std::string& items, int64_t maxResolved = 1000000) {
        TReadDxf reader(g);
        // The default cap of 1000000 lies far above what the drawings passed to this helper place,
        // so none of them is cut by it. Tests that need a cut drive a reader of their own.
        reader.maxResolved = maxResolved;
        fname = home->writeFile("drawing.dxf", dxfPairs(items));
        reader.fname = fname;
        const bool ok = reader.doImport();
        // The fixture outlives a single read, so the entries of an earlier drawing have to go
        // first. A layer is kept as "name:tag": layer b with two lines and a text gives "b:10",
        // layer a with one point "a:1".
        layers.clear();
        for (int i = 0; i < reader.ffeature->count(); ++i)
            layers.push_back(reader.ffeature->strings(i) + ":" +
                             std::to_string(reader.ffeature->tag(i)));
        truncated = reader.truncated;
        return ok;
    }
    // Callers assert getcount() first and stay below it. The index goes into the failure message
    // because the call often stands in a loop or next to calls for other slots.
    Tgob& ob(int32_t i) {
        Tgob* gob = g.slot(i);
        EXPECT_NE(gob, nullptr) << i;
        return *gob;
    }

    TgobArray g;
    std::string fname;
    std::vector<std::string> layers;
    bool truncated = false;
};

// Both checks are nonfatal, so a point that is off shows both of its coordinates. The tolerance of
// 1e-9 leaves room for the rounding of a turn: in doubles the cosine of 90 degrees is about 6e-17,
// not 0.
void expectXY(const xyrec& p, double x, double y, const std::string& what) {
    EXPECT_NEAR(p.x, x, 1e-9) << what;
    EXPECT_NEAR(p.y, y, 1e-9) << what;
}

// A line from (1, 2) to (3, 4). It ends with the separator so that further items can be appended
// directly.
const char* kLine = "0 LINE|8 Roads|10 1|20 2|30 0|11 3|21 4|31 0|";

// Nonempty strings must end with the separator, because the test appends "0 ENDSEC" directly to
// them. An empty header or blocks string leaves that section out of the drawing altogether. A
// failed ASSERT inside check leaves the lambda alone, so the loop goes on to the next case.
struct ReadCase {
    const char* name;
    const char* header; // pairs of the HEADER section, when any
    const char* blocks; // pairs of the BLOCKS section, when any
    const char* entities;
    std::function<void(TgobArray&)> check;
};

TEST_F(TReadDxfTest, EntitiesBlocksAndHeaderGiveObjects) {
    const ReadCase cases[] = {
        {.name = "line on a layer keeps the layer's case",
         .header = "",
         .blocks = "",
         .entities = kLine,
         .check =
             [](TgobArray& c) {
                 ASSERT_EQ(c.getcount(), 1);
                 Tgob& o = *c.slot(0);
                 EXPECT_EQ(o.obType(), obLine);
                 EXPECT_EQ(o.rawValue(0), "Roads");
                 EXPECT_EQ(o.caption(), "Roads");
                 // The number is a base for the kind of object plus the position of its layer in
                 // the sorted list. The bases expected in these tests are 0 for polygons, 10000
                 // for lines, 20000 for points and 30000 for texts; Roads is the sole layer and so
                 // has position 0.
                 EXPECT_EQ(o.styleNumber, 10000);
                 ASSERT_EQ(o.xy.size(), 1u);
                 ASSERT_EQ(o.xy[0].size(), 2u);
                 expectXY(o.xy[0][1], 3, 4, "end point");
             }},
        {.name = "closed polyline is a closed polygon, open one a line",
         .header = "",
         .blocks = "",
         .entities = "0 POLYLINE|8 A|66 1|10 0|20 0|70 1|0 VERTEX|8 A|10 0|20 0|70 0|0 VERTEX|10 "
                     "4|20 0|70 0|0 VERTEX|10 4|20 4|0 VERTEX|10 0|20 4|0 SEQEND|"
                     "0 POLYLINE|8 A|66 1|0 VERTEX|10 0|20 0|0 VERTEX|10 1|20 1|0 VERTEX|10 2|20 "
                     "0|0 SEQEND|",
         .check =
             [](TgobArray& c) {
                 ASSERT_EQ(c.getcount(), 2);
                 EXPECT_EQ(c.slot(0)->obType(), obPolygon);
                 // Four VERTEX items and the repeated first one make 5. The 10 and 20 pairs of the
                 // POLYLINE item itself must not count as a vertex, or there would be one more.
                 ASSERT_EQ(c.slot(0)->xy[0].size(), 5u);
                 expectXY(c.slot(0)->xy[0][4], 0, 0, "closing vertex");
                 EXPECT_EQ(c.slot(0)->styleNumber, 0);
                 EXPECT_EQ(c.slot(1)->obType(), obLine);
                 EXPECT_EQ(c.slot(1)->xy[0].size(), 3u);
             }},
        {.name = "circle is a polygon of 91 vertices",
         .header = "",
         .blocks = "",
         .entities = "0 CIRCLE|8 C|10 10|20 20|30 0|40 5|",
         .check =
             [](TgobArray& c) {
                 ASSERT_EQ(c.getcount(), 1);
                 const Txyvalues& ring = c.slot(0)->xy[0];
                 EXPECT_EQ(c.slot(0)->obType(), obPolygon);
                 // 90 steps of 4 degrees and the first vertex again make 91. The ring starts in
                 // the north at (10, 20 + 5), and index 45 is 45 * 4 = 180 degrees on, in the
                 // south.
                 ASSERT_EQ(ring.size(), 91u);
                 expectXY(ring.front(), 10, 25, "north");
                 expectXY(ring[45], 10, 15, "south");
                 expectXY(ring.back(), 10, 25, "closed");
             }},
        {.name = "block inserted twice, its own line nothing",
         .header = "",
         .blocks = "0 BLOCK|8 0|2 B|70 0|10 0|20 0|0 LINE|8 L|10 0|20 0|11 1|21 0|0 ENDBLK|",
         .entities = "0 INSERT|8 0|2 b|10 10|20 20|0 INSERT|8 0|2 B|10 -5|20 0|",
         .check =
             [](TgobArray& c) {
                 // The two inserts name the block as "b" and "B", and both must find it. The line
                 // in the BLOCKS section makes no object of its own, otherwise the count would be
                 // 3.
                 ASSERT_EQ(c.getcount(), 2);
                 expectXY(c.slot(0)->xy[0][0], 10, 20, "first insert");
                 expectXY(c.slot(0)->xy[0][1], 11, 20, "first insert");
                 expectXY(c.slot(1)->xy[0][0], -5, 0, "second insert");
                 // The member keeps its own layer L although the insert stands on another one.
                 EXPECT_EQ(c.slot(1)->rawValue(0), "L");
             }},
        {.name = "block base point is taken off its members",
         .header = "",
         .blocks = "0 BLOCK|2 B|10 100|20 100|0 POINT|8 P|10 101|20 102|0 ENDBLK|",
         .entities = "0 INSERT|2 B|10 0|20 0|",
         .check =
             [](TgobArray& c) {
                 ASSERT_EQ(c.getcount(), 1);
                 expectXY(c.slot(0)->xy[0][0], 1, 2, "point");
                 EXPECT_EQ(c.slot(0)->styleNumber, 20000);
             }},
        {.name = "insert scales 2 and 3 after turning 90 degrees",
         .header = "",
         .blocks = "0 BLOCK|2 B|10 0|20 0|0 POINT|8 P|10 1|20 0|0 ENDBLK|",
         .entities = "0 INSERT|2 B|10 10|20 20|41 2|42 3|50 90|",
         .check =
             [](TgobArray& c) {
                 // The other order would stretch the point to (2, 0) first and then turn it to (0,
                 // 2), which lands at (10, 22). The expected y of 23 tells the two orders apart.
                 ASSERT_EQ(c.getcount(), 1);
                 // (1, 0) turns to (0, 1), is stretched to (0, 3) and moved by (10, 20).
                 expectXY(c.slot(0)->xy[0][0], 10, 23, "point");
             }},
        {.name = "an insert inside a stretched block is stretched with it",
         .header = "",
         .blocks = "0 BLOCK|2 INNER|10 0|20 0|0 POINT|8 P|10 1|20 0|0 ENDBLK|"
                   "0 BLOCK|2 OUTER|10 0|20 0|0 INSERT|2 INNER|10 5|20 1|0 ENDBLK|",
         .entities = "0 INSERT|2 OUTER|10 100|20 0|41 2|42 3|",
         .check =
             [](TgobArray& c) {
                 // If the outer scale reached the position of the inner insert but not its
                 // members, the point would lie one unit east of 110 and x would be 111.
                 ASSERT_EQ(c.getcount(), 1);
                 // The inner insert lands at (110, 3), its point (1, 0) two units further east.
                 expectXY(c.slot(0)->xy[0][0], 112, 3, "point");
             }},
        {.name = "insertion base moves everything",
         .header = "9 $INSBASE|10 100|20 200|30 0|",
         .blocks = "",
         .entities = kLine,
         .check =
             [](TgobArray& c) {
                 ASSERT_EQ(c.getcount(), 1);
                 expectXY(c.slot(0)->xy[0][0], 101, 202, "start");
             }},
        {.name = "drawing scale doubles about the insertion point",
         .header = "9 $DIMLFAC|40 2|",
         .blocks = "0 BLOCK|2 B|10 0|20 0|0 LINE|10 1|20 0|11 0|21 1|0 ENDBLK|",
         .entities = "0 LINE|10 1|20 1|11 2|21 3|0 INSERT|2 B|10 10|20 10|",
         .check =
             [](TgobArray& c) {
                 ASSERT_EQ(c.getcount(), 2);
                 // A plain entity is scaled about the origin: (1, 1) becomes (2, 2) and (2, 3)
                 // becomes (4, 6).
                 expectXY(c.slot(0)->xy[0][0], 2, 2, "plain line");
                 expectXY(c.slot(0)->xy[0][1], 4, 6, "plain line");
                 // Here the insertion point (10, 10) stays where it is and the block grows around
                 // it: (1, 0) becomes (2, 0) and lands at (12, 10). Scaling the insertion point as
                 // well would give an x of 22.
                 expectXY(c.slot(1)->xy[0][0], 12, 10, "inserted line");
                 expectXY(c.slot(1)->xy[0][1], 10, 12, "inserted line");
             }},
        {.name = "text justification, height and turn as read",
         .header = "",
         .blocks = "0 BLOCK|2 T|10 0|20 0|0 TEXT|8 Names|10 0|20 0|40 2.5|1 Ash Lane|50 "
                   "30|72 2|11 4|21 0|73 3|0 ENDBLK|",
         .entities = "0 INSERT|2 T|10 100|20 100|41 2|42 2|50 90|"
                     "0 TEXT|8 Names|10 7|20 8|40 1|1 Plain|",
         .check =
             [](TgobArray& c) {
                 ASSERT_EQ(c.getcount(), 2);
                 Tgob& t = *c.slot(0);
                 EXPECT_EQ(t.obType(), obText);
                 EXPECT_EQ(t.caption(), "Ash Lane");
                 // Code 72 arrives as the horizontal justification. The vertical one is expected
                 // to stay 0 although this TEXT also carries a 73 pair with the value 3.
                 EXPECT_EQ(t.hJustify(), 2);
                 EXPECT_EQ(t.vJustify(), 0);
                 // Height and turn stay as the TEXT gives them: the insert's scale of 2 does not
                 // make the height 5, and its turn of 90 is not added to the 30.
                 EXPECT_DOUBLE_EQ(t.textheight, 2.5);
                 EXPECT_DOUBLE_EQ(t.textrotation, 30);
                 EXPECT_EQ(t.styleNumber, 30000);
                 // A right-justified text hangs on its alignment point, placed by the insert.
                 ASSERT_EQ(t.xy[0].size(), 1u);
                 // The alignment point (4, 0) turns to (0, 4), is stretched to (0, 8) and moved by
                 // (100, 100). Using the 10 and 20 pairs instead would put the anchor at (100,
                 // 100).
                 expectXY(t.xy[0][0], 100, 108, "anchor");
                 Tgob& plain = *c.slot(1);
                 EXPECT_EQ(plain.hJustify(), 0);
                 expectXY(plain.xy[0][0], 7, 8, "plain text");
             }},
        {.name = "last line and lightweight polyline before the end of the section",
         .header = "",
         .blocks = "",
         .entities = "0 LWPOLYLINE|8 W|90 3|70 1|10 0|20 0|10 1|20 0|10 1|20 1|10 9|20 9|0 "
                     "LINE|8 Z|10 0|20 0|11 1|21 1|",
         .check =
             [](TgobArray& c) {
                 // The polyline announces 3 vertices and gives 4, so (9, 9) must be dropped. No
                 // further entity follows the LINE, so the end of the section has to complete it.
                 ASSERT_EQ(c.getcount(), 2);
                 // A closed lightweight polyline stays a line; pairs past its count are ignored.
                 EXPECT_EQ(c.slot(0)->obType(), obLine);
                 EXPECT_EQ(c.slot(0)->xy[0].size(), 3u);
                 EXPECT_EQ(c.slot(1)->obType(), obLine);
             }},
        {.name = "polyline flag 64 and paper space drop entities",
         .header = "",
         .blocks = "",
         .entities = "0 POLYLINE|8 M|70 64|0 VERTEX|10 0|20 0|0 VERTEX|10 1|20 1|0 SEQEND|"
                     "0 LINE|8 Paper|67 1|10 0|20 0|11 1|21 1|"
                     "0 LINE|8 Model|67 0|10 0|20 0|11 1|21 1|",
         .check =
             [](TgobArray& c) {
                 // Three entities go in and one comes out. The VERTEX items of the dropped
                 // polyline must vanish with it, and a 67 pair with the value 0 keeps its line
                 // where the value 1 drops it.
                 ASSERT_EQ(c.getcount(), 1);
                 EXPECT_EQ(c.slot(0)->rawValue(0), "Model");
             }},
    };
    for (const ReadCase& rc : cases) {
        SCOPED_TRACE(rc.name);
        std::string items;
        if (*rc.header)
            items += std::string("0 SECTION|2 HEADER|") + rc.header + "0 ENDSEC|";
        if (*rc.blocks)
            items += std::string("0 SECTION|2 BLOCKS|") + rc.blocks + "0 ENDSEC|";
        // ENTITIES comes after BLOCKS and HEADER, the usual order of a DXF file, so blocks and
        // drawing settings are known by the time an INSERT or a LINE needs them.
        items += std::string("0 SECTION|2 ENTITIES|") + rc.entities + "0 ENDSEC|0 EOF";
        ASSERT_TRUE(read(items));
        rc.check(g);
    }
}

TEST_F(TReadDxfTest, NothingAfterTheObjectsSectionIsRead) {
    ASSERT_TRUE(read(std::string("0 SECTION|2 ENTITIES|") + kLine +
                     "0 ENDSEC|0 SECTION|2 OBJECTS|0 ENDSEC|0 SECTION|2 ENTITIES|" + kLine +
                     "0 ENDSEC|0 EOF"));
    EXPECT_EQ(g.getcount(), 1);
}

// Columns come from the ATTDEF items of the block, values from the ATTRIB items that follow an
// INSERT. The values end up on the object made from the block's POINT, since the insert is not an
// object itself.
TEST_F(TReadDxfTest, AttributeTagsBecomeColumnsFilledByTheirInsert) {
    ASSERT_TRUE(read("0 SECTION|2 BLOCKS|0 BLOCK|2 TREE|10 0|20 0|"
                     "0 ATTDEF|8 0|10 0|20 0|40 1|1 oak|3 Species?|2 SPECIES|70 0|"
                     "0 ATTDEF|10 0|20 0|40 1|1 |2 Height|"
                     "0 POINT|8 Trees|10 0|20 0|0 ENDBLK|0 ENDSEC|"
                     "0 SECTION|2 ENTITIES|"
                     "0 INSERT|8 0|2 TREE|66 1|10 5|20 5|"
                     "0 ATTRIB|8 0|10 5|20 5|40 1|1 Ash|2 SPECIES|70 0|"
                     "0 ATTRIB|1 12|2 HEIGHT|0 SEQEND|"
                     "0 INSERT|2 TREE|10 6|20 6|"
                     "0 ENDSEC|0 EOF"));
    Tcolumns& cols = g.columns();
    // The layer column and one column per tag, in the order of definition. The names are lowered,
    // so the tag "Height" gives "height".
    ASSERT_EQ(cols.getcount(), 3);
    EXPECT_EQ(cols.getName(0), "feature");
    EXPECT_EQ(cols.getName(1), "species");
    EXPECT_EQ(cols.getName(2), "height");
    ASSERT_EQ(g.getcount(), 2);
    EXPECT_EQ(ob(0).rawValue(1), "Ash");
    // The definition spells the tag "Height" and the attribute "HEIGHT", so the two must be
    // matched without regard to case.
    EXPECT_EQ(ob(0).rawValue(2), "12");
    EXPECT_EQ(ob(0).rawValue(0), "Trees");
    // An insert without attributes leaves the value empty; the "oak" given in the definition is
    // not used as a default.
    EXPECT_EQ(ob(1).rawValue(1), "");
    expectXY(ob(1).xy[0][0], 6, 6, "second tree");
}

TEST_F(TReadDxfTest, StyleNumbersFollowTheFinalSortedLayerList) {
    // Layers met in the order b, a, c: every object of b carries position 1 whatever was known
    // when it was made.
    ASSERT_TRUE(read("0 SECTION|2 ENTITIES|"
                     "0 LINE|8 b|10 0|20 0|11 1|21 1|0 POINT|8 a|10 0|20 0|"
                     "0 LINE|8 b|10 0|20 0|11 1|21 1|0 CIRCLE|8 c|10 0|20 0|40 1|"
                     "0 TEXT|8 b|10 0|20 0|40 1|1 t|0 ENDSEC|0 EOF"));
    ASSERT_EQ(g.getcount(), 5);
    // The sorted list is a, b, c at positions 0, 1, 2. A line on b gives 10000 + 1, the point on a
    // 20000 + 0, the circle on c 0 + 2 and the text on b 30000 + 1.
    EXPECT_EQ(ob(0).styleNumber, 10001);
    EXPECT_EQ(ob(1).styleNumber, 20000);
    EXPECT_EQ(ob(2).styleNumber, 10001);
    EXPECT_EQ(ob(3).styleNumber, 2);
    EXPECT_EQ(ob(4).styleNumber, 30001);
    // The tag depends on the kinds of object met on a layer: 1 for a with its point, 4 for c with
    // the circle's polygon, 10 for b, which holds both lines and a text.
    EXPECT_EQ(layers, (std::vector<std::string>{"a:1", "b:10", "c:4"}));
}

TEST_F(TReadDxfTest, MissingFileIsReportedAndLeavesTheCollection) {
    g.addPoint(1, 1);
    TReadDxf reader(g);
    reader.fname = home->path() + "none.dxf";
    EXPECT_FALSE(reader.doImport());
    // The point added beforehand shows that a failed import does not clear the collection, whereas
    // a successful one replaces its contents.
    EXPECT_NE(reader.ferr.find("none.dxf"), std::string::npos);
    EXPECT_EQ(g.getcount(), 1);
}

struct HostileCase {
    const char* name;
    const char* blocks;
    const char* entities;
    int32_t objects; // made besides the tail line
};

// Damaged and hostile drawings: each is read without a crash in bounded time and memory, and
// the line after the damage is still read.
TEST_F(TReadDxfTest, DamagedDrawingsKeepTheRestOfTheFile) {
    // Where blocks insert each other the count is 2: placing A goes into B, the insert of A found
    // there is not followed again, and the points of B and A are placed once each. Numbers out of
    // range still give their two objects, which the loop below requires to have finite
    // coordinates.
    const HostileCase cases[] = {
        {.name = "codes without values",
         .blocks = "",
         .entities = "0 LINE|8|10|20 x|11 1|21",
         .objects = 1},
        {.name = "vertex count of 2^31",
         .blocks = "",
         .entities = "0 LWPOLYLINE|8 W|90 2147483648|10 0|20 0|10 1|20 1|",
         .objects = 1},
        {.name = "negative vertex count",
         .blocks = "",
         .entities = "0 LWPOLYLINE|90 -5|10 0|20 0|",
         .objects = 0},
        {.name = "vertex outside a polyline",
         .blocks = "",
         .entities = "0 VERTEX|10 5|20 5|0 LINE|10 0|20 0|0 VERTEX|10 9|20 9|11 1|21 1|",
         .objects = 1},
        {.name = "21 without a second vertex",
         .blocks = "",
         .entities = "0 LINE|10 0|20 0|21 5|0 TEXT|21 4|1 t|0 POLYLINE|11 3|21 3|",
         .objects = 2},
        {.name = "unknown section",
         .blocks = "",
         .entities =
             "0 ENDSEC|0 SECTION|2 THUMBNAILIMAGE|90 12|310 ABCD|0 ENDSEC|0 SECTION|2 ENTITIES|",
         .objects = 0},
        {.name = "block inserting itself",
         .blocks = "0 BLOCK|2 SELF|10 0|20 0|0 POINT|10 1|20 1|0 INSERT|2 SELF|10 1|20 0|0 ENDBLK|",
         .entities = "0 INSERT|2 SELF|10 0|20 0|",
         .objects = 1},
        {.name = "blocks inserting each other",
         .blocks = "0 BLOCK|2 A|0 INSERT|2 B|10 0|20 0|0 POINT|10 1|20 1|0 ENDBLK|"
                   "0 BLOCK|2 B|0 INSERT|2 A|10 0|20 0|0 POINT|10 2|20 2|0 ENDBLK|",
         .entities = "0 INSERT|2 A|10 0|20 0|",
         .objects = 2},
        {.name = "insert of an unknown block",
         .blocks = "",
         .entities = "0 INSERT|2 NOPE|10 0|20 0|",
         .objects = 0},
        {.name = "numbers out of range",
         .blocks = "",
         .entities = "0 CIRCLE|10 1e999|20 0|40 1|0 LINE|10 nan|20 0|11 1|21 1|",
         .objects = 2},
    };
    for (const HostileCase& hc : cases) {
        SCOPED_TRACE(hc.name);
        std::string items;
        if (*hc.blocks)
            items += std::string("0 SECTION|2 BLOCKS|") + hc.blocks + "0 ENDSEC|";
        // The separator after the entities is needed by the first case, which ends in a bare code
        // "21". Without it that code would run into the tail line's "0 LINE" item.
        items += std::string("0 SECTION|2 ENTITIES|") + hc.entities + "|" +
                 "0 LINE|8 Tail|10 7|20 7|11 8|21 8|0 ENDSEC|0 EOF";
        ASSERT_TRUE(read(items));
        ASSERT_EQ(g.getcount(), hc.objects + 1);
        EXPECT_EQ(ob(hc.objects).rawValue(0), "Tail");
        for (int32_t i = 0; i < g.getcount(); ++i)
            for (const xyrec& p : ob(i).xy[0])
                EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
    // The two-billion count holds only the vertices given.
    ASSERT_TRUE(read("0 SECTION|2 ENTITIES|0 LWPOLYLINE|90 2147483648|10 0|20 0|10 1|20 "
                     "1|0 ENDSEC|0 EOF"));
    // 2147483648 is one more than a signed 32-bit integer can hold, and memory for that many
    // vertices must not be set aside.
    ASSERT_EQ(g.getcount(), 1);
    EXPECT_EQ(ob(0).xy[0].size(), 2u);
}

// Blocks L0 to L<levels - 1>, each inserting the next `width` times; the last block holds
// `leaf` (pairs, or nothing).
std::string nestedBlocks(int levels, int width, const std::string& leaf) {
    std::string blocks;
    for (int level = 0; level < levels; ++level) {
        blocks += "0 BLOCK|2 L" + std::to_string(level) + "|10 0|20 0|";
        // A block names the next level before that level is defined, so a name can be resolved
        // only after the later blocks are read. The copies lie side by side at x = 0, 1, 2 and so
        // on.
        for (int k = 0; k < width; ++k)
            blocks +=
                "0 INSERT|2 L" + std::to_string(level + 1) + "|10 " + std::to_string(k) + "|20 0|";
        blocks += "0 ENDBLK|";
    }
    // The leaf block takes the name that the deepest level inserts. With 12 levels these are L0 to
    // L11 with their inserts, and L12 holds the leaf.
    return blocks + "0 BLOCK|2 L" + std::to_string(levels) + "|10 0|20 0|" + leaf + "0 ENDBLK|";
}

TEST_F(TReadDxfTest, EachInsertHasItsOwnCapAndTheFileIsReadOn) {
    // Twelve levels, each inserting the next ten times: 10^12 placements without the cap.
    const std::string blocks = nestedBlocks(12, 10, "0 POINT|8 Leaf|10 0|20 0|");
    const std::string file = "0 SECTION|2 BLOCKS|" + blocks +
                             "0 ENDSEC|0 SECTION|2 ENTITIES|0 LINE|8 Head|10 0|20 0|11 1|21 1|"
                             "0 INSERT|2 L0|10 0|20 0|0 LINE|8 Mid|10 0|20 0|11 1|21 1|"
                             "0 INSERT|2 L0|10 0|20 0|0 LINE|8 Tail|10 0|20 0|11 1|21 1|"
                             "0 ENDSEC|0 EOF";
    const auto count = [&](const std::string& layer) {
        int32_t n = 0;
        for (int32_t i = 0; i < g.getcount(); ++i)
            n += ob(i).rawValue(0) == layer ? 1 : 0;
        return n;
    };
    struct Case {
        const char* name;
        int64_t total;
        std::function<void(int32_t leaves)> check;
    };
    const Case cases[] = {
        // Every insert walked into counts, so the two inserts place fewer points than their
        // caps, the same number each.
        {"two inserts of their own cap", 4000000,
         [](int32_t leaves) {
             // If points alone counted towards the cap, the two inserts could place 2 * 20000 =
             // 40000, which the strict upper bound excludes.
             EXPECT_GT(leaves, 2 * 5000);
             EXPECT_LT(leaves, 2 * 20000);
             EXPECT_EQ(leaves % 2, 0);
         }},
        // The second insert has only what the whole file's cap leaves it.
        {"the file's cap", 30000, [](int32_t leaves) { EXPECT_LT(leaves, 30000 * 3 / 4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A reader of its own instead of read(), because the test also sets the cap of the whole
        // file and looks at the counters afterwards. In the second case the first insert may use
        // 20000 of the 30000, which leaves about 10000 for the next.
        TReadDxf reader(g);
        reader.maxResolved = 20000;
        reader.maxResolvedTotal = c.total;
        reader.fname = home->writeFile("drawing.dxf", dxfPairs(file));
        ASSERT_TRUE(reader.doImport());
        EXPECT_TRUE(reader.truncated);
        EXPECT_EQ(reader.insertsCut, 2);
        EXPECT_LE(reader.placedByInserts, c.total);
        for (const char* own : {"Head", "Mid", "Tail"})
            EXPECT_EQ(count(own), 1) << own << ": the entities after a cut insert are read";
        c.check(count("Leaf"));
    }
    EXPECT_TRUE(logged("2 inserts place more than 20000"));

    // A chain deeper than the nesting limit stops at it: 40 blocks, each inserting the next.
    std::string chain;
    // Block C0 places a point and inserts C1, and so on down to C39, whose insert names a block
    // that does not exist. One point per level makes the object count equal to the depth reached.
    for (int level = 0; level < 40; ++level)
        chain += "0 BLOCK|2 C" + std::to_string(level) + "|10 0|20 0|0 POINT|8 D" +
                 std::to_string(level) + "|10 0|20 0|0 INSERT|2 C" + std::to_string(level + 1) +
                 "|10 0|20 0|0 ENDBLK|";
    ASSERT_TRUE(read("0 SECTION|2 BLOCKS|" + chain +
                     "0 ENDSEC|0 SECTION|2 ENTITIES|0 INSERT|2 C0|10 0|20 0|0 ENDSEC|0 EOF"));
    // Stopping at the nesting limit is not reported as a cut, unlike reaching a cap.
    EXPECT_FALSE(truncated);
    EXPECT_EQ(g.getcount(), TReadDxf::maxNesting);
}

TEST_F(TReadDxfTest, InsertsOfBlocksThatPlaceNothingAreNotWalked) {
    // 24 levels of 8 inserts each (8^24 inserts in all, in some 8 KB), down to an empty block:
    // the walk knows at once that the tree places nothing, whatever the caps.
    const std::string text = dxfPairs("0 SECTION|2 BLOCKS|" + nestedBlocks(24, 8, "") +
                                      "0 ENDSEC|0 SECTION|2 ENTITIES|0 INSERT|2 L0|10 0|20 0|"
                                      "0 POINT|8 After|10 5|20 5|0 ENDSEC|0 EOF");
    EXPECT_LT(text.size(), 12000u);
    TReadDxf reader(g);
    // With both caps at their maximum no cap can end the walk in reasonable time: 8^24 is 2^72,
    // more than a 64-bit counter can hold.
    reader.maxResolved = reader.maxResolvedTotal = INT64_MAX;
    ASSERT_TRUE(reader.importText(text));
    EXPECT_FALSE(reader.truncated);
    ASSERT_EQ(g.getcount(), 1);
    EXPECT_EQ(ob(0).rawValue(0), "After");
}

// The walk reads the abort flag: Esc held down stops a walk that no cap would end soon.
class TReadDxfAbortTest : public UiFixture {};

TEST_F(TReadDxfAbortTest, EscStopsTheWalkOfNestedInserts) {
    TgobArray g;
    TReadDxf reader(g);
    reader.maxResolved = reader.maxResolvedTotal = INT64_MAX;
    // The import runs to its end inside the call below, so the key has to be down before it
    // starts. An import stopped this way still answers true.
    hb->keyDown(plat::ui::VK_ESCAPE);
    ASSERT_TRUE(reader.importText(
        dxfPairs("0 SECTION|2 BLOCKS|" + nestedBlocks(24, 8, "0 POINT|8 Leaf|10 0|20 0|") +
                 "0 ENDSEC|0 SECTION|2 ENTITIES|0 INSERT|2 L0|10 0|20 0|0 ENDSEC|0 EOF")));
    hb->keyUp(plat::ui::VK_ESCAPE);
    // The walk may place some points before it notices the key; this bounds how many.
    EXPECT_LE(g.getcount(), 4096);
    EXPECT_TRUE(logged("stopped by the user"));
}

} // namespace
} // namespace qv::test
