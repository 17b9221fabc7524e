/*
 * Draws a tiled web map from a local SQLite cache and downloads the tiles the cache lacks. draw
 * calls getTiles, which picks the zoom level, lists the tiles under the view and has doDownload
 * fetch and store the missing ones; draw then reads each tile back from the cache, fades it and
 * stretches it into place. The level, the tile list and the origin that getTiles leaves in the
 * object are what tileUrl, doDownload and getTileBounds work from, so it has to run before them.
 * setKey decides how many levels are open.
 */
#include "web/TosWmtsDB.h"

#include "bitmap/Tbm24.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/ImageCodec.h"
#include "storage/TliteDB.h"
#include "web/HttpTransfer_p.h"
#include "web/Tdownloader.h"
#include "web/TileTables_p.h"
#include "web/TtileGrid.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>

namespace qv {

using namespace r_tiles;
namespace fs = std::filesystem;

namespace {

// The matrix set's levels: metres per pixel, columns and rows.
constexpr struct {
    // Halves from one level to the next. A tile has 256 pixels a side, so at level 7 it covers 256
    // * 7 = 1792 metres.
    double mp;
    int32_t cols;
    int32_t rows;
} kLevels[TosWmtsDB::kAllLevels] = {
    {896, 5, 7},
    {448, 10, 13},
    {224, 20, 25},
    {112, 40, 49},
    {56, 80, 97},
    {28, 159, 193},
    {14, 318, 385},
    {7, 636, 769},
    {3.5, 1271, 1537},
    {1.75, 2542, 3073},
    {0.875, 5084, 6233},
    {0.4375, 10166, 12464},
    {0.21875, 20330, 24926},
    {0.109375, 40658, 49850},
};

int32_t utcYear() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    gmtime_r(&now, &t);
    return t.tm_year + 1900;
}

} // namespace

TosWmtsDB::TosWmtsDB(const std::string& userKey)
    : db(std::make_unique<TliteDB>()),
      bm(std::make_unique<plat::gfx::Bitmap>(256, 256, plat::gfx::PixelFormat::Bgr24)) {
    // The folder must exist before the database file is opened in it. With the error code, a
    // failure to create it does not throw.
    std::error_code ec;
    fs::create_directories(fs::path(fileName()).parent_path(), ec);
    // The cache may have come from anywhere: its queries run under the guard.
    db->foreign = true;
    db->setfile(fileName());
    // Caches that already hold tables get their index here; levels without a table are passed
    // over, and getTiles makes those when they are first viewed.
    for (int32_t level = 0; level < kAllLevels; ++level)
        tables::index(*db, level);
    // Tiles of the keyed levels are kept only for a user who has a key.
    if (userKey.empty())
        for (int32_t level = kFreeLevels; level < kAllLevels; ++level)
            tables::clear(*db, level);
    setKey(userKey);
    credit = "Contains OS data \xC2\xA9 Crown copyright and database right (" +
             std::to_string(utcYear()) + ")";
}

TosWmtsDB::~TosWmtsDB() = default;

std::string TosWmtsDB::fileName() const {
    return dataFolder("Quorvane/common data/") + "openmap.db";
}

// An empty value falls back to the built-in key and the free levels. The level list is rebuilt
// each time, and zoomLevel is pulled back into it, since it may point past the end once a user key
// is taken away.
void TosWmtsDB::setKey(const std::string& value) {
    fpremium = !value.empty();
    fkey = fpremium ? value : webMapKey();
    levels = fpremium ? kAllLevels : kFreeLevels;
    a.clear();
    for (int32_t i = 0; i < levels; ++i)
        a.push_back({kLevels[i].mp, 256 * kLevels[i].mp, kLevels[i].cols, kLevels[i].rows});
    zoomLevel = std::min(zoomLevel, levels - 1);
}

