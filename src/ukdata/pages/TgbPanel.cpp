/*
 * Turns a choice in the dataset menu into a page shown in the side page's fly-out. One table
 * supplies the menu entries, their ids and the fly-out captions, and choose is the path for both
 * clicks and calls from code. Pages are owned by this panel, while the fly-out belongs elsewhere;
 * either may go first, so the destructor and notification each undo the link from their own side.
 */
#include "ukdata/pages/TgbPanel.h"

#include "controls/Tpick.h"
#include "controls/TsideBar.h"
#include "controls/TsidePage.h"
#include "controls/Tsidemenu.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/TukData.h"
#include "ukdata/TzoomStack.h"
#include "ukdata/pages/TGBextraPage.h"
#include "ukdata/pages/TGBfilesPage.h"
#include "ukdata/pages/TGBterpage.h"
#include "ukdata/pages/TGBwoodpage.h"
#include "ukdata/r_basemap2.h"

namespace qv {

// The menu shows the entries in this order. Each id needs a case in pageFor, except 17, which
// choose handles before a page is looked up.
const TgbPanel::Tentry TgbPanel::kEntries[11] = {
    {"OS ZoomStack", 17, ""},
    {"OS Open Map Local", 10, "Ordnance Survey Open Map"},
    {"OS Open Map legacy features", 14, "Ordnance Survey Open Map legacy features"},
    {"OS Vector Map Local", 11, "Ordnance Survey Vector Local"},
    {"OS MasterMap topography", 12, "Ordnance Survey MasterMap Topography"},
    {"OS Terrain50 Digital Terrain Model", 13, "Ordnance Survey 50m gridded terrain model"},
    {"Water bodies", 15, "Ordnance Survey Open Map water bodies"},
    {"Land Registry", 20, "Land Registry \"Inspire\""},
    {"Forestry Research's National Forest Inventory", 21,
     "Forestry Commission's National Forest Inventory"},
    {"Northern Ireland base map tiles", 23, "Northern Ireland basemap tiles"},
    {"Northern Ireland 50m Digital Terrain Model", 24,
     "Ordnance Survey of Northern Ireland 50m gridded terrain model"},
};

namespace {

const TgbPanel::Tentry* entryOf(int32_t id) {
    for (const auto& e : TgbPanel::kEntries)
        if (e.id == id)
            return &e;
    return nullptr;
}

} // namespace

TgbPanel::TgbPanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    sidemenu = new Tsidemenu(this);
    sidemenu->setParent(this);
    for (const auto& e : kEntries)
        (void)sidemenu->add(e.caption, e.id);
    sidemenu->onClick = {this, &TgbPanel::doClick};
    sidemenu->onClose = {this, &TgbPanel::doClose};
    // The height is taken after the entries are added, because it comes from the menu's natural
    // height.
    setBounds(left(), top(), width(), sidemenu->naturalHeight());
    onResize = {this, &TgbPanel::doResize};
}

TgbPanel::~TgbPanel() {
    markDestroying();
    onResize = {};
    if (fout_) {
        // The handler is cleared just when it is still this panel's, so that one set by somebody
        // else stays.
        if (fout_->onClose == plat::TNotifyEvent{this, &TgbPanel::doClose})
            fout_->onClose = {};
        // The shown page is destroyed with this panel, so the fly-out must let go of it first.
        if (shown_ && fout_->fwin == shown_)
            fout_->setwin(nullptr);
    }
}

void TgbPanel::setSidePage(TsidePage* page) {
    sidePage = page;
    fout_ = page ? page->fout : nullptr;
    // Asks for the opRemove notice by which notification drops the pointer when the fly-out is
    // destroyed.
    if (fout_)
        fout_->freeNotification(this);
}

void TgbPanel::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    if (operation != plat::ui::TOperation::opRemove)
        return;
    if (component == fout_) {
        fout_ = nullptr;
        // The side page is dropped along with its fly-out, as it may itself be in the middle of
        // destruction.
        sidePage = nullptr;
    }
    if (component == si)
        si = nullptr;
}

