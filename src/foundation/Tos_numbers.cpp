// Numbers as text (the fixed form in files and on screen), the number and integer readers,
// yes/no words, key-value lists and the numeric sort of string lists.
//
// Nothing here depends on the process locale: the process never sets LC_NUMERIC, and the
// readers below parse with a "C" locale object of their own, so files always get ".". The
// screen forms take the separators that the services object read once at its creation.
#include "foundation/Tos.h"

#include "platform/base/DelphiMath.h"
#include "platform/base/Hex.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <optional>
#include <type_traits>

namespace qv {

namespace {

constexpr int32_t kMaxDecimals = 18;
constexpr int32_t kIntFailureMark = -99999999;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    return plat::hexDigitValue(c);
}

// The fixed form. The value's first 18 significant decimal digits (correctly rounded from the
// binary value) are rounded to `decimals` places with halves away from zero. Working on decimal
// digits rather than on the binary value is what makes 0.125 give 0.13 while 2.675 (stored just
// below) gives 2.67; printf's "%.2f" would give 0.12 for the first.
//
// Beyond what files need: every finite magnitude is written in full without an exponent (digits
// past the 18th are zeros); NaN and infinities are written "NAN", "INF" and "-INF", which no
// reader takes for a number.
std::string fixedForm(double value, int32_t decimals, std::string_view separator) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    const auto dec = static_cast<std::size_t>(decimals);

    // Scaled: the rounded value times 10^decimals, as decimal digits without leading zeros.
    std::string scaled;
    if (value != 0) {
        std::array<char, 64> buf{};
        const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(value),
                                       std::chars_format::scientific, kMaxDecimals - 1);
        const std::string_view sci(buf.data(), static_cast<std::size_t>(res.ptr - buf.data()));
        // "d.ddddddddddddddddde+XX": 18 digits and the power of ten of the first one.
        std::string digits;
        digits += sci[0];
        const std::size_t e = sci.find('e');
        digits += sci.substr(2, e - 2);
        int exp10 = 0;
        std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(),
                        exp10);
        // Digit k weighs 10^(exp10 - k); the last one kept weighs 10^-decimals.
        const int keep = exp10 + decimals + 1;
        const auto nd = static_cast<int>(digits.size());
        if (keep >= nd) {
            scaled = digits + std::string(static_cast<std::size_t>(keep - nd), '0');
        } else if (keep >= 0) {
            const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
            scaled = digits.substr(0, static_cast<std::size_t>(keep));
            if (up) {
                std::size_t i = scaled.size();
                while (i > 0 && scaled[i - 1] == '9')
                    scaled[--i] = '0';
                if (i == 0)
                    scaled.insert(scaled.begin(), '1');
                else
                    ++scaled[i - 1];
            }
        }
    }
    const bool zero = scaled.find_first_not_of('0') == std::string::npos;
    if (scaled.size() < dec + 1)
        scaled.insert(0, dec + 1 - scaled.size(), '0');
    std::string out;
    if (value < 0 && !zero)
        out += '-';
    out.append(scaled, 0, scaled.size() - dec);
    if (dec > 0) {
        out += separator;
        out.append(scaled, scaled.size() - dec, dec);
    }
    return out;
}

locale_t cLocale() {
    static const locale_t loc = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// The number grammar: optional blanks, optional sign, digits, optional "." and digits, optional
// exponent of "E"/"e", optional sign and at least one digit; nothing may follow. Missing
// mantissa digits read as 0 when a point or an exponent is there. A value too large for a
// double is not a number; one too small reads as the nearest double (0 at the end).
bool readReal(std::string_view s, double& out) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n && s[i] == ' ')
        ++i;
    bool neg = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        neg = s[i++] == '-';
    const std::size_t intStart = i;
    while (i < n && isDigit(s[i]))
        ++i;
    const std::string_view intDigits = s.substr(intStart, i - intStart);
    bool point = false;
    std::string_view fracDigits;
    if (i < n && s[i] == '.') {
        point = true;
        const std::size_t f = ++i;
        while (i < n && isDigit(s[i]))
            ++i;
        fracDigits = s.substr(f, i - f);
    }
    bool expNeg = false;
    std::string_view expDigits;
    bool hasExp = false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        hasExp = true;
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            expNeg = s[i++] == '-';
        const std::size_t x = i;
        while (i < n && isDigit(s[i]))
            ++i;
        expDigits = s.substr(x, i - x);
        if (expDigits.empty())
            return false;
    }
    if (i != n || (intDigits.empty() && !point && !hasExp))
        return false;

    std::string norm;
    norm.reserve(s.size() + 8);
    if (neg)
        norm += '-';
    norm += intDigits.empty() ? std::string_view("0") : intDigits;
    norm += '.';
    norm += fracDigits.empty() ? std::string_view("0") : fracDigits;
    norm += 'e';
    if (expNeg)
        norm += '-';
    norm += expDigits.empty() ? std::string_view("0") : expDigits;

    errno = 0;
    char* end = nullptr;
    const double v = ::strtod_l(norm.c_str(), &end, cLocale());
    if (end != norm.c_str() + norm.size())
        return false;
    if (errno == ERANGE && std::isinf(v))
        return false;
    out = v;
    return true;
}

