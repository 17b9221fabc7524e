#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// The image manager as the layers see it: images are registered by file name on first use.
// Raster image reading is not built yet: `add` registers nothing and answers -1 with the reason
// in `lasterror`, so a raster layer draws nothing and is refused rather than half-opened.
class TimageMan {
public:
    // The index of the image of the file, registered on first use; -1 when it cannot be read.
    int32_t add(const std::string& fileName);
    // The index of a registered image; -1 when the file has none.
    [[nodiscard]] int32_t find(const std::string& fileName) const;

    // The registered images' file names.
    std::vector<std::string> files;
    std::string lasterror;
};

// The one image manager; made by the first layer list that needs it.
extern TimageMan* imageMan;

} // namespace qv
