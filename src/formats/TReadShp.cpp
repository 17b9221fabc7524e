/*
 * Turns the records of a shapefile into objects of a collection, either all of them in file order
 * or those whose box meets a given area. Both ways start with setname, which checks the
 * neighbouring files, takes over the record list and opens the attribute table. Read then calls
 * getnext until it returns false, while Open loads or builds a box for each record so that Refresh
 * can be called again and again with other areas. Both decode raw bytes into parts and pass
 * polygon rings through the same nesting and repair. The current record number ties geometry,
 * table row and object id together.
 */
#include "formats/TReadShp.h"

#include "formats/r_vectors.h"
#include "formats/shpFormat_p.h"
#include "foundation/Streams.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "geometry/NestedPolys.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"
#include "storage/Tcolumns.h"
#include "storage/TreadDbf.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <type_traits>

namespace qv {

namespace sf = shp_detail;

namespace {

// A point this far out ends whole-file reading after it is made.
constexpr double kEndMarker = 1e12;

// What decoding one record gave.
enum class Tdecoded { ok, empty, damaged, notFinite };

bool finitePoint(const xyrec& p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

xyrec pointAt(const uint8_t* p) {
    return {sf::le64d(p), sf::le64d(p + 8)};
}

// copyPoints copies file bytes straight over an array of xyrec, so the struct must be exactly two
// doubles of 8 bytes with no padding. A further field would break that copy, and this stops the
// build instead.
static_assert(std::is_trivially_copyable_v<xyrec> && sizeof(xyrec) == 16);

// The `count` points stored from `p` (x and y as little-endian doubles) into `out`, in one copy
// where the machine's doubles are the file's; false when a coordinate is not a finite number.
bool copyPoints(const uint8_t* p, int64_t count, Txyvalues& out) {
    // The size is set first because memcpy writes into existing elements. The check for finite
    // numbers runs over the copied points afterwards, so on false `out` is filled but must not be
    // used.
    out.resize(static_cast<std::size_t>(count));
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out.data(), p, static_cast<std::size_t>(count) * sizeof(xyrec));
    } else {
        for (int64_t k = 0; k < count; ++k)
            out[static_cast<std::size_t>(k)] = pointAt(p + k * 16);
    }
    return std::all_of(out.begin(), out.end(), finitePoint);
}

// Decodes a record's content (`n` bytes from its shape type on) as shape type `type` into parts:
// one part per point for points and multipoints, one per part for polylines and polygons. Every
// count and part start is checked against the content's length before anything is allocated.
Tdecoded decode(const uint8_t* p, int64_t n, int32_t type, TpolyXyValues& parts, std::string& why) {
    parts.clear();
    switch (sf::kindOf(type)) {
    case sf::Tkind::point: {
        // 4 bytes of shape type and two doubles of 8 make 20. Longer content is accepted and the
        // rest ignored.
        if (n < 20) {
            why = "a point record shorter than its point";
            return Tdecoded::damaged;
        }
        const xyrec q = pointAt(p + 4);
        if (!finitePoint(q))
            return Tdecoded::notFinite;
        parts.push_back({q});
        return Tdecoded::ok;
    }
    case sf::Tkind::multipoint: {
        if (n < 40) {
            why = "a multipoint record shorter than its header";
            return Tdecoded::damaged;
        }
        const int64_t count = sf::le32(p + 36);
        // The points start at byte 40, after the type (4), the box (32) and the count (4). Three
        // points need 40 + 3 * 16 = 88 bytes. The sum is made in 64 bits, so a huge 32-bit count
        // cannot wrap round and pass.
        if (count < 0 || 40 + count * 16 > n) {
            why = "a multipoint record shorter than its " + std::to_string(count) + " points";
            return Tdecoded::damaged;
        }
        parts.reserve(static_cast<std::size_t>(count));
        for (int64_t i = 0; i < count; ++i) {
            const xyrec q = pointAt(p + 40 + i * 16);
            if (!finitePoint(q))
                return Tdecoded::notFinite;
            parts.push_back({q});
        }
        return parts.empty() ? Tdecoded::empty : Tdecoded::ok;
    }
    case sf::Tkind::polyline:
    case sf::Tkind::polygon: {
        if (n < 44) {
            why = "a record shorter than its header";
            return Tdecoded::damaged;
        }
        const int64_t partCount = sf::le32(p + 36);
        const int64_t points = sf::le32(p + 40);
        // Part starts follow the 44-byte header, 4 bytes each, and the points follow them. Two
        // parts with 10 points need 44 + 8 + 160 = 212 bytes. This check comes before the first
        // part start is read, which keeps the loops below inside the content.
        if (partCount < 0 || points < 0 || 44 + partCount * 4 + points * 16 > n) {
            why = "a record shorter than its " + std::to_string(partCount) + " parts and " +
                  std::to_string(points) + " points";
            return Tdecoded::damaged;
        }
        if (partCount > points && points > 0) {
            why = "more parts than points";
            return Tdecoded::damaged;
        }
        const uint8_t* starts = p + 44;
        for (int64_t i = 0; i < partCount; ++i) {
            const int64_t s = sf::le32(starts + i * 4);
            // A start equal to the point count is allowed: it describes an empty part at the end,
            // which the copy loop skips.
            if (s < 0 || s > points) {
                why = "a part start out of range";
                return Tdecoded::damaged;
            }
            // Each part ends where the next one starts, so the starts must not decrease. Equal
            // neighbours pass and stand for an empty part.
            if (i > 0 && s < sf::le32(starts + (i - 1) * 4)) {
                why = "part starts that decrease";
                return Tdecoded::damaged;
            }
        }
        const uint8_t* pts = starts + partCount * 4;
        parts.reserve(static_cast<std::size_t>(partCount));
        for (int64_t i = 0; i < partCount; ++i) {
            const int64_t from = sf::le32(starts + i * 4);
            // The last part has no following start and runs to the end of the points. With starts
            // 0, 5, 5 and 9 points the ranges are 0 to 5, 5 to 5 (skipped) and 5 to 9, so a part
            // that is kept has at least one point.
            const int64_t to = i + 1 < partCount ? sf::le32(starts + (i + 1) * 4) : points;
            if (to <= from)
                continue;
            // Returning here leaves the parts decoded so far in `parts`. Callers have to discard
            // them unless the result is ok.
            if (!copyPoints(pts + from * 16, to - from, parts.emplace_back()))
                return Tdecoded::notFinite;
        }
        return parts.empty() ? Tdecoded::empty : Tdecoded::ok;
    }
    case sf::Tkind::none:
        break;
    }
    return Tdecoded::empty;
}

// The box of an object's vertices, when known before the object is made.
struct Tbox {
    double side[4] = {0, 0, 0, 0}; // left, bottom, right, top
    bool known = false;
};

// A lone ring as nesting (with the nesting tolerance, when given) and then repair (with the
// tolerance as it stands) leave it, in one pass over its vertices for its area and box: closed,
// turned clockwise, and dropped when it encloses nothing (fewer than three points, or an area
// below a strip of the equality tolerance's width along its box's longer side). The box is given
// when the ring keeps its order (a reversed ring's box is made again by the object, from its
// vertices in their new order). False when the ring is dropped.
bool loneRing(TlineMan& lm, Txyvalues& ring, const double* tolerance, Tbox& box) {
    if (tolerance) {
        TequalityScope scope(*trig, *tolerance);
        lm.closeLoop(ring);
    } else {
        lm.closeLoop(ring);
    }
    const std::size_t n = ring.size();
    double sum = 0;
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    if (n > 0) {
        const xyrec* p = ring.data();
        bx1 = bx2 = p[0].x;
        by1 = by2 = p[0].y;
        for (std::size_t i = 1; i < n; ++i) {
            // Signed area by trapezoids under each edge, positive for a clockwise ring. The square
            // (0,0), (0,1), (1,1), (1,0), (0,0) adds 0 + 1 + 0 + 0 = 1; walked the other way it
            // gives -1 and is reversed below.
            sum += (p[i].x - p[i - 1].x) * (p[i].y + p[i - 1].y) / 2;
            bx1 = std::min(bx1, p[i].x);
            bx2 = std::max(bx2, p[i].x);
            by1 = std::min(by1, p[i].y);
            by2 = std::max(by2, p[i].y);
        }
    }
    // Nesting turns the ring clockwise; repair closes it again and measures it anew.
    double area = sum;
    bool inOrder = true;
    if (sum < 0) {
        std::reverse(ring.begin(), ring.end());
        inOrder = false;
    }
    lm.closeLoop(ring);
    // A changed vertex count means the box and sum from the first pass no longer describe this
    // ring, so both are made again.
    if (ring.size() != n) {
        inOrder = false;
        lm.bounds(bx1, by1, bx2, by2, ring);
    }
    if (!inOrder)
        area = lm.area(ring);
    if (ring.size() < 3)
        return false;
    const double extent = std::max(bx2 - bx1, by2 - by1);
    // With an equality of 0.001 and a longer side of 1000, an area below 1 is dropped. The
    // comparison is negated so that an area that is not a number is dropped too, and the test for
    // 0 still works when the equality is 0.
    if (!(std::fabs(area) >= trig->equality * extent) || area == 0)
        return false;
    // Reached only with an area that was measured again, since a sum kept from the first pass is
    // not negative here. The box stays unknown and the caller has the object compute it.
    if (area < 0) {
        std::reverse(ring.begin(), ring.end());
        return true;
    }
    if (inOrder)
        box = {{bx1, by1, bx2, by2}, true};
    return true;
}

// The polygons of a record's rings (taken), grouped by which ring lies inside which with the
// given nesting tolerance, each repaired (closed, empty rings dropped, outer ring first), into
// `polys`, whose room is used again from record to record. For a lone ring `box` receives the
// polygon's box when it is known on the way.
void polygonsOf(TpolyXyValues&& rings, const double* tolerance, TpolyPolyXYvalues& polys,
                Tbox& box) {
    TlineMan& lm = toolbox();
    // Refresh passes the same box for one record after another, so a box left from the previous
    // polygon must not count as known for this one.
    box.known = false;
    if (rings.size() == 1) {
        // Nothing to nest: most polygons are such.
        polys.clear();
        if (loneRing(lm, rings[0], tolerance, box))
            polys.push_back(std::move(rings));
        return;
    }
    if (tolerance) {
        TequalityScope scope(*trig, *tolerance);
        NestedPolys(lm, std::move(rings), polys);
    } else {
        NestedPolys(lm, std::move(rings), polys);
    }
    // Closes the gaps in place: if the second of three polygons comes out empty, the third moves
    // to position 1 and the list is cut to two. The address test avoids moving a polygon onto
    // itself, which could lose its rings.
    std::size_t kept = 0;
    for (TpolyXyValues& polygon : polys) {
        lm.CheckPolygon(polygon);
        if (polygon.empty())
            continue;
        if (&polys[kept] != &polygon)
            polys[kept] = std::move(polygon);
        ++kept;
    }
    polys.resize(kept);
}

// 0 means that no object can be made from the kind. getnext reports it for records without usable
// geometry, and Refresh places nothing when it holds for the file.
int32_t obTypeOf(sf::Tkind kind) {
    switch (kind) {
    case sf::Tkind::point:
    case sf::Tkind::multipoint:
        return obPoint;
    case sf::Tkind::polyline:
        return obLine;
    case sf::Tkind::polygon:
        return obPolygon;
    case sf::Tkind::none:
        break;
    }
    return 0;
}

// Replaces the last three characters, whatever they are: "roads.shp" with "dbf" gives "roads.dbf",
// with "index" it gives "roads.index". A name shorter than three characters gets the ending
// appended.
std::string sibling(const std::string& name, const char* ext) {
    return name.size() < 3 ? name + ext : name.substr(0, name.size() - 3) + ext;
}

// With the error_code form a failed lookup counts as no file instead of throwing.
bool isFile(const std::string& name) {
    std::error_code ec;
    return std::filesystem::is_regular_file(name, ec);
}

} // namespace

