/*
 * Drives a view's drawing tools: clicks, pointer moves, keys and a timer build up one line of
 * world points in xy, which finish turns into new objects. append adds a vertex and marks the
 * screen copy pt as stale; screenPoints rebuilds it. Painting places things by pt, while lengths
 * and areas come from xy. doPaint2 composes each frame on topbm and copies it to the view's
 * canvas. clear drops the drawing, after finishing as well as on abandoning. The active tool is
 * read from the view each time, and the snapper reports through snapType what the pointer has met.
 */
#include "view/TdrawOps.h"

#include "bitmap/Tblend.h"
#include "bitmap/TosDraw.h"
#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/TstepLine.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/Messages.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/ui/Application.h"
#include "platform/ui/Timer.h"
#include "view/TbackUpLive.h"
#include "view/TbufLine.h"
#include "view/TliveMan.h"
#include "view/TmetaClip.h"
#include "view/TnavOps.h"
#include "view/TpolyAdd.h"
#include "view/Tsnapper.h"
#include "view/TtoolOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace qv {

namespace {
// Tool numbers as found in the view's tool, not object types: finish maps 6 to type 6, 7 to type
// 2, 8 to type 1 and 11 to type 20. The tape makes no object.
constexpr int32_t kPolygon = 6, kLine = 7, kPoint = 8, kText = 11, kTape = 15;

// Colours as 0x00BBGGRR.
constexpr TColor kDarkRed = 0x000080, kRed = 0x0000FF, kYellow = 0x00FFFF, kBlack = 0,
                 kWhite = 0xFFFFFF, kDarkGreen = 0x006400, kPaleCyan = 0xFFFFC8, kSilver = 0xC0C0C0,
                 kClosingRed = 0x0000B4, kBlue = 0xFF0000, kCyan = 0xFFFF00;

// Interval of the pencil timer, and how near (pixels) the pointer may come to the last vertex
// before a Shift move leaves the adding to the timer.
constexpr uint32_t kPencilMs = 500;
constexpr double kPencilPixels = 20;

double lengthOf(const Txyvalues& xy) {
    return lineman ? lineman->linelength(xy) : 0;
}

void dot(plat::gfx::Canvas& c, const TPoint& p, int32_t r, TColor outline, TColor fill) {
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.pen().setColor(outline);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(fill);
    c.ellipse(p.x - r, p.y - r, p.x + r + 1, p.y + r + 1);
}

// Three by three pixels around the point, since fillRect leaves out the right and bottom edges.
void square(plat::gfx::Canvas& c, const TPoint& p, TColor colour) {
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(colour);
    c.fillRect(TRect{p.x - 1, p.y - 1, p.x + 2, p.y + 2});
}

void solidPen(plat::gfx::Canvas& c, TColor colour) {
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.pen().setWidth(1);
    c.pen().setColor(colour);
}

// Decimals of the tape's labels: as many as a label step of 5 ticks needs.
int32_t labelDecimals(double step) {
    // Only the fraction of five steps matters: a step of 2 gives 10 and no decimals, 0.5 gives 2.5
    // and one, 0.25 gives 1.25 and two, 0.125 gives 0.625 and three.
    const double five = 5 * step;
    const double frac = five - std::floor(five);
    if (frac == 0)
        return 0;
    if (frac == 0.5)
        return 1;
    if (frac == 0.25)
        return 2;
    return 3;
}
} // namespace

TdrawOps::TdrawOps(TbackUpLive* undo) : bul(undo), stepLine(std::make_unique<TstepLine>()) {
    onMouseLeave = {this, &TdrawOps::doMouseLeave};
    onViewChanged = {this, &TdrawOps::doViewChanged};
}

// doViewChanged lent the snapper a pointer to this object's xy, which must not outlive it. The
// pointer is cleared only while it is still this one, as another drawing may have put its own
// there since.
TdrawOps::~TdrawOps() {
    if (snapper && snapper->pxy == &xy)
        snapper->pxy = nullptr;
}

// May be called freely in either state: switching off before a timer exists does nothing, and
// without an application none is made, so pencil drawing then adds points on pointer moves only.
void TdrawOps::setPencil(bool on) {
    if (!timer) {
        // The timer lives on the application's message queue; made on first need.
        if (!on || !plat::ui::hasApplication())
            return;
        timer = std::make_unique<plat::ui::TTimer>(nullptr);
        timer->setEnabled(false);
        timer->setInterval(kPencilMs);
        timer->setOnTimer(TNotifyEvent(this, &TdrawOps::doTimer));
    }
    timer->setEnabled(on);
}

bool TdrawOps::pencilRunning() const {
    return timer && timer->enabled();
}

void TdrawOps::doTimer(TObject*) {
    // The key is asked for directly because a resting pointer sends no move that would carry the
    // shift state. The high bit of the answer means the key is down now.
    const bool shift =
        plat::ui::hasApplication() &&
        (static_cast<uint16_t>(plat::ui::application().getAsyncKeyState(plat::ui::VK_SHIFT)) &
         0x8000u) != 0;
    // The timer stops itself here, so releasing Shift needs no event of its own.
    if (!shift || xy.empty() || !fview) {
        setPencil(false);
        return;
    }
    const xyrec at{fview->worldx, fview->worldy};
    // fmp is the world size of one pixel: a pointer that has moved no more than that since the
    // last vertex adds nothing, which keeps a resting pointer from piling up duplicates.
    if (std::hypot(at.x - xy.back().x, at.y - xy.back().y) > fview->fmp) {
        append(at);
        repaint();
    }
}

