/*
 * Holds one current coordinate system, chosen by a numeric code, and converts points between it
 * and WGS84 longitude and latitude. A system comes in as a definition string (setdef), a parameter
 * record (setP) or a MapInfo clause (setMIF); each ends in setcode, which makes the engine for the
 * code, and then fills in that engine's parameters. getXY and getLL add the datum shift of an EPSG
 * table system around the engine call, while getdef, getP and getMIF read the engines back into
 * the same three forms. fcode, epsgCode, shift_ and the engines must agree, so parameters are set
 * after setcode, never before it.
 */
#include "coords/TlatLong.h"

#include "coords/Definition_p.h"
#include "coords/TLambertsConic.h"
#include "coords/TdoubleStereo.h"
#include "coords/TdutchRDnew.h"
#include "coords/Tepsg2.h"
#include "coords/Tglobe.h"
#include "coords/Tlunmere.h"
#include "coords/TobliqueStereo.h"
#include "coords/Tortho.h"
#include "coords/Tostn15.h"
#include "coords/Traw.h"
#include "coords/TstatePlane.h"
#include "coords/Ttm.h"
#include "coords/TukGridRef.h"
#include "foundation/Angles.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <numbers>
#include <string_view>
#include <vector>

namespace qv {

namespace {

// The starting value of conversion outputs: an engine that writes nothing leaves NaN behind, which
// the finite tests then take as a failure.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The code is the zone number itself.
bool isUtmNorth(int32_t c) {
    return c >= 1 && c <= 60;
}
// The code is the zone plus 200, so 233 is zone 33 south.
bool isUtmSouth(int32_t c) {
    return c >= 201 && c <= 260;
}
// Zones 47 to 58 plus 300; the 1994 series below is the same zones plus 400.
bool isAus84(int32_t c) {
    return c >= 347 && c <= 358;
}
bool isAus94(int32_t c) {
    return c >= 447 && c <= 458;
}
// 500 is the French system without a zone, and 542 to 550 are zones 42 to 50.
bool isFrench(int32_t c) {
    return c == 500 || (c >= 542 && c <= 550);
}
bool isWorld(int32_t c) {
    return c == 64 || c == 69 || (c >= 3001 && c <= 3007);
}

using definition::field;
using definition::num;
using definition::readNum;

// Gives the term itself when there is no services object to look it up in.
std::string word(const std::string& term) {
    return os ? os->wd("projection", term) : term;
}

// Both values finite: hands them over and answers true; otherwise the outputs stay.
bool handOver(double a, double b, double& outA, double& outB) {
    if (!std::isfinite(a) || !std::isfinite(b))
        return false;
    outA = a;
    outB = b;
    return true;
}

bool lookupEpsg(TProjParams& record, int32_t code) {
    return TlatLong::readEpsg(sharedEpsg(), record, code);
}

} // namespace

// The datum table must be set before setcode, which reads its WGS84 row.
TlatLong::TlatLong() {
    datums = &getDatumMan();
    fp = std::make_unique<TProjParams>(TProjParams::create());
    setcode(0);
    buildLists();
}

TlatLong::~TlatLong() = default;

// getPP answers false both for a geographic row and for a missing code, so a false answer is
// looked at again here: only a record left at 100 whose code has a row counts as usable. It serves
// any lookup object, while lookupEpsg passes the shared one.
bool TlatLong::readEpsg(Tepsg2& lookup, TProjParams& record, int32_t code) {
    if (code <= 0)
        return false;
    if (lookup.getPP(record, code))
        return true;
    // A geographic row is latitude and longitude on its own datum: usable, though the lookup
    // makes no projection of it. A code the table lacks stays unusable.
    if (record.projection == 100 && lookup.codeExists(code)) {
        record.epsgcode = code;
        return true;
    }
    return false;
}

// Each entry's tag carries the projection code, so the visible text can be translated freely and
// the choice is still found by number.
void TlatLong::buildLists() {
    customProjection.addObject(word("UTM"), nullptr);
    // UTM stands in the list once, under the code of zone 1.
    customProjection.setTag(customProjection.count() - 1, 1);
    for (int32_t c : {61, 62, 65, 3007, 68, 70, 64, 69}) {
        const int i = customProjection.add(getDisplayName(c));
        customProjection.setTag(i, c);
    }
    auto standard = [this](int32_t c, const std::string& suffix) {
        const int i = standardProjections.add(getDisplayName(c) + suffix);
        standardProjections.setTag(i, c);
    };
    for (int32_t c : {101, 99, 0, 66, 67})
        standard(c, "");
    for (int32_t c = 1; c <= 60; ++c)
        standard(c, " WGS84");
    for (int32_t c = 201; c <= 260; ++c)
        standard(c, " WGS84");
    for (int32_t c = 347; c <= 358; ++c)
        standard(c, "");
    for (int32_t c = 447; c <= 458; ++c)
        standard(c, "");
    for (int32_t c = 542; c <= 550; ++c)
        standard(c, "");
    standard(999, "");
}

// Selects the system and makes its engine on first use. Engines are kept, so returning to a code
// finds the parameters it last had, and callers with new ones must set them afterwards. The record
// fp is not touched.
void TlatLong::setcode(int32_t code) {
    fcode = code;
    // A built-in code has no EPSG datum transformation; setP loads one for a table system.
    shift_ = TtoWGS84();
    // Code 68 goes back to the built-in engine here; only setP turns the table's engine on again,
    // after this call.
    tableStereo_ = false;
    Tdatum* wgs84 = datums->wgs84;
    if (isUtmNorth(code) || isUtmSouth(code)) {
        // WGS84 is given only when the engine is made, so a datum set later, as setMIF does,
        // outlives a change of zone.
        if (!utm) {
            utm = std::make_unique<TuTM>();
            utm->setDatum(wgs84);
        }
        utm->setZone(isUtmSouth(code) ? code - 200 : code);
        utm->setSouth(isUtmSouth(code));
        return;
    }
    // 300 and 400 are the Australian grids before a zone is known. They make the engine but set no
    // zone; setdef moves on to a zoned code when it reads the zone field.
    if (code == 300 || code == 400 || isAus84(code) || isAus94(code)) {
        if (!aus)
            aus = std::make_unique<Taus>();
        if (isAus84(code))
            aus->setZone(code - 300);
        else if (isAus94(code))
            aus->setZone(code - 400);
        return;
    }
    if (isFrench(code)) {
        if (!france)
            france = std::make_unique<Tfrance>(datums);
        // Code 542 gives zone 42, and the unzoned 500 gives zone 0.
        france->setZone(code == 500 ? 0 : code - 500);
        return;
    }
    if (isWorld(code)) {
        if (!globe)
            globe = std::make_unique<Tglobe>();
        // Unlike the other engines, the world engine gets WGS84 again on each selection, so a
        // datum for code 64 has to be set after this call.
        globe->fdatum = wgs84;
        globe->datums = datums;
        globe->fcode = code;
        // World projections take no EPSG shift. With 0 here getXY and getLL skip shift_, and
        // getdef writes the type name, even when setP arrived through an EPSG code.
        epsgCode = 0;
        return;
    }
    switch (code) {
    case 0:
        if (!gridRef)
            gridRef = std::make_unique<TukGridRef>();
        break;
    case 61:
        if (!tm)
            tm = std::make_unique<Ttm>();
        break;
    case 62:
        if (!lc) {
            lc = std::make_unique<TLambertsConic>();
            lc->fdatum = wgs84;
            lc->datums = datums;
        }
        break;
    case 65:
        if (!ortho) {
            ortho = std::make_unique<Tortho>();
            ortho->fdatum = wgs84;
        }
        break;
    // The Irish grids are converted by the object getOstn returns, so nothing is made for them
    // here.
    case 66:
    case 67:
        break;
    case 68:
        if (!stereo) {
            stereo = std::make_unique<TobliqueStereo>();
            stereo->datums = datums;
            stereo->setDatum(wgs84);
        }
        break;
    case 70:
        if (!dutch)
            dutch = std::make_unique<TdutchRDnew>();
        break;
    case 100:
        if (!raw) {
            raw = std::make_unique<Traw>();
            raw->datums = datums;
            raw->fdatum = wgs84;
        }
        break;
    case 3008:
        lunmere = std::make_unique<Tlunmere>(0, 0);
        break;
    // Codes such as 99, 101 and 999 need no engine. Of these engineXY and engineLL convert only
    // 101.
    default:
        break;
    }
}

// The engine object stays once it is made, so its presence alone does not say that the current
// system came from the table; tableStereo_ does.
bool TlatLong::usesDoubleStereo() const {
    return fcode == 68 && tableStereo_ && doubleStereo_ != nullptr;
}

// The bare projection step, without the EPSG datum shift, which getXY applies beforehand. It
// relies on setcode having made the engine for fcode and checks only the one for 3008 for null.
bool TlatLong::engineXY(double lon, double lat, double& x, double& y) {
    const int32_t c = fcode;
    if (isUtmNorth(c) || isUtmSouth(c)) {
        utm->setSouth(isUtmSouth(c));
        return utm->getXY(lon, lat, x, y);
    }
    if (isAus84(c) || isAus94(c)) {
        // setcode passes on the zone but not the series, so both are set before each conversion:
        // 355 is zone 55 of 1984, and 455 is zone 55 of 1994.
        aus->set94(isAus94(c));
        aus->setZone(isAus94(c) ? c - 400 : c - 300);
        return aus->getXY(lon, lat, x, y);
    }
    if (isFrench(c))
        return france->getXY(france->fdatum, lon, lat, x, y);
    if (isWorld(c))
        return globe->getXY(lon, lat, x, y);
    switch (c) {
    case 0:
        return getOstn().getXY(lon, lat, x, y);
    case 61:
        return tm->getXY(lon, lat, x, y);
    case 62:
        return lc->getXY(lon, lat, x, y);
    case 65:
        return ortho->getXY(lon, lat, x, y);
    case 66:
        return getOstn().getIrishXY(lon, lat, isNi, x, y);
    case 67:
        return getOstn().getIrishTmXY(lon, lat, isNi, x, y);
    case 68:
        if (usesDoubleStereo())
            return doubleStereo_->getXY(lon, lat, x, y);
        return stereo->getXY(lon, lat, x, y);
    case 70:
        return dutch->getXY(lon, lat, x, y);
    case 100:
        // A system of the EPSG table is already on its datum: the shift moved it there.
        if (raw->fdatum == &ownDatum_)
            return handOver(lon, lat, x, y);
        // Any other datum is handled inside the engine, which takes the point as WGS84.
        return raw->getRaw(lon, lat, x, y);
    case 101:
        return handOver(lon, lat, x, y);
    case 3008:
        return lunmere && lunmere->getXY(lon, lat, x, y);
    default:
        return false;
    }
}

// The reverse of engineXY, branch for branch. A code added to one needs its counterpart in the
// other, or points will convert in one direction only.
bool TlatLong::engineLL(double x, double y, double& lon, double& lat) {
    const int32_t c = fcode;
    if (isUtmNorth(c) || isUtmSouth(c)) {
        utm->setSouth(isUtmSouth(c));
        return utm->getLL(x, y, lon, lat);
    }
    if (isAus84(c) || isAus94(c)) {
        aus->set94(isAus94(c));
        aus->setZone(isAus94(c) ? c - 400 : c - 300);
        return aus->getLL(x, y, lon, lat);
    }
    if (isFrench(c))
        return france->getLL(france->fdatum, x, y, lon, lat);
    if (isWorld(c))
        return globe->getLL(x, y, lon, lat);
    switch (c) {
    case 0:
        return getOstn().getLL(x, y, lon, lat);
    case 61:
        return tm->getLL(x, y, lon, lat);
    case 62:
        return lc->getLL(x, y, lon, lat);
    case 65:
        return ortho->getLL(x, y, lon, lat);
    case 66:
        return getOstn().getIrishLL(x, y, isNi, lon, lat);
    case 67:
        return getOstn().getIrishTmLL(x, y, isNi, lon, lat);
    case 68:
        if (usesDoubleStereo())
            return doubleStereo_->getLL(x, y, lon, lat);
        return stereo->getLL(x, y, lon, lat);
    case 70:
        return dutch->getLL(x, y, lon, lat);
    case 100:
        if (raw->fdatum == &ownDatum_)
            return handOver(x, y, lon, lat);
        return raw->getWGS84(x, y, lon, lat);
    case 101:
        return handOver(x, y, lon, lat);
    // This engine answers in radians, so the result goes through local values and is turned into
    // degrees before it is handed over.
    case 3008: {
        double lo = nan, la = nan;
        if (!lunmere || !lunmere->getLL(x, y, lo, la))
            return false;
        return handOver(lo * 180 / std::numbers::pi, la * 180 / std::numbers::pi, lon, lat);
    }
    default:
        return false;
    }
}

// Shift first, then projection. The longitude and latitude are copies that the shift changes in
// place, so the caller's values stay as they were. A failed shift, a result that is not finite or
// a standard exception gives false with x and y untouched.
bool TlatLong::getXY(double lon, double lat, double& x, double& y) {
    try {
        // Points go from WGS84 to the system's own datum first; RD New shifts inside its engine.
        if (epsgCode > 0 && epsgCode != 28992 && shift_.valid &&
            !shift_.reverseTransformDegrees(lon, lat))
            return false;
        double xx = nan, yy = nan;
        // The engine's answer is not needed here: xx and yy start as NaN, and handOver refuses
        // them unless finite values were written.
        engineXY(lon, lat, xx, yy);
        return handOver(xx, yy, x, y);
    } catch (const std::exception&) {
        return false;
    }
}

// Runs the steps of getXY backwards: the engine gives a point on the system's own datum, and the
// shift then takes it to WGS84. The finite test in between keeps NaN out of the shift.
bool TlatLong::getLL(double x, double y, double& lon, double& lat) {
    double lo = nan, la = nan;
    engineLL(x, y, lo, la);
    if (!std::isfinite(lo) || !std::isfinite(la))
        return false;
    if (epsgCode > 0 && epsgCode != 28992 && shift_.valid && !shift_.transformDegrees(lo, la))
        return false;
    return handOver(lo, la, lon, lat);
}

// Goes to longitude and latitude, steps 0.001 degree north (about 111 m) and returns to the grid.
// The direction of that step, in degrees clockwise from the grid's y axis, is the bearing; where
// the meridian runs straight up the grid it is 0.
double TlatLong::TrueNorthBearing(double x, double y) {
    double lon = 0, lat = 0;
    getLL(x, y, lon, lat);
    double x2 = 0, y2 = 0;
    getXY(lon, lat + 0.001, x2, y2);
    return angles::arcTan(x2 - x, y2 - y) * 180.0 / std::numbers::pi;
}

// Tests the point on the engine alone, without the EPSG shift. Codes that have no test here answer
// true, which means "not ruled out".
bool TlatLong::validXY(double x, double y) {
    const int32_t c = fcode;
    double lon = 0, lat = 0;
    // A plain rectangle of 700 km by 1250 km, edges excluded, so the origin (0, 0) itself is not
    // valid.
    if (c == 0)
        return x > 0 && x < 700000 && y > 0 && y < 1250000;
    if (isUtmNorth(c) || isUtmSouth(c) || isAus84(c) || isAus94(c) || c == 61)
        return engineLL(x, y, lon, lat);
    if (c == 66)
        return getOstn().getIrishLL(x, y, isNi, lon, lat);
    if (c == 67)
        return getOstn().getIrishTmLL(x, y, isNi, lon, lat);
    return true;
}

// The counterpart of validXY for degrees. For code 0 it asks only for the broad area and makes no
// conversion.
bool TlatLong::validLL(double lon, double lat) {
    const int32_t c = fcode;
    double x = 0, y = 0;
    if (c == 0)
        return Tostn15::BroadlyInRange(lon, lat);
    if (isUtmNorth(c) || isUtmSouth(c) || isAus84(c) || isAus94(c) || c == 61)
        return engineXY(lon, lat, x, y);
    if (c == 66)
        return getOstn().getIrishXY(lon, lat, isNi, x, y);
    if (c == 67)
        return getOstn().getIrishTmXY(lon, lat, isNi, x, y);
    return true;
}

// True when the whole box fits into the range of degrees. A small box in metres close to a grid's
// origin fits as well, hence only "probably".
bool TlatLong::ProbablyLL(double minx, double miny, double maxx, double maxy) {
    return minx >= -180 && miny >= -90 && maxx <= 180 && maxy <= 90;
}

// Not the exact opposite of ProbablyLL: longitude has one degree of slack, so a box reaching to
// 180.5 gets false from both.
bool TlatLong::ProbablyNotLL(double minx, double miny, double maxx, double maxy) {
    return minx < -181 || miny < -90 || maxx > 181 || maxy > 90;
}

// The range tests stand before the switch, which holds the single codes; an unknown code gives an
// empty text. Codes from 10000 to 100000 carry an EPSG number with 10000 added, so 14326 shows as
// EPSG:4326.
std::string TlatLong::getDisplayName(int32_t code) {
    if (isUtmNorth(code))
        return word("UTM") + " " + std::to_string(code);
    if (isUtmSouth(code))
        return word("UTM") + " " + std::to_string(code - 200) + " " + word("South");
    if (isAus84(code))
        return word("Australia ") + " " + std::to_string(code - 300) + " (ANG 1984)";
    if (isAus94(code))
        return word("Australia ") + " " + std::to_string(code - 400) + " (ANG 1994)";
    // The zones are numbered from 1 for display: 542 shows as zone 1, while defstr writes it as
    // zone=42.
    if (code >= 542 && code <= 550)
        return word("France ") + " Zone " + std::to_string(code - 541);
    if (isWorld(code))
        return word(Tglobe::getDisplayName(code));
    if (code >= 10000 && code <= 100000)
        return word("EPSG:" + std::to_string(code - 10000));
    switch (code) {
    case 0:
        return word("UK National Grid");
    case 61:
        return word("Transverse Mercator");
    case 62:
        return word("Lamberts Conic");
    case 65:
        return word("Orthographic");
    case 66:
        return word("Irish National Grid");
    case 67:
        return word("Irish Transverse Mercator");
    case 68:
        return word("Oblique Stereographic");
    case 70:
        return word("Netherlands RD New");
    case 99:
        return word("Unspecified XY");
    case 100:
        return word("Lat/Long");
    case 101:
        return word("Lat/Long (WGS84)");
    case 999:
        return word("Custom projection");
    default:
        return {};
    }
}

std::string TlatLong::getName() {
    std::string name = getDisplayName(fcode);
    if (epsgCode >= 0)
        name += " (EPSG:" + std::to_string(epsgCode) + ")";
    return name;
}

// Picks the spacing of a longitude and latitude grid for a map scale. The step is returned and its
// unit goes out through the parameter, 0 for the coarsest unit and 2 for the finest.
double TlatLong::appropriateGrid(double scale, int32_t& unit) {
    const double s = scale / 2;
    struct Tstep {
        double from; // the step applies from this half-scale on
        bool inclusive;
        double step;
        int32_t unit;
    };
    // Ordered from the coarsest step down; the first row whose lower bound s passes wins.
    static constexpr Tstep kSteps[] = {
        {5000000, true, 5, 0},  {450000, false, 1, 0}, {250000, false, 30, 1},
        {150000, false, 20, 1}, {50000, false, 10, 1}, {25000, true, 5, 1},
        {8000, true, 1, 1},     {2000, true, 30, 2},   {1000, true, 10, 2},
        {200, true, 5, 2},
    };
    // For a scale of 100000 s is 50000. The row for 50000 is exclusive and fails, so the next one,
    // from 25000, gives step 5 in unit 1.
    for (const Tstep& t : kSteps)
        if (t.inclusive ? s >= t.from : s > t.from) {
            unit = t.unit;
            return t.step;
        }
    // Reached for half-scales below 200: the finest step there is.
    unit = 2;
    return 1;
}

// Null means that no engine has been made or that this object tracks no datum for the code, as
// with the Australian and French grids. Callers have to test for it.
Tdatum* TlatLong::currentDatum() const {
    const int32_t c = fcode;
    if (isUtmNorth(c) || isUtmSouth(c))
        return utm ? utm->datum() : nullptr;
    switch (c) {
    case 61:
        return tm ? tm->datum() : nullptr;
    case 62:
        return lc ? lc->datum() : nullptr;
    case 64:
        return globe ? globe->datum() : nullptr;
    case 65:
        return ortho ? ortho->fdatum : nullptr;
    case 68:
        return stereo ? stereo->datum() : nullptr;
    case 100:
        return raw ? raw->fdatum : nullptr;
    default:
        return nullptr;
    }
}

// Produces the text that datumOf reads back. WGS84 is written as empty, and this object's own
// datum has no key in the table, so its text comes from the record.
std::string TlatLong::datumNameOf(const Tdatum* d) const {
    if (!d || d == datums->wgs84)
        return {};
    if (d == &ownDatum_)
        return fp->datumName;
    return datums->keyOf(d);
}

// With WGS84 the whole field is left out, not written empty.
std::string TlatLong::datumField(const Tdatum* d) const {
    const std::string name = datumNameOf(d);
    return name.empty() ? std::string() : ",datum=\"" + name + "\"";
}

// Writes the text that setdef reads. For codes with parameters the values come from the engine as
// it stands now, whether or not it belongs to the current system; without an engine only the type
// name is written.
std::string TlatLong::defstr(int32_t code) {
    if (isUtmNorth(code))
        return "UTM,zone=N" + std::to_string(code);
    if (isUtmSouth(code))
        return "UTM,zone=S" + std::to_string(code - 200);
    if (isAus84(code))
        return "Australian National Grid (1984),zone=" + std::to_string(code - 300);
    if (isAus94(code))
        return "Australian National Grid (1994),zone=" + std::to_string(code - 400);
    if (code >= 542 && code <= 550)
        return "French Conic,zone=" + std::to_string(code - 500);
    if (code >= 10000 && code <= 100000)
        return "EPSG:" + std::to_string(code - 10000);
    switch (code) {
    case 0:
        return "UK National Grid";
    case 61:
        if (!tm)
            return "Transverse Mercator";
        return "Transverse Mercator" + field("lat", tm->RefLatitude()) +
               field("long", tm->RefLongitude()) + field("easting", tm->RefEasting()) +
               field("northing", tm->RefNorthing()) + field("scaling", tm->scalefactor()) +
               datumField(tm->datum());
    case 62:
        if (!lc)
            return "Lamberts Conic";
        // This engine keeps its angles in radians, while definition strings carry degrees.
        return "Lamberts Conic" + field("lat", lc->reflat * 180 / std::numbers::pi) +
               field("long", lc->reflong * 180 / std::numbers::pi) +
               field("easting", lc->refeasting) + field("northing", lc->refnorthing) +
               field("south", lc->parallel1 * 180 / std::numbers::pi) +
               field("north", lc->parallel2 * 180 / std::numbers::pi) + datumField(lc->datum());
    case 64:
        if (!globe)
            return "Mercator";
        return "Mercator" + field("easting", globe->refeasting) +
               field("northing", globe->refnorthing) + datumField(globe->datum());
    case 65:
        if (!ortho)
            return "Orthographic";
        return "Orthographic" + field("lat", ortho->mapCentreLat) +
               field("long", ortho->mapCentreLong) + field("easting", ortho->refeasting) +
               field("northing", ortho->refnorthing) + datumField(ortho->fdatum);
    case 66:
        return "Irish National Grid";
    case 67:
        return "Irish Transverse Mercator";
    case 68:
        if (!stereo)
            return "Oblique Stereographic";
        return "Oblique Stereographic" + field("lat", stereo->RefLatitude()) +
               field("long", stereo->RefLongitude()) + field("easting", stereo->RefEasting()) +
               field("northing", stereo->RefNorthing()) + field("scaling", stereo->scalefactor()) +
               datumField(stereo->datum());
    case 69:
        return "Web Psuedo-Mercator";
    case 70:
        return "Netherlands RD New";
    case 99:
        return "Unspecified XY";
    case 100:
        return "Lat/Long" + (raw ? datumField(raw->fdatum) : std::string());
    case 101:
        return "Lat/Long (WGS84)";
    case 500:
        return "France RGF93 / Lambert-93";
    case 999:
        return "Custom projection";
    case 3007:
        if (!globe)
            return "Azimuth Equal Area";
        return "Azimuth Equal Area" + field("lat", globe->reflatd) +
               field("long", globe->reflongd) + field("easting", globe->refeasting) +
               field("northing", globe->refnorthing);
    default:
        return {};
    }
}

std::string TlatLong::getdef() {
    // A system that needs no EPSG shift (epsgCode 0, as the world projections have) is written by
    // its type name: "epsg,0" would name no system when read back.
    if (epsgCode > 0)
        return "epsg," + std::to_string(epsgCode);
    return defstr(fcode);
}

// Reads four kinds of text: "epsg,a,f,k" with an ellipsoid of its own, "name=parameters" for a
// custom datum, an empty text for WGS84, and a name from the table. The first kind fills
// ownDatum_, which is reused, so a pointer from an earlier call shows the new values after the
// next one.
Tdatum* TlatLong::datumOf(const std::string& text) {
    if (text.find("epsg,") != std::string::npos) {
        std::string rest = text.substr(text.find("epsg,") + 5);
        const double a = readNum(Tos::getnext(rest));
        const double f = readNum(Tos::getnext(rest));
        const std::string kText = Tos::getnext(rest);
        // The scale may be left out and is then 1.
        const double k = kText.empty() ? 1.0 : readNum(kText);
        // The negated comparisons also catch NaN, so numbers that cannot be used fall back to
        // WGS84 before ownDatum_ is touched.
        if (!(a > 0) || !(f > 1) || !(k > 0))
            return datums->wgs84;
        ownDatum_.param = TdatumParam();
        ownDatum_.param.setEllipsoid(a, f);
        ownDatum_.sfactor = 0;
        ownDatum_.setfactor(k);
        return &ownDatum_;
    }
    const std::size_t eq = text.find('=');
    if (eq != std::string::npos) {
        // The last row of the shared table is the place for a custom datum. Loading another one
        // replaces it for whoever still points to that row.
        const int last = datums->datums.count() - 1;
        Tdatum* d = datums->datum(last);
        if (!d)
            return datums->wgs84;
        datums->loaddatum(d->param, text.substr(eq + 1));
        d->setfactor(0.9996);
        return d;
    }
    // Empty is how getP writes WGS84.
    if (Tos::Trim(text).empty())
        return datums->wgs84;
    // A name the table does not have gives its first row, not null, so callers can use the result
    // without a test.
    Tdatum* d = datums->find(Tos::Trim(text));
    return d ? d : datums->datum(0);
}

// Reads a type name followed by key=value fields. The type selects the engine first, and each
// field then goes straight into that engine; a field the text leaves out keeps the engine's
// present value. The record fp is not updated here; getP does that when asked.
void TlatLong::setdef(const std::string& text) {
    epsgCode = -1;
    if (Tos::Trim(text).empty()) {
        setcode(99);
        return;
    }
    // Lower case lets keys, the zone letter and "yes" be compared directly. Datum names reach
    // datumOf in lower case too.
    std::string rest = plat::asciiLower(text);
    const std::string first = Tos::Trim(Tos::GetnextEx(rest, ','));
    if (first == "epsg") {
        // An EPSG code stands for the whole system, so any fields after it are ignored. If the
        // code cannot be used, the projection stays as it was, with epsgCode already at -1.
        const int32_t code = Tos::StrToInt(Tos::Trim(Tos::GetnextEx(rest, ',')));
        TProjParams record;
        if (code > 0 && lookupEpsg(record, code)) {
            epsgCode = code;
            setP(record);
        }
        return;
    }
    // A text that starts directly with a type field has no type name in front and is taken as
    // WGS84 longitude and latitude. A name that typeCode does not know leaves the code alone, and
    // the fields then apply to the present system.
    if (first.rfind("type", 0) == 0)
        setcode(101);
    else if (const auto type = definition::typeCode(first, definition::Treader::system))
        setcode(*type);
    std::string key;
    std::string value;
    while (definition::nextField(rest, key, value)) {
        if (key == "type")
            continue;
        // Read again for each field, because a zone field changes the code on the way.
        const int32_t c = fcode;
        const double v = readNum(value);
        // Code 1 is UTM before its zone is read. "s33" becomes 233 and "n31" becomes 31; any
        // letter other than s counts as north.
        if (c == 1 && key == "zone" && value.size() > 1) {
            const int32_t zone = Tos::StrToInt(value.substr(1));
            if (zone >= 1 && zone <= 60)
                setcode(value[0] == 's' ? zone + 200 : zone);
        } else if ((c == 300 || c == 400 || c == 500) && key == "zone") {
            // Zone 55 with code 300 gives 355, within 347 to 358; zone 42 with code 500 gives 542.
            // A zone outside the range leaves the code without one.
            const int32_t zoned = c + Tos::StrToInt(value);
            const bool inRange =
                c == 500 ? (zoned >= 542 && zoned <= 550) : (zoned >= c + 47 && zoned <= c + 58);
            if (inRange)
                setcode(zoned);
        } else if (c == 61) {
            // The engine exists here because setcode made it when the type was read; the other
            // branches rely on the same.
            if (key == "lat")
                tm->setRefLat(v);
            else if (key == "long")
                tm->setRefLong(v);
            else if (key == "easting")
                tm->e0 = v;
            else if (key == "northing")
                tm->n0 = v;
            else if (key == "scaling")
                tm->F0 = v;
            else if (key == "south positive")
                tm->southPositive = value == "yes";
            else if (key == "datum")
                tm->setDatum(datumOf(value));
        } else if (c == 62) {
            if (key == "lat")
                lc->setreflat(v);
            else if (key == "long")
                lc->setreflong(v);
            else if (key == "easting")
                lc->refeasting = v;
            else if (key == "northing")
                lc->refnorthing = v;
            else if (key == "south")
                lc->setps(v);
            else if (key == "north")
                lc->setpn(v);
            else if (key == "datum")
                lc->fdatum = datumOf(value);
        } else if (c == 64) {
            if (key == "easting")
                globe->refeasting = v;
            else if (key == "northing")
                globe->refnorthing = v;
            else if (key == "datum")
                globe->fdatum = datumOf(value);
        } else if (c == 65 || c == 3007) {
            // Codes 65 and 3007 use the same field names, so one branch serves both and picks the
            // engine by code.
            if (key == "lat")
                c == 65 ? ortho->setreflat(v) : globe->setreflat(v);
            else if (key == "long")
                c == 65 ? ortho->setreflong(v) : globe->setreflong(v);
            else if (key == "easting")
                (c == 65 ? ortho->refeasting : globe->refeasting) = v;
            else if (key == "northing")
                (c == 65 ? ortho->refnorthing : globe->refnorthing) = v;
        } else if (c == 68) {
            if (key == "lat")
                stereo->setRefLat(v);
            else if (key == "long")
                stereo->setRefLong(v);
            else if (key == "easting")
                stereo->east0 = v;
            else if (key == "northing")
                stereo->north0 = v;
            else if (key == "scaling")
                stereo->F0 = v;
            else if (key == "datum")
                stereo->setDatum(datumOf(value));
        } else if (c == 100 && key == "datum") {
            raw->fdatum = datumOf(value);
        }
    }
}

// Brings the object's own record up to date and returns it by reference, so a later call changes
// what the caller holds. setdef and setMIF write only to the engines, which makes this the way to
// get a current record after them.
TProjParams& TlatLong::getP() {
    fp->projection = fcode;
    fp->epsgcode = epsgCode;
    // A table system is read from its row again, not from the engines, which keeps the fields no
    // engine holds, such as the shift text.
    if (epsgCode >= 1) {
        TProjParams record;
        if (lookupEpsg(record, epsgCode)) {
            *fp = record;
            fp->epsgcode = epsgCode;
        }
        return *fp;
    }
    constexpr double toDeg = 180 / std::numbers::pi;
    // Only the fields the projection uses are refreshed; the others keep their earlier values.
    switch (fcode) {
    case 61:
        fp->reflatitude = tm->RefLatitude();
        fp->reflongitude = tm->RefLongitude();
        fp->refeasting = tm->RefEasting();
        fp->refnorthing = tm->RefNorthing();
        fp->scaling = tm->scalefactor();
        fp->southPositive = tm->southPositive;
        fp->datumName = datumNameOf(tm->datum());
        break;
    case 62:
        fp->reflatitude = lc->reflat * toDeg;
        fp->reflongitude = lc->reflong * toDeg;
        fp->refeasting = lc->refeasting;
        fp->refnorthing = lc->refnorthing;
        fp->parallelSouth = lc->parallel1 * toDeg;
        fp->parallelNorth = lc->parallel2 * toDeg;
        fp->datumName = datumNameOf(lc->datum());
        break;
    case 64:
        fp->refeasting = globe->refeasting;
        fp->refnorthing = globe->refnorthing;
        fp->datumName = datumNameOf(globe->datum());
        break;
    case 65:
        fp->reflatitude = ortho->mapCentreLat;
        fp->reflongitude = ortho->mapCentreLong;
        fp->refeasting = ortho->refeasting;
        fp->refnorthing = ortho->refnorthing;
        fp->datumName = datumNameOf(ortho->fdatum);
        break;
    case 68:
        fp->reflatitude = stereo->RefLatitude();
        fp->reflongitude = stereo->RefLongitude();
        fp->refeasting = stereo->RefEasting();
        fp->refnorthing = stereo->RefNorthing();
        fp->scaling = stereo->scalefactor();
        fp->datumName = datumNameOf(stereo->datum());
        break;
    case 69:
        fp->refeasting = 0;
        fp->refnorthing = 0;
        fp->datumName.clear();
        break;
    case 100:
        // The datum goes with the record, or setP would put the system back on WGS84.
        fp->datumName = datumNameOf(raw->fdatum);
        break;
    case 3007:
        // Taken from the degrees kept beside the radians, so nothing is lost in converting back.
        fp->reflatitude = globe->reflatd;
        fp->reflongitude = globe->reflongd;
        fp->refeasting = globe->refeasting;
        fp->refnorthing = globe->refnorthing;
        break;
    default:
        break;
    }
    return *fp;
}

Tdatum* TlatLong::coneDatum(Tdatum* d) {
    // The cone applies its datum's scale factor, and the datum table's rows carry the Transverse
    // Mercator's 0.9996: a cone through two standard parallels is true to scale on them, so it
    // takes a table datum at scale 1 (a one-parallel system from the EPSG table names its own
    // scale in its datum text, which gives this object's own datum).
    if (d == &ownDatum_ || d == nullptr)
        return d;
    // Works on a copy, because changing the factor in the shared row would change it for other
    // users of that datum. The MapInfo number is copied along so that getMIF still names the right
    // datum.
    ownDatum_.param = d->param;
    ownDatum_.mifcode = d->mifcode;
    ownDatum_.sfactor = 0;
    ownDatum_.setfactor(1);
    return &ownDatum_;
}

// Made on first use. Choosing a zone in it calls onStatePlane, which makes that zone the current
// system.
TstatePlane& TlatLong::getSP() {
    if (!fsp) {
        fsp = std::make_unique<TstatePlane>();
        fsp->onSelect = {this, &TlatLong::onStatePlane};
    }
    return *fsp;
}

void TlatLong::onStatePlane(plat::TObject*) {
    // The zone becomes the system's own record, so that its definition string and clause name
    // the zone's numbers; the datum stays the one in use.
    const TstatePlane& zone = *fsp;
    TProjParams record;
    // Starting from the present record is what carries the datum name over to the zone.
    record.assign(*fp);
    // With an EPSG code still in the record, setP would read the table's row and overwrite the
    // zone's numbers.
    record.epsgcode = -1;
    record.projection = zone.isTransverse ? 61 : 62;
    record.southPositive = false;
    record.reflongitude = zone.reflong;
    record.reflatitude = zone.reflat;
    record.refeasting = zone.refeasting;
    record.refnorthing = zone.refnorthing;
    // A transverse zone is defined by its scale at the central meridian, a conic one by its two
    // standard parallels.
    if (zone.isTransverse) {
        record.scaling = zone.scaling;
    } else {
        record.parallelSouth = zone.parallel1;
        record.parallelNorth = zone.parallel2;
    }
    setP(record);
}

// Makes a record the current system. The order matters: the record is completed from the table
// first, setcode then makes the engine and clears the old shift, and only after that are the
// parameters, the table's stereographic engine and the new shift put in.
void TlatLong::setP(const TProjParams& record) {
    // getP hands out this very record, so a caller may pass it straight back; it then needs no
    // copying.
    if (&record != fp.get())
        fp->assign(record);
    epsgCode = record.epsgcode;
    bool fromTable = false;
    if (epsgCode > 0) {
        // The table gives the whole record again, its towgs84 and flags included.
        TProjParams row;
        if (lookupEpsg(row, epsgCode)) {
            *fp = row;
            fp->epsgcode = epsgCode;
            fromTable = true;
        } else {
            // A code the table cannot supply is dropped, and the system is built from the
            // parameters the record itself carries.
            epsgCode = 0;
        }
    }
    setcode(fp->projection);
    const TProjParams& p = *fp;
    switch (fcode) {
    case 61: {
        tm->setRefLat(p.reflatitude);
        tm->setRefLong(p.reflongitude);
        tm->e0 = p.refeasting;
        tm->n0 = p.refnorthing;
        tm->F0 = p.scaling;
        tm->southPositive = p.southPositive;
        tm->setDatum(datumOf(p.datumName));
        break;
    }
    case 62:
        lc->setreflat(p.reflatitude);
        lc->setreflong(p.reflongitude);
        lc->refeasting = p.refeasting;
        lc->refnorthing = p.refnorthing;
        lc->setps(p.parallelSouth);
        lc->setpn(p.parallelNorth);
        // coneDatum may return ownDatum_, the same object that datumOf fills, so the two calls
        // have to run in this order.
        lc->fdatum = coneDatum(datumOf(p.datumName));
        break;
    case 64:
        globe->refeasting = p.refeasting;
        globe->refnorthing = p.refnorthing;
        globe->fdatum = datumOf(p.datumName);
        break;
    case 65:
        ortho->setreflat(p.reflatitude);
        ortho->setreflong(p.reflongitude);
        ortho->refeasting = p.refeasting;
        ortho->refnorthing = p.refnorthing;
        break;
    case 68:
        // The built-in engine is filled for table systems as well, because currentDatum, defstr
        // and getMIF's neighbours read code 68 from it and not from the double projection.
        stereo->setP(p);
        stereo->setDatum(datumOf(p.datumName));
        if (fromTable) {
            // The table's oblique stereographic systems are the double projection through the
            // conformal sphere; the built-in code keeps its own engine.
            const Tdatum* d = datumOf(p.datumName);
            if (!doubleStereo_)
                doubleStereo_ = std::make_unique<TdoubleStereo>();
            // a / (a - b) recovers the inverse flattening from the two axes: 6378137 / (6378137 -
            // 6356752.314) is about 298.257. The axes must differ, or this divides by zero.
            doubleStereo_->setup(d->param.a, d->param.a / (d->param.a - d->param.b), p.reflatitude,
                                 p.reflongitude, p.scaling, p.refeasting, p.refnorthing);
            tableStereo_ = true;
        }
        break;
    case 69:
        // The world engine is shared, so a false origin left by code 64 or 3007 is cleared here.
        globe->refeasting = 0;
        globe->refnorthing = 0;
        globe->fdatum = datums->wgs84;
        break;
    case 100:
        raw->fdatum = datumOf(p.datumName);
        break;
    case 3007:
        globe->setreflat(p.reflatitude);
        globe->setreflong(p.reflongitude);
        globe->refeasting = p.refeasting;
        globe->refnorthing = p.refnorthing;
        break;
    default:
        break;
    }
    // Has to come after setcode, which empties shift_. Systems that are not from the table keep
    // that empty shift, and getXY then leaves their points alone.
    if (fromTable && !p.towgs84str.empty()) {
        // The row's ellipsoid is the source of its transformation to WGS84.
        const Tdatum* d = datumOf(p.datumName);
        shift_.loadTowgs(p.towgs84str, d->param.a, d->param.a / (d->param.a - d->param.b));
    }
}

namespace {

// The MapInfo datum number of a datum, 104 (WGS84) when it has none.
int32_t mifOf(const Tdatum* d) {
    return d && d->mifcode > 0 ? d->mifcode : 104;
}

// The fixed clause parameters of the Irish grids: a type 8 clause with these reads back as the
// grid, whatever datum number it carries.
struct TirishClause {
    int32_t code;
    double k, e, n;
};
constexpr TirishClause kIrishClauses[] = {{66, 1.000035, 200000, 250000},
                                          {67, 0.99982, 600000, 750000}};

// The tolerance is relative to b but never below 1e-9: for 400000 it is 0.0004, for a scale of
// 0.9996 it is 1e-9. That takes in numbers written with fewer digits or rounded on the way.
bool near(double a, double b) {
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

} // namespace

// Writes the system as a MapInfo CoordSys clause. The fields are the projection type, datum
// number, unit, then longitude before latitude, followed by the scale or the parallels and the
// false origin. setMIF expects this order.
std::string TlatLong::getMIF() {
    const int32_t c = fcode;
    std::string t;
    if (isUtmNorth(c) || isUtmSouth(c)) {
        const int32_t zone = isUtmSouth(c) ? c - 200 : c;
        // The central meridian of a zone is 6 * zone - 183, so zone 31 gives 3 degrees east.
        t = "Earth Projection 8," + std::to_string(mifOf(utm->datum())) + ",\"m\"," +
            std::to_string(6 * zone - 183) + ",0,0.9996,500000," +
            (isUtmSouth(c) ? "10000000" : "0");
    } else if (isAus84(c) || isAus94(c)) {
        const int32_t base = isAus94(c) ? 447 : 347;
        // The same meridians as UTM, counted from the first zone: code 355 gives 6 * 8 + 99 = 147,
        // the meridian of UTM zone 55. The datum number, 13 or 33, is what tells setMIF which
        // series it is.
        t = std::string("Earth Projection 8,") + (isAus94(c) ? "33" : "13") + ",\"m\"," +
            std::to_string(6 * (c - base) + 99) + ",0,0.9996,500000,10000000";
    } else if (c >= 542 && c <= 550) {
        // The French conic zones as the Lambert clause of their parameters on RGF93.
        const Tdatum* d = france->fdatum;
        t = "Earth projection 3," + std::to_string(mifOf(d)) + ",\"m\"," +
            num(france->reflong * 180 / std::numbers::pi) + "," +
            num(france->reflat * 180 / std::numbers::pi) + "," +
            num(france->parallel1 * 180 / std::numbers::pi) + "," +
            num(france->parallel2 * 180 / std::numbers::pi) + "," + num(france->refeasting) + "," +
            num(france->refnorthing);
    } else {
        switch (c) {
        case 0:
            // setMIF recognises the grid by these very numbers, so the two places have to change
            // together.
            t = "Earth Projection 8,79,\"m\",-2,49,0.9996012717,400000,-100000";
            break;
        case 61:
            t = "Earth projection 8," + std::to_string(mifOf(tm->datum())) + ",\"m\"," +
                num(tm->RefLongitude()) + "," + num(tm->RefLatitude()) + "," +
                num(tm->scalefactor()) + "," + num(tm->RefEasting()) + "," + num(tm->RefNorthing());
            break;
        case 62:
            t = "Earth projection 3," + std::to_string(mifOf(lc->datum())) + ",\"m\"," +
                num(lc->reflong * 180 / std::numbers::pi) + "," +
                num(lc->reflat * 180 / std::numbers::pi) + "," +
                num(lc->parallel1 * 180 / std::numbers::pi) + "," +
                num(lc->parallel2 * 180 / std::numbers::pi) + "," + num(lc->refeasting) + "," +
                num(lc->refnorthing);
            break;
        case 66:
            t = "Earth Projection 8,42,\"m\",-8,53.5,1.000035,200000,250000";
            break;
        case 67:
            t = "Earth Projection 8,33,\"m\",-8,53.5,0.999820,600000,750000";
            break;
        case 100:
            t = "Earth projection 1," + std::to_string(mifOf(raw->fdatum));
            break;
        case 101:
            t = "Earth projection 1,104";
            break;
        default:
            // Systems this format is not written for here become plain metres without a place on
            // the earth, and setMIF reads such a clause as code 99.
            t = "NonEarth Units \"m\"";
            break;
        }
    }
    return "CoordSys " + t;
}

// Reads a CoordSys clause, with or without the leading keyword. The clause is checked completely
// before anything is changed, so a text that cannot be used leaves the current system whole.
void TlatLong::setMIF(const std::string& text) {
    std::string s = plat::asciiLower(Tos::Trim(text));
    if (s.rfind("coordsys", 0) == 0)
        s = Tos::Trim(std::string_view(s).substr(8));
    if (s.rfind("nonearth", 0) == 0) {
        epsgCode = -1;
        setcode(99);
        return;
    }
    constexpr std::string_view earth = "earth projection";
    if (s.rfind(earth, 0) != 0)
        return; // too short, or not a clause this reader knows: the system stays
    std::string rest = Tos::Trim(std::string_view(s).substr(earth.size()));
    std::vector<std::string> f;
    // After the split f[0] is the type, f[1] the datum number and f[2] the unit, which is not
    // evaluated; the projection's numbers begin at f[3].
    while (!rest.empty())
        f.push_back(Tos::Trim(Tos::GetnextEx(rest, ',')));
    int32_t type = 0;
    int32_t mif = 0;
    if (f.size() < 2 || !Tos::StrToInt(f[0], type) || !Tos::StrToInt(f[1], mif))
        return;
    // A datum number the table does not carry is taken as WGS84, the datum most files mean.
    Tdatum* d = datums->findMif(mif);
    if (!d)
        d = datums->wgs84;
    auto value = [&f](std::size_t i) { return readNum(f[i]); };
    // A type 3 clause reads up to f[8] and so needs nine fields, a type 8 clause up to f[7] and
    // needs eight. The value helper does no bounds check of its own and depends on this test.
    const bool known = type == 1 || type == 42 || type == 79 || (type == 3 && f.size() >= 9) ||
                       (type == 8 && f.size() >= 8);
    if (!known)
        return;
    // The clause replaces the system: an EPSG code from before no longer names it.
    epsgCode = -1;
    switch (type) {
    case 1:
        // Number 104 is WGS84, which has its own code; any other datum needs the engine of code
        // 100 to carry it.
        if (mif == 104) {
            setcode(101);
        } else {
            setcode(100);
            raw->fdatum = d;
        }
        return;
    case 3:
        if (f.size() < 9)
            return;
        setcode(62);
        lc->setreflong(value(3));
        lc->setreflat(value(4));
        lc->setps(value(5));
        lc->setpn(value(6));
        lc->refeasting = value(7);
        lc->refnorthing = value(8);
        lc->fdatum = coneDatum(d);
        return;
    case 8: {
        if (f.size() < 8)
            return;
        const double lon0 = value(3);
        const double lat0 = value(4);
        const double k = value(5);
        const double e = value(6);
        const double n = value(7);
        // The British grid's own clause, as this reader's writer and other programs give it.
        if (mif == 79 && near(lon0, -2) && near(lat0, 49) && near(k, 0.9996012717) &&
            near(e, 400000) && near(n, -100000)) {
            setcode(0);
            return;
        }
        // Tried before the general case, so that the Irish grids keep their own conversion and do
        // not turn into a plain Transverse Mercator with the same numbers.
        for (const TirishClause& irish : kIrishClauses)
            if (near(lon0, -8) && near(lat0, 53.5) && near(k, irish.k) && near(e, irish.e) &&
                near(n, irish.n)) {
                setcode(irish.code);
                return;
            }
        // Turns 6 * zone - 183 around: longitude 3 gives zone 31, while longitude 0 gives 30.5,
        // which is no zone and falls through to the general Transverse Mercator. The other numbers
        // must match the UTM values exactly.
        const double zone = (lon0 + 183) / 6;
        if (zone == std::floor(zone) && zone >= 1 && zone <= 60 && lat0 == 0 && k == 0.9996 &&
            e == 500000 && (n == 0 || n == 10000000)) {
            const auto z = static_cast<int32_t>(zone);
            if (n == 0) {
                setcode(z);
                // Set after setcode, which makes the engine and gives a new one WGS84.
                utm->setDatum(d);
                return;
            }
            // Must come before the southern UTM case, which would accept the same numbers.
            // Longitude 147 gives (147 - 99) / 6 = 8, so datum 13 leads to code 355 and datum 33
            // to 455.
            if (lon0 >= 99 && lon0 <= 165 && (mif == 13 || mif == 33)) {
                setcode((mif == 13 ? 347 : 447) +
                        static_cast<int32_t>(std::lround((lon0 - 99) / 6)));
                return;
            }
            setcode(z + 200);
            utm->setDatum(d);
            return;
        }
        // Anything else is a Transverse Mercator with the clause's own numbers. Each parameter is
        // written, because the engine may still hold those of an earlier system.
        setcode(61);
        tm->setRefLong(lon0);
        tm->setRefLat(lat0);
        tm->F0 = k;
        tm->e0 = e;
        tm->n0 = n;
        // The clause has no field for a south-orientated grid, so the flag is cleared.
        tm->southPositive = false;
        tm->setDatum(d);
        return;
    }
    // Types 42 and 79 stand for whole grids here, so their further fields are not read.
    case 42:
        setcode(66);
        return;
    case 79:
        setcode(0);
        return;
    default:
        return;
    }
}

} // namespace qv
