#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class TgobArray;
namespace plat {
class TStringList;
}

// One entity of a DXF drawing as read, before any insert places it.
struct Tentity {
    // 1 POINT, 2 POLYLINE, 6 CIRCLE, 20 TEXT, 111 INSERT, 112 LINE, 113 LWPOLYLINE; once ended,
    // LINE and LWPOLYLINE are 2 (line) and a closed POLYLINE is 6 (polygon).
    int32_t kind = 0;
    int32_t blockNo = -1; // the block whose definition holds it; -1 for the ENTITIES section
    int32_t Hjustify = 0;
    int32_t Vjustify = 6;
    Txyvalues xy;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double z = 0;
    double height = 0;
    double insertRotation = 0;
    double textRotation = 0;
    std::string layername;
    std::string caption;
    std::string blockName; // the block an INSERT inserts, as written
    int32_t block = -1;    // that block's number once looked up; -1 when unknown
    double xscale = 1, yscale = 1;
    bool paperspace = false;
    bool closed = false;
    bool dropped = false;
    bool aligned = false;    // a TEXT with a justification other than left on the baseline
    uint32_t lwExpected = 0; // an LWPOLYLINE's vertex count from its code 90
    std::vector<std::string> attvalues; // an INSERT's attributes as "tag=value"
};

struct Tblock {
    std::string name;
    std::vector<int32_t> members;
    double x = 0, y = 0;
    bool paperspace = false;
};

// One entity placed by the inserts that lead to it.
struct Tresolved {
    int32_t e = 0;
    double dx = 0, dy = 0;
    double xscale = 1, yscale = 1;
    double rotation = 0;
    int32_t attFrom = -1; // the INSERT whose attributes fill the object's columns; -1 none
};

// Imports an ASCII DXF drawing into an object collection: the drawing scale ($DIMLFAC) and
// insertion base ($INSBASE) of the HEADER, the blocks of BLOCKS and the entities of ENTITIES.
// Inserts are resolved into placed copies of their block's entities; each layer becomes the
// object's "feature" value and the basis of its style number (the layer's position in the final
// sorted layer list plus 20000 for points, 10000 for lines, 0 for polygons and 30000 for texts).
// ATTDEF tags become string columns, filled from the ATTRIB values of the insert that placed the
// object.
//
// The file comes from outside and is never trusted: a block is not inserted again inside its own
// insertion path, nesting stops at `maxNesting` levels, an insert of a block that places nothing
// (found once for each block) is not walked into, and each top-level INSERT walks at most
// `maxResolved` steps (every entity it places and every insert inside it counts one), the whole
// file at most `maxResolvedTotal`. An insert that reaches its limit is cut short (counted in
// `insertsCut` and logged) and reading goes on with the entities after it; the file's own
// entities are always placed. The walk reads the abort flag (Esc) as it goes. A vertex count is
// only an upper bound on the vertices that follow, never an allocation.
class TReadDxf : public TqvObject {
public:
    QV_CLASS_NAMES(TReadDxf, "r_dxf")

    static constexpr int32_t maxNesting = 32;

    explicit TReadDxf(TgobArray& target);
    ~TReadDxf() override;

    TgobArray* g;
    std::string fname;
    double factor = 1;
    double originalfactor = 1;
    double originx = 0, originy = 0;
    // The layers objects were made on, sorted; each line's tag has bit 1, 2, 4 or 8 set when
    // points, lines, polygons or texts were made on it.
    std::unique_ptr<plat::TStringList> ffeature;
    std::vector<Tentity> entity;
    std::vector<Tblock> blocks;
    std::vector<Tresolved> resolved;
    // The most steps one top-level INSERT walks, and all of them together; a caller may lower
    // them (the fuzz target does).
    int64_t maxResolved = 1000000;
    int64_t maxResolvedTotal = 4000000;
    int32_t fcnt = 0;
    int32_t obCnt = 0;
    // True when an insert was cut short; how many were; the entries inserts placed.
    bool truncated = false;
    int32_t insertsCut = 0;
    int64_t placedByInserts = 0;

    // Reads `fname` into the collection, replacing what it held. False, with the reason in
    // ferr, when the file could not be read or holds no DXF section; a damaged part of a file is
    // logged and skipped.
    [[nodiscard]] bool doImport();
    // The same from text already in memory (the fuzz target and tests use it).
    bool importText(std::string_view text);

private:
    struct Reader;
    // The state of one insert's walk: the steps left, whether it ran out, and the steps taken
    // in all (the abort flag is read every 4096).
    struct Twalk {
        int64_t left = 0;
        int64_t steps = 0;
        bool cut = false;
        bool aborted = false;
    };
    // Per block: it places something (directly or through its inserts).
    std::vector<char> yields;
    void resolveAll();
    void findYielding();
    void resolve(int32_t e, const Tresolved& placement, std::vector<int32_t>& path, Twalk& walk);
    bool getnext(std::vector<std::string>& layerOf);
};

} // namespace qv
