// Text forms of lengths, areas, angles, coordinates and scales.

#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/Tunits_p.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"

#include <cmath>

namespace qv {

using namespace units_p;

namespace {

// Turns stored metres, square metres and degrees into display text, choosing the unit by a numeric
// code: either one fixed unit or an automatic choice by size. The short overloads fill in settings
// held as members and end in one worker per quantity: LengthStrEx, areaStrEx, anglestr or the
// longest CoordStr. Length and area numbers pass through a rounding helper and then commaize,
// while angles are rounded directly and get no grouping. Some callers change member settings such
// as LinearUnits or LinearDecPlaces for the length of a call, because the workers read them from
// the object; guard objects put the old values back.
constexpr const char* kInchMark = "\"";

// " " and the translated symbol when asked for; nothing otherwise (nor for a custom unit that
// has no name).
std::string unitText(bool withUnits, const std::string& symbol) {
    // The empty test comes before the translation, so a nameless unit yields no stray blank after
    // the number.
    return withUnits && !symbol.empty() ? " " + tr(symbol) : std::string();
}

bool startsWith60(const std::string& s) {
    // Works on the formatted text because the rounding happens there: 59.97 is below 60 as a
    // number but reads "60.0" with one decimal. A value under 60 can start with these two digits
    // only after rounding up; "6.0" fails on its second character.
    return s.size() >= 2 && s[0] == '6' && s[1] == '0';
}

// Sets a field for the length of a scope and restores it after.
template <class T> class Tscoped {
public:
    // The old value is copied before the new one is written. The guard keeps a reference, so the
    // field must outlive it, and it must be a named variable: a temporary would restore at the end
    // of its own statement.
    Tscoped(T& field, T value) : field_(field), saved_(field) { field_ = value; }
    // A copy would restore the field a second time, possibly over a later change.
    Tscoped(const Tscoped&) = delete;
    Tscoped& operator=(const Tscoped&) = delete;
    ~Tscoped() { field_ = saved_; }

private:
    T& field_;
    T saved_;
};

} // namespace

// ---- numbers ----

std::string Tunits::commaize(const std::string& s) const {
    // Text of one or two characters can hold no group, so it goes back untouched.
    if (plat::cpLength(s) <= 2)
        return s;
    const std::string dec = decimalSep();
    const std::string group = groupSep();
    std::string rest = s;
    std::string sign;
    // The sign is set aside so that it doesn't count as a digit; otherwise "-123" would be grouped
    // as "-,123".
    if (!rest.empty() && rest[0] == '-') {
        sign = "-";
        rest.erase(0, 1);
    }
    // Grouping goes only into the characters before the decimal separator, which are digits.
    const std::size_t p = dec.empty() ? std::string::npos : rest.find(dec);
    // Without a separator in the text, all of it is the whole part.
    const std::size_t intLen = p == std::string::npos ? rest.size() : p;
    std::string out;
    out.reserve(rest.size() + intLen / 3 * group.size());
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // A group mark goes in where the number of whole digits still to come is a multiple of
        // three. For "1234.5" intLen is 4, so the mark falls at i = 1, giving "1,234.5" with a
        // comma as group mark. The i > 0 test prevents a leading mark in "123".
        if (i > 0 && i < intLen && (intLen - i) % 3 == 0)
            out += group;
        out += rest[i];
    }
    return sign + out;
}

std::string Tunits::simplelengthStrEx(double value, int32_t decplaces) const {
    // A negative count means the caller leaves the decimals to the value's size.
    if (decplaces < 0)
        decplaces = Tos::getdecplaces(2, value);
    return commaize(fixedDecimal ? fixedStr(decplaces, value) : leastStr(decplaces, value));
}

std::string Tunits::simpleareaStrEx(double value, int32_t decplaces) const {
    // Unlike lengths, areas ignore fixedDecimal, and a negative count simply means two decimals.
    return commaize(fixedStr(decplaces < 0 ? 2 : decplaces, value));
}

std::string Tunits::scalestr(double scale) const {
    // The smaller the scale, the more decimals it may have: 250 gets none, 50 gets one and 2.5
    // gets up to four. Values below 0.5, and NaN, keep the starting six.
    int32_t dec = 6;
    if (scale >= 100)
        dec = 0;
    else if (scale >= 40)
        dec = 1;
    else if (scale >= 10)
        dec = 2;
    else if (scale >= 4)
        dec = 3;
    else if (scale >= 1)
        dec = 4;
    else if (scale >= 0.5)
        dec = 5;
    return "1: " + commaize(leastStr(dec, scale));
}

