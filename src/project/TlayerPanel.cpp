/*
 * Runs the layers panel: a side menu of "add" commands above a scrolling list with one row per
 * layer, the highest index at the top. Menu entries carry numeric ids that encode a file type, a
 * basemap code or a web service, and menuClick decodes them and adds the layer. The add paths then
 * rebuild the rows through update, let the view move for a first layer, mark the project changed
 * and ask for a redraw. Since update deletes and recreates the rows, no row pointer may be kept
 * across it. Row clicks and drops return to doClick and doDrop, which change the layer list.
 */
#include "project/TlayerPanel.h"

#include "controls/TVscrollControl2.h"
#include "controls/TmenuItem3.h"
#include "controls/Tpick.h"
#include "controls/TsideBar.h"
#include "controls/Tsidemenu.h"
#include "controls/r_sidePanel_p.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "foundation/r_colour.h"
#include "platform/ui/Screen.h"
#include "project/Tlayer.h"
#include "project/TlayerItem.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"
#include "project/Trecent.h"
#include "project/r_layers.h"
#include "ukdata/TpredefinedOptions.h"
#include "ukdata/TprojectionBase.h"
#include "ukdata/TukData.h"
#include "ukdata/r_basemap2.h"
#include "web/r_wmts.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <limits>

namespace qv {

using sidepanel::gp;

namespace {

std::string word(const std::string& term) {
    return os ? os->wd(term) : term;
}

std::string describe(int32_t type) {
    return os ? os->fileDescription(type) : std::to_string(type);
}

// The characters are taken as unsigned because std::tolower is undefined for negative values,
// which bytes above 127 would be where char is signed.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return s;
}

// A number of a layer-settings file's [view]; a missing key or a text that is no number whole
// reads the default, a number too large for a double reads as not finite.
double viewNumber(const TQVini& ini, const std::string& key, double def) {
    const std::string text = ini.readString("view", key, "");
    if (text.empty())
        return def;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an old ERANGE would otherwise
    // spoil a good number.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // Rejects text with anything left over: "12abc" stops at "a" and gives the default. "1e400" is
    // read whole but out of range and becomes infinity, which checkCentre then replaces.
    if (end == text.c_str() || *end != '\0')
        return def;
    return errno == ERANGE ? std::numeric_limits<double>::infinity() : v;
}

constexpr TColor kRowBlue = 172 | (200 << 8) | (234 << 16);

// The UK basemap entries: library code and caption, in menu order.
struct Tbasemap {
    int32_t code;
    const char* caption;
};
// The code serves as menu id, as key for the data check and as the number the layer is added with.
// libraryScale needs a case for it too, or a first layer of that kind leaves the view where it
// was.
constexpr Tbasemap kBasemaps[] = {
    {16, "Ordnance Survey online basemap (Open Data)"},
    {17, "Ordnance Survey Zoomstack"},
    {10, "Ordnance Survey Open Map"},
    {11, "Ordnance Survey Vector Map Local"},
    {12, "Ordnance Survey Open MasterMap Topography"},
    {13, "Ordnance Survey Terrain 50"},
    {15, "Water bodies"},
    {20, "Land Registry"},
    {21, "Forestry Commission's National Forest Inventory"},
    {23, "Northern Ireland base map tiles"},
    {24, "Northern Ireland Terrain 50"},
};

// The project's projection decides when there is one. The panel asks only once, while it is built.
bool ukOffered() {
    return projection ? projection->fukenabled : r_basemap2::ukEnabled();
}

} // namespace

