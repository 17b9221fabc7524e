// Windows metafiles turned into EMF records.
//
// A WMF record is a 32-bit size in 16-bit words, a 16-bit function number and 16-bit
// parameters, most of them signed coordinates given in reverse order (bottom, right, top, left).
// Objects take the lowest free slot of the object table when they are made, and records name
// them by slot; the EMF records name slot n as handle n + 1 (handle 0 is the metafile itself).
// Regions and palettes take slots too but have no EMF counterpart here: they keep their slot so
// that later indexes still line up, and selecting them is left out.
//
// The converted stream starts with the mapping that fits the picture into its frame: the
// anisotropic map mode, the picture's window, and a viewport of the frame's size in reference
// pixels. The WMF's own window records then act as recorded; its viewport records and map modes
// other than MM_ISOTROPIC belong to the playing side and are left out.

#include "platform/base/CodePage.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/FontConst.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Metafile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace qv::plat::gfx {
namespace {

// The reference device of converted pictures: 960 pixels on 254 mm, 96 pixels per inch.
constexpr int32_t kRefPx = 960;
constexpr int32_t kRefMm = 254;
// The table grows no further than this many slots: the last one added has index 65533 and handle
// 65534, which together with handle 0 makes 65535 handles, the most a 16-bit count can hold.
constexpr int32_t kMaxSlots = 65534;

// What a slot of the object table holds. Free has to stay the first enumerator, because a table
// built with only a size is filled with value zero. Other marks a slot that is taken without an
// EMF object behind it.
enum class Slot { Free, Pen, Brush, Font, Other };

// A bounding box that starts inside out, so the first point added sets all four sides. The sides
// are 64-bit so that a position plus an extent can be added without wrapping.
struct Box {
    int64_t left = std::numeric_limits<int64_t>::max();
    int64_t top = std::numeric_limits<int64_t>::max();
    int64_t right = std::numeric_limits<int64_t>::min();
    int64_t bottom = std::numeric_limits<int64_t>::min();
    // Corners may come in either order: adding (100, 50) and then (20, 80) gives left 20, right
    // 100, top 50, bottom 80. Negative extents therefore need no special handling by the callers.
    void add(int64_t x, int64_t y) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    // Testing one axis is enough, since add() sets both axes together. A single point gives left
    // == right and does not count as empty.
    [[nodiscard]] bool empty() const { return left > right; }
};

// The next 16-bit parameter, signed.
int32_t s16(LeReader& p) {
    // Parameters are read one statement at a time throughout the converters: function arguments
    // have no fixed evaluation order, and the reversed parameter order depends on it. A converter
    // reads its fixed parameters first and tests ok() once afterwards.
    return static_cast<int32_t>(p.i16());
}

// Collects the converted records in `body` together with what the stream's header and opening
// mapping need later: the record count, the highest slot used, the drawn bounds and the first
// window set. Records must be passed in file order, because slots, the current charset and the
// window origin carry over from one record to the next.
class Converter {
public:
    // The table starts with the object count from the metafile header, every slot free; newSlot()
    // adds more when a file makes more objects than it declared.
    explicit Converter(uint16_t objects) : slots_(objects) {}

    // Converts one record's parameters (the bytes after the function number).
    void record(uint16_t fn, LeReader p);

