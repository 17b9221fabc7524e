/*
 * Keeps the map's layers in drawing order, index 0 at the bottom, and does the work that spans
 * several of them, such as hit tests, snapping and vector extracts. The add functions for files
 * and folders append an empty layer, let it load itself, and take it off again on failure;
 * otherwise they connect its click handler and work out anew whether the map is in degrees. The
 * live layer stands outside the list in livelayer, so functions that need it deal with it
 * separately. The delayed list and the live report hold plain pointers to layers, which have to be
 * dropped when a layer goes.
 */
#include "project/Tlayers.h"

#include "bitmap/TBitOps.h"
#include "bitmap/Tbm24.h"
#include "bitmap/TbmSmooth.h"
#include "formats/r_vectors.h"
#include "foundation/TQVini.h"
#include "foundation/ThitList.h"
#include "foundation/Thitrec.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "objects/r_DraFile.h"
#include "platform/base/Utf8.h"
#include "platform/ui/Application.h"
#include "project/TclickChoice.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/TlayerReport.h"
#include "project/Tmask.h"
#include "project/TstyleChoice.h"
#include "project/Twebman.h"
#include "project/r_layers.h"
#include "raster/draw/TimageMan.h"
#include "styles/TmicroStyle.h"
#include "styles/TpolyClip.h"
#include "ukdata/TpredefinedOptions.h"
#include "ukdata/r_basemap2.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <typeinfo>

