// The fancy line: composing the base line with its side lines, effects, symbols and vertex marks,
// and the effect drawer with its bands, motifs and embankments.

#include "foundation/Tview.h"
#include "geometry/TbufferLite.h"
#include "geometry/TlineMan.h"
#include "geometry/TstepLine.h"
#include "geometry/Ttrig.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "styles/TFancyStyleData.h"
#include "styles/TlineDraw.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

namespace qv {

namespace {

namespace g = plat::gfx;
using g::Pen;

TPoint roundPoint(double x, double y) {
    return {plat::round32(x), plat::round32(y)};
}

// Pushes a local frame on the device context for the life of the object: a local point (u, v)
// is drawn at (x + (u c - v s) k, y + (u s + v c) k), so local y points along the right normal
// of the direction (c, s).
class LocalFrame {
public:
    LocalFrame(g::DC& dc, double x, double y, double s, double c, double k) : dc_(dc) {
        mode_ = dc.setGraphicsMode(g::GM_ADVANCED);
        old_ = dc.worldTransform();
        g::XFORM f;
        f.eM11 = static_cast<float>(c * k);
        f.eM12 = static_cast<float>(s * k);
        f.eM21 = static_cast<float>(-s * k);
        f.eM22 = static_cast<float>(c * k);
        f.eDx = static_cast<float>(x);
        f.eDy = static_cast<float>(y);
        // A frame of no size would leave the shape drawn at its local size untransformed; one
        // of a million times or more is no shape anyone can look at.
        ok_ = k != 0 && std::abs(k) < 1e6 && dc.modifyWorldTransform(f, g::MWT_LEFTMULTIPLY);
    }
    [[nodiscard]] bool ok() const { return ok_; }
    ~LocalFrame() {
        dc_.setWorldTransform(old_);
        dc_.setGraphicsMode(mode_);
    }
    LocalFrame(const LocalFrame&) = delete;
    LocalFrame& operator=(const LocalFrame&) = delete;

private:
    g::DC& dc_;
    g::XFORM old_;
    int mode_ = 0;
    bool ok_ = false;
};

// Fills a closed outline of local points with the selected brush, without an outline.
void fillShape(g::DC& dc, std::span<const TPoint> pts) {
    dc.beginPath();
    dc.polygon(pts);
    dc.endPath();
    dc.fillPath();
}

void stroke(g::DC& dc, TPoint a, TPoint b) {
    dc.moveTo(a.x, a.y);
    dc.lineTo(b.x, b.y);
}

// Selects a pen and a brush for the life of the object and puts the previous ones back.
class Selected {
public:
    explicit Selected(g::DC& dc) : dc_(dc), pen_(dc.pen()), brush_(dc.brush()) {}
    ~Selected() {
        dc_.selectPen(pen_);
        dc_.selectBrush(brush_);
    }
    Selected(const Selected&) = delete;
    Selected& operator=(const Selected&) = delete;

private:
    g::DC& dc_;
    Pen pen_;
    g::Brush brush_;
};

TColor scaled(TColor colour, double f) {
    const auto channel = [&](int shift) {
        const double v = plat::roundEven(((colour >> shift) & 0xFF) * f);
        return static_cast<TColor>(std::clamp(v, 0.0, 255.0)) << shift;
    };
    return channel(0) | channel(8) | channel(16);
}

// The distances [t0, t1] along a segment from p1 in the unit direction (c, s), of length L, at
// which its points lie within r grown by `margin`; t0 > t1 when there are none.
void visiblePart(TPoint p1, double c, double s, double L, const TRect& r, double margin, double& t0,
                 double& t1) {
    t0 = 0;
    t1 = L;
    const auto clip = [&](double p, double d, double lo, double hi) {
        if (d == 0) {
            if (p < lo || p > hi) {
                t0 = 1;
                t1 = 0;
            }
            return;
        }
        double a = (lo - p) / d;
        double b = (hi - p) / d;
        if (a > b)
            std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
    };
    clip(p1.x, c, r.left - margin, r.right + margin);
    clip(p1.y, s, r.top - margin, r.bottom + margin);
}

// The shortest distance from the rectangle to the line of points (0 where they meet).
double distanceToLine(const Tpoints& points, const TRect& r) {
    const auto toRect = [&](double x, double y) {
        const double dx = std::max({r.left - x, 0.0, x - r.right});
        const double dy = std::max({r.top - y, 0.0, y - r.bottom});
        return std::hypot(dx, dy);
    };
    const auto toSegment = [](double x, double y, TPoint a, TPoint b) {
        const double vx = b.x - a.x;
        const double vy = b.y - a.y;
        const double l2 = vx * vx + vy * vy;
        const double u = l2 > 0 ? std::clamp(((x - a.x) * vx + (y - a.y) * vy) / l2, 0.0, 1.0) : 0;
        return std::hypot(a.x + u * vx - x, a.y + u * vy - y);
    };
    double best = HUGE_VAL;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TPoint a = points[i];
        best = std::min(best, toRect(a.x, a.y));
        if (i + 1 == points.size())
            break;
        const TPoint b = points[i + 1];
        double t0 = 0;
        double t1 = 0;
        const double L = std::hypot(b.x - a.x, b.y - a.y);
        if (L > 0) {
            visiblePart(a, (b.x - a.x) / L, (b.y - a.y) / L, L, r, 0, t0, t1);
            if (t0 <= t1)
                return 0;
        }
        for (const auto& [cx, cy] : {std::pair<double, double>{r.left, r.top},
                                     {r.right, r.top},
                                     {r.left, r.bottom},
                                     {r.right, r.bottom}})
            best = std::min(best, toSegment(cx, cy, a, b));
    }
    return best;
}

// The geometry engine's trigonometry and toolbox, made on first use.
void geometryTools() {
    if (trig == nullptr)
        trig = new Ttrig();
    if (lineman == nullptr)
        lineman = new TlineMan();
}

// One motif of a walk: where it stands on the line, the point its width away along the right
// normal, its width (signed: mirrored walks draw to the left), the line's direction (c, s) and
// right normal, and its count along the walk.
struct Tmotif {
    TPoint P;
    TPoint out;
    double w = 0;
    double c = 0;
    double s = 0;
    double nx = 0;
    double ny = 0;
    int64_t k = 0;
};

// Draws one motif of the types 1 and 2 (zigzags: the pen moves on), 4 to 8, 24, 26 and 28.
void drawMotif(g::DC& dc, int32_t type, const Tmotif& motif, const g::Brush& brush,
               const Pen& thinPen) {
    const TPoint P = motif.P;
    const TPoint out = motif.out;
    const double w = motif.w;
    const double c = motif.c;
    const double s = motif.s;
    const double nx = motif.nx;
    const double ny = motif.ny;
    const int64_t k = motif.k;
    const auto rw = static_cast<int32_t>(plat::roundEven(w));
    const auto rh = static_cast<int32_t>(plat::roundEven(w / 2));
    switch (type) {
    case 1:
    case 2:
        if (k % 2 != 0)
            dc.lineTo(out.x, out.y);
        else
            dc.lineTo(P.x, P.y);
        break;
    case 4: {
        dc.selectPen(g::stockPen(g::NULL_PEN));
        dc.selectBrush(brush);
        const TPoint m = roundPoint(P.x + w / 2 * nx, P.y + w / 2 * ny);
        dc.ellipse(m.x - rh, m.y - rh, m.x + rh, m.y + rh);
        dc.selectPen(thinPen);
        break;
    }
    case 5: {
        const LocalFrame frame(dc, P.x, P.y, s, c, 1);
        stroke(dc, {0, 0}, {0, rw});
        stroke(dc, {-rh, rh}, {rh, rh});
        break;
    }
    case 6: {
        const LocalFrame frame(dc, P.x, P.y, s, c, 1);
        stroke(dc, {-rh, 0}, {rh, rw});
        stroke(dc, {rh, 0}, {-rh, rw});
        break;
    }
    case 7: {
        const double ox = P.x + w * nx;
        const double oy = P.y + w * ny;
        stroke(dc, P, roundPoint(ox + 0.35 * w * c, oy + 0.35 * w * s));
        stroke(dc, P, out);
        stroke(dc, P, roundPoint(ox - 0.35 * w * c, oy - 0.35 * w * s));
        break;
    }
    case 8: {
        static constexpr TPoint arrow[] = {{0, 0}, {-150, 100}, {-100, 0}, {-150, -100}};
        dc.selectBrush(brush);
        const LocalFrame frame(dc, P.x, P.y, s, c, rw / 200.0);
        if (frame.ok())
            fillShape(dc, arrow);
        break;
    }
    case 24:
        stroke(dc, P, out);
        break;
    case 26:
        stroke(dc, P, roundPoint(P.x + w * nx + w * c, P.y + w * ny + w * s));
        break;
    case 28: {
        const double theta = std::atan2(s, c);
        const double sigma = k % 2 == 0 ? 1 : -1;
        const double foot = theta - sigma * 15 * std::numbers::pi / 180;
        auto side = [&](std::initializer_list<TPoint> pts) {
            std::vector<TPoint> v(pts);
            for (TPoint& q : v)
                q.y = static_cast<int32_t>(q.y * sigma);
            fillShape(dc, v);
        };
        dc.selectBrush(brush);
        const LocalFrame frame(dc, P.x, P.y, std::sin(foot), std::cos(foot), rw / 100.0);
        if (!frame.ok())
            break;
        side({{0, 30},
              {5, 45},
              {15, 48},
              {30, 50},
              {40, 46},
              {55, 44},
              {65, 42},
              {65, 18},
              {55, 16},
              {40, 14},
              {30, 10},
              {15, 12},
              {5, 15}});
        side({{72, 43}, {85, 46}, {97, 41}, {100, 30}, {97, 19}, {85, 14}, {72, 17}});
        break;
    }
    default:
        break;
    }
}

bool isBand(int32_t type) {
    return type == 20 || type == 21;
}

} // namespace

