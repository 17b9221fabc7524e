/*
 * Seeds an office suite profile with the version number of the installed suite, found by a plain
 * text search of its registry file rather than by parsing XML. prepareOfficeProfile() asks
 * officeSuiteVersion(), which turns a program name into a real path, derives the registry file
 * from it and leaves the reading to versionInRegistry(). Between them an empty string means that
 * the version is unknown, and preparation then stops before it creates anything.
 */
#include "platform/sys/OfficeProfile.h"

#include "platform/sys/FileIO.h"
#include "platform/sys/Paths.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qv::plat {

namespace {

// The value of the suite's product version in its registry file: the property's first <value>.
std::string versionInRegistry(const std::string& registry) {
    const std::optional<std::string> text = readWholeFile(registry);
    if (!text)
        return {};
    static constexpr std::string_view kProp = "oor:name=\"ooSetupVersion\">";
    static constexpr std::string_view kOpen = "<value>";
    static constexpr std::string_view kClose = "</value>";
    // A candidate that fails a check below only moves the search on to the next occurrence of the
    // property.
    for (std::size_t at = text->find(kProp); at != std::string::npos;
         at = text->find(kProp, at + 1)) {
        // This finds the next <value> at any distance, possibly one of a later property, hence the
        // distance limit.
        const std::size_t open = text->find(kOpen, at + kProp.size());
        // Only the element that follows the property at once: a few characters of white space.
        if (open == std::string::npos || open - (at + kProp.size()) > 64)
            continue;
        const std::size_t begin = open + kOpen.size();
        const std::size_t end = text->find(kClose, begin);
        if (end == std::string::npos || end - begin > 16)
            continue;
        const std::string value = text->substr(begin, end - begin);
        // "major.minor", digits only on both sides.
        const std::size_t dot = value.find('.');
        // "24.8" has its dot at 2 and passes, as 3 < 4; "24." fails here, and "7.6.1" fails in the
        // loop at its second dot.
        bool ok = dot != std::string::npos && dot > 0 && dot + 1 < value.size();
        for (std::size_t i = 0; ok && i < value.size(); ++i)
            ok = i == dot || std::isdigit(static_cast<unsigned char>(value[i])) != 0;
        if (ok)
            return value;
    }
    return {};
}

} // namespace

std::string officeSuiteVersion(const std::string& program) {
    std::string found = program;
    if (program.find('/') == std::string::npos) { // a bare name: the first on PATH
        found.clear();
        const char* path = std::getenv("PATH");
        std::string_view rest = path ? path : "";
        while (found.empty() && !rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string_view dir = rest.substr(0, colon);
            // The last entry has no colon after it; emptying rest then ends the loop.
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
            if (!dir.empty() && isRegularFile(withTrailingSlash(std::string(dir)) + program))
                found = withTrailingSlash(std::string(dir)) + program;
        }
    }
    std::error_code ec;
    // Following links matters: a /usr/bin/soffice that links to /opt/suite/program/soffice leads
    // to /opt/suite. A path that cannot be resolved sets ec and falls through to the usual tree.
    const std::filesystem::path real = std::filesystem::canonical(found, ec);
    if (!ec) {
        // <install>/program/soffice beside <install>/share/registry/main.xcd
        const std::string own =
            (real.parent_path().parent_path() / "share/registry/main.xcd").string();
        // Once the suite's own registry exists its answer is final, even when empty; the usual
        // tree might hold a different version.
        if (isRegularFile(own))
            return versionInRegistry(own);
    }
    // A wrapper script in front of the suite: the distribution's install tree.
    static constexpr const char* kUsual = "/usr/lib/libreoffice/share/registry/main.xcd";
    return isRegularFile(kUsual) ? versionInRegistry(kUsual) : std::string{};
}

bool prepareOfficeProfile(const std::string& profileFolder, const std::string& program) {
    const std::string settings =
        withTrailingSlash(profileFolder) + "user/registrymodifications.xcu";
    if (pathExists(settings))
        return false;
    // The version is read before the folder is made, so a failure here leaves the profile
    // untouched.
    const std::string version = officeSuiteVersion(program);
    if (version.empty())
        return false;
    std::error_code ec;
    std::filesystem::create_directories(withTrailingSlash(profileFolder) + "user", ec);
    // The error code is tested because create_directories also returns false when the folder
    // already exists.
    if (ec)
        return false;
    // The version goes in without escaping, as versionInRegistry() lets through only digits and
    // one dot.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
        "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
        "oor:op=\"fuse\"><value>" +
        version + "</value></prop></item>\n</oor:items>\n";
    return writeFileAtomic(settings, xml);
}

} // namespace qv::plat
