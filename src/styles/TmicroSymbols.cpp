/*
 * Loads symbol definitions, looks them up by code and draws them on a canvas. DrawSymbol moves the
 * drawing origin to the symbol's place, gathers the call's scale and colours in a Tdraw and hands
 * the elements in order to drawElement, which settles their colours and passes a Telement to the
 * method for that kind. A nested symbol re-enters DrawSymbol, so the members that steer a draw are
 * saved around that call. The boxes reported by the elements unite into lastSymbolBox, which
 * describes the latest draw.
 */
#include "styles/TmicroSymbols.h"

#include "bitmap/TosDraw.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/Ttrans.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "objects/TdraRecords.h"
#include "platform/base/DelphiMath.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/EmfRecords.h"
#include "platform/gfx/Metafile.h"
#include "platform/gfx/MetafilePlayer.h"
#include "platform/sys/Paths.h"
#include "platform/sys/TStringList.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

namespace qv {

namespace g = plat::gfx;

namespace {

// Stands in when neither the element nor the caller gives a colour.
constexpr TColor kBlack = 0x000000;
constexpr TColor kMissingGrey = 0xDCDCDC;
constexpr TColor kHandleRed = 255;
// Screen coordinates are kept far inside 32 bits, so that sums and boxes of them never overflow
// whatever a symbol definition holds.
constexpr double kCoordLimit = 1.0e8;
// The widest pen a symbol draws with, as the metafile player allows: wider pens cover nothing
// more of a canvas, but cost the stroker time in proportion to their width.
constexpr int32_t kMaxPenPx = 65536;

// Turns a coordinate into a pixel number within plus or minus kCoordLimit; an infinite value ends
// at the limit.
int32_t roundC(double v) {
    // NaN is the one value unequal to itself. It has to go first, as clamp would hand it through
    // to the rounding unchanged.
    if (!(v == v))
        return 0;
    return plat::round32(std::clamp(v, -kCoordLimit, kCoordLimit));
}

// A box of no width or height still counts as filled, so a single point such as {5, 5, 5, 5} can
// be united. Empty means a right or bottom edge before its opposite, as in the {0, 0, -1, -1} that
// callers start from.
bool isEmptyBox(const TRect& r) {
    return r.right < r.left || r.bottom < r.top;
}

void unite(TRect& box, const TRect& r) {
    // Without this case the starting box's corner at 0, 0 would be drawn into the result.
    if (isEmptyBox(box)) {
        box = r;
        return;
    }
    box.left = std::min(box.left, r.left);
    box.top = std::min(box.top, r.top);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
}

bool yes(const std::string& s) {
    return plat::asciiLower(s) == "yes";
}

// Ellipses wider or higher than this many pixels (far beyond any canvas) are drawn as polygons
// whose corners lie on the ellipse and whose edges stray from it by at most a quarter of a
// pixel, cut to a little more than the visible area: the canvas's own ellipse costs time in
// proportion to its size, clipped or not.
constexpr int64_t kHugeShape = 1 << 16;

// Corners stay in doubles until the cut is done, so that the cut edges keep their slope; they are
// rounded when the path is built.
struct PtD {
    double x;
    double y;
};

// Sutherland-Hodgman: the part of a closed polygon on the inner side of one edge of a box.
template <class Inside, class Cross>
void clipEdge(std::vector<PtD>& poly, std::vector<PtD>& out, Inside inside, Cross cross) {
    // The result is built in out and then swapped into poly, so one scratch vector serves all four
    // cuts. An empty polygon passes through untouched, as the loop and its modulo do not run.
    out.clear();
    for (std::size_t i = 0; i < poly.size(); ++i) {
        const PtD& a = poly[i];
        const PtD& b = poly[(i + 1) % poly.size()];
        const bool ia = inside(a);
        const bool ib = inside(b);
        if (ia)
            out.push_back(a);
        // An edge that changes side adds its crossing point. As cross runs just for such edges, a
        // and b differ in the tested coordinate and the division in atX and atY is never by zero.
        if (ia != ib)
            out.push_back(cross(a, b));
    }
    poly.swap(out);
}

// Builds the ellipse as a polygon, cuts it to the visible box and strokes or fills it as a path.
// The brush style decides which: a clear brush gives the outline alone.
void hugeEllipse(g::Canvas& cv, const TRect& r) {
    g::DC& dc = *cv.handle();
    TRect vis;
    if (dc.getClipBox(vis) == g::NULLREGION)
        return;
    // Edges the cut adds lie beyond the visible area by more than the pen reaches.
    const double margin =
        (cv.pen().style() == g::TPenStyle::psClear ? 0.0 : cv.pen().width()) + 4.0;
    const double l = vis.left - margin;
    const double t = vis.top - margin;
    const double rr = vis.right + margin;
    const double bb = vis.bottom + margin;
    // The sums and differences are made in doubles, and abs lets r come with its edges in either
    // order.
    const double cx = (static_cast<double>(r.left) + r.right) / 2;
    const double cy = (static_cast<double>(r.top) + r.bottom) / 2;
    const double rx = std::abs(static_cast<double>(r.right) - r.left) / 2;
    const double ry = std::abs(static_cast<double>(r.bottom) - r.top) / 2;
    // A chord of angle s on radius R strays R (1 - cos(s / 2)), about R s^2 / 8, from the arc.
    // Coarse steps go round the whole ellipse; only those that come near the visible area are
    // cut into steps fine enough to stray a quarter of a pixel at most.
    const double big = std::max(rx, ry);
    // Solves big * s * s / 8 = 0.25 for s. With big = 80000 this gives 0.005 radians; a coarse
    // step is about 0.01227, so perCoarse becomes 3.
    const double fine = std::sqrt(8 * 0.25 / big);
    constexpr int32_t kCoarse = 512;
    const double coarse = 2 * std::numbers::pi / kCoarse;
    // How far the arc of one coarse step can bulge beyond its chord, plus a pixel. For big = 80000
    // that is about 1.5 + 1. The near test widens the chord's box by it, so an arc that bulges
    // into view is not missed.
    const double stray = big * coarse * coarse / 8 + 1;
    const auto perCoarse = static_cast<int32_t>(std::ceil(coarse / fine));
    std::vector<PtD> poly;
    std::vector<PtD> scratch;
    auto at = [&](double a) { return PtD{cx + rx * std::cos(a), cy + ry * std::sin(a)}; };
    for (int32_t i = 0; i < kCoarse; ++i) {
        const double a0 = coarse * i;
        const PtD p0 = at(a0);
        const PtD p1 = at(a0 + coarse);
        const bool near = std::max(p0.x, p1.x) + stray >= l && std::min(p0.x, p1.x) - stray <= rr &&
                          std::max(p0.y, p1.y) + stray >= t && std::min(p0.y, p1.y) - stray <= bb;
        // The coarse corner goes in even when it is out of view, since the polygon must run round
        // the whole ellipse for its inside to be filled correctly.
        poly.push_back(p0);
        if (near)
            for (int32_t k = 1; k < perCoarse; ++k)
                poly.push_back(at(a0 + coarse * k / perCoarse));
    }
    auto atX = [](const PtD& a, const PtD& b, double x) {
        return PtD{x, a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x)};
    };
    auto atY = [](const PtD& a, const PtD& b, double y) {
        return PtD{a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y), y};
    };
    clipEdge(
        poly, scratch, [&](const PtD& p) { return p.x >= l; },
        [&](const PtD& a, const PtD& b) { return atX(a, b, l); });
    clipEdge(
        poly, scratch, [&](const PtD& p) { return p.x <= rr; },
        [&](const PtD& a, const PtD& b) { return atX(a, b, rr); });
    clipEdge(
        poly, scratch, [&](const PtD& p) { return p.y >= t; },
        [&](const PtD& a, const PtD& b) { return atY(a, b, t); });
    clipEdge(
        poly, scratch, [&](const PtD& p) { return p.y <= bb; },
        [&](const PtD& a, const PtD& b) { return atY(a, b, bb); });
    // Fewer than three corners enclose nothing: the ellipse misses the visible area.
    if (poly.size() < 3)
        return;
    dc.beginPath();
    dc.moveTo(roundC(poly[0].x), roundC(poly[0].y));
    for (std::size_t i = 1; i < poly.size(); ++i)
        dc.lineTo(roundC(poly[i].x), roundC(poly[i].y));
    dc.closeFigure();
    dc.endPath();
    if (cv.brush().style() == g::TBrushStyle::bsClear)
        dc.strokePath();
    else
        dc.strokeAndFillPath();
}

