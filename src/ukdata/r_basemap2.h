#pragma once

#include <cstdint>
#include <string>

namespace qv::r_basemap2 {

// The display name of a basemap library code; empty for a code that names no library.
[[nodiscard]] std::string libraryName(int32_t code);
// The code of a library name, compared without regard to letter case; 0 for a name that is no
// library's.
[[nodiscard]] int32_t libraryCode(const std::string& name);

// The folder of a dataset kept in a folder: the one named under the code's key of the settings'
// section "libraries", else "Quorvane/UK tiles/" and the dataset's own folder under the
// documents folder. Empty for codes without a folder (web services and the datasets of one
// file).
[[nodiscard]] std::string UKdataDir(int32_t code);
// Whether a dataset is installed: for Zoomstack (17), forestry (21) and forest roads (22) the
// file named under "libraries" exists; for the others the dataset's folder holds at least one
// plain file that is not hidden.
[[nodiscard]] bool UKdataPresent(int32_t code);
// Whether the world imagery basemap is offered: the marker file "worldimagery.txt" lies in the
// program folder.
[[nodiscard]] bool withImagery();
// Whether the UK datasets are offered: the user's locale is the United Kingdom's, or [settings]
// "is uk" of the settings file is "yes".
[[nodiscard]] bool ukEnabled();
// The start centre of a project whose only layer is the dataset of the code. Reading the first
// tile of each dataset for its centre comes with the data library; until then every dataset
// starts at the middle of Great Britain, (400000, 500000).
void defaultCentre(int32_t code, double& x, double& y);

} // namespace qv::r_basemap2
