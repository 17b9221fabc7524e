// The raster manager's reading, filtering and recolouring of whole images.
#include "raster/draw/TbitMan.h"

#include "raster/draw/TecwDraw.h"
#include "raster/draw/Ttile.h"

#include "bitmap/Tblend.h"
#include "bitmap/TosDraw.h"
#include "bitmap/TrawBitmap24.h"
#include "controls/TwaitMan.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/ImageCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <unistd.h>

namespace qv {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;
using plat::gfx::RGBQuad;

namespace {

// White has equal red, green and blue bytes, so it reads the same in either channel order. It
// serves as the colour outside a picture and as the background that removed dots are painted with.
constexpr int32_t kWhite = 0xFFFFFF;

// The interval of previews: a twentieth (or twenty-fifth) of the rows, at least every row.
int32_t previewEvery(int32_t height, int32_t parts) {
    // The floor of 1 keeps the callers' modulo from dividing by zero: 1000 rows in 20 parts give a
    // preview every 50 rows, while 7 rows would give 0 and are raised to 1.
    return std::max(1, height / parts);
}

bool waitAborted() {
    return waitMan().faborted;
}

// A magnified picture must stay within what the decoders would make.
bool sizeAllowed(double w, double h) {
    // Callers pass the rounded sizes still as doubles and cast to int32_t only after this test, so
    // neither the product nor the cast can overflow. A NaN size fails the comparisons and is
    // refused.
    return w >= 1 && h >= 1 && w * h <= static_cast<double>(plat::gfx::kMaxDecodePixels);
}

// A whole file decoded: one-bit BMP and TIFF stay one-bit, everything else becomes 24-bit.
bool loadPlain(const std::string& filename, Bitmap& out) {
    plat::gfx::ImageInfo info;
    // A failed probe does not end the load. It only selects 24-bit, and loadImage then reports the
    // real error for the log.
    const PixelFormat f = plat::gfx::probeImageFile(filename, info) && info.bitsPerPixel() == 1
                              ? PixelFormat::Mono1
                              : PixelFormat::Bgr24;
    std::string error;
    if (!plat::gfx::loadImage(filename, out, f, &error)) {
        r_base::log("** TbitMan.GetAsBmp " + filename + ": " + error);
        return false;
    }
    return true;
}

void stretchInto(Bitmap& target, int32_t w, int32_t h, const Bitmap& source, int mode) {
    plat::gfx::DC dst(&target);
    Bitmap copy = source; // a DC takes a bitmap it may write
    plat::gfx::DC src(&copy);
    Tblend b;
    b.StretchBlt(dst, 0, 0, w, h, src, 0, 0, source.width(), source.height(), plat::gfx::SRCCOPY,
                 mode);
}

// A temporary file of the encoded image, removed when the scope ends.
class TempImage {
public:
    TempImage(int32_t fileType, std::string_view stream) {
        std::string dir = os ? os->getTempDir() : std::string();
        // The file name is appended to dir without a separator, so this fallback has to bring its
        // own slash.
        if (dir.empty())
            dir = std::filesystem::temp_directory_path().string() + "/";
        // mkstemp replaces the six X characters in this string, so afterwards pattern holds the
        // name that was actually made.
        std::string pattern = dir + "tempbitmapXXXXXX";
        const int fd = ::mkstemp(pattern.data());
        if (fd < 0)
            return;
        ::close(fd);
        std::filesystem::remove(pattern);
        // The extension is derived from the file type because GetAsBmp chooses its decoder from
        // the file name alone.
        path_ = pattern + "." + Tos::getEXT(fileType);
        std::ofstream f(path_, std::ios::binary);
        f.write(stream.data(), static_cast<std::streamsize>(stream.size()));
        if (!f)
            path_.clear();
    }
    ~TempImage() {
        if (!path_.empty()) {
            // The overload taking an error code keeps a failed removal from throwing out of the
            // destructor.
            std::error_code ec;
            std::filesystem::remove(path_, ec);
        }
    }
    // The object owns the file on disk. A copy would delete it a second time, or while the other
    // copy still needs it.
    TempImage(const TempImage&) = delete;
    TempImage& operator=(const TempImage&) = delete;
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    // Empty when the file could not be created or written. The stream versions of GetAsBmp test
    // for this before they read.
    std::string path_;
};

} // namespace

// ---- reading

bool TbitMan::GetAsBmp(Bitmap& bitmap, const std::string& filename, double& x1, double& y1,
                       double& mp, double magnify, bool smoothen) {
    const int32_t type = fileTypeOf(filename);
    double x2 = 0, y2 = 0;
    if (!calibrated(filename, x1, y1, x2, y2, mp)) {
        // A picture without calibration gets its own pixel grid as coordinates: origin 0, 0 and
        // one unit per pixel. Missing calibration is therefore not a failure.
        x1 = 0;
        y1 = 0;
        mp = 1;
    }
    // Written as a negation so that a NaN magnification is refused along with zero and negative
    // ones.
    if (!(magnify > 0))
        return false;
    Bitmap work;
    // At magnification 1 the file is decoded straight into the caller's bitmap and no resampling
    // follows. Otherwise it goes into work, which the scaling below reads while it writes bitmap.
    Bitmap& into = magnify == 1 ? bitmap : work;
    bool read = false;
    if (isPlainImageType(type)) {
        read = loadPlain(filename, into);
    } else if (type == 100) {
        TecwDraw reader;
        reader.setname(filename);
        if (reader.isOpen()) {
            TrawBitmap24 raw;
            raw.setsize(reader.width(), reader.height());
            // The target size equals the reader's own width and height, so the picture arrives
            // unscaled and any magnification is left to the common code below.
            read =
                reader.DrawToBMP(raw, reader.width(), TRect{0, 0, reader.width(), reader.height()},
                                 reader.height()) &&
                raw.getBitmap();
            if (read)
                into = *raw.getBitmap();
        }
    }
    if (!read)
        return false;
    if (magnify == 1)
        return true;
    const double nw = plat::roundEven(magnify * work.width());
    const double nh = plat::roundEven(magnify * work.height());
    if (!sizeAllowed(nw, nh))
        return false;
    const auto w = static_cast<int32_t>(nw);
    const auto h = static_cast<int32_t>(nh);
    bitmap.resize(w, h, PixelFormat::Bgr24);
    // The pixel size shrinks as the pixel count grows, which keeps the covered area the same: 1000
    // columns of size 2 magnified by 4 become 4000 columns of size 0.5. The corner x1, y1 needs no
    // change.
    mp /= magnify;
    if (magnify >= 1 && smoothen) {
        const int32_t every = previewEvery(h, 20);
        for (int32_t r = 0; r < h; ++r) {
            // Every target pixel is traced back to a fractional source position. At magnification
            // 4, column 6 samples source column 1.5 and so gets a mixed colour.
            for (int32_t c = 0; c < w; ++c)
                bitmap.setPixel(c, r, SmoothenColour(work, c / magnify, r / magnify));
            if ((r + 1) % every == 0 || r == h - 1)
                if (onPreview)
                    onPreview(&bitmap);
        }
    } else {
        // Enlarging without smoothing repeats source pixels and keeps their hard edges. Reduction
        // takes HALFTONE, which averages the source pixels that fall together instead of dropping
        // some, and it does so whatever smoothen says.
        stretchInto(bitmap, w, h, work,
                    magnify >= 1 ? plat::gfx::COLORONCOLOR : plat::gfx::HALFTONE);
        if (onPreview)
            onPreview(&bitmap);
    }
    // A null bitmap marks the end of the previews, so the receiver must accept null. The return at
    // magnification 1 comes earlier and sends no preview call at all.
    if (onPreview)
        onPreview(nullptr);
    return true;
}

bool TbitMan::GetAsBmp(Bitmap& bitmap, const std::string& filename, double& x1, double& y1,
                       double& mp) {
    return GetAsBmp(bitmap, filename, x1, y1, mp, 1, false);
}

bool TbitMan::GetAsBmp(Bitmap& bitmap, const std::string& filename) {
    double x1 = 0, y1 = 0, mp = 0;
    return GetAsBmp(bitmap, filename, x1, y1, mp);
}

bool TbitMan::GetAsBmp(Bitmap& bitmap, const std::string& filename, const TRect& box) {
    const int32_t type = fileTypeOf(filename);
    int32_t w = 0, h = 0;
    if (type == 100) {
        TecwDraw reader;
        reader.setname(filename);
        if (!reader.isOpen())
            return false;
        // The box is clipped to the picture, so the result can be smaller than asked for: a box
        // from -10 to 50 across a picture 100 wide yields 50 columns that start at column 0. A box
        // wholly outside fails.
        const TRect cut{std::max(box.left, 0), std::max(box.top, 0),
                        std::min(box.right, reader.width()), std::min(box.bottom, reader.height())};
        if (cut.width() <= 0 || cut.height() <= 0)
            return false;
        TrawBitmap24 raw;
        raw.setsize(cut.width(), cut.height());
        if (!reader.DrawToBMP(raw, cut.width(), cut, cut.height()) || !raw.getBitmap())
            return false;
        bitmap = *raw.getBitmap();
        return true;
    }
    // getWidthHeight has to run before the clipping below, which needs w and h. The short circuit
    // spares the call for types that cannot be read here.
    if (!isPlainImageType(type) || !getWidthHeight(filename, w, h))
        return false;
    const TRect cut{std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, w),
                    std::min(box.bottom, h)};
    if (cut.width() <= 0 || cut.height() <= 0)
        return false;
    std::string error;
    // A cut-out is requested as 24-bit even from a one-bit file, unlike a whole file read through
    // loadPlain.
    if (!plat::gfx::loadImageRect(filename, cut, bitmap, PixelFormat::Bgr24, &error)) {
        r_base::log("** TbitMan.GetAsBmp " + filename + ": " + error);
        return false;
    }
    return true;
}