// ---- lengths ----

std::string Tunits::LengthStrEx(double value, int32_t decPlaces, int32_t linearUnits,
                                bool withUnits) {
    // Written as a negated comparison so that NaN also counts as negative. All branches below work
    // on the magnitude a, and the sign is added once at the end.
    const bool negative = !(value >= 0);
    const double a = std::fabs(value);
    auto num = [&](double v, int32_t dec) { return simplelengthStrEx(v, dec); };
    // Cuts before formatting, so the larger unit of a compound form is never rounded up by the
    // part that is shown after it.
    auto whole = [&](double v) { return simplelengthStrEx(plat::truncd(v), 0); };
    // fixedFactor supplies the unit's conversion as a fraction n / d. The product is taken in long
    // double and narrowed once, which keeps rounding error out of the shown digits.
    auto inFixed = [&](int32_t code) {
        long double n = 1;
        long double d = 1;
        fixedFactor(code, n, d);
        return static_cast<double>(static_cast<long double>(a) * n / d);
    };
    std::string s;
    switch (linearUnits) {
    case 0:
        // NaN is caught here because it would fail each comparison below and leave the text empty.
        // Unless CoordStr has set wantdecplaces, kilometres ignore decPlaces: 12345 m gives three
        // decimals, while 100 km and more gives none. A zero length matches no branch and stays
        // empty.
        if (a >= 1000 || std::isnan(a)) {
            const int32_t dec = wantdecplaces ? decPlaces : (a < 100000 ? 3 : 0);
            s = num(a / 1000, dec) + unitText(withUnits, "km");
        } else if (a >= 1) {
            s = num(a, decPlaces) + unitText(withUnits, "m");
        } else if (a >= 0.001) {
            s = num(a * 1000, decPlaces) + unitText(withUnits, "mm");
        } else if (a >= 1e-6) {
            s = num(a * 1e6, decPlaces) + unitText(withUnits, "\xC2\xB5m");
        } else if (a >= 1e-9) {
            s = num(a * 1e9, decPlaces) + unitText(withUnits, "nm");
        } else if (a >= 1e-12) {
            s = num(a * 1e12, decPlaces) + unitText(withUnits, "pm");
        }
        break;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7: {
        // The order must follow codes 1 to 7, since the code minus one is the index.
        static const char* const symbols[] = {"km", "m", "cm", "mm", "\xC2\xB5m", "nm", "pm"};
        s = num(inFixed(linearUnits), decPlaces) +
            unitText(withUnits, symbols[static_cast<std::size_t>(linearUnits - 1)]);
        break;
    }
    case 50: {
        // The limits are in yards: 176000 is 100 miles, 1760 is one mile, and 3 * y is the length
        // in feet. So 40 yards (120 ft) shows in yards, 30 yards (90 ft) shows as 90 ft, and
        // anything under one foot shows in inches.
        const double y = static_cast<double>(static_cast<long double>(a) / yard);
        if (y >= 176000)
            s = num(y / 1760, 0) + unitText(withUnits, "miles");
        else if (y >= 1760)
            s = num(y / 1760, decPlaces) + unitText(withUnits, "miles");
        else if (3 * y >= 100)
            s = num(y, decPlaces) + unitText(withUnits, "yds");
        else if (3 * y >= 1)
            s = num(3 * y, decPlaces) + unitText(withUnits, "ft");
        else
            s = num(36 * y, decPlaces) + (withUnits ? std::string(" ") + kInchMark : "");
        break;
    }
    case 51:
        s = num(inFixed(51), decPlaces) + unitText(withUnits, "miles");
        break;
    case 52:
        s = num(inFixed(52), decPlaces) + unitText(withUnits, "yd");
        break;
    case 53:
        s = num(inFixed(53), decPlaces) + unitText(withUnits, "ft");
        break;
    case 54:
        s = num(inFixed(54), decPlaces) + (withUnits ? std::string(" ") + kInchMark : "");
        break;
    case 55:
        s = num(inFixed(55), decPlaces) + unitText(withUnits, "pt");
        break;
    case 62:
        s = num(inFixed(62), decPlaces) + unitText(withUnits, "ft US");
        break;
    case 63:
        s = num(inFixed(63), decPlaces);
        break;
    case 79:
        // The custom unit goes through the area formatter, so it has fixed decimals whatever
        // fixedDecimal says, and two of them when decPlaces is negative.
        s = simpleareaStrEx(a * customLengthFactor, decPlaces) +
            unitText(withUnits, customLengthUnit);
        break;
    case 56: {
        // The fraction of a foot becomes inches: 5.5 ft gives 5 and 0.5 * 12 = 6, written with
        // unit names or as 5:6 without them.
        const double f = inFixed(53);
        const std::string inches = num(plat::frac(f) * 12, decPlaces);
        s = withUnits ? whole(f) + " " + tr("ft") + " " + inches + " " + kInchMark
                      : whole(f) + ":" + inches;
        break;
    }
    case 57: {
        const double y = inFixed(52);
        s = whole(y) + " " + tr("yd") + " " + num(plat::frac(y) * 36, decPlaces) + kInchMark;
        break;
    }
    case 58:
    case 59: {
        const double m = inFixed(51);
        const bool yards = linearUnits == 58;
        // A mile holds 1760 yards or 5280 feet, so 2.5 miles splits into 2 and 880 yd, or 2 and
        // 2640 ft.
        const std::string part = num(plat::frac(m) * (yards ? 1760 : 5280), decPlaces);
        s = withUnits ? whole(m) + " " + tr("miles") + " " + part + " " + tr(yards ? "yd" : "ft")
                      : whole(m) + ":" + part;
        break;
    }
    case 60:
    case 61: {
        const double m = inFixed(51);
        const bool yards = linearUnits == 61;
        // The split runs twice: the fraction of a mile becomes yards or feet, and the fraction of
        // that becomes inches. With feet, 1.5001 miles leaves 2640.528 ft, hence 2640 and about
        // 6.34 inches.
        const double mid = plat::frac(m) * (yards ? 1760 : 5280);
        const std::string inches = num(plat::frac(mid) * (yards ? 36 : 12), decPlaces);
        s = withUnits ? whole(m) + " " + tr("miles") + " " + whole(mid) + " " +
                            tr(yards ? "yd" : "ft") + " " + inches + kInchMark
                      : whole(m) + ":" + whole(mid) + ":" + inches;
        break;
    }
    case 200:
    case 201:
    case 202:
        // anglestr expects degrees, so the value is converted first. This overload takes its form
        // and decimals from angleUnits and angleDecPlaces, not from the code or decPlaces given
        // here.
        s = anglestr(a * degreesPerRadian, withUnits);
        break;
    case 203:
    case 206:
        s = anglestr(a, withUnits);
        break;
    default:
        s = num(a, decPlaces);
        break;
    }
    // A length too small to show stays empty rather than becoming a lone minus sign.
    if (negative && !s.empty())
        s.insert(0, "-");
    return s;
}

