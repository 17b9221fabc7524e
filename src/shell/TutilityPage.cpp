/*
 * Builds two side-bar pages: one for the data utilities and one for the system menu. On the
 * utilities page a group's code links its bar item to its panel: doNeedPanel makes the panel on
 * first request and attaches it, doOpen refreshes it, and doClose puts away whatever is open. The
 * panels share the page's bar, preview and pop-out, and working pages fill the area right of the
 * bar. The help page makes its menu and work area at once and links each to the other.
 */
#include "shell/TutilityPage.h"

#include "controls/TminiToolStrip.h"
#include "controls/TsideBar.h"
#include "coords/panels/TLLpanel.h"
#include "data/TdataPage.h"
#include "data/TdataTable.h"
#include "data/panels/TdataPanel.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "navigation/TmacroPanel.h"
#include "raster/panels/Tbitmappanel.h"
#include "shell/TstylesPanel.h"
#include "shell/TsystemPage.h"
#include "utilities/pages/TlegacyPanel.h"
#include "utilities/pages/Tvecpanel.h"
#include "utilities/terrain/TterPanel.h"
#include "view/TviewScroll.h"
#include "web/panels/TwmsPanel.h"

namespace qv {

namespace {

// The code, not the position in the list, selects the case in helpTopic, doNeedPanel and doOpen,
// so the groups can be reordered freely but a code must stay the same in all of them.
struct Tgroup {
    const char* caption;
    int32_t code;
};

// The groups the side bar lists, in order.
constexpr Tgroup kGroups[] = {
    {"Vector", 1},
    {"Bitmaps", 2},
    {"Web Map Services", 10},
    {"Databases", 6},
    {"Latitude and Longitude", 4},
    {"3D terrain", 7},
    {"Quorvane versions 3 & 4", 8},
};

} // namespace

// ==== TutilityPage ====

TutilityPage::TutilityPage(plat::ui::TComponent* aowner, TmicroStyle* styles)
    : TsidePage(aowner), ms(styles) {
    // An owner that is not a window control leaves the page without a parent for now.
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    fbar->colour = 21760;
    auto* header = new TsideHeader(fbar);
    header->caption = word("utilities", "Utilities are for operations not directly related to "
                                        "creating projects. They relate to preparing and "
                                        "manipulating data");
    header->setHeight(header->getHeight());
    for (const Tgroup& g : kGroups) {
        TsideItem* item = fbar->add(word("utilities", g.caption), g.code);
        item->helpString = helpTopic(g.code);
    }
    // One hidden preview serves all the panels that show one; fillRight gives it its place when
    // the page is resized.
    preview = new TviewScroll(this);
    preview->setParent(this);
    preview->setVisible(false);
    onNeedPanel = {this, &TutilityPage::doNeedPanel};
    onNeedPage = {this, &TutilityPage::doNeedPage};
    onOpen = {this, &TutilityPage::doOpen};
    onClose = {this, &TutilityPage::doClose};
    onResize2 = {this, &TutilityPage::doResize2};
    // Items copy the bar's panel request when they are added: give it to those made above.
    fbar->onNeedPanel = onNeedPanel;
    for (TsideItem* s : fbar->a)
        s->onNeedPanel = onNeedPanel;
}

TutilityPage::~TutilityPage() {
    // The handlers are cleared before the base class is destroyed, so that the bar and its items
    // cannot call back into a page that is partly gone.
    markDestroying();
    onNeedPanel = {};
    onNeedPage = {};
    onOpen = {};
    onClose = {};
    onResize2 = {};
    if (fbar) {
        fbar->onNeedPanel = {};
        for (TsideItem* s : fbar->a)
            s->onNeedPanel = {};
    }
}

// Codes without a case, 10 among them, give an empty topic.
std::string TutilityPage::helpTopic(int32_t code) {
    switch (code) {
    case 1:
        return "utility|vector";
    case 2:
        return "utility|raster";
    case 3:
        return "utility|styles";
    case 4:
        return "utility|latlong";
    case 5:
        return "utility|scripts";
    case 6:
        return "utility|database";
    case 7:
        return "utility|3d";
    case 8:
        return "utility|legacy";
    case 9:
        return "utility|system";
    default:
        return {};
    }
}

// The null sender tells the caption handler that no control is being described.
void TutilityPage::clearStatus() {
    if (onCaption)
        onCaption(nullptr);
}

// With a page 1000 wide and a bar of 250, the control starts at 250 and is 750 wide; a bar wider
// than the page gives width 0. Null is accepted because some controls are made late.
void TutilityPage::fillRight(plat::ui::TControl* control) const {
    if (control)
        control->setBounds(fbar->width(), 0, std::max(width() - fbar->width(), 0), height());
}

// Makes the group's panel once, then ties it to the item and the bar's current width. An item that
// already has its panel is left alone, so what must happen at every opening belongs in doOpen.
void TutilityPage::doNeedPanel(plat::TObject* sender) {
    auto* item = dynamic_cast<TsideItem*>(sender);
    if (!item || item->fpanel)
        return;
    setproc("doNeedPanel");
    clearStatus();
    switch (item->code) {
    case 1:
        if (!vecpanel) {
            vecpanel = new Tvecpanel(this);
            vecpanel->sidePage = this;
            vecpanel->sidebar = fbar;
            vecpanel->setPreview(preview);
            vecpanel->setPopOut(fout);
        }
        vecpanel->item = item;
        vecpanel->setWidth(fbar->width());
        item->setPanel(vecpanel);
        break;
    case 2:
        if (!bitmappanel) {
            bitmappanel = new Tbitmappanel(this);
            bitmappanel->sidebar = fbar;
            bitmappanel->setPreview(preview);
            bitmappanel->setPopOut(fout);
            // The panel takes the handler as it is now, so the page's onCaption must be assigned
            // before this group is first requested.
            bitmappanel->onCaption = onCaption;
        }
        // A menu that changes its height is opened again so that the bar lays it out.
        bitmappanel->onchangeHeight = {item, &TsideItem::doChangeHeight};
        bitmappanel->si = item;
        bitmappanel->setWidth(fbar->width());
        item->setPanel(bitmappanel);
        break;
    case 3:
        if (!stylesPanel) {
            stylesPanel = new TstylesPanel(this, ms);
            stylesPanel->sidepage = this;
            stylesPanel->suParent = this;
            stylesPanel->preview = preview;
            stylesPanel->popOut = fout;
        }
        stylesPanel->sidebar = fbar;
        stylesPanel->si = item;
        // Closing the item goes straight to the styles panel; doClose below does not deal with it.
        item->onClose = {stylesPanel, &TstylesPanel::doclose};
        stylesPanel->setWidth(fbar->width());
        item->setPanel(stylesPanel);
        break;
    case 4:
        if (!LLpanel) {
            LLpanel = new TLLpanel(this);
            LLpanel->sidebar = fbar;
            LLpanel->setPreview(preview);
            LLpanel->setPopOut(fout);
        }
        LLpanel->si = item;
        LLpanel->setWidth(fbar->width());
        item->setPanel(LLpanel);
        break;
    case 5:
        if (!macroPanel) {
            macroPanel = new TmacroPanel(this);
            // As with onCaption above, the page's onMacro must be set before this panel is made.
            macroPanel->onMacro = onMacro;
        }
        macroPanel->sidebar = fbar;
        macroPanel->preview = preview;
        macroPanel->item = item;
        macroPanel->setWidth(fbar->width());
        item->setPanel(macroPanel);
        // The panel exists by now, so doNeedPage can hand it the new editor.
        doNeedPage(item);
        break;
    case 6:
        if (!dataPanel) {
            dataPanel = new TdataPanel(this, this);
            TdataPage* page = dataPanel->dataPage;
            // Changes in the main table and in linked data both go to doDataChanged, while button
            // updates go to doFilter.
            page->table->onDataChanged = {dataPanel, &TdataPanel::doDataChanged};
            page->table->onLinkedDataChanged = {dataPanel, &TdataPanel::doDataChanged};
            page->table->onUpdateButtons = {dataPanel, &TdataPanel::doFilter};
            fillRight(page);
        }
        dataPanel->sidebar = fbar;
        dataPanel->setPreview(preview);
        dataPanel->item = item;
        dataPanel->setWidth(fbar->width());
        // The height is asked for after the width is set, so that it can take the width into
        // account.
        dataPanel->setHeight(dataPanel->naturalHeight());
        item->setPanel(dataPanel);
        break;
    case 7:
        if (!terPanel) {
            // Its jobs open their options in the page's pop-out.
            terPanel = new r_utility::TterPanel(this);
            terPanel->sidebar = fbar;
            terPanel->preview = preview;
            terPanel->popOut = fout;
            // doOpen calls reenter too, at each opening; this call prepares the menu before it is
            // attached.
            terPanel->reenter();
        }
        terPanel->si = item;
        terPanel->setWidth(fbar->width());
        item->setPanel(terPanel);
        break;
    case 8:
        if (!legacyPanel) {
            legacyPanel = new TlegacyPanel(this);
            legacyPanel->sidebar = fbar;
        }
        legacyPanel->item = item;
        legacyPanel->setWidth(fbar->width());
        item->setPanel(legacyPanel);
        break;
    case 10:
        if (!wmsPanel) {
            // Its tools open on this page beside the menu.
            wmsPanel = new TwmsPanel(this);
            wmsPanel->sidebar = fbar;
        }
        wmsPanel->si = item;
        wmsPanel->setWidth(fbar->width());
        wmsPanel->setHeight(wmsPanel->naturalHeight());
        item->setPanel(wmsPanel);
        break;
    default:
        break;
    }
    // The page is laid out again now that the item has its panel, which also places a new editor
    // or preview through doResize2.
    doResize(this);
    setproc("");
}

// Only the scripts group, code 5, has a page of its own here. The request can come from the bar or
// from doNeedPanel, and an item that already has its page is skipped.
void TutilityPage::doNeedPage(plat::TObject* sender) {
    auto* item = dynamic_cast<TsideItem*>(sender);
    if (!item || item->code != 5 || item->fpage)
        return;
    if (!macroEdit) {
        macroEdit = new TmacroEdit(this);
        macroEdit->setParent(this);
        if (macroPanel)
            macroPanel->setEdit(macroEdit);
    }
    item->setPage(macroEdit);
    fillRight(macroEdit);
}

// Clears what the last group left behind, its caption, tools and pop-up text, then lets the panel
// bring its menu up to date. The panels are tested because a group's panel may not have been made.
void TutilityPage::doOpen(plat::TObject* sender) {
    auto* item = dynamic_cast<TsideItem*>(sender);
    if (!item)
        return;
    try {
        clearStatus();
        if (fbar->tools)
            fbar->tools->setVisible(false);
        fbar->setPopUpInfoText("");
        switch (item->code) {
        case 2:
            if (bitmappanel)
                bitmappanel->reenter();
            break;
        case 6:
            if (dataPanel) {
                dataPanel->reenter();
                dataPanel->RefreshMenu();
            }
            break;
        case 7:
            if (terPanel)
                terPanel->reenter();
            break;
        case 10:
            if (wmsPanel)
                wmsPanel->refreshMenus();
            break;
        default:
            break;
        }
    } catch (...) {
        // Opening a group never fails the tab.
    }
}

// Does not look at which item is closing: each panel listed here that exists is told to close, and
// the shared preview and the data page are hidden.
void TutilityPage::doClose(plat::TObject*) {
    log("doclose 1");
    if (preview)
        preview->setVisible(false);
    if (dataPanel && dataPanel->dataPage)
        dataPanel->dataPage->setVisible(false);
    if (vecpanel)
        vecpanel->doClose(this);
    if (bitmappanel)
        bitmappanel->doClose(this);
    // The side item's closing closes whatever latitude and longitude utility is open.
    if (LLpanel)
        LLpanel->doClose(this);
    if (wmsPanel)
        wmsPanel->doClose(this);
    log("doclose 2");
}

// Runs after the page changes size. Controls that do not exist yet are passed over and get their
// bounds when they are made or at the next resize.
void TutilityPage::doResize2(plat::TObject*) {
    fillRight(preview);
    if (dataPanel)
        fillRight(dataPanel->dataPage);
    fillRight(macroEdit);
    if (bitmappanel)
        bitmappanel->resize2();
}

// ==== ThelpPage2 ====

ThelpPage2::ThelpPage2(plat::ui::TComponent* aowner) : TsidePage(aowner) {
    if (auto* w = dynamic_cast<plat::ui::TWinControl*>(aowner))
        setParent(w);
    // The menu belongs to the bar and the work area to this page, so each is freed with its owner.
    systempanel = new TsystemPanel(fbar);
    systempanel->sidebar = fbar;
    systempage = new TsystemPage(this);
    systempage->setVisible(false);
    fbar->colour = 85;
    // The links run both ways: the menu knows the page it opens, and the page's close cross comes
    // back to the menu's doClick.
    systempanel->systempage = systempage;
    systempage->onClose = {systempanel, &TsystemPanel::doClick};
    fbar->topPanel = systempanel;
    onResize2 = {this, &ThelpPage2::doResize2};
}

void ThelpPage2::doResize2(plat::TObject*) {
    // With a bar of 250 the work area starts at 250, while the menu is 249 wide and leaves the
    // bar's last pixel column free.
    systempage->setBounds(fbar->width(), 0, std::max(width() - fbar->width(), 0), height());
    systempanel->setBounds(0, 0, fbar->width() - 1, systempanel->naturalHeight());
}

// Only the work area needs to be told; the menu is left as it was.
void ThelpPage2::reenter() {
    systempage->reenter();
}

} // namespace qv