// Restores a value when the scope ends.
template <class T> class Keep {
public:
    // Holds a reference and a copy of the value, so the variable must outlive this object. Copying
    // is ruled out because a second holder would write the old value back again at its own end.
    explicit Keep(T& ref) : ref_(ref), saved_(ref) {}
    ~Keep() { ref_ = saved_; }
    Keep(const Keep&) = delete;
    Keep& operator=(const Keep&) = delete;

private:
    T& ref_;
    T saved_;
};

} // namespace

// The state of one DrawSymbol call.
struct TmicroSymbols::Tdraw {
    g::Canvas& canvas;
    g::DC& dc;
    // Where the symbol sits on the canvas. X() and Y() leave this out, as the transform adds it;
    // it is needed to report anchors in the caller's coordinates.
    int32_t x = 0;
    int32_t y = 0;
    // Pixels per design unit.
    double scale = 1;
    // The pixel offset that the insertion point gives, relative to x and y.
    int32_t ox = 0;
    int32_t oy = 0;
    int32_t linePx = 1;
    // Zero or more is the colour for elements that have none of their own; a negative value leaves
    // such elements black.
    TColor colour = -1;
    TColor fillcolour = -1;
    // Set when the caller passes colour -2: each element is then painted in its own index instead
    // of a colour, so a pixel tells which element lies there.
    bool picking = false;

    // Design y grows upwards and screen y downwards, hence the minus in Y. With scale 0.5 and no
    // offset, the design point (100, 100) lands at (50, -50).
    [[nodiscard]] int32_t X(double px) const { return roundC(ox + scale * px); }
    [[nodiscard]] int32_t Y(double py) const { return roundC(oy - scale * py); }
    // Width rule: 0 is the base pen width; others scale, at least 1 pixel and at most
    // kMaxPenPx.
    [[nodiscard]] int32_t W(double w) const {
        // A width of 17 at scale 0.1 gives 1.7, so 2 pixels; a width of 3 gives 0.3, which rounds
        // to 0 and is raised to 1 so the line stays visible.
        if (w == 0)
            return linePx;
        return std::clamp(roundC(std::abs(w) * scale), 1, kMaxPenPx);
    }
};

// An empty name or a path that is no regular file is not an error: the set simply starts without
// symbols.
TmicroSymbols::TmicroSymbols(const std::string& inifile) {
    trans = std::make_unique<Ttrans>();
    if (!inifile.empty() && plat::isRegularFile(inifile)) {
        const TQVini ini(inifile, true);
        loadSymbols(ini);
    }
}

TmicroSymbols::~TmicroSymbols() = default;

