#include "raster/draw/Tr2v.h"

#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "storage/Tcolumns.h"
#include "topology/r_nodesLinks.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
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
            const auto it = lastAt_.find(key);
            if (it == lastAt_.end())
                continue;
            for (int32_t line : it->second) {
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
    void remember(int32_t line) {
        const Txyvalues& l = lines[static_cast<size_t>(line)];
        lastAt_[cornerKey(l.back().x, l.back().y)].push_back(line);
    }
    void forget(int32_t line, uint64_t key) {
        auto it = lastAt_.find(key);
        if (it == lastAt_.end())
            return;
        auto& v = it->second;
        v.erase(std::find(v.begin(), v.end(), line));
        if (v.empty())
            lastAt_.erase(it);
    }

    TiList active_;
    TiList touched_;
    std::vector<size_t> activePos_;
    std::vector<int32_t> touchedStamp_;
    std::unordered_map<uint64_t, std::vector<int32_t>> lastAt_;
    int32_t row_ = 0;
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
    std::unordered_set<uint64_t> junctions;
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
        auto at = [&](const std::vector<int32_t>& r, int32_t x) {
            return r[static_cast<size_t>(x - x0)];
        };
        if (y > y0)
            for (int32_t x = x0; x <= x1; ++x)
                if (at(cur, x) != at(prev, x))
                    builder.add(x, y, x + 1, y);
        for (int32_t x = x0; x < x1; ++x)
            if (at(cur, x) != at(cur, x + 1))
                builder.add(x + 1, y, x + 1, y + 1);
        builder.endRow();
        for (int32_t x = x0; x <= x1; ++x) {
            const int32_t pa = at(cur, x), pb = at(cur, x + 1), pc = at(prev, x),
                          pd = at(prev, x + 1);
            const int differ = (pa != pb) + (pb != pd) + (pa != pc) + (pc != pd);
            if (differ > 2)
                junctions.insert(cornerKey(x + 1, y));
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
            if (junctions.count(cornerKey(lines[i][v].x, lines[i][v].y)))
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
