// The tile set's hill-shading samples, worked out without asking the tiles for each one.
//
// A shading pass samples a regular lattice, and a tile's curved surface (TgridGeom2) gives the
// slope at a sample from three heights beside it, each a fixed linear blend of the nodes around:
// the blend depends only on where the sample lies in its cell (its phase), on the parity of the
// cell (which diagonal lattices the smoothing uses) and on whether the probes cross into the
// next cell. Samples of one lattice over one tile fall on few phases: for each the blend is found
// once, by asking the surface itself for the heights of single-node impulses, and the samples
// then cost a weighted sum of the tile's nodes, copied once into a window. Those sums are shared
// among the machine's cores.
//
// Vocabulary: anchor, the node at the south-west corner of a sample's cell; phase, the sample's
// fraction of a cell from its anchor; stencil, the nodes (as offsets from the anchor) and weights
// whose sums give the two height differences of the slope probes.

#include "terrain/TterSet.h"

#include "geometry/r_Geom3D.h"
#include "terrain/Parallel_p.h"
#include "terrain/TArcGrid.h"
#include "terrain/TTer.h"
#include "terrain/TgridGeom.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <thread>
#include <tuple>
#include <utility>

namespace qv {

namespace {

// Nodes a sample's surface may read beyond its anchor on every side.
constexpr int32_t kMargin = 5;
// The most distinct phases along one axis the stencils are built for.
constexpr size_t kMostPhases = 32;
constexpr double d = TgridGeom2::slopeProbe;
// 30° and its tangent: the steepest slope the slope shading tells apart.
constexpr double kThirty = std::numbers::pi / 6;
const double kTan30 = std::tan(kThirty);

// atan t for 0 ≤ t ≤ tan 30°, within 2·10⁻¹⁰ rad: above tan 15° the angle is taken 30° nearer
// the axis (atan t = 30° + atan((t√3 − 1) / (t + √3))), leaving at most 15°, where the series
// t − t³/3 + t⁵/5 ... to the thirteenth power falls short by less than t¹⁵/15.
double smallAtan(double t) {
    constexpr double tan15 = 0.2679491924311227;
    constexpr double root3 = 1.7320508075688772;
    double base = 0;
    if (t > tan15) {
        base = kThirty;
        t = (t * root3 - 1) / (t + root3);
    }
    const double t2 = t * t;
    const double series =
        1 + t2 * (-1.0 / 3 +
                  t2 * (1.0 / 5 +
                        t2 * (-1.0 / 7 + t2 * (1.0 / 9 + t2 * (-1.0 / 11 + t2 * (1.0 / 13))))));
    return base + t * series;
}

constexpr double kDegrees = 180 / std::numbers::pi;

// The slope shade of a sample from its two probe differences over cells `cell` long: the slope
// of the plane through the probes (see TgridGeom2::getCurvedZ), scaled by 1 / d its normal is
// (−cell·west, cell·north, d·cell²), in degrees, capped at 30° as shadeValue caps it (steeper
// slopes need no angle), 0 below a millionth of a radian.
double slopeShade(double west, double north, double cell) {
    const double a = -cell * west;
    const double b = cell * north;
    // The tangent of the slope is the normal's horizontal over its vertical part, d·cell².
    const double tangent = std::sqrt(a * a + b * b) * (1 / (d * cell * cell));
    if (!(tangent < kTan30))
        return 30.0;
    const double slope = smallAtan(tangent);
    return slope < 1e-6 ? 0.0 : slope * kDegrees;
}

// slopeShade of n samples, two at a time without a branch on the data (a branch on the slope
// is mistaken half the time over rough ground): the same arithmetic, so the same values.
void slopeShades(const double* west, const double* north, size_t n, double cell, double* out) {
    size_t k = 0;
#if defined(__SSE2__)
    const __m128d vcell = _mm_set1_pd(cell);
    const __m128d overC = _mm_set1_pd(1 / (d * cell * cell));
    const __m128d tan15 = _mm_set1_pd(0.2679491924311227);
    const __m128d root3 = _mm_set1_pd(1.7320508075688772);
    const __m128d one = _mm_set1_pd(1.0);
    const auto pick = [](__m128d mask, __m128d yes, __m128d no) {
        return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
    };
    for (; k + 2 <= n; k += 2) {
        // −cell·west squares as cell·west does.
        const __m128d a = _mm_mul_pd(vcell, _mm_loadu_pd(west + k));
        const __m128d b = _mm_mul_pd(vcell, _mm_loadu_pd(north + k));
        const __m128d t =
            _mm_mul_pd(_mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(a, a), _mm_mul_pd(b, b))), overC);
        // smallAtan, both ways worked and the right one kept.
        const __m128d upper = _mm_cmpgt_pd(t, tan15);
        const __m128d u =
            pick(upper, _mm_div_pd(_mm_sub_pd(_mm_mul_pd(t, root3), one), _mm_add_pd(t, root3)), t);
        const __m128d base = _mm_and_pd(upper, _mm_set1_pd(kThirty));
        const __m128d u2 = _mm_mul_pd(u, u);
        __m128d series = _mm_mul_pd(u2, _mm_set1_pd(1.0 / 13));
        series = _mm_mul_pd(u2, _mm_add_pd(_mm_set1_pd(-1.0 / 11), series));
        series = _mm_mul_pd(u2, _mm_add_pd(_mm_set1_pd(1.0 / 9), series));
        series = _mm_mul_pd(u2, _mm_add_pd(_mm_set1_pd(-1.0 / 7), series));
        series = _mm_mul_pd(u2, _mm_add_pd(_mm_set1_pd(1.0 / 5), series));
        series = _mm_mul_pd(u2, _mm_add_pd(_mm_set1_pd(-1.0 / 3), series));
        series = _mm_add_pd(one, series);
        const __m128d slope = _mm_add_pd(base, _mm_mul_pd(u, series));
        const __m128d deg = _mm_andnot_pd(_mm_cmplt_pd(slope, _mm_set1_pd(1e-6)),
                                          _mm_mul_pd(slope, _mm_set1_pd(kDegrees)));
        _mm_storeu_pd(out + k, pick(_mm_cmplt_pd(t, _mm_set1_pd(kTan30)), deg, _mm_set1_pd(30)));
    }
#endif
    for (; k < n; ++k)
        out[k] = slopeShade(west[k], north[k], cell);
}

// A cell index as the curved surface takes it (truncated, held within ±2^30).
int32_t cellOf(double v) {
    constexpr double farthest = 1 << 30;
    if (std::isnan(v))
        return 0;
    return static_cast<int32_t>(std::clamp(std::trunc(v), -farthest, farthest));
}

// Where a sample lies along one axis of a tile: its anchor and its phase class.
struct AxisPlace {
    int32_t anchor = 0;
    uint32_t phase = 0;
};

// The phases of one axis: fraction and whether the probe on that axis leaves the cell.
struct Phase {
    double fraction = 0;
    bool crosses = false;
    bool operator<(const Phase& o) const {
        return fraction != o.fraction ? fraction < o.fraction : crosses < o.crosses;
    }
};

// The places of samples v0 + k·step (k < n) along an axis of a grid whose first node is at
// `origin`, `step` apart; `probe` is −d for the west probe, +d for the north one. False when the
// samples fall on more phases than stencils are built for.
bool placeAxis(double v0, double step, size_t n, double origin, double cell, double probe,
               std::vector<AxisPlace>& places, std::vector<Phase>& phases) {
    std::map<std::pair<int64_t, bool>, uint32_t> seen;
    places.resize(n);
    for (size_t k = 0; k < n; ++k) {
        const double X = (v0 + static_cast<double>(k) * step - origin) / cell;
        const int32_t a = cellOf(X);
        const double f = X - a;
        const bool crosses = cellOf(X + probe) != a;
        // Phases a billionth of a cell apart share a stencil.
        const auto key = std::make_pair(std::llround(f * 1e9), crosses);
        auto it = seen.find(key);
        if (it == seen.end()) {
            if (phases.size() >= kMostPhases)
                return false;
            it = seen.emplace(key, static_cast<uint32_t>(phases.size())).first;
            phases.push_back({f, crosses});
        }
        places[k] = {a, it->second};
    }
    return true;
}

