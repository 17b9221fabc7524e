#pragma once

#include <string>

namespace qv {

namespace plat {
class TStringList;
}

namespace r_gpkg {

// Adds to the list the feature tables of a GeoPackage (the table names of `gpkg_contents` rows
// whose data type is "features"), in the order of that table. The file is opened read-only and
// never changed; a file that is not a GeoPackage adds nothing and answers false.
bool gpkgLayers(const std::string& filename, plat::TStringList& list);

} // namespace r_gpkg
} // namespace qv
