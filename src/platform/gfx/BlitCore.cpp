#include "platform/gfx/BlitCore.h"

#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BlitCore_p.h"

#include <cstring>
#include <numeric>
#include <optional>

// The ROP engine under bitBlt, stretchBlt and maskBlt.
//
// For each visible target pixel (inside the bitmap, the clip and the target rectangle) it finds
// the source value S by the stretch mode, the pattern value P from the brush and the target value
// D, picks the ROP3 (foreground or background by the mask bit) and writes the result. All values
// are the target's own pixel values (see BlitCore_p.h). Each target pixel depends only on the
// global mapping of the whole transfer, never on the strip it falls in: strips only bound the
// lifetime of the HALFTONE row cache.

namespace qv::plat::gfx {

namespace {

using namespace blitp;

struct RopJob {
    Bitmap& dst;
    const Bitmap* src;
    Axis ax;
    Axis ay;
    uint8_t fore; // where the mask bit is 1, or everywhere without a mask
    uint8_t back; // where the mask bit is 0
    const Bitmap* mask;
    int64_t maskX0; // the mask pixel of target pixel (ax.dst0, ay.dst0)
    int64_t maskY0;
    int mode;
    const BlitContext& ctx;
};

// The area weights of target index i along one axis: the source pixels j (absolute, inside
// [0, limit)) that the target pixel's extent [i*S/W, (i+1)*S/W) overlaps, each with the length
// of the overlap in units of 1/W' source pixels (S' = S/g, W' = W/g, g = gcd(S, W)).
void axisWeights(const Axis& a, int64_t i, int32_t limit, std::vector<int32_t>& src,
                 std::vector<int64_t>& weight, int64_t& total) {
    const int64_t g = std::gcd(a.S, a.W);
    const int64_t s = a.S / g;
    const int64_t w = a.W / g;
    const int64_t lo = i * s;
    const int64_t hi = (i + 1) * s;
    const int64_t j0 = lo / w;
    const auto j1 = static_cast<int64_t>(ceilDiv(hi, w));
    total = 0;
    for (int64_t j = j0; j < j1; ++j) {
        const int64_t wt = std::min(hi, (j + 1) * w) - std::max(lo, j * w);
        const int64_t abs = a.src0 + j;
        if (wt <= 0 || abs < 0 || abs >= limit)
            continue;
        src.push_back(static_cast<int32_t>(abs));
        weight.push_back(wt);
        total += wt;
    }
}

// HALFTONE column weights for the visible columns, flattened.
struct ColumnWeights {
    std::vector<std::size_t> start; // entries of column c: [start[c], start[c + 1])
    std::vector<int32_t> src;
    std::vector<int64_t> weight;
    std::vector<int64_t> total;
};

// Source rows reduced across each visible column: four channel sums per column. Adjacent target
// rows share source rows, so the last few are kept.
class ReducedRows {
public:
    ReducedRows(SourceReader& reader, const ColumnWeights& cols)
        : reader_(reader), cols_(cols), ncols_(cols.total.size()) {}

    const std::vector<uint64_t>& get(int32_t sy) {
        Entry* victim = &entries_[0];
        for (Entry& e : entries_) {
            if (e.sy == sy) {
                e.used = ++clock_;
                return e.sums;
            }
            if (e.used < victim->used)
                victim = &e;
        }
        victim->sy = sy;
        victim->used = ++clock_;
        victim->sums.assign(ncols_ * 4, 0);
        for (std::size_t c = 0; c < ncols_; ++c) {
            uint64_t* out = &victim->sums[c * 4];
            for (std::size_t k = cols_.start[c]; k < cols_.start[c + 1]; ++k) {
                const uint32_t word = reader_.colour(cols_.src[k], sy);
                const auto w = static_cast<uint64_t>(cols_.weight[k]);
                for (int ch = 0; ch < 4; ++ch)
                    out[ch] += w * channel(word, ch);
            }
        }
        return victim->sums;
    }

