#include "bitmap/TrgnMake.h"

#include "bitmap/TbitmapMono.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Region.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace qv {

using plat::gfx::Bitmap;
using plat::gfx::PixelFormat;
using plat::gfx::Region;

namespace {

constexpr int32_t kLimitStep = 500;
constexpr std::size_t kInitialLimit = 2000;

// Bytes per row of a 1-bit bitmap: ceil(width / 8) raised to a multiple of 4.
int32_t monoStride(int32_t width) {
    return ((width + 31) / 32) * 4;
}

} // namespace

TrgnMake::TrgnMake()
    : yxx(kInitialLimit), bm(std::make_unique<TcanvasBitmap>(PixelFormat::Mono1)),
      mBm(std::make_unique<TbitmapMono>()) {
    rd.reserve(kInitialLimit);
}

TrgnMake::~TrgnMake() = default;

void TrgnMake::refreshBm(int32_t width, int32_t height) {
    if (bm->width() == width && bm->height() == height)
        return;
    bm = std::make_unique<TcanvasBitmap>(width, height, PixelFormat::Mono1);
}

// ---------------------------------------------------------------------------------------------
// Polygons to region

Region* TrgnMake::PolyRgn(int32_t width, int32_t height, const Tpoints& points,
                          const TiList& rings) {
    return PolyRgn(0, 0, width - 1, height - 1, points, rings, nullptr, 0, 0);
}

Region* TrgnMake::PolyRgn(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy,
                          const Tpoints& points, const TiList& rings) {
    return PolyRgn(minx, miny, maxx, maxy, points, rings, nullptr, 0, 0);
}

Region* TrgnMake::PolyRgn(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy,
                          const Tpoints& points, const TiList& rings, const Region* clip,
                          int clipMode, int32_t lineWidth) {
    bm->grow(maxx + 1, maxy + 1);
    fbox = TRect{minx, miny, maxx, maxy};
    plat::gfx::Canvas& cv = bm->canvas();
    plat::gfx::DC& dc = bm->dc();
    cv.brush().setColor(0);
    cv.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    cv.fillRect(TRect{minx, miny, maxx + 1, maxy + 1});
    if (clip)
        dc.extSelectClipRgn(clip, clipMode);
    if (lineWidth < 1) {
        cv.pen().setStyle(plat::gfx::TPenStyle::psClear);
        cv.brush().setColor(0xFFFFFF);
        cv.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        TosDraw::polygon(cv, points, rings);
    } else {
        cv.pen().setStyle(plat::gfx::TPenStyle::psSolid);
        cv.pen().setColor(0xFFFFFF);
        cv.pen().setWidth(lineWidth);
        cv.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
        if (!rings.empty())
            dc.polyPolyline(points, rings);
        else
            cv.polyline(points);
    }
    if (clip)
        dc.selectClipRgn(nullptr);
    return MonoToRgn(minx, miny, maxx, maxy, bm->bitmap());
}

// ---------------------------------------------------------------------------------------------
// Bitmap to region

Region* TrgnMake::MonoToRgn(TbitmapMono& mono) {
    return doMonoToRgn(0, 0, mono.width() - 1, mono.height() - 1, nullptr, &mono);
}

Region* TrgnMake::MonoToRgn(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy,
                            TbitmapMono& mono) {
    return doMonoToRgn(minx, miny, maxx, maxy, nullptr, &mono);
}

Region* TrgnMake::MonoToRgn(const Bitmap& bitmap) {
    return doMonoToRgn(0, 0, bitmap.width() - 1, bitmap.height() - 1, &bitmap, nullptr);
}

Region* TrgnMake::MonoToRgn(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy,
                            const Bitmap& bitmap) {
    return doMonoToRgn(minx, miny, maxx, maxy, &bitmap, nullptr);
}

void TrgnMake::add(int32_t x1, int32_t x2, int32_t y) {
    if (cnt >= limit) {
        limit += kLimitStep;
        yxx.resize(static_cast<std::size_t>(limit));
        rd.reserve(static_cast<std::size_t>(limit));
    }
    yxx[static_cast<std::size_t>(cnt)] = yxxRec{x1, x2, y};
    ++cnt;
}

