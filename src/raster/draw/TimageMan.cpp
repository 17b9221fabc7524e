/*
 * Keeps a list of opened map images and draws the part of each that falls in a view, converting
 * between ground coordinates, image pixels and screen pixels. An image enters through add, which
 * reads its type, box and pixel size; its decoder is opened on first use and stays with its
 * TimageOb. Drawing then splits by file type: the imaging component, the ECW reader, the tile
 * set's own drawing, or extracts stretched through a work bitmap. Opacity works by copying the
 * view's surface before drawing and mixing that copy back afterwards. The work bitmap and the
 * background copy are shared by all images of the manager, so one drawing must finish before the
 * next begins. Merging, resizing, saving and recalibrating reuse the same pieces.
 */
#include "raster/draw/TimageMan.h"

#include "bitmap/Tbm24.h"
#include "bitmap/TbmSmooth.h"
#include "bitmap/Twic.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFile.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/sys/FileIO.h"
#include "raster/Tecw.h"
#include "raster/draw/TecwCompress.h"
#include "raster/draw/TecwDraw.h"
#include "raster/draw/TimageDir.h"
#include "raster/draw/r_ReVurav.h"
#include "raster/r_BitBase.h"
#include "raster/r_ecw.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace qv {

TimageMan* imageMan = nullptr;

// Creates the manager on the first call and stores it in imageMan, so code that reads imageMan
// directly may still find null before then.
TimageMan& theImageMan() {
    if (!imageMan)
        imageMan = new TimageMan();
    return *imageMan;
}

namespace {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

// The Win32 HALFTONE stretch mode, which averages source pixels when a picture is shrunk instead
// of dropping rows and columns.
constexpr int kHalftone = 4;

// These types go through r_ecw and TecwDraw and have no Twic, which is why makeExtract and
// DrawRect turn them away.
bool isEcwType(int32_t type) {
    return type == 14 || type == 100 || type == 210;
}

// Type 3 is written as BMP, 4 as TIFF and 5 as JPEG in saveWithTrailer. These are also the types
// saved with a calibration trailer.
bool isOrdinaryType(int32_t type) {
    return type >= 3 && type <= 5;
}

constexpr int32_t kPng = 140;

// Images decoded by the imaging component and placed by a world file: the ordinary types and
// PNG (which has no calibration trailer and is not written with one).
bool isDecodedType(int32_t type) {
    return isOrdinaryType(type) || type == kPng;
}

bool finite(double v) {
    return std::isfinite(v);
}

// A double rounded half to even and clamped into [lo, hi]; the caller checked it is finite.
int32_t clampRound(double v, int32_t lo, int32_t hi) {
    // The clamp happens while the value is still a double, because converting an out-of-range
    // double to int32_t is undefined. With the default rounding mode 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int32_t>(
        std::clamp(std::nearbyint(v), static_cast<double>(lo), static_cast<double>(hi)));
}

// Moves from a towards b by the share t: 0 gives a, 1 gives b, and fade(100, 200, 0.25) gives 125.
// Working in doubles keeps b - a from wrapping when b is the smaller.
uint8_t fade(uint8_t a, uint8_t b, double t) {
    return static_cast<uint8_t>(
        std::clamp(std::nearbyint(a + (static_cast<double>(b) - a) * t), 0.0, 255.0));
}

// Compares byte by byte without regard to case. Two different spellings of one path, such as a
// relative and an absolute one, count as different names.
bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The view's drawing surface: its 24-bit bitmap, else its bitmap, else the bitmap selected into
// its canvas.
Bitmap* surfaceOf(Tview& view) {
    // The order matters to the callers that blend: the surface copied before drawing must be the
    // one the drawing lands on.
    if (view.fbm24)
        return view.fbm24->getBitmap();
    if (view.fbm)
        return view.fbm;
    if (view.canvas && view.canvas->handle())
        return view.canvas->handle()->bitmap();
    return nullptr;
}

// The view's box cut to its surface.
TRect surfaceBox(Tview& view, const Bitmap& surface) {
    return TRect::intersect(view.box, TRect{0, 0, surface.width(), surface.height()});
}

// Sets a flag for the length of a scope and puts the old value back.
class TflagScope {
public:
    // old_ is initialised before the body overwrites the flag. The flag is held by reference, so
    // it must outlive the scope.
    TflagScope(bool& flag, bool value) : flag_(flag), old_(flag) { flag_ = value; }
    ~TflagScope() { flag_ = old_; }
    TflagScope(const TflagScope&) = delete;
    TflagScope& operator=(const TflagScope&) = delete;

private:
    bool& flag_;
    bool old_;
};

} // namespace

