#include "navigation/Tgaz.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "platform/sys/TStringList.h"

#include <stdexcept>

namespace qv {

Tgaz* sysGaz = nullptr;

namespace {
constexpr char kPrefix[] = "gazetteer:";
}

void Tgaz::clear() {
    gaz_.clear();
}

std::string Tgaz::getname(int32_t index) const {
    if (index < 0 || index >= count())
        return {};
    return gaz_[static_cast<std::size_t>(index)].first;
}

std::vector<std::string>& Tgaz::getgaz(int32_t index) {
    if (index < 0 || index >= count())
        throw std::out_of_range("gazetteer " + std::to_string(index));
    return gaz_[static_cast<std::size_t>(index)].second;
}

int32_t Tgaz::addGazetteer(const std::string& name, const std::vector<std::string>& lines) {
    for (int32_t i = 0; i < count(); ++i)
        if (Tos::StrEqual(gaz_[static_cast<std::size_t>(i)].first, name))
            return i;
    gaz_.emplace_back(name, lines);
    fchanged = true;
    return count() - 1;
}

void Tgaz::loadfromIni(const std::string& section, const TQVini& ini) {
    clear();
    if (ini.readInteger(section, "gazetteers", 0) <= 0)
        return;
    const std::string prefix = kPrefix;
    for (const auto& s : ini.sections()) {
        if (s.name.compare(0, prefix.size(), prefix) != 0 || !s.lines || s.lines->count() == 0)
            continue;
        const std::string name = s.name.substr(prefix.size());
        bool known = false;
        for (const auto& g : gaz_)
            known = known || Tos::StrEqual(g.first, name);
        if (known)
            continue;
        std::vector<std::string> lines;
        for (int i = 0; i < s.lines->count(); ++i)
            lines.push_back((*s.lines)[i]);
        gaz_.emplace_back(name, std::move(lines));
    }
}

bool Tgaz::savetoList(std::vector<std::string>& list) const {
    if (gaz_.empty())
        return false;
    list.push_back("[gazetteers]");
    list.push_back("gazetteers=" + std::to_string(gaz_.size()));
    list.emplace_back();
    for (const auto& g : gaz_) {
        list.push_back("[" + std::string(kPrefix) + g.first + "]");
        list.insert(list.end(), g.second.begin(), g.second.end());
        list.emplace_back();
    }
    return true;
}

} // namespace qv
