#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <random>
#include <string>

namespace qv {

class TgobArray;
class TrawBitmap24;
class TTer;

// A terrain grid from contour lines. The lines are drawn into a bitmap at ten pixels a cell in the
// colour of their height in centimetres (so only 0 to 167,772.14 m can be drawn; white is empty),
// then every node gets the mean of the heights at the node of smooth profiles read along eight
// lines through it, their directions drawn from a generator seeded afresh at each make, so that
// the same contours always give the same grid.
class TconTer : public TqvObject {
public:
    QV_CLASS_NAMES(TconTer, "r_3d")

    static constexpr double highestContour = 167772.14;
    // The raster of a make may take at most this many bytes.
    static constexpr uint64_t rasterLimit = 1ULL << 30;
    static constexpr uint32_t seed = 20240607;

    TconTer();
    ~TconTer() override;

    std::string fname;
    std::unique_ptr<TgobArray> lines;
    // The column of each line's height; -10 the caption.
    int32_t dataCol = -10;
    std::unique_ptr<TrawBitmap24> bm;
    std::unique_ptr<TTer> fter;
    // Why the last setFile or make failed; empty when it did not.
    std::string lastError;
    // Contours of the last make skipped because their height cannot be drawn.
    int32_t skippedHeights = 0;

    // Reads a drawing file or shapefile of contours; false when it cannot be read.
    bool setFile(const std::string& filename);
    // Builds fter. False, with a message, for a cell size that is not finite and above 0, no
    // contours, contours that do not span a whole cell, or a raster above rasterLimit.
    bool make(double cellsize);

private:
    std::mt19937 random_;
    int32_t width_ = 0;
    int32_t height_ = 0;

    [[nodiscard]] double nodeHeight(int32_t px, int32_t py);
    // The height of one profile at its middle; false when the line meets no contour.
    [[nodiscard]] bool profile(double x0, double y0, double x1, double y1, double R, double& h);
    [[nodiscard]] int32_t pixel(int32_t x, int32_t y);
    bool refuse(const std::string& why);
};

} // namespace qv
