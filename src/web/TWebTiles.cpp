/*
 * Draws the tiles of one map service into a view and exports single tiles or blocks as warped
 * images. Draw turns the view into a tile range, lists one cache file per tile row by row, fetches
 * the missing ones, checks each content type and warps the decoded images. The position in
 * fileList is the shared key: flags runs parallel to it, and column and row are worked back from
 * it. The three-argument SaveAs does the fetching; it reads downloadIndex and downloadCnt, which
 * must be set first, and may change format, on which cacheFile's names depend. The exports use
 * fetchToTemp and saveWarped instead of the cache.
 */
#include "web/TWebTiles.h"

#include "bitmap/TbmTriangle2.h"
#include "bitmap/Twic.h"
#include "coords/TlatLong2.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "raster/r_BitBase.h"
#include "web/Tdownloader.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qv {

using namespace r_tiles;
namespace fs = std::filesystem;

namespace {

// The largest side of an exported image.
constexpr double kMaxExportSide = 16384;

// The classic locale keeps the decimal point a point whatever the user's settings. The stream's
// default of six significant digits applies, so 1234567.8 reads "1.23457e+06": enough for a log,
// not for calculation.
std::string pointText(double v) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << v;
    return s.str();
}

// Replaces whatever `bytes` held, so a caller can reuse one buffer for many files. When the file
// does not open, `bytes` keeps its old content and only the result tells.
bool readFile(const std::string& name, std::string& bytes) {
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

// Renames, replacing a file of the new name.
bool replaceFile(const std::string& from, const std::string& to) {
    // The rename overwrites the code left by the removal, so the answer depends on the rename
    // alone and a missing `to` is no failure.
    std::error_code ec;
    fs::remove(to, ec);
    fs::rename(from, to, ec);
    return !ec;
}

// Swaps the last three characters and leaves the dot alone: "5-17-11.png" with "jpg" gives
// "5-17-11.jpg". It fits only names whose extension has three letters.
std::string withExtension(const std::string& name, const std::string& ext) {
    return name.substr(0, name.size() >= 3 ? name.size() - 3 : 0) + ext;
}

} // namespace

TWebTiles::TWebTiles(const std::string& name, int32_t limit, const std::string& url) {
    init(name);
    useTemplate(url, limit);
}

TWebTiles::TWebTiles(const std::string& name, const std::string& server, const std::string& sfx,
                     int32_t fmt) {
    // Any code other than kPng counts as JPEG. The choice is provisional, since SaveAs corrects
    // `format` from the first tile that proves to be the other type.
    init(name);
    serverName = server;
    suffix = sfx;
    format = fmt == kPng ? kPng : kJpeg;
}

TWebTiles::~TWebTiles() = default;

// Shared by both constructors. A refused name leaves cachedir empty, and that empty string is what
// Draw later tests before it touches any file.
void TWebTiles::init(const std::string& name) {
    fprocname = "TwebTiles";
    const std::string component = safeName(name);
    if (component.empty()) {
        log("web tiles: the service name \"" + name + "\" cannot name a cache folder");
        return;
    }
    cachedir = dataFolder("Quorvane/World data/") + component + "/";
    std::error_code ec;
    fs::create_directories(cachedir, ec);
}

// The name follows the current zoom and format, so column 17, row 11 at zoom 5 gives "5-17-11.png"
// for a PNG service. Once `format` changes, the same tile gets another name, which is why Draw
// also looks for the other extension.
std::string TWebTiles::cacheFile(int32_t col, int32_t row) const {
    return cachedir + std::to_string(fzoom) + "-" + std::to_string(col) + "-" +
           std::to_string(row) + "." + extension(format);
}

