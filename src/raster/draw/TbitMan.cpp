// The raster manager: georeference lookups, image savers with their georeference, the tile list.
#include "raster/draw/TbitMan.h"

#include "raster/Tecw.h"
#include "raster/TgeoTiff.h"
#include "raster/draw/TecwDraw.h"
#include "raster/draw/Tstretch.h"
#include "raster/draw/Ttile.h"
#include "raster/r_BitBase.h"

#include "bitmap/Tblend.h"
#include "bitmap/TcanvasBitmap.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/sys/FileIO.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>

namespace qv {

using plat::gfx::Bitmap;
using plat::gfx::ImageFormat;
namespace fs = std::filesystem;

std::unique_ptr<TbitMan> bitman;

namespace r_raster {
const uint64_t* printMaxBMsize = nullptr;
} // namespace r_raster

TbitMan& theBitMan() {
    if (!bitman)
        bitman = std::make_unique<TbitMan>();
    return *bitman;
}

namespace r_raster {
void finalization() {
    bitman.reset();
}
} // namespace r_raster

namespace {

// The world file beside an image: its name up to and including the last "." and the extension.
std::string worldName(const std::string& filename, const char* ext) {
    const std::size_t dot = filename.rfind('.');
    const std::size_t slash = filename.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return filename + "." + ext;
    return filename.substr(0, dot + 1) + ext;
}

// The world file extension the program writes for a type; none for types without one.
const char* worldExt(int32_t type) {
    switch (type) {
    case 3:
        return "bpw";
    case 4:
        return "tfw";
    case 5:
        return "jgw";
    case 140:
        return "pgw";
    default:
        return nullptr;
    }
}

// A world file as the raster manager reads it: mp (not above 0 taken as 1) and the outer top-left
// corner of the top-left pixel that lines 5 and 6 centre; the rotation terms are not kept and no
// unit sidecar applies. A missing file, fewer than six lines or a line that is no number gives the
// default box and false.
bool getworldFile(const std::string& name, int32_t width, int32_t height, double& x1, double& y1,
                  double& x2, double& y2, double& mp) {
    x1 = 0;
    y1 = 0;
    x2 = width;
    y2 = height;
    mp = 1;
    double v[6];
    if (!r_BitBase::readWorldValues(name, v))
        return false;
    double left = 0;
    double top = 0;
    r_BitBase::worldFileCorner(v, left, top);
    mp = v[0] > 0 ? v[0] : 1;
    x1 = left;
    y2 = top;
    x2 = x1 + width * mp;
    y1 = y2 - height * mp;
    return true;
}

// The last two bytes of a file; false when it cannot be opened or is shorter.
bool lastTwoBytes(const std::string& name, uint8_t& a, uint8_t& b, bool& opened) {
    std::ifstream f(name, std::ios::binary | std::ios::ate);
    opened = static_cast<bool>(f);
    if (!f)
        return false;
    const std::streamoff size = f.tellg();
    if (size < 2)
        return false;
    f.seekg(size - 2);
    char c[2] = {};
    if (!f.read(c, 2))
        return false;
    a = static_cast<uint8_t>(c[0]);
    b = static_cast<uint8_t>(c[1]);
    return true;
}

// World file lines as the raster manager writes them, CR LF ended.
bool writeWorldLines(const std::string& name, const double (&v)[6]) {
    return r_BitBase::writeWorldLines(name, v, "\r\n", "TbitMan.MakeWorldFile");
}

} // namespace

bool isPlainImageType(int32_t type) {
    return type == 3 || type == 4 || type == 5 || type == 140;
}

int32_t fileTypeOf(const std::string& filename) {
    return os ? os->getFileType(filename) : r_BitBase::getfiletype(filename);
}

// ---- lifecycle and tiles

TbitMan::TbitMan() {
    r_base::log("create Tbitman start");
    // Neither the ECW nor the MrSID decoding library has a build for this system; JPEG 2000 has
    // a reader of its own and needs neither.
    fIsECW = false;
    fIsSid = false;
    bm = std::make_unique<TcanvasBitmap>(plat::gfx::PixelFormat::Bgr24);
    LLbm = std::make_unique<TcanvasBitmap>(plat::gfx::PixelFormat::Bgr24);
    graybm = std::make_unique<Bitmap>(0, 0, plat::gfx::PixelFormat::Pal8);
    maskBM = std::make_unique<Bitmap>(0, 0, plat::gfx::PixelFormat::Mono1);
    blend = std::make_unique<Tblend>();
    stretch = std::make_unique<Tstretch>();
    r_base::log("create Tbitman finish");
}

TbitMan::~TbitMan() {
    for (auto& entry : tiles) {
        try {
            entry.second.reset();
        } catch (const std::exception& e) {
            r_base::log(std::string("** TbitMan: freeing a tile failed: ") + e.what());
        }
    }
}

Ttile* TbitMan::find(uint32_t uid) const {
    for (const auto& entry : tiles)
        if (entry.first == uid)
            return entry.second.get();
    return nullptr;
}

Ttile& TbitMan::add(uint32_t uid) {
    if (Ttile* t = find(uid))
        return *t;
    tiles.emplace_back(uid, std::make_unique<Ttile>());
    return *tiles.back().second;
}

void TbitMan::freeTile(uint32_t uid) {
    for (auto it = tiles.begin(); it != tiles.end(); ++it)
        if (it->first == uid) {
            tiles.erase(it);
            return;
        }
}

uint32_t TbitMan::findOrAdd(const std::string& filename) {
    const Ttile::FileStamp now = Ttile::stampOf(filename);
    for (auto it = tiles.begin(); it != tiles.end();) {
        Ttile& t = *it->second;
        if (t.fname != filename) {
            ++it;
            continue;
        }
        if (t.loadedStamp == now)
            return it->first;
        it = tiles.erase(it);
    }
    // Ids are handed out in turn; one still in use is passed over, so a new tile never takes the
    // place of a listed one.
    while (find(nextUid))
        ++nextUid;
    const uint32_t uid = nextUid++;
    Ttile& t = add(uid);
    t.setfile(filename);
    t.loadedStamp = now;
    t.filedate = std::chrono::system_clock::now();
    return uid;
}

TcanvasBitmap& TbitMan::zoomBm() {
    if (!fzoomBm)
        fzoomBm = std::make_unique<TcanvasBitmap>(plat::gfx::PixelFormat::Bgr24);
    return *fzoomBm;
}

std::vector<plat::gfx::RGBQuad> TbitMan::monoPalette(int32_t colour) {
    return {plat::gfx::RGBQuad{plat::gfx::getB(colour), plat::gfx::getG(colour),
                               plat::gfx::getR(colour), 0},
            plat::gfx::RGBQuad{255, 255, 255, 0}};
}

// ---- queries

bool TbitMan::calibrated(const std::string& filename, int32_t& width, int32_t& height,
                         int32_t& bitdepth, double& x1, double& y1, double& x2, double& y2,
                         double& mp) {
    calibType = 0;
    bitdepth = 0;
    const int32_t type = fileTypeOf(filename);
    bool found = false;
    switch (type) {
    case 3: {
        uint32_t d = 0;
        if (r_BitBase::GetBmpSize(filename, width, height, d))
            bitdepth = static_cast<int32_t>(d);
        found = getworldFile(worldName(filename, "bpw"), width, height, x1, y1, x2, y2, mp) ||
                getworldFile(worldName(filename, "bmw"), width, height, x1, y1, x2, y2, mp);
        break;
    }
    case 4: {
        uint32_t d = 0;
        if (r_BitBase::GetTifSize(filename, width, height, d))
            bitdepth = static_cast<int32_t>(d);
        found = getworldFile(worldName(filename, "tfw"), width, height, x1, y1, x2, y2, mp);
        if (!found) {
            TgeoTiff g;
            double m = 1, left = 0, top = 0;
            if (g.getcalibration(filename, m, left, top)) {
                mp = m;
                x1 = left;
                y2 = top;
                x2 = x1 + width * mp;
                y1 = y2 - height * mp;
                calibType = 3;
                found = true;
            }
        }
        break;
    }
    case 5:
        if (r_BitBase::GetJPGSize(filename, width, height))
            bitdepth = 24;
        found = getworldFile(worldName(filename, "jgw"), width, height, x1, y1, x2, y2, mp) ||
                getworldFile(worldName(filename, "jpw"), width, height, x1, y1, x2, y2, mp);
        break;
    case 140:
        if (r_BitBase::GetPNGSize(filename, width, height))
            bitdepth = 24;
        found = getworldFile(worldName(filename, "pgw"), width, height, x1, y1, x2, y2, mp);
        break;
    case 14:
        // Only ECW files need the library that this system lacks.
        r_base::yo("ecw absent");
        return false;
    case 100: {
        Tecw reader;
        reader.setname(filename);
        if (!reader.isOpen())
            return false;
        width = reader.width();
        height = reader.height();
        bitdepth = 24;
        if (!reader.calibrated && reader.kmp <= 0)
            return false;
        x1 = reader.x1();
        y1 = reader.y1();
        x2 = reader.x2();
        y2 = reader.y2();
        mp = reader.mp();
        calibType = 2;
        return true;
    }
    default:
        // MrSID (its library has no build here) and every other type.
        return false;
    }
    if (found) {
        if (calibType == 0)
            calibType = 1;
        return true;
    }
    x1 = 0;
    y1 = 0;
    x2 = width;
    y2 = height;
    mp = 1;
    uint8_t a = 0, b = 0;
    bool opened = false;
    const bool haveEnd = lastTwoBytes(filename, a, b, opened);
    if (!opened)
        return false;
    if (haveEnd && (a == 3 || a == 4) && b == 0xED) {
        double left = 0, top = 0, m = 1;
        if (r_BitBase::getQVcalibration(filename, left, top, m)) {
            x1 = left;
            y2 = top;
            mp = m;
            x2 = x1 + width * mp;
            y1 = y2 - height * mp;
            calibType = 4;
            return true;
        }
    }
    calibType = 5;
    double tx1 = 0, ty1 = 0, tx2 = 0, ty2 = 0, tmp = 0;
    if (width > 0 && r_BitBase::OScalibration(filename, width, height, tx1, ty1, tx2, ty2, tmp)) {
        x1 = tx1;
        y1 = ty1;
        x2 = tx2;
        y2 = ty2;
        mp = (x2 - x1) / width;
        return true;
    }
    return false;
}

bool TbitMan::calibrated(const std::string& filename, int32_t& width, int32_t& height, double& x1,
                         double& y1, double& x2, double& y2, double& mp) {
    int32_t depth = 0;
    return calibrated(filename, width, height, depth, x1, y1, x2, y2, mp);
}

bool TbitMan::calibrated(const std::string& filename, double& x1, double& y1, double& x2,
                         double& y2, double& mp) {
    int32_t w = 0, h = 0;
    return calibrated(filename, w, h, x1, y1, x2, y2, mp);
}

bool TbitMan::calibrated(const std::string& filename) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    return calibrated(filename, x1, y1, x2, y2, mp);
}

