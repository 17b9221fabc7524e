#pragma once

#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

// One tile of an image folder: a file with its box and the reader a layer opened on it.
struct TimageTile {
    std::string fileName;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The reader opened on the file while the tile is in view (owned); null when closed.
    std::unique_ptr<plat::TObject> ob;
};

// An image folder: one tile per file with its box, drawn side by side. Only the form made from
// prepared lines is built; reading boxes from image georeferences waits for the raster readers.
class TimageDir {
public:
    // One tile per line of a file name, "=", and its box "x1,y1,x2,y2" ("." decimal point).
    // Lines without a whole, finite box are left out.
    TimageDir(const std::string& folder, const std::vector<std::string>& lines);
    ~TimageDir();
    TimageDir(const TimageDir&) = delete;
    TimageDir& operator=(const TimageDir&) = delete;

    std::string fdir;
    int32_t fileType = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double mp = 0;
    std::vector<TimageTile> files;
    // Raised with the tile (as its reader's sender) before a tile's reader is let go; the layer
    // frees it there.
    plat::Delegate<void(TimageTile&)> onFreeTile;

    [[nodiscard]] int32_t getcount() const { return static_cast<int32_t>(files.size()); }
    [[nodiscard]] TimageTile& getItem(int32_t i) { return files.at(static_cast<std::size_t>(i)); }
    // The number of tiles that hold an open reader.
    [[nodiscard]] int32_t openReaders() const;
};

} // namespace qv