// Finds the image pixels that a view shows (source) and the screen box they fill (target). Returns
// false when the sizes are unusable or nothing overlaps; source and target may then be partly
// written, so callers must not use them.
bool visiblePart(const Tview& view, double x1, double y1, double x2, double y2, double mp,
                 int32_t width, int32_t height, TRect& source, TRect& target) {
    if (!(finite(x1) && finite(y1) && finite(x2) && finite(y2) && finite(mp) && mp > 0) ||
        width <= 0 || height <= 0)
        return false;
    // The overlap of the image and the view in ground units. Ground y grows upwards while image
    // rows count down from y2, so the top row below comes from y2 - top.
    const double left = std::max(x1, view.leftx());
    const double bottom = std::max(y1, view.bottomy());
    const double right = std::min(x2, view.rightx());
    const double top = std::min(y2, view.topy());
    if (!(left < right && bottom < top))
        return false;
    // Pixel edges in doubles, clamped to the image before they become integers.
    source.left = clampRound((left - x1) / mp, 0, width);
    source.top = clampRound((y2 - top) / mp, 0, height);
    source.right = clampRound((right - x1) / mp, 0, width);
    source.bottom = clampRound((y2 - bottom) / mp, 0, height);
    // A view narrower (or lower) than one of the image's pixels lies within it: it shows that
    // pixel, not nothing.
    auto wholePixels = [](double from, double to, int32_t most, int32_t& lo, int32_t& hi) {
        // With a view from 10.1 to 10.4 pixels both edges round to 10 and the span is empty; floor
        // and ceil then give 10 to 11, which is the one pixel the view lies in. A span that is
        // already non-empty keeps its rounded edges.
        if (hi > lo)
            return;
        lo = static_cast<int32_t>(std::clamp(std::floor(from), 0.0, static_cast<double>(most)));
        hi = static_cast<int32_t>(std::clamp(std::ceil(to), 0.0, static_cast<double>(most)));
    };
    wholePixels((left - x1) / mp, (right - x1) / mp, width, source.left, source.right);
    wholePixels((y2 - top) / mp, (y2 - bottom) / mp, height, source.top, source.bottom);
    if (source.right <= source.left || source.bottom <= source.top)
        return false;
    // The ground box snapped back to those pixel edges, then to the screen, clamped to the view
    // (with one pixel to spare at right and bottom).
    double sl = 0, st = 0, sr = 0, sb = 0;
    // Uses the rounded pixel edges, not the view's edges, so that whole image pixels land where
    // they belong on the ground. When enlarged, a partly visible pixel may therefore begin outside
    // the view, and the clamp below cuts it.
    view.screenXYd(x1 + source.left * mp, y2 - source.top * mp, sl, st);
    view.screenXYd(x1 + source.right * mp, y2 - source.bottom * mp, sr, sb);
    if (!(finite(sl) && finite(st) && finite(sr) && finite(sb)))
        return false;
    const TRect& vb = view.box;
    target.left = clampRound(sl, vb.left, vb.right);
    target.top = clampRound(st, vb.top, vb.bottom);
    target.right = clampRound(sr, vb.left, vb.right + 1);
    target.bottom = clampRound(sb, vb.top, vb.bottom + 1);
    // Widens the box by one pixel while it ends inside the view, so rounding leaves no gap before
    // a neighbouring tile. With vb.right at 800, an edge at 799 becomes 800, one at 800 stays, and
    // one at 900 was clamped to 801, so callers that write to rows directly must cut the box to
    // the surface.
    if (target.right < vb.right)
        ++target.right;
    if (target.bottom < vb.bottom)
        ++target.bottom;
    return target.right > target.left && target.bottom > target.top;
}

TimageOb::TimageOb() = default;
TimageOb::~TimageOb() = default;

// Tells whether the box, pixel size and dimensions can be divided and multiplied without giving
// nonsense. It does not check that x1 lies below x2; visiblePart rejects a reversed box because
// the overlap is then empty.
bool TimageOb::placeable() const {
    return finite(x1) && finite(y1) && finite(x2) && finite(y2) && finite(mp) && mp > 0 &&
           width > 0 && height > 0;
}

TimageMan::TimageMan() : smooth(std::make_unique<TbmSmooth>()), temp(std::make_unique<Tbm24>()) {
    // merge reaches through wicBase for its white-is-transparent flag, so a manager must have been
    // built before wicBase is used.
    if (!wicBase)
        wicBase = new TwicBase(); // the imaging component's shared object lives to program end
}

TimageMan::~TimageMan() {
    clear();
}

// Frees every TimageOb. Pointers held elsewhere are not reset, so the tiles of a TimageDir must
// give up their imageOb before this runs.
void TimageMan::clear() {
    files.clear();
}

// Accepts the -1 that find and add return and answers null, so their results can be passed
// straight in. The object sits behind a unique_ptr, so its address survives growth of the list,
// while its index shifts when an earlier entry is deleted.
TimageOb* TimageMan::getItem(int32_t index) const {
    if (index < 0 || index >= getcount())
        return nullptr;
    return files[static_cast<std::size_t>(index)].ob.get();
}

int32_t TimageMan::find(const std::string& fileName) const {
    for (std::size_t i = 0; i < files.size(); ++i)
        if (sameName(files[i].name, fileName))
            return static_cast<int32_t>(i);
    return -1;
}

