/*
 * Builds the menu of actions on the selected map objects and carries out the chosen one. A click
 * goes through doClick to command, which records the entry in `action`, stores a back-up of the
 * live layer for certain commands, then runs the work itself or passes it to a helper. The helpers
 * read the selection from `fg` and change objects held by `query` or `live`, all of which belong
 * to the host and may be null. Results reach the host through events and undo snapshots, so a
 * change has to be complete before they are raised. reenter works out again which entries can be
 * used, and has to follow a change of selection or layer.
 */
#include "navigation/TactionPage.h"

#include "controls/TcoordEdit.h"
#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/Tpickdate2.h"
#include "controls/Tsidemenu.h"
#include "controls/TwaitWin.h"
#include "controls/r_edit.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "navigation/TcutterPopOut.h"
#include "navigation/TgobSelectPage2.h"
#include "navigation/TlabelPopOut.h"
#include "navigation/TselExport.h"
#include "navigation/r_navigate_p.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TlatLongConverter.h"
#include "objects/Twhat3words.h"
#include "objects/TwriteDra.h"
#include "platform/base/Messages.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/Colors.h"
#include "project/TapplyStyle2.h"
#include "project/TstyleChoice.h"
#include "topology/TbufferPolys.h"
#include "topology/Tcrop.h"
#include "utilities/r_utilityVec.h"
#include "view/TbackUpDB.h"
#include "view/TbackUpLive.h"

#include <cmath>
#include <exception>
#include <memory>
#include <unordered_set>

namespace qv {

using r_navigate_detail::gp;

namespace {

// Radians in one degree, pi / 180: 90 degrees becomes about 1.5708.
constexpr double degToRad = 0.0174532925199433;
constexpr int32_t fileTypeDrawing = 1;
constexpr int32_t fileTypeDbf = 15;
constexpr int32_t fileTypeCsv = 27;

// These are the codes listed under "lines or polygons to polygons" in the transform menu.
// transform uses the test to leave their results unselected.
bool isLineCode(int32_t code) {
    return code == 1007 || code == 1019 || code == 1020;
}

} // namespace

// The menu has to exist before the rest runs, because doResize and reenter both reach through `sm`
// without a null check.
TactionPage::TactionPage(plat::ui::TComponent* aowner, bool wwwKey)
    : TQVcontrol(aowner), wwwKey_(wwwKey) {
    sm = new Tsidemenu(this);
    sm->setParent(this);
    sm->onClick = {this, &TactionPage::doClick};
    const std::string s = "select";
    const std::string u = "utilities";
    (void)sm->add(word(s, "de-select the selection"), cmdDeselect);
    (void)sm->add(word(s, "permanently delete selection"), cmdDelete);
    (void)sm->add(word(s, "save selection as"), cmdSaveAs);
    (void)sm->add(word(s, "edit attributes"), cmdEditAttributes);
    (void)sm->add(word(s, "export attributes"), cmdExport);
    (void)sm->add(word(s, "go to selection"), cmdGoTo);
    sm->add(word(s, "copy selection to the live layer"), cmdCopyToLive)->endOfGroup = true;
    (void)sm->add(word(s, "apply one style to the selected objects"), cmdApplyStyle);
    Tsidemenuitem* tr = sm->add(word(u, "transform"), cmdTransform);
    // The transform sub-menu is not filled here: doPopulateTransform builds it when the entry asks
    // for its contents.
    tr->onPopulate = {this, &TactionPage::doPopulateTransform};
    Tsidemenuitem* labels = sm->add(word(u, "amend labels"), cmdLabels);
    // The code serves as both caption source and menu id, so it arrives unchanged as the `code`
    // argument of amendLabels.
    for (int32_t code : {1105, 1101, 1102, 1103, 1104, 1107, 1108, 1110, 1111}) {
        TmenuItem3* mi = labels->menu->add(r_utilityVec::VecCodetoStr(code), code);
        // This code leads to threeWordCaptions, so the entry can be used only if the constructor
        // was told that a key is set.
        if (code == 1110)
            mi->enabled = wwwKey_;
    }
    Tsidemenuitem* texts = sm->add(word(u, "amend text objects"), cmdTexts);
    const std::string t = "utility";
    (void)texts->menu->add(word(t, "set text height"), 1);
    // Sub-entry ids carry a base of 100 for horizontal and 200 for vertical. amendTexts subtracts
    // it, so 106 becomes setHjustify(6) and 208 becomes setVjustify(8). The parent ids 2 and 3
    // match no branch there and change nothing.
    TmenuItem3* h = texts->menu->add(word(t, "set horizontal justification"), 2);
    (void)h->add(word(t, "left justified"), 100);
    (void)h->add(word(t, "right justified"), 102);
    (void)h->add(word(t, "centre justified"), 106);
    (void)h->add(word(t, "stretch justified"), 132);
    TmenuItem3* v = texts->menu->add(word(t, "set vertical justification"), 3);
    (void)v->add(word(t, "top justified"), 200);
    (void)v->add(word(t, "bottom justified"), 208);
    (void)v->add(word(t, "centre justified"), 206);
    (void)texts->menu->add(word(t, "set clockwise rotation"), 4);
    (void)sm->add(word(u, "cut live layer polygons with selected line"), cmdCut);
    sm->add(word(u, "crop live layer with selected polygons"), cmdCrop)->endOfGroup = true;
    (void)sm->add(word(u, "restore previous live layer"), cmdRestore);
    onResize = {this, &TactionPage::doResize};
    // The page takes its height from the menu, and doResize then gives the menu the page's width,
    // so the two stay the same size.
    setBounds(left(), top(), gp(260), sm->naturalHeight());
    doResize(this);
    // No selection has been handed over yet, so the entries that need one start disabled.
    reenter();
}

void TactionPage::doResize(plat::TObject*) {
    sm->setBounds(0, 0, width(), sm->naturalHeight());
}

TactionPage::~TactionPage() = default;

void TactionPage::paint() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(plat::ui::colorToRGB(plat::ui::clWhite));
    c.fillRect(TRect{0, 0, width(), height()});
}

