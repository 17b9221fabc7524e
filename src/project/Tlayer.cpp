/*
 * Holds what a map layer is made of, either files in the list a or one image directory, and keeps
 * its type, box and helpers in step with them. Adding a file opens it, takes over its type and,
 * for vector types, runs prepareVector, which ties the style, click and data link helpers to the
 * first file. The count and the box come from imageDir whenever there is one. getborders derives a
 * polygon network from the first file, and doBorder later uses it to give border lines their style
 * level. clear drops all of this in an order that respects the pointers between the parts.
 */
#include "project/Tlayer.h"

#include "controls/TwaitCursor.h"
#include "coords/TlatLong2.h"
#include "data/Tdata.h"
#include "data/TdataLinkLite.h"
#include "formats/r_vectors.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "objects/r_DraFile.h"
#include "platform/base/Utf8.h"
#include "project/TclickChoice.h"
#include "project/TlayerFile.h"
#include "project/Tlayers.h"
#include "project/Tmask.h"
#include "project/TstyleChoice.h"
#include "project/Twebman.h"
#include "project/r_layers.h"
#include "raster/draw/TimageDir.h"
#include "raster/draw/TimageMan.h"
#include "render/TvecDraw.h"
#include "storage/Tcolumns.h"
#include "topology/TpolyNet.h"
#include "ukdata/TpredefinedOptions.h"
#include "web/TWebTiles.h"
#include "web/Twms2.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace qv {