// Replaces the whole set, one symbol for each section. The old symbols are destroyed, so pointers
// obtained earlier from getSymbol or getSymbolFromIndex must not be used afterwards.
void TmicroSymbols::loadSymbols(const TQVini& ini) {
    symbols.clear();
    for (const TQVini::Tsection& section : ini.sections()) {
        const plat::TStringList* lines = section.lines.get();
        auto sy = std::make_unique<TsymbolElements>();
        sy->name = section.name;
        sy->code = Tos::ReadI(lines, "code", 0);
        // A count is believed only as far as the section has lines to give: an element takes
        // at least one line, so a larger count is a damaged file, not a reason to allocate.
        const int32_t lineCount = lines ? lines->count() : 0;
        const int32_t n = std::clamp(Tos::ReadI(lines, "count", 0), 0, lineCount);
        const std::string nm = plat::asciiLower(sy->name);
        for (int32_t k = 0; k < n; ++k) {
            // add() returns the index of the new element, which is filled in place here.
            TelementRec& e = *sy->a[static_cast<std::size_t>(sy->add())];
            const std::string p = "element." + std::to_string(k);
            // A missing or unknown type becomes a line. Nested symbols, pictures, rectangles and
            // ellipses cannot be described in this format.
            const std::string type = plat::asciiLower(Tos::ReadS(lines, p + ".type", "line"));
            if (type == "circle")
                e.obType = symbolKind::circle;
            else if (type == "text")
                e.obType = symbolKind::text;
            else if (type == "polygon")
                e.obType = symbolKind::polygon;
            else
                e.obType = symbolKind::line;
            e.setProperty("xy", Tos::ReadS(lines, p + ".xy", ""));
            e.transparent = yes(Tos::ReadS(lines, p + ".transparent", "no"));
            e.radius = Tos::ReadDUK(lines, p + ".radius", 95);
            e.textstr = Tos::ReadS(lines, p + ".text", "A");
            e.fontname = Tos::ReadS(lines, p + ".font", "Arial");
            // A text has no line width, so its linewidth field carries the letter height, which
            // drawText reads.
            if (e.obType == symbolKind::text)
                e.linewidth = Tos::ReadDUK(lines, p + ".font height", 190);
            // Circles are centred on the origin; only a text has a reference point.
            if (e.obType == symbolKind::text) {
                e.cx = Tos::ReadDUK(lines, p + ".cx", 0);
                e.cy = Tos::ReadDUK(lines, p + ".cy", 0);
            }
            e.bold = yes(Tos::ReadS(lines, p + ".bold", "no"));
            e.italic = yes(Tos::ReadS(lines, p + ".italic", "no"));
            // These built-in outlines get their widths by section name, compared in lower case.
            // The last case follows the radius: an "empty circle" of radius 95 gets a width of 19.
            const bool lineLike = e.obType == symbolKind::line || e.obType == symbolKind::polygon;
            if ((nm == "empty square" || nm == "empty triangle") && lineLike)
                e.linewidth = 17;
            else if (nm == "empty star" && lineLike)
                e.linewidth = 15;
            else if (nm == "empty circle" && e.obType == symbolKind::circle)
                e.linewidth = e.radius / 5;
        }
        symbols.push_back(std::move(sy));
    }
}

// Replaces the set as the ini overload does, with the same effect on earlier pointers; the symbols
// keep the order of the custom list.
void TmicroSymbols::loadSymbols(TcustomSymbols& custom) {
    symbols.clear();
    for (int i = 0; i < custom.list.count(); ++i) {
        auto sy = std::make_unique<TsymbolElements>();
        sy->setdef(custom.list[i]);
        symbols.push_back(std::move(sy));
    }
}

// Appends an empty symbol and returns its index, for the caller to fill through
// getSymbolFromIndex.
int32_t TmicroSymbols::add() {
    symbols.push_back(std::make_unique<TsymbolElements>());
    return getcount() - 1;
}

// Gives null for an index out of range. The symbol stays owned by this set.
TsymbolElements* TmicroSymbols::getSymbolFromIndex(int32_t index) const {
    if (index < 0 || index >= getcount())
        return nullptr;
    return symbols[static_cast<std::size_t>(index)].get();
}

// Codes below firstCustomSymbolCode are looked up in this set, where the first of several equal
// codes wins. Higher codes go to the style set's symbols first and then to the shared library, so
// a style set can replace a shared symbol by using its code.
TsymbolElements* TmicroSymbols::getSymbol(int32_t code) {
    if (code < firstCustomSymbolCode) {
        for (const auto& sy : symbols)
            if (sy->code == code)
                return sy.get();
        return nullptr;
    }
    if (StyleSetSymbols)
        if (TsymbolElements* sy = StyleSetSymbols->find(code))
            return sy;
    return dra::symbolLibrary().find(code);
}

void TmicroSymbols::getSymbolNames(plat::TStringList& lines) {
    getSymbolNames(lines, true, false);
}

// Lists symbol names with each code stored as the line's tag. Callers should go by the tag, since
// a built-in name is translated whenever os is set.
void TmicroSymbols::getSymbolNames(plat::TStringList& lines, bool withfont, bool withcustom) {
    lines.clear();
    r_base::log("getsymbolnames a");
    for (const auto& sy : symbols) {
        // Code 999 is left out of every list; 15 and 1000 are left out unless the caller asks for
        // them with withfont.
        if (sy->code == 999 || (!withfont && (sy->code == 15 || sy->code == 1000)))
            continue;
        const int i = lines.add(os ? os->wd("symbols", sy->name) : sy->name);
        lines.setTag(i, sy->code);
    }
    r_base::log("getsymbolnames b");
    r_base::log(StyleSetSymbols ? "yes" : "no");
    if (withcustom && StyleSetSymbols) {
        try {
            r_base::log("getsymbolnames c1");
            for (int k = 0; k < StyleSetSymbols->getcount(); ++k)
                if (TsymbolElements* sy = StyleSetSymbols->getItem(k)) {
                    // Custom names are shown as they stand, without translation.
                    const int i = lines.add(sy->name);
                    lines.setTag(i, sy->code);
                }
        } catch (const std::exception&) {
            // A damaged custom library leaves the built-in names listed.
        }
    }
    r_base::log("getsymbolnames d");
}

// Takes the rotation in degrees and passes on its sine and cosine.
void TmicroSymbols::DrawSymbol(g::Canvas& canvas, int32_t x, int32_t y, int32_t height,
                               int32_t linePx, TColor colour, TColor fillcolour, double rotation,
                               TsymbolElements* sym) {
    const double r = rotation * std::numbers::pi / 180.0;
    DrawSymbol(canvas, x, y, height, linePx, colour, fillcolour, std::sin(r), std::cos(r), sym);
}

