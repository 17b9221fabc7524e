#pragma once

#include "terrain/Tgrid.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TgridGeom2;
class TplaneMin;

// The 36-byte header of a .ter file, little-endian on disk. Samples follow it, row 0 (the
// southern row) first, 32-bit floats when flags has the bit of value 2, else 16-bit height codes;
// after them an optional trailer: its length (8) and the null value as a float.
struct TERhead {
    static constexpr size_t size = 36;
    uint8_t version = 3;
    uint8_t flags = 2;
    uint8_t units = 0;
    uint8_t spare = 0;
    float leftX = 0;
    float bottomY = 0;
    float minZ = 0;
    float maxZ = 0;
    float stepX = 0;
    float stepY = 0;
    int32_t rows = 0;
    int32_t cols = 0;

    [[nodiscard]] bool isFloat() const { return (flags & 2) != 0; }
    [[nodiscard]] uint32_t sampleSize() const { return isFloat() ? 4 : 2; }
    [[nodiscard]] uint64_t blockBytes() const {
        return static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols) * sampleSize();
    }
    void encode(unsigned char* out) const;
    static TERhead decode(const unsigned char* in);
    // Empty when the header can describe the samples of a file of `fileSize` bytes: at least one
    // row and column, finite positive steps and a sample block that fits; else why not.
    [[nodiscard]] std::string problem(uint64_t fileSize) const;
};

// The height in metres of a 16-bit height code.
[[nodiscard]] double decodeAltitude(uint16_t code);

// A grid loaded whole from a .ter file, and the writer of any grid as a .ter file.
class TTer : public Tgrid {
public:
    QV_CLASS_NAMES(TTer, "r_3d")

    TTer() = default;

    std::string fname;
    // Set by a caller (from onPercent, say) to stop a read after the current row.
    bool aborted = false;
    std::string lastError;

    bool setname(const std::string& name);
    // Reads the file into `grid`. False, with lastError set and logged, for a file that cannot be
    // read or whose header does not describe it; the grid is then left with no samples.
    bool read(Tgrid& grid, const std::string& filename);
    // Writes the grid through a temporary file renamed over `filename` when complete; false, with
    // lastError set and the old file kept, when any step fails.
    [[nodiscard]] bool saveAs(const std::string& filename);
    [[nodiscard]] bool saveAs(const Tgrid& grid, const std::string& filename);
    // The extent of the samples, their spacing and counts from the header alone.
    [[nodiscard]] static bool getBounds(const std::string& filename, double& minx, double& miny,
                                        double& maxx, double& maxy, double& cellsize, int32_t& rows,
                                        int32_t& cols);

private:
    bool fail(Tgrid& grid, const std::string& why);
};

// Writes a .ter file of a given size, null-filled from the start, taking samples in any order
// through a buffer of whole rows. The file is made under a temporary name beside the target and
// takes the target's name at close() only when every write succeeded.
class TTerWrite : public TqvObject {
public:
    QV_CLASS_NAMES(TTerWrite, "r_3d")

    static constexpr size_t defaultBufferBytes = 20000000;

    // Refuses (ok() false) fewer than one row or column, a step that is not finite and above 0,
    // and more columns than one buffer holds. `bufferBytes` bounds the memory the writer holds.
    TTerWrite(const std::string& filename, int32_t cols, int32_t rows, double minx, double miny,
              double cellsize, size_t bufferBytes = defaultBufferBytes);
    // Closes when the caller did not, and logs a failure.
    ~TTerWrite() override;
    // Writes the whole grid as a new .ter file, its null samples as the file's null. False, any
    // old file kept, when the grid cannot be written.
    [[nodiscard]] static bool create(const std::string& filename, const Tgrid& grid);
    TTerWrite(const TTerWrite&) = delete;
    TTerWrite& operator=(const TTerWrite&) = delete;

    TERhead head;
    std::vector<float> buf;
    size_t bufsize = 0;
    int32_t bufrows = 0;
    int32_t bufrow = 0;
    std::string lastError;

