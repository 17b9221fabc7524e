/*
 * Draws one symbol on a square bitmap and lets the mouse and keyboard reshape it. redraw paints
 * the visible picture into bm and a second one into idbm, where each pixel holds the index of its
 * element; hover reads that pixel to set hit, boxHit, v and u. A press in the edit tool freezes
 * these fields, drag changes the element by them, and the release selects it or deletes a vertex.
 * The drawing tools instead collect points in editCtrl->pt, which paint shows over the picture
 * until doFinish takes them. Changes go out through onChange.
 */
#include "editors/TsymbolEditor.h"

#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "controls/Tedit.h"
#include "controls/TsliderLite.h"
#include "editors/TeditCtrl2.h"
#include "editors/r_symbolEdit_p.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "geometry/TlineMan.h"
#include "objects/r_Dra.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Cursors.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

namespace g = plat::gfx;

// Stands in x of a point that opens a ring and holds the ring's point count in y. The design
// square runs from -100 to 100, so the value lies well outside it.
constexpr double kMarker = -999;
// The program's cursor for a pointer on a line between vertices.
constexpr plat::ui::TCursor kVertexCursor = 58;

// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t rnd(double value) {
    return static_cast<int32_t>(std::nearbyint(value));
}

// Exact comparison works because the marker is stored as it is and not computed; code that shifts
// points must leave markers alone.
bool isMarker(const xyrec& p) {
    return p.x == kMarker;
}

// Only these two kinds lose vertices on a mouse release.
bool reshapable(const TelementRec& e) {
    return e.obType == symbolKind::line || e.obType == symbolKind::polygon;
}

// Restores a value when the scope ends.
template <class T> struct Keep {
    T& ref;
    T saved;
    explicit Keep(T& r) : ref(r), saved(r) {}
    ~Keep() { ref = saved; }
    // A copy would write the saved value back a second time, at the end of its own scope.
    Keep(const Keep&) = delete;
    Keep& operator=(const Keep&) = delete;
};

} // namespace

// The bitmaps start at 1 by 1 pixel, which redraw treats as too small to draw on, until a resize
// gives them their real size. The tab stop lets the control take the keyboard focus that doKeyUp
// depends on.
TsymbolEditor::TsymbolEditor(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), bm(std::make_unique<TcanvasBitmap>(1, 1)),
      topbm(std::make_unique<TcanvasBitmap>(1, 1)), idbm(std::make_unique<TcanvasBitmap>(1, 1)),
      view(std::make_unique<Tview>()) {
    onMouseMove = {this, &TsymbolEditor::doMouseMove};
    onMouseUp = {this, &TsymbolEditor::doMouseUp};
    onMouseDown = {this, &TsymbolEditor::doMouseDown};
    onKeyUp = {this, &TsymbolEditor::doKeyUp};
    onResize = {this, &TsymbolEditor::doresize};
    tabStop = true;
}

// Detaches the handlers before the members go, so that an event raised during destruction finds
// nothing to call.
TsymbolEditor::~TsymbolEditor() {
    onMouseMove = {};
    onMouseUp = {};
    onMouseDown = {};
    onKeyUp = {};
    onResize = {};
    onChange = {};
}

// Design units per bitmap pixel: pixel distances are multiplied by it, design distances divided.
// At a width of 440 it is 220 / 440 = 0.5.
double TsymbolEditor::mp() const {
    return view->mp();
}

void TsymbolEditor::worldOf(int32_t x, int32_t y, double& wx, double& wy) const {
    view->worldXY(wx, wy, x, y);
}

TelementRec* TsymbolEditor::element(int32_t index) const {
    return felements != nullptr ? felements->getitem(index) : nullptr;
}

// Forgets what the pointer was on. Needed whenever the elements or their vertices are replaced,
// because hit, v and vertexHit are indexes and hitE is a plain pointer into the old data.
void TsymbolEditor::dropHover() {
    hit = -1;
    boxHit = kHitNone;
    v = -1;
    u = 0;
    vertexHit = -1;
    hitE = nullptr;
    dragging = false;
    dropVertex = false;
}

