#pragma once

#include "controls/Tpick.h"
#include "web/panels/TwebToolPanel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

class TQVbutton;
class Tedit;
class TlistBox;
class Twms2;
class TwmsLayer2;

// What the person picks a file with: open or save, the offered types and the recent-folder
// group; the chosen name, or empty when cancelled. The program's file picker when not set.
using TpickFileHook =
    std::function<std::string(bool save, const TpickTypes& types, const std::string& group)>;

// Exports a layer of a WMS server, named by a ".wms" file, as one georeferenced image (BMP, TIFF
// or JPEG with a world file) or as a raster tile set. The area is cut into square tiles of
// `edge` pixels anchored at its bottom-left corner, each fetched with one GetMap request into a
// working folder with its world file, and the tiles are joined.
//
// The sizes come from what the person types: every product and count is worked out in 64 bits
// from finite values, so that no overflow can pass the limits.
class TwmsTileCtrl : public TwebToolPanel {
public:
    QV_CLASS_NAMES(TwmsTileCtrl, "r_wmsCtrl")

    explicit TwmsTileCtrl(plat::ui::TComponent* aowner);
    ~TwmsTileCtrl() override;
    TwmsTileCtrl(const TwmsTileCtrl&) = delete;
    TwmsTileCtrl& operator=(const TwmsTileCtrl&) = delete;

    std::string fname;
    std::unique_ptr<Twms2> wms;
    TwmsLayer2* lay = nullptr;
    int64_t cols = 0;
    int64_t rows = 0;
    int32_t EPSGcode = 0;
    int32_t decplaces = 0;
    int32_t tileLimit = 200;
    int64_t pixLimit = 9000000;
    int64_t px = 0;
    int64_t py = 0;
    TlistBox* layerList = nullptr;
    TlistBox* projList = nullptr;
    Tedit* xedit = nullptr;
    Tedit* yedit = nullptr;
    Tedit* wedit = nullptr;
    Tedit* hedit = nullptr;
    Tedit* mpEdit = nullptr;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double xc = 0, yc = 0;
    double mp = 0.25;
    double wid = 0, hei = 0;
    double x1d = 0, y1d = 0, x2d = 0, y2d = 0;
    TQVbutton* saveBut = nullptr;
    TQVbutton* extentBut = nullptr;
    bool asSingle = false;
    int32_t edge = 500;
    TpickFileHook onPickFile;
    // The tiles of the last export that could not be fetched or read, and how many it asked.
    int32_t failedTiles = 0;
    int32_t tileCount = 0;

    [[nodiscard]] const std::string& wmsFile() const { return fname; }
    // Opens the server of a ".wms" file and fills the lists.
    void setName(const std::string& file);
    [[nodiscard]] bool asSingleImage() const { return asSingle; }
    // One image or a tile set; set before the file.
    void setSingle(bool single) { asSingle = single; }

    void doClick(plat::TObject* sender);
    void calculateTiles();
    // Whether the sizes are usable at all (positive pixel or tile counts), and whether they are
    // within the limit of the export's kind.
    [[nodiscard]] bool validSettings() const;
    [[nodiscard]] bool withinLimit() const;
    // "TOO LARGE", "INVALID SETTINGS" or empty: what the parameters say under the sizes.
    [[nodiscard]] std::string limitText() const;
    // The parameter texts painted: the layer's and the new image's.
    [[nodiscard]] std::string layerText() const;
    [[nodiscard]] std::string imageText() const;
    // Runs the export into the target; false when nothing could be written.
    bool saveAs(const std::string& target);
    void doResize();

protected:
    void paint() override;

private:
    void chooseLayer();
    void chooseProjection();
    void showValues();
    [[nodiscard]] std::string pickFile(bool save, const TpickTypes& types, const std::string& group,
                                       const plat::ui::TControl* near);
    bool filling_ = false;
};

} // namespace qv
