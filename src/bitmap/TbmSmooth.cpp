/*
 * Draws a picture, given as a bitmap or as raw 24-bit rows, onto a canvas or bitmap, scaled if
 * need be and with optional grey, tint, lightening and opacity for each pixel. Most Draw forms
 * find a device context and, if they can, the target's pixels, and meet in doDraw, which clips and
 * then chooses a plain copy, a device context stretch or bilinear resampling. TmaskBase holds the
 * effects: its start() has to run after the colours are set and before ProcessPixel. temp2 is
 * scratch space shared by the drawing paths, so its content lasts for one call. FadeRect works on
 * its own.
 */
#include "bitmap/TbmSmooth.h"

#include "bitmap/Tbm24.h"
#include "foundation/Tos.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace qv {

using plat::gfx::Bitmap;
using plat::gfx::DC;
using plat::gfx::PixelFormat;

namespace {

// Address of a Bgr24 pixel, whose bytes are blue, green, red. Nothing is checked here: callers
// clip their coordinates first.
uint8_t* px(Bitmap& bm, int32_t x, int32_t y) {
    return bm.scanLine(y) + static_cast<std::ptrdiff_t>(x) * 3;
}

// Rounding comes before the clamp, so values just outside the range, such as 255.4, end on the
// limit.
uint8_t clampByte(double v) {
    return static_cast<uint8_t>(std::clamp(plat::roundEven(v), 0.0, 255.0));
}

// round(p x (b - a) / 100 + a)
uint8_t dofade(int32_t a, int32_t b, int32_t p) {
    // p = 0 gives a and p = 100 gives b: a = 200, b = 100, p = 25 gives 25 x -100 / 100 + 200 =
    // 175.
    return clampByte(p * static_cast<double>(b - a) / 100.0 + a);
}

std::string yesNo(bool v) {
    return v ? "yes" : "no";
}

// Selects a stretch mode and brush origin for the life of the scope.
class StretchScope {
public:
    // HALFTONE stretching needs the brush origin set after the mode. The members are initialised
    // in the order of their declaration, so mode_ must stay ahead of org_.
    explicit StretchScope(DC& dc)
        : dc_(dc), mode_(dc.setStretchBltMode(plat::gfx::HALFTONE)), org_(dc.setBrushOrg(0, 0)) {}
    // The device context may belong to the caller, so its earlier mode and origin are put back.
    ~StretchScope() {
        dc_.setStretchBltMode(mode_);
        dc_.setBrushOrg(org_.x, org_.y);
    }
    // A copy would restore the old state a second time, possibly too early.
    StretchScope(const StretchScope&) = delete;
    StretchScope& operator=(const StretchScope&) = delete;

private:
    // Held by reference, so the scope has to end before the device context does; doDraw declares
    // it after the context for that reason.
    DC& dc_;
    int mode_;
    TPoint org_;
};

} // namespace

// ---- TmaskBase

TmaskBase::TmaskBase() {
    clear();
}

// isVector outlives a reset, unlike the other settings of the record.
void TmaskBase::clear(maskRec& r) {
    const bool isVector = r.isVector;
    r = maskRec{};
    r.isVector = isVector;
}

// The mono bitmap and the handler stay attached. With pt0 null, isWhite fetches the bit address
// again when it next needs it.
void TmaskBase::clear() {
    clear(m);
    pt0 = nullptr;
}

// The outer settings are not tested: ProcessPixel uses them only with a mono bitmap or a handler,
// and either of those already makes this true.
bool TmaskBase::maskUsed() const {
    return fmono != nullptr || onPixel.assigned() || m.grey || m.whiteIsTransparent ||
           m.opacity < 100 || m.intensity < 100 || m.monoColour > 0;
}

// Splits the two tint colours into channels for ProcessPixel. It has to run again after a colour
// changes, or the old channels are used.
void TmaskBase::start() {
    auto split = [](int32_t c, int32_t& r, int32_t& g, int32_t& b) {
        // Zero counts as no colour, as negative values do, so black cannot be chosen as a tint.
        if (c <= 0) {
            r = g = b = -1;
            return;
        }
        r = plat::gfx::getR(c);
        g = plat::gfx::getG(c);
        b = plat::gfx::getB(c);
    };
    split(m.monoColour, mr, mg, mb);
    split(m.outMonoColour, mor, mog, mob);
}

