#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv {

namespace plat::gfx {
class Bitmap;
}

class TArcGrid;
class Tcontours;
class Tgrid;
class TTer;
class TTerRead;
class TterLite2;
class TukGridRef;
class Tview;

// One tile of a tile set: its box on the national grid and its grid, read on first use.
class TterTile {
public:
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    // The grid's own eastern edge falls short of the tile box (a tile of 200 × 200 samples of a
    // 10 km square); the grid then answers up to the box edge, reaching into its neighbours.
    bool falseedge = false;
    std::unique_ptr<TArcGrid> grid;
    std::unique_ptr<TTer> ter;

    TterTile();
    ~TterTile();
    TterTile(const TterTile&) = delete;
    TterTile& operator=(const TterTile&) = delete;

    // The loaded grid (ter before grid), or nullptr.
    [[nodiscard]] Tgrid* loaded() const;
    [[nodiscard]] bool holds(double x, double y, double margin = 0) const {
        return x >= x1 - margin && x <= x2 + margin && y >= y1 - margin && y <= y2 + margin;
    }
};

// The UK terrain tile set: how high the ground is anywhere on the national grid, from a folder of
// terrain tiles (one grid file per grid square, named by the square's reference) or from a
// terrain database. Tile grids are read when a lookup first needs them and freed when the view
// moves away; a grid whose curved surface reaches beyond its edge asks the set for the
// neighbouring tile's grid and keeps it as a link. On top of the lookups: hill shading of a view
// and the sampling the contour generators run on.
class TterSet : public TqvObject {
public:
    QV_CLASS_NAMES(TterSet, "r_osTer")

    static constexpr int32_t ter_slope = 3;
    static constexpr int32_t ter_hybrid = 5;

    // Neither folder nor tiles: a set for an imposed single terrain file.
    TterSet();
    // Every file with the extension (without the point) under the folder and its subfolders.
    TterSet(const std::string& folder, const std::string& extension);
    // Over a terrain database.
    explicit TterSet(const std::string& databaseFile);
    ~TterSet() override;
    TterSet(const TterSet&) = delete;
    TterSet& operator=(const TterSet&) = delete;

    std::unique_ptr<TukGridRef> ukGridRef;
    std::string fdir;
    std::string fext;
    bool fIsSingle = false;
    TterTile* lastG = nullptr;
    // The tiles lookups search: every tile once initView has run, none before.
    std::vector<TterTile*> fsub;
    // Shade values of a lattice of samples, row by row from the south: sample (i, j), column i
    // of row j, at j · cols + i.
    struct ShadeValues {
        size_t cols = 0;
        size_t rows = 0;
        std::vector<double> v;

        [[nodiscard]] bool empty() const { return v.empty(); }
        [[nodiscard]] double at(size_t i, size_t j) const { return v[j * cols + i]; }
        [[nodiscard]] double* row(size_t j) { return v.data() + j * cols; }
        [[nodiscard]] const double* row(size_t j) const { return v.data() + j * cols; }
        // Every sample `fill`; the memory is kept for a lattice no larger.
        void assign(size_t columns, size_t rowCount, double fill) {
            cols = columns;
            rows = rowCount;
            v.assign(columns * rowCount, fill);
        }
        void clear() {
            cols = 0;
            rows = 0;
            v.clear();
        }
    };
    // Shade values of the last hill-shading pass.
    ShadeValues values;
    std::unique_ptr<plat::gfx::Bitmap> bm8;
    std::unique_ptr<TterLite2> terLite;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    double cellsize = 50.0;
    int32_t ftype = 0;
    // Full path of every tile file, with its tile at the same index.
    std::vector<std::string> files;
    std::vector<std::unique_ptr<TterTile>> tiles;
    TTerRead* imposedTer = nullptr;
    bool smoothen = true;
    int32_t intensity = 100;
    int32_t option = ter_slope;

    [[nodiscard]] TterTile* getItem(int32_t index) const;
    // Frees every tile and forgets the files.
    void clear();
    // Frees the grids of the tiles outside the box; lookups search every tile from now on.
    void initView(double minx, double miny, double maxx, double maxy);
    // The interpolated height; false and 0 when no source has one.
    bool getZ(double& z, double x, double y);
    // With slope and bearing (radians, the bearing in which the ground falls); all 0 when none.
    bool getZ(double& z, double& slope, double& bearing, double x, double y);
    // The stored sample nearest to the point on the lattice of the tile's grid (whose first
    // sample need not lie on the tile's corner); 0 when no tile holds it.
    [[nodiscard]] double gridZ(double x, double y);
    // The stored sample where the point is one of the grid's samples; elsewhere the bilinear
    // height of the four samples around it, null when one of them is. 0 when no tile holds it.
    [[nodiscard]] double sampleZ(double x, double y);
    // Where the data's lattice lies: its samples at (ox + i·s, oy + j·s), 0 ≤ ox, oy < s, s the
    // spacing of the first tile that reads (or of the terrain database's coarsest dataset).
    void nodeOrigin(double& ox, double& oy);

