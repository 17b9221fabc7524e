#include "objects/Tgob.h"

#include "ObjectsFixture.h"
#include "objects/TfileImage.h"
#include "objects/TgobArray.h"
#include "objects/r_Dra.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace qv::Tgob_test {
namespace {

using test::square;

// A polygon of 100 square metres and 40 metres of outline at slot 7 of its collection.
Tgob* squareIn(TgobArray& g) {
    Tgob* gob = g.add(7, obPolygon, TpolyXyValues{square(0, 0, 10)});
    return gob;
}

struct ColumnRow {
    const char* name;
    int32_t column;
    const char* word; // colTypeStr
    const char* write;
    const char* read; // getcol after setcol(write)
    std::function<double(const Tgob&)> field;
    double fieldValue; // the field after setcol(write)
};

// Every identifier an object answers, written and read back on the same object.
TEST(TgobColumns, EveryIdentifierReadsAndWritesAsTheTableSays) {
    const std::vector<ColumnRow> rows = {
        {"style number", -2, "style number", "42", "42",
         [](const Tgob& g) { return g.styleNumber; }, 42},
        {"style number not integer", -2, "style number", "4.5", "0",
         [](const Tgob& g) { return g.styleNumber; }, 0},
        {"object type is read only", -3, "object type", "line", "polygon",
         [](const Tgob& g) { return g.fobtype; }, obPolygon},
        {"id", -4, "id", "A-7", "A-7", [](const Tgob& g) { return g.fid == "A-7"; }, 1},
        {"area is read only", -5, "area m2", "5", "100.00",
         [](const Tgob& g) -> double { return g.farea; }, 100},
        {"length is read only", -6, "length m", "5", "40.00",
         [](const Tgob& g) -> double { return g.flength; }, 40},
        {"altitude", -7, "altitude m", "12.5", "12.50", [](const Tgob& g) -> double { return g.z; },
         12.5},
        {"altitude not a number", -7, "altitude m", "high", "0.00",
         [](const Tgob& g) -> double { return g.z; }, 0},
        {"hectares are read only", -8, "area ha", "9", "0.01",
         [](const Tgob& g) -> double { return g.farea; }, 100},
        {"caption", -10, "caption", "Main Street", "Main Street",
         [](const Tgob& g) { return g.fcaption == "Main Street"; }, 1},
        {"style codes", -13, "-13", "5,7 12,0", "5,7 12,0",
         [](const Tgob& g) { return g.styleValue(12, -1); }, 0},
        {"text height", -14, "text height", "3.25", "3.25",
         [](const Tgob& g) -> double { return g.textheight; }, 3.25},
        {"text rotation", -15, "text rotation", "-45", "-45.00",
         [](const Tgob& g) -> double { return g.textrotation; }, -45},
        {"serial is read only", -17, "serial", "3", "7", [](const Tgob& g) { return g.index; }, 7},
        {"line label mode", -18, "-18", "3", "3", [](const Tgob& g) { return g.symbolMultiply; },
         3},
        {"label x", -19, "-19", "1.5", "1.50", [](const Tgob& g) -> double { return g.labelx; },
         1.5},
        {"label y", -20, "-20", "-2", "-2.00", [](const Tgob& g) -> double { return g.labely; },
         -2},
        {"tip x", -21, "-21", "60", "60.00", [](const Tgob& g) { return g.tipx; }, 60},
        {"tip y", -22, "-22", "0.25", "0.25", [](const Tgob& g) -> double { return g.tipy; }, 0.25},
        {"label rotation", -23, "-23", "90", "90.00",
         [](const Tgob& g) -> double { return g.labelRotation; }, 90},
        {"tip type", -24, "-24", "2", "2", [](const Tgob& g) -> double { return g.tipType; }, 2},
        {"symbol multiplier", -25, "-25", "150", "150",
         [](const Tgob& g) { return g.symbolMultiply; }, 150},
        {"vertical justification", -26, "-26", "24", "24",
         [](const Tgob& g) { return g.justifyFlags & 2; }, 2},
        {"horizontal justification", -27, "-27", "2", "2",
         [](const Tgob& g) { return g.justifyFlags & 1; }, 1},
        {"label factor", -28, "-28", "1.5", "1.50",
         [](const Tgob& g) -> double { return g.labelFactor; }, 1.5},
        {"none", -99, "-99", "x", "", [](const Tgob& g) { return g.fcaption.empty(); }, 1},
        {"unknown identifier", -50, "-50", "x", "", [](const Tgob& g) { return g.fid.empty(); }, 1},
        {"attribute column", 0, "0", "oak", "oak",
         [](const Tgob& g) { return g.fdataList->count(); }, 1},
    };
    for (const ColumnRow& row : rows) {
        SCOPED_TRACE(row.name);
        TgobArray g;
        Tgob* gob = squareIn(g);
        EXPECT_EQ(r_Dra::colTypeStr(row.column), row.word);
        gob->setcol(row.column, row.write);
        EXPECT_EQ(gob->getcol(row.column), row.read);
        EXPECT_EQ(row.field(*gob), row.fieldValue);
    }
}

TEST(TgobColumns, StyleCodesReadAsPairsJoinedByOneBlank) {
    Tgob gob;
    EXPECT_EQ(gob.getcol(gobcol::styleCodes), "");
    gob.updateStyle(5, 7);
    gob.updateStyle(12, 0);
    EXPECT_EQ(gob.getcol(gobcol::styleCodes), "5,7 12,0");
    // Writing names only some pairs: the others stay.
    gob.setcol(gobcol::styleCodes, "12,3  40,1");
    EXPECT_EQ(gob.getcol(gobcol::styleCodes), "5,7 12,3 40,1");
}

TEST(TgobColumns, ValueWithCommaIsStoredQuotedAndReadWithout) {
    Tgob gob;
    gob.setcol(3, "a,b");
    ASSERT_EQ(gob.getDataList().count(), 4);
    EXPECT_EQ(gob.getDataList()[0], "");
    EXPECT_EQ(gob.getDataList()[2], "");
    EXPECT_EQ(gob.getDataList()[3], "\"a,b\"");
    EXPECT_EQ(gob.getcol(3), "a,b");
    EXPECT_EQ(gob.getcol(4), "");
}

TEST(TgobColumns, AttributeBeyondTheReadableRangeIsRefused) {
    TgobArray g;
    Tgob* gob = g.add();
    gob->setcol(999, "last");
    EXPECT_EQ(gob->getcol(999), "last");
    EXPECT_EQ(gob->getDataList().count(), 1000);
    gob->setcol(5000000, "stray");
    EXPECT_EQ(gob->getDataList().count(), 1000);
    EXPECT_EQ(gob->getcol(5000000), "");
    EXPECT_TRUE(g.changed()); // every setcol marks the collection, refused or not
}

class TgobRealColumns : public test::ObjectsFixture {};

TEST_F(TgobRealColumns, RealColumnsShowTheirDecimalsWithTheUsersSeparator) {
    TgobArray g;
    g.addColumn("height", "", 3, 6);
    g.addColumn("name", "", 1);
    Tgob* gob = g.add();
    struct Row {
        const char* stored;
        const char* shown;
    };
    for (const Row& row : {Row{"3.5", "3,500"}, Row{"", "0,000"}, Row{"-1.2504", "-1,250"}}) {
        gob->getDataList().setString(0, row.stored);
        EXPECT_EQ(gob->getcol(0), row.shown) << row.stored;
        EXPECT_EQ(gob->rawValue(0), row.stored);
    }
    gob->setcol(1, "3.5");
    EXPECT_EQ(gob->getcol(1), "3.5"); // a text column is shown as stored
}

TEST(Tgob, DefaultsOfNewAndClearedObjects) {
    Tgob gob;
    EXPECT_EQ(gob.textheight, 0.0);
    EXPECT_EQ(gob.labelFactor, 1.0);
    EXPECT_EQ(gob.symbolMultiply, 100);
    EXPECT_EQ(gob.fHjustify, 6);
    EXPECT_EQ(gob.seedx, seedNotComputed);
    gob.uid = 4;
    gob.dataid = 9;
    gob.index = 3;
    gob.notes = "n";
    gob.x2 = 8;
    gob.labelx = 2;
    gob.setType(obLine);
    gob.setHjustify(2);
    gob.setcol(1, "v");
    gob.fcaption = "c";
    gob.clear();
    EXPECT_EQ(gob.textheight, 5.0);
    EXPECT_EQ(gob.fobtype, 0);
    EXPECT_EQ(gob.symbolMultiply, 100);
    EXPECT_EQ(gob.tipx, 0.0);
    EXPECT_EQ(gob.fHjustify, 6);
    EXPECT_EQ(gob.justifyFlags, 0);
    EXPECT_EQ(gob.fcaption, "");
    ASSERT_TRUE(gob.fdataList);
    EXPECT_EQ(gob.fdataList->count(), 0);
    // What clear keeps.
    EXPECT_EQ(gob.uid, 4u);
    EXPECT_EQ(gob.dataid, 9u);
    EXPECT_EQ(gob.index, 3u);
    EXPECT_EQ(gob.notes, "n");
    EXPECT_EQ(gob.x2, 8.0);
    EXPECT_EQ(gob.labelx, 2.0);
}

TEST(Tgob, SetTypeGivesDataNumbersAndLineDefaults) {
    TgobArray g;
    Tgob* line = g.add();
    line->setType(obLine);
    EXPECT_EQ(line->tipx, 50.0);
    EXPECT_EQ(line->symbolMultiply, 0);
    line->setType(obPoint);
    EXPECT_EQ(line->symbolMultiply, 0); // not restored to 100
    EXPECT_EQ(line->dataid, 1u);        // given once
    struct Row {
        int32_t type;
        uint32_t dataid;
    };
    for (const Row& row : {Row{obPoint, 2}, Row{obPolygon, 3}, Row{obText, 0}, Row{obLine, 4},
                           Row{obMultipolygon, 0}}) {
        Tgob* gob = g.add();
        gob->setType(row.type);
        EXPECT_EQ(gob->dataid, row.dataid) << row.type;
    }
    Tgob loose;
    loose.setType(obPoint);
    EXPECT_EQ(loose.dataid, 0u);
}

TEST(Tgob, Justification) {
    struct Row {
        const char* name;
        bool horizontal;
        int32_t value;
        int32_t stored;
        int32_t flags;
    };
    for (const Row& row : {
             Row{"h 99 clears", true, 99, 6, 0},
             Row{"h -1 clears", true, -1, 6, 0},
             Row{"h 2 sets", true, 2, 2, 1},
             Row{"h 6 sets", true, 6, 6, 1},
             Row{"v 99 is a value", false, 99, 99, 2},
             Row{"v -1 clears", false, -1, 6, 0},
             Row{"v 8 sets", false, 8, 8, 2},
         }) {
        Tgob gob;
        if (row.horizontal)
            gob.setHjustify(row.value);
        else
            gob.setVjustify(row.value);
        EXPECT_EQ(row.horizontal ? gob.fHjustify : gob.fVjustify, row.stored) << row.name;
        EXPECT_EQ(gob.justifyFlags, row.flags) << row.name;
    }
}

TEST(Tgob, StylePairs) {
    Tgob gob;
    gob.updateStyle(5, 7);
    gob.updateStyle(9, 1);
    gob.updateStyle(5, 8);
    EXPECT_EQ(gob.microstyle, (Tpoints{{5, 8}, {9, 1}}));
    gob.updateStyle(5, 3, 3); // equals the default: removed
    gob.updateStyle(11, 0, 0);
    EXPECT_EQ(gob.microstyle, (Tpoints{{9, 1}}));
    EXPECT_EQ(gob.styleValue(9, -1), 1);
    EXPECT_EQ(gob.styleValue(5, -1), -1);
}

// The pairs hold no list until one is set; the ranges an editor inserts into and erases from
// stay those of the object's own list.
TEST(Tgob, StylePairsHoldNoListUntilSetAndActAsAList) {
    Tgob gob;
    EXPECT_TRUE(gob.microstyle.empty());
    EXPECT_EQ(gob.microstyle.data(), nullptr);
    EXPECT_EQ(gob.microstyle.begin(), gob.microstyle.end());
    const Tpoints codes{{601, 1}, {603, 255}};
    gob.microstyle.insert(gob.microstyle.end(), codes.begin(), codes.end());
    gob.microstyle.push_back({10001, 20});
    gob.microstyle.insert(gob.microstyle.begin() + 1, codes.begin(), codes.begin() + 1);
    EXPECT_EQ(gob.microstyle, (Tpoints{{601, 1}, {601, 1}, {603, 255}, {10001, 20}}));
    gob.microstyle.erase(gob.microstyle.begin() + 2);
    EXPECT_EQ(gob.microstyle, (Tpoints{{601, 1}, {601, 1}, {10001, 20}}));

    Tgob other;
    other.microstyle = gob.microstyle;
    other.microstyle[0].y = 9;
    const Tpoints& asList = gob.microstyle;
    EXPECT_EQ(asList, (Tpoints{{601, 1}, {601, 1}, {10001, 20}})); // a copy is a list of its own
    gob.microstyle.resize(0);
    EXPECT_EQ(gob.microstyle.data(), nullptr);
    other.microstyle = {};
    EXPECT_TRUE(other.microstyle.empty());
}

// The label's placement, the callout tip, the altitude, the text's rotation and justification,
// notes, category, attachments, the symbol, the style pairs, a multipolygon's polygons, the seed
// and the area and length caches live in records made only when one of them leaves its default;
// each object's fields are its own.
TEST(Tgob, RareFieldsAreMadeOnFirstChangeAndBelongToTheirObject) {
    TgobArray g;
    Tgob* a = g.add(obPolygon, TpolyXyValues{square(0, 0, 10)});
    Tgob* b = g.add(obLine, TpolyXyValues{{{0, 0}, {5, 5}}});
    a->labelx = 0;
    a->labelFactor = 1.0;
    a->tipType = 0;
    a->notes = "";
    a->attachments.reset();
    a->symbolElements = nullptr;
    a->z = 0;
    a->parentuid = 0;
    a->textrotation = 0;
    a->setHjustify(-1);
    a->setVjustify(-1);
    a->seedx = seedNotComputed;
    a->updateBounds();
    a->clear();
    EXPECT_EQ(a->labelFactor, 1.0);
    EXPECT_TRUE(a->category.empty());
    EXPECT_FALSE(a->attachments);
    EXPECT_FALSE(a->hasRareRecord<TgobRare>());
    EXPECT_FALSE(a->hasRareRecord<TgobExtras>());
    EXPECT_FALSE(a->hasRareRecord<TgobMeasures>());
    a->microstyle.resize(0);
    a->polyxy = TpolyPolyXYvalues{};
    EXPECT_TRUE(a->polyxy.empty());
    EXPECT_FALSE(a->hasRareRecord<TgobRare>());

    // A line's area is none and keeps nothing; a polygon's length is kept.
    a->setType(obPolygon);
    a->xy = {square(0, 0, 10)};
    EXPECT_EQ(a->getlength(), 40.0);
    EXPECT_TRUE(a->hasRareRecord<TgobMeasures>());
    EXPECT_EQ(b->getarea(), 0.0);
    EXPECT_FALSE(b->hasRareRecord<TgobMeasures>());
    b->seedx = 1.5;
    b->seedy = -2;
    b->z = 12.5;
    b->textrotation = 90;
    b->setHjustify(2);
    b->justifyFlags |= 2;
    EXPECT_EQ(b->seedx, 1.5);
    EXPECT_EQ(b->seedy, -2.0);
    EXPECT_EQ(b->z, 12.5);
    EXPECT_EQ(b->textrotation, 90.0);
    EXPECT_EQ(b->fHjustify, 2);
    EXPECT_EQ(b->fVjustify, 6);
    EXPECT_EQ(b->justifyFlags, 3);
    EXPECT_EQ(a->seedx, seedNotComputed);
    EXPECT_EQ(a->z, 0.0);
    EXPECT_EQ(a->fHjustify, 6);
    EXPECT_EQ(a->justifyFlags, 0);
    EXPECT_FALSE(a->hasRareRecord<TgobRare>());

    b->labelx = 2.5;
    b->labely -= 1;
    b->labelRotation += 30;
    b->tipType = 3;
    b->category = "hedge";
    EXPECT_TRUE(b->hasRareRecord<TgobExtras>());
    EXPECT_EQ(b->labelx, 2.5);
    EXPECT_EQ(b->labely, -1.0);
    EXPECT_EQ(b->labelRotation, 30.0);
    EXPECT_EQ(b->labelFactor, 1.0);
    EXPECT_EQ(b->tipType, 3);
    EXPECT_EQ(b->tipx, 50.0); // a line's label place along it is no rare field
    EXPECT_EQ(a->labelx, 0.0);
    EXPECT_EQ(a->labely, 0.0);
    EXPECT_EQ(a->category, "");
    EXPECT_FALSE(a->hasRareRecord<TgobRare>());

    a->labelx = b->labelx; // the value, not the field
    b->labelx = 7;
    EXPECT_EQ(a->labelx, 2.5);
    b->clear(); // keeps the label position and the category
    EXPECT_EQ(b->labelx, 7.0);
    EXPECT_EQ(b->labelRotation, 0.0);
    EXPECT_EQ(b->tipType, 0);
    EXPECT_EQ(b->category, "hedge");

    // The style pairs and a multipolygon's polygons hang from the record too, each object's own.
    b->updateStyle(601, 3);
    b->polyxy = TpolyPolyXYvalues{TpolyXyValues{square(0, 0, 1)}};
    EXPECT_EQ(b->styleValue(601, 0), 3);
    EXPECT_EQ(b->polyxy.size(), 1u);
    EXPECT_TRUE(a->microstyle.empty());
    EXPECT_TRUE(a->polyxy.empty());
    a->polyxy = b->polyxy; // the list, not the holder
    b->polyxy.clear();
    EXPECT_EQ(a->polyxy.size(), 1u);
    b->clear();
    EXPECT_TRUE(b->microstyle.empty());
    EXPECT_EQ(b->category, "hedge");
}

// A text height is held in place when a float holds it exactly, in the rare record otherwise;
// either way it reads back bit for bit, and copies carry it.
TEST(Tgob, TextHeightReadsBackExactlyWhereverItIsHeld) {
    const struct {
        double height;
        bool inPlace;
    } cases[] = {{5, true},
                 {2.5, true},
                 {-0.0, true},
                 {static_cast<double>(std::numeric_limits<float>::max()), true},
                 {static_cast<double>(std::numeric_limits<float>::denorm_min()), true},
                 {3.3, false},
                 {0.1, false},
                 {1e39, false},
                 {-1e-300, false},
                 {std::numeric_limits<double>::infinity(), false},
                 {std::numeric_limits<double>::quiet_NaN(), false}};
    const auto bits = [](double v) {
        uint64_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        Tgob gob;
        gob.textheight = c.height;
        EXPECT_EQ(bits(gob.textheight), bits(c.height));
        EXPECT_EQ(gob.hasRareRecord<TgobRare>(), !c.inPlace);
        Tgob copy;
        copy.assign(gob);
        EXPECT_EQ(bits(copy.textheight), bits(c.height));
        gob.textheight += 1;
        EXPECT_EQ(bits(gob.textheight), bits(c.height + 1));
        gob.textheight = 4; // back in place
        EXPECT_EQ(gob.textheight, 4.0);
        EXPECT_EQ(bits(copy.textheight), bits(c.height));
    }
}

TEST(TgobArea, WrongWayRingsAreReversedAndTheCollectionLeftUnchanged) {
    Txyvalues outer = square(0, 0, 10);
    Txyvalues hole = square(2, 2, 2);
    Txyvalues outerBack(outer.rbegin(), outer.rend());
    Txyvalues holeBack(hole.rbegin(), hole.rend());
    struct Row {
        const char* name;
        TpolyXyValues rings;
        bool reversed;
    };
    const std::vector<Row> rows = {
        {"right way", {outer, holeBack}, false},
        {"outer negative", {outerBack, holeBack}, true},
        {"hole positive", {outer, hole}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TgobArray g;
        Tgob* gob = g.add(obPolygon, row.rings);
        g.setChanged(false);
        EXPECT_DOUBLE_EQ(gob->getarea(), 96.0);
        EXPECT_FALSE(g.changed()) << "turning a ring is no change the person made";
        EXPECT_EQ(gob->xy[0] != row.rings[0] || gob->xy[1] != row.rings[1], row.reversed);
        EXPECT_EQ(gob->xy[0], outer);
        EXPECT_EQ(gob->xy[1], holeBack);
        EXPECT_EQ(gob->getcol(gobcol::hectares), "0.01");
    }
}

TEST(TgobArea, MultipolygonSumsItsPolygonsAndOtherTypesHaveNone) {
    Tgob gob;
    gob.setType(obMultipolygon);
    gob.polyxy = {{square(0, 0, 10)}, {square(20, 0, 2)}};
    EXPECT_DOUBLE_EQ(gob.getarea(), 104.0);
    EXPECT_DOUBLE_EQ(gob.getlength(), 48.0);
    gob.setType(obLine);
    gob.farea = 0;
    EXPECT_EQ(gob.getarea(), 0.0);
}

TEST(TgobArea, CachesRecomputeOnlyAtZero) {
    Tgob gob;
    gob.setType(obPolygon);
    gob.xy = {square(0, 0, 10)};
    gob.farea = -5; // at or below 0: recomputed
    EXPECT_DOUBLE_EQ(gob.getarea(), 100.0);
    gob.farea = 7; // above 0: kept
    EXPECT_DOUBLE_EQ(gob.getarea(), 7.0);
    gob.flength = -1; // not exactly 0: kept
    EXPECT_DOUBLE_EQ(gob.getlength(), -1.0);
    gob.flength = 0;
    EXPECT_DOUBLE_EQ(gob.getlength(), 40.0);
    gob.updateBounds();
    EXPECT_EQ(gob.farea, 0.0);
    EXPECT_EQ(gob.flength, 0.0);
    EXPECT_EQ(gob.x2, 10.0);
    EXPECT_EQ(gob.y2, 10.0);
}

TEST(Tgob, UpdateBoundsWithoutVerticesKeepsTheBox) {
    Tgob gob;
    gob.x1 = 1;
    gob.x2 = 2;
    gob.seedx = 5;
    gob.updateBounds(false);
    EXPECT_EQ(gob.x1, 1.0);
    EXPECT_EQ(gob.x2, 2.0);
    EXPECT_EQ(gob.seedx, 5.0);
    gob.setType(obMultipolygon);
    gob.polyxy = {{square(-3, 4, 1)}};
    gob.updateBounds();
    EXPECT_EQ(gob.x1, -3.0);
    EXPECT_EQ(gob.y2, 5.0);
    EXPECT_EQ(gob.seedx, seedNotComputed);
}

TEST(Tgob, InheritKeepsValuesWithLineBreaksInTheirColumns) {
    Tgob source;
    source.getDataList().add("first\r\nline");
    source.getDataList().add("b");
    source.getDataList().add("c\nd");
    source.getDataList().add("");
    source.uid = 12;
    source.fcaption = "cap";
    source.setHjustify(2);
    source.updateStyle(3, 4);
    Tgob target;
    target.getDataList().add("old");
    target.inherit(source);
    ASSERT_EQ(target.getDataList().count(), 4);
    EXPECT_EQ(target.getcol(0), "first\r\nline");
    EXPECT_EQ(target.getcol(1), "b");
    EXPECT_EQ(target.getcol(2), "c\nd");
    EXPECT_EQ(target.uid, 12u);
    EXPECT_EQ(target.fcaption, "cap");
    EXPECT_EQ(target.justifyFlags, 3); // both set through the setters
    EXPECT_EQ(target.microstyle, source.microstyle);

    Tgob keep;
    keep.getDataList().add("mine");
    keep.inherit(source, false);
    EXPECT_EQ(keep.getcol(0), "mine");
}

TEST(Tgob, AssignCopiesAllButStateNotesAndAttachments) {
    TgobArray g;
    Tgob* source = g.add(obPolygon, TpolyXyValues{square(0, 0, 10)});
    source->state = 4;
    source->notes = "n";
    source->labelx = 3;
    source->tipType = 2;
    source->styleNumber = 20005;
    source->setcol(0, "v");
    source->attachments = std::make_unique<plat::TStringList>();
    source->attachments->addObject("plan.pdf", new TfileImage("/maps/plan.pdf", 2048));
    EXPECT_EQ(source->getarea(), 100.0);
    EXPECT_EQ(source->getlength(), 40.0);
    Tgob copy;
    copy.assign(*source);
    EXPECT_EQ(copy.fobtype, obPolygon);
    EXPECT_EQ(copy.dataid, source->dataid);
    EXPECT_EQ(copy.xy, source->xy);
    EXPECT_EQ(copy.x2, 10.0);
    EXPECT_EQ(copy.farea, 100.0);
    EXPECT_EQ(copy.flength, 0.0);
    EXPECT_EQ(copy.labelx, 3.0);
    EXPECT_EQ(copy.tipType, 2);
    EXPECT_EQ(copy.styleNumber, 20005);
    EXPECT_EQ(copy.getcol(0), "v");
    EXPECT_EQ(copy.state, 0);
    EXPECT_EQ(copy.notes, "");
    EXPECT_FALSE(copy.attachments); // the source frees its own with itself
}

TEST(Tgob, DataByName) {
    TgobArray g;
    g.addColumn("Owner", "", 1);
    Tgob* gob = g.add();
    gob->fcaption = "cap";
    gob->fid = "7";
    gob->styleNumber = 3;
    gob->setdata("OWNER", "Smith");
    gob->setdata("nothing", "x");
    struct Row {
        const char* name;
        const char* value;
    };
    for (const Row& row : {Row{"owner", "Smith"}, Row{"caption", "cap"},
                           Row{"default caption", "cap"}, Row{"id", "7"}, Row{"default id", "7"},
                           Row{"style", "3"}, Row{"default style", "3"}, Row{"nothing", ""}})
        EXPECT_EQ(gob->getdata(row.name), row.value) << row.name;
    EXPECT_EQ(gob->getDataList().count(), 1);
}

// An object's value list splits text into values exactly as the string list it replaced did:
// the drawing memory and file readers hand it whole blocks of lines.
TEST(TgobValues, TextSplitsAsTheStringListDoes) {
    for (const char* text : {"", "a", "a\r\nb", "a\rb\nc", "a\n\nb\r\n", "\r\n", "\n\r", "x\r",
                             "last\r\n\r\nafter", "  blanks kept  \n"}) {
        plat::TStringList lines;
        lines.setText(text);
        TgobValues values;
        values.add("old");
        values.setText(text);
        ASSERT_EQ(values.count(), lines.count()) << text;
        for (int i = 0; i < lines.count(); ++i)
            EXPECT_EQ(values[i], lines[i]) << text << " at " << i;
        EXPECT_EQ(values.text("|"), lines.text("|")) << text;
    }
    // A text of the list itself, and edits of a list made from text.
    TgobValues v;
    v.setText("a\nlonger second\n");
    v.setText(v[1]);
    ASSERT_EQ(v.count(), 1);
    EXPECT_EQ(v[0], "longer second");
    v.setText("a\n\nc");
    v.add("d");
    v.insert(1, "b");
    v.setString(3, "");
    EXPECT_EQ(v.text("|"), "a|b|||d|");
}

TEST(TgobValues, EditsKeepOrderAndIndexesOutsideAreRefused) {
    TgobValues v;
    v.add("a");
    v.add("c");
    v.insert(1, "b");
    v.insert(3, "d");
    v.exchange(0, 3);
    v.remove(1);
    v.setString(0, "D");
    ASSERT_EQ(v.count(), 3);
    EXPECT_EQ(v.text(","), "D,c,a,");
    EXPECT_THROW((void)v[3], std::out_of_range);
    EXPECT_THROW((void)v[-1], std::out_of_range);
    EXPECT_THROW(v.insert(5, "x"), std::out_of_range);
    EXPECT_THROW(v.remove(3), std::out_of_range);
    EXPECT_THROW(v.setString(-1, "x"), std::out_of_range);
    EXPECT_EQ(v.count(), 3);
}

// A list changes between its small and its large layout as it grows past 255 texts, 255
// characters or the small block's size, and a copy takes the small one again when it fits: each
// text reads back the same across every change, and texts edited at the edges keep their places.
TEST(TgobValues, TextsSurviveTheChangeOfLayout) {
    struct Case {
        const char* what;
        int columns;
        std::vector<std::pair<int, std::string>> texts;
        bool builtSmall; // the small layout as built
        bool copySmall;  // and for its copy after the edits below
    };
    std::vector<std::pair<int, std::string>> letters;
    for (int i = 0; i < 90; ++i)
        letters.emplace_back(i, std::string(1, static_cast<char>('a' + i % 26)));
    const Case cases[] = {
        {"a few short texts", 3, {{0, "v0"}, {1, "v1"}, {2, "v2"}}, true, true},
        {"a text at the last of 255 columns", 255, {{3, "x"}, {254, "end"}}, true, true},
        {"a text at the last of 256 columns", 256, {{255, "end"}}, false, false},
        {"a text filling the small block", 2, {{1, std::string(243, 'x')}}, true, true},
        {"a text one longer", 2, {{1, std::string(244, 'x')}}, false, true},
        {"short texts past the small block", 90, letters, false, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> model(static_cast<std::size_t>(c.columns));
        TgobValues v;
        v.resize(c.columns);
        for (const auto& [column, text] : c.texts) {
            model[static_cast<std::size_t>(column)] = text;
            v.setString(column, text);
        }
        const auto same = [&](const TgobValues& list, const std::string& when) {
            ASSERT_EQ(list.count(), static_cast<int>(model.size())) << c.what << when;
            for (int i = 0; i < list.count(); ++i)
                ASSERT_EQ(list[i], model[static_cast<std::size_t>(i)]) << c.what << when << i;
        };
        same(v, " built");
        EXPECT_EQ(v.compact(), c.builtSmall) << c.what;
        // An insert before the last column shifts it one place on, past 255 for the largest.
        v.insert(c.columns - 1, "in");
        model.insert(model.end() - 1, "in");
        same(v, " after an insert");
        // A long text grows the list's characters past the small layout.
        v.setString(0, std::string(300, 'L'));
        model[0] = std::string(300, 'L');
        same(v, " with a long text");
        EXPECT_FALSE(v.compact()) << c.what;
        // Emptied again, a copy holds the rest in the small layout when it fits.
        v.setString(0, "");
        model[0].clear();
        v.remove(c.columns);
        model.pop_back();
        const TgobValues copy = v;
        same(copy, " copied");
        same(v, " emptied");
        EXPECT_EQ(copy.compact(), c.copySmall) << c.what;
        TgobValues fromText;
        fromText.setText(v.text("\n"));
        same(fromText, " from text");
    }
    // The common case: two short values take one block of 24 bytes.
    TgobValues two;
    two.setText("100123\nwheat\n");
    EXPECT_TRUE(two.compact());
    EXPECT_EQ(two.blockBytes(), 24u);
}

// A list that stores only some of its texts answers every edit as a plain list of texts would:
// a long run of edits, texts landing near and far past the stored ones and texts of the list
// copied within it, checked against a vector after each step.
TEST(TgobValues, SparseListAnswersAsAPlainList) {
    TgobValues v;
    std::vector<std::string> model;
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 8) % below);
    };
    for (int step = 0; step < 4000; ++step) {
        const int n = static_cast<int>(model.size());
        const std::string text = next(3) == 0 ? "" : "t" + std::to_string(step);
        switch (next(8)) {
        case 0:
            model.push_back(text);
            EXPECT_EQ(v.add(text), n);
            break;
        case 1: {
            const int at = next(static_cast<uint32_t>(n) + 1);
            model.insert(model.begin() + at, text);
            v.insert(at, text);
            break;
        }
        case 2:
            if (n > 0) {
                const int at = next(static_cast<uint32_t>(n));
                model.erase(model.begin() + at);
                v.remove(at);
            }
            break;
        case 3:
            if (n > 1) {
                const int a = next(static_cast<uint32_t>(n));
                const int b = next(static_cast<uint32_t>(n));
                std::swap(model[static_cast<size_t>(a)], model[static_cast<size_t>(b)]);
                v.exchange(a, b);
            }
            break;
        case 4: {
            // Far past the end: the list grows and one text lands at its end.
            const int to = n + 1 + next(60);
            model.resize(static_cast<size_t>(to));
            v.resize(to);
            model.back() = text;
            v.setString(to - 1, text);
            break;
        }
        case 5:
            if (n > 0) {
                const int to = next(static_cast<uint32_t>(n));
                model.resize(static_cast<size_t>(to));
                v.resize(to);
            }
            break;
        case 6:
            // A text of the list itself, read as a view into it, written back elsewhere.
            if (n > 0) {
                const int from = next(static_cast<uint32_t>(n));
                const int at = next(static_cast<uint32_t>(n) + 1);
                const std::string copied = model[static_cast<size_t>(from)];
                if (at == n) {
                    model.push_back(copied);
                    v.add(v[from]);
                } else {
                    model.insert(model.begin() + at, copied);
                    v.insert(at, v[from]);
                }
            }
            break;
        default:
            if (n > 0) {
                const int at = next(static_cast<uint32_t>(n));
                model[static_cast<size_t>(at)] = text;
                v.setString(at, text);
            }
            break;
        }
        if (step == 2000) {
            v.clear();
            model.clear();
        }
        ASSERT_EQ(v.count(), static_cast<int>(model.size())) << "step " << step;
        for (int i = 0; i < v.count(); ++i)
            ASSERT_EQ(v[i], model[static_cast<size_t>(i)]) << "step " << step << " at " << i;
        ASSERT_THROW((void)v[v.count()], std::out_of_range);
    }
    const TgobValues copy = v;
    std::string joined;
    for (const std::string& s : model)
        joined += s + "|";
    EXPECT_EQ(copy.text("|"), joined);
}