// Draws sym at (x, y), height pixels high for 200 design units, and leaves its extent in
// lastSymbolBox. A null sym draws a grey dot. With no device context nothing happens and
// lastSymbolBox keeps its earlier value.
void TmicroSymbols::DrawSymbol(g::Canvas& canvas, int32_t x, int32_t y, int32_t height,
                               int32_t linePx, TColor colour, TColor fillcolour, double sing,
                               double cosg, TsymbolElements* sym) {
    g::DC* dcp = canvas.handle();
    if (dcp == nullptr)
        return;
    // The override comes before colour is read for anything else, so a forced colour of zero or
    // more also replaces the -2 that asks for picking.
    if (overrideColours) {
        colour = forcedColour;
        fillcolour = forcedColour;
    }
    linePx = std::clamp(linePx, 1, kMaxPenPx);
    // Caps the height when maxheight is above 0. A height of 80 under a maxheight of 20 is drawn
    // at 20, with maxScaling 0.25. The test also ensures that height is positive before the
    // division.
    if (maxheight > 0 && maxheight < height) {
        maxScaling = static_cast<double>(maxheight) / height;
        height = maxheight;
    } else {
        maxScaling = 1.0;
    }
    if (colour >= 0)
        canvas.pen().setColor(colour);
    if (fillcolour >= 0)
        canvas.brush().setColor(fillcolour);
    canvas.pen().setWidth(linePx);

    // The dot is 12 pixels wide whatever the height. It is drawn before the transform is set,
    // which is why its coordinates include x and y.
    if (sym == nullptr) {
        canvas.pen().setStyle(g::TPenStyle::psClear);
        // In the object-id bitmap even a missing symbol is marked in the object's colour.
        canvas.brush().setColor(solidPictures && overrideColours ? forcedColour : kMissingGrey);
        canvas.brush().setStyle(g::TBrushStyle::bsSolid);
        canvas.ellipse(x - 6, y - 6, x + 6, y + 6);
        canvas.pen().setStyle(g::TPenStyle::psSolid);
        lastSymbolBox = TRect{x - 6, y - 6, x + 6, y + 6};
        return;
    }

    // Nested symbols run through this method too and overwrite maxScaling; the saved value is put
    // back after the elements, so the caller sees the one for this symbol.
    const double savedScaling = maxScaling;
    // From here on coordinates are relative to (x, y) and turned by the given angle.
    trans->move(canvas, x, y, sing, cosg);
    // An empty record marks the outermost call. Just that call refills the allowance of nested
    // draws, so the whole tree below it shares one total.
    if (drawing_.empty())
        nestedLeft_ = kMaxNestedDraws;
    // drawNested searches this record to refuse a symbol that is already being drawn further out.
    drawing_.push_back(sym);
    // The transform and the nesting record are undone however the drawing ends.
    struct Unwind {
        explicit Unwind(TmicroSymbols& owner) : set(owner) {}
        TmicroSymbols& set;
        ~Unwind() {
            set.drawing_.pop_back();
            set.trans->clear();
        }
        Unwind(const Unwind&) = delete;
        Unwind& operator=(const Unwind&) = delete;
    } unwind(*this);
    Tdraw d{canvas, *dcp};
    d.x = x;
    d.y = y;
    // A symbol is designed in a square of 200 units about the origin. At a height of 50 the scale
    // is 0.25, so a vertex at x = 100 lies 25 pixels from the centre.
    d.scale = height / 200.0;
    // The insertion point is given in design units. Unlike an element's y it is added, so a
    // positive insertiony moves the symbol down: 40 units at height 100 are 20 pixels.
    d.ox = roundC(static_cast<double>(insertionx) * height / 200.0);
    d.oy = roundC(static_cast<double>(insertiony) * height / 200.0);
    d.linePx = linePx;
    d.colour = colour;
    d.fillcolour = fillcolour;
    d.picking = colour == -2;

    // Starts empty, so the first element that draws sets the box and the origin is not drawn into
    // it.
    TRect box{0, 0, -1, -1};
    const int32_t n = sym->getcount();
    int32_t lastSelected = -1;
    for (int32_t i = 0; i < n; ++i) {
        TelementRec& e = *sym->a[static_cast<std::size_t>(i)];
        if (e.selected)
            lastSelected = i;
        TRect eb{0, 0, -1, -1};
        // A box counts only if the element reports that it drew; drawLines may have filled eb
        // before it finds too few points.
        if (drawElement(d, e, i, eb))
            unite(box, eb);
    }
    // In the picking picture the last selected element is painted again on top, as an outline
    // where its kind has one, so it can still be hit where later elements cover it. Its box was
    // already counted, so the second one is dropped.
    if (d.picking && lastSelected >= 0) {
        TelementRec& e = *sym->a[static_cast<std::size_t>(lastSelected)];
        Keep<bool> keepTransparent(e.transparent);
        e.transparent = true;
        TRect eb{0, 0, -1, -1};
        (void)drawElement(d, e, lastSelected, eb);
    }
    maxScaling = savedScaling;

    if (isEmptyBox(box)) {
        // Nothing drew: the nominal design square about the origin stands for the symbol.
        const int32_t h = height / 2;
        // At height 100 this is a box reaching 50 pixels to each side of the insertion offset.
        box = TRect{d.ox - h, d.oy - h, d.ox + h, d.oy + h};
    }
    // Turns the four corners and takes the upright box round them. For a quarter turn (sing 1,
    // cosg 0) with no offset, the corner (10, 0) moves to (0, -10): anticlockwise on screen, as y
    // runs down.
    if (sing != 0) {
        const int32_t cx[2] = {box.left, box.right};
        const int32_t cy[2] = {box.top, box.bottom};
        TRect turned{0, 0, -1, -1};
        for (const int32_t px : cx)
            for (const int32_t py : cy) {
                const double dx = px - d.ox;
                const double dy = py - d.oy;
                const int32_t tx = roundC(d.ox + dx * cosg + dy * sing);
                const int32_t ty = roundC(d.oy - dx * sing + dy * cosg);
                unite(turned, TRect{tx, ty, tx, ty});
            }
        box = turned;
    }
    // The box was measured relative to the symbol's place; adding x and y gives the caller's
    // coordinates.
    lastSymbolBox = TRect{box.left + x, box.top + y, box.right + x, box.bottom + y};
}