// The tape length is worked out from the whole line again, so it also holds after vertices were
// inserted or removed. Code that pushes to xy directly leaves out both this and the refresh mark.
void TdrawOps::append(const xyrec& p) {
    xy.push_back(p);
    if (snapper && tool() == kTape && xy.size() > 1)
        snapper->tapeLength = lengthOf(xy);
    needToRefreshPt = true;
}

// Keeps pt[i] the screen place of xy[i], the pairing paintSegments relies on. Without a view pt
// ends empty and the refresh mark stays set.
void TdrawOps::screenPoints() {
    pt.clear();
    if (!fview)
        return;
    for (const xyrec& p : xy) {
        TPoint q{};
        fview->screenXY(p.x, p.y, q.x, q.y);
        pt.push_back(q);
    }
    needToRefreshPt = false;
}

// The 0 given without a view matches none of the tools, so the callers' comparisons simply fail.
int32_t TdrawOps::tool() const {
    return fview ? fview->tool : 0;
}

// Compares coordinates exactly. A, B, A counts as two, so a line that only runs back to its start
// is not taken for a polygon.
bool TdrawOps::distinctAtLeast(std::size_t n) const {
    std::vector<xyrec> seen;
    for (const xyrec& p : xy)
        if (std::none_of(seen.begin(), seen.end(),
                         [&](const xyrec& q) { return q.x == p.x && q.y == p.y; }))
            seen.push_back(p);
    return seen.size() >= n;
}

void TdrawOps::repaint() {
    onNeedRefresh.raise(this);
}

// Leaves newIndex alone, so the halo of the last new object outlasts the drawing that made it, and
// does not repaint; that is left to the caller.
void TdrawOps::clear() {
    xy.clear();
    pt.clear();
    polyMode = 0;
    setPencil(false);
    if (snapper) {
        snapper->tapeLength = 0;
        snapper->lastTapeLength.clear();
    }
}

void TdrawOps::abandon() {
    clear();
    if (snapper)
        snapper->snapType = 0;
    repaint();
}

void TdrawOps::setOptions(int32_t aTool, TQVini& ini) {
    TtoolOptions o;
    o.read(ini);
    if (snapper) {
        // Taken before applyToSnapper runs, so that tools outside the group below get back the
        // grid that was set on entry.
        const double toolManGrid = snapper->rawgrid;
        o.applyToSnapper(*snapper, snapper->snapLayers && snapper->snapLayers->getcount() > 0);
        if (aTool == 16)
            snapper->snapAuto = o.cutterAutomaticDigitizing;
        if (aTool == kPolygon || aTool == kLine || aTool == kPoint || aTool == kText) {
            // Snapping to other layers and to a grid exclude each other; the texts never snap to
            // other layers.
            if ((aTool != kText && snapper->snapToExisting) || !o.snapToGrid) {
                // The setting is written back as "no" as well, so that the ini agrees with the
                // grid just switched off; the test avoids a write when it already says so.
                snapper->setGrid(0);
                if (ini.readString("options", "snap to grid", "") != "no")
                    ini.writestring("options", "snap to grid", "no");
            }
        } else {
            snapper->setGrid(toolManGrid);
        }
    }
    // paintArea reads the one flag showPolyArea for both tools, and each fills it from its own
    // option. After a change of tool this method has to run, or the flag of the former tool stays
    // in force.
    if (aTool == kPolygon) {
        showPolyArea = o.showPolygonArea;
    } else if (aTool == kTape) {
        showPolyArea = o.showArea;
        areaUnit = toolInt(ini, "area");
    }
    if (units)
        o.applyUnits(*units);
    withsegments = o.showSegments;
}

// Puts together the paragraphs for a tool, parted by a carriage return with none at the end. A
// tool without a case of its own gets just the paragraph on the arrow keys.
std::string TdrawOps::helpStr(int32_t aTool) {
    const std::string start =
        "Click and relase to start drawing. Move the cursor and click to add additional vertices.";
    const std::string shift = "Hold the Shift key down for \"pencil\" drawing where vertices are "
                              "added without clicking.";
    const std::string finish =
        "To finish, either right click, or click again over the first vertex.";
    const std::string grid =
        "If \"snap to grid\" is set to zero an approriate grid is chosen for the current scale. If "
        "\"CapsLocked\" is on the new line snaps to the snap layer without clicking. If the \"show "
        "grid guides\" option is selected the line will snap to the guides.";
    const std::string arrows =
        "With any tool selected you can use the arrow keys to move the view, left, right, up, and "
        "down. Pressing the \"Home\" key will recentre the map on the spot where the cursor is.";
    std::vector<std::string> lines;
    switch (aTool) {
    case kPolygon:
        lines = {start,
                 shift,
                 finish,
                 "To delete the last vertex press the \"backspace\" key. To abandon the new "
                 "polygon press the \"Esc\" key.",
                 grid,
                 "If the Control key is pressed for the first vertex then a circle is drawn. The "
                 "Alt key produces a rectangle."};
        break;
    case kLine:
        lines = {"Click and relase to start the line. Move the cursor and click to add additional "
                 "vertices.",
                 finish, shift,
                 "To delete the last vertex press the \"backspace\" key. To abandon the new line "
                 "press the \"Esc\" key.",
                 grid};
        break;
    case kPoint:
        lines = {"Click and relase to place a new point (symbol).",
                 "If \"snap to grid\" is set to zero an approriate grid is chosen for the current "
                 "scale."};
        break;
    case kText:
        lines = {"Click and relase to place a new text object."};
        break;
    case kTape:
        lines = {
            "Click and relase to start the tape. Move the cursor and click to add additional "
            "vertices.",
            shift, finish,
            "If \"CapsLocked\" is on the new line snaps to the snap layer without clicking. If "
            "the \"show right angle guides\" option is selected the line will snap to the "
            "guides."};
        break;
    default:
        break;
    }
    lines.push_back(arrows);
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty())
            text += '\r';
        // The whole paragraph is the argument of word, so any rewording, even of the spelling,
        // changes what word is asked for.
        text += word("help", line);
    }
    return text;
}

