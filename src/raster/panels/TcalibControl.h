#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

namespace plat::ui {
class TTimer;
}

class Tbm24;
class TbmTriangle;
class Tbutton;
class TgobArray;
class TsaveFileButton;
class TsliderLite;
class TopenFileButton;
class TviewPanel;
class Tview;
class Twic;

// The working view of a calibration by hand: reference vector data drawn as plain shapes, with
// the image laid over it through the triangle painter. The user clicks a reference line to set
// the reference point (x0, y0), drags the image relative to it (the "drag" box), turns and
// stretches it about it (the red circle), and zooms; SaveAs writes the image as placed, north-up,
// with its world file.
class TdragCalibrate : public TQVcontrol {
public:
    QV_CLASS_NAMES(TdragCalibrate, "r_bmTriangle")

    static constexpr int32_t kHitNone = 0;
    static constexpr int32_t kHitCircle = 1;
    static constexpr int32_t kHitDragBox = 5;
    // The settling time of a wheel zoom.
    static constexpr uint32_t kWheelSettleMs = 250;
    static constexpr int32_t kMinImageWid = 1;
    static constexpr int32_t kMaxImageWid = 1000000;

    explicit TdragCalibrate(plat::ui::TComponent* aowner);
    ~TdragCalibrate() override;

    TviewPanel* panel = nullptr;
    Tview* view = nullptr;
    std::unique_ptr<Tbm24> basebm;
    std::unique_ptr<Tbm24> gBm;
    std::unique_ptr<TgobArray> fg;
    std::string fdrafile;
    std::unique_ptr<Twic> wic;
    std::string fname;
    std::unique_ptr<TbmTriangle> bt;
    double x0 = 0, y0 = 0;
    double px = 0, py = 0;
    double rotation = 0;
    int32_t imageWid = 400;
    double sppp = 1;
    double wid = 0, hei = 0;
    int32_t centreXi = 0, centreYi = 0;
    int32_t radiusi = 300;
    int32_t hit = kHitNone;
    bool dragging = false;
    int32_t dragx = 0, dragy = 0;
    TRect dragBox;
    bool needsRedraw = false;
    double newscale = 0;
    double zoomF = 0;
    TPoint zoomPt;
    std::unique_ptr<plat::ui::TTimer> wheeltimer;
    int32_t opacity = 50;
    Tbutton* plusBut = nullptr;
    Tbutton* minusBut = nullptr;
    Tbutton* saveBut = nullptr;
    plat::TNotifyEvent onFinish;
    plat::TNotifyEvent onCoord;

    [[nodiscard]] const std::string& draFile() const { return fdrafile; }
    // Reads the reference data (drawing or shapefile); false, with the reason shown, when it
    // cannot be read (the previous data stays).
    bool setDra(const std::string& file);
    [[nodiscard]] const std::string& imagefile() const { return fname; }
    bool setName(const std::string& file);
    // Writes the image as now placed; false, with the reason shown, when nothing was written.
    bool SaveAs(const std::string& file);
    // The pointer's handlers, at the view panel's pointer position (view cursorx, cursory).
    void doMouseMove(plat::TObject* sender);
    void doMouseDown(plat::TObject* sender);
    void doMouseUp(plat::TObject* sender);
    void doDraw(plat::TObject* sender);
    void doWheel(plat::TObject* sender, plat::ui::TShiftState shift, int32_t wheelDelta,
                 TPoint mousePos, bool& handled);
    void doResize();
    void doClick(plat::TObject* sender);
    void doTimer(plat::TObject* sender);
    // Redraws the view and shows it.
    void redraw();

protected:
    void resize() override;

private:
    void initView();
    void redrawG();
    void drawHandles(Tbm24& target);
    // Whether the image was drawn since it was loaded (its corners are known).
    bool drawn_ = false;
    int32_t pressX_ = 0, pressY_ = 0;
};

// The panel of the calibration against reference vector data: the reference file and image
// choosers, zoom buttons, the image's opacity, "Save calibrated image as", a close box and the
// coordinate under the pointer, above the working view.
class TcalibControl : public TQVcontrol {
public:
    QV_CLASS_NAMES(TcalibControl, "r_bmTriangle")

    explicit TcalibControl(plat::ui::TComponent* aowner);
    ~TcalibControl() override;

    TdragCalibrate* dg = nullptr;
    TopenFileButton* vecBut = nullptr;
    TopenFileButton* bmBut = nullptr;
    Tbutton* plusBut = nullptr;
    Tbutton* minusBut = nullptr;
    TsliderLite* opacityBox = nullptr;
    TsaveFileButton* saveBut = nullptr;
    TRect closeBox;
    int32_t hit = 0;
    plat::TNotifyEvent onFinish;
    std::string coordText;
    // Shows that the image was written (the "DONE" badge by default).
    std::function<void()> onDone;

    void doClick(plat::TObject* sender);
    void doCoord(const std::string& text);
    void doResize();
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                   plat::ui::TShiftState shift, int32_t x, int32_t y);

protected:
    void paint() override;
    void resize() override;
};

} // namespace qv
