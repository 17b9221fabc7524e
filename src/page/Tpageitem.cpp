/*
 * Keeps the tree of boxes that make up a page: its ownership, drawing order, placement and
 * resizing. Parents own their children, and offsets are stored in millimetres from the parent's
 * edges, so page positions are worked out by summing up the parent chain and screen boxes are then
 * derived through a view. A width or height change passes down to the anchored children, and
 * centred items get their offsets rewritten whenever their position is read. Adding, removing or
 * restacking children notifies the page model in furniture, when there is one, so that numbering
 * and map views keep up.
 */
#include "page/Tpageitem.h"

#include "foundation/Tview.h"
#include "page/Tfurniture.h"
#include "platform/gfx/Metafile.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {
// The smallest width or height a stretched child keeps, in mm: below it a box would turn inside
// out, and then draw, hit and re-parent wrongly.
constexpr double minChildMM = 1;
} // namespace

Tpageitem::Tpageitem() = default;

// The children must go while this item's own settings still exist. Members are destroyed in
// reverse order of declaration, so without this call mapData and the other settings would be freed
// before a.
Tpageitem::~Tpageitem() {
    freeChildren();
}

void Tpageitem::freeChildren() {
    // The whole subtree is taken over first and freed deepest last-drawn first, so that children
    // go before their parents (their settings may point at a parent's) and a deep tree does not
    // recurse through the destructors.
    std::vector<std::unique_ptr<Tpageitem>> subtree;
    for (auto& c : a)
        subtree.push_back(std::move(c));
    a.clear();
    // Indexed because the loop appends to the vector it runs over, which can reallocate. Parents
    // land before their children, so popping from the back below frees the children first.
    for (std::size_t i = 0; i < subtree.size(); ++i) {
        for (auto& c : subtree[i]->a)
            subtree.push_back(std::move(c));
        subtree[i]->a.clear();
    }
    while (!subtree.empty())
        subtree.pop_back();
}

void Tpageitem::dropContent() {
    // The image list keeps its images by file for the whole run; the item only forgets its index.
    imageOb = -1;
    emf.reset();
}

void Tpageitem::clear() {
    r_furniture::TpanelData::clear();
    freeChildren();
    dropContent();
    rtfData.reset();
    arrowUsed = false;
    fixedwidth = false;
    arrowCurve = 0;
    arrowx = 0;
    arrowy = 0;
    arrowxmm = 0;
    arrowymm = 0;
}

Tpageitem& Tpageitem::root() {
    Tpageitem* p = this;
    while (p->parent)
        p = p->parent;
    return *p;
}

// The list is a snapshot, so a caller may change the tree while going through it, which walk
// itself does not allow; pointers to deleted items still go stale.
std::vector<Tpageitem*> Tpageitem::subtree() {
    std::vector<Tpageitem*> items;
    walk([&items](Tpageitem& it) {
        items.push_back(&it);
        return true;
    });
    return items;
}

std::vector<Tpageitem::Tplaced> Tpageitem::placedSubtree() {
    std::vector<Tplaced> placed;
    // getx and gety climb the ancestors once, for the starting item; each descendant needs just
    // its parent's result.
    std::vector<Tplaced> stack{{this, getx(), gety()}};
    while (!stack.empty()) {
        const Tplaced p = stack.back();
        stack.pop_back();
        placed.push_back(p);
        Tpageitem& it = *p.item;
        // Pushed in reverse so that the first-drawn child is popped first, which gives pre-order
        // in drawing order.
        for (auto c = it.a.rbegin(); c != it.a.rend(); ++c) {
            Tpageitem& child = **c;
            if (child.centreH)
                child.leftmm = (it.fwidth - child.fwidth) / 2;
            if (child.centreV)
                child.topmm = (it.fheight - child.fheight) / 2;
            // Offsets run down but page y runs up, so topmm is subtracted: under a parent at y
            // 200, a child with topmm 30 is at y 170.
            stack.push_back({&child, p.x + child.leftmm, p.y - child.topmm});
        }
    }
    return placed;
}

