#include "raster/r_BitBase.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/ImageCodec.h"
#include "platform/sys/FileIO.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace qv::r_BitBase {

std::unique_ptr<TbitMan> bitman;

namespace {

uint32_t gLastDepth = 24;

// Largest number of pixels an image may claim: larger images are taken as damaged headers.
constexpr int64_t kMaxImagePixels = int64_t{1} << 36;

bool sizeFits(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= (int64_t{1} << 30) && h <= (int64_t{1} << 30) &&
           w * h <= kMaxImagePixels;
}

// The first `count` bytes of a file (fewer when it is shorter).
std::string headBytes(const std::string& filename, std::size_t count) {
    std::ifstream f(filename, std::ios::binary);
    if (!f)
        return {};
    std::string s(count, '\0');
    f.read(s.data(), static_cast<std::streamsize>(count));
    s.resize(static_cast<std::size_t>(f.gcount()));
    return s;
}

uint32_t le32(std::string_view s, std::size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
}
uint16_t le16(std::string_view s, std::size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1])
                                                                   << 8);
}
uint32_t be32(std::string_view s, std::size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3]));
}

// Width and height through the image probe, for the formats whose headers may lie anywhere in
// the first part of the file (JPEG markers, TIFF directories).
bool probed(const plat::gfx::ImageInfo& info, plat::gfx::ImageFormat wanted, int32_t& width,
            int32_t& height, uint32_t* depth) {
    if (info.format != wanted || !sizeFits(info.width, info.height))
        return false;
    width = info.width;
    height = info.height;
    if (depth)
        *depth = static_cast<uint32_t>(info.bitsPerPixel());
    return true;
}

bool probeBytes(std::string_view stream, plat::gfx::ImageFormat wanted, int32_t& width,
                int32_t& height, uint32_t* depth) {
    plat::gfx::ImageInfo info;
    return plat::gfx::probeImage(stream, info) && probed(info, wanted, width, height, depth);
}

bool probeFile(const std::string& filename, plat::gfx::ImageFormat wanted, int32_t& width,
               int32_t& height, uint32_t* depth) {
    plat::gfx::ImageInfo info;
    return plat::gfx::probeImageFile(filename, info) && probed(info, wanted, width, height, depth);
}

// The size of an image of any of the probed formats.
bool imageSize(const std::string& filename, int32_t& width, int32_t& height) {
    plat::gfx::ImageInfo info;
    if (!plat::gfx::probeImageFile(filename, info) || !sizeFits(info.width, info.height))
        return false;
    width = info.width;
    height = info.height;
    return true;
}

// A line that holds one finite number and nothing else but blanks (a leading '+' allowed). A
// decimal comma or any other text makes it no number, rather than the number before it.
bool wholeNumber(std::string_view line, double& out) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && blank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && blank(line.back()))
        line.remove_suffix(1);
    if (line.size() > 1 && line.front() == '+' && line[1] != '-')
        line.remove_prefix(1);
    double d = 0;
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), d);
    if (ec != std::errc{} || end != line.data() + line.size() || !std::isfinite(d))
        return false;
    out = d;
    return true;
}

// The six numbers of a world file; false unless all six are there.
bool readWorldFile(const std::string& name, double (&v)[6]) {
    const std::optional<std::string> text = plat::readWholeFile(name);
    if (!text || text->size() > 4096)
        return false;
    std::istringstream in(*text);
    for (double& d : v) {
        std::string line;
        if (!std::getline(in, line) || !wholeNumber(line, d))
            return false;
    }
    return true;
}

std::string existing(const std::string& name) {
    std::ifstream f(name);
    return f ? name : std::string();
}

// The world file of an image, or empty when there is none.
std::string findWorldFile(const std::string& filename) {
    const std::size_t dot = filename.rfind('.');
    const std::size_t slash = filename.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    const std::string stem = filename.substr(0, dot + 1);
    const std::string ext = filename.substr(dot + 1);
    std::vector<std::string> tries;
    if (!ext.empty())
        tries.push_back(std::string(1, ext.front()) + ext.back() + "w");
    tries.push_back(ext + "w");
    tries.push_back("wld");
    for (const std::string& t : tries) {
        for (const std::string& e : {plat::asciiLower(t), plat::asciiUpper(t)}) {
            const std::string found = existing(stem + e);
            if (!found.empty())
                return found;
        }
    }
    return {};
}

std::string fixed20(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%20.8f", v);
    return buf;
}

} // namespace

uint32_t lastDepth() {
    return gLastDepth;
}

