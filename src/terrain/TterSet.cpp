#include "terrain/TterSet.h"

#include "coords/TukGridRef.h"
#include "foundation/Tview.h"
#include "objects/r_wait2.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "terrain/LineWalk_p.h"
#include "terrain/Parallel_p.h"
#include "terrain/TArcGrid.h"
#include "terrain/TTer.h"
#include "terrain/Tcontours.h"
#include "terrain/TgridGeom.h"
#include "terrain/TlevelLines.h"
#include "terrain/TterLite2.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <numbers>
#include <unordered_map>

namespace qv {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;

TterTile::TterTile() = default;
TterTile::~TterTile() = default;

Tgrid* TterTile::loaded() const {
    if (ter)
        return ter.get();
    return grid.get();
}

TterSet::TterSet() : ukGridRef(std::make_unique<TukGridRef>()) {}

TterSet::TterSet(const std::string& folder, const std::string& extension)
    : ukGridRef(std::make_unique<TukGridRef>()), fdir(folder), fext(extension) {
    std::string lower = extension;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    ftype = lower == "ter" ? 11 : 154;
    std::vector<std::string> found;
    std::error_code ec;
    if (!folder.empty()) {
        for (auto it = std::filesystem::recursive_directory_iterator(
                 folder, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_regular_file(ec))
                continue;
            std::string ext = it->path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (ext == "." + lower)
                found.push_back(it->path().string());
        }
    }
    std::sort(found.begin(), found.end());
    for (const std::string& f : found)
        addTile(f);
}

TterSet::TterSet(const std::string& databaseFile)
    : ukGridRef(std::make_unique<TukGridRef>()), fIsSingle(true),
      terLite(std::make_unique<TterLite2>(databaseFile)) {}

TterSet::~TterSet() {
    clear();
}

void TterSet::addTile(const std::string& file) {
    auto tile = std::make_unique<TterTile>();
    const std::string stem = std::filesystem::path(file).stem().string();
    double a = 0;
    double b = 0;
    double c = 0;
    double d = 0;
    if (ukGridRef->getTileBox(stem, a, b, c, d)) {
        tile->x1 = a;
        tile->y1 = b;
        tile->x2 = c;
        tile->y2 = d;
    } else {
        double cs = 0;
        int32_t rows = 0;
        int32_t cols = 0;
        if (TerBounds(file, a, b, c, d, cs, rows, cols)) {
            tile->x1 = a;
            tile->y1 = b;
            tile->x2 = a + (cols - 1) * cs;
            tile->y2 = b + (rows - 1) * cs;
        }
        // A file that cannot be read keeps an empty box at the origin and never answers.
    }
    if (files.empty()) {
        x1 = tile->x1;
        y1 = tile->y1;
        x2 = tile->x2;
        y2 = tile->y2;
    } else {
        x1 = std::min(x1, tile->x1);
        y1 = std::min(y1, tile->y1);
        x2 = std::max(x2, tile->x2);
        y2 = std::max(y2, tile->y2);
    }
    files.push_back(file);
    tiles.push_back(std::move(tile));
}

TterTile* TterSet::getItem(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= fsub.size())
        return nullptr;
    return fsub[static_cast<size_t>(index)];
}

void TterSet::unlinkGrid(const Tgrid* g) {
    if (g == nullptr)
        return;
    // Links are one-way: any loaded grid may hold one to g, not only g's own neighbours.
    for (const auto& t : tiles) {
        for (Tgrid* other :
             {static_cast<Tgrid*>(t->ter.get()), static_cast<Tgrid*>(t->grid.get())}) {
            if (other == nullptr)
                continue;
            if (other->nGrid == g)
                other->nGrid = nullptr;
            if (other->eGrid == g)
                other->eGrid = nullptr;
            if (other->sGrid == g)
                other->sGrid = nullptr;
            if (other->wGrid == g)
                other->wGrid = nullptr;
        }
    }
}

void TterSet::freeGrids(TterTile& tile) {
    if (tile.ter) {
        unlinkGrid(tile.ter.get());
        tile.ter.reset();
    }
    if (tile.grid) {
        unlinkGrid(tile.grid.get());
        tile.grid.reset();
    }
}

void TterSet::clear() {
    if (files.empty() && tiles.empty()) {
        values.clear();
        return;
    }
    for (auto& t : tiles) {
        try {
            freeGrids(*t);
        } catch (...) {
            // The next tile is freed all the same.
        }
    }
    fsub.clear();
    lastG = nullptr;
    tiles.clear();
    files.clear();
    fdir.clear();
    values.clear();
}

void TterSet::initView(double minx, double miny, double maxx, double maxy) {
    if (terLite)
        return;
    fsub.clear();
    for (auto& t : tiles)
        fsub.push_back(t.get());
    for (auto& t : tiles) {
        const bool meets = t->x1 <= maxx && minx <= t->x2 && t->y1 <= maxy && miny <= t->y2;
        if (!meets)
            freeGrids(*t);
    }
}

Tgrid* TterSet::loadTile(TterTile& tile, bool asArcGrid) {
    if (Tgrid* g = tile.loaded())
        return g;
    const auto it =
        std::find_if(tiles.begin(), tiles.end(), [&](const auto& t) { return t.get() == &tile; });
    if (it == tiles.end())
        return nullptr;
    const std::string& file = files[static_cast<size_t>(it - tiles.begin())];
    Tgrid* g = nullptr;
    if (asArcGrid) {
        tile.grid = std::make_unique<TArcGrid>();
        tile.grid->logging = false;
        g = tile.grid.get();
    } else {
        tile.ter = std::make_unique<TTer>();
        tile.ter->logging = false;
        g = tile.ter.get();
    }
    g->onNeedNgrid = plat::TNotifyEvent(this, &TterSet::doNeedNgrid);
    g->onNeedEgrid = plat::TNotifyEvent(this, &TterSet::doNeedEgrid);
    g->onNeedSgrid = plat::TNotifyEvent(this, &TterSet::doNeedSgrid);
    g->onNeedWgrid = plat::TNotifyEvent(this, &TterSet::doNeedWgrid);
    g->onOffWorld = plat::TNotifyEvent(this, &TterSet::doOffWorld);
    if (asArcGrid)
        tile.grid->setname(file);
    else
        tile.ter->setname(file);
    tile.falseedge = g->fmaxx != tile.x2;
    if (tile.falseedge && g->fcols > 0) {
        g->fmaxx = tile.x2;
        g->fmaxy = tile.y2;
    }
    return g;
}

void TterSet::neighbour(plat::TObject* sender, int direction) {
    auto* g = dynamic_cast<Tgrid*>(sender);
    if (g == nullptr)
        return;
    const double s = g->fstep;
    double px = 0;
    double py = 0;
    switch (direction) {
    case 0:
        px = g->fminx + 2 * s;
        py = g->fmaxy + 3 * s;
        break;
    case 1:
        px = g->fmaxx + 2 * s;
        py = g->fminy + 2 * s;
        break;
    case 2:
        px = g->fminx + 2 * s;
        py = g->fminy - 3 * s;
        break;
    default:
        px = g->fminx - 2 * s;
        py = g->fminy + 2 * s;
        break;
    }
    const bool arc = dynamic_cast<TArcGrid*>(g) != nullptr;
    Tgrid** link = direction == 0   ? &g->nGrid
                   : direction == 1 ? &g->eGrid
                   : direction == 2 ? &g->sGrid
                                    : &g->wGrid;
    for (TterTile* t : fsub) {
        if (!t->holds(px, py))
            continue;
        Tgrid* n = loadTile(*t, arc);
        if (n != nullptr && n != g && n->fcols > 0) {
            *link = n;
            return;
        }
    }
}

