#pragma once

#include "web/TtileGrid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TlatLong2;
class Tview;

// One XYZ tile service whose tiles are kept as image files in a cache folder named after the
// service: "zoom-column-row.png" or ".jpg". A drawing fetches the tiles of the view that the
// folder lacks (behind one download window), then warps every tile into the view's grid.
class TWebTiles : public TtileGrid {
public:
    QV_CLASS_NAMES(TWebTiles, "r_wms")

    // A service from a URL template (see TtileGrid::useTemplate).
    TWebTiles(const std::string& name, int32_t zoomLimit, const std::string& url);
    // A service given by a server address ending in "/", a suffix and a file-type code.
    TWebTiles(const std::string& name, const std::string& server, const std::string& suffix,
              int32_t format);
    ~TWebTiles() override;

    // The cache folder, ending with "/"; empty when the name is refused (nothing is then
    // fetched or drawn).
    std::string cachedir;

    // The cache files of the last drawing, in drawing order, with whether each was found in the
    // cache (1) or fetched (0); a file renamed by the content check is listed under its new name.
    struct TcacheFile {
        std::string name;
        int32_t cached = 0;
    };
    std::vector<TcacheFile> fileList;
    int32_t downloadCnt = 0;
    int32_t downloadIndex = 0;
    // The tiles of the last drawing left out: not fetched (Escape, a failed download, a reply
    // that is no tile) or not decodable.
    int32_t failedCnt = 0;

    // The cache file of a tile at the current zoom.
    [[nodiscard]] std::string cacheFile(int32_t col, int32_t row) const;
    // Fetches the tile into the file: true when it arrived whole and is JPEG or PNG. Any other
    // reply is kept as the same name with the extension "txt".
    bool SaveAs(int32_t col, int32_t row, const std::string& fileName);
    // One tile warped into `target`, saved in the format of the name's type.
    bool SaveAs(int32_t col, int32_t row, TlatLong2& target, const std::string& fileName);
    // The block of tiles from (col1, row1) to (col2, row2) warped into `target` as one image in
    // the format of the name's type, with its world file.
    bool SaveAs(int32_t col1, int32_t row1, TlatLong2& target, const std::string& fileName,
                int32_t row2, int32_t col2);
    // Draws the service into a view whose world coordinates are in `target`.
    void Draw(Tview& view, TlatLong2& target);

private:
    void init(const std::string& name);
    // The content check of a file the drawing takes: a file whose content is the other image
    // type is renamed to that extension, one that is neither to "txt". Answers the new name.
    std::string checkFile(const std::string& name);
    // Fetches a tile into the temporary folder for the exports; empty on failure.
    std::string fetchToTemp(int32_t col, int32_t row);
    // Saves `image` warped through four corners in `target`; the image's size and origin follow
    // the corners' extremes and `pixels` (the source's width and height).
    bool saveWarped(plat::gfx::Bitmap& image, const double lon[4], const double lat[4],
                    TlatLong2& target, const std::string& fileName, bool worldFile);
};

} // namespace qv
