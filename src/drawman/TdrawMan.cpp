/*
 * Joins the drawing tools, the live layer's display, the undo store and the object editor, mostly
 * by installing its own methods as their event handlers. The constructor wires the parts that need
 * no window; setPick and setPanel attach the palette and the view panel. A live redraw runs from
 * doredrawLive into the live manager, which calls back for set-up, objects and captions and
 * exchanges data through pendingGob, pendingBox and pendingReach. New and existing objects share
 * one editor, made at first need, and its buttons come back as the sender that tells the handlers
 * what to do.
 */
#include "drawman/TdrawMan.h"

#include "controls/TQVbutton.h"
#include "controls/TstrEdit.h"
#include "data/TdataLinkLite.h"
#include "drawman/TCaptionEdit.h"
#include "drawman/TgobEdit.h"
#include "drawman/TtoolPick.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "navigation/TmacroHub.h"
#include "navigation/TnavMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "page/TtokenMan.h"
#include "platform/sys/Clock.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Folders.h"
#include "platform/ui/Application.h"
#include "platform/ui/Form.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/TlayerReport.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "project/TstyleChoice.h"
#include "render/TbandDraw.h"
#include "render/TvecDraw.h"
#include "storage/Tcolumns.h"
#include "styles/TgroupLabels.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "styles/TtextMan.h"
#include "view/TactionMan.h"
#include "view/TbackUpLive.h"
#include "view/TliveMan.h"
#include "view/TmarkerEdit.h"
#include "view/Tmarkers.h"
#include "view/TtoolMan.h"
#include "view/TtoolMenu.h"
#include "view/TviewPanel.h"
#include "view/r_backUp.h"

#include <algorithm>
#include <filesystem>

