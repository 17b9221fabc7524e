/*
 * Builds the pick lists of projection families, converts between a projection code and its family,
 * zone and hemisphere, and keeps the one manager that owns the EPSG lookup. getProjMan makes the
 * manager on first use. While its constructor runs, a flag steers sharedEpsg to a separate lookup
 * object, which then lives until freeProjMan.
 */
#include "coords/TprojMan.h"

#include "coords/Tepsg2.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"

#include <algorithm>
#include <array>

namespace qv {

TprojMan* projMan = nullptr;

namespace {

struct Tfamily {
    const char* text;
    int32_t code;
    bool fixed; // a system with no parameters of its own: left out of the base list
};

// Lists show the families in this order. Each code is what basecode returns for its family, so
// 347, 447 and 542 also stand for the first zone of their ranges.
constexpr std::array<Tfamily, 17> families{{
    {"Raw latitude and longitude", 101, false},
    {"Undefined XY grid", 99, true},
    {"Universal Transverse Mercator", 1, false},
    {"UK National Grid", 0, true},
    {"Irish National Grid", 66, true},
    {"Irish Transverse Mercator", 67, true},
    {"Australian National Grid (1984)", 347, false},
    {"Australian National Grid (1994)", 447, false},
    {"French conic", 542, false},
    {"Netherlands RD New", 70, false},
    {"Mercator", 64, false},
    {"Web Psuedo-Mercator", 69, false},
    {"Transverse Mercator", 61, false},
    {"Lamberts conic", 62, false},
    {"Oblique Stereographic", 68, false},
    {"Orthographic", 65, false},
    {"Azimuth equal area", 3007, false},
}};

// The manager while it is being made; lookups meanwhile go to the private object below.
bool making = false;

std::unique_ptr<Tepsg2>& makingEpsg() {
    static std::unique_ptr<Tepsg2> object;
    return object;
}

} // namespace

TprojMan::TprojMan() {
    log("Tprojman A");
    epsg = std::make_unique<Tepsg2>();
    log("Tprojman A");
}

TprojMan::~TprojMan() = default;

const plat::TStringList& TprojMan::doGetList(bool baseOnly, bool empty) {
    flist.clear();
    if (empty)
        return flist;
    for (const Tfamily& f : families) {
        if (baseOnly && f.fixed)
            continue;
        const std::string text = os ? os->wd("projection", f.text) : std::string(f.text);
        flist.setTag(flist.add(text), f.code);
    }
    return flist;
}

int32_t TprojMan::basecode(int32_t code, int32_t& zone, bool& south) {
    zone = 0;
    south = false;
    if (code >= 1 && code <= 60) {
        zone = code;
        return 1;
    }
    // Southern zones sit 200 above the northern ones: 233 is zone 33 south.
    if (code >= 201 && code <= 260) {
        zone = code - 200;
        south = true;
        return 1;
    }
    if (code >= 300 && code <= 399) {
        // The offset is the zone number itself, so 354 gives zone 54; offsets outside 47 to 58 go
        // to the nearer end, so 300 gives 47.
        zone = std::clamp(code - 300, 47, 58);
        return 347;
    }
    if (code >= 400 && code <= 499) {
        zone = std::clamp(code - 400, 47, 58);
        return 447;
    }
    if (code >= 500 && code <= 599) {
        zone = std::clamp(code - 500, 42, 50);
        return 542;
    }
    return code;
}

int32_t TprojMan::getcode(int32_t family, int32_t zone, bool south) {
    switch (family) {
    case 1: {
        const int32_t z = std::clamp(zone, 1, 60);
        return south ? z + 200 : z;
    }
    case 347:
    case 447:
        // Zone 54 of family 347 gives 354, which basecode reads back as 54. A zone of 46 or less
        // gives the bare family code, which reads back as zone 47.
        return zone > 46 ? family + std::min(zone, 58) - 47 : family;
    case 542:
        return zone > 41 ? 542 + std::min(zone, 50) - 42 : 542;
    default:
        return family;
    }
}

TprojMan& getProjMan() {
    if (!projMan) {
        // projMan stays null until the constructor returns, so a nested getProjMan would start
        // another manager; the flag prevents that. Clearing it in a destructor also covers a
        // constructor that throws.
        struct Tmaking {
            Tmaking() { making = true; }
            ~Tmaking() { making = false; }
            Tmaking(const Tmaking&) = delete;
            Tmaking& operator=(const Tmaking&) = delete;
        } scope;
        projMan = new TprojMan();
    }
    return *projMan;
}

void freeProjMan() {
    TprojMan* p = projMan;
    // Cleared before the delete, so that nothing run by the destructor can reach the dying object
    // through the global.
    projMan = nullptr;
    delete p;
    makingEpsg().reset();
}

Tepsg2& sharedEpsg() {
    // A record made while the manager is being made (its parts start from the user's default
    // projection, which may name an EPSG code) must not make the manager again.
    if (making) {
        auto& object = makingEpsg();
        if (!object)
            object = std::make_unique<Tepsg2>();
        return *object;
    }
    return *getProjMan().epsg;
}

} // namespace qv