// The ids 1, 2 and 3 of the top items are used again elsewhere: buildAddMenus finds the first two
// by them, doPopulate checks for 3, and menuClick tells entries apart by the top item they belong
// to.
TlayerPanel::TlayerPanel(plat::ui::TComponent* aowner) : TQVcontrol(aowner) {
    setBounds(0, 0, 300, gp(200));
    colour = 0xFFFFFF;
    withBackground = true;
    sidemenu = new Tsidemenu(this);
    sidemenu->setParent(this);
    sidemenu->onClick = {this, &TlayerPanel::doClick};
    sidemenu->add(word("Add file or files as a layer"), 1);
    sidemenu->add(word("Create a layer from a directory of files"), 2);
    if (ukOffered())
        sidemenu->add(word("Add a UK basemap library layer"), 3)->onPopulate = {
            this, &TlayerPanel::doPopulate};
    listPanel = new TVscrollControl2(this);
    listPanel->setParent(this);
    listPanel->onScroll = {this, &TlayerPanel::doHideDlg};
    // The scroll bar only when the rows need it: it would hide the rows' menu arrows.
    listPanel->alwaysShowScroll = false;
    listPanel->setVisible(false);
    onResize = {this, &TlayerPanel::doResize};
    // The side bar re-enters the panel when its section opens and when the project changes.
    onReenter = {this, &TlayerPanel::doReenter};
}

void TlayerPanel::doReenter(plat::TObject*) {
    update();
}

TlayerPanel::~TlayerPanel() {
    markDestroying();
    onResize = {};
    // The handlers are dropped before the rows are deleted, so no late resize or re-entry can
    // start an update in the middle of the teardown.
    onReenter = {};
    clear();
}

// A list set on the panel itself wins over the project's. It is looked up at each use, because the
// project can change, and it is null when there is neither.
Tlayers* TlayerPanel::list() const {
    if (layers)
        return layers;
    return project ? project->layers.get() : nullptr;
}

void TlayerPanel::paint() {
    TQVcontrol::paint();
}

void TlayerPanel::clear() {
    freeStyleEditor(true);
    // A remembered drag source is one of the rows about to be deleted.
    dropLayer = nullptr;
    std::vector<TlayerItem*> rows;
    // The rows are moved out first, so code that runs during the deletes and walks `a` finds it
    // empty instead of full of dead pointers.
    rows.swap(a);
    for (TlayerItem* r : rows)
        delete r;
}

// Turns a stored source into menu text. A plain file stays as it is, "/maps|tif" becomes "/maps -
// tif", and "/maps|a.TIF|b.TIF" becomes "/maps - tif" followed by the word for "various", with the
// extension taken from the first file.
std::string TlayerPanel::recentCaption(const std::string& entry) {
    const auto bar = entry.find('|');
    if (bar == std::string::npos)
        return entry;
    const std::string folder = entry.substr(0, bar);
    const std::string rest = entry.substr(bar + 1);
    const auto next = rest.find('|');
    if (next == std::string::npos)
        return folder + " - " + rest;
    std::string ext = std::filesystem::path(rest.substr(0, next)).extension().string();
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    return folder + " - " + lower(ext) + " " + word("various");
}

// Ids are an offset plus the type code: 100 for files and 400 for folders, so type 6 is 106 in the
// first menu and 406 in the second. menuClick subtracts the same offsets, so both places must
// change together.
void TlayerPanel::buildAddMenus() {
    if (Tsidemenuitem* files = sidemenu->find(1)) {
        TmenuItem3& root = *files->menu;
        root.clear();
        auto type = [&](int32_t code) { root.add(describe(code), 100 + code); };
        type(1);
        type(7);
        type(73);
        type(6);
        type(211);
        root.add(word("Bitmap tiles") + " (bmp,tif,jpg,ecw,jp2,j2k)", 98);
        for (const int32_t code : {4, 5, 3, 140, 14, 215})
            type(code);
        // JPEG 2000 files and bare code streams are one entry: the picker offers both.
        root.add("JPEG 2000 image (*.jp2, *.j2k)", 100 + 210);
        for (const int32_t code : {146, 166})
            type(code);
        if (r_basemap2::withImagery())
            root.add("Satellite or aerial imagery", 1000);
        root.add("Open Street Map", 1001);
        root.add("Open Topo Map", 1002);
        addServicesEntry(root, {this, &TlayerPanel::doPopulate});
        TmenuItem3* settings = root.add(describe(152), 252);
        const std::vector<std::string> sources =
            recent ? recent->getGroup("layers") : std::vector<std::string>{};
        if (!sources.empty()) {
            settings->endOfGroup = true;
            // Recent sources all share id 100, and the full source travels in `hint`, where
            // menuClick reads it back. The caption is shortened and could not be turned back into
            // a path.
            for (const std::string& s : sources)
                root.add(recentCaption(s), 100)->hint = s;
        }
    }
    if (Tsidemenuitem* folders = sidemenu->find(2)) {
        TmenuItem3& root = *folders->menu;
        root.clear();
        for (const int32_t code : {1, 6, 211, 4, 5, 3, 14, 215, 100, 210})
            root.add(describe(code), 400 + code);
    }
}

