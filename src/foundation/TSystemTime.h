#pragma once

#include <cstdint>
#include <string>

namespace qv {

// A calendar moment as separate 16-bit parts, the record web servers' dates, the clock and the
// time-zone rules are exchanged in. wDayOfWeek counts from 0 = Sunday.
struct TSystemTime {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;

    friend bool operator==(const TSystemTime&, const TSystemTime&) = default;
};

// The rule of one time zone: universal time = local time + Bias (minutes), plus StandardBias in
// standard time or DaylightBias in daylight time. StandardDate and DaylightDate tell when each
// begins: wYear 0 means every year, in month wMonth, on the wDay-th (5 = last) weekday
// wDayOfWeek, at the local wall-clock time before the change; a non-zero wYear names one fixed
// date. wMonth 0 in both means the zone keeps standard time all year.
struct TTimeZoneInformation {
    int32_t Bias = 0;
    std::string StandardName;
    TSystemTime StandardDate;
    int32_t StandardBias = 0;
    std::string DaylightName;
    TSystemTime DaylightDate;
    int32_t DaylightBias = 0;
};

} // namespace qv
