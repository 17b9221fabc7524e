// The date manager: names, calendar arithmetic, Julian days, date-time values and the text forms
// of dates and times. The clock, time zones, seasons and the zodiac are in TdateMan_zones.cpp.
#include "foundation/TdateMan.h"

#include "foundation/TlongTime.h"
#include "foundation/Tos.h"
#include "foundation/TtimeZones.h"
#include "foundation/r_date_p.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"

#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdlib>
#include <langinfo.h>
#include <limits>
#include <locale.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qv {

namespace dd = r_date::detail;

namespace {

// Monday is index 0 here, while dayOfWeek counts from 0 = Sunday, so a dayOfWeek result must be
// reduced by one before it goes to DayName.
const char* const kEnglishDays[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                     "Friday", "Saturday", "Sunday"};
const char* const kEnglishMonths[12] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
// Keys for MonthIndex: English in every locale and already in lower case, since only the text
// looked up is folded.
const char* const kMonthKeys[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                    "jul", "aug", "sep", "oct", "nov", "dec"};

// Windows locale items of the day names (Monday first) and month names.
constexpr int32_t kLocaleDayName1 = 42;
constexpr int32_t kLocaleMonthName1 = 56;
// A locale name longer than this, measured by cpLength and not in bytes, is dropped for the
// caller's default.
constexpr std::size_t kLocaleTextMax = 40;

// A Julian day beyond this is no calendar date any part can hold.
constexpr double kJulianLimit = 1e11;
// Midnight of 30 December 1899, the moment a date-time value of 0 stands for. Julian days change
// at noon, hence the half.
const double kJulianOf18991230 = 2415018.5;

// Text from the locale's own character set to UTF-8.
std::string toUtf8(const std::string& text, const char* codeset) {
    // ASCII text and a locale already in UTF-8 need no conversion and go back as they came.
    bool ascii = true;
    for (const char c : text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii || !codeset || plat::sameTextAscii(codeset, "UTF-8"))
        return text;
    // A UTF-8 character takes at most four bytes, so four for each input byte is enough room.
    std::vector<char> out(text.size() * 4 + 4);
    UErrorCode ec = U_ZERO_ERROR;
    const int32_t n = ucnv_convert("UTF-8", codeset, out.data(), static_cast<int32_t>(out.size()),
                                   text.data(), static_cast<int32_t>(text.size()), &ec);
    // A failed conversion gives an empty text, which GetLocaleStr answers with its default.
    if (U_FAILURE(ec) || n < 0)
        return {};
    return std::string(out.data(), static_cast<std::size_t>(n));
}

// The first three characters in lower case (full Unicode case mapping).
std::string lowerFirst3(const std::string& text) {
    std::string r;
    // The root locale keeps the case mapping independent of the user's language; under Turkish
    // rules "I" would not become "i".
    icu::UnicodeString::fromUTF8(plat::cpSubstr(text, 0, 3))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(r);
    return r;
}

// The part of `text` before the first `sep`; `text` continues after it. Without `sep` the whole
// rest is taken and nothing remains.
std::string takeUpTo(std::string& text, char sep) {
    // With "2024-05-06" and '-' the result is "2024" and `text` keeps "05-06"; the separator
    // itself is lost.
    const std::size_t p = text.find(sep);
    std::string part;
    if (p == std::string::npos) {
        part = std::move(text);
        text.clear();
    } else {
        part = text.substr(0, p);
        text.erase(0, p + 1);
    }
    return part;
}

// A whole number of leading blanks, an optional sign and digits. False when the text is not used
// up (an empty text included); `value` then holds what the digits before the first bad
// character gave.
bool readWhole(std::string_view s, int32_t& value) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        negative = s[i] == '-';
        ++i;
    }
    const std::size_t firstDigit = i;
    int64_t v = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // The next value is tested in 64 bits before it is kept, so it can't overflow.
        // "2147483648" stops with 214748364 in `value` and gives false, because the last digit is
        // left unread.
        const int64_t next = v * 10 + (s[i] - '0');
        if (next > std::numeric_limits<int32_t>::max())
            break;
        v = next;
        ++i;
    }
    value = static_cast<int32_t>(negative ? -v : v);
    // The second test refuses a text of blanks or a lone sign, which is used up without giving a
    // digit.
    return i == s.size() && i > firstDigit;
}

// The parts of an SQL timestamp text into `out` (year, month, day, hour, minute, second), read
// as far as they go; parts after the first bad one keep what `out` held.
void readSqlParts(const std::string& text, int32_t* const out[6]) {
    std::string rest = text;
    bool negativeYear = false;
    // The sign has to come off first: the year is split at '-', so "-4713-01-01" would otherwise
    // yield an empty year.
    if (!rest.empty() && rest[0] == '-') {
        negativeYear = true;
        rest.erase(0, 1);
    }
    // The separator that ends each part, in the order of `out`; '\0' marks the seconds, which take
    // all that is left.
    static constexpr char seps[6] = {'-', '-', ' ', ':', ':', '\0'};
    for (int i = 0; i < 6; ++i) {
        // A text that ends after the day leaves hour, minute and second as the caller set them.
        if (i == 3 && rest.empty())
            return;
        std::string part;
        if (seps[i] == '\0') {
            part = std::move(rest);
            rest.clear();
        } else {
            part = takeUpTo(rest, seps[i]);
        }
        int32_t v = 0;
        const bool whole = readWhole(part, v);
        *out[i] = (i == 0 && negativeYear) ? -v : v;
        // The part has been stored by now, even when bad: "09.5" as seconds leaves 9 and ends the
        // reading, and an empty part leaves 0.
        if (!whole)
            return;
    }
}