// Walks from coarse to fine and takes the first level at least as fine as the view asks for. With
// all levels open, a view of 20 metres per pixel takes level 6 (14 metres); a zoomFactor of 2
// turns 20 into 10 and takes level 7 (7 metres). A view finer than the last level gets the last
// one.
int32_t TosWmtsDB::getLevel(double metresPerPixel) const {
    // A factor that is no positive number would choose the finest level for every view.
    const double f = std::isfinite(zoomFactor) && zoomFactor > 0 ? zoomFactor : 1.0;
    // A view at a level's own resolution takes that level, whatever the last bit of its value.
    const double v = metresPerPixel / f * (1 + 1e-9);
    for (int32_t i = 0; i < levels; ++i)
        if (a[static_cast<std::size_t>(i)].mp <= v)
            return i;
    return levels - 1;
}

double TosWmtsDB::getNearestMp(double metresPerPixel) const {
    return a[static_cast<std::size_t>(getLevel(metresPerPixel))].mp;
}

void TosWmtsDB::ensureTable(int32_t level) {
    tables::ensure(*db, level);
}

// The table is tested first because a level that was never viewed may have none.
bool TosWmtsDB::tileExists(int32_t level, int32_t col, int32_t row) {
    return db->tableExists(std::to_string(level)) && tables::exists(*db, level, col, row);
}

bool TosWmtsDB::tileBlob(int32_t level, int32_t col, int32_t row, std::vector<uint8_t>& mem) {
    return db->tableExists(std::to_string(level)) && tables::blob(*db, level, col, row, mem);
}

// Fills `tiles` for the view and sees to the missing ones: with a list they are only appended to
// it, without one they are downloaded before the call returns.
void TosWmtsDB::getTiles(Tview& view, std::vector<TtileEntry>* list) {
    double vx1 = 0;
    double vy1 = 0;
    double vx2 = 0;
    double vy2 = 0;
    view.bounds(vx1, vy1, vx2, vy2);
    // 0 means that no level is locked, so level 0 cannot be locked; another value is brought into
    // the open levels.
    zoomLevel =
        lockedZoomLevel != 0 ? std::clamp(lockedZoomLevel, 0, levels - 1) : getLevel(view.mp());
    tiles.clear();
    // The columns and rows the view spans at a level, within the matrix.
    const auto span = [&](int32_t level, int32_t& c0, int32_t& r0, int32_t& c1, int32_t& r1) {
        const tilesRec& t = a[static_cast<std::size_t>(level)];
        // Columns count from the left edge and rows from the top edge downwards, while map y grows
        // upwards. A view that begins outside the matrix starts at column or row 0.
        c0 = static_cast<int32_t>(std::max(0.0, std::trunc((vx1 - leftx) / t.width)));
        r0 = static_cast<int32_t>(std::max(0.0, std::trunc((topy - vy2) / t.width)));
        c1 = c0;
        // The strict comparison leaves out a tile that the view only touches. At level 7, a view
        // from 4000 to 7168 metres right of leftx starts in column 2 (4000 / 1792 = 2.2) and ends
        // in column 3, as column 4 begins exactly at 7168.
        while (c1 + 1 < t.cols && leftx + (c1 + 1) * t.width < vx2)
            ++c1;
        r1 = r0;
        while (r1 + 1 < t.rows && topy - (r1 + 1) * t.width > vy1)
            ++r1;
        return c0 < t.cols && r0 < t.rows && vx2 > leftx && vy1 < topy;
    };
    int32_t c0 = 0;
    int32_t r0 = 0;
    int32_t c1 = 0;
    int32_t r1 = 0;
    bool inside = span(zoomLevel, c0, r0, c1, r1);
    // Each step back doubles the tile width, which cuts the number of tiles to roughly a quarter.
    // The product is taken in 64 bits so that a wide view at a fine level does not overflow. Level
    // 0 is accepted as it is, with at most 5 * 7 tiles.
    while (inside && int64_t{c1 - c0 + 1} * (r1 - r0 + 1) > kMaxTiles && zoomLevel > 0)
        inside = span(--zoomLevel, c0, r0, c1, r1);
    // The first tile's column, row and top left corner become the origin that getTileBounds
    // measures from.
    wid = a[static_cast<std::size_t>(zoomLevel)].width;
    x0i = c0;
    y0i = r0;
    x0 = leftx + c0 * wid;
    y0 = topy - r0 * wid;
    // A view beside the matrix leaves `tiles` empty, so draw shows no map.
    if (!inside)
        return;
    ensureTable(zoomLevel);
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c)
            tiles.push_back({c, r});
    std::vector<Ttile> missing;
    // With `purge` set every tile counts as missing. The stored copy is not deleted here; it is
    // replaced when its new download is stored, so a failed one keeps the old picture.
    for (const Ttile& t : tiles)
        if (purge || !tileExists(zoomLevel, t.col, t.row))
            missing.push_back(t);
    if (list) {
        for (const Ttile& t : missing)
            list->push_back({std::to_string(zoomLevel) + "," + std::to_string(t.col) + "," +
                                 std::to_string(t.row),
                             nullptr, this});
        return;
    }
    if (missing.empty())
        return;
    r_base::log("OS needed: " + std::to_string(missing.size()));
    // A tile that fails does not stop this function from going on; if the cache has no copy, it is
    // missing again at the next call and is asked for anew.
    fetchSeries(dr, static_cast<int32_t>(missing.size()), [&](Tdownloader& window, int32_t i) {
        const Ttile& t = missing[static_cast<std::size_t>(i)];
        (void)doDownload(window, i, static_cast<int32_t>(missing.size()), t.col, t.row);
    });
}

