/*
 * Holds a picture as bottom-up 24-bit rows and offers two routes to the same memory: direct byte
 * access through fpt, and drawing through a device context that has the section selected. Size
 * changes, loads and sharing all pass through init, which drops the old section and context; the
 * new memory is then made on demand, taken from a decoded file or borrowed from another bitmap.
 * Callers must settle the range and call getPt before they use pixelAt and blendAt, which check
 * nothing. The plain and the sampled copies between raw bitmaps write memory directly too, so they
 * ask the target's device context for its clip themselves.
 */
#include "bitmap/TrawBitmap24.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BlitCore.h"
#include "platform/gfx/DC.h"
#include "platform/sys/FileIO.h"
#include "platform/ui/Application.h"
#include "platform/ui/Clipboard.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

namespace qv {

using plat::gfx::Bitmap;
using plat::gfx::Brush;
using plat::gfx::DC;
using plat::gfx::PixelFormat;
using r_bitmapRaw::GetOffset;
using namespace r_ColourBase;

namespace {

// A 14-byte file header and a 40-byte info header; a 24-bit BMP needs no colour table, so the
// pixels follow at once and bfOffBits equals this number.
constexpr int32_t kHeaderBytes = 54;
constexpr Tbgr kWhite{255, 255, 255};
constexpr Tbgr kBlack{0, 0, 0};

// lerp(a, b, t) = trunc(a + (b - a) x t), kept within 0..255.
// A value kept within 0..255 (not a number gives 0).
uint8_t clampByte(double v) {
    // Written as a negation so that NaN, for which v > 0 is false, ends here too. Both bounds must
    // be settled before the cast, because converting a double outside the byte range is undefined.
    if (!(v > 0))
        return 0;
    return v >= 255 ? uint8_t{255} : static_cast<uint8_t>(v);
}

uint8_t lerpByte(uint8_t a, uint8_t b, double t) {
    // The bytes are promoted to int, so b - a may be negative. From 10 to 20 at 0.75 gives 17.5
    // and so 17, where roundByte would give 18.
    return clampByte(std::trunc(a + (b - a) * t));
}

Tbgr lerp(Tbgr a, Tbgr b, double t) {
    return Tbgr{lerpByte(a.b, b.b, t), lerpByte(a.g, b.g, t), lerpByte(a.r, b.r, t)};
}

// round(v) with halves to even, kept within 0..255.
uint8_t roundByte(double v) {
    return clampByte(std::nearbyint(v));
}

// Whether a pixel data block with its header fits the 32-bit sizes of the headers.
bool fitsHeaders(int32_t width, int32_t height) {
    // Computed in 64 bits, since the product is what may pass the limit: 30000 x 20000 needs
    // 1,800,000,000 bytes and fits, 30000 x 30000 needs 2,700,000,000 and does not. init relies on
    // this for its 32-bit rowL * fheight.
    const uint64_t stride = plat::gfx::strideFor(width, PixelFormat::Bgr24);
    return stride * static_cast<uint64_t>(height) + kHeaderBytes <=
           static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
}

} // namespace

TrawBitmap24::TrawBitmap24() = default;

TrawBitmap24::~TrawBitmap24() {
    clear();
}

// ---- life cycle

void TrawBitmap24::clear() {
    // The previous bitmap goes back into the device context before the section is freed, so the
    // context does not end up holding a deleted bitmap. A shared section is only forgotten, not
    // freed, as it belongs to another object.
    if (fdc)
        fdc->selectBitmap(saveH);
    fdc.reset();
    h.reset();
    shared = nullptr;
    fpt = nullptr;
    saveH = nullptr;
}

void TrawBitmap24::setsize(int32_t width, int32_t height) {
    fwidth = std::max(width, 0);
    fheight = std::max(height, 0);
    init();
}

void TrawBitmap24::setWid(int32_t width) {
    setsize(width, fheight);
}

void TrawBitmap24::setHei(int32_t height) {
    setsize(fwidth, height);
}

// Expects the new size in fwidth and fheight. No pixels are allocated here; getBitmap does that on
// first need. A std::exception, one from an onChangeSize handler included, is logged and goes no
// further.
void TrawBitmap24::init() {
    try {
        clear();
        if (fwidth > 0 && fheight > 0 && !fitsHeaders(fwidth, fheight)) {
            r_base::log("TrawBitmap24: " + std::to_string(fwidth) + " x " +
                        std::to_string(fheight) + " pixels is too large; the size becomes 0");
            fwidth = 0;
            fheight = 0;
        }
        // Width 5 gives 15 bytes of pixels and a rowL of 16; with height 4 that makes an
        // fImageSize of 64 and a bfSize of 118. With either side 0 both rowL and fImageSize become
        // 0, which the savers take as nothing to save.
        if (fwidth > 0 && fheight > 0) {
            rowL = static_cast<int32_t>(plat::gfx::strideFor(fwidth, PixelFormat::Bgr24));
            fImageSize = rowL * fheight;
        } else {
            rowL = 0;
            fImageSize = 0;
        }
        fbox = TRect{0, 0, fwidth - 1, fheight - 1};
        fboxPlus = TRect{0, 0, fwidth, fheight};
        fh = plat::gfx::BmpFileHeader{};
        fh.bfSize = static_cast<uint32_t>(fImageSize + kHeaderBytes);
        fh.bfOffBits = kHeaderBytes;
        bi = plat::gfx::BmpInfoHeader{};
        bi.biWidth = fwidth;
        bi.biHeight = fheight;
        bi.biBitCount = 24;
        bi.biSizeImage = static_cast<uint32_t>(fImageSize);
        onChangeSize.raise(this);
    } catch (const std::exception& e) {
        r_base::log(std::string("TrawBitmap24.init: ") + e.what());
    }
}

Bitmap* TrawBitmap24::getBitmap() {
    if (shared)
        return shared;
    if (!h && fwidth > 0 && fheight > 0) {
        try {
            h = std::make_unique<Bitmap>(fwidth, fheight, PixelFormat::Bgr24);
            fpt = h->bits();
        } catch (const std::exception& e) {
            // No pixels: writes are ignored, reads give white and the savers write nothing.
            h.reset();
            fpt = nullptr;
            r_base::log(std::string("TrawBitmap24: cannot make the bitmap: ") + e.what());
        }
    }
    return h.get();
}

void TrawBitmap24::ensureDC() {
    Bitmap* section = getBitmap();
    if (!fdc) {
        fdc = std::make_unique<DC>();
        saveH = fdc->selectBitmap(section);
    }
}

void TrawBitmap24::shareOf(TrawBitmap24& source) {
    Bitmap* section = source.getBitmap();
    // Already sharing this section at this size: returning here keeps the present device context
    // and its clip, which init would drop.
    if (section && section == shared && fwidth == source.fwidth && fheight == source.fheight)
        return;
    fwidth = source.fwidth;
    fheight = source.fheight;
    init();
    if (!section)
        return;
    // Set only now because the clear inside init resets both. rowL needs no copying: init derived
    // the same stride from the same width.
    shared = section;
    fpt = section->bits();
}

DC* TrawBitmap24::getBMdc() {
    ensureDC();
    return fdc.get();
}

uint8_t* TrawBitmap24::getPt() {
    if (!fpt)
        getBitmap();
    return fpt;
}

uint8_t* TrawBitmap24::rowPt(int32_t row) {
    if (row < 0 || row >= fheight || !getPt())
        return nullptr;
    // Rows lie bottom-up, so row 0 is the last in memory. With rowL 16 and height 4, row 0 starts
    // at byte 48 and row 3 at byte 0.
    return GetOffset(fpt, static_cast<std::ptrdiff_t>(rowL) * (fheight - 1 - row));
}

bool TrawBitmap24::inRange(double x, double y) const {
    return x >= 0 && y >= 0 && x <= fwidth - 1 && y <= fheight - 1;
}

uint8_t* TrawBitmap24::pixelAt(int32_t col, int32_t row) {
    // No checks here: the caller has made sure that col and row are inside and that getPt gave
    // memory. Three bytes per pixel, blue first: at rowL 16 and height 4, column 2 of row 1 lies
    // at 16 * 2 + 6 = 38.
    return GetOffset(fpt, static_cast<std::ptrdiff_t>(rowL) * (fheight - 1 - row) +
                              static_cast<std::ptrdiff_t>(col) * 3);
}

// ---- BMP reading and writing

bool TrawBitmap24::loadBytes(std::string_view bytes, const std::string& source) {
    Bitmap bm;
    std::string why;
    if (!plat::gfx::decodeBmp(bytes, bm, &why)) {
        r_base::log("TrawBitmap24: " + source + " not loaded: " + why);
        return false;
    }
    if (bm.format() != PixelFormat::Bgr24) {
        r_base::log("TrawBitmap24: " + source + " not loaded: not a 24-bit bitmap");
        return false;
    }
    // Tested before any field changes, because init would answer an oversized picture by setting
    // the size to 0.
    if (!fitsHeaders(bm.width(), bm.height())) {
        r_base::log("TrawBitmap24: " + source + " not loaded: too large");
        return false;
    }
    fwidth = bm.width();
    fheight = bm.height();
    init();
    // Installed after init, whose clear would drop it again. fpt is read from the bitmap in its
    // final place, not from bm, which has been moved from. onLoad comes last, when the pixels can
    // be read.
    h = std::make_unique<Bitmap>(std::move(bm));
    fpt = h->bits();
    onLoad.raise(this);
    return true;
}

bool TrawBitmap24::loadfromFile(const std::string& filename) {
    const std::optional<std::string> data = plat::readWholeFile(filename);
    if (!data)
        return false;
    return loadBytes(*data, filename);
}

bool TrawBitmap24::loadfromMem(std::string_view stream) {
    return loadBytes(stream, "stream");
}

bool TrawBitmap24::loadFromResource(const std::string& name) {
    if (!os || name.empty())
        return false;
    // The name is appended directly, so resourcedir has to end with its separator.
    const std::optional<std::string> data = plat::readWholeFile(os->resourcedir + name + ".bmp");
    if (!data || data->empty())
        return false;
    return loadBytes(*data, "resource " + name);
}

bool TrawBitmap24::saveToMem(std::string& stream) {
    if (fImageSize <= 0 || !getPt())
        return false;
    // Built aside and moved over at the end, so stream keeps its old contents if building it
    // throws. The row padding goes out with the pixels, since the BMP form wants rows of whole
    // 4-byte units.
    std::string out;
    out.reserve(static_cast<std::size_t>(fImageSize) + kHeaderBytes);
    plat::gfx::appendFileHeader(out, fh);
    plat::gfx::appendInfoHeader(out, bi);
    out.append(reinterpret_cast<const char*>(fpt), static_cast<std::size_t>(fImageSize));
    stream = std::move(out);
    return true;
}

bool TrawBitmap24::savetofile(const std::string& filename) {
    if (fImageSize <= 0 || !getPt())
        return false;
    // The pixel memory is already in the file's row order and stride: it is written as it lies.
    std::string head;
    plat::gfx::appendFileHeader(head, fh);
    plat::gfx::appendInfoHeader(head, bi);
    const std::string_view pixels(reinterpret_cast<const char*>(fpt),
                                  static_cast<std::size_t>(fImageSize));
    std::string err;
    if (!plat::writeFileAtomic(filename, {std::string_view(head), pixels}, &err)) {
        r_base::log("TrawBitmap24.savetofile: " + err);
        return false;
    }
    return true;
}

bool TrawBitmap24::saveToClipboard() {
    // The application's clipboard takes a copy of the pixels; without an application (no window
    // layer running) there is no clipboard.
    if (fImageSize <= 0 || !plat::ui::hasApplication())
        return false;
    try {
        const plat::gfx::Bitmap* section = getBitmap();
        if (section == nullptr)
            return false;
        plat::ui::clipboard().assign(*section);
        return true;
    } catch (const std::exception& e) {
        r_base::log(std::string("TrawBitmap24.saveToClipboard: ") + e.what());
        return false;
    }
}

// ---- pixels

void TrawBitmap24::setPixel(int32_t col, int32_t row, Tbgr colour) {
    if (col < 0 || row < 0 || col >= fwidth || row >= fheight || !getPt())
        return;
    uint8_t* p = pixelAt(col, row);
    p[0] = colour.b;
    p[1] = colour.g;
    p[2] = colour.r;
}

void TrawBitmap24::setPixel(int32_t col, int32_t row, uint8_t r, uint8_t g, uint8_t b) {
    setPixel(col, row, Tbgr{b, g, r});
}

void TrawBitmap24::setPixel(int32_t col, int32_t row, TColor colour) {
    setPixel(col, row, bgr(colour));
}

void TrawBitmap24::setPixelR(int32_t col, int32_t row, uint8_t v) {
    if (col < 0 || row < 0 || col >= fwidth || row >= fheight || !getPt())
        return;
    pixelAt(col, row)[2] = v;
}

void TrawBitmap24::setPixelG(int32_t col, int32_t row, uint8_t v) {
    if (col < 0 || row < 0 || col >= fwidth || row >= fheight || !getPt())
        return;
    pixelAt(col, row)[1] = v;
}

void TrawBitmap24::setPixelB(int32_t col, int32_t row, uint8_t v) {
    if (col < 0 || row < 0 || col >= fwidth || row >= fheight || !getPt())
        return;
    pixelAt(col, row)[0] = v;
}

void TrawBitmap24::blendAt(int32_t col, int32_t row, double percent, Tbgr colour) {
    uint8_t* p = pixelAt(col, row);
    if (percent >= 100) {
        p[0] = colour.b;
        p[1] = colour.g;
        p[2] = colour.r;
        return;
    }
    p[0] = fadeByte(p[0], colour.b, percent);
    p[1] = fadeByte(p[1], colour.g, percent);
    p[2] = fadeByte(p[2], colour.r, percent);
}

void TrawBitmap24::setPixel(int32_t col, int32_t row, Tbgr colour, int32_t percent) {
    if (percent >= 100) {
        setPixel(col, row, colour);
        return;
    }
    setPixel(col, row, static_cast<double>(percent), colour.r, colour.g, colour.b);
}

void TrawBitmap24::setPixel(int32_t col, int32_t row, double percent, uint8_t r, uint8_t g,
                            uint8_t b) {
    if (!inRange(col, row) || !getPt())
        return;
    blendAt(col, row, percent, Tbgr{b, g, r});
}

void TrawBitmap24::setPixel(double x, double y, double percent, uint8_t r, uint8_t g, uint8_t b) {
    const int32_t col = plat::trunc32(x);
    const int32_t row = plat::trunc32(y);
    const double fx = plat::frac(x);
    const double fy = plat::frac(y);
    // The int32 positions select the whole-pixel overload, so this does not call itself. The
    // shares add up to percent: at x 2.25, y 3.5 and 80 percent, column 2 gets 30 in rows 3 and 4,
    // and column 3 gets 10 in each. A share that lands off the bitmap is dropped by that overload.
    if (fx > 0 && fy > 0) {
        setPixel(col, row, percent * (1 - fx) * (1 - fy), r, g, b);
        setPixel(col + 1, row, percent * fx * (1 - fy), r, g, b);
        setPixel(col, row + 1, percent * fy * (1 - fx), r, g, b);
        setPixel(col + 1, row + 1, percent * fx * fy, r, g, b);
    } else if (fx > 0) {
        setPixel(col, row, percent * (1 - fx), r, g, b);
        setPixel(col + 1, row, percent * fx, r, g, b);
    } else if (fy > 0) {
        setPixel(col, row, percent * (1 - fy), r, g, b);
        setPixel(col, row + 1, percent * fy, r, g, b);
    } else {
        setPixel(col, row, percent, r, g, b);
    }
}

void TrawBitmap24::getPixel(int32_t col, int32_t row, Tbgr& colour) {
    // Empty has to be settled before the clamp: with a width of 0 the upper bound would be -1,
    // below the lower one, which std::clamp does not allow.
    if (fwidth <= 0 || fheight <= 0 || !getPt()) {
        colour = kWhite;
        return;
    }
    col = std::clamp(col, 0, fwidth - 1);
    row = std::clamp(row, 0, fheight - 1);
    const uint8_t* p = pixelAt(col, row);
    colour = Tbgr{p[0], p[1], p[2]};
}

void TrawBitmap24::getPixeli(int32_t col, int32_t row, Tbgr& colour) {
    getPixel(col, row, colour);
}

void TrawBitmap24::getPixel(int32_t col, int32_t row, uint8_t& r, uint8_t& g, uint8_t& b) {
    Tbgr c;
    getPixel(col, row, c);
    r = c.r;
    g = c.g;
    b = c.b;
}

void TrawBitmap24::getPixel(int32_t col, int32_t row, TColor& colour) {
    Tbgr c;
    getPixel(col, row, c);
    colour = colouri(c);
}

void TrawBitmap24::getPixelD(double x, double y, uint8_t& r, uint8_t& g, uint8_t& b,
                             bool useBackground) {
    if (x < -1 || y < -1 || std::isnan(x) || std::isnan(y))
        return;
    const Tbgr background{b, g, r};
    // A pixel outside the bitmap reads as the background, or black without one; inside, the
    // pixel itself.
    const auto readOr = [&](int32_t col, int32_t row) {
        if (col < 0 || row < 0 || col >= fwidth || row >= fheight)
            return useBackground ? background : kBlack;
        Tbgr c;
        getPixel(col, row, c);
        return c;
    };
    // Positions from -1 up to 0 fall between the column left of the bitmap and column 0, and
    // truncation would put them at 0. So the index is set to -1 and the weight counted from there:
    // x = -0.25 gives ix -1 and fx 0.75, three quarters of the way to column 0.
    int32_t ix = -1;
    double fx = x + 1;
    if (x >= 0) {
        ix = plat::trunc32(x);
        fx = plat::frac(x);
    }
    int32_t iy = -1;
    double fy = y + 1;
    if (y >= 0) {
        iy = plat::trunc32(y);
        fy = plat::frac(y);
    }
    dCnt = 0;
    Tbgr out = readOr(ix, iy);
    dCnt = 1;
    // Neighbours are read only along an axis that has a fraction, and dCnt counts them for
    // drawSampled. With both fractions, each of the two rows is mixed across first, then the two
    // results are mixed down.
    if (fx > 0 || fy > 0) {
        Tbgr lower;
        if (fy > 0) {
            getPixel(ix, iy + 1, lower);
            ++dCnt;
        }
        if (fx > 0) {
            out = lerp(out, readOr(ix + 1, iy), fx);
            ++dCnt;
            if (fy > 0) {
                lower = lerp(lower, readOr(ix + 1, iy + 1), fx);
                ++dCnt;
            }
        }
        if (fy > 0)
            out = lerp(out, lower, fy);
    }
    r = out.r;
    g = out.g;
    b = out.b;
}

void TrawBitmap24::getPixelD(Tbgr& colour, double x, double y) {
    // Finds the two pixels whose centres enclose v, and the weight w of the left one. For 2.25
    // that is pixel 1 (centre 1.5) with 0.25 and pixel 2 with 0.75; for 2.75 it is pixel 2 with
    // 0.75 and pixel 3 with 0.25.
    const auto axis = [](double v, int32_t& left, double& w) {
        const int32_t i = plat::trunc32(v);
        const double f = plat::frac(v);
        if (f < 0.5) {
            left = i - 1;
            w = 0.5 - f;
        } else {
            left = i;
            w = 1 - (f - 0.5);
        }
    };
    int32_t left = 0, top = 0;
    double wx = 0, wy = 0;
    axis(x, left, wx);
    axis(y, top, wy);
    Tbgr a, b, c, d;
    // Neighbours beyond an edge need no test, as getPixel clamps them: at x = 0.25, left is -1 and
    // both columns read column 0, so the edge keeps its colour.
    getPixel(left, top, a);
    getPixel(left + 1, top, b);
    getPixel(left, top + 1, c);
    getPixel(left + 1, top + 1, d);
    const auto mix = [&](uint8_t va, uint8_t vb, uint8_t vc, uint8_t vd) {
        return roundByte(va * wx * wy + vb * (1 - wx) * wy + vc * wx * (1 - wy) +
                         vd * (1 - wx) * (1 - wy));
    };
    colour = Tbgr{mix(a.b, b.b, c.b, d.b), mix(a.g, b.g, c.g, d.g), mix(a.r, b.r, c.r, d.r)};
}

// ---- whole bitmap and areas

void TrawBitmap24::fillWhite() {
    DC* dc = getBMdc();
    dc->fillRect(TRect{0, 0, fwidth, fheight}, plat::gfx::stockBrush(plat::gfx::WHITE_BRUSH));
}

void TrawBitmap24::fillBlack() {
    DC* dc = getBMdc();
    dc->fillRect(TRect{0, 0, fwidth, fheight}, plat::gfx::stockBrush(plat::gfx::BLACK_BRUSH));
}

// Writes the memory itself, so a clip set on the device context does not hold it back as it can
// fillWhite and fillBlack.
void TrawBitmap24::fillAll(Tbgr colour) {
    if (!getPt())
        return;
    uint8_t* first = rowPt(0);
    for (int32_t col = 0; col < fwidth; ++col) {
        first[3 * col] = colour.b;
        first[3 * col + 1] = colour.g;
        first[3 * col + 2] = colour.r;
    }
    const auto bytes = static_cast<std::size_t>(fwidth) * 3;
    for (int32_t row = 1; row < fheight; ++row)
        std::memcpy(rowPt(row), first, bytes);
}

void TrawBitmap24::fillRect(TRect box, double percent, Tbgr colour) {
    // The whole requested rectangle inside the bitmap, its last row and column included.
    const TRect r = TRect::intersect(box, fboxPlus);
    if (r.isEmpty())
        return;
    const Brush brush = Brush::solid(colouri(colour));
    DC* dc = getBMdc();
    if (percent >= 100) {
        dc->fillRect(r, brush);
        return;
    }
    const int32_t w = r.width();
    const int32_t hgt = r.height();
    // The work bitmap is kept between calls and only grows: after blended boxes of 100 x 20 and 30
    // x 50 it is 100 x 50. Just its top left w x hgt part is filled and used, so leftovers beyond
    // that do not matter.
    if (!tempbm)
        tempbm = std::make_unique<TrawBitmap24>();
    if (tempbm->fwidth < w || tempbm->fheight < hgt)
        tempbm->setsize(std::max(tempbm->fwidth, w), std::max(tempbm->fheight, hgt));
    DC* tdc = tempbm->getBMdc();
    tdc->fillRect(TRect{0, 0, w, hgt}, brush);
    plat::gfx::BLENDFUNCTION bf;
    bf.BlendOp = plat::gfx::AC_SRC_OVER;
    // round(percent x 2.55), computed as percent x 255 / 100 so that 50 % is exactly 127.5 and
    // rounds to 128 (2.55 has no exact binary form and would give 127.4999...).
    bf.SourceConstantAlpha = roundByte(percent * 255.0 / 100.0);
    bf.AlphaFormat = 0;
    dc->alphaBlend(r.left, r.top, w, hgt, tdc, 0, 0, w, hgt, bf);
}

void TrawBitmap24::darken(int32_t col, int32_t row, double percent) {
    if (percent <= 0 || col < 0 || row < 0 || col >= fwidth || row >= fheight || !getPt())
        return;
    uint8_t* p = pixelAt(col, row);
    // At 30 percent 0.7 is kept, so 200 becomes 140. Above 100 percent the factor turns negative
    // and roundByte makes the channel 0.
    const double keep = 1 - percent / 100;
    for (int i = 0; i < 3; ++i)
        p[i] = roundByte(p[i] * keep);
}

template <class Op> void TrawBitmap24::forEachPixel(Op op) {
    if (!getPt())
        return;
    for (int32_t row = 0; row < fheight; ++row) {
        uint8_t* p = rowPt(row);
        for (int32_t col = 0; col < fwidth; ++col, p += 3) {
            Tbgr c{p[0], p[1], p[2]};
            op(c);
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
        }
    }
}

void TrawBitmap24::darken(double percent) {
    forEachPixel([percent](Tbgr& c) { c = FadeColour(c, kBlack, percent); });
}

void TrawBitmap24::lighten(int32_t col, int32_t row, double percent) {
    setPixel(col, row, percent, 255, 255, 255);
}

void TrawBitmap24::lighten(double percent) {
    forEachPixel([percent](Tbgr& c) { c = FadeColour(c, kWhite, percent); });
}

void TrawBitmap24::makeGrey(int32_t col, int32_t row) {
    if (col < 0 || row < 0 || col >= fwidth || row >= fheight || !getPt())
        return;
    uint8_t* p = pixelAt(col, row);
    const auto m = static_cast<uint8_t>((p[0] + p[1] + p[2]) / 3);
    p[0] = p[1] = p[2] = m;
}

void TrawBitmap24::makeGrey() {
    forEachPixel([](Tbgr& c) {
        const auto m = static_cast<uint8_t>((c.r + c.g + c.b) / 3);
        c = Tbgr{m, m, m};
    });
}

void TrawBitmap24::makeMonochrome(TColor colour) {
    if (colour == 0) {
        makeGrey();
        return;
    }
    const Tbgr target = bgr(colour);
    forEachPixel([target](Tbgr& c) {
        // d is the brightness, and its distance from 255 becomes the percent by which white moves
        // towards the colour. A mean of 51 gives 80 percent; black gives 100, the full colour, and
        // white gives 0 and stays white.
        const int d = (c.r + c.g + c.b) / 3;
        c = FadeColour(kWhite, target, (255.0 - d) / 255.0 * 100.0);
    });
}

void TrawBitmap24::blend(TrawBitmap24& source, double percent) {
    if (source.fwidth != fwidth || source.fheight != fheight || !getPt() || !source.getPt())
        return;
    for (int32_t row = 0; row < fheight; ++row)
        for (int32_t col = 0; col < fwidth; ++col) {
            const uint8_t* s = source.pixelAt(col, row);
            blendAt(col, row, percent, Tbgr{s[0], s[1], s[2]});
        }
}

void TrawBitmap24::blend(TrawBitmap24& source, bool whiteIsTransparent, double percent, int32_t x,
                         int32_t y) {
    blend(source, whiteIsTransparent ? TColor{0xFFFFFF} : TColor{-1}, percent, x, y);
}

void TrawBitmap24::blend(TrawBitmap24& source, TColor transparentColour, double percent, int32_t x,
                         int32_t y) {
    // The sizes must match here as well, although x and y shift the source; the part shifted off
    // the bitmap is dropped by setPixel.
    if (source.fwidth != fwidth || source.fheight != fheight || !getPt() || !source.getPt())
        return;
    for (int32_t row = 0; row < source.fheight; ++row)
        for (int32_t col = 0; col < source.fwidth; ++col) {
            const uint8_t* s = source.pixelAt(col, row);
            const Tbgr c{s[0], s[1], s[2]};
            if (transparentColour >= 0 && colouri(c) == transparentColour)
                continue;
            setPixel(x + col, y + row, percent, c.r, c.g, c.b);
        }
}

void TrawBitmap24::setLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Tbgr colour) {
    const int64_t dx = int64_t{x2} - x1;
    const int64_t dy = int64_t{y2} - y1;
    // A single point is settled first, which keeps the divisors below from being 0: the steep
    // branch has a dy larger in size than dx, the other then a dx that is not 0.
    if (dx == 0 && dy == 0) {
        setPixel(x1, y1, colour);
        return;
    }
    // One pixel per row along steep lines, one per column along the others; only the part that
    // can touch the bitmap is walked.
    if (std::llabs(dx) < std::llabs(dy)) {
        const int64_t step = dy > 0 ? 1 : -1;
        for (int64_t y = y1;; y += step) {
            if (y >= 0 && y < fheight) {
                const double col = x1 + static_cast<double>(dx) * static_cast<double>(y - y1) /
                                            static_cast<double>(dy);
                setPixel(plat::round32(col), static_cast<int32_t>(y), colour);
            }
            if (y == y2)
                break;
        }
    } else {
        const int64_t step = dx > 0 ? 1 : -1;
        for (int64_t x = x1;; x += step) {
            if (x >= 0 && x < fwidth) {
                // From (0, 0) to (3, 1) this gives 0, 0.33, 0.67 and 1, so columns 0 to 3 get rows
                // 0, 0, 1 and 1.
                const double row = y1 + static_cast<double>(dy) * static_cast<double>(x - x1) /
                                            static_cast<double>(dx);
                setPixel(static_cast<int32_t>(x), plat::round32(row), colour);
            }
            if (x == x2)
                break;
        }
    }
}