// The year is not padded, so year 5 gives "5-01-01" and year -4713 gives "-4713-01-01", a form
// SQLfriendly compares against.
std::string ymd(int32_t year, int32_t month, int32_t day) {
    return std::to_string(year) + "-" + TdateMan::str2(month) + "-" + TdateMan::str2(day);
}

std::string hms(int32_t hour, int32_t minute, int32_t second) {
    return TdateMan::str2(hour) + ":" + TdateMan::str2(minute) + ":" + TdateMan::str2(second);
}

} // namespace

// ---- creation ----

TdateMan::TdateMan() {
    // Each list is created before the loadTimeZones or makeZodiac call that follows it. The
    // default date set between them, 1 December 2010, is what the encoding methods return for
    // parts that form no date.
    ftimezones = std::make_unique<TStringList>();
    loadTimeZones();
    (void)dd::tryEncodeDate(2010, 12, 1, defaultdate);
    readCurrentZone();
    flocal = std::make_unique<TlongTime>();
    fzodiac = std::make_unique<TStringList>();
    makeZodiac();
}

// The objects attached to both lists belong to the date manager. Each is deleted here and its slot
// set to null, so that no list is left with a pointer to a deleted object.
TdateMan::~TdateMan() {
    for (TStringList* list : {ftimezones.get(), fzodiac.get()}) {
        if (!list)
            continue;
        for (int i = 0; i < list->count(); ++i) {
            const std::unique_ptr<TObject> record(list->objects(i));
            list->setObject(i, nullptr);
        }
    }
}

// The stored parts are shared state: DecodeJulian with a Julian day and six parts,
// DateTimeToJulian and SQLtime overwrite them, and the text methods built on these do so too. Read
// them before the next such call.
void TdateMan::setParts(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                        int32_t second, int32_t milli) {
    fyear = year;
    fmonth = month;
    fday = day;
    fhour = hour;
    fmin = minute;
    fsec = second;
    fmilli = milli;
}

// ---- names ----

namespace {

// The user's locale for day and month names, kept open between calls (a folder list asks for a
// month name per file), with the settings it was opened for.
struct TnameLocale {
    TnameLocale() = default;
    // The struct owns its locale handle; a copy would free the same handle twice.
    TnameLocale(const TnameLocale&) = delete;
    TnameLocale& operator=(const TnameLocale&) = delete;
    ~TnameLocale() {
        if (loc)
            ::freelocale(loc);
    }
    // Guards `key` and `loc`, and also the texts read from `loc`, which last only as long as the
    // locale stays open.
    std::mutex lock;
    std::string key;
    locale_t loc = nullptr;
};

TnameLocale& nameLocale() {
    // One instance for all date managers, created at the first call and freed at program exit.
    static TnameLocale names;
    return names;
}

// The environment that chooses the locale's names.
std::string nameLocaleKey() {
    std::string key;
    for (const char* name : {"LC_ALL", "LC_TIME", "LC_CTYPE", "LANG", "LOCPATH"}) {
        const char* value = std::getenv(name);
        // An unset variable counts as an empty one. The line feed after each value keeps the
        // positions apart, so a value moved from LC_ALL to LANG gives another key.
        key += value ? value : "";
        key += '\n';
    }
    return key;
}

} // namespace

std::string TdateMan::GetLocaleStr(int32_t item, const std::string& def) const {
    nl_item what = 0;
    // Item 42, Monday, gives DAY_1 + 1; item 48, Sunday, gives (6 + 1) % 7 = 0 and so DAY_1.
    if (item >= kLocaleDayName1 && item < kLocaleDayName1 + 7) // Monday first; DAY_1 is Sunday
        what = static_cast<nl_item>(DAY_1 + (item - kLocaleDayName1 + 1) % 7);
    else if (item >= kLocaleMonthName1 && item < kLocaleMonthName1 + 12)
        what = static_cast<nl_item>(MON_1 + (item - kLocaleMonthName1));
    else
        return def;
    std::string text;
    {
        TnameLocale& names = nameLocale();
        const std::lock_guard<std::mutex> hold(names.lock);
        // Opening a locale reads its files: it is opened again only when the settings that choose
        // it have changed.
        std::string key = nameLocaleKey();
        if (!names.loc || names.key != key) {
            // LC_CTYPE is opened together with LC_TIME because the CODESET asked for below belongs
            // to it; it has to describe the bytes of the names.
            locale_t loc =
                ::newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
            if (!loc) // the user's locale is not installed
                loc =
                    ::newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
            if (!loc)
                return def;
            // The old locale is freed only once a new one is open, so a failure above leaves the
            // earlier handle and key intact. When "C" had to stand in, the key of the user's
            // settings is stored all the same, which avoids a new attempt at every call.
            if (names.loc)
                ::freelocale(names.loc);
            names.loc = loc;
            names.key = std::move(key);
        }
        // Still under the lock: `raw` points into the locale's own data, which another thread
        // could otherwise free before toUtf8 has copied it.
        const char* raw = ::nl_langinfo_l(what, names.loc);
        text = toUtf8(raw ? raw : "", ::nl_langinfo_l(CODESET, names.loc));
    }
    if (text.empty() || plat::cpLength(text) > kLocaleTextMax)
        return def;
    return text;
}