void TterSet::doNeedNgrid(plat::TObject* sender) {
    neighbour(sender, 0);
}
void TterSet::doNeedEgrid(plat::TObject* sender) {
    neighbour(sender, 1);
}
void TterSet::doNeedSgrid(plat::TObject* sender) {
    neighbour(sender, 2);
}
void TterSet::doNeedWgrid(plat::TObject* sender) {
    neighbour(sender, 3);
}

void TterSet::doOffWorld(plat::TObject* sender) {
    // Where no tile has data the ground is at sea level.
    if (auto* g = dynamic_cast<Tgrid*>(sender))
        g->pendingz = 0;
}

bool TterSet::lookup(double& z, double* slope, double* bearing, double x, double y) {
    z = 0;
    if (slope != nullptr)
        *slope = 0;
    if (bearing != nullptr)
        *bearing = 0;
    try {
        if (terLite) {
            if (slope != nullptr)
                return terLite->ViewZ(z, *slope, *bearing, x, y);
            return terLite->ViewZ(z, x, y);
        }
        if (imposedTer != nullptr) {
            const TTerRead& r = *imposedTer;
            if (x < r.minx || x > r.maxx || y < r.miny || y > r.maxy)
                return false;
            if (slope != nullptr)
                return imposedTer->GetZ(z, *slope, *bearing, x, y);
            return imposedTer->getZ(z, x, y);
        }
        // A tile's grid answers over the whole tile box: the strips between the box's edges
        // and the first or last samples (half a cell wide where the samples are cell centres)
        // reach into the neighbouring tiles through the grid's curved surface.
        const auto ask = [&](Tgrid& g) {
            g.smoothen = smoothen;
            const bool reaches = g.fcols > 0 && x >= g.fminx - g.fstep && y >= g.fminy - g.fstep &&
                                 x <= g.fmaxx + g.fstep && y <= g.fmaxy + g.fstep;
            if (!reaches)
                return false;
            const double colF = (x - g.fminx) / g.fstep;
            const double rowF = (y - g.fminy) / g.fstep;
            z = slope != nullptr ? g.CurvedZ(*slope, *bearing, colF, rowF) : g.CurvedZ(colF, rowF);
            return true;
        };
        if (lastG != nullptr && lastG->loaded() != nullptr && lastG->holds(x, y) &&
            ask(*lastG->loaded()))
            return true;
        for (TterTile* t : fsub) {
            if (!t->holds(x, y))
                continue;
            Tgrid* g = loadTile(*t, ftype != 11);
            if (g == nullptr)
                continue;
            lastG = t;
            if (ask(*g))
                return true;
        }
    } catch (...) {
    }
    z = 0;
    if (slope != nullptr)
        *slope = 0;
    if (bearing != nullptr)
        *bearing = 0;
    return false;
}

bool TterSet::getZ(double& z, double x, double y) {
    return lookup(z, nullptr, nullptr, x, y);
}

bool TterSet::getZ(double& z, double& slope, double& bearing, double x, double y) {
    return lookup(z, &slope, &bearing, x, y);
}

Tgrid* TterSet::sampleGrid(double x, double y) {
    const double margin = cellsize / 3;
    TterTile* tile = nullptr;
    if (lastG != nullptr && lastG->holds(x, y, margin))
        tile = lastG;
    for (size_t i = 0; tile == nullptr && i < tiles.size(); ++i)
        if (tiles[i]->holds(x, y, margin))
            tile = tiles[i].get();
    if (tile == nullptr)
        return nullptr;
    Tgrid* g = loadTile(*tile, ftype != 11);
    if (g == nullptr || !(g->fstep > 0))
        return nullptr;
    lastG = tile;
    return g;
}

template <class FromGrid> double TterSet::fromSampleGrid(double x, double y, FromGrid&& fromGrid) {
    try {
        if (terLite) {
            double z = 0;
            terLite->ViewZ(z, x, y);
            return z;
        }
        Tgrid* g = sampleGrid(x, y);
        return g == nullptr ? 0 : fromGrid(*g);
    } catch (...) {
        return 0;
    }
}

double TterSet::gridZ(double x, double y) {
    return fromSampleGrid(x, y, [x, y](Tgrid& g) {
        // The nearest sample of the grid's own lattice: its first sample need not lie on the
        // tile's corner (the centre of the corner cell, in the national terrain data).
        const double c = plat::roundEven((x - g.fminx) / g.fstep);
        const double r = plat::roundEven((y - g.fminy) / g.fstep);
        if (std::isnan(c) || std::isnan(r))
            return 0.0;
        return g.getItem(static_cast<int64_t>(std::clamp(c, -1e9, 1e9)),
                         static_cast<int64_t>(std::clamp(r, -1e9, 1e9)));
    });
}

double TterSet::sampleZ(double x, double y) {
    return fromSampleGrid(x, y, [x, y](Tgrid& g) {
        const double fc = (x - g.fminx) / g.fstep;
        const double fr = (y - g.fminy) / g.fstep;
        if (!(std::fabs(fc) < 1e9 && std::fabs(fr) < 1e9))
            return 0.0;
        // A sample inside the grid as stored; beyond its edges the neighbouring tile's.
        const auto at = [&g](int32_t c, int32_t r) {
            if (c >= 0 && r >= 0 && static_cast<uint32_t>(c) < g.fcols &&
                static_cast<uint32_t>(r) < g.frows)
                return g.directZ(c, r);
            return g.gridZ(c, r);
        };
        const double rc = std::nearbyint(fc);
        const double rr = std::nearbyint(fr);
        constexpr double onSample = 1e-6;
        if (std::fabs(fc - rc) < onSample && std::fabs(fr - rr) < onSample)
            return at(static_cast<int32_t>(rc), static_cast<int32_t>(rr));
        // Between samples: the bilinear height of the four around, null when one of them is.
        const double c0 = std::floor(fc);
        const double r0 = std::floor(fr);
        const double tx = fc - c0;
        const double ty = fr - r0;
        const auto c = static_cast<int32_t>(c0);
        const auto r = static_cast<int32_t>(r0);
        const double z00 = at(c, r);
        const double z10 = at(c + 1, r);
        const double z01 = at(c, r + 1);
        const double z11 = at(c + 1, r + 1);
        for (const double z : {z00, z10, z01, z11})
            if (z == g.nullvalue)
                return g.nullvalue;
        return (z00 * (1 - tx) + z10 * tx) * (1 - ty) + (z01 * (1 - tx) + z11 * tx) * ty;
    });
}

void TterSet::nodeOrigin(double& ox, double& oy) {
    ox = 0;
    oy = 0;
    if (terLite) {
        terLite->nodeOrigin(ox, oy);
        return;
    }
    for (auto& t : tiles) {
        const Tgrid* g = loadTile(*t, ftype != 11);
        if (g == nullptr || g->fcols == 0 || !(g->fstep > 0))
            continue;
        ox = g->fminx - std::floor(g->fminx / g->fstep) * g->fstep;
        oy = g->fminy - std::floor(g->fminy / g->fstep) * g->fstep;
        return;
    }
}

// ---- hill shading

double TterSet::shadeValue(int32_t shadeOption, double slope, double bearing) {
    const double deg = 180 / std::numbers::pi;
    const double s = std::min(std::fabs(slope * deg), 30.0);
    if (shadeOption != ter_hybrid)
        return s;
    return TterLite2::SlopeShade(30, slope, bearing);
}

namespace {

// TterSet::darkening, inlined where it runs for each pixel.
[[gnu::always_inline]] inline int32_t darkeningOf(bool hybrid, double value, int32_t strength) {
    // round32 rounds halves to even, as roundEven, without a library call.
    // A lost brightness held at the ends of the 32-bit range takes its factor without overflow.
    const int64_t lost = hybrid ? plat::round32(strength * value * 255 / 10000)
                                : plat::round32(value * 5 * strength / 100);
    return static_cast<int32_t>(std::clamp<int64_t>(255 - lost, 0, 255));
}

} // namespace

