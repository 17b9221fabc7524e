#include "project/TprojectPanel.h"

#include "controls/TeditPlus.h"
#include "controls/TfontPick.h"
#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/TsideBar.h"
#include "controls/Tsidemenu.h"
#include "controls/Ttabs.h"
#include "controls/r_edit.h"
#include "controls/r_sidePanel_p.h"
#include "coords/Tepsg2.h"
#include "coords/panels/TepsgPopup.h"
#include "coords/r_coords.h"
#include "editors/TcopyRightPanel.h"
#include "formats/r_gpx.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "page/TtokenMan.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/ui/WinApi.h"
#include "project/Tlayer.h"
#include "project/TlayerPanel.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"
#include "project/Trecent.h"
#include "project/TzipProject.h"
#include "project/r_layers.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/r_basemap2.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace qv {

using sidepanel::gp;

namespace {

bool fileThere(const std::string& file) {
    // Without the os object the answer is false, so a recent file is then reported as not found.
    return os && os->FileExists(file);
}

// The file types offered for a new project, in menu order.
constexpr int32_t kNewTypes[] = {1, 6, 211, 4, 5, 3, 14, 210, 146, 166};

// The preset projections: menu id, caption, projection code, EPSG code.
struct Tpreset {
    // Equals the projection code except for the British grid, which has id 98 for code 0.
    int32_t id;
    const char* caption;
    int32_t code;
    int32_t epsg;
};
constexpr Tpreset kPresets[] = {
    {98, "Great Britain National Grid", 0, 27700},    {66, "Irish National Grid", 66, 29902},
    {67, "Irish Transverse Mercator Grid", 67, 2157}, {70, "Netherlands RD New", 70, 28992},
    {500, "France RGF93 / Lambert-93", 500, 2154},    {69, "WGS84 Psuedo-Mercator", 69, 3857},
    {101, "Raw latitude and longitude", 101, 4326},   {99, "Undefined XY Grid", 99, 0},
};

// The name of an EPSG code among the named projections; empty for another code.
std::string epsgName(int32_t epsg) {
    // Entries with code 10000 are passed over, so the name comes from a projection with a code of
    // its own; the first match wins.
    for (const TprojName& p : projNames())
        if (p.epsg == epsg && p.code != 10000)
            return p.name;
    return {};
}

// Whether a GPX file's centre lies outside the area of the project's projection; a file whose
// box cannot be read is taken as inside.
bool gpxOutside(const std::string& file) {
    // The test uses one point, the middle of the box: longitudes -3 to -1 and latitudes 50 to 52
    // are judged at -2, 51. A track that only partly leaves the area can therefore still count as
    // inside.
    r_gpx::TgpxBox box;
    if (!project || !project->layers || !r_gpx::GpxBounds(file, box))
        return false;
    return !validLL(project->projType, project->layers->epsgCode, (box.minLon + box.maxLon) / 2,
                    (box.minLat + box.maxLat) / 2);
}

// The project takes raw latitude and longitude.
void toLatLong() {
    // The project, its layer list and the global projection each hold the system, so they are set
    // together. The caller must have checked project and its layers; clickNew calls this after
    // startProject so that it applies to the new project.
    project->projType = 101;
    project->layers->epsgCode = 4326;
    project->layers->fIsLl = true;
    if (projection)
        projection->setSystem(101, 4326);
}

// The side-bar section of a code, when the panel sits in a side bar.
TsideItem* sectionOf(const Tsidemenu* menu, int32_t code) {
    return menu && menu->sidebar ? menu->sidebar->find(code) : nullptr;
}

} // namespace

