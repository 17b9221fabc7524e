#pragma once

#include <cstdint>

// Names and values of the font and text calls of the graphics interface. They keep the classic
// names and numbers, so that stored styles (weights, character sets, qualities) read as
// designed. Text alignment (TA_*) is in GdiConst.h.
namespace qv::plat::gfx {

// Weights.
inline constexpr int32_t FW_DONTCARE = 0;
inline constexpr int32_t FW_THIN = 100;
inline constexpr int32_t FW_EXTRALIGHT = 200;
inline constexpr int32_t FW_LIGHT = 300;
inline constexpr int32_t FW_NORMAL = 400;
inline constexpr int32_t FW_REGULAR = FW_NORMAL;
inline constexpr int32_t FW_MEDIUM = 500;
inline constexpr int32_t FW_SEMIBOLD = 600;
inline constexpr int32_t FW_BOLD = 700;
inline constexpr int32_t FW_EXTRABOLD = 800;
inline constexpr int32_t FW_HEAVY = 900;

// Character sets.
inline constexpr uint8_t ANSI_CHARSET = 0;
inline constexpr uint8_t DEFAULT_CHARSET = 1;
inline constexpr uint8_t SYMBOL_CHARSET = 2;
inline constexpr uint8_t OEM_CHARSET = 255;

// Output precision.
inline constexpr uint8_t OUT_DEFAULT_PRECIS = 0;
inline constexpr uint8_t OUT_TT_PRECIS = 4;
inline constexpr uint8_t OUT_TT_ONLY_PRECIS = 7;
inline constexpr uint8_t OUT_OUTLINE_PRECIS = 8;

// Clipping precision; CLIP_LH_ANGLES makes angles follow the coordinate system's orientation.
inline constexpr uint8_t CLIP_DEFAULT_PRECIS = 0;
inline constexpr uint8_t CLIP_LH_ANGLES = 16;

// Quality.
inline constexpr uint8_t DEFAULT_QUALITY = 0;
inline constexpr uint8_t DRAFT_QUALITY = 1;
inline constexpr uint8_t PROOF_QUALITY = 2;
inline constexpr uint8_t NONANTIALIASED_QUALITY = 3;
inline constexpr uint8_t ANTIALIASED_QUALITY = 4;
inline constexpr uint8_t CLEARTYPE_QUALITY = 5;

// Pitch (low two bits) and family (high four bits).
inline constexpr uint8_t DEFAULT_PITCH = 0;
inline constexpr uint8_t FIXED_PITCH = 1;
inline constexpr uint8_t VARIABLE_PITCH = 2;
inline constexpr uint8_t FF_DONTCARE = 0x00;
inline constexpr uint8_t FF_ROMAN = 0x10;
inline constexpr uint8_t FF_SWISS = 0x20;
inline constexpr uint8_t FF_MODERN = 0x30;
inline constexpr uint8_t FF_SCRIPT = 0x40;
inline constexpr uint8_t FF_DECORATIVE = 0x50;
// TextMetric pitchAndFamily bits (set for the fonts this system realises).
inline constexpr uint8_t TMPF_FIXED_PITCH = 0x01; // set means variable pitch, as the name hides
inline constexpr uint8_t TMPF_VECTOR = 0x02;
inline constexpr uint8_t TMPF_TRUETYPE = 0x04;

// ExtTextOut options.
inline constexpr uint32_t ETO_OPAQUE = 0x0002;
inline constexpr uint32_t ETO_CLIPPED = 0x0004;

// Private font resources.
inline constexpr uint32_t FR_PRIVATE = 0x10;
inline constexpr uint32_t FR_NOT_ENUM = 0x20;

} // namespace qv::plat::gfx
