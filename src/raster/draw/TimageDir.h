#pragma once

#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TimageOb;

// One tile of an image folder: its file, its ground box, the tile's image while the image
// manager holds it loaded, and an object of the folder's owner (a vector file reader).
struct TtileLite {
    std::string fileName;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The tile's image of imageMan while it is loaded (not owned); null otherwise.
    TimageOb* imageOb = nullptr;
    // The owner's object on the tile (owned here, freed by the owner in onFreeTile).
    std::unique_ptr<plat::TObject> ob;
};

// A folder of map tiles held as one layer: calibrated images, JPEG 2000 files or tile sets of
// one type, or vector files listed with their boxes. It keeps each tile's box and the tile's
// loaded image, so that the image manager draws the tiles in view and releases the rest.
class TimageDir {
public:
    // The tiles of the folder's files with the extension (and of its sub-folders when asked).
    TimageDir(const std::string& folder, const std::string& extension, bool withSubFolders);
    // One tile per line of a file name, "=", and its box "minx,miny,maxx,maxy" ("." decimal
    // point). Lines without a whole, finite box are left out.
    TimageDir(const std::string& folder, const std::vector<std::string>& lines);
    ~TimageDir();
    TimageDir(const TimageDir&) = delete;
    TimageDir& operator=(const TimageDir&) = delete;

    std::string fdir;
    // The tile last found at a point; cleared by clearUseage.
    TtileLite* lastTile = nullptr;
    // Raised with each tile before it is freed, so that its owner frees `ob`.
    plat::Delegate<void(TtileLite&)> onFreeTile;
    std::vector<TtileLite> files;
    int32_t fileType = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The ground size of a pixel of the tiles (that of the last tile read).
    double fmp = 0;

    // A walk of the folder looks at no more than this many entries.
    static constexpr int64_t maxEntries = 100000;

    [[nodiscard]] int32_t getcount() const { return static_cast<int32_t>(files.size()); }
    [[nodiscard]] TtileLite& getItem(int32_t i) { return files.at(static_cast<std::size_t>(i)); }
    // The number of tiles that hold an owner's object.
    [[nodiscard]] int32_t openReaders() const;
    // Raises onFreeTile for each tile and empties the list.
    void clear();
    // Lists the folder's tiles of the extension again and reads their boxes.
    void refresh(const std::string& folder, const std::string& extension, bool withSubFolders);
    // The first tile in list order whose box holds the point (edges included); -1 when none.
    [[nodiscard]] int32_t find(double x, double y) const;
    // Loads the tile under the point into the image manager when it is not loaded; white.
    int32_t colour(double x, double y);
    // Releases every tile's image from the image manager.
    void clearUseage();

private:
    void addTile(std::string fileName, double tx1, double ty1, double tx2, double ty2);
};

} // namespace qv