std::string TdateMan::DayName(int32_t index) const {
    // Any index wraps into 0 to 6, negative ones included: -1 gives (-1 + 7) % 7 = 6, Sunday.
    const int32_t i = ((index % 7) + 7) % 7;
    if (inEnglish)
        return kEnglishDays[i];
    return GetLocaleStr(kLocaleDayName1 + i, kEnglishDays[i]);
}

std::string TdateMan::MonthName(int32_t index) const {
    // Months count from 0 and do not wrap as days do; an index outside the year gives an empty
    // name.
    if (index < 0 || index > 11)
        return {};
    if (inEnglish)
        return kEnglishMonths[index];
    return GetLocaleStr(kLocaleMonthName1 + index, kEnglishMonths[index]);
}

int32_t TdateMan::MonthIndex(const std::string& text) const {
    // A text of one or two characters is taken as a month number, so "7" gives 6. Its range is not
    // checked here; strToDate leaves that to tryEncodeDate.
    if (plat::cpLength(text) < 3) {
        int32_t v = 0;
        if (!Tos::StrToInt(text, v))
            throw std::invalid_argument("'" + text + "' is not a valid integer");
        return v - 1;
    }
    // Only the first three letters count, so "Sept" and "September" both give 8. An unknown name
    // gives -1.
    const std::string key = plat::asciiLower(plat::cpSubstr(text, 0, 3));
    for (int32_t i = 0; i < 12; ++i)
        if (key == kMonthKeys[i])
            return i;
    return -1;
}

// Unlike MonthIndex this counts from 1 and compares with the names MonthName gives, so the answer
// depends on `inEnglish` and the user's locale.
int32_t TdateMan::StrToMonthNumber(const std::string& text) const {
    const std::string key = lowerFirst3(text);
    for (int32_t i = 0; i < 12; ++i)
        if (key == lowerFirst3(MonthName(i)))
            return i + 1;
    return -1;
}

// ---- calendar ----

int32_t TdateMan::DaysInMonth(int32_t year, int32_t month) const {
    if (month < 1 || month > 12)
        throw std::out_of_range("month " + std::to_string(month) + " is not 1 to 12");
    const auto m = static_cast<std::size_t>(month - 1);
    // The table holds February without its leap day, which is added here, and only for years from
    // 0 on.
    return DaysInYear[m] + ((month == 2 && year >= 0 && dd::isLeapYear(year)) ? 1 : 0);
}

int32_t TdateMan::dayOfyear(int32_t year, int32_t month, int32_t day) const {
    int32_t result = day;
    // For 1 March 2024 this adds 31 and 29 to the day 1 and gives 61.
    for (int32_t m = 1; m < month; ++m)
        result += DaysInMonth(year, m);
    return result;
}

void TdateMan::reverseDayOfYear(int32_t dayOfYear, int32_t year, int32_t& month,
                                int32_t& day) const {
    month = 1;
    int32_t rest = dayOfYear;
    // Undoes dayOfyear: 61 in 2024 loses 31, then 29, and ends as 1 March. Stopping at December
    // keeps month 13, for which DaysInMonth throws, out of the loop; a number beyond the year's
    // end stays as a large December day.
    while (month < 12 && rest > DaysInMonth(year, month)) {
        rest -= DaysInMonth(year, month);
        ++month;
    }
    day = rest;
}

int32_t TdateMan::dayOfWeek(int32_t year, int32_t month, int32_t day) const {
    // Taking 11 h keeps the sum below the half at which rounding would move to the next day. For 1
    // January 2000 the remainder is about 6.46, which rounds to 6, Saturday; 0 is Sunday.
    const double v = (getJulianDate(year, month, day, 11) + 1.5) / 7;
    const int32_t r = plat::round32(plat::frac(v) * 7);
    return r == 7 ? 0 : r;
}

int32_t TdateMan::dayOfWeekDt(double dt) const {
    int32_t dayOfMonth = 0;
    return dayOfWeekDt(dt, dayOfMonth);
}

int32_t TdateMan::dayOfWeekDt(double dt, int32_t& dayOfMonth) const {
    int32_t y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    DecodeDateTime(dt, y, m, d, h, mi, s);
    dayOfMonth = d;
    return dayOfWeek(y, m, d);
}

