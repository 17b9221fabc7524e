/*
 * Lists the styles of one object type from a style set and lets the user reorder, edit and import
 * them. The library is the truth: operations change it first, then fillList rebuilds the rows, a
 * row is selected, UpdateButtons brings the buttons and the multiple selection into line, and
 * onSelected and onChanged tell the host. Rows hold plain pointers to library entries, so editors
 * must let go and rows be rebuilt when entries leave the set. A second page opens another set
 * read-only as the source for drags, and a third shows a message when nothing is selected.
 */
#include "editors/TmicroPage.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/TmenuItem3.h"
#include "controls/TquickMenu.h"
#include "controls/Ttabs.h"
#include "editors/TmicroRange.h"
#include "editors/TmicroSearch.h"
#include "editors/TmicroStyleEdit.h"
#include "editors/TnumberPage.h"
#include "editors/r_styleEdit2_p.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "styles/TmicroArray.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroNum.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "symbols/TcustomSymbols.h"

#include <algorithm>
#include <array>

namespace qv {

using r_styleEdit2::captionFont;
using r_styleEdit2::gp;
using r_styleEdit2::interfaceFont;
using r_styleEdit2::styles;

namespace {

constexpr TColor kWhite = 0xFFFFFF;
// Entries whose uid is a multiple of this, such as 0, 10000 or 20000, are not listed.
constexpr uint32_t kLeftOut = 10000;

std::string general(const std::string& term) {
    return word("general", term);
}

// A list of legend rows of varying heights, many selected at once.
TlistBox* styleList(plat::ui::TWinControl& parent) {
    auto* l = new TlistBox(&parent);
    l->setParent(&parent);
    l->setMultiSelect(true);
    l->setExtendedSelect(true);
    // Row heights vary, so the height set below is a starting value that the page's onMeasureItem
    // handler replaces.
    l->setVar(true);
    l->setItemHeight(gp(40));
    return l;
}

// The symbol codes of an imported style that may be custom symbols, by its object type.
std::vector<int32_t> symbolCodes(int32_t obtype) {
    switch (obtype) {
    case 1:
        return {8101};
    case 2:
        return {18101, 19101};
    case 6:
        return {4101, 5101};
    default:
        return {};
    }
}

} // namespace

// ---- the style list

TmicroPage::TmicroPage(plat::ui::TComponent* aowner, TmicroStyle* style)
    : TQVcontrol(aowner), ms(style), cutMa(std::make_unique<TmicroArray>()),
      selMa(std::make_unique<TmicroArray>()), bm_(std::make_unique<TcanvasBitmap>()) {
    colour = kWhite;
    withBackground = true;
    // One handler serves all the child controls; doClick tells them apart by sender.
    const plat::TNotifyEvent click{this, &TmicroPage::doClick};
    tabs = new Ttabs(this);
    tabs->setParent(this);
    tabs->add(general("polygon"), 6);
    tabs->add(general("line"), 2);
    tabs->add(general("point"), 1);
    tabs->add(general("text"), 20);
    tabs->onTab = click;
    withBox = new TcheckBox(this);
    withBox->setParent(this);
    withBox->setColour(kWhite);
    withBox->setCaption(general("filter"));
    withBox->onClick = click;
    searchBox = new TmicroSearch(this);
    searchBox->setParent(this);
    searchBox->setVisible(false);
    searchBox->onchange = click;
    listBox = styleList(*this);
    listBox->onMeasureItem = {this, &TmicroPage::doMeasureItem};
    listBox->onDrawItem = {this, &TmicroPage::doDrawItem};
    listBox->onClick = click;
    const auto button = [this, &click](const std::string& caption) {
        auto* b = new Tbutton(this);
        b->setParent(this);
        b->setCaption(caption);
        b->onClick = click;
        return b;
    };
    addBut = button(styles("Add style"));
    insertBut = button(styles("Insert"));
    deleteBut = button(styles("Delete"));
    upBut = button("\xE2\x96\xB2"); // up triangle
    upBut->setHint(styles("Move style up"));
    downBut = button("\xE2\x96\xBC"); // down triangle
    downBut->setHint(styles("Move style down"));
    cutBut = button(styles("Cut"));
    copyBut = button(styles("Copy"));
    pasteBut = button(styles("Paste"));
    dupBut = button(styles("Duplicate"));
    sortBut = new TquickButton(this);
    sortBut->setParent(this);
    sortBut->setCaption(styles("Sort"));
    // The ids 1 and 2 come back as resultId and are what doSort tests.
    sortBut->root->add(styles("Sort by name"), 1);
    sortBut->root->add(styles("Sort by style number"), 2);
    sortBut->onresult = click;
    onResize = {this, &TmicroPage::doResize};
    // Sizing comes last, when all the children that doResize places exist.
    setBounds(0, 0, gp(360), gp(560));
}

// The handlers are removed so that events raised while the children are taken down do not run
// doResize or doClick on a page that is being destroyed.
TmicroPage::~TmicroPage() {
    markDestroying();
    onResize = {};
    if (tabs)
        tabs->onTab = {};
}

// Null without a style or without a library in it; the callers test for this.
TmicroLibrary* TmicroPage::library() const {
    return ms ? ms->microLibrary.get() : nullptr;
}

// The object type's bit in fwith, which holds the filter switch of all four types. A value of 6
// means that lines (2) and polygons (4) are filtered. An unknown type gives 0 and so is never
// filtered.
int32_t TmicroPage::filterBit() const {
    switch (obType) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 6:
        return 4;
    case 20:
        return 8;
    default:
        return 0;
    }
}

