/*
 * Runs the layer properties editor: a name box, a refresh button and a strip of tabs whose pages
 * are built the first time a tab is chosen. The slot of a tab holds its page and the layer that
 * page was last given, so a page may lag behind the current layer until its tab is opened again.
 * setlayer takes the layer, hands it to the pages already built, enables the tabs that suit it and
 * selects one; doClick then serves clicks from the tabs, buttons and the editor's own surface.
 * Page edits arrive at doChanged, which arms the refresh button instead of redrawing the map at
 * once, save for a few cases. Pages keep raw layer pointers, so layerFreed destroys those that
 * hold a layer about to go.
 */
#include "project/TlayerEdit.h"

#include "controls/TQVbutton.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/Ttabs.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "project/TclickPage.h"
#include "project/TdataLinkPage.h"
#include "project/TdataTablePage.h"
#include "project/TeditMaskPage.h"
#include "project/TfilesPage.h"
#include "project/TlabelPage2.h"
#include "project/Tlayer.h"
#include "project/TlayerItem.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/ToptionsPage.h"
#include "project/TpredefinedPage.h"
#include "project/Tproject.h"
#include "project/TstylePage2.h"
#include "ukdata/TprojectionBase.h"
#include "view/TbackUpLive.h"
#include "view/TmetaClip.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

using namespace plat::ui;

namespace {

constexpr TColor kDialogColour = 0xF0F0F0;

// Scales a length through the os object, or just rounds it when there is no such object yet, so
// layout code can call this at any time.
int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}
// The tabs in strip order: caption and id.
struct TabDef {
    // Looked up through word("layers", ...) before it is shown, so changing the text here also
    // changes the key of its translation.
    const char* caption;
    int32_t id;
};
// Both entries captioned "Options" can stand here because enableTabs never enables the two
// together: one needs a live layer, the other needs a layer that is not live.
constexpr TabDef kTabs[] = {
    {"Styles", TlayerEdit::kStyles},
    {"Labels", TlayerEdit::kLabels},
    {"Visibility", TlayerEdit::kVisibility},
    {"Features", TlayerEdit::kFeatures},
    {"Site mask", TlayerEdit::kSiteMask},
    {"Attributes", TlayerEdit::kAttributes},
    {"External data link", TlayerEdit::kLink},
    {"Click options", TlayerEdit::kClick},
    {"Files", TlayerEdit::kFiles},
    {"Report", TlayerEdit::kReport},
    {"Options", TlayerEdit::kDatasetOptions},
    {"Options", TlayerEdit::kLiveOptions},
};

// The codes are compared with Tlayer::predefined; a code not listed leaves the dataset options tab
// disabled.
bool isDatasetWithOptions(int32_t code) {
    for (int32_t c : {10, 11, 13, 16, 17, 20, 21, 24})
        if (c == code)
            return true;
    return false;
}