int32_t TdateMan::weekOfYear(int32_t year, int32_t month, int32_t day) const {
    // Weekdays counted from Monday = 1 to Sunday = 7.
    const auto isoDay = [this](int32_t y, int32_t m, int32_t d) {
        const int32_t w = dayOfWeek(y, m, d);
        return w == 0 ? 7 : w;
    };
    // A year has 53 weeks when it begins on a Thursday, or on a Wednesday in a leap year.
    const auto weeksIn = [&](int32_t y) {
        const int32_t first = isoDay(y, 1, 1);
        return (first == 4 || (first == 3 && DaysInMonth(y, 2) == 29)) ? 53 : 52;
    };
    // The ISO week number, in which weeks start on Monday and week 1 holds the year's first
    // Thursday. Friday, 1 January 2021 gives (1 - 5 + 10) / 7 = 0, so it belongs to the last week
    // of 2020, number 53.
    const int32_t week = (dayOfyear(year, month, day) - isoDay(year, month, day) + 10) / 7;
    // The year before 1 is -1, as there is no year 0.
    if (week < 1)
        return weeksIn(year == 1 ? -1 : year - 1);
    // Monday, 30 December 2024 gives (365 - 1 + 10) / 7 = 53, but 2024 has 52 weeks, so the day
    // falls in week 1 of 2025.
    if (week > weeksIn(year))
        return 1;
    return week;
}

int32_t TdateMan::minuteDt(double dt) const {
    int32_t h = 0, mi = 0, s = 0, ms = 0;
    DecodeTimeDT(dt, h, mi, s, ms);
    return mi;
}

bool TdateMan::wholeday(const TlongTime& t) const {
    return t.hour == 0 && t.minute == 0 && t.second == 0 && t.millisecond == 0;
}

bool TdateMan::WholeDay(double julian) const {
    if (!std::isfinite(julian))
        return false;
    // A Julian day starts at noon; the added half puts midnight at fraction 0. Half a second on
    // either side is accepted, since a fraction of a day is seldom exact in a double.
    const double t = julian + 0.5;
    const double seconds = (t - std::floor(t)) * 86400;
    return seconds < 0.5 || seconds > 86400 - 0.5;
}

// ---- Julian days ----

// Days from noon of 1 January 4713 BC. Dates before 15 October 1582 are read in the Julian
// calendar, later ones in the Gregorian; 1 BC is year -1 and counts as the formula's year 0.
double TdateMan::getJulianDate(int32_t year, int32_t month, double day, double hours) const {
    // 4 October 1582 is followed by 15 October. The dates between them do not exist and are read
    // as Julian ones.
    const bool gregorian =
        year > 1582 || (year == 1582 && (month > 10 || (month == 10 && day >= 15)));
    double y = year;
    double m = month;
    double d = day;
    if (year < 0)
        y += 1;
    // Month 0 with day 0 stands for 31 December of the year before: the step below turns month 0
    // into month 12 of the previous year.
    if (month == 0 && day == 0)
        d = 31;
    // January and February count as months 13 and 14 of the previous year, which puts the leap day
    // at the end of the counted year.
    if (m < 3) {
        m += 12;
        y -= 1;
    }
    // Truncation goes towards zero, so negative years need the extra 0.75 to count their leap
    // days: year -1 gives -366 and not -365.
    const double c = y >= 0 ? std::trunc(365.25 * y) : std::trunc(365.25 * y - 0.75);
    // The days of the months before this one, plus a constant offset. The 0.0001 beyond 30.6 keeps
    // exact products from truncating one too low: 30.6 * 5 is 153, which a double might hold as
    // slightly less.
    const double e = std::trunc(30.6001 * (m + 1));
    double b = 0;
    if (gregorian) {
        // Takes out the century leap days the Gregorian calendar omits. Noon of 1 January 2000 has
        // y = 1999, so a = 19 and b = -13, and the sum below is -13 + 730134 + 428 + 1 + 1720994.5
        // + 0.5 = 2451545.
        const double a = std::trunc(y / 100);
        b = 2 - a + std::trunc(a / 4);
    }
    const double result = b + c + e + d + 1720994.5 + hours / 24;
    return std::isfinite(result) ? result : 0;
}

void TdateMan::DayFromJulian(double julian, int32_t& year, int32_t& month, int32_t& day,
                             double& hours) const {
    // A value no calendar part can hold is read as Julian day 0.
    if (!std::isfinite(julian) || std::fabs(julian) > kJulianLimit)
        julian = 0;
    // The reverse of getJulianDate. The half moves the start of the day from noon to midnight, so
    // `z` numbers the civil day and `f` is the time within it.
    const double j = julian + 0.5;
    const double z = std::trunc(j);
    const double f = j - z;
    double a = z;
    // 2299160 is the number of 4 October 1582; later days get back the leap days the Gregorian
    // calendar left out, so that the rest can work as for a Julian date.
    if (z > 2299160) {
        const double alpha = std::trunc((z - 1867216.25) / 36524.25);
        a = z + 1 + alpha - std::trunc(alpha / 4);
    }
    const double b = a + 1524;
    const double c = std::trunc((b - 122.1) / 365.25);
    const double d = std::trunc(c * 365.25);
    const double e = std::trunc((b - d) / 30.6001);
    // For 2451545 the steps give b - d = 429 and e = 14, so this is 429 + 0.5 - 428 = 1.5: day 1
    // at 12 hours.
    const double dayWithFraction = (b - d) + f - std::trunc(e * 30.6001);
    hours = plat::frac(dayWithFraction) * 24;
    day = static_cast<int32_t>(std::trunc(dayWithFraction));
    // `e` runs from 4 for March to 15 for February; 14 and 15 are January and February, which the
    // next line puts in the following year.
    month = static_cast<int32_t>(e < 13.5 ? e - 1 : e - 13);
    year = static_cast<int32_t>(month <= 2 ? c - 4715 : c - 4716);
    // The formula's year 0 is 1 BC, written as -1, which matches the shift in getJulianDate.
    if (year <= 0)
        year -= 1;
}