// The nodes of a window of a tile's grid, as its curved surface reads them (neighbouring tiles'
// nodes beyond its edges, sea level for missing ones): node (c, r) at (r − r0)·w + (c − c0).
struct NodeWindow {
    int32_t c0 = 0;
    int32_t r0 = 0;
    int32_t w = 0;
    int32_t h = 0;
    std::vector<double> z;

    // The nodes beyond the grid's own, read through the grid (which asks its tile set for the
    // neighbouring tiles' grids): on one thread. In a tile set every node on one side of the
    // grid's own comes from the same neighbour, which is asked for once.
    void fillBorder(Tgrid& g) {
        int32_t C = 0;
        int32_t R = 0;
        g.nodesOwned(C, R);
        const bool tileSet = g.onNeedNgrid.assigned();
        struct Side {
            bool known = false;
            Tgrid* from = nullptr;
            int32_t dc = 0;
            int32_t dr = 0;
            // The answer where no neighbour holds the side.
            double none = 0;
        };
        std::array<Side, 9> sides;
        for (int32_t j = 0; j < h; ++j) {
            const int32_t r = r0 + j;
            double* out = &z[static_cast<size_t>(j) * static_cast<size_t>(w)];
            const int32_t ry = r < 0 ? 0 : r >= R ? 2 : 1;
            // On a row of the grid's own, only the columns beyond its own.
            const int32_t ownFrom = std::clamp(-c0, 0, w);
            const int32_t ownTo = std::clamp(C - c0, ownFrom, w);
            for (int32_t i = 0; i < w; ++i) {
                if (ry == 1 && i == ownFrom)
                    i = ownTo;
                if (i >= w)
                    break;
                const int32_t c = c0 + i;
                const int32_t cx = c < 0 ? 0 : c >= C ? 2 : 1;
                if (cx == 1 && ry == 1)
                    continue;
                if (!tileSet) {
                    out[i] = g.gridZ(c, r);
                    continue;
                }
                Side& side = sides[static_cast<size_t>(3 * cx + ry)];
                if (!side.known) {
                    int32_t sc = c;
                    int32_t sr = r;
                    try {
                        side.from = g.tileSetSource(sc, sr);
                    } catch (...) {
                        side.from = nullptr;
                    }
                    side.dc = sc - c;
                    side.dr = sr - r;
                    if (side.from == nullptr)
                        side.none = g.gridZ(c, r);
                    side.known = true;
                }
                if (side.from == nullptr) {
                    out[i] = side.none;
                    continue;
                }
                const double v = side.from->getItem(static_cast<int64_t>(c) + side.dc,
                                                    static_cast<int64_t>(r) + side.dr);
                out[i] = v == side.from->nullvalue ? g.gridZ(c, r) : v;
            }
        }
    }
    // Row j of the grid's own nodes, copied (a missing one is sea level, as the grid answers it
    // in a tile set): any thread may do it while no other changes the grid. Window columns
    // skipFrom to before skipTo are left as they are.
    void fillOwnRow(const Tgrid& g, int32_t j, int32_t skipFrom, int32_t skipTo) {
        int32_t C = 0;
        int32_t R = 0;
        g.nodesOwned(C, R);
        const double null = g.nullvalue;
        const double sea = g.onOffWorld.assigned() ? 0 : null;
        const int32_t r = r0 + j;
        if (r < 0 || r >= R)
            return;
        double* out = &z[static_cast<size_t>(j) * static_cast<size_t>(w)];
        const double* in = &g.gmem[static_cast<size_t>(r) * g.fcols];
        const int32_t from = std::max(0, -c0);
        const int32_t to = std::min(w, C - c0);
        const auto copy = [&](int32_t a, int32_t b) {
            for (int32_t i = a; i < b; ++i) {
                const double v = in[c0 + i];
                out[i] = v == null ? sea : v;
            }
        };
        copy(from, std::clamp(skipFrom, from, to));
        copy(std::clamp(skipTo, from, to), to);
    }
    [[nodiscard]] double at(int32_t c, int32_t r) const {
        return z[static_cast<size_t>(r - r0) * static_cast<size_t>(w) +
                 static_cast<size_t>(c - c0)];
    }
};

// Answers a curved surface's node requests from a window (an impulse, or the window's nodes).
class WindowNodes : public plat::TObject {
public:
    const NodeWindow* window = nullptr;
    // Without a window: 2 at (oneC, oneR), 1 elsewhere, and every node asked for is noted.
    int32_t oneC = 0;
    int32_t oneR = 0;
    std::set<std::pair<int32_t, int32_t>>* asked = nullptr;

    void fetch(plat::TObject* sender) {
        auto* g = static_cast<TgridGeom2*>(sender);
        if (window != nullptr) {
            g->requestedZ = window->at(g->col, g->row);
            return;
        }
        if (asked != nullptr)
            asked->insert({g->col, g->row});
        // On a level ground of 1: where every node is 0 the surface answers 0 outright, which
        // is not the blend of the nodes.
        g->requestedZ = g->col == oneC && g->row == oneR ? 2 : 1;
    }
};

// The two probe differences of a phase as sums over nodes: zb − za (west probe) and zb − zc
// (north probe). `node` holds each node as its offset from the anchor, `offset` the same into a
// window row `w` nodes long.
struct Stencil {
    std::vector<std::pair<int32_t, int32_t>> node;
    std::vector<int64_t> offset;
    // The same into the rows of the tile's own grid, `stride` nodes long.
    std::vector<int64_t> gridOffset;
    // The weights of each node for the two differences, side by side: west then north.
    std::vector<double> weight;
    // Each node's west weight twice, then its north weight twice: the weights of two samples
    // worked at once.
    std::vector<double> twice;
    bool fits = true;

    void place(int32_t w, int64_t stride) {
        offset.resize(node.size());
        gridOffset.resize(node.size());
        for (size_t k = 0; k < node.size(); ++k)
            gridOffset[k] = node[k].second * stride + node[k].first;
        twice.resize(4 * node.size());
        for (size_t k = 0; k < node.size(); ++k) {
            offset[k] = static_cast<int64_t>(node[k].second) * w + node[k].first;
            twice[4 * k] = twice[4 * k + 1] = weight[2 * k];
            twice[4 * k + 2] = twice[4 * k + 3] = weight[2 * k + 1];
        }
    }
    // The same nodes with weights equal to within the rounding of where the impulses were
    // probed (a trillionth of the greatest).
    [[nodiscard]] bool sameAs(const Stencil& o) const {
        if (node != o.node || weight.size() != o.weight.size())
            return false;
        double most = 0;
        for (const double w : weight)
            most = std::max(most, std::fabs(w));
        for (size_t k = 0; k < weight.size(); ++k)
            if (!(std::fabs(weight[k] - o.weight[k]) <= 1e-12 * most))
                return false;
        return true;
    }
};

