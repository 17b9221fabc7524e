// British National Grid references, neat scales and numbers, grid spacing and the decimals and
// units suited to a scale or a size.

#include "foundation/Tunits.h"
#include "platform/base/Utf8.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

namespace {

// ---- grid references ----
//
// The grid runs 0 to 1000 km east and 0 to 1500 km north in 500 km squares (first letter: S, N,
// H in the west column from south to north, T, O, J in the east column), each cut into 25 squares
// of 100 km lettered A to Z without I, row by row from the north-west corner (second letter).

constexpr char kSquareLetters[5][6] = {"VWXYZ", "QRSTU", "LMNOP", "FGHJK", "ABCDE"}; // [row][col]

struct TgridForm {
    double resolution; // metres of one unit of the digits
    int digits;        // digits per coordinate
};

bool gridForm(int32_t format, TgridForm& f) {
    switch (format) {
    case 80:
        f = {1000, 2};
        return true;
    case 81:
    case 85:
        f = {100, 3};
        return true;
    case 82:
    case 86:
        f = {10, 4};
        return true;
    case 83:
    case 84:
    case 87:
        f = {1, 5};
        return true;
    default:
        return false;
    }
}

// The digits of a position inside its 100 km square, padded to the form's count: the cell of the
// form's resolution that holds the position (the remainder is cut off, never rounded, so a
// reference always names the square the point lies in).
std::string squareDigits(double metres, const TgridForm& f) {
    const double perSquare = 100000 / f.resolution;
    double cells = std::floor(std::fmod(metres, 100000) / f.resolution);
    // Beyond 2^53 m the position is no longer exact; it must still fit the digit count.
    if (cells >= perSquare)
        cells = perSquare - 1;
    std::string s = std::to_string(static_cast<int64_t>(cells));
    if (s.size() < static_cast<std::size_t>(f.digits))
        s.insert(0, static_cast<std::size_t>(f.digits) - s.size(), '0');
    return s;
}

// Offsets of the first and second letters, false for letters that are not grid letters.
bool firstLetterOffset(char c, double& e, double& n) {
    switch (c) {
    case 'S':
        e = 0;
        n = 0;
        return true;
    case 'N':
        e = 0;
        n = 500000;
        return true;
    case 'H':
        e = 0;
        n = 1000000;
        return true;
    case 'T':
        e = 500000;
        n = 0;
        return true;
    case 'O':
        e = 500000;
        n = 500000;
        return true;
    case 'J':
        e = 500000;
        n = 1000000;
        return true;
    default:
        return false;
    }
}

bool secondLetterOffset(char c, double& e, double& n) {
    for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 5; ++col)
            if (kSquareLetters[row][col] == c) {
                e = col * 100000.0;
                n = row * 100000.0;
                return true;
            }
    return false;
}

bool readDigits(const std::string& s, double& value) {
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// ---- neat series ----

// The neat scale series: the factor that leads from each member to the next.
constexpr double kScaleSteps[] = {1.25,    1.5 / 1.25, 2 / 1.5, 2.5 / 2, 3 / 2.5,
                                  3.5 / 3, 4 / 3.5,    5.0 / 4, 6.0 / 5, 7.0 / 6,
                                  7.5 / 7, 8 / 7.5,    9.0 / 8, 10.0 / 9};
// 1, 1.25, 1.5, 2, 2.5, 3.5, 5, 7.5
constexpr double kSeries1Steps[] = {1.25,      1.5 / 1.25, 2 / 1.5, 2.5 / 2,
                                    3.5 / 2.5, 5 / 3.5,    7.5 / 5, 10 / 7.5};

// A series walked by products from 0.001: members below 100 carry the floating error of the
// products, members from 100 on are rounded to whole numbers. The products overflow to infinity,
// so every walk up ends.
template <std::size_t N> struct Tseries {
    const double (&steps)[N];
    double d = 0.001;
    std::size_t k = 0;
    void next() {
        d *= steps[k % N];
        if (d >= 100)
            d = std::nearbyint(d);
        ++k;
    }
};

// The first member at or above the number; previous gets the member before it (0 when none).
template <std::size_t N>
double firstAtOrAbove(Tseries<N> s, double number, double* previous = nullptr,
                      double* after = nullptr) {
    double prev = 0;
    while (number > s.d) {
        prev = s.d;
        s.next();
    }
    if (previous)
        *previous = prev;
    if (after) {
        Tseries<N> t = s;
        t.next();
        *after = t.d;
    }
    return s.d;
}

// The decimal series of the neat numbers 2 to 4: members M x 10^p with M one of a few whole
// mantissas. They are kept as decimals so that a number such as 0.0001 finds itself in the series
// and the rounding to 7 decimals rounds the decimal value, not its binary neighbour.
struct TdecimalMember {
    int64_t mantissa;
    int power;
    [[nodiscard]] double value() const {
        const auto m = static_cast<double>(mantissa);
        return power >= 0 ? m * std::pow(10.0, power) : m / std::pow(10.0, -power);
    }
    // Rounded to 7 decimals, halves to the even neighbour.
    [[nodiscard]] double rounded7() const {
        if (power >= -7)
            return value();
        int64_t d = 1;
        for (int i = 0; i < -7 - power; ++i)
            d *= 10;
        int64_t q = mantissa / d;
        const int64_t r = mantissa % d;
        if (2 * r > d || (2 * r == d && q % 2 != 0))
            ++q;
        return static_cast<double>(q) / 1e7;
    }
};

template <std::size_t N> struct TdecimalSeries {
    const int64_t (&mantissas)[N];
    int power;
    std::size_t k = 0;
    [[nodiscard]] TdecimalMember member() const { return {mantissas[k], power}; }
    void next() {
        if (++k == N) {
            k = 0;
            ++power;
        }
    }
};

// 1, 1.25, 2.5, 5 and 1, 2.5, 5 as hundredths.
constexpr int64_t kSeries2Mantissas[] = {100, 125, 250, 500};
constexpr int64_t kSeries4Mantissas[] = {100, 250, 500};

// The first member at or above the number, rounded to 7 decimals. The members pass every
// finite number before the power of ten overflows to infinity.
template <std::size_t N> double firstAtOrAbove7(TdecimalSeries<N> s, double number) {
    while (number > s.member().value())
        s.next();
    return s.member().rounded7();
}

// The last member below the number rounded to 7 decimals; 0 when the first is not below it.
template <std::size_t N> double lastBelow7(TdecimalSeries<N> s, double number) {
    double prev = 0;
    while (s.member().value() < number) {
        prev = s.member().rounded7();
        s.next();
    }
    return prev;
}

} // namespace