// ---- drawing into device contexts

void TrawBitmap24::Draw(DC& dc, int32_t x, int32_t y) {
    dc.bitBlt(x, y, fwidth, fheight, getBMdc(), 0, 0, plat::gfx::SRCCOPY);
}

void TrawBitmap24::Draw(DC& dc, TRect box) {
    // The mode is set on the caller's device context and not put back afterwards.
    dc.setStretchBltMode(plat::gfx::HALFTONE);
    dc.stretchBlt(box.left, box.top, box.width(), box.height(), getBMdc(), 0, 0, fwidth, fheight,
                  plat::gfx::SRCCOPY);
}

void TrawBitmap24::DrawExtract(DC& dc, int32_t x, int32_t y, TRect extract) {
    int32_t sx = extract.left;
    int32_t sy = extract.top;
    int32_t w = extract.width();
    int32_t hgt = extract.height();
    // A negative target position starts the source further in and shortens the copy.
    if (x < 0) {
        // x is negative here, so subtracting it moves sx right and adding it shortens w: with x =
        // -5, left 10 and width 20, the copy starts at source column 15, is 15 wide and lands at
        // 0.
        sx -= x;
        w += x;
        x = 0;
    }
    if (y < 0) {
        sy -= y;
        hgt += y;
        y = 0;
    }
    if (w <= 0 || hgt <= 0)
        return;
    dc.bitBlt(x, y, w, hgt, getBMdc(), sx, sy, plat::gfx::SRCCOPY);
}

