/*
 * Reads JPEG 2000 images through a Tj2kView and delivers them as 3-byte pixels, placed by ground
 * coordinates. setname opens a view and takes the geometry from its header; prepareView then turns
 * a ground area into a window of file pixels, and readLine takes that window's lines in order, top
 * first. GetExtract runs both steps, while GetBand sets the view's window itself at file
 * resolution. TecwMan keeps one reader for bounds queries and a list of readers by file name, and
 * the r_ecw functions share one such manager, made on first use.
 */
#include "raster/Tecw.h"

#include "foundation/r_fileBase.h"
#include "platform/base/DelphiMath.h"
#include "raster/r_BitBase.h"
#include "raster/r_ecw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv {

namespace r_ecw {
bool tiled = false;
// Made by manager() at the first call that needs it and freed by finalization(); a call after that
// starts again with an empty list.
std::unique_ptr<TecwMan> ecwMan;
} // namespace r_ecw

namespace {

constexpr double kFoot = 0.3048;

// The factor that turns the header's ground values into metres.
double unitFactor(const TViewInfo& info) {
    // Unit code 3 means feet; values under other codes are taken as they stand.
    return info.eCellSizeUnits == 3 ? kFoot : 1.0;
}

} // namespace

Tecw::Tecw() = default;

Tecw::~Tecw() {
    clear();
}

void Tecw::clear() {
    // FileInfo points into the view, so the two must go together: isOpen() tests FileInfo alone.
    view.reset();
    FileInfo = nullptr;
    rowBuf.clear();
    fname.clear();
}

void Tecw::finishView() {
    view.reset();
    FileInfo = nullptr;
}

// Needs an open view. Origin and increments are scaled to metres here once, so the other methods
// can mix these edges with fmperp freely.
void Tecw::takeHeader() {
    const TViewInfo& info = view->info();
    FileInfo = &info;
    calibrated = info.szProjection != "RAW";
    fwidth = info.nSizeX;
    fheight = info.nSizeY;
    bitdepth = info.nBands * 8;
    fRowL = int64_t{info.nBands} * fwidth;
    // Rounds up to a multiple of 4: 5 pixels are 15 bytes, and (15 + 3) / 4 * 4 gives 16.
    BMProwL = static_cast<uint32_t>((int64_t{fwidth} * 3 + 3) / 4 * 4);
    const double u = unitFactor(info);
    fmperp = info.fCellIncrementX * u;
    fx1 = info.fOriginX * u;
    fy2 = info.fOriginY * u;
    fx2 = fwidth * info.fCellIncrementX * u + fx1;
    // The origin is the top-left corner, so the bottom is counted down from it. With origin 500,
    // 100 rows and an increment of -2 or 2 the bottom is 300.
    fy1 = fy2 - fheight * std::fabs(info.fCellIncrementY) * u;
}

void Tecw::setname(const std::string& filename) {
    clear();
    // A tile box belongs to one file: the next file must not inherit it.
    kx1 = ky1 = kx2 = ky2 = kmp = 0;
    calibrated = false;
    lastError.clear();
    if (r_BitBase::getfiletype(filename) == 14) {
        lastError = "ECW files are not supported";
        return;
    }
    if (!fpresent)
        return;
    // Opened into a local pointer, so that a failure leaves the reader closed, as clear() left it,
    // with the view's reason in lastError.
    auto v = std::make_unique<Tj2kView>();
    if (v->open(filename) != 0) {
        lastError = v->lastError;
        return;
    }
    fname = filename;
    view = std::move(v);
    takeHeader();
    // The tile's pixel size is worked out from its width and the real column count: a tile 10000 m
    // wide in 4000 columns gives 2.5.
    if (!calibrated && r_BitBase::OScalibration(filename, fwidth, fheight, kx1, ky1, kx2, ky2, kmp))
        kmp = (kx2 - kx1) / fwidth;
}

// The geometry is not taken again, so a value set with setmp stays. A failure also drops any view
// still open but keeps fname, so the call can be repeated.
bool Tecw::refreshView() {
    if (fname.empty())
        return false;
    auto v = std::make_unique<Tj2kView>();
    if (v->open(fname) != 0) {
        lastError = v->lastError;
        finishView();
        return false;
    }
    view = std::move(v);
    FileInfo = &view->info();
    return true;
}