// What the tick and motif walks of one effect share: the spacing and width in pixels, the thin
// pen's width, the colour, the canvas's clip box and how far beyond it a motif may stand and
// still reach it, and the fill.
struct TlineDraw::TeffectWalk {
    double S = 0;
    double W = 0;
    int32_t thin = 0;
    TColor colour = 0;
    TRect canvas;
    double reach = 0;
    g::Brush brush;
    [[nodiscard]] bool seen(TPoint p) const {
        return p.x >= canvas.left - reach && p.x < canvas.right + reach &&
               p.y >= canvas.top - reach && p.y < canvas.bottom + reach;
    }
};

double TlineDraw::conv(double value, double minimum) const {
    if (fview == nullptr)
        return 0;
    double v = asMetres ? pxm(value) : value * fview->ppmm();
    if (v < minimum && value > 0)
        v = minimum;
    return v;
}

void TlineDraw::doEffect(g::DC& dc, const Tpoints& points, int32_t width, TColor colour,
                         TeffectData& effect) {
    if (fview == nullptr || points.empty())
        return;
    const Selected keep(dc);
    const int32_t type = effect.effectType;
    if (type == 20) {
        const std::span<const TPoint> all(points.data(), points.size());
        dc.selectPen(solidpenSquare(colour, width));
        dc.polyline(all);
        return;
    }
    if (type == 21) {
        shadedBand(dc, points, width, colour);
        return;
    }

    effect.randomspacing = effect.randomwidth;
    if (effect.spacing < 0.2)
        effect.spacing = 1;
    TeffectWalk ew;
    ew.S = conv(effect.spacing, 4);
    ew.W = conv(effect.width, 3);
    if (!(ew.S > 0) || !std::isfinite(ew.W))
        return;
    ew.thin = px(0.2);
    ew.colour = colour;
    ew.brush = g::Brush::solid(colour);
    dc.getClipBox(ew.canvas);
    ew.reach = 2 * std::abs(ew.W) * (1 + std::abs(effect.randomwidth) / 100.0) + ew.thin + 4;
    if (type == 22 || type == 29)
        drawTicks(dc, points, effect, ew);
    else
        drawMotifs(dc, points, effect, ew);
}

