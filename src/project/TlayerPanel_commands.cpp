// The commands of a layer row's menu and the style-set editor of a layer's style file.

#include "bitmap/Tbm24.h"
#include "bitmap/Twic.h"
#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/TquickMenu.h"
#include "controls/r_edit.h"
#include "controls/r_sidePanel_p.h"
#include "editors/TstyleSetEdit.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "objects/TgobArray.h"
#include "platform/gfx/Canvas.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/TlayerItem.h"
#include "project/TlayerPanel.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "project/Trecent.h"
#include "project/TstyleChoice.h"
#include "raster/r_BitBase.h"
#include "styles/TmicroLibrary.h"
#include "view/TbackUpLive.h"

#include <algorithm>
#include <exception>
#include <filesystem>

namespace qv {

namespace {

// Without the os object there is no lookup, and the term itself serves as the caption.
std::string word(const std::string& term) {
    return os ? os->wd(term) : term;
}

} // namespace

// Falls back to a default-constructed point when the hook is not set, so callers need no check of
// their own.
TPoint TlayerPanel::lastMenuPoint() const {
    return menuPoint ? menuPoint() : TPoint{};
}

// Takes the entry from either kind of sender, checks its row against the current rows, runs the
// command and then drops the row's quick menu. The view refresh comes before the command, because
// extracts are cut with the view.
void TlayerPanel::doMenu(plat::TObject* sender) {
    auto* entry = dynamic_cast<TmenuItem3*>(sender);
    if (!entry)
        if (auto* item = dynamic_cast<Tquickmenuitem*>(sender))
            entry = item->mi;
    if (!entry)
        return;
    auto* row = dynamic_cast<TlayerItem*>(entry->topid);
    // A row freed or rebuilt since the menu opened runs nothing.
    if (!row || std::find(a.begin(), a.end(), row) == a.end())
        return;
    // Copied before the command runs, so that the log lines below need neither the entry nor the
    // row.
    const int32_t id = entry->id;
    if (onRefreshView)
        onRefreshView();
    {
        sidepanel::WaitCursor wait;
        try {
            runCommand(id, row, sender);
        } catch (const std::exception& e) {
            seterr(e.what());
            log("domenu " + std::to_string(id) + ": " + ferr);
        }
    }
    // Commands that rebuild the rows or remove the row's layer have freed the row.
    if (std::find(a.begin(), a.end(), row) != a.end()) {
        try {
            // The row lets go of its menu before the menu is deleted, so row->qm does not point at
            // a menu being destroyed.
            TquickMenu* m = row->qm;
            row->qm = nullptr;
            delete m;
            row->invalidate();
        } catch (const std::exception&) {
        }
    }
    log("domenu b " + std::to_string(id));
}

// Runs one command for a row that doMenu has found among the current rows. The index is looked up
// once, so a case must use it before it changes the order or number of layers. Where update() is
// called, the row may be gone afterwards and must not be touched.
void TlayerPanel::runCommand(int32_t id, TlayerItem* row, plat::TObject* sender) {
    Tlayers* l = list();
    // The row's layer as the list holds it now: a macro or another command may have moved or
    // removed it since the menu opened.
    Tlayer* layer = row->flayer;
    // A missing list and a layer no longer listed both give -1 and leave by the same test, before
    // anything in the layer is read.
    const int32_t index = l ? l->indexOf(layer) : -1;
    if (index < 0) {
        log("domenu: the row's layer is no longer in the list");
        return;
    }
    const int32_t count = l->getcount();
    switch (id) {
    case 10:
    case 11:
        // The hit value must be in place before the call, as the row itself is handed to doClick
        // as the sender.
        row->hit = 2;
        doClick(row);
        break;
    case 14:
        doEdit(row);
        break;
    case 1:
        log("delete layer: " + layer->name);
        // The layer editor may show the layer about to go.
        if (onFreeEditor)
            onFreeEditor(this);
        else if (onHideEditor)
            onHideEditor(this);
        // Must come before the delete: freeStyleEditor saves only for a layer that is still
        // listed, so later the changes would be lost.
        if (styleLayer == layer)
            freeStyleEditor(true);
        l->Delete(index);
        redraw();
        log("delete layer finished");
        r_base::setChanged();
        if (onPageResize)
            onPageResize(this);
        update();
        break;
    case 2:
        layer->fhidden = !layer->fhidden;
        row->invalidate();
        r_base::setChanged();
        redraw();
        break;
    case 4:
    case 5: {
        // Index 0 is the bottom layer, so command 4 moves up and 5 down. With three layers, moving
        // up from index 2 gives 3, which is out of range, and nothing changes.
        const int32_t other = id == 4 ? index + 1 : index - 1;
        if (other < 0 || other >= count)
            break;
        l->exchange(index, other);
        // The repaint is asked for while the row is still valid; update() below makes the rows
        // anew.
        row->invalidate();
        r_base::setChanged();
        redraw();
        update();
        break;
    }
    case 6:
        log("move to live a");
        // Noted before the macro runs, since the layer may not survive it. A layer without items
        // leaves the earlier name in place.
        if (recent && layer->getcount() > 0 && layer->getItem(0))
            recent->lastLiveLayer = layer->getItem(0)->fname;
        log("move to live b");
        if (styleLayer == layer)
            freeStyleEditor(true);
        if (onMacro)
            onMacro(47, layer);
        log("move to live c");
        r_base::setChanged();
        redraw();
        log("move to live d");
        update();
        if (onOpenSection)
            onOpenSection(3);
        log("move to live e");
        break;
    case 7:
        if (styleLayer == layer)
            freeStyleEditor(true);
        if (onMacro)
            onMacro(48, layer);
        if (onPaletteChanged)
            onPaletteChanged();
        r_base::setChanged();
        break;
    case 8: {
        const bool vector = layer->fileClass == 1;
        const std::string chosen = vector ? pickSave({1}, "dra") : pickSave({3, 4, 5}, "raster");
        if (!chosen.empty() && view) {
            const bool written = layer->saveExtract(*view, chosen);
            if (written)
                r_edit::done();
            else
                r_base::errmsg("The extract could not be written to \"" + chosen + "\"");
        }
        row->invalidate();
        break;
    }
    case 81: {
        // Both are needed for the extract, so the command ends here with the layer still in the
        // list if either is missing.
        Tlivelayer* live = project ? project->live.get() : nullptr;
        if (!live || !view)
            break;
        // The extract is taken from the layer and appended to the live layer before the layer is
        // deleted below; the order cannot be turned round.
        TgobArray extract;
        layer->saveExtract(*view, extract);
        live->append(extract);
        // The copy is one step the user can undo.
        if (project->bul)
            project->bul->save("copy extract to live layer");
        if (styleLayer == layer)
            freeStyleEditor(true);
        if (onFreeEditor)
            onFreeEditor(this);
        else if (onHideEditor)
            onHideEditor(this);
        l->Delete(index);
        redraw();
        r_base::setChanged();
        update();
        if (onOpenSection)
            onOpenSection(3);
        break;
    }
    case 9:
        // The layer's place travels inside the code: the layer at index 4 is sent as 304.
        if (onNavCommand)
            onNavCommand(300 + index);
        row->invalidate();
        break;
    case 13: {
        const std::string chosen = pickSave({152}, "qvlayer");
        if (!chosen.empty()) {
            if (layer->savetofile(chosen))
                r_edit::done();
            else
                r_base::errmsg("The layer settings could not be written to \"" + chosen + "\"");
        }
        row->invalidate();
        break;
    }
    case 15: {
        layer->snapAble = !layer->snapAble;
        // Worded after the flag has flipped, so the caption tells the new state: a layer that was
        // not snappable now reads "layer can be snapped to".
        const std::string caption =
            word(layer->snapAble ? "layer can be snapped to" : "layer can not be snapped to");
        // The menu entry holds the caption in both cases; a quick-menu item also needs a repaint
        // to show it.
        if (auto* entry = dynamic_cast<TmenuItem3*>(sender))
            entry->caption = caption;
        else if (auto* item = dynamic_cast<Tquickmenuitem*>(sender)) {
            if (item->mi)
                item->mi->caption = caption;
            item->invalidate();
        }
        // The snap layers are refreshed from the new flag before the palette is told to refresh
        // its options.
        l->refreshSnapLayers();
        if (onPaletteOptions)
            onPaletteOptions();
        break;
    }
    default:
        break;
    }
}

void TlayerPanel::doRefreshMap(plat::TObject*) {
    if (onRedraw)
        onRedraw(this);
}

// Clears the panel's pointers when the editor is destroyed by someone else, such as its host. It
// is reached because doEdit registers with freeNotification. The component is only compared here,
// as it is already being destroyed.
void TlayerPanel::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    if (operation != plat::ui::TOperation::opRemove)
        return;
    if (component == leaving_)
        leaving_ = nullptr;
    if (component == sse) {
        sse = nullptr;
        styleLayer = nullptr;
    }
}