TReadShp::TReadShp() = default;

TReadShp::TReadShp(TgobArray& target) : g(&target) {}

TReadShp::~TReadShp() {
    log("Treadshp destroy");
}

// Forgets all that belongs to the previous file. The target and the index file name are left
// alone, so a name set by makeIndex still holds when Open calls setname afterwards. The cached row
// number goes together with the table, or the old table's values would be handed out for the new
// one.
void TReadShp::reset() {
    f.reset();
    dbf.reset();
    mem.clear();
    block.clear();
    blockStart = -1;
    rows.clear();
    bounds.clear();
    records = 0;
    shpSize = 0;
    opened = false;
    broken.clear();
    failed = false;
    shxOverrun = false;
    cachedRow = -1;
    rowValues.clear();
    xy.clear();
    pxy.clear();
    pcnt = 0;
    obType = 0;
    shapeType = 0;
    minx = miny = maxx = maxy = 0;
    equality = 0;
    index_ = -1;
    error.clear();
}

// Opens the set of files and prepares the target's columns; no record is decoded yet. On failure
// `broken` tells the two cases apart: it stays empty when a neighbouring file is missing, which is
// reported here, and holds the reason when the shapefile itself could not be opened, which is left
// for the caller to report through fail.
bool TReadShp::setname(const std::string& name) {
    log("TreadShp setname " + name);
    reset();
    fname = name;
    for (const char* ext : {"dbf", "shx"}) {
        const std::string other = sibling(name, ext);
        if (!isFile(other)) {
            const std::string missing =
                (os ? os->wd("general", "File missing") : std::string("File missing")) + ": \"" +
                other + "\"";
            error = missing;
            if (report)
                r_base::yo(missing);
            return false;
        }
    }
    try {
        sf::TshpSet set;
        if (!set.open(name, broken)) {
            error = broken;
            return false;
        }
        f = std::move(set.shp);
        shpSize = set.shpSize;
        rows = std::move(set.rows);
        records = static_cast<int32_t>(rows.size());
        shxOverrun = set.overrun;
        shapeType = set.shapeType;
        minx = set.box.xmin;
        miny = set.box.ymin;
        maxx = set.box.xmax;
        maxy = set.box.ymax;
    } catch (const std::exception& e) {
        broken = e.what();
        error = broken;
        return false;
    }
    const double extent = std::max(maxx - minx, maxy - miny);
    // The nesting tolerance is a millionth of the drawing's longer side: an extent of 5000 gives
    // 0.005. Extents below 2, such as small areas in degrees, and extents that are not finite give
    // 0.
    equality = extent < 2 || !std::isfinite(extent) ? 0 : extent / 1000000.0;
    log("TreadShp setname DBF");
    if (g) {
        dbf = std::make_unique<TreadDbf>();
        // A blank number in a shapefile's table is a value nobody gave: reading it as 0 would
        // invent data that a filter then finds and a save writes back as a real zero.
        dbf->blankIsEmpty = true;
        try {
            dbf->setfname(sibling(name, "dbf"));
        } catch (const std::exception& e) {
            // An unreadable table does not stop the import; the geometry is still read.
            log(std::string("the attribute table cannot be read: ") + e.what());
        }
        Tcolumns& columns = g->getColumns();
        for (int32_t c = 0; c < dbf->getcols(); ++c) {
            Tcolumn* column = columns.Add(dbf->ColumnType(c), dbf->ColumnName(c));
            column->decplaces = dbf->ColumnDecPlaces(c);
        }
    }
    opened = true;
    index_ = -1;
    log("TreadShp setname end");
    return true;
}

