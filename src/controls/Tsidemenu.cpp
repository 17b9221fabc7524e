/*
 * Stacks clickable rows into a menu and turns clicks on them, or on nodes of their submenus, into
 * one onClick event. A row passes its click to Tsidemenu::doClick through onMenuClick, and its
 * quick menu uses the same handler, so that method sorts senders by type. It leaves the result in
 * fid, ftopid, fsel, fvalue, fx and fy, which the onClick handler reads back. Hovering runs a
 * timer in the row that opens the quick menu or the value pop-out once the pointer rests. Values
 * changed in the pop-out return through the row's own doClick.
 */
#include "controls/Tsidemenu.h"

#include "bitmap/TosDraw.h"
#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/TpopUpMenu3.h"
#include "controls/TquickMenu.h"
#include "controls/TrecentLink.h"
#include "controls/TsideAutoPopOut.h"
#include "controls/TsideBar.h"
#include "controls/r_edit.h"
#include "controls/r_help.h"
#include "controls/r_sidePanel_p.h"
#include "foundation/SymbolIcons.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/Timer.h"

#include <algorithm>
#include <cmath>

namespace qv {

using namespace sidepanel;

namespace {
// TColor keeps red in the lowest byte and blue in the third, so 0x0000FF is red.
constexpr TColor kRed = 0x0000FF;
constexpr TColor kBlue = 0xFF0000;

} // namespace

// ==== Tsidemenu ====

Tsidemenu::Tsidemenu(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    onResize = {this, &Tsidemenu::doResize};
    onMenuOver = {this, &Tsidemenu::domenuOver};
}

Tsidemenu::~Tsidemenu() {
    markDestroying();
    onResize = {};
    clear();
}

void Tsidemenu::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    if (operation != plat::ui::TOperation::opRemove)
        return;
    a.erase(std::remove(a.begin(), a.end(), component), a.end());
    if (fselected == component)
        fselected = nullptr;
}

Tsidemenuitem* Tsidemenu::add(const std::string& caption, int32_t id) {
    auto* e = new Tsidemenuitem(this);
    e->setParent(this);
    e->sidemenu = this;
    e->setCaption(caption);
    e->id = id;
    e->menu->id = id;
    e->onMenuClick = {this, &Tsidemenu::doClick};
    // The handler is copied now; changing the menu's onMenuOver later does not reach rows that
    // already exist.
    e->onMenuOver = onMenuOver;
    a.push_back(e);
    doResize(this);
    return e;
}

Tsidemenuitem* Tsidemenu::addAtTop(const std::string& caption, int32_t id) {
    Tsidemenuitem* e = add(caption, id);
    // Appended, then turned to the front.
    std::rotate(a.begin(), a.end() - 1, a.end());
    // add has already laid out the rows with the new one at the bottom, so they must be stacked
    // again after the rotation.
    doResize(this);
    return e;
}

void Tsidemenu::clear() {
    std::vector<Tsidemenuitem*> entries;
    // The list is emptied before any row is deleted, because notification erases removed rows from
    // a and would otherwise change the vector during the loop.
    entries.swap(a);
    fselected = nullptr;
    for (Tsidemenuitem* e : entries)
        delete e;
    log("cleared");
}

Tsidemenuitem* Tsidemenu::getitem(int32_t index) const {
    return index >= 0 && index < getcount() ? a[static_cast<std::size_t>(index)] : nullptr;
}

Tsidemenuitem* Tsidemenu::find(int32_t id) const {
    for (Tsidemenuitem* e : a)
        if (e->id == id)
            return e;
    return nullptr;
}

// Acts like a click on the row: if the row is already selected or highlighted, it is closed
// instead of opened. Returns false when no row has the id.
bool Tsidemenu::forceclick(int32_t id) {
    Tsidemenuitem* e = find(id);
    if (!e)
        return false;
    doClick(e);
    return true;
}

void Tsidemenu::enable(int32_t id, bool value) {
    if (Tsidemenuitem* e = find(id))
        e->setEnabled(value);
}

// With duplicate ids the last matching row is highlighted, whereas find returns the first. An id
// of -1 matches nothing and so clears the highlight.
void Tsidemenu::highlight(int32_t id) {
    Tsidemenuitem* last = nullptr;
    for (Tsidemenuitem* e : a)
        if (id != -1 && e->id == id)
            last = e;
    setHigh(last);
}