// One list for the whole program, filled with the built-in makers on first use and indexed by tab
// id. Slot 0 is unused since ids start at 1. Visibility, Features and Report get no maker here, so
// their entries stay empty until plugPage fills them.
std::array<TlayerEditPageMaker, TlayerEdit::kMaxTab + 1>& makers() {
    static std::array<TlayerEditPageMaker, TlayerEdit::kMaxTab + 1> list = [] {
        std::array<TlayerEditPageMaker, TlayerEdit::kMaxTab + 1> m{};
        m[TlayerEdit::kStyles] = [](TlayerEdit& e) {
            // The functions returned with the page capture this raw pointer, so they must not
            // outlive the page; freePage clears the slot that holds them in the same step as it
            // deletes the page.
            auto* p = new TstylePage2(&e);
            p->onChange = {&e, &TlayerEdit::doChanged};
            p->onStyleSetChange = {&e, &TlayerEdit::doStylesetChanged};
            p->onStyleSetEdit = {&e, &TlayerEdit::doStylesetEdit};
            // The last member runs when the tab is chosen again for the same layer. Here it gives
            // the page its own layer once more, which makes it read the layer afresh.
            return TlayerEditPage{p, [p](Tlayer* l) { p->setLayer(l); },
                                  [p] { p->setLayer(p->flayer); }};
        };
        m[TlayerEdit::kLabels] = [](TlayerEdit& e) {
            auto* p = new TlabelPage2(&e);
            p->onChange = {&e, &TlayerEdit::doChanged};
            return TlayerEditPage{p,
                                  [p](Tlayer* l) {
                                      // Grid-reference labels only on the national grid.
                                      p->isUK = !projection || projection->projType() == 0;
                                      p->setLayer(l);
                                  },
                                  [p] { p->reenter(); }};
        };
        m[TlayerEdit::kFiles] = [](TlayerEdit& e) {
            auto* p = new TfilesPage(&e);
            p->onChange = {&e, &TlayerEdit::doChanged};
            return TlayerEditPage{p, [p](Tlayer* l) { p->setLayer(l); },
                                  [p] { p->setLayer(p->flayer); }};
        };
        m[TlayerEdit::kClick] = [](TlayerEdit& e) {
            auto* p = new TclickPage(&e);
            p->onChange = {&e, &TlayerEdit::doChanged};
            // The empty last member means that choosing this tab again for the same layer leaves
            // the page as it stands; doClick tests for it before calling.
            return TlayerEditPage{p, [p](Tlayer* l) { p->setLayer(l); }, {}};
        };
        m[TlayerEdit::kAttributes] = [](TlayerEdit& e) {
            auto* p = new TdataTablePage(&e);
            p->onChange = {&e, &TlayerEdit::doChanged};
            return TlayerEditPage{p, [p](Tlayer* l) { p->setLayer(l); }, {}};
        };
        m[TlayerEdit::kLink] = [](TlayerEdit& e) {
            auto* p = new TdataLinkPage(&e);
            return TlayerEditPage{p, [p](Tlayer* l) { p->setLayer(l); }, {}};
        };
        m[TlayerEdit::kDatasetOptions] = [](TlayerEdit& e) {
            auto* p = new r_layers::TpredefinedPage(&e);
            p->onChange = {&e, &TlayerEdit::doChanged};
            return TlayerEditPage{p, [p](Tlayer* l) { p->setlayer(l); }, [p] { p->reenter(); }};
        };
        m[TlayerEdit::kLiveOptions] = [](TlayerEdit& e) {
            auto* p = new ToptionsPage(&e);
            p->onChanged = {&e, &TlayerEdit::doChanged};
            return TlayerEditPage{p, [p](Tlayer* l) { p->setlayer(l); }, [p] { p->reenter(); }};
        };
        m[TlayerEdit::kSiteMask] = [](TlayerEdit& e) {
            auto* p = new TeditMaskPage(&e);
            p->onChanged = {&e, &TlayerEdit::doChanged};
            p->onClipLive = {&e, &TlayerEdit::doClipped};
            return TlayerEditPage{p,
                                  [p](Tlayer* l) {
                                      // Read each time a layer is given, not once at creation,
                                      // because the project may have changed since the page was
                                      // made; it is set before setlayer so the page has it while
                                      // loading.
                                      p->bul = project ? project->bul : nullptr;
                                      p->setlayer(l);
                                  },
                                  [p] { p->reenter(); }};
        };
        return m;
    }();
    return list;
}

} // namespace

// Replaces the maker of a tab for every editor. Pages already built stay as they are, because
// makePage returns early for a filled slot. An id outside 1 to kMaxTab is ignored.
void TlayerEdit::plugPage(int32_t tabId, TlayerEditPageMaker maker) {
    if (tabId >= 1 && tabId <= kMaxTab)
        makers()[static_cast<size_t>(tabId)] = std::move(maker);
}

// Returns a copy of the maker; it is empty for an id out of range and for a tab with nothing
// plugged in, so test it before calling.
TlayerEditPageMaker TlayerEdit::pluggedPage(int32_t tabId) {
    if (tabId >= 1 && tabId <= kMaxTab)
        return makers()[static_cast<size_t>(tabId)];
    return {};
}

