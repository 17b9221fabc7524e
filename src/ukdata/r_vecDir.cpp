/*
 * Turns a folder of map tiles into one stream of objects. A scan of the folder or a saved index
 * file fills the tile list with names, boxes and categories, and the boxes are then joined into
 * one. Drawing narrows that list by view box and then by category, and the getnext methods walk
 * the result, opening the next tile when the current one runs out. The reading box, the cursor
 * fcnt and the readers are members shared by these steps, so listInView has to run before
 * startRead, and startRead before getnext. GML tiles are listed under their own names but read
 * from the drawing files they are converted into.
 */
#include "ukdata/r_vecDir.h"

#include "formats/TMasterMap.h"
#include "formats/TOpenMap.h"
#include "formats/TReadShp.h"
#include "formats/TVectorMapLocal.h"
#include "formats/TgenericGML.h"
#include "formats/Tvml.h"
#include "formats/r_gpkg.h"
#include "formats/r_vectors.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_fileBase.h"
#include "objects/TfastDra.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace qv {

namespace {

constexpr int32_t kindDra = 1;
constexpr int32_t kindShp = 6;
constexpr int32_t kindGml = 73;
constexpr int32_t kindGpkg = 211;

// Two boxes miss each other when one ends before the other begins on either axis, so the four
// comparisons rule that out. Because they use <=, a tile spanning 0 to 1000 still meets a view
// spanning 1000 to 2000.
bool boxesMeet(double ax1, double ay1, double ax2, double ay2, double bx1, double by1, double bx2,
               double by2) {
    return ax1 <= bx2 && bx1 <= ax2 && ay1 <= by2 && by1 <= ay2;
}

// The first field of an index line: a name in double quotes runs to its closing quote (a
// doubled quote inside stands for one), any other to the first comma. `rest` keeps what follows
// the field's comma.
std::string takeName(const std::string& line, std::string& rest) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ')
        ++i;
    std::string name;
    if (i < line.size() && line[i] == '"') {
        std::size_t j = i + 1;
        bool closed = false;
        // Collects the name while undoubling inner quotes. The field "a,""b""" followed by ,5
        // gives the name a,"b" and leaves 5 in `rest`. Running off the end of the line leaves
        // `closed` false, and the part collected so far is then dropped.
        while (j < line.size()) {
            if (line[j] == '"') {
                if (j + 1 < line.size() && line[j + 1] == '"') {
                    name += '"';
                    j += 2;
                    continue;
                }
                closed = true;
                ++j;
                break;
            }
            name += line[j++];
        }
        if (closed) {
            // The search starts behind the closing quote, so commas inside the name are not taken
            // for separators. Text between that quote and the next comma is discarded.
            const std::size_t comma = line.find(',', j);
            rest = comma == std::string::npos ? std::string() : line.substr(comma + 1);
            return name;
        }
    }
    if (i < line.size() && line[i] == '"') {
        // A quote never closed: the field as it stands, up to the first comma, so that the
        // index written again reads back the same name.
        const std::size_t comma = line.find(',', i);
        rest = comma == std::string::npos ? std::string() : line.substr(comma + 1);
        return line.substr(i, comma == std::string::npos ? std::string::npos : comma - i);
    }
    // Unquoted: up to the first comma, as the plain field reader takes it.
    rest = line;
    return Tos::getnext(rest);
}

// Quoted when the plain field reader would not give the name back: commas, quotes, and blanks
// or control characters at either end (which it trims).
bool needsQuotes(const std::string& name) {
    // The cast matters where char is signed: bytes above 127, as in accented letters, would be
    // negative there and count as blanks.
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    return name.find_first_of(",\"") != std::string::npos ||
           (!name.empty() && (blank(name.front()) || blank(name.back())));
}

// The inverse of takeName's quoted branch: a,"b" is written as "a,""b""", and takeName gives a,"b"
// back. Change the two together, or saved indexes no longer read back.
std::string quotedName(const std::string& name) {
    if (!needsQuotes(name))
        return name;
    std::string s = "\"";
    for (char c : name) {
        s += c;
        if (c == '"')
            s += '"';
    }
    return s + '"';
}