bool TbitMan::GetAsBmp(Bitmap& bitmap, int32_t fileType, std::string_view stream) {
    // The temporary file must outlive the decoding. The return expression is evaluated in full
    // before t is destroyed and the file removed.
    const TempImage t(fileType, stream);
    return !t.path().empty() && GetAsBmp(bitmap, t.path());
}

bool TbitMan::GetAsBmp(Bitmap& bitmap, int32_t fileType, const TRect& box,
                       std::string_view stream) {
    const TempImage t(fileType, stream);
    return !t.path().empty() && GetAsBmp(bitmap, t.path(), box);
}

bool TbitMan::convertFile(const std::string& source, const std::string& target) {
    Bitmap b;
    double x1 = 0, y1 = 0, mp = 1;
    if (!GetAsBmp(b, source, x1, y1, mp))
        return false;
    // The saver takes the centre of the lower-left pixel; the lookup gave its outer corner.
    if (!savetofile(b, target, x1 + mp / 2, y1 + mp / 2, mp))
        return false;
    // For this target type the work ends with the save; the other types get their calibration
    // through QVcalibrate.
    if (fileTypeOf(target) == 140)
        return true;
    // The calibration is given the upper edge instead of the lower one, hence the added picture
    // height: with y1 = 100, 50 rows and mp = 2 the value passed is 200.
    return QVcalibrate(target, b.width(), b.height(), x1, y1 + b.height() * mp, mp);
}

