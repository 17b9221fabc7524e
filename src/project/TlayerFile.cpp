/*
 * Opens the file behind a map layer and keeps what was read in the holder that suits its type: an
 * object collection reached through fg, a shapefile reader with its own collection, a GeoPackage
 * reader that fills fg view by view, a WMS client or a registered image. The constructor chooses
 * the holder, and createAsLive does the same job over a collection the caller owns. After a
 * collection is read, takeFromCollection brings bounds, columns and the polygon mark into line
 * with it. Reading also leaves readAs, readFailed and datewhenloaded behind, and updatefile,
 * newerOnDisk and refreshIfNewer rely on them to decide whether to write or read again.
 */
#include "project/TlayerFile.h"

#include "data/Tdata.h"
#include "data/TdataLinkLite.h"
#include "formats/TGpkgLayerDirect.h"
#include "formats/Tgpx.h"
#include "formats/TreadShp2.h"
#include "formats/r_gmlImport.h"
#include "formats/r_vectors.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TlatLongConverter.h"
#include "objects/r_DraFile.h"
#include "objects/r_wait2.h"
#include "platform/sys/TStringList.h"
#include "project/Tlayer.h"
#include "project/Trecent.h"
#include "raster/draw/TimageMan.h"
#include "storage/Tcolumns.h"
#include "ukdata/TprojectionBase.h"
#include "web/Twms2.h"

#include <cmath>
#include <system_error>