Region* TrgnMake::doMonoToRgn(int32_t minx, int32_t miny, int32_t maxx, int32_t maxy,
                              const Bitmap* bitmap, TbitmapMono* mono) {
    setproc("doMonotoRgn");
    r.reset();
    cnt = 0;
    if ((bitmap == nullptr) == (mono == nullptr)) {
        seterr("no bitmap");
        setproc("");
        return nullptr;
    }
    int32_t width = 0;
    int32_t height = 0;
    if (bitmap) {
        // The rows are read as 1-bit rows; any other layout would be read as garbage.
        if (bitmap->format() != PixelFormat::Mono1 || bitmap->empty()) {
            seterr("not a 1-bit bitmap");
            setproc("");
            return nullptr;
        }
        width = bitmap->width();
        height = bitmap->height();
        pt = bitmap->scanLine(height - 1);
        rowL = monoStride(width);
    } else {
        width = mono->width();
        height = mono->height();
    }
    seterr("clamp");
    minx = std::max(minx, 0);
    miny = std::max(miny, 0);
    maxx = std::min(maxx, width - 1);
    maxy = std::min(maxy, height - 1);

    seterr("scan");
    for (int32_t y = miny; y <= maxy; ++y) {
        bool inRun = false;
        int32_t start = 0;
        const uint8_t* row = bitmap ? linePt(*bitmap, y) : nullptr;
        uint8_t byte = 0;
        for (int32_t x = minx; x <= maxx; ++x) {
            bool set = false;
            if (row) {
                if (x % 8 == 0 || x == minx)
                    byte = row[x / 8];
                set = ((byte >> (7 - x % 8)) & 1) != 0;
            } else {
                set = mono->isWhite(x, y);
            }
            if (whiteAsBlack)
                set = !set;
            if (set && !inRun)
                start = x;
            else if (!set && inRun)
                add(start, x - 1, y);
            inRun = set;
        }
        if (inRun)
            add(start, maxx, y);
    }

    if (cnt > 0) {
        seterr("region");
        rd.clear();
        for (int32_t i = 0; i < cnt; ++i) {
            const yxxRec& run = yxx[static_cast<std::size_t>(i)];
            rd.push_back(TRect{run.x1, run.y, run.x2 + 1, run.y + 1});
        }
        r = std::make_unique<Region>(Region::fromRects(rd));
    }
    setproc("");
    return r.get();
}

const uint8_t* TrgnMake::linePt(const Bitmap& bitmap, int32_t row) const {
    if (!pt || row < 0 || row >= bitmap.height())
        return nullptr;
    return static_cast<const uint8_t*>(
        Tos::GetOffset(pt, static_cast<std::ptrdiff_t>(bitmap.height() - row - 1) * rowL));
}

bool TrgnMake::ptInRgn(int32_t x, int32_t y) const {
    if (x < fbox.left || x >= fbox.right || y < fbox.top || y >= fbox.bottom)
        return false;
    return bm->bitmap().inside(x, y) && bm->bitmap().rawPixel(x, y) != 0;
}

std::unique_ptr<Region> TrgnMake::CopyRgn(const Region& rgn) {
    return std::make_unique<Region>(Region::fromRects(rgn.rects()));
}