// An event without a handler is skipped, so the commands can raise it whether or not the host has
// connected it.
void TactionPage::raise(const plat::TNotifyEvent& event) {
    if (event)
        event(this);
}

void TactionPage::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

// Does nothing without an undo store. Call it after the change is finished, so that the stored
// state includes it.
void TactionPage::snapshot(const std::string& clue) {
    if (bul)
        bul->save(clue);
}

// A null selection counts as 0. The commands rely on this: once selCount() is above 0, `fg` can be
// used without another null check, though a single slot may still be null.
int32_t TactionPage::selCount() const {
    return fg ? fg->getcount() : 0;
}

// One matching object is enough. Null slots are passed over, and a null selection gives false
// because the loop never starts.
bool TactionPage::holdsType(int32_t obtype) const {
    for (int32_t k = 0; k < selCount(); ++k)
        if (const Tgob* gob = fg->slot(k); gob && gob->obType() == obtype)
            return true;
    return false;
}

bool TactionPage::liveHasObjects() const {
    return live && live->getcount() > 0;
}

// Several entries depend on `fisLive`, so the menu is brought up to date at once. Assigning the
// field directly would leave the old entries enabled.
void TactionPage::setLive(bool value) {
    fisLive = value;
    reenter();
}

std::string TactionPage::entryCaption(int32_t id) const {
    const Tsidemenuitem* e = sm->find(id);
    return e ? e->fcaption : std::string();
}

bool TactionPage::entryEnabled(int32_t id) const {
    const Tsidemenuitem* e = sm->find(id);
    return e && e->fenabled;
}

// An exception is logged and not passed on. The entries after the failing step then keep their
// earlier state until the next call.
void TactionPage::reenter() {
    try {
        const int32_t n = selCount();
        const bool any = n > 0;
        sm->enable(cmdDeselect, any);
        sm->enable(cmdDelete, any && fisLive);
        sm->enable(cmdSaveAs, any);
        sm->enable(cmdEditAttributes, any);
        sm->enable(cmdExport, any);
        sm->enable(cmdGoTo, any);
        // Copying makes sense only from another layer, so this is the reverse of the test for
        // deleting: the two entries are never enabled together.
        sm->enable(cmdCopyToLive, any && !fisLive);
        // Without a style choice the option counts as 0, which lies outside 2 to 4 and keeps the
        // entry disabled.
        const int32_t option = liveStyle ? liveStyle->option : 0;
        sm->enable(cmdApplyStyle, any && fisLive && option >= 2 && option <= 4);
        sm->enable(cmdTransform, any && fisLive);
        sm->enable(cmdLabels, any && fisLive);
        // A single text object in a mixed selection enables this entry, on the live layer or not;
        // amendTexts skips the other types itself.
        sm->enable(cmdTexts, holdsType(obText));
        // Stays null for an empty or multiple selection, so a cut needs exactly one line or
        // polygon.
        const Tgob* one = n == 1 ? fg->slot(0) : nullptr;
        const bool cutter =
            one && (one->obType() == obLine || one->obType() == obPolygon) && liveHasObjects();
        sm->enable(cmdCut, cutter);
        // The caption follows the type of the selected cutter. With nothing or several objects
        // selected it goes back to the line wording.
        if (Tsidemenuitem* e = sm->find(cmdCut))
            e->setCaption(word("utilities", one && one->obType() == obPolygon
                                                ? "cut live layer polygons with selected poylgon"
                                                : "cut live layer polygons with selected line"));
        sm->enable(cmdCrop, holdsType(obPolygon) && liveHasObjects());
        // Restoring needs no selection, only a stored version of the live layer.
        sm->enable(cmdRestore, backups && backups->livePresent());
        sm->highlight(0);
    } catch (const std::exception& e) {
        log(std::string("TactionPage.reenter ") + e.what());
    }
}