bool TbitMan::isMono(const std::string& filename) {
    int32_t w = 0, h = 0, depth = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    calibrated(filename, w, h, depth, x1, y1, x2, y2, mp);
    return depth == 1;
}

bool TbitMan::getBitDepth(const std::string& filename, int32_t& depth) {
    int32_t w = 0, h = 0;
    uint32_t d = 0;
    switch (fileTypeOf(filename)) {
    case 3:
        depth = r_BitBase::GetBmpSize(filename, w, h, d) ? static_cast<int32_t>(d) : 0;
        break;
    case 4:
        depth = r_BitBase::GetTifSize(filename, w, h, d) ? static_cast<int32_t>(d) : 0;
        break;
    default:
        depth = 24;
    }
    return true;
}

bool TbitMan::getWidthHeight(const std::string& filename, int32_t& width, int32_t& height) {
    switch (fileTypeOf(filename)) {
    case 3:
        return r_BitBase::GetBmpSize(filename, width, height);
    case 4:
        return r_BitBase::GetTifSize(filename, width, height);
    case 5:
        return r_BitBase::GetJPGSize(filename, width, height);
    case 140:
        return r_BitBase::GetPNGSize(filename, width, height);
    default:
        return false;
    }
}

std::string TbitMan::InfoStr(const std::string& filename) {
    int32_t w = 0, h = 0, depth = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0, mp = 0;
    const bool georef = calibrated(filename, w, h, depth, x1, y1, x2, y2, mp);
    auto word = [](const char* group, const char* term) {
        return os ? os->wd(group, term) : std::string(term);
    };
    std::string s =
        std::to_string(w) + " x " + std::to_string(h) + " " + word("general", "pixels") + ", ";
    s += depth == 1 ? word("general", "monochrome") : std::to_string(depth) + "bit";
    if (georef)
        s += "\r" + word("general", "calibrated") + "  " +
             (os ? os->DoubleToString(4, mp) : Tos::DoubleToStringUK(4, mp)) + " " +
             word("units", "metres per pixel");
    return s;
}

