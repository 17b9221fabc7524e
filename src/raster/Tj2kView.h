#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

// The header of an open JPEG 2000 file as the raster reader uses it.
struct TViewInfo {
    // Columns, rows and bands (components) of the file.
    int32_t nSizeX = 0;
    int32_t nSizeY = 0;
    uint16_t nBands = 0;
    // 3: the cell sizes and origin are in feet; anything else is taken as metres.
    int32_t eCellSizeUnits = 1;
    // Ground size of a cell (the y increment is negative for a north-up file) and the ground
    // position of the outer top-left corner.
    double fCellIncrementX = 1;
    double fCellIncrementY = -1;
    double fOriginX = 0;
    double fOriginY = 0;
    // "RAW" when the file carries no georeference (then one unit a cell, the lower left corner
    // at the origin); "GEOJP2" when a GeoJP2 box placed it, "GMLJP2" when the GML of a GMLJP2
    // file did.
    std::string szProjection = "RAW";
    // Why a georeference the file carries could not be used (a GML grid that is turned, say);
    // empty otherwise.
    std::string georefNote;
    // 32 when the file has a fourth band (lines of 4 bytes a pixel), else 24.
    uint8_t bitDepth = 24;
    // Resolution levels of the code stream: a window can be decoded at 1 / 2^r of the file's
    // resolution for r below this.
    int32_t resolutions = 1;
};

// A view of one JPEG 2000 file (".jp2" with its boxes, or a bare ".j2k" code stream) through
// OpenJPEG: its header, and windows of it decoded at an output size and read line by line.
//
// A window is a rectangle of file pixels, right and bottom edges excluded, and an output size.
// It is decoded at the coarsest resolution level whose pixels are still at least as fine as the
// output's, in horizontal strips of bounded size, and sampled to the output size by the nearest
// pixel centre. Lines come top first, as 3 bytes a pixel (blue, green, red: bands 0, 1, 2, or the
// grey of band 0 for files of one or two bands) or 4 (blue, green, red and band 3, 255 without
// one).
//
// The georeference comes from a GeoJP2 box: a UUID box that holds a one-pixel GeoTIFF, read with
// the raster unit's own TIFF reader (ModelPixelScaleTag, ModelTiepointTag, the raster type and
// the linear unit of the GeoKey directory). Without one it comes from the GML of a GMLJP2 file
// (the rectified grid of its root instance: the origin is the centre of the first pixel, the
// offset vectors a column's and a row's steps, latitude first for EPSG's geographic systems named
// by URN), when that grid is north-up with square pixels.
//
// Everything read is untrusted: box lengths, sizes and counts are checked before use, a window's
// output must stay within the platform's pixel limit and a line within 2^20 pixels; a damaged file
// gives an error code and a reason, never a crash.
class Tj2kView {
public:
    Tj2kView();
    ~Tj2kView();
    Tj2kView(const Tj2kView&) = delete;
    Tj2kView& operator=(const Tj2kView&) = delete;

    // Opens a file (a UTF-8 name) or bytes held by the caller, which must outlive the view. 0
    // when the view is open; otherwise lastError says why.
    int32_t open(const std::string& filename);
    int32_t openMemory(std::string_view bytes);
    [[nodiscard]] bool isOpen() const;
    // The header of the open file.
    [[nodiscard]] const TViewInfo& info() const { return finfo; }

    // Sets a window: file pixels [left, right) x [top, bottom) at width x height output pixels.
    // 0 when set; the window's first line is next.
    int32_t setView(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
                    int32_t height);
    // The next line of the window into a buffer of width x 3 (or x 4) bytes; false after the last
    // line, before a window is set or when the file could not be decoded (the line untouched).
    bool readLineBGR(uint8_t* line);
    bool readLineBGRA(uint8_t* line);
    // The resolution level the window is decoded at (0 the file's own).
    [[nodiscard]] int32_t windowReduction() const;

    void close();

    std::string lastError;

    // The largest output line.
    static constexpr int32_t kMaxLine = 1 << 20;

private:
    int32_t openSource();
    bool readLine(uint8_t* line, int bytes);

    struct Impl;
    std::unique_ptr<Impl> d;
    TViewInfo finfo;
};

} // namespace qv
