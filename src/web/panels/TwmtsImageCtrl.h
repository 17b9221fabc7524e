#pragma once

#include "web/panels/TwebToolPanel.h"
#include "web/panels/TwmsTileCtrl.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TQVbutton;
class Tedit;
class TlatLong2;
class TprojPanelLite;
class Tview;

// Turns one XYZ tile service of the user's list into a georeferenced image: the person picks a
// projection, a centre, a resolution and a size in pixels (or takes the extent from a drawing
// file), and "Save image" draws the service into an off-screen view of that size, saves it as
// BMP, TIFF or JPEG with its world file and shows it. The last values are kept in the settings
// file, section "wmts".
class TwmtsImageCtrl : public TwebToolPanel {
public:
    QV_CLASS_NAMES(TwmtsImageCtrl, "r_wmsCtrl")

    // The image must have more than 0 and fewer than this many pixels.
    static constexpr int64_t kPixelLimit = 15000000;

    explicit TwmtsImageCtrl(plat::ui::TComponent* aowner);
    ~TwmtsImageCtrl() override;
    TwmtsImageCtrl(const TwmtsImageCtrl&) = delete;
    TwmtsImageCtrl& operator=(const TwmtsImageCtrl&) = delete;

    std::string fname;
    std::string url;
    int32_t zoomLimit = 19;
    std::unique_ptr<TlatLong2> latLong;
    TprojPanelLite* projBox = nullptr;
    std::unique_ptr<Tview> vw;
    Tedit* xedit = nullptr;
    Tedit* yedit = nullptr;
    Tedit* mpedit = nullptr;
    Tedit* widedit = nullptr;
    Tedit* heiEdit = nullptr;
    TQVbutton* extentBut = nullptr;
    TQVbutton* okBut = nullptr;
    TpickFileHook onPickFile;
    // The image's size as typed (64 bits, bounded) and the tiles the last image lacks.
    int64_t imageWidth = 0;
    int64_t imageHeight = 0;
    int32_t failedTiles = 0;

    // The service: its template and highest level from "WMTS.ini".
    void setName(const std::string& service);
    // Reads the five edits into the view and enables "Save image" by the limit.
    void updatestats();
    [[nodiscard]] bool withinLimit() const;
    // Makes the image; false when it was not written.
    bool saveImage(const std::string& file);
    // Writes the panel's values to the settings file.
    void writeSettings();
    void doClick(plat::TObject* sender);
    void doResize();

protected:
    void paint() override;
    void resize() override;

private:
    [[nodiscard]] std::string pickFile(bool save, const TpickTypes& types,
                                       const plat::ui::TControl* near);
};

} // namespace qv
