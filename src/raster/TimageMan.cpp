/*
 * Finds images by exact file name; an index is a position in `files`, so removing or reordering
 * entries would shift indices already returned.
 */
#include "raster/TimageMan.h"

#include <algorithm>

namespace qv {

TimageMan* imageMan = nullptr;

int32_t TimageMan::add(const std::string& fileName) {
    const int32_t known = find(fileName);
    // A hit leaves `lasterror` unchanged.
    if (known >= 0)
        return known;
    lasterror = "raster image reading is not built yet: " + fileName;
    return -1;
}

int32_t TimageMan::find(const std::string& fileName) const {
    const auto at = std::find(files.begin(), files.end(), fileName);
    return at == files.end() ? -1 : static_cast<int32_t>(at - files.begin());
}

} // namespace qv