// The search box is asked only while this type's filter is on; otherwise the entry passes.
bool TmicroPage::shown(const TmicroLibraryItem& e) {
    return (fwith & filterBit()) == 0 || searchBox->valid(e);
}

// Out of range rows give null, so callers can pass findSel() with its -1, or a neighbouring row,
// without testing it first.
TmicroLibraryItem* TmicroPage::entryAt(int32_t row) const {
    if (row < 0 || row >= listBox->count())
        return nullptr;
    return dynamic_cast<TmicroLibraryItem*>(listBox->items().objects(row));
}

// Rebuilds the rows for a type and makes it the current one. The selection is lost, so callers
// that want one restore it afterwards.
void TmicroPage::fillList(int32_t type) {
    obType = type;
    listBox->setItemHeight(gp(type == 1 ? 60 : 40));
    listBox->items().beginUpdate();
    listBox->clear();
    if (TmicroLibrary* lib = library())
        for (int32_t i = 0; i < lib->getcount(); ++i) {
            TmicroLibraryItem* e = lib->getItem(i);
            if (!e || e->obtype != type || e->uid % kLeftOut == 0)
                continue;
            e->flag = shown(*e) ? 1 : 0;
            if (e->flag == 1) {
                // Names the entry being added, since doMeasureItem may be asked for the row's
                // height before the row can be looked up. It must be set before addObject and is
                // cleared after the loop, so later measuring goes by row index.
                lastMli = e;
                listBox->items().addObject(e->name, e);
            }
        }
    lastMli = nullptr;
    listBox->items().endUpdate();
    // Asks for one more repaint of the list through doRange after a short delay.
    if (os)
        (void)os->delay(20, plat::TNotifyEvent{this, &TmicroPage::doRange});
}

// With a tab already selected its click is run directly, which refills the list; otherwise
// selecting the tab of the current type leads there through onTab.
void TmicroPage::selectDefault() {
    if (Ttab* t = tabs->selected())
        doClick(t);
    else
        tabs->setSel(tabs->getIDtab(obType));
}

// Refills the list for a type even when its tab is already the selected one, by running the click
// directly in that case. A type without a tab is ignored.
void TmicroPage::selectTab(int32_t type) {
    Ttab* t = tabs->getIDtab(type);
    if (!t)
        return;
    if (tabs->selected() == t)
        doClick(t);
    else
        tabs->setSel(t);
}

// Makes one row the whole selection. A row out of range, including -1, leaves nothing selected.
void TmicroPage::selectRow(int32_t row) {
    listBox->clearSelection();
    if (row < 0 || row >= listBox->count()) {
        listBox->setItemIndex(-1);
        return;
    }
    listBox->setSelected(row, true);
    listBox->setItemIndex(row);
    // Selected a second time so that the row is marked whatever moving the item index did to the
    // selection.
    listBox->setSelected(row, true);
    listBox->scrollIntoView();
}

// Selects an entry on request from outside and does not raise onSelected. If the filter hides the
// entry, no row matches and the selection ends up empty.
void TmicroPage::setSel(TmicroLibraryItem* entry) {
    if (!entry)
        return;
    if (entry->obtype != obType) {
        if (Ttab* t = tabs->getIDtab(entry->obtype)) {
            // onTab is detached while the tab changes. Otherwise doClick would choose the first
            // row and report it as the user's selection.
            tabs->onTab = {};
            tabs->setSel(t);
            tabs->onTab = {this, &TmicroPage::doClick};
        }
        fillList(entry->obtype);
    }
    int32_t row = -1;
    for (int32_t i = 0; i < listBox->count(); ++i)
        if (entryAt(i) == entry)
            row = i;
    selectRow(row);
    UpdateButtons();
}

// The lowest selected row, or -1 when there is none. With several selected, insertions and moves
// go by this one.
int32_t TmicroPage::findSel() const {
    for (int32_t i = 0; i < listBox->count(); ++i)
        if (listBox->selected(i))
            return i;
    return -1;
}

// Call this after any change to the rows or the selection. Besides the buttons it rebuilds selMa,
// the selected entries in row order, and shows or releases the range editor.
void TmicroPage::UpdateButtons() {
    const int32_t n = listBox->selCount();
    const int32_t first = findSel();
    deleteBut->setEnabled(n > 0);
    copyBut->setEnabled(n > 0);
    cutBut->setEnabled(n > 0);
    insertBut->setEnabled(n == 1);
    dupBut->setEnabled(n == 1);
    upBut->setEnabled(n == 1 && first > 0);
    downBut->setEnabled(n == 1 && first < listBox->count() - 1);
    // Entries can be pasted only into their own type. The first one decides, because a cut or copy
    // is taken from a list that holds a single type.
    pasteBut->setEnabled(cutMa->getcount() > 0 && cutMa->getItem(0)->obtype == obType);
    sortBut->setEnabled(listBox->count() > 1);
    selMa->clear();
    for (int32_t i = 0; i < listBox->count(); ++i)
        if (listBox->selected(i))
            selMa->add(entryAt(i));
    if (range) {
        // The range editor appears from three selected styles upwards; with two or fewer it lets
        // go of the array.
        range->setVisible(n > 2);
        if (n > 2) {
            range->setma(selMa.get());
            range->bringToFront();
        } else {
            range->letGo();
        }
    }
}