// The right button ends or drops the drawing, or is passed on to the snapper when there is none;
// the other buttons add a vertex. Shapes complete after one click, or after two for a circle or
// rectangle, call finish from here.
void TdrawOps::doMouseDown2(TObject*) {
    if (!fview)
        return;
    Tview& v = *fview;
    const int32_t t = tool();
    // As used in this class, 1 means the pointer is on the first vertex, 2 that the line would
    // cross itself, and 4 that it lies on an edge of an object the snapper names.
    const int32_t kind = snapper ? snapper->snapType : 0;
    if (v.button == plat::ui::TMouseButton::mbRight) {
        if (xy.empty()) {
            setDragging(false);
            if (snapper) {
                if (snapper->onFinishEdit)
                    snapper->onFinishEdit.raise(snapper);
                else
                    snapper->onRightClick.raise(snapper);
                snapper->snapType = 0;
            }
            if (g)
                g->hits().clear();
            return;
        }
        if (t == kPolygon) {
            if (xy.size() < 3) {
                abandon();
                return;
            }
            // A finished ring repeats its first vertex: three clicks are stored as four points.
            // finish does not close a freely drawn ring, so it is done here.
            xy.push_back(xy.front());
            finish();
        } else if (t == kLine) {
            if (xy.size() < 2)
                abandon();
            else
                finish();
        } else {
            abandon();
        }
        return;
    }
    const xyrec at{v.worldx, v.worldy};
    switch (t) {
    case kPolygon:
    case kLine:
        if (kind == 2) {
            // A line ends at its own crossing; a polygon would cross itself, so the click is
            // ignored.
            if (t == kLine && lineman && !xy.empty()) {
                // The line ends at the point lineman gives in xc and yc, not where the click fell.
                xy.push_back(xyrec{lineman->xc(), lineman->yc()});
                finish();
            }
            return;
        }
        append(at);
        // The keys count at the first vertex only. Ctrl chooses a circle (9) and goes before Alt,
        // which chooses a rectangle (5); the second click then completes either.
        if (xy.size() == 1) {
            polyMode = 0;
            if (t == kPolygon) {
                if (v.shiftState & plat::ui::ssCtrl)
                    polyMode = 9;
                else if (v.shiftState & plat::ui::ssAlt)
                    polyMode = 5;
            }
            onStartLine.raise(this);
        }
        // Comes before screenPoints so that pt takes in whatever InfillLast does to xy.
        if (snapper && snapper->infillBetweenClicks)
            snapper->InfillLast(xy);
        if (kind == 4)
            shareVertex(at);
        screenPoints();
        if (xy.size() > 2 && xy.back().x == xy.front().x && xy.back().y == xy.front().y) {
            // A polygon closes on its first vertex only once it has an area to enclose.
            if (t == kLine || distinctAtLeast(3)) {
                if (snapper)
                    snapper->ping(v.cursorx, v.cursory);
                finish();
                return;
            }
            // The closing vertex is taken off again and drawing goes on. pt still holds it, but
            // doPaint2 sees that the sizes differ and rebuilds pt.
            xy.pop_back();
        }
        // Two vertices say all: centre and rim, or two opposite corners. finish works out the
        // outline from them.
        if (xy.size() == 2 && polyMode != 0) {
            finish();
            return;
        }
        break;
    case kPoint:
        xy.push_back(at);
        finish();
        return;
    case kText:
        xy.push_back(at);
        // The second point lies level with the first, at three times the neat height for 10
        // pixels. finish uses the same NeatScale call for the height of an autosized text.
        xy.push_back(xyrec{at.x + 3 * Tunits::NeatScale(10 * v.fmp), at.y});
        finish();
        return;
    case kTape:
        if (kind == 2)
            return;
        append(at);
        screenPoints();
        // A click on its start ends the tape, and as there is no object to make, it is dropped.
        if (xy.size() > 2 && xy.back().x == xy.front().x && xy.back().y == xy.front().y) {
            abandon();
            return;
        }
        break;
    default:
        return;
    }
    if (!xy.empty())
        repaint();
}

// Puts the new vertex into the edge it was snapped to, so that both objects have a vertex at the
// same place and their borders do not part there. This is done only within the array being drawn
// into; objects of other layers stay as they are.
void TdrawOps::shareVertex(const xyrec& at) {
    if (!g || !snapper || snapper->snapG != g)
        return;
    Tgob* gob = g->slot(snapper->snapIndex);
    if (!gob || (gob->obType() != obLine && gob->obType() != obPolygon))
        return;
    const int32_t loop = snapper->snapLoop, v = snapper->snapV;
    if (loop < 0 || static_cast<std::size_t>(loop) >= gob->xy.size())
        return;
    Txyvalues& part = gob->xy[static_cast<std::size_t>(loop)];
    // snapV names the edge by its first vertex, so the one after it must exist as well. With snapV
    // = 2 the new vertex goes between 2 and 3 and becomes number 3.
    if (v < 0 || static_cast<std::size_t>(v) + 1 >= part.size())
        return;
    const auto i = static_cast<std::size_t>(v);
    // On a vertex already: there is nothing to insert.
    if (part[i] == at || part[i + 1] == at)
        return;
    part.insert(part.begin() + static_cast<std::ptrdiff_t>(i) + 1, at);
    gob->updateBounds();
    g->setChanged(true);
}

