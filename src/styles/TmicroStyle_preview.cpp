// Style previews: a sample object of the style's type drawn by the object drawer into an
// off-screen bitmap under a view of one metre a pixel, then copied to the caller's canvas. The
// sample's coordinates are metres of that view: a point, a sine wave (or a zigzag for symbols at
// vertices), a rectangle or oval inset by a millimetre, or the word of a text style.
//
// A line's ink starts a millimetre in, where a polygon's patch starts, whatever the line is
// made of: a wide stroke's ends and joins, line-end marks, symbols and side effects reach left
// of the first vertex, so the sample moves right by as much as they do.
#include "bitmap/Tbm24.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "objects/Tgob.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv {

using plat::gfx::Canvas;

namespace {

constexpr int32_t kSymbolSpacingType = 18116;
constexpr int32_t kCaptionHidden = 1220;

// The first value of `code` in the list, or `otherwise`.
int32_t codeValue(const Tpoints& codes, int32_t code, int32_t otherwise) {
    for (const TPoint& p : codes)
        if (p.x == code)
            return p.y;
    return otherwise;
}

// How many columns left of the margin m the line sample g reaches. The sample is drawn into a
// strip running from `reach` columns left of the box to just past the margin, once over white
// and once over black: a column that either drawing changed holds ink. 0 when the ink starts at
// the margin or right of it; at most reach + m.
int32_t inkLeftOfMargin(TmicroStyle& ms, Tgob& g, int32_t h, double k, int32_t m, int32_t reach,
                        TColor brush) {
    const int32_t width = reach + m + 1;
    Tbm24 strip;
    Tview v;
    v.box = {0, 0, width, h};
    v.centrex = width / 2.0 - reach;
    v.centrey = h / 2.0;
    v.setppmm(k);
    v.setmp(1);
    int32_t first = width;
    for (const uint8_t shade : {uint8_t{255}, uint8_t{0}}) {
        strip.setsize(width, h);
        if (!strip.getPt())
            return 0;
        strip.fillAll(Tbgr{shade, shade, shade});
        Canvas c(strip.getBMdc());
        c.brush().setColor(brush);
        v.canvas = &c;
        v.fbm24 = &strip;
        ms.Draw(v, g);
        for (int32_t x = 0; x < first; ++x) {
            bool ink = false;
            for (int32_t y = 0; y < h && !ink; ++y) {
                uint8_t r = 0, gr = 0, b = 0;
                strip.getPixel(x, y, r, gr, b);
                ink = r != shade || gr != shade || b != shade;
            }
            if (ink)
                first = x;
        }
    }
    return std::max(0, reach + m - first);
}

} // namespace

void TmicroStyle::DrawPreview(Canvas& canvas, const TRect& box, double k,
                              const TmicroLibraryItem& entry) {
    DrawPreview(canvas, box, true, k, entry);
}

void TmicroStyle::DrawPreview(Canvas& canvas, const TRect& box, bool eraseBackground, double k,
                              const TmicroLibraryItem& entry) {
    const bool suppressed = microLibrary && microLibrary->suppresslegendLabels;
    DrawPreview(canvas, box, entry.legBorder, eraseBackground, k,
                suppressed ? std::string() : entry.legLabel, entry.codes, entry.obtype);
}