// The index can outlive its element, so it is checked against the current list before each use.
bool TsymbolEditor::hitValid() const {
    return hit >= 0 && element(hit) != nullptr;
}

// Takes another symbol, or null for none. The hover state goes first, since redraw would otherwise
// look up the old hit in the new elements; the edit controls get the new pointer before
// elementsChanged runs.
void TsymbolEditor::setelements(TsymbolElements* value) {
    felements = value;
    dropHover();
    if (editCtrl != nullptr) {
        editCtrl->felements = value;
        editCtrl->elementsChanged();
        editCtrl->nameedit->settext(value != nullptr ? value->name : std::string());
    }
    redraw();
    if (editCtrl != nullptr)
        editCtrl->setTool(symbolTool::line);
}

// Hiding the editor is the moment of commit: the symbol is passed to the custom symbols and the
// change reported. Showing it does neither.
void TsymbolEditor::setvis(bool value) {
    setVisible(value);
    fvis = value;
    if (value)
        return;
    if (felements != nullptr && r_Dra::customSymbols() != nullptr)
        r_Dra::customSymbols()->update(felements);
    if (onChange)
        onChange(this);
}

// Splits the point list into rings of start, count and marker index. Without a marker in front,
// the whole list is one ring with marker -1. With points (-999,3) A B C (-999,2) D E the result is
// {1,3,0} and {5,2,4}.
std::vector<TsymbolEditor::Ring> TsymbolEditor::rings(const TelementRec& e) {
    std::vector<Ring> out;
    const int32_t n = static_cast<int32_t>(e.xy.size());
    if (n == 0)
        return out;
    if (!isMarker(e.xy[0])) {
        out.push_back(Ring{0, n, -1});
        return out;
    }
    int32_t i = 0;
    while (i < n) {
        if (!isMarker(e.xy[static_cast<std::size_t>(i)])) {
            ++i; // a stray point outside any ring's count: no part of a ring
            continue;
        }
        const double want = e.xy[static_cast<std::size_t>(i)].y;
        int32_t count = 0;
        // The stored count is only an upper limit: a ring also ends at the next marker or at the
        // end of the list, so a count that is too large cannot reach past the points.
        while (i + 1 + count < n && count < want &&
               !isMarker(e.xy[static_cast<std::size_t>(i + 1 + count)]))
            ++count;
        out.push_back(Ring{i + 1, count, i});
        i += 1 + count;
    }
    return out;
}

// Finds the ring that holds point i. Markers belong to no ring, so for a marker or an index
// outside the list it returns false and leaves r unchanged.
bool TsymbolEditor::ringOf(const TelementRec& e, int32_t i, Ring& r) {
    for (const Ring& x : rings(e))
        if (i >= x.start && i < x.start + x.count) {
            r = x;
            return true;
        }
    return false;
}

// Removes one vertex and keeps its ring consistent: the marker's count goes down with it, and a
// ring that loses its last point loses its marker too. An index outside every ring changes
// nothing.
void TsymbolEditor::deleteVertex(TelementRec& e, int32_t i) {
    Ring r;
    if (!ringOf(e, i, r))
        return;
    e.xy.erase(e.xy.begin() + i);
    --r.count;
    // The marker stands before its points, so erasing the vertex has not moved it and r.marker is
    // still right.
    if (r.marker >= 0) {
        if (r.count == 0) {
            e.xy.erase(e.xy.begin() + r.marker);
            return;
        }
        e.xy[static_cast<std::size_t>(r.marker)].y = r.count;
    }
    // The last point of a polygon ring repeats the first. When the first goes, the last takes over
    // the new first: A B C A without its first point becomes B C A and then B C B.
    if (e.obType == symbolKind::polygon && i == r.start && r.count > 0)
        e.xy[static_cast<std::size_t>(r.start + r.count - 1)] =
            e.xy[static_cast<std::size_t>(r.start)];
}