void TrawBitmap24::DrawExtract(DC& dc, TRect source, TRect target) {
    try {
        dc.setStretchBltMode(plat::gfx::HALFTONE);
        dc.stretchBlt(target.left, target.top, target.width(), target.height(), getBMdc(),
                      source.left, source.top, source.width(), source.height(), plat::gfx::SRCCOPY);
    } catch (const std::exception& e) {
        r_base::log(std::string("TrawBitmap24.DrawExtract: ") + e.what());
    }
}

// ---- drawing into other raw bitmaps

void TrawBitmap24::Draw(TrawBitmap24& target, int32_t x, int32_t y, double percent) {
    Draw(target, x, y, percent, TColor{-1});
}

void TrawBitmap24::Draw(TrawBitmap24& target, int32_t x, int32_t y, double percent,
                        TColor transparentColour) {
    if (!getPt() || !target.getPt())
        return;
    // Asked only for its clip and mapping; the pixels are written straight to the target's memory.
    const DC* tdc = target.getBMdc();
    // Only the source pixels that land inside the target.
    const int64_t c0 = std::max<int64_t>(0, -int64_t{x});
    const int64_t r0 = std::max<int64_t>(0, -int64_t{y});
    // With x = -3, a source 10 wide and a target 5 wide, c0 is 3 and c1 is 8: source columns 3 to
    // 7 land on target columns 0 to 4.
    const int64_t c1 = std::min<int64_t>(fwidth, int64_t{target.fwidth} - x);
    const int64_t r1 = std::min<int64_t>(fheight, int64_t{target.fheight} - y);
    if (c0 >= c1 || r0 >= r1)
        return;
    const bool copy = percent >= 100 && transparentColour < 0;
    // The source columns [a, b) of one row onto the target.
    auto run = [&](int64_t row, int64_t a, int64_t b) {
        const auto ty = static_cast<int32_t>(y + row);
        if (copy) {
            std::memcpy(target.pixelAt(static_cast<int32_t>(x + a), ty),
                        pixelAt(static_cast<int32_t>(a), static_cast<int32_t>(row)),
                        static_cast<std::size_t>(b - a) * 3);
            return;
        }
        for (int64_t col = a; col < b; ++col) {
            const uint8_t* s = pixelAt(static_cast<int32_t>(col), static_cast<int32_t>(row));
            const Tbgr c{s[0], s[1], s[2]};
            if (transparentColour >= 0 && colouri(c) == transparentColour)
                continue;
            target.blendAt(static_cast<int32_t>(x + col), ty, percent, c);
        }
    };
    // A pixel is written where the target's clip shows it. With the usual whole-pixel offset
    // between the target's coordinates and its device, the clip is read once as rectangles and
    // each row's part inside one is written as a run; any other mapping asks pixel by pixel.
    const plat::gfx::Affine m = tdc->toDevice();
    const double ox = std::nearbyint(m.dx);
    const double oy = std::nearbyint(m.dy);
    // Besides being a pure whole-pixel shift, the offsets must be of moderate size, so that the
    // casts below and the sums in int64 stay exact.
    if (!m.isTranslation() || ox != m.dx || oy != m.dy || std::fabs(ox) > 1e9 ||
        std::fabs(oy) > 1e9) {
        for (int64_t row = r0; row < r1; ++row)
            for (int64_t col = c0; col < c1; ++col)
                if (tdc->ptVisible(static_cast<int32_t>(x + col), static_cast<int32_t>(y + row)))
                    run(row, col, col + 1);
        return;
    }
    const auto dx = static_cast<int64_t>(ox);
    const auto dy = static_cast<int64_t>(oy);
    // Each rectangle is written on its own, so this counts on them not overlapping: a pixel in two
    // of them would be blended twice.
    for (const TRect& r : tdc->deviceClipRects()) {
        // The clip rectangle in source columns and rows.
        const int64_t a = std::max<int64_t>(c0, int64_t{r.left} - dx - x);
        // From device to target to source: with an offset dx of 4 and x = 10, a clip from 25 to 40
        // covers source columns 11 up to, but not including, 26.
        const int64_t b = std::min<int64_t>(c1, int64_t{r.right} - dx - x);
        const int64_t top = std::max<int64_t>(r0, int64_t{r.top} - dy - y);
        const int64_t bottom = std::min<int64_t>(r1, int64_t{r.bottom} - dy - y);
        if (a >= b)
            continue;
        for (int64_t row = top; row < bottom; ++row)
            run(row, a, b);
    }
}

