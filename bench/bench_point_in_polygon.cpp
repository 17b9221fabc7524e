// Point in ring and point in polygon of the polyline toolbox against GEOS (GEOSContains, and
// GEOSPreparedContains on a prepared geometry), on the same rings and the same query points.
// "ours" is the plain toolbox test; "indexed" asks a TloopIndex or TpolygonIndex built once per
// ring, the counterpart of GEOS's prepared geometry.
//
// Rings of 10, 1 000 and 100 000 vertices; the polygon adds a hole with a tenth as many vertices.
// The 1 000 000 query points are spread over the rings' box; each iteration tests the next batch
// of them, so every method sees the same points in the same order. Batches are smaller for
// larger rings, and smallest for the unprepared GEOSContains, which builds a full relate graph of
// the polygon for every point (about two seconds a query at 100 000 vertices). After the runs a
// table gives each method's time per query and its ratio to ours.

#include "geometry/TlineMan.h"
#include "geometry/TloopIndex.h"
#include "geometry/Ttrig.h"
#include "support/BenchSupport.h"

#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

namespace bench = qv::bench;

using qv::TlineMan;
using qv::TpolyXyValues;
using qv::Txyvalues;
using qv::xyrec;

constexpr size_t queryCount = 1000000;
constexpr double extent = 1000;

class TrandomSource {
public:
    explicit TrandomSource(uint64_t seed) : gen_(seed) {}
    double next(double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(gen_() >> 11) * 0x1.0p-53;
    }

private:
    std::mt19937_64 gen_;
};

// A closed star-shaped ring around the origin, clockwise (with y up) or not.
Txyvalues starRing(TrandomSource& rnd, size_t n, double rmin, double rmax, bool clockwise) {
    Txyvalues ring;
    ring.reserve(n + 1);
    const double step = 2 * std::numbers::pi / static_cast<double>(n);
    for (size_t k = 0; k < n; ++k) {
        const double angle = step * (static_cast<double>(k) + rnd.next(0.05, 0.95));
        const double r = rnd.next(rmin, rmax);
        ring.push_back({r * std::cos(angle), r * std::sin(angle)});
    }
    if (clockwise)
        std::reverse(ring.begin(), ring.end());
    ring.push_back(ring.front());
    return ring;
}

// The GEOS context and every geometry built in it, freed together at the end of the run.
struct TgeosData {
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> points;
    std::vector<GEOSGeometry*> shapes;
    std::vector<const GEOSPreparedGeometry*> prepared;
    TgeosData() = default;
    TgeosData(const TgeosData&) = delete;
    TgeosData& operator=(const TgeosData&) = delete;
    ~TgeosData() {
        for (const GEOSPreparedGeometry* p : prepared)
            GEOSPreparedGeom_destroy_r(h, p);
        for (GEOSGeometry* g : shapes)
            GEOSGeom_destroy_r(h, g);
        for (GEOSGeometry* p : points)
            GEOSGeom_destroy_r(h, p);
        GEOS_finish_r(h);
    }
    GEOSGeometry* ring(const Txyvalues& xy) const {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(xy.size()), 2);
        for (size_t i = 0; i < xy.size(); ++i)
            GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), xy[i].x, xy[i].y);
        return GEOSGeom_createLinearRing_r(h, seq);
    }
    GEOSGeometry* polygon(const TpolyXyValues& poly) const {
        std::vector<GEOSGeometry*> holes;
        for (size_t k = 1; k < poly.size(); ++k)
            holes.push_back(ring(poly[k]));
        return GEOSGeom_createPolygon_r(h, ring(poly[0]), holes.data(),
                                        static_cast<unsigned>(holes.size()));
    }
};

TgeosData& geos() {
    static TgeosData data;
    return data;
}

const std::vector<xyrec>& queries() {
    static const std::vector<xyrec> points = [] {
        TrandomSource rnd(42);
        std::vector<xyrec> p(queryCount);
        for (xyrec& q : p)
            q = {rnd.next(-extent, extent), rnd.next(-extent, extent)};
        return p;
    }();
    return points;
}

const std::vector<GEOSGeometry*>& geosQueries() {
    TgeosData& g = geos();
    if (g.points.empty()) {
        g.points.reserve(queryCount);
        for (const xyrec& q : queries())
            g.points.push_back(GEOSGeom_createPointFromXY_r(g.h, q.x, q.y));
    }
    return g.points;
}

// One ring size: the polygon (ring and hole) in both forms; the GEOS geometries belong to
// TgeosData.
struct Tcase {
    TpolyXyValues poly;
    GEOSGeometry* ring = nullptr;    // the outer ring alone, as a polygon
    GEOSGeometry* polygon = nullptr; // with its hole
    const GEOSPreparedGeometry* preparedRing = nullptr;
    const GEOSPreparedGeometry* preparedPolygon = nullptr;
    qv::TloopIndex indexedRing;
    qv::TpolygonIndex indexedPolygon;
};

