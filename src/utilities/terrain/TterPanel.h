#pragma once

#include "controls/Tpick.h"
#include "controls/Tsidemenu.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TsideItem;
class TsidePopOut;
class TviewScroll;
class TviewPanel;
class TviewPanelBox;
class TTerRead;
class TgobArray;
class TgridRender;
class TimageOb;
class TterSet;
class Ttri;
class Tview;

namespace plat::gfx {
class Bitmap;
}

namespace r_utility {

class TterOptions;

// What the terrain page asks its file picker for.
struct TterPick {
    enum Kind { open, openMany, save, folder };
    Kind kind = open;
    TpickTypes types;
    std::string group;
    std::string title;
    // The name proposed for a save.
    std::string proposed;
};

// The terrain utilities of the Utilities tab. So far the jobs that make terrain grid files from
// other elevation data: ESRI ASCII grids (one or a folder's worth), spot heights of a CSV or XYZ
// point file through a triangulation, contour lines, and an extract of a folder of SRTM tiles.
// Then the jobs that turn a terrain source (the open terrain file, or the GB terrain tile set) into
// other products: extracts, contour drawings and georeferenced terrain pictures.
//
// The page is the side menu of the "3D terrain" group: a click asks for the inputs, opens the
// options panel in the side bar's pop-out and shows a preview in the Utilities tab's preview
// area: the plain view `vp` (slope-shaded terrain, contours, rendered pictures) or the box view
// `vpb` whose draggable box is the area of the job. The options' save button runs the job.
// "Make extract", "Generate contours", "Generate bitmap" and "Terraform bitmap" also work on the
// GB terrain tile set when the project has it, over the GB picture of the resources folder.
//
// Every job writes through the terrain grid writer, so a failed write keeps the old file; "DONE"
// shows only when the new file is complete, and a failure is said in a message.
class TterPanel : public Tsidemenu {
public:
    QV_CLASS_NAMES(TterPanel, "r_terPanel")

    explicit TterPanel(plat::ui::TComponent* aowner);
    ~TterPanel() override;

    // Menu ids.
    static constexpr int32_t itemAsc = 1, itemSpot = 2, itemExtract = 3, itemContours = 4,
                             itemBitmap = 5, itemTerraform = 6, itemSrtm = 7, itemFromContours = 8,
                             itemGB = 21;

    TsidePopOut* popOut = nullptr;
    // The Utilities tab's preview area, which shows vp or vpb.
    TviewScroll* preview = nullptr;
    // The plain preview view (owned) and the box view (owned, made on first need).
    TviewPanel* vp = nullptr;
    TviewPanelBox* vpb = nullptr;
    // The slope-shaded preview of terrain files, made on first need.
    std::unique_ptr<TgridRender> gr;
    // The GB picture, or the image terraformed, in the image list (not owned).
    TimageOb* io = nullptr;
    // The GB picture; empty for "gb.jpg" of the resources or program folder.
    std::string gbPicture;
    TsideItem* si = nullptr;
    // The project has UK data with a terrain set: the lower items offer GB jobs.
    bool ukPresent = false;
    // The chosen source of the spot-height job.
    std::string fname;
    // Asked in place of the file picker; empty for cancelled.
    std::function<std::vector<std::string>(const TterPick& request)> onPickFile;

    // Fills the menu again.
    void reenter();
    // The handler of the menu and of the options panel's buttons and edits.
    void doClick(plat::TObject* sender);
    // Ends the current job.
    void doClose(plat::TObject* sender = nullptr);

    // The options of the current job (owned by the panel).
    TterOptions* options = nullptr;
    // The triangulation of the last spot heights read.
    std::unique_ptr<Ttri> tri;
    // The open terrain file: the last shown import, or the source of an extract, contours or a
    // picture.
    std::unique_ptr<TTerRead> ter;
    // The job works on the GB terrain tile set (not owned) instead of `ter`.
    bool isGB = false;
    // The GB terrain tile set: the project's, found when a GB job starts, unless set beforehand.
    TterSet* gbSet = nullptr;
    // The contour lines of the last trace.
    std::unique_ptr<TgobArray> g;
    // The sub-steps per cell of the last trace.
    int32_t contourSteps = 0;
    // The last rendered picture and whether it is current.
    std::unique_ptr<plat::gfx::Bitmap> previewBm;
    bool previewValid = false;
    // The menu item of the job (5 generate bitmap, 6 terraform bitmap) and the ground bounds of
    // the image terraformed.
    int32_t item = 0;
    double rx1 = 0, ry1 = 0, rx2 = 0, ry2 = 0;
    // Renders the preview picture (doPreview by default).
    std::function<void()> onRender;

