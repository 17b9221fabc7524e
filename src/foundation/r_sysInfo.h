#pragma once

#include <string>

namespace qv::r_sysInfo {

// The computer's time zone as the system data shows it: the zone's standard-time name in English
// ("Greenwich Mean Time") and its offset from universal time outside daylight saving, in hours.
[[nodiscard]] std::string standardZoneName();
[[nodiscard]] double standardOffsetHours();
// The English name of the user's country from the user's locale ("United Kingdom"); empty when
// the locale names no country.
[[nodiscard]] std::string localeCountry();

} // namespace qv::r_sysInfo