// Ends reading for good: getnext makes no further records once `failed` is set. The result is
// false so that callers can return it directly.
bool TReadShp::fail(const std::string& why) {
    failed = true;
    error = "shape file error: " + why;
    log("shape file error " + std::to_string(index_) + " of " + std::to_string(records));
    if (report)
        r_base::yo(error);
    return false;
}

// Returns a pointer into the shared block, valid until the next call, which may refill or move it.
// Null means that the record does not fit in the file or could not be read in full.
const uint8_t* TReadShp::nextContent(int32_t record, int64_t& size) {
    // Records follow one another: they are read in blocks of up to a megabyte and decoded where
    // they lie.
    constexpr int64_t kBlock = 1 << 20;
    const shprec& r = rows[static_cast<std::size_t>(record)];
    // The record length includes its 8-byte header. A record at offset 100 with length 136 has its
    // content at 108, 128 bytes long.
    size = r.length - 8;
    const int64_t from = r.offset + 8;
    if (r.offset < sf::kHeaderSize || size < 0 || r.offset + r.length > shpSize)
        return nullptr;
    const int64_t held = static_cast<int64_t>(block.size());
    if (blockStart < 0 || from < blockStart || from + size > blockStart + held) {
        // A record larger than a megabyte gets a block of its own size, and near the end of the
        // file the block shrinks to what is left.
        const int64_t want = std::min(std::max(kBlock, size), shpSize - from);
        block.resize(static_cast<std::size_t>(want));
        const int64_t got = f->directread(from, block.data(), want);
        // A short read is accepted as long as this record is whole. Otherwise the block is marked
        // as holding nothing, so that a later call does not take its bytes for file content.
        if (got < size) {
            blockStart = -1;
            block.clear();
            return nullptr;
        }
        block.resize(static_cast<std::size_t>(got));
        blockStart = from;
    }
    return block.data() + (from - blockStart);
}

