/*
 * Paints symbol rows and page backgrounds and fills a list with symbols. Scaling, font and
 * selection colour come from the global os, with fixed fallbacks while it is null. drawSymbolRow
 * works in layers, first the background, then the selection band, the text and the symbol, and
 * sets the brush anew between them.
 */
#include "controls/TlistBox.h"
#include "editors/r_symbolEdit_p.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "styles/TmicroSymbols.h"

#include <algorithm>

namespace qv::r_symbolEdit {

// Without os the fraction is cut off, so gp(0.9) is 0; drawSymbolRow therefore raises its line
// width to at least 1.
int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

std::string uiFont() {
    return os && !os->fontname().empty() ? os->fontname() : std::string("Arial");
}

void paintPageBackground(plat::gfx::Canvas& c, const TRect& rect) {
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.fillRect(rect);
    c.font().setName(uiFont());
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(0);
}

// A list that already has rows is left alone, so it must be cleared before it can be filled again.
void fillStandardSymbols(TlistBox& list, TmicroSymbols* set) {
    if (list.count() > 0 || set == nullptr)
        return;
    plat::TStringList names;
    set->getSymbolNames(names);
    for (int32_t i = 0; i < names.count(); ++i)
        list.add(names[i], static_cast<int32_t>(names.tag(i)));
}

void drawSymbolRow(plat::gfx::Canvas& c, const TRect& rect, const std::string& text,
                   TmicroSymbols* set, TsymbolElements* symbol, const TsymbolRow& how) {
    c.font().setName(uiFont());
    c.font().setSize(os ? os->fontsize() : 8);
    TColor back = how.back;
    TColor ink = 0;
    // Disabled overrides the row's own background, and the grey ink stays even under a selection
    // band, because white is set for enabled rows only.
    if (how.disabled) {
        back = 0xDCDCDC;
        ink = 0x808080;
    }
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(back);
    c.fillRect(rect);
    if (how.selected) {
        c.brush().setColor(os ? os->selColour : 0xFF0000);
        c.fillRect(TRect{rect.left + gp(36), rect.top, rect.right, rect.bottom});
        if (!how.disabled)
            ink = 0xFFFFFF;
    }
    const int32_t cy = (rect.top + rect.bottom) / 2;
    c.font().setColor(ink);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    if (fontman)
        fontman->VCentredText(c, rect.left + gp(44), cy, text);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    if (set != nullptr && symbol != nullptr)
        set->DrawSymbol(c, rect.left + gp(18), cy, gp(how.symbolHeight), std::max(1, gp(0.9)),
                        how.colour, how.fillColour, 0.0, symbol);
    c.font().setName(uiFont());
    c.font().setColor(0);
}

} // namespace qv::r_symbolEdit