TlayerEdit::TlayerEdit(TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = kDialogColour;
    nameedit = new Tedit(this);
    nameedit->setParent(this);
    nameedit->onChange = {this, &TlayerEdit::doClick};
    refreshBut = new Tbutton(this);
    refreshBut->setParent(this);
    refreshBut->setCaption(word("general", "Refresh map"));
    refreshBut->onClick = {this, &TlayerEdit::doClick};
    refreshBut->setEnabled(false);
    tabs = new Ttabs(this);
    tabs->setParent(this);
    int32_t natural = 0;
    for (const TabDef& d : kTabs) {
        const std::string caption = word("layers", d.caption);
        tabs->add(caption, d.id);
        // An estimate of the strip's width from the caption's byte count, not a measured text
        // width. Unscaled, "Styles" takes 6 * 6 + 14 = 50. The sum becomes the editor's minimum
        // width.
        natural += static_cast<int32_t>(caption.size()) * gp(6) + gp(14);
    }
    tabs->onTab = {this, &TlayerEdit::doClick};
    lastTab = tab(kStyles);
    minwidth = natural + gp(8);
    minheight = gp(350);
    onClick = {this, &TlayerEdit::doClick};
    // Connected before the setBounds below, so that the first sizing can already lay out the
    // children.
    onResize = {this, &TlayerEdit::doResize};
    setBounds(0, 0, minwidth, minheight);
    // Calls the base version on purpose: this class's own setVisible would also mark the editor as
    // hidden and look for attribute edits to write.
    TQVcontrol::setVisible(false);
    // The callback captures this editor, so the destructor has to remove the watch under the same
    // key.
    Tlayer::watchFree(this, [this](Tlayer* layer) { layerFreed(layer); });
}

// The row notification and the free watch are dropped before the pages go, so neither can call
// back into a half-destroyed editor. The pages are freed here, while the tabs that freePage
// detaches them from still exist.
TlayerEdit::~TlayerEdit() {
    setLayerItem(nullptr);
    Tlayer::unwatchFree(this);
    for (int32_t id = 1; id <= kMaxTab; ++id)
        freePage(id);
}

Ttab* TlayerEdit::tab(int32_t tabId) const {
    return tabs ? tabs->getIDtab(tabId) : nullptr;
}

// Null for an id out of range and for a page not built yet. Callers pass the result straight to
// dynamic_cast or compare it with a sender, so a null must be expected there.
TWinControl* TlayerEdit::page(int32_t tabId) const {
    if (tabId < 1 || tabId > kMaxTab)
        return nullptr;
    return slots_[static_cast<size_t>(tabId)].page.control;
}

// Decided by the object's class, not by the layer's fIsLive flag; false when there is no layer.
bool TlayerEdit::showsLive() const {
    return dynamic_cast<const Tlivelayer*>(flayer) != nullptr;
}

// Keeps the link to the layer list row without owning it. Registering for the row's free
// notification lets notification() clear the pointer when the row is destroyed; the early return
// avoids registering twice for one row.
void TlayerEdit::setLayerItem(TlayerItem* row) {
    if (row == layerItem)
        return;
    if (layerItem)
        removeFreeNotification(layerItem);
    layerItem = row;
    if (row)
        freeNotification(row);
}

void TlayerEdit::notification(TComponent* component, TOperation operation) {
    TQVcontrol::notification(component, operation);
    if (operation == TOperation::opRemove && component && component == layerItem)
        layerItem = nullptr;
}

// Hiding has side effects that showing has not: it sets isHidden and writes back pending attribute
// edits. If the Attributes tab was never opened there is no page and nothing to write.
void TlayerEdit::setVisible(bool value) {
    TQVcontrol::setVisible(value);
    if (value)
        return;
    isHidden = true;
    // Closing the editor writes the attribute edits of its layer's file.
    if (auto* attributes = dynamic_cast<TdataTablePage*>(page(kAttributes)))
        (void)attributes->writeBack();
}