void Tsidemenu::setHigh(Tsidemenuitem* entry) {
    for (Tsidemenuitem* e : a) {
        const bool on = e == entry;
        if (e->fhighlit != on) {
            e->fhighlit = on;
            e->invalidate();
        }
    }
}

void Tsidemenu::clearSel() {
    highlight(-1);
    setsel(nullptr);
}

void Tsidemenu::setsel(Tsidemenuitem* entry) {
    fselected = entry;
    for (Tsidemenuitem* e : a)
        e->setSel(e == entry);
}

Tsidemenuitem* Tsidemenu::getsel() const {
    if (!fselected)
        return nullptr;
    // Compares pointers without dereferencing, so a selection that is no longer in the list reads
    // as none.
    return std::find(a.begin(), a.end(), fselected) != a.end() ? fselected : nullptr;
}

int32_t Tsidemenu::naturalHeight() const {
    // Starts at 1 to leave room for the dotted line that paint draws on the bottom pixel row: rows
    // of 18, 18 and 40 give 77, with the line at y 76.
    int32_t h = 1;
    for (const Tsidemenuitem* e : a)
        h += e->fheight;
    return h;
}

void Tsidemenu::getScreenXY(const Tsidemenuitem* entry) {
    if (!entry)
        return;
    // Submenus open three pixels to the right of the menu, level with the top of the row. The
    // screen position stays in fx and fy for the onClick handler too.
    const TPoint p = clientToScreen({width() + 3, entry->top()});
    fx = p.x;
    fy = p.y;
}

// Climbs from a submenu node to its root and finds the row whose menu is that root; null when the
// tree belongs to no row here.
Tsidemenuitem* Tsidemenu::entryOfRoot(const TmenuItem3* node) const {
    const TmenuItem3* r = node;
    while (r && r->parent)
        r = r->parent;
    Tsidemenuitem* found = nullptr;
    for (Tsidemenuitem* e : a)
        if (e->menu.get() == r)
            found = e;
    return found;
}

// Handles three kinds of sender: a submenu node, a quick menu row and a row of this menu. For a
// node, fid is the node's id and ftopid the row's; for a row both are the row's id.
void Tsidemenu::doClick(plat::TObject* sender) {
    log(sender ? sender->ClassName() : std::string("NIL"));
    setproc("doClick");
    if (auto* node = dynamic_cast<TmenuItem3*>(sender)) {
        // A node bound to a switch just flips it; fid, fsel and the selection keep their values
        // and onClick is not fired.
        if (node->boolValue) {
            *node->boolValue = !isTrue(node->boolValue);
            setproc("");
            return;
        }
        fid = node->id;
        fvalue = node->hint;
        fsel = node;
        seterr("b");
        Tsidemenuitem* entry = entryOfRoot(node);
        ftopid = entry ? entry->id : 0;
        if (entry) {
            setsel(entry);
            if (entry->qm) {
                TquickMenu* m = entry->qm;
                // The pointer is cleared before the delete, so that a mouse-leave or removal
                // notice during it finds no quick menu to delete again.
                entry->qm = nullptr;
                delete m;
            }
            // The handler must not delete the row, which is still used below.
            if (entry->onPreClick)
                entry->onPreClick(entry);
            // Id 0 is the browse row made by rebuildFileMenu, and recent files carry id 1 with
            // their name as hint. After a successful pick fvalue is the chosen name and fid
            // becomes 1, so onClick sees the same result either way. Cancelling clears the
            // selection and fires nothing.
            if (!entry->fileGroup.empty() && fid == 0) {
                Tpick picker;
                const bool ok = entry->asSave ? picker.Save(entry->fileGroup, entry->fileType)
                                              : picker.Open(entry->fileGroup, entry->fileType);
                if (!ok) {
                    setsel(nullptr);
                    setproc("");
                    return;
                }
                fvalue = picker.getFname();
                fid = 1;
            }
            getScreenXY(entry);
        }
        setsel(nullptr);
        seterr("c");
        // The handler goes through os->delay with this menu as sender and reads the fields set
        // above; without os it is not called.
        if (onClick && os)
            os->delay(50, onClick, this);
        setproc("");
        return;
    }
    if (auto* qe = dynamic_cast<Tquickmenuitem*>(sender)) {
        if (qe->mi && qe->mi->boolValue) {
            *qe->mi->boolValue = !isTrue(qe->mi->boolValue);
            qe->invalidate();
        }
        setproc("");
        return;
    }
    auto* entry = dynamic_cast<Tsidemenuitem*>(sender);
    if (!entry || std::find(a.begin(), a.end(), entry) == a.end()) {
        setproc("");
        return;
    }
    // A second click on a selected or highlighted row closes it: both marks are cleared and
    // onClose fires in place of onClick.
    if (entry == getsel() || entry->fhighlit) {
        setsel(nullptr);
        entry->fhighlit = false;
        invalidate();
        entry->invalidate();
        if (onClose)
            onClose(entry);
        setproc("");
        return;
    }
    setsel(entry);
    // Runs before the submenu is counted, so the handler can still fill or empty entry->menu and
    // so decide whether a popup appears.
    if (entry->onPreClick)
        entry->onPreClick(entry);
    fid = entry->id;
    ftopid = entry->id;
    getScreenXY(entry);
    // Cleared so that a null fsel tells the onClick handler that the row itself was clicked, not a
    // node left from an earlier click.
    fsel = nullptr;
    fvalue.clear();
    if (entry->menu->getcount() == 0) {
        if (onClick)
            onClick(this);
    } else {
        TpopUpMenu3 pm(this);
        // A choice is reported through fsel while fid stays the row's id. Dismissing the popup
        // fires no onClick and leaves the row selected.
        if (pm.PopUp(fx, fy, *entry->menu)) {
            fsel = pm.fsel;
            if (onClick)
                onClick(this);
        }
    }
    setproc("");
}

