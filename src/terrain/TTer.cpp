/*
 * Reads, writes and samples .ter terrain files: a fixed header, a block of samples with row 0 at
 * the bottom Y, and eight trailing bytes that end in the null value. TTer moves whole grids
 * between a file and memory. TTerWrite builds a file through a window of rows, and TTerRead
 * answers lookups from memory, a mapping or single reads. Readers pass through openHeader first,
 * so the offsets they compute later rest on positive counts and a block that fits the file. A
 * TTerWrite must be closed, by the caller or its destructor, before its file is committed.
 */
#include "terrain/TTer.h"

#include "foundation/r_base.h"
#include "geometry/r_Geom3D.h"
#include "platform/sys/FileIO.h"
#include "terrain/TgridGeom.h"
#include "terrain/TgridPlane_p.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qv {

static_assert(std::endian::native == std::endian::little,
              "the .ter layout is copied to and from memory as little-endian");

namespace {

// Marks missing samples in files built by TTerWrite, and is what TTer::read assumes when a file
// has no trailer to name another value.
constexpr float fileNull = -999.0f;
// Fills the first four bytes of the trailer. The readers here do not check it; they take just the
// float that follows.
constexpr int32_t trailerLength = 8;

// The type of v decides how many bytes are written, so callers cast to the exact file type first:
// a double would spill over the next field. The copy works at offsets that are not aligned for T.
template <class T> void put(unsigned char* out, size_t at, T v) {
    std::memcpy(out + at, &v, sizeof v);
}

template <class T> T take(const unsigned char* in, size_t at) {
    T v;
    std::memcpy(&v, in + at, sizeof v);
    return v;
}

// Reads exactly `bytes` at `offset`, across short reads; false at the end of the file or on an
// error.
bool readAt(int fd, void* data, size_t bytes, uint64_t offset) {
    auto* p = static_cast<unsigned char*>(data);
    while (bytes > 0) {
        // pread takes its own offset and leaves the descriptor's position alone, so reads may come
        // in any order.
        const ssize_t n = ::pread(fd, p, bytes, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the end of the file. It has to stop the loop, because trying again would
        // return zero for ever.
        if (n <= 0)
            return false;
        p += n;
        bytes -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

// Owns a descriptor for one scope. Code that wants to keep the descriptor swaps its own -1 in, as
// TTerRead does, and the destructor then closes nothing.
struct OpenFile {
    int fd = -1;
    explicit OpenFile(const std::string& name) : fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~OpenFile() {
        if (fd >= 0)
            ::close(fd);
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    [[nodiscard]] uint64_t size() const {
        struct stat st {};
        return ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
    }
};

// Opens the file and reads its header; empty, or why not.
std::string openHeader(const std::string& filename, OpenFile& f, TERhead& head, uint64_t& size) {
    // The message uses the errno left by OpenFile's constructor, so no other system call may come
    // between the two.
    if (f.fd < 0)
        return "cannot open the terrain file " + filename + ": " + std::strerror(errno);
    size = f.size();
    unsigned char raw[TERhead::size];
    if (size < TERhead::size || !readAt(f.fd, raw, sizeof raw, 0))
        return "the terrain file " + filename + " is shorter than its header";
    head = TERhead::decode(raw);
    // head is already filled in when this check refuses it, so callers must test the returned text
    // before they use any of its values.
    const std::string problem = head.problem(size);
    return problem.empty() ? problem : "the terrain file " + filename + " " + problem;
}

double decodeSample(const unsigned char* p, bool isFloat) {
    return isFloat ? static_cast<double>(take<float>(p, 0)) : decodeAltitude(take<uint16_t>(p, 0));
}

} // namespace

// Fields are placed one by one at fixed offsets, 36 bytes in all, so padding and member order in
// the struct do not matter. TTerWrite::close patches minZ and maxZ at offset 12 by itself, so a
// change of layout must be made there and in decode too.
void TERhead::encode(unsigned char* out) const {
    out[0] = version;
    out[1] = flags;
    out[2] = units;
    out[3] = spare;
    put(out, 4, leftX);
    put(out, 8, bottomY);
    put(out, 12, minZ);
    put(out, 16, maxZ);
    put(out, 20, stepX);
    put(out, 24, stepY);
    put(out, 28, rows);
    put(out, 32, cols);
}

TERhead TERhead::decode(const unsigned char* in) {
    TERhead h;
    h.version = in[0];
    h.flags = in[1];
    h.units = in[2];
    h.spare = in[3];
    h.leftX = take<float>(in, 4);
    h.bottomY = take<float>(in, 8);
    h.minZ = take<float>(in, 12);
    h.maxZ = take<float>(in, 16);
    h.stepX = take<float>(in, 20);
    h.stepY = take<float>(in, 24);
    h.rows = take<int32_t>(in, 28);
    h.cols = take<int32_t>(in, 32);
    return h;
}

// Returns the rest of a sentence that begins with the file name, or an empty string for a usable
// header. The counts are checked first, so the block size is worked out from positive numbers.
std::string TERhead::problem(uint64_t fileSize) const {
    if (rows < 1 || cols < 1)
        return "has " + std::to_string(rows) + " rows and " + std::to_string(cols) +
               " columns in its header";
    // NaN would pass the comparisons with 0, so finiteness is tested separately.
    if (!std::isfinite(stepX) || !std::isfinite(stepY) || stepX <= 0 || stepY <= 0)
        return "has a sample spacing that is not a positive number";
    // The first test keeps the unsigned subtraction in the second from wrapping round to a huge
    // number.
    if (fileSize < size || blockBytes() > fileSize - size)
        return "is too short for the " + std::to_string(rows) + " x " + std::to_string(cols) +
               " samples its header promises";
    return {};
}

// Maps a 16-bit code to an altitude in five linear pieces that meet at their ends, with the finest
// step, 0.1, in the middle. Code 0 gives -7100, 5000 gives -2100, 9000 gives -100, 40000 gives
// 3000, 60000 gives 7000 and 65535 gives 9214.
double decodeAltitude(uint16_t code) {
    const double c = code;
    if (code < 5000)
        return c - 7100;
    if (code < 9000)
        return -100 - (9000 - c) / 2;
    if (code <= 40000)
        return (c - 10000) / 10;
    if (code <= 60000)
        return 3000 + (c - 40000) / 5;
    return 7000 + (c - 60000) / 2.5;
}

// --- TTer ---

bool TTer::setname(const std::string& name) {
    fname = name;
    return read(*this, name);
}

// The shared way out of a failed read: the grid is emptied so that samples from an earlier file
// cannot pass for the new one.
bool TTer::fail(Tgrid& grid, const std::string& why) {
    lastError = why;
    log(why);
    grid.clearSamples();
    return false;
}

bool TTer::read(Tgrid& grid, const std::string& filename) {
    lastError.clear();
    OpenFile f(filename);
    TERhead head;
    uint64_t size = 0;
    if (const std::string why = openHeader(filename, f, head, size); !why.empty())
        return fail(grid, why);
    const bool isFloat = head.isFloat();
    const uint64_t block = head.blockBytes();
    double null = fileNull;
    unsigned char trailer[8];
    // The trailer is optional: a file that stops right after its samples is accepted and keeps the
    // default null.
    if (size >= TERhead::size + block + sizeof trailer &&
        readAt(f.fd, trailer, sizeof trailer, TERhead::size + block))
        null = take<float>(trailer, 4);
    // The size comes from the header, but openHeader has already checked it against the file's
    // length, so a false count cannot ask for more than the file holds.
    std::vector<unsigned char> samples(block);
    if (!readAt(f.fd, samples.data(), samples.size(), TERhead::size))
        return fail(grid, "cannot read the samples of the terrain file " + filename);

    const auto cols = static_cast<uint32_t>(head.cols);
    const auto rows = static_cast<uint32_t>(head.rows);
    // Taken from this object before the resize and set on the grid afterwards, so missing samples
    // get this reader's null whatever number the file used for them.
    const double reader = nullvalue;
    grid.resize(cols, rows, head.leftX, head.bottomY, head.stepX);
    // resize is given one spacing, the X one, so the top edge is set from stepY here. Three rows
    // 10 apart starting at 100 end at 120.
    grid.fmaxy = (rows - 1.0) * head.stepY + head.bottomY;
    grid.nullvalue = reader;
    const size_t step = head.sampleSize();
    const unsigned char* p = samples.data();
    for (uint32_t row = 0; row < rows; ++row) {
        // Stopping here still returns true, and the remaining rows stay as resize left them. A
        // caller who sets aborted must take that into account.
        if (aborted)
            break;
        // Counts the rows already finished: four rows report 0, 25, 50 and 75.
        fpercent = static_cast<int32_t>(std::nearbyint(row * 100.0 / rows));
        onPercent.raise(this);
        for (uint32_t col = 0; col < cols; ++col, p += step) {
            // Word samples are compared after decoding: with the default null, code 7202 decodes
            // to -100 - 1798 / 2 = -999 and so counts as missing.
            const double z = decodeSample(p, isFloat);
            // A sample that is no number (a damaged file) is a missing one.
            grid.setItem(col, row, z == null || !std::isfinite(z) ? reader : z);
        }
    }
    return true;
}

bool TTer::saveAs(const std::string& filename) {
    return saveAs(*this, filename);
}

bool TTer::saveAs(const Tgrid& grid, const std::string& filename) {
    lastError.clear();
    // Widened before multiplying, so that two large 32-bit counts cannot wrap and slip past the
    // size check below.
    const uint64_t count = static_cast<uint64_t>(grid.fcols) * grid.frows;
    if (grid.fcols < 1 || grid.frows < 1 || grid.fcols > INT32_MAX || grid.frows > INT32_MAX ||
        grid.gmem.size() < count) {
        lastError = "a grid of " + std::to_string(grid.fcols) + " x " + std::to_string(grid.frows) +
                    " samples cannot be saved as " + filename;
        log(lastError);
        return false;
    }
    TERhead head;
    // The header stores positions as floats, so large coordinates are rounded: 5000000.3 is stored
    // as 5000000.5.
    head.leftX = static_cast<float>(grid.fminx);
    head.bottomY = static_cast<float>(grid.fminy);
    head.stepX = head.stepY = static_cast<float>(grid.fstep);
    head.rows = static_cast<int32_t>(grid.frows);
    head.cols = static_cast<int32_t>(grid.fcols);
    std::string bytes(TERhead::size + count * 4 + 8, '\0');
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    // The header's range counts every sample, nulls included.
    float lo = static_cast<float>(grid.gmem[0]);
    float hi = lo;
    size_t at = TERhead::size;
    for (uint32_t row = 0; row < grid.frows; ++row) {
        for (uint32_t col = 0; col < grid.fcols; ++col, at += 4) {
            const auto v = static_cast<float>(grid.getItem(col, row));
            lo = std::min(lo, v);
            hi = std::max(hi, v);
            put(out, at, v);
        }
    }
    head.minZ = lo;
    head.maxZ = hi;
    // The header goes in last because its range is known once all samples have been seen; its room
    // at the front was reserved until now.
    head.encode(out);
    // The loop has moved the offset past the last sample, which is where the trailer begins.
    put(out, at, trailerLength);
    put(out, at + 4, static_cast<float>(nullvalue));
    std::string error;
    if (!plat::writeFileAtomic(filename, bytes, &error)) {
        lastError = "cannot save the terrain file " + filename + ": " + error;
        log(lastError);
        return false;
    }
    return true;
}

// Reads no samples. The extent runs from the first sample to the last, not to cell edges. On
// failure the outputs are untouched and nothing is logged.
bool TTer::getBounds(const std::string& filename, double& minx, double& miny, double& maxx,
                     double& maxy, double& cellsize, int32_t& rows, int32_t& cols) {
    OpenFile f(filename);
    TERhead head;
    uint64_t size = 0;
    if (!openHeader(filename, f, head, size).empty())
        return false;
    minx = head.leftX;
    miny = head.bottomY;
    maxx = (head.cols - 1.0) * head.stepX + head.leftX;
    maxy = (head.rows - 1.0) * head.stepY + head.bottomY;
    cellsize = head.stepX;
    rows = head.rows;
    cols = head.cols;
    return true;
}

// --- TTerWrite ---

struct TTerWrite::File {
    // Completed here so that the header need not know AtomicFile. The destructor of TTerWrite has
    // to stay where this type is complete.
    plat::AtomicFile af;
};

// Lays out the whole file at once with every sample null, so setZ can later read back any window
// and samples that are never set stay missing. Failures do not throw; they show in ok() and
// lastError.
TTerWrite::TTerWrite(const std::string& filename, int32_t cols, int32_t rows, double minx,
                     double miny, double cellsize, size_t bufferBytes) {
    const uint64_t rowBytes = static_cast<uint64_t>(std::max(cols, 0)) * 4;
    if (cols < 1 || rows < 1 || !std::isfinite(cellsize) || cellsize <= 0) {
        failWith("a terrain file of " + std::to_string(cols) + " x " + std::to_string(rows) +
                 " samples " + std::to_string(cellsize) + " apart cannot be made: " + filename);
        return;
    }
    // The window holds whole rows, so at least one must fit. This also keeps bufrows above zero,
    // and setZ divides by it.
    if (rowBytes > bufferBytes) {
        failWith("a terrain file of " + std::to_string(cols) +
                 " columns is wider than the writer's buffer: " + filename);
        return;
    }
    head.leftX = static_cast<float>(minx);
    head.bottomY = static_cast<float>(miny);
    head.stepX = head.stepY = static_cast<float>(cellsize);
    head.rows = rows;
    head.cols = cols;
    // With 1000 columns a row takes 4000 bytes, so a buffer of 10000 bytes holds 2 rows and
    // bufsize is 8000. A small grid needs no more rows than it has.
    bufrows = static_cast<int32_t>(
        std::min<uint64_t>(bufferBytes / rowBytes, static_cast<uint64_t>(rows)));
    bufsize = static_cast<size_t>(bufrows) * static_cast<size_t>(rowBytes);
    file_ = std::make_unique<File>();
    if (!file_->af.open(filename)) {
        failWith("cannot create the terrain file " + filename + ": " + std::strerror(errno));
        return;
    }
    unsigned char raw[TERhead::size];
    head.encode(raw);
    buf.assign(bufsize / 4, fileNull);
    bool written = writeAt(raw, sizeof raw, 0);
    for (int32_t first = 0; written && first < rows; first += bufrows)
        written = writeAt(buf.data(), rowsFrom(first) * rowBytes,
                          TERhead::size + static_cast<uint64_t>(first) * rowBytes);
    unsigned char trailer[8];
    put(trailer, 0, trailerLength);
    put(trailer, 4, fileNull);
    if (written)
        writeAt(trailer, sizeof trailer, TERhead::size + head.blockBytes());
    // The buffer is still all nulls, just like the rows on disk, so it can stand for the first
    // window without a read.
    bufrow = 0;
}

bool TTerWrite::create(const std::string& filename, const Tgrid& grid) {
    if (grid.fcols > static_cast<uint32_t>(INT32_MAX) ||
        grid.frows > static_cast<uint32_t>(INT32_MAX) ||
        grid.gmem.size() < static_cast<size_t>(grid.fcols) * grid.frows) {
        r_base::log("the grid cannot be written as a terrain file: " + filename);
        return false;
    }
    TTerWrite w(filename, static_cast<int32_t>(grid.fcols), static_cast<int32_t>(grid.frows),
                grid.fminx, grid.fminy, grid.fstep);
    // Going row by row loads each window once; going column by column could swap windows at every
    // step.
    for (int32_t r = 0; w.ok() && r < static_cast<int32_t>(grid.frows); ++r) {
        for (int32_t c = 0; c < static_cast<int32_t>(grid.fcols); ++c) {
            const double z = grid.directZ(c, r);
            // The trailer names fileNull, so the grid's own null has to be translated.
            w.setZ(c, r, z == grid.nullvalue ? fileNull : z);
        }
    }
    if (!w.ok()) {
        r_base::log("the terrain file was not saved: " + w.lastError);
        return false;
    }
    return w.close();
}

// An unclosed writer still saves its file here; merely dropping the object does not cancel it.
TTerWrite::~TTerWrite() {
    if (file_ && !closed_ && !close())
        log("the terrain file was not saved: " + lastError);
}

bool TTerWrite::ok() const {
    return file_ && file_->af.isOpen() && !failed_;
}

// Keeps the first reason, since later failures tend to follow from it. Nothing here clears the
// flag, so one failure ends all further writing.
void TTerWrite::failWith(const std::string& why) {
    if (!failed_)
        lastError = why;
    failed_ = true;
}

bool TTerWrite::writeAt(const void* data, size_t bytes, uint64_t offset) {
    // Refusing after a failure lets callers issue several writes and look at the outcome once, at
    // the end.
    if (failed_ || !file_ || !file_->af.isOpen())
        return false;
    const auto* p = static_cast<const unsigned char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::pwrite(file_->af.fd(), p, bytes, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes sets no errno, so it is reported as a full disk.
        if (n <= 0) {
            failWith("cannot write the terrain file " + file_->af.target() + ": " +
                     std::strerror(n < 0 ? errno : ENOSPC));
            return false;
        }
        p += n;
        bytes -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

// The last window may be short: with 5 rows and windows of 2, the one starting at row 4 holds 1
// row.
size_t TTerWrite::rowsFrom(int32_t first) const {
    return static_cast<size_t>(std::min(bufrows, head.rows - first));
}

void TTerWrite::setZ(int32_t col, int32_t row, double z) {
    if (!ok() || closed_ || col < 0 || row < 0 || col >= head.cols || row >= head.rows)
        return;
    const auto rowBytes = static_cast<uint64_t>(head.cols) * 4;
    if (row < bufrow || row >= bufrow + bufrows) {
        // The window must reach the file before the buffer is reused, or its values would be lost.
        if (!commit())
            return;
        // Windows start at multiples of bufrows: with 3 rows each, row 7 gives 7 / 3 * 3 = 6, the
        // window of rows 6 to 8.
        bufrow = row / bufrows * bufrows;
        if (!readAt(file_->af.fd(), buf.data(), rowsFrom(bufrow) * rowBytes,
                    TERhead::size + static_cast<uint64_t>(bufrow) * rowBytes)) {
            // The buffer may now be partly filled, but the recorded failure keeps commit from
            // writing it over good rows.
            failWith("cannot read back the terrain file " + file_->af.target());
            return;
        }
    }
    const auto v = static_cast<float>(z);
    buf[static_cast<size_t>(row - bufrow) * static_cast<size_t>(head.cols) +
        static_cast<size_t>(col)] = v;
    // The range covers real heights alone, unlike TTer::saveAs. The test uses the float that is
    // stored, so a height that rounds to the null counts as one. Overwriting a sample does not
    // narrow the range again.
    if (v != fileNull && std::isfinite(v)) {
        minSeen_ = seen_ ? std::min(minSeen_, v) : v;
        maxSeen_ = seen_ ? std::max(maxSeen_, v) : v;
        seen_ = true;
    }
}

// Writes the current window to the file being built. It does not finish that file; close does.
bool TTerWrite::commit() {
    if (!ok() || closed_)
        return false;
    const auto rowBytes = static_cast<uint64_t>(head.cols) * 4;
    return writeAt(buf.data(), rowsFrom(bufrow) * rowBytes,
                   TERhead::size + static_cast<uint64_t>(bufrow) * rowBytes);
}

bool TTerWrite::close() {
    if (closed_ || !file_)
        return !failed_ && file_ != nullptr;
    // Has to run before closed_ is set, because commit refuses a closed writer. A failure is
    // remembered in failed_, so the result is not needed here.
    commit();
    closed_ = true;
    head.minZ = minSeen_;
    head.maxZ = maxSeen_;
    unsigned char range[8];
    put(range, 0, head.minZ);
    put(range, 4, head.maxZ);
    // Offset 12 is where encode puts minZ, with maxZ right after it. The header written by the
    // constructor could not know the range yet.
    writeAt(range, sizeof range, 12);
    if (!failed_ && !file_->af.commit())
        failWith("cannot save the terrain file " + file_->af.target() + ": " +
                 std::strerror(errno));
    if (failed_) {
        file_->af.discard();
        log("the terrain file was not saved; any old file is kept: " + lastError);
    }
    buf.clear();
    buf.shrink_to_fit();
    return !failed_;
}

// --- TTerRead ---

TTerRead::TTerRead(const std::string& filename) {
    OpenFile f(filename);
    uint64_t size = 0;
    lastError = openHeader(filename, f, head, size);
    if (!lastError.empty()) {
        log(lastError);
        return;
    }
    cols = head.cols;
    rows = head.rows;
    minx = head.leftX;
    miny = head.bottomY;
    // These edges lie one step past the last sample, unlike those of TTer::getBounds: 3 columns 10
    // apart from 100 give 130, not 120. Lookups in that last strip repeat the edge samples,
    // because getrawz clamps its indexes.
    maxx = head.leftX + cols * static_cast<double>(head.stepX);
    maxy = head.bottomY + rows * static_cast<double>(head.stepY);
    minz = head.minZ;
    maxz = head.maxZ;
    cellsize = head.stepX;
    isWord = !head.isFloat();
    unsigned char trailer[8];
    if (size >= TERhead::size + head.blockBytes() + sizeof trailer &&
        readAt(f.fd, trailer, sizeof trailer, TERhead::size + head.blockBytes()))
        nullz = take<float>(trailer, 4);
    if (size >= memoryLimit) {
        // Hands the descriptor to this object, which needs it for single reads if mapping fails,
        // and keeps f from closing it.
        std::swap(fd_, f.fd);
        // Mapped, the samples are read by the page rather than one system call each; where the
        // file cannot be mapped they are read one by one.
        void* p = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd_, 0);
        if (p != MAP_FAILED) {
            map_ = static_cast<const unsigned char*>(p);
            mapBytes_ = static_cast<size_t>(size);
        }
        return;
    }
    // A smaller file is held whole in memory, and its descriptor is closed when f goes out of
    // scope.
    buf.resize(head.blockBytes());
    if (!readAt(f.fd, buf.data(), buf.size(), TERhead::size)) {
        lastError = "cannot read the samples of the terrain file " + filename;
        log(lastError);
        buf.clear();
    }
}

TTerRead::~TTerRead() {
    if (map_ != nullptr)
        ::munmap(const_cast<unsigned char*>(map_), mapBytes_);
    if (fd_ >= 0)
        ::close(fd_);
}

// Null here tells getrawz to read from the descriptor instead. The mapping starts at the beginning
// of the file, so the header is skipped; buf holds samples alone.
const unsigned char* TTerRead::samples() const {
    if (!ok())
        return nullptr;
    if (map_ != nullptr)
        return map_ + TERhead::size;
    return fd_ < 0 && !buf.empty() ? buf.data() : nullptr;
}

double TTerRead::getrawz(int32_t col, int32_t row) {
    if (!ok())
        return fileNull;
    // Indexes outside the grid repeat the edge samples, so surface patches at the border need no
    // special case.
    col = std::clamp(col, 0, cols - 1);
    row = std::clamp(row, 0, rows - 1);
    const size_t size = head.sampleSize();
    // In a grid 100 columns wide, column 5 of row 2 is sample 205, at byte 820 for floats or 410
    // for words.
    const uint64_t at =
        (static_cast<uint64_t>(row) * static_cast<uint64_t>(cols) + static_cast<uint64_t>(col)) *
        size;
    double z = fileNull;
    if (const unsigned char* p = samples()) {
        z = decodeSample(p + at, !isWord);
    } else {
        unsigned char raw[4];
        if (!readAt(fd_, raw, size, TERhead::size + at))
            return fileNull;
        z = decodeSample(raw, !isWord);
    }
    // A sample that is no number (a damaged file) is a missing one.
    return std::isfinite(z) ? z : nullz;
}

// A NaN coordinate fails these comparisons and so counts as outside.
bool TTerRead::inside(double x, double y, double margin) const {
    return ok() && x >= minx - margin && x <= maxx + margin && y >= miny - margin &&
           y <= maxy + margin;
}

// Built on first use and then kept. smoothen is copied on each call, so a change made between
// lookups takes effect.
TgridGeom2& TTerRead::evaluator() {
    if (!g2)
        g2 = std::make_unique<TgridGeom2>(TNotifyEvent(this, &TTerRead::doGetZ), cellsize);
    g2->smoothen = smoothen;
    return *g2;
}

double TTerRead::CurvedZ(double colF, double rowF) {
    if (!ok())
        return fileNull;
    return evaluator().getCurvedZ(colF, rowF);
}

// Accepts positions up to 1 map unit outside the edges and sets z to 0 on failure, while GetZ
// allows no margin and leaves its outputs alone. With a spacing of 10, x = minx + 25 becomes
// column 2.5.
bool TTerRead::getZ(double& z, double x, double y) {
    if (!inside(x, y, 1)) {
        z = 0;
        return false;
    }
    z = CurvedZ((x - minx) / head.stepX, (y - miny) / head.stepY);
    return true;
}

bool TTerRead::GetZ(double& z, double& slope, double& bearing, double x, double y) {
    if (!inside(x, y, 0))
        return false;
    z = evaluator().getCurvedZ(slope, bearing, (x - minx) / head.stepX, (y - miny) / head.stepY);
    return true;
}

bool TTerRead::touchesNull(double x, double y) {
    if (!ok() || cols <= 0 || rows <= 0)
        return true;
    const double fc = std::floor((x - minx) / head.stepX);
    const double fr = std::floor((y - miny) / head.stepY);
    // Written as a negation so that NaN is caught as well. The limit keeps the conversion to
    // integers in range.
    if (!(std::fabs(fc) < 1e9 && std::fabs(fr) < 1e9))
        return true;
    // The cell's bicubic patch reaches one node before it and two after; the diagonal patches of
    // the smoothed surface lie within three before and four after.
    const int32_t before = smoothen ? 3 : 1;
    const int32_t after = smoothen ? 4 : 2;
    // Indexes are clamped to the grid, as the surface reads them.
    const auto span = [](double first, int32_t from, int32_t to, int32_t count) {
        // In 10 columns without smoothing, cell 0 spans -1 to 2, clamped to 0 to 2, and cell 9
        // spans 8 to 11, clamped to 8 to 9. A cell far outside still tests the nearest edge
        // column.
        const auto at = static_cast<int64_t>(first);
        return std::pair<int32_t, int32_t>{
            static_cast<int32_t>(std::clamp<int64_t>(at - from, 0, count - 1)),
            static_cast<int32_t>(std::clamp<int64_t>(at + to, 0, count - 1))};
    };
    const auto [c0, c1] = span(fc, before, after, cols);
    const auto [r0, r1] = span(fr, before, after, rows);
    // Checks at most 16 samples, or 64 when smoothing.
    for (int32_t r = r0; r <= r1; ++r)
        for (int32_t c = c0; c <= c1; ++c)
            if (isNull(getrawz(c, r)))
                return true;
    return false;
}

TplaneMin* TTerRead::getPlane(double resolution, double x, double y) {
    if (!inside(x, y, 0))
        return nullptr;
    return terrain_detail::planeThrough(
        fplane,
        [this](double px, double py) {
            return CurvedZ((px - minx) / head.stepX, (py - miny) / head.stepY);
        },
        x, y, head.stepX / resolution);
}

// The evaluator asks for a node by setting col and row, and gets the height back in requestedZ.
// Missing samples are passed on as their plain number; touchesNull tells whether a position would
// draw on one.
void TTerRead::doGetZ(TObject* sender) {
    if (auto* g = dynamic_cast<TgridGeom2*>(sender))
        g->requestedZ = getrawz(g->col, g->row);
}

} // namespace qv
