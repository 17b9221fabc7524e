/*
 * Turns XML character references back into characters, and prepares plain text for XML either with
 * entities or as CDATA sections. Each function builds a new string and shares no state with the
 * others. Both writing functions drop the same control characters, so they keep the same content.
 */
#include "storage/xmlText.h"

#include "platform/base/Utf8.h"

#include <cstdint>
#include <utility>

namespace qv::r_xml {

std::string decodeEntities(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t amp = text.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(text.substr(i));
            break;
        }
        out.append(text.substr(i, amp - i));
        i = amp;
        const std::string_view rest = text.substr(amp);
        // Length of the reference recognised at the ampersand; 0 means none was, and the ampersand
        // is then copied literally.
        std::size_t used = 0;
        if (rest.size() > 2 && rest[1] == '#') {
            const bool hex = rest[2] == 'x' || rest[2] == 'X';
            std::size_t k = hex ? 3 : 2;
            uint32_t code = 0;
            const std::size_t first = k;
            // Eight digits at most keep the number within 32 bits, as FFFFFFFF just fits. After a
            // longer run the next character is a digit and not ";", so the reference stays as
            // written.
            for (; k < rest.size() && k < first + 8; ++k) {
                const char c = rest[k];
                int digit = -1;
                if (c >= '0' && c <= '9')
                    digit = c - '0';
                else if (hex && c >= 'a' && c <= 'f')
                    digit = c - 'a' + 10;
                else if (hex && c >= 'A' && c <= 'F')
                    digit = c - 'A' + 10;
                if (digit < 0)
                    break;
                code = code * (hex ? 16u : 10u) + static_cast<uint32_t>(digit);
            }
            // Needs at least one digit, the closing ";" and a Unicode code point that is neither
            // zero nor a surrogate. For "&#xA;" first is 3, k stops at 4, code is 10 and used
            // becomes 5.
            if (k > first && k < rest.size() && rest[k] == ';' && code <= 0x10FFFF &&
                (code < 0xD800 || code > 0xDFFF) && code != 0) {
                plat::appendUtf8(out, static_cast<char32_t>(code));
                used = k + 1;
            }
        } else {
            for (const auto& [ref, ch] : kNamed)
                if (rest.starts_with(ref)) {
                    out += ch;
                    used = ref.size();
                    break;
                }
        }
        // Consuming just the ampersand guarantees progress, and the text after it is copied by the
        // next round.
        if (used == 0) {
            out += '&';
            used = 1;
        }
        i += used;
    }
    return out;
}

std::string escape(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += attribute ? "&quot;" : "\"";
            break;
        // The cast to unsigned lets the bytes of UTF-8 sequences through, which would be negative
        // in a signed char.
        default:
            // XML 1.0 cannot hold the other control characters at all.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                out += c;
        }
    }
    return out;
}

std::string cdata(std::string_view raw) {
    // A CDATA section cannot hold the control characters XML 1.0 forbids either.
    std::string kept;
    kept.reserve(raw.size());
    for (const char c : raw)
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n' || c == '\r')
            kept += c;
    // The search runs on the filtered text, because dropping a control character can bring "]]"
    // and ">" together.
    const std::string_view text = kept;
    std::string out = "<![CDATA[";
    std::size_t i = 0;
    for (std::size_t at = text.find("]]>"); at != std::string_view::npos;
         at = text.find("]]>", i)) {
        // For "a]]>b" at is 1: "a]]" goes into the first section, i becomes 3 and ">b" goes into
        // the second, so neither holds the full closing mark.
        out.append(text.substr(i, at + 2 - i));
        out += "]]><![CDATA[";
        i = at + 2;
    }
    out.append(text.substr(i));
    out += "]]>";
    return out;
}

} // namespace qv::r_xml
