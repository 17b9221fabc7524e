/*
 * Keeps traced pixel chains as packed 32-bit points in fixed blocks and ties chain ends that lie
 * within a pixel of each other to one node. Starting a chain also closes the one before it,
 * because only then is that chain's last point known. The last chain has no successor, so the code
 * that fills the store must call setEndNode for it before the node counts are used.
 */
#include "raster/draw/TpolyPts.h"

#include <algorithm>

namespace qv {

namespace {

uint32_t packXY(uint16_t x, uint16_t y) {
    return static_cast<uint32_t>(x) | (static_cast<uint32_t>(y) << 16);
}

} // namespace

TpolyPts::TpolyPts() = default;

TpolyPts::~TpolyPts() {
    clear();
}

void TpolyPts::clear() {
    mem.clear();
    a.clear();
    node.clear();
    nodeAt_.clear();
    cnt = 0;
    frows = 0;
}

int32_t TpolyPts::newRow() {
    PointRec r;
    r.start = cnt;
    a.push_back(r);
    frows = static_cast<int32_t>(a.size());
    return frows - 1;
}

uint32_t& TpolyPts::slot(uint32_t k) {
    return mem[k / kBlock][k % kBlock];
}

uint32_t TpolyPts::slot(uint32_t k) const {
    return mem[k / kBlock][k % kBlock];
}

void TpolyPts::add(uint16_t x, uint16_t y) {
    if (a.empty())
        newRow();
    PointRec& row = a.back();
    if (row.count == 0) {
        // addNode moves x and y onto the node, so the point stored below is the snapped one.
        row.startNode = addNode(x, y);
        setEndNode(frows - 2);
    }
    const uint32_t k = cnt;
    if (k / kBlock >= mem.size())
        mem.push_back(std::make_unique<uint32_t[]>(kBlock));
    slot(k) = packXY(x, y);
    ++cnt;
    ++a.back().count;
}

uint32_t TpolyPts::getRlength(int32_t row) const {
    return a[static_cast<size_t>(row)].count;
}

void TpolyPts::getXY(int32_t row, uint32_t index, uint16_t& x, uint16_t& y) const {
    const uint32_t v = slot(a[static_cast<size_t>(row)].start + index);
    x = static_cast<uint16_t>(v & 0xFFFF);
    y = static_cast<uint16_t>(v >> 16);
}

void TpolyPts::setXY(int32_t row, uint32_t index, uint16_t x, uint16_t y) {
    slot(a[static_cast<size_t>(row)].start + index) = packXY(x, y);
}

void TpolyPts::setEndNode(int32_t row) {
    if (row < 0 || row >= frows || a[static_cast<size_t>(row)].count == 0)
        return;
    const uint32_t last = a[static_cast<size_t>(row)].count - 1;
    uint16_t x = 0;
    uint16_t y = 0;
    getXY(row, last, x, y);
    a[static_cast<size_t>(row)].endNode = addNode(x, y);
    setXY(row, last, x, y);
}

int32_t TpolyPts::addNode(uint16_t& x, uint16_t& y) {
    int32_t best = -1;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int32_t nx = x + dx;
            const int32_t ny = y + dy;
            if (nx < 0 || ny < 0 || nx > kMaxSide || ny > kMaxSide)
                continue;
            const auto it =
                nodeAt_.find(packXY(static_cast<uint16_t>(nx), static_cast<uint16_t>(ny)));
            if (it != nodeAt_.end() && (best < 0 || it->second < best))
                best = it->second;
        }
    // With a node at (10, 10), an end at (11, 9) is counted there and becomes (10, 10), while an
    // end at (12, 10) gets a node of its own.
    if (best >= 0) {
        NodeRec& n = node[static_cast<size_t>(best)];
        x = n.x;
        y = n.y;
        // The count stops at 65535, as wrapping to 0 would make a busy node look free.
        if (n.count < 0xFFFF)
            ++n.count;
        return best;
    }
    node.push_back(NodeRec{x, y, 1});
    const auto index = static_cast<int32_t>(node.size() - 1);
    nodeAt_.emplace(packXY(x, y), index);
    return index;
}

} // namespace qv
