// The date manager's clock, time zones, daylight saving, seasons and zodiac.
//
// Zones are known to the program by their Windows ids ("GMT Standard Time"); each stands for the
// zone of the platform's data (ICU, tz database) that CLDR names as its representative, and every
// conversion uses that zone's full history, so past dates get the rules of their time. The
// computer's own zone is ICU's default zone (TZ, else /etc/localtime).
#include "foundation/TdateMan.h"

#include "foundation/TlongTime.h"
#include "foundation/TtimeZones.h"
#include "foundation/r_date_p.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"

#include <unicode/basictz.h>
#include <unicode/timezone.h>

#include <memory>

namespace qv {

namespace dd = r_date::detail;

namespace {

// The zone that every failed lookup falls back to; daylightNameOf and builtInGmt compare it
// exactly, letter case included.
const char* const kGmtZone = "GMT Standard Time";

// The caller owns the new zone. ICU answers an unknown id with a zone that behaves like GMT rather
// than with null, so the result can be dereferenced.
std::unique_ptr<icu::TimeZone> icuZone(const std::string& id) {
    return std::unique_ptr<icu::TimeZone>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(id)));
}

std::unique_ptr<icu::TimeZone> systemZone() {
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
}

// Only the range checks matter here; the encoded value in v is thrown away. An undecodable
// date-time value reaches this test as the empty record from DateTimeToSysTime.
bool validSysTime(const TSystemTime& st) {
    double v = 0;
    return dd::tryEncodeDate(st.wYear, st.wMonth, st.wDay, v) &&
           dd::tryEncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, v);
}

// Does no range check of its own: SysTimeToLocalTime, GMTfromLocalTime and LocalTimeFromIndex call
// validSysTime before it.
int64_t unixMsOf(const TSystemTime& st) {
    dd::TdtParts p;
    p.year = st.wYear;
    p.month = st.wMonth;
    p.day = st.wDay;
    p.hour = st.wHour;
    p.minute = st.wMinute;
    p.second = st.wSecond;
    p.milli = st.wMilliseconds;
    return dd::unixMsFromParts(p);
}

// The fields are unsigned 16-bit, so a negative year would wrap round instead of being refused.
TSystemTime sysTimeOf(const dd::TdtParts& p) {
    TSystemTime st;
    st.wYear = static_cast<uint16_t>(p.year);
    st.wMonth = static_cast<uint16_t>(p.month);
    st.wDayOfWeek = static_cast<uint16_t>(p.dayOfWeek);
    st.wDay = static_cast<uint16_t>(p.day);
    st.wHour = static_cast<uint16_t>(p.hour);
    st.wMinute = static_cast<uint16_t>(p.minute);
    st.wSecond = static_cast<uint16_t>(p.second);
    st.wMilliseconds = static_cast<uint16_t>(p.milli);
    return st;
}

TSystemTime sysTimeOf(int64_t unixMs) {
    dd::TdtParts p;
    dd::partsFromUnixMs(unixMs, p);
    return sysTimeOf(p);
}

// Universal time to the zone's local time, both in milliseconds since 1970.
int64_t toLocal(const icu::TimeZone& zone, int64_t utcMs) {
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode ec = U_ZERO_ERROR;
    // The false says that the moment is universal time. Both offsets come back in milliseconds:
    // for London at 12:00 UTC in July, raw is 0 and dst 3600000, which gives 13:00. If ICU fails,
    // the time stays as it was.
    zone.getOffset(static_cast<UDate>(utcMs), false, raw, dst, ec);
    return U_SUCCESS(ec) ? utcMs + raw + dst : utcMs;
}

// Local time of the zone to universal time. A local time that occurs twice (the hour repeated
// when daylight time ends) is read as the first; one that never occurs (the hour skipped when it
// begins) with the offset in force before the change.
int64_t toUniversal(const icu::TimeZone& zone, int64_t localMs) {
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode ec = U_ZERO_ERROR;
    // Only BasicTimeZone lets the caller choose how repeated and skipped times are read, hence the
    // cast. In London 01:30 on 25 October 2020 occurs twice and becomes 00:30 UTC, the summer
    // reading; 01:30 on 29 March 2020 never occurs and becomes 01:30 UTC, with the winter offset.
    if (const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(&zone))
        basic->getOffsetFromLocal(static_cast<UDate>(localMs), UCAL_TZ_LOCAL_FORMER,
                                  UCAL_TZ_LOCAL_FORMER, raw, dst, ec);
    else
        zone.getOffset(static_cast<UDate>(localMs), true, raw, dst, ec);
    return U_SUCCESS(ec) ? localMs - raw - dst : localMs;
}