std::string Tunits::LengthStrEx(double value, int32_t decPlaces, bool withUnits) {
    return LengthStrEx(value, decPlaces, LinearUnits, withUnits);
}

std::string Tunits::LengthStr(double value, bool withUnits) {
    return LengthStrEx(value, LinearDecPlaces, LinearUnits, withUnits);
}

std::string Tunits::LengthStrLeast(double value, bool withUnits) {
    const std::string s = LengthStr(value, withUnits);
    std::string number = s;
    std::string unit;
    if (withUnits) {
        // Only the text before the first blank is trimmed. In a compound form such as feet and
        // inches, the rest is carried along unchanged as the unit.
        const std::size_t blank = s.find(' ');
        if (blank != std::string::npos) {
            number = s.substr(0, blank);
            unit = s.substr(blank + 1);
        }
    }
    const std::string dec = decimalSep();
    auto endsWith = [&](const std::string& tail) {
        return !tail.empty() && number.size() >= tail.size() &&
               number.compare(number.size() - tail.size(), tail.size(), tail) == 0;
    };
    // Runs only while a decimal separator remains, so zeros of the whole part survive: "1200.50"
    // becomes "1200.5", and "1200.00" becomes "1200". Each pass shortens the text or leaves the
    // loop.
    while (!dec.empty() && number.find(dec) != std::string::npos) {
        if (endsWith("0"))
            number.pop_back();
        else if (endsWith(dec))
            number.resize(number.size() - dec.size());
        else
            break;
    }
    // Whole thousands of metres change to kilometres by cutting text: "5,000" loses "000" and then
    // the group mark, leaving "5". This has to follow the trimming, or the zeros of "5,000.000"
    // that are cut would be decimals.
    if (LinearUnits == 2 && value > 0 && std::fmod(value, 1000) == 0 && endsWith("000")) {
        number.resize(number.size() - 3);
        if (endsWith(groupSep()))
            number.resize(number.size() - groupSep().size());
        unit = tr("Km");
    }
    return withUnits && !unit.empty() ? number + " " + unit : number;
}

