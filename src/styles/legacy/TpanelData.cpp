/*
 * Holds the settings of the panel behind a label and of the border line it owns. Text properties
 * set the values, a listing gives each key with its default, and a slide moves the colour by a
 * percentage. Keys that start with "border." are passed on to the border with that prefix removed.
 */
#include "styles/legacy/TpanelData.h"

#include "styles/TstyleMan.h"
#include "styles/legacy/TLineData.h"
#include "styles/legacy/r_styleValues_p.h"

#include <string>

namespace qv::r_style {

using namespace values;

TpanelData::TpanelData(Tstyledef* sd) : fsd(sd), linedata(std::make_unique<TLineData>(sd)) {
    clear();
}

TpanelData::~TpanelData() = default;

void TpanelData::clear() {
    backType = 1;
    colour = 0xFFFFFF;
    tint = 100;
    opacity = 100;
    vmargin = 0.8;
    hmargin = 1.5;
    shadow = 0;
    linedata->clear();
}

void TpanelData::setProperty(std::string_view key, std::string_view value) {
    std::string first;
    std::string rest;
    // A dotted key ends here whatever its first part, so "border.colour" reaches the border as
    // "colour" and cannot change the panel's own colour.
    if (splitKey(key, first, rest)) {
        if (first == "border")
            linedata->setProperty(rest, value);
        return;
    }
    if (key == "type")
        backType = TstyleMan::captionbackCode(value);
    else if (key == "colour")
        values::colour(value, colour, tint);
    else if (key == "opacity")
        opacity = integer(value);
    else if (key == "vmargin")
        vmargin = real(value);
    else if (key == "hmargin")
        hmargin = real(value);
    else if (key == "shadow")
        shadow = real(value);
}

// The panel's rows take parentCode + 301 to 306, while the border counts from parentCode + 20.
void TpanelData::properties(std::string_view parent, plat::TStringList& list,
                            int32_t parentCode) const {
    row(list, parent, "type",
        choices("rectangular panel", {wordsOf(TstyleMan::captionbackName, 0, 2)}),
        parentCode + 301);
    row(list, parent, "colour", "white", parentCode + 302);
    row(list, parent, "opacity", "100", parentCode + 303);
    row(list, parent, "vmargin", "0.8", parentCode + 304);
    row(list, parent, "hmargin", "1.5", parentCode + 305);
    row(list, parent, "shadow", "0", parentCode + 306);
    linedata->properties(std::string(parent) + ".border", list, parentCode + 20);
}

// Only the colour and the border slide; other keys leave the panel as it is.
void TpanelData::slideProperty(std::string_view key, double value, double percent) {
    std::string first;
    std::string rest;
    if (splitKey(key, first, rest)) {
        if (first == "border")
            linedata->slideProperty(rest, value, percent);
    } else if (key == "colour") {
        colour = slideColour(colour, value, percent);
    }
}

} // namespace qv::r_style
