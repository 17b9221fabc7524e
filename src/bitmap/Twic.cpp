/*
 * Decodes rectangles of an image, held as a file name or as bytes in memory, and hands them on as
 * bitmaps, single pixels, drawings or saved files. Twic keeps the source, its size and its world
 * box; it makes a Twic2 on first need, which does the decoding. Most requests go through doGetBuf,
 * which clamps the rectangle and has Twic2 fill the one buffer in wicBase that all Twic objects
 * share; the result is then copied to a shared bitmap or drawn by the smoother. The next decode by
 * any object overwrites that buffer, so results must be used or copied before it. Stretched
 * drawing of TIFF sources first tries overview levels, then bands, and only then a decode of the
 * whole box.
 */
#include "bitmap/Twic.h"

#include "bitmap/Tbm24.h"
#include "bitmap/TbmSmooth.h"
#include "bitmap/TrawBitmap24.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "geometry/Ttrig.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/ImageCodec.h"
#include "raster/r_BitBase.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace qv {

using plat::gfx::Bitmap;
using plat::gfx::ImageFormat;
using plat::gfx::PixelFormat;

// Made by needBase when the first Twic or buffer extract needs it and deleted by finalization.
// Twic objects keep a plain pointer into its smoother, so it has to outlive their drawing.
TwicBase* wicBase = nullptr;

namespace {

// Without an os object the type is 0, which formatOf turns into BMP and changeFile treats as a
// type whose size it can't read.
int32_t typeOf(const std::string& filename) {
    return os ? os->getFileType(filename) : 0;
}

// The encoder of a file type; BMP for types without one of their own.
ImageFormat formatOf(int32_t type) {
    switch (type) {
    case 4:
        return ImageFormat::Tiff;
    case 5:
        return ImageFormat::Jpeg;
    case 140:
        return ImageFormat::Png;
    default:
        return ImageFormat::Bmp;
    }
}

void needBase() {
    if (!wicBase)
        wicBase = new TwicBase();
}

std::string fixed2(double v) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

} // namespace

// ---- unit routines

namespace r_wic {

// The file name alone picks the encoder. A failure is logged and reported as false, not thrown.
bool BMsave(Bitmap& bm, const std::string& filename) {
    std::string error;
    if (!plat::gfx::saveImage(filename, bm, formatOf(typeOf(filename)), &error)) {
        r_base::log("** r_wic.BMsave " + filename + ": " + error);
        return false;
    }
    return true;
}

// Type 3 is written by the raw bitmap itself; other types need its platform bitmap, and without
// one the save fails.
bool BMsave(TrawBitmap24& bm, const std::string& filename) {
    if (typeOf(filename) == 3)
        return bm.savetofile(filename);
    Bitmap* b = bm.getBitmap();
    return b && BMsave(*b, filename);
}

// Pixels arrive as 24-bit BGR whatever depth the file has.
bool BMload(Bitmap& bm, const std::string& filename) {
    std::string error;
    if (!plat::gfx::loadImage(filename, bm, PixelFormat::Bgr24, &error)) {
        r_base::log("** r_wic.BMload " + filename + ": " + error);
        return false;
    }
    return true;
}

// Setting the pointer to null matters: ~Twic tests it before touching the base, and needBase makes
// a new one if it is null.
void finalization() {
    delete wicBase;
    wicBase = nullptr;
}

} // namespace r_wic

// ---- TwicBase

TwicBase::TwicBase()
    : bm(std::make_unique<Bitmap>(0, 0, PixelFormat::Bgr24)),
      mono(std::make_unique<Bitmap>(0, 0, PixelFormat::Mono1)),
      smooth(std::make_unique<TbmSmooth>()) {}

// The letters given to seterr mark the step reached, one per release. The smoother goes first, and
// from then on the fmask pointers held by Twic objects are no longer valid. The bm member is freed
// after the body, with the other members.
TwicBase::~TwicBase() {
    setproc("destroy");
    log("wicbase detroying");
    try {
        seterr("a");
        smooth.reset();
        seterr("b");
        mono.reset();
        seterr("c");
        // Swapping with an empty vector gives the memory back; clear would keep the capacity.
        std::vector<uint8_t>().swap(buf);
        seterr("d");
    } catch (const std::exception& e) {
        log(std::string("wicbase ") + e.what());
    }
    log("wicbase destroyed");
    setproc("");
}

// ---- Twic2

Twic2::Twic2(const std::string& filename) : fname(filename), fromFile(true) {}

// The file type is not used: the decoder is handed just the bytes.
Twic2::Twic2(std::string_view stream, int32_t /*fileType*/) : bytes(stream), fromFile(false) {}