std::string Tunits::altitudeStr(double value, bool withunits) {
    return LengthStrEx(value, altitudeDecPlaces, altitudeUnits, withunits);
}

std::string Tunits::altitudeStr(double value, int32_t decplaces, bool withunits) {
    return LengthStrEx(value, decplaces, altitudeUnits, withunits);
}

// ---- areas ----

std::string Tunits::areaStrEx(double value, int32_t decplaces, bool withUnits) const {
    auto num = [&](double v, int32_t dec) { return simpleareaStrEx(v, dec); };
    // Same conversion as for lengths, but the value keeps its sign, since areas have no separate
    // sign step.
    auto inFixed = [&](int32_t code) {
        long double n = 1;
        long double d = 1;
        fixedFactor(code, n, d);
        return static_cast<double>(static_cast<long double>(value) * n / d);
    };
    switch (AreaUnits) {
    case 0:
    case 100:
        // From 100 km² no decimals are shown and from 1 km² two, whatever decplaces says; hectares
        // start at 1000 m², which is 0.1 ha. NaN is taken here. Zero, negative values and areas
        // under 1e-18 m² reach the empty return.
        if (value >= 1e8 || std::isnan(value))
            return num(value / 1e6, 0) + unitText(withUnits, "km\xC2\xB2");
        if (value >= 1e6)
            return num(value / 1e6, 2) + unitText(withUnits, "km\xC2\xB2");
        if (value >= 1000)
            return num(value / 1e4, decplaces) + unitText(withUnits, "ha");
        if (value >= 1)
            return num(value, decplaces) + unitText(withUnits, "m\xC2\xB2");
        if (value >= 1e-4)
            return num(value * 1e4, decplaces) + unitText(withUnits, "cm\xC2\xB2");
        if (value >= 1e-6)
            return num(value * 1e6, decplaces) + unitText(withUnits, "mm\xC2\xB2");
        if (value >= 1e-12)
            return num(value * 1e12, decplaces) + unitText(withUnits, "\xC2\xB5m\xC2\xB2");
        if (value >= 1e-18)
            return num(value * 1e18, decplaces) + unitText(withUnits, "nm\xC2\xB2");
        return "";
    case 50:
    case 150: {
        // Automatic imperial, on square yards.
        const double s = static_cast<double>(static_cast<long double>(value) / squareYard);
        // A square mile is 3097600 square yards and an acre 4840. The comparisons are strict, so
        // exactly one square mile still shows as 640 acres. Zero falls through to square inches
        // and is shown, unlike in the metric choice.
        if (s > 3.0976e8)
            return num(s / 3097600, 0) + unitText(withUnits, "mile\xC2\xB2");
        if (s > 3097600)
            return num(s / 3097600, 2) + unitText(withUnits, "mile\xC2\xB2");
        if (s > 4840)
            return num(s / 4840, decplaces) + unitText(withUnits, "acres");
        if (s > 1 || std::isnan(s))
            return num(s, decplaces) + unitText(withUnits, "yd\xC2\xB2");
        if (9 * s > 1)
            return num(9 * s, decplaces) + unitText(withUnits, "ft\xC2\xB2");
        return num(1296 * s, decplaces) + unitText(withUnits, "inch\xC2\xB2");
    }
    case 101:
    case 102:
    case 103:
    case 104:
    case 105:
    case 106:
    case 107: {
        // Indexed by the code minus 101, so the order must match codes 101 to 107.
        static const char* const symbols[] = {"km\xC2\xB2", "ha",         "m\xC2\xB2",
                                              "cm\xC2\xB2", "mm\xC2\xB2", "\xC2\xB5m\xC2\xB2",
                                              "nm\xC2\xB2"};
        return num(inFixed(AreaUnits), decplaces) +
               unitText(withUnits, symbols[static_cast<std::size_t>(AreaUnits - 101)]);
    }
    case 151:
        return num(inFixed(151), decplaces) + unitText(withUnits, "mile\xC2\xB2");
    case 152:
        return num(inFixed(152), decplaces) + unitText(withUnits, "acres");
    case 153:
        return num(inFixed(153), decplaces) + unitText(withUnits, "yd\xC2\xB2");
    case 154:
        return num(inFixed(154), decplaces) + unitText(withUnits, "ft\xC2\xB2");
    case 155:
        return num(inFixed(155), decplaces) + unitText(withUnits, "inch\xC2\xB2");
    case 156:
        return num(inFixed(156), decplaces) + unitText(withUnits, "ft\xC2\xB2 US");
    case 199:
        return num(value * customAreaFactor, decplaces) + unitText(withUnits, customAreaUnit);
    default:
        return "";
    }
}

