#include "terrain/Tslope.h"

#include "foundation/TQVini.h"

namespace qv {

void Tslope::loadfromIni(const TQVini& ini, const std::string& section) {
    plat::TStringList list;
    ini.ReadSectionWithValues(section, list);
    lines_.clear();
    for (int i = 0; i < list.count(); ++i)
        lines_.push_back(list[i]);
}

void Tslope::saveToIni(TQVini& ini, const std::string& section) const {
    if (lines_.empty())
        return;
    plat::TStringList list;
    for (const std::string& line : lines_)
        list.add(line);
    ini.WriteSection(section, &list);
}

} // namespace qv
