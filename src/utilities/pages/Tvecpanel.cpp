/*
 * Runs the vector utilities menu, from choosing a file to previewing, saving or converting it.
 * doClick takes menu choices as well as events from the save and extract panels, and sends them by
 * ftopid to import, export, extraction, cell generation or the engine held in util. The objects
 * being worked on live in g, which a new menu choice or a close empties, while panels borrow plain
 * pointers to it. Drawing goes through doDraw, which gets its objects from shownObjects and has
 * judge mark those taken or left out. saveImport calls the same judge, so preview and saved file
 * follow one rule. Child panels are created on first need and their pointers cleared in
 * notification.
 */
#include "utilities/pages/Tvecpanel.h"

#include "utilities/pages/TexportPanel.h"
#include "utilities/pages/TextractPanel.h"
#include "utilities/pages/TgeneratePanel.h"
#include "utilities/pages/TsavePanel.h"
#include "utilities/pages/TvecParam.h"
#include "utilities/pages/pages_p.h"

#include "bitmap/Tbm24.h"
#include "controls/TQVbutton.h"
#include "controls/TfileButton.h"
#include "controls/TmenuItem3.h"
#include "controls/TsideBar.h"
#include "controls/TsidePage.h"
#include "controls/TwaitCursor.h"
#include "controls/TwaitWin.h"
#include "controls/r_edit.h"
#include "controls/r_help.h"
#include "coords/TlatLong2.h"
#include "coords/panels/r_LL.h"
#include "formats/TReadDxf.h"
#include "formats/TReadShp.h"
#include "formats/Tgml2.h"
#include "formats/Tgpx.h"
#include "formats/Tjson.h"
#include "formats/Tkml.h"
#include "formats/Tosm.h"
#include "formats/TreadGpKg.h"
#include "formats/Tvml.h"
#include "formats/r_fileSystem.h"
#include "formats/r_tab.h"
#include "formats/r_vectors.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "navigation/TgobSelectPage.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/Twhat3words.h"
#include "objects/TwriteDra.h"
#include "objects/r_Dra.h"
#include "objects/r_DraFile.h"
#include "objects/r_csv.h"
#include "platform/gfx/Canvas.h"
#include "project/Tlayers.h"
#include "project/Tproject.h"
#include "storage/TxlsxRead.h"
#include "styles/TmicroStyle.h"
#include "utilities/r_utilityVec.h"
#include "view/TviewBm24.h"
#include "view/TviewPanel.h"
#include "view/TviewScroll.h"
#include "view/r_viewEx.h"

#include <cmath>
#include <exception>
#include <filesystem>
#include <set>