// Reads one record by itself into `mem`. Refresh uses this instead of the block because the
// records it picks can lie far apart.
bool TReadShp::readContent(int32_t record, int64_t& size) {
    const shprec& r = rows[static_cast<std::size_t>(record)];
    size = r.length - 8;
    if (r.offset < sf::kHeaderSize || size < 0 || r.offset + r.length > shpSize)
        return false;
    mem.resize(static_cast<std::size_t>(size));
    f->setPos(r.offset + 8);
    return f->read(mem.data(), size) == size;
}

// Keeps the last row read, since the points of a multipoint and the polygons of one record ask for
// the same row in turn. The returned pointer is to shared storage that the next different row
// overwrites. Null means there are no columns to fill.
const std::vector<std::string>* TReadShp::rowOf(int32_t row) {
    if (!dbf || dbf->getcols() == 0)
        return nullptr;
    if (row != cachedRow) {
        cachedRow = row;
        dbf->getRowValues(row, rowValues);
        // Gives exactly one value per column, with empty text for any the row did not supply.
        rowValues.resize(static_cast<std::size_t>(dbf->getcols()));
    }
    return &rowValues;
}

// The id is the zero-based record number as text, so objects made from the same record share it.
Tgob* TReadShp::addObject(int32_t slot, int32_t row) {
    const std::vector<std::string>* values = rowOf(row);
    Tgob* gob = values ? g->addWithValues(slot, *values) : g->add(slot);
    gob->fid = std::to_string(row);
    return gob;
}