// Decodes into the shared buffer and returns the bytes per row, so row y starts at y times the
// result. Unlike the bitmap form below, a failed decode throws. Right and bottom are exclusive.
int32_t Twic2::getExtract(int32_t left, int32_t top, int32_t right, int32_t bottom, bool mono) {
    needBase();
    const TRect rect{left, top, right, bottom};
    Bitmap out;
    const PixelFormat fmt = mono ? PixelFormat::Mono1 : PixelFormat::Bgr24;
    std::string error;
    const bool ok = fromFile ? plat::gfx::loadImageRect(fname, rect, out, fmt, &error)
                             : plat::gfx::decodeImageRect(bytes, rect, out, fmt, &error);
    if (!ok)
        throw std::runtime_error("Twic2.getExtract " + (fromFile ? fname : "stream") + ": " +
                                 error);
    const std::size_t stride = out.stride();
    const std::size_t need = stride * static_cast<std::size_t>(out.height());
    // The buffer grows but does not shrink here, so its size can exceed the current image; use the
    // row length and height to find the end of the data.
    if (wicBase->buf.size() < need)
        wicBase->buf.resize(need);
    for (int32_t y = 0; y < out.height(); ++y)
        std::memcpy(wicBase->buf.data() + static_cast<std::size_t>(y) * stride, out.scanLine(y),
                    stride);
    return static_cast<int32_t>(stride);
}

// Decodes into the caller's bitmap and leaves the shared buffer and its owner alone, which lets
// drawBanded fetch one band after another. Failure is logged and returned, not thrown.
bool Twic2::getExtract(const TRect& rect, Bitmap& out) const {
    std::string error;
    const bool ok = fromFile
                        ? plat::gfx::loadImageRect(fname, rect, out, PixelFormat::Bgr24, &error)
                        : plat::gfx::decodeImageRect(bytes, rect, out, PixelFormat::Bgr24, &error);
    if (!ok)
        log("getExtract " + (fromFile ? fname : std::string("stream")) + ": " + error);
    return ok;
}

bool Twic2::getWhole(Bitmap& out, bool mono) const {
    const PixelFormat fmt = mono ? PixelFormat::Mono1 : PixelFormat::Bgr24;
    std::string error;
    const bool ok = fromFile ? plat::gfx::loadImage(fname, out, fmt, &error)
                             : plat::gfx::decodeImage(bytes, out, fmt, &error);
    if (!ok)
        log("getWhole: " + error);
    return ok;
}

// The whole image is decoded to 24 bits first, so a 1-bit source is passed to the encoder as
// 24-bit pixels.
bool Twic2::SaveAs(const std::string& filename) {
    Bitmap whole;
    return getWhole(whole, false) && r_wic::BMsave(whole, filename);
}

bool Twic2::SaveAs(std::string& stream, int32_t fileType) {
    Bitmap whole;
    return getWhole(whole, false) && plat::gfx::encodeImage(whole, formatOf(fileType), stream);
}

// ---- Twic

Twic::Twic(const std::string& filename) {
    // init comes first because it makes wicBase and sets fmask, on which the later drawing relies.
    init();
    if (!filename.empty())
        changeFile(filename);
}

Twic::Twic(std::string_view stream, int32_t fileType) {
    init();
    changeMem(stream, fileType);
}

// Encodes the bitmap to BMP bytes and from then on works as for a memory source of type 3. The
// pixels are taken now, so later changes to bm don't show. With fmp at 1, one world unit is one
// pixel.
Twic::Twic(Bitmap& bm) {
    init();
    setproc("createBm");
    seterr("a");
    ftype = 3;
    fwidth = bm.width();
    fheight = bm.height();
    fmp = 1;
    fx2 = fwidth;
    fy2 = fheight;
    // The depth follows the format: a Mono1 bitmap counts as 1 bit, any other as 24.
    mono = bm.format() == PixelFormat::Mono1;
    fdepth = mono ? 1 : 24;
    seterr("b");
    fmem = plat::gfx::encodeBmp(bm);
    setproc("");
}

// Same idea as the constructor above, with the raw bitmap writing its own bytes and the depth
// fixed at 24.
Twic::Twic(TrawBitmap24& bm) {
    init();
    ftype = 3;
    fdepth = 24;
    fwidth = bm.width();
    fheight = bm.height();
    fmp = 1;
    fx2 = fwidth;
    fy2 = fheight;
    bm.saveToMem(fmem);
}

// Giving up ownership of the buffer keeps a later Twic that happens to get the same address from
// passing getPixel's owner test with data it did not decode.
Twic::~Twic() {
    release();
    if (wicBase && wicBase->bufOwner == this)
        wicBase->bufOwner = nullptr;
}

