// The projection engines against PROJ: 1 000 000 points through the Transverse Mercator series
// (British National Grid parameters), the British National Grid from ETRS89 by OSTN15 (PROJ is
// given the grid by a Helmert shift from ETRS89 to OSGB36 and the Transverse Mercator: Debian
// ships no OSTN15 grid for it, so it does less work than ours), Lambert-93, the oblique
// stereographic projection of the Netherlands, Mercator with the WGS84 row's factor and web
// Mercator, forward and back, against proj_trans with the same definitions on the same points, one
// call per point as ours.
//
// Our engines take degrees; PROJ is given radians (its own angular unit), so the conversion to
// radians is counted on our side only. After the runs a table gives each method's time for the
// million points and PROJ's time over ours (above 1: ours is faster).

#include "coords/TLambertsConic.h"
#include "coords/Tdatums.h"
#include "coords/Tglobe.h"
#include "coords/TobliqueStereo.h"
#include "coords/Tostn15.h"
#include "coords/Ttm.h"
#include "support/BenchSupport.h"
#include "support/ProjPairs.h"

#include <benchmark/benchmark.h>
#include <proj.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

namespace bench = qv::bench;

// Each system keeps two vectors of this many Tpoints at 16 bytes each, so the data takes about 32
// MB a system and 192 MB for the six.
constexpr size_t pointCount = 1000000;
constexpr double degToRad = std::numbers::pi / 180;

// Which quantity a and b hold depends on the vector: longitude and latitude in degrees in
// Tdata::places, easting and northing in Tdata::grid.
struct Tpoint {
    double a = 0;
    double b = 0;
};

// One system: our engine both ways, PROJ's definition, and the area the points are drawn from.
struct Tsystem {
    const char* name;
    const char* proj;
    // Degrees, in the order west, south, east, north; systems() fills the struct by position, so
    // reordering the fields would silently change the areas.
    double west, south, east, north;
    // Takes longitude, latitude and gives x, y; reverse takes x, y and gives longitude, latitude.
    // A false result keeps the point out of the sum in run().
    std::function<bool(double, double, double&, double&)> forward;
    std::function<bool(double, double, double&, double&)> reverse;
};

// The engines, set to the same parameters as the PROJ strings in systems(); a change on one side
// needs the same change on the other. table must stay declared before lambert, which is given its
// address, because members are initialised in declaration order.
struct Tengines {
    qv::Tdatums table{""};
    qv::Ttm tm;
    qv::Tfrance lambert{&table};
    qv::TobliqueStereo stereo;
    qv::Tglobe mercator;
    qv::Tglobe web;
    qv::Tostn15 ostn;

    Tengines() {
        // The second argument is the semi-minor axis, worked out from the inverse flattening that
        // PROJ gets as +rf: 6377563.396 * (1 - 1 / 299.3249646) is about 6356256.909.
        tm.init(6377563.396, 6377563.396 * (1 - 1 / 299.3249646));
        tm.F0 = 0.9996012717;
        tm.setRefLat(49);
        tm.setRefLong(-2);
        tm.e0 = 400000;
        tm.n0 = -100000;
        qv::TProjParams p;
        p.reflatitude = 52.15616055555555;
        p.reflongitude = 5.38763888888889;
        p.scaling = 0.9999079;
        p.refeasting = 155000;
        p.refnorthing = 463000;
        stereo.setP(p);
        // Both globes point at the same datum row inside table and are set apart here only by
        // fcode.
        mercator.fdatum = table.wgs84;
        mercator.fcode = 64;
        web.fdatum = table.wgs84;
        web.fcode = 69;
    }
};

Tengines& engines() {
    // Made on the first call and kept until the program ends, so the conversions stored in
    // systems() can go on referring to it.
    static Tengines e;
    return e;
}

