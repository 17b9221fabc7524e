/*
 * Turns drawing calls into the byte stream of an enhanced metafile. Many calls go to the DC base
 * first, which can refuse them, and then append a record to Impl::out, count it and, when they
 * draw, grow the device bounds. Pens, brushes and fonts get handles that are counted across the
 * current and saved selections, so a delete record is written when the last holder lets go. The
 * header needs the final bounds, sizes and counts, so closeBytes sets closed_, which stops the
 * recording, and finish then puts the header in front of the collected records.
 */
#include "platform/gfx/MetafileDC.h"

#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BlitCore.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/EmfRecords.h"
#include "platform/gfx/Font.h"
#include "platform/gfx/Metafile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>

namespace qv::plat::gfx {

namespace {

constexpr uint32_t kStock = kStockObjectFlag;
// A handle with the stock flag names an object that needs no create record. It has no slot in
// Impl::refs, so hold and release pass it by.
constexpr uint32_t stockHandle(int index) {
    return kStock | static_cast<uint32_t>(index);
}

// One record being written: type and a size patched when it ends, padded to 4 bytes.
class Rec {
public:
    // The start is kept as an offset, not a pointer, because the string may move its storage while
    // the record grows. The second zero holds the place of the size until the destructor knows it.
    Rec(std::string& out, uint32_t type) : out_(out), start_(out.size()) {
        u32(type);
        u32(0);
    }
    // A copy would pad and patch the same record a second time, so copying is ruled out.
    Rec(const Rec&) = delete;
    Rec& operator=(const Rec&) = delete;
    // Ends the record. The size counts the padding: 18 bytes written become 20, and 20 is stored.
    // Only one Rec may be open on a stream at a time, since a second one would land inside the
    // first and be counted in its size. That is why callers close a record with a block, or by
    // returning from a helper, before the next one starts.
    ~Rec() {
        padTo4(out_);
        patchU32(out_, start_ + 4, static_cast<uint32_t>(out_.size() - start_));
    }
    void u32(uint32_t v) { putU32(out_, v); }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void u16(uint16_t v) { putU16(out_, v); }
    // Narrows without a check; the poly records call this only after fits16 has accepted the
    // points.
    void i16(int32_t v) { u16(static_cast<uint16_t>(static_cast<int16_t>(v))); }
    void f32(float v) { u32(std::bit_cast<uint32_t>(v)); }
    void pt(TPoint p) {
        i32(p.x);
        i32(p.y);
    }
    void rect(const TRect& r) {
        i32(r.left);
        i32(r.top);
        i32(r.right);
        i32(r.bottom);
    }
    void xform(const XFORM& x) {
        f32(x.eM11);
        f32(x.eM12);
        f32(x.eM21);
        f32(x.eM22);
        f32(x.eDx);
        f32(x.eDy);
    }
    void bytes(const void* p, std::size_t n) { out_.append(static_cast<const char*>(p), n); }
    void zeros(std::size_t n) { out_.append(n, '\0'); }
    // Bytes written so far, the type and size included.
    [[nodiscard]] uint32_t offset() const { return static_cast<uint32_t>(out_.size() - start_); }

private:
    std::string& out_;
    std::size_t start_;
};

// A device-independent bitmap as records carry it: the info header with its colour table, and
// the pixel rows.
struct Dib {
    std::string info;
    std::string bits;
};

// Encodes the bitmap as a BMP file and cuts that file in two. The 32-bit value at byte 10 is the
// offset of the pixels; what lies between the file header and that offset is the info header with
// its colour table. With a 14-byte file header and an offset of 54, info is 40 bytes long. An
// encoding too short for both headers, or an offset outside the file, gives false, and out is then
// left as it was.
bool toDib(const Bitmap& bm, Dib& out) {
    const std::string file = encodeBmp(bm);
    if (file.size() < kBmpFileHeaderSize + kBmpInfoHeaderSize)
        return false;
    uint32_t offBits = 0;
    std::memcpy(&offBits, file.data() + 10, 4);
    if (offBits < kBmpFileHeaderSize || offBits > file.size())
        return false;
    out.info = file.substr(kBmpFileHeaderSize, offBits - kBmpFileHeaderSize);
    out.bits = file.substr(offBits);
    return true;
}

// One coordinate outside -32768 .. 32767 decides for the whole run, so a single x of 32768 forces
// the 32-bit record. An empty run fits.
bool fits16(std::span<const TPoint> pts) {
    return std::all_of(pts.begin(), pts.end(), [](const TPoint& p) {
        return p.x >= INT16_MIN && p.x <= INT16_MAX && p.y >= INT16_MIN && p.y <= INT16_MAX;
    });
}

// Puts the edges in order: {10, 0, 2, 5} becomes {2, 0, 10, 5}.
TRect normalised(const TRect& r) {
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

} // namespace

// ---------------------------------------------------------------------------------------------
// State of the recording

struct MetafileDC::Impl {
    Reference ref;
    // When set, written to the header as it stands; otherwise finish works a frame out from the
    // drawn bounds.
    std::optional<TRect> frame;
    // The records alone, without the header, which finish builds in a separate string.
    std::string out;
    // Counts the records in `out`; the header is added to the number in finish.
    uint32_t records = 0;

    // Device box of what was drawn, exclusive right and bottom; pl .. pb collect the path being
    // built until it is drawn.
    bool any = false;
    double l = 0, t = 0, r = 0, b = 0;
    bool pathAny = false;
    double pl = 0, pt = 0, pr = 0, pb = 0;

    // Handle table: a count of the states (current and saved) holding each handle; index 0 is
    // the metafile's own.
    std::vector<uint32_t> refs{1};
    // The largest size the handle table has had, index 0 included, for the header's handle count.
    // Three objects alive at once give 4.
    std::size_t maxHandles = 1;
    // What is selected, as handles and as the values they were made from. The values let a
    // repeated selection be skipped; an empty optional makes the next selection write its object
    // again. Saving a state copies the whole struct.
    struct Selection {
        uint32_t pen = 0;
        uint32_t brush = 0;
        uint32_t font = 0;
        std::optional<Pen> penValue;
        std::optional<Brush> brushValue;
        std::optional<LogFont> fontValue;
    };
    Selection cur;
    // One entry for each saveDC made while recording, oldest first, so that level n of restoreDC
    // is entry n - 1.
    std::vector<Selection> saved;

    void count() { ++records; }
    // Whether a record of `bytes` still fits, with the end record, in what the header can count.
    [[nodiscard]] bool room(uint64_t bytes) const {
        // Added up in 64 bits so that the sum itself cannot wrap before it is compared with the
        // 32-bit limit of the header's size field.
        return kEmfHeaderSizeExt2 + uint64_t{out.size()} + bytes + kEmfEofSize <= UINT32_MAX;
    }

    // Answers the lowest free index, or a new one at the end: with counts {1, 1, 0, 1} it answers
    // 2. The new count of 1 belongs to the caller, who must pass it on to a selection or release
    // it. A slot becomes free only in release, which writes its delete record at the same time, so
    // a reused index never names two live objects.
    uint32_t allocHandle() {
        for (std::size_t i = 1; i < refs.size(); ++i)
            if (refs[i] == 0) {
                refs[i] = 1;
                return static_cast<uint32_t>(i);
            }
        refs.push_back(1);
        maxHandles = std::max(maxHandles, refs.size());
        return static_cast<uint32_t>(refs.size() - 1);
    }
    // Adds a holder for a table handle; used when a saved state starts to share the current
    // objects.
    void hold(uint32_t h) {
        if (h != 0 && (h & kStock) == 0)
            ++refs[h];
    }
    // Gives up one hold and writes the delete record when it was the last. A caller replacing a
    // selected object must write the select record of the new one first, so that playing the
    // picture never deletes an object that is still selected.
    void release(uint32_t h) {
        if (h == 0 || (h & kStock) != 0 || refs[h] == 0)
            return;
        if (--refs[h] == 0) {
            Rec rec(out, EMR_DELETEOBJECT);
            rec.u32(h);
            count();
        }
    }
    void selectHandle(uint32_t h) {
        Rec rec(out, EMR_SELECTOBJECT);
        rec.u32(h);
        count();
    }

    // Widens the drawn box, or the box of the path being built, by one device point. The far edges
    // are exclusive, hence the + 1: a point at x = 10 without padding covers 10 .. 11, and with a
    // padding of 1 it covers 9 .. 12. Points that are not finite are ignored, because they would
    // spoil the box for all that follow.
    void growDevice(const PointD& p, double pad, bool inPath) {
        if (!std::isfinite(p.x) || !std::isfinite(p.y))
            return;
        const double x0 = p.x - pad, y0 = p.y - pad, x1 = p.x + pad + 1, y1 = p.y + pad + 1;
        bool& a = inPath ? pathAny : any;
        double& gl = inPath ? pl : l;
        double& gt = inPath ? pt : t;
        double& gr = inPath ? pr : r;
        double& gb = inPath ? pb : b;
        // The first point sets the box instead of widening it; otherwise the initial zeros would
        // pull the origin into the bounds.
        if (!a) {
            gl = x0, gt = y0, gr = x1, gb = y1;
            a = true;
            return;
        }
        gl = std::min(gl, x0);
        gt = std::min(gt, y0);
        gr = std::max(gr, x1);
        gb = std::max(gb, y1);
    }
    // Merges the path's box into the drawn box and forgets it. growDevice adds 1 to the far edges
    // again, so 1 is taken off first: a path box of 10 .. 21 is passed as the points 10 and 20 and
    // comes out as 10 .. 21.
    void takePath() {
        if (pathAny) {
            growDevice({pl, pt}, 0, false);
            growDevice({pr - 1, pb - 1}, 0, false);
        }
        pathAny = false;
    }