// Clears the shared selection and also the Criteria page's rows and manual picks, since a pointer
// left in either could outlive its object. The objects themselves are not touched here, and
// onSelChange is raised even if nothing was selected.
void TactionPage::emptySelection() {
    if (fg)
        fg->setlengthOfArray(0);
    if (gsp) {
        gsp->clear();
        gsp->fmanual->setlengthOfArray(0);
    }
    raise(onSelChange);
}

void TactionPage::clearSelection(bool refresh) {
    // The owner's map work is chosen by `action`: a clear from outside a command must not
    // repeat the last command's zoom or copy.
    action = cmdDeselect;
    doClearSelection(refresh, false);
}

void TactionPage::doClearSelection(bool refresh, bool restore) {
    // Resets the display state of the whole query layer, not just of the selected objects, which
    // also removes the 4 that transform sets. A failure is logged and the selection is still
    // emptied.
    if (query) {
        try {
            for (int32_t i = 0; i < query->getcount(); ++i)
                if (Tgob* gob = query->getItem(i))
                    gob->state = 0;
        } catch (const std::exception& e) {
            log(std::string("TactionPage.doClearSelection ") + e.what());
        }
    }
    emptySelection();
    // The selection is already empty here, so it holds no pointers to objects that the restore may
    // replace. Restoring takes precedence over `refresh`: with both true and a back-up store
    // present only onRedrawLive is raised, and without the store the call falls through to
    // onRefreshMap.
    if (restore && live && backups) {
        if (backups->getLastLive(*live))
            snapshot("restore");
        raise(onRedrawLive);
    } else if (refresh) {
        raise(onRefreshMap);
    }
    reenter();
}

void TactionPage::doClose() {
    // The pop-out belongs to the command that shows it: it ends as cancelled and that command
    // frees it.
    if (labelPanel)
        labelPanel->close();
}

void TactionPage::doPopulateTransform(plat::TObject* sender) {
    auto* entry = dynamic_cast<Tsidemenuitem*>(sender);
    if (!entry)
        return;
    // The old entries go first, otherwise each further call would add the whole list again.
    TmenuItem3& m = *entry->menu;
    m.clear();
    auto add = [](TmenuItem3& into, int32_t code) {
        (void)into.add(r_utilityVec::VecCodetoStr(code), code);
    };
    for (int32_t code : {1001, 1003, 1004, 1602, 1018, 1601})
        add(m, code);
    // Headings that only open a further list carry id 0, which transform rejects through its `code
    // <= 0` test.
    TmenuItem3* polys = m.add(word("utility", "lines or polygons to polygons"), 0);
    for (int32_t code : {1007, 1019, 1020})
        add(*polys, code);
    for (int32_t code : {1013, 1014, 1016})
        add(m, code);
    TmenuItem3* lines = m.add(word("utility", "polygons to lines"), 0);
    for (int32_t code : {1009, 1010})
        add(*lines, code);
    TmenuItem3* buffers = m.add(word("utility", "buffer zones"), 0);
    for (int32_t code : {901, 902, 903})
        add(*buffers, code);
    for (int32_t code : {1011, 1012, 1017, 601})
        add(m, code);
}

void TactionPage::doClick(plat::TObject*) {
    // A plain entry can leave `ftopid` at 0, in which case its own id serves as both arguments.
    // Choosing 902 under transform gives command(8, 902), while a plain delete gives command(2,
    // 2).
    const int32_t top = sm->ftopid != 0 ? sm->ftopid : sm->fid;
    // Kept because the pickers and pop-outs of the command open at this point.
    screenx = sm->fx;
    screeny = sm->fy;
    command(top, sm->fid);
}

