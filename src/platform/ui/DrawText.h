#pragma once

#include "platform/base/Geometry.h"

#include <cstdint>
#include <string_view>

namespace qv::plat::gfx {
class DC;
}

namespace qv::plat::ui {

// DrawText formats.
inline constexpr uint32_t DT_TOP = 0x0000;
inline constexpr uint32_t DT_LEFT = 0x0000;
inline constexpr uint32_t DT_CENTER = 0x0001;
inline constexpr uint32_t DT_RIGHT = 0x0002;
inline constexpr uint32_t DT_VCENTER = 0x0004;
inline constexpr uint32_t DT_BOTTOM = 0x0008;
inline constexpr uint32_t DT_WORDBREAK = 0x0010;
inline constexpr uint32_t DT_SINGLELINE = 0x0020;
inline constexpr uint32_t DT_EXPANDTABS = 0x0040;
inline constexpr uint32_t DT_NOCLIP = 0x0100;
inline constexpr uint32_t DT_EXTERNALLEADING = 0x0200;
inline constexpr uint32_t DT_CALCRECT = 0x0400;
inline constexpr uint32_t DT_NOPREFIX = 0x0800;

// DrawText: text laid out in a rectangle with the DC's selected font, colour and background
// mode. Lines end at CR LF, LF or a lone CR (unless DT_SINGLELINE). DT_WORDBREAK breaks lines
// between words where a line would pass the right edge; a word longer than the width stays
// whole. Without DT_NOPREFIX "&&" gives "&" and a single "&" is dropped (the accelerator mark).
// DT_EXPANDTABS expands tabs to every 8 average character widths. DT_VCENTER and DT_BOTTOM
// place a single line. Unless DT_NOCLIP the text is clipped to the rectangle.
//
// With DT_CALCRECT nothing is drawn: the rectangle's right edge becomes left + the widest line
// and its bottom top + the lines' height. Answers the height of the text (0 for empty text).
int32_t drawText(gfx::DC& dc, std::string_view text, TRect& rect, uint32_t format);

} // namespace qv::plat::ui
