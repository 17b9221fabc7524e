#pragma once

#include "coords/Ttm.h"
#include "coords/TtoWGS84.h"
#include "foundation/TqvObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// The national grids of Great Britain and Ireland from latitude and longitude on ETRS89 (taken
// as WGS84) and back.
//
// British National Grid: the Ordnance Survey's OSTN15 transformation. The point is projected
// with the National Grid's Transverse Mercator on GRS 80 (a "pseudo grid" point), then moved by
// the easting and northing shifts that OSTN15 gives at the corners of its 1 km cell, weighted
// bilinearly. The shifts are two tables of 701 x 1251 little-endian unsigned 16-bit values (one
// for each kilometre node from (0, 0) to (700 km, 1250 km), row by row from the south), read in
// millimetres above the offset that each file's name carries. The reverse finds the pseudo grid
// point by repeating the lookup until the shift settles (at most 20 passes, 0.1 mm).
//
// Irish Transverse Mercator is its Transverse Mercator on GRS 80; the Irish Grid is a
// seven-parameter shift to TM75 and its Transverse Mercator on the Airy Modified ellipsoid (about
// a metre, where the official polynomial transformation is a few centimetres). Both answer false
// outside Ireland's area of use.
//
// Every conversion answers false for a point it cannot convert (outside the grid, data not
// loaded, not-a-number input) and then leaves its outputs as the caller had them. Heights are not
// converted.
class Tostn15 : public TqvObject {
public:
    QV_CLASS_NAMES(Tostn15, "r_LL")

    // Reads the shift tables from the folders of searchFolders for the program folder.
    Tostn15();
    // Reads them from `folder` (ending in "/") only.
    explicit Tostn15(const std::string& folder);
    // Reads them from the first folder that holds both in full.
    explicit Tostn15(const std::vector<std::string>& folders);

    // Both shift tables were read in full.
    [[nodiscard]] bool valid() const { return fvalid; }
    // The folder the tables were read from; empty when they were not.
    [[nodiscard]] const std::string& folder() const { return folder_; }

    [[nodiscard]] bool getXY(double lon, double lat, double& x, double& y) const;
    [[nodiscard]] bool getLL(double x, double y, double& lon, double& lat) const;
    // The Northern Ireland flag changes nothing: one transformation serves the island.
    [[nodiscard]] bool getIrishXY(double lon, double lat, bool isNI, double& x, double& y) const;
    [[nodiscard]] bool getIrishLL(double x, double y, bool isNI, double& lon, double& lat) const;
    [[nodiscard]] bool getIrishTmXY(double lon, double lat, bool isNI, double& x, double& y) const;
    [[nodiscard]] bool getIrishTmLL(double x, double y, bool isNI, double& lon, double& lat) const;

    // A coarse test for Great Britain: -8 < lon < 2 and 49 < lat < 61.
    [[nodiscard]] static bool BroadlyInRange(double lon, double lat);
    // Degrees clockwise from grid north to true north at a British National Grid point (positive
    // when true north lies east of grid north).
    [[nodiscard]] double TrueNorthBearing(double x, double y) const;

    // The OSTN15 shift at a pseudo grid point; false outside the grid or without data.
    [[nodiscard]] bool shiftAt(double e, double n, double& dx, double& dy) const;

    // Where the tables are looked for, in order: "OSTN15/" under the program folder, then the
    // folder where the system's package installs them (a copy beside the program that is
    // missing or short does not stop the package's from serving).
    [[nodiscard]] static std::vector<std::string> searchFolders(const std::string& programFolder);

    // The table's extent: nodes every kilometre from 0 to these, inclusive.
    static constexpr int32_t eastNodes = 701;
    static constexpr int32_t northNodes = 1251;

private:
    void setEngines();
    bool load(const std::string& folder);
    [[nodiscard]] bool inIreland(double lon, double lat) const;

    bool fvalid = false;
    std::string folder_;
    std::vector<uint16_t> east_;
    std::vector<uint16_t> north_;
    // The engines' reverse keeps a pass counter, hence mutable; main thread only.
    mutable Ttm pseudo_; // the National Grid on GRS 80
    mutable Ttm itm_;
    mutable Ttm irish_; // the Irish Grid on Airy Modified
    TtoWGS84 tm75_;     // TM75 to WGS84
};

// The one OSTN15 binding, made on first use by getOstn and freed by freeOstn.
extern Tostn15* ostn;
[[nodiscard]] Tostn15& getOstn();
void freeOstn();

} // namespace qv
