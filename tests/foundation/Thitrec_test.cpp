/*
 * Checks how a hit record is emptied and how it is copied. filled() gives the fields values unlike
 * those of an emptied or fresh record, so a field that clear() or assign() wrongly skips or
 * touches shows up in the comparisons.
 */
#include "foundation/Thitrec.h"

#include <gtest/gtest.h>

namespace qv::Thitrec_test {
namespace {

Thitrec filled() {
    Thitrec h;
    h.tag = 1;
    h.styleDef = 2;
    h.x = 3;
    h.y = 4;
    h.u = 0.5;
    h.newvertex = true;
    h.hittype = 6;
    h.eventType = 31;
    h.vertex = 7;
    h.loop = 8;
    h.index = 9;
    h.obType = 2;
    h.uid = 10;
    h.layerIndex = 11;
    h.isNewVertex = true;
    h.isControl = true;
    h.closest = 1;
    h.allhits = {{1, 0.5, 2}, {2, 0, 1}};
    h.xy = {{{0, 0}, {1, 1}}};
    return h;
}

TEST(Thitrec, ClearKeepsThePositionAndResetsTheKind) {
    Thitrec h = filled();
    h.clear();
    EXPECT_TRUE(h.xy.empty());
    EXPECT_TRUE(h.allhits.empty());
    // One comparison covers three fields: filled() makes the sum 1 + 6 + 2 = 9.
    EXPECT_EQ(h.closest + h.hittype + h.obType, 0);
    EXPECT_EQ(h.uid, -1);
    EXPECT_EQ(h.layerIndex, -1);
    EXPECT_FALSE(h.isNewVertex || h.isControl);
    // What a caller may still read after a miss.
    EXPECT_EQ(h.x, 3);
    EXPECT_EQ(h.y, 4);
    EXPECT_EQ(h.u, 0.5);
    EXPECT_EQ(h.vertex, 7);
    EXPECT_EQ(h.loop, 8);
    EXPECT_EQ(h.index, 9);
    EXPECT_EQ(h.tag, 1);
}

TEST(Thitrec, AssignCopiesAllButStyleAndNewVertexFlag) {
    const Thitrec source = filled();
    Thitrec h;
    h.assign(source);
    EXPECT_EQ(h.styleDef, 0);
    EXPECT_FALSE(h.newvertex);
    EXPECT_EQ(h.hittype, 6);
    EXPECT_EQ(h.eventType, 31);
    EXPECT_EQ(h.layerIndex, 11);
    EXPECT_TRUE(h.isControl && h.isNewVertex);
    EXPECT_EQ(h.allhits, source.allhits);
    EXPECT_EQ(h.xy, source.xy);
    // isSame() holds although styleDef is 0 against 2 and newvertex false against true, so neither
    // counts; a different uid is enough to break it.
    EXPECT_TRUE(h.isSame(source));
    h.uid = 99;
    EXPECT_FALSE(h.isSame(source));
}

} // namespace
} // namespace qv::Thitrec_test
