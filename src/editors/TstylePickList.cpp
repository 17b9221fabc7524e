/*
 * Shows the entries of a style set as legend rows in a pop-up window and turns a click into a
 * modal result. setml is the centre of it: it reloads the list box from the set, finds the row of
 * fselected again and opens the way for search changes. The filter switch and the search box come
 * back to it with the stored ml, and doChangeHeight then fits the window to the new rows. The
 * picked entry is left in fselected, which the opener reads after the list closes with OK.
 */
#include "editors/TstylePickList.h"

#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "controls/TcheckBox.h"
#include "controls/TlistBox.h"
#include "editors/TmicroSearch.h"
#include "editors/r_styleEdit2_p.h"
#include "foundation/TQVini.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "platform/ui/WinControl.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"

#include <algorithm>

namespace qv {

namespace {

using r_styleEdit2::gp;

constexpr TColor kWhite = 0xFFFFFF;

// A configured colour of 0 counts as not set. Colours keep blue in the high byte, so the fallback
// 0x8B4513 is red 19, green 69, blue 139, a dark blue.
TColor selectionColour() {
    return os && os->selColour != 0 ? os->selColour : 0x8B4513;
}

} // namespace

TstylePickList::TstylePickList() : plat::ui::TForm(nullptr), bm(std::make_unique<TcanvasBitmap>()) {
    setVisible(false);
    setBorderStyle(plat::ui::TFormBorderStyle::bsNone);
    setFormStyle(plat::ui::TFormStyle::fsStayOnTop);
    setColor(dlgColour);
    capH = gp(20);
    setBounds(0, 0, gp(300), gp(300));
    listBox = new TlistBox(this);
    listBox->setParent(this);
    listBox->setItemHeight(gp(40));
    listBox->setVar(true);
    listBox->hideFocusRect = true;
    listBox->onClick = {this, &TstylePickList::doClick};
    listBox->onMeasureItem = {this, &TstylePickList::doMeasureItem};
    listBox->onDrawItem = {this, &TstylePickList::dodrawItem};
    search = new TmicroSearch(this);
    search->setParent(this);
    search->onchange = {this, &TstylePickList::doClick};
    filterBox = new TcheckBox(this);
    filterBox->setParent(this);
    filterBox->setColour(selectionColour());
    filterBox->fontcolour = kWhite;
    filterBox->selectedFontColour = kWhite;
    filterBox->setCaption(word("styles", "filtered"));
    filterBox->onClick = {this, &TstylePickList::doClick};
    // A missing key, or any text other than exactly "yes", leaves the filter off.
    withFilter = r_base::settings().readString("settings", "with search", "no") == "yes";
    filterBox->setchecked(withFilter);
    onMouseUp = {this, &TstylePickList::doMouseUp};
    // The handler is attached only now because doResize reaches all three child controls, which
    // did not exist when setBounds ran above. The direct call below makes up for that first
    // layout.
    onResize = {this, &TstylePickList::doResize};
    doResize(this);
}

TstylePickList::~TstylePickList() = default;

void TstylePickList::createParams(plat::ui::TCreateParams& params) const {
    plat::ui::TForm::createParams(params);
    // A tool window that stays on top and has no border is a pop-up the window manager never
    // sees, like the program's menus.
    params.exStyle |= plat::ui::WS_EX_TOOLWINDOW;
}

// An index outside the list, such as -1 for no selection, gives null, so callers pass itemIndex()
// without checking it first.
TmicroLibraryItem* TstylePickList::entryAt(int32_t index) const {
    if (index < 0 || index >= listBox->count())
        return nullptr;
    return dynamic_cast<TmicroLibraryItem*>(listBox->items().objects(index));
}

// Only notes the entry. Its row is looked up and selected by the next setml, so this has to be
// called before the list is filled.
void TstylePickList::setSel(TmicroLibraryItem* entry) {
    fselected = entry;
}

void TstylePickList::setObType(int32_t type) {
    if (type == fObType)
        return;
    fObType = type;
    if (ml)
        setml(ml);
}

// A null or empty set leaves the list empty. The search box supplies the name and the number
// limits only while the filter is on.
void TstylePickList::setml(TmicroLibrary* lib) {
    ml = lib;
    listBox->items().beginUpdate();
    listBox->clear();
    if (lib && lib->getcount() > 0) {
        plat::TStringList entries;
        if (withFilter)
            lib->loadList(fObType, search->name, entries, true, search->max, search->min);
        else
            // 0 to 9999 with no name puts the set's default entry first.
            lib->loadList(fObType, std::string(), entries, true, 9999, 0);
        for (int32_t i = 0; i < entries.count(); ++i) {
            // Set before the row is added, so that doMeasureItem has an entry to measure when the
            // row being added cannot be looked up yet.
            lastMli = dynamic_cast<TmicroLibraryItem*>(entries.objects(i));
            listBox->items().addObject(entries[i], lastMli);
        }
    }
    listBox->items().endUpdate();
    // The old choice is matched by uid and not by address, so it is found even when the set hands
    // out another object for the same entry.
    if (fselected)
        for (int32_t i = 0; i < listBox->count(); ++i)
            if (const TmicroLibraryItem* e = entryAt(i); e && e->uid == fselected->uid) {
                listBox->setItemIndex(i);
                break;
            }
    const int32_t index = listBox->itemIndex();
    // Puts the selected row in the middle: row 20 with 8 rows in view gives top row 16. Row 2
    // would give -2, which is held at 0.
    if (index >= 1)
        listBox->setTopIndex(std::max(0, index - listBox->itemsInView() / 2));
    supress = false;
}

// The 2 pixels are the frame that doResize leaves above and below the controls. With a caption of
// 20 and rows of 200 the result is 222, and doResize gives the list 222 - 21 - 1 = 200 again.
int32_t TstylePickList::getNheight() const {
    return listBox->getNheight() + capH + 2 + (withFilter ? search->height() : 0);
}

void TstylePickList::doChangeHeight() {
    int32_t h = getNheight();
    if (maxHeight > 0)
        h = std::min(h, maxHeight);
    // An unchanged height would bring no resize, yet the search box may just have been switched on
    // or off, so the controls are laid out by hand.
    if (h == height()) {
        doResize(this);
        return;
    }
    if (dropDown)
        setBounds(left(), top(), width(), h);
    else
        setBounds(left(), top() + height() - h, width(), h);
}

void TstylePickList::doClick(TObject* sender) {
    if (sender == filterBox) {
        withFilter = !withFilter;
        filterBox->setchecked(withFilter);
        r_base::settings().writestring("settings", "with search", withFilter ? "yes" : "no");
        // The entries follow the switch: the search's choice while filtering, all of them
        // when not.
        if (ml)
            setml(ml);
        doChangeHeight();
    } else if (sender == search) {
        // A search change that arrives before the first fill is swallowed once and also clears the
        // flag, so the next one refills the list.
        if (supress) {
            supress = false;
            listBox->invalidate();
            return;
        }
        setml(ml);
        doChangeHeight();
    } else if (sender == listBox) {
        if (TmicroLibraryItem* e = entryAt(listBox->itemIndex())) {
            // The entry is stored before the modal result is set, since the result is what ends
            // the list. A click that hits no entry leaves the list open.
            fselected = e;
            setModalResult(plat::ui::mrOk);
        }
    }
}

void TstylePickList::doMeasureItem(plat::ui::TWinControl* /*control*/, int32_t index,
                                   int32_t& height) {
    const TmicroLibraryItem* e = entryAt(index);
    if (!e)
        e = lastMli;
    // A row height of 0 or less is ignored, and the height passed in stays.
    if (const int32_t h = r_styleEdit2::rowHeight(*bm, e ? e->ms : nullptr, e); h > 0)
        height = h;
}

void TstylePickList::dodrawItem(plat::ui::TWinControl* /*control*/, int32_t index, TRect rect,
                                plat::ui::TOwnerDrawState state) {
    const TmicroLibraryItem* e = entryAt(index);
    if (!e || !e->ms)
        return;
    const bool selected = (state & plat::ui::odSelected) != 0;
    r_styleEdit2::drawRow(*bm, *listBox, *e->ms, *e, index, rect, selected, selected);
    if ((state & plat::ui::odFocused) != 0) {
        if (!listBox->hideFocusRect)
            TosDraw::dotBox(listBox->canvas(), 0, rect);
        else if (listBox->canvas().handle())
            // The platform inverts the focus rectangle after this: inverting it first cancels it.
            plat::ui::drawFocusRect(*listBox->canvas().handle(), rect);
    }
}

void TstylePickList::doResize(TObject* /*sender*/) {
    const int32_t w = clientWidth();
    const int32_t boxWidth = filterBox->getNwidth();
    // Lies in the caption bar and ends gp(24) before the right edge, which keeps it clear of the
    // close cross, a square of capH = gp(20).
    filterBox->setBounds(w - gp(24) - boxWidth, 3, boxWidth, gp(16));
    int32_t top = capH + 1;
    if (withFilter) {
        search->setBounds(1, top, std::max(0, w - 2), search->height());
        search->setVisible(true);
        top += search->height();
    } else {
        search->setVisible(false);
    }
    listBox->setBounds(1, top, std::max(0, w - 2), std::max(0, clientHeight() - top - 1));
    // A new height can push the selection out of view, so it is scrolled back to about the middle.
    const int32_t index = listBox->itemIndex();
    if (index >= 1)
        listBox->setTopIndex(std::max(0, index - listBox->itemsInView() / 2 - 1));
}

// Presses on the child controls go to those controls, so a release that arrives here was on the
// bare window. The cross needs no hit test of its own, and paint drops the rectangle it gets for
// it.
void TstylePickList::doMouseUp(TObject* /*sender*/, plat::ui::TMouseButton /*button*/,
                               plat::ui::TShiftState /*shift*/, int32_t /*x*/, int32_t /*y*/) {
    setModalResult(plat::ui::mrCancel);
}

void TstylePickList::paint() {
    plat::gfx::Canvas& c = canvas();
    const TRect r = clientRect();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.pen().setColor(0x808080);
    c.pen().setWidth(1);
    c.rectangle(r);
    const TColor bar = selectionColour();
    c.brush().setColor(bar);
    c.pen().setColor(bar);
    c.rectangle(TRect{0, 0, r.right, capH});
    c.font().setName(os && !os->fontname().empty() ? os->fontname() : "Arial");
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(kWhite);
    if (fontman) {
        // With a clear brush the text is drawn without a filled box behind it.
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        fontman->VCentredText(c, 4, capH / 2, word("style", "Pick style"));
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    }
    TRect hit;
    TosDraw::drawCloseCross(c, TRect{r.right - capH, 0, r.right, capH}, hit);
}

} // namespace qv
