#pragma once

#include "foundation/Tos.h"

#include <cmath>
#include <cstdint>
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

} // namespace qv::r_pageKeys
