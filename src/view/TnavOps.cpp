/*
 * Turns mouse drags, wheel notches and key releases into a new centre and scale for a map view,
 * then asks the owner to draw it. While a drag or a wheel zoom is pending the view stays as it
 * was, and painting shows the existing top bitmap shifted, framed or stretched instead. newscale
 * and newx carry the pending target from the move and wheel handlers to the release and timer
 * handlers; a newscale of 0 means that none is pending. Once the view has changed, the redraw
 * event goes out before the refresh event, so the map is drawn anew before it is shown.
 */
#include "view/TnavOps.h"

#include "bitmap/TosDraw.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/ThitList.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/Timer.h"
#include "view/TliveMan.h"
#include "view/Tmarkers.h"
#include "view/Tsnapper.h"
#include "view/TviewHistory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace qv {

namespace {

namespace ui = plat::ui;

constexpr uint16_t vkM = 'M';
constexpr uint16_t vkR = 'R';

// Copies the pixels of one 24-bit bitmap into another of the same size.
void copyPixels(const plat::gfx::Bitmap& from, plat::gfx::Bitmap& to) {
    // The single block copy below needs equal row lengths and pixel layouts, so for bitmaps that
    // differ the target keeps its pixels.
    if (from.width() != to.width() || from.height() != to.height() ||
        from.stride() != to.stride() || from.format() != to.format())
        return;
    std::memcpy(to.bits(), from.bits(), from.sizeBytes());
}

// The metres a pixel of the view measures up and down.
double verticalMp(const Tview& v) {
    // A zero mpy stands for square pixels, and the horizontal size then serves for both
    // directions.
    return v.mpy != 0 ? v.mpy : v.mp();
}

// A distance in metres as the nearest even number of pixels of mp metres; none for a distance
// or a pixel size that is not a number. Pixels are whole coordinates rounded half to even, which
// a move by an even number keeps: the map drawn before then lines up with the moved view pixel
// for pixel.
int32_t evenPixels(double metres, double mp) {
    // Halving, rounding and doubling gives the even number: 7.3 pixels become 3.65, then 4, then
    // 8, while 5 pixels become 2.5, then 2, then 4.
    const double px = 2 * std::nearbyint(metres / mp / 2);
    // A zero pixel size gives an infinity or a NaN here, which ends as no move; the clamp keeps
    // huge finite values within what int32_t can hold, as the cast would otherwise be undefined.
    return std::isfinite(px) ? static_cast<int32_t>(std::clamp(px, -1e9, 1e9)) : 0;
}

} // namespace

TnavOps::TnavOps(TbackUpLive* undo) : bul(undo) {}

TnavOps::~TnavOps() = default;

TliveMan* TnavOps::liveMan() const {
    return snapper ? snapper->liveman() : nullptr;
}

// The right and bottom edges are outside: in a control 800 pixels wide, x runs from 0 to 799.
// Without a control or an application the answer is false, which turns off the keys and the wheel
// zoom that depend on the pointer.
bool TnavOps::pointerOverView() const {
    if (!win || !ui::hasApplication())
        return false;
    const TPoint p = win->screenToClient(ui::application().cursorPos());
    return p.x >= 0 && p.y >= 0 && p.x < win->width() && p.y < win->height();
}

void TnavOps::movePointer(int32_t xi, int32_t yi) {
    if (!win || !ui::hasApplication())
        return;
    ui::application().setCursorPos(win->clientToScreen(TPoint{xi, yi}));
}

void TnavOps::repaint() {
    if (win)
        win->repaint();
}

// Callers have changed the centre or the scale already and have checked fview. The same cursor
// pixel now lies over another map point, so worldx and worldy are worked out again before the
// handlers run, and hits found for the earlier view are dropped.
void TnavOps::redraw() {
    Tview& v = *fview;
    v.worldXY(v.worldx, v.worldy, v.cursorx, v.cursory);
    if (g)
        g->hits().clear();
    if (TliveMan* lm = liveMan())
        lm->clearRedrawRect();
    onNeedRedraw.raise(this);
    onNeedRefresh.raise(this);
}

