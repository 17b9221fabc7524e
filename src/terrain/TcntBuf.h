#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <vector>

namespace qv {

// A grid of per-cell counters, usually one cell per pixel, with 1, 2 or 4 bytes a cell. 1- and
// 2-byte cells read unsigned and wrap on overflow (255 + 1 gives 0); 4-byte cells are signed.
// Writes outside the grid, or outside `cliprect` while one is set, are skipped; reads outside
// the grid answer 0.
class TcntBuf : public TqvObject {
public:
    QV_CLASS_NAMES(TcntBuf, "r_Depth2")

    TcntBuf() = default;

    // Sizes the grid and zeroes every cell. A width other than 1, 2 or 4 is taken as 2.
    void init(int32_t acols, int32_t arows, int32_t asize);
    // Zeroes the cells of the box (left <= col < right, top <= row < bottom) inside the grid.
    void clear(const TRect& box);
    [[nodiscard]] int32_t getcnt(int32_t col, int32_t row) const;
    void setcnt(int32_t col, int32_t row, uint32_t value);
    void inc(int32_t col, int32_t row, int32_t step = 1);
    // Adds 1 to every cell inside the polygon set (non-zero winding). With more than one entry
    // in `polys` the points are rings of those vertex counts; otherwise one polygon. A cell is
    // counted once per call however many rings cover it.
    void incPolygon(const std::vector<TPoint>& pts, const std::vector<int32_t>& polys);

    // The clip rectangle, owned by the caller and read at every write; none when null.
    const TRect* cliprect = nullptr;
    [[nodiscard]] int32_t cols() const { return cols_; }
    [[nodiscard]] int32_t rows() const { return rows_; }
    [[nodiscard]] int32_t size() const { return size_; }

private:
    std::vector<uint8_t> depth_;
    int32_t size_ = 2;
    int32_t cols_ = 0;
    int32_t rows_ = 0;
    [[nodiscard]] bool inGrid(int32_t col, int32_t row) const {
        return col >= 0 && col < cols_ && row >= 0 && row < rows_;
    }
};

} // namespace qv