void TmicroPage::doRange(plat::TObject*) {
    refreshList();
}

// With a sender all row heights may have changed, so the list is rebuilt; without one only the
// current row is measured again. Rebuilding loses the selection, so it is saved by row number and
// put back as far as both the old and the new rows reach.
void TmicroPage::doSizeChange(plat::TObject* sender) {
    if (sender) {
        const int32_t keep = listBox->itemIndex();
        std::vector<bool> selected;
        for (int32_t i = 0; i < listBox->count(); ++i)
            selected.push_back(listBox->selected(i));
        fillList(obType);
        for (int32_t i = 0; i < listBox->count() && i < static_cast<int32_t>(selected.size()); ++i)
            listBox->setSelected(i, selected[static_cast<size_t>(i)]);
        listBox->setItemIndex(keep);
    } else {
        refreshSelected();
    }
}

void TmicroPage::refreshList() {
    listBox->invalidate();
    listBox->update();
}

// Gives the current row a new height without rebuilding the list, which keeps the selection.
void TmicroPage::refreshSelected() {
    if (const int32_t i = listBox->itemIndex(); i >= 0 && i < listBox->count()) {
        listBox->resetHeight(i, r_styleEdit2::rowHeight(*bm_, ms, entryAt(i)));
        listBox->invalidate();
        listBox->update();
    }
}

// While fillList is adding, the entry comes from lastMli and not from the index. When no positive
// height is found, h keeps the list's default.
void TmicroPage::doMeasureItem(plat::ui::TWinControl*, int32_t index, int32_t& h) {
    const TmicroLibraryItem* e = lastMli ? lastMli : entryAt(index);
    if (const int32_t rowH = r_styleEdit2::rowHeight(*bm_, ms, e); rowH > 0)
        h = rowH;
}

void TmicroPage::doDrawItem(plat::ui::TWinControl*, int32_t index, TRect rect,
                            plat::ui::TOwnerDrawState state) {
    const TmicroLibraryItem* e = entryAt(index);
    if (!e || !ms)
        return;
    plat::gfx::Canvas& c = listBox->canvas();
    TRect row = rect;
    // The number column takes gp(30) at the left and the style is drawn in what remains. The
    // numbers are row positions counted from 0, not style numbers, so they change with the filter
    // and the order.
    if (withNumbers) {
        const int32_t w = gp(30);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(0xF5F5F5);
        c.fillRect({rect.left, rect.top, rect.left + w, rect.bottom});
        interfaceFont(c);
        c.font().setSize(os ? os->fontsize(7) : 7);
        c.font().setColor(0x808080);
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        const std::string n = "# " + std::to_string(index);
        c.textOut(rect.left + w - 2 - c.textWidth(n), rect.top + 2, n);
        c.pen().setColor(0xC0C0C0);
        c.pen().setStyle(plat::gfx::TPenStyle::psDot);
        c.moveTo(rect.left + w - 1, rect.top);
        c.lineTo(rect.left + w - 1, rect.bottom);
        c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
        row.left += w;
    }
    const bool selected = (state & plat::ui::odSelected) != 0;
    r_styleEdit2::drawRow(*bm_, *listBox, *ms, *e, index, row, selected, selected);
}

// Accepts drags that come from the import page's list and end on this list; a drag within the list
// itself is refused.
void TmicroPage::doDragOver(plat::TObject* sender, plat::TObject* source, int32_t, int32_t,
                            plat::ui::TDragState, bool& accept) {
    accept = importListBox && source == importListBox && sender == listBox;
}

