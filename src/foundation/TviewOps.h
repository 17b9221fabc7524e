#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/Geometry.h"
#include "platform/base/Messages.h"

#include <cstdint>

namespace qv::plat::gfx {
class Bitmap;
class Canvas;
} // namespace qv::plat::gfx

namespace qv::plat::ui {
class TWinControl;
} // namespace qv::plat::ui

namespace qv {

class Tview;

// A key notification: sender, the key code (which the handler may change) and the shift state.
using TviewKeyEvent = plat::Delegate<void(TObject* sender, uint16_t& key, plat::ui::TShiftState)>;

// The base of every mouse tool operation (draw, edit, select, navigate, brush, flood, picker and
// box operations). The map view control that shows the bound view routes its mouse-down to
// doMouseDown1, mouse-move to doMouseMove2, mouse-up to doMouseUp1, paint to doPaint2 and key-up
// to doKeyUp. The pointer position, buttons and modifier keys of an event are read from the view
// (cursorx, cursory, downx, downy, shiftState, button), not passed.
//
// One press runs: doMouseDown1 (state set) -> doMouseDown2 -> doMouseMove2 while dragging ->
// doMouseUp1 -> doMouseUp2 -> state cleared. The operation frees nothing it refers to.
class TviewOps : public TqvObject {
public:
    QV_CLASS_NAMES(TviewOps, "r_base")

    TviewOps() = default;
    ~TviewOps() override = default;

    // Bound by the control that shows the view.
    plat::ui::TWinControl* win = nullptr;
    Tview* fview = nullptr;
    // The canvas the operation paints its feedback on.
    plat::gfx::Canvas* fcanvas = nullptr;
    bool fdragging = false;
    // The pointer is over the view (kept by subclasses).
    bool fmouseInView = false;
    // The left or right button is held during the current press.
    bool leftDown = false;
    bool rightdown = false;
    // The live-layer bitmap and the top bitmap the operation may draw into (set by the owner).
    plat::gfx::Bitmap* livebm = nullptr;
    plat::gfx::Bitmap* topbm = nullptr;
    // Requests to the owner and notifications, each raised only when set.
    TNotifyEvent onNeedRedrawLiveLayer;
    TNotifyEvent onNeedRefresh;
    TNotifyEvent onNeedRedraw;
    TNotifyEvent onNeedPaint;
    TNotifyEvent onMouseLeave;
    TNotifyEvent onMouseEnter;
    TNotifyEvent onViewChanged;
    TNotifyEvent onDisconnect;
    TviewKeyEvent onKeyDown;
    TviewKeyEvent onKeyUp;

    [[nodiscard]] Tview* view() const { return fview; }
    [[nodiscard]] plat::gfx::Canvas* canvas() const { return fcanvas; }
    [[nodiscard]] bool dragging() const { return fdragging; }
    void setDragging(bool value) { fdragging = value; }
    // Where the button of the current press went down (the view's downx, downy), and the world
    // point shown there. A press handler that needs no snapped point reads these, not the
    // cursor: a redraw since the last move sets the cursor to where the pointer is by then,
    // which on a busy machine is already past the press.
    [[nodiscard]] TPoint pressPixel() const;
    [[nodiscard]] xyrec pressWorld() const;

    // Sets dragging and the button flags from the view's shift state, then doMouseDown2.
    void doMouseDown1(TObject* Sender);
    // doMouseUp2, which still sees the press's state; then the button flags and dragging are
    // cleared (also when doMouseUp2 throws).
    void doMouseUp1(TObject* Sender);

    // What each tool operation does; the base has no behaviour for them.
    virtual void doMouseDown2(TObject* Sender) = 0;
    virtual void doMouseUp2(TObject* Sender) = 0;
    virtual void doMouseMove2(TObject* Sender) = 0;
    virtual void doPaint2(TObject* Sender) = 0;
    virtual void doKeyUp(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) = 0;
    virtual void doKeyDown(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) = 0;
};

} // namespace qv
