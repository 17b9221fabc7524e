/*
 * Works out which data providers the project's layers call for and shows them in a wrapped strip,
 * and drives the map page's side bar. Item events arrive first as a need for a panel, which is
 * made once and kept in a slot chosen by item code, then as open and close. Project changes go
 * through doProjectChanged, where a null sender means the file name or status changed and any
 * other sender means the contents did. Selection traffic passes through doSelectBut and
 * doManualSelect, which keep the selection page, the select tool and the snapper's selG in step.
 * Because the panels, drawing manager and delegates may be unset, they are tested before use.
 */
#include "shell/TsidePanel.h"

#include "controls/TwordWrapLite.h"
#include "controls/r_edit.h"
#include "controls/r_sidePanel_p.h"
#include "drawman/TdrawMan.h"
#include "formats/TwriteSHP.h"
#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "navigation/TactionPage.h"
#include "navigation/TselPage2.h"
#include "objects/TgobArray.h"
#include "platform/base/Messages.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/Clock.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/TlayerPanel.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "project/Trecent.h"
#include "shell/TlivelayerPanel.h"
#include "ukdata/TpredefinedOptions.h"
#include "view/TselectOps.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"
#include "web/TtileGrid.h"

#include <algorithm>
#include <array>

namespace qv {

using sidepanel::gp;
using sidepanel::setFont;

namespace {

// The cursor shows the hourglass while it lives and is reset however the scope ends.
using Hourglass = sidepanel::WaitCursor;

} // namespace

// ==== Tnotice ====

Tnotice::Tnotice(plat::ui::TComponent* aowner)
    : TQVcontrol(aowner), ww(std::make_unique<TwordWrapLite>()) {
    // The wrapper is given no canvas when it lays out or draws, so it keeps a pointer to this
    // control's own.
    ww->canvas = &canvas();
}

// Defined here because the header only forward-declares TwordWrapLite, and unique_ptr needs the
// complete type to delete it.
Tnotice::~Tnotice() = default;

// The separator goes in front of each name but the first: with three names, index 1 gets ", " and
// index 2, where i + 1 equals 3, gets " and ". An empty list gives an empty string.
std::string Tnotice::joinProviders(const std::vector<std::string>& names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += i + 1 == names.size() ? " and " : ", ";
        out += names[i];
    }
    return out;
}

namespace {

// The layer's tile service is the national mapping agency's (its address is the agency's API).
bool agencyService(const Tlayer& l) {
    if (!l.preDefinedOptions)
        return false;
    const std::string api = r_tiles::apiAddress();
    const std::string& url = l.preDefinedOptions->url;
    // The test is for a prefix. Without the check for an empty address it would succeed for every
    // url, because comparing zero characters finds no difference.
    return !api.empty() && url.compare(0, api.size(), api) == 0;
}

} // namespace

