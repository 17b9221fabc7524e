#pragma once

#include <cstdint>
#include <vector>

namespace qv {

class Tgob;
class TgobArray;

// The spatial index behind a collection's hit tests: a packed R-tree over the bounding boxes
// of the loaded slots, in Hilbert order of their centres, sixteen children to a node.
//
// The index only narrows the slots a test visits; the test still checks each candidate's own
// box. So it must never leave out a slot whose box meets the search box, while extra slots
// cost only time. Three things can make the tree wrong, and each is caught without trusting
// callers:
// - slots added, removed, replaced or reordered: the collection counts such changes (its slot
//   generation) and the tree is built again; slots appended at the end, the common case while
//   digitising, are taken in without a rebuild;
// - a box written anywhere moves the process-wide box epoch (TboxCoord); the next query then
//   compares every indexed slot's box with the one it was indexed under;
// - slots taken in either way are kept in a short "loose" list that every query returns.
// When the loose list outgrows a fraction of the collection the tree is built again.
class TgobIndex {
public:
    // Whether the tree describes the collection's slots as they are after `generation` slot
    // changes: built for that generation, with the collection grown by appends only.
    [[nodiscard]] bool sameSlots(uint64_t generation, int32_t count) const {
        return built && generation == builtGeneration && count >= indexedCount();
    }
    // Builds the tree over every loaded slot of the collection.
    void build(const TgobArray& g, uint64_t generation);
    // Brings the index up to date with boxes written and slots appended since the last call.
    // False when so much moved that the tree should be built again.
    [[nodiscard]] bool catchUp(const TgobArray& g);
    // Appends to `out`, in ascending order and once each, every slot whose box may meet the box
    // (x1, y1)-(x2, y2) (touching counts; corners in any order). Nothing meets a box with a
    // NaN side.
    void query(double x1, double y1, double x2, double y2, std::vector<int32_t>& out) const;
    // Slots that were empty when indexed.
    [[nodiscard]] int32_t emptySlots() const { return empty; }
    [[nodiscard]] int32_t indexedCount() const { return static_cast<int32_t>(seen.size()); }

    // Tests scanned since the slots last changed (the collection's rent-or-build count).
    int32_t scansSinceChange = 0;
    uint64_t scannedGeneration = 0;

private:
    struct Tbox {
        double x1, y1, x2, y2;
    };
    // The box a slot was last seen with, as stored bits (NaN included), to spot a change.
    struct Tseen {
        uint64_t x1, y1, x2, y2;
        bool operator==(const Tseen&) const = default;
    };

    static Tseen seenOf(const Tgob& gob);
    void takeLoose(int32_t slot);

    bool built = false;
    uint64_t builtGeneration = 0;
    uint64_t epoch = 0;
    int32_t empty = 0;
    // Entries (leaf boxes) first, then each level of nodes, the root last.
    std::vector<Tbox> boxes;
    // For an entry its slot; for a node the position of its first child in `boxes`.
    std::vector<uint32_t> refs;
    // The end position in `boxes` of each level, entries first.
    std::vector<uint32_t> levelEnds;
    std::vector<Tseen> seen;
    std::vector<uint8_t> isLoose;
    std::vector<int32_t> loose;
};

} // namespace qv
