/*
 * Runs the live layer's section of the side panel: a menu on top, a report below it and a hover
 * panel laid over the report. Menu clicks arrive in doClick, which acts directly, through the draw
 * manager's numbered commands or, for loading a file, through a macro record given to the macro
 * hub. Sub-menus are filled again when they open, and updateButtons enables entries by what the
 * layer and its history hold. The panel hooks handlers into the draw manager, the project's report
 * and the map page's back-up panel, so releaseDrawMan, detach and the destructor must take them
 * back before those objects or this one go.
 */
#include "shell/TlivelayerPanel.h"

#include "controls/TmenuItem3.h"
#include "controls/TmissingPanel.h"
#include "controls/Tpick.h"
#include "controls/Tsidemenu.h"
#include "controls/r_edit.h"
#include "controls/r_edit2.h"
#include "controls/r_sidePanel_p.h"
#include "drawman/TdrawMan.h"
#include "drawman/ToverPanel.h"
#include "drawman/TtoolPick.h"
#include "drawman/r_toolsUI.h"
#include "editors/TstyleSetEdit.h"
#include "formats/TwriteSHP.h"
#include "formats/r_vectors.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "navigation/TmacroHub.h"
#include "navigation/TselPage2.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/FileIO.h"
#include "project/TlayerEdit.h"
#include "project/TlayerPanel.h"
#include "project/TlayerReport.h"
#include "project/Tlayers.h"
#include "project/Tlivelayer.h"
#include "project/Tproject.h"
#include "project/Trecent.h"
#include "project/TsetPanel.h"
#include "project/TstyleChoice.h"
#include "project/r_layers.h"
#include "project/r_project.h"
#include "shell/TmapPage2.h"
#include "shell/TreportPanel.h"
#include "shell/TsidePanel.h"
#include "view/TactionMan.h"
#include "view/TbackUpDB.h"
#include "view/TbackUpLive.h"
#include "view/TliveMan.h"
#include "view/Tmarkers.h"
#include "view/Tsnapper.h"
#include "view/TtoolMan.h"
#include "view/TviewPanel.h"

#include <algorithm>
#include <filesystem>