// One element being drawn: its pen and brush colours, whether it shows as selected, and the
// strokes that the kinds of element share.
struct TmicroSymbols::Telement {
    Tdraw& d;
    TelementRec& e;
    TColor pen = kBlack;
    TColor brush = kBlack;
    // True when the element is selected and the selection is to be shown; highlight, handles and
    // anchor all depend on it.
    bool selected = false;

    // Outline width of fillable shapes; 0 means no outline.
    [[nodiscard]] int32_t outlineWidth(double fixedWidth) const {
        // A fixed width, set by an enclosing symbol, wins over the element's own. Otherwise a
        // filled shape of width 0 has no outline, while a transparent one falls to the base pen
        // width, as it would be invisible without a line.
        if (fixedWidth > 0)
            return d.W(fixedWidth);
        if (e.linewidth == 0 && !e.transparent)
            return 0;
        return d.W(e.linewidth);
    }
    void setOutline(int32_t w) const {
        g::Canvas& cv = d.canvas;
        if (w <= 0) {
            cv.pen().setStyle(g::TPenStyle::psClear);
        } else {
            cv.pen().setStyle(g::TPenStyle::psSolid);
            cv.pen().setWidth(w);
        }
    }
    // Puts back the colours and a solid brush, but neither the pen's width nor its style; those
    // must be set again before the next stroke.
    void restoreColours() const {
        g::Canvas& cv = d.canvas;
        cv.pen().setColor(pen);
        cv.brush().setColor(brush);
        cv.brush().setStyle(g::TBrushStyle::bsSolid);
    }
    // Draws the anchor mark and records its place in the element, with d.x and d.y added so that
    // it is in the caller's coordinates. The pen is left 2 pixels wide.
    void drawAnchor(int32_t ax, int32_t ay) const {
        g::Canvas& cv = d.canvas;
        cv.pen().setStyle(g::TPenStyle::psSolid);
        cv.pen().setColor(pen);
        cv.pen().setWidth(2);
        TosDraw::anchor(cv, ax, ay);
        e.anchorx = ax + d.x;
        e.anchory = ay + d.y;
    }
    // The selection's wide highlight along the path that `path` builds.
    template <class Path> void highlight(Path&& path) const {
        g::Canvas& cv = d.canvas;
        // Eight pixels more than the line leave a rim of 4 on each side once the line is drawn
        // over it: a 3 pixel line gets an 11 pixel highlight.
        cv.pen().setWidth(d.W(e.linewidth) + 8);
        cv.pen().setColor(kHighlight);
        path();
        d.dc.strokePath();
        restoreColours();
    }
    // A filled red square of 5 by 5 pixels on a vertex; the caller restores the colours.
    void vertexHandle(TPoint p) const {
        g::Canvas& cv = d.canvas;
        cv.pen().setStyle(g::TPenStyle::psClear);
        cv.brush().setStyle(g::TBrushStyle::bsSolid);
        cv.brush().setColor(kHandleRed);
        // The right and bottom edges of a rectangle are not filled: a vertex at x = 10 covers
        // columns 8 to 12.
        cv.fillRect(TRect{p.x - 2, p.y - 2, p.x + 3, p.y + 3});
        cv.pen().setStyle(g::TPenStyle::psSolid);
    }
};

// Chooses the element's colours, resets pen and brush, and calls the method for its kind. Returns
// false if nothing was drawn, in which case box must not be used.
bool TmicroSymbols::drawElement(Tdraw& d, TelementRec& e, int32_t index, TRect& box) {
    g::Canvas& cv = d.canvas;
    Telement t{d, e};
    t.selected = e.selected && showselection;
    if (showselection) {
        // Forgets the anchor of the previous draw; -100 remains if drawAnchor is not reached this
        // time.
        e.anchorx = -100;
        e.anchory = -100;
    }

    // The element's colours.
    if (d.picking) {
        // The index itself serves as the colour value, so the third element is painted in colour
        // 2.
        t.pen = index;
        t.brush = index;
    } else {
        // An element's own colour beats the caller's unless overrideColours is set. The fill below
        // follows the same rule with its own pair of colours.
        if (d.colour >= 0)
            t.pen = (e.colour >= 0 && !overrideColours) ? e.colour : d.colour;
        else
            t.pen = e.colour >= 0 ? e.colour : kBlack;
        if (d.fillcolour >= 0)
            t.brush = (e.fillColour >= 0 && !overrideColours) ? e.fillColour : d.fillcolour;
        else
            t.brush = e.fillColour >= 0 ? e.fillColour : kBlack;
    }
    // The element before may have left a clear pen or brush or the colours of the selection, so
    // each element starts from solid styles.
    cv.pen().setStyle(g::TPenStyle::psSolid);
    cv.brush().setStyle(g::TBrushStyle::bsSolid);
    cv.pen().setColor(t.pen);
    cv.brush().setColor(t.brush);

    switch (e.obType) {
    case symbolKind::symbol:
        return drawNested(t, box);
    case symbolKind::line:
    case symbolKind::polygon:
        return drawLines(t, box);
    case symbolKind::text:
        return drawText(t, box);
    case symbolKind::circle:
    case symbolKind::rectangle:
    case symbolKind::ellipse:
        return drawShape(t, box);
    case symbolKind::bitmap:
    case symbolKind::metafile:
        return drawPicture(t, box);
    default:
        return false;
    }
}