void TrgnMake::ProcessRgn(const TNotifyEvent& callback) {
    if (!callback)
        return;
    for (int32_t i = 0; i < cnt; ++i) {
        const yxxRec run = yxx[static_cast<std::size_t>(i)];
        pendingY = run.y;
        for (int32_t x = run.x1; x <= run.x2; ++x) {
            pendingX = x;
            callback(this);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Region to rings
//
// The border pixels of the region are painted white into `mBm` and walked as a face of the
// 4-neighbour graph: from the current pixel the directions d, d + 1, d + 2, d + 3 are tried
// (0 = +x, 1 = down, 2 = -x, 3 = up) and after taking direction e the search starts at e + 3,
// a quarter turn back. Such a walk keeps the outside on one hand and comes back to its start.
//
// A border pixel is a region pixel with any of its eight neighbours outside. Counting diagonal
// neighbours keeps the border round a hole 4-connected at the hole's corners, so a hole traces
// to a ring of its own.

bool TrgnMake::RgnToXY(const Region& rgn, TpolyPoints& rings) {
    rings.clear();
    TRect rb;
    rgn.box(rb);
    if (rb.isEmpty())
        return true;
    mBm->setSize(std::max(mBm->width(), rb.right + 1), std::max(mBm->height(), rb.bottom + 1));
    mBm->fillBlack();
    {
        Region inside = rgn;
        constexpr std::array<TPoint, 8> moves{TPoint{1, 0},  TPoint{-1, 0}, TPoint{0, 1},
                                              TPoint{0, -1}, TPoint{1, 1},  TPoint{1, -1},
                                              TPoint{-1, 1}, TPoint{-1, -1}};
        for (const TPoint& mv : moves) {
            Region moved = rgn;
            moved.offset(mv.x, mv.y);
            inside.combine(inside, moved, plat::gfx::RGN_AND);
        }
        Region frame;
        frame.combine(rgn, inside, plat::gfx::RGN_DIFF);
        mBm->getBMdc()->fillRgn(frame, plat::gfx::stockBrush(plat::gfx::WHITE_BRUSH));
    }
    mBm->blackPen();

    const int32_t left = std::max(rb.left, 0);
    const int32_t top = std::max(rb.top, 0);
    const int32_t right = rb.right;
    const int32_t bottom = rb.bottom;
    auto white = [&](int32_t x, int32_t y) {
        return x >= left && x <= right && y >= top && y <= bottom && mBm->isWhite(x, y);
    };
    constexpr std::array<int32_t, 4> dx{1, 0, -1, 0};
    constexpr std::array<int32_t, 4> dy{0, 1, 0, -1};
    // Each walk returns to its start within one circuit; the bound only guards the loop.
    const int64_t maxSteps = 4 * (static_cast<int64_t>(right - left) + 1) * (bottom - top + 1) + 4;

    for (int32_t y = top; y <= bottom; ++y) {
        for (int32_t x = left; x <= right; ++x) {
            if (!mBm->isWhite(x, y))
                continue;
            Tpoints ring{TPoint{x, y}};
            int32_t cx = x;
            int32_t cy = y;
            int32_t d = 3;
            bool stuck = false;
            for (int64_t steps = 0;; ++steps) {
                bool found = false;
                for (int32_t k = 0; k < 4 && !found; ++k) {
                    const auto e = static_cast<std::size_t>((d + k) % 4);
                    if (white(cx + dx[e], cy + dy[e])) {
                        cx += dx[e];
                        cy += dy[e];
                        ring.push_back(TPoint{cx, cy});
                        d = (static_cast<int32_t>(e) + 3) % 4;
                        found = true;
                    }
                }
                if (!found || steps > maxSteps) {
                    stuck = true;
                    break;
                }
                if (cx == x && cy == y)
                    break;
            }
            if (!stuck && ring.size() > 3) {
                for (const TPoint& p : ring)
                    mBm->setPixel(p.x, p.y, false);
                rings.push_back(std::move(ring));
            }
        }
    }
    for (std::size_t i = rings.size(); i-- > 0;)
        if (rings[i].size() < 4)
            rings.erase(rings.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

bool TrgnMake::RgnToXY(const Tview& view, const Region& rgn, TpolyPolyXYvalues& polys) {
    TpolyPoints rings;
    RgnToXY(rgn, rings);
    TpolyXyValues world;
    world.reserve(rings.size());
    bool first = true;
    for (const Tpoints& ring : rings) {
        Txyvalues w;
        w.reserve(ring.size());
        for (const TPoint& p : ring) {
            xyrec q;
            view.worldXY(q.x, q.y, p.x, p.y);
            w.push_back(q);
            if (first) {
                fx1 = fx2 = p.x;
                fy1 = fy2 = p.y;
                first = false;
            } else {
                fx1 = std::min(fx1, static_cast<double>(p.x));
                fx2 = std::max(fx2, static_cast<double>(p.x));
                fy1 = std::min(fy1, static_cast<double>(p.y));
                fy2 = std::max(fy2, static_cast<double>(p.y));
            }
        }
        world.push_back(std::move(w));
    }
    // The global toolbox is made by its first user; this may be that user.
    if (!lineman)
        lineman = new TlineMan();
    for (Txyvalues& w : world) {
        lineman->eliminateDuplicates(w);
        lineman->eliminateSpikes(w);
    }
    lineman->ParentPolys(world, polys, false);
    return true;
}

// ---------------------------------------------------------------------------------------------
// TTidyLine

TTidyLine::TTidyLine() = default;

void TTidyLine::tidy(const Tview& view, Txyvalues& ring) {
    tidy(ring, 4 * view.fmp);
}

void TTidyLine::tidy(const Tview& view, Txyvalues& ring, const Tpoints& points) {
    ring.clear();
    ring.reserve(points.size());
    for (const TPoint& p : points) {
        xyrec q;
        view.worldXY(q.x, q.y, p.x, p.y);
        ring.push_back(q);
    }
    tidy(ring, view.fmp * 4);
}

void TTidyLine::tidy(Txyvalues& ring, double minStep) {
    tidy(0, static_cast<int32_t>(ring.size()) - 1, minStep, ring);
}

int32_t TTidyLine::getDirection(const xyrec& from, const xyrec& to) const {
    const double a = trig->in2pi(trig->arcTan(to.x - from.x, to.y - from.y));
    return static_cast<int32_t>(std::nearbyint(a * 57.29577951308232 / angularPrecision));
}

namespace {

// The directions from an anchor within which a straight stretch passes every traced vertex
// added so far within the tolerance; the angles are relative to the first constraint's, so the
// cone never wraps.
class Cone {
public:
    Cone(const xyrec& anchor, double tolerance) : a_(anchor), tol_(tolerance) {}
    void add(const xyrec& q) {
        double d = 0, t = 0;
        if (!polar(q, d, t))
            return;
        const double half = std::asin(tol_ / d);
        if (!any_) {
            ref_ = t;
            lo_ = -half;
            hi_ = half;
            any_ = true;
            return;
        }
        const double r = std::remainder(t - ref_, 2 * std::numbers::pi);
        lo_ = std::max(lo_, r - half);
        hi_ = std::min(hi_, r + half);
    }
    [[nodiscard]] bool holds(const xyrec& q) const {
        double d = 0, t = 0;
        if (!polar(q, d, t))
            return !any_ || lo_ <= hi_;
        if (!any_)
            return true;
        const double r = std::remainder(t - ref_, 2 * std::numbers::pi);
        return lo_ <= r && r <= hi_;
    }

private:
    // Distance and angle from the anchor; false within the tolerance of it.
    bool polar(const xyrec& q, double& d, double& t) const {
        d = std::hypot(q.x - a_.x, q.y - a_.y);
        if (!(d > tol_))
            return false;
        t = std::atan2(q.y - a_.y, q.x - a_.x);
        return true;
    }
    xyrec a_;
    double tol_;
    bool any_ = false;
    double ref_ = 0, lo_ = 0, hi_ = 0;
};

double segmentDistance(const xyrec& p, const xyrec& a, const xyrec& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double u = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    u = std::clamp(u, 0.0, 1.0);
    return std::hypot(p.x - (a.x + u * dx), p.y - (a.y + u * dy));
}

// The traced outline's segment midpoints lie at k + 0.5 for segment k: the first past the
// position, and whether segment k's lies before the position.
std::size_t firstAfter(double from) {
    return static_cast<std::size_t>(std::max(0.0, std::floor(from - 0.5) + 1));
}
bool before(std::size_t k, double to) {
    return static_cast<double>(k) + 0.5 < to;
}

// Whether every vertex of `line` lies within the distance of `kept`, which holds some of its
// vertices in the same order with the same ends.
bool staysNear(const Txyvalues& line, const Txyvalues& kept, double distance) {
    if (kept.size() < 2)
        return false;
    std::size_t k = 0; // kept[k] is the last kept vertex met
    for (const xyrec& p : line) {
        if (k + 1 < kept.size() && p.x == kept[k + 1].x && p.y == kept[k + 1].y) {
            ++k;
            continue;
        }
        if (k + 1 >= kept.size())
            return p.x == kept[k].x && p.y == kept[k].y;
        if (segmentDistance(p, kept[k], kept[k + 1]) > distance)
            return false;
    }
    return k + 1 == kept.size();
}

} // namespace

// Each segment's midpoint extends the current stretch while the direction from the previous
// midpoint stays within the same direction step; a new direction keeps the segment's end vertex.
// The direction alone would let a short segment after a long one join the long one's stretch
// (seen from the far midpoint it hardly turns), and a skipped corner would be cut; so a stretch
// grows only while it passes every traced vertex it replaces within the tolerance, and a turn
// keeps the corner vertex when cutting it would stray further.
void TTidyLine::thin(const Txyvalues& traced, double tolerance, const Txyvalues& in,
                     const std::vector<double>& at, Txyvalues& out,
                     std::vector<double>& outAt) const {
    out.clear();
    outAt.clear();
    if (in.empty())
        return;
    out.push_back(in.front());
    outAt.push_back(at.front());
    xyrec prev = in.front();
    int32_t last = -1;
    Cone cone(in.front(), tolerance);
    std::size_t next = 0; // the first traced vertex not yet in the cone
    // A new stretch from the vertex before the last one: its cone holds the traced vertices up
    // to the last one.
    const auto restart = [&] {
        const std::size_t anchor = out.size() - 2;
        cone = Cone(out[anchor], tolerance);
        next = firstAfter(outAt[anchor]);
        for (; next < traced.size() && before(next, outAt.back()); ++next)
            cone.add(traced[next]);
    };
    const auto passes = [&](const xyrec& from, double fromAt, const xyrec& to, double toAt) {
        for (std::size_t k = firstAfter(fromAt); k < traced.size() && before(k, toAt); ++k)
            if (segmentDistance(traced[k], from, to) > tolerance)
                return false;
        return true;
    };
    for (std::size_t i = 0; i + 1 < in.size(); ++i) {
        const xyrec m{(in[i].x + in[i + 1].x) / 2, (in[i].y + in[i + 1].y) / 2};
        const double mAt = (at[i] + at[i + 1]) / 2;
        const int32_t dir = getDirection(prev, m);
        bool extended = false;
        if (dir == last && out.size() >= 2) {
            for (; next < traced.size() && before(next, mAt); ++next)
                cone.add(traced[next]);
            if (cone.holds(m)) {
                out.back() = m;
                outAt.back() = mAt;
                extended = true;
            }
        }
        if (!extended) {
            if (outAt.back() < at[i] && !passes(out.back(), outAt.back(), in[i + 1], at[i + 1])) {
                out.push_back(in[i]);
                outAt.push_back(at[i]);
            }
            out.push_back(in[i + 1]);
            outAt.push_back(at[i + 1]);
            restart();
        }
        last = dir;
        prev = m;
    }
    // The last vertex ends the line once.
    if (out.back().x != in.back().x || out.back().y != in.back().y) {
        out.push_back(in.back());
        outAt.push_back(at.back());
    }
}

void TTidyLine::tidy(int32_t start, int32_t finish, double minStep, Txyvalues& ring) {
    const auto n = static_cast<int32_t>(ring.size());
    if (start < 0 || finish >= n || start >= finish)
        return;
    if (!lineman)
        lineman = new TlineMan();
    Txyvalues piece;
    if (start >= 1 || finish < n - 1) {
        if (!lineman->extract(piece, ring, start, 0.0, finish, 0.0))
            return;
    } else {
        piece = ring;
    }
    if (piece.size() < 2)
        return;
    const double step = std::max(minStep, minResolution);
    // A pixel is a quarter of the step; the tolerance keeps a stretch within half a pixel of
    // the midpoints of the traced segments, which lie on a straight edge's line even where its
    // pixels form a staircase.
    const double tolerance = 0.45 * std::max(step / 4, minResolution);
    Txyvalues traced(piece.size() - 1);
    for (std::size_t k = 0; k + 1 < piece.size(); ++k)
        traced[k] = {(piece[k].x + piece[k + 1].x) / 2, (piece[k].y + piece[k + 1].y) / 2};
    std::vector<double> at(piece.size());
    for (std::size_t k = 0; k < at.size(); ++k)
        at[k] = static_cast<double>(k);
    Txyvalues work;
    std::vector<double> workAt;
    for (int pass = 0; pass < 6; ++pass) {
        thin(traced, tolerance, piece, at, work, workAt);
        piece.swap(work);
        at.swap(workAt);
    }
    // Dropping the short segments may not move the outline by more than a pixel: across a
    // narrow part (a thin stroke's end) every segment is short, and dropping them would fold
    // the part onto itself.
    Txyvalues shortened = piece;
    lineman->removeShortSegments(shortened, step);
    if (staysNear(piece, shortened, std::max(step / 4, minResolution)))
        piece.swap(shortened);

    Txyvalues out(ring.begin(), ring.begin() + start + 1);
    if (piece.size() >= 3)
        out.insert(out.end(), piece.begin() + 1, piece.end() - 1);
    out.insert(out.end(), ring.begin() + finish, ring.end());
    ring.swap(out);
}

} // namespace qv