// The level comes from zoomLevel, not from a parameter, so it must not change between listing the
// tiles and fetching them. Key and layer are encoded because a reserved character in them would
// break the query.
std::string TosWmtsDB::tileUrl(int32_t col, int32_t row) const {
    return apiAddress() + "maps/raster/v1/wmts?key=" + web::percentEncode(fkey) + "&" +
           "service=WMTS&request=GetTile&version=2.0.0&height=256&width=256&" +
           "outputFormat=image/png&style=default&layer=" + web::percentEncode(fdata) + "_27700&" +
           "tileMatrixSet=EPSG:27700&tileMatrix=EPSG:27700:" + std::to_string(zoomLevel) +
           "&tileRow=" + std::to_string(row) + "&tileCol=" + std::to_string(col);
}

bool TosWmtsDB::doDownload(Tdownloader& window, int32_t index, int32_t count, int32_t col,
                           int32_t row) {
    const std::string target =
        (os ? os->getTempDir() : fs::temp_directory_path().string() + "/") + "image.bin";
    std::error_code ec;
    // All tiles pass through the same temporary file, so the picture of the previous tile must not
    // remain to be stored under this column and row.
    fs::remove(target, ec);
    // The content is checked as well as the result, so that an answer which is no PNG, such as an
    // error text, does not enter the cache.
    if (!window.execute(index, count, tileUrl(col, row), target) || fileContentType(target) != kPng)
        return false;
    std::vector<uint8_t> bytes;
    ensureTable(zoomLevel);
    if (!tables::readBytes(target, bytes) ||
        !tables::store(*db, zoomLevel, col, row, today(), bytes)) {
        r_base::log("failed e " + std::to_string(zoomLevel) + " " + std::to_string(col) + " " +
                    std::to_string(row));
        return false;
    }
    // Reported only after the tile is stored, and only for levels 10 and up fetched with a user
    // key.
    if (fpremium && zoomLevel > 9 && onPremium)
        onPremium(nullptr);
    return true;
}

// The index refers to the list of the last getTiles; one outside it throws. With 1792-metre tiles,
// the tile one column right of and two rows below the first has left = x0 + 1792 and top = y0 -
// 3584.
void TosWmtsDB::getTileBounds(int32_t index, double& left, double& top, double& right,
                              double& bottom) const {
    const Ttile& t = tiles.at(static_cast<std::size_t>(index));
    left = (t.col - x0i) * wid + x0;
    top = (y0i - t.row) * wid + y0;
    right = left + wid;
    bottom = top - wid;
}

