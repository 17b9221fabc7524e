/*
 * Draws a polyline in a style made of several parts, and picks such a style by level for the lines
 * of a hierarchy. TlineDraw::load fills the parts from a style definition; Draw paints them from
 * the bottom up: the undersides of the ends, the base line, the centre line and its marks, the two
 * sides, then the ends proper. Draw stores the canvas in a member, where side, finishlines and the
 * symbol callback find it. ThierarchyLines refills a style definition for each line, loads it and
 * draws.
 */
#include "styles/legacy/TlineDraw.h"

#include "foundation/Ttrans.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "geometry/TbufferLite.h"
#include "geometry/TlineMan.h"
#include "platform/gfx/Canvas.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TFancyLineData.h"
#include "styles/legacy/TSimplelineDraw.h"
#include "styles/legacy/TeffectData.h"
#include "styles/legacy/TlineEnd.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/TsymbolDraw.h"
#include "styles/legacy/r_styleDraw_p.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace qv::r_style {

TlineDraw::TlineDraw()
    : trans(std::make_unique<Ttrans>()), base(std::make_unique<TSimplelineDraw>()),
      left(std::make_unique<TSimplelineDraw>()), right(std::make_unique<TSimplelineDraw>()),
      centre(std::make_unique<TSimplelineDraw>()), symbol1(std::make_unique<TsymbolDraw>()),
      symbol2(std::make_unique<TsymbolDraw>()), start(std::make_unique<TlineEnd>(this)),
      finish(std::make_unique<TlineEnd>(this)), righteffect(std::make_unique<TeffectData>(nullptr)),
      lefteffect(std::make_unique<TeffectData>(nullptr)),
      centreeffect(std::make_unique<TeffectData>(nullptr)) {
    base->onSymbol = {this, &TlineDraw::doLineSymbol};
    start->isStart = true;
    clear();
}

TlineDraw::~TlineDraw() = default;

// Type 19 stands for a part that is not drawn: Draw and side test for it, so after clear the
// centre and side lines are left out.
void TlineDraw::clear() {
    base->clear();
    for (TSimplelineDraw* sl : {right.get(), left.get(), centre.get()}) {
        sl->clear();
        sl->settype(19);
    }
    righteffect->clear();
    lefteffect->clear();
    centreeffect->clear();
    symbol1->clear();
    symbol2->clear();
    start->clear();
    finish->clear();
    base->markReach = 0;
}

void TlineDraw::load(Tstyledef* sd) {
    if (!sd || !sd->Line) {
        clear();
        return;
    }
    TFancyLineData& ld = *sd->Line;
    base->load(ld.base.get());
    base->hasSecondSymbol = ld.hassecondsymbol;
    if (!ld.base)
        base->settype(20);
    right->load(ld.right.get());
    centre->load(ld.centre.get());
    left->load(ld.left.get());
    if (ld.symbol)
        symbol1->load(ld.symbol.get());
    if (ld.symbol2)
        symbol2->load(ld.symbol2.get());
    // Symbols reach half their size beyond their place: the base line's walk keeps placing
    // them that far outside the canvas.
    base->markReach = std::max(symbol1->size, symbol2->size) / 2;
    symbolorientation = ld.symbolOrientation;
    righteffect->assign(ld.righteffect.get());
    lefteffect->assign(ld.lefteffect.get());
    centreeffect->assign(ld.centreeffect.get());
    start->load(ld.startEnd.get());
    finish->load(ld.finishEnd.get());
}

// Each end gets its own vertex first and the neighbouring one second, so both look from the tip
// into the line. A closed line has no ends, and a single point gives no direction.
void TlineDraw::finishlines(const Tpoints& xy, bool closed) {
    if (closed || xy.size() < 2)
        return;
    const size_t n = xy.size();
    start->Draw(*canvas, xy[0].x, xy[0].y, xy[1].x, xy[1].y);
    finish->Draw(*canvas, xy[n - 1].x, xy[n - 1].y, xy[n - 2].x, xy[n - 2].y);
}

// The offset line may come back as several pieces, each drawn as a line of its own. With reverse
// set the marks are walked backwards, which flips the normal they grow along, so the left and
// right rows grow to opposite sides.
void TlineDraw::side(const Tpoints& xy, bool closed, double distance, TSimplelineDraw& sl,
                     const TeffectData& effect, bool reverse) {
    if (sl.linetype() == 19 && effect.effectType == 0)
        return;
    if (!buffer) {
        draw_p::ensureGeometry();
        buffer = std::make_unique<TbufferLite>();
    }
    buffer->execute(xy, distance, closed);
    const TpolyPoints pieces = buffer->resultsi;
    const TRect box = canvas->clipRect();
    // Resampling costs the piece's length; pieces far longer than the canvas keep their
    // vertices (the marks walk them all the same, skipping what cannot be seen).
    const double reach =
        16.0 * (std::abs(box.right - box.left) + std::abs(box.bottom - box.top) + 64.0);
    for (const Tpoints& piece : pieces) {
        if (sl.linetype() != 19)
            sl.Draw(*canvas, piece);
        if (effect.effectType == 0)
            continue;
        Tpoints even = piece;
        // For a clip box of 800 by 600 the limit is 16 * (800 + 600 + 64) = 23424 pixels.
        if (lineman->linelength(even) <= reach)
            lineman->resample(even, 6);
        Lineeffect(*canvas, even, false, reverse, styleman->colourFromName(effect.colourStr),
                   sl.width, effect);
    }
}