std::string fileNameOnly(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Cuts at the last dot, so a.b.gml becomes a.b. It expects a name without its folder, since a dot
// in a folder name would otherwise be taken for the start of an extension.
std::string withoutExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

} // namespace

TvecDir::TvecDir(const std::string& dir, int32_t fType, bool withSubDirs)
    : TvecDir(dir, fType, 0, withSubDirs) {}

// The kind and subtype are set, and the shape reader made, before Refresh, because tileFromFile
// chooses its branch by them and calls the shape reader for shapefiles.
TvecDir::TvecDir(const std::string& dir, int32_t fType, int32_t aSubType, bool withSubDirs)
    : subType(aSubType), ftype(fType) {
    if (ftype == kindShp)
        makeShapeReader();
    Refresh(dir, withSubDirs);
}

TvecDir::TvecDir(const std::string& indexfile) {
    plat::TStringList lines;
    // An unreadable index leaves an empty tile list and kind 0. Later calls then find nothing:
    // startRead and getnext both answer false.
    if (!lines.loadFromFile(indexfile)) {
        r_base::log("TvecDir: cannot read the index file " + indexfile);
        return;
    }
    for (int i = 0; i < lines.count(); ++i) {
        std::string rest;
        const std::string name = takeName(lines[i], rest);
        if (name.empty()) {
            r_base::log("TvecDir: index line " + std::to_string(i + 1) + " has no file name");
            continue;
        }
        const int32_t kind = os ? os->getFileType(name) : 0;
        // The list stays empty until the first addTile below, so the first line with a name
        // settles the kind, and the shape reader is made at most once.
        if (fnames.count() == 0) {
            ftype = kind;
            if (ftype == kindShp)
                makeShapeReader();
        } else if (kind != ftype) {
            r_base::log("TvecDir: index line " + std::to_string(i + 1) +
                        " names a file of another kind: " + name);
            continue;
        }
        TvecTile tile;
        // Each getnext call takes one field off the front of `rest`, so these statements must keep
        // the order in which saveIndex writes the fields. From 0,0,5000,5000,14 the four calls
        // take the box and leave 14 as the category.
        tile.x1 = Tos::StrToDoubleUK(Tos::getnext(rest));
        tile.y1 = Tos::StrToDoubleUK(Tos::getnext(rest));
        tile.x2 = Tos::StrToDoubleUK(Tos::getnext(rest));
        tile.y2 = Tos::StrToDoubleUK(Tos::getnext(rest));
        tile.category = Tos::StrToInt(Tos::Trim(rest));
        // This path takes the box from the index and bypasses tileFromFile, so the makeIndex call
        // made there is repeated here.
        if (ftype == kindShp)
            shp->makeIndex(name);
        addTile(name, tile);
    }
    computeBox();
}

// Defined here because the header merely forward-declares the reader classes, and unique_ptr needs
// their complete types to destroy them.
TvecDir::~TvecDir() = default;

void TvecDir::makeShapeReader() {
    shp = std::make_unique<TReadShp>();
    // A tile that cannot be read is skipped while drawing; it is logged, not shown in a box at
    // every redraw.
    shp->report = false;
}

// The three lists hold plain pointers to tiles owned by tiles_, so they have to be emptied
// together with it, or listInView and startRead would follow dangling pointers. Resetting fcnt
// ends a pass that was under way.
void TvecDir::clearTiles() {
    fnames.clear();
    fsub.clear();
    fsubsub.clear();
    tiles_.clear();
    fcnt = -1;
}

// The tile lives on the heap so that its address stays the same while tiles_ grows. The lists
// carry that address as the attached object, and tiles_ keeps the ownership.
void TvecDir::addTile(const std::string& name, const TvecTile& tile) {
    auto t = std::make_unique<TvecTile>();
    t->x1 = tile.x1;
    t->y1 = tile.y1;
    t->x2 = tile.x2;
    t->y2 = tile.y2;
    t->category = tile.category;
    fnames.addObject(name, t.get());
    tiles_.push_back(std::move(t));
}

