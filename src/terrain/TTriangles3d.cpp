/*
 * Builds a triangulated surface from points with heights and answers heights, slopes, bearings and
 * contour lines on it. setXYZ or setname fills the point list and the heights, which run in
 * parallel: a triangle's corner numbers index both fxy and heights. The queries by position or
 * triangle go through planeOf, which keeps the plane of the last triangle asked for, so code that
 * changes points or heights must set lastIndex back to -1. GetContour works on the triangles
 * directly and needs datacnt, minz and maxz to match the heights.
 */
#include "terrain/TTriangles3d.h"

#include "foundation/TQVini.h"
#include "geometry/TlineMan.h"
#include "geometry/r_Geom3D.h"

#include <algorithm>
#include <filesystem>

namespace qv {

// Constructor and destructor are defined here because the header only declares TplaneLite, and
// unique_ptr needs the complete type to delete it.
TTriangles3d::TTriangles3d() = default;
TTriangles3d::~TTriangles3d() = default;

// A point without a stored height counts as 0, which covers a loaded file with fewer heights than
// points.
double TTriangles3d::heightOf(uint32_t point) const {
    return point < heights.size() ? heights[point] : 0;
}

void TTriangles3d::setXYZ(const Txyzvalues& points) {
    datacnt = static_cast<int32_t>(points.size());
    xy1.clear();
    heights.clear();
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const xyzrec& p = points[i];
        xy1.push_back({p.x, p.y});
        heights.push_back(p.z);
        // The first point seeds the ranges, so the zeros above never widen them. With no points,
        // minz and maxz keep their former values.
        if (i == 0) {
            x1 = x2 = p.x;
            y1 = y2 = p.y;
            minz = maxz = p.z;
        }
        x1 = std::min(x1, p.x);
        x2 = std::max(x2, p.x);
        y1 = std::min(y1, p.y);
        y2 = std::max(y2, p.y);
        minz = std::min(minz, p.z);
        maxz = std::max(maxz, p.z);
    }
    if (withContext && !points.empty()) {
        const double w = x2 - x1;
        const double h = y2 - y1;
        // The marker is compared exactly, so -99.0 itself cannot serve as a context height. With
        // data from 2 to 8 the mean is 5.
        const double zc = defaultZ == meanOfData ? (minz + maxz) / 2 : defaultZ;
        const double mx = (x1 + x2) / 2;
        const double my = (y1 + y2) / 2;
        // The ring stands one data width and height outside the box: data from 0 to 10 both ways
        // gets points at -10, 5 and 20. They are appended after the data, so an index of datacnt
        // or more marks a context point.
        for (const xyrec& c :
             {xyrec{x1 - w, y1 - h}, xyrec{x1 - w, my}, xyrec{x1 - w, y2 + h}, xyrec{mx, y2 + h},
              xyrec{x2 + w, y2 + h}, xyrec{x2 + w, my}, xyrec{x2 + w, y1 - h}, xyrec{mx, y1 - h}}) {
            xy1.push_back(c);
            heights.push_back(zc);
        }
    }
    setXY(xy1);
    // Set after setXY, so that the extent is that of the data without the context ring.
    minx = x1;
    miny = y1;
    maxx = x2;
    maxy = y2;
    lastIndex = -1;
}

// The index must be a valid triangle; the callers check it first. Slope and bearing are worked out
// with the plane, so lastSlope and lastBearing belong to lastIndex.
TplaneLite& TTriangles3d::planeOf(int32_t index) {
    if (!plane_)
        plane_ = std::make_unique<TplaneLite>();
    if (index != lastIndex) {
        const TriRec r = gettri(index);
        const xyrec& a = fxy[r.a];
        const xyrec& b = fxy[r.b];
        const xyrec& c = fxy[r.c];
        (void)plane_->init(a.x, a.y, heightOf(r.a), b.x, b.y, heightOf(r.b), c.x, c.y,
                           heightOf(r.c));
        plane_->slopeBearing(lastSlope, lastBearing);
        lastIndex = index;
    }
    return *plane_;
}

