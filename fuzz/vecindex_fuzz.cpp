// libFuzzer target: any bytes read as the index file of a vector tile folder. Every tile read has
// a file name of the first line's kind; the index written from it reads back to the same names,
// categories and boxes (to six decimals); reading never changes the input file.

#include "FuzzFiles.h"
#include "ukdata/r_vecDir.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

bool sameNumber(double a, double b) {
    if (!std::isfinite(a) || !std::isfinite(b))
        return std::isnan(a) ? std::isnan(b) : a == b;
    return std::abs(a - b) <= 5e-7 + 1e-12 * std::abs(a);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string file = fuzz::writeInput("tiles.idx", data, size);
    {
        TvecDir dir(file);
        for (int i = 0; i < dir.count(); ++i) {
            fuzz::check(!dir.fnames[i].empty());
            fuzz::check(dir.getTile(i) != nullptr);
            fuzz::check(os->getFileType(dir.fnames[i]) == dir.ftype);
        }
        const std::string again = fuzz::folder() + "again.idx";
        fuzz::check(dir.saveIndex(again));
        TvecDir back(again);
        fuzz::check(back.count() == dir.count());
        for (int i = 0; i < dir.count(); ++i) {
            // A name outside ASCII may read back otherwise: 8-bit text written in Windows-1252
            // can form valid UTF-8, which the reader prefers.
            const std::string& name = dir.fnames[i];
            if (std::all_of(name.begin(), name.end(), [](char c) { return c > 0; }))
                fuzz::check(back.fnames[i] == name);
            const TvecTile* a = dir.getTile(i);
            const TvecTile* b = back.getTile(i);
            fuzz::check(a->category == b->category);
            fuzz::check(sameNumber(a->x1, b->x1) && sameNumber(a->y1, b->y1) &&
                        sameNumber(a->x2, b->x2) && sameNumber(a->y2, b->y2));
        }
        // Reading the tiles of a view finds nothing to open and fails softly.
        dir.listInView(-1e9, -1e9, 1e9, 1e9);
        (void)dir.startRead(-1);
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream copy;
    copy << in.rdbuf();
    const std::string bytes = copy.str();
    fuzz::check(bytes.size() == size && (size == 0 || std::memcmp(bytes.data(), data, size) == 0));
    return 0;
}
