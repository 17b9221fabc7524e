/*
 * Runs a side menu that opens web map tools on the page that owns it. doClick turns the chosen
 * entry into a tool, keeps it in the member for its kind and places it where the click was;
 * doClose closes whatever is open. Closed tools go through dropTool, which hides them and leaves
 * the deleting to a timer, as they may still be running a handler. The page owns the tools too, so
 * notification clears pointers to those it frees first. The Twms2 being edited belongs to this
 * panel, and the editor only borrows it.
 */
#include "web/panels/TwmsPanel.h"

#include "controls/TmenuItem3.h"
#include "controls/TrecentLink.h"
#include "controls/TsideBar.h"
#include "controls/TwaitCursor.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/ui/Application.h"
#include "platform/ui/Timer.h"
#include "web/Twms2.h"
#include "web/panels/TrestCtrl.h"
#include "web/panels/TwmsEdit.h"
#include "web/panels/TwmsTileCtrl.h"
#include "web/panels/TwmtsImageCtrl.h"
#include "web/panels/webPanels_p.h"
#include "web/r_wmts.h"

#include <algorithm>
#include <exception>
#include <vector>

namespace qv {

namespace {

using webPanels::gp;

constexpr int32_t kWmsFile = 166;

std::string uword(const std::string& term) {
    return word("utility", term);
}

} // namespace

TwmsPanel::TwmsPanel(plat::ui::TComponent* aowner) : Tsidemenu(aowner) {
    (void)add(uword("new Web Map Service file"), cmdNew);
    Tsidemenuitem* e = add(uword("edit Web Map Service file (*.wms)"), cmdEdit);
    e->menu->onPopulate = {this, &TwmsPanel::doPopulate};
    e = add(uword("Export Web Map Service image"), cmdExport);
    e->endOfGroup = true;
    e->menu->add(uword("as bitmap image (bmp,jpg,tiff)"), 1);
    e->menu->add(uword("as zoomable bitmap image (*.REvurav)"), 2);
    (void)add(uword("Edit Web Map Tiles Services (RESTful XYZ)"), cmdServices);
    e = add(uword("Export Web Map Tiles Service image"), cmdTileImage);
    e->menu->onPopulate = {this, &TwmsPanel::doPopulate};
    refreshMenus();
    // Measured after the entries have been added, since the natural height depends on them.
    setHeight(naturalHeight());
    onClick = {this, &TwmsPanel::doClick};
    onClose = {this, &TwmsPanel::doClose};
}

TwmsPanel::~TwmsPanel() {
    markDestroying();
    onClick = {};
    onClose = {};
    // The tools live on the page: they go with the menu.
    freeDropped(nullptr);
    // The loop walks a copy of the pointers because each delete can call notification, which nulls
    // the members. wms is released only after this body, so it outlives the editor that points to
    // it.
    for (plat::ui::TControl* tool : std::vector<plat::ui::TControl*>{edit, tileCtrl, rc, wmtsCtrl})
        delete tool;
    edit = nullptr;
    tileCtrl = nullptr;
    rc = nullptr;
    wmtsCtrl = nullptr;
}

// Called when a component registered through freeNotification goes away, for example when the page
// is destroyed before the menu. Forgetting it here, in dropped_ as well, prevents a second delete.
void TwmsPanel::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    Tsidemenu::notification(component, operation);
    if (operation != plat::ui::TOperation::opRemove)
        return;
    if (component == edit)
        edit = nullptr;
    if (component == tileCtrl)
        tileCtrl = nullptr;
    if (component == rc)
        rc = nullptr;
    if (component == wmtsCtrl)
        wmtsCtrl = nullptr;
    std::erase(dropped_, component);
}

void TwmsPanel::refreshMenus() {
    if (Tsidemenuitem* e = find(cmdEdit)) {
        e->menu->clear();
        TrecentLink* recent = r_recentLink::existing();
        // With no recent files the submenu stays empty, and a click on "edit" itself goes to the
        // file picker.
        const std::vector<std::string> files =
            recent ? recent->getGroup("wms") : std::vector<std::string>{};
        if (!files.empty()) {
            e->menu->add(uword("browse"), subBrowse)->endOfGroup = true;
            for (const std::string& f : files)
                e->menu->add(f, subRecent)->hint = f;
        }
    }
    if (Tsidemenuitem* e = find(cmdTileImage)) {
        e->menu->clear();
        std::vector<std::string> services;
        r_wmts::getWMTSlist(services);
        // The id is only the position in the list; doClick identifies a service by its caption.
        for (std::size_t i = 0; i < services.size(); ++i)
            e->menu->add(services[i], static_cast<int32_t>(i));
    }
}

