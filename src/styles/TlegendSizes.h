#pragma once

#include <cstdint>
#include <vector>

namespace qv {

class TmicroLibrary;
class TmicroLibraryItem;

// The ranges a legend's lengths (millimetres of paper) are kept to while it is laid out or
// drawn: the column, patch and font widths and heights, the vertical space of the legend and
// the height and gap of its entries.
struct TlegendRanges {
    struct Trange {
        double lo, hi;
    };
    Trange column, space, title, font, patch, height, gap;

    // Those of the legend editor's sliders.
    [[nodiscard]] static TlegendRanges editor();
    // Lengths of at most `mostPixels` (at most 2^24) either way at `pixelsPerMm`, so that the
    // pixel sums of a legend's layout stay within 32 bits. A legend is drawn with its lengths
    // kept to a few times its box: an entry's patch is drawn on a bitmap of its own size.
    [[nodiscard]] static TlegendRanges drawable(double pixelsPerMm,
                                                int32_t mostPixels = kMostPixels);
    static constexpr int32_t kMostPixels = 1 << 24;
};

// A legend file may hold any number: while this lives, the legend's settings, and the heights
// and gaps of its entries (of one entry, when one is given), are kept within the ranges; a value
// that is not finite takes the value of its range nearest 0. The values read come back when it
// goes.
class TlegendSizes {
public:
    TlegendSizes(TmicroLibrary& lib, const TlegendRanges& ranges);
    TlegendSizes(TmicroLibrary& lib, const TlegendRanges& ranges, TmicroLibraryItem* item);
    ~TlegendSizes();
    TlegendSizes(const TlegendSizes&) = delete;
    TlegendSizes& operator=(const TlegendSizes&) = delete;

private:
    struct Tkept {
        TmicroLibraryItem* item;
        double height, gap;
    };
    void keep(TmicroLibraryItem& item, const TlegendRanges& ranges);

    TmicroLibrary& lib_;
    double column_, space_, title_, font_, patch_;
    std::vector<Tkept> items_;
};

} // namespace qv