    // Finished EMF records only, without the header, the opening mapping or EMR_EOF. Offsets
    // inside a record count from that record's own start, so the whole string can be appended
    // anywhere.
    std::string body;
    uint32_t records = 0;
    // Records that could not be carried over, counted at most once each. Kinds left out by design,
    // such as the viewport records, are not counted.
    uint64_t dropped = 0;
    // Bounds of the drawing in logical units as recorded, used for the picture's window when the
    // file gives neither a placeable box nor a window extent.
    Box box;
    // Only the first origin and extent are kept, as they describe the whole picture; later ones
    // usually serve parts of it and are simply converted in place.
    std::optional<std::pair<int32_t, int32_t>> firstWindowOrg;
    std::optional<std::pair<int32_t, int32_t>> firstWindowExt;
    // The highest slot ever used plus one for handle 0: objects in slots 0 to 2 need handles 1 to
    // 3, so the count is 4. Deleting objects does not lower it.
    [[nodiscard]] uint16_t handles() const { return static_cast<uint16_t>(usedSlots_ + 1); }

private:
    // Starts a record with a size of zero and answers its offset for end() to fill in. An offset
    // is used because `body` may move in memory while it grows. Check the parameters before
    // calling this: nothing takes back a record once begun.
    std::size_t begin(uint32_t type) {
        const std::size_t at = body.size();
        putU32(body, type);
        putU32(body, 0);
        return at;
    }
    void end(std::size_t at) {
        // Padding comes before the size is written, so the size includes it and the next record
        // starts on a 4-byte boundary, as EMF requires.
        padTo4(body);
        patchU32(body, at + 4, static_cast<uint32_t>(body.size() - at));
        ++records;
    }
    // Writes a whole record whose fields are all 32-bit integers, in the order given. Unsigned
    // fields such as colours are cast by the caller and keep their bits.
    void simple(uint32_t type, std::initializer_list<int32_t> values) {
        const std::size_t at = begin(type);
        for (int32_t v : values)
            putI32(body, v);
        end(at);
    }
    void putBounds() {
        // The bounds of drawing records are not kept up to date; the header carries them.
        putI32(body, 0);
        putI32(body, 0);
        // Right and bottom lie below left and top, which marks the rectangle as empty.
        putI32(body, -1);
        putI32(body, -1);
    }
    // Copies `count` 16-bit points from the parameters, widening the bounds over them.
    void putPoints(LeReader& p, uint64_t count) {
        // Points are stored x first, unlike the reversed single parameters, and the 16-bit EMF
        // records use the same layout. The caller has to check that `count` points are there
        // before calling.
        for (uint64_t i = 0; i < count; ++i) {
            const int16_t x = p.i16();
            const int16_t y = p.i16();
            box.add(x, y);
            putI16(body, x);
            putI16(body, y);
        }
    }
    // The lowest free slot: every slot below firstFree_ is taken, so the search starts there
    // and a table filled one object at a time costs linear time.
    int32_t newSlot(Slot kind) {
        for (std::size_t i = firstFree_; i < slots_.size(); ++i)
            if (slots_[i] == Slot::Free) {
                // Everything below i was taken and i is now taken too, so the next search can
                // start at i + 1. Only deleting an object moves this mark back.
                firstFree_ = i + 1;
                slots_[i] = kind;
                // Keeps the highest slot ever used, which sizes the handle table in the EMF
                // header.
                usedSlots_ = std::max<int32_t>(usedSlots_, static_cast<int32_t>(i) + 1);
                return static_cast<int32_t>(i);
            }
        // Reached only when no slot is free. The caller must treat -1 as a failed creation and
        // write no record for it.
        if (slots_.size() >= static_cast<std::size_t>(kMaxSlots))
            return -1;
        slots_.push_back(kind);
        firstFree_ = slots_.size();
        usedSlots_ = std::max<int32_t>(usedSlots_, static_cast<int32_t>(slots_.size()));
        return static_cast<int32_t>(slots_.size() - 1);
    }
    // Counts a record left out when its parameters were cut short; answers whether they were
    // all there.
    bool keepIf(bool ok) {
        // One failed check is one dropped record, so a converter has to return right after a false
        // answer, or the record would be counted twice.
        if (!ok)
            ++dropped;
        return ok;
    }
    // The records by kind, each read from its parameters.
    void convertColour(uint16_t fn, LeReader& p);
    void convertMode(uint16_t fn, LeReader& p);
    void convertMapMode(LeReader& p);
    void convertWindow(uint16_t fn, LeReader& p);
    void convertScaleWindow(LeReader& p);
    void convertRestoreDC(LeReader& p);
    void convertMoveOrLine(uint16_t fn, LeReader& p);
    void convertSetPixel(LeReader& p);
    void convertBox(uint16_t fn, LeReader& p);
    void convertRoundRect(LeReader& p);
    void convertArc(uint16_t fn, LeReader& p);
    void convertPoly(uint16_t fn, LeReader& p);
    void convertPolyPolygon(LeReader& p);
    void convertPen(LeReader& p);
    void convertBrush(LeReader& p);
    void convertPatternBrush(LeReader& p);
    void convertFont(LeReader& p);
    void convertObjectUse(uint16_t fn, LeReader& p);
    void convertTextOut(LeReader& p);
    void convertExtTextOut(LeReader& p);
    void convertPatBlt(LeReader& p);
    void convertStretchDib(LeReader& p);
    void convertDibBlt(uint16_t fn, LeReader& p);
    void convertFloodFill(uint16_t fn, LeReader& p);
    void convertOffsetClip(LeReader& p);
    void text(int32_t x, int32_t y, uint32_t options, const EmfRect* rect, std::string_view raw,
              const std::vector<int32_t>& dx);
    void dib(uint32_t rop, uint32_t usage, int32_t xDst, int32_t yDst, int32_t cxDst, int32_t cyDst,
             int32_t xSrc, int32_t ySrc, int32_t cxSrc, int32_t cySrc, std::string_view dibBytes);
    void patBlt(uint32_t rop, int32_t x, int32_t y, int32_t w, int32_t h);

