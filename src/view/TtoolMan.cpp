#include "view/TtoolMan.h"

#include "bitmap/Tbm24.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Folders.h"
#include "view/TbackUpLive.h"
#include "view/TliveMan.h"
#include "view/Tmarkers.h"
#include "view/TnavOps.h"
#include "view/TtoolOptions.h"
#include "view/TviewPanel.h"
#include "view/r_backUp.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace qv {

void TpickerOps::setColour(TColor value) {
    colour = value;
}

void TpickerOps::setFill(int32_t value) {
    fill = value;
}

void TpickerOps::Drop() {
    calls.push_back("Drop " + std::to_string(colour) + " " + std::to_string(fill));
}

TtoolMan::TtoolMan(TbackUpLive* abul, TgobArray* liveG)
    : bul(abul), g(liveG), snapper(std::make_unique<Tsnapper>()),
      liveMan(std::make_unique<TliveMan>()), basebm(std::make_unique<Tbm24>()),
      liveBm(std::make_unique<Tbm24>()), topbm(std::make_unique<Tbm24>()),
      toolsini(std::make_unique<TQVini>(r_backUp::configFolder() + "tool options.ini")) {
    // The units of lengths and areas the tools show come from the options file; a missing file
    // gives metres, hectares and two decimals.
    if (units) {
        TtoolOptions opts;
        opts.read(*toolsini);
        opts.applyUnits(*units);
    }
    for (Tbm24* b : {basebm.get(), liveBm.get(), topbm.get()})
        b->setsize(1, 1);
    liveMan->basebm = basebm.get();
    liveMan->livebm = liveBm.get();
    liveMan->liveG = g;
    liveMan->checksize();
    snapper->g = g;
    snapper->setGrid(0);
    snapper->withGuides = false;
    snapper->withProximity = true;
    snapper->proximityPixels = 50;
    snapper->onRightClick = {this, &TtoolMan::doRightClick};
    snapper->setLiveMan(liveMan.get());
    navOps = std::make_unique<TnavOps>(bul);
    navOps->snapper = snapper.get();
    navOps->g = g;
    navOps->onNeedRedraw = {this, &TtoolMan::doRedraw};
    navOps->onNeedRedrawLiveLayer = {this, &TtoolMan::doRedrawLive};
    navOps->onNeedRefresh = {this, &TtoolMan::doRefresh};
    navOps->livebm = liveBm->getBitmap();
    navOps->topbm = topbm->getBitmap();
    if (g) {
        g->onAdd = {this, &TtoolMan::doAddObject};
        g->onDelete = {this, &TtoolMan::doAddObject};
    }
}

TtoolMan::~TtoolMan() {
    if (g) {
        if (g->onAdd == TNotifyEvent{this, &TtoolMan::doAddObject})
            g->onAdd.clear();
        if (g->onDelete == TNotifyEvent{this, &TtoolMan::doAddObject})
            g->onDelete.clear();
    }
    if (panel && panel->fops == current) {
        // Unbinding ends the tool's work (edit mode ends), whose redraw requests must not reach
        // owners that are going too.
        if (current) {
            current->onNeedRedrawLiveLayer.clear();
            current->onNeedRedraw.clear();
            current->onNeedRefresh.clear();
        }
        panel->setOps(nullptr);
    }
    if (panel && liveCanvas && panel->view->canvas == liveCanvas.get())
        panel->view->canvas = nullptr;
}

TeditOps& TtoolMan::getEditOps() {
    if (!editOps)
        editOps = std::make_unique<TeditOps>(bul);
    editOps->snapper = snapper.get();
    editOps->g = g;
    editOps->navOps = navOps.get();
    return *editOps;
}

TdrawOps& TtoolMan::getDrawOps() {
    if (!drawOps) {
        getEditOps();
        drawOps = std::make_unique<TdrawOps>(bul);
        drawOps->snapper = snapper.get();
        drawOps->g = g;
        drawOps->liveMan = liveMan.get();
        drawOps->toolsIni = toolsini.get();
    }
    return *drawOps;
}

TbrushOps& TtoolMan::getBrushOps() {
    if (!brushOps) {
        getEditOps();
        brushOps = std::make_unique<TbrushOps>();
    }
    return *brushOps;
}

TpickerOps& TtoolMan::getPickerOps() {
    if (!pickerOps)
        pickerOps = std::make_unique<TpickerOps>();
    return *pickerOps;
}

