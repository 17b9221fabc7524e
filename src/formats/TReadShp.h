#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TgobArray;
class Tgob;
class TreadDbf;
class Treadstream;

// One record of a shapefile as its record index (.shx) places it: the byte offset of its 8-byte
// header in the main file and its byte length with that header.
struct shprec {
    int64_t offset = 0;
    int64_t length = 0;
};

// The box of one record, in the file's units (four zeros for a null record).
struct boundrecOld {
    double xmin = 0;
    double ymin = 0;
    double xmax = 0;
    double ymax = 0;
};

// Reads a shapefile set: the main file (.shp), its record index (.shx) and its attribute table
// (.dbf). Two ways:
//
// - Whole-file reading (Read, or setname followed by getnext) fills a collection record by
//   record: record i lands in slot i (a null record leaves its slot empty); the further polygons
//   of a record with several outer rings, and the points of a multipoint record, are appended
//   after the slots, each with the record's attribute values. Ids are .dbf row numbers; captions
//   stay empty. Without a target collection getnext only leaves each record's parts in `xy`.
// - Area reading (Open, then Refresh for each area shown) keeps one box per record and decodes
//   only the records whose boxes meet the area. The boxes come from a box index file beside the
//   shapefile (`indexFile`, 32 bytes per record: xmin, ymin, xmax, ymax as little-endian
//   doubles), which is rebuilt whenever it is not newer than the shapefile or not exactly one box
//   per record.
//
// Coordinates are kept in the file's units; only getbounds applies the unit that the .prj names.
//
// Every file is untrusted: each .shx offset and length is checked against the .shp's size and
// each record's part count, point count and part starts against the record's length before
// anything is read or allocated, so no allocation grows past what the files hold. A damaged
// record ends whole-file reading with the "shape file error" report (the objects made so far are
// kept and Read answers false); a record with a coordinate that is not a finite number makes no
// object and is logged.
class TReadShp : public TqvObject {
public:
    QV_CLASS_NAMES(TReadShp, "r_shp")

    TReadShp();
    explicit TReadShp(TgobArray& target);
    // Logs "Treadshp destroy"; closes the .shp.
    ~TReadShp() override;
    TReadShp(const TReadShp&) = delete;
    TReadShp& operator=(const TReadShp&) = delete;

    std::string fname;
    // The target collection (not owned); none for geometry-only stepping.
    TgobArray* g = nullptr;
    // The ring-nesting tolerance of whole-file reading: the larger of the header box's width and
    // height divided by 1,000,000, or 0 when that extent is below 2.
    double equality = 0;
    // The current record, from 0; -1 before the first.
    int32_t index_ = -1;
    // The current record's polygons still to be handed out, and the next one.
    TpolyPolyXYvalues pxy;
    int32_t pcnt = 0;
    // The current record's parts: for a point or multipoint one part per point, for a polyline
    // one part per part, for a polygon its rings as stored.
    TpolyXyValues xy;
    // 1 point, 2 line, 6 polygon, 0 none: of the current record, or after Open of the file.
    int32_t obType = 0;
    // The header box and shape type.
    double minx = 0, miny = 0, maxx = 0, maxy = 0;
    int32_t shapeType = 0;
    std::string indexFile;
    std::vector<shprec> rows;
    std::vector<boundrecOld> bounds;
    int32_t records = 0;
    // Why the last reading stopped short or failed; empty otherwise.
    std::string error;
    // Failures ("File missing", "shape file error", a failed area reading) are shown through the
    // report sink; a caller that hands `error` on to its own caller, as the vector entry points
    // do, turns this off so that one failure is reported once.
    bool report = true;

    // Opens a set for reading (both ways share it): checks that the .dbf and .shx exist (a
    // missing one is reported as "File missing: " and its quoted name, and nothing is opened),
    // reads the record index, opens the .shp and its header and, with a target collection,
    // opens the .dbf and adds one column per field to the collection's schema. False when the
    // set cannot be read; a bad header then also fails the first getnext.
    bool setname(const std::string& name);
    // Decodes the next record (or hands out the next pending polygon); false at the end, at a
    // damaged record and when the set could not be opened.
    bool getnext();

    // Whole-file reading into the collection, which is cleared first. Stops between records when
    // the abort flag is set. True when every record was read; false (with the reason in `error`)
    // for a set that cannot be opened, a damaged record (the objects before it are kept) or an
    // abort.
    bool Read(TgobArray& target, const std::string& name);

    // Prepares area reading: clears the collection, makes it the target, opens the set and
    // fills `bounds` (from `indexFile` when it is fresh, else from the .shp, writing
    // `indexFile` when it is set). False when the set cannot be opened.
    bool Open(TgobArray& target, const std::string& name);
    // Fills the target with the records whose boxes meet the area, touching included, in
    // record order from slot 0; the slots are cut to their number. A record that cannot be
    // decoded makes no object. False when nothing is open or the reading failed (reported).
    bool Refresh(double x1, double y1, double x2, double y2);

    // Writes the box index file beside the shapefile (its name with "index" in place of the
    // last three characters) unless one newer than the shapefile and of exactly one box per
    // record is there; sets `indexFile` to its name. The file is written whole under a temporary
    // name and renamed. False when the set cannot be read or the file cannot be written.
    bool makeIndex(const std::string& name);

    // The header box times the unit factor that the .prj beside it names (US survey foot or
    // foot; 1 otherwise or without one). False, the outputs left alone, when the file is
    // missing, shorter than 68 bytes, not a shapefile or its box is not finite.
    bool getbounds(const std::string& name, double& x1, double& y1, double& x2, double& y2);

private:
    std::unique_ptr<Treadstream> f;
    std::unique_ptr<TreadDbf> dbf;
    std::vector<uint8_t> mem;
    // Whole-file reading's block of the .shp, and its offset in the file (-1: none).
    std::vector<uint8_t> block;
    int64_t blockStart = -1;
    int64_t shpSize = 0;
    // The set could be opened; why it cannot be read when not.
    bool opened = false;
    std::string broken;
    // A damaged record or an abort ended the reading.
    bool failed = false;
    // The .shx lists more records than the .shp can hold.
    bool shxOverrun = false;
    // The .dbf row last read, and its values.
    int32_t cachedRow = -1;
    std::vector<std::string> rowValues;
    // The polygons of the record being read (their room is used again by the next record).
    TpolyPolyXYvalues nested;

    void reset();
    // No record after the current one is read; the .dbf stays for pending polygons.
    void endReading();
    [[nodiscard]] bool fail(const std::string& why);
    // The values of a .dbf row (read once for the objects of one record); none without a table.
    const std::vector<std::string>* rowOf(int32_t row);
    // A new object in the slot (-1: appended) with the row's values and the row number as id.
    Tgob* addObject(int32_t slot, int32_t row);
    // The record's content (from its shape type on) into `mem`; false when it lies outside the
    // .shp or cannot be read.
    bool readContent(int32_t record, int64_t& size);
    // The same for whole-file reading, in place in `block` (records read in large blocks); null
    // when the record lies outside the .shp or cannot be read.
    const uint8_t* nextContent(int32_t record, int64_t& size);
    void getIndex();
    // Places an object of the record: in the record's own slot while that is empty, else
    // appended. `box` (left, bottom, right, top), when given, is the box of the parts.
    Tgob* place(int32_t obtype, TpolyXyValues&& parts, bool appended, const double* box = nullptr);
};

} // namespace qv
