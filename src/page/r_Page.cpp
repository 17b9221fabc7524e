/*
 * Turns a page box type number into the name shown to the user: a switch picks the English word,
 * and that word is then the key looked up in the user's language.
 */
#include "page/r_Page.h"

#include "foundation/Tos.h"

namespace qv::r_Page {

namespace {

const char* englishName(int32_t boxType) {
    switch (boxType) {
    case 0:
        return "page";
    case 2:
        return "blank panel";
    case 3:
        return "map collar";
    case 4:
        return "rich text";
    case 5:
        return "north point";
    case 6:
        return "scale";
    case 7:
        return "text";
    case 10:
        return "legend";
    case 11:
        return "image";
    case 15:
        return "document";
    default:
        return "";
    }
}

} // namespace

std::string TypeName(int32_t boxType) {
    const std::string name = englishName(boxType);
    // Without the global os object the English word itself is returned.
    return os ? os->wd("furniture", name) : name;
}

} // namespace qv::r_Page
