/*
 * Checks a date manager that converts between calendar dates, Julian days, date-time values and
 * texts. Two kinds of double run through it and must not be mixed: Julian days, which start at
 * noon so that midnight ends in .5, and date-time values, which count days from midnight of 30
 * December 1899. Text calls with DT in their name take the second kind, their plain double
 * overloads the first. Decoding without output arguments leaves the parts in the manager's fields,
 * from which the encoders without arguments rebuild the value. The fixture asks for English names
 * so that texts do not depend on the machine's locale; one test turns that off on purpose.
 */
#include "FoundationFixture.h"
#include "PythonPeer.h"

#include "foundation/r_date.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace qv::test::TdateMan_test {
namespace {

class TdateManTest : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on with a
        // null dm.
        ASSERT_NE(dateman, nullptr);
        dm = dateman;
        dm->inEnglish = true;
    }
    // Uses the overload that rounds to whole seconds, so a carry shows up in the text.
    [[nodiscard]] std::string decoded(double julian) {
        int32_t y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0;
        dm->DecodeJulian(julian, y, m, d, h, mi, s);
        return dm->SQLtimestamp(y, m, d, h, mi, s);
    }
    TdateMan* dm = nullptr;
};

TEST_F(TdateManTest, ServicesObjectCreatesDateManagerAndFinalizationFreesIt) {
    EXPECT_DOUBLE_EQ(dm->defaultdate, 40513); // 1 December 2010
    EXPECT_FALSE(dm->useAmPm);
    EXPECT_NE(dm->flocal, nullptr);
    // From here dm holds the address of the freed manager, so the checks below go through dateman,
    // which the new Tos fills again.
    r_base::finalization();
    EXPECT_EQ(dateman, nullptr);
    os = new Tos(); // for the fixture's own finalization
    EXPECT_NE(dateman, nullptr);
}

TEST_F(TdateManTest, JulianDaysBothWays) {
    // Negative years are BC, and -1 is directly followed by 1. Those two rows differ by 366.25: a
    // leap year plus six hours. 4 and 15 October 1582 are neighbours, one apart, because the
    // calendar switch dropped the dates between them.
    struct Row {
        const char* name;
        int32_t y, m, d;
        double hours, julian;
    } rows[] = {
        {.name = "J2000 midnight", .y = 2000, .m = 1, .d = 1, .hours = 0, .julian = 2451544.5},
        {.name = "J2000 noon", .y = 2000, .m = 1, .d = 1, .hours = 12, .julian = 2451545.0},
        {.name = "day zero", .y = -4713, .m = 1, .d = 1, .hours = 12, .julian = 0},
        {.name = "forever", .y = 9999, .m = 1, .d = 1, .hours = 0, .julian = 5373119.5},
        {.name = "date-time zero", .y = 1899, .m = 12, .d = 30, .hours = 0, .julian = 2415018.5},
        {.name = "last Julian day", .y = 1582, .m = 10, .d = 4, .hours = 0, .julian = 2299159.5},
        {.name = "first Gregorian", .y = 1582, .m = 10, .d = 15, .hours = 0, .julian = 2299160.5},
        {.name = "1 BC (leap)", .y = -1, .m = 1, .d = 1, .hours = 0, .julian = 1721057.5},
        {.name = "1 AD", .y = 1, .m = 1, .d = 1, .hours = 6, .julian = 1721423.75},
    };
    for (const Row& r : rows) {
        EXPECT_DOUBLE_EQ(dm->getJulianDate(r.y, r.m, r.d, r.hours), r.julian) << r.name;
        int32_t y = 0, m = 0, d = 0;
        double hours = -1;
        dm->DayFromJulian(r.julian, y, m, d, hours);
        EXPECT_EQ(y, r.y) << r.name;
        EXPECT_EQ(m, r.m) << r.name;
        EXPECT_EQ(d, r.d) << r.name;
        // Near 2.4 million a double moves in steps of about 5e-10 day, some 40 microseconds, so
        // the hours need not come back exactly. The tolerance of 1e-6 hour is 3.6 milliseconds.
        EXPECT_NEAR(hours, r.hours, 1e-6) << r.name;
    }
    // Day 0 of month 0 is 31 December of the year before.
    EXPECT_DOUBLE_EQ(dm->getJulianDate(2001, 0, 0, 0), dm->getJulianDate(2000, 12, 31, 0));
}