// The first object of a record goes into the slot with the record's number if that slot exists and
// is empty. Further objects of the record pass -1, as they would otherwise take slots that belong
// to later records. `box` holds left, bottom, right, top, or is null to have the box computed.
Tgob* TReadShp::place(int32_t obtype, TpolyXyValues&& parts, bool appended, const double* box) {
    const bool ownSlot = !appended && index_ < g->getcount() && !g->slot(index_);
    Tgob* gob = addObject(ownSlot ? index_ : -1, index_);
    gob->setType(obtype);
    gob->xy = std::move(parts);
    if (box) {
        // What updateBounds(false) gives, without another pass over the vertices.
        gob->setBox(box[0], box[1], box[2], box[3]);
        gob->farea = 0;
        gob->flength = 0;
    } else {
        gob->updateBounds(false);
    }
    return gob;
}

// One step of whole-file reading. True means that a step was taken, not that an object was made: a
// null or skipped record also returns true. False means the end or a failure, told apart by
// `failed`.
bool TReadShp::getnext() {
    xy.clear();
    // 1. The further polygons of the current record.
    if (pcnt < static_cast<int32_t>(pxy.size())) {
        // `index_` still names the record these polygons came from, so they get its table row and
        // id. This has to happen before the index moves on.
        if (g)
            place(obPolygon, std::move(pxy[static_cast<std::size_t>(pcnt)]), true);
        if (++pcnt >= static_cast<int32_t>(pxy.size())) {
            pxy.clear();
            pcnt = 0;
        }
        return true;
    }
    if (!opened) {
        if (!broken.empty() && !failed)
            return fail(broken);
        return false;
    }
    if (failed)
        return false;
    // 2. The next record, or the end.
    ++index_;
    if (index_ >= records) {
        const bool overrun = shxOverrun;
        endReading();
        dbf.reset();
        if (g) {
            g->updateBounds();
            // From here on `records` is the number of objects, no longer the number of records in
            // the file.
            records = g->getcount();
        }
        setpercent(0);
        // Reported after the objects and bounds are complete, so what was read stays in the
        // collection although the result is a failure.
        if (overrun)
            return fail("the record index lists more records than the shapefile holds");
        return false;
    }
    // 3. Progress.
    const int32_t pc =
        records > 0 ? static_cast<int32_t>(std::lround(index_ * 100.0 / records)) : 0;
    if (pc != fpercent)
        setpercent(pc);
    // 4. The record.
    const shprec& r = rows[static_cast<std::size_t>(index_)];
    int32_t type = 0;
    int64_t size = 0;
    const uint8_t* content = nullptr;
    // 8 bytes of header and 4 of shape type make 12. A record no longer than that has no geometry;
    // it keeps type 0, and its content is not read.
    if (r.length > 12) {
        content = nextContent(index_, size);
        if (!content)
            return fail("record " + std::to_string(index_) + " lies outside the shapefile");
        type = sf::le32(content);
    }
    // 5. Record i lands in slot i, unless the file begins with a multipoint.
    const sf::Tkind kind = sf::kindOf(type);
    // A multipoint yields several objects that are appended, so slots made in advance would stay
    // empty in front of them.
    if (index_ == 0 && g && kind != sf::Tkind::multipoint)
        g->setlengthOfArray(records);
    // 6. Decoding.
    std::string why;
    // Type 0 must be tested first, because `content` is null for a record that was not read.
    const Tdecoded d = type == 0 ? Tdecoded::empty : decode(content, size, type, xy, why);
    // Damage stops the whole reading, whereas a coordinate that is not finite costs just this
    // record.
    if (d == Tdecoded::damaged)
        return fail("record " + std::to_string(index_) + ": " + why);
    if (d == Tdecoded::notFinite) {
        log("shp record " + std::to_string(index_) + " has a coordinate that is not a number");
        xy.clear();
    }
    obType = d == Tdecoded::ok ? obTypeOf(kind) : 0;
    bool last = false;
    if (d == Tdecoded::ok && kind == sf::Tkind::point)
        last = std::fabs(xy[0][0].x) > kEndMarker || std::fabs(xy[0][0].y) > kEndMarker;
    if (last)
        endReading();
    if (!g || d != Tdecoded::ok) {
        // Without a target the caller takes the parts.
        if (g)
            xy.clear();
        if (os)
            os->ClearNull();
        return true;
    }
    // 7 and 8. The objects.
    if (kind == sf::Tkind::multipoint) {
        for (Txyvalues& point : xy) {
            TpolyXyValues one{std::move(point)};
            place(obPoint, std::move(one), true);
        }
    } else if (kind == sf::Tkind::polygon) {
        shp_detail::ensureTrig();
        TpolyPolyXYvalues& polys = nested;
        Tbox box;
        polygonsOf(std::move(xy), &equality, polys, box);
        if (polys.empty()) {
            log("shp empty object index: " + std::to_string(index_));
        } else {
            // The first polygon takes the record's slot; the others wait in `pxy` and are placed
            // one per call by the following calls.
            place(obPolygon, std::move(polys[0]), false, box.known ? box.side : nullptr);
            if (polys.size() > 1) {
                pxy.assign(std::make_move_iterator(polys.begin() + 1),
                           std::make_move_iterator(polys.end()));
                pcnt = 0;
            }
        }
    } else if (kind == sf::Tkind::point) {
        // Copied before `xy` is moved away. The box of a point is the point itself, so no pass
        // over vertices is needed.
        const xyrec q = xy[0][0];
        const double box[4] = {q.x, q.y, q.x, q.y};
        place(obType, std::move(xy), false, box);
    } else {
        place(obType, std::move(xy), false);
    }
    // 9.
    xy.clear();
    if (os)
        os->ClearNull();
    if (last)
        g->updateBounds();
    return true;
}