void TlayerEdit::makePage(int32_t tabId) {
    Slot& s = slots_[static_cast<size_t>(tabId)];
    if (s.page.control)
        return;
    // Every tab has its page plugged in (the map page plugs the ones made above this layer); a
    // tab without one shows nothing.
    const TlayerEditPageMaker& maker = makers()[static_cast<size_t>(tabId)];
    if (!maker)
        return;
    s.page = maker(*this);
    // No layer has been given yet; doClick calls givePage right after a page is made.
    s.layer = nullptr;
    if (Ttab* t = tab(tabId))
        t->setPage(s.page.control);
}

// Detaches the page from its tab and empties the slot before deleting, so that code running during
// the deletion finds neither a tab nor a slot pointing at the dying page. Does nothing for a page
// not built.
void TlayerEdit::freePage(int32_t tabId) {
    Slot& s = slots_[static_cast<size_t>(tabId)];
    TWinControl* c = s.page.control;
    if (!c)
        return;
    if (Ttab* t = tab(tabId); t && t->fpage == c)
        t->setPage(nullptr);
    s = {};
    delete c;
}

// Hands a layer to a page that exists and records it in the slot; a page not built yet is skipped
// and gets the layer when its tab is opened. The recorded layer is what doClick and layerFreed
// compare against, so pages should get their layers through here.
void TlayerEdit::givePage(int32_t tabId, Tlayer* layer) {
    Slot& s = slots_[static_cast<size_t>(tabId)];
    if (!s.page.control)
        return;
    s.layer = layer;
    if (s.page.setLayer)
        s.page.setLayer(layer);
    if (tabId == kStyles)
        if (auto* p = dynamic_cast<TstylePage2*>(s.page.control)) {
            // The palette follows the live layer's style choice only.
            if (showsLive())
                p->onStyleChoice = {this, &TlayerEdit::doStyleChoice};
            else
                p->onStyleChoice = {};
        }
}

// Called through the free watch for any layer, shown or not. For the current layer every page goes
// and the editor closes; for another one, just the pages that still hold it go, which happens when
// a tab was not reopened after the editor moved on.
void TlayerEdit::layerFreed(Tlayer* layer) {
    if (!layer)
        return;
    if (layer == flayer) {
        for (int32_t id = 1; id <= kMaxTab; ++id)
            freePage(id);
        // Cleared before hiding, so nothing reached from setVisible sees the freed layer. The
        // attributes page is already gone by then, so hiding has no edits to write back.
        flayer = nullptr;
        setLayerItem(nullptr);
        if (visible())
            setVisible(false);
        return;
    }
    for (int32_t id = 1; id <= kMaxTab; ++id)
        if (slots_[static_cast<size_t>(id)].layer == layer)
            freePage(id);
}

int32_t TlayerEdit::tabHeight(int32_t tabId) const {
    switch (tabId) {
    case kClick:
        return gp(400);
    case kVisibility:
        return gp(340);
    default:
        return minheight;
    }
}

// The attribute table fills the host down to a small margin, never below the minimum size; other
// tabs have the minimum width and a height of their own. With a host 1000 wide and the editor at
// left 10, the table's editor is 1000 - 10 - 8 = 982 wide.
void TlayerEdit::sizeFor(int32_t tabId) {
    if (tabId == kAttributes) {
        if (const TWinControl* host = parent()) {
            setBounds(left(), top(), std::max(host->width() - left() - 8, minwidth),
                      std::max(host->height() - top() - 20, minheight));
            return;
        }
    }
    setBounds(left(), top(), minwidth, tabHeight(tabId));
}