// The shaded band (type 21). Narrower and stronger strokes over wider and fainter ones: full
// coverage on the line falling to almost nothing at the band's edge. A stroke wider than twice
// the farthest a canvas pixel lies from the line is overwritten everywhere by the next ones, so
// the strokes start there.
void TlineDraw::shadedBand(g::DC& dc, const Tpoints& points, int32_t width, TColor colour) {
    const std::span<const TPoint> all(points.data(), points.size());
    TRect canvas;
    dc.getClipBox(canvas);
    const double far = std::hypot(canvas.width(), canvas.height()) + distanceToLine(points, canvas);
    const int32_t widest = static_cast<int32_t>(std::min<double>(width, std::ceil(2 * far) + 2));
    for (int32_t i = widest; i >= 1; --i) {
        const double f = 1 - std::cos(std::numbers::pi / 2 * (1 - (i - 1.0) / width));
        dc.selectPen(solidpenSquare(scaled(colour, f), i));
        dc.polyline(all);
    }
    dc.selectPen(solidpenSquare(0, width / 2));
    for (const Tpoints& line : tempPt)
        if (!line.empty())
            dc.polyline(std::span<const TPoint>(line.data(), line.size()));
}

// Ticks along the line (types 22 and 29, the second swelling to the middle of the line).
void TlineDraw::drawTicks(g::DC& dc, const Tpoints& points, const TeffectData& effect,
                          const TeffectWalk& ew) {
    const int32_t type = effect.effectType;
    const double S = ew.S;
    const double W = ew.W;
    geometryTools();
    TstepLine walk;
    walk.startOffset = true;
    walk.setSpacing(S);
    walk.setPoints(points);
    const double total = walk.totalLength();
    dc.selectPen(g::stockPen(g::NULL_PEN));
    dc.selectBrush(ew.brush);
    static constexpr TPoint tick[] = {{20, 0},  {10, 3},  {4, 20}, {0, 100},
                                      {-4, 20}, {-10, 3}, {-20, 0}};
    // The parts of the line, by distance from its start, within reach of the canvas: the
    // walk passes over the steps between them without handing them out.
    std::vector<std::pair<double, double>> shown;
    double along = 0;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const double dx = points[i + 1].x - points[i].x;
        const double dy = points[i + 1].y - points[i].y;
        const double L = std::hypot(dx, dy);
        double a = 0;
        double b = 0;
        if (L > 0) {
            visiblePart(points[i], dx / L, dy / L, L, ew.canvas, ew.reach, a, b);
            if (a <= b)
                shown.emplace_back(along + a, along + b);
        }
        along += L;
    }
    std::size_t part = 0;
    double next = plat::frac(total / S) * S / 2;
    double x = 0;
    double y = 0;
    while (true) {
        while (part < shown.size() && shown[part].second < next - S)
            ++part;
        if (part == shown.size())
            break;
        const double n = std::floor((shown[part].first - next) / S) - 1;
        if (n >= 1 && walk.skip(static_cast<int64_t>(std::min(n, 4.0e9))))
            next += std::min(n, 4.0e9) * S;
        if (!walk.getNext(x, y))
            break;
        next = walk.position() + S;
        const int32_t k = walk.stepCnt();
        if (k % 2 == 0)
            continue;
        double w = W;
        if (type == 29)
            w *= std::sin(std::numbers::pi * k * S / total);
        if (effect.randomwidth != 0)
            w *= 1 + (random_.nextReal() - 0.5) * effect.randomwidth / 100;
        const TPoint p = roundPoint(x, y);
        if (!ew.seen(p))
            continue;
        const LocalFrame frame(dc, p.x, p.y, walk.sing(), walk.cosg(), w / 100);
        if (frame.ok())
            fillShape(dc, tick);
    }
}