void TmaskBase::setMono(Bitmap* value) {
    // A bitmap that is not Mono1 is treated as no mask. Only the pointer is kept, so the bitmap
    // has to stay alive while the mask is in use.
    fmono = value && value->format() == PixelFormat::Mono1 ? value : nullptr;
    pt0 = nullptr;
    rowL = 0;
    if (fmono && !fmono->empty()) {
        // Address and row length are cached for isWhite, so they must be fetched again if the
        // bitmap gets new storage.
        pt0 = fmono->bits();
        rowL = static_cast<int32_t>(fmono->stride());
    }
}

bool TmaskBase::isWhite(int32_t col, int32_t row) {
    // A handler takes precedence over the mono bitmap. It answers through pendingWhite, and one
    // that sets nothing means not white.
    if (onPixel) {
        pendingCol = col;
        pendingRow = row;
        pendingWhite = false;
        onPixel(this);
        return pendingWhite;
    }
    if (!fmono)
        return true;
    // Positions beyond the mask count as not white and so get the outer settings.
    if (!fmono->inside(col, row))
        return false;
    if (!pt0)
        setMono(fmono);
    // The rows are stored bottom up: in a mask 10 high, row 0 lies 9 row lengths after the start.
    const uint8_t* p = static_cast<const uint8_t*>(Tos::GetOffset(
        pt0, static_cast<std::ptrdiff_t>(fmono->height() - 1 - row) * rowL + col / 8));
    // The leftmost pixel is the highest bit of its byte: column 10 is in byte 1 under 0x80 >> 2 =
    // 0x20.
    return (*p & (0x80 >> (col % 8))) != 0;
}

// R, G, B is the background, and r, g, b is the picture's pixel, changed in place. Grey or tint
// comes first, then lightening, then the mix with the background, each working on the result of
// the one before.
void TmaskBase::ProcessPixel(int32_t col, int32_t row, uint8_t R, uint8_t G, uint8_t B, uint8_t& r,
                             uint8_t& g, uint8_t& b) {
    // Tested on the picture's own colour before any effect, since lightening could push other
    // pixels over the limit. A transparent pixel becomes the background and skips the rest.
    if (m.whiteIsTransparent && r >= m.whiteLimit && g >= m.whiteLimit && b >= m.whiteLimit) {
        r = R;
        g = G;
        b = B;
        return;
    }
    auto makeGrey = [&](bool tint, int32_t tr, int32_t tg, int32_t tb) {
        const int32_t v = (r + g + b) / 3;
        r = g = b = static_cast<uint8_t>(v);
        if (tint) {
            auto t = [](uint8_t c, int32_t t0) {
                // Black turns into the tint colour and white stays white: with t0 = 55, level 51
                // gives 200 x 51 / 255 + 55 = 95.
                return clampByte((255 - t0) * static_cast<double>(c) / 255.0 + t0);
            };
            r = t(r, tr);
            g = t(g, tg);
            b = t(b, tb);
        }
    };
    // 100 leaves the pixel alone and 0 makes it white: level 55 at 50 becomes 155.
    auto lighten = [&](int32_t p) {
        r = dofade(255, r, p);
        g = dofade(255, g, p);
        b = dofade(255, b, p);
    };
    int32_t opacity = 100;
    // Without a mask the inner settings hold everywhere. isVector suppresses the lightening in
    // this branch, but not in the masked ones.
    if (!fmono && !onPixel) {
        if (m.grey || m.monoColour > 0)
            makeGrey(m.monoColour > 0, mr, mg, mb);
        if (!m.isVector && m.intensity < 100)
            lighten(m.intensity);
        opacity = m.opacity;
    } else if (!isWhite(col, row)) {
        if (m.outergrey)
            makeGrey(m.outMonoColour > 0, mor, mog, mob);
        if (m.outerIntensity < 100)
            lighten(m.outerIntensity);
        opacity = m.outerOpacity;
    } else {
        if (m.grey || m.monoColour > 0)
            makeGrey(m.monoColour > 0, mr, mg, mb);
        if (m.intensity < 100)
            lighten(m.intensity);
        opacity = m.opacity;
    }
    // The background enters only here, so at full opacity its value does not matter.
    if (opacity < 100) {
        r = dofade(R, r, opacity);
        g = dofade(G, g, opacity);
        b = dofade(B, b, opacity);
    }
}

