/*
 * Blends colours one channel at a time and converts between Tbgr and the packed 0x00BBGGRR form;
 * the functions keep no state, and both FadeColour forms end in fadeByte.
 */
#include "bitmap/r_ColourBase.h"

#include <cmath>

namespace qv::r_ColourBase {

uint8_t fadeByte(uint8_t a, uint8_t b, double percent) {
    if (!(percent <= 100.0)) // NaN fails every comparison
        percent = 100.0;
    // Halves go to the even number in the default rounding mode: from 10 to 20 at 25 percent is
    // 12.5, hence 12.
    const double v = std::nearbyint(a + (b - a) * percent / 100.0);
    if (v >= 255.0)
        return 255;
    if (v <= 0.0)
        return 0;
    return static_cast<uint8_t>(v);
}

void FadeColour(uint8_t r1, uint8_t g1, uint8_t b1, uint8_t r2, uint8_t g2, uint8_t b2,
                double percent, uint8_t& r, uint8_t& g, uint8_t& b) {
    // Not-a-number fails this test too and becomes 100, as in fadeByte; a negative percent becomes
    // 0, so no channel moves away from the second colour.
    if (!(percent >= 0.0))
        percent = percent < 0.0 ? 0.0 : 100.0;
    if (percent > 100.0)
        percent = 100.0;
    r = fadeByte(r1, r2, percent);
    g = fadeByte(g1, g2, percent);
    b = fadeByte(b1, b2, percent);
}

Tbgr FadeColour(Tbgr from, Tbgr to, double percent) {
    Tbgr out;
    FadeColour(from.r, from.g, from.b, to.r, to.g, to.b, percent, out.r, out.g, out.b);
    return out;
}

TColor grayed(TColor colour) {
    // Pure red, 0x0000FF, gives 255 / 3 = 85 and so 0x555555.
    const int32_t m = ((colour & 0xFF) + ((colour >> 8) & 0xFF) + ((colour >> 16) & 0xFF)) / 3;
    return m | (m << 8) | (m << 16);
}

Tbgr bgr(uint8_t blue, uint8_t green, uint8_t red) {
    return Tbgr{blue, green, red};
}

Tbgr bgr(TColor colour) {
    return Tbgr{static_cast<uint8_t>((colour >> 16) & 0xFF),
                static_cast<uint8_t>((colour >> 8) & 0xFF), static_cast<uint8_t>(colour & 0xFF)};
}

TColor colouri(Tbgr c) {
    return c.r | (c.g << 8) | (c.b << 16);
}

} // namespace qv::r_ColourBase
