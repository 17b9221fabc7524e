/*
 * Turns a cell count and size into a grid of polygons and puts them into a collection, a drawing
 * file or a CSV file. No cell is stored: ring computes the vertices from the index alone, and
 * fill, writeDra and writeCsv ask it for one cell after another, so all three start from the same
 * shapes.
 */
#include "cells/CellsData.h"

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace qv::cells {

namespace {

uint64_t mix(uint64_t z) {
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A jitter in [-0.3, 0.3) from a hash.
double jitter(uint64_t h) {
    // The top 53 bits fit a double exactly and are divided by 2^53, giving [0, 1): h = 0 becomes
    // -0.3 and h = 2^63 becomes 0.
    return (static_cast<double>(h >> 11) / 9007199254740992.0 - 0.5) * 0.6;
}

} // namespace

Grid Grid::forCount(int32_t count, double cell, double x0, double y0) {
    Grid g;
    g.count = std::max(count, 0);
    g.cell = cell;
    g.x0 = x0;
    g.y0 = y0;
    // 1000 cells give sqrt(1600) = 40 columns and so 25 rows. At least one column is kept because
    // ring divides by it.
    g.columns = std::max(1, static_cast<int32_t>(std::ceil(std::sqrt(g.count * 1.6))));
    return g;
}

int32_t Grid::rows() const {
    return columns > 0 ? (count + columns - 1) / columns : 0;
}

Txyvalues Grid::ring(int32_t k) const {
    const int32_t q = k % columns;
    const int32_t r = k / columns;
    const int32_t lastRow = rows();
    // The corner (cq, cr) of the grid, moved unless it lies on the grid's outer edge.
    auto corner = [&](int32_t cq, int32_t cr) {
        xyrec p{x0 + cq * cell, y0 + cr * cell};
        // Leaving the outer corners in place keeps each cell inside the box of bounds().
        if (cq > 0 && cq < columns && cr > 0 && cr < lastRow) {
            const uint64_t h = mix((static_cast<uint64_t>(cq) << 32) ^ static_cast<uint64_t>(cr));
            p.x += jitter(h) * cell;
            p.y += jitter(mix(h)) * cell;
        }
        return p;
    };
    const xyrec c[4] = {corner(q, r), corner(q + 1, r), corner(q + 1, r + 1), corner(q, r + 1)};
    Txyvalues out;
    out.reserve(13);
    for (int s = 0; s < 4; ++s) {
        const xyrec a = c[s];
        const xyrec b = c[(s + 1) % 4];
        // The end of a side is left out, since the next side starts there: 4 x 3 vertices and the
        // closing one make 13.
        for (int t = 0; t < 3; ++t)
            out.push_back({a.x + (b.x - a.x) * t / 3, a.y + (b.y - a.y) * t / 3});
    }
    out.push_back(out.front());
    return out;
}

void Grid::bounds(double& x1, double& y1, double& x2, double& y2) const {
    x1 = x0;
    y1 = y0;
    x2 = x0 + columns * cell;
    y2 = y0 + rows() * cell;
}

void fill(TgobArray& g, const Grid& grid) {
    for (int32_t k = 0; k < grid.count; ++k)
        g.add(obPolygon, TpolyXyValues{grid.ring(k)})->updateBounds();
}

bool writeDra(const std::string& path, const Grid& grid) {
    TwriteDra w;
    if (!w.start(path))
        return false;
    Tgob gob;
    for (int32_t k = 0; k < grid.count; ++k) {
        // One object is reused for all cells, so it is cleared before each.
        gob.clear();
        gob.fobtype = obPolygon;
        gob.xy.assign(1, grid.ring(k));
        gob.uid = static_cast<uint32_t>(k);
        if (!w.writeGob(gob))
            return false;
    }
    TgobArray empty;
    return w.writeColumns(empty) && w.finish();
}

bool writeCsv(const std::string& path, const Grid& grid) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out << "id,wkt\n";
    char num[80];
    for (int32_t k = 0; k < grid.count; ++k) {
        const Txyvalues ring = grid.ring(k);
        out << k << ",\"POLYGON((";
        for (std::size_t i = 0; i < ring.size(); ++i) {
            std::snprintf(num, sizeof num, "%s%.2f %.2f", i ? "," : "", ring[i].x, ring[i].y);
            out << num;
        }
        out << "))\"\n";
    }
    // Closing writes what is still buffered, so a failure at that point also shows in the result.
    out.close();
    return static_cast<bool>(out);
}

} // namespace qv::cells
