#pragma once

#include "foundation/TSystemTime.h"
#include "platform/base/TObject.h"
#include "platform/sys/TStringList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace qv {

using plat::TObject;
using plat::TStringList;

class TlongTime;
class Ttz;
class Tzodiac;

// The program's date manager (global `dateman`): calendar arithmetic, Julian days, the display
// and SQL text forms of dates and times and their reading, the clock, time zones, daylight
// saving, the seasons and the zodiac.
//
// Three representations meet here:
// - a date-time value: days from 30 December 1899 at midnight (proleptic Gregorian, years 1 to
//   9999), the fraction being the time of day;
// - a Julian day: days from noon of 1 January 4713 BC, in the Julian calendar up to 4 October
//   1582 and the Gregorian calendar from 15 October 1582, the next day;
// - separate parts; years before year 1 are negative with no year zero (-1 is 1 BC).
// Julian day 0 stands for "always" and 5373119.5 (1 January 9999) for "forever".
//
// The fields fyear to fmilli are a scratch area that every decoding call overwrites: main thread
// only.
class TdateMan : public TObject {
public:
    QV_CLASS_NAMES(TdateMan, "r_date")

    static constexpr double kAlways = 0;
    static constexpr double kForever = 5373119.5;
    static constexpr std::array<int32_t, 12> DaysInYear = {31, 28, 31, 30, 31, 30,
                                                           31, 31, 30, 31, 30, 31};

    // Reads the time zones and the computer's zone, sets the default date (1 December 2010),
    // creates the local long time and the zodiac.
    TdateMan();
    ~TdateMan() override;
    TdateMan(const TdateMan&) = delete;
    TdateMan& operator=(const TdateMan&) = delete;

    std::unique_ptr<TStringList> ftimezones; // lines: Windows zone ids, objects: Ttz
    std::string fTZname;
    std::string fTZdayname;
    std::unique_ptr<TStringList> fzodiac; // lines: sign names, objects: Tzodiac
    double defaultdate = 0;
    std::unique_ptr<TlongTime> flocal;
    bool useAmPm = false;
    bool inEnglish = false;
    int32_t lastDaylightBias = 0;
    int32_t fyear = 0;
    int32_t fmonth = 0;
    int32_t fday = 0;
    int32_t fhour = 0;
    int32_t fmin = 0;
    int32_t fsec = 0;
    int32_t fmilli = 0;

    // ---- names ----
    // The user locale's text of a Windows locale item (42 to 48: day names from Monday, 56 to
    // 67: month names from January); `def` for other items, for no text, and for a text longer
    // than 40 characters.
    [[nodiscard]] std::string GetLocaleStr(int32_t item, const std::string& def) const;
    // 0 is Monday; any index is brought into 0 to 6.
    [[nodiscard]] std::string DayName(int32_t index) const;
    // 0 is January; empty outside 0 to 11.
    [[nodiscard]] std::string MonthName(int32_t index) const;
    // 0 to 11 from an English month name's first three letters, or a number of one or two
    // characters minus 1 (not limited to 0 to 11); -1 for other texts of three or more
    // characters. Throws std::invalid_argument for a shorter text that is no whole number.
    [[nodiscard]] int32_t MonthIndex(const std::string& text) const;
    // 1 to 12 by the first three letters of MonthName, or -1.
    [[nodiscard]] int32_t StrToMonthNumber(const std::string& text) const;

    // ---- calendar ----
    // Leap years by the Gregorian rule for years 0 and above, never for negative years. Throws
    // std::out_of_range for a month outside 1 to 12.
    [[nodiscard]] int32_t DaysInMonth(int32_t year, int32_t month) const;
    [[nodiscard]] int32_t dayOfyear(int32_t year, int32_t month, int32_t day) const;
    void reverseDayOfYear(int32_t dayOfYear, int32_t year, int32_t& month, int32_t& day) const;
    // 0 = Sunday to 6 = Saturday (DayName counts from Monday).
    [[nodiscard]] int32_t dayOfWeek(int32_t year, int32_t month, int32_t day) const;
    [[nodiscard]] int32_t dayOfWeekDt(double dt) const;
    [[nodiscard]] int32_t dayOfWeekDt(double dt, int32_t& dayOfMonth) const;
    // The ISO 8601 week: weeks begin on Monday and week 1 holds the year's first Thursday, so
    // the first days of January may belong to the last week (52 or 53) of the year before and
    // the last days of December to week 1 of the next year.
    [[nodiscard]] int32_t weekOfYear(int32_t year, int32_t month, int32_t day) const;
    [[nodiscard]] int32_t minuteDt(double dt) const;
    [[nodiscard]] bool wholeday(const TlongTime& t) const;
    // True when the moment lies within half a second of midnight.
    [[nodiscard]] bool WholeDay(double julian) const;

