#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/Tview.h"
#include "foundation/r_types.h"
#include "platform/base/Messages.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv::plat::gfx {
class Bitmap;
class Canvas;
class DC;
} // namespace qv::plat::gfx

namespace qv::plat::ui {
class TTimer;
} // namespace qv::plat::ui

namespace qv {

class Tbm24;
class Tgob;
class TcanvasBitmap;
class Ttrans;
class TviewOps;

// The owner-drawn control that shows a map: it owns a Tview and blits the view's off-screen
// bitmap (which others assign and own) when it paints; it draws no map content itself.
//
// Mouse events run through chains of handlers in stages: stage 0 and 1 belong to pages and
// owners, stage 2 to the bound tool operation (run only while pendingOK still holds after the
// earlier stages), and the move chain has a stage 3 after it. setOps binds a TviewOps as stage 2,
// as the paint handler (onPaint2, which then paints everything: the control stops blitting the
// bitmap itself) and as the key-up handler. Key-downs always reach doKeyDown, which hands them
// to the operation's onKeyDown.
//
// refresh paints at once (the backing store, then an immediate present) unless a hold-off is in
// force: the tick count is below refreshTickCount (unsigned, so 0 never holds off) and
// forcerefresh is not set. redraw fills the view's bitmap and asks onDraw to draw into it; it
// does not repaint.
//
// Its own navigation: direct panning (withPan or tool 1), keyboard panning and zooming on key-up,
// optional wheel zooming, zooming to boxes, and drawing single objects for preview pages.
class TviewPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TviewPanel, "r_view")

    // Made on its owner (also its parent when that is a windowed control); tool 1, no operation.
    explicit TviewPanel(plat::ui::TComponent* aowner);
    TviewPanel(const TviewPanel&) = delete;
    TviewPanel& operator=(const TviewPanel&) = delete;
    // Frees what the control made; the operation, the view's bitmap and the calibrated images
    // belong to others.
    ~TviewPanel() override;

    int32_t ftool = 0;
    TviewOps* fops = nullptr;
    ViewRec priorVr;
    double lastx = 0;
    double lasty = 0;
    std::unique_ptr<Ttrans> trans;
    bool fPan = false;
    std::unique_ptr<plat::ui::TTimer> wheelTimer;
    TNotifyEvent onMouseMove0;
    TNotifyEvent onMouseUp0;
    TNotifyEvent onMouseDown0;
    TNotifyEvent fOnUpdateScroll;
    bool fmouseInView = false;
    uint32_t keyDownTickCount = 0;
    // Exists exactly while a post-paint handler is set.
    std::unique_ptr<TcanvasBitmap> PostPaintBM;
    TNotifyEvent onDraw;
    TNotifyEvent onPaint2;
    TNotifyEvent onPaint3;
    TNotifyEvent onViewChanged;
    TNotifyEvent onPaintDone;
    TNotifyEvent onMouseMove1;
    TNotifyEvent onMouseUp1;
    TNotifyEvent onMouseDown1;
    TNotifyEvent onMouseMove2;
    TNotifyEvent onMouseUp2;
    TNotifyEvent onMouseDown2;
    TNotifyEvent onMouseLeave2;
    TNotifyEvent onMouseMove3;
    TNotifyEvent onMouseLeave3;
    TNotifyEvent onMouseEnter2;
    TNotifyEvent onResize2;
    TNotifyEvent onCoord;
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t dragx = 0;
    int32_t dragy = 0;
    bool pendingOK = false;
    bool dragok = false;
    std::unique_ptr<Tview> view;
    bool forcerefresh = false;
    const plat::gfx::Bitmap* calibratedBm = nullptr;
    Tbm24* calibratedBm24 = nullptr;
    double bmx1 = 0;
    double bmy1 = 0;
    double bmMp = 0;
    uint32_t refreshTickCount = 0;
    bool withInheritedPaint = false;

    // ---- properties
    [[nodiscard]] int32_t tool() const { return ftool; }
    void setTool(int32_t value);
    [[nodiscard]] TviewOps* viewOps() const { return fops; }
    void setOps(TviewOps* ops);
    [[nodiscard]] bool withPan() const { return fPan; }
    void setPan(bool value) { fPan = value; }
    [[nodiscard]] const TNotifyEvent& postPaint() const { return fonPostPaint; }
    void setPostPaint(TNotifyEvent handler);
    [[nodiscard]] bool MouseInView() const { return fmouseInView; }
    [[nodiscard]] bool WithMouseWheel() const { return static_cast<bool>(onMouseWheel2); }
    void setMouseWheel(bool value);

    // Passes the bounds on only when one of them differs, so that no resize runs for nothing.
    void setBounds(int32_t aleft, int32_t atop, int32_t awidth, int32_t aheight) override;

    // ---- drawing and painting
    void redraw();
    // Copies the centre and scale of a sending Tview first; then redraw and refresh.
    void redraw(plat::TObject* sender);
    void refresh();
    void refresh(plat::TObject* sender);
    // The operation's finished bitmap (the sender) onto the control, through onPostPaint.
    void doNeedPaint(plat::TObject* sender);
    // A partly drawn bitmap (the sender) onto the control while a long redraw runs.
    void doPartialDraw(plat::TObject* sender);

    // ---- view set-up and zooming (world metres, y up)
    bool initView(double x1, double y1, double x2, double y2);
    void ZoomToBox(double x1, double y1, double x2, double y2);
    void ZoomToBoxPlus(double x1, double y1, double x2, double y2);
    void ZoomToBoxPlus(double x1, double y1, double x2, double y2, bool neat);
    void ZoomToBoxPlus(double x1, double y1, double x2, double y2, double minscale, bool neat);
    void zoomToExtent();
    void zoomToMp(double x, double y, double mp);
    void zoomToScale(double x, double y, double scale);

    // ---- single objects on the view's canvas, with its current pen and brush
    void drawgob(Tgob& gob, bool wantcaptions);
    void DrawText(plat::gfx::Canvas& canvas, Tgob& gob);
    void drawLine(const Txyvalues& xy);
    [[nodiscard]] std::string coordStr() const;

    // ---- event handlers (installed by the constructor)
    void doMouseDown(plat::TObject* sender, plat::ui::TMouseButton Button,
                     plat::ui::TShiftState Shift, int32_t X, int32_t Y);
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton Button,
                   plat::ui::TShiftState Shift, int32_t X, int32_t Y);
    void doMouseMove(plat::TObject* sender, plat::ui::TShiftState Shift, int32_t X, int32_t Y);
    void doMouseEvent(plat::TObject* sender);
    void doKeyDown(plat::TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift);
    void doKeyUp(plat::TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift);
    void doResize(plat::TObject* sender);
    void doMouseWheel2(plat::TObject* sender);
    void doWheelTimer(plat::TObject* sender);

    // Where a calibrated image of w x h pixels, lower-left corner (x1, y1), mp metres a pixel,
    // shows on the view: the whole image pixels that are visible (source) and the view pixels
    // they cover (target). False when nothing shows or the image has no size or scale.
    static bool calibratedPlacement(const Tview& v, int32_t w, int32_t h, double x1, double y1,
                                    double mp, TRect& source, TRect& target);

    // The canvas over the view's bitmap (nullptr without one); kept while the bitmap stays.
    [[nodiscard]] plat::gfx::Canvas* bitmapCanvas();

protected:
    void paint() override;

private:
    TNotifyEvent fonPostPaint;
    // Screen points of the object drawgob draws, kept so that drawing many objects reuses them.
    Tpoints gobPoints_;
    TiList gobRings_;
    // The canvas over view->fbm, rebuilt when the bitmap or its size changes.
    std::unique_ptr<plat::gfx::DC> bmDc_;
    std::unique_ptr<plat::gfx::Canvas> bmCanvas_;
    const plat::gfx::Bitmap* bmOf_ = nullptr;
    int32_t bmW_ = 0;
    int32_t bmH_ = 0;
    int32_t bmFormat_ = -1;
    // The view's cursor was not put there by a mouse move (a redraw, or nothing yet, set it):
    // a press then takes its own point, not one a redraw read after the button went down.
    bool cursorNotFromMove_ = true;

    void excludeChildren(plat::gfx::Canvas& canvas);
    void drawCalibrated(plat::gfx::DC& target, const plat::gfx::DC& source, int32_t w, int32_t h);
    void setScreenCursor(plat::ui::TCursor c);
};

} // namespace qv
