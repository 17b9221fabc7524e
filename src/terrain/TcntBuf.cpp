#include "terrain/TcntBuf.h"

#include "geometry/TtriangleTrans.h"
#include "geometry/r_Geom3D.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Region.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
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
    counting_ = false;
    counted_ = {};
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

bool TcntBuf::polygonRows(const std::vector<TPoint>& pts, std::span<const int32_t> polys,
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

namespace {

// What the runs straight from the crossings take on: vertices this near the origin (well inside
// the range that the scan-line filler takes whole pixels straight from), at most this many
// crossings of the clip's rows in all, and a clip no larger than this either way.
constexpr int32_t kSmallReach = 1 << 22;
constexpr std::size_t kSmallCrossings = 64;
constexpr int64_t kLargestClip = int64_t{1} << 30;

// Whether a point lies outside (-kSmallReach, kSmallReach) either way, in one test a coordinate.
bool outOfReach(TPoint p) {
    constexpr auto span = 2U * static_cast<uint32_t>(kSmallReach) - 1;
    return (static_cast<uint32_t>(p.x) + static_cast<uint32_t>(kSmallReach) - 1 >= span) ||
           (static_cast<uint32_t>(p.y) + static_cast<uint32_t>(kSmallReach) - 1 >= span);
}

// ceil(a / b) for b > 0.
int64_t ceilDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return a % b > 0 ? q + 1 : q;
}

} // namespace

bool TcntBuf::ringsOf(std::span<const TPoint> pts, std::span<const int32_t> polys, int32_t& one,
                      std::span<const int32_t>& rings) {
    if (pts.size() < 3)
        return false;
    if (polys.size() > 1) {
        int64_t total = 0;
        for (const int32_t n : polys) {
            if (n < 0)
                return false;
            total += n;
        }
        rings = polys;
        // Ring lengths that do not add up to the points count nothing.
        return total == static_cast<int64_t>(pts.size());
    }
    one = static_cast<int32_t>(pts.size());
    rings = std::span<const int32_t>(&one, 1);
    return true;
}

// A row's lattice line crosses an edge when it lies in [y0, y1) of the edge taken from its upper
// end, at column ceil(x0 + (row - y0) (x1 - x0) / (y1 - y0)); a cell lies inside when the
// windings of the crossings at or left of its column add up to anything but 0. This is the
// scan-line filler's rule, and for the sets it scans straight from their crossings these are its
// very cells: columns are held to the clip before the crossings are ordered, which changes no
// sum at a column inside it.
template <class Run>
bool TcntBuf::smallRuns(std::span<const TPoint> pts, std::span<const int32_t> rings,
                        const TRect& clip, Run&& run) {
    if (int64_t{clip.right} - clip.left > kLargestClip ||
        int64_t{clip.bottom} - clip.top > kLargestClip)
        return false;
    switch (pairRuns(pts, rings, clip, run)) {
    case Pairs::done:
        return true;
    case Pairs::tooMany:
        return false;
    case Pairs::crowded:
        break;
    }
    // Each crossing as one key, its row above its column above its direction, so that sorting
    // the keys orders a row's crossings by column.
    std::array<uint64_t, kSmallCrossings> keys;
    std::size_t n = 0;
    const bool small =
        forEachCrossing(pts, rings, clip, [&](int32_t slot, int32_t col, bool crosses, bool down) {
            if (crosses && n < keys.size())
                keys[n++] = (static_cast<uint64_t>(slot) << 33) |
                            (static_cast<uint64_t>(col - clip.left) << 1) | (down ? 1U : 0U);
        });
    if (!small)
        return false;
    std::sort(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(n));
    int32_t winding = 0;
    int32_t start = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const uint64_t k = keys[i];
        const int32_t col = static_cast<int32_t>((k >> 1) & 0xFFFFFFFFU) + clip.left;
        const int32_t before = winding;
        winding += (k & 1U) != 0 ? 1 : -1;
        if (before == 0)
            start = col;
        else if (winding == 0 && start < col)
            run(static_cast<int32_t>(k >> 33) + clip.top, start, col);
    }
    return true;
}

