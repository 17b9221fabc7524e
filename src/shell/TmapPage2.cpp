/*
 * Builds the map page and keeps its parts in step: the drawing view, tool palette, side panel,
 * scale strip, selection page and editors. The constructor wires these together mostly through
 * callbacks, and further panels are made when the side panel or a click first asks for them.
 * Navigation requests arrive in doNavigate, which picks the action from the type of the sender,
 * moves the shared view and asks the project to redraw. Finished draws come back through toolDrawn
 * and doDrawFinished. The page expects a layout first, then firstView, which places the view and
 * requests the first full map. On the way out, releaseLive frees the drawing manager after the
 * panels that point into it have let go.
 */
#include "shell/TmapPage2.h"

#include "bitmap/Tbm24.h"
#include "bitmap/TosDraw.h"
#include "bitmap/Twic.h"
#include "controls/TmissingPanel.h"
#include "controls/Tpick.h"
#include "controls/Tsidemenu.h"
#include "controls/r_edit.h"
#include "controls/r_edit2.h"
#include "data/TdataLinkLite.h"
#include "drawman/TdrawMan.h"
#include "drawman/ToverPanel.h"
#include "drawman/TtoolPick.h"
#include "drawman/r_toolsUI.h"
#include "editors/TstyleSetEdit.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "navigation/TactionPage.h"
#include "navigation/Tfkey.h"
#include "navigation/Tgaz.h"
#include "navigation/TmacroHub.h"
#include "navigation/TnavMan.h"
#include "navigation/TselDataPage.h"
#include "navigation/TselPage2.h"
#include "navigation/TshortGroup.h"
#include "navigation/TshortMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "page/TPDF.h"
#include "page/Tfurniture.h"
#include "page/TgoogleOverlay.h"
#include "page/panels/TimagePage.h"
#include "page/r_pageOutput.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/ui/WinApi.h"
#include "project/Tlayer.h"
#include "project/TlayerEdit.h"
#include "project/TlayerFile.h"
#include "project/TlayerItem.h"
#include "project/TlayerPanel.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "project/TprojectPanel.h"
#include "project/TsetPanel.h"
#include "project/TstyleChoice.h"
#include "project/TvisPage.h"
#include "project/r_layers.h"
#include "raster/draw/TbitMan.h"
#include "raster/draw/TimageDir.h"
#include "shell/TliveReport.h"
#include "shell/TlivelayerPanel.h"
#include "shell/TscalePanel.h"
#include "shell/TsidePanel.h"
#include "shell/TtabForm.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "ukdata/TprojectionBase.h"
#include "view/TactionMan.h"
#include "view/TbackUpLive.h"
#include "view/TliveMan.h"
#include "view/Tmarkers.h"
#include "view/TnavOps.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"
#include "view/TviewPanel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>