// Appends an entry without looking for one of the same name; find then returns the earlier of the
// two. A file whose calibration cannot be read is still listed, and placeable keeps it from being
// drawn.
int32_t TimageMan::add(const std::string& fileName) {
    std::error_code ec;
    if (fileName.empty() || !std::filesystem::is_regular_file(fileName, ec)) {
        lasterror = "not found: " + fileName;
        log(lasterror);
        return -1;
    }
    auto ob = std::make_unique<TimageOb>();
    ob->filename = fileName;
    ob->filetype = r_BitBase::getfiletype(fileName);
    updateFromFile(*ob);
    files.push_back({fileName, std::move(ob)});
    return getcount() - 1;
}

// Fills the box, pixel size, dimensions and depth from the file according to its type. Other types
// keep the values they had.
void TimageMan::updateFromFile(TimageOb& ob) {
    const auto sizeOf = [](double extent, double mp) {
        // A zero pixel size gives infinity or NaN, which becomes size 0 and so makes the image not
        // placeable. An extent of 1000 at 2.5 per pixel gives 400.
        const double v = extent / mp;
        return finite(v) ? clampRound(v, 0, std::numeric_limits<int32_t>::max()) : 0;
    };
    switch (ob.filetype) {
    case 3:
    case 4:
    case 5:
    case kPng:
        ob.calibrated = r_BitBase::getCalibration(ob.filename, ob.x1, ob.y1, ob.x2, ob.y2, ob.mp,
                                                  ob.width, ob.height);
        // lastDepth takes no file name, so it has to be read right after the getCalibration call
        // for this file.
        ob.depth = r_BitBase::lastDepth();
        break;
    case 14:
    case 100:
    case 210:
        ob.calibrated = r_ecw::getBounds(ob.filename, ob.x1, ob.y1, ob.x2, ob.y2, ob.mp);
        ob.width = ob.calibrated ? sizeOf(ob.x2 - ob.x1, ob.mp) : 0;
        ob.height = ob.calibrated ? sizeOf(ob.y2 - ob.y1, ob.mp) : 0;
        ob.depth = 24;
        break;
    case 215:
        ob.calibrated = true;
        // An existing tile set object is kept, so calling this again copies its values without
        // opening the set anew.
        if (!ob.reVurav)
            ob.reVurav = std::make_unique<TreVurav>(ob.filename);
        if (ob.reVurav->valid()) {
            ob.x1 = ob.reVurav->fx1;
            ob.y1 = ob.reVurav->fy1;
            ob.x2 = ob.reVurav->fx2;
            ob.y2 = ob.reVurav->fy2;
            ob.mp = (ob.reVurav->fmp1 + ob.reVurav->fmp2) / 2;
            ob.width = sizeOf(ob.x2 - ob.x1, ob.mp);
            ob.height = sizeOf(ob.y2 - ob.y1, ob.mp);
        } else {
            log("tile set: " + ob.reVurav->lasterror);
        }
        ob.depth = 24;
        break;
    default:
        break;
    }
    // Drops the decoder so that the next ensureWic opens the file again instead of serving the old
    // picture.
    ob.wic.reset();
}

// Test-decodes an ordinary image band by band and drops each band, so a large picture never has to
// fit in memory whole. Other types return true without being read.
bool TimageMan::decodes(const TimageOb& ob, std::string& why) {
    why.clear();
    if (!isOrdinaryType(ob.filetype))
        return true;
    if (ob.width <= 0 || ob.height <= 0) {
        why = "the image has no size";
        return false;
    }
    // Rows of at most kMaxDecodePixels, the decoders' own limit for one picture.
    const int64_t rows = std::max<int64_t>(1, plat::gfx::kMaxDecodePixels / ob.width);
    for (int64_t top = 0; top < ob.height; top += rows) {
        // The sum is taken in 64 bits, since top + rows may pass the int32_t range before it is
        // cut to the height.
        const auto bottom = static_cast<int32_t>(std::min<int64_t>(ob.height, top + rows));
        plat::gfx::Bitmap band;
        if (!plat::gfx::loadImageRect(ob.filename,
                                      TRect{0, static_cast<int32_t>(top), ob.width, bottom}, band,
                                      PixelFormat::Mono1, &why)) {
            // The reason without the file's name, which the caller names.
            if (why.starts_with(ob.filename + ": "))
                why.erase(0, ob.filename.size() + 2);
            return false;
        }
    }
    return true;
}

// Frees the image and moves later entries down by one, so indexes held across this call no longer
// fit.
void TimageMan::Delete(int32_t index) {
    if (index < 0 || index >= getcount())
        return;
    files.erase(files.begin() + index);
}

void TimageMan::Delete(TimageOb*& ob) {
    if (!ob)
        return;
    // Searches by address and does not look inside the object. The caller's pointer is set to null
    // whether or not an entry was found.
    const auto at = std::find_if(files.begin(), files.end(),
                                 [ob](const Tentry& e) { return e.ob.get() == ob; });
    if (at != files.end())
        files.erase(at);
    ob = nullptr;
}

