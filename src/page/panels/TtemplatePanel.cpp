/*
 * Runs the page designer's side panel: its menus, the page size fields and the tabs for the
 * selected box. setTp attaches a view and its events, and from then on setP binds whichever box is
 * current, or the page itself, which is the root item. The page gets the size fields and any other
 * box gets the tabs, which bindPages enables by box type. Apart from the panel page, a tab's page
 * is made when tabClicked first needs it, so code that binds pages must accept a missing one.
 * Zooming writes the view's scale and centre, then updates the scroll bars before it draws.
 */
#include "page/panels/TtemplatePanel.h"

#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/TsideBar.h"
#include "controls/Tsidemenu.h"
#include "controls/Ttabs.h"
#include "controls/TwaitCursor.h"
#include "controls/r_edit.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "page/TPrint.h"
#include "page/Tfurniture.h"
#include "page/Tpageitem.h"
#include "page/panels/TboxPage.h"
#include "page/panels/TfinishingPages.h"
#include "page/panels/TpanelPage.h"
#include "page/panels/TtemplatePage.h"
#include "page/panels/TtemplateView.h"
#include "page/panels/r_mapPages.h"
#include "page/panels/r_printPanels_p.h"
#include "page/r_Page.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "project/Tproject.h"
#include "project/Trecent.h"
#include "project/r_project.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace qv {

using plat::gfx::Canvas;
using print_panels::gp;

namespace {

std::string w(const std::string& group, const std::string& term) {
    return word(group, term);
}

// Used for the size fields and the coordinates in the status text; it still gives a number when os
// is null.
std::string oneDecimal(double v) {
    return os ? os->DoubleToStr(1, v) : Tos::DoubleToStrUK(1, v);
}

// The box types "Add new box" and "Change the type" offer, with their names and help suffixes.
struct TboxKind {
    int32_t type;
    const char* name;
    const char* help;
};
constexpr TboxKind addKinds[] = {
    {piNorth, "north point", "north"},
    {piScaleBar, "scale bar", "scale"},
    {piImage, "image", "image"},
    {piRichText, "text", "richtext"},
    {piWord, "document", "doc"},
    {piLegend, "legend", "legend"},
    {piMap, "map", "map"},
    {piPanel, "plain panel", "plain"},
};
constexpr TboxKind typeKinds[] = {
    {piPanel, "plain panel", "plain"},  {piNorth, "north point", "north"},
    {piScaleBar, "scale bar", "scale"}, {piImage, "image", "image"},
    {piRichText, "text", "richtext"},   {piWord, "document", "doc"},
    {piLegend, "legend", "legend"},     {piMap, "map", "map"},
};

// The name of a box type in the panel's heading.
std::string boxName(int32_t type) {
    // A type without a case gives an empty name, which leaves the heading as "current box: " with
    // nothing after it.
    switch (type) {
    case piPanel:
        return w("page", "plain panel");
    case piMap:
        return w("page", "map box");
    case piRichText:
    case piText:
        return w("page", "text");
    case piNorth:
        return w("page", "north point");
    case piScaleBar:
        return w("page", "scale bar");
    case piMetafile:
    case piImage:
        return w("page", "image");
    case piLegend:
        return w("page", "legend");
    case piWord:
        return w("page", "word document");
    default:
        return {};
    }
}

} // namespace

