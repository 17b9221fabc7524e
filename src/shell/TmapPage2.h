#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

class TbackupPanel;
class TchildPanel;
class TdrawMan;
class Tlayer;
class TlayerEdit;
class TlayerPanel;
class TlivelayerPanel;
class TselPage2;
class TselTable;
class TshortGroup;
class TshortMan;
class TsideItem;
class TmacroHub;
class TnavMan;
class Tnotice;
class TscalePanel;
class TsidePanel;
class TmicroLibrary;
class TmicroStyle;
class TtabForm;
class TtoolPick;
class Tview;
class TviewPanel;
namespace r_imageSave {
class TimagePage;
}
class TprojectPanel;
class TsetPanel;
class TstyleSetEdit;

// The Map tab's page: the map view, the drawing manager with its tool manager, the tool palette
// and the side column (side bar, scale strip, notice strip) laid out along the left edge. It
// wires the project, the view and the tools to one another, sets the first view of a run (after
// a crash, on the live layer recovered from its back-up) and answers navigation requests.
//
// The side bar's item panels other than the live layer's, the layer editor and the selection
// page are stand-ins that say what they lack.
class TmapPage2 : public TQVcontrol {
public:
    QV_CLASS_NAMES(TmapPage2, "VantorMain")

    // The page on the main window with the project's style set.
    TmapPage2(TtabForm* owner, TmicroStyle* ms);
    ~TmapPage2() override;
    TmapPage2(const TmapPage2&) = delete;
    TmapPage2& operator=(const TmapPage2&) = delete;

    // The boxes of the last layout, in page pixels (empty for what is hidden).
    struct Tboxes {
        TRect view{};
        TRect notice{};
        TRect palette{};
        TRect scale{};
        TRect side{};
    };

    TtabForm* form = nullptr;
    // The main window's macro hub, handed to the drawing manager at each layout.
    TmacroHub* macroHub = nullptr;
    Tview* view = nullptr;
    int32_t firstTool = 0;
    double lastScale = 0;
    TviewPanel* viewpanel = nullptr;
    std::unique_ptr<TdrawMan> drawman;
    TtoolPick* toolPick = nullptr;
    TsidePanel* sidepanel = nullptr;
    TscalePanel* scalePanel = nullptr;
    Tnotice* notice = nullptr;
    // Whether the notice strip has something to show, asked at each layout: the notice's own
    // answer for the project's layers unless a test replaces it.
    std::function<bool()> noticeRefresh;
    Tboxes boxes;
    // The shortcut manager that the shortcut bar and the navigation manager share, and the
    // shortcut bar over the view (a child of the view panel, which frees it).
    std::unique_ptr<TshortMan> shortMan;
    TshortGroup* shortGroup = nullptr;
    // The selection page, made on the first press of the select button (a child of the page).
    TselPage2* selPage = nullptr;
    // The layer editor when open, the back-up panel (made hidden) and the child panel.
    TlayerEdit* layerEdit = nullptr;
    // The project style-set editor, hidden rather than freed when the user closes it.
    TstyleSetEdit* sse = nullptr;
    TbackupPanel* backUpPanel = nullptr;
    TchildPanel* childPanel = nullptr;
    // The attribute table of the selection while it is open (in the child panel).
    TselTable* selTable = nullptr;
    // Opens a project by file name (the main window's project opening); a shortcut to another
    // project goes here.
    std::function<void(const std::string&)> onOpenProject;
    // Asked before the project panel replaces the project with a new one; false keeps it (the
    // main window asks about unsaved changes).
    std::function<bool()> onLeaveProject;
    // The first view restored the live layer of a run that did not end normally: that work is
    // unsaved.
    bool recoveredLive = false;
    // The main window has asked for the first view (the project's place and scale): until it
    // is set, a layout draws the view without its layers and the live layer, which would only be
    // the default view drawn for nothing (for a tile service, tiles fetched that nobody looks at).
    bool awaitingFirstView = false;
    // The project's first view was asked for, and since then drawn whole once (the log's
    // "first map drawn" mark; the draws before it were of the window's layout).
    bool firstViewAsked = false;
    bool firstMapDrawn = false;
    // The layout count, for the test layout file.
    int32_t layouts = 0;
    // Raised after each layout (sender: the page).
    TNotifyEvent onLayout;
    // Raised after each finished full redraw (sender: the page).
    TNotifyEvent onDrawFinished;
    // Raised once, when the first map has been drawn (sender: the page).
    TNotifyEvent onFirstMap;
    // Shows an information message; the program's message box unless a test sets it.
    std::function<void(const std::string&)> onMessage;
    // A successful save flashes the done badge (tests turn it off).
    bool showDone = true;