// Ends a drawing when a pointer move, not a click, has reached the first vertex. A polygon with
// fewer than three distinct vertices stays open and loses a closing duplicate instead; a line may
// close at once.
void TdrawOps::closeOnFirst() {
    if (xy.empty())
        return;
    if (tool() == kPolygon && !distinctAtLeast(3)) {
        if (xy.size() > 1 && xy.back() == xy.front())
            xy.pop_back();
        return;
    }
    if (!(xy.back() == xy.front()))
        append(xy.front());
    finish();
}

void TdrawOps::doMouseUp2(TObject*) {
    setPencil(false);
}

void TdrawOps::doMouseMove2(TObject*) {
    fmouseInView = true;
    if (!fview)
        return;
    Tview& v = *fview;
    // Read before snap changes it: a repaint is due when a snap ends too, or its mark would stay
    // on screen.
    const int32_t before = snapper ? snapper->snapType : 0;
    if (snapper)
        snapper->snap();
    const int32_t kind = snapper ? snapper->snapType : 0;
    const int32_t t = tool();
    // The pointer may lie outside the bitmap, so its place is checked before the pixel is read.
    if (t == kTape && snapper && topbm && v.cursorx >= 0 && v.cursory >= 0 &&
        v.cursorx < topbm->width() && v.cursory < topbm->height()) {
        // The colour under the pointer, opaque.
        snapper->colourV = static_cast<uint32_t>(topbm->pixel(v.cursorx, v.cursory)) | 0xFF000000u;
    }
    if (!xy.empty() && (t == kPolygon || t == kLine || t == kTape)) {
        const xyrec at{v.worldx, v.worldy};
        const xyrec last = xy.back();
        if (v.shiftState & plat::ui::ssShift) {
            // A near pointer is left to the timer. A far one adds the midpoint at once: from a
            // last vertex at 0 to a pointer at 50 pixels, the new vertex lies at 25, and the next
            // move halves the rest, so the line trails the hand smoothly.
            if (std::hypot(at.x - last.x, at.y - last.y) <= kPencilPixels * v.fmp) {
                setPencil(true);
            } else {
                // Off while the vertex is added; when closeOnFirst ends the drawing the timer must
                // not be started again, so it is switched on only after that return.
                setPencil(false);
                append(xyrec{(last.x + at.x) / 2, (last.y + at.y) / 2});
                screenPoints();
                if (kind == 1 && t != kTape) {
                    closeOnFirst();
                    return;
                }
                setPencil(true);
            }
        } else if (snapper && snapper->snapAuto && (kind == 1 || kind == 3)) {
            // Many moves can arrive while the pointer is held on the same snap point; only the
            // first adds a vertex.
            if (!(at == last)) {
                append(at);
                if (snapper->infillBetweenClicks)
                    snapper->InfillLast(xy);
                screenPoints();
                if (!pt.empty())
                    snapper->ping(pt.back().x, pt.back().y);
                if (kind == 1) {
                    // The tape ends on its start as a click there ends it.
                    if (t == kTape)
                        abandon();
                    else
                        closeOnFirst();
                    return;
                }
            }
        }
    }
    // An idle move with nothing drawn, snapped or following the pointer leaves the picture as it
    // is, so it costs no repaint.
    if (!xy.empty() || kind > 0 || kind != before ||
        (snapper && (snapper->gridstep > 0 || !snapper->prox.empty() ||
                     (snapper->withCursorCircle && snapper->cursorCircle > 0))))
        repaint();
}

plat::gfx::Canvas* TdrawOps::topCanvas() {
    if (!topbm)
        return nullptr;
    if (!topDc) {
        topDc = std::make_unique<plat::gfx::DC>(topbm);
        topCv = std::make_unique<plat::gfx::Canvas>(topDc.get());
    }
    // Selected afresh each time: the bitmap may have been resized or replaced.
    topDc->selectBitmap(topbm);
    return topCv.get();
}

