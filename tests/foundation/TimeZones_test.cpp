/*
 * Exercises the date manager's time zones: the zone list and its lookups, daylight saving,
 * conversions between UTC and local time, clock readings, and the seasons and zodiac. The tests
 * share the manager that the fixture creates, so one that edits the zone list puts it back. Where
 * a result depends on the computer's own zone, a ScopedZone sets that zone for the length of a
 * block. Expected values come from fixed tables, the C library's clock and a Python script whose
 * printed lines are parsed and compared one by one.
 */
#include "FoundationFixture.h"
#include "PythonPeer.h"

#include "foundation/r_date.h"
#include "platform/base/Utf8.h"

#include <unicode/timezone.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <sstream>
#include <vector>

namespace qv::test::TimeZones_test {
namespace {

// Makes `id` the computer's zone (TZ for the C library, the default zone for ICU) and puts the
// previous zone back afterwards, so no test depends on the machine's zone.
class ScopedZone {
public:
    explicit ScopedZone(const char* id) {
        if (const char* tz = std::getenv("TZ")) {
            hadTz_ = true;
            // The text is copied because the pointer from getenv may no longer be valid once
            // setenv replaces the variable.
            tz_ = tz;
        }
        ::setenv("TZ", id, 1);
        ::tzset();
        previous_.reset(icu::TimeZone::createDefault());
        // adoptDefault takes ownership of the new zone, so nothing here deletes it.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(id));
    }
    ~ScopedZone() {
        // An unset TZ must become unset again rather than empty, since the C library treats an
        // empty TZ as UTC and not as the machine's zone.
        if (hadTz_)
            ::setenv("TZ", tz_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
        // release() gives the saved zone to ICU, which then owns it; leaving it in the pointer as
        // well would delete it twice.
        icu::TimeZone::adoptDefault(previous_.release());
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;

private:
    bool hadTz_ = false;
    std::string tz_;
    std::unique_ptr<icu::TimeZone> previous_;
};

class TimeZonesTest : public FoundationFixture {
protected:
    // The base SetUp runs first because dateman is taken from what it prepares. A failed assertion
    // here makes gtest skip the test body, so the tests use dm without checking it. English is
    // switched on because names such as "Pisces" are compared as text.
    void SetUp() override {
        FoundationFixture::SetUp();
        ASSERT_NE(dateman, nullptr);
        dm = dateman;
        dm->inEnglish = true;
    }
    // Goes through a date-time value so that the day of the week is worked out from the date
    // instead of being passed in; seconds are 0.
    [[nodiscard]] TSystemTime sys(int32_t y, int32_t m, int32_t d, int32_t h, int32_t mi) const {
        return dm->DateTimeToSysTime(dm->EncodeDateTime(y, m, d, h, mi, 0));
    }
    TdateMan* dm = nullptr;
};

TEST_F(TimeZonesTest, ZoneListFromThePlatformData) {
    TStringList& zones = dm->TimeZones();
    ASSERT_GT(zones.count(), 100);
    for (int i = 0; i < zones.count(); ++i) {
        // The list holds plain TObject pointers, so the cast also proves that the line carries a
        // zone record.
        const auto* z = dynamic_cast<const Ttz*>(zones.objects(i));
        ASSERT_NE(z, nullptr) << zones[i];
        EXPECT_EQ(z->index, i);
        // rfind with position 0 can match only at the start, which makes this a test for the
        // prefix.
        EXPECT_EQ(z->zone.rfind("(UTC", 0), 0u) << z->zone;
        if (i > 0) {
            // Strictly less, so a duplicate name fails as well as a wrong order.
            EXPECT_LT(plat::compareTextAscii(zones[i - 1], zones[i]), 0);
        }
    }
    for (const char* id : {"GMT Standard Time", "Eastern Standard Time", "W. Europe Standard Time",
                           "India Standard Time", "UTC"})
        EXPECT_GE(zones.indexOf(id), 0) << id;

    // Biases are minutes to add to local time to get UTC: Eastern has 300 in winter and 300 - 60 =
    // 240 in summer. The dates are yearly rules with year 0, then month, weekday (0 is Sunday),
    // which such weekday of the month (5 is the last) and the local hour before the change. So {0,
    // 3, 0, 5, 1, ...} is the last Sunday of March at 01:00, and an empty record means that the
    // clocks do not change.
    struct Rule {
        const char* id;
        int32_t bias, daylightBias;
        TSystemTime daylightDate, standardDate;
    } rules[] = {
        {"GMT Standard Time", 0, -60, {0, 3, 0, 5, 1, 0, 0, 0}, {0, 10, 0, 5, 2, 0, 0, 0}},
        {"Eastern Standard Time", 300, -60, {0, 3, 0, 2, 2, 0, 0, 0}, {0, 11, 0, 1, 2, 0, 0, 0}},
        {"W. Europe Standard Time", -60, -60, {0, 3, 0, 5, 2, 0, 0, 0}, {0, 10, 0, 5, 3, 0, 0, 0}},
        {"India Standard Time", -330, 0, {}, {}},
    };
    for (const Rule& r : rules) {
        const TTimeZoneInformation tzi = dm->Tzi(r.id);
        EXPECT_EQ(tzi.Bias, r.bias) << r.id;
        EXPECT_EQ(tzi.StandardBias, 0) << r.id;
        EXPECT_EQ(tzi.DaylightBias, r.daylightBias) << r.id;
        EXPECT_EQ(tzi.DaylightDate, r.daylightDate) << r.id;
        EXPECT_EQ(tzi.StandardDate, r.standardDate) << r.id;
    }
    // The name is given in lower case to show that the lookup ignores case.
    const Ttz& gmt = dm->findZone("gmt standard time");
    EXPECT_EQ(gmt.ianaId, "Europe/London");
    EXPECT_NE(gmt.zone.find("London"), std::string::npos) << gmt.zone;
    EXPECT_EQ(gmt.zone.rfind("(UTC+00:00)", 0), 0u);
    // The sign is opposite to that of the bias: -330 minutes is shown as +05:30.
    EXPECT_EQ(dm->findZone("India Standard Time").zone.rfind("(UTC+05:30)", 0), 0u);
}

TEST_F(TimeZonesTest, LookupsSkipLinesWithoutRecordAndFallBackToGmt) {
    TStringList& zones = dm->TimeZones();
    zones.insert(0, "Romance Standard Time"); // a line without a record, before the real one
    zones.insert(0, "Nowhere Standard Time");
    EXPECT_EQ(dm->findZone("Romance Standard Time").ianaId, "Europe/Paris");
    EXPECT_EQ(dm->findZone("Nowhere Standard Time").ianaId, "Europe/London");
    EXPECT_EQ(dm->findZone("not a zone").ianaId, "Europe/London");
    EXPECT_EQ(dm->Tzi("not a zone").DaylightBias, -60);

    // Even with its line gone, the fallback zone is there.
    zones.remove(0);
    zones.remove(0);
    const int gmt = zones.indexOf("GMT Standard Time");
    ASSERT_GE(gmt, 0);
    // The record is kept so that its line can be restored at the same position below. This relies
    // on remove() leaving the object alive.
    TObject* record = zones.objects(gmt);
    zones.remove(gmt);
    EXPECT_EQ(dm->findZone("not a zone").ianaId, "Europe/London");
    double diff = 0;
    // Noon on 1 July is British Summer Time, so the fallback zone must answer true and one hour.
    EXPECT_TRUE(dm->isDaylightSaving("not a zone", sys(2024, 7, 1, 12, 0), diff));
    EXPECT_DOUBLE_EQ(diff, 1);
    zones.insert(gmt, "GMT Standard Time", record);
}

TEST_F(TimeZonesTest, CurrentZoneFromTheSystem) {
    struct Row {
        const char* system;
        const char* zone;
        const char* daylight;
    } rows[] = {{"Europe/London", "GMT Standard Time", "British Summer Time"},
                {"America/New_York", "Eastern Standard Time", "Eastern Daylight Time"},
                {"Europe/Berlin", "W. Europe Standard Time", "W. Europe Daylight Time"},
                {"UTC", "UTC", "UTC"}};
    for (const Row& r : rows) {
        // Must stand before the new date manager, which has to be created while the zone is in
        // force; the fixture's dm was created earlier, under the machine's zone.
        const ScopedZone zone(r.system);
        const TdateMan local;
        EXPECT_EQ(local.TimeZone(), r.zone) << r.system;
        EXPECT_EQ(local.DaylightName(), r.daylight) << r.system;
    }
}

TEST_F(TimeZonesTest, DaylightSaving) {
    struct Row {
        const char* name;
        const char* zone;
        TSystemTime utc;
        bool daylight;
        // The whole offset from UTC with daylight time included, not just the daylight part: New
        // York in summer is -5 + 1 = -4, and Sydney in January is 10 + 1 = 11.
        double hours;
        // The bias belongs to the zone and not to the moment, so London has -60 in winter too;
        // zones without daylight time have 0.
        int32_t bias;
    } rows[] = {
        {"GMT summer", "GMT Standard Time", sys(2024, 7, 1, 12, 0), true, 1, -60},
        {"GMT winter", "GMT Standard Time", sys(2024, 1, 1, 12, 0), false, 0, -60},
        {"just before spring change", "GMT Standard Time", sys(2024, 3, 31, 0, 59), false, 0, -60},
        {"spring change", "GMT Standard Time", sys(2024, 3, 31, 1, 0), true, 1, -60},
        {"Eastern summer", "Eastern Standard Time", sys(2024, 7, 1, 12, 0), true, -4, -60},
        {"Eastern winter", "Eastern Standard Time", sys(2024, 1, 1, 12, 0), false, -5, -60},
        // Zones without daylight time are never in it, whatever their offset.
        {"India summer", "India Standard Time", sys(2024, 7, 1, 12, 0), false, 5.5, 0},
        {"India winter", "India Standard Time", sys(2024, 1, 1, 12, 0), false, 5.5, 0},
        {"UTC summer", "UTC", sys(2024, 7, 1, 12, 0), false, 0, 0},
        {"Southern summer", "AUS Eastern Standard Time", sys(2024, 1, 1, 0, 0), true, 11, -60},
        {"unknown name", "Atlantis Time", sys(2024, 7, 1, 12, 0), true, 1, -60},
    };
    for (const Row& r : rows) {
        double hours = -99;
        // Both this and the -99 above are values no row expects, so a call that leaves either
        // result unset fails.
        dm->lastDaylightBias = 12345;
        EXPECT_EQ(dm->isDaylightSaving(r.zone, r.utc, hours), r.daylight) << r.name;
        EXPECT_DOUBLE_EQ(hours, r.hours) << r.name;
        EXPECT_EQ(dm->lastDaylightBias, r.bias) << r.name;
        EXPECT_EQ(dm->isDaylightSaving(r.zone, r.utc), r.daylight) << r.name;
    }
    // The form without a time is tried on a zone that has no daylight time, so the answer does not
    // depend on the day of the run.
    EXPECT_FALSE(dm->isDaylightSaving("India Standard Time"));
}

// Conversions in both directions against Python's zoneinfo, every few hours over three years and
// every quarter hour on the days the clocks change.
TEST_F(TimeZonesTest, ConversionsAgreeWithPython) {
    // Prints "U" lines (UTC, local, daylight flag, offset in minutes) and "L" lines (local, UTC).
    // The step of 7 h 13 min makes the samples drift through the hours and minutes of the day. A
    // day counts as a change day when its offsets at 00:00 and 23:00 differ. With fold=0 a
    // repeated local time means its first pass: London's 01:30 on 27 October 2024 is 00:30 UTC. A
    // skipped one takes the offset before the change, so 01:30 on 31 March 2024 stays 01:30 UTC.
    const std::string script = R"(
import datetime, zoneinfo
utc = datetime.timezone.utc
def out(kind, name, a, b, extra=""):
    print(kind, name, a.year, a.month, a.day, a.hour, a.minute,
          b.year, b.month, b.day, b.hour, b.minute, extra)
for name in ("Europe/London", "America/New_York"):
    z = zoneinfo.ZoneInfo(name)
    instants, locals_ = [], []
    t = datetime.datetime(2024, 1, 1, tzinfo=utc)
    while t < datetime.datetime(2027, 1, 1, tzinfo=utc):
        instants.append(t)
        t += datetime.timedelta(hours=7, minutes=13)
    day = datetime.datetime(2024, 1, 1)
    while day < datetime.datetime(2027, 1, 1):
        a = day.replace(tzinfo=z).utcoffset()
        b = (day + datetime.timedelta(hours=23)).replace(tzinfo=z).utcoffset()
        if a != b:
            for q in range(96):
                naive = day + datetime.timedelta(minutes=15 * q)
                locals_.append(naive)
                instants.append(naive.replace(tzinfo=utc))
        elif day.toordinal() % 5 == 0:
            locals_.append(day + datetime.timedelta(hours=9, minutes=41))
        day += datetime.timedelta(days=1)
    for u in instants:
        l = u.astimezone(z)
        out("U", name, u, l.replace(tzinfo=None),
            "%d %d" % (l.dst() != datetime.timedelta(0), l.utcoffset().total_seconds() // 60))
    for l in locals_:
        out("L", name, l, l.replace(tzinfo=z, fold=0).astimezone(utc))
)";
    int status = -1;
    const std::string out = runPython(home->path(), script, "", status);
    ASSERT_EQ(status, 0) << out;

    struct Row {
        std::string line, kind, name;
        double a = 0, b = 0; // U: UTC and local; L: local and UTC
        int daylight = 0, offset = 0;
    };
    std::vector<Row> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line);
        Row r;
        r.line = line;
        int32_t a[5] = {}, b[5] = {};
        in >> r.kind >> r.name >> a[0] >> a[1] >> a[2] >> a[3] >> a[4] >> b[0] >> b[1] >> b[2] >>
            b[3] >> b[4];
        // Only "U" lines carry these two numbers. Reading them from an "L" line would put the
        // stream in a failed state and trip the assertion below.
        if (r.kind == "U")
            in >> r.daylight >> r.offset;
        ASSERT_TRUE(in) << line;
        r.a = dm->EncodeDateTime(a[0], a[1], a[2], a[3], a[4], 0);
        r.b = dm->EncodeDateTime(b[0], b[1], b[2], b[3], b[4], 0);
        rows.push_back(r);
    }
    // Too short an output would let the loop below pass with little compared. The 7 h 13 min steps
    // alone give 3645 instants for each zone over the three years.
    ASSERT_GT(rows.size(), 2000u);
    for (const char* system : {"Europe/London", "America/New_York"}) {
        const ScopedZone zone(system);
        const char* win =
            std::string(system) == "Europe/London" ? "GMT Standard Time" : "Eastern Standard Time";
        for (const Row& r : rows) {
            // LocalTimeFromGMT and SysTimeToLocalTime name no zone and follow the computer's, so
            // only the rows of the zone now in force can be compared. As dm outlives both zones,
            // these calls must not keep the zone they saw first.
            if (r.name != system)
                continue;
            if (r.kind == "L") {
                // The tolerance is in days: 1e-9 is under 0.1 ms, enough for rounding but far
                // below the one minute that the rows resolve.
                ASSERT_NEAR(dm->GMTfromLocalTime(win, r.a), r.b, 1e-9) << r.line;
                continue;
            }
            ASSERT_NEAR(dm->localtimeFromName(win, r.a), r.b, 1e-9) << r.line;
            ASSERT_NEAR(dm->LocalTimeFromGMT(r.a), r.b, 1e-9) << r.line;
            ASSERT_NEAR(dm->SysTimeToLocalTime(dm->DateTimeToSysTime(r.a)), r.b, 1e-9) << r.line;
            double hours = 0;
            ASSERT_EQ(dm->isDaylightSaving(win, dm->DateTimeToSysTime(r.a), hours), r.daylight != 0)
                << r.line;
            ASSERT_DOUBLE_EQ(hours * 60, r.offset) << r.line;
        }
    }
}

TEST_F(TimeZonesTest, ConversionForms) {
    const int gmt = dm->TimeZones().indexOf("GMT Standard Time");
    ASSERT_GE(gmt, 0);
    TSystemTime utc = sys(2024, 7, 1, 12, 0);
    // Half a second is about 5.8e-6 days, well above the 1e-9 tolerance, so losing it would be
    // noticed.
    utc.wMilliseconds = 500;
    // By index the result keeps its milliseconds; by name through a date-time value it does not.
    EXPECT_NEAR(dm->LocalTimeFromIndex(gmt, utc),
                dm->EncodeDateTime(2024, 7, 1, 13, 0, 0) + 500 / 86400000.0, 1e-9);
    EXPECT_NEAR(dm->localtimeFromName("GMT Standard Time", utc), dm->LocalTimeFromIndex(gmt, utc),
                1e-9);
    // Takes a Julian day and returns a date-time value: 12:00 UTC less five hours in January is
    // 07:00.
    EXPECT_NEAR(
        dm->localtimeFromNameJ("Eastern Standard Time", dm->EncodeJulian(2024, 1, 15, 12, 0, 0)),
        dm->EncodeDateTime(2024, 1, 15, 7, 0, 0), 1e-9);

    // System-time records: 0 = Sunday; invalid records give the default date.
    EXPECT_EQ(dm->DateTimeToSysTime(dm->EncodeDateTime(2023, 7, 9, 1, 2, 3) + 4 / 86400000.0),
              (TSystemTime{2023, 7, 0, 9, 1, 2, 3, 4}));
    EXPECT_DOUBLE_EQ(dm->SysTimeToDateTime(TSystemTime{2023, 2, 0, 31, 0, 0, 0, 0}),
                     dm->defaultdate);
    // Day 0 is 30 December 1899, so the 29th is -1. For negative values the time of day counts
    // away from zero, hence 06:00 gives -1.25 and not -0.75. The 999 milliseconds do not enter the
    // result.
    EXPECT_DOUBLE_EQ(dm->SysTimeToDateTime(TSystemTime{1899, 12, 0, 29, 6, 0, 0, 999}), -1.25);
    // A billion days either way lies outside the date-time range, and both conversions then give
    // the default date.
    EXPECT_DOUBLE_EQ(dm->LocalTimeFromGMT(1e9), dm->defaultdate);
    EXPECT_DOUBLE_EQ(dm->GMTfromLocalTime("GMT Standard Time", -1e9), dm->defaultdate);
}

TEST_F(TimeZonesTest, ClockReadings) {
    // New York is hours away from UTC all year, so a reading that mixes up UTC and local time
    // cannot pass.
    const ScopedZone zone("America/New_York");
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    // tm_year counts from 1900 and tm_mon from 0.
    const double expected = dm->EncodeDateTime(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                                               utc.tm_hour, utc.tm_min, utc.tm_sec);
    const double tolerance = 2.0 / 86400;
    EXPECT_NEAR(dm->GMT(), expected, tolerance);
    EXPECT_EQ(dm->fyear, utc.tm_year + 1900);
    // 2440587.5 is the Julian day of 1 January 1970, 00:00 UTC, where time_t starts.
    EXPECT_NEAR(dm->NowJD(), static_cast<double>(now) / 86400 + 2440587.5, tolerance);
    EXPECT_EQ(dm->thisYear(), utc.tm_year + 1900);
    const double local = dm->LocalTimeFromGMT(expected);
    EXPECT_NEAR(dm->LocalTime(), local, tolerance);
    TlongTime& localNow = dm->localNow();
    // The manager hands out the object it holds in flocal, not a new one.
    EXPECT_EQ(&localNow, dm->flocal.get());
    EXPECT_NEAR(localNow.dateTime(), local, tolerance);
    EXPECT_NEAR(dm->SQLtimeDT(dm->SQLtimestamp()), local, tolerance);
    const double today = dm->SQLtimeDT(dm->SQLdatestamp());
    // The date stamp stands for the midnight that began the local day, so it lies at or before now
    // and less than one day back.
    EXPECT_LE(today, local + tolerance);
    EXPECT_GT(today, local - 1 - tolerance);

    dm->setgmtDt(dm->EncodeDateTime(2001, 2, 3, 4, 5, 6) + 7 / 86400000.0);
    // Packs the date into one number: 2001 * 10000 + 2 * 100 + 3 = 20010203.
    EXPECT_EQ(dm->fyear * 10000 + dm->fmonth * 100 + dm->fday, 20010203);
    EXPECT_EQ(dm->fmilli, 7);
}

TEST_F(TimeZonesTest, SeasonsAndZodiac) {
    EXPECT_DOUBLE_EQ(dm->springEquiox(2010), 2455276.230555);
    // Other years are reckoned from the 2010 value by adding or taking away 365.2437 days a year,
    // so 2011 is one step later and 2009 one step earlier.
    EXPECT_DOUBLE_EQ(dm->summerSolstice(2011), 2455368.977777 + 365.2437);
    EXPECT_DOUBLE_EQ(dm->autumnEquiox(2009), 2455462.63125 - 365.2437);
    EXPECT_DOUBLE_EQ(dm->winterSolstice(2010), 2455552.484722);

    // Signs count from 0 at 21 March, and 20 March still belongs to 11. Sign 9 spans the year end,
    // so 25 December and 10 January agree. An impossible month gives -1.
    struct Row {
        int32_t month, day, sign;
    } rows[] = {{3, 21, 0},  {3, 20, 11}, {12, 25, 9}, {1, 10, 9},  {1, 20, 10},
                {10, 23, 6}, {10, 24, 7}, {2, 18, 10}, {2, 19, 11}, {13, 1, -1}};
    for (const Row& r : rows)
        EXPECT_EQ(dm->ZodiacFromDate(r.month, r.day), r.sign) << r.month << "-" << r.day;
    // Indexes outside 0 to 11 wrap round: -1 becomes 11 and 12 becomes 0.
    EXPECT_EQ(dm->Zodiac(-1).name, "Pisces");
    EXPECT_EQ(dm->Zodiac(-1).ch, u'i'); // 105
    EXPECT_EQ(dm->Zodiac(12).name, "Aries");
    EXPECT_EQ(dm->Zodiac(12).ch, 94);
    EXPECT_EQ(dm->getZodiac(8).name, "Sagittarius");
    // Wrapped lookups must not have added entries to the list.
    EXPECT_EQ(dm->fzodiac->count(), 12);
}

} // namespace
} // namespace qv::test::TimeZones_test
