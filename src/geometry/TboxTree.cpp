/*
 * Builds a tree of bounding boxes bottom-up and searches it top-down. The constructor sorts the
 * entries by the curve position of their centres, stores indexes and boxes in that order, and then
 * unites runs of sixteen until a single root is left. No child links are stored: a query finds the
 * children of node i from i * nodeSize on in the level below, so the order within a level must not
 * change once the next is built. An empty list leaves no levels, and queries then return nothing.
 */
#include "geometry/TboxTree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace qv {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

bool meets(const boxrec& a, const boxrec& b) {
    return a.left <= b.right && a.right >= b.left && a.bottom <= b.top && a.top >= b.bottom;
}

// Grows u to take in b; NaN coordinates fail every comparison and are left out.
void takeIn(boxrec& u, const boxrec& b) {
    if (b.left < u.left)
        u.left = b.left;
    if (b.bottom < u.bottom)
        u.bottom = b.bottom;
    if (b.right > u.right)
        u.right = b.right;
    if (b.top > u.top)
        u.top = b.top;
}

// The distance along a Hilbert curve filling a 65536 x 65536 grid.
uint64_t hilbert(uint32_t x, uint32_t y) {
    constexpr uint32_t n = 1u << 16;
    uint64_t d = 0;
    for (uint32_t s = n / 2; s > 0; s /= 2) {
        const uint32_t rx = (x & s) != 0 ? 1u : 0u;
        const uint32_t ry = (y & s) != 0 ? 1u : 0u;
        // Each pass picks a quadrant of side 2s, numbered 0, 1, 2, 3 for (rx, ry) = (0,0), (0,1),
        // (1,1), (1,0), and skips the s * s cells of each quadrant before it. The cast comes first
        // so that the product is formed in 64 bits.
        d += static_cast<uint64_t>(s) * s * ((3u * rx) ^ ry);
        // The curve runs mirrored or turned in the two lower quadrants; changing the coordinates
        // to match makes its parts join end to end.
        if (ry == 0) {
            if (rx == 1) {
                x = n - 1 - x;
                y = n - 1 - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

// A coordinate's cell on the curve's grid, 0 for anything not finite.
uint32_t gridCell(double v, double lo, double span) {
    if (!(span > 0) || !std::isfinite(v))
        return 0;
    const double f = (v - lo) / span * 65535.0;
    // Catches NaN as well, which an infinite span can produce. Clamping before the cast matters
    // because converting an out-of-range double to an integer is undefined.
    if (!(f > 0))
        return 0;
    return f >= 65535.0 ? 65535u : static_cast<uint32_t>(f);
}

} // namespace

TboxTree::TboxTree(const std::vector<boxrec>& boxes) {
    const size_t n = boxes.size();
    if (n == 0)
        return;
    // An inside-out box: the first finite box taken in replaces all four sides.
    boxrec all{inf, -inf, -inf, inf};
    for (const boxrec& b : boxes)
        takeIn(all, b);
    const double w = all.right - all.left;
    const double h = all.top - all.bottom;
    // (curve position, entry) pairs: sorting them orders equal positions by entry.
    std::vector<std::pair<uint64_t, int32_t>> order(n);
    for (size_t i = 0; i < n; ++i) {
        const boxrec& b = boxes[i];
        order[i] = {hilbert(gridCell((b.left + b.right) / 2, all.left, w),
                            gridCell((b.bottom + b.top) / 2, all.bottom, h)),
                    static_cast<int32_t>(i)};
    }
    std::sort(order.begin(), order.end());
    ids_.resize(n);
    for (size_t i = 0; i < n; ++i)
        ids_[i] = order[i].second;

    std::vector<boxrec> level(n);
    for (size_t i = 0; i < n; ++i)
        level[i] = boxes[static_cast<size_t>(ids_[i])];
    levels_.push_back(std::move(level));
    while (levels_.back().size() > 1) {
        const std::vector<boxrec>& below = levels_.back();
        // Rounds up so that a partly filled last node is kept: 17 items give 2 nodes, and those
        // give 1 root.
        std::vector<boxrec> up((below.size() + nodeSize - 1) / nodeSize,
                               boxrec{inf, -inf, -inf, inf});
        for (size_t i = 0; i < below.size(); ++i)
            takeIn(up[i / nodeSize], below[i]);
        // Adding a level may move the vectors, so below must not be used after this.
        levels_.push_back(std::move(up));
    }
}

void TboxTree::query(const boxrec& box, std::vector<int32_t>& out) const {
    out.clear();
    if (levels_.empty())
        return;
    const size_t top = levels_.size() - 1;
    if (!meets(levels_[top][0], box))
        return;
    // With a single entry the root is that entry's own box, already tested, and there is no level
    // below to open.
    if (top == 0) {
        out.push_back(ids_[0]);
        return;
    }
    // Nodes that meet the box and wait to be opened, as (level, index); level is at least 1.
    std::vector<std::pair<size_t, size_t>>& stack = stack_;
    stack.assign(1, {top, 0});
    while (!stack.empty()) {
        const auto [level, index] = stack.back();
        stack.pop_back();
        const std::vector<boxrec>& below = levels_[level - 1];
        const size_t first = index * nodeSize;
        // The last node of a level may have fewer than nodeSize children.
        const size_t last = std::min(first + nodeSize, below.size());
        for (size_t i = first; i < last; ++i) {
            if (!meets(below[i], box))
                continue;
            if (level == 1)
                out.push_back(ids_[i]);
            else
                stack.emplace_back(level - 1, i);
        }
    }
}

} // namespace qv