void TsymbolEditor::doresize(plat::TObject*) {
    // Two pixels less than the height leave room for the frame of one pixel that paint draws
    // around the bitmap. The square follows the height alone; the width is not considered.
    const int32_t side = std::max(height() - 2, 0);
    bm->setSize(side, side);
    topbm->setSize(side, side);
    idbm->setSize(side, side);
    view->box = TRect{0, 0, side, side};
    view->centrex = 0;
    view->centrey = 0;
    if (side > 0)
        view->setmp(200.0 / side);
    view->fbm = &bm->bitmap();
    view->canvas = &bm->canvas();
    redraw();
}

void TsymbolEditor::redraw() {
    if (editCtrl != nullptr)
        editCtrl->ms = ms;
    const int32_t W = bm->width();
    const int32_t H = bm->height();
    // Below 3 pixels there is no square to draw on (and no scale).
    if (W < 3 || H < 3) {
        invalidate();
        return;
    }
    idbm->fill(0xFFFFFF);
    view->box = TRect{0, 0, W, H};
    // The bitmap spans 220 design units, the square of 200 and a margin of 10 on each side. The
    // symbol is therefore drawn at 10/11 of the height: 440 pixels give 0.5 units per pixel and a
    // symbol height of 400.
    view->setmp(220.0 / W);
    const int32_t h = rnd(H * 10.0 / 11.0);
    g::Canvas& c = bm->canvas();
    c.brush().setStyle(g::TBrushStyle::bsSolid);
    c.brush().setColor(0xF5F5F5);
    c.fillRect(TRect{0, 0, W, H});
    c.font().setName(r_symbolEdit::uiFont());
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(0);
    c.brush().setStyle(g::TBrushStyle::bsClear);
    c.textOut(4, 4, word("styles", "Symbol preview"));
    c.brush().setStyle(g::TBrushStyle::bsSolid);

    int32_t L = 0;
    int32_t T = 0;
    int32_t R = 0;
    int32_t B = 0;
    view->screenXY(-100, 100, L, T);
    view->screenXY(100, -100, R, B);
    c.brush().setColor(0xFFFFFF);
    c.pen().setWidth(1);
    c.pen().setStyle(g::TPenStyle::psDot);
    c.pen().setColor(0xFF0000);
    c.rectangle(L, T, R, B);
    c.pen().setColor(0xC0C0C0);
    // Nine lines each way cut the square into ten cells of 20 design units. Each position is
    // computed from the full span, so rounding errors do not add up.
    for (int32_t i = 1; i <= 9; ++i) {
        const int32_t x = L + rnd(i / 10.0 * (R - L));
        const int32_t y = T + rnd(i / 10.0 * (B - T));
        c.moveTo(x, T);
        c.lineTo(x, B);
        c.moveTo(L, y);
        c.lineTo(R, y);
    }
    c.pen().setColor(0x808080);
    if (felements != nullptr) {
        // Design y points up and pixel y down, hence the minus for y. At 440 pixels an insertion
        // point of (50, 50) lands at 220 + 100 = 320 across and 220 - 100 = 120 down.
        insertx = W / 2 + rnd(felements->insertx / mp());
        inserty = H / 2 - rnd(felements->inserty / mp());
    } else {
        insertx = W / 2;
        inserty = H / 2;
    }
    // The small box around the centre in which a click with the insertion tool counts as the exact
    // centre.
    centrebox = TRect{W / 2 - 4, H / 2 - 4, W / 2 + 4, H / 2 + 4};
    c.moveTo(0, inserty);
    c.lineTo(W, inserty);
    c.moveTo(insertx, 0);
    c.lineTo(insertx, H);
    c.pen().setStyle(g::TPenStyle::psSolid);

    TmicroSymbols* set = ms != nullptr ? ms->fsymbols.get() : nullptr;
    if (felements != nullptr && set != nullptr) {
        {
            // The set is shared with the style, so its flag is changed only for this one drawing
            // and put back at the closing brace.
            Keep<bool> sel(set->showselection);
            set->showselection = true;
            set->DrawSymbol(c, W / 2, H / 2, h, std::max(h / 20, 1), -1, -1, 0.0, felements);
        }
        // Picking needs exact colours: no smoothed text edges, pictures as solid rectangles in
        // their index.
        Keep<bool> sel(set->showselection);
        Keep<bool> solid(set->solidPictures);
        set->showselection = false;
        set->solidPictures = true;
        bool smooth = true;
        // This flag belongs to the global font manager and is restored by hand below; returning
        // between the two places would leave text unsmoothed elsewhere.
        if (fontman != nullptr) {
            smooth = fontman->antiAlias;
            fontman->antiAlias = false;
        }
        // Must use the same centre, height and line width as the visible drawing, or the pixel
        // under the pointer would name a different element from the one seen there.
        set->DrawSymbol(idbm->canvas(), W / 2, H / 2, h, std::max(h / 20, 1), -2, -2, 0.0,
                        felements);
        if (fontman != nullptr)
            fontman->antiAlias = smooth;
    }
    // Marks the vertex that will be deleted if the button is released now. v is tested against the
    // size because the points may have changed since it was set.
    if (dropVertex && hitValid()) {
        const TelementRec* e = element(hit);
        if (v >= 0 && v < static_cast<int32_t>(e->xy.size())) {
            int32_t px = 0;
            int32_t py = 0;
            view->screenXY(e->xy[static_cast<std::size_t>(v)].x,
                           e->xy[static_cast<std::size_t>(v)].y, px, py);
            c.brush().setStyle(g::TBrushStyle::bsClear);
            c.pen().setColor(0x0000FF);
            c.pen().setWidth(2);
            c.ellipse(px - 12, py - 12, px + 12, py + 12);
            c.brush().setStyle(g::TBrushStyle::bsSolid);
        }
    }
    c.pen().setStyle(g::TPenStyle::psSolid);
    // A wide white stroke goes under the narrower coloured one, so the insertion anchor stands out
    // on dark parts of the symbol as well.
    c.pen().setColor(0xFFFFFF);
    c.pen().setWidth(4);
    TosDraw::anchor(c, insertx, inserty);
    c.pen().setColor(0x0000FF);
    c.pen().setWidth(2);
    TosDraw::anchor(c, insertx, inserty);
    c.pen().setWidth(1);
    invalidate();
}

