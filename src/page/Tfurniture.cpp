#include "page/Tfurniture.h"

#include "foundation/TQVini.h"
#include "platform/base/Utf8.h"

namespace qv {

TPrint* print = nullptr;

Tfurniture::Tfurniture() = default;
Tfurniture::~Tfurniture() = default;

bool Tfurniture::isPageSection(const std::string& name) {
    const std::string n = plat::asciiLower(name);
    return n == "page" || n.rfind("furniture", 0) == 0;
}

void Tfurniture::clear() {
    kept.clear();
    root.children.clear();
}

void Tfurniture::LoadFromV3(const std::string& fileName) {
    clear();
    log("the page of an older project is not read yet: " + fileName);
}

void Tfurniture::LoadFromV4(const std::string& fileName) {
    clear();
    log("the page of an older project is not read yet: " + fileName);
}

void Tfurniture::LoadFromIni(const TQVini& ini) {
    clear();
    for (const TQVini::Tsection& s : ini.sections()) {
        if (!isPageSection(s.name))
            continue;
        Tkept k{s.name, {}};
        if (s.lines)
            for (int32_t i = 0; i < s.lines->count(); ++i)
                k.lines.push_back((*s.lines)[i]);
        kept.push_back(std::move(k));
    }
}

void Tfurniture::saveToIni(TQVini& ini) const {
    for (const Tkept& k : kept) {
        TStringList lines;
        for (const std::string& l : k.lines)
            lines.add(l);
        ini.WriteSection(k.name, &lines);
    }
}

std::vector<std::string> Tfurniture::sectionNames() const {
    std::vector<std::string> names;
    for (const Tkept& k : kept)
        names.push_back(k.name);
    return names;
}

void Tfurniture::drawMapBox(TmapBox& box) {
    if (onDrawMap)
        onDrawMap(&box);
}

} // namespace qv