// Turns the layers into flags, the flags into names and the names into the caption. A null layer
// list counts as no providers.
bool Tnotice::refresh(Tlayers* layers) {
    // An empty caption counts as height 0, so the first text to appear registers as a height
    // change even if the control already had that height.
    const int32_t before = fcaption.empty() ? 0 : height();
    fUseArc = fUseWms = fUseOs = fUseLr = fUseFC = fUseNi = fUseOSM = false;
    list.clear();
    if (layers) {
        // Cleared before the loop and set again only by a layer with predefined 30, so it follows
        // the removal of the last such layer.
        layers->usingArcGIS = false;
        for (int32_t i = 0; i < layers->getcount(); ++i) {
            const Tlayer* l = layers->getLayer(i);
            if (!l)
                continue;
            // Layers without a predefined number are judged by type, and only two cases name a
            // provider: type 166, and type 211 when its first item's file name contains
            // "Zoomstack". The item count is tested before item 0 is read.
            if (l->predefined < 1) {
                if (l->ftype == 166)
                    fUseWms = true;
                else if (l->ftype == 211 && l->getcount() > 0 &&
                         l->getItem(0)->fname.find("Zoomstack") != std::string::npos)
                    fUseOs = true;
                continue;
            }
            switch (l->predefined) {
            case 20:
                fUseLr = true;
                break;
            case 21:
            case 22:
                fUseFC = true;
                break;
            case 23:
            case 24:
                fUseNi = true;
                break;
            case 30:
                fUseArc = true;
                layers->usingArcGIS = true;
                break;
            case 31:
            case 32:
                fUseOSM = true;
                break;
            case 33:
                // A tile service of the user's list: the agency's notice only for the agency's
                // own service.
                if (agencyService(*l))
                    fUseOs = true;
                else
                    fUseWms = true;
                break;
            default:
                // Any positive number without a case of its own is credited to Ordnance Survey, so
                // a new predefined layer from another provider needs its own case above.
                fUseOs = true;
            }
        }
    }
    // This table fixes the order of the names whatever the layer order, and the flags keep each
    // provider to one mention. Two layers numbered 31 and one numbered 20 give "the Land Registry
    // and OpenStreetMap".
    const std::array<std::pair<bool, const char*>, 7> order = {{
        {fUseArc, "ArcGIS online"},
        {fUseWms, "web mapping services"},
        {fUseOs, "Ordnance Survey"},
        {fUseLr, "the Land Registry"},
        {fUseFC, "the Forestry Commission"},
        {fUseNi, "Ordnance Survey Northern Ireland"},
        {fUseOSM, "OpenStreetMap"},
    }};
    for (const auto& [used, provider] : order)
        if (used)
            list.emplace_back(provider);
    fActive = !list.empty();
    if (fActive) {
        fcaption = "This project uses data from " + joinProviders(list) +
                   ". It is your responsibility to ensure that " +
                   "the data providers copyright requirements are met.";
        // getHeight wraps fcaption, so the new caption has to be in place before this call.
        setHeight(getHeight());
    }
    const int32_t after = fcaption.empty() ? 0 : height();
    heightChanged = after != before;
    invalidate();
    return fActive;
}

// Prepares the wrapper for a strip of width w. The font is set before the text because the
// wrapping depends on the character widths.
void Tnotice::layout(int32_t w) {
    plat::gfx::Canvas& c = canvas();
    setFont(c, sidepanel::uiFont(), sidepanel::uiSize(), 0, 0xFFFFFF);
    ww->fontColour = 0xFFFFFF;
    // Leaves gp(6) at each side, and never goes below 1, so a strip narrower than its margins
    // still gives the wrapper a positive width.
    ww->fwidth = std::max(w - 2 * gp(6), 1);
    ww->setvalue(fcaption);
}

int32_t Tnotice::getHeight() {
    layout(width());
    // Of the gp(10) added, gp(4) is the space above the text where paint starts drawing; the rest
    // lies below it.
    return ww->fheight + gp(10);
}

void Tnotice::paint() {
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(0x000080); // RGB(128, 0, 0)
    c.fillRect(clientRect());
    if (fcaption.empty())
        return;
    // Wrapped again for the width at the time of painting, since the control may have been resized
    // after refresh.
    layout(width());
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    ww->draw(gp(6), gp(4));
}

// ==== TsidePanel ====

TsidePanel::TsidePanel(plat::ui::TComponent* aowner, Tproject* aproject)
    : TsideBar(aowner), fproject(aproject) {
    // Each item copies the bar's panel request as it is added.
    onNeedPanel = {this, &TsidePanel::doNeedpanel};
    onOpen = {this, &TsidePanel::doOpen};
    onClose = {this, &TsidePanel::doCloseItem};
    onPaint2 = {this, &TsidePanel::doPaint2};
    const std::string g = "general";
    add(word(g, "Project"), 1);
    add(word(g, "Live layer"), 3);
    TsideItem* layersItem = add(word(g, "Passive layers"), 4);
    add(word(g, "Styles"), 7);
    if (fproject && fproject->layers && fproject->layers->getcount() > 0) {
        const int32_t n = fproject->layers->getcount();
        layersItem->setSubCaption(n == 1 ? "1 " + word(g, "layer")
                                         : std::to_string(n) + " " + word(g, "layers"));
    }
    if (os) {
        const std::string banner = os->fappdir + "banner.jpg";
        if (os->FileExists(banner))
            setBanner(banner);
    }
    // A default badge, so a finished command has something to call until the owner puts its own
    // function here.
    onDone = [] { r_edit::done(); };
}