// A download that succeeds may still be an error page, so the content decides. The type found is
// stored in `format` for later names, but this file keeps the name it was given; checkFile puts
// that right during a drawing. A reply that is no tile moves to "txt", which the cache lookup
// ignores, so the tile is asked for again next time.
bool TWebTiles::SaveAs(int32_t col, int32_t row, const std::string& fileName) {
    const std::string url = getUrl(col, row);
    if (!downloader().execute(downloadIndex, downloadCnt, url, fileName))
        return false;
    try {
        const int32_t got = fileContentType(fileName);
        if (got == kJpeg || got == kPng) {
            format = got;
            return true;
        }
        replaceFile(fileName, withExtension(fileName, "txt"));
    } catch (const std::exception&) {
        log("saveas: " + fileName);
    }
    return false;
}

// Unlike SaveAs this leaves `format` alone and only makes the name agree with the content. If the
// rename fails, the old name is returned, since the file is still there.
std::string TWebTiles::checkFile(const std::string& name) {
    const int32_t got = fileContentType(name);
    const std::string ext = got == kPng ? "png" : got == kJpeg ? "jpg" : "txt";
    if (name.ends_with("." + ext))
        return name;
    const std::string renamed = withExtension(name, ext);
    if (!replaceFile(name, renamed)) {
        log("saveas: " + name);
        return name;
    }
    return renamed;
}

void TWebTiles::Draw(Tview& view, TlatLong2& target) {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    view.bounds(x1, y1, x2, y2);
    log("TwebTiles.draw a " + pointText(x1) + " " + pointText(y2));
    double lon[4];
    double lat[4];
    const bool valid = viewCorners(view, target, lon, lat);
    log(valid ? "yes" : "no");
    // The message is set only when the view itself is valid, so a view outside the service's reach
    // is not blamed on the name.
    if (valid && cachedir.empty())
        notDrawn = "The web map's name cannot name a folder for its tiles";
    if (!valid || cachedir.empty()) {
        log("webtiles not valid");
        return;
    }
    const Trange range = tileRange(view, lon, lat);
    fileList.clear();
    failedCnt = 0;
    log("TwebTiles.draw b");
    int32_t missing = 0;
    // Taken once, so that the cached tiles of one drawing share the same date.
    const auto now = fs::file_time_type::clock::now();
    for (int32_t r = range.row1; r <= range.row2 && !range.empty(); ++r)
        for (int32_t c = range.col1; c <= range.col2; ++c) {
            std::string name = cacheFile(c, r);
            std::error_code ec;
            if (!fs::exists(name, ec)) {
                // A tile kept under the other image type (the service's replies changed type,
                // or the format was learnt in an earlier run) counts as cached.
                const std::string other =
                    withExtension(name, extension(format == kPng ? kJpeg : kPng));
                if (fs::exists(other, ec))
                    name = other;
            }
            if (fs::exists(name, ec)) {
                // The date of a cached file thus tells when it was last drawn, not when it was
                // fetched.
                fs::last_write_time(name, now, ec);
                fileList.push_back({name, 1});
            } else {
                fileList.push_back({name, 0});
                ++missing;
            }
        }
    log("TwebTiles.draw c " + std::to_string(fileList.size()));
    // A tile the user's Escape left unfetched stays missing until the view moves or zooms.
    std::vector<bool> flags(fileList.size(), true);
    // Holds positions in fileList, because the fetch series counts only missing tiles. With tiles
    // 1 and 6 missing, series index 1 stands for list position 6.
    std::vector<std::size_t> toFetch;
    for (std::size_t i = 0; i < fileList.size(); ++i)
        if (!fileList[i].cached) {
            toFetch.push_back(i);
            flags[i] = false;
        }
    // With the count at zero nothing is fetched, yet the flags of the missing tiles stay false, so
    // they are still counted in failedCnt below.
    if (stoppedHere(range)) {
        toFetch.clear();
        missing = 0;
    }
    // SaveAs hands this count to the download window, which compares it with the index to
    // recognise the last file, so it must equal the length of the series.
    downloadCnt = missing;
    const int32_t columns = range.col2 - range.col1 + 1;
    // The list was filled row by row, so the remainder gives the column and the quotient the row.
    // For columns 10 to 13 from row 5, position 6 is column 10 + 2 = 12, row 5 + 1 = 6.
    const bool stopped = fetchSeries(dr, missing, [&](Tdownloader&, int32_t index) {
        const std::size_t i = toFetch[static_cast<std::size_t>(index)];
        downloadIndex = index;
        flags[i] = SaveAs(range.col1 + static_cast<int32_t>(i) % columns,
                          range.row1 + static_cast<int32_t>(i) / columns, fileList[i].name);
    });
    noteStopped(range, stopped);
    // Runs over cached and newly fetched files alike, since both may hold the other image type. A
    // file renamed to "txt" loses its flag here and is not decoded.
    for (std::size_t i = 0; i < fileList.size(); ++i)
        if (flags[i]) {
            fileList[i].name = checkFile(fileList[i].name);
            flags[i] = fileList[i].name.ends_with(".png") || fileList[i].name.ends_with(".jpg");
        }
    log("TwebTiles.draw e");
    plat::gfx::Bitmap image;
    std::string bytes;
    for (std::size_t i = 0; i < fileList.size(); ++i) {
        if (!flags[i]) {
            ++failedCnt;
            continue;
        }
        // Must repeat the row-by-row arithmetic of the fetch, or an image would be warped into
        // another tile's place.
        const int32_t col = range.col1 + static_cast<int32_t>(i) % (range.col2 - range.col1 + 1);
        const int32_t row = range.row1 + static_cast<int32_t>(i) / (range.col2 - range.col1 + 1);
        if (!readFile(fileList[i].name, bytes) || !plat::gfx::decodeImage(bytes, image)) {
            // A damaged cache file is dropped, so that the next drawing fetches the tile again.
            std::error_code ec;
            fs::remove(fileList[i].name, ec);
            log("web tiles: " + fileList[i].name + " does not decode");
            ++failedCnt;
            continue;
        }
        (void)warp(view, target, image, col, row);
    }
    log("TwebTiles.draw f");
}