// Draws another symbol as one element of this one, by way of DrawSymbol.
bool TmicroSymbols::drawNested(Telement& t, TRect& box) {
    Tdraw& d = t.d;
    TelementRec& e = t.e;
    g::Canvas& cv = d.canvas;
    // Two limits work together: the depth of nesting, and the total number of nested draws under
    // one outermost call. Depth alone would let symbols that each hold several others multiply the
    // work at every level.
    if (drawing_.size() >= static_cast<std::size_t>(kMaxNesting) || nestedLeft_ <= 0)
        return false;
    TsymbolElements* nested = getSymbol(static_cast<int32_t>(e.symbol));
    if (nested == nullptr)
        return false;
    // A symbol that contains itself, directly or through others, would recurse; the inner
    // occurrence draws nothing.
    if (std::find(drawing_.begin(), drawing_.end(), nested) != drawing_.end())
        return false;
    const int32_t X = roundC(d.scale * e.cx);
    const int32_t Y = roundC(-d.scale * e.cy);
    const int32_t r = d.W(e.radius);
    // The highlight is a disc 4 pixels larger than the symbol's radius, drawn first so that the
    // symbol covers its middle.
    if (t.selected) {
        cv.pen().setWidth(1);
        cv.pen().setColor(kHighlight);
        cv.brush().setColor(kHighlight);
        cv.ellipse(X - r - 4, Y - r - 4, X + r + 4, Y + r + 4);
        t.restoreColours();
    }
    --nestedLeft_;
    {
        // DrawSymbol reads these members, so they are set for the nested symbol and put back at
        // the end of this block, even if the drawing throws.
        Keep<double> keepWidth(fixedwidth);
        Keep<int32_t> keepIx(insertionx);
        Keep<int32_t> keepIy(insertiony);
        Keep<bool> keepOverride(overrideColours);
        Keep<TColor> keepForced(forcedColour);
        // In the picking picture the nested symbol's own colours must not show: all of it is
        // this element's index.
        if (d.picking) {
            overrideColours = true;
            forcedColour = t.pen;
        }
        // The element's linewidth applies to the lines and shapes of the nested symbol, at that
        // symbol's scale; 0 lets them keep their own widths.
        fixedwidth = e.linewidth;
        // The insertion point belongs to the outermost symbol; the nested one is centred on X, Y.
        insertionx = 0;
        insertiony = 0;
        // The element's diameter becomes the nested height: radius 50 at scale 0.5 gives 50
        // pixels. No rotation is passed here, as the angle is zero relative to the enclosing
        // symbol.
        DrawSymbol(cv, X, Y, d.W(2 * e.radius), d.W(e.linewidth), t.pen, t.brush, 0.0, 1.0, nested);
    }
    // The nested call's box is in this symbol's frame, which is what the caller unites.
    box = lastSymbolBox;
    if (t.selected)
        t.drawAnchor(X - r - 8, Y + r + 8);
    return true;
}

// Draws an open line or a single polygon; a polygon whose first x is -999 holds several rings and
// goes to drawRings.
bool TmicroSymbols::drawLines(Telement& t, TRect& box) {
    Tdraw& d = t.d;
    TelementRec& e = t.e;
    g::Canvas& cv = d.canvas;
    if (e.xy.empty())
        return false;
    const bool isPolygon = e.obType == symbolKind::polygon;
    if (isPolygon && e.xy.front().x == -999)
        return drawRings(t, box);
    // The screen vertices, each differing from the one before; walked again for every
    // use, so that drawing allocates nothing.
    auto forPoints = [&](auto&& fn) {
        bool first = true;
        TPoint last{0, 0};
        for (const xyrec& v : e.xy) {
            // Vertices are compared after rounding, so points that fall on one pixel at a small
            // scale become one. At scale 0.01, x = 0 and x = 30 both give pixel 0.
            const TPoint p{d.X(v.x), d.Y(v.y)};
            if (!first && p.x == last.x && p.y == last.y)
                continue;
            fn(p, first);
            first = false;
            last = p;
        }
    };
    int32_t points = 0;
    box = TRect{d.X(e.xy[0].x), d.Y(e.xy[0].y), d.X(e.xy[0].x), d.Y(e.xy[0].y)};
    forPoints([&](TPoint p, bool) {
        ++points;
        unite(box, TRect{p.x, p.y, p.x, p.y});
    });
    // A line that has shrunk to one pixel draws nothing, and the caller ignores the box.
    if (points < 2)
        return false;
    // A transparent polygon is stroked like a line. The path contains no closeFigure, so its
    // closing edge appears when the last vertex repeats the first.
    const bool strokeOnly = !isPolygon || e.transparent;
    auto path = [&]() {
        d.dc.beginPath();
        forPoints([&](TPoint p, bool first) {
            if (first)
                d.dc.moveTo(p.x, p.y);
            else
                d.dc.lineTo(p.x, p.y);
        });
        d.dc.endPath();
    };
    // A filled polygon may have no outline, so its width can be 0; a stroked path gets at least
    // one pixel, or there would be nothing to see.
    const int32_t w = (isPolygon && !strokeOnly) ? t.outlineWidth(fixedwidth)
                                                 : d.W(fixedwidth > 0 ? fixedwidth : e.linewidth);
    // The highlight comes first so the line lies over it, and setOutline must follow because the
    // highlight has changed the pen's width.
    if (t.selected)
        t.highlight(path);
    t.setOutline(w);
    path();
    if (strokeOnly)
        d.dc.strokePath();
    else
        d.dc.strokeAndFillPath();
    cv.pen().setStyle(g::TPenStyle::psSolid);
    // Handles go on last, on top of the line. They leave the brush red, hence the colours are
    // restored before the anchor is drawn.
    if (t.selected) {
        forPoints([&](TPoint p, bool) { t.vertexHandle(p); });
        t.restoreColours();
        if (!isPolygon || e.transparent)
            t.drawAnchor(box.left - 8, box.bottom + 8);
    }
    return true;
}

