// Where an image lies on the ground: world files with their projection sidecar, national grid
// tile names, GeoTIFF tags and the lookup order over them and the calibration trailer.
#include "raster/r_BitBase.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_fileBase.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/sys/FileIO.h"
#include "raster/RasterBytes_p.h"
#include "raster/TrasterFile.h"
#include "raster/r_BitBase_p.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <vector>

namespace qv::r_BitBase {

namespace {

// A line that holds one finite number and nothing else but blanks (a leading '+' allowed). A
// decimal comma or any other text makes it no number, rather than the number before it.
bool wholeNumber(std::string_view line, double& out) {
    // A '\r' counts as blank because std::getline splits at '\n' alone, so each line of a CRLF
    // file still carries one at its end.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!line.empty() && blank(line.front()))
        line.remove_prefix(1);
    while (!line.empty() && blank(line.back()))
        line.remove_suffix(1);
    // std::from_chars accepts no leading '+', so it is dropped here. "+-5" keeps its '+' and is
    // refused by the parse, as is a lone "+".
    if (line.size() > 1 && line.front() == '+' && line[1] != '-')
        line.remove_prefix(1);
    double d = 0;
    const auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), d);
    // from_chars stops at the first character it cannot use, so "12,5" ends at the comma and fails
    // the end test. It also parses "inf" and "nan", which the finite test turns away. out is
    // written only on success.
    if (ec != std::errc{} || end != line.data() + line.size() || !std::isfinite(d))
        return false;
    out = d;
    return true;
}

} // namespace

