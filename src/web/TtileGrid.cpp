/*
 * Turns a map view into web Mercator tiles and paints those tiles back into it. The view's corners
 * become longitudes and latitudes, these give a zoom and a range of columns and rows, and each
 * tile in the range gets an address for fetching and a four-corner warp for drawing. The current
 * zoom and the tile width derived from it are shared by these steps, so the zoom has to be set
 * before tiles are computed. The free functions ahead of the class serve the tile caches, among
 * them a fetch loop that Escape can stop.
 */
#include "web/TtileGrid.h"

#include "bitmap/TbmTriangle2.h"
#include "coords/TlatLong2.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "platform/gfx/Bitmap.h"
#include "web/Tdownload.h"
#include "web/Tdownloader.h"
#include "web/r_webRoots.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>

namespace qv {

namespace r_tiles {

std::string extension(int32_t format) {
    return format == kPng ? "png" : "jpg";
}

int32_t contentType(std::string_view b) {
    static constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);
    if (b.size() >= 2 && static_cast<unsigned char>(b[0]) == 0xFF &&
        static_cast<unsigned char>(b[1]) == 0xD8)
        return kJpeg;
    if (b.substr(0, 8) == kPngSignature)
        return kPng;
    return 0;
}

int32_t fileContentType(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    return contentType(std::string_view(head, static_cast<std::size_t>(in.gcount())));
}

std::string safeName(const std::string& name) {
    if (name.empty() || name == "." || name == "..")
        return {};
    std::string out = name;
    // The casts matter where char is signed: a UTF-8 byte such as 0xC3 would be negative there,
    // count as below 0x20 and turn into an underscore.
    for (char& c : out)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '_';
    return out;
}

std::string apiAddress() {
    // The installation's setting, else the agency's own address.
    std::string a = r_base::settings().readString("settings", "os api address", "");
    if (a.empty())
        return r_webRoots::osApi();
    if (a.find("://") == std::string::npos)
        a = "https://" + a;
    if (a.back() != '/')
        a += '/';
    return a;
}

std::string webMapKey() {
    return r_base::settings().readString("settings", "os web map key", "");
}

// useTemplate recognises the road map by comparing with this exact text and then appends the key,
// so it has to keep ending in "key=".
std::string roadTemplate() {
    return apiAddress() + "maps/raster/v1/zxy/Road_3857/{z}/{x}/{y}.png?key=";
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty())
        return;
    // The search resumes behind the inserted text, so a replacement that contains `from` is not
    // replaced again: "a" to "aa" turns "aba" into "aabaa".
    for (std::size_t p = text.find(from); p != std::string::npos;
         p = text.find(from, p + to.size()))
        text.replace(p, from.size(), to);
}

// Rounding makes the number change at midnight UTC instead of noon: 0:00 on 1 January 1970 is
// 2440587.5 and gives 2440588, and 23:59 that day, just under 2440588.5, gives 2440588 too.
int32_t today() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const double seconds = std::chrono::duration<double>(now).count();
    // The Julian day of 1 January 1970 at 0:00 UTC is 2440587.5.
    return static_cast<int32_t>(std::lround(2440587.5 + seconds / 86400.0));
}

std::string dataFolder(const std::string& underDocuments) {
    std::string folder = os ? os->commonDataDir : std::string();
    if (folder.empty())
        folder = (os ? os->documents : std::string()) + underDocuments;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

// With nothing to fetch it returns without making a window or touching the abort flag. An
// exception out of `fetch` would skip the clean-up after the loop, so `fetch` has to handle its
// own failures.
bool fetchSeries(std::unique_ptr<Tdownloader>& window, int32_t count,
                 const std::function<void(Tdownloader&, int32_t)>& fetch) {
    if (count <= 0)
        return false;
    if (!window) {
        window = std::make_unique<Tdownloader>();
        window->fileStr = "basemap tile";
    }
    int32_t done = 0;
    for (int32_t i = 0; i < count; ++i) {
        // The window clears the abort flag when the series starts; Escape after that stops it.
        if (i > 0 && os && os->getabort())
            break;
        fetch(*window, i);
        ++done;
    }
    // The last download of a series clears the flag itself; its own abort tells.
    const bool stopped = (os && os->getabort()) || (window->dw && window->dw->abort);
    if (stopped)
        r_base::log("basemap tiles: stopped by Escape after " + std::to_string(done) + " of " +
                    std::to_string(count));
    if (os)
        os->setabort(false);
    window->hide();
    return stopped;
}

} // namespace r_tiles

using namespace r_tiles;