Stencil buildStencil(double fx, double fy, int32_t parity, bool smoothen) {
    // A cell far from the origin of the same parity stands for every anchor.
    constexpr int32_t base = 1000;
    const int32_t ac = base + parity;
    const int32_t ar = base;
    const double X = ac + fx;
    const double Y = ar + fy;
    WindowNodes impulse;
    std::set<std::pair<int32_t, int32_t>> asked;
    impulse.asked = &asked;
    const auto probes = [&](double& za, double& zb, double& zc) {
        // A new surface each time: the surface keeps the nodes of its last cell.
        TgridGeom2 g(plat::TNotifyEvent(&impulse, &WindowNodes::fetch), 1.0);
        g.smoothen = smoothen;
        za = g.getCurvedZ(X - d, Y);
        zb = g.getCurvedZ(X, Y);
        zc = g.getCurvedZ(X, Y + d);
    };
    double za = 0;
    double zb = 0;
    double zc = 0;
    impulse.oneC = INT32_MIN;
    probes(za, zb, zc);
    impulse.asked = nullptr;
    Stencil s;
    for (const auto& [c, r] : asked) {
        impulse.oneC = c;
        impulse.oneR = r;
        probes(za, zb, zc);
        if (zb - za == 0 && zb - zc == 0)
            continue;
        const int32_t dc = c - ac;
        const int32_t dr = r - ar;
        s.fits = s.fits && std::abs(dc) <= kMargin && std::abs(dr) <= kMargin;
        s.node.emplace_back(dc, dr);
        s.weight.push_back(zb - za);
        s.weight.push_back(zb - zc);
    }
    // Nodes whose weights are a millionth of the greatest or less change a difference by
    // nothing a shade can show: they are left out, their weights moved to the anchor so that
    // level ground still gives no difference.
    double most = 0;
    for (const double w : s.weight)
        most = std::max(most, std::fabs(w));
    Stencil kept;
    kept.fits = s.fits;
    double lostWest = 0;
    double lostNorth = 0;
    for (size_t k = 0; k < s.node.size(); ++k) {
        const double w0 = s.weight[2 * k];
        const double w1 = s.weight[2 * k + 1];
        const bool anchor = s.node[k] == std::make_pair(0, 0);
        if (std::max(std::fabs(w0), std::fabs(w1)) <= 1e-6 * most && !anchor) {
            lostWest += w0;
            lostNorth += w1;
            continue;
        }
        kept.node.push_back(s.node[k]);
        kept.weight.push_back(w0);
        kept.weight.push_back(w1);
    }
    for (size_t k = 0; k < kept.node.size(); ++k)
        if (kept.node[k] == std::make_pair(0, 0)) {
            kept.weight[2 * k] += lostWest;
            kept.weight[2 * k + 1] += lostNorth;
            return kept;
        }
    kept.node.emplace_back(0, 0);
    kept.weight.push_back(lostWest);
    kept.weight.push_back(lostNorth);
    return kept;
}

// The samples one tile answers, with what they need.
struct TileSamples {
    Tgrid* grid = nullptr;
    size_t i0 = 0;
    size_t i1 = 0;
    size_t j0 = 0;
    size_t j1 = 0;
    std::vector<AxisPlace> cols;
    std::vector<AxisPlace> rows;
    std::vector<Phase> xPhases;
    std::vector<Phase> yPhases;
    NodeWindow window;
    bool zeroCells = true;
    // The earlier tiles whose samples meet this one's: a sample both hold is theirs.
    std::vector<size_t> before;
    // By (x phase · y phases + y phase) · 2 + cell parity.
    std::vector<Stencil> stencils;
    // The columns in runs of one x phase and consecutive anchors (a sample a node, say): where
    // the stencils of both parities of a phase are the same (as on nodes), a run of a row is one
    // stencil over consecutive nodes.
    struct Run {
        size_t k0 = 0;
        size_t k1 = 0;
        uint32_t phase = 0;
    };
    std::vector<Run> runs;
    // Where the window holds zero cells: bit i % 64 of word i / 64 of window row j's words
    // (zeroWords() a row) is set where cell i of the row (window column i to i + 1) is one.
    std::vector<uint64_t> zeroBits;
    // Whether each window row's cells were marked (a row of cells with a corner row holding no
    // node of exactly 0 has no zero cell, and is not).
    std::vector<uint8_t> zeroRow;
    [[nodiscard]] size_t zeroWords() const { return static_cast<size_t>(window.w) / 64 + 1; }
    // Whether cells from..to (columns) of row r hold a zero cell.
    [[nodiscard]] bool zeroAmong(int32_t r, int32_t from, int32_t to) const {
        if (zeroRow[static_cast<size_t>(r - window.r0)] == 0)
            return false;
        const uint64_t* bits = zeroBits.data() + static_cast<size_t>(r - window.r0) * zeroWords();
        const auto a = static_cast<size_t>(from - window.c0);
        const auto b = static_cast<size_t>(to - window.c0);
        for (size_t k = a / 64; k <= b / 64; ++k) {
            uint64_t mask = ~uint64_t{0};
            if (k == a / 64)
                mask &= ~uint64_t{0} << (a % 64);
            if (k == b / 64 && b % 64 != 63)
                mask &= (uint64_t{1} << (b % 64 + 1)) - 1;
            if ((bits[k] & mask) != 0)
                return true;
        }
        return false;
    }
    // By x phase · y phases + y phase.
    std::vector<uint8_t> oneStencil;

    // Rows of the grid's own nodes with no missing node and none of exactly 0 read in place:
    // for each window row, whether its own nodes are such (clean), whether every row a sample
    // anchored on it reads is (direct), and whether it was copied whole (full; else only its
    // own columns skipFrom to before skipTo, which only samples read in place use, were left).
    std::vector<uint8_t> clean;
    std::vector<uint8_t> direct;
    std::vector<uint8_t> full;
    int32_t skipFrom = 0;
    int32_t skipTo = 0;
    // The anchors (columns of the grid) whose samples read the grid in place on a direct row.
    int32_t directFrom = 0;
    int32_t directTo = 0;

    // Whether window row j's own nodes hold no missing node and none of exactly 0.
    [[nodiscard]] bool cleanRow(int32_t j) const {
        int32_t C = 0;
        int32_t R = 0;
        grid->nodesOwned(C, R);
        const int32_t r = window.r0 + j;
        if (r < 0 || r >= R)
            return false;
        const int32_t from = std::max(0, window.c0);
        const int32_t to = std::min(C, window.c0 + window.w);
        const double* in = &grid->gmem[static_cast<size_t>(r) * grid->fcols];
        const double null = grid->nullvalue;
        int32_t i = from;
#if defined(__SSE2__)
        // Pieces of 64 nodes, two at a time without a branch, the row left at the first piece
        // holding such a node.
        const __m128d zero = _mm_setzero_pd();
        const __m128d none = _mm_set1_pd(null);
        for (; i + 64 <= to; i += 64) {
            __m128d some = zero;
            for (int32_t q = i; q < i + 64; q += 2) {
                const __m128d v = _mm_loadu_pd(in + q);
                some = _mm_or_pd(some, _mm_or_pd(_mm_cmpeq_pd(v, zero), _mm_cmpeq_pd(v, none)));
            }
            if (_mm_movemask_pd(some) != 0)
                return false;
        }
#endif
        for (; i < to; ++i)
            if (in[i] == null || in[i] == 0)
                return false;
        return true;
    }
    // The columns of window row j not copied (none for a row copied whole).
    [[nodiscard]] std::pair<int32_t, int32_t> skipped(int32_t j) const {
        if (full[static_cast<size_t>(j)] != 0)
            return {0, 0};
        return {skipFrom, skipTo};
    }
    // Whether the cell at (c, r) has four corners of exactly 0 (the marks of countZeroRow).
    [[nodiscard]] bool zeroCellAt(int32_t c, int32_t r) const {
        const auto j = static_cast<size_t>(r - window.r0);
        if (zeroRow[j] == 0)
            return false;
        const auto i = static_cast<size_t>(c - window.c0);
        return ((zeroBits[j * zeroWords() + i / 64] >> (i % 64)) & 1) != 0;
    }

