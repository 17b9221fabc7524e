/*
 * Runs the page tab: a side bar of four items beside an area that holds either the design view or
 * the token page. The design panel and view are made at once, while doNeedPanel makes the token,
 * save and print panels when first asked and keeps them. doNeedPage, doOpen and doClose switch
 * between the two pages. Coming back takes two steps: reenter refreshes the project data and
 * redraws the map boxes while the view's own redraw is held back, and the delayed doReenter
 * releases it. The changed flag tells doReenter whether to start again from the whole page.
 */
#include "page/panels/TpagePage.h"

#include "controls/Tedit.h"
#include "controls/TmissingPanel.h"
#include "controls/TsideBar.h"
#include "controls/TwaitCursor.h"
#include "coords/TlatLong.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "page/TPrint.h"
#include "page/Tfurniture.h"
#include "page/Tpageitem.h"
#include "page/TtokenMan.h"
#include "page/panels/TfilePages.h"
#include "page/panels/TprintPanel.h"
#include "page/panels/TsavePanel.h"
#include "page/panels/TtemplatePage.h"
#include "page/panels/TtemplatePanel.h"
#include "page/panels/TtemplateView.h"
#include "page/panels/TtokenPage.h"
#include "platform/gfx/Bitmap.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"
#include "project/r_project.h"

#include <algorithm>

