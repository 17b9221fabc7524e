/*
 * Resolves symbolic system colours to fixed values through a table whose positions are the colour
 * indexes.
 */
#include "platform/ui/Colors.h"

#include <array>

namespace qv::plat::ui {

int32_t getSysColor(int index) {
    // The default scheme of the desktop the program's design comes from, 0x00BBGGRR.
    static constexpr std::array<int32_t, 31> kScheme = {
        0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
        0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0,
        0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
        0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};
    if (index < 0 || index >= static_cast<int>(kScheme.size()))
        return 0;
    return kScheme[static_cast<std::size_t>(index)];
}

int32_t colorToRGB(int32_t colour) {
    // The flag in the top byte makes system colours negative, so clBtnFace (index 15) becomes
    // 0xF0F0F0. clNone and clDefault are positive and pass through unchanged.
    if (colour < 0)
        return getSysColor(colour & 0xFF);
    return colour;
}

} // namespace qv::plat::ui
