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
#include "objects/TlatLongConverter.h"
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

// Each entry of types switches on one member of the set given to the picker, and save alone
// decides between its Save and Open. The picker lives only for this call, so the chosen name is
// returned by value.
std::string TdrawMan::pickFile(bool save, const std::vector<int32_t>& types,
                               const std::string& group, int32_t x, int32_t y,
                               const std::string& offered) {
    Tpick picker;
    if (!offered.empty())
        picker.setFname(offered);
    TpickTypes set;
    // Numbers outside 0 to 255 are skipped without a message; the test comes before the cast,
    // which would turn a negative number into a huge index.
    for (int32_t t : types)
        if (t >= 0 && t < 256)
            set.set(static_cast<size_t>(t));
    const bool ok = save ? picker.Save(x, y, set, group) : picker.Open(x, y, set, group);
    return ok ? picker.getFname() : std::string();
}

// Runs a command by number along the same path as a menu choice. Only itemID is replaced: the
// snapper, the position and the caption stay as the menu last held them, so a command that reads
// the caption, such as 1000, needs it set beforehand.
void TdrawMan::execute(int32_t command) {
    toolMenu->itemID = command;
    doMenu(toolMenu.get());
}

// One command of the tool menu: its number, the menu's snapper and position, and the hit points;
// why a command did nothing goes to the log.
struct TdrawMan::TmenuCall {
    // Held only so that why() can write to the manager's log.
    const TdrawMan& dm;
    int32_t item = 0;
    Tsnapper* sn = nullptr;
    int32_t mx = 0;
    int32_t my = 0;
    // Points at the live collection's own hit list, and is null when there is no collection.
    ThitList* hl = nullptr;

    // The answer is false in every case, so that a check can end in "|| why(...)" and both log the
    // reason and fail in one expression.
    bool why(const std::string& reason) const {
        dm.log("domenu " + std::to_string(item) + ": " + reason);
        return false;
    }
    // The commands that read hit points or the menu's snapper do nothing without them.
    [[nodiscard]] bool hits(int32_t n) const {
        // The null test comes first, so count() is never called without a list. With one hit,
        // hits(2) logs "too few hits" and gives false.
        return (hl && hl->count() >= n) || why("too few hits");
    }
    [[nodiscard]] bool snapper() const {
        return sn != nullptr || why("no snapper (not from the menu)");
    }
};

// Takes the menu's state into one TmenuCall, sends the command number to its group, and ends with
// a repaint of the live layer. The sender is not used; everything comes from toolMenu.
void TdrawMan::doMenu(plat::TObject*) {
    setproc("domenu");
    // The record is shared by successive commands, so it is emptied first and fileCommand fills
    // only the fields it needs.
    mr->clear();
    TmenuCall call{*this,           toolMenu->itemID, toolMenu->snapper,
                   toolMenu->menuX, toolMenu->menuY,  g ? &g->hits() : nullptr};
    const int32_t item = call.item;
    switch (item) {
    case 1:
    case 2:
    case 3:
    case 4:
        // A false answer leaves at once and skips the repaint at the end.
        if (!fileCommand(call))
            return;
        break;
    case 6:
    case 129:
    case 132:
    case 133:
    case 134:
        am->execute(item);
        break;
    case 9:
    case 101:
    case 102:
    case 103:
    case 106:
    case 108:
    case 109:
    case 110:
    case 111:
    case 140:
        hitCommand(call);
        break;
    case 104:
    case 105:
    case 107:
    case 120:
    case 121:
    case 123:
    case 130:
    case 135:
    case 143:
    case 160:
    case 161:
    case 162:
        snapperCommand(call);
        break;
    case 67:
        if (fpanel && g) {
            // The bounds are read straight from the collection's fields on the next line, so they
            // have to be brought up to date first.
            g->updateBounds();
            fpanel->ZoomToBoxPlus(g->x1, g->y1, g->x2, g->y2);
        }
        toolMan->Redraw();
        break;
    case 70:
        toolMan->Redraw();
        break;
    // Nothing of its own to do: the command amounts to the live repaint after the switch.
    case 71:
        break;
    case 128: {
        TmergeDlg dlg(nullptr, g, toolMan->toolsini.get());
        // The chosen codes are handed over through attCodes before execute, which takes nothing
        // but the number. A cancelled dialog leaves attCodes alone.
        if (dlg.execute(call.mx, call.my)) {
            am->attCodes = dlg.results;
            am->execute(item);
        }
        break;
    }
    case 141:
    case 142:
    case 145:
    case 146:
    case 147:
    case 148:
    case 151:
        // These commands are followed by a full redraw as well as the live repaint that ends the
        // method.
        am->execute(item);
        toolMan->Redraw();
        break;
    case 144:
        // The zoom and the full redraw happen only when the action reports success and there is a
        // panel.
        if (am->execute(item) && fpanel) {
            TgobArray& mg = *toolMan->liveMan->markers().g;
            // An empty marker collection has no extent to zoom to, so the view stays where it is.
            if (mg.count() > 0) {
                mg.updateBounds();
                fpanel->ZoomToBoxPlus(mg.x1, mg.y1, mg.x2, mg.y2, 1000, true);
            }
            toolMan->Redraw();
        }
        break;
    default:
        // For this range fileCommand answers true throughout, so its result can be dropped and the
        // repaint goes ahead. Other unlisted numbers go to r_base::Numbers.
        if (item >= 1000 && item <= 1299)
            (void)fileCommand(call);
        else
            r_base::Numbers(item);
        break;
    }
    log("live_load a3");
    toolMan->RedrawLive();
    log("live_load a4");
    setproc("");
}