TtemplatePanel::TtemplatePanel(plat::ui::TComponent* aowner, bool asTemplateMode)
    : TQVcontrol(aowner), asTemplate(asTemplateMode), aspage(!asTemplateMode) {
    withBackground = true;
    colour = dlgColour;
    setBounds(0, 0, 300, gp(580));

    sidemenu = new Tsidemenu(this);
    sidemenu->setParent(this);
    sidemenu->onClick = {this, &TtemplatePanel::doClick};
    const std::string g = "page";
    // Both modes use the same ids for the commands they share; the captions differ, and editing
    // and saving the system default are offered in template mode alone.
    if (asTemplate) {
        Tsidemenuitem* n = sidemenu->add(w(g, "New template"), idNew);
        n->menu->add(w(g, "Page with default map collar"), 20);
        n->menu->add(w(g, "Page with default map box"), 21);
        n->menu->add(w(g, "Blank page"), 22);
        openSmi = sidemenu->add(w(g, "Open template file"), idOpen);
        openSmi->helpString = "page-design|open";
        sidemenu->add(w(g, "Save template"), idSave)->helpString = "page-design|savetemplate";
        sidemenu->add(w(g, "Save template as"), idSaveAs);
        sidemenu->add(w(g, "Edit system default template"), idEditDefault);
        sidemenu->add(w(g, "Save template as system default"), idSaveDefault);
    } else {
        Tsidemenuitem* n = sidemenu->add(w(g, "New page design"), idNew);
        n->menu->add(w(g, "Page with default map collar"), 20);
        n->menu->add(w(g, "Page with default map box"), 21);
        n->menu->add(w(g, "Blank page"), 22);
        openSmi = sidemenu->add(w(g, "Import template file"), idOpen);
        openSmi->helpString = "page-design|import";
        sidemenu->add(w(g, "Save project"), idSave)->helpString = "page-design|save";
        sidemenu->add(w(g, "Save as template"), idSaveAs);
    }
    zoomsmi = sidemenu->add(w(g, "Zoom"), idZoom);
    zoomsmi->helpString = "page-design|zoom";
    Tsidemenuitem* add = sidemenu->add(w(g, "Add new box"), idAdd);
    add->startOfGroup = true;
    // The entry ids are the box types themselves, and the template entry added after the loop has
    // id 1. Ending the group at the plain panel, the last of addKinds, sets that entry apart.
    for (const TboxKind& k : addKinds) {
        TmenuItem3* e = add->menu->add(w(g, k.name), k.type);
        e->hint = std::string("page-design|") + k.help;
        e->endOfGroup = k.type == piPanel;
    }
    add->menu->add(w(g, "template"), 1)->hint = "page-design|template";
    // What these three menus offer depends on the page and the current box, so doPopulate fills
    // them on demand instead of here.
    for (const auto& [id, caption] : {std::pair<int32_t, const char*>{idSelect, "Select box"},
                                      {idChangeType, "Change the type of the current box"},
                                      {idOrder, "Change the order of the current box"}}) {
        Tsidemenuitem* it = sidemenu->add(w(g, caption), id);
        it->onPopulate = {this, &TtemplatePanel::doPopulate};
    }
    // Passing over an entry of this menu marks the box in the view, which helps to tell boxes of
    // one type apart.
    sidemenu->find(idSelect)->onMenuOver = {this, &TtemplatePanel::doBoxmenu};
    sidemenu->add(w(g, "Delete the current box"), idDelete)->helpString = "page-design|delete";

    paperBox = new TcomboBox(this);
    paperBox->onClick = {this, &TtemplatePanel::doClick};
    // Both start disabled; setP enables them when the page's size is the custom paper, entry 0.
    for (Tedit** e : {&widedit, &heiedit}) {
        *e = new Tedit(this);
        (*e)->setParent(this);
        (*e)->delay = 1000;
        (*e)->setEnabled(false);
        (*e)->onChange = {this, &TtemplatePanel::doClick};
    }
    snapBox = new TcomboBox(this);
    snapBox->onClick = {this, &TtemplatePanel::doClick};

    tabs = new Ttabs(this);
    tabs->setParent(this);
    tabs->colour = dlgColour;
    tabs->backcolour = dlgColour;
    tabs->backcolour2 = dlgColour;
    const std::pair<Ttab**, const char*> named[] = {
        {&northT, "North point"}, {&scaleT, "Scale bar"}, {&imageT, "Image"}, {&docT, "Document"},
        {&mapT, "Map"},           {&collarT, "Collar"},   {&gridT, "Grid"},   {&edgeT, "Edge text"},
        {&textT, "Text"},         {&rtfT, "Text"},        {&legT, "Legend"},  {&arrowT, "Arrow"},
        {&panelT, "Panel"}};
    // Ids run on from tabNorth in the order of the table, so the table has to follow the order of
    // the tab constants. pageSlot and the help topics in tabClicked depend on the same numbering.
    int32_t id = tabNorth;
    for (const auto& [slot, caption] : named)
        *slot = tabs->add(w("print", caption), id++);
    // Made at once, unlike the other pages, because bindPages, doChangeSize, doEnter and doLeave
    // use it without a check.
    panelPage = new TpanelPage(this);
    panelPage->onChange = {this, &TtemplatePanel::doClick};
    panelT->setPage(panelPage);
    tabs->setVisible(false);
    tabs->onTab = {this, &TtemplatePanel::doClick};
    r_print::ensurePrint();
    onResize = {this, &TtemplatePanel::doResize};
    updatemenu();
    refreshFileList();
}

// The host clears the page's selection event: the view and its page may be gone by now.
TtemplatePanel::~TtemplatePanel() = default;

// Null until setTp has supplied a view, and again after setTp(nullptr), so callers test the
// result.
Tfurniture* TtemplatePanel::furniture() const {
    return tv ? tv->f : nullptr;
}