void TwmsPanel::doPopulate(plat::TObject*) {
    refreshMenus();
}

// Null when the owner is not a window control. Tools are then owned by the menu itself and get no
// parent from doClick.
plat::ui::TWinControl* TwmsPanel::page() const {
    return dynamic_cast<plat::ui::TWinControl*>(owner());
}

TPoint TwmsPanel::place() const {
    plat::ui::TWinControl* p = page();
    return p ? p->screenToClient({fx, fy}) : TPoint{fx, fy};
}

std::string TwmsPanel::pickFile(bool save, const TpickTypes& types, const std::string& group) {
    if (onPickFile)
        return onPickFile(save, types, group);
    Tpick picker;
    const bool ok = save ? picker.Save(fx, fy, types, group) : picker.Open(fx, fy, types, group);
    return ok ? picker.getFname() : std::string();
}

void TwmsPanel::freeEditor() {
    // The editor may live on, hidden, until the timer fires, while wms is destroyed right here.
    // Its pointer has to be cleared first so that it does not refer to a freed server.
    if (edit)
        edit->fwms = nullptr;
    dropTool(edit);
    wms.reset();
}

template <class T> void TwmsPanel::dropTool(T*& tool) {
    if (!tool)
        return;
    // A tool may be closing from one of its own handlers: it is hidden now and freed once the
    // handler has returned.
    tool->setVisible(false);
    dropped_.push_back(tool);
    tool = nullptr;
    // Without an application there is no message loop to fire the timer, so the tool is freed at
    // once.
    if (!plat::ui::hasApplication()) {
        freeDropped(nullptr);
        return;
    }
    if (!freeTimer_) {
        freeTimer_ = new plat::ui::TTimer(this);
        freeTimer_->setInterval(1);
        freeTimer_->setOnTimer({this, &TwmsPanel::freeDropped});
    }
    freeTimer_->setEnabled(true);
}

void TwmsPanel::freeDropped(plat::TObject*) {
    if (freeTimer_)
        freeTimer_->setEnabled(false);
    // The list is moved out before deleting because each delete can reach notification, which
    // erases from dropped_ and would upset a loop over it.
    const std::vector<plat::ui::TControl*> list = std::move(dropped_);
    dropped_.clear();
    for (plat::ui::TControl* tool : list)
        delete tool;
}

