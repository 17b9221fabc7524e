#pragma once

#include "platform/base/Geometry.h"
#include "platform/gfx/Canvas.h"

#include <cstdint>
#include <string>

// The two symbol fonts the controls draw their small pictures from. The symbol fonts found on
// the system may lack many of their characters (a missing one draws as an empty box), so each
// symbol the controls use also has a plain vector icon of the same meaning, drawn in its place
// where the font has no glyph for it.
namespace qv {

enum class SymbolFont { none, wingdings, webdings };

// The symbol font a font name stands for (the name as the font manager gives it, "Wingdings",
// "Webdings Regular"), none for any other font.
[[nodiscard]] SymbolFont symbolFontOf(const std::string& fontName);

// Whether the canvas's current font has a glyph for the code (in a symbol face, for U+F000 +
// code too). True when it cannot be told, so that the glyph is drawn as before.
[[nodiscard]] bool fontHasSymbol(plat::gfx::Canvas& c, char32_t code);

// Draws the vector icon of the symbol `code` of the font into the box (centred in its largest
// square) in the colour, with aliased lines and fills; pen and brush are left as they were.
// False (and nothing drawn) when the code has no icon.
bool drawSymbolIcon(plat::gfx::Canvas& c, SymbolFont font, char32_t code, const plat::TRect& box,
                    int32_t colour);

// textOut of one symbol in the canvas's current font (a symbol font) at (x, y): the glyph where
// the font has it, else its icon in the character cell, in the font colour.
void symbolTextOut(plat::gfx::Canvas& c, int32_t x, int32_t y, char32_t code);
// The same with the character cell centred on (x, y).
void symbolCentred(plat::gfx::Canvas& c, int32_t x, int32_t y, char32_t code);

} // namespace qv