// Fills submenus at the moment they open, for two kinds of sender: the basemap item of the side
// menu and the tile service entry within a menu.
void TlayerPanel::doPopulate(plat::TObject* sender) {
    if (auto* entry = dynamic_cast<Tsidemenuitem*>(sender)) {
        if (entry->id != 3)
            return;
        TmenuItem3& root = *entry->menu;
        root.clear();
        for (const Tbasemap& b : kBasemaps) {
            TmenuItem3* mi = root.add(b.caption, b.code);
            // Code 16 stays enabled without a data check; the others are greyed out while their
            // data is not present.
            mi->enabled = b.code == 16 || r_basemap2::UKdataPresent(b.code);
            mi->endOfGroup = b.code == 17;
        }
        return;
    }
    if (auto* node = dynamic_cast<TmenuItem3*>(sender); node && node->id == 1003)
        fillServices(*node);
}

void TlayerPanel::addServicesEntry(TmenuItem3& root, plat::TNotifyEvent populate) {
    std::vector<std::string> services;
    r_wmts::getWMTSlist(services);
    if (services.empty())
        return;
    // The services are read again when the entry opens.
    TmenuItem3* xyz = root.add("Web Map Tile Service (XYZ)", 1003);
    xyz->onPopulate = populate;
    // A placeholder that gives the entry a submenu to open. fillServices removes it before it adds
    // the real names.
    xyz->add("dummy", 1);
}

void TlayerPanel::fillServices(TmenuItem3& node) {
    node.clear();
    std::vector<std::string> services;
    r_wmts::getWMTSlist(services);
    // The limit of 1000 keeps the ids within 2000 to 2999, the range menuClick accepts for
    // services. The caption must stay the bare service name, since the layer is later made from it
    // and not from the id.
    for (size_t i = 0; i < services.size() && i < 1000; ++i)
        node.add(services[i], 2000 + static_cast<int32_t>(i));
}

Tlayer* TlayerPanel::addTileService(Tlayers& list, const std::string& service) {
    int32_t level = r_wmts::kDefaultLevel;
    std::string url;
    (void)r_wmts::getUrl(service, level, url);
    Tlayer* layer = list.getLayer(list.add(33));
    layer->name = service;
    // The options are created only when adding the layer did not already supply them, so the
    // settings below always have an object to go to.
    if (!layer->preDefinedOptions)
        layer->preDefinedOptions = std::make_unique<TpredefinedOptions>(33);
    layer->preDefinedOptions->dataset = service;
    layer->preDefinedOptions->url = url;
    layer->preDefinedOptions->zoomLevel = level;
    return layer;
}