    [[nodiscard]] bool ok() const;
    // Ignores indexes outside the grid.
    void setZ(int32_t col, int32_t row, double z);
    // Writes the buffered rows back to the file.
    bool commit();
    // Commits, records the range of the non-null samples given in the header (0 and 0 when none)
    // and puts the file in place. False when anything failed since create; the old file then
    // stays as it was.
    [[nodiscard]] bool close();

private:
    struct File;
    std::unique_ptr<File> file_;
    bool failed_ = false;
    bool closed_ = false;
    float minSeen_ = 0;
    float maxSeen_ = 0;
    bool seen_ = false;

    void failWith(const std::string& why);
    bool writeAt(const void* data, size_t bytes, uint64_t offset);
    [[nodiscard]] size_t rowsFrom(int32_t first) const;
};

// Answers samples, curved heights and planes of a .ter file without building a grid: files under
// 20,000,000 bytes are held in memory, larger ones stay open and are mapped into memory (read
// sample by sample only where the system cannot map them). Its extent reaches one
// step beyond the last sample and indexes are clamped into the grid, so near the edges the curved
// surface sees the edge samples repeated.
class TTerRead : public TqvObject {
public:
    QV_CLASS_NAMES(TTerRead, "r_3d")

    static constexpr uint64_t memoryLimit = 20000000;

    explicit TTerRead(const std::string& filename);
    ~TTerRead() override;
    TTerRead(const TTerRead&) = delete;
    TTerRead& operator=(const TTerRead&) = delete;

    TERhead head;
    std::vector<unsigned char> buf;
    bool isWord = false;
    int32_t cols = 0;
    int32_t rows = 0;
    double minx = 0;
    double miny = 0;
    double maxx = 0;
    double maxy = 0;
    double minz = 0;
    double maxz = 0;
    double cellsize = 0;
    // The null value of the file's trailer (-999.0 without one): the value of a missing sample.
    double nullz = -999.0;
    bool smoothen = false;
    std::unique_ptr<TgridGeom2> g2;
    std::unique_ptr<TplaneMin> fplane;
    std::string lastError;

    // False for a file that could not be opened or whose header does not describe it; every
    // query then answers false, none or the null value.
    [[nodiscard]] bool ok() const { return lastError.empty(); }
    // Whether the samples are read from the open file rather than memory.
    [[nodiscard]] bool fromFile() const { return fd_ >= 0; }

    // The stored sample, indexes clamped; nulls as stored.
    [[nodiscard]] double getrawz(int32_t col, int32_t row);
    // Whether a sample value marks a missing sample: the file's null value or not a number.
    [[nodiscard]] bool isNull(double z) const { return z == nullz || std::isnan(z); }
    // False outside the extent widened by one unit on every side.
    [[nodiscard]] bool getZ(double& z, double x, double y);
    [[nodiscard]] bool GetZ(double& z, double& slope, double& bearing, double x, double y);
    // Whether the surface at (x, y) is worked out from a missing sample: one of the nodes of the
    // patch of its cell (the box of the diagonal patches too, when smoothed) is null.
    [[nodiscard]] bool touchesNull(double x, double y);
    [[nodiscard]] double CurvedZ(double colF, double rowF);
    [[nodiscard]] TplaneMin* getPlane(double resolution, double x, double y);
    [[nodiscard]] TplaneMin* getPlane(double x, double y) { return getPlane(1, x, y); }
    void doGetZ(TObject* sender);

    // The sample block in memory (read or mapped), row 0 first; nullptr when samples must be read
    // from the file one by one or the file is not usable.
    [[nodiscard]] const unsigned char* samples() const;

private:
    int fd_ = -1;
    const unsigned char* map_ = nullptr;
    size_t mapBytes_ = 0;

    TgridGeom2& evaluator();
    [[nodiscard]] bool inside(double x, double y, double margin) const;
};

} // namespace qv
