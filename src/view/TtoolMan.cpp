#include "view/TtoolMan.h"

#include "bitmap/Tbm24.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Folders.h"
#include "view/TliveMan.h"
#include "view/Tmarkers.h"
#include "view/TviewPanel.h"
#include "view/r_backUp.h"

#include <algorithm>
#include <string>

namespace qv {

void TeditOps::intoEditMode(Tgob& gob) {
    editGob = &gob;
    calls.push_back("intoEditMode");
}

void TeditOps::tempEdit(Tgob& gob, int32_t tool) {
    editGob = &gob;
    returnTool = tool;
    calls.push_back("tempEdit " + std::to_string(tool));
}

void TeditOps::doQuitEdit() {
    editGob = nullptr;
    calls.push_back("doQuitEdit");
}

void TeditOps::doDeleteEdit() {
    editGob = nullptr;
    calls.push_back("doDeleteEdit");
}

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
    for (Tbm24* b : {basebm.get(), liveBm.get(), topbm.get()})
        b->setsize(1, 1);
    snapper->setLiveMan(liveMan.get());
    liveMan->basebm = basebm.get();
    liveMan->livebm = liveBm.get();
    liveMan->liveG = g;
    liveMan->checksize();
}

TtoolMan::~TtoolMan() {
    if (panel && panel->fops == current)
        panel->setOps(nullptr);
    if (panel && liveCanvas && panel->view->canvas == liveCanvas.get())
        panel->view->canvas = nullptr;
}

TeditOps& TtoolMan::getEditOps() {
    if (!editOps)
        editOps = std::make_unique<TeditOps>();
    return *editOps;
}

TdrawOps& TtoolMan::getDrawOps() {
    if (!drawOps)
        drawOps = std::make_unique<TdrawOps>();
    return *drawOps;
}

TbrushOps& TtoolMan::getBrushOps() {
    if (!brushOps)
        brushOps = std::make_unique<TbrushOps>();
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

void TtoolMan::bind(TtoolOps& ops) {
    current = &ops;
    ops.livebm = liveBm->getBitmap();
    ops.topbm = topbm->getBitmap();
    if (panel)
        panel->setOps(&ops);
}

void TtoolMan::settool(int32_t tool) {
    ftool = tool;
    fhelp = "tool" + std::to_string(tool);
    TtoolOps* ops = nullptr;
    if (tool == 12)
        ops = &getEditOps();
    else if (tool == 21)
        ops = &getSelectOps();
    else if (tool >= 30 && tool < 40)
        ops = &getDrawOps();
    else if (tool >= 40 && tool < 50)
        ops = &getBrushOps();
    else if (tool >= 50 && tool < 60)
        ops = &getPickerOps();
    if (ops) {
        bind(*ops);
    } else {
        current = nullptr;
        if (panel)
            panel->setOps(nullptr);
    }
    if (panel)
        panel->setTool(tool);
}

void TtoolMan::setpanel(TviewPanel* value) {
    panel = value;
    if (!panel)
        return;
    panel->onResize2 = {this, &TtoolMan::doResize};
    panel->onPaintDone = {this, &TtoolMan::doPaintDone};
    liveMan->view = panel->view.get();
    doResize(panel);
    if (current)
        bind(*current);
}

void TtoolMan::setms(TmicroStyle* value) {
    ms = value;
}

void TtoolMan::doSettingChanged(plat::TObject*) {
    ++settingChanges;
    Redraw();
}

void TtoolMan::doResize(plat::TObject*) {
    if (!panel)
        return;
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
    liveMan->checksize();
}

void TtoolMan::doPaintDone(plat::TObject*) {
    liveMan->repaintFinished();
}

void TtoolMan::Redraw() {
    const uint32_t now = plat::tickCount();
    if (ranOnce && now - lastRedraw < redrawInterval) {
        ++redrawsDropped;
        return;
    }
    ranOnce = true;
    lastRedraw = now;
    ++redrawsRun;
    if (panel) {
        basebm->fillWhite();
        onRedraw.raise(panel->view.get());
    }
    RedrawLive();
}

void TtoolMan::RedrawLive() {
    if (panel) {
        liveMan->view = panel->view.get();
        if (liveCanvas)
            panel->view->canvas = liveCanvas.get();
    }
    onRedrawLivelayer.raise(this);
    Refresh();
}

void TtoolMan::Refresh() {
    ++refreshes;
    if (!panel)
        return;
    liveBm->Draw(*topbm, 0, 0, 100.0);
    panel->refresh();
}

} // namespace qv
