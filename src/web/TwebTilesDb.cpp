/*
 * Keeps the tiles of a web service in a database file with one table per zoom level, fetches
 * missing tiles and draws the stored ones. A view is either drawn at once, after fetching what it
 * lacks, or only searched for missing tiles, which the manager later fetches as one batch. Both
 * ways lead to the same download step, which takes the level for address and storage from the
 * service's current zoom, so that has to be set first. The manager owns the services and hands out
 * plain pointers to them.
 */
#include "web/TwebTilesDb.h"

#include "coords/TlatLong2.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "storage/TliteDB.h"
#include "storage/TsettingsDB.h"
#include "storage/r_settings.h"
#include "web/Tdownloader.h"
#include "web/TileTables_p.h"
#include "web/r_webRoots.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <tuple>

namespace qv {

using namespace r_tiles;
namespace fs = std::filesystem;

namespace {

// The highest level table a service can have.
constexpr int32_t kTopLevel = 30;

// A number of a batch entry: anything that is not a whole number counts as 0.
int32_t entryNumber(const std::string& text) {
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    // The empty text needs its own test because strtol leaves `end` on the terminator there too. A
    // number too large for long comes back as LONG_MAX, exceeds 2^30 and counts as 0.
    if (text.empty() || *end != '\0' || v < 0 || v > 1L << 30)
        return 0;
    return static_cast<int32_t>(v);
}

} // namespace

TwebTilesDb::TwebTilesDb(const std::string& name, int32_t limit, const std::string& url) {
    open(name);
    useTemplate(url, limit);
}

// The template stays empty here, which makes getUrl build addresses from the server and suffix.
TwebTilesDb::TwebTilesDb(const std::string& name, const std::string& server, const std::string& sfx,
                         int32_t fmt) {
    open(name);
    serverName = server;
    suffix = sfx;
    format = fmt == kPng ? kPng : kJpeg;
}

TwebTilesDb::~TwebTilesDb() = default;

void TwebTilesDb::open(const std::string& name) {
    fprocname = "TwebTilesDb";
    setname = name;
    day = today();
    const std::string component = safeName(name);
    // `db` stays null after a refused name, and the tile methods test it before they touch the
    // tables.
    if (component.empty()) {
        log("web tiles: the service name \"" + name + "\" cannot name a tile database");
        return;
    }
    const std::string folder = dataFolder("Quorvane/");
    std::error_code ec;
    fs::create_directories(folder, ec);
    file_ = folder + component + ".db";
    db = std::make_unique<TliteDB>();
    // The cache may have come from anywhere: its queries run under the guard.
    db->foreign = true;
    db->setfile(file_);
    TsettingsDB& s = r_settings::settings();
    if (!s.exists(*db, "tiles", "max age"))
        s.writeInt(*db, "tiles", "max age", 1000);
    fmaxAge = s.readInt(*db, "tiles", "max age", 1000);
    // Every level table, the first included, loses its tiles past the maximum age; a file of an
    // older version gets the (col, row) index here.
    for (int32_t level = 0; level <= kTopLevel; ++level) {
        // With the default of 1000 days, a service opened on day 2460000 purges against day
        // 2459000. An age of 0 or less keeps the tiles however old they are.
        if (fmaxAge > 0)
            tables::purgeBefore(*db, level, day - fmaxAge);
        tables::index(*db, level);
    }
    // The base constructor set the zoom before this class could react. Repeating it now that `db`
    // exists lets zoomChanged create the table of level 0.
    setZoom(0);
}

void TwebTilesDb::zoomChanged() {
    if (db)
        tables::ensure(*db, fzoom);
}

// Stores the new age without removing tiles; the purge happens in open.
void TwebTilesDb::setMaxAge(int32_t days) {
    fmaxAge = days;
    if (db)
        r_settings::settings().writeInt(*db, "tiles", "max age", days);
}

bool TwebTilesDb::TileExists(int32_t zoom, int32_t col, int32_t row) {
    return db && tables::exists(*db, zoom, col, row);
}

bool TwebTilesDb::getTileMem(int32_t zoom, int32_t col, int32_t row, std::vector<uint8_t>& mem) {
    return db && tables::blob(*db, zoom, col, row, mem);
}

// Fetches and stores at the current fzoom, so the caller sets the level beforehand. A failed
// fetch, an unknown file type or a failed store gives false.
bool TwebTilesDb::doDownload(Tdownloader& window, int32_t index, int32_t count, int32_t col,
                             int32_t row) {
    if (!db)
        return false;
    const std::string url = getUrl(col, row);
    const std::string target =
        (os ? os->getTempDir() : fs::temp_directory_path().string() + "/") + "image.bin";
    std::error_code ec;
    // The same temporary file serves each fetch. Removing it first keeps an earlier tile from
    // being stored under this column and row when a fetch writes nothing.
    fs::remove(target, ec);
    bool fetched = false;
    try {
        fetched = window.execute(index, count, url, target);
    } catch (const std::exception&) {
        fetched = false;
    }
    if (!fetched)
        return false;
    try {
        // A server can answer with an error page instead of a picture, so the leading bytes
        // decide, not the address or the success of the fetch.
        const int32_t got = fileContentType(target);
        if (got != kJpeg && got != kPng) {
            log("failed " + std::to_string(col) + " " + std::to_string(row));
            return false;
        }
        format = got;
        std::vector<uint8_t> bytes;
        return tables::readBytes(target, bytes) && tables::store(*db, fzoom, col, row, day, bytes);
    } catch (const std::exception&) {
        log("saveas");
        return false;
    }
}

void TwebTilesDb::Draw(Tview& view, TlatLong2& target) {
    fprocname = "Draw";
    if (!db)
        return;
    double lon[4];
    double lat[4];
    if (!viewCorners(view, target, lon, lat)) {
        log("webtiles not valid");
        return;
    }
    // This may change fzoom, and the lookups, fetches and drawing below all use the level it
    // leaves.
    const Trange range = tileRange(view, lon, lat);
    std::vector<std::pair<int32_t, int32_t>> missing;
    for (int32_t r = range.row1; r <= range.row2 && !range.empty(); ++r)
        for (int32_t c = range.col1; c <= range.col2; ++c)
            if (!TileExists(fzoom, c, r))
                missing.emplace_back(c, r);
    // Tiles the user's Escape left unfetched stay missing until the view moves or zooms.
    if (stoppedHere(range))
        missing.clear();
    // Individual failures are ignored here: the drawing pass reads each tile back from the
    // database and skips those it does not find.
    const bool stopped =
        fetchSeries(dr, static_cast<int32_t>(missing.size()), [&](Tdownloader& window, int32_t i) {
            const auto& [col, row] = missing[static_cast<std::size_t>(i)];
            (void)doDownload(window, i, static_cast<int32_t>(missing.size()), col, row);
        });
    noteStopped(range, stopped);
    std::vector<uint8_t> mem;
    plat::gfx::Bitmap image;
    for (int32_t r = range.row1; r <= range.row2 && !range.empty(); ++r)
        for (int32_t c = range.col1; c <= range.col2; ++c) {
            if (!getTileMem(fzoom, c, r, mem))
                continue;
            // A stored tile that does not decode is left out rather than drawn with another
            // tile's pixels.
            if (!plat::gfx::decodeImage(
                    std::string_view(reinterpret_cast<const char*>(mem.data()), mem.size()), image))
                continue;
            (void)warp(view, target, image, c, r);
        }
}

// Lists the missing tiles without fetching them. The zoom goes into the text, as in
// "14,8190,5448", because the service's own zoom may have moved on before the batch runs. The
// entry also holds a plain pointer to this service, which therefore has to outlive the list.
void TwebTilesDb::DownloadCheck(Tview& view, std::vector<TtileEntry>& list, TlatLong2& target) {
    if (!db)
        return;
    double lon[4];
    double lat[4];
    if (!viewCorners(view, target, lon, lat)) {
        log("webtiles not valid");
        return;
    }
    const Trange range = tileRange(view, lon, lat);
    for (int32_t r = range.row1; r <= range.row2 && !range.empty(); ++r)
        for (int32_t c = range.col1; c <= range.col2; ++c)
            if (!TileExists(fzoom, c, r))
                list.push_back(
                    {std::to_string(fzoom) + "," + std::to_string(c) + "," + std::to_string(r),
                     this, nullptr});
}

// ---- The list of services.

bool TwebTilesMan::NoCase::operator()(const std::string& a, const std::string& b) const {
    // "OSM" and "osm" compare as equivalent. The bytes are taken as unsigned char because tolower
    // is undefined for negative values other than EOF.
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
}

TwebTilesMan::TwebTilesMan() = default;
TwebTilesMan::~TwebTilesMan() = default;

TwebTilesDb* TwebTilesMan::getItem(const std::string& name) const {
    const auto it = names.find(name);
    return it == names.end() ? nullptr : it->second.get();
}

TwebTilesDb* TwebTilesMan::FindOrAdd(const std::string& name, const std::string& url,
                                     int32_t zoomLimit) {
    // A known name wins: the address and zoom limit passed with it are then ignored.
    if (TwebTilesDb* s = getItem(name))
        return s;
    auto s = std::make_unique<TwebTilesDb>(name, zoomLimit, url);
    // An invalid service is dropped without being listed, so a later call with the same name tries
    // again.
    if (!s->valid())
        return nullptr;
    return names.emplace(name, std::move(s)).first->second.get();
}

TwebTilesDb* TwebTilesMan::FindOrAdd(const std::string& name, const std::string& server,
                                     const std::string& suffix, int32_t format) {
    if (TwebTilesDb* s = getItem(name))
        return s;
    auto s = std::make_unique<TwebTilesDb>(name, server, suffix, format);
    if (!s->valid())
        return nullptr;
    return names.emplace(name, std::move(s)).first->second.get();
}

TwebTilesDb* TwebTilesMan::OSMmap() {
    std::string root = r_base::settings().readString("settings", "osm address", "");
    if (root.empty())
        root = r_webRoots::openStreetMap();
    // The root is joined as it stands, so a configured address has to end with its own slash. Once
    // "osm" is listed, a changed setting has no effect on it.
    return FindOrAdd("osm", root + "{Z}/{X}/{Y}.png", 19);
}

TosWmtsDB& TwebTilesMan::OpenMap() {
    if (!fOpenMap)
        fOpenMap = std::make_unique<TosWmtsDB>();
    return *fOpenMap;
}

void TwebTilesMan::finishDownloadCheck() {
    r_base::log("finishDownloadCheck: " + std::to_string(download.size()));
    // Views that overlap list the same tile more than once: it is fetched once.
    std::vector<TtileEntry> unique;
    // The pointers are part of the key because two services can need the same zoom, column and
    // row. The first of several equal entries stays, in its original order.
    std::set<std::tuple<std::string, const void*, const void*>> seen;
    for (const TtileEntry& e : download)
        if (seen.emplace(e.text, e.service, e.openMap).second)
            unique.push_back(e);
    download.swap(unique);
    const auto n = static_cast<int32_t>(download.size());
    fetchSeries(dr, n, [&](Tdownloader& window, int32_t i) {
        const TtileEntry& e = download[static_cast<std::size_t>(i)];
        int32_t v[3] = {0, 0, 0};
        std::size_t start = 0;
        // "14,8190,5448" gives 14, 8190 and 5448. With "14,8190" the start moves past the end
        // after the second number, the loop stops and the row keeps its 0.
        for (int k = 0; k < 3 && start <= e.text.size(); ++k) {
            const std::size_t comma = e.text.find(',', start);
            const std::size_t end = comma == std::string::npos ? e.text.size() : comma;
            v[k] = entryNumber(e.text.substr(start, end - start));
            start = end + 1;
        }
        try {
            if (e.service) {
                e.service->setZoom(std::min(v[0], e.service->zoomLimit));
                (void)e.service->doDownload(window, i, n, v[1], v[2]);
            } else if (e.openMap && e.openMap == fOpenMap.get()) {
                TosWmtsDB& m = OpenMap();
                // The level indexes `a`, so it is clamped to the open levels. Level and tile width
                // are plain fields here and have to be set as a pair before the download.
                m.zoomLevel = std::clamp(v[0], 0, m.levels - 1);
                m.wid = m.a[static_cast<std::size_t>(m.zoomLevel)].width;
                (void)m.doDownload(window, i, n, v[1], v[2]);
            }
        } catch (const std::exception&) {
            // One tile that fails leaves the rest of the batch to run.
        }
    });
    // The fetches read their entries from this list by index, so it is emptied only now. After
    // Escape the unfetched rest is dropped as well.
    download.clear();
    // fetchSeries returns early for an empty batch without hiding anything, so a window from
    // before is hidden here.
    if (dr)
        dr->hide();
}

namespace {
TwebTilesMan* fWebTilesMan = nullptr;
}

TwebTilesMan& webTilesMan() {
    if (!fWebTilesMan)
        fWebTilesMan = new TwebTilesMan();
    return *fWebTilesMan;
}

namespace r_wms2 {
// Destroys the manager together with the services it owns, so references and pointers obtained
// earlier become invalid. With the pointer back at null, a later webTilesMan call makes a new
// manager.
void finalization() {
    delete fWebTilesMan;
    fWebTilesMan = nullptr;
}
} // namespace r_wms2

} // namespace qv