TEST_F(TdateManTest, EveryDayRoundTripsAcrossTheCalendarSwitch) {
    // From 1 BC to 1600, days are consecutive and each decodes to the date that encodes it.
    double previous = dm->getJulianDate(-1, 1, 1, 0) - 1;
    // The start ends in .5 and adding 1 is exact at this size, so no error builds up over some
    // 584,000 days. The ASSERT forms stop at the first bad day instead of reporting each one after
    // it.
    for (double j = dm->getJulianDate(-1, 1, 1, 0); j < dm->getJulianDate(1600, 1, 1, 0); ++j) {
        int32_t y = 0, m = 0, d = 0;
        double hours = 0;
        dm->DayFromJulian(j, y, m, d, hours);
        ASSERT_DOUBLE_EQ(dm->getJulianDate(y, m, d, 0), j) << y << "-" << m << "-" << d;
        ASSERT_DOUBLE_EQ(j - previous, 1);
        ASSERT_FALSE(y == 1582 && m == 10 && d > 4 && d < 15) << "a day the switch skipped";
        previous = j;
    }
}

TEST_F(TdateManTest, DecodeJulianRoundsToSecondsAndCarries) {
    const double us = 1.0 / 86400e6;
    struct Row {
        const char* name;
        double julian;
        const char* expect;
    } rows[] = {
        {"year end", dm->getJulianDate(2024, 1, 1, 0) - 3 * us, "2024-01-01 00:00:00"},
        {"month end", dm->getJulianDate(2023, 3, 1, 0) - 3 * us, "2023-03-01 00:00:00"},
        {"leap day", dm->getJulianDate(2024, 2, 29, 0) - 3 * us, "2024-02-29 00:00:00"},
        {"calendar switch", dm->getJulianDate(1582, 10, 15, 0) - 3 * us, "1582-10-15 00:00:00"},
        {"minute", dm->getJulianDate(2023, 7, 7, 14 + 5 / 60.0 + 59.6 / 3600),
         "2023-07-07 14:06:00"},
        {"plain", dm->getJulianDate(2023, 7, 7, 14 + 5 / 60.0 + 9 / 3600.0), "2023-07-07 14:05:09"},
    };
    // The "minute" row holds 14:05:59.6. Its seconds round to 60, which must become 0 with the
    // minute raised to 6; without the carry the text would end in 05:60.
    for (const Row& r : rows)
        EXPECT_EQ(decoded(r.julian), r.expect) << r.name;
    // With no outputs given, the parts go to the fields that EncodeJulian() reads below.
    dm->DecodeJulian(dm->getJulianDate(2023, 7, 7, 14.5));
    EXPECT_EQ(dm->fyear, 2023);
    EXPECT_EQ(dm->fhour, 14);
    EXPECT_EQ(dm->fmin, 30);
    EXPECT_EQ(dm->fmilli, 0);
    EXPECT_DOUBLE_EQ(dm->EncodeJulian(), dm->getJulianDate(2023, 7, 7, 14.5));
}

// Gregorian dates from 1583 to 9999 against Python's datetime: the date-time value, the Julian
// day, the ISO week and the weekday.
TEST_F(TdateManTest, GregorianDatesAgreeWithPython) {
    // Steps of 997 days carry the 3000 dates from 1583 past the year 9700. The year ends of 2015
    // to 2031 are added because an ISO week there can belong to the neighbouring year. Python's
    // ordinal 1 is Julian day 1721425.5, hence the added 1721424.5, and % 7 turns its Sunday, 7,
    // into the 0 that dayOfWeek gives.
    const std::string script = R"(
import datetime
base = datetime.date(1899, 12, 30)
days = [datetime.date(1583, 1, 1) + datetime.timedelta(days=k * 997) for k in range(3000)]
days += [datetime.date(y, m, d) for y in range(2015, 2032) for (m, d) in
         ((1, 1), (1, 2), (1, 3), (1, 4), (12, 28), (12, 29), (12, 30), (12, 31))]
days += [datetime.date(9999, 12, 31), datetime.date(1900, 3, 1), datetime.date(2000, 2, 29)]
for x in days:
    if x.year > 9999:
        continue
    print(x.year, x.month, x.day, (x - base).days, x.toordinal() + 1721424.5,
          x.isocalendar()[1], x.isoweekday() % 7)
)";
    int status = -1;
    const std::string out = runPython(home->path(), script, "", status);
    ASSERT_EQ(status, 0) << out;
    std::istringstream in(out);
    int32_t y = 0, m = 0, d = 0, week = 0, weekday = 0;
    double serial = 0, julian = 0;
    int rows = 0;
    // Ends at the end of the output or at the first thing that is not a number, so the row count
    // is checked after the loop.
    while (in >> y >> m >> d >> serial >> julian >> week >> weekday) {
        ++rows;
        const std::string date =
            std::to_string(y) + "-" + std::to_string(m) + "-" + std::to_string(d);
        ASSERT_DOUBLE_EQ(dm->EncodeDateTime(y, m, d, 0, 0, 0), serial) << date;
        ASSERT_DOUBLE_EQ(dm->EncodeJulian(y, m, d, 0, 0, 0), julian) << date;
        // DateTimeFromJulian gives no negative values: a day before 30 December 1899 comes back as
        // 0.
        ASSERT_DOUBLE_EQ(dm->DateTimeFromJulian(julian), serial < 0 ? 0 : serial) << date;
        ASSERT_EQ(dm->weekOfYear(y, m, d), week) << date;
        ASSERT_EQ(dm->dayOfWeek(y, m, d), weekday) << date;
        // 18:00 of that day; before 30 December 1899 the time still counts forward.
        const double evening = serial < 0 ? serial - 0.75 : serial + 0.75;
        ASSERT_DOUBLE_EQ(dm->EncodeDateTime(y, m, d, 18, 0, 0), evening) << date;
        int32_t y2 = 0, m2 = 0, d2 = 0, h = 0, mi = 0, s = 0;
        dm->DecodeDateTime(evening, y2, m2, d2, h, mi, s);
        ASSERT_EQ(std::to_string(y2) + "-" + std::to_string(m2) + "-" + std::to_string(d2), date);
        ASSERT_EQ(h, 18);
        ASSERT_NEAR(dm->DateTimeToJulian(evening), julian + 0.75, 1e-6) << date;
    }
    // The script prints 3000 + 17 * 8 + 3 = 3139 rows. Without this check, empty output would pass
    // with nothing compared.
    EXPECT_GT(rows, 3000);
}

