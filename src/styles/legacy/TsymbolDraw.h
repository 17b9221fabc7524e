#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {
class Ttrans;
}
namespace qv::plat::gfx {
class Bitmap;
class Canvas;
} // namespace qv::plat::gfx

namespace qv::r_style {

class TSymbolData;
class Tstyledef;
class Tsymbol;

// Draws one point symbol of a symbol record, centred on a pixel. The shape itself is drawn by the
// manager's symbol handler when one is set; without one the symbol is a silver circle of its
// size.
class TsymbolDraw : public plat::TObject {
public:
    QV_CLASS_NAMES(TsymbolDraw, "r_style")

    TsymbolDraw();
    ~TsymbolDraw() override;
    TsymbolDraw(const TsymbolDraw&) = delete;
    TsymbolDraw& operator=(const TsymbolDraw&) = delete;

    std::unique_ptr<Ttrans> trans;
    Tstyledef* fsd = nullptr;
    std::string symbolType;
    std::string setname;
    Tsymbol* symb = nullptr; // the loaded record's, not owned
    plat::gfx::Bitmap* bm = nullptr;
    TColor colour = 0;
    double size = 0;
    double spacing = 0;
    double rotation = 0;
    // The screen box of the last symbol drawn, and where it was drawn.
    TRect extent;
    int32_t xi = 0;
    int32_t yi = 0;
    plat::gfx::Canvas* canvas = nullptr;

    // A solid circle of 4 mm.
    void clear();
    // The record's symbol; nullptr loads the manager's default symbol record. An empty type or
    // "none" loads as a solid circle.
    void load(TSymbolData* syd);
    // Centred at the pixel; nothing for the type "none" or an empty type.
    void Draw(plat::gfx::Canvas& cv, int32_t x, int32_t y);
    // Centred at the pixel, turned by the angle of the sine and cosine.
    void Draw(plat::gfx::Canvas& cv, int32_t x, int32_t y, double sing, double cosg);
};

} // namespace qv::r_style