    // The header, the records and the end record.
    std::string finish(uint16_t handles);
};

// Builds the finished file and empties `out`, so it can serve a recording only once. The end
// record goes in first because it is part of both the byte count and the record count.
std::string MetafileDC::Impl::finish(uint16_t handles) {
    appendEmfEof(out);
    count();
    EmfHeader h;
    // The header's bounds include their right and bottom edges, so a picture without drawing has
    // -1 there, not 0.
    h.bounds = {0, 0, -1, -1};
    if (any) {
        auto c = [](double v) {
            return static_cast<int32_t>(std::clamp(std::floor(v), -2.0e9, 2.0e9));
        };
        // Turns the exclusive edges into inclusive ones: a single pixel at 10 is held as 10 .. 11
        // and written as 10 .. 10. Clamping to 2.0e9 keeps the conversion to 32 bits, and the
        // subtraction after it, in range.
        h.bounds = {c(l), c(t), c(r) - 1, c(b) - 1};
    }
    // The size of the reference device in millimetres: 1920 pixels at 96 per inch are 508 mm.
    const double mmX = ref.widthPx * 25.4 / ref.ppiX;
    const double mmY = ref.heightPx * 25.4 / ref.ppiY;
    if (frame) {
        h.frame = {frame->left, frame->top, frame->right, frame->bottom};
    } else if (any) {
        // Hundredths of a millimetre of the drawn pixels' outer edges.
        auto hx = [&](double px) {
            return static_cast<int32_t>(std::lround(px * 2540.0 / ref.ppiX));
        };
        auto hy = [&](double px) {
            return static_cast<int32_t>(std::lround(px * 2540.0 / ref.ppiY));
        };
        // The + 1 turns the inclusive edge back into the outer edge of the last pixel: bounds of 0
        // .. 95 at 96 pixels per inch give 96 * 2540 / 96 = 2540, which is 25.4 mm.
        h.frame = {hx(h.bounds.left), hy(h.bounds.top), hx(h.bounds.right + 1),
                   hy(h.bounds.bottom + 1)};
    }
    h.handles = handles;
    h.devicePxX = ref.widthPx;
    h.devicePxY = ref.heightPx;
    h.deviceMmX = static_cast<int32_t>(std::lround(mmX));
    h.deviceMmY = static_cast<int32_t>(std::lround(mmY));
    // The micrometre fields keep what whole millimetres lose: 1920 pixels at 100 per inch are
    // 487.68 mm, stored as 488 mm and as 487680 micrometres.
    h.deviceUmX = static_cast<int32_t>(std::lround(mmX * 1000.0));
    h.deviceUmY = static_cast<int32_t>(std::lround(mmY * 1000.0));
    std::string file;
    appendEmfHeader(file, h);
    // The header counts itself.
    h.records = records + 1;
    // The total size is known only once the header has been appended to `file`, so the size and
    // the record count are patched into the bytes afterwards.
    h.bytes = static_cast<uint32_t>(file.size() + out.size());
    patchU32(file, kEmfHeaderBytesOffset, h.bytes);
    patchU32(file, kEmfHeaderRecordsOffset, h.records);
    file += out;
    // Swapping with a temporary gives the buffer's memory back, which clear() need not do.
    std::string().swap(out);
    return file;
}

MetafileDC::MetafileDC() : MetafileDC(Reference{}) {}

MetafileDC::MetafileDC(const Reference& ref, const std::optional<TRect>& frame)
    : m_(std::make_unique<Impl>()) {
    m_->ref = ref;
    // Resolutions and sizes that are zero or negative get defaults. finish divides by the
    // resolution, and the device sizes in the header are worked out from these four values.
    if (m_->ref.ppiX <= 0)
        m_->ref.ppiX = 96;
    if (m_->ref.ppiY <= 0)
        m_->ref.ppiY = 96;
    if (m_->ref.widthPx <= 0)
        m_->ref.widthPx = 1920;
    if (m_->ref.heightPx <= 0)
        m_->ref.heightPx = 1440;
    m_->frame = frame;
    DeviceCaps caps;
    caps.logPixelsX = m_->ref.ppiX;
    caps.logPixelsY = m_->ref.ppiY;
    caps.horzRes = m_->ref.widthPx;
    caps.vertRes = m_->ref.heightPx;
    caps.technology = DT_METAFILE;
    setDeviceCaps(caps);
    // Must come after the reference device has been set, since the records are made from the state
    // this DC has by then.
    writeDefaults();
}

// A picture starts from the state of a new DC, whatever the state of the DC it is played on:
// the default objects and attributes are its first records.
void MetafileDC::writeDefaults() {
    // The stock pen and brush are selected by hand and noted in `cur`, together with the DC's own
    // values. A later selection of an equal pen or brush is then recognised and writes nothing.
    // The font goes through fontSelected, which writes a font object of its own.
    Impl& m = *m_;
    m.selectHandle(stockHandle(BLACK_PEN));
    m.cur.pen = stockHandle(BLACK_PEN);
    m.cur.penValue = pen();
    m.selectHandle(stockHandle(WHITE_BRUSH));
    m.cur.brush = stockHandle(WHITE_BRUSH);
    m.cur.brushValue = brush();
    fontSelected(currentFont(*this));
    // The values are read back from the DC, not repeated as constants, so the first records agree
    // with the state that later calls start from. The miter limit is a float and travels as its
    // bit pattern.
    const std::pair<uint32_t, uint32_t> attributes[] = {
        {EMR_SETTEXTCOLOR, static_cast<uint32_t>(textColor())},
        {EMR_SETBKCOLOR, static_cast<uint32_t>(bkColor())},
        {EMR_SETBKMODE, static_cast<uint32_t>(bkMode())},
        {EMR_SETTEXTALIGN, textAlign()},
        {EMR_SETROP2, static_cast<uint32_t>(rop2())},
        {EMR_SETPOLYFILLMODE, static_cast<uint32_t>(polyFillMode())},
        {EMR_SETSTRETCHBLTMODE, static_cast<uint32_t>(stretchBltMode())},
        {EMR_SETARCDIRECTION, static_cast<uint32_t>(arcDirection())},
        {EMR_SETMITERLIMIT, std::bit_cast<uint32_t>(miterLimit())},
    };
    for (const auto& [type, value] : attributes) {
        Rec rec(m.out, type);
        rec.u32(value);
        m.count();
    }
    Rec rec(m.out, EMR_SETBRUSHORGEX);
    rec.pt(brushOrg());
    m.count();
}

MetafileDC::~MetafileDC() = default;

// Ends the recording and answers the file's bytes; a second call answers an empty string. A path
// that was begun but never drawn still has its box merged, so it counts in the bounds. The
// header's handle count has 16 bits, hence the limit of 65535.
std::string MetafileDC::closeBytes() {
    if (closed_)
        return {};
    closed_ = true;
    m_->takePath();
    const auto handles = static_cast<uint16_t>(std::min<std::size_t>(m_->maxHandles, UINT16_MAX));
    return m_->finish(handles);
}

// Passes the bytes through the normal loader, so the header in the result is the one parsed from
// them. The picture is empty when the recording had been closed before or when the loader refuses
// the bytes.
Metafile MetafileDC::close() {
    Metafile mf;
    const std::string bytes = closeBytes();
    if (!bytes.empty() && !mf.loadFromBytes(bytes))
        mf.clear();
    return mf;
}

// The box drawn so far in device pixels. Its right and bottom are exclusive, unlike those finish
// writes: a single pixel at 10 gives 10 .. 11 here. The points of a path count only once it has
// been drawn or the recording closed. Without drawing, the result is an empty rectangle.
TRect MetafileDC::bounds() const {
    if (!m_->any)
        return {};
    auto c = [](double v) {
        return static_cast<int32_t>(std::clamp(std::floor(v), -2.0e9, 2.0e9));
    };
    return {c(m_->l), c(m_->t), c(m_->r), c(m_->b)};
}

// ---------------------------------------------------------------------------------------------
// Helpers of the recording calls

namespace {

// Half the pen's device width and a pixel, the reach of a stroke beyond its points.
double penPad(const DC& dc) {
    const Pen& p = dc.pen();
    if (p.isNull())
        return 0.0;
    if (!p.isGeometric())
        return 1.0;
    // The square root of the determinant is an average scale for maps that stretch the axes
    // differently: 2 across and 8 down give sqrt(16) = 4.
    const Affine m = dc.toDevice();
    const double s = std::sqrt(std::fabs(m.determinant()));
    // Miter joins can reach further than half the width.
    const double reach =
        (p.join() == PS_JOIN_MITER ? std::max(1.0, static_cast<double>(dc.miterLimit())) : 1.0);
    // A pen 10 wide at scale 1 gives 10 * 0.5 + 1 = 6 with round joins, and 10 * 0.5 * 10 + 1 = 51
    // with miter joins and a limit of 10. The padding may be too large, which only makes the
    // bounds wider. A scale that is not finite counts as 1.
    return p.width * (std::isfinite(s) ? s : 1.0) * 0.5 * reach + 1.0;
}

} // namespace

// Leaves the calling method with failValue once the recording is closed; it is a macro because a
// function could not return for its caller. Where it follows the call to the base, the base's
// state or path has still changed, and only the bounds and the record are left out. The do-while
// makes it one statement, so it can stand in an if without braces.
#define QV_LIVE(failValue)                                                                         \
    do {                                                                                           \
        if (closed_)                                                                               \
            return failValue;                                                                      \
    } while (false)

namespace {

// Both helpers map with the transform in force at the time of the call, so the bounds stay in
// device pixels even if the map changes later. `pad` is in device pixels and is added after
// mapping. `inPath` sends the points to the path's box, which counts only when the path is drawn.
struct Grow {
    // Grows the bounds by logical points mapped to the device.
    static void points(MetafileDC::Impl& m, const DC& dc, std::span<const TPoint> pts, double pad,
                       bool inPath) {
        const Affine a = dc.toDevice();
        for (const TPoint& p : pts)
            m.growDevice(a.apply(p.x, p.y), pad, inPath);
    }
    static void box(MetafileDC::Impl& m, const DC& dc, int32_t l, int32_t t, int32_t r, int32_t b,
                    double pad, bool inPath) {
        // All four corners are mapped, because under a rotation or shear any of them can become
        // the outermost one.
        const std::array<TPoint, 4> c{TPoint{l, t}, TPoint{r, t}, TPoint{l, b}, TPoint{r, b}};
        points(m, dc, c, pad, inPath);
    }
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Objects

namespace {

// Writes a brush object and answers its handle; null brushes (and patterns that cannot be
// written) are the stock null brush. A monochrome pattern paints in the text and background
// colours of its use: it is written with those colours as its palette, which every reader takes
// (the DC writes it again when they change while it is selected).
uint32_t createBrush(MetafileDC::Impl& m, const Brush& brush, int32_t text, int32_t back) {
    // The handle answered carries one hold, which the caller keeps in its selection or releases
    // after use. The stock null brush can be released as well, which has no effect.
    Dib dib;
    if (brush.isNull())
        return stockHandle(NULL_BRUSH);
    if (brush.style == BS_SOLID || brush.style == BS_HATCHED) {
        const uint32_t h = m.allocHandle();
        Rec rec(m.out, EMR_CREATEBRUSHINDIRECT);
        rec.u32(h);
        rec.u32(static_cast<uint32_t>(brush.style));
        rec.u32(static_cast<uint32_t>(brush.colour));
        rec.u32(static_cast<uint32_t>(brush.hatch));
        m.count();
        return h;
    }
    if (!brush.pattern)
        return stockHandle(NULL_BRUSH);
    bool written = false;
    if (brush.pattern->format() == PixelFormat::Mono1) {
        // The palette is changed on a copy, so the pattern held by the caller's brush keeps its
        // own. Entry 0 takes the text colour and entry 1 the background colour; RGBQuad lists blue
        // first.
        Bitmap coloured = *brush.pattern;
        coloured.palette() = {RGBQuad{getB(text), getG(text), getR(text), 0},
                              RGBQuad{getB(back), getG(back), getR(back), 0}};
        written = toDib(coloured, dib);
    } else {
        written = toDib(*brush.pattern, dib);
    }
    // Encoding and space are checked before a handle is taken, so a pattern that cannot be written
    // uses up no slot in the table.
    if (!written || !m.room(32 + uint64_t{dib.info.size()} + dib.bits.size()))
        return stockHandle(NULL_BRUSH);
    const uint32_t h = m.allocHandle();
    Rec rec(m.out, EMR_CREATEDIBPATTERNBRUSHPT);
    rec.u32(h);
    rec.u32(DIB_RGB_COLORS);
    // The bitmap info starts after 32 bytes: type and size, then handle, colour usage and two
    // pairs of offset and size. Offsets count from the start of the record, so an info of 48 bytes
    // puts the pixels at 80.
    rec.u32(32);
    rec.u32(static_cast<uint32_t>(dib.info.size()));
    rec.u32(static_cast<uint32_t>(32 + dib.info.size()));
    rec.u32(static_cast<uint32_t>(dib.bits.size()));
    rec.bytes(dib.info.data(), dib.info.size());
    rec.bytes(dib.bits.data(), dib.bits.size());
    m.count();
    return h;
}

} // namespace

// The base keeps the pen and answers the old one; the rest only decides which records are needed.
// A pen equal to the one last recorded needs none.
Pen MetafileDC::selectPen(const Pen& pen) {
    const Pen old = DC::selectPen(pen);
    if (closed_)
        return old;
    Impl& m = *m_;
    if (m.cur.penValue && *m.cur.penValue == pen)
        return old;
    uint32_t h = 0;
    if (pen.isNull()) {
        h = stockHandle(NULL_PEN);
    } else {
        h = m.allocHandle();
        // The simple pen record has room for style, width and colour alone. Geometric pens, pens
        // with a dash list of their own and styles with bits beyond the style mask need the
        // extended record.
        const bool ext = pen.isGeometric() || pen.baseStyle() == PS_USERSTYLE ||
                         (pen.style & ~PS_STYLE_MASK) != 0;
        if (ext) {
            Rec rec(m.out, EMR_EXTCREATEPEN);
            rec.u32(h);
            // The four zeros are the offsets and sizes of a pattern bitmap, which these pens do
            // not have; their brush is always solid.
            rec.u32(0); // no brush bitmap
            rec.u32(0);
            rec.u32(0);
            rec.u32(0);
            rec.u32(static_cast<uint32_t>(pen.style));
            rec.u32(static_cast<uint32_t>(pen.width));
            rec.u32(BS_SOLID);
            rec.u32(static_cast<uint32_t>(pen.colour));
            rec.u32(0); // hatch
            rec.u32(static_cast<uint32_t>(pen.userStyle.size()));
            for (uint32_t v : pen.userStyle)
                rec.u32(v);
        } else {
            Rec rec(m.out, EMR_CREATEPEN);
            rec.u32(h);
            rec.u32(static_cast<uint32_t>(pen.style));
            rec.i32(pen.width);
            rec.i32(0);
            rec.u32(static_cast<uint32_t>(pen.colour));
        }
        m.count();
    }
    // The order matters: the new pen is selected, then noted as current, and only then is the old
    // one released. The delete record thus follows the select record. If a saved state still holds
    // the old pen, its count stays above zero and no delete record is written.
    m.selectHandle(h);
    const uint32_t previous = std::exchange(m.cur.pen, h);
    m.cur.penValue = pen;
    m.release(previous);
    return old;
}

Brush MetafileDC::selectBrush(const Brush& brush) {
    const Brush old = DC::selectBrush(brush);
    if (closed_)
        return old;
    Impl& m = *m_;
    if (m.cur.brushValue && *m.cur.brushValue == brush)
        return old;
    // A monochrome pattern is written in the colours in force now; monoPatternColoursChanged
    // writes it again if they change while it is selected.
    const uint32_t h = createBrush(m, brush, textColor(), bkColor());
    m.selectHandle(h);
    const uint32_t previous = std::exchange(m.cur.brush, h);
    // Notes the brush that was asked for, even when createBrush answered the null brush for it.
    // Selecting the same brush again is then skipped.
    m.cur.brushValue = brush;
    m.release(previous);
    return old;
}

// Fonts are compared by their description, so two Font objects with an equal LogFont share one
// recorded object. A null font is ignored.
void MetafileDC::fontSelected(const std::shared_ptr<const Font>& font) {
    if (closed_ || !font)
        return;
    Impl& m = *m_;
    const LogFont& lf = font->logFont();
    if (m.cur.fontValue && *m.cur.fontValue == lf)
        return;
    const uint32_t h = m.allocHandle();
    {
        // The block ends the font record, and so fixes its size, before selectHandle starts the
        // next one.
        Rec rec(m.out, EMR_EXTCREATEFONTINDIRECTW);
        rec.u32(h);
        rec.i32(lf.height);
        rec.i32(lf.width);
        rec.i32(lf.escapement);
        rec.i32(lf.orientation);
        rec.i32(lf.weight);
        const uint8_t flags[8] = {static_cast<uint8_t>(lf.italic ? 1 : 0),
                                  static_cast<uint8_t>(lf.underline ? 1 : 0),
                                  static_cast<uint8_t>(lf.strikeOut ? 1 : 0),
                                  lf.charSet,
                                  lf.outPrecision,
                                  lf.clipPrecision,
                                  lf.quality,
                                  lf.pitchAndFamily};
        rec.bytes(flags, 8);
        std::u16string face = toUtf16(lf.faceName);
        // The face name fills a fixed field of 32 UTF-16 units. Cutting it to 31 leaves room for
        // at least one closing zero: "Arial" takes 5 units and 27 zero units, which are 54 bytes.
        if (face.size() > 31)
            face.resize(31);
        for (char16_t c : face)
            rec.u16(static_cast<uint16_t>(c));
        rec.zeros(2 * (32 - face.size()));
        m.count();
    }
    m.selectHandle(h);
    const uint32_t previous = std::exchange(m.cur.font, h);
    m.cur.fontValue = lf;
    m.release(previous);
}

// ---------------------------------------------------------------------------------------------
// Attributes

namespace {

// Writes a record with a single 32-bit value, 12 bytes in all; floats come in as their bit
// pattern.
void dwordRecord(MetafileDC::Impl& m, uint32_t type, uint32_t value) {
    Rec rec(m.out, type);
    rec.u32(value);
    m.count();
}

void pointRecord(MetafileDC::Impl& m, uint32_t type, TPoint p) {
    Rec rec(m.out, type);
    rec.pt(p);
    m.count();
}

} // namespace

// Records the colour the base holds after the call, which need not be the value passed in. The
// colour record comes before any new brush made from that colour.
int32_t MetafileDC::setTextColor(int32_t colour) {
    const int32_t old = DC::setTextColor(colour);
    if (!closed_) {
        dwordRecord(*m_, EMR_SETTEXTCOLOR, static_cast<uint32_t>(textColor()));
        monoPatternColoursChanged(old != textColor());
    }
    return old;
}

int32_t MetafileDC::setBkColor(int32_t colour) {
    const int32_t old = DC::setBkColor(colour);
    if (!closed_) {
        dwordRecord(*m_, EMR_SETBKCOLOR, static_cast<uint32_t>(bkColor()));
        monoPatternColoursChanged(old != bkColor());
    }
    return old;
}

// The brush itself has not changed, so selectBrush would take it for a repeat and write nothing.
// Clearing the noted value makes it write the pattern again in the new colours and release the
// handle made from the old ones. Other brushes do not depend on the two colours and are left
// alone.
void MetafileDC::monoPatternColoursChanged(bool changed) {
    const Brush b = brush();
    if (changed && b.pattern && b.pattern->format() == PixelFormat::Mono1) {
        m_->cur.brushValue.reset();
        MetafileDC::selectBrush(b);
    }
}

// The base answers 0 for a mode it refuses, and a refused mode must not reach the picture.
// setROP2, setPolyFillMode, setStretchBltMode and setArcDirection make the same test.
int MetafileDC::setBkMode(int mode) {
    const int old = DC::setBkMode(mode);
    if (old != 0 && !closed_)
        dwordRecord(*m_, EMR_SETBKMODE, static_cast<uint32_t>(mode));
    return old;
}

uint32_t MetafileDC::setTextAlign(uint32_t align) {
    const uint32_t old = DC::setTextAlign(align);
    if (!closed_)
        dwordRecord(*m_, EMR_SETTEXTALIGN, align);
    return old;
}

int MetafileDC::setROP2(int rop) {
    const int old = DC::setROP2(rop);
    if (old != 0 && !closed_)
        dwordRecord(*m_, EMR_SETROP2, static_cast<uint32_t>(rop));
    return old;
}

int MetafileDC::setPolyFillMode(int mode) {
    const int old = DC::setPolyFillMode(mode);
    if (old != 0 && !closed_)
        dwordRecord(*m_, EMR_SETPOLYFILLMODE, static_cast<uint32_t>(mode));
    return old;
}

int MetafileDC::setStretchBltMode(int mode) {
    const int old = DC::setStretchBltMode(mode);
    if (old != 0 && !closed_)
        dwordRecord(*m_, EMR_SETSTRETCHBLTMODE, static_cast<uint32_t>(mode));
    return old;
}

TPoint MetafileDC::setBrushOrg(int32_t x, int32_t y) {
    const TPoint old = DC::setBrushOrg(x, y);
    if (!closed_)
        pointRecord(*m_, EMR_SETBRUSHORGEX, {x, y});
    return old;
}

int MetafileDC::setArcDirection(int dir) {
    const int old = DC::setArcDirection(dir);
    if (old != 0 && !closed_)
        dwordRecord(*m_, EMR_SETARCDIRECTION, static_cast<uint32_t>(dir));
    return old;
}

bool MetafileDC::setMiterLimit(float limit, float* old) {
    if (!DC::setMiterLimit(limit, old))
        return false;
    if (!closed_)
        dwordRecord(*m_, EMR_SETMITERLIMIT, std::bit_cast<uint32_t>(limit));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Coordinates

bool MetafileDC::setWorldTransform(const XFORM& xf) {
    // A transform the base refuses is not recorded, so the map used for the bounds and the one in
    // the picture stay in step.
    if (!DC::setWorldTransform(xf))
        return false;
    if (!closed_) {
        Rec rec(m_->out, EMR_SETWORLDTRANSFORM);
        rec.xform(xf);
        m_->count();
    }
    return true;
}

// Records the change and its mode, not the resulting transform; playing it repeats the same
// multiplication on the player's side.
bool MetafileDC::modifyWorldTransform(const XFORM& xf, int mode) {
    if (!DC::modifyWorldTransform(xf, mode))
        return false;
    if (!closed_) {
        Rec rec(m_->out, EMR_MODIFYWORLDTRANSFORM);
        rec.xform(xf);
        rec.u32(static_cast<uint32_t>(mode));
        m_->count();
    }
    return true;
}

TPoint MetafileDC::setWindowOrg(int32_t x, int32_t y) {
    const TPoint old = DC::setWindowOrg(x, y);
    if (!closed_)
        pointRecord(*m_, EMR_SETWINDOWORGEX, windowOrg());
    return old;
}

TPoint MetafileDC::setViewportOrg(int32_t x, int32_t y) {
    const TPoint old = DC::setViewportOrg(x, y);
    if (!closed_)
        pointRecord(*m_, EMR_SETVIEWPORTORGEX, viewportOrg());
    return old;
}

// Written as an absolute origin, read after the base has moved it: from (10, 5), an offset of (3,
// -1) is recorded as setting (13, 4). offsetViewportOrg does the same.
TPoint MetafileDC::offsetWindowOrg(int32_t dx, int32_t dy) {
    const TPoint old = DC::offsetWindowOrg(dx, dy);
    if (!closed_)
        pointRecord(*m_, EMR_SETWINDOWORGEX, windowOrg());
    return old;
}

TPoint MetafileDC::offsetViewportOrg(int32_t dx, int32_t dy) {
    const TPoint old = DC::offsetViewportOrg(dx, dy);
    if (!closed_)
        pointRecord(*m_, EMR_SETVIEWPORTORGEX, viewportOrg());
    return old;
}

// ---------------------------------------------------------------------------------------------
// Clipping

namespace {

// RGNDATA: the 32-byte header and the rectangles.
void writeRegion(Rec& rec, const std::vector<TRect>& rects, const TRect& box) {
    // The header is its own size, the kind, the number of rectangles, their size in bytes and the
    // bounding box: 16 + 16 = 32 bytes. Three rectangles add 48 bytes, which makes 80.
    rec.u32(32);
    rec.u32(1); // RDH_RECTANGLES
    rec.u32(static_cast<uint32_t>(rects.size()));
    rec.u32(static_cast<uint32_t>(rects.size() * 16));
    rec.rect(box);
    for (const TRect& r : rects)
        rec.rect(r);
}

// Must agree with what writeRegion appends, because records state this size before the data.
uint32_t regionSize(const std::vector<TRect>& rects) {
    return static_cast<uint32_t>(32 + rects.size() * 16);
}

} // namespace

int MetafileDC::selectClipRgn(const Region* rgn) {
    return MetafileDC::extSelectClipRgn(rgn, RGN_COPY);
}

// A null region is written as size 0 with the mode and no region data. That differs from an empty
// region, which still has its 32-byte header. Regions the base refuses are not recorded.
int MetafileDC::extSelectClipRgn(const Region* rgn, int mode) {
    const int res = DC::extSelectClipRgn(rgn, mode);
    if (res == RGN_ERROR || closed_)
        return res;
    Rec rec(m_->out, EMR_EXTSELECTCLIPRGN);
    if (!rgn) {
        rec.u32(0);
        rec.u32(static_cast<uint32_t>(mode));
    } else {
        const std::vector<TRect> rects = rgn->rects();
        rec.u32(regionSize(rects));
        rec.u32(static_cast<uint32_t>(mode));
        writeRegion(rec, rects, rgn->bounds());
    }
    m_->count();
    return res;
}

// The rectangle is recorded as passed in, before any mapping. Clip calls leave the drawn bounds
// alone, since they paint nothing.
int MetafileDC::intersectClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int res = DC::intersectClipRect(left, top, right, bottom);
    if (res != RGN_ERROR && !closed_) {
        Rec rec(m_->out, EMR_INTERSECTCLIPRECT);
        rec.rect({left, top, right, bottom});
        m_->count();
    }
    return res;
}

int MetafileDC::excludeClipRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int res = DC::excludeClipRect(left, top, right, bottom);
    if (res != RGN_ERROR && !closed_) {
        Rec rec(m_->out, EMR_EXCLUDECLIPRECT);
        rec.rect({left, top, right, bottom});
        m_->count();
    }
    return res;
}

int MetafileDC::offsetClipRgn(int32_t dx, int32_t dy) {
    const int res = DC::offsetClipRgn(dx, dy);
    if (res != RGN_ERROR && !closed_)
        pointRecord(*m_, EMR_OFFSETCLIPRGN, {dx, dy});
    return res;
}

// ---------------------------------------------------------------------------------------------
// Lines and shapes

namespace {

// Poly records: bounds, count and points, in the 16-bit form when the points fit.
void polyRecord(MetafileDC::Impl& m, uint32_t type32, uint32_t type16, const TRect& box,
                std::span<const TPoint> pts) {
    // One width is chosen for the whole record. A run of 100 points takes 28 + 400 = 428 bytes in
    // the short form and 28 + 800 = 828 in the long one.
    const bool small = fits16(pts);
    Rec rec(m.out, small ? type16 : type32);
    rec.rect(box);
    rec.u32(static_cast<uint32_t>(pts.size()));
    for (const TPoint& p : pts) {
        if (small) {
            rec.i16(p.x);
            rec.i16(p.y);
        } else {
            rec.pt(p);
        }
    }
    m.count();
}

void polyPolyRecord(MetafileDC::Impl& m, uint32_t type32, uint32_t type16, const TRect& box,
                    std::span<const TPoint> pts, std::span<const int32_t> counts) {
    // The count of each run comes before the points, and the points of all runs follow without
    // gaps. Runs of 3 and 4 points take 32 + 8 + 28 = 68 bytes in the short form. The counts are
    // not checked here; callers let the base accept them first.
    const bool small = fits16(pts);
    Rec rec(m.out, small ? type16 : type32);
    rec.rect(box);
    rec.u32(static_cast<uint32_t>(counts.size()));
    rec.u32(static_cast<uint32_t>(pts.size()));
    for (int32_t c : counts)
        rec.u32(static_cast<uint32_t>(c));
    for (const TPoint& p : pts) {
        if (small) {
            rec.i16(p.x);
            rec.i16(p.y);
        } else {
            rec.pt(p);
        }
    }
    m.count();
}

// The device box of logical points (inclusive edges), for the records that carry one.
TRect deviceBox(const DC& dc, std::span<const TPoint> pts) {
    // A box without points is written as right and bottom -1, the empty form for inclusive edges.
    if (pts.empty())
        return {0, 0, -1, -1};
    const Affine a = dc.toDevice();
    double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
    for (const TPoint& p : pts) {
        const PointD d = a.apply(p.x, p.y);
        l = std::min(l, d.x);
        t = std::min(t, d.y);
        r = std::max(r, d.x);
        b = std::max(b, d.y);
    }
    // Rounds to the nearest pixel, while the drawn bounds use floor, so a record's box can differ
    // from them by a pixel. Clamping keeps far-off points within 32 bits.
    auto c = [](double v) {
        return static_cast<int32_t>(std::clamp(std::round(v), -2.0e9, 2.0e9));
    };
    return {c(l), c(t), c(r), c(b)};
}

void boxRecord(MetafileDC::Impl& m, uint32_t type, const TRect& box) {
    Rec rec(m.out, type);
    rec.rect(box);
    m.count();
}

// Arcs, pies and chords share this layout: the ellipse's box, then the two points that fix where
// the curve starts and ends.
void arcRecord(MetafileDC::Impl& m, uint32_t type, const TRect& box, TPoint s, TPoint e) {
    Rec rec(m.out, type);
    rec.rect(box);
    rec.pt(s);
    rec.pt(e);
    m.count();
}

} // namespace

namespace {

// The box a shape record carries. Players draw a picture mapped by whole pixels without a world
// transform in the compatible mode, which leaves out the box's right and bottom edges; a shape
// drawn here in the advanced mode without a world transform keeps them, so its box is written
// one unit larger (after putting its corners in order, as both modes do first).
TRect shapeBox(const DC& dc, int32_t l, int32_t t, int32_t r, int32_t b) {
    if (dc.graphicsMode() != GM_ADVANCED || !(dc.worldTransform() == XFORM{}))
        return {l, t, r, b};
    // In the advanced mode without a world transform, {10, 10, 20, 20} is written as {10, 10, 21,
    // 21}, and so is {20, 20, 10, 10}. Without sorting first, the added unit would shrink a
    // reversed box instead of enlarging it.
    const TRect n = normalised({l, t, r, b});
    // An edge already at INT32_MAX stays there, since adding 1 would overflow.
    auto grow = [](int32_t v) { return v < INT32_MAX ? v + 1 : v; };
    return {n.left, n.top, grow(n.right), grow(n.bottom)};
}

} // namespace

bool MetafileDC::moveTo(int32_t x, int32_t y, TPoint* old) {
    if (!DC::moveTo(x, y, old))
        return false;
    if (!closed_)
        pointRecord(*m_, EMR_MOVETOEX, {x, y});
    return true;
}

bool MetafileDC::lineTo(int32_t x, int32_t y) {
    // Read before the base draws, which moves the current position to the line's end. The start is
    // not part of the record, but the bounds need it.
    const TPoint from = currentPosition();
    const bool inPath = openPath() != nullptr;
    if (!DC::lineTo(x, y))
        return false;
    QV_LIVE(false);
    const std::array<TPoint, 2> pts{from, TPoint{x, y}};
    Grow::points(*m_, *this, pts, penPad(*this), inPath);
    pointRecord(*m_, EMR_LINETO, {x, y});
    return true;
}

bool MetafileDC::recordPolyRun(std::span<const TPoint> pts, bool fromCurrent, uint32_t type32,
                               uint32_t type16, const std::function<bool()>& draw) {
    // Space is checked before the base draws, so a run that would not fit changes neither the path
    // nor the current position. The estimate takes 8 bytes a point, the size of the 32-bit form,
    // and 40 bytes for the head, which really takes 28.
    if (!m_->room(40 + static_cast<uint64_t>(pts.size() * 8)))
        return false;
    // Taken before draw() runs, because a run that starts at the current position also moves it.
    const TPoint from = currentPosition();
    const bool inPath = openPath() != nullptr;
    if (!draw())
        return false;
    QV_LIVE(false);
    // A bezier stays within the hull of its control points, so the points bound every run.
    Grow::points(*m_, *this, pts, penPad(*this), inPath);
    // The runs that continue from the current position draw a piece that starts there, so that
    // point joins the bounds. The record's own box covers only the points it lists.
    if (fromCurrent)
        Grow::points(*m_, *this, std::span<const TPoint>(&from, 1), penPad(*this), inPath);
    polyRecord(*m_, type32, type16, deviceBox(*this, pts), pts);
    return true;
}

bool MetafileDC::polyline(std::span<const TPoint> pts) {
    return recordPolyRun(pts, false, EMR_POLYLINE, EMR_POLYLINE16,
                         [&] { return DC::polyline(pts); });
}

bool MetafileDC::polylineTo(std::span<const TPoint> pts) {
    return recordPolyRun(pts, true, EMR_POLYLINETO, EMR_POLYLINETO16,
                         [&] { return DC::polylineTo(pts); });
}

bool MetafileDC::polyPolyline(std::span<const TPoint> pts, std::span<const int32_t> counts) {
    // The counts add 4 bytes for each run to the estimate for the points.
    if (!m_->room(40 + static_cast<uint64_t>(pts.size() * 8 + counts.size() * 4)))
        return false;
    const bool inPath = openPath() != nullptr;
    if (!DC::polyPolyline(pts, counts))
        return false;
    QV_LIVE(false);
    Grow::points(*m_, *this, pts, penPad(*this), inPath);
    polyPolyRecord(*m_, EMR_POLYPOLYLINE, EMR_POLYPOLYLINE16, deviceBox(*this, pts), pts, counts);
    return true;
}

bool MetafileDC::polyBezier(std::span<const TPoint> pts) {
    return recordPolyRun(pts, false, EMR_POLYBEZIER, EMR_POLYBEZIER16,
                         [&] { return DC::polyBezier(pts); });
}

bool MetafileDC::polyBezierTo(std::span<const TPoint> pts) {
    return recordPolyRun(pts, true, EMR_POLYBEZIERTO, EMR_POLYBEZIERTO16,
                         [&] { return DC::polyBezierTo(pts); });
}

bool MetafileDC::arc(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                     int32_t yStart, int32_t xEnd, int32_t yEnd) {
    const bool inPath = openPath() != nullptr;
    if (!DC::arc(left, top, right, bottom, xStart, yStart, xEnd, yEnd))
        return false;
    QV_LIVE(false);
    // The box of the full ellipse is used even if the arc covers only part of it. The bounds can
    // therefore be larger than the drawing, but no part of the curve falls outside. Pies and
    // chords do likewise, as their straight edges stay inside the same box.
    Grow::box(*m_, *this, left, top, right, bottom, penPad(*this), inPath);
    arcRecord(*m_, EMR_ARC, shapeBox(*this, left, top, right, bottom), {xStart, yStart},
              {xEnd, yEnd});
    return true;
}

bool MetafileDC::arcTo(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                       int32_t yStart, int32_t xEnd, int32_t yEnd) {
    const TPoint from = currentPosition();
    const bool inPath = openPath() != nullptr;
    if (!DC::arcTo(left, top, right, bottom, xStart, yStart, xEnd, yEnd))
        return false;
    QV_LIVE(false);
    Grow::box(*m_, *this, left, top, right, bottom, penPad(*this), inPath);
    // arcTo first draws a line from the current position to the start of the arc, so that point
    // counts too.
    Grow::points(*m_, *this, std::span<const TPoint>(&from, 1), penPad(*this), inPath);
    arcRecord(*m_, EMR_ARCTO, shapeBox(*this, left, top, right, bottom), {xStart, yStart},
              {xEnd, yEnd});
    return true;
}

bool MetafileDC::angleArc(int32_t x, int32_t y, uint32_t radius, float startAngle,
                          float sweepAngle) {
    const TPoint from = currentPosition();
    const bool inPath = openPath() != nullptr;
    if (!DC::angleArc(x, y, radius, startAngle, sweepAngle))
        return false;
    QV_LIVE(false);
    // The radius is unsigned and may exceed the signed range; for the bounds it is limited to
    // 1073741823. The record below carries it unchanged.
    const auto r = static_cast<int32_t>(std::min<uint32_t>(radius, INT32_MAX / 2));
    Grow::box(*m_, *this, x - r, y - r, x + r, y + r, penPad(*this), inPath);
    // A line joins the current position to the start of the arc, and it can begin outside the
    // circle's box.
    Grow::points(*m_, *this, std::span<const TPoint>(&from, 1), penPad(*this), inPath);
    Rec rec(m_->out, EMR_ANGLEARC);
    rec.pt({x, y});
    rec.u32(radius);
    rec.f32(startAngle);
    rec.f32(sweepAngle);
    m_->count();
    return true;
}

bool MetafileDC::polygon(std::span<const TPoint> pts) {
    // Asked before the base is called, so a polygon that does not fit is refused with nothing
    // drawn.
    if (!m_->room(40 + static_cast<uint64_t>(pts.size() * 8)))
        return false;
    const bool inPath = openPath() != nullptr;
    if (!DC::polygon(pts))
        return false;
    QV_LIVE(false);
    Grow::points(*m_, *this, pts, penPad(*this), inPath);
    polyRecord(*m_, EMR_POLYGON, EMR_POLYGON16, deviceBox(*this, pts), pts);
    return true;
}

bool MetafileDC::polyPolygon(std::span<const TPoint> pts, std::span<const int32_t> counts) {
    if (!m_->room(40 + static_cast<uint64_t>(pts.size() * 8 + counts.size() * 4)))
        return false;
    const bool inPath = openPath() != nullptr;
    if (!DC::polyPolygon(pts, counts))
        return false;
    QV_LIVE(false);
    Grow::points(*m_, *this, pts, penPad(*this), inPath);
    polyPolyRecord(*m_, EMR_POLYPOLYGON, EMR_POLYPOLYGON16, deviceBox(*this, pts), pts, counts);
    return true;
}

bool MetafileDC::rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const bool inPath = openPath() != nullptr;
    if (!DC::rectangle(left, top, right, bottom))
        return false;
    QV_LIVE(false);
    // The bounds grow by the rectangle as passed in, while the record takes the box from shapeBox,
    // which may be one unit larger. The other closed shapes follow the same pattern.
    Grow::box(*m_, *this, left, top, right, bottom, penPad(*this), inPath);
    boxRecord(*m_, EMR_RECTANGLE, shapeBox(*this, left, top, right, bottom));
    return true;
}

bool MetafileDC::ellipse(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const bool inPath = openPath() != nullptr;
    if (!DC::ellipse(left, top, right, bottom))
        return false;
    QV_LIVE(false);
    Grow::box(*m_, *this, left, top, right, bottom, penPad(*this), inPath);
    boxRecord(*m_, EMR_ELLIPSE, shapeBox(*this, left, top, right, bottom));
    return true;
}

bool MetafileDC::roundRect(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                           int32_t height) {
    const bool inPath = openPath() != nullptr;
    if (!DC::roundRect(left, top, right, bottom, width, height))
        return false;
    QV_LIVE(false);
    Grow::box(*m_, *this, left, top, right, bottom, penPad(*this), inPath);
    Rec rec(m_->out, EMR_ROUNDRECT);
    rec.rect(shapeBox(*this, left, top, right, bottom));
    rec.i32(width);
    rec.i32(height);
    m_->count();
    return true;
}

bool MetafileDC::pie(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                     int32_t yStart, int32_t xEnd, int32_t yEnd) {
    const bool inPath = openPath() != nullptr;
    if (!DC::pie(left, top, right, bottom, xStart, yStart, xEnd, yEnd))
        return false;
    QV_LIVE(false);
    Grow::box(*m_, *this, left, top, right, bottom, penPad(*this), inPath);
    arcRecord(*m_, EMR_PIE, shapeBox(*this, left, top, right, bottom), {xStart, yStart},
              {xEnd, yEnd});
    return true;
}

bool MetafileDC::chord(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xStart,
                       int32_t yStart, int32_t xEnd, int32_t yEnd) {
    const bool inPath = openPath() != nullptr;
    if (!DC::chord(left, top, right, bottom, xStart, yStart, xEnd, yEnd))
        return false;
    QV_LIVE(false);
    Grow::box(*m_, *this, left, top, right, bottom, penPad(*this), inPath);
    arcRecord(*m_, EMR_CHORD, shapeBox(*this, left, top, right, bottom), {xStart, yStart},
              {xEnd, yEnd});
    return true;
}

// ---------------------------------------------------------------------------------------------
// Rectangles and regions with a brush of their own

namespace {

// FILLRGN, FRAMERGN, INVERTRGN and PAINTRGN with a logical region.
bool regionRecord(MetafileDC::Impl& m, const DC& dc, uint32_t type, const Region& rgn,
                  const Brush* brush, TPoint stroke) {
    const std::vector<TRect> rects = rgn.rects();
    // The 128 bytes are an allowance for the head, which takes at most 40. Space is checked before
    // a brush is created, so a refusal leaves no records behind.
    if (!m.room(128 + uint64_t{regionSize(rects)}))
        return false;
    // The brush is created for this one record and never selected, so the current selection and
    // its noted value stay valid. A fill with a solid brush thus becomes three records: create,
    // fill and delete.
    const uint32_t h = brush ? createBrush(m, *brush, dc.textColor(), dc.bkColor()) : 0;
    const TRect box = rgn.bounds();
    Grow::box(m, dc, box.left, box.top, box.right, box.bottom, 0.0, false);
    {
        // The block closes the region record before release writes the delete record. A brush must
        // exist until the record that names it has ended.
        Rec rec(m.out, type);
        const std::array<TPoint, 2> c{TPoint{box.left, box.top}, TPoint{box.right, box.bottom}};
        rec.rect(deviceBox(dc, c));
        rec.u32(regionSize(rects));
        if (brush)
            rec.u32(h);
        if (type == EMR_FRAMERGN)
            rec.pt(stroke);
        writeRegion(rec, rects, box);
        m.count();
    }
    if (brush)
        m.release(h);
    return true;
}

} // namespace

bool MetafileDC::fillRect(const TRect& r, const Brush& brush) {
    QV_LIVE(false);
    if (!DC::fillRect(r, brush))
        return false;
    // Rectangle calls have no record of their own here and are written as regions of one
    // rectangle, its corners put in order first.
    return regionRecord(*m_, *this, EMR_FILLRGN, Region(normalised(r)), &brush, {});
}

bool MetafileDC::frameRect(const TRect& r, const Brush& brush) {
    QV_LIVE(false);
    if (!DC::frameRect(r, brush))
        return false;
    // The frame is drawn as strips one unit wide and one unit high.
    return regionRecord(*m_, *this, EMR_FRAMERGN, Region(r), &brush, {1, 1});
}

bool MetafileDC::invertRect(const TRect& r) {
    QV_LIVE(false);
    if (!DC::invertRect(r))
        return false;
    return regionRecord(*m_, *this, EMR_INVERTRGN, Region(normalised(r)), nullptr, {});
}

bool MetafileDC::fillRgn(const Region& rgn, const Brush& brush) {
    QV_LIVE(false);
    if (!DC::fillRgn(rgn, brush))
        return false;
    return regionRecord(*m_, *this, EMR_FILLRGN, rgn, &brush, {});
}

bool MetafileDC::frameRgn(const Region& rgn, const Brush& brush, int32_t width, int32_t height) {
    QV_LIVE(false);
    // The sizes are checked here, without a call to the base: a frame without width or height is
    // refused.
    if (width <= 0 || height <= 0)
        return false;
    return regionRecord(*m_, *this, EMR_FRAMERGN, rgn, &brush, {width, height});
}

bool MetafileDC::invertRgn(const Region& rgn) {
    QV_LIVE(false);
    if (!DC::invertRgn(rgn))
        return false;
    return regionRecord(*m_, *this, EMR_INVERTRGN, rgn, nullptr, {});
}

bool MetafileDC::paintRgn(const Region& rgn) {
    QV_LIVE(false);
    if (!DC::paintRgn(rgn))
        return false;
    // Painting uses the brush selected at that point of the picture, so the record names none.
    // Inverting needs no brush either.
    return regionRecord(*m_, *this, EMR_PAINTRGN, rgn, nullptr, {});
}

// ---------------------------------------------------------------------------------------------
// Pixels and flood fills

int32_t MetafileDC::setPixel(int32_t x, int32_t y, int32_t colour) {
    // Answers the colour itself with its top byte removed: 0x01FF8040 gives 0xFF8040. The result
    // therefore never equals CLR_INVALID while recording, and setPixelV relies on that to tell a
    // closed recording apart.
    QV_LIVE(CLR_INVALID);
    const std::array<TPoint, 1> p{TPoint{x, y}};
    Grow::points(*m_, *this, p, 0.0, false);
    Rec rec(m_->out, EMR_SETPIXELV);
    rec.pt({x, y});
    rec.u32(static_cast<uint32_t>(colour & 0xFFFFFF));
    m_->count();
    return colour & 0xFFFFFF;
}

bool MetafileDC::setPixelV(int32_t x, int32_t y, int32_t colour) {
    return setPixel(x, y, colour) != CLR_INVALID;
}

bool MetafileDC::floodFill(int32_t x, int32_t y, int32_t colour) {
    return extFloodFill(x, y, colour, FLOODFILLBORDER);
}

bool MetafileDC::extFloodFill(int32_t x, int32_t y, int32_t colour, int type) {
    QV_LIVE(false);
    if (type != FLOODFILLBORDER && type != FLOODFILLSURFACE)
        return false;
    // A fill can reach anywhere the clip lets it.
    TRect clipBox;
    // The right and bottom edges of the clip box are exclusive, and growDevice adds 1 again, so 1
    // is taken off here. With an empty clip the bounds stay as they are, but the record is still
    // written.
    if (getClipBox(clipBox) != NULLREGION)
        Grow::box(*m_, *this, clipBox.left, clipBox.top, clipBox.right - 1, clipBox.bottom - 1, 0.0,
                  false);
    Rec rec(m_->out, EMR_EXTFLOODFILL);
    rec.pt({x, y});
    rec.u32(static_cast<uint32_t>(colour & 0xFFFFFF));
    rec.u32(static_cast<uint32_t>(type));
    m_->count();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Paths

namespace {

// A record without data: type and size alone, 8 bytes.
void emptyRecord(MetafileDC::Impl& m, uint32_t type) {
    Rec rec(m.out, type);
    m.count();
}

} // namespace

bool MetafileDC::beginPath() {
    if (!DC::beginPath())
        return false;
    QV_LIVE(false);
    // A new path starts with an empty box, so points of an earlier path that was never drawn do
    // not count.
    m_->pathAny = false;
    emptyRecord(*m_, EMR_BEGINPATH);
    return true;
}

bool MetafileDC::endPath() {
    if (!DC::endPath())
        return false;
    QV_LIVE(false);
    // The path's box is kept here: a stroke or fill after this still needs it.
    emptyRecord(*m_, EMR_ENDPATH);
    return true;
}

bool MetafileDC::abortPath() {
    if (!DC::abortPath())
        return false;
    QV_LIVE(false);
    // An aborted path paints nothing, so its box is dropped without being merged.
    m_->pathAny = false;
    emptyRecord(*m_, EMR_ABORTPATH);
    return true;
}

bool MetafileDC::closeFigure() {
    if (!DC::closeFigure())
        return false;
    QV_LIVE(false);
    // The closing line joins two points that are already in the path's box, so the box need not
    // grow.
    emptyRecord(*m_, EMR_CLOSEFIGURE);
    return true;
}

bool MetafileDC::flattenPath() {
    if (!DC::flattenPath())
        return false;
    QV_LIVE(false);
    emptyRecord(*m_, EMR_FLATTENPATH);
    return true;
}

bool MetafileDC::widenPath() {
    const double pad = penPad(*this);
    if (!DC::widenPath())
        return false;
    QV_LIVE(false);
    // Widening replaces the path by the outline of its stroke, which reaches beyond the points by
    // the pen's padding. An empty path has no box to enlarge.
    if (m_->pathAny) {
        m_->pl -= pad;
        m_->pt -= pad;
        m_->pr += pad;
        m_->pb += pad;
    }
    emptyRecord(*m_, EMR_WIDENPATH);
    return true;
}

namespace {

// Writes a record that draws the path and moves the path's box into the drawn bounds. The box must
// be computed first, because takePath clears it. A path box of 10 .. 21 with a padding of 1 is
// written as 9 .. 22, and the drawn bounds grow by the same range. An empty path gets the empty
// box and leaves the bounds alone.
void pathDrawRecord(MetafileDC::Impl& m, uint32_t type, double pad) {
    TRect box{0, 0, -1, -1};
    if (m.pathAny) {
        box = {static_cast<int32_t>(std::clamp(std::floor(m.pl - pad), -2.0e9, 2.0e9)),
               static_cast<int32_t>(std::clamp(std::floor(m.pt - pad), -2.0e9, 2.0e9)),
               static_cast<int32_t>(std::clamp(std::ceil(m.pr + pad), -2.0e9, 2.0e9)),
               static_cast<int32_t>(std::clamp(std::ceil(m.pb + pad), -2.0e9, 2.0e9))};
        m.pl -= pad;
        m.pt -= pad;
        m.pr += pad;
        m.pb += pad;
    }
    m.takePath();
    Rec rec(m.out, type);
    rec.rect(box);
    m.count();
}

} // namespace

bool MetafileDC::strokePath() {
    // The padding is worked out before the base uses up the path.
    const double pad = penPad(*this);
    if (!DC::strokePath())
        return false;
    QV_LIVE(false);
    pathDrawRecord(*m_, EMR_STROKEPATH, pad);
    return true;
}

bool MetafileDC::fillPath() {
    if (!DC::fillPath())
        return false;
    QV_LIVE(false);
    // A fill stays inside the outline, so no pen padding is added.
    pathDrawRecord(*m_, EMR_FILLPATH, 0.0);
    return true;
}

bool MetafileDC::strokeAndFillPath() {
    const double pad = penPad(*this);
    if (!DC::strokeAndFillPath())
        return false;
    QV_LIVE(false);
    pathDrawRecord(*m_, EMR_STROKEANDFILLPATH, pad);
    return true;
}

bool MetafileDC::selectClipPath(int mode) {
    if (!DC::selectClipPath(mode))
        return false;
    QV_LIVE(false);
    // Clipping paints nothing, so the path's box is dropped instead of joining the bounds.
    m_->pathAny = false;
    dwordRecord(*m_, EMR_SELECTCLIPPATH, static_cast<uint32_t>(mode));
    return true;
}

// ---------------------------------------------------------------------------------------------
// Saved states

int MetafileDC::saveDC() {
    const int depth = DC::saveDC();
    if (closed_)
        return depth;
    Impl& m = *m_;
    // The saved copy counts as a second holder of the three handles. Without that, selecting
    // another pen after the save would delete the one a later restore must bring back.
    m.saved.push_back(m.cur);
    m.hold(m.cur.pen);
    m.hold(m.cur.brush);
    m.hold(m.cur.font);
    emptyRecord(m, EMR_SAVEDC);
    return depth;
}

bool MetafileDC::restoreDC(int level) {
    Impl& m = *m_;
    const auto depth = static_cast<int>(m.saved.size());
    // Turns the level into a position in `saved`, counted from 1. A positive level is that
    // position already; a negative one counts back from the newest. With three saved states, -1
    // gives 3 and -3 gives 1. A target of 1 is then recorded as -3, whichever form the caller
    // used.
    const int target = level > 0 ? level : depth + level + 1;
    if (!DC::restoreDC(level))
        return false;
    if (closed_ || target < 1 || target > depth)
        return true;
    // Relative form: how many saves back.
    dwordRecord(m, EMR_RESTOREDC, static_cast<uint32_t>(-(depth - target + 1)));
    // The selection being left is kept aside until the restore record is written and the old state
    // is current again. Its handles can then be deleted without touching a selected object.
    Impl::Selection dropped = m.cur;
    m.cur = m.saved[static_cast<std::size_t>(target - 1)];
    // The states saved after the target are discarded with it. With three states and a target of
    // 2, entry 1 becomes current, entry 2 is released and one entry remains.
    std::vector<Impl::Selection> popped(m.saved.begin() + target, m.saved.end());
    m.saved.resize(static_cast<std::size_t>(target - 1));
    // The restored selection's holds pass to the current state; the rest are let go.
    m.release(dropped.pen);
    m.release(dropped.brush);
    m.release(dropped.font);
    for (const Impl::Selection& s : popped) {
        m.release(s.pen);
        m.release(s.brush);
        m.release(s.font);
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Transfers

namespace {

// Nothing means that the source lies wholly outside its bitmap: callers then answer true without
// writing a record. Failed makes them answer false.
enum class Cut { Failed, Nothing, Done };

// The source rectangle of a transfer cut out of the source DC's bitmap: it must be a bitmap
// DC mapped by whole pixels. A mirrored source (negative size) is cut the right way round and
// the mirroring moved to the destination (dx, dy, dw, dh: the destination rectangle then runs
// back from its far edge). Where the source reaches outside its bitmap, a DC leaves the targets
// of those pixels alone: a copy pixel for pixel (destination mapped by whole pixels, equal
// sizes) is cut to the bitmap on both sides; a stretch keeps its sizes, the outside recorded
// black, and is refused when that would make the cut far larger than the bitmap. Monochrome
// cuts carry the destination's text and background colours, which is how they paint.
Cut cutSource(const DC& dst, const DC* src, int32_t xs, int32_t ys, int32_t& ws, int32_t& hs,
              int32_t& dx, int32_t& dy, int32_t& dw, int32_t& dh, Bitmap& out) {
    if (!src || !src->bitmap() || src->bitmap()->empty() || ws == 0 || hs == 0)
        return Cut::Failed;
    // Only a shift by whole pixels lets source coordinates be turned into bitmap positions by
    // adding. The limit of 1e9 keeps the conversion to integers in range.
    const Affine a = src->toDevice();
    if (!a.isTranslation() || a.dx != std::nearbyint(a.dx) || a.dy != std::nearbyint(a.dy) ||
        std::fabs(a.dx) > 1e9 || std::fabs(a.dy) > 1e9)
        return Cut::Failed;
    int64_t x0 = xs + static_cast<int64_t>(a.dx);
    int64_t y0 = ys + static_cast<int64_t>(a.dy);
    // A negative extent covers x + w + 1 .. x; turning an extent round keeps the pixels it
    // covers.
    auto turn = [](int32_t& at, int32_t& extent) {
        // A run from 10 with extent 5 covers 10 .. 14 and becomes 14 with extent -5, which covers
        // the same pixels backwards. Applied again, it gives 10 and 5.
        at += extent > 0 ? extent - 1 : extent + 1;
        extent = -extent;
    };
    if (ws < 0) {
        // With x0 = 9 and ws = -4 the source covers 6 .. 9, so it starts at 9 - 4 + 1 = 6 and is 4
        // wide.
        x0 += ws + 1;
        ws = -ws;
        turn(dx, dw);
    }
    if (hs < 0) {
        y0 += hs + 1;
        hs = -hs;
        turn(dy, dh);
    }
    const Bitmap& bm = *src->bitmap();
    const Affine d = dst.toDevice();
    const bool oneToOne = d.isTranslation() && d.dx == std::nearbyint(d.dx) &&
                          d.dy == std::nearbyint(d.dy) && std::abs(int64_t{dw}) == ws &&
                          std::abs(int64_t{dh}) == hs;
    if (oneToOne) {
        // Source pixel at + i lands on the destination's first pixel plus or minus i.
        auto clip = [](int64_t& at, int32_t& size, int32_t& to, int32_t& toSize, int64_t limit) {
            // lo and hi are the pixels that stick out before and after the bitmap. With at = -3,
            // size = 10 and a limit of 5 they are 3 and 2: the cut starts at 0, is 5 wide, and the
            // destination moves on by 3. In a mirrored destination it moves back by 3 instead.
            // When nothing is left, the caller gets Nothing.
            const int64_t lo = std::max<int64_t>(0, -at);
            const int64_t hi = std::max<int64_t>(0, at + size - limit);
            if (lo + hi >= size)
                return false;
            at += lo;
            size = static_cast<int32_t>(size - lo - hi);
            to = static_cast<int32_t>(toSize > 0 ? to + lo : to - lo);
            toSize = toSize > 0 ? size : -size;
            return true;
        };
        if (!clip(x0, ws, dx, dw, bm.width()) || !clip(y0, hs, dy, dh, bm.height()))
            return Cut::Nothing;
    } else if (int64_t{ws} * hs > 4 * int64_t{bm.width()} * bm.height() + 65536) {
        // For a bitmap of 100 by 100 the limit is 4 * 10000 + 65536 = 105536 pixels, so a source
        // of 400 by 300 is refused while one of 300 by 300 is cut.
        return Cut::Failed;
    }
    try {
        // Making the bitmap can throw for its size or for lack of memory; the transfer then fails
        // without a record.
        out.resize(ws, hs, bm.format());
    } catch (const std::exception&) {
        return Cut::Failed;
    }
    if (bm.format() == PixelFormat::Pal8)
        out.palette() = bm.palette();
    for (int32_t y = 0; y < hs; ++y) {
        const int64_t sy = y0 + y;
        if (sy < 0 || sy >= bm.height())
            continue;
        for (int32_t x = 0; x < ws; ++x) {
            const int64_t sx = x0 + x;
            if (sx >= 0 && sx < bm.width())
                out.setRawPixel(x, y,
                                bm.rawPixel(static_cast<int32_t>(sx), static_cast<int32_t>(sy)));
        }
    }
    if (bm.format() == PixelFormat::Mono1) {
        // The raw bits were copied unchanged, so the palette decides how they paint: index 0 in
        // the text colour, index 1 in the background colour.
        const int32_t fg = dst.textColor(), bg = dst.bkColor();
        out.palette() = {RGBQuad{getB(fg), getG(fg), getR(fg), 0},
                         RGBQuad{getB(bg), getG(bg), getR(bg), 0}};
    }
    return Cut::Done;
}

// Whether a ROP3 reads the source: its result changes with the source bit.
bool usesSource(uint32_t rop) {
    // The code is a truth table indexed by pattern, source and destination bits, with the source
    // worth 2. Shifting by 2 lays the entries with the source set over those without it, and 0x33
    // picks the pairs to compare. PATCOPY, 0xF0, gives 0x30 on both sides and ignores the source;
    // SRCCOPY, 0xCC, gives 0x33 and 0.
    const uint32_t code = (rop >> 16) & 0xFF;
    return ((code >> 2) & 0x33) != (code & 0x33);
}

// Transfers need a map without rotation or shear, as the DC's own transfers do.
bool axisAligned(const DC& dc) {
    const Affine a = dc.toDevice();
    return a.m12 == 0.0 && a.m21 == 0.0;
}

TRect destBox(const DC& dc, int32_t x, int32_t y, int32_t w, int32_t h) {
    // Negative sizes need no special care, because deviceBox takes the smallest and largest of the
    // four mapped corners.
    const std::array<TPoint, 4> c{TPoint{x, y}, TPoint{x + w, y}, TPoint{x, y + h},
                                  TPoint{x + w, y + h}};
    return deviceBox(dc, c);
}

} // namespace

bool MetafileDC::patBlt(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t rop) {
    QV_LIVE(false);
    // An operation that reads a source cannot be written here, as the record names none.
    if (usesSource(rop) || !axisAligned(*this))
        return false;
    Grow::box(*m_, *this, x, y, x + w - 1, y + h - 1, 0.0, false);
    // A transfer record without a bitmap: the source position is zero, its transform the identity,
    // and the 16 zero bytes are the offsets and sizes of the missing info and pixels. The whole
    // record is 100 bytes.
    Rec rec(m_->out, EMR_BITBLT);
    rec.rect(destBox(*this, x, y, w, h));
    rec.i32(x);
    rec.i32(y);
    rec.i32(w);
    rec.i32(h);
    rec.u32(rop);
    rec.i32(0);
    rec.i32(0);
    rec.xform(XFORM{});
    rec.u32(0);
    rec.u32(DIB_RGB_COLORS);
    rec.zeros(16);
    m_->count();
    return true;
}

bool MetafileDC::bitBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t xs,
                        int32_t ys, uint32_t rop) {
    // A copy is a stretch with equal sizes, which cutSource recognises and trims to the bitmap.
    return MetafileDC::stretchBlt(x, y, w, h, src, xs, ys, w, h, rop);
}

bool MetafileDC::stretchBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t xs,
                            int32_t ys, int32_t ws, int32_t hs, uint32_t rop) {
    QV_LIVE(false);
    // Operations without a source are pattern transfers.
    if (!usesSource(rop))
        return MetafileDC::patBlt(x, y, w, h, rop);
    Bitmap cut;
    // cutSource may turn or trim these copies. The original rectangle is kept for the bounds and
    // the record's box.
    int32_t dx = x, dy = y, dw = w, dh = h;
    if (w == 0 || h == 0 || !axisAligned(*this))
        return false;
    const Cut c = cutSource(*this, src, xs, ys, ws, hs, dx, dy, dw, dh, cut);
    // A source wholly outside its bitmap has nothing to draw and still counts as success.
    if (c != Cut::Done)
        return c == Cut::Nothing;
    Dib dib;
    if (!toDib(cut, dib) || !m_->room(80 + uint64_t{dib.info.size()} + dib.bits.size()))
        return false;
    // A negative size runs backwards from x: x = 14 and w = -5 cover 14 .. 10, so the far pixel is
    // 14 - 5 + 1 = 10.
    Grow::box(*m_, *this, x, y, x + w - (w > 0 ? 1 : -1), y + h - (h > 0 ? 1 : -1), 0.0, false);
    // The fixed part of the record, type and size included. The bitmap info follows it directly,
    // and the pixels follow the info.
    constexpr uint32_t kHead = 80;
    Rec rec(m_->out, EMR_STRETCHDIBITS);
    rec.rect(destBox(*this, x, y, w, h));
    rec.i32(dx);
    rec.i32(dy);
    // The record holds only the part that was cut out, so the source starts at 0, 0 and spans ws
    // by hs.
    rec.i32(0);
    rec.i32(0);
    rec.i32(ws);
    rec.i32(hs);
    rec.u32(kHead);
    rec.u32(static_cast<uint32_t>(dib.info.size()));
    rec.u32(static_cast<uint32_t>(kHead + dib.info.size()));
    rec.u32(static_cast<uint32_t>(dib.bits.size()));
    rec.u32(DIB_RGB_COLORS);
    rec.u32(rop);
    rec.i32(dw);
    rec.i32(dh);
    rec.bytes(dib.info.data(), dib.info.size());
    rec.bytes(dib.bits.data(), dib.bits.size());
    m_->count();
    return true;
}

bool MetafileDC::maskBlt(int32_t, int32_t, int32_t, int32_t, const DC*, int32_t, int32_t,
                         const Bitmap*, int32_t, int32_t, uint32_t) {
    // Masked transfers are refused: no record is written and the bounds do not grow.
    return false;
}

bool MetafileDC::plgBlt(const std::array<TPoint, 3>&, const DC*, int32_t, int32_t, int32_t, int32_t,
                        const Bitmap*, int32_t, int32_t) {
    return false;
}

namespace {

// ALPHABLEND and TRANSPARENTBLT share their layout but for one field.
bool blendRecord(MetafileDC::Impl& m, const DC& dc, uint32_t type, int32_t x, int32_t y, int32_t w,
                 int32_t h, const DC* src, int32_t xs, int32_t ys, int32_t ws, int32_t hs,
                 uint32_t field) {
    // Mirroring is not accepted here, so cutSource never has to turn a rectangle round. It can
    // still trim one, which is why the bounds and the record's box below use the trimmed copies.
    if (w <= 0 || h <= 0 || ws <= 0 || hs <= 0)
        return false;
    Bitmap cut;
    int32_t dx = x, dy = y, dw = w, dh = h;
    if (!axisAligned(dc))
        return false;
    const Cut c = cutSource(dc, src, xs, ys, ws, hs, dx, dy, dw, dh, cut);
    if (c != Cut::Done)
        return c == Cut::Nothing;
    Dib dib;
    if (!toDib(cut, dib) || !m.room(108 + uint64_t{dib.info.size()} + dib.bits.size()))
        return false;
    Grow::box(m, dc, dx, dy, dx + dw - 1, dy + dh - 1, 0.0, false);
    // Eight bytes for type and size and 100 for the fields up to and including ws and hs.
    constexpr uint32_t kHead = 108;
    Rec rec(m.out, type);
    rec.rect(destBox(dc, dx, dy, dw, dh));
    rec.i32(dx);
    rec.i32(dy);
    rec.i32(dw);
    rec.i32(dh);
    // The packed blend function for an alpha blend, the colour to leave out for a transparent one.
    rec.u32(field);
    rec.i32(0);
    rec.i32(0);
    rec.xform(XFORM{});
    rec.u32(0);
    rec.u32(DIB_RGB_COLORS);
    rec.u32(kHead);
    rec.u32(static_cast<uint32_t>(dib.info.size()));
    rec.u32(static_cast<uint32_t>(kHead + dib.info.size()));
    rec.u32(static_cast<uint32_t>(dib.bits.size()));
    rec.i32(ws);
    rec.i32(hs);
    rec.bytes(dib.info.data(), dib.info.size());
    rec.bytes(dib.bits.data(), dib.bits.size());
    m.count();
    return true;
}

} // namespace

bool MetafileDC::alphaBlend(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src, int32_t xs,
                            int32_t ys, int32_t ws, int32_t hs, const BLENDFUNCTION& bf) {
    QV_LIVE(false);
    // AlphaBlend refuses a source rectangle that leaves its bitmap, and any operation but
    // AC_SRC_OVER.
    if (bf.BlendOp != AC_SRC_OVER || !src || !src->bitmap())
        return false;
    // The source rectangle is checked in the pixels of its bitmap, after the source DC's shift has
    // been added. A rectangle that passes is never trimmed by cutSource.
    const Affine a = src->toDevice();
    const double sx = xs + a.dx, sy = ys + a.dy;
    if (sx < 0 || sy < 0 || sx + ws > src->bitmap()->width() || sy + hs > src->bitmap()->height())
        return false;
    // One byte per member, the operation lowest: a constant alpha of 128 with an alpha format of
    // 1, and operation and flags of 0, gives 0x01800000.
    const uint32_t blend = static_cast<uint32_t>(bf.BlendOp) |
                           (static_cast<uint32_t>(bf.BlendFlags) << 8) |
                           (static_cast<uint32_t>(bf.SourceConstantAlpha) << 16) |
                           (static_cast<uint32_t>(bf.AlphaFormat) << 24);
    return blendRecord(*m_, *this, EMR_ALPHABLEND, x, y, w, h, src, xs, ys, ws, hs, blend);
}

bool MetafileDC::transparentBlt(int32_t x, int32_t y, int32_t w, int32_t h, const DC* src,
                                int32_t xs, int32_t ys, int32_t ws, int32_t hs,
                                int32_t transparent) {
    QV_LIVE(false);
    return blendRecord(*m_, *this, EMR_TRANSPARENTBLT, x, y, w, h, src, xs, ys, ws, hs,
                       static_cast<uint32_t>(transparent));
}

namespace {

// Writes the vertices and then the pieces that refer to them by index. The pieces are copied as
// they lie in memory, so Piece must be made of 32-bit indices without gaps. The indices are not
// checked here; both gradientFill methods do that before they call.
template <typename Piece>
bool gradientRecord(MetafileDC::Impl& m, const DC& dc, std::span<const TRIVERTEX> v,
                    std::span<const Piece> pieces, uint32_t mode) {
    // The fixed part takes 36 bytes and a vertex 16: two vertices and one piece of 8 bytes take 36
    // + 32 + 8 = 76. A fill without vertices or pieces is refused.
    if (v.empty() || pieces.empty() ||
        !m.room(36 + uint64_t{v.size()} * 16 + uint64_t{pieces.size()} * sizeof(Piece)))
        return false;
    std::vector<TPoint> pts;
    pts.reserve(v.size());
    for (const TRIVERTEX& t : v)
        pts.push_back({t.x, t.y});
    Grow::points(m, dc, pts, 0.0, false);
    Rec rec(m.out, EMR_GRADIENTFILL);
    rec.rect(deviceBox(dc, pts));
    rec.u32(static_cast<uint32_t>(v.size()));
    rec.u32(static_cast<uint32_t>(pieces.size()));
    rec.u32(mode);
    for (const TRIVERTEX& t : v) {
        rec.i32(t.x);
        rec.i32(t.y);
        rec.u16(t.Red);
        rec.u16(t.Green);
        rec.u16(t.Blue);
        rec.u16(t.Alpha);
    }
    for (const Piece& p : pieces)
        rec.bytes(&p, sizeof(Piece));
    m.count();
    return true;
}

} // namespace

bool MetafileDC::gradientFill(std::span<const TRIVERTEX> vertices,
                              std::span<const GRADIENT_RECT> rects, uint32_t mode) {
    QV_LIVE(false);
    if (mode != GRADIENT_FILL_RECT_H && mode != GRADIENT_FILL_RECT_V)
        return false;
    // An index must be below the number of vertices, since a record with one beyond it would point
    // outside its own vertex list.
    for (const GRADIENT_RECT& r : rects)
        if (r.UpperLeft >= vertices.size() || r.LowerRight >= vertices.size())
            return false;
    return gradientRecord(*m_, *this, vertices, rects, mode);
}

bool MetafileDC::gradientFill(std::span<const TRIVERTEX> vertices,
                              std::span<const GRADIENT_TRIANGLE> triangles) {
    QV_LIVE(false);
    for (const GRADIENT_TRIANGLE& t : triangles)
        if (t.Vertex1 >= vertices.size() || t.Vertex2 >= vertices.size() ||
            t.Vertex3 >= vertices.size())
            return false;
    return gradientRecord(*m_, *this, vertices, triangles, GRADIENT_FILL_TRIANGLE);
}

// ---------------------------------------------------------------------------------------------
// Text

void MetafileDC::textDrawn(int32_t x, int32_t y, uint32_t options, const TRect* rect,
                           std::string_view text, std::span<const int32_t> advances) {
    // Records a run of text that came in as UTF-8. `advances` has one entry for each decoded
    // character, and characters beyond its end get an advance of 0.
    if (closed_)
        return;
    Impl& m = *m_;
    // The text as UTF-16 with one advance per code unit; the second unit of a pair advances 0.
    std::u16string units;
    std::vector<int32_t> dx;
    std::size_t pos = 0;
    std::size_t i = 0;
    int64_t width = 0;
    while (pos < text.size()) {
        const char32_t cp = decodeAt(text, pos);
        const int32_t adv = i < advances.size() ? advances[i] : 0;
        ++i;
        width += adv;
        if (cp > 0xFFFF) {
            // Splits a character above U+FFFF into a surrogate pair: U+1F600 leaves 0xF600, which
            // gives 0xD83D and 0xDE00. The full advance goes to the first unit, so the sum over
            // the units stays the width of the text.
            const char32_t v = cp - 0x10000;
            units.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            units.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
            dx.push_back(adv);
            dx.push_back(0);
        } else {
            units.push_back(static_cast<char16_t>(cp));
            dx.push_back(adv);
        }
    }

    // Bounds: the text's cell from the reference point, along the escapement when there is
    // one; the opaque or clip rectangle too.
    const uint32_t align = textAlign();
    // With TA_UPDATECP the text starts at the current position and x and y are not used, so the
    // bounds must start there as well.
    const TPoint at = (align & TA_UPDATECP) ? currentPosition() : TPoint{x, y};
    const HFONT font = currentFont(*this);
    const TextMetric tm = font ? font->metrics() : TextMetric{};
    // For slanted text: as far as the run can extend from its reference point in any direction,
    // with a character's height and width to spare.
    const int64_t reach = std::llabs(width) + tm.height + tm.maxCharWidth;
    // The escapement is in tenths of a degree, so 3600 is a full turn and leaves the text upright.
    const bool upright = !font || font->logFont().escapement % 3600 == 0;
    const bool inPath = openPath() != nullptr;
    auto c32 = [](int64_t v) {
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
    };
    std::array<TPoint, 4> cell;
    if (upright) {
        int64_t left = at.x, right = at.x + width;
        // TA_CENTER contains the bit of TA_RIGHT, so it is compared in full and tested first;
        // otherwise centred text would be taken for right-aligned. TA_BASELINE and TA_BOTTOM below
        // are related in the same way. Centred text 100 wide at x = 50 covers 0 .. 100.
        if ((align & TA_CENTER) == TA_CENTER) {
            left = at.x - width / 2;
            right = left + width;
        } else if (align & TA_RIGHT) {
            left = at.x - width;
            right = at.x;
        }
        int64_t top = at.y;
        if ((align & TA_BASELINE) == TA_BASELINE)
            top = at.y - tm.ascent;
        else if (align & TA_BOTTOM)
            top = at.y - tm.height;
        // Overhangs of italics and kerning.
        const int64_t slack = tm.maxCharWidth;
        const int32_t l = c32(std::min(left, right) - slack);
        const int32_t r = c32(std::max(left, right) + slack);
        cell = {TPoint{l, c32(top)}, TPoint{r, c32(top)}, TPoint{l, c32(top + tm.height)},
                TPoint{r, c32(top + tm.height)}};
    } else {
        // A square around the reference point covers the text at any angle, so the angle itself
        // need not be worked out.
        const int32_t r = c32(reach);
        cell = {TPoint{at.x - r, at.y - r}, TPoint{at.x + r, at.y - r}, TPoint{at.x - r, at.y + r},
                TPoint{at.x + r, at.y + r}};
    }
    Grow::points(m, *this, cell, 0.0, inPath);
    // An opaque rectangle is painted even where no character falls, so it joins the bounds. Its
    // far edges are exclusive, hence the - 1.
    if (rect && (options & ETO_OPAQUE))
        Grow::box(m, *this, rect->left, rect->top, rect->right - 1, rect->bottom - 1, 0.0, inPath);

    const auto n = static_cast<uint32_t>(units.size());
    constexpr uint32_t kHead = 76;
    // A unit takes 2 bytes of text and 4 of advance; the last 4 bytes leave room for the padding
    // between them.
    if (!m.room(kHead + uint64_t{n} * 6 + 4))
        return;
    // The advances start at the next multiple of 4 after the text: 3 units take 6 bytes, rounded
    // up to 8, so they start at 84.
    const uint32_t offDx = kHead + ((n * 2 + 3) & ~3u);
    Rec rec(m.out, EMR_EXTTEXTOUTW);
    rec.rect(deviceBox(*this, cell));
    rec.u32(static_cast<uint32_t>(graphicsMode()));
    rec.f32(0.0f);
    rec.f32(0.0f);
    rec.pt({x, y});
    rec.u32(n);
    rec.u32(kHead);
    rec.u32(options);
    rec.rect(rect ? *rect : TRect{});
    rec.u32(offDx);
    for (char16_t u : units)
        rec.u16(static_cast<uint16_t>(u));
    // Fills the gap that offDx allowed for; after an odd number of units the advances would
    // otherwise start two bytes too early.
    if (n % 2 != 0)
        rec.u16(0);
    for (int32_t d : dx)
        rec.i32(d);
    m.count();
}

} // namespace qv::plat::gfx