TEST_F(TdateManTest, DateTimeValuesAndTheirFallbacks) {
    // Impossible parts do not throw. They give defaultdate, itself a real date, so a caller cannot
    // tell a refusal from 1 December 2010 by the value alone.
    struct Row {
        const char* name;
        int32_t y, m, d, h;
    } refused[] = {{"month 13", 2023, 13, 1, 0}, {"31 April", 2023, 4, 31, 0},
                   {"year 0", 0, 1, 1, 0},       {"year 10000", 10000, 1, 1, 0},
                   {"hour 24", 2023, 1, 1, 24},  {"29 February 2023", 2023, 2, 29, 0}};
    for (const Row& r : refused)
        EXPECT_DOUBLE_EQ(dm->EncodeDateTime(r.y, r.m, r.d, r.h, 0, 0), dm->defaultdate) << r.name;
    EXPECT_DOUBLE_EQ(dm->EncodeDateTime(2023, 2, 30, 6.0), dm->defaultdate);

    // Before 30 December 1899 the time of day still counts forward from midnight.
    EXPECT_DOUBLE_EQ(dm->EncodeDateTime(1899, 12, 29, 6, 0, 0), -1.25);
    EXPECT_DOUBLE_EQ(dm->EncodeDateTime(1899, 12, 29, 6.0), -1.25);
    int32_t y = 0, m = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    dm->DecodeDateTime(-1.25, y, m, d, h, mi, s, ms);
    EXPECT_EQ(dm->SQLtimestamp(y, m, d, h, mi, s), "1899-12-29 06:00:00");
    // The whole part picks the day, -2 being 28 December, and .75 then counts 18 hours forward
    // from its midnight.
    EXPECT_EQ(dm->SQLtimestampDT(-2.75), "1899-12-28 18:00:00");

    // Values the date-time type cannot hold decode as 1 December 2010 00:00:00.000.
    for (double bad : {1e7, -1e6, std::nan("")}) {
        dm->DecodeDateTime(bad, y, m, d, h, mi, s, ms);
        EXPECT_EQ(dm->SQLtimestamp(y, m, d, h, mi, s), "2010-12-01 00:00:00") << bad;
        EXPECT_EQ(ms, 0);
        EXPECT_EQ(dm->SQLdatestampDT(bad), "invalid date") << bad;
        EXPECT_EQ(dm->TimeStrDT(bad), "00:00:00");
        EXPECT_DOUBLE_EQ(dm->DateTimeToJulian(bad), dm->getJulianDate(2010, 12, 1, 0));
    }
    EXPECT_EQ(dm->SQLtimestampDT(1e7), "2010-12-01 00:00:00");

    dm->DecodeDateTime(dm->EncodeDateTime(2023, 7, 7, 14, 5, 9));
    // Packing the three fields into one number lets a single check cover them: 2023 * 10000 + 7 *
    // 100 + 7.
    EXPECT_EQ(dm->fyear * 10000 + dm->fmonth * 100 + dm->fday, 20230707);
    EXPECT_EQ(dm->fsec, 9);
    EXPECT_DOUBLE_EQ(dm->EncodeDateTime(), dm->EncodeDateTime(2023, 7, 7, 14, 5, 9));
    EXPECT_EQ(dm->minuteDt(dm->EncodeDateTime(2023, 7, 7, 14, 5, 9)), 5);

    // The Julian form of a date-time value keeps its milliseconds.
    const double dt = dm->EncodeDateTime(2023, 7, 7, 14, 5, 9) + 250 / 86400000.0;
    // 250 ms is about 2.9e-6 day, far above the tolerance of 1e-9 day, which is only about two
    // steps of a double of this size.
    EXPECT_NEAR(dm->DateTimeToJulian(dt) - dm->EncodeJulian(2023, 7, 7, 14, 5, 9), 0.25 / 86400,
                1e-9);
    EXPECT_DOUBLE_EQ(dm->DateTimeFromJulian(2415018.5 - 1), 0); // before 1899: 0
    double back = 0;
    dm->DecodeJulian(dm->getJulianDate(2023, 7, 7, 18), back);
    EXPECT_DOUBLE_EQ(back, dm->EncodeDateTime(2023, 7, 7, 18.0));
    // This overload answers with defaultdate, where DateTimeFromJulian above gave 0 for a day it
    // could not express.
    dm->DecodeJulian(0, back); // 4713 BC: no date-time value
    EXPECT_DOUBLE_EQ(back, dm->defaultdate);
}