// Copies the selected import styles into this set after the first selected row, or after row 0
// when none is selected. Custom symbols that they use are brought along, since their numbers refer
// to the set they came from.
void TmicroPage::doDragDrop(plat::TObject* sender, plat::TObject* source, int32_t, int32_t) {
    TmicroLibrary* lib = library();
    if (!lib || !importPage || !importListBox || source != importListBox || sender != listBox)
        return;
    const int32_t target = std::max(findSel(), 0);
    // Dropped on a list without rows, the styles go to the end of the style set.
    const TmicroLibraryItem* after = entryAt(target);
    int32_t at = after ? lib->IndexOf(after) + 1 : lib->getcount();
    TcustomSymbols* from = importPage->ms && importPage->ms->fsymbols
                               ? importPage->ms->fsymbols->StyleSetSymbols
                               : nullptr;
    int32_t dropped = 0;
    int32_t droppedType = obType;
    // Goes from the last row to the first with a fixed insertion index, which keeps the source
    // order. Rows 2 and 5 dropped at 10: row 5 goes in at 10, then row 2 goes in at 10 and pushes
    // it to 11.
    for (int32_t i = importListBox->count() - 1; i >= 0; --i) {
        if (!importListBox->selected(i))
            continue;
        const TmicroLibraryItem* source_ = importPage->entryAt(i);
        if (!source_)
            continue;
        const int32_t k = lib->insert(at, source_->obtype);
        TmicroLibraryItem* e = lib->getItem(k);
        if (!e)
            continue;
        e->assign(*source_);
        e->changed = true;
        ++dropped;
        droppedType = source_->obtype;
        for (const int32_t code : symbolCodes(source_->obtype)) {
            const int32_t symbol = source_->getvalue(code);
            // Numbers up to 999999 need no copying, and without a source symbol set there is
            // nothing to copy from.
            if (symbol <= 999999 || !from)
                continue;
            // This set's symbol store is attached on first need, so that the copy below has a
            // destination.
            if (ms->fsymbols && !ms->fsymbols->StyleSetSymbols)
                ms->fsymbols->StyleSetSymbols = lib->getSSS();
            if (TcustomSymbols* to = ms->fsymbols ? ms->fsymbols->StyleSetSymbols : nullptr;
                to && to != from)
                (void)to->copy(*from, symbol);
        }
    }
    if (dropped == 0)
        return;
    lib->changed = true;
    // A single style of another type switches to that type's tab so that it can be seen. Several
    // styles leave the current tab in place.
    if (dropped == 1 && droppedType != obType)
        selectTab(droppedType);
    else
        selectTab(obType);
    // selectTab has already chosen row 0, so the target row is chosen after it. On an empty list
    // the minimum is -1, which selects nothing.
    selectRow(std::min(target, listBox->count() - 1));
    const TmicroLibraryItem* chosen = entryAt(listBox->itemIndex());
    if (onSelected)
        onSelected(const_cast<TmicroLibraryItem*>(chosen));
    UpdateButtons();
    if (onChanged)
        onChanged(this);
}

// Makes the editors drop their pointers to entries. It must run before entries are deleted or
// taken out of the set.
void TmicroPage::releaseSelection() {
    if (mse)
        mse->letGo();
    if (range)
        range->letGo();
    selMa->clear();
}

// cutMa holds plain pointers, some of them to entries that cutOwned owns, so it is emptied before
// the owners are destroyed.
void TmicroPage::clearCut() {
    cutMa->clear();
    cutOwned.clear();
}

// Shows and selects a new entry by its library index. If the filter hides it no row is selected,
// but onSelected still receives the entry so that it can be edited.
void TmicroPage::added(int32_t index) {
    TmicroLibrary* lib = library();
    TmicroLibraryItem* e = lib ? lib->getItem(index) : nullptr;
    if (!e)
        return;
    fillList(obType);
    int32_t row = -1;
    for (int32_t i = 0; i < listBox->count(); ++i)
        if (entryAt(i) == e)
            row = i;
    selectRow(row);
    if (onSelected)
        onSelected(e);
    UpdateButtons();
    if (onChanged)
        onChanged(this);
}

// A duplicate goes in below the selected row as a copy of it; a plain insert puts an unnamed style
// above the row.
void TmicroPage::doInsert(bool duplicate) {
    TmicroLibrary* lib = library();
    const int32_t row = findSel();
    TmicroLibraryItem* at = entryAt(row);
    if (!lib || !at)
        return;
    if (duplicate) {
        const int32_t k = lib->insert(lib->IndexOf(at) + 1, at->obtype);
        TmicroLibraryItem* e = lib->getItem(k);
        if (!e)
            return;
        e->assign(*at);
        e->changed = true;
        fillList(obType);
        // The copy stands one row below the original, and afterPaste selects it and tells the
        // host.
        afterPaste(row + 1);
        return;
    }
    const TmicroLibraryItem* above = entryAt(row - 1);
    // The search for a free number starts one after the style above: 7 above gives 8, and no style
    // above, or a negative number, gives 1. The remainder wraps the start back to 0 at the end of
    // the number range.
    const int32_t from = ((above ? std::max(above->UserStyleNum, 0) : 0) + 1) % TmicroNum::numbers;
    const int32_t k = lib->insert(lib->IndexOf(at), obType);
    TmicroLibraryItem* e = lib->getItem(k);
    if (!e)
        return;
    const int32_t free = TmicroNum::nextFreeNumber(*lib, obType, from);
    // When no number is free the style gets 0.
    e->UserStyleNum = free >= 0 ? free : 0;
    e->unique = true;
    e->name = general("unnamed");
    e->changed = true;
    added(k);
}

// Swaps the entry with its neighbour in the visible list, so with a filter on, hidden entries
// between the two are passed over. With step -1 row 3 changes places with row 2, and row 2 is then
// selected. At either end the neighbour is null and nothing happens.
void TmicroPage::doMove(int32_t step) {
    TmicroLibrary* lib = library();
    const int32_t row = findSel();
    const int32_t to = row + step;
    TmicroLibraryItem* a = entryAt(row);
    TmicroLibraryItem* b = entryAt(to);
    if (!lib || !a || !b)
        return;
    lib->exchange(a, b);
    lib->changed = true;
    fillList(obType);
    selectRow(to);
    UpdateButtons();
    if (onChanged)
        onChanged(this);
}