namespace {
// Takes off the folder and the last extension: "/maps/roads.north.shp" gives "roads.north".
std::string baseName(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

// The box of a shapefile's header in metres, its corners in order; false when the file is not a
// shapefile.
bool shpBounds(const std::string& name, double& x1, double& y1, double& x2, double& y2) {
    double v[4] = {0, 0, 0, 0};
    if (!r_formats::GetShpBounds(name, v[0], v[1], v[2], v[3]))
        return false;
    x1 = std::min(v[0], v[2]);
    y1 = std::min(v[1], v[3]);
    x2 = std::max(v[0], v[2]);
    y2 = std::max(v[1], v[3]);
    return true;
}

// Gives the extension without its dot in lower case, so "A.SHP" matches "shp"; a name without one
// gives an empty text.
std::string lowerExt(const std::string& path) {
    std::string e = std::filesystem::path(path).extension().string();
    if (!e.empty())
        e.erase(0, 1);
    return plat::asciiLower(e);
}
} // namespace

Tlayer::Tlayer() : mask(std::make_unique<Tmask>(this)) {
    readAutoId();
}

namespace {

// Made once and never freed, so that it outlives every layer, also one freed while the
// program's statics are destroyed.
std::vector<std::pair<const void*, Tlayer::TfreeWatch>>& freeWatchers() {
    static auto* list = new std::vector<std::pair<const void*, Tlayer::TfreeWatch>>;
    return *list;
}

} // namespace

// One watcher per key: registering a key again replaces its earlier watcher. The list is shared by
// all layers, so a watcher is told of each layer freed and has to compare the pointer it is given.
void Tlayer::watchFree(const void* key, TfreeWatch watch) {
    unwatchFree(key);
    freeWatchers().emplace_back(key, std::move(watch));
}

void Tlayer::unwatchFree(const void* key) {
    auto& list = freeWatchers();
    std::erase_if(list, [key](const auto& w) { return w.first == key; });
}

Tlayer::~Tlayer() {
    // A watcher may remove itself, or another, while told: each is told from a copy of the list
    // while it is still listed.
    const auto watchers = freeWatchers();
    // Told before clear, so the layer's files and helpers are still there. A watcher that an
    // earlier one has removed is no longer in the live list and is skipped, even though the copy
    // still holds it.
    for (const auto& w : watchers) {
        const auto& now = freeWatchers();
        if (w.second &&
            std::any_of(now.begin(), now.end(), [&w](const auto& n) { return n.first == w.first; }))
            w.second(this);
    }
    // An exception leaving a destructor ends the program, so a failure while clearing is logged
    // instead.
    try {
        clear();
    } catch (const std::exception& e) {
        log(std::string("free failed: ") + e.what());
    }
}

// These types are drawn from objects, so add gives their layers the helpers of prepareVector.
bool Tlayer::isVectorType(int32_t type) {
    return type == 1 || type == 6 || type == 146 || type == 211;
}

bool Tlayer::isImageType(int32_t type) {
    return (type >= 3 && type <= 5) || type == 14 || type == 100 || type == 140 || type == 210 ||
           type == 215;
}

void Tlayer::readAutoId() {
    const TQVini& s = r_base::settings();
    // Anything but "no" leaves automatic ids on, including a missing setting.
    autoId = s.readString("live", "auto ID", "yes") != "no";
    autoIDprefix.clear();
    if (autoId) {
        // Quotes are stripped here: the five characters "AB " between and including the quotes
        // become AB and a blank.
        std::string p = s.readString("live", "auto ID prefix", "");
        // A quoted prefix keeps its blanks; a lone quote is an empty prefix.
        if (!p.empty() && p.front() == '"')
            p = p.size() >= 2 ? p.substr(1, p.size() - 2) : std::string();
        autoIDprefix = p;
    }
}

// Empties the layer for reuse. The live collection is emptied but kept, while the other parts are
// freed, and automatic ids start again from 1 with the settings read anew.
void Tlayer::clear() {
    missingFiles.clear();
    pendingLines.clear();
    filesFolder.clear();
    imageDir.reset();
    withSubFolders = false;
    // The style choice holds a plain pointer to the data link, and the click choice one to the
    // first file, so both go before what they point to.
    styleChoice.reset();
    clickChoice.reset();
    // Edits of the linked table's rows reach its file before the link goes; a file that cannot
    // be written gets them saved elsewhere, and the user is told where.
    if (dataLink && dataLink->data && dataLink->data->fchanged) {
        try {
            (void)dataLink->data->writeBackOnClose();
        } catch (const std::exception& e) {
            log(std::string("linked table not written back: ") + e.what());
        }
    }
    dataLink.reset();
    vecDraw.reset();
    // The borders index the first file's polygons: they go with the files.
    borders.reset();
    polyNet.reset();
    borderSource.reset();
    a.clear();
    if (fLiveG)
        fLiveG->clear();
    autoIDnext = 1;
    readAutoId();
}

// Counts the tiles of a directory layer, whereas getItem looks at the files alone. A loop up to
// this count must therefore expect null from getItem.
int32_t Tlayer::getcount() const {
    return imageDir ? imageDir->getcount() : static_cast<int32_t>(a.size());
}

TlayerFile* Tlayer::getItem(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(a.size()))
        return nullptr;
    return a[static_cast<std::size_t>(index)].get();
}

// The first file speaks for the whole layer; its columns are given only when it also has an object
// collection.
Tcolumns* Tlayer::getcols() const {
    if (a.empty() || !a.front())
        return nullptr;
    return a.front()->getg() ? a.front()->fcolumns : nullptr;
}

// Can be called again after each added file: helpers that exist are kept with their settings, and
// only the links to the first file and the data link are renewed. A directory layer has no files,
// so it gets the helpers without columns or objects.
void Tlayer::prepareVector() {
    if (!vecDraw)
        vecDraw = std::make_unique<TvecDraw>();
    if (!styleChoice) {
        styleChoice = std::make_unique<TstyleChoice>();
        styleChoice->projectVersion = projectVersion;
        if (fIsLive)
            styleChoice->labelOptions.push_back({"default caption", 1});
    }
    if (!clickChoice) {
        clickChoice = std::make_unique<TclickChoice>();
        // A negative version would wrap round in the unsigned field, -1 becoming 4294967295, so it
        // is raised to 0.
        clickChoice->projectVersion = static_cast<uint32_t>(std::max(projectVersion, 0));
    }
    if (!a.empty() && a.front()) {
        clickChoice->layer = a.front().get();
        a.front()->holder = this;
    }
    if (!dataLink)
        dataLink = std::make_unique<TdataLinkLite>();
    // A borrowed pointer: the layer owns the link, and the choice must not outlive it.
    styleChoice->dataLink = dataLink.get();
    // A shapefile's objects live in its reader, not in the file's own collection: the labels
    // and styles by field find their columns through getg either way.
    if (TgobArray* objects = !a.empty() && a.front() ? a.front()->getg() : nullptr) {
        styleChoice->objects = objects;
        styleChoice->columns = a.front()->fcolumns;
    }
}

