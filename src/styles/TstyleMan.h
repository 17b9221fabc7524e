#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The services of the older style model that the style code still needs: the words and colour
// names its files were written with.
class TstyleMan {
public:
    // 0 "upright", 1 "vertical axis follows line", 2 "horizontal axis follows line"; empty for
    // any other code.
    [[nodiscard]] static std::string alignmentName(int32_t code);
    // The name of the last named colour (codes 2001 to 2023) equal to the colour, else the
    // colour in decimal.
    [[nodiscard]] static std::string colourNameFromRGB(int32_t colour);
    // The word for an object type code; empty for a code that has none.
    [[nodiscard]] static std::string ObjectName(int32_t obType);
};

} // namespace qv
