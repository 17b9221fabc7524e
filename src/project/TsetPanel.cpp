/*
 * Shows the styles of the live layer as a list with one tab per object type, and lets the user
 * pick a style or drag it onto an object. The selected tab sets `obType`, and doPopulate fills the
 * list from the live set with rows that point at the set's own entries. A press on a row stores
 * the entry in `dragMli`, doDragOver looks for an object of the same type, and doDragDrop restyles
 * it and lets go. The option of the layer's style choice decides whether a drop changes the
 * object's style number or writes a field. Tool changes, redrawing and snapshots go through
 * callbacks, which are tested before they are called.
 */
#include "project/TsetPanel.h"

#include "bitmap/TcanvasBitmap.h"
#include "controls/TcheckBox.h"
#include "controls/TlistBox.h"
#include "controls/TsideBar.h"
#include "controls/Tsidemenu.h"
#include "controls/Ttabs.h"
#include "data/Tdata.h"
#include "data/TdataLinkLite.h"
#include "editors/TmicroSearch.h"
#include "editors/TstyleSetEdit.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiConst.h"
#include "platform/ui/Application.h"
#include "project/Tlayer.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"
#include "project/TstyleChoice.h"
#include "project/r_styleField.h"
#include "storage/Tcolumns.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroNum.h"
#include "styles/TmicroStyle.h"

#include <algorithm>