namespace qv {

namespace {
constexpr int32_t kLayerFile = 152;
constexpr int32_t kGeoPackage = 211;

// Edges that just touch count as meeting, 0 to 10 and 10 to 20 for instance, so a point object
// with a box of no size can still be found.
bool boxesMeet(double ax1, double ay1, double ax2, double ay2, double bx1, double by1, double bx2,
               double by2) {
    return ax1 <= bx2 && bx1 <= ax2 && ay1 <= by2 && by1 <= ay2;
}

bool isBasemapAtBottom(int32_t code) {
    return code == 16 || code == 17 || (code >= 30 && code <= 33);
}

int32_t typeOf(const std::string& name) {
    return os ? os->getFileType(name) : 0;
}
} // namespace

Tlayers::Tlayers()
    : pc(std::make_unique<TpolyClip>()), tempBm(std::make_unique<Tbm24>()),
      hitList(std::make_unique<ThitList>()), allLines(std::make_unique<TgobArray>()),
      snapLayers(std::make_unique<TgobArrays>()), liveReport(std::make_unique<TlayerReport>()) {
    (void)theImageMan();
    // A negative colour (none) or one beyond 24 bits from a hand-edited file gives black.
    const int32_t colour = r_base::settings().readInteger("live", "grid colour", 0);
    gridcolour = colour > 0 && colour <= 0xFFFFFF ? static_cast<uint32_t>(colour) : 0;
}

Tlayers::~Tlayers() {
    clear();
}

// An index out of range gives null, which lets SaveLiveAsLayer pass on the -1 of a failed add
// without a check of its own.
Tlayer* Tlayers::getLayer(int32_t index) const {
    if (index < 0 || index >= getcount())
        return nullptr;
    return a[static_cast<std::size_t>(index)].get();
}

// Gathers the notes of all files in layer order, with a line break between two notes but none at
// either end.
std::string Tlayers::takeLeftOutNotes() {
    std::string notes;
    for (const auto& layer : a)
        if (layer)
            for (const auto& file : layer->a)
                if (file)
                    if (const std::string note = file->takeLeftOutNote(); !note.empty())
                        notes += (notes.empty() ? "" : "\n") + note;
    return notes;
}

// Destroys the layers, so the report may no longer point at one of them. The live layer is not in
// the list and survives, which is why the report may keep that pointer. The delayed entries would
// dangle too and go as well.
void Tlayers::clear() {
    if (liveReport && liveReport->fLastLayer != livelayer)
        liveReport->fLastLayer = nullptr;
    a.clear();
    delayed.clear();
    osZoomFactor = 1.0;
}

int32_t Tlayers::indexOf(const Tlayer* layer) const {
    for (int32_t i = 0; i < getcount(); ++i)
        if (a[static_cast<std::size_t>(i)].get() == layer)
            return i;
    return -1;
}

// ASCII case is ignored. When several layers share a name, the one nearest the bottom is found.
int32_t Tlayers::indexOf(const std::string& name) const {
    const std::string wanted = plat::asciiLower(name);
    for (int32_t i = 0; i < getcount(); ++i)
        if (plat::asciiLower(a[static_cast<std::size_t>(i)]->name) == wanted)
            return i;
    return -1;
}

// The layer goes on top, still empty. Its back pointer is set before it loads anything, because
// LoadFromIni uses it to register a delayed layer.
int32_t Tlayers::add() {
    auto layer = std::make_unique<Tlayer>();
    layer->layers = this;
    a.push_back(std::move(layer));
    return getcount() - 1;
}

int32_t Tlayers::addAsBottom() {
    (void)add();
    // Brings the last layer to the front and keeps the order of the others: A, B, new becomes new,
    // A, B. Each earlier layer's index goes up by one, so stored indexes have to be looked up
    // again.
    std::rotate(a.begin(), a.end() - 1, a.end());
    return 0;
}

// Call this after the layer has loaded, since clickChoice may not exist before.
void Tlayers::wire(Tlayer& layer) {
    if (layer.clickChoice)
        layer.clickChoice->onOpenProject = onOpenProject2;
}

// Accepts a table in square brackets after the file name. A layer file sets up the whole layer
// from its own section, while other files are added as data. Returns the new index, or -1 with the
// list as it was.
int32_t Tlayers::add(const std::string& filename) {
    std::string file = filename;
    std::string table;
    if (!file.empty() && file.back() == ']') {
        const std::size_t open = file.find('[');
        if (open != std::string::npos) {
            // For "a.gpkg[roads]", 13 characters with the bracket at 6, this takes 5 characters
            // from position 7, "roads", and the file name is then cut to 6 characters.
            table = file.substr(open + 1, file.size() - open - 2);
            file.resize(open);
        }
    }
    if (!r_layers::validfile(file))
        return -1;
    const int32_t i = add();
    Tlayer& layer = *a.back();
    bool ok = false;
    if (typeOf(file) == kLayerFile)
        ok = layer.loadfromfile(file);
    else
        ok = layer.add(file, table) >= 0;
    if (!ok) {
        // A layer that holds nothing is not left behind for a file that was refused.
        r_layers::lasterror = "the file cannot be shown as a layer: " + file;
        a.pop_back();
        return -1;
    }
    wire(layer);
    updateIsLL();
    return i;
}

// Returns 0 for a basemap that goes to the bottom, which moves the other layers up by one, and the
// last index for one that goes on top.
int32_t Tlayers::add(int32_t libraryCode) {
    const bool bottom = isBasemapAtBottom(libraryCode);
    (void)add();
    Tlayer& layer = *a.back();
    layer.predefined = libraryCode;
    layer.name = r_basemap2::libraryName(libraryCode);
    layer.id = layer.name;
    layer.preDefinedOptions = std::make_unique<TpredefinedOptions>(libraryCode);
    if (!bottom)
        return getcount() - 1;
    layer.fileClass = 2;
    std::rotate(a.begin(), a.end() - 1, a.end());
    return 0;
}

// Puts several files of one folder, their names separated by "|", into a single layer. Names that
// are empty or not valid are skipped, so "a.tif||b.tif" gives at most two files.
int32_t Tlayers::add(const std::string& folder, const std::string& names) {
    std::vector<std::string> kept;
    std::size_t at = 0;
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    // Reaching names.size() still counts as a turn, so the last name, which has no bar after it,
    // is handled too. The next start then lies one past the end and stops the loop.
    while (at <= names.size()) {
        std::size_t bar = names.find('|', at);
        if (bar == std::string::npos)
            bar = names.size();
        const std::string n = names.substr(at, bar - at);
        if (!n.empty() && r_layers::validfile(dir + n))
            kept.push_back(dir + n);
        at = bar + 1;
    }
    if (kept.empty())
        return -1;
    // A layer file describes a whole layer and can't be one file among others, so on its own it
    // goes to the overload that reads it as such.
    if (kept.size() == 1 && typeOf(kept.front()) == kLayerFile)
        return add(kept.front());
    const int32_t i = add();
    Tlayer& layer = *a.back();
    // A file that fails here does not stop the rest. The layer is given up just when it ends
    // without a file entry.
    for (const std::string& f : kept)
        (void)layer.add(f);
    if (layer.a.empty()) {
        a.pop_back();
        return -1;
    }
    wire(layer);
    updateIsLL();
    return i;
}

// Puts the table into the bracket form that add(filename) takes apart again. For other file types
// the table name is ignored.
int32_t Tlayers::addEx(const std::string& filename, const std::string& tablename) {
    if (typeOf(filename) == kGeoPackage && !tablename.empty())
        return add(filename + "[" + tablename + "]");
    return add(filename);
}

int32_t Tlayers::add(const std::string& folder, const std::string& names,
                     const std::string& tablename) {
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    if (typeOf(names) == kGeoPackage && !tablename.empty())
        return addEx(dir + names, tablename);
    return add(folder, names);
}

int32_t Tlayers::add(const std::string& folder, int32_t fileType, bool withSubDirs) {
    const int32_t i = add();
    if (!a.back()->addDirectory(folder, fileType, withSubDirs)) {
        a.pop_back();
        return -1;
    }
    wire(*a.back());
    updateIsLL();
    return i;
}

// The layer stays in the list even when its section can't be read, unlike with the overloads for
// files, so the index returned is valid either way.
int32_t Tlayers::add(const std::string& section, const TQVini& ini, int32_t version) {
    const int32_t i = add();
    Tlayer& layer = *a.back();
    // The version has to be set before loading, since it decides how LoadFromIni spells the
    // "hitable" key.
    layer.projectVersion = version;
    layer.mask->projectVersion = version;
    if (layer.LoadFromIni(section, ini))
        wire(layer);
    return i;
}

int32_t Tlayers::add(const std::string& section, const TQVini& ini) {
    const int32_t i = add();
    (void)a.back()->LoadFromIni(section, ini);
    return i;
}

// Writes the live objects to a file, adds that file as an ordinary layer, and gives it the live
// layer's styles and click choices. The live layer keeps its objects. If adding fails the result
// is -1, though the file has already been written.
int32_t Tlayers::SaveLiveAsLayer(const std::string& filename) {
    if (!livelayer || !livelayer->fg)
        return -1;
    const int32_t type = typeOf(filename);
    bool written = false;
    // The file type picks the writer. With a type other than these two nothing is written, and the
    // message below names the two that can be used.
    if (type == kGeoPackage)
        written = r_formats::writeGpkg(*livelayer->fg, epsgCode, filename, false);
    else if (type == 1)
        written = r_Dra::SaveDraFile(*livelayer->fg, filename);
    if (!written) {
        r_layers::lasterror = type == kGeoPackage ? r_formats::lasterror
                              : type == 1
                                  ? "the drawing file could not be written: " + filename
                                  : "the live layer is saved as a drawing file or a GeoPackage";
        return -1;
    }
    const int32_t i = add(filename);
    Tlayer* added = getLayer(i);
    if (!added)
        return -1;
    Tlayer& layer = *added;
    if (layer.styleChoice && livelayer->styleChoice) {
        // Both style sets are pointed at their current columns before the copy, so that neither
        // side works with an outdated pointer.
        layer.styleChoice->columns = layer.getcols();
        livelayer->styleChoice->columns = &livelayer->fg->columns();
        // The new layer's columns were written from the live ones; it keeps its own, so that it
        // never points into the live collection.
        layer.styleChoice->assign(*livelayer->styleChoice, false);
    }
    if (layer.clickChoice && livelayer->clickChoice)
        layer.clickChoice->assign(*livelayer->clickChoice);
    return i;
}

// Takes the layer out of the report and the delayed list before it is destroyed, or a later
// delayed load would use a dead pointer. An index out of range is ignored.
void Tlayers::Delete(int32_t index) {
    if (index < 0 || index >= getcount())
        return;
    Tlayer* gone = getLayer(index);
    if (liveReport && liveReport->fLastLayer == gone)
        liveReport->fLastLayer = nullptr;
    const int32_t d = delayed.indexOfObject(gone);
    if (d >= 0)
        delayed.remove(d);
    a.erase(a.begin() + index);
}

void Tlayers::exchange(int32_t i, int32_t j) {
    if (i < 0 || j < 0 || i >= getcount() || j >= getcount())
        return;
    // Only the owning pointers change places. The layers stay where they are in memory, so
    // pointers held elsewhere remain good, but indexes do not.
    std::swap(a[static_cast<std::size_t>(i)], a[static_cast<std::size_t>(j)]);
}

// The target is the index in the finished list. Moving 0 to 2 in A, B, C, D first leaves B, C, D,
// and inserting at 2 gives B, C, A, D.
void Tlayers::moveLayer(int32_t from, int32_t to) {
    if (from < 0 || to < 0 || from >= getcount() || to >= getcount() || from == to)
        return;
    auto layer = std::move(a[static_cast<std::size_t>(from)]);
    a.erase(a.begin() + from);
    a.insert(a.begin() + to, std::move(layer));
}

bool Tlayers::getabort() {
    namespace ui = plat::ui;
    // Once set, the flag stays set until setabort, and no further key press is taken from the
    // application while it is.
    fabort = fabort || (ui::hasApplication() && ui::application().takeKeyPress(ui::VK_ESCAPE));
    return fabort;
}

// The argument plays no part: the flag is set from whether Escape is held down right now, the top
// bit of the key state. Calling this with the key up therefore clears an earlier abort.
void Tlayers::setabort(bool /*value*/) {
    namespace ui = plat::ui;
    fabort =
        ui::hasApplication() && (ui::application().getAsyncKeyState(ui::VK_ESCAPE) & 0x8000) != 0;
}

bool Tlayers::isSearchable(const Tlayer& layer) {
    return (layer.ftype == 1 || layer.ftype == 6 || layer.ftype == 146 || layer.ftype == 211) &&
           layer.getcount() == 1;
}

bool Tlayers::containsSearchableVectors() const {
    return std::any_of(a.begin(), a.end(), [](const auto& l) { return isSearchable(*l); });
}

// Fills hitList with the objects that meet the selection and tells whether there are any. A search
// box is worked out first; objects whose own box misses it are dropped cheaply, and the rest get
// the exact test for the selection type. A null layer searches the whole list, but layers that are
// invisible, not hitable or of another type are passed over in either case.
bool Tlayers::hit(Tlayer* layer, int32_t selectType, const Txyvalues& line, double snap,
                  double radius, double x1, double y1, double x2, double y2) {
    double bx1 = x1;
    double by1 = y1;
    double bx2 = x2;
    double by2 = y2;
    switch (selectType) {
    case 0:
        // A click at 100 with a snap of 5 searches from 95 to 105. x2 and y2 are not used for a
        // point.
        bx1 = x1 - snap;
        by1 = y1 - snap;
        bx2 = x1 + snap;
        by2 = y1 + snap;
        break;
    case 1:
        bx1 = std::min(x1, x2);
        by1 = std::min(y1, y2);
        bx2 = std::max(x1, x2);
        by2 = std::max(y1, y2);
        break;
    case 2:
        // The circle's centre is the second point, x2 and y2, both here and in the exact test.
        bx1 = x2 - radius;
        by1 = y2 - radius;
        bx2 = x2 + radius;
        by2 = y2 + radius;
        break;
    case 3:
    case 4:
        // The box is grown from the first point on. An empty line leaves the box as it was passed
        // in.
        if (!line.empty()) {
            bx1 = bx2 = line.front().x;
            by1 = by2 = line.front().y;
            for (const xyrec& p : line) {
                bx1 = std::min(bx1, p.x);
                by1 = std::min(by1, p.y);
                bx2 = std::max(bx2, p.x);
                by2 = std::max(by2, p.y);
            }
        }
        break;
    default:
        break;
    }
    hitList->clear();
    // The toolbox is made on first use, as its other callers do.
    if (!lineman)
        lineman = new TlineMan();
    TlineMan& lm = *lineman;
    const TpolyXyValues poly{line};
    auto test = [&](Tgob& ob) {
        if (!boxesMeet(ob.x1, ob.y1, ob.x2, ob.y2, bx1, by1, bx2, by2))
            return false;
        switch (selectType) {
        case 0:
            return lm.PointHit(ob.xy, ob.fobtype, ob.x1, ob.y1, ob.x2, ob.y2, x1, y1, snap);
        case 1:
            return lm.BoxHit(ob.xy, ob.fobtype, ob.x1, ob.y1, ob.x2, ob.y2, bx1, by1, bx2, by2);
        case 2:
            return lm.CircleHit(ob.xy, ob.fobtype, ob.x1, ob.y1, ob.x2, ob.y2, x2, y2, radius);
        case 3:
            return lm.PolyHit(ob.xy, ob.fobtype, ob.x1, ob.y1, ob.x2, ob.y2, poly);
        case 4:
            return lm.LineHit(ob.xy, ob.fobtype, ob.x1, ob.y1, ob.x2, ob.y2, line, snap);
        // For any other selection type the box test is the whole test, and it needs the corners
        // passed in ascending order.
        default:
            return true;
        }
    };
    // Goes from the top layer down, so the hits that lie uppermost come first in the list.
    for (int32_t li = getcount() - 1; li >= 0; --li) {
        Tlayer& l = *a[static_cast<std::size_t>(li)];
        if (layer && &l != layer)
            continue;
        if (!l.fvisible || !l.hitable)
            continue;
        if (l.ftype != 1 && l.ftype != 6 && l.ftype != 146 && l.ftype != 211)
            continue;
        for (const auto& f : l.a) {
            if (!f || !f->fg)
                continue;
            TgobArray& g = *f->fg;
            for (int32_t k = 0; k < g.getcount(); ++k) {
                Tgob* ob = g.getItem(k);
                if (!ob || !test(*ob))
                    continue;
                Thitrec& h = hitList->getitem(hitList->add());
                // A hit records the object's position and, in tag, the address of its collection.
                // Both hold only as long as that collection exists and its objects are not added,
                // removed or reordered.
                h.index = k;
                h.obType = ob->fobtype;
                h.layerIndex = li;
                h.uid = static_cast<int32_t>(ob->uid);
                h.tag = reinterpret_cast<std::intptr_t>(&g);
            }
        }
    }
    return hitList->getcount() > 0;
}

// Collects the drawings that can be snapped to in the present view. The list describes the moment
// of the call, so it has to be refreshed after the view or the layers change. Without a view it
// stays empty.
void Tlayers::refreshSnapLayers() {
    snapLayers->clear();
    if (!fview)
        return;
    double vx1 = 0;
    double vy1 = 0;
    double vx2 = 0;
    double vy2 = 0;
    fview->bounds(vx1, vy1, vx2, vy2);
    for (const auto& l : a) {
        // Narrower than snapAble, which LoadFromIni may also set for types 6 and 211: here only
        // type 1 with a single file counts.
        if (!l->snapAble || l->ftype != 1 || l->getcount() != 1 || l->a.size() != 1)
            continue;
        if (l->visible(*fview) != 1)
            continue;
        TlayerFile* f = l->a.front().get();
        if (!f || !f->fg || f->flargeFile)
            continue;
        if (boxesMeet(l->fx1, l->fy1, l->fx2, l->fy2, vx1, vy1, vx2, vy2))
            snapLayers->add(f->fg);
    }
}

// Decides whether the map is in degrees by checking that the layers' extents fit within 180 by 90
// either side of zero. An easting of 400000 is enough to rule it out.
void Tlayers::updateIsLL() {
    fIsLl = false;
    if (a.empty())
        return;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    for (const auto& l : a) {
        // The box starts at 0, 0, which lies within the degree range, so that point can't change
        // the answer, and layers without bounds add nothing. A box still all zero means nothing is
        // known, and the flag stays false.
        x1 = std::min(x1, l->fx1);
        y1 = std::min(y1, l->fy1);
        x2 = std::max(x2, l->fx2);
        y2 = std::max(y2, l->fy2);
    }
    if (x1 == 0 && y1 == 0 && x2 == 0 && y2 == 0)
        return;
    auto inLL = [](double ax1, double ay1, double ax2, double ay2) {
        return ax1 >= -180 && ax2 <= 180 && ay1 >= -90 && ay2 <= 90;
    };
    fIsLl = inLL(x1, y1, x2, y2);
    // The live objects are looked at only once the layers have passed, so they can turn the answer
    // to false but not to true.
    if (fIsLl && livelayer && livelayer->fg && livelayer->fg->getcount() > 0) {
        TgobArray& g = *livelayer->fg;
        g.updateBounds();
        fIsLl = inLL(g.x1, g.y1, g.x2, g.y2);
    }
}

// Fills the sender, if it is a string list, with the layers that can be queried, topmost first.
// Each name carries its layer index, which is good only until the order of layers changes. Without
// a view, visibility is not checked.
void Tlayers::doNeedQueryLayers(plat::TObject* sender) {
    auto* list = dynamic_cast<plat::TStringList*>(sender);
    if (!list)
        return;
    list->clear();
    for (int32_t i = getcount() - 1; i >= 0; --i) {
        Tlayer& l = *a[static_cast<std::size_t>(i)];
        if (l.fileClass != 1 || l.getcount() != 1 || l.readOnly)
            continue;
        if (fview && l.visible(*fview) != 1)
            continue;
        Tos::addListID(*list, l.name, i);
    }
}

void Tlayers::doNeedQueryLayer(plat::TObject* /*sender*/) {}

// Replaces the contents of g with copies of the vector objects that the visible layers and the
// live layer give for this view. Geometry, type, ID, caption and style number are copied, and
// other object data stays behind.
void Tlayers::saveVectorExtract(Tview& view, TgobArray& g) {
    g.clear();
    auto copyFrom = [&g](TgobArray& from) {
        for (int32_t k = 0; k < from.getcount(); ++k) {
            Tgob* ob = from.getItem(k);
            if (!ob)
                continue;
            Tgob* n = g.add(ob->fobtype, ob->xy);
            n->fid = ob->fid;
            n->fcaption = ob->fcaption;
            n->styleNumber = ob->styleNumber;
            n->updateBounds();
        }
    };
    for (const auto& l : a) {
        if (l->visible(view) <= 0)
            continue;
        // Basemap 17 is let in beside the vector types; other basemaps add nothing unless their
        // type is a vector one.
        if (!Tlayer::isVectorType(l->ftype) && !(l->predefined == 17))
            continue;
        TgobArray work;
        l->saveExtract(view, work);
        copyFrom(work);
    }
    // The live layer is not in the list, so it is added here, last and without a visibility test.
    if (livelayer && livelayer->fg && livelayer->fg->getcount() > 0) {
        TgobArray work;
        livelayer->saveExtract(view, work);
        copyFrom(work);
    }
}

void Tlayers::doMaskPixel(plat::TObject* sender) {
    auto* m = dynamic_cast<TmaskBase*>(sender);
    // The exact class is required, so a mask of a derived class is left alone even though the cast
    // succeeds.
    if (!m || typeid(*m) != typeid(TmaskBase))
        return;
    // The answer goes back through the mask object itself. The polygon in pc has to be set before
    // the mask starts asking, in the same columns and rows.
    m->pendingWhite = pc->inPoly(m->pendingCol, m->pendingRow);
}

Twebman& Tlayers::getWebMan() {
    if (!webMan)
        webMan = std::make_unique<Twebman>();
    return *webMan;
}

// Looks for styles in a fixed order: the project's, the system's, the shared set, and at last an
// empty set made on first need, so the caller gets a usable reference in any case. Fetch it anew
// for each drawing, since setting project styles changes the answer.
TmicroStyle& Tlayers::drawStyles() {
    if (projectStyles)
        return *projectStyles;
    if (systemStyles)
        return *systemStyles;
    if (r_microStyle::sysMs)
        return *r_microStyle::sysMs;
    if (!fallbackStyles)
        fallbackStyles = std::make_unique<TmicroStyle>();
    return *fallbackStyles;
}

} // namespace qv
