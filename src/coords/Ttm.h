#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>

namespace qv {

class Tdatum;

// One Transverse Mercator projection with free ellipsoid, scale, origin and false origin, by the
// Ordnance Survey's series: the meridional arc M with the third flattening n, the radii of
// curvature nu (prime vertical) and rho (meridian) with eta^2 = nu/rho - 1, the terms I to VI
// forward and VII to XIIA backward. Angles in and out are decimal degrees, grid values metres;
// the point is already on the engine's datum.
//
// Both conversions answer false for a result that is not finite (a pole, not-a-number input) and
// then leave the outputs as the caller had them; otherwise they answer whether the longitude lies
// within `zonewidth` degrees of the central meridian (the point is converted either way).
class Ttm : public TqvObject {
public:
    QV_CLASS_NAMES(Ttm, "r_LL")

    Ttm() = default;

    double lat0 = 0;  // latitude of origin, radians
    double long0 = 0; // central meridian, radians
    double e0 = 0;    // false easting
    double n0 = 0;    // false northing
    double flat0 = 0; // latitude of origin, degrees
    double flong0 = 0;
    double a = 0;
    double b = 0;
    double F0 = 0; // scale factor on the central meridian
    double n = 0;  // (a - b) / (a + b)
    double v = 0;  // inverse flattening of a built-in ellipsoid
    double p = 0;
    double n2 = 0;
    double e2 = 0; // 1 - (b/a)^2
    Tdatum* fdatum = nullptr;
    // The grid is south-orientated: x is a westing and y a southing.
    bool southPositive = false;
    // Half-width in degrees of the band on each side of the central meridian.
    double zonewidth = 6.0;

    [[nodiscard]] double RefEasting() const { return e0; }
    [[nodiscard]] double RefNorthing() const { return n0; }
    [[nodiscard]] double RefLatitude() const { return flat0; }
    [[nodiscard]] double RefLongitude() const { return flong0; }
    [[nodiscard]] double scalefactor() const { return F0; }
    [[nodiscard]] Tdatum* datum() const { return fdatum; }

    // Stores the datum and takes its axes.
    void setDatum(Tdatum* value);
    void init(double semiMajor, double semiMinor);
    void setRefLat(double value);
    void setRefLong(double value);

    // base raised to a whole power by repeated multiplication; a power of 1 or less gives base.
    [[nodiscard]] static double rp(int32_t power, double base);
    // The meridional arc from the latitude of origin, scaled by F0 (lat in radians).
    [[nodiscard]] long double getM(double lat) const;
    // rho, nu and eta^2 at a latitude in radians.
    void getPvn2(double lat, double& rho, double& nu, double& eta2) const;

    [[nodiscard]] bool getXY(double lon, double lat, double& x, double& y) const;
    // The point whose getXY is (x, y), within a millimetre to 3 degrees from the central
    // meridian and 2 cm to 6: the reverse series, then Newton steps on the forward series.
    // Also false for an engine without an ellipsoid and scale, and when the latitude has not
    // settled within 10 passes.
    [[nodiscard]] bool getLL(double x, double y, double& lon, double& lat);
    // The Ordnance Survey's reverse alone, its arc settled to `tolerance` metres: the national
    // grids' transformations, defined on that method, ask for 0.01 mm.
    [[nodiscard]] bool getLLWithin(double x, double y, double& lon, double& lat, double tolerance);

    // The passes the last getLL made to find the latitude from the arc.
    [[nodiscard]] int32_t lastPasses() const { return passes_; }

protected:
    [[nodiscard]] bool inBand(double lon) const;
    // getPvn2 from the sine of the latitude.
    void radii(double sinLat, double& rho, double& nu, double& eta2) const;
    // getM from the sines and cosines of the latitude and of the latitude of origin.
    [[nodiscard]] long double arc(double lat, double sinLat, double cosLat, double sin0,
                                  double cos0) const;
    // The sine and cosine of lat0, worked out again only when lat0 has changed (it is a field an
    // owner may write directly).
    void originSinCos(double& sin0, double& cos0) const;

private:
    // The grid position (unturned) of a latitude and a longitude from the central meridian, in
    // radians, by the forward series.
    void grid(double phi, double dl, double& xx, double& yy) const;
    // Moves a latitude and longitude from the central meridian (radians) to the point whose
    // grid position is (x, y).
    void refine(double x, double y, double& phi, double& dl) const;
    [[nodiscard]] bool reverse(double x, double y, double& lon, double& lat, double tolerance,
                               bool toForward);

    int32_t passes_ = 0;
    mutable double cachedLat0_ = 0;
    mutable double sinLat0_ = 0;
    mutable double cosLat0_ = 1;
};

// The Universal Transverse Mercator zones on WGS84. A new engine is zone 30, north.
class TuTM : public Ttm {
public:
    QV_CLASS_NAMES(TuTM, "r_LL")

    TuTM();

    bool fsouth = false;
    int32_t fzone = 0;

    [[nodiscard]] bool south() const { return fsouth; }
    [[nodiscard]] int32_t zone() const { return fzone; }
    // The southern hemisphere's false northing of 10000000 m, or 0.
    void setSouth(bool value);
    // Central meridian 6 z - 183.
    void setZone(int32_t z);
};

// The Australian national grid zones: the 1994 grid on GRS 80 or the 1984 grid on the
// Australian National ellipsoid. A new engine is zone 54 of the 1994 grid.
class Taus : public Ttm {
public:
    QV_CLASS_NAMES(Taus, "r_LL")

    Taus();

    int32_t fzone = 0;
    bool f94 = false;

    [[nodiscard]] int32_t zone() const { return fzone; }
    [[nodiscard]] bool is94() const { return f94; }
    // Switches the ellipsoid; zone and central meridian stay.
    void set94(bool value);
    // Central meridian (z - 47) 6 + 99, the meridian of UTM zone z.
    void setZone(int32_t z);
};

} // namespace qv
