#pragma once

#include <cstdint>
#include <string>

namespace qv::r_basemap2 {

// Library codes name the national datasets and the built-in web basemaps a project can hold as
// a layer: 10 Open Map, 11 Vector Map Local, 12 MasterMap, 13 Terrain 50, 14 Open Map extras,
// 15 water bodies, 16 the national online basemap, 17 Zoomstack, 20 Land Registry, 21 National
// Forest Estate, 22 forest roads, 23 Northern Ireland basemap, 24 Northern Ireland terrain 50,
// 30 imagery, 31 Open Street Map, 32 Open Topo Map, 33 a user's XYZ tile service.

// The display name of a library code, which is also what a project stores; empty for a code
// that names no library.
[[nodiscard]] std::string libraryName(int32_t code);
// The code of a display name, compared without regard to letter case; 0 for a name that is no
// library's. The names that projects of earlier versions of this program stored ("Zoomstack",
// "OSNI", "World imagery" and so on) read back to their codes too.
[[nodiscard]] int32_t libraryCode(const std::string& name);

// The settings key of a code under "libraries"; empty for codes that keep nothing on disk.
[[nodiscard]] std::string libraryKey(int32_t code);
// The folder of a dataset kept in a folder, ending in "/": the one stored under the code's key
// of the settings' section "libraries", else "Quorvane/UK tiles/" and the dataset's own folder
// under the documents folder. A folder that does not exist is created (with its parents).
// Empty for codes without a folder (web services and the datasets of one file: 17, 21, 22).
[[nodiscard]] std::string UKdataDir(int32_t code);
// Stores a folder (written with "/") or, for 17, 21 and 22, a file name under the code's key;
// an empty text erases the key. Codes without a key are ignored.
void setUKdataDir(int32_t code, const std::string& dir);
// Whether a dataset is installed: for Zoomstack (17), forestry (21) and forest roads (22) the
// file stored under the code's key is named and exists; for the others the dataset's folder
// holds at least one plain file that is not hidden (sub-folders do not count). GB terrain (13) is
// also installed when the terrain database is there: the one-step download installs that file,
// not the folder.
[[nodiscard]] bool UKdataPresent(int32_t code);
// Whether the world imagery basemap is offered: the marker file "worldimagery.txt" lies in the
// program folder. Nothing is read from the file.
[[nodiscard]] bool withImagery();
// Whether the UK datasets are offered: the user's locale is the United Kingdom's, or [settings]
// "is uk" of the settings file is "yes".
[[nodiscard]] bool ukEnabled();
// The GB terrain database: "Quorvane/UK tiles/GBterrain.db" under the documents folder.
[[nodiscard]] std::string terrainDatabase();

// Whether the terrain database was found when it was last looked for (by the data library's
// creation and by TukData::replaceUKterset). False at program start.
extern bool terLiteFound;

} // namespace qv::r_basemap2
