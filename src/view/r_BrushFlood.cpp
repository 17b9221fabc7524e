/*
 * Finds the free area round the cursor inside a round brush and turns it into a polygon that
 * follows nearby lines. DrawBase rasterises the line work at k times the view's size; DrawBrush
 * cuts the brush's disc out of that raster, flood fills from the cursor, tints the reached pixels
 * in the bitmap given to setTop and leaves them as a mask; Flood converts the mask to world rings
 * and snaps them to the lines. The calls must come in that order. The view and both line arrays
 * are held as plain pointers, so they must outlive Flood.
 */
#include "bitmap/TbitmapMono.h"
#include "bitmap/TrgnMake.h"
#include "foundation/Tview.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Region.h"
#include "topology/toolbox.h"
#include "view/TbrushFlood.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

using topo::toolbox;

// Lets one integer name an item of either array: a code below this is an index into allLines, one
// from it up is an index into liveLines plus this value, so 10000003 is liveLines item 3.
constexpr int32_t liveCode = 10000000;

} // namespace

TbrushFlood::TbrushFlood()
    : mono1(std::make_unique<TbitmapMono>()), mono2(std::make_unique<TbitmapMono>()),
      mono3(std::make_unique<TbitmapMono>()), vw(std::make_unique<Tview>()) {}

TbrushFlood::~TbrushFlood() = default;

// Keeps the pointer without copying, so the bits must stay valid while DrawBrush tints them. With
// a null pointer the mask is still made and only the tint is skipped.
void TbrushFlood::setTop(uint8_t* bits, int32_t rowBytes, int32_t rows) {
    rowL = rowBytes;
    height = rows;
    // Rows lie bottom-up: the first byte in memory is the bottom row's.
    pt0 = bits;
}

void TbrushFlood::DrawBase(Tview& view, TgobArray* all, TgobArray* live) {
    allLines = all;
    liveLines = live;
    vw->centrex = view.centrex;
    vw->centrey = view.centrey;
    vw->setppmm(view.ppmm());
    // Dividing mp by k while the box grows by k makes the raster cover the same ground with k
    // times the pixels per side. Flood must use the same ppmm and mp / k, or its polygon comes out
    // at another scale.
    vw->setmp(view.mp() / k);
    vw->box = TRect{0, 0, view.width() * k, view.height() * k};
    mono1->setSize(std::max(1, vw->box.width()), std::max(1, vw->box.height()));
    mono1->fillBlack();
    mono1->whitePen();
    plat::gfx::DC* dc = mono1->getBMdc();
    for (TgobArray* g : {all, live}) {
        if (!g || !dc)
            continue;
        for (int32_t i = 0; i < g->getcount(); ++i) {
            Tgob* gob = g->getItem(i);
            if (!gob)
                continue;
            for (const Txyvalues& ring : gob->xy) {
                if (ring.size() < 2)
                    continue;
                Tpoints pts;
                pts.reserve(ring.size());
                for (const xyrec& p : ring) {
                    double x = 0, y = 0;
                    vw->screenXYd(p.x, p.y, x, y);
                    pts.push_back({static_cast<int32_t>(std::nearbyint(x)),
                                   static_cast<int32_t>(std::nearbyint(y))});
                }
                dc->polyline(pts);
            }
        }
    }
}