int32_t TterSet::darkening(int32_t shadeOption, double value, int32_t strength) {
    return darkeningOf(shadeOption == ter_hybrid, value, strength);
}

namespace {

// A coordinate snapped down, and up, to a multiple of the step (toward zero, then raised by a
// step when a positive fraction is left).
double snapDown(double v, double step) {
    return std::trunc(v / step) * step;
}

double snapUp(double v, double step) {
    const double q = v / step;
    return (std::trunc(q) + (q - std::trunc(q) > 0 ? 1 : 0)) * step;
}

// trunc of a pixel position, held within ±2^30.
int32_t pixelOf(double v) {
    if (std::isnan(v))
        return 0;
    return static_cast<int32_t>(std::trunc(std::clamp(v, -1073741824.0, 1073741824.0)));
}

void darkenPixel(uint8_t* px, int32_t v) {
    // round(b·v / 255): 255 being odd, no quotient falls half-way, so adding 127 rounds it.
    const auto f = static_cast<uint32_t>(v);
    for (int k = 0; k < 3; ++k)
        px[k] = static_cast<uint8_t>((px[k] * f + 127) / 255);
}

// Where a row of pixels lies in its row of sample cells: the samples south and north of it, the
// fraction ty of the cell from the south (with 1 / ty and 1 / (1 − ty) when inside), and for a
// row on or beyond an edge the samples of that edge.
struct ShadeRowPlace {
    const double* south = nullptr;
    const double* north = nullptr;
    const double* edge = nullptr;
    double ty = 0;
    double overTy = 0;
    double overRest = 0;
    bool inside = false;
    bool hybrid = false;
    int32_t strength = 100;
};

// The factor of a pixel at fraction tx of cell column i (none: 255, the pixel kept).
[[gnu::always_inline]] inline uint8_t shadeFactor(const ShadeRowPlace& row, int32_t i, double tx) {
    if (i < 0)
        return 255;
    const auto ui = static_cast<size_t>(i);
    double v = 0;
    if (!row.inside) {
        v = row.edge[ui] + (row.edge[ui + 1] - row.edge[ui]) * tx;
    } else {
        const double v00 = row.south[ui];
        const double v10 = row.south[ui + 1];
        const double v01 = row.north[ui];
        const double v11 = row.north[ui + 1];
        const double ty = row.ty;
        // The cell is split along its south-west to north-east diagonal.
        const double L = v00 + (v01 - v00) * ty;
        const double D = v00 + (v11 - v00) * ty;
        const double R = v10 + (v11 - v10) * ty;
        v = ty > tx ? L + (D - L) * tx * row.overTy : R + (D - R) * (1 - tx) * row.overRest;
    }
    return static_cast<uint8_t>(darkeningOf(row.hybrid, v, row.strength));
}

// The factors of pixels c0 ... c1 − 1 of a row, one a pixel.
void shadeFactors(const ShadeRowPlace& row, const int32_t* colCell, const double* colTx, size_t c0,
                  size_t c1, uint8_t* factor) {
    for (size_t c = c0; c < c1; ++c)
        factor[c] = shadeFactor(row, colCell[c], colTx[c]);
}

// darkenPixel's rounding for n pixels of three bytes, each pixel with its own factor (255 leaves
// a pixel as it is).
void darkenPixels(uint8_t* bytes, const uint8_t* factor, size_t n) {
    for (size_t c = 0; c < n; ++c) {
        const uint32_t f = factor[c];
        for (size_t k = 3 * c; k < 3 * c + 3; ++k)
            bytes[k] = static_cast<uint8_t>((bytes[k] * f + 127) / 255);
    }
}

#if defined(__x86_64__)

bool wideShading() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has && TterSet::wideArithmetic;
}

// The four samples from `base` at the indexes `at` (running from at[0] one by one when `run`).
[[gnu::target("avx2")]] inline __m256d gatherAt(const double* base, const int32_t* at, bool run) {
    if (run)
        return _mm256_loadu_pd(base + at[0]);
    return _mm256_set_pd(base[at[3]], base[at[2]], base[at[1]], base[at[0]]);
}

// darkeningOf four values at once, false (nothing set) where one of them needs the exact
// arithmetic. The division by 100 (10 000 in the hybrid mode) is a product by its reciprocal
// instead: the product lies within a few units in the last place of the quotient, so it rounds to
// the same whole number unless it lies within a billionth of a half-way point (or is far past the
// range of a factor, where both round to a factor of 0 or 255 alike). Values that can round
// otherwise, and values too great for a 32-bit whole number, are left to darkeningOf.
[[gnu::target("avx2")]] inline bool darkeningsWide(__m256d v, bool hybrid, __m256d strength,
                                                   __m128i& factor) {
    const __m256d x =
        hybrid ? _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(strength, v), _mm256_set1_pd(255)),
                               _mm256_set1_pd(1.0 / 10000))
               : _mm256_mul_pd(_mm256_mul_pd(_mm256_mul_pd(v, _mm256_set1_pd(5)), strength),
                               _mm256_set1_pd(1.0 / 100));
    const __m256d magic = _mm256_set1_pd(6755399441055744.0);
    const __m256d held = _mm256_and_pd(_mm256_cmp_pd(x, _mm256_set1_pd(-2147483648.0), _CMP_GT_OQ),
                                       _mm256_cmp_pd(x, _mm256_set1_pd(2147483647.0), _CMP_LT_OQ));
    const __m256d whole = _mm256_sub_pd(_mm256_add_pd(x, magic), magic);
    const __m256d sign = _mm256_set1_pd(-0.0);
    const __m256d near =
        _mm256_and_pd(_mm256_cmp_pd(_mm256_andnot_pd(sign, _mm256_sub_pd(x, whole)),
                                    _mm256_set1_pd(0.5 - 1e-9), _CMP_GT_OQ),
                      _mm256_cmp_pd(_mm256_andnot_pd(sign, x), _mm256_set1_pd(512), _CMP_LT_OQ));
    if (_mm256_movemask_pd(_mm256_andnot_pd(near, held)) != 0xF)
        return false;
    const __m128i full = _mm_set1_epi32(255);
    const __m128i lost = _mm256_cvtpd_epi32(whole);
    factor = _mm_min_epi32(_mm_max_epi32(_mm_sub_epi32(full, lost), _mm_setzero_si128()), full);
    return true;
}

