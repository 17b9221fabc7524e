#include "terrain/TcntBuf.h"

#include "geometry/TtriangleTrans.h"
#include "geometry/r_Geom3D.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Region.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <span>

namespace qv {

namespace {
std::size_t offset(int32_t col, int32_t row, int32_t cols, int32_t size) {
    return (static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) +
            static_cast<std::size_t>(col)) *
           static_cast<std::size_t>(size);
}
} // namespace

TcntBuf::TcntBuf() = default;
TcntBuf::~TcntBuf() = default;

void TcntBuf::init(int32_t acols, int32_t arows, int32_t asize) {
    size_ = (asize == 1 || asize == 4) ? asize : 2;
    cols_ = std::max(acols, 0);
    rows_ = std::max(arows, 0);
    depth_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_) *
                      static_cast<std::size_t>(size_),
                  0);
    ++serial_;
}

void TcntBuf::moveBy(int32_t dx, int32_t dy) {
    if (cols_ == 0 || rows_ == 0 || (dx == 0 && dy == 0))
        return;
    if (std::abs(dx) >= cols_ || std::abs(dy) >= rows_) {
        std::fill(depth_.begin(), depth_.end(), uint8_t{0});
        return;
    }
    const std::size_t rowBytes = offset(cols_, 0, 0, size_);
    const std::size_t kept = offset(cols_ - std::abs(dx), 0, 0, size_);
    const std::size_t fromX = offset(std::max(-dx, 0), 0, 0, size_);
    const std::size_t toX = offset(std::max(dx, 0), 0, 0, size_);
    const std::size_t gapX = offset(dx < 0 ? cols_ + dx : 0, 0, 0, size_);
    const std::size_t gap = offset(std::abs(dx), 0, 0, size_);
    uint8_t* d = depth_.data();
    // Row `row` becomes row `row + dy`; rows are taken in the order that reads each before it is
    // written over, and the cells a row's move uncovers are zeroed.
    const auto move = [&](int32_t row) {
        uint8_t* to = d + offset(0, row + dy, cols_, size_);
        std::memmove(to + toX, d + offset(0, row, cols_, size_) + fromX, kept);
        std::memset(to + gapX, 0, gap);
    };
    if (dy > 0)
        for (int32_t row = rows_ - 1 - dy; row >= 0; --row)
            move(row);
    else
        for (int32_t row = -dy; row < rows_; ++row)
            move(row);
    const int32_t firstEmpty = dy > 0 ? 0 : rows_ + dy;
    std::memset(d + offset(0, firstEmpty, cols_, size_), 0,
                rowBytes * static_cast<std::size_t>(std::abs(dy)));
}

void TcntBuf::clear(const TRect& box) {
    if (cols_ == 0 || rows_ == 0 || box.right <= box.left || box.bottom <= box.top)
        return;
    const int32_t l = std::max(box.left, 0);
    const int32_t r = std::min(box.right, cols_);
    if (r <= l)
        return;
    for (int32_t row = std::max(box.top, 0); row < std::min(box.bottom, rows_); ++row) {
        const std::size_t at = offset(l, row, cols_, size_);
        std::memset(depth_.data() + at, 0, offset(r - l, 0, 0, size_));
    }
}

int32_t TcntBuf::getcnt(int32_t col, int32_t row) const {
    if (!inGrid(col, row))
        return 0;
    const uint8_t* p = depth_.data() + offset(col, row, cols_, size_);
    switch (size_) {
    case 1:
        return p[0];
    case 2: {
        uint16_t v = 0;
        std::memcpy(&v, p, 2);
        return v;
    }
    default: {
        int32_t v = 0;
        std::memcpy(&v, p, 4);
        return v;
    }
    }
}

void TcntBuf::setcnt(int32_t col, int32_t row, uint32_t value) {
    if (!inGrid(col, row))
        return;
    if (cliprect && (col < cliprect->left || col >= cliprect->right || row < cliprect->top ||
                     row >= cliprect->bottom))
        return;
    uint8_t* p = depth_.data() + offset(col, row, cols_, size_);
    switch (size_) {
    case 1:
        p[0] = static_cast<uint8_t>(value);
        break;
    case 2: {
        const auto v = static_cast<uint16_t>(value);
        std::memcpy(p, &v, 2);
        break;
    }
    default:
        std::memcpy(p, &value, 4);
        break;
    }
}

