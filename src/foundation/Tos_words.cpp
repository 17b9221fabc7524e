// Word lookup and the small text helpers the whole program shares: trimming and stripping, the
// field tokenizer, string lists with ids, unique names, HTML character references, the "|" form
// of multi-line texts, hexadecimal text and bit tests.
//
// Text is UTF-8. Where a helper speaks of a character's code it means the code point; ASCII
// separators and quotes can be searched byte-wise because UTF-8 never uses bytes below 128
// inside a multi-byte sequence.
#include "foundation/Tos.h"
#include "foundation/r_base.h"

#include "platform/base/CodePage.h"
#include "platform/base/Hex.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Report.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <cwctype>
#include <langinfo.h>
#include <locale.h>

namespace qv {

namespace {

bool isTrimmed(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view trimmedView(std::string_view text) {
    std::size_t a = 0;
    std::size_t b = text.size();
    while (a < b && isTrimmed(text[a]))
        ++a;
    while (b > a && isTrimmed(text[b - 1]))
        --b;
    return text.substr(a, b - a);
}

std::string replaceAll(std::string_view text, char from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == from)
            out += to;
        else
            out += c;
    }
    return out;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(text.size());
    std::size_t start = 0;
    for (std::size_t p = text.find(from); p != std::string_view::npos; p = text.find(from, start)) {
        out.append(text.substr(start, p - start)).append(to);
        start = p + from.size();
    }
    out.append(text.substr(start));
    return out;
}

locale_t utf8Locale() {
    static const locale_t loc =
        ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return loc;
}

char32_t lowerCase(char32_t c) {
    if (c < 128)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    const locale_t loc = utf8Locale();
    if (!loc)
        return c;
    return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), loc));
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendHex(std::string& out, uint32_t v, int minDigits) {
    std::array<char, 8> buf{};
    int n = 0;
    do {
        buf[static_cast<std::size_t>(n++)] = kHexDigits[v & 0xF];
        v >>= 4;
    } while (v != 0 || n < minDigits);
    while (n > 0)
        out += buf[static_cast<std::size_t>(--n)];
}

// Whether `name` is taken in a list compared by whole items or by their keys.
bool nameTaken(const TStringList& list, const std::string& name, bool byKey) {
    for (int i = 0; i < list.count(); ++i)
        if (Tos::StrEqual(byKey ? list.names(i) : list[i], name))
            return true;
    return false;
}

} // namespace

namespace r_base {

std::string checkquotes(std::string_view text) {
    return replaceAll(text, '"', "~");
}

std::string reversequotes(std::string_view text) {
    return replaceAll(text, '~', "\"");
}

} // namespace r_base

// ---- word lookup ----

std::string Tos::wd(const std::string& group, const std::string& term) {
    const std::string safe = r_base::checkquotes(term);
    if (onLingua.assigned()) {
        linguaGroup = group;
        linguaTerm = safe;
        onLingua(this);
        return r_base::reversequotes(linguaTerm);
    }
    if (!flingua)
        return term;
    const std::string wanted = group.empty() ? safe : group + "." + safe;
    for (int i = 0; i < flingua->count(); ++i) {
        const std::string& line = (*flingua)[i];
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || !StrEqual(std::string_view(line).substr(0, eq), wanted))
            continue;
        std::string_view value = std::string_view(line).substr(eq + 1);
        if (!value.empty() && value.front() == '"' && value.back() == '"')
            value = value.size() == 1 ? std::string_view() : value.substr(1, value.size() - 2);
        return r_base::reversequotes(value);
    }
    // The list collects every text the interface asks for; it is saved when the services
    // object ends.
    flingua->add(wanted + "=\"" + safe + "\"");
    return r_base::reversequotes(term);
}

std::string Tos::wd(const std::string& term) {
    return wd("", term);
}