// The centre moves to the pointer's map position and the pointer follows it to the middle.
void TnavOps::recentre() {
    // Raises no event itself: doMouseUp2 asks for the redraw once it has also settled the scale.
    Tview& v = *fview;
    v.centrex = v.worldx;
    v.centrey = v.worldy;
    int32_t xi = 0;
    int32_t yi = 0;
    v.screenXY(v.centrex, v.centrey, xi, yi);
    movePointer(xi, yi);
}

void TnavOps::doMouseDown2(TObject* /*Sender*/) {
    if (!fview)
        return;
    if (fview->tool == 2) {
        // The box's first corner is where the button went down, not where a redraw since the
        // last move found the pointer.
        const xyrec at = pressWorld();
        x1 = at.x;
        y1 = at.y;
    }
}

void TnavOps::doMouseMove2(TObject* /*Sender*/) {
    if (!fview)
        return;
    Tview& v = *fview;
    // The earlier snap type is kept so that the move on which a snap ends repaints once more and
    // takes its mark off the screen.
    const int32_t before = snapper ? snapper->snapType : 0;
    if (!(dragging() && leftDown)) {
        if (snapper) {
            snapper->snapMarkers();
            if (snapper->snapType > 0 || snapper->snapType != before)
                repaint();
        }
        return;
    }
    // A real drag cancels the snap, so the release in doMouseUp2 is not taken for a click on a
    // marker.
    const bool moved = v.reallyMoved();
    if (moved && snapper)
        snapper->snapType = 0;
    // The offset is measured from the press, not from the last move, so doPaint2 can shift the
    // unchanged bitmap by it without adding up steps.
    panx = v.cursorx - v.downx;
    pany = v.cursory - v.downy;
    if (v.tool == 2) {
        if (moved) {
            x2 = v.worldx;
            y2 = v.worldy;
            // The larger share of the two directions decides, so the box fits both ways. In a view
            // of 1000 by 800 metres, a box of 250 by 400 metres gives 0.25 and 0.5, so half the
            // present scale goes to NeatScale.
            const double wm = v.width() * v.mp();
            const double hm = v.height() * v.mp();
            double ratio = std::max(wm > 0 ? std::fabs(x2 - x1) / wm : 0,
                                    hm > 0 ? std::fabs(y2 - y1) / hm : 0);
            if (ratio > 0) {
                newscale = Tunits::NeatScale(ratio * v.scale());
                // Worked out again from the neat scale, so the preview shows the view that the
                // release will give and not the raw box.
                ratio = newscale / v.scale();
                newx = xyrec{(x1 + x2) / 2, (y1 + y2) / 2};
                int32_t cx = 0;
                int32_t cy = 0;
                v.screenXY(newx.x, newx.y, cx, cy);
                const int32_t w = topbm ? topbm->width() : v.width();
                const int32_t h = topbm ? topbm->height() : v.height();
                // Half sizes around the box's centre: a width of 1000 pixels and a ratio of 0.5
                // give 250 to each side.
                const auto hw = static_cast<int32_t>(std::lround(w * ratio / 2));
                const auto hh = static_cast<int32_t>(std::lround(h * ratio / 2));
                previewBox = TRect{cx - hw, cy - hh, cx + hw, cy + hh};
            }
        } else {
            // Back near the press there is no box any more; the 0 makes doMouseUp2 treat the
            // release as a click.
            newscale = 0;
        }
    }
    repaint();
}