// The live layer's file commands: clear (1), save (2), load or append a picked file (3, 4) or a
// recent one (1000 to 1199), save under a recent name (1200 to 1299). False when the command
// ends the menu call without the live repaint (a save).
bool TdrawMan::fileCommand(const TmenuCall& call) {
    const int32_t item = call.item;
    // Stays false when no hub is present, so a load then takes its snapshot here.
    bool hubSnapshot = false;
    auto sendMacro = [&](int32_t command, const std::string& file, bool append) {
        mr->command = command;
        mr->filename = file;
        mr->append = append;
        if (macroHub) {
            macroHub->doMacro(*mr);
            // Read after doMacro has returned, since it tells about the macro just carried out.
            hubSnapshot = macroHub->snapshotTaken;
        } else
            call.why("no macro hub");
    };
    // A load the hub carried out has its snapshot already: one undo step per load.
    auto loadSnapshot = [&](const std::string& clue) {
        if (!hubSnapshot)
            bul->save(clue);
    };
    // Both ways of asking get the same "live" folder group and the menu's position; onPickFile,
    // when set, replaces the picker entirely.
    auto pick = [&](bool save, const std::vector<int32_t>& types) {
        return onPickFile ? onPickFile(save, types, "live", call.mx, call.my)
                          : pickFile(save, types, "live", call.mx, call.my);
    };
    switch (item) {
    case 1:
        // The snapper may still hold the index of an object that the clearing removes, so its hold
        // is dropped before the macro is sent.
        if (call.sn) {
            call.sn->snapIndex = -1;
            call.sn->snapType = 0;
        }
        // The hub stores the cleared layer as an undo step: undo brings the objects back.
        sendMacro(52, {}, false);
        return true;
    case 2: {
        const std::string name = pick(true, {1});
        if (!name.empty())
            sendMacro(51, name, false);
        // The false answer makes doMenu return before its own reset of the procedure name, so it
        // is reset here.
        setproc("");
        return false;
    }
    case 3:
    case 4: {
        const std::string name = pick(false, {1, 6, 211});
        if (!name.empty()) {
            // Command 4 appends and command 3 does not; otherwise the two send the same macro.
            sendMacro(50, name, item == 4);
            if (recent)
                recent->lastLiveLayer = name;
        }
        loadSnapshot("load file");
        return true;
    }
    default:
        // The number only selects between loading and appending: 1042 loads and 1142 appends. The
        // file itself comes from the menu entry's caption.
        if (item >= 1000 && item <= 1199) {
            const bool append = item >= 1100;
            sendMacro(50, toolMenu->itemCaption, append);
            if (recent)
                recent->add("live", toolMenu->itemCaption);
            loadSnapshot(append ? "append file" : "load file");
        } else if (item >= 1200 && item <= 1299) {
            // Goes through the action manager's command 2 instead of the macro hub, and the name
            // has to be in pendingFilename before execute is called.
            am->pendingFilename = toolMenu->itemCaption;
            am->execute(2);
            if (recent)
                recent->add("live", toolMenu->itemCaption);
        }
        return true;
    }
}

