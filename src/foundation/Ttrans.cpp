/*
 * Keeps two independent stacks for drawing on a canvas: `a` for world transforms, pushed by move
 * and popped by clear, and `dcr` for clip states, pushed by saveclip and popped by unclip. States
 * come back innermost first. A push is recorded even when the canvas has no device context, so the
 * pairs still match.
 */
#include "foundation/Ttrans.h"

#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"

#include <cmath>

namespace qv {

using plat::gfx::Canvas;
using plat::gfx::DC;

void Ttrans::move(Canvas& canvas, double dx, double dy, double sing, double cosg, double multiplyX,
                  double multiplyY) {
    // The records name no canvas: clear and clearAll restore on the one moved last.
    fcanvas = &canvas;
    XformRec& e = a.emplace_back();
    DC* dc = canvas.handle();
    if (dc) {
        e.mode = dc->setGraphicsMode(plat::gfx::GM_ADVANCED);
        e.form = dc->worldTransform();
    }
    // A point maps to x * eM11 + y * eM21 + eDx and x * eM12 + y * eM22 + eDy: with sing 1, cosg
    // 0, multiplyX 2, dx 100 and dy 50, (10, 0) lands on (100, 70).
    space.eM11 = static_cast<float>(cosg * multiplyX);
    space.eM12 = static_cast<float>(sing * multiplyX);
    space.eM21 = static_cast<float>(-sing * multiplyY);
    space.eM22 = static_cast<float>(cosg * multiplyY);
    space.eDx = static_cast<float>(dx);
    space.eDy = static_cast<float>(dy);
    if (dc) {
        // Left multiplication applies the new transform before the existing one, so a nested move
        // is relative to the outer one.
        dc->modifyWorldTransform(space, plat::gfx::MWT_LEFTMULTIPLY);
        dc->setStretchBltMode(plat::gfx::HALFTONE);
    }
}

void Ttrans::move(Canvas& canvas, double dx, double dy, double sing, double cosg, double multiply) {
    move(canvas, dx, dy, sing, cosg, multiply, multiply);
}

void Ttrans::move(Canvas& canvas, double dx, double dy, double sing, double cosg) {
    move(canvas, dx, dy, sing, cosg, 1, 1);
}

void Ttrans::move(Canvas& canvas, double dx, double dy, double rotation) {
    // The hook creates `trig` only when it is missing.
    if (auto& hook = serviceHooks().createTrig)
        hook();
    // The geometry engine's sine and cosine: long double evaluation rounded to double.
    const long double r = rotation;
    const auto s = static_cast<double>(std::sin(r));
    const auto c = static_cast<double>(std::cos(r));
    move(canvas, dx, dy, s, c, 1, 1);
}

bool Ttrans::clear() {
    if (a.empty())
        return false;
    const XformRec e = a.back();
    if (fcanvas) {
        if (DC* dc = fcanvas->handle()) {
            // The transform goes back first, since GDI refuses to leave advanced mode while a
            // transform other than identity is set.
            dc->setWorldTransform(e.form);
            dc->setGraphicsMode(e.mode);
        }
    }
    a.pop_back();
    return true;
}

void Ttrans::clearAll() {
    DC* dc = fcanvas ? fcanvas->handle() : nullptr;
    if (dc)
        for (auto it = a.rbegin(); it != a.rend(); ++it) {
            dc->setWorldTransform(it->form);
            dc->setGraphicsMode(it->mode);
        }
    a.clear();
}

void Ttrans::saveclip(Canvas& canvas) {
    canvas.refresh();
    int32_t saved = 0;
    if (DC* dc = canvas.handle())
        saved = dc->saveDC();
    dcr.push_back(dcRec{&canvas, saved});
}

void Ttrans::clip(Canvas& canvas, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    saveclip(canvas);
    if (DC* dc = canvas.handle())
        dc->intersectClipRect(x1, y1, x2, y2);
}

bool Ttrans::clipToPath(Canvas& canvas, bool outside) {
    saveclip(canvas);
    // The state is saved but the clip is untouched; the caller still owes an unclip.
    if (outside)
        return true;
    DC* dc = canvas.handle();
    if (!dc || !dc->selectClipPath(plat::gfx::RGN_AND)) {
        // Drops the state saved above, so a false answer needs no unclip.
        unclip();
        return false;
    }
    return true;
}

void Ttrans::unclip() {
    if (dcr.empty())
        return;
    const dcRec e = dcr.back();
    dcr.pop_back();
    if (e.canvas) {
        if (DC* dc = e.canvas->handle(); dc && e.saved > 0)
            dc->restoreDC(e.saved);
        e.canvas->refresh();
    }
}

} // namespace qv
