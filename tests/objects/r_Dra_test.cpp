#include "objects/r_Dra.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv {
namespace {

TEST(r_Dra, TypeWords) {
    struct Row {
        int32_t code;
        const char* singular;
        const char* plural;
    };
    for (const Row& row :
         {Row{1, "point", "points"}, Row{2, "line", "lines"}, Row{6, "polygon", "polygons"},
          Row{10, "multipoint", "multipoints"}, Row{11, "multiline", "multilines"},
          Row{12, "multipolygon", "multipolygons"}, Row{20, "text", "text"},
          Row{55, "link", "links"}, Row{56, "node", "nodes"}, Row{57, "spoke", "spokes"},
          Row{0, "", ""}, Row{3, "", ""}, Row{-1, "", ""}}) {
        EXPECT_EQ(r_Dra::ObTypeStr(row.code), row.singular) << row.code;
        EXPECT_EQ(r_Dra::ObTypeStrs(row.code), row.plural) << row.code;
    }
}

TEST(r_Dra, ColumnNamesToIdentifiers) {
    TgobArray g;
    g.addColumn("Owner", "", 1);
    g.addColumn("caption2", "", 1);
    struct Row {
        const char* name;
        int32_t column;
    };
    for (const Row& row :
         {Row{"object type", -3}, Row{"style number", -2}, Row{"caption", -10}, Row{"z", -7},
          Row{"id", -4}, Row{"qv_id", -4}, Row{"style codes", -13}, Row{"text height", -14},
          Row{"text rotation", -15}, Row{"line label mode", -18}, Row{"Caption", -99},
          Row{"ID", -99}, Row{"owner", 0}, Row{"OWNER", 0}, Row{"CAPTION2", 1}, Row{"missing", -99},
          Row{"", -99}})
        EXPECT_EQ(r_Dra::gobColIndex(&g, row.name), row.column) << row.name;
    EXPECT_EQ(r_Dra::gobColIndex(nullptr, "owner"), -99);
    TgobArray withCaption;
    withCaption.addColumn("Caption", "", 1);
    EXPECT_EQ(r_Dra::gobColIndex(&withCaption, "Caption"), 0);
}

TEST(r_Dra, GeometryCheck) {
    const Txyvalues one{{0, 0}};
    const Txyvalues two{{0, 0}, {1, 1}};
    const Txyvalues three{{0, 0}, {1, 1}, {1, 0}};
    const Txyvalues four{{0, 0}, {1, 1}, {1, 0}, {0, 0}};
    struct Row {
        const char* name;
        int32_t type;
        TpolyXyValues parts;
        bool ok;
    };
    const std::vector<Row> rows = {
        {"point", obPoint, {one}, true},
        {"point of two vertices", obPoint, {two}, false},
        {"point of two parts", obPoint, {one, one}, false},
        {"no parts", obPoint, {}, false},
        {"line", obLine, {two}, true},
        {"line of one vertex", obLine, {one}, false},
        {"line of two parts", obLine, {two, two}, false},
        {"polygon", obPolygon, {four, four}, true},
        {"polygon with a ring of three", obPolygon, {four, three}, false},
        {"multiline of two parts", obMultiline, {two, two}, true},
        {"multiline with a one-vertex part", obMultiline, {two, one}, false},
        {"text", obText, {one}, true},
        {"text without vertex", obText, {Txyvalues{}}, false},
        {"multipolygon", obMultipolygon, {four}, false},
        {"no type", 0, {one}, false},
    };
    for (const Row& row : rows) {
        TgobArray g;
        Tgob* gob = g.add(row.type, row.parts);
        EXPECT_EQ(r_Dra::gobOK(*gob), row.ok) << row.name;
        EXPECT_EQ(gob->fobtype, row.ok ? row.type : 0) << row.name;
        EXPECT_EQ(gob->state, row.ok ? 0 : 64) << row.name;
    }
}

TEST(r_Dra, GobValueIsGetcol) {
    Tgob gob;
    gob.setType(obText);
    gob.textheight = 2.5;
    gob.setcol(2, "x,y");
    for (int32_t column : {-3, -14, 2, -13, -99})
        EXPECT_EQ(r_Dra::gobValue(gob, column), gob.getcol(column)) << column;
    EXPECT_EQ(r_Dra::gobValue(gob, -14), "2.50");
}

} // namespace
} // namespace qv
