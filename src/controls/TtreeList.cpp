/*
 * Shows a two-level tree in a flat list box by rebuilding all rows from the string lists whenever
 * the open group changes. Each row carries a number that encodes its group and sub-item, and
 * clicks and drawing decode that number rather than count rows. A click updates the selected group
 * and sub-item, rebuilds or repaints, then raises the click event. Row numbers kept between clicks
 * are valid only until the next rebuild, which resets them.
 */
#include "controls/TtreeList.h"

#include "bitmap/TosDraw.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/WinApi.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace qv {

using namespace plat::ui;
using plat::TStringList;

namespace {

int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}

// The result is a number in pointer form, not an object, so it must not be dereferenced or
// deleted. Group 0 gives id 0, a null pointer, which is still a valid id.
plat::TObject* idData(int64_t id) {
    return reinterpret_cast<plat::TObject*>(static_cast<intptr_t>(id));
}

} // namespace

// A 32-bit slot would cut ids from group 21475 on, as 21475 x 100000 passes 2147483647.
static_assert(sizeof(intptr_t) >= sizeof(int64_t), "a row's object slot holds a 64-bit id");

TtreeList::TtreeList(TComponent* aowner)
    : TlistBox(aowner), ownTree_(std::make_unique<TStringList>()) {
    tree = ownTree_.get();
    hideFocusRect = true;
    withNullFill = true;
}

// A host's tree is left untouched here; only an owned one is emptied, and its sub-lists with it.
TtreeList::~TtreeList() {
    if (fowned)
        clear();
    tree = nullptr;
}

// Each object is deleted and its slot nulled before the list is emptied, so no entry points at a
// freed sub-list. The list itself stays usable for further groups.
void TtreeList::freeTree() {
    if (!fowned || !tree)
        return;
    for (int i = 0; i < tree->count(); ++i) {
        delete tree->objects(i);
        tree->setObject(i, nullptr);
    }
    tree->clear();
}

// A tree that is not owned keeps its groups, so a later refresh lists them again, all closed
// because findex is -1.
void TtreeList::clear() {
    TCustomListBox::clear();
    freeTree();
    findex = -1;
    fsubIndex = -1;
    fitemindex = -1;
    lastItemIndex = -1;
}

// The rows go first, then the owned tree. The selected group and sub-item numbers are kept and
// applied to the new tree.
void TtreeList::setTree(TStringList* atree) {
    TCustomListBox::clear();
    if (fowned) {
        freeTree();
        ownTree_.reset();
    }
    tree = atree;
    fowned = false;
    refresh();
}

// No row appears until the next refresh, so several groups can be added before one rebuild.
void TtreeList::add(const std::string& caption, TStringList* sub) {
    if (!tree)
        return;
    tree->addObject(caption, sub);
}

TStringList* TtreeList::getSub(int32_t index) const {
    if (!tree || index < 0 || index >= tree->count())
        return nullptr;
    // An object of another type counts as no sub-list, and the group then opens without sub-rows.
    return dynamic_cast<TStringList*>(tree->objects(index));
}

// The numbers are not range checked here and onClick is not raised. A number that matches nothing
// leaves no row marked.
void TtreeList::setIndex(int32_t group, int32_t subItem) {
    findex = group;
    fsubIndex = subItem;
    fopen = group >= 0;
    refresh();
}

std::string TtreeList::selected() const {
    if (!tree || findex < 0 || findex >= tree->count())
        return {};
    return tree->strings(findex);
}

std::string TtreeList::subSelected() const {
    if (findex < 0 || fsubIndex < 0)
        return {};
    const TStringList* sub = getSub(findex);
    if (!sub || fsubIndex >= sub->count())
        return {};
    return sub->strings(fsubIndex);
}

int64_t TtreeList::rowId(int32_t row) const {
    if (row < 0 || row >= count())
        return -1;
    return static_cast<int64_t>(reinterpret_cast<intptr_t>(items().objects(row)));
}

// Id 200003 gives group 2 and sub-item 2 (3 - 1); id 200000 gives group 2 and sub-item -1, the
// group row itself.
TtreeList::RowRef TtreeList::rowRef(int32_t row) const {
    const int64_t id = rowId(row);
    if (id < 0)
        return {};
    return {static_cast<int32_t>(id / kGroupSpan), static_cast<int32_t>(id % kGroupSpan) - 1};
}

void TtreeList::refresh() {
    lastItemIndex = -1;
    fitemindex = -1;
    TCustomListBox::clear();
    if (!tree)
        return;
    // A group lists at most kGroupSpan - 1 sub-items: one more would carry the next group's id.
    int64_t leftOut = 0;
    items().beginUpdate();
    for (int32_t i = 0; i < tree->count(); ++i) {
        const int64_t gid = int64_t{i} * kGroupSpan;
        items().addObject(tree->strings(i), idData(gid));
        if (i != findex || !fopen)
            continue;
        const TStringList* sub = getSub(i);
        if (!sub || sub->count() == 0)
            continue;
        const int32_t n = sub->count();
        const int32_t listed = static_cast<int32_t>(std::min<int64_t>(n, kGroupSpan - 1));
        leftOut += n - listed;
        for (int32_t k = 0; k < listed; ++k) {
            // With three sub-items listed backwards, j runs 2, 1, 0. The id is built from j, not
            // k, so a row decodes to the same sub-item in either order.
            const int32_t j = backwardSubList ? listed - 1 - k : k;
            const int32_t row = items().addObject(sub->strings(j), idData(gid + j + 1));
            if (j == fsubIndex)
                fitemindex = row;
        }
    }
    items().endUpdate();
    if (leftOut > 0)
        r_base::log("TtreeList.refresh: " + std::to_string(leftOut) +
                    " sub-items left out past the " + std::to_string(kGroupSpan - 1) +
                    " a group can list");
}