// The name of the zone's daylight time as the program shows it.
std::string daylightNameOf(const std::string& winId) {
    // Must come before the general replacement, which would turn this id into "GMT Daylight Time".
    if (winId == kGmtZone)
        return "British Summer Time";
    std::string name = winId;
    const std::string standard = "Standard Time";
    // "Eastern Standard Time" becomes "Eastern Daylight Time"; an id without the words "Standard
    // Time" is returned unchanged.
    if (const std::size_t p = name.rfind(standard); p != std::string::npos)
        name.replace(p, standard.size(), "Daylight Time");
    return name;
}

const Ttz& builtInGmt() {
    // Built once, on first use, and kept until the program ends, because findZone hands out a
    // reference to it.
    static const Ttz zone = [] {
        Ttz z;
        for (const dd::TzoneData& d : dd::windowsZones())
            if (d.winId == kGmtZone) {
                z.tzi = d.tzi;
                z.zone = d.display;
                z.ianaId = d.ianaId;
            }
        return z;
    }();
    return zone;
}

} // namespace

// ---- creation ----

void TdateMan::loadTimeZones() {
    int32_t index = 0;
    for (const dd::TzoneData& d : dd::windowsZones()) {
        auto zone = std::make_unique<Ttz>();
        zone->tzi = d.tzi;
        // The index must equal the line's position in ftimezones: localtimeFromName passes it to
        // LocalTimeFromIndex, which uses it to address the list. Sorting the list or inserting
        // lines would make names lead to other zones.
        zone->index = index++;
        zone->zone = d.display;
        zone->ianaId = d.ianaId;
        ftimezones->addObject(d.winId, zone.release()); // owned by the list's holder
    }
}

void TdateMan::readCurrentZone() {
    icu::UnicodeString id;
    systemZone()->getID(id);
    std::string iana;
    id.toUTF8String(iana);
    // An empty id leaves both the zone name and the daylight name empty.
    fTZname = dd::windowsIdOf(iana);
    fTZdayname = fTZname.empty() ? std::string() : daylightNameOf(fTZname);
}

void TdateMan::makeZodiac() {
    struct Sign {
        const char* name;
        int32_t sm, sd, em, ed;
    };
    // The ranges join without gaps or overlaps, and no sign starts and ends in the same month;
    // ZodiacFromDate depends on both. Capricorn runs across the year's end.
    static constexpr Sign signs[12] = {
        {"Aries", 3, 21, 4, 19},      {"Taurus", 4, 20, 5, 20},    {"Gemini", 5, 21, 6, 20},
        {"Cancer", 6, 21, 7, 22},     {"Leo", 7, 23, 8, 22},       {"Virgo", 8, 23, 9, 22},
        {"Libra", 9, 23, 10, 23},     {"Scorpio", 10, 24, 11, 21}, {"Sagittarius", 11, 22, 12, 21},
        {"Capricorn", 12, 22, 1, 19}, {"Aquarius", 1, 20, 2, 18},  {"Pisces", 2, 19, 3, 20},
    };
    for (int32_t i = 0; i < 12; ++i) {
        const Sign& s = signs[i];
        // The symbol codes follow the list order, from 94 for Aries to 105 for Pisces.
        auto sign = std::make_unique<Tzodiac>(s.name, static_cast<char16_t>(94 + i), s.sm, s.sd,
                                              s.em, s.ed);
        fzodiac->addObject(s.name, sign.release()); // owned by the list's holder
    }
}

// ---- clock ----

TSystemTime TdateMan::getgmt() {
    dd::TdtParts p;
    dd::partsFromUnixMs(dd::nowUnixMs(), p);
    // Leaves the scratch fields holding universal time, taken from the same clock reading as the
    // result.
    setParts(p.year, p.month, p.day, p.hour, p.minute, p.second, p.milli);
    return sysTimeOf(p);
}

// The year in universal time, which around New Year can differ from the local one. Unlike getgmt
// it leaves the scratch fields alone.
int32_t TdateMan::getyear() const {
    dd::TdtParts p;
    dd::partsFromUnixMs(dd::nowUnixMs(), p);
    return p.year;
}

// The result is in whole seconds, since SysTimeToDateTime drops the milliseconds; fmilli still
// holds them afterwards.
double TdateMan::getgmtDt() {
    return SysTimeToDateTime(getgmt());
}

