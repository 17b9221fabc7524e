/*
 * Holds one action code for each of twelve function keys and loads and saves them through an ini
 * section. nameOf decides which codes are known: getname and getoptions both go through it, while
 * setkey stores a code whether it has a name or not.
 */
#include "navigation/Tfkey.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/sys/TStringList.h"

namespace qv {

Tfkey* fkeys = nullptr;

namespace {

const char* nameOf(int32_t code) {
    switch (code) {
    case 0:
        return "none";
    case 1:
        return "save project";
    case 2:
        return "save live layer";
    case 3:
        return "project styles editor";
    case 4:
        return "live layer attributes editor";
    case 5:
        return "place marker";
    case 6:
        return "pan to cursor";
    case 7:
        return "redraw";
    case 1006:
        return "polygon tool";
    case 1007:
        return "line tool";
    case 1008:
        return "point tool";
    case 1012:
        return "edit tool";
    case 1016:
        return "cutter tool";
    case 1021:
        return "select tool";
    case 1056:
        return "join_tool";
    default:
        return nullptr;
    }
}

} // namespace

int32_t Tfkey::getkey(int32_t n) const {
    // Keys count from 1 and the array from 0, so F1 is at index 0.
    return n >= 1 && n <= 12 ? keys_[static_cast<std::size_t>(n - 1)] : 0;
}

void Tfkey::setkey(int32_t n, int32_t code) {
    if (n >= 1 && n <= 12)
        keys_[static_cast<std::size_t>(n - 1)] = code;
}

std::string Tfkey::getname(int32_t code) {
    const char* name = nameOf(code);
    if (!name)
        return {};
    return word("system", name);
}

void Tfkey::getoptions(plat::TStringList& list) {
    list.clear();
    auto add = [&](int32_t code) {
        if (nameOf(code))
            list.setTag(list.add(getname(code)), code);
    };
    // The two ranges are walked in full and codes without a name are skipped. A new action outside
    // 0 to 20 and 1000 to 1060 would need a wider range to be listed.
    for (int32_t code = 0; code <= 20; ++code)
        add(code);
    for (int32_t code = 1000; code <= 1060; ++code)
        add(code);
}

void Tfkey::loadfromIni(const TQVini& ini, const std::string& section) {
    if (!ini.sectionExists(section)) {
        // Only a missing section gives the defaults; one that exists but has no lines leaves all
        // twelve keys at 0.
        keys_ = {1, 3, 4, 5, 6, 7, 0, 0, 0, 0, 0, 0};
        return;
    }
    for (int32_t n = 1; n <= 12; ++n)
        setkey(n, ini.readInteger(section, "F" + std::to_string(n), 0));
}

void Tfkey::saveToIni(TQVini& ini, const std::string& section) const {
    ini.ClearSection(section);
    // Made even when no key has an action, since loadfromIni takes a missing section as a call for
    // the defaults.
    ini.getOrCreateSection(section);
    for (int32_t n = 1; n <= 12; ++n)
        if (const int32_t code = getkey(n); code != 0)
            ini.writeInteger(section, "F" + std::to_string(n), code);
}

} // namespace qv
