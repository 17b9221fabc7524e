#pragma once

// Line work and polygons at national scale on the British National Grid: a country of nine
// counties of about 10^4 km² each with wandering shared borders, lakes in every county (one with
// an island of its own), and islands offshore, framed by a sea. Coordinates lie on a millimetre
// grid, as surveyed data does. Every piece is made once and shared by both sides that use it, so
// that neighbours meet exactly.

#include "foundation/r_types.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace qv::test {

class TnationalShapes {
public:
    // The country's box, the sea's frame round it and the county grid.
    static constexpr double x0 = 200000, y0 = 300000, side = 300000, sea = 50000;
    static constexpr int cells = 3;

    explicit TnationalShapes(unsigned seed = 20261215) : rng_(seed) {
        const double step = side / cells;
        // Lattice points, nudged off the grid so that no border runs along an axis.
        std::uniform_real_distribution<double> nudge(-0.06 * step, 0.06 * step);
        for (int j = 0; j <= cells; ++j)
            for (int i = 0; i <= cells; ++i) {
                const bool edge = i == 0 || j == 0 || i == cells || j == cells;
                lattice_.push_back(
                    {mm(x0 + i * step + (edge && (i == 0 || i == cells) ? 0 : nudge(rng_))),
                     mm(y0 + j * step + (edge && (j == 0 || j == cells) ? 0 : nudge(rng_)))});
            }
        // Borders: horizontal runs (i, j) to (i + 1, j), then vertical runs (i, j) to (i, j + 1).
        for (int j = 0; j <= cells; ++j)
            for (int i = 0; i < cells; ++i)
                across_.push_back(wander(at(i, j), at(i + 1, j), 8));
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i <= cells; ++i)
                up_.push_back(wander(at(i, j), at(i, j + 1), 8));
        // Lakes: two or three in each county, inside the part the borders cannot reach.
        std::uniform_real_distribution<double> radius(1500, 6000);
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i) {
                const double cx = x0 + (i + 0.5) * step, cy = y0 + (j + 0.5) * step;
                std::vector<Txyvalues> lakes;
                const int n = 2 + (i + j) % 2;
                for (int k = 0; k < n; ++k) {
                    const double t = 2 * std::numbers::pi * k / n;
                    lakes.push_back(blob(cx + 0.15 * step * std::cos(t),
                                         cy + 0.15 * step * std::sin(t), radius(rng_)));
                }
                lakes_.push_back(std::move(lakes));
            }
        // The first lake of the middle county is large and holds an island.
        Txyvalues& big = lakes_[4][0];
        const double bx = x0 + 1.5 * step + 0.15 * step, by = y0 + 1.5 * step;
        big = blob(bx, by, 7000);
        lakeIsland_ = blob(bx, by, 2500);
        // Islands offshore, in the sea between the country and the frame.
        for (const auto& [x, y, r] : {std::tuple{x0 - 25000.0, y0 + 60000.0, 9000.0},
                                      std::tuple{x0 + 140000.0, y0 + side + 22000.0, 6000.0},
                                      std::tuple{x0 + side + 30000.0, y0 + 200000.0, 12000.0},
                                      std::tuple{x0 + 80000.0, y0 - 20000.0, 4000.0}})
            islands_.push_back(blob(x, y, r));
    }

    // Clockwise (positive) rings and their reverses.
    static Txyvalues reversed(Txyvalues r) {
        std::reverse(r.begin(), r.end());
        return r;
    }

    // County (i, j) as a polygon: its outline clockwise, its lakes anticlockwise as holes.
    [[nodiscard]] TpolyXyValues county(int i, int j) const {
        // Clockwise with y up: up the west side, east along the north, down the east side, west
        // along the south.
        Txyvalues ring = upRun(i, j);
        append(ring, acrossRun(i, j + 1));
        append(ring, reversed(upRun(i + 1, j)));
        append(ring, reversed(acrossRun(i, j)));
        TpolyXyValues p{ring};
        for (const Txyvalues& lake : lakes(i, j))
            p.push_back(reversed(lake));
        return p;
    }
    [[nodiscard]] const std::vector<Txyvalues>& lakes(int i, int j) const {
        return lakes_[static_cast<size_t>(j * cells + i)];
    }
    [[nodiscard]] const Txyvalues& lakeIsland() const { return lakeIsland_; }
    [[nodiscard]] const std::vector<Txyvalues>& islands() const { return islands_; }
    // The country's coast, clockwise.
    [[nodiscard]] Txyvalues coast() const {
        Txyvalues ring;
        for (int j = 0; j < cells; ++j)
            append(ring, upRun(0, j));
        for (int i = 0; i < cells; ++i)
            append(ring, acrossRun(i, cells));
        for (int j = cells; j-- > 0;)
            append(ring, reversed(upRun(cells, j)));
        for (int i = cells; i-- > 0;)
            append(ring, reversed(acrossRun(i, 0)));
        return ring;
    }
    // Two zones that meet on a north-south line off every vertex of the country and together
    // hold it, its islands and most of the sea.
    [[nodiscard]] static TpolyPolyXYvalues zones() {
        const double split = x0 + 150000.5, lo = y0 - 45000, hi = y0 + side + 45000;
        const double west = x0 - 45000, east = x0 + side + 45000;
        return {{{{west, lo}, {west, hi}, {split, hi}, {split, lo}, {west, lo}}},
                {{{split, lo}, {split, hi}, {east, hi}, {east, lo}, {split, lo}}}};
    }
    // The sea's frame, clockwise.
    [[nodiscard]] static Txyvalues frame() {
        const double a = x0 - sea, b = y0 - sea, c = x0 + side + sea, d = y0 + side + sea;
        return {{a, b}, {a, d}, {c, d}, {c, b}, {a, b}};
    }
    // Every line of the network once: the borders, the lakes, the island in the lake, the
    // islands offshore and the frame.
    [[nodiscard]] TpolyXyValues lines() const {
        TpolyXyValues out(across_.begin(), across_.end());
        out.insert(out.end(), up_.begin(), up_.end());
        for (const auto& l : lakes_)
            out.insert(out.end(), l.begin(), l.end());
        out.push_back(lakeIsland_);
        out.insert(out.end(), islands_.begin(), islands_.end());
        out.push_back(frame());
        return out;
    }
    // The polygons of the land: the counties with their lakes as holes, the island in the lake
    // and the islands offshore.
    [[nodiscard]] TpolyPolyXYvalues land() const {
        TpolyPolyXYvalues out;
        for (int j = 0; j < cells; ++j)
            for (int i = 0; i < cells; ++i)
                out.push_back(county(i, j));
        out.push_back({lakeIsland_});
        for (const Txyvalues& r : islands_)
            out.push_back({r});
        return out;
    }