namespace qv {

using sidepanel::gp;

namespace {

// A file of more than 50 bytes: an empty or truncated copy is not worth offering.
bool worthOffering(const std::string& file) {
    // With an error code a missing file does not throw but counts as not worth offering. A file of
    // 50 bytes is refused, one of 51 accepted.
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return !ec && size > 50;
}

bool fileThere(const std::string& file) {
    // False for a folder and for a path that cannot be read, without throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec);
}

int32_t typeOf(const std::string& file) {
    // Without the services object the answer is 0, which matches neither type tested here (1 and
    // 211).
    return os ? os->getFileType(file) : 0;
}

TmenuItem3* addNode(TmenuItem3& root, const std::string& caption, int32_t id) {
    return root.add(caption, id);
}

// Recent files with caption and hint the file name; the last ends a group.
void addRecent(TmenuItem3& root, const std::vector<std::string>& files) {
    // The files share id 100, under which doClick and doLoadSub take the menu's fvalue as the file
    // name. An empty list adds nothing and ends no group.
    TmenuItem3* last = nullptr;
    for (const std::string& f : files) {
        last = addNode(root, f, 100);
        last->hint = f;
    }
    if (last)
        last->endOfGroup = true;
}

} // namespace

// Holds the content of the drawing that livesave last replaced; menu id 103 loads it back.
std::string TlivelayerPanel::priorFile() {
    return r_project::instanceFolder() + "prior.dra";
}

// The last session's layer. A version recovered from the back-up panel is also written here before
// it is loaded.
std::string TlivelayerPanel::priorLiveFile() {
    return r_project::instanceFolder() + "prior live layer.dra";
}

// Without a page or a project the matching pointers stay null, which is why the methods test them
// before use. The menu, the report panel and the hover panel must exist before doResize runs, as
// it uses them unchecked.
TlivelayerPanel::TlivelayerPanel(TsidePanel* owner, TmapPage2* page)
    : TQVcontrol(owner), sidebar(owner), drawman(page ? page->drawman.get() : nullptr),
      mr(std::make_unique<TmacroRec>()), live(project ? project->live.get() : nullptr),
      mapPage(page) {
    setBounds(0, 0, 300, 100);
    withBackground = true;
    colour = 0xFFFFFF;
    sidemenu = new Tsidemenu(this);
    sidemenu->setParent(this);
    sidemenu->sidebar = owner;
    sidemenu->onClick = {this, &TlivelayerPanel::doClick};
    // A second click on the highlighted properties entry closes the layer editor.
    sidemenu->onClose = {this, &TlivelayerPanel::doHideDlg};
    const std::string t = "tools";
    // The ids are the cases of doClick and, for the sub-menus, of doPopulate; they do not follow
    // the order shown. The entry is returned so that a populate handler can be attached to it.
    auto entry = [&](const std::string& caption, int32_t id) {
        smi = sidemenu->add(word(t, caption), id);
        return smi;
    };
    entry("Live layer properties", 8);
    entry("Clear the live layer", 1);
    entry("Load a file into the live layer", 3)->onPopulate = {this, &TlivelayerPanel::doPopulate};
    entry("Save the live layer as", 2)->onPopulate = {this, &TlivelayerPanel::doPopulate};
    entry("Make extract for current view", 12);
    entry("Select all", 13);
    entry("Live layer history", 14);
    entry("Temporary markers", 140)->onPopulate = {this, &TlivelayerPanel::doPopulate};
    Tsidemenuitem* report = entry("Save as text report", 10);
    report->leftText = word("live", "Live layer summary");
    report->startOfGroup = true;
    // Filled once ahead of the first opening. For the load entry this settles whether it has a
    // sub-menu or browses at a click.
    doPopulate(sidemenu->find(3));
    doPopulate(sidemenu->find(2));
    setHeight(std::max(sidemenu->naturalHeight() - 1, 1));

    reportPanel = new TreportPanel(this);
    reportPanel->setParent(this);
    overPanel = new ToverPanel(this);
    overPanel->setParent(this);
    overPanel->setVisible(false);
    linkOverPanel();
    if (mapPage && mapPage->toolPick)
        overPanel->pickBox = mapPage->toolPick->pickBox;
    // Besides passing on the map's present tool, setTool hooks the picker's hover event.
    setTool(drawman && drawman->toolMan->panel ? drawman->toolMan->panel->view->tool : 0);
    bindReport();
    // doClick tells a recovery from a menu click by its sender, the back-up panel.
    if (mapPage && mapPage->backUpPanel)
        mapPage->backUpPanel->onRecover = {this, &TlivelayerPanel::doClick};
    if (drawman)
        drawman->onLiveRedrawn = {this, &TlivelayerPanel::doLiveRedrawn};
    empty = false;
    // The side panel re-enters its item panels through their onReenter.
    onReenter = {this, &TlivelayerPanel::doReenter};
    onResize = {this, &TlivelayerPanel::doResize};
    doResize(this);
}

// The panel's own handlers go first, so that nothing calls back into it while the rest is undone.
TlivelayerPanel::~TlivelayerPanel() {
    onResize = {};
    onReenter = {};
    releaseDrawMan();
    // The project may already be gone at the program's end: only a report still there is
    // let go.
    if (project && project->layers && project->live.get() == live) {
        TlayerReport& r = *project->layers->liveReport;
        // Cleared only while it still points to this panel's report, so a handler set since by
        // another panel stays.
        if (r.onUpdate == plat::TNotifyEvent{reportPanel, &TreportPanel::doUpdate})
            r.onUpdate.clear();
        r.active = false;
    }
    // This calls releaseDrawMan a second time, which then finds drawman null and stops after the
    // report panel's release.
    detach();
}

// Lets go of the map page and has to run while the page and its back-up panel still exist.
// Afterwards mapPage and drawman are null, and the methods that need them skip that work.
void TlivelayerPanel::detach() {
    releaseDrawMan();
    if (mapPage && mapPage->backUpPanel &&
        mapPage->backUpPanel->onRecover == plat::TNotifyEvent{this, &TlivelayerPanel::doClick})
        mapPage->backUpPanel->onRecover.clear();
    mapPage = nullptr;
}

void TlivelayerPanel::releaseDrawMan() {
    // The project's report goes with the project, which the main window frees next.
    if (reportPanel)
        reportPanel->release();
    if (!drawman)
        return;
    // Each event is cleared only if its handler is still the one set here; a handler that replaced
    // it is left in place.
    if (drawman->onLiveRedrawn == plat::TNotifyEvent{this, &TlivelayerPanel::doLiveRedrawn})
        drawman->onLiveRedrawn.clear();
    if (TpickerOps* picker = drawman->toolMan->pickerOps.get();
        picker && picker->onHover == plat::TNotifyEvent{this, &TlivelayerPanel::doPickerHover})
        picker->onHover.clear();
    if (reportPanel && drawman->toolMan->onUpdateReport ==
                           plat::TNotifyEvent{reportPanel, &TreportPanel::doUpdate})
        drawman->toolMan->onUpdateReport.clear();
    drawman = nullptr;
}

// Connects the report panel to the project's live report and to the tool manager, then counts once
// at once, so that the panel does not wait for the next change. It runs again at each reenter
// because doclose turns the report off.
void TlivelayerPanel::bindReport() {
    if (!project || !project->layers || !reportPanel)
        return;
    TlayerReport& r = *project->layers->liveReport;
    r.onUpdate = {reportPanel, &TreportPanel::doUpdate};
    if (drawman)
        drawman->toolMan->onUpdateReport = {reportPanel, &TreportPanel::doUpdate};
    reportPanel->layerReport = &r;
    r.active = true;
    r.process(live);
    reportPanel->doUpdate(nullptr);
}

void TlivelayerPanel::message(const std::string& text) {
    // A handler that is set takes the text in place of r_base::yo.
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

// Answers the chosen file, or an empty string when cancelled, which the callers take as nothing to
// do. A set onPickFile replaces the picker altogether.
std::string TlivelayerPanel::pick(bool save, const std::vector<int32_t>& types) {
    if (onPickFile)
        return onPickFile(save, types);
    Tpick picker;
    // The last live layer's name is suggested for saving only.
    if (save && recent && !recent->lastLiveLayer.empty())
        picker.setFname(recent->lastLiveLayer);
    TpickTypes set;
    // Numbers outside 0 to 255 are passed over; the cast would turn a negative one into a huge
    // index.
    for (const int32_t t : types)
        if (t >= 0 && t < 256)
            set.set(static_cast<std::size_t>(t));
    const bool ok = save ? picker.Save(sidemenu->fx, sidemenu->fy, set, "live")
                         : picker.Open(sidemenu->fx, sidemenu->fy, set, "live");
    return ok ? picker.getFname() : std::string();
}

void TlivelayerPanel::paint() {
    TQVcontrol::paint();
}

// ---- sub-menus

void TlivelayerPanel::doPopulate(plat::TObject* sender) {
    // The cast gives null for a null sender too, so the result of find() can be passed in
    // unchecked.
    auto* entry = dynamic_cast<Tsidemenuitem*>(sender);
    if (!entry)
        return;
    // Emptied before filling, or the lines would double at each opening. An entry that gets no
    // lines ends up without a sub-menu.
    entry->menu->clear();
    switch (entry->id) {
    case 2:
        populateSave(*entry);
        break;
    case 3:
        populateLoad(*entry);
        break;
    case 140:
        populateMarkers(*entry);
        break;
    default:
        break;
    }
    // Filled again at the next opening.
    entry->onPopulate = {this, &TlivelayerPanel::doPopulate};
}

void TlivelayerPanel::populateSave(Tsidemenuitem& entry) {
    // wantshape is a member because doClick reads it later: the types offered by the picker then
    // agree with the caption shown here. Without a project the type is 0 and only drawings are
    // offered.
    const int32_t type = project && project->layers ? project->layers->liveReport->getObType() : 0;
    wantshape = type == 1 || type == 2 || type == 6;
    TmenuItem3& root = *entry.menu;
    TmenuItem3* browse = addNode(
        root,
        word("general", std::string("Browse for file (") + (wantshape ? "dra,shp" : "*.dra") + ")"),
        2);
    browse->bold = true;
    browse->endOfGroup = true;
    if (recent) {
        TfileTypes drawings;
        if (!wantshape)
            drawings.set(1);
        addRecent(root, recent->getGroupEx("live", drawings));
    }
    TmenuItem3* asLayer = addNode(root, word("layer", "Load saved file as a passive layer"), 101);
    // The entry switches the project's own flag through this pointer, and livesave reads that flag
    // to choose between a plain file and a new layer.
    if (project && project->layers)
        asLayer->boolValue = &project->layers->saveAsLayer;
}

void TlivelayerPanel::populateLoad(Tsidemenuitem& entry) {
    const std::vector<std::string> files =
        recent ? recent->getGroup("live") : std::vector<std::string>{};
    // Without recent files the entry has no sub-menu: a click browses at once.
    if (files.empty())
        return;
    TmenuItem3& root = *entry.menu;
    TmenuItem3* browse = addNode(root, word("general", "Browse for file (dra,shp,gpkg)"), 3);
    browse->bold = true;
    browse->endOfGroup = true;
    addRecent(root, files);
    if (worthOffering(priorFile()))
        addNode(root,
                word("general", "Retrieve prior version of") + ": " +
                    r_base::settings().readString("live", "last saved", ""),
                103);
    TmenuItem3* earlier =
        addNode(root, word("live", "Retrieve earlier version of saved live layer"), 104);
    const TbackUpDB* store =
        mapPage && mapPage->backUpPanel ? mapPage->backUpPanel->backUp.get() : nullptr;
    // Greyed when the store is missing or empty, whereas the two retrieve entries around it are
    // left out when their file is not worth offering.
    earlier->enabled = store && store->st.count() > 0;
    if (worthOffering(priorLiveFile()))
        addNode(root, word("general", "Retrieve last session's live layer"), 101);
    // Offered only when there is something to append to. The entry just switches appendToLive; id
    // 102 has no case in doLoadSub, while ids 3 and 100 read the flag.
    if (live && !live->empty()) {
        TmenuItem3* append = addNode(root, "Append to existing live layer", 102);
        append->boolValue = &live->appendToLive;
    }
}

void TlivelayerPanel::populateMarkers(Tsidemenuitem& entry) {
    if (!drawman)
        return;
    const Tmarkers& m = drawman->toolMan->liveMan->markers();
    const int32_t n = m.count();
    // Hidden markers count as none for the conversions. Three hidden markers give "Show markers"
    // and no conversion; once visible, they can become a line, a polygon or points.
    const int32_t shown = m.visible ? n : 0;
    TmenuItem3& root = *entry.menu;
    const std::string t = "tools";
    addNode(root, word(t, "Delete all markers"), 141)->enabled = n > 0;
    // Without markers the "Show" entry appears, greyed.
    if (n > 0 && m.visible)
        addNode(root, word(t, "Hide markers"), 145);
    else
        addNode(root, word(t, "Show markers"), 146)->enabled = n > 0;
    addNode(root, word(t, "Save markers to"), 142)->enabled = n > 0;
    addNode(root, word(t, "Load markers from a file"), 144);
    // A line needs two markers, a polygon three, points just one.
    if (shown > 1)
        addNode(root, word(t, "Convert markers to a line"), 147);
    if (shown > 2)
        addNode(root, word(t, "Convert markers to a polygon"), 148);
    if (shown >= 1)
        addNode(root, word(t, "Convert markers to points"), 151);
}

// ---- actions

void TlivelayerPanel::hideLayerEdit() {
    // Only hides the editor; unlike doHideDlg it neither sets isHidden nor clears the menu's
    // selection.
    if (mapPage && mapPage->layerEdit)
        mapPage->layerEdit->setVisible(false);
}

void TlivelayerPanel::doEdit(plat::TObject*) {
    if (!sidebar)
        return;
    // The style editor belongs to the style panel, so that panel is made first when it does not
    // exist yet.
    if (!sidebar->setPanel) {
        // Made for the editor only: it stays out of sight until its item opens.
        TsideItem* item = sidebar->find(7);
        sidebar->doNeedpanel(item);
        if (item && !item->open() && sidebar->setPanel)
            sidebar->setPanel->setVisible(false);
    }
    // Null when no panel was made or it is of another class; the method then ends without an
    // editor.
    auto* styles = dynamic_cast<TsetPanel*>(sidebar->setPanel);
    if (!styles)
        return;
    styles->doEdit(nullptr);
    // Where the live layer's menu was last used (the layer editor opens there too), whole
    // inside the page so that its caption and close cross can be reached.
    if (TstyleSetEdit* e = styles->sse)
        TsetPanel::placeEditor(*e, {sidemenu->fx, sidemenu->fy});
}

void TlivelayerPanel::purgeSaved() {
    // doLoadSub calls this ahead of its loads, but a recovery from the back-up panel does not.
    if (mapPage && mapPage->backUpPanel && mapPage->backUpPanel->backUp)
        mapPage->backUpPanel->backUp->purgeLive();
}

void TlivelayerPanel::loadLive(const std::string& file, bool append) {
    // The record is reused between commands, so it is cleared first; otherwise fields of an
    // earlier command would go along with command 50.
    mr->clear();
    mr->command = 50;
    mr->filename = file;
    mr->append = append;
    TmacroHub* hub = mapPage ? mapPage->macroHub : nullptr;
    if (hub)
        (void)hub->doMacro(*mr);
    else
        log("loadLive: no macro hub for " + file);
    if (drawman)
        drawman->toolMan->RedrawLive();
}

// Carries out a choice in the load sub-menu. `value` is used only for a recent file, id 100.
void TlivelayerPanel::doLoadSub(int32_t id, const std::string& value) {
    switch (id) {
    case 3:
        purgeSaved();
        if (drawman) {
            // The pending name is emptied so that no earlier one is carried into this browse.
            // Command 4 runs when appending is switched on, 3 otherwise.
            drawman->am->pendingFilename.clear();
            drawman->execute(live && live->appendToLive ? 4 : 3);
        }
        break;
    case 100:
        // A recent file may have been moved or deleted since. Testing before purgeSaved means that
        // a missing one changes nothing.
        if (!fileThere(value)) {
            message(word("general", "file not found") + ": \"" + value + "\"");
            return;
        }
        purgeSaved();
        loadLive(value, live && live->appendToLive);
        if (recent) {
            recent->add("live", value);
            // pick suggests this name at the next save.
            recent->lastLiveLayer = value;
        }
        break;
    case 101:
        purgeSaved();
        loadLive(priorLiveFile(), false);
        // This layer came from the session's copy and not from a file the user named, so the next
        // save gets no suggestion.
        if (recent)
            recent->lastLiveLayer.clear();
        break;
    case 103: {
        purgeSaved();
        loadLive(priorFile(), false);
        // The content comes from "prior.dra", but the name remembered is that of the drawing it
        // was copied from, so the next save suggests the drawing and not the copy.
        const std::string lastSaved = r_base::settings().readString("live", "last saved", "");
        if (recent && !lastSaved.empty()) {
            recent->add("live", lastSaved);
            recent->lastLiveLayer = lastSaved;
        }
        break;
    }
    case 104:
        hideLayerEdit();
        if (mapPage && mapPage->backUpPanel) {
            TbackupPanel& b = *mapPage->backUpPanel;
            // The menu's click position is in screen coordinates, while the back-up panel is
            // placed within the page.
            const TPoint p = mapPage->screenToClient({sidemenu->fx, sidemenu->fy});
            b.setBounds(p.x, p.y, b.width(), b.height());
            b.reenter();
            b.setVisible(true);
            b.bringToFront();
        }
        break;
    default:
        break;
    }
}

void TlivelayerPanel::doClick(plat::TObject* sender) {
    // Two sources end up here: the back-up panel's recovery, which returns early, and the side
    // menu, whose choice is read from its fields.
    setproc("doClick");
    if (mapPage && sender && sender == mapPage->backUpPanel) {
        // A saved version goes to the live layer through the last session's file.
        TbackupPanel& b = *mapPage->backUpPanel;
        const std::string file = priorLiveFile();
        // Without a chosen version, or when it cannot be written, the live layer is left as it is.
        if (!b.g || !r_formats::SaveVectorFile(*b.g, file)) {
            message("\"" + file + "\" not saved: " + r_formats::lasterror);
            setproc("");
            return;
        }
        b.setVisible(false);
        loadLive(file, false);
        if (recent)
            recent->lastLiveLayer.clear();
        updateButtons();
        setproc("");
        return;
    }
    mr->clear();
    if (mapPage) {
        // Panels left open by an earlier action are hidden before the new one starts.
        if (mapPage->childPanel)
            mapPage->childPanel->setVisible(false);
        if (mapPage->backUpPanel)
            mapPage->backUpPanel->setVisible(false);
    }
    sidemenu->setHigh(nullptr);
    // ftopid names the entry and fid the line chosen in its sub-menu. They are copied before any
    // action runs, as some actions refill or reselect the menu.
    const int32_t top = sidemenu->ftopid;
    const int32_t id = sidemenu->fid;
    const std::string value = sidemenu->fvalue;
    log("doClick " + std::to_string(top) + " " + std::to_string(id));
    switch (top) {
    case 1:
        if (drawman)
            drawman->execute(1);
        if (mapPage)
            mapPage->doRedrawLiveLayer(this);
        hideLayerEdit();
        break;
    case 2:
        if (id == 2) {
            hideLayerEdit();
            // wantshape was set when the save menu was last filled.
            const std::string file =
                pick(true, wantshape ? std::vector<int32_t>{1, 6, 211} : std::vector<int32_t>{1});
            if (!file.empty())
                (void)livesave(file);
        } else if (id == 100) {
            // The question about overwriting comes first. livesave also answers true when nothing
            // was written, so `saved` must be true as well before the file joins the recent ones.
            if (r_pick::OverwriteOK(sidemenu->fx, sidemenu->fy, value) && livesave(value) &&
                saved && recent)
                recent->add("live", value);
        }
        break;
    case 3:
        doLoadSub(id, value);
        break;
    case 8:
        // The highlight was taken off above and is set again for this entry, as its editor now
        // shows.
        sidemenu->highlight(8);
        if (mapPage) {
            TlayerEdit& e = mapPage->makeLayerEdit();
            e.setLayerItem(nullptr);
            // Closing the editor by itself then also clears the menu's selection.
            e.onHide = {this, &TlivelayerPanel::doHideDlg};
            e.setlayer(live);
            const TPoint p = mapPage->screenToClient({sidemenu->fx, sidemenu->fy});
            // The top is kept at 0 or more, so that the editor does not start above the page.
            e.setBounds(p.x, std::max(p.y, 0), e.width(), e.height());
            e.reenter();
            e.setVisible(true);
            e.bringToFront();
        }
        break;
    case 10: {
        const std::string file = pick(true, {27});
        if (!file.empty() && project && project->layers) {
            TlayerReport& r = *project->layers->liveReport;
            // Counted again right before saving, so the file matches the layer as it is now.
            r.process(live);
            if (!r.saveAs(file))
                message("\"" + file + "\" not saved");
            else if (!mapPage || mapPage->showDone)
                r_edit::done();
        }
        break;
    }
    case 12: {
        const std::string file = pick(true, {1});
        // The message appears only when the extract was tried and failed; a cancelled choice or a
        // missing view ends without one.
        if (!file.empty() && live && mapPage && mapPage->view &&
            !live->saveExtract(*mapPage->view, file))
            message("\"" + file + "\" not saved");
        break;
    }
    case 13:
        if (live && live->fg && drawman && mapPage) {
            // The query layer is set to "live" both in the stored options and in the project
            // before the tool is switched to 21.
            if (TQVini* ini = drawman->toolMan->toolsini.get())
                ini->writestring("options", "query layers", "live");
            project->queryLayer = "live";
            if (mapPage->toolPick)
                mapPage->toolPick->setTool(21);
            std::vector<Tgob*> all;
            for (int32_t i = 0; i < live->fg->getcount(); ++i)
                if (Tgob* g = live->fg->getItem(i))
                    all.push_back(g);
            if (TgobArray* sel = drawman->toolMan->snapper->selG.get()) {
                // Emptied before the objects are added, so that selecting all twice does not list
                // an object twice.
                sel->clear();
                for (Tgob* g : all)
                    sel->addKeeping(g);
            }
            if (sidebar)
                sidebar->doManualSelect(mapPage->toolPick);
            if (mapPage->selPage)
                mapPage->selPage->selectActionPage();
        }
        break;
    case 14: {
        // The history panel exists only for this call.
        TliveBackUpPanel history;
        (void)history.execute(sidemenu->fx, sidemenu->fy);
        break;
    }
    case 140:
        // The marker ids go to the draw manager unchanged; an entry added in populateMarkers needs
        // an id from 141 to 151 to get through.
        if (id >= 141 && id <= 151 && drawman)
            drawman->execute(id);
        break;
    default:
        break;
    }
    // Deselected; the properties entry stays highlighted while its editor shows.
    sidemenu->setsel(nullptr);
    // The action may have filled or emptied the layer, so the entries are checked again.
    updateButtons();
    setproc("");
}

// The answer tells only whether the file name was accepted; `saved` tells whether the layer was
// written. A failed write or a missing layer thus gives true with `saved` false.
bool TlivelayerPanel::livesave(const std::string& filename) {
    saved = false;
    if (!os || !os->ValidFilename(filename, false)) {
        message("invalid filename: \"" + filename + "\"");
        return false;
    }
    // The replaced drawing's content is kept: as "prior.dra" (so that the prior version always
    // loads as a drawing) and in the store of saved versions.
    if (fileThere(filename) && typeOf(filename) == 1) {
        const auto old = plat::readWholeFile(filename);
        std::string error;
        if (old && plat::writeFileAtomic(priorFile(), *old, &error)) {
            // Noted only after the copy was written, so that the name and the content of
            // "prior.dra" belong together. If the copy fails, that is logged and the save goes on.
            r_base::settings().writestring("live", "last saved", filename);
        } else {
            log("livesave: prior copy not kept: " + error);
        }
        if (mapPage && mapPage->backUpPanel && mapPage->backUpPanel->backUp)
            (void)mapPage->backUpPanel->backUp->save(filename);
    }
    if (!live || !live->fg || !project || !project->layers)
        return true;
    if (project->layers->saveAsLayer) {
        log("livesave a");
        // The live layer is cleared only once its objects are in the new layer's file.
        if (!mapPage || !mapPage->saveLiveAsLayer(filename))
            return true;
        saved = true;
        log("livesave b");
        // The save menu is filled again because its contents depend on the live layer's type,
        // which may have changed with the clearing.
        if (Tsidemenuitem* e = sidemenu->find(2))
            doPopulate(e);
        log("livesave b0");
        if (sidebar)
            sidebar->open(4);
        log("livesave b1");
        // The cast gives null when there is no side panel or no layer panel, and the update is
        // then skipped.
        if (auto* layersPanel = dynamic_cast<TlayerPanel*>(sidebar ? sidebar->layerPanel : nullptr))
            layersPanel->update();
        log("livesave b2");
        if (mapPage->toolPick)
            mapPage->toolPick->invalidate();
        log("livesave c");
        project->redraw();
        log("livesave d");
        return true;
    }
    // Type 211 is written as a GeoPackage with the project's EPSG code; other names go to the
    // general vector writer.
    const bool gpkg = typeOf(filename) == 211;
    const bool ok =
        gpkg ? r_formats::writeGpkg(*live->fg, project->layers->epsgCode, filename, false)
             : r_formats::SaveVectorFile(*live->fg, filename);
    saved = ok;
    // One outcome is reported: a failure, a GeoPackage saved with a warning, or the plain
    // confirmation, which the page can switch off through showDone.
    if (!ok)
        message("\"" + filename + "\" not saved: " + r_formats::lasterror);
    else if (gpkg && !r_formats::lastwarning.empty())
        message("\"" + filename + "\" saved, but " + r_formats::lastwarning);
    else if (!mapPage || mapPage->showDone)
        r_edit::done();
    return true;
}

// ---- state and layout

void TlivelayerPanel::updateButtons() {
    // Runs after actions, redraws and resizes, so it changes an entry only when its text or state
    // differs, which spares needless repaints.
    if (!sidemenu)
        return;
    if (Tsidemenuitem* props = sidemenu->find(8)) {
        // Option 1 means one style, 2 and 3 styles from data; other values leave the text empty.
        const int32_t option = live && live->styleChoice ? live->styleChoice->option : 0;
        std::string text;
        if (option == 1)
            text = word("style", "one style applied");
        else if (option == 2 || option == 3)
            text = word("style", "styles from data values");
        if (props->leftText != text) {
            props->leftText = text;
            props->invalidate();
        }
    }
    const bool filled = live && !live->empty();
    // These entries need objects to work on. Loading, properties and markers are not in the list,
    // as they also serve an empty layer.
    for (const int32_t id : {12, 13, 1, 2, 10})
        if (Tsidemenuitem* e = sidemenu->find(id); e && e->fenabled != filled)
            e->setEnabled(filled);
    const TbackUpLive* undo = drawman ? drawman->bul.get() : nullptr;
    // Depends on the undo store and not on the layer's content, so a layer just cleared can still
    // offer its history.
    const bool history = undo && undo->count() > 0;
    if (Tsidemenuitem* e = sidemenu->find(14); e && e->fenabled != history)
        e->setEnabled(history);
}

void TlivelayerPanel::doResize(plat::TObject*) {
    // The menu takes its natural height and the report the rest: 200 of 500 leave 300 from y = 200
    // on. The hover panel covers exactly the report's place.
    const int32_t menuH = sidemenu->naturalHeight();
    sidemenu->setBounds(0, 0, std::max(width(), 1), menuH);
    reportPanel->setBounds(0, menuH, std::max(width(), 1), std::max(height() - menuH, 1));
    overPanel->setBounds(reportPanel->left(), reportPanel->top(), reportPanel->width(),
                         reportPanel->height());
    updateButtons();
}

void TlivelayerPanel::reenter() {
    // An open layer editor is refreshed only when it shows the live layer; one showing another
    // layer is left alone.
    if (mapPage && mapPage->layerEdit && mapPage->layerEdit->visible() &&
        mapPage->layerEdit->flayer == live) {
        mapPage->layerEdit->reenter();
        mapPage->layerEdit->setVisible(true);
    }
    updateButtons();
    bindReport();
}

void TlivelayerPanel::doReenter(plat::TObject*) {
    reenter();
}

// Stops the report while the panel is closed; bindReport switches it on again at the next reenter.
void TlivelayerPanel::doclose(plat::TObject*) {
    if (project && project->layers)
        project->layers->liveReport->active = false;
    if (mapPage && mapPage->layerEdit)
        doHideDlg(this);
    if (mapPage && mapPage->backUpPanel)
        mapPage->backUpPanel->setVisible(false);
    sidemenu->setHigh(nullptr);
}

void TlivelayerPanel::doLiveRedrawn(plat::TObject*) {
    updateButtons();
    if (overPanel) {
        // Linked first, so that the recheck works with the layer's present style choice and data
        // link.
        linkOverPanel();
        overPanel->recheck();
    }
}

void TlivelayerPanel::linkOverPanel() {
    if (!overPanel)
        return;
    // The hover panel holds bare pointers to objects that the live layer keeps. They are taken
    // again before a hover or recheck, in case the layer has replaced them.
    overPanel->styleChoice = live ? live->styleChoice.get() : nullptr;
    overPanel->dataLink = live ? live->dataLink.get() : nullptr;
}

void TlivelayerPanel::doPickerHover(plat::TObject* sender) {
    if (!overPanel)
        return;
    linkOverPanel();
    overPanel->doHover(sender);
}

void TlivelayerPanel::doMapHover(plat::TObject*) {
    if (!overPanel || !drawman || !sidebar || !drawman->toolMan->panel)
        return;
    // Map movements count only while the side panel's item with code 3 is open.
    const TsideItem* open = sidebar->getSel();
    if (!open || open->code != 3)
        return;
    TtoolMan& tm = *drawman->toolMan;
    const Tview& v = *tm.panel->view;
    // With tool 19 and a button held down, the hover panel stays as it is.
    if (v.tool == 19 && os && os->isMouseButtonDown())
        return;
    if (!overPanel->visible()) {
        overPanel->setVisible(true);
        overPanel->bringToFront();
    }
    // Over empty ground the id is noId and gob stays null, which clears the object shown before.
    const int32_t id = tm.liveMan->getId(v.cursorx, v.cursory);
    Tgob* gob = nullptr;
    if (id != TliveMan::noId && tm.liveMan->liveG)
        gob = tm.liveMan->liveG->getItem(id);
    // The mouse moves far more often than the object under it changes, so only a change is passed
    // on.
    if (gob != overPanel->priorGob) {
        linkOverPanel();
        overPanel->doHover(gob);
    }
}

void TlivelayerPanel::doMapLeave(plat::TObject*) {
    if (!overPanel || !sidebar)
        return;
    const TsideItem* open = sidebar->getSel();
    if (!open || open->code != 3)
        return;
    overPanel->setVisible(false);
    // Forgotten, so that coming back to the same object counts as a change in doMapHover.
    overPanel->priorGob = nullptr;
    overPanel->doHover(nullptr);
}

void TlivelayerPanel::setTool(int32_t tool) {
    if (!overPanel)
        return;
    overPanel->tool = tool;
    // Hooked at each call, since the picker may not have existed at an earlier one.
    if (drawman && drawman->toolMan->pickerOps)
        drawman->toolMan->pickerOps->onHover = {this, &TlivelayerPanel::doPickerHover};
}

// Reached from the editor's own closing, from a second click on the properties entry and from
// doclose. Clearing the selection takes the highlight off that entry.
void TlivelayerPanel::doHideDlg(plat::TObject*) {
    if (mapPage && mapPage->layerEdit) {
        mapPage->layerEdit->setVisible(false);
        mapPage->layerEdit->isHidden = true;
    }
    sidemenu->clearSel();
}

} // namespace qv
