#pragma once

// Reading, listing and sliding the values of the older style model's records.

#include "foundation/r_types.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qv::plat {
class TStringList;
}

namespace qv::r_style::values {

// A number with "." as decimal point; 0 when the text is not one.
[[nodiscard]] double real(std::string_view text);
// An integer; 0 when the text is not one.
[[nodiscard]] int32_t integer(std::string_view text);
// "yes", "true", "1", "y" or "t" in any case.
[[nodiscard]] bool yes(std::string_view text);
// A colour text read by the style manager into a colour and its tint ("none" gives -1).
void colour(std::string_view text, TColor& colour, int32_t& tint);

// Splits a dotted key at its first ".": `first` gets the part before it (trimmed), `rest` what
// follows (trimmed). False for a key without ".".
bool splitKey(std::string_view key, std::string& first, std::string& rest);
// True when `key` begins with `head` followed by "."; `rest` gets what follows.
bool under(std::string_view key, std::string_view head, std::string& rest);

// A number as listed: only the decimals it needs (at most six), in the user's number format.
[[nodiscard]] std::string number(double value);
// "default (a, b, c)".
[[nodiscard]] std::string choices(std::string_view def, std::initializer_list<std::string> words);
// The word of each code that has one, joined with ", ".
template <typename Name> [[nodiscard]] std::string wordsOf(Name name, int32_t first, int32_t last) {
    std::string out;
    for (int32_t code = first; code <= last; ++code) {
        const std::string w = name(code);
        if (w.empty())
            continue;
        if (!out.empty())
            out += ", ";
        out += w;
    }
    return out;
}
// Appends "parent.key=text" ("key=text" for an empty parent) carrying the id.
void row(plat::TStringList& list, std::string_view parent, std::string_view key,
         std::string_view text, int32_t id);

// v moved towards t by p percent, without a bound.
[[nodiscard]] double slide(double v, double t, double p);
// The colour faded towards the target (rounded to a colour value) by p percent.
[[nodiscard]] TColor slideColour(TColor c, double t, double p);

} // namespace qv::r_style::values