bool Tecw::prepareView(int32_t width, int32_t height, double x1, double y1, double mp) {
    // Written as !(mp > 0) so that NaN is refused too.
    if (!view || !FileInfo || !(mp > 0) || !std::isfinite(mp) || width <= 0 || height <= 0)
        return false;
    const TViewInfo& info = *FileInfo;
    // Snapping to multiples of mp keeps neighbouring areas on one pixel grid: 1003 at mp 5 becomes
    // 1005.
    x1 = plat::roundEven(x1 / mp) * mp;
    y1 = plat::roundEven(y1 / mp) * mp;
    const double x2 = x1 + width * mp;
    const double y2 = y1 + height * mp;
    if (!(fx2 > x1 && fx1 < x2 && fy2 > y1 && fy1 < y2))
        return false;
    const double u = unitFactor(info);
    const double cx = info.fCellIncrementX * u;
    const double cy = std::fabs(info.fCellIncrementY) * u;
    // Ground edges become file edges. Rows count down from the origin, so the area's upper edge y2
    // gives top and y1 gives bottom. With origin 1000 and cx 2, an x1 of 1100 gives column 50.
    double left = plat::roundEven((x1 - info.fOriginX * u) / cx);
    double top = plat::roundEven((info.fOriginY * u - y2) / cy);
    double right = plat::roundEven((x2 - info.fOriginX * u) / cx);
    double bottom = plat::roundEven((info.fOriginY * u - y1) / cy);
    xindent = 0;
    if (left < 0) {
        // The part outside the file is converted to output pixels: left -10 with cx 2 and mp 4
        // gives an indent of 5.
        xindent = plat::round32(-left * cx / mp);
        left = 0;
    }
    yindent = 0;
    if (top < 0) {
        yindent = plat::round32(-top * cy / mp);
        top = 0;
    }
    // The window's right and bottom are edges: at most the file's own, so that its last column
    // and row are read and nothing beyond them.
    right = std::min(right, static_cast<double>(info.nSizeX));
    bottom = std::min(bottom, static_cast<double>(info.nSizeY));
    // Rounding can empty a very narrow area: edges at columns 10.2 and 10.4 both become 10. Past
    // this test the four values lie between 0 and the file's size, so the casts below fit.
    if (!(left < right && top < bottom))
        return false;
    const auto l = static_cast<int32_t>(left);
    const auto t = static_cast<int32_t>(top);
    const auto r = static_cast<int32_t>(right);
    const auto b = static_cast<int32_t>(bottom);
    // Output as coarse as the file or coarser is scaled by the view: 400 columns of 2 m at mp 8
    // give wid 100. Finer output is read unscaled, and factorx and factory tell the caller how far
    // to enlarge: cx 2 at mp 0.5 gives 4.
    if (mp >= cx && mp >= cy) {
        wid = plat::round32((r - l) * cx / mp);
        hei = plat::round32((b - t) * cy / mp);
        factorx = 1;
        factory = 1;
    } else {
        wid = r - l;
        hei = b - t;
        factorx = cx / mp;
        factory = cy / mp;
    }
    if (view->setView(l, t, r, b, wid, hei) != 0) {
        lastError = view->lastError;
        return false;
    }
    rowBuf.assign(static_cast<std::size_t>(wid) * (info.bitDepth == 32 ? 4 : 3), 0);
    return true;
}

bool Tecw::readLine(uint8_t* out, int32_t columns) {
    const int32_t n = std::min(columns, wid);
    if (n <= 0)
        return false;
    // The view writes a whole line of wid pixels, so it may write straight into out when out takes
    // them all; a narrower target gets its part through rowBuf.
    if (FileInfo->bitDepth != 32 && n == wid)
        return view->readLineBGR(out);
    uint8_t* line = rowBuf.data();
    // getNextLine passes rowBuf as out, so source and target can be the same memory. Packing
    // forwards with memmove works there because the write position 3 * i never overtakes the read
    // position 4 * i.
    if (FileInfo->bitDepth == 32) {
        if (!view->readLineBGRA(line))
            return false;
        // The fourth byte of each pixel is dropped.
        for (int32_t i = 0; i < n; ++i)
            std::memmove(out + 3 * i, line + 4 * i, 3);
        return true;
    }
    if (!view->readLineBGR(line))
        return false;
    std::memcpy(out, line, static_cast<std::size_t>(n) * 3);
    return true;
}

bool Tecw::getNextLine() {
    // rowBuf is empty until prepareView has set a window, and again after clear().
    return view && FileInfo && !rowBuf.empty() && readLine(rowBuf.data(), wid);
}

int64_t Tecw::GetExtract(const TextractTarget& target, int32_t left, int32_t top, int32_t right,
                         int32_t bottom, double targetMp) {
    if (!view || !target.lowest || target.rows <= 0 || target.columns <= 0 ||
        target.rowLength < int64_t{target.columns} * 3)
        return 0;
    // targetMp is in the tile's scale, but the window is set in the file's own: with fmperp 1 and
    // kmp 2.5, a targetMp of 5 becomes 2.
    if (kmp > 0)
        targetMp = targetMp * fmperp / kmp;
    // A smaller pixel size gives more output pixels for the same box: 1000 become 1003.
    if (r_ecw::tiled)
        targetMp *= 0.997;
    const double x0 = left * fmperp + fx1;
    // bottom counts from the top of the file, so it is turned round: a bottom equal to fheight
    // gives fy1.
    const double y0 = (fheight - bottom) * fmperp + fy1;
    const int32_t ew = plat::round32((right - left) * fmperp / targetMp);
    const int32_t eh = plat::round32((bottom - top) * fmperp / targetMp);
    if (!prepareView(ew, eh, x0, y0, targetMp))
        return 0;
    const int32_t lines = std::min(hei, target.rows);
    // The first line goes to the highest row in memory, rows - 1. A line that fails does not stop
    // the ones after it.
    for (int32_t i = 0; i < lines; ++i)
        (void)readLine(target.lowest + (target.rows - 1 - i) * target.rowLength, target.columns);
    return target.rowLength;
}