    std::vector<Slot> slots_;
    // Lower bound for the search in newSlot(): no slot below it is free.
    std::size_t firstFree_ = 0;
    int32_t usedSlots_ = 0;
    // Charset of the font selected last; it decides how text() reads the bytes of a string.
    uint8_t charset_ = ANSI_CHARSET;
    // Charset by slot, noted when a font is made and looked up when it is selected. It has to be
    // declared after slots_, because members are initialised in declaration order and this one
    // takes its size from there.
    std::vector<uint8_t> slotCharset_ = std::vector<uint8_t>(slots_.size(), ANSI_CHARSET);
    // The running window origin, needed because an offset record is written out as an absolute
    // origin.
    int32_t windowOrgX_ = 0;
    int32_t windowOrgY_ = 0;
};

// The sizes of a DIB's header with its colour table, or nullopt when it does not fit.
std::optional<std::size_t> dibHeaderSize(std::string_view d, uint32_t usage) {
    // Answers where the pixel bits start, since a packed DIB stores header, colour table and bits
    // one after another. For 8 bits per pixel with no colour count given, that is 40 + 256 * 4 =
    // 1064 bytes, or 40 + 256 * 2 = 552 with palette indexes.
    LeReader r(d);
    const uint32_t size = r.u32();
    // Headers shorter than 40 bytes lack the fields read below. Knowing that size is at most
    // d.size() also keeps the subtraction further down from wrapping.
    if (!r.ok() || size < 40 || size > d.size())
        return std::nullopt;
    r.seek(14);
    const uint16_t bitCount = r.u16();
    const uint32_t compression = r.u32();
    r.seek(32);
    const uint32_t clrUsed = r.u32();
    if (!r.ok())
        return std::nullopt;
    uint64_t table = 0;
    if (bitCount <= 8) {
        // A colour count of zero means the full table for the bit depth, and a larger count than
        // the depth can address is cut to that: 4 bits allow 16 entries.
        const uint64_t most = uint64_t{1} << bitCount;
        table = (clrUsed == 0 ? most : std::min<uint64_t>(clrUsed, most)) *
                (usage == DIB_PAL_COLORS ? 2 : 4);
    } else if (compression == 3 && size == 40) {
        // With a 40-byte header, three 32-bit colour masks follow it when the compression is bit
        // fields. Longer headers hold the masks themselves and need nothing added.
        table = 12;
    }
    if (table > d.size() - size)
        return std::nullopt;
    return static_cast<std::size_t>(size + table);
}

// Writes one EMR_STRETCHDIBITS from a packed DIB. The DIB is split into header with colour table
// and pixel bits, each found through its own offset and size in the record. The pixel bits are
// copied without being decoded.
void Converter::dib(uint32_t rop, uint32_t usage, int32_t xDst, int32_t yDst, int32_t cxDst,
                    int32_t cyDst, int32_t xSrc, int32_t ySrc, int32_t cxSrc, int32_t cySrc,
                    std::string_view d) {
    const std::optional<std::size_t> bmi = dibHeaderSize(d, usage);
    if (!bmi) {
        ++dropped;
        return;
    }
    box.add(xDst, yDst);
    // Widened to 64 bits before adding; a negative extent mirrors the picture and reaches to the
    // other side of the position.
    box.add(int64_t{xDst} + cxDst, int64_t{yDst} + cyDst);
    const std::size_t at = begin(EMR_STRETCHDIBITS);
    putBounds();
    for (int32_t v : {xDst, yDst, xSrc, ySrc, cxSrc, cySrc})
        putI32(body, v);
    const std::size_t bmiBytes = *bmi;
    const std::size_t bitsBytes = d.size() - bmiBytes;
    // The fixed part is 80 bytes: type and size 8, bounds 16, position and source 24, offsets and
    // sizes 16, usage and raster operation 8, destination size 8. The bits start on the next
    // 4-byte boundary after the header: 46 header bytes are rounded to 48, so the bits are at 128.
    // The padTo4() between the two appends must agree with this.
    const std::size_t offBits = 80 + (bmiBytes + 3) / 4 * 4;
    putU32(body, 80);
    putU32(body, static_cast<uint32_t>(bmiBytes));
    putU32(body, static_cast<uint32_t>(offBits));
    putU32(body, static_cast<uint32_t>(bitsBytes));
    putU32(body, usage);
    putU32(body, rop);
    putI32(body, cxDst);
    putI32(body, cyDst);
    body.append(d.substr(0, bmiBytes));
    padTo4(body);
    body.append(d.substr(bmiBytes));
    end(at);
}

// Writes a blit without a source bitmap as EMR_BITBLT with its bitmap offsets and sizes zero. It
// serves META_PATBLT and also the DIB blits that carry no bitmap.
void Converter::patBlt(uint32_t rop, int32_t x, int32_t y, int32_t w, int32_t h) {
    box.add(x, y);
    box.add(int64_t{x} + w, int64_t{y} + h);
    const std::size_t at = begin(EMR_BITBLT);
    putBounds();
    for (int32_t v : {x, y, w, h})
        putI32(body, v);
    putU32(body, rop);
    putI32(body, 0);
    putI32(body, 0);
    // The source transform, here the identity; the record has the field even when there is no
    // source.
    for (float f : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f})
        putF32(body, f);
    for (int i = 0; i < 6; ++i)
        putU32(body, 0); // background colour, usage, bitmap offsets and sizes
    end(at);
}

// Writes one EMR_EXTTEXTOUTW for both text records. `rect` may be null, in which case a default
// rectangle is written, and `dx` holds either one advance for each character or nothing.
void Converter::text(int32_t x, int32_t y, uint32_t options, const EmfRect* rect,
                     std::string_view raw, const std::vector<int32_t>& dx) {
    // 8-bit text: Windows-1252, or for symbol fonts the byte itself (the font maps it).
    std::u16string units;
    if (charset_ == SYMBOL_CHARSET) {
        for (char c : raw)
            units.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
    } else {
        units = toUtf16(toUtf8(raw, CodePage::Cp1252));
    }
    // Only the reference point widens the bounds; the extent of the text is not measured here.
    box.add(x, y);
    const std::size_t at = begin(EMR_EXTTEXTOUTW);
    putBounds();
    putU32(body, GM_COMPATIBLE);
    putF32(body, 0.0f);
    putF32(body, 0.0f);
    putI32(body, x);
    putI32(body, y);
    putU32(body, static_cast<uint32_t>(units.size()));
    // The string follows the fixed part at once: type and size 8, bounds 16, graphics mode 4,
    // scales 8, reference point 8, count, offset and options 12, rectangle 16 and the offset of
    // the advances 4 make 76 bytes.
    putU32(body, 76);
    putU32(body, options);
    const EmfRect r = rect ? *rect : EmfRect{};
    for (int32_t v : {r.left, r.top, r.right, r.bottom})
        putI32(body, v);
    // The advances start at the next 4-byte boundary after the string: three characters take 6
    // bytes, rounded to 8, so the offset is 84.
    const std::size_t offDx = 76 + (units.size() * 2 + 3) / 4 * 4;
    // Advances are written only when there is one for each UTF-16 unit; otherwise the offset is 0.
    // The same test guards the loop below, and the two must stay alike or the offset would point
    // at nothing.
    putU32(body, dx.size() == units.size() ? static_cast<uint32_t>(offDx) : 0);
    for (char16_t u : units)
        putU16(body, static_cast<uint16_t>(u));
    padTo4(body);
    if (dx.size() == units.size())
        for (int32_t v : dx)
            putI32(body, v);
    end(at);
}