TEST_F(TdateManTest, CalendarArithmetic) {
    // 1900 divides by 100 but not by 400, so it is no leap year. -4 is 4 BC, which is none either,
    // as 1 BC and 5 BC are. Year 0 is accepted and has a 29-day February.
    struct Days {
        int32_t y, m, days;
    } lengths[] = {{1900, 2, 28}, {2000, 2, 29}, {-4, 2, 28}, {2023, 4, 30}, {0, 2, 29}};
    for (const Days& r : lengths)
        EXPECT_EQ(dm->DaysInMonth(r.y, r.m), r.days) << r.y << "-" << r.m;
    EXPECT_THROW((void)dm->DaysInMonth(2023, 13), std::out_of_range);

    for (int32_t year : {2023, 2024}) {
        const int32_t length = year == 2024 ? 366 : 365;
        EXPECT_EQ(dm->dayOfyear(year, 12, 31), length);
        // Days of the year count from 1, and the two calls must undo each other on every day of a
        // common and a leap year. reverseDayOfYear takes the day before the year.
        for (int32_t doy = 1; doy <= length; ++doy) {
            int32_t m = 0, d = 0;
            dm->reverseDayOfYear(doy, year, m, d);
            ASSERT_EQ(dm->dayOfyear(year, m, d), doy) << year << " " << doy;
        }
    }
    // dayOfWeek runs from Sunday as 0 to Saturday as 6.
    EXPECT_EQ(dm->dayOfWeek(2000, 1, 1), 6);
    EXPECT_EQ(dm->dayOfWeek(2023, 7, 9), 0);
    int32_t dayOfMonth = 0;
    EXPECT_EQ(dm->dayOfWeekDt(dm->EncodeDateTime(2023, 7, 9, 0, 0, 0), dayOfMonth), 0);
    EXPECT_EQ(dayOfMonth, 9);

    // ISO 8601 weeks.
    struct Week {
        int32_t y, m, d, week;
    } weeks[] = {{2021, 1, 1, 53}, {2020, 1, 1, 1},    {2019, 12, 30, 1}, {2022, 1, 1, 52},
                 {2028, 1, 1, 52}, {2026, 12, 31, 53}, {2024, 12, 30, 1}, {2023, 7, 7, 27}};
    for (const Week& w : weeks)
        EXPECT_EQ(dm->weekOfYear(w.y, w.m, w.d), w.week) << w.y << "-" << w.m << "-" << w.d;

    // Midnight ends in .5 here, so 2451545.0 is noon and not whole. A tenth of a second short of
    // midnight still counts, a full second past it does not.
    EXPECT_TRUE(dm->WholeDay(2451544.5));
    EXPECT_TRUE(dm->WholeDay(2451545.5 - 0.1 / 86400));
    EXPECT_FALSE(dm->WholeDay(2451545.0));
    EXPECT_FALSE(dm->WholeDay(2451544.5 + 1.0 / 86400));
    TlongTime t;
    t.setdt(dm->EncodeDateTime(2023, 7, 7, 0, 0, 0));
    // This check has no such slack after midnight: one millisecond is enough to make the day not
    // whole.
    t.millisecond = 0;
    EXPECT_TRUE(dm->wholeday(t));
    t.millisecond = 1;
    EXPECT_FALSE(dm->wholeday(t));
}