private:
    static double mm(double v) { return std::round(v * 1000) / 1000; }
    [[nodiscard]] xyrec at(int i, int j) const {
        return lattice_[static_cast<size_t>(j * (cells + 1) + i)];
    }
    [[nodiscard]] const Txyvalues& acrossRun(int i, int j) const {
        return across_[static_cast<size_t>(j * cells + i)];
    }
    [[nodiscard]] const Txyvalues& upRun(int i, int j) const {
        return up_[static_cast<size_t>(j * (cells + 1) + i)];
    }
    static void append(Txyvalues& ring, const Txyvalues& run) {
        ring.insert(ring.end(), ring.empty() ? run.begin() : run.begin() + 1, run.end());
    }
    // A line from a to b that wanders to either side by midpoint displacement, 2^depth segments.
    Txyvalues wander(xyrec a, xyrec b, int depth) {
        std::vector<xyrec> pts{a, b};
        double amp = 0.08;
        for (int d = 0; d < depth; ++d, amp *= 0.55) {
            std::vector<xyrec> next;
            for (size_t k = 0; k + 1 < pts.size(); ++k) {
                const xyrec p = pts[k], q = pts[k + 1];
                const double len = std::hypot(q.x - p.x, q.y - p.y);
                std::uniform_real_distribution<double> off(-amp * len, amp * len);
                const double o = off(rng_);
                next.push_back(p);
                next.push_back({mm((p.x + q.x) / 2 - o * (q.y - p.y) / len),
                                mm((p.y + q.y) / 2 + o * (q.x - p.x) / len)});
            }
            next.push_back(pts.back());
            pts = std::move(next);
        }
        return Txyvalues(pts.begin(), pts.end());
    }
    // A clockwise blob about a centre: the radius varies smoothly by up to a third.
    Txyvalues blob(double cx, double cy, double r) {
        std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi);
        const double p1 = phase(rng_), p2 = phase(rng_), p3 = phase(rng_);
        Txyvalues ring;
        const int n = 160;
        for (int k = 0; k < n; ++k) {
            const double t = -2 * std::numbers::pi * k / n;
            const double f = 1 + 0.18 * std::sin(3 * t + p1) + 0.1 * std::sin(7 * t + p2) +
                             0.05 * std::sin(13 * t + p3);
            ring.push_back({mm(cx + r * f * std::cos(t)), mm(cy + r * f * std::sin(t))});
        }
        ring.push_back(ring.front());
        return ring;
    }

    std::mt19937 rng_;
    std::vector<xyrec> lattice_;
    std::vector<Txyvalues> across_, up_;
    std::vector<std::vector<Txyvalues>> lakes_;
    Txyvalues lakeIsland_;
    std::vector<Txyvalues> islands_;
};

} // namespace qv::test