    // Whether each window row holds a node of exactly 0.
    std::vector<uint8_t> zeroNode;
    // Counts the zero cells of window row j where it and the row north of it hold a node of
    // exactly 0 (both copied), j from `from` on.
    void countZeroCells(int32_t j, int32_t from) {
        if (j < from || j + 1 >= window.h)
            return;
        const auto at = static_cast<size_t>(j);
        if (zeroNode[at] != 0 && zeroNode[at + 1] != 0 && countZeroRow(j))
            zeroRow[at] = 1;
    }
    // Whether window row j holds a node of exactly 0 (its columns not copied are clean ones).
    [[nodiscard]] bool zeroNodeIn(int32_t j) const {
        const double* z = window.z.data() + static_cast<size_t>(j) * static_cast<size_t>(window.w);
        const auto [skipA, skipB] = skipped(j);
        const auto any = [z](size_t a, size_t b) {
            // Four running flags, which the compiler keeps in lanes.
            int32_t some[4] = {0, 0, 0, 0};
            size_t i = a;
            for (; i + 4 <= b; i += 4)
                for (size_t q = 0; q < 4; ++q)
                    some[q] |= static_cast<int32_t>(z[i + q] == 0);
            for (; i < b; ++i)
                some[0] |= static_cast<int32_t>(z[i] == 0);
            return (some[0] | some[1] | some[2] | some[3]) != 0;
        };
        const auto n = static_cast<size_t>(window.w);
        const auto a = static_cast<size_t>(std::clamp(skipA, 0, window.w));
        const auto b = static_cast<size_t>(std::clamp(skipB, skipA, window.w));
        return any(0, a) || any(b, n);
    }
    // Row j of zeroBits: false when the row holds no zero cell. A cell whose four corners are
    // exactly 0 (in the sea, say) is one the curved surface answers 0 in.
    bool countZeroRow(int32_t j) {
        const auto w = static_cast<size_t>(window.w);
        const size_t words = zeroWords();
        uint64_t* out = zeroBits.data() + static_cast<size_t>(j) * words;
        std::fill(out, out + words, 0);
        if (j + 1 >= window.h)
            return false;
        const double* south = window.z.data() + static_cast<size_t>(j) * w;
        const double* north = south + w;
        // First the columns whose two nodes are 0, without a branch on the nodes (over land the
        // margins' zero cells would make it a guess), then the cells between two such columns.
        // Columns not copied in either row hold no 0 (their rows are clean) and are not read.
        const auto mark = [&](size_t from, size_t to) {
            size_t i = from;
#if defined(__SSE2__)
            const __m128d zero = _mm_setzero_pd();
            for (; i + 2 <= to; i += 2) {
                const __m128d both = _mm_and_pd(_mm_cmpeq_pd(_mm_loadu_pd(south + i), zero),
                                                _mm_cmpeq_pd(_mm_loadu_pd(north + i), zero));
                // Two bits from an even column never straddle two words.
                out[i / 64] |= static_cast<uint64_t>(_mm_movemask_pd(both)) << (i % 64);
            }
#endif
            for (; i < to; ++i)
                out[i / 64] |= static_cast<uint64_t>((south[i] == 0) & (north[i] == 0)) << (i % 64);
        };
        auto [a, b] = skipped(j);
        if (a >= b)
            std::tie(a, b) = skipped(j + 1);
        a = std::clamp(a, 0, window.w);
        b = std::clamp(b, a, window.w);
        mark(0, static_cast<size_t>(a));
        mark(static_cast<size_t>(b), w);
        uint64_t any = 0;
        for (size_t k = 0; k < words; ++k) {
            const uint64_t east = (out[k] >> 1) | (k + 1 < words ? out[k + 1] << 63 : 0);
            out[k] &= east;
            any |= out[k];
        }
        return any != 0;
    }
};

// The two differences of a stencil over the nodes from `at`: the sums of each node times its two
// weights, the pair at once, in two running pairs so that each addition need not wait for the
// one before.
void weighted(const Stencil& st, const int64_t* off, const double* at, double& west,
              double& north) {
    const size_t n = st.offset.size();
    const double* w = st.weight.data();
#if defined(__SSE2__)
    __m128d s0 = _mm_setzero_pd();
    __m128d s1 = _mm_setzero_pd();
    size_t k = 0;
    for (; k + 2 <= n; k += 2) {
        s0 = _mm_add_pd(s0, _mm_mul_pd(_mm_loadu_pd(w + 2 * k), _mm_set1_pd(at[off[k]])));
        s1 = _mm_add_pd(s1, _mm_mul_pd(_mm_loadu_pd(w + 2 * k + 2), _mm_set1_pd(at[off[k + 1]])));
    }
    if (k < n)
        s0 = _mm_add_pd(s0, _mm_mul_pd(_mm_loadu_pd(w + 2 * k), _mm_set1_pd(at[off[k]])));
    double sum[2];
    _mm_storeu_pd(sum, _mm_add_pd(s0, s1));
    west = sum[0];
    north = sum[1];
#else
    double s[4] = {0, 0, 0, 0};
    size_t k = 0;
    for (; k + 2 <= n; k += 2) {
        s[0] += w[2 * k] * at[off[k]];
        s[1] += w[2 * k + 1] * at[off[k]];
        s[2] += w[2 * k + 2] * at[off[k + 1]];
        s[3] += w[2 * k + 3] * at[off[k + 1]];
    }
    if (k < n) {
        s[0] += w[2 * k] * at[off[k]];
        s[1] += w[2 * k + 1] * at[off[k]];
    }
    west = s[0] + s[2];
    north = s[1] + s[3];
#endif
}