    void reset() {
        for (Entry& e : entries_) {
            e.sy = -1;
            e.used = 0;
        }
        clock_ = 0;
    }

private:
    struct Entry {
        int32_t sy = -1;
        uint64_t used = 0;
        std::vector<uint64_t> sums;
    };
    SourceReader& reader_;
    const ColumnWeights& cols_;
    std::size_t ncols_;
    std::array<Entry, 4> entries_;
    uint64_t clock_ = 0;
};

bool sameFormatCopy(const Bitmap& src, const Bitmap& dst) {
    if (src.format() != dst.format())
        return false;
    switch (dst.format()) {
    case PixelFormat::Mono1:
        return false; // not byte aligned
    case PixelFormat::Pal8:
        return src.palette() == dst.palette();
    default:
        return true;
    }
}

// The source pixels [lo, hi) that give target index i along one axis: the nearest one, or for the
// AND/OR modes shrinking (group) every pixel the target pixel covers; clipped to [0, limit).
void sourceRange(const Axis& a, int64_t i, bool group, int32_t limit, int32_t& outLo,
                 int32_t& outHi) {
    int64_t lo = group ? a.groupStart(i) : a.nearest(i);
    int64_t hi = group ? a.groupStart(i + 1) : lo + 1;
    lo = std::max<int64_t>(lo, 0);
    hi = std::min<int64_t>(hi, limit);
    outLo = static_cast<int32_t>(lo);
    outHi = static_cast<int32_t>(std::max(lo, hi));
}

// The stretch mode a transfer samples with: an unknown mode is COLORONCOLOR, and so is every mode
// where each target pixel takes one source pixel.
int samplingMode(int mode, const Axis& ax, const Axis& ay) {
    if (mode != HALFTONE && mode != BLACKONWHITE && mode != WHITEONBLACK)
        mode = COLORONCOLOR;
    if (ax.S == ax.W && ay.S == ay.W)
        mode = COLORONCOLOR; // every mode samples one source pixel per target pixel here
    if ((mode == BLACKONWHITE || mode == WHITEONBLACK) && ax.S <= ax.W && ay.S <= ay.W)
        mode = COLORONCOLOR;
    return mode;
}

// A plain copy at the same size: equal formats move bytes; between colour formats (a 24-bit
// drawing shown on a 32-bit window) each pixel's colour word is written as the general loop
// writes it, without the per-pixel source, pattern and operation look-ups.
void copyUnscaled(const Bitmap& src, Bitmap& dst, const Axis& ax, const Axis& ay,
                  const ClipSpans& clip, bool colourCopy) {
    const TRect& cb = clip.bounds();
    const PixelFormat fmt = dst.format();
    const uint32_t vmask = valueMask(fmt);
    const int32_t srcW = src.width();
    const int32_t srcH = src.height();
    const PixelFormat sfmt = src.format();
    const auto bytes = static_cast<std::size_t>(dst.bpp() / 8);
    const int64_t dx = ax.src0 - ax.dst0;
    const int64_t dy = ay.src0 - ay.dst0;
    forEachStrip(ay.dst0, ax.W, cb.top, cb.bottom, [&](int32_t y0, int32_t y1) {
        for (int32_t Y = y0; Y < y1; ++Y) {
            const int64_t sy = Y + dy;
            if (sy < 0 || sy >= srcH)
                continue;
            const uint8_t* srow = src.scanLine(static_cast<int32_t>(sy));
            uint8_t* drow = dst.scanLine(Y);
            for (const Span& sp : clip.row(Y)) {
                const int64_t x0 = std::max<int64_t>(sp.x0, -dx);
                const int64_t x1 = std::min<int64_t>(sp.x1, srcW - dx);
                if (x0 >= x1)
                    continue;
                if (sfmt == PixelFormat::Bgr24 && fmt == PixelFormat::Bgrx32) {
                    // The window's usual case, spelt out: three bytes, and 0 in the fourth.
                    const uint8_t* sp3 = srow + static_cast<std::size_t>(x0 + dx) * 3;
                    uint8_t* dp4 = drow + static_cast<std::size_t>(x0) * 4;
                    for (int64_t n = x1 - x0; n > 0; --n, sp3 += 3, dp4 += 4) {
                        dp4[0] = sp3[0];
                        dp4[1] = sp3[1];
                        dp4[2] = sp3[2];
                        dp4[3] = 0;
                    }
                    continue;
                }
                if (colourCopy) {
                    for (auto X = static_cast<int32_t>(x0); X < x1; ++X)
                        writeRaw(drow, X, fmt,
                                 readRaw(srow, static_cast<int32_t>(X + dx), sfmt) & vmask);
                    continue;
                }
                std::memcpy(drow + static_cast<std::size_t>(x0) * bytes,
                            srow + static_cast<std::size_t>(x0 + dx) * bytes,
                            static_cast<std::size_t>(x1 - x0) * bytes);
            }
        }
    });
}

// Per visible column: the source column range [colLo, colHi) for nearest and AND/OR sampling, or
// the area weights for HALFTONE.
void columnSources(const Axis& ax, const TRect& cb, int32_t srcW, int mode,
                   std::vector<int32_t>& colLo, std::vector<int32_t>& colHi, ColumnWeights& cw) {
    const auto ncols = static_cast<std::size_t>(cb.width());
    const bool groupX = mode != HALFTONE && mode != COLORONCOLOR && ax.S > ax.W;
    if (mode == HALFTONE) {
        cw.start.reserve(ncols + 1);
        cw.total.resize(ncols);
    }
    for (std::size_t c = 0; c < ncols; ++c) {
        const int64_t i = ax.index(cb.left + static_cast<int64_t>(c));
        if (mode == HALFTONE) {
            cw.start.push_back(cw.src.size());
            axisWeights(ax, i, srcW, cw.src, cw.weight, cw.total[c]);
            continue;
        }
        sourceRange(ax, i, groupX, srcW, colLo[c], colHi[c]);
    }
    if (mode == HALFTONE)
        cw.start.push_back(cw.src.size());
}

// One target row of a HALFTONE transfer: the area-weighted source value of each visible column,
// and whether any source pixel fell under it.
struct HalftoneRow {
    std::vector<uint32_t> htValue;
    std::vector<uint8_t> htValid;
    std::vector<u128> acc;
    std::vector<int32_t> rowSrc;
    std::vector<int64_t> rowWeight;

