#pragma once

// The date-time value of the class library, which the date manager builds on: a double counting
// days from 30 December 1899 at midnight (proleptic Gregorian calendar, years 1 to 9999), the
// fraction being the time of day. Before 30 December 1899 the whole part counts back while the
// fraction still counts forward from midnight: -1.25 is 29 December 1899 at 06:00.

#include "foundation/TSystemTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::r_date::detail {

constexpr int64_t kMsPerDay = 86400000;
// Date-time values of 1 January 0001 and of 31 December 9999 (whole days).
constexpr int64_t kMinDay = -693593;
constexpr int64_t kMaxDay = 2958465;

struct TdtParts {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t milli = 0;
    int32_t dayOfWeek = 0; // 0 = Sunday
};

[[nodiscard]] bool isLeapYear(int64_t year);
// Days from 30 December 1899 of a proleptic Gregorian date (any year, no range check).
[[nodiscard]] int64_t daysFromCivil(int64_t year, int64_t month, int64_t day);
void civilFromDays(int64_t days, int64_t& year, int32_t& month, int32_t& day);

// False (value untouched) outside years 1 to 9999 or for a day the month does not have.
[[nodiscard]] bool tryEncodeDate(int32_t year, int32_t month, int32_t day, double& value);
// False for parts out of range (hour 24, minute 60, second 60, millisecond 1000, negatives).
[[nodiscard]] bool tryEncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t milli,
                                 double& value);
// A date plus a time of day, the time counting forward from midnight for dates before 1899.
[[nodiscard]] double combine(double date, double time);
// Decodes to the millisecond (rounded half to even); false for a value outside years 1 to 9999
// or not a number.
[[nodiscard]] bool tryDecode(double value, TdtParts& parts);

// Milliseconds since 1 January 1970 UTC of the current clock.
[[nodiscard]] int64_t nowUnixMs();
// Between milliseconds since 1970 and calendar parts (proleptic Gregorian, no range check).
void partsFromUnixMs(int64_t ms, TdtParts& parts);
[[nodiscard]] int64_t unixMsFromParts(const TdtParts& parts);

// One Windows time zone as the platform's zone data describes it.
struct TzoneData {
    std::string winId;
    TTimeZoneInformation tzi;
    std::string display;
    std::string ianaId;
};
// Every Windows zone id that CLDR maps a zone to, in the order of their names (letter case
// ignored), "GMT Standard Time" always among them. Built once per process.
[[nodiscard]] const std::vector<TzoneData>& windowsZones();
// The Windows id of a zone id of the platform's data ("Europe/London"); empty when none.
[[nodiscard]] std::string windowsIdOf(const std::string& ianaId);

} // namespace qv::r_date::detail