// The platform's integer reader: optional blanks, optional sign, decimal digits or hexadecimal
// digits after "$", "x", "X", "0x", "0X"; the whole text used. `wide` reads 64 bits, else 32.
// A hexadecimal number may fill every bit (so "$FFFFFFFF" is -1 in 32 bits); a decimal one must
// lie in the signed range.
bool readInteger(std::string_view s, bool wide, int64_t& out) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n && s[i] == ' ')
        ++i;
    bool neg = false;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        neg = s[i++] == '-';
    bool hex = false;
    if (i < n && (s[i] == '$' || s[i] == 'x' || s[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n)
        return false;
    uint64_t v = 0;
    if (hex) {
        const uint64_t limit = wide ? UINT64_MAX : UINT32_MAX;
        for (; i < n; ++i) {
            const int d = hexValue(s[i]);
            if (d < 0 || v > (limit >> 4))
                return false;
            v = (v << 4) | static_cast<uint64_t>(d);
        }
        if (neg)
            v = 0 - v;
        out = wide ? static_cast<int64_t>(v)
                   : static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(v)));
        return true;
    }
    const uint64_t limit = wide ? (neg ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1)
                                : (neg ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1);
    for (; i < n; ++i) {
        if (!isDigit(s[i]))
            return false;
        const auto d = static_cast<uint64_t>(s[i] - '0');
        if (v > (limit - d) / 10)
            return false;
        v = v * 10 + d;
    }
    out = neg ? static_cast<int64_t>(0 - v) : static_cast<int64_t>(v);
    return true;
}

// The line's key (before its first "="; empty without one) or value (after it).
std::string_view lineKey(std::string_view line) {
    const std::size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : line.substr(0, eq);
}

std::string_view lineValue(std::string_view line) {
    const std::size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1);
}

// The text without the codes up to 32 at either end, as Tos::Trim cuts them, without a copy.
std::string_view trimmedView(std::string_view text) {
    std::size_t a = 0;
    std::size_t b = text.size();
    while (a < b && static_cast<unsigned char>(text[a]) <= 32)
        ++a;
    while (b > a && static_cast<unsigned char>(text[b - 1]) <= 32)
        --b;
    return text.substr(a, b - a);
}