std::string Tunits::areaStr(double value, bool withUnits) const {
    return areaStrEx(value, areaDecPlaces, withUnits);
}

// ---- angles ----

std::string Tunits::anglestr(double value, int32_t decplaces, bool withUnits,
                             int32_t angleUnitsCode) const {
    const double a = std::fabs(value);
    std::string s;
    switch (angleUnitsCode) {
    case 200:
        s = fixedStr(decplaces, a) + (withUnits ? "\xC2\xB0" : "");
        break;
    case 202: {
        double d = plat::truncd(a);
        // Takes the angle apart from the top: 10.51 degrees leaves 30.6 minutes, hence 30 minutes
        // and 36 seconds. Only the seconds carry decimals.
        const double minutes = plat::frac(a) * 60;
        double m = plat::truncd(minutes);
        std::string sec = fixedStr(decplaces, plat::frac(minutes) * 60);
        // Seconds that round up to 60 carry into the minute, and 60 minutes into the degree.
        if (startsWith60(sec)) {
            // With no decimals, 10.99999 degrees first gives 10, 59 and "60"; the carry turns this
            // into 11 degrees, 00 minutes and 0 seconds. The zero is formatted again so that it
            // keeps the requested decimals.
            sec = fixedStr(decplaces, 0);
            if (++m >= 60) {
                m = 0;
                ++d;
            }
        }
        std::string mm = fixedStr(0, m);
        if (mm.size() < 2)
            mm.insert(0, "0");
        s = withUnits ? fixedStr(0, d) + "\xC2\xB0 " + mm + "' " + sec + "\""
                      : fixedStr(0, d) + ":" + mm + ":" + sec;
        break;
    }
    case 203:
        s = fixedStr(decplaces, a * radiansPerDegree) + (withUnits ? " " + tr("radians") : "");
        break;
    case 206:
        // A full circle is 400 grads, so 90 degrees becomes 100.
        s = fixedStr(decplaces, a * 400 / 360) + (withUnits ? " " + tr("grads") : "");
        break;
    default: {
        double d = plat::truncd(a);
        // Every code not listed above gives degrees and decimal minutes. Minutes that round up to
        // 60 carry into the degree, as the seconds do above.
        std::string mm = fixedStr(decplaces, plat::frac(a) * 60);
        if (startsWith60(mm)) {
            mm = fixedStr(decplaces, 0);
            ++d;
        }
        s = withUnits ? fixedStr(0, d) + "\xC2\xB0" + mm + "'" : fixedStr(0, d) + ":" + mm;
        break;
    }
    }
    // The sign follows the value, not the rounded digits, so a tiny negative angle keeps its minus
    // even when only zeros show. NaN gets one too.
    if (!(value >= 0))
        s.insert(0, "-");
    return s;
}

std::string Tunits::angleStr(double value, int32_t decplaces, bool withUnits) const {
    return anglestr(value, decplaces, withUnits, angleUnits);
}

std::string Tunits::anglestr(double value, bool withUnits) const {
    return angleStr(value, angleDecPlaces, withUnits);
}

namespace {
// The word, or only its first letter.
std::string hemisphere(const std::string& word, bool longformat) {
    // The word is translated before it is cut, so the letter comes from the user's language.
    // Cutting by code point keeps a letter of several bytes whole.
    const std::string w = tr(word);
    return longformat ? w : plat::cpSubstr(w, 0, 1);
}
} // namespace

std::string Tunits::EastWestStr(double value, int32_t latLongUnits, int32_t decplaces,
                                bool longformat) const {
    // The hemisphere word replaces the sign, hence the magnitude. Zero counts as East.
    return anglestr(std::fabs(value), decplaces, true, latLongUnits) + " " +
           hemisphere(value >= 0 ? "East" : "West", longformat);
}

std::string Tunits::EastWestStr(double value) const {
    return EastWestStr(value, latlongUnits, latlongDecPlaces, false);
}

std::string Tunits::EastWestStr(double value, int32_t decplaces) const {
    return EastWestStr(value, latlongUnits, decplaces, false);
}

