#pragma once

#include "platform/base/TObject.h"

#include <cstdint>
#include <string_view>

namespace qv::plat {
class TStringList;
}

namespace qv::r_style {

class Tstyledef;

// The start or finish of a line: a blob, an arrow, a junction, ...
class TlineEndData : public plat::TObject {
public:
    QV_CLASS_NAMES(TlineEndData, "r_style")

    explicit TlineEndData(Tstyledef* sd);

    Tstyledef* fsd = nullptr;
    int32_t endType = 0;
    double size = 3.0;

    void clear();
    void setProperty(std::string_view key, std::string_view value);
    void properties(std::string_view parent, plat::TStringList& list, int32_t parentCode) const;
};

} // namespace qv::r_style