// ---- smoothing

int32_t TbitMan::doSmoothen(const Bitmap* bitmap, bool smoothen, double x, double y,
                            bool continuous) {
    // The range test is negated as a whole so that NaN coordinates also count as outside and yield
    // white. It also guarantees that the truncated column and row below lie within the bitmap.
    if (!bitmap || !(x >= 0 && y >= 0 && x < bitmap->width() && y < bitmap->height()))
        return kWhite;
    // Truncation picks the pixel that contains the point: x = 3.9 reads column 3.
    if (!smoothen)
        return bitmap->pixel(plat::trunc32(x), plat::trunc32(y));
    return TosDraw::SmoothenColour(bitmap, x, y, continuous);
}

int32_t TbitMan::SmoothenColour(const Bitmap& bitmap, double x, double y) {
    return doSmoothen(&bitmap, true, x, y, false);
}

int32_t TbitMan::SmoothenTextureColour(const Bitmap& bitmap, double x, double y) {
    return doSmoothen(&bitmap, true, x, y, true);
}

// Scales the bitmap in place. The result is built in a separate bitmap and moved over only at the
// end, so a refused size or an abort returns false with the picture unchanged.
bool TbitMan::Smoothen(Bitmap& bitmap, double magnify) {
    if (!(magnify > 0) || bitmap.empty())
        return false;
    const double nw = plat::roundEven(bitmap.width() * magnify);
    const double nh = plat::roundEven(bitmap.height() * magnify);
    if (!sizeAllowed(nw, nh))
        return false;
    const auto w = static_cast<int32_t>(nw);
    const auto h = static_cast<int32_t>(nh);
    const bool oneBit = depthFromFormat(bitmap.format()) == 1;
    if (magnify >= 1) {
        // Smoothing black and white produces levels in between, which one bit cannot hold. A
        // one-bit picture therefore becomes an 8-bit one with a grey palette.
        Bitmap out(w, h, oneBit ? PixelFormat::Pal8 : PixelFormat::Bgr24);
        if (oneBit)
            out.palette() = grayPalette();
        bool aborted = false;
        for (int32_t r = 0; r < h; ++r) {
            waitMan().setpercent(r * 100.0 / h);
            // The remaining rows are passed over without work once the user has aborted, and the
            // partial result is discarded after the loop.
            if (waitAborted()) {
                aborted = true;
                continue;
            }
            for (int32_t c = 0; c < w; ++c)
                out.setPixel(c, r, SmoothenColour(bitmap, c / magnify, r / magnify));
        }
        if (aborted)
            return false;
        bitmap = std::move(out);
        return true;
    }
    Bitmap source = bitmap;
    // The same change from one bit to grey is made before shrinking, so that averaged pixels have
    // grey levels to land on.
    if (oneBit) {
        Bitmap grey(source.width(), source.height(), PixelFormat::Pal8);
        grey.palette() = grayPalette();
        for (int32_t r = 0; r < source.height(); ++r)
            for (int32_t c = 0; c < source.width(); ++c)
                grey.setPixel(c, r, source.pixel(c, r));
        source = std::move(grey);
    }
    Bitmap out(w, h, source.format());
    out.palette() = source.palette();
    stretchInto(out, w, h, source, plat::gfx::HALFTONE);
    bitmap = std::move(out);
    return true;
}

