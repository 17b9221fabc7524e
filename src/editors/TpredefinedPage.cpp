/*
 * Lists the styles of one object type from a style library, optionally filtered by a search box,
 * and turns a click into the chosen style. A new type or a filter change leads to refill, which
 * rebuilds the rows. setUid shows a choice made by the caller, and choose handles one made in the
 * list; both update fuid and fcurrent and repoint the live style. Rows, fcurrent and the live
 * style pointer refer to entries owned by the library, so they hold only as long as those entries
 * exist.
 */
#include "editors/TpredefinedPage.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TcheckBox.h"
#include "controls/TlistBox.h"
#include "editors/TmicroSearch.h"
#include "editors/r_styleEdit2_p.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Application.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"

#include <algorithm>

namespace qv {

using r_styleEdit2::gp;

int32_t TpredefinedPage::withBit(int32_t type) {
    switch (type) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 6:
        return 4;
    case 20:
        return 8;
    // A type without a filter switch gets 0, which makes getwith false and lets setWith leave the
    // other bits alone.
    default:
        return 0;
    }
}

TpredefinedPage::TpredefinedPage(plat::ui::TComponent* aowner, TmicroStyle* style)
    : TQVcontrol(aowner), ms(style), bm(std::make_unique<TcanvasBitmap>()) {
    listBox = new TlistBox(this);
    listBox->setParent(this);
    listBox->setItemHeight(gp(42));
    listBox->setVar(true);
    listBox->onClick = {this, &TpredefinedPage::doClick};
    listBox->onMouseDown2 = {this, &TpredefinedPage::doMouseDown2};
    listBox->onMeasureItem = {this, &TpredefinedPage::doMeasureItem};
    listBox->onDrawItem = {this, &TpredefinedPage::doDrawItem};
    search = new TmicroSearch(this);
    search->setParent(this);
    search->onchange = {this, &TpredefinedPage::doClick};
    fwith = r_base::settings().readInteger("settings", "with search", 0);
    onResize = {this, &TpredefinedPage::doResize};
    // Comes after fwith is read, because getwith decides whether the search box takes room at the
    // top.
    doResize(this);
}

TpredefinedPage::~TpredefinedPage() = default;

bool TpredefinedPage::getwith(int32_t type) const {
    const int32_t bit = withBit(type);
    // With fwith at 5, type 6 has bit 4 and is filtered, while type 2 has bit 2 and is not.
    return bit != 0 && (fwith & bit) != 0;
}

void TpredefinedPage::setWith(int32_t type, bool on) {
    const int32_t bit = withBit(type);
    fwith = on ? (fwith | bit) : (fwith & ~bit);
    r_base::settings().writeInteger("settings", "with search", fwith);
}

TmicroLibraryItem* TpredefinedPage::entryAt(int32_t index) const {
    // A list without a selection has item index -1, so callers can pass the index straight in and
    // get no entry.
    if (index < 0 || index >= listBox->count())
        return nullptr;
    return dynamic_cast<TmicroLibraryItem*>(listBox->items().objects(index));
}

TmicroLibraryItem* TpredefinedPage::selectedEntry() const {
    return entryAt(listBox->itemIndex());
}

void TpredefinedPage::setType(int32_t type) {
    // Cleared even when the type stays the same, so that a following setUid with the earlier id is
    // carried out and does not return early.
    fuid = 0;
    if (type == ftype)
        return;
    ftype = type;
    refill();
}

TmicroLibrary* TpredefinedPage::listed() const {
    if (set)
        return set;
    return ms ? ms->microLibrary.get() : nullptr;
}

void TpredefinedPage::refill() {
    supressDraw = true;
    listBox->items().beginUpdate();
    listBox->clear();
    TmicroLibrary* lib = listed();
    if (ftype != 0 && lib && lib->getcount() > 0) {
        const bool filtered = getwith(ftype);
        for (const auto& e : lib->a) {
            if (e->obtype != ftype || (filtered && !search->valid(*e)))
                continue;
            // Set before the row is added, so that doMeasureItem has an entry to measure if it is
            // asked for the height before the row's own entry can be found.
            lastMli = e.get();
            listBox->items().addObject(e->name, e.get());
        }
    }
    listBox->items().endUpdate();
    lastItemIndex = -1;
    supressDraw = false;
    // The deferred call reaches doClick as a TDelayedEvent, which redraws the list once the refill
    // is over.
    if (os)
        (void)os->delay(100, {this, &TpredefinedPage::doClick});
}

void TpredefinedPage::pointLiveStyle() {
    // Without a current entry the live display keeps the style it had.
    if (liveEditStyle && fcurrent)
        *liveEditStyle = &fcurrent->codes;
}