void Tsidemenu::showHelp(const std::string& helpKey) {
    if (!sidebar)
        return;
    const std::string value = r_help::lookup(helpKey);
    if (value.empty())
        sidebar->setInfoText("", "");
    else
        sidebar->setInfoText(value);
}

// Shows help for whatever the pointer is over: nodes use their hint as the help key, rows their
// helpString. Null means the pointer has left and empties the text.
void Tsidemenu::domenuOver(plat::TObject* sender) {
    if (!sidebar)
        return;
    if (!sender)
        sidebar->setInfoText("", "");
    else if (auto* node = dynamic_cast<TmenuItem3*>(sender))
        showHelp(node->hint);
    else if (auto* e = dynamic_cast<Tsidemenuitem*>(sender))
        showHelp(e->helpString);
}

void Tsidemenu::doResize(plat::TObject* /*sender*/) {
    int32_t y = 0;
    for (Tsidemenuitem* e : a) {
        // fheight, not the control's current height, decides the stacking, so it must be up to
        // date before this runs.
        e->setBounds(0, y, width(), e->fheight);
        y += e->fheight;
    }
}

void Tsidemenu::paint() {
    TQVcontrol::paint();
    dottedLine(canvas(), 0, width(), height() - 1, 0x808080);
}

// ==== Tsidemenuitem ====

Tsidemenuitem::Tsidemenuitem(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), menu(std::make_unique<TmenuItem3>()) {
    // A quick second press is another click, not a double click.
    setControlStyle(controlStyle() & ~plat::ui::csDoubleClicks);
    fheight = gp(18);
    setHeight(fheight);
    setCursor(plat::ui::crHandPoint);
    menucolour = qv::menucolour;
    onMouseEnter = {this, &Tsidemenuitem::doMouseEnter};
    onMouseLeave = {this, &Tsidemenuitem::doMouseLeave};
    onMouseMove = {this, &Tsidemenuitem::doMouseMove};
    onClick = {this, &Tsidemenuitem::doClick};
    onResize = {this, &Tsidemenuitem::doResize};
}

Tsidemenuitem::~Tsidemenuitem() {
    markDestroying();
    seterr("tsidemenuitem timer z");
    onMouseEnter = {};
    onMouseLeave = {};
    onMouseMove = {};
    onClick = {};
    onResize = {};
    // The timer has no owner and calls back into this row, so it must go before the row does.
    stopTimer();
    if (qm) {
        TquickMenu* m = qm;
        qm = nullptr;
        delete m;
    }
    if (popOut) {
        TvaluePopOut* p = popOut;
        popOut = nullptr;
        delete p;
    }
    // The panel is detached, not deleted, so that it does not stay a child of a destroyed row.
    if (fpanel && fpanel->parent() == this)
        fpanel->setParent(nullptr);
}

