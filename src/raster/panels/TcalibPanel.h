#pragma once

#include "foundation/TQVcontrol.h"
#include "raster/draw/TcontrolPt.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

class TcanvasBitmap;
class Tbutton;
class Tedit;
class TimageOb;
class Tview;
class TviewPanel;

// A magnified view of the image (8 screen pixels a pixel) under a fixed red crosshair: the user
// drags the image to put the crosshair on the exact spot, and onChange reports the world position
// now under it (newx, newy).
class TdetailPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TdetailPanel, "r_utilityBm")

    explicit TdetailPanel(plat::ui::TComponent* aowner);
    ~TdetailPanel() override;

    std::unique_ptr<TcanvasBitmap> bm;
    bool dragging = false;
    double ppp = 8.0;
    std::unique_ptr<Tview> vw;
    plat::TNotifyEvent onChange;
    double newx = 0;
    double newy = 0;

    [[nodiscard]] TimageOb* io() const { return fio; }
    void setIo(TimageOb* value);
    // Centres the view on the world point at the image's pixel size over ppp, and redraws.
    void setCentre(double x, double y);
    void redraw();
    void doResize();
    void doMouseDown(plat::TObject* sender, plat::ui::TMouseButton button,
                     plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                   plat::ui::TShiftState shift, int32_t x, int32_t y);

protected:
    void paint() override;
    void resize() override;

private:
    TimageOb* fio = nullptr;
};

// Calibrates an image from control points placed on it: two known points (option 1: the image is
// turned north-up, rescaled and written as a new file), a known point and a known distance
// (option 2: the world file and the calibration trailer of the image itself), or four known
// points near the corners (option 5: the image is warped into a new file). The bitmap page shows
// the points on its preview and moves them; `stage` is the point being placed.
class TcalibPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TcalibPanel, "r_utilityBm")

    static constexpr int32_t kTwoPoints = 1;
    static constexpr int32_t kDistance = 2;
    static constexpr int32_t kFourPoints = 5;

    explicit TcalibPanel(plat::ui::TComponent* aowner);
    ~TcalibPanel() override;

    TdetailPanel* dp = nullptr;
    int32_t option = 0;
    int32_t stage = 0;
    // The page's preview and the image's pixel transform (not owned).
    TviewPanel* vp = nullptr;
    Tview* viewBm = nullptr;
    int32_t screenx = 0;
    int32_t screeny = 0;
    double distance = 0;
    Tedit* xedit = nullptr;
    Tedit* yedit = nullptr;
    Tedit* distEdit = nullptr;
    Tbutton* finishBut = nullptr;
    Tbutton* cancelBut = nullptr;
    // A, B, C, D.
    TcontrolPt cp[4];
    plat::TNotifyEvent onFinish;
    std::string filename;
    // Asks for the image to write, of the file type (the file picker by default); empty: cancel.
    std::function<std::string(int32_t type)> onPickFile;
    // Shows that the calibration was written (the "DONE" badge by default).
    std::function<void()> onDone;

    void setOption(int32_t value);
    void setStage(int32_t value);
    // Starts the points at their places on an image of w x h pixels over the box (left x1,
    // bottom y1, right x2, top y2): A and B a row apart from the sides in options 1 and 2, the
    // four corners' sixteenths in option 5.
    void startPoints(int32_t w, int32_t h, double x1, double y1, double x2, double y2);
    // Shows the current point in the edits and centres the detail view on it.
    void update() override;
    void doClick(plat::TObject* sender);
    // Writes the calibrated image of options 1 and 5; false, with the reason shown, when the
    // points give no scale or nothing was written.
    bool saveAs(const std::string& target);
    // Calibrates the image in place (option 2); false, with the reason shown, when it was not.
    bool calibrateInPlace();
    void doResize();

protected:
    void paint() override;
    void resize() override;

private:
    // The points' pixel and world distances from A to B.
    [[nodiscard]] double pixelDistance() const;
    [[nodiscard]] double worldDistance() const;
    [[nodiscard]] bool imageSize(int32_t& w, int32_t& h) const;
    void finished();
    void finish();
    Tedit* makeEdit();
};

} // namespace qv