// The events point at methods of this object. They are emptied before the base class is destroyed,
// so nothing raised during that teardown can reach a side panel that is already gone.
TsidePanel::~TsidePanel() {
    onNeedPanel = {};
    onOpen = {};
    onClose = {};
    onPaint2 = {};
}

// Returns the slot itself by reference, so makePanel can fill it. Every code other than 1, 3 and 4
// shares the styles slot, so a further item with a panel needs a case here.
plat::ui::TControl*& TsidePanel::panelOf(int32_t code) {
    switch (code) {
    case 1:
        return projectPanel;
    case 3:
        return livelayerPanel;
    case 4:
        return layerPanel;
    default:
        return setPanel;
    }
}

// Makes an item's panel at most once: a filled slot ends the call. If the maker returns null the
// slot stays empty, and the next request tries again.
void TsidePanel::makePanel(TsideItem* item) {
    if (!item || !onMakePanel)
        return;
    plat::ui::TControl*& slot = panelOf(item->code);
    if (slot)
        return;
    slot = onMakePanel(item->code, item);
    if (!slot)
        return;
    switch (item->code) {
    case 1:
        // The Project item takes the panel's own height as both its default and its maximum.
        item->defaultHeight = slot->height();
        item->maxheight = slot->height();
        break;
    case 3:
    case 7:
        item->defaultHeight = 1000;
        break;
    default:
        break;
    }
    item->setPanel(slot);
}

void TsidePanel::doNeedpanel(plat::TObject* sender) {
    auto* item = dynamic_cast<TsideItem*>(sender);
    if (!item)
        return;
    // The layers panel works with the project panel: opening it first makes both.
    if (item->code == 4 && !projectPanel)
        makePanel(find(1));
    // Does nothing when the panel exists already, so repeated requests are harmless.
    makePanel(item);
}

void TsidePanel::doOpen(plat::TObject* sender) {
    auto* item = dynamic_cast<TsideItem*>(sender);
    if (!item)
        return;
    if (onHideEditors)
        onHideEditors();
    // A panel that is not a TQVcontrol, or was never made, gives null from the cast and is
    // skipped.
    if (auto* panel = dynamic_cast<TQVcontrol*>(panelOf(item->code)))
        panel->reenter();
}

// The style-set editor is released whichever item closes, before the sender is looked at. The
// remaining steps depend on the item's code and on its panel having been made.
void TsidePanel::doCloseItem(plat::TObject* sender) {
    if (onFreeStyleEditor)
        onFreeStyleEditor();
    auto* item = dynamic_cast<TsideItem*>(sender);
    if (item && item->code == 7 && setPanel && onStylesClosing)
        onStylesClosing();
    if (item && item->code == 3)
        if (auto* live = dynamic_cast<TlivelayerPanel*>(livelayerPanel))
            live->doclose(item);
    if (item && item->code == 4)
        if (auto* layers = dynamic_cast<TlayerPanel*>(layerPanel))
            layers->doClose(item);
}

std::vector<std::string> TsidePanel::fkeyLines() const {
    std::vector<std::string> out;
    if (!fkeyOf)
        return out;
    // Keys without an action are left out, so the numbers may have gaps: with only F2 and F5
    // assigned there are two lines. Without fkeyName the text after the equals sign is empty.
    for (int32_t n = 1; n <= 12; ++n) {
        const int32_t code = fkeyOf(n);
        if (code != 0)
            out.push_back("F" + std::to_string(n) + " = " + (fkeyName ? fkeyName(code) : ""));
    }
    return out;
}

void TsidePanel::doPaint2(plat::TObject* /*sender*/) {
    // An open item takes up the space the list would use.
    if (getSel())
        return;
    const std::vector<std::string> lines = fkeyLines();
    if (lines.empty())
        return;
    // Finds the lowest edge of the visible items. If that is y = 100, the first key line is at 100
    // + gp(20), the heading gp(16) above it, and each further line gp(14) lower.
    int32_t bottom = 0;
    for (const TsideItem* s : a)
        if (s->visible())
            bottom = std::max(bottom, s->top() + s->height());
    plat::gfx::Canvas& c = canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    setFont(c, sidepanel::uiFont(), sidepanel::uiSize(), 0, 0);
    const int32_t first = bottom + gp(20);
    c.textOut(gp(8), first - gp(16), word("general", "User-defined function keys"));
    for (std::size_t i = 0; i < lines.size(); ++i)
        c.textOut(gp(8), first + static_cast<int32_t>(i) * gp(14), lines[i]);
}