    // Hill shading of the view's bitmap at a sampling density chosen by the view scale.
    void Draw(Tview& view);
    void generateShade(Tview& view, int32_t resolution, int32_t shadeOption, int32_t strength);
    // The shade value of a slope and bearing (radians) in a shading mode.
    [[nodiscard]] static double shadeValue(int32_t shadeOption, double slope, double bearing);
    // Whether shading may use the processor's 256-bit lanes where it has them; turned off, it
    // takes the path a processor without them takes (the pictures are the same).
    static inline bool wideArithmetic = true;
    // The factor 0..255 a pixel's bytes are scaled by for a shade value.
    [[nodiscard]] static int32_t darkening(int32_t shadeOption, double value, int32_t strength);
    // darkening of n values at once, as the shading's rows work them out (on the 256-bit lanes
    // where the processor has them and wideArithmetic allows).
    static void darkenings(int32_t shadeOption, const double* values, size_t n, int32_t strength,
                           uint8_t* factors);

    // Raster contours blended into the view's bitmap; the sub-cell count follows the view scale.
    void generateContours(Tview& view, TColor colour, double interval, int32_t opacity);
    void generateContours(Tview& view, int32_t steps, double interval, TColor colour,
                          int32_t opacity);
    // Adds the contour lines of the box to the collector. With `single` the interval is the one
    // height traced; with `seaLevel` ground at sea level is traced at 0 m. Over an imposed file
    // the file's own nodes are the lattice (k sub-steps a cell) and only its cells are traced;
    // a sub-cell with a corner that has no height (a void of the file, or beyond every tile) is
    // skipped. Segments join where they share a crossing exactly, lines shorter than a
    // hundredth of a sub-cell are dropped, and the finished lines are handed over whole.
    // False, nothing handed over, when the heights cross far more levels than any ground would
    // for the lattice: more than kMaxContourPiecesPerTriangle pieces a triangle on average (each
    // level counting as kContourLevelCost pieces), and at least kMinContourPieceBudget; the
    // interval is too small for the heights, or the heights are not ground.
    [[nodiscard]] bool generateVectorContours(Tcontours& collector, int32_t steps, double minx,
                                              double miny, double maxx, double maxy,
                                              double interval, bool single, bool seaLevel);
    static constexpr int64_t kMaxContourPiecesPerTriangle = 16;
    static constexpr int64_t kMinContourPieceBudget = 250000;
    static constexpr int64_t kContourLevelCost = 16;

    // The triangle step: calls `segment` (x1, y1, x2, y2, level) for each level crossing the
    // triangle, from the lowest to the highest vertex (a level at the highest vertex is not
    // traced). `firstLevelAtLeastOne` raises a first level below the interval to the interval;
    // with `single` the interval is the only level, traced when the triangle reaches it.
    // A sampling lattice: sub-node (i, j) at (x0 + i·d, y0 + j·d), cols × rows sub-cells, `steps`
    // sub-cells to a cell of the data.
    struct Lattice {
        double x0 = 0;
        double y0 = 0;
        double d = 0;
        int64_t cols = 0;
        int64_t rows = 0;
        int32_t steps = 1;
    };