bool TimageMan::getbounds(const std::string& fileName, double& x1, double& y1, double& x2,
                          double& y2, double& mp) {
    // A listed image answers from memory, including values set by AmendCalibration, without
    // touching the file.
    if (const TimageOb* ob = getItem(find(fileName))) {
        x1 = ob->x1;
        y1 = ob->y1;
        x2 = ob->x2;
        y2 = ob->y2;
        mp = ob->mp;
        return true;
    }
    const int32_t type = r_BitBase::getfiletype(fileName);
    if (isDecodedType(type)) {
        // Read into locals first, so the caller's values stay as they were when the calibration
        // fails.
        double a = 0, b = 0, c = 0, d = 0, m = 0;
        if (!r_BitBase::getCalibration(fileName, a, b, c, d, m))
            return false;
        x1 = a;
        y1 = b;
        x2 = c;
        y2 = d;
        mp = m;
        return true;
    }
    if (isEcwType(type))
        return r_ecw::getBounds(fileName, x1, y1, x2, y2, mp);
    if (type == 215) {
        const TreVurav set(fileName);
        if (!set.valid())
            return false;
        x1 = set.fx1;
        y1 = set.fy1;
        x2 = set.fx2;
        y2 = set.fy2;
        mp = set.fmp1;
        return true;
    }
    return false;
}

bool TimageMan::getbounds(const std::string& fileName, double& x1, double& y1, double& x2,
                          double& y2) {
    double mp = 0;
    return getbounds(fileName, x1, y1, x2, y2, mp);
}

// Opens the decoder once and keeps it. A file that failed to open keeps its Twic of zero size, so
// later calls fail quickly until updateFromFile resets it.
bool TimageMan::ensureWic(TimageOb& ob) {
    if (!ob.wic)
        ob.wic = std::make_unique<Twic>(ob.filename);
    return ob.wic->fwidth > 0 && ob.wic->fheight > 0;
}

// Decodes a box of image pixels one to one into target. The box is cut to the image first, so
// target may come out smaller than asked, which DrawRect checks by comparing sizes.
void TimageMan::makeExtract(Tbm24& target, TRect box, TimageOb& ob) {
    if (isEcwType(ob.filetype) || ob.filetype == 215)
        return;
    box.left = std::max(box.left, 0);
    box.top = std::max(box.top, 0);
    box.right = std::min(box.right, ob.width);
    box.bottom = std::min(box.bottom, ob.height);
    if (box.left >= box.right || box.top >= box.bottom || !ensureWic(ob))
        return;
    const int32_t w = box.right - box.left;
    const int32_t h = box.bottom - box.top;
    target.setsize(w, h);
    if (!target.getPt())
        return;
    ob.wic->DrawExtract(target, TRect{0, 0, w, h}, box);
    if (ob.depth != 1 || blackColour == 0)
        return;
    // One-bit images decode black and white: the pixels that are not white take the colour.
    const auto r = static_cast<uint8_t>(blackColour & 0xFF);
    // The colour holds red in its lowest byte, while the bitmap stores blue first. A blackColour
    // of 255 is pure red and is written as the bytes 0, 0, 255.
    const auto g = static_cast<uint8_t>((blackColour >> 8) & 0xFF);
    const auto b = static_cast<uint8_t>((blackColour >> 16) & 0xFF);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* p = target.rowPt(y);
        for (int32_t x = 0; x < w; ++x, p += 3)
            if (p[0] != 255) {
                p[0] = b;
                p[1] = g;
                p[2] = r;
            }
    }
}

bool TimageMan::resize(std::unique_ptr<Tbm24>& out, double factor, TimageOb& ob) {
    out.reset();
    // Written as a negated range so that a NaN factor is refused too. out has already been reset,
    // so it is null after any failure.
    if (!(factor >= 0.01 && factor <= 5) || ob.width <= 0 || ob.height <= 0)
        return false;
    auto bm = std::make_unique<Tbm24>();
    bm->setsize(plat::round32(factor * ob.width), plat::round32(factor * ob.height));
    if (!bm->getPt() || !bm->getBMdc())
        return false;
    bm->fillWhite();
    plat::gfx::Canvas canvas(bm->getBMdc());
    DrawRect(canvas, TRect{0, 0, bm->width(), bm->height()}, TRect{0, 0, ob.width, ob.height}, ob);
    out = std::move(bm);
    return true;
}