// Each frame starts from the live picture, which wipes the last frame's marks. The mask, cursor
// circle, halo, drawing and snapper marks follow in that order, later ones covering earlier ones,
// and the result reaches the screen in one copy, so no half-drawn state is seen.
void TdrawOps::doPaint2(TObject*) {
    if (!fview || !fcanvas || fview->cursorx == 0)
        return;
    plat::gfx::Canvas* top = topCanvas();
    if (!top)
        return;
    setproc("TdrawOps.doPaint2");
    Tview& v = *fview;
    plat::gfx::Canvas& c = *top;
    const int32_t t = tool();
    if (t == kTape && !xy.empty() && liveMan) {
        liveMan->clearRedrawRect();
        liveMan->DrawToCanvas(c);
        if (snapper) {
            snapper->setBm(topbm);
            snapper->DrawMetaclip();
        }
    } else if (livebm) {
        c.draw(0, 0, *livebm);
        // The live layer's mask, when shown, over the picture the drawing tools draw on.
        if (snapper) {
            snapper->setBm(topbm);
            snapper->DrawMetaclip();
        }
    }
    // Objects may have been removed since finish set the index; one past the end counts as none.
    if (newIndex >= 0 && (!g || newIndex >= g->count()))
        newIndex = -1;
    const TPoint cursor{v.cursorx, v.cursory};
    setproc("TdrawOps.doPaint2 a");
    paintCursorCircle(c, cursor);
    if (newIndex >= 0) {
        if (snapper)
            snapper->inEditMode = true;
        paintHalo();
        if (xy.empty()) {
            if (snapper)
                snapper->Draw(c);
            fcanvas->draw(0, 0, *topbm);
            setproc("");
            return;
        }
    }
    setproc("TdrawOps.doPaint2 b");
    // Three signs of a stale pt: it was marked, the scale changed, or vertices came or went
    // without a mark.
    if (needToRefreshPt || v.scale() != lastscale || pt.size() != xy.size())
        screenPoints();
    if (v.scale() != lastscale) {
        lastscale = v.scale();
        int32_t subdivs = 1;
        const double grid = Tunits::appropriateGrid(v.scale(), 20, subdivs);
        // A tick lies at each subdivision: a grid of 10 with 5 subdivisions gives a tapestep of 2.
        // The lower limit of 1 keeps the division from meeting a zero.
        tapesubdivs = std::max(subdivs, 1);
        tapestep = grid / tapesubdivs;
    }
    if (t == kPolygon && xy.size() == 1 && polyMode != 0)
        paintPreview(c, cursor);
    if ((t == kPolygon || t == kLine) && !pt.empty())
        paintLine(c, cursor);
    else if (t == kTape && !pt.empty())
        paintTape(c, cursor);
    if (snapper && (t != kText || snapper->grid() > 0))
        snapper->Draw(c);
    fcanvas->draw(0, 0, *topbm);
    setproc("");
}

TbufLine& TdrawOps::band() {
    if (!bufLine)
        bufLine = std::make_unique<TbufLine>();
    return *bufLine;
}

void TdrawOps::paintHalo() {
    // Without an object at newIndex there is nothing to mark, and the view's bitmap has not been
    // exchanged yet.
    Tgob* gob = g ? g->getItem(newIndex) : nullptr;
    if (!gob || !fview || !topbm)
        return;
    // Sizes are given in design pixels and scaled by os where it exists, else just rounded.
    const auto px = [](double design) {
        return os ? os->gp(design) : static_cast<int32_t>(std::lround(design));
    };
    // The halo goes onto the view's bitmap: point it at the top bitmap for the call.
    plat::gfx::Bitmap* saved = fview->fbm;
    fview->fbm = topbm;
    band().highlightObject(*fview, gob->xy, gob->obType(), px(18), px(6), kCyan, 30, false);
    fview->fbm = saved;
}

void TdrawOps::paintBand(const TPoint& cursor) {
    if (!topbm)
        return;
    // Works on a copy: the pointer's place must not enter pt, whose entries pair with those of xy.
    Tpoints line = pt;
    line.push_back(cursor);
    band().polyline(*topbm, line, 40, kWhite, 12);
}

// Builds the outline in the same way as finish, the same corner order or 90 points 4 degrees
// apart, so that what is shown is what the second click makes.
void TdrawOps::paintPreview(plat::gfx::Canvas& c, const TPoint& cursor) {
    if (pt.empty())
        return;
    const TPoint a = pt.front();
    Tpoints ring;
    if (polyMode == 5) {
        ring = {a, TPoint{cursor.x, a.y}, cursor, TPoint{a.x, cursor.y}, a};
    } else {
        const double r = std::hypot(cursor.x - a.x, cursor.y - a.y);
        for (int32_t i = 0; i < 90; ++i) {
            const double angle = 4.0 * i * std::numbers::pi / 180.0;
            // Screen y runs down: the circle starts above its centre, as the finished one does.
            ring.push_back(TPoint{static_cast<int32_t>(std::lround(a.x + r * std::sin(angle))),
                                  static_cast<int32_t>(std::lround(a.y - r * std::cos(angle)))});
        }
        ring.push_back(ring.front());
    }
    tint(c, ring, kSilver, 17);
}

// closed must hold at least one point, as its first one starts the box. The box's right and bottom
// are exclusive: points from 10 to 20 give 10 to 21.
void TdrawOps::tint(plat::gfx::Canvas& c, const Tpoints& closed, TColor colour, double percent) {
    TRect box{closed[0].x, closed[0].y, closed[0].x, closed[0].y};
    for (const TPoint& p : closed) {
        box.left = std::min(box.left, p.x);
        box.top = std::min(box.top, p.y);
        box.right = std::max(box.right, p.x + 1);
        box.bottom = std::max(box.bottom, p.y + 1);
    }
    blender().Tint(c, box, closed, TiList{static_cast<int32_t>(closed.size())}, colour, percent);
}

void TdrawOps::vertexSquares(plat::gfx::Canvas& c, const Tpoints& line) {
    // First and last points are left out. Writing i + 1 < size instead of i < size - 1 keeps an
    // empty line from wrapping the unsigned size round.
    for (std::size_t i = 1; i + 1 < line.size(); ++i)
        square(c, line[i], kRed);
}

