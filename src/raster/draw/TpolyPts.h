#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qv {

// A compact store of traced pixel chains (rows): every row is a run of consecutive points in one
// shared point store, and the ends of the rows are snapped onto a table of nodes, so that chains
// meeting within one pixel share one node.
//
// A point is two 16-bit pixel coordinates; images wider or taller than kMaxSide pixels cannot be
// stored (the tracer refuses them first). Points live in blocks of kBlock points, each allocated
// when its first point is added, so earlier points never move.
class TpolyPts : public TqvObject {
public:
    QV_CLASS_NAMES(TpolyPts, "r_geomBits")

    struct PointRec {
        uint32_t start = 0;
        uint32_t count = 0;
        bool deleted = false;
        int32_t startNode = 0;
        int32_t endNode = 0;
    };
    struct NodeRec {
        uint16_t x = 0;
        uint16_t y = 0;
        // Row ends attached to the node.
        uint16_t count = 0;
    };

    static constexpr uint32_t kBlock = 1000000;
    static constexpr int32_t kMaxSide = 65535;

    TpolyPts();
    ~TpolyPts() override;

    std::vector<PointRec> a;
    std::vector<NodeRec> node;
    int32_t frows = 0;
    uint32_t cnt = 0;

    // Frees every block and empties rows and nodes.
    void clear();
    // Appends an empty row starting at the current end of the store; answers its index.
    int32_t newRow();
    // Appends a point to the last row. The first point of a row is snapped onto a node (its
    // startNode), and the previous row's end is snapped (setEndNode).
    void add(uint16_t x, uint16_t y);
    [[nodiscard]] uint32_t getRlength(int32_t row) const;
    void getXY(int32_t row, uint32_t index, uint16_t& x, uint16_t& y) const;
    void setXY(int32_t row, uint32_t index, uint16_t x, uint16_t y);
    // Snaps the row's last point onto a node and stores it as the row's endNode; a negative row
    // or a row without points is left alone.
    void setEndNode(int32_t row);

private:
    // The first node (in index order) within one pixel of (x, y) on both axes takes one more
    // end and moves x and y onto itself; without one a node is appended. A node is made only
    // where no node lies within one pixel, so no two nodes share a position: a map from position
    // to node, asked at the nine positions around (x, y) for the lowest index, finds the node a
    // scan of the table in index order would.
    int32_t addNode(uint16_t& x, uint16_t& y);
    [[nodiscard]] uint32_t& slot(uint32_t k);
    [[nodiscard]] uint32_t slot(uint32_t k) const;

    std::vector<std::unique_ptr<uint32_t[]>> mem;
    std::unordered_map<uint32_t, int32_t> nodeAt_;
};

} // namespace qv
