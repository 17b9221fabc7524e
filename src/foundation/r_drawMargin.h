#pragma once

#include "foundation/Tview.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// How far past its box an object's drawing may reach that the map's draws allow for: a line's
// width, casing or round end, a point's symbol, a text's glyphs (16 mm of paper, at least 64
// pixels). A draw of the whole view takes in every point and text whose anchor lies within this
// of the view, so that a symbol whose anchor has just left the view still shows the part of it
// that reaches in; a pan's windows draw every object within this of them. Both then draw the same
// pixels.
namespace qv::r_drawMargin {

[[nodiscard]] inline int32_t pixels(const Tview& v) {
    return std::max(64, static_cast<int32_t>(std::ceil(16 * v.fppmm * v.magnify)));
}

// The same in world units, the larger of the view's two ways, so that it never falls short.
[[nodiscard]] inline double world(const Tview& v) {
    return pixels(v) * std::max(std::abs(v.mp()), std::abs(v.mpy));
}

// Whether objects of the type reach past their box by a symbol's or a text's size (their box is
// their anchor): they are taken in within the margin of the view.
[[nodiscard]] inline bool anchored(int32_t obType) {
    return obType == 1 || obType == 20;
}

} // namespace qv::r_drawMargin