// Motifs: a walk at spacing S that runs on across vertices, the first motif on the first point.
// Diamonds walk twice from the same seed, the second time mirrored.
//
// Only motifs within `reach` of the canvas are drawn (ticks too). A walk without random numbers
// jumps over the whole steps that lie outside; a random walk steps through them to keep its
// sequence, drawing nothing (zigzags only move the pen).
void TlineDraw::drawMotifs(g::DC& dc, const Tpoints& points, const TeffectData& effect,
                           const TeffectWalk& ew) {
    const int32_t type = effect.effectType;
    const double S = ew.S;
    const double W = ew.W;
    const Pen thinPen = Pen::create(g::PS_SOLID, ew.thin, ew.colour);
    const int32_t passes = type == 2 ? 2 : 1;
    const bool exact = effect.randomwidth == 0 && effect.randomspacing == 0;
    for (int32_t pass = 0; pass < passes; ++pass) {
        random_.setSeed(0);
        dc.selectPen(thinPen);
        dc.moveTo(points[0].x, points[0].y);
        const double mirror = pass == 0 ? 1 : -1;
        double carry = 0;
        int64_t k = 0;
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const TPoint p1 = points[i];
            const TPoint p2 = points[i + 1];
            const double dx = p2.x - p1.x;
            const double dy = p2.y - p1.y;
            const double L = std::hypot(dx, dy);
            if (!(L > 0))
                continue;
            const double c = dx / L;
            const double s = dy / L;
            // The right normal n = (-s, c).
            const double nx = -s;
            const double ny = c;
            double t = carry;
            double v0 = 0;
            double v1 = 0;
            visiblePart(p1, c, s, L, ew.canvas, ew.reach, v0, v1);
            while (t < L) {
                if (exact && (t < v0 - S || t > v1)) {
                    // Whole steps up to the visible part, or on to the segment's end.
                    const double n = std::floor(((t < v0 - S ? v0 : L) - t) / S) - 1;
                    if (n >= 1) {
                        t += n * S;
                        k += static_cast<int64_t>(n);
                        // The pen where the motif before this one left it.
                        const double b = t - S;
                        double off = k % 2 == 0 ? W * mirror : 0;
                        if (iscentre && type == 1)
                            off -= W / 2;
                        const TPoint q =
                            roundPoint(p1.x + dx * b / L + off * nx, p1.y + dy * b / L + off * ny);
                        dc.moveTo(q.x, q.y);
                        continue;
                    }
                }
                TPoint P = roundPoint(p1.x + dx * t / L, p1.y + dy * t / L);
                double w = W;
                if (effect.randomwidth != 0)
                    w *= 1 + (random_.nextReal() - 0.5) * effect.randomwidth / 100;
                w *= mirror;
                // Off the canvas, or a motif of a million pixels and more: nothing to draw.
                if (!ew.seen(P) || !(std::abs(w) < 1e6)) {
                    if (type == 1 || type == 2) {
                        const TPoint q = k % 2 != 0 ? roundPoint(P.x + w * nx, P.y + w * ny) : P;
                        dc.moveTo(q.x, q.y);
                    }
                    ++k;
                    double step = S;
                    if (effect.randomspacing != 0)
                        step = S * (1 + (random_.nextReal() - 0.5) * effect.randomspacing / 100);
                    t += std::max(step, 1.0);
                    continue;
                }
                if (iscentre) {
                    if (type == 26)
                        P = roundPoint(P.x - w / 2 * nx - w / 2 * c, P.y - w / 2 * ny - w / 2 * s);
                    else if (type != 2 && type != 8 && type != 28)
                        P = roundPoint(P.x - w / 2 * nx, P.y - w / 2 * ny);
                }
                const Tmotif motif{P, roundPoint(P.x + w * nx, P.y + w * ny), w, c, s, nx, ny, k};
                drawMotif(dc, type, motif, ew.brush, thinPen);
                ++k;
                double step = S;
                if (effect.randomspacing != 0)
                    step = S * (1 + (random_.nextReal() - 0.5) * effect.randomspacing / 100);
                // Random spacings of 200 % and more can give a step of nothing or backwards;
                // the walk moves on by at least a pixel.
                t += std::max(step, 1.0);
            }
            carry = t - L;
        }
    }
}