void TReadShp::endReading() {
    opened = false;
    mem.clear();
    mem.shrink_to_fit();
    block.clear();
    block.shrink_to_fit();
    blockStart = -1;
}

bool TReadShp::Read(TgobArray& target, const std::string& name) {
    if (os)
        os->setabort(false);
    target.clear();
    g = &target;
    r_formats::heapForWholeReads();
    // A broken shapefile is let through on purpose: the first getnext then reports the stored
    // reason through fail. A missing neighbouring file was already reported by setname.
    if (!setname(name) && broken.empty())
        return false;
    bool aborted = false;
    while (getnext()) {
        if (os && os->getabort()) {
            aborted = true;
            break;
        }
    }
    if (aborted) {
        // A stopped reading keeps the objects made so far. Their bounds are made here because
        // getnext did not get to its end.
        target.updateBounds();
        error = "reading was stopped";
        log("read stopped at record " + std::to_string(index_));
        return false;
    }
    return !failed && broken.empty();
}

bool TReadShp::Open(TgobArray& target, const std::string& name) {
    target.clear();
    g = &target;
    if (!setname(name)) {
        if (!broken.empty())
            (void)fail(broken);
        return false;
    }
    getIndex();
    return true;
}

// Fills `bounds`, which Refresh looks up by record number. The stored index is used when it is
// accepted for this file and record count; otherwise the boxes are taken from the shapefile.
void TReadShp::getIndex() {
    log("get index start: " + indexFile);
    obType = obTypeOf(sf::kindOf(shapeType));
    if (obType == obPoint && sf::kindOf(shapeType) != sf::Tkind::point)
        obType = 0; // multipoint files are not read by area
    if (!indexFile.empty() && sf::readFreshIndex(indexFile, fname, records, bounds)) {
        log("get index finish fast");
        return;
    }
    sf::boxesOf(*f, shpSize, shapeType, rows, bounds);
    if (!indexFile.empty()) {
        std::string why;
        // Failing to write costs only the time saved at the next opening, as the boxes are already
        // in memory.
        if (!sf::writeIndex(indexFile, bounds, why))
            log("the box index cannot be written: " + why);
    }
    log("get index finish");
}

