// The mouse tools' codes and names, and the names of the column data type codes shared by every
// table format.
#include "foundation/Tos.h"

#include <array>
#include <utility>

namespace qv {

namespace {

struct TcodeName {
    int32_t code;
    std::string_view name;
};

// The project file, the macro language and the style manager name tools by these words.
constexpr std::array<TcodeName, 32> kTools{{
    {1, "pan"},
    {2, "zoom"},
    {3, "data"},
    {5, "rectangle"},
    {6, "polygon"},
    {7, "line"},
    {8, "point"},
    {9, "circle"},
    {10, "ellipse"},
    {11, "text"},
    {12, "edit"},
    {14, "rotate"},
    {15, "tape"},
    {16, "cutter"},
    {18, "paintbrush"},
    {21, "select"},
    {22, "reparent"},
    {33, "image"},
    {47, "vertical line"},
    {48, "horizontal line"},
    {50, "reference point"},
    {52, "edit hit"},
    {53, "edit drag"},
    {54, "no cutter"},
    {55, "snap"},
    {56, "join"},
    {57, "hit cutter"},
    {61, "add"},
    {62, "erase"},
    {63, "modify"},
    {64, "plot"},
    {65, "flood-fill"},
}};

constexpr std::array<TcodeName, 30> kDataTypes{{
    {1, "string"},
    {2, "smallint"},
    {3, "integer"},
    {4, "word"},
    {5, "boolean"},
    {6, "double"},
    {7, "cardinal"},
    {9, "date"},
    {10, "time"},
    {11, "datetime"},
    {15, "blob"},
    {16, "memo"},
    {17, "image"},
    {19, "multi-line string"},
    {21, "coordinate"},
    {24, "string"},
    {26, "linear dimension"},
    {27, "area"},
    {28, "paper dimension"},
    {29, "notes"},
    {51, "colour"},
    {52, "percent"},
    {54, "filename"},
    {59, "long-lat"},
    {61, "coordinates"},
    {62, "jpeg image"},
    {66, "fuzzy"},
    {67, "coordinates"},
    {69, "filepath"},
    {101, "group"},
}};

} // namespace

std::string Tos::toolname(int32_t code) {
    for (const TcodeName& t : kTools)
        if (t.code == code)
            return std::string(t.name);
    return "none";
}

// Not the exact inverse of toolname: "data" and "data query" mean the select tool here, and the
// reference point tool cannot be named. Names are compared with their letter case.
int32_t Tos::toolcode(std::string_view name) {
    if (name == "select" || name == "data" || name == "data query")
        return 21;
    if (name == "reference point")
        return 0;
    for (const TcodeName& t : kTools)
        if (t.name == name)
            return t.code;
    return 0;
}

std::string Tos::dataTypeStr(int32_t code) {
    for (const TcodeName& t : kDataTypes)
        if (t.code == code)
            return std::string(t.name);
    return {};
}

int32_t Tos::dataTypeFromStr(std::string_view name) {
    static constexpr std::array<TcodeName, 6> kRead{{
        {3, "integer"},
        {5, "boolean"},
        {6, "double"},
        {9, "date"},
        {11, "datetime"},
        {19, "multi-line string"},
    }};
    for (const TcodeName& t : kRead)
        if (t.name == name)
            return t.code;
    return 1;
}

int32_t Tos::genericType(int32_t code) {
    switch (code) {
    case 2:
    case 3:
    case 4:
    case 7:
    case 52:
        return 3;
    case 6:
    case 26:
    case 27:
    case 28:
        return 6;
    case 15:
    case 17:
    case 29:
    case 54:
    case 61:
    case 67:
        return 15;
    default:
        return 1;
    }
}

} // namespace qv
