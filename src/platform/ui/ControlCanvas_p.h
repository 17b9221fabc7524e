#pragma once

#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv::plat::gfx {
class Region;
}

namespace qv::plat::ui {

class TControl;
class TWinControl;

// The canvas of a graphic or custom control.
//
// Inside paint it draws on the paint DC (clipped to what must be painted). Outside paint it draws
// on a DC of its own over the form's backing store, with the origin at the control's client area
// and the clip at what is visible of the control; that DC is put back to its first state after
// every message the application handles (as if a new DC were taken each time), and what it drew
// is presented when the loop is next idle.
//
// The own DC draws on the form's backing store. When the application frees that store (the form's
// window is made again, lost, or the form is placed on another control) it unhooks every canvas
// drawing on it: the DC goes, and the next drawing call, through this object or through a
// reference to the canvas held meanwhile, makes a new one over whatever store the control lies on
// then.
class TControlCanvas {
public:
    explicit TControlCanvas(TControl& control);
    ~TControlCanvas();
    TControlCanvas(const TControlCanvas&) = delete;
    TControlCanvas& operator=(const TControlCanvas&) = delete;

    [[nodiscard]] gfx::Canvas& canvas();
    void beginPaint(gfx::DC& dc);
    void endPaint();
    [[nodiscard]] bool painting() const { return !paintStack_.empty(); }
    // Presents what the own DC may have drawn and puts the DC back to its first state.
    void release();
    // Whether the own DC draws on `store`.
    [[nodiscard]] bool drawsOn(const gfx::Bitmap* store) const;
    // Lets go of the own DC before its store is freed; the next use makes a new one.
    void unhook();

private:
    // The canvas that makes its owner's DC when a drawing call finds none.
    class Surface final : public gfx::Canvas {
    public:
        explicit Surface(TControlCanvas& owner) : owner_(owner) {}

    protected:
        void createHandle() override;

    private:
        TControlCanvas& owner_;
    };

    void applyGeometry();

    TControl& control_;
    Surface canvas_{*this};
    std::unique_ptr<gfx::DC> dc_;
    uint64_t stamp_ = 0;
    bool used_ = false;
    std::vector<gfx::DC*> paintStack_;
};

// ---- geometry shared by the painting code
// The top-level windowed control a control lies on (itself for a top-level one); null when the
// chain of parents does not end in a top-level window.
[[nodiscard]] TWinControl* topLevelOf(const TControl* control);
// The screen position of the backing store's top-left pixel of a top-level control.
[[nodiscard]] TPoint nativeOrigin(const TWinControl* top);
// The client area's top-left pixel in backing-store coordinates.
[[nodiscard]] TPoint backingOrigin(const TControl* control);
// What is visible of the control's client area (or of its whole window when `window`), in
// backing-store coordinates: clipped by its parents, without the windowed siblings above it and,
// for windows with WS_CLIPCHILDREN, without its windowed children. Empty when it is not showing.
[[nodiscard]] gfx::Region visibleRegion(const TControl* control, bool window = false);
// The window rectangle (frame included) in the parent's client coordinates (top-level: screen).
[[nodiscard]] TRect windowRect(const TControl* control);

} // namespace qv::plat::ui