void TpredefinedPage::setUid(uint32_t uid) {
    // Id 0 is not skipped, because without a matching row it resolves to the default style of the
    // type and set listed at that moment.
    if (uid == fuid && uid != 0)
        return;
    fuid = uid;
    fcurrent = nullptr;
    int32_t row = -1;
    for (int32_t i = 0; i < listBox->count() && row < 0; ++i)
        if (const TmicroLibraryItem* e = entryAt(i); e && e->uid == uid)
            row = i;
    fcurrent = row >= 0                 ? entryAt(row)
               : listed() && ftype != 0 ? listed()->defaultStyle(ftype)
                                        : nullptr;
    pointLiveStyle();
    if (listBox->itemIndex() == row)
        return;
    listBox->setItemIndex(-1);
    if (row >= 0) {
        listBox->setItemIndex(row);
        const int32_t inView = listBox->itemsInView();
        // A row out of view is brought near the middle: row 50 with 10 rows in view gives a top
        // row of 50 - 6 = 44, while row 3 would give -3 and is held at 0.
        if (row < listBox->topIndex() || row >= listBox->topIndex() + inView)
            listBox->setTopIndex(std::max(0, row - (inView / 2 + 1)));
    }
    lastItemIndex = row;
    invalidate();
}

void TpredefinedPage::setGob(Tgob* gob) {
    fgob = gob;
    fcoll = gob ? gob->g : nullptr;
    // choose passes this count to stillHolds before it writes to the object.
    heldDepartures = fcoll ? fcoll->departures() : 0;
}

void TpredefinedPage::choose() {
    if (lastItemIndex >= 0)
        listBox->invalidate();
    TmicroLibraryItem* e = selectedEntry();
    if (!e)
        return;
    fcurrent = e;
    pointLiveStyle();
    // Clicking the chosen style again refreshes the live style but writes nothing and raises no
    // event.
    if (e->uid == fuid)
        return;
    fuid = e->uid;
    // A new object given a freed one's memory is not taken for it.
    if (fgob && fcoll && !fcoll->stillHolds(fgob, heldDepartures))
        fgob = nullptr;
    // An object dropped above is not written to, yet onchange still reports the choice.
    if (fgob)
        fgob->styleNumber = e->UserStyleNum;
    lastItemIndex = listBox->itemIndex();
    onchange.raise(this);
}

void TpredefinedPage::doClick(TObject* sender) {
    if (dynamic_cast<TDelayedEvent*>(sender)) {
        supressDraw = false;
        listBox->invalidate();
    } else if (auto* box = dynamic_cast<TcheckBox*>(sender)) {
        setWith(ftype, box->checked());
        // doResize reads ftype, so it runs before the type is zeroed. The zero then makes setType
        // see a different type and refill the list.
        doResize(this);
        const int32_t t = ftype;
        ftype = 0;
        setType(t);
    } else if (sender == search) {
        const int32_t t = ftype;
        ftype = 0;
        setType(t);
    } else if (sender == listBox) {
        choose();
    }
}

void TpredefinedPage::doMouseDown2(TObject* /*sender*/) {
    fmli = nullptr;
    if (!os || !os->isMouseButtonDown())
        return;
    TmicroLibraryItem* e = entryAt(listBox->itemAtPos({listBox->mousex, listBox->mousey}, true));
    // Only the chosen style may be dragged out of the list; no control takes the drop, so the
    // drag ends where it started.
    if (e && e->uid == fuid)
        fmli = e;
}

void TpredefinedPage::doMeasureItem(plat::ui::TWinControl* /*control*/, int32_t index,
                                    int32_t& height) {
    const TmicroLibraryItem* e = entryAt(index);
    // A result of 0 or less leaves the height as the list passed it in.
    if (const int32_t h = r_styleEdit2::rowHeight(*bm, ms, e ? e : lastMli); h > 0)
        height = h;
}

void TpredefinedPage::doDrawItem(plat::ui::TWinControl* /*control*/, int32_t index, TRect rect,
                                 plat::ui::TOwnerDrawState /*state*/) {
    const TmicroLibraryItem* e = entryAt(index);
    if (supressDraw || !ms || !e)
        return;
    r_styleEdit2::drawRow(*bm, *listBox, *ms, *e, index, rect, index == listBox->itemIndex(),
                          false);
}

void TpredefinedPage::doResize(TObject* /*sender*/) {
    const int32_t w = clientWidth();
    int32_t top = 0;
    if (getwith(ftype)) {
        search->setBounds(0, 0, w, search->height());
        search->setVisible(true);
        top = search->height();
    } else {
        search->setVisible(false);
    }
    // The list overhangs the page by 2 on the left and 1 on the right: at a width of 200 it spans
    // -2 to 201, which puts its side edges out of sight.
    listBox->setBounds(-2, top, w + 3, std::max(0, clientHeight() - top));
}

} // namespace qv