// The commands on the hit points under the menu: edit the object (9), and the vertex, object and
// position commands of the action manager, some of them after a dialog.
void TdrawMan::hitCommand(const TmenuCall& call) {
    const int32_t item = call.item;
    ThitList* hl = call.hl;
    const int32_t mx = call.mx;
    const int32_t my = call.my;
    switch (item) {
    case 9:
        // The hit list comes from g, so passing this check also means that g is not null.
        if (call.hits(1)) {
            Tgob* ob = g->getItem(hl->item(0).index);
            if (!ob) {
                call.why("no object at the hit");
                break;
            }
            // Read before settool(12) changes it, so that tempEdit is given the tool that was in
            // use.
            const int32_t tool = toolMan->ftool;
            toolMan->settool(12);
            toolMan->getEditOps().tempEdit(*ob, tool);
        }
        break;
    case 101:
    case 103:
        if (call.hits(1)) {
            // Hands over the whole hit list, where the commands further down pass single values
            // through the pending fields.
            am->hits->assign(*hl);
            am->execute(item);
        }
        break;
    case 102:
        if (call.hits(1)) {
            // The dialog works on local values, so cancelling it leaves both hit lists as they
            // were.
            double x = hl->item(0).x;
            double y = hl->item(0).y;
            TcoordEdit editor(nullptr);
            if (editor.execute(x, y, mx, my)) {
                hl->newx = x;
                hl->newy = y;
                // Comes before the position is written into item(0): hl's first hit still has the
                // old position, and a later assign would bring that back.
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
    case 106:
        if (call.hits(1)) {
            // Index, loop, vertex and u are taken from the same first hit, so together they
            // describe one place on one object.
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
        if (call.hits(1)) {
            am->pendingIndex = hl->item(0).index;
            am->execute(item);
        }
        break;
    case 109:
        // The first hit goes to pendingIndex and the second to pendingIndex2, so the order of the
        // hit list decides which object plays which part.
        if (call.hits(2)) {
            am->pendingIndex = hl->item(0).index;
            am->pendingIndex2 = hl->item(1).index;
            am->execute(item);
        }
        break;
    case 110:
        if (call.hits(1)) {
            const double mp = fpanel ? fpanel->view->mp() : 0;
            // Index and vertex are copied before the dialog opens, so the command acts on the hit
            // as it stood then, even if the list changes meanwhile.
            const int32_t index = hl->item(0).index;
            const int32_t vertex = hl->item(0).vertex;
            // The dialog opens with a hundredth of the view scale: at a scale of 10000 it offers
            // 100. Without a panel it offers 0.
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
    default: // 140
        if (call.hits(1)) {
            am->pendingX = hl->item(0).x;
            am->pendingY = hl->item(0).y;
            am->execute(item);
        }
        break;
    }
}

// The commands on the object or marker the menu's snapper holds: the vertex and loop commands,
// buffers, cuts and overlaps after their dialogs, and the selection commands.
void TdrawMan::snapperCommand(const TmenuCall& call) {
    // Checked once for the whole group, so the cases below use sn without testing it again.
    if (!call.snapper())
        return;
    const int32_t item = call.item;
    Tsnapper* sn = call.sn;
    const int32_t mx = call.mx;
    const int32_t my = call.my;
    switch (item) {
    case 104:
    case 105:
    case 107:
        am->pendingIndex = sn->snapIndex;
        am->pendingLoop = sn->snapLoop;
        am->execute(item);
        break;
    case 120:
    case 121: {
        TgobArray held;
        // Must be off before the object is added: the object belongs to the live collection, and
        // this array goes away at the end of the case.
        held.owned = false;
        // Without a collection or an object at the index the array stays empty, and the dialog
        // still opens.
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
        break;
    }
    case 123: {
        TcutDlg dlg(nullptr, toolMan->toolsini.get());
        if (dlg.execute(mx, my)) {
            am->pendingIndex = sn->snapIndex;
            am->pendingValue = dlg.cutterwidth;
            am->pendingOption = dlg.cutterOption;
            am->execute(item);
        }
        break;
    }
    case 130: {
        ToverlapDlg dlg(nullptr, toolMan->toolsini.get());
        if (dlg.execute(mx, my)) {
            // Set in both cases, so that a selection left by an earlier command is not used by
            // mistake. The pointer is borrowed; the snapper keeps ownership.
            am->selG = toolMenu->itemParentHint == "selection" ? sn->selG.get() : nullptr;
            am->pendingValue = dlg.sliverSize;
            am->execute(item);
        }
        break;
    }
    case 135:
        am->pendingIndex = sn->snapIndex;
        am->execute(item);
        break;
    case 143:
        // For 143 the index counts within the markers, not the live objects, hence snapMarker.
        // doMacro passes a marker index to the same command.
        am->pendingIndex = sn->snapMarker;
        am->execute(item);
        break;
    default: // 160 to 162
        // Lent to the action manager without a transfer of ownership, so the snapper's selection
        // has to outlive its use there.
        am->selG = sn->selG.get();
        am->execute(item);
        break;
    }
}

bool TdrawMan::convertPosition(TmacroRec& rec) {
    // Latitude and longitude both exactly 0 mean that the record gives its place as x and y, which
    // then stand. One of them being non-zero is enough for a conversion.
    if (rec.lat == 0 && rec.Long == 0)
        return true;
    auto converter = TlatLongConverter::create();
    double x = 0;
    double y = 0;
    // Longitude goes first. The results land in locals, so a failed conversion leaves the record's
    // x and y untouched.
    if (!converter || !converter->getXY(rec.Long, rec.lat, x, y)) {
        log("domacro: the position could not be converted");
        return false;
    }
    rec.x = x;
    rec.y = y;
    return true;
}

void TdrawMan::bringIntoView(double x, double y, double minscale) {
    // A minscale of zero or less turns the recentring off.
    if (minscale <= 0 || !fpanel)
        return;
    Tview& v = *fpanel->view;
    const double w = v.width() * v.mp();
    const double h = v.height() * v.mp();
    // minscale is a percentage of the view's full width and height, allowed on either side of the
    // centre. With a width of 1000 and mp of 2, w is 2000: 40 allows 800 each way, and 50 allows
    // 1000, which reaches the view's edge.
    const bool inside = std::fabs(x - v.centrex) <= w * minscale / 100 &&
                        std::fabs(y - v.centrey) <= h * minscale / 100;
    if (inside)
        return;
    // Only the centre moves; the scale is kept.
    v.centrex = x;
    v.centrey = y;
    onRedraw.raise(&v);
}

// Turns each marker command of a macro into an action manager command: the pending fields are
// filled first, then execute is called with the matching number. Commands not listed here are
// ignored.
void TdrawMan::doMacro(TmacroRec& rec) {
    setproc("domacro");
    Tmarkers& markers = toolMan->liveMan->markers();
    // Gives the index of the first marker whose caption matches exactly, or -1. Among markers with
    // the same caption the lowest index wins.
    auto find = [&](const std::string& caption) {
        for (int32_t i = 0; i < markers.count(); ++i)
            if (Tgob* m = markers.getitem(i); m && m->fcaption == caption)
                return i;
        return -1;
    };
    // Reads the record at the moment it is called, so it has to run after convertPosition has put
    // the final x and y there.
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
        // The marker is looked up by rec.name, while rec.target is what goes on as the caption. An
        // unknown name or a failed conversion leaves the command without effect.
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
        // Taking the empty name here also guards the loop below, which calls back() on it.
        if (rec.name.empty()) {
            am->execute(141);
        } else {
            std::string rest = rec.name;
            // "A;B" gives A, then B, and ends because no semicolon is left. For "A;" the rest is
            // empty after A, but the closing semicolon keeps the loop going for one more, empty
            // piece, which matches a marker without a caption.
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
        // The numbers cross here: 25 runs 146 and 26 runs 145, so the pairs do not follow in
        // sequence.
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
        // Runs the action alone; the zoom to the markers that doMenu adds after 144 does not take
        // place on this path.
        am->execute(144);
        break;
    default:
        break;
    }
    setproc("");
}

} // namespace qv