// The owner may be a side bar or any other component. With another owner the cast gives null,
// sectionOf then finds nothing, and the layer count is shown only if onLayersCaption is set.
TprojectPanel::TprojectPanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    setBounds(0, 0, gp(290), gp(300));
    withBackground = true;
    colour = plat::gfx::RGB(250, 250, 250);
    auto* bar = dynamic_cast<TsideBar*>(aowner);

    nameedit = new TeditPlus(this);
    nameedit->setParent(this);
    nameedit->onChange = {this, &TprojectPanel::doClick};
    copyTabs = new Ttabs(this);
    copyTabs->setParent(this);
    memo = new TMemoPlus(copyTabs);
    memo->setParent(copyTabs);
    memo->onChange = {this, &TprojectPanel::doClick};
    copyMemo = new TcopyRightPanel(copyTabs);
    copyMemo->setParent(copyTabs);
    copyMemo->onChange = {this, &TprojectPanel::doClick};
    fs = new TfontSimple(copyTabs);
    fs->setParent(copyTabs);
    fs->onChange = {this, &TprojectPanel::doClick};
    copyTabs->add(word("project", "Notes"))->setPage(memo);
    copyTabs->add(word("project", "Copyright text"))->setPage(copyMemo);
    copyTabs->add(word("project", "Copyright font"))->setPage(fs);

    sideMenu = new Tsidemenu(this);
    sideMenu->setParent(this);
    sideMenu->sidebar = bar;
    sideMenu->onClick = {this, &TprojectPanel::doClick};
    const std::string g = "project";
    sideMenu->add(word(g, "Create a new project"), 1);
    sideMenu->add(word(g, "Open an existing project"), 2)->onPopulate = {
        this, &TprojectPanel::doPopulate};
    Tsidemenuitem* save = sideMenu->add(word(g, "Save this project"), 3);
    save->onPopulate = {this, &TprojectPanel::doPopulate};
    save->endOfGroup = true;
    sideMenu->add(word(g, "Project shortcuts"), 8);
    sideMenu->add(word(g, "Map projection"), 9)->onPopulate = {this, &TprojectPanel::doPopulate};
    // Filled once by hand so that these three entries have their items before the first onPopulate
    // call.
    for (const int32_t id : {2, 3, 9})
        doPopulate(sideMenu->find(id));
    RefreshMenu();
    setHeight(gp(250) + sideMenu->naturalHeight());
    onResize = {this, &TprojectPanel::doResize};
    onReenter = {this, &TprojectPanel::doReenter};
    // Called directly because the size was set above, before onResize was connected.
    doResize(this);
}

// The handlers are dropped first, so that nothing done while the base class is destroyed can call
// back into a panel whose own members are gone.
TprojectPanel::~TprojectPanel() {
    onResize = {};
    onReenter = {};
}

// A set onMessage replaces the message box altogether.
void TprojectPanel::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

// Asks for a file and returns the chosen text with its table name; empty files mean the user
// cancelled. With onPickFile set no dialog is made, so the callback must answer in the same form,
// including the "folder|name|name" text that clickNew splits for several files.
TprojectPanel::Tchosen TprojectPanel::pick(bool save, int32_t type, const std::string& group,
                                           const std::string& preset, bool multi) {
    if (onPickFile)
        return onPickFile(save, type, group, preset, multi);
    Tpick picker;
    picker.multiselect = multi;
    // Type 211 holds tables, so the picker must also return which one was chosen; clickNew passes
    // it to the layer list.
    picker.withtable = type == 211;
    if (!preset.empty())
        picker.setFname(preset);
    const int32_t x = sideMenu->fx + 1;
    const int32_t y = sideMenu->fy;
    // The JPEG 2000 entry offers files and bare code streams alike.
    TpickTypes types;
    // A type outside 0 to 255 is left out of the set, which then stays empty.
    if (type >= 0 && type < 256)
        types.set(static_cast<std::size_t>(type));
    if (type == 210 && !save)
        types.set(100);
    const bool ok = save ? picker.Save(x, y, type, group) : picker.Open(x, y, types, group);
    if (!ok)
        return {};
    return {multi ? picker.getMulti() : picker.getFname(), picker.ftable};
}

// ---- the menu

