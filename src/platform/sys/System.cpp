#include "platform/sys/System.h"

#include <climits>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <pwd.h>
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

} // namespace qv::plat