void TmicroStyle::DrawPreview(Canvas& canvas, const TRect& box, int32_t borderKind,
                              bool eraseBackground, double k, const std::string& label,
                              const Tpoints& codes, int32_t obtype) {
    const int32_t w = box.width();
    const int32_t h = box.height();
    // The sine wave needs two vertices, and a sample needs room inside its margin and a scale.
    if (w < 2 || h < 2 || !(k > 0))
        return;
    const double m = plat::roundEven(k);

    if (!previewBm)
        previewBm = std::make_unique<Tbm24>();
    if (!previewG)
        previewG = std::make_unique<Tgob>();
    if (!previewV)
        previewV = std::make_unique<Tview>();
    previewBm->setsize(w, h);
    // The bitmap's device context may be new after a resize.
    previewCanvas = std::make_unique<Canvas>(previewBm->getBMdc());
    previewCanvas->brush().setColor(canvas.brush().color());
    Tview& v = *previewV;
    v.box = {0, 0, w, h};
    v.centrex = w / 2.0;
    v.centrey = h / 2.0;
    v.setppmm(k);
    v.setmp(1);
    v.canvas = previewCanvas.get();
    v.fbm24 = previewBm.get();

    if (eraseBackground)
        previewCanvas->fillRect({0, 0, w, h});
    else
        previewCanvas->copyRect({0, 0, w, h}, canvas, box);

    Tgob& g = *previewG;
    g.clear();
    g.microstyle = codes;
    // A line's label mode is 0: its label sits at the middle of the wave.
    g.setType(obtype);
    g.fHjustify = 6;
    g.fVjustify = 6;
    g.tipx = 0;
    g.tipy = 0;
    g.tipType = 8;
    // Clearing keeps an object's label offset; the sample's label belongs at its own seed, not
    // where the previous sample's was.
    g.labelx = 0;
    g.labely = 0;
    Txyvalues part;
    bool zigzag = false;
    std::string caption = label;
    constexpr double twoPi = 2 * std::numbers::pi;
    switch (obtype) {
    case obPoint:
        part.push_back({w / 2.0, 2.0 * h / 3.0});
        break;
    case obLine:
        if (codeValue(codes, kSymbolSpacingType, 0) == 1) {
            zigzag = true;
            const double s = (w - 2 * static_cast<int32_t>(m)) / 3;
            part = {{m, static_cast<double>(h / 2)},
                    {m + s, h - m},
                    {m + 2 * s, m},
                    {w - m, static_cast<double>(h / 2)}};
        } else {
            const int32_t n = w / 2 + 1;
            for (int32_t i = 0; i < n; ++i)
                part.push_back({2.0 * i + m, plat::roundEven((1 - std::sin(twoPi * i / (n - 1))) /
                                                             2 * (h / 2))});
        }
        break;
    case obPolygon:
        if (ovalPreview) {
            for (int32_t i = 0; i <= 30; ++i)
                part.push_back({w / 2.0 + (w / 2.0 - m) * std::sin(twoPi * i / 30),
                                h / 2.0 + (h / 2.0 - m) * std::cos(twoPi * i / 30)});
        } else {
            part = {{m, m}, {m, h - m}, {w - m, h - m}, {w - m, m}, {m, m}};
        }
        break;
    case obText:
        part.push_back({w / 2.0, h / 2.0});
        g.textheight = h / 2;
        if (caption.empty())
            caption = word("styles", "Text");
        g.fcaption = caption;
        break;
    default:
        return;
    }
    g.xy = {part};
    g.updateBounds();
    if (obtype == obLine) {
        const auto mi = static_cast<int32_t>(m);
        const int32_t over =
            inkLeftOfMargin(*this, g, h, k, mi, w + h, previewCanvas->brush().color());
        if (over > 0) {
            const int32_t s = (w - 2 * (mi + over)) / 3;
            if (zigzag && s > 0) {
                // Both ends come in, so the zigzag keeps to the middle of the patch.
                const double left = mi + over;
                part[0].x = left;
                part[1].x = left + s;
                part[2].x = left + 2 * s;
                part[3].x = w - left;
            } else {
                for (auto& p : part)
                    p.x += over;
            }
            g.xy = {part};
            g.updateBounds();
        }
    }

    // Whatever the drawing does, the border option ends as 1 after a polygon and the symbol
    // set's greatest height as 0 after a point.
    struct Restore {
        TmicroStyle& ms;
        int32_t obtype;
        ~Restore() {
            if (obtype == obPoint)
                ms.fsymbols->maxheight = 0;
            if (obtype == obPolygon)
                ms.borderOption = 1;
        }
    } restore{*this, obtype};
    if (obtype == obPoint)
        fsymbols->maxheight = plat::round32(2.0 * h / 3.0);
    if (obtype == obPolygon)
        borderOption = borderKind;
    Draw(v, g);
    if (obtype != obText && !caption.empty() && codeValue(codes, kCaptionHidden, 0) == 0) {
        TRect labelBox;
        DrawLabel(v, g, labelBox, caption);
    }

    canvas.draw(box.left, box.top, *previewBm->getBitmap());
}

} // namespace qv
