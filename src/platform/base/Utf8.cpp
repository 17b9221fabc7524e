/*
 * Converts and measures UTF-8 text, and folds ASCII letter case. The decoding, counting and offset
 * functions take their steps from one internal sequence check, so they agree on where each code
 * point starts and treat a malformed byte as one step. Encoding goes through a single append
 * routine, which both converters to UTF-8 call for every code point. The functions keep no state
 * between calls.
 */
#include "platform/base/Utf8.h"

#include <cstdint>
#include <cstring>

namespace qv::plat {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

inline unsigned char byteAt(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}
inline bool isCont(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// Length of a well-formed sequence starting at i, 0 when malformed.
std::size_t seqLen(std::string_view s, std::size_t i) {
    const unsigned char c = byteAt(s, i);
    if (c < 0x80)
        return 1;
    std::size_t n = 0;
    char32_t min = 0;
    if ((c & 0xE0) == 0xC0) {
        n = 2;
        min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        min = 0x10000;
    } else
        return 0;
    // A sequence cut off by the end of the text is malformed; this test also keeps the loop below
    // inside the view.
    if (i + n > s.size())
        return 0;
    // The mask drops the length bits of the lead byte: for n = 3 it is 0x0F. The bytes E2 82 AC
    // give 0x2, then 0x82, then 0x20AC.
    char32_t cp = static_cast<char32_t>(c & (0xFFu >> (n + 1)));
    for (std::size_t k = 1; k < n; ++k) {
        const unsigned char d = byteAt(s, i + k);
        if (!isCont(d))
            return 0;
        cp = (cp << 6) | (d & 0x3F);
    }
    // Rejects overlong forms (C0 80 would give 0, below the minimum 0x80 for two bytes), UTF-16
    // surrogates and values past the Unicode range.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}
} // namespace

bool isValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        // Runs of ASCII, as most text is, eight bytes at a time.
        while (i + 8 <= s.size()) {
            uint64_t word = 0;
            std::memcpy(&word, s.data() + i, sizeof word);
            // A byte outside ASCII has its top bit set, so one mask tests all eight whatever the
            // byte order. The scan then takes one sequence and tries whole words again.
            if ((word & 0x8080808080808080ull) != 0)
                break;
            i += 8;
        }
        // The word loop can stop exactly at the end, where seqLen would read past the text.
        if (i == s.size())
            break;
        const std::size_t n = seqLen(s, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// `pos` must be inside the text, as seqLen reads that byte first. A truncated E2 82 yields two
// U+FFFD, one for each byte.
char32_t decodeAt(std::string_view s, std::size_t& pos) {
    const std::size_t n = seqLen(s, pos);
    if (n == 0) {
        ++pos;
        return kReplacement;
    }
    const unsigned char c = byteAt(s, pos);
    // A single byte is taken whole: the mask for n = 1 would be 0x3F and turn 'A' (0x41) into 1.
    char32_t cp = n == 1 ? c : static_cast<char32_t>(c & (0xFFu >> (n + 1)));
    for (std::size_t k = 1; k < n; ++k)
        cp = (cp << 6) | (byteAt(s, pos + k) & 0x3F);
    pos += n;
    return cp;
}

std::size_t cpLength(std::string_view s) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < s.size(); ++count) {
        const std::size_t n = seqLen(s, i);
        i += n == 0 ? 1 : n;
    }
    return count;
}

std::size_t cpOffset(std::string_view s, std::size_t index) {
    std::size_t i = 0;
    for (std::size_t k = 0; k < index && i < s.size(); ++k) {
        const std::size_t n = seqLen(s, i);
        i += n == 0 ? 1 : n;
    }
    return i;
}

std::string cpSubstr(std::string_view s, std::size_t start, std::size_t count) {
    const std::size_t b = cpOffset(s, start);
    if (count == std::string::npos)
        return std::string(s.substr(b));
    // The second walk starts at b, so its result is relative to b. For "aéz" with start 1 and
    // count 1, b is 1 and e is 3.
    const std::size_t e = b + cpOffset(s.substr(b), count);
    return std::string(s.substr(b, e - b));
}

void appendUtf8(std::string& out, char32_t cp) {
    // Replaced before the length is chosen, so an invalid value is written as the three bytes of
    // U+FFFD.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = kReplacement;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::u32string toUtf32(std::string_view s) {
    std::u32string out;
    // Each code point uses up at least one byte, so the byte count is enough room.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();)
        out.push_back(decodeAt(s, i));
    return out;
}

std::string fromUtf32(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s)
        appendUtf8(out, c);
    return out;
}

std::u16string toUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        char32_t c = decodeAt(s, i);
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper ten bits give D83D, the lower ten DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

std::string fromUtf16(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        // A surrogate without its partner arrives here unchanged and appendUtf8 turns it into
        // U+FFFD.
        appendUtf8(out, c);
    }
    return out;
}

std::string asciiLower(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return r;
}

std::string asciiUpper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return r;
}

// Bytes compare as unsigned after folding to lower case, so non-ASCII text sorts after ASCII, and
// '_' (0x5F) before the letters.
int compareTextAscii(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char x = byteAt(a, i);
        unsigned char y = byteAt(b, i);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y + 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With the common part equal, the shorter text comes first: "ab" before "ABC".
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool sameTextAscii(std::string_view a, std::string_view b) {
    // Folding never changes the length, so unequal sizes settle the answer without a scan.
    return a.size() == b.size() && compareTextAscii(a, b) == 0;
}

} // namespace qv::plat