// Sends a record to the converter for its kind. The reader covers just this record's parameters,
// so a converter cannot run on into the next record, and extra parameters at the end are ignored.
void Converter::record(uint16_t fn, LeReader p) {
    switch (fn) {
    case META_SETBKCOLOR:
    case META_SETTEXTCOLOR:
        convertColour(fn, p);
        return;
    case META_SETBKMODE:
    case META_SETROP2:
    case META_SETPOLYFILLMODE:
    case META_SETSTRETCHBLTMODE:
    case META_SETTEXTALIGN:
        convertMode(fn, p);
        return;
    case META_SETMAPMODE:
        convertMapMode(p);
        return;
    case META_SETWINDOWORG:
    case META_SETWINDOWEXT:
    case META_OFFSETWINDOWORG:
        convertWindow(fn, p);
        return;
    case META_SCALEWINDOWEXT:
        convertScaleWindow(p);
        return;
    // Left out without counting them in `dropped`, so that files using them do not look damaged.
    case META_SETVIEWPORTORG:
    case META_SETVIEWPORTEXT:
    case META_OFFSETVIEWPORTORG:
    case META_SCALEVIEWPORTEXT:
    case META_SETRELABS:
    case META_SETMAPPERFLAGS:
    case META_SETLAYOUT:
    case META_ESCAPE:
    case META_REALIZEPALETTE:
    case META_SELECTPALETTE:
    case META_SETPALENTRIES:
    case META_RESIZEPALETTE:
    case META_ANIMATEPALETTE:
        return;
    case META_SAVEDC:
        simple(EMR_SAVEDC, {});
        return;
    case META_RESTOREDC:
        convertRestoreDC(p);
        return;
    case META_MOVETO:
    case META_LINETO:
        convertMoveOrLine(fn, p);
        return;
    case META_SETPIXEL:
        convertSetPixel(p);
        return;
    case META_RECTANGLE:
    case META_ELLIPSE:
    case META_INTERSECTCLIPRECT:
    case META_EXCLUDECLIPRECT:
        convertBox(fn, p);
        return;
    case META_ROUNDRECT:
        convertRoundRect(p);
        return;
    case META_ARC:
    case META_PIE:
    case META_CHORD:
        convertArc(fn, p);
        return;
    case META_POLYGON:
    case META_POLYLINE:
        convertPoly(fn, p);
        return;
    case META_POLYPOLYGON:
        convertPolyPolygon(p);
        return;
    case META_CREATEPENINDIRECT:
        convertPen(p);
        return;
    case META_CREATEBRUSHINDIRECT:
        convertBrush(p);
        return;
    case META_DIBCREATEPATTERNBRUSH:
        convertPatternBrush(p);
        return;
    case META_CREATEFONTINDIRECT:
        convertFont(p);
        return;
    // Nothing is written for these, but the slot must be taken: without it the next pen or brush
    // would land one slot too low and later selections would pick the wrong object.
    case META_CREATEPALETTE:
    case META_CREATEREGION:
    case META_CREATEPATTERNBRUSH:
        if (newSlot(Slot::Other) < 0)
            ++dropped;
        return;
    case META_SELECTOBJECT:
    case META_DELETEOBJECT:
        convertObjectUse(fn, p);
        return;
    case META_TEXTOUT:
        convertTextOut(p);
        return;
    case META_EXTTEXTOUT:
        convertExtTextOut(p);
        return;
    case META_PATBLT:
        convertPatBlt(p);
        return;
    case META_STRETCHDIB:
        convertStretchDib(p);
        return;
    case META_DIBSTRETCHBLT:
    case META_DIBBITBLT:
        convertDibBlt(fn, p);
        return;
    case META_FLOODFILL:
    case META_EXTFLOODFILL:
        convertFloodFill(fn, p);
        return;
    case META_OFFSETCLIPRGN:
        convertOffsetClip(p);
        return;
    default:
        ++dropped;
        return;
    }
}

void Converter::convertColour(uint16_t fn, LeReader& p) {
    // The colour is one 32-bit value; its top byte is masked off below so that a plain RGB value
    // goes into the record.
    const uint32_t c = p.u32();
    if (keepIf(p.ok()))
        simple(fn == META_SETBKCOLOR ? EMR_SETBKCOLOR : EMR_SETTEXTCOLOR,
               {static_cast<int32_t>(c & 0x00FFFFFF)});
}

// The modes of one value: background, raster operation, fill, stretch, text alignment.
void Converter::convertMode(uint16_t fn, LeReader& p) {
    const uint16_t v = p.u16();
    if (!keepIf(p.ok()))
        return;
    const uint32_t type = fn == META_SETBKMODE           ? EMR_SETBKMODE
                          : fn == META_SETROP2           ? EMR_SETROP2
                          : fn == META_SETPOLYFILLMODE   ? EMR_SETPOLYFILLMODE
                          : fn == META_SETSTRETCHBLTMODE ? EMR_SETSTRETCHBLTMODE
                                                         : EMR_SETTEXTALIGN;
    simple(type, {static_cast<int32_t>(v)});
}

void Converter::convertMapMode(LeReader& p) {
    const uint16_t mode = p.u16();
    // Other modes are passed over without counting them. The opening mapping stays anisotropic in
    // that case, which keeps the window and viewport extents in effect.
    if (keepIf(p.ok()) && mode == MM_ISOTROPIC)
        simple(EMR_SETMAPMODE, {MM_ISOTROPIC});
}

// The window's origin (set or moved) or extent.
void Converter::convertWindow(uint16_t fn, LeReader& p) {
    // The vertical value comes first, as in the other records that hold a single point.
    const int32_t y = s16(p);
    const int32_t x = s16(p);
    if (!keepIf(p.ok()))
        return;
    if (fn == META_SETWINDOWEXT) {
        if (!firstWindowExt)
            firstWindowExt.emplace(x, y);
        simple(EMR_SETWINDOWEXTEX, {x, y});
        return;
    }
    if (fn == META_SETWINDOWORG) {
        windowOrgX_ = x;
        windowOrgY_ = y;
        if (!firstWindowOrg)
            firstWindowOrg.emplace(x, y);
    } else {
        // An offset adds to the last origin and is written as an absolute one: after an origin of
        // (100, 50), an offset of (10, -5) gives (110, 45).
        windowOrgX_ += x;
        windowOrgY_ += y;
    }
    simple(EMR_SETWINDOWORGEX, {windowOrgX_, windowOrgY_});
}

