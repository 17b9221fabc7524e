/*
 * Gives the root address of each web service, or one test address for all of them while the
 * environment variable is set. Each getter goes through `rootOr`, which asks `testRoot` anew on
 * every call, so nothing is cached.
 */
#include "web/r_webRoots.h"

#include <cstdlib>

namespace qv::r_webRoots {

namespace {
std::string rootOr(const char* fixed) {
    const std::string test = testRoot();
    return test.empty() ? std::string(fixed) : test;
}
} // namespace

std::string testRoot() {
    const char* v = std::getenv("QUORVANE_TEST_WEBROOT");
    // Unset and empty both mean no test root; `back()` below also needs a text that is not empty.
    if (!v || !*v)
        return {};
    std::string root = v;
    // The value may be given without a scheme or closing slash; both are added, so that callers
    // can append a path directly.
    if (root.find("://") == std::string::npos)
        root = "http://" + root;
    if (root.back() != '/')
        root += '/';
    return root;
}

std::string worldImagery() {
    return rootOr("https://server.arcgisonline.com/");
}

std::string openStreetMap() {
    return rootOr("https://tile.openstreetmap.org/");
}

std::string openTopoMap() {
    return rootOr("https://tile.opentopomap.org/");
}

std::string osApi() {
    return rootOr("https://api.os.uk/");
}

std::string osDownloads() {
    return rootOr("https://api.os.uk/");
}

std::string programSite() {
    return rootOr("https://quorvane.example/");
}

} // namespace qv::r_webRoots
