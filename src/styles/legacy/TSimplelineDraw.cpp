/*
 * Turns a style record into pixel widths, faded colours and a list of steps, then walks a polyline
 * by those steps to draw it dashed, dotted, with symbols or as a zig-zag. load converts the record
 * and ends in settype, which builds the steps from the pixel lengths, so a later change to dash,
 * dot, gap or spacing has no effect until settype runs again. Draw lays the back line, picks the
 * pens and hands patterned types to doline once or twice. doline finds the canvas through fcanvas,
 * which Draw sets first, and leaves a symbol's place and direction in the object's fields for the
 * onSymbol handler.
 */
#include "styles/legacy/TSimplelineDraw.h"

#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TLineData.h"
#include "styles/legacy/r_styleDraw_p.h"

#include <cmath>
#include <vector>

namespace qv::r_style {

namespace {

TColor fadedFromWhite(TColor colour, int32_t tint) {
    return r_colour::FadeColour(0xFFFFFF, colour, tint);
}

// Without a style manager the millimetres pass through as pixels and min is not applied.
double lineDataPixels(double mms, double min) {
    return styleman ? styleman->PixelWidthD(mms, min) : mms;
}

} // namespace

TSimplelineDraw::TSimplelineDraw() {
    clear();
}

// Leaves spacing, offset, markReach and the symbol handler as they were.
void TSimplelineDraw::clear() {
    width = styleman ? styleman->PixelWidth(0.2) : 1;
    colour = 0;
    autocolour = 0;
    dotcolour = -1;
    backcolour = -1;
    dash = 4;
    dot = 1;
    gap = 2;
    backwidth = 0;
    hasSecondSymbol = false;
    settype(20);
}

void TSimplelineDraw::load(TLineData* ld) {
    clear();
    // Type 19 draws nothing, so a null record leaves an object whose Draw returns at once.
    settype(19);
    if (!ld)
        return;
    width = std::max(1, styleman ? styleman->PixelWidth(ld->width) : plat::round32(ld->width));
    colour = fadedFromWhite(ld->colour, ld->tint);
    // Type 22 takes the line's colour because its pieces are all step 0, which the first walk
    // strokes with the line's pen.
    if (ld->dotcolour == -1 || ld->linetype == 22)
        dotcolour = colour;
    else
        dotcolour = fadedFromWhite(ld->dotcolour, ld->dottint);
    if (ld->gap < 0.1)
        ld->gap = 2;
    gap = lineDataPixels(ld->gap, 2);
    if (ld->dot < 0.1)
        ld->dot = 0.1;
    // The dot is as long as the line is wide, whatever the record's dot says.
    dot = lineDataPixels(ld->width, 1);
    if (ld->dash < 0.3)
        ld->dash = 3;
    dash = lineDataPixels(ld->dash, 3);
    if (ld->spacing < 0.3)
        ld->spacing = 2;
    spacing = lineDataPixels(ld->spacing, 3);
    if (!ld->withBackLine) {
        backcolour = -1;
    } else {
        backcolour = fadedFromWhite(ld->backcolour, ld->backtint);
        if (ld->linetype == 25) {
            backwidth = styleman ? styleman->PixelWidth(ld->backextrawidth)
                                 : plat::round32(ld->backextrawidth);
        } else {
            const double w = ld->width + ld->backextrawidth;
            backwidth = styleman ? styleman->PixelWidth(w) : plat::round32(w);
            if (ld->backextrawidth > 0 && backwidth < width + 2)
                backwidth = width + 2;
        }
    }
    autocolour = ld->autocolour;
    // Must come last, because the steps are computed from the lengths set above.
    settype(ld->linetype);
}

void TSimplelineDraw::settype(int32_t type) {
    ftype = type;
    // Distance from the end of a dash to the centre of a dot. With dash 4, dot 1 and gap 2 it is
    // 2.5, so type 24 gets the steps 4, 2.5, 0, 3, 0, 2.5 and a repeat of 12.
    const double x = dot / 2 + gap;
    switch (type) {
    case 21:
        step = {dash, gap};
        break;
    case 22:
        step = {0, gap + dot};
        break;
    case 23:
        step = {dash, x, 1, x};
        break;
    case 24:
        step = {dash, x, 0, gap + dot, 0, x};
        break;
    case 25:
        // Two equal halves put an odd boundary, where a symbol goes, once in every spacing.
        step = {spacing / 2, spacing / 2};
        offset = 1;
        break;
    case 26:
        step = {dash, dash};
        offset = gap;
        break;
    default:
        step.clear();
        break;
    }
    steps = static_cast<int32_t>(step.size());
    patternRepeat = 0;
    for (double s : step)
        patternRepeat += s;
}

void TSimplelineDraw::Draw(plat::gfx::Canvas& canvas, const Tpoints& xy) {
    if (xy.size() < 2 || ftype == 19)
        return;
    fcanvas = &canvas;
    const int32_t roadstatus = styleman ? styleman->roadstatus : 0;
    // A roadstatus of 1 draws the back line alone and 2 or more the line alone, so that crossing
    // roads can be laid in layers; 0 draws both.
    if (backcolour != -1 && roadstatus < 2) {
        draw_p::plainPen(canvas, backwidth, backcolour);
        canvas.polyline(xy);
    }
    if (roadstatus == 1)
        return;
    draw_p::plainPen(canvas, width, colour);
    // One walk is enough when the pen is at most a pixel wide and the dots share the line's
    // colour. The pen's width is read back from the canvas, so plainPen has to run before this.
    const bool twoPass = (ftype == 22 || ftype == 23 || ftype == 24) &&
                         !(canvas.pen().width() <= 1 && colour == dotcolour);
    if (width > 1 && ftype != 22)
        draw_p::geometricPen(canvas, width, colour, false);
    // Types without steps (the wavy, custom and arrow lines) are drawn solid here.
    if (ftype == 20 || step.empty() || !(patternRepeat > 0)) {
        canvas.polyline(xy);
        return;
    }
    // doline takes the step index modulo the number of steps and divides by patternRepeat, so it
    // may only be reached past the check above.
    doline(xy, 0, twoPass);
    if (twoPass) {
        draw_p::plainPen(canvas, width, dotcolour);
        if (width > 1)
            draw_p::geometricPen(canvas, width, dotcolour, true);
        doline(xy, 1, twoPass);
    }
}

// The walk. `p` is the distance from the current segment's start to the next boundary; the
// boundary ends step `index` (-1 before the first). Off the canvas (grown by a pattern repeat
// and what a piece or mark can reach) whole repeats are skipped arithmetically: the step index
// stays, the zig-zag side and the symbol count move on as the skipped repeats would have moved
// them, and the pen is put where the skipped walk would have left it.
void TSimplelineDraw::doline(const Tpoints& xy, int32_t pass, bool twoPass) {
    plat::gfx::Canvas& canvas = *fcanvas;
    plat::gfx::DC* dc = canvas.handle();
    if (!dc)
        return;
    const int32_t n = static_cast<int32_t>(step.size());
    double p = 0;
    if (ftype == 25) {
        double total = 0;
        for (size_t i = 1; i < xy.size(); ++i)
            total += std::hypot(xy[i].x - xy[i - 1].x, xy[i].y - xy[i - 1].y);
        // Half the remainder goes before the first symbol, which centres the row: a line of 100
        // with spacing 30 leaves 10, so symbols stand at 5, 35, 65 and 95.
        if (spacing > 0)
            p = std::fmod(total, spacing) / 2;
    }
    int32_t index = -1;
    int32_t counter = 0;
    bool pathOpen = false;
    const TRect box = draw_p::visibleBox(canvas);
    const double margin = patternRepeat + width + backwidth + markReach + 2;

    auto strokeRule = [&](int32_t at) {
        // At an odd boundary the finished piece is the step before it: 1 means step 0, the dash,
        // and 3 or 5 means a dot. A piece that belongs to the other walk is dropped with its path.
        const bool stroke = !twoPass || (pass == 0 ? at == 1 : at > 1);
        if (stroke)
            dc->strokePath();
        else
            dc->abortPath();
    };

    canvas.moveTo(xy[0].x, xy[0].y);
    for (size_t i = 0; i + 1 < xy.size(); ++i) {
        const draw_p::Tsegment sg = draw_p::segmentOf(xy, i);
        const double x1 = sg.x1;
        const double y1 = sg.y1;
        const double len = sg.len;
        const double ux = sg.ux;
        const double uy = sg.uy;
        auto pointAt = [&](double d, double side) {
            return TPoint{plat::round32(x1 + d * ux - side * uy),
                          plat::round32(y1 + d * uy + side * ux)};
        };
        if (ftype == 25) {
            symboldx = ux;
            symboldy = uy;
        }
        const draw_p::Twindow w = draw_p::segmentWindow(x1, y1, sg.x2, sg.y2, len, box, margin);
        while (p < len) {
            if (index >= 0) {
                // Whole repeats to jump. Before the window, a repeat of 10 with p at 3 and the
                // window starting at 95 gives 9 and p becomes 93. Past the window the jump runs
                // towards the segment's end instead.
                double k = 0;
                if (p < w.lo - patternRepeat)
                    k = std::floor((w.lo - p) / patternRepeat);
                else if (p > w.hi + patternRepeat)
                    k = std::floor((len - p) / patternRepeat);
                if (k >= 1) {
                    p += k * patternRepeat;
                    const bool odd = std::fmod(k, 2) != 0;
                    if (ftype == 25) {
                        // One repeat holds one symbol, and only the parity of the count matters,
                        // so the remainder of k is enough.
                        counter += static_cast<int32_t>(std::fmod(k, 2));
                        if (odd)
                            offset = -offset;
                    } else if (ftype == 26) {
                        if (odd)
                            offset = -offset;
                        // The previous boundary: off the line after an even one.
                        const double side = index % 2 == 1 ? -offset : 0;
                        const TPoint q = pointAt(p - step[static_cast<size_t>(index)], side);
                        canvas.moveTo(q.x, q.y);
                    } else if (index % 2 == 0) {
                        // A drawn piece is in progress, so its start moves along with it. Inside a
                        // gap nothing is needed, since the next boundary opens a new path.
                        const TPoint q = pointAt(p - step[static_cast<size_t>(index)], 0);
                        dc->moveTo(q.x, q.y);
                    }
                    if (!(p < len))
                        break;
                }
            }
            // Tested against 0 rather than 1 because -1 % 2 is -1 in C++, and the start of the
            // line must count as odd.
            const bool oddIndex = index % 2 != 0;
            if (ftype == 26) {
                if (oddIndex) {
                    const TPoint q = pointAt(p, 0);
                    if (index == -1)
                        canvas.moveTo(q.x, q.y);
                    else
                        canvas.lineTo(q.x, q.y);
                } else {
                    const TPoint q = pointAt(p, offset);
                    offset = -offset;
                    if (p > 0)
                        canvas.lineTo(q.x, q.y);
                    canvas.setPixels(q.x, q.y, colour);
                }
            } else if (ftype == 25) {
                if (oddIndex) {
                    const TPoint q = pointAt(p, 0);
                    symbolx = q.x;
                    symboly = q.y;
                    isSecondSymbol = hasSecondSymbol && counter % 2 == 1;
                    if (onSymbol.assigned()) {
                        onSymbol(this);
                    } else {
                        const int32_t r = plat::round32(step[0] / 4);
                        canvas.ellipse(q.x - r, q.y - r, q.x + r, q.y + r);
                    }
                    offset = -offset;
                    ++counter;
                }
            } else {
                const TPoint q = pointAt(p, 0);
                if (oddIndex) {
                    // The previous piece is stroked only here, when the gap after it has ended and
                    // the next piece starts.
                    if (pathOpen) {
                        dc->endPath();
                        strokeRule(index);
                    }
                    dc->beginPath();
                    pathOpen = true;
                    dc->moveTo(q.x, q.y);
                } else if (p > 0) {
                    dc->lineTo(q.x, q.y);
                    dc->setPixel(q.x, q.y, colour);
                }
            }
            index = (index + 1) % n;
            p += step[static_cast<size_t>(index)];
        }
        // index now names the step under way. An even one is a drawn piece, so it bends through
        // the vertex instead of cutting the corner.
        if (ftype != 25 && ftype != 26 && index % 2 == 0)
            dc->lineTo(xy[i + 1].x, xy[i + 1].y);
        // The zig-zag does not visit inner vertices; it is only brought back to the line's last
        // point.
        if (ftype == 26 && i + 2 == xy.size())
            canvas.lineTo(xy[i + 1].x, xy[i + 1].y);
        // Carries the rest of the step over the vertex: a boundary at 12 on a segment of 10 falls
        // 2 into the next one.
        p -= len;
    }
    if (pathOpen) {
        dc->endPath();
        // A piece cut off by the end of the line is given the index of the gap that would follow
        // it, as strokeRule expects.
        if (index % 2 == 0)
            ++index;
        if (ftype != 25)
            strokeRule(index);
        else
            dc->abortPath();
    }
}

void TSimplelineDraw::DrawPath(plat::gfx::Canvas& canvas) {
    plat::gfx::DC* dc = canvas.handle();
    if (!dc)
        return;
    // Curves become straight segments first, because the walk knows only polylines. The points are
    // copied out before any drawing, since doline begins paths of its own.
    dc->flattenPath();
    std::vector<TPoint> pts;
    std::vector<uint8_t> types;
    if (dc->getPath(pts, types) <= 0)
        return;
    std::vector<Tpoints> lines;
    for (size_t i = 0; i < pts.size(); ++i) {
        // The close flag can be combined with a point's type, so it is masked off before the
        // comparison. The first point opens a polyline whatever its type.
        if (lines.empty() ||
            (i > 0 && (types[i] & ~plat::gfx::PT_CLOSEFIGURE) == plat::gfx::PT_MOVETO))
            lines.emplace_back();
        lines.back().push_back(pts[i]);
    }
    for (const Tpoints& line : lines)
        Draw(canvas, line);
}

} // namespace qv::r_style