// weighted() at n consecutive anchors from `at`, eight at a time: each node's value for eight
// samples is read in one run.
void weightedRun(const Stencil& st, const int64_t* off, const double* at, size_t n, double* west,
                 double* north) {
    size_t a = 0;
#if defined(__SSE2__)
    const size_t taps = st.offset.size();
    const double* w = st.twice.data();
    for (; a + 8 <= n; a += 8) {
        __m128d sw[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
        __m128d sn[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
        for (size_t k = 0; k < taps; ++k) {
            const double* p = at + off[k] + a;
            const __m128d ww = _mm_loadu_pd(w + 4 * k);
            const __m128d wn = _mm_loadu_pd(w + 4 * k + 2);
            for (int q = 0; q < 4; ++q) {
                const __m128d v = _mm_loadu_pd(p + 2 * q);
                sw[q] = _mm_add_pd(sw[q], _mm_mul_pd(ww, v));
                sn[q] = _mm_add_pd(sn[q], _mm_mul_pd(wn, v));
            }
        }
        for (int q = 0; q < 4; ++q) {
            _mm_storeu_pd(west + a + 2 * q, sw[q]);
            _mm_storeu_pd(north + a + 2 * q, sn[q]);
        }
    }
#endif
    for (; a < n; ++a)
        weighted(st, off, at + a, west[a], north[a]);
}

// Whether this processor has 256-bit lanes and fused multiply-add, for the wide forms below.
bool wideSums() {
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return has && TterSet::wideArithmetic;
#else
    return false;
#endif
}

#if defined(__x86_64__)

// weightedRun on a processor with 256-bit lanes and fused multiply-add: sixteen samples at a
// time, each product added in the same step (so the last bit may differ from weightedRun's).
[[gnu::target("avx2,fma")]] void weightedRunWide(const Stencil& st, const int64_t* off,
                                                 const double* at, size_t n, double* west,
                                                 double* north) {
    const size_t taps = st.offset.size();
    const double* w = st.weight.data();
    size_t a = 0;
    for (; a + 16 <= n; a += 16) {
        __m256d sw[4] = {_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(),
                         _mm256_setzero_pd()};
        __m256d sn[4] = {_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd(),
                         _mm256_setzero_pd()};
        for (size_t k = 0; k < taps; ++k) {
            const double* p = at + off[k] + a;
            const __m256d ww = _mm256_broadcast_sd(w + 2 * k);
            const __m256d wn = _mm256_broadcast_sd(w + 2 * k + 1);
            for (int q = 0; q < 4; ++q) {
                const __m256d v = _mm256_loadu_pd(p + 4 * q);
                sw[q] = _mm256_fmadd_pd(ww, v, sw[q]);
                sn[q] = _mm256_fmadd_pd(wn, v, sn[q]);
            }
        }
        for (int q = 0; q < 4; ++q) {
            _mm256_storeu_pd(west + a + 4 * q, sw[q]);
            _mm256_storeu_pd(north + a + 4 * q, sn[q]);
        }
    }
    for (; a + 4 <= n; a += 4) {
        __m256d sw = _mm256_setzero_pd();
        __m256d sn = _mm256_setzero_pd();
        for (size_t k = 0; k < taps; ++k) {
            const __m256d v = _mm256_loadu_pd(at + off[k] + a);
            sw = _mm256_fmadd_pd(_mm256_broadcast_sd(w + 2 * k), v, sw);
            sn = _mm256_fmadd_pd(_mm256_broadcast_sd(w + 2 * k + 1), v, sn);
        }
        _mm256_storeu_pd(west + a, sw);
        _mm256_storeu_pd(north + a, sn);
    }
    for (; a < n; ++a)
        weighted(st, off, at + a, west[a], north[a]);
}

// weightedRunWide on a processor with 512-bit lanes: thirty-two samples at a time, each lane's
// arithmetic that of weightedRunWide, the rest left to it.
[[gnu::target("avx512f")]] void weightedRunWidest(const Stencil& st, const int64_t* off,
                                                  const double* at, size_t n, double* west,
                                                  double* north) {
    const size_t taps = st.offset.size();
    const double* w = st.weight.data();
    size_t a = 0;
    for (; a + 32 <= n; a += 32) {
        __m512d sw[4] = {_mm512_setzero_pd(), _mm512_setzero_pd(), _mm512_setzero_pd(),
                         _mm512_setzero_pd()};
        __m512d sn[4] = {_mm512_setzero_pd(), _mm512_setzero_pd(), _mm512_setzero_pd(),
                         _mm512_setzero_pd()};
        for (size_t k = 0; k < taps; ++k) {
            const double* p = at + off[k] + a;
            const __m512d ww = _mm512_set1_pd(w[2 * k]);
            const __m512d wn = _mm512_set1_pd(w[2 * k + 1]);
            for (int q = 0; q < 4; ++q) {
                const __m512d v = _mm512_loadu_pd(p + 8 * q);
                sw[q] = _mm512_fmadd_pd(ww, v, sw[q]);
                sn[q] = _mm512_fmadd_pd(wn, v, sn[q]);
            }
        }
        for (int q = 0; q < 4; ++q) {
            _mm512_storeu_pd(west + a + 8 * q, sw[q]);
            _mm512_storeu_pd(north + a + 8 * q, sn[q]);
        }
    }
    if (a < n)
        weightedRunWide(st, off, at + a, n - a, west + a, north + a);
}

// Whether this processor has 512-bit lanes too.
bool widestSums() {
    static const bool has = __builtin_cpu_supports("avx512f");
    return has;
}

// slopeShades four at a time.
[[gnu::target("avx2,fma")]] void slopeShadesWide(const double* west, const double* north, size_t n,
                                                 double cell, double* out) {
    const __m256d vcell = _mm256_set1_pd(cell);
    const __m256d overC = _mm256_set1_pd(1 / (d * cell * cell));
    const __m256d tan15 = _mm256_set1_pd(0.2679491924311227);
    const __m256d root3 = _mm256_set1_pd(1.7320508075688772);
    const __m256d one = _mm256_set1_pd(1.0);
    size_t k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d a = _mm256_mul_pd(vcell, _mm256_loadu_pd(west + k));
        const __m256d b = _mm256_mul_pd(vcell, _mm256_loadu_pd(north + k));
        const __m256d t = _mm256_mul_pd(
            _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(a, a), _mm256_mul_pd(b, b))), overC);
        const __m256d upper = _mm256_cmp_pd(t, tan15, _CMP_GT_OQ);
        const __m256d u = _mm256_blendv_pd(
            t, _mm256_div_pd(_mm256_sub_pd(_mm256_mul_pd(t, root3), one), _mm256_add_pd(t, root3)),
            upper);
        const __m256d base = _mm256_and_pd(upper, _mm256_set1_pd(kThirty));
        const __m256d u2 = _mm256_mul_pd(u, u);
        __m256d series = _mm256_mul_pd(u2, _mm256_set1_pd(1.0 / 13));
        series = _mm256_mul_pd(u2, _mm256_add_pd(_mm256_set1_pd(-1.0 / 11), series));
        series = _mm256_mul_pd(u2, _mm256_add_pd(_mm256_set1_pd(1.0 / 9), series));
        series = _mm256_mul_pd(u2, _mm256_add_pd(_mm256_set1_pd(-1.0 / 7), series));
        series = _mm256_mul_pd(u2, _mm256_add_pd(_mm256_set1_pd(1.0 / 5), series));
        series = _mm256_mul_pd(u2, _mm256_add_pd(_mm256_set1_pd(-1.0 / 3), series));
        series = _mm256_add_pd(one, series);
        const __m256d slope = _mm256_add_pd(base, _mm256_mul_pd(u, series));
        const __m256d deg = _mm256_andnot_pd(_mm256_cmp_pd(slope, _mm256_set1_pd(1e-6), _CMP_LT_OQ),
                                             _mm256_mul_pd(slope, _mm256_set1_pd(kDegrees)));
        _mm256_storeu_pd(out + k,
                         _mm256_blendv_pd(_mm256_set1_pd(30), deg,
                                          _mm256_cmp_pd(t, _mm256_set1_pd(kTan30), _CMP_LT_OQ)));
    }
    slopeShades(west + k, north + k, n - k, cell, out + k);
}

#else

void weightedRunWide(const Stencil& st, const int64_t* off, const double* at, size_t n,
                     double* west, double* north) {
    weightedRun(st, off, at, n, west, north);
}

void weightedRunWidest(const Stencil& st, const int64_t* off, const double* at, size_t n,
                       double* west, double* north) {
    weightedRun(st, off, at, n, west, north);
}

bool widestSums() {
    return false;
}

void slopeShadesWide(const double* west, const double* north, size_t n, double cell, double* out) {
    slopeShades(west, north, n, cell, out);
}

#endif

#if defined(__x86_64__)

// slopeShadesWide eight at a time, each lane's arithmetic the same.
[[gnu::target("avx512f")]] void slopeShadesWidest(const double* west, const double* north, size_t n,
                                                  double cell, double* out) {
    const __m512d vcell = _mm512_set1_pd(cell);
    const __m512d overC = _mm512_set1_pd(1 / (d * cell * cell));
    const __m512d root3 = _mm512_set1_pd(1.7320508075688772);
    const __m512d one = _mm512_set1_pd(1.0);
    size_t k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m512d a = _mm512_mul_pd(vcell, _mm512_loadu_pd(west + k));
        const __m512d b = _mm512_mul_pd(vcell, _mm512_loadu_pd(north + k));
        const __m512d t = _mm512_mul_pd(
            _mm512_maskz_sqrt_pd(static_cast<__mmask8>(0xFF),
                                 _mm512_add_pd(_mm512_mul_pd(a, a), _mm512_mul_pd(b, b))),
            overC);
        const __mmask8 upper =
            _mm512_cmp_pd_mask(t, _mm512_set1_pd(0.2679491924311227), _CMP_GT_OQ);
        const __m512d u = _mm512_mask_blend_pd(
            upper, t,
            _mm512_div_pd(_mm512_sub_pd(_mm512_mul_pd(t, root3), one), _mm512_add_pd(t, root3)));
        const __m512d base = _mm512_maskz_mov_pd(upper, _mm512_set1_pd(kThirty));
        const __m512d u2 = _mm512_mul_pd(u, u);
        __m512d series = _mm512_mul_pd(u2, _mm512_set1_pd(1.0 / 13));
        series = _mm512_mul_pd(u2, _mm512_add_pd(_mm512_set1_pd(-1.0 / 11), series));
        series = _mm512_mul_pd(u2, _mm512_add_pd(_mm512_set1_pd(1.0 / 9), series));
        series = _mm512_mul_pd(u2, _mm512_add_pd(_mm512_set1_pd(-1.0 / 7), series));
        series = _mm512_mul_pd(u2, _mm512_add_pd(_mm512_set1_pd(1.0 / 5), series));
        series = _mm512_mul_pd(u2, _mm512_add_pd(_mm512_set1_pd(-1.0 / 3), series));
        series = _mm512_add_pd(one, series);
        const __m512d slope = _mm512_add_pd(base, _mm512_mul_pd(u, series));
        const __mmask8 tiny = _mm512_cmp_pd_mask(slope, _mm512_set1_pd(1e-6), _CMP_LT_OQ);
        const __m512d deg = _mm512_maskz_mov_pd(static_cast<__mmask8>(~tiny),
                                                _mm512_mul_pd(slope, _mm512_set1_pd(kDegrees)));
        const __mmask8 gentle = _mm512_cmp_pd_mask(t, _mm512_set1_pd(kTan30), _CMP_LT_OQ);
        _mm512_storeu_pd(out + k, _mm512_mask_blend_pd(gentle, _mm512_set1_pd(30), deg));
    }
    slopeShadesWide(west + k, north + k, n - k, cell, out + k);
}