// fmask is borrowed from the shared smoother; this object must not delete it.
void Twic::init() {
    needBase();
    fmask = wicBase->smooth->fmask.get();
}

// The old decoder is dropped first, since it is tied to the previous source. fmem is emptied so
// that one source remains.
void Twic::changeFile(const std::string& filename) {
    release();
    fname = filename;
    fmem.clear();
    ftype = typeOf(filename);
    // The header readers work on copies, and the fields change only when a reader succeeds; after
    // a failure or for an unknown type the previous size and depth stay.
    int32_t w = fwidth;
    int32_t h = fheight;
    uint32_t d = fdepth;
    bool known = false;
    switch (ftype) {
    case 3:
        known = r_BitBase::GetBmpSize(filename, w, h, d);
        break;
    case 4:
        known = r_BitBase::GetTifSize(filename, w, h, d);
        break;
    case 5:
        known = r_BitBase::GetJPGSize(filename, w, h);
        // The JPEG and PNG readers give no depth, so 24 is set, matching the format these images
        // are decoded to.
        d = 24;
        break;
    case 140:
        known = r_BitBase::GetPNGSize(filename, w, h);
        d = 24;
        break;
    default:
        break;
    }
    if (known) {
        fwidth = w;
        fheight = h;
        fdepth = d;
    }
    fcalibrated = r_BitBase::getCalibration(filename, fx1, fy1, fx2, fy2, fmp);
}

// Reads size and depth as changeFile does, but no calibration: fx1, fy1, fx2, fy2, fmp and
// fcalibrated keep their values.
void Twic::changeMem(std::string_view stream, int32_t fileType) {
    release();
    // ensureWic2 prefers a file name over bytes, so the name must be emptied for the stream to be
    // used.
    fname.clear();
    ftype = fileType;
    fmem.assign(stream);
    int32_t w = fwidth;
    int32_t h = fheight;
    uint32_t d = fdepth;
    bool known = false;
    const std::string_view s(fmem);
    switch (ftype) {
    case 3:
        known = r_BitBase::GetBmpSize(s, w, h, d);
        break;
    case 4:
        known = r_BitBase::GetTifSize(s, w, h, d);
        break;
    case 5:
        known = r_BitBase::GetJPGSize(s, w, h);
        d = 24;
        break;
    case 140:
        known = r_BitBase::GetPNGSize(s, w, h);
        d = 24;
        break;
    default:
        break;
    }
    if (known) {
        fwidth = w;
        fheight = h;
        fdepth = d;
    }
}

void Twic::release() {
    wic2.reset();
}

// Makes the decoder on first need and keeps it until release. Returns false when there is neither
// a file name nor any bytes.
bool Twic::ensureWic2() {
    if (wic2)
        return true;
    if (!fname.empty())
        wic2 = std::make_unique<Twic2>(fname);
    else if (!fmem.empty())
        wic2 = std::make_unique<Twic2>(std::string_view(fmem), ftype);
    return wic2 != nullptr;
}

bool Twic::getBuf(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return doGetBuf(left, top, right, bottom, false);
}

// Clamps the rectangle to the image and decodes it into the shared buffer. Callers must go on with
// wid and hei, not the size they asked for: on a 100 by 100 image, (-10, 0, 50, 40) gives wid 50
// and hei 40, and buffer column 0 is image column 0. wid and hei are set even when the result is
// false; a decoding failure comes out as an exception from getExtract.
bool Twic::doGetBuf(int32_t left, int32_t top, int32_t right, int32_t bottom, bool asMono) {
    setproc("doGetBuf");
    seterr("a");
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, fwidth);
    bottom = std::min(bottom, fheight);
    wid = right - left;
    hei = bottom - top;
    bool ok = false;
    // Testing the size first means an empty rectangle does not cause a decoder to be made.
    if (wid > 0 && hei > 0 && ensureWic2()) {
        rowL = wic2->getExtract(left, top, left + wid, top + hei, asMono);
        // Owner and pixel format are recorded after the decode has succeeded; getPixel needs both
        // to read the buffer correctly.
        wicBase->bufOwner = this;
        fbufMono = asMono;
        ok = true;
    }
    setproc("");
    return ok;
}