// ---- TbmSmooth

TbmSmooth::TbmSmooth()
    : fmask(std::make_unique<TmaskBase>()),
      temp2(std::make_unique<Bitmap>(0, 0, PixelFormat::Bgr24)) {}

TbmSmooth::~TbmSmooth() = default;

void TbmSmooth::Draw(plat::gfx::Canvas& canvas, TRect target, Bitmap& source, int32_t sw,
                     int32_t sh) {
    // No target pixels are passed along, so partly opaque pixels are mixed with white rather than
    // with what the canvas shows.
    doDraw(canvas.handle(), nullptr, target, &source, {}, 0, sw, sh);
}

void TbmSmooth::Draw(Bitmap& targetBm, TRect target, Bitmap& source, int32_t sw, int32_t sh) {
    // A supplied canvas replaces the bitmap as the target, and the rectangle is then in that
    // canvas's coordinates.
    if (suppliedCanvas) {
        doDraw(suppliedCanvas->handle(), nullptr, target, &source, {}, 0, sw, sh);
        return;
    }
    DC dc(&targetBm);
    doDraw(&dc, &targetBm, target, &source, {}, 0, sw, sh);
}

// The rows run from top to bottom, rowLen bytes apart, with three bytes to a pixel in the order
// blue, green, red.
void TbmSmooth::Draw(Bitmap& targetBm, TRect target, std::span<const uint8_t> rows, int32_t rowLen,
                     int32_t sw, int32_t sh) {
    if (suppliedCanvas) {
        doDraw(suppliedCanvas->handle(), nullptr, target, nullptr, rows, rowLen, sw, sh);
        return;
    }
    DC dc(&targetBm);
    doDraw(&dc, &targetBm, target, nullptr, rows, rowLen, sw, sh);
}

void TbmSmooth::Draw(Tbm24& targetBm, TRect target, std::span<const uint8_t> rows, int32_t rowLen,
                     int32_t sw, int32_t sh) {
    if (suppliedCanvas) {
        doDraw(suppliedCanvas->handle(), nullptr, target, nullptr, rows, rowLen, sw, sh);
        return;
    }
    // The bitmap and its existing device context are used together, so no second context is made
    // for it. Without a bitmap nothing is drawn.
    Bitmap* bm = targetBm.getBitmap();
    if (!bm)
        return;
    doDraw(targetBm.getBMdc(), bm, target, nullptr, rows, rowLen, sw, sh);
}

void TbmSmooth::Draw(Bitmap& base, Bitmap& picture) {
    Draw(base, picture, 0, 0);
}

void TbmSmooth::Draw(Bitmap& base, Bitmap& picture, int32_t left, int32_t top) {
    // With no effect set a block copy is enough. Other pixel formats take this way too, without
    // the effects, because the loop below reads three bytes per pixel.
    if (!fmask->maskUsed() || base.format() != PixelFormat::Bgr24 ||
        picture.format() != PixelFormat::Bgr24) {
        DC dst(&base);
        DC src(&picture);
        dst.bitBlt(left, top, picture.width(), picture.height(), &src, 0, 0, plat::gfx::SRCCOPY);
        return;
    }
    fmask->start();
    // Clipping to the base keeps both pixel addresses valid: with left = -5 the loop starts at
    // base column 0 and picture column 5.
    const TRect vis = TRect::intersect({left, top, left + picture.width(), top + picture.height()},
                                       {0, 0, base.width(), base.height()});
    for (int32_t y = vis.top; y < vis.bottom; ++y)
        for (int32_t x = vis.left; x < vis.right; ++x) {
            uint8_t* bp = px(base, x, y);
            const uint8_t* pp = px(picture, x - left, y - top);
            uint8_t b = pp[0], g = pp[1], r = pp[2];
            // The mask is looked up in the picture's coordinates. The bytes are stored blue first,
            // while the parameters start with red.
            fmask->ProcessPixel(x - left, y - top, bp[2], bp[1], bp[0], r, g, b);
            bp[0] = b;
            bp[1] = g;
            bp[2] = r;
        }
}

