// libFuzzer target: any bytes as a symbol-set file of earlier versions: the header, the table and
// every entry's picture with its bounds. Nothing may crash, hang or read outside the file; the
// table never claims more usable entries than it lists.

#include "FuzzFiles.h"

#include "symbols/TsymbSet.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string file = fuzz::writeInput("input.syb", data, size);
    TsymbSet set;
    set.setfname(file);
    fuzz::check(set.entries >= 0 && static_cast<std::size_t>(set.entries) <= set.list.size());
    for (int32_t i = -1; i <= set.entries; ++i)
        if (const plat::gfx::Metafile* picture = set.getsymbol(i))
            (void)set.getbounds(*picture);
    return 0;
}
