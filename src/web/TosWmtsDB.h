#pragma once

#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace plat::gfx {
class Bitmap;
}
class TliteDB;
class Tdownloader;
class Tview;
class TosWmtsDB;
class TwebTilesDb;

// One tile a batch fetch still needs: "zoom,column,row" and the service it belongs to (a
// SQLite-cached XYZ service or the national grid base map).
struct TtileEntry {
    std::string text;
    TwebTilesDb* service = nullptr;
    TosWmtsDB* openMap = nullptr;
};

// The national mapping agency's WMTS base map in the British grid (EPSG:27700): 256-pixel PNG
// tiles of a fixed matrix set kept in "openmap.db" of the common data folder, one table per
// level with a unique (col, row) index. The tiles are stretched straight onto the view, whose
// world coordinates must be British grid metres.
class TosWmtsDB {
public:
    struct tilesRec {
        double mp = 0;
        double width = 0;
        int32_t cols = 0;
        int32_t rows = 0;
    };
    struct Ttile {
        int32_t col = 0;
        int32_t row = 0;
    };

    // The levels free to every user; a user key opens the finer ones.
    static constexpr int32_t kFreeLevels = 10;
    static constexpr int32_t kAllLevels = 14;

    explicit TosWmtsDB(const std::string& key = "");
    ~TosWmtsDB();
    TosWmtsDB(const TosWmtsDB&) = delete;
    TosWmtsDB& operator=(const TosWmtsDB&) = delete;

    std::unique_ptr<TliteDB> db;
    std::unique_ptr<Tdownloader> dr;
    std::string fkey;
    bool fpremium = false;
    std::string fdata = "Road";
    std::string credit;
    double leftx = -238375.0000149319;
    double topy = 1376256.0000176653;
    std::vector<tilesRec> a;
    int32_t levels = kFreeLevels;
    int32_t zoomLevel = 0;
    int32_t lockedZoomLevel = 0;
    double zoomFactor = 1.0;
    double wid = 0;
    std::vector<Ttile> tiles;
    int32_t x0i = 0;
    int32_t y0i = 0;
    double x0 = 0;
    double y0 = 0;
    std::unique_ptr<plat::gfx::Bitmap> bm;
    int32_t fintensity = 100;
    bool withCredit = false;
    bool purge = false;
    plat::TNotifyEvent onPremium;

    [[nodiscard]] const std::string& key() const { return fkey; }
    void setKey(const std::string& value);
    // The database file.
    [[nodiscard]] std::string fileName() const;

    [[nodiscard]] int32_t getLevel(double metresPerPixel) const;
    [[nodiscard]] double getNearestMp(double metresPerPixel) const;
    // Finds the tiles of the view; with a list, adds the missing ones to it, else fetches them.
    void getTiles(Tview& view, std::vector<TtileEntry>* list);
    // Fetches and stores one tile of zoomLevel; true when a PNG tile was stored.
    bool doDownload(Tdownloader& window, int32_t index, int32_t count, int32_t col, int32_t row);
    void getTileBounds(int32_t index, double& left, double& top, double& right,
                       double& bottom) const;
    void draw(Tview& view);
    void DownloadCheck(Tview& view, std::vector<TtileEntry>& list) { getTiles(view, &list); }

    // The GetTile address of a tile of zoomLevel.
    [[nodiscard]] std::string tileUrl(int32_t col, int32_t row) const;
    [[nodiscard]] bool tileExists(int32_t level, int32_t col, int32_t row);
    // The stored tile's bytes; false when there is none.
    bool tileBlob(int32_t level, int32_t col, int32_t row, std::vector<uint8_t>& mem);
    // Fades `bm` towards white by 100 - fintensity percent.
    void fade(plat::gfx::Bitmap& image) const;

private:
    void ensureTable(int32_t level);
};

} // namespace qv