void TlineDraw::Draw(plat::gfx::Canvas& cv, const Tpoints& xy, bool closed) {
    canvas = &cv;
    if (!closed && xy.size() >= 2) {
        const size_t n = xy.size();
        start->PreDraw(cv, xy[0].x, xy[0].y, xy[1].x, xy[1].y);
        finish->PreDraw(cv, xy[n - 1].x, xy[n - 1].y, xy[n - 2].x, xy[n - 2].y);
    }
    if (base->linetype() != 19)
        base->Draw(cv, xy);
    // With roadstatus 1 the centre and the sides are left out. The ends show only what PreDraw
    // painted, since TlineEnd::Draw adds no shape in this state.
    if (styleman && styleman->roadstatus == 1) {
        finishlines(xy, closed);
        return;
    }
    if (centre->linetype() != 19)
        centre->Draw(cv, xy);
    if (centreeffect->effectType != 0 && styleman)
        Lineeffect(cv, xy, true, false, styleman->colourFromName(centreeffect->colourStr),
                   centre->width, *centreeffect);
    const double d = base->backcolour >= 0 ? base->backwidth / 2.0 : base->width / 2.0;
    if (styleman)
        side(xy, closed, -d, *right, *righteffect, false);
    // A failure on the left side is reported and the drawing goes on.
    char mark = 'a';
    try {
        mark = 'b';
        if (styleman)
            side(xy, closed, d, *left, *lefteffect, true);
        mark = 'e';
    } catch (const std::exception&) {
        r_base::yo(std::string("left line draw: ") + mark);
    }
    finishlines(xy, closed);
}

// Runs while the base line is being drawn and reads the symbol's place and direction from the
// sender; the canvas is the one Draw stored.
void TlineDraw::doLineSymbol(plat::TObject* sender) {
    auto* sl = dynamic_cast<TSimplelineDraw*>(sender);
    if (!sl || !canvas)
        return;
    TsymbolDraw& sym = sl->isSecondSymbol ? *symbol2 : *symbol1;
    switch (symbolorientation) {
    case 0:
        sym.Draw(*canvas, sl->symbolx, sl->symboly);
        break;
    case 1:
        sym.Draw(*canvas, sl->symbolx, sl->symboly, sl->symboldx, -sl->symboldy);
        break;
    case 2:
        // This pair is a quarter turn away from that of orientation 1: for a line running right,
        // (1, 0), it is (0, 1), where orientation 1 passes (1, 0).
        sym.Draw(*canvas, sl->symbolx, sl->symboly, sl->symboldy, sl->symboldx);
        break;
    default:
        break;
    }
}

ThierarchyLines::ThierarchyLines() = default;

void ThierarchyLines::loadDefs(const plat::TStringList& list) {
    flist.clear();
    for (int i = 0; i < list.count(); ++i)
        flist.add(list[i]);
}

void ThierarchyLines::DrawHierarchicalLine(Tview& vw, int32_t level, const Txyvalues& xy) {
    if (!line || !styledef || !vw.canvas || !styleman)
        return;
    Tpoints pts;
    vw.screenXY(xy, pts);
    styleman->ppmm = vw.ppmm();
    styledef->clear();
    styledef->obType = 2;
    auto apply = [&](std::string_view key, std::string_view value) {
        styledef->setProperty(key, value);
    };
    // A text in the list replaces the built-in style as a whole, even when it is empty; levels
    // past the end of the list get the built-in one.
    if (level >= 0 && level < flist.count()) {
        const std::string& text = flist[level];
        size_t from = 0;
        // For "line.width=2,line.type=dashed" the first item ends at the comma at 12, the second
        // at the text's end, 29; from then becomes 30 and the loop stops. Items without "=" are
        // ignored, and a value may itself contain "=".
        while (from <= text.size()) {
            size_t to = text.find(',', from);
            if (to == std::string::npos)
                to = text.size();
            const std::string_view item(text.data() + from, to - from);
            const size_t eq = item.find('=');
            if (eq != std::string_view::npos)
                apply(item.substr(0, eq), item.substr(eq + 1));
            from = to + 1;
        }
    } else {
        switch (level) {
        case 0:
            apply("line.width", "2");
            break;
        case 1:
            apply("line.width", "1");
            break;
        case 2:
            apply("line.width", "0.5");
            apply("line.type", "dashed");
            break;
        case 3:
            apply("line.width", "0.3");
            apply("line.type", "dashed");
            apply("line.gap", "2");
            break;
        case 4:
            apply("line.width", "0.2");
            apply("line.type", "dashed");
            apply("line.gap", "3");
            apply("line.dash", "1");
            break;
        default:
            // Levels 5 and above; a negative level is drawn as a deep one.
            apply("line.colour", "gray");
            break;
        }
    }
    line->load(styledef);
    // Closure is judged on the world coordinates, because two distinct ends can fall on the same
    // screen pixel.
    const bool closed = lineman ? lineman->closed(xy) : xy.size() >= 2 && xy.front() == xy.back();
    line->Draw(*vw.canvas, pts, closed);
}

} // namespace qv::r_style