void Tos::setLanguage(const std::string& filename) {
    unassign(flingua);
    flingua = std::make_unique<TStringList>();
    flinguaUnreadable = false;
    int error = 0;
    const auto data = plat::readWholeFile(filename, error);
    if (!data && !plat::isMissingFileError(error)) {
        // The list that is there stays as it is: saving the terms of this run over it would
        // lose every translation in it.
        flinguaUnreadable = true;
        const std::string text = "The word list " + filename + " cannot be read (" +
                                 std::strerror(error) +
                                 "). It is kept as it is, and the words met now are not saved.";
        r_base::log(text);
        plat::report(plat::ReportKind::Warning, text);
    }
    if (data) {
        std::string_view v = *data;
        // A byte-order mark selects the encoding; without one the file is 8-bit text.
        if (v.size() >= 2 && (v.substr(0, 2) == "\xFF\xFE" || v.substr(0, 2) == "\xFE\xFF")) {
            const bool little = v[0] == '\xFF';
            std::u16string u;
            u.reserve(v.size() / 2);
            for (std::size_t i = 2; i + 1 < v.size(); i += 2) {
                const auto a = static_cast<unsigned char>(v[i]);
                const auto b = static_cast<unsigned char>(v[i + 1]);
                u += static_cast<char16_t>(little ? (b << 8) | a : (a << 8) | b);
            }
            flingua->setText(plat::fromUtf16(u));
        } else {
            if (v.substr(0, 3) == "\xEF\xBB\xBF")
                v.remove_prefix(3);
            flingua->setText(plat::decode8bit(v));
        }
    }
    flinguafile = filename;
}

// The territory of the user's address locale; the process locale is not changed.
bool Tos::isUK() const {
    const locale_t loc = ::newlocale(LC_ADDRESS_MASK, "", static_cast<locale_t>(nullptr));
    if (!loc)
        return false;
    const char* code = ::nl_langinfo_l(_NL_ADDRESS_COUNTRY_AB2, loc);
    const bool uk = code && std::string_view(code) == "GB";
    ::freelocale(loc);
    return uk;
}

// ---- trimming, stripping, comparing ----

std::string Tos::Trim(std::string_view text) {
    return std::string(trimmedView(text));
}

std::string Tos::strip(std::string_view text, std::string_view chars) {
    std::bitset<256> set;
    for (std::size_t p = 0; p < chars.size();) {
        const char32_t c = plat::decodeAt(chars, p);
        if (c < 256)
            set.set(c);
    }
    std::string out;
    out.reserve(text.size());
    for (std::size_t p = 0; p < text.size();) {
        const std::size_t start = p;
        const char32_t c = plat::decodeAt(text, p);
        if (c >= 256 || !set.test(c))
            out.append(text.substr(start, p - start));
    }
    return out;
}

bool Tos::StrEqual(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (ca < 128 && cb < 128) {
            // Two ASCII characters: one byte each, compared without decoding.
            if (lowerCase(ca) != lowerCase(cb))
                return false;
            ++i;
            ++j;
        } else if (lowerCase(plat::decodeAt(a, i)) != lowerCase(plat::decodeAt(b, j))) {
            return false;
        }
    }
    return i == a.size() && j == b.size();
}

std::string Tos::StrPas(const char16_t* text) {
    return text ? plat::fromUtf16(text) : std::string();
}

// ---- fields ----

std::string Tos::GetnextEx(std::string& text, char separator, bool removeQuotes) {
    std::string_view rest = text;
    std::string field = GetnextEx(rest, separator, removeQuotes);
    text = std::string(rest);
    return field;
}