void Tpageitem::changed() {
    // A page being loaded is numbered once at the end.
    if (furniture && !furniture->loading)
        furniture->renumber();
}

int32_t Tpageitem::indexOf(const Tpageitem* item) const {
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].get() == item)
            return static_cast<int32_t>(i);
    return -1;
}

// Unlike getItem, a bad index throws here: at checks the range, and a negative index converts to a
// huge one.
void Tpageitem::exchange(int32_t i, int32_t j) {
    std::swap(a.at(static_cast<std::size_t>(i)), a.at(static_cast<std::size_t>(j)));
}

int32_t Tpageitem::add() {
    auto child = std::make_unique<Tpageitem>();
    child->parent = this;
    child->furniture = furniture;
    a.push_back(std::move(child));
    changed();
    return getCount() - 1;
}

int32_t Tpageitem::add(int32_t itemType) {
    const int32_t i = add();
    a[static_cast<std::size_t>(i)]->setType(itemType);
    return i;
}

int32_t Tpageitem::add(Tpageitem* item) {
    if (!item)
        return -1;
    // Starting from this item also refuses adding an item to itself.
    for (Tpageitem* p = this; p; p = p->parent)
        if (p == item)
            return -1;
    std::unique_ptr<Tpageitem> owned;
    if (item->parent) {
        auto& sib = item->parent->a;
        const auto it =
            std::find_if(sib.begin(), sib.end(), [item](const auto& c) { return c.get() == item; });
        if (it == sib.end())
            return -1;
        // Taken out of the old list before being appended, so an item that is already a child here
        // simply moves to the end and the returned index holds.
        owned = std::move(*it);
        sib.erase(it);
    } else {
        return -1; // the root is owned by its page model and cannot move
    }
    owned->parent = this;
    owned->furniture = furniture;
    a.push_back(std::move(owned));
    changed();
    return getCount() - 1;
}

void Tpageitem::deleteItem(int32_t index) {
    if (index < 0 || index >= getCount())
        return;
    // Read before the erase, which frees the item.
    const bool wasMap = a[static_cast<std::size_t>(index)]->ftype == piMap;
    a.erase(a.begin() + index);
    changed();
    if (wasMap && furniture)
        furniture->UpdateMapViews();
}

void Tpageitem::deleteItem(Tpageitem* item) {
    deleteItem(indexOf(item));
}

// Rotation keeps the order of the others: with A B C D, sending C back gives C A B D. False means
// nothing moved, because the item is not a child here or is already at the back.
bool Tpageitem::sendToBack(Tpageitem* item) {
    const int32_t i = indexOf(item);
    if (i <= 0)
        return false;
    std::rotate(a.begin(), a.begin() + i, a.begin() + i + 1);
    if (furniture)
        furniture->reparentAll();
    return true;
}

bool Tpageitem::bringToFront(Tpageitem* item) {
    const int32_t i = indexOf(item);
    const int32_t n = getCount();
    if (i < 0 || i == n - 1)
        return false;
    std::rotate(a.begin() + i, a.begin() + i + 1, a.end());
    if (furniture)
        furniture->reparentAll();
    return true;
}

bool Tpageitem::sendBackOne(Tpageitem* item) {
    const int32_t i = indexOf(item);
    if (i <= 0)
        return false;
    exchange(i, i - 1);
    if (furniture)
        furniture->reparentAll();
    return true;
}

bool Tpageitem::bringForwardOne(Tpageitem* item) {
    const int32_t i = indexOf(item);
    if (i < 0 || i >= getCount() - 1)
        return false;
    exchange(i, i + 1);
    if (furniture)
        furniture->reparentAll();
    return true;
}

