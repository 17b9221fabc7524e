#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace qv::plat {
class TStringList;
}

namespace qv::r_style {

class TLineData;
class Tstyledef;

// The panel behind a label, with its border line.
class TpanelData : public plat::TObject {
public:
    QV_CLASS_NAMES(TpanelData, "r_style")

    explicit TpanelData(Tstyledef* sd);
    ~TpanelData() override;

    Tstyledef* fsd = nullptr;
    TColor colour = 0xFFFFFF;
    int32_t tint = 100;
    int32_t opacity = 100;
    double shadow = 0;
    double vmargin = 0.8;
    double hmargin = 1.5;
    // The border, made with the panel and kept by clear.
    std::unique_ptr<TLineData> linedata;
    int32_t backType = 1;

    void clear();
    // "border." keys go to the border line; other dotted keys change nothing.
    void setProperty(std::string_view key, std::string_view value);
    void properties(std::string_view parent, plat::TStringList& list, int32_t parentCode) const;
    void slideProperty(std::string_view key, double value, double percent);
};

} // namespace qv::r_style