void TmicroPage::doDelete() {
    TmicroLibrary* lib = library();
    if (!lib)
        return;
    // The entries are collected before the first deletion, because the rows are only rebuilt once
    // all of them are gone.
    std::vector<TmicroLibraryItem*> gone;
    int32_t first = -1;
    for (int32_t i = 0; i < listBox->count(); ++i)
        if (listBox->selected(i)) {
            gone.push_back(entryAt(i));
            if (first < 0)
                first = i;
        }
    if (gone.empty())
        return;
    // The editors let go of the entries before they are freed.
    releaseSelection();
    for (TmicroLibraryItem* e : gone) {
        // A copied entry is still owned by the set, so its pointer must leave the paste array
        // before Delete frees it.
        cutMa->a.erase(std::remove(cutMa->a.begin(), cutMa->a.end(), e), cutMa->a.end());
        lib->Delete(e);
    }
    fillList(obType);
    // The row above the first deleted one is selected next: deleting rows 4 and 5 of ten selects
    // row 3. Deleting from row 0 stays at 0, and an emptied list gives -1.
    int32_t row = first;
    if (row >= listBox->count())
        row = listBox->count() - 1;
    if (row > 0)
        --row;
    selectRow(row);
    // The number page is given the library again so that it reflects the entries that are left.
    if (microNum)
        microNum->setLib(lib);
    if (mse)
        mse->invalidate();
    if (onSelected)
        onSelected(entryAt(row));
    UpdateButtons();
    if (onChanged)
        onChanged(this);
}

// Fills the paste array with the selected entries. A copy leaves them in the set and borrows their
// pointers; a cut takes them out and cutOwned keeps them alive until the paste. Whatever an
// earlier cut still held is released first.
void TmicroPage::doCut(bool copy) {
    TmicroLibrary* lib = library();
    if (!lib)
        return;
    clearCut();
    std::vector<TmicroLibraryItem*> chosen;
    for (int32_t i = 0; i < listBox->count(); ++i)
        if (listBox->selected(i))
            chosen.push_back(entryAt(i));
    isCopy = copy;
    if (copy) {
        for (TmicroLibraryItem* e : chosen)
            cutMa->add(e);
        UpdateButtons();
        if (onChanged)
            onChanged(this);
        return;
    }
    // The editors let go of the entries before they leave the set.
    releaseSelection();
    for (TmicroLibraryItem* e : chosen)
        if (std::unique_ptr<TmicroLibraryItem> taken = lib->remove(e)) {
            cutMa->add(taken.get());
            cutOwned.push_back(std::move(taken));
        }
    lib->changed = true;
    fillList(obType);
    // The editors have let go, so nothing is left selected and the host is told so with a null
    // entry.
    listBox->setItemIndex(-1);
    if (onSelected)
        onSelected(nullptr);
    UpdateButtons();
    if (onChanged)
        onChanged(this);
}

// Inserts the cut or copied entries at the first selected row, or at the last row when none is
// selected.
void TmicroPage::doPaste() {
    TmicroLibrary* lib = library();
    if (!lib || cutMa->getcount() == 0 || cutMa->getItem(0)->obtype != obType)
        return;
    int32_t row = findSel();
    if (row < 0)
        row = listBox->count() - 1;
    const TmicroLibraryItem* target = entryAt(row);
    // The row is turned into a library position through the uid, because rows and library indexes
    // differ: the library also holds other types and filtered entries. An empty list gives -1.
    const int32_t at = target ? lib->find(target->uid) : -1;
    lib->insert(at, *cutMa, isCopy);
    for (const TmicroLibraryItem* e : cutMa->a)
        if (const int32_t k = lib->find(e->uid); !isCopy && k >= 0)
            lib->getItem(k)->changed = true;
    lib->changed = true;
    // The set holds copies now: the cut entries go.
    clearCut();
    selectTab(obType);
    // selectTab selects row 0, so the paste row is selected after it.
    afterPaste(std::max(row, 0));
}

// Common end of a paste and a duplicate. The row is limited to the last one, then the host, the
// number page and the style editor are brought up to date.
void TmicroPage::afterPaste(int32_t row) {
    listBox->clearSelection();
    selectRow(std::min(row, listBox->count() - 1));
    UpdateButtons();
    if (onSelected)
        onSelected(entryAt(listBox->itemIndex()));
    if (onChanged)
        onChanged(this);
    if (numberPage)
        numberPage->setType(obType);
    if (mse)
        mse->invalidate();
}