// Stores the centred offsets of the item and its ancestors as it climbs, so reading a position can
// change leftmm. An item 50 wide in a parent 200 wide gets leftmm 75.
double Tpageitem::getx() {
    if (centreH && parent)
        leftmm = (parent->fwidth - fwidth) / 2;
    double x = leftmm;
    for (Tpageitem* p = parent; p; p = p->parent) {
        if (p->centreH && p->parent)
            p->leftmm = (p->parent->fwidth - p->fwidth) / 2;
        x += p->leftmm;
    }
    return x;
}

// The offsets are summed downwards from the top, then turned into a height above the bottom edge:
// on a page 297 high, offsets of 20 and 30 give 247.
double Tpageitem::gety() {
    if (centreV && parent)
        topmm = (parent->fheight - fheight) / 2;
    double t = topmm;
    for (Tpageitem* p = parent; p; p = p->parent) {
        if (p->centreV && p->parent)
            p->topmm = (p->parent->fheight - p->fheight) / 2;
        t += p->topmm;
    }
    return root().fheight - t;
}

// The inverse of getx, but it takes the ancestors' stored offsets as they stand, without centring
// them again. A centred item is left alone, since getx would overwrite the value anyway.
void Tpageitem::setx(double x) {
    if (centreH)
        return;
    double s = 0;
    for (Tpageitem* p = parent; p; p = p->parent)
        s += p->leftmm;
    leftmm = x - s;
}

void Tpageitem::sety(double y) {
    if (centreV)
        return;
    double s = 0;
    for (Tpageitem* p = parent; p; p = p->parent)
        s += p->topmm;
    topmm = root().fheight - y - s;
}

void Tpageitem::setwidth(double w) {
    resize(true, w);
}

void Tpageitem::setheight(double h) {
    resize(false, h);
}

// Worked example: an item 100 by 50 with aspect 2 is set to width 120, so d is 20. A child
// anchored right but not left moves 20; one 40 wide anchored on both sides becomes 60. The coupled
// entry then sets the height to 60, and the children follow that change of 10 in turn.
void Tpageitem::resize(bool width, double value) {
    // The anchored children follow and an item with an aspect ratio takes the other side too
    // (that coupled change does not couple back). The work list runs in the order a recursion
    // would: an item's children, each with its whole subtree, before its coupled side.
    struct Tresize {
        Tpageitem* item;
        bool width;
        double value;
        bool coupled;
    };
    std::vector<Tresize> work{{this, width, value, false}};
    while (!work.empty()) {
        const Tresize r = work.back();
        work.pop_back();
        // A NaN or infinite size is dropped here, before it can reach this item or its children.
        if (!std::isfinite(r.value))
            continue;
        Tpageitem& it = *r.item;
        double& size = r.width ? it.fwidth : it.fheight;
        const double d = r.value - size;
        size = r.value;
        if (it.aspect > 0 && !it.fixedwidth && !r.coupled)
            work.push_back(
                {&it, !r.width, r.width ? it.fwidth / it.aspect : it.aspect * it.fheight, true});
        const TanchorSet far =
            r.width ? (anTopRight | anBottomRight) : (anBottomLeft | anBottomRight);
        const TanchorSet near = r.width ? (anTopLeft | anBottomLeft) : (anTopLeft | anTopRight);
        const std::size_t first = work.size();
        for (auto& c : it.a) {
            // Offsets are measured from the parent's left and top, so a child not anchored to the
            // far edge stays put with no work.
            if (!(c->fanchor & far))
                continue;
            if (c->fanchor & near) {
                const double now = r.width ? c->fwidth : c->fheight;
                // A child 5 wide with d -10 stops at 1. Its own children then see a change of -4,
                // as d is worked out afresh from the size it really takes.
                work.push_back({c.get(), r.width, std::max(now + d, minChildMM), false});
            } else if (r.width) {
                c->leftmm += d;
            } else {
                c->topmm += d;
            }
        }
        // Puts the first child on top of the stack; the coupled entry lies below first, so it
        // waits until the children are done.
        std::reverse(work.begin() + static_cast<std::ptrdiff_t>(first), work.end());
    }
}