namespace qv {

namespace {

// These numbers are compared with what os->getFileType returns, so the two have to agree.
constexpr int32_t kDrawing = 1;
constexpr int32_t kShapefile = 6;
constexpr int32_t kDxf = 7;
constexpr int32_t kGml = 73;
constexpr int32_t kGpx = 146;
constexpr int32_t kWms = 166;
constexpr int32_t kGeoPackage = 211;

// The error_code overload makes a failed lookup answer false instead of throwing; a directory also
// answers false.
bool isFile(const std::string& name) {
    std::error_code ec;
    return !name.empty() && std::filesystem::is_regular_file(name, ec);
}

// Asked in the constructor's default branch, after the types with a case of their own; a number
// missing from both places is refused as a type no layer can show.
bool isRaster(int32_t type) {
    return (type >= 3 && type <= 5) || type == 14 || type == 100 || type == 140 || type == 210 ||
           type == 215;
}

// What the wait window says while a drawing is read.
std::string openingCaption(const std::string& file) {
    return word("general", "Opening") + " " + std::filesystem::path(file).filename().string();
}

} // namespace

// The outcome is in fvalid and lasterror, so a caller has to look at fvalid after construction. A
// drawing that exists but cannot be read whole is a middle case: fvalid stays true, while
// readFailed keeps updatefile from writing.
TlayerFile::TlayerFile(const std::string& filename, bool /*asFastDra*/,
                       const std::string& tablename)
    : fname(filename), ftable(tablename), ffeatures(std::make_unique<plat::TStringList>()) {
    fvalid = isFile(filename);
    if (!fvalid) {
        lasterror = "the file does not exist: " + filename;
        return;
    }
    // Without os the type is 0, which matches no case and is not a raster type, so the file is
    // refused at the end of the switch.
    ftype = os ? os->getFileType(filename) : 0;
    readName = filename;
    // The last three characters of the name are exchanged: roads.dxf is read from roads.dra.
    // Conversion runs when that drawing is not there yet, and a failed conversion refuses the
    // layer.
    if (ftype == kDxf || ftype == kGml) {
        // Drawn from the drawing file made beside it on first use.
        readName = filename.substr(0, filename.size() - 3) + "dra";
        if (!isFile(readName) && !(ftype == kDxf ? r_vecUtil::convertFile(filename, readName)
                                                 : r_gmlImport::convertFile(filename, readName))) {
            refuse(r_formats::lasterror);
            return;
        }
        // From here the file is handled as a drawing. fname keeps the name that was opened while
        // readName names the drawing, so updatefile writes to the drawing and leaves the source
        // file alone.
        ftype = kDrawing;
    }
    switch (ftype) {
    case kDrawing: {
        ownG = std::make_unique<TgobArray>();
        fg = ownG.get();
        // The time is taken before the read, so a file rewritten while it is being read still
        // counts as newer afterwards.
        noteDate();
        const r_wait2::TlongStep step(openingCaption(readName), false);
        plat::FileIdentity identity;
        if (r_Dra::ReadDra(*fg, readName, identity)) {
            readAs = identity;
        } else {
            // Nothing is kept of a drawing that cannot be read whole, and it is never written
            // over from here: what the user has on disk stays as it is.
            lasterror = "the drawing file cannot be read whole: " + readName;
            r_base::log("create." + lasterror);
            readFailed = true;
        }
        // Runs after a failed read too, so that fcolumns and the bounds are set either way. The
        // name passed is the one that was opened, not readName, so the columns of a converted file
        // are looked up under its source name.
        takeFromCollection(filename);
        return;
    }
    case kShapefile:
        // The objects belong to the reader here and fg is not set, which is why the methods below
        // look at shp before they turn to fg.
        shp = std::make_unique<TreadShp2>();
        if (!shp->setName(filename)) {
            shp.reset();
            refuse(r_formats::lasterror);
            return;
        }
        flargeFile = shp->flargefile;
        takeFromCollection(filename);
        return;
    case kGpx:
        ownG = std::make_unique<TgobArray>();
        fg = ownG.get();
        noteDate();
        if (!readGpx()) {
            refuse(lasterror);
            return;
        }
        takeFromCollection(filename);
        return;
    case kGeoPackage:
        // Drawn straight from the file: each view reads only the rows it shows.
        gpkg = std::make_unique<TGpkgLayerDirect>();
        if (!gpkg->open(filename, tablename)) {
            // The text belongs to the reader, so it is copied before reset destroys it.
            const std::string why = gpkg->error;
            gpkg.reset();
            refuse(why);
            return;
        }
        // The collection starts with the table's columns and no objects; viewG fills it for the
        // box being drawn.
        ownG = std::make_unique<TgobArray>();
        fg = ownG.get();
        fg->getColumns().assign(*gpkg->fcolumns);
        ftable = gpkg->layerName;
        // This is the extent of the whole table, and updateBounds leaves it alone later.
        x1 = gpkg->minx;
        y1 = gpkg->miny;
        x2 = gpkg->maxx;
        y2 = gpkg->maxy;
        fcolumns = &fg->getColumns();
        r_File::obtainRecent().getcolumns(filename, *fcolumns);
        // No objects have been read yet to be checked one by one, so the answer comes from the
        // table's geometry type.
        fallPolys = gpkg->obtype == obPolygon;
        return;
    case kWms:
        if (!r_wms::validfile(filename)) {
            refuse("not a WMS server file (a [wms] section with url and layer): " + filename);
            return;
        }
        // A server that cannot be reached leaves the layer empty; it draws white until the
        // file is opened again.
        wms = std::make_unique<Twms2>();
        if (!wms->loadfromfile(filename))
            r_base::log("TlayerFile " + filename + ": the server offers no layer of that title");
        return;
    default:
        if (isRaster(ftype)) {
            // The image is registered now, so that one the manager cannot read is refused.
            image = theImageMan().getItem(theImageMan().add(filename));
            if (!image) {
                refuse(imageMan->lasterror);
                return;
            }
            if (!image->placeable()) {
                imageMan->Delete(image);
                refuse("the image has no size or place that can be drawn: " + filename);
                return;
            }
            updateBounds();
            return;
        }
        refuse("not a file type a layer can show: " + filename);
        return;
    }
}

// The objects stay the property of the caller, so liveG has to outlive the returned file. A file
// that does not exist yet gives an empty, valid live layer instead of a refusal; one that cannot
// be read whole is valid too, but with readFailed set.
std::unique_ptr<TlayerFile> TlayerFile::createAsLive(const std::string& filename,
                                                     TgobArray& liveG) {
    std::unique_ptr<TlayerFile> f(new TlayerFile());
    f->ffeatures = std::make_unique<plat::TStringList>();
    f->fvalid = true;
    f->isLive = true;
    f->ftype = kDrawing;
    f->fname = filename;
    f->readName = filename;
    f->fg = &liveG;
    liveG.clear();
    liveG.key = "liveG";
    if (isFile(filename)) {
        f->noteDate();
        const r_wait2::TlongStep step(openingCaption(filename), false);
        plat::FileIdentity identity;
        if (r_Dra::ReadDra(liveG, filename, identity)) {
            f->readAs = identity;
        } else {
            f->lasterror = "the drawing file cannot be read whole: " + filename;
            r_base::log("createAsLive." + f->lasterror);
            f->readFailed = true;
        }
    }
    // The live layer's columns are looked up under the fixed name "live" whatever its file is
    // called; replace uses the same name.
    f->takeFromCollection("live");
    return f;
}

// Edits still pending are written here, so the collection behind fg must still exist; for the live
// layer that is the caller's liveG. A failed write can no longer be reported to anyone and goes to
// the log.
TlayerFile::~TlayerFile() {
    if (changed && !updatefile())
        r_base::log("TlayerFile destroy: " + lasterror);
    if (image && imageMan)
        imageMan->Delete(image);
}

// Records the failure but does not stop the caller, which has to return straight afterwards.
void TlayerFile::refuse(const std::string& why) {
    fvalid = false;
    lasterror = why;
    r_base::log("TlayerFile " + fname + ": " + why);
}

// Looks at readName, so that must be set first. When the time cannot be read a default time is
// stored and nothing is thrown.
void TlayerFile::noteDate() {
    std::error_code ec;
    const auto when = std::filesystem::last_write_time(readName, ec);
    datewhenloaded = ec ? std::filesystem::file_time_type{} : when;
}

// Has to follow each read of a collection, because the bounds, fcolumns and fallPolys describe the
// objects as they were at the last call. The shapefile's collection goes before fg; with neither,
// nothing changes.
void TlayerFile::takeFromCollection(const std::string& layoutName) {
    TgobArray* objects = shp ? shp->fg.get() : fg;
    if (!objects)
        return;
    updateBounds();
    fcolumns = &objects->getColumns();
    r_File::obtainRecent().getcolumns(layoutName, *fcolumns);
    // Starts as true and falls at the first object that is not a polygon. An empty collection
    // therefore counts as all polygons, and null entries are passed over: polygon, null, line
    // gives false at index 2.
    fallPolys = true;
    for (int32_t i = 0; i < objects->count() && fallPolys; ++i) {
        const Tgob* g = objects->getItem(i);
        fallPolys = !g || g->obType() == obPolygon;
    }
}

// For a GeoPackage this counts the objects now in the view collection, not the rows of the table.
// Files without a collection, such as images, give 0.
int32_t TlayerFile::count() const {
    if (shp && shp->fg)
        return shp->fg->count();
    return fg ? fg->count() : 0;
}

// Points fcolumns at the collection's columns again on the way out; without a collection it
// returns null and leaves fcolumns as it was.
TgobArray* TlayerFile::getg() {
    TgobArray* g = shp ? shp->fg.get() : fg;
    if (g)
        fcolumns = &g->getColumns();
    return g;
}

// The box matters for a GeoPackage, whose collection is read anew for it; other files ignore it
// and return their whole collection.
TgobArray* TlayerFile::viewG(double bx1, double by1, double bx2, double by2) {
    if (gpkg && fg) {
        (void)gpkg->read(*fg, bx1, by1, bx2, by2);
        const int64_t unread = gpkg->unreadRows, bare = gpkg->rowsWithoutGeometry;
        // The note is made for the first view that leaves rows out and is not rebuilt for later
        // ones. With 2 unreadable rows and 3 bare ones it ends "2 whose geometry cannot be read, 3
        // without geometry"; a count of zero drops its part and the comma.
        if (!leftOutTold && leftOutNote.empty() && unread + bare > 0) {
            leftOutNote =
                "\"" + fname + "\", table " + gpkg->layerName + ": rows not drawn in the view: " +
                (unread > 0 ? std::to_string(unread) + " whose geometry cannot be read" : "") +
                (unread > 0 && bare > 0 ? ", " : "") +
                (bare > 0 ? std::to_string(bare) + " without geometry" : "");
            r_base::log("TlayerFile: " + leftOutNote);
        }
    }
    return getg();
}

// Gives the note out once. Setting leftOutTold also stops viewG from making another.
std::string TlayerFile::takeLeftOutNote() {
    if (leftOutTold || leftOutNote.empty())
        return {};
    leftOutTold = true;
    return leftOutNote;
}

// Reads draFile into the existing collection; anyName chooses ReadDrawing instead of ReadDra. When
// the file is not readName itself, readAs becomes the identity of what is at readName now, so a
// later updatefile does not take that file for another program's replacement.
bool TlayerFile::replace(const std::string& draFile, bool anyName) {
    r_base::log("replace");
    if (!fg || !isFile(draFile)) {
        lasterror = "the drawing file does not exist: " + draFile;
        r_base::log("replace: " + lasterror);
        return false;
    }
    r_base::log("replace a");
    // The file is indexed whole before anything is copied: one that cannot be read whole leaves
    // the objects (for the live file, the live layer's) as they were.
    plat::FileIdentity identity;
    if (!(anyName ? r_Dra::ReadDrawing(*fg, draFile, identity)
                  : r_Dra::ReadDra(*fg, draFile, identity))) {
        lasterror = "the drawing file cannot be read whole: " + draFile;
        r_base::log("replace: " + lasterror);
        return false;
    }
    // Objects read from another file are written back over whatever is at the file's own name
    // now.
    readAs = draFile == readName ? std::optional(identity) : plat::fileIdentity(readName);
    r_base::log("replace b");
    r_base::log("replace c");
    // The objects are whole again, so updatefile may write them even if the first read had failed.
    readFailed = false;
    takeFromCollection(isLive ? std::string("live") : fname);
    std::error_code ec;
    const auto when = std::filesystem::last_write_time(draFile, ec);
    datewhenloaded = ec ? std::filesystem::file_time_type{} : when;
    lasterror.clear();
    r_base::log("replace d");
    return true;
}

// Drawings go through replace with their own file, GPX files are read and converted again, and
// other types answer false.
bool TlayerFile::UpdateFromFile() {
    if (ftype == kGpx && fg) {
        noteDate();
        const bool read = readGpx();
        // Done even when the read failed, because readGpx may have emptied the collection, and the
        // bounds and polygon mark must match what is left.
        takeFromCollection(fname);
        return read;
    }
    if (ftype != kDrawing)
        return false;
    return replace(readName);
}

// Needs fg to be set. A true result means the objects are in grid coordinates; on false lasterror
// says why.
bool TlayerFile::readGpx() {
    const r_wait2::TlongStep step(openingCaption(fname), false);
    Tgpx reader;
    if (!reader.create(*fg, fname)) {
        lasterror = "the GPX file cannot be read: " + reader.error;
        return false;
    }
    ffeatures->clear();
    for (const std::string& f : reader.features)
        ffeatures->add(f);
    // The file is in longitude and latitude; the layer draws in the project's grid. Without a
    // converter the objects would be drawn in degrees as if they were metres: the file is refused.
    TlatLongConverter* LL = projection ? projection->fLL.get() : nullptr;
    if (!LL) {
        fg->clearObjects();
        lasterror = "no coordinate converter to place the GPX file in the project's grid";
        return false;
    }
    // An object the converter cannot place is left out rather than drawn somewhere wrong.
    for (int32_t i = fg->getcount() - 1; i >= 0; --i) {
        // Counting down means that taking out object i cannot disturb the indexes still to be
        // visited.
        Tgob* gob = fg->getItem(i);
        if (!gob)
            continue;
        bool placed = true;
        for (Txyvalues& part : gob->xy)
            for (xyrec& p : part) {
                double x = 0;
                double y = 0;
                // A converter that reports success is not enough: a coordinate that is infinite or
                // not a number would spoil the bounds worked out below.
                if (!LL->getXY(p.x, p.y, x, y) || !std::isfinite(x) || !std::isfinite(y)) {
                    placed = false;
                    // Leaves this part only. Later parts are still converted, but placed stays
                    // false, so the whole object is removed.
                    break;
                }
                // Degrees are overwritten in place, so the loop must run once on objects fresh
                // from the reader; a second pass would take grid coordinates for degrees.
                p = {x, y};
            }
        if (placed)
            gob->updateBounds();
        else
            (void)fg->Delete(i);
    }
    fg->updateBounds();
    return true;
}

// Compares the time of readName, which for a converted file is the drawing and not its source. An
// equal time is not newer, and a time that cannot be read answers false.
bool TlayerFile::newerOnDisk() const {
    if (!fvalid || (ftype != kDrawing && ftype != kGpx) || isLive || readName.empty())
        return false;
    std::error_code ec;
    const auto when = std::filesystem::last_write_time(readName, ec);
    return !ec && when > datewhenloaded;
}

// True means the objects were read again; false covers a file that is not newer, edits that stand
// in the way and a failed read.
bool TlayerFile::refreshIfNewer() {
    if (!newerOnDisk())
        return false;
    if (changed) {
        // Reading would throw away the edits not yet written back.
        r_base::log("TlayerFile " + fname + " is newer on disk but has unsaved edits");
        return false;
    }
    return UpdateFromFile();
}

// The checks run before anything is written, and a refusal leaves changed set so that the edits
// still count as pending. The exception is a replaced file whose edits could be saved beside it.
bool TlayerFile::updatefile() {
    if (!fg || ftype != kDrawing || readName.empty()) {
        lasterror = "only drawing files are written back: " + fname;
        r_base::log("updatefile: " + lasterror);
        return false;
    }
    if (readFailed) {
        lasterror =
            "not written over: the drawing file could not be read whole when opened: " + readName;
        r_base::log("updatefile: " + lasterror);
        return false;
    }
    // The live layer's file is the program's own working file, which the project writes too.
    if (!isLive && readAs && r_Dra::replacedSince(readName, *readAs)) {
        lasterror = "not written over: another program replaced the drawing file: " + readName;
        r_base::log("updatefile: " + lasterror);
        // A name that is not empty means the edits are kept in another file, so changed is cleared
        // and the destructor does not try again. The result is still false because the drawing
        // itself was not written.
        if (!r_Dra::saveEditsBeside(*fg, readName).empty())
            changed = false;
        return false;
    }
    if (!r_Dra::SaveDraFile(*fg, readName)) {
        lasterror = "the drawing file could not be written: " + readName;
        r_base::log("updatefile: " + lasterror);
        return false;
    }
    changed = false;
    // The file on disk is now this program's own. Without a new identity and time, the next save
    // would take it for another program's file and newerOnDisk would ask for it to be read again.
    readAs = plat::fileIdentity(readName);
    noteDate();
    lasterror.clear();
    return true;
}

// Returns a sentence for the user saying why attributes are read-only, or an empty string when
// there is nothing to tell. A converted DXF or GML file counts as a drawing here.
std::string TlayerFile::editsNotKept() const {
    if (isLive)
        return {};
    const std::string shown = std::filesystem::path(fname).filename().string();
    if (ftype != kDrawing || !fg) {
        std::string kind = ftype == kShapefile    ? word("layers", "a shapefile")
                           : ftype == kGeoPackage ? word("layers", "a GeoPackage")
                           : ftype == kGpx        ? word("layers", "a GPX file")
                                                  : word("layers", "this kind of file");
        return "\"" + shown + "\" " + word("layers", "is") + " " + kind + ", " +
               word("layers", "which this program reads but never writes back, so its attributes "
                              "are read-only here. To edit them, import the file as a drawing on "
                              "the Utilities tab's Vector page and add that drawing as a layer.");
    }
    if (readFailed)
        return "\"" + shown + "\" " +
               word("layers", "could not be read whole, so it is never written over and its "
                              "attributes are read-only here.");
    return {};
}

void TlayerFile::updateBounds() {
    if (image) {
        x1 = image->x1;
        y1 = image->y1;
        x2 = image->x2;
        y2 = image->y2;
        return;
    }
    // A directly drawn table keeps the extent of the whole table, not of the view read last.
    if (gpkg)
        return;
    TgobArray* g = shp ? shp->fg.get() : fg;
    if (!g)
        return;
    // The collection works out its own bounds first; the copies below would otherwise be those
    // from before the last change.
    g->updateBounds();
    x1 = g->x1;
    y1 = g->y1;
    x2 = g->x2;
    y2 = g->y2;
}

// Falls back on fg's columns while fcolumns is not set; with neither, the answer is false.
bool TlayerFile::hasColumn(const std::string& name) const {
    const Tcolumns* cols = fcolumns ? fcolumns : (fg ? &fg->getColumns() : nullptr);
    return cols && cols->indexOf(std::string_view(name)) >= 0;
}

namespace {

// The holding layer's link when it has a table, and the table's index of the column (-1 when
// the table has no such column).
TdataLinkLite* linkedTable(const Tlayer* holder, const std::string& column, int32_t& index) {
    // Set before the first return, so a caller finds -1 whenever null comes back. A link together
    // with -1 means there is a table but no such column, so callers test both.
    index = -1;
    TdataLinkLite* link = holder ? holder->dataLink.get() : nullptr;
    const Tcolumns* cols = link && link->data ? link->data->getcolumns() : nullptr;
    if (!cols)
        return nullptr;
    index = cols->indexOf(std::string_view(column));
    return link;
}

} // namespace

bool TlayerFile::hasDataColumn(const std::string& name) const {
    int32_t index = -1;
    return linkedTable(holder, name, index) && index >= 0;
}

// An empty string can also mean that there is no linked table or no such column; hasDataColumn
// tells those cases apart.
std::string TlayerFile::dataValue(Tgob& ob, const std::string& column) {
    int32_t index = -1;
    TdataLinkLite* link = linkedTable(holder, column, index);
    return link && index >= 0 ? link->getValue(ob, index) : std::string();
}

} // namespace qv
