#pragma once

#include "platform/base/TObject.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// The parameters of one datum: its ellipsoid and its shift to WGS84.
struct TdatumParam {
    double a = 0;  // semi-major axis, metres
    double b = 0;  // semi-minor axis, metres
    double e2 = 0; // first eccentricity squared, (a^2 - b^2) / a^2
    double n = 0;  // third flattening, (a - b) / (a + b)
    double dx = 0; // translation from this datum to WGS84, metres
    double dy = 0;
    double dz = 0;
    double da = 0; // WGS84 semi-major axis minus this datum's, metres
    double df = 0; // WGS84 flattening minus this datum's (the true difference)
    double rx = 0; // rotations about X, Y, Z (position-vector sense), radians
    double ry = 0;
    double rz = 0;
    // Scale difference: parts per million in a Tdatum, a plain factor in a TtoWGS84.
    double ppm = 0;
    // 0: three-parameter shift by the Molodensky formulas; 1: seven-parameter transformation.
    uint8_t transform = 0;

    // Sets a and b = a (1 - 1/inverseFlattening) and derives e2 and n.
    void setEllipsoid(double semiMajor, double inverseFlattening);
};

// One datum of the table: its ellipsoid and shift, the scale factor that projections on it apply,
// and its MapInfo datum number.
class Tdatum : public plat::TObject {
public:
    QV_CLASS_NAMES(Tdatum, "r_LL")

    double sfactor = 0;
    TdatumParam param;
    // `param` with both axes times `sfactor` (the Mercator engine reads it).
    TdatumParam scaled;
    int32_t mifcode = 0;

    [[nodiscard]] double scalingfactor() const { return sfactor; }
    // Sets the factor and recomputes `scaled`; the same factor again changes nothing.
    void setfactor(double value);
};

// The program's datum table (global `datumMan`): built-in ellipsoids and datums with their
// three-parameter shifts to WGS84, extended from "custom ellipsoids.txt" and "custom datums.txt"
// of the configuration folder. It converts latitude, longitude and height between any two of its
// datums through WGS84: by the standard Molodensky formulas, or for a seven-parameter datum by a
// Helmert transformation of earth-centred coordinates (rotations in the position-vector sense).
//
// Row texts: an ellipsoid row is "name=a,inverse flattening"; a datum row is "key=ellipsoid,
// df x 10^4, dx, dy, dz, da[, ppm, rx, ry, rz]" with rotations in arc-seconds and ppm in parts
// per million. The key is everything before the first "=".
class Tdatums : public plat::TObject {
public:
    QV_CLASS_NAMES(Tdatums, "r_LL")

    // Builds the table, reading the custom files from the services object's configuration
    // folder (none without a services object).
    Tdatums();
    // The same with the custom files of `configFolder` (ending in "/"; empty for none).
    explicit Tdatums(const std::string& configFolder);
    ~Tdatums() override;
    Tdatums(const Tdatums&) = delete;
    Tdatums& operator=(const Tdatums&) = delete;

    int32_t index = 0;
    plat::TStringList ellipsoids;
    // Datum rows "key=value"; each item's object is its Tdatum, owned by the table.
    plat::TStringList datums;
    // The row keyed "WGS84: Global".
    Tdatum* wgs84 = nullptr;
    // A datum outside the list, given a free ellipsoid by setDefault.
    std::unique_ptr<Tdatum> fdefault;

    // The datum of row i, or nullptr.
    [[nodiscard]] Tdatum* datum(int i) const;
    // The row keyed so (letter case of A-Z ignored), or nullptr.
    [[nodiscard]] Tdatum* find(std::string_view key) const;
    // The first row carrying the MapInfo datum number, or nullptr.
    [[nodiscard]] Tdatum* findMif(int32_t mifcode) const;
    // The key of a row of the table; empty for a datum that is not one.
    [[nodiscard]] std::string keyOf(const Tdatum* d) const;

    // Moves a point (radians, height in metres above the ellipsoid) from the source datum to the
    // target datum through WGS84. A result that is not finite leaves the point as it was and
    // answers false.
    bool transform(const Tdatum& source, const Tdatum& target, double& lon, double& lat,
                   double& altitude) const;
    // The same in decimal degrees with the height taken as 0 and dropped.
    bool transformdegrees(const Tdatum& source, const Tdatum& target, double& lon,
                          double& lat) const;
    // Reads a datum row's value part (the text after the key and "=") into the record. False,
    // with the record's axes untouched, when the ellipsoid named is not in the table.
    bool loaddatum(TdatumParam& datum, const std::string& def) const;
    // Gives `fdefault` the ellipsoid of semi-major axis a and inverse flattening f, scale 1.
    void setDefault(double a, double f);

private:
    void build(const std::string& configFolder);
    std::vector<std::unique_ptr<Tdatum>> owned_;
};

// The one datum table, made on first use by getDatumMan and freed by freeDatumMan.
extern Tdatums* datumMan;
[[nodiscard]] Tdatums& getDatumMan();
void freeDatumMan();

} // namespace qv
