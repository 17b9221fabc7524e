/*
 * Opens one settings object on first use, keeps it until finalization and answers lookups from it.
 */
#include "controls/r_help.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"

namespace qv::r_help {

namespace {
std::unique_ptr<TQVini>& held() {
    static std::unique_ptr<TQVini> ini;
    return ini;
}
} // namespace

TQVini& helpIni() {
    auto& ini = held();
    if (!ini) {
        const std::string dir = os ? os->resourcedir : std::string();
        ini = std::make_unique<TQVini>(dir + "help.ini", true);
    }
    return *ini;
}

std::string lookup(const std::string& helpKey) {
    const std::size_t bar = helpKey.find('|');
    // "a|b" reads key "b" of section "a", "a|" gives empty, and "|b" is still looked up, with an
    // empty section name.
    if (helpKey.empty() || bar == std::string::npos || bar + 1 >= helpKey.size())
        return {};
    return helpIni().readString(helpKey.substr(0, bar), helpKey.substr(bar + 1), "");
}

void finalization() {
    held().reset();
}

} // namespace qv::r_help