void TvecDir::computeBox() {
    x1 = y1 = x2 = y2 = 0;
    for (int i = 0; i < fnames.count(); ++i) {
        const TvecTile* t = getTile(i);
        // The first tile seeds the box. Starting from zero instead would stretch it to the origin:
        // a single tile from 400000 to 405000 would come out as 0 to 405000. An empty list leaves
        // the box at zero.
        if (i == 0) {
            x1 = t->x1;
            y1 = t->y1;
            x2 = t->x2;
            y2 = t->y2;
        } else {
            x1 = std::min(x1, t->x1);
            y1 = std::min(y1, t->y1);
            x2 = std::max(x2, t->x2);
            y2 = std::max(y2, t->y2);
        }
    }
}

// Rebuilds the tile list for the kind already set in ftype. The view and pass lists are emptied
// too, so listInView and startRead have to run again before objects can be read.
void TvecDir::Refresh(const std::string& dir, bool withSubDirs) {
    clearTiles();
    if (!os)
        return;
    plat::TStringList files;
    const std::string ext = Tos::getEXT(ftype);
    if (withSubDirs)
        os->FileListWithSubdirs(dir, "*", files, ext);
    else
        os->FileListEx(dir, "*", false, files, ext);
    // In name order, so that every listing of a folder draws its tiles in the same order.
    files.caseSensitive = true;
    files.sort();
    for (int i = 0; i < files.count(); ++i) {
        TvecTile tile;
        // A file without a box is left out of the list, since it could not be tested against a
        // view.
        if (tileFromFile(files[i], tile))
            addTile(files[i], tile);
        else
            r_base::log("TvecDir: no box for the tile " + files[i]);
    }
    computeBox();
}

// Besides reading the box this can do lasting work: a shapefile gets its makeIndex call and a GML
// file may be converted, so the first scan of a folder can take far longer than later ones.
bool TvecDir::tileFromFile(const std::string& name, TvecTile& tile) {
    switch (ftype) {
    case kindDra:
        if (!r_Dra::DraBounds(name, tile.x1, tile.y1, tile.x2, tile.y2))
            return false;
        // The search is case-sensitive and covers the name as listed, including any folder part. A
        // name holding both words ends up as 14, because the second test overwrites the first.
        if (name.find("Ornament") != std::string::npos)
            tile.category = 13;
        if (name.find("Settlement") != std::string::npos)
            tile.category = 14;
        return true;
    case kindShp:
        if (!r_formats::GetShpBounds(name, tile.x1, tile.y1, tile.x2, tile.y2))
            return false;
        shp->makeIndex(name);
        return true;
    case kindGml: {
        // The box comes from the converted drawing file, and a failed conversion stops before it
        // is asked for. The tile is still listed under its GML name; readName maps it to the
        // drawing file when it is read.
        const std::string target = gmlTarget(name);
        return convertGml(name, target) &&
               r_Dra::DraBounds(target, tile.x1, tile.y1, tile.x2, tile.y2);
    }
    case kindGpkg:
        return r_gpkg::gpkgBounds(name, tile.x1, tile.y1, tile.x2, tile.y2);
    default:
        return false;
    }
}

std::string TvecDir::gmlTarget(const std::string& gmlName) const {
    std::string folder = (os ? os->documents : std::string()) + "Quorvane/UK tiles/";
    switch (subType) {
    case 1:
        folder += "OpenMap Local/";
        break;
    case 2:
        folder += "VectorMap Local/";
        break;
    case 3:
        folder += "MasterMap/";
        break;
    case 6:
        folder += "Land Registry/";
        break;
    default:
        folder += "gml/";
        break;
    }
    // With subtype 6, in/Kent/data.gml maps to Kent.dra in the Land Registry folder; with subtype
    // 1, in/TQ.gml maps to TQ.dra in the OpenMap Local folder. Scanning and reading both call this
    // method, so a change to the naming makes existing conversions go unfound.
    std::string base;
    if (subType == 6) {
        const std::size_t slash = gmlName.find_last_of("/\\");
        base = slash == std::string::npos ? std::string() : fileNameOnly(gmlName.substr(0, slash));
    } else {
        base = withoutExtension(fileNameOnly(gmlName));
    }
    return folder + base + ".dra";
}

