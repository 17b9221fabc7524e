/*
 * Keeps track of what each window has to repaint and carries the result to the screen. Marking
 * adds client rectangles to a window's update region; beginPaint takes that region over and hands
 * out a DC on the backing store of the top-level window. Areas drawn there are gathered in the top
 * level's present_ region, in backing-store coordinates, until flushPresents copies them to the
 * native window. updateWindow and updateTree send WM_PAINT at once instead of leaving it to the
 * queue, and both finish with a flush.
 */
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Region.h"
#include "platform/sys/Report.h"
#include "platform/ui/Application.h"
#include "platform/ui/Application_p.h"
#include "platform/ui/Colors.h"
#include "platform/ui/ControlCanvas_p.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollBar_p.h"
#include "platform/ui/WinControl.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace qv::plat::ui {

// Marking for painting. A window with WS_CLIPCHILDREN keeps its children out of its painting, so
// only it is marked; any other window paints over its children and theirs, so every window of
// its tree under the rectangle is marked too and paints after it.
void Application::invalidateRect(TWinControl* control, const TRect* rect, bool erase) {
    // No rectangle means the whole client area. Anything outside the client is cut off, so with a
    // 100 by 50 client the rectangle (90,40)-(120,60) marks only (90,40)-(100,50). If nothing is
    // left, neither the region nor the erase flag changes.
    const TRect client = control->clientRect();
    const TRect r = rect ? TRect::intersect(*rect, client) : client;
    if (r.isEmpty())
        return;
    if (!control->update_)
        control->update_ = std::make_unique<gfx::Region>();
    control->update_->combine(*control->update_, gfx::Region(r), gfx::RGN_OR);
    // The flag is only ever raised here: a later mark without erase does not cancel an earlier one
    // with it. beginPaint clears it together with the region.
    if (erase)
        control->erase_ = true;
    if (!(control->params().style & WS_CLIPCHILDREN))
        invalidateChildren(control, r, erase);
}

// The rectangle is in the parent's client coordinates. The children under it are marked whatever
// the parent's style, because here their own pixels are to be painted again as well.
void Application::invalidateExposed(TWinControl* parent, const TRect& rect) {
    invalidateRect(parent, &rect, true);
    // Without WS_CLIPCHILDREN invalidateRect has marked the children already.
    if (parent->params().style & WS_CLIPCHILDREN)
        invalidateChildren(parent, rect, true);
}

void Application::invalidateChildren(TWinControl* control, const TRect& rect, bool erase) {
    for (TWinControl* child : control->windows_) {
        // A hidden child is passed over with everything below it.
        if (!child->visible())
            continue;
        const TRect b = child->boundsRect();
        TRect hit = TRect::intersect(b, rect);
        if (hit.isEmpty())
            continue;
        const TRect f = child->ncFrame();
        // The hit is in the parent's client coordinates and becomes the child's own. For a child
        // at (10,20) with a 2-pixel frame, a hit of (10,20)-(50,50) moves by (-12,-22) to
        // (-2,-2)-(38,28); invalidateRect then cuts off the part that lies on the frame, leaving
        // (0,0)-(38,28).
        hit.offset(-(b.left + f.left), -(b.top + f.top));
        invalidateRect(child, &hit, erase);
        // The child keeps its own children out of its painting, but not out of the parent's.
        if (child->params().style & WS_CLIPCHILDREN)
            invalidateChildren(child, hit, erase);
    }
}

// Children that invalidateRect has marked already are marked again in full, which does no harm, as
// regions are united.
void Application::invalidateTree(TWinControl* control) {
    invalidateRect(control, nullptr, true);
    for (TWinControl* child : control->windows_)
        if (child->visible())
            invalidateTree(child);
}

void Application::invalidateGraphic(TControl* control) {
    // A windowed control has an update region of its own. Any other control is drawn by its
    // parent, so its rectangle is marked there, and without a parent there is nothing to mark. An
    // opaque control (csOpaque) asks for no erasing.
    if (auto* w = dynamic_cast<TWinControl*>(control)) {
        invalidateRect(w, nullptr, !(w->controlStyle() & csOpaque));
        return;
    }
    if (!control->parent())
        return;
    const TRect r = control->boundsRect();
    invalidateRect(control->parent(), &r, !(control->controlStyle() & csOpaque));
}