void TactionPage::command(int32_t topId, int32_t id) {
    sm->clearSel();
    sm->highlight(topId);
    // Set before any event is raised, because the host looks at `action` to decide what a map
    // refresh should do.
    action = topId;
    log("TactionPage.doClick " + std::to_string(topId) + " " + std::to_string(id));
    // The back-up is taken before the command starts and before it asks for input, so a command
    // that the user then cancels has still stored a version.
    switch (topId) {
    case cmdDelete:
    case cmdCopyToLive:
    case cmdTransform:
    case cmdLabels:
    case cmdCut:
    case cmdCrop:
        if (live && backups)
            (void)backups->saveLive(*live);
        break;
    default:
        break;
    }
    switch (topId) {
    case cmdDeselect:
        doClearSelection(true, false);
        break;
    case cmdDelete:
        if (selCount() > 0) {
            // The holder is worked out first, while the selection still has its first object;
            // deleteSelection empties it.
            deleteSelection(holderOfSelection());
            raise(onRefreshMap);
            snapshot("delete selection");
            reenter();
        }
        break;
    case cmdSaveAs:
        saveAs();
        break;
    case cmdEditAttributes:
        raise(onEditAttributes);
        break;
    case cmdExport:
        exportAttributes();
        break;
    case cmdGoTo:
        if (selCount() > 0) {
            // The bounds are brought up to date and copied to `x1`..`y2` before the event, since
            // the host reads the zoom area from there.
            fg->updateBounds();
            x1 = fg->x1;
            y1 = fg->y1;
            x2 = fg->x2;
            y2 = fg->y2;
            raise(onRefreshMap);
        }
        break;
    case cmdCopyToLive:
        copyToLive();
        break;
    case cmdApplyStyle:
        applyStyle();
        break;
    case cmdTransform:
        transform(id);
        break;
    case cmdLabels:
        amendLabels(id);
        break;
    case cmdTexts:
        amendTexts(id);
        break;
    case cmdCut:
        cut();
        break;
    case cmdCrop:
        crop();
        break;
    case cmdRestore:
        doClearSelection(true, true);
        break;
    default:
        break;
    }
    sm->highlight(0);
}

// The first object decides for the whole selection, which is taken to lie in one collection. The
// query layer wins if it holds that object; the live layer is returned only if it holds the object
// and the query layer does not. An object found in neither gives `query`, which may be null, so
// callers check the result.
TgobArray* TactionPage::holderOfSelection() const {
    const Tgob* first = fg ? fg->slot(0) : nullptr;
    if (live && first && (!query || query->IndexOf(first) < 0) && live->IndexOf(first) >= 0)
        return live;
    return query;
}

// With a null collection the selection is just emptied and nothing is deleted. Otherwise `fg` must
// not be null.
void TactionPage::deleteSelection(TgobArray* from) {
    holder = from;
    if (!from) {
        emptySelection();
        return;
    }
    log("TactionPage.doClick delete a1 " + std::to_string(from->getcount()));
    // The pointers are gathered before the selection is emptied. A hash set keeps the pass below
    // quick, since each object is looked up once instead of being searched for along the
    // selection.
    std::unordered_set<const Tgob*> chosen;
    for (int32_t k = 0; k < fg->getcount(); ++k)
        if (const Tgob* gob = fg->slot(k))
            chosen.insert(gob);
    // One pass over the collection: mark, then close the gaps once.
    std::vector<char> marked(static_cast<std::size_t>(from->getcount()), 0);
    // For a collection A, B, C with C and A selected, `marked` becomes 1, 0, 1; the order of the
    // selection plays no part.
    for (int32_t i = 0; i < from->getcount(); ++i)
        if (chosen.count(from->slot(i)) > 0)
            marked[static_cast<std::size_t>(i)] = 1;
    // The selection and the manual selection refer to the objects about to be freed.
    emptySelection();
    (void)from->DeleteMarked(marked);
}

