/*
 * Clamps a legend's lengths inside the library itself and puts the originals back on destruction.
 * The constructors copy each value before overwriting it, the five settings into members and the
 * entries' heights and gaps into items_. The library must outlive the object, and two objects on
 * one library must go in reverse order of making, or clamped values are left behind.
 */
#include "styles/TlegendSizes.h"

#include "styles/TmicroLibrary.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// A value that is not finite takes the value of the range nearest 0.
double within(double v, const TlegendRanges::Trange& r) {
    // An infinite column width in the editor's range of 30 to 120 becomes 30, not 120.
    return std::clamp(std::isfinite(v) ? v : 0.0, r.lo, r.hi);
}

} // namespace

TlegendRanges TlegendRanges::editor() {
    return {.column = {30, 120},
            .space = {0, 10},
            .title = {2, 10},
            .font = {1.5, 6},
            .patch = {8, 50},
            .height = {5, 40},
            .gap = {0, 10}};
}

TlegendRanges TlegendRanges::drawable(double pixelsPerMm, int32_t mostPixels) {
    const double pixels = std::clamp(mostPixels, 1, kMostPixels);
    // At 10 pixels per mm, 2^24 pixels are about 1677722 mm. Without a usable scale the pixel
    // count itself serves as the limit.
    const double most = std::isfinite(pixelsPerMm) && pixelsPerMm > 0
                            ? pixels / std::max(pixelsPerMm, 1e-6)
                            : pixels;
    const Trange any{-most, most};
    const Trange size{0, most};
    return {.column = any,
            .space = any,
            .title = size,
            .font = size,
            .patch = any,
            .height = any,
            .gap = any};
}

TlegendSizes::TlegendSizes(TmicroLibrary& lib, const TlegendRanges& ranges)
    : TlegendSizes(lib, ranges, nullptr) {
    // The delegated constructor has finished here, so the destructor still restores the settings
    // if this body throws.
    items_.reserve(lib.a.size());
    for (const auto& e : lib.a)
        keep(*e, ranges);
}

TlegendSizes::TlegendSizes(TmicroLibrary& lib, const TlegendRanges& ranges, TmicroLibraryItem* item)
    : lib_(lib), column_(lib.legColumnWidth), space_(lib.legSpace), title_(lib.legTitleSize),
      font_(lib.legFontSize), patch_(lib.legPatchWidth) {
    lib.legColumnWidth = within(column_, ranges.column);
    lib.legSpace = within(space_, ranges.space);
    lib.legTitleSize = within(title_, ranges.title);
    lib.legFontSize = within(font_, ranges.font);
    lib.legPatchWidth = within(patch_, ranges.patch);
    if (item)
        keep(*item, ranges);
}

void TlegendSizes::keep(TmicroLibraryItem& item, const TlegendRanges& ranges) {
    items_.push_back({&item, item.heightmm, item.legGap});
    item.heightmm = within(item.heightmm, ranges.height);
    item.legGap = within(item.legGap, ranges.gap);
}

TlegendSizes::~TlegendSizes() {
    // Backwards, so an entry listed twice ends with its first record: a height of 60 clamped to 40
    // is recorded as 60, then 40, and 60 is written last.
    for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
        // Drawing may have cleared the legend's default entries: only those still held are put
        // back.
        const bool held = std::any_of(lib_.a.begin(), lib_.a.end(),
                                      [&](const auto& entry) { return entry.get() == it->item; });
        if (!held)
            continue;
        it->item->heightmm = it->height;
        it->item->legGap = it->gap;
    }
    lib_.legColumnWidth = column_;
    lib_.legSpace = space_;
    lib_.legTitleSize = title_;
    lib_.legFontSize = font_;
    lib_.legPatchWidth = patch_;
}

} // namespace qv
