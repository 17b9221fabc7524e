// The list of Windows time zones, built from the platform's zone data (ICU) through CLDR's
// mapping between Windows zone ids and the zones of the tz database.
//
// Each Windows id stands for a group of tz zones; CLDR names one of them, the zone of the
// territory "001", as the group's representative. A zone's record describes the
// representative's rule in force now: the standard offset, and when it keeps daylight time,
// the daylight saving and the two yearly changes in the Windows form (month, n-th or last
// weekday, wall-clock time before the change).
#include "foundation/TtimeZones.h"

#include "foundation/r_date_p.h"
#include "platform/base/Utf8.h"

#include <unicode/basictz.h>
#include <unicode/dtrule.h>
#include <unicode/locid.h>
#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/tznames.h>
#include <unicode/tzrule.h>

#include <algorithm>
#include <map>
#include <memory>

namespace qv::r_date::detail {

namespace {

constexpr int32_t kMsPerMinute = 60000;
constexpr std::size_t kMaxCities = 4;
const char* const kGmtZone = "GMT Standard Time";

std::string utf8(const icu::UnicodeString& s) {
    std::string r;
    s.toUTF8String(r);
    return r;
}

int32_t monthLength(int32_t year, int32_t month) {
    static constexpr int32_t lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return lengths[month - 1] + ((month == 2 && isLeapYear(year)) ? 1 : 0);
}

// The Windows form of a yearly change. `savingsBefore` is the daylight saving in force just
// before the change (0 when daylight time begins), which turns a standard or universal rule time
// into the wall-clock time the Windows form wants. Rules that name no n-th weekday (Sunday on or
// after the 8th, and the like) take the nearest week; a fixed day of the month names this year.
TSystemTime windowsChange(const icu::AnnualTimeZoneRule& rule, int32_t rawOffset,
                          int32_t savingsBefore, int32_t year) {
    const icu::DateTimeRule* r = rule.getRule();
    TSystemTime st;
    const int32_t month = r->getRuleMonth() + 1;
    const int32_t len = monthLength(year, month);
    st.wMonth = static_cast<uint16_t>(month);
    int32_t week = 1;
    switch (r->getDateRuleType()) {
    case icu::DateTimeRule::DOM:
        st.wYear = static_cast<uint16_t>(year);
        st.wDay = static_cast<uint16_t>(r->getRuleDayOfMonth());
        break;
    case icu::DateTimeRule::DOW: {
        const int32_t n = r->getRuleWeekInMonth();
        week = (n < 1 || n > 4) ? 5 : n;
        break;
    }
    case icu::DateTimeRule::DOW_GEQ_DOM: {
        const int32_t dom = r->getRuleDayOfMonth();
        week = dom + 6 >= len ? 5 : (dom - 1) / 7 + 1;
        break;
    }
    case icu::DateTimeRule::DOW_LEQ_DOM: {
        const int32_t dom = r->getRuleDayOfMonth();
        week = dom >= len ? 5 : std::max(1, dom / 7);
        break;
    }
    }
    if (r->getDateRuleType() != icu::DateTimeRule::DOM) {
        st.wDay = static_cast<uint16_t>(week);
        st.wDayOfWeek = static_cast<uint16_t>(r->getRuleDayOfWeek() - 1); // ICU: 1 = Sunday
    }
    int32_t ms = r->getRuleMillisInDay();
    if (r->getTimeRuleType() == icu::DateTimeRule::STANDARD_TIME)
        ms += savingsBefore;
    else if (r->getTimeRuleType() == icu::DateTimeRule::UTC_TIME)
        ms += rawOffset + savingsBefore;
    // The Windows form cannot say "24:00" or a time before midnight.
    ms = std::clamp(ms, 0, static_cast<int32_t>(kMsPerDay) - 1);
    st.wHour = static_cast<uint16_t>(ms / 3600000);
    st.wMinute = static_cast<uint16_t>(ms / kMsPerMinute % 60);
    st.wSecond = static_cast<uint16_t>(ms / 1000 % 60);
    st.wMilliseconds = static_cast<uint16_t>(ms % 1000);
    return st;
}

TTimeZoneInformation ruleOf(const icu::TimeZone& zone, double nowMs, int32_t year) {
    TTimeZoneInformation tzi;
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(&zone);
    if (!basic) {
        tzi.Bias = -zone.getRawOffset() / kMsPerMinute;
        return tzi;
    }
    icu::InitialTimeZoneRule* initial = nullptr;
    icu::AnnualTimeZoneRule* stdRule = nullptr;
    icu::AnnualTimeZoneRule* dstRule = nullptr;
    UErrorCode ec = U_ZERO_ERROR;
    basic->getSimpleRulesNear(nowMs, initial, stdRule, dstRule, ec);
    const std::unique_ptr<icu::InitialTimeZoneRule> ownInitial(initial);
    const std::unique_ptr<icu::AnnualTimeZoneRule> ownStd(stdRule);
    const std::unique_ptr<icu::AnnualTimeZoneRule> ownDst(dstRule);
    if (U_FAILURE(ec) || !initial) {
        tzi.Bias = -zone.getRawOffset() / kMsPerMinute;
        return tzi;
    }
    if (stdRule && dstRule) {
        const int32_t raw = stdRule->getRawOffset();
        tzi.Bias = -raw / kMsPerMinute;
        tzi.StandardBias = -stdRule->getDSTSavings() / kMsPerMinute;
        tzi.DaylightBias = -dstRule->getDSTSavings() / kMsPerMinute;
        tzi.StandardDate = windowsChange(*stdRule, raw, dstRule->getDSTSavings(), year);
        tzi.DaylightDate = windowsChange(*dstRule, raw, stdRule->getDSTSavings(), year);
    } else {
        // No yearly change: the offset in force now is the zone's standard time.
        tzi.Bias = -(initial->getRawOffset() + initial->getDSTSavings()) / kMsPerMinute;
    }
    return tzi;
}

std::string offsetText(int32_t bias) {
    const int32_t minutes = -bias;
    const int32_t a = minutes < 0 ? -minutes : minutes;
    const std::string hh = std::to_string(a / 60);
    const std::string mm = std::to_string(a % 60);
    return std::string("(UTC") + (minutes < 0 ? "-" : "+") + (hh.size() < 2 ? "0" : "") + hh + ":" +
           (mm.size() < 2 ? "0" : "") + mm + ")";
}

// The rule of the United Kingdom, should the zone data lack the zone the program falls back to.
TzoneData builtInGmt() {
    TzoneData z;
    z.winId = kGmtZone;
    z.ianaId = "Europe/London";
    z.display = "(UTC+00:00) London";
    z.tzi.DaylightBias = -60;
    z.tzi.StandardDate = TSystemTime{0, 10, 0, 5, 2, 0, 0, 0};
    z.tzi.DaylightDate = TSystemTime{0, 3, 0, 5, 1, 0, 0, 0};
    return z;
}

std::vector<TzoneData> buildZones() {
    UErrorCode ec = U_ZERO_ERROR;
    const std::unique_ptr<icu::StringEnumeration> ids(
        icu::TimeZone::createTimeZoneIDEnumeration(UCAL_ZONE_TYPE_CANONICAL, nullptr, nullptr, ec));
    // Windows id -> its zones, in the order of the zone data.
    std::map<std::string, std::vector<std::string>> groups;
    if (U_SUCCESS(ec) && ids) {
        while (const icu::UnicodeString* id = ids->snext(ec)) {
            if (U_FAILURE(ec))
                break;
            const std::string win = windowsIdOf(utf8(*id));
            if (!win.empty())
                groups[win].push_back(utf8(*id));
        }
    }

    ec = U_ZERO_ERROR;
    const std::unique_ptr<icu::TimeZoneNames> names(
        icu::TimeZoneNames::createInstance(icu::Locale::getEnglish(), ec));
    const int64_t nowMs = nowUnixMs();
    TdtParts now;
    partsFromUnixMs(nowMs, now);

    std::vector<TzoneData> zones;
    for (auto& [win, members] : groups) {
        TzoneData z;
        z.winId = win;
        icu::UnicodeString golden;
        UErrorCode e2 = U_ZERO_ERROR;
        icu::TimeZone::getIDForWindowsID(icu::UnicodeString::fromUTF8(win), "001", golden, e2);
        z.ianaId = (U_SUCCESS(e2) && !golden.isEmpty()) ? utf8(golden) : members.front();
        const std::unique_ptr<icu::TimeZone> zone(
            icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(z.ianaId)));
        z.tzi = ruleOf(*zone, static_cast<double>(nowMs), now.year);

        // The representative's city first, then the others of the group.
        std::stable_partition(members.begin(), members.end(),
                              [&](const std::string& m) { return m == z.ianaId; });
        std::vector<std::string> cities;
        for (const std::string& m : members) {
            if (!names || cities.size() >= kMaxCities)
                break;
            icu::UnicodeString city;
            names->getExemplarLocationName(icu::UnicodeString::fromUTF8(m), city);
            const std::string c = utf8(city);
            if (!c.empty() && std::find(cities.begin(), cities.end(), c) == cities.end())
                cities.push_back(c);
        }
        std::string shown;
        for (const std::string& c : cities)
            shown += (shown.empty() ? "" : ", ") + c;
        z.display = offsetText(z.tzi.Bias) + " " + (shown.empty() ? win : shown);
        zones.push_back(std::move(z));
    }
    if (std::none_of(zones.begin(), zones.end(),
                     [](const TzoneData& z) { return z.winId == kGmtZone; }))
        zones.push_back(builtInGmt());
    std::sort(zones.begin(), zones.end(), [](const TzoneData& a, const TzoneData& b) {
        return plat::compareTextAscii(a.winId, b.winId) < 0;
    });
    return zones;
}

} // namespace

std::string windowsIdOf(const std::string& ianaId) {
    icu::UnicodeString win;
    UErrorCode ec = U_ZERO_ERROR;
    icu::TimeZone::getWindowsID(icu::UnicodeString::fromUTF8(ianaId), win, ec);
    return U_SUCCESS(ec) ? utf8(win) : std::string();
}

const std::vector<TzoneData>& windowsZones() {
    static const std::vector<TzoneData> zones = buildZones();
    return zones;
}

} // namespace qv::r_date::detail