std::string Tunits::NorthSouthStr(double value, int32_t latLongUnits, int32_t decplaces,
                                  bool longformat) const {
    return anglestr(std::fabs(value), decplaces, true, latLongUnits) + " " +
           hemisphere(value >= 0 ? "North" : "South", longformat);
}

std::string Tunits::NorthSouthStr(double value) const {
    return NorthSouthStr(value, latlongUnits, latlongDecPlaces, false);
}

std::string Tunits::NorthSouthStr(double value, int32_t decplaces) const {
    return NorthSouthStr(value, latlongUnits, decplaces, false);
}

// ---- coordinates ----

std::string Tunits::CoordStr(double x, double y, double scale, int32_t format, bool withunits,
                             int32_t decplaces) {
    // Puts the settings back on every way out, including an exception. It captures LinearDecPlaces
    // before the lines below change it, and always leaves wantdecplaces false rather than at its
    // earlier value.
    struct Trestore {
        Tunits& u;
        int32_t linear;
        ~Trestore() {
            u.LinearDecPlaces = linear;
            u.wantdecplaces = false;
        }
    } restore{*this, LinearDecPlaces};
    // Makes automatic kilometres in LengthStrEx honour the decimals chosen here.
    wantdecplaces = true;
    // A nonzero decplaces wins, then a nonzero scale; with neither, the current setting stays.
    // Zero therefore means "not given" for both.
    if (decplaces != 0)
        LinearDecPlaces = decplaces;
    else if (scale != 0)
        LinearDecPlaces = appropriateDecPlaces(scale);
    // A negative count would make the number formatter choose by size, so x and y could differ in
    // decimals.
    if (LinearDecPlaces < 0)
        LinearDecPlaces = 0;
    if (format >= 80 && format <= 87)
        return OrdnanceSurveyStr(x, y, format);
    if (format >= 200 && format <= 202) {
        // The one-argument EastWestStr and NorthSouthStr read these members, so the requested
        // format has to be placed there while they run.
        const Tscoped<int32_t> unitsFor(latlongUnits, format);
        const Tscoped<int32_t> decimalsFor(latlongDecPlaces, decplaces);
        return EastWestStr(x) + ",  " + NorthSouthStr(y);
    }
    return LengthStr(x, withunits) + ", " + LengthStr(y, withunits);
}

std::string Tunits::CoordStr(double x, double y, double scale, int32_t format, bool withunits) {
    return CoordStr(x, y, scale, format, withunits, 0);
}

std::string Tunits::CoordStr(double x, double y, int32_t format, bool withunits) {
    return CoordStr(x, y, 0.0, format, withunits, 0);
}

std::string Tunits::CoordStr(double x, double y, bool withunits) {
    return CoordStr(x, y, 0.0, coordinateFormat, withunits, 0);
}

std::string Tunits::CoordStr(double x, double y) {
    return CoordStr(x, y, 0.0, coordinateFormat, true, 0);
}

std::string Tunits::CoordStr(double x, double y, int32_t decplaces) {
    // The count goes in through the member, because a zero passed as an argument would mean "not
    // given". The inner call restores the member to this count, and the guard then restores the
    // original. An integer third argument selects this overload, a bool the one that switches
    // units.
    const Tscoped<int32_t> decimalsFor(LinearDecPlaces, decplaces);
    return CoordStr(x, y, 0.0, coordinateFormat, true, 0);
}

// ---- automatic units ----

std::string Tunits::AppropriateLinearDim(double metres, int32_t decplaces, bool withUnits) {
    // The unit is chosen by the length's size; a zero length (or one too small for any unit)
    // shows in metres rather than under the name of the automatic choice.
    FromMetric(std::fabs(metres), 0);
    // FromMetric must run first, as it makes the choice that autoUnit() reports; its result is not
    // needed. LinearDim and LinearUnitStr must both run while this guard is alive so that number
    // and unit name agree.
    const Tscoped<int32_t> unitFor(LinearUnits, autoUnit() == 0 ? 2 : autoUnit());
    std::string s = LinearDim(metres, decplaces);
    if (withUnits)
        s += LinearUnitStr();
    return s;
}

std::string Tunits::AppropriateAreaDim(double metres, int32_t decplaces, bool withUnits) {
    FromMetric(metres, 100);
    // Despite the parameter's name, the value is an area. areaStrEx takes no unit argument and
    // reads AreaUnits, so the chosen unit is set there until the text is built.
    const Tscoped<int32_t> unitFor(AreaUnits, autoUnit());
    return areaStrEx(metres, decplaces, withUnits);
}

} // namespace qv
