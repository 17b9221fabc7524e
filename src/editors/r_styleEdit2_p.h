#pragma once

// Helpers shared by the style lists of the style editors: their rows are on-screen legend items
// drawn through an off-screen bitmap.

#include "foundation/r_types.h"

#include <cstdint>
#include <string>

namespace qv {

namespace plat::gfx {
class Canvas;
} // namespace plat::gfx
class TcanvasBitmap;
class TlistBox;
class TmicroLibraryItem;
class TmicroStyle;

namespace r_styleEdit2 {

// The notes width of the legend rows, in design pixels.
inline constexpr int32_t notesWidth = 120;

// The interface font by name.
void interfaceFont(plat::gfx::Canvas& c);
// The captions' font: the interface font at size 8 in black, over a clear brush.
void captionFont(plat::gfx::Canvas& c);
// Design pixels in screen pixels.
[[nodiscard]] int32_t gp(double pixels);
// A caption of the style editor through the translation table ("styles").
[[nodiscard]] std::string styles(const std::string& term);
// The height of an entry's row (0 for no entry or style), measured in the interface font.
[[nodiscard]] int32_t rowHeight(TcanvasBitmap& bm, TmicroStyle* ms, const TmicroLibraryItem* e);
// Draws an entry's row into `bm` and copies it onto the list at `rect`; the space below the
// last row is filled as the list fills it.
void drawRow(TcanvasBitmap& bm, TlistBox& list, TmicroStyle& ms, const TmicroLibraryItem& e,
             int32_t index, const TRect& rect, bool highlighted, bool selected);

} // namespace r_styleEdit2

} // namespace qv