    // The wait window's caption and percent (the program's wait window by default).
    std::function<void(const std::string&, double)> onWait;
    std::function<void()> onWaitHide;
    // Shows a message (the information box by default).
    std::function<void(const std::string&)> onMessage;
    // Shows the "DONE" badge (the program's badge by default).
    std::function<void()> onDone;

    // Converts an ESRI ASCII grid (file type 154; other types do nothing) into a terrain file.
    // With `show` the new file becomes the page's terrain. False, with a message, when the grid
    // cannot be read or the file not written.
    bool importSurface(int32_t fileType, const std::string& source, const std::string& target,
                       bool show);
    // Imports each grid into `folder` under its own name with ".ter"; the wait window runs
    // (i + 0.5) / n × 100 over the files. "DONE" when every file was written.
    bool importSurfaces(const std::vector<std::string>& sources, const std::string& folder);
    // Reads the points of a CSV (its header naming the fields) or an XYZ point file into a new
    // triangulation `tri`. False, with a message, when fewer than three points spread in both
    // directions were found.
    bool importPoints(const std::string& fileName, const std::string& xField,
                      const std::string& yField, const std::string& zField);
    // Samples `tri` on the grid of `cell` spacing covering x1, y1 … x2, y2 (widened to whole
    // cells) into a terrain file; nodes outside every triangle get 0.
    bool TriToTer(const std::string& target, double x1, double y1, double x2, double y2,
                  double cell);
    // A grid interpolated from the contour lines of a drawing or shapefile, their heights from
    // column `heightColumn` (-10 the caption, -4 the id).
    bool MakeFromContours(const std::string& contourFile, const std::string& target,
                          int32_t heightColumn, double cell);
    // The SRTM extract over the options' extent from the options' tile reader; the extent is
    // kept for the next one. Heights not found stay null.
    bool srtmExtract(const std::string& target);
    // Cuts the options' extent, snapped to the source's grid and limited to it, into a new
    // terrain file. False, with a message and no file, when nothing of the extent is left.
    bool makeextract(const std::string& target);
    // Traces the contours of the source at the options' spacing into `g`.
    void generateContours();
    // Writes `g` as a drawing (in a GB job traced first). "DONE" only when it was written.
    bool saveContours(const std::string& fileName);
    // Writes the rendered picture in the format of the name's extension (BMP, TIFF or JPEG) with
    // its world file; a picture not rendered yet is rendered first.
    bool saveBitmap(const std::string& fileName);
    // Renders the picture of "Generate bitmap" or "Terraform bitmap" into previewBm through the
    // global terrain renderer. Generate: the extent editor's box in a GB job, the terrain file's
    // bounds otherwise, at the options' pixel width. Terraform: the image's bounds at its own
    // width, the image drawn first and the terrain over it without background. False, with a
    // message, when there is nothing to render or the picture would need more memory than the
    // renderer may take.
    bool doPreview();
    // The options' update request.
    void doPreviewEvent(plat::TObject* sender);
    // Draws the preview of the job into a view of vp or vpb (the sender, a Tview).
    void doDraw(plat::TObject* sender);
    // The set-up of a GB job of "Make extract", "Generate contours" or "Generate bitmap".
    void gbSetUp();
    // The renderer's height requests, answered by the GB tile set or the terrain file.
    void doNeedZ(plat::TObject* sender);
    void doNeedZplus(plat::TObject* sender);
    // Shows the progress of a program object in the wait window.
    void doPercent(plat::TObject* sender);

protected:
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    std::vector<std::string> pick(TterPick::Kind kind, std::initializer_list<int32_t> types,
                                  const std::string& group, const std::string& title = {},
                                  const std::string& proposed = {});
    void openPopOut(const std::string& caption);
    // The chosen source file, named on the page's side item.
    void showSource(const std::string& fileName);
    void menuClick();
    void saveAction();
    bool openTer(const std::string& fileName);
    void wait(const std::string& caption, double percent);
    void waitHide();
    void message(const std::string& text);
    void done();
    void doSrtmPercent(plat::TObject* sender);
    bool importOne(const std::string& source, const std::string& target, bool show);
    void terraformSetUp();
    // The file's image in the image list, added when absent; null when it cannot be read.
    TimageOb* findImage(const std::string& fileName);
    TviewPanelBox& boxView();
    void showPreview(TviewPanel* panel);
    void repaint(TviewPanel* panel);
    void drawBackground(Tview& view);
    [[nodiscard]] std::string gbPictureFile() const;
};

} // namespace r_utility
} // namespace qv
