#pragma once

#include "platform/base/TObject.h"

#include <cstdint>
#include <string>

namespace qv {

// A file attached to a map object or to a drawing: the name and size of the source file. The
// attachment lists of Tgob and TgobArray own one per entry.
class TfileImage : public plat::TObject {
public:
    QV_CLASS_NAMES(TfileImage, "r_Dra")

    TfileImage() = default;
    TfileImage(std::string aname, int64_t asize) : name(std::move(aname)), size(asize) {}

    std::string name;
    int64_t size = 0;
};

} // namespace qv