void TnavOps::doMouseUp2(TObject* /*Sender*/) {
    if (!fview)
        return;
    Tview& v = *fview;
    // Cleared ahead of every repaint below, so the map is not painted with the offset of a
    // finished drag.
    panx = 0;
    pany = 0;
    if (!leftDown) {
        setDragging(false);
        if (rightdown && snapper && snapper->onRightClick)
            snapper->onRightClick(this);
        if (snapper)
            snapper->snapType = 0;
        repaint();
        return;
    }
    // A release counts as a click on the snapped marker while it stays within snapPixels of the
    // press in both directions: with 5, an offset of 5 by 5 counts and one of 6 by 0 does not.
    const int32_t tolerance = v.snapPixels;
    if (snapper && snapper->snapType == 14 && std::abs(v.cursorx - v.downx) <= tolerance &&
        std::abs(v.cursory - v.downy) <= tolerance) {
        Tgob* marker = snapper->markers ? snapper->markers->getitem(snapper->snapMarker) : nullptr;
        if (marker)
            onEditMarker.raise(marker);
        snapper->snapType = 0;
        repaint();
        return;
    }
    const bool moved = v.reallyMoved();
    bool dragged = false;
    if (v.tool == 1) {
        if (moved) {
            // The map lands where it was let go to within a pixel: moved by even pixels, every
            // pixel of the map drawn before moves exactly as far, so that only the strips the
            // move uncovered are drawn again.
            v.centrex -= evenPixels((v.cursorx - v.downx) * v.mp(), v.mp()) * v.mp();
            // Screen y grows downwards and map y upwards, so a drag down adds to the centre here,
            // while a drag to the right takes from it above.
            v.centrey += evenPixels((v.cursory - v.downy) * v.mp(), v.mp()) * v.mp();
            dragged = true;
        } else {
            recentre();
        }
    } else if (v.tool == 2) {
        // doMouseMove2 left a scale and a centre for a drawn box. Without one the release is a
        // click, which recentres, and with Shift also zooms out to about twice the scale.
        if (newscale > 0) {
            v.setscale(newscale);
            v.centrex = newx.x;
            v.centrey = newx.y;
            // Cleared before the redraw, or doPaint2 would go on drawing the preview box.
            newscale = 0;
        } else {
            recentre();
            if ((v.shiftState & ui::ssShift) != 0)
                v.setscale(Tunits::NeatScale(2 * v.scale()));
        }
    }
    setDragging(false);
    // The flag holds just while the redraw event runs, so its handlers can tell a pure shift from
    // a zoom or a recentring, after which the earlier map cannot be reused by moving it.
    panned = dragged;
    onNeedRedraw.raise(this);
    panned = false;
    onNeedRefresh.raise(this);
}

void TnavOps::doPaint2(TObject* /*Sender*/) {
    setproc("TnavOps.doPaint2");
    if (!fview || !fcanvas)
        return;
    Tview& v = *fview;
    plat::gfx::Canvas& canvas = *fcanvas;
    const int32_t w = win ? win->width() : v.width();
    const int32_t h = win ? win->height() : v.height();
    if (wheelTimer && topbm && newf > 0) {
        // The point first under the pointer shows at the middle of the view.
        TosDraw::NullFill(canvas, TRect{0, 0, w, h});
        // newf is the new scale over the present one, so dividing by it sizes the map. With w
        // 1000, wheelx 300 and newf 2, the map is 500 wide from x 350, and the point once at 300
        // lands at 350 + 150 = 500, the middle.
        const auto left = static_cast<int32_t>(std::lround(w / 2.0 - wheelx / newf));
        const auto top = static_cast<int32_t>(std::lround(h / 2.0 - wheely / newf));
        const auto sw = static_cast<int32_t>(std::lround(w / newf));
        const auto sh = static_cast<int32_t>(std::lround(h / newf));
        canvas.stretchDraw(TRect{left, top, left + sw, top + sh}, *topbm);
    } else if (v.tool == 2) {
        if (livebm && topbm)
            copyPixels(*livebm, *topbm);
        if (topbm)
            canvas.draw(0, 0, *topbm);
        auto& pen = canvas.pen();
        // A clear brush keeps both rectangles from filling over the map.
        canvas.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        if (dragging() && leftDown) {
            pen.setStyle(plat::gfx::TPenStyle::psDot);
            pen.setColor(0xFF0000);
            canvas.rectangle(v.downx, v.downy, v.cursorx, v.cursory);
        }
        // The preview is drawn on the canvas and not into topbm, so the next paint starts from a
        // map without it.
        if (newscale > 0) {
            pen.setStyle(plat::gfx::TPenStyle::psDot);
            pen.setColor(0x800000);
            canvas.rectangle(previewBox);
            if (units) {
                const std::string text = units->scalestr(newscale);
                const int32_t saved = canvas.font().size();
                canvas.font().setSize(12);
                canvas.brush().setColor(0x00FFFF);
                // Measured after the font size is set, since the text is placed by its extent, 4
                // pixels in from the box's right and bottom edges.
                const plat::gfx::TSize ext = canvas.textExtent(text);
                canvas.textOut(previewBox.right - 4 - ext.cx, previewBox.bottom - 4 - ext.cy, text);
                canvas.font().setSize(saved);
            }
        }
        // The snapper draws on this same canvas below, so it gets a solid black pen and a solid
        // brush back.
        pen.setStyle(plat::gfx::TPenStyle::psSolid);
        pen.setColor(0);
        canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    } else if (dragging() && leftDown && topbm) {
        // The map follows the pointer; the strips it uncovers are background.
        if (panx > 0)
            TosDraw::NullFill(canvas, TRect{0, 0, panx, h});
        else if (panx < 0)
            TosDraw::NullFill(canvas, TRect{w + panx, 0, w, h});
        if (pany > 0)
            TosDraw::NullFill(canvas, TRect{0, 0, w, pany});
        else if (pany < 0)
            TosDraw::NullFill(canvas, TRect{0, h + pany, w, h});
        // With panx 40 and pany 0, the strip from x 0 to 40 is filled above and the map starts at
        // x 40. The live bitmap is not copied in during the drag.
        canvas.draw(panx, pany, *topbm);
    } else {
        if (livebm && topbm)
            copyPixels(*livebm, *topbm);
        if (topbm)
            canvas.draw(0, 0, *topbm);
    }
    // Drawn last, so that the snapper's marks lie over the map in each of the modes above.
    if (snapper)
        snapper->Draw(canvas);
    setproc("");
}