// Replaces the collection's objects with those whose record box meets the given area, whose
// corners may come in either order. Open must have succeeded first, because the loop reads a box
// for each record. A record that cannot be read or decoded is skipped here, while getnext would
// stop at it.
bool TReadShp::Refresh(double x1, double y1, double x2, double y2) {
    if (!g || !f)
        return false;
    setproc("Refresh");
    try {
        if (x2 < x1)
            std::swap(x1, x2);
        if (y2 < y1)
            std::swap(y1, y2);
        g->clearObjectsButNotArray();
        g->setlengthOfArray(g->getcount() + 100);
        int32_t k = 0;
        const sf::Tkind kind = sf::kindOf(shapeType);
        TpolyXyValues parts;
        Tbox box;
        std::string why;
        for (int32_t i = 0; i < records && obType != 0; ++i) {
            const shprec& r = rows[static_cast<std::size_t>(i)];
            const boundrecOld& b = bounds[static_cast<std::size_t>(i)];
            // Boxes that merely touch the area count as inside. The test needs no file access, so
            // records outside are passed over without being read.
            if (r.length <= 12 || !(b.xmin <= x2 && x1 <= b.xmax && b.ymin <= y2 && y1 <= b.ymax))
                continue;
            int64_t size = 0;
            if (!readContent(i, size) || size < 4 || sf::le32(mem.data()) == 0)
                continue;
            // Decoded by the file's own type, whatever the record says of itself.
            if (decode(mem.data(), size, shapeType, parts, why) != Tdecoded::ok)
                continue;
            if (kind == sf::Tkind::polygon) {
                polygonsOf(std::move(parts), nullptr, nested, box);
                if (nested.empty())
                    continue;
                parts = std::move(nested[0]);
            }
            Tgob* gob = addObject(k, i);
            gob->setType(obType);
            gob->xy = std::move(parts);
            // `uid` is the record number and stays the same from one refresh to the next; `index`
            // is the place in the present selection and changes with the area.
            gob->uid = static_cast<uint32_t>(i);
            gob->index = static_cast<uint32_t>(k);
            if (kind == sf::Tkind::polygon && box.known)
                gob->setBox(box.side[0], box.side[1], box.side[2], box.side[3]);
            else
                gob->updateBounds(false);
            gob->g = g;
            ++k;
        }
        // Cuts the array to the objects placed, removing the spare slots made before the loop.
        g->setlengthOfArray(k);
        g->updateBounds();
    } catch (const std::exception& e) {
        const std::string text = "TreadShp.refresh: " + std::string(e.what());
        log(text);
        if (report)
            r_base::yo(text);
        setproc("");
        return false;
    }
    setproc("");
    return true;
}