    explicit HalftoneRow(std::size_t ncols) : htValue(ncols), htValid(ncols) {}

    void fill(const Axis& ay, int32_t Y, int32_t srcH, ReducedRows& reduced,
              const ColumnWeights& cw, PixelFormat fmt, TargetColours& target) {
        const std::size_t ncols = htValue.size();
        rowSrc.clear();
        rowWeight.clear();
        int64_t rowTotal = 0;
        axisWeights(ay, ay.index(Y), srcH, rowSrc, rowWeight, rowTotal);
        acc.assign(ncols * 4, 0);
        for (std::size_t k = 0; k < rowSrc.size(); ++k) {
            const std::vector<uint64_t>& sums = reduced.get(rowSrc[k]);
            const auto wy = static_cast<u128>(rowWeight[k]);
            for (std::size_t q = 0; q < acc.size(); ++q)
                acc[q] += wy * sums[q];
        }
        for (std::size_t c = 0; c < ncols; ++c) {
            htValid[c] = rowTotal > 0 && cw.total[c] > 0;
            if (!htValid[c])
                continue;
            const u128 den = static_cast<u128>(rowTotal) * static_cast<u128>(cw.total[c]);
            if (fmt == PixelFormat::Mono1) {
                // More than half white is white.
                htValue[c] = 2 * acc[c * 4] > 255 * den ? 1u : 0u;
                continue;
            }
            uint32_t word = 0;
            for (int ch = 0; ch < 4; ++ch)
                word |= roundDivEven(acc[c * 4 + static_cast<std::size_t>(ch)], den) << (8 * ch);
            htValue[c] = target.value(word);
        }
    }
};

bool runRop(const RopJob& job) {
    const uint32_t foreCode = uint32_t{job.fore} << 16;
    const uint32_t backCode = uint32_t{job.back} << 16;
    const bool useMask = job.mask != nullptr && job.fore != job.back;
    const bool foreS = ropUsesSource(foreCode);
    const bool backS = useMask && ropUsesSource(backCode);
    const bool usesS = foreS || backS;
    const bool usesP = ropUsesPattern(foreCode) || (useMask && ropUsesPattern(backCode));
    const Axis& ax = job.ax;
    const Axis& ay = job.ay;
    if (usesS && job.src == nullptr)
        return false;
    if (ax.W == 0 || ay.W == 0)
        return true;
    if (usesS && (ax.S == 0 || ay.S == 0))
        return true;

    Bitmap& dst = job.dst;
    const ClipSpans clip(job.ctx.clip, visibleArea(dst, ax.dst0, ay.dst0, ax.W, ay.W));
    if (clip.empty())
        return true;
    TargetColours target(dst);
    PatternReader pattern(job.ctx.brush, job.ctx, target);
    if (usesP && !pattern.present())
        return true; // a hollow brush paints nothing

    // A transfer within one bitmap reads the pixels as they were before it started.
    std::optional<Bitmap> snapshot;
    const Bitmap* src = job.src;
    if (usesS && src == &dst) {
        snapshot.emplace(dst);
        src = &*snapshot;
    }
    std::optional<SourceReader> reader;
    if (usesS)
        reader.emplace(*src, dst, job.ctx, target);
    const int32_t srcW = usesS ? src->width() : 0;
    const int32_t srcH = usesS ? src->height() : 0;

    const int mode = samplingMode(job.mode, ax, ay);

    const TRect& cb = clip.bounds();
    const auto ncols = static_cast<std::size_t>(cb.width());
    const PixelFormat fmt = dst.format();
    const uint32_t vmask = valueMask(fmt);

    const bool sameFormat = usesS && sameFormatCopy(*src, dst);
    const bool colourCopy =
        usesS && !sameFormat && kindOf(src->format()) == Kind::Rgb && kindOf(fmt) == Kind::Rgb;
    if (usesS && !useMask && job.fore == 0xCC && mode == COLORONCOLOR && ax.S == ax.W &&
        ay.S == ay.W && !ax.mirror && !ay.mirror && (sameFormat || colourCopy)) {
        copyUnscaled(*src, dst, ax, ay, clip, colourCopy);
        return true;
    }

    std::vector<int32_t> colLo(ncols, 0);
    std::vector<int32_t> colHi(ncols, 0);
    ColumnWeights cw;
    if (usesS)
        columnSources(ax, cb, srcW, mode, colLo, colHi, cw);
    const bool groupY = mode != HALFTONE && mode != COLORONCOLOR && ay.S > ay.W;
    const bool andMode = mode == BLACKONWHITE;

    std::optional<ReducedRows> reduced;
    if (usesS && mode == HALFTONE)
        reduced.emplace(*reader, cw);
    HalftoneRow halftone(mode == HALFTONE ? ncols : 0);
    const std::vector<uint32_t>& htValue = halftone.htValue;
    const std::vector<uint8_t>& htValid = halftone.htValid;

    forEachStrip(ay.dst0, ax.W, cb.top, cb.bottom, [&](int32_t y0, int32_t y1) {
        if (reduced)
            reduced->reset();
        for (int32_t Y = y0; Y < y1; ++Y) {
            const std::vector<Span>& spans = clip.row(Y);
            if (spans.empty())
                continue;

            // The source rows of this target row.
            int32_t rowLo = 0;
            int32_t rowHi = 0;
            if (usesS && mode != HALFTONE)
                sourceRange(ay, ay.index(Y), groupY, srcH, rowLo, rowHi);
            else if (usesS)
                halftone.fill(ay, Y, srcH, *reduced, cw, fmt, target);

            if (usesP)
                pattern.setRow(Y);
            uint8_t* drow = dst.scanLine(Y);
            const uint8_t* mrow = nullptr;
            int64_t mx0 = 0;
            if (useMask) {
                const int64_t my = job.maskY0 + (Y - ay.dst0);
                if (my >= 0 && my < job.mask->height())
                    mrow = job.mask->scanLine(static_cast<int32_t>(my));
                mx0 = job.maskX0 - ax.dst0;
            }

            for (const Span& sp : spans) {
                for (int32_t X = sp.x0; X < sp.x1; ++X) {
                    const auto c = static_cast<std::size_t>(X - cb.left);
                    uint8_t op = job.fore;
                    bool needS = foreS;
                    if (useMask) {
                        const int64_t mx = mx0 + X;
                        const bool bit =
                            mrow != nullptr && mx >= 0 && mx < job.mask->width() &&
                            readRaw(mrow, static_cast<int32_t>(mx), PixelFormat::Mono1) != 0;
                        if (!bit) {
                            op = job.back;
                            needS = backS;
                        }
                    }
                    uint32_t s = 0;
                    if (needS) {
                        if (mode == HALFTONE) {
                            if (!htValid[c])
                                continue;
                            s = htValue[c];
                        } else if (mode == COLORONCOLOR) {
                            if (colLo[c] >= colHi[c] || rowLo >= rowHi)
                                continue;
                            s = reader->value(colLo[c], rowLo);
                        } else {
                            if (colLo[c] >= colHi[c] || rowLo >= rowHi)
                                continue;
                            s = andMode ? ~0u : 0u;
                            for (int32_t sy = rowLo; sy < rowHi; ++sy) {
                                for (int32_t sx = colLo[c]; sx < colHi[c]; ++sx) {
                                    const uint32_t v = reader->value(sx, sy);
                                    s = andMode ? (s & v) : (s | v);
                                }
                            }
                        }
                    }
                    const uint32_t p = usesP ? pattern.value(X) : 0u;
                    const uint32_t d = readRaw(drow, X, fmt);
                    writeRaw(drow, X, fmt, applyRop3(op, p, s, d) & vmask);
                }
            }
        }
    });
    return true;
}

} // namespace

namespace blit {

bool bitBlt(Bitmap& dst, int32_t x, int32_t y, int32_t w, int32_t h, const Bitmap* src, int32_t xs,
            int32_t ys, uint32_t rop, const BlitContext& ctx) {
    const RopJob job{dst,
                     src,
                     makeAxis(x, w, xs, w),
                     makeAxis(y, h, ys, h),
                     rop3Byte(rop),
                     rop3Byte(rop),
                     nullptr,
                     0,
                     0,
                     COLORONCOLOR,
                     ctx};
    return runRop(job);
}

bool stretchBlt(Bitmap& dst, int32_t x, int32_t y, int32_t w, int32_t h, const Bitmap* src,
                int32_t xs, int32_t ys, int32_t ws, int32_t hs, uint32_t rop,
                const BlitContext& ctx) {
    const RopJob job{dst,
                     src,
                     makeAxis(x, w, xs, ws),
                     makeAxis(y, h, ys, hs),
                     rop3Byte(rop),
                     rop3Byte(rop),
                     nullptr,
                     0,
                     0,
                     ctx.stretchMode,
                     ctx};
    return runRop(job);
}

bool maskBlt(Bitmap& dst, int32_t x, int32_t y, int32_t w, int32_t h, const Bitmap* src, int32_t xs,
             int32_t ys, const Bitmap* mask, int32_t xm, int32_t ym, uint32_t rop4,
             const BlitContext& ctx) {
    if (mask != nullptr && mask->format() != PixelFormat::Mono1)
        return false;
    const RopJob job{dst,
                     src,
                     makeAxis(x, w, xs, w),
                     makeAxis(y, h, ys, h),
                     rop3Byte(rop4),
                     static_cast<uint8_t>((rop4 >> 24) & 0xFF),
                     mask,
                     w < 0 ? int64_t{xm} + w + 1 : int64_t{xm},
                     h < 0 ? int64_t{ym} + h + 1 : int64_t{ym},
                     COLORONCOLOR,
                     ctx};
    return runRop(job);
}

} // namespace blit

} // namespace qv::plat::gfx
