#pragma once

#include "platform/base/Delegate.h"

#include <cstdint>
#include <string>

namespace qv {

class TukData;

// The work behind the UK data pages and the UK help panel: building terrain tiles from ESRI
// ASCII grids, plain or zipped, and the one-step download and install of a dataset archive into
// the UK data folder. Progress goes to the wait window (r_wait2) and messages to the report sink;
// the pages add only their controls.
namespace r_UKpage {

// The addresses of the one-step downloads.
[[nodiscard]] std::string gbTerrainUrl();
[[nodiscard]] std::string niTerrainUrl();
[[nodiscard]] std::string niTilesUrl();
[[nodiscard]] std::string zoomstackUrl();

// Converts the ".asc" grids of `folder` (not its sub-folders) into ".ter" tiles named after them
// in the folder of the terrain dataset (13 GB or 24 Northern Ireland), then points the library
// at that folder. Answers the number of tiles written. Without grids the message "no ASC files
// found" is reported and nothing changes; a grid that cannot be read or written is reported by
// name and the others are still converted.
int32_t importASC(TukData& uk, int32_t dataset, const std::string& folder);

// The same for the zip archives of `folder` and its sub-folders, each holding grids or further
// archives of grids. The archives are unpacked in a private folder of our own under the
// temporary folder, never in a folder of the user's, and that folder is removed afterwards.
// Without archives "no ZIP files found" is reported, without grids in them "no ASC files found";
// either way nothing changes.
int32_t importZippedASC(TukData& uk, int32_t dataset, const std::string& folder);

// Imports a delivered file of a vector dataset (10 Open Map Local, 11 VectorMap Local,
// 12 MasterMap, 20 Land Registry) into the drawing file `target`. Nothing is done when the target
// exists and the source is not newer. GML goes through the importer its tags call for; a Land
// Registry shapefile becomes polygons captioned by their first attribute. False, after reporting
// why, when nothing could be written; other file types are not imported.
bool importFile(int32_t format, const std::string& source, const std::string& target);

// Unpacks the zip archives of `folder` and its sub-folders into the folder of the tile dataset
// (14 Open Map extras, 15 water bodies, 23 Northern Ireland tiles) and points the library at it,
// its tile folder made again. The settings change only when an archive unpacked whole; an
// archive that did not is reported by name. Answers the number unpacked whole.
int32_t importExtra(TukData& uk, int32_t format, const std::string& folder);

// Downloads `url` and unpacks it into the UK data folder ("Quorvane/UK tiles/" under the
// documents folder), keeping the archive there as `archiveName`. The archive is fetched and
// unpacked in a private staging folder inside the UK data folder; only when the whole body came
// with status 200 and every entry unpacked are the files moved into place, with the GB terrain
// set freed first (it may hold the terrain database open) and made again afterwards. What the
// archive holds is read first: it must hold a database, and every database (".db" a terrain
// database, ".gpkg" a GeoPackage) must open and have the tables its reader reads. On failure
// `error` says why and the UK data folder is as it was. The wait window shows "downloading" with
// the percentage received, and Esc stops the download; then "installing". With `onProgress` set,
// the HTTP client calls it with itself as sender before each read of the body instead: the
// caller shows the percentage and stops the download by setting the client's `abort`.
[[nodiscard]] bool downloadAndInstall(TukData& uk, const std::string& url,
                                      const std::string& archiveName, std::string& error,
                                      plat::TNotifyEvent onProgress = {});

} // namespace r_UKpage
} // namespace qv