bool TsidePanel::selPageMayShow() const {
    // Without a project the load time counts as 0, so the tick count itself is compared with the
    // limit.
    const uint32_t loaded = fproject ? fproject->loadTickCount : 0;
    return plat::tickCount() - loaded > 999;
}

// Codes 1 to 7 are fixed commands, 1000 to 1200 choose a tool, and anything else beeps. A command
// whose project or delegate is missing may return without a sound.
void TsidePanel::doFkey(int32_t action) {
    switch (action) {
    case 1: {
        if (!fproject || fproject->fname.empty())
            return;
        bool saved = false;
        {
            Hourglass wait;
            // A save that fails has told the user why; nothing is marked saved then.
            saved = fproject->saveAs(fproject->fname);
        }
        if (!saved) {
            log("save project failed: " + fproject->fname);
            return;
        }
        // A null sender takes the branch that refreshes the file name in the status and caption.
        // This runs only after a successful save, as does clearing the changed mark.
        doProjectChanged(nullptr);
        r_base::clearChanged();
        if (onDone)
            onDone();
        return;
    }
    case 2: {
        TgobArray* g = fproject && fproject->live ? fproject->live->fg : nullptr;
        // Saving needs objects in the live layer and a remembered file name; it never asks for
        // one.
        if (!g || g->getcount() == 0 || !recent || recent->lastLiveLayer.empty()) {
            r_base::beep();
            return;
        }
        if (!r_formats::SaveVectorFile(*g, recent->lastLiveLayer)) {
            log("save live layer failed: " + recent->lastLiveLayer);
            r_base::beep();
            return;
        }
        if (onDone)
            onDone();
        return;
    }
    case 3:
        // The item is opened before its menu is requested, because its panel may not exist until
        // then.
        open(7);
        if (onPanelMenu)
            onPanelMenu(7, 2);
        return;
    case 4:
        open(3);
        if (onPanelMenu)
            onPanelMenu(3, 8);
        return;
    case 5:
        if (onNavKey)
            onNavKey('M', 0);
        return;
    case 6:
        if (onNavKey)
            onNavKey(plat::ui::VK_HOME, 0);
        return;
    case 7:
        if (onNavKey)
            onNavKey('R', plat::ui::ssCtrl);
        return;
    default:
        break;
    }
    // The tool number is the code less 1000, so 1021 selects tool 21, the one doProjectChanged
    // treats as the select tool.
    if (action >= 1000 && action <= 1200 && fproject) {
        fproject->currentTool = static_cast<uint32_t>(action - 1000);
        if (onShowTool)
            onShowTool(fproject->currentTool);
        return;
    }
    r_base::beep();
}

void TsidePanel::refreshNotice() {
    if (!notice)
        return;
    (void)notice->refresh(fproject ? fproject->layers.get() : nullptr);
    // The notice has already set its own height in refresh, so the page is laid out again only if
    // that changed.
    if (notice->heightChanged && onRelayout)
        onRelayout(this);
}

