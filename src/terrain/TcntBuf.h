#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qv {

class TplaneMin;
class TtriangleTrans;

// A grid of per-cell counters, usually one cell per pixel, with 1, 2 or 4 bytes a cell. 1- and
// 2-byte cells read unsigned and wrap on overflow (255 + 1 gives 0); 4-byte cells are signed.
// Writes outside the grid, or outside `cliprect` while one is set, are skipped; reads outside
// the grid answer 0.
class TcntBuf : public TqvObject {
public:
    QV_CLASS_NAMES(TcntBuf, "r_Depth2")

    TcntBuf();
    ~TcntBuf() override;
    TcntBuf(const TcntBuf&) = delete;
    TcntBuf& operator=(const TcntBuf&) = delete;

    // Sizes the grid and zeroes every cell. A width other than 1, 2 or 4 is taken as 2.
    void init(int32_t acols, int32_t arows, int32_t asize);
    // Zeroes the cells of the box (left <= col < right, top <= row < bottom) inside the grid.
    void clear(const TRect& box);
    // Every cell moved by dx columns and dy rows; cells that nothing moves onto are zeroed.
    void moveBy(int32_t dx, int32_t dy);
    // Changes whenever init sizes the grid anew, so that a user can tell its counts were wiped.
    [[nodiscard]] uint64_t serial() const { return serial_; }
    [[nodiscard]] int32_t getcnt(int32_t col, int32_t row) const;
    void setcnt(int32_t col, int32_t row, uint32_t value);
    void inc(int32_t col, int32_t row, int32_t step = 1);
    // Adds 1 to every cell inside the polygon set (non-zero winding). With more than one entry
    // in `polys` the points are rings of those vertex counts; otherwise one polygon. A cell is
    // counted once per call however many rings cover it.
    void incPolygon(const std::vector<TPoint>& pts, const std::vector<int32_t>& polys);
    void incPolygon(std::span<const TPoint> pts, std::span<const int32_t> polys);
    // The same cells set to `value`; a value of 0 adds 1 instead.
    void setPolygon(const std::vector<TPoint>& pts, const std::vector<int32_t>& polys,
                    uint32_t value);
    void setPolygon(std::span<const TPoint> pts, std::span<const int32_t> polys, uint32_t value);
    // Counting many polygon sets over one box at a time: beginCount zeroes the box's cells (those
    // inside the grid and `cliprect`), countPolygon adds 1 to the cells of a polygon set inside
    // the box as incPolygon does, and endCount leaves each cell of the box holding its count
    // (wrapped as incPolygon wraps it). In between, the box's cells hold where each set's runs
    // of cells start and end along the rows, not counts: nothing else may read or write them.
    void beginCount(const TRect& box);
    void countPolygon(std::span<const TPoint> pts, std::span<const int32_t> polys);
    void endCount();
    // The first column in [from, to) of the row whose count is 2 or more, or `to` when there is
    // none; cells outside the grid count 0.
    [[nodiscard]] int32_t firstOverlap(int32_t row, int32_t from, int32_t to) const;

    // A polyline: each segment is walked from its first point up to but not including its last,
    // one cell per step along its longer axis with the other coordinate rounded half to even,
    // and the last point's cell is touched once at the end. A shared vertex inside the line is
    // thus counted once, the first point of a closed ring twice. A step above 0 is added to each
    // cell touched; a step of 0 or less sets the cells to 0.
    void incLine(const Tpoints& pts, int32_t step = 1);
    // The same cells set to `value`.
    void setLine(const Tpoints& pts, uint32_t value);

    // Raises onTrianglePixel (with this grid as sender) once for each cell of the triangle (the
    // cells its polygon fill paints, inside the grid), with the cell in pendingCol and pendingRow
    // and the height of the plane through the three corners at the cell's integer position in
    // pendingD. Changes no counter.
    void triangle(int32_t x1, int32_t y1, double d1, int32_t x2, int32_t y2, double d2, int32_t x3,
                  int32_t y3, double d3, const plat::TNotifyEvent& onTrianglePixel);
    // The plane and triangle of the last triangle walked, made on first use.
    std::unique_ptr<TplaneMin> pm;
    std::unique_ptr<TtriangleTrans> tt;
    double pendingD = 0;
    int32_t pendingCol = 0;
    int32_t pendingRow = 0;

