/*
 * Loads a text file of points into a Tgrid, or reports just its extent. Both routes go through one
 * parser that reads the whole file, collects the coordinates and derives columns, rows and cell
 * size from their distinct values, so the points may come in any order. A non-empty error string
 * in the parser's result marks failure, and the class copies it into lastError and fvalid on each
 * call.
 */
#include "terrain/TxyzGrid.h"

#include "platform/sys/FileIO.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

namespace qv {

namespace {

struct XyzPoint {
    double x = 0;
    double y = 0;
    double z = 0;
};

// Stripping '\r' as well lets lines ending in CRLF parse like those ending in LF. Blank input
// gives an empty view.
std::string_view trimmed(std::string_view s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string_view::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

bool readNumber(std::string_view s, double& v) {
    s = trimmed(s);
    // from_chars does not accept a leading plus sign, so it is dropped first.
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The number must fill the whole field, so "12m" fails; the finite test turns away "inf" and
    // "nan", which from_chars does parse.
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(v);
}

// The distinct values, ascending: sorted once, not kept sorted point by point.
std::vector<double> distinct(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    // Equality is exact: two x values that differ only in their last digit count as two columns.
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

// Neighbouring values a cell apart, within a rounding error of the cell.
bool evenlySpaced(const std::vector<double>& v, double cell) {
    const double tolerance = 1e-9 * cell;
    for (size_t i = 1; i < v.size(); ++i) {
        if (std::fabs(v[i] - v[i - 1] - cell) > tolerance)
            return false;
    }
    return true;
}

struct Lattice {
    std::vector<XyzPoint> points;
    double minx = 0;
    double miny = 0;
    double maxx = 0;
    double maxy = 0;
    double cell = 0;
    uint32_t cols = 0;
    uint32_t rows = 0;
    std::string error;
};

// Reads every point and checks that they form a complete lattice; `error` says why not.
Lattice readLattice(const std::string& filename, bool withZ) {
    Lattice l;
    int err = 0;
    const auto text = plat::readWholeFile(filename, err);
    if (!text) {
        l.error = "cannot read the XYZ file " + filename + ": " + std::strerror(err);
        return l;
    }
    std::vector<double> xs;
    std::vector<double> ys;
    const std::string_view all(*text);
    size_t pos = 0;
    size_t lineNo = 0;
    while (pos < all.size()) {
        size_t eol = all.find('\n', pos);
        if (eol == std::string_view::npos)
            eol = all.size();
        const std::string_view line = trimmed(all.substr(pos, eol - pos));
        pos = eol + 1;
        ++lineNo;
        if (line.empty())
            continue;
        const size_t c1 = line.find(',');
        const size_t c2 = c1 == std::string_view::npos ? c1 : line.find(',', c1 + 1);
        XyzPoint p;
        if (c1 == std::string_view::npos || !readNumber(line.substr(0, c1), p.x) ||
            !readNumber(line.substr(c1 + 1, c2 == std::string_view::npos ? c2 : c2 - c1 - 1),
                        p.y)) {
            l.error = "line " + std::to_string(lineNo) + " of the XYZ file " + filename +
                      " is not an x,y,z point";
            return l;
        }
        // A missing or unreadable height does not reject the file; the point stays in the lattice
        // with the null value. In "1,2,3,4" the height field is "3,4", which is no number, so it
        // becomes null too.
        if (withZ && (c2 == std::string_view::npos || !readNumber(line.substr(c2 + 1), p.z)))
            p.z = Tgrid::defaultNull;
        xs.push_back(p.x);
        ys.push_back(p.y);
        if (withZ)
            l.points.push_back(p);
    }
    // Taken before xs is moved from below. The zero test must also come before front() and back(),
    // which need a non-empty vector.
    const size_t count = xs.size();
    if (count == 0) {
        l.error = "the XYZ file " + filename + " holds no points";
        return l;
    }
    const auto dx = distinct(std::move(xs));
    const auto dy = distinct(std::move(ys));
    l.minx = dx.front();
    l.maxx = dx.back();
    l.miny = dy.front();
    l.maxy = dy.back();
    l.cols = static_cast<uint32_t>(dx.size());
    l.rows = static_cast<uint32_t>(dy.size());
    if (dx.size() < 2 || dy.size() < 2) {
        l.error =
            "the points of the XYZ file " + filename + " do not span two columns and two rows";
        return l;
    }
    // Five distinct x values from 0 to 100 give 100 / 4 = 25. The y values are checked against
    // this same cell, so cells must be square.
    l.cell = (l.maxx - l.minx) / static_cast<double>(dx.size() - 1);
    if (static_cast<uint64_t>(dx.size()) * dy.size() != count || !evenlySpaced(dx, l.cell) ||
        !evenlySpaced(dy, l.cell))
        l.error =
            "the points of the XYZ file " + filename + " do not form a complete regular lattice";
    return l;
}

} // namespace

bool TxyzGrid::setname(const std::string& name) {
    fname = name;
    return read(*this, name);
}

// Heights are neither parsed nor kept here. The outputs are written on failure too: zeros when the
// file can't be read or parsed, but the real extent when only the lattice check fails.
bool TxyzGrid::getBounds(const std::string& filename, double& minx, double& miny, double& maxx,
                         double& maxy, double& cellsize) {
    const Lattice l = readLattice(filename, false);
    minx = l.minx;
    miny = l.miny;
    maxx = l.maxx;
    maxy = l.maxy;
    cellsize = l.cell;
    fcols = l.cols;
    frows = l.rows;
    lastError = l.error;
    fvalid = l.error.empty();
    return fvalid;
}

bool TxyzGrid::read(Tgrid& grid, const std::string& filename) {
    const Lattice l = readLattice(filename, true);
    lastError = l.error;
    fvalid = l.error.empty();
    // Returning before resize leaves the caller's grid as it was when the file is unusable.
    if (!fvalid) {
        log(lastError);
        return false;
    }
    grid.resize(l.cols, l.rows, l.minx, l.miny, l.cell);
    for (const XyzPoint& p : l.points) {
        if (aborted)
            break;
        // Rounding to the nearest index absorbs small errors in the division: with a cell of 25,
        // an offset of 74.99999999 still lands in column 3, where truncation would give 2. Indices
        // count from the lowest x and y.
        grid.setItem(std::llround((p.x - l.minx) / l.cell), std::llround((p.y - l.miny) / l.cell),
                     p.z);
    }
    return true;
}

} // namespace qv