// Rebuilds the whole panel from the layer list. The flag stops re-entry, because setting the
// panel's own height comes back through doResize. A standard exception is logged and kept in
// `ferr`, and the flag is reset after it, so one failure does not block later updates.
void TlayerPanel::update() {
    if (updating_)
        return;
    updating_ = true;
    log("layer panel update start");
    sidepanel::WaitCursor wait;
    try {
        clear();
        buildAddMenus();
        Tlayers* l = list();
        const int32_t count = l ? l->getcount() : 0;
        const int32_t rowH = gp(18);
        const TColor rowColour = r_colour::FadeColour(kRowBlue, 0xFFFFFF, 60);
        // Sized first and then filled by index, so that a[r] shows layer r although the rows are
        // made from the top down. With three layers and rows 18 high, layer 2 lies at y = 0, layer
        // 1 at 18 and layer 0 at 36.
        a.assign(static_cast<size_t>(count), nullptr);
        int32_t y = 0;
        for (int32_t r = count - 1; r >= 0; --r) {
            auto* row = new TlayerItem(listPanel->fpanel);
            row->setParent(listPanel->fpanel);
            row->index = r;
            row->colour = rowColour;
            row->view = view;
            // The rows receive copies of the panel's callbacks and view pointer, so replacing one
            // on the panel reaches the rows only at the next update.
            row->editorLayer = editorLayer;
            row->onHideEditor = onHideEditor;
            row->setLayer(l->getLayer(r));
            row->setBounds(0, y, width(), rowH);
            row->onClick = {this, &TlayerPanel::doClick};
            row->onDrop = {this, &TlayerPanel::doDrop};
            row->onMenu = {this, &TlayerPanel::doMenu};
            row->onMenuPoint = onMenuPoint;
            row->onStartDrop = {this, &TlayerPanel::doStartDrop};
            a[static_cast<size_t>(r)] = row;
            y += rowH;
            // The open layer editor stays with its layer's new row.
            if (editorLayer && editorLayer() == row->flayer) {
                row->setsel(true);
                // The editor's former row was deleted by clear above, so its owner has to be given
                // the new one.
                if (onEditorRow)
                    onEditorRow(row);
            }
        }
        const int32_t top = sidemenu->naturalHeight();
        const int32_t need = count * rowH;
        int32_t listH = need;
        // One row height is held back from the limit, and at least one row stays visible. With a
        // limit of 400, a menu of 60 and rows of 18, the list may take 322: 17 rows (306) fit,
        // while 18 rows (324) are cut and scroll.
        const bool cut = maxHeight && need > std::max(maxHeight() - rowH - top, rowH);
        if (cut)
            listH = std::max(maxHeight() - rowH - top, rowH);
        if (count == 0) {
            listPanel->setVisible(false);
            listH = 0;
        } else {
            listPanel->setBounds(0, top, width(), listH);
            // The scroll range is the height of all rows, while the bounds hold only the part that
            // is shown.
            listPanel->setmax(need);
            listPanel->setVisible(true);
            // A cut list scrolls: the rows leave the scroll bar its room.
            if (cut)
                for (TlayerItem* row : a)
                    row->setWidth(listPanel->fpanel->width());
        }
        const int32_t newHeight = std::max(top + listH, 1);
        // Changed only when it differs, so the owner is not told to lay itself out again after an
        // update that kept the size. `updating_` is still set here, which keeps the resulting
        // resize from starting another update.
        if (newHeight != height()) {
            setHeight(newHeight);
            if (onChangeheight)
                onChangeheight(this);
        }
        if (si) {
            si->setSubCaption(count == 0   ? ""
                              : count == 1 ? "1 " + word("layer")
                                           : std::to_string(count) + " " + word("layers"));
            si->invalidate();
        }
    } catch (const std::exception& e) {
        seterr(e.what());
        log("update: " + ferr);
    }
    updating_ = false;
    log("layer panel update finish");
}

void TlayerPanel::RefreshVisibility() {
    for (TlayerItem* row : a)
        row->invalidate();
}

void TlayerPanel::doResize(plat::TObject*) {
    sidemenu->setBounds(0, 0, width(), sidemenu->naturalHeight());
    // The height the panel sets for itself comes back here: the rows are already laid out.
    if (!updating_)
        update();
}

void TlayerPanel::redraw() {
    if (onRedraw)
        onRedraw(this);
}

// Both a scroll handler and a helper called directly by menuClick and doClose. Only a scroll
// repaints the rows.
void TlayerPanel::doHideDlg(plat::TObject* sender) {
    if (onHideEditor && editorLayer && editorLayer())
        onHideEditor(this);
    if (sender == listPanel)
        RefreshVisibility();
}

