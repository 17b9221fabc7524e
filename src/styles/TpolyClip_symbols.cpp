// The symbol fills of the polygon rasteriser: a grid of the style's symbols, and the fixed
// pattern-symbol fills (woodland, orchard, pasture, rocks, marsh, sand).
//
// A symbol is drawn once into an 8-bit cell (grey palette, white symbol on black) and stamped at
// every grid position: the cell's lit pixels are written in the symbol's colour. A cell is never
// larger than about twice the bitmap: a symbol bigger than that (a close zoom) is drawn at each
// position straight into a bitmap-sized mask instead, clipped to the bitmap, so its size costs
// neither memory nor time beyond the bitmap's.

#include "styles/TpolyClip.h"

#include "bitmap/TrawBitmap24.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "styles/TFancyStyleData.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace qv {

namespace {

namespace g = plat::gfx;

constexpr TColor kWhite = 0xFFFFFF;
constexpr int32_t kNoSymbol = 1000;

int32_t roundI(double v) {
    if (!(v == v))
        return 0;
    return plat::round32(std::clamp(v, -1.0e9, 1.0e9));
}

// A symbol ready to be stamped with its cell's top-left at a given bitmap point.
class Stamp {
public:
    // The cell is w x h with the symbol's origin at (w div 2, h div 2), drawn `height` pixels
    // high with pen width `pen`.
    Stamp(TmicroSymbols& set, TsymbolElements* sy, int32_t w, int32_t h, int32_t height,
          int32_t pen, int32_t bmW, int32_t bmH)
        : set_(set), sy_(sy), w_(w), h_(h), height_(height), pen_(pen), bmW_(bmW), bmH_(bmH) {
        if (w <= 0 || h <= 0)
            return;
        direct_ = int64_t{w} > 2 * int64_t{bmW} + 16 || int64_t{h} > 2 * int64_t{bmH} + 16;
        if (direct_) {
            cell_ = std::make_unique<g::Bitmap>(bmW, bmH, g::PixelFormat::Pal8);
        } else {
            cell_ = std::make_unique<g::Bitmap>(w, h, g::PixelFormat::Pal8);
            draw(w / 2, h / 2);
        }
    }

    [[nodiscard]] bool empty() const { return !cell_; }
    [[nodiscard]] int32_t width() const { return w_; }
    [[nodiscard]] int32_t height() const { return h_; }

    // Calls fn(x, y) for every lit pixel of the cell placed at (left, top) that falls on the
    // bitmap.
    template <class F> void lit(int32_t left, int32_t top, F&& fn) {
        if (!cell_)
            return;
        const int64_t x0 = std::max<int64_t>(left, 0);
        const int64_t y0 = std::max<int64_t>(top, 0);
        const int64_t x1 = std::min<int64_t>(int64_t{left} + w_, bmW_);
        const int64_t y1 = std::min<int64_t>(int64_t{top} + h_, bmH_);
        if (x0 >= x1 || y0 >= y1)
            return;
        if (direct_) {
            draw(left + w_ / 2, top + h_ / 2);
            for (auto y = static_cast<int32_t>(y0); y < y1; ++y) {
                const uint8_t* row = cell_->scanLine(y);
                for (auto x = static_cast<int32_t>(x0); x < x1; ++x)
                    if (row[x] != 0)
                        fn(x, y);
            }
            return;
        }
        for (auto y = static_cast<int32_t>(y0); y < y1; ++y) {
            const uint8_t* row = cell_->scanLine(y - top);
            for (auto x = static_cast<int32_t>(x0); x < x1; ++x)
                if (row[x - left] != 0)
                    fn(x, y);
        }
    }

private:
    // The symbol in white on a cleared cell, its origin at (x, y) of the cell.
    void draw(int32_t x, int32_t y) {
        cell_->fillBytes(0);
        g::DC dc(cell_.get());
        g::Canvas cv(&dc);
        if (direct_)
            dc.intersectClipRect(x - w_ / 2, y - h_ / 2, x - w_ / 2 + w_, y - h_ / 2 + h_);
        const bool override = set_.overrideColours;
        const TColor forced = set_.forcedColour;
        const int32_t ix = set_.insertionx;
        const int32_t iy = set_.insertiony;
        const int32_t maxh = set_.maxheight;
        const double scaling = set_.maxScaling;
        const TRect box = set_.lastSymbolBox;
        set_.overrideColours = true;
        set_.forcedColour = kWhite;
        set_.insertionx = 0;
        set_.insertiony = 0;
        set_.maxheight = 0;
        set_.DrawSymbol(cv, x, y, height_, pen_, kWhite, kWhite, 0.0, sy_);
        set_.overrideColours = override;
        set_.forcedColour = forced;
        set_.insertionx = ix;
        set_.insertiony = iy;
        set_.maxheight = maxh;
        set_.maxScaling = scaling;
        set_.lastSymbolBox = box;
    }