// Closes the editor at once, and does no harm when none is open. Saving needs a changed set that
// was read without error and a style file name to write to.
void TlayerPanel::freeStyleEditor(bool saveChanges) {
    TstyleSetEdit* e = sse;
    // The layer may have left the list (a macro, another command, a project change), taking
    // its style set with it: only a layer still listed, with the set the editor shows, is saved.
    const Tlayers* shown = list();
    // The pointers are compared before e->set is followed. If the layer has since been given
    // another set, the comparison fails and the editor's old set is left alone.
    const bool layerListed = e && styleLayer && shown && shown->indexOf(styleLayer) >= 0 &&
                             styleLayer->styleChoice &&
                             styleLayer->styleChoice->externalStyles.get() == e->set;
    if (saveChanges && layerListed && e->set && e->set->anyChange() && e->set->loadError.empty() &&
        !styleLayer->styleChoice->fstylefile.empty())
        (void)e->set->savetofile(styleLayer->styleChoice->fstylefile);
    // Cleared before the delete, so the removal notice it sends finds nothing left to reset.
    sse = nullptr;
    styleLayer = nullptr;
    if (leaving_ == e)
        leaving_ = nullptr;
    delete e;
}

// The sender's type picks the stage, and a row simply passes on its layer. Between calls, sse is
// the open editor, and leaving_ equal to sse means that it has hidden and waits to be freed.
void TlayerPanel::doEdit(plat::TObject* sender) {
    if (auto* row = dynamic_cast<TlayerItem*>(sender)) {
        if (row->flayer)
            doEdit(row->flayer);
        return;
    }
    if (auto* layer = dynamic_cast<Tlayer*>(sender)) {
        // Any earlier editor is saved and closed first, even when the new layer turns out to have
        // no style set to show.
        freeStyleEditor(true);
        TmicroLibrary* set =
            layer->styleChoice ? layer->styleChoice->externalStyles.get() : nullptr;
        if (!set || !editorHost)
            return;
        styleLayer = layer;
        sse = new TstyleSetEdit(editorHost, set, editorRefresh);
        freeNotification(sse);
        sse->setParent(editorHost);
        sse->setCaption(std::filesystem::path(layer->styleChoice->fstylefile).filename().string());
        // Hiding the editor comes back to this method with the editor as the sender, which leads
        // to the saving part at the end.
        sse->onHide = {this, &TlayerPanel::doEdit};
        sse->onNeedRefreshMap = {this, &TlayerPanel::doRefreshMap};
        // At the menu's point, moved up to stay 4 pixels above the host's bottom edge.
        TPoint p = editorHost->screenToClient(lastMenuPoint());
        // In a host 600 high the limit is 596: an editor 200 high asked for at 450 would end at
        // 650, so it moves up to 396.
        const int32_t bottom = editorHost->clientHeight() - 4;
        if (p.y + sse->height() > bottom)
            p.y = bottom - sse->height();
        // The lower bound of 0 wins when the editor is taller than the host, which keeps its top
        // edge in sight.
        sse->setBounds(std::max(p.x, 0), std::max(p.y, 0), sse->width(), sse->height());
        sse->show();
        return;
    }
    if (sender == nullptr || dynamic_cast<TDelayedEvent*>(sender)) {
        // The deferred second half: the editor that hid goes (one opened since stays).
        if (leaving_ && leaving_ == sse)
            freeStyleEditor(false);
        leaving_ = nullptr;
        return;
    }
    // The editor hid, or another object asks it to go: the set is written to its style file now
    // and the editor freed once the handler that called here has returned.
    if (!sse || leaving_ == sse)
        return;
    TmicroLibrary* set = sse->set;
    // Stays empty when the layer or its style choice is gone, and then nothing is written.
    const std::string file =
        styleLayer && styleLayer->styleChoice ? styleLayer->styleChoice->fstylefile : std::string();
    // A set that could not be read is never written over its file.
    if (set && set->loadError.empty() && !file.empty() && !set->savetofile(file))
        log("style file not saved: " + file);
    sse->setVisible(false);
    leaving_ = sse;
    // With no os object there is no timer, so the editor goes at once. No second save is asked
    // for, as the set was dealt with above.
    if (os)
        (void)os->delay(500, {this, &TlayerPanel::doEdit});
    else
        freeStyleEditor(false);
}

std::string TlayerPanel::pickSave(const std::vector<int32_t>& types, const std::string& group) {
    // The hook replaces the picker entirely, and its empty answer counts as cancelled, like the
    // picker's below.
    if (onPickSave)
        return onPickSave(types, group);
    Tpick picker;
    TpickTypes set;
    // Type numbers outside 0 to 255 are skipped silently: 152 is offered, 300 would not be.
    for (const int32_t t : types)
        if (t >= 0 && t < 256)
            set.set(static_cast<std::size_t>(t));
    const TPoint p = lastMenuPoint();
    return picker.Save(p.x, p.y, set, group) ? picker.getFname() : std::string();
}

} // namespace qv