double TdateMan::EncodeJulian(int32_t year, int32_t month, int32_t day, int32_t hour,
                              int32_t minute, int32_t second) const {
    return getJulianDate(year, month, day, hour + minute / 60.0 + second / 3600.0);
}

double TdateMan::EncodeJulian(int32_t year, int32_t month, int32_t day, double hours) const {
    return getJulianDate(year, month, day, hours);
}

double TdateMan::EncodeJulian() const {
    return getJulianDate(fyear, fmonth, fday, fhour + fmin / 60.0 + fsec / 3600.0);
}

void TdateMan::DecodeJulian(double julian, int32_t& year, int32_t& month, int32_t& day,
                            int32_t& hour, int32_t& minute, int32_t& second) {
    double hours = 0;
    DayFromJulian(julian, year, month, day, hours);
    hour = plat::trunc32(hours);
    const double minutes = plat::frac(hours) * 60;
    minute = plat::trunc32(minutes);
    // Rounding can give 60 seconds, for which the carries below are needed: 23:59:59.7 becomes
    // 00:00:00 of the next day.
    second = plat::round32(plat::frac(minutes) * 60);
    if (second >= 60) {
        second -= 60;
        ++minute;
    }
    if (minute >= 60) {
        minute -= 60;
        ++hour;
    }
    if (hour >= 24) {
        hour -= 24;
        // The next day through the Julian day, so that the carry follows the calendar the date
        // is in: 4 October 1582 is followed by 15 October.
        double h = 0;
        DayFromJulian(getJulianDate(year, month, day, 12) + 1, year, month, day, h);
    }
    // The milliseconds are set to 0 because the rounding above has already taken them in.
    setParts(year, month, day, hour, minute, second, 0);
}

// Unlike the other overloads this one keeps the fraction of a second and leaves the stored parts
// alone. A day that tryEncodeDate refuses gives the default date.
void TdateMan::DecodeJulian(double julian, double& dt) {
    int32_t y = 0, m = 0, d = 0;
    double hours = 0;
    DayFromJulian(julian, y, m, d, hours);
    double date = 0;
    dt = dd::tryEncodeDate(y, m, d, date) ? dd::combine(date, hours / 24) : defaultdate;
}

void TdateMan::DecodeJulian(double julian) {
    int32_t y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    DecodeJulian(julian, y, m, d, h, mi, s);
}

double TdateMan::DateTimeToJulian(double dt) {
    dd::TdtParts p;
    // A value that cannot be decoded counts as midnight of 1 December 2010.
    if (!dd::tryDecode(dt, p))
        p = dd::TdtParts{2010, 12, 1, 0, 0, 0, 0, 0};
    // The stored parts lose the milliseconds, while the Julian day returned includes them.
    setParts(p.year, p.month, p.day, p.hour, p.minute, p.second, 0);
    return getJulianDate(p.year, p.month, p.day,
                         p.hour + p.minute / 60.0 + p.second / 3600.0 + p.milli / 3600000.0);
}

double TdateMan::DateTimeFromJulian(double julian) const {
    const double r = julian - kJulianOf18991230;
    // 2451545 gives 36526.5, noon of 1 January 2000. Moments before 30 December 1899 all give 0.
    return r < 0 ? 0 : r;
}

double TdateMan::NowJD() {
    return DateTimeToJulian(getgmtDt());
}

// ---- date-time values ----

double TdateMan::EncodeDateTime(int32_t year, int32_t month, int32_t day, int32_t hour,
                                int32_t minute, int32_t second) const {
    double date = 0;
    double time = 0;
    if (!dd::tryEncodeDate(year, month, day, date) ||
        !dd::tryEncodeTime(hour, minute, second, 0, time))
        return defaultdate;
    return dd::combine(date, time);
}

double TdateMan::EncodeDateTime(int32_t year, int32_t month, int32_t day, double hours) const {
    double date = 0;
    if (!dd::tryEncodeDate(year, month, day, date))
        return defaultdate;
    // `hours` is not checked here, unlike the separate time parts of the overload above.
    return dd::combine(date, hours / 24);
}

double TdateMan::EncodeDateTime() const {
    return EncodeDateTime(fyear, fmonth, fday, fhour, fmin, fsec);
}