// shadeFactors four pixels at a time on a processor with 256-bit lanes: the same arithmetic in
// the same order, so the same factors.
[[gnu::target("avx2")]] void shadeFactorsWide(const ShadeRowPlace& row, const int32_t* colCell,
                                              const double* colTx, size_t cols, uint8_t* factor) {
    const __m256d ty = _mm256_set1_pd(row.ty);
    const __m256d overTy = _mm256_set1_pd(row.overTy);
    const __m256d overRest = _mm256_set1_pd(row.overRest);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d strength = _mm256_set1_pd(row.strength);
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi32(255);
    size_t c = 0;
    for (; c + 4 <= cols; c += 4) {
        const __m128i cell = _mm_loadu_si128(reinterpret_cast<const __m128i*>(colCell + c));
        const __m128i some = _mm_cmpgt_epi32(cell, _mm_set1_epi32(-1));
        const __m128i at = _mm_max_epi32(cell, zero);
        alignas(16) int32_t ats[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ats), at);
        // One pixel a cell, the common case of a view of one pixel a sample.
        const bool run = ats[1] == ats[0] + 1 && ats[2] == ats[0] + 2 && ats[3] == ats[0] + 3;
        const __m256d tx = _mm256_loadu_pd(colTx + c);
        __m256d v;
        if (!row.inside) {
            const __m256d e0 = gatherAt(row.edge, ats, run);
            const __m256d e1 = gatherAt(row.edge + 1, ats, run);
            v = _mm256_add_pd(e0, _mm256_mul_pd(_mm256_sub_pd(e1, e0), tx));
        } else {
            const __m256d v00 = gatherAt(row.south, ats, run);
            const __m256d v10 = gatherAt(row.south + 1, ats, run);
            const __m256d v01 = gatherAt(row.north, ats, run);
            const __m256d v11 = gatherAt(row.north + 1, ats, run);
            const __m256d L = _mm256_add_pd(v00, _mm256_mul_pd(_mm256_sub_pd(v01, v00), ty));
            const __m256d D = _mm256_add_pd(v00, _mm256_mul_pd(_mm256_sub_pd(v11, v00), ty));
            const __m256d R = _mm256_add_pd(v10, _mm256_mul_pd(_mm256_sub_pd(v11, v10), ty));
            const __m256d west =
                _mm256_add_pd(L, _mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(D, L), tx), overTy));
            const __m256d east = _mm256_add_pd(
                R, _mm256_mul_pd(_mm256_mul_pd(_mm256_sub_pd(D, R), _mm256_sub_pd(one, tx)),
                                 overRest));
            v = _mm256_blendv_pd(east, west, _mm256_cmp_pd(ty, tx, _CMP_GT_OQ));
        }
        __m128i dark;
        if (!darkeningsWide(v, row.hybrid, strength, dark)) {
            shadeFactors(row, colCell, colTx, c, c + 4, factor);
            continue;
        }
        // Four factors of 0 ... 255 narrowed to bytes.
        const __m128i f = _mm_blendv_epi8(full, dark, some);
        const __m128i bytes = _mm_packus_epi16(_mm_packus_epi32(f, zero), zero);
        const auto four = static_cast<uint32_t>(_mm_cvtsi128_si32(bytes));
        std::memcpy(factor + c, &four, sizeof four);
    }
    shadeFactors(row, colCell, colTx, c, cols, factor);
}

// Whether this processor has 512-bit lanes (with their 256-bit forms) too.
bool widestShading() {
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    return has && wideShading();
}

// shadeFactorsWide eight pixels at a time on a processor with 512-bit lanes where eight pixels
// lie in consecutive cells (one pixel a cell), the rest left to it: the same arithmetic in the
// same order, so the same factors.
[[gnu::target("avx512f,avx512vl")]] void shadeFactorsWidest(const ShadeRowPlace& row,
                                                            const int32_t* colCell,
                                                            const double* colTx, size_t cols,
                                                            uint8_t* factor) {
    const __m512d ty = _mm512_set1_pd(row.ty);
    const __m512d overTy = _mm512_set1_pd(row.overTy);
    const __m512d overRest = _mm512_set1_pd(row.overRest);
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d strength = _mm512_set1_pd(row.strength);
    const __m512d magic = _mm512_set1_pd(6755399441055744.0);
    const __m256i step = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i full = _mm256_set1_epi32(255);
    size_t c = 0;
    for (; c + 8 <= cols; c += 8) {
        const __m256i cell = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(colCell + c));
        const int32_t first = colCell[c];
        // Eight cells one after another from a cell of the row.
        if (first < 0 || _mm256_movemask_epi8(_mm256_cmpeq_epi32(
                             cell, _mm256_add_epi32(_mm256_set1_epi32(first), step))) != -1) {
            shadeFactorsWide(row, colCell + c, colTx + c, 8, factor + c);
            continue;
        }
        const auto at = static_cast<size_t>(first);
        const __m512d tx = _mm512_loadu_pd(colTx + c);
        __m512d v;
        if (!row.inside) {
            const __m512d e0 = _mm512_loadu_pd(row.edge + at);
            const __m512d e1 = _mm512_loadu_pd(row.edge + at + 1);
            v = _mm512_add_pd(e0, _mm512_mul_pd(_mm512_sub_pd(e1, e0), tx));
        } else {
            const __m512d v00 = _mm512_loadu_pd(row.south + at);
            const __m512d v10 = _mm512_loadu_pd(row.south + at + 1);
            const __m512d v01 = _mm512_loadu_pd(row.north + at);
            const __m512d v11 = _mm512_loadu_pd(row.north + at + 1);
            const __m512d L = _mm512_add_pd(v00, _mm512_mul_pd(_mm512_sub_pd(v01, v00), ty));
            const __m512d D = _mm512_add_pd(v00, _mm512_mul_pd(_mm512_sub_pd(v11, v00), ty));
            const __m512d R = _mm512_add_pd(v10, _mm512_mul_pd(_mm512_sub_pd(v11, v10), ty));
            const __m512d west =
                _mm512_add_pd(L, _mm512_mul_pd(_mm512_mul_pd(_mm512_sub_pd(D, L), tx), overTy));
            const __m512d east = _mm512_add_pd(
                R, _mm512_mul_pd(_mm512_mul_pd(_mm512_sub_pd(D, R), _mm512_sub_pd(one, tx)),
                                 overRest));
            v = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(ty, tx, _CMP_GT_OQ), east, west);
        }
        // darkeningsWide's arithmetic and its test of which values need the exact one.
        const __m512d x =
            row.hybrid
                ? _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(strength, v), _mm512_set1_pd(255)),
                                _mm512_set1_pd(1.0 / 10000))
                : _mm512_mul_pd(_mm512_mul_pd(_mm512_mul_pd(v, _mm512_set1_pd(5)), strength),
                                _mm512_set1_pd(1.0 / 100));
        const __mmask8 held = _mm512_cmp_pd_mask(x, _mm512_set1_pd(-2147483648.0), _CMP_GT_OQ) &
                              _mm512_cmp_pd_mask(x, _mm512_set1_pd(2147483647.0), _CMP_LT_OQ);
        const __m512d whole = _mm512_sub_pd(_mm512_add_pd(x, magic), magic);
        const __mmask8 near = _mm512_cmp_pd_mask(_mm512_abs_pd(_mm512_sub_pd(x, whole)),
                                                 _mm512_set1_pd(0.5 - 1e-9), _CMP_GT_OQ) &
                              _mm512_cmp_pd_mask(_mm512_abs_pd(x), _mm512_set1_pd(512), _CMP_LT_OQ);
        if (static_cast<__mmask8>(held & ~near) != 0xFF) {
            shadeFactors(row, colCell, colTx, c, c + 8, factor);
            continue;
        }
        // The masked forms, whose unused lanes are given (0), as the plain ones' are not.
        const __m256i lost = _mm512_maskz_cvtpd_epi32(static_cast<__mmask8>(0xFF), whole);
        const __m256i f = _mm256_min_epi32(
            _mm256_max_epi32(_mm256_sub_epi32(full, lost), _mm256_setzero_si256()), full);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(factor + c),
                         _mm256_maskz_cvtepi32_epi8(static_cast<__mmask8>(0xFF), f));
    }
    if (c < cols)
        shadeFactorsWide(row, colCell + c, colTx + c, cols - c, factor + c);
}

// One 16-byte part of darkenPixels: round(b·f / 255) as (x + 1 + x / 256) / 256 with
// x = b·f + 127, which is the same whole number for every byte and factor, in 16-bit lanes.
[[gnu::target("avx2")]] inline __m128i darken16(__m128i b, __m128i f) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(127);
    const __m128i one = _mm_set1_epi16(1);
    const auto part = [&](__m128i x) {
        x = _mm_add_epi16(x, half);
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, one), _mm_srli_epi16(x, 8)), 8);
    };
    const __m128i lo =
        part(_mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(f, zero)));
    const __m128i hi =
        part(_mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(f, zero)));
    return _mm_packus_epi16(lo, hi);
}