bool GetBmpSize(std::string_view stream, int32_t& width, int32_t& height, uint32_t& depth) {
    if (stream.size() < 30 || stream[0] != 'B' || stream[1] != 'M')
        return false;
    const auto w = static_cast<int32_t>(le32(stream, 18));
    const auto h = static_cast<int32_t>(le32(stream, 22));
    const int64_t hAbs = std::abs(int64_t{h});
    if (!sizeFits(w, hAbs))
        return false;
    width = w;
    height = static_cast<int32_t>(hAbs);
    const uint16_t bits = le16(stream, 28);
    depth = bits == 0 ? 24u : bits;
    gLastDepth = depth;
    return true;
}

bool GetBmpSize(const std::string& filename, int32_t& width, int32_t& height, uint32_t& depth) {
    const std::string head = headBytes(filename, 30);
    return GetBmpSize(std::string_view(head), width, height, depth);
}

bool GetTifSize(std::string_view stream, int32_t& width, int32_t& height, uint32_t& depth) {
    return probeBytes(stream, plat::gfx::ImageFormat::Tiff, width, height, &depth);
}

bool GetTifSize(const std::string& filename, int32_t& width, int32_t& height, uint32_t& depth) {
    return probeFile(filename, plat::gfx::ImageFormat::Tiff, width, height, &depth);
}

uint32_t getTiffDepth(const std::string& filename) {
    int32_t w = 0;
    int32_t h = 0;
    uint32_t depth = 0;
    return GetTifSize(filename, w, h, depth) ? depth : 0;
}

bool GetJPGSize(std::string_view stream, int32_t& width, int32_t& height) {
    return probeBytes(stream, plat::gfx::ImageFormat::Jpeg, width, height, nullptr);
}

bool GetJPGSize(const std::string& filename, int32_t& width, int32_t& height) {
    return probeFile(filename, plat::gfx::ImageFormat::Jpeg, width, height, nullptr);
}

bool GetPNGSize(std::string_view stream, int32_t& width, int32_t& height) {
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    // Signature, chunk length, "IHDR", width, height.
    if (stream.size() < 24 || stream.substr(0, 8) != kSignature || stream.substr(12, 4) != "IHDR")
        return false;
    const int64_t w = be32(stream, 16);
    const int64_t h = be32(stream, 20);
    if (!sizeFits(w, h))
        return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

bool GetPNGSize(const std::string& filename, int32_t& width, int32_t& height) {
    const std::string head = headBytes(filename, 24);
    return GetPNGSize(std::string_view(head), width, height);
}

bool getCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2,
                    double& mp) {
    const std::string wf = findWorldFile(filename);
    if (wf.empty())
        return false;
    double v[6];
    if (!readWorldFile(wf, v)) {
        r_base::log("r_BitBase.getCalibration: unreadable world file " + wf);
        return false;
    }
    // A, D, B, E, C, F: only north-up files with square pixels describe a box.
    if (!(v[0] > 0) || v[1] != 0 || v[2] != 0 || v[3] != -v[0]) {
        r_base::log("r_BitBase.getCalibration: rotated or non-square world file " + wf);
        return false;
    }
    int32_t w = 0;
    int32_t h = 0;
    if (!imageSize(filename, w, h))
        return false;
    mp = v[0];
    x1 = v[4];
    y2 = v[5];
    x2 = x1 + w * mp;
    y1 = y2 - h * mp;
    return true;
}

std::string worldFileName(const std::string& filename) {
    const char* ext = nullptr;
    switch (os ? os->getFileType(filename) : 0) {
    case 3:
        ext = "bpw";
        break;
    case 4:
        ext = "tfw";
        break;
    case 5:
        ext = "jgw";
        break;
    default:
        return {};
    }
    const std::size_t dot = filename.rfind('.');
    return filename.substr(0, dot + 1) + ext;
}

bool MakeWorldFile(const std::string& filename, int32_t /*width*/, int32_t height, double leftx,
                   double bottomy, double pixelSize) {
    const std::string name = worldFileName(filename);
    if (name.empty())
        return false;
    std::string text;
    for (double v : {pixelSize, 0.0, 0.0, -pixelSize, leftx, bottomy + height * pixelSize})
        text += fixed20(v) + "\n";
    std::string error;
    if (!plat::writeFileAtomic(name, text, &error)) {
        r_base::log("** r_BitBase.MakeWorldFile: " + error);
        return false;
    }
    return true;
}

} // namespace qv::r_BitBase
