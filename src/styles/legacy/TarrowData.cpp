/*
 * Holds the tip, colour, width, size and curve setting of an arrow and fills them from text keys.
 * The constructor and clear give the same starting values, setProperty overwrites one of them per
 * call, and properties lists the keys for display.
 */
#include "styles/legacy/TarrowData.h"

#include "styles/TstyleMan.h"
#include "styles/legacy/r_styleValues_p.h"

namespace qv::r_style {

using namespace values;

TarrowData::TarrowData(Tstyledef* sd) : fsd(sd) {
    clear();
}

void TarrowData::clear() {
    tipType = 4;
    colour = 0;
    curved = false;
    linewidth = 0.4;
    size = 3.0;
}

// Unknown keys are ignored. Numbers are stored as read, with no lower limit, and the colour name
// is resolved at once through the style manager.
void TarrowData::setProperty(std::string_view key, std::string_view value) {
    if (key == "type")
        tipType = TstyleMan::arrowCode(value);
    else if (key == "colour")
        colour = TstyleMan::ensure().colourFromName(value);
    else if (key == "line width")
        linewidth = real(value);
    else if (key == "size")
        size = real(value);
    else if (key == "curved")
        curved = value == "yes";
}

void TarrowData::properties(std::string_view parent, plat::TStringList& list,
                            int32_t parentCode) const {
    // Shows the record's current tip, whereas the rows below are fixed texts that repeat the
    // values set by clear and have to be changed together with them.
    row(list, parent, "type", TstyleMan::arrowName(tipType), parentCode + 401);
    row(list, parent, "colour", "black", parentCode + 402);
    row(list, parent, "line width", "0.4", parentCode + 403);
    row(list, parent, "size", "3", parentCode + 404);
    row(list, parent, "curved", "no", parentCode + 405);
}

} // namespace qv::r_style