void TdateMan::DecodeDateTime(double dt, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                              int32_t& minute, int32_t& second, int32_t& milli) const {
    dd::TdtParts p;
    if (!dd::tryDecode(dt, p))
        p = dd::TdtParts{2010, 12, 1, 0, 0, 0, 0, 0};
    year = p.year;
    month = p.month;
    day = p.day;
    hour = p.hour;
    minute = p.minute;
    second = p.second;
    milli = p.milli;
}

void TdateMan::DecodeDateTime(double dt, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                              int32_t& minute, int32_t& second) const {
    int32_t milli = 0;
    DecodeDateTime(dt, year, month, day, hour, minute, second, milli);
}

void TdateMan::DecodeDateTime(double dt) {
    // Writes the stored parts directly and leaves `fmilli` at its earlier value.
    DecodeDateTime(dt, fyear, fmonth, fday, fhour, fmin, fsec);
}

void TdateMan::DecodeTimeDT(double dt, int32_t& hour, int32_t& minute, int32_t& second,
                            int32_t& milli) const {
    dd::TdtParts p;
    // Falls back to zero parts, so a bad value reads as midnight.
    if (!dd::tryDecode(dt, p))
        p = dd::TdtParts{};
    hour = p.hour;
    minute = p.minute;
    second = p.second;
    milli = p.milli;
}

// ---- display texts ----

std::string TdateMan::dateText(int32_t year, int32_t month, int32_t day, bool shortMonth) const {
    std::string name = MonthName(month - 1);
    // Names of up to four letters stay whole, so "June" and "July" are kept while "March" becomes
    // "Mar".
    if (shortMonth && plat::cpLength(name) > 4)
        name = plat::cpSubstr(name, 0, 3);
    return std::to_string(day) + " " + name + " " + std::to_string(year);
}

std::string TdateMan::LongDateStr(int32_t year, int32_t month, int32_t day) const {
    return dateText(year, month, day, false);
}

std::string TdateMan::LongDateStr(double julian) {
    // An exact comparison, so the constant must arrive unchanged. Both special values return
    // before DecodeJulian and leave the stored parts as they were.
    if (julian == kAlways)
        return "Always";
    if (julian == kForever)
        return "Forever";
    DecodeJulian(julian);
    return LongDateStr(fyear, fmonth, fday);
}

std::string TdateMan::shortDateStr(int32_t year, int32_t month, int32_t day) const {
    return dateText(year, month, day, true);
}

std::string TdateMan::LongDateTimestr(int32_t year, int32_t month, int32_t day, int32_t hour,
                                      int32_t minute) const {
    return LongDateStr(year, month, day) + " " + TimeStr(hour, minute);
}

std::string TdateMan::LongDateTimestr(int32_t year, int32_t month, int32_t day, int32_t hour,
                                      int32_t minute, int32_t second) const {
    return LongDateStr(year, month, day) + " " + TimeStr(hour, minute, second);
}

std::string TdateMan::LongDateTimestr(double julian) {
    if (julian == kAlways || julian == kForever)
        return LongDateStr(julian);
    DecodeJulian(julian);
    return LongDateTimestr(fyear, fmonth, fday, fhour, fmin, fsec);
}

std::string TdateMan::LongDateTimestrDT(double dt, bool withSeconds) const {
    int32_t y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    DecodeDateTime(dt, y, m, d, h, mi, s);
    return withSeconds ? LongDateTimestr(y, m, d, h, mi, s) : LongDateTimestr(y, m, d, h, mi);
}

std::string TdateMan::LongDateTimestrDT(double dt) const {
    return LongDateTimestrDT(dt, true);
}

std::string TdateMan::LongDateStrDT(double dt) const {
    int32_t y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    DecodeDateTime(dt, y, m, d, h, mi, s);
    return LongDateStr(y, m, d);
}

std::string TdateMan::shortDateStrDT(double dt) const {
    int32_t y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    DecodeDateTime(dt, y, m, d, h, mi, s);
    return shortDateStr(y, m, d);
}

std::string TdateMan::TimeStr(int32_t hour, int32_t minute, int32_t second, int32_t milli) const {
    // The a.m./p.m. form has no place for milliseconds, so they are dropped.
    if (useAmPm)
        return TimeStrAMPM(hour, minute, second);
    return hms(hour, minute, second) + "." + str3(milli);
}

std::string TdateMan::TimeStr(int32_t hour, int32_t minute, int32_t second) const {
    if (useAmPm)
        return TimeStrAMPM(hour, minute, second);
    return hms(hour, minute, second);
}

std::string TdateMan::TimeStr(int32_t hour, int32_t minute) const {
    if (useAmPm)
        return TimeStrAMPM(hour, minute);
    return str2(hour) + ":" + str2(minute);
}

std::string TdateMan::TimeStr(double julian) {
    DecodeJulian(julian);
    return TimeStr(fhour, fmin, fsec);
}