// With a null sender only the status, caption and tab are renewed. With a sender the panels,
// shortcuts, current tool and query layer are brought up to date. Both paths end by refreshing the
// notice.
void TsidePanel::doProjectChanged(plat::TObject* sender) {
    setproc("doProjectChanged");
    TsideItem* projectItem = find(1);
    if (!sender) {
        std::string status = fproject ? fproject->fname : std::string();
        if (status.empty()) {
            status = r_base::settings().readString("settings", "last project", "New project");
            // The stored setting can itself be empty, in which case the default passed to
            // readString is not enough.
            if (status.empty())
                status = "New project";
        }
        if (projectItem) {
            projectItem->setStatus(status);
            if (onCaption)
                onCaption(projectItem->fStatus);
            if (onTabStatus)
                onTabStatus(1, projectItem->fStatus);
        }
        if (!(styleEditorVisible && styleEditorVisible()))
            open(4);
    } else {
        // The project panel is not re-entered when it raised the change itself.
        if (auto* panel = dynamic_cast<TQVcontrol*>(projectPanel); panel && panel != sender)
            panel->reenter();
        if (auto* panel = dynamic_cast<TQVcontrol*>(setPanel))
            panel->reenter();
        if (projectItem && projectItem->open())
            open(4);
        if (auto* panel = dynamic_cast<TQVcontrol*>(layerPanel))
            panel->reenter();
        onUpdateShortcuts.raise(this);
        if (fproject && onShowTool)
            onShowTool(fproject->currentTool);
        // Called whatever the tool is, because queryLayer also writes its answer to the tool
        // options.
        const std::string query = queryLayer();
        if (fproject && fproject->currentTool == 21 && drawMan && drawMan->toolMan) {
            // The select tool rests while its query layer is a layer the view does not show.
            const Tlayer* shown = nullptr;
            bool isLayer = false;
            if (fproject->layers)
                for (int32_t i = 0; i < fproject->layers->getcount(); ++i) {
                    Tlayer* l = fproject->layers->getLayer(i);
                    if (l && l->name == query) {
                        isLayer = true;
                        if (l->fvisible && (!view || l->visible(*view) != 0))
                            shown = l;
                        // The first layer with the name decides, even if it is hidden and a later
                        // one of the same name is shown.
                        break;
                    }
                }
            // A query that names no layer of the project, such as the default "live layer", leaves
            // isLayer false, so the tool stays active.
            drawMan->toolMan->getSelectOps().hidden = isLayer && !shown;
        }
    }
    refreshNotice();
    setproc("");
}

// Reading has a side effect: the answer is stored in the tool options when there are any. For a
// version 3 project the stored value is therefore overwritten, with "live layer" if no layer can
// be hit.
std::string TsidePanel::queryLayer() {
    TQVini* ini = drawMan && drawMan->toolMan ? drawMan->toolMan->toolsini.get() : nullptr;
    std::string query;
    if (fproject && fproject->projectVersion == 3 && fproject->layers) {
        // The loop runs until query has text, so a layer that can be hit but has no name does not
        // end the search.
        for (int32_t i = 0; i < fproject->layers->getcount() && query.empty(); ++i)
            if (const Tlayer* l = fproject->layers->getLayer(i); l && l->hitable)
                query = l->name;
    } else if (ini)
        query = ini->readString("options", "query layers", "live layer");
    if (query.empty())
        query = "live layer";
    if (ini)
        ini->writestring("options", "query layers", query);
    return query;
}

// The drawing manager gets the project's current styles before the redraw, so the map is drawn
// with them. The project's stylesHaveChanged flag is then cleared, while the program's changed
// mark is set because the project now differs from its file.
void TsidePanel::doStylesChanged(plat::TObject* /*sender*/) {
    if (onPickChanged)
        onPickChanged(true);
    if (drawMan && fproject && fproject->layers)
        drawMan->setms(&fproject->layers->drawStyles());
    if (auto* panel = dynamic_cast<TQVcontrol*>(setPanel))
        panel->reenter();
    if (fproject) {
        fproject->redraw();
        fproject->stylesHaveChanged = false;
    }
    r_base::setChanged();
    if (onFreeStyleEditor)
        onFreeStyleEditor();
}

void TsidePanel::doUpdatescale(plat::TObject* /*sender*/) {
    if (scaleStrip)
        scaleStrip->invalidate();
    // Passes false because no style changed, and only once the layers panel has been made.
    if (layerPanel && onPickChanged)
        onPickChanged(false);
}