// For changes made by the user: draws them and reports them. Calls that only refresh the view use
// redraw, which reports nothing.
void TsymbolEditor::doredraw() {
    redraw();
    if (onChange)
        onChange(this);
}

// Copies the finished bitmap to topbm and adds the pending points there. Since bm stays untouched,
// a pointer move while drawing needs only invalidate and not a full redraw.
void TsymbolEditor::paint() {
    g::Canvas& c = canvas();
    topbm->canvas().draw(0, 0, bm->bitmap());
    if (editCtrl != nullptr && !editCtrl->pt.empty()) {
        g::Canvas& t = topbm->canvas();
        t.pen().setStyle(g::TPenStyle::psDot);
        t.pen().setColor(0x0000FF);
        t.pen().setWidth(1);
        t.brush().setStyle(g::TBrushStyle::bsClear);
        const std::vector<TPoint>& pts = editCtrl->pt;
        if (pts.size() >= 2) {
            t.moveTo(pts[0].x, pts[0].y);
            for (std::size_t i = 1; i < pts.size(); ++i)
                t.lineTo(pts[i].x, pts[i].y);
        }
        const TPoint last = pts.back();
        const int32_t cx = view->cursorx;
        const int32_t cy = view->cursory;
        switch (editCtrl->ftool) {
        case symbolTool::line:
        case symbolTool::polygon:
            t.moveTo(last.x, last.y);
            t.lineTo(cx, cy);
            break;
        // The first point is the centre and the distance to the pointer the radius: a pointer 30
        // across and 40 down from the centre gives 50.
        case symbolTool::circle: {
            t.moveTo(last.x, last.y);
            t.lineTo(cx, cy);
            const int32_t r = rnd(std::hypot(cx - last.x, cy - last.y));
            t.ellipse(last.x - r, last.y - r, last.x + r, last.y + r);
            break;
        }
        case symbolTool::rectangle:
            t.rectangle(pts[0].x, pts[0].y, cx, cy);
            break;
        default:
            break;
        }
        t.pen().setStyle(g::TPenStyle::psSolid);
        t.brush().setStyle(g::TBrushStyle::bsSolid);
    }
    c.draw(1, 1, topbm->bitmap());
    c.pen().setColor(0);
    c.pen().setWidth(1);
    c.brush().setStyle(g::TBrushStyle::bsClear);
    c.rectangle(0, 0, width(), height());
    c.brush().setStyle(g::TBrushStyle::bsSolid);
}