namespace qv {

using namespace plat::ui;

namespace {

// The notes column of the legend rows, in design pixels.
constexpr int32_t kNotesWidth = 110;

// Scales design pixels to the screen; without `os` the value is only rounded.
int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
// Measuring and drawing a row both set this font on the bitmap, so the measured height fits the
// text that is drawn later.
void interfaceFont(plat::gfx::Canvas& c) {
    c.font().setName(os && !os->fontname().empty() ? os->fontname() : "Arial");
    c.font().setSize(os ? os->fontsize() : 8);
}

} // namespace

TsetPanel::TsetPanel(TComponent* aowner, TQVini* toolsini)
    : TQVcontrol(aowner), toolsIni(toolsini), bm(std::make_unique<TcanvasBitmap>()) {
    // Without a tools file the panel makes and owns an empty one, so `toolsIni` can be read
    // everywhere without a null test, and currentUid then yields its defaults.
    if (!toolsIni) {
        ownIni = TQVini::createEmpty();
        toolsIni = ownIni.get();
    }
    withBackground = true;
    colour = 0xFFFFFF;
    buildMenu();
    tabs = new Ttabs(this);
    tabs->setParent(this);
    polyT = tabs->add(word("general", "polygon"), obPolygon);
    lineT = tabs->add(word("general", "line"), obLine);
    pointT = tabs->add(word("general", "point"), obPoint);
    textT = tabs->add(word("general", "text"), obText);
    tabs->onTab = {this, &TsetPanel::doClick};
    search = new TmicroSearch(this);
    search->setParent(this);
    search->onchange = {this, &TsetPanel::doClick};
    listBox = new TlistBox(this);
    listBox->setParent(this);
    listBox->setVar(true);
    listBox->hideFocusRect = true;
    listBox->onMeasureItem = {this, &TsetPanel::doMeasureItem};
    listBox->onDrawItem = {this, &TsetPanel::dodrawItem};
    listBox->onMouseDown = {this, &TsetPanel::doMouseDown};
    listBox->onMouseUp = {this, &TsetPanel::doMouseUp};
    listBox->dragMode = TDragMode::dmAutomatic;
    listBox->onDragOver = {this, &TsetPanel::doDragOver};
    listBox->onDragDrop = {this, &TsetPanel::doDragDrop};
    listBox->onEndDrag = {this, &TsetPanel::dragEnded};
    withsearch = r_base::settings().readString("settings", "with search", "no") == "yes";
    withBox = new TcheckBox(this);
    withBox->setParent(this);
    withBox->setColour(0xFFFFFF);
    withBox->setCaption(word("styles", "filter"));
    withBox->setchecked(withsearch);
    withBox->onClick = {this, &TsetPanel::doClick};
    // The default source of the live layer is the global project. It returns null without a
    // project or layers, so each user of `liveLayer` tests the result.
    liveLayer = []() -> Tlayer* {
        return project && project->layers ? project->layers->livelayer : nullptr;
    };
    onReenter = {this, &TsetPanel::doReenter};
    onResize = {this, &TsetPanel::doResize};
    tabs->setSel(polyT);
    // The size is set last because doResize uses the menu, tabs, search field, check box and list
    // without testing them for null.
    setBounds(0, 0, gp(290), gp(300));
}

TsetPanel::~TsetPanel() {
    // The editors belong to their host; the panel lets go of those it opened.
    delete leaving_;
    // `sse` and `leaving_` can be the same editor, which must be deleted only once.
    if (sse != leaving_)
        delete sse;
    delete ownProjectEditor;
}

TstyleChoice* TsetPanel::styleChoice() const {
    Tlayer* live = liveLayer ? liveLayer() : nullptr;
    return live ? live->styleChoice.get() : nullptr;
}

// Without a live layer or style choice this gives 4, the use of each object's own number. A result
// of 1, 2 or 3 therefore implies that styleChoice() is not null, and optionText relies on that.
int32_t TsetPanel::option() const {
    const TstyleChoice* sc = styleChoice();
    return sc ? sc->option : 4;
}

const char* TsetPanel::uidKey(int32_t obtype) {
    switch (obtype) {
    case obPoint:
        return "point uid";
    case obLine:
        return "line uid";
    case obPolygon:
        return "polygon uid";
    case obText:
        return "text uid";
    default:
        return "";
    }
}

uint32_t TsetPanel::currentUid(int32_t obtype) const {
    return toolsIni->readCardinal("options", uidKey(obtype), r_styleField::defaultUid(obtype));
}

// Null covers an index outside the list, including the -1 for no row, as well as a row whose
// object is not a style entry.
TmicroLibraryItem* TsetPanel::entryAt(int32_t index) const {
    if (index < 0 || index >= listBox->count())
        return nullptr;
    return dynamic_cast<TmicroLibraryItem*>(listBox->items().objects(index));
}

void TsetPanel::doReenter(plat::TObject*) {
    // The menu is brought up to date before the layout, because doResize places everything below
    // it from the menu's height.
    updateMenu();
    doPopulate(listBox);
    doResize(this);
}

void TsetPanel::doPopulate(plat::TObject* sender) {
    // A side menu item asks for its submenu; apart from that only the list itself is filled, and
    // other senders are ignored.
    if (auto* entry = dynamic_cast<Tsidemenuitem*>(sender)) {
        populateMenu(*entry);
        return;
    }
    if (sender != listBox)
        return;
    if (const Ttab* sel = tabs->selected())
        obType = sel->id;
    const uint32_t uid = currentUid(obType);
    listBox->items().beginUpdate();
    listBox->clear();
    TstyleChoice* sc = styleChoice();
    set = liveSet();
    // A set without drawing styles of its own, or no set at all, falls back to the system's.
    ms = set && set->ms ? set->ms : r_microStyle::sysMs;
    int32_t selectedRow = -1;
    // With one style for all objects there is nothing to choose: the list shows that single entry,
    // disabled and unselected, and the filter box disappears.
    if (sc && sc->option == 1) {
        TmicroLibraryItem* e = sc->OneStyle(obType);
        r_base::log(std::string("doPopulate ") + (e ? "yes" : "no"));
        r_base::log("doPopulate " + (e ? e->name : std::string()));
        if (e) {
            lastMli = e;
            listBox->items().addObject(e->name, e);
        }
        withBox->setVisible(false);
        listBox->setEnabled(false);
    } else {
        withBox->setVisible(true);
        listBox->setEnabled(true);
        if (set)
            for (const auto& e : set->a) {
                if (e->obtype != obType || (withsearch && !search->valid(*e)))
                    continue;
                // Must be set before the row is added, since doMeasureItem falls back to it when
                // the row's entry can't be fetched yet.
                lastMli = e.get();
                listBox->items().addObject(e->name, e.get());
                // The row is counted in the list, not in the set, because skipped entries shift
                // it: if the set's fifth entry is the second one accepted, its row is 1. The first
                // match wins.
                if (e->uid == uid && selectedRow < 0)
                    selectedRow = listBox->count() - 1;
            }
    }
    listBox->items().endUpdate();
    listBox->setItemIndex(selectedRow);
    listBox->invalidate();
}

// Switches the palette to the tool that fits the shown object type. Tool 12 is left alone, and for
// polygons 6, 61 and 63 stay as they are while any other tool becomes 6.
void TsetPanel::followWithTool() {
    const int32_t tool = paletteTool ? paletteTool() : 0;
    if (tool == 12 || !onPaletteTool)
        return;
    switch (obType) {
    case obPoint:
        onPaletteTool(8);
        break;
    case obLine:
        onPaletteTool(7);
        break;
    case obText:
        onPaletteTool(11);
        break;
    case obPolygon:
        onPaletteTool(tool == 6 || tool == 61 || tool == 63 ? tool : 6);
        break;
    default:
        break;
    }
}

// The opposite direction of followWithTool: a tool chosen in the palette selects the tab of its
// object type. Nothing happens if the layer's style choice names a style file, if the tool has no
// tab here, or if that type is already shown.
void TsetPanel::setTool(int32_t tool) {
    TstyleChoice* sc = styleChoice();
    if (sc && !sc->fstylefile.empty())
        return;
    Ttab* tab = nullptr;
    switch (tool) {
    case 6:
    case 61:
        tab = polyT;
        break;
    case 7:
        tab = lineT;
        break;
    case 8:
        tab = pointT;
        break;
    case 11:
        tab = textT;
        break;
    default:
        return;
    }
    if (obType == tab->id)
        return;
    tabs->setSel(tab);
    const uint32_t uid = currentUid(tab->id);
    if (option() != 1 && set) {
        // The entry is found in the set by uid, then its row by comparing pointers, since a
        // filtered list has other indexes than the set. If the filter hides the entry, no row is
        // selected.
        const TmicroLibraryItem* e = set->getItem(set->findOrDefault(uid));
        int32_t row = -1;
        for (int32_t i = 0; i < listBox->count() && row < 0; ++i)
            if (e && entryAt(i) == e)
                row = i;
        listBox->setItemIndex(row);
    }
    listBox->invalidate();
}

// One handler serves all controls and tells them apart by sender. The null test on `sender` keeps
// a null sender from matching a project editor that does not exist.
void TsetPanel::doClick(plat::TObject* sender) {
    if (sender == sidemenu) {
        menuClick();
    } else if (sender && sender == projectEditor()) {
        projectEditorClosed();
    } else if (dynamic_cast<Ttab*>(sender) || sender == search) {
        doPopulate(listBox);
        followWithTool();
    } else if (withBox && sender == withBox) {
        withsearch = withBox->checked();
        r_base::settings().writestring("settings", "with search", withsearch ? "yes" : "no");
        // The layout comes first because showing or hiding the search field moves the top of the
        // list.
        doResize(this);
        doPopulate(listBox);
    } else if (dynamic_cast<TDelayedEvent*>(sender)) {
        // This is the delayed call started by doMouseUp. If a button is down again by then, the
        // user is already doing something else and the tool stays.
        if (!os || !os->isMouseButtonDown())
            followWithTool();
    }
}

void TsetPanel::doMouseDown(plat::TObject*, TMouseButton, TShiftState, int32_t x, int32_t y) {
    newGob = nullptr;
    const int32_t row = listBox->itemAtPos({x, y}, true);
    TmicroLibraryItem* e = entryAt(row);
    // Under option 1 no style can be held, so no drag can restyle an object.
    if (!e || option() == 1) {
        dragMli = nullptr;
        return;
    }
    listBox->setItemIndex(row);
    listBox->invalidate();
    dragMli = e;
    if (onSetStyle)
        onSetStyle(e);
    // The last object of the live layer is remembered as a drop target if its type fits the style.
    // The press position is kept with it, so that doDragOver can drop the candidate once the
    // pointer moves away.
    if (withNewObject && withNewObject()) {
        Tlayer* live = liveLayer ? liveLayer() : nullptr;
        TgobArray* g = live ? live->fg : nullptr;
        Tgob* last = g && g->getcount() > 0 ? g->getItem(g->getcount() - 1) : nullptr;
        if (last && last->obType() == e->obtype) {
            newGob = last;
            downx = x;
            downy = y;
        }
    }
}

void TsetPanel::doMouseUp(plat::TObject*, TMouseButton button, TShiftState, int32_t, int32_t) {
    // A right click on a held row opens the editor; a left click only schedules the tool change,
    // which leaves time for a further press to begin.
    if (button == TMouseButton::mbRight && dragMli && listBox->itemIndex() >= 0) {
        openEditorAt(dragMli);
        return;
    }
    if (button == TMouseButton::mbLeft && os)
        (void)os->delay(200, {this, &TsetPanel::doClick});
}

void TsetPanel::doDragOver(plat::TObject* sender, plat::TObject*, int32_t x, int32_t y, TDragState,
                           bool& accept) {
    accept = false;
    if (sender == listBox) {
        // The candidate holds only while the pointer stays within 3 pixels of the press.
        if (newGob && (x < downx - 3 || x > downx + 3 || y < downy - 3 || y > downy + 3))
            newGob = nullptr;
        return;
    }
    // Cleared on every move, so that a drop never uses an object the pointer has since left.
    hit = -1;
    if (!dragMli)
        return;
    Tview* view = mapView ? mapView() : nullptr;
    Tlayer* live = liveLayer ? liveLayer() : nullptr;
    TgobArray* g = live ? live->fg : nullptr;
    if (!view || !g)
        return;
    double wx = 0;
    double wy = 0;
    view->worldXY(wx, wy, x, y);
    // A polygon style needs the point inside the polygon; the others take the snap distance.
    const double tolerance = dragMli->obtype == obPolygon ? 0 : view->snap();
    const int32_t index = g->hitOne(wx, wy, tolerance);
    const Tgob* gob = index >= 0 ? g->getItem(index) : nullptr;
    // The style must belong to the type of the object hit, so a line style is refused over a
    // polygon.
    if (gob && gob->obType() == dragMli->obtype) {
        hit = index;
        accept = true;
    }
}

// Returns 1 when the style was applied, 0 when the field could not be written, and -1 when the
// entry is not unique. doDragDrop reports only the last case to the user.
int32_t TsetPanel::restyle(Tgob& gob, const TmicroLibraryItem& e) {
    // The uniqueness flags are set when a set is read from its file; a set made or changed in
    // memory since may hold stale ones, so they are counted again first.
    if (set) {
        TmicroNum book;
        book.setLib(set);
    }
    // Checked for all options, before anything is written, so a refused object stays unchanged.
    if (!e.unique)
        return -1;
    TstyleChoice* sc = styleChoice();
    const int32_t opt = sc ? sc->option : 4;
    // Past this test `sc` can't be null, because without a style choice `opt` is 4.
    if (opt != 2 && opt != 3) {
        gob.styleNumber = e.UserStyleNum;
        return 1;
    }
    // For an entry with number 17 and name "road", option 2 writes "17" into the field and option
    // 3 writes "road".
    const std::string text = opt == 2 ? std::to_string(e.UserStyleNum) : e.name;
    Tlayer* live = liveLayer ? liveLayer() : nullptr;
    return r_styleField::writeField(gob, sc->fieldid, text, live ? live->dataLink.get() : nullptr)
               ? 1
               : 0;
}

// Ends the hold on a style. Clearing `dragMli` also tells dragEnded that there is nothing left to
// do, and the repaint removes the highlight of the held row.
void TsetPanel::releaseHeld() {
    dragMli = nullptr;
    hit = -1;
    listBox->setCursor(crDefault);
    listBox->invalidate();
}

void TsetPanel::doDragDrop(plat::TObject* sender, plat::TObject*, int32_t, int32_t) {
    if (sender == listBox) {
        releaseHeld();
        listBox->setItemIndex(-1);
        return;
    }
    if (!dragMli)
        return;
    Tlayer* live = liveLayer ? liveLayer() : nullptr;
    // The object under the pointer goes first; `newGob` is used only when nothing was hit.
    Tgob* gob = hit >= 0 && live && live->fg ? live->fg->getItem(hit) : newGob;
    if (gob) {
        const int32_t done = restyle(*gob, *dragMli);
        if (done > 0) {
            if (live && live->fg)
                live->fg->fchanged = true;
            // The drop is an edit of the live layer like any other: undo and crash recovery
            // must know it.
            if (onMinorSnapshot)
                onMinorSnapshot("style change");
        } else if (done < 0) {
            const std::string text = word("style", "failed: style number is not unique");
            if (onMessage)
                onMessage(text);
            else
                r_base::yo(text);
        }
        // The redraw follows every attempt on an object, also a refused one, and the new object
        // stops being a candidate.
        if (onRedrawLive)
            onRedrawLive();
        newGob = nullptr;
    }
    releaseHeld();
}

// After a completed drop `dragMli` is already null and this returns at once. Otherwise the drag
// ended without one, and the hold is released here.
void TsetPanel::dragEnded(plat::TObject*, plat::TObject*, int32_t, int32_t) {
    if (!dragMli)
        return;
    // Released over the list: the list never takes the drop, and letting go there cancels.
    if (hasApplication()) {
        const TPoint p = listBox->screenToClient(application().cursorPos());
        if (p.x >= 0 && p.y >= 0 && p.x < listBox->width() && p.y < listBox->height())
            listBox->setItemIndex(-1);
    }
    releaseHeld();
}

void TsetPanel::doMeasureItem(TWinControl*, int32_t index, int32_t& height) {
    const TmicroLibraryItem* e = entryAt(index);
    if (!e)
        e = lastMli;
    if (!ms || !e)
        return;
    // The bitmap is needed only for its canvas, to measure text, so one pixel is enough.
    bm->setSize(1, 1);
    interfaceFont(bm->canvas());
    // A height of zero or less is not taken over; the list then keeps the height it passed in.
    if (const int32_t h = ms->ScreenLegendItemHeight(bm->canvas(), gp(kNotesWidth), e); h > 0)
        height = h;
}

void TsetPanel::dodrawItem(TWinControl*, int32_t index, TRect rect, TOwnerDrawState) {
    const TmicroLibraryItem* e = entryAt(index);
    if (!ms || !e)
        return;
    const bool highlighted = index == listBox->itemIndex() || (dragMli && e == dragMli);
    // The row is drawn at 0,0 in the bitmap and copied to its place in one step, which avoids
    // flicker.
    bm->setSize(rect.width(), rect.height());
    interfaceFont(bm->canvas());
    ms->DrawScreenLegendItem(bm->canvas(), TRect{0, 0, rect.width(), rect.height()}, *e,
                             highlighted, false, gp(kNotesWidth));
    bm->drawTo(listBox->canvas(), rect.left, rect.top);
    dragmliBox = rect;
    listBox->defaultDraw(index, rect);
    if (dragMli && listBox->dragging() && index == listBox->itemIndex())
        drawFocusRect(*listBox->canvas().handle(), rect);
}

// Stacks the controls from top to bottom, each starting where the one above ends. With a menu of
// 40, a band of 12, tabs of 20 and a search field of 18 pixels, the tabs start at 52, the search
// field at 72 and the list at 90.
void TsetPanel::doResize(plat::TObject*) {
    const int32_t w = clientWidth();
    const int32_t menuH = sidemenu->naturalHeight();
    sidemenu->setBounds(0, 0, std::max(w, 1), menuH);
    const int32_t tabTop = menuH + gp(12);
    if (item)
        tabs->selTabColour = item->getColour();
    tabs->setBounds(0, tabTop, w, tabs->gettabheight());
    // Placed after the tabs because it starts behind their extent. The tab control spans the full
    // width, so the box must be brought in front of it.
    withBox->setBounds(tabs->fextent + gp(12), tabTop + gp(4), withBox->getNwidth(), gp(12));
    withBox->bringToFront();
    int32_t top = tabTop + tabs->height();
    if (withsearch && option() != 1) {
        search->setBounds(0, top, w, search->height());
        search->setVisible(true);
        top += search->height();
    } else {
        search->setVisible(false);
    }
    // One pixel too far on either side puts the list's side edges outside the panel. The height is
    // held at zero when the panel is too low for the controls above.
    listBox->setBounds(-1, top, w + 2, std::max(0, clientHeight() - top));
}

// Turns a field code into a name: 0 to 999 are columns of the live layer's objects, 1000 to 9999
// those of the linked table. Code 1003 is table column 3, given as "external:" and its name. The
// caption and id codes need no layer, so they are tested first; a code without a column gives an
// empty string.
std::string TsetPanel::fieldName(int32_t field) const {
    if (field == TstyleChoice::kFieldCaption)
        return "default caption";
    if (field == TstyleChoice::kFieldId)
        return "default id";
    Tlayer* live = liveLayer ? liveLayer() : nullptr;
    if (!live)
        return {};
    if (field >= 1000 && field <= 9999) {
        const TdataLinkLite* link = live->dataLink.get();
        const Tcolumns* cols = link && link->hasTable() ? link->data->getcolumns() : nullptr;
        if (cols && field - 1000 < cols->getcount())
            return "external:" + cols->getitem(field - 1000)->name;
        return {};
    }
    if (field >= 0 && field <= 999 && live->fg) {
        const Tcolumns& cols = live->fg->getColumns();
        if (field < cols.getcount())
            return cols.getitem(field)->name;
    }
    return {};
}

std::string TsetPanel::optionText() const {
    const TstyleChoice* sc = styleChoice();
    switch (option()) {
    case 1:
        return word("style", "One style applies to all objects");
    case 2:
        return word("style", "Style number set by \"" + fieldName(sc->fieldid) + "\"");
    case 3:
        return word("style", "Style name set by \"" + fieldName(sc->fieldid) + "\"");
    case 4:
        return word("style", "Uses each objects style number");
    default:
        return {};
    }
}

void TsetPanel::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    // The band lies in the gap that doResize leaves between menu and tabs, so its height must
    // equal the gp(12) used there.
    const int32_t bandTop = sidemenu->height();
    const int32_t bandHeight = gp(12);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(0xFFFFFF);
    c.fillRect(TRect{0, bandTop, width(), bandTop + bandHeight});
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    interfaceFont(c);
    const std::string heading = word("styles", "Live layer styles") + ": ";
    // Centres the text in the band: with a band of 12 and text 10 pixels high it starts one pixel
    // down.
    const int32_t y = bandTop + (bandHeight - c.textHeight(heading)) / 2;
    c.font().setColor(0);
    c.textOut(gp(4), y, heading);
    c.font().setColor(0xFF0000);
    // Starts at the measured width of the heading, so the option text follows it directly in any
    // language or font.
    c.textOut(gp(4) + c.textWidth(heading), y, optionText());
}

} // namespace qv
