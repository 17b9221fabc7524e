#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::r_fileSystem {

// The coordinate system a data file names for its coordinates: a shapefile's projection file, a
// GeoPackage table's spatial reference, GeoJSON's own rule (WGS 84 unless an older file's "crs"
// member names another system).
struct TfileSystem {
    enum class Kind { unknown, geographic, projected };
    Kind kind = Kind::unknown;
    // The EPSG code the file names; 0 when it names none.
    int32_t epsg = 0;
    // The system's name as the file (or, for a bare code, the EPSG table) gives it.
    std::string name;
    // A Transverse Mercator system with the British National Grid's parameters.
    bool britishGrid = false;

    // The name with its EPSG code, for messages: "GCS_WGS_1984 (EPSG:4326)".
    [[nodiscard]] std::string describe() const;
};

// A system from its WKT text (WKT 1, the ESRI dialect of projection files, or WKT 2): its kind
// from the outermost keyword, its name, its top-level EPSG authority and, for a projected
// system, whether its parameters are the British National Grid's. Text that is no WKT gives an
// unknown system.
[[nodiscard]] TfileSystem ofWkt(std::string_view wkt);
// The system of the ".prj" beside a shapefile; unknown without one.
[[nodiscard]] TfileSystem ofShapefile(const std::string& shpName);
// The system of a GeoPackage feature table (the first table when none is named), from its
// spatial reference row; unknown for a file that cannot be read or names no usable system.
[[nodiscard]] TfileSystem ofGeoPackage(const std::string& file, const std::string& table);
// A system named only by its EPSG code: its kind and name from the EPSG table (unknown for a
// code the table does not hold).
[[nodiscard]] TfileSystem ofEpsg(int32_t code);
// A GeoJSON file's system: WGS 84 in longitude and latitude, unless the file begins with a
// "crs" member naming an EPSG code (as files of the 2008 form may).
[[nodiscard]] TfileSystem ofGeoJson(const std::string& file);

// Whether the system certainly differs from a project's, given its projection code and EPSG
// code: false when either cannot be told (an unknown file system, an undefined grid, a projected
// system named by neither code nor the British grid's parameters).
[[nodiscard]] bool differs(const TfileSystem& system, int32_t projType, int32_t epsg);

} // namespace qv::r_fileSystem
