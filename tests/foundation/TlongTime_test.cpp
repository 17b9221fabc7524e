/*
 * Exercises a date and time that can lie far outside the ordinary date-time range and has the
 * special states undefined, always and forever. Most tests build their values from text through
 * at(), apply one operation and compare the resulting stamp, so parsing and formatting are checked
 * along the way. Cases concentrate on the edges: BC years, the 1582 calendar switch, short months
 * and the special states. SetUp switches to English because long dates are compared as text.
 */
#include "FoundationFixture.h"

#include "foundation/r_date.h"

#include <ctime>

namespace qv::test::TlongTime_test {
namespace {

class TlongTimeTest : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        ASSERT_NE(dateman, nullptr);
        dateman->inEnglish = true;
    }
    // The constructor fills in the current UTC time and setstamp() then replaces it. A stamp that
    // failed to overwrite a field would leave part of today's date behind.
    static TlongTime at(const std::string& stamp) {
        TlongTime t;
        t.setstamp(stamp);
        return t;
    }
};

TEST_F(TlongTimeTest, CreateTakesTheUtcClock) {
    // Read before the object is made, so the object's clock may be slightly later; the two seconds
    // of tolerance below allow for that.
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    const TlongTime t;
    EXPECT_EQ(t.mode, 1);
    EXPECT_FALSE(t.undefined());
    EXPECT_DOUBLE_EQ(t.timeZone, 0);
    const double expected = dateman->EncodeDateTime(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                                                    utc.tm_hour, utc.tm_min, utc.tm_sec);
    EXPECT_NEAR(t.dateTime(), expected, 2.0 / 86400);
}

TEST_F(TlongTimeTest, StampsAndStates) {
    // Mode 0 is always, 1 a date and 2 forever. The empty stamp also has mode 0, so undefined() is
    // needed to tell it from always. Any stamp with year -9999 or 9999 becomes the special state
    // and loses its own month, day and time, as "9999-12-31 23:59:59" shows.
    struct Row {
        const char* name;
        const char* text;
        int32_t mode;
        bool undefined;
        const char* stamp;
        const char* longText;
    } rows[] = {
        {"empty", "", 0, true, "", "undefined"},
        {"always word", "Always", 0, false, "-9999-01-01 00:00:00", "always"},
        {"always shouted", "ALWAYS", 0, false, "-9999-01-01 00:00:00", "always"},
        {"-9999 stamp", "-9999-05-05 10:00:00", 0, false, "-9999-01-01 00:00:00", "always"},
        {"forever word", "Forever", 2, false, "9999-01-01 00:00:00", "forever"},
        {"9999 stamp", "9999-12-31 23:59:59", 2, false, "9999-01-01 00:00:00", "forever"},
        {"date", "2023-07-07 14:05:09", 1, false, "2023-07-07 14:05:09", "7 July 2023 14:05:09"},
        {"short year", "800-01-02 03:04:05", 1, false, "800-01-02 03:04:05",
         "2 January 800 03:04:05"},
        {"BC", "-44-03-15 12:00:00", 1, false, "-44-03-15 12:00:00", "15 March -44 12:00:00"},
        {"malformed", "x", 1, false, "0-01-01 00:00:00", "1 January 0 00:00:00"},
    };
    for (const Row& r : rows) {
        const TlongTime t = at(r.text);
        EXPECT_EQ(t.mode, r.mode) << r.name;
        EXPECT_EQ(t.undefined(), r.undefined) << r.name;
        EXPECT_EQ(t.timestamp(), r.stamp) << r.name;
        EXPECT_EQ(t.LongDateTimeStr(), r.longText) << r.name;
    }
    EXPECT_EQ(at("").LongDateStr(), "undefined");
    // An undefined time still gives a usable number, the start of 1900.
    EXPECT_DOUBLE_EQ(at("").dateTime(), dateman->EncodeDateTime(1900, 1, 1, 0, 0, 0));
    EXPECT_EQ(at("2023-07-07 14:05:09").LongDateStr(), "7 July 2023");

    // Every setter but an empty stamp leaves the undefined state.
    TlongTime t = at("");
    t.setforever(true);
    EXPECT_TRUE(t.forever());
    EXPECT_FALSE(t.undefined());
    // Leaving forever goes back to mode 1, an ordinary date.
    t.setforever(false);
    EXPECT_EQ(t.mode, 1);
    // Makes the object undefined again, so that the next setter is tested from that state and not
    // from the one before.
    t.setstamp("");
    t.setAlways(true);
    EXPECT_TRUE(t.always());
    EXPECT_FALSE(t.undefined());
    t.setstamp("");
    // Julian days begin at noon, so a whole number gives 12:00; 2451545 is 1 January 2000.
    t.setj(2451545.0);
    EXPECT_FALSE(t.undefined());
    EXPECT_EQ(t.timestamp(), "2000-01-01 12:00:00");
}

