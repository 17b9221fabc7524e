// The commands of a layer row's menu and the style-set editor of a layer's style file.

#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/TquickMenu.h"
#include "editors/TstyleSetEdit.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/Tos.h"
#include "project/Tlayer.h"
#include "project/TlayerItem.h"
#include "project/TlayerPanel.h"
#include "project/TstyleChoice.h"
#include "styles/TmicroLibrary.h"

#include <algorithm>
#include <filesystem>

namespace qv {

TPoint TlayerPanel::lastMenuPoint() const {
    return menuPoint ? menuPoint() : TPoint{};
}

void TlayerPanel::doMenu(plat::TObject*) {
    // The row commands follow.
    log("domenu: not built yet");
}

void TlayerPanel::doRefreshMap(plat::TObject*) {
    if (onRedraw)
        onRedraw(this);
}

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

void TlayerPanel::freeStyleEditor(bool saveChanges) {
    TstyleSetEdit* e = sse;
    if (saveChanges && e && e->set && e->set->anyChange() && e->set->loadError.empty() &&
        styleLayer && styleLayer->styleChoice && !styleLayer->styleChoice->fstylefile.empty())
        (void)e->set->savetofile(styleLayer->styleChoice->fstylefile);
    sse = nullptr;
    styleLayer = nullptr;
    if (leaving_ == e)
        leaving_ = nullptr;
    delete e;
}

void TlayerPanel::doEdit(plat::TObject* sender) {
    if (auto* row = dynamic_cast<TlayerItem*>(sender)) {
        if (row->flayer)
            doEdit(row->flayer);
        return;
    }
    if (auto* layer = dynamic_cast<Tlayer*>(sender)) {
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
        sse->onHide = {this, &TlayerPanel::doEdit};
        sse->onNeedRefreshMap = {this, &TlayerPanel::doRefreshMap};
        // At the menu's point, moved up to stay 4 pixels above the host's bottom edge.
        TPoint p = editorHost->screenToClient(lastMenuPoint());
        const int32_t bottom = editorHost->clientHeight() - 4;
        if (p.y + sse->height() > bottom)
            p.y = bottom - sse->height();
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
    const std::string file =
        styleLayer && styleLayer->styleChoice ? styleLayer->styleChoice->fstylefile : std::string();
    // A set that could not be read is never written over its file.
    if (set && set->loadError.empty() && !file.empty() && !set->savetofile(file))
        log("style file not saved: " + file);
    sse->setVisible(false);
    leaving_ = sse;
    if (os)
        (void)os->delay(500, {this, &TlayerPanel::doEdit});
    else
        freeStyleEditor(false);
}

std::string TlayerPanel::pickSave(const std::vector<int32_t>& types, const std::string& group) {
    if (onPickSave)
        return onPickSave(types, group);
    Tpick picker;
    TpickTypes set;
    for (const int32_t t : types)
        if (t >= 0 && t < 256)
            set.set(static_cast<std::size_t>(t));
    const TPoint p = lastMenuPoint();
    return picker.Save(p.x, p.y, set, group) ? picker.getFname() : std::string();
}

} // namespace qv