void TbrushFlood::DrawBrush(Tview& view, int32_t radius) {
    fview = &view;
    const int32_t cx = view.cursorx, cy = view.cursory;
    traw = TRect{cx - radius, cy - radius, cx + radius, cy + radius};
    const TRect r = TRect::intersect(traw, view.box);
    // This is the centre of the square after clipping to the view, not the cursor, because the
    // mask holds just the clipped part. With the cursor at x 10, radius 20 and a view starting at
    // 0, the square runs from 0 to 30 and the centre is 15. Flood centres its temporary view here.
    view.worldXY(xd, yd, (r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
    const int32_t vcx = (cx - view.box.left) * k, vcy = (cy - view.box.top) * k;
    t = TRect{vcx - k * radius, vcy - k * radius, vcx + k * radius, vcy + k * radius};
    const TRect q = TRect::intersect(t, TRect{0, 0, mono1->width(), mono1->height()});
    // An empty square (the cursor's square wholly off the view) reaches nothing.
    mono2->setSize(std::max(1, q.width()), std::max(1, q.height()));
    mono3->setSize(std::max(1, q.width()), std::max(1, q.height()));
    // Cleared ahead of the early return so that a brush off the view leaves Flood an empty mask,
    // not that of an earlier call.
    mono3->fillBlack();
    if (q.isEmpty() || r.isEmpty())
        return;
    const int32_t c0x = vcx - q.left, c0y = vcy - q.top;
    const double rr = static_cast<double>(k * radius);
    // Outside the disc counts as line work: each row starts white and takes the line raster's
    // bits over the disc's span of that row.
    mono2->fillWhite();
    for (int32_t y = 0; y < q.height(); ++y) {
        uint8_t* row = mono2->getRow(y);
        const double dy = y - c0y;
        if (dy * dy > rr * rr)
            continue;
        // The span is first taken a pixel too wide at both ends to absorb rounding in the square
        // root, then narrowed by the exact test.
        const double half = std::sqrt(rr * rr - dy * dy);
        // The span's ends by the same test as every pixel: dx * dx + dy * dy <= rr * rr.
        int32_t xa = std::max(0, static_cast<int32_t>(std::ceil(c0x - half)) - 1);
        int32_t xb = std::min(q.width() - 1, static_cast<int32_t>(std::floor(c0x + half)) + 1);
        const auto inside = [&](int32_t x) {
            const double dx = x - c0x;
            return dx * dx + dy * dy <= rr * rr;
        };
        while (xa <= xb && !inside(xa))
            ++xa;
        while (xb >= xa && !inside(xb))
            --xb;
        const uint8_t* src = mono1->getRow(q.top + y);
        if (!src || !row)
            continue;
        // The row starts white, so a bit needs clearing only where the source is black. Pixel 13
        // lies in byte 1 under the mask 0x80 >> 5.
        const auto copyBit = [&](int32_t x) {
            const int32_t sx = q.left + x;
            if ((src[sx >> 3] & (0x80 >> (sx & 7))) == 0)
                row[x >> 3] = static_cast<uint8_t>(row[x >> 3] & ~(0x80 >> (x & 7)));
        };
        // A span from 3 to 20 is copied as single bits 3 to 7, one whole byte for 8 to 15 and
        // single bits 16 to 20.
        int32_t x = xa;
        for (; x <= xb && (x & 7) != 0; ++x)
            copyBit(x);
        // Whole bytes of the span: eight source bits from wherever they start.
        const int32_t shift = (q.left + x) & 7;
        for (; x + 7 <= xb; x += 8) {
            // With the source starting at bit 13, shift is 5: the low three bits of byte 1 move to
            // the top and the top five bits of byte 2 fill the rest. The cast drops what was
            // shifted out.
            const int32_t b = (q.left + x) >> 3;
            uint32_t v = static_cast<uint32_t>(src[b]) << shift;
            if (shift)
                v |= static_cast<uint32_t>(src[b + 1]) >> (8 - shift);
            row[x >> 3] = static_cast<uint8_t>(v);
        }
        for (; x <= xb; ++x)
            copyBit(x);
    }
    for (int32_t y = 0; y < q.height(); ++y)
        std::copy_n(mono2->getRow(y), mono2->rowL, mono3->getRow(y));
    // The fill needs a black start pixel inside the raster, so a cursor on a line or off the view
    // ends in an all-black mask.
    if (c0x >= 0 && c0y >= 0 && c0x < q.width() && c0y < q.height() && !mono3->isWhite(c0x, c0y)) {
        plat::gfx::DC* dc = mono3->getBMdc();
        mono3->whiteBrush();
        dc->extFloodFill(c0x, c0y, 0, plat::gfx::FLOODFILLSURFACE);
        for (int32_t y = 0; y < q.height(); ++y) {
            uint8_t* a = mono3->getRow(y);
            const uint8_t* b = mono2->getRow(y);
            // Lines and the outside of the disc are white in both bitmaps and cancel to 0,
            // unreached ground is 0 in both, and the filled pixels differ and become 1.
            for (int32_t i = 0; i < mono3->rowL; ++i)
                a[i] = static_cast<uint8_t>(a[i] ^ b[i]);
        }
    } else {
        mono3->fillBlack();
    }
    if (!pt0)
        return;
    const TRect shown = TRect::intersect(traw, view.box);
    for (int32_t y = shown.top; y < shown.bottom; ++y) {
        const int32_t ry = (y - r.top) * k;
        const uint8_t* reach = ry >= 0 && ry < mono3->height() ? mono3->getRow(ry) : nullptr;
        if (!reach)
            continue;
        for (int32_t x = shown.left; x < shown.right; ++x) {
            const int32_t rx = (x - r.left) * k;
            if (rx < 0 || rx >= mono3->width() || (reach[rx >> 3] & (0x80 >> (rx & 7))) == 0)
                continue;
            if (y < 0 || y >= height || x < 0 || 3 * x + 2 >= rowL)
                continue;
            uint8_t* p = pt0 + static_cast<std::ptrdiff_t>(height - y - 1) * rowL + 3 * x;
            const int target[3] = {0, 200, 255}; // blue, green, red
            // Moves the channel 35 percent of the way to its target: 100 towards 200 becomes 135.
            // A second call on the same bits tints them further.
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = static_cast<uint8_t>(std::nearbyint(p[ch] + (target[ch] - p[ch]) * 0.35));
        }
    }
}

bool TbrushFlood::Flood(TpolyXyValues& polygon) {
    polygon.clear();
    if (!rm) {
        if (!ownRm_)
            ownRm_ = std::make_unique<TrgnMake>();
        rm = ownRm_.get();
    }
    plat::gfx::Region* rgn = rm->MonoToRgn(*mono3);
    if (!rgn || !fview)
        return false;
    Tview temp;
    temp.centrex = xd;
    temp.centrey = yd;
    temp.setppmm(fview->ppmm());
    temp.setmp(fview->mp() / k);
    temp.box = TRect{0, 0, mono3->width(), mono3->height()};
    TpolyPolyXYvalues polys;
    rm->RgnToXY(temp, *rgn, polys);
    if (polys.empty())
        return false;
    if (polys.size() == 1) {
        polygon = polys[0];
    } else {
        // The mask may give several polygons. The one holding the cursor's world position is
        // taken, and when none holds it the call fails.
        double cx = 0, cy = 0;
        fview->worldXY(cx, cy, fview->cursorx, fview->cursory);
        for (const TpolyXyValues& p : polys)
            if (toolbox().inPolygon(cx, cy, p)) {
                polygon = p;
                break;
            }
        if (polygon.empty())
            return false;
    }
    if (!withIslands)
        polygon.resize(1);
    snapToLines(polygon);
    // An outer ring left with fewer than four vertices is no polygon.
    if (polygon.empty() || polygon[0].size() < 4) {
        polygon.clear();
        return false;
    }
    return true;
}

Tgob* TbrushFlood::getGob(int32_t code) const {
    if (code >= liveCode)
        return liveLines ? liveLines->getItem(code - liveCode) : nullptr;
    return allLines ? allLines->getItem(code) : nullptr;
}

// Moves ring vertices within 1.5 times the view's mp of a line onto that line and drops the
// vertices with no line so near. With no candidate line at all the rings stay as they came from
// the mask.
void TbrushFlood::snapToLines(TpolyXyValues& polygon) {
    const bool anyAll = allLines && allLines->getcount() > 0;
    const bool anyLive = liveLines && liveLines->getcount() > 0;
    if ((!anyAll && !anyLive) || !fview || polygon.empty())
        return;
    const double d = 1.5 * fview->mp();
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    toolbox().bounds(x1, y1, x2, y2, polygon);
    TiList candidates;
    for (const auto& [g, base] : {std::pair{allLines, 0}, std::pair{liveLines, liveCode}}) {
        if (!g)
            continue;
        for (int32_t i = 0; i < g->getcount(); ++i) {
            Tgob* gob = g->getItem(i);
            if (gob && trig->BoxesIntersect(x1 - d, y1 - d, x2 + d, y2 + d, gob->x1, gob->y1,
                                            gob->x2, gob->y2))
                candidates.push_back(i + base);
        }
    }
    if (candidates.empty())
        return;
    kept_.clear();
    for (Txyvalues& ring : polygon) {
        std::vector<bool> snapped(ring.size(), false);
        for (size_t v = 0; v < ring.size(); ++v) {
            xyrec& p = ring[v];
            double limit = d;
            const Txyvalues* bestRing = nullptr;
            double bestU = 0, bx = 0, by = 0;
            for (const int32_t code : candidates) {
                const Tgob* gob = getGob(code);
                if (!gob ||
                    !trig->inBox(p.x, p.y, gob->x1 - d, gob->y1 - d, gob->x2 + d, gob->y2 + d))
                    continue;
                for (const Txyvalues& line : gob->xy)
                    for (size_t s = 0; s + 1 < line.size(); ++s)
                        if (trig->DistanceLessThan(p.x, p.y, line[s].x, line[s].y, line[s + 1].x,
                                                   line[s + 1].y, limit)) {
                            const double dist = trig->DistanceTo(p.x, p.y, line[s].x, line[s].y,
                                                                 line[s + 1].x, line[s + 1].y);
                            // Narrowing the limit to the distance just found makes the nearest
                            // segment win. trig holds the results of its last DistanceTo call, so
                            // u, xc and yc must be read before the next one.
                            limit = dist;
                            bestRing = &line;
                            bestU = static_cast<double>(s) + std::clamp(trig->u, 0.0, 1.0);
                            bx = trig->xc;
                            by = trig->yc;
                        }
            }
            if (!bestRing)
                continue;
            // bestU is the segment's index plus the fraction along it, so 4.7 picks vertex 5 and
            // 4.5 picks vertex 4. The line's own vertex is preferred when it lies within d;
            // otherwise the nearest point on the segment is used.
            const double whole = std::floor(bestU);
            size_t nv = static_cast<size_t>(whole) + (bestU - whole > 0.5 ? 1 : 0);
            nv = std::min(nv, bestRing->size() - 1);
            const xyrec& lv = (*bestRing)[nv];
            if (std::hypot(lv.x - p.x, lv.y - p.y) < d) {
                p = lv;
                kept_.push_back(lv);
            } else {
                p = {bx, by};
            }
            snapped[v] = true;
        }
        Txyvalues out;
        for (size_t v = 0; v < ring.size(); ++v)
            if (snapped[v])
                out.push_back(ring[v]);
        toolbox().eliminateDuplicates(out, 0);
        removeRedundant(out);
        ring = std::move(out);
    }
    // Runs downwards so that erasing leaves the indexes still to come intact, and stops before
    // ring 0, whose size Flood checks.
    for (size_t r = polygon.size(); r-- > 1;)
        if (polygon[r].size() < 4)
            polygon.erase(polygon.begin() + static_cast<std::ptrdiff_t>(r));
}

// Drops a vertex on a straight run by comparing dx / dy from p0 to p1 and to p2: (0,0), (1,10),
// (2,20) gives 0.1 twice, so the middle one goes. Vertices copied from a line stay, which keeps
// the ring matching that line. The first point and the last two are not candidates.
void TbrushFlood::removeRedundant(Txyvalues& ring) const {
    if (ring.size() < 4)
        return;
    for (size_t i = ring.size() - 3; i >= 1; --i) {
        const xyrec p0 = ring[i - 1], p1 = ring[i], p2 = ring[i + 1];
        if (std::find(kept_.begin(), kept_.end(), p1) != kept_.end())
            continue;
        const double dy1 = p1.y - p0.y, dy2 = p2.y - p0.y;
        bool drop = false;
        if (dy1 == 0 && dy2 == 0)
            drop = true;
        else if (dy1 != 0 && dy2 != 0)
            drop = std::fabs((p1.x - p0.x) / dy1 - (p2.x - p0.x) / dy2) < 0.001;
        if (drop)
            ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(i));
        if (i == 1)
            break;
    }
}

} // namespace qv