std::string TdateMan::TimeStrAMPM(int32_t hour, int32_t minute) const {
    if (hour < 12) {
        if (hour == 0 && minute == 0)
            return "12 midnight";
        // Hour 0 is shown as 12: 0:05 gives "12:05 a.m.", 12:05 gives "12:05 p.m." and 13:05 gives
        // "1:05 p.m.".
        return std::to_string(hour == 0 ? 12 : hour) + ":" + str2(minute) + " a.m.";
    }
    if (hour == 12 && minute == 0)
        return "12 Noon";
    return std::to_string(hour > 12 ? hour - 12 : hour) + ":" + str2(minute) + " p.m.";
}

std::string TdateMan::TimeStrAMPM(int32_t hour, int32_t minute, int32_t second) const {
    if (hour < 12) {
        // The words are used only for the exact second; 0:00:05 gives "12:00:05 a.m.".
        if (hour == 0 && minute == 0 && second == 0)
            return "12 midnight";
        return std::to_string(hour == 0 ? 12 : hour) + ":" + str2(minute) + ":" + str2(second) +
               " a.m.";
    }
    if (hour == 12 && minute == 0 && second == 0)
        return "12 Noon";
    return std::to_string(hour > 12 ? hour - 12 : hour) + ":" + str2(minute) + ":" + str2(second) +
           " p.m.";
}

void TdateMan::roundedTime(double dt, int32_t& hour, int32_t& minute, int32_t& second) const {
    int32_t milli = 0;
    DecodeTimeDT(dt, hour, minute, second, milli);
    // 59 seconds and 600 milliseconds round to 60, which is carried upwards. No date is involved,
    // so 23:59:59.6 wraps to 00:00:00.
    second = plat::round32(second + milli / 1000.0);
    if (second >= 60) {
        second -= 60;
        if (++minute >= 60) {
            minute -= 60;
            if (++hour >= 24)
                hour -= 24;
        }
    }
}

std::string TdateMan::TimeStrDT(double dt, bool withSeconds, bool withMilli) const {
    int32_t h = 0, mi = 0, s = 0, ms = 0;
    // `withMilli` wins over `withSeconds`. Seconds as the last unit are rounded, but minutes are
    // cut off: 12:59:59.7 gives 13:00:00 with seconds and 12:59 without.
    if (withMilli) {
        DecodeTimeDT(dt, h, mi, s, ms);
        return TimeStr(h, mi, s, ms);
    }
    if (withSeconds) {
        roundedTime(dt, h, mi, s);
        return TimeStr(h, mi, s);
    }
    DecodeTimeDT(dt, h, mi, s, ms);
    return TimeStr(h, mi);
}

std::string TdateMan::TimeStrDT(double dt, bool withSeconds) const {
    return TimeStrDT(dt, withSeconds, false);
}

std::string TdateMan::TimeStrDT(double dt) const {
    int32_t h = 0, mi = 0, s = 0, ms = 0;
    // Seconds are cut off here, so the result can be one second behind TimeStrDT(dt, true).
    DecodeTimeDT(dt, h, mi, s, ms);
    return TimeStr(h, mi, s);
}

std::string TdateMan::TimeStrDTampm(double dt, bool withSeconds) const {
    int32_t h = 0, mi = 0, s = 0, ms = 0;
    if (withSeconds) {
        roundedTime(dt, h, mi, s);
        return TimeStrAMPM(h, mi, s);
    }
    DecodeTimeDT(dt, h, mi, s, ms);
    return TimeStrAMPM(h, mi);
}

std::string TdateMan::TimeStrDTampm(double dt) const {
    int32_t h = 0, mi = 0, s = 0, ms = 0;
    DecodeTimeDT(dt, h, mi, s, ms);
    return TimeStrAMPM(h, mi, s);
}

std::string TdateMan::str2(int32_t value) {
    std::string t = std::to_string(value);
    // Only a single character is padded; a negative value such as -5 already has two and stays as
    // it is.
    return t.size() == 1 ? "0" + t : t;
}

std::string TdateMan::str3(int32_t value) {
    std::string t = std::to_string(value);
    while (t.size() < 3)
        t.insert(0, 1, '0');
    return t;
}

// ---- SQL-style texts ----

std::string TdateMan::SQLtimestamp(int32_t year, int32_t month, int32_t day, int32_t hour,
                                   int32_t minute, int32_t second) const {
    return ymd(year, month, day) + " " + hms(hour, minute, second);
}

std::string TdateMan::SQLtimestamp(double julian) {
    DecodeJulian(julian);
    return SQLtimestamp(fyear, fmonth, fday, fhour, fmin, fsec);
}

std::string TdateMan::SQLtimestamp() {
    return SQLtimestampDT(getLocalTime());
}

std::string TdateMan::SQLtimestamp2(double julian) {
    // The special values give their words; other Julian days give the plain stamp.
    if (julian == kAlways || julian == kForever)
        return LongDateStr(julian);
    return SQLtimestamp(julian);
}

std::string TdateMan::SQLdatestamp() {
    return SQLdatestampDT(getLocalTime());
}

std::string TdateMan::SQLdatestamp(double julian) {
    DecodeJulian(julian);
    return ymd(fyear, fmonth, fday);
}

std::string TdateMan::SQLdatestamp2(double julian) {
    if (julian == kAlways || julian == kForever)
        return LongDateStr(julian);
    return SQLdatestamp(julian);
}

