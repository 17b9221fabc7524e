/*
 * Links a layer's object types and style fields to the values behind them. The field number alone
 * decides where writeField puts the text: in the object itself or, through the link, in its table
 * row.
 */
#include "project/r_styleField.h"

#include "data/TdataLinkLite.h"
#include "objects/Tgob.h"
#include "project/TstyleChoice.h"

namespace qv::r_styleField {

uint32_t defaultUid(int32_t obtype) {
    switch (obtype) {
    case obLine:
        return TstyleChoice::kLineDefault;
    case obPoint:
        return TstyleChoice::kPointDefault;
    case obText:
        return TstyleChoice::kTextDefault;
    default:
        return TstyleChoice::kPolyDefault;
    }
}

bool writeField(Tgob& gob, int32_t field, const std::string& text, TdataLinkLite* link) {
    if (field == TstyleChoice::kFieldCaption) {
        gob.fcaption = text;
    } else if (field == TstyleChoice::kFieldId) {
        gob.fid = text;
    } else if (field >= 0 && field <= 999) {
        gob.setcol(field, text);
    } else if (field >= 1000 && field <= 9999) {
        // Field 1003 writes column 3 of the linked row. The null test must stay first, and a
        // refused setValue is passed on as false.
        return link && link->hasTable() && link->setValue(gob, field - 1000, text);
    } else {
        return false;
    }
    return true;
}

} // namespace qv::r_styleField