void Converter::convertScaleWindow(LeReader& p) {
    // The WMF order is y before x and denominator before numerator; the EMF record wants numerator
    // and denominator for x, then for y.
    const int32_t yDenom = s16(p);
    const int32_t yNum = s16(p);
    const int32_t xDenom = s16(p);
    const int32_t xNum = s16(p);
    if (keepIf(p.ok()))
        simple(EMR_SCALEWINDOWEXTEX, {xNum, xDenom, yNum, yDenom});
}

void Converter::convertRestoreDC(LeReader& p) {
    // The number passes through as it is, relative when negative and a saved level when positive.
    // That works because each META_SAVEDC becomes exactly one EMR_SAVEDC and the opening mapping
    // saves nothing.
    const int32_t n = s16(p);
    if (keepIf(p.ok()))
        simple(EMR_RESTOREDC, {n});
}

void Converter::convertMoveOrLine(uint16_t fn, LeReader& p) {
    const int32_t y = s16(p);
    const int32_t x = s16(p);
    if (!keepIf(p.ok()))
        return;
    // A move widens the bounds too, even if no line follows from it.
    box.add(x, y);
    simple(fn == META_MOVETO ? EMR_MOVETOEX : EMR_LINETO, {x, y});
}

void Converter::convertSetPixel(LeReader& p) {
    // The colour comes before the position here, while the EMF record puts it last.
    const uint32_t c = p.u32();
    const int32_t y = s16(p);
    const int32_t x = s16(p);
    if (!keepIf(p.ok()))
        return;
    box.add(x, y);
    simple(EMR_SETPIXELV, {x, y, static_cast<int32_t>(c & 0x00FFFFFF)});
}

// Rectangles, ellipses and the clip rectangles, from their bounding box.
void Converter::convertBox(uint16_t fn, LeReader& p) {
    const int32_t b = s16(p);
    const int32_t r = s16(p);
    const int32_t t = s16(p);
    const int32_t l = s16(p);
    if (!keepIf(p.ok()))
        return;
    const uint32_t type = fn == META_RECTANGLE           ? EMR_RECTANGLE
                          : fn == META_ELLIPSE           ? EMR_ELLIPSE
                          : fn == META_INTERSECTCLIPRECT ? EMR_INTERSECTCLIPRECT
                                                         : EMR_EXCLUDECLIPRECT;
    // Clip rectangles draw nothing and are often far larger than the picture, so they must not
    // widen the bounds.
    if (fn == META_RECTANGLE || fn == META_ELLIPSE) {
        box.add(l, t);
        box.add(r, b);
    }
    simple(type, {l, t, r, b});
}

void Converter::convertRoundRect(LeReader& p) {
    // The size of the corner ellipse comes first in the parameters, height before width, and goes
    // last in the EMF record.
    const int32_t h = s16(p);
    const int32_t w = s16(p);
    const int32_t b = s16(p);
    const int32_t r = s16(p);
    const int32_t t = s16(p);
    const int32_t l = s16(p);
    if (!keepIf(p.ok()))
        return;
    box.add(l, t);
    box.add(r, b);
    simple(EMR_ROUNDRECT, {l, t, r, b, w, h});
}

// Arcs, pies and chords.
void Converter::convertArc(uint16_t fn, LeReader& p) {
    // The end point comes first, then the start point, then the box. Swapping the two points would
    // draw the complementary part of the ellipse.
    const int32_t ye = s16(p);
    const int32_t xe = s16(p);
    const int32_t ys = s16(p);
    const int32_t xs = s16(p);
    const int32_t b = s16(p);
    const int32_t r = s16(p);
    const int32_t t = s16(p);
    const int32_t l = s16(p);
    if (!keepIf(p.ok()))
        return;
    // The full box of the ellipse is added, even where the arc covers only part of it.
    box.add(l, t);
    box.add(r, b);
    simple(fn == META_ARC   ? EMR_ARC
           : fn == META_PIE ? EMR_PIE
                            : EMR_CHORD,
           {l, t, r, b, xs, ys, xe, ye});
}

void Converter::convertPoly(uint16_t fn, LeReader& p) {
    const uint16_t n = p.u16();
    // The bytes for all the points, 4 each, are checked before begin(), so a record cut short
    // leaves nothing half written in `body`.
    if (!keepIf(p.ok() && p.has(std::size_t{n} * 4)))
        return;
    const std::size_t at = begin(fn == META_POLYGON ? EMR_POLYGON16 : EMR_POLYLINE16);
    putBounds();
    putU32(body, n);
    putPoints(p, n);
    end(at);
}

void Converter::convertPolyPolygon(LeReader& p) {
    const uint16_t polys = p.u16();
    if (!keepIf(p.ok() && p.has(std::size_t{polys} * 2)))
        return;
    std::vector<uint32_t> counts(polys);
    // The sum is 64-bit: 65535 polygons of 65535 points each, times 4 bytes, would wrap in 32 bits
    // and could pass the check below. Counts of 3 and 4 give 7 points and need 28 bytes.
    uint64_t total = 0;
    for (uint32_t& c : counts) {
        c = p.u16();
        total += c;
    }
    if (!keepIf(p.has(total * 4)))
        return;
    const std::size_t at = begin(EMR_POLYPOLYGON16);
    putBounds();
    putU32(body, polys);
    // The total fits in 32 bits, because the points were just found to be present in the record.
    putU32(body, static_cast<uint32_t>(total));
    for (uint32_t c : counts)
        putU32(body, c);
    putPoints(p, total);
    end(at);
}