int32_t TbitMan::depthFromFormat(plat::gfx::PixelFormat format) {
    switch (format) {
    case plat::gfx::PixelFormat::Mono1:
        return 1;
    case plat::gfx::PixelFormat::Pal8:
        return 8;
    case plat::gfx::PixelFormat::Bgr24:
        return 24;
    case plat::gfx::PixelFormat::Bgrx32:
    case plat::gfx::PixelFormat::Bgra32:
        return 32;
    }
    return 0;
}

plat::gfx::PixelFormat TbitMan::PixelFormat(int32_t depth) {
    switch (depth) {
    case 1:
        return plat::gfx::PixelFormat::Mono1;
    case 8:
        return plat::gfx::PixelFormat::Pal8;
    case 32:
        return plat::gfx::PixelFormat::Bgrx32;
    default:
        return plat::gfx::PixelFormat::Bgr24;
    }
}

// ---- writing

bool TbitMan::QVcalibrate(const std::string& filename, int32_t width, int32_t height, double x1,
                          double y2, double mp) {
    return r_BitBase::QVcalibrate(filename, width, height, x1, y2, mp);
}

bool TbitMan::MakeWorldFile(const std::string& filename, int32_t /*width*/, int32_t height,
                            double x1, double y1, double mp) {
    const char* ext = worldExt(fileTypeOf(filename));
    if (!ext || !(mp > 0))
        return false;
    double v[6];
    r_BitBase::worldFileValues(mp, 0, 0, -mp, x1, y1 + height * mp, v);
    return writeWorldLines(worldName(filename, ext), v);
}

