// Drawing one map object with its style: the style list is poured into the drawing records,
// sizes become pixels of the view, every colour passes the colour filter, and the geometry goes
// to the fill rasteriser, the line drawer, the symbol set or the text drawer.
#include "bitmap/Tbm24.h"
#include "foundation/TfontMan.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "geometry/TlineMan.h"
#include "objects/Tgob.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/Pen.h"
#include "styles/TFancyStyleData.h"
#include "styles/TlineDraw.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "styles/TpolyClip.h"
#include "styles/TtextMan.h"
#include "symbols/TsymbolElements.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

namespace qv {

namespace g = plat::gfx;

namespace {

// An unlisted type gives an empty string rather than a null pointer, so Draw can put the result in
// stepMark without a test.
const char* typeName(int32_t type) {
    switch (type) {
    case 1:
        return "point";
    case 2:
        return "line";
    case 6:
        return "polygon";
    case 10:
        return "multipoint";
    case 11:
        return "multiline";
    case 12:
        return "multipolygon";
    case 20:
        return "text";
    case 55:
        return "link";
    case 56:
        return "node";
    case 57:
        return "spoke";
    default:
        return "";
    }
}

// Half to even, held to the 32-bit range (not-a-number gives 0).
int32_t roundPx(double v) {
    // Only not-a-number differs from itself. It has to go first, because it would fall through
    // both range tests below, and converting it to an integer is undefined.
    if (!(v == v))
        return 0;
    v = plat::roundEven(v);
    // The limits are tested after rounding and before the cast, since casting a double that does
    // not fit the integer is undefined too.
    if (v >= 2147483647.0)
        return std::numeric_limits<int32_t>::max();
    if (v <= -2147483648.0)
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

// Puts a value back when the scope ends, however it ends.
template <class T> class Restore {
public:
    // The value is copied here and written back through the reference, so the variable must
    // outlive the guard. Copying a guard is barred because the value would then be put back twice.
    explicit Restore(T& ref) : ref_(ref), saved_(ref) {}
    ~Restore() { ref_ = saved_; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& ref_;
    T saved_;
};

} // namespace

// The first rule that applies wins: a forced colour, then the ghost colour, then fading. Zero is a
// real forced colour, so "none" is any negative value. An intensity of 0 or less, or of 100 or
// more, leaves the colour unchanged; only 1 to 99 fades it, with white as the other colour.
TColor TmicroStyle::processColour(TColor colour) const {
    if (forcedColour >= 0)
        return forcedColour;
    if (ghost)
        return ghostColour;
    if (intensity <= 0 || intensity >= 100)
        return colour;
    return r_colour::FadeColour(0xFFFFFF, colour, intensity);
}

// Turns a length in map units into pixels by dividing by the map units per pixel. A legend scale
// replaces the view's own figure: with scaleForLegend 5000 and 5 pixels per millimetre, mp is 5000
// / 5000 = 1, so a length of 12 gives 12 pixels. A zero mp gives 0 instead of a division by zero.
double TmicroStyle::pxm(const Tview& view, double value) const {
    double mp = view.fmp;
    if (r_microStyle::scaleForLegend > 0 && view.fppmm > 0)
        mp = r_microStyle::scaleForLegend / (view.fppmm * 1000.0);
    return mp != 0 ? value / mp : 0;
}

// The style's unit decides the route: metres go through pxm, other sizes are millimetres times
// pixels per millimetre times the magnification. A positive size never vanishes: 0.1 mm at 4
// pixels per millimetre is 0.4, rounds to 0 and is lifted to 1. Zero and small negative sizes stay
// 0.
int32_t TmicroStyle::px1(const Tview& view, double value) const {
    const double v = fsd->fmetres ? pxm(view, value) : value * view.fppmm * view.magnify;
    const int32_t r = roundPx(v);
    return r == 0 && value > 0 ? 1 : r;
}

// As px1, but divided by about the square root of two before rounding, so a size worth 10 pixels
// gives 7. The lift to one pixel comes after the division.
int32_t TmicroStyle::px2(const Tview& view, double value) const {
    const double v = fsd->fmetres ? pxm(view, value) : value * view.fppmm * view.magnify;
    const int32_t r = roundPx(v / 1.414);
    return r == 0 && value > 0 ? 1 : r;
}

// For kinds 2, 3 and 4 the factor cancels the division in px2, so a spacing worth 10 pixels stays
// 10; for other kinds it becomes 7.
int32_t TmicroStyle::px3(const Tview& view, int32_t kind, double value) const {
    if (kind == 2 || kind == 3 || kind == 4)
        value *= 1.414;
    return px2(view, value);
}

// A canvas on the view wins. Otherwise this style keeps one canvas of its own and moves it to the
// bitmap's current device context when that has changed. The style owns that canvas, so callers
// must not delete it, and a view without a bitmap or context gives null.
g::Canvas* TmicroStyle::canvasOf(Tview& view) {
    if (view.canvas != nullptr)
        return view.canvas;
    if (view.bm24() == nullptr || view.bm24()->getBMdc() == nullptr)
        return nullptr;
    g::DC* dc = view.bm24()->getBMdc();
    if (!canvas_)
        canvas_ = std::make_unique<g::Canvas>(dc);
    else if (canvas_->handle() != dc)
        canvas_->setHandle(dc);
    return canvas_.get();
}

void TmicroStyle::Draw(Tview& view, Tgob& gob) {
    Draw(view, gob, 0, nullptr);
}

void TmicroStyle::Draw(Tview& view, Tgob& gob, bool selected) {
    Draw(view, gob, selected ? 4 : 0, nullptr);
}

void TmicroStyle::Draw(Tview& view, Tgob& gob, bool selected, const Tpoints* styles) {
    Draw(view, gob, selected ? 4 : 0, styles);
}

// The other Draw forms and DrawId end here. The style is loaded into fsd first, because every
// drawing method below reads its sizes and colours from there; then the temporary settings are
// made and the object type picks the method.
void TmicroStyle::Draw(Tview& view, Tgob& gob, int32_t state, const Tpoints* styles) {
    procName = "Draw";
    stepMark = "a";
    // The caller's boundary setting is carried round clear(), so it holds for this drawing
    // whatever clear() resets.
    const bool keepBoundaries = showBoundaries;
    clear();
    showBoundaries = keepBoundaries;
    stepMark = styles != nullptr ? "b yes" : "b no";
    if (styles != nullptr) {
        // Loading may rewrite pairs in the list it is given, so the caller's constant list is
        // copied and only the copy is handed over.
        styles_.assign(styles->begin(), styles->end());
        fsd->load(gob.fobtype, styles_);
    } else if (!gob.microstyle.empty()) {
        // Loading rewrites an old code in the object's own pairs, as it always has; the list an
        // object holds is its own, never a constant.
        fsd->load(gob.fobtype, const_cast<Tpoints&>(gob.microstyle.list()));
    } else {
        // An object without pairs loads from an emptied list; otherwise the pairs left by the
        // previous object would style this one.
        styles_.clear();
        fsd->load(gob.fobtype, styles_);
    }
    stepMark = "b1";
    // The line drawer has its own ghost and intensity, so they are handed over at each drawing,
    // before any line is drawn.
    lineDraw->ghost = ghost;
    lineDraw->intensity = intensity;
    stepMark = typeName(gob.fobtype);

    // The object-id bitmap must hold nothing but the forced colour: no antialiased text edges,
    // halos and pictures in that colour too.
    const bool forced = forcedColour >= 0;
    // The guard changes settings that outlive this call, and its destructor puts them back on
    // every way out, including the early returns for polygons and an exception. With no forced
    // colour both ends do nothing.
    struct IdBitmap {
        TmicroStyle& ms;
        bool forced;
        bool antiAlias = true;
        bool solidPictures = false;
        TColor halo = 0xFFFFFF;
        IdBitmap(TmicroStyle& style, bool on) : ms(style), forced(on) {
            if (!forced)
                return;
            // The font manager is not reached through this style, so smoothing left switched off
            // would also change text drawn elsewhere.
            if (fontman != nullptr) {
                antiAlias = fontman->antiAlias;
                fontman->antiAlias = false;
            }
            if (ms.fsymbols) {
                solidPictures = ms.fsymbols->solidPictures;
                ms.fsymbols->solidPictures = true;
            }
            halo = ms.textMan->haloColour;
            ms.textMan->haloColour = ms.forcedColour;
        }
        ~IdBitmap() {
            if (!forced)
                return;
            if (fontman != nullptr)
                fontman->antiAlias = antiAlias;
            if (ms.fsymbols)
                ms.fsymbols->solidPictures = solidPictures;
            ms.textMan->haloColour = halo;
        }
        IdBitmap(const IdBitmap&) = delete;
        IdBitmap& operator=(const IdBitmap&) = delete;
    } idBitmap(*this, forced);

    // Symbols and texts draw on a canvas; a view without one gets one on its bitmap.
    Restore<g::Canvas*> keepCanvas(view.canvas);
    // The guard above sets the view's pointer back to null at the end, so the view is not left
    // holding a canvas that belongs to this style.
    if (view.canvas == nullptr)
        view.canvas = canvasOf(view);

    // A type without a case, such as 12, draws nothing even though typeName has a word for it.
    switch (gob.fobtype) {
    case 6:
        if (!(pc != nullptr && view.bm24() != nullptr)) {
            procName = {};
            return;
        }
        {
            // The clipper must know the style's unit before it clips. The flag is cleared on both
            // the normal and the failing path because the clipper lives on after this call.
            pc->asmetres = fsd->fmetres;
            bool inView = false;
            try {
                // This has to run before drawPolygon, which fills and borders the rings now held
                // in the clipper and not the object's own points. False ends the drawing with
                // nothing painted.
                inView = pc->Polygon(view, gob.xy, gob.x1, gob.y1, gob.x2, gob.y2);
            } catch (...) {
                pc->asmetres = false;
                throw;
            }
            pc->asmetres = false;
            if (!inView) {
                procName = {};
                return;
            }
        }
        drawPolygon(view, gob);
        break;
    case 2:
    case 11:
        drawLine(view, gob);
        break;
    case 1:
        drawPoint(view, gob);
        break;
    case 20:
        drawText(view, gob, styles);
        break;
    default:
        break;
    }
    // States 3 and 4 would call the highlight hook here, which draws nothing.
    (void)state;
    procName = {};
}

// Tells how many pixels the drawing can pass beyond the object's geometry, or -1 when no bound can
// be given. It reads the style already in fsd, so a load must come first, as reachOf does. The
// tests follow what drawPolygon and the line drawer paint, so a new decoration there needs a
// matching test here.
int32_t TmicroStyle::reachPixels(const Tview& view, int32_t obType) const {
    if (showvertices)
        return -1;
    // A size in pixels, rounded up: the drawing rounds to the nearest, and a pen is at least
    // one pixel wide.
    const auto pixels = [&](double value) {
        value = std::abs(value);
        const double v = fsd->fmetres ? pxm(view, value) : value * view.fppmm * view.magnify;
        // Written as a negated "less than" so that not-a-number is caught along with huge sizes;
        // both give a million instead of an undefined cast. Other sizes round up: 2.3 becomes 3.
        if (!(v < 1e6))
            return 1000000;
        return std::max(1, static_cast<int32_t>(std::ceil(v)));
    };
    // Half a pen's width past the centre line, and two pixels for the rounding of its
    // vertices and its smoothed edge.
    const auto pen = [](int32_t width) { return (width + 1) / 2 + 2; };
    const TFancyLineData& line = fsd->lineD;
    const auto lineReach = [&]() -> int32_t {
        const TLineData& base = line.base;
        // Line ends, symbols, side lines and effects can pass beyond the pen by amounts not worked
        // out here, so any one of them gives -1. Type 19 counts as no line, so a base line of that
        // type alone reaches 0.
        if (line.startEnd.endType != 0 || line.finishEnd.endType != 0 || base.withSymbols ||
            line.left.linetype != 19 || line.right.linetype != 19 || line.centre.linetype != 19 ||
            line.lefteffect.effectType != 0 || line.righteffect.effectType != 0 ||
            line.centreeffect.effectType != 0)
            return -1;
        if (base.linetype == 19)
            return 0;
        if (base.linetype < 20 || base.linetype > 24)
            return -1;
        int32_t w = pixels(base.width);
        // The back line is taken as at least two pixels wider than the line. With a 4 pixel line
        // and an extra width of 1 pixel, the larger of 6 and 5 is 6, and the reach is 3 + 2 = 5.
        if (base.withBackLine && base.backextrawidth != 0)
            w = std::max(w + 2, pixels(base.width + base.backextrawidth));
        return pen(w);
    };
    switch (obType) {
    case 2:
    case 11:
        return lineReach();
    case 6: {
        const TFillData& f = fsd->fillD;
        // Patterns line up with the bitmap, not the map.
        if (f.filltype != 0 && f.filltype != 1)
            return -1;
        // The edge band counts with its full width, not half of it as a pen does. A plain fill
        // still gets two pixels.
        int32_t reach = f.edgewidth > 0 ? pixels(f.edgewidth) + 2 : 2;
        if (wantBorders && showBoundaries) {
            // These options must stay in step with the border switch in drawPolygon: 0 and 1 use
            // the style's line, 2 and 3 a fixed pen of size 0.2. A border without a bound makes
            // the whole polygon unbounded.
            if (borderOption == 0 || borderOption == 1) {
                const int32_t border = lineReach();
                if (border < 0)
                    return -1;
                reach = std::max(reach, border);
            } else if (borderOption == 2 || borderOption == 3) {
                reach = std::max(reach, pen(pixels(0.2)));
            }
        }
        return reach;
    }
    default:
        return -1;
    }
}

// Chooses the style list as Draw does, but the object is constant here, so a copy of its pairs is
// loaded and any rewriting is lost with the copy. It replaces what fsd held, so it must not be
// called in the middle of a drawing.
int32_t TmicroStyle::reachOf(const Tview& view, const Tgob& gob, const Tpoints* styles) {
    if (styles != nullptr) {
        styles_.assign(styles->begin(), styles->end());
        fsd->load(gob.fobtype, styles_);
    } else {
        Tpoints own = gob.microstyle;
        fsd->load(gob.fobtype, own);
    }
    return reachPixels(view, gob.fobtype);
}

// Paints in layers: base fill with its edge band, pattern, vertex marks, then the border on top.
// Draw must have clipped the polygon already and made sure of a bitmap, which is used here without
// a test.
void TmicroStyle::drawPolygon(Tview& view, Tgob& gob) {
    TFillData& f = fsd->fillD;
    TrawBitmap24& bm = *view.bm24();
    const bool forced = forcedColour >= 0;
    const TColor colour = processColour(f.colour);
    const TColor edgeColour = processColour(f.edgecolour);
    try {
        // Base fill. In the object-id bitmap every painted pixel must be the forced colour, so
        // fills are solid and the edge band covers its pixels fully.
        if (f.filltype == 0) {
            // Type 0 has no inner fill: the opacity passed is 0 and only the edge band shows.
            // Without an edge width nothing is painted.
            if (f.edgewidth > 0) {
                if (forced)
                    pc->Fill(bm, colour, 0, px1(view, f.edgewidth), edgeColour, 100, false,
                             f.edgeout);
                else
                    pc->Fill(bm, colour, 0, px1(view, f.edgewidth), edgeColour, f.edgeopacity,
                             f.edgegraded, f.edgeout);
            }
        } else if (f.edgewidth > 0) {
            if (forced)
                pc->Fill(bm, colour, 100, px1(view, f.edgewidth), edgeColour, 100, false,
                         f.edgeout);
            else
                pc->Fill(bm, colour, f.opacity, px1(view, f.edgewidth), edgeColour, f.edgeopacity,
                         f.edgegraded, f.edgeout);
        } else if (f.opacity >= 100 || forced) {
            pc->Fill(bm, colour);
        } else {
            pc->Fill(bm, colour, f.opacity);
        }

        // Pattern over the base fill.
        if (f.filltype != 0 && f.filltype != 1) {
            // Hatches, dots and symbols line up with the bitmap's rows and columns, not the map.
            view.windowAnchored = true;
            // Draw cleared this flag after clipping, so it is set again for the pattern's sizes.
            // The guard clears it even when the pattern throws, since the catch below lets the
            // drawing go on.
            pc->asmetres = fsd->fmetres;
            struct Unset {
                TpolyClip* p;
                ~Unset() { p->asmetres = false; }
            } unset{pc};
            const TLineData& h1 = f.hatch;
            const TLineData& h2 = f.hatch2;
            // Drops the hundreds, so fill type 103 gives hatch kind 3, the same kind as fill type
            // 3.
            const int32_t kind = f.filltype % 100;
            if (f.filltype == 9 || f.filltype == 10) {
                // The fill record is rebuilt by the next Draw, so its colours are filtered in
                // place.
                f.dotcolour = processColour(f.dotcolour);
                f.symbol.colour = processColour(f.symbol.colour);
                f.symbol2.colour = processColour(f.symbol2.colour);
                TmicroSymbols* set = fsymbols.get();
                const bool override = set != nullptr && set->overrideColours;
                if (forced && set != nullptr)
                    set->overrideColours = true;
                // An exception from the pattern is swallowed further down, so without this guard
                // the override could stay on unnoticed for later symbols.
                struct Back {
                    TmicroSymbols* set;
                    bool value;
                    ~Back() {
                        if (set != nullptr)
                            set->overrideColours = value;
                    }
                } back{set, override};
                if (f.filltype == 9)
                    pc->FillWithSymbol(bm, f);
                else
                    pc->FillWithDots(bm, f);
            } else if (f.filltype >= 20 && f.filltype <= 39) {
                pc->FillWithSymbol(bm, f.filltype, processColour(f.symbol.colour),
                                   px1(view, f.symbol.size * 0.6), px1(view, f.symbol.spacing),
                                   f.symbolTrim, this);
            } else if (f.filltype >= 100 && f.filltype <= 109) {
                pc->FillWithHatch(bm, kind, h1.linetype, processColour(h1.colour),
                                  px2(view, h1.width), px3(view, f.filltype, h1.spacing),
                                  px2(view, h1.dash), px2(view, h1.dot), px2(view, h1.gap));
            } else {
                // The remaining types pass both hatch records, each with its own opacity. A forced
                // colour makes both opaque, because a blended pixel would read as another object's
                // number.
                pc->FillWithHatch(bm, kind, h1.linetype, processColour(h1.colour),
                                  px2(view, h1.width), px3(view, f.filltype, h1.spacing),
                                  px2(view, h1.dash), px2(view, h1.dot), px2(view, h1.gap),
                                  forced ? 100 : h1.opacity, h2.linetype, processColour(h2.colour),
                                  px2(view, h2.width), px3(view, f.filltype, h2.spacing),
                                  px2(view, h2.dash), px2(view, h2.dot), px2(view, h2.gap),
                                  forced ? 100 : h2.opacity);
            }
        }

        // Vertex marks are for the eye only: in the object-id bitmap they would be other ids.
        if (showvertices && !forced && !pc->lines.empty())
            pc->vertices(bm);
    } catch (...) {
        // A failing fill, pattern or vertex mark leaves the border to be drawn.
    }

    // Border.
    if (pc->lines.empty() || !wantBorders || !showBoundaries)
        return;
    lineDraw->asMetres = fsd->fmetres;
    // The border is drawn outside the try block, so a failure here leaves the method; the guard
    // still resets both flags on the line drawer.
    struct Unset {
        TlineDraw* d;
        ~Unset() {
            d->asMetres = false;
            d->roundEnd = false;
        }
    } unset{lineDraw.get()};
    switch (borderOption) {
    case 0:
    case 1:
        lineDraw->roundEnd = true;
        // All the backgrounds go down before the first line, so the background of one ring cannot
        // cover the line of another where they touch.
        for (const Tpoints& ring : pc->lines)
            lineDraw->DrawBackground(view, ring, *fsd);
        for (const Tpoints& ring : pc->lines)
            lineDraw->Draw(view, ring, *fsd, false);
        lineDraw->roundEnd = false;
        break;
    case 2:
    case 3: {
        g::Canvas* canvas = view.canvas;
        if (canvas == nullptr || canvas->handle() == nullptr)
            break;
        g::DC& dc = *canvas->handle();
        // Even the fixed black passes the colour filter, so this border also follows a ghost, an
        // intensity or a forced colour.
        const TColor black = processColour(0);
        const int32_t w = px1(view, 0.2);
        const g::Pen pen = borderOption == 2
                               ? TlineDraw::solidpenSquare(black, w)
                               : TlineDraw::dashpen(black, w, px1(view, 0.2), px1(view, 0.8));
        const g::Pen old = dc.selectPen(pen);
        for (const Tpoints& ring : pc->lines)
            if (!ring.empty())
                dc.polyline(std::span<const TPoint>(ring.data(), ring.size()));
        dc.selectPen(old);
        break;
    }
    default:
        break;
    }
    (void)gob;
}

// Takes the object's own map points, unlike the polygon border, which uses the clipped rings.
// Backgrounds of all parts come first, so that no part's background hides a neighbour's line.
// Vertex marks are left out under a forced colour.
void TmicroStyle::drawLine(Tview& view, Tgob& gob) {
    lineDraw->asMetres = fsd->fmetres;
    struct Unset {
        TlineDraw* d;
        ~Unset() { d->asMetres = false; }
    } unset{lineDraw.get()};
    for (const Txyvalues& part : gob.xy)
        lineDraw->DrawBackground(view, part, *fsd);
    // Every part of a multiline gets the style's line, not only the first.
    for (const Txyvalues& part : gob.xy)
        lineDraw->Draw(view, part, *fsd, showvertices && forcedColour < 0);
}

void TmicroStyle::drawPoint(Tview& view, Tgob& gob) {
    TSymbolData& s = fsd->symbolD;
    g::Canvas* canvas = view.canvas;
    pc->fview = &view;
    // Noted before the early return and before type 1000 may be swapped for 1 below; later, an
    // object-id drawing would record the object as having a symbol.
    gob.isNoSymbol = s.symbolType == 1000;
    if (gob.xy.empty() || gob.xy[0].empty() || canvas == nullptr || !fsymbols)
        return;
    int32_t xi = 0;
    int32_t yi = 0;
    view.screenXY(gob.xy[0][0].x, gob.xy[0][0].y, xi, yi);
    // symbolMultiply is a percentage: 150 with a size of 4 gives a size of 6 before the change to
    // pixels.
    int32_t h = px1(view, gob.symbolMultiply / 100.0 * s.size);
    const bool forced = forcedColour >= 0;
    if (forced && s.symbolType == 1000) {
        // Objects without a symbol still leave a mark in the object-id bitmap.
        s.symbolType = 1;
        h = 10;
    }
    if (s.symbolType == 0)
        s.symbolType = 1;
    else if (s.symbolType == 999)
        s.symbolType = s.customID;
    TmicroSymbols& set = *fsymbols;

    // Everything changed on the symbol set for this point is put back however drawing ends.
    struct Back {
        TmicroSymbols& set;
        bool override;
        TColor forcedColour;
        // Stays null until symbol 15 has been borrowed, which tells the destructor whether there
        // are strings to put back.
        TelementRec* element = nullptr;
        std::string font;
        std::string text;
        ~Back() {
            set.insertionx = 0;
            set.insertiony = 0;
            set.overrideColours = override;
            set.forcedColour = forcedColour;
            if (element != nullptr) {
                element->fontname = std::move(font);
                element->textstr = std::move(text);
            }
        }
    } back{set, set.overrideColours, set.forcedColour, nullptr, {}, {}};

    // Symbol 15 is one character of a font: it takes the style's font and character for this
    // point.
    if (s.symbolType == 15) {
        TsymbolElements* sym = set.getSymbol(15);
        if (sym != nullptr && !sym->a.empty() && sym->a[0]) {
            TelementRec* e = sym->a[0].get();
            back.font = e->fontname;
            back.text = e->textstr;
            // The guard learns of the element after both old strings are saved and before either
            // is changed. If building the character throws, the right strings are therefore
            // restored.
            back.element = e;
            e->fontname = s.fontname;
            std::string ch;
            plat::appendUtf8(ch, s.ch);
            e->textstr = ch;
        }
    }

    // The x offset changes sign, but the smallest 32-bit integer has no positive counterpart and
    // negating it would overflow, so it becomes the largest one.
    set.insertionx = s.insertionx == std::numeric_limits<int32_t>::min()
                         ? std::numeric_limits<int32_t>::max()
                         : -s.insertionx;
    set.insertiony = s.insertiony;
    const TColor colour = processColour(s.colour);
    // Under a ghost, an intensity or a forced colour every element takes the filtered colour.
    set.overrideColours = forced || ghost || (intensity >= 1 && intensity <= 99);
    set.forcedColour = colour;
    // Type 1000 draws nothing in a normal drawing. The height divided by 20 is an integer
    // division: 100 gives 5, and a height under 20 gives 0.
    if (s.symbolType != 1000)
        set.DrawSymbol(*canvas, xi, yi, h, h / 20, colour, colour, gob.textrotation,
                       set.getSymbol(s.symbolType));
}

void TmicroStyle::drawText(Tview& view, Tgob& gob, const Tpoints* styles) {
    TFontData& t = fsd->textD;
    textMan->LoadGobStyle(gob, styles);
    // From project version 4 the loaded font data is taken over whole. Earlier projects keep the
    // justification on the object, so it is put into the record and copied the other way; both
    // records agree afterwards.
    if (textMan->projectVersion >= 4) {
        t.assign(textMan->fontData);
    } else {
        t.hJustify = gob.fHjustify;
        t.vjustify = gob.fVjustify;
        textMan->fontData.assign(t);
    }
    if (gob.xy.empty() || gob.xy[0].empty())
        return;
    const Txyvalues& first = gob.xy[0];
    int32_t xi = 0;
    int32_t yi = 0;
    view.screenXY(first[0].x, first[0].y, xi, yi);
    double angle = gob.textrotation;
    // Exactly two points make a baseline that replaces the stored rotation: from (0, 0) to (10,
    // 10) the angle is 45 degrees. Points that coincide give 0.
    if (first.size() == 2) {
        const double dx = first[1].x - first[0].x;
        const double dy = first[1].y - first[0].y;
        angle = dx == 0 && dy == 0 ? 0 : std::atan2(dy, dx) * 57.29577951308232;
    }
    int32_t outline = 0;
    // The outline is a percentage of the text height in pixels: a height of 20 at 0.5 map units
    // per pixel is 40 pixels, and 5 percent of that is 2. One that is switched on is at least one
    // pixel wide.
    if (t.outline && t.outlinewidth > 0 && view.fmp != 0)
        outline = std::max(1, roundPx(gob.textheight / view.fmp * t.outlinewidth / 100.0));
    const TColor colour = processColour(t.colour);
    // The extent is emptied first, so a text that draws nothing widens no box.
    textMan->textExtenti = {};
    if (gob.fHjustify == 32) {
        textMan->DrawStretchText(view, gob, colour, t.font);
    } else {
        if (view.canvas == nullptr)
            return;
        const int32_t h = view.fmp != 0 ? roundPx(gob.textheight / view.fmp) : 0;
        textMan->DrawText(*view.canvas, xi, yi, h, colour, t.extraspace, outline, angle, t.bold,
                          t.italic, t.halo, t.font, gob.fcaption);
    }
    const TRect& e = textMan->textExtenti;
    if (e.isEmpty())
        return;
    double lx = 0;
    double by = 0;
    double rx = 0;
    double ty = 0;
    // Two opposite corners are converted and then sorted, so the box comes out right whichever way
    // the view's axes run.
    view.worldXY(lx, by, e.left, e.bottom);
    view.worldXY(rx, ty, e.right, e.top);
    const double minx = std::min(lx, rx);
    const double maxx = std::max(lx, rx);
    const double miny = std::min(by, ty);
    const double maxy = std::max(by, ty);
    // Drawing changes the object: its box grows to cover the text as painted. It is never made
    // smaller here, so a box widened at one scale stays wide at the next.
    if (minx < gob.x1)
        gob.x1 = minx;
    if (miny < gob.y1)
        gob.y1 = miny;
    if (maxx > gob.x2)
        gob.x2 = maxx;
    if (maxy > gob.y2)
        gob.y2 = maxy;
}

void TmicroStyle::DrawId(Tview& view, Tgob& gob, uint32_t index, int32_t state,
                         const Tpoints* styles) {
    const int32_t colour = r_microStyle::idColour(index);
    if (colour < 0)
        return;
    // The guard puts the old forced colour back even if the drawing throws; otherwise later normal
    // drawing would come out in this object's number.
    Restore<int32_t> keep(forcedColour);
    forcedColour = colour;
    Draw(view, gob, state, styles);
}

// The index itself is the colour, so 0 is valid and 16777214 is the highest. White and everything
// above it give -1, for which DrawId draws nothing.
int32_t r_microStyle::idColour(uint32_t index) {
    return index >= 0xFFFFFFu ? -1 : static_cast<int32_t>(index);
}

bool TmicroStyle::DrawRoadBase(Tview& view, Tgob& gob) {
    return DrawRoadBase(view, gob, nullptr);
}

bool TmicroStyle::DrawRoadBase(Tview& view, Tgob& gob, const Tpoints* styles) {
    (void)view;
    (void)gob;
    (void)styles;
    return false;
}

// Returns the label's angle in radians and, on the way, stores the line's midpoint in the object
// as its seed point. The mode comes from symbolMultiply for type 2 only; other types have mode 0.
// It is kept in lineLabelMode even when the line is too short to measure.
double TmicroStyle::getLineLabelRotation(Tgob& gob) {
    int32_t mode = 0;
    if (gob.fobtype == 2)
        mode = gob.symbolMultiply;
    lineLabelMode = mode;
    if (gob.xy.empty() || gob.xy[0].size() < 2 || lineman == nullptr)
        return 0;
    const Txyvalues& part = gob.xy[0];
    double dx = 0;
    double dy = 0;
    double sx = 0;
    double sy = 0;
    lineman->LinePercentPoint(sx, sy, dx, dy, part, 50);
    // Set before the mode is looked at, so a label that is not rotated still gets its place at the
    // middle of the line.
    gob.seedx = sx;
    gob.seedy = sy;
    if (mode == 0)
        return 0;
    // Another percentage along the line replaces only the direction in dx and dy; the point goes
    // into ox and oy and is dropped, so the seed stays at the middle.
    if (gob.tipx != 50) {
        double ox = 0;
        double oy = 0;
        lineman->LinePercentPoint(ox, oy, dx, dy, part, gob.tipx);
    }
    const double pi = std::numbers::pi;
    auto wrap = [pi](double r) {
        while (r > pi)
            r -= 2 * pi;
        while (r < -pi)
            r += 2 * pi;
        return r;
    };
    double r = 0;
    if (mode == 1)
        return 0;
    // Mode 2 stands the label across the line, by a quarter turn, while 3 and 10 to 20000 run
    // along it. The sum can pass pi, so wrap brings it back into range before the test below.
    if (mode == 2)
        r = wrap(std::atan2(dy, dx) + pi / 2);
    else if (mode == 3 || (mode >= 10 && mode <= 20000))
        r = wrap(std::atan2(dy, dx));
    else
        return 0;
    // Keeps the label from being upside down by adding half a turn: -3/4 pi becomes 1/4 pi. The
    // result is not wrapped again, so 3/4 pi comes back as 7/4 pi, the same direction as -1/4 pi.
    if (std::abs(r) > pi / 2)
        r += pi;
    return r;
}

} // namespace qv