void Application::updateWindow(TWinControl* control) {
    if (control->showing() && control->updatePending()) {
        // beginPaint counts up paints_. If the count is the same after WM_PAINT, the handler never
        // took the update region, and the queue would report the window as waiting to be painted
        // again and again, so the region is dropped. The handle is looked up first because the
        // handler may have freed the control.
        const uint32_t paints = control->paints_;
        const HWND h = control->handle();
        sendMessage(h, WM_PAINT);
        if (findControl(h) == control && control->paints_ == paints)
            control->update_.reset();
    }
    // Runs even when the window had nothing to paint, so that drawing done earlier reaches the
    // screen too.
    flushPresents();
}

void Application::setIcon(const gfx::Bitmap& image) {
    // A copy is kept, so the caller's bitmap need not outlive the call, and iconToNative can give
    // the same icon to a single window later.
    d_->icon = std::make_unique<gfx::Bitmap>(image);
    for (TWinControl* top : d_->topLevels)
        if (top->native_)
            backend_.setWindowIcon(top->native_, *d_->icon);
}

void Application::iconToNative(TWinControl* control) {
    if (d_->icon && control->native_)
        backend_.setWindowIcon(control->native_, *d_->icon);
}

void Application::updateTree(TWinControl* control) {
    // Each window once, so that a paint handler that marks itself again cannot keep us here.
    std::vector<TWinControl*> order;
    // Parents are listed before their children, since a parent may paint over them. The lambda
    // gets itself as an argument because it cannot name itself while it is being defined.
    auto collect = [&](auto& self, TWinControl* w) -> void {
        if (!w->visible())
            return;
        order.push_back(w);
        for (TWinControl* child : w->windows_)
            self(self, child);
    };
    collect(collect, control);
    // From here on only handles are carried across the paint calls; the pointers in `order` may be
    // dangling after the first one.
    std::vector<HWND> handles;
    handles.reserve(order.size());
    for (TWinControl* w : order)
        handles.push_back(w->handle());
    for (const HWND h : handles) {
        // Painting may free windows of the tree.
        TWinControl* w = findControl(h);
        // Asked again for each window, as an earlier handler may have freed, hidden or already
        // painted it.
        if (!w || !w->showing() || !w->updatePending())
            continue;
        const uint32_t paints = w->paints_;
        sendMessage(h, WM_PAINT);
        if (findControl(h) == w && w->paints_ == paints)
            w->update_.reset();
    }
    flushPresents();
}