// darkenPixels sixteen pixels at a time: each pixel's factor spread over its three bytes.
[[gnu::target("avx2")]] void darkenPixelsWide(uint8_t* bytes, const uint8_t* factor, size_t n) {
    const __m128i spread0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m128i spread1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m128i spread2 =
        _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    size_t c = 0;
    for (; c + 16 <= n; c += 16) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(factor + c));
        auto* at = reinterpret_cast<__m128i*>(bytes + 3 * c);
        _mm_storeu_si128(at, darken16(_mm_loadu_si128(at), _mm_shuffle_epi8(f, spread0)));
        _mm_storeu_si128(at + 1, darken16(_mm_loadu_si128(at + 1), _mm_shuffle_epi8(f, spread1)));
        _mm_storeu_si128(at + 2, darken16(_mm_loadu_si128(at + 2), _mm_shuffle_epi8(f, spread2)));
    }
    darkenPixels(bytes + 3 * c, factor + c, n - c);
}

[[gnu::target("avx2")]] void darkeningsOn4(bool hybrid, const double* values, size_t n,
                                           int32_t strength, uint8_t* factors) {
    const __m256d s = _mm256_set1_pd(strength);
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        __m128i f;
        if (!darkeningsWide(_mm256_loadu_pd(values + k), hybrid, s, f)) {
            for (size_t q = k; q < k + 4; ++q)
                factors[q] = static_cast<uint8_t>(darkeningOf(hybrid, values[q], strength));
            continue;
        }
        alignas(16) int32_t fs[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(fs), f);
        for (size_t q = 0; q < 4; ++q)
            factors[k + q] = static_cast<uint8_t>(fs[q]);
    }
    for (; k < n; ++k)
        factors[k] = static_cast<uint8_t>(darkeningOf(hybrid, values[k], strength));
}

#else

bool wideShading() {
    return false;
}

void darkeningsOn4(bool hybrid, const double* values, size_t n, int32_t strength,
                   uint8_t* factors) {
    for (size_t k = 0; k < n; ++k)
        factors[k] = static_cast<uint8_t>(darkeningOf(hybrid, values[k], strength));
}

void shadeFactorsWide(const ShadeRowPlace& row, const int32_t* colCell, const double* colTx,
                      size_t cols, uint8_t* factor) {
    shadeFactors(row, colCell, colTx, 0, cols, factor);
}

void darkenPixelsWide(uint8_t* bytes, const uint8_t* factor, size_t n) {
    darkenPixels(bytes, factor, n);
}

bool widestShading() {
    return false;
}

void shadeFactorsWidest(const ShadeRowPlace& row, const int32_t* colCell, const double* colTx,
                        size_t cols, uint8_t* factor) {
    shadeFactorsWide(row, colCell, colTx, cols, factor);
}

#endif

} // namespace

void TterSet::darkenings(int32_t shadeOption, const double* values, size_t n, int32_t strength,
                         uint8_t* factors) {
    const bool hybrid = shadeOption == ter_hybrid;
    if (wideShading()) {
        darkeningsOn4(hybrid, values, n, strength, factors);
        return;
    }
    for (size_t k = 0; k < n; ++k)
        factors[k] = static_cast<uint8_t>(darkeningOf(hybrid, values[k], strength));
}

void TterSet::Draw(Tview& view) {
    const double sc = view.scale();
    const int32_t resolution = sc >= 25000 ? 1 : sc >= 10000 ? 2 : sc >= 1250 ? 5 : 10;
    generateShade(view, resolution, option, intensity);
}

void TterSet::generateShade(Tview& view, int32_t resolution, int32_t shadeOption,
                            int32_t strength) {
    Bitmap* bm = view.getbm();
    if (bm == nullptr || bm->format() != PixelFormat::Bgr24 || resolution < 1)
        return;
    const double mp = view.mp();
    if (!(mp > 0))
        return;
    const double left = view.leftx();
    const double top = view.topy();
    const TRect box = view.box;
    if (terLite) {
        terLite->StartView(view);
        for (int32_t row = std::max(box.top, 0); row < std::min(box.bottom, bm->height()); ++row) {
            uint8_t* line = bm->scanLine(row);
            for (int32_t col = std::max(box.left, 0); col < std::min(box.right, bm->width());
                 ++col) {
                double z = 0;
                double sl = 0;
                double be = 0;
                terLite->ViewZ(z, sl, be, left + (col - box.left) * mp, top - (row - box.top) * mp);
                darkenPixel(line + static_cast<size_t>(col) * 3,
                            darkening(shadeOption, shadeValue(shadeOption, sl, be), strength));
            }
        }
        return;
    }
    const double right = view.rightx();
    const double bottom = view.bottomy();
    initView(left - cellsize, bottom - cellsize, right + cellsize, top + cellsize);
    const double s = cellsize / resolution;
    const double sx0 = snapDown(left, s);
    const double sy0 = snapDown(bottom, s);
    const double sx1 = snapUp(right, s);
    const double sy1 = snapUp(top, s);
    const double fnx = plat::roundEven((sx1 - sx0) / s) + 1;
    const double fny = plat::roundEven((sy1 - sy0) / s) + 1;
    if (!(fnx >= 2 && fny >= 2) || fnx * fny > 1e8)
        return;
    const auto nx = static_cast<size_t>(fnx);
    const auto ny = static_cast<size_t>(fny);
    // Which cell each column and row of pixels lies in: a cell takes the columns from its west
    // edge to before its east edge and the rows from its south edge up to below its north edge;
    // the top row of the view, which may lie on the last sample row, belongs to the top cell.
    // Pixel columns and rows are held to the bitmap: at a very large scale a cell spans more
    // pixels than an int holds.
    ShadeRaster raster;
    raster.sx0 = sx0;
    raster.sy0 = sy0;
    raster.s = s;
    const int32_t cols = std::max(0, std::min(box.width(), bm->width() - box.left));
    const int32_t rows = std::max(0, std::min(box.height(), bm->height() - box.top));
    raster.colCell.assign(static_cast<size_t>(cols), -1);
    raster.colTx.assign(static_cast<size_t>(cols), 0);
    const double invS = 1 / s;
    raster.rowCell.assign(static_cast<size_t>(rows), -1);
    raster.cellRows.assign(ny - 1, {0, 0});
    for (size_t i = 0; i + 1 < nx; ++i) {
        const double west = sx0 + static_cast<double>(i) * s;
        // As the next cell's west edge, so that no column of pixels belongs to two cells.
        const double east = sx0 + static_cast<double>(i + 1) * s;
        const int32_t c0 = std::max(pixelOf((west - left) / mp), std::max(0, -box.left));
        const int32_t c1 = std::min(pixelOf((east - left) / mp) - 1, cols - 1);
        for (int32_t c = c0; c <= c1; ++c) {
            raster.colCell[static_cast<size_t>(c)] = static_cast<int32_t>(i);
            raster.colTx[static_cast<size_t>(c)] =
                ((left + static_cast<double>(c) * mp) - west) * invS;
        }
    }
    for (size_t j = 0; j + 1 < ny; ++j) {
        const double south = sy0 + static_cast<double>(j) * s;
        int32_t r0 = pixelOf((top - (south + s)) / mp) + 1;
        if (j + 2 == ny)
            r0 = std::min(r0, 0);
        r0 = std::max(r0, std::max(0, -box.top));
        const int32_t r1 = std::min(pixelOf((top - south) / mp), rows - 1);
        for (int32_t r = r0; r <= r1; ++r)
            raster.rowCell[static_cast<size_t>(r)] = static_cast<int32_t>(j);
    }
    // A cell's rows of pixels run together (the rows go south as the cells go north).
    for (size_t r = raster.rowCell.size(); r-- > 0;) {
        const int32_t j = raster.rowCell[r];
        if (j < 0)
            continue;
        auto& [first, end] = raster.cellRows[static_cast<size_t>(j)];
        if (first == end)
            end = r + 1;
        first = r;
    }
    const auto paintCellRow = [&](size_t j, const double* south, const double* north) {
        const auto [first, end] = raster.cellRows[j];
        if (first < end)
            paintShade(view, j, first, end, raster, south, north, shadeOption, strength);
    };
    if (shadeSamples(sx0, sy0, s, nx, ny, shadeOption, paintCellRow))
        return;
    values.assign(nx, ny, 0);
    for (size_t j = 0; j < ny; ++j) {
        double* out = values.row(j);
        for (size_t i = 0; i < nx; ++i) {
            double z = 0;
            double sl = 0;
            double be = 0;
            getZ(z, sl, be, sx0 + static_cast<double>(i) * s, sy0 + static_cast<double>(j) * s);
            out[i] = shadeValue(shadeOption, sl, be);
        }
    }
    terrain_detail::parallelParts(ny - 1, 16, [&](size_t first, size_t last) {
        for (size_t j = first; j < last; ++j)
            paintCellRow(j, values.row(j), values.row(j + 1));
    });
}