std::string Tos::GetnextEx(std::string_view& text, char separator, bool removeQuotes) {
    if (text.empty())
        return {};
    if (text.front() == ' ' || text.back() == ' ')
        text = trimmedView(text);
    const std::size_t sep = text.find(separator);
    std::string field;
    if (sep == std::string_view::npos) {
        field = Trim(text);
        text = {};
    } else {
        // `next`: where the text after the field starts.
        std::size_t next = sep + 1;
        if (sep > 0) {
            std::string_view piece = text.substr(0, sep);
            if (piece.find("=\"") != std::string_view::npos) {
                // key="value": up to the first quote from the field's last character on.
                const std::size_t q = text.find('"', sep - 1);
                if (q != std::string_view::npos) {
                    piece = text.substr(0, q + 1);
                    next = q + 2;
                }
            } else if (piece.front() == '"' && piece.back() != '"') {
                // A quoted field runs on to its closing quote. One that is never closed ends at
                // the separator like any other field.
                const std::size_t q = text.find('"', sep + 1);
                if (q != std::string_view::npos) {
                    piece = text.substr(0, q + 1);
                    next = q + 2;
                }
            }
            field = Trim(piece);
        }
        text = next < text.size() ? trimmedView(text.substr(next)) : std::string_view();
    }
    if (removeQuotes)
        std::erase(field, '"');
    return field;
}

std::string Tos::getnext(std::string& text) {
    return GetnextEx(text, ',');
}

std::string Tos::getnextdot(std::string& text) {
    return GetnextEx(text, '.');
}

std::string Tos::getLast(std::string& text, char separator) {
    const std::size_t p = text.rfind(separator);
    if (p == std::string::npos) {
        std::string field = std::move(text);
        text.clear();
        return field;
    }
    std::string field = text.substr(p + 1);
    text.resize(p);
    return field;
}

// ---- string lists with ids ----

int Tos::addListID(TStringList& list, std::string item, int32_t id) {
    const int i = list.add(std::move(item));
    list.setTag(i, id);
    return i;
}

int32_t Tos::ListID(const TStringList& list, int index) {
    return static_cast<int32_t>(list.tag(index));
}

int Tos::ListIndexOfID(const TStringList& list, int32_t id) {
    for (int i = 0; i < list.count(); ++i)
        if (list.tag(i) == id)
            return i;
    return -1;
}

void Tos::AmendListID(TStringList& list, int index, int32_t id) {
    list.setTag(index, id);
}

// ---- unique names ----

std::string Tos::UniqueName(const TStringList& list, const std::string& name, int32_t option) {
    if (list.empty())
        return name;
    const bool byKey = list[0].find('=') != std::string::npos;
    if (!nameTaken(list, name, byKey))
        return name;
    // At most count() names are taken, so a free candidate turns up within count() + 1 tries.
    for (int n = 1;; ++n) {
        const std::string num = std::to_string(n);
        const std::string candidate = option == 1   ? name + "_" + num
                                      : option == 2 ? name + num
                                                    : name + " (" + num + ")";
        if (!nameTaken(list, candidate, byKey))
            return candidate;
    }
}

std::string Tos::UniqueName(const std::string& folder, const std::string& filename) const {
    const std::size_t dot = filename.rfind('.');
    const std::string ext =
        dot == std::string::npos ? std::string() : plat::asciiLower(filename.substr(dot + 1));
    const std::string stem = dot == std::string::npos ? filename : filename.substr(0, dot);
    TStringList files;
    ShortFileList(folder, ext, files);
    TStringList stems;
    for (int i = 0; i < files.count(); ++i) {
        const std::size_t d = files[i].rfind('.');
        stems.add(d == std::string::npos ? files[i] : files[i].substr(0, d));
    }
    const std::string unique = UniqueName(stems, stem, 0);
    // A name without an extension stays without one rather than gaining a lone ".".
    return ext.empty() ? unique : unique + "." + ext;
}

// ---- HTML character references ----

bool Tos::IsWideString(std::string_view text) {
    for (std::size_t p = 0; p < text.size();)
        if (plat::decodeAt(text, p) > 255)
            return true;
    return false;
}

std::string Tos::encodeToHTML(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t p = 0; p < text.size();) {
        const std::size_t start = p;
        const char32_t c = plat::decodeAt(text, p);
        if (c >= 256)
            out.append("&#").append(std::to_string(static_cast<uint32_t>(c))).append(";");
        else
            out.append(text.substr(start, p - start));
    }
    return out;
}

