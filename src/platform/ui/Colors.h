#pragma once

#include <cstdint>

namespace qv::plat::ui {

// Colours are 0x00BBGGRR. Values with the top byte 0xFF name a system colour by its index in
// the low byte (clBtnFace, clWindow, ...), as the class library's colour constants do;
// colorToRGB turns them into their present value.
inline constexpr int32_t kSystemColourFlag = static_cast<int32_t>(0xFF000000u);

[[nodiscard]] constexpr int32_t systemColour(int index) {
    return kSystemColourFlag | index;
}

inline constexpr int32_t clScrollBar = systemColour(0);
inline constexpr int32_t clBackground = systemColour(1);
inline constexpr int32_t clActiveCaption = systemColour(2);
inline constexpr int32_t clInactiveCaption = systemColour(3);
inline constexpr int32_t clMenu = systemColour(4);
inline constexpr int32_t clWindow = systemColour(5);
inline constexpr int32_t clWindowFrame = systemColour(6);
inline constexpr int32_t clMenuText = systemColour(7);
inline constexpr int32_t clWindowText = systemColour(8);
inline constexpr int32_t clCaptionText = systemColour(9);
inline constexpr int32_t clActiveBorder = systemColour(10);
inline constexpr int32_t clInactiveBorder = systemColour(11);
inline constexpr int32_t clAppWorkSpace = systemColour(12);
inline constexpr int32_t clHighlight = systemColour(13);
inline constexpr int32_t clHighlightText = systemColour(14);
inline constexpr int32_t clBtnFace = systemColour(15);
inline constexpr int32_t clBtnShadow = systemColour(16);
inline constexpr int32_t clGrayText = systemColour(17);
inline constexpr int32_t clBtnText = systemColour(18);
inline constexpr int32_t clInactiveCaptionText = systemColour(19);
inline constexpr int32_t clBtnHighlight = systemColour(20);
inline constexpr int32_t cl3DDkShadow = systemColour(21);
inline constexpr int32_t cl3DLight = systemColour(22);
inline constexpr int32_t clInfoText = systemColour(23);
inline constexpr int32_t clInfoBk = systemColour(24);
inline constexpr int32_t clHotLight = systemColour(26);
inline constexpr int32_t clMenuHighlight = systemColour(29);
inline constexpr int32_t clMenuBar = systemColour(30);

// Plain colours the class library names.
inline constexpr int32_t clBlack = 0x000000;
inline constexpr int32_t clMaroon = 0x000080;
inline constexpr int32_t clGreen = 0x008000;
inline constexpr int32_t clNavy = 0x800000;
inline constexpr int32_t clGray = 0x808080;
inline constexpr int32_t clSilver = 0xC0C0C0;
inline constexpr int32_t clRed = 0x0000FF;
inline constexpr int32_t clLime = 0x00FF00;
inline constexpr int32_t clYellow = 0x00FFFF;
inline constexpr int32_t clBlue = 0xFF0000;
inline constexpr int32_t clWhite = 0xFFFFFF;
inline constexpr int32_t clNone = 0x1FFFFFFF;
inline constexpr int32_t clDefault = 0x20000000;

// The value of a system colour index (0 to 30) in the default desktop scheme; black for
// indexes outside the table.
[[nodiscard]] int32_t getSysColor(int index);
// A system colour becomes its value; any other colour is returned unchanged.
[[nodiscard]] int32_t colorToRGB(int32_t colour);

} // namespace qv::plat::ui
