/*
 * Lets a control draw directly into the backing bitmap of its top-level window. The geometry
 * functions find where the control lies in that bitmap and which part of it is not covered.
 * canvas() makes a DC of its own when needed, aims it again whenever the application's geometry
 * stamp has moved on, and reports the first use; release() then adds the visible region to what
 * the window has to present and resets the DC. Between beginPaint and endPaint the same canvas
 * draws on a DC handed in from outside.
 */
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Region.h"
#include "platform/ui/Application.h"
#include "platform/ui/ControlCanvas_p.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WinControl.h"

namespace qv::plat::ui {

// ---- geometry

TWinControl* topLevelOf(const TControl* control) {
    // A control without a parent is its own top. The answer is null when the chain ends in a
    // control that is not a TWinControl, and callers must test for it.
    const TControl* c = control;
    while (c && c->parent())
        c = c->parent();
    return const_cast<TWinControl*>(dynamic_cast<const TWinControl*>(c));
}

TPoint nativeOrigin(const TWinControl* top) {
    if (top->wmDecorated())
        return top->clientOrigin();
    return {top->left(), top->top()};
}

TPoint backingOrigin(const TControl* control) {
    const TWinControl* top = topLevelOf(control);
    if (!top)
        return {};
    // Client origin (130, 90) in a window whose native origin is (100, 50) gives (30, 40).
    const TPoint o = control->clientOrigin();
    const TPoint n = nativeOrigin(top);
    return {o.x - n.x, o.y - n.y};
}

TRect windowRect(const TControl* control) {
    return control->boundsRect();
}

namespace {

// The window rectangle of a control on the screen.
TRect screenWindowRect(const TControl* c) {
    TRect r = c->boundsRect();
    if (c->parent()) {
        const TPoint p = c->parent()->clientOrigin();
        r.offset(p.x, p.y);
    }
    return r;
}

// Leaves out the frame that screenWindowRect includes.
TRect screenClientRect(const TControl* c) {
    const TPoint o = c->clientOrigin();
    const TRect cr = c->clientRect();
    return Bounds(o.x, o.y, cr.width(), cr.height());
}

void subtract(gfx::Region& rgn, const TRect& r) {
    if (!r.isEmpty())
        rgn.combine(rgn, gfx::Region(r), gfx::RGN_DIFF);
}

void intersect(gfx::Region& rgn, const TRect& r) {
    rgn.combine(rgn, gfx::Region(r), gfx::RGN_AND);
}

} // namespace

gfx::Region visibleRegion(const TControl* control, bool window) {
    const TWinControl* top = topLevelOf(control);
    // The empty region, used as a clip, lets no drawing through.
    if (!top || !control->showing() || !top->backingStore())
        return gfx::Region();
    const auto* self = dynamic_cast<const TWinControl*>(control);
    gfx::Region rgn(window ? screenWindowRect(control) : screenClientRect(control));
    const TControl* cur = control;
    // Climbs one level at a time in screen coordinates: each parent cuts the region to its client
    // area, then the windowed siblings lying over the present control are taken out. Siblings
    // without a window are not taken out.
    while (const TWinControl* p = cur->parent()) {
        intersect(rgn, screenClientRect(p));
        const bool curWindowed = dynamic_cast<const TWinControl*>(cur) != nullptr;
        // A windowed control is covered only by siblings after it in the list, so `above` starts
        // false and turns true at its own entry. A graphic control lies under all the windowed
        // ones, but they are cut out only when the parent has WS_CLIPCHILDREN.
        bool above = !curWindowed;
        if (!curWindowed && !(p->params().style & WS_CLIPCHILDREN))
            above = false;
        for (int i = 0; i < p->controlCount(); ++i) {
            const TControl* s = p->controls(i);
            const auto* sw = dynamic_cast<const TWinControl*>(s);
            if (!sw)
                continue;
            if (curWindowed && s == cur) {
                above = true;
                continue;
            }
            if (above && s->visible())
                subtract(rgn, screenWindowRect(s));
        }
        cur = p;
    }
    const TPoint n = nativeOrigin(top);
    const gfx::Bitmap* store = top->backingStore();
    intersect(rgn, Bounds(n.x, n.y, store->width(), store->height()));
    // Applies to drawing in the client area only: with `window` true the children stay part of the
    // region.
    if (!window && self && (self->params().style & WS_CLIPCHILDREN))
        for (int i = 0; i < self->controlCount(); ++i) {
            const TControl* s = self->controls(i);
            if (dynamic_cast<const TWinControl*>(s) && s->visible())
                subtract(rgn, screenWindowRect(s));
        }
    // From the screen to the bitmap, whose top-left pixel is the native origin.
    rgn.offset(-n.x, -n.y);
    return rgn;
}

// ---- TControlCanvas

TControlCanvas::TControlCanvas(TControl& control) : control_(control) {}

TControlCanvas::~TControlCanvas() {
    // The application has heard of this canvas only if a DC was made or a use reported, and must
    // then drop its pointer.
    if ((used_ || dc_) && hasApplication())
        application().canvasGone(this);
}

// Gives the canvas the control's own DC when it needs a handle. During a paint the handle in place
// is left alone.
void TControlCanvas::Surface::createHandle() {
    if (!owner_.painting())
        static_cast<void>(owner_.canvas());
}

gfx::Canvas& TControlCanvas::canvas() {
    if (painting())
        return canvas_;
    auto& app = application();
    if (!dc_) {
        // The state is saved before any geometry is applied, so restoring it in release() also
        // drops the bitmap, origin and clip.
        dc_ = std::make_unique<gfx::DC>();
        // The first state, put back after every message.
        dc_->saveDC();
        stamp_ = 0;
        app.surfaceMade(this);
    }
    if (stamp_ != app.geometryStamp())
        applyGeometry();
    if (canvas_.handle() != dc_.get())
        canvas_.setHandle(dc_.get());
    // Reported once per use; release() clears the flag, so that the next drawing is reported and
    // presented again.
    if (!used_) {
        used_ = true;
        app.canvasUsed(this);
    }
    return canvas_;
}

void TControlCanvas::applyGeometry() {
    auto& app = application();
    TWinControl* top = topLevelOf(&control_);
    gfx::Bitmap* store = top ? top->backing_.get() : nullptr;
    dc_->selectBitmap(store);
    const TPoint o = backingOrigin(&control_);
    // Puts (0, 0) at the control's client corner. The clip needs no such shift, because
    // visibleRegion already answers in bitmap coordinates.
    dc_->setViewportOrg(o.x, o.y);
    const gfx::Region vis = visibleRegion(&control_);
    dc_->selectClipRgn(&vis);
    gfx::DeviceCaps caps;
    caps.logPixelsX = caps.logPixelsY = app.screen().pixelsPerInch();
    dc_->setDeviceCaps(caps);
    stamp_ = app.geometryStamp();
}

void TControlCanvas::beginPaint(gfx::DC& dc) {
    // The handle in use is kept on a stack, so paints may nest; it may be null when nothing has
    // been drawn yet.
    paintStack_.push_back(canvas_.handle());
    canvas_.setHandle(&dc);
}

void TControlCanvas::endPaint() {
    if (paintStack_.empty())
        return;
    gfx::DC* previous = paintStack_.back();
    paintStack_.pop_back();
    // The paint may have come after the control moved or its form's store changed: the own
    // surface follows before the canvas draws on it again.
    if (previous && previous == dc_.get() && stamp_ != application().geometryStamp())
        applyGeometry();
    canvas_.setHandle(previous);
}

bool TControlCanvas::drawsOn(const gfx::Bitmap* store) const {
    return dc_ && dc_->bitmap() == store;
}

// Gives up the own DC, for instance before its bitmap goes away; the next canvas() call makes a
// new one.
void TControlCanvas::unhook() {
    if (!dc_)
        return;
    // A paint under way that hands the canvas back to the own DC hands it back to none instead.
    for (gfx::DC*& dc : paintStack_)
        if (dc == dc_.get())
            dc = nullptr;
    if (canvas_.handle() == dc_.get())
        canvas_.setHandle(nullptr);
    dc_.reset();
    stamp_ = 0;
}

void TControlCanvas::release() {
    used_ = false;
    if (!dc_)
        return;
    TWinControl* top = topLevelOf(&control_);
    if (top && top->present_) {
        // Taken before the DC is reset, and added to what other canvases of the same window have
        // already left there.
        const gfx::Region vis = visibleRegion(&control_);
        top->present_->combine(*top->present_, vis, gfx::RGN_OR);
    }
    // Restoring uses up the saved state, so it is saved again for the next round. Pens, fonts and
    // clips the program selected end here, and applyGeometry must follow whatever the stamp says.
    if (dc_->restoreDC(1))
        dc_->saveDC();
    applyGeometry();
    // The canvas lets go of the DC: a later drawing call through a reference kept meanwhile
    // takes it again through canvas(), and so is presented too.
    if (canvas_.handle() == dc_.get())
        canvas_.setHandle(nullptr);
}

} // namespace qv::plat::ui
