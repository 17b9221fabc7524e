/*
 * Puts the view's cursor onto nearby geometry and records what it met. snap() works in stages:
 * closing or crossing of the drawn line, then markers and objects through snap(x, y) and hitG,
 * then guides or the grid, and at the end the proximity points. snapType carries the result of one
 * stage to the next and decides which of them still run. hitG turns the hit list filled by doid,
 * hitcaption or the collection itself into snapType, snapG, snapIndex, snapLoop and snapV. Tests
 * made through toolbox() leave their point in xc() and yc(), which are read right after the test
 * they belong to.
 */
#include "view/Tsnapper.h"

#include "bitmap/TBitOps.h"
#include "foundation/ThitList.h"
#include "foundation/Tunits.h"
#include "foundation/TviewOps.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "view/Tmarkers.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <cstdlib>

namespace qv {

namespace {

double dist(double x1, double y1, double x2, double y2) {
    return std::hypot(x2 - x1, y2 - y1);
}

// The tolerance holds for each axis on its own, so the points may lie up to about 1.4e-4 apart
// along a diagonal.
bool near4(const xyrec& a, const xyrec& b) {
    return std::fabs(a.x - b.x) <= 1e-4 && std::fabs(a.y - b.y) <= 1e-4;
}

// Starts at the second vertex, so an empty or one-vertex path has length 0.
double pathLength(const Txyvalues& p) {
    double s = 0;
    for (std::size_t i = 1; i < p.size(); ++i)
        s += dist(p[i - 1].x, p[i - 1].y, p[i].x, p[i].y);
    return s;
}

// Vertices of a part to visit: a ring's closing vertex repeats its first and is left out.
std::size_t vertexCount(const Tgob& gob, const Txyvalues& part) {
    // The ends are compared exactly: a ring whose last vertex differs slightly from its first
    // keeps both. The test n > 1 keeps a lone vertex, which is its own front and back.
    std::size_t n = part.size();
    if (gob.obType() == obPolygon && n > 1 && part.front() == part.back())
        --n;
    return n;
}

} // namespace

Tsnapper::Tsnapper()
    : fHits(std::make_unique<ThitList>()), bo(std::make_unique<TBitOps>()),
      selG(std::make_unique<TgobArray>()), ownOthers(std::make_unique<TgobArray>()) {
    selG->owned = false;
    ownOthers->owned = false;
    others = ownOthers.get();
    savedView.scale = 0;
}

// Defined here because the header only forward-declares the types held by unique_ptr, and deleting
// them needs their full definitions.
Tsnapper::~Tsnapper() = default;

// Leaves `others` pointing at a collection in either case. When the markers have none of their own
// they borrow ownOthers, which this object still owns.
void Tsnapper::setLiveMan(TliveMan* liveMan) {
    fliveMan = liveMan;
    markers = liveMan ? &liveMan->markers() : nullptr;
    if (markers) {
        // The markers follow the edges of the same further objects the snapper snaps to.
        if (!markers->others)
            markers->others = ownOthers.get();
        others = markers->others;
    } else {
        others = ownOthers.get();
    }
}

void Tsnapper::setBm(plat::gfx::Bitmap* bitmap) {
    bm = bitmap;
    if (bm && bm->width() > 0 && bm->height() > 0) {
        pt0 = bm->scanLine(bm->height() - 1);
        rowL = static_cast<int32_t>(bm->stride());
    } else {
        pt0 = nullptr;
        rowL = 0;
    }
    // The drawn step depends on the view's pixel size, so it is worked out again here. Passing
    // rawgrid and not fgrid keeps a negative request automatic, and the step is then chosen anew
    // for the present scale.
    setGrid(rawgrid);
}

void Tsnapper::setGrid(double step) {
    if (!std::isfinite(step))
        step = 0;
    // Keeps the request itself, negative values included, so that setBm can repeat it later.
    rawgrid = step;
    gridstep = step;
    if (step >= 0) {
        fgrid = step;
    } else {
        // Without a view there is no scale to choose by, so an automatic grid is off until setGrid
        // runs again with a view.
        fgrid = view ? Tunits::appropriateGrid(view->scale(), 10) : 0;
        gridstep = fgrid;
    }
    // gridstep is 0 here as well, in both branches above.
    if (fgrid == 0)
        return;
    // The drawn grid coarsens until its lines lie more than 3 pixels apart; without a sensible
    // pixel size or step there is no drawn grid at all.
    const double mp = view ? view->mp() : 0;
    if (!(std::isfinite(mp) && mp > 0 && std::isfinite(gridstep) && gridstep > 0)) {
        gridstep = 0;
        return;
    }
    // Only the drawn step grows; snapping goes on with fgrid. With a step of 1 m and 0.5 m per
    // pixel the lines would lie 2 pixels apart, so the step becomes 10 m, or 20 pixels, and the
    // loop ends.
    while (gridstep / mp <= 3 && std::isfinite(gridstep))
        gridstep *= 10;
    if (!std::isfinite(gridstep))
        gridstep = 0;
}

// Moves only the mark, not the cursor. Needs a view.
void Tsnapper::markAt(double x, double y) {
    view->screenXY(x, y, snapXi, snapYi);
}

// Sets the position in metres, the cursor pixel and the mark together, so the three agree. The
// metres keep their exact value and are not rounded to the pixel. Needs a view.
void Tsnapper::moveCursor(double x, double y) {
    view->worldx = x;
    view->worldy = y;
    view->screenXY(x, y, view->cursorx, view->cursory);
    snapXi = view->cursorx;
    snapYi = view->cursory;
}

bool Tsnapper::snap(double& x, double& y, double refx, double refy, double distance) {
    // Written as a negated comparison so that a NaN coordinate or distance counts as too far; x
    // and y are then left as they were.
    if (!(dist(x, y, refx, refy) <= distance))
        return false;
    x = refx;
    y = refy;
    if (view)
        markAt(refx, refy);
    return true;
}

bool Tsnapper::snap(double& x, double& y, double refx, double refy) {
    // Without a view the tolerance is 0, and only a position equal to the reference is accepted.
    return snap(x, y, refx, refy, view ? view->snap() : 0);
}

// snapMarker is written only on success, so it is to be read only while snapType is 14.
bool Tsnapper::snapMarkers() {
    snapType = 0;
    if (!view || !markers || markers->count() == 0)
        return false;
    const int32_t m = markers->g->hitOne(view->worldx, view->worldy, view->snap());
    if (m < 0)
        return false;
    const Tgob* gob = markers->getitem(m);
    if (!gob || gob->xy.empty() || gob->xy[0].empty())
        return false;
    snapType = 14;
    snapMarker = m;
    markAt(gob->xy[0][0].x, gob->xy[0][0].y);
    return true;
}

// Reports through snapType and the mark, not through its result. It does not reset snapType, so
// the caller must do that first, as snap() does.
bool Tsnapper::XYcut() {
    if (!pxy || pxy->size() < 3 || !view)
        return false;
    const Txyvalues& xy = *pxy;
    const int32_t n = static_cast<int32_t>(xy.size());
    TlineMan& lm = toolbox();
    const xyrec& last = xy.back();
    // The tested segment runs from the last vertex to the cursor. The range ends at n - 2 and not
    // at n - 1, the vertex where this segment itself starts.
    if (lm.linescross(last.x, last.y, view->worldx, view->worldy, xy, 0, n - 2)) {
        snapType = 2;
        markAt(lm.xc(), lm.yc());
    }
    return false;
}

// Unlike XYcut this answers by its return value and leaves snapType and the mark alone.
bool Tsnapper::closureCut() {
    if (!pxy || pxy->size() < 2 || !view)
        return false;
    return toolbox().linescross(view->worldx, view->worldy, (*pxy)[0].x, (*pxy)[0].y, *pxy);
}

void Tsnapper::updateGuideXY() {
    if (!pxy || pxy->empty() || !view)
        return;
    const xyrec& l = pxy->back();
    const double cx = view->worldx;
    const double cy = view->worldy;
    // The step from the last vertex to the cursor gives all three directions: repeated it is the
    // extension, turned a quarter either way it is the perpendicular. With the last vertex at (0,
    // 0) and the cursor at (3, 4) the ends are (6, 8), (7, 1) and (-1, 7). They follow the cursor,
    // so they must be computed again after it moves.
    const double dx = cx - l.x;
    const double dy = cy - l.y;
    px10 = cx;
    py10 = cy;
    px11 = cx + dx;
    py11 = cy + dy;
    px12 = cx + dy;
    py12 = cy - dx;
    px13 = cx - dy;
    py13 = cy + dx;
}

// Expects pxy and view to be set and updateGuideXY to have run for the present cursor; snap() sees
// to both.
void Tsnapper::snapGuideToVertices() {
    const Txyvalues& xy = *pxy;
    const int32_t n = static_cast<int32_t>(xy.size());
    if (n < 2)
        return;
    TlineMan& lm = toolbox();
    const double s = view->snap();
    // Goes from the newest vertex back and stops at the first match. The last vertex is left out
    // because the guides derive from it, and vertex 0 because snap() tests it separately as the
    // closing guide.
    for (int32_t i = n - 2; i >= 1; --i) {
        const xyrec& p = xy[static_cast<std::size_t>(i)];
        double u = 0;
        // With kind 6 the cursor already lies on a guide of the last vertex. Fitting the extension
        // would push it sideways off that guide, while fitting a perpendicular only slides it
        // along, so the extension is not tried then.
        const bool on =
            (snapType != 6 && lm.PointOnInfiniteLine(p.x, p.y, px10, py10, px11, py11, s, u)) ||
            lm.PointOnInfiniteLine(p.x, p.y, px10, py10, px12, py12, s, u) ||
            lm.PointOnInfiniteLine(p.x, p.y, px10, py10, px13, py13, s, u);
        if (!on)
            continue;
        int32_t xi = 0;
        int32_t yi = 0;
        view->screenXY(p.x, p.y, xi, yi);
        guideVertices.push_back(TPoint{xi, yi});
        // Shifts the cursor by the gap between the vertex and its foot on the guide, so that the
        // guide runs exactly through the vertex. With the last vertex at (0, 0), the cursor at
        // (10, 0) and an earlier vertex at (10.2, 5), the foot is (10, 5) and the cursor goes to
        // (10.2, 0).
        moveCursor(view->worldx + (p.x - lm.xc()), view->worldy + (p.y - lm.yc()));
        updateGuideXY();
        snapType = 17;
        return;
    }
}

bool Tsnapper::snap() {
    // The results of the previous snap are cleared before the view is checked, so a call without a
    // view leaves none of them behind.
    snapType = 0;
    snapG = nullptr;
    snappedToLive = false;
    prox.clear();
    guideVertices.clear();
    if (!view)
        return false;
    Tview& v = *view;
    // The cursor pixel as the mouse left it, saved before the stages below move it.
    rawCursorx = v.cursorx;
    rawCursory = v.cursory;
    const int32_t tool = v.tool;
    static const Txyvalues none;
    const Txyvalues& xy = pxy ? *pxy : none;
    const std::size_t n = xy.size();

    // Closing on the first vertex, else the crossing test.
    if (n > 2 && dist(v.worldx, v.worldy, xy[0].x, xy[0].y) <= 1.6 * v.snap()) {
        // The reach here is 1.6 times the usual tolerance: with a tolerance of 5 m the first
        // vertex catches the cursor from up to 8 m away.
        moveCursor(xy[0].x, xy[0].y);
        snapType = 1;
    } else {
        XYcut();
    }

    // The edit tool dragging an end of a line: the other end of the same part closes it.
    if (tool == 12 && exclude && g) {
        // Stops at the first end that closes. A crossing found above does not stop it, so kind 1
        // may replace kind 2.
        for (int32_t k = 0; k < exclude->count() && snapType != 1; ++k) {
            const Thitrec& h = exclude->item(k);
            // Only vertex hits (bit 4) can name a line's end. The index, part and size checks come
            // before the vertices are read, since the list is kept apart from the collection.
            if ((h.hittype & 4) == 0 || h.index < 0 || h.index >= g->getcount())
                continue;
            const Tgob* gob = g->slot(h.index);
            if (!gob || gob->obType() != obLine || h.loop < 0 ||
                static_cast<std::size_t>(h.loop) >= gob->xy.size())
                continue;
            const Txyvalues& part = gob->xy[static_cast<std::size_t>(h.loop)];
            if (part.size() < 2)
                continue;
            // If the dragged vertex is the part's last, the target is its first, and the other way
            // round. An inner vertex matches neither case and closes nothing.
            if (static_cast<std::size_t>(h.vertex) + 1 == part.size() &&
                dist(part.front().x, part.front().y, v.worldx, v.worldy) <= v.snap()) {
                moveCursor(part.front().x, part.front().y);
                snapType = 1;
            } else if (h.vertex == 0 &&
                       dist(part.back().x, part.back().y, v.worldx, v.worldy) <= v.snap()) {
                moveCursor(part.back().x, part.back().y);
                snapType = 1;
            }
        }
    }

    // Tool 21 gets closing and crossing only: no objects, guides, grid or proximity points.
    if (tool == 21)
        return snapType > 0;

    // For tool 16 with guides this also runs after a closing or a crossing. snap(x, y) begins by
    // setting snapType to 0, so the earlier kind does not outlast it, whether or not an object is
    // found.
    if (snapType == 0 || (tool == 16 && withGuides)) {
        // Works on copies, so the cursor moves only when something was found.
        double x = v.worldx;
        double y = v.worldy;
        if (snap(x, y)) {
            v.worldx = x;
            v.worldy = y;
            v.screenXY(x, y, v.cursorx, v.cursory);
        }
    }

    // Being inside a polygon (kind 8) does not tie the cursor to a point, so guides may still
    // place it. The other kinds have settled the position.
    if (snapType == 0 || snapType == 8) {
        if (withGuides) {
            TlineMan& lm = toolbox();
            const double s = v.snap();
            if (n > 0 && fgrid > 0) {
                const xyrec& l = xy.back();
                const double w = dist(l.x, l.y, v.worldx, v.worldy);
                if (w > 0) {
                    // With guides the grid applies to the length of the new segment, and its
                    // direction stays. From (0, 0) to (6.6, 8.8) the length is 11; a grid of 5
                    // makes it 10 and the cursor goes to (6, 8). Below half a step it falls back
                    // onto the last vertex. The check w > 0 prevents a division by zero.
                    const double m = std::round(w / fgrid) * fgrid;
                    moveCursor(l.x + (v.worldx - l.x) * m / w, l.y + (v.worldy - l.y) * m / w);
                }
            }
            if (n > 1) {
                // Closing is tested a second time because rounding the length may have brought the
                // cursor within reach of the first vertex.
                if (n > 2 && tool != 16 && dist(v.worldx, v.worldy, xy[0].x, xy[0].y) <= s) {
                    v.worldx = xy[0].x;
                    v.worldy = xy[0].y;
                    markAt(xy[0].x, xy[0].y);
                    snapType = 1;
                } else {
                    double u = 0;
                    // px0 to py3 are only read here, so they must already describe the guides of
                    // the present last vertex. The first guide within tolerance wins, even if a
                    // later one is nearer.
                    const double ends[3][2] = {{px1, py1}, {px2, py2}, {px3, py3}};
                    for (const auto& e : ends) {
                        if (lm.PointOnLine(v.worldx, v.worldy, px0, py0, e[0], e[1], s, u)) {
                            snapType = 6;
                            moveCursor(lm.xc(), lm.yc());
                            updateGuideXY();
                            break;
                        }
                    }
                }
            }
            if (n > 1 && snapType != 1) {
                // Rounding to the grid may have moved the cursor since the guides were last
                // computed.
                updateGuideXY();
                double u = 0;
                const xyrec& f = xy[0];
                bool closing = false;
                const double ends[3][2] = {{px11, py11}, {px12, py12}, {px13, py13}};
                for (const auto& e : ends) {
                    if (lm.PointOnInfiniteLine(f.x, f.y, px10, py10, e[0], e[1], s, u)) {
                        closing = true;
                        break;
                    }
                }
                if (closing)
                    snapType = 7;
                // Tool 16 learns of the closing guide through kind 7, but its cursor stays where
                // it is.
                if (tool != 16) {
                    if (closing) {
                        // The same shift as in snapGuideToVertices, here making the guide pass
                        // through the first vertex.
                        moveCursor(v.worldx + (f.x - lm.xc()), v.worldy + (f.y - lm.yc()));
                    } else {
                        snapGuideToVertices();
                    }
                }
            }
        } else if (fgrid > 0) {
            // The cursor moves but snapType stays 0, so a plain grid snap makes snap() return
            // false.
            moveCursor(std::round(v.worldx / fgrid) * fgrid, std::round(v.worldy / fgrid) * fgrid);
        }
    }

    // Comes last because the points are measured from the cursor's final position.
    if (withProximity && proximityPixels > 0)
        findProximity();
    return snapType > 0;
}

void Tsnapper::findProximity() {
    Tview& v = *view;
    // Pixels become metres here. At 0.5 m per pixel, 50 pixels give a radius of 25 m, and a vertex
    // 10 m away is stored with 10 / 25 = 0.4. Vertices within 2 pixels, here 1 m, are left out,
    // which covers one the cursor has just snapped to.
    const double r = proximityPixels * v.mp();
    const double cx = v.worldx;
    const double cy = v.worldy;
    const double inner = 2 * v.mp();
    std::vector<int32_t> slots;
    const auto scan = [&](TgobArray& array, bool isLive) {
        array.boxCandidates(cx - r, cy - r, cx + r, cy + r, slots);
        for (const int32_t i : slots) {
            const Tgob* gob = array.slot(i);
            if (!gob || (gob->obType() != obLine && gob->obType() != obPolygon))
                continue;
            if (gob->x1 > cx + r || gob->x2 < cx - r || gob->y1 > cy + r || gob->y2 < cy - r)
                continue;
            for (std::size_t p = 0; p < gob->xy.size(); ++p) {
                const Txyvalues& part = gob->xy[p];
                const std::size_t cnt = vertexCount(*gob, part);
                for (std::size_t k = 0; k < cnt; ++k) {
                    // The drag indices refer to g, so the vertex being dragged is skipped only
                    // there; an equal index in `others` is a different object.
                    if (isLive && i == dragIndex && static_cast<int32_t>(p) == dragLoop &&
                        static_cast<int32_t>(k) == dragV)
                        continue;
                    const double d = dist(part[k].x, part[k].y, cx, cy);
                    if (d > inner && d < r)
                        prox.push_back(xyzrec{part[k].x, part[k].y, d / r});
                }
            }
        }
    };
    if (g)
        scan(*g, true);
    if (others && others->getcount() > 0)
        scan(*others, false);
}

// The first source with a hit wins, not the nearest one: markers, then g, then `others`, then the
// layers in order. x and y change only for kinds that have a position of their own.
bool Tsnapper::snap(double& x, double& y) {
    snappedToLive = false;
    snapType = 0;
    // A grid in force rules out object snapping altogether. snapType is already 0 by now, so no
    // kind from an earlier call remains.
    if (fgrid != 0 || !view)
        return false;
    if (markers && markers->count() > 0) {
        const int32_t m = markers->g->hitOne(x, y, view->snap());
        const Tgob* gob = m >= 0 ? markers->getitem(m) : nullptr;
        if (gob && !gob->xy.empty() && !gob->xy[0].empty()) {
            snapType = 14;
            snapMarker = m;
            x = gob->xy[0][0].x;
            y = gob->xy[0][0].y;
            markAt(x, y);
            return true;
        }
    }
    setproc("snap(x,y)");
    if (g && hitG(*g, x, y)) {
        snappedToLive = true;
        return true;
    }
    if (others && others->getcount() > 0 && hitG(*others, x, y))
        return true;
    if (snapToExisting && snapLayers) {
        for (int32_t i = 0; i < snapLayers->getcount(); ++i) {
            TgobArray* layer = snapLayers->getitem(i);
            if (layer && hitG(*layer, x, y))
                return true;
        }
    }
    return false;
}

// Finds the object by its id at the cursor's pixel, not by geometry. The list is emptied first, so
// a false result comes with an empty list. The id serves as a slot index and is checked against
// the collection's range before use.
bool Tsnapper::doid(TgobArray& array) {
    ThitList& hits = array.hits();
    hits.clear();
    if (!fliveMan)
        return false;
    const int32_t under = fliveMan->getId(view->cursorx, view->cursory);
    if (under == TliveMan::noId || under < 0 || under >= array.getcount())
        return false;
    const Tgob* gob = array.slot(under);
    if (!gob)
        return false;
    Thitrec& h = hits.item(hits.add());
    h.index = under;
    h.obType = gob->obType();
    h.uid = static_cast<int32_t>(gob->uid);
    // Holds the collection for now; hitG replaces it with the object in the hit it uses.
    h.tag = reinterpret_cast<std::intptr_t>(&array);
    h.loop = 0;
    h.vertex = 0;
    // An object that carries no position of its own keeps the pointer where it is.
    h.x = view->worldx;
    h.y = view->worldy;
    const bool hasVertex = !gob->xy.empty() && !gob->xy[0].empty();
    switch (gob->obType()) {
    case obPoint:
        h.hittype = 4;
        if (hasVertex) {
            h.x = gob->xy[0][0].x;
            h.y = gob->xy[0][0].y;
        }
        break;
    case obLine:
        h.hittype = 4;
        break;
    case obPolygon:
        h.hittype = 1;
        break;
    case obText:
        h.hittype = 64;
        if (hasVertex) {
            h.x = gob->xy[0][0].x;
            h.y = gob->xy[0][0].y;
        }
        break;
    default:
        break;
    }
    return true;
}

// Takes the first caption box that matches and adds a single hit for it. eventType tells hitG
// which part was met: 0 the inside, 1 the callout tip, 2 the outline.
bool Tsnapper::hitcaption(TgobArray& array, int32_t xi, int32_t yi) {
    ThitList& hits = array.hits();
    hits.clear();
    if (!fliveMan)
        return false;
    TlineMan& lm = toolbox();
    // None of an object that left the collection since the redraw: a new object may have its
    // memory.
    const int32_t boxes = fliveMan->heldCaptions();
    for (int32_t i = 0; i < boxes; ++i) {
        const captionBoxRec& b = fliveMan->captionBox(i);
        Tgob* gob = b.gob;
        if (!gob)
            continue;
        const bool isText = gob->obType() == obText;
        Tpoints outline;
        outline.reserve(b.pt.size());
        for (const TPoint& p : b.pt)
            outline.push_back(p);
        bool hit = false;
        bool tip = false;
        // Text objects and empty boxes, unless drawn as a circle, are not tested by area: the
        // pointer must be within 3 pixels of (b.inx, b.iny) on both axes.
        if ((!b.empty && !isText) || b.circle) {
            const bool inside = gob->labelRotation != 0 ? lm.inLoop(xi, yi, outline)
                                                        : b.box.contains(TPoint{xi, yi});
            if (inside) {
                hit = true;
            } else if (b.linelabelmode == 0 && gob->obType() != obPoint &&
                       (gob->tipx != 0 || gob->tipy != 0)) {
                // The tip is an offset in metres from that point. At 0.5 m per pixel a tip of (20,
                // 20) lies 40 pixels to the right and 40 up; the y part is subtracted because
                // pixel rows count downwards.
                const int32_t tx =
                    b.inx + static_cast<int32_t>(std::lround(gob->tipx / view->mp()));
                const int32_t ty =
                    b.iny - static_cast<int32_t>(std::lround(gob->tipy / view->mp()));
                if (std::abs(xi - tx) <= 3 && std::abs(yi - ty) <= 3) {
                    hit = true;
                    tip = true;
                    view->cursorx = tx;
                    view->cursory = ty;
                }
            }
        } else {
            hit = std::abs(xi - b.inx) <= 3 && std::abs(yi - b.iny) <= 3;
        }
        if (!hit)
            continue;
        // A box whose object is not in this collection is passed over, and the search goes on with
        // the next box.
        const int32_t index = array.IndexOf(gob);
        if (index < 0)
            continue;
        Thitrec& h = hits.item(hits.add());
        h.index = index;
        h.obType = gob->obType();
        h.uid = static_cast<int32_t>(gob->uid);
        h.tag = reinterpret_cast<std::intptr_t>(&array);
        h.hittype = 128;
        h.closest = i;
        h.eventType = tip ? 1 : 0;
        h.x = view->worldx;
        h.y = view->worldy;
        // The cursor has been put on the tip's pixel, so the hit's position is taken from there
        // and not from the pointer.
        if (tip)
            view->worldXY(h.x, h.y, view->cursorx, view->cursory);
        snapBox = b;
        snapBoxG = &array;
        snapBoxDepartures = array.departures();
        bool onOutline = false;
        // Reached with a pointer inside the box, so the outline is a band 2 pixels wide. In an
        // upright box from 100 to 200, x = 101 is on the outline and x = 105, well away from the
        // other sides, is not.
        if (!isText && !b.circle && !b.empty && b.linelabelmode == 0 && !tip) {
            if (gob->labelRotation != 0) {
                Txyvalues ring;
                for (const TPoint& p : outline)
                    ring.push_back(xyrec{static_cast<double>(p.x), static_cast<double>(p.y)});
                onOutline = lm.PointOnLine(xi, yi, 2, ring);
            } else {
                const TRect inner{b.box.left + 2, b.box.top + 2, b.box.right - 2, b.box.bottom - 2};
                onOutline = !inner.contains(TPoint{xi, yi});
            }
        }
        if (onOutline)
            h.eventType = 2;
        if (gob->obType() == obPoint && gob->isNoSymbol && !onOutline && !tip) {
            // Unconfirmed by the object-id picture, the hit keeps the pointer's position.
            h.hittype = 4;
            h.loop = 0;
            h.vertex = 0;
        }
        return true;
    }
    return false;
}

Tgob* Tsnapper::snapBoxGob() const {
    // The count covers the whole collection, so the box is given up once any object has left, even
    // if its own is still there.
    if (!snapBox.gob || !snapBoxG || snapBoxG->departures() != snapBoxDepartures)
        return nullptr;
    return snapBox.gob;
}

// Fills the collection's hit list by rules that depend on the tool, drops excluded hits and turns
// the first one left into the snap result. The special rules hold only for g; other collections
// are tested for edges, then for polygon interiors.
bool Tsnapper::hitG(TgobArray& array, double& x, double& y) {
    snapIndex = -1;
    if (array.getcount() == 0)
        return false;
    Tview& v = *view;
    const int32_t tool = v.tool;
    const double s = v.snap();
    ThitList& hits = array.hits();
    bool ok = false;
    if (&array == g &&
        (tool == 6 || tool == 7 || tool == 8 || tool == 11 || tool == 12 || tool == 55)) {
        if (tool == 6 || tool == 7) {
            ok = array.hitEdge(true, x, y, s) || doid(array);
        } else if (tool == 8 || tool == 11) {
            ok = doid(array);
        } else if (tool == 55) {
            ok = array.hit(x, y, s);
        } else {
            if (inEditModePlus) {
                static const std::bitset<256> edgesAndTexts = typeSet({obLine, obPolygon, obText});
                ok = array.doHit(hits, false, edgesAndTexts, false, s, x, y);
            } else {
                ok = hitcaption(array, v.cursorx, v.cursory);
                if (ok) {
                    Thitrec& h = hits.item(0);
                    const Tgob* gob = array.slot(h.index);
                    // A point without caption or symbol whose id lies under the cursor becomes a
                    // vertex hit at the point's own position, so it ends as kind 15 and the cursor
                    // goes onto it.
                    if (gob && gob->obType() == obPoint &&
                        (gob->caption().empty() || gob->isNoSymbol) && fliveMan &&
                        fliveMan->getId(v.cursorx, v.cursory) == h.index && !gob->xy.empty() &&
                        !gob->xy[0].empty()) {
                        h.hittype = 4;
                        h.loop = 0;
                        h.vertex = 0;
                        h.x = gob->xy[0][0].x;
                        h.y = gob->xy[0][0].y;
                    }
                } else {
                    static const std::bitset<256> edges = typeSet({obLine, obPolygon});
                    ok = array.doHit(hits, false, edges, false, s, x, y);
                }
            }
            if (!ok)
                ok = doid(array);
        }
        if (ok && (excludeIndex >= 0 || exclude)) {
            // With anyPart the object alone has to match, otherwise its part and vertex too. If
            // object 7, part 0, vertex 3 is listed, tool 12 may still snap to vertex 5 of that
            // object, while tool 55 ignores the object entirely.
            const auto listed = [&](const Thitrec& h, bool anyPart) {
                if (!exclude)
                    return false;
                for (int32_t k = 0; k < exclude->count(); ++k) {
                    const Thitrec& e = exclude->item(k);
                    if (e.index == h.index &&
                        (anyPart || (e.loop == h.loop && e.vertex == h.vertex)))
                        return true;
                }
                return false;
            };
            // Runs backwards because deleting an entry moves up those after it.
            for (int32_t k = hits.count() - 1; k >= 0; --k) {
                const Thitrec& h = hits.item(k);
                bool drop = false;
                if (tool == 12)
                    drop = h.index == excludeIndex || ((h.hittype & 4) != 0 && listed(h, false));
                else if (tool == 55)
                    drop = listed(h, true);
                if (drop)
                    hits.Delete(k);
            }
            ok = hits.count() > 0;
        }
        if (!ok && !exclude) {
            // A pointer exactly on the excluded object's outline is not inside it either.
            const int32_t p = array.hitPoly(x, y);
            ok = p >= 0 && !(tool == 12 && p == excludeIndex);
            if (!ok)
                hits.clear();
        }
    } else {
        ok = array.hitEdge(true, x, y, s);
    }

    if (ok && hits.count() > 0) {
        snapG = &array;
        Thitrec& h = hits.item(0);
        Tgob* gob = array.slot(h.index);
        snapIndex = h.index;
        snapLoop = h.loop;
        snapV = h.vertex;
        // From here on the tag names the object, not the collection that doid and hitcaption
        // stored.
        h.tag = reinterpret_cast<std::intptr_t>(gob);
        const bool isPoint = gob && gob->obType() == obPoint;
        if ((h.hittype & 128) != 0) {
            // In edit mode a point without caption text overrides these three and is reported as a
            // point object. isPoint already implies that gob is set.
            snapType = h.eventType == 1 ? 12 : h.eventType == 2 ? 11 : 10;
            if (isPoint && inEditMode && gob->caption().empty())
                snapType = 15;
            if (snapType == 12) {
                // The cursor went onto the callout tip.
                x = h.x;
                y = h.y;
            }
            snapXi = v.cursorx;
            snapYi = v.cursory;
        } else if ((h.hittype & (1 | 64)) != 0) {
            // The body of a polygon or text gives no exact position, so x and y stay and the mark
            // goes to the cursor.
            snapType = gob && gob->obType() == obPolygon ? 8 : 9;
            snapXi = v.cursorx;
            snapYi = v.cursory;
        } else {
            // Vertex and segment hits do have a position: x and y move onto it and the mark
            // follows.
            x = h.x;
            y = h.y;
            markAt(x, y);
            snapType = (h.hittype & 4) != 0 ? (isPoint ? 15 : 3) : 4;
        }
        return true;
    }
    // The last resort for the remaining tools. It sets snapG, snapIndex and the mark, but snapLoop
    // and snapV keep their earlier values and should not be read for this result.
    if (tool != 6 && tool != 7 && tool != 8 && tool != 15 && tool != 16) {
        const int32_t p = array.hitPoly(x, y);
        if (p >= 0 && !(tool == 12 && &array == g && p == excludeIndex)) {
            snapType = 8;
            snapG = &array;
            snapIndex = p;
            snapXi = v.cursorx;
            snapYi = v.cursory;
            return true;
        }
    }
    return false;
}

// If the last two clicks are vertices of the same part of a line or polygon, the stretch of
// boundary between them replaces the straight segment. Otherwise xy stays as it is.
void Tsnapper::InfillLast(Txyvalues& xy) {
    if (xy.size() < 2)
        return;
    const std::size_t a = xy.size() - 1;
    // Copies, because xy is changed further down.
    const xyrec pa = xy[a];
    const xyrec pb = xy[a - 1];
    struct Found {
        const Tgob* gob;
        std::size_t part;
        std::size_t va;
        std::size_t vb;
    };
    std::vector<int32_t> slots;
    const auto search = [&](TgobArray& array, Found& out) {
        // The box is the single point pa: an object that does not contain the last click cannot
        // supply the path.
        array.boxCandidates(pa.x, pa.y, pa.x, pa.y, slots);
        for (const int32_t i : slots) {
            const Tgob* gob = array.slot(i);
            if (!gob || (gob->obType() != obLine && gob->obType() != obPolygon))
                continue;
            if (pa.x < gob->x1 || pa.x > gob->x2 || pa.y < gob->y1 || pa.y > gob->y2)
                continue;
            const bool boundsHoldB =
                !(pb.x < gob->x1 || pb.x > gob->x2 || pb.y < gob->y1 || pb.y > gob->y2);
            for (std::size_t p = 0; p < gob->xy.size(); ++p) {
                const Txyvalues& part = gob->xy[p];
                const std::size_t cnt = vertexCount(*gob, part);
                for (std::size_t k = 0; k < cnt; ++k) {
                    if (!near4(part[k], pa))
                        continue;
                    if (!boundsHoldB)
                        continue;
                    for (std::size_t j = 0; j < cnt; ++j) {
                        if (near4(part[j], pb)) {
                            out = Found{gob, p, k, j};
                            return true;
                        }
                    }
                }
            }
        }
        return false;
    };
    Found f{};
    // g is searched before the layers, and the first part holding both vertices is taken.
    bool found = g && search(*g, f);
    if (!found && snapLayers) {
        for (int32_t i = 0; i < snapLayers->getcount() && !found; ++i)
            if (TgobArray* layer = snapLayers->getitem(i))
                found = search(*layer, f);
    }
    if (!found)
        return;
    const Txyvalues& part = f.gob->xy[f.part];
    const std::size_t cnt = vertexCount(*f.gob, part);
    const std::size_t lo = std::min(f.va, f.vb);
    const std::size_t hi = std::max(f.va, f.vb);
    // Both ends are included, hence the + 1.
    Txyvalues direct(part.begin() + static_cast<std::ptrdiff_t>(lo),
                     part.begin() + static_cast<std::ptrdiff_t>(hi) + 1);
    Txyvalues path = direct;
    if (f.gob->obType() == obPolygon) {
        // Round the ring through its start: hi to the ring's end, then its start up to lo.
        Txyvalues around(part.begin() + static_cast<std::ptrdiff_t>(hi),
                         part.begin() + static_cast<std::ptrdiff_t>(cnt));
        for (std::size_t k = 0; k <= lo; ++k)
            around.push_back(part[k]);
        // A ring offers two ways and the shorter is taken; equal lengths go through the ring's
        // start. With 6 vertices and the clicks on 1 and 5, the choice is between 1, 2, 3, 4, 5
        // and 5, 0, 1.
        if (pathLength(around) <= pathLength(direct))
            path = around;
    }
    // The path contains both clicks, so the last one is removed and comes back as the path's end.
    // xy now ends at the click before it.
    xy.pop_back();
    if (path.empty())
        return;
    // The path follows the order of the part's vertices, which may run against the drawing
    // direction; it has to begin at the vertex xy now ends with.
    if (!(path.front() == xy.back()))
        std::reverse(path.begin(), path.end());
    // Skips the shared vertex so that it does not appear twice. For clicks on A and D of a line A,
    // B, C, D, xy ends with A here and receives B, C, D.
    std::size_t start = 0;
    if (path.front() == xy.back())
        start = 1;
    xy.insert(xy.end(), path.begin() + static_cast<std::ptrdiff_t>(start), path.end());
}

std::string Tsnapper::dimStr(double metres) const {
    if (!units)
        return {};
    Tunits& u = *units;
    const double scale = view ? view->scale() : 10000;
    if (u.LinearUnits == 0) {
        const int32_t places =
            u.LinearDecPlaces >= 0 ? u.LinearDecPlaces : u.appropriateDecPlaces(scale);
        return u.AppropriateLinearDim(metres, places, true);
    }
    const bool automatic = u.LinearDecPlaces < 0;
    // LinearDecPlaces belongs to the shared units, so an automatic (negative) setting is replaced
    // only while the text is made. Putting back -1 keeps it automatic; otherwise the places chosen
    // for this scale would stay in force.
    if (automatic)
        u.LinearDecPlaces = u.appropriateDecPlaces(scale);
    std::string text;
    if (u.LinearUnits == 56 || u.LinearUnits == 57)
        text = u.LengthStrEx(metres, 0, true);
    else
        text = u.LinearDim(metres) + " " + u.LinearUnitStr();
    if (automatic)
        u.LinearDecPlaces = -1;
    return text;
}

void Tsnapper::refresh(TviewOps& ops) {
    if (!ops.topbm)
        return;
    // A handler takes over the whole job: the bitmap is drawn here only when none is set.
    if (onNeedRefresh)
        onNeedRefresh(ops.topbm);
    else if (ops.canvas())
        ops.canvas()->draw(0, 0, *ops.topbm);
}

void Tsnapper::ping(int32_t /*xi*/, int32_t /*yi*/) {}

} // namespace qv
