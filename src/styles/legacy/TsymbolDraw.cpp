#include "styles/legacy/TsymbolDraw.h"

#include "bitmap/TosDraw.h"
#include "foundation/Ttrans.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TSymbolData.h"
#include "styles/legacy/Tsymbol.h"

#include <algorithm>

namespace qv::r_style {

namespace {

constexpr double kMaxRadius = 1 << 24;
constexpr int32_t kMaxSmoothRadius = 1024;

} // namespace

TsymbolDraw::TsymbolDraw() : trans(std::make_unique<Ttrans>()) {}

TsymbolDraw::~TsymbolDraw() = default;

void TsymbolDraw::clear() {
    symb = nullptr;
    symbolType = "solid circle";
    colour = 0;
    size = 4 * (styleman ? styleman->ppmm : 4.0);
    setname.clear();
    rotation = 0;
}

void TsymbolDraw::load(TSymbolData* syd) {
    if (!syd && styleman)
        syd = styleman->defSymbol.get();
    if (!syd) {
        clear();
        return;
    }
    fsd = syd->fsd;
    symbolType = syd->symbolType;
    if (symbolType.empty() || symbolType == "none")
        symbolType = "solid circle";
    // Records keep no symbol-set name of their own: the set is the definition's.
    setname.clear();
    colour = r_colour::FadeColour(0xFFFFFF, syd->colour, syd->tint);
    size = styleman ? styleman->PixelWidthD(syd->size, 4) : syd->size;
    spacing = styleman ? styleman->PixelWidthD(syd->spacing, 2) : syd->spacing;
    rotation = syd->rotation;
    symb = syd->symb.get();
    if (symb) {
        symb->fontname = syd->fontname;
        symb->bold = syd->bold;
        symb->italic = syd->italic;
        symb->ch = syd->ch;
        symb->bm = syd->bm;
        symb->transparent = syd->transparent;
    }
}

void TsymbolDraw::Draw(plat::gfx::Canvas& cv, int32_t x, int32_t y) {
    if (symbolType.empty() || symbolType == "none")
        return;
    cv.pen().setWidth(1);
    cv.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    cv.pen().setColor(styleman && styleman->ghost ? styleman->ghostcolour : 0);
    cv.brush().setColor(0);
    cv.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    canvas = &cv;
    xi = x;
    yi = y;
    // A size on the ground in a close view can be any number of pixels: the radius is held where
    // the box's corners still fit in 32 bits.
    const int32_t r = plat::round32(std::clamp(size / 2, 0.0, kMaxRadius));
    extent = {x - r, y - r, x + r, y + r};
    if (styleman && styleman->onSymbolDraw.assigned()) {
        styleman->onSymbolDraw(this);
        return;
    }
    cv.brush().setColor(0xC0C0C0);
    // The smoothed circle is drawn at twice its size on a work bitmap: only small ones are.
    if (osDraw && r <= kMaxSmoothRadius)
        osDraw->Ellipse(cv, x - r, y - r, x + r, y + r);
    else
        cv.ellipse(x - r, y - r, x + r, y + r);
}

void TsymbolDraw::Draw(plat::gfx::Canvas& cv, int32_t x, int32_t y, double sing, double cosg) {
    trans->move(cv, x, y, sing, cosg);
    Draw(cv, 0, 0);
    trans->clear();
}

} // namespace qv::r_style
