#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

class Tgob;
class TgobArray;
namespace plat {
class TStringList;
}

// Writes an object collection as an ASCII DXF file of the simple older form: a HEADER with the
// drawing extents, a TABLES section with one LAYER table and an ENTITIES section of POINT, LINE,
// POLYLINE (with VERTEX and SEQEND) and TEXT entities; no handles, blocks or objects. Each
// object goes on the layer named by its style number or by its value in `featurecol`.
//
// The file is 8-bit text in Windows-1252 with CR LF line ends; a character outside that code page
// is written as the DXF escape \U+XXXX. Group codes are right-aligned in three characters (four
// inside a POLYLINE header); numbers carry `decplaces` decimals and "." whatever the locale.
// The file is complete under a temporary name before it replaces one of the same name.
class TwriteDXF : public TqvObject {
public:
    QV_CLASS_NAMES(TwriteDXF, "r_dxf")

    TwriteDXF();
    ~TwriteDXF() override;

    std::string fname;
    // The layer names of the LAYER table, sorted, each once.
    std::unique_ptr<plat::TStringList> layers;
    std::string layer = "0";
    // 6 when the collection's bounds look like degrees, else 2.
    int32_t decplaces = 2;
    // The column identifier whose value names an object's layer; -2 is the style number.
    int32_t featurecol = -2;
    // Layer names upper-cased, cut to 31 characters, with "_" for blanks and "0" for none.
    bool oldStyleLayerNames = true;

    // Writes the collection to the file. False, with the reason in ferr, when the file could
    // not be written; a file of that name is then left as it was.
    [[nodiscard]] bool write(TgobArray& collection, const std::string& name);

    // The layer name an object is written on.
    [[nodiscard]] std::string layerName(Tgob& gob) const;
    // The colour number of a layer in the LAYER table (its position in the sorted list is
    // `position`).
    [[nodiscard]] static int32_t layerColour(const std::string& name, int32_t position);
    // UTF-8 text as DXF's 8-bit text: Windows-1252 where it fits, \U+XXXX escapes elsewhere.
    [[nodiscard]] static std::string dxfText(std::string_view utf8);
};

} // namespace qv
