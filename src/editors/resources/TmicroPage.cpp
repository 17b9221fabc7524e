/*
 * Shows the entries of a style library in a list filtered by object type and turns clicks and
 * drags into changes to that library. Tab, list and button clicks arrive at one handler, which
 * tells the senders apart, changes the library, brings the rows into line and then refreshes the
 * button states. Rows hold plain pointers to entries owned elsewhere, by the shown set, the
 * imported style or, during a cut, the clipboard, so rows and the current selection must be let go
 * before an entry or its owner goes. The resize handler computes the layout, and painting reads
 * the resulting positions.
 */
#include "editors/resources/TmicroPage.h"

#include "controls/TQVbutton.h"
#include "controls/TfileButton.h"
#include "controls/TlistBox.h"
#include "controls/Ttabs.h"
#include "editors/TsymbolEditor.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiConst.h"
#include "styles/TmicroArray.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"

#include <algorithm>

namespace qv::r_resourceEdit {

namespace {

// Serves as a bit index into the 256-bit set of file types as well as a plain type number, so it
// must stay below 256.
constexpr int32_t kStyleFile = 104;
constexpr TColor kWhite = 0xFFFFFF;

// Scales a design size to the screen through os; with no os the size is used unscaled, its
// fraction cut off.
int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

std::string general(const std::string& text) {
    return word("general", text);
}

// The four entries every set starts with: the only ones the page never lists.
bool isDefault(const TmicroLibraryItem& e) {
    // True for uids 0, uidBand, 2 * uidBand and so on, the first uid of each band.
    return e.uid % uidBand == 0;
}

// Both lists share these handlers, so doDrawItem, doDragOver and doDragDrop have to compare the
// control they are given with listBox and importListBox to know which one is meant.
TlistBox* makeList(TmicroPage& page, int32_t rowHeight) {
    auto* l = new TlistBox(&page);
    l->setParent(&page);
    l->setMultiSelect(true);
    l->setExtendedSelect(true);
    l->setStyle(plat::ui::TListBoxStyle::lbOwnerDrawFixed);
    l->setItemHeight(rowHeight);
    l->onDrawItem = {&page, &TmicroPage::doDrawItem};
    l->onClick = {&page, &TmicroPage::doClick};
    l->dragMode = plat::ui::TDragMode::dmAutomatic;
    l->onDragOver = {&page, &TmicroPage::doDragOver};
    l->onDragDrop = {&page, &TmicroPage::doDragDrop};
    return l;
}

} // namespace

// The style set is kept as a plain pointer and may be null; library() then gives null and the page
// shows an empty list.
TmicroPage::TmicroPage(plat::ui::TComponent* aowner, TmicroStyle* style)
    : TQVcontrol(aowner), cutMa(std::make_unique<TmicroArray>()), ms(style) {
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    const plat::TNotifyEvent click{this, &TmicroPage::doClick};
    tabs = new Ttabs(this);
    tabs->setParent(this);
    // The number given with each tab is the object type: doClick copies the tab's id into obType,
    // and fillList compares it with each entry's obtype.
    tabs->add(general("polygon"), 6);
    tabs->add(general("line"), 2);
    tabs->add(general("point"), 1);
    tabs->add(general("text"), 20);
    tabs->onTab = click;
    listBox = makeList(*this, gp(40));
    const auto button = [this, &click](const std::string& caption) {
        auto* b = new Tbutton(this);
        b->setParent(this);
        b->setCaption(caption);
        b->onClick = click;
        return b;
    };
    addbut = button(word("styles", "Add style"));
    delBut = button(word("styles", "Delete"));
    upBut = button("");
    upBut->option = 5;
    upBut->setHint(word("styles", "Move style up"));
    downBut = button("");
    downBut->option = 6;
    downBut->setHint(word("styles", "Move style down"));
    cutBut = button(word("styles", "Cut"));
    copyBut = button(word("styles", "Copy"));
    pasteBut = button(word("styles", "Paste"));
    std::bitset<256> types;
    types.set(kStyleFile);
    importBut = new TopenFileButton(this, types, kStyleFile, "day2day");
    importBut->setParent(this);
    importBut->setCaption(word("styles", "Import or export styles"));
    importBut->onResult = click;
    importBut->onPreClick = {this, &TmicroPage::doPreClick};
    // Connected only now because doResize uses the tabs, the list and the buttons without null
    // checks, so they must all exist before a resize can reach it.
    onResize = {this, &TmicroPage::doResize};
    setBounds(0, 0, gp(700), gp(500));
    // Selected after onTab is connected, so that a tab event can reach doClick, which sets obType
    // and fills the list.
    tabs->setSel(tabs->getIDtab(6));
    UpdateButtons();
}

// Handlers are detached first so that teardown cannot call back into the page. The lists are
// emptied while the entries their rows point to still exist, and fImport, which owns the imported
// ones, goes last.
TmicroPage::~TmicroPage() {
    markDestroying();
    onResize = {};
    tabs->onTab = {};
    listBox->clear();
    if (importListBox)
        importListBox->clear();
    fImport.reset();
}

TmicroLibrary* TmicroPage::library() const {
    return ms ? ms->microLibrary.get() : nullptr;
}

// Gives null for a row out of range, so callers may pass an item index of -1, and also for a row
// whose object is not a library entry.
TmicroLibraryItem* TmicroPage::entryAt(const TlistBox& list, int32_t row) const {
    if (row < 0 || row >= list.count())
        return nullptr;
    return dynamic_cast<TmicroLibraryItem*>(list.items().objects(row));
}

// The array holds plain pointers to what cutOwned owns, so it is emptied before the owners destroy
// the entries.
void TmicroPage::clearCutMa() {
    cutMa->clear();
    cutOwned.clear();
}

// Raises onSelected for null too, which tells the listener that nothing is chosen any more.
void TmicroPage::select(TmicroLibraryItem* entry) {
    selected = entry;
    if (onSelected)
        onSelected(entry);
}

void TmicroPage::selectTab(int32_t type) {
    if (Ttab* t = tabs->getIDtab(type))
        tabs->setSel(t);
}

// Rebuilds the rows in library order. Because other types and the default entries are left out, a
// row number is not a library index; code that changes the library has to go through the entry.
void TmicroPage::fillList(int32_t type) {
    listBox->clear();
    // Rows of type 1 are taller, 60 against 40 before scaling, which also widens their preview,
    // since doDrawItem derives its width from the row height.
    listBox->setItemHeight(gp(type == 1 ? 60 : 40));
    TmicroLibrary* lib = library();
    if (!lib)
        return;
    for (int32_t i = 0; i < lib->getcount(); ++i) {
        TmicroLibraryItem* e = lib->getItem(i);
        if (e && e->obtype == type && !isDefault(*e))
            listBox->items().addObject(e->name, e);
    }
}

void TmicroPage::refreshImport() {
    if (!importListBox)
        return;
    importListBox->clear();
    if (!fImport || !fImport->microLibrary)
        return;
    TmicroLibrary& lib = *fImport->microLibrary;
    // One pass over the library per type groups the rows in the same order as the tabs, whatever
    // order the file has.
    for (int32_t type : {6, 2, 1, 20})
        for (int32_t i = 0; i < lib.getcount(); ++i) {
            TmicroLibraryItem* e = lib.getItem(i);
            if (e && e->obtype == type && !isDefault(*e))
                importListBox->items().addObject(e->name, e);
        }
}

// Must run after each change to the rows, the row selection, the clipboard or obType, since the
// enabled states are computed only here.
void TmicroPage::UpdateButtons() {
    const int32_t n = listBox->count();
    const int32_t sel = listBox->selCount();
    delBut->setEnabled(sel > 0);
    copyBut->setEnabled(sel > 0);
    cutBut->setEnabled(sel > 0);
    upBut->setEnabled(sel == 1 && !listBox->selected(0));
    downBut->setEnabled(sel == 1 && n > 0 && !listBox->selected(n - 1));
    // Checking the first entry is enough: cut and copy take their entries from listBox, which
    // shows a single type at a time. With polygons (6) on the clipboard, Paste is off while the
    // line tab (2) is open.
    const TmicroLibraryItem* first = cutMa->getItem(0);
    pasteBut->setEnabled(first && first->obtype == obType);
}

void TmicroPage::doPreClick(plat::TObject*) {
    importBut->customList.clear();
    // Offered only while a style file is open. The id 1 is what doClick looks for in fid to close
    // the import.
    if (fImport)
        importBut->customList.emplace_back(general("Clear"), 1);
}

// The list goes before the style because its rows point to that style's entries. The pointer is
// set to null since the rest of the page tests it to see whether an import is shown.
void TmicroPage::closeImport() {
    if (importListBox) {
        importListBox->clear();
        delete importListBox;
        importListBox = nullptr;
    }
    fImport.reset();
}

// The previous import is closed before the new file is read, so a failed read does not bring it
// back. On failure the new style and its list stay in place, and only the result tells the caller.
bool TmicroPage::openImport(const std::string& file) {
    closeImport();
    if (file.empty()) {
        doResize(this);
        return true;
    }
    fImport = std::make_unique<TmicroStyle>(file);
    const bool read = fImport->microLibrary && fImport->microLibrary->loadError.empty();
    if (!importListBox)
        importListBox = makeList(*this, gp(42));
    refreshImport();
    doResize(this);
    return read;
}

// A tab is recognised by its type, the other senders by their address. Branches that need a
// library are skipped without one, and the button states are refreshed in every case.
void TmicroPage::doClick(plat::TObject* sender) {
    TmicroLibrary* lib = library();
    if (auto* tab = dynamic_cast<Ttab*>(sender)) {
        obType = tab->id;
        fillList(obType);
        if (listBox->count() == 0) {
            select(nullptr);
        } else {
            listBox->clearSelection();
            listBox->setSelected(0, true);
            listBox->setItemIndex(0);
            select(entryAt(*listBox, 0));
        }
    } else if (sender == listBox) {
        select(entryAt(*listBox, listBox->itemIndex()));
    } else if (sender == addbut && lib) {
        // The entry is named before the refill so that its row shows the name. The row is then
        // looked up by object, because several entries may be called "unnamed".
        TmicroLibraryItem* e = lib->getItem(lib->add(obType));
        if (e) {
            e->name = general("unnamed");
            fillList(obType);
            const int32_t row = listBox->items().indexOfObject(e);
            listBox->clearSelection();
            if (row >= 0) {
                listBox->setSelected(row, true);
                listBox->setItemIndex(row);
            }
            select(e);
        }
    } else if ((sender == upBut || sender == downBut) && lib && listBox->selCount() == 1) {
        int32_t row = -1;
        for (int32_t i = 0; i < listBox->count(); ++i)
            if (listBox->selected(i))
                row = i;
        const int32_t other = sender == upBut ? row - 1 : row + 1;
        if (row >= 0 && other >= 0 && other < listBox->count()) {
            TmicroLibraryItem* a = entryAt(*listBox, row);
            TmicroLibraryItem* b = entryAt(*listBox, other);
            // The library positions are looked up from the entries: neighbouring rows 1 and 2 may
            // be entries 5 and 9 there, with other types between them. The two rows are then
            // swapped in place, and the selection follows the moved entry.
            lib->exchange(lib->IndexOf(a), lib->IndexOf(b));
            listBox->items().setString(row, b->name);
            listBox->items().setObject(row, b);
            listBox->items().setString(other, a->name);
            listBox->items().setObject(other, a);
            listBox->setSelected(row, false);
            listBox->setSelected(other, true);
            listBox->setItemIndex(other);
        }
    } else if (sender == delBut && lib) {
        // Runs from the bottom up because removing a row shifts those below it: with rows 1 and 3
        // selected, 3 goes first and 1 keeps its number. The row and the selected pointer are
        // dropped before the library deletes the entry.
        for (int32_t i = listBox->count() - 1; i >= 0; --i) {
            if (!listBox->selected(i))
                continue;
            TmicroLibraryItem* e = entryAt(*listBox, i);
            listBox->items().remove(i);
            if (e == selected)
                selected = nullptr;
            lib->Delete(e);
        }
        listBox->setItemIndex(-1);
        select(nullptr);
    } else if (sender == copyBut) {
        // Copies: the entries themselves may be deleted or cut before the paste.
        clearCutMa();
        for (int32_t i = 0; i < listBox->count(); ++i) {
            TmicroLibraryItem* e = listBox->selected(i) ? entryAt(*listBox, i) : nullptr;
            if (!e)
                continue;
            auto copy = std::make_unique<TmicroLibraryItem>();
            copy->assign(*e);
            // Gives the clipboard copy its source's uid, which the copies made in doDragDrop are
            // not given.
            copy->uid = e->uid;
            cutMa->add(copy.get());
            cutOwned.push_back(std::move(copy));
        }
        isCopy = true;
    } else if (sender == cutBut && lib) {
        // Emptying the clipboard destroys whatever an earlier cut left there unpasted.
        clearCutMa();
        for (int32_t i = 0; i < listBox->count(); ++i) {
            TmicroLibraryItem* e = listBox->selected(i) ? entryAt(*listBox, i) : nullptr;
            if (!e)
                continue;
            if (e == selected)
                selected = nullptr;
            // Ownership passes from the library to cutOwned. The rows stay until deleteSelected
            // after the loop, so the row numbers remain valid while it runs, and their pointers
            // still lead to living entries.
            std::unique_ptr<TmicroLibraryItem> taken = lib->remove(e);
            if (!taken)
                continue;
            cutMa->add(taken.get());
            cutOwned.push_back(std::move(taken));
        }
        isCopy = false;
        listBox->deleteSelected();
        select(nullptr);
    } else if (sender == pasteBut && lib && cutMa->getcount() > 0) {
        // The paste position comes from the first selected row, or the last row when none is
        // selected. In an empty list the row is -1, entryAt gives null and the library is passed
        // -1.
        int32_t row = -1;
        for (int32_t i = 0; i < listBox->count() && row < 0; ++i)
            if (listBox->selected(i))
                row = i;
        if (row < 0)
            row = listBox->count() - 1;
        const TmicroLibraryItem* target = entryAt(*listBox, row);
        const int32_t at = target ? lib->find(target->uid) : -1;
        lib->insert(at, *cutMa, isCopy);
        // The clipboard is emptied after the insert, so one cut or copy can be pasted once.
        clearCutMa();
        selectTab(obType);
    } else if (sender == importBut) {
        if (importBut->isCustom && importBut->fid == 1) {
            closeImport();
            doResize(this);
        } else if (!importBut->fname.empty()) {
            (void)openImport(importBut->fname);
        }
    }
    UpdateButtons();
}

void TmicroPage::doDragOver(plat::TObject* sender, plat::TObject* source, int32_t, int32_t,
                            plat::ui::TDragState, bool& accept) {
    // Accepts a drag only from one list to the other; a drag within the same list, or with no
    // import open, is refused.
    accept = importListBox && ((source == listBox && sender == importListBox) ||
                               (source == importListBox && sender == listBox));
}

void TmicroPage::doDragDrop(plat::TObject* sender, plat::TObject* source, int32_t, int32_t) {
    TmicroLibrary* lib = library();
    if (!lib || !importListBox || !fImport || !fImport->microLibrary)
        return;
    if (source == listBox && sender == importListBox) {
        TmicroLibrary& into = *fImport->microLibrary;
        for (int32_t i = 0; i < listBox->count(); ++i) {
            const TmicroLibraryItem* e = listBox->selected(i) ? entryAt(*listBox, i) : nullptr;
            if (!e)
                continue;
            if (TmicroLibraryItem* copy = into.getItem(into.add(e->obtype))) {
                copy->assign(*e);
                copy->changed = true;
            }
        }
        into.changed = true;
        refreshImport();
    } else if (source == importListBox && sender == listBox) {
        // The import list mixes types, so the tab to show afterwards depends on the count. With
        // the polygon tab (6) open, dropping a single line style switches to tab 2, while dropping
        // two styles stays on 6.
        int32_t copied = 0;
        int32_t type = obType;
        for (int32_t i = 0; i < importListBox->count(); ++i) {
            const TmicroLibraryItem* e =
                importListBox->selected(i) ? entryAt(*importListBox, i) : nullptr;
            if (!e)
                continue;
            if (TmicroLibraryItem* copy = lib->getItem(lib->add(e->obtype))) {
                copy->assign(*e);
                copy->changed = true;
                ++copied;
                type = e->obtype;
            }
        }
        lib->changed = lib->changed || copied > 0;
        selectTab(copied == 1 ? type : obType);
    }
    UpdateButtons();
    invalidate();
}

void TmicroPage::doDrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                            plat::ui::TOwnerDrawState state) {
    auto* lb = dynamic_cast<TlistBox*>(control);
    const TmicroLibraryItem* e = lb ? entryAt(*lb, index) : nullptr;
    if (!e)
        return;
    namespace gx = plat::gfx;
    gx::Canvas& c = lb->canvas();
    const bool sel = (state & plat::ui::odSelected) != 0;
    const int32_t h = rect.bottom - rect.top;
    // The preview is twice as wide as the row is high, so a row 40 high gets an area of 80 by 40.
    const TRect preview{rect.left, rect.top, rect.left + 2 * h, rect.bottom};
    c.brush().setStyle(gx::TBrushStyle::bsSolid);
    c.brush().setColor(kWhite);
    c.fillRect(preview);
    // An entry is drawn by the style it belongs to: the imported one for rows of the import list,
    // ms for the rest.
    TmicroStyle* drawer = lb == importListBox && fImport ? fImport.get() : ms;
    if (drawer)
        drawer->DrawPreview(c, preview, os ? os->getppmm() : 4.0, *e);
    c.brush().setStyle(gx::TBrushStyle::bsSolid);
    c.brush().setColor(sel ? (os ? os->selColour : gx::RGB(172, 200, 234)) : kWhite);
    // Only the text part takes the selection colour; the preview keeps its white ground so that
    // the style looks the same whether selected or not.
    c.fillRect({preview.right, rect.top, rect.right, rect.bottom});
    c.brush().setStyle(gx::TBrushStyle::bsClear);
    c.font().setName(os ? os->ffontname : std::string("Arial"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(sel ? kWhite : 0);
    c.textOut(preview.right + gp(4), rect.top + gp(4), e->name);
    if (!e->notes.empty()) {
        c.font().setSize(7);
        c.font().setColor(sel ? kWhite : 0x808080);
        if (fontman)
            (void)fontman->WordWrap(c, preview.right + gp(8), rect.top + gp(17),
                                    std::max(rect.right - preview.right - gp(12), 1), e->notes);
        else
            c.textOut(preview.right + gp(8), rect.top + gp(17), e->notes);
    }
}

void TmicroPage::paint() {
    namespace gx = plat::gfx;
    gx::Canvas& c = canvas();
    const int32_t listRight = listBox->left() + listBox->width();
    c.brush().setStyle(gx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    // Starts at the list's right edge, since the list's own rows are drawn through doDrawItem.
    c.fillRect({listRight, 0, width(), height()});
    c.brush().setStyle(gx::TBrushStyle::bsClear);
    c.pen().setColor(kWhite);
    c.rectangle(controlBox.left, controlBox.top, controlBox.right, controlBox.bottom);
    if (!fImport)
        return;
    c.font().setName(os ? os->ffontname : std::string("Arial"));
    c.font().setSize(11);
    c.font().setColor(gx::RGB(0, 0, 255));
    const std::string shown = "  " + fImport->fname;
    const int32_t right = width() - gp(4);
    // Right-aligned, but never starting left of the import button's right edge. Unscaled at width
    // 700, that edge is 616 and the text ends at 696: a name 60 wide starts at 636, one 200 wide
    // at 616 instead of 496.
    c.textOut(std::max(right - c.textWidth(shown), importBut->left() + importBut->width()),
              importBut->top(), shown);
    // A white double-headed arrow between the two lists, with "DRAG" in it.
    const int32_t cx = (listRight + importBut->left()) / 2;
    const int32_t cy = controlBox.bottom + gp(50);
    const TPoint arrow[7] = {{cx - 40, cy}, {cx - 25, cy - 10}, {cx + 25, cy - 10},
                             {cx + 40, cy}, {cx + 25, cy + 10}, {cx - 25, cy + 10},
                             {cx - 40, cy}};
    c.brush().setStyle(gx::TBrushStyle::bsSolid);
    c.brush().setColor(kWhite);
    c.pen().setColor(gx::RGB(160, 160, 160));
    c.polygon(arrow);
    std::string drag = general("Drag");
    // The unsigned char parameter matters: toupper is undefined for negative values, which plain
    // char can give for bytes above 127.
    std::transform(drag.begin(), drag.end(), drag.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    c.font().setSize(8);
    c.font().setColor(0);
    c.brush().setStyle(gx::TBrushStyle::bsClear);
    c.textOut(cx - c.textWidth(drag) / 2, cy - c.textHeight(drag) / 2, drag);
}

// The order counts, as each position builds on earlier ones: the list below the tabs, the buttons
// beside the list, controlBox around the buttons, the import button beside controlBox and the
// import list below that button. Unscaled, the buttons start at x 304, controlBox spans 302 to
// 396, and the import button starts at 436.
void TmicroPage::doResize(plat::TObject*) {
    tabs->setBounds(0, gp(20), gp(300), gp(20));
    const int32_t listTop = tabs->top() + tabs->height();
    listBox->setBounds(0, listTop, gp(300), std::max(height() - listTop, 1));
    const int32_t x = listBox->left() + listBox->width() + gp(4);
    const int32_t w = gp(90);
    int32_t y = gp(4) + listTop;
    addbut->setBounds(x, y, w, gp(20));
    y += gp(24);
    delBut->setBounds(x, y, w, gp(20));
    y += gp(24);
    upBut->setBounds(x, y, w / 2, gp(20));
    // Takes what the first half leaves, so an odd width is still filled: 91 splits into 45 and 46.
    downBut->setBounds(x + w / 2, y, w - w / 2, gp(20));
    y += gp(24);
    cutBut->setBounds(x, y, w, gp(20));
    y += gp(24);
    copyBut->setBounds(x, y, w, gp(20));
    y += gp(24);
    pasteBut->setBounds(x, y, w, gp(20));
    controlBox = {x - gp(2), listTop + gp(2), x + w + gp(2), y + gp(22)};
    importBut->setBounds(controlBox.right + gp(40), gp(4), gp(180), gp(20));
    if (importListBox) {
        const int32_t top = importBut->top() + importBut->height() + gp(24);
        importListBox->setBounds(importBut->left(), top, listBox->width(),
                                 std::max(height() - top, 1));
        importListBox->setVisible(true);
    }
    // Refills the rows for the open tab; there may be no selected tab yet while the page is being
    // set up.
    if (Ttab* t = tabs->selected())
        fillList(t->id);
    invalidate();
}

// Created on the first call and returned again by later ones. It takes the list's height and the
// whole width to its right, at least 1 pixel, which is also where the buttons stand.
TsymbolEditor* TmicroPage::geteditor() {
    if (!feditor) {
        feditor = new TsymbolEditor(this);
        feditor->setParent(this);
        const int32_t left = listBox->left() + listBox->width();
        feditor->setBounds(left, listBox->top(), std::max(width() - left, 1), listBox->height());
    }
    return feditor;
}

} // namespace qv::r_resourceEdit