// Vertical steps use the view's vertical pixel size, so the shift is a whole number of pixels that
// way too. panned must be set before redraw, as the redraw event is raised inside it.
void TnavOps::panPixels(int32_t east, int32_t north) {
    Tview& v = *fview;
    v.centrex += east * v.mp();
    v.centrey += north * verticalMp(v);
    panned = true;
    redraw();
    panned = false;
}

void TnavOps::doKeyDown(TObject* /*Sender*/, uint16_t& /*Key*/, ui::TShiftState /*Shift*/) {}

void TnavOps::doKeyUp(TObject* /*Sender*/, uint16_t& Key, ui::TShiftState keyUpShift) {
    // Shift let go just before Home must neither hold Home off for 200 ms nor take its Shift.
    if (!fview || isModifierKey(Key))
        return;
    Tview& v = *fview;
    ui::TShiftState Shift = keyUpShift;
    // The recorded modifiers count for the key they were recorded with, and clearing keydown keeps
    // them from being used twice.
    if (v.keydown && v.key == Key) {
        Shift |= v.keyShift & (ui::ssShift | ui::ssCtrl | ui::ssAlt);
        v.keydown = false;
    }
    const uint32_t now = plat::tickCount();
    // Unsigned subtraction stays right when the tick count wraps: 50 less 4294967246 is 100.
    // anyKeyHandled lets the first key through even when the tick count itself is still below 200.
    if (anyKeyHandled && now - moment < 200)
        return;
    // f is the share of the view that an arrow moves: a fifth for a tap, four fifths after more
    // than 400 ms held. Zoom keys use ten times f as their factor, so a tap takes a scale of 10000
    // to 5000 and a long press to 1250, before the rounding to a neat scale.
    double f = 0.2;
    const bool stepKey = Key == ui::VK_LEFT || Key == ui::VK_RIGHT || Key == ui::VK_UP ||
                         Key == ui::VK_DOWN || isZoomKey(Key);
    if (stepKey) {
        if (keydownTickCount != 0 && now - keydownTickCount > 400)
            f = 0.8;
        keydownTickCount = 0;
    }
    const double wm = v.width() * v.mp();
    const double hm = v.height() * v.mp();
    switch (Key) {
    case ui::VK_BACK:
        if ((Shift & ui::ssCtrl) != 0) {
            onGoToLastProject.raise(this);
        } else if (pointerOverView() && viewHistory) {
            double x = 0, y = 0, scale = 0;
            // With no earlier view to return to, nothing changes and no redraw is asked for.
            if (viewHistory->getPrevious(x, y, scale)) {
                v.centrex = x;
                v.centrey = y;
                v.setscale(scale);
                redraw();
            }
        }
        break;
    case ui::VK_HOME:
        if (pointerOverView() && snapper) {
            // A saved scale above 0 means that a view is remembered, so this Home goes back to it,
            // whether or not Shift is held.
            ViewRec& saved = snapper->savedView;
            if (saved.scale > 0) {
                // Back to the remembered view, the pointer over the same map point.
                const double wx = v.worldx;
                const double wy = v.worldy;
                v.centrex = saved.centrex;
                v.centrey = saved.centrey;
                v.setscale(saved.scale);
                // Forgets the view, so that the next Home recentres again.
                saved.scale = 0;
                int32_t xi = 0, yi = 0;
                v.screenXY(wx, wy, xi, yi);
                // redraw works out the map point from cursorx and cursory, so they take the
                // pointer's coming position before movePointer puts it there.
                v.cursorx = xi;
                v.cursory = yi;
                redraw();
                movePointer(xi, yi);
            } else {
                if ((Shift & ui::ssShift) != 0) {
                    // Saved before the scale or the centre changes. The tenth is exact here and
                    // does not pass through NeatScale.
                    saved.centrex = v.centrex;
                    saved.centrey = v.centrey;
                    saved.scale = v.scale();
                    v.setscale(v.scale() / 10);
                }
                v.centrex = v.worldx;
                v.centrey = v.worldy;
                int32_t xi = 0, yi = 0;
                v.screenXY(v.centrex, v.centrey, xi, yi);
                v.cursorx = xi;
                v.cursory = yi;
                redraw();
                movePointer(xi, yi);
            }
        }
        break;
    case ui::VK_LEFT:
        // In a view 1000 pixels wide a tap moves 200 pixels and a long press 800; west and south
        // are negative.
        panPixels(-evenPixels(f * wm, v.mp()), 0);
        break;
    case ui::VK_RIGHT:
        panPixels(evenPixels(f * wm, v.mp()), 0);
        break;
    case ui::VK_UP:
        panPixels(0, evenPixels(f * hm, verticalMp(v)));
        break;
    case ui::VK_DOWN:
        panPixels(0, -evenPixels(f * hm, verticalMp(v)));
        break;
    case vkM:
        if (pointerOverView() && snapper && snapper->markers) {
            Tmarkers& m = *snapper->markers;
            // With this tool the last measured length becomes the marker's name, and clearing it
            // below keeps a second M from using it again.
            if (v.tool == 15)
                m.pendingName = snapper->lastTapeLength;
            if (m.pendingName.empty())
                m.add(v.worldx, v.worldy);
            else
                m.add(m.pendingName, v.worldx, v.worldy);
            snapper->lastTapeLength.clear();
            onNeedRedrawLiveLayer.raise(this);
        }
        break;
    case vkR:
        if ((Shift & ui::ssCtrl) != 0)
            redraw();
        break;
    case ui::VK_ADD:
    case ui::VK_OEM_PLUS:
        v.setscale(Tunits::NeatScale(v.scale() / (10 * f)));
        redraw();
        break;
    case ui::VK_SUBTRACT:
    case ui::VK_OEM_MINUS:
        v.setscale(Tunits::NeatScale(v.scale() * 10 * f));
        redraw();
        break;
    default:
        break;
    }
    // Reached for keys without an action too, so any key but a modifier starts the 200 ms wait.
    moment = now;
    anyKeyHandled = true;
}