void TdrawOps::paintLine(plat::gfx::Canvas& c, const TPoint& cursor) {
    paintBand(cursor);
    // Two placed vertices and the pointer make the smallest ring with an area.
    if (tool() == kPolygon && pt.size() >= 2) {
        Tpoints ring = pt;
        ring.push_back(cursor);
        paintArea(c, ring);
    }
    if (pt.size() >= 2) {
        solidPen(c, kDarkRed);
        c.polyline(pt);
    }
    if (pt.size() >= 3)
        vertexSquares(c, pt);
    const TPoint last = pt.back();
    if (last.x != cursor.x || last.y != cursor.y) {
        solidPen(c, kDarkRed);
        c.pen().setStyle(plat::gfx::TPenStyle::psDot);
        // A clear brush leaves the gaps between the dots untouched.
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.moveTo(last.x, last.y);
        c.lineTo(cursor.x, cursor.y);
    }
    for (const TPoint& p : {pt.front(), last, cursor})
        dot(c, p, 2, kBlack, kYellow);
    paintSegments(c);
}

// Unlike paintLine this draws the part up to the pointer solid and measures it too: the ticks run
// along the placed points and the moving end as one line.
void TdrawOps::paintTape(plat::gfx::Canvas& c, const TPoint& cursor) {
    Tpoints line = pt;
    line.push_back(cursor);
    if (line.size() >= 3) {
        paintArea(c, line);
        vertexSquares(c, line);
    }
    paintBand(cursor);
    solidPen(c, kBlack);
    c.polyline(line);
    dot(c, pt.back(), 4, kBlack, kYellow);
    paintTicks(c, line);
    paintSegments(c);
}

Tblend& TdrawOps::blender() {
    if (osDraw)
        return osDraw->getBlend();
    if (!ownBlend)
        ownBlend = std::make_unique<Tblend>();
    return *ownBlend;
}

std::string TdrawOps::areaText(double area) const {
    if (!units)
        return {};
    Tunits& u = *units;
    // units is shared with the rest of the program, so the two settings changed here are put back
    // before returning.
    const int32_t savedUnit = u.AreaUnits, savedDecimals = u.areaDecPlaces;
    // Negative decimals mean that the scale decides. An area takes twice the places of a length: 2
    // for lengths become 4.
    if (u.areaDecPlaces < 0 && fview)
        u.areaDecPlaces = 2 * u.appropriateDecPlaces(fview->scale());
    std::string text;
    // At 100 AppropriateAreaDim writes the text and areaUnit is not used; any other value gives
    // way to areaUnit for this one call.
    if (u.AreaUnits == 100) {
        text = u.AppropriateAreaDim(area, u.areaDecPlaces, true);
    } else {
        u.AreaUnits = areaUnit;
        text = u.areaStr(area, true);
    }
    u.AreaUnits = savedUnit;
    u.areaDecPlaces = savedDecimals;
    return text;
}

void TdrawOps::paintArea(plat::gfx::Canvas& c, const Tpoints& ring) {
    if (!fview || !lineman || ring.size() < 3)
        return;
    // Across its own edges the ring has no meaningful area.
    if (snapper && (snapper->snapType == 2 || snapper->closureCut()))
        return;
    // The area is taken from world points, while ring serves only for the tint; both must describe
    // the same shape, the placed vertices followed by the pointer.
    Txyvalues world = xy;
    world.push_back(xyrec{fview->worldx, fview->worldy});
    world.push_back(world.front());
    // The sign would depend on the direction of drawing, so it is dropped.
    const double area = std::fabs(lineman->area(world));
    Tpoints closed = ring;
    closed.push_back(ring.front());
    tint(c, closed, kSilver, 7);
    if (!showPolyArea)
        return;
    double sx = 0, sy = 0;
    if (!lineman->seedPoint(sx, sy, world))
        return;
    TPoint seed{};
    fview->screenXY(sx, sy, seed.x, seed.y);
    const std::string text = areaText(area);
    const plat::gfx::TSize ext = c.textExtent(text);
    // Four pixels to spare at each end: a text 40 wide at a seed x of 100 gets a label from 76 to
    // 124 and starts at 80.
    const int32_t w = ext.cx + 8, h = 16;
    const TRect label{seed.x - w / 2, seed.y - h / 2, seed.x - w / 2 + w, seed.y - h / 2 + h};
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kWhite);
    c.fillRect(label);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    // Red tells that the pointer is on the first vertex, where a click closes the ring.
    c.font().setColor(snapper && snapper->snapType == 1 ? kClosingRed : kBlack);
    c.textOut(label.left + 4, seed.y - ext.cy / 2, text);
}

void TdrawOps::paintCursorCircle(plat::gfx::Canvas& c, const TPoint& cursor) {
    if (!snapper || !snapper->withCursorCircle || !(snapper->cursorCircle > 0) || !fmouseInView ||
        !fview || !(fview->fmp > 0))
        return;
    // The circle is set in metres, fmp turns it into pixels: 10 m at 0.5 m per pixel is a radius
    // of 20, which is still too small to carry a label.
    const double radius = snapper->cursorCircle / fview->fmp;
    const auto r = static_cast<int32_t>(std::lround(radius));
    solidPen(c, kBlue);
    c.pen().setStyle(plat::gfx::TPenStyle::psDot);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.ellipse(cursor.x - r, cursor.y - r, cursor.x + r + 1, cursor.y + r + 1);
    if (radius <= 20)
        return;
    c.moveTo(cursor.x - r, cursor.y);
    c.lineTo(cursor.x, cursor.y);
    char text[64];
    std::snprintf(text, sizeof text, "%.1fm", snapper->cursorCircle);
    const plat::gfx::TSize ext = c.textExtent(text);
    c.font().setColor(kBlue);
    // Centred on the left half of the circle, just above the radius line: with the pointer at 200,
    // r = 40 and a text 30 wide it starts at 165.
    c.textOut(cursor.x - r / 2 - ext.cx / 2, cursor.y - ext.cy - 1, text);
}