// Most rows of a small polygon cross it twice, at columns a and b, and hold the cells from the
// lesser up to the greater whichever way its ring runs: such rows need their crossings neither
// ordered nor walked. Each row's first two crossings are kept in pairs_, and a row crossed more
// often leaves the set to the ordered walk. An edge down one row from its upper end, the most
// usual, is taken without a branch that depends on it.
template <class Run>
TcntBuf::Pairs TcntBuf::pairRuns(std::span<const TPoint> pts, std::span<const int32_t> rings,
                                 const TRect& clip, Run&& run) {
    const auto height = static_cast<std::size_t>(clip.bottom - clip.top);
    // One more row at the end takes what an edge crossing no row writes.
    if (pairs_.size() < height + 1)
        pairs_.resize(height + 1);
    RowPair* pairs = pairs_.data();
    const auto spare = static_cast<int32_t>(height);
    int32_t lo = spare;
    int32_t hi = -1;
    uint32_t most = 0;
    const bool small =
        forEachCrossing(pts, rings, clip, [&](int32_t slot, int32_t col, bool crosses, bool) {
            RowPair& p = pairs[crosses ? slot : spare];
            p.x[p.count & 1U] = col;
            ++p.count;
            most = std::max(most, crosses ? p.count : 0U);
            lo = std::min(lo, crosses ? slot : lo);
            hi = std::max(hi, crosses ? slot : hi);
        });
    const bool pairsOnly = small && most <= 2;
    for (int32_t slot = lo; slot <= hi; ++slot) {
        RowPair& q = pairs[slot];
        if (pairsOnly && q.count == 2 && q.x[0] != q.x[1])
            run(slot + clip.top, std::min(q.x[0], q.x[1]), std::max(q.x[0], q.x[1]));
        q.count = 0;
    }
    pairs[spare].count = 0;
    return !small ? Pairs::tooMany : pairsOnly ? Pairs::done : Pairs::crowded;
}

// Every crossing of the clip's rows by the rings' edges: at(row less the clip's top, column held
// to the clip, true, whether the edge runs down). An edge that crosses no row may be given too,
// with `crosses` false and a row that means nothing: that spares the usual edge, down one row
// from its upper end or along a row, a branch that depends on it. False, with some crossings
// given, at a vertex beyond the small sets' reach or past the crossings a small set has.
template <class At>
bool TcntBuf::forEachCrossing(std::span<const TPoint> pts, std::span<const int32_t> rings,
                              const TRect& clip, At&& at) {
    bool far = false;
    std::size_t n = 0;
    std::size_t first = 0;
    for (const int32_t c : rings) {
        const TPoint* p = pts.data() + first;
        first += static_cast<std::size_t>(c);
        if (c < 3)
            continue; // covers no cell
        TPoint b = p[c - 1];
        for (int32_t i = 0; i < c; ++i) {
            const TPoint a = b;
            b = p[i];
            far |= outOfReach(b);
            const bool down = a.y < b.y;
            const TPoint top = down ? a : b;
            const TPoint bottom = down ? b : a;
            const int32_t r0 = std::max(top.y, clip.top);
            const int32_t r1 = std::min(bottom.y, clip.bottom);
            // An edge off the clip's rows may end far above it: the rows it crosses, in 64 bits.
            const int64_t crossed = int64_t{r1} - r0;
            if (crossed <= 1 && r0 == top.y) {
                n += crossed > 0 ? 1U : 0U;
                at(r0 - clip.top, std::clamp(top.x, clip.left, clip.right), crossed > 0, down);
                continue;
            }
            if (r0 >= r1)
                continue;
            n += static_cast<std::size_t>(r1 - r0);
            if (outOfReach(a) || outOfReach(b) || n > kSmallCrossings)
                return false;
            const int64_t ex = int64_t{bottom.x} - top.x;
            const int64_t ey = int64_t{bottom.y} - top.y;
            for (int32_t r = r0; r < r1; ++r) {
                const int64_t below = int64_t{r} - top.y;
                const int64_t x = top.x + (below == 0 ? 0 : ceilDiv(below * ex, ey));
                at(r - clip.top,
                   static_cast<int32_t>(std::clamp<int64_t>(x, clip.left, clip.right)), true, down);
            }
        }
    }
    return !far && n <= kSmallCrossings;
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
    setPolygon(std::span<const TPoint>(pts), std::span<const int32_t>(polys), 0);
}

void TcntBuf::incPolygon(std::span<const TPoint> pts, std::span<const int32_t> polys) {
    setPolygon(pts, polys, 0);
}

void TcntBuf::setPolygon(const std::vector<TPoint>& pts, const std::vector<int32_t>& polys,
                         uint32_t value) {
    setPolygon(std::span<const TPoint>(pts), std::span<const int32_t>(polys), value);
}