void TlineDraw::Draw(Tview& view, const Tpoints& a, TFancyStyleData& sd, bool showvertices) {
    fview = &view;
    asMetres = sd.fmetres;
    TFancyLineData& fancy = sd.lineD;
    if (fancy.startEnd.endType != 0 || fancy.finishEnd.endType != 0)
        doDraw(a, px(fancy.base.width), fancy.base.colour, &fancy, fancy.base);
    else
        doDraw(a, fancy.base);
    if (showvertices)
        doVertices(a);
}

double TlineDraw::groundDistance(double size) const {
    if (asMetres)
        return size;
    return size * fview->ppmm() * fview->magnify * fview->mp();
}

TpolyPoints TlineDraw::offsetLines(const Txyvalues& xy, double distance, bool stitch,
                                   bool reverse) {
    TpolyPoints out;
    if (xy.size() < 2 || !std::isfinite(distance))
        return out;
    geometryTools();
    if (!buffer)
        buffer = std::make_unique<TbufferLite>(*lineman);
    buffer->results.clear();
    buffer->executeSimpleRightLine(xy, distance);
    if (stitch)
        lineman->StitchLines(buffer->results);
    for (const Txyvalues& piece : buffer->results) {
        Tpoints pts;
        fview->screenXY(piece, pts);
        if (pts.empty())
            continue;
        if (reverse)
            std::reverse(pts.begin(), pts.end());
        out.push_back(std::move(pts));
    }
    return out;
}

