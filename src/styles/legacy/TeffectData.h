#pragma once

#include "platform/base/TObject.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::plat {
class TStringList;
}

namespace qv::r_style {

class Tstyledef;

// An effect drawn along one side or the centre of a line (zigzag, band, hedge, ...).
class TeffectData : public plat::TObject {
public:
    QV_CLASS_NAMES(TeffectData, "r_style")

    explicit TeffectData(Tstyledef* sd);

    Tstyledef* fsd = nullptr;
    int32_t effectType = 0;
    // Kept as written: the renderer reads it.
    std::string colourStr = "0";
    double width = 6.0;
    double spacing = 10.0;
    int32_t randomspacing = 0;
    int32_t randomwidth = 0;

    void clear();
    void setProperty(std::string_view key, std::string_view value);
    void properties(std::string_view parent, plat::TStringList& list, int32_t parentCode) const;
    void slideProperty(std::string_view key, double value, double percent);
    // Cleared, then the values of `source` when there is one.
    void assign(const TeffectData* source);
};

} // namespace qv::r_style
