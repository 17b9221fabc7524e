#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TimageDir;
class TreadShp2;
class TterSet;
class TvecDir;
namespace r_osDraw {
class TosDraw;
class TzoomStack;
} // namespace r_osDraw

// The UK data library: the objects that read the installed national datasets, each made on
// first request and kept until a setter replaces it or the library is freed. An accessor gives
// none while its dataset is not installed (see r_basemap2::UKdataPresent), and callers then
// leave the dataset out. One library exists per run, made by the basemap renderer.
class TukData : public TqvObject {
public:
    QV_CLASS_NAMES(TukData, "r_basemap2")

    // Makes the product renderer, notes the folders of terrain 50, the Open Map extras and the
    // Northern Ireland tiles (creating the default folders), the forestry files, whether the
    // imagery basemap is offered, and whether the terrain database is installed.
    TukData();
    // Stores the folder of a loaded GB terrain tile set under "libraries"/"terrain50"; a
    // stored folder is never erased here.
    ~TukData() override;
    TukData(const TukData&) = delete;
    TukData& operator=(const TukData&) = delete;

    std::unique_ptr<TvecDir> fOpenVd;
    std::unique_ptr<TvecDir> flocalVd;
    std::unique_ptr<TvecDir> fmasterVd;
    std::unique_ptr<TvecDir> fextraVd;
    std::unique_ptr<TvecDir> fwaterVd;
    std::unique_ptr<TvecDir> fRegVd;
    std::unique_ptr<TimageDir> fniTif;
    std::unique_ptr<TterSet> fukTerset;
    std::unique_ptr<TterSet> fniTerSet;
    std::unique_ptr<r_osDraw::TzoomStack> fZoomStack;
    std::unique_ptr<r_osDraw::TosDraw> osDraw;
    std::string fterDir;
    std::string fExtraDir;
    std::string fniDir;
    std::string fForest;
    std::string fForestRoads;
    bool fwithImagery = false;

    // Tile folders of Open Map (10), MasterMap (12), Land Registry (20), water bodies (15) and
    // the Open Map extras (14), drawing files without sub-folders.
    TvecDir* getOpen();
    TvecDir* getMaster();
    TvecDir* getReg();
    TvecDir* getWater();
    TvecDir* getExtra();
    // Vector Map Local (11): drawing files when [settings] "vectormap local as gml" is "yes",
    // else GeoPackage files. A folder of the other kind held from before is dropped first.
    TvecDir* getLocal();
    // The GB terrain set (13): over the terrain database when it was found, else over the
    // ".ter" files of the terrain 50 folder and its sub-folders.
    TterSet* getTer();
    // The Northern Ireland terrain set (24).
    TterSet* getNiTer();
    // The Northern Ireland image tiles (23), "tif" files of the noted folder.
    TimageDir* getNI();
    // The forestry readers of the product renderer; none while the file is missing.
    TreadShp2* getForest();
    TreadShp2* getForestRoads();
    // The Zoomstack renderer over the file stored under "libraries"/"zoomstack".
    r_osDraw::TzoomStack* getZoomStack();

    void setTer(const std::string& folder);
    void setNiTer(const std::string& folder);
    // Stores the extras folder; its tiles take their categories from their file names: the part
    // after the first "_", "Ornament" 13 and "Settlement_Area" 14.
    void setExtra(const std::string& folder);
    [[nodiscard]] const std::string& extraDir() const { return fExtraDir; }
    void setForest(const std::string& fileName);
    void setForestRoads(const std::string& fileName);
    void setNi(const std::string& folder);
    [[nodiscard]] const std::string& niDir() const { return fniDir; }

    // Frees the GB terrain set, looks for the terrain database again and loads the set anew.
    void replaceUKterset();

    // Start centres of a project whose only layer is a built-in basemap. Each leaves x and y
    // unchanged when its source is none or empty.
    static void defaultCentre(const TvecDir* dir, double& x, double& y);
    static void defaultCentre(const TterSet* terrain, double& x, double& y);
    static void defaultCentre(const TimageDir* tiles, double& x, double& y);
    static void defaultCentre(TreadShp2* shapes, double& x, double& y);
    // Without a source: the middle of Great Britain.
    static void defaultCentre(double& x, double& y);
    // The centre for a library code, from the dataset's own source (none for the web services).
    void defaultCentreOf(int32_t code, double& x, double& y);
};

} // namespace qv
