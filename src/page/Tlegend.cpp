#include "page/Tlegend.h"

#include "platform/base/DelphiMath.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "styles/TlegendSizes.h"
#include "styles/TmicroLibrary.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

int32_t rnd(double v) {
    return plat::round32(v);
}

// The entry's height in pixels: its own, or what its texts need when that is more.
int32_t entryHeight(TmicroStyle& ms, plat::gfx::Canvas& canvas, TmicroLibrary& lib, double ppmm,
                    int32_t index) {
    const TmicroLibraryItem& e = *lib.a[static_cast<std::size_t>(index)];
    return std::max(rnd(ppmm * e.heightmm), ms.LegendItemMinHeight(canvas, lib, ppmm, index));
}

int32_t clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

} // namespace

Tlegend::Tlegend(TmicroStyle* ms) : fms(ms) {}

Tlegend::~Tlegend() {
    freeLocal();
}

void Tlegend::freeLocal() {
    // A style set freed while not read-only saves itself; the legend's copy never does.
    if (localMs)
        localMs->readOnly = true;
    localMs.reset();
}

void Tlegend::columns(double f, double columnWidth, double widthmm, int32_t& n, double& pitch) {
    const double per = f + columnWidth;
    const double fit = per > 0 ? std::floor((f + widthmm) / per) : 1;
    n = std::isfinite(fit) && fit >= 1 ? static_cast<int32_t>(std::min(fit, 1e6)) : 1;
    pitch = (f + widthmm) / n;
}

void Tlegend::Draw(plat::gfx::Canvas& canvas, const TRect& box, const std::string& fileName,
                   double ppmm) {
    if (fileName.empty())
        return;
    freeLocal();
    localMs = std::make_unique<TmicroStyle>(fileName);
    fname = fileName;
    if (localMs->microLibrary)
        doDraw(canvas, box, *localMs->microLibrary, ppmm);
}

void Tlegend::doDraw(plat::gfx::Canvas& canvas, const TRect& box, TmicroLibrary& lib, double ppmm) {
    lib.clearDefaults();
    if (lib.a.empty())
        return;
    TmicroStyle* ms = localMs ? localMs.get() : fms;
    if (!ms)
        return;
    // A legend file may hold any size: lengths are kept to a few times the box, which is all
    // that shows of the legend, so that the layout sums fit in 32 bits and no entry's patch
    // takes a bitmap larger than that.
    const int64_t side = int64_t{box.width()} + box.height();
    const TlegendSizes drawable(
        lib, TlegendRanges::drawable(ppmm, static_cast<int32_t>(std::clamp<int64_t>(
                                               2 * side, 1024, TlegendRanges::kMostPixels))));
    const double keptScale = r_microStyle::scaleForLegend;
    r_microStyle::scaleForLegend = scaleForLegend;
    if (ms->fsymbols)
        ms->fsymbols->StyleSetSymbols = stylesetsymbols;
    lib.updateLegend();
    plat::gfx::DC& dc = *canvas.handle();
    const uint32_t keptAlign =
        dc.setTextAlign(static_cast<uint32_t>(plat::gfx::TA_LEFT | plat::gfx::TA_TOP));

    // The legend, its title included, stays within its box.
    const int32_t saved = dc.saveDC();
    dc.intersectClipRect(box.left, box.top, box.right, box.bottom);
    int32_t titleHeight = 0;
    const std::string title = lib.legTitle;
    if (!title.empty()) {
        titleHeight = ms->DrawlegendTitle(canvas, box.left, box.top, ppmm, lib);
        lib.legTitle.clear();
    }
    const double keptColumn = lib.legColumnWidth;

    const double f = lib.legFontSize;
    int32_t n = 1;
    double pitch = 0;
    columns(f, lib.legColumnWidth, box.width() / ppmm, n, pitch);
    lib.legColumnWidth = pitch - f;

    const int64_t y0 = int64_t{box.top} + titleHeight;
    int64_t y = y0;
    int32_t k = 0;
    for (int32_t i = 0; i < lib.getcount(); ++i) {
        TmicroLibraryItem& e = *lib.a[static_cast<std::size_t>(i)];
        const int32_t h = entryHeight(*ms, canvas, lib, ppmm, i);
        // A column holds at least one entry: an entry first in its column never moves on,
        // whether it is too tall for the box or marked as a break.
        if (y > y0 && (y + h > box.bottom || e.withBreak)) {
            ++k;
            y = y0;
        }
        const bool keptLine = e.withLine;
        if (y == y0)
            e.withLine = false;
        ms->DrawLegendItem(canvas, clamp32(box.left + int64_t{rnd(ppmm * k * pitch)}), clamp32(y),
                           ppmm, i, lib);
        e.withLine = keptLine;
        y += h;
    }

    dc.restoreDC(saved);
    lib.legColumnWidth = keptColumn;
    lib.legTitle = title;
    dc.setTextAlign(keptAlign);
    r_microStyle::scaleForLegend = keptScale;
}

int32_t Tlegend::NaturalHeight(plat::gfx::Canvas& canvas, TmicroLibrary& lib, double ppmm,
                               double widthmm) {
    TmicroStyle* ms = localMs ? localMs.get() : fms;
    if (!ms)
        return 0;
    const TlegendRanges ranges = TlegendRanges::drawable(ppmm);
    const TlegendSizes drawable(lib, ranges);
    const double kept = lib.legColumnWidth;
    lib.legColumnWidth =
        std::clamp(std::isfinite(widthmm) ? widthmm : 0.0, ranges.column.lo, ranges.column.hi);
    int64_t h = TmicroStyle::measureLegendTitle(lib, ppmm);
    for (int32_t i = 0; i < lib.getcount(); ++i)
        h += entryHeight(*ms, canvas, lib, ppmm, i);
    lib.legColumnWidth = kept;
    return clamp32(h);
}

} // namespace qv