void TcntBuf::inc(int32_t col, int32_t row, int32_t step) {
    setcnt(col, row, static_cast<uint32_t>(getcnt(col, row)) + static_cast<uint32_t>(step));
}

bool TcntBuf::polygonRows(const std::vector<TPoint>& pts, const std::vector<int32_t>& polys,
                          const TRect& clip, std::vector<TRect>& rows) {
    rows.clear();
    if (pts.size() < 3 || clip.isEmpty())
        return false;
    if (polys.size() > 1) {
        int64_t total = 0;
        for (int32_t n : polys) {
            if (n < 0)
                return false;
            total += n;
        }
        if (total != static_cast<int64_t>(pts.size()))
            return false; // ring lengths that do not add up to the points count nothing
        return plat::gfx::polyPolygonRowsIn(pts, polys, plat::gfx::WINDING, clip, rows);
    }
    const auto one = static_cast<int32_t>(pts.size());
    return plat::gfx::polyPolygonRowsIn(pts, std::span<const int32_t>(&one, 1), plat::gfx::WINDING,
                                        clip, rows);
}

TRect TcntBuf::writable() const {
    TRect r{0, 0, cols_, rows_};
    if (cliprect) {
        r.left = std::max(r.left, cliprect->left);
        r.top = std::max(r.top, cliprect->top);
        r.right = std::min(r.right, cliprect->right);
        r.bottom = std::min(r.bottom, cliprect->bottom);
    }
    return r;
}

void TcntBuf::fillRow(int32_t row, int32_t left, int32_t right, uint32_t value) {
    uint8_t* p = depth_.data() + offset(left, row, cols_, size_);
    const auto n = static_cast<std::size_t>(right - left);
    switch (size_) {
    case 1:
        for (std::size_t i = 0; i < n; ++i)
            p[i] = static_cast<uint8_t>(value == 0 ? p[i] + 1 : value);
        break;
    case 2:
        for (std::size_t i = 0; i < n; ++i, p += 2) {
            uint16_t v = 0;
            std::memcpy(&v, p, 2);
            v = static_cast<uint16_t>(value == 0 ? v + 1 : value);
            std::memcpy(p, &v, 2);
        }
        break;
    default:
        for (std::size_t i = 0; i < n; ++i, p += 4) {
            uint32_t v = 0;
            std::memcpy(&v, p, 4);
            v = value == 0 ? v + 1 : value;
            std::memcpy(p, &v, 4);
        }
        break;
    }
}

void TcntBuf::incPolygon(const std::vector<TPoint>& pts, const std::vector<int32_t>& polys) {
    setPolygon(pts, polys, 0);
}

void TcntBuf::setPolygon(const std::vector<TPoint>& pts, const std::vector<int32_t>& polys,
                         uint32_t value) {
    if (!polygonRows(pts, polys, writable(), scratch_))
        return;
    for (const TRect& r : scratch_)
        fillRow(r.top, r.left, r.right, value);
}

void TcntBuf::incLine(const Tpoints& pts, int32_t step) {
    lineCells(pts, 0, step);
}

void TcntBuf::setLine(const Tpoints& pts, uint32_t value) {
    lineCells(pts, value, 0);
}

void TcntBuf::touch(int64_t col, int64_t row, uint32_t value, int32_t step) {
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_)
        return;
    const auto c = static_cast<int32_t>(col);
    const auto r = static_cast<int32_t>(row);
    if (step > 0)
        inc(c, r, step);
    else
        setcnt(c, r, value);
}

void TcntBuf::lineCells(const Tpoints& pts, uint32_t value, int32_t step) {
    if (pts.empty())
        return;
    for (std::size_t i = 0; i + 1 < pts.size(); ++i)
        segmentCells(pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, value, step);
    touch(pts.back().x, pts.back().y, value, step);
}