void TlayerPanel::doClose(plat::TObject*) {
    sidemenu->highlight(0);
    sidemenu->clearSel();
    doHideDlg(this);
    for (TlayerItem* row : a)
        row->setsel(false);
}

// The answer is empty when nothing was chosen, a path for a single choice, or "folder|file|file"
// for several. The table name comes back through `table`, which is emptied first so that no
// earlier name is left in it. When set, onPick replaces the dialogs altogether.
std::string TlayerPanel::pick(const std::vector<int32_t>& types, bool several, bool folder,
                              std::string& table) {
    table.clear();
    if (onPick)
        return onPick(types, several, folder, table);
    Tpick picker;
    picker.multiselect = several;
    TpickTypes set;
    for (const int32_t t : types)
        if (t >= 0 && t < 256)
            set.set(static_cast<std::size_t>(t));
    // The folder dialog takes one type only, the first of the list, or 0 when the list is empty.
    if (folder)
        return picker.chooseDir(sidemenu->fx - 1, sidemenu->fy, types.empty() ? 0 : types[0],
                                "layers")
                   ? picker.getPath()
                   : std::string();
    if (!picker.Open(sidemenu->fx + 1, sidemenu->fy, set, "layers"))
        return {};
    table = picker.ftable;
    return several ? picker.getMulti() : picker.getFname();
}

// Understands three forms: a file, "folder|extension" for a whole folder, and "folder|file|file"
// for chosen files. For "/maps|tif" the type is looked up from the made-up name "x.tif". The
// caller must have made sure that there is a layer list.
int32_t TlayerPanel::addSource(const std::string& source, const std::string& table) {
    Tlayers* l = list();
    const auto bar = source.find('|');
    if (bar == std::string::npos)
        return l->addEx(source, table);
    const std::string folder = source.substr(0, bar);
    const std::string rest = source.substr(bar + 1);
    if (rest.find('|') == std::string::npos)
        return l->add(folder, os ? os->getFileType("x." + rest) : 0, true);
    return l->add(folder, rest, table);
}

// Common end of adding files and folders. The editor is released before update deletes the row it
// belongs to, and checkCentre runs after the layer is in the list because it goes by the count.
// The notices come last, when the new layer is already on the panel and a redraw has been asked
// for.
void TlayerPanel::added(int32_t index, const std::string& file) {
    if (index < 0) {
        // A folder without files of its type leaves no reason of its own.
        r_base::errmsg(r_layers::lasterror.empty() ? word("No files found") : r_layers::lasterror);
        return;
    }
    if (onFreeEditor)
        onFreeEditor(this);
    update();
    checkCentre(file);
    r_base::setChanged();
    redraw();
    tellNotDrawn(index);
    tellForeignSystem(index);
}