// Needs a current layer, as it dereferences flayer unchecked. A tab missing from the strip is
// skipped.
void TlayerEdit::enableTabs() {
    const bool live = showsLive();
    const Tlayer& l = *flayer;
    const bool vector = live || Tlayer::isVectorType(l.ftype);
    // The attribute, link and click pages work on a single file, so a folder layer with several
    // files, or an empty layer, has these tabs disabled.
    const bool one = live || l.getcount() == 1;
    auto set = [this](int32_t id, bool on) {
        if (Ttab* t = tab(id))
            t->enabled = on;
    };
    set(kStyles, vector);
    set(kLabels, vector);
    set(kVisibility, !live);
    // Shown on the strip, greyed: it never opens a page.
    if (Ttab* t = tab(kFeatures)) {
        t->enabled = true;
        t->grayed = true;
    }
    set(kSiteMask, live);
    set(kAttributes, vector && one);
    set(kLink, (live || l.ftype == 1) && one);
    set(kClick, vector && one && !live);
    const bool files = !live && l.predefined == 0;
    set(kFiles, files);
    set(kReport, live);
    set(kDatasetOptions, !live && isDatasetWithOptions(l.predefined));
    set(kLiveOptions, live);
    const int32_t fi = tabs->IndexOfID(kFiles);
    const std::string filesWord = word("layers", "Files");
    if (files) {
        // The tab is named after the file type: an extension "dxf" gives "DXF Files". The wildcard
        // "*" counts as no extension and leaves plain "Files".
        std::string ext = Tos::getEXT(l.ftype);
        if (ext == "*")
            ext.clear();
        ext = plat::asciiUpper(ext);
        tabs->setname(fi, ext.empty() ? filesWord : ext + " " + filesWord);
    } else {
        tabs->setname(fi, filesWord);
    }
}

// Accepts null, which clears the name box and leaves the tabs as they were. Giving the current
// layer again returns at once; reenter() is the way to refresh its page.
void TlayerEdit::setlayer(Tlayer* value) {
    if (value && value == flayer)
        return;
    refreshBut->setEnabled(false);
    // Set before the name box is filled: if filling it fires onChange, doClick writes the text to
    // flayer, and with the old pointer the new layer's name would land on the old layer.
    flayer = value;
    // Read before any tab is selected, since doClick overwrites lastTab; this is how the chosen
    // tab carries over from one layer to the next.
    const int32_t remembered = lastTab ? lastTab->id : kStyles;
    isUK = project && project->projectionCode == 0;
    nameedit->settext(value ? value->name : std::string());
    if (!value) {
        invalidate();
        return;
    }
    // A layer marked as not valid offers just its file list, and none of the other pages is given
    // the layer.
    if (!value->valid) {
        for (auto& t : tabs->list)
            t->enabled = t->id == kFiles;
        tabs->setname(tabs->IndexOfID(kFiles), word("layers", "Files"));
        selectTab(tab(kFiles));
        setBounds(left(), top(), minwidth, minheight);
        invalidate();
        return;
    }
    givePage(kVisibility, value);
    if (value->fileClass == 1 || showsLive()) {
        for (int32_t id : {kStyles, kLabels, kLink, kClick})
            givePage(id, value);
        // The attribute table is made again for this layer when next chosen.
        freePage(kAttributes);
    }
    givePage(kFiles, value);
    givePage(kDatasetOptions, value);
    if (showsLive())
        givePage(kReport, value);
    enableTabs();
    Ttab* chosen = tab(remembered);
    // The remembered tab may not suit the new layer. Going from the live layer's Report tab to an
    // image layer, Report is disabled and so is Styles, so Visibility is chosen; it is enabled for
    // every layer but the live one.
    if (!chosen || !chosen->enabled) {
        chosen = tab(kStyles);
        if (!chosen || !chosen->enabled)
            chosen = tab(kVisibility);
    }
    selectTab(chosen);
    tabs->setVisible(true);
    tabs->redraw();
    nameedit->setVisible(!showsLive());
    sizeFor(chosen->id);
    invalidate();
}

// Selects the current tab again, which lets its page refresh through doClick; without a layer or a
// last tab it does nothing.
void TlayerEdit::reenter() {
    if (lastTab && flayer)
        selectTab(lastTab);
}