Tcase& caseFor(size_t n) {
    TgeosData& g = geos(); // made first, so that it outlives the cases
    static std::map<size_t, std::unique_ptr<Tcase>> cases;
    std::unique_ptr<Tcase>& c = cases[n];
    if (!c) {
        c = std::make_unique<Tcase>();
        TrandomSource rnd(n);
        c->poly.push_back(starRing(rnd, n, 0.5 * extent, extent, true));
        c->poly.push_back(
            starRing(rnd, std::max<size_t>(3, n / 10), 0.1 * extent, 0.3 * extent, false));
        c->ring = g.shapes.emplace_back(g.polygon(TpolyXyValues{c->poly[0]}));
        c->polygon = g.shapes.emplace_back(g.polygon(c->poly));
        c->preparedRing = g.prepared.emplace_back(GEOSPrepare_r(g.h, c->ring));
        c->preparedPolygon = g.prepared.emplace_back(GEOSPrepare_r(g.h, c->polygon));
        c->indexedRing = qv::TloopIndex(c->poly[0]);
        c->indexedPolygon = qv::TpolygonIndex(c->poly);
    }
    return *c;
}

enum class Tmethod { ours, indexed, contains, prepared };

// Each iteration tests the next batch of query points; the counter "query" is the time per
// query.
void run(benchmark::State& state, bool withHole, Tmethod method) {
    const auto n = static_cast<size_t>(state.range(0));
    Tcase& c = caseFor(n);
    const size_t batch = method == Tmethod::contains
                             ? std::clamp<size_t>(100000 / n, 1, 10000)
                             : std::clamp<size_t>(10000000 / n, 100, 100000);
    const std::vector<xyrec>& pts = queries();
    const bool geosMethod = method == Tmethod::contains || method == Tmethod::prepared;
    const std::vector<GEOSGeometry*>* gpts = geosMethod ? &geosQueries() : nullptr;
    const GEOSContextHandle_t h = geos().h;
    TlineMan lm;
    size_t next = 0;
    int64_t inside = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < batch; ++k) {
            bool in = false;
            switch (method) {
            case Tmethod::ours:
                in = withHole ? lm.inPolygon(pts[next].x, pts[next].y, c.poly)
                              : lm.inLoop(pts[next].x, pts[next].y, c.poly[0]);
                break;
            case Tmethod::indexed:
                in = withHole ? c.indexedPolygon.inPolygon(pts[next].x, pts[next].y)
                              : c.indexedRing.inLoop(pts[next].x, pts[next].y);
                break;
            case Tmethod::contains:
                in = GEOSContains_r(h, withHole ? c.polygon : c.ring, (*gpts)[next]) == 1;
                break;
            case Tmethod::prepared:
                in = GEOSPreparedContains_r(h, withHole ? c.preparedPolygon : c.preparedRing,
                                            (*gpts)[next]) == 1;
                break;
            }
            inside += in ? 1 : 0;
            next = next + 1 == pts.size() ? 0 : next + 1;
        }
    }
    benchmark::DoNotOptimize(inside);
    state.counters["query"] = benchmark::Counter(static_cast<double>(batch),
                                                 benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

const char* methodName(Tmethod m) {
    switch (m) {
    case Tmethod::ours:
        return "ours";
    case Tmethod::indexed:
        return "indexed";
    case Tmethod::contains:
        return "GEOSContains";
    case Tmethod::prepared:
        return "GEOSPreparedContains";
    }
    return "";
}

void registerAll() {
    for (const bool withHole : {false, true})
        for (const Tmethod m :
             {Tmethod::ours, Tmethod::indexed, Tmethod::contains, Tmethod::prepared}) {
            const std::string name = std::string(withHole ? "polygon/" : "ring/") + methodName(m);
            benchmark::RegisterBenchmark(
                name.c_str(), [withHole, m](benchmark::State& s) { run(s, withHole, m); })
                ->Arg(10)
                ->Arg(1000)
                ->Arg(100000)
                ->Unit(benchmark::kMicrosecond);
        }
}

// The time per query of each method and its ratio to ours (above 1: slower than ours), by shape
// and size.
void printTable(const bench::Times& ns) {
    std::printf("\n%-16s %14s %14s %14s %14s %14s %16s\n", "case", "ours ns/query", "indexed ns",
                "Contains/ours", "Prepared ns", "Prepared/ours", "Prepared/indexed");
    // name: shape/method/n
    const auto cases =
        bench::byCase(ns, [](const bench::NameParts& p) { return p.head + " " + p.tail; });
    for (const auto& [key, t] : cases) {
        const double ours = t["ours"];
        const double indexed = t["indexed"];
        const double contains = t["GEOSContains"];
        const double prepared = t["GEOSPreparedContains"];
        std::printf("%-16s %14.1f %14.1f %14.2f %14.1f %14.2f %16.2f\n", key.c_str(), ours, indexed,
                    bench::peerOverOurs(contains, ours), prepared,
                    bench::peerOverOurs(prepared, ours), bench::peerOverOurs(prepared, indexed));
    }
}

// A run's figure is its time per query, in nanoseconds.
std::optional<double> nsPerQuery(const benchmark::BenchmarkReporter::Run& r) {
    const auto it = r.counters.find("query");
    if (it == r.counters.end())
        return std::nullopt;
    return it->second.value * 1e9;
}

} // namespace

int main(int argc, char** argv) {
    return bench::runProgram(argc, argv,
                             {.setUp =
                                  [](const std::string&) {
                                      qv::trig = new qv::Ttrig();
                                      registerAll();
                                      return true;
                                  },
                              .tearDown =
                                  [] {
                                      delete qv::trig;
                                      qv::trig = nullptr;
                                  },
                              .table = printTable,
                              .figure = nsPerQuery});
}