// ---- grid references ----

std::string Tunits::OrdnanceSurveyStr(double x, double y, int32_t format) {
    TgridForm f{};
    if (!gridForm(format, f) || !std::isfinite(x) || !std::isfinite(y))
        return "";
    // Letters and digits come from the magnitudes as they are: a point just short of a square's
    // edge is written in that square, with the digits of the cell that holds it.
    const double e = std::fabs(x);
    const double n = std::fabs(y);
    const int band = n < 500000 ? 0 : (n < 1000000 ? 1 : 2);
    const char first = e < 500000 ? "SNH"[band] : "TOJ"[band];
    const auto col = static_cast<int>(std::fmod(e, 500000) / 100000);
    const auto row = static_cast<int>(std::fmod(n, 500000) / 100000);
    const char second = kSquareLetters[row][col];
    std::string de = squareDigits(e, f);
    std::string dn = squareDigits(n, f);
    if (format == 84)
        return de.substr(2, 2) + dn.substr(2, 2);
    if (x < 0)
        de.insert(0, "-");
    if (y < 0)
        dn.insert(0, "-");
    std::string letters{first, second};
    if (format >= 85)
        return letters + " " + de + " " + dn;
    return letters + de + dn;
}

bool Tunits::OrdnanceSurveyToXY(const std::string& name, double& x, double& y) {
    std::string s;
    for (char c : plat::asciiUpper(name))
        if (c != ' ')
            s += c;
    if (s.size() < 2)
        return false;
    double e0 = 0, n0 = 0, e1 = 0, n1 = 0;
    if (!firstLetterOffset(s[0], e0, n0) || !secondLetterOffset(s[1], e1, n1))
        return false;
    const std::size_t n = (s.size() - 2) / 2;
    if (n < 2 || n > 5)
        return false;
    double east = 0, north = 0;
    if (!readDigits(s.substr(2, n), east) || !readDigits(s.substr(2 + n, n), north))
        return false;
    const double factor = std::pow(10.0, static_cast<double>(5 - n));
    x = e0 + e1 + east * factor;
    y = n0 + n1 + north * factor;
    return true;
}

// ---- neat scales and numbers ----
//
// The walks below need a number: NaN is returned as it is (no member compares with it).

double Tunits::NeatScale(double scale) {
    return NeatScale(scale, 0);
}

double Tunits::NeatScale(double scale, int32_t roundUp) {
    if (std::isnan(scale))
        return scale;
    double previous = 0;
    double after = 0;
    const double d = firstAtOrAbove(Tseries<14>{kScaleSteps}, scale, &previous, &after);
    if (roundUp < 0)
        return previous;
    if (roundUp > 0)
        return after;
    return d;
}