TEST_F(TlongTimeTest, DateTimeAndJulianForms) {
    TlongTime t = at("2023-07-07 14:05:09");
    // Set so that the next two lines show that neither getdt() nor getj() counts milliseconds.
    t.millisecond = 123;
    EXPECT_DOUBLE_EQ(t.getdt(), dateman->EncodeDateTime(2023, 7, 7, 14, 5, 9));
    EXPECT_DOUBLE_EQ(t.getj(), dateman->EncodeJulian(2023, 7, 7, 14, 5, 9));
    EXPECT_DOUBLE_EQ(at("always").getj(), 0);
    // The Julian day of 1 January 9999 at 00:00, the same moment as the date-time value on the
    // next line.
    EXPECT_DOUBLE_EQ(at("forever").getj(), 5373119.5);
    EXPECT_DOUBLE_EQ(at("forever").getdt(), dateman->EncodeDateTime(9999, 1, 1, 0, 0, 0));
    // Outside the date-time range only the Julian form holds the date.
    EXPECT_DOUBLE_EQ(at("-44-03-15 12:00:00").getdt(), dateman->defaultdate);
    EXPECT_DOUBLE_EQ(at("-44-03-15 12:00:00").getj(), dateman->getJulianDate(-44, 3, 15, 12));

    t.setdt(dateman->EncodeDateTime(2001, 2, 3, 4, 5, 6));
    EXPECT_EQ(t.timestamp(), "2001-02-03 04:05:06");
    EXPECT_EQ(t.millisecond, 123);                  // kept
    t.setj(dateman->getJulianDate(1500, 2, 29, 6)); // a Julian-calendar leap day
    EXPECT_EQ(t.timestamp(), "1500-02-29 06:00:00");

    // timeZone: the fields run that many hours ahead of the Julian day's time scale.
    t.setstamp("2023-07-07 14:00:00");
    t.timeZone = 2;
    // 14:00 in a zone two hours ahead is 12:00 on the Julian day's scale.
    EXPECT_DOUBLE_EQ(t.getj(), dateman->getJulianDate(2023, 7, 7, 12));
    // The opposite direction adds the two hours: 23:00 on 31 December becomes 01:00 on 1 January,
    // so the day, month and year must all carry.
    t.setj(dateman->getJulianDate(2023, 12, 31, 23));
    EXPECT_EQ(t.timestamp(), "2024-01-01 01:00:00");
    EXPECT_DOUBLE_EQ(t.timeInHours(), 1);
}

TEST_F(TlongTimeTest, OrderingIsChronological) {
    // Comparing the stamps as text would go wrong here: "800" sorts after "2023", and "10000"
    // before "5000". Among BC years the smaller magnitude is the later one, yet months still run
    // forward inside a year, so June of -50 follows January of -50.
    struct Row {
        const char* name;
        const char* a;
        const char* b;
        bool greater, greaterOrEqual;
    } rows[] = {
        {"later year, shorter text", "2023-07-07 00:00:00", "800-01-01 00:00:00", true, true},
        {"earlier year, shorter text", "800-01-01 00:00:00", "2023-07-07 00:00:00", false, false},
        {"five-digit year", "10000-01-01 00:00:00", "5000-01-01 00:00:00", true, true},
        {"same day later time", "2023-07-07 14:00:01", "2023-07-07 14:00:00", true, true},
        {"equal", "2023-07-07 14:00:00", "2023-07-07 14:00:00", false, true},
        {"AD after BC", "1-01-01 00:00:00", "-1-12-31 00:00:00", true, true},
        {"BC: smaller magnitude later", "-50-01-01 00:00:00", "-500-01-01 00:00:00", true, true},
        {"BC: same year later month", "-50-06-01 00:00:00", "-50-01-01 00:00:00", true, true},
        {"BC: earlier", "-500-06-01 00:00:00", "-50-01-01 00:00:00", false, false},
        {"date vs always", "2023-07-07", "always", true, true},
        {"date vs forever", "2023-07-07", "forever", false, false},
        {"always vs date", "always", "2023-07-07", false, false},
        {"always vs always", "always", "always", false, true},
        {"forever vs date", "forever", "2023-07-07", true, true},
        {"forever vs forever", "forever", "forever", false, true},
    };
    for (const Row& r : rows) {
        const TlongTime a = at(r.a);
        const TlongTime b = at(r.b);
        EXPECT_EQ(a.Greater(b), r.greater) << r.name;
        EXPECT_EQ(a.GreaterOrEqual(b), r.greaterOrEqual) << r.name;
    }
}

