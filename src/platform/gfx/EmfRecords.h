#pragma once

#include "platform/gfx/FontConst.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// The record layer of enhanced metafiles (EMF) and Windows metafiles (WMF): record type numbers,
// the header layouts, and little-endian readers and writers. The recorder writes records with
// these constants and the player reads them back with the same readers, so both sides agree on
// every offset.
//
// An EMF file is a sequence of records, each starting with two 32-bit little-endian words: the
// record type and the record's size in bytes (a multiple of 4, at least 8, header included). The
// first record is EMR_HEADER, the last EMR_EOF. Objects (pens, brushes, fonts) live in a handle
// table of `handles` slots; slot 0 stands for the metafile itself, so a record's object index is
// 1 .. handles-1, or a stock object with the top bit set (kStockObjectFlag | WHITE_BRUSH ...).
//
// A WMF file is an optional 22-byte placeable header, an 18-byte header, and records whose size
// is counted in 16-bit words (a 32-bit size, a 16-bit function number, then 16-bit parameters,
// often in reverse order). The loader turns WMF records into the EMF records below.
namespace qv::plat::gfx {

// ---- EMF record types
inline constexpr uint32_t EMR_HEADER = 1;
inline constexpr uint32_t EMR_POLYBEZIER = 2;
inline constexpr uint32_t EMR_POLYGON = 3;
inline constexpr uint32_t EMR_POLYLINE = 4;
inline constexpr uint32_t EMR_POLYBEZIERTO = 5;
inline constexpr uint32_t EMR_POLYLINETO = 6;
inline constexpr uint32_t EMR_POLYPOLYLINE = 7;
inline constexpr uint32_t EMR_POLYPOLYGON = 8;
inline constexpr uint32_t EMR_SETWINDOWEXTEX = 9;
inline constexpr uint32_t EMR_SETWINDOWORGEX = 10;
inline constexpr uint32_t EMR_SETVIEWPORTEXTEX = 11;
inline constexpr uint32_t EMR_SETVIEWPORTORGEX = 12;
inline constexpr uint32_t EMR_SETBRUSHORGEX = 13;
inline constexpr uint32_t EMR_EOF = 14;
inline constexpr uint32_t EMR_SETPIXELV = 15;
inline constexpr uint32_t EMR_SETMAPPERFLAGS = 16;
inline constexpr uint32_t EMR_SETMAPMODE = 17;
inline constexpr uint32_t EMR_SETBKMODE = 18;
inline constexpr uint32_t EMR_SETPOLYFILLMODE = 19;
inline constexpr uint32_t EMR_SETROP2 = 20;
inline constexpr uint32_t EMR_SETSTRETCHBLTMODE = 21;
inline constexpr uint32_t EMR_SETTEXTALIGN = 22;
inline constexpr uint32_t EMR_SETCOLORADJUSTMENT = 23;
inline constexpr uint32_t EMR_SETTEXTCOLOR = 24;
inline constexpr uint32_t EMR_SETBKCOLOR = 25;
inline constexpr uint32_t EMR_OFFSETCLIPRGN = 26;
inline constexpr uint32_t EMR_MOVETOEX = 27;
inline constexpr uint32_t EMR_SETMETARGN = 28;
inline constexpr uint32_t EMR_EXCLUDECLIPRECT = 29;
inline constexpr uint32_t EMR_INTERSECTCLIPRECT = 30;
inline constexpr uint32_t EMR_SCALEVIEWPORTEXTEX = 31;
inline constexpr uint32_t EMR_SCALEWINDOWEXTEX = 32;
inline constexpr uint32_t EMR_SAVEDC = 33;
inline constexpr uint32_t EMR_RESTOREDC = 34;
inline constexpr uint32_t EMR_SETWORLDTRANSFORM = 35;
inline constexpr uint32_t EMR_MODIFYWORLDTRANSFORM = 36;
inline constexpr uint32_t EMR_SELECTOBJECT = 37;
inline constexpr uint32_t EMR_CREATEPEN = 38;
inline constexpr uint32_t EMR_CREATEBRUSHINDIRECT = 39;
inline constexpr uint32_t EMR_DELETEOBJECT = 40;
inline constexpr uint32_t EMR_ANGLEARC = 41;
inline constexpr uint32_t EMR_ELLIPSE = 42;
inline constexpr uint32_t EMR_RECTANGLE = 43;
inline constexpr uint32_t EMR_ROUNDRECT = 44;
inline constexpr uint32_t EMR_ARC = 45;
inline constexpr uint32_t EMR_CHORD = 46;
inline constexpr uint32_t EMR_PIE = 47;
inline constexpr uint32_t EMR_SELECTPALETTE = 48;
inline constexpr uint32_t EMR_CREATEPALETTE = 49;
inline constexpr uint32_t EMR_SETPALETTEENTRIES = 50;
inline constexpr uint32_t EMR_RESIZEPALETTE = 51;
inline constexpr uint32_t EMR_REALIZEPALETTE = 52;
inline constexpr uint32_t EMR_EXTFLOODFILL = 53;
inline constexpr uint32_t EMR_LINETO = 54;
inline constexpr uint32_t EMR_ARCTO = 55;
inline constexpr uint32_t EMR_POLYDRAW = 56;
inline constexpr uint32_t EMR_SETARCDIRECTION = 57;
inline constexpr uint32_t EMR_SETMITERLIMIT = 58;
inline constexpr uint32_t EMR_BEGINPATH = 59;
inline constexpr uint32_t EMR_ENDPATH = 60;
inline constexpr uint32_t EMR_CLOSEFIGURE = 61;
inline constexpr uint32_t EMR_FILLPATH = 62;
inline constexpr uint32_t EMR_STROKEANDFILLPATH = 63;
inline constexpr uint32_t EMR_STROKEPATH = 64;
inline constexpr uint32_t EMR_FLATTENPATH = 65;
inline constexpr uint32_t EMR_WIDENPATH = 66;
inline constexpr uint32_t EMR_SELECTCLIPPATH = 67;
inline constexpr uint32_t EMR_ABORTPATH = 68;
inline constexpr uint32_t EMR_GDICOMMENT = 70;
inline constexpr uint32_t EMR_FILLRGN = 71;
inline constexpr uint32_t EMR_FRAMERGN = 72;
inline constexpr uint32_t EMR_INVERTRGN = 73;
inline constexpr uint32_t EMR_PAINTRGN = 74;
inline constexpr uint32_t EMR_EXTSELECTCLIPRGN = 75;
inline constexpr uint32_t EMR_BITBLT = 76;
inline constexpr uint32_t EMR_STRETCHBLT = 77;
inline constexpr uint32_t EMR_MASKBLT = 78;
inline constexpr uint32_t EMR_PLGBLT = 79;
inline constexpr uint32_t EMR_SETDIBITSTODEVICE = 80;
inline constexpr uint32_t EMR_STRETCHDIBITS = 81;
inline constexpr uint32_t EMR_EXTCREATEFONTINDIRECTW = 82;
inline constexpr uint32_t EMR_EXTTEXTOUTA = 83;
inline constexpr uint32_t EMR_EXTTEXTOUTW = 84;
inline constexpr uint32_t EMR_POLYBEZIER16 = 85;
inline constexpr uint32_t EMR_POLYGON16 = 86;
inline constexpr uint32_t EMR_POLYLINE16 = 87;
inline constexpr uint32_t EMR_POLYBEZIERTO16 = 88;
inline constexpr uint32_t EMR_POLYLINETO16 = 89;
inline constexpr uint32_t EMR_POLYPOLYLINE16 = 90;
inline constexpr uint32_t EMR_POLYPOLYGON16 = 91;
inline constexpr uint32_t EMR_POLYDRAW16 = 92;
inline constexpr uint32_t EMR_CREATEMONOBRUSH = 93;
inline constexpr uint32_t EMR_CREATEDIBPATTERNBRUSHPT = 94;
inline constexpr uint32_t EMR_EXTCREATEPEN = 95;
inline constexpr uint32_t EMR_POLYTEXTOUTA = 96;
inline constexpr uint32_t EMR_POLYTEXTOUTW = 97;
inline constexpr uint32_t EMR_SETICMMODE = 98;
inline constexpr uint32_t EMR_CREATECOLORSPACE = 99;
inline constexpr uint32_t EMR_SETCOLORSPACE = 100;
inline constexpr uint32_t EMR_DELETECOLORSPACE = 101;
inline constexpr uint32_t EMR_SMALLTEXTOUT = 108;
inline constexpr uint32_t EMR_ALPHABLEND = 114;
inline constexpr uint32_t EMR_SETLAYOUT = 115;
inline constexpr uint32_t EMR_TRANSPARENTBLT = 116;
inline constexpr uint32_t EMR_GRADIENTFILL = 118;
inline constexpr uint32_t EMR_SETTEXTJUSTIFICATION = 120;

// ---- fixed values of the EMF header and records
inline constexpr uint32_t ENHMETA_SIGNATURE = 0x464D4520; // " EMF"
inline constexpr uint32_t kEmfVersion = 0x00010000;
inline constexpr std::size_t kEmfRecordHeaderSize = 8;
// The header record without and with its two optional extensions (pixel format; micrometres).
inline constexpr std::size_t kEmfHeaderSize = 88;
inline constexpr std::size_t kEmfHeaderSizeExt1 = 100;
inline constexpr std::size_t kEmfHeaderSizeExt2 = 108;
inline constexpr std::size_t kEmfEofSize = 20;
// A record's object index with this bit set names a stock object (the low bits are WHITE_BRUSH,
// BLACK_PEN ... of GdiConst.h).
inline constexpr uint32_t kStockObjectFlag = 0x80000000;
// The fixed part of LOGFONTW: 5 integers, 8 bytes, 32 UTF-16 units of face name.
inline constexpr std::size_t kLogFontWSize = 92;
// EMR_EXTTEXTOUTW / EMR_EXTTEXTOUTA options beside ETO_OPAQUE and ETO_CLIPPED (FontConst.h).
inline constexpr uint32_t ETO_GLYPH_INDEX = 0x0010;
inline constexpr uint32_t ETO_PDY = 0x2000;
inline constexpr uint32_t ETO_NO_RECT = 0x0100;
// Colour table usage of the bitmap records.
inline constexpr uint32_t DIB_RGB_COLORS = 0;
inline constexpr uint32_t DIB_PAL_COLORS = 1;
// GDI comment identifiers worth knowing when skipping comments.
inline constexpr uint32_t GDICOMMENT_IDENTIFIER = 0x43494447; // "GDIC"

// Map modes (EMR_SETMAPMODE, META_SETMAPMODE). Logical units: pixels, 0.1 mm, 0.01 mm,
// 0.01 inch, 0.001 inch, twips, then the two modes whose scale the window and viewport extents
// set (ISOTROPIC keeps the two axes' scales equal).
inline constexpr int MM_TEXT = 1;
inline constexpr int MM_LOMETRIC = 2;
inline constexpr int MM_HIMETRIC = 3;
inline constexpr int MM_LOENGLISH = 4;
inline constexpr int MM_HIENGLISH = 5;
inline constexpr int MM_TWIPS = 6;
inline constexpr int MM_ISOTROPIC = 7;
inline constexpr int MM_ANISOTROPIC = 8;

// ---- WMF
inline constexpr uint32_t kWmfPlaceableKey = 0x9AC6CDD7;
inline constexpr std::size_t kWmfPlaceableSize = 22;
inline constexpr std::size_t kWmfHeaderSize = 18;
// Record functions (the low byte is the function, the high byte the parameter count hint).
inline constexpr uint16_t META_EOF = 0x0000;
inline constexpr uint16_t META_SAVEDC = 0x001E;
inline constexpr uint16_t META_REALIZEPALETTE = 0x0035;
inline constexpr uint16_t META_SETPALENTRIES = 0x0037;
inline constexpr uint16_t META_CREATEPALETTE = 0x00F7;
inline constexpr uint16_t META_SETBKMODE = 0x0102;
inline constexpr uint16_t META_SETMAPMODE = 0x0103;
inline constexpr uint16_t META_SETROP2 = 0x0104;
inline constexpr uint16_t META_SETRELABS = 0x0105;
inline constexpr uint16_t META_SETPOLYFILLMODE = 0x0106;
inline constexpr uint16_t META_SETSTRETCHBLTMODE = 0x0107;
inline constexpr uint16_t META_SETTEXTCHAREXTRA = 0x0108;
inline constexpr uint16_t META_RESTOREDC = 0x0127;
inline constexpr uint16_t META_INVERTREGION = 0x012A;
inline constexpr uint16_t META_PAINTREGION = 0x012B;
inline constexpr uint16_t META_SELECTCLIPREGION = 0x012C;
inline constexpr uint16_t META_SELECTOBJECT = 0x012D;
inline constexpr uint16_t META_SETTEXTALIGN = 0x012E;
inline constexpr uint16_t META_RESIZEPALETTE = 0x0139;
inline constexpr uint16_t META_DIBCREATEPATTERNBRUSH = 0x0142;
inline constexpr uint16_t META_SETLAYOUT = 0x0149;
inline constexpr uint16_t META_DELETEOBJECT = 0x01F0;
inline constexpr uint16_t META_CREATEPATTERNBRUSH = 0x01F9;
inline constexpr uint16_t META_SETBKCOLOR = 0x0201;
inline constexpr uint16_t META_SETTEXTCOLOR = 0x0209;
inline constexpr uint16_t META_SETTEXTJUSTIFICATION = 0x020A;
inline constexpr uint16_t META_SETWINDOWORG = 0x020B;
inline constexpr uint16_t META_SETWINDOWEXT = 0x020C;
inline constexpr uint16_t META_SETVIEWPORTORG = 0x020D;
inline constexpr uint16_t META_SETVIEWPORTEXT = 0x020E;
inline constexpr uint16_t META_OFFSETWINDOWORG = 0x020F;
inline constexpr uint16_t META_OFFSETVIEWPORTORG = 0x0211;
inline constexpr uint16_t META_LINETO = 0x0213;
inline constexpr uint16_t META_MOVETO = 0x0214;
inline constexpr uint16_t META_OFFSETCLIPRGN = 0x0220;
inline constexpr uint16_t META_FILLREGION = 0x0228;
inline constexpr uint16_t META_SETMAPPERFLAGS = 0x0231;
inline constexpr uint16_t META_SELECTPALETTE = 0x0234;
inline constexpr uint16_t META_CREATEPENINDIRECT = 0x02FA;
inline constexpr uint16_t META_CREATEFONTINDIRECT = 0x02FB;
inline constexpr uint16_t META_CREATEBRUSHINDIRECT = 0x02FC;
inline constexpr uint16_t META_POLYGON = 0x0324;
inline constexpr uint16_t META_POLYLINE = 0x0325;
inline constexpr uint16_t META_SCALEWINDOWEXT = 0x0410;
inline constexpr uint16_t META_SCALEVIEWPORTEXT = 0x0412;
inline constexpr uint16_t META_EXCLUDECLIPRECT = 0x0415;
inline constexpr uint16_t META_INTERSECTCLIPRECT = 0x0416;
inline constexpr uint16_t META_ELLIPSE = 0x0418;
inline constexpr uint16_t META_FLOODFILL = 0x0419;
inline constexpr uint16_t META_RECTANGLE = 0x041B;
inline constexpr uint16_t META_SETPIXEL = 0x041F;
inline constexpr uint16_t META_FRAMEREGION = 0x0429;
inline constexpr uint16_t META_ANIMATEPALETTE = 0x0436;
inline constexpr uint16_t META_TEXTOUT = 0x0521;
inline constexpr uint16_t META_POLYPOLYGON = 0x0538;
inline constexpr uint16_t META_EXTFLOODFILL = 0x0548;
inline constexpr uint16_t META_ROUNDRECT = 0x061C;
inline constexpr uint16_t META_PATBLT = 0x061D;
inline constexpr uint16_t META_ESCAPE = 0x0626;
inline constexpr uint16_t META_CREATEREGION = 0x06FF;
inline constexpr uint16_t META_ARC = 0x0817;
inline constexpr uint16_t META_PIE = 0x081A;
inline constexpr uint16_t META_CHORD = 0x0830;
inline constexpr uint16_t META_BITBLT = 0x0922;
inline constexpr uint16_t META_DIBBITBLT = 0x0940;
inline constexpr uint16_t META_EXTTEXTOUT = 0x0A32;
inline constexpr uint16_t META_STRETCHBLT = 0x0B23;
inline constexpr uint16_t META_DIBSTRETCHBLT = 0x0B41;
inline constexpr uint16_t META_SETDIBTODEV = 0x0D33;
inline constexpr uint16_t META_STRETCHDIB = 0x0F43;

// ---- readers
// A little-endian reader over a byte range that never reads outside it: a read past the end
// answers 0 and marks the reader failed, so a caller may read a whole record and check `ok()`
// once at the end.
class LeReader {
public:
    LeReader() = default;
    explicit LeReader(std::string_view bytes) : data_(bytes) {}

    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] std::size_t pos() const { return pos_; }
    [[nodiscard]] std::size_t size() const { return data_.size(); }
    [[nodiscard]] std::size_t remaining() const { return ok_ ? data_.size() - pos_ : 0; }
    [[nodiscard]] std::string_view bytes() const { return data_; }
    // Moves to an absolute offset; past the end fails.
    void seek(std::size_t offset) {
        if (offset > data_.size())
            ok_ = false;
        else
            pos_ = offset;
    }
    void skip(std::size_t n) {
        if (n > remaining())
            ok_ = false;
        else
            pos_ += n;
    }
    // Whether n more bytes are there (without moving).
    [[nodiscard]] bool has(std::size_t n) const { return ok_ && n <= data_.size() - pos_; }

