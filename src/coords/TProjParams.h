#pragma once

#include <cstdint>
#include <string>

namespace qv {

// The projection parameter record that carries one coordinate system between objects: origin,
// false origin, standard parallels, scale, datum text, towgs84 text, projection code and EPSG
// code. It reads and writes the program's one-line definition strings: a type name with key=value
// fields ("Transverse Mercator,lat=49,long=-2,...") or "epsg," and an EPSG code. Numbers in them
// always use "." whatever the user's number format, so a saved string reads the same everywhere.
struct TProjParams {
    bool changed = false;
    bool isdefined = false;
    double reflatitude = 0;  // latitude of origin, degrees
    double reflongitude = 0; // central meridian, degrees
    double refeasting = 0;
    double refnorthing = 0;
    double parallelNorth = 0;
    double parallelSouth = 0;
    double scaling = 1.0;
    std::string datumName;
    std::string towgs84str;
    bool singleParallel = false;
    bool southPositive = false;
    int32_t projection = -1;
    int32_t epsgcode = -1;

    // A record set to the user's default projection (settings "default projection", the British
    // grid when unset).
    [[nodiscard]] static TProjParams create();

    // Copies the seven numbers, the datum text and both codes; the flags and towgs84 stay.
    void assign(const TProjParams& other);

    // The definition string of the record: "epsg," and the code when it has an EPSG code above
    // 0; otherwise the type name and the fields its code uses. Codes that only the EPSG table or
    // the world projections describe give an empty text, -1 gives "none".
    [[nodiscard]] std::string getdef() const;

    // Reads a definition string into the record. Empty: projection 0 and not defined. A type
    // name not known leaves the projection code; unknown keys are skipped; numbers that do not
    // read give 0. A type name clears the EPSG code (-1) so the record says what it was given.
    void setdef(const std::string& text);
};

} // namespace qv