// A band beside the line: type 20 a flat stroke along the offset on its own side (stitched on
// the right), type 21 a fading stroke along the line itself, with the offset on the other side
// held in tempPt to wipe out the half that lies beyond the base line there.
void TlineDraw::drawBand(const Txyvalues& xy, const Tpoints& points, TFancyStyleData& sd,
                         TeffectData& effect, double side) {
    const TLineData& base = sd.lineD.base;
    const double d = groundDistance((base.width + effect.width) / 2);
    if (effect.effectType == 20) {
        for (const Tpoints& line : offsetLines(xy, side * d, side > 0, false))
            doDraw(line, px(effect.width), effect.colour, effect);
    } else {
        tempPt = offsetLines(xy, -side * d, true, false);
        doDraw(points, px(2 * effect.width), effect.colour, effect);
        tempPt.clear();
    }
}

// The side lines offset by half the base width, with the side's motif effect; left lines run
// backwards.
void TlineDraw::drawSide(const Txyvalues& xy, TFancyStyleData& sd, TLineData& line,
                         TeffectData& effect, double side) {
    const bool motif = effect.effectType != 0 && !isBand(effect.effectType);
    if (line.linetype == 19 && !motif)
        return;
    const double d = groundDistance(sd.lineD.base.width / 2);
    for (const Tpoints& pts : offsetLines(xy, side * d, false, side < 0)) {
        if (motif)
            doDraw(pts, px(effect.width), effect.colour, effect);
        if (line.linetype != 19)
            doDraw(pts, line);
    }
}

void TlineDraw::Draw(Tview& view, const Txyvalues& xy, TFancyStyleData& sd, bool showvertices) {
    fview = &view;
    Tpoints points;
    view.screenXY(xy, points);
    if (points.empty())
        return;
    TFancyLineData& fancy = sd.lineD;
    Draw(view, points, sd);
    if (fancy.centre.linetype != 19)
        doDraw(points, fancy.centre);
    if (fancy.centreeffect.effectType != 0) {
        iscentre = true;
        doDraw(points, px(fancy.centreeffect.width), fancy.centreeffect.colour, fancy.centreeffect);
        iscentre = false;
    }
    if (isBand(fancy.lefteffect.effectType))
        drawBand(xy, points, sd, fancy.lefteffect, -1);
    drawSide(xy, sd, fancy.left, fancy.lefteffect, -1);
    if (isBand(fancy.righteffect.effectType))
        drawBand(xy, points, sd, fancy.righteffect, 1);
    drawSide(xy, sd, fancy.right, fancy.righteffect, 1);
    if (fancy.base.withSymbols)
        doSymbols(points, fancy);
    if (showvertices)
        doVertices(points);
}