    // ---- Julian days ----
    [[nodiscard]] double getJulianDate(int32_t year, int32_t month, double day, double hours) const;
    void DayFromJulian(double julian, int32_t& year, int32_t& month, int32_t& day,
                       double& hours) const;
    [[nodiscard]] double EncodeJulian(int32_t year, int32_t month, int32_t day, int32_t hour,
                                      int32_t minute, int32_t second) const;
    [[nodiscard]] double EncodeJulian(int32_t year, int32_t month, int32_t day, double hours) const;
    [[nodiscard]] double EncodeJulian() const;
    // To whole seconds, rounded, with the carry into minute, hour, day, month and year.
    void DecodeJulian(double julian, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                      int32_t& minute, int32_t& second);
    void DecodeJulian(double julian, double& dt);
    void DecodeJulian(double julian);
    [[nodiscard]] double DateTimeToJulian(double dt);
    [[nodiscard]] double DateTimeFromJulian(double julian) const;
    [[nodiscard]] double NowJD();

    // ---- date-time values ----
    [[nodiscard]] double EncodeDateTime(int32_t year, int32_t month, int32_t day, int32_t hour,
                                        int32_t minute, int32_t second) const;
    [[nodiscard]] double EncodeDateTime(int32_t year, int32_t month, int32_t day,
                                        double hours) const;
    [[nodiscard]] double EncodeDateTime() const;
    // A value that does not decode gives 1 December 2010 00:00:00.000.
    void DecodeDateTime(double dt, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                        int32_t& minute, int32_t& second, int32_t& milli) const;
    void DecodeDateTime(double dt, int32_t& year, int32_t& month, int32_t& day, int32_t& hour,
                        int32_t& minute, int32_t& second) const;
    void DecodeDateTime(double dt);
    void DecodeTimeDT(double dt, int32_t& hour, int32_t& minute, int32_t& second,
                      int32_t& milli) const;

    // ---- display texts ----
    [[nodiscard]] std::string LongDateStr(int32_t year, int32_t month, int32_t day) const;
    [[nodiscard]] std::string LongDateStr(double julian);
    [[nodiscard]] std::string shortDateStr(int32_t year, int32_t month, int32_t day) const;
    [[nodiscard]] std::string LongDateTimestr(int32_t year, int32_t month, int32_t day,
                                              int32_t hour, int32_t minute) const;
    [[nodiscard]] std::string LongDateTimestr(int32_t year, int32_t month, int32_t day,
                                              int32_t hour, int32_t minute, int32_t second) const;
    [[nodiscard]] std::string LongDateTimestr(double julian);
    [[nodiscard]] std::string LongDateTimestrDT(double dt, bool withSeconds) const;
    [[nodiscard]] std::string LongDateTimestrDT(double dt) const;
    [[nodiscard]] std::string LongDateStrDT(double dt) const;
    [[nodiscard]] std::string shortDateStrDT(double dt) const;
    [[nodiscard]] std::string TimeStr(int32_t hour, int32_t minute, int32_t second,
                                      int32_t milli) const;
    [[nodiscard]] std::string TimeStr(int32_t hour, int32_t minute, int32_t second) const;
    [[nodiscard]] std::string TimeStr(int32_t hour, int32_t minute) const;
    [[nodiscard]] std::string TimeStr(double julian);
    // "12 midnight", "12 Noon", else h:mm[:ss] " a.m." or " p.m.".
    [[nodiscard]] std::string TimeStrAMPM(int32_t hour, int32_t minute) const;
    [[nodiscard]] std::string TimeStrAMPM(int32_t hour, int32_t minute, int32_t second) const;
    // Seconds rounded to whole seconds carry into the minute and hour (23:59:59.6 shows as
    // 00:00:00); without seconds the minutes are not rounded.
    [[nodiscard]] std::string TimeStrDT(double dt, bool withSeconds, bool withMilli) const;
    [[nodiscard]] std::string TimeStrDT(double dt, bool withSeconds) const;
    // Seconds truncated.
    [[nodiscard]] std::string TimeStrDT(double dt) const;
    [[nodiscard]] std::string TimeStrDTampm(double dt, bool withSeconds) const;
    [[nodiscard]] std::string TimeStrDTampm(double dt) const;
    [[nodiscard]] static std::string str2(int32_t value);
    [[nodiscard]] static std::string str3(int32_t value);