void TprojectPanel::RefreshMenu() {
    if (Tsidemenuitem* entry = sideMenu->find(1)) {
        TmenuItem3& root = *entry->menu;
        root.clear();
        // Id 0 is the blank project for clickNew. The headings use -10, which no branch there
        // accepts, so a click on one does nothing.
        root.add(word("project", "Blank project"), 0)->endOfGroup = true;
        root.add(word("project", "Start project with file(s) of type") + ":", -10);
        // File types are offered as 100 plus the type, so type 6 becomes id 106 and clickNew takes
        // the 100 off again. Id 100 itself stays free for the recent sources below.
        for (const int32_t t : kNewTypes)
            root.add(t == 210 ? std::string("JPEG 2000 image (*.jp2, *.j2k)")
                     : os     ? os->fileDescription(t)
                              : std::to_string(t),
                     100 + t);
        if (r_basemap2::withImagery())
            root.add(word("project", "Satellite or aerial imagery"), 1000);
        root.add(word("project", "Open Street Map"), 1001);
        root.add(word("project", "Open Topo Map"), 1002);
        TlayerPanel::addServicesEntry(root, {this, &TprojectPanel::doPopulateWMTS});
        for (const int32_t t : {215, 152})
            root.add(os ? os->fileDescription(t) : std::to_string(t), 100 + t);
        const std::vector<std::string> sources =
            recent ? recent->getGroup("layers") : std::vector<std::string>{};
        if (!sources.empty()) {
            root.add("-", 0);
            root.add(word("project", "Start project with") + ":", -10);
            // All recent sources share id 100, so the hint is what tells them apart: it carries
            // the full source text, while the caption is for display.
            for (const std::string& s : sources)
                root.add(TlayerPanel::recentCaption(s), 100)->hint = s;
        }
    }
    // Saving needs a file the project came from, so a project without one has the entry greyed.
    sideMenu->enable(3, project && !project->originalFileName.empty());
    projectionText();
    updateShortcutMenu();
}

// Rebuilds the shortcut entry from the project's list. It must run after each change to that list,
// because the edit items refer to shortcuts by position.
void TprojectPanel::updateShortcutMenu() {
    Tsidemenuitem* entry = sideMenu->find(8);
    if (!entry)
        return;
    TmenuItem3& root = *entry->menu;
    root.clear();
    const std::string g = "shortcuts";
    TmenuItem3* add = root.add(word(g, "Add shortcut button"), 1);
    add->add(word(g, "Load a project"), 1002);
    add->add(word(g, "Reload the previous project"), 1006);
    add->add(word(g, "Save this project"), 1007);
    add->add(word(g, "View a file"), 1004);
    add->add(word("navigate", "Go to coordinate"), 1003);
    add->add(word("navigate", "Return to initial project viewpoint"), 1001);
    add->add(word(g, "Exit Quorvane"), 1008);
    const int32_t n = project ? project->shortcuts.count() : 0;
    // With no shortcuts there is nothing to edit, replace or export, so importing is a single
    // plain item.
    if (n == 0) {
        root.add(word(g, "Import shortcuts from file"), 13);
        return;
    }
    TmenuItem3* edit = root.add(word(g, "Edit shortcut buttons"), 7);
    for (int32_t i = 0; i < n; ++i) {
        // The shortcut's name: its caption before any hint and the "=".
        std::string label = project->shortcuts[i];
        // Cutting at "=" first keeps a "|" in the value from mattering: "Home|Go home=a|b" becomes
        // "Home|Go home", then "Home". A text with neither sign is kept whole.
        label = label.substr(0, label.find('='));
        label = label.substr(0, label.find('|'));
        // The id is 100 plus the position in the list, so the third shortcut has id 102.
        edit->add(label, 100 + i);
    }
    TmenuItem3* import = root.add(word(g, "Import shortcuts from file"), 13);
    import->add(word(g, "Replace shortcuts with shortcuts from file"), 13);
    import->add(word(g, "Add shortcuts from file"), 14);
    root.add(word(g, "Export shortcuts to file"), 15);
}

void TprojectPanel::doPopulate(plat::TObject* sender) {
    auto* entry = dynamic_cast<Tsidemenuitem*>(sender);
    if (!entry)
        return;
    // Emptied on each call, so the recent files and the project name are read afresh and no items
    // pile up.
    entry->menu->clear();
    switch (entry->id) {
    case 2:
        populateOpen(*entry->menu);
        break;
    case 3:
        populateSave(*entry->menu);
        break;
    case 9:
        populateProjection(*entry->menu);
        break;
    default:
        break;
    }
    // Connected again after filling, so that the entry goes on asking for its content.
    entry->onPopulate = {this, &TprojectPanel::doPopulate};
}

void TprojectPanel::doPopulateWMTS(plat::TObject* sender) {
    if (auto* node = dynamic_cast<TmenuItem3*>(sender))
        TlayerPanel::fillServices(*node);
}

void TprojectPanel::populateOpen(TmenuItem3& root) {
    // clickOpen tells the two kinds apart by id: 0 browses, and 1 opens the path held in the hint.
    root.add(word("project", "Browse for file") + " (*.geo)", 0)->bold = true;
    const std::vector<std::string> files =
        recent ? recent->getGroup("project") : std::vector<std::string>{};
    if (files.empty())
        return;
    root.add("-", 0);
    root.add(word("project", "or open a recent project") + ":", -10);
    for (const std::string& f : files)
        root.add(f, 1)->hint = f;
}

