#include "page/TtokenMan.h"

#include "platform/sys/TStringList.h"

#include <cctype>

namespace qv {

TtokenMan* tokenman = nullptr;

namespace {
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}
} // namespace

TtokenMan::TtokenMan(const std::string& file, bool uk) : fileName(file), ukServices(uk) {}

int TtokenMan::indexOfToken(const std::string& name) const {
    for (int i = 0; i < projectTokens.count(); ++i) {
        const std::string& line = projectTokens[i];
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos && eq > 0 && sameName(line.substr(0, eq), name))
            return i;
    }
    return -1;
}

bool TtokenMan::tokenExists(const std::string& name) const {
    return indexOfToken(name) >= 0;
}

std::string TtokenMan::getToken(const std::string& name) const {
    const int i = indexOfToken(name);
    if (i < 0)
        return {};
    const std::string& line = projectTokens[i];
    return line.substr(line.find('=') + 1);
}

} // namespace qv
