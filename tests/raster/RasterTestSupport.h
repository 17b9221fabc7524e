#pragma once

// Fixtures and peers of the raster tests: a builder of classic TIFF files (for headers the peers
// do not write: no BitsPerSample, chosen tie points, chains of directories, damage), shell
// commands that run the peers, and readers of what gdalinfo prints.

#include "bitmap/Tbm24.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {

// Runs a shell command; its output and errors.
inline std::string sh(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen((cmd + " 2>&1").c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

inline std::string readBytes(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void writeBytes(const std::string& name, const std::string& bytes) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// What gdalinfo says of a file: size, bands, bits of a band and the outer corners.
struct GdalInfo {
    std::string text;
    int width = -1;
    int height = -1;
    int bands = 0;
    int bits = 8;
    double left = 0, top = 0, right = 0, bottom = 0;
    bool corners = false;
};

inline GdalInfo gdalinfo(const std::string& file) {
    GdalInfo g;
    g.text = sh("gdalinfo '" + file + "'");
    const std::string& t = g.text;
    if (const std::size_t at = t.find("Size is "); at != std::string::npos)
        std::sscanf(t.c_str() + at, "Size is %d, %d", &g.width, &g.height);
    for (std::size_t at = 0; (at = t.find("\nBand ", at)) != std::string::npos; ++at)
        ++g.bands;
    if (t.find("NBITS=1") != std::string::npos)
        g.bits = 1;
    const std::size_t ul = t.find("Upper Left  (");
    const std::size_t lr = t.find("Lower Right (");
    if (ul != std::string::npos && lr != std::string::npos) {
        g.corners = std::sscanf(t.c_str() + ul, "Upper Left  ( %lf, %lf", &g.left, &g.top) == 2 &&
                    std::sscanf(t.c_str() + lr, "Lower Right ( %lf, %lf", &g.right, &g.bottom) == 2;
    }
    return g;
}

// A classic TIFF written field by field, in either byte order.
class TiffBuilder {
public:
    struct Field {
        uint16_t tag = 0;
        uint16_t type = 0;
        std::vector<double> values;
        std::string text;
        // A count other than the number of values (for damaged files).
        int64_t count = -1;
    };

    static Field shorts(uint16_t tag, std::vector<double> v) {
        return {tag, 3, std::move(v), {}, -1};
    }
    static Field longs(uint16_t tag, std::vector<double> v) {
        return {tag, 4, std::move(v), {}, -1};
    }
    static Field doubles(uint16_t tag, std::vector<double> v) {
        return {tag, 12, std::move(v), {}, -1};
    }
    static Field ascii(uint16_t tag, std::string s) { return {tag, 2, {}, s + '\0', -1}; }

    explicit TiffBuilder(bool bigEndian) : big(bigEndian) {
        bytes = big ? std::string("MM\0*", 4) : std::string("II*\0", 4);
        bytes.append(4, '\0');
    }

    // Appends bytes on a word boundary; their offset.
    uint32_t addData(const std::string& data) {
        if (bytes.size() % 2)
            bytes.push_back('\0');
        const auto at = static_cast<uint32_t>(bytes.size());
        bytes += data;
        return at;
    }

    // Appends a directory of the fields (sorted as given) whose values do not fit in an entry
    // follow it; its next offset is 0. Its offset.
    uint32_t addDirectory(const std::vector<Field>& fields) {
        if (bytes.size() % 2)
            bytes.push_back('\0');
        const auto at = static_cast<uint32_t>(bytes.size());
        std::string dir = u16(static_cast<uint16_t>(fields.size()));
        std::string values;
        const std::size_t valuesAt = at + 2 + 12 * fields.size() + 4;
        for (const Field& f : fields) {
            std::string v = f.type == 2 ? f.text : std::string();
            for (double d : f.values)
                v += f.type == 3   ? u16(static_cast<uint16_t>(d))
                     : f.type == 4 ? u32(static_cast<uint32_t>(d))
                                   : f64(d);
            const auto count = f.count >= 0  ? static_cast<uint32_t>(f.count)
                               : f.type == 2 ? static_cast<uint32_t>(f.text.size())
                                             : static_cast<uint32_t>(f.values.size());
            dir += u16(f.tag) + u16(f.type) + u32(count);
            if (v.size() <= 4) {
                v.resize(4, '\0');
                dir += v;
            } else {
                if ((valuesAt + values.size()) % 2)
                    values.push_back('\0');
                dir += u32(static_cast<uint32_t>(valuesAt + values.size()));
                values += v;
            }
        }
        dir += u32(0);
        bytes += dir + values;
        return at;
    }

    void setFirst(uint32_t dir) { bytes.replace(4, 4, u32(dir)); }
    // The next offset of a directory made here.
    void setNext(uint32_t dir, uint32_t next) {
        const uint16_t n = read16(dir);
        bytes.replace(dir + 2 + 12 * std::size_t{n}, 4, u32(next));
    }

    // A grey image of 8 bits (or, without bits, 1 bit) in one strip, with extra fields.
    static std::string image(bool bigEndian, int w, int h, bool withBits,
                             const std::vector<Field>& extra) {
        TiffBuilder t(bigEndian);
        const int rowBytes = withBits ? w : (w + 7) / 8;
        std::string pixels(static_cast<std::size_t>(rowBytes * h), '\0');
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<char>(withBits ? i * 7 : 0x55);
        const uint32_t strip = t.addData(pixels);
        std::vector<Field> fields = {longs(256, {double(w)}), longs(257, {double(h)})};
        if (withBits)
            fields.push_back(shorts(258, {8}));
        fields.push_back(shorts(259, {1}));
        fields.push_back(shorts(262, {1}));
        fields.push_back(longs(273, {double(strip)}));
        fields.push_back(shorts(277, {1}));
        fields.push_back(longs(278, {double(h)}));
        fields.push_back(longs(279, {double(pixels.size())}));
        fields.insert(fields.end(), extra.begin(), extra.end());
        std::stable_sort(fields.begin(), fields.end(),
                         [](const Field& a, const Field& b) { return a.tag < b.tag; });
        t.setFirst(t.addDirectory(fields));
        return t.bytes;
    }

    bool big;
    std::string bytes;

private:
    std::string u16(uint16_t v) const {
        std::string s(2, '\0');
        for (int i = 0; i < 2; ++i)
            s[static_cast<std::size_t>(big ? 1 - i : i)] = static_cast<char>(v >> (8 * i));
        return s;
    }
    std::string u32(uint32_t v) const {
        std::string s(4, '\0');
        for (int i = 0; i < 4; ++i)
            s[static_cast<std::size_t>(big ? 3 - i : i)] = static_cast<char>(v >> (8 * i));
        return s;
    }
    std::string f64(double d) const {
        const auto v = std::bit_cast<uint64_t>(d);
        std::string s(8, '\0');
        for (int i = 0; i < 8; ++i)
            s[static_cast<std::size_t>(big ? 7 - i : i)] = static_cast<char>(v >> (8 * i));
        return s;
    }
    uint16_t read16(uint32_t at) const {
        const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
        return static_cast<uint16_t>(big ? p[0] << 8 | p[1] : p[1] << 8 | p[0]);
    }
};

// Files that a suite's tests share, made once by shell commands run in a folder of their own.
// The folder is dropped when the commands print anything (an error of a peer), and `failure`
// keeps what they printed for the tests to report.
struct SuiteFiles {
    std::unique_ptr<TestHome> folder;
    std::string failure;

    void make(const std::string& commands) {
        folder = std::make_unique<TestHome>();
        failure = sh("cd " + folder->path() + " && " + commands);
        if (!failure.empty())
            folder.reset();
    }
    void drop() { folder.reset(); }
    [[nodiscard]] explicit operator bool() const { return folder != nullptr; }
    [[nodiscard]] std::string path() const { return folder ? folder->path() : std::string(); }
};

// GDAL's pixels of a window of an image scaled to an output size, as band-interleaved bytes
// (nearest neighbour unless the options say otherwise), written through `scratch`.
inline std::string gdalWindow(const std::string& image, int l, int t, int w, int h, int ow, int oh,
                              const std::string& scratch, const std::string& options = {}) {
    EXPECT_EQ(sh("gdal_translate -q -of ENVI -co INTERLEAVE=BIP " + options + " -srcwin " +
                 std::to_string(l) + " " + std::to_string(t) + " " + std::to_string(w) + " " +
                 std::to_string(h) + " -outsize " + std::to_string(ow) + " " + std::to_string(oh) +
                 " " + image + " " + scratch),
              "");
    return readBytes(scratch);
}

// The largest byte difference between the bitmap's pixels from (x0, y0) and GDAL's window of
// band-interleaved bytes (rows of `stride` pixels, w by default), over w x h pixels; 999 when
// GDAL's bytes are too few.
inline int largestDifference(Tbm24& bm, int x0, int y0, int w, int h, const std::string& g,
                             int stride = 0) {
    stride = stride > 0 ? stride : w;
    if (g.size() < static_cast<std::size_t>(stride * h * 3))
        return 999;
    int largest = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t r = 0, gr = 0, b = 0;
            bm.getPixel(x0 + x, y0 + y, r, gr, b);
            const auto* p =
                reinterpret_cast<const uint8_t*>(g.data()) + (int64_t{y} * stride + x) * 3;
            largest =
                std::max({largest, std::abs(r - p[0]), std::abs(gr - p[1]), std::abs(b - p[2])});
        }
    return largest;
}

} // namespace qv::test
