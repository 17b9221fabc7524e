/*
 * Runs the selection panel: a side bar whose data, criteria and actions pages all work on the one
 * collection owned by the data page. Choosing a layer goes through doSetLayer, which empties the
 * old selection, rebinds the pages and passes the new collections on. Picks arrive in setmanual,
 * which either runs the layer's click command or fills the criteria page's manual list and
 * refreshes the selection from it. Record actions change the shared selection, and for moves and
 * deletions the object's own collection too, then go back through setmanual. validObjects guards
 * hide and the setlayer shortcut while no usable objects are bound.
 */
#include "navigation/TselPage2.h"

#include "controls/TsideBar.h"
#include "data/TmultiDataEntry.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "navigation/TactionPage.h"
#include "navigation/TgobSelectPage2.h"
#include "navigation/TselDataPage.h"
#include "navigation/r_navigate_p.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "project/TclickChoice.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Tlayers.h"
#include "project/TstyleChoice.h"
#include "view/TbackUpLive.h"
#include "view/TselectOps.h"

#include <algorithm>
#include <exception>

namespace qv {

using namespace r_navigate_detail;

TselPage2::TselPage2(plat::ui::TComponent* aowner, TQVini* toolsIni) : TQVcontrol(aowner) {
    withBackground = true;
    setBounds(0, 0, gp(290), gp(400));
    sidebar = new TsideBar(this);
    sidebar->setParent(this);
    const std::pair<int32_t, const char*> sections[] = {
        {secData, "Selected objects"}, {secCriteria, "Criteria"}, {secActions, "Actions"}};
    for (const auto& [code, caption] : sections) {
        TsideItem* s = sidebar->add(word("select", caption), code);
        s->onNeedSize = {this, &TselPage2::doNeedSize};
    }
    // The data page comes first because it owns the collection that the other two pages are given
    // below.
    dp = new TselDataPage(this);
    gsp = new TgobSelectPage2(this);
    ap = new TactionPage(this);
    ap->fg = dp->fg.get();
    ap->gsp = gsp;
    ap->onSelChange = {this, &TselPage2::doActionSelChange};
    gsp->ini = toolsIni;
    gsp->selpage = this;
    gsp->fg = dp->fg.get();
    dp->section = sidebar->find(secData);
    dp->section->setSubCaption(TselDataPage::countCaption(0));
    dp->onAction = {this, &TselPage2::doAction};
    dp->onSizeChange = {this, &TselPage2::doSizeChange};
    gsp->onSelChange = {this, &TselPage2::doSelChange};
    gsp->onSizeChange = {this, &TselPage2::doSizeChange};
    gsp->onChangeLayer = {this, &TselPage2::doChangeLayer};
    sidebar->find(secData)->setPanel(dp);
    sidebar->find(secCriteria)->setPanel(gsp);
    sidebar->find(secActions)->setPanel(ap);
    sidebar->onOpen = {this, &TselPage2::doOpen};
    onMouseMove = {this, &TselPage2::doMouseMove};
    onMouseDown = {this, &TselPage2::doMouseDown};
    onResize = {this, &TselPage2::doResize};
    copyEvents();
    // The setBounds call above ran before the side bar existed and the resize handler was
    // attached, so the first layout is done by hand.
    layoutBody();
    setVisible(false);
}

TselPage2::~TselPage2() {
    // The handlers are detached first, so that a resize or a section change during teardown cannot
    // call into a panel that is being taken apart.
    onResize = {};
    sidebar->onOpen = {};
}

int32_t TselPage2::titleHeight() const {
    // The close box in layoutBody uses the same 18 units, so the two have to change together.
    return gp(18);
}

// The pages receive copies of the owner's events, so an event the owner assigns later reaches them
// only when this runs again, as it does in doSetLayer. The data and criteria pages refresh through
// doPageRefresh, which also repaints the map page.
void TselPage2::copyEvents() {
    dp->onRefreshMap = {this, &TselPage2::doPageRefresh};
    dp->onRedrawLive = onRedrawLive;
    dp->onRedrawMap = onRedrawMap;
    gsp->onRefreshMap = {this, &TselPage2::doPageRefresh};
    // The owner tells the actions page's refresh from the panel's by its sender.
    ap->onRefreshMap = onRefreshMap;
    ap->onRedrawLive = onRedrawLive;
    ap->onEditAttributes = onEditAttributes;
}

// Hands the actions page plain pointers into the current layer. They go stale on a layer change,
// so doSetLayer calls this again, after dp->originalg has its final value.
void TselPage2::feedActions() {
    Tlayer* layer = queryLayer();
    ap->fg = dp->fg.get();
    ap->gsp = gsp;
    ap->query = dp->originalg;
    ap->live = fLive;
    Tlayer* livelayer = layers ? layers->livelayer : nullptr;
    ap->liveStyle = livelayer ? livelayer->styleChoice.get() : nullptr;
    ap->dataLink = layer ? layer->dataLink.get() : nullptr;
    ap->backups = backUp;
    ap->bul = fselectOps ? fselectOps->bul : nullptr;
    ap->setLive(layerId < 0);
}

void TselPage2::doActionSelChange(plat::TObject* /*sender*/) {
    // The action has already changed the shared collection, so only the display has to catch up.
    dp->update();
}

void TselPage2::setOps(TselectOps* ops) {
    fselectOps = ops;
    ap->bul = ops ? ops->bul : nullptr;
}

Tlayer* TselPage2::queryLayer() const {
    if (!layers)
        return nullptr;
    // A negative layerId stands for the live layer. The result can be null, so callers test it.
    return layerId >= 0 ? layers->getLayer(layerId) : layers->livelayer;
}

int32_t TselPage2::getOption() const {
    const Tlayer* l = queryLayer();
    // The answer -1, for no layer or no click choice, is not the same as option 0: doSetLayer
    // hides the panel for any value but 0, while setmanual runs a command only above 0.
    if (!l || !l->clickChoice)
        return -1;
    return static_cast<int32_t>(l->clickChoice->option);
}

TgobArray* TselPage2::getsel() const {
    return dp->fg.get();
}

bool TselPage2::showsSidebar() const {
    return sidebar->visible();
}

void TselPage2::setlayer(const std::string& value) {
    const std::string live = word("general", "live layer");
    const std::string wanted = value.empty() || value == "live" ? live : value;
    // Choosing the same layer again keeps the selection. After clearLayer the flag is false, so
    // the same name is then bound afresh.
    if (validObjects && wanted == gsp->layername)
        return;
    gsp->forgetObjects();
    gsp->layername = wanted;
    doSetLayer();
}

// Expects gsp->layername to hold the wanted name. The order matters: the old selection is emptied,
// dp->setlay finds the new collection, and only then are the criteria page, the hover callback,
// the actions page and the select tool given it.
void TselPage2::doSetLayer() {
    validObjects = true;
    copyEvents();
    gsp->fg = dp->fg.get();
    flayername = gsp->layername;
    // A name that is not in the list gives -1 and so falls back to the live layer, whose name then
    // replaces the unknown one.
    layerId = layers ? layers->indexOf(flayername) : -1;
    if (layerId < 0) {
        flayername = word("select", "live layer");
        gsp->layername = flayername;
    } else if (const Tlayer* l = layers->getLayer(layerId)) {
        flayername = l->name;
    }
    // Nothing picked on another layer stays selected on this one.
    gsp->fmanual->setlengthOfArray(0);
    dp->fg->setlengthOfArray(0);
    // The select tool's list is only let go of here, not emptied.
    fselG = nullptr;
    gsp->clear();
    Tlayer* layer = queryLayer();
    dp->setlay(layer);
    // setlay takes the collection from the layer's first file; a live layer without one uses fLive
    // instead.
    if (!dp->originalg && layerId < 0)
        dp->originalg = fLive;
    gsp->queryObjects = dp->originalg;
    gsp->live = fLive;
    gsp->layers = layers;
    // This clear runs with the new queryObjects, live and layers in place; the one above ran
    // before they were set.
    gsp->clear();
    gsp->update();
    dp->update();
    if (onHoverLayer)
        onHoverLayer(dp->originalg, layer);
    feedActions();
    // The live layer is tinted light blue with navy text, any other layer peach with maroon.
    if (layerId < 0) {
        sidebar->colour = plat::gfx::RGB(190, 220, 250);
        sidebar->fontcolour = plat::gfx::RGB(0, 0, 128);
    } else {
        sidebar->colour = plat::gfx::RGB(250, 220, 190);
        sidebar->fontcolour = plat::gfx::RGB(128, 0, 0);
    }
    sidebar->fontcolour2 = plat::gfx::RGB(64, 64, 64);
    sidebar->invalidate();
    if (fselectOps) {
        fselectOps->g = dp->originalg;
        fselectOps->isLive = layerId < 0;
    }
    invalidate();
    // Clicks on a layer with a click action run the action instead of selecting.
    if (getOption() != 0 && visible()) {
        // Reached only while the panel is showing, so onHide is not raised again for a panel
        // already hidden.
        setVisible(false);
        onHide.raise(this);
    }
}

void TselPage2::clearLayer() {
    // The project's objects go with it: nothing of the selection may refer to them.
    gsp->clear();
    gsp->forgetObjects();
    dp->fg->setlengthOfArray(0);
    // Setting no layer also stops a pending style redraw, which would otherwise fire after the
    // project has gone.
    dp->setlay(nullptr);
    dp->update();
    fselG = nullptr;
    layerId = -1;
    flayername.clear();
    // From here hide returns at once, and setlayer cannot take its shortcut for an unchanged name.
    validObjects = false;
    if (fselectOps)
        fselectOps->g = nullptr;
    if (onHoverLayer)
        onHoverLayer(nullptr, nullptr);
}

void TselPage2::resetStates(TgobArray* g) {
    // A null collection is accepted, since queryObjects may not be set.
    if (!g)
        return;
    // A lazy collection may fail while it is read: the reset stops there.
    try {
        for (int32_t i = 0; i < g->count(); ++i)
            if (Tgob* gob = g->getItem(i))
                gob->state = 0;
    } catch (const std::exception&) {
    }
}

void TselPage2::clearRequest() {
    // 2 is never produced by the mouse; it asks doClick for the clearing branch. 1 means the close
    // box and -1 nothing.
    hit = 2;
    doClick(this);
}

// Takes one of three paths. An empty list clears everything and opens the criteria section; a
// layer with a click option runs its command; otherwise the objects become the manual list and the
// data section opens. Null takes the last path with nothing to add.
void TselPage2::setmanual(TgobArray* objects) {
    fselG = objects;
    // The states go back to 0 in one pass: in the clear below, or in the refresh.
    if (objects && objects->count() == 0) {
        clearRequest();
        return;
    }
    try {
        if (gsp->layername.empty()) {
            log("setmanual a0");
            // A pick can arrive before any layer was chosen; the live layer is then bound first,
            // because the steps below need its objects.
            setlayer("live layer");
        }
        if (objects && getOption() > 0) {
            resetStates(gsp->queryObjects);
            Tlayer* layer = queryLayer();
            TclickChoice* cc = layer ? layer->clickChoice.get() : nullptr;
            Tgob* first = objects->getItem(0);
            // Only the first picked object decides the command. Without a command the click does
            // nothing more, and the objects are still not selected.
            const std::string command = cc && first ? cc->getCommand(*first) : std::string();
            if (!command.empty()) {
                setVisible(false);
                // While the command runs, hide does nothing and setlayer does not skip a layer of
                // the same name.
                validObjects = false;
                cc->execute(command);
                validObjects = true;
            }
            return;
        }
        dp->onRefreshMap = {this, &TselPage2::doPageRefresh};
        // recordAction passes the shared selection itself as objects, so its entries are copied
        // into the manual list before refreshSelection runs.
        gsp->fmanual->setlengthOfArray(0);
        if (objects)
            for (int32_t i = 0; i < objects->count(); ++i)
                if (Tgob* g = objects->getItem(i))
                    (void)gsp->fmanual->addKeeping(g);
        gsp->refreshSelection();
        // The mark comes after the refresh, which sets the states back to 0 and would wipe it.
        if (gsp->fmanual->count() > 0)
            if (Tgob* first = gsp->fmanual->slot(0))
                first->state = 4;
        selectDataPage();
    } catch (const std::exception& e) {
        log(std::string("setManual failed: ") + e.what());
    }
}

void TselPage2::selectDataPage() {
    // Rebinding goes through setlay, so it also drops a style redraw that is still waiting.
    dp->RefreshFields();
    sidebar->open(secData);
}

void TselPage2::selectActionPage() {
    sidebar->open(secActions);
}

void TselPage2::clearSelection() {
    try {
        gsp->clear();
        // Null rather than an empty list: an empty one would take the clearRequest path and open
        // the criteria section.
        setmanual(nullptr);
        selectDataPage();
    } catch (const std::exception& e) {
        log(std::string("TselPage2.clearselection failed: ") + e.what());
    }
}

void TselPage2::hide() {
    if (!validObjects)
        return;
    // Criteria and manual picks both have to be empty before refreshSelection, or the refresh
    // would select their objects again.
    gsp->clear();
    gsp->fmanual->setlengthOfArray(0);
    resetStates(gsp->queryObjects);
    gsp->refreshSelection();
    if (fselectOps)
        fselectOps->clearSelection();
    else if (fselG)
        fselG->setlengthOfArray(0);
    // The list stays with its owner and is only forgotten here.
    fselG = nullptr;
    dp->update();
    setVisible(false);
    onRefreshMap.raise(this);
    onHide.raise(this);
}

void TselPage2::setStatus(int32_t status) {
    // The status is remembered even while the panel is hidden, though nothing is shown or hidden
    // for it then.
    fstatus = status;
    if (!visible())
        return;
    bool side = true;
    if (status != 0) {
        if (onHoverObject)
            onHoverObject(nullptr);
    } else {
        // With status 0 the sections stay only if something is selected. Otherwise the cursor-over
        // panel takes their place and is told which object lies under the pointer, or null.
        side = getsel()->count() > 0;
        if (!side) {
            Tgob* found = nullptr;
            if (TgobArray* q = gsp->queryObjects; q && view) {
                double x = 0;
                double y = 0;
                view->worldXY(x, y, view->cursorx, view->cursory);
                // The search radius is 3 times mp(), so an mp() of 2 accepts objects within 6
                // world units. A negative slot means nothing was hit.
                const int32_t slot = q->hitOne(x, y, 3 * view->mp());
                found = slot >= 0 ? q->getItem(slot) : nullptr;
            }
            if (onHoverObject)
                onHoverObject(found);
        }
    }
    sidebar->setVisible(side);
    if (overpanel)
        overpanel->setVisible(!side);
}

// record is an index into the shared selection. Cases that break end with a live redraw; those
// that return, for a missing object, an impossible move or an unknown code, leave without one.
void TselPage2::recordAction(int32_t code, int32_t record) {
    TgobArray* sel = getsel();
    Tgob* g = sel->getItem(record);
    if (!g)
        return;
    TbackUpLive* undo = fselectOps ? fselectOps->bul : nullptr;
    switch (code) {
    case actDeselect:
        (void)sel->Delete(record);
        // Rebuilds the manual list from what is left. If that was the last object the list is
        // empty, so setmanual clears and opens the criteria section.
        setmanual(sel);
        break;
    case actGoto:
        // Zooms to the object; the selection stays as it is.
        gotoX1 = g->x1;
        gotoY1 = g->y1;
        gotoX2 = g->x2;
        gotoY2 = g->y2;
        // The event carries only its sender, so the four bounds must be stored before it is
        // raised.
        onGotoObject.raise(this);
        break;
    case actUp:
    case actDown: {
        // Up means a higher index: record 2 changes places with 3 for up and with 1 for down.
        const int32_t other = code == actUp ? record + 1 : record - 1;
        Tgob* h = sel->getItem(other);
        // Stops at either end of the selection, and also when the two objects belong to different
        // collections, since they could not change places in one.
        if (!h || !g->g || g->g != h->g)
            return;
        sel->Exchange(record, other);
        TgobArray* own = g->g;
        // The selection and the objects' own collection are both exchanged; changing only the
        // first would lose the new order at the next rebuild.
        own->Exchange(own->IndexOf(g), own->IndexOf(h));
        own->setChanged(true);
        if (undo)
            undo->save("move object");
        setmanual(sel);
        // Comes after setmanual has rebuilt the selection, so that the editor stays on the object
        // that was moved.
        dp->dataEntry->setRecord(other);
        break;
    }
    case actDelete: {
        // Read while the object still exists; g must not be used once its own collection has
        // dropped it.
        TgobArray* own = g->g;
        (void)sel->Delete(record);
        // The select tool's own list may hold the object: it is emptied before the object goes.
        if (fselectOps)
            fselectOps->clearSelection();
        fselG = nullptr;
        gsp->fmanual->setlengthOfArray(0);
        if (own) {
            const int32_t at = own->IndexOf(g);
            // The collection is marked as changed, and the undo step saved, only if the object was
            // really found there.
            if (at >= 0) {
                (void)own->Delete(at);
                own->setChanged(true);
                if (undo)
                    undo->save("delete object");
            }
        }
        setmanual(sel);
        break;
    }
    default:
        return;
    }
    onRedrawLive.raise(this);
}

void TselPage2::doAction(plat::TObject* sender) {
    auto* me = dynamic_cast<TmultiDataEntry*>(sender);
    // Any other sender falls back to the data page's editor, so an action always has a code and a
    // record.
    if (!me)
        me = dp->dataEntry;
    recordAction(me->action, me->frecord);
}

bool TselPage2::tableClosed(bool changed) {
    // Only a changed table on a file layer is written; the live layer answers false. The file is
    // the layer's first, the same one setlay takes its objects from.
    if (!changed || layerId < 0)
        return false;
    Tlayer* layer = queryLayer();
    TlayerFile* file = layer && layer->getcount() > 0 ? layer->getItem(0) : nullptr;
    return file && file->updatefile();
}

void TselPage2::doClick(plat::TObject* /*sender*/) {
    if (hit == 1) {
        hide();
    } else if (hit == 2) {
        // Reset at once, so that a later call does not clear again.
        hit = -1;
        gsp->fmanual->setlengthOfArray(0);
        dp->fg->setlengthOfArray(0);
        resetStates(gsp->queryObjects);
        dp->update();
        // Emptied as well, so that the select tool does not keep objects the panel no longer
        // shows.
        if (fselG)
            fselG->setlengthOfArray(0);
        sizeSection(secCriteria);
        sidebar->open(secCriteria);
    }
}

void TselPage2::sizeSection(int32_t code) {
    TsideItem* s = sidebar->find(code);
    if (!s)
        return;
    const int32_t natural = code == secData       ? dp->getNheight()
                            : code == secCriteria ? gsp->getNheight()
                                                  : ap->height();
    // The stored height includes the caption: a page of 120 under a caption of 24 gives 144.
    s->fheight = natural + s->capHt;
    s->maxheight = 0;
}

void TselPage2::doNeedSize(plat::TObject* sender) {
    auto* s = dynamic_cast<TsideItem*>(sender);
    if (!s)
        return;
    if (s->code == secData) {
        // The selected objects take their natural height within what the bar can spare.
        dp->roomHeight = std::max(sidebar->getMaxHeight(), 0);
        // The width is set first because update measures the editor for the new width and room;
        // only then is the final height taken. With 300 to spare, a natural height of 420 becomes
        // 300.
        dp->setBounds(0, 0, sidebar->width(), dp->height());
        dp->update();
        dp->setBounds(0, 0, sidebar->width(),
                      std::min(dp->getNheight(), std::max(sidebar->getMaxHeight(), 0)));
    }
    sizeSection(s->code);
}

void TselPage2::doOpen(plat::TObject* sender) {
    auto* s = dynamic_cast<TsideItem*>(sender);
    const bool data = s && s->code == secData;
    if (s && s->code == secActions) {
        // Copied again because the owner may have assigned the event after the last copyEvents.
        ap->onEditAttributes = onEditAttributes;
        ap->reenter();
    }
    // Highlights of the current selection belong to the data section, so opening another one turns
    // them off. The tool is updated only when that setting really changes.
    if (fselectOps && fselectOps->showCurrentSelection != data) {
        fselectOps->showCurrentSelection = data;
        fselectOps->UpdateSelection();
        // The highlights show for certain once the map view repaints.
        if (fMapPage)
            fMapPage->invalidate();
    }
}

void TselPage2::doSelChange(plat::TObject* /*sender*/) {
    dp->update();
    // Objects selected while the cursor-over panel stood in: the sections come back at once,
    // not only at the next move of the pointer.
    if (getsel()->count() > 0 && !sidebar->visible()) {
        sidebar->setVisible(true);
        if (overpanel)
            overpanel->setVisible(false);
    }
}

void TselPage2::doSizeChange(plat::TObject* sender) {
    // Any sender other than the criteria page counts as the data section.
    const int32_t code = sender == gsp ? secCriteria : secData;
    sizeSection(code);
    // A closed section only has its new height stored; the side bar is laid out again for an open
    // one.
    if (TsideItem* s = sidebar->find(code); s && s->open())
        sidebar->doChangeOpen(s);
}

void TselPage2::doChangeLayer(plat::TObject* /*sender*/) {
    // The new name is kept aside across forgetObjects and put back. setlayer would not do here:
    // gsp->layername already equals the choice, so its shortcut would return early.
    const std::string chosen = gsp->layername;
    gsp->forgetObjects();
    gsp->layername = chosen;
    doSetLayer();
}

void TselPage2::doPageRefresh(plat::TObject* /*sender*/) {
    onRefreshMap.raise(this);
    // The select tool draws its highlights when the map view paints: a selection changed here
    // rather than by a pick shows once the view repaints.
    if (fMapPage)
        fMapPage->invalidate();
}

void TselPage2::doMouseMove(plat::TObject* /*sender*/, plat::ui::TShiftState /*shift*/, int32_t x,
                            int32_t y) {
    // The right and bottom edges are outside the box: in a panel 290 wide with a box of 18, x from
    // 272 to 289 counts.
    const bool over =
        x >= closebox.left && x < closebox.right && y >= closebox.top && y < closebox.bottom;
    hit = over ? 1 : -1;
    sethand(over);
}

void TselPage2::doMouseDown(plat::TObject* sender, plat::ui::TMouseButton /*button*/,
                            plat::ui::TShiftState shift, int32_t x, int32_t y) {
    // hit is worked out again from the press itself, as the last move may have been somewhere
    // else.
    doMouseMove(sender, shift, x, y);
    if (hit == 1)
        doClick(this);
}

void TselPage2::layoutBody() {
    const int32_t top = titleHeight();
    // At least 1, so a panel lower than its title never gives the side bar a zero or negative
    // height.
    const int32_t h = std::max(height() - top, 1);
    sidebar->setBounds(0, top, width(), h);
    if (overpanel)
        overpanel->setBounds(0, top, width(), h);
    // Tied to the right edge, so it has to be set again whenever the width changes.
    closebox = {width() - gp(18), 0, width(), gp(18)};
}

void TselPage2::doResize(plat::TObject* /*sender*/) {
    layoutBody();
}

void TselPage2::paint() {
    // Derived from the side bar's colour on each paint, so the frame follows the tint chosen in
    // doSetLayer. It has to be set before the base class paints.
    colour = r_colour::FadeColour(sidebar->colour, plat::gfx::RGB(255, 255, 255), 45);
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.pen().setColor(sidebar->fontcolour);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.rectangle(0, 0, width(), height());
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    c.font().setColor(sidebar->fontcolour);
    const std::string label = plat::asciiUpper(word("select", "selection:"));
    // The label with 5 % more room between its letters, then the layer's name.
    const double extra = std::max(1.0, c.textWidth("M") * 0.05);
    // The position stays fractional and is rounded only for drawing, so the added spacing does not
    // drift. An M 30 wide adds 1.5 after each letter; narrow fonts get at least 1.
    double x = gp(4);
    for (char ch : label) {
        const std::string one(1, ch);
        c.textOut(plat::round32(x), gp(4), one);
        x += c.textWidth(one) + extra;
    }
    // The name starts 12 pixels plus the spaced label's width from the left edge.
    c.textOut(plat::round32(x) + gp(8), gp(4), flayername);
    // The close cross.
    const int32_t m = gp(5);
    // The two strokes keep a margin inside the box: with a box of 18 and a margin of 5 they run
    // from 5 to 13.
    c.moveTo(closebox.left + m, closebox.top + m);
    c.lineTo(closebox.right - m, closebox.bottom - m);
    c.moveTo(closebox.right - m, closebox.top + m);
    c.lineTo(closebox.left + m, closebox.bottom - m);
}

} // namespace qv