namespace qv {

using namespace plat::ui;

namespace {

std::string programFolder() {
    // The folder held by os wins; the platform's program folder serves while os is null or names
    // none.
    if (os && !os->resourcedir.empty())
        return os->resourcedir;
    return plat::folders().programDir;
}

// Copies the program's "styles.ini" into the configuration folder when the folder has none.
void copyStyles() {
    namespace fs = std::filesystem;
    const std::string target = r_backUp::configFolder() + "styles.ini";
    // With an error code the checks return false on a file-system failure and do not throw, so a
    // source that cannot be examined simply ends the copy.
    std::error_code ec;
    if (fs::exists(target, ec))
        return;
    const std::string source = programFolder() + "styles.ini";
    if (!fs::exists(source, ec))
        return;
    // A failed read or write is only logged, and construction goes on without the copy.
    const auto data = plat::readWholeFile(source);
    if (!data || !plat::writeFileAtomic(target, *data))
        r_base::log("styles.ini could not be copied to the configuration folder");
}

} // namespace

TdrawMan::TdrawMan(TmicroStyle* ms, TgobArray* liveG) {
    // Runs before the style set is made, because that set is given the path of the file this may
    // create.
    copyStyles();
    if (ms) {
        fms = ms;
    } else {
        // A set made here is marked as owned, which is what later lets the destructor or setms
        // free it; one passed in by the caller is only borrowed.
        fms = new TmicroStyle(r_backUp::configFolder() + "styles.ini");
        stylesOwned = true;
    }
    bul = std::make_unique<TbackUpLive>(TbackUpLive::defaultFileName());
    if (project)
        project->bul = bul.get();
    am = std::make_unique<TactionMan>();
    am->bul = bul.get();
    am->onPercent = {this, &TdrawMan::doPercent};
    g = liveG;
    bul->fg = g;
    am->g = g;
    mr = std::make_unique<TmacroRec>();
    toolMan = std::make_unique<TtoolMan>(bul.get(), g);
    vis = &toolMan->liveMan->visible();
    toolMan->liveMan->onDrawLiveGob = {this, &TdrawMan::doDrawLiveGob};
    toolMan->liveMan->onDrawLiveCaption = {this, &TdrawMan::doDrawLiveCaption};
    toolMan->liveMan->onGobReach = {this, &TdrawMan::doGobReach};
    toolMan->liveMan->onDrawLiveObjects = {this, &TdrawMan::doDrawLiveObjects};
    bandDraw = std::make_unique<TbandDraw>();
    toolMan->onRedrawLivelayer = {this, &TdrawMan::doredrawLive};
    toolMan->onRedraw = {this, &TdrawMan::doredraw};
    toolMan->onGetProject = {this, &TdrawMan::doGetProject};
    toolMan->onViewDrawn = {this, &TdrawMan::doViewDrawn};
    toolMan->onGetResults = {this, &TdrawMan::doGetResults};
    toolMan->setms(fms);
    toolMenu = std::make_unique<TtoolMenu>();
    toolMenu->toolMan = toolMan.get();
    toolMan->onRightClick = {toolMenu.get(), &TtoolMenu::doExecute};
    toolMenu->onMenu = {this, &TdrawMan::doMenu};
    toolMenu->snapper = nullptr;
    am->markers = toolMan->snapper->markers;
    bul->onNeedRedraw = {toolMan.get(), &TtoolMan::doRedrawLive};
}

TdrawMan::~TdrawMan() {
    // The project holds a bare pointer to bul. It is cleared only if it still names this one, so a
    // store installed by somebody else stays in place.
    if (project && project->bul == bul.get())
        project->bul = nullptr;
    if (ge) {
        ge->onQuitEdit.clear();
        ge->onDelete.clear();
        ge->onChange.clear();
        ge->onStyleChange.clear();
        ge->onNeedStyleName.clear();
    }
    if (fPick) {
        fPick->onTool.clear();
        fPick->onNeedRedraw.clear();
        fPick->onSettingChanged.clear();
        fPick->onChangeQueryLayer.clear();
        fPick->qc->onChanged.clear();
        // The palette is not freed here, so its pointer to this editor is dropped; a different
        // editor set there is left alone.
        if (fPick->ge == ge)
            fPick->ge = nullptr;
        fPick->backUp = nullptr;
    }
    // The menu points to the tool manager, and the tool and action managers point to bul, so the
    // menu goes first and bul last.
    toolMenu.reset();
    toolMan.reset();
    am.reset();
    mr.reset();
    bul.reset();
    if (stylesOwned)
        delete fms;
}

void TdrawMan::setms(TmicroStyle* value) {
    // The style set made for want of one goes when another takes its place: the new one is
    // borrowed and never freed here.
    TmicroStyle* made = stylesOwned && fms != value ? fms : nullptr;
    if (made)
        stylesOwned = false;
    fms = value;
    toolMan->setms(value);
    if (ge)
        ge->setms(value);
    // Freed only after the tool manager and the editor have been given the new set, so that
    // neither is still using the old one at that moment.
    delete made;
}

void TdrawMan::setPick(TtoolPick* value) {
    fPick = value;
    if (!fPick)
        return;
    fPick->onTool = {this, &TdrawMan::doTool};
    fPick->onNeedRedraw = {toolMan.get(), &TtoolMan::doRedraw};
    fPick->onSettingChanged = {toolMan.get(), &TtoolMan::doSettingChanged};
    fPick->onChangeQueryLayer = {this, &TdrawMan::doChangeQueryLayer};
    fPick->qc->onChanged = {this, &TdrawMan::doColourPick};
    fPick->backUp = bul.get();
    fPick->g = g;
}

void TdrawMan::setPanel(TviewPanel* value) {
    fpanel = value;
    toolMan->onTextBounds = {this, &TdrawMan::doTextBounds};
    toolMan->onEditLabel = {this, &TdrawMan::doEditLabel};
    toolMan->onEditMarker = {this, &TdrawMan::doEditMarker};
    toolMan->onEditMode = {this, &TdrawMan::doEditMode};
    toolMan->onNewObject = {this, &TdrawMan::doNewObject};
    toolMan->onMoveVertex = {this, &TdrawMan::doMoveVertex};
    toolMan->onPostNewObject = {this, &TdrawMan::doPostNewObject};
    toolMan->setpanel(value);
    // Of the two set-up calls only this one gives the palette its view, so setPick has to come
    // before setPanel for the palette to receive it.
    if (fPick && value)
        fPick->view = value->view.get();
}

int32_t TdrawMan::toolsHeight() const {
    return fPick ? fPick->currentHeight() : 0;
}

TstyleChoice* TdrawMan::styleChoice() const {
    return live ? live->styleChoice.get() : nullptr;
}

// The renderer is made at the first request and belongs to the live layer, so it goes with that
// layer and a change of layer brings another renderer. Callers must expect null while there is no
// live layer.
TvecDraw* TdrawMan::liveRenderer() {
    if (!live)
        return nullptr;
    if (!live->vecDraw)
        live->vecDraw = std::make_unique<TvecDraw>();
    return live->vecDraw.get();
}

// ---- layout of the editor, the scale panel and the palette

void TdrawMan::layoutEditor() {
    if (!ge || !fpanel)
        return;
    const int32_t sh = scalePanel ? scalePanel->height() : 0;
    // The editor gets what the scale panel and the palette leave free: in a panel 600 high, with
    // 40 and 100 for those two, it is 460 high. A panel too short for both gives 0 and not a
    // negative height.
    ge->setBounds(0, 0, xdivide, std::max(fpanel->height() - sh - toolsHeight(), 0));
    ge->bringToFront();
}

void TdrawMan::placePanels() {
    if (!fpanel)
        return;
    const int32_t sh = scalePanel ? scalePanel->height() : 0;
    // The scale panel sits directly above the palette, which ends at the bottom edge: with heights
    // 600, 40 and 100 the tops are 460 and 500.
    if (scalePanel)
        scalePanel->setTop(fpanel->height() - sh - toolsHeight());
    if (fPick)
        fPick->setTop(fpanel->height() - toolsHeight());
}

void TdrawMan::restorePanels() {
    if (scalePanel) {
        // The scale panel's tag holds the top it returns to when the editor closes, and the
        // palette goes right below it. Without a scale panel there is no stored place, so the
        // palette is not moved either.
        scalePanel->setTop(static_cast<int32_t>(scalePanel->tag));
        if (fPick)
            fPick->setTop(static_cast<int32_t>(scalePanel->tag) + scalePanel->height());
    }
}

void TdrawMan::HeightChanged() {
    // Only an open editor has to share the height with the two panels; with it hidden they keep
    // their places.
    if (!ge || !ge->visible())
        return;
    layoutEditor();
    placePanels();
}

void TdrawMan::quitEditMode() {
    if (!ge)
        return;
    // Both flags are cleared before the call because doEditMode chooses its branch by inEditMode:
    // it then takes the closing branch, which does not look at the null sender.
    toolMan->snapper->inEditMode = false;
    toolMan->snapper->inEditModePlus = false;
    doEditMode(nullptr);
}

// ---- tools and redraws

void TdrawMan::doTool(plat::TObject*) {
    if (!fPick)
        return;
    setproc("doTool");
    seterr("a");
    toolMan->settool(fPick->ftool);
    seterr("b");
    // Read after settool, so that the key belongs to the tool now in force and not to the one
    // before.
    fPick->key = toolMan->fhelp;
    seterr("c");
    if (ge)
        ge->finish();
    seterr("d");
    onChangeTool.raise(this);
    seterr("e");
    if (fpanel) {
        if (fpanel->canFocus())
            fpanel->setFocus();
        fpanel->refresh();
    }
    setproc("");
}

void TdrawMan::doredraw(plat::TObject* sender) {
    auto* view = dynamic_cast<Tview*>(sender);
    if (!view)
        return;
    setproc("doRedraw");
    toolMan->showOverlaps = live && live->showOverlaps;
    if (fPick)
        fPick->updateScale(view);
    onRedraw.raise(view);
    if (toolMan->ftool == 21) {
        // The selection tool's operations may not have been made yet although its number is set;
        // choosing the tool again is done before they are used below.
        if (!toolMan->selectOps)
            toolMan->settool(21);
        const int32_t q = fPick ? fPick->getqueryId() : -1;
        Tlayer* layer = q >= 0 && layers ? layers->getLayer(q) : nullptr;
        // Without a layer for the query index the selection counts as not hidden. For a layer,
        // every result of visible other than 1 hides it.
        toolMan->getSelectOps().hidden = layer && layer->visible(*view) != 1;
    }
    setproc("");
}

// Fills the caller's record in place. Without a project the record is left untouched, and the
// pointers put into it still belong to the project and its live layer.
void TdrawMan::doGetProject(plat::TObject*, TtoolProject& p) {
    if (!project)
        return;
    p.exists = true;
    p.viewHistory = project->viewHistory.get();
    p.liveMask = project->live ? project->live->metaclip.get() : nullptr;
}

void TdrawMan::doViewDrawn(plat::TObject* sender) {
    auto* view = dynamic_cast<Tview*>(sender);
    if (!navman || !view)
        return;
    TnavMan& nm = *navman;
    nm.currentx = view->centrex;
    nm.currenty = view->centrey;
    nm.currentscale = view->scale();
    if (tokenman)
        tokenman->onNeedLocation = {&nm, &TnavMan::doNamedLocation};
    // The pending name belongs to one exact centre. Drawing the view at another centre drops it,
    // while a change of scale alone keeps it.
    if (!nm.pendingGazLoc.empty() && (view->centrex != nm.pendingx || view->centrey != nm.pendingy))
        nm.pendingGazLoc.clear();
    // Copied after the test above, so that the token manager gets an empty name, not a stale one,
    // once the view has moved.
    if (tokenman)
        tokenman->namedLocation = nm.pendingGazLoc;
}

void TdrawMan::doGetResults(plat::TObject*, TgobArray*& results) {
    results = navman ? &navman->results : nullptr;
}

void TdrawMan::doredrawLive(plat::TObject*) {
    setproc("doRedrawLive");
    TliveMan& lm = *toolMan->liveMan;
    if (layers && layers->liveReport && layers->liveReport->active && live)
        layers->liveReport->process(live);
    TstyleChoice* sc = styleChoice();
    if (toolMan->editOps)
        toolMan->editOps->withCaptionBoxes = sc && sc->isDefaultCaption();
    // The view, the bitmaps and the collection are handed over at each redraw, so a panel or
    // bitmap replaced since the last one is picked up here.
    lm.view = fpanel ? fpanel->view.get() : nullptr;
    lm.basebm = toolMan->basebm.get();
    lm.livebm = toolMan->liveBm.get();
    lm.liveG = g;
    lm.withBlueDots = sc && sc->withBlueDots;
    // The edit operations get the dots only while tool 12 is in use, although the live manager
    // follows the layer's setting whatever the tool.
    if (toolMan->editOps)
        toolMan->editOps->withBlueDots = lm.withBlueDots && toolMan->ftool == 12;
    lm.RedrawLive();
    if (layers && lm.view)
        layers->DrawGrid(*lm.view);
    // The sender is the live collection, unlike onLiveChanged, which is raised with this object.
    onLiveRedrawn.raise(g);
    setproc("");
}

// One handler serves three calls, told apart by the sender. Null prepares the renderer for a pass,
// an object asks for its priority, which comes back in its transitoryIndex, and a view asks for
// pendingGob to be drawn.
void TdrawMan::doDrawLiveGob(plat::TObject* sender) {
    TliveMan& lm = *toolMan->liveMan;
    TstyleChoice* sc = styleChoice();
    TvecDraw* vd = liveRenderer();
    if (!sc || !vd)
        return;
    setproc("doDrawLiveGob");
    if (!sender) {
        lm.withCaptions = sc->labelVisible;
        TmicroLibrary* lib = sc->getms();
        // The style set of the layer's own library comes first; the one held here serves only when
        // the library or its set is absent.
        vd->ms = lib && lib->ms ? lib->ms : fms;
        if (vd->ms)
            vd->ms->showvertices = sc->showVertices;
        vd->isLiveLayer = true;
        vd->pendingStyles = nullptr;
        vd->onWantStyle = {sc, &TstyleChoice::doWantStyle};
        vd->onWantCaption = {sc, &TstyleChoice::doWantCaptions};
        vd->wantLabels = !sc->labelOptions.empty();
        vd->idbm = &lm.idbm();
        // Backgrounds 2 and 3 mean group labels. The flag is kept in a member because the later
        // calls of the same pass read it to suppress the renderer's own labels.
        groupLabelsOn = sc->labelBackground == 2 || sc->labelBackground == 3;
        lm.withGrouplabels = groupLabelsOn;
        if (groupLabelsOn) {
            TgroupLabels& gl = lm.groupLabels();
            gl.labelOptions.clear();
            for (const auto& o : sc->labelOptions)
                gl.labelOptions.push_back(o.id);
            // The font size is a quarter of the circle's diameter, so a diameter of 8 gives 2.
            gl.fontMM = sc->labelCircleDia / 4;
            gl.labelType = sc->labelBackground;
            gl.scale = lm.view ? lm.view->scale() : 0;
        }
        sc->doWantStyle(nullptr);
        setproc("");
        return;
    }
    // Called twice for every live object drawn: the view is told by its type before the object
    // is looked for, so that neither call goes through a failing general cast.
    auto* view = typeid(*sender) == typeid(Tview) ? static_cast<Tview*>(sender) : nullptr;
    auto* gob = view ? nullptr : senderAs<Tgob>(sender);
    // A view of a class derived from Tview fails the exact type test above and is recognised here.
    if (!view && !gob)
        view = dynamic_cast<Tview*>(sender);
    if (gob) {
        gob->transitoryIndex = vd->GetPriority(*gob);
    } else if (view && lm.pendingGob) {
        // A pan draws only what reaches the part of the view it uncovered.
        if (!view->drawWindow.isEmpty() && !TvecDraw::reachesWindow(*view, *lm.pendingGob)) {
            // This exit leaves pendingReach as it was, since nothing has been drawn to measure.
            vd->keepLines(*lm.pendingGob);
            setproc("");
            return;
        }
        // The record is put back after the drawing, so whatever the drawing does to it does not
        // reach the caller.
        const captionBoxRec saved = lm.pendingBox;
        vd->supressLabels = groupLabelsOn;
        // The display has just set the object's index in the live collection; looking it up
        // again would cost a search of the collection for every object drawn.
        vd->idIndex = static_cast<int32_t>(lm.pendingGob->index);
        vd->doDraw(*view, *lm.pendingGob);
        // Asked for after doDraw, since it is the reach of what has just been drawn.
        lm.pendingReach = vd->drawnReach(*view, *lm.pendingGob);
        lm.pendingBox = saved;
    }
    setproc("");
}

// Draws a run of objects in one call, as an alternative to the one-by-one path of doDrawLiveGob.
// False comes back without drawing when the renderer, the view or the style choice is missing. The
// null-sender call must have come first, as groupLabelsOn and the renderer's settings are taken
// from it.
bool TdrawMan::doDrawLiveObjects(std::span<Tgob* const> gobs, std::vector<int32_t>& reach,
                                 const std::function<void(std::size_t)>& alongside) {
    TliveMan& lm = *toolMan->liveMan;
    TvecDraw* vd = liveRenderer();
    if (!vd || !lm.view || !styleChoice())
        return false;
    vd->supressLabels = groupLabelsOn;
    return bandDraw->draw(*lm.view, *vd, gobs, reach, alongside);
}

void TdrawMan::doGobReach(plat::TObject* sender) {
    TliveMan& lm = *toolMan->liveMan;
    auto* view = senderAs<Tview>(sender);
    TvecDraw* vd = liveRenderer();
    // A reach of -1 stands for none: the sender is not a view, there is no live layer, or no
    // object is pending.
    lm.pendingReach = view && vd && lm.pendingGob ? vd->reachOf(*view, *lm.pendingGob) : -1;
}

void TdrawMan::doDrawLiveCaption(plat::TObject* sender) {
    auto* view = senderAs<Tview>(sender);
    TliveMan& lm = *toolMan->liveMan;
    Tgob* gob = lm.pendingGob;
    if (!view || !gob)
        return;
    // Text objects go on even with captions switched off, because their box marks the object
    // itself.
    if (!lm.withCaptions && gob->obType() != obText)
        return;
    // Filled in place: the display reads it back.
    captionBoxRec& rec = lm.pendingBox;
    TstyleChoice* sc = styleChoice();
    TvecDraw* vd = liveRenderer();
    bool hasText = false;
    if (sc && vd) {
        // The renderer carries the question and the answer: doWantCaptions is given the renderer
        // and leaves its result in pendingCaptions. The list is cleared first so that captions of
        // the previous object are not counted as this one's.
        vd->pendingGob = gob;
        vd->pendingCaptions.clear();
        sc->doWantCaptions(vd);
        hasText = vd->pendingCaptions.count() > 0;
        rec.active = sc->fLabelActive;
    }
    rec.empty = !hasText;
    if (gob->obType() == obText) {
        int32_t x = 0;
        int32_t y = 0;
        if (!gob->xy.empty() && !gob->xy[0].empty())
            view->screenXY(gob->xy[0][0].x, gob->xy[0][0].y, x, y);
        rec.inx = x;
        rec.iny = y;
        // A text gets a small box around its first vertex: at 100, 50 it runs from 96 to 104 and
        // from 48 to 52. An object without vertices gets it around 0, 0.
        rec.box = TRect{x - 4, y - 2, x + 4, y + 2};
        rec.gob = gob;
        rec.circle = false;
    } else if (hasText && vd && vd->ms) {
        // The display hands over the object's own record; only a record of another object is
        // looked up.
        if (rec.gob != gob)
            lm.findCaption(gob, rec);
        // Set again because the look-up above is handed the record and may have changed it.
        rec.empty = false;
        const TRect drawn = vd->doLabel(*view, *gob);
        // The last... values read below describe the label doLabel has just drawn, so they have to
        // be taken before another label is drawn with this style set.
        TmicroStyle& st = *vd->ms;
        rec.inx = st.lastInx;
        rec.iny = st.lastIny;
        rec.fontHt = st.lastFontHt;
        rec.circle = st.lastLabelCircle;
        rec.box = drawn;
        rec.linelabelmode = st.lineLabelMode;
        rec.gob = gob;
        TliveMan::updateCaptionBox(rec);
    } else {
        // The seed is worked out by the object's own collection, with the live one standing in for
        // an object that has none.
        TgobArray* owner = gob->g ? gob->g : g;
        if (owner)
            owner->getseed(*gob);
        // An object whose seed cannot be worked out is labelled at the middle of its box.
        const bool seeded = gob->seedx != seedNotComputed;
        // With x1 at 10 and x2 at 30 the fallback is 20. The label offset is added before the
        // conversion to the screen, so it is in the units of the object's coordinates and not in
        // pixels.
        const double sx = seeded ? gob->seedx : (gob->x1 + gob->x2) / 2;
        const double sy = seeded ? gob->seedy : (gob->y1 + gob->y2) / 2;
        int32_t x = 0;
        int32_t y = 0;
        view->screenXY(sx + gob->labelx, sy + gob->labely, x, y);
        rec.inx = x;
        rec.iny = y;
        // An object without a caption still gets a box of 24 by 12 pixels: at 200, 100 it runs
        // from 188 to 212 and from 94 to 106.
        rec.box = TRect{x - 12, y - 6, x + 12, y + 6};
        rec.gob = gob;
        rec.linelabelmode = 0;
        rec.circle = false;
        TliveMan::updateCaptionBox(rec);
    }
}

void TdrawMan::doTextBounds(plat::TObject* sender) {
    auto* gob = dynamic_cast<Tgob*>(sender);
    if (!gob || !fms || !fms->textMan)
        return;
    // The object's style is loaded first, so that the bounds are worked out with it and not with
    // the style of the text handled before.
    fms->textMan->LoadGobStyle(*gob);
    fms->textMan->UpdateTextBounds(*gob);
}

// ---- new objects and the object editor

void TdrawMan::writeField(Tgob& gob, int32_t fieldid, const std::string& text) {
    // The field number selects the target: the two named constants are tested first, then 0 to 999
    // are columns of the collection and 1000 to 9999 fields of the data link. Other numbers write
    // nothing.
    if (fieldid == TstyleChoice::kFieldCaption) {
        gob.fcaption = text;
    } else if (fieldid == TstyleChoice::kFieldId) {
        gob.fid = text;
    } else if (fieldid >= 0 && fieldid < 1000) {
        // Only a column the collection has; any other index writes nothing.
        const int32_t columns = gob.g && gob.g->hasColumns() ? gob.g->columns().getcount() : 0;
        if (fieldid < columns)
            gob.setcol(fieldid, text);
    } else if (fieldid >= 1000 && fieldid <= 9999) {
        // Link fields are numbered from 1000, so 1003 is field 3 of the link. Without a link the
        // text is dropped.
        if (live && live->dataLink)
            live->dataLink->setValue(gob, fieldid - 1000, text);
    }
}

// Handles the whole life of an object in the editor, by sender: an object has just been drawn and
// gets its style and the editor, the snapper ends the edit, and a button of the editor finishes or
// discards. Another sender is ignored.
void TdrawMan::doNewObject(plat::TObject* sender) {
    if (auto* gob = dynamic_cast<Tgob*>(sender)) {
        seterr("err1");
        gob->state = 4;
        // The style last kept in the tool settings for this type of object is used, or the type's
        // default. Other types go on with 0.
        uint32_t uid = 0;
        TQVini& ini = *toolMan->toolsini;
        switch (gob->obType()) {
        case obPoint:
            uid = ini.readCardinal("options", "point uid", TstyleChoice::kPointDefault);
            break;
        case obLine:
            uid = ini.readCardinal("options", "line uid", TstyleChoice::kLineDefault);
            break;
        case obPolygon:
            uid = ini.readCardinal("options", "polygon uid", TstyleChoice::kPolyDefault);
            break;
        case obText:
            uid = ini.readCardinal("options", "text uid", TstyleChoice::kTextDefault);
            break;
        default:
            break;
        }
        TstyleChoice* sc = styleChoice();
        TmicroLibrary* lib = sc ? sc->getms() : nullptr;
        if (!lib && fms)
            lib = fms->microLibrary.get();
        TmicroLibraryItem* entry = nullptr;
        if (lib) {
            const int32_t i = lib->findOrDefault(gob->obType(), uid);
            // A negative index means that no entry was found; the object then keeps the style it
            // came with.
            entry = i >= 0 ? lib->getItem(i) : nullptr;
        }
        seterr("err2");
        if (entry) {
            // Without a style choice the option is 4, so the branches for 2 and 3, which use sc,
            // are reached only when it exists. These two store the style in a field, as its number
            // or its name; the other options set it on the object.
            const int32_t option = sc ? sc->option : 4;
            if (option == 2)
                writeField(*gob, sc->fieldid, std::to_string(entry->UserStyleNum));
            else if (option == 3)
                writeField(*gob, sc->fieldid, entry->name);
            else
                gob->styleNumber = entry->UserStyleNum;
        }
        toolMan->snapper->withNewObject = true;
        newObject(*gob);
        // Follows newObject because that gives a point its box, and the bounds are widened by this
        // box.
        liveChanged(gob);
        return;
    }
    if (sender == toolMan->snapper.get()) {
        if (Tgob* edited = ge ? ge->liveGob() : nullptr)
            edited->state = 0;
        // The snapper's end of an edit is treated as a press of the finish button, by calling this
        // method again with that button as the sender.
        if (ge)
            doNewObject(ge->finishBut);
        liveChanged();
        return;
    }
    auto* button = dynamic_cast<Tbutton*>(sender);
    if (!button || !ge)
        return;
    if (toolMan->drawOps)
        toolMan->drawOps->newIndex = -1;
    if (toolMan->brushOps)
        toolMan->brushOps->newIndex = -1;
    TliveMan& lm = *toolMan->liveMan;
    if (button == ge->finishBut) {
        ge->hide();
        toolMan->snapper->onFinishEdit.clear();
        if (ge->changed) {
            toolMan->snapper->fullredrawNeeded = false;
            // The object's rectangle has to be added before the live redraw that uses it, and this
            // is done only for an edit that changed something.
            lm.addToRedrawrect(ge->fgob);
            toolMan->RedrawLive();
        }
        toolMan->Refresh();
    } else if (button == ge->delBut) {
        ge->hide();
        toolMan->snapper->fullredrawNeeded = false;
        // Taken while the object still exists; after the deletion below there would be no object
        // to read it from.
        lm.addToRedrawrect(ge->fgob);
        toolMan->snapper->onFinishEdit.clear();
        if (toolMan->editOps)
            toolMan->editOps->editIndex = -1;
        // The index is looked up before the editor's pointer is cleared, and the pointer is
        // cleared before the deletion, so the editor does not hold an object that has gone.
        const int32_t i = g && ge->fgob ? g->IndexOf(ge->fgob) : -1;
        ge->fgob = nullptr;
        if (i >= 0) {
            // The discard is an undo step as a deletion is: without it a later undo would
            // return to the snapshot that holds the discarded object.
            if (bul)
                bul->applyPending();
            g->Delete(i);
            if (bul)
                bul->save("vertex");
        }
        if (live)
            live->UpdateBounds();
        toolMan->RedrawLive();
        onLiveChanged.raise(this);
    } else {
        // A button that is neither of the two changes nothing, and the panels stay where they are.
        return;
    }
    restorePanels();
}

// Brings the bounds of the file and the layer in line with the collection, then reports the
// change. The short way is taken only if the layer has this one collection, its box already has an
// area, and the new object has a vertex and is the last in the collection. Every other case,
// including a call without an object, takes the full way.
void TdrawMan::liveChanged(const Tgob* added) {
    // An object added to a layer whose bounds are known widens them by its box: walking every
    // object of a large layer for it would cost far more than the object.
    if (live && added && g && live->boundsInitialized && live->getcount() == 1 &&
        live->getItem(0) && live->getItem(0)->fg == g && g->count() > 1 && g->x2 > g->x1 &&
        g->y2 > g->y1 && !added->xy.empty() && !added->xy[0].empty() &&
        g->slot(g->count() - 1) == added) {
        TlayerFile* f = live->getItem(0);
        // Bounds only grow here: with x from 0 to 100 and an object from 90 to 120 the result is 0
        // to 120. A removal therefore cannot use this way.
        g->x1 = std::min(g->x1, added->x1.value());
        g->y1 = std::min(g->y1, added->y1.value());
        g->x2 = std::max(g->x2, added->x2.value());
        g->y2 = std::max(g->y2, added->y2.value());
        // The box is passed upwards, from collection to file to layer, so that the three agree
        // without UpdateBounds.
        f->x1 = g->x1;
        f->y1 = g->y1;
        f->x2 = g->x2;
        f->y2 = g->y2;
        live->fx1 = f->x1;
        live->fy1 = f->y1;
        live->fx2 = f->x2;
        live->fy2 = f->y2;
        onLiveChanged.raise(this);
        return;
    }
    if (live) {
        if (TlayerFile* f = live->getItem(0); f && g) {
            f->x1 = g->x1;
            f->y1 = g->y1;
            f->x2 = g->x2;
            f->y2 = g->y2;
        }
        // Called after the file has taken over the collection's box, so that the layer is worked
        // out from current values.
        live->UpdateBounds();
    }
    onLiveChanged.raise(this);
}

// Makes the editor at first need and returns the same one afterwards. Its owner is the panel's
// owner, so it is not freed here. The style set and the style choice are renewed at each call,
// since either may have changed since the last; the event handlers for the edit are left to the
// caller.
TgobEdit& TdrawMan::makeEditor() {
    if (!ge) {
        TComponent* owner = fpanel ? fpanel->owner() : nullptr;
        ge = new TgobEdit(owner, fms);
        if (auto* w = dynamic_cast<TWinControl*>(owner))
            ge->setParent(w);
        ge->view = fpanel ? fpanel->view.get() : nullptr;
        ge->onNeedRedrawlive = {toolMan.get(), &TtoolMan::doRedrawLive};
        ge->backUp = bul.get();
    } else {
        ge->setms(fms);
    }
    ge->styleChoice = styleChoice();
    return *ge;
}

void TdrawMan::newObject(Tgob& gob) {
    setproc("newObject");
    TgobEdit& e = makeEditor();
    if (fPick)
        fPick->ge = &e;
    e.fieldOptions =
        live && live->dataLink ? live->dataLink->fieldOptions() : std::vector<std::string>{};
    e.dataLink = live ? live->dataLink.get() : nullptr;
    if (live && live->autoId) {
        // With prefix W and next number 7 the object gets W7 and the counter moves to 8. An id it
        // already had is replaced.
        gob.fid = live->autoIDprefix + std::to_string(live->autoIDnext);
        ++live->autoIDnext;
    }
    TstyleChoice* sc = styleChoice();
    e.fieldID = sc ? sc->fieldid : 0;
    if (sc)
        e.onNeedStyleName = {this, &TdrawMan::doNeedStyleName};
    toolMan->snapper->onDelete = {this, &TdrawMan::doDelete};
    toolMan->getDrawOps().onStartLine = {this, &TdrawMan::doStartLine};
    toolMan->onStartLine = {this, &TdrawMan::doStartLine};
    // A change to a text asks for a live redraw, while the other types need only a refresh for it.
    // The style handler below redraws for both.
    if (gob.obType() == obText)
        e.onChange = {toolMan.get(), &TtoolMan::doRedrawLive};
    else
        e.onChange = {toolMan.get(), &TtoolMan::doRefresh};
    e.onStyleChange = {toolMan.get(), &TtoolMan::doRedrawLive};
    e.setToolMan(toolMan.get());
    if (gob.obType() == obPoint && !gob.xy.empty() && !gob.xy[0].empty() && fpanel) {
        // A point has no extent of its own, so it gets a box around it: if mp is 2, d is 20, and a
        // point at 100, 50 gets 80 to 120 by 30 to 70. This precedes addToRedrawrect, which is
        // given the object next.
        const double d = 10 * fpanel->view->mp();
        const xyrec p = gob.xy[0][0];
        gob.x1 = p.x - d;
        gob.y1 = p.y - d;
        gob.x2 = p.x + d;
        gob.y2 = p.y + d;
    }
    // Everything the object is drawn with is set before the repaint that names it: a change
    // after it would be found only by reading the whole layer again.
    gob.tipType = sc ? sc->labelArrow : gob.tipType;
    toolMan->liveMan->addToRedrawrect(&gob);
    toolMan->RedrawLive();
    e.isNew = true;
    e.setGob(&gob);
    // The snapper and both editor buttons share one handler, which tells them apart by the sender.
    // They are set anew here because an edit of an existing object installs doFinishEdit instead.
    toolMan->snapper->onFinishEdit = {this, &TdrawMan::doNewObject};
    e.onQuitEdit = {this, &TdrawMan::doNewObject};
    e.onDelete = {this, &TdrawMan::doNewObject};
    layoutEditor();
    e.show();
    // The quit handler installed here has no branch for the revert button, so the button is
    // hidden.
    e.revBut->hide();
    placePanels();
    setproc("");
}

// A deletion asked for through the snapper takes the path of the editor's delete button in
// doNewObject, also while an existing object is being edited.
void TdrawMan::doDelete(plat::TObject*) {
    if (ge)
        doNewObject(ge->delBut);
}

void TdrawMan::doStartLine(plat::TObject*) {
    if (ge)
        ge->hide();
}

void TdrawMan::doPostNewObject(plat::TObject*) {}

void TdrawMan::doNeedStyleName(plat::TObject* sender) {
    auto* gob = dynamic_cast<Tgob*>(sender);
    if (TstyleChoice* sc = styleChoice(); sc && gob)
        sc->doNeedStylename(*gob);
}

void TdrawMan::doMoveVertex(plat::TObject* sender) {
    if (ge && ge->ce)
        ge->ce->doMoveVertex(sender);
}

// Called on both entering and leaving edit mode; the snapper's flag says which. On leaving, the
// sender is not used; on entering, it must be the collection of edited objects, whose first object
// goes to the editor.
void TdrawMan::doEditMode(plat::TObject* sender) {
    Tsnapper& sn = *toolMan->snapper;
    if (!sn.inEditMode) {
        if (ge)
            ge->hide();
        restorePanels();
        // A tool waiting in pendingTool is switched to only now that the edit has ended; 0 means
        // that none is waiting.
        if (toolMan->editOps && toolMan->editOps->pendingTool > 0) {
            toolMan->settool(toolMan->editOps->pendingTool);
            toolMan->editOps->pendingTool = 0;
        }
        return;
    }
    auto* objects = dynamic_cast<TgobArray*>(sender);
    Tgob* first = objects && objects->count() > 0 ? objects->getItem(0) : nullptr;
    if (!first)
        return;
    // Done before setGob, so that the editor is filled from a justification that has been checked.
    if (first->obType() == obText && fms && fms->textMan)
        fms->textMan->checkTextJustify(first->fHjustify, *first);
    TgobEdit& e = makeEditor();
    if (fPick)
        fPick->ge = &e;
    e.fieldOptions =
        live && live->dataLink ? live->dataLink->fieldOptions() : std::vector<std::string>{};
    e.dataLink = live ? live->dataLink.get() : nullptr;
    TstyleChoice* sc = styleChoice();
    e.fieldID = sc ? sc->fieldid : 0;
    if (sc)
        e.onNeedStyleName = {this, &TdrawMan::doNeedStyleName};
    // The editor is shared with new objects, so the handlers left by newObject are replaced before
    // it is filled and shown.
    e.onQuitEdit = {this, &TdrawMan::doFinishEdit};
    e.onDelete = {this, &TdrawMan::doFinishEdit};
    e.onChange = {toolMan.get(), &TtoolMan::doRefresh};
    e.onStyleChange = {toolMan.get(), &TtoolMan::doRedrawLive};
    sn.onDelete = {this, &TdrawMan::doDelete};
    sn.onFinishEdit = {this, &TdrawMan::doFinishEdit};
    e.isNew = false;
    e.setGob(first);
    layoutEditor();
    e.show();
    placePanels();
    toolMan->getEditOps().onModifyGob = {&e, &TgobEdit::doModifyGob};
}

void TdrawMan::doFinishEdit(plat::TObject* sender) {
    if (!ge)
        return;
    // A revert keeps the edit going: only the editor's place is restored.
    if (sender == ge->revBut) {
        layoutEditor();
        return;
    }
    // The snapper's finish event arrives here too. It matches neither button, so nothing more is
    // asked of the edit operations and only the editor is closed.
    if (sender == ge->finishBut)
        toolMan->getEditOps().doQuitEdit();
    else if (sender == ge->delBut)
        toolMan->getEditOps().doDeleteEdit();
    ge->hide();
    restorePanels();
}

// ---- captions and markers

void TdrawMan::doEditLabel(plat::TObject* sender) {
    auto* gob = dynamic_cast<Tgob*>(sender);
    if (!gob || !fpanel)
        return;
    // Kept for doEditPoint, which is called from inside the dialog and has no other way to the
    // object.
    saveGob = gob;
    const TPoint cursor{fpanel->view->cursorx, fpanel->view->cursory};
    const TPoint screen = fpanel->clientToScreen(cursor);
    TPoint client = screen;
    // Zero stands for an unknown window size and switches off the edge tests below.
    int32_t clientW = 0;
    int32_t clientH = 0;
    if (hasApplication()) {
        if (TCustomForm* main = application().mainForm()) {
            client = main->screenToClient(screen);
            clientW = main->clientWidth();
            clientH = main->clientHeight();
        }
    }
    // A text is edited in the object editor, placed beside the view; the small memo dialog further
    // down is for the other types.
    if (gob->obType() == obText) {
        TgobEdit& e = makeEditor();
        e.isNew = false;
        e.onChange = {toolMan.get(), &TtoolMan::doRefresh};
        e.onQuitEdit = {this, &TdrawMan::doNewObject};
        e.onDelete = {this, &TdrawMan::doNewObject};
        toolMan->snapper->onFinishEdit = {this, &TdrawMan::doNewObject};
        e.setGob(gob);
        layoutEditor();
        e.show();
        e.revBut->hide();
        placePanels();
        return;
    }
    auto editor = std::make_unique<TmemoEdit>();
    // Points to an editor that lives only until this method returns. It lets doEditPoint read the
    // text during execute and is set back to null afterwards.
    ce = editor.get();
    editor->setCaption(word("general", "caption"));
    const char* abortText = gob->obType() == obPoint     ? "Edit point"
                            : gob->obType() == obLine    ? "Edit line"
                            : gob->obType() == obPolygon ? "Edit polygon"
                                                         : nullptr;
    if (abortText) {
        editor->abortBut->setCaption(word("edit", abortText));
        editor->onAbort = {this, &TdrawMan::doEditPoint};
    }
    int32_t x = screen.x;
    int32_t y = screen.y;
    const int32_t gap = os ? os->gp(12) : 12;
    // A dialog that would cross the right edge opens to the left of the cursor: at 900 in a window
    // 1000 wide, a width of 200 reaches 1100, so x moves back by 200. The test uses window
    // coordinates, the shift applies to the screen position.
    if (clientW > 0 && editor->width() + client.x >= clientW)
        x -= editor->width();
    // The height it shows with: a captioned memo editor grows by its heading.
    const int32_t h = editor->height() + (editor->caption().empty() ? 0 : gap);
    // The same at the lower edge: with h 100, gap 12 and the cursor at 700 of 800, the sum is 812,
    // so the dialog moves up by 112.
    if (clientH > 0 && h + gap + client.y >= clientH)
        y -= h + gap;
    std::string text = gob->fcaption;
    // The dialog works on a copy, so the object's caption changes only when it is accepted.
    if (editor->execute(text, x, y)) {
        gob->fcaption = text;
        toolMan->liveMan->addToRedrawrect(gob);
        toolMan->RedrawLive();
    }
    ce = nullptr;
}

void TdrawMan::doEditPoint(plat::TObject*) {
    if (!ce || !saveGob)
        return;
    // The text typed so far is stored here, because doEditLabel writes it back only for an
    // accepted dialog.
    saveGob->fcaption = ce->getBarText();
    toolMan->getEditOps().intoEditMode(*saveGob);
}

void TdrawMan::doEditMarker(plat::TObject* sender) {
    if (!fpanel)
        return;
    auto* marker = dynamic_cast<Tgob*>(sender);
    const TPoint screen =
        fpanel->clientToScreen(TPoint{fpanel->view->cursorx, fpanel->view->cursory});
    TmarkerEdit editor;
    editor.view = fpanel->view.get();
    // The result -1 asks for the marker to be deleted and 1 for a redraw only; other results leave
    // the display as it is.
    const int32_t r = editor.execute(marker, screen.x, screen.y);
    Tsnapper& sn = *toolMan->snapper;
    if (r == -1) {
        Tmarkers& m = toolMan->liveMan->markers();
        // Without a snapped marker there is nothing to delete.
        if (sn.snapMarker >= 0 && sn.snapMarker < m.count())
            m.Delete(sn.snapMarker);
        // The snap is cleared with the deletion, since the old index would now name another marker
        // or none.
        sn.snapType = 0;
        sn.snapMarker = -1;
    }
    if (r == -1 || r == 1)
        toolMan->RedrawLive();
}

// ---- colours, query layer, progress

void TdrawMan::doColourPick(plat::TObject*) {
    if (!fPick)
        return;
    TpickerOps& p = toolMan->getPickerOps();
    p.setColour(fPick->qc->current);
    p.setFill(fPick->qc->currentFillStyle);
    // Comes last, so that the colour and the fill style chosen in the palette are both set when it
    // runs.
    p.Drop();
}

void TdrawMan::doChangeQueryLayer(plat::TObject*) {
    const int32_t index = fPick ? fPick->getqueryId() : -1;
    const int32_t count = layers ? layers->getcount() : 0;
    log("dochangequery");
    log("dochangequery " + std::to_string(index) + " " + std::to_string(count));
    // The marks of the old selection are removed while selectOps still points to its collection;
    // after the switch below they could no longer be reached. Slots may be null.
    if (toolMan->selectOps && toolMan->selectOps->g) {
        TgobArray& q = *toolMan->selectOps->g;
        for (int32_t i = 0; i < q.getcount(); ++i)
            if (Tgob* ob = q.slot(i))
                ob->state = 0;
    }
    log("dochangequery a");
    TselectOps& s = toolMan->getSelectOps();
    // An index beyond the layer list stands for the live layer.
    Tlayer* layer = index >= 0 && index < count ? layers->getLayer(index) : nullptr;
    TlayerFile* file = layer ? layer->getItem(0) : nullptr;
    TgobArray* qg = file ? file->getg() : nullptr;
    // The live collection is used not only for an index outside the list but also for a layer
    // without a file or a file without a collection. With 3 layers, index 3 therefore selects from
    // the live layer.
    s.isLive = qg == nullptr;
    s.g = qg ? qg : g;
    log("dochangequery b");
    s.obType = fPick ? fPick->fqueryObType : 0;
    log("dochangequery c");
    // Raised after the new collection and object type are in place, so that a handler already sees
    // the new source.
    onClearSelection.raise(this);
}

void TdrawMan::doPercent(plat::TObject*) {
    // The value is read from the action manager, not from the sender, and counts as 0 without one.
    const int32_t pc = am ? am->percent() : 0;
    r_base::appcap(pc);
}

} // namespace qv
