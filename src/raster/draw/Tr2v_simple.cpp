#include "raster/draw/Tr2v.h"

#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "storage/Tcolumns.h"
#include "topology/FlatTable.h"
#include "topology/r_nodesLinks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace qv {

namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

int32_t depthOf(const Bitmap& bm) {
    switch (bm.format()) {
    case PixelFormat::Mono1:
        return 1;
    case PixelFormat::Pal8:
        return 8;
    case PixelFormat::Bgr24:
        return 24;
    default:
        return 0;
    }
}

// Pixel values of one row, with one value of -1 on either side beyond the scan rectangle.
class RowReader {
public:
    RowReader(const Bitmap& bm, int32_t depth) : bm_(bm), depth_(depth) {}

    // The value of pixel (x, y), -1 outside the image.
    [[nodiscard]] int32_t pixel(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || x >= bm_.width() || y >= bm_.height())
            return -1;
        const uint8_t* row = bm_.scanLine(y);
        switch (depth_) {
        case 1:
            return (row[x >> 3] >> (7 - (x & 7))) & 1;
        case 8:
            return row[x];
        default: {
            const uint8_t* p = row + 3 * static_cast<size_t>(x);
            return p[2] + 256 * p[1] + 65536 * p[0];
        }
        }
    }

    // Values of columns from..to (inclusive) of row y into out, as pixel() gives them.
    void read(int32_t y, int32_t from, int32_t to, std::vector<int32_t>& out) const {
        out.assign(static_cast<size_t>(to - from + 1), -1);
        if (y < 0 || y >= bm_.height())
            return;
        const int32_t a = std::max(from, 0), b = std::min(to, bm_.width() - 1);
        if (a > b)
            return;
        const uint8_t* row = bm_.scanLine(y);
        int32_t* o = out.data() + (a - from);
        switch (depth_) {
        case 1:
            for (int32_t x = a; x <= b; ++x)
                *o++ = (row[x >> 3] >> (7 - (x & 7))) & 1;
            break;
        case 8:
            for (int32_t x = a; x <= b; ++x)
                *o++ = row[x];
            break;
        default:
            for (int32_t x = a; x <= b; ++x) {
                const uint8_t* p = row + 3 * static_cast<size_t>(x);
                *o++ = p[2] + 256 * p[1] + 65536 * p[0];
            }
            break;
        }
    }

private:
    const Bitmap& bm_;
    int32_t depth_;
};

uint64_t cornerKey(double x, double y) {
    // Corners are whole pixel positions from -1 up to 2^31.
    return (static_cast<uint64_t>(static_cast<int64_t>(x) + 2) << 32) |
           static_cast<uint64_t>(static_cast<int64_t>(y) + 2);
}

// The boundary lines of one scan. A segment extends a line of the active list (the lines
// touched in the previous or the current row) whose last point is one of its ends, the first
// such line in list order; the lines' last points are kept in a map so that a segment is found
// without a scan of the list.
class BoundaryBuilder {
public:
    TpolyXyValues lines;

    void add(double px, double py, double qx, double qy) {
        int32_t take = -1;
        size_t takePos = SIZE_MAX;
        bool atP = false;
        for (int side = 0; side < 2; ++side) {
            const uint64_t key = side == 0 ? cornerKey(px, py) : cornerKey(qx, qy);
            const Tends* ends = lastAt_.find(key);
            if (!ends)
                continue;
            for (int32_t line : *ends) {
                const size_t pos = activePos_[static_cast<size_t>(line)];
                // Two lines of the active list can end at P and at Q; the first in list order
                // takes the segment, and at equal positions P is tried first.
                if (pos < takePos) {
                    takePos = pos;
                    take = line;
                    atP = side == 0;
                }
            }
        }
        if (take >= 0) {
            Txyvalues& l = lines[static_cast<size_t>(take)];
            forget(take, cornerKey(l.back().x, l.back().y));
            if (atP)
                l.push_back({qx, qy});
            else
                l.push_back({px, py});
            remember(take);
        } else {
            lines.push_back({{px, py}, {qx, qy}});
            take = static_cast<int32_t>(lines.size() - 1);
            activePos_.push_back(SIZE_MAX);
            touchedStamp_.push_back(-1);
            activePos_[static_cast<size_t>(take)] = active_.size();
            active_.push_back(take);
            remember(take);
        }
        if (touchedStamp_[static_cast<size_t>(take)] != row_) {
            touchedStamp_[static_cast<size_t>(take)] = row_;
            touched_.push_back(take);
        }
    }