std::string TdateMan::SQLtimestampDT(double dt) const {
    return SQLtimestampDT(dt, false);
}

std::string TdateMan::SQLtimestampDT(double dt, bool withMilli) const {
    int32_t y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDateTime(dt, y, m, d, h, mi, s, ms);
    std::string r = SQLtimestamp(y, m, d, h, mi, s);
    if (withMilli)
        r += "." + str3(ms);
    return r;
}

std::string TdateMan::SQLtimeOnlyStampDT(double dt, bool withMilli) const {
    int32_t h = 0, mi = 0, s = 0, ms = 0;
    DecodeTimeDT(dt, h, mi, s, ms);
    std::string r = hms(h, mi, s);
    if (withMilli)
        r += "." + str3(ms);
    return r;
}

std::string TdateMan::SQLdatestampDT(double dt) const {
    dd::TdtParts p;
    // A bad value is named in the text here, whereas SQLtimestampDT shows 1 December 2010 for it.
    if (!dd::tryDecode(dt, p))
        return "invalid date";
    return ymd(p.year, p.month, p.day);
}

std::string TdateMan::SQLfriendly(const std::string& stamp) {
    // This stamp is what SQLtimestamp gives for Julian day 0.
    if (stamp == "-4713-01-01 12:00:00")
        return LongDateStr(kAlways);
    std::string t = stamp;
    // A time of midnight is dropped, so "2024-05-06 00:00:00" becomes "2024-05-06". This comes
    // before the comparison with "9999-01-01", which therefore matches with or without that time.
    if (t.find("00:00:00") != std::string::npos) {
        const std::size_t blank = t.find(' ');
        if (blank != std::string::npos)
            t.resize(blank);
    }
    if (t == "9999-01-01")
        return LongDateStr(kForever);
    return t;
}

double TdateMan::SQLtime(const std::string& text) {
    // Start values for parts the text leaves out: a date alone means midnight. `fmilli` is passed
    // back to itself and so stays unchanged.
    setParts(0, 1, 1, 0, 0, 0, fmilli);
    if (text.empty() || text == "always")
        return 0;
    int32_t* const parts[6] = {&fyear, &fmonth, &fday, &fhour, &fmin, &fsec};
    // "2024-05-06" gives 2460436.5 in the end, which SQLtimeDT turns into the date value 45418.
    readSqlParts(text, parts);
    return EncodeJulian();
}

double TdateMan::SQLtimeDT(const std::string& text) {
    const double j = SQLtime(text);
    return j == 0 ? 0 : DateTimeFromJulian(j);
}

void TdateMan::SQLdate(const std::string& text, int32_t& year, int32_t& month, int32_t& day,
                       int32_t& hour, int32_t& minute, int32_t& second) const {
    year = 0;
    month = 1;
    day = 1;
    hour = 0;
    minute = 0;
    second = 0;
    if (text.empty() || text == "always") {
        // Years -9999 and 9999 mark the two special words; the other parts stay at 1 January,
        // 0:00.
        year = -9999;
        return;
    }
    if (text == "forever") {
        year = 9999;
        return;
    }
    int32_t* const parts[6] = {&year, &month, &day, &hour, &minute, &second};
    readSqlParts(text, parts);
}

void TdateMan::SQLdate(const std::string& text, double& dt) const {
    int32_t y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
    SQLdate(text, y, m, d, h, mi, s);
    dt = EncodeDateTime(y, m, d, h, mi, s);
}

bool TdateMan::strToDate(const std::string& text, double& dt) const {
    int32_t y = 0, m = 0, d = 0;
    const std::size_t n = text.size();
    const auto num = [&](std::size_t at, std::size_t len, int32_t& v) {
        return Tos::StrToInt(std::string_view(text).substr(at, len), v);
    };
    bool ok = false;
    // Eight characters are read as year, month and day without separators, as in "20240506"; the
    // forms with separators need at least nine.
    if (n == 8) {
        ok = num(0, 4, y) && num(4, 2, m) && num(6, 2, d);
    } else if (n > 8 && text[4] == ' ') {
        // For "2024 May 16" the token is "May" and the rest "16". A number works as the month too:
        // "05" gives 4 from MonthIndex and 5 here.
        std::string rest = text.substr(5);
        const std::string token = takeUpTo(rest, ' ');
        // MonthIndex throws for a short token that is no number; the caller gets false instead.
        try {
            m = MonthIndex(token) + 1;
        } catch (const std::invalid_argument&) {
            return false;
        }
        ok = num(0, 4, y) && Tos::StrToInt(rest, d);
    } else if (n > 8 && text[4] == '-') {
        // Only the first ten characters count, so a time after the date is ignored.
        ok = num(0, 4, y) && num(5, 2, m) && num(8, 2, d);
    }
    // A date that does not exist is refused, not replaced by the default date.
    double date = 0;
    if (!ok || !dd::tryEncodeDate(y, m, d, date))
        return false;
    // `dt` is written only on success; after a false result it holds what the caller put there.
    dt = date;
    return true;
}

} // namespace qv