void TprojectPanel::populateSave(TmenuItem3& root) {
    const std::string g = "project";
    const std::string named = project ? project->fname : std::string();
    TmenuItem3* save =
        root.add(word(g, "Save project") + (named.empty() ? "" : " [" + named + "]"), 300);
    // A project without a file name can be saved only through "Save project as".
    save->enabled = !named.empty();
    // clickSave handles 300 to 302 itself and hands the remaining ids to onSaveImage.
    root.add(word(g, "Save project as"), 301);
    root.add(word(g, "Zip project with components"), 302)->endOfGroup = true;
    root.add(word(g, "Save as a calibrated jpg file"), 5);
    root.add(word(g, "Save as a calibrated tif file"), 4);
    root.add(word(g, "Save as a calibrated bmp file"), 3);
    root.add(word(g, "Save as a pdf file"), 33);
    root.add(word(g, "Save extract of vector layers"), 1);
    root.add(word(g, "Quick print"), 1000);
    root.add(word(g, "View as an overlay in Google Earth"), 125);
}

void TprojectPanel::populateProjection(TmenuItem3& root) {
    for (const Tpreset& p : kPresets)
        root.add(word("projection", p.caption), p.id);
    root.add(word("projection", "EPSG projection"), 10000);
    if (!recent)
        return;
    bool first = true;
    // A recent code is used directly as the item id, which clickProjection reads back as an EPSG
    // code when it is not the id of a preset.
    for (const std::string& code : recent->recentEPSG()) {
        int32_t n = 0;
        try {
            // std::stoi throws on text that does not start with a number and on one too large for
            // an int; such an entry is skipped and the rest of the list still appears.
            n = std::stoi(code);
        } catch (const std::exception&) {
            continue;
        }
        if (n <= 0)
            continue;
        // The separator waits for the first usable code, so a list of bad entries leaves no stray
        // line.
        if (first)
            root.add("-", 0);
        first = false;
        root.add("EPSG " + std::to_string(n) + ": " + epsgName(n), n);
    }
}

void TprojectPanel::projectionText() {
    Tsidemenuitem* entry = sideMenu->find(9);
    if (!entry || !project || !project->layers)
        return;
    std::string text;
    // Latitude and longitude is tested first, so the flag decides whatever projType holds.
    if (project->layers->fIsLl)
        text = projString(101, 4326);
    else if (project->projType == 0)
        text = word("projection", "Great Britain National Grid");
    else
        text = projString(project->projType, project->layers->epsgCode);
    // Repainted only when the text differs, since this runs on every menu refresh.
    if (entry->leftText != text) {
        entry->leftText = text;
        entry->invalidate();
    }
}

// ---- state

void TprojectPanel::setStatus(const std::string& text) {
    status = text;
    if (si)
        si->setStatus(text);
    r_base::settings().writestring("settings", "last project", text);
    if (onStatus)
        onStatus(text);
}

void TprojectPanel::doReenter(plat::TObject*) {
    reenter();
}

void TprojectPanel::reenter() {
    if (!project || !project->layers)
        return;
    // Setting the fields can fire onChange. With changing_ set, editChanged returns at once, so
    // filling them neither writes values back nor marks the project as changed.
    changing_ = true;
    nameedit->setText(project->title);
    memo->setText(project->notes);
    copyMemo->setBarText(project->layers->copyrightmessages);
    fs->setname(project->layers->copyrightFont);
    fs->setSize(project->layers->copyrightFontSizeMM);
    changing_ = false;
    RefreshMenu();
    sideMenu->enable(3, !project->originalFileName.empty());
}

// Called once a project has been replaced. The changed mark is cleared last, which also wipes
// marks made by the callback, so a caller that wants the project to count as changed must call
// setChanged afterwards.
void TprojectPanel::pageChanged() {
    if (onPageChanged)
        onPageChanged();
    if (project && project->layers) {
        changing_ = true;
        copyMemo->setBarText(project->layers->copyrightmessages);
        changing_ = false;
    }
    r_base::clearChanged();
}

