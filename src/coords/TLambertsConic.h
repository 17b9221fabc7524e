#pragma once

#include "coords/TmapProjection.h"

#include <cstdint>

namespace qv {

class Tdatum;
class Tdatums;

// Lambert conformal conic with two standard parallels on the ellipsoid of a datum, scaled by the
// datum's `sfactor`. Angles in and out are decimal degrees (kept in radians), grid values metres.
//
// Two equal standard parallels (as MapInfo writes a one-parallel system) are taken as the one
// parallel and that parallel minus 0.00001 degrees. Both conversions answer false, with the
// outputs as they were, for a result that is not finite, for the pole the cone opens away from,
// and for an engine without a datum.
class TLambertsConic : public TmapProjection {
public:
    QV_CLASS_NAMES(TLambertsConic, "r_LL")

    double reflong = 0;
    double reflat = 0;
    double parallel2 = 0; // northern standard parallel
    double parallel1 = 0; // southern standard parallel
    double refeasting = 0;
    double refnorthing = 0;

    void setreflong(double value);
    void setreflat(double value);
    void setps(double value);
    void setpn(double value);

    // With the engine's own datum.
    [[nodiscard]] bool getXY(double lon, double lat, double& x, double& y);
    [[nodiscard]] bool getLL(double x, double y, double& lon, double& lat);
    // With a given datum (its ellipsoid and scale factor).
    [[nodiscard]] bool getXY(const Tdatum* d, double lon, double lat, double& x, double& y);
    [[nodiscard]] bool getLL(const Tdatum* d, double x, double y, double& lon, double& lat);

private:
    // The cone's constants for an ellipsoid and the current parallels and origin; recomputed
    // only when one of them changed.
    struct Tcone {
        double a = 0, e2 = 0, e = 0, k = 0;
        double p1 = 0, p2 = 0, p0 = 0;
        double n = 0, F = 0, rho0 = 0;
        bool valid = false;
    };
    [[nodiscard]] const Tcone* cone(const Tdatum* d);
    Tcone cone_;
};

// The French Lambert-93 grid (zone 0) and the nine conic zones CC42 to CC50 on RGF93. Making one
// sets the RGF93 row's scale factor to 1, for every user of that row.
class Tfrance : public TLambertsConic {
public:
    QV_CLASS_NAMES(Tfrance, "r_LL")

    explicit Tfrance(Tdatums* table);

    int32_t fzone = 0;
    // The table's row "RGF93: France".
    Tdatum* rgf93 = nullptr;

    [[nodiscard]] int32_t zone() const { return fzone; }
    // 0 for Lambert-93; any other value is held to 42..50.
    void setZone(int32_t value);
};

} // namespace qv