void TnavOps::doMouseWheel(TObject* /*Sender*/) {
    const bool up = os && os->wheelPositive;
    const ui::TShiftState shift = os && os->isShiftKeyDown() ? ui::ssShift : 0;
    doMouseWheel(up ? 120 : -120, shift);
}

void TnavOps::doMouseWheel(int32_t delta, ui::TShiftState shift) {
    // Tested ahead of the view, the pause and the pointer, so the handler gets each notch made
    // with Shift. Without a handler such a notch zooms like any other.
    if ((shift & ui::ssShift) != 0 && onShiftWheel) {
        wheelDelta = delta;
        onShiftWheel(this, shift);
        return;
    }
    if (!fview || wheelPause || !pointerOverView())
        return;
    Tview& v = *fview;
    try {
        setproc("doMouseWheel");
        int32_t sum = delta;
        // The first notch fixes the map point that becomes the new centre and sends the pointer to
        // the middle, where that point will be. Later notches keep this anchor and add to the sum
        // held in the timer's tag.
        if (!wheelTimer) {
            wheelx = v.cursorx;
            wheely = v.cursory;
            newx = xyrec{v.worldx, v.worldy};
            movePointer(v.width() / 2, v.height() / 2);
        } else {
            sum += static_cast<int32_t>(wheelTimer->tag);
        }
        // Frees the pending timer together with any spent one, so the 250 ms start afresh with
        // each notch.
        spentTimer = std::move(wheelTimer);
        spentTimer.reset();
        if (newscale == 0)
            newscale = v.scale();
        // The sign of the sum sets the direction, not the last notch alone: after 120, 120 and
        // -120 the sum is 120, and the third step goes the same way as the first two.
        newscale = Tunits::NextNeatScale(newscale, sum <= 0);
        // Going from 10000 to 5000 gives 0.5, and doPaint2 then draws the map twice as large.
        newf = newscale / v.scale();
        wheelTimer = std::make_unique<ui::TTimer>(nullptr);
        wheelTimer->tag = sum;
        wheelTimer->setInterval(250);
        wheelTimer->setOnTimer(TNotifyEvent(this, &TnavOps::doTimer));
        wheelTimer->setEnabled(true);
        repaint();
        setproc("");
    } catch (const std::exception& e) {
        log(std::string("doMousewheel error ") + e.what());
        wheelTimer.reset();
    }
}

