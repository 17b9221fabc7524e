/*
 * Holds the settings of one line effect and moves them between their text form and typed fields. A
 * key and value pair goes in through setProperty, and properties lists the same keys with their
 * default texts. The initial state comes from clear, which both the constructor and assign start
 * from.
 */
#include "styles/legacy/TeffectData.h"

#include "styles/TstyleMan.h"
#include "styles/legacy/r_styleValues_p.h"

namespace qv::r_style {

using namespace values;

TeffectData::TeffectData(Tstyledef* sd) : fsd(sd) {
    clear();
}

void TeffectData::clear() {
    effectType = 0;
    width = 6.0;
    spacing = 10.0;
    randomwidth = 0;
    randomspacing = 0;
    colourStr = "0";
}

// Keys that match none of these names are ignored.
void TeffectData::setProperty(std::string_view key, std::string_view value) {
    if (key == "type")
        effectType = TstyleMan::EffectFromName(value);
    else if (key == "width")
        width = real(value);
    else if (key == "spacing")
        spacing = real(value);
    else if (key == "random width")
        randomwidth = integer(value);
    else if (key == "random spacing")
        randomspacing = integer(value);
    else if (key == "colour")
        colourStr = std::string(value);
}

void TeffectData::properties(std::string_view parent, plat::TStringList& list,
                             int32_t parentCode) const {
    row(list, parent, "type", choices("none", {wordsOf(TstyleMan::EffectFromCode, 0, 28)}),
        parentCode + 901);
    // The default texts here repeat the values set in clear, so the two have to be changed
    // together.
    row(list, parent, "width", "6", parentCode + 902);
    row(list, parent, "spacing", "10", parentCode + 903);
    row(list, parent, "random width", "0", parentCode + 904);
    row(list, parent, "random spacing", "0", parentCode + 905);
    row(list, parent, "colour", "0", parentCode + 906);
}

// Only the two real-valued sizes can slide; other keys leave the effect unchanged.
void TeffectData::slideProperty(std::string_view key, double value, double percent) {
    if (key == "width")
        width = slide(width, value, percent);
    else if (key == "spacing")
        spacing = slide(spacing, value, percent);
}

// The link to the owning style definition is not copied, so the target stays with its own.
void TeffectData::assign(const TeffectData* source) {
    clear();
    if (!source)
        return;
    effectType = source->effectType;
    width = source->width;
    spacing = source->spacing;
    randomwidth = source->randomwidth;
    randomspacing = source->randomspacing;
    colourStr = source->colourStr;
}

} // namespace qv::r_style