// Copies the buffer into one of wicBase's bitmaps and returns it; wicBase keeps ownership and the
// next image overwrites it. Unless forceActualSize is set, the bitmap may be larger than the
// image: a 300 by 200 image after a 200 by 400 one makes it 300 by 400, and only the top left wid
// by hei pixels belong to this image.
Bitmap* Twic::copyToShared(Bitmap& shared, bool asMono) {
    const PixelFormat fmt = asMono ? PixelFormat::Mono1 : PixelFormat::Bgr24;
    if (forceActualSize || shared.format() != fmt)
        shared.resize(wid, hei, fmt);
    else if (shared.width() < wid || shared.height() < hei)
        shared.resize(std::max(wid, shared.width()), std::max(hei, shared.height()), fmt);
    // The shared bitmap can be wider than the buffer's rows, so the two strides differ; the
    // smaller one keeps the copy inside both rows.
    const std::size_t n = std::min(static_cast<std::size_t>(rowL), shared.stride());
    for (int32_t y = 0; y < hei; ++y)
        std::memcpy(
            shared.scanLine(y),
            wicBase->buf.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowL), n);
    return &shared;
}

Bitmap* Twic::getImage(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!doGetBuf(left, top, right, bottom, false))
        return nullptr;
    return copyToShared(*wicBase->bm, false);
}

Bitmap* Twic::getImage() {
    return getImage(0, 0, fwidth, fheight);
}

Bitmap* Twic::getMonoImage(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (!doGetBuf(left, top, right, bottom, true))
        return nullptr;
    return copyToShared(*wicBase->mono, true);
}

Bitmap* Twic::getMonoImage() {
    return getMonoImage(0, 0, fwidth, fheight);
}

// col and row count from the top left of the rectangle last decoded, not from that of the image.
// Returns false when another Twic has used the buffer since, or when the pixel lies outside wid by
// hei.
bool Twic::getPixel(int32_t col, int32_t row, uint8_t& r, uint8_t& g, uint8_t& b) const {
    if (!wicBase || wicBase->bufOwner != this || col < 0 || row < 0 || col >= wid || row >= hei)
        return false;
    if (wicBase->buf.size() < static_cast<std::size_t>(rowL) * static_cast<std::size_t>(hei))
        return false;
    const uint8_t* line =
        wicBase->buf.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(rowL);
    if (fbufMono) {
        // The leftmost pixel is the highest bit of its byte: column 10 is in byte 1 under mask
        // 0x80 >> 2, which is 0x20.
        const bool white = (line[col / 8] & (0x80 >> (col % 8))) != 0;
        r = g = b = white ? 255 : 0;
        return true;
    }
    // Pixels are stored blue, green, red, three bytes each.
    const uint8_t* p = line + static_cast<std::size_t>(col) * 3;
    b = p[0];
    g = p[1];
    r = p[2];
    return true;
}

// Refuses 1-bit images and 1-bit buffers, where the form with separate channels would give 0 or
// 255.
bool Twic::getPixel(int32_t col, int32_t row, Tbgr& rgb) const {
    if (mono || fbufMono)
        return false;
    return getPixel(col, row, rgb.r, rgb.g, rgb.b);
}

// Blends the four pixels around the point by their nearness. At x 2.25, y 5.5 the pixels (2,5) and
// (2,6) weigh 0.375 each, (3,5) and (3,6) 0.125 each.
void Twic::getPixelD(Tbgr& c, double x, double y) const {
    const int32_t col = plat::trunc32(x);
    const int32_t row = plat::trunc32(y);
    const double fx = plat::frac(x);
    const double fy = plat::frac(y);
    const struct {
        int32_t c, r;
        double w;
    } nb[4] = {{col, row, (1 - fx) * (1 - fy)},
               {col + 1, row, fx * (1 - fy)},
               {col, row + 1, (1 - fx) * fy},
               {col + 1, row + 1, fx * fy}};
    double sr = 0, sg = 0, sb = 0, ws = 0;
    for (const auto& n : nb) {
        uint8_t r = 0, g = 0, b = 0;
        // Neighbours outside the buffer are left out, and dividing by the sum of the weights used
        // keeps the colour from darkening at the edge.
        if (!getPixel(n.c, n.r, r, g, b))
            continue;
        sr += r * n.w;
        sg += g * n.w;
        sb += b * n.w;
        ws += n.w;
    }
    // No neighbour counted, so the colour is white; this also avoids dividing by zero below.
    if (ws == 0) {
        c = Tbgr{255, 255, 255};
        return;
    }
    auto ch = [ws](double s) {
        return static_cast<uint8_t>(std::min(255.0, plat::roundEven(s / ws)));
    };
    c = Tbgr{ch(sb), ch(sg), ch(sr)};
}

bool Twic::Draw(plat::gfx::Canvas& canvas, TRect source, TRect target) {
    Bitmap* bm = getImage(source.left, source.top, source.right, source.bottom);
    if (!bm)
        return false;
    // wid and hei are passed because the shared bitmap may be larger than the decoded part.
    wicBase->smooth->Draw(canvas, target, *bm, wid, hei);
    return true;
}

