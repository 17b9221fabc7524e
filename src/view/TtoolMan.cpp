#include "view/TtoolMan.h"

#include "bitmap/TBitOps.h"
#include "bitmap/Tbm24.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/TscreenMap.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_drawMargin.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_wait2.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Messages.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Folders.h"
#include "platform/ui/WinApi.h"
#include "view/TbackUpLive.h"
#include "view/TliveMan.h"
#include "view/Tmarkers.h"
#include "view/TmetaClip.h"
#include "view/TnavOps.h"
#include "view/TtoolOptions.h"
#include "view/TviewHistory.h"
#include "view/TviewPanel.h"
#include "view/r_backUp.h"
#include "view/r_panMove.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

namespace qv {

using r_panMove::copyRect;
using r_panMove::fillWhite;
using r_panMove::moveInto;
using r_panMove::ViewTarget;

namespace {

// The view's screen box grown evenly on each side to hold the screen positions of the world
// box's corners: the box itself on a view that is not turned, and on a turned one a box round it
// with the same centre, so that what is drawn through it stays in line with the layers.
TRect screenRect(const Tview& v, double x1, double y1, double x2, double y2) {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool first = true;
    for (const xyrec& c : {xyrec{x1, y1}, xyrec{x1, y2}, xyrec{x2, y1}, xyrec{x2, y2}}) {
        double sx = 0, sy = 0;
        v.screenXYd(c.x, c.y, sx, sy);
        left = first ? sx : std::min(left, sx);
        right = first ? sx : std::max(right, sx);
        top = first ? sy : std::min(top, sy);
        bottom = first ? sy : std::max(bottom, sy);
        first = false;
    }
    const TRect& box = v.box;
    const auto margin = [](double over) {
        if (!(over > 1e-6))
            return 0;
        return static_cast<int32_t>(std::min(std::ceil(over - 1e-6), 1e6));
    };
    const int32_t mx = margin(std::max(box.left - left, right - box.right));
    const int32_t my = margin(std::max(box.top - top, bottom - box.bottom));
    return TRect{box.left - mx, box.top - my, box.right + mx, box.bottom + my};
}

} // namespace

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
    liveMan->onGobExtent = {this, &TtoolMan::doGobBounds};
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
    if (os)
        os->onMouseMoving = {this, &TtoolMan::doMouseMoving};
    if (g) {
        g->onAdd = {this, &TtoolMan::doAddObject};
        g->onDelete = {this, &TtoolMan::doAddObject};
    }
}

TtoolMan::~TtoolMan() {
    if (trailing)
        trailing->cancel();
    if (checking)
        checking->cancel();
    if (os && os->onMouseMoving == TNotifyEvent{this, &TtoolMan::doMouseMoving})
        os->onMouseMoving.clear();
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
    if (panel)
        for (const auto* c : {liveCanvas.get(), baseCanvas.get()})
            if (c && panel->view->canvas == c)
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
        TeditOps& e = getEditOps();
        brushOps = std::make_unique<TbrushOps>(bul, snapper.get());
        brushOps->onPreChange = onPreChange;
        brushOps->g = g;
        brushOps->navOps = navOps.get();
        brushOps->onNewObject = onNewObject;
        brushOps->onModifyObject = onModifyObject;
        brushOps->editOps = &e;
    }
    return *brushOps;
}

TpickerOps& TtoolMan::getPickerOps() {
    if (!pickerOps) {
        pickerOps = std::make_unique<TpickerOps>(bul);
        pickerOps->snapper = snapper.get();
        pickerOps->onSelect = {this, &TtoolMan::doSelect};
        pickerOps->navOps = navOps.get();
    }
    // The live layer may have changed since the picker was made (another project opened).
    pickerOps->g = g;
    pickerOps->dataLink = dataLink;
    return *pickerOps;
}

