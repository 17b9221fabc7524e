#pragma once

#include "controls/Tpick.h"
#include "controls/Tsidemenu.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TcalibControl;
class TcalibOptions;
class TcalibPanel;
class TextentPanel;
class TimageOb;
class Tr2vOptions;
class TsideItem;
class TsidePopOut;
class TsizeOptions;
class Tview;
class TviewPanel;
class TviewPanelBox;
class TviewPanelLines;
class TviewScroll;

// What the bitmap page asks its file picker for.
struct TbitmapPick {
    bool save = false;
    // A folder (the answer ends in "/").
    bool folder = false;
    bool multi = false;
    TpickTypes types;
    std::string group = "raster";
    std::string caption;
    // The name offered for a file to write (without folder and extension).
    std::string defaultName;
    // 1 when only one-bit images may be chosen.
    int32_t wantedBitDepth = 0;
};

// The bitmap section of the Utilities tab: a side menu whose entries calibrate images (by known
// points, a known distance or a known extent), write world files, convert, invert, merge and cut
// images, reduce them, turn monochrome images into vectors and build tile sets. The option panels
// open embedded under the calibration entry or in the page's pop-out; the image in work shows in
// the tab's preview area.
class Tbitmappanel : public Tsidemenu {
public:
    QV_CLASS_NAMES(Tbitmappanel, "r_utilityBm")

    static constexpr int32_t ubit_calib = 1;
    static constexpr int32_t ubit_format = 2;
    static constexpr int32_t ubit_extract = 3;
    static constexpr int32_t ubit_r2v = 4;
    static constexpr int32_t ubit_size = 5;
    static constexpr int32_t ubit_tiles = 6;
    static constexpr int32_t ubit_world = 7;
    static constexpr int32_t ubit_calib_two = 1;
    static constexpr int32_t ubit_calib_distance = 2;
    static constexpr int32_t ubit_calib_extent = 4;
    static constexpr int32_t ubit_calib_four = 5;
    static constexpr int32_t ubit_calib_vec = 6;
    static constexpr int32_t ubit_invert = 3;
    static constexpr int32_t ubit_r2vedges = 1;
    static constexpr int32_t ubit_r2vthinned = 2;
    static constexpr int32_t ubit_r2vflood = 3;
    static constexpr int32_t ubit_tiles_file = 1;
    static constexpr int32_t ubit_tiles_dir = 2;

    explicit Tbitmappanel(plat::ui::TComponent* aowner);
    ~Tbitmappanel() override;
    Tbitmappanel(const Tbitmappanel&) = delete;
    Tbitmappanel& operator=(const Tbitmappanel&) = delete;

    TimageOb* io = nullptr;
    bool dragging = false;
    int32_t hit = -1;
    TcalibPanel* calibPanel = nullptr;
    // The calibration against reference vector data, over the preview area.
    TcalibControl* DragPanel = nullptr;
    TextentPanel* extentPanel = nullptr;
    TcalibOptions* calibOptions = nullptr;
    TsizeOptions* sizeOptions = nullptr;
    Tr2vOptions* r2vOptions = nullptr;
    std::unique_ptr<Tview> viewBm;
    TviewPanel* vp = nullptr;
    TviewPanelBox* vpb = nullptr;
    TviewPanelLines* vpL = nullptr;
    TsideItem* si = nullptr;
    plat::TNotifyEvent onchangeHeight;
    plat::TNotifyEvent onCaption;
    TviewScroll* preview = nullptr;
    TsidePopOut* popOut = nullptr;
    // Asked in place of the file picker: the chosen files with their folders (a folder ends in
    // "/"); empty when cancelled.
    std::function<std::vector<std::string>(const TbitmapPick& pick)> onPickFile;
    // Shows that a step was written (the "DONE" badge by default).
    std::function<void()> onDone;

    void setPreview(TviewScroll* area);
    void setPopOut(TsidePopOut* out);
    // The side menu's click: closes what is open and runs the route of ftopid and fid.
    void doClick(plat::TObject* sender);
    void doClose(plat::TObject* sender);
    void doFinish(plat::TObject* sender);
    void doChanged(plat::TObject* sender);
    void doSave(plat::TObject* sender);
    void doDraw(plat::TObject* sender);
    void doPaint(plat::TObject* sender);
    void doMouseMove(plat::TObject* sender);
    void doMouseDown(plat::TObject* sender);
    void doMouseUp(plat::TObject* sender);
    // The tab was resized.
    void resize2();
    // The bitmap item was opened again.
    void reenter();
    // Complements the first ceil(width / 8) bytes of every row of a one-bit bitmap.
    static void InvertMono(plat::gfx::Bitmap& bm);
    // The pixel rectangle of an extract from the box (left x1, bottom y1, right x2, top y2) of an
    // image, halves rounded to even, clipped to the image; empty when nothing is left.
    [[nodiscard]] static TRect extractRect(const TimageOb& image, double x1, double y1, double x2,
                                           double y2);

protected:
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    std::vector<std::string> pick(TbitmapPick request);
    void done();
    void status(const std::string& text);
    bool loadImage(const std::string& file);
    // An accepted image loaded and named on the status line; else the highlight is cleared.
    bool openImage(const std::string& file);
    void showInPreview(TviewPanel* panel);
    void showPopOut(plat::ui::TControl* panel, const std::string& caption, bool atClick);
    void calibrate(int32_t id);
    void worldFile();
    void convert(int32_t id);
    void convertSet(const std::vector<std::string>& files, int32_t target);
    void invert();
    void extract();
    void reduce();
    void rasterToVector(int32_t id);
    void tiles(int32_t id);
    void layoutCalibPanel();
    void freePanel(plat::ui::TControl*& panel);
    void freeDragPanel();
    // Whether the ECW writer is installed (looked for once when the page is made).
    bool ecwWriter_ = false;
};

} // namespace qv