// Prepares the box index without touching the file this reader has open, using a file set of its
// own. It remembers the index name for a later Open, and returns true at once when an accepted
// index already exists.
bool TReadShp::makeIndex(const std::string& name) {
    indexFile = sibling(name, "index");
    try {
        sf::TshpSet set;
        std::string why;
        if (!set.open(name, why)) {
            log("makeIndex: " + why);
            return false;
        }
        std::vector<boundrecOld> boxes;
        if (sf::readFreshIndex(indexFile, name, static_cast<int32_t>(set.rows.size()), boxes))
            return true;
        sf::boxesOf(*set.shp, set.shpSize, set.shapeType, set.rows, boxes);
        if (!sf::writeIndex(indexFile, boxes, why)) {
            log("makeIndex: " + why);
            return false;
        }
    } catch (const std::exception& e) {
        log(std::string("makeIndex: ") + e.what());
        return false;
    }
    return true;
}

// Reads the extent from the file header alone, without setname or any record. The outputs are
// written only on success.
bool TReadShp::getbounds(const std::string& name, double& x1, double& y1, double& x2, double& y2) {
    if (!isFile(name))
        return false;
    double factor = 1;
    const std::string prj = sibling(name, "prj");
    if (isFile(prj)) {
        std::ifstream in(prj, std::ios::binary);
        std::string text(sf::kLargestPrj, '\0');
        in.read(text.data(), static_cast<std::streamsize>(text.size()));
        text.resize(static_cast<std::size_t>(in.gcount()));
        text = plat::asciiLower(text);
        // The longer name is tested first, since the shorter text also matches it. A value of 1000
        // becomes about 304.8006 with the first factor and 304.8 with the second; without a match
        // the values stay as stored.
        if (text.find("unit[\"foot_us") != std::string::npos)
            factor = 0.3048006096012192;
        else if (text.find("unit[\"foot") != std::string::npos)
            factor = 0.3048;
    }
    std::ifstream in(name, std::ios::binary);
    // 68 bytes reach just past the box, four doubles from byte 36 on. The file code at the start
    // is big-endian, the box little-endian.
    uint8_t h[68];
    if (!in.read(reinterpret_cast<char*>(h), sizeof h) || sf::be32(h) != sf::kFileCode)
        return false;
    const double v[4] = {sf::le64d(h + 36), sf::le64d(h + 44), sf::le64d(h + 52),
                         sf::le64d(h + 60)};
    for (const double d : v)
        if (!std::isfinite(d))
            return false;
    x1 = v[0] * factor;
    y1 = v[1] * factor;
    x2 = v[2] * factor;
    y2 = v[3] * factor;
    log("getbounds");
    return true;
}

} // namespace qv