// Intersects the view with the image's world box, then expresses the common part both as screen
// pixels and as image pixels. The result tells whether the two overlap, not whether pixels were
// drawn.
bool Twic::Draw(Tview& view) {
    // The mapping below divides by fmp, the world size of a pixel, so it must be positive.
    if (fmp <= 0)
        return false;
    Ttrig local;
    const Ttrig& t = trig ? *trig : local;
    boxrec box;
    if (!t.BoxesOverlap(view.leftx(), view.bottomy(), view.rightx(), view.topy(), fx1, fy1, fx2,
                        fy2, box))
        return false;
    TRect target;
    view.screenXY(box.left, box.top, target.left, target.top);
    view.screenXY(box.right, box.bottom, target.right, target.bottom);
    // Image rows count down from the top edge fy2, while world y grows upward. With fx1 1000, fy2
    // 500 and fmp 2, a box with left 1010 and top 480 starts at column 5, row 10.
    TRect source{plat::round32((box.left - fx1) / fmp), plat::round32((fy2 - box.top) / fmp),
                 plat::round32((box.right - fx1) / fmp), plat::round32((fy2 - box.bottom) / fmp)};
    // A view narrower (or lower) than one of the image's pixels lies within that pixel, or on
    // the edge of two: it shows them, not nothing.
    const auto wholePixels = [](double from, double to, int32_t& lo, int32_t& hi) {
        // Acts only where rounding left nothing: 4.6 to 4.9 rounds to 5 and 5, and becomes 4 to 5,
        // the one pixel column 4; 4.9 to 5.1 becomes 4 to 6, both columns.
        if (hi > lo)
            return;
        lo = plat::trunc32(std::floor(from));
        hi = plat::trunc32(std::ceil(to));
    };
    wholePixels((box.left - fx1) / fmp, (box.right - fx1) / fmp, source.left, source.right);
    wholePixels((fy2 - box.top) / fmp, (fy2 - box.bottom) / fmp, source.top, source.bottom);
    // The view's 24-bit bitmap comes before its plain bitmap; the canvas is used when it has
    // neither.
    if (view.fbm24) {
        DrawExtract(*view.fbm24, target, source);
    } else if (view.fbm) {
        DrawExtract(*view.fbm, target, source);
    } else if (view.canvas && view.canvas->handle()) {
        Bitmap* bm = getImage(source.left, source.top, source.right, source.bottom);
        if (bm) {
            plat::gfx::DC src(bm);
            view.canvas->handle()->stretchBlt(target.left, target.top, target.width(),
                                              target.height(), &src, 0, 0, wid, hei,
                                              view.canvas->copyMode());
        }
    }
    return true;
}

// Copies the part pixel for pixel to the canvas's top left corner, without stretching. The
// position in the image does not shift it.
void Twic::DrawExtract(plat::gfx::Canvas& canvas, int32_t left, int32_t top, int32_t right,
                       int32_t bottom) {
    Bitmap* bm = getImage(left, top, right, bottom);
    if (!bm || !canvas.handle())
        return;
    plat::gfx::DC src(bm);
    canvas.handle()->bitBlt(0, 0, wid, hei, &src, 0, 0, canvas.copyMode());
}

// A rectangle wholly off the image comes back with zero or negative width or height, so callers
// test for that.
TRect Twic::onImage(TRect source) const {
    source.left = std::max(source.left, 0);
    source.top = std::max(source.top, 0);
    source.right = std::min(source.right, fwidth);
    source.bottom = std::min(source.bottom, fheight);
    return source;
}

