#include "styles/TstyleMan.h"

#include "foundation/r_colour.h"

namespace qv {

TstyleMan* styleman = nullptr;

TstyleMan& TstyleMan::ensure() {
    // Stateless, so one object of static storage serves the whole run and needs no freeing.
    static TstyleMan one;
    if (!styleman)
        styleman = &one;
    return *styleman;
}

bool TstyleMan::colourFromName(std::string_view text, TColor& colour, int32_t& tint) {
    r_colour::colourAndTint(text, colour, tint);
    return true;
}

std::string TstyleMan::alignmentName(int32_t code) {
    switch (code) {
    case 0:
        return "upright";
    case 1:
        return "vertical axis follows line";
    case 2:
        return "horizontal axis follows line";
    default:
        return {};
    }
}

std::string TstyleMan::colourNameFromRGB(int32_t colour) {
    return r_colour::colourNameFromRGB(colour);
}

std::string TstyleMan::ObjectName(int32_t obType) {
    switch (obType) {
    case 0:
        return "empty";
    case 1:
        return "point";
    case 2:
        return "line";
    case 6:
        return "polygon";
    case 14:
        return "range";
    case 15:
        return "chart";
    case 16:
        return "legend";
    case 17:
        return "symbol";
    case 18:
        return "atlas";
    case 19:
        return "division";
    case 20:
        return "text";
    case 53:
        return "compound style";
    case 54:
        return "attribute";
    case 101:
        return "header";
    default:
        return {};
    }
}

} // namespace qv