void TterSet::paintShade(Tview& view, size_t cell, size_t firstRow, size_t lastRow,
                         const ShadeRaster& raster, const double* south, const double* north,
                         int32_t shadeOption, int32_t strength) const {
    Bitmap* bm = view.getbm();
    const TRect box = view.box;
    const double mp = view.mp();
    const double top = view.topy();
    const double invS = 1 / raster.s;
    const size_t cols = raster.colCell.size();
    const bool wide = wideShading();
    const bool widest = wide && widestShading();
    // A row's factors, one a pixel: a row is worked out, then its bytes scaled in one pass.
    std::vector<uint8_t> factor(cols);
    ShadeRowPlace place;
    place.south = south;
    place.north = north;
    place.hybrid = shadeOption == ter_hybrid;
    place.strength = strength;
    for (size_t k = firstRow; k < lastRow; ++k) {
        const auto r = static_cast<int32_t>(k);
        const int32_t j = raster.rowCell[k];
        if (j < 0 || static_cast<size_t>(j) != cell)
            continue;
        const int32_t py = r + box.top;
        if (py < 0 || py >= bm->height())
            continue;
        uint8_t* line = bm->scanLine(py) + static_cast<ptrdiff_t>(box.left) * 3;
        const double southEdge = raster.sy0 + j * raster.s;
        const double ty = ((top - r * mp) - southEdge) * invS;
        place.ty = ty;
        place.inside = ty > 0 && ty < 1;
        place.overTy = place.inside ? 1 / ty : 0;
        place.overRest = place.inside ? 1 / (1 - ty) : 0;
        place.edge = ty <= 0 ? south : north;
        if (widest) {
            shadeFactorsWidest(place, raster.colCell.data(), raster.colTx.data(), cols,
                               factor.data());
            darkenPixelsWide(line, factor.data(), cols);
        } else if (wide) {
            shadeFactorsWide(place, raster.colCell.data(), raster.colTx.data(), cols,
                             factor.data());
            darkenPixelsWide(line, factor.data(), cols);
        } else {
            shadeFactors(place, raster.colCell.data(), raster.colTx.data(), 0, cols, factor.data());
            darkenPixels(line, factor.data(), cols);
        }
    }
}

// ---- contours

namespace {

// The heights of a terrain file's sub-lattice, one row at a time: k sub-steps a cell, the nodes of
// the file itself where a sub-node is one, else the file's curved surface (its Catmull–Rom patch,
// the same arithmetic as TTerRead::CurvedZ). The curve along each node row is worked out once for
// every sub-column and kept while the four rows of patches that use it pass by. A sub-node whose
// height depends on a missing sample has none: no contour is traced into a void.
class FileRows {
public:
    FileRows(TTerRead& file, int32_t steps, int32_t c0, int32_t r0, int64_t subCols)
        : file_(file), steps_(steps), c0_(c0), r0_(r0), subCols_(subCols) {
        // Float samples in memory (read or mapped) are read in place.
        if (!file.isWord && file.samples() != nullptr)
            floats_ = file.samples();
    }

    void fill(int64_t j, std::vector<xyzrec>& row, std::vector<uint8_t>& have,
              const TterSet::Lattice& L) {
        const int32_t r = r0_ + static_cast<int32_t>(j / steps_);
        const auto k = static_cast<int32_t>(j % steps_);
        const double fy = static_cast<double>(k) / steps_;
        const double y = L.y0 + static_cast<double>(j) * L.d;
        for (int64_t i = 0; i <= subCols_; ++i) {
            xyzrec& p = row[static_cast<size_t>(i)];
            p.x = L.x0 + static_cast<double>(i) * L.d;
            p.y = y;
        }
        if (steps_ == 1) {
            for (int64_t i = 0; i <= subCols_; ++i) {
                bool ok = true;
                row[static_cast<size_t>(i)].z = node(c0_ + static_cast<int32_t>(i), r, ok);
                have[static_cast<size_t>(i)] = ok ? 1 : 0;
            }
            return;
        }
        // The curves of the four node rows the patches of this row of cells read (one on a node
        // row), taken once for the whole sub-row; a column of sub-nodes on a node column reads
        // its curve's node itself, as the patch does.
        const Curve* R[4] = {nullptr, &curve(r), nullptr, nullptr};
        if (k != 0) {
            R[0] = &curve(r - 1);
            R[2] = &curve(r + 1);
            R[3] = &curve(r + 2);
        }
        const int64_t cells = subCols_ / steps_;
        for (int64_t cell = 0; cell <= cells; ++cell) {
            const int32_t c = c0_ + static_cast<int32_t>(cell);
            const bool zero = cornersZero(c, r);
            const int64_t first = cell * steps_;
            const int64_t last = std::min<int64_t>(first + steps_ - 1, subCols_);
            for (int64_t i = first; i <= last; ++i) {
                const auto at = static_cast<size_t>(i);
                xyzrec& p = row[at];
                bool ok = true;
                if (i == first && k == 0) {
                    p.z = node(c, r, ok);
                } else if (zero) {
                    p.z = 0;
                } else if (k == 0) {
                    p.z = R[1]->z[at];
                    ok = R[1]->ok[at] != 0;
                } else {
                    p.z = TgridGeom2::bez(R[0]->z[at], R[1]->z[at], R[2]->z[at], R[3]->z[at], fy);
                    ok = R[0]->ok[at] && R[1]->ok[at] && R[2]->ok[at] && R[3]->ok[at];
                }
                have[at] = ok ? 1 : 0;
            }
        }
    }

private:
    // The curve along node row r at every sub-column: the x half of the patches' arithmetic.
    struct Curve {
        int32_t row = INT32_MIN;
        std::vector<double> z;
        std::vector<uint8_t> ok;
    };

    TTerRead& file_;
    int32_t steps_;
    int32_t c0_;
    int32_t r0_;
    int64_t subCols_;
    Curve curves_[4];

    const unsigned char* floats_ = nullptr;

