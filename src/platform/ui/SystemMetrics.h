#pragma once

#include <cstdint>

namespace qv::plat::ui {

// Sizes of the standard parts of windows, by the indices of the system the program's design
// comes from, at 96 pixels per inch.
inline constexpr int32_t SM_CXVSCROLL = 2;  // width of a vertical scroll bar
inline constexpr int32_t SM_CYHSCROLL = 3;  // height of a horizontal scroll bar
inline constexpr int32_t SM_CYVSCROLL = 20; // height of a vertical bar's arrow
inline constexpr int32_t SM_CXHSCROLL = 21; // width of a horizontal bar's arrow
inline constexpr int32_t SM_CYVTHUMB = 9;   // the thumb of a bar without a page
inline constexpr int32_t SM_CXHTHUMB = 10;
inline constexpr int32_t SM_CXBORDER = 5;
inline constexpr int32_t SM_CYBORDER = 6;
inline constexpr int32_t SM_CYCAPTION = 4; // a title bar
inline constexpr int32_t SM_CXFRAME = 32;  // a sizing frame
inline constexpr int32_t SM_CYFRAME = 33;
inline constexpr int32_t SM_CXEDGE = 45; // a sunken or raised edge
inline constexpr int32_t SM_CYEDGE = 46;

// The size asked for; 0 for an index this layer does not know.
[[nodiscard]] int32_t getSystemMetrics(int32_t index);

} // namespace qv::plat::ui
