#pragma once

#include "foundation/r_types.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qv {

// The services of the older style model that the style code and the colour button still need: the
// words and colour names its files were written with. It keeps no state; the one manager
// (`styleman`) is made by its first user with ensure().
class TstyleMan {
public:
    // Makes `styleman` when it does not exist yet; answers it.
    static TstyleMan& ensure();

    // 0 "upright", 1 "vertical axis follows line", 2 "horizontal axis follows line"; empty for
    // any other code.
    [[nodiscard]] static std::string alignmentName(int32_t code);
    // The name of the last named colour (codes 2001 to 2023) equal to the colour, else the
    // colour in decimal.
    [[nodiscard]] static std::string colourNameFromRGB(int32_t colour);
    // The word for an object type code; empty for a code that has none.
    [[nodiscard]] static std::string ObjectName(int32_t obType);
    // The colour and tint of a colour text: a colour name or a number, either optionally followed
    // by ":" and the tint (100 without one); "none" gives -1 and 100. The colour is not faded.
    // Always true.
    static bool colourFromName(std::string_view text, TColor& colour, int32_t& tint);
};

// The one legacy style manager; nullptr until TstyleMan::ensure makes it.
extern TstyleMan* styleman;

} // namespace qv