void TlayerPanel::menuClick() {
    // The choice is copied first, since clearing the selection and the later update, which
    // rebuilds the add menus, take the chosen entry away.
    const int32_t id = sidemenu->fid;
    const int32_t top = sidemenu->ftopid;
    const std::string hint = sidemenu->fsel ? sidemenu->fsel->hint : std::string();
    const std::string caption = sidemenu->fsel ? sidemenu->fsel->caption : std::string();
    sidemenu->clearSel();
    doHideDlg(sidemenu);
    // A refusal below reports its own reason, never an older one.
    r_layers::lasterror.clear();
    Tlayers* l = list();
    if (!l)
        return;
    std::string table;
    if (id == 98 && top == 1) {
        const std::string chosen = pick({3, 4, 5, 14, 100, 210, 215}, true, false, table);
        const auto bar = chosen.find('|');
        if (bar == std::string::npos)
            return;
        // One layer holds images of one type.
        std::string ext;
        std::string rest = chosen.substr(bar + 1);
        // Walks the names between the bars, the last one included, and compares extensions without
        // regard to case. For "a.tif|b.TIF|c.png" the second matches ".tif" and the third does
        // not, so the whole choice is refused. The first name, at position 0, has nothing to be
        // compared with.
        for (size_t from = 0; from <= rest.size();) {
            const auto next = std::min(rest.find('|', from), rest.size());
            const std::string e =
                lower(std::filesystem::path(rest.substr(from, next - from)).extension().string());
            if (from > 0 && e != ext) {
                r_base::errmsg("You may not select files of different types in the same layer");
                return;
            }
            ext = e;
            from = next + 1;
        }
        added(l->add(chosen.substr(0, bar), rest));
    } else if (id == 100) {
        // A recent source may end in a table name in brackets: "/data/a.gpkg[roads]" is split into
        // the file "/data/a.gpkg" and the table "roads".
        const auto open = hint.find('[');
        const std::string file = hint.substr(0, open);
        std::string tableName;
        if (open != std::string::npos) {
            tableName = hint.substr(open + 1);
            if (!tableName.empty() && tableName.back() == ']')
                tableName.pop_back();
        }
        // Only a single file is checked for existence, as a source with a bar is a folder with an
        // extension or a list of names. The check comes before the recent list is touched, so a
        // missing file is not recorded anew.
        if (file.find('|') == std::string::npos && !std::filesystem::exists(file)) {
            r_base::yo(word("file not found") + ": \"" + file + "\"");
            return;
        }
        sidepanel::WaitCursor wait;
        if (recent)
            recent->add("layers", hint);
        added(addSource(file, tableName), file.find('|') == std::string::npos ? file : "");
    } else if (id >= 101 && id <= 399) {
        // Types 152, 166 and 211 are picked one at a time; the others may be picked together and
        // then come back with the folder in front.
        const int32_t type = id - 100;
        const bool several = type != 152 && type != 166 && type != 211;
        const std::string chosen =
            pick(type == 210 ? std::vector<int32_t>{100, 210} : std::vector<int32_t>{type}, several,
                 false, table);
        if (chosen.empty())
            return;
        const auto bar = chosen.find('|');
        if (bar == std::string::npos)
            added(l->addEx(chosen, table), type == 152 ? chosen : "");
        else
            added(l->add(chosen.substr(0, bar), chosen.substr(bar + 1), table));
    } else if (id >= 400 && id <= 599) {
        const int32_t type = id - 400;
        const std::string folder = pick({type}, false, true, table);
        if (folder.empty())
            return;
        if (onFreeEditor)
            onFreeEditor(this);
        // The same "folder|extension" form that addSource splits, so the entry in the recent list
        // can later be added again without the dialog.
        const std::string source = folder + "|" + Tos::getEXT(type);
        if (recent)
            recent->add("layers", source);
        added(addSource(source, ""));
    } else if (top == 3) {
        // Basemap ids are the bare library codes, so the top item they hang from identifies them
        // and not a number range.
        addBasemap(id);
    } else if ((id >= 1000 && id <= 1003) || (id >= 2000 && id <= 2999)) {
        addWebTiles(id, caption);
    }
}

void TlayerPanel::notice() {
    if (onNotice)
        onNotice();
}

// A code without a library name is ignored. The order is that of the other add paths: release the
// editor, rebuild the rows, then place the view by the new count.
void TlayerPanel::addBasemap(int32_t code) {
    Tlayers* l = list();
    if (!l || r_basemap2::libraryName(code).empty())
        return;
    const int32_t index = l->add(code);
    if (onFreeEditor)
        onFreeEditor(this);
    update();
    checkCentre();
    r_base::setChanged();
    notice();
    redraw();
    tellNotDrawn(index);
}

// An index outside the list is accepted and says nothing, so callers can pass on the result of an
// add unchecked.
void TlayerPanel::tellNotDrawn(int32_t index) {
    Tlayers* l = list();
    const Tlayer* layer = l && index >= 0 && index < l->getcount() ? l->getLayer(index) : nullptr;
    if (const std::string missing = layer ? layer->notDrawnYet() : std::string(); !missing.empty())
        r_base::yo(missing);
}