// ---- rotation

bool TbitMan::RotateBitmap(Bitmap& bitmap, double degrees, double fixedX, double fixedY, double& x1,
                           double& y1, double mp) {
    if (bitmap.empty() || !(mp > 0) || !std::isfinite(degrees))
        return false;
    const double w = bitmap.width();
    const double h = bitmap.height();
    // The fixed point is expressed in pixels from the x1, y1 corner, because the rotation itself
    // works in pixels.
    const double px = (fixedX - x1) / mp;
    const double py = (fixedY - y1) / mp;
    const double a = degrees * std::numbers::pi / 180;
    const double ca = std::cos(a);
    const double sa = std::sin(a);
    // A pixel offset (dx, dy) from the picture's centre goes to (dx ca + dy sa, dy ca - dx sa)
    // from the new centre, the sense in which the fixed point is carried along below.
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    // The four corners are rotated to find the size of the new picture. The minima and maxima may
    // start at 0 because corner (0, 0) stays at 0. A picture of 100 x 50 turned by 90 degrees
    // spans 0 to 50 and -100 to 0, which gives 50 x 100.
    for (const auto& [cx, cy] : {std::pair{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}}) {
        const double x = cx * ca + cy * sa;
        const double y = cy * ca - cx * sa;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    const double nw = plat::roundEven(maxX - minX);
    const double nh = plat::roundEven(maxY - minY);
    if (!sizeAllowed(nw, nh))
        return false;
    const auto W = static_cast<int32_t>(nw);
    const auto H = static_cast<int32_t>(nh);
    Bitmap out;
    // The allocation may throw for a large picture. It is turned into a plain failure here, before
    // bitmap, x1 or y1 has been changed.
    try {
        out.resize(W, H, PixelFormat::Bgr24);
    } catch (const std::exception&) {
        return false;
    }
    // Corners of the new picture that no old pixel reaches stay white.
    out.fillBytes(0xFF);
    // Each new pixel takes the old pixel its centre comes from.
    for (int32_t Y = 0; Y < H; ++Y)
        for (int32_t X = 0; X < W; ++X) {
            // Going backwards from new to old fills every target pixel once and leaves no holes.
            // For 100 x 50 at 90 degrees, new pixel (0, 0) has u = -24.5 and v = -49.5, so dx =
            // 49.5 and dy = -24.5, which is old pixel (99, 0).
            const double u = X + 0.5 - W / 2.0;
            const double v = Y + 0.5 - H / 2.0;
            const double dx = u * ca - v * sa;
            const double dy = u * sa + v * ca;
            // floor is needed instead of a plain cast: -0.3 must become -1 and fall outside,
            // whereas truncation would make it 0 and smear the edge column.
            const auto sx = static_cast<int32_t>(std::floor(dx + w / 2));
            const auto sy = static_cast<int32_t>(std::floor(dy + h / 2));
            if (bitmap.inside(sx, sy))
                out.setPixel(X, Y, bitmap.pixel(sx, sy));
        }
    const double dx = px - w / 2;
    const double dy = py - h / 2;
    // The fixed point is carried through the forward rotation, and the new corner is then chosen
    // so that this pixel position still has the coordinates fixedX, fixedY. Pixel size is
    // unaffected.
    const double npx = W / 2.0 + dx * ca + dy * sa;
    const double npy = H / 2.0 + dy * ca - dx * sa;
    bitmap = std::move(out);
    x1 = fixedX - npx * mp;
    y1 = fixedY - npy * mp;
    return true;
}

// ---- bands and sharpening

namespace {

// One band file as 8-bit samples (a grey picture's levels, a palette picture's indices).
bool loadBand(const std::string& filename, Bitmap& out) {
    std::string error;
    if (!plat::gfx::loadImage(filename, out, PixelFormat::Pal8, &error)) {
        r_base::log("** TbitMan band " + filename + ": " + error);
        return false;
    }
    return true;
}

// Reads the raw byte, so the bitmap must have one byte per pixel and x, y must lie inside it;
// neither is checked here.
uint8_t sample8(const Bitmap& b, int32_t x, int32_t y) {
    return b.scanLine(y)[x];
}

} // namespace

// Merges three equally sized one-channel files into a 24-bit picture, stretching the levels by one
// common scale. Returns null when a file cannot be loaded, the sizes differ, or the user stops it
// through the wait display or the preview.
std::unique_ptr<Bitmap> TbitMan::multiChannel(const std::string& redFile,
                                              const std::string& greenFile,
                                              const std::string& blueFile) {
    abort = false;
    Bitmap bands[3];
    if (!loadBand(redFile, bands[0]) || !loadBand(greenFile, bands[1]) ||
        !loadBand(blueFile, bands[2]))
        return nullptr;
    const int32_t w = bands[0].width();
    const int32_t h = bands[0].height();
    for (const Bitmap& b : bands)
        if (b.width() != w || b.height() != h)
            return nullptr;
    int32_t largest = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            largest = std::max<int32_t>(largest, sample8(bands[2], x, y));
    // The blue image sets the scale of all three; a blue image of samples below 2 would give
    // no scale at all.
    const int32_t limit = std::max(1, plat::round32(largest * 0.8));
    auto result = std::make_unique<Bitmap>(w, h, PixelFormat::Bgr24);
    auto q = [limit](uint8_t s) {
        return static_cast<uint8_t>(std::min(255, plat::round32(s * 255.0 / limit)));
    };
    const int32_t every = previewEvery(h, 25);
    for (int32_t y = 0; y < h && !abort; ++y) {
        waitMan().setpercent(plat::roundEven(y * 100.0 / h));
        if (waitAborted()) {
            abort = true;
            break;
        }
        uint8_t* row = result->scanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            // The bytes of a 24-bit pixel lie in the order blue, green, red, so the bands are
            // written in reverse.
            row[3 * x] = q(sample8(bands[2], x, y));
            row[3 * x + 1] = q(sample8(bands[1], x, y));
            row[3 * x + 2] = q(sample8(bands[0], x, y));
        }
        // The preview callback can stop the work by returning false. The abort member carries that
        // answer to the loop condition.
        if (((y + 1) % every == 0 || y == h - 1) && onPreview)
            abort = !onPreview(result.get());
    }
    if (abort)
        result.reset();
    // The flag is cleared once the result has been dropped, so a stopped run leaves no abort
    // request behind in the member.
    abort = false;
    waitMan().quit();
    if (onPreview)
        onPreview(nullptr);
    return result;
}