bool TlineDraw::DrawBackground(Tview& view, const Txyvalues& xy, TFancyStyleData& sd) {
    const TLineData& base = sd.lineD.base;
    if (!base.withBackLine || base.linetype == 19)
        return false;
    Tpoints points;
    view.screenXY(xy, points);
    return DrawBackground(view, points, sd);
}

bool TlineDraw::DrawBackground(Tview& view, const Tpoints& a, TFancyStyleData& sd) {
    TLineData& base = sd.lineD.base;
    if (!base.withBackLine || base.linetype == 19)
        return false;
    fview = &view;
    int32_t w = px(base.width);
    if (base.backextrawidth != 0)
        w = std::max(w + 2, px(base.width + base.backextrawidth));
    const int32_t type = base.linetype;
    base.linetype = 20;
    doDraw(a, w, base.backcolour, nullptr, base);
    base.linetype = type;
    return true;
}

g::Canvas* TlineDraw::viewCanvas() {
    if (fview == nullptr)
        return nullptr;
    if (fview->canvas != nullptr)
        return fview->canvas;
    g::DC* dc = viewDC();
    if (dc == nullptr)
        return nullptr;
    if (!canvas_)
        canvas_ = std::make_unique<g::Canvas>(dc);
    else if (canvas_->handle() != dc)
        canvas_->setHandle(dc);
    return canvas_.get();
}

void TlineDraw::addSymbol(TFancyLineData& fancy, int32_t x, int32_t y, bool second, double c,
                          double s) {
    const TSymbolData& rec =
        second && fancy.symbol2.symbolType != 1000 ? fancy.symbol2 : fancy.symbol;
    if (rec.symbolType == 1000 || ms == nullptr || !ms->fsymbols)
        return;
    g::Canvas* canvas = viewCanvas();
    if (canvas == nullptr)
        return;
    TmicroSymbols& symbols = *ms->fsymbols;
    TsymbolElements* elements = symbols.getSymbol(rec.symbolType);
    // The most negative offset has no positive counterpart; it stays the largest one.
    symbols.insertionx = rec.insertionx == std::numeric_limits<int32_t>::min()
                             ? std::numeric_limits<int32_t>::max()
                             : -rec.insertionx;
    symbols.insertiony = rec.insertiony;
    symbols.overrideColours = true;
    symbols.forcedColour = processColour(rec.colour);
    const int32_t height = px(rec.size);
    const int32_t pen = px(rec.size / 20);
    switch (rec.alignment) {
    case 0:
        // Upright symbols are turned by one degree.
        symbols.DrawSymbol(*canvas, x, y, height, pen, rec.colour, 0, 1.0, elements);
        break;
    case 1:
        symbols.DrawSymbol(*canvas, x, y, height, pen, rec.colour, 0, c, -s, elements);
        break;
    case 2:
        symbols.DrawSymbol(*canvas, x, y, height, pen, rec.colour, 0, s, c, elements);
        break;
    default:
        break;
    }
    symbols.overrideColours = false;
    symbols.insertionx = 0;
    symbols.insertiony = 0;
}