    // ---- SQL-style texts: Y-mo-dd hh:mi:ss[.fff], whatever the locale ----
    [[nodiscard]] std::string SQLtimestamp(int32_t year, int32_t month, int32_t day, int32_t hour,
                                           int32_t minute, int32_t second) const;
    [[nodiscard]] std::string SQLtimestamp(double julian);
    [[nodiscard]] std::string SQLtimestamp(); // now, local time
    [[nodiscard]] std::string SQLtimestamp2(double julian);
    [[nodiscard]] std::string SQLdatestamp(); // today, local time
    [[nodiscard]] std::string SQLdatestamp(double julian);
    [[nodiscard]] std::string SQLdatestamp2(double julian);
    [[nodiscard]] std::string SQLtimestampDT(double dt) const;
    [[nodiscard]] std::string SQLtimestampDT(double dt, bool withMilli) const;
    [[nodiscard]] std::string SQLtimeOnlyStampDT(double dt, bool withMilli) const;
    [[nodiscard]] std::string SQLdatestampDT(double dt) const;
    [[nodiscard]] std::string SQLfriendly(const std::string& stamp);
    // Julian day of a timestamp text read as far as it goes (parts left out keep year 0,
    // month 1, day 1, 00:00:00); "" and "always" give 0.
    [[nodiscard]] double SQLtime(const std::string& text);
    [[nodiscard]] double SQLtimeDT(const std::string& text);
    // "" and "always" give year -9999, "forever" year 9999 (case-sensitive).
    void SQLdate(const std::string& text, int32_t& year, int32_t& month, int32_t& day,
                 int32_t& hour, int32_t& minute, int32_t& second) const;
    void SQLdate(const std::string& text, double& dt) const;
    // "20230707", "2023 Jul 7" (any month token MonthIndex reads) or "2023-07-07..." at
    // midnight; false for any other text and for a date that does not exist.
    [[nodiscard]] bool strToDate(const std::string& text, double& dt) const;

    // ---- clock and time zones (TdateMan_zones.cpp) ----
    [[nodiscard]] TSystemTime getgmt();
    [[nodiscard]] int32_t getyear() const;
    [[nodiscard]] double getgmtDt();
    void setgmtDt(double dt);
    [[nodiscard]] double getLocalTime();
    [[nodiscard]] TlongTime& getLocal();
    [[nodiscard]] double SysTimeToDateTime(const TSystemTime& st) const;
    [[nodiscard]] TSystemTime DateTimeToSysTime(double dt) const;
    [[nodiscard]] double SysTimeToLocalTime(const TSystemTime& utc) const;
    [[nodiscard]] double LocalTimeFromGMT(double utc) const;
    // A local time that occurs twice is read as the first; one skipped by a change to
    // daylight time is read with the offset before the change.
    [[nodiscard]] double GMTfromLocalTime(const std::string& zoneName, double local) const;
    [[nodiscard]] double LocalTimeFromIndex(int32_t zoneIndex, const TSystemTime& utc) const;
    [[nodiscard]] double localtimeFromName(const std::string& zoneName,
                                           const TSystemTime& utc) const;
    [[nodiscard]] double localtimeFromName(const std::string& zoneName, double utc) const;
    // The overload for a UTC Julian day.
    [[nodiscard]] double localtimeFromNameJ(const std::string& zoneName, double julian) const;
    [[nodiscard]] bool isDaylightSaving(const std::string& zoneName);
    [[nodiscard]] bool isDaylightSaving(const std::string& zoneName, const TSystemTime& utc);
    // A zone that keeps standard time all year is never in daylight time.
    [[nodiscard]] bool isDaylightSaving(const std::string& zoneName, const TSystemTime& utc,
                                        double& diffHours);
    [[nodiscard]] TTimeZoneInformation getTzi(const std::string& zoneName) const;
    // The zone record of that name (letter case ignored, lines without a record skipped), else
    // that of "GMT Standard Time", which always exists.
    [[nodiscard]] const Ttz& findZone(const std::string& zoneName) const;

    [[nodiscard]] double springEquiox(int32_t year) const;
    [[nodiscard]] double summerSolstice(int32_t year) const;
    [[nodiscard]] double autumnEquiox(int32_t year) const;
    [[nodiscard]] double winterSolstice(int32_t year) const;
    [[nodiscard]] const Tzodiac& getZodiac(int32_t number) const;
    [[nodiscard]] int32_t ZodiacFromDate(int32_t month, int32_t day) const;

    // Properties.
    [[nodiscard]] TTimeZoneInformation Tzi(const std::string& zoneName) const {
        return getTzi(zoneName);
    }
    [[nodiscard]] const Tzodiac& Zodiac(int32_t number) const { return getZodiac(number); }
    [[nodiscard]] double LocalTime() { return getLocalTime(); }
    [[nodiscard]] double GMT() { return getgmtDt(); }
    [[nodiscard]] TSystemTime gmtSystemTime() { return getgmt(); }
    [[nodiscard]] TlongTime& localNow() { return getLocal(); }
    [[nodiscard]] int32_t thisYear() const { return getyear(); }
    [[nodiscard]] TStringList& TimeZones() const { return *ftimezones; }
    [[nodiscard]] const std::string& TimeZone() const { return fTZname; }
    [[nodiscard]] const std::string& DaylightName() const { return fTZdayname; }

private:
    void loadTimeZones();
    void readCurrentZone();
    void makeZodiac();
    void setParts(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                  int32_t second, int32_t milli);
    [[nodiscard]] std::string localeDayName(int32_t index) const;
    [[nodiscard]] std::string dateText(int32_t year, int32_t month, int32_t day,
                                       bool shortMonth) const;
    // The time of a date-time value with seconds rounded to whole ones and carried.
    void roundedTime(double dt, int32_t& hour, int32_t& minute, int32_t& second) const;
};

} // namespace qv
