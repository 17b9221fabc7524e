// Makes the land file "llworld_iso3166.dra" of the world map utility from the country outlines
// that Debian's gmt-dcw package installs: one polygon object per country of its country list,
// captioned with the country's name and carrying its two-letter ISO 3166 code in the text column
// "ISO3166", in degrees of longitude and latitude.
//
// The package stores each country as two netCDF-4 variables "<code>_lon" and "<code>_lat" of
// 16-bit unsigned integers, each with the attributes "min" and "scale": a value v stands for
// min + v / scale degrees. A pair whose longitude is 65535 starts a new ring. Longitudes may run
// past 180 (Chukotka, Fiji, the Aleutians); such rings are cut at the antimeridian and the part
// beyond it moved by 360 degrees, so that every vertex lies within -180..180.
//
// Rings are thinned with Douglas-Peucker to about 0.05 degrees; a ring that thins to nothing is
// dropped, except that a country keeps its largest ring (at a tenth of the tolerance) so that no
// country vanishes. The largest ring of a country is its first part. A coast that runs once round
// the pole (Antarctica's) is closed through the pole along the antimeridian and runs eastwards,
// so that a walk along it crosses the meridians in increasing order.
//
// Usage: qv_llworld <dcw-gmt.nc> <dcw-countries.txt> <output file>. The output is replaced only
// by a complete file.

#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using qv::TpolyXyValues;
using qv::Txyvalues;
using qv::xyrec;

constexpr double tolerance = 0.05;
constexpr unsigned ringMark = 65535;

struct Tcountry {
    std::string code;
    std::string name;
};

std::vector<Tcountry> readCountries(const std::string& file) {
    std::vector<Tcountry> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // "continent code name"
        if (line.size() < 7 || line[0] == '#' || line[2] != ' ' || line[5] != ' ')
            continue;
        out.push_back({line.substr(3, 2), line.substr(6)});
    }
    return out;
}

struct TncFile {
    int id = -1;
    ~TncFile() {
        if (id >= 0)
            nc_close(id);
    }
};

// One coordinate variable in degrees; false when the variable is missing or unreadable.
bool readAxis(int nc, const std::string& name, std::vector<unsigned short>& raw, double& min,
              double& scale) {
    int var = 0;
    if (nc_inq_varid(nc, name.c_str(), &var) != NC_NOERR)
        return false;
    int dim = 0;
    int ndims = 0;
    if (nc_inq_varndims(nc, var, &ndims) != NC_NOERR || ndims != 1 ||
        nc_inq_vardimid(nc, var, &dim) != NC_NOERR)
        return false;
    size_t n = 0;
    if (nc_inq_dimlen(nc, dim, &n) != NC_NOERR)
        return false;
    raw.assign(n, 0);
    if (n > 0 && nc_get_var_ushort(nc, var, raw.data()) != NC_NOERR)
        return false;
    return nc_get_att_double(nc, var, "min", &min) == NC_NOERR &&
           nc_get_att_double(nc, var, "scale", &scale) == NC_NOERR && scale > 0;
}

double perpendicular(const xyrec& p, const xyrec& a, const xyrec& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len = std::hypot(dx, dy);
    if (len == 0)
        return std::hypot(p.x - a.x, p.y - a.y);
    return std::fabs(dy * (p.x - a.x) - dx * (p.y - a.y)) / len;
}

// Douglas-Peucker between two kept vertices, with an explicit stack (rings run to a million
// vertices).
void thin(const Txyvalues& in, std::size_t first, std::size_t last, double tol,
          std::vector<char>& keep) {
    std::vector<std::pair<std::size_t, std::size_t>> stack{{first, last}};
    while (!stack.empty()) {
        const auto [a, b] = stack.back();
        stack.pop_back();
        double worst = -1;
        std::size_t at = a;
        for (std::size_t i = a + 1; i < b; ++i) {
            const double d = perpendicular(in[i], in[a], in[b]);
            if (d > worst) {
                worst = d;
                at = i;
            }
        }
        if (worst > tol) {
            keep[at] = 1;
            stack.emplace_back(a, at);
            stack.emplace_back(at, b);
        }
    }
}

// A closed ring thinned; the ring is split at its first vertex and the vertex farthest from it.
Txyvalues thinRing(const Txyvalues& ring, double tol) {
    if (ring.size() < 4)
        return ring;
    std::vector<char> keep(ring.size(), 0);
    keep.front() = keep.back() = 1;
    std::size_t far = 0;
    double d = -1;
    for (std::size_t i = 1; i + 1 < ring.size(); ++i) {
        const double e = std::hypot(ring[i].x - ring[0].x, ring[i].y - ring[0].y);
        if (e > d) {
            d = e;
            far = i;
        }
    }
    keep[far] = 1;
    thin(ring, 0, far, tol, keep);
    thin(ring, far, ring.size() - 1, tol, keep);
    Txyvalues out;
    for (std::size_t i = 0; i < ring.size(); ++i)
        if (keep[i])
            out.push_back(ring[i]);
    return out;
}

double area(const Txyvalues& ring) {
    double s = 0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
        s += ring[i].x * ring[i + 1].y - ring[i + 1].x * ring[i].y;
    return std::fabs(s / 2);
}

void close(Txyvalues& ring) {
    if (!ring.empty() && (ring.front().x != ring.back().x || ring.front().y != ring.back().y))
        ring.push_back(ring.front());
}