std::string TtemplatePanel::defaultTemplate() {
    return r_project::configFolder() + "default.template";
}

// ---- the menus

void TtemplatePanel::refreshFileList() {
    if (!openSmi)
        return;
    // Cleared first so that the method can be called again whenever the recent files change. With
    // no recent templates the submenu stays empty, without even the Browse entry.
    openSmi->menu->clear();
    const std::vector<std::string> files = r_File::obtainRecent().getGroup("template");
    if (files.empty())
        return;
    openSmi->menu->add(w("general", "Browse"), 1)->endOfGroup = true;
    // Every file shares id 2; the hint carries the file that tells them apart.
    for (const std::string& file : files)
        openSmi->menu->add(file, 2)->hint = file;
}

void TtemplatePanel::updatemenu() {
    Tfurniture* f = furniture();
    // The root is the page itself and cannot be deleted, reordered or changed in type, so it does
    // not count as a selected box.
    const bool boxSelected = f && fp && fp != f->root.get();
    // Rebuilt each time because the selected item entry comes and goes. Ids 1 and 2 are commands
    // and the others are percentages, as doZoom reads them, so 1% and 2% cannot be offered here.
    zoomsmi->menu->clear();
    zoomsmi->menu->add(w("general", "Zoom to extent"), 1);
    if (boxSelected)
        zoomsmi->menu->add(w("general", "Zoom to selected item"), 2);
    for (const int32_t p : {25, 50, 75, 100, 150, 200, 300, 400})
        zoomsmi->menu->add(std::to_string(p) + "%", p);
    if (Tsidemenuitem* save = sidemenu->find(idSave)) {
        // A template can be saved in place once it has a file name. In page mode the command stays
        // enabled, and its caption changes to "Save project as" for a project that has no file
        // name yet.
        if (asTemplate)
            save->setEnabled(!fname.empty());
        else
            save->setCaption(!fproject || !fproject->fname.empty() ? w("page", "Save project")
                                                                   : w("page", "Save project as"));
    }
    for (const int32_t id : {idDelete, idChangeType, idOrder})
        if (Tsidemenuitem* it = sidemenu->find(id))
            it->setEnabled(boxSelected);
}

void TtemplatePanel::doPopulate(plat::TObject* sender) {
    auto* item = dynamic_cast<Tsidemenuitem*>(sender);
    Tfurniture* f = furniture();
    if (!item || !f)
        return;
    TmenuItem3& m = *item->menu;
    m.clear();
    const std::string g = "page";
    if (item->id == idChangeType) {
        for (const TboxKind& k : typeKinds) {
            // The current type is left out, since changing to it would do nothing.
            if (fp && fp->ftype == k.type)
                continue;
            TmenuItem3* e = m.add(w(g, k.name), k.type);
            e->hint = std::string("page-design|") + k.help;
        }
        // Marked after the loop because the last type may be the one that was skipped.
        if (m.getcount() > 0)
            m.getMi(m.getcount() - 1)->endOfGroup = true;
    } else if (item->id == idSelect) {
        // Kept in menu order so that doBoxmenu can turn an entry's id back into its box: id n is
        // boxList[n - 1].
        boxList = f->root->subtree();
        int32_t n = 0;
        for (Tpageitem* b : boxList) {
            ++n;
            // The number is the place in the whole list, not a count per type: the third entry is
            // numbered 3 even if it is the first of its type.
            const std::string caption = b == f->root.get()
                                            ? w(g, "page")
                                            : r_Page::TypeName(b->ftype) + " " + std::to_string(n);
            m.add(caption, n);
        }
    } else if (item->id == idOrder) {
        // The page has no siblings to be ordered among, so its menu stays empty.
        if (!fp || fp == f->root.get() || !fp->parent)
            return;
        // Index 0 is the back and the last index the top. Of three boxes, the one at index 0 can
        // be brought up but not sent back.
        const int32_t i = fp->parent->indexOf(fp);
        const int32_t last = fp->parent->getCount() - 1;
        m.add(w(g, "Send to back"), 1)->enabled = i > 0;
        m.add(w(g, "Bring to top"), 2)->enabled = i < last;
        m.add(w(g, "Send back one"), 3)->enabled = i > 0;
        m.add(w(g, "Bring up one"), 4)->enabled = i < last;
    }
}