// Used for added files and folders only; basemap and web tile layers do not go through this check.
void TlayerPanel::tellForeignSystem(int32_t index) {
    Tlayers* l = list();
    const Tlayer* layer = l && index >= 0 && index < l->getcount() ? l->getLayer(index) : nullptr;
    if (!layer)
        return;
    // Without a project the list's EPSG code alone names the system.
    const int32_t projType = project ? project->projType : (l->epsgCode == 27700 ? 0 : 10000);
    const std::string notice = layer->foreignSystemNotice(projType, l->epsgCode);
    if (!notice.empty())
        r_base::yo(notice);
}

void TlayerPanel::addWebTiles(int32_t id, const std::string& caption) {
    Tlayers* l = list();
    sidepanel::WaitCursor wait;
    int32_t index = -1;
    if (id >= 1000 && id <= 1002) {
        // The ids 1000, 1001 and 1002 become the layer codes 30, 31 and 32.
        index = l->add(id - 1000 + 30);
    } else if (id >= 2000) {
        // Service entries are recognised by their caption, which is the service name.
        // addTileService returns the layer, so its index has to be looked up for the notice below.
        index = l->indexOf(addTileService(*l, caption));
    }
    if (onFreeEditor)
        onFreeEditor(this);
    update();
    // A web layer that is alone in the list gets a fixed place and scale here, not the scale
    // libraryScale holds for its code. With more layers checkCentre leaves the view alone.
    if (index >= 0 && l->getcount() == 1) {
        if (view) {
            view->centrex = 250000;
            view->centrey = 250000;
            view->setscale(10000);
        }
    } else {
        checkCentre();
    }
    r_base::setChanged();
    if (onPageResize)
        onPageResize(this);
    redraw();
    tellNotDrawn(index);
}

// Handles three kinds of sender: the side menu, a layer that reports a change of its own, and a
// row.
void TlayerPanel::doClick(plat::TObject* sender) {
    if (sender == sidemenu) {
        menuClick();
        return;
    }
    if (auto* layer = dynamic_cast<Tlayer*>(sender)) {
        // The rows are new after this, so the layer's row has to be searched for by its layer.
        update();
        for (TlayerItem* row : a)
            if (row->flayer == layer)
                row->setsel(true);
        r_base::setChanged();
        return;
    }
    auto* row = dynamic_cast<TlayerItem*>(sender);
    if (!row)
        return;
    // The arrow is the menu's: a click on it opens the menu at once and never the editor, as
    // resting on it does; while the editor shows the row's layer ("◄") the click closes it as a
    // click on the name does.
    if (row->hit == 2 && row->onArrow() && !(editorLayer && editorLayer() == row->flayer)) {
        row->showMenu();
        return;
    }
    for (TlayerItem* other : a)
        if (other != row)
            other->setsel(false);
    // Only a click on the name selects. A click on the visibility box therefore clears the
    // highlight of every row, this one included.
    row->setsel(row->hit == 2);
    if (row->hit == 1 && row->flayer) {
        row->flayer->fhidden = !row->flayer->fhidden;
        r_base::setChanged();
        row->invalidate();
        redraw();
    } else if (row->hit == 2 && onEditRow) {
        // The row is used again after the handler returns, so the handler must not call update,
        // which would delete it.
        onEditRow(row);
    }
    row->invalidate();
}

void TlayerPanel::doStartDrop(plat::TObject* sender) {
    dropLayer = dynamic_cast<TlayerItem*>(sender);
}