void TlineDraw::doSymbols(const Tpoints& points, TFancyLineData& fancy) {
    if (fview == nullptr || points.empty())
        return;
    const int32_t spacingType = fancy.symbol.spacingType;
    g::Canvas* cv = viewCanvas();
    if (cv == nullptr || cv->handle() == nullptr)
        return;
    // Only symbols that reach the canvas are drawn; the even walk jumps over whole periods of
    // the line outside it.
    TRect canvas;
    cv->handle()->getClipBox(canvas);
    const auto reachOf = [&](const TSymbolData& r) {
        const double insertion = std::abs(static_cast<double>(r.insertionx)) +
                                 std::abs(static_cast<double>(r.insertiony));
        return std::abs(px(r.size)) * (1 + insertion / 100.0) + std::abs(px(r.size / 20)) + 2;
    };
    double reach = reachOf(fancy.symbol);
    if (fancy.symbol2.symbolType != 1000)
        reach = std::max(reach, reachOf(fancy.symbol2));
    int32_t k = 0;
    if (spacingType == 1) {
        // The direction at a vertex runs from the vertex before it to the one after it; a line
        // of one point has no direction and gets no symbol.
        const std::size_t n = points.size();
        for (std::size_t i = 0; i < n && n >= 2; ++i) {
            const TPoint a = points[i == 0 ? 0 : i - 1];
            const TPoint b = points[i + 1 == n ? n - 1 : i + 1];
            const double dx = b.x - a.x;
            const double dy = b.y - a.y;
            const double d = std::hypot(dx, dy);
            if (!(d > 0))
                continue;
            const TPoint p = points[i];
            if (p.x >= canvas.left - reach && p.x < canvas.right + reach &&
                p.y >= canvas.top - reach && p.y < canvas.bottom + reach)
                addSymbol(fancy, p.x, p.y, k % 2 != 0, dx / d, dy / d);
            ++k;
        }
        return;
    }
    if (spacingType != 0 && spacingType != 100)
        return;
    const double s1 = pxd(fancy.symbol.spacing);
    const double s2 = fancy.symbol2.symbolType == 1000 ? s1 : pxd(fancy.symbol2.spacing);
    // A spacing of nothing would never move on: nothing is drawn.
    if (!(s1 > 0) || !(s2 > 0))
        return;
    // A spacing so small that the canvas alone would take more symbols than any line is given
    // draws nothing.
    const double period = s1 + s2;
    const double span = std::hypot(canvas.width(), canvas.height()) + 2 * reach;
    if (!std::isfinite(reach) || span / std::min(s1, s2) > TbufferLite::maxSymbols)
        return;
    geometryTools();
    const double total = lineman->linelength(points);
    if (!std::isfinite(total))
        return;
    double carry = plat::frac(2 * total / period) * period / 4;
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        const TPoint p1 = points[i];
        const TPoint p2 = points[i + 1];
        const double dx = p2.x - p1.x;
        const double dy = p2.y - p1.y;
        const double L = std::hypot(dx, dy);
        if (!(L > 0))
            continue;
        double v0 = 0;
        double v1 = 0;
        visiblePart(p1, dx / L, dy / L, L, canvas, reach, v0, v1);
        double t = carry;
        while (t <= L) {
            if (t < v0 - period || t > v1) {
                const double n = std::floor(((t < v0 - period ? v0 : L) - t) / period) - 1;
                if (n >= 1) {
                    t += n * period;
                    continue;
                }
            }
            const TPoint p = roundPoint(p1.x + dx * t / L, p1.y + dy * t / L);
            if (t >= v0 && t <= v1)
                addSymbol(fancy, p.x, p.y, k % 2 != 0, dx / L, dy / L);
            double step = k % 2 != 0 ? s2 : s1;
            if (spacingType == 100)
                step *= 1 + (random_.nextReal() - 0.5) * 0.8;
            t += step;
            ++k;
        }
        carry = t - L;
    }
}

void TlineDraw::doVertices(const Tpoints& points) {
    if (points.size() < 2 || fview == nullptr)
        return;
    g::DC* dc = viewDC();
    if (dc == nullptr)
        return;
    const int32_t r = std::max(1, plat::round32(0.45 * fview->ppmm()));
    const g::Brush red = g::Brush::solid(255);
    const g::Brush yellow = g::Brush::solid(65535);
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TPoint p = points[i];
        const bool end = i == 0 || i + 1 == points.size();
        const int32_t q = end ? r + 1 : r;
        dc->fillRect({p.x - q, p.y - q, p.x + q + 1, p.y + q + 1}, red);
        if (end)
            dc->fillRect({p.x - 1, p.y - 1, p.x + 2, p.y + 2}, yellow);
        else
            dc->setPixelV(p.x, p.y, 0xFFFFFF);
    }
}

} // namespace qv
