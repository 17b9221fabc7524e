#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::plat {
class TStringList;
}

namespace qv::r_style {

class Tstyledef;

// A line of the older style model: a line, a hatch, a side or centre line, or a panel border.
// Sizes are millimetres on paper, or ground units for a style sized on the ground.
class TLineData : public plat::TObject {
public:
    QV_CLASS_NAMES(TLineData, "r_style")

    explicit TLineData(Tstyledef* sd);

    Tstyledef* fsd = nullptr;
    int32_t linetype = 20;
    TColor colour = 0;
    int32_t tint = 100;
    double width = 0;
    double dot = 0;
    double dash = 0;
    double gap = 0;
    double spacing = 0;
    bool withBackLine = false;
    TColor dotcolour = -1;
    int32_t dottint = 100;
    TColor backcolour = 0;
    int32_t backtint = 100;
    double backextrawidth = 0;
    int32_t autocolour = 0;

    void clear();
    // Reads the value of the key (without the record's prefix); other keys change nothing. The
    // lengths keep above their floors: a width of 0 or less is 0.1, and so on.
    void setProperty(std::string_view key, std::string_view value);
    // Appends the keys with their listing texts, each with the id parentCode + its row.
    void properties(std::string_view parent, plat::TStringList& list, int32_t parentCode) const;
    void slideProperty(std::string_view key, double value, double percent);
};

} // namespace qv::r_style