void TdrawOps::paintTicks(plat::gfx::Canvas& c, const Tpoints& line) {
    const double px = fview && fview->fmp > 0 ? tapestep / fview->fmp : 0;
    // Ticks closer than 2 pixels would run together into a smear.
    if (!(px >= 2) || tapesubdivs < 1)
        return;
    stepLine->setSpacing(px);
    stepLine->setPoints(line);
    double x = 0, y = 0;
    // With 10 subdivisions every 10th tick is a major one and every 50th carries a label. A label
    // tick is also a major one, so the tests below go from the coarsest to the finest.
    const int32_t major = tapesubdivs, label = 5 * tapesubdivs;
    const int32_t decimals = labelDecimals(tapestep);
    for (int64_t n = 0; stepLine->getNext(x, y); ++n) {
        // The first point is the start of the tape: it is counted, so that n times tapestep is the
        // distance, but gets no mark.
        if (n == 0)
            continue;
        const TPoint p{static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y))};
        // Across the line: the segment's direction turned a quarter.
        const double ax = -stepLine->sing(), ay = stepLine->cosg();
        // Draws from a pixels on one side of the line to b on the other. A line leaves out its
        // last pixel, which is why the callers give b one more than a.
        const auto across = [&](double a, double b) {
            solidPen(c, kBlack);
            c.moveTo(static_cast<int32_t>(std::lround(x - a * ax)),
                     static_cast<int32_t>(std::lround(y - a * ay)));
            c.lineTo(static_cast<int32_t>(std::lround(x + b * ax)),
                     static_cast<int32_t>(std::lround(y + b * ay)));
        };
        if (n % label == 0) {
            // Multiplying afresh for each label keeps rounding errors from adding up along the
            // tape.
            const std::string text =
                units ? units->LengthStrEx(static_cast<double>(n) * tapestep, decimals, true)
                      : std::to_string(static_cast<double>(n) * tapestep);
            const plat::gfx::TSize ext = c.textExtent(text);
            const int32_t tx = p.x + 6, ty = p.y - ext.cy - 2;
            c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
            // Written eight times in white, one pixel off in each direction, then once in black on
            // top, so the label can be read on any background.
            c.font().setColor(kWhite);
            for (int32_t dx = -1; dx <= 1; ++dx)
                for (int32_t dy = -1; dy <= 1; ++dy)
                    if (dx != 0 || dy != 0)
                        c.textOut(tx + dx, ty + dy, text);
            c.font().setColor(kBlack);
            c.textOut(tx, ty, text);
            dot(c, p, 3, kRed, kRed);
        } else if (n % major == 0) {
            across(5, 6);
        } else if (tapesubdivs == 10 && n % 5 == 0) {
            across(2, 3);
        } else {
            square(c, p, kYellow);
        }
    }
}

void TdrawOps::paintSegments(plat::gfx::Canvas& c) {
    if (!withsegments || !snapper)
        return;
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(kPaleCyan);
    c.font().setColor(kDarkGreen);
    // Labels only the segments between placed vertices, not the one to the pointer. Both sizes are
    // tested because pt may lag behind xy.
    for (std::size_t i = 1; i < xy.size() && i < pt.size(); ++i) {
        const std::string text =
            snapper->dimStr(std::hypot(xy[i].x - xy[i - 1].x, xy[i].y - xy[i - 1].y));
        const plat::gfx::TSize ext = c.textExtent(text);
        c.textOut((pt[i].x + pt[i - 1].x) / 2 - ext.cx / 2,
                  (pt[i].y + pt[i - 1].y) / 2 - ext.cy / 2, text);
    }
}

void TdrawOps::doKeyUp(TObject* Sender, uint16_t& Key, plat::ui::TShiftState Shift) {
    namespace ui = plat::ui;
    // Comes before the test for an empty drawing, so these keys move the view whether or not
    // something is being drawn.
    if (Key == ui::VK_HOME || Key == ui::VK_LEFT || Key == ui::VK_RIGHT || Key == ui::VK_UP ||
        Key == ui::VK_DOWN || isZoomKey(Key)) {
        // The view moves or zooms under the drawing: its screen points follow at the next paint.
        needToRefreshPt = true;
        if (navOps) {
            if (!navOps->fview)
                navOps->fview = fview;
            navOps->doKeyUp(Sender, Key, Shift);
        }
        return;
    }
    if (xy.empty())
        return;
    if (Key == ui::VK_BACK || Key == ui::VK_DELETE) {
        if (xy.size() <= 1) {
            // With its only vertex gone the drawing is over: clear also resets polyMode and stops
            // the pencil, which removing the vertex alone would not.
            clear();
        } else {
            xy.pop_back();
            needToRefreshPt = true;
            if (snapper)
                snapper->tapeLength = lengthOf(xy);
        }
    } else if (Key == plat::ui::VK_ESCAPE) {
        clear();
    } else {
        return;
    }
    repaint();
}

