#include "terrain/TcntBuf.h"

#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Region.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {
std::size_t offset(int32_t col, int32_t row, int32_t cols, int32_t size) {
    return (static_cast<std::size_t>(row) * static_cast<std::size_t>(cols) +
            static_cast<std::size_t>(col)) *
           static_cast<std::size_t>(size);
}
} // namespace

void TcntBuf::init(int32_t acols, int32_t arows, int32_t asize) {
    size_ = (asize == 1 || asize == 4) ? asize : 2;
    cols_ = std::max(acols, 0);
    rows_ = std::max(arows, 0);
    depth_.assign(static_cast<std::size_t>(cols_) * static_cast<std::size_t>(rows_) *
                      static_cast<std::size_t>(size_),
                  0);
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

void TcntBuf::incPolygon(const std::vector<TPoint>& pts, const std::vector<int32_t>& polys) {
    if (pts.size() < 3 || cols_ == 0 || rows_ == 0)
        return;
    plat::gfx::Region shape;
    if (polys.size() > 1) {
        int64_t total = 0;
        for (int32_t n : polys) {
            if (n < 0)
                return;
            total += n;
        }
        if (total != static_cast<int64_t>(pts.size()))
            return; // ring lengths that do not add up to the points count nothing
        shape = plat::gfx::Region::polyPolygon(pts, polys, plat::gfx::WINDING);
    } else
        shape = plat::gfx::Region::polygon(pts, plat::gfx::WINDING);
    // Clipped to the buffer only where the shape reaches past it.
    const TRect b = shape.bounds();
    const bool reachesOut = b.left < 0 || b.top < 0 || b.right > cols_ || b.bottom > rows_;
    plat::gfx::Region inside;
    if (reachesOut)
        inside.combine(shape, plat::gfx::Region(0, 0, cols_, rows_), plat::gfx::RGN_AND);
    const plat::gfx::Region& counted = reachesOut ? inside : shape;
    for (const TRect& r : counted.rects())
        for (int32_t row = r.top; row < r.bottom; ++row)
            for (int32_t col = r.left; col < r.right; ++col)
                inc(col, row);
}

} // namespace qv