// Brings the panel and the map into line with a project that is already open; it loads nothing.
// The page is refreshed before the fields, and listeners are told last, when everything here
// agrees with the new project.
void TprojectPanel::projectChanged() {
    const std::string file = project ? project->fname : std::string();
    log("project changed: " + file);
    setStatus(file.empty() ? word("general", "New project") : file);
    pageChanged();
    reenter();
    log("project changed: done");
    if (project)
        project->redraw();
    RefreshMenu();
    if (onProjectChanged)
        onProjectChanged(this);
}

// Replaces the open project with an empty one and loads the default styles. It asks nothing, so
// callers must have had the user's consent through onLeaveProject. The configuration folder must
// end with a separator, as the file name is simply appended.
void TprojectPanel::startProject() {
    if (!project)
        return;
    project->OpenNew();
    project->LoadStyles((os ? os->fconfig : std::string()) + "styles.ini");
    setStatus(word("general", "New project"));
}

// One layer gives "1 layer" and three give "3 layers", in the user's language; an empty list gives
// empty text, which clears an earlier caption.
void TprojectPanel::layersCaption() {
    const int32_t n = project && project->layers ? project->layers->getcount() : 0;
    std::string text;
    if (n == 1)
        text = "1 " + word("layer", "layer");
    else if (n > 1)
        text = std::to_string(n) + " " + word("layer", "layers");
    if (onLayersCaption)
        onLayersCaption(text);
    else if (TsideItem* item = sectionOf(sideMenu, 4))
        item->setSubCaption(text);
}

int32_t TprojectPanel::projCodeOfEpsg(int32_t epsg) {
    // Only the menu's own presets are taken by code; the rest stay EPSG projections.
    if (epsg == 4326)
        return 101;
    // EPSG 27700 belongs to code 0 and keeps it. Code 69 is a preset too but is missing from the
    // list below, so a system found under it stays 10000 with its EPSG number.
    const int32_t code = projFromEpsg(epsg);
    return code == 0 || code == 66 || code == 67 || code == 70 || code == 500 ? code : 10000;
}

std::string TprojectPanel::zipName(const std::string& projectFile) {
    if (projectFile.empty())
        return (os ? os->documents : std::string()) + "project.zip";
    std::filesystem::path p(projectFile);
    // "/maps/walk.geo" becomes "/maps/walk.zip". A path without a real file name, such as one
    // ending in "/" or "..", has no extension to replace and gets ".zip" appended.
    if (p.has_filename() && p.filename() != "." && p.filename() != "..")
        return p.replace_extension(".zip").string();
    return projectFile + ".zip";
}

// ---- clicks

void TprojectPanel::doClick(plat::TObject* sender) {
    if (sender == nameedit || sender == memo || sender == copyMemo || sender == fs) {
        editChanged(sender);
        return;
    }
    if (sender != sideMenu) {
        // The panel itself, a click choice or the project: the open project has changed.
        projectChanged();
        return;
    }
    setproc("doClick");
    sideMenu->setsel(nullptr);
    if (onHideStyleEditor && onHideStyleEditor())
        sideMenu->highlight(0);
    // Copied out before a handler runs, because the handlers may rebuild the menu and clear the
    // very items these values describe.
    const int32_t top = sideMenu->ftopid;
    const int32_t id = sideMenu->fid;
    const std::string hint = sideMenu->fvalue;
    const std::string caption = sideMenu->fsel ? sideMenu->fsel->caption : std::string();
    log("doClick " + std::to_string(top) + " " + std::to_string(id));
    // Goes false when a new or open request was refused or cancelled; the layer caption is then
    // left as it was.
    bool done = true;
    switch (top) {
    case 1:
        done = clickNew(id, hint, caption);
        break;
    case 2:
        done = clickOpen(id, hint);
        break;
    case 3:
        clickSave(id);
        break;
    case 8:
        if (onShortcut)
            onShortcut(id, sideMenu->fx, sideMenu->fy);
        // The callback may have added, edited or removed shortcuts, so the list is rebuilt at
        // once.
        updateShortcutMenu();
        break;
    case 9:
        clickProjection(id);
        break;
    default:
        break;
    }
    if (done)
        layersCaption();
    setproc("");
}