// Splits dt into the scratch fields fyear to fmilli; the computer's clock is not set here.
void TdateMan::setgmtDt(double dt) {
    int32_t milli = 0;
    DecodeDateTime(dt, fyear, fmonth, fday, fhour, fmin, fsec, milli);
    fmilli = milli;
}

double TdateMan::getLocalTime() {
    const TSystemTime utc = getgmt();
    dd::TdtParts p;
    dd::partsFromUnixMs(toLocal(*systemZone(), unixMsOf(utc)), p);
    // getgmt has just filled the scratch fields with universal time; this replaces them with local
    // time, so callers find local parts after the call.
    setParts(p.year, p.month, p.day, p.hour, p.minute, p.second, p.milli);
    return SysTimeToDateTime(sysTimeOf(p));
}

// Returns the one shared object, refreshed on each call, so a reference kept from an earlier call
// changes too.
TlongTime& TdateMan::getLocal() {
    flocal->setdt(getLocalTime());
    return *flocal;
}

// ---- conversions ----

double TdateMan::SysTimeToDateTime(const TSystemTime& st) const {
    double date = 0;
    double time = 0;
    // The time is encoded with 0 milliseconds, so 10:00:00.900 gives 10:00:00. Parts that form no
    // real date or time give defaultdate, which a caller cannot tell from a genuine value of that
    // date.
    if (!dd::tryEncodeDate(st.wYear, st.wMonth, st.wDay, date) ||
        !dd::tryEncodeTime(st.wHour, st.wMinute, st.wSecond, 0, time))
        return defaultdate;
    return dd::combine(date, time);
}

TSystemTime TdateMan::DateTimeToSysTime(double dt) const {
    dd::TdtParts p;
    // Failure is reported through an empty record, not an exception; the conversions here detect
    // it with validSysTime.
    if (!dd::tryDecode(dt, p))
        return TSystemTime{};
    return sysTimeOf(p);
}

double TdateMan::SysTimeToLocalTime(const TSystemTime& utc) const {
    // Checked before the arithmetic, because unixMsOf would take impossible parts as they are.
    if (!validSysTime(utc))
        return defaultdate;
    return SysTimeToDateTime(sysTimeOf(toLocal(*systemZone(), unixMsOf(utc))));
}

double TdateMan::LocalTimeFromGMT(double utc) const {
    return SysTimeToLocalTime(DateTimeToSysTime(utc));
}

double TdateMan::GMTfromLocalTime(const std::string& zoneName, double local) const {
    const TSystemTime st = DateTimeToSysTime(local);
    if (!validSysTime(st))
        return defaultdate;
    // An unknown zone name is no error: findZone then supplies GMT, and the local time is
    // converted by London's rules.
    const auto zone = icuZone(findZone(zoneName).ianaId);
    return SysTimeToDateTime(sysTimeOf(toUniversal(*zone, unixMsOf(st))));
}

double TdateMan::LocalTimeFromIndex(int32_t zoneIndex, const TSystemTime& utc) const {
    const Ttz* found = nullptr;
    // An index out of range, or a line whose object is no Ttz, falls back to the GMT zone.
    if (zoneIndex >= 0 && zoneIndex < ftimezones->count())
        found = dynamic_cast<const Ttz*>(ftimezones->objects(zoneIndex));
    const Ttz& zone = found ? *found : findZone(kGmtZone);
    if (!validSysTime(utc))
        return defaultdate;
    const TSystemTime local = sysTimeOf(toLocal(*icuZone(zone.ianaId), unixMsOf(utc)));
    double date = 0;
    double time = 0;
    // Encoded here rather than through SysTimeToDateTime so that the milliseconds survive in the
    // result.
    if (!dd::tryEncodeDate(local.wYear, local.wMonth, local.wDay, date) ||
        !dd::tryEncodeTime(local.wHour, local.wMinute, local.wSecond, local.wMilliseconds, time))
        return defaultdate;
    return dd::combine(date, time);
}

double TdateMan::localtimeFromName(const std::string& zoneName, const TSystemTime& utc) const {
    return LocalTimeFromIndex(findZone(zoneName).index, utc);
}

double TdateMan::localtimeFromName(const std::string& zoneName, double utc) const {
    return localtimeFromName(zoneName, DateTimeToSysTime(utc));
}

double TdateMan::localtimeFromNameJ(const std::string& zoneName, double julian) const {
    return localtimeFromName(zoneName, DateTimeFromJulian(julian));
}

// ---- zones and daylight saving ----