// An area-averaged stretch gives each target row from the source rows its extent covers, by the
// mapping of the whole transfer. A band of target rows therefore needs only the source rows that
// band covers: decoded on their own, and drawn through the whole transfer's mapping with the
// other target rows clipped away, the band's pixels are those one transfer of the whole box
// gives. TIFF files read only the tiles or strips that meet a rectangle, which keeps each band's
// decoding in proportion to its rows; other types decode the whole box as before.
bool Twic::drawBanded(Bitmap& bm, TRect target, TRect source) {
    // The most source pixels a band should decode, 4,194,304; smaller boxes are left to the single
    // transfer.
    constexpr int64_t kBandPixels = int64_t{1} << 22;
    source = onImage(source);
    const int64_t sw = source.width();
    const int64_t sh = source.height();
    const int64_t w = target.width();
    const int64_t h = target.height();
    // Banding is for 24-bit targets that shrink the image, without mask or supplied canvas.
    // Returning false here means nothing has been drawn yet, so DrawExtract can go on with its
    // general way.
    if (ftype != 4 || bm.format() != PixelFormat::Bgr24 || wicBase->smooth->suppliedCanvas ||
        fmask->maskUsed() || sw <= 0 || sh <= 0 || w <= 0 || h <= 0 || w > sw || h > sh ||
        (w == sw && h == sh) || sw * sh <= kBandPixels || !ensureWic2())
        return false;
    // Target rows per band: each covers ceil(sh / h) + 1 source rows at most.
    const int64_t rowsPerTarget = (sh + h - 1) / h + 1;
    // For a source of 20000 by 10000 and 500 target rows, rowsPerTarget is 20 + 1 = 21 and the
    // step is 4194304 / 420000, so 9 target rows a band. The lower limit of 1 keeps the loop
    // moving when even one target row exceeds the budget.
    const int64_t step = std::max<int64_t>(1, kBandPixels / (sw * rowsPerTarget));
    plat::gfx::DC dc(&bm);
    const int oldMode = dc.setStretchBltMode(plat::gfx::HALFTONE);
    Bitmap band;
    for (int64_t i0 = 0; i0 < h; i0 += step) {
        const int64_t i1 = std::min(h, i0 + step);
        // Bands above or below the bitmap are skipped before any decoding.
        if (target.top + i1 <= 0 || target.top + i0 >= bm.height())
            continue;
        // The start rounds down and the end up, so source rows shared by two bands are decoded for
        // both. With 1000 source rows on 300 target rows, target row 1 covers 3.33 to 6.67 and
        // gets rows 3 up to but not including 7.
        const int64_t j0 = i0 * sh / h;
        const int64_t j1 = std::min(sh, (i1 * sh + h - 1) / h);
        const TRect rows{source.left, source.top + static_cast<int32_t>(j0), source.right,
                         source.top + static_cast<int32_t>(j1)};
        // getExtract has logged the failure; leaving by break still puts the stretch mode back
        // below.
        if (!wic2->getExtract(rows, band))
            break;
        // Clip rectangles intersect with those already set, so without the restore at the end of
        // the pass the next band would be clipped away entirely.
        const int saved = dc.saveDC();
        dc.intersectClipRect(target.left, target.top + static_cast<int32_t>(i0), target.right,
                             target.top + static_cast<int32_t>(i1));
        plat::gfx::DC src(&band);
        // Source and target sizes are those of the whole box. Row 0 of the band is row j0 of the
        // box, so the source origin moves up by j0 to keep the scale and the phase of the
        // averaging the same in all bands.
        dc.stretchBlt(target.left, target.top, target.width(), target.height(), &src, 0,
                      -static_cast<int32_t>(j0), source.width(), source.height(),
                      plat::gfx::SRCCOPY);
        dc.restoreDC(saved);
    }
    dc.setStretchBltMode(oldMode);
    return true;
}

