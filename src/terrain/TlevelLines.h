#pragma once

#include "foundation/r_types.h"

#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace qv {

// The lines of one contour level, built from the segments of a lattice's triangles. Two
// triangles that share an edge compute the crossing of a level on it from the same two corners
// in the same order, so the pieces of one line meet at bit-identical points: segments join only
// where their ends are the same point. No tolerance is needed, and none can join a line to
// another that merely passes close by, as a contour grazing a node would otherwise be joined to
// its own other side in a tiny ring.
//
// A line grows at both ends without moving its points: its first part is held reversed. Two
// lines joined by a segment are merged by copying the shorter into the longer, so a line of n
// points costs O(n log n) however its pieces arrive.
class TlevelLines {
public:
    // Adds the segment p–q (p ≠ q): a new line, or joined to the lines ending at p and at q; a
    // segment joining a line's two ends closes it as a ring (its last point equal to its first).
    void add(const xyrec& p, const xyrec& q);
    // Appends every line of at least `shortest` length to `out` (rings first point repeated
    // last) and empties this object.
    void takeLines(TpolyXyValues& out, double shortest);
    [[nodiscard]] bool empty() const { return lines_.empty(); }

private:
    struct Line {
        // head holds the points before the first segment's start, last added last; tail the
        // rest in order.
        std::vector<xyrec> head;
        std::vector<xyrec> tail;
        bool alive = true;
        [[nodiscard]] size_t size() const { return head.size() + tail.size(); }
        [[nodiscard]] const xyrec& front() const {
            return head.empty() ? tail.front() : head.back();
        }
        [[nodiscard]] const xyrec& back() const {
            return tail.empty() ? head.front() : tail.back();
        }
        void push(bool atBack, const xyrec& p) { (atBack ? tail : head).push_back(p); }
    };
    // An open line end: the line and whether it is its last point.
    struct End {
        uint32_t line;
        bool back;
    };
    struct Key {
        uint64_t x;
        uint64_t y;
        bool operator==(const Key& o) const { return x == o.x && y == o.y; }
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return static_cast<size_t>(k.x * 0x9E3779B97F4A7C15ull ^ (k.y + 0x632BE59BD9B4E019ull));
        }
    };
    static Key keyOf(const xyrec& p) {
        // +0.0 and −0.0 are one point.
        const double x = p.x + 0.0;
        const double y = p.y + 0.0;
        Key k{};
        std::memcpy(&k.x, &x, sizeof x);
        std::memcpy(&k.y, &y, sizeof y);
        return k;
    }

    std::vector<Line> lines_;
    std::unordered_multimap<Key, End, KeyHash> open_;

    // Takes an open end at p off the index: false when there is none.
    bool takeEnd(const xyrec& p, End& end);
    void forget(const xyrec& p, End end);
    void remember(const xyrec& p, End end);
    // The points of line `from` starting at its end `fromBack` and running away from it.
    [[nodiscard]] std::vector<xyrec> runFrom(uint32_t from, bool fromBack) const;
};

} // namespace qv
