/*
 * Answers ground heights from folders of one-degree elevation tiles and resamples them into a grid
 * file. setDirH and setDirD list the files without loading them; a query turns grid coordinates
 * into longitude and latitude, tileFor finds the covering tile or loads it by the name the
 * position gives, and the tile interpolates between its samples. Loaded tiles stay in memory, and
 * their boxes sit in a second vector that refers to the file list by index, so a list and its
 * boxes are cleared together. setDirH empties the state of both folders, so setDirD has to come
 * after it.
 */
#include "terrain/Tsrtm.h"

#include "coords/TlatLong2.h"
#include "foundation/r_base.h"
#include "terrain/TTer.h"
#include "terrain/Tinterpolate.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace qv {

namespace {

// Reads exactly count decimal digits starting at from. A string that ends early or holds another
// character there gives -1, which no run of digits can give, so callers test for a negative value.
int32_t digits(const std::string& s, size_t from, size_t count) {
    int32_t v = 0;
    for (size_t i = from; i < from + count; ++i) {
        if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i])))
            return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

char lower(char c) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// The south-west corner named by a tile's file name (without folder and extension): at `lat`
// the latitude hemisphere letter and two digits, at `lon` the longitude letter and three digits.
// False for a name of another form or a corner outside -90..89 and -180..179.
bool cornerOf(const std::string& name, size_t lonAt, int32_t& lat, int32_t& lon) {
    // This length check comes first because name[0] and name[lonAt] are read below without one of
    // their own.
    if (name.size() < lonAt + 4)
        return false;
    const char ns = lower(name[0]);
    const char ew = lower(name[lonAt]);
    const int32_t a = digits(name, 1, 2);
    const int32_t o = digits(name, lonAt + 1, 3);
    if ((ns != 'n' && ns != 's') || (ew != 'e' && ew != 'w') || a < 0 || o < 0)
        return false;
    // N51W002 gives 51 and -2. The corner is the south-west one, so the upper limits are 89 and
    // 179: a tile starting at 90 or 180 would reach past the pole or the date line.
    lat = ns == 's' ? -a : a;
    lon = ew == 'w' ? -o : o;
    return lat >= -90 && lat <= 89 && lon >= -180 && lon <= 179;
}