// The ring cut by the meridian x = m into the side x <= m (left) or x >= m; the cut edges
// run along the meridian.
Txyvalues clipAt(const Txyvalues& ring, double m, bool left) {
    Txyvalues out;
    auto inside = [&](const xyrec& p) { return left ? p.x <= m : p.x >= m; };
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const xyrec& a = ring[i];
        const xyrec& b = ring[i + 1];
        if (inside(a))
            out.push_back(a);
        if (inside(a) != inside(b) && a.x != b.x) {
            const double t = (m - a.x) / (b.x - a.x);
            out.push_back({m, a.y + t * (b.y - a.y)});
        }
    }
    close(out);
    return out;
}

void shift(Txyvalues& ring, double dx) {
    for (xyrec& p : ring)
        p.x += dx;
}

// The ring within -180..180: moved whole when it lies beyond, cut when it straddles.
std::vector<Txyvalues> intoRange(Txyvalues ring) {
    double lo = 1e9, hi = -1e9;
    for (const xyrec& p : ring) {
        lo = std::min(lo, p.x);
        hi = std::max(hi, p.x);
    }
    if (lo >= 180) {
        shift(ring, -360);
        return {ring};
    }
    if (hi <= -180) {
        shift(ring, 360);
        return {ring};
    }
    if (hi > 180) {
        Txyvalues east = clipAt(ring, 180, false);
        shift(east, -360);
        return {clipAt(ring, 180, true), east};
    }
    if (lo < -180) {
        Txyvalues west = clipAt(ring, -180, true);
        shift(west, 360);
        return {clipAt(ring, -180, false), west};
    }
    return {ring};
}

bool roundThePole(const Txyvalues& ring) {
    for (std::size_t i = 0; i + 1 < ring.size(); ++i)
        if (std::fabs(ring[i + 1].x - ring[i].x) > 180)
            return true;
    return false;
}

// Antarctica's coast runs round the pole with one jump of 360 degrees at the antimeridian: it is
// turned to run eastwards and closed along -90 at the jump.
Txyvalues closeAtPole(Txyvalues ring) {
    if (ring.size() > 1 && ring.front().x == ring.back().x && ring.front().y == ring.back().y)
        ring.pop_back();
    double sum = 0;
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        const double d = ring[i + 1].x - ring[i].x;
        if (std::fabs(d) < 180)
            sum += d;
    }
    if (sum < 0)
        std::reverse(ring.begin(), ring.end());
    for (std::size_t i = 0; i + 1 < ring.size(); ++i) {
        if (ring[i].x - ring[i + 1].x > 180) {
            // East edge at 180, down to the pole, across and up at -180.
            const Txyvalues cut{{180, ring[i].y}, {180, -90}, {-180, -90}, {-180, ring[i + 1].y}};
            ring.insert(ring.begin() + static_cast<std::ptrdiff_t>(i) + 1, cut.begin(), cut.end());
            // Start the ring at the first vertex after the pole so that the coast runs whole.
            std::rotate(ring.begin(), ring.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                        ring.end());
            break;
        }
    }
    close(ring);
    return ring;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qv_llworld <dcw-gmt.nc> <dcw-countries.txt> <output>\n");
        return 2;
    }
    const std::vector<Tcountry> countries = readCountries(argv[2]);
    if (countries.empty()) {
        std::fprintf(stderr, "qv_llworld: no countries in %s\n", argv[2]);
        return 1;
    }
    TncFile nc;
    if (nc_open(argv[1], NC_NOWRITE, &nc.id) != NC_NOERR) {
        std::fprintf(stderr, "qv_llworld: cannot open %s\n", argv[1]);
        return 1;
    }
    qv::TgobArray g;
    g.addColumn("ISO3166", "", 1);
    for (const Tcountry& c : countries) {
        std::vector<unsigned short> lon, lat;
        double lonMin = 0, lonScale = 0, latMin = 0, latScale = 0;
        if (!readAxis(nc.id, c.code + "_lon", lon, lonMin, lonScale) ||
            !readAxis(nc.id, c.code + "_lat", lat, latMin, latScale) || lon.size() != lat.size()) {
            std::fprintf(stderr, "qv_llworld: no outline for %s (%s)\n", c.code.c_str(),
                         c.name.c_str());
            return 1;
        }
        std::vector<Txyvalues> rings;
        for (std::size_t i = 0; i < lon.size(); ++i) {
            if (lon[i] == ringMark) {
                rings.emplace_back();
                continue;
            }
            if (rings.empty())
                rings.emplace_back();
            rings.back().push_back({lonMin + lon[i] / lonScale, latMin + lat[i] / latScale});
        }
        std::vector<Txyvalues> whole;
        for (Txyvalues& r : rings) {
            if (r.size() < 3)
                continue;
            if (roundThePole(r)) {
                whole.push_back(closeAtPole(std::move(r)));
                continue;
            }
            close(r);
            for (Txyvalues& piece : intoRange(std::move(r)))
                if (piece.size() >= 4)
                    whole.push_back(std::move(piece));
        }
        if (whole.empty())
            continue;
        std::sort(whole.begin(), whole.end(),
                  [](const Txyvalues& a, const Txyvalues& b) { return area(a) > area(b); });
        TpolyXyValues parts;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            Txyvalues t = thinRing(whole[i], tolerance);
            if (t.size() < 4 && i == 0)
                t = thinRing(whole[i], tolerance / 10);
            if (t.size() < 4 && i == 0)
                t = whole[i];
            if (t.size() >= 4)
                parts.push_back(std::move(t));
        }
        qv::Tgob* gob = g.add(qv::obPolygon, parts);
        gob->fcaption = c.name;
        gob->setdata("ISO3166", c.code);
        gob->updateBounds();
    }
    g.updateBounds();
    if (!qv::r_Dra::SaveDraFile(g, argv[3])) {
        std::fprintf(stderr, "qv_llworld: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