TselectOps& TtoolMan::getSelectOps() {
    if (!selectOps) {
        selectOps = std::make_unique<TselectOps>();
        selectOps->g = g;
    }
    return *selectOps;
}

void TtoolMan::checkSelectTool() {
    // The selection tool's multiple choice belongs to the selection tool, not built yet; the
    // stand-in is made and kept as the drawing manager expects.
    getSelectOps();
}

void TtoolMan::bind(TviewOps& ops, int32_t tool) {
    current = &ops;
    ops.key = std::to_string(tool);
    ops.onNeedRedraw = {this, &TtoolMan::doRedraw};
    ops.onNeedRedrawLiveLayer = {this, &TtoolMan::doRedrawLive};
    ops.onNeedRefresh = {this, &TtoolMan::doRefresh};
    ops.livebm = liveBm->getBitmap();
    ops.topbm = topbm->getBitmap();
}

void TtoolMan::settool(int32_t tool) {
    if (!panel) {
        log("settool: no view bound yet, tool " + std::to_string(tool) + " not selected");
        return;
    }
    setproc("settool");
    ftool = tool;
    panel->view->tool = tool;
    snapper->setGrid(0);
    snapper->inEditMode = false;
    snapper->inEditModePlus = false;
    if (editOps)
        editOps->editIndex = -1;
    if (drawOps)
        drawOps->clear();
    fhelp.clear();
    navOps->onShiftWheel = {};
    TviewOps* ops = nullptr;
    switch (tool) {
    case 1:
    case 2:
        ops = navOps.get();
        fhelp = navOps->helpStr();
        navOps->onEditMarker = onEditMarker;
        break;
    case 6:
    case 7:
    case 8:
    case 11:
    case 15:
        ops = &getDrawOps();
        drawOps->ms = ms;
        drawOps->onTextBounds = onTextBounds;
        drawOps->onNewObject = onNewObject;
        drawOps->onPostNewObject = onPostNewObject;
        drawOps->onStartLine = onStartLine;
        drawOps->setOptions(tool, *toolsini);
        fhelp = TdrawOps::helpStr(tool);
        break;
    case 12: {
        TeditOps& edit = getEditOps();
        ops = &edit;
        edit.ms = ms;
        edit.onTextBounds = onTextBounds;
        edit.onEditLabel = onEditLabel;
        edit.onEditMarker = onEditMarker;
        edit.onEditMode = onEditMode;
        edit.onMoveVertex = onMoveVertex;
        edit.onLabelMove = onMoveVertex;
        fhelp = TeditOps::helpStr(tool);
        edit.setOptions(*toolsini);
        snapper->pxy = &edit.xy;
        break;
    }
    case 16:
    case 55:
    case 56:
    case 61:
    case 62:
    case 63:
        ops = &getBrushOps();
        break;
    case 19:
        ops = &getPickerOps();
        break;
    case 21:
        checkSelectTool();
        ops = selectOps.get();
        break;
    default:
        break;
    }
    if (ops)
        bind(*ops, tool);
    else
        current = nullptr;
    panel->setOps(ops);
    panel->setTool(tool);
    if (tool == 12)
        Refresh();
    else
        RefreshView();
}

void TtoolMan::setpanel(TviewPanel* value) {
    panel = value;
    if (!panel)
        return;
    panel->onResize2 = {this, &TtoolMan::doResize};
    panel->onPaintDone = {this, &TtoolMan::doPaintDone};
    panel->onMouseWheel2 = TNotifyEvent(navOps.get(), &TnavOps::doMouseWheel);
    liveMan->view = panel->view.get();
    snapper->view = panel->view.get();
    doResize(panel);
    settool(ftool);
}

void TtoolMan::setms(TmicroStyle* value) {
    ms = value;
}

void TtoolMan::doSettingChanged(plat::TObject* sender) {
    ++settingChanges;
    if (sender)
        settool(ftool);
}

void TtoolMan::doResize(plat::TObject*) {
    if (!panel)
        return;
    setproc("doResize2");
    const int32_t w = std::max(panel->width(), 1);
    const int32_t h = std::max(panel->height(), 1);
    for (Tbm24* b : {basebm.get(), liveBm.get(), topbm.get()})
        if (b->width() != w || b->height() != h)
            b->setsize(w, h);
    panel->view->box = TRect{0, 0, w, h};
    panel->view->fbm = topbm->getBitmap();
    panel->view->fbm24 = topbm.get();
    liveCanvas.reset();
    if (plat::gfx::DC* dc = liveBm->getBMdc())
        liveCanvas = std::make_unique<plat::gfx::Canvas>(dc);
    if (showOverlaps)
        snapper->cntBuf.init(w, h, 1);
    liveMan->checksize();
}