// Draws georeferenced images into one bitmap that covers them all, later names over earlier ones.
// All calibrations are read before target is touched, but x1 to y2 may already hold a partial box
// when a later name fails.
bool TimageMan::merge(Tbm24& target, const std::vector<std::string>& names, int32_t limit,
                      double& x1, double& y1, double& x2, double& y2, double& mp) {
    if (names.empty() || limit <= 0)
        return false;
    double sum = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
        double a = 0, b = 0, c = 0, d = 0, m = 0;
        if (!r_BitBase::getCalibration(names[i], a, b, c, d, m) || !(m > 0) || !finite(m)) {
            log("merge: no georeference in " + names[i]);
            return false;
        }
        if (i == 0) {
            x1 = a;
            y1 = b;
            x2 = c;
            y2 = d;
        } else {
            x1 = std::min(x1, a);
            y1 = std::min(y1, b);
            x2 = std::max(x2, c);
            y2 = std::max(y2, d);
        }
        sum += m;
    }
    // The plain average of the pixel sizes, so inputs of 1 and 3 are drawn at 2.
    mp = sum / static_cast<double>(names.size());
    const auto sides = [&](int32_t& w, int32_t& h) {
        w = clampRound((x2 - x1) / mp, 0, std::numeric_limits<int32_t>::max());
        h = clampRound((y2 - y1) / mp, 0, std::numeric_limits<int32_t>::max());
    };
    int32_t width = 0;
    int32_t height = 0;
    sides(width, height);
    if (std::max(width, height) > limit) {
        // Coarsens the pixel size until the longer side equals the limit. A box of 10000 by 4000
        // at 2 gives 5000 by 2000; with a limit of 1000 the size becomes 10 and the bitmap 1000 by
        // 400.
        mp = mp * std::max(width, height) / limit;
        sides(width, height);
    }
    target.setsize(width, height);
    if (!target.getPt())
        return false;
    target.fillWhite();
    Tview view;
    view.box = TRect{0, 0, width, height};
    view.centrex = (x1 + x2) / 2;
    view.centrey = (y1 + y2) / 2;
    view.setmp(mp);
    // Makes target the surface that the view's drawing goes to; the view only borrows it.
    view.fbm24 = &target;
    // White of later images leaves earlier ones showing.
    const TflagScope white(wicBase->smooth->fmask->m.whiteIsTransparent, true);
    Twic wic;
    for (const std::string& name : names) {
        wic.changeFile(name);
        (void)wic.Draw(view);
    }
    return true;
}

// Stretches the source pixels into the target box. Only source is cut to the image and target is
// not cut to match, so a source reaching past the edge would be drawn distorted; visiblePart
// delivers boxes that already fit.
void TimageMan::DrawRect(plat::gfx::Canvas& canvas, TRect target, TRect source, TimageOb& ob) {
    setproc("DrawRect");
    if (isEcwType(ob.filetype) || ob.filetype == 215 || !canvas.handle())
        return;
    source.left = std::max(source.left, 0);
    source.top = std::max(source.top, 0);
    source.right = std::min(source.right, ob.width);
    source.bottom = std::min(source.bottom, ob.height);
    const int32_t sw = source.right - source.left;
    const int32_t sh = source.bottom - source.top;
    if (sw <= 0 || sh <= 0 || target.isEmpty() || !ensureWic(ob))
        return;
    plat::gfx::DC& dc = *canvas.handle();
    // Extracts one piece into the shared work bitmap and stretches it. Width alone decides the
    // way: enlarging goes through the smoother, shrinking or equal size through a halftone
    // stretch, after which the old stretch mode is put back.
    const auto stretch = [&](TRect into, TRect from) {
        makeExtract(*temp, from, ob);
        if (!temp->getPt() || temp->width() != from.width() || temp->height() != from.height())
            return;
        if (into.width() > from.width()) {
            smooth->Draw(canvas, into, *temp->getBitmap(), from.width(), from.height());
            return;
        }
        plat::gfx::DC src(temp->getBitmap());
        const int old = dc.setStretchBltMode(kHalftone);
        dc.stretchBlt(into.left, into.top, into.width(), into.height(), &src, 0, 0, from.width(),
                      from.height(), canvas.copyMode());
        dc.setStretchBltMode(old);
    };
    // Multiplied in 64 bits, because the product of two large sides overflows int32_t.
    const int64_t pixels = int64_t{sw} * sh;
    if (pixels < kStripPixels) {
        stretch(target, source);
        return;
    }
    // Strips of about kStripPixels each, so that the work bitmap stays near that size.
    const auto n = static_cast<int32_t>(pixels / kStripPixels + 1);
    const int32_t th = target.height();
    for (int32_t i = 0; i < n; ++i) {
        // The end of a strip uses the same formula as the start of the next, so strips meet
        // without gap or overlap. A target height of 100 in 3 strips is cut at 0, 33, 67 and 100.
        const int32_t t0 = plat::round32(static_cast<double>(i) * th / n) + target.top;
        const int32_t t1 = plat::round32(static_cast<double>(i + 1) * th / n) + target.top;
        const int32_t s0 = plat::round32(static_cast<double>(i) * sh / n) + source.top;
        const int32_t s1 = plat::round32(static_cast<double>(i + 1) * sh / n) + source.top;
        // When the target has fewer rows than there are strips, some strips round to no height and
        // are skipped.
        if (t1 > t0 && s1 > s0)
            stretch(TRect{target.left, t0, target.right, t1},
                    TRect{source.left, s0, source.right, s1});
    }
}

