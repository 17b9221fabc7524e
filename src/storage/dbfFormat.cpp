/*
 * Translates between the raw bytes of dBase tables and the layouts, texts, numbers and dates the
 * program works with. On the way in, readCpg may yield a coding, readHeader uses it or the
 * language driver for the field names, and decodeText, parseNumber and parseInteger read values.
 * On the way out, a text is encoded, can be checked by acceptsValue, and is cut and padded by
 * fitField. Trimming comes first in the parsers and checks, because fields are stored padded. The
 * functions keep no state between calls; the date functions consult the shared `dateman` when it
 * is set.
 */
#include "storage/dbfFormat_p.h"

#include "foundation/Tos.h"
#include "foundation/r_date.h"
#include "platform/base/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <unistd.h>

namespace qv::dbf_detail {

namespace {

bool isBlank(unsigned char b) {
    return b <= 32;
}

// Fields are padded with blanks to their width, so trimming and the test for plain ASCII look at
// eight bytes at a time. Eight bytes are all blank when none has its top bit set and none reaches
// it when 0x5F is added (a byte above 32 does, and a carry out of a byte needs a top bit already).
uint64_t eightBytes(const char* p) {
    // memcpy allows `p` any alignment. The byte order of the result does not matter, since the
    // tests on it treat the eight bytes alike.
    uint64_t w = 0;
    std::memcpy(&w, p, sizeof w);
    return w;
}

constexpr uint64_t kTopBits = 0x8080808080808080ull;

bool eightBlank(const char* p) {
    const uint64_t w = eightBytes(p);
    // A byte of 32 gives 0x20 + 0x5F = 0x7F, top bit clear; 33 gives 0x80, top bit set. The `| w`
    // is for bytes such as 0xA1, whose sum wraps to 0x00 and would pass for blank.
    return (((w + 0x5F5F5F5F5F5F5F5Full) | w) & kTopBits) == 0;
}

} // namespace

// Low byte first whatever the host's order, so 0x1234 is stored as 34 12. Bits above 16 are
// dropped.
void putU16(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void putU32(uint8_t* p, uint32_t value) {
    putU16(p, value & 0xFFFF);
    putU16(p + 2, value >> 16);
}

uint32_t getU16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}

uint32_t getU32(const uint8_t* p) {
    return getU16(p) | (getU16(p + 2) << 16);
}

// Goes from the fixed 32 bytes to the descriptors and then to the row count, which comes from the
// file size and not from the header's claim. Each damaged case returns before a field or row is
// recorded, so a damaged header has neither; a clipped one keeps the fields before the overrun and
// still gets its rows counted.
Theader readHeader(const TreadAt& read, int64_t size, const std::optional<Tcoding>& names) {
    Theader h;
    uint8_t head[32] = {};
    if (size < 32 || read(0, head, 32) != 32) {
        h.damaged = true;
        h.problems.push_back("the file is too short for a dBase header");
        return h;
    }
    h.headerCount = getU32(head + 4);
    h.headersize = static_cast<int32_t>(getU16(head + 8));
    h.recordsize = static_cast<int32_t>(getU16(head + 10));
    h.ldid = head[kLdidOffset];
    // The least header is 32 bytes and the terminator. Passing this test also keeps `slots` below
    // from becoming negative.
    if (h.headersize < 33 || h.headersize > size) {
        h.damaged = true;
        h.problems.push_back("the header length " + std::to_string(h.headersize) +
                             " does not fit a file of " + std::to_string(size) + " bytes");
        return h;
    }
    // Besides refusing the layout, this protects the divisions by the record length further down.
    if (h.recordsize <= 0) {
        h.damaged = true;
        h.problems.push_back("the record length is 0");
        return h;
    }

    // A header of 97 bytes gives (97 - 33) / 32 = 2 descriptors; left-over bytes are ignored.
    const int32_t slots = (h.headersize - 33) / 32;
    std::vector<uint8_t> desc(static_cast<std::size_t>(slots) * 32);
    if (slots > 0 && read(32, desc.data(), static_cast<int64_t>(desc.size())) !=
                         static_cast<int64_t>(desc.size())) {
        h.damaged = true;
        h.problems.push_back("the field descriptors cannot be read");
        return h;
    }
    const Tcoding cp = names ? *names : Tcoding{nameCodePage(h.ldid), false};
    // Byte 0 of a record is the deletion flag, so the first field starts at 1.
    int32_t offset = 1;
    for (int32_t i = 0; i < slots; ++i) {
        const uint8_t* d = desc.data() + static_cast<std::size_t>(i) * 32;
        // Some writers pad the header after the terminator; the descriptors end there.
        if (d[0] == 0x0D)
            break;
        TfieldDesc f;
        const auto* chars = reinterpret_cast<const char*>(d);
        // A name that fills all 11 bytes has no closing zero; the search then ends at the limit
        // and takes the whole name.
        const auto len =
            static_cast<std::size_t>(std::find(chars, chars + kMaxNameBytes, '\0') - chars);
        f.name = Tos::Trim(decodeText(std::string_view(chars, len), cp));
        f.letter = static_cast<char>(d[11]);
        f.width = d[16];
        f.decimals = d[17];
        f.offset = offset;
        // With a record length of 11, two fields of width 5 sit at 1 and 6 and end exactly at 11,
        // which fits. A third of width 1 would need 12. The loop stops there because the place of
        // each later field builds on this one.
        if (offset + f.width > h.recordsize) {
            h.clipped = true;
            h.problems.push_back("the fields from " + f.name + " on lie beyond the record length " +
                                 std::to_string(h.recordsize));
            break;
        }
        offset += f.width;
        h.fields.push_back(std::move(f));
    }

    const int64_t body = size - h.headersize;
    // Whole division drops an unfinished record, and with it a lone end-of-file byte: 101 bytes of
    // 10-byte records are 10 rows.
    h.actualrows = body / h.recordsize;
    // A closing end-of-file byte is no row, also where it happens to complete a record.
    if (h.actualrows > 0 && body % h.recordsize == 0) {
        uint8_t flag = 0;
        // The record is dropped only when both its flag byte and the last byte of the file are
        // 0x1A. With a record length of 1 these are the same byte, so 10 rows and an end-of-file
        // byte first count as 11 and then as 10. If either read fails, the count stays.
        const int64_t last = h.headersize + (h.actualrows - 1) * h.recordsize;
        uint8_t tail = 0;
        if (read(last, &flag, 1) == 1 && read(size - 1, &tail, 1) == 1 && flag == 0x1A &&
            tail == 0x1A)
            --h.actualrows;
    }
    // Keeps the row count within what a 32-bit row number can hold.
    h.actualrows = std::min<int64_t>(h.actualrows, std::numeric_limits<int32_t>::max());
    return h;
}

plat::CodePage nameCodePage(uint8_t ldid) {
    return ldid == kLdidAnsi || ldid == 0x03 ? plat::CodePage::Cp1252 : plat::CodePage::Cp850;
}

// Differs from nameCodePage for a driver id that names no page: with id 0 and the conversion off,
// field names read as CP850 but values as Windows-1252.
plat::CodePage textCodePage(uint8_t ldid, bool oemConversion) {
    if (ldid == kLdidOem)
        return plat::CodePage::Cp850;
    if (ldid == kLdidAnsi || ldid == 0x03)
        return plat::CodePage::Cp1252;
    return oemConversion ? plat::CodePage::Cp850 : plat::CodePage::Cp1252;
}

uint8_t ldidOf(plat::CodePage cp) {
    return cp == plat::CodePage::Cp850 ? kLdidOem : kLdidAnsi;
}

// Tests eight bytes at a time for a top bit, then the last seven or fewer one by one. An empty
// text counts as ASCII.
bool isAscii(std::string_view bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8)
        if (eightBytes(bytes.data() + i) & kTopBits)
            return false;
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Plain ASCII has the same bytes in both code pages and in UTF-8, so it skips the conversion;
// encodeText relies on the same fact.
std::string decodeText(std::string_view bytes, plat::CodePage cp) {
    if (isAscii(bytes))
        return std::string(bytes);
    return plat::toUtf8(bytes, cp);
}

std::string encodeText(std::string_view utf8, plat::CodePage cp) {
    if (isAscii(utf8))
        return std::string(utf8);
    return plat::fromUtf8Lossy(utf8, cp);
}

namespace {

// Where a cut at `width` keeps UTF-8 characters whole: before the lead byte of one that would not
// fit.
std::size_t utf8Cut(std::string_view bytes, std::size_t width) {
    if (bytes.size() <= width)
        return bytes.size();
    // `bytes[cut]` is the first byte left out. While it continues a character, the cut moves back
    // to that character's lead byte: "aé" (61 C3 A9) at width 2 starts on A9, steps to C3 and
    // keeps 1 byte.
    std::size_t cut = width;
    while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace

std::optional<Tcoding> parseCpg(std::string_view text) {
    // A byte-order mark is not blank to trimBytes, so blanks behind it are reached only by the
    // second trim below.
    std::string t(trimBytes(text));
    // A byte-order mark that some writers put first.
    if (t.starts_with("\xEF\xBB\xBF"))
        t = std::string(trimBytes(std::string_view(t).substr(3)));
    t = plat::asciiUpper(t);
    // The page stored with UTF-8 is a filler: the functions here that take a Tcoding look at
    // `utf8` first and then leave `cp` alone.
    if (t == "UTF-8" || t == "UTF8" || t == "65001")
        return Tcoding{plat::CodePage::Cp1252, true};
    if (t == "1252" || t == "ANSI 1252" || t == "CP1252" || t == "WINDOWS-1252" || t == "ANSI" ||
        t == "88591" || t == "ISO-8859-1" || t == "ISO 8859-1" || t == "ISO88591" || t == "LATIN1")
        return Tcoding{plat::CodePage::Cp1252, false};
    if (t == "850" || t == "CP850" || t == "OEM" || t == "OEM 850" || t == "IBM850")
        return Tcoding{plat::CodePage::Cp850, false};
    return std::nullopt;
}

std::string cpgNameFor(const std::string& tableName) {
    const std::size_t slash = tableName.rfind('/');
    // A dot before the last slash belongs to a directory: "data.v1/roads" has no extension and
    // becomes "data.v1/roads.cpg".
    const std::size_t dot = tableName.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (hasExtension ? tableName.substr(0, dot) : tableName) + ".cpg";
}

std::string cpgFileOf(const std::string& tableName) {
    const std::string lower = cpgNameFor(tableName);
    // cpgNameFor ends its result in ".cpg", so taking off four characters leaves the bare name for
    // the other spellings. The first spelling that exists wins.
    const std::string base = lower.substr(0, lower.size() - 4);
    for (const char* ext : {".cpg", ".CPG", ".Cpg"}) {
        const std::string name = base + ext;
        if (::access(name.c_str(), F_OK) == 0)
            return name;
    }
    return {};
}

// An empty result has two meanings: with `problem` empty there is no such file, with `problem`
// filled the file is unreadable or names an unknown coding.
std::optional<Tcoding> readCpg(const std::string& tableName, std::string& problem) {
    problem.clear();
    const std::string file = cpgFileOf(tableName);
    if (file.empty())
        return std::nullopt;
    // The file holds one short word; only its head is read.
    std::ifstream in(file, std::ios::binary);
    char head[64];
    in.read(head, sizeof head);
    // A file shorter than the buffer also fails the read, but with the end-of-file bit set, and is
    // the normal case. A failure without that bit means the file could not be opened or read.
    if (!in && !in.eof()) {
        problem = "the code page file " + file + " cannot be read";
        return std::nullopt;
    }
    const std::string_view text(head, static_cast<std::size_t>(in.gcount()));
    std::optional<Tcoding> c = parseCpg(text);
    if (!c)
        problem = "the code page file " + file + " names \"" +
                  std::string(trimBytes(text.substr(0, text.find_first_of("\r\n")))) +
                  "\", which is not known here; the table's own mark decides";
    return c;
}

// Tries the readings from strict to loose: ASCII, valid UTF-8, UTF-8 without its last broken
// character, and at last Windows-1252.
std::string decodeText(std::string_view bytes, const Tcoding& c) {
    if (!c.utf8)
        return decodeText(bytes, c.cp);
    if (isAscii(bytes))
        return std::string(bytes);
    if (plat::isValidUtf8(bytes))
        return std::string(bytes);
    // A character cut short at the end, then the rest as UTF-8 when it is.
    std::size_t end = bytes.size();
    std::size_t back = 0;
    // Steps back over the continuation bytes at the end to reach the lead byte of the last
    // character. For "Zür" followed by E2 82, the start of a three-byte character, it passes 82
    // and stops behind E2; what precedes E2 is valid, so "Zür" is returned.
    while (end > 0 && back < 4 && (static_cast<unsigned char>(bytes[end - 1]) & 0xC0) == 0x80) {
        --end;
        ++back;
    }
    if (end > 0 && static_cast<unsigned char>(bytes[end - 1]) >= 0xC0 &&
        plat::isValidUtf8(bytes.substr(0, end - 1)))
        return std::string(bytes.substr(0, end - 1));
    return plat::toUtf8(bytes, plat::CodePage::Cp1252);
}

std::string encodeText(std::string_view utf8, const Tcoding& c) {
    if (c.utf8)
        return std::string(utf8);
    return encodeText(utf8, c.cp);
}

// The cut comes before the padding because a UTF-8 cut can end short of the width: "aé" in a width
// of 2 becomes "a" and one space. The result is exactly `width` bytes.
std::string fitField(std::string bytes, std::size_t width, const Tcoding& c) {
    if (bytes.size() > width)
        bytes.resize(c.utf8 ? utf8Cut(bytes, width) : width);
    bytes.resize(width, ' ');
    return bytes;
}

// Returns a view into the caller's bytes, so it must not outlive them. The end is never moved
// below the start, and an all-blank text gives an empty view.
std::string_view trimBytes(std::string_view bytes) {
    std::size_t b = 0;
    std::size_t e = bytes.size();
    while (b + 8 <= e && eightBlank(bytes.data() + b))
        b += 8;
    while (b < e && isBlank(static_cast<unsigned char>(bytes[b])))
        ++b;
    while (e >= b + 8 && eightBlank(bytes.data() + e - 8))
        e -= 8;
    while (e > b && isBlank(static_cast<unsigned char>(bytes[e - 1])))
        --e;
    return bytes.substr(b, e - b);
}

std::string cleanFieldName(std::string_view utf8, bool allowLowerCase) {
    // This limit counts characters, so an accented name can still exceed 11 bytes in UTF-8;
    // fieldNameBytes makes the cut in bytes.
    std::string name = plat::cpSubstr(utf8, 0, kMaxNameBytes);
    if (!allowLowerCase)
        name = plat::asciiUpper(name);
    for (char& c : name)
        if (c == ' ' || c == ',' || c == '"')
            c = '_';
    return name;
}

std::string fieldNameBytes(std::string_view utf8, plat::CodePage cp) {
    std::string bytes = encodeText(utf8, cp);
    if (bytes.size() > static_cast<std::size_t>(kMaxNameBytes))
        bytes.resize(kMaxNameBytes);
    // Done after the cut, which can expose a blank: "ABCDEFGHIJ KL" is cut behind the blank and
    // ends up as "ABCDEFGHIJ".
    while (!bytes.empty() && bytes.back() == ' ')
        bytes.pop_back();
    return bytes;
}

std::string fieldNameBytes(std::string_view utf8, const Tcoding& c) {
    if (!c.utf8)
        return fieldNameBytes(utf8, c.cp);
    std::string bytes(utf8);
    bytes.resize(utf8Cut(bytes, static_cast<std::size_t>(kMaxNameBytes)));
    while (!bytes.empty() && bytes.back() == ' ')
        bytes.pop_back();
    return bytes;
}

// The result is not added to `taken`; a caller naming several fields must add it before the next
// call, or two fields may get the same name.
std::string uniqueFieldName(std::string bytes, const std::vector<std::string>& taken,
                            int32_t fieldNumber) {
    const auto isTaken = [&](const std::string& candidate) {
        return std::any_of(taken.begin(), taken.end(),
                           [&](const std::string& t) { return plat::sameTextAscii(t, candidate); });
    };
    if (bytes.empty())
        bytes = "FIELD" + std::to_string(fieldNumber + 1);
    if (!isTaken(bytes))
        return bytes;
    for (int32_t n = 1;; ++n) {
        const std::string tail = "_" + std::to_string(n);
        // The name gives way to the tail: "LONGFIELDNM" becomes "LONGFIELD_1", and from 10 on
        // "LONGFIEL_10". Each number gives a different candidate, so the search passes any finite
        // list of taken names.
        std::string candidate = bytes.substr(0, kMaxNameBytes - tail.size()) + tail;
        if (!isTaken(candidate))
            return candidate;
    }
}

char typeLetter(uint32_t type) {
    switch (type) {
    case 5:
        return 'L';
    case 9:
    case 10:
    case 11:
        return 'D';
    default:
        break;
    }
    const int32_t generic = Tos::genericType(static_cast<int32_t>(type));
    return generic == 3 || generic == 6 ? 'N' : 'C';
}

// Not an exact inverse of typeLetter: types 10 and 11 are both written as "D" and read back as 9.
uint32_t columnType(char letter, int32_t decimals) {
    switch (letter) {
    case 'C':
        return 1;
    case 'D':
        return 9;
    case 'L':
        return 5;
    case 'N':
        return decimals > 0 ? 6 : 3;
    default:
        return 1;
    }
}

bool parseInteger(std::string_view text, int32_t& value) {
    text = trimBytes(text);
    // from_chars does not accept a leading plus sign, so it is taken off first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return false;
    // Parsed into a local, so `value` keeps its old content on failure. "2147483648" fails through
    // `ec` as out of range, "12x" because the parse stops before the end.
    int32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    value = v;
    return true;
}

bool parseNumber(std::string_view text, double& value) {
    text = trimBytes(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || text.front() == '+')
        return false;
    double v = 0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::general);
    // from_chars also reads "inf" and "nan", which is why the result must be tested for being
    // finite.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

std::string formatNumber(double value, int32_t decimals) {
    return Tos::DoubleToStrUK(std::clamp(decimals, 0, 18), value);
}

bool validDate(int32_t year, int32_t month, int32_t day) {
    // The month must be checked before it is used as an index into the table below.
    if (year <= 0 || year >= 3000 || month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int32_t days = dateman ? dateman->DaysInMonth(year, month) : kDays[month - 1];
    return day <= days;
}

std::string dateDigits(int32_t year, int32_t month, int32_t day) {
    const auto two = [](int32_t v) {
        std::string t = std::to_string(v);
        return t.size() < 2 ? std::string(2 - t.size(), '0') + t : t;
    };
    return std::to_string(year) + two(month) + two(day);
}

std::string storedDate(const std::string& text) {
    // Also ensures that `text[4]` exists for the tests below.
    if (text.size() <= 8)
        return text;
    std::string rest = text;
    if (text[4] == ' ') {
        const int32_t year = Tos::StrToInt(Tos::GetnextEx(rest, ' '));
        const std::string monthName = Tos::GetnextEx(rest, ' ');
        // Month 0 stands for a name that could not be resolved. It is written as "00", giving for
        // example "20230007", which acceptsValue refuses for a "D" field.
        int32_t month = 0;
        try {
            month = dateman ? dateman->MonthIndex(monthName) + 1 : 0;
        } catch (const std::exception&) {
            month = 0; // a short text that is no number names no month
        }
        const int32_t day = Tos::StrToInt(Tos::GetnextEx(rest, ' '));
        return dateDigits(year, month, day);
    }
    if (text[4] == '-') {
        // Cuts off a time part, which would otherwise stay attached to the day. Without a blank,
        // find gives npos and the whole text is kept.
        rest = rest.substr(0, rest.find(' '));
        const int32_t year = Tos::StrToInt(Tos::GetnextEx(rest, '-'));
        const int32_t month = Tos::StrToInt(Tos::GetnextEx(rest, '-'));
        const int32_t day = Tos::StrToInt(Tos::GetnextEx(rest, '-'));
        return dateDigits(year, month, day);
    }
    return text;
}

// The test for empty is needed because a search in an empty text also finds nothing other than
// "*". "***" counts as null, "*1" does not.
bool isNullNumber(char letter, std::string_view trimmed) {
    return (letter == 'N' || letter == 'F') && !trimmed.empty() &&
           trimmed.find_first_not_of('*') == std::string_view::npos;
}

// `why` is written only on refusal and otherwise keeps what it held, so only the returned value
// tells whether the bytes fit.
bool acceptsValue(char letter, std::string_view bytes, std::string& why) {
    const std::string_view t = trimBytes(bytes);
    if (t.empty())
        return true;
    switch (letter) {
    case 'N':
    case 'F': {
        double v = 0;
        if (parseNumber(t, v))
            return true;
        why = "\"" + std::string(t) + "\" is not a number";
        return false;
    }
    case 'D': {
        int32_t y = 0;
        int32_t m = 0;
        int32_t d = 0;
        // The digit test cannot be left to parseInteger, which takes signs and blanks: "2023+7+7"
        // has eight characters and would pass as 7 July 2023.
        if (t.size() == 8 &&
            std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
            parseInteger(t.substr(0, 4), y) && parseInteger(t.substr(4, 2), m) &&
            parseInteger(t.substr(6, 2), d) && validDate(y, m, d))
            return true;
        why = "\"" + std::string(t) + "\" is not a date";
        return false;
    }
    case 'L':
        // Only the first character counts, so "True" passes as well as "T".
        if (std::string_view("TtFfYyNn?").find(t.front()) != std::string_view::npos)
            return true;
        why = "\"" + std::string(t) + "\" is not a yes/no value";
        return false;
    default:
        return true;
    }
}

} // namespace qv::dbf_detail