bool TvecDir::convertGml(const std::string& gmlName, const std::string& target) const {
    // An existing drawing file is reused unless the GML is strictly newer, so equal times count as
    // up to date.
    if (os && os->FileExists(target) &&
        !(r_fileBase::FileDateTime(gmlName) > r_fileBase::FileDateTime(target)))
        return true;
    r_base::log("Importing " + fileNameOnly(gmlName));
    std::error_code ec;
    // The error_code overload keeps a failed folder creation from throwing; the answer then rests
    // on the branches below.
    std::filesystem::create_directories(std::filesystem::path(target).parent_path(), ec);
    switch (subType) {
    case 1: {
        TOpenMap importer;
        importer.setName(gmlName);
        return importer.saveAs(target);
    }
    case 2: {
        TVectorMapLocal importer;
        importer.setName(gmlName);
        return importer.saveAs(target);
    }
    case 3: {
        TMasterMap importer;
        importer.setName(gmlName);
        return importer.saveAs(target);
    }
    case 6:
        // Land Registry GML has no importer of its own: a converted drawing file is taken as it
        // is, and none is made here.
        return os && os->FileExists(target);
    // Control gets here when the drawing file is missing or older than the GML, so an older one is
    // still accepted.
    default: {
        TgenericGML importer;
        importer.setname(gmlName);
        return importer.saveAs(target);
    }
    }
}

// An index out of range gives null. The cast relies on addTile, which attaches a TvecTile to each
// name it adds.
TvecTile* TvecDir::getTile(int32_t index) const {
    if (index < 0 || index >= fnames.count())
        return nullptr;
    return static_cast<TvecTile*>(fnames.objects(index));
}

// Null until startRead has made the reader for the kind. The columns belong to that reader, so the
// caller must not free them.
Tcolumns* TvecDir::getcolumns() const {
    if ((ftype == kindDra || ftype == kindGml) && fdra)
        return fdra->fcolumns.get();
    if (ftype == kindShp && fg)
        return &fg->getColumns();
    return nullptr;
}

// Returns a reference to the member list, which the next call refills. The box is recorded even
// when no tile meets it. The pass list fsubsub is left alone, so a call in the middle of a pass
// changes the reading box but not the tiles being walked.
plat::TStringList& TvecDir::listInView(double left, double bottom, double right, double top) {
    fsub.clear();
    for (int i = 0; i < fnames.count(); ++i) {
        const TvecTile* t = getTile(i);
        if (boxesMeet(t->x1, t->y1, t->x2, t->y2, left, bottom, right, top))
            fsub.addObject(fnames[i], fnames.objects(i));
    }
    fx1 = left;
    fy1 = bottom;
    fx2 = right;
    fy2 = top;
    return fsub;
}

std::string TvecDir::readName(int32_t index) const {
    return ftype == kindGml ? gmlTarget(fsubsub[index]) : fsubsub[index];
}