    [[nodiscard]] double raw(int32_t c, int32_t r) const {
        if (floats_ == nullptr)
            return file_.getrawz(c, r);
        c = std::clamp(c, 0, file_.cols - 1);
        r = std::clamp(r, 0, file_.rows - 1);
        float v = 0;
        std::memcpy(&v,
                    floats_ + (static_cast<size_t>(r) * static_cast<size_t>(file_.cols) +
                               static_cast<size_t>(c)) *
                                  4,
                    sizeof v);
        return v;
    }
    // Indexes are clamped into the file, as the file's own surface has them.
    double node(int32_t c, int32_t r, bool& ok) const {
        const double z = raw(c, r);
        ok = ok && !file_.isNull(z);
        return z;
    }
    // The file's surface answers 0 in a cell whose four corners are exactly 0.
    bool cornersZero(int32_t c, int32_t r) const {
        return raw(c, r) == 0 && raw(c + 1, r) == 0 && raw(c, r + 1) == 0 && raw(c + 1, r + 1) == 0;
    }
    const Curve& curve(int32_t r) {
        Curve& slot = curves_[static_cast<uint32_t>(r) % 4];
        if (slot.row == r)
            return slot;
        slot.row = r;
        slot.z.resize(static_cast<size_t>(subCols_) + 1);
        slot.ok.resize(static_cast<size_t>(subCols_) + 1);
        for (int64_t i = 0; i <= subCols_; ++i) {
            const int32_t c = c0_ + static_cast<int32_t>(i / steps_);
            const double fx = static_cast<double>(i % steps_) / steps_;
            bool o[4] = {true, true, true, true};
            const double a = node(c - 1, r, o[0]);
            const double b = node(c, r, o[1]);
            const double cc = node(c + 1, r, o[2]);
            const double e = node(c + 2, r, o[3]);
            slot.z[static_cast<size_t>(i)] = fx == 0 ? b : TgridGeom2::bez(a, b, cc, e, fx);
            slot.ok[static_cast<size_t>(i)] =
                (fx == 0 ? o[1] : o[0] && o[1] && o[2] && o[3]) ? 1 : 0;
        }
        return slot;
    }
};

// The lines of each level, gathered while a lattice is swept, within a budget of pieces in which
// each level counts as kContourLevelCost pieces (what holding one costs).
class LevelLines {
public:
    void setBudget(int64_t pieces) { budget_ = pieces; }
    // False, the piece left out, once the budget is spent.
    bool add(double px, double py, double qx, double qy, double level) {
        if (px == qx && py == qy)
            return true;
        if (last_ == nullptr || level != lastLevel_) {
            // The levels met last are found without the map: neighbouring triangles take turns
            // among a few.
            uint64_t bits = 0;
            std::memcpy(&bits, &level, sizeof bits);
            Recent& r = recent_[(bits * 0x9E3779B97F4A7C15ull) >> 58];
            if (r.lines == nullptr || r.level != level) {
                auto it = levels_.find(level);
                if (it == levels_.end()) {
                    budget_ -= TterSet::kContourLevelCost;
                    if (budget_ < 0)
                        return false;
                    it = levels_.emplace(level, TlevelLines()).first;
                }
                r = {level, &it->second};
            }
            last_ = r.lines;
            lastLevel_ = level;
        }
        if (--budget_ < 0)
            return false;
        last_->add({px, py}, {qx, qy});
        return true;
    }
    // Hands every line of at least `shortest` to the collector, levels ascending.
    void deliver(Tcontours& collector, double shortest) {
        std::vector<double> heights;
        heights.reserve(levels_.size());
        for (const auto& [level, lines] : levels_)
            heights.push_back(level);
        std::sort(heights.begin(), heights.end());
        for (const double level : heights) {
            TpolyXyValues lines;
            levels_[level].takeLines(lines, shortest);
            for (Txyvalues& line : lines)
                collector.addLine(level, std::move(line));
        }
        levels_.clear();
        last_ = nullptr;
        std::fill(std::begin(recent_), std::end(recent_), Recent{});
    }

private:
    struct Recent {
        double level = 0;
        TlevelLines* lines = nullptr;
    };
    // By a hash of the level.
    Recent recent_[64];
    std::unordered_map<double, TlevelLines> levels_;
    TlevelLines* last_ = nullptr;
    double lastLevel_ = 0;
    int64_t budget_ = INT64_MAX;
};

} // namespace

template <class Tri, class MayCross>
void TterSet::sweep(const Lattice& L, const RowHeights& heights, Tri&& triangle,
                    MayCross&& mayCross, bool showProgress) {
    std::vector<xyzrec> row[2];
    std::vector<uint8_t> have[2];
    for (int k = 0; k < 2; ++k) {
        row[k].resize(static_cast<size_t>(L.cols) + 1);
        have[k].resize(static_cast<size_t>(L.cols) + 1);
    }
    heights(0, row[1], have[1]);
    for (int64_t j = 1; j <= L.rows; ++j) {
        if (showProgress && (j - 1) % L.steps == 0)
            r_wait2::wait(static_cast<int32_t>((j - 1) * 100 / L.rows));
        std::swap(row[0], row[1]);
        std::swap(have[0], have[1]);
        heights(j, row[1], have[1]);
        const uint8_t* h0 = have[0].data();
        const uint8_t* h1 = have[1].data();
        for (size_t i = 0; i < static_cast<size_t>(L.cols); ++i) {
            // A south-west, B north-west, C north-east, D south-east: a sub-cell with a corner
            // that has no height draws nothing.
            if (!(h0[i] && h1[i] && h1[i + 1] && h0[i + 1]))
                continue;
            const xyzrec& A = row[0][i];
            const xyzrec& B = row[1][i];
            const xyzrec& C = row[1][i + 1];
            const xyzrec& D = row[0][i + 1];
            if (!mayCross(std::min({A.z, B.z, C.z, D.z}), std::max({A.z, B.z, C.z, D.z})))
                continue;
            triangle(A, B, C);
            triangle(C, D, A);
        }
    }
}

bool TterSet::setLattice(Lattice& L, double cs, int32_t steps, double minx, double miny,
                         double maxx, double maxy) const {
    if (!(cs > 0) || steps < 1 || steps > 10000 || !std::isfinite(minx) || !std::isfinite(miny) ||
        !std::isfinite(maxx) || !std::isfinite(maxy))
        return false;
    const double west = snapDown(minx, cs);
    const double south = snapDown(miny, cs);
    const double cells = std::ceil((snapUp(maxx, cs) - west) / cs - 1e-9);
    const double cellRows = std::ceil((snapUp(maxy, cs) - south) / cs - 1e-9);
    if (!(cells >= 1 && cellRows >= 1) || cells * steps > 1e8 || cellRows * steps > 1e8)
        return false;
    L.x0 = west;
    L.y0 = south;
    L.d = cs / steps;
    L.steps = steps;
    L.cols = static_cast<int64_t>(cells) * steps;
    L.rows = static_cast<int64_t>(cellRows) * steps;
    return true;
}

TterSet::RowHeights TterSet::setRows(const Lattice& L) {
    return [this, &L](int64_t j, std::vector<xyzrec>& row, std::vector<uint8_t>& have) {
        const double y = L.y0 + static_cast<double>(j) * L.d;
        for (size_t i = 0; i < row.size(); ++i) {
            xyzrec& p = row[i];
            p.x = L.x0 + static_cast<double>(i) * L.d;
            p.y = y;
            have[i] = getZ(p.z, p.x, p.y) ? 1 : 0;
        }
    };
}

