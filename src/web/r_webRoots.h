#pragma once

#include <string>

namespace qv::r_webRoots {

// The root addresses of the web services the program reaches by itself, each ending in "/".
// While the environment variable QUORVANE_TEST_WEBROOT is set (tests only), every root is that
// address instead, so that a test talks only to the server it started.

// The world imagery tile server (XYZ, JPEG tiles).
[[nodiscard]] std::string worldImagery();
// The OpenStreetMap and OpenTopoMap tile servers ("{Z}/{X}/{Y}.png" below the root).
[[nodiscard]] std::string openStreetMap();
[[nodiscard]] std::string openTopoMap();
// The national mapping agency's API (its WMTS and tile services).
[[nodiscard]] std::string osApi();
// The agency's data download service.
[[nodiscard]] std::string osDownloads();
// The program's own web site (downloads of terrain data and tiles).
[[nodiscard]] std::string programSite();
// The test root, empty when none is set.
[[nodiscard]] std::string testRoot();

} // namespace qv::r_webRoots