// Compares without copying a line: settings files are read key by key, each lookup walking the
// section's lines.
template <class Part> int indexOfPart(const TStringList* list, std::string_view wanted, Part part) {
    if (!list)
        return -1;
    for (int i = 0; i < list->count(); ++i)
        if (plat::sameTextAscii(trimmedView(part((*list)[i])), wanted))
            return i;
    return -1;
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether the line's trimmed key is `wanted` (A-Z folded), for a key without blanks or codes up
// to 32 at its ends and without "=": read from the line's start, so that most lines are told
// apart at their first character instead of after a search for their "=".
bool keyIs(std::string_view line, std::string_view wanted) {
    std::size_t i = 0;
    while (i < line.size() && static_cast<unsigned char>(line[i]) <= 32)
        ++i;
    if (line.size() - i < wanted.size())
        return false;
    for (const char c : wanted)
        if (lowerAscii(line[i++]) != lowerAscii(c))
            return false;
    while (i < line.size() && static_cast<unsigned char>(line[i]) <= 32)
        ++i;
    return i < line.size() && line[i] == '=';
}

// A key keyIs can look for, but for a "=" in it (see IndexOfKey).
bool plainEnds(std::string_view key) {
    return !key.empty() && static_cast<unsigned char>(key.front()) > 32 &&
           static_cast<unsigned char>(key.back()) > 32;
}

// Whether a line whose first character is `first` may hold the key that begins with
// `keyFirst` (above 32): false only when the line's key starts with another character. Equal
// characters with A-Z folded stay equal with bit 5 set, so only the lines that pass go on to
// the whole comparison; a line that starts with a blank or a control code always passes.
bool mayStartKey(char first, char keyFirst) {
    return static_cast<unsigned char>(first) <= 32 || (first | 0x20) == (keyFirst | 0x20);
}

// The hash of a non-empty key: its length and five of its characters with bit 5 set, so that
// keys keyIs takes as equal (A-Z folded) hash alike. Keys of a section differ in their length
// or their ends ("file 1", "file 2"), and the few that hash alike are told apart by comparing.
uint32_t keyHash(std::string_view key) {
    const std::size_t n = key.size();
    const auto at = [key](std::size_t i) {
        return static_cast<uint64_t>(static_cast<unsigned char>(key[i]));
    };
    const std::size_t second = n > 1 ? 1 : 0;
    const uint64_t v = (at(0) | at(second) << 8 | at(n / 2) << 16 | at(n - 1 - second) << 24 |
                        at(n - 1) << 32 | 0x2020202020ull) |
                       static_cast<uint64_t>(n & 0xFFFF) << 40;
    return static_cast<uint32_t>((v * 0x9E3779B97F4A7C15ull) >> 32);
}

// The keys of a list's lines by their hash, made for one content of the list (its stamp).
// Settings sections are read key after key, most keys missing, so that a walk over every line
// for each key costs more than hashing the key and comparing the few lines of that hash.
// Lines are entered in order with linear probing: of two lines of one key, the first is met
// first from the key's slot, so the first match wins as in a walk.
struct TkeyTable {
    static constexpr int kSlotBits = 7;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
    static constexpr int kMostLines = static_cast<int>(kSlots / 2);
    uint64_t stamp = 0; // 0: no list
    std::array<uint32_t, kSlots> hashes{};
    std::array<uint16_t, kSlots> lines{}; // the line's index + 1; 0 for a free slot

    // The first slot of a hash: its top bits, which every character taken changes.
    static std::size_t home(uint32_t h) { return h >> (32 - kSlotBits); }

    void build(const TStringList& list) {
        lines.fill(0);
        const int n = list.count();
        for (int i = 0; i < n; ++i) {
            // The key keyIs compares: before the first "=", trimmed of codes up to 32.
            const std::string_view key = trimmedView(lineKey(list[i]));
            if (key.empty())
                continue;
            const uint32_t h = keyHash(key);
            std::size_t slot = home(h);
            while (lines[slot] != 0)
                slot = (slot + 1) & (kSlots - 1);
            hashes[slot] = h;
            lines[slot] = static_cast<uint16_t>(i + 1);
        }
        stamp = list.contentStamp();
    }

    [[nodiscard]] int find(const TStringList& list, std::string_view key) const {
        const uint32_t h = keyHash(key);
        for (std::size_t slot = home(h); lines[slot] != 0; slot = (slot + 1) & (kSlots - 1))
            if (hashes[slot] == h && keyIs(list[lines[slot] - 1], key))
                return lines[slot] - 1;
        return -1;
    }
};

// A thread's tables of the lists it read last. A list gets a table at its second lookup in a
// row, so that lists looked up once, or changed between lookups (as while writing), are walked
// as before. Nothing here is freed: a lookup made while the thread ends still finds it.
struct TkeyTables {
    static constexpr int kFewestLines = 8; // fewer lines are walked
    std::array<TkeyTable, 4> tables;
    uint64_t walked = 0; // the stamp of the list walked last
    std::size_t next = 0;

    // The line of the key, or -1 when it is missing; nullopt when the list is to be walked.
    std::optional<int> find(const TStringList& list, std::string_view key) {
        const int n = list.count();
        if (n < kFewestLines || n > TkeyTable::kMostLines)
            return std::nullopt;
        const uint64_t stamp = list.contentStamp();
        for (const TkeyTable& t : tables)
            if (t.stamp == stamp)
                return t.find(list, key);
        if (walked != stamp) {
            walked = stamp;
            return std::nullopt;
        }
        TkeyTable& t = tables[next];
        next = (next + 1) % tables.size();
        t.build(list);
        return t.find(list, key);
    }
};
static_assert(std::is_trivially_destructible_v<TkeyTables>);
thread_local TkeyTables keyTables;

bool isYesWord(const std::string& lower) {
    return lower == "yes" || lower == "true" || lower == "1" || lower == "y" || lower == "t";
}

} // namespace