namespace {

void fillEdge(gfx::DC& dc, const TRect& r, int32_t colour) {
    if (!r.isEmpty())
        dc.fillRect(r, gfx::Brush::solid(colorToRGB(colour)));
}

// Draws the frame of a window whose frame is ours (WS_BORDER, WS_EX_CLIENTEDGE) into the backing
// store, clipped to what is visible of the window outside its client area.
void drawFrame(TWinControl* control, gfx::Bitmap& store) {
    const TRect f = control->ncFrame();
    const TPoint bars = scrollBarRoom(*control);
    // Neither a frame nor room for scroll bars: nothing lies outside the client area.
    if (f.left == 0 && f.top == 0 && f.right == 0 && f.bottom == 0 && bars.x == 0 && bars.y == 0)
        return;
    gfx::Region clip = visibleRegion(control, true);
    const TPoint o = backingOrigin(control);
    const TRect client = control->clientRect();
    // The client area is taken out of the clip, so redrawing the frame never touches what the
    // window has painted inside it.
    clip.combine(clip, gfx::Region(Bounds(o.x, o.y, client.width(), client.height())),
                 gfx::RGN_DIFF);
    if (clip.empty())
        return;
    gfx::DC dc(&store);
    dc.selectClipRgn(&clip);
    // Window coordinates in the backing store.
    TRect w = Bounds(o.x - f.left, o.y - f.top, control->width(), control->height());
    const TCreateParams p = control->params();
    // Each ring is drawn and the rectangle then shrunk, so the edges nest. With both styles the
    // border takes the outermost pixel on each side and the sunken edge the next two, three in
    // all.
    if (p.style & WS_BORDER) {
        fillEdge(dc, {w.left, w.top, w.right, w.top + 1}, clWindowFrame);
        fillEdge(dc, {w.left, w.bottom - 1, w.right, w.bottom}, clWindowFrame);
        fillEdge(dc, {w.left, w.top, w.left + 1, w.bottom}, clWindowFrame);
        fillEdge(dc, {w.right - 1, w.top, w.right, w.bottom}, clWindowFrame);
        w.inflate(-1, -1);
    }
    if (p.exStyle & WS_EX_CLIENTEDGE) {
        // A sunken edge: shadow above and left, light below and right, twice.
        const int32_t outer[2][2] = {{clBtnShadow, clBtnHighlight}, {cl3DDkShadow, cl3DLight}};
        for (const auto& pair : outer) {
            fillEdge(dc, {w.left, w.top, w.right, w.top + 1}, pair[0]);
            fillEdge(dc, {w.left, w.top, w.left + 1, w.bottom}, pair[0]);
            // Drawn after the dark sides, so the top right and bottom left corners get the light
            // colour.
            fillEdge(dc, {w.left, w.bottom - 1, w.right, w.bottom}, pair[1]);
            fillEdge(dc, {w.right - 1, w.top, w.right, w.bottom}, pair[1]);
            w.inflate(-1, -1);
        }
    }
    paintWindowScrollBars(*control, dc, o);
}

} // namespace

void Application::beginPaint(TWinControl* control, PaintStruct& ps) {
    ++control->paints_;
    // The region is copied and cleared before anything is drawn, so marks made while painting are
    // kept for the next paint instead of being lost with this one.
    gfx::Region update = control->update_ ? *control->update_ : gfx::Region();
    const bool erase = control->erase_;
    control->update_.reset();
    control->erase_ = false;
    // Taken before the region is moved below, so rcPaint stays in client coordinates.
    ps.rcPaint = update.bounds();
    TWinControl* top = topLevelOf(control);
    // There is nowhere to draw. The update region is used up all the same, and the handler gets a
    // null hdc.
    if (!top || !top->backing_ || !control->showing()) {
        ps.hdc = nullptr;
        return;
    }
    // A window that does not clip its children paints over those under what it paints, also
    // the ones that painted since it was marked (a child repainted at once after a layout
    // change): they paint again after it, as the queue and updateTree paint parents first.
    if (!(control->params().style & WS_CLIPCHILDREN))
        for (const TRect& r : update.rects())
            invalidateChildren(control, r, true);
    const TPoint o = backingOrigin(control);
    // Moved to backing-store coordinates, which visibleRegion uses too, so that the two can be
    // intersected.
    update.offset(o.x, o.y);
    gfx::Region clip = visibleRegion(control);
    clip.combine(clip, update, gfx::RGN_AND);
    // The window manager draws the frame of a decorated top-level window; all other frames are
    // ours.
    if (!top->wmDecorated() || control != top)
        drawFrame(control, *top->backing_);
    ps.owned = std::make_unique<gfx::DC>(top->backing_.get());
    ps.hdc = ps.owned.get();
    gfx::DeviceCaps caps;
    caps.logPixelsX = caps.logPixelsY = screen_->pixelsPerInch();
    ps.hdc->setDeviceCaps(caps);
    // The handler draws in client coordinates, with its (0,0) landing on `o` in the store, while
    // the clip is already given in store coordinates.
    ps.hdc->setViewportOrg(o.x, o.y);
    ps.hdc->selectClipRgn(&clip);
    // The whole visible window including its frame is presented, not just the update region,
    // because drawFrame may have drawn outside that region.
    gfx::Region shown = visibleRegion(control, true);
    top->present_->combine(*top->present_, shown, gfx::RGN_OR);
    // Sent last, since the handler draws through the DC passed in wParam and needs its origin and
    // clip in place. A result of 0 means the background was not erased, and fErase passes that on
    // to the painter.
    if (erase)
        ps.fErase =
            sendMessage(control->handle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps.hdc)) == 0;
}

