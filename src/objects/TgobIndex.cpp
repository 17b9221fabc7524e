/*
 * Finds the slots of objects whose boxes may meet a search rectangle, without walking the whole
 * collection. build packs the finite boxes into a static tree, level after level in one array;
 * catchUp puts appended and changed objects on a loose list instead of altering the tree. query
 * joins the tree's hits with every loose slot, so its result is a set of candidates that the
 * caller still has to test. It reads only what build and catchUp stored, never the collection, so
 * catchUp must run after changes, and build again when it returns false.
 */
#include "objects/TgobIndex.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

namespace qv {

namespace {

constexpr uint32_t nodeSize = 16;

// Position along a Hilbert curve over a 65536 x 65536 grid; neighbours on the curve are
// neighbours on the map, which keeps the boxes packed into one node close together.
uint32_t hilbert(uint32_t x, uint32_t y) {
    // Each round adds the cells of the quadrants passed before this one. The largest sum, 3 * s *
    // s over all 16 rounds, is 2^32 - 1 and just fits.
    uint32_t d = 0;
    for (uint32_t s = 1U << 15; s > 0; s >>= 1) {
        const uint32_t rx = (x & s) != 0 ? 1 : 0;
        const uint32_t ry = (y & s) != 0 ? 1 : 0;
        d += s * s * ((3 * rx) ^ ry);
        // Turns or mirrors the quadrant so that its part of the curve joins on to its neighbours.
        if (ry == 0) {
            if (rx == 1) {
                x = 0xFFFF - x;
                y = 0xFFFF - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

// A coordinate's place on the curve's grid; anything out of reach (overflow, NaN) goes to 0.
uint32_t gridPlace(double v, double origin, double scale) {
    const double t = (v - origin) * scale;
    // Written as a negation so that NaN is caught too; converting NaN or a negative number to
    // unsigned would be undefined.
    if (!(t > 0))
        return 0;
    return t >= 65535.0 ? 0xFFFF : static_cast<uint32_t>(t);
}

} // namespace

// Compares boxes by bit pattern: an unchanged NaN equals itself and is not reported as a change on
// every pass, as it would be with doubles.
TgobIndex::Tseen TgobIndex::seenOf(const Tgob& gob) {
    return {std::bit_cast<uint64_t>(gob.x1.value()), std::bit_cast<uint64_t>(gob.y1.value()),
            std::bit_cast<uint64_t>(gob.x2.value()), std::bit_cast<uint64_t>(gob.y2.value())};
}

// The slot must not be loose yet; the flag is what keeps it from being listed twice.
void TgobIndex::takeLoose(int32_t slot) {
    isLoose[static_cast<std::size_t>(slot)] = 1;
    loose.push_back(slot);
}

void TgobIndex::build(const TgobArray& g, uint64_t generation) {
    const int32_t n = g.getcount();
    const auto count = static_cast<std::size_t>(n);
    // Taken before any box is read, so a later change of the counter makes catchUp compare the
    // boxes again.
    epoch = gobBoxEpoch.load(std::memory_order_relaxed);
    built = true;
    builtGeneration = generation;
    empty = 0;
    seen.assign(count, Tseen{});
    isLoose.assign(count, 0);
    loose.clear();
    boxes.clear();
    refs.clear();
    levelEnds.clear();

    struct Titem {
        uint32_t h;
        int32_t slot;
        Tbox box;
    };
    std::vector<Titem> items;
    items.reserve(count);
    constexpr double inf = std::numeric_limits<double>::infinity();
    double ox1 = inf, oy1 = inf, ox2 = -inf, oy2 = -inf;
    for (int32_t i = 0; i < n; ++i) {
        const Tgob* gob = g.slot(i);
        if (!gob) {
            ++empty;
            continue;
        }
        // Recorded before the NaN test, so that catchUp notices when such a box becomes usable.
        seen[static_cast<std::size_t>(i)] = seenOf(*gob);
        const double bx1 = gob->x1, by1 = gob->y1, bx2 = gob->x2, by2 = gob->y2;
        // A box with a NaN side meets nothing, so it needs no entry until it changes.
        if (std::isnan(bx1) || std::isnan(by1) || std::isnan(bx2) || std::isnan(by2))
            continue;
        // Infinite sides would spoil the centres and the node boxes, so these objects stay outside
        // the tree.
        if (!std::isfinite(bx1) || !std::isfinite(by1) || !std::isfinite(bx2) ||
            !std::isfinite(by2)) {
            takeLoose(i);
            continue;
        }
        // A box stored with its sides swapped still meets a search box that covers it.
        const Tbox box{std::min(bx1, bx2), std::min(by1, by2), std::max(bx1, bx2),
                       std::max(by1, by2)};
        items.push_back({0, i, box});
        // Halving before adding keeps the sum of two very large coordinates from overflowing.
        const double cx = box.x1 / 2 + box.x2 / 2, cy = box.y1 / 2 + box.y2 / 2;
        ox1 = std::min(ox1, cx);
        oy1 = std::min(oy1, cy);
        ox2 = std::max(ox2, cx);
        oy2 = std::max(oy2, cy);
    }
    if (items.empty()) {
        // A single level end tells query that there is no tree; loose slots are still returned.
        levelEnds.push_back(0);
        return;
    }
    const double w = ox2 - ox1, h = oy2 - oy1;
    // When all centres share an x, the scale 0 sends them to place 0 instead of dividing by zero.
    const double sx = w > 0 && std::isfinite(w) ? 65535.0 / w : 0;
    const double sy = h > 0 && std::isfinite(h) ? 65535.0 / h : 0;
    for (Titem& it : items)
        it.h = hilbert(gridPlace(it.box.x1 / 2 + it.box.x2 / 2, ox1, sx),
                       gridPlace(it.box.y1 / 2 + it.box.y2 / 2, oy1, sy));
    // The slot breaks ties, which makes the order the same on every build.
    std::sort(items.begin(), items.end(), [](const Titem& a, const Titem& b) {
        return a.h != b.h ? a.h < b.h : a.slot < b.slot;
    });

    // Parents add about n/16 + n/256 + ..., that is n/15 boxes.
    boxes.reserve(items.size() + items.size() / (nodeSize - 1) + 2);
    refs.reserve(boxes.capacity());
    for (const Titem& it : items) {
        boxes.push_back(it.box);
        // On the lowest level refs holds slots; above it, the position of a node's first child.
        refs.push_back(static_cast<uint32_t>(it.slot));
    }
    auto begin = static_cast<uint32_t>(0);
    auto end = static_cast<uint32_t>(boxes.size());
    levelEnds.push_back(end);
    // 40 boxes give nodes at 40, 41 and 42 with first children 0, 16 and 32, then the root at 43,
    // and levelEnds 40, 43, 44. The body runs at least once, so even a single box gets a root.
    do {
        for (uint32_t k = begin; k < end; k += nodeSize) {
            const uint32_t last = std::min(k + nodeSize, end);
            Tbox nb = boxes[k];
            for (uint32_t j = k + 1; j < last; ++j) {
                const Tbox& c = boxes[j];
                nb.x1 = std::min(nb.x1, c.x1);
                nb.y1 = std::min(nb.y1, c.y1);
                nb.x2 = std::max(nb.x2, c.x2);
                nb.y2 = std::max(nb.y2, c.y2);
            }
            boxes.push_back(nb);
            refs.push_back(k);
        }
        begin = end;
        end = static_cast<uint32_t>(boxes.size());
        levelEnds.push_back(end);
    } while (end - begin > 1);
}

// Needs an earlier build. Returns false once the loose list, which every query returns whole,
// grows too long: with 800 slots, above 164.
bool TgobIndex::catchUp(const TgobArray& g) {
    const int32_t n = g.getcount();
    for (int32_t i = indexedCount(); i < n; ++i) {
        seen.push_back(Tseen{});
        isLoose.push_back(0);
        const Tgob* gob = g.slot(i);
        if (!gob) {
            ++empty;
            continue;
        }
        seen.back() = seenOf(*gob);
        takeLoose(i);
    }
    const uint64_t now = gobBoxEpoch.load(std::memory_order_relaxed);
    // An unchanged epoch saves the walk over all slots.
    if (now != epoch) {
        for (int32_t i = 0; i < n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            // A loose slot is returned by every query anyway, so its box needs no comparison.
            if (isLoose[k] != 0)
                continue;
            const Tgob* gob = g.slot(i);
            if (!gob)
                continue;
            const Tseen s = seenOf(*gob);
            if (s != seen[k]) {
                seen[k] = s;
                takeLoose(i);
            }
        }
        epoch = now;
    }
    return loose.size() <= static_cast<std::size_t>(n) / 8 + 64;
}

// Appends to out in ascending slot order and leaves earlier entries alone. The corners may come in
// either order, and boxes that only touch count as meeting.
void TgobIndex::query(double x1, double y1, double x2, double y2, std::vector<int32_t>& out) const {
    if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2))
        return;
    const std::size_t first = out.size();
    const double qx1 = std::min(x1, x2), qy1 = std::min(y1, y2);
    const double qx2 = std::max(x1, x2), qy2 = std::max(y1, y2);
    const auto meets = [&](const Tbox& b) {
        return qx1 <= b.x2 && qx2 >= b.x1 && qy1 <= b.y2 && qy2 >= b.y1;
    };
    if (boxes.size() > 0 && levelEnds.size() > 1) {
        // Depth-first; each level adds at most nodeSize - 1 waiting nodes, and there are far
        // fewer than 16 levels for any collection that fits in memory.
        std::array<std::pair<uint32_t, uint32_t>, 16 * nodeSize> stack{};
        std::size_t top = 0;
        stack[top++] = {static_cast<uint32_t>(boxes.size() - 1),
                        static_cast<uint32_t>(levelEnds.size() - 1)};
        while (top > 0) {
            const auto [pos, level] = stack[--top];
            const uint32_t childLevel = level - 1;
            const uint32_t from = refs[pos];
            // The last node of a level may have fewer children: in the example of 40 boxes, node
            // 42 starts at 32 and ends at 40, not 48.
            const uint32_t to = std::min(from + nodeSize, levelEnds[childLevel]);
            for (uint32_t c = from; c < to; ++c) {
                if (!meets(boxes[c]))
                    continue;
                if (childLevel == 0)
                    out.push_back(static_cast<int32_t>(refs[c]));
                else
                    stack[top++] = {c, childLevel};
            }
        }
    }
    out.insert(out.end(), loose.begin(), loose.end());
    // Taken after the insert, which may move the block. A changed object can come from both its
    // old tree entry and the loose list, so duplicates are removed from the new part.
    const auto from = out.begin() + static_cast<std::ptrdiff_t>(first);
    std::sort(from, out.end());
    out.erase(std::unique(from, out.end()), out.end());
}

} // namespace qv
