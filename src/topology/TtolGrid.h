#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <unordered_map>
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
        cells_.clear();
    }
    [[nodiscard]] double tolerance() const { return tol_; }

    void insert(double x, double y, const T& value) { cells_[key(x, y, 0, 0)].push_back(value); }
    void erase(double x, double y, const T& value) {
        auto it = cells_.find(key(x, y, 0, 0));
        if (it == cells_.end())
            return;
        auto& v = it->second;
        for (size_t i = 0; i < v.size(); ++i)
            if (v[i] == value) {
                v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        if (v.empty())
            cells_.erase(it);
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
        size_t operator()(const Key& k) const {
            return std::hash<uint64_t>()(k.a * 0x9E3779B97F4A7C15ULL ^ (k.b + (k.exact ? 1 : 0)));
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
        auto it = cells_.find(k);
        if (it != cells_.end())
            for (const T& v : it->second)
                f(v);
    }

    double tol_ = 0;
    double cell_ = 0;
    std::unordered_map<Key, std::vector<T>, Hash> cells_;
};

} // namespace qv
