#pragma once

#include "foundation/Tos.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

// Reading the values of page item keys: every number that reaches a field is finite, and sizes
// are never negative; a text that is no number leaves the field as it was.
namespace qv::r_pageKeys {

inline void readNumber(const std::string& text, double& field) {
    double d = 0;
    if (Tos::StrToDoubleUK(text, d) && std::isfinite(d))
        field = d;
}

inline void readSize(const std::string& text, double& field) {
    readNumber(text, field);
    if (field < 0)
        field = 0;
}

inline void readInt(const std::string& text, int32_t& field) {
    int32_t i = 0;
    if (Tos::StrToInt(Tos::Trim(text), i))
        field = i;
}

// An integer of a key; text that is no integer reads as 0.
inline int32_t intOf(const std::string& text) {
    int32_t i = 0;
    readInt(text, i);
    return i;
}

// Calls f(key, value) for each line of a list that holds "=", split at the first one.
template <class List, class F> void forEachKey(const List& list, F&& f) {
    for (int n = 0; n < list.count(); ++n) {
        const std::string& line = list[n];
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        f(line.substr(0, eq), line.substr(eq + 1));
    }
}

// Whether a line of the list has the key.
template <class List> bool hasKey(const List& list, const std::string& key) {
    bool found = false;
    forEachKey(list, [&](const std::string& k, const std::string&) { found = found || k == key; });
    return found;
}

} // namespace qv::r_pageKeys

namespace qv::r_pageKeys {

// A number with fixed decimals and "." as the decimal point, as page keys store numbers.
inline std::string fixedText(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

} // namespace qv::r_pageKeys
