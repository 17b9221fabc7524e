/*
 * Opens the installed UK datasets on demand and finds a start position in them. An accessor
 * returns the reader it holds or builds one if r_basemap2 reports the dataset present; a null
 * result is not remembered, so the next call tries again. The folder setters store the new place
 * in r_basemap2, drop the old reader and load the next at once, which makes pointers handed out
 * earlier invalid. The forestry files differ: their readers come from osDraw, which is told the
 * file name. defaultCentreOf goes through the accessors, so asking for a centre can load a
 * dataset.
 */
#include "ukdata/TukData.h"

#include "formats/TreadShp2.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_wait2.h"
#include "raster/draw/TimageDir.h"
#include "terrain/Tgrid.h"
#include "terrain/TterSet.h"
#include "ukdata/TzoomStack.h"
#include "ukdata/r_basemap2.h"
#include "ukdata/r_osDraw.h"
#include "ukdata/r_vecDir.h"

#include <filesystem>
#include <system_error>

namespace qv {

namespace {

// An empty name, a folder or a failed look-up counts as no file; the error code form reports a
// file system error without throwing.
bool fileExists(const std::string& name) {
    std::error_code ec;
    return !name.empty() && std::filesystem::is_regular_file(name, ec);
}

// A tile folder of drawing files over the dataset's folder, or none while it is not installed.
std::unique_ptr<TvecDir> draFolder(int32_t code) {
    if (!r_basemap2::UKdataPresent(code))
        return nullptr;
    return std::make_unique<TvecDir>(r_basemap2::UKdataDir(code), 1, false);
}

bool localAsDrawingFiles() {
    return r_base::settings().readString("settings", "vectormap local as gml", "no") == "yes";
}

// The file name of a tile without folder and extension, after its first "_".
std::string tileKind(const std::string& fileName) {
    // Only the first "_" splits the name: "maps/SU_Settlement_Area.shp" gives "Settlement_Area". A
    // name without "_" gives an empty kind.
    std::string name = std::filesystem::path(fileName).stem().string();
    const std::size_t underscore = name.find('_');
    return underscore == std::string::npos ? std::string() : name.substr(underscore + 1);
}

} // namespace

TukData::TukData() {
    osDraw = std::make_unique<r_osDraw::TosDraw>();
    fterDir = r_basemap2::UKdataDir(13);
    fExtraDir = r_basemap2::UKdataDir(14);
    fniDir = r_basemap2::UKdataDir(23);
    fForest = r_base::settings().readFilename("libraries", "forestry", "");
    fForestRoads = r_base::settings().readFilename("libraries", "forest roads", "");
    fwithImagery = r_basemap2::withImagery();
    // A terrain database installed in an earlier run is used after a restart, not only after
    // the next download.
    if (fileExists(r_basemap2::terrainDatabase()))
        r_basemap2::terLiteFound = true;
}

// An exception that left a destructor would end the program, so a failure to store the folder is
// logged instead.
TukData::~TukData() {
    // The folder of a GB tile set that was loaded is remembered for the next run. A run that
    // never loaded one, or loaded the database (which has no folder), leaves the stored folder
    // as the user chose it.
    try {
        if (fukTerset && !fukTerset->terLite && !fterDir.empty())
            r_basemap2::setUKdataDir(13, fterDir);
    } catch (const std::exception& e) {
        log(std::string("could not store the terrain folder: ") + e.what());
    }
}

TvecDir* TukData::getOpen() {
    if (!fOpenVd)
        fOpenVd = draFolder(10);
    return fOpenVd.get();
}

TvecDir* TukData::getMaster() {
    if (!fmasterVd)
        fmasterVd = draFolder(12);
    return fmasterVd.get();
}

TvecDir* TukData::getReg() {
    if (!fRegVd)
        fRegVd = draFolder(20);
    return fRegVd.get();
}

TvecDir* TukData::getWater() {
    if (!fwaterVd)
        fwaterVd = draFolder(15);
    return fwaterVd.get();
}

TvecDir* TukData::getExtra() {
    if (!fextraVd)
        fextraVd = draFolder(14);
    return fextraVd.get();
}

TvecDir* TukData::getLocal() {
    // The setting is read on each call, so a change takes effect at the next request. If it turns
    // to "yes" while a reader of kind 211 is held, that reader is freed and one of kind 1 takes
    // its place.
    const int32_t kind = localAsDrawingFiles() ? 1 : 211;
    if (flocalVd && flocalVd->ftype != kind)
        flocalVd.reset();
    if (!flocalVd && r_basemap2::UKdataPresent(11))
        flocalVd = std::make_unique<TvecDir>(r_basemap2::UKdataDir(11), kind, false);
    return flocalVd.get();
}

TterSet* TukData::getTer() {
    // A set already held is returned without asking whether the dataset is still there.
    if (fukTerset || !r_basemap2::UKdataPresent(13))
        return fukTerset.get();
    // A terrain database, even one that came after the library was made, is used before a
    // folder of tiles, as at start-up.
    r_basemap2::terLiteFound = fileExists(r_basemap2::terrainDatabase());
    // The local lives to the end of the function and so spans the load in either branch.
    const r_wait2::TlongStep wait("Loading terrain database", false);
    if (r_basemap2::terLiteFound) {
        fukTerset = std::make_unique<TterSet>(r_basemap2::terrainDatabase());
    } else {
        // Read again, as the folder may have changed since construction. The destructor stores
        // fterDir, so it must name the folder loaded here.
        fterDir = r_basemap2::UKdataDir(13);
        fukTerset = std::make_unique<TterSet>(fterDir, "ter");
    }
    return fukTerset.get();
}

TterSet* TukData::getNiTer() {
    if (!fniTerSet && r_basemap2::UKdataPresent(24)) {
        const r_wait2::TlongStep wait("Loading terrain database", false);
        fniTerSet = std::make_unique<TterSet>(r_basemap2::UKdataDir(24), "ter");
    }
    return fniTerSet.get();
}

TimageDir* TukData::getNI() {
    // The tiles come from fniDir, not from a fresh look-up, so setNi has to update it before it
    // asks for a new reader.
    if (!fniTif && r_basemap2::UKdataPresent(23) && !fniDir.empty())
        fniTif = std::make_unique<TimageDir>(fniDir, "tif", false);
    return fniTif.get();
}

TreadShp2* TukData::getForest() {
    // While no name is known the setting is read on each request, so a file stored later in the
    // run is picked up.
    if (fForest.empty())
        fForest = r_base::settings().readFilename("libraries", "forestry", "");
    // The file is passed on only while the renderer has neither a file name nor fforest2, which
    // saves setting it again on each request.
    if (osDraw->fforestFile.empty() && !osDraw->fforest2)
        osDraw->setForestry(fForest);
    return osDraw->forestReader();
}

TreadShp2* TukData::getForestRoads() {
    if (fForestRoads.empty())
        fForestRoads = r_base::settings().readFilename("libraries", "forest roads", "");
    if (osDraw->fforestRoadFile.empty() && !osDraw->fforestRoad2)
        osDraw->setForestRoad(fForestRoads);
    return osDraw->forestRoadReader();
}

r_osDraw::TzoomStack* TukData::getZoomStack() {
    // The file name is read only when the renderer is made; a later change of the setting does not
    // reach the one held.
    if (!fZoomStack && r_basemap2::UKdataPresent(17))
        fZoomStack = std::make_unique<r_osDraw::TzoomStack>(
            r_base::settings().readFilename("libraries", "zoomstack", ""));
    return fZoomStack.get();
}

void TukData::setTer(const std::string& folder) {
    // The held set must go first, or getTer would return it unchanged, and the folder must be
    // stored before getTer reads it. If the terrain database exists, getTer loads that rather than
    // the folder.
    fukTerset.reset();
    r_basemap2::setUKdataDir(13, folder);
    (void)getTer();
}

void TukData::setNiTer(const std::string& folder) {
    r_basemap2::setUKdataDir(24, folder);
    fniTerSet.reset();
    (void)getNiTer();
}

void TukData::setExtra(const std::string& folder) {
    fextraVd.reset();
    r_basemap2::setUKdataDir(14, folder);
    fExtraDir = r_basemap2::UKdataDir(14);
    // Without an installed dataset there are no tiles to mark, but the folder stays stored.
    TvecDir* dir = getExtra();
    if (!dir)
        return;
    // Index i stands for the same tile in fnames and getTile. The numbers 13 and 14 here are tile
    // categories, not the library codes used elsewhere; a tile of another kind keeps the category
    // it has.
    for (int32_t i = 0; i < dir->count(); ++i) {
        const std::string kind = tileKind(dir->fnames[i]);
        if (kind == "Ornament")
            dir->getTile(i)->category = 13;
        else if (kind == "Settlement_Area")
            dir->getTile(i)->category = 14;
    }
}

void TukData::setForest(const std::string& fileName) {
    fForest = fileName;
    r_basemap2::setUKdataDir(21, fileName);
    // The renderer gets the new name only if it was given a file before; otherwise getForest
    // passes fForest on at the first request.
    if (osDraw->fforest2 || !osDraw->fforestFile.empty())
        osDraw->setForestry(fileName);
}

void TukData::setForestRoads(const std::string& fileName) {
    fForestRoads = fileName;
    r_basemap2::setUKdataDir(22, fileName);
    if (osDraw->fforestRoad2 || !osDraw->fforestRoadFile.empty())
        osDraw->setForestRoad(fileName);
}

void TukData::setNi(const std::string& folder) {
    r_basemap2::setUKdataDir(23, folder);
    fniDir = r_basemap2::UKdataDir(23);
    fniTif.reset();
    (void)getNI();
}

void TukData::replaceUKterset() {
    fukTerset.reset();
    // getTer makes this search too, but returns before it when dataset 13 is reported absent, so
    // the flag is brought up to date here first.
    r_basemap2::terLiteFound = fileExists(r_basemap2::terrainDatabase());
    (void)getTer();
}

void TukData::defaultCentre(const TvecDir* dir, double& x, double& y) {
    if (!dir || dir->count() == 0)
        return;
    // The first tile stands for the whole folder: x1 400000 and x2 500000 give x 450000.
    const TvecTile* t = dir->getTile(0);
    if (!t)
        return;
    x = (t->x1 + t->x2) / 2;
    y = (t->y1 + t->y2) / 2;
}

void TukData::defaultCentre(const TterSet* terrain, double& x, double& y) {
    if (!terrain || terrain->files.empty())
        return;
    double minx = 0, miny = 0, maxx = 0, maxy = 0, cell = 0;
    int32_t rows = 0, cols = 0;
    // Only the first file is looked at, and x and y stay as they were if its bounds cannot be
    // read. TerBounds also fills cell, rows and cols, which are not used here.
    if (!TerBounds(terrain->files.front(), minx, miny, maxx, maxy, cell, rows, cols))
        return;
    x = (minx + maxx) / 2;
    y = (miny + maxy) / 2;
}

void TukData::defaultCentre(const TimageDir* tiles, double& x, double& y) {
    if (!tiles || tiles->files.empty())
        return;
    const TtileLite& t = tiles->files.front();
    x = (t.x1 + t.x2) / 2;
    y = (t.y1 + t.y2) / 2;
}

void TukData::defaultCentre(TreadShp2* shapes, double& x, double& y) {
    if (!shapes || !shapes->fg || shapes->fg->getcount() == 0)
        return;
    Tgob* first = shapes->fg->getItem(0);
    if (!first)
        return;
    // getseed leaves its point in the object's seedx and seedy, so it must run before they are
    // read.
    shapes->fg->getseed(*first);
    x = first->seedx;
    y = first->seedy;
}

void TukData::defaultCentre(double& x, double& y) {
    x = 400000;
    y = 500000;
}

// Give x and y a value beforehand: for a code listed here whose dataset is missing or empty they
// stay as they were. The fixed point serves only codes not listed, such as 14 or 17.
void TukData::defaultCentreOf(int32_t code, double& x, double& y) {
    switch (code) {
    case 10:
        defaultCentre(getOpen(), x, y);
        break;
    case 11:
        defaultCentre(getLocal(), x, y);
        break;
    case 12:
        defaultCentre(getMaster(), x, y);
        break;
    case 13:
        defaultCentre(getTer(), x, y);
        break;
    case 15:
        defaultCentre(getWater(), x, y);
        break;
    case 20:
        defaultCentre(getReg(), x, y);
        break;
    case 21:
        defaultCentre(getForest(), x, y);
        break;
    case 23:
        defaultCentre(getNI(), x, y);
        break;
    case 24:
        defaultCentre(getNiTer(), x, y);
        break;
    default:
        defaultCentre(x, y);
        break;
    }
}

} // namespace qv
