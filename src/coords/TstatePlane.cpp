/*
 * Holds a small table of State Plane zones as text rows and turns the chosen row into projection
 * parameters. The constructor fills the list; setIndex then splits a row, reads its fields by
 * projection type and calls onSelect last, so a handler sees the new values.
 */
#include "coords/TstatePlane.h"

#include "foundation/Tos.h"

#include <array>
#include <string>

namespace qv {

namespace {

// The zones in table order.
constexpr std::array<const char*, 4> zones{
    "Alabama=0,85.50,25000,,30.30,200000.00,0.00,,",
    "Alaska=1,,0,176.00,51.00,1000000.00,0.00,53.50,51.50",
    "Colorado=1,,0,105.30,39.20,914401.83,304800.61,40.47,39.43",
    "Samoa=1,,0,170.00,0.00,609601.22,0.00,-14.16,-14.16",
};

double numberOf(const std::string& field) {
    return Tos::StrToDoubleUK(Tos::Trim(field));
}

} // namespace

TstatePlane::TstatePlane() {
    for (const char* z : zones)
        usList.add(z);
    fcount = usList.count();
}

double TstatePlane::angle(const std::string& field) {
    std::string t = Tos::Trim(field);
    double sign = 1;
    // The sign comes off first so that it covers the minutes too: "-14.16" is -(14 + 16/60), about
    // -14.267.
    if (!t.empty() && t.front() == '-') {
        sign = -1;
        t.erase(0, 1);
    }
    const auto point = t.find('.');
    if (point == std::string::npos)
        return sign * numberOf(t);
    return sign * (numberOf(t.substr(0, point)) + numberOf(t.substr(point + 1)) / 60);
}

void TstatePlane::setIndex(int32_t row) {
    findex = row;
    if (row < 0 || row >= fcount)
        return;
    std::string rest = usList.valueFromIndex(row);
    // Slot 0 stays empty so that indexes match the field numbers.
    std::array<std::string, 10> f; // fields 1 to 9
    for (size_t i = 1; i < f.size(); ++i)
        f[i] = Tos::Trim(Tos::getnext(rest));
    isTransverse = f[1] == "0";
    if (isTransverse) {
        const double n = numberOf(f[3]);
        // A reduction of 25000 gives 0.99996; 0 means no reduction and must not be divided by.
        scaling = n == 0 ? 1 : 1 - 1 / n;
        reflong = -angle(f[2]);
        reflat = angle(f[5]);
        refeasting = numberOf(f[6]);
        refnorthing = numberOf(f[7]);
    } else {
        reflong = -angle(f[4]);
        reflat = angle(f[5]);
        refeasting = numberOf(f[6]);
        refnorthing = numberOf(f[7]);
        parallel2 = angle(f[8]);
        parallel1 = angle(f[9]);
    }
    if (onSelect)
        onSelect(this);
}

} // namespace qv