void TtemplatePanel::doBoxmenu(plat::TObject* sender) {
    if (!tv)
        return;
    Tpageitem* box = nullptr;
    // A sender that is not a menu entry, or has an id outside the list, leaves box null, and that
    // takes the mark off the view.
    if (auto* e = dynamic_cast<TmenuItem3*>(sender);
        e && e->id >= 1 && e->id <= static_cast<int32_t>(boxList.size()))
        box = boxList[static_cast<std::size_t>(e->id - 1)];
    // A box that left the page since the list was made is not shown.
    if (box && furniture()) {
        // The pointer is looked up in the current page and not followed, because its box may have
        // been deleted since the menu was filled.
        const std::vector<Tpageitem*> now = furniture()->root->subtree();
        if (std::find(now.begin(), now.end(), box) == now.end())
            box = nullptr;
    }
    // Repaints when the mark really changes, not for every movement over the same entry.
    if (tv->boxmenuItem != box) {
        tv->boxmenuItem = box;
        tv->invalidate();
    }
}

// ---- binding

void TtemplatePanel::setTp(TtemplatePage* host) {
    // A null host detaches the panel: tv becomes null too and the methods that need a view then
    // return early.
    tp = host;
    tv = host ? host->tv.get() : nullptr;
    if (!tv)
        return;
    tv->onCoord = {this, &TtemplatePanel::doCoord};
    tv->onChanged = {this, &TtemplatePanel::doChangeSize};
    tv->onForceArrow = {this, &TtemplatePanel::doForceTab};
    if (Tfurniture* f = furniture()) {
        f->onSelChange = {this, &TtemplatePanel::doClick};
        // A page without boxes offers nothing worth saving as a template; this is judged at the
        // moment of binding.
        if (Tsidemenuitem* it = sidemenu->find(idSaveAs))
            it->setEnabled(f->root->getCount() > 0);
    }
}

void TtemplatePanel::setP(Tpageitem* item) {
    setproc("setP");
    try {
        Tfurniture* f = furniture();
        // Caught below and logged; the box bound before stays in fp.
        if (!item)
            throw std::runtime_error("no box");
        // Set before the pages are bound and the menus rebuilt, since updatemenu and tabClicked
        // read it.
        fp = item;
        if (f && item == f->root.get()) {
            widedit->settext(oneDecimal(item->fwidth));
            heiedit->settext(oneDecimal(item->fheight));
            // Snap entries have hundredths of a millimetre as ids: a grid of 0.25 mm selects id
            // 25.
            snapBox->setselid(static_cast<int32_t>(std::nearbyint(f->snapGrid * 100)));
            TPrint& p = r_print::ensurePrint();
            // Entry 0 is the custom paper. Its size has to be stored before getPaper(0), and its
            // name is read after that call so that the list shows the new size.
            p.fpapers->customwidth = item->fwidth;
            p.fpapers->customHeight = item->fheight;
            p.fpapers->getPaper(0);
            // The list is empty until the first doResize has filled it, and then there is no entry
            // to rename.
            if (paperBox->items().count() > 0)
                paperBox->items().setString(0, p.fpapers->names[0]);
            const int32_t i = p.fpapers->indexfromsize(item->fwidth, item->fheight);
            paperBox->setselid(i);
            // A listed paper fixes the size, so typing is allowed for the custom entry alone.
            widedit->setEnabled(i == 0);
            heiedit->setEnabled(i == 0);
            paperBox->setVisible(true);
            widedit->setVisible(true);
            heiedit->setVisible(true);
            snapBox->setVisible(true);
            tabs->setVisible(false);
            // Skipped when the page is already selected, so a call that came from a selection
            // change does not select again.
            if (f->selected() != item)
                f->setsel(item);
        } else {
            paperBox->setVisible(false);
            widedit->setVisible(false);
            heiedit->setVisible(false);
            snapBox->setVisible(false);
            // Held on while the tabs are in between two boxes. Every way out has to clear it, so
            // the catch block does so as well.
            tabs->suppressProcessmessages = true;
            bindPages(*item);
            tabs->setVisible(true);
            tabs->redraw();
            tabs->suppressProcessmessages = false;
        }
        invalidate();
        updatemenu();
    } catch (const std::exception&) {
        tabs->suppressProcessmessages = false;
        log(item ? "failed to setP " + std::to_string(item->ftype) : "failed as fp=nil");
    }
    setproc("");
}