#else

void slopeShadesWidest(const double* west, const double* north, size_t n, double cell,
                       double* out) {
    slopeShadesWide(west, north, n, cell, out);
}

#endif

} // namespace

// What one shading pass leaves to the next: the memory of its node windows, and the stencils of
// the phases met so far (a view moved by whole samples meets the same ones).
struct TterSet::ShadeCache {
    std::vector<std::vector<double>> windows;
    std::vector<std::vector<uint64_t>> zeroTables;
    std::map<std::tuple<int64_t, bool, int64_t, bool, int32_t, bool>, Stencil> stencils;

    const Stencil& stencil(const Phase& x, const Phase& y, int32_t parity, bool smooth) {
        const auto key = std::make_tuple(std::llround(x.fraction * 1e9), x.crosses,
                                         std::llround(y.fraction * 1e9), y.crosses, parity, smooth);
        auto it = stencils.find(key);
        if (it == stencils.end()) {
            // A long-lived view meets few phases; a bound keeps odd ones from piling up.
            if (stencils.size() > 4096)
                stencils.clear();
            it = stencils.emplace(key, buildStencil(x.fraction, y.fraction, parity, smooth)).first;
        }
        return it->second;
    }
};

bool TterSet::shadeSamples(double x0, double y0, double s, size_t nx, size_t ny,
                           int32_t shadeOption, const ShadeCellRow& cellRow) {
    if (!shadeCache_)
        shadeCache_ = std::make_shared<ShadeCache>();
    ShadeCache& cache = *shadeCache_;
    if (terLite || imposedTer != nullptr || nx == 0 || ny < 2 || !(s > 0))
        return false;
    const double xLast = x0 + static_cast<double>(nx - 1) * s;
    const double yLast = y0 + static_cast<double>(ny - 1) * s;
    // The sample index range of a span: the samples from a to b, edges included.
    const auto span = [s](double v0, size_t n, double a, double b, size_t& k0, size_t& k1) {
        const double lo = std::ceil((a - v0) / s - 1e-9);
        const double hi = std::floor((b - v0) / s + 1e-9);
        k0 = static_cast<size_t>(std::clamp(lo, 0.0, static_cast<double>(n)));
        k1 = static_cast<size_t>(std::clamp(hi + 1, 0.0, static_cast<double>(n)));
    };
    // Each sample is answered by the first tile whose box holds it and whose grid reaches it,
    // as a lookup does.
    std::vector<TileSamples> parts;
    for (TterTile* t : fsub) {
        if (t->x2 < x0 || t->x1 > xLast || t->y2 < y0 || t->y1 > yLast)
            continue;
        Tgrid* g = loadTile(*t, ftype != 11);
        if (g == nullptr || g->fcols == 0 || g->frows == 0 || !(g->fstep > 0))
            continue;
        g->smoothen = smoothen;
        TileSamples p;
        p.grid = g;
        const double reachW = std::max(t->x1, g->fminx - g->fstep);
        const double reachS = std::max(t->y1, g->fminy - g->fstep);
        const double reachE = std::min(t->x2, g->fmaxx + g->fstep);
        const double reachN = std::min(t->y2, g->fmaxy + g->fstep);
        span(x0, nx, reachW, reachE, p.i0, p.i1);
        span(y0, ny, reachS, reachN, p.j0, p.j1);
        if (p.i0 >= p.i1 || p.j0 >= p.j1)
            continue;
        for (size_t q = 0; q < parts.size(); ++q)
            if (parts[q].i0 < p.i1 && p.i0 < parts[q].i1 && parts[q].j0 < p.j1 &&
                p.j0 < parts[q].j1)
                p.before.push_back(q);
        if (!placeAxis(x0 + static_cast<double>(p.i0) * s, s, p.i1 - p.i0, g->fminx, g->fstep, -d,
                       p.cols, p.xPhases) ||
            !placeAxis(y0 + static_cast<double>(p.j0) * s, s, p.j1 - p.j0, g->fminy, g->fstep, d,
                       p.rows, p.yPhases))
            return false;
        p.window.c0 = p.cols.front().anchor - kMargin;
        p.window.r0 = p.rows.front().anchor - kMargin;
        const int64_t w = static_cast<int64_t>(p.cols.back().anchor) - p.window.c0 + kMargin + 1;
        const int64_t h = static_cast<int64_t>(p.rows.back().anchor) - p.window.r0 + kMargin + 1;
        if (w <= 0 || h <= 0 || w * h > 64LL * 1024 * 1024)
            return false;
        p.window.w = static_cast<int32_t>(w);
        p.window.h = static_cast<int32_t>(h);
        // The windows of the last pass are used again: the memory is already the program's.
        if (parts.size() < cache.windows.size())
            p.window.z = std::move(cache.windows[parts.size()]);
        p.window.z.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
        parts.push_back(std::move(p));
    }
    const auto giveBack = [&] {
        cache.windows.resize(std::max(cache.windows.size(), parts.size()));
        cache.zeroTables.resize(std::max(cache.zeroTables.size(), parts.size()));
        for (size_t k = 0; k < parts.size(); ++k) {
            cache.windows[k] = std::move(parts[k].window.z);
            cache.zeroTables[k] = std::move(parts[k].zeroBits);
        }
    };
    // The nodes beyond the tiles' own are read through the tiles on this thread (the tiles load
    // their neighbours). Then, blocks of each window's rows shared among the cores, the rows of
    // the grid's own nodes with no missing node and none of exactly 0 are found: a sample whose
    // stencil reads only such rows, away from the grid's edges, reads the grid in place, and a
    // window row only such samples read is copied at its ends alone. Then, blocks again, the
    // window's own nodes are copied and, where the window holds cells of four zero corners (the
    // sea, or beyond the last tile), the count of them along each row is made. A row of cells
    // needs the nodes of the row north of it: those on a block's last row are counted once all
    // are copied.
    for (TileSamples& p : parts)
        p.window.fillBorder(*p.grid);
    constexpr int32_t kCopyRows = 64;
    struct CopyBlock {
        size_t part = 0;
        int32_t j0 = 0;
        int32_t j1 = 0;
    };
    std::vector<CopyBlock> blocks;
    for (size_t k = 0; k < parts.size(); ++k) {
        TileSamples& p = parts[k];
        if (k < cache.zeroTables.size())
            p.zeroBits = std::move(cache.zeroTables[k]);
        p.zeroBits.resize(p.zeroWords() * static_cast<size_t>(p.window.h));
        p.zeroRow.assign(static_cast<size_t>(p.window.h), 0);
        p.zeroNode.assign(static_cast<size_t>(p.window.h), 0);
        p.clean.assign(static_cast<size_t>(p.window.h), 0);
        for (int32_t j = 0; j < p.window.h; j += kCopyRows)
            blocks.push_back({k, j, std::min(p.window.h, j + kCopyRows)});
    }
    const size_t cores = terrain_detail::usableCores();
    terrain_detail::takeItems(blocks.size(), cores - 1, [&](size_t b) {
        const CopyBlock& block = blocks[b];
        TileSamples& p = parts[block.part];
        for (int32_t j = block.j0; j < block.j1; ++j)
            p.clean[static_cast<size_t>(j)] = p.cleanRow(j) ? 1 : 0;
    });
    for (TileSamples& p : parts) {
        const int32_t h = p.window.h;
        // clean rows from j on, running.
        std::vector<int32_t> cleanFrom(static_cast<size_t>(h) + 1, 0);
        for (int32_t j = h; j-- > 0;)
            cleanFrom[static_cast<size_t>(j)] = p.clean[static_cast<size_t>(j)] != 0
                                                    ? cleanFrom[static_cast<size_t>(j) + 1] + 1
                                                    : 0;
        const auto allClean = [&](int32_t a, int32_t b) {
            a = std::max(a, 0);
            b = std::min(b, h - 1);
            return a > b || cleanFrom[static_cast<size_t>(a)] >= b - a + 1;
        };
        p.direct.assign(static_cast<size_t>(h), 0);
        p.full.assign(static_cast<size_t>(h), 1);
        for (int32_t j = 0; j < h; ++j) {
            p.direct[static_cast<size_t>(j)] = allClean(j - kMargin, j + kMargin) ? 1 : 0;
            // Every anchor whose stencil reaches this row is on a direct row.
            p.full[static_cast<size_t>(j)] = allClean(j - 2 * kMargin, j + 2 * kMargin) ? 0 : 1;
        }
        int32_t C = 0;
        int32_t R = 0;
        p.grid->nodesOwned(C, R);
        p.directFrom = kMargin;
        p.directTo = C - kMargin;
        // The own columns of a window row beyond 2·kMargin + 1 from the grid's edges are read by
        // direct samples alone; both ends even, so that pairs of columns marked for zero cells
        // begin on an even column.
        const int32_t ownFrom = std::max(0, -p.window.c0);
        const int32_t ownTo = std::min(p.window.w, C - p.window.c0);
        p.skipFrom = (ownFrom + 2 * kMargin + 2) & ~1;
        p.skipTo = (ownTo - 2 * kMargin - 2) & ~1;
        if (p.skipFrom >= p.skipTo)
            std::fill(p.full.begin(), p.full.end(), 1);
    }
    terrain_detail::takeItems(blocks.size(), cores - 1, [&](size_t b) {
        const CopyBlock& block = blocks[b];
        TileSamples& p = parts[block.part];
        for (int32_t j = block.j0; j < block.j1; ++j) {
            const auto [skipA, skipB] = p.skipped(j);
            p.window.fillOwnRow(*p.grid, j, skipA, skipB);
            p.zeroNode[static_cast<size_t>(j)] = p.zeroNodeIn(j) ? 1 : 0;
            p.countZeroCells(j - 1, block.j0);
        }
    });
    for (TileSamples& p : parts) {
        for (int32_t j = kCopyRows; j < p.window.h; j += kCopyRows)
            p.countZeroCells(j - 1, 0);
        p.zeroCells = std::find(p.zeroRow.begin(), p.zeroRow.end(), 1) != p.zeroRow.end();
    }
    for (TileSamples& p : parts) {
        for (size_t k = 0; k < p.cols.size(); ++k) {
            if (p.runs.empty() || p.cols[k].phase != p.runs.back().phase ||
                p.cols[k].anchor != p.cols[k - 1].anchor + 1)
                p.runs.push_back({k, k, p.cols[k].phase});
            p.runs.back().k1 = k + 1;
        }
        p.stencils.resize(p.xPhases.size() * p.yPhases.size() * 2);
        for (size_t a = 0; a < p.xPhases.size(); ++a)
            for (size_t b = 0; b < p.yPhases.size(); ++b)
                for (int32_t parity = 0; parity < 2; ++parity) {
                    Stencil st = cache.stencil(p.xPhases[a], p.yPhases[b], parity, smoothen);
                    st.place(p.window.w, static_cast<int64_t>(p.grid->fcols));
                    if (!st.fits) {
                        giveBack();
                        return false;
                    }
                    p.stencils[(a * p.yPhases.size() + b) * 2 + static_cast<size_t>(parity)] =
                        std::move(st);
                }
        p.oneStencil.resize(p.stencils.size() / 2);
        for (size_t b = 0; b < p.oneStencil.size(); ++b)
            p.oneStencil[b] = p.stencils[2 * b].sameAs(p.stencils[2 * b + 1]) ? 1 : 0;
    }
    // A sample no tile answers has the shade of level ground.
    const double level = shadeValue(shadeOption, 0, 0);
    values.cols = nx;
    values.rows = ny;
    values.v.resize(nx * ny);
    const bool needBearing = shadeOption == ter_hybrid;
    const bool wide = wideSums();
    const bool widest = wide && widestSums();
    // The rows of cells go in bands of at least 16 to the cores as each comes free (so that a
    // core the machine gives less time to takes fewer, and one it starts late none), each band
    // worked from the south: a row of samples is worked out, then the row of cells below it is
    // handed on while both rows are fresh. A band's rows are its own; the row north of its last
    // cell is the next band's first, which that band works out once more for itself.
    const size_t cells = ny - 1;
    const size_t band = std::max<size_t>(16, cells / 32);
    const size_t bands = (cells + band - 1) / band;
    terrain_detail::takeItems(bands, cores - 1, [&](size_t bandAt) {
        // Samples whose probes meet a cell the surface answers 0 in are worked out by a
        // surface of this band's own, over the same window.
        WindowNodes nodes;
        std::unique_ptr<TgridGeom2> exact;
        // The tile the surface holds nodes of: another tile's cells have the same indexes.
        size_t exactFor = SIZE_MAX;
        // The columns of a row that earlier tiles answer.
        std::vector<std::pair<size_t, size_t>> taken;
        // A row's probe differences, then its shades.
        std::vector<double> wests(nx);
        std::vector<double> norths(nx);
        std::vector<double> shades(nx);
        std::vector<double> nextFirst;
        // Row j of the samples into `out`.
        // The columns of a row that tiles answer, in order.
        std::vector<std::pair<size_t, size_t>> spans;
        const auto sampleRow = [&](size_t j, double* out) {
            // Level where no tile answers.
            spans.clear();
            for (const TileSamples& p : parts)
                if (p.j0 <= j && j < p.j1)
                    spans.emplace_back(p.i0, p.i1);
            std::sort(spans.begin(), spans.end());
            size_t filled = 0;
            for (const auto& [from, to] : spans) {
                if (from > filled)
                    std::fill(out + filled, out + from, level);
                filled = std::max(filled, to);
            }
            std::fill(out + filled, out + nx, level);
            for (size_t o = 0; o < parts.size(); ++o) {
                const TileSamples& p = parts[o];
                if (j < p.j0 || j >= p.j1)
                    continue;
                const NodeWindow& win = p.window;
                const double cell = p.grid->fstep;
                taken.clear();
                for (const size_t q : p.before)
                    if (parts[q].j0 <= j && j < parts[q].j1)
                        taken.emplace_back(parts[q].i0, parts[q].i1);
                const AxisPlace cy = p.rows[j - p.j0];
                const bool crossesNorth = p.yPhases[cy.phase].crosses;
                const double* rowNodes = win.z.data() + static_cast<size_t>(cy.anchor - win.r0) *
                                                            static_cast<size_t>(win.w);
                // On a direct row the samples away from the grid's edges read the grid in place.
                const bool directRow = p.direct[static_cast<size_t>(cy.anchor - win.r0)] != 0;
                const double* gridRow =
                    directRow ? p.grid->gmem.data() + static_cast<size_t>(cy.anchor) * p.grid->fcols
                              : nullptr;
                const auto inPlace = [&](int32_t anchor) {
                    return directRow && anchor >= p.directFrom && anchor < p.directTo;
                };
                // The nodes from a sample's anchor, and the stencil's offsets into them.
                const auto nodesAt = [&](const Stencil& st, int32_t anchor) {
                    if (inPlace(anchor))
                        return std::make_pair(gridRow + anchor, st.gridOffset.data());
                    return std::make_pair(rowNodes + static_cast<size_t>(anchor - win.c0),
                                          st.offset.data());
                };
                const auto oneSample = [&](size_t i) {
                    const AxisPlace cx = p.cols[i - p.i0];
                    double west = 0;
                    double north = 0;
                    // Whether the cells of the sample and of its west and north probes are zero
                    // cells.
                    bool zeroAt[3] = {false, false, false};
                    if (p.zeroCells) {
                        zeroAt[0] = p.zeroCellAt(cx.anchor, cy.anchor);
                        zeroAt[1] = p.xPhases[cx.phase].crosses
                                        ? p.zeroCellAt(cx.anchor - 1, cy.anchor)
                                        : zeroAt[0];
                        zeroAt[2] =
                            crossesNorth ? p.zeroCellAt(cx.anchor, cy.anchor + 1) : zeroAt[0];
                    }
                    const bool zero = zeroAt[0] || zeroAt[1] || zeroAt[2];
                    if (zeroAt[0] && zeroAt[1] && zeroAt[2]) {
                        // The surface answers 0 at all three heights.
                    } else if (!zero) {
                        const Stencil& st =
                            p.stencils[(cx.phase * p.yPhases.size() + cy.phase) * 2 +
                                       static_cast<size_t>((cx.anchor + cy.anchor) & 1)];
                        const auto [at, off] = nodesAt(st, cx.anchor);
                        weighted(st, off, at, west, north);
                    } else {
                        if (!exact || exactFor != o) {
                            exact = std::make_unique<TgridGeom2>(
                                plat::TNotifyEvent(&nodes, &WindowNodes::fetch), 1.0);
                            exactFor = o;
                        }
                        nodes.window = &win;
                        exact->smoothen = smoothen;
                        const double X = cx.anchor + p.xPhases[cx.phase].fraction;
                        const double Y = cy.anchor + p.yPhases[cy.phase].fraction;
                        const double zb = exact->getCurvedZ(X, Y);
                        west = zb - exact->getCurvedZ(X - d, Y);
                        north = zb - exact->getCurvedZ(X, Y + d);
                    }
                    wests[i] = west;
                    norths[i] = north;
                };
                for (const TileSamples::Run& run : p.runs) {
                    const size_t sb = run.phase * p.yPhases.size() + cy.phase;
                    const bool crossesWest = p.xPhases[run.phase].crosses;
                    // Eight or more samples of a run of one stencil are worked at once, in pieces
                    // of up to 64, but for those whose probes meet a zero cell.
                    for (size_t k0 = run.k0; k0 < run.k1; k0 += 64) {
                        const size_t k1 = std::min(run.k1, k0 + 64);
                        const int32_t a0 = p.cols[k0].anchor;
                        const int32_t a1 = p.cols[k1 - 1].anchor;
                        const bool zero =
                            p.zeroCells && (p.zeroAmong(cy.anchor, crossesWest ? a0 - 1 : a0, a1) ||
                                            (crossesNorth && p.zeroAmong(cy.anchor + 1, a0, a1)));
                        if (p.oneStencil[sb] == 0 || k1 - k0 < 8) {
                            for (size_t k = k0; k < k1; ++k)
                                oneSample(p.i0 + k);
                            continue;
                        }
                        const Stencil& st = p.stencils[2 * sb];
                        const auto together = [&](size_t from, size_t to) {
                            // In parts read in place and read from the window (the anchors of
                            // a run are consecutive).
                            while (from < to) {
                                const int32_t a = p.cols[from].anchor;
                                int64_t until = static_cast<int64_t>(to - from);
                                if (inPlace(a))
                                    until = std::min<int64_t>(until, p.directTo - a);
                                else if (directRow && a < p.directFrom)
                                    until = std::min<int64_t>(until, p.directFrom - a);
                                const size_t end = from + static_cast<size_t>(until);
                                const auto [at, off] = nodesAt(st, p.cols[from].anchor);
                                double* west = wests.data() + p.i0 + from;
                                double* north = norths.data() + p.i0 + from;
                                if (widest)
                                    weightedRunWidest(st, off, at, end - from, west, north);
                                else if (wide)
                                    weightedRunWide(st, off, at, end - from, west, north);
                                else
                                    weightedRun(st, off, at, end - from, west, north);
                                from = end;
                            }
                        };
                        if (!zero) {
                            together(k0, k1);
                            continue;
                        }
                        // The samples whose probes meet a zero cell one by one, those between
                        // them together.
                        const auto meetsZero = [&](size_t k) {
                            const int32_t a = p.cols[k].anchor;
                            return p.zeroCellAt(a, cy.anchor) ||
                                   (crossesWest && p.zeroCellAt(a - 1, cy.anchor)) ||
                                   (crossesNorth && p.zeroCellAt(a, cy.anchor + 1));
                        };
                        for (size_t k = k0; k < k1;) {
                            if (meetsZero(k)) {
                                oneSample(p.i0 + k);
                                ++k;
                                continue;
                            }
                            size_t end = k + 1;
                            while (end < k1 && !meetsZero(end))
                                ++end;
                            together(k, end);
                            k = end;
                        }
                    }
                }
                const size_t n = p.i1 - p.i0;
                // Straight into the row where no earlier tile answers any of its samples.
                double* shade = taken.empty() ? out : shades.data();
                if (needBearing) {
                    for (size_t i = p.i0; i < p.i1; ++i) {
                        // The plane through the probes, as slopeShade has it.
                        const double a = -cell * wests[i];
                        const double b = cell * norths[i];
                        shade[i] =
                            shadeValue(shadeOption, TplaneMin::slopeOf(a, b, d * cell * cell),
                                       TplaneMin::bearingOf(a, b));
                    }
                } else if (widest) {
                    slopeShadesWidest(wests.data() + p.i0, norths.data() + p.i0, n, cell,
                                      shade + p.i0);
                } else if (wide) {
                    slopeShadesWide(wests.data() + p.i0, norths.data() + p.i0, n, cell,
                                    shade + p.i0);
                } else {
                    slopeShades(wests.data() + p.i0, norths.data() + p.i0, n, cell, shade + p.i0);
                }
                if (taken.empty())
                    continue;
                for (size_t i = p.i0; i < p.i1; ++i) {
                    bool theirs = false;
                    for (const auto& [from, to] : taken)
                        theirs = theirs || (from <= i && i < to);
                    if (!theirs)
                        out[i] = shades[i];
                }
            }
        };
        const size_t first = bandAt * band;
        const size_t last = std::min(cells, first + band);
        sampleRow(first, values.row(first));
        for (size_t j = first; j < last; ++j) {
            double* north = values.row(j + 1);
            if (j + 1 == last && last < cells) {
                nextFirst.resize(nx);
                north = nextFirst.data();
            }
            sampleRow(j + 1, north);
            cellRow(j, values.row(j), north);
        }
    });
    giveBack();
    return true;
}

} // namespace qv
