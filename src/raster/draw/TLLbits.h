#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

namespace plat::gfx {
class Bitmap;
class Canvas;
class DC;
struct PlgCover;
} // namespace plat::gfx

class Tblend;
class TcanvasBitmap;
class TlatLong2;
class Ttrans;

// Turns a georeferenced bitmap of one coordinate system into a bitmap of another. The source
// extent is cut into a mesh of cells whose corners are converted point by point; each cell is
// drawn as two triangles, each by a parallelogram blit of the cell's source pixels clipped to the
// triangle, so that every triangle gets the affine map its three corners fix.
//
// The target has the source's pixel format and width in pixels and square pixels of tmp target
// units: target column px and row py stand for (tx1 + px tmp, ty2 - py tmp); source column and
// row for (sx1 + column smp, sy2 - row smp). What the warped image does not cover stays white.
//
// Use: set sLL and tLL (owned by the caller, alive until the work is done), one setsource,
// convert, then saveToFile or read target. A second setsource replaces source and target.
class TLLbits : public TqvObject {
public:
    QV_CLASS_NAMES(TLLbits, "r_LatLong")

    TLLbits();
    ~TLLbits() override;

    // Mesh cells along each side of the source extent.
    int32_t c = 20;
    double sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0, smp = 0;
    double tmp = 0;
    double tx1 = 0, ty1 = 0, tx2 = 0, ty2 = 0;
    TlatLong2* sLL = nullptr;
    TlatLong2* tLL = nullptr;

    // The source lent by the caller, with its lower-left corner and units per pixel in the source
    // system. True when a target was made; false (no target) when the converted extent has no
    // width, is not finite, or would make a target above 16 times the source's pixels.
    bool setsource(plat::gfx::Bitmap& bm, double x1, double y1, double mp);
    // The source read from an image file by its georeference. False, with the previous source and
    // target kept, when the file has no georeference or cannot be read; false without a target
    // when the extent cannot be converted as above.
    bool setsource(const std::string& value);
    // Draws the source into the target: a pass of c - 1 cells a side, then one of c over it (the
    // finer pass is drawn first and the coarser one fills only the pixels it left, which gives
    // the same picture). The percent runs from 0 towards 50 in each pass and is 0 at the end.
    // Nothing without a target.
    void convert();
    // Saves the target with its georeference through the raster manager; false without a target
    // or when the file cannot be written.
    bool saveToFile(const std::string& filename);
    // Draws one mesh cell: the source rectangle (left, top, right, bottom in source pixels) onto
    // the triangles (P1, P2, P3) and (P1, P3, P4) of its south-west, north-west, north-east and
    // south-east corners in target pixels. With a cover, through it (see PlgCover).
    void cell(const plat::gfx::DC& source, plat::gfx::Canvas& target, double left, double top,
              double right, double bottom, double x1, double y1, double x2, double y2, double x3,
              double y3, double x4, double y4, plat::gfx::PlgCover* cover = nullptr);

    // The target bitmap; none before a successful setsource.
    [[nodiscard]] plat::gfx::Bitmap* target() const;
    [[nodiscard]] plat::gfx::Bitmap* source() const { return sbm; }

private:
    // A source point in target units; false when either step fails or the result is not finite.
    bool toTarget(double x, double y, double& X, double& Y) const;
    // The target extent from the converted boundary, and the blank target.
    bool makeTarget();
    void freeSource();

    plat::gfx::Bitmap* sbm = nullptr;
    bool sourceOwned = false;
    std::unique_ptr<TcanvasBitmap> tbm;
    std::unique_ptr<Tblend> blend;
    std::unique_ptr<Ttrans> trans;
};

} // namespace qv
