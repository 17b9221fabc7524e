/*
 * Hosts the resource editors behind a side bar and builds each one on demand. When an item needs
 * its parts, doNeedPanel makes the panel and doNeedPage makes the page, switching on the item's
 * code. The page step joins the two by storing pointers and handlers, but only if the panel is
 * already there, so the panel has to come first. doCommand runs the same steps by hand for
 * legends, and doOpen then decides whether some pages may show. Because items, panels and the
 * legend control point at one another, the destructor unhooks them in a set order.
 */
#include "editors/resources/TresourcePage.h"

#include "controls/TlistBox.h"
#include "controls/TmissingPanel.h"
#include "controls/TsideBar.h"
#include "data/TpickListMan.h"
#include "data/TpickListPanel.h"
#include "editors/TstyleSetEdit.h"
#include "editors/resources/TattPanel.h"
#include "editors/resources/TcolourPanel.h"
#include "editors/resources/TcopyPanel.h"
#include "editors/resources/TlegendPage.h"
#include "editors/resources/TlegendPanel.h"
#include "editors/resources/ToptionsPanel.h"
#include "editors/resources/TstylesPage.h"
#include "editors/resources/TsymbolPanel.h"
#include "editors/resources/TsymbolUtils.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "navigation/TgazPanel.h"
#include "page/Tfurniture.h"
#include "page/TtokenMan.h"
#include "page/panels/TtemplatePage.h"
#include "page/panels/TtemplatePanel.h"
#include "page/panels/TtemplateView.h"
#include "page/panels/TtokenPage.h"
#include "platform/gfx/Bitmap.h"
#include "project/Trecent.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/pages/TgbPanel.h"
#include "ukdata/r_basemap2.h"

namespace qv {

TresourcePage* resourcePage = nullptr;

namespace {

// One side bar entry. The caption is looked up with word() under its group, so changing it also
// changes the lookup key; the code picks the case in doNeedPanel and doNeedPage.
struct Titem {
    const char* caption;
    const char* group;
    int32_t code;
    const char* help;
};

// The side bar's items in their order; the UK basemap library comes last and only with the UK
// flag.
constexpr Titem kItems[] = {
    {"Styles", "styles", TresourcePage::codeStyles, "resource-styles|menu"},
    {"Colours", "styles", TresourcePage::codeColours, "resource-colours|menu"},
    {"Legends", "styles", TresourcePage::codeLegends, "resource-legend|menu"},
    {"Pick lists", "styles", TresourcePage::codePickLists, "resource-pick|menu"},
    {"Page templates", "styles", TresourcePage::codeTemplates, "resource-template|menu"},
    {"System tokens", "styles", TresourcePage::codeTokens, "resource-tokens|menu"},
    {"Gazetteers", "data", TresourcePage::codeGazetteers, "resource-gaz|menu"},
    {"Copyright text", "styles", TresourcePage::codeCopyright, ""},
    {"Live layer options", "styles", TresourcePage::codeLiveOptions, ""},
    {"Default live layer attributes", "data", TresourcePage::codeAttributes, ""},
};

// The projection's own flag wins once a projection exists; otherwise the basemap module answers.
// It is read only while the page is constructed, so a later change of the flag does not add or
// remove the item.
bool ukFlag() {
    return projection ? projection->fukenabled : r_basemap2::ukEnabled();
}

} // namespace

TresourcePage::TresourcePage(plat::ui::TComponent* aowner, TmicroStyle* styles)
    : TsidePage(aowner), ms(styles) {
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    resourcePage = this;
    // These must be set before the side bar is given onNeedPanel further down, since that is a
    // copy of the handler as it stands at that moment.
    onNeedPage = {this, &TresourcePage::doNeedPage};
    onNeedPanel = {this, &TresourcePage::doNeedPanel};
    sh = new TsideHeader(fbar);
    sh->caption = word("resource", "Resources are those elements which are used by all new "
                                   "projects or which you expect to use in more than one project");
    sh->setHeight(sh->getHeight());
    fbar->topPanel = sh;
    fbar->colour = plat::gfx::RGB(80, 20, 62);
    for (const Titem& it : kItems) {
        TsideItem* item = fbar->add(word(it.group, it.caption), it.code);
        item->helpString = it.help;
    }
    // Added before the loop at the end of the constructor, so this item receives the panel handler
    // as well.
    if (ukFlag())
        fbar->add(word("data", "UK basemap library"), codeBasemaps);
    fbar->onClose = {this, &TresourcePage::doClose};
    onOpen = {this, &TresourcePage::doOpen};
    // Items copy the bar's panel request when they are added: give it to those made above.
    fbar->onNeedPanel = onNeedPanel;
    for (TsideItem* s : fbar->a)
        s->onNeedPanel = onNeedPanel;
}

// Handlers are cleared first so that nothing freed later can call back into a half-destroyed page.
// The editor goes next, then the symbol and basemap parts, and last the links to the legend
// control and the global pointer.
TresourcePage::~TresourcePage() {
    markDestroying();
    onNeedPage = {};
    onNeedPanel = {};
    onOpen = {};
    if (fbar) {
        fbar->onClose = {};
        fbar->onNeedPanel = {};
        for (TsideItem* s : fbar->a)
            s->onNeedPanel = {};
    }
    // The editor is owned by the page but edits the system set through the styles panel: free it
    // before the panels go.
    freeEditor();
    // doNeedPanel points this item's onClose at the symbol panel, so it has to be cleared before
    // that panel is freed.
    if (fbar)
        if (TsideItem* symbolsItem = fbar->find(codeSymbols))
            symbolsItem->onClose = {};
    if (os) {
        os->unassign(symbolPage);
        os->unassign(symbolPanel);
        os->unassign(gbPanel);
    }
    // Withdraws the free notification, so the control does not go on referring to this page.
    setLegendControl(nullptr);
    // If a second page was constructed before this one is freed, the global already points at the
    // newer page and must be left alone.
    if (resourcePage == this)
        resourcePage = nullptr;
}

// Keeps exactly one free notification, on the current control: the old one is withdrawn before the
// new one is asked for. Passing the same control again changes nothing, and null just lets go.
void TresourcePage::setLegendControl(TQVcontrol* control) {
    if (control == fLegendControl)
        return;
    if (fLegendControl)
        removeFreeNotification(fLegendControl);
    fLegendControl = control;
    if (fLegendControl)
        freeNotification(fLegendControl);
}

void TresourcePage::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    TsidePage::notification(component, operation);
    // The pointer is cleared directly and not through setLegendControl, which would call
    // removeFreeNotification on a component that is already being removed.
    if (operation == plat::ui::TOperation::opRemove && component == fLegendControl)
        fLegendControl = nullptr;
}

