#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace plat::gfx {
class Bitmap;
} // namespace plat::gfx

class TgobArray;
class TlinksLite;
class TpolyPts;

// The raster-to-vector converter.
//
// `convert` turns the ink of a 1-bit image of line work into lines or polygons: the temporary
// lines are burnt in, the ink is thinned to a skeleton one pixel wide (Zhang-Suen, each pass
// deciding on the rows as they were before it), staircase corners are removed and junction
// pixels marked, the skeleton is traced into pixel chains between junctions and end points, and
// the chains become lines in world coordinates, optionally assembled into polygons through the
// node/link network with polygons below a minimum area merged into their largest neighbour.
//
// `simple` turns every area of one colour of a 1-, 8- or 24-bit image into a polygon (or its
// boundaries into lines) along the pixel edges.
//
// Pixels: rows from the top; after `checkMono` ink is bit 1 (most significant bit the leftmost
// pixel). World: `leftx` and `topy` are the image's left and top edges, `mp` metres per pixel.
// Skeleton pixel (x, y) becomes (leftx + x mp, topy - (y + 1/2) mp); a region corner (x, y)
// becomes (leftx + x mp, topy - y mp).
class Tr2v : public TqvObject {
public:
    QV_CLASS_NAMES(Tr2v, "r_geomBits")

    // Values of `error` after `convert`.
    static constexpr int32_t kOk = 0;
    static constexpr int32_t kAborted = 1; // Escape, the abort flag, or no target collection
    static constexpr int32_t kNoObjects = 3;
    // Not a 1-bit image, or one too large for the chain store's 16-bit coordinates.
    static constexpr int32_t kRefused = 4;

    Tr2v();
    ~Tr2v() override;
    Tr2v(const Tr2v&) = delete;
    Tr2v& operator=(const Tr2v&) = delete;

    // Junction bits of the corner pass: one row of ceil(width / 8) bytes per image row.
    std::vector<std::vector<uint8_t>> buf;
    // Chains traced from junctions, and the free chains.
    std::unique_ptr<TpolyPts> a;
    std::unique_ptr<TpolyPts> b;
    int32_t lastP = 0;
    std::string lasts;
    bool fabort = false;
    std::unique_ptr<TlinksLite> nal;
    int32_t error = 0;
    // Lines and polygons burnt into the image before a conversion (not owned; may be null).
    TgobArray* tempLines = nullptr;
    // Square metres; `convert` sets it from smallestPolyPixels.
    double smallestPoly = 0;
    int32_t smallestPolyPixels = 0;
    bool asPolys = false;
    bool RemoveSelfBorders = true;
    bool withBounds = false;
    bool deleteDangles = true;
    bool tidyLines = true;
    bool withIslands = true;

    // Converts a 1-bit bitmap in place; with g null only thins it and marks its junctions.
    // True when error is 0.
    [[nodiscard]] bool convert(plat::gfx::Bitmap& bm, double leftx, double topy, double mp,
                               TgobArray* g);
    // Option 1 thins the ink to a skeleton; option 2 cleans corners and marks junctions in buf.
    void Thin(plat::gfx::Bitmap& bm, int32_t option);
    // Traces a thinned bitmap (junctions in buf) into chains, erasing what it traces, and adds
    // the chains to g as lines (skeleton pixel (x, y) at (leftx + x mp, topy - (y + 1) mp)).
    void ThinnedToVec(plat::gfx::Bitmap& bm, double leftx, double topy, double mp, TgobArray* g);
    // Colour regions to polygons (asPolys) or boundary lines; false for a pixel format other
    // than 1, 8 or 24 bits or when no boundary was found.
    [[nodiscard]] bool simple(plat::gfx::Bitmap& bm, double leftx, double topy, double mp,
                              TgobArray& g);

private:
    void progress(const std::string& text, double fraction);
    void checkMono(plat::gfx::Bitmap& bm);
    // Why the image cannot be traced; empty when it can.
    [[nodiscard]] static std::string refusal(const plat::gfx::Bitmap& bm);
    // Draws every part of the line and polygon objects of tempLines into bm as a black polyline
    // with its last point, world (leftx + x mp, topy - y mp) falling on pixel (x, y).
    void doTempLines(plat::gfx::Bitmap& bm, double leftx, double topy, double mp);
    void polygonStage(TgobArray& g);
    void absorbPoly(TgobArray& polys, int32_t p, const std::vector<double>& areas,
                    const std::vector<std::vector<int32_t>>& linksOf);
};

} // namespace qv