// A polygon of rings, each led by a header vertex (-999, count); a count is bounded by the vertices
// that follow, and a later header ends the ring before it.
bool TmicroSymbols::drawRings(Telement& t, TRect& box) {
    // pts holds the vertices of all rings one after another and counts the length of each, so the
    // path can be built again for the highlight.
    Tdraw& d = t.d;
    TelementRec& e = t.e;
    g::Canvas& cv = d.canvas;
    Tpoints pts;
    std::vector<int32_t> counts;
    std::size_t left = 0;
    for (const xyrec& v : e.xy) {
        if (v.x == -999) {
            counts.push_back(0);
            // The cap keeps the conversion to an integer defined for a huge count; zero, a
            // negative count or NaN gives an empty ring.
            left = v.y > 0 ? static_cast<std::size_t>(std::min(v.y, 1.0e9)) : 0;
            continue;
        }
        // Skips vertices before the first header and those beyond the announced count: after
        // (-999, 4) a fifth vertex is ignored.
        if (left == 0 || counts.empty())
            continue;
        --left;
        pts.push_back({d.X(v.x), d.Y(v.y)});
        ++counts.back();
    }
    if (pts.empty())
        return false;
    box = TRect{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
    for (const TPoint& p : pts)
        unite(box, TRect{p.x, p.y, p.x, p.y});
    auto path = [&]() {
        d.dc.beginPath();
        std::size_t at = 0;
        // at runs on across the rings while k restarts, so each ring begins with its own moveTo. A
        // ring without vertices adds nothing.
        for (const int32_t c : counts) {
            for (int32_t k = 0; k < c; ++k, ++at) {
                if (k == 0)
                    d.dc.moveTo(pts[at].x, pts[at].y);
                else
                    d.dc.lineTo(pts[at].x, pts[at].y);
            }
            if (c > 0)
                d.dc.closeFigure();
        }
        d.dc.endPath();
    };
    if (t.selected)
        t.highlight(path);
    // The highlight leaves a wide pen behind; the rings are outlined with one pixel.
    cv.pen().setWidth(1);
    path();
    d.dc.strokeAndFillPath();
    if (t.selected) {
        for (const TPoint& p : pts)
            t.vertexHandle(p);
        t.restoreColours();
    }
    return true;
}

// Draws the text centred on (cx, cy) with its baseline there. Without a font manager or a string
// it draws nothing.
bool TmicroSymbols::drawText(Telement& t, TRect& box) {
    Tdraw& d = t.d;
    TelementRec& e = t.e;
    g::Canvas& cv = d.canvas;
    if (fontman == nullptr || e.textstr.empty())
        return false;
    const int32_t X = d.X(e.cx);
    const int32_t Y = d.Y(e.cy);
    // linewidth is the letter height in design units: 190 at scale 0.5 gives 95 pixels. The font
    // manager turns this visible height into the height the font needs.
    const int32_t visible = roundC(d.scale * e.linewidth);
    g::TFont& font = cv.font();
    font.setName(e.fontname.empty() ? std::string("Arial") : e.fontname);
    font.setStyle(
        static_cast<g::TFontStyles>((e.bold ? g::fsBold : 0) | (e.italic ? g::fsItalic : 0)));
    font.setHeight(fontman->fontHeight(cv, visible));
    font.setColor(t.pen);
    // With this alignment X is the middle of the text and Y its baseline. The earlier setting is
    // put back after the output, as it belongs to the device context and would shift later texts.
    const uint32_t align = d.dc.setTextAlign(g::TA_CENTER | g::TA_BASELINE);
    const int32_t w = cv.textWidth(e.textstr);
    fontman->BaseTextOut(cv, X, Y, e.textstr, t.selected ? kHighlight : -1);
    d.dc.setTextAlign(align);
    // The canvas's font is shared with other drawing, so colour, style and, where known, the
    // default name are set back.
    font.setColor(kBlack);
    font.setStyle(0);
    if (os && !os->defFontName().empty())
        font.setName(os->defFontName());
    // The box runs from the baseline up, so descenders are outside it. The right edge is the left
    // edge plus w, which keeps an odd width whole: 31 pixels run from X - 15 to X + 16.
    box = TRect{X - w / 2, Y - visible, X - w / 2 + w, Y};
    return true;
}

// Draws a circle, rectangle or ellipse by reducing it to its bounding rectangle r, which shape()
// then draws for both the highlight and the element.
bool TmicroSymbols::drawShape(Telement& t, TRect& box) {
    Tdraw& d = t.d;
    TelementRec& e = t.e;
    g::Canvas& cv = d.canvas;
    TRect r;
    if (e.obType == symbolKind::circle) {
        const int32_t X = d.X(e.cx);
        const int32_t Y = d.Y(e.cy);
        const int32_t rr = roundC(d.scale * e.radius);
        r = TRect{X - rr, Y - rr, X + rr, Y + rr};
    } else if (e.obType == symbolKind::rectangle) {
        if (e.xy.size() >= 2) {
            // Two vertices are opposite corners in either order, and Y turns them over, so r may
            // have top below bottom until box is sorted at the end.
            r = TRect{d.X(e.xy[0].x), d.Y(e.xy[0].y), d.X(e.xy[1].x), d.Y(e.xy[1].y)};
        } else {
            // A rectangle given by its centre and size, as its definition text writes it.
            r = TRect{d.X(e.cx - e.width / 2), d.Y(e.cy - e.height / 2), d.X(e.cx + e.width / 2),
                      d.Y(e.cy + e.height / 2)};
        }
    } else {
        const int32_t X = d.X(e.cx);
        const int32_t Y = d.Y(e.cy);
        const int32_t a = roundC(d.scale * e.width / 2);
        const int32_t b = roundC(e.height * d.scale / 2);
        r = TRect{X - a, Y - b, X + a, Y + b};
    }
    auto shape = [&]() {
        // Sizes are compared in 64 bits, so the difference of two far coordinates cannot overflow.
        if (e.obType == symbolKind::rectangle)
            cv.rectangle(r.left, r.top, r.right, r.bottom);
        else if (std::max(std::abs(int64_t{r.right} - r.left),
                          std::abs(int64_t{r.bottom} - r.top)) <= kHugeShape)
            cv.ellipse(r.left, r.top, r.right, r.bottom);
        else
            hugeEllipse(cv, r);
    };
    // The highlight uses a clear brush, as a filled one would show through a transparent shape. It
    // is 4 pixels wider than the line, leaving 2 on each side.
    if (t.selected) {
        cv.brush().setStyle(g::TBrushStyle::bsClear);
        cv.pen().setColor(kHighlight);
        cv.pen().setWidth(d.W(e.linewidth) + 4);
        shape();
        t.restoreColours();
    }
    if (e.transparent)
        cv.brush().setStyle(g::TBrushStyle::bsClear);
    t.setOutline(t.outlineWidth(fixedwidth));
    shape();
    // Undoes the clear brush and clear pen that a transparent or borderless shape leaves.
    cv.brush().setStyle(g::TBrushStyle::bsSolid);
    cv.pen().setStyle(g::TPenStyle::psSolid);
    box = TRect{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                std::max(r.top, r.bottom)};
    if (t.selected && e.transparent)
        t.drawAnchor(box.left - 8, box.bottom + 8);
    return true;
}

// Fits a bitmap or metafile to twice the element's radius in width, keeping its proportions, and
// centres it on the element.
bool TmicroSymbols::drawPicture(Telement& t, TRect& box) {
    Tdraw& d = t.d;
    TelementRec& e = t.e;
    g::Canvas& cv = d.canvas;
    // Width and height serve only for their ratio, so pixels, frame units and millimetres can each
    // be used as they come.
    double pw = 0;
    double ph = 0;
    // Must live until the picture is played: after a conversion emfBytes is a view of bytes that
    // mf owns.
    g::Metafile mf;
    std::string_view emfBytes;
    if (e.obType == symbolKind::bitmap) {
        if (!e.bm)
            return false;
        pw = e.bm->width();
        ph = e.bm->height();
    } else {
        if (e.emf.empty())
            return false;
        emfBytes = std::string_view(reinterpret_cast<const char*>(e.emf.data()), e.emf.size());
        // An enhanced metafile plays from the element's own bytes; anything else (a Windows
        // metafile) is converted first.
        g::EmfHeader header;
        if (g::readEmfHeader(emfBytes, header, nullptr)) {
            pw = static_cast<double>(header.frame.right) - header.frame.left;
            ph = static_cast<double>(header.frame.bottom) - header.frame.top;
        } else {
            if (!mf.loadFromBytes(emfBytes))
                return false;
            emfBytes = mf.emfBytes();
            pw = mf.mmWidth();
            ph = mf.mmHeight();
        }
    }
    // A picture of no width or height has no shape to stretch: it draws nothing.
    if (!(pw > 0) || !(ph > 0))
        return false;
    // A picture of 400 by 200 with radius 100 at scale 0.5 becomes 100 pixels wide and 50 high.
    const double w = d.scale * e.radius * 2;
    const double h = ph * w / pw;
    const int32_t left = roundC(d.ox + d.scale * e.cx - w / 2);
    const int32_t top = roundC(d.oy - d.scale * e.cy - h / 2);
    const int32_t rw = roundC(w);
    const int32_t rh = roundC(h);
    // A picture that rounds to no pixels in either direction is skipped.
    if (rw <= 0 || rh <= 0)
        return false;
    const TRect dest{left, top, left + rw, top + rh};
    const g::XFORM xf = d.dc.worldTransform();
    if (solidPictures && (overrideColours || d.picking)) {
        // Every pixel of the picture's rectangle (turned with the symbol) in one colour: the
        // forced colour, or the element's index in the picking picture.
        cv.pen().setStyle(g::TPenStyle::psClear);
        cv.brush().setStyle(g::TBrushStyle::bsSolid);
        cv.brush().setColor(d.picking ? t.brush : forcedColour);
        // The rectangle is filled as a path so that its corners follow the rotation.
        d.dc.beginPath();
        d.dc.moveTo(dest.left, dest.top);
        d.dc.lineTo(dest.right, dest.top);
        d.dc.lineTo(dest.right, dest.bottom);
        d.dc.lineTo(dest.left, dest.bottom);
        d.dc.closeFigure();
        d.dc.endPath();
        d.dc.fillPath();
        cv.pen().setStyle(g::TPenStyle::psSolid);
        t.restoreColours();
    } else if (e.obType == symbolKind::bitmap && (xf.eM12 != 0 || xf.eM21 != 0)) {
        // A stretch cannot turn; the parallelogram transfer takes the turned corners.
        g::DC source(e.bm.get());
        // The three corners are upper left, upper right and lower left; plgBlt works out the
        // fourth.
        const std::array<TPoint, 3> corners{TPoint{dest.left, dest.top},
                                            TPoint{dest.right, dest.top},
                                            TPoint{dest.left, dest.bottom}};
        (void)d.dc.plgBlt(corners, &source, 0, 0, e.bm->width(), e.bm->height(), nullptr, 0, 0);
    } else if (e.obType == symbolKind::bitmap) {
        // HALFTONE averages the source pixels when a bitmap is shrunk, so thin details do not drop
        // out. Stretch mode and copy mode are both put back for later drawing.
        const int oldMode = d.dc.setStretchBltMode(g::HALFTONE);
        const uint32_t oldCopy = cv.copyMode();
        cv.setCopyMode(g::SRCCOPY);
        cv.stretchDraw(dest, *e.bm);
        cv.setCopyMode(oldCopy);
        d.dc.setStretchBltMode(oldMode);
    } else {
        (void)g::playEmf(d.dc, emfBytes, dest);
        // The player works on the device context directly, past the canvas, so the canvas is
        // refreshed before its pen, brush and font are used again.
        cv.refresh();
    }
    box = dest;
    return true;
}

} // namespace qv