// Reached from doClose and from the destructor; with no editor open it returns at once.
void TresourcePage::freeEditor() {
    if (!sse)
        return;
    if (os)
        os->unassign(sse);
    else {
        // Without os the page deletes the editor itself and clears the pointer, so a second call
        // finds nothing to free.
        delete sse;
        sse = nullptr;
    }
}

// One handler serves three places: the page's stored copy, the caption event and the side bar's
// status event. Set them together, or captions and item status will go to different receivers.
void TresourcePage::setOnCaption(plat::TNotifyEvent handler) {
    fonCaption = handler;
    onCaption = handler;
    fbar->onStatus = handler;
}

// Entering the tab is passed to the legend page, whereas leave passes leaving to the legend panel.
// Either may still be null if its item has not been opened.
void TresourcePage::reenter() {
    if (TsideItem* s = fbar->getSel(); s && s->code == codeLegends && legendPage)
        legendPage->reenter();
}

void TresourcePage::leave() {
    if (TsideItem* s = fbar->getSel(); s && s->code == codeLegends && legendPanel)
        legendPanel->leave();
}

// Opens the Legends item without waiting for the side bar to ask. On first use the panel is made
// and attached before doNeedPage runs, because that call links the new page to legendPanel only if
// it exists.
void TresourcePage::doCommand(int32_t command) {
    if (command != 3)
        return;
    TsideItem* item = fbar->find(codeLegends);
    if (!item)
        return;
    if (legendPanel) {
        // An existing panel only needs the new control; makeLegendPanel hands it over itself when
        // the panel is new.
        legendPanel->setLegendControl(fLegendControl);
    } else {
        makeLegendPanel(item);
        item->setPanel(legendPanel);
        doNeedPage(item);
    }
    // The control's key serves as the name of the legend file to load. With an empty key the panel
    // keeps what it has.
    if (fLegendControl && !fLegendControl->key.empty())
        (void)legendPanel->loadfile(fLegendControl->key);
    // Selected last, when the panel, the page and the loaded legend are in place.
    fbar->setSel(item);
}