namespace qv {

namespace {

using plat::gfx::RGB;

// Scales a design size to screen pixels through os. While os does not exist the size is used
// unscaled with its fraction cut off, so 41.7 gives 41.
int32_t gp(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(pixels);
}

// Turns an edge rectangle into the left, top, width and height that setBounds takes: {0, 519, 290,
// 560} becomes 0, 519, 290, 41. A null control is skipped, so the layout can name parts that are
// not there.
void place(plat::ui::TControl* c, const TRect& r) {
    if (c)
        c->setBounds(r.left, r.top, r.width(), r.height());
}

void showIf(plat::ui::TControl* c, bool value) {
    if (c)
        c->setVisible(value);
}

} // namespace

// Builds the page in order of dependence. The view comes first because the palette, side panel and
// scale strip receive it; the drawing manager comes next because the palette takes its tools
// settings and tool manager; the side panel and strip follow because later handlers are bound to
// them. A null project is accepted: the code here checks it before each use, and the handlers that
// need its layers then stay unbound.
TmapPage2::TmapPage2(TtabForm* owner, TmicroStyle* ms) : TQVcontrol(owner), form(owner) {
    setParent(owner);
    log("create a");
    const TRect client = owner->clientRect();
    viewpanel = new TviewPanel(this);
    viewpanel->setBounds(100, 0, std::max(client.width() - 100, 1), std::max(client.height(), 1));
    viewpanel->initView(0, 0, 10000, 10000);
    viewpanel->onMouseLeave3 = {this, &TmapPage2::doMouseLeave};
    viewpanel->onMouseMove3 = {this, &TmapPage2::doMouseMove2};
    viewpanel->forcerefresh = true;
    view = viewpanel->view.get();
    // The program-wide resources keep the same view once they exist.
    view->snapPixels = 5;
    // The project's tool is kept aside before the palette exists, because onRememberTool below
    // overwrites project->currentTool whenever the palette reports a tool. firstView writes the
    // kept value back and doNavigate then selects it.
    firstTool = project ? static_cast<int32_t>(project->currentTool) : 0;
    log("create b");

    // The drawing manager works directly on the live layer's object list when there is one;
    // without a project or live layer it is given null.
    drawman =
        std::make_unique<TdrawMan>(ms, project && project->live ? project->live->fg : nullptr);
    // The live layer as the project opened it is where undo stops; its state is taken once the
    // first map is on the screen (or before any input, script or store use that comes sooner).
    drawman->bul->setBaselineLater();
    log("create c");

    toolPick = new TtoolPick(this, ms, drawman->toolMan->toolsini.get());
    toolPick->setParent(this);
    toolPick->view = view;
    r_layers::toolsIni = drawman->toolMan->toolsini.get();
    toolPick->toolMan = drawman->toolMan.get();
    // The palette's project callbacks capture nothing and read the global project each time they
    // run. They therefore follow a project that is replaced later, and do nothing or return an
    // empty result while there is none.
    toolPick->onRememberTool = [](int32_t tool) {
        if (project)
            project->currentTool = static_cast<uint32_t>(tool);
    };
    toolPick->onGetQueryLayer = []() { return project ? project->queryLayer : std::string(); };
    toolPick->onSetQueryLayer = [](const std::string& layerName) {
        if (project)
            project->queryLayer = layerName;
    };
    toolPick->onGetStyleChoice = []() -> TstyleChoice* {
        return project && project->live ? project->live->styleChoice.get() : nullptr;
    };
    toolPick->onGetDataLink = []() -> TdataLinkLite* {
        return project && project->live ? project->live->dataLink.get() : nullptr;
    };
    toolPick->defaultToolSet();
    toolPick->onMinimize = {this, &TmapPage2::doMinimize};
    toolPick->onShow = {this, &TmapPage2::doResize};
    log("create d");

    sidepanel = new TsidePanel(this, project);
    sidepanel->setParent(this);
    scalePanel = new TscalePanel(this, view, project);
    scalePanel->setParent(this);
    drawman->scalePanel = scalePanel;
    drawman->setPick(toolPick);
    drawman->toolMan->onCloseDlgs = {this, &TmapPage2::doCloseDlgs};
    // Connecting the view comes before onChangeTool is bound below, so a tool selected during this
    // call does not reach doChangeTool while the page is still being wired.
    drawman->setPanel(viewpanel);
    toolPick->onSelectBut = {sidepanel, &TsidePanel::doSelectBut};
    toolPick->onScaleChanged = {sidepanel, &TsidePanel::doUpdatescale};
    // Unlike the callbacks above, these two are bound to the present Tlayers object itself, not
    // looked up through the project at each call. They hold good for as long as that object lives.
    if (project && project->layers) {
        toolPick->onNeedQueryLayers = {project->layers.get(), &Tlayers::doNeedQueryLayers};
        toolPick->onNeedQueryLayer = {project->layers.get(), &Tlayers::doNeedQueryLayer};
    }
    log("create e");

    drawman->onChangeTool = {this, &TmapPage2::doChangeTool};
    drawman->toolMan->onDrawn = {this, &TmapPage2::toolDrawn};
    if (project) {
        // The snapper shares the layers' own snap list and line store instead of copies, and asks
        // Tlayers for lines through onNeedLines. Both the drawing manager and the snapper thus
        // hold raw pointers into the project, which must outlive their use.
        if (project->layers) {
            drawman->onRedraw = {project->layers.get(), &Tlayers::doDraw};
            drawman->layers = project->layers.get();
            drawman->toolMan->snapper->snapLayers = project->layers->snapLayers.get();
            drawman->toolMan->snapper->allLines = project->layers->allLines.get();
            drawman->toolMan->snapper->onNeedLines = {project->layers.get(), &Tlayers::doNeedLines};
        }
        drawman->live = project->live.get();
    }

    drawman->toolMan->onSelect = {sidepanel, &TsidePanel::doHitsSelect};
    sidepanel->drawMan = drawman.get();
    sidepanel->view = view;
    sidepanel->scaleStrip = scalePanel;
    // The side panel changes tools through the palette, not directly on the view, so the palette,
    // the remembered project tool and the drawing side stay in agreement.
    sidepanel->onShowTool = [this](uint32_t tool) {
        toolPick->setTool(static_cast<int32_t>(tool));
    };
    sidepanel->onNavKey = [this](uint16_t code, uint32_t shift) {
        if (drawman)
            drawman->toolMan->navOps->doKeyUp(this, code,
                                              static_cast<plat::ui::TShiftState>(shift));
    };
    // A change of the styles rebuilds the options; a redraw tells the palette as the layers
    // panel, so that the select tool's query layers follow what is visible.
    sidepanel->onPickChanged = [this](bool styles) {
        if (styles)
            toolPick->UpdateOptions();
        else
            toolPick->doChanged(sidepanel->layerPanel);
    };
    sidepanel->onRelayout = {this, &TmapPage2::doResize};
    // Without a function key table each key reads as code 0.
    sidepanel->fkeyOf = [](int32_t n) { return fkeys ? fkeys->getkey(n) : 0; };
    sidepanel->fkeyName = [](int32_t code) { return Tfkey::getname(code); };
    scalePanel->onUpdateScale = {sidepanel, &TsidePanel::doUpdatescale};
    drawman->toolMan->navOps->onGoToLastProject = {this, &TmapPage2::doGoToLastProject};
    // The side panel asks for a section's panel by its code, and makePanel builds it at that
    // moment. Code that looks for a panel elsewhere in the page must therefore accept that it may
    // not exist yet.
    sidepanel->onMakePanel = [this](int32_t code, TsideItem* item) {
        return makePanel(code, item);
    };
    sidepanel->onMakeSelPage = [this]() -> plat::ui::TControl* { return makeSelPage(); };
    sidepanel->onHideEditors = [this] {
        showIf(childPanel, false);
        showIf(layerEdit, false);
    };

    // Stays hidden and empty until doEditAttributes puts an attribute table into it.
    childPanel = new TchildPanel(this);
    childPanel->setParent(this);
    childPanel->setVisible(false);
    log("create e");

    // The navigation manager, with the shortcut manager that it and the shortcut buttons share.
    if (!navman)
        navman = new TnavMan();
    // The navigation manager is global: it is made only when none exists, and the page does not
    // delete it. The shortcut manager belongs to the page, so the destructor has to take it out of
    // the navigation manager again.
    navman->onNavigate = {this, &TmapPage2::doNavigate};
    shortMan = std::make_unique<TshortMan>();
    shortMan->shortCuts = project ? &project->shortcuts : nullptr;
    shortMan->view = view;
    shortMan->onShortcut = {this, &TmapPage2::doNavigate};
    // The macro hub is looked up when a shortcut runs, not captured here, so a hub assigned to the
    // page after construction is still found.
    shortMan->onMacro = [this](TmacroRec& rec) {
        if (macroHub)
            macroHub->doMacro(rec);
    };
    // Called once with true before a shortcut's script and once with false after it, so that the
    // hub treats the commands between as one batch. The two calls have to stay paired.
    shortMan->onScript = [this](bool starting) {
        if (!macroHub)
            return;
        if (starting)
            macroHub->beginBatch();
        else
            macroHub->endBatch();
    };
    navman->shortMan = shortMan.get();
    shortGroup = new TshortGroup(viewpanel);
    shortGroup->shortMan = shortMan.get();
    shortGroup->setList(shortMan->shortCuts);
    // Two sources refresh the shortcut bar: changes made by the shortcut manager itself, and
    // changes that the side panel reports.
    shortMan->onChange = {shortGroup, &TshortGroup::doUpdate};
    sidepanel->onUpdateShortcuts = {shortGroup, &TshortGroup::doUpdate};
    navman->view = view;
    navman->mapPage = this;
    // The go-to menu runs its commands through the navigation manager, over this project; its
    // dialogs open where the menu opened.
    scalePanel->onGoto = [this](int32_t code, const std::string& itemKey) {
        if (!navman)
            return;
        TnavMan& nm = bindNavman();
        nm.screenx = scalePanel->navScreen.x;
        nm.screeny = scalePanel->navScreen.y;
        nm.doCommand(code, itemKey);
    };
    // Adds the system gazetteers, each as a name with its gazetteer, to what the go-to menu
    // offers. Without a system gazetteer the facts are left as they came.
    scalePanel->onFacts = [](TgotoFacts& f) {
        if (!sysGaz)
            return;
        for (int32_t i = 0; i < sysGaz->count(); ++i)
            f.systemGaz.push_back({sysGaz->getname(i), sysGaz->getgaz(i)});
    };
    backUpPanel = new TbackupPanel(this);
    backUpPanel->setParent(this);
    backUpPanel->setVisible(false);
    notice = new Tnotice(this);
    notice->setParent(this);
    notice->setVisible(false);
    sidepanel->notice = notice;
    // Returns whether the notice has something to show, which is how doResize decides to reserve
    // room for it. The project is read at call time, and null layers are passed on when there is
    // none.
    noticeRefresh = [this] {
        return notice->refresh(project && project->layers ? project->layers.get() : nullptr);
    };
    // The back-up panel is made here once it exists.
    withBackground = true;
    colour = RGB(240, 240, 240);
    setCursor(plat::ui::crHandPoint);
    // Bound last, so that size changes made during construction do not start a layout through this
    // event while parts are still missing.
    onResize = {this, &TmapPage2::doResize};
}

// Takes the page out of everything that outlives it before its own members go. The live-layer
// panel detaches while the drawing manager still exists. The navigation manager is cleared only if
// it still holds this page's shortcut manager, and the project's onDrawn only if it still points
// to this page, so that a successor's bindings survive.
TmapPage2::~TmapPage2() {
    showIf(childPanel, false);
    if (auto* live =
            dynamic_cast<TlivelayerPanel*>(sidepanel ? sidepanel->livelayerPanel : nullptr))
        live->detach();
    log("TmapPage2.destroy a");
    if (navman && navman->shortMan == shortMan.get()) {
        navman->shortMan = nullptr;
        navman->onNavigate.clear();
    }
    if (project && project->onDrawn == TNotifyEvent{this, &TmapPage2::doDrawFinished})
        project->onDrawn.clear();
    releaseLive();
}

// A handler in onMessage replaces the message box, so page messages can be collected without a
// window opening.
void TmapPage2::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

// Lays the left column out from the bottom up: notice, palette, scale strip, then the side panel
// in the height that remains, with the view to the right. In clean-screen mode the column is
// hidden and the view takes the whole page. The drawing manager is told of the new sizes and
// redraws only after all boxes are placed.
void TmapPage2::doResize(plat::TObject*) {
    const int32_t w = gp(290);
    if (form)
        form->setx(290 + 4);
    if (!viewpanel || !toolPick || !drawman)
        return;
    const int32_t W = width();
    const int32_t H = height();
    // Starting from empty boxes keeps a rectangle of the previous layout from surviving for a part
    // that is hidden this time.
    boxes = {};
    const bool paletteShown = !(project && project->cleanScreen);
    toolPick->setVisible(paletteShown);
    int32_t b = 0;
    if (paletteShown) {
        boxes.view = {w, 0, W, H};
        if (notice) {
            // The width is set before the notice is refreshed, and the height is read after both,
            // so the room reserved below fits the text at this width.
            notice->setWidth(w);
        }
        if (notice && noticeRefresh && noticeRefresh()) {
            b = notice->height();
            boxes.notice = {0, H - b, w, H};
            place(notice, boxes.notice);
            showIf(notice, true);
        } else {
            showIf(notice, false);
        }
    } else {
        showIf(layerEdit, false);
        showIf(scalePanel, false);
        showIf(notice, false);
        boxes.view = {0, 0, W, H};
    }
    place(viewpanel, boxes.view);
    showIf(sidepanel, paletteShown);
    // Handed over at each layout, so the drawing manager picks up a hub that was given to the page
    // after construction.
    drawman->macroHub = macroHub;
    if (form)
        form->RefreshButtons();
    if (paletteShown) {
        // The palette is placed at its full height, but only its current height is reserved; the
        // rest runs on below. With a page 800 high, a 40 pixel notice, a full height of 300 and a
        // current height of 200, its top is 800 - 200 - 40 = 560 and its bottom 860. A strip of 41
        // pixels then starts at 519.
        const int32_t palH = toolPick->height();
        const int32_t cur = toolPick->currentHeight();
        boxes.palette = {0, H - cur - b, w, H - cur - b + palH};
        place(toolPick, boxes.palette);
        const int32_t scaleTop = H - cur - b - gp(41);
        boxes.scale = {0, scaleTop, w, scaleTop + gp(41)};
        place(scalePanel, boxes.scale);
        if (scalePanel) {
            scalePanel->defaultTop = scaleTop;
            scalePanel->tag = scaleTop;
            showIf(scalePanel, true);
        }
        // The side panel starts under the title strip that paint draws, 12 design pixels high, and
        // ends one pixel into the scale strip, so no gap shows between them.
        boxes.side = {0, gp(12), w, scaleTop + 1};
        place(sidepanel, boxes.side);
    }
    // Binding the view again selects the tool again, which abandons a shape being drawn and ends
    // an edit: a resize keeps the binding (the view's own resize handler sizes the bitmaps).
    if (drawman->fpanel != viewpanel)
        drawman->setPanel(viewpanel);
    drawman->xdivide = w;
    drawman->HeightChanged();
    // Until firstView has placed the view, a layout draws neither the layers nor the live layer:
    // the picture would be of the wrong place. Both hold flags are lifted again straight after the
    // redraw, otherwise later draws would stay empty.
    if (awaitingFirstView && project && project->layers) {
        project->layers->holdLayers = true;
        drawman->toolMan->holdLive = true;
        drawman->toolMan->Redraw();
        drawman->toolMan->holdLive = false;
        project->layers->holdLayers = false;
    } else {
        drawman->toolMan->Redraw();
    }
    placeSelPage();
    // The counter and the event come last, so whoever listens to onLayout finds the boxes and
    // controls of the finished layout.
    ++layouts;
    invalidate();
    onLayout.raise(this);
}

// Collapsing or expanding the palette changes its current height, and everything stacked above it
// moves with that, so a full layout is needed.
void TmapPage2::doMinimize(plat::TObject* sender) {
    doResize(sender);
}

// Brings the first layer of a project into view. Images are centred and given a scale from their
// own detail, large tables are only positioned, and everything else goes through doNavigate. The
// bounds are updated first because each of these paths reads them.
void TmapPage2::doFirstNavigate(plat::TObject* sender) {
    auto* layer = dynamic_cast<Tlayer*>(sender);
    if (!layer || !view)
        return;
    layer->UpdateBounds();
    // A first layer with nowhere to go (an empty drawing) leaves the view as it is, silently.
    if (layer->fileClass != 2 && !layer->noExtentReason().empty())
        return;
    if (layer->fileClass == 2) {
        view->centrex = (layer->fx1 + layer->fx2) / 2;
        view->centrey = (layer->fy1 + layer->fy2) / 2;
        // Where the image directory gives a positive fmp, the view is set to twice that value: 0.5
        // gives setmp(1). The result is then rounded by NeatScale below, so the final scale can
        // differ a little.
        if (layer->ftype == 166)
            view->setscale(10000);
        else if (layer->imageDir && layer->imageDir->fmp > 0)
            view->setmp(2 * layer->imageDir->fmp);
        // An image whose detail is not known keeps the view's scale.
        view->setscale(Tunits::NeatScale(view->scale()));
        redrawSurely();
        return;
    }
    log("doFirstNavigate a");
    TlayerFile* first = layer->getcount() > 0 ? layer->getItem(0) : nullptr;
    // The test is on the first file only and is strict: 2000 records still go through doNavigate
    // and are drawn, 2001 are merely centred at scale 50000.
    if (layer->ftype == 211 && first && first->count() > 2000) {
        // A large table is placed without drawing it at once.
        view->centrex = (layer->fx1 + layer->fx2) / 2;
        view->centrey = (layer->fy1 + layer->fy2) / 2;
        view->setscale(50000);
    } else {
        doNavigate(layer);
    }
    log("doFirstNavigate b");
}

// Fits the box, then rounds the scale with NeatScale. The rounding has to follow the fit, since
// ZoomToBox sets a scale of its own, and the redraw has to follow both.
void TmapPage2::zoomTo(double x1, double y1, double x2, double y2) {
    viewpanel->ZoomToBox(x1, y1, x2, y2);
    view->setscale(Tunits::NeatScale(view->scale()));
    // The scale strip and the shortcut bar show the new view too.
    doRedraw(this);
}

// Places the view when the project first appears: on recovered live objects if there are any,
// otherwise on the project's default position. It then connects the project's redraw requests,
// asks for the first full map and restores the remembered tool a moment later. The waiting flag is
// dropped before anything can return or throw, so later layouts draw the layers in full.
void TmapPage2::firstView() {
    awaitingFirstView = false;
    if (!project || !view || !drawman)
        return;
    try {
        if (project->layers)
            project->layers->updateIsLL();
        // The view's paper size in metres: its pixels over the screen's pixels per metre.
        const double ppm = std::max(view->ppmm(), 1e-9) * 1000;
        // Paper size against ground size gives the scale. With 4 pixels per mm, a view of 1200 by
        // 800 pixels is 0.3 by 0.2 m; a box of 3000 by 1000 m needs 10000 across and 5000 down,
        // and the larger wins so that both directions fit. The tiny lower limits keep a view of no
        // size from dividing by zero.
        const double wm = viewpanel->width() / ppm;
        const double hm = viewpanel->height() / ppm;
        auto fit = [&](double bw, double bh, double margin) {
            return Tunits::NeatScale(margin *
                                     std::max(bw / std::max(wm, 1e-9), bh / std::max(hm, 1e-9)));
        };
        // Recovery needs both a found snapshot and its objects; if either is missing, the project
        // opens at its defaults.
        TrestoreLive* restore = project->bul ? project->bul->frestore.get() : nullptr;
        if (restore && restore->ffound && restore->fg) {
            TgobArray& g = *restore->fg;
            g.updateBounds();
            view->centrex = (g.x1 + g.x2) / 2;
            view->centrey = (g.y1 + g.y2) / 2;
            const double bw = g.x2 - g.x1;
            const double bh = g.y2 - g.y1;
            // A single recovered point has no size to fit, so it is shown at 10000. A box flat in
            // one direction still fits by the other.
            view->setscale(bw <= 0 && bh <= 0 ? 10000 : fit(bw, bh, 1));
            // Undo stops at the project as opened, not at the recovered layer.
            drawman->bul->ensureTaken();
            if (project->live)
                project->live->load(g);
            // The recovered objects are work nobody saved: they count as a change (closing asks
            // what to do with them), and they are the first snapshot at once, so that a second
            // crash before any edit recovers them again. Undo still stops at the project as it
            // was opened.
            drawman->bul->save("recovered");
            recoveredLive = true;
            r_base::setChanged();
            // The snapshot is marked as used, so a later call does not load the same objects a
            // second time.
            restore->ffound = false;
            // The project's back-up object is passed as the sender: doNavigate recognises it,
            // redraws the live layer and tells the user. The delay lets this method finish before
            // the message appears.
            if (os)
                os->delay(50, {this, &TmapPage2::doNavigate}, project->bul);
        } else {
            view->centrex = project->defaultx;
            view->centrey = project->defaulty;
            // Any stored scale other than 0 is used as it is. For 0 the bottom layer supplies the
            // scale, with 5 percent to spare: a fit of 10000 becomes 10500 before NeatScale rounds
            // it. The layer does not alter the centre set above.
            if (project->defaultscale != 0) {
                view->setscale(project->defaultscale);
            } else if (project->layers && project->layers->getcount() > 0) {
                Tlayer& bottom = *project->layers->getLayer(0);
                bottom.UpdateBounds();
                view->setscale(fit(bottom.fx2 - bottom.fx1, bottom.fy2 - bottom.fy1, 1.05));
            }
        }
        // The project does not draw by itself; it asks through these two events. They must be
        // connected before project->redraw() is called below.
        project->onNeedRedraw = drawman->toolMan->navOps->onNeedRedraw;
        project->onNeedRedrawlive = drawman->toolMan->navOps->onNeedRedrawLiveLayer;
        // The layout's draws were not of this view: the first view is drawn at once, not after
        // the interval that keeps redraws apart. Should it still be dropped (redraws held
        // off), it is asked for again once the interval has passed.
        const int32_t before = drawman->toolMan->redrawsRun;
        drawman->toolMan->drawNextAtOnce();
        firstViewAsked = true;
        log("first view asked");
        project->redraw();
        if (drawman->toolMan->redrawsRun == before && !drawman->toolMan->redrawWaiting() && os)
            os->delay(static_cast<int32_t>(TtoolMan::redrawInterval) + 20,
                      {this, &TmapPage2::doRedraw});
        // The pointer may already rest over the map without having moved. Its position is
        // converted to ground coordinates now, so the coordinate readout is right before the first
        // mouse move.
        const TPoint p = viewpanel->screenToClient(plat::ui::getCursorPos());
        view->cursorx = p.x;
        view->cursory = p.y;
        double x = p.x;
        double y = p.y;
        view->worldXY(x, y, p.x, p.y);
        view->worldx = x;
        view->worldy = y;
        if (viewpanel->onCoord)
            viewpanel->onCoord(viewpanel);
        // Writes back the tool kept by the constructor, since wiring the palette may have changed
        // the project's value. The delayed call passes the palette as sender, and doNavigate then
        // selects that tool.
        if (firstTool > 0)
            project->currentTool = static_cast<uint32_t>(firstTool);
        if (os)
            os->delay(10, {this, &TmapPage2::doNavigate}, toolPick);
    } catch (const std::exception& e) {
        // A failure while opening ends only the first view: it is written to the log and the page
        // stays usable.
        log(std::string("first view ended: ") + e.what());
    }
}

// One handler for all navigation, told apart by the sender: the project's back-up means recovered
// objects, a delayed event means the first view, the palette means restoring the tool, an object
// list or a layer means zooming to it, and the shortcut and navigation managers mean their pending
// request. A new caller has to pass one of these senders; any other, null included, is only
// logged.
void TmapPage2::doNavigate(plat::TObject* sender) {
    log(std::string("TmapPage.doNavigate ") + (sender ? sender->ClassName() : "NIL"));
    if (project && sender && sender == project->bul) {
        doRedrawLiveLayer(sender);
        message(word("general", "The previous session's live layer has been recovered"));
        return;
    }
    if (dynamic_cast<TDelayedEvent*>(sender)) {
        firstView();
    } else if (sender && sender == toolPick) {
        if (project)
            toolPick->setTool(static_cast<int32_t>(project->currentTool));
        firstTool = 0;
    } else if (auto* g = dynamic_cast<TgobArray*>(sender)) {
        g->updateBounds();
        // The extent runs left, top, right, bottom with north at the top, so the larger y comes
        // before the smaller one.
        view->extent = {g->x1, g->y2, g->x2, g->y1};
        view->ZoomToExtentPlus();
        redrawSurely();
    } else if (auto* layer = dynamic_cast<Tlayer*>(sender)) {
        log("doNavigate a");
        layer->UpdateBounds();
        log("doNavigate b");
        // A layer with no place of its own says so rather than leave the map where it was.
        if (const std::string why = layer->noExtentReason(); !why.empty()) {
            message(why);
            return;
        }
        if (layer->fx1 == layer->fx2 && layer->fy1 == layer->fy2) {
            // One point: the map centres on it at its scale.
            view->centrex = layer->fx1;
            view->centrey = layer->fy1;
        } else {
            // A box of no width (a north-south line) or no height still has a scale that fits.
            const double pad = 1e-6 * std::max({layer->fx2 - layer->fx1, layer->fy2 - layer->fy1});
            // Only a direction without size is widened, by a millionth of the longer side. A line
            // at x = 500000 running 10000 m north gets 0.01 m on each side, so its extent is 0.02
            // m wide and not zero.
            const double dx = layer->fx1 == layer->fx2 ? pad : 0;
            const double dy = layer->fy1 == layer->fy2 ? pad : 0;
            view->extent = {layer->fx1 - dx, layer->fy2 + dy, layer->fx2 + dx, layer->fy1 - dy};
            log("doNavigate c");
            view->ZoomToExtentPlus();
        }
        log("doNavigate d");
        // A layer just added comes right after the redraw of its new project: the view it moves
        // to must be drawn all the same.
        redrawSurely();
        log("doNavigate e");
    } else if (auto* sm = dynamic_cast<TshortMan*>(sender)) {
        doShortcut(*sm);
    } else if (sender && sender == navman) {
        doGoto();
    }
    log("TmapPage.doNavigate c");
}

// Carries out what the shortcut manager left in its pending fields, chosen by pendingShort. The
// manager must fill the fields before it raises the event. Unknown codes do nothing, as does any
// code while no project is open.
void TmapPage2::doShortcut(TshortMan& sm) {
    if (!project)
        return;
    switch (sm.pendingShort) {
    case 1001:
        view->centrex = project->defaultx;
        view->centrey = project->defaulty;
        if (project->defaultscale > 0)
            view->setscale(project->defaultscale);
        // The scale strip and the shortcut bar follow the view.
        redrawSurely();
        break;
    case 1002:
        // The name is copied into the page first, so the open handler is not given a string that
        // belongs to the shortcut manager.
        key = sm.pendingProject;
        if (onOpenProject)
            onOpenProject(key);
        break;
    case 1003:
        // A place that is not a finite number leaves the view where it is.
        if (!std::isfinite(sm.pendingx) || !std::isfinite(sm.pendingy))
            break;
        view->centrex = sm.pendingx;
        view->centrey = sm.pendingy;
        if (std::isfinite(sm.pendingscale) && sm.pendingscale > 0)
            view->setscale(sm.pendingscale);
        redrawSurely();
        break;
    case 1006:
        reloadLast();
        break;
    case 1007: {
        // An unnamed project asks where to go in the file picker.
        std::string target = project->fname;
        if (target.empty()) {
            const std::vector<int32_t> types{17};
            const TPoint at = plat::ui::getCursorPos();
            target = drawman && drawman->onPickFile
                         ? drawman->onPickFile(true, types, "project", at.x, at.y)
                         : TdrawMan::pickFile(true, types, "project", at.x, at.y, project->fname);
            if (target.empty())
                break;
        }
        // Noted before the save, because afterwards the project may carry its new name. Only a
        // project that was unnamed gets its side item and tab status updated.
        const bool named = !project->fname.empty();
        if (!project->saveAs(target)) {
            message("\"" + target + "\" not saved");
            break;
        }
        if (!named) {
            if (TsideItem* item = sidepanel->find(1))
                item->setStatus(target);
            // At most the first two tabs show the file name, and fewer if the form has fewer.
            for (int32_t i = 0; form && i < 2 && i < form->tabCount(); ++i)
                form->getTab(i)->currentStatusStr = target;
        }
        if (showDone)
            r_edit::done();
        break;
    }
    case 1008:
        // The window closes once the shortcut's call has returned: closing frees the page and
        // the shortcut manager that are still on the stack here.
        if (os)
            (void)os->delay(10, {this, &TmapPage2::doCloseWindow});
        else
            doCloseWindow(this);
        break;
    default:
        break;
    }
}

// Points the global navigation manager at the present project before a command runs. It holds raw
// pointers to the project's gazetteer, layers, live objects and history, which go stale when
// another project is opened, so callers bind right before each command. The manager must exist;
// parts that are missing are passed as null.
TnavMan& TmapPage2::bindNavman() {
    TnavMan& nm = *navman;
    nm.view = view;
    nm.projectGaz = project ? &project->gaz : nullptr;
    nm.layers = project ? project->layers.get() : nullptr;
    nm.liveG = project && project->live ? project->live->fg : nullptr;
    nm.viewHistory = project ? project->viewHistory.get() : nullptr;
    nm.markers = drawman ? drawman->toolMan->snapper->markers : nullptr;
    return nm;
}

// Detects a dropped redraw by the tool manager's counter. If redrawsRun goes from 7 to 8, the draw
// took place. If it is still 7 and no follow-up is waiting, one more redraw is requested 20 ms
// after the interval ends. Without os there is no second try.
void TmapPage2::redrawSurely() {
    const int32_t before = drawman ? drawman->toolMan->redrawsRun : 0;
    doRedraw(this);
    // The tool manager drops a redraw that comes too soon after the last one and follows it
    // with one of its own, except while redraws are suppressed: a move must still be drawn, so
    // it is then asked for again once the interval has passed.
    if (drawman && drawman->toolMan->redrawsRun == before && !drawman->toolMan->redrawWaiting() &&
        os)
        (void)os->delay(static_cast<int32_t>(TtoolMan::redrawInterval) + 20,
                        {this, &TmapPage2::doRedraw});
}

// A form that is not a TbaseForm has no such command and stays open.
void TmapPage2::doCloseWindow(plat::TObject*) {
    if (auto* base = dynamic_cast<TbaseForm*>(form))
        base->doCommand(-4);
}

// Carries out the navigation manager's pending request. The text in pendingProject decides: empty
// means a place or found objects, "default" the project's start view, "previous" a reload of the
// last project, and anything else is shown as a message. The navigation manager must exist.
void TmapPage2::doGoto() {
    TnavMan& nm = *navman;
    const std::string& s = nm.pendingProject;
    log("TmapPage.doNavigate s=" + s);
    log("TmapPage.doNavigate gazLoc=" + nm.pendingGazLoc);
    if (s.empty()) {
        view->centrex = nm.pendingx;
        view->centrey = nm.pendingy;
        if (nm.pendingscale > 0)
            view->setscale(nm.pendingscale);
        // With markers asked for, a plain place gets one marker at its position, while found
        // objects get one marker each.
        Tmarkers* markers = drawman ? drawman->toolMan->snapper->markers : nullptr;
        if (markers && nm.asMarkers && !nm.pendingObjects)
            markers->add(nm.pendingGazLoc, nm.pendingx, nm.pendingy);
        if (markers && nm.pendingObjects && nm.asMarkers)
            for (int32_t i = 0; i < nm.results.getcount(); ++i)
                if (Tgob* g = nm.results.getItem(i)) {
                    // An object's own seed point is preferred. Where none has been computed the
                    // middle of its box serves instead, so a box from 100 to 200 puts the marker
                    // at 150.
                    const bool seeded = g->seedx != seedNotComputed;
                    markers->add(g->caption(), seeded ? g->seedx : (g->x1 + g->x2) / 2,
                                 seeded ? g->seedy : (g->y1 + g->y2) / 2);
                }
        // When there are results, zooming to their common box replaces the centre and scale set
        // above. An empty result leaves the view at the pending position.
        if (nm.lastCommand == 6 || nm.pendingObjects) {
            nm.results.updateBounds();
            if (nm.results.getcount() > 0)
                viewpanel->ZoomToBoxPlus(nm.results.x1, nm.results.y1, nm.results.x2,
                                         nm.results.y2);
        }
        // Found objects become the selection of the select tool. The query layer defaults to
        // "live" and changes to a project layer only when layerIndex is within the list, so -1
        // keeps the live layer.
        if (nm.lastCommand != 6 && nm.pendingObjects && nm.selOnGoTo) {
            project->queryLayer = "live";
            if (nm.layerIndex >= 0 && project->layers &&
                nm.layerIndex < project->layers->getcount())
                project->queryLayer = project->layers->getLayer(nm.layerIndex)->name;
            // The tool is changed before the objects are marked and added, because the change
            // itself runs doChangeTool and the side panel's select handling.
            toolPick->setTool(21);
            std::vector<Tgob*> selected;
            for (int32_t i = 0; i < nm.results.getcount(); ++i) {
                Tgob* g = nm.results.getItem(i);
                if (!g)
                    continue;
                g->state = 4;
                selected.push_back(g);
            }
            if (drawman && drawman->toolMan->snapper->selG)
                for (Tgob* g : selected)
                    drawman->toolMan->snapper->selG->addKeeping(g);
            project->redraw();
            sidepanel->doManualSelect(toolPick);
            // Returning here leaves the results in place: the objects just added to the selection
            // were taken from that list.
            return;
        }
        // Results not wanted for a selection are dropped once the view and the markers have been
        // taken from them.
        if (!nm.selOnGoTo)
            nm.results.clear();
        // A move must be drawn even right after another redraw.
        redrawSurely();
    } else if (s == "default") {
        view->centrex = project->defaultx;
        view->centrey = project->defaulty;
        if (project->defaultscale > 0)
            view->setscale(project->defaultscale);
        redrawSurely();
    } else if (s == "previous") {
        reloadLast();
    } else {
        message("TmapPage.doNavigate -> TNavMan " + s);
    }
}

// Builds the panel of a side item by its code: 1 project, 3 live layer, 4 layers, 7 styles. Other
// codes return null, and the side panel must cope with that.
plat::ui::TControl* TmapPage2::makePanel(int32_t code, TsideItem* item) {
    if (code == 3) {
        auto* live = new TlivelayerPanel(sidepanel, this);
        live->si = item;
        return live;
    }
    if (code == 1)
        return makeProjectPanel(item);
    if (code == 4)
        return makeLayerPanel(item);
    if (code == 7)
        return makeSetPanel(item);
    return nullptr;
}

// Makes the styles panel and connects it to the palette, the live layer and the map. The callbacks
// check the palette and drawing manager when they run, because either may be missing by then.
// reenter() comes last, once everything it might call is connected.
TsetPanel* TmapPage2::makeSetPanel(TsideItem* item) {
    auto* panel = new TsetPanel(sidepanel, drawman->toolMan->toolsini.get());
    panel->item = item;
    panel->onStylesChanged = {sidepanel, &TsidePanel::doStylesChanged};
    panel->paletteTool = [this] { return toolPick ? toolPick->ftool : 0; };
    panel->onPaletteTool = [this](int32_t tool) {
        if (toolPick)
            toolPick->setTool(tool);
    };
    panel->onSetStyle = [this](TmicroLibraryItem* entry) {
        if (toolPick)
            toolPick->setStyle(entry);
    };
    panel->withNewObject = [this] {
        return drawman && drawman->toolMan->snapper && drawman->toolMan->snapper->withNewObject;
    };
    panel->mapView = [this] { return view; };
    panel->onMinorSnapshot = [this](const std::string& clue) {
        if (drawman && drawman->bul)
            drawman->bul->DelayedMinorSave(clue);
    };
    panel->onRedrawLive = [this] { doRedrawLiveLayer(this); };
    panel->onMessage = [this](const std::string& text) { message(text); };
    panel->editorHost = this;
    // Gives the panel a reference to the page's own editor pointer, so an editor the panel makes
    // or closes is known to the page as well. The side panel's callbacks below work on that same
    // pointer.
    panel->projectEditorSlot = [this]() -> TstyleSetEdit*& { return sse; };
    panel->onTakeLiveSet = [this, panel] { takeLiveStyles(panel->liveSet()); };
    panel->onPaletteOptions = [this] {
        if (toolPick)
            toolPick->UpdateOptions();
    };
    panel->onRefreshMap = [this] { doRedraw(this); };
    sidepanel->styleEditorVisible = [this] { return sse && sse->visible(); };
    // The pointer is reset after the delete because styleEditorVisible above reads it; a stale
    // value would be followed there.
    sidepanel->onFreeStyleEditor = [this] {
        delete sse;
        sse = nullptr;
    };
    // This handler and the drag handlers below keep the panel's plain pointer, so they may run
    // only while the panel exists.
    sidepanel->onStylesClosing = [panel] { panel->doEdit(panel); };
    if (viewpanel) {
        viewpanel->onDragOver = {panel, &TsetPanel::doDragOver};
        viewpanel->onDragDrop = {panel, &TsetPanel::doDragDrop};
    }
    // The first entry runs here, as the panel is made on the opening of its section.
    panel->reenter();
    return panel;
}

// Makes the project panel. The panel itself knows nothing of the page: opening, saving, navigating
// and status texts all go back through these callbacks.
TprojectPanel* TmapPage2::makeProjectPanel(TsideItem* item) {
    auto* panel = new TprojectPanel(sidepanel);
    panel->si = item;
    panel->onProjectChanged = {sidepanel, &TsidePanel::doProjectChanged};
    panel->onMessage = [this](const std::string& text) { message(text); };
    // The order matters: the drawing side and the palette first take the new project's styles,
    // then the palette refreshes its project data, and only then is the page laid out and redrawn.
    panel->onPageChanged = [this] {
        followProject();
        if (toolPick)
            toolPick->projectChanged();
        doMinimize(this);
    };
    panel->onFirstNavigate = [this](Tlayer* layer) {
        if (layer)
            doFirstNavigate(layer);
    };
    panel->onOpenProject = [this](const std::string& file) {
        if (onOpenProject)
            onOpenProject(file);
    };
    // With no handler to ask, leaving the project is allowed.
    panel->onLeaveProject = [this] { return !onLeaveProject || onLeaveProject(); };
    panel->onSaveImage = [this](int32_t kind, int32_t x, int32_t y) { saveImage(kind, x, y); };
    // Returns true only when a visible style editor was actually closed, so the caller can tell
    // that its click has been used up.
    panel->onHideStyleEditor = [this] {
        auto* layers = dynamic_cast<TlayerPanel*>(sidepanel ? sidepanel->layerPanel : nullptr);
        if (!layers || !layers->sse || !layers->sse->visible())
            return false;
        layers->doEdit(layers->sse);
        return true;
    };
    panel->onShortcut = [this](int32_t id, int32_t x, int32_t y) {
        if (shortMan)
            shortMan->doCommand(id, x, y);
    };
    // A reload normally runs as command 62 through the macro hub, the same route a script takes.
    // Without a hub the project reloads itself.
    panel->onReloadLast = [this] {
        TmacroRec rec;
        rec.command = 62;
        rec.filename = "reload last";
        if (macroHub)
            (void)macroHub->doMacro(rec);
        else if (project)
            project->reloadLast();
    };
    panel->onSetView = [this](double x, double y, double scale) {
        view->centrex = x;
        view->centrey = y;
        view->setscale(scale);
        doRedraw(this);
    };
    panel->onStatus = [this](const std::string& text) {
        if (sidepanel->onCaption)
            sidepanel->onCaption(text);
        for (int32_t i = 0; form && i < 2 && i < form->tabCount(); ++i)
            form->getTab(i)->currentStatusStr = text;
    };
    return panel;
}

// Drops what belonged to the previous project and hands out the new one's styles. The selection
// and markers go first, then the layout follows the clean-screen setting, then the drawing manager
// and palette get the new style set. The changed mark is cleared last, so none of these steps
// counts as an unsaved edit.
void TmapPage2::followProject() {
    if (!project)
        return;
    if (selPage)
        selPage->clearLayer();
    TtoolMan* tm = drawman ? drawman->toolMan.get() : nullptr;
    if (tm && tm->snapper && tm->snapper->markers)
        tm->snapper->markers->clear();
    // The layout shows the palette unless the project asks for a clean screen.
    if (toolPick && toolPick->visible() == project->cleanScreen) {
        // Equal values mean a mismatch here: the palette is visible although a clean screen is
        // wanted, or hidden although it is not. Redraws are suppressed around the layout, because
        // the old style set is still in use until setms runs below.
        if (tm)
            tm->supressRedraw = true;
        doResize(this);
        if (tm)
            tm->supressRedraw = false;
    }
    if (drawman && project->layers)
        drawman->setms(project->layers->projectStyles.get());
    if (toolPick && project->layers)
        toolPick->setms(project->layers->projectStyles.get());
    r_base::clearChanged();
}

// Returns the chosen file, or an empty string when the user cancels. A handler in onPickFile
// replaces the picker altogether, and the group is then not used.
std::string TmapPage2::pickImageFile(int32_t type, const std::string& group, int32_t x, int32_t y) {
    if (onPickFile)
        return onPickFile(type, x, y);
    Tpick picker;
    TpickTypes set;
    set.set(static_cast<std::size_t>(type));
    return picker.Save(x, y, set, group) ? picker.getFname() : std::string();
}

// Draws the present view again into the given bitmap, live layer included, and does not copy the
// screen. It is the callback that TimagePage uses to get a picture at another size.
void TmapPage2::doDrawImage(plat::gfx::Bitmap& bm) {
    if (view && viewpanel && project && project->layers)
        r_imageSave::drawView(*view, viewpanel->width(), viewpanel->height(), *project->layers,
                              project->live.get(), bm);
}

// Exports the view as shown, by kind: 1 writes the visible vector objects to a drawing file, 3, 4,
// 5 and 33 write an image or PDF, 125 opens a globe overlay, 1000 prints. All but the first need a
// picture on the screen and go through the size page. Cancelling at any stage ends quietly;
// failures are shown as messages.
void TmapPage2::saveImage(int32_t kind, int32_t x, int32_t y) {
    if (!view || !viewpanel || !project || !project->layers)
        return;
    try {
        if (kind == 1) {
            const std::string file = pickImageFile(1, "image", x, y);
            if (file.empty())
                return;
            TgobArray g;
            project->layers->saveVectorExtract(*view, g);
            if (!r_Dra::SaveDraFile(g, file))
                message("The drawing file " + file + " could not be written");
            return;
        }
        const plat::gfx::Bitmap* picture = view->fbm;
        if (!picture || picture->width() <= 0 || picture->height() <= 0)
            return;
        r_imageSave::TimagePage page(nullptr);
        page.sbm = picture;
        page.onDraw = [this](plat::gfx::Bitmap& bm) { doDrawImage(bm); };
        page.onMessage = [this](const std::string& text) { message(text); };
        // A handler in onImageSize takes the place of the size dialog. The comma runs prepare()
        // first, so the handler sees filled-in values, and makeImage() runs only if the handler
        // agrees.
        const bool ok = onImageSize ? (page.prepare(), onImageSize(page) && page.makeImage())
                                    : page.execute(x, y);
        if (!ok || !page.tbm)
            return;
        const plat::gfx::Bitmap& bm = *page.tbm;
        std::string why;
        switch (kind) {
        case 3:
        case 4:
        case 5:
        case 33: {
            const std::string file = pickImageFile(kind, "image", x, y);
            if (file.empty())
                return;
            // The second argument is the picture's width on paper in millimetres, so the PDF image
            // is 297 mm wide whatever its pixel size. The other saveImage works this width out
            // from the resolution.
            if (kind == 33) {
                TPDF pdf;
                pdf.BMtoPDF(bm, 297, file);
            } else if (!r_imageSave::saveCalibrated(
                           bm, file, view->centrex, view->centrey, picture->height(), view->mp(),
                           projection && projection->projType() == 0, why)) {
                message(why);
            }
            break;
        }
        case 125: {
            const std::string jpg = os->getTempDir() + "google.jpg";
            if (!r_wic::BMsave(const_cast<plat::gfx::Bitmap&>(bm), jpg)) {
                message("The overlay image could not be written");
                return;
            }
            // The exported image covers the same ground as the screen picture with a different
            // number of pixels. A picture 600 high at 2 m a pixel, exported 1200 high, gives 1 m a
            // pixel. An image 1600 wide then begins 800 m west of the centre.
            const double mp = static_cast<double>(picture->height()) / bm.height() * view->mp();
            const double west = view->centrex - bm.width() / 2.0 * mp;
            const double south = view->centrey - bm.height() / 2.0 * mp;
            const double north = view->centrey + bm.height() / 2.0 * mp;
            TgoogleOverlay overlay;
            overlay.projType = projection ? projection->projType() : 0;
            overlay.epsgcode = projection ? projection->epsgCode() : 0;
            overlay.setsource(jpg);
            const std::string title =
                project->fname.empty() ? "Quorvane" : os->ExtractFileName(project->fname);
            if (!overlay.launch(title, west, south, west + bm.width() * mp, north, mp))
                message(word("image", "No globe viewer opens KMZ files on this computer"));
            break;
        }
        case 1000: {
            // The quick print: the image fitted, in its proportions, within 10 mm of the
            // paper's edges.
            TPrint& pr = r_print::ensurePrint();
            // All sizes are turned from millimetres into printer dots. At 10 dots per mm on 210 by
            // 297 mm paper the margin is 100 dots and the box runs from 100, 100 to 2000, 2870.
            const double dpm = pr.dotsPermm();
            const auto dots = [](double v) { return static_cast<int32_t>(std::nearbyint(v)); };
            const int32_t m = dots(dpm * 10);
            const TRect box{m, m, dots(pr.paperWidth() * dpm) - m,
                            dots(pr.paperHeight() * dpm) - m};
            if (!pr.printSheet([&](plat::gfx::Canvas& c) { TosDraw().BitmapToBox(c, bm, box); }))
                message(word("print", "Printing failed") + ": " + pr.lasterror);
            break;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        message(e.what());
    }
}

// Exports without any dialog, for a macro command. A zero argument means "as on the screen", and
// each default builds on the ones before it, so width must be settled first. Problems go to the
// log and not to a message box.
void TmapPage2::saveImage(const std::string& filename, int32_t width, int32_t height, double x,
                          double y, double scale, double ppmm) {
    if (!view || !viewpanel || !project || !project->layers || viewpanel->width() <= 0)
        return;
    if (width == 0)
        width = this->width();
    // Scaling height and resolution by the same factor keeps the same ground in the picture. From
    // a view 1000 by 600 at 4 pixels per mm, a width of 2000 gives a factor of 2, a height of 1200
    // and 8 pixels per mm.
    const double f = static_cast<double>(width) / viewpanel->width();
    if (height == 0)
        height = static_cast<int32_t>(std::nearbyint(viewpanel->height() * f));
    // Only both being zero means the view's centre; a zero in one coordinate alone is taken as a
    // real position.
    if (x == 0 && y == 0) {
        x = view->centrex;
        y = view->centrey;
    }
    if (scale == 0)
        scale = view->scale();
    if (ppmm == 0)
        ppmm = view->ppmm() * f;
    const std::string refusal = r_pageOutput::imageSizeRefusal(width, height);
    // Written as "not greater than zero", so a value that is not a number is refused together with
    // zero and negatives.
    if (!refusal.empty() || !(ppmm > 0) || !(scale > 0)) {
        log("save screen: " + (refusal.empty() ? std::string("no resolution or scale") : refusal));
        return;
    }
    try {
        plat::gfx::Bitmap bm(width, height, plat::gfx::PixelFormat::Bgr24);
        // A view of its own is set up for the export, so the one on the screen keeps its centre,
        // scale and resolution.
        Tview v;
        v.setppmm(ppmm);
        v.setscale(scale);
        v.centrex = x;
        v.centrey = y;
        r_imageSave::drawView(v, width, height, *project->layers, project->live.get(), bm);
        if (os->getFileType(filename) == 33) {
            TPDF pdf;
            pdf.BMtoPDF(bm, width / ppmm, filename);
            return;
        }
        // The raster manager saves the image by its type with its world file (and a TIFF its tags),
        // placed by the centre of the lower-left pixel: half a pixel in from the view's corner.
        const double mp = v.mp();
        // With the centre at x = 1000, a width of 200 pixels and 2 m a pixel, the left edge is 800
        // and the first pixel's centre 801.
        const double left = x - width / 2.0 * mp;
        const double bottom = y - height / 2.0 * mp;
        if (!theBitMan().savetofile(bm, filename, left + mp / 2, bottom + mp / 2, mp))
            log("save screen: the image " + filename + " could not be written");
    } catch (const std::exception& e) {
        log(std::string("save screen: ") + e.what());
    }
}

// Makes the layers panel. The page owns the layer editor, so the panel reaches it through
// callbacks that accept a missing editor.
TlayerPanel* TmapPage2::makeLayerPanel(TsideItem* item) {
    auto* panel = new TlayerPanel(sidepanel);
    panel->si = item;
    panel->view = view;
    if (item)
        panel->onChangeheight = {item, &TsideItem::doChangeHeight};
    // The notice is refreshed whenever the layers change, but the page is laid out again only when
    // its height has changed, which spares a redraw.
    panel->onNotice = [this] {
        if (noticeRefresh)
            (void)noticeRefresh();
        if (notice && notice->heightChanged)
            doMinimize(this);
    };
    panel->maxHeight = [this] { return sidepanel ? sidepanel->getMaxHeight() : 0; };
    // Null unless the editor is on the screen, so the panel marks a row as being edited only while
    // the editor can be seen.
    panel->editorLayer = [this]() -> const Tlayer* {
        return layerEdit && layerEdit->visible() ? layerEdit->flayer : nullptr;
    };
    panel->onEditorRow = [this](TlayerItem* row) {
        if (layerEdit)
            layerEdit->setLayerItem(row);
    };
    panel->onHideEditor = {this, &TmapPage2::doHideLayerEdit};
    panel->onEditRow = {this, &TmapPage2::doEditLayerRow};
    // True when the live layer holds objects or any marker is set, which is content on the map
    // beyond the project's other layers.
    panel->mapHoldsWork = [this] {
        const Tlayer* live = project && project->layers ? project->layers->livelayer : nullptr;
        const TtoolMan* tm = drawman ? drawman->toolMan.get() : nullptr;
        const bool markers =
            tm && tm->snapper && tm->snapper->markers && tm->snapper->markers->count() > 0;
        return (live && live->fg && live->fg->getcount() > 0) || markers;
    };
    panel->onFirstNavigate = {this, &TmapPage2::doFirstNavigate};
    panel->onRedraw = {this, &TmapPage2::doLayersChanged};
    panel->onFreeEditor = {this, &TmapPage2::doFreeLayerEdit};
    // The row commands: the last menu point is the navigation manager's; layer commands that
    // change the live layer go through the macro hub.
    panel->onMenuPoint = [](const TPoint& p) {
        if (navman) {
            navman->screenx = p.x;
            navman->screeny = p.y;
        }
    };
    panel->menuPoint = [] { return navman ? TPoint{navman->screenx, navman->screeny} : TPoint{}; };
    panel->onRefreshView = [this] {
        if (drawman) {
            drawman->toolMan->Refresh();
            drawman->toolMan->liveMan->clearRedrawRect();
        }
    };
    panel->onMacro = [this](int32_t command, Tlayer* layer) { runLayerMacro(command, layer); };
    // The row's own commands (zoom to its layer's extent) run over the project as it is now.
    panel->onNavCommand = [this](int32_t code) {
        if (navman)
            bindNavman().doCommand(code, "");
    };
    panel->onOpenSection = [this](int32_t code) {
        if (sidepanel)
            sidepanel->open(code);
    };
    panel->onPageResize = {this, &TmapPage2::doResize};
    panel->onPaletteChanged = [this, panel] {
        if (toolPick)
            toolPick->doChanged(panel);
    };
    panel->onPaletteOptions = [this] {
        if (toolPick)
            toolPick->UpdateOptions();
    };
    panel->editorHost = this;
    panel->editorRefresh = true;
    return panel;
}

// Hides the editor but keeps it for the next row; isHidden records that it was closed on purpose.
// doFreeLayerEdit is the one that destroys it.
void TmapPage2::doHideLayerEdit(plat::TObject*) {
    if (layerEdit) {
        layerEdit->setVisible(false);
        layerEdit->isHidden = true;
    }
}

// With the pointer reset, the next makeLayerEdit builds a new editor instead of using the deleted
// one. Deleting when there is none is harmless.
void TmapPage2::doFreeLayerEdit(plat::TObject*) {
    delete layerEdit;
    layerEdit = nullptr;
}

// The map is redrawn before the palette is told, and the sender is passed on so the palette knows
// who reported the change.
void TmapPage2::doLayersChanged(plat::TObject* sender) {
    if (project)
        project->redraw();
    if (toolPick)
        toolPick->doChanged(sender);
}

// Opens the layer editor beside the clicked row, or closes it when it already shows that row's
// layer. Clicking another row moves the same editor there.
void TmapPage2::doEditLayerRow(plat::TObject* sender) {
    auto* row = dynamic_cast<TlayerItem*>(sender);
    auto* panel = dynamic_cast<TlayerPanel*>(sidepanel ? sidepanel->layerPanel : nullptr);
    if (!row || !row->flayer || !panel)
        return;
    TlayerEdit& e = makeLayerEdit();
    // Bound on every opening, since the editor can outlast a layers panel or be made anew.
    e.onHide = {panel, &TlayerPanel::doHideDlg};
    if (e.visible() && e.flayer == row->flayer) {
        // A second click on the name closes the editor as a click on its surface does, and
        // the row's menu waits a moment.
        e.doClick(&e);
        e.isHidden = true;
        row->setsel(false);
        row->markHidden();
        row->invalidate();
        return;
    }
    e.setLayerItem(row);
    e.setlayer(row->flayer);
    // The panel and its rows have coordinate systems of their own, so both points go through
    // screen coordinates to reach the page's. The editor lands 3 pixels right of the panel, level
    // with the row, but not above the page's top when the row is scrolled out of sight.
    const TPoint p = screenToClient(panel->clientToScreen({panel->width() + 3, 0}));
    const TPoint r = screenToClient(row->clientToScreen({0, 0}));
    e.setBounds(p.x, std::max(r.y, 0), e.width(), e.height());
    e.setVisible(true);
    e.isHidden = false;
    e.reenter();
    e.bringToFront();
    row->invalidate();
}

// Sends a layer command through the macro hub as if a script had given it, with the layer itself
// attached. Without a hub nothing happens.
void TmapPage2::runLayerMacro(int32_t command, Tlayer* layer) {
    TmacroRec rec;
    rec.command = command;
    rec.ob = layer;
    if (macroHub)
        (void)macroHub->doMacro(rec);
}

// Returns the one layer editor, making it on first use or after doFreeLayerEdit. The two plugged
// pages are registered before the editor is constructed, so that it can find them.
TlayerEdit& TmapPage2::makeLayerEdit() {
    if (!layerEdit) {
        // A plugged page consists of its control, a function that gives it a layer, and a function
        // run when it is shown again. The report accepts only a live layer; for any other the
        // first function does nothing.
        TlayerEdit::plugPage(TlayerEdit::kReport, [](TlayerEdit& editor) {
            auto* report = new TliveReport(&editor);
            return TlayerEditPage{report,
                                  [report](Tlayer* layer) {
                                      if (auto* live = dynamic_cast<Tlivelayer*>(layer)) {
                                          report->setLive(live);
                                          report->generateReport();
                                      }
                                  },
                                  [report] { report->generateReport(); }};
        });
        // The visibility page copies its layer into the live layer through the macro hub.
        TlayerEdit::plugPage(TlayerEdit::kVisibility, [this](TlayerEdit& editor) {
            auto* page = new TvisPage(&editor);
            page->onChange = {&editor, &TlayerEdit::doChanged};
            page->onCopyToLive = [this](int32_t command, Tlayer* layer) {
                runLayerMacro(command, layer);
            };
            return TlayerEditPage{page,
                                  [page](Tlayer* layer) {
                                      // The layer list is fetched afresh with every layer, because
                                      // the project may have been replaced since the page was
                                      // made.
                                      page->layers = project ? project->layers.get() : nullptr;
                                      page->setLayer(layer);
                                  },
                                  [page] { page->reenter(); }};
        });
        layerEdit = new TlayerEdit(this);
        layerEdit->setParent(this);
        // A drawing tool takes up the live layer's new style choice when chosen again; the live
        // layer's menu says which choice is in force.
        layerEdit->onLiveStyleChoice = [this] {
            if (toolPick) {
                // Choosing the same tool again makes it read the new style choice. Tools outside
                // this list are left alone, so a selection or an edit in progress is not
                // disturbed.
                const int32_t t = toolPick->ftool;
                for (int32_t drawing : {6, 7, 8, 11, 61, 62, 63})
                    if (t == drawing) {
                        toolPick->setTool(t);
                        break;
                    }
            }
            if (TlivelayerPanel* panel = livePanel()) {
                panel->updateButtons();
                if (panel->sidemenu)
                    panel->sidemenu->invalidate();
            }
        };
        layerEdit->onLiveStylesetChanged = [this](Tlayer* layer) {
            takeLiveStyles(layer && layer->styleChoice ? layer->styleChoice->getms() : nullptr);
        };
        // The live layer's set opens through the live-layer panel, another layer's through the
        // layers panel.
        layerEdit->onStylesetEdit = [this](Tlayer* layer) {
            if (!layer || !sidepanel)
                return;
            // The two panels keep separate style editors, so the live layer must not be sent to
            // the layers panel. If the panel concerned has not been made yet, nothing opens.
            if (project && layer == project->live.get()) {
                if (TlivelayerPanel* panel = livePanel())
                    panel->doEdit(layer);
            } else if (auto* panel = dynamic_cast<TlayerPanel*>(sidepanel->layerPanel)) {
                panel->doEdit(layer);
            }
        };
        // Overlaps are counted one byte a pixel over the map as drawn now.
        layerEdit->onSizeOverlaps = [this] {
            TtoolMan* tm = drawman ? drawman->toolMan.get() : nullptr;
            if (tm && tm->snapper && tm->basebm)
                tm->snapper->cntBuf.init(tm->basebm->width(), tm->basebm->height(), 1);
        };
        layerEdit->onZoomTo = [this](double x1, double y1, double x2, double y2) {
            zoomTo(x1, y1, x2, y2);
        };
    }
    return *layerEdit;
}

// Null until the side panel has made the live-layer section, so callers check the result.
TlivelayerPanel* TmapPage2::livePanel() const {
    return dynamic_cast<TlivelayerPanel*>(sidepanel ? sidepanel->livelayerPanel : nullptr);
}

// Gives the drawing manager and the palette the same style object, which keeps what is drawn in
// step with what the palette offers. A null set falls back to the layers' drawing styles, and
// without a project both receive null.
void TmapPage2::takeLiveStyles(TmicroLibrary* set) {
    // A set read from a style file has no drawing records of its own: the layers' style object
    // draws with it.
    TmicroStyle* m = set && set->ms               ? set->ms
                     : project && project->layers ? &project->layers->drawStyles()
                                                  : nullptr;
    if (drawman)
        drawman->setms(m);
    if (toolPick)
        toolPick->setms(m);
}

// Makes the selection page on first use and keeps it for the life of the page. Later calls return
// the same page without wiring it again.
TselPage2* TmapPage2::makeSelPage() {
    if (!selPage) {
        TtoolMan* tm = drawman ? drawman->toolMan.get() : nullptr;
        selPage = new TselPage2(this, tm ? tm->toolsini.get() : nullptr);
        selPage->setParent(this);
        selPage->view = view;
        selPage->fMapPage = viewpanel;
        if (tm)
            selPage->setOps(&tm->getSelectOps());
        // The cursor-over panel takes the side bar's place while nothing is selected.
        auto* over = new ToverPanel(selPage);
        over->setParent(selPage);
        over->setVisible(false);
        selPage->overpanel = over;
        // The panel first lets go of its object, because that object belongs to the previous
        // layer; only then are the object list, data link and styles exchanged. A null layer
        // leaves the link and styles null.
        selPage->onHoverLayer = [over](TgobArray* objects, Tlayer* layer) {
            over->doHover(nullptr);
            over->g = objects;
            over->dataLink = layer ? layer->dataLink.get() : nullptr;
            over->styleChoice = layer ? layer->styleChoice.get() : nullptr;
            over->tool = 21;
        };
        // Mouse moves over one and the same object are ignored, so the panel is rebuilt only when
        // the object changes.
        selPage->onHoverObject = [over](Tgob* gob) {
            if (gob != over->priorGob)
                over->doHover(gob);
        };
        selPage->onHide = {sidepanel, &TsidePanel::doSelectBut};
        selPage->onRefreshMap = {sidepanel, &TsidePanel::doSelectBut};
        selPage->onRedrawLive = {this, &TmapPage2::doRedrawLiveLayer};
        selPage->onRedrawMap = {this, &TmapPage2::doRedraw};
        selPage->onGotoObject = {this, &TmapPage2::doGotoSelected};
        selPage->onEditAttributes = {this, &TmapPage2::doEditAttributes};
        selPage->backUp = backUpPanel ? backUpPanel->backUp.get() : nullptr;
        placeSelPage();
    }
    return selPage;
}

// Serves both ends of an attribute edit. The selection's action page as sender opens a table in
// the child panel, whose onclose is bound to this same method; the table as sender then closes it.
// Any other sender is ignored.
void TmapPage2::doEditAttributes(plat::TObject* sender) {
    if (!childPanel)
        return;
    if (auto* actions = dynamic_cast<TactionPage*>(sender)) {
        // One table at a time: a second request while one is open is dropped, since selTable is
        // the only record of it.
        if (selTable)
            return;
        selTable = new TselTable(this);
        selTable->setVisible(false);
        selTable->setg(actions->fg);
        childPanel->setwin(selTable);
        childPanel->onclose = {this, &TmapPage2::doEditAttributes};
        childPanel->place(actions->screenx, actions->screeny);
        childPanel->bringToFront();
        return;
    }
    if (!selTable || sender != selTable)
        return;
    // The child panel must forget both the handler and the table before the table is deleted. The
    // changed flag, too, is read while the table still exists.
    childPanel->setVisible(false);
    childPanel->onclose.clear();
    childPanel->setwin(nullptr);
    // A changed table writes the layer's file back.
    if (selPage)
        (void)selPage->tableClosed(selTable->fchanged);
    delete selTable;
    selTable = nullptr;
    doRedraw(this);
}

void TmapPage2::doGotoSelected(plat::TObject*) {
    if (!selPage)
        return;
    zoomTo(selPage->gotoX1, selPage->gotoY1, selPage->gotoX2, selPage->gotoY2);
}

// The selection page fills the column from the top down to the scale strip. With a page 800 high,
// a strip of 41 and a palette showing 200, it is 559 high; on a very small page the height stays
// at least 1.
void TmapPage2::placeSelPage() {
    if (!selPage)
        return;
    const int32_t scaleH = scalePanel ? scalePanel->height() : 0;
    const int32_t toolH = toolPick ? toolPick->currentHeight() : 0;
    selPage->setBounds(0, 0, selPage->width(), std::max(height() - scaleH - toolH, 1));
}

void TmapPage2::doGoToLastProject(plat::TObject*) {
    reloadLast();
}

// The reload belongs to the project panel, which may not have been opened yet, so it is made first
// through the side item with code 1. If that yields no project panel, nothing is reloaded.
void TmapPage2::reloadLast() {
    if (!sidepanel->projectPanel)
        sidepanel->doNeedpanel(sidepanel->find(1));
    if (auto* panel = dynamic_cast<TprojectPanel*>(sidepanel->projectPanel))
        panel->doReloadLast();
}

// Redraws the map and everything that shows the view's position or scale. Callers change the view
// first and call this afterwards.
void TmapPage2::doRedraw(plat::TObject*) {
    if (project)
        project->redraw();
    viewpanel->refresh();
    if (scalePanel)
        scalePanel->invalidate();
    if (shortGroup && shortGroup->visible())
        shortGroup->invalidate();
}

// Repaints the live layer without drawing the other layers again. The pending redraw rectangle is
// cleared beforehand, so the repaint is not tied to an earlier, smaller area.
void TmapPage2::doRedrawLiveLayer(plat::TObject*) {
    if (!drawman)
        return;
    drawman->toolMan->liveMan->clearRedrawRect();
    if (project)
        project->redrawLive();
    viewpanel->refresh();
}

// Runs after each draw of the tool manager and passes it on through the project's onDrawn. The
// first-map event is raised once, and only after firstView has asked for its map; the layout draws
// that come before it do not count.
void TmapPage2::toolDrawn(plat::TObject*) {
    if (firstViewAsked && !firstMapDrawn) {
        firstMapDrawn = true;
        log("first map drawn");
        onFirstMap.raise(this);
    }
    if (project)
        project->onDrawn.raise(project);
}

void TmapPage2::doDrawFinished(plat::TObject*) {
    if (!view)
        return;
    // The layer panel refreshes its layers' visibility here once it exists.
    lastScale = view->scale();
    // takeLeftOutNotes below hands its notes over and empties them, so the same rows are not
    // reported again after the next draw.
    onDrawFinished.raise(this);
    // Rows of a directly drawn file that could not be drawn are told once, after the draw.
    if (project && project->layers)
        if (const std::string notes = project->layers->takeLeftOutNotes(); !notes.empty())
            message(notes);
}

// Brings the panels in line with the tool that the view now has. The live-layer panel is told
// first, then the selection page is hidden when its tool 21 was left, then the new tool's own
// section is served.
void TmapPage2::doChangeTool(plat::TObject*) {
    const int32_t tool = view ? static_cast<int32_t>(view->tool) : 0;
    if (auto* live = dynamic_cast<TlivelayerPanel*>(sidepanel->livelayerPanel))
        live->setTool(toolPick ? toolPick->ftool : tool);
    if (toolPick->flastTool == 21 && tool != 21 && selPage && selPage->visible())
        selPage->hide();
    switch (tool) {
    case 6:
    case 7:
    case 8:
    case 11:
    case 61:
        // The styles panel follows a drawing tool only if it has already been made; choosing a
        // tool does not open it.
        if (auto* panel = dynamic_cast<TsetPanel*>(sidepanel->setPanel))
            panel->setTool(tool);
        break;
    case 19:
        // Code 3 is the live layer's section, the same code that makePanel uses.
        sidepanel->open(3);
        break;
    case 21:
        sidepanel->doSelectBut(toolPick);
        placeSelPage();
        break;
    default:
        break;
    }
}

// The file name comes from the pending field set before the event was raised. It is checked first,
// so an unusable name is reported without touching the live layer.
void TmapPage2::doSaveLiveasLayer(plat::TObject*) {
    if (!project || !project->layers || !drawman)
        return;
    const std::string file = drawman->am->pendingFilename;
    if (!os || !os->ValidFilename(file, false)) {
        message("invalid filename: \"" + file + "\"");
        return;
    }
    if (saveLiveAsLayer(file))
        doRedraw(this);
}

bool TmapPage2::saveLiveAsLayer(const std::string& file) {
    if (!project || !project->layers || !drawman)
        return false;
    // The live layer is cleared only once its objects are safely in the new layer's file.
    if (project->layers->SaveLiveAsLayer(file) < 0) {
        message("\"" + file + "\" not saved: " + r_layers::lasterror);
        return false;
    }
    // A negative result has already returned above, so the objects exist in the new layer before
    // the live layer is emptied. Moving this line up would lose them on a failed save.
    drawman->execute(1);
    if (showDone)
        r_edit::done();
    return true;
}

// Brings the page up to date after a macro command, going by the hub's lastCommand. It has to run
// before another command replaces that number.
void TmapPage2::doPostMacro(plat::TObject*) {
    if (!macroHub)
        return;
    if (macroHub->lastCommand == 52 && drawman)
        drawman->quitEditMode();
    // The layer commands change the list: the rows follow it. The hub redraws after the others
    // itself (a second request here would be dropped by the tool manager's throttle, and with it
    // the hub's own); the moves to the live layer leave the redraw to the page.
    const int32_t command = macroHub->lastCommand;
    // A project loaded or cleared by a script frees the style set the drawing side was given:
    // everything holding it takes the new project's set before anything draws or edits.
    if (command == 62 || command == 180)
        followProject();
    // Commands 42 to 48 close the layer editor, whose layer may have moved or gone, and rebuild
    // the rows. So 45 only updates the list, while 47 also redraws the map and informs the
    // palette.
    if (command >= 42 && command <= 48) {
        doHideLayerEdit(this);
        if (auto* panel = dynamic_cast<TlayerPanel*>(sidepanel ? sidepanel->layerPanel : nullptr))
            panel->update();
        if (command == 47 || command == 48)
            doLayersChanged(this);
    }
}

// Clears the way for another action: the selection page is hidden and an edit in progress is
// ended.
void TmapPage2::doCloseDlgs(plat::TObject*) {
    if (selPage && selPage->visible())
        selPage->hide();
    if (drawman)
        drawman->quitEditMode();
}

void TmapPage2::doMouseLeave(plat::TObject*) {
    if (auto* base = dynamic_cast<TbaseForm*>(form))
        base->setRStatus("");
    // Off the map the tape's colour readout goes blank.
    if (drawman && toolPick) {
        Tsnapper& s = *drawman->toolMan->snapper;
        // Clears the top byte and keeps the colour itself: 0xFF123456 becomes 0x00123456.
        s.colourV &= 0x00FFFFFFu;
        toolPick->setColourV(s.colourV);
    }
    if (auto* live =
            dynamic_cast<TlivelayerPanel*>(sidepanel ? sidepanel->livelayerPanel : nullptr))
        live->doMapLeave(this);
    if (selPage && view && view->tool == 21)
        selPage->setStatus(1);
}

// Passes each pointer move on to the panels that follow it. The live-layer panel decides for
// itself whether to react, whereas the selection page is told only under tool 21 and the colour
// readout only under tool 15.
void TmapPage2::doMouseMove2(plat::TObject*) {
    if (auto* live =
            dynamic_cast<TlivelayerPanel*>(sidepanel ? sidepanel->livelayerPanel : nullptr))
        live->doMapHover(this);
    // The selection panel shows the object under the pointer while nothing is selected.
    if (selPage && view && view->tool == 21) {
        selPage->view = view;
        selPage->setStatus(0);
    }
    if (view && view->tool == 15 && drawman && toolPick)
        toolPick->setColourV(drawman->toolMan->snapper->colourV);
}

// Ends an edit when the page is left while the editing tool is active, so no half-finished change
// stays behind; other tools need nothing.
void TmapPage2::leave() {
    if (view && view->tool == 12 && drawman && drawman->toolMan->editOps)
        drawman->toolMan->editOps->doQuitEdit();
}

void TmapPage2::closeDown() {
    // The style-set editor, the layer editor (opened by the live-layer panel) and the back-up
    // panel go first.
    log("closeDown");
    // The style-set editor of a layer's style file writes its set as it goes.
    if (auto* panel = dynamic_cast<TlayerPanel*>(sidepanel ? sidepanel->layerPanel : nullptr))
        if (panel->sse)
            panel->doEdit(this);
    if (auto* panel = dynamic_cast<TsetPanel*>(sidepanel ? sidepanel->setPanel : nullptr))
        if (panel->sse)
            panel->doEdit(this);
    // Pointers are reset after deletion, so calling this twice, or destroying the page afterwards,
    // does not free anything a second time.
    delete layerEdit;
    layerEdit = nullptr;
    delete backUpPanel;
    backUpPanel = nullptr;
}

// Lets go of the project's shortcuts and of the drawing manager. It may be called ahead of the
// destructor, which calls it again: the second time there is no drawing manager and it returns
// early. The shortcut lists are dropped before that check, so they are cleared in either case.
void TmapPage2::releaseLive() {
    // The project's shortcut list goes with the project.
    if (shortGroup)
        shortGroup->setList(nullptr);
    if (shortMan)
        shortMan->shortCuts = nullptr;
    if (!drawman)
        return;
    if (auto* live =
            dynamic_cast<TlivelayerPanel*>(sidepanel ? sidepanel->livelayerPanel : nullptr))
        live->releaseDrawMan();
    // The live-layer panel has unbound its events by now, and the draw event is cleared too, so
    // nothing reaches the page while the drawing manager is being destroyed.
    drawman->toolMan->onDrawn.clear();
    drawman.reset();
}

// Paints only the title strip above the side panel; the controls on the page draw the rest. Its
// size, 290 by 12 design pixels, has to match the column width and the side panel's top in
// doResize.
void TmapPage2::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    const int32_t w = gp(290);
    const int32_t h = gp(12);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(RGB(0, 0, 80));
    c.fillRect({0, 0, w, h});
    std::string title = word("general", "project manager");
    // Each character goes through unsigned char because toupper is undefined for negative values,
    // which bytes above 127 can be. The conversion works byte by byte.
    for (char& ch : title)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    c.font().setName(os ? os->ffontname : std::string("Open Sans"));
    c.font().setSize(7);
    c.font().setStyle(plat::gfx::fsBold);
    c.font().setColor(RGB(255, 255, 255));
    // Centred in the strip by the measured text height: with a strip of 12 and text 10 high, the
    // text starts at 1.
    c.textOut(gp(8), (h - c.textHeight(title)) / 2, title);
}

} // namespace qv
