#pragma once

#include "foundation/r_types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// A colour with a tint: the base colour and the percentage of it laid over white (100 the colour
// itself, 0 white). A negative base means no colour. A tint outside 0..100 is kept as given and
// only clamped when the colour is faded.
class Tcolour {
public:
    TColor base = 0;
    int32_t tint = 100;

    // Back to black at 100.
    void clear();
    void assign(const Tcolour& other);
    void setColour(TColor colour, int32_t atint);

    // The base faded towards white by `atint` (not the stored tint); -1 for no colour.
    [[nodiscard]] TColor gettint(int32_t atint) const;
    [[nodiscard]] TColor faded(int32_t atint) const { return gettint(atint); }

    // The colour seen: the base at the stored tint.
    [[nodiscard]] TColor getcol() const;
    // Sets the base, at full strength.
    void setcol(TColor value);

    // The text form: "none" for no colour (whatever the tint), else the base in decimal with
    // ":" and the tint when that is not 100. Reading it back gives the same base and tint.
    [[nodiscard]] std::string getS() const;
    // Parses a colour text with the style manager's colour reading (making the manager when
    // there is none yet).
    void setS(std::string_view text);
};

} // namespace qv