void TprojectPanel::editChanged(plat::TObject* sender) {
    if (changing_ || !project || !project->layers)
        return;
    if (sender == nameedit) {
        project->title = nameedit->getText();
        // The token manager keeps its own copy of the title, as it does of the notes, so each edit
        // is written to both places.
        if (tokenman)
            tokenman->projectName = project->title;
    } else if (sender == memo) {
        project->notes = memo->getText();
        if (tokenman)
            tokenman->projectNotes = project->notes;
    } else if (sender == copyMemo) {
        project->layers->copyrightmessages = copyMemo->getBarText();
    } else if (sender == fs) {
        project->layers->copyrightFont = fs->fontname();
        project->layers->copyrightFontSizeMM = fs->sizeMM();
    }
    r_base::setChanged();
}

// Starts a project from the chosen item and returns false when nothing was started. The user picks
// the file, or it is checked, before mayLeave asks about the open project, so cancelling the
// picker raises no question and loses nothing.
bool TprojectPanel::clickNew(int32_t id, const std::string& hint, const std::string& caption) {
    if (!project || !project->layers)
        return false;
    // This reference is used again after startProject, so OpenNew has to keep the same Tlayers
    // object.
    Tlayers& layers = *project->layers;
    auto mayLeave = [this] { return !onLeaveProject || onLeaveProject(); };
    if (id == 0) {
        if (!mayLeave())
            return false;
        startProject();
        pageChanged();
        reenter();
        project->redraw();
    } else if (id > 100 && id < 400) {
        const int32_t type = id - 100;
        // These four types take one file at a time: the area test, the saved view and the table
        // choice each work on a single name.
        const bool multi = type != 146 && type != 152 && type != 166 && type != 211;
        const Tchosen chosen = pick(false, type, "layers", {}, multi);
        if (chosen.files.empty())
            return false;
        std::string folder;
        std::string names = chosen.files;
        // Only the first bar is cut: "/maps|a.tif|b.tif" gives folder "/maps" and names
        // "a.tif|b.tif". A single file has no bar and leaves the folder empty.
        if (const auto bar = names.find('|'); bar != std::string::npos) {
            folder = names.substr(0, bar);
            names = names.substr(bar + 1);
        }
        const bool outside =
            type == 146 &&
            gpxOutside(folder.empty() ? names : (std::filesystem::path(folder) / names).string());
        if (!mayLeave())
            return false;
        startProject();
        if (outside)
            toLatLong();
        log("new project from " + names);
        // Emptied so that a reason shown below comes from this attempt and not from an earlier
        // one.
        r_layers::lasterror.clear();
        const int32_t index =
            type == 211 ? layers.add(folder, names, chosen.table) : layers.add(folder, names);
        log("end " + names);
        pageChanged();
        log("layer count: " + std::to_string(layers.getcount()));
        if (layers.getcount() == 0) {
            // The layer list's reason for the refusal when it gave one.
            message(r_layers::lasterror.empty() ? word("general", "no") : r_layers::lasterror);
        } else if (type == 152) {
            savedView(folder.empty() ? names : (std::filesystem::path(folder) / names).string());
        } else if (onFirstNavigate) {
            // A negative index means no particular layer was reported, although the list is not
            // empty; the view then goes to the first layer.
            onFirstNavigate(layers.getLayer(index >= 0 ? index : 0));
        }
        if (const Tlayer* added = index >= 0 ? layers.getLayer(index) : nullptr)
            if (const std::string missing = added->notDrawnYet(); !missing.empty())
                message(missing);
    } else if (id == 100) {
        std::string source = hint;
        std::string table;
        // A table follows its file in brackets: "roads.gpkg[paths]" gives source "roads.gpkg" and
        // table "paths".
        if (const auto open = hint.find('['); open != std::string::npos) {
            source = hint.substr(0, open);
            table = hint.substr(open + 1);
            if (!table.empty() && table.back() == ']')
                table.pop_back();
        }
        // A bar marks a folder source, which has no single file to look for; folderAdd deals with
        // it.
        const bool isFolder = source.find('|') != std::string::npos;
        if (!isFolder && !fileThere(source)) {
            message(word("general", "file not found") + ": \"" + source + "\"");
            return false;
        }
        const bool outside =
            !isFolder && os && os->getFileType(source) == 146 && gpxOutside(source);
        if (!mayLeave())
            return false;
        startProject();
        if (outside)
            toLatLong();
        if (recent)
            recent->add("layers", hint);
        // Done before the layer is added, because it clears the changed mark that setChanged sets
        // further down.
        pageChanged();
        if (isFolder) {
            folderAdd(source);
        } else {
            const int32_t index = layers.addEx(source, table);
            if (os && os->getFileType(source) == 152)
                savedView(source);
            else if (onFirstNavigate && layers.getcount() > 0)
                onFirstNavigate(layers.getLayer(index >= 0 ? index : 0));
            r_base::setChanged();
        }
    } else if ((id >= 1000 && id <= 1002) || (id >= 2000 && id <= 2099)) {
        addWebTiles(id, caption);
    } else if (id > 2099 && id <= 2999) {
        // Past the menu's range of services: the menu is rebuilt and nothing is added.
    } else {
        return false;
    }
    RefreshMenu();
    if (recent)
        recent->lastLiveLayer.clear();
    if (onProjectChanged)
        onProjectChanged(this);
    return true;
}