std::vector<Tsystem>& systems() {
    // Built once. A system's position here is the index that dataFor(), run() and systemNames()
    // share. The lambdas capture e by reference, which binds to the static object behind it, so
    // they stay valid after this initialiser returns.
    static std::vector<Tsystem> all = [] {
        Tengines& e = engines();
        std::vector<Tsystem> s;
        s.push_back({"tm",
                     "+proj=tmerc +lat_0=49 +lon_0=-2 +k_0=0.9996012717 +x_0=400000 +y_0=-100000 "
                     "+a=6377563.396 +rf=299.3249646",
                     -8, 49.5, 2, 61,
                     [&e](double lon, double lat, double& x, double& y) {
                         return e.tm.getXY(lon, lat, x, y);
                     },
                     [&e](double x, double y, double& lon, double& lat) {
                         return e.tm.getLL(x, y, lon, lat);
                     }});
        // The Helmert parameters lead from OSGB36 to ETRS89, hence +inv. The push and pop of v_3
        // save the height before the geocentric steps and restore it after them, so the height
        // change of the datum shift does not reach the result.
        s.push_back({"ostn15",
                     "+proj=pipeline +step +proj=push +v_3 +step +proj=cart +ellps=GRS80 "
                     "+step +inv +proj=helmert +x=446.448 +y=-125.157 +z=542.06 +rx=0.15 "
                     "+ry=0.247 +rz=0.842 +s=-20.489 +convention=position_vector +step +inv "
                     "+proj=cart +ellps=airy +step +proj=pop +v_3 +step +proj=tmerc +lat_0=49 "
                     "+lon_0=-2 +k=0.9996012717 +x_0=400000 +y_0=-100000 +ellps=airy",
                     -6, 50, 1.5, 58.5,
                     [&e](double lon, double lat, double& x, double& y) {
                         return e.ostn.getXY(lon, lat, x, y);
                     },
                     [&e](double x, double y, double& lon, double& lat) {
                         return e.ostn.getLL(x, y, lon, lat);
                     }});
        s.push_back({"lcc",
                     "+proj=lcc +lat_1=44 +lat_2=49 +lat_0=46.5 +lon_0=3 +x_0=700000 "
                     "+y_0=6600000 +ellps=GRS80",
                     -5, 41, 10, 51.5,
                     [&e](double lon, double lat, double& x, double& y) {
                         return e.lambert.getXY(e.lambert.rgf93, lon, lat, x, y);
                     },
                     [&e](double x, double y, double& lon, double& lat) {
                         return e.lambert.getLL(e.lambert.rgf93, x, y, lon, lat);
                     }});
        s.push_back({"stere",
                     "+proj=stere +lat_0=52.15616055555555 +lon_0=5.38763888888889 "
                     "+k_0=0.9999079 +x_0=155000 +y_0=463000 +a=6377397.155 +rf=299.15281",
                     3, 50.5, 7.5, 54,
                     [&e](double lon, double lat, double& x, double& y) {
                         return e.stereo.getXY(lon, lat, x, y);
                     },
                     [&e](double x, double y, double& lon, double& lat) {
                         return e.stereo.getLL(x, y, lon, lat);
                     }});
        // The latitudes stop short of the poles, where the Mercator northing grows without limit.
        s.push_back({"merc", "+proj=merc +ellps=WGS84 +k_0=0.9996", -180, -80, 180, 80,
                     [&e](double lon, double lat, double& x, double& y) {
                         return e.mercator.getXY(lon, lat, x, y);
                     },
                     [&e](double x, double y, double& lon, double& lat) {
                         return e.mercator.getLL(x, y, lon, lat);
                     }});
        s.push_back({"webmerc", "+proj=webmerc +ellps=WGS84", -180, -85, 180, 85,
                     [&e](double lon, double lat, double& x, double& y) {
                         return e.web.getXY(lon, lat, x, y);
                     },
                     [&e](double x, double y, double& lon, double& lat) {
                         return e.web.getLL(x, y, lon, lat);
                     }});
        return s;
    }();
    return all;
}

// The points of a system: places in degrees and their grid points (by our forward).
struct Tdata {
    std::vector<Tpoint> places;
    std::vector<Tpoint> grid;
    PJ* pj = nullptr;
};

