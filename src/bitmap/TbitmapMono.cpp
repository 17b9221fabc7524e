/*
 * Manages a 1-bit image that can be drawn on through a device context, changed bit by bit, and
 * loaded from or saved to BMP data. Setting a size only works out the stride and headers; the
 * pixels are made later, by getBitmap, when something first draws or writes, and getBMdc selects
 * them into a context. An accepted size change or a load takes pixels and context apart through
 * doclear, so pointers got earlier from getBitmap, getBMdc or getRow must not be kept across it.
 * Drawing, bit access and saving all work on the same block of pixels at fpt.
 */
#include "bitmap/TbitmapMono.h"

#include "bitmap/TrawBitmap24.h"
#include "foundation/r_base.h"
#include "platform/gfx/BlitCore.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/DC.h"
#include "platform/sys/FileIO.h"

#include <exception>
#include <limits>
#include <utility>

namespace qv {

using plat::gfx::Bitmap;
using plat::gfx::DC;
using plat::gfx::PixelFormat;
using plat::gfx::RGBQuad;
using r_bitmapRaw::GetOffset;

namespace {

constexpr int32_t kHeaderBytes = 62;
constexpr RGBQuad kBlackEntry{0, 0, 0, 0};
constexpr RGBQuad kWhiteEntry{255, 255, 255, 0};

// A colour table entry counts as white when it is nearer to white than to black.
bool nearerWhite(const RGBQuad& q) {
    // The three channels add up to at most 765, half of which is 382.5, so a sum of 382 is black
    // and 383 is white.
    return q.r + q.g + q.b >= 383;
}

// Image bytes plus the 62 header bytes must fit an int32_t, because fImageSize is one and init
// adds the header to it for bfSize. The sum is made in 64 bits so that it cannot wrap before the
// comparison. The height must not be negative, as the cast would turn it into a huge number.
bool fitsHeaders(int32_t width, int32_t height) {
    const uint64_t stride = plat::gfx::strideFor(width, PixelFormat::Mono1);
    return stride * static_cast<uint64_t>(height) + kHeaderBytes <=
           static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
}

} // namespace

TbitmapMono::TbitmapMono() : colours{kBlackEntry, kWhiteEntry} {}

TbitmapMono::~TbitmapMono() {
    clear();
}

void TbitmapMono::clear() {
    doclear(true);
}

void TbitmapMono::doclear(bool resetSize) {
    // The stock pen replaces the custom one while the context still exists; selectPen empties
    // customPen_ as well.
    if (customPen_)
        blackPen();
    // The context takes back the bitmap it held at first, so that h is no longer selected when it
    // is destroyed. fpt points into h and has to go with it.
    if (fdc)
        fdc->selectBitmap(saveH);
    fdc.reset();
    h.reset();
    fpt = nullptr;
    saveH = nullptr;
    if (resetSize) {
        fwidth = 0;
        fheight = 0;
        rowL = 0;
        fImageSize = 0;
    }
}

void TbitmapMono::setSize(int32_t width, int32_t height) {
    // Both sides must be positive, so on an empty bitmap setwidth or setHeight alone changes
    // nothing: the other side is still 0.
    if (width <= 0 || height <= 0)
        return;
    if (!fitsHeaders(width, height)) {
        r_base::log("TbitmapMono: " + std::to_string(width) + " x " + std::to_string(height) +
                    " pixels is too large; the size stays");
        return;
    }
    // Even an unchanged size goes through init and so discards the pixels.
    fwidth = width;
    fheight = height;
    init();
}

void TbitmapMono::setwidth(int32_t width) {
    setSize(width, fheight);
}

void TbitmapMono::setHeight(int32_t height) {
    setSize(fwidth, height);
}

void TbitmapMono::init() {
    if (fwidth <= 0 || fheight <= 0)
        return;
    // The size just stored has to survive, as the lines below use it. For 10 x 3 pixels a row
    // needs 2 bytes, padded to a rowL of 4; fImageSize is 12 and bfSize 74.
    doclear(false);
    rowL = static_cast<int32_t>(plat::gfx::strideFor(fwidth, PixelFormat::Mono1));
    fImageSize = rowL * fheight;
    fh = plat::gfx::BmpFileHeader{};
    fh.bfSize = static_cast<uint32_t>(fImageSize + kHeaderBytes);
    fh.bfOffBits = kHeaderBytes;
    bi = plat::gfx::BmpInfoHeader{};
    bi.biWidth = fwidth;
    bi.biHeight = fheight;
    bi.biBitCount = 1;
    bi.biSizeImage = static_cast<uint32_t>(fImageSize);
}

Bitmap* TbitmapMono::getBitmap() {
    if (!h && fwidth > 0 && fheight > 0) {
        try {
            h = std::make_unique<Bitmap>(fwidth, fheight, PixelFormat::Mono1);
            h->palette().assign(colours.begin(), colours.end());
            fpt = h->bits();
        } catch (const std::exception& e) {
            // After a failure both members are empty again, so the next call makes a new attempt.
            h.reset();
            fpt = nullptr;
            r_base::log(std::string("TbitmapMono: cannot make the bitmap: ") + e.what());
        }
    }
    return h.get();
}

DC* TbitmapMono::getBMdc() {
    getBitmap();
    if (!fdc) {
        fdc = std::make_unique<DC>();
        saveH = fdc->selectBitmap(h.get());
        if (h)
            h->palette().assign(colours.begin(), colours.end());
    }
    return fdc.get();
}

void TbitmapMono::fillBlack() {
    if (getBitmap())
        h->fillBytes(0);
}

void TbitmapMono::fillWhite() {
    if (getBitmap())
        h->fillBytes(255);
}

void TbitmapMono::selectPen(const plat::gfx::Pen& pen, bool custom) {
    getBMdc()->selectPen(pen);
    if (custom)
        customPen_ = pen;
    else
        customPen_.reset();
}

void TbitmapMono::blackPen() {
    selectPen(plat::gfx::stockPen(plat::gfx::BLACK_PEN), false);
}

void TbitmapMono::whitePen() {
    selectPen(plat::gfx::stockPen(plat::gfx::WHITE_PEN), false);
}

void TbitmapMono::blackBrush() {
    getBMdc()->selectBrush(plat::gfx::stockBrush(plat::gfx::BLACK_BRUSH));
}

void TbitmapMono::whiteBrush() {
    getBMdc()->selectBrush(plat::gfx::stockBrush(plat::gfx::WHITE_BRUSH));
}

void TbitmapMono::solidPen(int32_t width, TColor colour) {
    selectPen(plat::gfx::Pen::create(plat::gfx::PS_SOLID, width, colour), true);
}

bool TbitmapMono::isWhite(int32_t col, int32_t row) const {
    if (!fpt || !inRange(col, row))
        return false;
    // Row 0 is the last one in memory. With rowL 4 and height 3, pixel (10, 0) is in byte 4 * 2 +
    // 1 = 9 under the mask 0x80 >> 2 = 0x20.
    const uint8_t* p =
        GetOffset(fpt, static_cast<std::ptrdiff_t>(rowL) * (fheight - 1 - row) + col / 8);
    return (*p & (0x80 >> (col % 8))) != 0;
}

void TbitmapMono::setPixel(int32_t col, int32_t row, bool white) {
    // Unlike isWhite and invert, a write makes the pixels when there are none yet; the range is
    // tested first, so a write outside makes nothing.
    if (!inRange(col, row) || !getBitmap())
        return;
    uint8_t* p = GetOffset(fpt, static_cast<std::ptrdiff_t>(rowL) * (fheight - 1 - row) + col / 8);
    const auto bit = static_cast<uint8_t>(0x80 >> (col % 8));
    *p = static_cast<uint8_t>(white ? (*p | bit) : (*p & ~bit));
}

void TbitmapMono::invert(int32_t col, int32_t row) {
    if (!fpt || !inRange(col, row))
        return;
    uint8_t* p = GetOffset(fpt, static_cast<std::ptrdiff_t>(rowL) * (fheight - 1 - row) + col / 8);
    *p = static_cast<uint8_t>(*p ^ (0x80 >> (col % 8)));
}

uint8_t* TbitmapMono::getRow(int32_t row) {
    if (!fpt || row < 0 || row >= fheight)
        return nullptr;
    return GetOffset(fpt, static_cast<std::ptrdiff_t>(rowL) * (fheight - 1 - row));
}

void TbitmapMono::Draw(DC& dc, int32_t x, int32_t y) {
    dc.bitBlt(x, y, fwidth, fheight, getBMdc(), 0, 0, plat::gfx::SRCCOPY);
}

bool TbitmapMono::saveToMem(std::string& stream) {
    std::string out;
    plat::gfx::appendFileHeader(out, fh);
    plat::gfx::appendInfoHeader(out, bi);
    for (const RGBQuad& q : colours) {
        // BMP colour tables store blue first.
        out.push_back(static_cast<char>(q.b));
        out.push_back(static_cast<char>(q.g));
        out.push_back(static_cast<char>(q.r));
        out.push_back(static_cast<char>(q.reserved));
    }
    // Nothing is made here: a bitmap that has a size but was never drawn on yields the headers and
    // colour table only, and false.
    const bool pixels = fpt != nullptr && fImageSize > 0;
    if (pixels)
        out.append(reinterpret_cast<const char*>(fpt), static_cast<std::size_t>(fImageSize));
    stream = std::move(out);
    return pixels;
}

bool TbitmapMono::savetofile(const std::string& filename) {
    if (!fpt)
        return false;
    std::string data;
    if (!saveToMem(data))
        return false;
    std::string err;
    if (!plat::writeFileAtomic(filename, data, &err)) {
        r_base::log("TbitmapMono.savetofile: " + err);
        return false;
    }
    return true;
}

bool TbitmapMono::loadBytes(std::string_view bytes, const std::string& source) {
    // Decoding goes into a local bitmap, so each early return leaves the current picture
    // untouched.
    Bitmap bm;
    std::string why;
    if (!plat::gfx::decodeBmp(bytes, bm, &why)) {
        r_base::log("TbitmapMono: " + source + " not loaded: " + why);
        return false;
    }
    if (bm.format() != PixelFormat::Mono1) {
        r_base::log("TbitmapMono: " + source + " not loaded: not a 1-bit bitmap");
        return false;
    }
    if (!fitsHeaders(bm.width(), bm.height())) {
        r_base::log("TbitmapMono: " + source + " not loaded: too large");
        return false;
    }
    // A set bit must mean white: turn the bits where the file's colour table says otherwise.
    const bool zeroWhite = nearerWhite(bm.palette()[0]);
    const bool oneWhite = nearerWhite(bm.palette()[1]);
    // When both entries fall on the same side the picture is one plain colour, whatever its bits
    // say. Only a table with white first needs the bits turned over.
    if (zeroWhite && oneWhite)
        bm.fillBytes(255);
    else if (!zeroWhite && !oneWhite)
        bm.fillBytes(0);
    else if (zeroWhite)
        for (std::size_t i = 0; i < bm.sizeBytes(); ++i)
            bm.bits()[i] = static_cast<uint8_t>(~bm.bits()[i]);
    bm.palette().assign(colours.begin(), colours.end());

    // init must run before h is set, because its doclear would drop the new pixels. fpt is read
    // from h after the move, not from bm before it.
    doclear(true);
    fwidth = bm.width();
    fheight = bm.height();
    init();
    h = std::make_unique<Bitmap>(std::move(bm));
    fpt = h->bits();
    return true;
}

bool TbitmapMono::loadFromfile(const std::string& filename) {
    const std::optional<std::string> data = plat::readWholeFile(filename);
    if (!data) {
        r_base::log("TbitmapMono: cannot read " + filename);
        return false;
    }
    return loadBytes(*data, filename);
}

bool TbitmapMono::LoadFromMem(std::string_view stream) {
    return loadBytes(stream, "stream");
}

} // namespace qv