void TbmSmooth::growTemp(int32_t w, int32_t h) {
    // Each side keeps its larger value, so alternating sizes do not reallocate: 80 x 20 asked for
    // 50 x 40 becomes 80 x 40.
    if (temp2->width() < w || temp2->height() < h)
        temp2->resize(std::max(w, temp2->width()), std::max(h, temp2->height()),
                      PixelFormat::Bgr24);
}

// Expects the visible part of the scaled picture in the top left of temp2. With a base the result
// goes straight into its pixels; without one it is mixed with white, written back to temp2 and
// copied out.
void TbmSmooth::applyFade(DC* dc, Bitmap* base, TRect vis) {
    const TRect& vb = fmask->viewBox;
    for (int32_t i = 0; i < vis.height(); ++i)
        for (int32_t j = 0; j < vis.width(); ++j) {
            uint8_t* tp = px(*temp2, j, i);
            uint8_t b = tp[0], g = tp[1], r = tp[2];
            // The mask is addressed relative to viewBox, not to the target rectangle, so the two
            // can differ.
            const int32_t x = vis.left + j;
            const int32_t y = vis.top + i;
            uint8_t* bp = base ? px(*base, x, y) : nullptr;
            if (bp)
                fmask->ProcessPixel(x - vb.left, y - vb.top, bp[2], bp[1], bp[0], r, g, b);
            else
                fmask->ProcessPixel(x - vb.left, y - vb.top, 255, 255, 255, r, g, b);
            uint8_t* out = bp ? bp : tp;
            out[0] = b;
            out[1] = g;
            out[2] = r;
        }
    if (!base && dc) {
        DC src(temp2.get());
        dc->bitBlt(vis.left, vis.top, vis.width(), vis.height(), &src, 0, 0, plat::gfx::SRCCOPY);
    }
}