// Starts an action at the pressed point: the right button finishes the pending shape, a drawing
// tool adds a point, and the edit tool begins a drag on whatever hover found last.
void TsymbolEditor::doMouseDown(plat::TObject*, plat::ui::TMouseButton button,
                                plat::ui::TShiftState, int32_t x, int32_t y) {
    if (editCtrl == nullptr)
        return;
    const TPoint p = pix(x, y);
    if (button == plat::ui::TMouseButton::mbRight) {
        editCtrl->doFinish(this);
        invalidate();
        return;
    }
    switch (editCtrl->ftool) {
    case symbolTool::point:
    case symbolTool::line:
    case symbolTool::polygon:
    case symbolTool::text:
    case symbolTool::circle:
    case symbolTool::rectangle:
    case symbolTool::insertion:
        editCtrl->pt.push_back(p);
        break;
    case symbolTool::edit:
        view->downx = p.x;
        view->downy = p.y;
        // drag moves downx and downy along with the pointer, so the press position is kept
        // separately for the click test on release.
        originalDownx = p.x;
        originalDowny = p.y;
        dragging = hitValid();
        break;
    default:
        break;
    }
}

// Moves either drag or hover. While the left button is down in the edit tool, hover is not called,
// so the held element and vertex stay the same even when the pointer leaves them.
void TsymbolEditor::doMouseMove(plat::TObject*, plat::ui::TShiftState shift, int32_t x, int32_t y) {
    const TPoint p = pix(x, y);
    view->cursorx = p.x;
    view->cursory = p.y;
    // Cleared on every move and set again by drag if it still applies, so moving away from the
    // neighbouring vertex cancels the deletion.
    dropVertex = false;
    if (editCtrl == nullptr)
        return;
    // Key releases reach the control only with the focus, so it is taken as soon as the pointer
    // moves over it.
    if (canFocus() && !focused())
        setFocus();
    if ((shift & plat::ui::ssLeft) != 0 && editCtrl->ftool == symbolTool::edit) {
        if (dragging && hitValid())
            drag(p.x, p.y);
        return;
    }
    hover(p.x, p.y);
}