// Reads the first six lines in file order, A, D, B, E, C, F, and ignores what follows. A missing
// file, one over 4096 bytes, one with too few lines or a blank or non-numeric line among the six
// gives false, and v may then be partly overwritten.
bool readWorldValues(const std::string& name, double (&v)[6]) {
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

namespace {

bool exists(const std::string& name) {
    return r_fileBase::FileExists(name);
}

// The factor from the unit a projection sidecar names to metres: 1 unless its text holds one of
// the two feet markers, spelled exactly so.
double sidecarFactor(const std::string& worldFile) {
    const std::string stem = detail::stemWithDot(worldFile);
    if (stem.empty())
        return 1;
    // The first sidecar that exists decides. Once it is found, an unreadable file, one over 1 MiB
    // or one without a feet marker gives 1, and the other spelling is not tried.
    for (const char* ext : {"prj", "PRJ"}) {
        if (!exists(stem + ext))
            continue;
        const std::optional<std::string> text = plat::readWholeFile(stem + ext);
        if (!text || text->size() > (1u << 20))
            return 1;
        // The US survey foot as the sidecars store it (not 1200 / 3937).
        if (text->find("UNIT[\"Feet_US\"") != std::string::npos)
            return 0.304800609;
        // The closing quote is part of both markers, so "Feet" does not match inside "Feet_US" and
        // the two factors cannot be confused.
        if (text->find("UNIT[\"Feet\"") != std::string::npos)
            return 0.3048;
        return 1;
    }
    return 1;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int digit(char c) {
    return c - '0';
}

// The grid square a file name names: its lower left corner and side. Names are read in upper
// case; the corner's letters and digits come from the first six characters of the reference
// (up to a "."), the form from the reference's whole length.
bool tileSquare(const std::string& filename, double& east, double& north, double& side) {
    const std::string name = r_fileBase::ExtractFileName(filename);
    if (name.size() <= 4)
        return false;
    // The last four characters are taken as the extension with its dot, so "tq38.tif" gives
    // "TQ38". The size test above leaves at least one character, which makes r[0] valid.
    const std::string r = plat::asciiUpper(std::string_view(name).substr(0, name.size() - 4));
    const std::size_t len = r.size();
    if (isDigit(r[0])) {
        // Eight digits: the kilometre square of two four-digit hectometre coordinates.
        if (len != 8)
            return false;
        // With every character known to be a digit, std::stoi below cannot throw. "53001800" gives
        // east 5300 * 100 = 530000 and north 1800 * 100 = 180000.
        for (char c : r)
            if (!isDigit(c))
                return false;
        east = std::stoi(r.substr(0, 4)) * 100.0;
        north = std::stoi(r.substr(4, 4)) * 100.0;
        side = 1000;
        return true;
    }
    std::string corner = r.substr(0, std::min<std::size_t>(len, 6));
    corner = corner.substr(0, corner.find('.'));

    // The first letter picks the lower left corner, in metres, of a 500 km square. A reference
    // that begins with "." leaves corner empty; corner[0] is then the terminating null and lands
    // in the default case.
    switch (corner[0]) {
    case 'H':
        east = 0;
        north = 1000000;
        break;
    case 'N':
        east = 0;
        north = 500000;
        break;
    case 'S':
        east = 0;
        north = 0;
        break;
    case 'T':
        east = 500000;
        north = 0;
        break;
    default:
        return false;
    }
    if (corner.size() >= 2 && corner[1] >= 'A' && corner[1] <= 'Z') {
        // The 25 letters without I, in rows of five from the north.
        static constexpr std::string_view kLetters = "ABCDEFGHJKLMNOPQRSTUVWXYZ";
        const std::size_t p = kLetters.find(corner[1]);
        if (p == std::string_view::npos)
            return false;
        // Columns run east, but rows run south, so the row is flipped to count from the bottom.
        // For "TQ", Q is at index 15: column 0 and row 3 add 0 east and 100000 north to T's
        // corner, giving 500000, 100000.
        east += static_cast<double>(p % 5) * 100000;
        north += static_cast<double>(4 - p / 5) * 100000;
    }
    // Moves the corner by one digit on each axis, east first. Like quadrant and kilometre, it
    // checks its characters before it adds anything, so a refusal leaves the corner unmoved.
    const auto twoDigits = [&](std::size_t at, double unit) {
        if (!isDigit(corner[at]) || !isDigit(corner[at + 1]))
            return false;
        east += digit(corner[at]) * unit;
        north += digit(corner[at + 1]) * unit;
        return true;
    };
    const auto quadrant = [](char ns, char ew, double half, double& e, double& n) {
        if ((ns != 'N' && ns != 'S') || (ew != 'E' && ew != 'W'))
            return false;
        n += ns == 'N' ? half : 0;
        e += ew == 'E' ? half : 0;
        return true;
    };
    // The kilometre square of four digits after the letters.
    const auto kilometre = [&] {
        if (corner.size() != 6 || !isDigit(corner[2]) || !isDigit(corner[3]) ||
            !isDigit(corner[4]) || !isDigit(corner[5]))
            return false;
        east += digit(corner[2]) * 10000 + digit(corner[3]) * 1000;
        north += digit(corner[4]) * 10000 + digit(corner[5]) * 1000;
        return true;
    };

    // From here the reference's length selects the form and the side. Comparing corner.size() as
    // well refuses a reference with a "." among those characters, such as "TQ.1", whose corner is
    // just "TQ".
    if (len == 2 && corner.size() == 2) {
        side = 100000;
        return true;
    }
    if (len == 4 && corner.size() == 4) {
        // One digit is enough to choose the 10 km form; twoDigits then refuses a mix such as
        // "TQ3N". "TQ38" gives 530000, 180000, while "TQSE" goes on to the 50 km quadrants and
        // gives 550000, 100000.
        if (isDigit(corner[2]) || isDigit(corner[3])) {
            side = 10000;
            return twoDigits(2, 10000);
        }
        side = 50000;
        return quadrant(corner[2], corner[3], 50000, east, north);
    }
    // Lengths 7 and 8 have their own forms below. A longer reference is read by its first six
    // characters, so "TQ3080_COPY" names the same kilometre square as "TQ3080": 530000, 180000.
    if ((len == 6 || len > 8) && corner.size() == 6) {
        if (kilometre()) {
            side = 1000;
            return true;
        }
        // The failed kilometre() left the corner unmoved, so this form can start from it afresh.
        // "TQ38SE" gives 530000 + 5000 = 535000 east and 180000 north.
        side = 5000;
        return twoDigits(2, 10000) && quadrant(corner[4], corner[5], 5000, east, north);
    }
    if (len == 7) {
        if (!kilometre() || !isDigit(r[6]))
            return false;
        // The seventh digit picks a 500 m quarter: 1 moves east, 2 moves north and 3 does both, so
        // "TQ30803" starts at 530500, 180500.
        const int q = digit(r[6]);
        east += q == 1 || q == 3 ? 500 : 0;
        north += q == 2 || q == 3 ? 500 : 0;
        side = 500;
        return true;
    }
    if (len == 8) {
        if (!kilometre())
            return false;
        if (isDigit(r[6]) && isDigit(r[7]) && digit(r[6]) <= 3) {
            east += digit(r[6]) * 250;
            north += digit(r[7]) * 250;
            side = 250;
            return true;
        }
        // Two letters pick the 500 m quarter instead: "TQ3080NE" starts at 530500, 180500 and
        // "TQ3080SW" at the kilometre square's own corner.
        side = 500;
        return quadrant(r[6], r[7], 500, east, north);
    }
    return false;
}

} // namespace

namespace detail {

std::string findWorldFile(const std::string& filename) {
    const std::string stem = stemWithDot(filename);
    if (stem.empty())
        return {};
    const std::string ext = filename.substr(stem.size());
    std::vector<std::string> tries;
    // front() and back() need a non-empty extension, so a name that ends in "." skips this form.
    // For "a.tif" the order is a.tfw, a.TFW, a.tifw, a.TIFW, a.wld, a.WLD.
    if (!ext.empty())
        tries.push_back(std::string(1, ext.front()) + ext.back() + "w");
    tries.push_back(ext + "w");
    tries.push_back("wld");
    for (const std::string& t : tries)
        for (const std::string& e : {plat::asciiLower(t), plat::asciiUpper(t)})
            if (exists(stem + e))
                return stem + e;
    return {};
}

} // namespace detail

// C and F, in v[4] and v[5], locate the centre of the upper left pixel. Half a pixel step along
// both image axes is taken off to reach its outer corner: A = 10, E = -10, C = 530005 and F =
// 189995 give 530000, 190000.
void worldFileCorner(const double (&v)[6], double& x, double& y) {
    x = v[4] - (v[0] + v[2]) / 2;
    y = v[5] - (v[1] + v[3]) / 2;
}

// The inverse of worldFileCorner: x and y are the outer corner, and half a pixel step is added to
// store the pixel's centre. The four coefficients come in the file's order, A, D, B, E.
void worldFileValues(double a, double d, double b, double e, double x, double y, double (&v)[6]) {
    v[0] = a;
    v[1] = d;
    v[2] = b;
    v[3] = e;
    v[4] = x + (a + b) / 2;
    v[5] = y + (d + e) / 2;
}

// Gives the left edge, top edge and pixel size after conversion by the sidecar's factor. The
// outputs are assigned only on success, so a caller can go on to another source with its values
// intact.
bool getWorldFile(const std::string& worldFile, double& x1, double& y2, double& mp) {
    double v[6];
    if (!readWorldValues(worldFile, v)) {
        // A file that is not there just gives false; one that exists but does not parse is logged.
        if (exists(worldFile))
            r_base::log("r_BitBase.getWorldFile: unreadable world file " + worldFile);
        return false;
    }
    // A, D, B, E, C, F: only north-up files with square pixels describe a box.
    if (!(v[0] > 0) || v[1] != 0 || v[2] != 0 || v[3] != -v[0]) {
        r_base::log("r_BitBase.getWorldFile: rotated or non-square world file " + worldFile);
        return false;
    }
    double left = 0;
    double top = 0;
    worldFileCorner(v, left, top);
    // The corner is found in the file's own unit and scaled afterwards. With a "Feet" sidecar, A =
    // 1 and C = 1000.5 give a left edge of 1000 feet, stored as 304.8.
    const double factor = sidecarFactor(worldFile);
    // Six finite values can still overflow in the corner arithmetic, so the scaled results are
    // tested before an output is assigned.
    if (!std::isfinite(left * factor) || !std::isfinite(top * factor) ||
        !std::isfinite(v[0] * factor))
        return false;
    mp = v[0] * factor;
    x1 = left * factor;
    y2 = top * factor;
    return true;
}

// Types other than these three get an empty name, which MakeWorldFile takes as a refusal before it
// writes anything.
std::string worldFileName(const std::string& filename) {
    const char* ext = nullptr;
    switch (getfiletype(filename)) {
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
    return detail::stemWithDot(filename) + ext;
}

bool MakeWorldFile(const std::string& filename, int32_t /*width*/, int32_t height, double leftx,
                   double bottomy, double pixelSize) {
    const std::string name = worldFileName(filename);
    if (name.empty())
        return false;
    double values[6];
    worldFileValues(pixelSize, 0.0, 0.0, -pixelSize, leftx, bottomy + height * pixelSize, values);
    return writeWorldLines(name, values, "\n", "r_BitBase.MakeWorldFile");
}

bool writeWorldLines(const std::string& name, const double (&values)[6], const char* lineEnd,
                     const std::string& who) {
    std::string text;
    for (double v : values) {
        char buf[64];
        // Values are padded on the left to 20 characters; wholeNumber strips that padding when the
        // file is read back.
        std::snprintf(buf, sizeof buf, "%20.8f%s", v, lineEnd);
        text += buf;
    }
    std::string error;
    if (!plat::writeFileAtomic(name, text, &error)) {
        r_base::log("** " + who + ": " + error);
        return false;
    }
    return true;
}

// The box comes from the name alone, while width steers mp: above 0 it is used as given, 0 makes
// the function measure the image, and a negative width skips the pixel size and leaves mp as it
// was.
bool OScalibration(const std::string& filename, int32_t width, int32_t /*height*/, double& x1,
                   double& y1, double& x2, double& y2, double& mp) {
    double east = 0;
    double north = 0;
    double side = 0;
    if (!tileSquare(filename, east, north, side))
        return false;
    if (width == 0) {
        // The pixel size needs the image's width; without it the name places nothing.
        int32_t h = 0;
        if (!detail::measure(filename, width, h))
            return false;
    }
    // A 10 km tile that is 4000 pixels wide gets 10000 / 4000 = 2.5 metres a pixel.
    if (width > 0)
        mp = side / width;
    x1 = east;
    y1 = north;
    x2 = east + side;
    y2 = north + side;
    return true;
}

bool OScalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2,
                   double& mp) {
    return OScalibration(filename, 0, 0, x1, y1, x2, y2, mp);
}

bool OScalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2) {
    double unused = 0;
    // Width -1 asks for the box without a pixel size, so the image is not measured.
    return OScalibration(filename, -1, 0, x1, y1, x2, y2, unused);
}

namespace {

bool geoTiff(const raster_p::TbyteSource& src, double& x1, double& y1, double& x2, double& y2,
             double& mp, int32_t& width, int32_t& height, std::string& description) {
    raster_p::TtiffGeo geo;
    const bool read = raster_p::readFirstDirectory(src, geo);
    width = geo.width;
    height = geo.height;
    description = geo.description;
    // The depth is recorded whenever the directory was read, even if its tags give no position.
    // The product is formed in 64 bits and capped before it is narrowed.
    if (read)
        detail::setLastDepth(static_cast<uint32_t>(
            std::min<uint64_t>(uint64_t{geo.bitsPerSample} * geo.samplesPerPixel, UINT32_MAX)));
    double left = 0;
    double top = 0;
    // scaleX is passed for both axes: pixels are taken as square, and the box below uses the one
    // size for width and height alike.
    raster_p::tieCorner(geo, geo.scaleX, geo.scaleX, left, top);
    if (read && geo.scaleX > 0 && std::isfinite(geo.scaleX) && std::isfinite(left) &&
        std::isfinite(top)) {
        mp = geo.scaleX;
        x1 = left;
        y2 = top;
        x2 = x1 + width * mp;
        y1 = y2 - height * mp;
        return true;
    }
    // Without a usable position the outputs are still filled, with the image's own pixel box at
    // one unit a pixel.
    x1 = 0;
    y1 = 0;
    x2 = width;
    y2 = height;
    mp = 1;
    return false;
}

} // namespace

bool GetGeoTiff(std::string_view stream, double& x1, double& y1, double& x2, double& y2, double& mp,
                int32_t& width, int32_t& height, std::string& description) {
    return geoTiff(raster_p::TbyteSource(stream), x1, y1, x2, y2, mp, width, height, description);
}

bool GetGeoTiff(const std::string& filename, double& x1, double& y1, double& x2, double& y2,
                double& mp, int32_t& width, int32_t& height, std::string& description) {
    TrasterFile f;
    // An empty source takes the place of a file that cannot be opened, so the outputs are filled
    // by the same code as for any other input.
    if (!f.fileOpen(filename))
        return geoTiff(raster_p::TbyteSource(std::string_view()), x1, y1, x2, y2, mp, width, height,
                       description);
    return geoTiff(raster_p::TbyteSource(f), x1, y1, x2, y2, mp, width, height, description);
}

bool GetGeoTiff(const std::string& filename, double& x1, double& y1, double& x2, double& y2,
                double& mp) {
    int32_t w = 0;
    int32_t h = 0;
    std::string description;
    return GetGeoTiff(filename, x1, y1, x2, y2, mp, w, h, description);
}

// x1 and y2 are the left and top edges. Sources are tried until one succeeds, so a world file that
// is found but refused does not end the search.
bool getCalibration(const std::string& filename, double& x1, double& y2, double& mp) {
    const std::string world = detail::findWorldFile(filename);
    if (!world.empty() && getWorldFile(world, x1, y2, mp))
        return true;
    double a = 0;
    double b = 0;
    double c = 0;
    double d = 0;
    double m = 0;
    // The four edges come back as left, bottom, right, top, which is why y2 takes d. Width 0 has
    // the image measured for the pixel size.
    if (OScalibration(filename, 0, 0, a, b, c, d, m)) {
        x1 = a;
        y2 = d;
        mp = m;
        return true;
    }
    // GetGeoTiff overwrites its outputs even when it fails, so it is given locals and they are
    // copied out only on success.
    if (getfiletype(filename) == 4 && GetGeoTiff(filename, a, b, c, d, m)) {
        x1 = a;
        y2 = d;
        mp = m;
        return true;
    }
    if (getQVcalibration(filename, x1, y2, mp))
        return true;
    x1 = 0;
    y2 = 0;
    mp = 1;
    return false;
}

bool doGetCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2,
                      double& mp, int32_t& width, int32_t& height) {
    int32_t w = 0;
    int32_t h = 0;
    // A failed measurement does not end the search: the GeoTIFF branch brings its own size, while
    // the other sources are skipped without one.
    const bool measured = detail::measure(filename, w, h);
    // The box of a corner and pixel size over the measured image.
    const auto place = [&](double left, double top, double pixel) {
        x1 = left;
        y2 = top;
        mp = pixel;
        x2 = left + w * pixel;
        y1 = top - h * pixel;
        width = w;
        height = h;
        return true;
    };

    double left = 0;
    double top = 0;
    double pixel = 0;
    const std::string world = detail::findWorldFile(filename);
    if (measured && !world.empty() && getWorldFile(world, left, top, pixel))
        return place(left, top, pixel);

    double a = 0;
    double b = 0;
    double c = 0;
    double d = 0;
    if (measured && OScalibration(filename, w, h, a, b, c, d, pixel)) {
        x1 = a;
        y1 = b;
        x2 = c;
        y2 = d;
        mp = pixel;
        // The tile is taken as square in pixels.
        width = plat::round32((c - a) / pixel);
        // Side and pixel size are those used for the width, so a 10 km tile measured as 4000 by
        // 3990 pixels is reported as 4000 by 4000.
        height = plat::round32((d - b) / pixel);
        return true;
    }

    if (getfiletype(filename) == 4) {
        int32_t gw = 0;
        int32_t gh = 0;
        std::string description;
        if (GetGeoTiff(filename, a, b, c, d, pixel, gw, gh, description)) {
            x1 = a;
            y1 = b;
            x2 = c;
            y2 = d;
            mp = pixel;
            width = gw;
            height = gh;
            return true;
        }
    }

    if (measured && getQVcalibration(filename, left, top, pixel))
        return place(left, top, pixel);

    // Nothing placed the image, so the box is its pixel extent. Width and height are still handed
    // out beside the false result.
    x1 = 0;
    y1 = 0;
    x2 = w;
    y2 = h;
    mp = 1;
    width = w;
    height = h;
    return false;
}

bool getCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2,
                    double& mp, int32_t& width, int32_t& height) {
    return doGetCalibration(filename, x1, y1, x2, y2, mp, width, height);
}

bool getCalibration(const std::string& filename, double& x1, double& y1, double& x2, double& y2,
                    double& mp) {
    int32_t w = 0;
    int32_t h = 0;
    return doGetCalibration(filename, x1, y1, x2, y2, mp, w, h);
}

} // namespace qv::r_BitBase