void TactionPage::copyToLive() {
    if (!live || selCount() == 0)
        return;
    // Index at which the copies will begin. With 40 live objects and 3 selected, the copies are
    // picked up again below as items 40 to 42.
    const int32_t before = live->getcount();
    // The copies carry the query layer's columns; the live layer gains those it lacks.
    TgobArray copies;
    if (query && query->hasColumns())
        copies.inheritColumns(*query);
    for (int32_t k = 0; k < fg->getcount(); ++k)
        if (const Tgob* gob = fg->slot(k))
            copies.add()->assign(*gob);
    live->append(copies, true, false);
    // Must run after the copying, because it empties `fg`, and before `query` is switched, because
    // it resets the object states of the layer the selection came from.
    doClearSelection(false, false);
    query = live;
    // With a Criteria page the copies become its manual selection and the page refreshes the
    // selection from there; without one they go straight into `fg`.
    if (gsp) {
        gsp->queryObjects = live;
        gsp->fmanual->setlengthOfArray(0);
        for (int32_t i = before; i < live->getcount(); ++i)
            (void)gsp->fmanual->addKeeping(live->item(i));
        gsp->refreshSelection();
    } else if (fg) {
        for (int32_t i = before; i < live->getcount(); ++i)
            (void)fg->addKeeping(live->item(i));
    }
    raise(onSelChange);
    raise(onRefreshMap);
    snapshot("copy");
    setLive(true);
}

void TactionPage::saveAs() {
    if (selCount() == 0)
        return;
    // The lambda is called on the spot, so the file dialog opens only if the host has set no hook.
    // An empty name means cancelled and ends the command without a message.
    const std::string file = onPickFile ? onPickFile(pickDrawing) : [this] {
        Tpick p;
        return p.Save(screenx, screeny, fileTypeDrawing, "extract") ? p.getFname() : std::string();
    }();
    if (file.empty())
        return;
    TwriteDra w;
    // A failed write reports the writer's own text if it has one, and returns before the "done"
    // sign is shown.
    if (!w.write(*fg, file)) {
        message(w.err.empty() ? "could not write " + file : w.err);
        return;
    }
    if (onDone)
        onDone();
    else
        r_edit::done();
}

void TactionPage::exportAttributes() {
    if (selCount() == 0)
        return;
    const std::string file = onPickFile ? onPickFile(pickAttributes) : [this] {
        Tpick p;
        TpickTypes types;
        types.set(fileTypeDbf);
        types.set(fileTypeCsv);
        return p.Save(screenx, screeny, types, "extract") ? p.getFname() : std::string();
    }();
    if (file.empty())
        return;
    (void)r_select::exportAttributes(*fg, file, dataLink, onDone);
}

void TactionPage::applyStyle() {
    if (selCount() == 0 || !liveStyle)
        return;
    // The dialog gets the style and the selection before it is shown or passed to the hook. Its
    // changes are made only by apply(), so a cancel leaves the objects as they were.
    TapplyStyle2 dlg(this);
    dlg.setSc(liveStyle);
    dlg.setG(fg);
    const bool ok =
        onApplyStyle ? onApplyStyle(dlg) : dlg.execute(screenx, screeny) == plat::ui::mrOk;
    if (!ok)
        return;
    dlg.apply();
    if (fisLive) {
        // Makes the host handle the refresh below like a plain de-select, not as a style command.
        action = cmdDeselect;
        snapshot("style change");
    }
    raise(onRefreshMap);
}

void TactionPage::cut() {
    if (selCount() != 1 || !live)
        return;
    if (bul)
        bul->applyPending();
    Tgob* cutter = fg->slot(0);
    if (!cutter)
        return;
    auto p = std::make_unique<TcutterPopOut>(this, cutter);
    cutterPanel = p.get();
    // The pop-out is told that the cutter is live only for a polygon that really is in the live
    // collection; a line never counts.
    p->isLive = fisLive && cutter->obType() == obPolygon && live->IndexOf(cutter) >= 0;
    // If the pop-out has nothing to ask, `ok` stays true and the cut goes ahead at once.
    const bool immediate = !p->asks();
    bool ok = true;
    if (!immediate)
        ok = onCutterPopOut ? onCutterPopOut(*p) : p->execute(screenx, screeny);
    if (ok) {
        // Noted before apply, which may remove the cutter from the live layer. After apply the
        // pointer serves only for lookup by address and must not be dereferenced here, as the
        // object may be gone.
        const bool cutterIsLive = live->IndexOf(cutter) >= 0;
        ok = p->apply(*live);
        // The cut replaces live objects: a selection on the live layer must not outlive them.
        if (immediate || (cutterIsLive && live->IndexOf(cutter) < 0)) {
            doClearSelection(false, false);
            // The owner lets the select tool go of the replaced objects (no map redraw).
            raise(onRefreshMap);
        }
        if (ok) {
            raise(onRedrawLive);
            snapshot("cut");
        } else {
            message(word("utilities", "the cut could not be made"));
        }
    }
    // Reached after a cancel as well, so the field does not keep pointing at the pop-out once `p`
    // frees it.
    cutterPanel = nullptr;
}