    void startRow(int32_t row) {
        row_ = row;
        touched_.clear();
    }

    // The active list becomes the lines touched in this row.
    void endRow() {
        for (int32_t line : active_) {
            activePos_[static_cast<size_t>(line)] = SIZE_MAX;
        }
        lastAt_.clear();
        active_ = touched_;
        for (size_t i = 0; i < active_.size(); ++i) {
            activePos_[static_cast<size_t>(active_[i])] = i;
            remember(active_[i]);
        }
    }

private:
    // The lines whose last point is one corner. Each line's last segment is a pixel edge at
    // the corner, and no two lines share an edge: there are at most four.
    struct Tends {
        std::array<int32_t, 4> line{};
        int32_t n = 0;
        [[nodiscard]] const int32_t* begin() const { return line.data(); }
        [[nodiscard]] const int32_t* end() const { return line.data() + n; }
    };
    struct Thash {
        uint64_t operator()(uint64_t k) const { return topo::mix64(k); }
    };

    void remember(int32_t line) {
        const Txyvalues& l = lines[static_cast<size_t>(line)];
        Tends& ends = *lastAt_.insert(cornerKey(l.back().x, l.back().y), Tends{}).first;
        ends.line[static_cast<size_t>(ends.n++)] = line;
    }
    void forget(int32_t line, uint64_t key) {
        Tends* ends = lastAt_.find(key);
        if (!ends)
            return;
        int32_t* e = ends->line.data();
        int32_t* last = std::remove(e, e + ends->n, line);
        ends->n = static_cast<int32_t>(last - e);
        if (ends->n == 0)
            lastAt_.erase(key);
    }

    TiList active_;
    TiList touched_;
    std::vector<size_t> activePos_;
    std::vector<int32_t> touchedStamp_;
    topo::FlatTable<uint64_t, Tends, Thash> lastAt_;
    int32_t row_ = 0;
};

// The first index from i below n at which f is not zero; a run of equal pixels is passed over
// sixteen at a time.
template <class F> size_t nextNonZero(size_t i, size_t n, F&& f) {
    while (i + 16 <= n) {
        uint32_t any = 0;
        for (size_t k = 0; k < 16; ++k)
            any |= f(i + k);
        if (any != 0)
            break;
        i += 16;
    }
    for (; i < n; ++i)
        if (f(i) != 0)
            return i;
    return n;
}

// The corners where three or four regions meet, found row by row from left to right: each
// row's columns in order, after the rows before it.
class JunctionCorners {
public:
    explicit JunctionCorners(int32_t firstRow) : firstRow_(firstRow) {}
    // Corner (x, y) of the row being scanned, whose rows before it are all given.
    void add(int32_t x, int32_t y) {
        while (rowStart_.size() <= static_cast<size_t>(y - firstRow_))
            rowStart_.push_back(xs_.size());
        xs_.push_back(x);
    }
    [[nodiscard]] bool has(double x, double y) const {
        const double row = y - firstRow_;
        if (!(row >= 0 && row < static_cast<double>(rowStart_.size())))
            return false;
        const auto r = static_cast<size_t>(row);
        if (static_cast<double>(r) != row)
            return false;
        const auto from = xs_.begin() + static_cast<std::ptrdiff_t>(rowStart_[r]);
        const auto to = r + 1 < rowStart_.size()
                            ? xs_.begin() + static_cast<std::ptrdiff_t>(rowStart_[r + 1])
                            : xs_.end();
        const auto at = std::lower_bound(from, to, x, [](int32_t a, double b) { return a < b; });
        return at != to && *at == x;
    }

private:
    int32_t firstRow_;
    std::vector<size_t> rowStart_;
    std::vector<int32_t> xs_;
};