// Needs a project with a layer list, which clickNew has checked. It starts no new project, so the
// user is not asked about leaving the open one.
void TprojectPanel::addWebTiles(int32_t id, const std::string& caption) {
    // A web-tile layer joins the open project at the bottom.
    Tlayers& layers = *project->layers;
    const Tlayer* added = nullptr;
    // Ids from 2000 are services found by their caption. The fixed ones are turned into layer
    // types: 1001 gives 1001 - 1000 + 30 = 31.
    if (id >= 2000) {
        added = TlayerPanel::addTileService(layers, caption);
    } else {
        const int32_t index = layers.add(id - 1000 + 30);
        added = index >= 0 ? layers.getLayer(index) : nullptr;
    }
    if (onSetView)
        onSetView(250000, 250000, 10000);
    project->redraw();
    if (const std::string missing = added ? added->notDrawnYet() : std::string(); !missing.empty())
        message(missing);
}

// The source must contain a bar. With one bar the rest is an extension: "/maps|tif" looks up the
// type of "x.tif" and adds the folder's files of that type. With more bars the rest is a list of
// names, as in "/maps|a.tif|b.tif".
void TprojectPanel::folderAdd(const std::string& source) {
    Tlayers& layers = *project->layers;
    const auto bar = source.find('|');
    const std::string folder = source.substr(0, bar);
    const std::string rest = source.substr(bar + 1);
    if (rest.find('|') == std::string::npos) {
        const int32_t type = os ? os->getFileType("x." + rest) : 0;
        if (layers.add(folder, type, true) < 0) {
            message(word("general", "No files found"));
            return;
        }
    } else {
        (void)layers.add(folder, rest);
    }
    if (onFirstNavigate && layers.getcount() > 0)
        onFirstNavigate(layers.getLayer(0));
}

void TprojectPanel::savedView(const std::string& file) {
    TQVini ini(file, true);
    double x = ini.readFloat("view", "centre x", 100000);
    double y = ini.readFloat("view", "centre y", 100000);
    double scale = ini.readFloat("view", "scale", 10000);
    // A broken view in the file falls back to the defaults.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        x = 100000;
        y = 100000;
    }
    // The finite test is needed as well, because a NaN scale would pass the comparison with zero.
    if (!std::isfinite(scale) || scale <= 0)
        scale = 10000;
    if (onSetView)
        onSetView(x, y, scale);
    if (project)
        project->redraw();
}

// Settles which file to open and leaves the opening to onOpenProject. True means a file was handed
// over, not that it could be read.
bool TprojectPanel::clickOpen(int32_t id, const std::string& hint) {
    std::string file;
    if (id == 0) {
        file = pick(false, 17, "projects", {}, false).files;
        if (file.empty())
            return false;
    } else if (id == 1) {
        file = hint;
        if (!fileThere(file)) {
            message(word("general", "file not found") + ": \"" + file + "\"");
            return false;
        }
    } else {
        return false;
    }
    key = file;
    if (onOpenProject)
        onOpenProject(file);
    return true;
}

void TprojectPanel::saved() {
    r_base::clearChanged();
    // The title is refilled from the project; without the guard this would mark the freshly saved
    // project as changed.
    changing_ = true;
    nameedit->setText(project->title);
    changing_ = false;
    if (tokenman)
        tokenman->projectName = project->title;
    if (os)
        r_edit::done();
}