void TbmSmooth::doDraw(DC* dc, Bitmap* base, TRect target, Bitmap* source,
                       std::span<const uint8_t> rows, int32_t rowLen, int32_t sw, int32_t sh) {
    log("doDraw");
    if (sw == 0) {
        log("source width is zero");
        return;
    }
    if (!dc || sw < 0 || sh <= 0 || target.isEmpty())
        return;
    if (source && (source->width() < sw || source->height() < sh))
        return;
    // The last row needs just its pixels, not its padding: sw = 3, sh = 2 and rowLen = 12 ask for
    // 12 + 9 = 21 bytes.
    if (!source && (rowLen < sw * 3 || rows.size() < static_cast<std::size_t>(rowLen) *
                                                             static_cast<std::size_t>(sh - 1) +
                                                         static_cast<std::size_t>(sw) * 3))
        return;
    // Pixels of another format cannot be reached through px, so such a bitmap is drawn on through
    // its device context alone.
    if (base && base->format() != PixelFormat::Bgr24)
        base = nullptr;
    const int32_t w = target.width();
    const int32_t h = target.height();

    setproc("doDraw");
    log("doDraw aa");
    fmask->start();
    fmask->target = target;
    const bool useMask = fmask->maskUsed();
    log("doDraw a");

    // The part of the target that can show, and where it starts in the target.
    TRect surface;
    if (base)
        surface = {0, 0, base->width(), base->height()};
    else
        dc->getClipBox(surface);
    const TRect vis = TRect::intersect(target, surface);
    if (vis.isEmpty()) {
        setproc("");
        return;
    }
    // How much of the target is cut off at the left and top: a target starting at -30 on a bitmap
    // gives ox = 30.
    const int32_t ox = vis.left - target.left;
    const int32_t oy = vis.top - target.top;

    // A raw source as a bitmap, for the transfers that take one.
    Bitmap rawBm;
    // Copied row by row because a bitmap's row length can differ from rowLen. rawBm lives outside
    // the lambda, so the returned pointer stays valid until doDraw ends.
    auto rawAsBitmap = [&]() -> Bitmap* {
        rawBm.resize(sw, sh, PixelFormat::Bgr24);
        for (int32_t y = 0; y < sh; ++y)
            std::memcpy(rawBm.scanLine(y),
                        rows.data() +
                            static_cast<std::size_t>(y) * static_cast<std::size_t>(rowLen),
                        static_cast<std::size_t>(sw) * 3);
        return &rawBm;
    };

    if (w == sw && h == sh) {
        seterr("a");
        if (useMask) {
            seterr("a1");
            growTemp(vis.width(), vis.height());
            Bitmap* src = source ? source : rawAsBitmap();
            DC t(temp2.get());
            DC s(src);
            // At equal size target and source pixels correspond one to one, so the visible part
            // starts at (ox, oy) in the source.
            t.bitBlt(0, 0, vis.width(), vis.height(), &s, ox, oy, plat::gfx::SRCCOPY);
            applyFade(dc, base, vis);
        } else if (source) {
            log("doDraw b");
            DC s(source);
            dc->bitBlt(target.left, target.top, w, h, &s, 0, 0, plat::gfx::SRCCOPY);
        } else {
            seterr("a2");
            log("doDraw c");
            const auto bytes = static_cast<std::size_t>(vis.width()) * 3;
            auto rowAt = [&](int32_t i) {
                return rows.data() +
                       static_cast<std::size_t>(oy + i) * static_cast<std::size_t>(rowLen) +
                       static_cast<std::size_t>(ox) * 3;
            };
            // With direct access the rows are copied into the base. Otherwise they are gathered in
            // temp2 and sent through the device context.
            if (base) {
                for (int32_t i = 0; i < vis.height(); ++i)
                    std::memcpy(px(*base, vis.left, vis.top + i), rowAt(i), bytes);
            } else {
                growTemp(vis.width(), vis.height());
                for (int32_t i = 0; i < vis.height(); ++i)
                    std::memcpy(px(*temp2, 0, i), rowAt(i), bytes);
                DC t(temp2.get());
                dc->bitBlt(vis.left, vis.top, vis.width(), vis.height(), &t, 0, 0,
                           plat::gfx::SRCCOPY);
            }
        }
        setproc("");
        return;
    }

    seterr("f2a");
    seterr("f2 " + std::to_string(w) + " " + std::to_string(sw) + " " +
           std::to_string(multiplyLimit) + " " + yesNo(source != nullptr));
    const bool not24 = source && source->format() != PixelFormat::Bgr24;
    // The width alone decides: 100 to 300 pixels is a factor of 3, compared with multiplyLimit.
    // Reductions come here too if the limit is at least 1, and so does any source that is not
    // 24-bit, as the resampling reads three bytes per pixel.
    if (static_cast<double>(w) / sw <= multiplyLimit || not24) {
        seterr("b");
        Bitmap* src = source ? source : rawAsBitmap();
        DC s(src);
        if (useMask) {
            seterr("b1");
            growTemp(vis.width(), vis.height());
            DC t(temp2.get());
            StretchScope scope(t);
            // The stretch is laid out at full size but shifted by (-ox, -oy), so temp2 has to hold
            // only the visible part.
            t.stretchBlt(-ox, -oy, w, h, &s, 0, 0, sw, sh, plat::gfx::SRCCOPY);
            applyFade(dc, base, vis);
        } else {
            seterr("b2");
            StretchScope scope(*dc);
            dc->stretchBlt(target.left, target.top, w, h, &s, 0, 0, sw, sh, plat::gfx::SRCCOPY);
        }
        setproc("");
        return;
    }

    // Bilinear resampling: target pixel (j, i) samples the source at (j / w x sw, i / h x sh),
    // with no half-pixel offset; neighbours outside the source are skipped.
    seterr("g");
    auto srcPixel = [&](int32_t x, int32_t y) -> const uint8_t* {
        if (source)
            return source->scanLine(y) + static_cast<std::ptrdiff_t>(x) * 3;
        return rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowLen) +
               static_cast<std::size_t>(x) * 3;
    };
    growTemp(vis.width(), vis.height());
    seterr("g0");
    const TRect& vb = fmask->viewBox;
    // i and j count from the target's corner, not from the visible part, so clipping does not
    // change which source point a pixel samples.
    for (int32_t i = oy; i < oy + vis.height(); ++i) {
        // Row 3 of 8 from a source 4 high gives sy = 1.5: rows 1 and 2 with half the weight each.
        const double sy = static_cast<double>(i) / h * sh;
        const int32_t y0 = plat::trunc32(sy);
        const double fy = plat::frac(sy);
        for (int32_t j = ox; j < ox + vis.width(); ++j) {
            const double sx = static_cast<double>(j) / w * sw;
            const int32_t x0 = plat::trunc32(sx);
            const double fx = plat::frac(sx);
            const struct {
                int32_t x, y;
                double wt;
            } nb[4] = {{x0, y0, (1 - fx) * (1 - fy)},
                       {x0 + 1, y0, fx * (1 - fy)},
                       {x0, y0 + 1, (1 - fx) * fy},
                       {x0 + 1, y0 + 1, fx * fy}};
            double sum[3] = {0, 0, 0};
            double wsum = 0;
            for (const auto& n : nb) {
                // At the right and bottom edges some neighbours are missing. With 4 source columns
                // on 8, column 7 samples at 3.5, so column 4 is skipped and, on an exact row, wsum
                // is 0.5.
                if (n.x < 0 || n.y < 0 || n.x >= sw || n.y >= sh)
                    continue;
                const uint8_t* p = srcPixel(n.x, n.y);
                for (int c = 0; c < 3; ++c)
                    sum[c] += p[c] * n.wt;
                wsum += n.wt;
            }
            uint8_t out[3] = {255, 255, 255};
            // Dividing by the weight actually used keeps the edges from darkening.
            if (wsum != 0)
                for (int c = 0; c < 3; ++c)
                    out[c] = static_cast<uint8_t>(std::min(255.0, plat::roundEven(sum[c] / wsum)));
            const int32_t x = target.left + j;
            const int32_t y = target.top + i;
            if (useMask) {
                uint8_t R = 255, G = 255, B = 255;
                if (base) {
                    const uint8_t* bp = px(*base, x, y);
                    B = bp[0];
                    G = bp[1];
                    R = bp[2];
                }
                // The elements of out are passed by reference and changed in place, red first, to
                // match the parameter order.
                fmask->ProcessPixel(x - vb.left, y - vb.top, R, G, B, out[2], out[1], out[0]);
            }
            std::memcpy(px(*temp2, j - ox, i - oy), out, 3);
        }
    }
    seterr("g2");
    DC t(temp2.get());
    // The base is read during the loop but written only here, in one copy of the visible part.
    dc->bitBlt(vis.left, vis.top, vis.width(), vis.height(), &t, 0, 0, plat::gfx::SRCCOPY);
    setproc("");
}

void TbmSmooth::FadeRect(Bitmap& bm, TRect rect, int32_t colour, double percent) {
    if (bm.format() != PixelFormat::Bgr24 || bm.empty())
        return;
    const int32_t x1 = std::max(rect.left, 0);
    const int32_t y1 = std::max(rect.top, 0);
    // Right and bottom are inclusive here, hence the limit of width - 1: a rectangle from 0 to 9
    // covers 10 columns.
    const int32_t x2 = std::min(rect.right, bm.width() - 1);
    const int32_t y2 = std::min(rect.bottom, bm.height() - 1);
    const uint8_t target[3] = {plat::gfx::getB(colour), plat::gfx::getG(colour),
                               plat::gfx::getR(colour)};
    for (int32_t y = y1; y <= y2; ++y)
        for (int32_t x = x1; x <= x2; ++x) {
            uint8_t* p = px(bm, x, y);
            // Moves each channel towards the colour by percent: 100 towards 200 at 50 gives 150.
            for (int c = 0; c < 3; ++c)
                p[c] = clampByte(p[c] + (target[c] - p[c]) * percent / 100.0);
        }
}

} // namespace qv