// Half a pixel to the right of the middle of the outer ring's first edge of some length.
bool insideAlongFirstEdge(const TpolyXyValues& rings, double mp, double& x, double& y) {
    if (rings.empty())
        return false;
    const Txyvalues& r = rings[0];
    for (size_t i = 0; i + 1 < r.size(); ++i) {
        const double dx = r[i + 1].x - r[i].x;
        const double dy = r[i + 1].y - r[i].y;
        const double len = std::hypot(dx, dy);
        if (len <= 0)
            continue;
        x = (r[i].x + r[i + 1].x) / 2 + dy / len * mp / 2;
        y = (r[i].y + r[i + 1].y) / 2 - dx / len * mp / 2;
        return true;
    }
    return false;
}

} // namespace

bool Tr2v::simple(Bitmap& bm, double leftx, double topy, double mp, TgobArray& g) {
    const int32_t depth = depthOf(bm);
    g.clear();
    if (depth == 0)
        return false;
    std::vector<int32_t> palette(256, 0);
    if (depth == 8)
        for (size_t i = 0; i < bm.palette().size() && i < palette.size(); ++i) {
            const auto& q = bm.palette()[i];
            palette[i] = q.r + 256 * q.g + 65536 * q.b;
        }
    doTempLines(bm, leftx, topy, mp);

    const int32_t w = bm.width();
    const int32_t h = bm.height();
    const int32_t x0 = withBounds ? -1 : 0;
    const int32_t x1 = withBounds ? w : w - 1;
    const int32_t y0 = withBounds ? -1 : 0;
    const int32_t y1 = withBounds ? h : h - 1;
    const RowReader reader(bm, depth);
    BoundaryBuilder builder;
    JunctionCorners junctions(y0);
    std::vector<int32_t> cur;
    std::vector<int32_t> prev;
    // Columns x0 .. x1 + 1 of rows y and y - 1; index 0 is column x0. Each row is read once and
    // becomes the previous row of the next.
    reader.read(y0 - 1, x0, x1 + 1, cur);
    for (int32_t y = y0; y <= y1; ++y) {
        if (onPercent.assigned() && h > 0)
            setpercent(plat::round32(y * 50.0 / h));
        builder.startRow(y);
        std::swap(cur, prev);
        reader.read(y, x0, x1 + 1, cur);
        // Index i stands for column x0 + i.
        const int32_t* c = cur.data();
        const int32_t* q = prev.data();
        const auto cols = static_cast<size_t>(x1 - x0 + 1);
        auto column = [&](size_t i) { return x0 + static_cast<int32_t>(i); };
        if (y > y0) {
            auto across = [&](size_t i) { return static_cast<uint32_t>(c[i] ^ q[i]); };
            for (size_t i = nextNonZero(0, cols, across); i < cols;
                 i = nextNonZero(i + 1, cols, across))
                builder.add(column(i), y, column(i) + 1, y);
        }
        auto along = [&](size_t i) { return static_cast<uint32_t>(c[i] ^ c[i + 1]); };
        const size_t inner = cols > 0 ? cols - 1 : 0;
        for (size_t i = nextNonZero(0, inner, along); i < inner;
             i = nextNonZero(i + 1, inner, along))
            builder.add(column(i) + 1, y, column(i) + 1, y + 1);
        builder.endRow();
        // Three or four regions meet only where a boundary runs down from the corner in this
        // row or the row above.
        auto down = [&](size_t i) {
            return static_cast<uint32_t>((c[i] ^ c[i + 1]) | (q[i] ^ q[i + 1]));
        };
        for (size_t i = nextNonZero(0, cols, down); i < cols; i = nextNonZero(i + 1, cols, down)) {
            const int32_t pa = c[i], pb = c[i + 1], pc = q[i], pd = q[i + 1];
            const int differ = (pa != pb) + (pb != pd) + (pa != pc) + (pc != pd);
            if (differ > 2)
                junctions.add(column(i) + 1, y);
        }
    }
    TpolyXyValues& lines = builder.lines;
    if (lines.empty())
        return false;

    lineman->StitchLines(lines);
    // Split at junctions, so that every line runs from junction to junction or is a ring.
    const size_t before = lines.size();
    for (size_t i = 0; i < before; ++i) {
        if (lines[i].size() <= 2)
            continue;
        TiList at;
        for (size_t v = 1; v + 1 < lines[i].size(); ++v)
            if (junctions.has(lines[i][v].x, lines[i][v].y))
                at.push_back(static_cast<int32_t>(v));
        for (size_t k = at.size(); k-- > 0;) {
            Txyvalues piece;
            lineman->splitChain(lines[i], piece, at[k]);
            lines.push_back(std::move(piece));
        }
    }

    const size_t n = lines.size();
    for (size_t i = 0; i < n; ++i) {
        for (xyrec& p : lines[i]) {
            p.x = leftx + p.x * mp;
            p.y = topy - p.y * mp;
        }
        if (onPercent.assigned())
            setpercent(plat::round32(75 + static_cast<double>(i) * 25 / static_cast<double>(n)));
    }

    if (!asPolys) {
        for (const Txyvalues& l : lines)
            g.add(obLine, l);
        return true;
    }

    if (!nal)
        nal = std::make_unique<TlinksLite>();
    nal->MakeFromLines(lines);
    g.copy(nal->allPolys());
    Tcolumn* column = g.getColumns().findOrAdd("colour", 3);
    const int32_t col = g.getColumns().indexOf(column);
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob* p = g.getItem(i);
        if (!p)
            continue;
        // The colour is read at one pixel inside the polygon: the pixel on the right of the
        // outer ring's first edge (the ring runs clockwise, so the polygon lies on its right).
        // A seed point could fall on a pixel edge, where the pixel it rounds to may belong to
        // a neighbour or a hole.
        double sx = 0;
        double sy = 0;
        if (!insideAlongFirstEdge(p->xy, mp, sx, sy)) {
            g.getseed(*p);
            sx = p->seedx;
            sy = p->seedy;
        }
        // Kept inside the image: a point on the image's edge must not read the pixel beyond it.
        auto px = static_cast<int32_t>(std::trunc((sx - leftx) / mp));
        auto py = static_cast<int32_t>(std::trunc((topy - sy) / mp));
        px = std::clamp(px, 0, std::max(0, w - 1));
        py = std::clamp(py, 0, std::max(0, h - 1));
        const int32_t v = reader.pixel(px, py);
        int32_t colour = 0;
        if (depth == 1)
            colour = v == 1 ? 16777215 : 0;
        else if (depth == 8)
            colour = v >= 0 && static_cast<size_t>(v) < bm.palette().size()
                         ? palette[static_cast<size_t>(v)]
                         : 0;
        else
            colour = v;
        if (col >= 0)
            p->setcol(col, std::to_string(colour));
    }

    if (smallestPolyPixels > 0) {
        const double limit = (smallestPolyPixels - 0.1) * mp * mp;
        for (int32_t i = g.getcount(); i-- > 0;) {
            Tgob* p = g.getItem(i);
            if (!p)
                continue;
            if (p->getarea() < limit) {
                g.Delete(i);
                continue;
            }
            bool changed = false;
            for (size_t r = p->xy.size(); r-- > 1;)
                if (std::fabs(lineman->area(p->xy[r])) < limit) {
                    p->xy.erase(p->xy.begin() + static_cast<std::ptrdiff_t>(r));
                    changed = true;
                }
            if (changed)
                p->updateBounds();
        }
    }
    return true;
}

} // namespace qv