// ---- writing numbers ----

std::string Tos::DoubleToStr(int32_t decimals, std::string_view separator, double value) {
    return fixedForm(value, decimals, separator);
}

std::string Tos::DoubleToStr(int32_t decimals, double value) const {
    return fixedForm(value, decimals, UKformatDecimals ? "." : decimalseparator);
}

std::string Tos::DoubleToStr(double value) const {
    return DoubleToStr(6, value);
}

std::string Tos::DoubleToStr(std::string_view separator, double value) {
    return fixedForm(value, 6, separator);
}

std::string Tos::DoubleToStrUK(int32_t decimals, double value) {
    return fixedForm(value, decimals, ".");
}

std::string Tos::DoubleToStrUK(double value) {
    return fixedForm(value, 6, ".");
}

int32_t Tos::getdecplaces(int32_t maxDecimals, double value) {
    if (!std::isfinite(value) || maxDecimals <= 0 || plat::frac(value) == 0)
        return 0;
    maxDecimals = std::min(maxDecimals, kMaxDecimals);
    // The separator does not change the trailing zeros.
    const std::string text = fixedForm(value, maxDecimals, ".");
    int32_t n = maxDecimals;
    for (std::size_t i = text.size(); n > 0 && i > 0 && text[i - 1] == '0'; --i)
        --n;
    return n;
}

int32_t Tos::getdecplaces(double value) {
    return getdecplaces(10, value);
}

std::string Tos::DoubleToString(int32_t maxDecimals, std::string_view separator, double value) {
    return fixedForm(value, getdecplaces(maxDecimals, value), separator);
}

std::string Tos::DoubleToString(int32_t maxDecimals, double value) const {
    return DoubleToStr(getdecplaces(maxDecimals, value), value);
}

std::string Tos::DoubleToStringUK(int32_t maxDecimals, double value) {
    return fixedForm(value, getdecplaces(maxDecimals, value), ".");
}

std::string Tos::CardinalToStr(uint32_t value) {
    return std::to_string(value);
}

// ---- yes/no ----

std::string Tos::BoolAsStr(bool value) {
    return value ? "yes" : "no";
}

std::string Tos::fuzzyBoolAsStr(int32_t value) {
    switch (value) {
    case 0:
        return "no";
    case 1:
        return "yes";
    case 3:
        return "maybe";
    default:
        return "unknown";
    }
}

bool Tos::StrAsBool(std::string_view text) {
    return isYesWord(plat::asciiLower(text));
}

int32_t Tos::StrAsFuzzyBool(std::string_view text) {
    const std::string w = plat::asciiLower(text);
    if (isYesWord(w))
        return 1;
    if (w == "no" || w == "false" || w == "0" || w == "n" || w == "f")
        return 0;
    return w == "maybe" ? 3 : 2;
}

// ---- reading numbers ----

bool Tos::StrToDoubleUK(std::string_view text, double& value) {
    if (text.empty())
        return false;
    if (text.find(',') == std::string_view::npos)
        return readReal(text, value);
    std::string t;
    t.reserve(text.size());
    for (char c : text)
        if (c != ',')
            t += c;
    return readReal(t, value);
}

double Tos::StrToDoubleUK(std::string_view text) {
    double v = 0;
    return StrToDoubleUK(text, v) ? v : 0;
}

bool Tos::StrToDouble(std::string_view text, double& value) const {
    if (UKformatDecimals)
        return StrToDoubleUK(text, value);
    if (text.empty())
        return false;
    std::string t(text);
    if (!thousandseparator.empty())
        for (std::size_t p = t.find(thousandseparator); p != std::string::npos;
             p = t.find(thousandseparator, p))
            t.erase(p, thousandseparator.size());
    if (!decimalseparator.empty() && decimalseparator != ".")
        for (std::size_t p = t.find(decimalseparator); p != std::string::npos;
             p = t.find(decimalseparator, p + 1))
            t.replace(p, decimalseparator.size(), ".");
    return readReal(t, value);
}