void Converter::convertPen(LeReader& p) {
    const uint16_t style = p.u16();
    const int32_t width = s16(p);
    // The width is stored as a point, of which only x counts; y is read to reach the colour.
    s16(p);
    const uint32_t colour = p.u32();
    // The slot is taken before the parameters are checked, so even a damaged pen record holds its
    // place and later indexes still line up. The brush and font converters do the same.
    const int32_t slot = newSlot(Slot::Pen);
    if (!keepIf(p.ok() && slot >= 0))
        return;
    simple(EMR_CREATEPEN, {slot + 1, style, width, 0, static_cast<int32_t>(colour)});
}

void Converter::convertBrush(LeReader& p) {
    const uint16_t style = p.u16();
    const uint32_t colour = p.u32();
    const uint16_t hatch = p.u16();
    const int32_t slot = newSlot(Slot::Brush);
    if (!keepIf(p.ok() && slot >= 0))
        return;
    // Hollow and hatched brushes keep their style; every other value becomes a solid brush of the
    // given colour.
    const int32_t st = style == BS_NULL || style == BS_HATCHED ? style : BS_SOLID;
    simple(EMR_CREATEBRUSHINDIRECT,
           {slot + 1, st, static_cast<int32_t>(colour & 0x00FFFFFF), hatch});
}

void Converter::convertPatternBrush(LeReader& p) {
    const uint16_t style = p.u16();
    const uint16_t usage = p.u16();
    const std::string_view d = p.view(p.remaining());
    const std::optional<std::size_t> bmi =
        style == BS_PATTERN ? std::nullopt : dibHeaderSize(d, usage);
    // A pattern that cannot be converted still takes its slot, as Other, so that selecting it
    // later writes no record naming a handle that was not created.
    const int32_t slot = newSlot(bmi ? Slot::Brush : Slot::Other);
    if (!keepIf(bmi.has_value() && slot >= 0))
        return;
    const std::size_t at = begin(EMR_CREATEDIBPATTERNBRUSHPT);
    putU32(body, static_cast<uint32_t>(slot + 1));
    putU32(body, usage);
    // The fixed part is 32 bytes: type and size 8, handle and usage 8, then two pairs of offset
    // and size 16. The bits are aligned as in dib().
    putU32(body, 32);
    putU32(body, static_cast<uint32_t>(*bmi));
    const std::size_t offBits = 32 + (*bmi + 3) / 4 * 4;
    putU32(body, static_cast<uint32_t>(offBits));
    putU32(body, static_cast<uint32_t>(d.size() - *bmi));
    body.append(d.substr(0, *bmi));
    padTo4(body);
    body.append(d.substr(*bmi));
    end(at);
}

void Converter::convertFont(LeReader& p) {
    const int32_t height = s16(p);
    const int32_t width = s16(p);
    const int32_t esc = s16(p);
    const int32_t orient = s16(p);
    const int32_t weight = s16(p);
    // Eight single-byte fields of the font: italic, underline, strikeout, charset, output and clip
    // precision, quality, and pitch with family. LOGFONTW has the same eight bytes in the same
    // place, so they are copied whole.
    const std::string_view flags = p.view(8);
    // The face name may be stored shorter than its 32 bytes, so what is left of the record is
    // enough.
    const std::string_view face = p.view(std::min<std::size_t>(32, p.remaining()));
    const int32_t slot = newSlot(Slot::Font);
    if (!keepIf(p.ok() && slot >= 0))
        return;
    // The slot may lie past the count the header declared, in which case this table has to grow as
    // well.
    if (slotCharset_.size() <= static_cast<std::size_t>(slot))
        slotCharset_.resize(static_cast<std::size_t>(slot) + 1, ANSI_CHARSET);
    slotCharset_[static_cast<std::size_t>(slot)] = static_cast<uint8_t>(flags[3]);
    // The name ends at its first zero byte, or at the end of the bytes if there is none.
    std::string name(face.substr(0, std::min(face.find('\0'), face.size())));
    std::u16string wname = toUtf16(toUtf8(name, CodePage::Cp1252));
    wname.resize(32, u'\0');
    // LOGFONTW holds 32 units including the terminator, so a name that fills the field loses its
    // last unit.
    wname[31] = u'\0';
    const std::size_t at = begin(EMR_EXTCREATEFONTINDIRECTW);
    putU32(body, static_cast<uint32_t>(slot + 1));
    for (int32_t v : {height, width, esc, orient, weight})
        putI32(body, v);
    body.append(flags);
    for (char16_t c : wname)
        putU16(body, static_cast<uint16_t>(c));
    end(at);
}

// Selecting or deleting an object by its slot.
void Converter::convertObjectUse(uint16_t fn, LeReader& p) {
    const uint16_t i = p.u16();
    if (!keepIf(p.ok() && i < slots_.size() && slots_[i] != Slot::Free))
        return;
    // The kind is noted before a delete clears the slot; the code below still needs it.
    const Slot kind = slots_[i];
    if (fn == META_DELETEOBJECT) {
        slots_[i] = Slot::Free;
        // Lets the next creation reuse this slot when it is the lowest free one: with slots 0 to 2
        // taken, deleting 1 makes the next object slot 1, as the file's later indexes expect.
        firstFree_ = std::min<std::size_t>(firstFree_, i);
    }
    if (kind == Slot::Other) {
        // Regions and palettes: nothing to select or delete on the EMF side.
        if (fn == META_SELECTOBJECT)
            ++dropped;
        return;
    }
    if (fn == META_SELECTOBJECT && kind == Slot::Font && i < slotCharset_.size())
        charset_ = slotCharset_[i];
    // Slots count from 0 and EMF handles from 1, hence i + 1, matching the handle written when the
    // object was created.
    simple(fn == META_SELECTOBJECT ? EMR_SELECTOBJECT : EMR_DELETEOBJECT, {i + 1});
}