// Applies one pointer step to the held element. Moving the body adds the step since the last move;
// the rim and edge cases place the grip at the pointer itself. The caller has checked that hit is
// valid.
void TsymbolEditor::drag(int32_t x, int32_t y) {
    TelementRec& e = *element(hit);
    const double dx = (x - view->downx) * mp();
    const double dy = -(y - view->downy) * mp();
    double px = 0;
    double py = 0;
    worldOf(x, y, px, py);
    if (boxHit == kHitBody || boxHit == kHitAnchor) {
        if (e.obType == symbolKind::symbol || e.obType == symbolKind::text ||
            e.obType == symbolKind::circle) {
            e.cx += dx;
            e.cy += dy;
        } else {
            // Marker points are left out: shifting them would spoil both the -999 that identifies
            // them and the count in y.
            for (xyrec& q : e.xy)
                if (!isMarker(q)) {
                    q.x += dx;
                    q.y += dy;
                }
            if (e.xy.empty()) {
                e.cx += dx;
                e.cy += dy;
            }
        }
    } else if (boxHit == kHitRim) {
        switch (e.obType) {
        case symbolKind::symbol:
            e.radius = std::hypot(px - e.cx, py - e.cy);
            if (editCtrl->sizeBox != nullptr)
                editCtrl->sizeBox->setPos(e.radius);
            break;
        case symbolKind::line:
        case symbolKind::polygon: {
            // A grip on a wide stroke away from every vertex and segment holds nothing.
            Ring r;
            // Without a vertex, or with one outside every ring, the outline stays as it is.
            if (v < 0 || !ringOf(e, v, r))
                break;
            if (u == 0) {
                e.xy[static_cast<std::size_t>(v)] = xyrec{px, py};
                // The closing point follows the first one, so the polygon stays closed while its
                // start is dragged.
                if (e.obType == symbolKind::polygon && v == r.start && r.count > 1)
                    e.xy[static_cast<std::size_t>(r.start + r.count - 1)] = xyrec{px, py};
                const int32_t local = v - r.start;
                // Only inner vertices can be dropped on a neighbour; the two ends of a ring are
                // exempt. The reach is 6 pixels in design units, which is 3 units at 0.5 per
                // pixel.
                if (local > 0 && local < r.count - 1) {
                    const double reach = 6 * mp();
                    const xyrec a = e.xy[static_cast<std::size_t>(v - 1)];
                    const xyrec b = e.xy[static_cast<std::size_t>(v + 1)];
                    if (std::hypot(px - a.x, py - a.y) <= reach ||
                        std::hypot(px - b.x, py - b.y) <= reach)
                        dropVertex = true;
                }
            } else {
                // Pulling a segment adds a vertex after its start v, with the marker count raised
                // to match. Then v names the new vertex and u is 0, so the next move drags it
                // instead of inserting another: pulling between 2 and 3 inserts 3 and holds 3.
                e.xy.insert(e.xy.begin() + v + 1, xyrec{px, py});
                if (r.marker >= 0)
                    e.xy[static_cast<std::size_t>(r.marker)].y = r.count + 1;
                v += 1;
                u = 0;
            }
            break;
        }
        case symbolKind::text:
            e.linewidth = std::abs(py - e.cy);
            break;
        case symbolKind::circle:
            e.radius = std::hypot(px - e.cx, py - e.cy);
            break;
        default:
            break;
        }
    } else if (e.obType == symbolKind::rectangle && e.xy.size() >= 2) {
        // The bits are tested one by one, so a grip with both 8 and 4 set moves x and y of the
        // second corner while the first stays fixed.
        if ((boxHit & 8) != 0)
            e.xy[1].x = px;
        if ((boxHit & 2) != 0)
            e.xy[0].x = px;
        if ((boxHit & 4) != 0)
            e.xy[1].y = py;
        if ((boxHit & 16) != 0)
            e.xy[0].y = py;
    }
    // The next step is measured from here; without this each move would add the whole distance
    // since the press again.
    view->downx = x;
    view->downy = y;
    doredraw();
    // The drop ring shows once the bitmap is drawn again; keep the flag for the release.
    if (dropVertex)
        redraw();
}