// Prepares a pass without opening a tile: fcnt at -1 means before the first one, and the first
// getnext moves on from there. If the view holds tiles of categories 0, 13 and 13, asking for 13
// gives a pass of two tiles and asking for 14 gives false.
bool TvecDir::startRead(int32_t category) {
    fsubsub.clear();
    fcnt = -1;
    fobcnt = 0;
    for (int i = 0; i < fsub.count(); ++i)
        if (category < 0 || static_cast<TvecTile*>(fsub.objects(i))->category == category)
            fsubsub.addObject(fsub[i], fsub.objects(i));
    if (fsubsub.empty())
        return false;
    switch (ftype) {
    case kindDra:
    case kindGml:
        // Readers are made at the first pass that needs them and kept, so later passes reuse them.
        if (!fdra) {
            fdra = std::make_unique<TfastDra>();
            fgob = std::make_unique<Tgob>();
        }
        break;
    case kindShp:
        if (!fg)
            fg = std::make_unique<TgobArray>();
        break;
    case kindGpkg:
        if (!fvml)
            fvml = std::make_unique<Tvml>();
        fvml->returntoStart();
        // An empty range, 0 to -1, until setGpkgRange fills it in for an opened tile.
        fstart = 0;
        ffinish = -1;
        break;
    default:
        break;
    }
    return true;
}

bool TvecDir::nextTile() {
    for (;;) {
        ++fcnt;
        if (fcnt >= fsubsub.count())
            return false;
        fcat = static_cast<TvecTile*>(fsubsub.objects(fcnt))->category;
        // Counted before the attempt, so a tile that fails to open is included.
        ++openCount;
        if (ftype == kindShp) {
            fobcnt = 0;
            const std::string& name = fsubsub[fcnt];
            // Drops the last three characters and keeps the dot: a/tq.shp becomes a/tq.index.
            shp->indexFile = name.size() >= 3 ? name.substr(0, name.size() - 3) + "index" : name;
            if (!shp->Open(*fg, name) || !shp->Refresh(fx1, fy1, fx2, fy2)) {
                r_base::log("TvecDir: cannot read the tile " + name + ": " + shp->error);
                continue;
            }
            // The tile's box can meet the view while none of its objects do; such a tile is passed
            // over, and the loop goes on to the next.
            if (fg->getcount() > 0)
                return true;
            continue;
        }
        // A drawing file that cannot be opened is skipped. The loop still ends, because fcnt grows
        // on each round.
        if (fdra->Open(readName(fcnt))) {
            fdra->returnToStart();
            return true;
        }
    }
}

bool TvecDir::nextGpkgTile() {
    ++fcnt;
    if (fcnt >= fsubsub.count())
        return false;
    fcat = static_cast<TvecTile*>(fsubsub.objects(fcnt))->category;
    const std::string& name = fsubsub[fcnt];
    // Exact comparison of doubles works here because vmlBox_ holds plain copies of these members.
    // Repeated passes over a view with a single tile query it once; with two tiles A and B the
    // reader ends on B, so the next pass has to read A again.
    const bool sameBox =
        vmlBox_[0] == fx1 && vmlBox_[1] == fy1 && vmlBox_[2] == fx2 && vmlBox_[3] == fy2;
    if (name != vmlName_ || !sameBox) {
        ++openCount;
        vmlName_ = name;
        vmlBox_[0] = fx1;
        vmlBox_[1] = fy1;
        vmlBox_[2] = fx2;
        vmlBox_[3] = fy2;
        if (!fvml->setname(name)) {
            // An unreadable tile holds nothing: the next query must not take it as read.
            vmlName_.clear();
            // With the counts at zero, the ranges setGpkgRange computes come out empty, such as 0
            // to -1. The method still answers true, and the caller moves on after finding nothing.
            fvml->cntP = fvml->cntL = fvml->cntRd = fvml->cntRl = fvml->cntPt = fvml->cntTx = 0;
            fvml->total = 0;
        } else {
            fvml->findObjects(fx1, fy1, fx2, fy2);
        }
    }
    // Needed above all when the tile was not read again, as the reader then still stands where the
    // previous pass left it.
    fvml->returntoStart();
    return true;
}

template <class ReadOne> bool TvecDir::throughTiles(ReadOne readOne) {
    for (;;) {
        // The open tile is tried first, so successive calls continue where the last one stopped.
        // The check on fcnt matters right after startRead: the reader is kept between passes and
        // could otherwise go on handing out objects of the previous pass's last tile.
        if (fcnt >= 0 && fcnt < fsubsub.count() && readOne())
            return true;
        if (!nextTile())
            return false;
    }
}