// A zoomed-out view of a large image needs a small share of its pixels: a file with overviews
// gives them from the coarsest level that is still as fine as the target, so that the work is in
// proportion to the view, not to the image. The level's part that covers the box is decoded
// whole (at most about twice the target's size each way, as levels halve) and stretched with
// area averaging onto the target through the mapping of the whole box, clipped to the target.
bool Twic::drawFromOverview(Bitmap& bm, TRect target, TRect source) {
    // Levels are looked up by file name, so a memory source has none to offer. As in drawBanded, a
    // false result leaves the target untouched for the next way.
    if (ftype != 4 || fname.empty() || bm.format() != PixelFormat::Bgr24 ||
        wicBase->smooth->suppliedCanvas || fmask->maskUsed() || fwidth <= 0 || fheight <= 0)
        return false;
    source = onImage(source);
    const int64_t sw = source.width();
    const int64_t sh = source.height();
    const int64_t w = target.width();
    const int64_t h = target.height();
    // Overviews help only when the box shrinks in both directions.
    if (sw <= 0 || sh <= 0 || w <= 0 || h <= 0 || w >= sw || h >= sh)
        return false;
    // The level list is kept per file name. An empty list is remembered too, so a file without
    // overviews is not searched again at each draw.
    if (levelsOf_ != fname) {
        levelsOf_ = fname;
        levels_.clear();
        levelFile_ = fname;
        // Levels inside the file come first, then those of a companion file with .ovr added to the
        // name. levelFile_ records which file the directories belong to.
        if (!plat::gfx::tiffLevels(fname, levels_) || levels_.empty()) {
            levels_.clear();
            levelFile_ = fname + ".ovr";
            // The form with an error code reports a missing or unreadable path without throwing.
            std::error_code ec;
            if (std::filesystem::is_regular_file(levelFile_, ec) &&
                !plat::gfx::tiffLevels(levelFile_, levels_, true))
                levels_.clear();
        }
    }
    // The coarsest level with at least as many pixels across the box as the target has.
    const plat::gfx::TiffLevel* best = nullptr;
    // Say an 8000 wide image shows a box of 4000 columns on 600 target pixels. A level 2000 wide
    // has 1000 pixels across the box and will do; one 1000 wide has 500 and is too coarse, so the
    // first is taken. Entries of full size or more are passed over.
    for (const plat::gfx::TiffLevel& l : levels_) {
        if (l.width >= fwidth || l.height >= fheight)
            continue;
        const double sx = static_cast<double>(l.width) / fwidth;
        const double sy = static_cast<double>(l.height) / fheight;
        if (sx * static_cast<double>(sw) < static_cast<double>(w) ||
            sy * static_cast<double>(sh) < static_cast<double>(h))
            continue;
        if (!best || l.width < best->width)
            best = &l;
    }
    if (!best)
        return false;
    const double sx = static_cast<double>(best->width) / fwidth;
    const double sy = static_cast<double>(best->height) / fheight;
    // Rounded outward so that the part covers the whole box: with a scale of 0.25, left column
    // 1010 gives 252.5 and starts at 252.
    const TRect part{
        std::clamp(static_cast<int32_t>(std::floor(source.left * sx)), 0, best->width),
        std::clamp(static_cast<int32_t>(std::floor(source.top * sy)), 0, best->height),
        std::clamp(static_cast<int32_t>(std::ceil(source.right * sx)), 0, best->width),
        std::clamp(static_cast<int32_t>(std::ceil(source.bottom * sy)), 0, best->height)};
    if (part.width() <= 0 || part.height() <= 0)
        return false;
    Bitmap level;
    std::string why;
    // A level that can't be read is logged, and the image itself is used instead.
    if (!plat::gfx::loadTiffRect(levelFile_, best->directory, part, level, PixelFormat::Bgr24,
                                 &why)) {
        r_base::log("Twic overview: " + why);
        return false;
    }
    // Where the level's part falls on the target, by the whole box's mapping.
    const auto tx = [&](int32_t x) {
        // Goes from a level column back to an image column, then to the target by the box's scale.
        // As the part was rounded outward, the result can fall outside the target.
        return target.left + plat::round32((x / sx - source.left) * static_cast<double>(w) /
                                           static_cast<double>(sw));
    };
    const auto ty = [&](int32_t y) {
        return target.top + plat::round32((y / sy - source.top) * static_cast<double>(h) /
                                          static_cast<double>(sh));
    };
    const int32_t l = tx(part.left);
    const int32_t t = ty(part.top);
    plat::gfx::DC dc(&bm);
    const int oldMode = dc.setStretchBltMode(plat::gfx::HALFTONE);
    const int saved = dc.saveDC();
    // Cuts off what the outward rounding adds beyond the target's edges.
    dc.intersectClipRect(target.left, target.top, target.right, target.bottom);
    plat::gfx::DC src(&level);
    dc.stretchBlt(l, t, tx(part.right) - l, ty(part.bottom) - t, &src, 0, 0, level.width(),
                  level.height(), plat::gfx::SRCCOPY);
    dc.restoreDC(saved);
    dc.setStretchBltMode(oldMode);
    return true;
}

// Tries the ways that decode least first; both leave the target alone when they return false. The
// last one decodes the whole box into the shared buffer and leaves stretching to the smoother.
void Twic::DrawExtract(Bitmap& bm, TRect target, TRect source) {
    if (drawFromOverview(bm, target, source) || drawBanded(bm, target, source))
        return;
    if (!doGetBuf(source.left, source.top, source.right, source.bottom, false))
        return;
    wicBase->smooth->Draw(bm, target, wicBase->buf, rowL, wid, hei);
}

void Twic::DrawExtract(Tbm24& bm, TRect target, TRect source) {
    // The overview and band ways draw on a platform bitmap; if this one has none, the general way
    // below is taken.
    if (Bitmap* b = bm.getBitmap();
        b && (drawFromOverview(*b, target, source) || drawBanded(*b, target, source)))
        return;
    if (!doGetBuf(source.left, source.top, source.right, source.bottom, false))
        return;
    wicBase->smooth->Draw(bm, target, wicBase->buf, rowL, wid, hei);
}