void TlayerPanel::doDrop(plat::TObject* sender) {
    auto* target = dynamic_cast<TlayerItem*>(sender);
    TlayerItem* dragged = dropLayer;
    // Cleared before any check, so that each way out of this method ends the drag.
    dropLayer = nullptr;
    Tlayers* l = list();
    if (!target || !dragged || target == dragged || !l)
        return;
    // The rows' layers as they are now: a macro may have changed the list since the rows were
    // made.
    const int32_t p = l->indexOf(target->flayer);
    const int32_t s = l->indexOf(dragged->flayer);
    if (p < 0 || s < 0)
        return;
    sidepanel::WaitCursor wait;
    // The highlight stays with its layer, not with its row: the rows show other layers after
    // the move.
    const Tlayer* highlighted = nullptr;
    for (const TlayerItem* row : a)
        if (row->selected())
            highlighted = row->flayer;
    // Dropping on the upper half means "above the target", which is one index higher. With p = 2
    // and s = 0 the goal is 3. When the dragged layer is already directly above (s = 3), the goal
    // stays 2. The minimum keeps the goal within the list.
    const int32_t t = std::min(target->overTopHalf && s != p + 1 ? p + 1 : p, l->getcount() - 1);
    l->moveLayer(s, t);
    // The row controls stay where they are and only receive the layers again in their new order,
    // so no row is deleted while its own mouse event is still running.
    for (size_t i = 0; i < a.size(); ++i)
        a[i]->setLayer(l->getLayer(static_cast<int32_t>(i)));
    // The open editor keeps its layer; its row is the one that shows that layer now.
    const Tlayer* edited = editorLayer ? editorLayer() : nullptr;
    for (TlayerItem* row : a) {
        // The edited layer takes precedence, and the earlier highlight counts only when no editor
        // is open. The test for a layer keeps an empty row from matching a null pointer.
        row->setsel(row->flayer &&
                    (row->flayer == edited || (!edited && row->flayer == highlighted)));
        if (edited && row->flayer == edited && onEditorRow)
            onEditorRow(row);
    }
    RefreshVisibility();
    r_base::setChanged();
    if (project)
        project->redraw();
}

// Moves the view only for an empty list or for the first layer; with more layers, or while the map
// holds work, the user's view is kept. `file` matters only when it is a settings file, type 152,
// which brings its own centre and scale.
void TlayerPanel::checkCentre(const std::string& file) {
    Tlayers* l = list();
    if (!l || !view || (mapHoldsWork && mapHoldsWork()))
        return;
    const int32_t count = l->getcount();
    if (count == 0) {
        view->centrex = 100000;
        view->centrey = 100000;
        view->setscale(10000);
        return;
    }
    if (count != 1)
        return;
    if (!file.empty() && os && os->getFileType(file) == 152) {
        const TQVini ini(file, true);
        double x = viewNumber(ini, "centre x", 100000);
        double y = viewNumber(ini, "centre y", 100000);
        double scale = viewNumber(ini, "scale", 10000);
        // A view that cannot be shown takes the defaults.
        if (!std::isfinite(x) || !std::isfinite(y)) {
            // Both coordinates are reset together, as one good value paired with a default would
            // point to an unrelated place.
            x = 100000;
            y = 100000;
        }
        // A scale of 0 or -5 is a readable number but cannot be shown, so it takes the default as
        // well.
        if (!std::isfinite(scale) || scale <= 0)
            scale = 10000;
        view->centrex = x;
        view->centrey = y;
        view->setscale(scale);
        return;
    }
    Tlayer* only = l->getLayer(0);
    if (only->predefined > 0) {
        const double scale = libraryScale(only->predefined);
        // 0 means that libraryScale knows no scale for the code, and then the centre is left alone
        // too.
        if (scale <= 0)
            return;
        // The middle of the dataset's first tile (or object); the middle of Great Britain for
        // the web services.
        if (projection)
            projection->getUk().defaultCentreOf(only->predefined, view->centrex, view->centrey);
        else
            TukData::defaultCentre(view->centrex, view->centrey);
        view->setscale(scale);
        return;
    }
    if (onFirstNavigate)
        onFirstNavigate(only);
}

// The scale at which a first layer of a library is shown. Codes without a case, such as 32 and 33,
// give 0, which checkCentre takes as "do not move the view".
double TlayerPanel::libraryScale(int32_t code) {
    switch (code) {
    case 12:
        return 5000;
    case 11:
    case 21:
    case 23:
        return 10000;
    case 10:
    case 13:
    case 20:
    case 22:
    case 24:
        return 25000;
    case 15:
    case 17:
        return 50000;
    case 16:
    case 30:
    case 31:
        return 4000000;
    default:
        return 0;
    }
}

} // namespace qv