void TtemplatePanel::bindPages(Tpageitem& item) {
    // Every type of box has the panel page, so it is bound outside the table below.
    panelPage->setP(&item);
    struct Trow {
        // One row per box type: the tabs to enable beside "Panel", the ids of the pages to bind,
        // and the tab to bring forward. A null select leaves the current tab in place if it is
        // still enabled.
        int32_t type;
        std::vector<Ttab*> tabs;
        std::vector<int32_t> bound;
        Ttab* select;
    };
    const Trow rows[] = {
        {piPanel, {arrowT}, {tabArrow}, nullptr},
        {piMap, {mapT, collarT, gridT, edgeT}, {tabMap, tabGrid, tabCollar, tabEdge}, mapT},
        {piRichText, {rtfT, arrowT}, {tabRtf, tabArrow}, rtfT},
        {piNorth, {northT}, {tabNorth}, northT},
        {piScaleBar, {scaleT}, {tabScale}, scaleT},
        {piText, {textT, arrowT}, {tabText, tabArrow}, nullptr},
        {piLegend, {legT}, {tabLegend}, nullptr},
        {piImage, {imageT, rtfT, arrowT}, {tabImage, tabRtf, tabArrow}, nullptr},
        {piWord, {docT, arrowT}, {tabDoc, tabArrow}, nullptr},
    };
    // Stays null for a type without a row, which then gets the "Panel" tab alone.
    const Trow* row = nullptr;
    for (const Trow& r : rows)
        if (r.type == item.ftype)
            row = &r;
    // The box's tabs are enabled in one step, before the strip is redrawn: a strip that showed
    // its selected tab disabled for a moment would select "Panel" in its place, and binding the
    // same box again would lose the tab the person (or the add command) chose.
    for (auto& t : tabs->list)
        t->enabled = t.get() == panelT || (row && std::find(row->tabs.begin(), row->tabs.end(),
                                                            t.get()) != row->tabs.end());
    // A tab left selected from another kind of box gives way to "Panel".
    if (!tabs->selected() || !tabs->selected()->enabled)
        tabs->setSel(panelT);
    // This tab serves two purposes, so its name is set on every binding: the caption of an image,
    // or the text of other boxes.
    rtfT->dynaCaption.clear();
    tabs->setname(tabs->indexOf(rtfT), w("print", item.ftype == piImage ? "Caption" : "Text"));
    if (row) {
        // Pages not made yet are skipped; tabClicked binds them to fp when it makes them.
        for (const int32_t id : row->bound)
            if (TboxPage* page = pageOf(id))
                page->setP(&item);
        // Comes after the binding, so the tab brought forward already shows the new box.
        if (row->select)
            tabs->setSel(row->select);
    }
}

// Shares the switch in pageSlot and returns a copy of the pointer, which stays good after the next
// call.
TboxPage* TtemplatePanel::pageOf(int32_t tabId) const {
    return const_cast<TtemplatePanel*>(this)->pageSlot(tabId);
}

// Returns the member itself, not its value, so that tabClicked can store a newly made page through
// it.
TboxPage*& TtemplatePanel::pageSlot(int32_t tabId) {
    // Stands in for ids that have no assignable member. It is set anew on every such call, so a
    // page stored through it would be lost and the reference should not be kept.
    static TboxPage* none = nullptr;
    switch (tabId) {
    case tabNorth:
        return northPage;
    case tabScale:
        return scalePage;
    case tabImage:
        return imagePage;
    case tabDoc:
        return docPage;
    case tabMap:
        return mapPage;
    case tabCollar:
        return collarPage;
    case tabGrid:
        return gridPage;
    case tabEdge:
        return edgePage;
    case tabText:
        return textPage;
    case tabRtf:
        return rtfPage;
    case tabLegend:
        return legendPage;
    case tabArrow:
        return arrowPage;
    case tabPanel:
        none = panelPage;
        return none;
    default:
        none = nullptr;
        return none;
    }
}

std::vector<TboxPage*> TtemplatePanel::pages() const {
    std::vector<TboxPage*> all;
    // Relies on the tab ids being consecutive from tabNorth to tabPanel. Pages that have not been
    // made are left out.
    for (int32_t id = tabNorth; id <= tabPanel; ++id)
        if (TboxPage* p = pageOf(id))
            all.push_back(p);
    return all;
}

TboxPage* TtemplatePanel::makePage(int32_t tabId) {
    // tabPanel is excluded because the constructor has already made that page.
    if (tabId < tabNorth || tabId >= tabPanel)
        return nullptr;
    // Null means the tab is not one of the finishing pages, and the map and box pages are tried
    // next.
    if (TboxPage* made = makeFinishingPage(*this, tabId))
        return made;
    return makeMapBoxPage(this, tabId);
}