// Makes a hidden panel that shows only a title and a text, for an item without an editor of its
// own. The caller attaches it to the item.
TmissingPanel* TresourcePage::missing(const std::string& title, const std::string& what) {
    auto* panel = new TmissingPanel(this, title, what);
    panel->setParent(this);
    panel->setVisible(false);
    return panel;
}

// Shared by doNeedPanel and doCommand. It overwrites legendPanel without looking, so call it only
// when there is no panel yet; doCommand tests legendPanel and doNeedPanel tests the item's fpanel.
void TresourcePage::makeLegendPanel(TsideItem* item) {
    legendPanel = new TlegendPanel(this);
    legendPanel->setParent(this);
    legendPanel->setVisible(false);
    legendPanel->setWidth(fbar->width());
    legendPanel->setLegendControl(fLegendControl);
    item->sidebar = fbar;
    legendPanel->si = item;
}

// Builds the panel on the first request only; later ones find fpanel set and skip the switch. A
// new case must leave its panel in the local variable, or it gets neither parent, width nor a
// place in the item.
void TresourcePage::doNeedPanel(plat::TObject* sender) {
    auto* item = dynamic_cast<TsideItem*>(sender);
    if (!item)
        return;
    if (!item->fpanel) {
        plat::ui::TControl* panel = nullptr;
        switch (item->code) {
        case codeStyles:
            stylesPage = new TstylesPage(this, ms);
            stylesPage->item = item;
            item->setStatus(word("general", "Editing") + ": " + word("styles", "System styles"));
            panel = stylesPage;
            break;
        case codeLegends:
            makeLegendPanel(item);
            panel = legendPanel;
            break;
        case codeSymbols:
            symbolPanel = new TsymbolPanel(this, ms);
            item->onClose = {symbolPanel, &TsymbolPanel::doCustomClose};
            symbolPanel->item = item;
            panel = symbolPanel;
            break;
        case codeColours:
            colourPanel = new TcolourPanel(this);
            item->sidebar = fbar;
            colourPanel->item = item;
            colourPanel->sidebar = fbar;
            panel = colourPanel;
            break;
        case codeCopyright:
            copyPanel = new TcopyPanel(this);
            copyPanel->item = item;
            panel = copyPanel;
            break;
        case codeAttributes:
            // The panel gets a pointer to the recent file's data settings, not a copy made here.
            attPanel = new TattPanel(this, &r_File::obtainRecent().dataSettings());
            attPanel->item = item;
            panel = attPanel;
            break;
        case codeLiveOptions:
            optPanel = new ToptionsPanel(this);
            optPanel->item = item;
            panel = optPanel;
            break;
        case codePickLists:
            pickpanel = new TpickListPanel(this);
            pickpanel->sideItem = item;
            panel = pickpanel;
            break;
        case codeTemplates:
            log("template a");
            templatePanel = new TtemplatePanel(this, true);
            log("template b");
            templatePanel->si = item;
            log("template c");
            panel = templatePanel;
            log("template d");
            break;
        case codeTokens:
            // Without a token manager the panel stays null and nothing is attached to the item, so
            // a later request tries again.
            if (tokenman) {
                tokenPanel = new TtokenPanel(this, false, *tokenman);
                panel = tokenPanel;
            }
            break;
        case codeData:
            dataControl = missing(item->caption, "The attribute table is not hosted here yet.");
            dataControl->item = item;
            panel = dataControl;
            break;
        case codeGazetteers:
            gazpanel = new Tgazpanel(this);
            gazpanel->si = item;
            panel = gazpanel;
            break;
        case codeBasemaps:
            gbPanel = new TgbPanel(this);
            gbPanel->si = item;
            gbPanel->setSidePage(this);
            panel = gbPanel;
            break;
        default:
            break;
        }
        if (panel) {
            // Some panels set their parent in their constructor, as ToptionsPanel does from its
            // owner; only those still without one get it here.
            if (auto* w = dynamic_cast<plat::ui::TWinControl*>(panel); w && !w->parent())
                w->setParent(this);
            panel->setWidth(fbar->width());
            item->setPanel(panel);
            fbar->setSel(item);
        }
    }
    // Runs on every request, not just the one that made the panel, so the symbol panel is
    // refreshed each time its item is asked for.
    if (item->code == codeSymbols && symbolPanel)
        symbolPanel->reenter();
}

