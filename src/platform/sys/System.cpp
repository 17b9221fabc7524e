#include "platform/sys/System.h"

#include <climits>
#include <cstdlib>
#include <fstream>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
#include <sstream>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace qv::plat {

std::string executablePath() {
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return "./quorvane";
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

std::string userName() {
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name)
        return pw->pw_name;
    if (const char* u = std::getenv("USER"); u && *u)
        return u;
    return "user";
}

namespace {
struct Separators {
    std::string decimal = ".";
    std::string thousand = ",";
    Separators() {
        locale_t loc = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
        if (!loc)
            return;
        const char* d = ::nl_langinfo_l(RADIXCHAR, loc);
        const char* t = ::nl_langinfo_l(THOUSEP, loc);
        if (d && *d)
            decimal = d;
        if (t && *t)
            thousand = t;
        ::freelocale(loc);
    }
};
const Separators& separators() {
    static const Separators s;
    return s;
}
} // namespace

const std::string& localeDecimalSeparator() {
    return separators().decimal;
}
const std::string& localeThousandSeparator() {
    return separators().thousand;
}

namespace {

// The value of KEY=VALUE in an os-release text, quotes and escapes removed; empty when absent.
std::string releaseField(const std::string& text, const std::string& key) {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + "=", 0) != 0)
            continue;
        std::string v = line.substr(key.size() + 1);
        while (!v.empty() && (v.back() == '\r' || v.back() == ' '))
            v.pop_back();
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        std::string out;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (v[i] == '\\' && i + 1 < v.size())
                ++i;
            out += v[i];
        }
        return out;
    }
    return {};
}

std::string fileText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::ostringstream s;
    // An os-release file is a few hundred bytes; a huge one is not read whole.
    char buf[4096];
    in.read(buf, sizeof buf);
    s.write(buf, in.gcount());
    return s.str();
}

} // namespace

std::string osDescription(const std::string& osRelease, const std::string& kernel) {
    std::string name = releaseField(osRelease, "PRETTY_NAME");
    if (name.empty()) {
        name = releaseField(osRelease, "NAME");
        const std::string version = releaseField(osRelease, "VERSION");
        if (!name.empty() && !version.empty())
            name += " " + version;
    }
    if (name.empty())
        name = "Linux";
    if (!kernel.empty())
        name += " (" + kernel + ")";
    return name;
}

std::string osDescription() {
    std::string release = fileText("/etc/os-release");
    if (release.empty())
        release = fileText("/usr/lib/os-release");
    std::string kernel;
    utsname u{};
    if (::uname(&u) == 0)
        kernel = std::string(u.sysname) + " " + u.release;
    return osDescription(release, kernel);
}

bool machineIs64Bit() {
    utsname u{};
    if (::uname(&u) != 0)
        return sizeof(void*) == 8;
    const std::string m = u.machine;
    return m.find("64") != std::string::npos || m == "s390x";
}

uint64_t physicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long size = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0)
        return 0;
    return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
}

bool runsAsAdministrator() {
    return ::geteuid() == 0;
}

} // namespace qv::plat