// Outside the triangulation height is left untouched.
bool TTriangles3d::getZ(double& height, double x, double y) {
    const int32_t i = InOrOnTriangle(x, y);
    if (i < 0)
        return false;
    height = planeOf(i).z(x, y);
    return true;
}

double TTriangles3d::getZ(double x, double y) {
    double height = 0;
    return getZ(height, x, y) ? height : 0;
}

// The point is not tested against the triangle: beyond its edges the result is the height of its
// plane extended.
double TTriangles3d::getZ(int32_t index, double x, double y) {
    if (index < 0 || index >= count())
        return 0;
    return planeOf(index).z(x, y);
}

// For a bad index slope and bearing keep the caller's values.
double TTriangles3d::getZ(int32_t index, double& slope, double& bearing, double x, double y) {
    if (index < 0 || index >= count())
        return 0;
    const double height = planeOf(index).z(x, y);
    slope = lastSlope;
    bearing = lastBearing;
    return height;
}

bool TTriangles3d::getSlopeBearing(int32_t index, double& slope, double& bearing) {
    if (index < 0 || index >= count())
        return false;
    (void)planeOf(index);
    slope = lastSlope;
    bearing = lastBearing;
    return true;
}

bool TTriangles3d::GetContour(double level, TpolyXyValues& lines) {
    if (level < minz || level > maxz || minz >= maxz || count() == 0)
        return false;
    TpolyXyValues parts;
    const auto data = static_cast<uint32_t>(datacnt);
    for (const TriRec& r : tri) {
        if (r.a >= data || r.b >= data || r.c >= data)
            continue;
        const double za = heightOf(r.a);
        const double zb = heightOf(r.b);
        const double zc = heightOf(r.c);
        // Half-open test: a corner at the level counts as low, so a crossed triangle has exactly
        // two crossed edges. With corners 0, 10 and 20 at level 10, only 10-20 (at its low end)
        // and 0-20 (halfway) give points.
        if (!(std::min({za, zb, zc}) <= level && level < std::max({za, zb, zc})))
            continue;
        Txyvalues part;
        for (const auto& [i, j] : {std::pair{r.a, r.b}, std::pair{r.b, r.c}, std::pair{r.c, r.a}}) {
            uint32_t hi = i;
            uint32_t lo = j;
            // Working from the lower end to the higher makes both triangles at a shared edge
            // compute the identical point.
            if (heightOf(lo) > heightOf(hi))
                std::swap(hi, lo);
            const double zl = heightOf(lo);
            const double zh = heightOf(hi);
            if (!(zl <= level && level < zh))
                continue;
            // The test above ensures zh > zl, so the divisor is never 0.
            const double f = (level - zl) / (zh - zl);
            part.push_back(
                {fxy[lo].x + f * (fxy[hi].x - fxy[lo].x), fxy[lo].y + f * (fxy[hi].y - fxy[lo].y)});
        }
        parts.push_back(std::move(part));
    }
    if (parts.empty())
        return false;
    lineman->StitchLines(parts);
    lines = std::move(parts);
    return true;
}

bool TTriangles3d::setname(const std::string& filename) {
    fname = filename;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(filename, ec))
        return false;
    TQVini ini(filename, true);
    LoadFromIni(ini);
    // Copies the loaded points and heights into the members the queries use; all loaded points
    // count as data points.
    heights = z;
    xy1 = fxy;
    datacnt = static_cast<int32_t>(fxy.size());
    if (!heights.empty()) {
        minz = *std::min_element(heights.begin(), heights.end());
        maxz = *std::max_element(heights.begin(), heights.end());
    }
    lastIndex = -1;
    return true;
}

bool TTriangles3d::savetofile(const std::string& filename) {
    std::error_code ec;
    // The old file goes first, so that none of its entries can survive in the new one.
    std::filesystem::remove(filename, ec);
    TQVini ini(filename);
    z = heights;
    SaveToIni(ini, true);
    return ini.save();
}

} // namespace qv