void TmicroPage::doSort(int32_t how) {
    TmicroLibrary* lib = library();
    if (!lib)
        return;
    // The current entry is remembered by pointer, since its row number changes with the order, and
    // is looked for again after the refill.
    TmicroLibraryItem* keep = entryAt(listBox->itemIndex());
    if (how == 1)
        lib->sort(obType);
    else if (how == 2)
        lib->sortByStyleNumber(obType);
    else
        return;
    lib->changed = true;
    fillList(obType);
    int32_t row = -1;
    for (int32_t i = 0; i < listBox->count(); ++i)
        if (entryAt(i) == keep)
            row = i;
    selectRow(row);
    UpdateButtons();
    if (onChanged)
        onChanged(this);
}

// Central dispatch for the page. Branches that change the library leave the refilling and the
// notices to the method they call.
void TmicroPage::doClick(plat::TObject* sender) {
    TmicroLibrary* lib = library();
    if (auto* t = dynamic_cast<Ttab*>(sender)) {
        obType = t->id;
        // The box is set to this type's switch with its handler removed, so that showing the state
        // is not taken for a click that rewrites the setting.
        withBox->onClick = {};
        withBox->setchecked((fwith & filterBit()) != 0);
        withBox->onClick = {this, &TmicroPage::doClick};
        searchBox->setVisible((fwith & filterBit()) != 0);
        fillList(obType);
        if (listBox->count() == 0) {
            if (onSelected)
                onSelected(nullptr);
        } else {
            selectRow(0);
            if (onSelected)
                onSelected(entryAt(0));
        }
        UpdateButtons();
        // The title drawn in paint names the object type.
        invalidate();
    } else if (sender == withBox) {
        const int32_t bit = filterBit();
        // Only this type's bit changes: with 5 (points and polygons), clearing the box on the
        // point tab leaves 4. The whole value is saved in the settings.
        fwith = withBox->checked() ? (fwith | bit) : (fwith & ~bit);
        r_base::settings().writeInteger("settings", "with search", fwith);
        if ((fwith & bit) == 0)
            searchBox->clear();
        // The layout makes room for the search box or takes it away, and ends by refilling the
        // list with the new filter.
        doResize(this);
    } else if (sender == searchBox) {
        // A hidden search box filters nothing: its own settling changes no rows.
        if ((fwith & filterBit()) == 0)
            return;
        fillList(obType);
        // The refill dropped the selection, so the host is told that nothing is selected.
        if (onSelected)
            onSelected(nullptr);
        UpdateButtons();
    } else if (sender == listBox) {
        const int32_t i = listBox->itemIndex();
        // The item index can stay on a row after the last selected row has been deselected, so the
        // selection count is tested too.
        if (onSelected)
            onSelected(i < 0 || listBox->selCount() == 0 ? nullptr : entryAt(i));
        UpdateButtons();
    } else if (sender == addBut) {
        if (!lib)
            return;
        const int32_t k = lib->add(obType);
        TmicroLibraryItem* e = lib->getItem(k);
        if (!e)
            return;
        // Like a plain insert, but the free number is searched from 0 because there is no
        // neighbour to follow.
        const int32_t free = TmicroNum::nextFreeNumber(*lib, obType, 0);
        e->UserStyleNum = free >= 0 ? free : 0;
        e->unique = true;
        e->name = general("unnamed");
        e->changed = true;
        added(k);
    } else if (sender == insertBut || sender == dupBut) {
        doInsert(sender == dupBut);
    } else if (sender == upBut || sender == downBut) {
        doMove(sender == upBut ? -1 : 1);
    } else if (sender == deleteBut) {
        doDelete();
    } else if (sender == copyBut || sender == cutBut) {
        doCut(sender == copyBut);
    } else if (sender == pasteBut) {
        doPaste();
    } else if (sender == sortBut) {
        doSort(sortBut->resultId);
    }
}

// Lays out the list at the left and the button column at the right. It ends as if the current tab
// had been clicked, so the first row is selected and an earlier selection is not kept.
void TmicroPage::doResize(plat::TObject*) {
    plat::gfx::Canvas& c = canvas();
    interfaceFont(c);
    // The font must be set before the captions are measured, as the column width is taken from the
    // wider of the two plus a margin.
    c.font().setSize(8);
    const int32_t column =
        std::max(c.textWidth(styles("Add style")), c.textWidth(styles("Insert"))) + gp(16);
    const int32_t listW = std::max(0, width() - column - gp(8));
    tabs->setBounds(0, gp(20), listW, gp(24));
    // The filter box sits right of the tabs' names, a little lower.
    // Before the strip was first drawn its tabs have no boxes: their names measure it.
    int32_t tabsRight = 0;
    int32_t measured = gp(4);
    for (int32_t i = 0; i < tabs->getcount(); ++i) {
        measured += c.textWidth(tabs->getname(i)) + gp(16);
        tabsRight = std::max(tabsRight, tabs->gettab(i)->tabbox.right);
    }
    tabsRight = std::max(tabsRight, measured);
    // The box follows the tabs but is held back to listW - 80, its own width, so that it stays
    // over the list; on a very narrow page it goes to 0.
    withBox->setBounds(std::min(tabsRight + gp(12), std::max(0, listW - 80)), gp(20) + gp(6), 80,
                       12);
    int32_t top = gp(44);
    const bool search = (fwith & filterBit()) != 0;
    searchBox->setVisible(search);
    if (search) {
        searchBox->setBounds(0, top, listW, searchBox->height());
        top += searchBox->height();
    }
    listBox->setBounds(0, top, listW, std::max(0, height() - top));
    int32_t y = top;
    const int32_t x = listW + gp(4);
    const int32_t h = gp(20);
    for (Tbutton* b : {addBut, insertBut, deleteBut}) {
        b->setBounds(x, y, column, h);
        y += gp(22);
    }
    upBut->setBounds(x, y, column / 2, h);
    // The second button takes the remainder, so an odd width loses no pixel: 75 is split into 37
    // and 38.
    downBut->setBounds(x + column / 2, y, column - column / 2, h);
    y += gp(22);
    for (Tbutton* b : {cutBut, copyBut, pasteBut, dupBut, static_cast<Tbutton*>(sortBut)}) {
        b->setBounds(x, y, column, h);
        y += gp(22);
    }
    // The drop handlers stay attached at all times; whether a drag is accepted is decided by the
    // import list in doDragOver.
    listBox->onDragOver = {this, &TmicroPage::doDragOver};
    listBox->onDragDrop = {this, &TmicroPage::doDragDrop};
    fillList(obType);
    selectDefault();
}