// Images of another depth, such as 16 bits, take the path through visiblePart and DrawRect
// instead, where opacity does apply.
bool TimageMan::drawnByWic(const TimageOb& ob) {
    return isDecodedType(ob.filetype) &&
           (ob.depth == 1 || ob.depth == 8 || ob.depth == 24 || ob.depth == 32);
}

bool TimageMan::snapshot(Tview& view) {
    Bitmap* surface = surfaceOf(view);
    if (!surface || surface->format() != PixelFormat::Bgr24)
        return false;
    const TRect box = surfaceBox(view, *surface);
    if (box.isEmpty())
        return false;
    if (!opacityBm)
        opacityBm = std::make_unique<Tbm24>();
    opacityBm->setsize(box.width(), box.height());
    if (!opacityBm->getPt())
        return false;
    for (int32_t y = 0; y < box.height(); ++y)
        std::copy_n(surface->scanLine(box.top + y) + std::ptrdiff_t{box.left} * 3,
                    std::size_t(box.width()) * 3, opacityBm->rowPt(y));
    return true;
}

// Mixes the saved background with what was drawn since. At opacity 30, a background of 200 and a
// drawn 100 give 170. Pixels that were not drawn on are equal in both and keep their value.
void TimageMan::blendBack(Bitmap& surface, const TRect& box, int32_t opacity) {
    const double t = std::clamp(opacity, 0, 100) / 100.0;
    for (int32_t y = 0; y < box.height(); ++y) {
        uint8_t* p = surface.scanLine(box.top + y) + std::ptrdiff_t{box.left} * 3;
        const uint8_t* b = opacityBm->rowPt(y);
        for (int32_t x = 0; x < box.width() * 3; ++x)
            p[x] = fade(b[x], p[x], t);
    }
}

void TimageMan::doTransparent(Bitmap& surface, const TRect& box, int32_t opacity) {
    const double t = std::clamp(opacity, 0, 100) / 100.0;
    for (int32_t y = 0; y < box.height(); ++y) {
        uint8_t* p = surface.scanLine(box.top + y) + std::ptrdiff_t{box.left} * 3;
        const uint8_t* bg = opacityBm->rowPt(y);
        for (int32_t x = 0; x < box.width(); ++x, p += 3, bg += 3) {
            uint8_t b[3] = {bg[0], bg[1], bg[2]};
            bool changed = false;
            // All three channels must be above 200, so a bright yellow with little blue stays
            // solid. For a background of 100 and a pixel of 220 the share is 35/55 and the result
            // 176; at 201 the share is 54/55, so there is no visible step at the threshold.
            if (p[0] > 200 && p[1] > 200 && p[2] > 200) {
                // White shows the background fully; the less white, the more of the pixel.
                for (int c = 0; c < 3; ++c)
                    b[c] = fade(b[c], p[c], (255.0 - p[c]) / 55.0);
                changed = true;
            }
            if (opacity < 100) {
                for (int c = 0; c < 3; ++c)
                    b[c] = fade(b[c], p[c], t);
                changed = true;
            }
            if (changed)
                std::copy_n(b, 3, p);
        }
    }
}

// Draws one image. The order is fixed: find the visible part, save the background, draw, then
// blend against the saved copy.
void TimageMan::Draw(Tview& view, TimageOb& ob, int32_t opacity) {
    setproc("ImageDraw");
    if (drawnByWic(ob)) {
        // The imaging component places the image by its own georeference; opacity is not
        // applied on this path.
        if (ob.placeable() && ensureWic(ob))
            (void)ob.wic->Draw(view);
        return;
    }
    TRect source;
    TRect target;
    if (!ob.placeable() ||
        !visiblePart(view, ob.x1, ob.y1, ob.x2, ob.y2, ob.mp, ob.width, ob.height, source, target))
        return;
    const bool blend = opacity < 100 || transparent;
    const bool snapped = blend && snapshot(view);
    // Passes the view's pixel size on to doEcw, which reads it as the resolution to ask for.
    ob.targetMp = view.mp();
    drawVisible(view, ob, source, target);
    Bitmap* surface = surfaceOf(view);
    if (!snapped || !surface)
        return;
    const TRect box = surfaceBox(view, *surface);
    if (transparent)
        doTransparent(*surface, box, opacity);
    else
        blendBack(*surface, box, opacity);
}

// Sends the visible part to the reader of the image's type. A tile set works out its own part from
// the view and ignores the two boxes.
void TimageMan::drawVisible(Tview& view, TimageOb& ob, TRect source, TRect target) {
    if (isEcwType(ob.filetype)) {
        doEcw(view, ob, source, target);
        return;
    }
    if (ob.filetype == 215) {
        if (ob.reVurav && ob.reVurav->valid())
            ob.reVurav->Draw(view);
        return;
    }
    // A canvas is preferred over the bare surface. For blending to work it has to draw on the
    // bitmap that surfaceOf returns.
    if (view.canvas && view.canvas->handle()) {
        DrawRect(*view.canvas, target, source, ob);
        return;
    }
    Bitmap* surface = surfaceOf(view);
    if (!surface)
        return;
    plat::gfx::DC dc(surface);
    plat::gfx::Canvas canvas(&dc);
    DrawRect(canvas, target, source, ob);
}

