/*
 * Runs one editing session on a drawn object, from loading it to finishing, deleting or reverting
 * it. setGob starts the session: it takes a copy of the object, fills the section panels and
 * restarts a timer. The panels then report edits to doChange, doCaptionChange or doStyleChange,
 * which mark the session as changed and pass the news on through events. The object belongs to a
 * collection that may drop it between calls, so handlers ask liveGob before they touch it.
 * Painting the header also sets the two boxes that the mouse handlers test, and their result in
 * hit decides what finish does.
 */
#include "drawman/TgobEdit.h"

#include "controls/TQVbutton.h"
#include "controls/TmenuItem3.h"
#include "controls/TquickMenu.h"
#include "controls/TsideBar.h"
#include "data/TdataEntry.h"
#include "drawman/TCaptionEdit.h"
#include "drawman/TattributeEdit.h"
#include "drawman/TpointEdit.h"
#include "drawman/TtoolPick_p.h"
#include "editors/TgobStyleEditor2.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "navigation/TnavMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/sys/Clock.h"
#include "project/TstyleChoice.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "styles/TtextMan.h"
#include "view/TbackUpLive.h"
#include "view/TeditOps.h"
#include "view/TliveMan.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"

#include <algorithm>

namespace qv {

using plat::ui::TComponent;
using toolpick::gp;

namespace {

// These codes are also written to the "edit panel" setting by doOpenPanel and read back by setGob,
// so renumbering them would make a stored value open a different section.
constexpr int32_t kCaption = 1;
constexpr int32_t kDefaultStyle = 2;
constexpr int32_t kAttributes = 3;
constexpr int32_t kGeometry = 4;
constexpr int32_t kStyle = 5;

// A type other than the four named reads as "object", so the title and the finish button always
// have a word to show.
std::string typeName(int32_t type) {
    switch (type) {
    case obPoint:
        return word("styles", "point");
    case obLine:
        return word("styles", "line");
    case obPolygon:
        return word("styles", "polygon");
    case obText:
        return word("styles", "text");
    default:
        return word("styles", "object");
    }
}

} // namespace

// delBut and revBut stay hidden here, yet they are needed: doDelete and doRevert pass them as the
// sender of onDelete and onQuitEdit, which lets a handler tell a revert from a finish.
TgobEdit::TgobEdit(TComponent* aowner, TmicroStyle* ams)
    : TQVcontrol(aowner), original(std::make_unique<Tgob>()), fms(ams),
      root(std::make_unique<TmenuItem3>()) {
    auto button = [this](const std::string& caption) {
        auto* b = new Tbutton(this);
        b->setParent(this);
        b->setCaption(caption);
        b->onClick = {this, &TgobEdit::doClick};
        return b;
    };
    delBut = button(word("edit", "Delete"));
    finishBut = button(word("edit", "Finish"));
    revBut = button(word("edit", "Revert to original"));
    delBut->setVisible(false);
    revBut->setVisible(false);
    finishBut->colour = newColour;
    finishBut->hovercolour = newHoverColour;
    // doClick switches on the ids 1 to 6, while showMenu reaches the same entries by position 0 to
    // 5. Adding or reordering entries means changing both.
    root->add(word("general", "Move to top"), 1);
    root->add(word("general", "Move item up"), 2);
    root->add(word("general", "Move item down"), 3);
    root->add(word("general", "Move to bottom"), 4)->endOfGroup = true;
    root->add(word("general", "Delete this object"), 5);
    root->add(word("general", "Revert to original"), 6);
    onResize = {this, &TgobEdit::doResize};
    onMouseMove = {this, &TgobEdit::doMouseMove};
    onMouseUp = {this, &TgobEdit::doMouseUp};
    withBackground = true;
    colour = editColour;
    setVisible(false);
}

TgobEdit::~TgobEdit() {
    // The menu was built on root, which is destroyed with the other members after this body, so it
    // has to go first.
    closeMenu();
}

// Reaches the caption panel if it exists already; otherwise doNeedPanel hands over fToolMan when
// it makes the panel.
void TgobEdit::setToolMan(TtoolMan* value) {
    fToolMan = value;
    if (ce)
        ce->toolman = value;
}

void TgobEdit::setms(TmicroStyle* value) {
    fms = value;
    if (gse2)
        gse2->setms(value);
}

int32_t TgobEdit::styleOption() const {
    // With no style choice the option is 4, under which setHidden shows the default style section
    // instead of the style section. An option of 5 gives 4, while 2 stays 2.
    const int32_t o = styleChoice ? styleChoice->option : 4;
    return o == 0 || o == 5 ? 4 : o;
}

// Compares pointers only and never reads through g. The result is -1 when there is no collection,
// no object or no match.
int32_t TgobEdit::indexOf(const Tgob* g) const {
    if (!fcoll || !g)
        return -1;
    for (int32_t i = 0; i < fcoll->count(); ++i) {
        if (fcoll->getItem(i) == g)
            return i;
    }
    return -1;
}

Tgob* TgobEdit::liveGob() {
    // An object with no collection counts as gone. The panels are told before fgob is cleared,
    // because both calls need the old pointer to know which object to let go.
    if (fgob && !(fcoll && fcoll->stillHolds(fgob, heldDepartures))) {
        if (ce)
            ce->dropGob(fgob);
        if (gse2 && gse2->fgob == fgob)
            gse2->leaving();
        fgob = nullptr;
    }
    return fgob;
}

void TgobEdit::setHidden() {
    // Exactly one of the two style sections is shown, depending on whether the option is 4. The
    // side bar must already hold its sections, since the find results are used without a test.
    const bool own = styleOption() == 4;
    side->find(kDefaultStyle)->hidden = !own;
    side->find(kStyle)->hidden = own;
    side->find(kGeometry)->hidden = !fgob || fgob->obType() != obPoint;
}

// The first call builds the side bar; later calls reload the panels made so far. A null value is
// ignored and leaves the current object in place.
void TgobEdit::setGob(Tgob* value) {
    if (!value)
        return;
    // doChange does nothing while onChange is empty, so reports from panels being loaded below are
    // not taken for edits. The handler is put back once loading is over.
    const TNotifyEvent keep = onChange;
    onChange = {};
    // The earlier object is reached through liveGob so that its mark is cleared only if the
    // collection still holds it.
    if (Tgob* previous = liveGob(); previous && previous != value)
        previous->state = 0;
    fgob = value;
    fcoll = value->g;
    heldDepartures = fcoll ? fcoll->departures() : 0;
    // An object the edit tool has marked as being edited keeps its mark.
    if (fgob->state == 0)
        fgob->state = 4;
    // The collection keeps each object's index up to date; only an object found elsewhere than
    // its index says has the indexes renumbered, which walks the whole collection.
    if (fcoll && (fgob->index >= static_cast<uint32_t>(fcoll->count()) ||
                  fcoll->slot(static_cast<int32_t>(fgob->index)) != fgob)) {
        for (int32_t i = 0; i < fcoll->count(); ++i) {
            if (Tgob* g = fcoll->getItem(i))
                g->index = static_cast<uint32_t>(i);
        }
    }
    changed = false;
    // The copy and the backup position are taken together, so that doRevert can bring both back to
    // the same moment.
    original->assign(*fgob);
    backUpIndex = backUp ? backUp->position() : 0;
    indexChanged = false;
    const int32_t option = styleOption();
    if (side) {
        // The style chooser first: the caption section reads the style it chose.
        if (gse2)
            gse2->setgob(fgob);
        if (ce) {
            ce->isNew = isNew;
            ce->setMli(gse2 ? gse2->currentMli : nullptr);
            ce->init(fgob);
        }
        if (ae) {
            loadDataEntry();
            ae->setGob(fgob);
        }
        setHidden();
        if (ns)
            ns->setchoice(option);
        if (pe && fgob->obType() == obPoint)
            pe->setGob(fgob);
        side->refreshHeight();
        TsideItem* open = side->getSel();
        const int32_t code = open ? open->code : 0;
        // The section left open by the previous object may be hidden for this one, as when
        // geometry was open for a point and a line follows. The caption section is opened in its
        // place.
        if ((code == kDefaultStyle && option != 4) ||
            (code == kGeometry && fgob->obType() != obPoint))
            side->open(kCaption);
        else if (open && code != kDefaultStyle)
            side->setSel(open);
    } else {
        side = new TsideBar(this);
        side->setParent(this);
        side->boldBorder = 255;
        side->onNeedPanel = {this, &TgobEdit::doNeedPanel};
        const std::pair<int32_t, const char*> sections[] = {{kCaption, "caption"},
                                                            {kDefaultStyle, "default style"},
                                                            {kStyle, "style"},
                                                            {kAttributes, "attributes"},
                                                            {kGeometry, "geometry"}};
        for (const auto& [code, caption] : sections) {
            TsideItem* s = side->add(word("edit", caption), code);
            s->fcolour = 2641980;
            // The style chooser and the attributes take the room the other sections leave.
            if (code == kDefaultStyle || code == kAttributes)
                s->defaultHeight = 1;
        }
        setHidden();
        // The style chooser is made now, whether or not its section opens, because the caption
        // panel takes currentMli from it when it is made in turn.
        doNeedPanel(side->find(kDefaultStyle));
        doResize(this);
        // The stored value is a section code. Code 2 under an option other than 4 becomes 1, and a
        // code that is unknown or hidden, such as 4 for a line, falls back to the caption as well.
        int32_t first = r_base::settings().readInteger("preferences", "edit panel", 1);
        if (first == 2 && option != 4)
            first = 1;
        TsideItem* s = side->find(first);
        if (!s || s->hidden)
            s = side->find(kCaption);
        side->setSel(s);
        doOpenPanel(side->getSel());
        // Connected only after the first selection, which the direct call above has already
        // handled.
        side->onOpen = {this, &TgobEdit::doOpenPanel};
    }
    side->setVisible(true);
    // Restarted after the loading, so the waiting time in doChange runs from the moment the panels
    // are ready.
    startCnt = plat::tickCount();
    onChange = keep;
    if (isNew) {
        finishBut->setCaption(word("general", "Confirm") + " " + word("edit", "new") + " " +
                              typeName(fgob->obType()));
        finishBut->colour = newColour;
        finishBut->hovercolour = newHoverColour;
    } else {
        finishBut->setCaption(word("edit", "Finish edit"));
        finishBut->colour = oldColour;
        finishBut->hovercolour = oldHoverColour;
    }
    finishBut->invalidate();
    // A value of 1 left from the previous object would make the next mouse release or finish call
    // abandon this one before the pointer has moved.
    hit = 0;
    invalidate();
}

// Each panel is created once and kept in its field, so a repeated call only refreshes its links
// and contents. With no live object the panel is still made and attached, but the caption,
// attribute and geometry panels are not loaded.
void TgobEdit::doNeedPanel(plat::TObject* sender) {
    auto* s = dynamic_cast<TsideItem*>(sender);
    if (!s)
        return;
    // A section made now shows the object only while it is still the one being edited.
    liveGob();
    switch (s->code) {
    case kCaption:
        if (!ce)
            ce = new TCaptionEdit(this);
        ce->si1000 = s;
        ce->isNew = isNew;
        ce->toolman = fToolMan;
        ce->view = view;
        ce->ms = fms;
        ce->setMli(gse2 ? gse2->currentMli : nullptr);
        ce->onCaption = {this, &TgobEdit::doChange};
        ce->onChange = {this, &TgobEdit::doChange};
        if (fgob)
            ce->init(fgob);
        s->setPanel(ce);
        break;
    case kDefaultStyle: {
        if (!gse2)
            gse2 = new TgobStyleEditor2(this, fms);
        const int32_t type = fgob ? fgob->obType() : 0;
        gse2->setBounds(0, 0, gp(300), gp(type == obPoint ? 560 : type == obPolygon ? 440 : 340));
        if (fToolMan && fToolMan->liveMan)
            gse2->liveEditStyle = &fToolMan->liveMan->editStyle;
        gse2->onchange = {this, &TgobEdit::doStyleChange};
        gse2->setms(fms);
        gse2->setgob(fgob);
        s->setPanel(gse2);
        break;
    }
    case kAttributes:
        if (!ae)
            ae = new TattributeEdit(this);
        // The data entry belongs to the attribute panel. Until it is stored here loadDataEntry
        // returns at once, and it must be loaded before ae is given the object, the same order as
        // in setGob.
        fDataEntry = ae->dataEntry;
        ae->onChange = {this, &TgobEdit::doChange};
        fDataEntry->onCaptionChanged = {this, &TgobEdit::doCaptionChange};
        loadDataEntry();
        if (fgob)
            ae->setGob(fgob);
        s->setPanel(ae);
        break;
    case kGeometry:
        if (!pe)
            pe = new TpointEdit(this);
        pe->si796 = s;
        pe->onChange = {this, &TgobEdit::doChange};
        if (fgob && fgob->obType() == obPoint)
            pe->setGob(fgob);
        s->setPanel(pe);
        break;
    case kStyle:
        if (!ns)
            ns = new TnoStylePanel(this);
        ns->setchoice(styleOption());
        s->setPanel(ns);
        break;
    default:
        break;
    }
}

void TgobEdit::loadDataEntry() {
    if (!fDataEntry)
        return;
    fDataEntry->onWantStyleName = onNeedStyleName;
    // The style is read from a field only under options 2 and 3.
    const int32_t option = styleOption();
    // With fieldID 7, option 2 passes 7 and option 4 passes -99. The field options on the next
    // line go by address, so they must stay in this object while the data entry uses them.
    fDataEntry->fieldid = option == 2 || option == 3 ? fieldID : -99;
    fDataEntry->fieldOptions = &fieldOptions;
    fDataEntry->dataLink = dataLink;
}

void TgobEdit::doOpenPanel(plat::TObject* sender) {
    auto* s = dynamic_cast<TsideItem*>(sender);
    if (!s)
        return;
    // Remembers the section for the next editor that builds its side bar in setGob.
    r_base::settings().writeInteger("preferences", "edit panel", s->code);
    // The attributes are read again at each opening, since the object may have changed while
    // another section was open.
    if (s->code == kAttributes && ae && liveGob())
        ae->setGob(fgob);
}

// Besides restyling the button, this sets the flag that lets showMenu enable the revert entry. It
// stays set until the next setGob.
void TgobEdit::markChanged() {
    changed = true;
    finishBut->colour = newColour;
    finishBut->hovercolour = newHoverColour;
    finishBut->setCaption(word("edit", "Confirm changes and finish edit"));
    finishBut->invalidate();
}

void TgobEdit::doChange(plat::TObject* sender) {
    // A report 499 ms after setGob is dropped and one at 500 ms counts. An empty onChange also
    // stops everything here, including the change mark.
    if (!onChange || plat::ticksSince(startCnt) < 500 || !liveGob())
        return;
    markChanged();
    if (fToolMan && fToolMan->snapper)
        fToolMan->snapper->fullredrawNeeded = false;
    onChange.raise(this);
    if (sender && (sender == ce || sender == pe || sender == finishBut))
        onNeedRedrawlive.raise(this);
}

// Here the sender is the object itself rather than a control, so finishBut is passed on to make
// doChange request the live redraw.
void TgobEdit::doCaptionChange(plat::TObject* sender) {
    auto* g = dynamic_cast<Tgob*>(sender);
    if (ce && g)
        ce->init(g);
    doChange(finishBut);
}

// Unlike doChange this has no waiting time. onChange is only tested, as a sign that the editor is
// connected and not loading; the event raised is onStyleChange.
void TgobEdit::doStyleChange(plat::TObject*) {
    log("dostylechange 1");
    // A choice made once the object has gone reached nothing: no change to confirm.
    if (!liveGob())
        return;
    markChanged();
    if (!onChange)
        return;
    log("dostylechange 2");
    if (ce && gse2 && gse2->currentMli) {
        ce->setMli(gse2->currentMli);
        const int32_t h = gse2->currentMli->getvalue(1211);
        const int32_t v = gse2->currentMli->getvalue(1212);
        // The object takes the justification of the newly chosen style before init loads it into
        // the caption panel again.
        fgob->setHjustify(h);
        fgob->setVjustify(v);
        ce->init(fgob);
    }
    if (backUp)
        backUp->DelayedMinorSave("style change");
    log("dostylechange 3");
    onStyleChange.raise(this);
}

void TgobEdit::closeMenu() {
    if (qm) {
        TquickMenu* m = qm;
        // Cleared before the delete, because destroying the menu can lead back into notification
        // or closeMenu, and a second delete must not follow.
        qm = nullptr;
        delete m;
    }
}

void TgobEdit::notification(TComponent* component, plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    // Covers a menu destroyed by something other than closeMenu. A stale qm would be deleted again
    // later and would keep showMenu from opening a new menu.
    if (operation == plat::ui::TOperation::opRemove && component == qm)
        qm = nullptr;
}

void TgobEdit::doLeaveMenu(plat::TObject*) {
    closeMenu();
}

// Pending panel timers are dropped first, even if the object has gone, so that no late report
// arrives after the session ends. fgob is cleared only after onQuitEdit, so its handlers can still
// read the object.
void TgobEdit::doFinish() {
    Tgob* g = liveGob();
    if (ce)
        ce->discardTimer();
    if (pe)
        pe->discardTimer();
    // With the object gone there is nothing to write back, but the listeners must still learn that
    // editing has ended.
    if (!g) {
        onQuitEdit.raise(finishBut);
        return;
    }
    g->state = 0;
    if (g->obType() == obText && ce && ce->hBox && gse2 && gse2->currentMli &&
        (g->justifyFlags & 1) == 0 && gse2->currentMli->getvalue(7211) == 32) {
        // Read before setHjustify overwrites it, since checkTextJustify takes the old value along
        // with the updated object.
        const int32_t previous = g->fHjustify;
        g->setHjustify(32);
        if (fms && fms->textMan)
            fms->textMan->checkTextJustify(previous, *g);
    }
    if (gse2)
        gse2->leaving();
    onQuitEdit.raise(finishBut);
    fgob = nullptr;
}

void TgobEdit::doDelete() {
    // Whoever deletes the object reads fgob: a new object in a freed one's memory is not it.
    liveGob();
    // The panels let go before onDelete is raised, because its handler may free the object.
    if (gse2)
        gse2->leaving();
    if (ce)
        ce->discardTimer();
    onDelete.raise(delBut);
    fgob = nullptr;
}

// Restores the contents, announces the end of the edit, trims the backups and then starts a fresh
// session on the same object. That last step resets changed and takes a new copy.
void TgobEdit::doRevert() {
    Tgob* g = liveGob();
    if (!g)
        return;
    g->assign(*original);
    onQuitEdit.raise(revBut);
    // The store may have been cleared meanwhile: only a position it still holds is cut back to.
    if (backUp && backUpIndex <= backUp->count())
        backUp->clearToPosition(backUpIndex);
    onNeedRedrawlive.raise(this);
    // The events raised above may have removed the object, so g is used again only after this
    // check.
    if (liveGob())
        setGob(g);
}

void TgobEdit::doClick(plat::TObject* sender) {
    if (auto* mi = dynamic_cast<TmenuItem3*>(sender)) {
        // The menu entries live in root, not in the quick menu, so mi can still be read after the
        // menu is destroyed.
        closeMenu();
        Tgob* g = liveGob();
        if (!g || !fcoll)
            return;
        const int32_t i = indexOf(g);
        switch (mi->id) {
        case 1:
            fcoll->Bringtotop(i);
            break;
        case 2:
            fcoll->UpOne(i);
            break;
        case 3:
            fcoll->BackOne(i);
            break;
        case 4:
            fcoll->SendToBack(i);
            break;
        case 5:
            doDelete();
            return;
        case 6:
            doRevert();
            return;
        default:
            return;
        }
        doChange(this);
        // Set even if doChange ignored the move. From here until the next setGob the revert entry
        // is disabled.
        indexChanged = true;
        if (fToolMan)
            fToolMan->getEditOps().editIndex = static_cast<int32_t>(g->index);
        onNeedRedrawlive.raise(this);
        return;
    }
    if (sender == finishBut)
        doFinish();
    else if (sender == delBut)
        doDelete();
    else if (sender == revBut)
        doRevert();
}

// Over the cross, a new object is deleted and an existing one is reverted and then finished. Over
// the arrow nothing happens and the session goes on; anywhere else the edit is finished and kept.
void TgobEdit::finish() {
    if (!liveGob())
        return;
    if (hit == 1) {
        if (isNew) {
            doDelete();
            return;
        }
        // doRevert ends by setting the object up again if it is still held, so doFinish must
        // follow to clear its mark and close the session.
        doRevert();
        doFinish();
    } else if (hit != 2) {
        doFinish();
    }
}

void TgobEdit::doModifyGob(plat::TObject* sender) {
    auto* g = dynamic_cast<Tgob*>(sender);
    if (!g)
        return;
    if (g->obType() == obText && ce) {
        ce->UpdateGob(g);
    } else if (g->obType() == obPolygon && ae && g == liveGob()) {
        // The attribute section shows a polygon's area and perimeter.
        ae->setGob(g);
    }
}

void TgobEdit::showMenu() {
    Tgob* g = liveGob();
    // Called on every pointer move over the arrow, so the test of qm keeps a second menu from
    // opening over the first.
    if (!g || qm)
        return;
    const int32_t i = indexOf(g);
    // The top of the drawing order is the end of the collection. Of 5 objects, the one at index 4
    // cannot move up and the one at index 0 cannot move down.
    const bool last = fcoll && i == fcoll->count() - 1;
    root->getMi(0)->enabled = !last;
    root->getMi(1)->enabled = !last;
    root->getMi(2)->enabled = g->index != 0;
    root->getMi(3)->enabled = g->index != 0;
    root->getMi(4)->enabled = true;
    root->getMi(5)->enabled = changed && !indexChanged;
    try {
        const TPoint p = clientToScreen({width() - 2, menuBox.top});
        // Dialogs started from the menu open where it opened.
        if (navman) {
            navman->screenx = p.x;
            navman->screeny = p.y;
        }
        qm = new TquickMenu(this, root.get());
        qm->freeNotification(this);
        qm->onMenuClick = {this, &TgobEdit::doClick};
        qm->onMouseleave2 = {this, &TgobEdit::doLeaveMenu};
        qm->show(p.x, p.y);
    } catch (const std::exception&) {
        // Removes a menu that failed while being shown. If its constructor threw, qm is still null
        // and this does nothing.
        closeMenu();
    }
}

void TgobEdit::doMouseMove(plat::TObject*, plat::ui::TShiftState, int32_t x, int32_t y) {
    const TPoint p{x, y};
    // The boxes are those set by the last paint, and the result is kept for doMouseUp and finish.
    hit = closeBox.contains(p) ? 1 : menuBox.contains(p) ? 2 : 0;
    if (hit != 2)
        closeMenu();
    if (hit == 0) {
        setCursor(plat::ui::crDefault);
        setHint("");
        setShowHint(false);
    } else if (hit == 1) {
        setCursor(plat::ui::crHandPoint);
        setHint(isNew ? word("edit", "Delete new object") : word("edit", "Abandon any changes"));
        setShowHint(true);
    } else {
        showMenu();
    }
}

void TgobEdit::doMouseUp(plat::TObject*, plat::ui::TMouseButton, plat::ui::TShiftState, int32_t,
                         int32_t) {
    // Only the cross responds to a click; the arrow's menu opens as soon as the pointer is over
    // it.
    if (hit == 1)
        finish();
}

void TgobEdit::doResize(plat::TObject*) {
    // The button keeps any width above the minimum but is never narrower than it.
    finishBut->setBounds(gp(4), gp(14), std::max(finishBut->width(), gp(200)), gp(16));
    // The side bar starts below the header and stops one pixel short of the right edge, where
    // paint draws the grey line. The lower limit of 1 keeps its size positive in a very small
    // editor.
    if (side)
        side->setBounds(0, gp(32), std::max(width() - 1, 1), std::max(height() - gp(32), 1));
}

void TgobEdit::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.brush().setColor(editColour);
    c.fillRect({0, 0, width(), gp(32)});
    // If the object has gone, the title is drawn without a type name.
    Tgob* g = liveGob();
    const std::string title = toolpick::upper(word("edit", isNew ? "New" : "Edit") + " " +
                                              (g ? typeName(g->obType()) : std::string()) + " " +
                                              word("general", "properties"));
    toolpick::setFont(c, 8, true, plat::gfx::RGB(0, 0, 128));
    c.handle()->setTextCharacterExtra(1);
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    c.textOut(gp(4), 0, title);
    // The wider letter spacing is for the title only; left on, it would also apply to later text
    // on this canvas.
    c.handle()->setTextCharacterExtra(0);
    const int32_t w = width();
    // Measured from the right edge, so both boxes follow the width at each repaint. At a width of
    // 200 the cross spans 186 to 198 and the arrow 187 to 200, with the arrow lower down.
    closeBox = {w - 14, 2, w - 2, 14};
    c.pen().setColor(plat::gfx::RGB(255, 0, 0));
    c.moveTo(closeBox.left + 2, closeBox.top + 2);
    c.lineTo(closeBox.right - 2, closeBox.bottom - 2);
    c.moveTo(closeBox.right - 2, closeBox.top + 2);
    c.lineTo(closeBox.left + 2, closeBox.bottom - 2);
    menuBox = {w - 13, gp(18), w, gp(32)};
    c.font().setName("Arial");
    c.font().setSize(7);
    c.font().setColor(0);
    c.textOut(menuBox.left + 2, menuBox.top, "\xE2\x96\xBA");
    c.pen().setColor(plat::gfx::RGB(160, 160, 160));
    c.moveTo(w - 1, 0);
    c.lineTo(w - 1, height());
}

} // namespace qv
