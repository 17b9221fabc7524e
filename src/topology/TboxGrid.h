#pragma once

#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace qv {

// The boxes that hold a point, found through a uniform grid over all the boxes: about one cell
// per box, each box listed in every cell it meets (at most `maxCellsPerBox` of them; a larger
// box goes into a list that every query sees). Queries answer the indexes in ascending order.
class TboxGrid {
public:
    struct Box {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    };

    explicit TboxGrid(const std::vector<Box>& boxes) : boxes_(boxes) {
        if (boxes_.empty())
            return;
        x1_ = y1_ = HUGE_VAL;
        double x2 = -HUGE_VAL, y2 = -HUGE_VAL;
        for (const Box& b : boxes_) {
            x1_ = std::min(x1_, b.x1);
            y1_ = std::min(y1_, b.y1);
            x2 = std::max(x2, b.x2);
            y2 = std::max(y2, b.y2);
        }
        if (!(x2 - x1_ < HUGE_VAL) || !(y2 - y1_ < HUGE_VAL)) {
            n_ = 0;
            for (size_t i = 0; i < boxes_.size(); ++i)
                big_.push_back(static_cast<int32_t>(i));
            return;
        }
        n_ = std::clamp(
            static_cast<int32_t>(std::ceil(std::sqrt(static_cast<double>(boxes_.size())))), 1,
            1024);
        cw_ = std::max((x2 - x1_) / n_, 1e-300);
        ch_ = std::max((y2 - y1_) / n_, 1e-300);
        cells_.assign(static_cast<size_t>(n_) * static_cast<size_t>(n_), {});
        for (size_t i = 0; i < boxes_.size(); ++i) {
            const Box& b = boxes_[i];
            const int32_t cx1 = col(b.x1), cx2 = col(b.x2), cy1 = row(b.y1), cy2 = row(b.y2);
            if (static_cast<int64_t>(cx2 - cx1 + 1) * (cy2 - cy1 + 1) > maxCellsPerBox) {
                big_.push_back(static_cast<int32_t>(i));
                continue;
            }
            for (int32_t y = cy1; y <= cy2; ++y)
                for (int32_t x = cx1; x <= cx2; ++x)
                    cells_[static_cast<size_t>(y) * static_cast<size_t>(n_) +
                           static_cast<size_t>(x)]
                        .push_back(static_cast<int32_t>(i));
        }
    }

    static constexpr int64_t maxCellsPerBox = 64;

    // The indexes of the boxes holding (x, y), edges included, ascending.
    void query(double x, double y, std::vector<int32_t>& out) const {
        out.clear();
        const auto holds = [&](int32_t i) {
            const Box& b = boxes_[static_cast<size_t>(i)];
            return x >= b.x1 && x <= b.x2 && y >= b.y1 && y <= b.y2;
        };
        for (const int32_t i : big_)
            if (holds(i))
                out.push_back(i);
        if (n_ > 0 && std::isfinite(x) && std::isfinite(y)) {
            for (const int32_t i : cells_[static_cast<size_t>(row(y)) * static_cast<size_t>(n_) +
                                          static_cast<size_t>(col(x))])
                if (holds(i))
                    out.push_back(i);
        }
        std::sort(out.begin(), out.end());
    }

private:
    [[nodiscard]] int32_t col(double x) const {
        return std::clamp(static_cast<int32_t>(std::floor((x - x1_) / cw_)), 0, n_ - 1);
    }
    [[nodiscard]] int32_t row(double y) const {
        return std::clamp(static_cast<int32_t>(std::floor((y - y1_) / ch_)), 0, n_ - 1);
    }

    std::vector<Box> boxes_;
    std::vector<std::vector<int32_t>> cells_;
    std::vector<int32_t> big_;
    double x1_ = 0, y1_ = 0, cw_ = 1, ch_ = 1;
    int32_t n_ = 0;
};

// The polygon of a collection that holds a point (the first by slot, outside its holes), found
// through a grid of the objects' boxes grown by the equality tolerance. The collection's objects
// and bounds must not change while it is used.
class TpolyHitGrid {
public:
    explicit TpolyHitGrid(TgobArray& g) : g_(g), grid_(boxesOf(g)) {}
    // -1 for none.
    [[nodiscard]] int32_t find(double x, double y) {
        grid_.query(x, y, near_);
        for (const int32_t i : near_) {
            Tgob* o = g_.getItem(i);
            if (o && o->obType() == obPolygon && toolbox().inPolygon(x, y, o->xy))
                return i;
        }
        return -1;
    }

private:
    static std::vector<TboxGrid::Box> boxesOf(TgobArray& g) {
        std::vector<TboxGrid::Box> boxes;
        const double grow = trig ? trig->equality : 0;
        for (int32_t i = 0; i < g.getcount(); ++i) {
            const Tgob* o = g.getItem(i);
            boxes.push_back({o->x1 - grow, o->y1 - grow, o->x2 + grow, o->y2 + grow});
        }
        return boxes;
    }
    TgobArray& g_;
    TboxGrid grid_;
    std::vector<int32_t> near_;
};

// The face's seed point, computed afresh: a point inside it. The seed's scan line runs through
// the middle of the face's height; when an edge of the face lies along it the seed may fall on
// that edge, and the lines just above and below are tried.
inline void seedOf(TgobArray& faces, Tgob& face, double& x, double& y) {
    face.seedx = seedNotComputed;
    faces.getseed(face);
    x = face.seedx;
    y = face.seedy;
    if (face.xy.empty() || face.xy[0].empty() || x == seedNotComputed)
        return;
    const auto [lowY, highY] =
        std::minmax_element(face.xy[0].begin(), face.xy[0].end(),
                            [](const xyrec& a, const xyrec& b) { return a.y < b.y; });
    const auto [lowX, highX] =
        std::minmax_element(face.xy[0].begin(), face.xy[0].end(),
                            [](const xyrec& a, const xyrec& b) { return a.x < b.x; });
    const double height = highY->y - lowY->y;
    const double onEdge = 1e-9 * std::max(height, highX->x - lowX->x);
    if (!(height > 0) || toolbox().DistanceTo(x, y, face.xy) > onEdge)
        return;
    const double middle = (lowY->y + highY->y) / 2;
    for (const double shift : {0.01, -0.01, 0.1, -0.1}) {
        double sx = 0;
        const double sy = middle + shift * height;
        if (toolbox().seedPointForY(sx, sy, lowX->x, highX->x, face.xy, false) &&
            toolbox().DistanceTo(sx, sy, face.xy) > onEdge) {
            face.seedx = x = sx;
            face.seedy = y = sy;
            return;
        }
    }
}

} // namespace qv
