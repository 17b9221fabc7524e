#pragma once

#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace qv::plat {
class TStringList;
}

namespace qv::r_style {

class TLineData;
class TSymbolData;
class TeffectData;
class TlineEndData;
class Tstyledef;

// A line with its ends, side and centre lines, effects and symbols. Its plain keys are the main
// line's, apart from the few of its own.
class TFancyLineData : public plat::TObject {
public:
    QV_CLASS_NAMES(TFancyLineData, "r_style")

    explicit TFancyLineData(Tstyledef* sd);
    ~TFancyLineData() override;

    Tstyledef* fsd = nullptr;
    int32_t symbolOrientation = 0;
    bool hassecondsymbol = false;
    bool curved = false;
    double maxgap = 10.0;
    // Made on first need; clear frees them.
    std::unique_ptr<TlineEndData> startEnd;
    std::unique_ptr<TlineEndData> finishEnd;
    std::unique_ptr<TLineData> base;
    std::unique_ptr<TLineData> right;
    std::unique_ptr<TLineData> left;
    std::unique_ptr<TeffectData> righteffect;
    std::unique_ptr<TeffectData> lefteffect;
    std::unique_ptr<TeffectData> centreeffect;
    std::unique_ptr<TLineData> centre;
    std::unique_ptr<TSymbolData> symbol;
    std::unique_ptr<TSymbolData> symbol2;

    // Frees every sub-record; "has second symbol" stays as it is.
    void clear();
    void setProperty(std::string_view key, std::string_view value);
    void properties(std::string_view parent, plat::TStringList& list, int32_t parentCode);
    void slideProperty(std::string_view key, double value, double percent);

    TLineData& needBase();

private:
    // The side or centre line of a first key component ("right", "left", "centre"); nullptr for
    // any other. `made` holds the line type a line made here gets.
    TLineData* sideLine(std::string_view part, int32_t made);
    TeffectData* effect(std::string_view part);
    TSymbolData& needSymbol(bool second);
};

} // namespace qv::r_style
