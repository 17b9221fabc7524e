/*
 * Asks ICU for the default time zone and locale anew on each call and gives names in English as
 * UTF-8.
 */
#include "foundation/r_sysInfo.h"

#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <memory>

namespace qv::r_sysInfo {

namespace {

// ICU hands over a new copy that the caller must delete, hence the owning pointer.
std::unique_ptr<icu::TimeZone> localZone() {
    return std::unique_ptr<icu::TimeZone>(icu::TimeZone::createDefault());
}

std::string utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

} // namespace

std::string standardZoneName() {
    const std::unique_ptr<icu::TimeZone> zone = localZone();
    if (!zone)
        return "GMT Standard Time";
    icu::UnicodeString name;
    // False asks for the standard-time name even while daylight saving runs.
    zone->getDisplayName(false, icu::TimeZone::LONG, icu::Locale::getEnglish(), name);
    return utf8(name);
}

double standardOffsetHours() {
    const std::unique_ptr<icu::TimeZone> zone = localZone();
    // Milliseconds to hours, in floating point to keep part hours: 19800000 gives 5.5.
    return zone ? zone->getRawOffset() / 3600000.0 : 0.0;
}

std::string localeCountry() {
    icu::UnicodeString name;
    icu::Locale::getDefault().getDisplayCountry(icu::Locale::getEnglish(), name);
    return utf8(name);
}

} // namespace qv::r_sysInfo
