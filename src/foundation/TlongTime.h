#pragma once

#include "foundation/TSystemTime.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <string>

namespace qv {

// One date and time over a wider range of years than the date-time value (the Julian forms of
// the date manager, for years before 1 and after 9999), or one of three states that are not a
// date: always (earlier than every date), forever (later than every date) and undefined (no
// value). The calendar arithmetic is the date manager's (global `dateman`, which must exist).
//
// The timestamp text is "Y-mo-dd hh:mi:ss"; year -9999 stands for always and 9999 for forever,
// so a date in either of those years reads back as that state.
class TlongTime : public plat::TObject {
public:
    QV_CLASS_NAMES(TlongTime, "r_date")

    // The current UTC date and time.
    TlongTime();

    int32_t mode = 1; // 0 always, 1 a date, 2 forever
    bool fundefined = false;
    int32_t year = 0; // no year zero: -1 is 1 BC
    int32_t month = 1;
    int32_t day = 1;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t millisecond = 0; // kept, never shown nor used in arithmetic
    double timeZone = 0;     // hours by which the fields run ahead of the Julian day's time scale

    [[nodiscard]] bool getalways() const { return mode == 0; }
    void setAlways(bool value);
    [[nodiscard]] bool getforever() const { return mode == 2; }
    void setforever(bool value);
    [[nodiscard]] std::string getstamp() const;
    // "" makes the value undefined; "always", "forever" (any letter case) or a text beginning
    // "-9999" or "9999" set those states; any other text is read as a timestamp as far as it
    // goes.
    void setstamp(const std::string& text);
    [[nodiscard]] double getdt() const;
    void setdt(double dt);
    [[nodiscard]] double getj() const;
    void setj(double julian);

    // Properties.
    [[nodiscard]] bool always() const { return getalways(); }
    [[nodiscard]] bool forever() const { return getforever(); }
    [[nodiscard]] bool undefined() const { return fundefined; }
    void setUndefined(bool value) { fundefined = value; }
    [[nodiscard]] std::string timestamp() const { return getstamp(); }
    [[nodiscard]] double dateTime() const { return getdt(); }
    [[nodiscard]] double julian() const { return getj(); }

    [[nodiscard]] std::string LongDateTimeStr() const;
    [[nodiscard]] std::string LongDateStr() const;
    // Milliseconds 0; the day of the week is left as passed.
    void asSysTime(TSystemTime& st) const;
    // Copies everything but timeZone; nothing for an absent source.
    void assign(const TlongTime* source);
    // Chronological order: always before every date, forever after; dates by year, month,
    // day and time of day.
    [[nodiscard]] bool Greater(const TlongTime& a) const;
    [[nodiscard]] bool GreaterOrEqual(const TlongTime& a) const;
    // This value minus `a` in days; 9999 or -9999 where either is always or forever.
    [[nodiscard]] double DaysGreaterThan(const TlongTime& a) const;
    // Only for a date.
    void addTime(double days);
    // The day is cut to the length of the new month; the time does not change.
    void addMonth(int32_t months);
    [[nodiscard]] double timeInHours() const;

private:
    // Year, month, day, hour, minute, second compared: <0, 0, >0.
    [[nodiscard]] int compareFields(const TlongTime& a) const;
};

} // namespace qv