namespace qv {

namespace {

std::string wd(const std::string& group, const std::string& term) {
    return word(group, term);
}

} // namespace

// The project must already have its furniture, which is dereferenced here without a check.
TpagePage::TpagePage(plat::ui::TComponent* aowner, TmicroStyle* ms, Tproject& aproject)
    : TsidePage(aowner), fms(ms), fproject(aproject) {
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    // Makes the first doReenter zoom to the whole page and select it.
    changed = true;
    onNeedPanel = {this, &TpagePage::doNeedPanel};
    onNeedPage = {this, &TpagePage::doNeedPage};
    onClose = {this, &TpagePage::doClose};
    onOpen = {this, &TpagePage::doOpen};
    fbar->colour = plat::gfx::RGB(30, 80, 110);

    // The codes are what doNeedPanel, doNeedPage and doOpen switch on, so a new item needs a code
    // of its own and a case there.
    const struct {
        int32_t code;
        const char* caption;
        const char* help;
    } items[] = {{1, "Page design", "page-design|menu"},
                 {2, "Project tokens", "page-tokens|menu"},
                 {3, "Save as an image", "page-save|menu"},
                 {4, "Print", "page-print|menu"}};
    for (const auto& it : items) {
        TsideItem* s = fbar->add(wd("page", it.caption), it.code);
        s->helpString = it.help;
    }
    // Kept so that doSelect can bring the design item back when a box is clicked in the view.
    si = fbar->find(1);
    fbar->onNeedPanel = onNeedPanel;
    for (TsideItem* s : fbar->a)
        s->onNeedPanel = onNeedPanel;

    // The panel and the page refer to each other: the view's mouse events go to the panel, so the
    // panel is made first, and setTp gives it the page once that exists.
    templatePanel = new TtemplatePanel(this, false);
    templatePanel->fproject = &fproject;
    templatePanel->onNewProject = {this, &TpagePage::doNewProject};
    si->setPanel(templatePanel);
    templatePanel->si = si;

    templatePage = new TtemplatePage(this);
    templatePage->setParent(this);
    TtemplateView& tv = *templatePage->tv;
    Tfurniture& f = *fproject.furniture;
    tv.setFurniture(&f, false);
    tv.onMouseEnter = {templatePanel, &TtemplatePanel::doEnter};
    tv.onMouseLeave = {templatePanel, &TtemplatePanel::doLeave};
    f.UpdateMapViews();
    f.onDetoken = {&tv, &TtemplateView::doDetoken};
    tv.onSelect = {this, &TpagePage::doSelect};

    templatePanel->setTp(templatePage);
    fbar->setSel(si);
    onResize2 = {this, &TpagePage::doResize};
}

TpagePage::~TpagePage() {
    markDestroying();
    // The handlers are emptied before the members go, so that an event raised during the teardown
    // finds nothing to call.
    onNeedPanel = {};
    onNeedPage = {};
    onClose = {};
    onOpen = {};
    onResize2 = {};
    if (fbar) {
        fbar->onNeedPanel = {};
        for (TsideItem* s : fbar->a)
            s->onNeedPanel = {};
    }
    // The project's page outlives the tab: it must not call back into it.
    if (fproject.furniture) {
        fproject.furniture->onDetoken.clear();
        fproject.furniture->onSelChange.clear();
    }
}

void TpagePage::doResize(plat::TObject* /*sender*/) {
    const int32_t bw = r_sidePanel::defaultWidth;
    fbar->setBounds(0, 0, bw, height());
    // A tab narrower than the side bar gives a width of 0, not a negative one.
    const int32_t rest = std::max(width() - bw, 0);
    templatePage->setBounds(bw, 0, rest, height());
    if (tokenPage)
        tokenPage->setBounds(bw, 0, rest, height());
    // Handed on here and not in the constructor, so a handler given to this page after it was
    // built reaches the panel at the next resize.
    templatePanel->onGoToLegend = onGoTolegend;
}

void TpagePage::doNeedPanel(plat::TObject* sender) {
    auto* item = dynamic_cast<TsideItem*>(sender);
    // An item that has its panel needs nothing more, so repeated requests are harmless.
    if (!item || item->fpanel)
        return;
    Tfurniture& f = *fproject.furniture;
    switch (item->code) {
    case 2:
        if (!tokenpanel) {
            if (tokenman) {
                auto* panel = new TtokenPanel(this, true, *tokenman);
                tokenpanel = panel;
            } else {
                // This panel is kept in tokenpanel too, which is why the other methods cast to
                // TtokenPanel before they use it.
                tokenpanel = new TmissingPanel(this, wd("page", "Project tokens"),
                                               "The token manager has not been started.");
            }
        }
        item->setPanel(tokenpanel);
        // The tokens have a page of their own beside the panel, so it is fetched together with the
        // panel.
        doNeedPage(item);
        break;
    case 3:
        if (!savePanel) {
            savePanel = new TsavePanel(this);
            savePanel->furniture = &f;
            // A borrowed pointer: the furniture keeps ownership of the root.
            savePanel->root = f.root.get();
            // The width was set before the page was known: the resolution and height it gives
            // are shown from the start, not only once the width is typed again.
            savePanel->updatesize(savePanel->widEdit);
        }
        item->setPanel(savePanel);
        break;
    case 4:
        if (!printPanel) {
            TPrint& p = r_print::ensurePrint();
            // A page 297 wide and 210 high turns the printer to landscape; a square or upright
            // page leaves its setting alone. This happens only when the print panel is first made,
            // so a later choice by the user is not overruled.
            if (f.root->fwidth > f.root->fheight)
                p.setlandscape(true);
            printPanel = new TprintPanel(this);
            printPanel->furniture = &f;
            printPanel->root = f.root.get();
            printPanel->sideItem = item;
            // A panel that grows into poster mode (or shrinks out of it) is laid out again in
            // its item, so that its sheets and print button stay within reach.
            printPanel->onRelayout = [item] { item->doChangeHeight(item); };
            item->setPanel(printPanel);
            printPanel->refreshDpi();
        } else {
            item->setPanel(printPanel);
        }
        break;
    default:
        break;
    }
}

void TpagePage::doNeedPage(plat::TObject* sender) {
    auto* item = dynamic_cast<TsideItem*>(sender);
    if (!item)
        return;
    if (item->code != 2) {
        if (tokenPage)
            tokenPage->setVisible(false);
        templatePage->setVisible(true);
        return;
    }
    templatePage->setVisible(false);
    // The token page needs the token manager. The panel is told of the page here, as doNeedPanel
    // makes the panel before the page.
    if (!tokenPage && tokenman) {
        tokenPage = new TtokenPage(this, true, *tokenman);
        tokenPage->setParent(this);
        if (auto* panel = dynamic_cast<TtokenPanel*>(tokenpanel))
            panel->tokenpage = tokenPage;
    }
    if (tokenPage) {
        item->setPage(tokenPage);
        tokenPage->setVisible(true);
    }
}

void TpagePage::doClose(plat::TObject* /*sender*/) {
    if (tokenPage)
        tokenPage->setVisible(false);
    templatePage->setVisible(true);
}

void TpagePage::doOpen(plat::TObject* sender) {
    auto* item = dynamic_cast<TsideItem*>(sender);
    if (!item)
        return;
    // Only the design item carries a prompt; for the others it is cleared, so the text does not
    // linger.
    fbar->prompt = item->code == 1 ? wd("page", "Click on a box to select it") : std::string();
    // The design view is shown for every item but the tokens.
    templatePage->setVisible(item->code != 2 || !tokenPage);
    if (tokenPage)
        tokenPage->setVisible(item->code == 2);
    // Panels built earlier are refreshed when their item is opened again; one not made yet is
    // passed over.
    if (item->code == 4 && printPanel)
        printPanel->reenter();
    if (item->code == 2)
        if (auto* panel = dynamic_cast<TtokenPanel*>(tokenpanel))
            panel->reenter();
    fbar->invalidate();
}

void TpagePage::doSelect(plat::TObject* /*sender*/) {
    TsideItem* sel = fbar->getSel();
    // A box selected while another item is open brings the design item forward. If it is already
    // open nothing is done, so its panel is not opened anew.
    if (!sel || sel->code != 1)
        fbar->setSel(si);
}

void TpagePage::doKeyUp(uint16_t vk, plat::ui::TShiftState shift) {
    // Virtual keys 37 to 40 are the left, up, right and down arrows; other keys are not passed to
    // the view.
    if (vk >= 37 && vk <= 40)
        templatePage->tv->doKeyUp(vk, shift);
}

// The token panel hears of it at once, while the design view waits for the next doReenter, which
// sees the flag.
void TpagePage::ProjectChanged() {
    changed = true;
    if (auto* panel = dynamic_cast<TtokenPanel*>(tokenpanel))
        panel->doProjectChanged();
}

void TpagePage::loadFromIni(TQVini& /*ini*/, const std::string& /*group*/) {}

void TpagePage::saveToIni(TQVini& /*ini*/, const std::string& /*group*/) {}

// First half of coming back to the tab. The position and scale given are handed to the template
// panel before anything is drawn.
void TpagePage::reenter(double x, double y, double scale) {
    templatePanel->mapViewX = x;
    templatePanel->mapViewY = y;
    templatePanel->mapScale = scale;
    Tfurniture& f = *fproject.furniture;
    TtemplateView& tv = *templatePage->tv;
    f.projectStyles = fproject.projectStyles();
    f.layers = fproject.layers.get();
    Tview& view = *tv.view;
    // A view that has no scale or size yet cannot be drawn on; the data is still refreshed, and
    // only the two drawing steps are left out.
    const bool drawable = view.fscale > 0 && tv.width() > 0 && tv.height() > 0;
    if (drawable)
        f.DrawPageOnly(view);
    // A working copy in the configuration folder has no name of the user's.
    if (tokenman) {
        const std::string& file = fproject.originalFileName;
        const std::string config = r_project::configFolder();
        // With a folder of "/cfg/", the file "/cfg/a" gives an empty name and "/maps/a" is kept.
        // The test for an empty folder is needed because an empty prefix matches every file name.
        tokenman->projectFile =
            !config.empty() && file.compare(0, config.size(), config) == 0 ? std::string() : file;
    }
    f.UpdateMapViews();
    // Holds back the view's own redraw while the map boxes are drawn one by one; doReenter lifts
    // it.
    tv.supressredraw = true;
    if (drawable)
        f.root->walk([&](Tpageitem& box) {
            if (box.ftype == piMap && box.mapData) {
                box.mapData->lastmp = 0;
                f.DrawMapItem(view, box);
            }
            return true;
        });
    changed = true;
    if (printPanel)
        printPanel->reenter();
    // Back from the legend editor, the legend box takes the legend opened there.
    if (auto* legend = dynamic_cast<TlegendBoxPage*>(templatePanel->legendPage))
        legend->reenter();
    tv.invalidate();
    // The second half runs 100 ms later as doReenter, outside this call.
    if (os)
        os->delay(100, {this, &TpagePage::doReenter}, this);
}

void TpagePage::doReenter(plat::TObject* /*sender*/) {
    // The call comes from a timer, so the page and view are checked again before use.
    if (!templatePage || !templatePage->tv) {
        log(std::string("doReenter ") + (templatePage ? "true" : "false"));
        return;
    }
    TwaitCursor hourglass;
    TtemplateView& tv = *templatePage->tv;
    Tfurniture& f = *fproject.furniture;
    tv.supressredraw = false;
    f.layers = fproject.layers.get();
    if (f.LL) {
        // For project type 10000 the code alone does not settle the coordinate system, so the EPSG
        // number is taken from the layers as well.
        f.LL->setcode(static_cast<int32_t>(fproject.projType));
        if (fproject.projType == 10000 && fproject.layers)
            f.LL->epsgCode = fproject.layers->epsgCode;
    }
    if (changed) {
        // The view is attached again only if it shows some other furniture.
        if (tv.f != &f)
            tv.setFurniture(&f, false);
        templatePanel->zoomto(*f.root);
        f.setsel(f.root.get());
    } else {
        tv.drawFurniture(true);
    }
    tv.updateTextBoxes();
    templatePanel->updatemenu();
    tv.invalidate();
    // Cleared last, once the page has been shown afresh; until the flag is set again, doReenter
    // only redraws and keeps the zoom and selection.
    changed = false;
}

void TpagePage::doNewProject(plat::TObject* /*sender*/) {
    // The name must be stored before updatemenu, so that the menu is brought up to date with the
    // new project.
    fproject.fname = templatePanel->pendingprojectname;
    templatePanel->updatemenu();
}

} // namespace qv