    TmicroSymbols& set_;
    TsymbolElements* sy_;
    int32_t w_;
    int32_t h_;
    int32_t height_;
    int32_t pen_;
    int32_t bmW_;
    int32_t bmH_;
    bool direct_ = false;
    std::unique_ptr<g::Bitmap> cell_;
};

void writeColour(TrawBitmap24& bm24, int32_t x, int32_t y, TColor colour) {
    uint8_t* p = bm24.rowPt(y) + static_cast<std::ptrdiff_t>(x) * 3;
    p[0] = static_cast<uint8_t>((colour >> 16) & 0xFF);
    p[1] = static_cast<uint8_t>((colour >> 8) & 0xFF);
    p[2] = static_cast<uint8_t>(colour & 0xFF);
}

// The pattern fill's fixed jitter: frac(sqrt(round(n / 10.6))) - 0.5, taken on |n| so that grid
// indices left of or above the bitmap's origin jitter as well.
double jitter(int64_t n) {
    const double r = std::nearbyint(static_cast<double>(n < 0 ? -n : n) / 10.6);
    const double s = std::sqrt(r);
    return s - std::floor(s) - 0.5;
}

int64_t floorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

// Stamps one symbol at a centre (bitmap coordinates) under a trim mode: 0 clips every pixel to
// the polygon, 1 draws it whole when its centre is inside, 2 only when its centre and every lit
// pixel on the bitmap are inside.
template <class StampT>
static void stampAt(const TpolyClip& pc, TrawBitmap24& bm24, StampT& stamp, int32_t left,
                    int32_t top, int32_t cx, int32_t cy, int32_t trim, TColor colour,
                    int32_t boxLeft, int32_t boxTop) {
    if (trim == 0) {
        stamp.lit(left, top, [&](int32_t x, int32_t y) {
            if (pc.inPoly(x - boxLeft, y - boxTop))
                writeColour(bm24, x, y, colour);
        });
        return;
    }
    if (!pc.inPoly(cx - boxLeft, cy - boxTop))
        return;
    if (trim == 2) {
        bool inside = true;
        stamp.lit(left, top, [&](int32_t x, int32_t y) {
            inside = inside && pc.inPoly(x - boxLeft, y - boxTop);
        });
        if (!inside)
            return;
    }
    stamp.lit(left, top, [&](int32_t x, int32_t y) { writeColour(bm24, x, y, colour); });
}

void TpolyClip::FillWithSymbol(TrawBitmap24& bm24, const TFillData& fd) {
    if (!found || bm24.getPt() == nullptr || ms == nullptr || !ms->fsymbols)
        return;
    TmicroSymbols& set = *ms->fsymbols;
    const bool two = fd.symbol2.symbolType != kNoSymbol;
    const int32_t sx = px(fd.symbol.spacing);
    const int32_t sy = fd.squarespacing ? sx : px(fd.symbol.spacing * 0.7);
    // A spacing that converts to no pixels would never move the grid on.
    if (sx <= 0 || sy <= 0)
        return;
    const TSymbolData* data[2] = {&fd.symbol, &fd.symbol2};
    std::unique_ptr<Stamp> stamps[2];
    for (int i = 0; i < (two ? 2 : 1); ++i) {
        const int32_t size = px(data[i]->size);
        const int32_t side = fd.squarespacing ? size : size + 2;
        stamps[i] = std::make_unique<Stamp>(set, set.getSymbol(data[i]->symbolType), side, side,
                                            size, size / 20, bm24.width(), bm24.height());
    }
    const Stamp& first = *stamps[0];
    random_.setSeed(1);
    const int32_t randomness = fd.symbol.randomness;
    // Bitmap coordinates: the box-relative scope moved by the box's top-left.
    const int64_t left = int64_t{scope.left} + box_.left;
    const int64_t right = int64_t{scope.right} + box_.left + first.width() / 2;
    const int64_t bottom = int64_t{scope.bottom} + box_.top + first.height() / 2;
    int32_t k = 0;
    for (int64_t y = int64_t{scope.top} + box_.top; y < bottom; y += sy, ++k) {
        int64_t x = left;
        if (k % 2 != 0 && !fd.squarespacing)
            x -= sx / 2;
        for (int32_t c = 0; x < right; x += sx, ++c) {
            int64_t cx = x;
            int64_t cy = y;
            if (randomness >= 1) {
                cx += roundI((random_.nextInt(sx) - sx / 2.0) * randomness / 100.0);
                cy += roundI((random_.nextInt(sy) - sy / 2.0) * randomness / 100.0);
            }
            int which = 0;
            if (two) {
                if (fd.symbolMix == 50)
                    which = (k + c) % 2;
                else
                    which = fd.symbolMix >= random_.nextInt(101) ? 1 : 0;
            }
            Stamp& stamp = *stamps[which];
            if (stamp.empty())
                continue;
            const auto icx = static_cast<int32_t>(std::clamp<int64_t>(cx, -1000000000, 1000000000));
            const auto icy = static_cast<int32_t>(std::clamp<int64_t>(cy, -1000000000, 1000000000));
            stampAt(*this, bm24, stamp, icx - stamp.width() / 2, icy - stamp.height() / 2, icx, icy,
                    fd.symbolTrim, data[which]->colour, box_.left, box_.top);
        }
    }
}

void TpolyClip::FillWithSymbol(TrawBitmap24& bm24, int32_t option, TColor colour,
                               int32_t symbolHeight, int32_t spacing, int32_t trim,
                               TmicroStyle* style) {
    if (!found || bm24.getPt() == nullptr || style == nullptr || !style->fsymbols)
        return;
    if (spacing <= 0)
        return;
    const int32_t r = roundI(spacing * 0.6);
    if (r <= 0)
        return;
    std::vector<int32_t> codes;
    switch (option) {
    case 20:
    case 22:
        codes = {100};
        break;
    case 21:
        codes = {102};
        break;
    case 23:
        codes = {100, 102};
        break;
    case 24:
        codes = {104};
        break;
    case 25:
        codes = {106};
        break;
    case 26:
        codes = {108};
        break;
    case 27:
        codes = {4};
        break;
    default:
        // 28 to 39 leave the cell empty; other options are no pattern.
        return;
    }
    TmicroSymbols& set = *style->fsymbols;
    const int32_t cellW = spacing;
    const int32_t cellH = std::max(r, symbolHeight);
    std::vector<std::unique_ptr<Stamp>> stamps;
    for (const int32_t code : codes)
        stamps.push_back(std::make_unique<Stamp>(set, set.getSymbol(code), cellW, cellH,
                                                 symbolHeight, cellH / 20, bm24.width(),
                                                 bm24.height()));
    const auto n = static_cast<int64_t>(stamps.size());
    // The grid is fixed to the bitmap: column c lies at c x spacing, row k at k x r. It runs a
    // column and a row beyond the scope on every side, so that cells shifted or jittered into
    // it from outside are drawn too; what falls off the bitmap is skipped.
    const int64_t c0 = floorDiv(int64_t{box_.left} + scope.left, spacing) - 1;
    const int64_t k0 = floorDiv(int64_t{box_.top} + scope.top, r) - 1;
    const int64_t right = int64_t{scope.right} + box_.left + spacing;
    const int64_t bottom = int64_t{scope.bottom} + box_.top + r;
    for (int64_t k = k0; k * r < bottom; ++k) {
        const int64_t y = k * r;
        int64_t x = c0 * spacing;
        if (k % 2 != 0)
            x -= spacing / 2;
        for (int64_t c = c0; x < right; ++c, x += spacing) {
            int64_t px0 = x;
            int64_t py0 = y;
            if (option != 22) {
                px0 += roundI(jitter(c + k) * spacing * 0.6);
                py0 += roundI(jitter(c + k + 1000) * r * 0.4);
            }
            Stamp& stamp = *stamps[static_cast<std::size_t>(((k + c) % n + n) % n)];
            if (stamp.empty())
                continue;
            const auto left =
                static_cast<int32_t>(std::clamp<int64_t>(px0, -1000000000, 1000000000));
            const auto top =
                static_cast<int32_t>(std::clamp<int64_t>(py0, -1000000000, 1000000000));
            stampAt(*this, bm24, stamp, left, top, left + cellW / 2, top + cellH / 2, trim, colour,
                    box_.left, box_.top);
        }
    }
}

} // namespace qv
