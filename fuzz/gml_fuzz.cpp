// libFuzzer target: the first byte picks the products the GML reader accepts (0 any, 1 to 4 the
// one product 0 to 3), the rest is the file. Nothing may crash or hang; an import happens only
// for an accepted product, and every object made has a vertex and finite coordinates.

#include "FuzzFiles.h"

#include "formats/Tgml2.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/TxmlLite.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <set>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    if (size == 0)
        return 0;
    fuzz::services();
    const int32_t pick = data[0] % 5;
    std::set<int32_t> allowed;
    if (pick > 0)
        allowed.insert(pick - 1);
    const std::string file = fuzz::writeInput("input.gml", data + 1, size - 1);
    try {
        Tgml2 gml(file, allowed);
        fuzz::check(gml.fformat >= Tgml2::fmtPlainGml && gml.fformat <= Tgml2::fmtMasterMap);
        fuzz::check(!gml.fg || allowed.empty() || allowed.contains(gml.fformat));
        const Tgml2::Taken taken = gml.releaseGandFeatures();
        if (!taken.fg)
            return 0;
        for (int32_t i = 0; i < taken.fg->getcount(); ++i) {
            Tgob* gob = taken.fg->getItem(i);
            fuzz::check(gob != nullptr && !gob->xy.empty());
            for (const Txyvalues& ring : gob->xy) {
                fuzz::check(!ring.empty());
                for (const xyrec& v : ring)
                    fuzz::check(std::isfinite(v.x) && std::isfinite(v.y));
            }
        }
    } catch (const EXmlError&) {
        // An item longer than the reader holds is refused with an error.
    }
    return 0;
}
