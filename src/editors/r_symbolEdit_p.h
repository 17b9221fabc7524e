#pragma once

#include "foundation/r_types.h"

#include <cstdint>
#include <string>

namespace qv {

class TlistBox;
class TmicroSymbols;
class TsymbolElements;
namespace plat::gfx {
class Canvas;
}

// Helpers shared by the symbol editor's pages and pickers.
namespace r_symbolEdit {

[[nodiscard]] int32_t gp(double pixels);
// The interface font's name.
[[nodiscard]] std::string uiFont();

// One row of a symbol list: the background, a selection band from x = 36 to the right edge,
// the text at x = 44 and the symbol centred at x = 18, 18 design pixels high, drawn by `set`
// with the given colour arguments. Disabled rows are grey.
struct TsymbolRow {
    TColor back = 0xFFFFFF;
    bool selected = false;
    bool disabled = false;
    int32_t symbolHeight = 18;
    TColor colour = -1;
    TColor fillColour = -1;
};
// Fills a page with the dialog colour and readies the interface font in black.
void paintPageBackground(plat::gfx::Canvas& canvas, const TRect& rect);
// The symbol set's names and codes (font symbols included) into an empty list.
void fillStandardSymbols(TlistBox& list, TmicroSymbols* set);
void drawSymbolRow(plat::gfx::Canvas& canvas, const TRect& rect, const std::string& text,
                   TmicroSymbols* set, TsymbolElements* symbol, const TsymbolRow& how);

} // namespace r_symbolEdit
} // namespace qv