void TtoolMan::doPaintDone(plat::TObject*) {
    liveMan->repaintFinished();
}

void TtoolMan::doRightClick(plat::TObject*) {
    onRightClick.raise(this);
}

void TtoolMan::doAddObject(plat::TObject*) {
    snapper->fullredrawNeeded = true;
}

void TtoolMan::Redraw() {
    // Unsigned, so that the tick counter's wrap is harmless.
    if ((ranOnce && plat::tickCount() - lastRedraw < redrawInterval) || supressRedraw) {
        ++redrawsDropped;
        return;
    }
    setproc("doredraw");
    ++redrawsRun;
    if (panel) {
        basebm->fillWhite();
        onRedraw.raise(panel->view.get());
        basebm->Draw(*liveBm, 0, 0, 100.0);
    }
    liveRepaint();
    if (current)
        current->onViewChanged.raise(panel ? static_cast<plat::TObject*>(panel->view.get())
                                           : nullptr);
    Refresh();
    ranOnce = true;
    lastRedraw = plat::tickCount();
    onDrawn.raise(this);
}

void TtoolMan::RedrawLive(plat::TObject* sender) {
    if (sender && sender == static_cast<plat::TObject*>(bul)) {
        onCloseDlgs.raise(this);
        onUpdateReport.raise(this);
        liveRepaint();
        RefreshView();
        return;
    }
    liveRepaint();
    Refresh();
}

void TtoolMan::liveRepaint() {
    setproc("doRedrawLive");
    if (panel) {
        liveMan->view = panel->view.get();
        if (liveCanvas)
            panel->view->canvas = liveCanvas.get();
        viewRect = panel->view->box;
    }
    const bool counting = showOverlaps && panel && g && g->count() > 0;
    if (counting)
        countOverlaps();
    onRedrawLivelayer.raise(this);
    if (counting)
        shadeOverlaps();
    if (panel)
        liveBm->Draw(*topbm, 0, 0, 100.0);
}

void TtoolMan::countOverlaps() {
    TcntBuf& cnt = snapper->cntBuf;
    if (cnt.cols() != liveBm->width() || cnt.rows() != liveBm->height() || cnt.size() != 1)
        cnt.init(liveBm->width(), liveBm->height(), 1);
    cnt.cliprect = nullptr;
    cnt.clear(viewRect);
    cnt.cliprect = &viewRect;
    Tview& v = *panel->view;
    Tpoints pts;
    TiList polys;
    for (int32_t i = 0; i < g->count(); ++i) {
        Tgob* gob = g->getItem(i);
        if (!gob || gob == liveMan->excludeGob || gob->obType() != obPolygon)
            continue;
        if (!v.screenXY(gob->xy, pts, polys))
            continue;
        const TRect& b = v.xyBox;
        if (b.right < viewRect.left || b.left > viewRect.right || b.bottom < viewRect.top ||
            b.top > viewRect.bottom)
            continue;
        cnt.incPolygon(pts, polys);
    }
    cnt.cliprect = nullptr;
}

void TtoolMan::shadeOverlaps() {
    const TcntBuf& cnt = snapper->cntBuf;
    const int32_t right = std::min(viewRect.right, liveBm->width());
    const int32_t bottom = std::min(viewRect.bottom, liveBm->height());
    for (int32_t y = std::max(viewRect.top, 0); y < bottom; ++y)
        for (int32_t x = std::max(viewRect.left, 0); x < right; ++x) {
            const int32_t n = cnt.getcnt(x, y);
            if (n < 2)
                continue;
            const double share = n == 2 ? 0.35 : n == 3 ? 0.45 : 0.55;
            Tbgr c;
            liveBm->getPixel(x, y, c);
            auto towards = [share](uint8_t old, int32_t target) {
                return static_cast<uint8_t>(std::lround(old + (target - old) * share));
            };
            liveBm->setPixel(x, y, towards(c.r, 255), towards(c.g, 0), towards(c.b, 0));
        }
}

void TtoolMan::Refresh() {
    ++refreshes;
    if (panel)
        panel->refresh();
}

void TtoolMan::RefreshView() {
    if (panel)
        liveBm->Draw(*topbm, 0, 0, 100.0);
    Refresh();
}

} // namespace qv