bool TbitMan::MakeWorldFile(const std::string& filename, int32_t width, int32_t height,
                            double centrex, double centrey, double mp, double rotation) {
    const char* ext = worldExt(fileTypeOf(filename));
    if (!ext || width <= 0 || height <= 0 || !(mp > 0))
        return false;
    // Columns run along (cos a, sin a) and rows down along (sin a, -cos a); the outer top-left
    // corner lies half the image back from the centre along both.
    const double a = rotation == 0 ? 0 : -rotation * std::numbers::pi / 180.0;
    const double A = rotation == 0 ? mp : mp * std::cos(a);
    const double D = rotation == 0 ? 0 : mp * std::sin(a);
    const double B = D;
    const double E = -A;
    double v[6];
    r_BitBase::worldFileValues(A, D, B, E, centrex - (width * A + height * B) / 2.0,
                               centrey - (width * D + height * E) / 2.0, v);
    return writeWorldLines(worldName(filename, ext), v);
}

bool TbitMan::CalibrateAllWays(const std::string& filename, int32_t width, int32_t height,
                               double centrex, double centrey, double mp, double rotation) {
    bool ok = MakeWorldFile(filename, width, height, centrex, centrey, mp, rotation);
    if (rotation == 0) {
        // The trailer and the tie point hold the outer top-left corner (the world file the centre
        // of the top-left pixel, as world files do).
        const double x = centrex - mp * width / 2.0;
        const double y = centrey + mp * height / 2.0;
        if (fileTypeOf(filename) == 4) {
            TgeoTiff g;
            ok = g.setcalibration(filename, mp, x, y) && ok;
        }
        ok = QVcalibrate(filename, width, height, x, y, mp) && ok;
    }
    return ok;
}

