#pragma once

#include "topology/FlatTable.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// A hash grid on the cell of an equality tolerance: every point within the tolerance of a query
// point on both axes lies in the query's cell or one of its eight neighbours. With a tolerance
// of 0 (or coordinates too large for the cell count) a cell holds one exact position.
template <class T> class TtolGrid {
public:
    explicit TtolGrid(double tolerance = 0) { reset(tolerance); }

    void reset(double tolerance) {
        tol_ = tolerance;
        // A cell a hair wider than the tolerance keeps two points within it at most one cell
        // apart despite rounding in the division.
        cell_ = tolerance > 0 ? tolerance * (1 + 1e-9) : 0;
        // The cells' lists are emptied and kept for the next use, unless far more than the
        // last use needed.
        for (size_t i = 0; i < used_; ++i)
            lists_[i].clear();
        if (lists_.size() > 4 * used_ + 4096)
            lists_.resize(used_);
        used_ = 0;
        cells_.clear();
    }
    [[nodiscard]] double tolerance() const { return tol_; }

    void insert(double x, double y, const T& value) {
        const auto [list, isNew] = cells_.insert(key(x, y, 0, 0), used_);
        if (isNew) {
            if (used_ == lists_.size())
                lists_.emplace_back();
            ++used_;
        }
        lists_[*list].push_back(value);
    }
    // An emptied cell keeps its (empty) list until the next reset.
    void erase(double x, double y, const T& value) {
        const size_t* list = cells_.find(key(x, y, 0, 0));
        if (!list)
            return;
        auto& v = lists_[*list];
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] == value) {
                v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
    }
    // Calls f for every value stored in the cells that may hold a point within the tolerance.
    template <class F> void near(double x, double y, F&& f) const {
        if (!exactCells(x, y)) {
            for (int dx = -1; dx <= 1; ++dx)
                for (int dy = -1; dy <= 1; ++dy)
                    visit(key(x, y, dx, dy), f);
        } else {
            visit(key(x, y, 0, 0), f);
        }
    }

private:
    struct Key {
        uint64_t a = 0;
        uint64_t b = 0;
        bool exact = false;
        friend bool operator==(const Key&, const Key&) = default;
    };
    struct Hash {
        uint64_t operator()(const Key& k) const {
            return topo::mix64(k.a * 0x9E3779B97F4A7C15ULL ^ (k.b + (k.exact ? 1 : 0)));
        }
    };

    [[nodiscard]] bool exactCells(double x, double y) const {
        if (!(cell_ > 0))
            return true;
        const double limit = 4e18;
        return !(std::fabs(x / cell_) < limit && std::fabs(y / cell_) < limit);
    }
    [[nodiscard]] Key key(double x, double y, int dx, int dy) const {
        if (exactCells(x, y))
            return {std::bit_cast<uint64_t>(x == 0 ? 0.0 : x),
                    std::bit_cast<uint64_t>(y == 0 ? 0.0 : y), true};
        const auto cx = static_cast<int64_t>(std::floor(x / cell_)) + dx;
        const auto cy = static_cast<int64_t>(std::floor(y / cell_)) + dy;
        return {static_cast<uint64_t>(cx), static_cast<uint64_t>(cy), false};
    }
    template <class F> void visit(const Key& k, F& f) const {
        if (const size_t* list = cells_.find(k))
            for (const T& v : lists_[*list])
                f(v);
    }

    double tol_ = 0;
    double cell_ = 0;
    // Each cell's place in lists_; the first used_ lists belong to cells.
    topo::FlatTable<Key, size_t, Hash> cells_;
    std::vector<std::vector<T>> lists_;
    size_t used_ = 0;
};

} // namespace qv