double Tos::StrToDouble(std::string_view text) const {
    double v = 0;
    return StrToDouble(text, v) ? v : 0;
}

bool Tos::IsNumeric(std::string_view text) const {
    double v = 0;
    return StrToDouble(text, v);
}

int32_t Tos::StrToInt(std::string_view text) {
    int64_t v = 0;
    return readInteger(text, false, v) ? static_cast<int32_t>(v) : 0;
}

// The out value keeps the failure mark -99999999 that callers compare against, but the result
// says whether the text was an integer, so the valid text "-99999999" reports true.
bool Tos::StrToInt(std::string_view text, int32_t& value) {
    int64_t v = 0;
    if (!readInteger(text, false, v)) {
        value = kIntFailureMark;
        return false;
    }
    value = static_cast<int32_t>(v);
    return true;
}

uint32_t Tos::StrToCardinal(std::string_view text) {
    int64_t v = 0;
    return readInteger(text, true, v) ? static_cast<uint32_t>(static_cast<uint64_t>(v)) : 0;
}

bool Tos::StrToCardinal(std::string_view text, uint32_t& value) {
    int64_t v = 0;
    if (!readInteger(text, true, v) || v < 0)
        return false;
    value = static_cast<uint32_t>(static_cast<uint64_t>(v));
    return true;
}

TColor Tos::strToRGB(std::string_view text) {
    std::string t(text);
    TColor c = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::string f = GetnextEx(t, ',');
        if (!f.empty())
            c |= (StrToInt(f) & 0xFF) << shift;
    }
    return c;
}

bool Tos::isEqual(double a, double b, double tolerance) {
    if (std::isnan(a) || std::isnan(b))
        return true;
    return std::fabs(a - b) < tolerance;
}

// ---- key-value lists ----

int Tos::IndexOfKey(const TStringList* list, std::string_view keyName) {
    if (!list || !plainEnds(keyName))
        return indexOfPart(list, keyName, lineKey);
    int found = -1;
    if (const std::optional<int> inTable = keyTables.find(*list, keyName)) {
        found = *inTable;
    } else {
        // Each line is first told apart by its first character.
        const char keyFirst = keyName.front();
        const int n = list->count();
        for (int i = 0; i < n && found < 0; ++i) {
            const std::string& line = (*list)[i];
            if (!line.empty() && mayStartKey(line.front(), keyFirst) && keyIs(line, keyName))
                found = i;
        }
    }
    // A line's key ends at its first "=", so a key holding one is no line's key, though read
    // from the line's start it may seem to be; it is only looked for when a line seemed to match.
    if (found >= 0 && keyName.find('=') != std::string_view::npos)
        return -1;
    return found;
}

int Tos::IndexOfValue(const TStringList* list, std::string_view value) {
    return indexOfPart(list, value, lineValue);
}

void Tos::clearKey(TStringList* list, std::string_view keyName) {
    const int i = IndexOfKey(list, keyName);
    if (i >= 0)
        list->remove(i);
}

std::optional<std::string_view> Tos::ValueOfKey(const TStringList* list, std::string_view keyName) {
    const int i = IndexOfKey(list, keyName);
    if (i < 0)
        return std::nullopt;
    return trimmedView(lineValue((*list)[i]));
}

std::string Tos::ReadS(const TStringList* list, std::string_view keyName, const std::string& def) {
    const auto value = ValueOfKey(list, keyName);
    return value ? std::string(*value) : def;
}

std::string Tos::ReadS(std::string_view lines, std::string_view keyName, const std::string& def) {
    TStringList l;
    l.setText(lines);
    return ReadS(&l, keyName, def);
}

int32_t Tos::ReadI(const TStringList* list, std::string_view keyName, int32_t def) {
    return StrToInt(ReadS(list, keyName, std::to_string(def)));
}

// A hand-edited value that is not an integer gives the default: loading goes on.
uint32_t Tos::ReadC(const TStringList* list, std::string_view keyName, uint32_t def) {
    int64_t v = 0;
    if (!readInteger(ReadS(list, keyName, std::to_string(def)), true, v))
        return def;
    return static_cast<uint32_t>(static_cast<uint64_t>(v));
}

double Tos::ReadD(const TStringList* list, std::string_view keyName, double def) const {
    return StrToDouble(ReadS(list, keyName, DoubleToStr(6, def)));
}

