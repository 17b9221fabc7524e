/*
 * Shows one object of a set, or the whole set at once, in an embedded TdataEntry, below a bar that
 * picks the record. The state shared by all methods is frecord: an index from 0, or -1 while all
 * are shown. setG() brings in a set; after that the bar's controls report to doClick(), which
 * pairs setRecord(), for marks, colours and the event, with loadRecord(), which fills the entry.
 * Up to 9 records are picked by buttons, more by a slider. paint() places the arrow whose menu
 * doMouseMove() opens, and a choice there leaves through onAction.
 */
#include "data/TmultiDataEntry.h"

#include "bitmap/TosDraw.h"
#include "controls/TQVbutton.h"
#include "controls/TmenuItem3.h"
#include "controls/TquickMenu.h"
#include "controls/TsliderLite.h"
#include "data/TdataEntry.h"
#include "data/TdataLinkLite.h"
#include "data/TdataOptions.h"
#include "foundation/ThitList.h"
#include "foundation/Thitrec.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "storage/Tcolumns.h"

#include <algorithm>

namespace qv {

namespace {

constexpr TColor kIdle = plat::gfx::RGB(220, 220, 220);
constexpr TColor kActive = plat::gfx::RGB(172, 200, 234);

TColor activeHover() {
    return r_colour::FadeColour(kActive, plat::gfx::RGB(255, 0, 0), 4);
}

} // namespace

TmultiDataEntry::TmultiDataEntry(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    activeColour = kActive;
    de = new TdataEntry(this);
    de->setParent(this);
    allBut = new Tbutton(this);
    allBut->setParent(this);
    allBut->setCaption(word("general", "All"));
    allBut->colour = kIdle;
    // The bar's controls share doClick(), which tells them apart by sender.
    allBut->onClick = {this, &TmultiDataEntry::doClick};
    for (std::size_t i = 0; i < recordButtons.size(); ++i) {
        auto* b = new Tbutton(this);
        b->setParent(this);
        b->setCaption(std::to_string(i + 1));
        // The tag holds the index from 0, the caption the number from 1; doClick() reads the tag.
        b->tag = static_cast<intptr_t>(i);
        b->colour = kIdle;
        b->setVisible(false);
        b->onClick = {this, &TmultiDataEntry::doClick};
        recordButtons[i] = b;
    }
    slider = new TsliderLite(this);
    slider->setParent(this);
    slider->backColour = plat::gfx::RGB(192, 192, 192);
    slider->setVisible(false);
    slider->onChange = {this, &TmultiDataEntry::doClick};
    root = std::make_unique<TmenuItem3>();
    // Assigned last, because the layout uses the entry, the buttons and the slider created above.
    onResize = {this, &TmultiDataEntry::doResize};
    onMouseMove = {this, &TmultiDataEntry::doMouseMove};
}

// Resize events are cut off first, so no layout runs during destruction. The menu is deleted here,
// while root, whose items it shows, still exists.
TmultiDataEntry::~TmultiDataEntry() {
    onResize = {};
    closeMenu();
}

void TmultiDataEntry::notification(plat::ui::TComponent* component,
                                   plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    // Should the menu be freed by something other than closeMenu(), the pointer is dropped and not
    // deleted a second time.
    if (operation == plat::ui::TOperation::opRemove && component == qm)
        qm = nullptr;
}

// The name selects the entry's option group; an empty one selects the live group.
void TmultiDataEntry::setFname(const std::string& afname) {
    fname = afname;
    de->setGroup(afname.empty() ? std::string(r_dataOptions::liveGroup) : afname);
}

// Looks in fg first, then in fhits, then at the single object. With fg set, an index out of range
// gives null at once; with fhits it falls through, so index 0 of an empty hit list gives fgob.
Tgob* TmultiDataEntry::objectAt(int32_t i) const {
    if (fg)
        return i >= 0 && i < fg->count() ? fg->getItem(i) : nullptr;
    if (fhits && i >= 0 && i < fhits->count())
        return TdataEntry::hitObject(fhits->getitem(i));
    return i == 0 ? fgob : nullptr;
}

// Stores the count and resets "All", but leaves frecord and the entry alone; the layout must run
// afterwards to show the right buttons.
void TmultiDataEntry::setRecords(int32_t n) {
    frecords = n;
    allBut->setCaption(word("general", "All") + " " + std::to_string(n));
    allBut->colour = kIdle;
    allBut->hovercolour = 0;
    invalidate();
}

// Counts the lines the entry needs and multiplies by its item height. With type and id on, a
// multi-line caption and 3 visible columns, that is 2 + 3 + 3 = 8 lines, or 144 at an item height
// of 18. Columns of a linked table are added on top.
int32_t TmultiDataEntry::getDataHeight(TgobArray* c) const {
    int32_t rows = 0;
    for (bool on :
         {de->withType, de->withId, de->withStyle, de->withStylename, de->withArea, de->withLength})
        rows += on ? 1 : 0;
    if (de->withCaption)
        rows += de->multiLineCaption ? 3 : 1;
    if (c && c->hasColumns())
        for (const Tcolumn* col : c->columns().a)
            rows += col->hidden ? 0 : 1;
    if (dataLink && dataLink->hasTable())
        for (const auto& column : dataLink->visibleColumns()) {
            (void)column;
            ++rows;
        }
    return rows * de->itemheight;
}

// Takes a set that the caller keeps alive, since only the pointer is stored. The count goes in
// before doResize(), which chooses between buttons and slider by it. If the entry already shows
// the first object, it is left as it is; otherwise record 0 is loaded.
void TmultiDataEntry::setG(TgobArray* objects) {
    fg = objects;
    fhits = nullptr;
    de->lastObType = 0;
    setRecords(fg ? fg->count() : 0);
    de->fnHeight = getDataHeight(fg);
    doResize(this);
    // Passed on at every call, so handlers assigned to the panel since the last set reach the
    // entry too.
    de->onChanged = onChanged;
    de->onExtChanged = onExtChanged;
    if (!fg || fg->count() == 0) {
        de->fg = nullptr;
        de->fhits = nullptr;
        de->setGob(nullptr);
        return;
    }
    if (fg->getItem(0) == de->fgob) {
        // The display stays; objects new to the set still take their marks.
        markStates();
        return;
    }
    de->dataLink = dataLink;
    // The entry's own set pointers are cleared before setGob(), so that it works on this one
    // object and not on a whole set.
    de->fg = nullptr;
    de->fhits = nullptr;
    de->setGob(fg->getItem(0));
    setRecord(0);
    de->doResize(this);
}

// Takes an index from 0, or -1 for all. It does not load the object; callers do that with
// loadRecord(). The marks are renewed before onRecord is raised, so a handler finds them up to
// date.
void TmultiDataEntry::setRecord(int32_t i) {
    frecord = i;
    if (frecords > 9)
        slider->setPos(i + 1);
    recordColours();
    markStates();
    onRecord.raise(this);
}

// A button placed again takes its face from the panel's colour, so every layout gives the record
// buttons and "All" their colours back after placing them.
void TmultiDataEntry::recordColours() {
    // Above 9 records the buttons are hidden and keep their old colours; "All" is coloured in
    // either case.
    if (frecords <= 9)
        for (std::size_t b = 0; b < recordButtons.size(); ++b) {
            Tbutton* but = recordButtons[b];
            const bool shown = static_cast<int32_t>(b) == frecord;
            but->colour = shown ? activeColour : kIdle;
            but->hovercolour = shown ? activeHover() : 0;
            but->invalidate();
        }
    allBut->colour = frecord == -1 ? kActive : kIdle;
    allBut->hovercolour = frecord == -1 ? activeHover() : 0;
    allBut->invalidate();
}

// The shown object gets state 4 and the others 3; with frecord -1 every object gets 3. Only
// objects in fg are marked, not those of a hit list.
void TmultiDataEntry::markStates() {
    if (fg)
        for (int32_t k = 0; k < fg->count(); ++k)
            if (Tgob* g = fg->getItem(k))
                g->state = k == frecord ? 4 : 3;
}

// The bar takes 24 above the entry, so an entry of 200 needs 224; without records a fixed 30 is
// used.
int32_t TmultiDataEntry::getNheight() const {
    return frecords == 0 ? 30 : 24 + de->getNheight();
}

// Takes the height before the width, the reverse of setBounds(). With the size unchanged it runs
// the layout directly and does not count on a resize event.
void TmultiDataEntry::setSize(int32_t aleft, int32_t atop, int32_t aheight, int32_t awidth) {
    if (aheight == height() && awidth == width())
        doResize(this);
    else
        setBounds(aleft, atop, awidth, aheight);
}

// Places the bar and the entry; also called directly by setG() and setSize(). The options button
// is created on the first run, so optBut is null until then.
void TmultiDataEntry::doResize(plat::TObject*) {
    try {
        withOptions = true;
        if (firstLayout) {
            firstLayout = false;
            optBut = new Tbutton(this);
            optBut->setParent(this);
            optBut->option = 23;
            optBut->setHint(word("general", "options"));
            optBut->setShowHint(true);
            optBut->extraMargin = -3;
            optBut->onClick = {this, &TmultiDataEntry::doClick};
        }
        int32_t x = 2;
        if (frecords < 2) {
            optBut->setBounds(2, 2, 22, 20);
            allBut->setVisible(false);
            for (Tbutton* b : recordButtons)
                b->setVisible(false);
            slider->setVisible(false);
        } else {
            optBut->setBounds(x, 2, 22, 20);
            x += 24;
            // The width is measured from "Show one" and then kept, so the bar does not shift when
            // setAllCaption() swaps the text. A text 60 wide gives a button of 70 from x 26, and
            // the records start at 96.
            butWid = static_cast<int16_t>(canvas().textWidth(word("data", "Show one")) + 10);
            allBut->autoSize = false;
            allBut->setBounds(x, 2, butWid, 20);
            allBut->setVisible(true);
            x += butWid;
            slider->rightMargin = 24;
            // In a panel 400 wide with x 96, the slider runs from 104 to 380. The lower limit of 1
            // keeps its width positive in a narrow panel.
            slider->setBounds(x + 8, 6, std::max(width() - x - 28, 1), 12);
            slider->min = 1;
            slider->max = frecords;
            for (std::size_t i = 0; i < recordButtons.size(); ++i) {
                Tbutton* b = recordButtons[i];
                b->setBounds(x, 2, b->width(), 20);
                // Buttons and slider share the same stretch of the bar, so the count shows one
                // kind only: buttons for 2 to 9 records, the slider from 10 on, and that only
                // while a single record is shown.
                b->setVisible(static_cast<int32_t>(i) < frecords && frecords < 10);
                x += b->width();
            }
            slider->setVisible(frecords > 9 && frecord >= 0);
            recordColours();
        }
        de->setSize(0, 24, std::max(height() - 24, 0), width());
        de->setVisible(true);
    } catch (const std::exception& e) {
        // A failed layout is logged and stays as far as it got; the exception does not reach the
        // event's caller.
        r_base::log(std::string("TmultiDataEntry layout: ") + e.what());
    }
}

// An index without an object passes null to the entry.
void TmultiDataEntry::loadRecord(int32_t i) {
    de->fg = nullptr;
    de->fhits = nullptr;
    de->setGob(objectAt(i));
}

void TmultiDataEntry::setAllCaption(bool showOne) {
    allBut->setCaption(showOne ? word("data", "Show one")
                               : word("general", "All") + " " + std::to_string(frecords));
    // Placed again with the fixed width after the text changes; the colours lost by that are
    // restored on the next line.
    allBut->setBounds(allBut->left(), allBut->top(), butWid, allBut->height());
    recordColours();
}

// The named controls are tested first, because "All" and the options button are Tbuttons too and
// would otherwise be taken for record buttons by the cast at the end.
void TmultiDataEntry::doClick(plat::TObject* sender) {
    if (sender == slider) {
        const int32_t i = slider->getPosi() - 1;
        setRecord(i);
        loadRecord(i);
    } else if (sender == allBut && frecord < 0) {
        // Going back from all to one returns to the slider's record, or to the first when buttons
        // are used.
        const int32_t i = frecords > 9 ? slider->getPosi() - 1 : 0;
        setRecord(i);
        loadRecord(i);
        setAllCaption(false);
        slider->setVisible(frecords > 9);
    } else if (sender == allBut) {
        setRecord(-1);
        slider->setVisible(false);
        // The entry receives the whole set before setGob(nullptr), so the set is in place when the
        // single object is taken away.
        de->fhits = fhits;
        de->fg = fg;
        de->setGob(nullptr);
        setAllCaption(true);
        invalidate();
    } else if (sender == optBut) {
        TdataOptions dialog(de, fg && fg->hasColumns() ? &fg->columns() : nullptr, fname,
                            de->fieldOptions);
        // Only result 1 fills the entry again and raises onSizeChanged; any other result leaves
        // everything as it was.
        if (dialog.execute(*optBut) == 1) {
            Tgob* first = fg && fg->count() > 0 ? fg->getItem(0) : objectAt(0);
            de->fg = nullptr;
            de->fhits = nullptr;
            de->setGob(first ? first : fgob);
            onSizeChanged.raise(this);
        }
    } else if (auto* b = dynamic_cast<Tbutton*>(sender)) {
        const auto i = static_cast<int32_t>(b->tag);
        // Coming from the view of all, "All" first gets its count back in place of "Show one".
        if (frecord < 0)
            setAllCaption(false);
        setRecord(i);
        loadRecord(i);
        invalidate();
    }
}

// Empty while all are shown or the index is out of range. For record 0 of 3 in a live set the
// entries are de-select, go to, up and delete: "up" leads to a higher index, so the last record
// lacks it and the first lacks "down".
std::vector<std::pair<int32_t, std::string>> TmultiDataEntry::menuEntries() const {
    std::vector<std::pair<int32_t, std::string>> out;
    if (frecord < 0 || frecord >= frecords)
        return out;
    const std::string n = std::to_string(frecord + 1);
    out.emplace_back(actDeselect, word("data", "de-select object") + " " + n);
    out.emplace_back(actGoto, word("data", "go to object") + " " + n);
    if (isLive) {
        const std::string move = word("data", "move object") + " " + n + " ";
        if (frecord < frecords - 1)
            out.emplace_back(actUp, move + word("general", "up"));
        if (frecord > 0)
            out.emplace_back(actDown, move + word("general", "down"));
        out.emplace_back(actDelete, word("data", "permanently delete object") + " " + n);
    }
    return out;
}

// Accepts only a code that menuEntries() offers at this moment, so actDown on the first record
// does nothing. `action` is set before onAction is raised, for the handler to read.
void TmultiDataEntry::choose(int32_t code) {
    for (const auto& [c, caption] : menuEntries())
        if (c == code) {
            action = code;
            closeMenu();
            onAction.raise(this);
            return;
        }
}

// Record 2 of 5 reads as 3 of 5, since the index starts at 0.
std::string TmultiDataEntry::recordText() const {
    if (frecord < 0)
        return word("general", "All") + " " + std::to_string(frecords);
    return std::to_string(frecord + 1) + " " + word("data", "of") + " " + std::to_string(frecords);
}

void TmultiDataEntry::closeMenu() {
    if (!qm)
        return;
    TquickMenu* m = qm;
    // Cleared before the delete, so that notification() and any event raised meanwhile find no
    // open menu.
    qm = nullptr;
    m->onMenuClick = {};
    m->onMouseleave2 = {};
    delete m;
}

// Opens the menu when the pointer enters the arrow's box and closes it when it leaves. The box
// comes from paint(), so before the first paint, or while all records are shown, it is empty and
// nothing opens.
void TmultiDataEntry::doMouseMove(plat::TObject*, plat::ui::TShiftState, int32_t x, int32_t y) {
    if (!menuBox.contains({x, y})) {
        closeMenu();
        sethand(false);
        return;
    }
    sethand(true);
    if (qm)
        return;
    const auto entries = menuEntries();
    if (entries.empty())
        return;
    // Built anew for each opening, so the texts carry the current record number. No menu is open
    // at this point, so none still uses the old items.
    root = std::make_unique<TmenuItem3>();
    for (const auto& [code, caption] : entries)
        root->add(caption, code);
    qm = new TquickMenu(this, root.get());
    // Makes notification() hear of the menu's end, whoever frees it.
    qm->freeNotification(this);
    qm->onMenuClick = {this, &TmultiDataEntry::doMenuClick};
    qm->onMouseleave2 = {this, &TmultiDataEntry::doLeaveMenu};
    const TPoint p = clientToScreen({menuBox.left, menuBox.bottom});
    qm->show(p.x, p.y);
}

void TmultiDataEntry::doMenuClick(plat::TObject* sender) {
    if (auto* item = dynamic_cast<TmenuItem3*>(sender))
        choose(item->id);
}

void TmultiDataEntry::doLeaveMenu(plat::TObject*) {
    closeMenu();
}

void TmultiDataEntry::paint() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(plat::gfx::RGB(192, 192, 192));
    c.fillRect({0, 0, width(), std::min(50, height())});
    // Emptied at every paint and handed to drawRightArrow() only when the arrow is drawn, so no
    // box is left from a record shown earlier.
    menuBox = {};
    // A single record gets the arrow only with withOptions, which the first layout sets.
    if ((frecords > 1 || (withOptions && frecords > 0)) && frecord >= 0) {
        c.font().setColor(plat::gfx::RGB(0, 0, 128));
        TosDraw::drawRightArrow(c, {0, 2, width(), 22}, false, menuBox);
    }
}

} // namespace qv