bool Twic::SaveAs(const std::string& filename) {
    if (!ensureWic2() || !wic2->SaveAs(filename))
        return false;
    // A world file is written beside the image only when calibration was found, so the copy keeps
    // its place in the world.
    if (fcalibrated)
        r_BitBase::MakeWorldFile(filename, fwidth, fheight, fx1, fy1, fmp);
    return true;
}

bool Twic::SaveAs(const std::string& filename, int32_t left, int32_t top, int32_t right,
                  int32_t bottom) {
    const bool saved = forceActualSize;
    // BMsave writes the whole bitmap it gets, so the shared one must be exactly the size of the
    // part, without leftover columns or rows from an earlier image.
    forceActualSize = true;
    Bitmap* bm = getImage(left, top, right, bottom);
    forceActualSize = saved;
    if (!bm || !r_wic::BMsave(*bm, filename))
        return false;
    if (fcalibrated) {
        // These limits repeat doGetBuf's clamping, so the corner fits the pixels really saved.
        // With fx1 1000, fy2 800, fmp 2, left 30 and bottom 100 the lower left corner is (1060,
        // 600).
        const int32_t l = std::max(left, 0);
        const int32_t b = std::min(bottom, fheight);
        r_BitBase::MakeWorldFile(filename, wid, hei, fx1 + fmp * l, fy2 - fmp * b, fmp);
    }
    return true;
}

bool Twic::SaveAs(std::string& stream, int32_t fileType) {
    if (!ensureWic2())
        return false;
    Bitmap whole;
    // Unlike the file form, this one keeps a 1-bit image at 1 bit for the encoder.
    return wic2->getWhole(whole, mono) && plat::gfx::encodeImage(whole, formatOf(fileType), stream);
}

bool Twic::getAsBm(Bitmap& bm) {
    Bitmap* src = mono ? getMonoImage() : getImage();
    if (!src)
        return false;
    // The caller gets a bitmap of its own at the exact size, while the shared source may be
    // larger; hence the copy row by row with the smaller stride.
    bm.resize(wid, hei, mono ? PixelFormat::Mono1 : PixelFormat::Bgr24);
    for (int32_t y = 0; y < hei; ++y)
        std::memcpy(bm.scanLine(y), src->scanLine(y), std::min(bm.stride(), src->stride()));
    return true;
}

bool Twic::getAsBm(TrawBitmap24& bm) {
    return getAsBm(bm, 0, 0, fwidth, fheight);
}

bool Twic::getAsBm(TrawBitmap24& bm, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, fwidth);
    bottom = std::min(bottom, fheight);
    // The empty test comes before the decode, and bm is not resized unless pixels are ready for
    // it.
    if (right <= left || bottom <= top || !doGetBuf(left, top, right, bottom, false))
        return false;
    bm.setsize(wid, hei);
    if (!bm.getPt())
        return false;
    // Copies just the pixel bytes, not the padding, as the rows of the two may be padded
    // differently.
    const auto n = static_cast<std::size_t>(wid) * 3;
    for (int32_t y = 0; y < hei; ++y)
        std::memcpy(
            bm.rowPt(y),
            wicBase->buf.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowL), n);
    return true;
}

// Fits the whole image into the box with its proportions kept, centred, and reports the rectangle
// in used. A box under 20 pixels either way, or an image without size, gives an empty used and
// draws nothing.
void Twic::BitmapToBox(plat::gfx::Canvas& canvas, TRect box, TRect& used) {
    const int32_t w = box.width();
    const int32_t h = box.height();
    if (w < 20 || h < 20 || fwidth <= 0 || fheight <= 0) {
        used = TRect{};
        return;
    }
    const double a = static_cast<double>(fwidth) / fheight;
    const double boxA = static_cast<double>(w) / h;
    log("BitmapToBox " + fixed2(a) + " " + fixed2(boxA));
    used = box;
    // A box wider in proportion than the image loses space at the sides, otherwise at top and
    // bottom. An image of 400 by 200 in a box of 300 by 300 has ratios 2 and 1, so d is (300 -
    // 150) / 2 = 75 and the picture takes 300 by 150.
    if (boxA >= a) {
        const int32_t d = plat::round32((w - h * a) / 2);
        used.left += d;
        used.right -= d;
    } else {
        const int32_t d = plat::round32((h - w / a) / 2);
        used.top += d;
        used.bottom -= d;
    }
    // The flag is put back afterwards, so the caller's own choice of bitmap size still holds.
    const bool saved = forceActualSize;
    forceActualSize = true;
    log("getImage");
    Bitmap* bm = getImage();
    log("gotImage");
    forceActualSize = saved;
    if (!bm)
        return;
    wicBase->smooth->Draw(canvas, used, *bm, wid, hei);
    log("drawn");
}

} // namespace qv