// The sender decides the meaning: an actions page reports a command, the selection page reports a
// change or its own hiding, and anything else, a hit list included, counts as a press of the
// select button.
void TsidePanel::doSelectBut(plat::TObject* sender) {
    TtoolMan* tm = drawMan ? drawMan->toolMan.get() : nullptr;
    if (auto* actions = dynamic_cast<TactionPage*>(sender)) {
        doSelectionAction(*actions);
        return;
    }
    // The null test matters: before the page exists selPage is null too, and a null sender would
    // otherwise match it.
    if (sender && sender == selPage) {
        auto* panel = dynamic_cast<TselPage2*>(selPage);
        if (panel && panel->visible()) {
            // The selection changed: the select tool highlights it.
            if (tm) {
                tm->getSelectOps().selectedG = panel->getsel();
                tm->getSelectOps().UpdateSelection();
            }
            return;
        }
        // The page hid: the strip goes back to its usual place.
        if (scaleStrip)
            scaleStrip->setTop(static_cast<int32_t>(scaleStrip->tag));
        return;
    }
    if (!selPage) {
        if (!onMakeSelPage)
            return;
        log("TselPage create a");
        // Made on the first press and kept. If the maker returns null, the next press tries again.
        selPage = onMakeSelPage();
        log("TselPage create b");
        if (!selPage)
            return;
        log("TselPage create c");
    }
    auto* panel = dynamic_cast<TselPage2*>(selPage);
    if (panel) {
        panel->fLive = tm ? tm->g : nullptr;
        panel->layers = fproject ? fproject->layers.get() : nullptr;
        const std::string query = queryLayer();
        const bool isLayer = panel->layers && panel->layers->indexOf(query) >= 0;
        // A query that is not the name of a project layer puts the page on the live layer.
        panel->setlayer(isLayer ? query : std::string("live"));
    }
    // Shown only once the project has been loaded for a second: a select button pressed while
    // the map is still settling leaves it hidden; a layer whose clicks run an action hides it.
    selPage->setVisible(selPageMayShow() && (!panel || panel->getOption() == 0));
    if (selPage->visible())
        selPage->bringToFront();
    if (drawMan) {
        // Set again on each press, which replaces the same handlers and also covers a drawMan
        // assigned since the last one.
        if (drawMan->toolMan)
            drawMan->toolMan->onSelect = {this, &TsidePanel::doHitsSelect};
        drawMan->onClearSelection = {this, &TsidePanel::doManualSelect};
    }
    // Objects picked before the page was made or shown reach it here; doManualSelect depends on
    // this when it calls doSelectBut instead of setmanual.
    if (panel && tm && tm->snapper && tm->snapper->selG)
        panel->setmanual(tm->snapper->selG.get());
}

// Follows up on a command the actions page has carried out: each case brings the select tool and
// the map into line, and the end of the method hands the page's selection back to the tool.
void TsidePanel::doSelectionAction(TactionPage& actions) {
    TtoolMan* tm = drawMan ? drawMan->toolMan.get() : nullptr;
    auto* panel = dynamic_cast<TselPage2*>(selPage);
    if (!panel)
        return;
    TselectOps* ops = tm ? &tm->getSelectOps() : nullptr;
    switch (actions.action) {
    case TactionPage::cmdDelete:
    case TactionPage::cmdTransform:
    case TactionPage::cmdLabels:
        // The objects the select tool held may be gone: it keeps only what is still selected.
        if (ops)
            ops->clearSelection();
        panel->onRedrawLive.raise(panel);
        break;
    // An empty selection on the page is the sign that the cut replaced its objects; otherwise the
    // tool keeps what it holds.
    case TactionPage::cmdCut:
        // A cut with a live polygon replaces it and clears the selection: the select tool lets go
        // of the replaced objects too.
        if (ops && panel->getsel()->count() == 0)
            ops->clearSelection();
        break;
    case TactionPage::cmdGoTo:
        panel->gotoX1 = actions.x1;
        panel->gotoY1 = actions.y1;
        panel->gotoX2 = actions.x2;
        panel->gotoY2 = actions.y2;
        panel->onGotoObject.raise(panel);
        break;
    case TactionPage::cmdCopyToLive: {
        // The copies are in the live layer and selected there: the live layer becomes the
        // query layer and the select tool takes the copies as its own selection.
        TgobArray* live = panel->fLive;
        // Positions in the live layer of the objects selected on the page. Objects at positions 4
        // and 7 give {4, 7}, and one that is not in the live layer gives -1 and is left out.
        TiList copies;
        if (live)
            for (int32_t k = 0; k < panel->getsel()->count(); ++k)
                if (const int32_t at = live->IndexOf(panel->getsel()->slot(k)); at >= 0)
                    copies.push_back(at);
        if (TQVini* ini = tm ? tm->toolsini.get() : nullptr)
            ini->writestring("options", "query layers", "live");
        panel->setlayer("live");
        if (ops) {
            // The old selection is dropped before g changes to the live layer, and g is set before
            // makeSelection because the positions in copies only have meaning in that array.
            ops->clearSelection();
            ops->g = live;
            ops->isLive = true;
            ops->makeSelection(copies, false);
        }
        panel->onRedrawMap.raise(panel);
        if (tm && tm->snapper && tm->snapper->selG)
            panel->setmanual(tm->snapper->selG.get());
        break;
    }
    case TactionPage::cmdDeselect:
        if (ops)
            ops->clearSelection();
        // Only the display that showed the selection is redrawn: the live layer's or the map's.
        if (actions.fisLive)
            panel->onRedrawLive.raise(panel);
        else
            panel->onRedrawMap.raise(panel);
        break;
    case TactionPage::cmdApplyStyle:
        panel->onRedrawMap.raise(panel);
        break;
    default:
        if (panel->fMapPage)
            panel->fMapPage->invalidate();
        break;
    }
    // Done after every command while the page is visible, so the tool's highlight matches the page
    // even where a case above cleared it.
    if (ops && panel->visible()) {
        ops->selectedG = panel->getsel();
        ops->UpdateSelection();
    }
}