void TtemplatePanel::tabClicked(Ttab* tab) {
    log("setting help " + std::to_string(tab->id) + " " + tab->shownName());
    TsideBar* bar = si ? si->sidebar : nullptr;
    // Cleared first, so that a tab without a topic, such as "Arrow", does not keep showing the
    // previous tab's help.
    if (bar)
        bar->setHelp("");
    TboxPage*& slot = pageSlot(tab->id);
    if (!slot && tab->id != tabPanel) {
        // If no page could be made the slot stays null, and the next click tries again.
        slot = makePage(tab->id);
        if (slot) {
            // Bound before onChange is attached, so that filling the page's controls is not
            // reported as an edit.
            slot->setP(fp);
            slot->onChange = {this, &TtemplatePanel::doClick};
            tab->setPage(slot);
            slot->setVisible(true);
        }
    } else if (slot && (tab->id == tabMap || tab->id == tabGrid)) {
        // The map page is attached again and the grid page bound again on every click.
        slot->setP(fp);
        if (tab->id == tabMap)
            tab->setPage(slot);
    }
    // Also reached for a map page made just above, so a first visit and a return end the same way.
    if (slot && tab->id == tabMap)
        reenterMapPage(slot);
    // Indexed by tab id, so the order must match the tab constants. The empty entries are index 0,
    // which no tab uses, and the "Arrow" tab; "Panel" is handled separately below.
    static const char* const topics[] = {"",
                                         "page-design|north2",
                                         "page-design|scale2",
                                         "page-design|image2",
                                         "page-design|doc2",
                                         "page-design|map2",
                                         "page-design|collar",
                                         "page-design|grid",
                                         "page-design|edge",
                                         "page-design|text2",
                                         "page-design|richtext2",
                                         "page-design|legend2",
                                         ""};
    std::string topic;
    if (tab->id == tabPanel) {
        // Boxes that hold text, a legend or a document get the help topic that covers the margin
        // too.
        const bool withMargin = fp && (fp->ftype == piRichText || fp->ftype == piText ||
                                       fp->ftype == piLegend || fp->ftype == piWord);
        topic = withMargin ? "page-design|panelmargin" : "page-design|panel";
    } else if (tab->id >= tabNorth && tab->id < tabPanel) {
        topic = topics[tab->id];
    }
    if (bar && !topic.empty())
        bar->setHelp(topic);
    log(std::string("tab page assigned: ") + (tab->fpage ? "true" : "false"));
}

// ---- zooming

void TtemplatePanel::setZoomCaption() {
    // Reads fzoom, so the zoom methods set that first: 50 gives "Zoom: 50%".
    zoomsmi->setCaption(w("general", "Zoom") + ": " + std::to_string(fzoom) + "%");
}

void TtemplatePanel::zoomto(Tpageitem& item) {
    Tfurniture* f = furniture();
    if (!tv || !f)
        return;
    Tview& v = *tv->view;
    const int32_t pw = tv->width();
    const int32_t ph = tv->height();
    v.box = {0, 0, pw, ph};
    const bool page = &item == f->root.get();
    // A box gets 40 mm extra, 20 on each side when it is centred. The page gets none here and is
    // made smaller by the factor 1.2 below.
    const double extra = page ? 0 : 40;
    const double bw = (item.fwidth + extra) / 1000;
    const double bh = (item.fheight + extra) / 1000;
    // Nothing to fit in a view or box without an area.
    if (pw <= 0 || ph <= 0 || !(bw > 0) || !(bh > 0) || !std::isfinite(bw) || !std::isfinite(bh))
        return;
    // Metres per pixel, taking the direction that needs more, so the whole item fits. A box of 160
    // by 60 mm becomes 0.2 by 0.1 m; in a view of 400 by 400 pixels that is 0.0005.
    const double mpp = std::max(bh / ph, bw / pw);
    const double ppmm = os ? os->getppmm() : v.fppmm;
    // At 4 pixels per mm, 0.0005 m per pixel gives scale 2, so magnify is 0.5 and the zoom 50%.
    // For the page the scale would be 2.4, shown as 42%.
    v.setscale(ppmm * mpp * 1000 * (page ? 1.2 : 1.0));
    f->magnify = 1 / v.fscale;
    fzoom = static_cast<int32_t>(std::nearbyint(100 / v.fscale));
    const double left = page ? 0 : item.getx();
    // Page y grows upwards from the bottom edge, so gety is the box's top and its centre lies half
    // a height below. The page starts at x 0 with its top at its full height.
    const double top = page ? item.fheight : item.gety();
    v.centrex = (left + item.fwidth / 2) / 1000;
    v.centrey = (top - item.fheight / 2) / 1000;
    // Comes before the drawing because it may still move the centre, for example for a page that
    // fits the view.
    if (tp)
        tp->updatescroll();
    log(std::string("zoom to ") + (tv->supressredraw ? "true" : "false"));
    if (!tv->supressredraw)
        tv->drawFurniture(true);
    tv->invalidate();
    setZoomCaption();
}