void TlayerEdit::selectTab(Ttab* t) {
    if (t)
        tabs->setSel(t);
}

// Shared handler told apart by sender: a tab, the editor's own surface, the name box or the
// refresh button. It is also called directly with refreshBut to force a redraw.
void TlayerEdit::doClick(plat::TObject* sender) {
    if (auto* t = dynamic_cast<Ttab*>(sender)) {
        const int32_t id = t->id;
        // Features is enabled on the strip but has no page, so choosing it keeps the size and the
        // last tab unchanged.
        if (id < 1 || id > kMaxTab || id == kFeatures)
            return;
        sizeFor(id);
        lastTab = t;
        Slot& s = slots_[static_cast<size_t>(id)];
        const bool made = s.page.control == nullptr;
        makePage(id);
        // A new page, or one last given another layer, gets the current layer; a page that already
        // holds it is merely told that it is shown again.
        if (flayer && (made || s.layer != flayer))
            givePage(id, flayer);
        else if (!made && s.page.reenter)
            s.page.reenter();
        if (t->fpage)
            t->fpage->setVisible(true);
        log("ttab end");
        return;
    }
    if (sender == this) {
        // A click on the editor's own surface closes it.
        if (onHide)
            onHide(this);
        else
            setVisible(false);
        if (layerItem) {
            layerItem->setsel(false);
            layerItem->invalidate();
        }
        // An enabled button means changes not yet drawn, so closing the editor redraws the map for
        // them.
        if (refreshBut->enabled())
            doClick(refreshBut);
        return;
    }
    if (sender == nameedit) {
        if (flayer) {
            flayer->name = nameedit->gettext();
            if (layerItem)
                layerItem->invalidate();
        }
        return;
    }
    if (sender == refreshBut) {
        // Disabled before the redraw, because its enabled state stands for changes still waiting
        // to be drawn.
        refreshBut->setEnabled(false);
        if (project)
            project->redraw();
    }
}

// A clip of the live layer shows at once; going through the button also clears any refresh still
// waiting.
void TlayerEdit::doClipped(plat::TObject*) {
    refreshBut->setEnabled(true);
    doClick(refreshBut);
}

void TlayerEdit::doChanged(plat::TObject* sender) {
    // The user redraws when ready, or on closing the editor; a change the live options page
    // reports from its spacing list (the grid) shows at once.
    refreshBut->setEnabled(true);
    // Null until the live options tab has been opened, hence the tests below.
    auto* options = dynamic_cast<ToptionsPage*>(page(kLiveOptions));
    if (options && sender && sender == options->stepBox)
        doClick(refreshBut);
    if (options && sender == options && options->livelayer && options->livelayer->showOverlaps &&
        onSizeOverlaps)
        onSizeOverlaps();
    // The sender is tested first because page() gives null for a page not built, and a null sender
    // would then match it.
    if (sender && sender == page(kSiteMask))
        zoomToMask();
    if (showsLive()) {
        // The live layer is saved through the project's delayed minor save; for another layer its
        // list row is repainted instead. Both paths end by marking the project as changed.
        if (project && project->bul)
            project->bul->DelayedMinorSave("attribute changed");
    } else if (layerItem) {
        layerItem->invalidate();
    }
    r_base::setChanged();
}

// Moves the view to a new site mask only while the map has nothing else to show: no layers in the
// project and an empty live layer. Otherwise the user's view is left alone.
void TlayerEdit::zoomToMask() {
    const auto* live = dynamic_cast<const Tlivelayer*>(flayer);
    if (!live || !onZoomTo || !project || !project->layers || project->layers->getcount() > 0 ||
        !live->empty())
        return;
    const TmetaClip* mask = live->metaclip.get();
    if (!mask || mask->fclipfile.empty() || !mask->fclipG || mask->fclipG->count() == 0)
        return;
    TgobArray& g = *mask->fclipG;
    g.updateBounds();
    // A mask without extent (or with none that reads as numbers) has nowhere to go.
    if (!std::isfinite(g.x1) || !std::isfinite(g.y1) || !std::isfinite(g.x2) ||
        !std::isfinite(g.y2) || (g.x2 <= g.x1 && g.y2 <= g.y1))
        return;
    onZoomTo(g.x1, g.y1, g.x2, g.y2);
}