void TcntBuf::setPolygon(std::span<const TPoint> pts, std::span<const int32_t> polys,
                         uint32_t value) {
    const TRect clip = writable();
    int32_t one = 0;
    std::span<const int32_t> rings;
    if (clip.isEmpty() || !ringsOf(pts, polys, one, rings))
        return;
    if (smallRuns(pts, rings, clip, [&](int32_t row, int32_t left, int32_t right) {
            fillRow(row, left, right, value);
        }))
        return;
    points_.assign(pts.begin(), pts.end());
    if (!polygonRows(points_, polys, clip, scratch_))
        return;
    for (const TRect& r : scratch_)
        fillRow(r.top, r.left, r.right, value);
}

void TcntBuf::beginCount(const TRect& box) {
    const TRect w = writable();
    counted_ = {std::max(box.left, w.left), std::max(box.top, w.top), std::min(box.right, w.right),
                std::min(box.bottom, w.bottom)};
    counting_ = true;
    if (!counted_.isEmpty())
        clear(counted_);
}

// A run adds 1 where it starts and takes 1 away where it ends, each in the cell's own width and
// wrapping as the count does: endCount's sums along the rows then hold each cell's count.
template <class Cell> void TcntBuf::markRun(int32_t row, int32_t left, int32_t right) {
    uint8_t* p = depth_.data() + offset(0, row, cols_, size_);
    const auto add = [p](int32_t col, Cell by) {
        uint8_t* q = p + static_cast<std::size_t>(col) * sizeof(Cell);
        Cell v = 0;
        std::memcpy(&v, q, sizeof(Cell));
        v = static_cast<Cell>(v + by);
        std::memcpy(q, &v, sizeof(Cell));
    };
    add(left, 1);
    if (right < counted_.right)
        add(right, static_cast<Cell>(~Cell{0}));
}

template <class Cell>
void TcntBuf::countRuns(std::span<const TPoint> pts, std::span<const int32_t> rings,
                        std::span<const int32_t> polys) {
    if (smallRuns(pts, rings, counted_, [this](int32_t row, int32_t left, int32_t right) {
            markRun<Cell>(row, left, right);
        }))
        return;
    points_.assign(pts.begin(), pts.end());
    if (!polygonRows(points_, polys, counted_, scratch_))
        return;
    for (const TRect& r : scratch_)
        markRun<Cell>(r.top, r.left, r.right);
}

void TcntBuf::countPolygon(std::span<const TPoint> pts, std::span<const int32_t> polys) {
    int32_t one = 0;
    std::span<const int32_t> rings;
    if (!counting_ || counted_.isEmpty() || !ringsOf(pts, polys, one, rings))
        return;
    switch (size_) {
    case 1:
        countRuns<uint8_t>(pts, rings, polys);
        break;
    case 2:
        countRuns<uint16_t>(pts, rings, polys);
        break;
    default:
        countRuns<uint32_t>(pts, rings, polys);
        break;
    }
}

template <class Cell> void TcntBuf::sumRuns() {
    const auto width = static_cast<std::size_t>(counted_.right - counted_.left);
    for (int32_t row = counted_.top; row < counted_.bottom; ++row) {
        uint8_t* p = depth_.data() + offset(counted_.left, row, cols_, size_);
        Cell sum = 0;
        for (std::size_t i = 0; i < width; ++i, p += sizeof(Cell)) {
            Cell v = 0;
            std::memcpy(&v, p, sizeof(Cell));
            sum = static_cast<Cell>(sum + v);
            std::memcpy(p, &sum, sizeof(Cell));
        }
    }
}

void TcntBuf::endCount() {
    if (counting_ && !counted_.isEmpty()) {
        switch (size_) {
        case 1:
            sumRuns<uint8_t>();
            break;
        case 2:
            sumRuns<uint16_t>();
            break;
        default:
            sumRuns<uint32_t>();
            break;
        }
    }
    counting_ = false;
    counted_ = {};
}

int32_t TcntBuf::firstOverlap(int32_t row, int32_t from, int32_t to) const {
    if (row < 0 || row >= rows_)
        return to;
    int32_t col = std::max(from, 0);
    const int32_t end = std::min(to, cols_);
    if (size_ == 1) {
        // Eight cells at a time while none of them holds more than 1.
        const uint8_t* p = depth_.data() + offset(0, row, cols_, size_);
        for (; col + 8 <= end; col += 8) {
            uint64_t word = 0;
            std::memcpy(&word, p + col, 8);
            if ((word & 0xFEFEFEFEFEFEFEFEULL) != 0)
                break;
        }
    }
    for (; col < end; ++col)
        if (getcnt(col, row) >= 2)
            return col;
    return to;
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