TselectOps& TtoolMan::getSelectOps() {
    if (!selectOps) {
        selectOps = std::make_unique<TselectOps>(bul);
        selectOps->snapper = snapper.get();
        selectOps->g = g;
        selectOps->onSelect = {this, &TtoolMan::doSelect};
        selectOps->navOps = navOps.get();
        selectOps->livebm = liveBm->getBitmap();
        selectOps->topbm = topbm->getBitmap();
    }
    return *selectOps;
}

TfloodOps& TtoolMan::getFloodOps() {
    if (!floodOps) {
        floodOps = std::make_unique<TfloodOps>(bul);
        floodOps->snapper = snapper.get();
        floodOps->g = g;
        floodOps->navOps = navOps.get();
        floodOps->liveMan = liveMan.get();
        floodOps->polyadd = &liveMan->polyAdd();
    }
    return *floodOps;
}

TboxOps& TtoolMan::getBoxOps() {
    if (!boxOps) {
        boxOps = std::make_unique<TboxOps>();
        boxOps->extent = boxrec{3000, 7000, 7000, 3000};
        boxOps->wantInside = true;
        boxOps->onChanged = {this, &TtoolMan::doChanged};
        boxOps->navOps = navOps.get();
    }
    return *boxOps;
}

void TtoolMan::checkSelectTool() {
    getSelectOps().allowMultiple = allowMultiple;
}

TmetaClip& TtoolMan::ownMask() {
    if (!fmetaclip)
        fmetaclip = std::make_unique<TmetaClip>();
    return *fmetaclip;
}

TtoolProject TtoolMan::getProject() {
    TtoolProject p;
    onGetProject.raise(this, p);
    return p;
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
    {
        const TtoolProject p = getProject();
        liveMan->metaclip = p.exists ? p.liveMask : &ownMask();
    }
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
    case 5:
        ops = &getBoxOps();
        break;
    case 6:
    case 7:
    case 8:
    case 11:
    case 15:
        ops = &getDrawOps();
        drawOps->navOps = navOps.get();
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
        navOps->onShiftWheel = {brushOps.get(), &TbrushOps::doShiftWheel};
        brushOps->setOptions(tool, *toolsini);
        fhelp = TbrushOps::helpStr(tool);
        break;
    case 19:
        ops = &getPickerOps();
        fhelp = TpickerOps::helpStr();
        pickerOps->setOptions(*toolsini);
        break;
    case 21:
        checkSelectTool();
        ops = selectOps.get();
        selectOps->setOptions(*toolsini);
        fhelp = selectOps->helpStr();
        break;
    case 65:
        // The raster is drawn afresh each time the tool is chosen, and again by the tool itself
        // whenever the view changes.
        ops = &getFloodOps();
        fhelp = TfloodOps::helpStr();
        floodOps->setOptions(*toolsini);
        floodOps->fview = panel->view.get();
        floodOps->redraw();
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
    // Every tool leaves the wheel and the navigation keys to the navigation tool, so it needs the
    // view whatever the tool.
    navOps->fview = panel->view.get();
    navOps->fcanvas = &panel->canvas();
    navOps->win = panel;
    doResize(panel);
    settool(ftool);
}

void TtoolMan::setms(TmicroStyle* value) {
    ms = value;
    if (editOps)
        editOps->ms = value;
}

void TtoolMan::doSettingChanged(plat::TObject* sender) {
    ++settingChanges;
    if (sender) {
        settool(ftool);
        return;
    }
    // Only the options are read again: the brush tools' own, else the drawing tool's.
    const bool brush = ftool == 16 || ftool == 55 || ftool == 56 || (ftool >= 61 && ftool <= 63);
    if (brush) {
        if (brushOps)
            brushOps->setOptions(ftool, *toolsini);
    } else if (drawOps) {
        drawOps->setOptions(ftool, *toolsini);
    }
}