void Tsidemenuitem::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    if (operation != plat::ui::TOperation::opRemove)
        return;
    if (component == qm) {
        qm = nullptr;
        // paint shades the row while qm is set, so losing the quick menu needs a repaint.
        if (!destroying())
            invalidate();
    }
    if (component == popOut)
        popOut = nullptr;
    if (component == fpanel)
        fpanel = nullptr;
}

void Tsidemenuitem::setCaption(const std::string& text) {
    fcaption = text;
    log("Tsidemenuitem caption: " + text);
    invalidate();
}

void Tsidemenuitem::setEnabled(bool value) {
    fenabled = value;
    if (!closing)
        invalidate();
}

void Tsidemenuitem::setSel(bool value) {
    if (fselected == value)
        return;
    fselected = value;
    invalidate();
}

// Puts a control below the caption strip, or removes it with null. The previous control returns to
// its owner's window, or to no parent if its owner is not one. With a strip of 18 and a panel 60
// high the row becomes 78, and restacking moves the rows below it.
void Tsidemenuitem::setPanel(plat::ui::TControl* control) {
    if (fpanel && fpanel != control) {
        fpanel->removeFreeNotification(this);
        if (auto* o = dynamic_cast<plat::ui::TWinControl*>(fpanel->owner()))
            fpanel->setParent(o);
        else
            fpanel->setParent(nullptr);
    }
    fpanel = control;
    if (control) {
        control->freeNotification(this);
        control->setParent(this);
        fheight = gp(18) + control->height();
    } else
        fheight = gp(18);
    setHeight(fheight);
    if (sidemenu)
        sidemenu->doResize(this);
}

// Does not restack the menu; rows below move at the next Tsidemenu::doResize.
void Tsidemenuitem::setheight(int32_t n) {
    fheight = n;
    setHeight(n);
}

// Creates the value editor once. min, max and decplaces are copied at that moment, so they must be
// set before the first setPercent or setValue call.
void Tsidemenuitem::makePopOut() {
    if (popOut)
        return;
    popOut = new TvaluePopOut(this);
    popOut->min = min;
    popOut->max = max;
    popOut->decplaces = decplaces;
    popOut->onChange = {this, &Tsidemenuitem::doClick};
}

void Tsidemenuitem::setPercent(int32_t n) {
    // fType records which kind of value the pop-out edits: 52 percent, 3 integer, 6 decimal, 1
    // text. doClick switches on the same codes to read the value back.
    fType = 52;
    makePopOut();
    fpercent = n;
    popOut->setValueP(n);
    invalidate();
}

void Tsidemenuitem::setValueI(int32_t n) {
    fType = 3;
    fValueI = n;
    leftText = std::to_string(n) + units;
    makePopOut();
    popOut->setValueI(n);
    invalidate();
}

void Tsidemenuitem::setValueD(double v) {
    fType = 6;
    fvalueD = v;
    leftText = (os ? os->DoubleToStr(decplaces, v) : std::to_string(v)) + units;
    makePopOut();
    popOut->setValueD(v);
    invalidate();
}

void Tsidemenuitem::setValueS(const std::string& text) {
    fType = 1;
    fvalueS = text;
    leftText = text;
    makePopOut();
    popOut->setValueS(text);
    invalidate();
}

// Decides three things together: whether hovering starts the timer, whether paint draws the arrow,
// and whether the caption leaves room for it.
bool Tsidemenuitem::hasChoices() const {
    return menu->getcount() > 0 || !fileGroup.empty() || static_cast<bool>(onPopulate) || popOut;
}

void Tsidemenuitem::stopTimer() {
    delete timer;
    timer = nullptr;
}

void Tsidemenuitem::doMouseEnter(plat::TObject* /*sender*/) {
    if (!fenabled)
        return;
    isOver = true;
    invalidate();
    if (!helpString.empty() && onMenuOver)
        onMenuOver(this);
    // An existing timer is kept, so repeated enter events cannot start a second one.
    if (!timer && hasChoices()) {
        x = y = lastx = lasty = 0;
        ticks = 0;
        timer = new plat::ui::TTimer(nullptr);
        timer->setInterval(100);
        timer->setOnTimer({this, &Tsidemenuitem::doTimer});
        seterr("timer Tsidemenuitem");
    }
}

