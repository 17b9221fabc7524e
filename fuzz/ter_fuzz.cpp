// libFuzzer target: any bytes as a .ter file loaded whole. A header that does not describe the
// file is refused; a file that loads holds every sample its header counts, each null or inside
// the grid's height range.

#include "FuzzFiles.h"

#include "terrain/TTer.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string file = fuzz::writeInput("input.ter", data, size);
    TTer ter;
    if (!ter.setname(file)) {
        fuzz::check(ter.gmem.empty() && !ter.lastError.empty());
        return 0;
    }
    const size_t count = static_cast<size_t>(ter.fcols) * ter.frows;
    fuzz::check(ter.gmem.size() == count && count * 2 <= size);
    double z = 0;
    (void)ter.GetZ(z, ter.fmaxx + 0.5, ter.fminy);
    for (const double v : ter.gmem)
        fuzz::check(v == ter.nullvalue || std::isnan(v) || (v >= ter.fminz && v <= ter.fmaxz));
    return 0;
}
