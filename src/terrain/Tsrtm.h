#pragma once

#include "foundation/TqvObject.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TlatLong2;
class Tinterpolate;

// One loaded one-degree elevation tile: a lattice of signed 16-bit heights in metres over the box
// (minx, miny)-(maxx, maxy) of longitude and latitude, with its voids filled on reading from the
// non-void samples of the 11 x 11 window around them by inverse distance.
class TdemTile : public TqvObject {
public:
    QV_CLASS_NAMES(TdemTile, "r_3d")

    TdemTile();
    ~TdemTile() override;

    std::vector<int16_t> samples;
    int32_t cols = 1201;
    int32_t rows = 1201;
    std::string fname;
    double minx = 0;
    double miny = 0;
    double maxx = 0;
    double maxy = 0;
    std::unique_ptr<Tinterpolate> ip;
    // Why the last file given was not taken as a tile; empty when it was.
    std::string lastError;

    // Loads a tile; false (logged, lastError set, nothing kept) for a file refused as a tile.
    virtual bool setname(const std::string& name) = 0;
    // The box, edges included.
    [[nodiscard]] bool inTile(double lat, double lon) const;
    // The sample at a column and row of the lattice as the tile orders them (indexes clamped into
    // the lattice); a void reads as the rounded inverse-distance value of the window around it, 0
    // when the window holds no sample.
    [[nodiscard]] int16_t getHt(int32_t col, int32_t row);
    // The bilinear height at a point; 0 outside the box.
    [[nodiscard]] double getZ(double lat, double lon);

protected:
    int16_t voidValue = -32768;
    // Row 0 is the northern row (else the southern one).
    bool rowsFromNorth = true;
    bool refuse(const std::string& why);
    // Reads the file's bytes and takes the box of the corner at lat, lon; false (refused) when it
    // cannot be read.
    bool take(const std::string& name, int64_t size, int32_t lat, int32_t lon,
              std::vector<unsigned char>& raw);
    // Bilinear between columns c, c + 1 and rows r, r + 1 (clamped to the last), the first row
    // weighted by 1 - fy.
    [[nodiscard]] double bilinear(double x, double y);
};

// A .hgt tile: n x n big-endian heights, rows from north to south; row 0 of getHt is the
// northern row. The name (without folder and extension) begins as N51W002: "N" or "S", two
// latitude digits, "E" or "W", three longitude digits, the south-west corner.
class Thgt : public TdemTile {
public:
    QV_CLASS_NAMES(Thgt, "r_3d")

    // Refuses a file whose size is not 2 n² bytes for n from 2 to 3,601 and a name not of the
    // tile form or out of range.
    bool setname(const std::string& name) override;
};

// A DTED level 2 tile: after the 3,428-byte header records, one record of 7,214 bytes per meridian
// from west to east, each holding 3,601 heights from south to north. Heights are sign and
// magnitude, -32,767 the void. The name begins as n51_w002. getHt's column is the meridian and
// its row the position from the southern end.
class Tdt2 : public TdemTile {
public:
    QV_CLASS_NAMES(Tdt2, "r_3d")

    static constexpr int64_t headerBytes = 3428;
    static constexpr int64_t recordBytes = 7214;

    Tdt2();
    // The meridians of a tile whose south-west corner is at this latitude: 1,801 from 50 to 70
    // north and 51 to 71 south, else 3,601.
    [[nodiscard]] static int32_t meridiansFor(int32_t lat);
    // Refuses a file whose size is not 3,428 + 7,214 per meridian for its band and a name not of
    // the tile form or out of range.
    bool setname(const std::string& name) override;
};

// A folder of .hgt tiles (and one of DTED tiles) answering heights at points of the national
// grid: each point is converted to latitude and longitude, the tile covering it is found among the
// loaded ones or loaded by its name, and its height interpolated there.
class Tsrtm {
public:
    struct Tentry {
        std::string path;
        std::unique_ptr<TdemTile> tile;
        // Set once the file was refused as a tile, so that it is not read again.
        bool refused = false;
    };
    struct Textent {
        double minx = 0;
        double miny = 0;
        double maxx = 0;
        double maxy = 0;
        int32_t index = 0;
    };

    // The most samples a tile made from the folder may have.
    static constexpr int64_t maxSamples = 1LL << 30;

    Tsrtm();
    ~Tsrtm();
    Tsrtm(const Tsrtm&) = delete;
    Tsrtm& operator=(const Tsrtm&) = delete;

    std::unique_ptr<TlatLong2> fLL;
    std::string dirH;
    std::string dirD;
    std::vector<Tentry> hList;
    std::vector<Tentry> dList;
    std::vector<Textent> Hex;
    std::vector<Textent> Dex;
    bool highRes = false;
    int32_t percent = 0;
    plat::TNotifyEvent onPercent;
    // Why the last makeTile failed beyond missing heights; empty when it did not.
    std::string lastError;

    void setDirH(const std::string& folder);
    void setDirD(const std::string& folder);
    void clear();
    // x, y in the national grid; false outside the converter's area or where no tile covers the
    // point.
    [[nodiscard]] bool getZ(double& z, double x, double y);
    // The same from longitude and latitude in degrees.
    [[nodiscard]] bool getZLL(double& z, double lon, double lat);
    // True when every sample was found and the file was written; samples not found stay null.
    [[nodiscard]] bool makeTile(const std::string& filename, int32_t cols, int32_t rows,
                                double minx, double miny, double cellsize);
    [[nodiscard]] bool makeTile(const std::string& filename, double minx, double miny, double maxx,
                                double maxy, double cellsize);
    [[nodiscard]] bool makeTile(const std::string& filename, double minx, double miny, double maxx,
                                double maxy);

private:
    // The tile covering the point among the loaded ones of the list, else loaded by its name.
    TdemTile* tileFor(std::vector<Tentry>& list, std::vector<Textent>& ex, bool dted, double lon,
                      double lat);
};

} // namespace qv