void TtemplatePanel::doZoom(int32_t id) {
    Tfurniture* f = furniture();
    if (!tv || !f)
        return;
    Tview& v = *tv->view;
    // zoomto does all the work for a box, including drawing and the caption, so nothing below is
    // needed.
    if (id == 2) {
        if (fp)
            zoomto(*fp);
        return;
    }
    if (id == 1) {
        const double scale = v.fscale;
        zoomto(*f->root);
        if (v.fscale > 0 && v.fscale == scale)
            v.setscale(scale);
        // Keeps the old magnification when the view has no usable scale, instead of dividing by
        // zero.
        f->magnify = v.fscale > 0 ? 1 / v.fscale : f->magnify;
        if (v.fscale > 0)
            fzoom = static_cast<int32_t>(std::nearbyint(100 / v.fscale));
        // The page with 10 mm around it, in metres, as left, top, right and bottom: for 210 by 297
        // mm that is -0.01, 0.307, 0.22 and -0.01.
        v.extent =
            boxrec{-0.01, (f->root->fheight + 10) / 1000, (f->root->fwidth + 10) / 1000, -0.01};
    } else if (id > 0) {
        // Any other positive id is a percentage: 50 gives magnify 0.5 and scale 2. An id of 0 or
        // less changes nothing.
        f->magnify = id / 100.0;
        v.setscale(100.0 / id);
        fzoom = id;
    } else {
        return;
    }
    if (tp)
        tp->updatescroll();
    if (!tv->supressredraw)
        tv->drawFurniture(true);
    tv->invalidate();
    setZoomCaption();
    zoomsmi->invalidate();
}

// ---- view events

void TtemplatePanel::doCoord(plat::TObject* /*sender*/) {
    Tfurniture* f = furniture();
    if (!tv || !f || !onRStatus)
        return;
    const double x = tv->view->worldx;
    const double y = tv->view->worldy;
    const double pw = f->root->fwidth / 1000;
    const double ph = f->root->fheight / 1000;
    // The view's position is in metres from the page's lower left corner, so x 0.105 is written as
    // 105.0mm. Off the page the text is cleared, or the last position would stay on show.
    if (x >= 0 && x <= pw && y >= 0 && y <= ph)
        onRStatus(oneDecimal(x * 1000) + "mm, " + oneDecimal(y * 1000) + "mm");
    else
        onRStatus("");
}

void TtemplatePanel::doForceTab(plat::TObject* sender) {
    auto* box = dynamic_cast<Tpageitem*>(sender);
    // The box already bound keeps the tab that is open.
    if (!box || box == fp)
        return;
    // Binding enables the tabs for the box's type, so it has to come before the arrow tab is
    // selected.
    setP(box);
    tabs->setSel(arrowT);
}

void TtemplatePanel::doConvert(plat::TObject* sender) {
    // Binds even when this box is already current, unlike doForceTab: its type decides which tabs
    // it gets, and the type may have changed.
    if (auto* box = dynamic_cast<Tpageitem*>(sender))
        setP(box);
}

void TtemplatePanel::doChangeSize(plat::TObject* /*sender*/) {
    // Shows the new size or position of a box in the panel page. The page itself has no panel page
    // and is left out.
    if (fp && (!furniture() || fp != furniture()->root.get()))
        panelPage->setP(fp);
}

void TtemplatePanel::doEnter(plat::TObject* /*sender*/) {
    panelPage->doEnter(this);
}

void TtemplatePanel::doLeave(plat::TObject* /*sender*/) {
    Tfurniture* f = furniture();
    Tpageitem* sel = f ? f->selected() : nullptr;
    // The page itself has no panel page.
    panelPage->doLeave(f && sel != f->root.get() ? sel : nullptr);
}

// ---- layout and painting