TEST_F(TlongTimeTest, DaysGreaterThan) {
    // The result is a minus b in days, with fractions: from 12:00 to 18:00 on the next day is 30
    // hours, or 1.25. 15 October 1582 directly follows 4 October, hence 1 and not 11. Comparing
    // unlike states gives 9999 or -9999 as a marker rather than a real distance, and two equal
    // special states give 0.
    struct Row {
        const char* name;
        const char* a;
        const char* b;
        double days;
    } rows[] = {
        {"Julian path", "1801-03-01 00:00:00", "1800-03-01 00:00:00", 365},
        {"Julian path, negative", "1800-03-01 00:00:00", "1801-03-01 00:00:00", -365},
        {"across the switch", "1582-10-15 00:00:00", "1582-10-04 00:00:00", 1},
        {"date-time path", "2023-07-08 18:00:00", "2023-07-07 12:00:00", 1.25},
        {"date vs always", "2023-07-07", "always", 9999},
        {"date vs forever", "2023-07-07", "forever", -9999},
        {"always vs date", "always", "2023-07-07", -9999},
        {"always vs forever", "always", "forever", -9999},
        {"forever vs always", "forever", "always", 9999},
        {"always vs always", "always", "always", 0},
        {"forever vs forever", "forever", "forever", 0},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(at(r.a).DaysGreaterThan(at(r.b)), r.days, 1e-9) << r.name;
}

TEST_F(TlongTimeTest, AddMonthAndAddTime) {
    // A day that the target month lacks is cut to that month's last day, so 31 January plus one
    // month is 28 February 2023. There is no year 0: one month before January of year 1 is
    // December of year -1.
    struct Row {
        const char* name;
        const char* from;
        int32_t months;
        const char* to;
    } rows[] = {
        {"to a short February", "2023-01-31 10:11:12", 1, "2023-02-28 10:11:12"},
        {"back to a leap day", "2024-03-31 00:00:00", -1, "2024-02-29 00:00:00"},
        {"thirteen back", "2023-01-15 00:00:00", -13, "2021-12-15 00:00:00"},
        {"over the year end", "2023-11-30 00:00:00", 3, "2024-02-29 00:00:00"},
        {"into 1 BC", "1-01-10 00:00:00", -1, "-1-12-10 00:00:00"},
        {"out of 1 BC", "-1-12-10 00:00:00", 1, "1-01-10 00:00:00"},
        {"ten years", "2020-02-29 00:00:00", 120, "2030-02-28 00:00:00"},
    };
    for (const Row& r : rows) {
        TlongTime t = at(r.from);
        t.addMonth(r.months);
        EXPECT_EQ(t.timestamp(), r.to) << r.name;
    }

    TlongTime t = at("1800-03-01 00:00:00");
    // The unit is days, so 1.5 moves the time on by one day and twelve hours.
    t.addTime(1.5);
    EXPECT_EQ(t.timestamp(), "1800-03-02 12:00:00");
    t = at("2023-12-31 23:00:00");
    t.addTime(2.0 / 24);
    EXPECT_EQ(t.timestamp(), "2024-01-01 01:00:00");
    t = at("forever");
    // Adding time to a special state must leave it as it is.
    t.addTime(1);
    EXPECT_TRUE(t.forever());
}

TEST_F(TlongTimeTest, AssignAndSystemTime) {
    TlongTime a = at("2023-07-07 14:05:09");
    a.millisecond = 250;
    a.timeZone = 3;
    TlongTime b = at("forever");
    // A null source leaves the target alone, so b is still forever.
    b.assign(nullptr);
    EXPECT_TRUE(b.forever());
    b.assign(&a);
    EXPECT_EQ(b.timestamp(), "2023-07-07 14:05:09");
    EXPECT_EQ(b.millisecond, 250);
    // Copying a date over forever must bring the mode along, or the new fields would be hidden by
    // the special state.
    EXPECT_EQ(b.mode, 1);
    EXPECT_DOUBLE_EQ(b.timeZone, 0); // not copied

    TSystemTime st;
    // 7 July 2023 was a Friday, which would be 5. The 6 survives both calls, which shows that
    // asSysTime() leaves the weekday to the caller.
    st.wDayOfWeek = 6;
    st.wMilliseconds = 99;
    b.asSysTime(st);
    // Milliseconds are written as 0, neither the 99 set before nor the 250 held by b.
    EXPECT_EQ(st, (TSystemTime{2023, 7, 6, 7, 14, 5, 9, 0}));
    b.timeZone = 10.5;
    b.asSysTime(st);
    // 14:05:09 plus 10 h 30 min is 24:35:09, which carries into 8 July at 00:35:09.
    EXPECT_EQ(st, (TSystemTime{2023, 7, 6, 8, 0, 35, 9, 0}));
}

} // namespace
} // namespace qv::test::TlongTime_test