void TactionPage::crop() {
    if (!live)
        return;
    if (bul)
        bul->applyPending();
    log("clip 1");
    if (!fisLive) {
        bool kept = false;
        Tcrop c;
        // A single polygon is passed directly as its bounds and outline. The bounds are
        // recalculated first because the crop receives them as separate arguments.
        if (selCount() == 1 && fg->slot(0) && fg->slot(0)->obType() == obPolygon) {
            Tgob& poly = *fg->slot(0);
            poly.updateBounds();
            log("clip 2");
            kept = c.crop(*live, -1, poly.x1, poly.y1, poly.x2, poly.y2, poly.xy);
        } else {
            // Several objects are gathered as copies, polygons only, so lines or texts in the
            // selection have no effect on the crop area.
            TgobArray clipper;
            for (int32_t k = 0; k < selCount(); ++k)
                if (const Tgob* gob = fg->slot(k); gob && gob->obType() == obPolygon)
                    clipper.add()->assign(*gob);
            clipper.updateBounds();
            log("clip 2");
            kept = c.crop(*live, clipper);
        }
        // A false result is taken to mean that nothing of the live layer remains, so the layer is
        // emptied.
        log("clip 3");
        if (!kept)
            live->clearObjects();
    }
    raise(onRedrawLive);
    snapshot("clip");
    reenter();
}

// Shared by amendLabels and by three of the transforms. `labelPanel` is set only while the pop-out
// is open, which lets doClose end it from outside. The result tells the caller whether anything
// was applied, and so whether to redraw and store a snapshot.
bool TactionPage::runLabelPopOut(int32_t code) {
    auto p = std::make_unique<TlabelPopOut>();
    labelPanel = p.get();
    p->fg = fg;
    p->setOption(code);
    const bool ok =
        onLabelPopOut ? onLabelPopOut(*p) : p->execute(screenx, screeny) == plat::ui::mrOk;
    if (ok)
        p->apply();
    labelPanel = nullptr;
    return ok;
}

