// libFuzzer target: any bytes as the WKT of a coordinate system, turned into the EPSG table's
// parameter list and that list into a projection record; as a projection definition string, read
// into a record and into a coordinate system; and as a MapInfo CoordSys clause. Nothing may crash
// or index outside the per-depth state however deep or unbalanced the brackets are; every line
// of the list is a key, "=" and a value.

#include "coords/TProjParams.h"
#include "coords/Tepsg2.h"
#include "coords/TlatLong.h"
#include "platform/sys/TStringList.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    qv::plat::TStringList list;
    qv::Tepsg2::WKTtoList(text, list);
    for (int i = 0; i < list.count(); ++i)
        if (list[i].find('=') == std::string::npos)
            std::abort();

    // No table file: only the list is read.
    static qv::Tepsg2 lookup{std::string()};
    std::string name = list.values("projection");
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        name = name.substr(1, name.size() - 2);
    qv::TProjParams record;
    (void)lookup.getPP(record, name, list);

    qv::TProjParams def;
    def.setdef(text);

    static qv::TlatLong system;
    system.setdef(text);
    system.setMIF(text);
    (void)system.getMIF();
    (void)system.getdef();
    return 0;
}
