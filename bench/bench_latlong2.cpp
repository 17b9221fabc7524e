// The converter every layer holds (TlatLong2) against PROJ's proj_trans: 1 000 000 points from
// WGS84 to the British National Grid and back, and the same for an EPSG table system (29903, the
// Irish Grid: Transverse Mercator on the Airy Modified ellipsoid with the table's seven-parameter
// shift). One call per point on both sides.
//
// PROJ is given the British grid by a Helmert shift from ETRS89 to OSGB36 and the Transverse
// Mercator, since Debian ships no OSTN15 grid for it: it does less work than ours, which moves
// each point by the OSTN15 shifts. The Irish Grid is given to PROJ with the same seven parameters
// the table holds. Ours takes degrees; PROJ is given radians (its own angular unit), so the
// conversion to radians is counted on our side only. After the runs a table gives each system's
// time for the million points and PROJ's time over ours (above 1: ours is faster).
//
// The EPSG table is the one the build makes, read as the program reads it from its folder.

#include "coords/Tepsg2.h"
#include "coords/TlatLong2.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "support/BenchSupport.h"
#include "support/ProjPairs.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace bench = qv::bench;

constexpr size_t pointCount = 1000000;
constexpr double degToRad = std::numbers::pi / 180;

struct Tpoint {
    double a = 0;
    double b = 0;
};

struct Tsystem {
    const char* name;
    int32_t epsg; // 0: the British grid by its projection code
    double west, south, east, north;
    std::unique_ptr<qv::TlatLong2> ll;
    PJ* pj = nullptr;
    std::vector<Tpoint> places;
    std::vector<Tpoint> grid;
};

PJ_CONTEXT* context() {
    static PJ_CONTEXT* c = proj_context_create();
    return c;
}

// The Helmert step of a towgs84 text (position-vector rotations in arc-seconds, ppm).
std::string helmert(const std::string& towgs84) {
    std::vector<std::string> v;
    std::stringstream in(towgs84);
    for (std::string f; std::getline(in, f, ',');)
        v.push_back(f);
    v.resize(7, "0");
    return "+proj=helmert +x=" + v[0] + " +y=" + v[1] + " +z=" + v[2] + " +rx=" + v[3] +
           " +ry=" + v[4] + " +rz=" + v[5] + " +s=" + v[6] + " +convention=position_vector";
}

// The towgs84 line of a table row; empty when the row has none.
std::string rowTowgs84(int32_t code) {
    qv::Tepsg2 table;
    qv::TepsgRow row;
    if (!table.row(code, row))
        return {};
    std::istringstream lines(row.params);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("towgs84=", 0) == 0)
            return line.substr(8);
    return {};
}

std::vector<Tsystem>& systems() {
    static std::vector<Tsystem> all = [] {
        std::vector<Tsystem> s;
        s.push_back({"bng27700", 0, -6, 50, 1.5, 58.5, nullptr, nullptr, {}, {}});
        s.back().pj = proj_create(
            context(), "+proj=pipeline +step +proj=push +v_3 +step +proj=cart +ellps=GRS80 "
                       "+step +inv +proj=helmert +x=446.448 +y=-125.157 +z=542.06 +rx=0.15 "
                       "+ry=0.247 +rz=0.842 +s=-20.489 +convention=position_vector +step +inv "
                       "+proj=cart +ellps=airy +step +proj=pop +v_3 +step +proj=tmerc +lat_0=49 "
                       "+lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +ellps=airy");
        s.push_back({"epsg29903", 29903, -10, 51.5, -6, 55.3, nullptr, nullptr, {}, {}});
        const std::string towgs84 = rowTowgs84(29903);
        if (!towgs84.empty()) {
            const std::string pipeline =
                "+proj=pipeline +step +proj=push +v_3 +step +proj=cart +ellps=WGS84 +step +inv " +
                helmert(towgs84) +
                " +step +inv +proj=cart +a=6377340.189 +rf=299.3249646 +step +proj=pop +v_3 "
                "+step +proj=tmerc +lat_0=53.5 +lon_0=-8 +k=1.000035 +x_0=200000 +y_0=250000 "
                "+a=6377340.189 +rf=299.3249646";
            s.back().pj = proj_create(context(), pipeline.c_str());
        }
        for (Tsystem& sys : s) {
            sys.ll = std::make_unique<qv::TlatLong2>();
            if (sys.epsg > 0)
                sys.ll->setEpsg(sys.epsg);
            bench::XorShift rnd;
            const auto unit = [&rnd] { return static_cast<double>(rnd() >> 11) * 0x1.0p-53; };
            sys.places.reserve(pointCount);
            sys.grid.reserve(pointCount);
            for (size_t i = 0; i < pointCount; ++i) {
                const Tpoint p{sys.west + (sys.east - sys.west) * unit(),
                               sys.south + (sys.north - sys.south) * unit()};
                Tpoint g;
                (void)sys.ll->getXY(p.a, p.b, g.a, g.b);
                sys.places.push_back(p);
                sys.grid.push_back(g);
            }
        }
        return s;
    }();
    return all;
}

enum class Tmethod { ours, proj };

void run(benchmark::State& state, size_t system, bool forward, Tmethod method) {
    Tsystem& s = systems()[system];
    if (method == Tmethod::proj && !s.pj) {
        state.SkipWithError("PROJ cannot make the definition");
        return;
    }
    if (method == Tmethod::ours && !s.ll->usable()) {
        state.SkipWithError("the EPSG table has no such system beside the program");
        return;
    }
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        if (method == Tmethod::ours) {
            if (forward) {
                for (const Tpoint& p : s.places) {
                    double u = 0, v = 0;
                    if (s.ll->getXY(p.a, p.b, u, v))
                        sum += u + v;
                }
            } else {
                for (const Tpoint& p : s.grid) {
                    double u = 0, v = 0;
                    if (s.ll->getLL(u, v, p.a, p.b))
                        sum += u + v;
                }
            }
        } else {
            const PJ_DIRECTION dir = forward ? PJ_FWD : PJ_INV;
            for (size_t i = 0; i < pointCount; ++i) {
                PJ_COORD c;
                if (forward)
                    c = proj_coord(s.places[i].a * degToRad, s.places[i].b * degToRad, 0, 0);
                else
                    c = proj_coord(s.grid[i].a, s.grid[i].b, 0, 0);
                const PJ_COORD r = proj_trans(s.pj, dir, c);
                sum += r.v[0] + r.v[1];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["points"] = static_cast<double>(pointCount);
}

std::vector<std::string> systemNames() {
    std::vector<std::string> names;
    for (const Tsystem& s : systems())
        names.emplace_back(s.name);
    return names;
}

void registerAll() {
    bench::registerProjPairs(systemNames(),
                             [](benchmark::State& st, size_t i, bool forward, bool ours) {
                                 run(st, i, forward, ours ? Tmethod::ours : Tmethod::proj);
                             });
}

void printTable(const bench::Times& ms) {
    bench::printProjTable(systemNames(), ms);
}

} // namespace

int main(int argc, char** argv) {
    return bench::runProgram(argc, argv,
                             {.setUp =
                                  [](const std::string&) {
                                      // The program folder is where the build put the EPSG table.
                                      if (!qv::os)
                                          qv::os = new qv::Tos();
                                      qv::os->fbasedir = QV_EPSG_DIR;
                                      (void)systems();
                                      registerAll();
                                      return true;
                                  },
                              .table = printTable});
}