// Draws an ECW image. The reader is opened on the first call and refreshed on later ones, and once
// it is open each way out ends with finishView.
void TimageMan::doEcw(Tview& view, TimageOb& ob, TRect source, TRect target) {
    ob.box = source;
    // Never asks for more detail than the file holds: a view at 0.5 on an image of 1 per pixel
    // reads at 1.
    ob.targetMp = std::max(ob.targetMp, ob.mp);
    if (!ob.ecw) {
        ob.ecw = std::make_unique<TecwDraw>();
        ob.ecw->setname(ob.filename);
    } else {
        (void)ob.ecw->refreshView();
    }
    if (!ob.ecw->isOpen())
        return;
    Bitmap* surface = surfaceOf(view);
    if (!surface || surface->format() != PixelFormat::Bgr24) {
        ob.ecw->finishView();
        return;
    }
    // visiblePart may return a box one pixel beyond the view. The direct branch below writes into
    // the surface's memory, so the box must lie wholly within it.
    target = TRect::intersect(target, TRect{0, 0, surface->width(), surface->height()});
    if (target.isEmpty()) {
        ob.ecw->finishView();
        return;
    }
    if (ob.ecw->mp() > view.mp()) {
        // Enlarged: read at the file's own pixels, then stretched smoothly into the view.
        const int32_t w = source.width();
        const int32_t h = source.height();
        temp->setsize(w, h);
        if (temp->getPt() && h > 0) {
            temp->fillWhite();
            // The reader is given the lowest row of the bitmap as its start. Unless it reports a
            // positive result nothing is stretched, and the view keeps what it showed.
            if (ob.ecw->GetExtract(temp->rowPt(h - 1), h, w, source.left, source.top, source.right,
                                   source.bottom, ob.targetMp) > 0)
                smooth->Draw(*surface, target, *temp->getBitmap(), w, h);
        }
    } else {
        // Read at the view's pixels straight into the view's rows.
        TextractTarget into;
        // Points to the first target pixel of the bottom row, three bytes per pixel, which is why
        // the surface had to be 24-bit.
        into.lowest = surface->scanLine(target.bottom - 1) + std::ptrdiff_t{target.left} * 3;
        into.rowLength = static_cast<int64_t>(surface->stride());
        into.rows = target.height();
        into.columns = target.width();
        (void)ob.ecw->GetExtract(into, source.left, source.top, source.right, source.bottom,
                                 ob.targetMp);
    }
    ob.ecw->finishView();
}

// Draws a folder of tiles as one layer on white, loading tiles as they come into view and
// releasing those that have left it. An unsupported folder type returns before the surface is
// whitened.
void TimageMan::Draw(Tview& view, TimageDir& dir, int32_t opacity) {
    setproc("ImageDraw");
    const int32_t type = dir.fileType;
    if (!(isOrdinaryType(type) || isEcwType(type) || type == 215))
        return;
    Bitmap* surface = surfaceOf(view);
    if (surface && surface->format() == PixelFormat::Bgr24) {
        const TRect box = surfaceBox(view, *surface);
        for (int32_t y = box.top; y < box.bottom; ++y)
            std::fill_n(surface->scanLine(y) + std::ptrdiff_t{box.left} * 3,
                        std::size_t(box.width()) * 3, uint8_t{255});
    }
    double vx1 = 0, vy1 = 0, vx2 = 0, vy2 = 0;
    view.bounds(vx1, vy1, vx2, vy2);
    bool snapped = false;
    for (TtileLite& tile : dir.files) {
        // An abort leaves the remaining tiles neither drawn nor released, but the tiles drawn so
        // far are still blended below.
        if (os && os->getabort())
            break;
        // Boxes that only touch count as meeting, so a tile at the very edge of the view stays
        // loaded.
        const bool meets = tile.x1 <= vx2 && vx1 <= tile.x2 && tile.y1 <= vy2 && vy1 <= tile.y2;
        if (!meets) {
            if (tile.imageOb)
                Delete(tile.imageOb);
            continue;
        }
        // Taken once, after the white fill and before the first tile is drawn, so the layer fades
        // towards white.
        if (opacity < 100 && !snapped)
            snapped = snapshot(view);
        if (!tile.imageOb) {
            // The index from add is used at once and not kept, since releasing other tiles shifts
            // it. A file that cannot be added leaves the tile without an image, and the next draw
            // tries again.
            tile.imageOb = getItem(add(tile.fileName));
            if (!tile.imageOb)
                continue;
        }
        TimageOb& ob = *tile.imageOb;
        if (isEcwType(type) || type == 215) {
            // Drawn at full opacity because the folder's opacity is applied once at the end;
            // fading here as well would apply it twice.
            Draw(view, ob, 100);
            continue;
        }
        TRect source;
        TRect target;
        if (!ob.placeable() || !visiblePart(view, ob.x1, ob.y1, ob.x2, ob.y2, ob.mp, ob.width,
                                            ob.height, source, target))
            continue;
        ob.targetMp = view.mp();
        drawVisible(view, ob, source, target);
    }
    if (snapped && surface)
        blendBack(*surface, surfaceBox(view, *surface), opacity);
}