// Rebuilt each time the quick menu opens, so the recent names are current. Tsidemenu::doClick
// depends on the ids used here: 0 to browse, 1 for a name held in hint.
void Tsidemenuitem::rebuildFileMenu() {
    menu->clear();
    TmenuItem3* b =
        menu->add((word("general", "browse for file")) + " (*." + Tos::getEXT(fileType) + ")", 0);
    b->bold = true;
    if (TrecentLink* r = r_recentLink::obtain()) {
        const std::vector<std::string>& names = r->getGroup(fileGroup);
        if (!names.empty())
            b->endOfGroup = true;
        for (const std::string& n : names) {
            TmenuItem3* mi = menu->add(n, 1);
            mi->hint = n;
        }
    }
}

void Tsidemenuitem::openQuickMenu() {
    if (qm)
        return;
    if (onPopulate) {
        log("onPopulate a " + fcaption + " " + std::to_string(id));
        {
            WaitCursor wait;
            onPopulate(this);
        }
        log("onPopulate b");
    }
    // This clears the menu first, so for a row with a file group the nodes added by onPopulate are
    // dropped.
    if (!fileGroup.empty())
        rebuildFileMenu();
    makeQuickMenu();
    qm->show();
}

void Tsidemenuitem::makeQuickMenu() {
    qm = new TquickMenu(this, menu.get());
    qm->menucolour = menucolour;
    qm->colour = fade(menucolour, kRed, 5);
    qm->smi = this;
    // The row's own handlers are passed on, so a chosen node arrives at them directly as the
    // sender.
    qm->onMenuClick = onMenuClick;
    qm->onMenuOver = onMenuOver;
}

void Tsidemenuitem::doTimer(plat::TObject* /*sender*/) {
    try {
        // Opens when the pointer has not moved between two ticks. The first tick just stores the
        // position, so nothing opens before the second; each movement in between postpones it by a
        // tick.
        if (ticks > 0 && x == lastx && y == lasty) {
            stopTimer();
            seterr("Tsidemenuitem timer c");
            if (popOut)
                ForceOpen();
            else
                openQuickMenu();
            seterr("Tsidemenuitem timer d");
        } else {
            lastx = x;
            lasty = y;
            ++ticks;
        }
    } catch (...) {
        seterr("Tsidemenuitem timer e");
        stopTimer();
    }
}

void Tsidemenuitem::doMouseLeave(plat::TObject* /*sender*/) {
    // Stopped before the enabled check, so a row disabled while the pointer was over it does not
    // open afterwards.
    stopTimer();
    if (!fenabled)
        return;
    isOver = false;
    const plat::ui::TControl* c = underPointer();
    const bool onQuick =
        dynamic_cast<const Tquickmenuitem*>(c) || dynamic_cast<const TquickMenu*>(c);
    // The quick menu survives when the pointer has moved onto it or one of its rows; anywhere else
    // it closes with the row.
    if (!onQuick && qm) {
        TquickMenu* m = qm;
        qm = nullptr;
        delete m;
    }
    if (!helpString.empty() && onMenuOver)
        onMenuOver(nullptr);
    invalidate();
}

void Tsidemenuitem::ForceOpen() {
    if (menu->getcount() > 0 || onPopulate) {
        if (onPopulate) {
            // Emptied first, so that repeated calls do not pile up the nodes that onPopulate adds.
            menu->clear();
            onPopulate(this);
        }
        if (!qm)
            makeQuickMenu();
        qm->show();
    }
    if (popOut && !popOut->visible()) {
        // On a percentage row the pop-out belongs to the arrow strip at the right edge; the rest
        // of the row is for clicking the bar.
        if (fType == 52 && x < width() - gp(16))
            return;
        plat::ui::TWinControl* mw = mainWindow();
        TPoint p = clientToScreen({width(), 0});
        // The pop-out is placed in the main window's client coordinates, overlapping the row's
        // right edge by one pixel.
        if (mw)
            p = mw->screenToClient(p);
        popOut->setBounds(p.x - 1, p.y, popOut->width(), popOut->height());
        popOut->ownerWindow = handle();
        popOut->smi = this;
        popOut->show();
    }
}

