#pragma once

#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TgobArray;

// The data source of a layer drawn straight from a shapefile or drawing file: the whole file is
// read once into `fg` (owned), and the vector renderer, the hit test and the extraction of the
// objects in view ask inView which objects lie in the box they work on.
class TreadShp2 : public plat::TObject {
public:
    QV_CLASS_NAMES(TreadShp2, "r_shp")

    TreadShp2();
    ~TreadShp2() override;
    TreadShp2(const TreadShp2&) = delete;
    TreadShp2& operator=(const TreadShp2&) = delete;

    std::unique_ptr<TgobArray> fg;
    std::string fname;
    // The file is larger than 10,000,000 bytes; the layer keeps and draws it accordingly.
    bool flargefile = false;

    // Reads the file (a shapefile set or a drawing file) into `fg`. False, with `fg` empty and
    // the reason in r_formats::lasterror, when it cannot be read whole.
    bool setName(const std::string& name);

    // Whether the box of object `index` meets the box from (x1, y1) to (x2, y2), given in
    // either order; touching edges meet. False for an index without an object.
    [[nodiscard]] bool inView(int32_t index, double x1, double y1, double x2, double y2) const;
};

} // namespace qv