void TtoolMan::doResize(plat::TObject*) {
    if (!panel)
        return;
    setproc("doResize2");
    const int32_t w = std::max(panel->width(), 1);
    const int32_t h = std::max(panel->height(), 1);
    for (Tbm24* b : {basebm.get(), liveBm.get(), topbm.get()})
        if (b->width() != w || b->height() != h) {
            b->setsize(w, h);
            // A resized bitmap holds no drawing: the next full redraw runs however soon it
            // comes after the last one, or the view would stay blank until some later request.
            ranOnce = false;
        }
    panel->view->box = TRect{0, 0, w, h};
    panel->view->fbm = topbm->getBitmap();
    panel->view->fbm24 = topbm.get();
    const auto remake = [](std::unique_ptr<plat::gfx::Canvas>& c, Tbm24& b) {
        c.reset();
        if (plat::gfx::DC* dc = b.getBMdc())
            c = std::make_unique<plat::gfx::Canvas>(dc);
    };
    remake(liveCanvas, *liveBm);
    remake(baseCanvas, *basebm);
    // The tools draw into the new bitmaps from now on; what a tool holds (a shape being drawn,
    // an edit) stays as it was.
    for (TviewOps* o : std::initializer_list<TviewOps*>{
             navOps.get(), editOps.get(), drawOps.get(), brushOps.get(), pickerOps.get(),
             selectOps.get(), floodOps.get(), boxOps.get()})
        if (o && (o->livebm || o->topbm)) {
            o->livebm = liveBm->getBitmap();
            o->topbm = topbm->getBitmap();
        }
    baseMovable = false;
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

void TtoolMan::doSelect(plat::TObject* sender, int32_t n) {
    if (!sender || sender != static_cast<plat::TObject*>(selectOps.get()))
        return;
    onSelect.raise(g ? &g->hits() : nullptr, n);
}

void TtoolMan::doChanged(plat::TObject*) {}

void TtoolMan::doMouseMoving(plat::TObject*) {
    if (!panel || !os || panel->view->tool != 19)
        return;
    if (os->lastMsg.hwnd != 0 && os->lastMsg.hwnd == panel->handle())
        return;
    TPoint p = plat::ui::getCursorPos();
    if (!plat::ui::screenToClient(panel->handle(), p))
        return;
    const TRect& box = panel->view->box;
    if (p.x < box.left || p.x >= box.right || p.y < box.top || p.y >= box.bottom)
        return;
    if (pickerOps)
        pickerOps->MouseMoving(p.x, p.y, static_cast<uint32_t>(os->lastMsg.wParam));
}

void TtoolMan::doGobBounds(plat::TObject*) {
    Tgob* gob = liveMan->pendingGob;
    if (!gob)
        return;
    if (gob->obType() == obText)
        onTextBounds.raise(gob);
    liveMan->pendingx1 = gob->x1;
    liveMan->pendingy1 = gob->y1;
    liveMan->pendingx2 = gob->x2;
    liveMan->pendingy2 = gob->y2;
}

void TtoolMan::Redraw() {
    // Any other request may come from a change of what the layers show: the base drawn before
    // is stale from then on, even when this request is dropped.
    const bool pan = navOps && navOps->panned;
    if (!pan)
        baseMovable = false;
    // Unsigned, so that the tick counter's wrap is harmless.
    if ((ranOnce && plat::tickCount() - lastRedraw < redrawInterval) || supressRedraw) {
        ++redrawsDropped;
        // The request is drawn all the same once the interval has passed: what it changed (a
        // second zoom key right after the first) must not wait for the next pan. After a drawing
        // the person stopped (Esc) nothing is drawn again by itself.
        if (!supressRedraw && !trailing && !baseStopped && TDelayedEvent::available()) {
            const uint32_t since = plat::tickCount() - lastRedraw;
            const uint32_t wait = since < redrawInterval ? redrawInterval - since : 0;
            trailing = TDelayedEvent::create(static_cast<int32_t>(wait) + 1,
                                             {this, &TtoolMan::doTrailingRedraw});
        }
        return;
    }
    // This redraw draws whatever a waiting one would have.
    if (trailing) {
        trailing->cancel();
        trailing = nullptr;
    }
    setproc("doredraw");
    ++redrawsRun;
    // A drawing starts unstopped: an Esc that stopped an earlier one is spent.
    if (os)
        os->setabort(false);
    const r_wait2::TlongStep step(word("general", "Drawing the map"));
    Tview* v = panel ? panel->view.get() : nullptr;
    seterr("a");
    const TtoolProject project = getProject();
    if (project.exists) {
        navOps->viewHistory = project.viewHistory;
        if (project.viewHistory && v)
            project.viewHistory->add(v->centrex, v->centrey, v->scale());
        liveMan->metaclip = project.liveMask;
    }
    seterr("b");
    if (v) {
        drawBase(*v, project, pan);
        basebm->Draw(*liveBm, 0, 0, 100.0);
        // A drawing the person stopped (Esc) is not started again by the requests that came
        // while it ran: a server that kept it waiting would keep the next one waiting too.
        if (baseStopped && trailing) {
            trailing->cancel();
            trailing = nullptr;
        }
    }
    seterr("d");
    liveMan->clearRedrawRect();
    liveRepaint();
    setproc("doredraw");
    seterr("e");
    onViewDrawn.raise(v);
    if (current)
        current->onViewChanged.raise(v);
    Refresh();
    if (os)
        os->onPartialDraw.clear();
    ranOnce = true;
    lastRedraw = plat::tickCount();
    onDrawn.raise(this);
    setproc("");
}

void TtoolMan::doTrailingRedraw(plat::TObject*) {
    trailing = nullptr;
    Redraw();
}

void TtoolMan::startCheck() {
    if (!checking && liveMan->checkPending() && TDelayedEvent::available())
        checking = TDelayedEvent::create(1, {this, &TtoolMan::doCheckLive});
}

void TtoolMan::doCheckLive(plat::TObject*) {
    checking = nullptr;
    // A slice short enough that a key or a click between two waits no longer than a frame.
    switch (liveMan->checkSome(8.0)) {
    case TliveMan::Check::more:
        startCheck();
        break;
    case TliveMan::Check::stale:
        RedrawLive();
        break;
    case TliveMan::Check::done:
        break;
    }
}

bool TtoolMan::drawStrip(Tview& v, int32_t dx, int32_t dy) {
    const int32_t w = basebm->width();
    const int32_t h = basebm->height();
    if (v.box != TRect{0, 0, w, h})
        return false;
    if (!panBm)
        panBm = std::make_unique<Tbm24>();
    if (panBm->width() != w || panBm->height() != h || !panCanvas) {
        panBm->setsize(w, h);
        panCanvas.reset();
        if (plat::gfx::DC* dc = panBm->getBMdc())
            panCanvas = std::make_unique<plat::gfx::Canvas>(dc);
    }
    // A polygon's edge band is drawn along the view's right and bottom edges where the polygon
    // runs on past them, so the band of pixels inside those edges is drawn again as well: at
    // the far side of a pan to the right or down, and as part of the strip otherwise. A pan
    // along both axes draws the strip of each, which overlap in a corner.
    const int32_t band = r_drawMargin::pixels(v);
    std::vector<TRect> windows;
    if (dx > 0) {
        windows.push_back(TRect{0, 0, dx, h});
        windows.push_back(TRect{std::max(dx, w - band), 0, w, h});
    } else if (dx < 0) {
        windows.push_back(TRect{std::max(0, w + dx - band), 0, w, h});
    }
    if (dy > 0) {
        windows.push_back(TRect{0, 0, w, dy});
        windows.push_back(TRect{0, std::max(dy, h - band), w, h});
    } else if (dy < 0) {
        windows.push_back(TRect{0, std::max(0, h + dy - band), w, h});
    }
    // For each window the layers draw every object that reaches it whole, with the view's own
    // mapping, over white in a copy of the moved base: the window's pixels then come out as a
    // full redraw makes them, while what an object draws outside the window is never copied
    // back. A partial showing of the draw shows the moved map with the strip filling in.
    moveInto(*basebm, *panBm, dx, dy);
    moveInto(*basebm, *basebm, dx, dy);
    for (const TRect& r : windows) {
        if (r.isEmpty())
            continue;
        fillWhite(*panBm, r);
        v.drawWindow = r;
        v.windowAnchored = false;
        {
            const ViewTarget target(v, *panBm, panCanvas.get());
            onRedraw.raise(&v);
        }
        v.drawWindow = {};
        // A draw stopped with Esc keeps what it drew, as a full one does.
        if (v.windowAnchored)
            return false;
        copyRect(*panBm, *basebm, r);
    }
    liveMan->basePanned(dx, dy, windows);
    return true;
}

void TtoolMan::drawBase(Tview& v, const TtoolProject& project, bool pan) {
    // The live mask's boundary is drawn by the window's box each time.
    const bool boundary = project.exists && project.liveMask && project.liveMask->fclipG;
    int32_t dx = 0, dy = 0;
    bool moved = false;
    if (pan && baseMovable && onRedraw && !boundary && r_panMove::panOf(baseView, v, dx, dy)) {
        moved = drawStrip(v, dx, dy);
        if (moved)
            ++stripPans;
    }
    if (!moved) {
        liveMan->baseRedrawn();
        basebm->fillWhite();
        v.windowAnchored = false;
        if (onRedraw) {
            // The layers draw into the base bitmap through the view.
            const ViewTarget target(v, *basebm, baseCanvas.get());
            onRedraw.raise(&v);
            seterr("c");
            if (boundary) {
                project.liveMask->refreshClip(v);
                project.liveMask->DrawBoundary(v);
            }
        }
    }
    baseView = r_panMove::ViewState::of(v);
    baseStopped = os && os->getabort();
    baseMovable = !v.windowAnchored && !boundary && !baseStopped;
}

void TtoolMan::RedrawLive(plat::TObject* sender) {
    const r_wait2::TlongStep step(word("general", "Drawing the live layer"));
    if (sender && sender == static_cast<plat::TObject*>(bul)) {
        // The undo store replaced the live layer's objects: nothing may hold the old ones.
        if (editOps)
            editOps->dropEdited();
        onCloseDlgs.raise(this);
        onUpdateReport.raise(this);
        // Only objects changed: where few did, only their box is drawn again. The store says
        // which places it changed, so that the layer is not read whole to find them.
        TslotChange moved;
        if (bul->takeLastMove(moved))
            liveMan->slotsChanged(moved);
        else
            liveMan->objectsChanged();
        liveRepaint();
        RefreshView();
        return;
    }
    liveRepaint();
    Refresh();
}

void TtoolMan::liveRepaint() {
    setproc("doRedrawLive");
    Tview* v = panel ? panel->view.get() : nullptr;
    double wx1 = 0, wy1 = 0, wx2 = 0, wy2 = 0;
    if (v) {
        liveMan->view = v;
        v->bounds(wx1, wy1, wx2, wy2);
        viewRect = screenRect(*v, wx1, wy1, wx2, wy2);
    }
    seterr("a");
    const bool counting = showOverlaps && v && g && g->count() > 0 && !holdLive;
    liveMan->forgetLastDraw();
    if (editOps)
        editOps->extractBox = viewRect;
    seterr("b");
    if (onRedrawLivelayer && v && !holdLive) {
        const ViewTarget target(*v, *liveBm, liveCanvas.get());
        v->box = viewRect;
        v->centrex = (wx1 + wx2) / 2;
        v->centrey = (wy1 + wy2) / 2;
        onRedrawLivelayer.raise(v);
        if (snapper->markers)
            snapper->markers->Draw(*v);
    }
    seterr("c");
    // Counted once the live layer is drawn: a pan that moved the live picture moves the counts
    // made with it too.
    if (counting) {
        countOverlaps();
        shadeOverlaps();
    } else {
        countedFor = 0;
        countedDraw = 0;
    }
    if (v) {
        // Into the live bitmap, which the tools' painting shows and the next live repaint
        // draws afresh: the results show until then.
        highlightResults();
        liveBm->Draw(*topbm, 0, 0, 100.0);
    }
    startCheck();
    setproc("");
}

void TtoolMan::highlightResults() {
    TgobArray* results = nullptr;
    onGetResults.raise(this, results);
    if (!results || results->count() == 0 || !liveCanvas)
        return;
    if (!bo)
        bo = std::make_unique<TBitOps>();
    Tview& v = *panel->view;
    Tpoints pts;
    TiList rings;
    for (int32_t i = 0; i < results->count(); ++i) {
        Tgob* gob = results->getItem(i);
        if (!gob || !v.screenXY(gob->xy, pts, rings))
            continue;
        bo->highLightObject(*liveBm->getBitmap(), *liveCanvas, gob->obType(), pts, rings, false);
    }
    results->clear();
}

namespace {

// Starts fetching what the count reads of an object first: its type, box and list of rings.
void prefetchGob(const Tgob* gob) {
    if (!gob)
        return;
    __builtin_prefetch(&gob->fobtype);
    __builtin_prefetch(&gob->xy);
    __builtin_prefetch(&gob->x1);
    __builtin_prefetch(&gob->y2);
}

// Starts fetching the first ring's vertices, up to four cache lines of them.
void prefetchVertices(const Tgob* gob) {
    if (!gob || gob->xy.empty() || gob->xy[0].empty())
        return;
    const Txyvalues& ring = gob->xy[0];
    const auto* first = reinterpret_cast<const char*>(ring.data());
    const std::size_t bytes = std::min<std::size_t>(ring.size() * sizeof(xyrec), 4 * 64);
    for (std::size_t at = 0; at < bytes; at += 64)
        __builtin_prefetch(first + at);
}

} // namespace

void TtoolMan::countOverlaps() {
    TcntBuf& cnt = snapper->cntBuf;
    const TliveMan::LastDraw& drawn = liveMan->lastDraw();
    const bool sized =
        cnt.cols() == liveBm->width() && cnt.rows() == liveBm->height() && cnt.size() == 1;
    // After a pan that moved the live picture the counts made with that picture still hold
    // where it was moved to: only the pan's windows are counted again.
    const bool move = sized && drawn.pan.set && countedFor != 0 && drawn.pan.from == countedFor &&
                      cnt.serial() == countSerial && countExclude == liveMan->excludeGob &&
                      countRect == viewRect;
    // After a redraw of only the box of a change, made over the picture the counts were made
    // for, only that box is counted again.
    const bool box = sized && !move && !drawn.pan.set && drawn.boxOver != 0 &&
                     countedDraw == drawn.boxOver && cnt.serial() == countSerial &&
                     countExclude == liveMan->excludeGob && countRect == viewRect;
    if (!sized)
        cnt.init(liveBm->width(), liveBm->height(), 1);
    if (box) {
        ++overlapBoxes;
        const TRect r = TRect::intersect(drawn.box, viewRect);
        if (!r.isEmpty())
            countIn(r, true);
    } else if (move) {
        ++overlapStrips;
        cnt.moveBy(drawn.pan.dx, drawn.pan.dy);
        for (const TRect& w : drawn.pan.windows) {
            const TRect r = TRect::intersect(w, viewRect);
            if (!r.isEmpty())
                countIn(r);
        }
    } else {
        countIn(viewRect);
    }
    countedFor = drawn.kept;
    countedDraw = drawn.serial;
    countSerial = cnt.serial();
    countExclude = liveMan->excludeGob;
    countRect = viewRect;
}

void TtoolMan::countIn(const TRect& r, bool fromVisible) {
    TcntBuf& cnt = snapper->cntBuf;
    cnt.cliprect = nullptr;
    cnt.beginCount(r);
    Tview& v = *panel->view;
    // Objects wholly off the box count nothing: their boxes are tested before their vertices
    // are turned into pixels. The margin covers a vertex that rounds onto the box's edge.
    double wx1 = 0, wy1 = 0, wx2 = 0, wy2 = 0;
    if (r == viewRect) {
        v.bounds(wx1, wy1, wx2, wy2);
    } else {
        double x[4], y[4];
        v.worldXY(x[0], y[0], r.left, r.top);
        v.worldXY(x[1], y[1], r.right, r.top);
        v.worldXY(x[2], y[2], r.left, r.bottom);
        v.worldXY(x[3], y[3], r.right, r.bottom);
        wx1 = *std::min_element(x, x + 4);
        wx2 = *std::max_element(x, x + 4);
        wy1 = *std::min_element(y, y + 4);
        wy2 = *std::max_element(y, y + 4);
    }
    if (wx1 > wx2)
        std::swap(wx1, wx2);
    if (wy1 > wy2)
        std::swap(wy1, wy2);
    const double margin = 2 * std::max(v.mp(), std::fabs(v.mpy));
    // One mapping for every point; a turned view maps each point itself.
    const TscreenMap map(v);
    // The screen points and ring lengths of each polygon, in buffers that only grow.
    Tpoints pts;
    TiList polys;
    int32_t nPts = 0;
    int32_t nPolys = 0;
    // Within a box of the view, every polygon that meets it was among the visible objects of
    // the redraw the box was drawn over (their boxes then: one changed since without a report
    // is found by the reading after the repaint, which draws and counts it again).
    const bool candidates =
        fromVisible && liveMan->visibleMeeting(wx1 - margin, wy1 - margin, wx2 + margin,
                                               wy2 + margin, countCandidates);
    if (!candidates)
        countCandidates.clear();
    const int32_t n = candidates ? static_cast<int32_t>(countCandidates.size()) : g->count();
    const auto item = [&](int32_t i) {
        return candidates ? countCandidates[static_cast<size_t>(i)] : g->slot(i);
    };
    for (int32_t i = 0; i < n; ++i) {
        // The objects were drawn a while ago and their memory has gone cold by now: each one's
        // box and vertices are fetched while the ones before it are counted.
        if (i + 4 < n)
            prefetchGob(item(i + 4));
        if (i + 2 < n)
            prefetchVertices(item(i + 2));
        Tgob* gob = candidates ? countCandidates[static_cast<size_t>(i)] : g->getItem(i);
        if (!gob || gob == liveMan->excludeGob || gob->obType() != obPolygon)
            continue;
        if (gob->x2 < wx1 - margin || gob->x1 > wx2 + margin || gob->y2 < wy1 - margin ||
            gob->y1 > wy2 + margin)
            continue;
        if (gob->xy.size() == 1 && !map.turned) {
            // One ring counts the same cells with or without the points that fall on the pixel
            // of the point before (they add no crossing of a row): its vertices are turned into
            // pixels as the view turns them, straight into the buffer. A ring off the box counts
            // nothing there.
            const Txyvalues& ring = gob->xy[0];
            if (pts.size() < ring.size())
                pts.resize(ring.size());
            (void)screenPixels(map, ring.data(), ring.size(), pts.data());
            cnt.countPolygon(std::span<const TPoint>(pts.data(), ring.size()), {});
            continue;
        }
        if (!v.screenXY(gob->xy, pts, polys, nPts, nPolys))
            continue;
        const TRect& b = v.xyBox;
        if (b.right < r.left || b.left > r.right || b.bottom < r.top || b.top > r.bottom)
            continue;
        cnt.countPolygon(std::span<const TPoint>(pts.data(), static_cast<std::size_t>(nPts)),
                         std::span<const int32_t>(polys.data(), static_cast<std::size_t>(nPolys)));
    }
    cnt.endCount();
}

void TtoolMan::shadeOverlaps() {
    const TcntBuf& cnt = snapper->cntBuf;
    const int32_t left = std::max(viewRect.left, 0);
    const int32_t right = std::min(viewRect.right, liveBm->width());
    const int32_t bottom = std::min(viewRect.bottom, liveBm->height());
    for (int32_t y = std::max(viewRect.top, 0); y < bottom; ++y)
        for (int32_t x = cnt.firstOverlap(y, left, right); x < right;
             x = cnt.firstOverlap(y, x + 1, right)) {
            const int32_t n = cnt.getcnt(x, y);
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