// Gives the whole image as a 24-bit bitmap. An open decoder is reused, otherwise one is made for
// this call only, and out is replaced only on success.
bool TimageMan::getAsBM(std::unique_ptr<Tbm24>& out, TimageOb& ob) {
    auto bm = std::make_unique<Tbm24>();
    bool ok = false;
    if (ob.filetype == 3) {
        ok = bm->loadfromFile(ob.filename);
    } else if (ob.wic) {
        ok = ob.wic->getAsBm(*bm);
    } else {
        Twic passing(ob.filename);
        ok = passing.getAsBm(*bm);
    }
    if (!ok)
        return false;
    out = std::move(bm);
    return true;
}

bool TimageMan::saveAs(TimageOb& ob, const std::string& fileName) {
    const int32_t type = r_BitBase::getfiletype(fileName);
    // The conversion works from the image's file on disk, not from a decoded picture in memory.
    if (isEcwType(type)) {
        TecwWrite writer;
        writer.convert(ob.filename, fileName);
        return writer.success();
    }
    if (type == 215)
        return false;
    return ensureWic(ob) && ob.wic->SaveAs(fileName);
}

namespace {

// Writes the image of a BMP, TIFF or JPEG type with the bytes of its calibration trailer after it,
// in one atomic write (as a save followed by QVcalibrate would leave it, without writing and
// syncing the image twice).
bool saveWithTrailer(Tbm24& bm, const std::string& fileName, int32_t type,
                     const std::string& trailer) {
    std::string err;
    bool ok = false;
    if (type == 3) {
        // The pixel memory is already in the file's row order and stride.
        const uint8_t* pixels = bm.getPt();
        // Without pixel memory there is nothing to write, and the function returns before any file
        // is touched.
        if (!pixels || bm.fImageSize <= 0)
            return false;
        std::string head;
        plat::gfx::appendFileHeader(head, bm.fh);
        plat::gfx::appendInfoHeader(head, bm.bi);
        ok = plat::writeFileAtomic(fileName,
                                   {std::string_view(head),
                                    std::string_view(reinterpret_cast<const char*>(pixels),
                                                     static_cast<std::size_t>(bm.fImageSize)),
                                    std::string_view(trailer)},
                                   &err);
    } else {
        const plat::gfx::Bitmap* b = bm.getBitmap();
        std::string bytes;
        // The file is written only once encoding has succeeded, so a failed encoding leaves an
        // existing file as it was.
        ok = b &&
             plat::gfx::encodeImage(
                 *b, type == 4 ? plat::gfx::ImageFormat::Tiff : plat::gfx::ImageFormat::Jpeg, bytes,
                 &err) &&
             plat::writeFileAtomic(fileName, {std::string_view(bytes), std::string_view(trailer)},
                                   &err);
    }
    if (!ok)
        r_base::log("** TimageMan.saveAs " + fileName + ": " + err);
    return ok;
}

} // namespace

// Saves a bitmap with its georeference in both a trailer and a world file, then updates the listed
// image of that name. x1 and y1 are the lower left corner. True requires both forms; when only one
// fails, the image itself has still been written.
bool TimageMan::saveAs(Tbm24& bm, double x1, double y1, double mp, const std::string& fileName) {
    const int32_t type = r_BitBase::getfiletype(fileName);
    if (!isOrdinaryType(type) || !(mp > 0) || !finite(mp) || !finite(x1) || !finite(y1))
        return false;
    std::string trailer;
    const bool withTrailer =
        r_BitBase::QVtrailer(bm.height(), x1, y1 + bm.height() * mp, mp, trailer);
    if (!withTrailer)
        r_base::log("** TimageMan.saveAs: values that the trailer cannot hold for " + fileName);
    if (!saveWithTrailer(bm, fileName, type, trailer))
        return false;
    const bool world = r_BitBase::MakeWorldFile(fileName, bm.width(), bm.height(), x1, y1, mp);
    AmendCalibration(fileName, bm.width(), bm.height(), x1, y1, mp);
    return world && withTrailer;
}

// Brings a listed image in line with a newly saved file; a name that is not listed is ignored. The
// far corner is derived from the size, so (x2 - x1) / mp equals the width, as visiblePart expects:
// 400 pixels of 2.5 from 1000 end at 2000.
void TimageMan::AmendCalibration(const std::string& fileName, int32_t width, int32_t height,
                                 double x1, double y1, double mp) {
    TimageOb* ob = getItem(find(fileName));
    if (!ob)
        return;
    ob->width = width;
    ob->height = height;
    ob->x1 = x1;
    ob->y1 = y1;
    ob->mp = mp;
    ob->x2 = x1 + width * mp;
    ob->y2 = y1 + height * mp;
}

} // namespace qv