const Ttz& TdateMan::findZone(const std::string& zoneName) const {
    const auto lookup = [this](std::string_view name) -> const Ttz* {
        for (int i = 0; i < ftimezones->count(); ++i)
            if (plat::sameTextAscii((*ftimezones)[i], name))
                if (const auto* zone = dynamic_cast<const Ttz*>(ftimezones->objects(i)))
                    return zone;
        return nullptr;
    };
    // The order guarantees a result for the returned reference: the name asked for, then GMT from
    // the list, then the built-in record, which does not depend on the list's contents.
    if (const Ttz* zone = lookup(zoneName))
        return *zone;
    if (const Ttz* zone = lookup(kGmtZone))
        return *zone;
    return builtInGmt();
}

TTimeZoneInformation TdateMan::getTzi(const std::string& zoneName) const {
    return findZone(zoneName).tzi;
}

bool TdateMan::isDaylightSaving(const std::string& zoneName) {
    // Reading the clock through getgmt overwrites the scratch fields with universal time.
    return isDaylightSaving(zoneName, getgmt());
}

bool TdateMan::isDaylightSaving(const std::string& zoneName, const TSystemTime& utc) {
    double diffHours = 0;
    return isDaylightSaving(zoneName, utc, diffHours);
}

bool TdateMan::isDaylightSaving(const std::string& zoneName, const TSystemTime& utc,
                                double& diffHours) {
    const Ttz& found = findZone(zoneName);
    // Stored from the zone's record whether or not daylight time is in force at the given moment.
    lastDaylightBias = found.tzi.DaylightBias;
    const auto zone = icuZone(found.ianaId);
    int32_t raw = 0;
    int32_t dst = 0;
    UErrorCode ec = U_ZERO_ERROR;
    zone->getOffset(static_cast<UDate>(unixMsOf(utc)), false, raw, dst, ec);
    if (U_FAILURE(ec)) {
        // Bias counts minutes to add to local time to reach universal time, so its sign is turned:
        // 300 gives -18000000 ms, five hours behind. With dst at 0 the answer is then false.
        raw = -found.tzi.Bias * 60000;
        dst = 0;
    }
    // diffHours is the whole offset from universal time, not just the saving. New York in July has
    // raw -18000000 and dst 3600000, so -240 minutes and -4.0 hours; India's 330 minutes give 5.5.
    const int32_t diffMinutes = plat::round32((raw + dst) / 60000.0);
    diffHours = diffMinutes / 60.0;
    // Daylight time is the zone's own saving in force, never an offset that merely equals
    // standard time plus a saving the zone does not have.
    return dst != 0;
}

// ---- seasons and zodiac ----

double TdateMan::springEquiox(int32_t year) const {
    // A Julian day in a straight line from the 2010 equinox (20 March, about 17:32), moved by a
    // mean year length. It is therefore an approximation that drifts from the true moment in years
    // far from 2010.
    return (year - 2010) * 365.2437 + 2455276.230555;
}

double TdateMan::summerSolstice(int32_t year) const {
    // Counted from 21 June 2010, about 11:28.
    return (year - 2010) * 365.2437 + 2455368.977777;
}

double TdateMan::autumnEquiox(int32_t year) const {
    // Counted from 23 September 2010, about 03:09.
    return (year - 2010) * 365.2437 + 2455462.63125;
}

double TdateMan::winterSolstice(int32_t year) const {
    // Counted from 21 December 2010, about 23:38.
    return (year - 2010) * 365.2437 + 2455552.484722;
}

const Tzodiac& TdateMan::getZodiac(int32_t number) const {
    // The remainder of a negative number is negative in C++, so 12 is added before the second one:
    // -1 gives 11 (Pisces), and 12 gives 0 (Aries).
    const int32_t i = ((number % 12) + 12) % 12;
    // The unchecked cast relies on makeZodiac having filled the list with twelve Tzodiac objects.
    return *static_cast<const Tzodiac*>(fzodiac->objects(i));
}

int32_t TdateMan::ZodiacFromDate(int32_t month, int32_t day) const {
    for (int32_t i = 0; i < fzodiac->count(); ++i) {
        const Tzodiac& z = getZodiac(i);
        // Testing the starting and ending months separately also covers Capricorn: 5 January
        // matches its end, 1/19, and gives 9. The day is not checked against the month's length,
        // so 31 February counts as Pisces.
        if ((z.startmonth == month && day >= z.startday) ||
            (z.endmonth == month && day <= z.endday))
            return i;
    }
    // Reached for a month outside 1 to 12.
    return -1;
}

} // namespace qv