// Returns the new file's index, or -1 with the list and the layer's type as they were. A place is
// appended first, the overload below fills it, and a refused file is taken out again.
int32_t Tlayer::add(const std::string& filename, const std::string& tablename) {
    const int32_t type = os ? os->getFileType(filename) : 0;
    // DXF and GML files are drawn from the drawing files made of them.
    const int32_t asType = type == 7 || type == 73 ? 1 : type;
    // A type of 0 means the layer has none yet and takes the first file's. After that the types
    // must match: a layer of type 1 accepts a file of type 7, counted as 1, but not one of type 6.
    // Type 186 passes, since what it stands for is known only once it has been fetched.
    if (ftype != 0 && asType != ftype && type != 186)
        return -1;
    // Kept because the overload may already have changed them by the time the file turns out to be
    // refused.
    const int32_t keepType = ftype;
    const int32_t keepClass = fileClass;
    a.push_back(nullptr);
    const auto index = static_cast<int32_t>(a.size()) - 1;
    add(filename, tablename, index);
    // The place is still null when a web-linked file had no local copy; otherwise a refused file
    // is there with its error.
    if (!a.back() || !a.back()->fvalid) {
        // The panels show the layer list's last error for a refused file.
        if (a.back() && !a.back()->lasterror.empty())
            r_layers::lasterror = a.back()->lasterror;
        a.pop_back();
        ftype = keepType;
        fileClass = keepClass;
        return -1;
    }
    UpdateBounds();
    return index;
}

void Tlayer::add(const std::string& filename, const std::string& tablename, int32_t index) {
    setproc("add(" + filename + "," + std::to_string(index) + ")");
    // Throws when the index is out of range, so the place must exist already. The reference is
    // used to the end, so nothing in between may add to or remove from the list.
    auto& slot = a.at(static_cast<std::size_t>(index));
    std::string file = filename;
    if (index == 0 && os && os->getFileType(filename) == 186 && layers) {
        file = layers->getWebMan().getFile(filename);
        readOnly = true;
        isWebFile = true;
        if (file.empty()) {
            log("add: the web-linked file has no local copy: " + filename);
            return;
        }
    }
    auto lf = std::make_unique<TlayerFile>(file, false, tablename);
    if (!lf->fvalid) {
        log("add: refused " + file + ": " + lf->lasterror);
        // The only file was refused, so the layer is left without a type and can take a file of
        // another kind.
        if (a.size() == 1) {
            ftype = 0;
            fileClass = 0;
        }
        // The refused file is stored all the same, so that the caller can read its error before
        // removing it.
        slot = std::move(lf);
        return;
    }
    // The type comes from the opened file, which may differ from the one its name suggests, as
    // with files drawn from a drawing made of them.
    ftype = lf->ftype;
    fileClass = Tos::FileClass(ftype);
    // The first image gives the layer's pixel size and whether it is one-bit.
    if (index == 0 && lf->image) {
        fmp = lf->image->mp;
        fMonochrome = lf->image->depth == 1;
    }
    slot = std::move(lf);
    // Has to follow the move into the list, because prepareVector works on the first entry.
    if (isVectorType(ftype))
        prepareVector();
    if (name.empty()) {
        // Uses the name as given, not the local copy's, so a web-linked layer is called after its
        // link. A table is added in brackets, as in "survey [roads]". A layer that already has a
        // name keeps both name and id.
        name = baseName(filename);
        if (!tablename.empty())
            name += " [" + tablename + "]";
        id = name;
    }
}