void Converter::convertTextOut(LeReader& p) {
    const uint16_t len = p.u16();
    const std::string_view str = p.view(len);
    // Strings are padded to whole 16-bit words, so an odd length is followed by one extra byte
    // before the position.
    p.skip(len % 2);
    const int32_t y = s16(p);
    const int32_t x = s16(p);
    if (keepIf(p.ok()))
        text(x, y, 0, nullptr, str, {});
}

void Converter::convertExtTextOut(LeReader& p) {
    const int32_t y = s16(p);
    const int32_t x = s16(p);
    const uint16_t len = p.u16();
    const uint16_t opts = p.u16();
    EmfRect rect;
    // The rectangle is present only when one of these two options is set. Reading it at other
    // times would take the string's first bytes for coordinates.
    const bool hasRect = (opts & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
    if (hasRect) {
        // This rectangle is stored left, top, right, bottom, not reversed like the other
        // parameters.
        rect.left = s16(p);
        rect.top = s16(p);
        rect.right = s16(p);
        rect.bottom = s16(p);
    }
    const std::string_view str = p.view(len);
    p.skip(len % 2);
    if (!keepIf(p.ok()))
        return;
    std::vector<int32_t> dx;
    // The advances are optional and no flag announces them; they are taken as present when enough
    // bytes remain, for example 6 after a string of three characters.
    if (p.has(std::size_t{len} * 2)) {
        dx.resize(len);
        for (int32_t& d : dx)
            d = s16(p);
    }
    // Other option bits are cleared, since the string is rewritten as UTF-16 and just these two go
    // with the rectangle.
    text(x, y, opts & (ETO_OPAQUE | ETO_CLIPPED), hasRect ? &rect : nullptr, str, dx);
}

void Converter::convertPatBlt(LeReader& p) {
    const uint32_t rop = p.u32();
    const int32_t h = s16(p);
    const int32_t w = s16(p);
    const int32_t y = s16(p);
    const int32_t x = s16(p);
    if (keepIf(p.ok()))
        patBlt(rop, x, y, w, h);
}

void Converter::convertStretchDib(LeReader& p) {
    const uint32_t rop = p.u32();
    const uint16_t usage = p.u16();
    const int32_t srcH = s16(p);
    const int32_t srcW = s16(p);
    const int32_t ySrc = s16(p);
    const int32_t xSrc = s16(p);
    const int32_t dstH = s16(p);
    const int32_t dstW = s16(p);
    const int32_t yDst = s16(p);
    const int32_t xDst = s16(p);
    // The rest of the record is the packed DIB; dib() counts the record as dropped if its header
    // does not fit.
    if (keepIf(p.ok()))
        dib(rop, usage, xDst, yDst, dstW, dstH, xSrc, ySrc, srcW, srcH, p.view(p.remaining()));
}

void Converter::convertDibBlt(uint16_t fn, LeReader& p) {
    const bool stretch = fn == META_DIBSTRETCHBLT;
    const uint32_t rop = p.u32();
    const int32_t srcH = stretch ? s16(p) : 0;
    const int32_t srcW = stretch ? s16(p) : 0;
    const int32_t ySrc = s16(p);
    const int32_t xSrc = s16(p);
    // Four destination words take 8 bytes, so exactly 10 left means the reserved word and no
    // bitmap. With a bitmap at least 48 bytes are left at this point.
    if (p.remaining() == 10)
        s16(p); // the form without a bitmap has a reserved word here
    const int32_t dstH = s16(p);
    const int32_t dstW = s16(p);
    const int32_t yDst = s16(p);
    const int32_t xDst = s16(p);
    if (!keepIf(p.ok()))
        return;
    // Fewer than 40 bytes cannot hold a DIB header, so the record is treated as a blit without a
    // source.
    if (p.remaining() < 40) {
        patBlt(rop, xDst, yDst, dstW, dstH);
        return;
    }
    // The plain blit stores no source size, because it does not scale: the destination size serves
    // for both.
    dib(rop, DIB_RGB_COLORS, xDst, yDst, dstW, dstH, xSrc, ySrc, stretch ? srcW : dstW,
        stretch ? srcH : dstH, p.view(p.remaining()));
}

void Converter::convertFloodFill(uint16_t fn, LeReader& p) {
    // The older record has no mode word; it fills up to the border colour, which is what
    // FLOODFILLBORDER asks of the newer one.
    const int32_t mode = fn == META_EXTFLOODFILL ? p.u16() : FLOODFILLBORDER;
    const uint32_t c = p.u32();
    const int32_t y = s16(p);
    const int32_t x = s16(p);
    if (keepIf(p.ok()))
        simple(EMR_EXTFLOODFILL, {x, y, static_cast<int32_t>(c & 0x00FFFFFF), mode});
}

void Converter::convertOffsetClip(LeReader& p) {
    const int32_t y = s16(p);
    const int32_t x = s16(p);
    if (keepIf(p.ok()))
        simple(EMR_OFFSETCLIPRGN, {x, y});
}

// Limits a 64-bit size or position to the range of the 32-bit EMF fields in place of letting it
// wrap.
int32_t clampI32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

// Converts a whole Windows metafile. It fails only on a bad or short header, leaving `emf`
// untouched; a stream that breaks off later still succeeds with the records read so far. `error`
// and `dropped` may be null, and `dropped` is added to, not set, so the caller has to give it a
// starting value.
bool wmfToEmf(std::string_view wmf, std::string& emf, std::string* error, uint64_t* dropped) {
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    LeReader r(wmf);
    bool placeable = false;
    int32_t bl = 0, bt = 0, br = 0, bb = 0;
    uint32_t inch = 0;
    if (r.u32() == kWmfPlaceableKey) {
        // The optional placeable header gives the picture's box and its units per inch, and the
        // ordinary header follows directly after it.
        placeable = true;
        r.u16(); // handle
        bl = r.i16();
        bt = r.i16();
        br = r.i16();
        bb = r.i16();
        inch = r.u16();
        r.u32(); // reserved
        r.u16(); // checksum
        if (!r.ok())
            return fail("Windows metafile placeable header is cut short");
    } else {
        r.seek(0);
    }
    const std::size_t headerAt = r.pos();
    const uint16_t type = r.u16();
    const uint16_t headerWords = r.u16();
    const uint16_t version = r.u16();
    r.u32(); // size in words
    const uint16_t objects = r.u16();
    r.u32(); // largest record
    r.u16(); // unused
    if (!r.ok())
        return fail("Windows metafile header is cut short");
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x0100 && version != 0x0300))
        return fail("not a Windows metafile (bad header)");
    // The header is 9 words, or 18 bytes, counted from its own start, which is not 0 when a
    // placeable header came first.
    r.seek(headerAt + std::size_t{headerWords} * 2);

    Converter c(objects);
    // Six bytes are the smallest record, a size and a function number. A file without META_EOF
    // simply ends here when fewer are left.
    while (r.remaining() >= 6) {
        const uint32_t words = r.u32();
        const uint16_t fn = r.u16();
        if (fn == META_EOF)
            break;
        // A size below the record's own 3 words, or past the end, ends the stream.
        if (words < 3 || words - 3 > (r.remaining() / 2)) {
            // The broken record counts once. Nothing after it can be read, because its size was
            // the only way to find the next record.
            ++c.dropped;
            break;
        }
        // The size includes the 3 words already read: a size of 5 words leaves 2 words, or 4
        // bytes, of parameters.
        c.record(fn, LeReader(r.view((std::size_t{words} - 3) * 2)));
    }

    // The picture's window in logical units and its size in reference pixels.
    int64_t wx = 0, wy = 0, ww = 0, wh = 0;
    double pxPerUnit = 1.0;
    if (placeable) {
        // The box may be given with its corners swapped, so the origin is the smaller value and
        // the extent is made positive.
        wx = std::min(bl, br);
        wy = std::min(bt, bb);
        ww = std::abs(int64_t{br} - bl);
        wh = std::abs(int64_t{bb} - bt);
        // Units per inch become pixels at 96 per inch, with 1440 units assumed when the header
        // gives none: a box 2880 units wide at 1440 per inch is 192 pixels. Without a placeable
        // header one unit counts as one pixel.
        pxPerUnit = inch != 0 ? 96.0 / inch : 96.0 / 1440.0;
    } else if (c.firstWindowExt) {
        wx = c.firstWindowOrg ? c.firstWindowOrg->first : 0;
        wy = c.firstWindowOrg ? c.firstWindowOrg->second : 0;
        // The sign is kept, since a negative extent turns the axis around; only the pixel sizes
        // below use its absolute value.
        ww = c.firstWindowExt->first;
        wh = c.firstWindowExt->second;
    } else if (!c.box.empty()) {
        wx = c.box.left;
        wy = c.box.top;
        ww = c.box.right - c.box.left;
        wh = c.box.bottom - c.box.top;
    }
    const auto pxW = clampI32(std::llround(static_cast<double>(std::abs(ww)) * pxPerUnit));
    const auto pxH = clampI32(std::llround(static_cast<double>(std::abs(wh)) * pxPerUnit));

    EmfHeader h;
    // Bounds include their last pixel, so 192 pixels run from 0 to 191. An empty picture is given
    // one pixel, which keeps right and bottom from falling below left and top.
    h.bounds = {0, 0, std::max(pxW, 1) - 1, std::max(pxH, 1) - 1};
    // The frame is in 0.01 mm: 192 pixels give 192 * 254 * 100 / 960 = 5080, or 50.8 mm. The
    // product needs 64 bits, as it passes the 32-bit range from about 84,500 pixels on.
    h.frame = {0, 0, clampI32(int64_t{pxW} * kRefMm * 100 / kRefPx),
               clampI32(int64_t{pxH} * kRefMm * 100 / kRefPx)};
    h.handles = c.handles();
    h.devicePxX = h.devicePxY = kRefPx;
    h.deviceMmX = h.deviceMmY = kRefMm;
    h.deviceUmX = h.deviceUmY = kRefMm * 1000;

    std::string out;
    appendEmfHeader(out, h);
    // Starts at 1 because the header is itself a record and counts in the total.
    uint32_t records = 1;
    // Writes the opening records straight to `out`, ahead of the converted body. The size is known
    // beforehand: two values give 8 + 2 * 4 = 16 bytes.
    auto put = [&](uint32_t t, std::initializer_list<int32_t> values) {
        putU32(out, t);
        putU32(out, static_cast<uint32_t>(8 + 4 * values.size()));
        for (int32_t v : values)
            putI32(out, v);
        ++records;
    };
    // The map mode must come first, because GDI ignores extents set while a fixed-scale mode such
    // as MM_TEXT is in force.
    put(EMR_SETMAPMODE, {MM_ANISOTROPIC});
    put(EMR_SETWINDOWORGEX, {clampI32(wx), clampI32(wy)});
    // An extent of zero would leave no scale between window and viewport, so it becomes 1.
    put(EMR_SETWINDOWEXTEX, {clampI32(ww == 0 ? 1 : ww), clampI32(wh == 0 ? 1 : wh)});
    put(EMR_SETVIEWPORTORGEX, {0, 0});
    put(EMR_SETVIEWPORTEXTEX, {std::max(pxW, 1), std::max(pxH, 1)});
    out += c.body;
    records += c.records;
    appendEmfEof(out);
    ++records;
    // Size and record count are known only now, after the end record, so they are written into the
    // header that was put at the front.
    patchU32(out, kEmfHeaderBytesOffset, static_cast<uint32_t>(out.size()));
    patchU32(out, kEmfHeaderRecordsOffset, records);
    emf = std::move(out);
    if (dropped)
        *dropped += c.dropped;
    return true;
}

} // namespace qv::plat::gfx