// Without a target name the sharpened picture replaces bitmap.
bool TbitMan::Sharpen(Bitmap& bitmap, const std::string& greyFile, double percent) {
    return doSharpen(bitmap, nullptr, greyFile, {}, percent);
}

// With a target name the result goes to that file and bitmap keeps its old content; an empty name
// replaces bitmap instead.
bool TbitMan::Sharpen(Bitmap& bitmap, const Bitmap& grey, const std::string& target,
                      double percent) {
    return doSharpen(bitmap, &grey, {}, target, percent);
}

bool TbitMan::doSharpen(Bitmap& bitmap, const Bitmap* grey, const std::string& greyFile,
                        const std::string& target, double percent) {
    abort = false;
    Bitmap fromFile;
    if (!grey) {
        if (!loadBand(greyFile, fromFile))
            return false;
        grey = &fromFile;
    }
    const int32_t w = grey->width();
    const int32_t h = grey->height();
    if (!sizeAllowed(w, h) || bitmap.empty()) {
        r_base::yo("bitmap too large");
        return false;
    }
    // Grey samples: the level of an 8-bit picture, the first byte of a 24-bit or 32-bit pixel.
    const int bytes = grey->bpp() / 8;
    auto sample = [&](int32_t x, int32_t y) -> int32_t {
        return bytes >= 1 ? grey->scanLine(y)[x * bytes] : 0;
    };
    const double limit = 255;
    Bitmap work(w, h, PixelFormat::Bgr24);
    // The colour picture is brought to the size of the grey one, so the result takes its
    // dimensions and fine detail from the grey picture and its colours from bitmap.
    stretchInto(work, w, h, bitmap, plat::gfx::HALFTONE);
    const int32_t every = previewEvery(h, 25);
    for (int32_t y = 0; y < h; ++y) {
        waitMan().setpercent(plat::roundEven(y * 100.0 / h));
        if (waitAborted())
            abort = true;
        if (abort)
            continue;
        for (int32_t x = 0; x < w; ++x) {
            // The grey level is lifted into the range 0.3 to 1 so that dark areas do not pull the
            // colours to black. Sample 102 gives 0.4 * 0.7 + 0.3 = 0.58, hence grey 148; sample
            // 255 stays 255.
            const double f = sample(x, y) / limit * 0.7 + 0.3;
            const int g = plat::round32(f * 255) & 0xFF;
            work.setPixel(x, y,
                          r_colour::FadeColour(work.pixel(x, y), plat::gfx::RGB(g, g, g), percent));
        }
        if (((y + 1) % every == 0 || y == h - 1) && onPreview)
            abort = !onPreview(&work);
    }
    if (onPreview && !abort)
        abort = !onPreview(&work);
    bool done = !abort;
    // Only a completed run is stored. A failed save also makes the method return false.
    if (done) {
        if (!target.empty())
            done = savetofile(work, target);
        else
            bitmap = std::move(work);
    }
    abort = false;
    waitMan().quit();
    if (onPreview)
        onPreview(nullptr);
    return done;
}

