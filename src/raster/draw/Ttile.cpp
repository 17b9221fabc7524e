// One raster image of the raster manager: its description and its drawing into canvases.
#include "raster/draw/Ttile.h"

#include "raster/draw/TbitMan.h"
#include "raster/draw/TecwDraw.h"
#include "raster/draw/Tsid.h"
#include "raster/r_BitBase.h"

#include "bitmap/Tblend.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TrawBitmap24.h"
#include "bitmap/Twic.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/ImageCodec.h"

#include <cmath>

namespace qv {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

namespace {

// The folder is joined to addonDir without adding a separator, so addonDir has to end in one.
// Without an addon folder the base folder is used, and without os the result is empty.
std::string sidFolder() {
    if (os && !os->addonDir.empty())
        return os->addonDir + "MrSid/";
    return os ? os->fbasedir : std::string();
}

} // namespace

Ttile::Ttile() : blend(std::make_unique<Tblend>()) {}

Ttile::~Ttile() {
    clear();
}

// The error_code overloads report a missing or unreadable file without throwing. The fields are
// filled only after both queries succeed, so a failure returns the default stamp and not one with
// a time but no size.
Ttile::FileStamp Ttile::stampOf(const std::string& filename) {
    FileStamp s;
    std::error_code ec;
    const auto t = std::filesystem::last_write_time(filename, ec);
    if (ec)
        return s;
    const auto n = std::filesystem::file_size(filename, ec);
    if (ec)
        return s;
    s.exists = true;
    s.modified = t;
    s.size = n;
    return s;
}

// Drops every decoder and bitmap that belongs to the old description. The name, size, corners, mp
// and bitdepth stay as they are, so the callers set what they need afterwards; type 0 matches no
// drawing branch in Draw.
void Ttile::clear() {
    bm.reset();
    memBm.reset();
    monochromeBm.reset();
    ecw.reset();
    sid.reset();
    wic.reset();
    // A bitmap lent before belongs to the description that is being replaced.
    externalBm = nullptr;
    fType = 0;
    stretchMode = -1;
    resting = false;
}

bool Ttile::isMono() const {
    return (fType == 3 || fType == 4) && bitdepth == 1;
}

// Only types 3 and 4 report the stored bitdepth. Type 140, for example, gets no bitdepth in
// setfile and is reported as 24 here.
int32_t Ttile::getBitDepth() const {
    return fType == 3 || fType == 4 ? bitdepth : 24;
}

// Looks in the same order as Draw: decoded memory first, then the one-bit file image, then the
// lent bitmap. Null means that no such bitmap is held, as for a file read through ecw, sid or wic,
// or a one-bit file not yet drawn. The tile or the lender keeps ownership.
const Bitmap* Ttile::decodedBitmap() const {
    if (memBm)
        return memBm.get();
    if (monochromeBm)
        return monochromeBm.get();
    return externalBm;
}

void Ttile::RefreshFromFile() {
    // A copy of the name is passed because setfile takes a reference and assigns to fname while
    // using it. The type goes by value, so it survives the reset of fType in clear().
    if (!fname.empty())
        setfile(std::string(fname), fType);
}

void Ttile::setfile(const std::string& filename) {
    setfile(filename, fileTypeOf(filename));
}

// Takes only the size and depth of plain images here; their pixels are loaded by the first Draw.
// Types 14, 100 and 131 open their reader at once, since the corners and mp come from it.
void Ttile::setfile(const std::string& filename, int32_t fileType) {
    clear();
    fType = fileType;
    fname = filename;
    uint32_t depth = 0;
    switch (fileType) {
    case 3:
        if (r_BitBase::GetBmpSize(filename, width, height, depth))
            bitdepth = static_cast<int32_t>(depth);
        break;
    case 4:
        if (r_BitBase::GetTifSize(filename, width, height, depth))
            bitdepth = static_cast<int32_t>(depth);
        break;
    case 5:
        r_BitBase::GetJPGSize(filename, width, height);
        bitdepth = 24;
        break;
    case 14:
    case 100:
        ecw = std::make_unique<TecwDraw>();
        ecw->setname(filename);
        // A reader that failed to open is kept, and the description is left unfilled. Draw and
        // DrawToBitmap therefore test isOpen() again before using it.
        if (ecw->isOpen()) {
            width = ecw->width();
            height = ecw->height();
            x1 = ecw->x1();
            y1 = ecw->y1();
            x2 = ecw->x2();
            y2 = ecw->y2();
            mp = ecw->mp();
            bitdepth = 24;
            r_base::log("ecw " + std::to_string(width) + " " + std::to_string(height) + " " +
                        Tos::DoubleToStringUK(6, mp));
        } else {
            r_base::log(std::string("ecw not present ") +
                        (os && os->FileExists(filename) ? "yes" : "no"));
        }
        break;
    case 131:
        sid = std::make_unique<Tsid>(sidFolder());
        sid->setname(filename);
        if (sid->valid()) {
            width = static_cast<int32_t>(sid->width());
            height = static_cast<int32_t>(sid->height());
            x1 = sid->minx();
            y1 = sid->miny();
            x2 = sid->maxx();
            y2 = sid->maxy();
            mp = sid->mp();
            bitdepth = 24;
        }
        break;
    case 140:
        r_BitBase::GetPNGSize(filename, width, height);
        break;
    default:
        break;
    }
    // The size is passed as copies, so width and height stay as read whatever the lookup does with
    // them. An image without calibration uses its own pixels as coordinates: 800 x 600 gets the
    // corners (0, 0) and (800, 600) with mp 1.
    if (isPlainImageType(fileType)) {
        int32_t w = width, h = height;
        if (!theBitMan().calibrated(filename, w, h, x1, y1, x2, y2, mp)) {
            x1 = 0;
            y1 = 0;
            x2 = width;
            y2 = height;
            mp = 1;
        }
    }
}

void Ttile::setfile(const std::string& filename, int32_t fileType, double ax1, double ay1,
                    double ax2, double ay2) {
    // The file is described first, because that call sets corners of its own which the given ones
    // must replace. For plain images mp then follows from the x extent alone: 1000 to 3000 over
    // 500 pixels gives 4. Other types keep the reader's mp.
    setfile(filename, fileType);
    x1 = ax1;
    y1 = ay1;
    x2 = ax2;
    y2 = ay2;
    if (isPlainImageType(fileType) && width > 0)
        mp = (x2 - x1) / width;
}

void Ttile::setmem(int32_t fileType, std::string_view stream) {
    // An amp of 0 makes the longer overload return before it touches the corners and mp.
    setmem(fileType, stream, 0, 0, 0, 0, 0);
}

void Ttile::setmem(int32_t fileType, std::string_view stream, double ax1, double ay1, double ax2,
                   double ay2, double amp) {
    clear();
    // With no name, RefreshFromFile does nothing, so it cannot replace the memory image by an
    // earlier file.
    fname.clear();
    fType = fileType;
    if (isPlainImageType(fileType)) {
        auto b = std::make_unique<Bitmap>();
        std::string error;
        plat::gfx::ImageInfo info;
        // One-bit pictures stay one-bit; everything else is decoded to 24 bits.
        const PixelFormat f = plat::gfx::probeImage(stream, info) && info.bitsPerPixel() == 1
                                  ? PixelFormat::Mono1
                                  : PixelFormat::Bgr24;
        // The stream is decoded during the call and no reference to it is kept in the tile. A
        // failure is logged and leaves memBm empty, so the size and depth below are not updated.
        if (plat::gfx::decodeImage(stream, *b, f, &error))
            memBm = std::move(b);
        else
            r_base::log("** Ttile.setmem: " + error);
    }
    if (memBm) {
        width = memBm->width();
        height = memBm->height();
        bitdepth = TbitMan::depthFromFormat(memBm->format());
    }
    if (amp == 0)
        return;
    x1 = ax1;
    y1 = ay1;
    x2 = ax2;
    y2 = ay2;
    // A negative amp asks for the scale to be derived: x from 0 to 1000 over 250 pixels gives 4.
    // Any other amp is stored as given, and so is a negative one when there is no width to divide
    // by.
    mp = amp < 0 && width > 0 ? (x2 - x1) / width : amp;
}

void Ttile::setBm(Bitmap* bitmap) {
    setBm(bitmap, 0, 0, 1);
}

// The bitmap is only borrowed: it must outlive its use here, until clear() or another set call
// drops the pointer. The far corner is derived from the size: 100 x 50 pixels at (10, 20) with amp
// 2 ends at (210, 120).
void Ttile::setBm(Bitmap* bitmap, double ax1, double ay1, double amp) {
    clear();
    fname.clear();
    externalBm = bitmap;
    if (!bitmap)
        return;
    // Type 3 makes isMono and getBitDepth report the depth of the lent bitmap instead of a fixed
    // 24.
    fType = 3;
    width = bitmap->width();
    height = bitmap->height();
    bitdepth = TbitMan::depthFromFormat(bitmap->format());
    x1 = ax1;
    y1 = ay1;
    mp = amp;
    x2 = x1 + mp * width;
    y2 = y1 + mp * height;
}

// ---- drawing

void Ttile::dostretch(Bitmap& source, TRect rect, plat::gfx::Canvas& canvas, int32_t viewX,
                      int32_t viewY, int32_t viewwidth, int32_t viewheight) {
    plat::gfx::DC* target = canvas.handle();
    if (!target || viewwidth <= 0 || viewheight <= 0 || rect.width() <= 0 || rect.height() <= 0)
        return;
    // Records the last step reached, so that the log line in the handler shows where an exception
    // came from. Exceptions derived from std::exception end here and do not reach Draw.
    const char* mark = "a";
    try {
        // The palette is changed in the source bitmap itself and stays changed after the draw.
        // Colour 0 leaves the palette as it is.
        if (source.format() == PixelFormat::Mono1 && blackcolour != 0)
            source.palette() = TbitMan::monoPalette(blackcolour);
        // A negative stretchMode stands for the default, HALFTONE.
        const int mode = stretchMode < 0 ? plat::gfx::HALFTONE : stretchMode;
        plat::gfx::DC src(&source);
        const int32_t w = rect.width();
        const int32_t h = rect.height();
        // The widths alone choose the branch. A source 100 wide for a view 300 wide is first
        // doubled to 200, so the final stretch enlarges by 1.5 instead of 3.
        if (w < viewwidth) {
            // Enlarging: each source pixel first becomes 2 x 2, so that the final stretch never
            // magnifies a source pixel straight from the image.
            mark = "b";
            // The zoom bitmap belongs to the manager and is not private to this tile, so its
            // contents count only until the second stretch below.
            TcanvasBitmap& zoom = theBitMan().zoomBm();
            zoom.grow(2 * w, 2 * h);
            mark = "b0";
            // COLORONCOLOR repeats pixels without mixing them, so the doubled image holds only
            // source colours; any smoothing is left to the second stretch with mode.
            blend->StretchBlt(zoom.dc(), 0, 0, 2 * w, 2 * h, src, rect.left, rect.top, w, h,
                              plat::gfx::SRCCOPY, plat::gfx::COLORONCOLOR);
            mark = "b1";
            blend->StretchBlt(*target, viewX, viewY, viewwidth, viewheight, zoom.dc(), 0, 0, 2 * w,
                              2 * h, plat::gfx::SRCCOPY, mode);
            mark = "b2";
        } else if (w == viewwidth) {
            mark = "c";
            blend->CopyRect(*target, src,
                            TRect{viewX, viewY, viewX + viewwidth, viewY + viewheight}, rect.left,
                            rect.top);
        } else {
            mark = "c";
            blend->StretchBlt(*target, viewX, viewY, viewwidth, viewheight, src, rect.left,
                              rect.top, w, h, plat::gfx::SRCCOPY, mode);
        }
    } catch (const std::exception& e) {
        r_base::log(std::string("** Ttile doStretch: ") + mark + " " + e.what());
    }
}

// False means only that an abort was seen. An empty source box, a file that cannot be loaded and a
// closed reader all return true with nothing drawn.
bool Ttile::Draw(plat::gfx::Canvas& canvas, int32_t viewX, int32_t viewY, int32_t viewwidth,
                 int32_t viewheight, TRect sourcebox) {
    // Clears an abort left from an earlier draw, so the test further down reacts only to one
    // raised since. Bitmaps in memory are drawn before that test and are not held up by it.
    if (os)
        os->setabort(false);
    if (sourcebox.left >= sourcebox.right || sourcebox.top >= sourcebox.bottom)
        return true;
    if (resting)
        wakeup();
    if (memBm || externalBm) {
        dostretch(memBm ? *memBm : *externalBm, sourcebox, canvas, viewX, viewY, viewwidth,
                  viewheight);
        return true;
    }
    if (os && os->getabort())
        return false;
    if (isPlainImageType(fType) && bitdepth == 1) {
        // The decoded image is kept until clear(). After a failed load the pointer stays empty, so
        // the next Draw tries the file again.
        if (!monochromeBm) {
            auto b = std::make_unique<Bitmap>();
            std::string error;
            if (!plat::gfx::loadImage(fname, *b, PixelFormat::Mono1, &error)) {
                r_base::log("** Ttile: " + fname + ": " + error);
                return true;
            }
            monochromeBm = std::move(b);
        }
        // BLACKONWHITE combines merged pixels with AND, so thin black lines survive shrinking. The
        // mode is set again on every draw, so a change of blackTakesPrecedence takes effect with
        // the next one.
        stretchMode = blackTakesPrecedence ? plat::gfx::BLACKONWHITE : -1;
        dostretch(*monochromeBm, sourcebox, canvas, viewX, viewY, viewwidth, viewheight);
    } else if (isPlainImageType(fType)) {
        if (theBitMan().useAlias)
            return true;
        if (!wic)
            wic = std::make_unique<Twic>(fname);
        wic->Draw(canvas, sourcebox, TRect{viewX, viewY, viewX + viewwidth, viewY + viewheight});
    } else if (fType == 14 || fType == 100) {
        if (!ecw || !ecw->isOpen()) {
            r_base::log("ecw not present ");
            return true;
        }
        if (!bm)
            bm = std::make_unique<TrawBitmap24>();
        // The box is read at one bitmap pixel per source pixel, and dostretch does the scaling.
        // The memory needed thus grows with the source box, not with the view.
        bm->setsize(sourcebox.width(), sourcebox.height());
        ecw->DrawToBMP(*bm, sourcebox.width(), sourcebox, sourcebox.height());
        if (Bitmap* b = bm->getBitmap())
            dostretch(*b, TRect{0, 0, b->width(), b->height()}, canvas, viewX, viewY, viewwidth,
                      viewheight);
    } else if (fType == 131 && sid && sid->valid()) {
        // The position comes from mp, centrey and centrex, which must be set beforehand; the
        // source box served only for the empty test at the top.
        sid->draw(canvas, TRect{0, 0, viewwidth, viewheight}, mp, centrey, centrex);
    }
    return true;
}

// Cuts the source rectangle to the image, widens it to whole pixels and moves the view edges by
// the same amounts, so that the picture keeps its place and scale. The integer overload then draws
// the result.
bool Ttile::Draw(plat::gfx::Canvas& canvas, int32_t viewX, int32_t viewY, int32_t viewwidth,
                 int32_t viewheight, double sourceX1, double sourceY1, double sourceX2,
                 double sourceY2) {
    // A view without width or height, or an empty source, has no scale to draw at.
    if (viewwidth <= 0 || viewheight <= 0 || !(sourceX2 > sourceX1) || !(sourceY2 > sourceY1))
        return true;
    double left = viewX;
    double top = viewY;
    double right = viewX + viewwidth;
    double bottom = viewY + viewheight;
    // Source pixels per view pixel, taken before any clipping, so every later shift of an edge
    // uses the scale the caller asked for.
    const double px = (sourceX2 - sourceX1) / viewwidth;
    const double py = (sourceY2 - sourceY1) / viewheight;
    // With an image 100 wide and a source from -50 to 150 on a view 400 wide, px is 0.5: the left
    // edge moves in to 100 and the right edge to 300.
    if (sourceX1 < 0) {
        left -= sourceX1 / px;
        sourceX1 = 0;
    }
    if (sourceY1 < 0) {
        top -= sourceY1 / py;
        sourceY1 = 0;
    }
    if (sourceX2 > width) {
        right -= (sourceX2 - width) / px;
        sourceX2 = width;
    }
    if (sourceY2 > height) {
        bottom -= (sourceY2 - height) / py;
        sourceY2 = height;
    }
    // A source wholly outside the image ends here: -20 to -5 has been cut to 0 to -5, which is
    // empty.
    if (!(sourceX2 > sourceX1) || !(sourceY2 > sourceY1))
        return true;
    // Rounds the source outward, since the integer overload takes whole pixels only. With px 0.5,
    // a start of 10.25 becomes 10 and the view edge moves left by 0.5. The drawing can therefore
    // reach past the given view by less than one source pixel on a side.
    if (const double f = sourceX1 - std::floor(sourceX1); f > 0) {
        sourceX1 -= f;
        left -= f / px;
    }
    if (const double f = sourceY1 - std::floor(sourceY1); f > 0) {
        sourceY1 -= f;
        top -= f / py;
    }
    // An end of 20.25 becomes 21, and with px 0.5 the view edge moves right by 1.5. The end cannot
    // pass the image again, because it was already cut to width, a whole number.
    if (const double f = sourceX2 - std::floor(sourceX2); f > 0) {
        sourceX2 += 1 - f;
        right += (1 - f) / px;
    }
    if (const double f = sourceY2 - std::floor(sourceY2); f > 0) {
        sourceY2 += 1 - f;
        bottom += (1 - f) / py;
    }
    const int32_t vx = plat::round32(left);
    const int32_t vy = plat::round32(top);
    return Draw(canvas, vx, vy, plat::round32(right - left), plat::round32(bottom - top),
                TRect{plat::round32(sourceX1), plat::round32(sourceY1), plat::round32(sourceX2),
                      plat::round32(sourceY2)});
}

// Fits the whole image centred into the box with its proportions kept; the strips left over are
// not painted.
bool Ttile::DrawToBox(plat::gfx::Canvas& canvas, TRect box) {
    if (width <= 0 || height <= 0 || box.width() <= 0 || box.height() <= 0)
        return true;
    const double a = static_cast<double>(width) / height;
    TRect r = box;
    // A box relatively wider than the image limits the height, otherwise the width does. An image
    // of 200 x 100 in a 100 x 100 box has a = 2, so it is drawn 50 high, starting 25 below the
    // top.
    if (static_cast<double>(box.width()) / box.height() >= a) {
        const int32_t w = plat::round32(box.height() * a);
        r.left = box.left + (box.width() - w) / 2;
        r.right = r.left + w;
    } else {
        const int32_t h = plat::round32(box.width() / a);
        r.top = box.top + (box.height() - h) / 2;
        r.bottom = r.top + h;
    }
    return Draw(canvas, r.left, r.top, r.width(), r.height(), TRect{0, 0, width, height});
}

bool Ttile::DrawToBitmap(Bitmap& target, int32_t viewwidth, int32_t viewheight, TRect sourcebox) {
    if (sourcebox.left >= sourcebox.right || sourcebox.top >= sourcebox.bottom)
        return true;
    // A closed reader is reported as false here, whereas Draw would return true with nothing
    // drawn. The test also covers the direct use of ecw below.
    if ((fType == 14 || fType == 100) && (!ecw || !ecw->isOpen()))
        return false;
    plat::gfx::DC dc(&target);
    if (fType == 100 && sourcebox.width() >= viewwidth) {
        // Not enlarged: the reader reads the box straight at the target's resolution.
        if (!bm)
            bm = std::make_unique<TrawBitmap24>();
        // Draw uses the same bitmap at the size of its source box, so it has to be sized anew
        // before each read.
        bm->setsize(viewwidth, viewheight);
        const bool ok = ecw->DrawToBMP(*bm, viewwidth, sourcebox, viewheight);
        // The target is touched only after a successful read; otherwise it keeps its contents and
        // the caller gets false.
        if (Bitmap* b = bm->getBitmap(); ok && b) {
            plat::gfx::DC src(b);
            blend->CopyRect(dc, src, TRect{0, 0, viewwidth, viewheight}, 0, 0);
        }
        return ok;
    }
    plat::gfx::Canvas canvas(&dc);
    return Draw(canvas, 0, 0, viewwidth, viewheight, sourcebox);
}

} // namespace qv