// Finds what lies under the pointer and sets the cursor to match. With a drawing tool it only
// repaints, so that the line from the last pending point follows the pointer.
void TsymbolEditor::hover(int32_t x, int32_t y) {
    vertexHit = -1;
    hit = -1;
    v = -1;
    hitE = nullptr;
    u = 0;
    if (editCtrl->ftool != symbolTool::edit) {
        if (!editCtrl->pt.empty())
            invalidate();
        return;
    }
    double px = 0;
    double py = 0;
    worldOf(x, y, px, py);
    view->worldx = px;
    view->worldy = py;
    boxHit = kHitNone;
    const int32_t n = felements != nullptr ? felements->getcount() : 0;
    if (x >= 0 && y >= 0 && x < idbm->width() && y < idbm->height()) {
        // White background gives 0xFFFFFF, far above any real element count, so the range test
        // takes it as no hit.
        const TColor id = idbm->bitmap().pixel(x, y);
        if (id >= 0 && id < n) {
            hit = id;
            boxHit = kHitBody;
            TelementRec& e = *element(hit);
            const double m = mp();
            switch (e.obType) {
            case symbolKind::symbol:
                // The rim reaches 5 pixels inward from the edge. With radius 40 at 0.5 units per
                // pixel, distances above 37.5 from the centre resize and smaller ones move.
                if (std::hypot(px - e.cx, py - e.cy) > e.radius - 5 * m)
                    boxHit = kHitRim;
                break;
            case symbolKind::line:
            case symbolKind::polygon: {
                const bool isLine = e.obType == symbolKind::line;
                const double snap = (isLine ? 3 : 5) * m;
                lineman->snaptocorners = true;
                for (const Ring& r : rings(e)) {
                    // Each ring is tested on its own, which keeps markers out of the geometry and
                    // avoids a segment joining two rings. The index found is relative to the ring,
                    // so r.start is added; the first ring that matches wins.
                    Txyvalues part(e.xy.begin() + r.start, e.xy.begin() + r.start + r.count);
                    int32_t local = 0;
                    double along = 0;
                    if (!part.empty() && lineman->PointOnLine(px, py, snap, part, local, along)) {
                        boxHit = kHitRim;
                        v = r.start + local;
                        u = along;
                        if (!isLine) {
                            // Remembered for polygons only, for doKeyUp. The element pointer is
                            // kept so that the key handler can check that the polygon still
                            // exists.
                            vertexHit = v;
                            hitE = &e;
                        }
                        break;
                    }
                }
                // A line under the pointer away from every vertex and segment (a wide
                // stroke): its outline is held, but no vertex.
                if (isLine)
                    boxHit = kHitRim;
                break;
            }
            case symbolKind::text:
                if (py - e.cy > e.linewidth - 3 * m)
                    boxHit = kHitRim;
                break;
            case symbolKind::circle:
                boxHit = std::hypot(px - e.cx, py - e.cy) > e.radius - 3 * m ? kHitRim : kHitBody;
                break;
            case symbolKind::rectangle:
                if (e.xy.size() >= 2) {
                    int32_t x1 = 0;
                    int32_t y1 = 0;
                    int32_t x2 = 0;
                    int32_t y2 = 0;
                    view->screenXY(e.xy[0].x, e.xy[0].y, x1, y1);
                    view->screenXY(e.xy[1].x, e.xy[1].y, x2, y2);
                    const TRect r{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                                  std::max(y1, y2)};
                    // The corners may be stored in either order, so they are sorted into a proper
                    // rectangle before the edge test.
                    boxHit = TosDraw::boxHit(r, x, y);
                }
                break;
            default:
                break;
            }
        }
    }
    if (boxHit == kHitNone && felements != nullptr) {
        for (int32_t i = 0; i < n; ++i) {
            const TelementRec& e = *element(i);
            // Only selected elements can be caught by their anchor, and only where no element was
            // hit directly. When anchors lie close together the last one in the list wins.
            if (!e.selected)
                continue;
            // Anchor positions are stored in control pixels of the work bitmap.
            if (std::abs(x - e.anchorx) <= 6 && std::abs(y - e.anchory) <= 6) {
                hit = i;
                boxHit = kHitAnchor;
            }
        }
    }
    // The cursor tells what a drag would do: a hand moves the element, the sizing cross moves a
    // vertex. Segments and rims without a vertex, such as a circle's, share the remaining cursor.
    if (hit < 0)
        setCursor(plat::ui::crDefault);
    else if (boxHit == kHitBody || boxHit == kHitAnchor)
        setCursor(plat::ui::crHandPoint);
    else if (v < 0 || u != 0)
        setCursor(kVertexCursor);
    else
        setCursor(plat::ui::crSizeAll);
}

