#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv::plat {
class TStringList;
}
namespace qv::plat::gfx {
class Bitmap;
}

namespace qv::r_style {

class TLineData;
class TSymbolData;
class Tstyledef;

// The fill of a polygon: its type and colour, dots, an inner edge, hatches and symbols, a tile
// and a second fill drawn over it.
class TFillData : public plat::TObject {
public:
    QV_CLASS_NAMES(TFillData, "r_style")

    explicit TFillData(Tstyledef* sd);
    ~TFillData() override;

    Tstyledef* fsd = nullptr;
    int32_t filltype = 1;
    TColor colour = 0;
    int32_t tint = 100;
    int32_t opacity = 0;
    double randomness = 0;
    double dotsize = 0.3;
    TColor dotcolour = 0;
    int32_t dottint = 100;
    double dotsizerandomness = 0;
    double dotspacing = 1.0;
    double dotspacerandomness = 0;
    TColor edgecolour = 0x00FF00;
    int32_t edgetint = 100;
    double edgewidth = 0;
    bool edgegraded = false;
    bool edgeout = false;
    int32_t edgeopacity = 10;
    bool hassecondhatch = false;
    bool hassecondsymbol = false;
    bool symbolsspillout = false;
    // Made on first need; clear frees them.
    std::unique_ptr<TLineData> hatch;
    std::unique_ptr<TLineData> hatch2;
    std::unique_ptr<TSymbolData> symbol;
    std::unique_ptr<TSymbolData> symbol2;
    std::unique_ptr<plat::gfx::Bitmap> tile;
    // The definition of the second fill, named by `secondfill`.
    std::unique_ptr<Tstyledef> secondSD;
    std::string secondfill;

    // The defaults; the hatches, symbols, tile and second-fill definition go.
    void clear();
    // "hatch.", "hatch2.", "symbol." and "symbol2." keys go to those records (a hatch made here
    // is solid); other dotted keys change nothing.
    void setProperty(std::string_view key, std::string_view value);
    void properties(std::string_view parent, plat::TStringList& list, int32_t parentCode);
    void slideProperty(std::string_view key, double value, double percent);

    TLineData& needHatch(bool second);
    TSymbolData& needSymbol(bool second);
};

} // namespace qv::r_style