void TresourcePage::doNeedPage(plat::TObject* sender) {
    auto* item = dynamic_cast<TsideItem*>(sender);
    if (!item || item->fpage)
        return;
    switch (item->code) {
    case codeLegends:
        log("doNeedpage a");
        legendPage = new TlegendPage(this, ms);
        legendPage->setParent(this);
        item->setPage(legendPage);
        if (legendPanel) {
            // The links are set before the two doClick calls, which pass the page and its list as
            // senders just as real events would. That brings the panel into step with the new
            // page.
            legendPanel->legendpage = legendPage;
            legendPage->onChange = {legendPanel, &TlegendPanel::doClick};
            legendPage->onItem = {legendPanel, &TlegendPanel::doClick};
            legendPanel->doClick(legendPage);
            legendPanel->doClick(legendPage->listBox);
        }
        break;
    case codeSymbols:
        // A missing style set, or one without symbols, is passed on as null.
        symbolPage = new TsymbolUtils(this, ms && ms->fsymbols ? ms->fsymbols.get() : nullptr);
        symbolPage->setParent(this);
        item->setPage(symbolPage);
        if (symbolPanel) {
            symbolPanel->symbolPage = symbolPage;
            // The panel now holds a pointer to the page, so the two are tied by a free
            // notification.
            symbolPanel->freeNotification(symbolPage);
        }
        break;
    case codeColours:
        colourPage = new TcolourPage(this);
        colourPage->setParent(this);
        item->setPage(colourPage);
        if (colourPanel)
            colourPanel->colourpage = colourPage;
        item->hidepage = true;
        break;
    case codePickLists:
        pickPage = new TpicklistPage(this);
        pickPage->setParent(this);
        item->setPage(pickPage);
        if (pickpanel) {
            pickpanel->picklistPage = pickPage;
            pickPage->panel = pickpanel;
        }
        break;
    case codeTemplates: {
        templatepage = new TtemplatePage(this);
        templatepage->setParent(this);
        TtemplateView& view = *templatepage->tv;
        if (templatePanel) {
            view.onMouseEnter = {templatePanel, &TtemplatePanel::doEnter};
            view.onMouseLeave = {templatePanel, &TtemplatePanel::doLeave};
            templatePanel->setTp(templatepage);
        }
        if (view.f)
            view.f->onDetoken = {&view, &TtemplateView::doDetoken};
        item->setPage(templatepage);
        // Redrawing is allowed only once the handlers are joined and the page is in the item.
        view.supressredraw = false;
        break;
    }
    case codeTokens:
        if (tokenman) {
            tokenpage = new TtokenPage(this, false, *tokenman);
            tokenpage->setParent(this);
            item->setPage(tokenpage);
            if (tokenPanel)
                tokenPanel->tokenpage = tokenpage;
        }
        break;
    case codeGazetteers:
        gazPage = new TgazPage(this);
        gazPage->setParent(this);
        item->setPage(gazPage);
        // Starts hidden; doOpen shows it once a gazetteer file name is set.
        gazPage->setVisible(false);
        if (gazpanel) {
            gazPage->onClose = {gazpanel, &Tgazpanel::doClose};
            gazpanel->gazPage = gazPage;
            gazPage->panel = gazpanel;
        }
        break;
    default:
        break;
    }
}

// Adjusts visibility only for the selected item and only if it has a page, so a late event from
// another item cannot change what is shown.
void TresourcePage::doOpen(plat::TObject* sender) {
    auto* item = dynamic_cast<TsideItem*>(sender);
    if (!item || item != fbar->getSel() || !item->fpage)
        return;
    // The page shows only while current is a valid index: with three lists, 2 shows it, while -1
    // or 3 hides it.
    if (item->code == codePickLists)
        item->fpage->setVisible(pickListMan && pickListMan->current >= 0 &&
                                pickListMan->current < pickListMan->getcount());
    else if (item->code == codeGazetteers && gazPage)
        gazPage->setVisible(!gazPage->fname.empty());
}

void TresourcePage::doClose(plat::TObject*) {
    freeEditor();
}

} // namespace qv
