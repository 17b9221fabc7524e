#pragma once

#include "foundation/r_types.h"

#include <cstdint>

namespace qv {

// A colour as three bytes in the memory order of a 24-bit bitmap pixel: blue, green, red.
struct Tbgr {
    uint8_t b = 0;
    uint8_t g = 0;
    uint8_t r = 0;
    friend bool operator==(const Tbgr&, const Tbgr&) = default;
};
static_assert(sizeof(Tbgr) == 3, "a Tbgr is exactly one 24-bit pixel");

// Byte-level colour helpers of the bitmap toolkit.
namespace r_ColourBase {

// round(a + (b - a) * percent / 100) with halves to even, kept within 0..255; a percent above 100
// (or not a number) counts as 100.
[[nodiscard]] uint8_t fadeByte(uint8_t a, uint8_t b, double percent);

// Each channel from the first colour towards the second by percent, clamped into 0..100.
void FadeColour(uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2,
                double percent, uint8_t& r, uint8_t& g, uint8_t& b);
[[nodiscard]] Tbgr FadeColour(Tbgr from, Tbgr to, double percent);

// The mean (red + green + blue) div 3 in all three bytes.
[[nodiscard]] TColor grayed(TColor colour);

[[nodiscard]] Tbgr bgr(uint8_t blue, uint8_t green, uint8_t red);
// Splits a colour value 0x00BBGGRR.
[[nodiscard]] Tbgr bgr(TColor colour);
// Red into the low byte, green into the second, blue into the third.
[[nodiscard]] TColor colouri(Tbgr c);

} // namespace r_ColourBase
} // namespace qv