void TsidePanel::doManualSelect(plat::TObject* sender) {
    log(std::string("Tsidepanel.doManualSelect a ") + (sender ? sender->ClassName() : "nil"));
    TtoolMan* tm = drawMan ? drawMan->toolMan.get() : nullptr;
    TgobArray* selG = tm && tm->snapper ? tm->snapper->selG.get() : nullptr;
    auto* panel = dynamic_cast<TselPage2*>(selPage);
    // A drawing manager as sender means clear. Both the page and the snapper's objects are
    // emptied, and the early return keeps a hidden page from being shown by it.
    if (dynamic_cast<TdrawMan*>(sender)) {
        if (panel)
            panel->clearSelection();
        if (selG)
            selG->clear();
        return;
    }
    if (!selPage || !selPage->visible()) {
        // Showing the panel hands it the select tool's objects.
        doSelectBut(sender);
    } else if (panel) {
        // Objects that came from a hit list bring the data page forward before they are handed
        // over.
        if (dynamic_cast<ThitList*>(sender))
            panel->selectDataPage();
        panel->setmanual(selG);
    }
    // With nothing left selected, what the tool has drawn is cleared as well.
    if (panel && tm && panel->getsel()->count() == 0)
        tm->getSelectOps().DrawClear();
}

bool TsidePanel::escapeSelection() {
    TtoolMan* tm = drawMan ? drawMan->toolMan.get() : nullptr;
    auto* panel = dynamic_cast<TselPage2*>(selPage);
    // The select tool has to be the current one, which is tested by comparing the addresses of the
    // two operation objects. The null tests come first because the later ones use those pointers.
    if (!tm || !panel || tm->ops() != &tm->getSelectOps() || panel->getsel()->count() == 0)
        return false;
    // Passing the drawing manager as sender takes the clearing branch of doManualSelect. That
    // empties the page and the snapper but not the tool's own selection, which the next lines
    // clear.
    doManualSelect(drawMan);
    TselectOps& ops = tm->getSelectOps();
    ops.clearSelection();
    ops.DrawClear();
    return true;
}

bool TsidePanel::deleteSelection() {
    TtoolMan* tm = drawMan ? drawMan->toolMan.get() : nullptr;
    auto* panel = dynamic_cast<TselPage2*>(selPage);
    // A non-empty xy means a shape is being drawn, and Delete then leaves the objects alone. The
    // order of the tests ensures that each pointer is checked before it is used.
    if (!tm || !panel || !panel->ap || tm->ops() != &tm->getSelectOps() ||
        !tm->getSelectOps().xy.empty() || panel->getsel()->count() == 0 || !panel->ap->fisLive)
        return false;
    panel->ap->command(TactionPage::cmdDelete, TactionPage::cmdDelete);
    return true;
}

// The count is not needed: the objects are taken from the snapper, and the hit list serves only to
// tell doManualSelect what kind of sender this is.
void TsidePanel::doHitsSelect(ThitList* hits, int32_t /*n*/) {
    doManualSelect(hits);
}

} // namespace qv