// References are read once, left to right: a replacement's own text is never read again. A
// numeric reference names a code point (up to U+10FFFF, surrogates excluded, since the text is
// UTF-8 and encodeToHTML writes whole code points); "&#" without a ";", or with a reference
// that names no character, stays as it stands.
std::string Tos::decodeFromHTML(std::string_view text) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> named{{
        {"&amp;", "&"},
        {"&quot;", "\""},
        {"&apos;", "'"},
        {"&lt;", "<"},
        {"&gt;", ">"},
    }};
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '&') {
            out += text[i++];
            continue;
        }
        const std::string_view rest = text.substr(i);
        if (rest.starts_with("&#")) {
            const std::size_t semi = rest.find(';', 2);
            int32_t code = 0;
            if (semi != std::string_view::npos && StrToInt(rest.substr(2, semi - 2), code) &&
                code >= 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                plat::appendUtf8(out, static_cast<char32_t>(code));
                i += semi + 1;
                continue;
            }
        } else {
            bool done = false;
            for (const auto& [ref, ch] : named)
                if (rest.starts_with(ref)) {
                    out += ch;
                    i += ref.size();
                    done = true;
                    break;
                }
            if (done)
                continue;
        }
        out += text[i++];
    }
    return out;
}

// ---- multi-line texts in one line ----

std::string Tos::Bartext(std::string_view text) {
    if (text.find("\r\n") != std::string_view::npos)
        return replaceAll(text, std::string_view("\r\n"), "|");
    if (text.find('\n') != std::string_view::npos) {
        std::string s = replaceAll(text, '\n', "|");
        std::erase(s, '\r');
        return s;
    }
    return replaceAll(text, '\r', "|");
}

std::string Tos::deBarText(std::string_view text) {
    return replaceAll(text, '|', "\r\n");
}

// ---- hexadecimal text ----

std::string Tos::hexFromStr(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (std::size_t p = 0; p < text.size();)
        appendHex(out, static_cast<uint32_t>(plat::decodeAt(text, p)), 2);
    return out;
}

std::string Tos::hexToStr(std::string_view hex) {
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        std::string pair = "$";
        pair.append(hex.substr(i, 2));
        plat::appendUtf8(out, static_cast<char32_t>(StrToInt(pair)));
    }
    return out;
}

std::string Tos::hexFromMem(const std::vector<uint8_t>& mem) {
    std::string out;
    out.reserve(mem.size() * 2);
    for (uint8_t b : mem)
        appendHex(out, b, 2);
    return out;
}

// Lower-case digits count as well as upper-case ones: hand-edited files use both.
void Tos::memFromHex(std::vector<uint8_t>& mem, std::string_view hex, std::size_t start) {
    // A character that is no digit counts as 0.
    const auto digit = [](char c) { return std::max(0, plat::hexDigitValue(c)); };
    const std::string_view h = start < hex.size() ? hex.substr(start) : std::string_view();
    mem.resize(h.size() / 2);
    for (std::size_t i = 0; i < mem.size(); ++i)
        mem[i] = static_cast<uint8_t>((digit(h[2 * i]) << 4) | digit(h[2 * i + 1]));
}

// ---- bits and addresses ----

bool Tos::bitset(int32_t value, int32_t bit) {
    return (static_cast<uint32_t>(value) >> (static_cast<uint32_t>(bit) & 31u)) & 1u;
}

int32_t Tos::setBit(int32_t value, int32_t bit, bool on) {
    const uint32_t mask = 1u << (static_cast<uint32_t>(bit) & 31u);
    const auto v = static_cast<uint32_t>(value);
    return static_cast<int32_t>(on ? v | mask : v & ~mask);
}

void* Tos::GetOffset(void* address, std::ptrdiff_t offset) {
    return static_cast<unsigned char*>(address) + offset;
}

const void* Tos::GetOffset(const void* address, std::ptrdiff_t offset) {
    return static_cast<const unsigned char*>(address) + offset;
}

} // namespace qv