// Works with one fixed name per format, so a caller must read the file before the next call
// replaces it. The old file is removed first, so that a failed fetch cannot leave an earlier tile
// to be taken for this one.
std::string TWebTiles::fetchToTemp(int32_t col, int32_t row) {
    const std::string file = (os ? os->getTempDir() : fs::temp_directory_path().string() + "/") +
                             "image." + extension(format);
    std::error_code ec;
    fs::remove(file, ec);
    // A series of one: index 0 makes the window appear, and a count of 1 makes this file the last
    // as well.
    downloadIndex = 0;
    downloadCnt = 1;
    const bool ok = SaveAs(col, row, file);
    // The indexed execute behind SaveAs leaves its window open for a next file, so it is hidden
    // here.
    if (dr)
        dr->hide();
    if (os)
        os->setabort(false);
    return ok ? file : std::string();
}

// Projects the four corners into `target`, sizes a north-up image around their extremes and draws
// the source into it as a quadrilateral. One corner that cannot be projected fails the export.
bool TWebTiles::saveWarped(plat::gfx::Bitmap& image, const double lon[4], const double lat[4],
                           TlatLong2& target, const std::string& fileName, bool worldFile) {
    double xs[4];
    double ys[4];
    for (int i = 0; i < 4; ++i)
        if (!target.getXY(lon[i], lat[i], xs[i], ys[i]))
            return false;
    const double minX = *std::min_element(xs, xs + 4);
    const double maxX = *std::max_element(xs, xs + 4);
    const double minY = *std::min_element(ys, ys + 4);
    const double maxY = *std::max_element(ys, ys + 4);
    // The finer of the two scales becomes the square pixel size, so neither direction loses
    // detail. A 256 by 256 source covering 512 by 256 units gives min(2, 1) = 1 and an output of
    // 512 by 256.
    const double p = std::min((maxX - minX) / image.width(), (maxY - minY) / image.height());
    // Written as a negation so that NaN is refused too, along with corners that enclose no area.
    if (!(p > 0) || !std::isfinite(p))
        return false;
    const double wd = std::nearbyint((maxX - minX) / p);
    const double ht = std::nearbyint((maxY - minY) / p);
    // Compared as doubles before the casts below, so an enormous size is refused instead of
    // overflowing int32_t.
    if (wd < 1 || ht < 1 || wd > kMaxExportSide || ht > kMaxExportSide)
        return false;
    plat::gfx::Bitmap out(static_cast<int32_t>(wd), static_cast<int32_t>(ht),
                          plat::gfx::PixelFormat::Bgr24);
    // The warped tile seldom fills the rectangle; what it leaves uncovered stays white.
    for (int32_t y = 0; y < out.height(); ++y)
        for (int32_t x = 0; x < out.width(); ++x)
            out.setPixel(x, y, 0xFFFFFF);
    int32_t px[4];
    int32_t py[4];
    for (int i = 0; i < 4; ++i) {
        px[i] = static_cast<int32_t>(std::nearbyint((xs[i] - minX) / p));
        // Rows count downwards while y grows upwards, hence the distance from maxY.
        py[i] = static_cast<int32_t>(std::nearbyint((maxY - ys[i]) / p));
    }
    tri->setBM(&image);
    tri->Draw(out, px[0], py[0], px[1], py[1], px[2], py[2], px[3], py[3]);
    // `tri` outlives this call and `image` belongs to the caller, so the pointer must not stay
    // behind.
    tri->setBM(nullptr);
    if (!r_wic::BMsave(out, fileName))
        return false;
    if (worldFile)
        (void)r_BitBase::MakeWorldFile(fileName, out.width(), out.height(), minX, minY, p);
    return true;
}