    void doResize(plat::TObject* sender);
    void doMinimize(plat::TObject* sender);
    void doNavigate(plat::TObject* sender);
    // Makes the panel of a side-bar item (1 Project, 3 Live layer, 4 Passive layers, 7 Styles).
    plat::ui::TControl* makePanel(int32_t code, TsideItem* item);
    // Makes the Project item's panel, wired to the page.
    TprojectPanel* makeProjectPanel(TsideItem* item);
    // Makes the Styles item's panel, wired to the palette.
    TsetPanel* makeSetPanel(TsideItem* item);
    // The page follows the open project: selection and markers cleared, the palette shown or
    // hidden as the project asks, the project's styles taken, the project left unchanged.
    void followProject();
    // Saves the map as an image of the kind (calibrated JPEG, TIFF, BMP, PDF, vector extract,
    // quick print, overlay) from the screen point.
    void saveImage(int32_t kind, int32_t x, int32_t y);
    // The macro export: the layers drawn into an image of width x height pixels centred on
    // (x, y) at 1:scale and ppmm pixels a millimetre, written as a PDF or as an image with its
    // georeference. Zeros take the view's values, the width the page's, the height and the
    // resolution scaled like the width. Failures go to the log.
    void saveImage(const std::string& filename, int32_t width, int32_t height, double x, double y,
                   double scale, double ppmm);
    // Draws the view afresh into the bitmap (the image size page's drawing).
    void doDrawImage(plat::gfx::Bitmap& bm);
    // Asked in place of the file picker by the exports: the file type and the screen point;
    // empty for cancelled.
    std::function<std::string(int32_t type, int32_t x, int32_t y)> onPickFile;
    // Answers the image size page in place of its dialog (true for OK), for tests.
    std::function<bool(r_imageSave::TimagePage&)> onImageSize;
    // The layers panel over the project's layers, its rows opening the page's layer editor.
    TlayerPanel* makeLayerPanel(TsideItem* item);
    void doEditLayerRow(plat::TObject* sender);
    void doHideLayerEdit(plat::TObject* sender);
    void doFreeLayerEdit(plat::TObject* sender);
    // After the layers panel changed a layer: the map and the palette follow.
    void doLayersChanged(plat::TObject* sender);
    // Makes the selection page, hidden.
    TselPage2* makeSelPage();
    // Zooms to the object the selection panel's record menu asked for.
    void doGotoSelected(plat::TObject* sender);
    // The layer editor, made hidden on first need with the live layer's report as its page.
    TlayerEdit& makeLayerEdit();
    // Runs a layer command of the macro language (47 and 48 copy into the live layer) on a layer.
    void runLayerMacro(int32_t command, Tlayer* layer);
    // From the actions page: opens the selection's attribute table in the child panel at the
    // page's screen point. From the table (the panel closed): writes a changed layer back.
    void doEditAttributes(plat::TObject* sender);
    // Ctrl+Backspace on the map: the project before this one.
    void doGoToLastProject(plat::TObject* sender);
    // The first view on a layer just added (the sender): rasters centred at twice their first
    // image's detail, large GeoPackage tables centred at 1:50000 undrawn, others fitted.
    void doFirstNavigate(plat::TObject* sender);
    // Zooms the view panel to the box, rounds the scale to a neat one and redraws.
    void zoomTo(double x1, double y1, double x2, double y2);
    void doRedraw(plat::TObject* sender);
    void doRedrawLiveLayer(plat::TObject* sender);
    void doDrawFinished(plat::TObject* sender);
    void doChangeTool(plat::TObject* sender);
    void doSaveLiveasLayer(plat::TObject* sender);
    // Saves the live layer to the file, adds the file as a layer and then clears the live layer;
    // false (with a message, the live layer kept) when the file could not be written.
    bool saveLiveAsLayer(const std::string& file);
    // After each macro command of the hub: what the command changed on the page.
    void doPostMacro(plat::TObject* sender);
    void doCloseDlgs(plat::TObject* sender);
    void doMouseLeave(plat::TObject* sender);
    // The pointer moved over the map: with the tape, the palette shows the colour under it.
    void doMouseMove2(plat::TObject* sender);
    // Closes the main window through its normal close (the close shortcut, deferred).
    void doCloseWindow(plat::TObject* sender);
    // Another tab is being selected: an open object edit is finished.
    void leave();
    // Before the exit choice at close.
    void closeDown();
    // Frees the drawing manager with its tool manager and undo store, which work on the
    // project's live layer, and lets go of the project's shortcut list: the main window calls it
    // before it frees the project at close.
    void releaseLive();

    // The first view of a run (10 ms after the main window's creation): the crash restore or the
    // project's start view.
    void firstView();

protected:
    void paint() override;

private:
    [[nodiscard]] std::string pickImageFile(int32_t type, const std::string& group, int32_t x,
                                            int32_t y);
    void message(const std::string& text);
    void toolDrawn(plat::TObject* sender);
    void doShortcut(TshortMan& sm);
    // Redraws the map, again after the tool manager's interval when the request was dropped.
    void redrawSurely();
    // The navigation manager pointed at the project, view and markers as they are now (the
    // project's layers change with every project opened); it must exist.
    TnavMan& bindNavman();
    void doGoto();
    void placeSelPage();
    // The project panel (made when its item has not opened yet) reopens the previous project.
    void reloadLast();
    // The live-layer panel when its item has opened, else none.
    [[nodiscard]] TlivelayerPanel* livePanel() const;
    // The drawing manager and the palette take the style set (the live layer's in force).
    void takeLiveStyles(TmicroLibrary* set);
};

} // namespace qv
