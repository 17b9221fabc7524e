/*
 * Converts lengths, areas and angles between base units (metres, square metres, degrees) and
 * numbered unit codes, and moves the user's unit choices to and from text. One table gives codes
 * their names and three lists turn accepted names back into codes, so a plural that is written out
 * must also be in a list. Both conversion directions share one set of factors. The ini section,
 * the list form and the definition text all follow one key table that ties keys to settings
 * fields. Custom units are stored by name alone, so their names must be set on the object before
 * settings that use them are read.
 */
#include "foundation/Tunits.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tunits_p.h"
#include "platform/base/Utf8.h"
#include "platform/sys/TStringList.h"

#include <cmath>
#include <string_view>

namespace qv {

Tunits* units = nullptr;

namespace units_p {

// Gives the factor as a fraction: base to unit is value * num / den, and unit to base is value *
// den / num. For code 1, 1500 m becomes 1500 * 1 / 1000 = 1.5. A false answer leaves 1/1 and means
// the code has no fixed factor here, as with the automatic codes, the custom units, degrees and
// objects.
bool fixedFactor(int32_t code, long double& num, long double& den) {
    num = 1;
    den = 1;
    switch (code) {
    case 1:
        den = 1000;
        return true;
    case 2:
    case 103:
        return true;
    case 3:
        num = 100;
        return true;
    case 4:
        num = 1000;
        return true;
    case 5:
        num = 1e6L;
        return true;
    case 6:
        num = 1e9L;
        return true;
    case 7:
        num = 1e12L;
        return true;
    // The compound forms 58 to 61 are measured in their largest unit, so they share the factor of
    // the mile; likewise 57 goes with yards and 56 with feet.
    case 51:
    case 58:
    case 59:
    case 60:
    case 61:
        den = mile;
        return true;
    case 52:
    case 57:
        den = yard;
        return true;
    case 53:
    case 56:
        num = 3;
        den = yard;
        return true;
    case 54:
        num = 36;
        den = yard;
        return true;
    case 55:
        // 36 inches to the yard times 72 points to the inch, so a yard holds 2592 points.
        num = 36 * 72;
        den = yard;
        return true;
    case 62:
        den = surveyFoot;
        return true;
    case 63:
        den = chain;
        return true;
    case 101:
        den = 1e6L;
        return true;
    case 102:
        den = 1e4L;
        return true;
    case 104:
        num = 1e4L;
        return true;
    case 105:
        num = 1e6L;
        return true;
    case 106:
        num = 1e12L;
        return true;
    case 107:
        num = 1e18L;
        return true;
    case 151:
        den = squareMile;
        return true;
    case 152:
        den = acre;
        return true;
    case 153:
        den = squareYard;
        return true;
    case 154:
        num = 9;
        den = squareYard;
        return true;
    case 155:
        // 36 * 36 square inches to the square yard, as the 9 above is 3 * 3 square feet.
        num = 1296;
        den = squareYard;
        return true;
    case 156:
        den = squareSurveyFoot;
        return true;
    case 203:
        num = radiansPerDegree;
        return true;
    case 206:
        num = 400;
        den = 360;
        return true;
    default:
        return false;
    }
}

std::string tr(const std::string& term) {
    return word("units", term);
}

// The null test has to come first: without an os object the text falls back to the point, and
// groupSep to the comma, instead of reading through a null pointer.
std::string decimalSep() {
    return !os || os->UKformatDecimals ? std::string(".") : os->decimalseparator;
}

std::string groupSep() {
    return !os || os->UKformatDecimals ? std::string(",") : os->thousandseparator;
}

std::string fixedStr(int32_t decimals, double value) {
    return Tos::DoubleToStr(decimals, decimalSep(), value);
}

std::string leastStr(int32_t maxDecimals, double value) {
    return Tos::DoubleToString(maxDecimals, decimalSep(), value);
}

} // namespace units_p

using namespace units_p;

namespace {

// The names of a unit: singular, untranslated plural, symbol. A null singular has none; a null
// symbol falls back to the singular.
struct TunitName {
    int32_t code;
    const char* singular;
    const char* plural;
    const char* symbol;
};

// Codes 79 and 199 (the custom units) take their names from the object.
constexpr TunitName kNames[] = {
    {0, "metric (automatic)", "metric", nullptr},
    {1, "Kilometre", "Kilometres", "km"},
    {2, "metre", "metres", "m"},
    {3, "centimetre", "centimetres", "cm"},
    {4, "millimetre", "millimetres", "mm"},
    {5, "micrometre", "micrometres", "\xC2\xB5m"},
    {6, "nanometre", "nanometres", "nm"},
    {7, "picometre", "picometres", "pm"},
    {50, "imperial (automatic)", "imperial", nullptr},
    {51, "mile", "miles", "miles"},
    {52, "yard", "yards", "yd"},
    {53, "foot", "feet", "ft"},
    {54, "inch", "inches", "inches"},
    {55, "point", "points", "pt"},
    {56, "feet and inches", "feet and inches", nullptr},
    {57, "yards and inches", "yards and inches", nullptr},
    {58, "miles and yards", "miles and yards", nullptr},
    {59, "miles and feet", "miles and feet", nullptr},
    {60, "miles, feet and inches", "miles, feet and inches", nullptr},
    {61, "miles, yards and inches", "miles, yards and inches", nullptr},
    {62, "US survey foot", "US survey feet", "survey ft"},
    {63, "chain", "chains", "chains"},
    {80, nullptr, "uk national grid - km", nullptr},
    {81, nullptr, "uk national grid - 100m", nullptr},
    {82, nullptr, "uk national grid - 10m", nullptr},
    {83, nullptr, "uk national grid - metres", nullptr},
    {84, nullptr, "ordnance survey land parcel", nullptr},
    {100, "metric (automatic)", "metric area", nullptr},
    {101, "square kilometre", "square kilometres", "km\xC2\xB2"},
    {102, "hectare", "hectares", "ha"},
    {103, "square metre", "square metres", "m\xC2\xB2"},
    {104, "square centimetre", "square centimetres", "cm\xC2\xB2"},
    {105, "square millimetre", "square millimetres", "mm\xC2\xB2"},
    {106, "square micrometre", "square micrometres", "\xC2\xB5m\xC2\xB2"},
    {107, "square nanometre", "square nanometres", "nm\xC2\xB2"},
    {150, "imperial (automatic)", "imperial area", nullptr},
    {151, "square mile", "square miles", "mile\xC2\xB2"},
    {152, "acre", "acres", "acre"},
    {153, "square yard", "square yards", "yd\xC2\xB2"},
    {154, "square foot", "square feet", "ft\xC2\xB2"},
    {155, "square inch", "square inches", "inch\xC2\xB2"},
    {156, "square survey foot", "square survey feet", "survey ft\xC2\xB2"},
    {200, "degree", "degrees", "\xC2\xB0"},
    {201, "degrees and minutes", "degrees and minutes", nullptr},
    {202, "degrees, minutes, and seconds", "degrees, minutes and seconds", nullptr},
    {203, "radian", "radians", "rad"},
    {204, "minute", "minutes", "'"},
    {205, "second", "seconds", "\""},
    {206, "grad", "grads", "gon"},
    {207, "pixel", "pixels", "px"},
    {250, "object", "objects", "object"},
};

// Answers null for a code that is not in the table, which includes 79, 199, the "per" codes above
// 1000 and -1000, so callers must test the result before using it.
const TunitName* findName(int32_t code) {
    for (const TunitName& n : kNames)
        if (n.code == code)
            return &n;
    return nullptr;
}

// Accepted names and their codes, in the order they are tried (after the custom names, which
// the lookup places itself).
struct TnameCode {
    std::string_view name;
    int32_t code;
};

// Entries in these three lists must be in lower case, because the lookup lowers the text and then
// compares exactly; an entry with a capital could never match. Several names may share a code, as
// "hectares" and "ha" do. When a unit is added to kNames, its plural in lower case belongs here
// too, or a saved setting would read back as unknown.
constexpr TnameCode kAreaNames[] = {
    {"metric", 0},
    {"metric area", 100},
    {"imperial", 50},
    {"imperial area", 150},
    {"objects", 250},
    {"none", 250},
    {"square kilometres", 101},
    {"hectares", 102},
    {"ha", 102},
    {"square metres", 103},
    {"square centimetres", 104},
    {"square millimetres", 105},
    {"square micrometres", 106},
    {"square nanometres", 107},
    {"square miles", 151},
    {"acres", 152},
    {"square yards", 153},
    {"square feet", 154},
    {"square survey feet", 156},
    {"square inches", 155},
};

constexpr TnameCode kLengthNames[] = {
    {"kilometres", 1},
    {"km", 1},
    {"metres", 2},
    {"m", 2},
    {"centimetres", 3},
    {"cm", 3},
    {"millimetres", 4},
    {"mm", 4},
    {"micrometres", 5},
    {"nanometres", 6},
    {"picometres", 7},
    {"miles", 51},
    {"yards", 52},
    {"yd", 52},
    {"feet", 53},
    {"ft", 53},
    {"'", 53},
    {"inches", 54},
    {"\"", 54},
    {"points", 55},
    {"pt", 55},
    {"feet and inches", 56},
    {"yards and inches", 57},
    {"miles and yards", 58},
    {"miles and feet", 59},
    {"miles, feet and inches", 60},
    {"miles, yards and inches", 61},
    {"us survey feet", 62},
    // Chains are written as "chains"; they must read back as chains.
    {"chains", 63},
    {"uk national grid - metres", 83},
    {"uk national grid - 10m", 82},
    {"uk national grid - 100m", 81},
    {"uk national grid - km", 80},
    {"ordnance survey land parcel", 84},
};

constexpr TnameCode kAngleNames[] = {
    {"degrees", 200},
    {"minutes", 204},
    {"seconds", 205},
    {"degrees and minutes", 201},
    {"degrees, minutes and seconds", 202},
    {"radians", 203},
    {"grads", 206},
    {"pixels", 207},
};

// Being negative, it fails the range test for "per" names, has no entry in kNames and no factor,
// so it passes through the lookups as an empty name and through conversions unchanged.
constexpr int32_t kUnknown = -1000;

// Custom unit names match ignoring letter case, so that a name written with capitals reads back.
bool customMatch(const std::string& stored, std::string_view text) {
    // The empty test keeps an unset custom name from matching an empty text, such as what remains
    // of "label:" after the colon.
    return !stored.empty() && Tos::StrEqual(stored, text);
}

// Tries the "per" form first, then drops a label and searches areas, the custom area, lengths, the
// custom length and angles in that order. The first match wins, so a custom length named "miles"
// still reads as 51, while a custom area named "metres" would hide the length and read as 199.
int32_t nameToCode(std::string name, const std::string& customLength,
                   const std::string& customArea) {
    if (name.empty())
        return 2;
    name = plat::asciiLower(name);
    constexpr std::string_view per = "per ";
    // The prefix counts only at the very start of the text, before any label is cut or blanks are
    // trimmed.
    if (name.compare(0, per.size(), per) == 0) {
        const std::string rest = name.substr(per.size());
        // The names below have plurals that adding an "s" does not produce: "foots" and "inchs"
        // are in no list, so they are answered directly.
        if (rest == "foot")
            return 1053;
        if (rest == "square foot")
            return 1154;
        if (rest == "square survey foot")
            return 1156;
        if (rest == "inch")
            return 1054;
        if (rest == "square inch")
            return 1155;
        // The lists hold plurals, so the singular after "per" gets an "s" and goes through the
        // same lookup: "per hectare" becomes "hectares", 102, and the answer is 1102. An unknown
        // unit gives -1000 and a nested "per" gives 0 or a code above 1000; both fail the range
        // test and the answer is 0.
        const int32_t inner = nameToCode(rest + "s", customLength, customArea);
        // Only a plain unit can follow "per".
        return inner > 0 && inner < 1000 ? inner + 1000 : 0;
    }
    // Only the text after the first colon is looked up, with the blanks around it removed:
    // "Length: km" leaves "km" and gives 1.
    const std::size_t colon = name.find(':');
    const std::string text =
        Tos::Trim(colon == std::string::npos ? std::string_view(name)
                                             : std::string_view(name).substr(colon + 1));
    for (const TnameCode& n : kAreaNames)
        if (text == n.name)
            return n.code;
    if (customMatch(customArea, text))
        return 199;
    for (const TnameCode& n : kLengthNames)
        if (text == n.name)
            return n.code;
    if (customMatch(customLength, text))
        return 79;
    for (const TnameCode& n : kAngleNames)
        if (text == n.name)
            return n.code;
    return kUnknown;
}

// The stored form of a unit. Custom codes answer the name held by the object, which may be empty;
// a code without a table entry answers an empty text.
std::string pluralOf(int32_t code, const std::string& customLength, const std::string& customArea) {
    if (code == 79)
        return customLength;
    if (code == 199)
        return customArea;
    const TunitName* n = findName(code);
    return n && n->plural ? n->plural : "";
}

// The keys of the [units] section and of the definition text, with the field each stands for.
struct TunitsKey {
    const char* iniKey;
    const char* defKey;
    // True when the field holds a unit code, which is written as its plural name; false when it is
    // a plain number, written in digits.
    bool isUnit;
    // A pointer to member, so that one loop can read or set the field on any settings object with
    // this->*k.field.
    int32_t TunitsRec::*field;
};

// The order here is the order of the lines in saved lists and definition texts. A new setting
// needs an entry here to be stored and a value in clear() to have a default.
constexpr TunitsKey kKeys[] = {
    {"linear", "linear", true, &TunitsRec::LinearUnits},
    {"linear dec places", "linear places", false, &TunitsRec::LinearDecPlaces},
    {"area", "area", true, &TunitsRec::AreaUnits},
    {"area dec places", "area places", false, &TunitsRec::areaDecPlaces},
    {"angle", "angle", true, &TunitsRec::angleUnits},
    {"angle dec places", "angle places", false, &TunitsRec::angleDecPlaces},
    {"lat long", "latlong", true, &TunitsRec::latlongUnits},
    {"lat long dec places", "latlong places", false, &TunitsRec::latlongDecPlaces},
    {"paper", "paper", true, &TunitsRec::PaperUnits},
    {"paper dec places", "paper places", false, &TunitsRec::PaperDecplaces},
    {"font", "font", true, &TunitsRec::FontUnits},
    {"font dec places", "font places", false, &TunitsRec::FontDecplaces},
    {"altitude", "altitude", true, &TunitsRec::altitudeUnits},
    {"altitude dec places", "altitude places", false, &TunitsRec::altitudeDecPlaces},
    {"OS digits", "os digits", false, &TunitsRec::osdigits},
};

// Stands in for the custom names when the object is a plain TunitsRec. It lives at namespace scope
// so that the references bound to it below stay valid.
const std::string kNoName;

} // namespace

// ---- TunitsRec ----

TunitsRec::TunitsRec() {
    clear();
}

// Resets the stored settings only; the custom names and factors, the coordinate options and the
// flags of a Tunits keep their values.
void TunitsRec::clear() {
    LinearUnits = 2;
    LinearDecPlaces = 3;
    PaperUnits = 4;
    FontUnits = 4;
    FontDecplaces = 2;
    PaperDecplaces = 2;
    AreaUnits = 102;
    areaDecPlaces = 2;
    angleUnits = 200;
    angleDecPlaces = 2;
    latlongUnits = 200;
    latlongDecPlaces = 6;
    altitudeUnits = 2;
    altitudeDecPlaces = 3;
    osdigits = 8;
}

const Tunits* TunitsRec::withCustom() const {
    // Null for a plain TunitsRec, which then reads and writes units without custom names.
    return dynamic_cast<const Tunits*>(this);
}

void TunitsRec::loadFromIni(const TQVini& ini) {
    const Tunits* u = withCustom();
    const std::string& length = u ? u->customLengthUnit : kNoName;
    const std::string& area = u ? u->customAreaUnit : kNoName;
    // A fresh record supplies the defaults through its constructor, so clear() remains the one
    // place that decides them.
    const TunitsRec defaults;
    for (const TunitsKey& k : kKeys) {
        if (k.isUnit) {
            // The default is passed as a name and goes through the same lookup as a stored value:
            // for a missing area key, 102 becomes "hectares" and reads back as 102.
            const std::string def = pluralOf(defaults.*k.field, length, area);
            this->*k.field = nameToCode(ini.readString("units", k.iniKey, def), length, area);
        } else {
            this->*k.field = ini.readInteger("units", k.iniKey, defaults.*k.field);
        }
    }
}

// A custom unit is written as its name only; its factor is not part of the section, so the owner
// has to keep that elsewhere.
void TunitsRec::saveToIni(TQVini& ini) const {
    const Tunits* u = withCustom();
    const std::string& length = u ? u->customLengthUnit : kNoName;
    const std::string& area = u ? u->customAreaUnit : kNoName;
    for (const TunitsKey& k : kKeys) {
        if (k.isUnit)
            ini.writestring("units", k.iniKey, pluralOf(this->*k.field, length, area));
        else
            ini.writeInteger("units", k.iniKey, this->*k.field);
    }
}

void TunitsRec::saveToList(plat::TStringList& list) const {
    const Tunits* u = withCustom();
    const std::string& length = u ? u->customLengthUnit : kNoName;
    const std::string& area = u ? u->customAreaUnit : kNoName;
    list.add("[units]");
    for (const TunitsKey& k : kKeys) {
        const int32_t v = this->*k.field;
        list.add(std::string(k.iniKey) + "=" +
                 (k.isUnit ? pluralOf(v, length, area) : std::to_string(v)));
    }
    list.add("");
}

// ---- Tunits: names ----

Tunits::Tunits() {
    // An empty definition has no lines to apply, which leaves the defaults and fixedDecimal set.
    setdef("");
}

std::string Tunits::shortUnitName(int32_t code) const {
    if (code == 79 || code == 199)
        return LongUnitName(code);
    const TunitName* n = findName(code);
    // Codes without a symbol use the long name, so 56 answers "feet and inches"; an unknown code
    // ends as an empty text.
    if (!n || !n->symbol)
        return LongUnitName(code);
    // Angle and pixel marks read the same in every language.
    switch (code) {
    case 200:
    case 203:
    case 204:
    case 205:
    case 206:
    case 207:
        return n->symbol;
    default:
        return tr(n->symbol);
    }
}

std::string Tunits::LongUnitName(int32_t code) const {
    if (code == 79)
        return customLengthUnit.empty() ? "" : tr(customLengthUnit);
    if (code == 199)
        return customAreaUnit.empty() ? "" : tr(customAreaUnit);
    const TunitName* n = findName(code);
    if (!n || !n->singular)
        return "";
    if (code >= 56 && code <= 61)
        return n->singular;
    return tr(n->singular);
}

std::string Tunits::rawLongUnitsName(int32_t code) const {
    return pluralOf(code, customLengthUnit, customAreaUnit);
}

std::string Tunits::LongUnitsName(int32_t code) const {
    // For 1053 the singular of 53 is looked up, giving "per " and the word for "foot". Only the
    // unit is translated, not "per". When the unit has no singular the whole text is empty, so
    // "per " never stands alone.
    if (code > 1000) {
        const std::string single = LongUnitName(code - 1000);
        return single.empty() ? "" : "per " + single;
    }
    const std::string raw = rawLongUnitsName(code);
    return raw.empty() ? "" : tr(raw);
}

int32_t Tunits::unitNameToCode(const std::string& name) const {
    return nameToCode(name, customLengthUnit, customAreaUnit);
}

// ---- Tunits: conversions ----

double Tunits::FromMetric(double value, int32_t code) {
    // The automatic codes compare the value itself (not its magnitude) and convert as the
    // chosen code. The imperial length thresholds are 1760 ÷ 0.9144 m for miles and the yard,
    // foot and inch sizes below it; they only pick a unit.
    switch (code) {
    // Picks the largest unit that keeps the number at 1 or more, passing over centimetres: 0.25 m
    // becomes 250 mm. NaN fails every comparison and is sent to kilometres explicitly. Zero,
    // negative values and values below 1e-12 match no branch, keep code 0 and come back in metres.
    case 0:
        if (value >= 1000 || std::isnan(value))
            code = 1;
        else if (value >= 1)
            code = 2;
        else if (value >= 0.001)
            code = 4;
        else if (value >= 1e-6)
            code = 5;
        else if (value >= 1e-9)
            code = 6;
        else if (value >= 1e-12)
            code = 7;
        // Remembered for autoUnit(), so that a caller can name the unit of the number just
        // returned. Explicit codes leave it alone, and the next automatic conversion replaces it,
        // so it has to be read before that.
        defaultUnit = code;
        break;
    // 25000 m² is at least 10000, so it becomes code 102 and 2.5 ha. Unlike lengths, there is a
    // final else: zero, negative and tiny areas are given in square micrometres.
    case 100:
        if (value >= 1000000 || std::isnan(value))
            code = 101;
        else if (value >= 10000)
            code = 102;
        else if (value >= 1)
            code = 103;
        else if (value >= 1e-6)
            code = 105;
        else
            code = 106;
        defaultUnit = code;
        break;
    // There is no separate NaN test here: NaN, zero and negative values fail each comparison and
    // end in the final else, inches for lengths and square inches for the areas of code 150.
    case 50:
        if (value >= 1924.7594050743658)
            code = 51;
        else if (value >= 1.0936132983377078)
            code = 52;
        else if (value >= 0.3645377661125693)
            code = 53;
        else
            code = 54;
        defaultUnit = code;
        break;
    case 150:
        if (value >= 3704698.7674222263)
            code = 151;
        else if (value >= 5788.591824097229)
            code = 152;
        else if (value >= 1.1959900463010802)
            code = 153;
        else if (value >= 0.12151258870418975)
            code = 154;
        else
            code = 155;
        defaultUnit = code;
        break;
    default:
        break;
    }
    // The custom codes must be handled before fixedFactor, which does not know them. The factor is
    // units per metre, so with 0.5 a length of 10 m reads 5.
    if (code == 79)
        return value * customLengthFactor;
    if (code == 199)
        return value * customAreaFactor;
    long double num = 1;
    long double den = 1;
    if (!fixedFactor(code, num, den))
        return value;
    // Multiplying and dividing in long double leaves one rounding to double at the end, so that on
    // platforms where the type is wider the steps between add little error.
    return static_cast<double>(static_cast<long double>(value) * num / den);
}

double Tunits::ToMetric(double value, int32_t code) const {
    // Custom values divide by their factor, so that a value converted there and back returns;
    // without a factor (0) there is nothing to divide by and the value stays as it is.
    if (code == 79)
        return customLengthFactor != 0 ? value / customLengthFactor : value;
    if (code == 199)
        return customAreaFactor != 0 ? value / customAreaFactor : value;
    // Radians are converted by their own constant and never reach the inverse of the factor that
    // fixedFactor holds for 203.
    if (code == 203)
        return value * degreesPerRadian;
    long double num = 1;
    long double den = 1;
    if (!fixedFactor(code, num, den))
        return value;
    return static_cast<double>(static_cast<long double>(value) * den / num);
}

// Since this goes through FromMetric, an automatic code is resolved for the value 1 and changes
// autoUnit(): unitfactor(0) chooses metres, answers 1 and leaves 2 there.
double Tunits::unitfactor(int32_t code) {
    return FromMetric(1, code);
}

bool Tunits::isMetric(int32_t code) {
    // Works on the last two digits, so area and "per" codes follow the same rule: 102 leaves 2 and
    // is metric, 152 and 1053 leave 52 and 53 and are not. The custom codes 79 and 199 count as
    // not metric, and the angle codes 200 to 207 as metric.
    return code % 100 < 50;
}

bool Tunits::LinearMetric() const {
    // The cast turns a negative code such as -1000 into a very large number, so one comparison
    // checks both ends of the range.
    return static_cast<uint32_t>(LinearUnits) <= 10;
}

std::string Tunits::LinearUnitStr() const {
    return shortUnitName(LinearUnits);
}

std::string Tunits::PaperUnitStr() const {
    return shortUnitName(PaperUnits);
}

std::string Tunits::fontUnitStr() const {
    return shortUnitName(FontUnits);
}

// ---- Tunits: measures in the user's units ----

std::string Tunits::LinearDim(double metres) {
    return LengthStrEx(metres, LinearDecPlaces, LinearUnits, false);
}

std::string Tunits::LinearDim(double metres, int32_t decplaces) {
    return LengthStrEx(metres, decplaces, LinearUnits, false);
}

std::string Tunits::LinearDim(double metres, int32_t decplaces, bool trim) {
    std::string s = LengthStrEx(metres, decplaces, LinearUnits, false);
    // Only decimals are trimmed: a number without the separator keeps its zeros (1200 stays).
    const std::string dec = decimalSep();
    // "12.500" becomes "12.5", and "12.000" becomes "12." and then "12". The test for an empty
    // separator matters because an empty text is found in every string, which would let the loop
    // strip 1200 down to 12.
    if (trim && decplaces > 1 && !dec.empty() && s.find(dec) != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        // The separator is compared as a string, not as one character, because a locale's
        // separator may take several bytes.
        if (s.size() >= dec.size() && s.compare(s.size() - dec.size(), dec.size(), dec) == 0)
            s.resize(s.size() - dec.size());
    }
    return s;
}

std::string Tunits::PaperDim(double metres) {
    return LengthStrEx(metres, PaperDecplaces, PaperUnits, false);
}

std::string Tunits::FontDim(double metres) {
    return LengthStrEx(metres, FontDecplaces, FontUnits, false);
}

std::string Tunits::imperialDim(double /*metres*/) const {
    return "";
}

namespace {
// Text that cannot be read, or a missing os object, gives 0, which a caller cannot tell from a
// typed zero. An automatic unit is not resolved here: the number is taken as it stands, as metres
// or square metres.
double valueIn(const Tunits& u, const std::string& text, int32_t code) {
    double v = 0;
    if (!os || !os->StrToDouble(text, v))
        return 0;
    return u.ToMetric(v, code);
}
} // namespace

double Tunits::LinearValue(const std::string& text) const {
    return valueIn(*this, text, LinearUnits);
}

double Tunits::AreaValue(const std::string& text) const {
    return valueIn(*this, text, AreaUnits);
}

double Tunits::PaperValue(const std::string& text) const {
    return valueIn(*this, text, PaperUnits);
}

double Tunits::FontValue(const std::string& text) const {
    return valueIn(*this, text, FontUnits);
}

// ---- Tunits: the definition text ----

std::string Tunits::getdef() const {
    const TunitsRec defaults;
    std::string out;
    for (const TunitsKey& k : kKeys) {
        const int32_t v = this->*k.field;
        // Leaving out default values is sound because setdef restores the defaults before it
        // applies any line. With only feet chosen the text is "linear=feet" and a line end.
        if (v == defaults.*k.field)
            continue;
        out += k.defKey;
        out += '=';
        out += k.isUnit ? rawLongUnitsName(v) : std::to_string(v);
        out += "\r\n";
    }
    return out;
}

void Tunits::setdef(const std::string& text) {
    // Must come before the lines are applied, since a setting that the text does not name is
    // expected to return to its default.
    clear();
    fixedDecimal = true;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A line may end in CR, LF or both; the last one needs no ending.
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line = std::string_view(text).substr(pos, end - pos);
        pos = end + 1;
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
        // Blank lines and others without "=" are skipped. The split is at the first "=", and the
        // key is compared exactly, with no trimming or change of case, so "Linear=feet" changes
        // nothing. When a key occurs twice, the later line wins.
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = line.substr(0, eq);
        const std::string value(line.substr(eq + 1));
        for (const TunitsKey& k : kKeys) {
            if (key != k.defKey)
                continue;
            if (!k.isUnit)
                this->*k.field = Tos::StrToInt(value);
            else if (value.empty() && key == "linear")
                this->*k.field = 2;
            else if (value.empty() && key == "area")
                this->*k.field = 102;
            else
                this->*k.field = unitNameToCode(value);
        }
    }
}

} // namespace qv
