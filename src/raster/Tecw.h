#pragma once

#include "raster/Tj2kView.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace qv {

// Where GetExtract writes: `rows` rows of `columns` 3-byte pixels (blue, green, red), bottom-up
// in memory: `lowest` is the first pixel of the bottom row and each row above it starts
// `rowLength` bytes further on (a rectangle inside a larger bitmap has that bitmap's row length).
struct TextractTarget {
    uint8_t* lowest = nullptr;
    int64_t rowLength = 0;
    int32_t rows = 0;
    int32_t columns = 0;
};

// The reader of ECW and JPEG 2000 images. JPEG 2000 files (".jp2" and ".j2k") are read through
// the view of Tj2kView; ECW files are not supported (their library has no build for this system),
// and opening one fails with that reason.
//
// A reader is created, given a file with setname, then read any number of times (GetExtract,
// GetBand, prepareView with getNextLine); finishView lets the file go and refreshView takes it up
// again. The ground geometry describes the last file opened and survives clear and finishView.
// Ground values are metres (feet converted by 0.3048) in the grid of the file; file rows are
// counted from the top.
//
// Drawing into bitmaps and map views is TecwDraw's, above the bitmap toolkit.
class Tecw {
public:
    Tecw();
    ~Tecw();
    Tecw(const Tecw&) = delete;
    Tecw& operator=(const Tecw&) = delete;

    // The file of the open view; empty when none.
    std::string fname;
    std::unique_ptr<Tj2kView> view;
    // The header of the open view; null while closed.
    const TViewInfo* FileInfo = nullptr;
    int32_t bandList[4] = {0, 1, 2, 0};
    // Bytes of one row of a 24-bit buffer the whole file's width wide (3 bytes a pixel, rounded up
    // to a multiple of 4): the row length of GetBand's buffer.
    uint32_t BMProwL = 0;
    int32_t bitdepth = 0;
    int32_t fwidth = 0;
    int32_t fheight = 0;
    // Band count x width.
    int64_t fRowL = 0;
    // The reader is there (always, for JPEG 2000).
    bool fpresent = true;
    // Output pixels between the wanted area's left (top) edge and the file's first column (row)
    // when the area starts outside the file; 0 otherwise.
    int32_t xindent = 0;
    int32_t yindent = 0;
    // Output size of the last window.
    int32_t wid = 0;
    int32_t hei = 0;
    // Ground edges of the file (left, bottom, right, top) and the ground size of one file pixel.
    double fx1 = 0, fy1 = 0, fx2 = 0, fy2 = 0;
    double fmperp = 0;
    // File pixel size over output pixel size of the last window (1 when the output is coarser).
    double factorx = 1;
    double factory = 1;
    // Line buffer of the last window: wid x 4 bytes for a file of four bands, else wid x 3.
    std::vector<uint8_t> rowBuf;
    // The georeference of the file's name as a national grid tile, for files without one of
    // their own; kmp 0 when there is none.
    double kx1 = 0, ky1 = 0, kx2 = 0, ky2 = 0, kmp = 0;
    // The file carries a georeference of its own.
    bool calibrated = false;
    // Why the last setname or refreshView opened nothing.
    std::string lastError;

    [[nodiscard]] const TViewInfo* header() const { return FileInfo; }
    [[nodiscard]] bool present() const { return fpresent; }
    [[nodiscard]] bool isOpen() const { return FileInfo != nullptr; }
    [[nodiscard]] int32_t width() const { return fwidth; }
    [[nodiscard]] int32_t height() const { return fheight; }
    [[nodiscard]] double x1() const { return fx1; }
    [[nodiscard]] double y1() const { return fy1; }
    [[nodiscard]] double x2() const { return fx2; }
    [[nodiscard]] double y2() const { return fy2; }
    [[nodiscard]] double mp() const { return fmperp; }
    void setmp(double value) { fmperp = value; }
    [[nodiscard]] const std::string& filename() const { return fname; }

    // Opens the file: the header gives the size, bands and geometry; a file without a
    // georeference of its own takes its name's grid tile (cleared first, so a previous file's
    // tile never stays). A file that does not open leaves the reader closed with lastError set.
    void setname(const std::string& filename);
    // Closes the view and forgets the file.
    void clear();
    // Opens the view of fname again; false when it does not open.
    bool refreshView();
    // Closes the view, keeping fname and the geometry.
    void finishView();

    // Sets the window that covers a ground area: x1 and y1 its left and bottom edges, width x
    // height its size in output pixels of ground size mp. The area is snapped to the output pixel
    // grid and cut to the file; left of or above the file xindent and yindent say by how many
    // output pixels. The window is read at the output's resolution when that is as coarse as the
    // file's, else at the file's own. False when the area misses the file or the window is empty
    // or too large.
    [[nodiscard]] bool prepareView(int32_t width, int32_t height, double x1, double y1, double mp);
    // Reads a box of file pixels (right and bottom edges excluded) at a ground pixel size into the
    // target, the extract's top line into the target's top row. A grid tile's georeference scales
    // the pixel size, and while `tiled` is set the extract is 0.3% larger. Only the target's rows
    // and columns are written, whatever size the extract comes to (wid x hei). Answers the row
    // length, 0 when nothing was read.
    int64_t GetExtract(const TextractTarget& target, int32_t left, int32_t top, int32_t right,
                       int32_t bottom, double targetMp);
    // The same into rows of columns x 3 bytes rounded up to a multiple of 4.
    int64_t GetExtract(uint8_t* lowest, int32_t rows, int32_t columns, int32_t left, int32_t top,
                       int32_t right, int32_t bottom, double targetMp);
    // Reads file columns [left, right) of `count` rows from `top` at the file's resolution into a
    // buffer of count rows of BMProwL bytes, bottom-up (the first line into the last row), each
    // pixel at its own column. False, with nothing written, when the buffer is too short or the
    // band lies outside the file.
    bool GetBand(int32_t left, int32_t right, int32_t top, int32_t count,
                 std::span<uint8_t> buffer);
    // Reads the next line of the current window into rowBuf as 3-byte pixels.
    bool getNextLine();

protected:
    // Reads the next window line as 3-byte pixels into `out`, `columns` pixels at most.
    bool readLine(uint8_t* out, int32_t columns);

private:
    void takeHeader();
};

// The manager of ECW and JPEG 2000 readers: whether reading is available, the ground box of a
// file, and readers listed by file for the image manager. Its readers live until they are closed
// or the manager goes.
class TecwMan {
public:
    TecwMan();
    ~TecwMan();
    TecwMan(const TecwMan&) = delete;
    TecwMan& operator=(const TecwMan&) = delete;

    // The reader of bounds queries, made on first use.
    std::unique_ptr<Tecw> fecw;
    bool fpresent = true;
    std::vector<std::pair<std::string, std::unique_ptr<Tecw>>> files;

    // The file's ground box and pixel size: its own georeference, else its name's grid tile.
    // False when the file is missing or does not open.
    bool getBounds(const std::string& filename, double& x1, double& y1, double& x2, double& y2,
                   double& mp);
    // The listed reader of the file, opened and listed when it is not; the reader is the file's
    // id. Null when reading is not available.
    Tecw* add(const std::string& filename);
    // The listed reader with that id, or null.
    [[nodiscard]] Tecw* getitem(const Tecw* id) const;
    // Frees the listed readers with that id or file name.
    void close(const Tecw* id);
    void close(const std::string& filename);
};

} // namespace qv