void TrawBitmap24::drawSampled(TrawBitmap24& target, double x, double y, double multiply,
                               int64_t cols, int64_t rows, double percent,
                               TColor transparentColour) {
    if (!getPt() || !target.getPt() || !std::isfinite(x) || !std::isfinite(y))
        return;
    const DC* tdc = target.getBMdc();
    const int32_t bx = plat::trunc32(x);
    const int32_t by = plat::trunc32(y);
    const double fx = plat::frac(x);
    const double fy = plat::frac(y);
    // Only the covered pixels that lie inside the target are visited.
    const int64_t c0 = std::max<int64_t>(0, -int64_t{bx});
    const int64_t r0 = std::max<int64_t>(0, -int64_t{by});
    const int64_t c1 = std::min<int64_t>(cols, int64_t{target.fwidth} - bx);
    const int64_t r1 = std::min<int64_t>(rows, int64_t{target.fheight} - by);
    for (int64_t row = r0; row < r1; ++row)
        for (int64_t col = c0; col < c1; ++col) {
            const auto tx = static_cast<int32_t>(bx + col);
            const auto ty = static_cast<int32_t>(by + row);
            if (!tdc->ptVisible(tx, ty))
                continue;
            Tbgr c;
            target.getPixel(tx, ty, c);
            // At multiply 2 and x = 10.25, column 3 lands on target column 13 and samples at 3 / 2
            // - 0.25 = 1.25. Since fx stays below 1, the position stays above -1, the limit below
            // which getPixelD would return without setting dCnt.
            getPixelD(static_cast<double>(col) / multiply - fx,
                      static_cast<double>(row) / multiply - fy, c.r, c.g, c.b, true);
            // Compared after sampling: a mix of the transparent colour with a neighbour is drawn
            // unless it happens to equal that colour.
            if (transparentColour >= 0 && colouri(c) == transparentColour)
                continue;
            target.blendAt(tx, ty, plat::roundEven(dCnt * percent / 4), c);
        }
}