// Turns the value into an x position, the reverse of the calculation in doMouseMove. An empty
// range returns the left end, which avoids dividing by zero.
int32_t Tsidemenuitem::percentX() const {
    const int32_t bw = percentBox.right - percentBox.left;
    if (max == min)
        return percentBox.left + 4;
    return percentBox.left + 4 +
           static_cast<int32_t>(std::lround((fpercent - min) / (max - min) * (bw - 8)));
}

void Tsidemenuitem::doMouseMove(plat::TObject* /*sender*/, plat::ui::TShiftState /*shift*/,
                                int32_t ax, int32_t ay) {
    // Stored before the early return, because doTimer needs the position on rows without a
    // percentage too.
    x = ax;
    y = ay;
    if (fpercent < 0)
        return;
    hit = percentBox.contains({ax, ay}) ? 1 : 0;
    if (hit == 1) {
        const int32_t bw = percentBox.right - percentBox.left;
        // Four pixels at each end lie outside the scale, which makes both limits easy to hit. With
        // a box from 4 to 126 and a range of 0 to 100, x 65 gives 57 / 114, so 50; x 4 gives -4,
        // which the clamp raises to 0. min must not exceed max.
        const double f = bw > 8 ? static_cast<double>(ax - percentBox.left - 4) / (bw - 8) : 0;
        hitPercent = static_cast<int32_t>(std::lround(min + f * (max - min)));
        hitPercent = std::clamp(hitPercent, static_cast<int32_t>(std::lround(min)),
                                static_cast<int32_t>(std::lround(max)));
        setHint(std::to_string(hitPercent) + units);
        setShowHint(true);
    } else {
        setHint("");
        setShowHint(false);
    }
    // On percentage rows the arrow strip opens the pop-out at once, without the timer, and moving
    // back off it hides the pop-out.
    if (ax >= width() - gp(16))
        ForceOpen();
    else if (popOut && popOut->visible())
        popOut->hide();
}

void Tsidemenuitem::doClick(plat::TObject* sender) {
    // The pop-out reports a changed value here. It is copied into the row, the left text is
    // rebuilt and the change goes out as onMenuClick, like an ordinary click.
    if (popOut && sender == popOut) {
        switch (fType) {
        case 1:
            fvalueS = popOut->fValueS;
            leftText = fvalueS;
            break;
        case 3:
            fValueI = popOut->fvalueP;
            leftText = std::to_string(fValueI) + units;
            break;
        case 6:
            fvalueD = popOut->fvalueD;
            leftText = (os ? os->DoubleToStr(decplaces, fvalueD) : std::to_string(fvalueD)) + units;
            break;
        case 52:
            fpercent = popOut->fvalueP;
            if (onMenuClick) {
                invalidate();
                onMenuClick(this);
            }
            return;
        default:
            return;
        }
        invalidate();
        if (onMenuClick)
            onMenuClick(this);
        return;
    }
    if (!fenabled)
        return;
    // hit is set while the pointer is inside the percentage box, so the click takes the value last
    // shown in the hint.
    if (hit == 1) {
        fpercent = hitPercent;
        if (popOut)
            popOut->setValueP(fpercent);
        if (onMenuClick) {
            invalidate();
            onMenuClick(this);
        }
    } else if (asCheckBox) {
        checked = !checked;
        invalidate();
        if (onCheckBox && os)
            os->delay(50, onCheckBox, this);
    } else if (menu->getcount() == 0 || wantTopClick) {
        if (onMenuClick)
            onMenuClick(this);
    }
}

void Tsidemenuitem::doResize(plat::TObject* /*sender*/) {
    if (fpanel)
        fpanel->setBounds(0, gp(18), width(), fpanel->height());
    if (fpercent >= 0)
        invalidate();
}