void TlayerEdit::doStylesetChanged(plat::TObject*) {
    if (showsLive() && onLiveStylesetChanged)
        onLiveStylesetChanged(flayer);
}

// Closes the editor before the style set is opened, then tests flayer again because hiding may
// have run outside code.
void TlayerEdit::doStylesetEdit(plat::TObject*) {
    if (onHide)
        onHide(this);
    else
        setVisible(false);
    if (onStylesetEdit && flayer)
        onStylesetEdit(flayer);
}

// Connected by givePage just while the styles page shows the live layer, so no test for it is
// needed here.
void TlayerEdit::doStyleChoice(plat::TObject*) {
    if (onLiveStyleChoice)
        onLiveStyleChoice();
}

void TlayerEdit::doResize(plat::TObject*) {
    const int32_t w = width();
    const int32_t bw = gp(90);
    // The gp(24) kept free on the right holds the close mark drawn by paint. Unscaled at width
    // 600, the button runs from 486 to 576 and the mark from 584 to 592; the name box runs from
    // 150 to 476.
    refreshBut->setBounds(std::max(w - gp(24) - bw, 0), gp(4), bw, gp(20));
    const int32_t nx = gp(150);
    nameedit->setBounds(nx, gp(4), std::max(w - gp(24) - bw - gp(10) - nx, gp(20)), gp(20));
    tabs->setBounds(0, gp(28), std::max(w, 1), std::max(height() - gp(28), 1));
}

void TlayerEdit::paint() {
    // Chosen before the base class paints, as that call draws the background.
    colour = flayer ? 0xFFFFFF : kDialogColour;
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.handle()->setBkMode(plat::gfx::TRANSPARENT);
    // An empty brush makes the rectangle below a plain outline; a filled one would cover the
    // background just painted.
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.pen().setColor(plat::gfx::RGB(128, 128, 128));
    c.rectangle(0, 0, width(), height());
    // Centres the text in the row shared with the name box: unscaled, a text height of 14 gives 4
    // + (20 - 14) / 2 = 7.
    const int32_t ty = gp(4) + (gp(20) - c.textHeight("Ag")) / 2;
    if (showsLive()) {
        const std::string title = plat::asciiUpper(word("live", "Live layer properties"));
        c.font().setColor(plat::gfx::RGB(0, 0, 128));
        int32_t x = gp(8);
        for (char ch : title) {
            const std::string one(1, ch);
            c.textOut(x, ty, one);
            // Letters are drawn one at a time with a gap added after each, which gives the live
            // title its wide spacing.
            x += c.textWidth(one) + gp(8);
        }
    } else {
        const std::string title = plat::asciiUpper(word("layers", "Layer properties")) + ": ";
        c.font().setColor(plat::gfx::RGB(0, 0, 255));
        c.textOut(gp(8), ty, title);
        c.font().setColor(plat::gfx::RGB(0, 0, 0));
        c.textOut(gp(8) + c.textWidth(title), ty, word("layers", "Name"));
    }
    // The close mark.
    const int32_t cx = width() - gp(12);
    const int32_t cy = gp(12);
    const int32_t r = gp(4);
    c.pen().setColor(plat::gfx::RGB(0, 0, 0));
    c.pen().setWidth(2);
    c.moveTo(cx - r, cy - r);
    c.lineTo(cx + r, cy + r);
    c.moveTo(cx + r, cy - r);
    c.lineTo(cx - r, cy + r);
    // Restores the pen, so that a later outline is not drawn two wide.
    c.pen().setWidth(1);
}

} // namespace qv