void TrawBitmap24::DrawD(TrawBitmap24& target, double x, double y, double percent,
                         TColor transparentColour) {
    // One column and row more than the source has, because a fractional shift spreads it: 4
    // columns placed at 0.5 touch 5.
    drawSampled(target, x, y, 1.0, int64_t{fwidth} + 1, int64_t{fheight} + 1, percent,
                transparentColour);
}

void TrawBitmap24::DrawD(TrawBitmap24& target, double x, double y, double multiply,
                         double percent) {
    // The negated test also turns away NaN; multiply is a divisor in drawSampled, so 0 must not
    // get there.
    if (!(multiply > 0) || !std::isfinite(multiply))
        return;
    const double cols = std::nearbyint(fwidth * multiply) + 1;
    const double rows = std::nearbyint(fheight * multiply) + 1;
    // More than the target can hold is never visited; this only keeps the counts in range.
    const double most = 4.0e9;
    drawSampled(target, x, y, multiply, static_cast<int64_t>(std::min(cols, most)),
                static_cast<int64_t>(std::min(rows, most)), percent, TColor{-1});
}

void TrawBitmap24::Draw(TrawBitmap24& target, TRect box, double percent) {
    const double bw = box.width();
    const double bh = box.height();
    if (bw <= 0 || bh <= 0 || !target.getPt())
        return;
    const TRect r = TRect::intersect(box, target.fboxPlus);
    for (int32_t row = r.top; row < r.bottom; ++row)
        for (int32_t col = r.left; col < r.right; ++col) {
            Tbgr sample;
            // The position is taken relative to the whole box, not the clipped r, so a box that
            // hangs over the edge keeps its scale. In a box 20 wide, a source 10 wide is read at
            // 2.5 for the sixth column: 5 / 20 * 10.
            getPixelD(sample, (col - box.left) / bw * fwidth, (row - box.top) / bh * fheight);
            if (percent <= 99) {
                Tbgr under;
                target.getPixel(col, row, under);
                sample = FadeColour(under, sample, percent);
            }
            target.setPixel(col, row, sample);
        }
}

} // namespace qv