double Tos::ReadDUK(const TStringList* list, std::string_view keyName, double def) {
    return StrToDoubleUK(ReadS(list, keyName, DoubleToStrUK(6, def)));
}

TColor Tos::readRGB(const TStringList* list, std::string_view keyName, TColor def) {
    std::string t = ReadS(list, keyName, "0,0,0");
    TColor c = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::string f = GetnextEx(t, ',');
        c |= ((f.empty() ? (def >> shift) : StrToInt(f)) & 0xFF) << shift;
    }
    return c;
}

void Tos::WriteS(TStringList* list, std::string_view keyName, std::string_view value) {
    if (!list)
        return;
    std::string line;
    line.reserve(keyName.size() + value.size() + 1);
    line.append(keyName).append("=").append(value);
    const int i = IndexOfKey(list, keyName);
    if (i >= 0)
        list->setString(i, std::move(line));
    else
        list->add(std::move(line));
}

void Tos::WriteS(std::string& lines, std::string_view keyName, std::string_view value) {
    TStringList l;
    l.setText(lines);
    WriteS(&l, keyName, value);
    lines = l.text("\r\n");
}

void Tos::WriteI(TStringList* list, std::string_view keyName, int32_t value) {
    WriteS(list, keyName, std::to_string(value));
}

void Tos::WriteDUK(TStringList* list, std::string_view keyName, double value) {
    WriteS(list, keyName, DoubleToStrUK(6, value));
}

// ---- numeric sort ----

void Tos::numberSort(TStringList& list, bool alphabetical) const {
    if (list.count() < 2)
        return;
    std::vector<double> numbers;
    std::vector<std::string> texts;
    for (int i = 0; i < list.count(); ++i) {
        double v = 0;
        if (StrToDouble(list[i], v))
            numbers.push_back(v);
        else
            texts.push_back(list[i]);
    }
    std::sort(numbers.begin(), numbers.end());
    const bool fractions =
        std::any_of(numbers.begin(), numbers.end(), [](double v) { return plat::frac(v) != 0; });
    if (alphabetical)
        std::stable_sort(texts.begin(), texts.end(),
                         [](const std::string& a, const std::string& b) {
                             return plat::compareTextAscii(a, b) < 0;
                         });

    std::vector<std::string> items;
    items.reserve(numbers.size() + texts.size());
    for (double v : numbers)
        items.push_back(fractions ? DoubleToString(12, v) : std::to_string(plat::round64(v)));
    for (std::string& t : texts)
        items.push_back(std::move(t));

    // Refilled as one change: the list's text form does that when no item holds a line break.
    const bool breaks = std::any_of(items.begin(), items.end(), [](const std::string& s) {
        return s.find_first_of("\r\n") != std::string::npos;
    });
    if (!breaks) {
        std::string joined;
        for (const std::string& s : items)
            joined.append(s).append("\n");
        list.setText(joined);
        return;
    }
    list.clear();
    for (std::string& s : items)
        list.add(std::move(s));
}

} // namespace qv

namespace qv {

namespace {

// Drops the first folder of `dir` (a folder path ending with "/") in favour of ".../": "/a/b/c/"
// becomes "/.../b/c/", then "/.../c/", then "/.../"; "a/b/" becomes ".../b/", then "".
void cutFirstDirectory(std::string& dir) {
    const bool root = !dir.empty() && dir.front() == '/';
    if (root)
        dir.erase(0, 1);
    if (dir.compare(0, 4, ".../") == 0)
        dir.erase(0, 4);
    const std::size_t slash = dir.find('/');
    if (slash != std::string::npos)
        dir = ".../" + dir.substr(slash + 1);
    else
        dir.clear();
    if (root)
        dir.insert(0, "/");
}

} // namespace

std::string Tos::shortenedFilename(const plat::gfx::Canvas& canvas, int32_t width,
                                   const std::string& path) {
    if (path.empty())
        return {};
    const std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string result = path;
    // Each turn drops a folder, so the loop ends after as many turns as the path has folders.
    while (!dir.empty() && canvas.textWidth(result) > width) {
        if (dir == "/.../")
            dir = ".../";
        else if (dir == ".../")
            dir.clear();
        else
            cutFirstDirectory(dir);
        result = dir + name;
    }
    return result;
}

} // namespace qv
