#pragma once

#include "objects/TlatLongConverter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Projection codes: 0 British National Grid, 1 to 60 UTM north, 61 custom Transverse Mercator,
// 62 Lambert conformal conic, 66 Irish National Grid, 67 Irish Transverse Mercator, 69 web
// Mercator, 70 Netherlands RD New, 99 unspecified grid, 101 latitude and longitude on WGS84, 201
// to 260 UTM south, 500 French Lambert 93, 542 to 550 the French conic zones CC42 to CC50, 10000
// any other EPSG system (its EPSG code beside it), -1 none.

// The display name of a projection as project files store it. A projection with a name of its
// own (0, 66, 67, 69, 70, 99, 101, 500, 542 to 550) gives that name; any other is named by its
// EPSG code: the name of the projection that code stands for (27700 the British grid, 4326
// latitude and longitude...), else "EPSG:" and the code. Without an EPSG code, UTM zones and the
// custom projections give their family's name and the rest "none". projCode reads every text
// this gives back to the same codes.
[[nodiscard]] std::string projString(int32_t projection, int32_t epsg);

// The projections offered by name, in the table's order: each named projection once, by the name
// projString gives it ("none" left out).
struct TprojName {
    int32_t code = 0;
    int32_t epsg = 0;
    std::string name;
};
[[nodiscard]] std::vector<TprojName> projNames();

// The EPSG code of a projection code (the given EPSG code for 10000, 0 for none).
[[nodiscard]] int32_t projEpsg(int32_t projection, int32_t epsg);

// Sets the projection and EPSG codes from a projection name: the names projString gives, "UK
// National Grid", "British National Grid", "France RGF93", the names earlier versions saved
// ("latitude and longitude", "web Mercator", "Lambert 93", "RGF93 / Lambert-93", "RGF93 / CC42"
// to "CC50", "UTM zone 30 north"...), or a text holding "EPSG" or "CRS" followed by a code, which
// gives 10000 and that code. Names are compared ignoring letter case and surrounding blanks. A
// text that names nothing changes neither code and answers false.
bool projCode(const std::string& text, int32_t& projection, int32_t& epsg);

// The projection code an EPSG code stands for when the project reads "EPSG:n": 2154 gives 500,
// 2157 67, 3857 69, 3942 to 3950 542 to 550, 4326 101, 27700 0, 28992 70, 29902 66; other codes
// stay 10000.
[[nodiscard]] int32_t projFromEpsg(int32_t epsg);

} // namespace qv

namespace qv {

// Whether a place in degrees lies in the area of use of a projection (a projection code and,
// for 10000, its EPSG code). Raw latitude and longitude and the undefined grid take every place
// on the globe; an EPSG code without a known area takes every place too.
[[nodiscard]] bool validLL(int32_t projection, int32_t epsg, double lon, double lat);

// Whether a converter set to a projection takes a place in degrees: the place lies in the
// projection's area and converts to a finite grid point.
[[nodiscard]] bool validLL(TlatLongConverter& converter, int32_t projection, int32_t epsg,
                           double lon, double lat);
// Whether a grid point of the projection converts to a place in degrees within its area. A
// converter that raises for a point outside its domain answers false.
[[nodiscard]] bool validXY(TlatLongConverter& converter, int32_t projection, int32_t epsg, double x,
                           double y);

} // namespace qv
