/*
 * Writes a projection record as a one-line definition and reads such a line back. The text is a
 * type name followed by key=value fields, or "epsg" and a code. The numeric projection code steers
 * both directions: getdef uses it to choose the name and fields, and setdef uses it to decide
 * which keys count, so the type name has to come first. A new type or field therefore needs
 * matching changes in both methods and in the table of type names.
 */
#include "coords/TProjParams.h"

#include "coords/Definition_p.h"

#include "coords/Tepsg2.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"

#include <string_view>

namespace qv {

namespace {

// Northern zones are 1 to 60 and southern ones 201 to 260, so zone 30 is 30 in the north and 230
// in the south.
bool isUtm(int32_t code) {
    return (code >= 1 && code <= 60) || (code >= 201 && code <= 260);
}

using definition::field;
using definition::num;
using definition::readNum;

} // namespace

TProjParams TProjParams::create() {
    TProjParams p;
    p.setdef(r_base::settings().readString("settings", "default projection", "UK National Grid"));
    return p;
}

void TProjParams::assign(const TProjParams& other) {
    reflatitude = other.reflatitude;
    reflongitude = other.reflongitude;
    refeasting = other.refeasting;
    refnorthing = other.refnorthing;
    parallelNorth = other.parallelNorth;
    parallelSouth = other.parallelSouth;
    scaling = other.scaling;
    datumName = other.datumName;
    projection = other.projection;
    epsgcode = other.epsgcode;
}

// A positive EPSG code wins over everything else in the record. After that the zoned ranges are
// tested, then the single codes. Two records count as the same system in TLLlink when these
// strings are equal, so a change of wording or field order here affects that test as well.
std::string TProjParams::getdef() const {
    if (epsgcode > 0)
        return "epsg," + std::to_string(epsgcode);
    const int32_t c = projection;
    // A datum text that would not read back as itself (a stray quote or comma from a damaged
    // definition) is written empty.
    std::string datum = ",datum=\"" + datumName + "\"";
    {
        // nextField consumes the text it reads, so the trial reading works on a copy and leaves
        // datum whole for writing.
        std::string probe = datum;
        std::string key;
        std::string value;
        if (!definition::nextField(probe, key, value) || key != "datum" || value != datumName)
            datum = ",datum=\"\"";
    }
    const std::string origin = field("lat", reflatitude) + field("long", reflongitude);
    const std::string falseOrigin = field("easting", refeasting) + field("northing", refnorthing);
    if (c >= 1 && c <= 60)
        return "UTM,zone=N" + std::to_string(c) + datum;
    if (c >= 201 && c <= 260)
        return "UTM,zone=S" + std::to_string(c - 200) + datum;
    // The zone is the code less its base: 355 is written as zone=55, and 546 further down as
    // French zone=46.
    if (c >= 347 && c <= 358)
        return "Australian National Grid (1984),zone=" + std::to_string(c - 300);
    if (c >= 447 && c <= 458)
        return "Australian National Grid (1994),zone=" + std::to_string(c - 400);
    if (c >= 542 && c <= 550)
        return "French conic,zone=" + std::to_string(c - 500);
    switch (c) {
    case -1:
        return "none";
    case 0:
        return "UK National Grid";
    case 61:
        return "Transverse Mercator" + origin + falseOrigin + field("scaling", scaling) + datum +
               (southPositive ? ",south positive=yes" : "");
    case 62:
        return "Lamberts Conic" + origin + falseOrigin + field("south", parallelSouth) +
               field("north", parallelNorth) + datum;
    case 64:
        return "Mercator" + falseOrigin + datum;
    case 65:
        return "Orthographic" + origin + falseOrigin + datum;
    case 66:
        return "Irish National Grid";
    case 67:
        return "Irish Transverse Mercator";
    case 68:
        return "Oblique Stereographic" + origin + falseOrigin + field("scaling", scaling) + datum;
    case 69:
        return "Web Psuedo-Mercator";
    case 70:
        return "Netherlands RD New";
    case 99:
        return "Unspecified XY";
    case 100:
        return "Lat/Long" + datum;
    case 101:
        return "Lat/Long (WGS84)";
    case 999:
        return "Custom projection";
    case 3007:
        return "Azimuth Equal Area" + origin + falseOrigin;
    default:
        return {}; // 300, 400, 500, the world projections and the EPSG table's systems
    }
}

void TProjParams::setdef(const std::string& text) {
    // Blank text selects code 0, the UK grid; isdefined being false tells this apart from a text
    // that names that grid.
    if (Tos::Trim(text).empty()) {
        projection = 0;
        isdefined = false;
        return;
    }
    isdefined = true;
    // The type table and the keys below are lower case and compared exactly. Values are lowered
    // too, which is why the tests look for 's' and "yes".
    std::string rest = plat::asciiLower(text);
    const std::string first = Tos::GetnextEx(rest, ',');
    if (first == "epsg") {
        // The EPSG table fills the record; a code it cannot supply leaves EPSG code 0.
        (void)sharedEpsg().getPP(*this, Tos::StrToInt(Tos::Trim(Tos::GetnextEx(rest, ','))));
        // The table supplies the whole system, so fields after the code are not read.
        return;
    }
    // A type name clears the EPSG code, so the record says what it was given.
    if (const auto type = definition::typeCode(first, definition::Treader::record)) {
        // A name that typeCode does not know skips this block, and the fields are then judged by
        // the code the record already holds.
        projection = *type;
        epsgcode = -1;
    }
    std::string key;
    std::string value;
    while (definition::nextField(rest, key, value)) {
        // Read afresh for each field, because a zone changes it: "utm" starts as 1, "zone=s30"
        // makes it 230, and a datum after that is still accepted because isUtm covers both.
        const int32_t c = projection;
        if (key == "type")
            continue;
        // For this type a field of any other key is not read but clears the false origin and the
        // datum.
        if (c == 69) {
            refeasting = 0;
            refnorthing = 0;
            datumName.clear();
            continue;
        }
        // These groups match what getdef writes for each code: 64 has a false origin but no
        // latitude or longitude of origin, and 3007 has both but no datum.
        const bool origin = c == 61 || c == 62 || c == 65 || c == 68 || c == 3007;
        const bool falseOrigin = origin || c == 64;
        const bool hasDatum =
            c == 61 || c == 62 || c == 64 || c == 65 || c == 68 || c == 100 || isUtm(c);
        if (key == "zone" && isUtm(c) && !value.empty()) {
            // "N30" or "S30": a zone outside 1 to 60 leaves the code as it was.
            const int32_t zone = Tos::StrToInt(value.substr(1));
            // Only a leading s means south: "s30" gives 230 and "n30" gives 30.
            if (zone >= 1 && zone <= 60)
                projection = value[0] == 's' ? zone + 200 : zone;
        } else if (key == "zone" && (c == 300 || c == 400 || c == 500)) {
            // The base code plus the zone gives the zoned code: 300 with zone 55 becomes 355,
            // inside 347 to 358. A zone out of range keeps the base code. Once zoned, the code no
            // longer equals its base, so a second zone field is ignored.
            const int32_t zoned = c + Tos::StrToInt(value);
            const bool inRange =
                c == 500 ? (zoned >= 542 && zoned <= 550) : (zoned >= c + 47 && zoned <= c + 58);
            if (inRange)
                projection = zoned;
        } else if (key == "lat" && origin) {
            reflatitude = readNum(value);
        } else if (key == "long" && origin) {
            reflongitude = readNum(value);
        } else if (key == "easting" && falseOrigin) {
            refeasting = readNum(value);
        } else if (key == "northing" && falseOrigin) {
            refnorthing = readNum(value);
        } else if (key == "scaling" && (c == 61 || c == 68)) {
            // Only the two types that getdef writes with a scaling accept one.
            scaling = readNum(value);
        } else if (key == "south" && c == 62) {
            parallelSouth = readNum(value);
        } else if (key == "north" && c == 62) {
            parallelNorth = readNum(value);
        } else if (key == "south positive" && c == 61) {
            southPositive = value == "yes";
        } else if (key == "datum" && hasDatum) {
            datumName = value;
        }
    }
}

} // namespace qv