// The walk runs along the longer axis (the major coordinate) from the first point up to but not
// including the second; the minor coordinate at each step is the exact one rounded half to even.
// Only the steps whose cell can lie in the grid are taken: the major range is cut to the grid's
// columns (or rows), and to where the minor coordinate lies within the grid grown by one cell, so
// a segment of any length costs only its part inside while touching the same cells.
void TcntBuf::segmentCells(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t value,
                           int32_t step) {
    const int64_t dx = std::llabs(x2 - x1);
    const int64_t dy = std::llabs(y2 - y1);
    if (dx == 0 && dy == 0)
        return;
    const bool alongX = dx >= dy;
    // Major (a) and minor (b) coordinates of both ends, and the grid's extent along each.
    const int64_t a1 = alongX ? x1 : y1;
    const int64_t a2 = alongX ? x2 : y2;
    const int64_t b1 = alongX ? y1 : x1;
    const int64_t b2 = alongX ? y2 : x2;
    const int64_t aCells = alongX ? cols_ : rows_;
    const int64_t bCells = alongX ? rows_ : cols_;
    // The steps of the walk: a1 .. a2 - 1 upwards, or a2 + 1 .. a1 downwards.
    int64_t lo = a1 < a2 ? a1 : a2 + 1;
    int64_t hi = a1 < a2 ? a2 - 1 : a1;
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, aCells - 1);
    if (b1 != b2) {
        // Where the minor coordinate passes -1.5 and bCells + 0.5, a cell beyond the grid's
        // rounding reach on either side.
        const double run = static_cast<double>(a2 - a1) / static_cast<double>(b2 - b1);
        const double aLow = static_cast<double>(a1) + (-1.5 - static_cast<double>(b1)) * run;
        const double aHigh = static_cast<double>(a1) +
                             (static_cast<double>(bCells) + 0.5 - static_cast<double>(b1)) * run;
        const double from = std::floor(std::min(aLow, aHigh)) - 1;
        const double to = std::ceil(std::max(aLow, aHigh)) + 1;
        if (from > static_cast<double>(hi) || to < static_cast<double>(lo))
            return;
        lo = std::max(lo, static_cast<int64_t>(std::max(from, static_cast<double>(lo))));
        hi = std::min(hi, static_cast<int64_t>(std::min(to, static_cast<double>(hi))));
    } else if (b1 < 0 || b1 >= bCells) {
        return;
    }
    const double span = static_cast<double>(a2 - a1);
    const double rise = static_cast<double>(b2 - b1);
    for (int64_t a = lo; a <= hi; ++a) {
        const double t = static_cast<double>(a - a1) / span;
        const auto b = static_cast<int64_t>(std::nearbyint(static_cast<double>(b1) + rise * t));
        if (alongX)
            touch(a, b, value, step);
        else
            touch(b, a, value, step);
    }
}

void TcntBuf::triangle(int32_t x1, int32_t y1, double d1, int32_t x2, int32_t y2, double d2,
                       int32_t x3, int32_t y3, double d3,
                       const plat::TNotifyEvent& onTrianglePixel) {
    if (!pm)
        pm = std::make_unique<TplaneMin>();
    if (!tt)
        tt = std::make_unique<TtriangleTrans>();
    pm->init(x1, y1, d1, x2, y2, d2, x3, y3, d3);
    tt->initSource(x1, y1, x2, y2, x3, y3);
    std::vector<TRect> rects;
    if (!polygonRows({{x1, y1}, {x2, y2}, {x3, y3}, {x1, y1}}, {}, {0, 0, cols_, rows_}, rects))
        return;
    for (const TRect& r : rects)
        for (int32_t row = r.top; row < r.bottom; ++row)
            for (int32_t col = r.left; col < r.right; ++col) {
                pendingD = pm->z(col, row);
                pendingCol = col;
                pendingRow = row;
                if (onTrianglePixel.assigned())
                    onTrianglePixel(this);
            }
}

} // namespace qv