    template <class Segment>
    static void triangleStep(const xyzrec& a, const xyzrec& b, const xyzrec& c, double interval,
                             bool firstLevelAtLeastOne, bool single, Segment&& segment);

private:
    void addTile(const std::string& file);
    // Called with each row of sample cells j as soon as its south (row j) and north (row j + 1)
    // samples are known, from any of the threads working the rows.
    using ShadeCellRow = std::function<void(size_t j, const double* south, const double* north)>;
    // Fills `values` with the shade values of the samples (x0 + i·s, y0 + j·s), i < nx, j < ny,
    // of a folder's tiles without a lookup for each (TterSet_shade.cpp), handing each row of
    // cells to `cellRow` while its samples are fresh; false, nothing done, where that cannot be
    // (a terrain database, an imposed file, samples of too many phases).
    bool shadeSamples(double x0, double y0, double s, size_t nx, size_t ny, int32_t shadeOption,
                      const ShadeCellRow& cellRow);
    // The sample lattice of a shading pass over the view's pixels: samples s apart from
    // (sx0, sy0), and the cell (its west or south sample) of each column and row of pixels of
    // the view, −1 for none.
    struct ShadeRaster {
        double sx0 = 0;
        double sy0 = 0;
        double s = 1;
        std::vector<int32_t> colCell;
        // The fraction of its cell at which each column of pixels lies, from the cell's west.
        std::vector<double> colTx;
        std::vector<int32_t> rowCell;
        // The rows of pixels of each row of cells: from cellRows[j].first to before .second.
        std::vector<std::pair<size_t, size_t>> cellRows;
    };
    // What a shading pass keeps for the next (TterSet_shade.cpp).
    struct ShadeCache;
    std::shared_ptr<ShadeCache> shadeCache_;
    // Darkens the pixels of rows firstRow ... lastRow − 1 of the view that lie in row `cell` of
    // the sample cells, whose south and north samples are given.
    void paintShade(Tview& view, size_t cell, size_t firstRow, size_t lastRow,
                    const ShadeRaster& raster, const double* south, const double* north,
                    int32_t shadeOption, int32_t strength) const;
    // The loaded grid of the tile whose box, widened by a third of a cell, holds the point.
    Tgrid* sampleGrid(double x, double y);
    // What fromGrid makes of that grid; over a terrain database its height; 0 without either.
    template <class FromGrid> double fromSampleGrid(double x, double y, FromGrid&& fromGrid);
    Tgrid* loadTile(TterTile& tile, bool asArcGrid);
    // Forgets every link of a loaded grid to `g` before g is freed.
    void unlinkGrid(const Tgrid* g);
    void freeGrids(TterTile& tile);
    bool lookup(double& z, double* slope, double* bearing, double x, double y);
    void neighbour(plat::TObject* sender, int direction);
    void doNeedNgrid(plat::TObject* sender);
    void doNeedEgrid(plat::TObject* sender);
    void doNeedSgrid(plat::TObject* sender);
    void doNeedWgrid(plat::TObject* sender);
    void doOffWorld(plat::TObject* sender);
    using RowHeights =
        std::function<void(int64_t j, std::vector<xyzrec>& row, std::vector<uint8_t>& have)>;
    // The sampling lattice of a box snapped to multiples of cs, k sub-steps a cell; false for a
    // box or spacing that gives none.
    bool setLattice(Lattice& L, double cs, int32_t steps, double minx, double miny, double maxx,
                    double maxy) const;
    // Heights of the lattice's sub-nodes through getZ (those it finds none for have none).
    RowHeights setRows(const Lattice& L);
    // Fills the lattice's sub-rows from the south, one at a time, and hands each sub-cell whose
    // four corners have heights to `triangle` as its two triangles. With `showProgress` the
    // wait window shows how far the rows of cells have come.
    // `mayCross`(least, greatest) of a sub-cell's corner heights says whether it can hold a
    // level at all; one that cannot is passed over.
    template <class Tri, class MayCross>
    static void sweep(const Lattice& L, const RowHeights& heights, Tri&& triangle,
                      MayCross&& mayCross, bool showProgress);
};

template <class Segment>
void TterSet::triangleStep(const xyzrec& a, const xyzrec& b, const xyzrec& c, double interval,
                           bool firstLevelAtLeastOne, bool single, Segment&& segment) {
    const xyzrec* v[3] = {&a, &b, &c};
    const double least = std::min({a.z, b.z, c.z});
    const double most = std::max({a.z, b.z, c.z});
    if (!(least < most) || !std::isfinite(interval) || (!single && !(interval > 0)))
        return;
    if (single && (least > interval || most < interval))
        return;
    int lo = 0;
    while (v[lo]->z != least)
        ++lo;
    int hi = 0;
    while (v[hi]->z != most)
        ++hi;
    const int mid = 3 - lo - hi;
    const xyzrec& L = *v[lo];
    const xyzrec& M = *v[mid];
    const xyzrec& H = *v[hi];
    double k = 0;
    if (!single) {
        const double q = L.z / interval;
        k = std::trunc(q);
        if (q - k > 0)
            k += 1;
        if (firstLevelAtLeastOne && k < 1)
            k = 1;
        // Levels are whole multiples of the interval, so that every triangle meets the same
        // level values; a triangle that would need more than a million levels is not traced.
        if ((H.z - k * interval) / interval > 1e6)
            return;
    }
    for (double n = k;; n += 1) {
        const double level = single ? interval : n * interval;
        if (single ? n > k : !(level < H.z))
            break;
        double px = 0;
        double py = 0;
        if (level < M.z) {
            const double t = (level - L.z) / (M.z - L.z);
            px = L.x + (M.x - L.x) * t;
            py = L.y + (M.y - L.y) * t;
        } else {
            const double t = (level - M.z) / (H.z - M.z);
            px = M.x + (H.x - M.x) * t;
            py = M.y + (H.y - M.y) * t;
        }
        const double t = (level - L.z) / (H.z - L.z);
        segment(px, py, L.x + (H.x - L.x) * t, L.y + (H.y - L.y) * t, level);
    }
}

} // namespace qv
