/*
 * Stores a base colour with its tint and converts it for display and text. The setters here pass
 * through setColour, except setS, which hands both fields to the style manager to fill.
 */
#include "styles/Tcolour.h"

#include "foundation/r_colour.h"
#include "styles/TstyleMan.h"

namespace qv {

void Tcolour::clear() {
    setColour(0, 100);
}

void Tcolour::assign(const Tcolour& other) {
    setColour(other.base, other.tint);
}

void Tcolour::setColour(TColor colour, int32_t atint) {
    base = colour;
    tint = atint;
}

TColor Tcolour::gettint(int32_t atint) const {
    return r_colour::FadeColour(0xFFFFFF, base, atint);
}

TColor Tcolour::getcol() const {
    return gettint(tint);
}

void Tcolour::setcol(TColor value) {
    setColour(value, 100);
}

std::string Tcolour::getS() const {
    if (base == -1)
        return "none";
    std::string s = std::to_string(base);
    // Base 255 at tint 40 gives "255:40", at 100 plain "255".
    if (tint != 100)
        s += ":" + std::to_string(tint);
    return s;
}

void Tcolour::setS(std::string_view text) {
    TstyleMan::ensure().colourFromName(text, base, tint);
}

} // namespace qv