// Moves each colour channel towards white. At intensity 60, f is 0.4 and a channel of 100 becomes
// 100 + 155 * 0.4 = 162; at 0 or below the picture turns white, and from 100 up it is left alone.
void TosWmtsDB::fade(plat::gfx::Bitmap& image) const {
    if (fintensity >= 100)
        return;
    const double f = 1 - std::max(0, fintensity) / 100.0;
    for (int32_t y = 0; y < image.height(); ++y)
        for (int32_t x = 0; x < image.width(); ++x) {
            const int32_t c = image.pixel(x, y);
            int32_t out = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                const int32_t v = (c >> shift) & 0xFF;
                out |= static_cast<int32_t>(std::nearbyint(v + (255 - v) * f)) << shift;
            }
            image.setPixel(x, y, out);
        }
}

void TosWmtsDB::draw(Tview& view) {
    getTiles(view, nullptr);
    // The canvas is declared after the DC it draws on, so it is destroyed first.
    std::unique_ptr<plat::gfx::DC> ownDC;
    std::unique_ptr<plat::gfx::Canvas> ownCanvas;
    plat::gfx::Canvas* c = view.canvas;
    if (!c) {
        // Without a canvas the view's own bitmap is the target, fbm before fbm24. If there is
        // none, the call ends here with the tiles already fetched.
        plat::gfx::Bitmap* target = view.fbm     ? view.fbm
                                    : view.fbm24 ? view.fbm24->getBitmap()
                                                 : nullptr;
        if (!target)
            return;
        ownDC = std::make_unique<plat::gfx::DC>(target);
        ownCanvas = std::make_unique<plat::gfx::Canvas>(ownDC.get());
        c = ownCanvas.get();
    }
    plat::gfx::DC* dc = c->handle();
    // The clip box, stretch mode and text alignment set below are undone by restoreDC, as the
    // canvas may belong to the caller.
    const int saved = dc->saveDC();
    dc->intersectClipRect(view.box.left, view.box.top, view.box.right, view.box.bottom);
    dc->setStretchBltMode(plat::gfx::HALFTONE);
    std::vector<uint8_t> mem;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        if (!tileBlob(zoomLevel, tiles[i].col, tiles[i].row, mem))
            continue;
        // A stored tile that does not decode is left out.
        if (!plat::gfx::decodeImage(
                std::string_view(reinterpret_cast<const char*>(mem.data()), mem.size()), *bm))
            continue;
        double left = 0;
        double top = 0;
        double right = 0;
        double bottom = 0;
        getTileBounds(static_cast<int32_t>(i), left, top, right, bottom);
        int32_t sx1 = 0;
        int32_t sy1 = 0;
        int32_t sx2 = 0;
        int32_t sy2 = 0;
        // Both corners are converted, rather than a fixed size added to the first, so that
        // neighbouring tiles compute their common edge from the same map position.
        view.screenXY(left, top, sx1, sy1);
        view.screenXY(right, bottom, sx2, sy2);
        // Changes `bm` in place, which does no harm to later tiles because each one is decoded
        // into it afresh.
        fade(*bm);
        c->stretchDraw(plat::TRect{sx1, sy1, sx2, sy2}, *bm);
    }
    // Written after the tiles, so that they do not cover it, and still inside the clip box.
    if (withCredit) {
        c->font().setHeight(-(os ? os->fontsize(8) : 11));
        c->font().setColor(0);
        c->brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        dc->setTextAlign(0);
        const int32_t g4 = os ? os->gp(4) : 4;
        c->textOut(view.box.left + g4, view.box.bottom - g4 - c->textHeight(credit), credit);
    }
    dc->restoreDC(saved);
}

} // namespace qv
