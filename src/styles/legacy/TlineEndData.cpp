/*
 * Holds the settings for one end of a line, a kind code and a size, fills them from text key and
 * value pairs, and lists the same keys for a style listing.
 */
#include "styles/legacy/TlineEndData.h"

#include "styles/TstyleMan.h"
#include "styles/legacy/r_styleValues_p.h"

namespace qv::r_style {

using namespace values;

TlineEndData::TlineEndData(Tstyledef* sd) : fsd(sd) {
    clear();
}

void TlineEndData::clear() {
    endType = 0;
    size = 3.0;
}

// A key other than these two is ignored, so the earlier values stay.
void TlineEndData::setProperty(std::string_view key, std::string_view value) {
    if (key == "type")
        endType = TstyleMan::endtypeCode(value);
    else if (key == "size")
        size = real(value);
}

void TlineEndData::properties(std::string_view parent, plat::TStringList& list,
                              int32_t parentCode) const {
    row(list, parent, "type",
        "none (none, blob, ring, arrow, squat arrow, fine arrow, medium arrow, junction, "
        "roundabout, road junction, hammerhead)",
        parentCode + 701);
    row(list, parent, "size", "3", parentCode + 702);
}

} // namespace qv::r_style