void TtemplatePanel::doResize(plat::TObject* /*sender*/) {
    // Without a width there is nothing to lay out, and the lists are not filled yet either.
    if (width() <= 0)
        return;
    try {
        const int32_t wd = width();
        // The menu takes the height it needs and everything else is placed below it.
        const int32_t mh = sidemenu->naturalHeight();
        sidemenu->setBounds(0, 0, wd, mh);
        if (si)
            sidemenu->sidebar = si->sidebar;
        const int32_t t = gp(2) + mh + gp(14);
        // The tabs and the page size controls share the same area; setP shows one set and hides
        // the other.
        tabs->setBounds(0, t, wd, std::max(height() - t, 1));
        paperBox->setBounds(gp(4), t + gp(30), std::max(wd - gp(8), 1), gp(20));
        widedit->setBounds(wd - gp(60) - gp(80), t + gp(30) + gp(28), gp(60), gp(20));
        heiedit->setBounds(widedit->left(), widedit->top() + gp(24), gp(60), gp(20));
        snapBox->setBounds(widedit->left(), heiedit->top() + gp(24),
                           std::max(wd - gp(4) - widedit->left(), 1), gp(20));
        // Filled on the first layout and kept afterwards. Each id equals the paper's index, which
        // lets setP select by the result of indexfromsize.
        if (paperBox->items().count() == 0) {
            TwaitCursor hourglass;
            TPrint& p = r_print::ensurePrint();
            for (int32_t i = 0; i < p.fpapers->count(); ++i) {
                // Called before the name is read, as setP also does for entry 0.
                p.fpapers->getPaper(i);
                paperBox->add(p.fpapers->names[static_cast<std::size_t>(i)], i);
            }
            paperBox->setIndex(0);
        }
        if (snapBox->items().count() == 0) {
            // The ids are hundredths of a millimetre, with 0 for no grid; setP selects by the same
            // numbers.
            snapBox->add(w("style", "no snapping"), 0);
            const std::pair<const char*, int32_t> snaps[] = {
                {"0.25 mm", 25}, {"0.5 mm", 50},  {"1 mm", 100}, {"1.25 mm", 125},
                {"2 mm", 200},   {"2.5 mm", 250}, {"5 mm", 500}, {"10 mm", 1000}};
            for (const auto& [caption, id] : snaps)
                snapBox->add(caption, id);
            snapBox->setIndex(0);
        }
        if (os)
            os->delay(100, {this, &TtemplatePanel::doClick}, this);
    } catch (const std::exception&) {
        // A layout that fails leaves the panel as it was.
    }
}

void TtemplatePanel::paint() {
    TQVcontrol::paint();
    Canvas& c = canvas();
    Tfurniture* f = furniture();
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    c.font().setName(os ? os->fontname() : std::string("Arial"));
    c.font().setStyle(plat::gfx::fsBold);
    c.font().setSize(os ? os->fontsize(7) : 7);
    c.font().setColor(0xFF0000);
    // An unbound panel is painted like the page, so it shows the size captions too.
    const bool page = !f || !fp || fp == f->root.get();
    std::string heading = page ? w("page", "page size and orientation")
                               : w("page", "current box") + ": " + boxName(fp->ftype);
    // Taking each char as unsigned matters because toupper is undefined for negative values, which
    // letters outside ASCII can have.
    std::transform(heading.begin(), heading.end(), heading.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    TfontMan::fontSpace(c, 8);
    c.textOut(gp(4), tabs->top() - gp(12), heading);
    // Puts the letter spacing back to normal, or the captions below would be drawn spread out too.
    TfontMan::fontSpace(c, 0);
    // For a box the size controls are hidden, so their captions must not be drawn.
    if (!page)
        return;
    c.font().setStyle(plat::gfx::TFontStyles{0});
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setColor(0);
    const std::string above =
        asTemplate ? w("print", "Panel or page size") : w("print", "Page size");
    c.textOut(paperBox->left(), paperBox->top() - c.textHeight(above) - gp(2), above);
    const auto leftOf = [&c](const plat::ui::TControl& ctl, const std::string& text) {
        print_panels::captionLeftOf(c, ctl, text);
    };
    const auto rightOf = [&c](const plat::ui::TControl& ctl, const std::string& text) {
        print_panels::captionRightOf(c, ctl, text);
    };
    leftOf(*widedit, w("print", "width"));
    rightOf(*widedit, "mm");
    leftOf(*heiedit, w("print", "height"));
    rightOf(*heiedit, "mm");
    leftOf(*snapBox, w("print", "snap grid"));
}

// ---- helpers

std::string TtemplatePanel::pick(bool save, int32_t type, const std::string& group) {
    // The menu's last position, so that the file picker opens near the command that asked for it.
    const int32_t x = sidemenu->fx;
    const int32_t y = sidemenu->fy;
    // Takes the place of the picker entirely. Either way an empty result means that no file was
    // chosen, and callers must test for it.
    if (onPickFile)
        return onPickFile(save, type, group, x, y);
    Tpick picker;
    const bool ok = save ? picker.Save(x, y, type, group) : picker.Open(x, y, type, group);
    return ok ? picker.getFname() : std::string();
}

void TtemplatePanel::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

void TtemplatePanel::status(const std::string& text) {
    // Without si the text is simply dropped.
    if (si)
        si->setStatus(text);
}

} // namespace qv