// Image types are handed to the image manager as a folder. Drawings and shapefiles are searched
// for here instead and passed on as lines of path and box, so that tiles can be chosen by place
// before they are opened. False means nothing usable was found, and any earlier directory is gone
// by then.
bool Tlayer::addDirectory(const std::string& dir, int32_t fileType, bool withSubDirs) {
    imageDir.reset();
    std::string folder = dir;
    // The last part of "maps/" is empty, which would leave the layer without a name, so trailing
    // separators go first; a lone "/" is kept.
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\'))
        folder.pop_back();
    if (name.empty()) {
        name = std::filesystem::path(folder).filename().string();
        id = name;
    }
    if (fileType != 1 && fileType != 6) {
        // A folder of calibrated images, JPEG 2000 files or tile sets: the image manager draws
        // the tiles in view.
        auto images = std::make_unique<TimageDir>(folder, Tos::getEXT(fileType), withSubDirs);
        if (images->getcount() == 0) {
            log("addDirectory: no placed image of that type in " + dir);
            return false;
        }
        imageDir = std::move(images);
        imageDir->onFreeTile = {this, &Tlayer::doFreeTile};
        fmp = imageDir->fmp;
        withSubFolders = withSubDirs;
        ftype = fileType;
        fileClass = Tos::FileClass(fileType);
        UpdateBounds();
        return true;
    }
    const std::string ext = fileType == 1 ? "dra" : "shp";
    std::vector<std::string> names;
    // The error code form is used so that an entry that cannot be examined is passed over instead
    // of throwing.
    auto visit = [&](const std::filesystem::directory_entry& e) {
        std::error_code fe;
        if (e.is_regular_file(fe) && lowerExt(e.path().string()) == ext)
            names.push_back(e.path().string());
    };
    // Links to folders are not followed, so the walk cannot loop.
    std::error_code ec;
    int64_t seen = 0;
    // An error during the walk ends it quietly, and the files found up to then are used.
    for (std::filesystem::recursive_directory_iterator
             it(folder, std::filesystem::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        if (++seen > maxFolderEntries) {
            log("addDirectory: " + folder + " holds more than " + std::to_string(maxFolderEntries) +
                " entries; the layer takes those met first");
            break;
        }
        // Entries directly in the folder have depth 0. Without subfolders no entry is descended
        // into; with them the walk stops at maxFolderDepth.
        if (!withSubDirs || it.depth() >= maxFolderDepth)
            it.disable_recursion_pending();
        visit(*it);
    }
    // Directories are walked in no defined order; sorting gives the same tile order each time.
    std::sort(names.begin(), names.end());
    std::vector<std::string> lines;
    lines.reserve(names.size());
    for (const std::string& f : names) {
        double x1 = 0;
        double y1 = 0;
        double x2 = 0;
        double y2 = 0;
        // Only the header is read for the box; a tile's reader opens when it comes into view.
        const bool ok =
            fileType == 1 ? r_Dra::DraBounds(f, x1, y1, x2, y2) : shpBounds(f, x1, y1, x2, y2);
        if (!ok) {
            log("addDirectory: no box in " + f);
            continue;
        }
        // One line per tile in the form path=x1,y1,x2,y2. A file whose box cannot be read has been
        // left out above, as it could not be placed.
        lines.push_back(f + "=" + Tos::DoubleToStrUK(x1) + "," + Tos::DoubleToStrUK(y1) + "," +
                        Tos::DoubleToStrUK(x2) + "," + Tos::DoubleToStrUK(y2));
    }
    if (!addDirectory(folder + "/", lines))
        return false;
    withSubFolders = withSubDirs;
    ftype = fileType;
    fileClass = Tos::FileClass(fileType);
    // Must follow the call above, which creates the directory object.
    imageDir->fileType = fileType;
    prepareVector();
    return true;
}

bool Tlayer::addDirectory(const std::string& rootdir, const std::vector<std::string>& list) {
    // Built aside, so an empty list leaves the layer's present directory and box untouched.
    auto dir = std::make_unique<TimageDir>(rootdir, list);
    if (dir->getcount() == 0)
        return false;
    dir->onFreeTile = {this, &Tlayer::doFreeTile};
    imageDir = std::move(dir);
    fx1 = imageDir->x1;
    fy1 = imageDir->y1;
    fx2 = imageDir->x2;
    fy2 = imageDir->y2;
    boundsInitialized = true;
    return true;
}

// Files in both lists stay open and keep their order in the layer; new ones are added at the end
// in the order given. With a, b, c in the layer and a list of c, d, first b and then a go, d is
// added, and c, d remain. A new file that is refused is skipped.
void Tlayer::changeFiles(const std::vector<std::string>& list) {
    std::vector<std::string> present;
    present.reserve(a.size());
    for (const auto& f : a)
        present.push_back(f ? f->fname : std::string());
    // Runs backwards so that each deletion leaves the lower indexes still matching the names noted
    // in present.
    for (auto i = static_cast<int32_t>(a.size()) - 1; i >= 0; --i)
        if (std::find(list.begin(), list.end(), present[static_cast<std::size_t>(i)]) == list.end())
            Delete(i);
    for (const std::string& f : list)
        if (std::find(present.begin(), present.end(), f) == present.end())
            (void)add(f);
    UpdateBounds();
}

// Frees the file, so pointers got from getItem for it are dead afterwards. The box is not worked
// out again here; changeFiles does that once after its last change.
bool Tlayer::Delete(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(a.size()))
        return false;
    a.erase(a.begin() + index);
    return true;
}