void TgbPanel::doResize(plat::TObject*) {
    sidemenu->setBounds(0, 0, width(), sidemenu->naturalHeight());
    if (si)
        sidemenu->sidebar = si->sidebar;
}

plat::ui::TControl* TgbPanel::pageFor(int32_t id) {
    switch (id) {
    case 13:
    case 24:
        if (!terPage)
            terPage = new TGBterpage(this);
        // Set on every choice, since the one page may last have shown the other terrain dataset.
        terPage->setDataset(id);
        return terPage;
    case 21:
        if (!woodPage)
            woodPage = new TGBwoodpage(this);
        return woodPage;
    case 14:
    case 15:
    case 23: {
        // A reference to the member pointer, so that a page made below is stored in the panel and
        // found on the next choice.
        TGBextraPage*& page = id == 14 ? extraPage : id == 15 ? waterPage : niPage;
        if (!page) {
            page = new TGBextraPage(this);
            page->setFormat(id);
        }
        return page;
    }
    case 10:
    case 11:
    case 12:
    case 20: {
        TGBfilesPage*& page = id == 10   ? openMapPanel
                              : id == 11 ? vmPage
                              : id == 12 ? mmPage
                                         : regpage;
        if (!page) {
            page = new TGBfilesPage(this);
            page->setFormat(id);
        }
        return page;
    }
    default:
        return nullptr;
    }
}

bool TgbPanel::choose(int32_t id) {
    const Tentry* e = entryOf(id);
    if (!e)
        return false;
    // Claimed anew at each choice, so that a close comes to this panel even if another handler was
    // set in between.
    if (si)
        si->onClose = {this, &TgbPanel::doClose};
    if (fout_)
        fout_->onClose = {this, &TgbPanel::doClose};
    sidemenu->clearSel();
    sidemenu->highlight(id);
    // The file picker takes the place of a page, so shown_ and its caption keep their earlier
    // values.
    if (id == 17) {
        pickZoomstack();
        return true;
    }
    plat::ui::TControl* page = pageFor(id);
    shown_ = page;
    shownCaption_ = e->flyCaption;
    if (fout_) {
        fout_->caption = shownCaption_;
        fout_->setwin(page);
    }
    // The layout is called directly and before the fly-out is shown, so it does not depend on
    // setwin changing the page's size.
    if (auto* ter = dynamic_cast<TGBterpage*>(page))
        ter->doResize(ter);
    else if (auto* wood = dynamic_cast<TGBwoodpage*>(page))
        wood->doResize(wood);
    else if (auto* extra = dynamic_cast<TGBextraPage*>(page))
        extra->doResize(extra);
    else if (auto* files = dynamic_cast<TGBfilesPage*>(page))
        files->doResize(files);
    if (fout_) {
        fout_->show(sidemenu->fx, sidemenu->fy);
        fout_->bringToFront();
    }
    return true;
}

void TgbPanel::doClick(plat::TObject*) {
    (void)choose(sidemenu->fid);
}

void TgbPanel::doClose(plat::TObject*) {
    if (fout_)
        fout_->setVisible(false);
    sidemenu->clearSel();
    // No entry has the id -1, so this leaves none highlighted.
    sidemenu->highlight(-1);
}

void TgbPanel::pickZoomstack() {
    Tpick p(nullptr);
    p.wantTables = false;
    p.withtable = false;
    p.setFname(r_base::settings().readString("libraries", r_basemap2::libraryKey(17), ""));
    if (p.Open(sidemenu->fx, sidemenu->fy, 211, "os data"))
        zoomstackChosen(p.getFname());
}

void TgbPanel::zoomstackChosen(const std::string& file) {
    if (file.empty())
        return;
    // The new path is stored before the renderer is dropped, so that the one made next finds it.
    r_basemap2::setUKdataDir(17, file);
    if (projection)
        projection->getUk().fZoomStack.reset();
}

} // namespace qv
