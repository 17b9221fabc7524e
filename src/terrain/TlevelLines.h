#pragma once

#include "foundation/r_types.h"

#include <cstdint>
#include <vector>

namespace qv {

// The lines of one contour level, built from the segments of a lattice's triangles. Two
// triangles that share an edge compute the crossing of a level on it from the same two corners
// in the same order, so the pieces of one line meet at bit-identical points: segments join only
// where their ends are the same point. No tolerance is needed, and none can join a line to
// another that merely passes close by, as a contour grazing a node would otherwise be joined to
// its own other side in a tiny ring.
//
// An end joins the end already waiting at its point, if any, else waits there itself; a point
// has one waiting end at most, so where more than two ends meet (a level through a node) they
// pair in the order they came. The lines grow at their ends as the segments come: a segment is
// put on the line waiting at either of its ends, and joins two lines into one where both ends
// find one. Only the ends still waiting are looked up, a few along the rows being swept, and a
// line's points are kept together, so that nothing is followed from piece to piece at the end.
//
// The lines taken are the same whatever the store: each runs in the direction of its first
// segment (the earliest added), from that segment's first point when it is a ring, and the lines
// come in the order of their first segments.
class TlevelLines {
public:
    // Adds the segment p–q (p ≠ q).
    void add(const xyrec& p, const xyrec& q);
    // Appends every line of at least `shortest` length to `out` (a ring with its first point
    // repeated last) and empties this object.
    void takeLines(TpolyXyValues& out, double shortest);
    [[nodiscard]] bool empty() const { return lines_.empty(); }

private:
    // A line being grown. Its points, from its first end (side 0) to its last (side 1), are
    // `head` backwards and then `tail`: point c is tail[c] for c ≥ 0 and head[−c − 1] for c < 0,
    // so that a point keeps its place c as others are put at either end.
    struct Line {
        Txyvalues head;
        Txyvalues tail;
        // The number of the line's first segment (the earliest added) among all segments.
        uint64_t firstSeg = 0;
        // The place of that segment's first point, and whether its second point follows it (at
        // origin + 1) rather than precedes it.
        int64_t origin = 0;
        bool forward = true;
        bool ring = false;
        bool live = false;
        [[nodiscard]] int64_t first() const { return -static_cast<int64_t>(head.size()); }
        [[nodiscard]] int64_t last() const { return static_cast<int64_t>(tail.size()) - 1; }
        [[nodiscard]] const xyrec& at(int64_t c) const {
            return c >= 0 ? tail[static_cast<size_t>(c)] : head[static_cast<size_t>(-c - 1)];
        }
        [[nodiscard]] const xyrec& endPoint(int side) const {
            return side != 0 ? (tail.empty() ? head.front() : tail.back())
                             : (head.empty() ? tail.front() : head.back());
        }
        void put(int side, const xyrec& p) { (side != 0 ? tail : head).push_back(p); }
    };
    struct Key {
        uint64_t x;
        uint64_t y;
        bool operator==(const Key& o) const { return x == o.x && y == o.y; }
    };
    // An end waiting for its partner: the line (index × 2) and side (+ 1 for the last) it ends;
    // kNone marks a free slot.
    struct Slot {
        Key key;
        uint32_t end;
    };
    static constexpr uint32_t kNone = UINT32_MAX;

    // The lines, and the places of those joined onto others, which new lines take again (with
    // the room their points had).
    std::vector<Line> lines_;
    std::vector<uint32_t> free_;
    uint64_t segments_ = 0;
    // The waiting ends, by linear probing.
    std::vector<Slot> open_;
    size_t openCount_ = 0;
    // The ends that came last wait here before they go into the table: most meet their partner
    // within a few segments (the two triangles of a cell share its diagonal, the cells of a row
    // their sides), without a hash.
    static constexpr size_t kRecent = 6;
    Slot recent_[kRecent] = {};
    size_t recentCount_ = 0;

    static Key keyOf(const xyrec& p);
    // Takes the end waiting at the point away: its line and side, or kNone when none waits there.
    uint32_t take(const Key& k);
    // The end waiting at the point (there is one) becomes the given line's side.
    void retarget(const Key& k, uint32_t end);
    void wait(const Key& k, uint32_t end);
    void store(const Slot& s);
    void vacate(size_t i);
    void grow();
    // Joins the line b onto the line a, whose ends at sides sa and sb are the same point.
    void join(uint32_t a, int sa, uint32_t b, int sb);
};

} // namespace qv