std::string baseName(const std::string& path) {
    return std::filesystem::path(path).stem().string();
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

// The size of a file, -1 when it cannot be had.
int64_t sizeOf(const std::string& path) {
    std::error_code ec;
    const auto s = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<int64_t>(s);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TdemTile

TdemTile::TdemTile() : ip(std::make_unique<Tinterpolate>()) {}
// Defined here, where Tinterpolate is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TdemTile::~TdemTile() = default;

// Returns false so that a loader can end with return refuse(...). Clearing the samples makes getHt
// and getZ answer 0 until a later load succeeds.
bool TdemTile::refuse(const std::string& why) {
    lastError = "The elevation tile " + fname + " is not used: " + why;
    log(lastError);
    samples.clear();
    return false;
}

// A NaN coordinate fails these comparisons and so counts as outside.
bool TdemTile::inTile(double lat, double lon) const {
    return lon >= minx && lon <= maxx && lat >= miny && lat <= maxy;
}

int16_t TdemTile::getHt(int32_t col, int32_t row) {
    if (samples.empty())
        return 0;
    col = std::clamp(col, 0, cols - 1);
    row = std::clamp(row, 0, rows - 1);
    const int16_t v =
        samples[static_cast<size_t>(col) + static_cast<size_t>(row) * static_cast<size_t>(cols)];
    if (v != voidValue)
        return v;
    // The void is filled afresh at each read and the result is not stored, so filled values never
    // feed the filling of a neighbour. One interpolator is shared by all reads of the tile and
    // must be emptied of the last window's points first.
    ip->clear();
    for (int32_t r = std::max(0, row - 5); r <= std::min(rows - 1, row + 5); ++r)
        for (int32_t c = std::max(0, col - 5); c <= std::min(cols - 1, col + 5); ++c) {
            const int16_t s = samples[static_cast<size_t>(c) +
                                      static_cast<size_t>(r) * static_cast<size_t>(cols)];
            if (s != voidValue)
                ip->add(c, r, s);
        }
    if (ip->count() == 0)
        return 0;
    // The value is limited to the 16-bit range before the cast, which would otherwise be undefined
    // for a larger one.
    return static_cast<int16_t>(std::clamp(std::nearbyint(ip->getZ(col, row)), -32768.0, 32767.0));
}

double TdemTile::getZ(double lat, double lon) {
    if (!inTile(lat, lon) || samples.empty())
        return 0;
    // The box is one degree wide and high, so these differences are already fractions from 0 to 1.
    // With 1,201 rows from the north and a point a quarter of the way up, the row is 1200 * 0.75 =
    // 900; with rows from the south it would be 300.
    const double fe = lon - minx;
    const double fn = lat - miny;
    return bilinear((cols - 1) * fe, (rows - 1) * (rowsFromNorth ? 1 - fn : fn));
}

bool TdemTile::take(const std::string& name, int64_t size, int32_t lat, int32_t lon,
                    std::vector<unsigned char>& raw) {
    // The size was measured by the caller beforehand; a file that has since become shorter fails
    // the read and is refused.
    std::ifstream in(name, std::ios::binary);
    raw.resize(static_cast<size_t>(size));
    if (!in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(size)))
        return refuse("it cannot be read");
    // The box is changed after the read has succeeded. The callers fill the samples and the
    // lattice size afterwards.
    minx = lon;
    miny = lat;
    maxx = lon + 1;
    maxy = lat + 1;
    return true;
}

double TdemTile::bilinear(double x, double y) {
    // The position is not negative here, so truncating gives the column to the west and the row
    // before the point, and fx and fy are the fractions left over.
    const auto c = static_cast<int32_t>(std::trunc(x));
    const auto r = static_cast<int32_t>(std::trunc(y));
    const double fx = x - c;
    const double fy = y - r;
    // On the last column or row there is no next sample. The fraction is 0 there, so using the
    // same sample twice gives its own height.
    const int32_t c1 = std::min(c + 1, cols - 1);
    const int32_t r1 = std::min(r + 1, rows - 1);
    const double top = getHt(c, r) + (getHt(c1, r) - getHt(c, r)) * fx;
    const double bottom = getHt(c, r1) + (getHt(c1, r1) - getHt(c, r1)) * fx;
    return top + (bottom - top) * fy;
}

// ---------------------------------------------------------------------------------------------
// Thgt

bool Thgt::setname(const std::string& name) {
    fname = name;
    lastError.clear();
    samples.clear();
    int32_t lat = 0;
    int32_t lon = 0;
    if (!cornerOf(baseName(name), 3, lat, lon))
        return refuse("its name does not read as a tile such as N51W002");
    const int64_t size = sizeOf(name);
    if (size < 0)
        return refuse("it cannot be read");
    // The side is rounded from the size and then squared again to check it exactly. 2,884,802
    // bytes give 1,201 and pass; 2,884,804 also round to 1,201 but fail the check. An empty file
    // gives 0 and is refused.
    const auto n = static_cast<int64_t>(std::llround(std::sqrt(static_cast<double>(size) / 2)));
    if (n < 2 || n > 3601 || 2 * n * n != size)
        return refuse(std::to_string(size) +
                      " bytes are not a square tile of 2 to 3,601 samples a side");
    std::vector<unsigned char> raw;
    if (!take(name, size, lat, lon, raw))
        return false;
    samples.resize(static_cast<size_t>(n * n));
    // The high byte comes first: 0x01 0x2C is 300, and 0xFF 0xFE becomes -2 through the signed
    // cast. The file's row order is kept, which is what rowsFromNorth describes.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            static_cast<int16_t>(static_cast<uint16_t>((raw[2 * i] << 8) | raw[2 * i + 1]));
    cols = rows = static_cast<int32_t>(n);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Tdt2

Tdt2::Tdt2() {
    // Sign and magnitude with all bits set decodes to -32767, so the void differs from the base
    // class's -32768. The base class needs both settings to read and flip the rows properly.
    voidValue = -32767;
    rowsFromNorth = false;
    cols = 3601;
    rows = 3601;
}

int32_t Tdt2::meridiansFor(int32_t lat) {
    // The latitude is that of the southern edge, so the two ranges mirror each other: 50 to 70
    // covers the ground from 50 to 71 north, and -71 to -51 that from 71 to 50 south.
    return (lat >= 50 && lat <= 70) || (lat >= -71 && lat <= -51) ? 1801 : 3601;
}

bool Tdt2::setname(const std::string& name) {
    fname = name;
    lastError.clear();
    samples.clear();
    int32_t lat = 0;
    int32_t lon = 0;
    const std::string base = baseName(name);
    // The size test guards the read of base[3]. The underscore moves the longitude letter from
    // position 3 to position 4.
    if (base.size() < 4 || base[3] != '_' || !cornerOf(base, 4, lat, lon))
        return refuse("its name does not read as a tile such as n51_w002");
    const int32_t meridians = meridiansFor(lat);
    // For 3,601 meridians this is 3,428 + 7,214 * 3,601 = 25,981,042 bytes, for 1,801 it is
    // 12,995,842. A file whose size cannot be had gives -1 and is refused by the same comparison.
    const int64_t want = headerBytes + recordBytes * meridians;
    const int64_t size = sizeOf(name);
    if (size != want)
        return refuse(std::to_string(size) + " bytes are not the " + std::to_string(want) +
                      " bytes of a tile of " + std::to_string(meridians) + " meridians");
    std::vector<unsigned char> raw;
    if (!take(name, size, lat, lon, raw))
        return false;
    cols = meridians;
    rows = 3601;
    samples.resize(static_cast<size_t>(cols) * static_cast<size_t>(rows));
    // The file runs along each meridian from the south, while samples is stored row by row, so the
    // lattice is transposed here: height k of meridian m goes to column m of row k.
    for (int32_t m = 0; m < cols; ++m) {
        // The heights start 8 bytes into the record and take 2 * 3,601 = 7,202; the 4 bytes left
        // of the 7,214 are not read.
        const unsigned char* rec = raw.data() + headerBytes + recordBytes * m + 8;
        for (int32_t k = 0; k < rows; ++k) {
            const auto u = static_cast<uint16_t>((rec[2 * k] << 8) | rec[2 * k + 1]);
            // Sign and magnitude: the top bit is the sign.
            const int32_t v = (u & 0x8000) ? -static_cast<int32_t>(u & 0x7fff) : u;
            samples[static_cast<size_t>(m) + static_cast<size_t>(k) * static_cast<size_t>(cols)] =
                static_cast<int16_t>(v);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Tsrtm

Tsrtm::Tsrtm() : fLL(std::make_unique<TlatLong2>()) {}
Tsrtm::~Tsrtm() = default;

namespace {

// Lists the folder itself, not its subfolders. A folder that cannot be opened adds nothing. The
// names are sorted because a directory is read in no fixed order, and setDirH judges the
// resolution by the first one.
void listTiles(const std::string& folder, const std::string& ext,
               std::vector<Tsrtm::Tentry>& list) {
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (!e.is_regular_file(ec))
            continue;
        const std::string p = e.path().string();
        const std::string x = e.path().extension().string();
        if (sameIgnoringCase(x, ext))
            names.push_back(p);
    }
    std::sort(names.begin(), names.end());
    for (auto& n : names)
        list.push_back({std::move(n), nullptr, false});
}

// An empty folder stays empty, since a lone slash would name the root.
std::string withSlash(const std::string& folder) {
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

} // namespace

void Tsrtm::setDirH(const std::string& folder) {
    clear();
    dirH = folder;
    listTiles(folder, ".hgt", hList);
    dirH = withSlash(dirH);
    if (!hList.empty()) {
        // A first guess at the resolution from the size of one file, without loading it: more than
        // 1,201 samples a side counts as high. tileFor raises the flag later if a finer tile turns
        // up.
        const int64_t size = sizeOf(hList.front().path);
        highRes = size > 0 && std::llround(std::sqrt(static_cast<double>(size) / 2)) > 1201;
    }
}

// Replaces the DTED tiles alone; the .hgt list and highRes are left as they are.
void Tsrtm::setDirD(const std::string& folder) {
    dirD = folder;
    dList.clear();
    Dex.clear();
    listTiles(folder, ".dt2", dList);
    dirD = withSlash(dirD);
}

void Tsrtm::clear() {
    hList.clear();
    dList.clear();
    Hex.clear();
    Dex.clear();
    dirH.clear();
    dirD.clear();
    highRes = false;
}

TdemTile* Tsrtm::tileFor(std::vector<Tentry>& list, std::vector<Textent>& ex, bool dted, double lon,
                         double lat) {
    // Loaded tiles are searched first. The boxes include their edges, so a point on a shared edge
    // goes to whichever of the two tiles was loaded first.
    for (const Textent& e : ex)
        if (lon >= e.minx && lon <= e.maxx && lat >= e.miny && lat <= e.maxy)
            return list[static_cast<size_t>(e.index)].tile.get();
    const double al = std::fabs(lat);
    const double ao = std::fabs(lon);
    // Written as negations so that NaN is turned away too, before the casts to integer below.
    if (!(al <= 90) || !(ao <= 180))
        return nullptr;
    // Names carry the south-west corner, so negative degrees round away from zero: longitude -1.5
    // gives W002 and latitude -0.5 gives S01, where plain truncation would give W001 and S00.
    const int32_t a = static_cast<int32_t>(std::trunc(al)) + (lat < 0 ? 1 : 0);
    const int32_t o = static_cast<int32_t>(std::trunc(ao)) + (lon < 0 ? 1 : 0);
    char name[32];
    if (dted)
        std::snprintf(name, sizeof name, "%c%02d_%c%03d_1arc_v3.dt2", lat >= 0 ? 'n' : 's', a,
                      lon >= 0 ? 'e' : 'w', o);
    else
        std::snprintf(name, sizeof name, "%c%02d%c%03d.hgt", lat >= 0 ? 'N' : 'S', a,
                      lon >= 0 ? 'E' : 'W', o);
    for (size_t i = 0; i < list.size(); ++i) {
        Tentry& entry = list[i];
        // A tile already loaded was covered by the search of the boxes above, and a refused file
        // is not tried again.
        if (entry.refused || entry.tile ||
            !sameIgnoringCase(std::filesystem::path(entry.path).filename().string(), name))
            continue;
        std::unique_ptr<TdemTile> tile;
        if (dted)
            tile = std::make_unique<Tdt2>();
        else
            tile = std::make_unique<Thgt>();
        if (!tile->setname(entry.path)) {
            entry.refused = true;
            return nullptr;
        }
        // The index stays right because the list neither grows nor is reordered after its folder
        // was read.
        ex.push_back({tile->minx, tile->miny, tile->maxx, tile->maxy, static_cast<int32_t>(i)});
        if (!dted && tile->cols > 1201)
            highRes = true;
        entry.tile = std::move(tile);
        return entry.tile.get();
    }
    return nullptr;
}

// Both folders are asked, and a DTED tile overrides the .hgt height. True means that a tile covers
// the point: a void with no sample near it still answers 0. Without a tile z is left untouched.
bool Tsrtm::getZLL(double& z, double lon, double lat) {
    bool found = false;
    if (!hList.empty()) {
        if (TdemTile* t = tileFor(hList, Hex, false, lon, lat)) {
            z = t->getZ(lat, lon);
            found = true;
        }
    }
    if (!dList.empty()) {
        if (TdemTile* t = tileFor(dList, Dex, true, lon, lat)) {
            z = t->getZ(lat, lon);
            found = true;
        }
    }
    return found;
}

bool Tsrtm::getZ(double& z, double x, double y) {
    // The converter's area is checked before the conversion, so getLL is not asked about points
    // outside it.
    if (!fLL->validXY(x, y))
        return false;
    double lon = 0;
    double lat = 0;
    if (!fLL->getLL(lon, lat, x, y))
        return false;
    return getZLL(z, lon, lat);
}

bool Tsrtm::makeTile(const std::string& filename, int32_t cols, int32_t rows, double minx,
                     double miny, double cellsize) {
    lastError.clear();
    // A file of more than 2^30 samples (4 GiB) is not made: a size or cell far too fine for the
    // box would otherwise fill the disk with nulls.
    if (static_cast<int64_t>(cols) * static_cast<int64_t>(rows) > maxSamples) {
        lastError = "A terrain tile of " + std::to_string(cols) + " x " + std::to_string(rows) +
                    " samples is too large to make.";
        r_base::log(lastError);
        return false;
    }
    TTerWrite w(filename, cols, rows, minx, miny, cellsize);
    if (!w.ok()) {
        lastError = w.lastError;
        r_base::log(lastError);
        return false;
    }
    // A missing height does not stop the work: the file is still completed, and false is returned
    // with lastError empty. A caller can tell this from a real failure by lastError.
    bool all = true;
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < cols; ++c) {
            double z = 0;
            if (getZ(z, minx + cellsize * c, miny + cellsize * r))
                w.setZ(c, r, z);
            else
                all = false;
        }
        // Set after each row, so that it ends at 100: the first of 4 rows gives 25.
        percent = static_cast<int32_t>(std::nearbyint((r + 1) * 100.0 / rows));
        if (onPercent)
            onPercent(nullptr);
    }
    if (!w.close()) {
        lastError = w.lastError;
        r_base::log(lastError);
        return false;
    }
    return all;
}

bool Tsrtm::makeTile(const std::string& filename, double minx, double miny, double maxx,
                     double maxy, double cellsize) {
    // The negated comparisons also refuse a box with NaN in it.
    if (!std::isfinite(cellsize) || cellsize <= 0 || !(maxx >= minx) || !(maxy >= miny)) {
        lastError = "A terrain tile needs a box and a cell size above 0.";
        r_base::log(lastError);
        return false;
    }
    // Both ends of the box are nodes when the cell divides it: 100 wide at 25 gives 5 columns. A
    // width of 110 also gives 5, the last at 100.
    const double c = std::trunc((maxx - minx) / cellsize) + 1;
    const double r = std::trunc((maxy - miny) / cellsize) + 1;
    // The product is compared as a double, before the casts, so an enormous or NaN count is
    // refused here. Both counts are at least 1, so neither can exceed 2^30 afterwards and both fit
    // in 32 bits.
    if (!(c * r <= static_cast<double>(maxSamples))) {
        lastError = "A terrain tile of " + std::to_string(c) + " x " + std::to_string(r) +
                    " samples is too large to make.";
        r_base::log(lastError);
        return false;
    }
    return makeTile(filename, static_cast<int32_t>(c), static_cast<int32_t>(r), minx, miny,
                    cellsize);
}

bool Tsrtm::makeTile(const std::string& filename, double minx, double miny, double maxx,
                     double maxy) {
    // The coarser 50 is used when there are .hgt tiles and none is known to be high resolution.
    // With DTED tiles alone the cell is 25.
    return makeTile(filename, minx, miny, maxx, maxy, !hList.empty() && !highRes ? 50.0 : 25.0);
}

} // namespace qv
