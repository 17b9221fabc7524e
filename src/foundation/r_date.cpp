/*
 * Converts between calendar dates, date-time values (days counted from 30 December 1899, the time
 * as a fraction) and Unix milliseconds, by arithmetic alone and without a time zone. unixDays and
 * civilFromDays are inverses, and the other routines shift between the two day counts around them.
 * Negative input follows two conventions: date-time values split towards zero, Unix milliseconds
 * split downwards.
 */
#include "foundation/r_date.h"

#include "foundation/r_date_p.h"

#include <chrono>
#include <cmath>

namespace qv {

TdateMan* dateman = nullptr;

namespace r_date {

void finalization() {
    // Cleared before the delete, so nothing reached from the destructor finds a half-destroyed
    // object through the global.
    TdateMan* d = dateman;
    dateman = nullptr;
    delete d;
}

namespace detail {

namespace {

// Days from 1 January 1970 of a proleptic Gregorian date, in 400-year eras so that no year,
// negative ones included, needs a table.
int64_t unixDays(int64_t y, int64_t m, int64_t d) {
    // Years are counted from March, which puts the leap day last; January and February therefore
    // belong to the year before.
    y -= m <= 2 ? 1 : 0;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The days before a month counted from March: April is month 1, and (153 + 2) / 5 = 31.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

constexpr int64_t kUnixEpochDay = 25569; // 1 January 1970 as a date-time value

// Plain division cuts towards zero, so -1 ms would land on day 0 instead of day -1.
int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

} // namespace

bool isLeapYear(int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
    return unixDays(year, month, day) + kUnixEpochDay;
}

void civilFromDays(int64_t days, int64_t& year, int32_t& month, int32_t& day) {
    const int64_t z = days - kUnixEpochDay + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The corrections take out the leap days gathered so far; the last one keeps the final day of
    // an era, a 29 February, in year 399 instead of 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int32_t>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int32_t>(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

bool tryEncodeDate(int32_t year, int32_t month, int32_t day, double& value) {
    static constexpr int32_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    // February has 29 days in 2000 but 28 in 1900. A refused date leaves value untouched.
    const int32_t len = lengths[month - 1] + ((month == 2 && isLeapYear(year)) ? 1 : 0);
    if (day > len)
        return false;
    value = static_cast<double>(daysFromCivil(year, month, day));
    return true;
}

bool tryEncodeTime(int32_t hour, int32_t minute, int32_t second, int32_t milli, double& value) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
        milli < 0 || milli > 999)
        return false;
    const int64_t ms = ((int64_t{hour} * 60 + minute) * 60 + second) * 1000 + milli;
    value = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
    return true;
}

// The time always counts away from zero: day -2 at 06:00 is -2.25, and tryDecode turns that back
// into day -2 and 06:00.
double combine(double date, double time) {
    return date >= 0 ? date + time : date - time;
}

bool tryDecode(double value, TdtParts& parts) {
    // NaN, infinity and huge values must go before the cast to an integer, which is undefined for
    // them.
    if (!std::isfinite(value) || value <= static_cast<double>(kMinDay - 1) ||
        value >= static_cast<double>(kMaxDay + 1))
        return false;
    const auto ms = static_cast<int64_t>(std::nearbyint(value * static_cast<double>(kMsPerDay)));
    const int64_t days = ms / kMsPerDay; // towards zero: the date part of a negative value
    int64_t t = (ms < 0 ? -ms : ms) % kMsPerDay;
    // Needed a second time, because rounding to milliseconds can lift a value just under the limit
    // to the next full day.
    if (days < kMinDay || days > kMaxDay)
        return false;
    int64_t y = 0;
    civilFromDays(days, y, parts.month, parts.day);
    parts.year = static_cast<int32_t>(y);
    parts.milli = static_cast<int32_t>(t % 1000);
    t /= 1000;
    parts.second = static_cast<int32_t>(t % 60);
    t /= 60;
    parts.minute = static_cast<int32_t>(t % 60);
    parts.hour = static_cast<int32_t>(t / 60);
    // 30 December 1899 was a Saturday.
    parts.dayOfWeek = static_cast<int32_t>(((days + 6) % 7 + 7) % 7);
    return true;
}

int64_t nowUnixMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void partsFromUnixMs(int64_t ms, TdtParts& parts) {
    // Rounding down keeps the time positive: -1 ms is 31 December 1969, 23:59:59.999.
    const int64_t days = floorDiv(ms, kMsPerDay);
    int64_t t = ms - days * kMsPerDay;
    int64_t y = 0;
    civilFromDays(days + kUnixEpochDay, y, parts.month, parts.day);
    parts.year = static_cast<int32_t>(y);
    parts.milli = static_cast<int32_t>(t % 1000);
    t /= 1000;
    parts.second = static_cast<int32_t>(t % 60);
    t /= 60;
    parts.minute = static_cast<int32_t>(t % 60);
    parts.hour = static_cast<int32_t>(t / 60);
    parts.dayOfWeek = static_cast<int32_t>(((days + 4) % 7 + 7) % 7); // 1970-01-01: Thursday
}

// Checks no ranges and ignores dayOfWeek; an hour of 24 simply runs into the next day.
int64_t unixMsFromParts(const TdtParts& parts) {
    const int64_t days = unixDays(parts.year, parts.month, parts.day);
    return days * kMsPerDay +
           ((int64_t{parts.hour} * 60 + parts.minute) * 60 + parts.second) * 1000 + parts.milli;
}

} // namespace detail

} // namespace r_date

} // namespace qv
