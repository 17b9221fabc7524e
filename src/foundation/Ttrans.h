#pragma once

#include "platform/base/TObject.h"
#include "platform/gfx/GdiConst.h"

#include <cstdint>
#include <vector>

namespace qv::plat::gfx {
class Canvas;
} // namespace qv::plat::gfx

namespace qv {

// A world transform saved by a push, with the graphics mode in force before it.
struct XformRec {
    plat::gfx::XFORM form;
    int32_t mode = 0;
};

// A device-context state saved on a canvas, with the value SaveDC answered.
struct dcRec {
    plat::gfx::Canvas* canvas = nullptr;
    int32_t saved = 0;
};

// Two stacks on canvases: world transforms that renderers push before drawing a symbol, label or
// pattern and pop afterwards, and saved device-context states around clipped drawing.
//
// Used in matched pairs on the same canvas: every move is undone by one clear (or all at once by
// clearAll), every saveclip, clip or successful clipToPath by one unclip. A push nests inside the
// transforms already in force (the latest push acts first on drawing coordinates). Destroying the
// object restores nothing. A canvas without a device context takes part in the bookkeeping, and
// the calls on its missing context are skipped.
class Ttrans : public plat::TObject {
public:
    QV_CLASS_NAMES(Ttrans, "r_base")

    // The canvas of the most recent transform push; pops restore on it.
    plat::gfx::Canvas* fcanvas = nullptr;
    // Scratch for the transform being pushed. Its members are singles: what is pushed is the
    // arguments rounded to single precision.
    plat::gfx::XFORM space;
    // Saved transforms and device-context states, newest last.
    std::vector<XformRec> a;
    std::vector<dcRec> dcr;

    // Pushes x' = (x cosg - y sing) multiplyX + dx, y' = (x sing + y cosg) multiplyY + dy, in the
    // advanced graphics mode, and sets the HALFTONE stretch mode.
    void move(plat::gfx::Canvas& canvas, double dx, double dy, double sing, double cosg,
              double multiplyX, double multiplyY);
    void move(plat::gfx::Canvas& canvas, double dx, double dy, double sing, double cosg,
              double multiply);
    void move(plat::gfx::Canvas& canvas, double dx, double dy, double sing, double cosg);
    // A turn by `rotation` radians and a move of the origin to (dx, dy). Creates the geometry
    // engine's global `trig` first when it does not exist yet (through the services hooks).
    void move(plat::gfx::Canvas& canvas, double dx, double dy, double rotation);
    // Pops one transform, restoring the transform and graphics mode saved by its push; false
    // (nothing done) when the stack is empty.
    bool clear();
    // Restores every saved transform, newest to oldest, then empties the stack.
    void clearAll();

    // Saves the canvas's device-context state (after refreshing the canvas so that its pen,
    // brush and font are in the saved state).
    void saveclip(plat::gfx::Canvas& canvas);
    // saveclip, then intersects the clip with the rectangle (logical units).
    void clip(plat::gfx::Canvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // saveclip; unless `outside`, the clip becomes its intersection with the canvas's current
    // path, and when that fails the state is popped again and the answer is false. With
    // `outside` the clip is left as it is and the answer is true.
    bool clipToPath(plat::gfx::Canvas& canvas, bool outside);
    bool clipToPath(plat::gfx::Canvas& canvas) { return clipToPath(canvas, false); }
    // Restores the newest saved state on its canvas and refreshes that canvas; nothing when no
    // state is saved.
    void unclip();
};

} // namespace qv
