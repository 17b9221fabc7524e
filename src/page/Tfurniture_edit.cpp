// The page model's services for the page designer: the hit test, re-parenting by containment,
// the snap grid and the callout arrows.

#include "foundation/Angles.h"
#include "foundation/Tview.h"
#include "page/Tfurniture.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Region.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

namespace qv {

using plat::gfx::Canvas;

namespace {

constexpr double pi = std::numbers::pi;

// Left and top edges inside, right and bottom outside.
bool inside(const TRect& r, int32_t x, int32_t y) {
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

// Callout arrows are worked out in pixels from offsets that a page file may set to anything. Box
// centres are kept within kCentreRange of the origin and tips within kTipRange of their centre,
// so that every sum and difference of the stem and head below fits in 32 bits: a tip farther
// out is drawn in the same direction at that distance, far off any canvas.
constexpr int64_t kCentreRange = int64_t{1} << 29;
constexpr double kTipRange = double(int64_t{1} << 26);

int32_t nearCentre(int64_t v) {
    return static_cast<int32_t>(std::clamp(v, -kCentreRange, kCentreRange));
}

TPoint arrowTip(int32_t cx, int32_t cy, int32_t dx, int32_t dy) {
    double x = dx;
    double y = -static_cast<double>(dy);
    const double length = std::hypot(x, y);
    if (length > kTipRange) {
        x = x / length * kTipRange;
        y = y / length * kTipRange;
    }
    return {cx + static_cast<int32_t>(std::nearbyint(x)),
            cy + static_cast<int32_t>(std::nearbyint(y))};
}

// The largest head, line width or radius of an arrow on a view: a few times the view's size.
int32_t headLimit(const Tview& view) {
    const int64_t side = int64_t{view.box.width()} + view.box.height();
    return static_cast<int32_t>(std::clamp<int64_t>(4 * side, 1024, int64_t{1} << 24));
}

// The hit code of one item alone, without its children.
int32_t ownCode(Tpageitem& item, bool isRoot, const Tview& view) {
    const int32_t x = view.cursorx;
    const int32_t y = view.cursory;
    const TRect r = item.screenBox(view);
    TRect outer = r;
    outer.inflate(3, 3);
    if (inside(outer, x, y)) {
        int32_t code = 0;
        if (inside(r, x, y)) {
            code = Tfurniture::hitInside;
            if (item.ftype == piMap && item.mapData && inside(item.mapData->dragBox, x, y))
                code = Tfurniture::hitMapDrag;
        }
        if (!isRoot) {
            TRect i = r;
            i.inflate(-3, -3);
            if (x < i.left)
                code += Tfurniture::hitLeft;
            if (y < i.top)
                code += Tfurniture::hitTop;
            if (x > i.right)
                code += Tfurniture::hitRight;
            if (y > i.bottom)
                code += Tfurniture::hitBottom;
        }
        return code;
    }
    if (std::abs(x - item.arrowXi) < 4 && std::abs(y - item.arrowYi) < 4)
        return Tfurniture::hitArrow;
    return 0;
}

// The hit test of an item with its subtree: children of an item that is not hit are not tested;
// the last item hit in that walk (later siblings, then children, lie on top) gives the code.
int32_t hitTree(Tpageitem& top, Tpageitem* root, const Tview& view, Tpageitem*& hit) {
    int32_t code = 0;
    top.walk([&](Tpageitem& it) {
        const int32_t c = ownCode(it, &it == root, view);
        if (c <= 0)
            return false;
        code = c;
        hit = &it;
        return true;
    });
    return code;
}

// A box in page millimetres measured from the page's top left corner.
struct TpageBox {
    double x = 0, top = 0, w = 0, h = 0;
    [[nodiscard]] bool contains(const TpageBox& o) const {
        return x <= o.x && top <= o.top && x + w >= o.x + o.w && top + h >= o.top + o.h;
    }
    [[nodiscard]] bool sameAs(const TpageBox& o) const {
        return x == o.x && top == o.top && w == o.w && h == o.h;
    }
};

TpageBox pageBox(Tpageitem& it, double rootHeight) {
    return {it.getx(), rootHeight - it.gety(), it.fwidth, it.fheight};
}

} // namespace

int32_t Tfurniture::over(Tview& view, Tpageitem*& item) {
    Tpageitem* hit = nullptr;
    int32_t code = hitTree(*root, root.get(), view, hit);
    if (code == 0)
        for (auto& c : root->a) {
            code = hitTree(*c, root.get(), view, hit);
            if (code != 0)
                break;
        }
    if (code != 0)
        item = hit;
    return code;
}

void Tfurniture::checkParent(Tpageitem& item) {
    if (&item == root.get() || !item.parent)
        return;
    const double rootHeight = root->fheight;
    const std::vector<Tpageitem*> order = root->subtree();
    const TpageBox box = pageBox(item, rootHeight);
    std::vector<Tpageitem*> own = item.subtree();
    std::sort(own.begin(), own.end());
    bool seenItem = false;
    Tpageitem* candidate = nullptr;
    for (Tpageitem* it : order) {
        if (it == &item) {
            seenItem = true;
            continue;
        }
        // Never under one of its own descendants; of two equal boxes the earlier is the parent.
        if (std::binary_search(own.begin(), own.end(), it))
            continue;
        const TpageBox other = pageBox(*it, rootHeight);
        if (!other.contains(box) || (seenItem && other.sameAs(box)))
            continue;
        candidate = it;
    }
    if (!candidate)
        candidate = root.get();
    if (candidate == item.parent)
        return;
    const double x = item.getx();
    const double y = item.gety();
    item.leftmm = x - candidate->getx();
    item.topmm = candidate->gety() - y;
    candidate->add(&item);
}

void Tfurniture::checkParents() {
    if (root->a.empty())
        return;
    struct Trecord {
        Tpageitem* item;
        std::size_t parent; // index of the parent's record; none for the root
        TpageBox box;
        double area;
        double parentArea;
        std::unique_ptr<Tpageitem> owned;
    };
    constexpr std::size_t toRoot = static_cast<std::size_t>(-1);
    const double rootHeight = root->fheight;
    const double rootArea = root->fwidth * root->fheight;
    std::vector<Trecord> recs;
    for (Tpageitem* it : root->subtree()) {
        if (it == root.get())
            continue;
        const TpageBox b = pageBox(*it, rootHeight);
        recs.push_back({it, toRoot, b, b.w * b.h, rootArea, nullptr});
    }
    // Take the tree apart; every item is held by its record meanwhile.
    std::vector<Tpageitem*> holders{root.get()};
    for (const Trecord& r : recs)
        holders.push_back(r.item);
    std::vector<std::unique_ptr<Tpageitem>> loose;
    for (Tpageitem* h : holders) {
        for (auto& c : h->a)
            loose.push_back(std::move(c));
        h->a.clear();
    }
    for (auto& l : loose) {
        const auto at = std::find_if(recs.begin(), recs.end(),
                                     [&l](const Trecord& r) { return r.item == l.get(); });
        at->owned = std::move(l);
    }
    // Each item goes under the smallest box that holds it, the first of equal areas; of two
    // equal boxes only the earlier may hold the later, so no item becomes its own ancestor.
    for (std::size_t i = 1; i < recs.size(); ++i) {
        Trecord& r = recs[i];
        for (std::size_t j = 0; j < recs.size(); ++j) {
            if (j == i)
                continue;
            const Trecord& o = recs[j];
            if (!(o.area < r.parentArea) || !o.box.contains(r.box))
                continue;
            if (j > i && o.box.sameAs(r.box))
                continue;
            r.parent = j;
            r.parentArea = o.area;
        }
    }
    for (Trecord& r : recs) {
        Tpageitem* p = r.parent == toRoot ? root.get() : recs[r.parent].item;
        const double px = r.parent == toRoot ? 0 : recs[r.parent].box.x;
        const double ptop = r.parent == toRoot ? 0 : recs[r.parent].box.top;
        r.item->parent = p;
        r.item->leftmm = r.box.x - px;
        r.item->topmm = r.box.top - ptop;
        p->a.push_back(std::move(r.owned));
    }
    renumber();
}

void Tfurniture::Updatesnap() {
    Updatesnap(*root);
}

void Tfurniture::Updatesnap(Tpageitem& item) {
    const double g = snapGrid;
    if (g == 0 || !std::isfinite(g))
        return;
    auto snap = [g](double v) { return std::nearbyint(v / g) * g; };
    Tpageitem* top = root.get();
    item.walk([&](Tpageitem& it) {
        it.leftmm = snap(it.leftmm);
        it.topmm = snap(it.topmm);
        if (&it != top) {
            it.setwidth(snap(it.fwidth));
            it.setheight(snap(it.fheight));
        }
        return true;
    });
}

// ---- callout arrows

void Tfurniture::DrawArrows(Tview& view) {
    for (const Tpageitem::Tplaced& p : root->placedSubtree())
        if (p.item->getArrow())
            drawArrowAt(view, p.item->screenBox(view, p.x, p.y), false, *p.item, p.x, p.y);
}

void Tfurniture::DrawArrow(Tview& view, const TRect& box, bool dragging, Tpageitem& item) {
    const double x = item.getx();
    const double y = item.gety();
    drawArrowAt(view, box, dragging, item, x, y);
}

void Tfurniture::drawArrowAt(Tview& view, const TRect& box, bool dragging, Tpageitem& item,
                             double x, double y) {
    if (!item.arrowUsed || !view.canvas)
        return;
    Canvas& c = *view.canvas;
    const int32_t cx = nearCentre((int64_t{box.left} + box.right) / 2);
    const int32_t cy = nearCentre((int64_t{box.top} + box.bottom) / 2);
    // The main map is the one the map views chose (the largest), as for every other use.
    if (!fmainMap && !mapViews.empty())
        UpdateMapViews();
    if ((item.arrowx != 0 || item.arrowy != 0) && fmainMap) {
        const TboxRecPlus& m = *fmainMap;
        // A main map that shows no extent places nothing.
        if (!(m.right != m.left) || !(m.top != m.bottom))
            return;
        double X = item.arrowx;
        double Y = item.arrowy;
        if (item.ftype == piMap && item.mapData) {
            X = item.mapData->centrex;
            Y = item.mapData->centrey;
        }
        const double pageX = m.widthmm * (X - m.left) / (m.right - m.left) + m.x;
        const double pageY = m.y - (1 - (Y - m.bottom) / (m.top - m.bottom)) * m.heightmm;
        const double ax = pageX - (x + item.fwidth / 2);
        const double ay = pageY - (y - item.fheight / 2);
        if (!std::isfinite(ax) || !std::isfinite(ay))
            return;
        item.arrowxmm = ax;
        item.arrowymm = ay;
    }
    const TPoint tip = arrowTip(cx, cy, px(view, item.arrowxmm), px(view, item.arrowymm));
    const int32_t tx = tip.x;
    const int32_t ty = tip.y;
    item.arrowXi = tx;
    item.arrowYi = ty;
    if (inside(box, tx, ty))
        return;
    const int32_t k = item.arrowCurve;
    // No arc has a radius from 200 on, and a stem of no length has no direction.
    if (std::abs(static_cast<int64_t>(k)) >= 200 || (tx == cx && ty == cy))
        return;
    fHasArrows = true;
    plat::gfx::DC& dc = *c.handle();
    const int first = dc.saveDC();
    dc.excludeClipRect(box.left, box.top, box.right, box.bottom);
    auto restore = [&] {
        dc.restoreDC(first);
        c.refresh();
    };
    // The main map's box where its record places it, as the tip itself was placed.
    if (fmainMap && fmainMap->p &&
        !inside(fmainMap->p->screenBox(view, fmainMap->x, fmainMap->y), tx, ty)) {
        restore();
        return;
    }
    // Sizes read from a file are kept to what a view can show, so that a head of any size costs
    // no more than one as large as the view.
    const int32_t most = headLimit(view);
    const auto bounded = [most](int32_t v) { return std::clamp(v, -most, most); };
    if (!dragging) {
        c.pen().setColor(item.linecolour < 0 ? 0 : item.linecolour);
        c.pen().setWidth(
            bounded(item.arrowLineMM > 0 ? px(view, item.arrowLineMM) : px(view, 0.4)));
        c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    }
    const int32_t penColour = c.pen().color();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(penColour);
    const int32_t head = item.arrowType;
    int second = 0;
    if (head == 3 || head == 4 || head == 6) {
        second = dc.saveDC();
        const int32_t r =
            bounded(head == 6 ? px(view, item.arrowSizemm / 2) : px(view, item.arrowSizemm / 3));
        const plat::gfx::Region ring = plat::gfx::Region::ellipse(tx - r, ty - r, tx + r, ty + r);
        dc.extSelectClipRgn(&ring, plat::gfx::RGN_DIFF);
    }
    double h = 0;
    if (k == 0) {
        c.moveTo(cx, cy);
        c.lineTo(tx, ty);
        h = angles::arcTan(tx - cx, ty - cy) - pi;
    } else {
        const std::vector<TPoint> path = arcPath(cx, cy, tx, ty, k);
        c.polyline(path);
        double a0 = 0, a1 = 0;
        arcAngles(cx, cy, tx, ty, k, a0, a1);
        h = k > 0 ? a1 + pi / 2 : a1 - pi / 2;
    }
    switch (head) {
    case 3:
    case 4: {
        dc.restoreDC(second);
        c.refresh();
        const double L = std::clamp(item.arrowSizemm * view.ppmm() * magnify,
                                    -static_cast<double>(most), static_cast<double>(most));
        const double w = head == 3 ? pi / 8 : pi / 16;
        const TPoint tri[3] = {
            {tx, ty},
            {rndClamp(tx + L * std::sin(h - w)), rndClamp(ty + L * std::cos(h - w))},
            {rndClamp(tx + L * std::sin(h + w)), rndClamp(ty + L * std::cos(h + w))}};
        const plat::gfx::Region fill = plat::gfx::Region::polygon(
            std::vector<TPoint>(std::begin(tri), std::end(tri)), plat::gfx::ALTERNATE);
        dc.fillRgn(fill, c.brush().handle());
        break;
    }
    case 5: {
        const int32_t r = bounded(px(view, item.arrowSizemm / 2));
        const plat::gfx::Region blob = plat::gfx::Region::ellipse(tx - r, ty - r, tx + r, ty + r);
        dc.fillRgn(blob, c.brush().handle());
        break;
    }
    case 6: {
        dc.restoreDC(second);
        c.refresh();
        const int32_t r = bounded(px(view, item.arrowSizemm / 2));
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.ellipse(tx - r, ty - r, tx + r, ty + r);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        break;
    }
    default:
        break;
    }
    restore();
}

namespace {

// The circle of a curved stem from c to the tip with bulge k (per cent, sign for the side):
// its centre and radius.
struct Tarc {
    double ox, oy, r;
};

Tarc arcCircle(int32_t cx, int32_t cy, int32_t tx, int32_t ty, int32_t k) {
    const double dx = tx - cx;
    const double dy = ty - cy;
    const double mx = (tx + cx) / 2.0;
    const double my = (ty + cy) / 2.0;
    const double half = std::hypot(dx, dy) / 2;
    const double m = 100 - std::abs(k);
    const double q = half / std::sqrt(10000 - m * m);
    double e = m * q;
    if (k < 0)
        e = -e;
    const double s = dy / (2 * half);
    const double t = dx / (2 * half);
    return {mx - s * e, my + t * e, 100 * q};
}

double normalised(double a) {
    while (a < 0)
        a += 2 * pi;
    while (a > 2 * pi)
        a -= 2 * pi;
    return a;
}

} // namespace

void Tfurniture::arcAngles(int32_t cx, int32_t cy, int32_t tx, int32_t ty, int32_t k, double& a0,
                           double& a1) {
    const Tarc arc = arcCircle(cx, cy, tx, ty, k);
    a0 = normalised(angles::arcTan(cx - arc.ox, cy - arc.oy));
    a1 = normalised(angles::arcTan(tx - arc.ox, ty - arc.oy));
    if (k > 0)
        while (a0 < a1)
            a1 -= 2 * pi;
    else
        while (a0 > a1)
            a1 += 2 * pi;
}

std::vector<TPoint> Tfurniture::arcPath(int32_t cx, int32_t cy, int32_t tx, int32_t ty, int32_t k) {
    std::vector<TPoint> path{{cx, cy}};
    if (k == 0 || std::abs(static_cast<int64_t>(k)) >= 200 || (tx == cx && ty == cy))
        return path;
    const Tarc arc = arcCircle(cx, cy, tx, ty, k);
    double a0 = 0, a1 = 0;
    arcAngles(cx, cy, tx, ty, k, a0, a1);
    for (int i = 1; i <= 20; ++i) {
        const double a = a0 + (a1 - a0) / 20 * i;
        path.push_back(
            {rndClamp(arc.ox + arc.r * std::sin(a)), rndClamp(arc.oy + arc.r * std::cos(a))});
    }
    return path;
}

} // namespace qv
