// libFuzzer target: any bytes as the coordinate system a data file names: a shapefile's
// projection file (WKT of either version), a GeoJSON file's head with its "crs" member, and a
// GeoPackage whose spatial reference rows say anything. Nothing may crash or hang however deep or
// unbalanced the brackets and quotes are; a system that names a kind names it from the text.

#include "FuzzFiles.h"

#include "formats/r_fileSystem.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    using namespace qv;
    fuzz::services();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const r_fileSystem::TfileSystem wkt = r_fileSystem::ofWkt(text);
    fuzz::check(wkt.kind != r_fileSystem::TfileSystem::Kind::unknown || wkt.epsg == 0);
    fuzz::check(!wkt.britishGrid || wkt.kind == r_fileSystem::TfileSystem::Kind::projected);
    (void)r_fileSystem::differs(wkt, 0, 27700);
    (void)r_fileSystem::differs(wkt, 101, 4326);

    const std::string shp = fuzz::writeInput("input.shp", data, 0);
    (void)fuzz::writeInput("input.prj", data, size);
    (void)r_fileSystem::ofShapefile(shp);
    (void)r_fileSystem::ofGeoJson(fuzz::writeInput("input.geojson", data, size));
    (void)r_fileSystem::ofGeoPackage(fuzz::writeInput("input.gpkg", data, size), "");
    return 0;
}
