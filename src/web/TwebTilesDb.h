#pragma once

#include "web/TosWmtsDB.h"
#include "web/TtileGrid.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TliteDB;
class TlatLong2;
class Tview;

// An XYZ tile service whose tiles are kept in one SQLite database named after the service: a
// `settings` table (group "tiles", key "max age" in days, 1000 unless set) and one table per
// zoom level ("0", "1" ...) with the columns col, row, date (the Julian day it was stored) and
// tile (the fetched bytes), unique by (col, row). Tiles older than the maximum age are deleted
// when the service is opened.
class TwebTilesDb : public TtileGrid {
public:
    QV_CLASS_NAMES(TwebTilesDb, "r_wms2")

    TwebTilesDb(const std::string& name, int32_t zoomLimit, const std::string& url);
    TwebTilesDb(const std::string& name, const std::string& server, const std::string& suffix,
                int32_t format);
    ~TwebTilesDb() override;

    std::string setname;
    std::unique_ptr<TliteDB> db;
    int32_t day = 0;
    int32_t fmaxAge = 1000;

    // False when the name cannot name a database file; such a service draws nothing.
    [[nodiscard]] bool valid() const { return db != nullptr; }
    [[nodiscard]] std::string fileName() const { return file_; }
    void setMaxAge(int32_t days);
    [[nodiscard]] bool TileExists(int32_t zoom, int32_t col, int32_t row);
    bool getTileMem(int32_t zoom, int32_t col, int32_t row, std::vector<uint8_t>& mem);
    bool doDownload(Tdownloader& window, int32_t index, int32_t count, int32_t col, int32_t row);
    void Draw(Tview& view, TlatLong2& target);
    void DownloadCheck(Tview& view, std::vector<TtileEntry>& list, TlatLong2& target);

protected:
    void zoomChanged() override;

private:
    void open(const std::string& name);
    std::string file_;
};

// The program's SQLite-cached tile services by name (letter case ignored), the batch fetch of
// the tiles several views still need, and the national grid base map.
class TwebTilesMan {
public:
    TwebTilesMan();
    ~TwebTilesMan();
    TwebTilesMan(const TwebTilesMan&) = delete;
    TwebTilesMan& operator=(const TwebTilesMan&) = delete;

    std::vector<TtileEntry> download;
    std::unique_ptr<Tdownloader> dr;

    [[nodiscard]] TwebTilesDb* getItem(const std::string& name) const;
    // The service of that name, made from the template (or address and suffix) when there is
    // none; an existing one is answered unchanged. None for a name that cannot name a file.
    TwebTilesDb* FindOrAdd(const std::string& name, const std::string& url, int32_t zoomLimit);
    TwebTilesDb* FindOrAdd(const std::string& name, const std::string& server,
                           const std::string& suffix, int32_t format);
    // The OpenStreetMap service ([settings] "osm address").
    TwebTilesDb* OSMmap();
    TosWmtsDB& OpenMap();
    void startDownloadCheck() { download.clear(); }
    void finishDownloadCheck();

private:
    struct NoCase {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::map<std::string, std::unique_ptr<TwebTilesDb>, NoCase> names;
    std::unique_ptr<TosWmtsDB> fOpenMap;
};

// The one list, made on first use; freed by finalization (program end).
TwebTilesMan& webTilesMan();
namespace r_wms2 {
void finalization();
}

} // namespace qv