    // The clip rectangle, owned by the caller and read at every write; none when null.
    const TRect* cliprect = nullptr;
    [[nodiscard]] int32_t cols() const { return cols_; }
    [[nodiscard]] int32_t rows() const { return rows_; }
    [[nodiscard]] int32_t size() const { return size_; }

private:
    std::vector<uint8_t> depth_;
    uint64_t serial_ = 0;
    int32_t size_ = 2;
    int32_t cols_ = 0;
    int32_t rows_ = 0;
    [[nodiscard]] bool inGrid(int32_t col, int32_t row) const {
        return col >= 0 && col < cols_ && row >= 0 && row < rows_;
    }
    // The cells of the polygon set inside `clip` (already within the grid), a rectangle a row
    // for each run; false when it covers none of them.
    [[nodiscard]] static bool polygonRows(const std::vector<TPoint>& pts,
                                          std::span<const int32_t> polys, const TRect& clip,
                                          std::vector<TRect>& rows);
    // The rings of a polygon set as incPolygon takes it: `polys` when it has more than one
    // entry, else one ring of every point (held in `one`). False when the lengths do not add up
    // to the points or there are too few points to cover a cell.
    [[nodiscard]] static bool ringsOf(std::span<const TPoint> pts, std::span<const int32_t> polys,
                                      int32_t& one, std::span<const int32_t>& rings);
    // The runs of cells of a small polygon set inside `clip` (not empty, within the grid), worked
    // out straight from its edges' crossings of the rows: run(row, left, right) for each run, none
    // overlapping. False, with no run given, when the set has too many crossings or reaches too
    // far for that: polygonRows then gives the cells.
    template <class Run>
    bool smallRuns(std::span<const TPoint> pts, std::span<const int32_t> rings, const TRect& clip,
                   Run&& run);
    template <class At>
    static bool forEachCrossing(std::span<const TPoint> pts, std::span<const int32_t> rings,
                                const TRect& clip, At&& at);
    enum class Pairs { done, crowded, tooMany };
    template <class Run>
    Pairs pairRuns(std::span<const TPoint> pts, std::span<const int32_t> rings, const TRect& clip,
                   Run&& run);
    // The crossings of one row of the clip met so far, the last two of them kept; the counts are
    // all 0 between polygons.
    struct RowPair {
        int32_t x[2] = {0, 0};
        uint32_t count = 0;
    };
    std::vector<RowPair> pairs_;
    // While counting, the run [left, right) of the row marked in the cells of the counted box.
    template <class Cell> void markRun(int32_t row, int32_t left, int32_t right);
    template <class Cell>
    void countRuns(std::span<const TPoint> pts, std::span<const int32_t> rings,
                   std::span<const int32_t> polys);
    template <class Cell> void sumRuns();
    // The grid, cut to `cliprect` when one is set.
    [[nodiscard]] TRect writable() const;
    // Cells [left, right) of `row`, all inside the grid: set to value, or 1 added when it is 0.
    void fillRow(int32_t row, int32_t left, int32_t right, uint32_t value);
    // The rows of the last polygon counted, kept to spare an allocation for each.
    std::vector<TRect> scratch_;
    // The box being counted between beginCount and endCount; empty when not counting.
    TRect counted_{};
    bool counting_ = false;
    // The points of a polygon set given as a span, for polygonRows.
    std::vector<TPoint> points_;
    void lineCells(const Tpoints& pts, uint32_t value, int32_t step);
    void segmentCells(int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint32_t value, int32_t step);
    void touch(int64_t col, int64_t row, uint32_t value, int32_t step);
};

} // namespace qv