bool TterSet::generateVectorContours(Tcontours& collector, int32_t steps, double minx, double miny,
                                     double maxx, double maxy, double interval, bool single,
                                     bool seaLevel) {
    // An interval that is not finite and above 0 would never rise to the next level.
    if (!std::isfinite(interval) || (!single && !(interval > 0)))
        return true;
    if (steps < 1 || steps > 10000 || !std::isfinite(minx) || !std::isfinite(miny) ||
        !std::isfinite(maxx) || !std::isfinite(maxy))
        return true;
    const auto lower = [seaLevel](xyzrec p) {
        // Ground at sea level sinks just below the 0 m level, so that the coast is traced.
        if (seaLevel && p.z > -5 && p.z < 5)
            p.z -= 0.1;
        return p;
    };
    LevelLines lines;
    // The pieces (and levels) the job may make, set once the lattice is known: heights that
    // cross levels in every triangle by the dozen are no ground a contour map can show, and a
    // small folder of wild heights would otherwise make billions of pieces.
    bool tooMany = false;
    const auto triangle = [&](const xyzrec& a, const xyzrec& b, const xyzrec& c) {
        if (tooMany)
            return;
        triangleStep(lower(a), lower(b), lower(c), interval, !seaLevel, single,
                     [&](double px, double py, double qx, double qy, double level) {
                         if (!tooMany && !lines.add(px, py, qx, qy, level))
                             tooMany = true;
                     });
    };
    const auto setBudget = [&lines](const Lattice& L) {
        const double pieces = 2.0 * static_cast<double>(L.cols) * static_cast<double>(L.rows) *
                              static_cast<double>(kMaxContourPiecesPerTriangle);
        lines.setBudget(pieces >= 9e18
                            ? INT64_MAX
                            : std::max(kMinContourPieceBudget, static_cast<int64_t>(pieces)));
    };
    // A sub-cell holds a level only where the first level at or above its least corner lies
    // below its greatest (the corners lowered as the triangles' are, a little wider).
    const auto mayCross = [&](double lo, double hi) {
        if (seaLevel) {
            lo -= 0.1;
            hi += 0.1;
        }
        if (single)
            return lo <= interval && interval <= hi;
        const double k = std::max(std::ceil(lo / interval), seaLevel ? -HUGE_VAL : 1.0);
        return k * interval < hi;
    };
    Lattice L;
    if (imposedTer != nullptr) {
        // A single file is traced on its own nodes, over the cells of the box that hold data:
        // nothing beyond its last node, and nothing lost where its first lies off a multiple
        // of its spacing.
        TTerRead& f = *imposedTer;
        if (!f.ok() || f.cols < 2 || f.rows < 2 || !(f.cellsize > 0))
            return true;
        const double cs = f.cellsize;
        const auto firstCell = [cs](double v, double origin, int32_t nodes) {
            return static_cast<int32_t>(
                std::clamp(std::floor((v - origin) / cs + 1e-9), 0.0, nodes - 1.0));
        };
        const auto lastNode = [cs](double v, double origin, int32_t nodes) {
            return static_cast<int32_t>(
                std::clamp(std::ceil((v - origin) / cs - 1e-9), 0.0, nodes - 1.0));
        };
        const int32_t c0 = firstCell(std::min(minx, maxx), f.minx, f.cols);
        const int32_t c1 = lastNode(std::max(minx, maxx), f.minx, f.cols);
        const int32_t r0 = firstCell(std::min(miny, maxy), f.miny, f.rows);
        const int32_t r1 = lastNode(std::max(miny, maxy), f.miny, f.rows);
        if (c1 <= c0 || r1 <= r0)
            return true;
        L.steps = steps;
        L.d = cs / steps;
        L.x0 = f.minx + c0 * cs;
        L.y0 = f.miny + r0 * cs;
        L.cols = static_cast<int64_t>(c1 - c0) * steps;
        L.rows = static_cast<int64_t>(r1 - r0) * steps;
        setBudget(L);
        FileRows file(f, steps, c0, r0, L.cols);
        sweep(
            L,
            [&](int64_t j, std::vector<xyzrec>& row, std::vector<uint8_t>& have) {
                file.fill(j, row, have, L);
            },
            triangle, mayCross, true);
    } else {
        const double cs = cellsize;
        if (!setLattice(L, cs, steps, minx, miny, maxx, maxy))
            return true;
        setBudget(L);
        initView(minx - cs, miny - cs, maxx + cs, maxy + cs);
        sweep(L, setRows(L), triangle, mayCross, true);
    }
    if (tooMany)
        return false;
    // Pieces shorter than a hundredth of a sub-cell are the slivers of a level grazing a node.
    lines.deliver(collector, L.d / 100);
    return true;
}

void TterSet::generateContours(Tview& view, TColor colour, double interval, int32_t opacity) {
    const double sc = view.scale();
    const int32_t steps = sc >= 25000 ? 1 : sc >= 12500 ? 2 : sc >= 7000 ? 3 : sc >= 2500 ? 5 : 8;
    generateContours(view, steps, interval, colour, opacity);
}

namespace {

// A line of a square pen `width` pixels wide into an 8-bit bitmap, every pixel set to `value`.
void penLine(Bitmap& bm, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t width,
             uint8_t value) {
    const int32_t lo = -(width - 1) / 2;
    const int32_t hi = lo + width - 1;
    const auto dot = [&](int32_t x, int32_t y) {
        for (int32_t dy = lo; dy <= hi; ++dy) {
            const int32_t yy = y + dy;
            if (yy < 0 || yy >= bm.height())
                continue;
            uint8_t* line = bm.scanLine(yy);
            for (int32_t dx = lo; dx <= hi; ++dx) {
                const int32_t xx = x + dx;
                if (xx >= 0 && xx < bm.width())
                    line[xx] = value;
            }
        }
    };
    terrain_detail::walkLine(x0, y0, x1, y1, dot);
}

} // namespace

void TterSet::generateContours(Tview& view, int32_t steps, double interval, TColor colour,
                               int32_t opacity) {
    Bitmap* bm = view.getbm();
    if (bm == nullptr || bm->format() != PixelFormat::Bgr24 || bm->empty())
        return;
    if (!std::isfinite(interval) || !(interval > 0))
        return;
    const double mp = view.mp();
    if (!(mp > 0))
        return;
    if (!bm8 || bm8->width() != bm->width() || bm8->height() != bm->height())
        bm8 = std::make_unique<Bitmap>(bm->width(), bm->height(), PixelFormat::Pal8);
    bm8->fillBytes(0);
    const double left = view.leftx();
    const double top = view.topy();
    const TRect box = view.box;
    const auto pixels = [&view](double mm) {
        return static_cast<int32_t>(std::max(1.0, plat::roundEven(mm * view.fppmm)));
    };
    const int32_t wide = pixels(0.12);
    const int32_t thin = pixels(0.07);
    const auto toPx = [&](double x, double y, int32_t& px, int32_t& py) {
        const double fx = plat::roundEven((x - left) / mp) + box.left;
        const double fy = plat::roundEven((top - y) / mp) + box.top;
        px = static_cast<int32_t>(std::clamp(fx, -1e6, 1e6));
        py = static_cast<int32_t>(std::clamp(fy, -1e6, 1e6));
    };
    Lattice L;
    if (!setLattice(L, cellsize, steps, left, view.bottomy(), view.rightx(), top))
        return;
    initView(left - cellsize, view.bottomy() - cellsize, view.rightx() + cellsize, top + cellsize);
    sweep(
        L, setRows(L),
        [&](const xyzrec& a, const xyzrec& b, const xyzrec& c) {
            triangleStep(a, b, c, interval, true, false,
                         [&](double px, double py, double qx, double qy, double level) {
                             const double n = plat::roundEven(level / interval);
                             const bool index = std::fmod(n, 10) == 0;
                             const bool medium = !index && std::fmod(n, 5) == 0;
                             const uint8_t grey = index ? 255 : medium ? 140 : 80;
                             const int32_t w = index || medium ? wide : thin;
                             int32_t ax = 0;
                             int32_t ay = 0;
                             int32_t bx = 0;
                             int32_t by = 0;
                             toPx(px, py, ax, ay);
                             toPx(qx, qy, bx, by);
                             penLine(*bm8, ax, ay, bx, by, w, grey);
                             penLine(*bm8, bx, by, ax, ay, w, grey);
                         });
        },
        [interval](double lo, double hi) {
            return std::max(std::ceil(lo / interval), 1.0) * interval < hi;
        },
        false);
    const int32_t k[3] = {(colour >> 16) & 0xff, (colour >> 8) & 0xff, colour & 0xff};
    for (int32_t y = 0; y < bm->height(); ++y) {
        const uint8_t* weights = bm8->scanLine(y);
        uint8_t* line = bm->scanLine(y);
        for (int32_t x = 0; x < bm->width(); ++x) {
            const uint8_t w = weights[x];
            if (w == 0)
                continue;
            uint8_t* p = line + static_cast<size_t>(x) * 3;
            for (int ch = 0; ch < 3; ++ch) {
                const double moved =
                    plat::roundEven(opacity / 100.0 * (w / 255.0) * (k[ch] - p[ch]));
                p[ch] = static_cast<uint8_t>(std::clamp(p[ch] + moved, 0.0, 255.0));
            }
        }
    }
}

} // namespace qv
