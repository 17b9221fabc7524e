#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class Treadstream;

// Reads the geometry of a drawing file's points, lines, polygons and multilines, record after
// record, and nothing else. Polygons are given as stored (not closed).
class TveryFastDra : public TqvObject {
public:
    QV_CLASS_NAMES(TveryFastDra, "r_readDra2")

    // Opens the file and reads its header; a file that cannot be opened gives a reader that
    // finds nothing.
    explicit TveryFastDra(const std::string& name);
    ~TveryFastDra() override;

    std::unique_ptr<Treadstream> f;
    std::vector<uint8_t> mem;
    uint8_t buf[24] = {};
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double ox1 = 0, oy1 = 0, ox2 = 0, oy2 = 0;
    int32_t obType = -1;
    TpolyXyValues xy;

    // The next object; false at the end of the file (or where the file is damaged).
    bool getnext();

private:
    int64_t pos = 24;
};

} // namespace qv
