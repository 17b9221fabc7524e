// The drawing manager's commands: the tool menu's entries and the live-layer panel's requests
// (doMenu, execute) and the marker commands of macros (doMacro).
#include "drawman/TdrawMan.h"

#include "controls/TcoordEdit.h"
#include "controls/Tpick.h"
#include "drawman/TtoolPick.h"
#include "foundation/ThitList.h"
#include "foundation/Thitrec.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "navigation/TmacroHub.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TlatLong2.h"
#include "project/Trecent.h"
#include "view/TactionMan.h"
#include "view/TbackUpLive.h"
#include "view/TliveMan.h"
#include "view/Tmarkers.h"
#include "view/TtoolDlg.h"
#include "view/TtoolMan.h"
#include "view/TtoolMenu.h"
#include "view/TviewPanel.h"

#include <cmath>
#include <memory>

namespace qv {

std::string TdrawMan::pickFile(bool save, const std::vector<int32_t>& types,
                               const std::string& group, int32_t x, int32_t y,
                               const std::string& offered) {
    Tpick picker;
    if (!offered.empty())
        picker.setFname(offered);
    TpickTypes set;
    for (int32_t t : types)
        if (t >= 0 && t < 256)
            set.set(static_cast<size_t>(t));
    const bool ok = save ? picker.Save(x, y, set, group) : picker.Open(x, y, set, group);
    return ok ? picker.getFname() : std::string();
}

void TdrawMan::execute(int32_t command) {
    toolMenu->itemID = command;
    doMenu(toolMenu.get());
}

void TdrawMan::doMenu(plat::TObject*) {
    setproc("domenu");
    mr->clear();
    const int32_t item = toolMenu->itemID;
    Tsnapper* sn = toolMenu->snapper;
    const int32_t mx = toolMenu->menuX;
    const int32_t my = toolMenu->menuY;
    ThitList* hl = g ? &g->hits() : nullptr;
    auto why = [&](const std::string& reason) {
        log("domenu " + std::to_string(item) + ": " + reason);
        return false;
    };
    // The commands that read hit points or the menu's snapper do nothing without them.
    auto hits = [&](int32_t n) { return (hl && hl->count() >= n) || why("too few hits"); };
    auto snapper = [&] { return sn != nullptr || why("no snapper (not from the menu)"); };
    bool hubSnapshot = false;
    auto sendMacro = [&](int32_t command, const std::string& file, bool append) {
        mr->command = command;
        mr->filename = file;
        mr->append = append;
        if (macroHub) {
            macroHub->doMacro(*mr);
            hubSnapshot = macroHub->snapshotTaken;
        } else
            why("no macro hub");
    };
    // A load the hub carried out has its snapshot already: one undo step per load.
    auto loadSnapshot = [&](const std::string& clue) {
        if (!hubSnapshot)
            bul->save(clue);
    };
    auto fullRedraw = [&] { toolMan->Redraw(); };
    auto pick = [&](bool save, const std::vector<int32_t>& types) {
        return onPickFile ? onPickFile(save, types, "live", mx, my)
                          : pickFile(save, types, "live", mx, my);
    };
    const double mp = fpanel ? fpanel->view->mp() : 0;

    switch (item) {
    case 1:
        if (sn) {
            sn->snapIndex = -1;
            sn->snapType = 0;
        }
        // The hub stores the cleared layer as an undo step: undo brings the objects back.
        sendMacro(52, {}, false);
        break;
    case 2: {
        const std::string name = pick(true, {1});
        if (!name.empty())
            sendMacro(51, name, false);
        setproc("");
        return;
    }
    case 3:
    case 4: {
        const std::string name = pick(false, {1, 6, 211});
        if (!name.empty()) {
            sendMacro(50, name, item == 4);
            if (recent)
                recent->lastLiveLayer = name;
        }
        loadSnapshot("load file");
        break;
    }
    case 6:
    case 129:
    case 132:
    case 133:
    case 134:
        am->execute(item);
        break;
    case 9:
        if (hits(1)) {
            Tgob* ob = g->getItem(hl->item(0).index);
            if (!ob) {
                why("no object at the hit");
                break;
            }
            const int32_t tool = toolMan->ftool;
            toolMan->settool(12);
            toolMan->getEditOps().tempEdit(*ob, tool);
        }
        break;
    case 67:
        if (fpanel && g) {
            g->updateBounds();
            fpanel->ZoomToBoxPlus(g->x1, g->y1, g->x2, g->y2);
        }
        fullRedraw();
        break;
    case 70:
        fullRedraw();
        break;
    case 71:
        break;
    case 101:
    case 103:
        if (hits(1)) {
            am->hits->assign(*hl);
            am->execute(item);
        }
        break;
    case 102:
        if (hits(1)) {
            double x = hl->item(0).x;
            double y = hl->item(0).y;
            TcoordEdit editor(nullptr);
            if (editor.execute(x, y, mx, my)) {
                hl->newx = x;
                hl->newy = y;
                am->hits->assign(*hl);
                am->hits->newx = x;
                am->hits->newy = y;
                // Every hit's vertex goes to the first hit's position.
                am->hits->item(0).x = x;
                am->hits->item(0).y = y;
                am->execute(item);
            }
        }
        break;
    case 104:
    case 105:
    case 107:
        if (snapper()) {
            am->pendingIndex = sn->snapIndex;
            am->pendingLoop = sn->snapLoop;
            am->execute(item);
        }
        break;
    case 106:
        if (hits(1)) {
            const Thitrec& h = hl->item(0);
            am->pendingIndex = h.index;
            am->pendingLoop = h.loop;
            am->pendingVertex = h.vertex;
            am->pendingU = h.u;
            am->execute(item);
        }
        break;
    case 108:
    case 111:
        if (hits(1)) {
            am->pendingIndex = hl->item(0).index;
            am->execute(item);
        }
        break;
    case 109:
        if (hits(2)) {
            am->pendingIndex = hl->item(0).index;
            am->pendingIndex2 = hl->item(1).index;
            am->execute(item);
        }
        break;
    case 110:
        if (hits(1)) {
            const int32_t index = hl->item(0).index;
            const int32_t vertex = hl->item(0).vertex;
            double distance = fpanel ? fpanel->view->scale() / 100 : 0;
            TdistanceEdit editor(nullptr);
            if (editor.execute(distance, mx, my, mp)) {
                am->pendingIndex = index;
                am->pendingVertex = vertex;
                am->pendingValue = distance;
                am->execute(item);
            }
        }
        break;
    case 120:
    case 121:
        if (snapper()) {
            TgobArray held;
            held.owned = false;
            if (Tgob* ob = g ? g->getItem(sn->snapIndex) : nullptr)
                held.addKeeping(ob);
            TbufferDlg dlg(nullptr, &held, toolMan->toolsini.get());
            if (dlg.execute(mx, my)) {
                am->pendingIndex = sn->snapIndex;
                am->pendingValue = dlg.bufferwidth;
                am->pendingOption = dlg.bufferOption;
                am->pendingRetain = dlg.retainOriginals;
                am->execute(item);
            }
        }
        break;
    case 123:
        if (snapper()) {
            TcutDlg dlg(nullptr, toolMan->toolsini.get());
            if (dlg.execute(mx, my)) {
                am->pendingIndex = sn->snapIndex;
                am->pendingValue = dlg.cutterwidth;
                am->pendingOption = dlg.cutterOption;
                am->execute(item);
            }
        }
        break;
    case 128: {
        TmergeDlg dlg(nullptr, g, toolMan->toolsini.get());
        if (dlg.execute(mx, my)) {
            am->attCodes = dlg.results;
            am->execute(item);
        }
        break;
    }
    case 130:
        if (snapper()) {
            ToverlapDlg dlg(nullptr, toolMan->toolsini.get());
            if (dlg.execute(mx, my)) {
                am->selG = toolMenu->itemParentHint == "selection" ? sn->selG.get() : nullptr;
                am->pendingValue = dlg.sliverSize;
                am->execute(item);
            }
        }
        break;
    case 135:
        if (snapper()) {
            am->pendingIndex = sn->snapIndex;
            am->execute(item);
        }
        break;
    case 140:
        if (hits(1)) {
            am->pendingX = hl->item(0).x;
            am->pendingY = hl->item(0).y;
            am->execute(item);
        }
        break;
    case 141:
    case 142:
    case 145:
    case 146:
    case 147:
    case 148:
    case 151:
        am->execute(item);
        fullRedraw();
        break;
    case 143:
        if (snapper()) {
            am->pendingIndex = sn->snapMarker;
            am->execute(item);
        }
        break;
    case 144:
        if (am->execute(item) && fpanel) {
            TgobArray& mg = *toolMan->liveMan->markers().g;
            if (mg.count() > 0) {
                mg.updateBounds();
                fpanel->ZoomToBoxPlus(mg.x1, mg.y1, mg.x2, mg.y2, 1000, true);
            }
            fullRedraw();
        }
        break;
    case 160:
    case 161:
    case 162:
        if (snapper()) {
            am->selG = sn->selG.get();
            am->execute(item);
        }
        break;
    default:
        if (item >= 1000 && item <= 1199) {
            const bool append = item >= 1100;
            sendMacro(50, toolMenu->itemCaption, append);
            if (recent)
                recent->add("live", toolMenu->itemCaption);
            loadSnapshot(append ? "append file" : "load file");
        } else if (item >= 1200 && item <= 1299) {
            am->pendingFilename = toolMenu->itemCaption;
            am->execute(2);
            if (recent)
                recent->add("live", toolMenu->itemCaption);
        } else {
            r_base::Numbers(item);
        }
        break;
    }
    log("live_load a3");
    toolMan->RedrawLive();
    log("live_load a4");
    setproc("");
}

bool TdrawMan::convertPosition(TmacroRec& rec) {
    if (rec.lat == 0 && rec.Long == 0)
        return true;
    auto converter = TlatLong2::create();
    double x = 0;
    double y = 0;
    if (!converter || !converter->getXY(rec.Long, rec.lat, x, y)) {
        log("domacro: the position could not be converted");
        return false;
    }
    rec.x = x;
    rec.y = y;
    return true;
}

void TdrawMan::bringIntoView(double x, double y, double minscale) {
    if (minscale <= 0 || !fpanel)
        return;
    Tview& v = *fpanel->view;
    const double w = v.width() * v.mp();
    const double h = v.height() * v.mp();
    const bool inside = std::fabs(x - v.centrex) <= w * minscale / 100 &&
                        std::fabs(y - v.centrey) <= h * minscale / 100;
    if (inside)
        return;
    v.centrex = x;
    v.centrey = y;
    onRedraw.raise(&v);
}

void TdrawMan::doMacro(TmacroRec& rec) {
    setproc("domacro");
    Tmarkers& markers = toolMan->liveMan->markers();
    auto find = [&](const std::string& caption) {
        for (int32_t i = 0; i < markers.count(); ++i)
            if (Tgob* m = markers.getitem(i); m && m->fcaption == caption)
                return i;
        return -1;
    };
    auto fromRecord = [&] {
        am->pendingX = rec.x;
        am->pendingY = rec.y;
        am->pendingValue = rec.radius;
        am->pendingColour = rec.colour;
    };
    switch (rec.command) {
    case 20:
        if (convertPosition(rec)) {
            fromRecord();
            am->pendingCaption = rec.name;
            am->execute(140);
            bringIntoView(rec.x, rec.y, rec.minscale);
        }
        break;
    case 21: {
        const int32_t i = find(rec.name);
        if (i >= 0 && convertPosition(rec)) {
            am->pendingIndex = i;
            am->pendingCaption = rec.target;
            fromRecord();
            am->execute(150);
            bringIntoView(rec.x, rec.y, rec.minscale);
        }
        break;
    }
    case 22:
        if (rec.name.empty()) {
            am->execute(141);
        } else {
            std::string rest = rec.name;
            while (!rest.empty() || rec.name.back() == ';') {
                const auto semi = rest.find(';');
                const std::string piece = rest.substr(0, semi);
                rest = semi == std::string::npos ? std::string() : rest.substr(semi + 1);
                // Looked up just before its deletion: earlier deletions move the indexes.
                if (const int32_t i = find(piece); i >= 0) {
                    am->pendingIndex = i;
                    am->execute(143);
                }
                if (semi == std::string::npos)
                    break;
            }
        }
        break;
    case 24:
        am->pendingFilename = rec.filename;
        am->execute(142);
        break;
    case 25:
        am->execute(146);
        break;
    case 26:
        am->execute(145);
        break;
    case 27:
        am->execute(147);
        break;
    case 28:
        am->execute(148);
        break;
    case 29:
        am->pendingFilename = rec.filename;
        am->execute(144);
        break;
    default:
        break;
    }
    setproc("");
}

} // namespace qv