namespace qv {

namespace {

namespace fs = std::filesystem;
using pages::gp;
using pages::uword;

// These codes do three jobs: file type in os calls, bit position in TpickTypes, and menu id in the
// import and export menus. Import ids that are not type codes (400 to 409, 500, 501 and 900) are
// turned into one, or handled apart, in doImport.
constexpr int32_t kDra = 1, kShp = 6, kDxf = 7, kMif = 8, kCsv = 27, kGml = 73, kKml = 125,
                  kGpx = 146, kXlsx = 162, kVml = 165, kOsm = 182, kTab = 187, kGpkg = 211,
                  kJson = 214;

// Each code becomes a bit position, so it must be smaller than the set's size: bitset::set throws
// std::out_of_range otherwise, and a negative code turns into a huge position.
TpickTypes typesOf(std::initializer_list<int32_t> codes) {
    TpickTypes t;
    for (const int32_t c : codes)
        t.set(static_cast<size_t>(c));
    return t;
}

// Bits here are object types, not file types. The ones in use match the counts in doExport: 1
// point, 2 line, 6 polygon, 20 text.
std::bitset<256> obTypes(std::initializer_list<int32_t> codes) {
    std::bitset<256> t;
    for (const int32_t c : codes)
        t.set(static_cast<size_t>(c));
    return t;
}

// Falls back to the bare extension when os is null, so the menu can still be built.
std::string description(int32_t type) {
    return os ? os->fileDescription(type) : Tos::getEXT(type);
}

// Reads the setting afresh at every call, so readImport and threeWordLabels see a key entered
// later, unlike the menu item enabled in the constructor.
bool w3wKey() {
    return !r_base::settings().readString("settings", "w3w key", "").empty();
}

// The object types a file must hold for an operation, and the message when it holds none.
struct Tneed {
    std::bitset<256> types;
    // Null means the operation has no requirement; operation() tests this pointer, not the bits,
    // to decide whether to look into the file.
    const char* why = nullptr;
};

// The top menu id picks the group and the item id refines it. For example top 9 with id 901 asks
// for points and lines (bits 1 and 2), while 902 and 903 ask for polygons (bit 6).
Tneed needOf(int32_t top, int32_t id) {
    const char* wrong = "this file does not contain the correct object types";
    switch (top) {
    case 5:
    case 7:
        return {obTypes({6}), "this file does not contain any polygons"};
    case 9:
        return id == 901 ? Tneed{obTypes({1, 2}), wrong} : Tneed{obTypes({6}), wrong};
    case 10:
        switch (id) {
        case 1001:
        case 1009:
        case 1010:
        case 1016:
        case 1017:
            return {obTypes({6}), wrong};
        case 1003:
        case 1021:
            return {obTypes({2, 6}), wrong};
        case 1004:
            return {obTypes({1}), wrong};
        case 1013:
            return {obTypes({2}), wrong};
        // Items such as 1007 or 1011 land here and run without a check of the object types.
        default:
            return {};
        }
    case 14:
        return {obTypes({2, 6}), wrong};
    case 16:
        if (id == 1602)
            return {obTypes({1}), wrong};
        // Converting text to points and the height, rotation and justification changes (1603 to
        // 1605) work on text objects, while 1602 above starts from points.
        if (id == 1601 || (id >= 1603 && id <= 1605))
            return {obTypes({20}), wrong};
        return {};
    default:
        return {};
    }
}

// The standing help text of an operation: section and key.
std::pair<const char*, const char*> infoOf(int32_t id) {
    switch (id) {
    case 501:
        return {"utilities-vector", "topotidy"};
    case 502:
        return {"utilities-vector", "heirarchy2"};
    case 504:
        return {"utilities-vector", "merge"};
    case 1101:
        return {"utilities-vectorlabels", "rotate"};
    case 1102:
        return {"utilities-vectorlabels", "shift"};
    case 1103:
        return {"utilities-vectorlabels", "justify"};
    case 1104:
        return {"utilities-vectorlabels", "thin"};
    case 1105:
        return {"utilities-vectorlabels", "set"};
    case 1108:
        return {"utilities-vectorlabels", "line"};
    // A null section tells operation() to leave the sidebar's text as it is.
    default:
        return {nullptr, nullptr};
    }
}

// Missing or unreadable help comes back as an empty string, so a fault in the help file cannot
// stop the operation that asked for it.
std::string helpText(const char* section, const char* key) {
    try {
        return r_help::helpIni().readString(section, key, "");
    } catch (const std::exception&) {
        return {};
    }
}

// Longitude (x) and latitude (y) of every vertex to grid coordinates; false with the number of
// points that could not be converted.
bool toGrid(TgobArray& g, TlatLong2& ll, std::string& why) {
    // Counting goes on after a failure so that the message gives the full number. Points that fail
    // keep their old coordinates, which leaves g a mixture of degrees and grid units: a caller
    // that gets false must throw it away.
    int64_t failed = 0;
    auto convert = [&](TpolyXyValues& parts) {
        for (Txyvalues& part : parts)
            for (xyrec& p : part) {
                double x = 0, y = 0;
                // Results go into separate variables, so p is untouched unless the conversion
                // succeeds. The finite test keeps NaN and infinite values out of getXY and counts
                // them as failures.
                if (std::isfinite(p.x) && std::isfinite(p.y) && ll.getXY(p.x, p.y, x, y)) {
                    p.x = x;
                    p.y = y;
                } else {
                    ++failed;
                }
            }
    };
    for (int32_t i = 0; i < g.count(); ++i) {
        Tgob* gob = g.getItem(i);
        if (!gob)
            continue;
        // An object may hold vertices in xy and in the nested lists of polyxy; both have to move
        // or its parts would end up in different systems.
        convert(gob->xy);
        for (TpolyXyValues& poly : gob->polyxy)
            convert(poly);
        // The old bounds were in degrees and no longer match the vertices.
        gob->updateBounds();
    }
    g.updateBounds();
    if (failed > 0) {
        why = std::to_string(failed) + " " + uword("points could not be converted");
        return false;
    }
    return true;
}

// Whether a shapefile, GeoPackage or GeoJSON file holds longitude and latitude: its saving then
// converts them into the chosen grid, as KML and GPX files are. GeoJSON is in WGS 84 by its own
// rule unless the file names another system.
bool inLatLong(int32_t type, const std::string& file) {
    r_fileSystem::TfileSystem system;
    if (type == kShp)
        system = r_fileSystem::ofShapefile(file);
    else if (type == kGpkg)
        system = r_fileSystem::ofGeoPackage(file, "");
    else if (type == kJson)
        system = r_fileSystem::ofGeoJson(file);
    return system.kind == r_fileSystem::TfileSystem::Kind::geographic;
}

// A file labelled as longitude and latitude whose coordinates no longitude and latitude can be
// (a grid's metres under a WGS 84 label, as tools write when the source named no system) is
// taken as it is rather than moved across the world.
bool fitsDegrees(TgobArray* g) {
    // With no objects there is nothing to contradict the file's label, so it stands.
    if (!g || g->count() == 0)
        return true;
    g->updateBounds();
    // The limits are inclusive: a longitude of exactly 180 passes, while an easting of 400000
    // fails and the coordinates are then kept as they are. One stray vertex is enough to fail the
    // whole file.
    return g->x1 >= -180 && g->x2 <= 180 && g->y1 >= -90 && g->y2 <= 90;
}

} // namespace

// The ids given to the items here are the values that doClick, doImport, needOf, infoOf and
// shownObjects test, so changing one means changing it in those places as well.
Tvecpanel::Tvecpanel(plat::ui::TComponent* aowner) : Tsidemenu(aowner) {
    // Returns the new item so that the caller can hang further items below it or disable it.
    auto sub = [](Tsidemenuitem* top, const std::string& caption, int32_t id,
                  const std::string& hint = {}) {
        TmenuItem3* m = top->menu->add(caption, id);
        m->hint = hint;
        return m;
    };
    // Takes the caption from the engine's own table of codes, so an operation's name is kept in
    // one place.
    auto cat = [&](Tsidemenuitem* top, int32_t code, const std::string& hint = {}) {
        return sub(top, r_utilityVec::VecCodetoStr(code), code, hint);
    };

    Tsidemenuitem* e = add(uword("Import vector file"), 1);
    sub(e, description(kShp), kShp, "utilities-import vector|shp");
    // 900 is not a file type: doImport catches it first and converts a whole folder without a
    // preview.
    sub(e, uword("Import directory of shape files") + " (*.shp)", 900);
    sub(e, description(kMif), kMif, "utilities-import vector|mif");
    sub(e, description(kTab), kTab, "utilities-import vector|tab");
    sub(e, description(kDxf), kDxf, "utilities-import vector|dxf");
    // The items below choose the flavour the reader must find: readImport turns 400, 401 and 402
    // into formats 1, 2 and 3, and 408 and 409 into 0.
    TmenuItem3* gml = sub(e, description(kGml), kGml);
    (void)gml->add("Ordnance Survey OpenMap", 400);
    (void)gml->add("Ordnance Survey VectorMap Local", 401);
    (void)gml->add("Ordnance Survey MasterMap Topography", 402);
    (void)gml->add("Land Registry \"Inspire\" polygons (England & Wales)", 408);
    (void)gml->add("Generic GML", 409);
    // Both ids below are 500 or more, which is how doImport recognises them as GeoPackage; 501
    // then selects a reader of its own.
    TmenuItem3* gpkg = sub(e, description(kGpkg), kGpkg);
    (void)gpkg->add("Ordnance Survey VectorMap Local", 501);
    (void)gpkg->add("Generic GeoPakage", 500);
    sub(e, description(kGpx), kGpx, "utilities-import vector|gpx");
    sub(e, description(kKml), kKml, "utilities-import vector|kml");
    sub(e, description(kJson), kJson, "utilities-import vector|geojson");
    sub(e, description(kOsm), kOsm, "utilities-import vector|osm");
    sub(e, description(kCsv), kCsv, "utilities-import vector|csv");
    sub(e, description(kXlsx), kXlsx, "utilities-import vector|xlsx");

    // Here the item id is the type to be written; the source is a DRA file in each case.
    e = add(uword("Export vector file"), 2);
    for (const auto& [type, hint] : std::initializer_list<std::pair<int32_t, const char*>>{
             {kShp, "utilities-export vector|shp"},
             {kMif, "utilities-export vector|mif"},
             {kDxf, "utilities-export vector|dxf"},
             {kGpx, "utilities-export vector|gpf"},
             {kKml, "utilities-export vector|kml"},
             {kGpkg, "utilities-export vector|gpkg"},
             {kOsm, ""},
             {kCsv, ""}})
        sub(e, "DRA -> " + description(type), type, hint);

    e = add(uword("Extract objects"), 3);
    e->helpString = "utilities-vector|extract";
    cat(e, 301);
    cat(e, 302);

    e = add(uword("Polygon topology"), 5);
    e->helpString = "utilities-vector|topo";
    cat(e, 501, "utilities-vector|tidy");
    cat(e, 502, "utilities-vector|heirarchy");
    cat(e, 504, "utilities-vector|merge");
    cat(e, 505);

    e = add(uword("Transform"), 10);
    for (const auto& [code, hint] : std::initializer_list<std::pair<int32_t, const char*>>{
             {1001, "utilities-transform|polystopoints"},
             {1003, "utilities-transform|linestopoints"},
             {1021, "utilities-transform|linestopoints2"},
             {1004, "utilities-transform|pointstoline"},
             {1007, "utilities-transform|linestopolys"},
             {1013, "utilities-transform|stitchlines"},
             {1014, "utilities-transform|spaghetti"},
             {1016, "utilities-transform|mergeall"},
             {1008, "utilities-transform|polystolines"},
             {1011, "utilities-transform|shift"},
             {1012, "utilities-transform|stretch"},
             {1017, "utilities-transform|square"}}) {
        TmenuItem3* m = cat(e, code, hint);
        // The item for 1008 also carries two variants as children, which come back as ids 1009 and
        // 1010 and, unlike 1008, require polygons in the file.
        if (code == 1008) {
            m->add(r_utilityVec::VecCodetoStr(1009), 1009)->hint =
                "utilities-transform|polystolinesgood";
            m->add(r_utilityVec::VecCodetoStr(1010), 1010)->hint =
                "utilities-transform|polystolinesbad";
        }
    }

    e = add(uword("Clip"), 6);
    e->helpString = "utilities-vector|clip";
    sub(e, uword("clip to box"), 601, "utilities-vector|cliptobox");
    sub(e, uword("clip to polygons"), 602, "utilities-vector|cliptopoly");

    add(uword("Intersect two files of polygons"), 7)->helpString = "utilities-vector|intersect";

    e = add(uword("Inherit attributes"), 8);
    e->helpString = "utilities-vector|inherit";
    sub(e, uword("from polygons"), 801, "utilities-vector|inheritfrompoly");
    sub(e, uword("from lines (mid-points)"), 802, "utilities-vector|inheritfrompoint");
    sub(e, uword("from points"), 803, "utilities-vector|inheritfrompoint");

    e = add(uword("Buffer zones"), 9);
    sub(e, uword("from points and lines"), 901);
    sub(e, uword("internal polygon buffers"), 902);
    sub(e, uword("external polygon buffers"), 903);

    e = add(uword("Amend labels"), 11);
    e->helpString = "utilities-vectorlabels|amend";
    sub(e, uword("set all default captions"), 1105, "utilities-vectorlabels|set");
    sub(e, uword("rotate labels"), 1101, "utilities-vectorlabels|rotate");
    sub(e, uword("shift labels"), 1102, "utilities-vectorlabels|shift");
    sub(e, uword("set justification of labels"), 1103, "utilities-vectorlabels|justify");
    sub(e, uword("thin default captions"), 1104, "utilities-vectorlabels|thin");
    sub(e, uword("ensure polygon labels are inside"), 1107);
    sub(e, uword("restore labels to their default positions"), 1109);
    sub(e, uword("set line labels along line"), 1108);
    // The service key is read once: a key entered later takes effect when the tab is made again.
    w3wEnabled_ = w3wKey();
    sub(e, uword("set labels to \"what3words\" values"), 1110)->enabled = w3wEnabled_;
    sub(e, uword("set arrows to one type"), 1111);

    e = add(uword("Amend text objects"), 16);
    cat(e, 1602, "utilities-transform|pointstotext");
    cat(e, 1601, "utilities-transform|texttopoints");
    cat(e, 1603, "utilities-transform|textheight");
    cat(e, 1604, "utilities-transform|textrotation");
    cat(e, 1605, "utilities-transform|textjustify");

    (void)add(uword("Merge two DRA files"), 13);
    (void)add(uword("Eliminate duplicate records in a DRA file"), 12);

    e = add(uword("Resample lines"), 14);
    sub(e, uword("uniform spacing"), 1401);
    sub(e, uword("existing vertices preserved"), 1402);

    (void)add(uword("Generate cells"), 15);

    // Set once all the items are in, as the height depends on them.
    setHeight(naturalHeight());
    vp = new TviewPanel(this);
    // This panel owns vp, yet still asks to be told of its removal, so that the pointer is cleared
    // if something else deletes it first.
    vp->freeNotification(this);
    vp->setVisible(false);
    vp->onDraw = {this, &Tvecpanel::doDraw};
    onClick = {this, &Tvecpanel::doClick};
}

// Takes apart the links to controls that may outlive this panel before the members go: first the
// click handler, then the pop-out, the preview area, the engine and last the temporary file.
Tvecpanel::~Tvecpanel() {
    markDestroying();
    onClick = {};
    if (popOut) {
        // The pop-out is shared, so its close handler is cleared only if it is still ours; another
        // owner's handler must stay.
        if (popOut->onClose == plat::TNotifyEvent{this, &Tvecpanel::doClose})
            popOut->onClose = {};
        popOut->setwin(nullptr);
    }
    // The preview area is also shared. It is emptied only when it shows one of our three panels,
    // which are about to be destroyed and would leave it with a dangling pointer.
    if (preview && preview->viewPanel() &&
        (preview->viewPanel() == vp || preview->viewPanel() == vpb || preview->viewPanel() == vps))
        preview->setPP(nullptr);
    // The engine's panel lives on this panel: the engine goes first.
    util.reset();
    // The name is set only once a workbook has been chosen. The error_code form is used because a
    // file that is already gone or locked must not throw out of a destructor.
    if (!excelCsv.empty()) {
        std::error_code ec;
        fs::remove(excelCsv, ec);
    }
}

// The area belongs to someone else and may be null; without one, panels are made and drawn to but
// not placed anywhere. Asking for notification lets the pointer be cleared when the area is
// deleted.
void Tvecpanel::setPreview(TviewScroll* area) {
    preview = area;
    if (area)
        area->freeNotification(this);
}

void Tvecpanel::setPopOut(TsidePopOut* out) {
    popOut = out;
    if (out)
        out->freeNotification(this);
}

// Clears whichever pointer refers to a component being removed. A new child panel needs both a
// freeNotification call where it is made and a test here, or its pointer will dangle after
// deletion.
void Tvecpanel::notification(plat::ui::TComponent* component, plat::ui::TOperation operation) {
    Tsidemenu::notification(component, operation);
    if (operation != plat::ui::TOperation::opRemove)
        return;
    if (component == preview)
        preview = nullptr;
    if (component == popOut)
        popOut = nullptr;
    if (component == vp)
        vp = nullptr;
    if (component == vpb)
        vpb = nullptr;
    if (component == vps)
        vps = nullptr;
    if (component == savepanel)
        savepanel = nullptr;
    if (component == exportPanel)
        exportPanel = nullptr;
    if (component == extractPanel)
        extractPanel = nullptr;
    if (component == generatePanel)
        generatePanel = nullptr;
}

// Asks for a file or folder, through the onPickFile callback if one is set, which replaces the
// dialog altogether. An empty file in the answer means the user cancelled; for a folder request
// the same field carries the path.
TvecPickAnswer Tvecpanel::pick(const TvecPick& request) {
    if (onPickFile)
        return onPickFile(request);
    Tpick picker;
    picker.allowNewDir = request.allowNewDir;
    // Without a title of its own the picker names the types it offers.
    if (!request.title.empty())
        picker.setCaption(request.title);
    if (request.kind == TvecPick::folder) {
        // The folder dialog takes a single type, so the lowest code in the set is used: {kShp}
        // gives 6. A folder request should therefore hold exactly one type.
        const int32_t type = static_cast<int32_t>(request.types._Find_first());
        if (!picker.chooseDir(fx, fy, type, request.group))
            return {};
        return {picker.getPath(), {}};
    }
    if (!picker.Open(fx, fy, request.types, request.group))
        return {};
    return {picker.getFname(), picker.ftable};
}

// A host can take over the messages through onMessage, for instance to run without dialogs;
// otherwise they go to the program's own message box. done() below follows the same pattern.
void Tvecpanel::message(const std::string& text) {
    if (onMessage)
        onMessage(text);
    else
        r_base::yo(text);
}

void Tvecpanel::done() {
    if (onDone)
        onDone();
    else
        r_edit::done();
}

void Tvecpanel::status(const std::string& text) {
    if (item)
        item->setStatus(text);
}

// Returns false when the user cancels or a workbook cannot be read, the latter already reported
// here. Since file and sheet are filled before the workbook is opened, callers must go by the
// return value and not by whether the strings are empty.
bool Tvecpanel::choosefile(int32_t x, int32_t y, std::string& sheet, std::string& file,
                           const TpickTypes& types) {
    // Kept because later dialogs and the pop-out open at this same position.
    fx = x;
    fy = y;
    TvecPick request;
    request.types = types;
    // The lowest code offered names the dialog's group through its extension, and serves as the
    // file's type when os is missing. With {kGml, kVml} the scan stops at 73.
    int32_t first = 0;
    for (int32_t t = 0; t < 255; ++t)
        if (types.test(static_cast<size_t>(t))) {
            first = t;
            break;
        }
    request.group = Tos::getEXT(first);
    if (ftopid == 8)
        request.title = uword("Choose target file");
    else if (ftopid == 13)
        request.title = uword("Choose first file");
    const TvecPickAnswer answer = pick(request);
    if (answer.file.empty())
        return false;
    // The type comes from the file chosen, as a request may offer more than one.
    const int32_t type = os ? os->getFileType(answer.file) : first;
    // The save panel exists only after the first import, so for other operations there may be
    // nothing to tell.
    if (savepanel) {
        savepanel->originalFtype = type;
        savepanel->saveBut->group = Tos::getEXT(type);
    }
    file = answer.file;
    sheet = answer.sheet;
    // A workbook is not read into objects directly: the chosen sheet is written out as CSV, and
    // readImport then opens that copy.
    if (type == kXlsx) {
        TwaitCursor busy;
        // A name of its own in the program's temporary folder: two tabs or programs never share
        // the sheet's copy.
        if (excelCsv.empty() && os)
            excelCsv = os->tempfilename("csv");
        try {
            TxlsxRead book(file);
            book.setSheet(sheet);
            // The name stays empty when there is no os to supply one, and that counts as a
            // failure. The same temporary file is overwritten by each later workbook.
            if (excelCsv.empty() || !book.saveToCsv(excelCsv)) {
                message(uword("invalid file: ") + file);
                return false;
            }
        } catch (const std::exception& e) {
            message(uword("invalid file: ") + file + " (" + e.what() + ")");
            return false;
        }
    }
    status(file);
    return true;
}

// Shows a panel in the shared pop-out and takes over its close handler, so that closing it runs
// doClose. Without a pop-out the call does nothing and the panel stays unplaced.
void Tvecpanel::showPopOut(plat::ui::TControl* panel, const std::string& caption) {
    if (!popOut)
        return;
    popOut->caption = caption;
    popOut->setwin(panel);
    popOut->onClose = {this, &Tvecpanel::doClose};
    popOut->show(fx, fy);
    popOut->bringToFront();
    popOut->invalidate();
}

// Pass fit as false when the view has already been scaled, as doImport does after readImport.
// Fitting uses the bounds of g, even if the panel goes on to draw the engine's result list.
void Tvecpanel::placePreview(TviewPanel* panel, bool fit) {
    if (!panel)
        return;
    // The objects' bounds first: the frame fits its view's scale to them when it takes it.
    if (fit && g)
        (void)panel->initView(g->x1, g->y1, g->x2, g->y2);
    if (preview) {
        preview->setPP(panel);
        preview->setVisible(true);
        preview->bringToFront();
    }
    panel->setVisible(true);
    panel->redraw();
    panel->invalidate();
    // The preview area has just come to the front and would otherwise cover the open settings.
    if (popOut && popOut->visible())
        popOut->bringToFront();
}

// Panel events are dealt with first and return early, because the menu route below resets g, the
// very objects those panels are working on. Exceptions from any route end here as a message.
void Tvecpanel::doClick(plat::TObject* sender) {
    try {
        if (savepanel && (sender == savepanel->updateBut || sender == savepanel)) {
            doImport(sender);
            return;
        }
        if (extractPanel && sender == extractPanel) {
            // The code plays no part in this call: doExtract returns after redrawing when the
            // sender is the panel.
            doExtract(sender, 301);
            return;
        }
        if (fid == 0)
            return;
        // A sub-item's id replaces that of its top item, and fid is updated because later steps
        // read it. Choosing 902 under top item 9 leaves ftopid at 9 and fid at 902.
        const int32_t id = fsel ? fsel->id : fid;
        fid = id;
        if (popOut)
            popOut->setVisible(false);
        g.reset();
        if (sidebar)
            sidebar->setInfoText("");
        switch (ftopid) {
        case 11:
            // Handled here and not by the engine, as it rewrites the chosen file in one go, with
            // no preview and no settings.
            if (id == 1110) {
                threeWords();
                return;
            }
            operation();
            break;
        case 1:
            doImport(this);
            break;
        case 2:
            doExport(this);
            break;
        case 3:
            doExtract(this, id);
            break;
        case 15:
            // The callbacks are copied when the panel is made, so changing them later does not
            // reach an existing panel; the pop-out is passed again each time.
            if (!generatePanel) {
                generatePanel = new TgeneratePanel(this);
                generatePanel->freeNotification(this);
                generatePanel->onMessage = onMessage;
                generatePanel->onDone = onDone;
            }
            generatePanel->sidePopOut = popOut;
            showPopOut(generatePanel, uword("Generate cells"));
            break;
        default:
            operation();
            break;
        }
    } catch (const std::exception& e) {
        // The step that threw may have left the wait window open, so it is hidden before the
        // message appears.
        log(std::string("vector utilities: ") + e.what());
        r_wait2::waitHideWindow();
        message(e.what());
    }
}

// Runs an engine operation up to its preview: choose a DRA file, check its object types, link the
// engine to its settings panel, let step1 load and prepare the data, then show the view and the
// settings. Each early return leaves the preview unplaced.
void Tvecpanel::operation() {
    const int32_t top = ftopid;
    const int32_t id = fid;
    std::string sheet, file;
    if (!choosefile(fx, fy, sheet, file, typesOf({kDra})))
        return;
    const Tneed need = needOf(top, id);
    // Checked before the engine is touched, so an unsuitable file cannot disturb it. Clearing the
    // selection lets the user choose again.
    if (need.why && !r_Dra::DRAcontains(file, need.types)) {
        message(uword(need.why));
        setsel(nullptr);
        return;
    }
    if (sidebar) {
        const auto [section, helpKey] = infoOf(id);
        if (section)
            sidebar->setPopUpInfoText(helpText(section, helpKey));
    }
    // Made on first use and kept between operations until this panel is destroyed.
    if (!util) {
        util = std::make_unique<TutilityVec>(this);
        util->onNeedRedraw = {this, &Tvecpanel::doNeedRedraw};
    }
    // Copied on every run, since the project or its layers may have changed since the last one.
    if (project) {
        util->projType = project->projType;
        util->epsgCode = project->layers ? project->layers->epsgCode : 0;
    }
    auto* param = dynamic_cast<TvecParam*>(util->paramPanel());
    if (param) {
        param->onFileChanged = {this, &Tvecpanel::doFileChanged};
        // The panel gets the address of g, not its present value, so it can put a newly read
        // source there; doFileChanged then shows it.
        param->sourceVar = &g;
        param->setPopOut(popOut);
        param->onMessage = onMessage;
        param->onDone = onDone;
    }
    if (!util->step1(top, id, g, file))
        return;
    TviewPanel* panel = vp;
    // Clipping to a box needs a view with a movable box, which replaces the plain one for this
    // item alone.
    if (id == 601) {
        if (!vpb) {
            vpb = new TviewPanelBox(this);
            vpb->freeNotification(this);
            vpb->onDraw = {this, &Tvecpanel::doDraw};
        }
        // The vertical pair crosses over: top takes clipy2 and bottom takes clipy1.
        vpb->extent.left = util->clipx1;
        vpb->extent.top = util->clipy2;
        vpb->extent.right = util->clipx2;
        vpb->extent.bottom = util->clipy1;
        if (param) {
            // Dragging the box reports to the settings panel, while setBoxView gives that panel
            // the view, so the two can be kept in step.
            vpb->onChanged = {param, &TvecParam::doClick};
            param->setBoxView(vpb);
        }
        panel = vpb;
    }
    placePreview(panel, true);
    if (param)
        showPopOut(param, uword(util->ftitle));
}

void Tvecpanel::doNeedRedraw(plat::TObject*) {
    // The test must agree with the one in shownObjects, or a panel that is not on show would be
    // repainted. Either pointer may be null once its panel has been removed.
    TviewPanel* panel = vpb && ftopid == 6 && fid == 601 ? vpb : vp;
    if (panel) {
        panel->redraw();
        panel->invalidate();
    }
    if (preview)
        preview->invalidate();
}

void Tvecpanel::doFileChanged(plat::TObject*) {
    // The panel read the new source into g (its source variable).
    if (!g || !vp)
        return;
    // Fitted again because the new source may lie somewhere else entirely.
    placePreview(vp, true);
}

// ---- import

void Tvecpanel::doImport(plat::TObject* sender) {
    // Must exist before a file is chosen, because choosefile and readImport both write to it. One
    // handler serves its two events, told apart by the sender.
    if (!savepanel) {
        savepanel = new r_utility::TsavePanel(this);
        savepanel->freeNotification(this);
        savepanel->onResult = {this, &Tvecpanel::doClick};
        savepanel->onUpdate = {this, &Tvecpanel::doClick};
        savepanel->onMessage = onMessage;
        savepanel->onDone = onDone;
        savepanel->setVisible(false);
    }
    if (sidebar)
        sidebar->setInfoText("");
    if (sender == savepanel->updateBut) {
        updateImportPreview();
        return;
    }
    // The panel as sender means that a save was asked for. The outcome is left in its saved and
    // failure fields for it to report.
    if (sender == savepanel) {
        TwaitCursor busy;
        std::string why;
        savepanel->saved = saveImport(why);
        savepanel->failure = why;
        // Put back to kIn once saveImport has used the state chosen in the panel.
        savepanel->state = kIn;
        // These types close the pop-out after a successful save; for the rest, such as DXF or CSV,
        // it stays open for another save.
        if (savepanel->saved &&
            (ftype == kShp || ftype == kMif || ftype == kTab || ftype == kOsm) && popOut)
            popOut->setVisible(false);
        return;
    }
    // A menu choice.
    features.clear();
    // The order matters: the column list may point at the fields inside csv, so it is let go
    // before csv is destroyed.
    savepanel->setcols(nullptr);
    savepanel->csv.reset();
    const int32_t id = fid;
    ftype = id;
    if (id == 900) {
        TvecPick source;
        source.kind = TvecPick::folder;
        source.types = typesOf({kShp});
        source.group = "shp";
        const std::string from = pick(source).file;
        // Cancelling either folder dialog ends the import before anything has been written.
        if (from.empty())
            return;
        TvecPick target;
        target.kind = TvecPick::folder;
        target.types = typesOf({kDra});
        target.group = "shp";
        target.allowNewDir = true;
        target.title = uword("Choose directory for new \"dra\" files");
        const std::string to = pick(target).file;
        if (to.empty())
            return;
        const std::vector<std::string> failed = importDir(from, to, kShp);
        if (!failed.empty()) {
            std::string list;
            for (const std::string& f : failed)
                list += "\n" + f;
            message(uword("These files could not be read and were not imported:") + list);
        }
        return;
    }
    // Maps the menu id to a file type: 501 gives kGpkg, 402 gives kGml, and 6 stays kShp. The
    // folder import, id 900, has already returned, so it cannot be mistaken for a GeoPackage.
    int32_t type = id >= 500 ? kGpkg : (id >= 400 && id <= 499 ? kGml : id);
    TpickTypes types = id == 401 ? typesOf({kGml, kVml}) : typesOf({type});
    std::string sheet, file;
    if (!choosefile(fx, fy, sheet, file, types))
        return;
    // Remembered because a change in the chosen GeoPackage tables reads the file again.
    fname = file;
    ftype = type;
    // Drops the folder and the last extension: "/maps/roads.shp" suggests "roads".
    savepanel->suggestedName = fs::path(file).stem().string();
    status(file);
    TwaitCursor busy;
    r_wait2::waitCaption(uword("reading file"), "");
    bool accepted = false;
    try {
        accepted = readImport(id, file, sheet);
    } catch (const std::exception& e) {
        // A reader that throws is treated like one that returns false: the details go to the log
        // and the user sees the plain "invalid file" message below.
        log("import failed: " + file + " " + e.what());
        accepted = false;
    }
    if (accepted) {
        // Decides whether saving must convert degrees to a grid. KML, GPX and OSM are in degrees
        // by definition; for the others the file's label and its actual coordinates must agree.
        savepanel->setLL(type == kKml || type == kGpx || type == kOsm ||
                         (inLatLong(type, file) && fitsDegrees(g.get())));
        savepanel->ftype = static_cast<int32_t>(type);
        savepanel->setfeat(&features);
        // saveImport refuses an empty name, so a target left from the previous import cannot be
        // overwritten by accident.
        savepanel->fname.clear();
        // No fitting here: the readers' last step has already scaled the view.
        placePreview(vp, false);
        savepanel->saveBut->setEnabled(g && g->count() > 0);
        savepanel->setPopOut(popOut);
        showPopOut(savepanel, uword("Save") + " " + Tos::getEXT(type) + " " + uword("as DRA file"));
    }
    // Hidden before any message, which might otherwise open underneath it.
    r_wait2::waitHideWindow();
    if (!accepted) {
        g.reset();
        message(uword("invalid file: ") + file);
    } else if (!importNote.empty()) {
        message(importNote);
    }
}

// Fills g through the reader for ftype and the features list with the names the user can filter
// by. False means the file is rejected and the caller discards g. The sheet is unnamed because
// choosefile has already turned it into CSV. The save panel must exist.
bool Tvecpanel::readImport(int32_t id, const std::string& file, const std::string&) {
    g = std::make_unique<TgobArray>();
    importNote.clear();
    savepanel->valid = true;
    const int32_t type = ftype;
    bool fitted = false;
    // Succeeds only if the view accepts the bounds, so a file that parses but has no usable extent
    // is still rejected.
    auto fit = [&] {
        g->updateBounds();
        return vp && vp->initView(g->x1, g->y1, g->x2, g->y2);
    };
    switch (type) {
    case kShp: {
        TReadShp reader;
        reader.report = false;
        if (!reader.Read(*g, file))
            return false;
        break;
    }
    case kDxf: {
        TReadDxf reader(*g);
        reader.fname = file;
        if (!reader.doImport())
            return false;
        if (reader.insertsCut > 0)
            importNote =
                std::to_string(reader.insertsCut) +
                (reader.insertsCut == 1 ? " block insert places" : " block inserts place") +
                " more entities than can be read; the rest of " +
                (reader.insertsCut == 1 ? "it was" : "them were") + " left out";
        // The order must be kept: judge uses the layer number in an object's style as an index
        // into this list.
        if (reader.ffeature)
            for (int i = 0; i < reader.ffeature->count(); ++i)
                features.add((*reader.ffeature)[i]);
        break;
    }
    case kMif:
    case kTab: {
        TreadMapInfo reader;
        if (!reader.read(*g, file))
            return false;
        break;
    }
    case kCsv:
    case kXlsx: {
        // The reader fills g and is kept by the save panel, so that the import can be run again
        // after the columns are changed.
        savepanel->csv = std::make_unique<TGobCsv>(g.get());
        TGobCsv& csv = *savepanel->csv;
        // With a key set, the panel starts from the project's projection; code 27700 is used if
        // the project has no layers.
        if (type == kCsv && w3wKey() && project) {
            savepanel->projType = project->projType;
            savepanel->epsgcode = project->layers ? project->layers->epsgCode : 27700;
        }
        csv.setname(type == kCsv ? file : excelCsv);
        savepanel->setcols(&csv.fields);
        // The view is fitted only after a successful read. The result goes to valid and not to the
        // return value, so the panel opens either way.
        savepanel->valid = csv.doImport() && fit();
        // These routes count as read even when nothing was imported: the columns can be chosen
        // again.
        return true;
    }
    case kGml: {
        // For example 402 asks for 3, while 408 and 409 ask for 0. The reader reports the format
        // it found, and any difference rejects the file with a message naming the expected kind.
        const int32_t wanted = id == 400 ? 1 : id == 401 ? 2 : id == 402 ? 3 : 0;
        Tgml2 reader(file, {wanted});
        if (reader.fformat != wanted) {
            message(id == 400   ? "This GML file is not an OpenMap file"
                    : id == 401 ? "This GML file is not an VectorMap Local file"
                    : id == 402 ? "This GML file is not an MasterMap Topography file"
                                : "This GML file is not correctly formatted");
            return false;
        }
        // Kept for judge, which matches objects by feature name in format 3 and by number in
        // formats 1 and 2.
        gmlType = reader.fformat;
        Tgml2::Taken taken = reader.releaseGandFeatures();
        if (!taken.fg)
            return false;
        // The reader builds its own array, and taking it over frees the empty one made at the top.
        g = std::move(taken.fg);
        if (taken.features)
            for (int i = 0; i < taken.features->count(); ++i)
                features.setTag(features.add((*taken.features)[i]), taken.features->tag(i));
        break;
    }
    case kKml: {
        Tkml reader;
        if (!reader.doImport(*g, file))
            return false;
        // These names are compared with the first column of each object in judge, so they must be
        // added unaltered.
        for (const std::string& f : reader.features)
            features.add(f);
        break;
    }
    case kGpx: {
        Tgpx reader(false);
        if (!reader.create(*g, file))
            return false;
        for (const std::string& f : reader.features)
            features.add(f);
        break;
    }
    case kOsm: {
        Tosm reader;
        if (!reader.doImport(*g, file))
            return false;
        break;
    }
    case kGpkg:
        if (id == 501) {
            Tvml reader;
            if (!reader.read(*g, file))
                return false;
        } else {
            plat::TStringList list;
            int32_t epsg = 0;
            if (!r_formats::getGpkg(*g, epsg, file, &list)) {
                // Why: a query of the file that did not end, or Esc, is no fault of the file's
                // kind the person could guess.
                if (!r_formats::lasterror.empty())
                    message(r_formats::lasterror);
                return false;
            }
            // Empty if the reader had nothing to say; doImport shows it once the file has been
            // accepted.
            importNote = r_formats::lastwarning;
            for (int i = 0; i < list.count(); ++i) {
                const auto obType = static_cast<int32_t>(list.tag(i));
                // A table of any geometry has no one kind to name.
                const std::string kind = r_Dra::ObTypeStrs(obType);
                // Names are added in the reader's order, so position i here is table i there,
                // which updateImportPreview relies on. A table "roads" of kind K is listed as "K -
                // roads", or as plain "roads" if it has no single kind.
                features.setTag(features.add(kind.empty() ? list[i] : kind + " - " + list[i]),
                                obType);
            }
        }
        break;
    case kJson: {
        Tjson reader;
        if (!reader.doImport(*g, file))
            return false;
        break;
    }
    default:
        return false;
    }
    // Shared last step of the readers above, apart from CSV and workbooks, which have already
    // returned.
    fitted = fit();
    return fitted;
}

// Brings the preview in line with the panel's choices. Tabular files are read again with the new
// columns and GeoPackages with the chosen tables; for other types the objects stay and only their
// states are judged anew.
void Tvecpanel::updateImportPreview() {
    if (!g)
        return;
    if (savepanel->csv) {
        savepanel->valid = savepanel->csv->doImport();
        if (savepanel->valid) {
            g->updateBounds();
            savepanel->valid = vp && vp->initView(g->x1, g->y1, g->x2, g->y2);
        }
        if (savepanel->valid && vp)
            vp->ZoomToBoxPlus(g->x1, g->y1, g->x2, g->y2);
    } else if (savepanel->ftype == kGpkg) {
        // The tables chosen, by their place in the reader's list (any number of them).
        std::set<int32_t> tables;
        // Turns the chosen captions back into table numbers by their position in the list.
        for (int i = 0; i < features.count(); ++i)
            if (savepanel->isSelected(features[i]))
                tables.insert(i);
        // With no table chosen nothing is read, so g stays empty and the save button ends up
        // disabled.
        g->clearObjects();
        TreadGpKg reader;
        if (reader.setname(fname) && !tables.empty())
            (void)reader.read(*g, tables);
        g->updateBounds();
        if (vp)
            (void)vp->initView(g->x1, g->y1, g->x2, g->y2);
    }
    // Must follow any reading, since newly read objects have not been judged yet.
    judge();
    if (vp) {
        vp->redraw();
        vp->invalidate();
    }
    if (preview)
        preview->invalidate();
    savepanel->saveBut->setEnabled(g->count() > 0);
}

// Sets the state of every object in g: kIn if it is taken, otherwise kOut during an import and
// kGhost elsewhere. doDraw paints kIn and kGhost, so objects left out of an import vanish, while
// those not extracted stay visible but pale.
void Tvecpanel::judge() {
    if (!g)
        return;
    const bool importing = ftopid == 1 && savepanel;
    const bool all = ftopid == 3 && extractPanel && extractPanel->selectPage &&
                     extractPanel->selectPage->getall();
    // For DXF, KML and GPX an empty selection means everything is taken. The GML branches do not
    // consult this and go by the selection alone.
    const bool withList = importing && !savepanel->fsel.empty();
    for (int32_t i = 0; i < g->count(); ++i) {
        Tgob* gob = g->getItem(i);
        if (!gob)
            continue;
        bool in = true;
        if (importing) {
            if (ftype == kDxf) {
                // The DXF reader gives each object its layer's place in the sorted layer list
                // as its style number (less 10000 for lines, 20000 points, 30000 texts).
                const int32_t layer = gob->styleNumber % 10000;
                in = !withList || (layer >= 0 && layer < features.count() &&
                                   savepanel->isSelected(features[layer]));
            } else if (ftype == kKml || ftype == kGpx) {
                in = !withList || savepanel->isSelected(gob->getcol(0));
            } else if (ftype == kGml && gmlType == 3)
                in = savepanel->isSelected(gob->getdata("feature"));
            else if (ftype == kGml && (gmlType == 1 || gmlType == 2))
                in = savepanel->isSelectedId(
                    static_cast<int32_t>(std::strtol(gob->getcol(0).c_str(), nullptr, 10)));
        } else if (ftopid == 3) {
            in = all || gob->state == kIn;
        }
        gob->state = in ? kIn : (importing ? kOut : kGhost);
    }
}

// Writes the chosen objects to the save panel's file. On false, why holds the text to show.
bool Tvecpanel::saveImport(std::string& why) {
    if (!g || !savepanel || savepanel->fname.empty()) {
        why = uword("nothing to save");
        return false;
    }
    // Judged again, because the selection may have changed since the last drawing.
    judge();
    // The conversion works on a copy: the shown objects stay in degrees for a further save.
    TgobArray copy;
    copy.copyWhole(*g);
    // States are carried over by position, so the copy agrees with what judge has just decided for
    // g.
    for (int32_t i = 0; i < g->count() && i < copy.count(); ++i)
        if (Tgob* from = g->getItem(i))
            if (Tgob* to = copy.getItem(i))
                to->state = from->state;
    if (savepanel->fisLL) {
        // This converter is a shared object that other code may have set to another system, so its
        // projection is set before every use.
        TlatLong2& ll = r_LL::LL2();
        if (savepanel->projType == r_utility::TsavePanel::kEpsgEntry)
            ll.setEpsg(savepanel->epsgcode);
        else
            ll.setProj(savepanel->projType);
        // A single point that cannot be converted stops the save before the file is written.
        if (!toGrid(copy, ll, why))
            return false;
    }
    TwriteDra writer;
    // Without a feature list there is nothing to filter by and the whole copy is written;
    // otherwise the panel's state says which objects go in.
    const bool ok = features.empty() ? writer.write(copy, savepanel->fname)
                                     : writer.writeState(copy, savepanel->fname, savepanel->state);
    if (!ok)
        why = writer.err.empty() ? uword("the file could not be written") : writer.err;
    return ok;
}

// Converts each shapefile in source to a DRA file in target and returns the names that failed. An
// empty result also covers a folder without shapefiles. Neither path may be empty, because back()
// is called on both; doImport makes sure of that.
std::vector<std::string> Tvecpanel::importDir(const std::string& source, const std::string& target,
                                              int32_t) {
    std::vector<std::string> failed;
    plat::TStringList names;
    if (!os || !os->ShortFileList(source, "shp", names) || names.count() == 0)
        return failed;
    // Adds a closing slash if there is none, so "/in" and "/in/" both become "/in/".
    const std::string from = fs::path(source).string() + (source.back() == '/' ? "" : "/");
    const std::string to = fs::path(target).string() + (target.back() == '/' ? "" : "/");
    TReadShp reader;
    reader.report = false;
    TgobArray collection;
    for (int i = 0; i < names.count(); ++i) {
        const std::string& shpName = names[i];
        // One array serves the whole folder and must be emptied, or each drawing would also
        // contain the objects of the files before it.
        collection.clear();
        // Cuts the last three letters but keeps the dot: "roads.shp" becomes "roads." and then
        // "roads.dra".
        const std::string dra =
            to + shpName.substr(0, shpName.size() >= 3 ? shpName.size() - 3 : 0) + "dra";
        bool ok = false;
        // Caught inside the loop so that one bad file is listed as failed and the rest are still
        // converted.
        try {
            ok = reader.Read(collection, from + shpName);
        } catch (const std::exception& e) {
            log("shapefile not read: " + from + shpName + " " + e.what());
        }
        TwriteDra writer;
        // A file that could not be read is not written, so no partial drawing is produced from it.
        if (!ok || !writer.write(collection, dra))
            failed.push_back(shpName);
    }
    return failed;
}

// ---- export and extract

std::unique_ptr<TgobArray> Tvecpanel::readDrawing(const std::string& file) {
    // The reader hands back a plain pointer, which may be set even when it reports failure. It is
    // deleted in that case and otherwise owned by the returned unique_ptr.
    TgobArray* read = nullptr;
    if (!r_Dra::ReadDraFile(read, file) || !read) {
        delete read;
        return nullptr;
    }
    return std::unique_ptr<TgobArray>(read);
}

// Loads a chosen DRA file into g, replacing what was there. A cancelled dialog returns false
// silently, whereas an unreadable file is reported first.
bool Tvecpanel::chooseDrawing(std::string& file) {
    std::string sheet;
    if (!choosefile(fx, fy, sheet, file, typesOf({kDra})))
        return false;
    g = readDrawing(file);
    if (!g)
        message(uword("invalid file: ") + file);
    return g != nullptr;
}

void Tvecpanel::doExport(plat::TObject* sender) {
    if (sender != this)
        return;
    ftype = fid;
    std::string file;
    if (!chooseDrawing(file))
        return;
    if (!exportPanel) {
        exportPanel = new TexportPanel(this);
        exportPanel->freeNotification(this);
        exportPanel->onMessage = onMessage;
        exportPanel->onDone = onDone;
    } else {
        // A reused panel must not offer the previous target for a new drawing.
        exportPanel->fname.clear();
    }
    exportPanel->sourcePrefix = fs::path(file).stem().string();
    // The counts are built up with ++ below, so they start from zero on each export.
    exportPanel->polycnt = exportPanel->linecnt = exportPanel->pointcnt = exportPanel->textcnt = 0;
    // Only lent: g remains the owner.
    exportPanel->setG(g.get());
    for (int32_t i = 0; i < g->count(); ++i)
        if (Tgob* gob = g->getItem(i))
            switch (gob->obType()) {
            case 1:
                ++exportPanel->pointcnt;
                break;
            case 2:
                ++exportPanel->linecnt;
                break;
            case 6:
                ++exportPanel->polycnt;
                break;
            case 20:
                ++exportPanel->textcnt;
                break;
            default:
                break;
            }
    g->updateBounds();
    placePreview(vp, true);
    exportPanel->setPopOut(popOut);
    exportPanel->setType(ftype);
    showPopOut(exportPanel, uword("Export DRA to") + " " + Tos::getEXT(ftype));
}

// Called with this for a new extraction, which asks for a drawing, and with the extract panel when
// its selection changes, which only needs a redraw.
void Tvecpanel::doExtract(plat::TObject* sender, int32_t code) {
    // Made when needed, because doClose deletes it.
    if (!vps) {
        vps = new TviewPanelSelect(this);
        vps->freeNotification(this);
        vps->onDraw = {this, &Tvecpanel::doDraw};
    }
    if (extractPanel && sender == extractPanel) {
        vps->redraw();
        vps->invalidate();
        return;
    }
    vps->setVisible(false);
    if (sender != this)
        return;
    std::string file;
    if (!chooseDrawing(file))
        return;
    if (!extractPanel) {
        extractPanel = new TextractPanel(this);
        extractPanel->freeNotification(this);
        extractPanel->onUpdate = {this, &Tvecpanel::doClick};
        extractPanel->onMessage = onMessage;
        extractPanel->onDone = onDone;
    }
    extractPanel->setcode(code);
    extractPanel->setG(g.get());
    // Selecting in the view feeds the panel for code 301 only. The empty handler matters too, as
    // it removes the link left by an earlier run.
    vps->onselect = code == 301 ? plat::TNotifyEvent{extractPanel, &TextractPanel::doSelect}
                                : plat::TNotifyEvent{};
    if (sidebar)
        sidebar->setPopUpInfoText(helpText("utilities-vector", "extract2"));
    g->updateBounds();
    placePreview(vps, true);
    showPopOut(extractPanel, uword("Extract objects"));
}

// ---- three-word labels

void Tvecpanel::threeWords() {
    TvecPick request;
    request.types = typesOf({kDra});
    request.group = "vector";
    request.title = uword("Choose file");
    const std::string file = pick(request).file;
    if (file.empty())
        return;
    std::string why;
    // The file has been rewritten once this returns true. An empty reason on failure is not shown.
    if (threeWordLabels(file, why))
        done();
    else if (!why.empty())
        message(why);
}

// Replaces each object's caption with the words for its seed point and writes the drawing back to
// the same file. Stopping part way changes nothing on disk. An object whose look-up fails keeps
// its old caption and is only counted in the log.
bool Tvecpanel::threeWordLabels(const std::string& file, std::string& why) {
    if (!w3wKey()) {
        why = uword("No \"what3words\" key has been set");
        return false;
    }
    std::unique_ptr<Twhat3words> service = Twhat3words::create();
    if (!service) {
        why = uword("The \"what3words\" service is not available");
        return false;
    }
    std::unique_ptr<TgobArray> labels = readDrawing(file);
    if (!labels) {
        why = uword("invalid file: ") + file;
        return false;
    }
    TlatLong2 ll;
    if (project) {
        // Type 10000 means the projection is given by the layers' EPSG code; other values are
        // passed on as they are. With no project the converter keeps its initial setting.
        if (project->projType == 10000 && project->layers)
            ll.setEpsg(project->layers->epsgCode);
        else
            ll.setProj(project->projType);
    }
    // An abort left over from earlier work would otherwise stop the loop at its first object.
    if (os)
        os->setabort(false);
    int32_t failed = 0;
    bool stopped = false;
    const int32_t n = labels->count();
    for (int32_t i = 0; i < n; ++i) {
        if (os && os->getabort()) {
            stopped = true;
            break;
        }
        // Starting with 100.0 makes this a floating-point division: object 5 of 20 shows 25
        // percent.
        r_wait2::waitCaptionPercent(uword("what3words"), 100.0 * i / std::max(n, 1));
        Tgob* gob = labels->getItem(i);
        if (!gob)
            continue;
        // Works out the object's seed point, which is read a few lines below.
        labels->getseed(*gob);
        double lon = 0, lat = 0;
        std::string words;
        // If the grid point has no longitude and latitude the service is not called, and the empty
        // words count as a failure.
        if (ll.getLL(lon, lat, gob->seedx, gob->seedy))
            words = service->getThreeWords(lon, lat);
        if (words.empty())
            ++failed;
        else
            gob->fcaption = words;
    }
    r_wait2::waitHideWindow();
    // Cleared again so that this stop does not carry over into the next task that checks it.
    if (os)
        os->setabort(false);
    if (stopped) {
        why = uword("Stopped: the file was not changed");
        return false;
    }
    // The drawing writer replaces the file only when the new one is complete.
    TwriteDra writer;
    if (!writer.write(*labels, file)) {
        why = uword("The file could not be written") + ": " + file +
              (writer.err.empty() ? "" : " (" + writer.err + ")");
        return false;
    }
    if (failed > 0)
        log(std::to_string(failed) + " three-word look-ups failed for " + file);
    return true;
}

// ---- preview

TgobArray* Tvecpanel::shownObjects(TviewPanel*& panel) {
    // Gives doDraw both the objects and the panel for the current menu group. The first group of
    // engine operations shows the engine's result list, which is null until the engine exists; the
    // rest show g.
    switch (ftopid) {
    case 3:
        panel = vps;
        return g.get();
    case 5:
    case 7:
    case 8:
    case 9:
    case 12:
    case 13:
        panel = vp;
        return util ? util->getG() : nullptr;
    case 6:
        panel = fid == 601 && vpb ? static_cast<TviewPanel*>(vpb) : vp;
        return g.get();
    default:
        panel = vp;
        return g.get();
    }
}

// Accepts either the view or the panel around it as sender. The states are settled first, then the
// objects are painted in layers: source, ghosts, chosen objects and finally the engine's marks.
void Tvecpanel::doDraw(plat::TObject* sender) {
    auto* view = dynamic_cast<Tview*>(sender);
    if (!view)
        if (auto* panel = dynamic_cast<TviewPanel*>(sender))
            view = panel->view.get();
    if (!view || !view->canvas)
        return;
    TviewPanel* panel = nullptr;
    TgobArray* objects = shownObjects(panel);
    if (!objects)
        return;
    // The engine's result list is on show, so its settings panel is told which view it is drawn
    // in.
    if (auto* param = util ? dynamic_cast<TvecParam*>(util->paramPanel()) : nullptr;
        param && objects != g.get())
        param->setView(view);
    // judge looks at g alone. Objects from the engine are all marked kIn here, as the passes below
    // skip any other state.
    if (objects == g.get())
        judge();
    else
        for (int32_t i = 0; i < objects->count(); ++i)
            if (Tgob* gob = objects->getItem(i))
                gob->state = kIn;
    // The object styles fill polygons only on a 24-bit bitmap, which the preview frame's is not.
    const TviewBm24Scope filled(*view, drawBm_);
    plat::gfx::Canvas& c = *view->canvas;
    // Without the shared style object the plain drawing is used, which does not tell ghosts from
    // chosen objects.
    if (!r_microStyle::sysMs) {
        r_Dra::quickDraw(*view, *objects);
        return;
    }
    TmicroStyle& ms = *r_microStyle::sysMs;
    // sysMs is shared by the whole program, so its ghost settings are saved here and restored
    // after the last pass.
    const bool wasGhost = ms.ghost;
    const TColor wasColour = ms.ghostColour;
    ms.ghost = true;
    ms.ghostColour = 16448250;
    c.pen().setColor(12632256);
    c.font().setColor(12632256);
    c.brush().setColor(14474460);
    // For a transform the untouched source is drawn pale underneath, so the result can be compared
    // with it.
    if (util && ftopid == 10 && util->fOriginal)
        for (int32_t i = 0; i < util->fOriginal->count(); ++i)
            if (Tgob* gob = util->fOriginal->getItem(i))
                ms.Draw(*view, *gob);
    // Ghosts go first so that chosen objects lie on top where they overlap. Objects marked kOut
    // match neither pass and are not painted.
    for (int32_t i = 0; i < objects->count(); ++i)
        if (Tgob* gob = objects->getItem(i); gob && gob->state == kGhost)
            ms.Draw(*view, *gob);
    ms.ghost = false;
    ms.ghostColour = 14474460;
    c.brush().setColor(0x00FFFF);
    c.pen().setColor(0);
    c.font().setColor(0);
    for (int32_t i = 0; i < objects->count(); ++i)
        if (Tgob* gob = objects->getItem(i); gob && gob->state == kIn)
            ms.Draw(*view, *gob);
    ms.ghost = wasGhost;
    ms.ghostColour = wasColour;
    // The engine's marks belong to its operation, not to the import, export or extract routes.
    if (util && ftopid >= 5 && ftopid != 15)
        util->Draw(*view);
}

// ---- closing

void Tvecpanel::freeExtract() {
    if (!extractPanel)
        return;
    // The pop-out must let go of the panel before it is deleted, or it would keep a pointer to
    // freed memory. freeGenerate takes the same care.
    if (popOut && popOut->fwin == extractPanel)
        popOut->setwin(nullptr);
    delete extractPanel;
    extractPanel = nullptr;
}

void Tvecpanel::freeGenerate() {
    if (!generatePanel)
        return;
    // Only detached if this panel is the one on show, so another panel in the pop-out is left
    // alone.
    if (popOut && popOut->fwin == generatePanel)
        popOut->setwin(nullptr);
    delete generatePanel;
    generatePanel = nullptr;
}

// Ends the current task and returns to an unselected menu. The pop-out is detached before the
// panels it may hold are deleted. The engine, the save panel and the export panel survive for the
// next choice.
void Tvecpanel::doClose(plat::TObject*) {
    if (sidebar)
        sidebar->setPopUpInfoText("");
    if (popOut) {
        popOut->setVisible(false);
        popOut->onClose = {};
        popOut->setwin(nullptr);
    }
    if (preview)
        preview->setVisible(false);
    g.reset();
    freeExtract();
    freeGenerate();
    if (vps) {
        // The area may be showing vps, so it is given the plain panel before vps is deleted.
        if (preview && vp)
            preview->setPP(vp);
        delete vps;
        vps = nullptr;
    }
    setsel(nullptr);
    highlight(-1);
}

} // namespace qv