// Draws the frame at once without marking the client area. The result shows with the next
// flushPresents.
void Application::redrawFrame(TWinControl* control) {
    TWinControl* top = topLevelOf(control);
    if (!top || !top->backing_ || !top->present_ || !control->showing())
        return;
    if (top->wmDecorated() && control == top)
        return;
    drawFrame(control, *top->backing_);
    top->present_->combine(*top->present_, visibleRegion(control, true), gfx::RGN_OR);
}

void Application::endPaint(TWinControl*, PaintStruct& ps) {
    // hdc points into `owned`, so it is cleared before the DC is freed.
    ps.hdc = nullptr;
    ps.owned.reset();
}

void Application::flushPresents() {
    releaseCanvases();
    for (TWinControl* top : d_->topLevels) {
        // The region of a window not yet shown is left as it is and goes out with a later flush.
        if (!top->nativeShown_ || !top->backing_ || !top->present_ || top->present_->empty())
            continue;
        gfx::Region r = *top->present_;
        // Cut to the store's present size, as present takes its pixels from there.
        r.combine(r, gfx::Region(0, 0, top->backing_->width(), top->backing_->height()),
                  gfx::RGN_AND);
        *top->present_ = gfx::Region();
        const std::vector<TRect> rects = r.rects();
        if (rects.empty())
            continue;
        backend_.present(top->native_, *top->backing_, rects);
        // Clearing the text makes this one log line per noted input, even if several windows are
        // presented in this pass.
        if (!d_->unshownInput.empty()) {
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - d_->unshownSince)
                                .count();
            logLine("input to screen: " + d_->unshownInput + ", " + std::to_string(ms) + " ms");
            d_->unshownInput.clear();
        }
    }
}

void Application::noteInput(const std::string& what) {
    // Input that arrives before the next present does not restart the clock, so the time counts
    // from the oldest input still unanswered.
    if (d_->logLatency && d_->unshownInput.empty()) {
        d_->unshownInput = what;
        d_->unshownSince = std::chrono::steady_clock::now();
    }
}

// ---- control canvases drawing outside paint

void Application::canvasUsed(TControlCanvas* canvas) {
    d_->usedCanvases.push_back(canvas);
}

void Application::surfaceMade(TControlCanvas* canvas) {
    d_->surfaceCanvases.push_back(canvas);
}

void Application::canvasGone(TControlCanvas* canvas) {
    // The lists hold bare pointers, so a canvas that goes away must leave both, or a later release
    // or storeFreed would call into it.
    for (auto* v : {&d_->usedCanvases, &d_->surfaceCanvases})
        v->erase(std::remove(v->begin(), v->end(), canvas), v->end());
}

void Application::storeFreed(const gfx::Bitmap* store) {
    if (!store)
        return;
    auto& v = d_->surfaceCanvases;
    v.erase(std::remove_if(v.begin(), v.end(),
                           [store](TControlCanvas* c) {
                               // Only canvases drawing on this store are unhooked and forgotten;
                               // the others stay listed.
                               if (!c->drawsOn(store))
                                   return false;
                               c->unhook();
                               return true;
                           }),
            v.end());
}

void Application::releaseCanvases() {
    if (d_->usedCanvases.empty())
        return;
    std::vector<TControlCanvas*> list;
    // Swapped out first, so that a canvas registered during a release goes into the fresh list and
    // does not disturb this loop. Canvases still painting are put back for a later call.
    list.swap(d_->usedCanvases);
    for (TControlCanvas* c : list) {
        if (c->painting())
            d_->usedCanvases.push_back(c);
        else
            c->release();
    }
}

} // namespace qv::plat::ui