int64_t Tecw::GetExtract(uint8_t* lowest, int32_t rows, int32_t columns, int32_t left, int32_t top,
                         int32_t right, int32_t bottom, double targetMp) {
    const TextractTarget target{.lowest = lowest,
                                .rowLength = (int64_t{columns} * 3 + 3) / 4 * 4,
                                .rows = rows,
                                .columns = columns};
    return GetExtract(target, left, top, right, bottom, targetMp);
}

bool Tecw::GetBand(int32_t left, int32_t right, int32_t top, int32_t count,
                   std::span<uint8_t> buffer) {
    // The column tests come first for a reason: they prove fwidth is at least 1, so BMProwL is not
    // 0 when it divides.
    if (!view || count <= 0 || left < 0 || right > fwidth || left >= right ||
        buffer.size() / BMProwL < static_cast<std::size_t>(count))
        return false;
    // Equal window and output sizes mean no scaling. This replaces prepareView's window while wid,
    // hei and rowBuf still describe the old one, so call prepareView again before getNextLine.
    if (view->setView(left, top, right, top + count, right - left, count) != 0) {
        lastError = view->lastError;
        return false;
    }
    for (int32_t i = 0; i < count; ++i)
        (void)view->readLineBGR(buffer.data() + static_cast<std::size_t>(count - 1 - i) * BMProwL +
                                static_cast<std::size_t>(left) * 3);
    return true;
}

TecwMan::TecwMan() = default;

TecwMan::~TecwMan() = default;

bool TecwMan::getBounds(const std::string& filename, double& x1, double& y1, double& x2, double& y2,
                        double& mp) {
    if (!fpresent || !r_fileBase::FileExists(filename))
        return false;
    if (!fecw)
        fecw = std::make_unique<Tecw>();
    // The one query reader is reused, so each query closes the file of the query before; the last
    // one stays open.
    fecw->setname(filename);
    if (!fecw->isOpen())
        return false;
    if (fecw->calibrated || fecw->kmp == 0) {
        x1 = fecw->fx1;
        y1 = fecw->fy1;
        x2 = fecw->fx2;
        y2 = fecw->fy2;
        mp = fecw->fmperp;
    } else {
        x1 = fecw->kx1;
        y1 = fecw->ky1;
        x2 = fecw->kx2;
        y2 = fecw->ky2;
        mp = fecw->kmp;
    }
    return true;
}

// A reader is listed even when its file did not open, so the caller has to ask isOpen(). The
// pointer stays valid as the list grows, since the list holds owning pointers.
Tecw* TecwMan::add(const std::string& filename) {
    if (!fpresent)
        return nullptr;
    for (auto& [name, reader] : files)
        if (name == filename)
            return reader.get();
    auto reader = std::make_unique<Tecw>();
    reader->setname(filename);
    files.emplace_back(filename, std::move(reader));
    return files.back().second.get();
}

Tecw* TecwMan::getitem(const Tecw* id) const {
    if (!fpresent || !id)
        return nullptr;
    // The id is compared as an address and not dereferenced, so asking with the id of a closed
    // reader is allowed.
    for (const auto& entry : files)
        if (entry.second.get() == id)
            return entry.second.get();
    return nullptr;
}

// Erasing destroys the reader, so pointers that add() gave out for it must not be used afterwards.
void TecwMan::close(const Tecw* id) {
    std::erase_if(files, [id](const auto& entry) { return entry.second.get() == id; });
}

void TecwMan::close(const std::string& filename) {
    std::erase_if(files, [&filename](const auto& entry) { return entry.first == filename; });
}

namespace r_ecw {

namespace {
TecwMan& manager() {
    if (!ecwMan)
        ecwMan = std::make_unique<TecwMan>();
    return *ecwMan;
}
} // namespace

bool ecwValid() {
    return manager().fpresent;
}

bool getBounds(const std::string& filename, double& x1, double& y1, double& x2, double& y2,
               double& mp) {
    if (!r_fileBase::FileExists(filename))
        return false;
    return manager().getBounds(filename, x1, y1, x2, y2, mp);
}

bool getBounds(const std::string& filename, double& x1, double& y1, double& x2, double& y2) {
    double mp = 0;
    return getBounds(filename, x1, y1, x2, y2, mp);
}

void finalization() {
    // Frees the listed readers too, and with them the pointers handed out by add().
    ecwMan.reset();
}

} // namespace r_ecw

} // namespace qv
