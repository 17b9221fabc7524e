#pragma once

#include "foundation/TqvObject.h"
#include "platform/base/Delegate.h"
#include "platform/base/Geometry.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv::plat::gfx {
class Bitmap;
}

namespace qv {

using plat::TRect;
using plat::TStringList;

class TlatLong;
class TmapCore;
class Tpageitem;

// The settings of a map item of the page: which map, its scale and centre (fixed or following the
// map window), the collar, grid and margin texts, the location-box pen and the cached preview.
// Scale is the denominator of the fraction, centres are map metres, widths are millimetres.
class Tmapdata : public TqvObject {
public:
    QV_CLASS_NAMES(Tmapdata, "r_furniture")

    Tmapdata();
    ~Tmapdata() override;
    Tmapdata(const Tmapdata&) = delete;
    Tmapdata& operator=(const Tmapdata&) = delete;

    Tpageitem* p = nullptr;
    plat::TNotifyEvent onSpecifyCentre;
    plat::TNotifyEvent onChangeCentre;
    std::unique_ptr<plat::gfx::Bitmap> previewBm;
    bool previewFull = false;
    TRect lastDrawBox{};
    int32_t version = 5;
    // The layers of the project file the item names. The project owns the map cores of its page's
    // items and hands them in before drawing; none while the item shows the open project.
    TmapCore* mapCore = nullptr;
    bool useCurrent = true;
    bool specifyCentre = false;
    bool specifyScale = false;
    bool showPreview = false;
    bool asLocation = false;
    double originalScale = 10000;
    double originalX = 100000;
    double originalY = 100000;
    double scale = 10000;
    double centrex = 100000;
    double centrey = 100000;
    double lastmp = 0;
    TRect box{};
    TRect dragBox{};
    std::string filename;
    int32_t locColour = 128;
    double locWidth = 0.5;
    int32_t collarType = 2;
    int32_t opacity = 50;
    int32_t collarcolour = 15386796;
    bool withGrid = false;
    int32_t gridcolour = 8388608;
    int32_t LLgridcolour = 128;
    int32_t gridStep = 0;
    double gridfontht = 2;
    std::string gridfontname;
    bool gridbold = false;
    bool griditalic = false;
    double gridlinewidth = 0.1;
    int32_t gridOpacity = 50;
    double linewidth = 0.4;
    double collarwidth = 10;
    double framewidth = 3;
    double ppmm = 0;
    double marginTextSize = 2.5;
    bool marginBold = false;
    bool marginItalic = false;
    int32_t marginTextColour = 0;
    std::string marginFont;
    std::string tltext, tmtext, trtext, bltext, bmtext, brtext;
    TlatLong* LL = nullptr;
    bool forceRedraw = false;

    // Every default; filename, p, LL, version and the cache fields stay.
    void clear();
    // The settings of another item (not version, lastmp, LL, mapCore nor the events).
    void assign(const Tmapdata& source);
    // Reads the item's keys (the version 3 keys when version is 3). Every number is finite; a
    // scale of 0 or less keeps 10000 and negative widths read as 0.
    void loadFromList(const TStringList& list);
    // Appends the keys whose text differs from the default's ("collar type" always).
    void saveToList(TStringList& list) const;
    // The margin the collar type takes from the item's box, in mm.
    [[nodiscard]] double marginmm() const;
    // The map extent that a box of width x height mm shows at the item's scale and centre.
    void getExtent(double widthmm, double heightmm, double& x1, double& y1, double& x2,
                   double& y2) const;
    // The stored view of a project file: [map 1] of a version 4 project, else [Map]; missing keys
    // give the coordinate base's defaults. False when the file cannot be read.
    static bool getProjectCentre(const std::string& fileName, double& x, double& y, double& scale);

    // The program's font name, the default of the grid and margin fonts.
    [[nodiscard]] static std::string systemFontName();
};

} // namespace qv