void TmicroPage::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    const int32_t listRight = listBox->left() + listBox->width();
    c.pen().setColor(0xDCDCDC);
    c.moveTo(width() - 1, gp(20));
    c.lineTo(width() - 1, height());
    c.pen().setColor(0xC0C0C0);
    c.moveTo(listRight + gp(4) + addBut->width(), gp(20));
    c.lineTo(listRight + gp(4) + addBut->width(), height());
    interfaceFont(c);
    c.font().setSize(8);
    c.font().setStyle(plat::gfx::fsBold);
    c.font().setColor(0);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const char* kind = obType == 6   ? "polygon"
                       : obType == 2 ? "line"
                       : obType == 1 ? "point"
                                     : "text";
    const std::string title = styles("style set") + ": " + styles("choose one or more") + " " +
                              styles(kind) + " " + styles("styles");
    // Centred by height in the strip of gp(20) above the tabs.
    c.textOut(gp(4), (gp(20) - c.textHeight(title)) / 2, title);
    c.font().setStyle(0);
    if (fWithImport) {
        const int32_t cx = sortBut->left() + sortBut->width() / 2;
        const int32_t cy = sortBut->top() + sortBut->height() + gp(40);
        // An arrow pointing left, from the import page towards this list: its tip is 24 pixels
        // left of the centre, the head is 16 high and the shaft 8.
        const std::array<TPoint, 6> arrow{TPoint{cx - 24, cy},     TPoint{cx - 8, cy - 8},
                                          TPoint{cx - 8, cy - 4},  TPoint{cx + 24, cy - 4},
                                          TPoint{cx + 24, cy + 4}, TPoint{cx - 8, cy + 4}};
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(0xFFFF00);
        c.pen().setColor(0xFFFF00);
        c.polygon(arrow);
        std::string drag = general("Drag");
        std::transform(drag.begin(), drag.end(), drag.begin(),
                       [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        c.font().setSize(os ? os->fontsize(8) : 8);
        c.font().setColor(0xFF0000);
        c.textOut(cx - c.textWidth(drag) / 2, cy - c.textHeight(drag) / 2, drag);
    }
}

// ---- the import page

TimportPage::TimportPage(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), bm_(std::make_unique<TcanvasBitmap>()) {
    colour = kWhite;
    withBackground = true;
    const plat::TNotifyEvent click{this, &TimportPage::doClick};
    std::bitset<256> types;
    types.set(17);
    types.set(104);
    importBut = new TopenFileButton(this, types, 104, "day2day");
    importBut->setParent(this);
    importBut->setCaption(styles("Choose style set to import from"));
    // The button can also be cleared, in which case doClick calls open with an empty name and the
    // set is closed.
    importBut->withclear = true;
    importBut->onResult = click;
    withBox = new TcheckBox(this);
    withBox->setParent(this);
    withBox->setColour(dlgColour);
    withBox->setCaption(general("filter"));
    withBox->onClick = click;
    searchBox = new TmicroSearch(this);
    searchBox->setParent(this);
    searchBox->setVisible(false);
    searchBox->onchange = click;
    listBox = styleList(*this);
    // Dragging starts without code here; the style list's doDragOver and doDragDrop recognise this
    // list as the source.
    listBox->dragMode = plat::ui::TDragMode::dmAutomatic;
    listBox->onMeasureItem = {this, &TimportPage::doMeasureItem};
    listBox->onDrawItem = {this, &TimportPage::doDrawItem};
    // Attached before the first sizing and removed again in the destructor.
    onResize = {this, &TimportPage::doResize};
    setBounds(0, 0, gp(400), gp(500));
}

TimportPage::~TimportPage() {
    markDestroying();
    onResize = {};
}

// Also used by TmicroPage::doDragDrop to fetch the dragged entries; out of range rows give null.
TmicroLibraryItem* TimportPage::entryAt(int32_t row) const {
    if (row < 0 || row >= listBox->count())
        return nullptr;
    return dynamic_cast<TmicroLibraryItem*>(listBox->items().objects(row));
}

// Closes the current set first, so a failed or empty open leaves the page without one. Returns
// true only when the new set was loaded and listed.
bool TimportPage::open(const std::string& fileName) {
    ms.reset();
    listBox->clear();
    fname.clear();
    if (fileName.empty())
        return false;
    // Held in a local until the load has been checked; on failure it is destroyed on return and ms
    // stays null.
    auto opened = std::make_unique<TmicroStyle>(fileName);
    opened->readOnly = true;
    TmicroLibrary* lib = opened->microLibrary.get();
    if (!lib || !lib->loadError.empty()) {
        if (lib)
            r_base::yo(lib->loadError);
        return false;
    }
    lib->symbolsOption = 0;
    // Attaches the set's own symbols, which doDragDrop reads as the source when an imported style
    // uses custom symbols.
    if (opened->fsymbols)
        opened->fsymbols->StyleSetSymbols = lib->getSSS();
    ms = std::move(opened);
    fname = fileName;
    // fobtype may have been set before any file was open, so the list starts with the type last
    // asked for.
    FillList(fobtype);
    invalidate();
    return true;
}

// The type is recorded even without an open set, so that open can use it later. Entries are chosen
// by type, uid and the search box.
void TimportPage::FillList(int32_t type) {
    fobtype = type;
    if (!ms || !ms->microLibrary)
        return;
    listBox->setItemHeight(gp(type == 1 ? 60 : 40));
    listBox->items().beginUpdate();
    listBox->clear();
    const TmicroLibrary& lib = *ms->microLibrary;
    for (int32_t i = 0; i < lib.getcount(); ++i) {
        TmicroLibraryItem* e = lib.getItem(i);
        if (!e || e->obtype != type || e->uid % kLeftOut == 0 || !searchBox->valid(*e))
            continue;
        // Serves doMeasureItem during the fill, as in TmicroPage::fillList.
        lastMli = e;
        listBox->items().addObject(e->name, e);
    }
    lastMli = nullptr;
    listBox->items().endUpdate();
    invalidate();
}

void TimportPage::doClick(plat::TObject* sender) {
    if (sender == importBut) {
        open(importBut->fname);
    } else if (sender == withBox) {
        doResize(this);
    } else if (sender == searchBox) {
        FillList(fobtype);
    }
}

// The search box takes space above the list only while the filter box is checked. Unlike the style
// page's layout, this one does not refill the list, so the selection stays.
void TimportPage::doResize(plat::TObject*) {
    importBut->setBounds(gp(4), gp(4), gp(220), gp(20));
    withBox->setBounds(importBut->left() + importBut->width() + gp(8), gp(6), gp(80), gp(16));
    int32_t top = gp(44);
    searchBox->setVisible(withBox->checked());
    if (withBox->checked()) {
        searchBox->setBounds(0, top, width(), searchBox->height());
        top += searchBox->height();
    }
    listBox->setBounds(0, top, width(), std::max(0, height() - top));
}

// The style may be null here, so the pointer is passed on as it is; a height that is not positive
// leaves the default.
void TimportPage::doMeasureItem(plat::ui::TWinControl*, int32_t index, int32_t& h) {
    const TmicroLibraryItem* e = lastMli ? lastMli : entryAt(index);
    if (const int32_t rowH = r_styleEdit2::rowHeight(*bm_, ms.get(), e); rowH > 0)
        h = rowH;
}

void TimportPage::doDrawItem(plat::ui::TWinControl*, int32_t index, TRect rect,
                             plat::ui::TOwnerDrawState state) {
    const TmicroLibraryItem* e = entryAt(index);
    if (!e || !ms)
        return;
    const bool selected = (state & plat::ui::odSelected) != 0;
    r_styleEdit2::drawRow(*bm_, *listBox, *ms, *e, index, rect, selected, selected);
}

void TimportPage::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    // The page is white, so the strip above the list is filled to match the filter box. The file
    // line is drawn there only when a set is open.
    c.fillRect({0, 0, width(), listBox->top()});
    if (!ms || fname.empty())
        return;
    interfaceFont(c);
    c.font().setSize(8);
    c.font().setColor(0xFF0000);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const char* kind = fobtype == 1   ? "points in"
                       : fobtype == 2 ? "lines in"
                       : fobtype == 6 ? "polygons in"
                                      : "text object in";
    const std::string head = styles(kind) + " ";
    // The file name starts after the heading and is shortened to the width that is left, or to 0
    // on a page narrower than the heading.
    const int32_t x = gp(4) + c.textWidth(head);
    c.textOut(gp(4), gp(26), head + Tos::shortenedFilename(c, std::max(0, width() - x), fname));
}

// ---- the empty page

TemptyPage::TemptyPage(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    colour = dlgColour;
    withBackground = true;
}

void TemptyPage::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    captionFont(c);
    const std::string text = styles("No style has been selected");
    // Centred across the page at a fixed distance from the top; the font is chosen first because
    // the width depends on it.
    c.textOut((width() - c.textWidth(text)) / 2, 8, text);
}

} // namespace qv