void Tsidemenuitem::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    const int32_t w = width();
    const int32_t row = gp(18);
    TColor fc = fenabled ? fontColour : 0xBEBEBE;
    const plat::gfx::TFontStyles st = fenabled && bold ? plat::gfx::fsBold : 0;
    // Zero means no special colour, so black cannot be chosen as one.
    TColor back = specialcolour > 0 ? specialcolour : menucolour;
    if (!fenabled)
        back = specialDisabledColour > 0 ? specialDisabledColour : fade(back, 0, 2);
    const TColor pen = endOfGroup ? 0xC0C0C0 : fade(back, 0, 3);
    if (fenabled && (isOver || qm))
        back = fade(back, kRed, 5);
    fillRow(c, w, fheight, back, pen);
    if (startOfGroup)
        dottedLine(c, 0, w, 0, 0x808080);
    if (fselected || fhighlit) {
        c.brush().setColor(fhighlit ? 0x008000 : (os ? os->selColour : 0x800000));
        c.fillRect({1, 1, w - 1, fheight - 1});
        fc = 0xFFFFFF;
    }
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    setFont(c, uiFont(), uiSize(), st, fc);
    int32_t room = w - gp(12);
    if (hasChoices())
        room -= 13;
    std::string cap = fcaption.empty() ? "x" : fcaption;
    if (c.textWidth(cap) > room) {
        setHint(fcaption);
        setShowHint(true);
        cap = fitText(c, cap, room);
    } else if (fpercent < 0) {
        setHint("");
    }
    // Captions are right-aligned; a check box needs twice the margin for its symbol.
    const int32_t right = w - (asCheckBox ? gp(36) : gp(18));
    const int32_t th = c.textHeight("Xg");
    c.textOut(right - c.textWidth(cap), (row - th) / 2, cap);
    if (fpercent >= 0) {
        // doMouseMove and percentX work from this box, so it must be set before percentX is called
        // below, and hit testing relies on an earlier paint.
        percentBox = {gp(4), gp(4), gp(124) + 2, fheight - gp(4)};
        c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        c.brush().setColor(0xFFFFFF);
        c.pen().setColor(0x808080);
        c.rectangle(percentBox);
        const int32_t px = percentX();
        const TRect inner{percentBox.left + 1, percentBox.top + 1, percentBox.right - 1,
                          percentBox.bottom - 1};
        // The grey style shows a full gradient with a two-pixel marker at the value; the plain
        // style fills up to the value, and nothing at zero.
        if (asGrey) {
            hgradient(c, inner, 0x404040, fenabled ? 0xFFFFFF : 0xC0C0C0);
            if (fenabled) {
                c.brush().setColor(kRed);
                c.fillRect({px, inner.top, px + 2, inner.bottom});
            }
        } else if (fpercent > 0) {
            c.brush().setColor(fenabled ? 0xE6D2B4 : 0xBEBEBE);
            c.fillRect({inner.left, inner.top, std::min(px, inner.right), inner.bottom});
        }
        c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        setFont(c, uiFont(), sizeOf(6), plat::gfx::fsBold, fenabled ? kBlue : 0x808080);
        const std::string v = std::to_string(fpercent) + units;
        c.textOut((percentBox.left + percentBox.right - c.textWidth(v)) / 2,
                  (percentBox.top + percentBox.bottom - c.textHeight(v)) / 2, v);
    }
    if (asCheckBox) {
        setFont(c, namedFont("Wingdings"), sizeOf(12), 0,
                !fenabled ? 0xBEBEBE : (checked ? 0x008000 : 0x000080));
        const char32_t code = checked ? 0xFE : 0xFD;
        const std::string g = glyph(code);
        symbolTextOut(c, w - gp(12) - c.textWidth(g), (row - c.textHeight(g)) / 2, code);
    }
    if (!leftText.empty()) {
        setFont(c, uiFont(), uiSize(), st, fc);
        // Measured in the caption's font before switching to the left text's. The left text gets
        // what remains: a row 200 wide with a margin of 18 and a caption of 60 leaves 110.
        const int32_t capW = c.textWidth(fcaption);
        setFont(c, uiFont(), uiSize(), 0, fselected || fhighlit || !fenabled ? fc : kBlue);
        const std::string lt = fitText(c, leftText, w - gp(18) - capW - 12);
        c.textOut(4, (row - c.textHeight("Xg")) / 2, lt);
    }
    if (hasChoices()) {
        setFont(c, namedFont("Arial"), sizeOf(7), 0, fc);
        const std::string g = glyph(0x25BA);
        c.textOut(w - 13, (row - c.textHeight(g)) / 2, g);
    }
}

} // namespace qv
