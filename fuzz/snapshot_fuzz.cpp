// libFuzzer target: any bytes loaded as an object-collection snapshot. Nothing may crash, read
// outside the bytes or hang; a block that does not read must leave the target collection as it
// was, and a block that reads must write and read back again.

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "view/TgobMem.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    // A copy of exactly the input, so that the sanitizer sees any read past its end.
    const std::vector<uint8_t> mem(data, data + size);
    TgobArray target;
    target.addPoint(1, 2)->fcaption = "kept";
    TgobMem gm;
    const bool loaded = gm.loadFromMem(target, mem);
    if (gm.damaged()) {
        if (loaded || target.getcount() != 1 || target.getItem(0)->fcaption != "kept")
            std::abort();
        return 0;
    }
    std::vector<uint8_t> again;
    gm.saveToMem(target, again);
    TgobArray back;
    if (gm.loadFromMem(back, again) != loaded || gm.damaged() ||
        back.getcount() != target.getcount())
        std::abort();
    std::bitset<256> polygons;
    polygons.set(obPolygon);
    gm.loadFromMem(back, polygons, mem);
    gm.loadFromMem(back, mem, TgobMemBox{0, 100, 100, 0});
    return 0;
}