void TprojectPanel::clickSave(int32_t id) {
    if (!project)
        return;
    switch (id) {
    case 300:
        // saveAs tells the user itself why a save failed, so nothing is added here and the changed
        // mark stays.
        if (!project->originalFileName.empty() && project->saveAs(project->originalFileName))
            saved();
        break;
    case 301: {
        const std::string file = pick(true, 17, "project", project->fname, false).files;
        // The new name is taken after a successful write, so a cancelled or failed save leaves the
        // project under its old name.
        if (file.empty() || !project->saveAs(file))
            break;
        project->fname = file;
        setStatus(file);
        saved();
        break;
    }
    case 302: {
        const std::string file =
            pick(true, 25, "zipped project", zipName(project->fname), false).files;
        if (file.empty())
            break;
        TzipProject zip;
        zip.project = project;
        if (!zip.saveas(file)) {
            message("\"" + file + "\" not saved");
            break;
        }
        if (os)
            r_edit::done();
        zip.showMessage();
        break;
    }
    default:
        if (onSaveImage)
            onSaveImage(id, sideMenu->fx + 1, sideMenu->fy);
        break;
    }
}

void TprojectPanel::clickProjection(int32_t id) {
    if (!project || !project->layers)
        return;
    Tlayers& layers = *project->layers;
    // Sets the system in the project, the layer list and the global projection together; code 101
    // also turns on the latitude and longitude flag, and any other code turns it off.
    auto set = [&](int32_t code, int32_t epsg) {
        project->projType = code;
        layers.epsgCode = epsg;
        layers.fIsLl = code == 101;
        if (projection)
            projection->setSystem(code, epsg);
    };
    bool known = false;
    for (const Tpreset& p : kPresets)
        if (p.id == id) {
            set(p.code, p.epsg);
            known = true;
        }
    if (!known && id == 10000) {
        // Stays 0 when the choice is cancelled, and the method then returns before anything is set
        // or marked as changed.
        int32_t code = 0;
        if (onPickEpsg) {
            code = onPickEpsg(layers.epsgCode);
        } else {
            TepsgPopup pop;
            pop.setCode(layers.epsgCode);
            if (pop.execute(sharedEpsg(), sideMenu->fx, sideMenu->fy))
                code = pop.getCode();
        }
        if (code <= 0)
            return;
        set(projCodeOfEpsg(code), code);
        if (recent)
            recent->addEPSG(code);
    } else if (!known && id > 0) {
        set(10000, id);
        if (recent)
            recent->addEPSG(id);
    }
    r_base::setChanged();
    projectionText();
}

void TprojectPanel::doReloadLast() {
    // The stack has to hold the current project and the one before it, so with fewer than two
    // entries there is nothing to go back to.
    if (!project || project->projectStack.count() < 2)
        return;
    if (onLeaveProject && !onLeaveProject())
        return;
    if (onReloadLast)
        onReloadLast();
    projectChanged();
}

void TprojectPanel::start(bool withRecent) {
    Tsidemenuitem* entry = sideMenu->find(withRecent ? 2 : 1);
    if (!entry)
        return;
    // Puts the mouse pointer on the menu entry, 10 pixels in from its right edge and 8 down, so an
    // entry 290 wide is met at 280, 8.
    const TPoint p = entry->clientToScreen({entry->width() - 10, 8});
    plat::ui::setCursorPos(p.x, p.y);
}

// Stacks the menu, the title field and the tabs. With gp leaving sizes as they are, a menu 150
// high puts the title at 170 and the tabs at 194; in a panel 400 high the tabs get 400 - 194 - 4 =
// 202. Sizes are kept at 1 or more when the panel is tiny.
void TprojectPanel::doResize(plat::TObject*) {
    if (!sideMenu || !nameedit || !copyTabs)
        return;
    const int32_t w = std::max(width(), 1);
    const int32_t menuH = sideMenu->naturalHeight();
    sideMenu->setBounds(0, 0, w, menuH);
    const int32_t editTop = menuH + gp(20);
    nameedit->setBounds(gp(4), editTop, std::max(w - gp(8), 1), gp(20));
    const int32_t tabsTop = editTop + gp(24);
    copyTabs->setBounds(gp(4), tabsTop, std::max(w - gp(8), 1),
                        std::max(height() - tabsTop - gp(4), 1));
    if (si)
        copyTabs->selTabColour = si->fcolour;
}

void TprojectPanel::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.font().setColor(plat::gfx::RGB(0, 0, 80));
    // Drawn after the base class has painted, in the gap of gp(20) that doResize leaves between
    // the menu and the title field.
    if (sideMenu)
        c.textOut(gp(4), sideMenu->height() + gp(4), word("project", "Project title"));
}

} // namespace qv
