#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::r_wmts {

// The user's XYZ tile services, kept in "WMTS.ini" of the configuration folder: one section per
// service, named as the user sees it, with its URL template (`url`) and highest zoom level
// (`level`, 19 when missing). A missing file is written with the three default services the
// first time the list is asked for; a file not in settings form means no services and is left
// as it is.

// The level a service has when its section gives none or a level that is no number.
inline constexpr int32_t kDefaultLevel = 19;

// The path of the services file; empty without a configuration folder.
[[nodiscard]] std::string servicesFile();

// The default services, in order: name, URL template and highest zoom level.
struct TdefaultService {
    std::string name;
    std::string url;
    int32_t level = kDefaultLevel;
};
[[nodiscard]] std::vector<TdefaultService> defaultServices();

// Writes the default services to the services file when it does not exist: with "level" lines
// (as the list editor writes) or without. True when the file was written.
bool writeDefaults(bool withLevels);

// Fills `list` with the service names in file order (sections without a name are skipped),
// after writing the default file when it is missing.
void getWMTSlist(std::vector<std::string>& list);

// The template and highest zoom level of a service, by name (letter case ignored). False, with
// an empty template and the default level, for a name the file does not hold.
bool getUrl(const std::string& name, int32_t& level, std::string& url);

} // namespace qv::r_wmts