void TtreeList::invalidateItem(int32_t row) {
    if (row < 0 || row >= count() || !handleAllocated())
        return;
    const TRect r = itemRect(row);
    invalidateRect(handle(), &r, false);
}

void TtreeList::mouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
    // Set before the base handler runs, so that selectionChanged finds it current if the press
    // leads there.
    doublePress_ = button == TMouseButton::mbLeft && (shift & ssDouble) != 0;
    TlistBox::mouseDown(button, shift, x, y);
}

// Turns the row now selected into a change of group or sub-item. The row is decoded before
// anything else, because refresh replaces all rows. A swallowed second press returns before
// onClick.
void TtreeList::selectionChanged() {
    const int32_t row = itemIndex();
    if (row < 0)
        return;
    const RowRef ref = rowRef(row);
    // The second press of a double click on a group that the first press opened or closed
    // belongs to that click: the group stays as the first press left it.
    const bool second = doublePress_ && ref.sub < 0 && ref.group == toggledGroup_;
    doublePress_ = false;
    toggledGroup_ = -1;
    if (second)
        return;
    fitemindex = row;
    invalidateItem(lastItemIndex);
    lastItemIndex = row;
    fsubIndex = ref.sub;
    if (ref.sub < 0) {
        fitemindex = -1;
        // With group 2 open, a click on it closes it and findex becomes -1; a click on group 3
        // opens that one instead, which closes group 2 in the rebuild.
        fopen = ref.group == findex ? !fopen : true;
        findex = fopen ? ref.group : -1;
        toggledGroup_ = ref.group;
        refresh();
    } else {
        invalidateItem(row);
    }
    onClick.raise(this);
}

void TtreeList::drawItem(int32_t index, const TRect& rect, TOwnerDrawState state) {
    if (index < 0 || index >= count())
        return;
    plat::gfx::Canvas& c = canvas();
    const RowRef ref = rowRef(index);
    const bool groupRow = ref.sub < 0;
    c.font().setName(os && !os->fontname().empty() ? os->fontname() : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 9);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(groupRow ? colour : r_colour::FadeColour(selcolour, colour, 90));
    c.fillRect(rect);
    if (index == fitemindex) {
        c.brush().setColor(selcolour);
        c.font().setColor(colour);
    } else {
        c.font().setColor(0);
    }
    const std::string text = items()[index];
    auto caption = [&](int32_t x) {
        // A clear brush keeps the text from painting a box over the row colour; solid is restored
        // for the fills that follow.
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        const int32_t th = c.textHeight(text);
        c.textOut(x, rect.top + (rect.height() - th) / 2, text);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    };
    if (groupRow) {
        const bool open = fopen && ref.group == findex;
        if (open)
            c.brush().setColor(r_colour::FadeColour(selcolour, colour, 70));
        c.fillRect(TRect{rect.left + gp(16), rect.top, rect.right, rect.bottom});
        caption(rect.left + gp(20));
        c.pen().setHandle(TosDraw::dottedpen(0xDCDCDC));
        c.moveTo(rect.left, rect.top);
        c.lineTo(rect.right, rect.top);
        c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
        c.pen().setColor(0);
        // The expander: a square with a minus for the open group, a plus for a closed one.
        const int32_t d = gp(5);
        // The side is made odd so that the square has a middle pixel. A row 20 high with d = 5
        // gives 10, raised to 11, and the centre lies 5 pixels from either edge.
        int32_t e = rect.height() - 2 * d;
        if (e % 2 == 0)
            ++e;
        c.brush().setColor(colour);
        const int32_t x0 = rect.left + d;
        const int32_t y0 = rect.top + d;
        c.rectangle(x0, y0, x0 + e, y0 + e);
        const int32_t cx = x0 + e / 2;
        const int32_t cy = y0 + e / 2;
        const int32_t arm = gp(2);
        c.moveTo(cx - arm, cy);
        // A line leaves out its end point, so the extra 1 makes both arms equal: with arm 2 it
        // covers cx - 2 to cx + 2.
        c.lineTo(cx + arm + 1, cy);
        if (!open) {
            c.moveTo(cx, cy - arm);
            c.lineTo(cx, cy + arm + 1);
        }
    } else {
        c.fillRect(TRect{rect.left + gp(26), rect.top, rect.right, rect.bottom});
        caption(rect.left + gp(30));
    }
    // The platform inverts the focus rectangle after this: inverting it first cancels it.
    if (hideFocusRect && (state & odFocused) != 0 && c.handle())
        drawFocusRect(*c.handle(), rect);
    defaultDraw(index, rect);
}

} // namespace qv
