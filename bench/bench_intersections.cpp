// Crossings of two polylines: the polyline intersector's line-against-line form against
// GEOSIntersection of the same two line strings, on random walks of 1 000, 10 000 and 100 000
// vertices.
//
// GEOSIntersection of two line strings answers the same question as ours: the points where the
// two lines cross (GEOSNode would also node each line against itself, which is more work than
// ours does). The GEOS geometries are built once, outside the timing, as our lines are; each
// call builds its own result (our crossing lists, GEOS's multipoint). Ours is also timed with
// its spatial index switched off, where every segment of one line meets every segment of the
// other, up to 10 000 vertices. After the runs a table gives each method's time per call and its
// ratio to ours.

#include "foundation/Tutil.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/TpolyIntersect.h"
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
using qv::TpolyIntersect;
using qv::Txyvalues;

class TrandomSource {
public:
    explicit TrandomSource(uint64_t seed) : gen_(seed) {}
    double next(double lo, double hi) {
        return lo + (hi - lo) * static_cast<double>(gen_() >> 11) * 0x1.0p-53;
    }

private:
    std::mt19937_64 gen_;
};

// n vertices, unit steps in random directions from near the origin.
Txyvalues randomWalk(TrandomSource& rnd, size_t n) {
    Txyvalues walk;
    walk.reserve(n);
    walk.push_back({rnd.next(-1, 1), rnd.next(-1, 1)});
    for (size_t k = 1; k < n; ++k) {
        const double angle = rnd.next(0, 2 * std::numbers::pi);
        walk.push_back({walk.back().x + std::cos(angle), walk.back().y + std::sin(angle)});
    }
    return walk;
}

struct TgeosData {
    GEOSContextHandle_t h = GEOS_init_r();
    std::vector<GEOSGeometry*> lines;
    TgeosData() = default;
    TgeosData(const TgeosData&) = delete;
    TgeosData& operator=(const TgeosData&) = delete;
    ~TgeosData() {
        for (GEOSGeometry* g : lines)
            GEOSGeom_destroy_r(h, g);
        GEOS_finish_r(h);
    }
    GEOSGeometry* line(const Txyvalues& xy) {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(h, static_cast<unsigned>(xy.size()), 2);
        for (size_t i = 0; i < xy.size(); ++i)
            GEOSCoordSeq_setXY_r(h, seq, static_cast<unsigned>(i), xy[i].x, xy[i].y);
        return lines.emplace_back(GEOSGeom_createLineString_r(h, seq));
    }
};

TgeosData& geos() {
    static TgeosData data;
    return data;
}

// Two walks of one size in both forms.
struct Tcase {
    Txyvalues a;
    Txyvalues b;
    GEOSGeometry* ga = nullptr;
    GEOSGeometry* gb = nullptr;
};

Tcase& caseFor(size_t n) {
    TgeosData& g = geos(); // made first, so that it outlives the cases
    static std::map<size_t, std::unique_ptr<Tcase>> cases;
    std::unique_ptr<Tcase>& c = cases[n];
    if (!c) {
        c = std::make_unique<Tcase>();
        TrandomSource rnd(n);
        c->a = randomWalk(rnd, n);
        c->b = randomWalk(rnd, n);
        c->ga = g.line(c->a);
        c->gb = g.line(c->b);
    }
    return *c;
}

enum class Tmethod { ours, unindexed, geos };

void run(benchmark::State& state, Tmethod method) {
    const auto n = static_cast<size_t>(state.range(0));
    Tcase& c = caseFor(n);
    TlineMan lm;
    TpolyIntersect& pi = *lm.polyIntersect;
    pi.useIndex = method != Tmethod::unindexed;
    const GEOSContextHandle_t h = geos().h;
    size_t crossings = 0;
    for (auto _ : state) {
        if (method == Tmethod::geos) {
            GEOSGeometry* cut = GEOSIntersection_r(h, c.ga, c.gb);
            crossings = static_cast<size_t>(GEOSGetNumGeometries_r(h, cut));
            GEOSGeom_destroy_r(h, cut);
        } else {
            pi.intersects(c.a, c.b);
            crossings = pi.results.size();
        }
        benchmark::ClobberMemory();
    }
    state.counters["crossings"] = static_cast<double>(crossings);
}

const char* methodName(Tmethod m) {
    switch (m) {
    case Tmethod::ours:
        return "ours";
    case Tmethod::unindexed:
        return "ours_unindexed";
    case Tmethod::geos:
        return "GEOSIntersection";
    }
    return "";
}

void registerAll() {
    for (const Tmethod m : {Tmethod::ours, Tmethod::unindexed, Tmethod::geos}) {
        auto* b = benchmark::RegisterBenchmark((std::string("walks/") + methodName(m)).c_str(),
                                               [m](benchmark::State& s) { run(s, m); });
        b->Arg(1000)->Arg(10000);
        if (m != Tmethod::unindexed)
            b->Arg(100000);
        b->Unit(benchmark::kMillisecond);
    }
}

// Each method's time per call and its ratio to ours (above 1: slower than ours), by size.
void printTable(const bench::Times& ms) {
    std::printf("\n%-10s %12s %16s %14s %14s %14s\n", "vertices", "ours ms", "unindexed ms",
                "unindexed/ours", "GEOS ms", "GEOS/ours");
    // name: walks/method/n
    const auto cases = bench::byCase(ms, [](const bench::NameParts& p) { return p.tail; });
    for (const auto& [n, t] : cases) {
        const double ours = t["ours"];
        const double plain = t["ours_unindexed"];
        const double g = t["GEOSIntersection"];
        std::printf("%-10s %12.3f %16.3f %14.2f %14.3f %14.2f\n", n.c_str(), ours, plain,
                    bench::ratio(plain, ours), g, bench::peerOverOurs(g, ours));
    }
}

} // namespace

int main(int argc, char** argv) {
    return bench::runProgram(argc, argv,
                             {.setUp =
                                  [](const std::string&) {
                                      qv::trig = new qv::Ttrig();
                                      qv::util = new qv::Tutil();
                                      registerAll();
                                      return true;
                                  },
                              .tearDown =
                                  [] {
                                      delete qv::util;
                                      qv::util = nullptr;
                                      delete qv::trig;
                                      qv::trig = nullptr;
                                  },
                              .table = printTable});
}
