/*
 * Holds a moment as calendar fields plus a mode, and turns it into text, a date-time value or a
 * Julian day through the date manager. The mode is looked at before the fields, because always and
 * forever leave an old date standing in them. The setters for text, date-time and Julian day write
 * the fields and the mode together and settle the undefined flag. Differences and day arithmetic
 * switch to Julian days for years before 1900.
 */
#include "foundation/TlongTime.h"

#include "foundation/TdateMan.h"
#include "foundation/r_date.h"
#include "foundation/r_date_p.h"
#include "platform/base/Utf8.h"

namespace qv {

namespace dd = r_date::detail;

namespace {
constexpr double kBeyond = 9999; // the distance in days to always or forever
} // namespace

TlongTime::TlongTime() {
    dd::TdtParts p;
    dd::partsFromUnixMs(dd::nowUnixMs(), p);
    year = p.year;
    month = p.month;
    day = p.day;
    hour = p.hour;
    minute = p.minute;
    second = p.second;
    millisecond = p.milli;
}

// Passing false gives a date even if the value was forever; the fields were not touched, so the
// date they held applies again.
void TlongTime::setAlways(bool value) {
    mode = value ? 0 : 1;
    fundefined = false;
}

void TlongTime::setforever(bool value) {
    mode = value ? 2 : 1;
    fundefined = false;
}

std::string TlongTime::getstamp() const {
    // This test must precede the mode tests: setstamp("") also sets mode 0, which would otherwise
    // be written as always.
    if (fundefined)
        return {};
    if (mode == 0)
        return "-9999-01-01 00:00:00";
    if (mode == 2)
        return "9999-01-01 00:00:00";
    return dateman->SQLtimestamp(year, month, day, hour, minute, second);
}

void TlongTime::setstamp(const std::string& text) {
    if (text.empty()) {
        fundefined = true;
        mode = 0;
        return;
    }
    fundefined = false;
    const std::string t = plat::asciiLower(text);
    // rfind with position 0 is a test for a prefix, so whatever follows the year is ignored.
    if (t == "always" || t.rfind("-9999", 0) == 0) {
        mode = 0;
    } else if (t == "forever" || t.rfind("9999", 0) == 0) {
        mode = 2;
    } else {
        dateman->SQLdate(t, year, month, day, hour, minute, second);
        mode = 1;
    }
}

// The two states get fixed dates in their place. setdt sets mode 1, so a state sent through getdt
// and setdt comes back as a date.
double TlongTime::getdt() const {
    if (mode == 0)
        return dateman->EncodeDateTime(1900, 1, 1, 0, 0, 0);
    if (mode == 2)
        return dateman->EncodeDateTime(9999, 1, 1, 0, 0, 0);
    return dateman->EncodeDateTime(year, month, day, hour, minute, second);
}

void TlongTime::setdt(double dt) {
    mode = 1;
    dateman->DecodeDateTime(dt, year, month, day, hour, minute, second);
    fundefined = false;
}

double TlongTime::getj() const {
    if (mode == 0)
        return TdateMan::kAlways;
    if (mode == 2)
        return TdateMan::kForever;
    // timeZone is in hours and the Julian day in days, hence the division: a timeZone of 6 takes
    // off 0.25 day. setj adds the same amount before decoding.
    return dateman->EncodeJulian(year, month, day, hour, minute, second) - timeZone / 24;
}

void TlongTime::setj(double julian) {
    mode = 1;
    dateman->DecodeJulian(julian + timeZone / 24, year, month, day, hour, minute, second);
    fundefined = false;
}

std::string TlongTime::LongDateTimeStr() const {
    if (fundefined)
        return "undefined";
    if (mode == 0)
        return "always";
    if (mode == 2)
        return "forever";
    return dateman->LongDateTimestr(year, month, day, hour, minute, second);
}

std::string TlongTime::LongDateStr() const {
    if (fundefined)
        return "undefined";
    if (mode == 0)
        return "always";
    if (mode == 2)
        return "forever";
    return dateman->LongDateStr(year, month, day);
}

void TlongTime::asSysTime(TSystemTime& st) const {
    int32_t y = year, mo = month, d = day, h = hour, mi = minute, s = second;
    if (timeZone != 0) {
        const double dt = dateman->EncodeDateTime(year, month, day, hour, minute, second);
        dateman->DecodeDateTime(dt + timeZone / 24, y, mo, d, h, mi, s);
    }
    st.wYear = static_cast<uint16_t>(y);
    st.wMonth = static_cast<uint16_t>(mo);
    st.wDay = static_cast<uint16_t>(d);
    st.wHour = static_cast<uint16_t>(h);
    st.wMinute = static_cast<uint16_t>(mi);
    st.wSecond = static_cast<uint16_t>(s);
    st.wMilliseconds = 0;
}

void TlongTime::assign(const TlongTime* source) {
    if (!source)
        return;
    year = source->year;
    month = source->month;
    day = source->day;
    hour = source->hour;
    minute = source->minute;
    second = source->second;
    millisecond = source->millisecond;
    mode = source->mode;
    fundefined = source->fundefined;
}

// The first field that differs decides, from year down to second. Years compare as plain numbers,
// so -1 comes before 1. Milliseconds and timeZone take no part.
int TlongTime::compareFields(const TlongTime& a) const {
    const int32_t mine[6] = {year, month, day, hour, minute, second};
    const int32_t theirs[6] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    for (int i = 0; i < 6; ++i)
        if (mine[i] != theirs[i])
            return mine[i] < theirs[i] ? -1 : 1;
    return 0;
}

// Two equal states are not greater than each other. Once the four mode tests are passed, both
// values are dates and their fields can be compared.
bool TlongTime::Greater(const TlongTime& a) const {
    if (mode == 0)
        return false;
    if (mode == 2)
        return a.mode != 2;
    if (a.mode == 0)
        return true;
    if (a.mode == 2)
        return false;
    return compareFields(a) > 0;
}

bool TlongTime::GreaterOrEqual(const TlongTime& a) const {
    if (mode == 0)
        return a.mode == 0;
    if (mode == 2)
        return true;
    // The mode of a must be tested, since a forever value may still hold fields equal to these.
    return Greater(a) || (a.mode == 1 && compareFields(a) == 0);
}

double TlongTime::DaysGreaterThan(const TlongTime& a) const {
    if (mode == 0)
        return a.mode == 0 ? 0 : -kBeyond;
    if (mode == 2)
        return a.mode == 2 ? 0 : kBeyond;
    if (a.mode == 0)
        return kBeyond;
    if (a.mode == 2)
        return -kBeyond;
    // One early year is enough to send both sides through Julian days, so that the subtraction
    // stays within one scale.
    if (year < 1900 || a.year < 1900)
        return getj() - a.getj();
    return getdt() - a.getdt();
}

void TlongTime::addTime(double days) {
    if (mode != 1)
        return;
    // The year before the addition chooses the scale, even if the result falls on the other side
    // of 1900.
    if (year < 1900)
        setj(getj() + days);
    else
        setdt(getdt() + days);
}

void TlongTime::addMonth(int32_t months) {
    // Months counted from January of year 1 (no year zero: 1 BC is year -1).
    const int64_t y = year > 0 ? year - 1 : year;
    // November 2023 plus 3 months gives 2022 * 12 + 10 + 3 = 24277, which is 2023 whole years and
    // remainder 1: February, and year 2024 after the step below.
    int64_t total = y * 12 + (month - 1) + months;
    // Negative totals must round down, while C++ division rounds toward zero. January of year 1
    // less one month gives total -1, year -1 and month 12; plain division would give year 0 and
    // month 0.
    int64_t ny = total >= 0 ? total / 12 : -((-total + 11) / 12);
    const int64_t nm = total - ny * 12 + 1;
    if (ny >= 0)
        ++ny;
    year = static_cast<int32_t>(ny);
    month = static_cast<int32_t>(nm);
    // The length is asked for only now, because it depends on the new year and month: 31 January
    // plus one month becomes 28 or 29 February.
    const int32_t len = dateman->DaysInMonth(year, month);
    if (day > len)
        day = len;
}

// The divisors are floating-point to keep the fractions: 18:30:36 gives 18 + 0.5 + 0.01 = 18.51.
double TlongTime::timeInHours() const {
    return hour + minute / 60.0 + second / 3600.0;
}

} // namespace qv