bool TbitMan::savetofile(const Bitmap& picture, const std::string& filename, double centrex,
                         double centrey, double mp, double rotation, bool UseQVcalibration) {
    const int32_t type = fileTypeOf(filename);
    const int32_t width = picture.width();
    const int32_t height = picture.height();
    std::string error;
    // Every writer goes through a temporary file beside the target, renamed over it only when
    // complete: a failed save leaves the old file as it was.
    bool written = false;
    switch (type) {
    case 3:
        written = plat::gfx::saveImage(filename, picture, ImageFormat::Bmp, &error);
        break;
    case 4:
        written = plat::gfx::saveImage(filename, picture, ImageFormat::Tiff, &error);
        break;
    case 5:
        written = plat::gfx::saveImage(filename, picture, ImageFormat::Jpeg, &error);
        break;
    case 140:
        written = plat::gfx::saveImage(filename, picture, ImageFormat::Png, &error);
        break;
    case 161:
        written = plat::gfx::saveImage(filename, picture, ImageFormat::Gif, &error);
        break;
    case 100:
        // The georeference goes into the file: the outer edges of the image, where the world
        // file of the other formats puts them.
        written = mp > 0
                      ? TecwDraw::NewCalibratedFile(filename, picture, centrex - mp * width / 2.0,
                                                    centrey - mp * height / 2.0, mp)
                      : TecwDraw::NewFile(filename, picture);
        error = "the JPEG 2000 file was not written";
        break;
    default:
        error = "no writer for this file type";
        break;
    }
    if (!written) {
        r_base::log("** TbitMan.savetofile " + filename + ": " + error);
        return false;
    }
    if (!(mp > 0) || !isPlainImageType(type))
        return true;
    // The trailer and the GeoTIFF tie point (raster position (0, 0) of a pixel-is-area file) hold
    // the image's outer top-left corner, as the program and every GIS read them back; the world
    // file holds the centre of the top-left pixel.
    const double x = centrex - mp * width / 2.0;
    const double y = centrey + mp * height / 2.0;
    if (UseQVcalibration && type != 140)
        return QVcalibrate(filename, width, height, x, y, mp);
    bool ok = MakeWorldFile(filename, width, height, centrex, centrey, mp, rotation);
    if (type == 4) {
        TgeoTiff g;
        ok = g.setcalibration(filename, mp, x, y) && ok;
    }
    return ok;
}

bool TbitMan::savetofile(const Bitmap& picture, const std::string& filename) {
    return savetofile(picture, filename, 0.0, 0.0, 0.0);
}

bool TbitMan::savetofile(const Bitmap& picture, const std::string& filename, double x1, double y1,
                         double mp) {
    return savetofile(picture, filename, x1, y1, mp, false);
}

bool TbitMan::savetofile(const Bitmap& picture, const std::string& filename, double x1, double y1,
                         double mp, bool UseQVcalibration) {
    const double cx = x1 + (picture.width() - 1) * mp / 2.0;
    const double cy = y1 + (picture.height() - 1) * mp / 2.0;
    return savetofile(picture, filename, cx, cy, mp, 0.0, UseQVcalibration);
}

bool TbitMan::savetofile(const Bitmap& picture, const std::string& filename, double centrex,
                         double centrey, double mp, double rotation) {
    return savetofile(picture, filename, centrex, centrey, mp, rotation, false);
}

} // namespace qv