bool TvecDir::getnext(Tgob*& gob) {
    switch (ftype) {
    case kindDra:
    case kindGml:
        return fdra && throughTiles([&] {
                   if (!fdra->getNext(*fgob, fx1, fy1, fx2, fy2))
                       return false;
                   gob = fgob.get();
                   return true;
               });
    case kindShp:
        return fg && throughTiles([&] {
                   if (fobcnt >= fg->getcount())
                       return false;
                   // The object belongs to fg, which nextTile passes to the shape reader again for
                   // the next tile, so it should be used before the following call.
                   gob = fg->getItem(fobcnt++);
                   return true;
               });
    case kindGpkg:
        if (!fvml)
            return false;
        for (;;) {
            if (fcnt >= 0 && fcnt < fsubsub.count() && fvml->getNext(gob))
                return true;
            if (!nextGpkgTile())
                return false;
        }
    default:
        return false;
    }
}

// The counts are running totals, so each type starts where the one before it ends. With cntP 10,
// cntRl 25, cntPt 30 and cntTx 32, type 6 covers 0 to 9, type 2 covers 10 to 24, type 1 covers 25
// to 29 and type 20 covers 30 to 31.
void TvecDir::setGpkgRange(int32_t obType) {
    switch (obType) {
    case 6:
        fstart = 0;
        ffinish = fvml->cntP - 1;
        break;
    case 2:
        fstart = fvml->cntP;
        ffinish = fvml->cntRl - 1;
        break;
    case 1:
        fstart = fvml->cntRl;
        ffinish = fvml->cntPt - 1;
        break;
    case 20:
        fstart = fvml->cntPt;
        ffinish = fvml->cntTx - 1;
        break;
    default:
        break;
    }
}

bool TvecDir::getnext(Tgob*& gob, int32_t obType, const std::vector<int32_t>& dataids,
                      const std::vector<int32_t>& styles) {
    switch (ftype) {
    case kindDra:
    case kindGml:
        return fdra && throughTiles([&] {
                   if (!fdra->getNext(*fgob, obType, fx1, fy1, fx2, fy2, dataids, styles))
                       return false;
                   gob = fgob.get();
                   return true;
               });
    case kindGpkg:
        if (!fvml)
            return false;
        for (;;) {
            if (fcnt >= 0 && fcnt < fsubsub.count()) {
                // Stops at the end of the requested type's range, where the reader itself could go
                // on into the objects of the next type.
                while (fvml->cnt <= ffinish) {
                    Tgob* o = nullptr;
                    if (!fvml->getNext(o))
                        break;
                    if (dataids.empty() ||
                        std::find(dataids.begin(), dataids.end(),
                                  static_cast<int32_t>(o->dataid)) != dataids.end()) {
                        gob = o;
                        return true;
                    }
                }
            }
            // This tile's range holds no further accepted object: go on with the next tile.
            if (!nextGpkgTile())
                return false;
            // The range can be worked out only after nextGpkgTile, since the counts are those of
            // the tile it made current. The position is set last because nextGpkgTile returns the
            // reader to its start.
            setGpkgRange(obType);
            fvml->cnt = fstart;
        }
    default:
        return false;
    }
}

// Writes the fields in the order the index constructor takes them off. GML tiles go out under
// their GML names, not those of their drawing files.
bool TvecDir::saveIndex(const std::string& indexfile) const {
    plat::TStringList lines;
    lines.reserve(fnames.count());
    for (int i = 0; i < fnames.count(); ++i) {
        const TvecTile* t = getTile(i);
        lines.add(quotedName(fnames[i]) + "," + Tos::DoubleToStrUK(t->x1) + "," +
                  Tos::DoubleToStrUK(t->y1) + "," + Tos::DoubleToStrUK(t->x2) + "," +
                  Tos::DoubleToStrUK(t->y2) + "," + std::to_string(t->category));
    }
    return lines.saveToFile(indexfile, "\r\n");
}

} // namespace qv