// Swaps the owning pointers, so the file objects stay where they are in memory. Moving a file to
// the front makes it the one getcols answers for.
bool Tlayer::moveUp(int32_t index) {
    if (index < 1 || index >= static_cast<int32_t>(a.size()))
        return false;
    std::swap(a[static_cast<std::size_t>(index)], a[static_cast<std::size_t>(index - 1)]);
    return true;
}

bool Tlayer::moveDown(int32_t index) {
    // Subtracting after the cast gives -1 for an empty list, so index 0 is refused there too; in
    // unsigned arithmetic it would wrap round.
    if (index < 0 || index >= static_cast<int32_t>(a.size()) - 1)
        return false;
    std::swap(a[static_cast<std::size_t>(index)], a[static_cast<std::size_t>(index + 1)]);
    return true;
}

// Joins the boxes of the files: (0, 0, 10, 10) and (5, -5, 20, 8) give (0, -5, 20, 10). With no
// files the old numbers stay, though the box then counts as worked out.
void Tlayer::UpdateBounds() {
    boundsInitialized = true;
    if (imageDir) {
        fx1 = imageDir->x1;
        fy1 = imageDir->y1;
        fx2 = imageDir->x2;
        fy2 = imageDir->y2;
        return;
    }
    // The first box is copied and not joined with the old one; otherwise the layer's box could
    // grow but never shrink after a file is removed.
    bool first = true;
    for (const auto& f : a) {
        if (!f)
            continue;
        f->updateBounds();
        if (f->wms) {
            // A WMS layer's extent is the one its server's capabilities give for the layer.
            double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            // Without a layer list the extent is asked for in EPSG 27700, the British National
            // Grid. If there is none to be had, the file keeps the box it has.
            if (f->wms->image().extent(layers ? layers->epsgCode : 27700, x1, y1, x2, y2)) {
                f->x1 = x1;
                f->y1 = y1;
                f->x2 = x2;
                f->y2 = y2;
            }
        }
        if (first) {
            fx1 = f->x1;
            fy1 = f->y1;
            fx2 = f->x2;
            fy2 = f->y2;
            first = false;
        } else {
            fx1 = std::min(fx1, f->x1);
            fy1 = std::min(fy1, f->y1);
            fx2 = std::max(fx2, f->x2);
            fy2 = std::max(fy2, f->y2);
        }
    }
}