bool TWebTiles::SaveAs(int32_t col, int32_t row, TlatLong2& target, const std::string& fileName) {
    const std::string file = fetchToTemp(col, row);
    std::string bytes;
    plat::gfx::Bitmap image;
    double lon[4];
    double lat[4];
    if (file.empty() || !readFile(file, bytes) || !plat::gfx::decodeImage(bytes, image) ||
        !getTileCorners(col, row, lon, lat))
        return false;
    return saveWarped(image, lon, lat, target, fileName, false);
}

bool TWebTiles::SaveAs(int32_t col1, int32_t row1, TlatLong2& target, const std::string& fileName,
                       int32_t row2, int32_t col2) {
    // Note the parameter order, row2 before col2. The check comes before the mosaic is allocated,
    // and the 64-bit product keeps a large block from overflowing before it is compared with the
    // limit.
    if (col2 < col1 || row2 < row1 || int64_t{col2 - col1 + 1} * (row2 - row1 + 1) > kMaxTiles)
        return false;
    plat::gfx::Bitmap mosaic((col2 - col1 + 1) * 256, (row2 - row1 + 1) * 256,
                             plat::gfx::PixelFormat::Bgr24);
    std::string bytes;
    plat::gfx::Bitmap image;
    for (int32_t r = row1; r <= row2; ++r)
        for (int32_t c = col1; c <= col2; ++c) {
            // One tile that cannot be fetched or decoded fails the whole block, so no mosaic with
            // holes is saved.
            const std::string file = fetchToTemp(c, r);
            if (file.empty() || !readFile(file, bytes) || !plat::gfx::decodeImage(bytes, image))
                return false;
            // Each tile has a cell of 256 by 256 pixels. Larger images are cut at that size so
            // that they do not run into their neighbour.
            for (int32_t y = 0; y < std::min(256, image.height()); ++y)
                for (int32_t x = 0; x < std::min(256, image.width()); ++x)
                    mosaic.setPixel((c - col1) * 256 + x, (r - row1) * 256 + y, image.pixel(x, y));
        }
    double lon[4];
    double lat[4];
    if (!getTileCorners(col1, row1, col2, row2, lon, lat))
        return false;
    return saveWarped(mosaic, lon, lat, target, fileName, true);
}

} // namespace qv
