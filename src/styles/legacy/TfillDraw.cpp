/*
 * Paints a filled area in layers: a see-through tint, then a hatch or a lattice of symbols or
 * dots, then a nested second fill on top; a band along the outline is painted by separate calls.
 * load comes first, since it copies a style's fill into the members and turns its widths into
 * pixels. Draw works out the pitch, fits the box to it and hands both to the pattern routines,
 * which skip what the canvas does not show. The pre-drawn symbol bitmaps, the grey mask and the
 * blender are kept between calls and reused.
 */
#include "styles/legacy/TfillDraw.h"

#include "bitmap/Tblend.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "foundation/Ttrans.h"
#include "foundation/Tview.h"
#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TFillData.h"
#include "styles/legacy/TLineData.h"
#include "styles/legacy/TSimplelineDraw.h"
#include "styles/legacy/TSymbolData.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/TsymbolDraw.h"
#include "styles/legacy/r_styleDraw_p.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::r_style {

namespace {

using plat::round32;

constexpr TColor kWhite = 0xFFFFFF;
// The whole work bitmap, margin included, is stretched over the symbol's square, so a symbol
// appears at 210/222 of its nominal size.
constexpr int32_t kWork = 222; // side of a pre-drawn symbol
constexpr double kDrawn = 210; // the symbol's size inside it

// Types 2 to 4 run diagonally and 5 to 8 along the axes; doDraw relies on this order when it tests
// for filltype <= 4.
bool isHatch(int32_t type) {
    return type >= 2 && type <= 8;
}

// For these types p2 of the pitch is the height of a row, not the gap after a second line.
bool isLattice(int32_t type) {
    return type == 9 || type == 10;
}

// Rounds the margin up, so 2.3 widens the box by 3 on each side. The cap at 1e8 keeps a huge pitch
// or reach within the range of the cast.
TRect grown(const TRect& r, double by) {
    const auto b = static_cast<int32_t>(std::min(std::ceil(by), 1e8));
    return {r.left - b, r.top - b, r.right + b, r.bottom + b};
}

// Boxes that do not touch give one whose right is below its left or bottom above its top, so test
// the result with isEmpty before sizing or looping by it.
TRect meet(const TRect& a, const TRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// The random generator the fills reseed with 1: the same jitter at every draw.
class Trandom {
public:
    // The product wraps modulo 2^32, which is part of the generator, and the result lies in [0,
    // 1). The first value is 134775814 / 2^32, about 0.031.
    double next() {
        seed = seed * 134775813u + 1u;
        return seed / 4294967296.0;
    }

private:
    uint32_t seed = 1;
};

} // namespace

TfillDraw::TfillDraw()
    : graybm(std::make_unique<TcanvasBitmap>(plat::gfx::PixelFormat::Pal8)),
      tran(std::make_unique<Ttrans>()), hatch1(std::make_unique<TSimplelineDraw>()),
      hatch2(std::make_unique<TSimplelineDraw>()), symbol1(std::make_unique<TsymbolDraw>()),
      symbol2(std::make_unique<TsymbolDraw>()), bm1a(std::make_unique<TcanvasBitmap>()),
      bm2a(std::make_unique<TcanvasBitmap>()), bm1(std::make_unique<TcanvasBitmap>()),
      bm2(std::make_unique<TcanvasBitmap>()) {
    // The palette is set once here; perimeter later draws its greys into this 8-bit bitmap.
    graybm->bitmap().palette() = Tblend::graypalette();
    clear();
}

// Defined where the types held by the unique_ptr members are complete, which their deletion needs.
TfillDraw::~TfillDraw() = default;

// Returns to a plain tint of type 1. The old filltype decides which helpers get cleared, so it
// must be reset after those tests. The edge settings and the dot settings stay as they were.
void TfillDraw::clear() {
    opacity = styleman ? styleman->defOpacity : 60;
    colour = styleman ? styleman->defaultColour : 0xDCFFFF;
    if (filltype > 1 && filltype != 10) {
        hatch1->clear();
        hatch2->clear();
    }
    if (filltype == 9) {
        symbol1->clear();
        symbol2->clear();
    }
    filltype = 1;
    secondSD = nullptr;
    secondFd.reset();
}

// Falls back to the style set's default fill when the style has none; without that either, the
// earlier settings stay in force. Pattern settings are read just for the type in use, so the
// members of other patterns may hold values from an earlier load.
void TfillDraw::load(Tstyledef* sd) {
    TFillData* fd =
        sd && sd->Fill ? sd->Fill.get() : (styleman ? styleman->defFill.get() : nullptr);
    if (!fd)
        return;
    filltype = fd->filltype;
    opacity = fd->opacity;
    colour = r_colour::FadeColour(kWhite, fd->colour, fd->tint);
    edgecolour = r_colour::FadeColour(kWhite, fd->edgecolour, fd->edgetint);
    // Without a style set there is no conversion to pixels, and the stored number is taken as it
    // is.
    edgewidth = styleman ? styleman->PixelWidth(fd->edgewidth) : round32(fd->edgewidth);
    edgeopacity = fd->edgeopacity;
    edgegraded = fd->edgegraded;
    edgeOut = fd->edgeout;
    symbol1->clear();
    symbol2->clear();
    hassecondhatch = fd->hassecondhatch;
    TLineData* defLine = styleman ? styleman->defLine.get() : nullptr;
    if (isHatch(filltype)) {
        const auto loadHatch = [this](TSimplelineDraw& h, TLineData* ld) {
            h.load(ld);
            // A positive autocolour replaces the hatch's own colour with one derived from the
            // fill's tinted colour, so colour has to be set before the hatches are loaded.
            if (h.autocolour > 0)
                h.colour = r_colour::FadeColour(colour, 0, h.autocolour);
        };
        loadHatch(*hatch1, fd->hatch ? fd->hatch.get() : defLine);
        if (hassecondhatch)
            loadHatch(*hatch2, fd->hatch2 ? fd->hatch2.get() : defLine);
    } else if (filltype == 9) {
        randomness = fd->randomness;
        hassecondsymbol = fd->hassecondsymbol;
        symbolsspillout = fd->symbolsspillout;
        symbol1->load(fd->symbol.get());
        if (hassecondsymbol)
            symbol2->load(fd->symbol2.get());
    } else if (filltype == 10) {
        dotsize = styleman ? styleman->PixelWidthD(fd->dotsize) : fd->dotsize;
        dotspacing = styleman ? styleman->PixelWidthD(fd->dotspacing) : fd->dotspacing;
        dotsizerandomness = fd->dotsizerandomness;
        // Types 9 and 10 share this member: here it holds the jitter of the dots' places, while
        // dotsizerandomness varies their size.
        randomness = fd->dotspacerandomness;
        dotcolour = fd->dotcolour;
        dottint = fd->dottint;
    }
    // A borrowed pointer into the fill's data. The nested drawer loads itself in the same way, so
    // a second fill can carry a further one.
    secondSD = fd->secondSD.get();
    secondFd.reset();
    if (secondSD) {
        secondFd = std::make_unique<TfillDraw>();
        secondFd->load(secondSD);
    }
}

// For hatches p1 is the gap after an even line, p2 the gap after an odd one and d the repeat:
// spacings 8 and 5 give d = 13, while a single hatch of 8 gives 8 for all three. For lattices d is
// the distance between columns.
TfillDraw::Tpitch TfillDraw::getPitch() const {
    Tpitch p;
    if (filltype == 9)
        p.p1 = symbol1->spacing;
    else if (filltype == 10)
        p.p1 = dotspacing;
    else
        p.p1 = hatch1->spacing;
    if (isHatch(filltype) && hassecondhatch) {
        p.p2 = hatch2->spacing;
        p.d = p.p1 + p.p2;
    } else {
        p.p2 = p.p1;
        p.d = p.p1;
    }
    // The lower bounds keep the loops of dosymbols advancing and their number of points bounded,
    // even for a spacing of zero.
    if (filltype == 9)
        p.d = std::max(p.d, 6.0);
    else if (filltype == 10)
        p.d = std::max(p.d, 3.0);
    // Rows this far apart, with odd rows shifted by half a column, form equilateral triangles: d =
    // 20 gives rows 17.32 apart. It must follow the lower bounds on d.
    if (isLattice(filltype))
        p.p2 = std::sqrt(3.0) / 2 * p.d;
    return p;
}

// pa and pp serve a single draw. They are dropped here even when doDraw returned early, so a later
// fill cannot pick up stale pointers; set them again before each Draw that needs them.
void TfillDraw::Draw(plat::gfx::Canvas& canvas, const TRect& box) {
    doDraw(canvas, box);
    pa = nullptr;
    pp = nullptr;
}

// The box is taken by value because it is enlarged below; the tint, the pattern and the second
// fill then all get the enlarged one.
void TfillDraw::doDraw(plat::gfx::Canvas& canvas, TRect box) {
    if (!canvas.handle())
        return;
    const TRect vis = draw_p::visibleBox(canvas);
    Tpitch p;
    double L = 0;
    const bool patterned = filltype >= 2 && filltype <= 10;
    if (patterned) {
        p = getPitch();
        if (filltype <= 4) {
            // Diagonal lines are stepped by s in both x and y, which puts them s times the root of
            // 2 apart; dividing the pitch by that root restores the spacing, so 10 becomes a step
            // of 7.07. The new box is a square whose inscribed diamond covers the old box at any
            // proportion: 30 by 40 gives L = 50 and a half side of 35.36.
            L = std::hypot(double(box.right) - box.left, double(box.bottom) - box.top);
            p.p1 /= std::sqrt(2.0);
            p.p2 /= std::sqrt(2.0);
            p.d /= std::sqrt(2.0);
            const double cx = (double(box.left) + box.right) / 2;
            const double cy = (double(box.top) + box.bottom) / 2;
            const double half = std::sqrt(2.0) * L / 2;
            box = {round32(cx - half), round32(cy - half), round32(cx + half), round32(cy + half)};
        }
        // Without a view the box is left where it is and the pattern has no tie to world
        // coordinates.
        if (view)
            adjustbox(box, p);
    }
    if (filltype != 0 && colour >= 0 && opacity > 0) {
        if (!blend)
            blend = std::make_unique<Tblend>();
        // The banded tint needs both pointers; otherwise the visible part of the box is tinted
        // evenly.
        if (pa && pp) {
            const TColor edgeTint = r_colour::FadeColour(colour, edgecolour, edgeopacity);
            blend->Tint(canvas, meet(box, vis), *pa, *pp, colour, edgeTint, edgewidth, edgegraded,
                        opacity);
        } else {
            const TRect t = meet(box, vis);
            if (!t.isEmpty())
                blend->Tint(canvas, t, colour, opacity);
        }
        pa = nullptr;
        pp = nullptr;
    }
    // Patterns need a positive pitch; a hatch closer than a pixel is drawn a pixel apart.
    if (isHatch(filltype)) {
        // The limit for diagonals is 1 over the root of 2 because their pitch was divided by that
        // root above. The repeat has to be recomputed from the raised gaps, or the hatch routines
        // would start their lines on a different period.
        const double floor = filltype <= 4 ? 1 / std::sqrt(2.0) : 1;
        p.p1 = std::max(p.p1, floor);
        p.p2 = std::max(p.p2, floor);
        p.d = hassecondhatch ? p.p1 + p.p2 : p.p1;
    }
    switch (filltype) {
    case 2:
        diagonalHatch(canvas, box, p, L, true, vis);
        break;
    case 3:
        diagonalHatch(canvas, box, p, L, false, vis);
        break;
    case 4:
        diagonalHatch(canvas, box, p, L, true, vis);
        diagonalHatch(canvas, box, p, L, false, vis);
        break;
    case 5:
        straightHatch(canvas, box, p, true, false, vis);
        break;
    case 6:
        straightHatch(canvas, box, p, false, false, vis);
        break;
    case 7:
        straightHatch(canvas, box, p, true, false, vis);
        straightHatch(canvas, box, p, false, false, vis);
        break;
    case 8:
        straightHatch(canvas, box, p, false, true, vis);
        break;
    case 9:
    case 10:
        dosymbols(canvas, box, p, vis);
        break;
    default:
        break;
    }
    if (secondFd)
        secondFd->Draw(canvas, box);
}

// Moves the box's centre to the nearest world point on a grid of two repeats, then makes the box
// whole double repeats wide and high. Two repeats are used because lattice rows and columns
// alternate in pairs.
void TfillDraw::adjustbox(TRect& box, const Tpitch& p) const {
    const double mpp = view->mp();
    const bool lattice = isLattice(filltype);
    const double d = p.d;
    const double r = p.p2;
    const double g = d * mpp * 2;
    const double gy = lattice ? r * mpp * 2 : g;
    // Also guards the divisions by d and q below: a zero pitch makes g zero and leaves the box
    // alone.
    if (!(g > 0) || !(gy > 0) || !std::isfinite(g) || !std::isfinite(gy))
        return;
    double wx = 0;
    double wy = 0;
    view->worldXY(wx, wy, (double(box.left) + box.right) / 2, (double(box.top) + box.bottom) / 2);
    wx = std::nearbyint(wx / g) * g;
    wy = std::nearbyint(wy / gy) * gy;
    double sx = 0;
    double sy = 0;
    view->screenXYd(wx, wy, sx, sy);
    const double q = lattice ? r : d;
    // The two extra steps make up for the shifted centre and the truncation: a width of 100 with d
    // = 10 gives trunc(50 / 20) + 2 = 4 steps of 20, so 80 on each side instead of 50.
    const double hw = (std::trunc((double(box.right) - box.left) / 2 / (2 * d)) + 2) * 2 * d;
    const double hh = (std::trunc((double(box.bottom) - box.top) / 2 / (2 * q)) + 2) * 2 * q;
    box = {round32(sx - hw), round32(sy - hh), round32(sx + hw), round32(sy + hh)};
}

// Draws line number i of a hatch: odd numbers take the second style when there is one. A line of
// no length skips the cutting and is handed on as it is.
void TfillDraw::hatchLine(plat::gfx::Canvas& canvas, int32_t i, double x1, double y1, double x2,
                          double y2, const TRect& vis) {
    TSimplelineDraw& style = (i % 2 != 0 && hassecondhatch) ? *hatch2 : *hatch1;
    const double len = std::hypot(x2 - x1, y2 - y1);
    if (len > 0) {
        // Only the visible part is handed on, its start moved back to a whole pattern repeat so
        // that dashes keep their places.
        const draw_p::Twindow w = draw_p::segmentWindow(x1, y1, x2, y2, len, vis,
                                                        double(style.width) + style.backwidth + 2);
        if (!(w.lo < w.hi))
            return;
        double lo = w.lo;
        // With a repeat of 12, a visible part starting at 50 along the line is drawn from 48.
        if (style.patternRepeat > 0)
            lo = std::floor(lo / style.patternRepeat) * style.patternRepeat;
        const double ux = (x2 - x1) / len;
        const double uy = (y2 - y1) / len;
        const double hi = w.hi;
        // The far end is computed first, as both ends are measured from the original start, which
        // the next two lines overwrite.
        x2 = x1 + ux * hi;
        y2 = y1 + uy * hi;
        x1 += ux * lo;
        y1 += uy * lo;
    }
    style.Draw(canvas, Tpoints{{round32(x1), round32(y1)}, {round32(x2), round32(y2)}});
}

void TfillDraw::straightHatch(plat::gfx::Canvas& canvas, const TRect& whole, const Tpitch& p,
                              bool vertical, bool offset, const TRect& vis) {
    // Lines lie on screen multiples of the repeat: the visible part of the box is enough.
    const TRect box = meet(whole, grown(vis, p.d + 2));
    if (box.isEmpty())
        return;
    const double d = p.d;
    const double x0 = std::trunc(box.left / d) * d;
    const double y0 = std::trunc(box.top / d) * d;
    int32_t i = 0;
    if (vertical) {
        for (double x = x0; x <= box.right; ++i) {
            hatchLine(canvas, i, x, y0, x, box.bottom, vis);
            // The increment of i comes after the body, so the gap is chosen by the line just
            // drawn: p1 after an even line, p2 after an odd one.
            x += i % 2 == 0 ? p.p1 : p.p2;
        }
        return;
    }
    // For offset hatches odd lines start half a dash pattern further left, which staggers the
    // dashes like bricks; a pattern repeat of 16 shifts them by 8. Lines without a pattern use
    // half the line repeat.
    const double s = hatch1->patternRepeat > 0 ? hatch1->patternRepeat / 2 : d / 2;
    for (double y = y0; y <= box.bottom; ++i) {
        const double start = offset && i % 2 != 0 ? x0 - s : x0;
        hatchLine(canvas, i, start, y, box.right, y, vis);
        y += i % 2 == 0 ? p.p1 : p.p2;
    }
}

// Starts at the middle of the box's left side and steps towards the middle of the top for left
// lines, or of the bottom for right ones, drawing a line from each point across the box. The box
// must be the enlarged square made by doDraw, with L the diagonal of the box before that.
void TfillDraw::diagonalHatch(plat::gfx::Canvas& canvas, const TRect& box, const Tpitch& p,
                              double L, bool left, const TRect& vis) {
    const double d = p.d;
    double x = box.left;
    double y = (double(box.top) + box.bottom) / 2;
    const double cx = (double(box.left) + box.right) / 2;
    // A left hatch line keeps x - y along it, a right one x + y; a step s moves that by 2s.
    const TRect v = grown(vis, 2);
    // These are the extremes of x - y or x + y over the corners of the visible box; a line whose
    // value lies outside them misses the canvas.
    const double cmin = left ? double(v.left) - v.bottom : double(v.left) + v.top;
    const double cmax = left ? double(v.right) - v.top : double(v.right) + v.bottom;
    double c = left ? x - y : x + y;
    int64_t i = 0;
    const double period = p.p1 + p.p2;
    if (c < cmin) {
        // Skips whole periods of two lines, so that positions and the even and odd styles stay as
        // if counted from the start. With gaps of 5 and 65 to go, n = floor(65 / 20) = 3: x moves
        // by 30, c by 60 and i by 6.
        const double n = std::floor((cmin - c) / (2 * period));
        x += n * period;
        y += left ? -n * period : n * period;
        c += 2 * n * period;
        i += 2 * static_cast<int64_t>(n);
    }
    while (x < cx && c <= cmax) {
        if (left)
            hatchLine(canvas, static_cast<int32_t>(i % 2), x - d, y - d, x + L + d, y + L + d, vis);
        else
            hatchLine(canvas, static_cast<int32_t>(i % 2), x - d, y + d, x + L + d, y - L - d, vis);
        const double step = i % 2 == 0 ? p.p1 : p.p2;
        x += step;
        y += left ? -step : step;
        c += 2 * step;
        ++i;
    }
}

// Lays symbols or dots on the triangular lattice, with optional jitter. Symbols are drawn once at
// a large size and then scaled into place at each point.
void TfillDraw::dosymbols(plat::gfx::Canvas& canvas, TRect box, const Tpitch& p, const TRect& vis) {
    Trandom random;
    const double d = p.d;
    const double r = p.p2;
    plat::gfx::DC& dc = *canvas.handle();
    const bool symbols = filltype == 9;
    double reach = 0;
    if (symbols) {
        const auto predraw = [](TsymbolDraw& sym, TcanvasBitmap& bm) {
            const double saved = sym.size;
            // The size is changed just for the pre-drawing and put back, because it belongs to the
            // loaded style. White is both the background and the transparent colour, so pure white
            // inside a symbol lets the ground show through too.
            sym.size = kDrawn;
            bm.setSize(kWork, kWork);
            bm.fill(kWhite);
            sym.Draw(bm.canvas(), kWork / 2, kWork / 2);
            bm.transparent = true;
            bm.transparentColour = kWhite;
            sym.size = saved;
            return round32(std::clamp(saved / 2, 0.0, 1e6));
        };
        halfSize1 = predraw(*symbol1, *bm1);
        reach = halfSize1;
        if (hassecondsymbol) {
            halfSize2 = predraw(*symbol2, *bm2);
            reach = std::max(reach, double(halfSize2));
        }
    } else {
        canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        canvas.brush().setColor(r_colour::FadeColour(kWhite, dotcolour, dottint));
        // The largest size a dot can reach, as the random factor stays below 1 + 4 * randomness /
        // 100: a dot size of 2 with 50 gives 6.
        reach = std::max(0.0, dotsize * (1 + 4 * std::max(0.0, dotsizerandomness) / 100));
    }
    box = grown(box, std::nearbyint(d));
    // Points further off the canvas than a jitter and a symbol cannot show.
    box = meet(box, grown(vis, reach + d * (1 + std::fabs(randomness) / 100) + 2));
    if (box.isEmpty())
        return;
    const double colIndex = std::trunc(box.left / d);
    const double x0 = colIndex * d;
    const double rowIndex = std::trunc(box.top / r);
    const double y0 = rowIndex * r;
    const bool spill = symbols && symbolsspillout;
    std::vector<TPoint> kept[2];
    for (int64_t k = 0;; ++k) {
        // Computed from the row number rather than summed up, so rounding errors do not build up
        // down the lattice.
        const double y = y0 + double(k) * r;
        if (y > box.bottom)
            break;
        // Rows and columns alternate by their index on the screen grid, so the lattice does not
        // move when the box is cut to the canvas.
        const bool odd = std::fmod(std::fabs(rowIndex + double(k)), 2.0) == 1.0;
        const double x1 = odd ? x0 - d / 2 : x0;
        const double x2 = box.right;
        const double len = x2 - x1;
        // Neighbouring columns take different symbols, and the row's parity is added in: column 3
        // in an odd row starts at 1 + 1 = 2 and so takes the first symbol.
        int64_t counter = (odd ? 1 : 0) + static_cast<int64_t>(std::fmod(std::fabs(colIndex), 2.0));
        for (double t = 0; t < len; t += d, ++counter) {
            const double u = t / len;
            double jx = 0;
            double jy = 0;
            if (randomness > 0) {
                // The shift is at most half of d * randomness / 100 either way: d = 20 with a
                // randomness of 50 moves a point by up to 5.
                jx = (random.next() - 0.5) * d * randomness / 100;
                jy = (random.next() - 0.5) * d * randomness / 100;
            }
            const double fx = jx + x1 + (x2 - x1) * u;
            const double fy = jy + y;
            // A point jittered further off the canvas than its symbol or dot reaches cannot show.
            if (!(fx >= vis.left - reach - 1 && fx <= vis.right + reach + 1 &&
                  fy >= vis.top - reach - 1 && fy <= vis.bottom + reach + 1))
                continue;
            const int32_t px = round32(fx);
            const int32_t py = round32(fy);
            if (symbols) {
                const bool second = counter % 2 != 0 && hassecondsymbol;
                if (spill) {
                    // With spill-out, a symbol counts as inside when its centre passes the clip,
                    // so this test has to run while the clip is still set; the drawing waits until
                    // after the loops.
                    if (dc.ptVisible(px, py))
                        kept[second ? 1 : 0].push_back({px, py});
                } else {
                    doSymbol(canvas, second, px, py);
                }
                continue;
            }
            // No dot is larger than the canvas it is drawn on.
            const int32_t size =
                std::clamp(round32((random.next() * 4 * dotsizerandomness / 100 + 1) * dotsize), 1,
                           std::max(1, vis.width() + vis.height()));
            if (size == 1)
                dc.setPixel(px, py, canvas.brush().color());
            else
                canvas.fillRect({px, py, px + size, py + size});
        }
    }
    if (spill) {
        // The clip is lifted so that the kept symbols are drawn whole across the edge of the
        // shape, and must be put back before returning. Second symbols come after the first ones
        // and so lie on top of them.
        tran->saveclip(canvas);
        dc.selectClipRgn(nullptr);
        for (int s = 0; s < 2; ++s)
            for (const TPoint& q : kept[s])
                doSymbol(canvas, s == 1, q.x, q.y);
        tran->unclip();
    }
}

// Enlarges the ground under the square to the work size, lays the symbol over it there and scales
// the result back. Doing the transparency at the large size lets the scaling mix the symbol's
// edges with the real ground instead of white. dosymbols must have prepared the bitmaps and half
// sizes.
void TfillDraw::doSymbol(plat::gfx::Canvas& canvas, bool second, int32_t x, int32_t y) {
    const int32_t h = second ? halfSize2 : halfSize1;
    if (h <= 0)
        return;
    const TRect square{x - h, y - h, x + h, y + h};
    TcanvasBitmap& work = second ? *bm2a : *bm1a;
    TcanvasBitmap& shape = second ? *bm2 : *bm1;
    work.setSize(kWork, kWork);
    work.canvas().copyRect({0, 0, kWork, kWork}, canvas, square);
    shape.drawTo(work.canvas(), 0, 0);
    if (osDraw)
        osDraw->BitmapToBox(canvas, work.bitmap(), square);
    else
        canvas.stretchDraw(square, work.bitmap());
}

// rings holds the number of points in each ring of the outline; the other overloads pass a single
// ring.
void TfillDraw::DrawPerimeter(plat::gfx::Canvas& canvas, const Tpoints& points, const TiList& rings,
                              const TRect& box) {
    perimeter(canvas, points, &rings, box);
}

void TfillDraw::DrawPerimeter(plat::gfx::Canvas& canvas, const Tpoints& points, const TRect& box) {
    if (edgewidth != 0)
        perimeter(canvas, points, nullptr, box);
}

void TfillDraw::DrawPerimeter(plat::gfx::Canvas& canvas, const TRect& box) {
    if (edgewidth == 0)
        return;
    // The first corner is repeated because a polyline does not close itself.
    const Tpoints ring{{box.left, box.top},
                       {box.left, box.bottom},
                       {box.right, box.bottom},
                       {box.right, box.top},
                       {box.left, box.top}};
    perimeter(canvas, ring, nullptr, box);
}

// Strokes the outline into a grey mask and then has the blender lay the edge colour through it, so
// overlapping strokes of the band do not add up in opacity.
void TfillDraw::perimeter(plat::gfx::Canvas& canvas, const Tpoints& points, const TiList* rings,
                          TRect box) {
    if (edgewidth <= 0 || points.empty() || !canvas.handle())
        return;
    // The mask covers only what the canvas shows of the band.
    box = meet(grown(box, edgewidth), draw_p::visibleBox(canvas));
    if (box.isEmpty())
        return;
    const int32_t w = box.right - box.left;
    const int32_t h = box.bottom - box.top;
    graybm->grow(w, h);
    graybm->fill(0);
    plat::gfx::Canvas& g = graybm->canvas();
    plat::gfx::DC& gdc = graybm->dc();
    Tpoints moved;
    moved.reserve(points.size());
    // Points are shifted to the mask's origin in 64 bits and limited to 2^30 either way, since
    // far-off points could overflow a 32-bit subtraction.
    for (const TPoint& q : points)
        moved.push_back({static_cast<int32_t>(std::clamp<int64_t>(
                             int64_t{q.x} - box.left, -(int64_t{1} << 30), int64_t{1} << 30)),
                         static_cast<int32_t>(std::clamp<int64_t>(
                             int64_t{q.y} - box.top, -(int64_t{1} << 30), int64_t{1} << 30))});
    TiList counts;
    if (rings)
        counts = *rings;
    else
        counts.push_back(static_cast<int32_t>(moved.size()));
    bool clipped = false;
    // The pen is centred on the outline, so clipping to the path leaves the inner half of the
    // band. The clip must be set before the strokes, and is undone just when clipToPath reported
    // one.
    if (!edgeOut) {
        gdc.beginPath();
        TosDraw::polyline(g, moved, counts);
        gdc.endPath();
        clipped = tran->clipToPath(g);
    }
    if (edgegraded) {
        // A stroke of the same grey as the wider one before it only paints that grey again: of a
        // run of widths of one grey just the widest is drawn, so that a band of any width takes
        // at most as many strokes as there are greys.
        TColor wider = -1;
        // The widest stroke goes first and narrower ones cover its middle, which builds the
        // gradient: an edge width of 4 fades by 100, 75, 50 and 25 percent.
        for (int32_t pw = edgewidth; pw >= 1; --pw) {
            const TColor grey = r_colour::FadeColour(kWhite, 0, 100.0 * pw / edgewidth);
            if (grey == wider)
                continue;
            wider = grey;
            draw_p::plainPen(g, pw, grey);
            TosDraw::polyline(g, moved, counts);
        }
    } else {
        draw_p::plainPen(g, edgewidth, kWhite);
        TosDraw::polyline(g, moved, counts);
    }
    if (clipped)
        tran->unclip();
    if (!blend)
        blend = std::make_unique<Tblend>();
    blend->Texture(canvas, graybm->bitmap(), edgecolour, edgeopacity, box.left, box.top, w, h);
}

} // namespace qv::r_style