// ---- dots

namespace {

// Neighbours of a pixel clockwise from the top-left, and of a 2 x 2 block from the cell above
// and left of its top-left pixel, as (column, row) offsets.
constexpr int kRing8[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
// The patterns below refer to neighbours by their index in these rings, so the order here must not
// change without them. In the ring of 8, even indices are the diagonal neighbours and odd ones
// share a side with the pixel.
constexpr int kRing12[12][2] = {{-1, -1}, {0, -1}, {1, -1}, {2, -1}, {2, 0},  {2, 1},
                                {2, 2},   {1, 2},  {0, 2},  {-1, 2}, {-1, 1}, {-1, 0}};

using Pattern = std::vector<int>;
// Each pattern is one full side of the surrounding square, such as 0, 1, 2 for the row above. A
// pixel with just these neighbours is a bump on a straight edge.
const std::vector<Pattern> kDots8 = {{0, 1, 2}, {2, 3, 4}, {4, 5, 6}, {0, 6, 7}};
// Indexed by the number of black cells around the block, and each pattern under an index has
// exactly that many entries. For 4, the pattern 6, 7, 8, 9 is the row beneath the block. A count
// with an empty list matches nothing, so blocks with 3 black neighbours stay.
const std::vector<Pattern> kDots12[7] = {
    {},
    {},
    {{0, 1}, {0, 11}, {2, 3}, {3, 4}, {5, 6}, {6, 7}, {8, 9}, {9, 10}},
    {},
    {{6, 7, 8, 9}, {0, 1, 2, 3}, {3, 4, 5, 6}, {0, 9, 10, 11}},
    {{5, 6, 7, 8, 9},
     {6, 7, 8, 9, 10},
     {0, 1, 2, 3, 4},
     {0, 1, 2, 3, 11},
     {3, 4, 5, 6, 7},
     {2, 3, 4, 5, 6},
     {0, 1, 9, 10, 11},
     {0, 8, 9, 10, 11}},
    {{5, 6, 7, 8, 9, 10}, {0, 1, 2, 3, 4, 11}, {2, 3, 4, 5, 6, 7}, {0, 1, 8, 9, 10, 11}},
};

// Only the listed cells are tested. Callers first make sure that the count of black cells equals
// the pattern length, and so a match means that all other cells are not black.
bool matches(const std::vector<Pattern>& patterns, const bool* black) {
    return std::any_of(patterns.begin(), patterns.end(), [black](const Pattern& p) {
        return std::all_of(p.begin(), p.end(), [black](int i) { return black[i]; });
    });
}

} // namespace

bool TbitMan::removeDots(Bitmap& bitmap) {
    const int32_t w = bitmap.width();
    const int32_t h = bitmap.height();
    // The caller chooses what lies beyond the border. The ring tests count it as black, so a pixel
    // in the corner already has 5 black neighbours and is not taken for a loose dot there. The
    // other tests count it as not black, which keeps them inside the picture.
    auto isBlack = [&](int32_t x, int32_t y, bool outside) {
        return bitmap.inside(x, y) ? bitmap.pixel(x, y) == 0 : outside;
    };
    bool removed = false;
    const int32_t every = previewEvery(h, 20);
    // The first pass takes the first half of the progress scale. It changes the bitmap while
    // reading it, so pixels whitened earlier count as white for those that follow.
    for (int32_t y = 0; y < h; ++y) {
        waitMan().setpercent(plat::roundEven(y * 50.0 / h));
        if (waitAborted())
            continue;
        for (int32_t x = 0; x < w; ++x) {
            if (!isBlack(x, y, false))
                continue;
            bool ring[12];
            int n = 0;
            int last = -1;
            for (int i = 0; i < 8; ++i) {
                ring[i] = isBlack(x + kRing8[i][0], y + kRing8[i][1], true);
                if (ring[i]) {
                    ++n;
                    last = i;
                }
            }
            // A lone pixel goes if it has no black neighbour, if its single neighbour touches only
            // diagonally (even index), or if it is a bump on a straight side. With one neighbour
            // sharing a side it stays for the tests that follow.
            if (n == 0 || (n == 1 && last % 2 == 0) || (n == 3 && matches(kDots8, ring))) {
                bitmap.setPixel(x, y, kWhite);
                continue;
            }
            // Second test, with this pixel as the top-left of a 2 x 2 block and the 12 cells
            // around that block. The ring array is reused, so the 8-neighbour result is gone from
            // here on.
            n = 0;
            for (int i = 0; i < 12; ++i) {
                ring[i] = isBlack(x + kRing12[i][0], y + kRing12[i][1], true);
                n += ring[i];
            }
            const bool blockBlack = isBlack(x + 1, y, false) && isBlack(x, y + 1, false) &&
                                    isBlack(x + 1, y + 1, false);
            // With fewer than two black cells around it the block is cleared whether or not all
            // four of its pixels are black. Otherwise it must be fully black and sit on an edge as
            // a bump. The limit of 6 also keeps n within the seven entries of kDots12.
            if (n < 2 || (blockBlack && n <= 6 && matches(kDots12[n], ring))) {
                for (const auto& [dx, dy] :
                     {std::pair{0, 0}, std::pair{1, 0}, std::pair{0, 1}, std::pair{1, 1}})
                    if (bitmap.inside(x + dx, y + dy))
                        bitmap.setPixel(x + dx, y + dy, kWhite);
                removed = true;
            }
        }
        if (((y + 1) % every == 0 || y == h - 1) && onPreview)
            abort = !onPreview(&bitmap);
    }
    // Groups of at most 12 black pixels that are still there go whole.
    std::vector<std::pair<int32_t, int32_t>> group;
    for (int32_t y = 0; y < h; ++y) {
        waitMan().setpercent(50 + plat::roundEven(y * 50.0 / h));
        if (waitAborted())
            continue;
        for (int32_t x = 0; x < w; ++x) {
            if (!isBlack(x, y, false))
                continue;
            group.assign(1, {x, y});
            // The list is both the group and the queue of a flood fill over all 8 directions.
            // Growth stops at the 13th pixel, which proves the group too large, so big shapes cost
            // little per pixel and the linear search stays short.
            for (std::size_t i = 0; i < group.size() && group.size() <= 12; ++i)
                for (const auto& d : kRing8) {
                    const int32_t nx = group[i].first + d[0];
                    const int32_t ny = group[i].second + d[1];
                    if (group.size() <= 12 && isBlack(nx, ny, false) &&
                        std::find(group.begin(), group.end(), std::pair{nx, ny}) == group.end())
                        group.emplace_back(nx, ny);
                }
            // A size of 12 or less here means the fill ran out of neighbours, so the list is the
            // complete connected group and nothing of it is left behind.
            if (group.size() <= 12)
                for (const auto& [gx, gy] : group)
                    bitmap.setPixel(gx, gy, kWhite);
        }
    }
    const bool aborted = waitAborted();
    if (onPreview)
        onPreview(nullptr);
    return removed && !aborted;
}

// ---- masks, ramps and palettes

void TbitMan::makemask(Bitmap& mask, const Bitmap& picture, int32_t colour) {
    // The mask takes the picture's size at one bit per pixel. A bit is set only where the colour
    // equals the given one exactly; near matches do not count.
    mask.resize(picture.width(), picture.height(), PixelFormat::Mono1);
    for (int32_t y = 0; y < picture.height(); ++y) {
        uint8_t* row = mask.scanLine(y);
        // The leftmost pixel is the highest bit of its byte: x = 10 sets bit 0x20 of byte 1.
        for (int32_t x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == colour)
                row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
    }
}

int32_t TbitMan::defaultZcolour(double z) {
    using plat::gfx::RGB;
    // Each band passes its position as a percentage to the fade between two colours: z = 3000 lies
    // in the band from 2000 and gives 1000 / 20 = 50. The tests run from high to low, so each one
    // relies on those above it. Above 6000 the percentage exceeds 100.
    if (z >= 4000)
        return r_colour::FadeColour(RGB(192, 156, 64), RGB(216, 208, 255), (z - 4000) / 20);
    if (z >= 2000)
        return r_colour::FadeColour(RGB(208, 188, 144), RGB(192, 156, 64), (z - 2000) / 20);
    if (z >= 0)
        return r_colour::FadeColour(RGB(0, 128, 0), RGB(208, 188, 144), z / 20);
    // Negative heights divide by a negative number to keep the percentage positive: -1000 gives
    // 50. At exactly -2000 the last band starts at 0 percent with the colour this one ends on, so
    // there is no step.
    if (z > -2000)
        return r_colour::FadeColour(RGB(240, 245, 255), RGB(128, 128, 255), z / -20);
    return r_colour::FadeColour(RGB(128, 128, 255), RGB(0, 0, 64), (z + 2000) / -50);
}

std::vector<RGBQuad> TbitMan::grayPalette() {
    return Tblend::graypalette();
}

// The pixel bits stay as they are; swapping the two palette entries exchanges the colours they
// stand for. Bitmaps whose palette does not have two entries are left alone.
void TbitMan::InvertMonoPalette(Bitmap& bitmap) {
    if (bitmap.palette().size() == 2)
        std::swap(bitmap.palette()[0], bitmap.palette()[1]);
}

void TbitMan::copyPalette(const Bitmap& source, Bitmap& target) {
    // Only one-bit and 8-bit sources have a palette to give, and for others the target is not
    // touched.
    if (source.format() != PixelFormat::Mono1 && source.format() != PixelFormat::Pal8)
        return;
    // Palette and pixel format must agree, since the pixels are indices into the palette. The
    // target is therefore brought to the source's format before the palette is assigned.
    if (target.format() != source.format())
        target.resize(target.width(), target.height(), source.format());
    target.palette() = source.palette();
}

void TbitMan::applyGreyPalette(Bitmap& bitmap) {
    if (bitmap.format() == PixelFormat::Pal8)
        bitmap.palette() = grayPalette();
}

// Recolours through the palette alone, so every pixel using a changed entry follows without being
// visited. All entries equal to oldColour are replaced, not just the first, and the result tells
// whether there was one.
bool TbitMan::modifyPalette(Bitmap& bitmap, int32_t oldColour, int32_t newColour) {
    bool changed = false;
    for (RGBQuad& q : bitmap.palette())
        if (plat::gfx::RGB(q.r, q.g, q.b) == oldColour) {
            q = RGBQuad{plat::gfx::getB(newColour), plat::gfx::getG(newColour),
                        plat::gfx::getR(newColour), 0};
            changed = true;
        }
    return changed;
}

void TbitMan::applyPalette(Bitmap& bitmap, const Ttile& tile) {
    // A tile that has no decoded bitmap leaves the target as it was.
    if (const Bitmap* b = tile.decodedBitmap())
        copyPalette(*b, bitmap);
}

} // namespace qv