TtileGrid::TtileGrid()
    : LL(std::make_unique<TlatLong2>()),
      tile(std::make_unique<plat::gfx::Bitmap>(256, 256, plat::gfx::PixelFormat::Bgr24)),
      tri(std::make_unique<TbmTriangle2>()) {
    LL->setProj(69);
    // Inside this constructor the call reaches the empty zoomChanged of this class, so a derived
    // class that needs its hook has to set the zoom again once it is ready.
    setZoom(0);
}

TtileGrid::~TtileGrid() = default;

void TtileGrid::useTemplate(const std::string& url, int32_t limit) {
    paramstring = url;
    format = url.find(".png") != std::string::npos ? kPng : kJpeg;
    zoomLimit = limit == 0 ? 19 : std::clamp(limit, 0, 30);
    if (url == roadTemplate()) {
        paramstring += webMapKey();
        zoomLimit = 16;
    }
}

// Sets the level and the tile width in metres together; at zoom 2 the width is 40075016.69 / 4 =
// 10018754.17. The hook runs last, so it can rely on both.
void TtileGrid::setZoom(int32_t value) {
    fzoom = std::clamp(value, 0, 30);
    wid = 2 * w / std::ldexp(1.0, fzoom);
    zoomChanged();
}

// Picks the deepest level whose pixels are still coarser than the view's. Level 0 has about 156543
// metres per pixel; for a view of 10, level 13 has 19.1 and level 14 would have 9.55, so the
// answer is 13. zoomLimit caps the result.
int32_t TtileGrid::getZoom(double metresPerPixel) const {
    const double r0 = 2 * w / 256;
    int32_t z = 0;
    while (z < zoomLimit && r0 / std::ldexp(1.0, z + 1) > metresPerPixel)
        ++z;
    return r0 > metresPerPixel ? z : 0;
}

bool TtileGrid::getTile(double lon, double lat, int32_t& col, int32_t& row) {
    double x = 0;
    double y = 0;
    if (!LL->getXY(lon, lat, x, y))
        return false;
    // Clamped first, because casting a double outside the int32_t range is undefined. The cast
    // cuts towards zero, so a point less than one tile outside the west or north edge still gets
    // index 0.
    col = static_cast<int32_t>(std::clamp((x + w) / wid, -1.0, 2147483647.0));
    row = static_cast<int32_t>(std::clamp((w - y) / wid, -1.0, 2147483647.0));
    return true;
}

bool TtileGrid::getTileCorners(int32_t col, int32_t row, double lon[4], double lat[4]) {
    return getTileCorners(col, row, col, row, lon, lat);
}

bool TtileGrid::getTileCorners(int32_t col1, int32_t row1, int32_t col2, int32_t row2,
                               double lon[4], double lat[4]) {
    const double cs[4] = {double(col1), double(col2) + 1, double(col2) + 1, double(col1)};
    const double rs[4] = {double(row1), double(row1), double(row2) + 1, double(row2) + 1};
    bool all = true;
    for (int i = 0; i < 4; ++i)
        all = LL->getLL(lon[i], lat[i], cs[i] * wid - w, w - rs[i] * wid) && all;
    return all;
}

std::string TtileGrid::getUrl(int32_t col, int32_t row) {
    const std::string z = std::to_string(fzoom);
    const std::string x = std::to_string(col);
    const std::string y = std::to_string(row);
    if (paramstring.empty())
        return serverName + z + "/" + x + "/" + y + suffix;
    std::string s = paramstring;
    for (const auto& [from, to] : {std::pair{"{Z}", z},
                                   {"{z}", z},
                                   {"{X}", x},
                                   {"{x}", x},
                                   {"{Y}", y},
                                   {"{y}", y},
                                   {"<x>", x},
                                   {"<y>", y},
                                   {"<z>", z}})
        replaceAll(s, from, to);
    // Taken from the address only; TwebTilesDb::doDownload replaces it with the type found in the
    // bytes.
    format = s.find(".png") != std::string::npos ? kPng : kJpeg;
    return s;
}

bool TtileGrid::viewCorners(Tview& view, TlatLong2& target, double lon[4], double lat[4]) {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    view.bounds(x1, y1, x2, y2);
    const double xs[4] = {x1, x2, x2, x1};
    const double ys[4] = {y2, y2, y1, y1};
    // The converter belongs to the caller, so its setting is changed for these conversions only
    // and then put back.
    const bool before = target.acceptNonOSTN;
    target.acceptNonOSTN = true;
    bool all = true;
    for (int i = 0; i < 4 && all; ++i)
        all = target.getLL(lon[i], lat[i], xs[i], ys[i]);
    target.acceptNonOSTN = before;
    notDrawn = all ? std::string()
                   : "The web map cannot be drawn here: a corner of the view has no latitude and "
                     "longitude in the map's coordinate system";
    return all;
}

