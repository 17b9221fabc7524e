/*
 * Shared groundwork for exporting page and map images: it refuses sizes too large for an image
 * file, places an image on the ground, finds its projection text and provides a temporary folder
 * that cleans up after itself. The size functions build on one another, with imageBytes
 * underneath. Failures come back as false, an empty text or a reason, except that TstagingFolder
 * throws when it cannot make its folder.
 */
#include "page/r_pageOutput.h"

#include "coords/TlatLong.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "page/Tfurniture.h"
#include "platform/sys/FileIO.h"
#include "platform/sys/Folders.h"
#include "raster/r_BitBase.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace qv::r_pageOutput {

namespace {

// The largest image the exports make: BMP keeps its sizes in 32 bits, and no JPEG or TIFF of
// this program's making is larger.
constexpr int64_t kMaxImageBytes = (int64_t{1} << 32) - 1;

// The EPSG code of a projection code whose system the EPSG table also describes; 0 for none.
int32_t epsgOf(const TlatLong& ll) {
    // A code set on the converter itself wins over the one derived from its projection number.
    if (ll.epsgCode > 0)
        return ll.epsgCode;
    const int32_t code = ll.projection();
    // The two zone ranges map by offset: 31 gives 32631 and 231 gives 32731.
    if (code >= 1 && code <= 60)
        return 32600 + code;
    if (code >= 201 && code <= 260)
        return 32700 + code - 200;
    if (code == 66)
        return 29903;
    if (code == 67)
        return 2157;
    return 0;
}

} // namespace

int64_t imageBytes(int64_t w, int64_t h) {
    if (w <= 0 || h <= 0)
        return 0;
    // Sides above 2^31 never reach here from a 32-bit edit; keep the product inside 63 bits.
    if (w > (int64_t{1} << 31) || h > (int64_t{1} << 31))
        return INT64_MAX;
    return w * h * 3;
}

std::string imageSizeRefusal(int64_t w, int64_t h) {
    const std::string size = std::to_string(w) + " x " + std::to_string(h) + " pixels";
    if (w <= 0 || h <= 0)
        return "An image of " + size + " has no pixels";
    // For example, 40000 x 30000 pixels need 3,600,000,000 bytes and pass, while 40000 x 40000
    // need 4,800,000,000 and are refused as 4577.64 Mb.
    if (imageBytes(w, h) > kMaxImageBytes)
        return "An image of " + size + " (" + uncompressedMb(w, h) +
               " Mb uncompressed) is larger than 4096 Mb, the most an image file can hold";
    return {};
}

std::string uncompressedMb(int64_t w, int64_t h) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(imageBytes(w, h)) / 1048576.0);
    return buf;
}

bool pageWorldFile(const TboxRecPlus& map, double pageWidthMm, const std::string& image, int32_t w,
                   int32_t h) {
    // Written as !(x > 0) so that a NaN width or scale is refused too.
    if (!(pageWidthMm > 0) || !(map.scale > 0) || w <= 0 || h <= 0)
        return false;
    // A 2000 pixel image of a 200 mm page has 10 pixels per mm; at scale 50000 that is 5 m per
    // pixel, or 50 m per mm of page.
    const double ppmm = w / pageWidthMm;
    const double mpp = map.scale / (1000 * ppmm);
    // The page's left edge lies x plus half the box width from the map centre: with x 20 and width
    // 100 at 50 m per mm, 3500 m west of centrex.
    const double leftX = map.centrex - (map.x + map.widthmm / 2) * mpp * ppmm;
    const double bottomY = map.centrey - (map.y - map.heightmm / 2) * mpp * ppmm;
    return r_BitBase::MakeWorldFile(image, w, h, leftX, bottomY, mpp);
}

std::string resourceText(const std::string& name) {
    if (!os)
        return {};
    // A missing file and an empty one give the same result, which projectionText reports as
    // missing.
    return plat::readWholeFile(os->resourcedir + name).value_or(std::string());
}

std::string projectionText(TlatLong& ll, std::string& why) {
    why.clear();
    if (ll.getIsUK()) {
        std::string text = resourceText("gb.wkt");
        if (text.empty())
            why = "The British grid's projection file gb.wkt is missing from the resources";
        return text;
    }
    const int32_t code = epsgOf(ll);
    if (code > 0 && os && !os->epsgDir.empty()) {
        std::string dir = os->epsgDir;
        if (dir.back() != '/')
            dir += '/';
        if (auto text = plat::readWholeFile(dir + std::to_string(code) + ".prj"))
            return *text;
    }
    why = "The map's coordinate system has no projection file: map apps will not place it";
    return {};
}

TstagingFolder::TstagingFolder() {
    const std::string base = os ? os->getTempDir() : plat::privateTempRoot();
    std::string pattern = base + "stage-XXXXXX";
    // mkdtemp replaces the X's inside pattern itself, so afterwards it holds the real folder name.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("No private folder could be made in " + base);
    path = pattern + "/";
}

TstagingFolder::~TstagingFolder() {
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path, ec);
}

} // namespace qv::r_pageOutput