// Handles menu clicks and also the editor's onChange. The latter comes with the editor as sender
// and is ignored, otherwise a change in the editor would run the last menu command again.
void TwmsPanel::doClick(plat::TObject* sender) {
    if (sender && sender == edit)
        return;
    try {
        const int32_t top = ftopid;
        // A submenu entry gives its own id, and a click on the main entry gives 0. Choosing "as
        // bitmap image" under export, for instance, gives top 3 and sub 1.
        const int32_t sub = fsel ? fsel->id : (fid == top ? 0 : fid);
        const std::string subText = fsel ? fsel->caption : std::string();
        setsel(nullptr);
        highlight(-1);
        plat::ui::TWinControl* host = page();
        const TPoint at = place();
        // Puts a tool at the clicked place in its present size, so a tool that needs another size
        // must be given it beforehand. freeNotification is what makes notification hear of its
        // end.
        auto hosted = [&](plat::ui::TControl* tool) {
            if (host)
                tool->setParent(host);
            tool->setBounds(at.x, at.y, tool->width(), tool->height());
            tool->setVisible(true);
            tool->bringToFront();
            tool->freeNotification(this);
        };
        switch (top) {
        case cmdNew: {
            freeEditor();
            fname.clear();
            // freeEditor has already closed the editor here, so returning is enough to make the
            // click a toggle. Other commands and doClose reset openedNew_, after which "new" opens
            // an editor again.
            if (priorTopId == cmdNew && openedNew_) {
                // A second click on "new" closes the editor; the next one opens it again.
                openedNew_ = false;
                priorTopId = 0;
                refreshMenus();
                return;
            }
            edit = new TwmsEdit(host ? static_cast<plat::ui::TComponent*>(host) : this);
            edit->onChange = {this, &TwmsPanel::doClick};
            edit->onClose = {this, &TwmsPanel::doClose};
            edit->onPickFile = onPickFile;
            wms = std::make_unique<Twms2>();
            // setWms raises onChange into doClick, which recognises the sender only because edit
            // is already assigned.
            edit->setWms(wms.get(), "");
            hosted(edit);
            highlight(cmdNew);
            openedNew_ = true;
            break;
        }
        case cmdEdit: {
            freeEditor();
            openedNew_ = false;
            std::string file;
            if (sub == subRecent) {
                file = fsel ? fsel->hint : subText;
            } else {
                TpickTypes types;
                types.set(kWmsFile);
                file = pickFile(false, types, "wms");
            }
            // A cancelled pick still leaves the previous editor closed, as freeEditor ran before
            // the question.
            if (file.empty())
                break;
            fname = file;
            edit = new TwmsEdit(host ? static_cast<plat::ui::TComponent*>(host) : this);
            edit->onChange = {this, &TwmsPanel::doClick};
            edit->onClose = {this, &TwmsPanel::doClose};
            edit->onPickFile = onPickFile;
            wms = std::make_unique<Twms2>();
            hosted(edit);
            {
                TwaitCursor busy;
                // Lets the editor appear before the load, which can hold up the program.
                plat::ui::application().processMessages();
                std::string title;
                (void)wms->loadfromfile(fname, title);
                // The file gives the chosen layer by title but setWms selects by name, so the
                // title is turned into an index and then a name. An unknown title gives -1 and no
                // selection.
                const int32_t i = title.empty() ? -1 : wms->LayerFromTitle(title);
                edit->setWms(wms.get(), i >= 0 ? wms->layerName(i) : std::string());
            }
            highlight(cmdEdit);
            break;
        }
        case cmdExport: {
            openedNew_ = false;
            TpickTypes types;
            types.set(kWmsFile);
            const std::string file = pickFile(false, types, "wms");
            if (file.empty())
                break;
            // Dropped only after a file has been picked, so cancelling keeps the export tool that
            // is open.
            dropTool(tileCtrl);
            tileCtrl = new TwmsTileCtrl(host ? static_cast<plat::ui::TComponent*>(host) : this);
            tileCtrl->onClose = {this, &TwmsPanel::doClose};
            tileCtrl->onPickFile = onPickFile;
            // Only sub 1 asks for one image; 2, or 0 from the main entry, gives the tile set.
            tileCtrl->setSingle(sub == 1);
            hosted(tileCtrl);
            tileCtrl->setName(file);
            highlight(cmdExport);
            break;
        }
        case cmdServices: {
            openedNew_ = false;
            dropTool(rc);
            rc = new TrestCtrl(host ? static_cast<plat::ui::TComponent*>(host) : this);
            rc->onClose = {this, &TwmsPanel::doClose};
            const int32_t wide = host ? host->clientWidth() - width() - gp(8) : gp(700);
            // Fills the page beside the menu but is never narrower than gp(300). Unscaled, a page
            // of 1000 and a menu of 250 give 1000 - 250 - 8 = 742, while a page of 500 gives 242,
            // raised to 300.
            rc->setBounds(at.x, at.y, std::max(wide, gp(300)), gp(400));
            hosted(rc);
            highlight(cmdServices);
            break;
        }
        case cmdTileImage: {
            openedNew_ = false;
            // A service has to be picked from the submenu; the main entry alone names none.
            if (!fsel)
                break;
            dropTool(wmtsCtrl);
            wmtsCtrl = new TwmtsImageCtrl(host ? static_cast<plat::ui::TComponent*>(host) : this);
            wmtsCtrl->onClose = {this, &TwmsPanel::doClose};
            wmtsCtrl->onPickFile = onPickFile;
            wmtsCtrl->setName(subText);
            wmtsCtrl->setBounds(at.x, at.y, gp(300), gp(375));
            hosted(wmtsCtrl);
            highlight(cmdTileImage);
            break;
        }
        default:
            break;
        }
        // Reached after a cancelled pick too, but not after an exception or when "new" closes its
        // editor.
        priorTopId = top;
        refreshMenus();
    } catch (const std::exception& e) {
        log(std::string("web map services utility failed: ") + e.what());
        r_base::yo(e.what());
    }
}

void TwmsPanel::doClose(plat::TObject*) {
    // Closing any tool closes them all; the tile service list writes its changes as it goes.
    dropTool(wmtsCtrl);
    dropTool(rc);
    // wms itself is kept until the next freeEditor or the end of the panel; only the editor's link
    // to it is cut.
    if (edit)
        edit->fwms = nullptr;
    dropTool(edit);
    dropTool(tileCtrl);
    openedNew_ = false;
    highlight(-1);
    refreshMenus();
}

} // namespace qv