void TnavOps::doTimer(TObject* Sender) {
    // Two events end here: the wheel timer, which applies the zoom, and the delayed event
    // requested below, which ends the pause.
    if (dynamic_cast<TDelayedEvent*>(Sender)) {
        wheelPause = false;
        return;
    }
    if (!fview)
        return;
    try {
        Tview& v = *fview;
        // Set before the redraw, so that notches arriving while it runs are ignored.
        wheelPause = true;
        if (wheelTimer) {
            wheelTimer->setEnabled(false);
            // Freed on the next wheel notch or with the tool: this runs inside its own event.
            spentTimer = std::move(wheelTimer);
        }
        if (newscale > 0) {
            v.setscale(newscale);
            v.centrex = newx.x;
            v.centrey = newx.y;
        }
        v.worldXY(v.worldx, v.worldy, v.cursorx, v.cursory);
        if (g)
            g->hits().clear();
        // Reset before the events: a leftover newscale would show as a preview box with the zoom
        // tool, and would be the starting point of the next wheel zoom.
        newscale = 0;
        newf = 1;
        if (TliveMan* lm = liveMan())
            lm->clearRedrawRect();
        onNeedRedraw.raise(this);
        onNeedRefresh.raise(this);
        // Without os there is nothing to call back after 300 ms, so the pause has to end at once.
        if (os)
            os->delay(300, TNotifyEvent(this, &TnavOps::doTimer));
        else
            wheelPause = false;
    } catch (const std::exception& e) {
        log(std::string("wheeltimer error ") + e.what());
        wheelTimer.reset();
    }
}

void TnavOps::doMouseLeave(TObject* /*Sender*/) {
    // A position left of the view, so the cursor no longer counts as being over anything in it.
    if (fview)
        fview->cursorx = -400;
    if (snapper)
        snapper->rawCursorx = -400;
    repaint();
}

std::string TnavOps::helpStr() const {
    // Each sentence passes through word by itself, and the pieces are joined with carriage
    // returns.
    const auto w = [](const std::string& s) { return word("help", s); };
    const std::string arrows =
        "With any tool selected you can use the arrow keys to move, left, right, up, and down. "
        "Pressing the \"Home\" key will recentre the map on the spot where the cursor is.";
    const std::string click =
        ".. or click and immediately release to recentre the map to the spot where you clicked.";
    if (fview && fview->tool == 2)
        return w("Click, drag, and release to define a new view box.") + "\r" +
               w("The actual view created will use the closest box using a \"neat scale\" that "
                 "encloses the box that you have drawn.") +
               "\r" + w("Press the back-space key to reverse a zoom.") + "\r" + w(click) + "\r" +
               w(".. or press plus or minus to zoom in and out.") + "\r" + w(arrows);
    return w("Click, drag, and release to pan the map.") + "\r" + w(click) + "\r" + w(arrows) +
           "\r" +
           w("Pressing Shift+\"Home\" zooms in on the cursor 10x for a detailed view, pressing "
             "\"Home\" again zooms back out to the original view.") +
           "\r" + w("Press plus or minus to zoom in and out");
}

} // namespace qv
