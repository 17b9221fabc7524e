/*
 * Runs a map view control: it renders the view into a bitmap, paints that bitmap on screen and
 * passes mouse input on in view and world coordinates. redraw renders through the bitmap's canvas
 * and raises onDraw; paint copies the result, unless onPaint2 has a handler, and lets further
 * handlers draw; refresh asks for that paint. The mouse handlers store pointer, button and world
 * position in the shared Tview before raising the numbered events, some of which setOps connects
 * to a TviewOps. With a post-paint handler the picture is composed in PostPaintBM first and then
 * copied to the control.
 */
#include "view/TviewPanel.h"

#include "bitmap/Tbm24.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "controls/TquickmenuMonitor.h"
#include "foundation/Tos.h"
#include "foundation/Ttrans.h"
#include "foundation/TviewOps.h"
#include "foundation/r_base.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Timer.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace qv {

using namespace plat::gfx;
using plat::ui::TMouseButton;
using plat::ui::TShiftState;

namespace {

// Raises busyCnt for a scope.
struct BusyScope {
    BusyScope() { ++busyCnt; }
    ~BusyScope() { --busyCnt; }
    // A copy would lower busyCnt a second time for a single raise.
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

// Sets the services object's error context for a paint stage.
void paintStage(const char* name) {
    if (os)
        os->err = name;
}

bool leftHeld(TShiftState s) {
    return (s & plat::ui::ssLeft) != 0;
}

} // namespace

TviewPanel::TviewPanel(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), trans(std::make_unique<Ttrans>()), view(std::make_unique<Tview>()) {
    onMouseMove = plat::ui::TMouseMoveEvent(this, &TviewPanel::doMouseMove);
    onMouseDown = plat::ui::TMouseEvent(this, &TviewPanel::doMouseDown);
    onMouseUp = plat::ui::TMouseEvent(this, &TviewPanel::doMouseUp);
    onMouseEvent = TNotifyEvent(this, &TviewPanel::doMouseEvent);
    onKeyDown = plat::ui::TKeyEvent(this, &TviewPanel::doKeyDown);
    onKeyUp = plat::ui::TKeyEvent(this, &TviewPanel::doKeyUp);
    onResize = TNotifyEvent(this, &TviewPanel::doResize);
    // Comes last because setTool writes to the view, which the initialiser list has already made.
    // Tool 1 is the one doMouseMove tracks a drag for even when fPan is off.
    setTool(1);
}

TviewPanel::~TviewPanel() {
    // A partial-draw handler pointing here must not outlive the control.
    if (os && os->onPartialDraw == TNotifyEvent(this, &TviewPanel::doPartialDraw))
        os->onPartialDraw.clear();
    wheelTimer.reset();
    PostPaintBM.reset();
}

// ---- properties

void TviewPanel::setTool(int32_t value) {
    setproc("setTool");
    ftool = value;
    view->tool = value;
    setCursor(value);
    setproc("");
}

void TviewPanel::setOps(TviewOps* ops) {
    setproc("setOps");
    seterr("a");
    // The outgoing tool is told first, while fops still points to it and its handlers are still
    // connected.
    if (fops && fops->onDisconnect)
        fops->onDisconnect(this);
    fops = ops;
    seterr("b");
    if (ops) {
        onMouseDown2 = TNotifyEvent(ops, &TviewOps::doMouseDown1);
        onMouseMove2 = TNotifyEvent(ops, &TviewOps::doMouseMove2);
        onMouseUp2 = TNotifyEvent(ops, &TviewOps::doMouseUp1);
        onKeyUp = plat::ui::TKeyEvent(ops, &TviewOps::doKeyUp);
        onPaint2 = TNotifyEvent(ops, &TviewOps::doPaint2);
        onMouseLeave2 = ops->onMouseLeave;
        onMouseEnter2 = ops->onMouseEnter;
        onViewChanged = ops->onViewChanged;
        // The view, canvas and repaint handler are in place before onViewChanged and onNeedRefresh
        // are raised below, so that a tool reacting to either can already use them.
        ops->fview = view.get();
        seterr("c");
        // While a post-paint handler is set, the tool draws into the off-screen bitmap, otherwise
        // straight on the control. setPostPaint changes this pointer again when the handler comes
        // or goes.
        ops->fcanvas = PostPaintBM ? &PostPaintBM->canvas() : &canvas();
        ops->onNeedPaint = TNotifyEvent(this, &TviewPanel::doNeedPaint);
        ops->win = this;
        seterr("d " + ops->ClassName() + " " + (onViewChanged ? "yes" : "no"));
        onViewChanged.raise(this);
        seterr("e");
        if (ops->onNeedRefresh)
            ops->onNeedRefresh(this);
        seterr("f");
    } else {
        onMouseDown2.clear();
        onMouseMove2.clear();
        onMouseUp2.clear();
        onKeyUp.clear();
        onPaint2.clear();
        onPaint3.clear();
        onMouseLeave2.clear();
        onMouseEnter2.clear();
        onViewChanged.clear();
    }
    setproc("");
}

void TviewPanel::setPostPaint(TNotifyEvent handler) {
    // PostPaintBM exists only while a handler is set. Dropping it destroys the canvas that fcanvas
    // may point to, so both branches below give the tool a new one.
    PostPaintBM.reset();
    fonPostPaint = handler;
    if (handler) {
        PostPaintBM = std::make_unique<TcanvasBitmap>(std::max(width(), 0), std::max(height(), 0),
                                                      PixelFormat::Bgr24);
        if (fops)
            fops->fcanvas = &PostPaintBM->canvas();
    } else if (fops) {
        fops->fcanvas = &canvas();
    }
}

void TviewPanel::setBounds(int32_t aleft, int32_t atop, int32_t awidth, int32_t aheight) {
    // An unchanged rectangle never reaches the base class.
    if (aleft == left() && atop == top() && awidth == width() && aheight == height())
        return;
    TQVcontrol::setBounds(aleft, atop, awidth, aheight);
}

// ---- the view's bitmap

Canvas* TviewPanel::bitmapCanvas() {
    // The canvas is cached and made again only when the bitmap object, its size or its format
    // differs from the cached one. fbm takes precedence over fbm24, and with neither the result is
    // null, which makes redraw do nothing.
    if (Bitmap* bm = view->fbm) {
        if (bm != bmOf_ || bm->width() != bmW_ || bm->height() != bmH_ ||
            static_cast<int32_t>(bm->format()) != bmFormat_ || !bmDc_) {
            // The canvas goes before its DC is replaced, because it was built on a pointer to that
            // DC.
            bmCanvas_.reset();
            bmDc_ = std::make_unique<DC>(bm);
            bmCanvas_ = std::make_unique<Canvas>(bmDc_.get());
            bmOf_ = bm;
            bmW_ = bm->width();
            bmH_ = bm->height();
            bmFormat_ = static_cast<int32_t>(bm->format());
        }
        return bmCanvas_.get();
    }
    if (Tbm24* b24 = view->fbm24) {
        DC* dc = b24->getBMdc();
        if (!dc)
            return nullptr;
        // A non-null bmOf_ means the cached canvas still belongs to an fbm. Here the DC is the
        // bitmap's own, so bmDc_ stays empty, and that in turn forces a new DC when the view goes
        // back to an fbm.
        if (!bmCanvas_ || bmCanvas_->handle() != dc || bmOf_) {
            bmDc_.reset();
            bmCanvas_ = std::make_unique<Canvas>(dc);
            bmOf_ = nullptr;
        }
        return bmCanvas_.get();
    }
    return nullptr;
}

// ---- painting

void TviewPanel::excludeChildren(Canvas& cv) {
    // Cuts the visible child controls out of the clip region, so that drawing on the panel does
    // not run over them. The clip stays on the DC afterwards: callers save the DC first and
    // restore it when they are done.
    DC* dc = cv.handle();
    if (!dc)
        return;
    for (int i = 0; i < controlCount(); ++i) {
        plat::ui::TControl* c = controls(i);
        if (c && c->visible()) {
            const TRect r = c->boundsRect();
            dc->excludeClipRect(r.left, r.top, r.right, r.bottom);
        }
    }
}

void TviewPanel::paint() {
    setproc("paint");
    if (withInheritedPaint)
        TQVcontrol::paint();
    Canvas& own = canvas();
    DC* ownDc = own.handle();
    const int saved = ownDc ? ownDc->saveDC() : 0;
    excludeChildren(own);
    if (fonPostPaint && PostPaintBM &&
        (PostPaintBM->width() != width() || PostPaintBM->height() != height()))
        PostPaintBM->setSize(std::max(width(), 0), std::max(height(), 0));
    Canvas& target = fonPostPaint && PostPaintBM ? PostPaintBM->canvas() : own;
    // Puts the clip back if a handler throws. The normal path restores it by hand further down and
    // zeroes saved, so that it is not restored twice.
    struct Restore {
        DC* dc;
        int saved;
        ~Restore() {
            if (dc && saved)
                dc->restoreDC(saved);
        }
    } restore{ownDc, saved};

    const Bitmap* bm = view->fbm;
    // With an onPaint2 handler, such as the one setOps connects, the bitmap is not drawn here and
    // the handler has to put it on screen.
    if (bm && !onPaint2) {
        const int32_t w = width();
        const int32_t h = height();
        // The bitmap is drawn shifted by dx and dy, so the strips it leaves uncovered are filled
        // first. In a panel 100 wide, dx = 5 fills columns 0 to 4 and dx = -5 fills columns 95 to
        // 99.
        if (dx > 0)
            TosDraw::NullFill(target, TRect{0, 0, dx, h});
        else if (dx < 0)
            TosDraw::NullFill(target, TRect{w + dx, 0, w, h});
        if (dy > 0)
            TosDraw::NullFill(target, TRect{0, 0, w, dy});
        else if (dy < 0)
            TosDraw::NullFill(target, TRect{0, h + dy, w, h});
        target.draw(dx, dy, *bm);
    }
    paintStage("Tviewpanel.onPaint2");
    onPaint2.raise(this);
    paintStage("Tviewpanel.onPaint3");
    onPaint3.raise(this);
    if (fonPostPaint && PostPaintBM) {
        paintStage("Tviewpanel.onPostPaint");
        // Order sets the layering: the tool's topbm, shifted by the current drag, lies under
        // whatever the post-paint handler draws, and only the finished picture is copied to the
        // control.
        if (fops && fops->topbm)
            PostPaintBM->canvas().draw(dragx, dragy, *fops->topbm);
        fonPostPaint.raise(PostPaintBM.get());
        own.draw(0, 0, PostPaintBM->bitmap());
    }
    if (ownDc && saved) {
        // The child clip is lifted before onPaintDone, so its handlers draw without it.
        ownDc->restoreDC(saved);
        restore.saved = 0;
    }
    paintStage("Tviewpanel.onPostDone");
    onPaintDone.raise(this);
    setproc("");
    // The context is emptied only when every stage has returned; after an exception it still names
    // the stage that failed.
    paintStage("");
}

void TviewPanel::refresh() {
    // refreshTickCount holds back refreshes until that tick unless forcerefresh is set. With 5000
    // stored, a call at tick 4900 returns at once and one at 5000 goes through. A refresh that
    // goes through resets it to 0, so the delay has to be set anew each time, while a call turned
    // away leaves it standing.
    if (plat::tickCount() < refreshTickCount && !forcerefresh)
        return;
    BusyScope busy;
    struct Clear {
        uint32_t& tick;
        ~Clear() { tick = 0; }
    } clearTick{refreshTickCount};
    if (plat::ui::hasApplication()) {
        plat::ui::application().invalidateRect(this, nullptr, false);
        update();
    }
}

void TviewPanel::refresh(plat::TObject* /*sender*/) {
    refresh();
}

void TviewPanel::doNeedPaint(plat::TObject* sender) {
    // The sender is the picture itself, either a plain Bitmap or a TcanvasBitmap; anything else is
    // ignored. The post-paint handler draws on it before it is copied to the control, so this path
    // shows the tool's picture without going through paint.
    const Bitmap* bm = dynamic_cast<const Bitmap*>(sender);
    if (!bm)
        if (auto* cb = dynamic_cast<TcanvasBitmap*>(sender))
            bm = &cb->bitmap();
    if (!bm)
        return;
    Canvas& own = canvas();
    DC* dc = own.handle();
    const int saved = dc ? dc->saveDC() : 0;
    excludeChildren(own);
    fonPostPaint.raise(sender);
    own.draw(0, 0, *bm);
    if (dc && saved)
        dc->restoreDC(saved);
}

void TviewPanel::doPartialDraw(plat::TObject* sender) {
    if (const auto* bm = dynamic_cast<const Bitmap*>(sender))
        canvas().draw(0, 0, *bm);
}

// ---- redraw

void TviewPanel::setScreenCursor(plat::ui::TCursor c) {
    if (plat::ui::hasApplication())
        plat::ui::application().screen().setCursor(c);
}

void TviewPanel::redraw() {
    Canvas* cv = bitmapCanvas();
    if (!cv)
        return;
    setproc("redraw");
    const bool held = leftHeld(view->shiftState);
    struct Done {
        TviewPanel& p;
        bool held;
        // Runs on every way out, exceptions included. The handler is cleared only if it is still
        // this panel's, so one that another panel has set in the meantime survives.
        ~Done() {
            if (os && os->onPartialDraw == TNotifyEvent(&p, &TviewPanel::doPartialDraw))
                os->onPartialDraw.clear();
            if (!held)
                p.setScreenCursor(plat::ui::crDefault);
            p.setproc("");
        }
    } done{*this, held};
    if (os) {
        os->onPartialDraw = TNotifyEvent(this, &TviewPanel::doPartialDraw);
        os->drawCnt = plat::tickCount();
    }
    // The bitmap is cleared to white and the view given its box and canvas before any drawing,
    // since calibratedPlacement and the onDraw handlers work from them.
    const TRect client = clientRect();
    cv->brush().setStyle(TBrushStyle::bsSolid);
    cv->brush().setColor(0xFFFFFF);
    cv->fillRect(client);
    lastx = view->centrex;
    lasty = view->centrey;
    view->box = client;
    view->canvas = cv;
    // No hourglass while the left button is held: panning redraws at each move and the cursor
    // would flicker.
    if (!held)
        setScreenCursor(plat::ui::crHourGlass);
    // The calibrated images go in before onDraw is raised, so they lie beneath the map objects.
    if (DC* target = cv->handle()) {
        if (calibratedBm24)
            if (DC* src = calibratedBm24->getBMdc())
                drawCalibrated(*target, *src, calibratedBm24->width(), calibratedBm24->height());
        if (calibratedBm && !calibratedBm->empty()) {
            DC src(const_cast<Bitmap*>(calibratedBm));
            drawCalibrated(*target, src, calibratedBm->width(), calibratedBm->height());
        }
    }
    // priorVr is the view as the previous redraw left it, so onViewChanged is raised only when the
    // view differs from that one. It is saved again after onDraw, which takes in changes made by
    // the handlers.
    if (!view->equalView(priorVr))
        onViewChanged.raise(this);
    onDraw.raise(view.get());
    view->saveView(priorVr);
    if (plat::ui::hasApplication()) {
        // After a pan or zoom the same pixel stands for another world point, so the pointer's
        // position is worked out again before onCoord reports it. The flag tells doMouseDown that
        // this position came from here and not from a mouse move.
        const TPoint p = screenToClient(plat::ui::application().cursorPos());
        view->cursorx = p.x;
        view->cursory = p.y;
        view->worldXY(view->worldx, view->worldy, p.x, p.y);
        cursorNotFromMove_ = true;
    }
    onCoord.raise(this);
}

void TviewPanel::redraw(plat::TObject* sender) {
    // A different Tview as sender hands over its centre and scale first; the panel's own view, or
    // any other sender, just causes a redraw.
    if (auto* v = dynamic_cast<Tview*>(sender); v && v != view.get()) {
        view->centrex = v->centrex;
        view->centrey = v->centrey;
        view->setscale(v->scale());
    }
    redraw();
    refresh();
}

// The image's pixels stay on the world grid: the visible part is cut at whole image pixels and
// the target rectangle is worked out again from those pixels. The cut is kept inside the image:
// where the view's edge meets the image's edge, the pixel after the last one would be named.
bool TviewPanel::calibratedPlacement(const Tview& v, int32_t w, int32_t h, double x1, double y1,
                                     double mp, TRect& source, TRect& target) {
    if (!(mp > 0) || !std::isfinite(mp) || !std::isfinite(x1) || !std::isfinite(y1) || w <= 0 ||
        h <= 0)
        return false;
    // x1, y1 is the lower left corner in world units and mp the world size of one image pixel, so
    // the opposite corner follows from the pixel counts.
    const double x2 = x1 + w * mp;
    const double y2 = y1 + h * mp;
    int32_t sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
    v.screenXY(x1, y2, sx1, sy1);
    v.screenXY(x2, y1, sx2, sy2);
    const TRect r = TRect::intersect(
        TRect{std::min(sx1, sx2), std::min(sy1, sy2), std::max(sx1, sx2), std::max(sy1, sy2)},
        v.box);
    if (r.isEmpty())
        return false;
    double xL = 0, yB = 0, xR = 0, yT = 0;
    v.worldXY(xL, yB, r.left, r.bottom);
    v.worldXY(xR, yT, r.right, r.top);
    auto clampTo = [](double value, int32_t hi) {
        if (!std::isfinite(value))
            return 0;
        return static_cast<int32_t>(std::clamp(std::trunc(value), 0.0, static_cast<double>(hi)));
    };
    // Columns count from the left and rows from the top, though world y runs up. With x1 = 1000,
    // mp = 2 and w = 100, a visible span from 1005 to 1050 gives left = trunc(2.5) = 2 and right =
    // 25 + 1 = 26. The added 1 takes in a partly visible last pixel; at the image's edge, 1200, it
    // would give 101 and is clamped to 100.
    const int32_t left = clampTo((xL - x1) / mp, w);
    const int32_t right = clampTo(std::trunc((xR - x1) / mp) + 1, w);
    const int32_t topRow = clampTo(h - (yT - y1) / mp, h);
    const int32_t bottomRow = clampTo(std::trunc(h - (yB - y1) / mp) + 1, h);
    if (right <= left || bottomRow <= topRow)
        return false;
    source = TRect{left, topRow, right, bottomRow};
    // The target comes from the whole pixels chosen above, not from the view's edge: in that
    // example it spans world 1004 to 1052 and may stick out of the box a little. Stretching to the
    // box itself would make the image shift as the view moves.
    v.screenXY(x1 + left * mp, y1 + (h - topRow) * mp, target.left, target.top);
    v.screenXY(x1 + right * mp, y1 + (h - bottomRow) * mp, target.right, target.bottom);
    return !target.isEmpty();
}

void TviewPanel::drawCalibrated(DC& target, const DC& source, int32_t w, int32_t h) {
    TRect src;
    TRect dst;
    if (!calibratedPlacement(*view, w, h, bmx1, bmy1, bmMp, src, dst))
        return;
    const int oldMode = target.setStretchBltMode(HALFTONE);
    target.stretchBlt(dst.left, dst.top, dst.width(), dst.height(), &source, src.left, src.top,
                      src.width(), src.height(), SRCCOPY);
    if (oldMode)
        target.setStretchBltMode(oldMode);
}

// ---- mouse chains

void TviewPanel::doMouseDown(plat::TObject* /*sender*/, TMouseButton Button, TShiftState Shift,
                             int32_t X, int32_t Y) {
    setproc("doMouseDown");
    // A press on the map gives it the keyboard focus, so that the map's keys (and the window's
    // function keys, which a focused text box keeps for itself) reach it again after a box or a
    // closed dialog held the focus.
    if (!focused() && canFocus())
        setFocus();
    view->downx = X;
    view->downy = Y;
    // A redraw since the last move took the pointer where it was then, which on a busy machine is
    // already past this press: the tools, drawing ones too, take the point of the press. A cursor
    // a move left (snapped, maybe) stays as it is.
    if (cursorNotFromMove_ && (view->cursorx != X || view->cursory != Y)) {
        view->cursorx = X;
        view->cursory = Y;
        view->worldXY(view->worldx, view->worldy, X, Y);
    }
    view->shiftState = Shift;
    view->button = Button;
    // Handlers of the first two events can clear pendingOK to keep the press from the tool on
    // onMouseDown2. What is left of it at the end becomes dragok, so a press refused by any of the
    // three cannot start a drag either.
    pendingOK = true;
    seterr("a");
    try {
        onMouseDown0.raise(this);
        onMouseDown1.raise(this);
        seterr("b");
        if (pendingOK)
            onMouseDown2.raise(this);
    } catch (const std::exception& e) {
        log(std::string("doMouseDown error ") + e.what());
    } catch (...) {
        log("doMouseDown error");
    }
    dragok = pendingOK;
    setproc("");
}

void TviewPanel::doMouseUp(plat::TObject* /*sender*/, TMouseButton Button, TShiftState Shift,
                           int32_t /*X*/, int32_t /*Y*/) {
    setproc("doMouseUp");
    // Raised before the drag offsets are cleared, so a handler can still read how far the drag
    // went; the view still holds the shift state and button of the earlier event.
    onMouseUp0.raise(this);
    dragx = 0;
    dragy = 0;
    dragok = false;
    view->shiftState = Shift;
    view->button = Button;
    pendingOK = true;
    seterr("a");
    try {
        onMouseUp1.raise(this);
        seterr("b");
        if (pendingOK)
            onMouseUp2.raise(this);
    } catch (const std::exception& e) {
        log(std::string("doMouseUp error ") + e.what());
    } catch (...) {
        log("doMouseUp error");
    }
    setproc("");
}

void TviewPanel::doMouseMove(plat::TObject* /*sender*/, TShiftState Shift, int32_t X, int32_t Y) {
    setproc("doMouseMove");
    seterr("a");
    fmouseInView = true;
    if (QuickMenuMonitor)
        QuickMenuMonitor->clear();
    if (fops) {
        fops->fmouseInView = true;
        // Connected again at each move, so key releases go to the current tool even if onKeyUp was
        // changed since setOps.
        onKeyUp = plat::ui::TKeyEvent(fops, &TviewOps::doKeyUp);
    }
    seterr("b");
    view->cursorx = X;
    view->cursory = Y;
    view->worldXY(view->worldx, view->worldy, X, Y);
    cursorNotFromMove_ = false;
    view->shiftState = Shift;
    // Needs a press that was not refused (dragok). Without fPan only the offset from the press
    // point is kept, which paint uses to place topbm.
    if (leftHeld(Shift) && (ftool == 1 || fPan) && dragok) {
        dragx = X - view->downx;
        dragy = Y - view->downy;
        if (fPan) {
            // World y runs up and screen y down; each move pans by its own increment.
            view->centrex -= dragx * view->mp();
            view->centrey += dragy * view->mp();
            // Moving the press point along keeps the steps separate. After a press at 100, a move
            // to 110 shifts the centre by 10 pixels and a further one to 115 by 5, not 15.
            view->downx = X;
            view->downy = Y;
            fOnUpdateScroll.raise(this);
            redraw();
            refresh();
        }
    }
    seterr("c");
    onCoord.raise(this);
    seterr("d");
    pendingOK = true;
    onMouseMove0.raise(this);
    onMouseMove1.raise(this);
    seterr("e");
    if (pendingOK)
        onMouseMove2.raise(this);
    onMouseMove3.raise(this);
    seterr("f");
    setproc("");
}

void TviewPanel::doMouseEvent(plat::TObject* sender) {
    // Code 6 is handled as the pointer leaving and 7 as it entering; the flag is kept both here
    // and in the tool, and other codes do nothing.
    if (mouseEvent == 6) {
        fmouseInView = false;
        if (fops)
            fops->fmouseInView = false;
        if (onMouseLeave2) {
            // The leave handler may draw straight on the control outside paint, so the children
            // are clipped out around the call. Without a handler a plain refresh is asked for
            // instead.
            Canvas& own = canvas();
            DC* dc = own.handle();
            const int saved = dc ? dc->saveDC() : 0;
            excludeChildren(own);
            onMouseLeave2(sender);
            if (dc && saved)
                dc->restoreDC(saved);
        } else {
            refresh();
        }
        onMouseLeave3.raise(this);
    } else if (mouseEvent == 7) {
        fmouseInView = true;
        if (fops)
            fops->fmouseInView = true;
        onMouseEnter2.raise(sender);
        // Entering takes the keyboard focus only when a form of the application is active and no
        // edit is in progress, so that passing over the map does not interrupt typing.
        if (plat::ui::hasApplication() && plat::ui::application().activeForm() &&
            !(os && os->isEditActive()) && canFocus())
            setFocus();
    }
}

void TviewPanel::doResize(plat::TObject* /*sender*/) {
    setproc("doresize");
    // Lifts a pending delay, so the next refresh after a resize is not held back.
    refreshTickCount = 0;
    const int32_t w = std::max(width(), 0);
    const int32_t h = std::max(height(), 0);
    // Compared before the box is overwritten below; afterwards the sizes would always match and
    // PostPaintBM would keep its old size.
    const bool sizeChanged = view->box.width() != w || view->box.height() != h;
    view->box = TRect{0, 0, w, h};
    // Only the bitmap's size changes here, not its format, and nothing is rendered; bitmapCanvas
    // notices the new size at the next redraw and makes a new canvas.
    if (view->fbm)
        view->fbm->resize(w, h, view->fbm->format());
    view->win = handle();
    seterr("a");
    if (PostPaintBM && sizeChanged)
        PostPaintBM->setSize(w, h);
    seterr(std::string("b ") + (onResize2 ? "yes" : "no"));
    onResize2.raise(this);
    setproc("");
}

} // namespace qv