void TactionPage::transform(int32_t code) {
    if (selCount() == 0 || code <= 0)
        return;
    // These transforms are done by the label pop-out on the selected objects themselves, so they
    // skip the copying and replacing further down.
    if (code == 1011 || code == 1012 || code == 1018) {
        if (runLabelPopOut(code)) {
            raise(onRedrawLive);
            snapshot("transform");
        }
        reenter();
        return;
    }
    double width = 0;
    if (code == 901 || code == 902 || code == 903) {
        fg->updateBounds();
        // A starting value derived from the extent of the selection; the user or the hook can
        // change it.
        width = r_utilityVec::proposedBufferWidth(fg->x1, fg->y1, fg->x2, fg->y2);
        const double scale = onView ? onView().scale : 0;
        bool ok = false;
        if (onPickValue) {
            ok =
                onPickValue(word("utility", "buffer width"), word("units", "metres"), scale, width);
        } else {
            TpickValue pv;
            pv.units = word("units", "metres");
            pv.scale = scale;
            pv.decplaces = 2;
            pv.setValue(width);
            ok = pv.execute(screenx, screeny) == plat::ui::mrOk;
            width = pv.fvalue;
        }
        if (!ok)
            return;
        // Refuses zero, negative, infinite and not-a-number widths. Nothing has been altered up to
        // this point.
        if (!std::isfinite(width) || width <= 0) {
            message(word("utility", "the buffer width must be above 0"));
            return;
        }
    }
    if (bul)
        bul->applyPending();
    TgobArray* target = holderOfSelection();
    if (!target)
        return;

    // The engine works on copies; the originals go only once it has succeeded, so that a failed
    // transform leaves the layer as it was.
    TgobArray work;
    if (target->hasColumns())
        work.inheritColumns(*target);
    for (int32_t k = 0; k < fg->getcount(); ++k)
        if (const Tgob* gob = fg->slot(k))
            work.add()->assign(*gob);
    work.updateBounds();
    r_wait2::waitCaption(word("utility", "processing"), "");
    TutilityVec engine;
    bool ok = false;
    std::string failure;
    // Exceptions become a failure text, so the wait window is always hidden below and the
    // originals stay in place.
    try {
        switch (code) {
        case 601: {
            // This transform takes the current map view as its window; without onView all four
            // edges are 0. Its result may come back in `fg1`, and is copied into `work` so that
            // the steps below find every result in one place.
            const Tview v = onView ? onView() : Tview{};
            engine.clipx1 = v.x1;
            engine.clipy1 = v.y1;
            engine.clipx2 = v.x2;
            engine.clipy2 = v.y2;
            ok = engine.Transform(work, 601);
            if (ok && engine.fg1)
                work.copy(*engine.fg1);
            break;
        }
        case 901:
        case 902:
        case 903:
            ok = engine.doBuffer(work, code, true, width, TbufferPolys::noField);
            break;
        // The two calls for 1019 and 1020 are used without a success value, so the check for an
        // empty result is what catches a failure without an exception.
        case 1019:
            engine.polygonsFromSpaghetti(work);
            ok = true;
            break;
        case 1020:
            engine.polygonsFromOverlaps(work);
            ok = true;
            break;
        default:
            ok = engine.Transform(work, code);
            break;
        }
        if (!ok) {
            failure = engine.ferr;
        } else if (work.getcount() == 0) {
            // Nothing came of the selection: keep it rather than delete it for nothing.
            ok = false;
            failure = word("utility", "no result");
        }
    } catch (const std::exception& e) {
        ok = false;
        failure = e.what();
    }
    r_wait2::waitHideWindow();
    if (!ok) {
        message(r_utilityVec::VecCodetoStr(code) + ": " +
                (failure.empty() ? word("utility", "failed") : failure));
        reenter();
        return;
    }

    // From here the originals are gone. `work` holds separate copies, so the results survive, and
    // the selection is now empty.
    deleteSelection(target);
    std::vector<Tgob*> added;
    int32_t failed = 0;
    for (int32_t i = 0; i < work.getcount(); ++i) {
        const Tgob* res = work.getItem(i);
        if (!res)
            continue;
        // One object that fails does not stop the rest. The first ten failures are logged but all
        // are counted: 12 failures give 10 log lines and a message saying 12.
        try {
            Tgob* gob = target->add();
            gob->assign(*res);
            added.push_back(gob);
        } catch (const std::exception& e) {
            if (++failed <= 10)
                log("fail " + std::to_string(i) + " " + std::to_string(res->xy.size()) + " " +
                    e.what());
        }
    }
    if (gsp) {
        gsp->queryObjects = target;
        gsp->fmanual->setlengthOfArray(0);
        // For the line codes the manual selection stays empty, so the new polygons are added to
        // the layer without being selected.
        if (!isLineCode(code))
            for (Tgob* gob : added)
                (void)gsp->fmanual->addKeeping(gob);
        gsp->refreshSelection();
    } else if (fg && !isLineCode(code)) {
        for (Tgob* gob : added)
            (void)fg->addKeeping(gob);
    }
    // Has to follow the new selection, since it marks that selection's first object.
    // doClearSelection later sets the state back to 0.
    if (fg && fg->getcount() > 0 && fg->slot(0))
        fg->slot(0)->state = 4;
    raise(onSelChange);
    raise(onRedrawLive);
    snapshot("transform");
    if (failed > 0)
        message(std::to_string(failed) + " " + word("utility", "objects could not be added"));
    reenter();
}

void TactionPage::amendLabels(int32_t code) {
    if (selCount() == 0 || code <= 0)
        return;
    bool changed = false;
    // Places labels in polygons without asking anything. Other object types are skipped, yet
    // `changed` is set regardless, so a snapshot is stored even if the selection holds no polygon.
    if (code == 1107) {
        for (int32_t k = 0; k < fg->getcount(); ++k) {
            Tgob* gob = fg->slot(k);
            if (gob && gob->obType() == obPolygon)
                r_utilityVec::labelInside(*gob);
        }
        changed = true;
        raise(onRefreshMap);
    } else if (code == 1110) {
        // No refresh is raised here because threeWordCaptions raises its own when a caption has
        // changed.
        changed = threeWordCaptions();
    } else if (runLabelPopOut(code)) {
        changed = true;
        raise(onRefreshMap);
    }
    if (changed)
        snapshot("labels");
    reenter();
}

