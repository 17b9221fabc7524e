#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

namespace plat::gfx {
class Bitmap;
}
class TlatLong2;
class TbmTriangle2;
class Tdownloader;
class Tview;

namespace r_tiles {

// File-type codes of tiles.
inline constexpr int32_t kJpeg = 5;
inline constexpr int32_t kPng = 140;
// Half the width of the web Mercator world in metres.
inline constexpr double kHalfWorld = 20037508.342789;
// The most tiles one drawing handles; a view that needs more is drawn a level coarser.
inline constexpr int64_t kMaxTiles = 4096;
// Latitudes beyond this have no web Mercator tile.
inline constexpr double kMaxLatitude = 85.0511;

// "jpg" or "png" for a file-type code.
[[nodiscard]] std::string extension(int32_t format);
// kJpeg or kPng when the bytes (or the file) begin with that format's signature, else 0.
[[nodiscard]] int32_t contentType(std::string_view firstBytes);
[[nodiscard]] int32_t fileContentType(const std::string& file);

// A service name as one file-name component: "/", "\" and control characters become "_"; an
// empty name, "." and ".." are refused (empty answer), so that no name leaves its folder.
[[nodiscard]] std::string safeName(const std::string& name);

// The national mapping agency's API address ([settings] "os api address", "https://" put in
// front of a bare host, "/" appended) and the built-in web-map key ([settings] "os web map key").
// Both are supplied by the installation; without them keyed requests carry an empty key.
[[nodiscard]] std::string apiAddress();
[[nodiscard]] std::string webMapKey();
// The agency's web Mercator road template ending in "key=", as the services file names it.
[[nodiscard]] std::string roadTemplate();

// Every occurrence of `from` in `text` replaced by `to`, case-sensitively.
void replaceAll(std::string& text, const std::string& from, const std::string& to);
// Today as a whole Julian day (the current UTC time, rounded).
[[nodiscard]] int32_t today();
// The folder of the tile caches: the common data folder, or the documents folder followed by
// `underDocuments` when there is none; ending with "/".
[[nodiscard]] std::string dataFolder(const std::string& underDocuments);
// Runs `count` fetches (fetch(window, index)) behind one download window, made on first use with
// the item word "basemap tile"; the series ends early when the user presses Escape, and the
// window is hidden afterwards. True when Escape stopped it.
bool fetchSeries(std::unique_ptr<Tdownloader>& window, int32_t count,
                 const std::function<void(Tdownloader&, int32_t)>& fetch);

} // namespace r_tiles

// The web Mercator tiling of the XYZ tile services: zoom choice, the tile of a point, tile
// corners, tile addresses, the range of tiles a view needs and the warp of one tile into a view.
// Rows grow southwards from the north edge, columns eastwards from the west edge.
class TtileGrid : public TqvObject {
public:
    QV_CLASS_NAMES(TtileGrid, "r_wms")

    TtileGrid();
    ~TtileGrid() override;

    std::string paramstring;
    std::string serverName;
    std::string suffix;
    int32_t format = r_tiles::kJpeg;
    int32_t zoomLimit = 19;
    int32_t fzoom = 0;
    double w = r_tiles::kHalfWorld;
    double wid = 2 * r_tiles::kHalfWorld;
    bool lockZoomLevel = false;
    std::unique_ptr<TlatLong2> LL;
    std::unique_ptr<plat::gfx::Bitmap> tile;
    std::unique_ptr<TbmTriangle2> tri;
    std::unique_ptr<Tdownloader> dr;

    // A service from a template: PNG when it holds ".png", a zoom limit of 0 means 19; the
    // agency's road template gets the built-in key and zoom limit 16.
    void useTemplate(const std::string& url, int32_t limit);

    [[nodiscard]] int32_t zoom() const { return fzoom; }
    virtual void setZoom(int32_t value);
    [[nodiscard]] int32_t getZoom(double metresPerPixel) const;
    // The column and row of the tile holding the point at the current zoom; false when the
    // point does not convert.
    bool getTile(double lon, double lat, int32_t& col, int32_t& row);
    // Longitudes and latitudes of the corners top-left, top-right, bottom-right, bottom-left;
    // true when all four converted.
    bool getTileCorners(int32_t col, int32_t row, double lon[4], double lat[4]);
    bool getTileCorners(int32_t col1, int32_t row1, int32_t col2, int32_t row2, double lon[4],
                        double lat[4]);
    // The tile's address at the current zoom (a template resets `format`).
    [[nodiscard]] std::string getUrl(int32_t col, int32_t row);

    // The range of tiles a drawing handles.
    struct Trange {
        int32_t col1 = 0;
        int32_t row1 = 0;
        int32_t col2 = -1;
        int32_t row2 = -1;
        [[nodiscard]] bool empty() const { return col2 < col1 || row2 < row1; }
        [[nodiscard]] int64_t count() const {
            return empty() ? 0 : int64_t{col2 - col1 + 1} * (row2 - row1 + 1);
        }
        bool operator==(const Trange&) const = default;
    };
    // The view's four corners in longitude and latitude (top-left, top-right, bottom-right,
    // bottom-left). A corner past the cover of the British grid transformation (west of Ireland,
    // out in the Channel, a view zoomed out far) takes the table's definition of the grid, which
    // is within metres of it there. False at the first corner that still does not convert;
    // `notDrawn` then says why, for the person looking at the view.
    bool viewCorners(Tview& view, TlatLong2& target, double lon[4], double lat[4]);
    // Why the last drawing drew nothing; empty when it drew.
    std::string notDrawn;
    // Chooses the zoom for the view (unless locked) and answers the tiles of the four corners,
    // clipped to the tiling; a range of more than kMaxTiles tiles takes the zoom down a level
    // until it fits.
    Trange tileRange(const Tview& view, const double lon[4], const double lat[4]);
    // The range of the corners at the current zoom, clipped to the tiling.
    Trange cornerRange(const double lon[4], const double lat[4]);

    // Warps `image` into the view through the tile's corners converted to `target`; false when
    // a corner does not convert.
    bool warp(Tview& view, TlatLong2& target, const plat::gfx::Bitmap& image, int32_t col,
              int32_t row);
    // The pixel handler that receives the warped pixels instead of the view's picture.
    plat::TNotifyEvent onPixel;

    // The progress window of the fetches, made on first use.
    Tdownloader& downloader();

    // The person stopped the fetches of a view with Escape: drawing that same view again (a
    // repaint, the program's first map after a start-up draw) draws what the cache holds and asks
    // for nothing; a view that moves or zooms fetches again.
    void noteStopped(const Trange& range, bool stopped);
    [[nodiscard]] bool stoppedHere(const Trange& range) const;

protected:
    // Called by setZoom once the level is set.
    virtual void zoomChanged() {}

private:
    Trange stoppedRange;
    int32_t stoppedZoom = -1;
};

} // namespace qv
