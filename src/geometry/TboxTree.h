#pragma once

#include "foundation/r_types.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace qv {

// The box from (minx, miny) to (maxx, maxy).
[[nodiscard]] inline boxrec makeBox(double minx, double miny, double maxx, double maxy) {
    return {minx, maxy, maxx, miny};
}

// A static packed R-tree over boxes (boxrec: left the least x, bottom the least y), built once and
// asked for the boxes that meet a query box. Entries keep the index they had in the list given to
// the constructor. The boxes are ordered along a Hilbert curve through their centres and packed
// sixteen to a node, level by level, so a query visits about log(n) nodes plus the ones that hold
// its answers.
//
// Boxes meet when they share at least one point (touching boxes meet). A box with a NaN
// coordinate meets nothing. The searches that use the tree test their candidates exactly
// afterwards, so it only has to return a superset of what could pass.
class TboxTree {
public:
    TboxTree() = default;
    explicit TboxTree(const std::vector<boxrec>& boxes);

    [[nodiscard]] size_t size() const { return ids_.size(); }

    // Replaces out by the indexes of the boxes that meet the query box, in no particular order.
    void query(const boxrec& box, std::vector<int32_t>& out) const;

private:
    static constexpr size_t nodeSize = 16;

    // levels_[0] holds the entries' boxes in packed order; levels_[k] the boxes of the nodes
    // that cover nodeSize consecutive items of level k - 1 each. The last level has one node.
    std::vector<std::vector<boxrec>> levels_;
    // The entry index of each item of level 0.
    std::vector<int32_t> ids_;
    // The nodes a query has still to open, kept between queries to spare the allocation; a tree
    // is asked from one thread at a time.
    mutable std::vector<std::pair<size_t, size_t>> stack_;
};

} // namespace qv
