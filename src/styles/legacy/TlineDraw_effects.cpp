// Rows of marks along a line: zigzags, diamonds, beads, crosses, hedges, arrow heads, lines,
// footsteps and embankment ticks.
//
// Vocabulary: marks sit `spacing` pixels apart along the polyline, across its vertices, the
// first on the first vertex; (ux, uy) is the direction of the segment that carries a mark and
// n = (-uy, ux) its right-hand normal on the screen. "Local" marks are drawn through a canvas
// transform whose x axis runs along the segment and whose y axis along n, with the mark point
// as origin. Random spacing and width come from a generator seeded with 0 at every walk, so
// the same line is drawn the same way every time.

#include "foundation/Ttrans.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TeffectData.h"
#include "styles/legacy/TlineDraw.h"
#include "styles/legacy/r_styleDraw_p.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

namespace qv::r_style {

struct TlineDraw::Tmarks {
    plat::gfx::Canvas* cv = nullptr;
    const TeffectData* effect = nullptr;
    int32_t type = 0;
    bool isCentre = false;
    TColor colour = 0;
    int32_t width = 1;
    double size = 0;
    double spacing = 0;
    int32_t pass = 0;
    int32_t counter = 0;
    double ux = 0;
    double uy = 0;
    // The pen is not where the last mark left it (marks were skipped).
    bool penLost = false;
    plat::TDelphiRandom random;
    Txyvalues embankment;
};

namespace {

using plat::round32;

// A filled path of the points (closed back to the first) in the canvas's brush.
void fillMarkPath(plat::gfx::Canvas& cv, std::span<const TPoint> pts) {
    plat::gfx::DC* dc = cv.handle();
    if (!dc || pts.empty())
        return;
    dc->beginPath();
    dc->moveTo(pts[0].x, pts[0].y);
    dc->polylineTo(pts.subspan(1));
    dc->closeFigure();
    dc->endPath();
    dc->fillPath();
}

void strokeMark(plat::gfx::Canvas& cv, double x1, double y1, double x2, double y2) {
    cv.moveTo(round32(x1), round32(y1));
    cv.lineTo(round32(x2), round32(y2));
}

} // namespace

void TlineDraw::Lineeffect(plat::gfx::Canvas& cv, const Tpoints& xy, bool isCentre, bool reverse,
                           TColor colour, int32_t width, const TeffectData& effect) {
    if (xy.size() < 2 || !styleman)
        return;
    Tmarks mk;
    mk.cv = &cv;
    mk.effect = &effect;
    mk.type = effect.effectType;
    mk.isCentre = isCentre;
    mk.colour = colour;
    mk.width = width;
    mk.size = styleman->PixelWidthD(effect.width, 3);
    mk.spacing = styleman->PixelWidthD(effect.spacing, 4);
    if (!(mk.size > 0) || !(mk.spacing > 0))
        return;
    Tpoints pts = xy;
    if (reverse)
        std::reverse(pts.begin(), pts.end());
    mk.pass = 0;
    cv.moveTo(pts[0].x, pts[0].y);
    mk.embankment.clear();
    doLine(mk, pts);
    if (mk.type == 2) {
        mk.pass = 1;
        cv.moveTo(pts[0].x, pts[0].y);
        doLine(mk, pts);
    }
    if (mk.type == 22)
        doEmbankment(mk);
}

void TlineDraw::doLine(Tmarks& mk, const Tpoints& xy) {
    mk.random.setSeed(0);
    mk.counter = 0;
    mk.penLost = false;
    const TRect box = draw_p::visibleBox(*mk.cv);
    const double margin = mk.spacing + 2 * mk.size + mk.width + 2;
    const int32_t randomSpacing = mk.effect->randomspacing;
    double p = 0;
    for (size_t i = 0; i + 1 < xy.size(); ++i) {
        const draw_p::Tsegment sg = draw_p::segmentOf(xy, i);
        const double x1 = sg.x1;
        const double y1 = sg.y1;
        const double len = sg.len;
        if (!(len > 0))
            continue;
        mk.ux = sg.ux;
        mk.uy = sg.uy;
        const draw_p::Twindow w = draw_p::segmentWindow(x1, y1, sg.x2, sg.y2, len, box, margin);
        while (p < len) {
            // Marks that cannot reach the canvas are skipped a whole number of spacings at a
            // time; the mark count moves on with them.
            double k = 0;
            if (p < w.lo - mk.spacing)
                k = std::floor((w.lo - p) / mk.spacing);
            else if (p > w.hi + mk.spacing)
                k = std::floor((len - p) / mk.spacing);
            if (k >= 1) {
                p += k * mk.spacing;
                mk.counter += static_cast<int32_t>(std::fmod(k, 2));
                mk.penLost = true;
                if (mk.type == 22 && !mk.embankment.empty()) {
                    // Ticks join consecutive marks only: the run before the gap is drawn now.
                    doEmbankment(mk);
                }
                if (!(p < len))
                    break;
            }
            const double mx = x1 + p * mk.ux;
            const double my = y1 + p * mk.uy;
            if (mk.type == 22)
                mk.embankment.push_back({mx, my});
            else
                drawIt(mk, round32(mx), round32(my));
            double stepLen = mk.spacing;
            if (randomSpacing != 0)
                stepLen = mk.spacing * (1 + (mk.random.nextReal() - 0.5) * randomSpacing / 100.0);
            // A random spacing of 200 % or more could step back or stand still: every step
            // moves on by at least a pixel.
            p += std::max(1.0, stepLen);
        }
        p -= len;
    }
    if (!mk.embankment.empty())
        mk.embankment.push_back(
            {static_cast<double>(xy.back().x), static_cast<double>(xy.back().y)});
}

void TlineDraw::drawIt(Tmarks& mk, int32_t xi, int32_t yi) {
    plat::gfx::Canvas& cv = *mk.cv;
    cv.pen().setColor(mk.colour);
    cv.pen().setWidth(mk.width);
    double m = mk.size;
    if (mk.effect->randomwidth != 0)
        m = mk.size * (1 + (mk.random.nextReal() - 0.5) * mk.effect->randomwidth / 100.0);
    const double ux = mk.ux;
    const double uy = mk.uy;
    const double nx = -uy;
    const double ny = ux;
    double x = xi;
    double y = yi;
    const int32_t type = mk.type;
    if (mk.isCentre && type != 2 && type != 8 && type != 28) {
        x += uy * m / 2;
        y -= ux * m / 2;
        if (type == 26) {
            x -= ux * m / 2;
            y -= uy * m / 2;
        }
    }
    const bool odd = mk.counter % 2 != 0;
    auto local = [&](double scale, double sing, double cosg) {
        trans->move(cv, round32(x), round32(y), sing, cosg, scale);
    };
    switch (type) {
    case 1:
    case 2: {
        if (mk.pass == 1)
            m = -m;
        const double tx = odd ? x + m * nx : x;
        const double ty = odd ? y + m * ny : y;
        if (mk.penLost) {
            cv.moveTo(round32(tx), round32(ty));
            mk.penLost = false;
        } else {
            cv.lineTo(round32(tx), round32(ty));
        }
        break;
    }
    case 4: {
        cv.brush().setColor(mk.colour);
        cv.pen().setStyle(plat::gfx::TPenStyle::psClear);
        const double cx = x + m / 2 * nx;
        const double cy = y + m / 2 * ny;
        const double r = m / 2;
        cv.ellipse(round32(cx - r), round32(cy - r), round32(cx + r), round32(cy + r));
        cv.pen().setStyle(plat::gfx::TPenStyle::psSolid);
        break;
    }
    case 5:
        local(1, uy, ux);
        strokeMark(cv, 0, 0, 0, m);
        strokeMark(cv, -m / 2, m / 2, m / 2, m / 2);
        trans->clear();
        break;
    case 6:
        local(1, uy, ux);
        strokeMark(cv, -m / 2, 0, m / 2, m);
        strokeMark(cv, m / 2, 0, -m / 2, m);
        trans->clear();
        break;
    case 7: {
        const double k = 0.35 * m;
        strokeMark(cv, x, y, x + m * nx + k * ux, y + m * ny + k * uy);
        strokeMark(cv, x, y, x + m * nx, y + m * ny);
        strokeMark(cv, x, y, x + m * nx - k * ux, y + m * ny - k * uy);
        break;
    }
    case 8: {
        local(plat::roundEven(m) / 200, uy, ux);
        cv.brush().setColor(mk.colour);
        const TPoint head[] = {{0, 0}, {-150, 100}, {-100, 0}, {-150, -100}, {0, 0}};
        fillMarkPath(cv, head);
        trans->clear();
        break;
    }
    case 24:
        strokeMark(cv, x, y, x + m * nx, y + m * ny);
        break;
    case 26:
        strokeMark(cv, x, y, x + m * nx + m * ux, y + m * ny + m * uy);
        break;
    case 28: {
        const double phi = std::atan2(uy, ux);
        const double turn = odd ? phi + std::numbers::pi / 12 : phi - std::numbers::pi / 12;
        const int32_t mirror = odd ? -1 : 1;
        local(plat::roundEven(m) / 100, std::sin(turn), std::cos(turn));
        cv.brush().setColor(mk.colour);
        static constexpr TPoint sole[] = {{0, 30},  {5, 45},  {15, 48}, {30, 50}, {40, 46},
                                          {55, 44}, {65, 42}, {65, 18}, {55, 16}, {40, 14},
                                          {30, 10}, {15, 12}, {5, 15},  {0, 30}};
        static constexpr TPoint heel[] = {{72, 43}, {85, 46}, {97, 41}, {100, 30},
                                          {97, 19}, {85, 14}, {72, 17}, {72, 43}};
        for (std::span<const TPoint> shape :
             {std::span<const TPoint>(sole), std::span<const TPoint>(heel)}) {
            Tpoints pts(shape.begin(), shape.end());
            for (TPoint& pt : pts)
                pt.y *= mirror;
            fillMarkPath(cv, pts);
        }
        trans->clear();
        break;
    }
    default:
        break;
    }
    ++mk.counter;
}

void TlineDraw::doEmbankment(Tmarks& mk) {
    plat::gfx::Canvas& cv = *mk.cv;
    const Txyvalues& e = mk.embankment;
    for (size_t i = 0; i + 1 < e.size(); ++i) {
        const double dx = e[i + 1].x - e[i].x;
        const double dy = e[i + 1].y - e[i].y;
        const double len = std::hypot(dx, dy);
        const double ux = len > 0 ? dx / len : 1;
        const double uy = len > 0 ? dy / len : 0;
        double m = mk.size;
        if (mk.effect->randomwidth != 0)
            m = mk.size * (1 + (mk.random.nextReal() - 0.5) * mk.effect->randomwidth / 100.0);
        trans->move(cv, round32((e[i].x + e[i + 1].x) / 2), round32((e[i].y + e[i + 1].y) / 2), uy,
                    ux, m / 100);
        cv.brush().setColor(mk.colour);
        static constexpr TPoint tick[] = {{20, 0},  {10, 5},  {8, 20},  {0, 100},
                                          {-8, 20}, {-10, 5}, {-20, 0}, {20, 0}};
        fillMarkPath(cv, tick);
        trans->clear();
    }
    mk.embankment.clear();
}

} // namespace qv::r_style