bool TactionPage::threeWordCaptions() {
    std::unique_ptr<TlatLongConverter> converter = TlatLongConverter::create();
    std::unique_ptr<Twhat3words> service = Twhat3words::create();
    if (!converter || !service) {
        message(word("utility", "the three-word address service is not available"));
        return false;
    }
    // The EPSG code is passed on only for projection 10000; for the others the projection number
    // is enough.
    converter->setProj(projection);
    if (projection == 10000)
        converter->setEpsg(epsg);
    // One request per object: Esc stops between two, and the objects done keep their captions.
    if (os)
        os->setabort(false);
    r_wait2::waitCaption(word("utility", "processing"), "");
    bool changed = false;
    for (int32_t k = 0; k < fg->getcount(); ++k) {
        if (os && os->getabort())
            break;
        Tgob* gob = fg->slot(k);
        if (!gob)
            continue;
        // Runs before the conversion, which reads the object's `seedx` and `seedy`.
        if (query)
            query->getseed(*gob);
        double lon = 0;
        double lat = 0;
        // An object whose position can't be converted, or for which the service returns no words,
        // keeps its old caption and the loop goes on.
        if (!converter->getLL(lon, lat, gob->seedx, gob->seedy))
            continue;
        const std::string words = service->getThreeWords(lon, lat);
        if (!words.empty()) {
            gob->fcaption = words;
            changed = true;
        }
    }
    r_wait2::waitHideWindow();
    // Drops an Esc pressed during the loop, so that the next operation to check the flag does not
    // stop at once.
    if (os)
        os->setabort(false);
    if (changed)
        raise(onRefreshMap);
    return changed;
}

void TactionPage::amendTexts(int32_t id) {
    if (!holdsType(obText))
        return;
    bool changed = false;
    if (id == 1) {
        // The height offered is that of the last text object selected: heights of 10, 12 and 15
        // open the picker at 15. The chosen height is then given to all the selected texts.
        double h = 0;
        for (int32_t k = 0; k < fg->getcount(); ++k)
            if (const Tgob* gob = fg->slot(k); gob && gob->obType() == obText)
                h = gob->textheight;
        const double mpp = onView ? onView().metresPerPixel : 0;
        bool ok = false;
        if (onPickDistance) {
            ok = onPickDistance(mpp, h);
        } else {
            TdistanceEdit de(this);
            de.title = word("utility", "text height");
            ok = de.execute(h, screenx, screeny, mpp);
        }
        // A height that is zero, negative or not finite is ignored, and the objects stay
        // unchanged.
        if (ok && std::isfinite(h) && h > 0) {
            for (int32_t k = 0; k < fg->getcount(); ++k)
                if (Tgob* gob = fg->slot(k); gob && gob->obType() == obText)
                    gob->textheight = h;
            changed = true;
        }
    } else if (id >= 100 && id <= 199) {
        for (int32_t k = 0; k < fg->getcount(); ++k)
            if (Tgob* gob = fg->slot(k); gob && gob->obType() == obText)
                gob->setHjustify(id - 100);
        changed = true;
    } else if (id >= 200 && id <= 299) {
        for (int32_t k = 0; k < fg->getcount(); ++k)
            if (Tgob* gob = fg->slot(k); gob && gob->obType() == obText)
                gob->setVjustify(id - 200);
        changed = true;
    } else if (id == 4) {
        double a = 0;
        bool ok = false;
        if (onPickValue) {
            ok = onPickValue(word("utilities", "text rotation"), word("units", "degrees"), 0, a);
        } else {
            TpickValue pv;
            pv.title = word("utilities", "text rotation");
            pv.units = word("units", "degrees");
            pv.setValue(0);
            ok = pv.execute(screenx, screeny) == plat::ui::mrOk;
            a = pv.fvalue;
        }
        if (ok && std::isfinite(a)) {
            const double r = a * degToRad;
            for (int32_t k = 0; k < fg->getcount(); ++k) {
                Tgob* gob = fg->slot(k);
                if (!gob || gob->obType() != obText)
                    continue;
                // The user enters a clockwise angle and the field takes the opposite sign. The
                // angle replaces the old rotation and is not added to it.
                gob->textrotation = -a;
                // Only a base line of exactly two points is turned. The first point stays fixed
                // and the second swings round it at the same distance: from (100, 50) to (110,
                // 50), a turn of 90 gives d = 10 and moves the second point to (100, 40).
                if (!gob->xy.empty() && gob->xy[0].size() == 2) {
                    Txyvalues& base = gob->xy[0];
                    const double d = std::hypot(base[1].x - base[0].x, base[1].y - base[0].y);
                    base[1].x = base[0].x + d * std::cos(r);
                    base[1].y = base[0].y - d * std::sin(r);
                    // The second point has moved, so the stored bounds no longer fit.
                    gob->updateBounds();
                }
            }
            changed = true;
        }
    }
    if (!changed)
        return;
    // Only changes on the live layer are given an undo snapshot; on another layer the map is just
    // refreshed.
    if (fisLive) {
        raise(onRedrawLive);
        snapshot("text");
    } else {
        raise(onRefreshMap);
    }
}

} // namespace qv