// Returns 0 for nothing, 1 for the layer and 2 for its labels alone. The lower limit is included
// and the upper is not: with 1000 and 5000, scale 1000 shows and 5000 does not, so layers that
// meet at 5000 never overlap.
int32_t Tlayer::visible(const Tview& view) {
    const double scale = view.fscale * view.magnify;
    int32_t result = 0;
    if (dropIn <= scale && scale < dropOut) {
        if (!fhidden)
            result = 1;
        else if (fileClass == 1 && fShowLabelsWhenHidden)
            result = 2;
    }
    // The box is worked out late, the first time the layer is about to show, which spares layers
    // that stay out of view.
    if (result != 0 && !boundsInitialized)
        UpdateBounds();
    return result;
}

void Tlayer::doFreeTile(TtileLite& tile) {
    tile.ob.reset();
}

// Compares the values the two polygons have in the style's border field. A side without a polygon,
// -1, or a field that is not found gives an empty value. It uses polyNet without a test, so the
// caller must have checked it.
int32_t Tlayer::borderLevelOf(int32_t left, int32_t right) {
    TgobArray* g = a.empty() || !a.front() ? nullptr : a.front()->getg();
    const Tcolumns* cols = getcols();
    const int32_t column =
        cols && styleChoice ? cols->indexOf(std::string_view(styleChoice->borderField)) : -1;
    const auto value = [&](int32_t index) -> std::string {
        if (!g || column < 0 || index < 0 || index >= g->getcount())
            return {};
        Tgob* gob = g->getItem(index);
        return gob ? gob->getcol(column) : std::string();
    };
    return polyNet->borderLevel(value(left), value(right));
}

void Tlayer::doBorder(plat::TObject* sender) {
    if (!polyNet)
        return;
    // A border line as sender gets its own style number. Any other sender, null included, means
    // the network is asking about the pair it has pending.
    if (auto* line = dynamic_cast<Tgob*>(sender)) {
        // "left|right"; anything unreadable counts as no polygon.
        const std::string& c = line->fcaption;
        const std::size_t bar = c.find('|');
        const auto index = [](std::string_view t) {
            int32_t v = -1;
            const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
            // The whole part must be a number: "12|7" gives 12 and 7, "12|" gives 12 and -1, and
            // "12x|7" gives -1 and 7.
            return ec == std::errc() && end == t.data() + t.size() ? v : -1;
        };
        const int32_t left =
            bar == std::string::npos ? -1 : index(std::string_view(c).substr(0, bar));
        const int32_t right =
            bar == std::string::npos ? -1 : index(std::string_view(c).substr(bar + 1));
        line->styleNumber = borderLevelOf(left, right);
        return;
    }
    polyNet->pendingStyle = borderLevelOf(polyNet->pendingLeft, polyNet->pendingRight);
}

// Builds the borders afresh. When the first file has no objects, borders is left empty and polyNet
// null, and doBorder then does nothing.
void Tlayer::getborders() {
    borders = std::make_unique<TgobArray>();
    polyNet.reset();
    borderSource = std::make_unique<TgobArray>();
    TgobArray* g = a.empty() || !a.front() ? nullptr : a.front()->getg();
    if (!g)
        return;
    const TwaitCursor wait;
    // A copy in the same order, so that the network's polygon indexes are the file's.
    for (int32_t i = 0; i < g->getcount(); ++i) {
        const Tgob* gob = g->getItem(i);
        // A missing object is replaced by an empty line. Leaving it out would shift the later
        // indexes by one, and borderLevelOf would read the values of the wrong polygons.
        Tgob* copy =
            borderSource->add(gob ? gob->fobtype : obLine, gob ? gob->xy : TpolyXyValues{});
        if (copy)
            copy->updateBounds();
    }
    borderSource->updateBounds();
    polyNet = std::make_unique<TpolyNet>();
    polyNet->load(*borderSource, false);
    TgobArray& all = polyNet->AllBorders();
    for (int32_t i = 0; i < all.getcount(); ++i) {
        const Tgob* line = all.getItem(i);
        if (!line)
            continue;
        Tgob* copy = borders->add(obLine, line->xy);
        // The caption carries the indexes of the polygons on either side, which doBorder reads
        // back when it styles the line.
        copy->fcaption = line->fcaption;
        copy->updateBounds();
    }
    borders->updateBounds();
}

} // namespace qv