void TdrawOps::doMouseLeave(TObject*) {
    // A new object keeps its halo on screen unless the cursor circle has to go.
    if (newIndex >= 0 && !(snapper && snapper->withCursorCircle))
        return;
    // The live picture covers the marks and the unfinished line on screen, while xy is kept, so
    // the line is back at the next paint.
    if (livebm && topbm) {
        if (plat::gfx::Canvas* c = topCanvas())
            c->draw(0, 0, *livebm);
        if (fcanvas)
            fcanvas->draw(0, 0, *topbm);
    }
    if (snapper)
        snapper->colourV = 0;
}

void TdrawOps::doViewChanged(TObject*) {
    setproc("TdrawOps.doViewChanged");
    if (snapper) {
        snapper->setBm(topbm);
        // The snapper works on the list itself, not a copy, so the destructor has to take this
        // pointer back.
        snapper->pxy = &xy;
        if (units && fview)
            snapper->decplaces = units->appropriateDecPlaces(fview->scale());
    }
    needToRefreshPt = true;
    if (fview && liveMan && liveMan->metaclip)
        liveMan->metaclip->refreshClip(*fview);
    setproc("");
}

// Null tells finish that nothing is to be clipped. The array still belongs to the metaclip.
TgobArray* TdrawOps::activeMask() const {
    if (!liveMan || !liveMan->metaclip || !liveMan->metaclip->isActive())
        return nullptr;
    return liveMan->metaclip->fclipG.get();
}

// Turns xy into objects: a circle or rectangle is worked out from its two points, the shape is
// clipped to an active mask, and what is left is added to g. The drawing is cleared and repainted
// even when nothing was added.
void TdrawOps::finish() {
    if (xy.empty() || !fview)
        return;
    // Pending work is applied before g changes; saveAdded follows at the very end.
    if (bul)
        bul->applyPending();
    if (snapper)
        snapper->snapType = 0;
    const int32_t t = tool();
    TtoolOptions opts;
    if (toolsIni)
        opts.read(*toolsIni);
    const double textHeight =
        opts.textAutosize ? Tunits::NeatScale(10 * fview->fmp) : opts.textHeight;
    Txyvalues shape = xy;
    bool empty = false;
    if (t == kPolygon && polyMode == 5 && shape.size() >= 2) {
        const xyrec a = shape[0], b = shape[1];
        // Corners (0, 0) and (4, 3) give (0, 0), (4, 0), (4, 3), (0, 3) and (0, 0) again. Without
        // width or height nothing is added.
        shape = {{a.x, a.y}, {b.x, a.y}, {b.x, b.y}, {a.x, b.y}, {a.x, a.y}};
        empty = a.x == b.x || a.y == b.y;
    } else if (t == kPolygon && polyMode == 9 && shape.size() >= 2) {
        const xyrec c = shape[0];
        const double r = std::hypot(shape[1].x - c.x, shape[1].y - c.y);
        shape.clear();
        for (int32_t i = 0; i < 90; ++i) {
            const double a = 4.0 * i * std::numbers::pi / 180.0;
            // Starts straight above the centre, as world y runs up: centre (100, 100) and r = 10
            // give (100, 110) first. With the closing point the ring has 91.
            shape.push_back(xyrec{c.x + r * std::sin(a), c.y + r * std::cos(a)});
        }
        shape.push_back(shape.front());
        empty = r == 0;
    }
    polyMode = 0;
    std::vector<Tgob*> added;
    if (g && !empty && t != kTape) {
        const int32_t type = t == kPolygon ? 6 : t == kLine ? 2 : t == kPoint ? 1 : 20;
        if (t == kPoint)
            shape.resize(1);
        TgobArray* mask = activeMask();
        // One drawn shape may be cut into several objects, or into none. A piece that add refuses
        // is left out, so added holds no null.
        const auto addPieces = [&](const auto& pieces) {
            for (const auto& piece : pieces)
                if (Tgob* gob = g->add(type, piece))
                    added.push_back(gob);
        };
        if (mask && t == kPolygon) {
            // Each piece keeps its holes: a hole never becomes a filled polygon of its own.
            TpolyPolyXYvalues pieces;
            TpolyAdd().clipToOutline(*mask, shape, pieces);
            addPieces(pieces);
        } else if (mask && t == kLine) {
            TpolyXyValues pieces;
            TpolyAdd().clipLineToOutline(*mask, shape, pieces);
            // Without a mask the shape is added whole. Under a mask a point has to lie on one of
            // its polygons, while a text is added wherever it stands.
            addPieces(pieces);
        } else if (!mask || t != kPoint || mask->hitPoly(shape[0].x, shape[0].y) >= 0) {
            Tgob* gob = g->add(type, shape);
            if (gob) {
                if (type == 20) {
                    gob->fcaption = word("general", "New");
                    gob->textheight = textHeight;
                    onTextBounds.raise(gob);
                }
                added.push_back(gob);
            }
        }
    }
    // Done before the events are raised, so their handlers find the drawing over and xy empty.
    clear();
    for (Tgob* gob : added) {
        // After several pieces the index is that of the last, so only this one gets the halo,
        // though each is added to the visible list. added is filled only when g exists.
        newIndex = g->IndexOf(gob);
        if (liveMan)
            liveMan->visible().push_back(gob);
    }
    // Raised once, for the first piece only, however many were added.
    if (!added.empty())
        onNewObject.raise(added.front());
    if (snapper)
        snapper->snapType = 0;
    repaint();
    if (!added.empty()) {
        onPostNewObject.raise(added.front());
        // Comes last, when both handlers have had their chance to change the new object.
        if (bul)
            bul->saveAdded("new object");
    }
}

} // namespace qv