TEST_F(TdateManTest, NamesInEnglishAndFromTheLocale) {
    // DayName starts with Monday as 0, one off from dayOfWeek, whose 0 is Sunday. Its index wraps,
    // so -1 is Sunday and 10 is the same as 3. MonthName also counts from 0 but does not wrap: 12
    // gives an empty text.
    EXPECT_EQ(dm->DayName(0), "Monday");
    EXPECT_EQ(dm->DayName(3), "Thursday");
    EXPECT_EQ(dm->DayName(-1), "Sunday");
    EXPECT_EQ(dm->DayName(10), "Thursday");
    EXPECT_EQ(dm->MonthName(8), "September");
    EXPECT_EQ(dm->MonthName(12), "");

    // MonthIndex counts from 0, StrToMonthNumber below from 1. A number of one or two digits is
    // lowered by one even past December, so "13" gives 12, whereas "123" is taken for a name and
    // gives -1. Case does not matter.
    struct Index {
        const char* text;
        int32_t index;
    } indexes[] = {{"Sept", 8}, {"1", 0},         {"13", 12}, {"abc", -1},
                   {"123", -1}, {"DECEMBER", 11}, {"7", 6}};
    for (const Index& r : indexes)
        EXPECT_EQ(dm->MonthIndex(r.text), r.index) << r.text;
    // An empty text and two letters throw, while an unknown longer name only gives -1.
    EXPECT_THROW((void)dm->MonthIndex(""), std::invalid_argument);
    EXPECT_THROW((void)dm->MonthIndex("ab"), std::invalid_argument);
    EXPECT_EQ(dm->StrToMonthNumber("dEcember"), 12);
    EXPECT_EQ(dm->StrToMonthNumber("Xyz"), -1);

    // The user's locale names (the C locale's are English).
    const char* saved = std::getenv("LC_ALL");
    // Copied before setenv, which may make the pointer from getenv invalid. Afterwards saved only
    // tells whether the variable was set.
    const std::string previous = saved ? saved : "";
    ::setenv("LC_ALL", "C.UTF-8", 1);
    dm->inEnglish = false;
    EXPECT_EQ(dm->DayName(3), "Thursday");
    EXPECT_EQ(dm->DayName(6), "Sunday");
    EXPECT_EQ(dm->MonthName(6), "July");
    EXPECT_EQ(dm->StrToMonthNumber("jul"), 7);
    // An id with no locale text returns the caller's fallback.
    EXPECT_EQ(dm->GetLocaleStr(999, "fallback"), "fallback");
    // A variable that was not set is removed again instead of being left empty, so later tests in
    // this process find the environment as it was.
    if (saved)
        ::setenv("LC_ALL", previous.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

TEST_F(TdateManTest, DisplayTexts) {
    EXPECT_EQ(dm->LongDateStr(2023, 7, 7), "7 July 2023");
    EXPECT_EQ(dm->LongDateStr(-44, 3, 15), "15 March -44");
    // The double overloads read Julian days. Both ends have words of their own: 0 is "Always", and
    // 5373119.5, midnight of 1 January 9999, is "Forever".
    EXPECT_EQ(dm->LongDateStr(0.0), "Always");
    EXPECT_EQ(dm->LongDateStr(5373119.5), "Forever");
    EXPECT_EQ(dm->LongDateStr(dm->getJulianDate(2023, 7, 7, 10)), "7 July 2023");
    // May, June and July stay whole, while August and September are cut to three letters.
    EXPECT_EQ(dm->shortDateStr(2023, 6, 7), "7 June 2023");
    EXPECT_EQ(dm->shortDateStr(2023, 7, 7), "7 July 2023");
    EXPECT_EQ(dm->shortDateStr(2023, 8, 7), "7 Aug 2023");
    EXPECT_EQ(dm->shortDateStr(2023, 5, 7), "7 May 2023");
    EXPECT_EQ(dm->LongDateTimestr(2023, 7, 7, 14, 5), "7 July 2023 14:05");
    EXPECT_EQ(dm->LongDateTimestr(2023, 7, 7, 14, 5, 9), "7 July 2023 14:05:09");
    EXPECT_EQ(dm->LongDateTimestr(dm->getJulianDate(2023, 7, 7, 14 + 5 / 60.0 + 9 / 3600.0)),
              "7 July 2023 14:05:09");
    EXPECT_EQ(dm->LongDateTimestr(5373119.5), "Forever");

    const double dt = dm->EncodeDateTime(2023, 7, 7, 14, 5, 9) + 600 / 86400000.0; // .600 s
    EXPECT_EQ(dm->LongDateTimestrDT(dt), "7 July 2023 14:05:09");
    EXPECT_EQ(dm->LongDateTimestrDT(dt, false), "7 July 2023 14:05");
    EXPECT_EQ(dm->LongDateStrDT(dt), "7 July 2023");
    EXPECT_EQ(dm->shortDateStrDT(dm->EncodeDateTime(2023, 9, 1, 0, 0, 0)), "1 Sep 2023");
    EXPECT_EQ(dm->TimeStr(5, 3, 4, 7), "05:03:04.007");
    EXPECT_EQ(dm->TimeStr(5, 3, 4), "05:03:04");
    EXPECT_EQ(dm->TimeStr(5, 3), "05:03");
    EXPECT_EQ(dm->TimeStr(dm->getJulianDate(2023, 7, 7, 13.25)), "13:15:00");
    // Leaving the flag out is not the same as passing true: for 9.600 seconds the first gives 09
    // and the second 10. Asking for milliseconds as well keeps 09.600, and false drops the
    // seconds.
    EXPECT_EQ(dm->TimeStrDT(dt), "14:05:09");       // truncated
    EXPECT_EQ(dm->TimeStrDT(dt, true), "14:05:10"); // rounded
    EXPECT_EQ(dm->TimeStrDT(dt, false), "14:05");
    EXPECT_EQ(dm->TimeStrDT(dt, true, true), "14:05:09.600");
    EXPECT_EQ(dm->str2(5), "05");
    EXPECT_EQ(dm->str2(12), "12");
    // The width is a minimum: short numbers get zeros in front, longer ones are not cut.
    EXPECT_EQ(dm->str3(7), "007");
    EXPECT_EQ(dm->str3(1234), "1234");
}

// Seconds that round up to 60 carry into the minute and hour; halves go to the even second.
TEST_F(TdateManTest, RoundedSecondsCarry) {
    struct Row {
        const char* name;
        int32_t h, mi, s, ms;
        const char* plain;
        const char* ampm;
    } rows[] = {
        {"into the minute", 14, 5, 59, 600, "14:06:00", "2:06:00 p.m."},
        {"into the hour", 10, 59, 59, 500, "11:00:00", "11:00:00 a.m."},
        {"into midnight", 23, 59, 59, 700, "00:00:00", "12 midnight"},
        {"half to even", 10, 0, 58, 500, "10:00:58", "10:00:58 a.m."},
        {"noon", 11, 59, 59, 999, "12:00:00", "12 Noon"},
    };
    // The carry has to come before the choice of words, or 11:59:59.999 would not read "12 Noon".
    // 59.5 goes up to 60 and on into the hour, while 58.5 stays at the even 58. For 23:59:59.700
    // only the time wraps to midnight, as no date is shown.
    for (const Row& r : rows) {
        const double dt = dm->EncodeDateTime(2023, 7, 7, r.h, r.mi, r.s) + r.ms / 86400000.0;
        EXPECT_EQ(dm->TimeStrDT(dt, true), r.plain) << r.name;
        EXPECT_EQ(dm->TimeStrDTampm(dt, true), r.ampm) << r.name;
    }
}

TEST_F(TdateManTest, TwelveHourTexts) {
    // The words for noon and midnight depend on the parts shown: 12:00:01 is "12:00:01 p.m." with
    // seconds but "12 Noon" without. Hour 0 is written as 12 a.m.
    struct Row {
        int32_t h, mi, s;
        const char* withSeconds;
        const char* withoutSeconds;
    } rows[] = {
        {0, 0, 0, "12 midnight", "12 midnight"},    {12, 0, 0, "12 Noon", "12 Noon"},
        {23, 59, 0, "11:59:00 p.m.", "11:59 p.m."}, {0, 30, 0, "12:30:00 a.m.", "12:30 a.m."},
        {13, 5, 0, "1:05:00 p.m.", "1:05 p.m."},    {12, 0, 1, "12:00:01 p.m.", "12 Noon"},
        {0, 0, 5, "12:00:05 a.m.", "12 midnight"},  {9, 7, 3, "9:07:03 a.m.", "9:07 a.m."},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(dm->TimeStrAMPM(r.h, r.mi, r.s), r.withSeconds);
        EXPECT_EQ(dm->TimeStrAMPM(r.h, r.mi), r.withoutSeconds);
    }
    // The flag changes the plain TimeStr and LongDateTimestr calls too. In this form the 999
    // milliseconds are dropped, not rounded up.
    dm->useAmPm = true;
    EXPECT_EQ(dm->TimeStr(13, 5), "1:05 p.m.");
    EXPECT_EQ(dm->TimeStr(13, 5, 7, 999), "1:05:07 p.m.");
    EXPECT_EQ(dm->LongDateTimestr(2023, 7, 7, 0, 0, 0), "7 July 2023 12 midnight");
    EXPECT_EQ(dm->TimeStrDTampm(dm->EncodeDateTime(2023, 7, 7, 13, 5, 7)), "1:05:07 p.m.");
    EXPECT_EQ(dm->TimeStrDTampm(dm->EncodeDateTime(2023, 7, 7, 13, 5, 7), false), "1:05 p.m.");
    EXPECT_EQ(dm->TimeStrDTampm(1e9), "12 midnight"); // the default date's time
}

TEST_F(TdateManTest, SqlTexts) {
    // Month, day and time are padded to two digits, the year is not.
    EXPECT_EQ(dm->SQLtimestamp(5, 3, 4, 6, 7, 8), "5-03-04 06:07:08");
    EXPECT_EQ(dm->SQLtimestamp(0.0), "-4713-01-01 12:00:00");
    EXPECT_EQ(dm->SQLtimestamp(dm->getJulianDate(2023, 7, 7, 14 + 5 / 60.0)),
              "2023-07-07 14:05:00");
    // The calls ending in 2 put "Always" and "Forever" where the plain ones write the date, such
    // as -4713-01-01 12:00:00 for 0.
    EXPECT_EQ(dm->SQLtimestamp2(0), "Always");
    EXPECT_EQ(dm->SQLtimestamp2(5373119.5), "Forever");
    EXPECT_EQ(dm->SQLtimestamp2(2451545.0), "2000-01-01 12:00:00");
    EXPECT_EQ(dm->SQLdatestamp(2451545.0), "2000-01-01");
    EXPECT_EQ(dm->SQLdatestamp2(0), "Always");
    EXPECT_EQ(dm->SQLdatestamp2(2451545.0), "2000-01-01");

    const double dt = dm->EncodeDateTime(2023, 7, 7, 14, 5, 9) + 7 / 86400000.0;
    EXPECT_EQ(dm->SQLtimestampDT(dt), "2023-07-07 14:05:09");
    EXPECT_EQ(dm->SQLtimestampDT(dt, true), "2023-07-07 14:05:09.007");
    EXPECT_EQ(dm->SQLtimeOnlyStampDT(dt, true), "14:05:09.007");
    EXPECT_EQ(dm->SQLtimeOnlyStampDT(dt, false), "14:05:09");
    EXPECT_EQ(dm->SQLdatestampDT(dt), "2023-07-07");

    // This works on the text alone. A midnight time is dropped, and the two words need the exact
    // time as well: 9999-01-01 at 10:00 stays as it is.
    struct Friendly {
        const char* in;
        const char* out;
    } friendly[] = {{"-4713-01-01 12:00:00", "Always"},
                    {"9999-01-01 00:00:00", "Forever"},
                    {"2023-07-07 00:00:00", "2023-07-07"},
                    {"2023-07-07 14:05:09", "2023-07-07 14:05:09"},
                    {"9999-01-01 10:00:00", "9999-01-01 10:00:00"}};
    for (const Friendly& r : friendly)
        EXPECT_EQ(dm->SQLfriendly(r.in), r.out) << r.in;
}

TEST_F(TdateManTest, ReadingSqlTimestamps) {
    // Reading ends at the first bad character and keeps what it has: "x7" gives month 0 with the
    // day left at 1, and "1a" gives hour 1 with minute 0. A text that simply ends after the month
    // gives day 0 instead.
    struct Row {
        const char* name;
        const char* text;
        int32_t y, m, d, h, mi, s;
    } rows[] = {
        {"full", "2023-07-07 14:05:09", 2023, 7, 7, 14, 5, 9},
        {"date only", "2023-07-07", 2023, 7, 7, 0, 0, 0},
        {"empty day reads 0", "2023-07", 2023, 7, 0, 0, 0, 0},
        {"negative year", "-4713-01-01 12:00:00", -4713, 1, 1, 12, 0, 0},
        {"fractional second", "2023-07-07 14:05:09.750", 2023, 7, 7, 14, 5, 9},
        {"bad month ends reading", "2023-x7-07 10:00:00", 2023, 0, 1, 0, 0, 0},
        {"bad hour keeps digits", "2023-07-07 1a:30:00", 2023, 7, 7, 1, 0, 0},
        {"empty month", "2023--07", 2023, 0, 1, 0, 0, 0},
        {"blank before hour", "2023-07-07  9:30", 2023, 7, 7, 9, 30, 0},
        {"capital Always is no state", "Always", 0, 1, 1, 0, 0, 0},
        {"always", "always", -9999, 1, 1, 0, 0, 0},
        {"empty", "", -9999, 1, 1, 0, 0, 0},
        {"forever", "forever", 9999, 1, 1, 0, 0, 0},
    };
    for (const Row& r : rows) {
        // Starting from -1, which no row expects, makes an output that was never set show up.
        int32_t y = -1, m = -1, d = -1, h = -1, mi = -1, s = -1;
        dm->SQLdate(r.text, y, m, d, h, mi, s);
        EXPECT_EQ(dm->SQLtimestamp(y, m, d, h, mi, s),
                  dm->SQLtimestamp(r.y, r.m, r.d, r.h, r.mi, r.s))
            << r.name;
    }
    EXPECT_DOUBLE_EQ(dm->SQLtime("always"), 0);
    EXPECT_DOUBLE_EQ(dm->SQLtime(""), 0);
    EXPECT_DOUBLE_EQ(dm->SQLtime("-4713-01-01 12:00:00"), 0);
    EXPECT_DOUBLE_EQ(dm->SQLtime("2000-01-01 12:00:00"), 2451545.0);
    // Only the lower-case word is a state. The capitalised form, which SQLtimestamp2 writes, reads
    // as year 0, and the check of fyear shows that SQLtime leaves the parts in the fields.
    EXPECT_DOUBLE_EQ(dm->SQLtime("Always"), dm->getJulianDate(0, 1, 1, 0));
    EXPECT_EQ(dm->fyear, 0);
    EXPECT_DOUBLE_EQ(dm->SQLtimeDT("2023-07-07 18:00:00"), dm->EncodeDateTime(2023, 7, 7, 18.0));
    EXPECT_DOUBLE_EQ(dm->SQLtimeDT("always"), 0);

    double dt = 0;
    dm->SQLdate("2023-07-07 14:05:09", dt);
    EXPECT_DOUBLE_EQ(dt, dm->EncodeDateTime(2023, 7, 7, 14, 5, 9));
    // SQLtimeDT gave 0 for the same word, but this overload gives defaultdate, so the two cannot
    // be exchanged. "forever" is the real date 1 January 9999 and converts normally.
    dm->SQLdate("always", dt);
    EXPECT_DOUBLE_EQ(dt, dm->defaultdate);
    dm->SQLdate("forever", dt);
    EXPECT_DOUBLE_EQ(dt, dm->EncodeDateTime(9999, 1, 1, 0, 0, 0));
}

TEST_F(TdateManTest, StrToDate) {
    // Accepted are eight digits, or year, month and day split by blanks or hyphens, with the month
    // as a number or a name. A time after the date is ignored, so the result is midnight.
    struct Row {
        const char* text;
        bool ok;
        int32_t y, m, d;
    } rows[] = {
        {"20230707", true, 2023, 7, 7},
        {"2023 Jul 7", true, 2023, 7, 7},
        {"2023 July 07", true, 2023, 7, 7},
        {"2023 7 7", true, 2023, 7, 7},
        {"2023-07-07 10:00:00", true, 2023, 7, 7},
        {"2024-02-29", true, 2024, 2, 29},
        {"2023/07/07", false, 0, 0, 0},
        {"20231340", false, 0, 0, 0}, // month 13: no such date
        {"2023-02-29", false, 0, 0, 0},
        {"2023 Foo 7", false, 0, 0, 0},
        {"2023 x 7", false, 0, 0, 0},
        {"2023 Jul 7x", false, 0, 0, 0},
        {"20x30707", false, 0, 0, 0},
        {"00000101", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const Row& r : rows) {
        // -7 marks dt as untouched: on failure the call must return false and leave the caller's
        // value alone, unlike EncodeDateTime, which answers with defaultdate.
        double dt = -7;
        EXPECT_EQ(dm->strToDate(r.text, dt), r.ok) << r.text;
        EXPECT_DOUBLE_EQ(dt, r.ok ? dm->EncodeDateTime(r.y, r.m, r.d, 0, 0, 0) : -7) << r.text;
    }
}

} // namespace
} // namespace qv::test::TdateMan_test