PJ_CONTEXT* context() {
    static PJ_CONTEXT* c = proj_context_create();
    return c;
}

// Makes a system's points and PROJ object on the first request and returns the same ones
// afterwards, so both methods and both directions work on identical input.
Tdata& dataFor(size_t system) {
    static std::vector<std::unique_ptr<Tdata>> all(systems().size());
    std::unique_ptr<Tdata>& d = all[system];
    if (!d) {
        d = std::make_unique<Tdata>();
        const Tsystem& s = systems()[system];
        bench::XorShift rnd;
        // A 64-bit draw shifted by 11 leaves 53 bits, as many as a double holds exactly; times
        // 2^-53 that lies in [0, 1). A draw of 2^63 gives 0.5, which for "tm" is longitude -8 + 10
        // * 0.5 = -3.
        const auto unit = [&rnd] { return static_cast<double>(rnd() >> 11) * 0x1.0p-53; };
        d->places.reserve(pointCount);
        d->grid.reserve(pointCount);
        for (size_t i = 0; i < pointCount; ++i) {
            const Tpoint p{s.west + (s.east - s.west) * unit(),
                           s.south + (s.north - s.south) * unit()};
            // The point is stored whatever forward returns, so places[i] and grid[i] stay a pair
            // and both vectors hold pointCount entries, which the PROJ loop in run() relies on.
            Tpoint g;
            (void)s.forward(p.a, p.b, g.a, g.b);
            d->places.push_back(p);
            d->grid.push_back(g);
        }
        // Null if PROJ rejects the definition; run() tests for that before using it.
        d->pj = proj_create(context(), s.proj);
    }
    return *d;
}

enum class Tmethod { ours, proj };

// Times one direction of one system by one method. The reverse runs start from the grid points our
// own forward made, for PROJ too. The sums only keep the results in use: on the way back ours adds
// degrees and PROJ's radians, so they are not comparable.
void run(benchmark::State& state, size_t system, bool forward, Tmethod method) {
    const Tsystem& s = systems()[system];
    Tdata& d = dataFor(system);
    // Only the PROJ run is skipped; our engine needs no PJ and is still timed.
    if (method == Tmethod::proj && !d.pj) {
        state.SkipWithError("PROJ cannot make the definition");
        return;
    }
    double sum = 0;
    for (auto _ : state) {
        sum = 0;
        if (method == Tmethod::ours) {
            const std::vector<Tpoint>& in = forward ? d.places : d.grid;
            // Picked once, outside the point loop, so that loop holds just the call through
            // std::function and the sum.
            const auto& convert = forward ? s.forward : s.reverse;
            for (const Tpoint& p : in) {
                double u = 0, v = 0;
                if (convert(p.a, p.b, u, v))
                    sum += u + v;
            }
        } else {
            const PJ_DIRECTION dir = forward ? PJ_FWD : PJ_INV;
            for (size_t i = 0; i < pointCount; ++i) {
                PJ_COORD c;
                // The scaling to radians is inside the timed loop, so PROJ's forward time includes
                // it: longitude -2 goes in as about -0.0349. Grid coordinates are passed unscaled.
                if (forward)
                    c = proj_coord(d.places[i].a * degToRad, d.places[i].b * degToRad, 0, 0);
                else
                    c = proj_coord(d.grid[i].a, d.grid[i].b, 0, 0);
                const PJ_COORD r = proj_trans(d.pj, dir, c);
                sum += r.v[0] + r.v[1];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["points"] = static_cast<double>(pointCount);
}

// Keeps the order of systems(), since the index handed back by registerProjPairs is used to look
// the system up again.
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
                                      // Makes all the points before any run starts; otherwise the
                                      // first run of each system would make them ahead of its
                                      // timed loop.
                                      for (size_t i = 0; i < systems().size(); ++i)
                                          (void)dataFor(i);
                                      registerAll();
                                      return true;
                                  },
                              .table = printTable});
}
