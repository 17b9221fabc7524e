#pragma once

#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TgobArray;

// The shapefile reader as the vector layer renderer sees it: the collection of the objects read
// (`fg`, owned) and whether an object's box meets a box of the view.
class TreadShp2 : public plat::TObject {
public:
    QV_CLASS_NAMES(TreadShp2, "r_shp")

    TreadShp2();
    ~TreadShp2() override;
    TreadShp2(const TreadShp2&) = delete;
    TreadShp2& operator=(const TreadShp2&) = delete;

    std::unique_ptr<TgobArray> fg;
    std::string fname;
    bool flargefile = false;

    // Opens a shapefile. Reading shapefiles is not built yet: this always answers false, leaves
    // `fg` empty and puts the reason in r_formats::lasterror.
    bool setfilename(const std::string& name);

    // Whether the box of object `index` meets the box from (x1, y1) to (x2, y2), given in
    // either order; touching edges meet. False for an index without an object.
    [[nodiscard]] bool inView(int32_t index, double x1, double y1, double x2, double y2) const;
};

} // namespace qv
