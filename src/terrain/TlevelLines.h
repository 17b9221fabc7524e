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
// As segments come, each end is linked to the end that came before it at the same point; only
// the ends still waiting for a partner are looked up, a few along the rows being swept. The lines
// are followed along the links once all segments have come, in time linear in their number.
class TlevelLines {
public:
    // Adds the segment p–q (p ≠ q).
    void add(const xyrec& p, const xyrec& q);
    // Appends every line of at least `shortest` length to `out` (a ring with its first point
    // repeated last) and empties this object.
    void takeLines(TpolyXyValues& out, double shortest);
    [[nodiscard]] bool empty() const { return count_ == 0; }

private:
    // A segment, the end each of its ends is joined to (−1 for none), and whether a line taken
    // holds it (kept with the segment: lines are followed from segment to segment).
    struct Seg {
        xyrec p;
        xyrec q;
        int64_t link[2];
        bool used;
    };
    struct Key {
        uint64_t x;
        uint64_t y;
        bool operator==(const Key& o) const { return x == o.x && y == o.y; }
    };
    // An end waiting for its partner: end e is the first point of segment e / 2 when e is even,
    // its second when odd.
    struct Slot {
        Key key;
        int64_t end;
    };

    // The segments in blocks of a fixed size: a level of a large grid has millions, which are
    // never copied as they grow.
    static constexpr unsigned kBlockBits = 14;
    std::vector<std::vector<Seg>> blocks_;
    size_t count_ = 0;
    // The waiting ends, by linear probing (end −1 marks a free slot).
    std::vector<Slot> open_;
    size_t openCount_ = 0;
    // The ends that came last wait here before they go into the table: most meet their partner
    // within a few segments (the two triangles of a cell share its diagonal, the cells of a row
    // their sides), without a hash. A point has one waiting end at most, here or in the table.
    static constexpr size_t kRecent = 6;
    Slot recent_[kRecent] = {};
    size_t recentCount_ = 0;

    static Key keyOf(const xyrec& p);
    [[nodiscard]] Seg& seg(int64_t k) {
        const auto i = static_cast<size_t>(k);
        return blocks_[i >> kBlockBits][i & ((size_t{1} << kBlockBits) - 1)];
    }
    [[nodiscard]] int64_t& link(int64_t e) { return seg(e / 2).link[e & 1]; }
    [[nodiscard]] const xyrec& point(int64_t e);
    void meet(int64_t e);
    void wait(const Slot& s);
    void vacate(size_t i);
    void grow();
};

} // namespace qv