// Notes, category and the last style name hold nothing until set; copies are values of their
// own.
TEST(Tgob, SparseTextsCopyAsValuesAndEmptyHoldsNothing) {
    Tgob source;
    source.notes = std::string("surveyed 2019");
    source.category = "hedge";
    source.lastStyleName = std::string_view("Thick red");
    Tgob copy;
    copy.assignWhole(source);
    source.notes = "changed";
    EXPECT_EQ(copy.notes, "surveyed 2019");
    EXPECT_EQ(copy.category.str(), "hedge");
    copy.lastStyleName = source.lastStyleName;
    const std::string& name = copy.lastStyleName;
    EXPECT_EQ(name, "Thick red");
    EXPECT_EQ("[" + copy.category + "]", "[hedge]");

    copy.notes = "";
    EXPECT_TRUE(copy.notes.empty());
    EXPECT_EQ(copy.notes.str(), "");
    const std::string moved = copy.category.take();
    EXPECT_EQ(moved, "hedge");
    EXPECT_TRUE(copy.category.empty()); // NOLINT(bugprone-use-after-move)
}

// An id or caption holds any text, in place up to 11 characters and in a block with its length
// past that, across every change between the two and from a part of itself.
TEST(Tgob, ShortTextsHoldAnyTextAcrossTheInPlaceLimit) {
    const std::string texts[] = {"",
                                 "P",
                                 std::string(10, 'a'),
                                 "eleven char",
                                 "twelve chars",
                                 "a caption well past the limit of a short text",
                                 "P1"};
    Tgob gob;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size());
        gob.fcaption = text;
        EXPECT_EQ(gob.caption(), text);
        EXPECT_EQ(gob.fcaption.size(), text.size());
        EXPECT_EQ(std::string(gob.fcaption.c_str()), text); // ends on a zero
        const std::string asString = gob.getcaption();
        EXPECT_EQ(asString, text);

        gob.fid = gob.fcaption;
        gob.fcaption = "x";
        EXPECT_EQ(gob.getid(), text); // a copy of its own
        TshortText moved(std::move(gob.fid));
        EXPECT_EQ(moved, text);
        EXPECT_TRUE(gob.fid.empty()); // NOLINT(bugprone-use-after-move)

        // A part of the text itself, on either side of the limit.
        gob.fid = text + text;
        gob.fid = gob.fid.view().substr(text.size());
        EXPECT_EQ(gob.fid, text);
        gob.fid += gob.fid;
        EXPECT_EQ(gob.fid, text + text);
        EXPECT_EQ("<" + gob.fid + ">", "<" + text + text + ">");
        EXPECT_EQ(gob.fid < text + text + "z", true);
    }
    Tgob copy;
    copy.assignWhole(gob);
    EXPECT_EQ(copy.fid, std::string("P1P1"));
    EXPECT_EQ(copy.fid.find("1P"), 1u);
    copy.fid.clear();
    EXPECT_EQ(copy.fid.c_str(), std::string());
}

// A multipolygon's polygons hold no list until set; a copy is a list of its own.
TEST(Tgob, PolygonsHoldNoListUntilSet) {
    Tgob gob;
    EXPECT_TRUE(gob.polyxy.empty());
    EXPECT_EQ(gob.polyxy.begin(), gob.polyxy.end());
    gob.polyxy = {{square(0, 0, 10)}, {square(20, 0, 2)}};
    Tgob other;
    other.polyxy = gob.polyxy;
    other.polyxy[0][0][0].x = 5;
    EXPECT_EQ(gob.polyxy[0][0][0].x, 0);
    const TpolyPolyXYvalues taken = other.polyxy.take();
    EXPECT_EQ(taken.size(), 2u);
    EXPECT_TRUE(other.polyxy.empty());
    gob.polyxy = TpolyPolyXYvalues();
    EXPECT_EQ(gob.polyxy.begin(), nullptr);
}

} // namespace
} // namespace qv::Tgob_test