TtileGrid::Trange TtileGrid::cornerRange(const double lon[4], const double lat[4]) {
    Trange r;
    const int32_t last = static_cast<int32_t>(std::ldexp(1.0, fzoom)) - 1;
    bool first = true;
    for (int i = 0; i < 4; ++i) {
        int32_t c = 0;
        int32_t rw = 0;
        // Latitudes past the tiling's edge belong to its first or last row.
        if (!getTile(std::clamp(lon[i], -180.0, 180.0),
                     std::clamp(lat[i], -kMaxLatitude, kMaxLatitude), c, rw))
            continue;
        if (first) {
            r = Trange{c, rw, c, rw};
            first = false;
        } else {
            r.col1 = std::min(r.col1, c);
            r.col2 = std::max(r.col2, c);
            r.row1 = std::min(r.row1, rw);
            r.row2 = std::max(r.row2, rw);
        }
    }
    if (first)
        return Trange{};
    // At zoom 3 the last index is 7, but longitude 180 can work out at column 8; clamping brings
    // it back to 7.
    r.col1 = std::clamp(r.col1, 0, last);
    r.col2 = std::clamp(r.col2, 0, last);
    r.row1 = std::clamp(r.row1, 0, last);
    r.row2 = std::clamp(r.row2, 0, last);
    return r;
}

TtileGrid::Trange TtileGrid::tileRange(const Tview& view, const double lon[4],
                                       const double lat[4]) {
    if (!lockZoomLevel || fzoom == 0)
        setZoom(getZoom(view.mp()));
    Trange r = cornerRange(lon, lat);
    // A level up halves both sides: 100 by 100 tiles make 10000, too many, and the next try has
    // about 50 by 50, or 2500. This applies to a locked zoom as well, so callers have to read
    // fzoom afterwards.
    while (r.count() > kMaxTiles && fzoom > 0) {
        setZoom(fzoom - 1);
        r = cornerRange(lon, lat);
    }
    return r;
}

bool TtileGrid::warp(Tview& view, TlatLong2& target, const plat::gfx::Bitmap& image, int32_t col,
                     int32_t row) {
    double lon[4];
    double lat[4];
    if (!getTileCorners(col, row, lon, lat))
        return false;
    int32_t px[4];
    int32_t py[4];
    for (int i = 0; i < 4; ++i) {
        double x = 0;
        double y = 0;
        if (!target.getXY(lon[i], lat[i], x, y))
            return false;
        view.screenXY(x, y, px[i], py[i]);
    }
    tri->setBM(const_cast<plat::gfx::Bitmap*>(&image));
    tri->clipBox = &view.box;
    // The first destination present takes the pixels. With none of them nothing is drawn, and the
    // answer is still true.
    if (onPixel) {
        tri->onPixel = onPixel;
        tri->Draw(px[0], py[0], px[1], py[1], px[2], py[2], px[3], py[3]);
    } else if (view.fbm24) {
        tri->Draw(*view.fbm24, px[0], py[0], px[1], py[1], px[2], py[2], px[3], py[3]);
    } else if (view.fbm) {
        tri->Draw(*view.fbm, px[0], py[0], px[1], py[1], px[2], py[2], px[3], py[3]);
    } else if (view.canvas) {
        tri->Draw(*view.canvas, view.box, px[0], py[0], px[1], py[1], px[2], py[2], px[3], py[3]);
    }
    // The image and the box belong to the caller and may be gone by the next call, so `tri` keeps
    // no pointer to them.
    tri->setBM(nullptr);
    tri->clipBox = nullptr;
    return true;
}

// A repaint of a stopped view skips its fetches and so reports false here. The mark has to survive
// that, or the repaint after it would fetch again; it goes only when the range or the level
// differs.
void TtileGrid::noteStopped(const Trange& range, bool stopped) {
    if (stopped) {
        stoppedRange = range;
        stoppedZoom = fzoom;
    } else if (!stoppedHere(range)) {
        stoppedZoom = -1;
    }
}

// The level counts too, since the same columns and rows at another zoom are another place. The -1
// of "no mark" equals no zoom, as setZoom keeps the level at 0 or above.
bool TtileGrid::stoppedHere(const Trange& range) const {
    return stoppedZoom == fzoom && stoppedRange == range;
}

Tdownloader& TtileGrid::downloader() {
    if (!dr) {
        dr = std::make_unique<Tdownloader>();
        dr->fileStr = "basemap tile";
    }
    return *dr;
}

} // namespace qv