// Completes what the press began: finishes shapes that need no further clicks, or in the edit tool
// selects the held element and deletes a vertex where asked. Lines and polygons are not finished
// here but by the right button.
void TsymbolEditor::doMouseUp(plat::TObject*, plat::ui::TMouseButton button, plat::ui::TShiftState,
                              int32_t x, int32_t y) {
    if (editCtrl == nullptr || button == plat::ui::TMouseButton::mbRight)
        return;
    const TPoint p = pix(x, y);
    std::vector<TPoint>& pts = editCtrl->pt;
    switch (editCtrl->ftool) {
    case symbolTool::point:
    case symbolTool::text:
        if (pts.size() == 1)
            editCtrl->doFinish(this);
        invalidate();
        break;
    case symbolTool::circle:
    case symbolTool::rectangle:
        if (pts.size() == 1) {
            pts.push_back(p);
            // A circle or rectangle needs more than 4 pixels of travel in at least one direction.
            // From (100,100), releasing at (104,104) is refused with a beep, and (105,100) is
            // accepted.
            if (std::abs(pts[1].x - pts[0].x) > 4 || std::abs(pts[1].y - pts[0].y) > 4) {
                editCtrl->doFinish(this);
            } else {
                pts.clear();
                r_base::beep();
            }
        }
        invalidate();
        break;
    case symbolTool::insertion:
        if (pts.size() == 1) {
            // A press near the middle snaps to the exact centre, so the default insertion point
            // can be restored without aiming at a single pixel.
            if (TosDraw::PtInRect(centrebox, pts[0].x, pts[0].y))
                pts[0] = TPoint{bm->width() / 2, bm->height() / 2};
            editCtrl->doFinish(this);
        }
        redraw();
        break;
    case symbolTool::edit: {
        if (felements == nullptr || felements->getcount() == 0) {
            dragging = false;
            break;
        }
        // Setting the current element may report a change that redraws: keep what the press
        // held.
        const int32_t held = hitValid() ? hit : -1;
        const int32_t vertex = v;
        const double along = u;
        const bool drop = dropVertex;
        const bool wasDragging = dragging;
        dragging = false;
        if (!wasDragging && held < 0)
            editCtrl->setele(nullptr);
        // Selects the held element alone; with held at -1 no index matches and every element is
        // deselected.
        for (int32_t i = 0; i < felements->getcount(); ++i)
            element(i)->selected = i == held;
        if (held >= 0) {
            TelementRec* e = element(held);
            editCtrl->setele(e);
            // Measured from the original press. A release within 2 pixels each way is a click, and
            // on a vertex of a line or polygon a click deletes that vertex, as does dropping it on
            // its neighbour.
            const bool click =
                std::abs(p.x - originalDownx) <= 2 && std::abs(p.y - originalDowny) <= 2;
            if (reshapable(*e) && vertex >= 0 && vertex < static_cast<int32_t>(e->xy.size()) &&
                (drop || (along == 0 && click))) {
                deleteVertex(*e, vertex);
                // The vertex index is stale after the deletion, so nothing is held until the next
                // hover.
                dropHover();
                if (os)
                    os->sound(2);
            }
        }
        dropVertex = false;
        redraw();
        break;
    }
    default:
        break;
    }
}

// A polygon vertex under the pointer comes first and ends the handling; only otherwise do
// Backspace (8) and Escape (27) act on the pending points.
void TsymbolEditor::doKeyUp(plat::TObject*, uint16_t& keyCode, plat::ui::TShiftState) {
    if (editCtrl == nullptr)
        return;
    // The order of the tests matters: indexof looks for the pointer in the current elements before
    // its points are read, so a polygon that has gone is not touched.
    if (vertexHit >= 0) {
        // The polygon may have gone or changed since the pointer rested on it.
        if (hitE != nullptr && felements != nullptr && felements->indexof(hitE) >= 0 &&
            vertexHit < static_cast<int32_t>(hitE->xy.size()) &&
            !isMarker(hitE->xy[static_cast<std::size_t>(vertexHit)])) {
            deleteVertex(*hitE, vertexHit);
            if (os)
                os->sound(2);
        }
        dropVertex = false;
        // The index may now name another vertex, so a further key release deletes nothing until
        // the pointer has moved again.
        vertexHit = -1;
        hitE = nullptr;
        v = -1;
        redraw();
        return;
    }
    std::vector<TPoint>& pts = editCtrl->pt;
    // Backspace takes back the last pending point, Escape all of them. These points exist only on
    // the overlay, so invalidate is enough.
    if (keyCode == 8) {
        if (!pts.empty()) {
            pts.pop_back();
            invalidate();
        }
    } else if (keyCode == 27) {
        if (!pts.empty()) {
            pts.clear();
            invalidate();
        }
    }
}

} // namespace qv