TRect Tpageitem::screenBox(const Tview& view) {
    const double x = getx();
    const double y = gety();
    return screenBox(view, x, y);
}

TRect Tpageitem::screenBox(const Tview& view, double x, double y) {
    TRect r;
    view.screenXY(x / 1000, y / 1000, r.left, r.top);
    view.screenXY((x + fwidth) / 1000, (y - fheight) / 1000, r.right, r.bottom);
    // With no arrow the handle is parked at -100, -100. Otherwise it lies at arrowxmm and arrowymm
    // from the box's centre, with y upwards.
    if (arrowxmm == 0 && arrowymm == 0 && arrowx == 0 && arrowy == 0) {
        arrowXi = -100;
        arrowYi = -100;
    } else {
        view.screenXY((x + fwidth / 2 + arrowxmm) / 1000, (y - fheight / 2 + arrowymm) / 1000,
                      arrowXi, arrowYi);
    }
    return r;
}

TRect Tpageitem::innerBox(const Tview& view) {
    const double x = getx();
    const double y = gety();
    return innerBox(view, x, y);
}

// Each side uses the larger of its own margin and the common one: a left margin of 5 with marginmm
// 2 insets by 5. For a map, marginmm is first refreshed from its settings.
TRect Tpageitem::innerBox(const Tview& view, double x, double y) {
    if (ftype == piMap && mapData)
        marginmm = mapData->marginmm();
    const double l = std::max(leftMargin4, marginmm);
    const double t = std::max(topMargin4, marginmm);
    const double r = std::max(rightMargin4, marginmm);
    const double b = std::max(bottomMargin4, marginmm);
    TRect box;
    view.screenXY((x + l) / 1000, (y - t) / 1000, box.left, box.top);
    view.screenXY((x + fwidth - r) / 1000, (y - fheight + b) / 1000, box.right, box.bottom);
    return box;
}

// Old settings are dropped even when the type stays the same, so the item starts again with new
// ones. Types without a case end up with none.
void Tpageitem::setType(int32_t t) {
    dropContent();
    northData.reset();
    scaledata.reset();
    mapData.reset();
    legendData.reset();
    textData.reset();
    rtfData.reset();
    ftype = t;
    switch (t) {
    case piMap:
        mapData = std::make_unique<Tmapdata>();
        mapData->p = this;
        // Anchored to all four corners, a map stretches with its parent; the other types keep the
        // anchors they had.
        fanchor = anTopLeft | anTopRight | anBottomRight | anBottomLeft;
        if (furniture && !furniture->loading)
            furniture->UpdateMapViews();
        break;
    case piRichText:
    case piImage:
        rtfData = std::make_unique<TrtfData>();
        break;
    case piNorth:
        northData = std::make_unique<Tnorthdata>();
        break;
    case piScaleBar:
        scaledata = std::make_unique<TscaleData>();
        break;
    case piText:
        textData = std::make_unique<Ttextdata>();
        break;
    case piLegend:
        legendData = std::make_unique<TlegendData>();
        break;
    default:
        break;
    }
    if (t == piRichText || t == piText || t == piLegend || t == piImage || t == piWord)
        marginmm = 2;
}

// y is the top edge and y - fheight the bottom, hence the opposite comparisons. Both items'
// centred offsets are refreshed on the way.
bool Tpageitem::isContained(Tpageitem& p) {
    const double x = getx();
    const double y = gety();
    const double px = p.getx();
    const double py = p.gety();
    return x <= px && y - fheight <= py - p.fheight && x + fwidth >= px + p.fwidth && y >= py;
}

// Any one nonzero offset counts as an arrow, but types outside this list answer false even when
// offsets are set.
bool Tpageitem::getArrow() const {
    switch (ftype) {
    case piPanel:
    case piRichText:
    case piText:
    case piImage:
    case piWord:
        return arrowx != 0 || arrowy != 0 || arrowxmm != 0 || arrowymm != 0;
    default:
        return false;
    }
}

} // namespace qv
