#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <string_view>

namespace qv::plat {
class TStringList;
}

namespace qv::r_style {

class Tstyledef;

// The arrow from a label to its object.
class TarrowData : public plat::TObject {
public:
    QV_CLASS_NAMES(TarrowData, "r_style")

    explicit TarrowData(Tstyledef* sd);

    Tstyledef* fsd = nullptr;
    int32_t tipType = 4;
    // The colour with its tint already applied.
    TColor colour = 0;
    bool curved = false;
    double linewidth = 0.4;
    double size = 3.0;

    void clear();
    // "curved" is true only for the exact text "yes".
    void setProperty(std::string_view key, std::string_view value);
    void properties(std::string_view parent, plat::TStringList& list, int32_t parentCode) const;
};

} // namespace qv::r_style