    uint8_t u8() { return static_cast<uint8_t>(take(1)); }
    uint16_t u16() { return static_cast<uint16_t>(take(2)); }
    uint32_t u32() { return static_cast<uint32_t>(take(4)); }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    float f32() {
        const uint32_t bits = u32();
        float f = 0.0f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    // The next n bytes (empty and failed when they are not all there).
    std::string_view view(std::size_t n) {
        if (!has(n)) {
            ok_ = false;
            return {};
        }
        const std::string_view v = data_.substr(pos_, n);
        pos_ += n;
        return v;
    }

private:
    uint64_t take(std::size_t n) {
        if (!has(n)) {
            ok_ = false;
            return 0;
        }
        uint64_t v = 0;
        for (std::size_t i = 0; i < n; ++i)
            v |= static_cast<uint64_t>(static_cast<uint8_t>(data_[pos_ + i])) << (8 * i);
        pos_ += n;
        return v;
    }

    std::string_view data_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// ---- writers (append little-endian values to a byte string)
inline void putU8(std::string& out, uint8_t v) {
    out.push_back(static_cast<char>(v));
}
inline void putU16(std::string& out, uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}
inline void putU32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void putI16(std::string& out, int16_t v) {
    putU16(out, static_cast<uint16_t>(v));
}
inline void putI32(std::string& out, int32_t v) {
    putU32(out, static_cast<uint32_t>(v));
}
inline void putF32(std::string& out, float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    putU32(out, bits);
}
// Overwrites 4 bytes at `at` (a record's size, filled in once the record is complete).
inline void patchU32(std::string& out, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Pads with zero bytes to a multiple of 4.
inline void padTo4(std::string& out) {
    while (out.size() % 4 != 0)
        out.push_back('\0');
}

// ---- the EMF header record
// Rectangles are inclusive on all four sides, as the file stores them.
struct EmfRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const EmfRect&, const EmfRect&) = default;
};

struct EmfHeader {
    // The picture's extent in device units of the reference device.
    EmfRect bounds;
    // The picture's extent in 0.01 mm; the player maps this rectangle onto the target.
    EmfRect frame;
    uint32_t version = kEmfVersion;
    // Total size of the metafile in bytes, and its number of records.
    uint32_t bytes = 0;
    uint32_t records = 0;
    // Slots of the handle table, slot 0 included.
    uint16_t handles = 1;
    // The description (UTF-16 units, usually "creator\0title\0\0"), kept as raw units.
    std::u16string description;
    uint32_t palEntries = 0;
    // The reference device's size in pixels and millimetres.
    int32_t devicePxX = 0;
    int32_t devicePxY = 0;
    int32_t deviceMmX = 0;
    int32_t deviceMmY = 0;
    // Extension 2: the reference device's size in micrometres (0 when absent).
    int32_t deviceUmX = 0;
    int32_t deviceUmY = 0;
    // The header record's size as read (88, 100, 108 or more with the description after it).
    uint32_t recordSize = 0;
};

// Reads the header record at the start of `bytes`. Checks the type, the signature, that the
// record size covers the fixed part and fits in the bytes, and that the description lies inside
// the record. On failure answers false with a reason.
[[nodiscard]] inline bool readEmfHeader(std::string_view bytes, EmfHeader& h, std::string* error) {
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    LeReader r(bytes);
    const uint32_t type = r.u32();
    const uint32_t size = r.u32();
    if (!r.ok() || type != EMR_HEADER)
        return fail("not an enhanced metafile (no header record)");
    if (size < kEmfHeaderSize || size % 4 != 0 || size > bytes.size())
        return fail("enhanced metafile header has a bad size");
    LeReader rec(bytes.substr(0, size));
    rec.seek(8);
    h.recordSize = size;
    h.bounds = {rec.i32(), rec.i32(), rec.i32(), rec.i32()};
    h.frame = {rec.i32(), rec.i32(), rec.i32(), rec.i32()};
    if (rec.u32() != ENHMETA_SIGNATURE)
        return fail("enhanced metafile signature missing");
    h.version = rec.u32();
    h.bytes = rec.u32();
    h.records = rec.u32();
    h.handles = rec.u16();
    rec.u16(); // reserved
    const uint32_t nDescription = rec.u32();
    const uint32_t offDescription = rec.u32();
    h.palEntries = rec.u32();
    h.devicePxX = rec.i32();
    h.devicePxY = rec.i32();
    h.deviceMmX = rec.i32();
    h.deviceMmY = rec.i32();
    h.deviceUmX = h.deviceUmY = 0;
    // The extensions are there only when the description (if any) starts after them.
    const uint32_t fixedEnd =
        nDescription != 0 && offDescription != 0 ? offDescription : static_cast<uint32_t>(size);
    if (fixedEnd >= kEmfHeaderSizeExt2 && size >= kEmfHeaderSizeExt2) {
        rec.seek(kEmfHeaderSizeExt1);
        h.deviceUmX = rec.i32();
        h.deviceUmY = rec.i32();
    }
    if (!rec.ok())
        return fail("enhanced metafile header is cut short");
    h.description.clear();
    if (nDescription != 0) {
        if (offDescription < kEmfHeaderSize || offDescription > size ||
            nDescription > (size - offDescription) / 2)
            return fail("enhanced metafile description lies outside its header");
        LeReader d(bytes.substr(offDescription, std::size_t{nDescription} * 2));
        h.description.reserve(nDescription);
        for (uint32_t i = 0; i < nDescription; ++i)
            h.description.push_back(static_cast<char16_t>(d.u16()));
    }
    return true;
}

// Appends a header record of 108 bytes plus the description (padded to 4 bytes). `bytes` and
// `records` are written as given; a writer patches them (offsets 48 and 52) once it knows them.
inline void appendEmfHeader(std::string& out, const EmfHeader& h) {
    const std::size_t descBytes = (h.description.size() * 2 + 3) / 4 * 4;
    const auto size = static_cast<uint32_t>(kEmfHeaderSizeExt2 + descBytes);
    putU32(out, EMR_HEADER);
    putU32(out, size);
    for (const EmfRect& r : {h.bounds, h.frame}) {
        putI32(out, r.left);
        putI32(out, r.top);
        putI32(out, r.right);
        putI32(out, r.bottom);
    }
    putU32(out, ENHMETA_SIGNATURE);
    putU32(out, h.version);
    putU32(out, h.bytes);
    putU32(out, h.records);
    putU16(out, h.handles);
    putU16(out, 0);
    putU32(out, static_cast<uint32_t>(h.description.size()));
    putU32(out, h.description.empty() ? 0 : static_cast<uint32_t>(kEmfHeaderSizeExt2));
    putU32(out, h.palEntries);
    putI32(out, h.devicePxX);
    putI32(out, h.devicePxY);
    putI32(out, h.deviceMmX);
    putI32(out, h.deviceMmY);
    putU32(out, 0); // cbPixelFormat
    putU32(out, 0); // offPixelFormat
    putU32(out, 0); // bOpenGL
    putI32(out, h.deviceUmX);
    putI32(out, h.deviceUmY);
    for (char16_t c : h.description)
        putU16(out, static_cast<uint16_t>(c));
    padTo4(out);
}

// Offsets of the header's total byte count and record count, for writers that patch them.
inline constexpr std::size_t kEmfHeaderBytesOffset = 48;
inline constexpr std::size_t kEmfHeaderRecordsOffset = 52;
inline constexpr std::size_t kEmfHeaderHandlesOffset = 56;

// Appends an EMR_EOF record without a palette.
inline void appendEmfEof(std::string& out) {
    putU32(out, EMR_EOF);
    putU32(out, static_cast<uint32_t>(kEmfEofSize));
    putU32(out, 0);  // nPalEntries
    putU32(out, 16); // offPalEntries
    putU32(out, static_cast<uint32_t>(kEmfEofSize));
}

} // namespace qv::plat::gfx