double Tunits::NextNeatScale(double currentNeatScale, bool goingUp) {
    // Only a positive finite scale has a place in the series.
    if (!(currentNeatScale > 0) || !std::isfinite(currentNeatScale))
        return currentNeatScale;
    static constexpr double list[] = {1.25, 1.5, 2, 2.5, 3, 3.5, 4, 5, 6, 7, 7.5, 8, 9, 10};
    static constexpr int keys[] = {15, 20, 25, 30, 35, 40, 50, 60, 70, 75, 80, 90, 100};
    double m = currentNeatScale;
    int p = 0;
    while (m > 10) {
        m /= 10;
        ++p;
    }
    while (m <= 1) {
        m *= 10;
        --p;
    }
    const auto key = static_cast<int>(std::nearbyint(m * 10));
    int pos = 0;
    for (int i = 0; i < 13; ++i)
        if (keys[i] == key)
            pos = i + 1;
    pos += goingUp ? 1 : -1;
    if (pos < 0) {
        pos = 13;
        --p;
    } else if (pos > 13) {
        pos = 0;
        ++p;
    }
    return list[pos] * std::pow(10.0, p);
}

double Tunits::NeatNumber(double number, int32_t NeatOption) {
    if (std::isnan(number))
        return number;
    switch (NeatOption) {
    case 0:
        return firstAtOrAbove(Tseries<14>{kScaleSteps}, number);
    case 1:
        return firstAtOrAbove(Tseries<8>{kSeries1Steps}, number);
    case 2: // from 1e-6
        return firstAtOrAbove7(TdecimalSeries<4>{kSeries2Mantissas, -8}, number);
    case 3: // from 0.001
        return lastBelow7(TdecimalSeries<4>{kSeries2Mantissas, -5}, number);
    case 4: // from 0.001
        return lastBelow7(TdecimalSeries<3>{kSeries4Mantissas, -5}, number);
    default:
        return 0.001;
    }
}

// ---- grid spacing ----

double Tunits::appropriateGrid(double scale, double maxmm, int32_t& subdivs) {
    double spacing = 500000;
    subdivs = 5;
    // Without a positive scale and a positive paper distance no spacing can be measured against
    // them; the widest candidate stands.
    if (!(scale > 0) || !(maxmm > 0))
        return spacing;
    static constexpr double factor[] = {0.5, 0.8, 0.5, 0.5};
    static constexpr int32_t divs[] = {5, 4, 10, 5};
    for (std::size_t k = 0; spacing / scale * 1000 > maxmm && spacing > 0; ++k) {
        spacing *= factor[k % 4];
        subdivs = divs[k % 4];
    }
    return spacing;
}

double Tunits::appropriateGrid(double scale, double maxmm) {
    int32_t subdivs = 0;
    return appropriateGrid(scale, maxmm, subdivs);
}

int32_t Tunits::appropriateSubDivs(double step) {
    if (!(step > 0) || !std::isfinite(step))
        return 1;
    while (step >= 500)
        step /= 10;
    while (step < 50)
        step *= 10;
    switch (static_cast<int>(std::nearbyint(step))) {
    case 50:
    case 125:
    case 250:
        return 5;
    case 100:
        return 10;
    case 120:
    case 200:
    case 400:
        return 4;
    case 150:
    case 300:
        return 3;
    default:
        return 1;
    }
}

// ---- decimals and units for a scale or a size ----

int32_t Tunits::appropriateDecPlaces(double scale, bool fine) const {
    int32_t a = 4;
    if (!fine) {
        if (scale >= 1000)
            a = 0;
        else if (scale >= 100)
            a = 1;
        else if (scale >= 10)
            a = 2;
        else if (scale >= 1)
            a = 3;
    } else {
        if (scale >= 5000)
            a = 0;
        else if (scale >= 500)
            a = 1;
        else if (scale >= 25)
            a = 2;
        else if (scale >= 2.5)
            a = 3;
    }
    int32_t r = a;
    switch (LinearUnits) {
    case 0:
        r = 3;
        break;
    case 1:
        r = a + 3;
        break;
    case 3:
        r = a - 2;
        break;
    case 4:
        r = a - 3;
        break;
    case 50:
        r = 2;
        break;
    case 53:
        r = a - 1;
        break;
    default:
        break;
    }
    return r < 0 ? 0 : r;
}

int32_t Tunits::appropriateDecPlaces(double scale) const {
    return appropriateDecPlaces(scale, false);
}

int32_t Tunits::appropriateLengthUnits(double metres, int32_t& decplaces) {
    if (metres >= 1 && metres <= 1000) {
        decplaces = metres < 10 ? 3 : metres < 50 ? 2 : metres < 100 ? 1 : 0;
        return 2;
    }
    if (metres > 1000) {
        decplaces = metres < 10000 ? 3 : metres < 50000 ? 2 : metres < 100000 ? 1 : 0;
        return 1;
    }
    decplaces = metres >= 0.1 ? 0 : metres >= 0.05 ? 1 : 2;
    return 4;
}

} // namespace qv
