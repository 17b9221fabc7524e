/*
 * Keeps a mask made of the polygons in a drawing file, tints the picture through it, and draws a
 * band along the polygons' outlines that fades inwards, with an optional line on top. loadFromFile
 * reads the objects into fclipG, and setClip renders them into the one-bit bitmap fbm and lists
 * the polygons within view in fg. Draw and DrawBoundary work from that last rendering, so
 * refreshClip or setClip has to run after the view changes and before they are called.
 * DrawBoundary builds the band as grey levels in tempGray, then blends the band colour into the
 * view's bitmap wherever the mask is set. The bits in bandBlocks record which parts of tempGray
 * were written, so that the next band clears only those.
 */
#include "view/TmetaClip.h"

#include "bitmap/TBitOps.h"
#include "bitmap/TbitmapMono.h"
#include "bitmap/TcanvasBitmap.h"
#include "bitmap/TosDraw.h"
#include "foundation/TQVini.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_DraFile.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Brush.h"
#include "platform/gfx/DC.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Pen.h"
#include "platform/gfx/PixelRuns.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>

namespace qv {

namespace {

namespace gfx = plat::gfx;

// The settings group readDefaults reads from; loadFromIni uses those values for keys that its own
// group lacks.
const char* const kDefaults = "edit mask";

// Only the exact text "yes" counts as true. Any other stored text, such as "1", reads as false
// even when def is true, because def only stands in for a missing key.
bool readYes(const TQVini& ini, const std::string& group, const std::string& key, bool def) {
    return ini.readString(group, key, def ? "yes" : "no") == "yes";
}

// Without the shared trig helper this is a plain interval overlap on both axes, where touching
// edges count as meeting. That fallback needs each box given with its lower corner first.
bool boxesMeet(double ax1, double ay1, double ax2, double ay2, double bx1, double by1, double bx2,
               double by2) {
    if (trig)
        return trig->BoxesIntersect(ax1, ay1, ax2, ay2, bx1, by1, bx2, by2);
    return ax1 <= bx2 && bx1 <= ax2 && ay1 <= by2 && by1 <= ay2;
}

// One-dimensional squared distance transform (lower envelope of parabolas) of f into d.
void edt1d(const std::vector<double>& f, std::vector<double>& d, std::vector<int32_t>& v,
           std::vector<double>& z) {
    // v lists the positions of the parabolas that form the envelope, and z[i] is where v[i] starts
    // to be the lowest. Both need room for as many entries as f has samples, and d must be as long
    // as f.
    const auto n = static_cast<int32_t>(f.size());
    int32_t k = -1;
    for (int32_t q = 0; q < n; ++q) {
        // An infinite sample holds no source. Letting it in would put infinity minus infinity into
        // the intersection below and spoil the comparisons with NaN.
        if (f[static_cast<size_t>(q)] == std::numeric_limits<double>::infinity())
            continue;
        while (k >= 0) {
            const int32_t p = v[static_cast<size_t>(k)];
            // Where the parabolas rooted at p and q cross. With f zero at p = 2 and q = 6 this
            // gives (36 - 4) / 8 = 4, the midpoint.
            const double s = ((f[static_cast<size_t>(q)] + double(q) * q) -
                              (f[static_cast<size_t>(p)] + double(p) * p)) /
                             (2.0 * (q - p));
            // The new parabola takes over before the top one even starts, so the top one is
            // nowhere the lowest: drop it and try against the one beneath.
            if (s <= z[static_cast<size_t>(k)])
                --k;
            else {
                ++k;
                v[static_cast<size_t>(k)] = q;
                z[static_cast<size_t>(k)] = s;
                break;
            }
        }
        // True only for the first finite sample: z[0] is minus infinity, so a finite crossing
        // never pops the bottom parabola.
        if (k < 0) {
            k = 0;
            v[0] = q;
            z[0] = -std::numeric_limits<double>::infinity();
        }
    }
    // A line without any source stays infinite throughout, so that a following pass across it
    // skips these values.
    if (k < 0) {
        std::fill(d.begin(), d.end(), std::numeric_limits<double>::infinity());
        return;
    }
    // q only rises, so j never has to step back and the pass is linear. With sources at 2 and 6
    // meeting at 4, q = 4 still takes p = 2 (squared distance 4) and q = 5 takes p = 6 (squared
    // distance 1).
    int32_t j = 0;
    for (int32_t q = 0; q < n; ++q) {
        while (j < k && z[static_cast<size_t>(j) + 1] < q)
            ++j;
        const int32_t p = v[static_cast<size_t>(j)];
        d[static_cast<size_t>(q)] = double(q - p) * (q - p) + f[static_cast<size_t>(p)];
    }
}

// For each mask byte (eight pixels, the first in its top bit), the eight pixels' bytes of a
// 64-bit word read little-endian from a row: 0xff where the pixel is inside.
static_assert(std::endian::native == std::endian::little);
// For example mask byte 0x81, the first and last of eight pixels, gives 0xff000000000000ff: the
// first pixel is the lowest byte of the word.
constexpr std::array<uint64_t, 256> kMaskBytes = [] {
    std::array<uint64_t, 256> out{};
    for (std::size_t m = 0; m < 256; ++m)
        for (int32_t i = 0; i < 8; ++i)
            if ((m & (0x80U >> i)) != 0)
                out[m] |= uint64_t{0xff} << (8 * i);
    return out;
}();

} // namespace

TmetaClip::TmetaClip() : TmetaClip(r_base::settings()) {}

TmetaClip::TmetaClip(const TQVini& programSettings)
    : bo(std::make_unique<TBitOps>()),
      tempGray(std::make_unique<TcanvasBitmap>(gfx::PixelFormat::Pal8)) {
    // Has to come first, since the current settings below are copied from the defaults it reads.
    readDefaults(programSettings);
    intensity = 25;
    active = true;
    showclip = defshowclip;
    asMetres = defasMetres;
    showBoundary = defshowBoundary;
    bandMM = defbandMM;
    bandPercent = defbandPercent;
    bandColour = defbandColour;
    boundaryMM = defboundaryMM;
    boundaryColour = defboundaryColour;
}

TmetaClip::~TmetaClip() {
    clear();
}

// These values are also what loadFromIni falls back on, and SaveToIni leaves out an intensity
// equal to defintensity. A changed default therefore also changes how groups saved without the key
// load.
void TmetaClip::readDefaults(const TQVini& ini) {
    defshowclip = readYes(ini, kDefaults, "show mask", false);
    defintensity = ini.readInteger(kDefaults, "mask intensity", 25);
    defasMetres = readYes(ini, kDefaults, "boundary as metres", false);
    defshowBoundary = readYes(ini, kDefaults, "show boundary", false);
    defbandMM = ini.readFloatUK(kDefaults, "band width", 5);
    defbandPercent = ini.readInteger(kDefaults, "band percent", 35);
    defbandColour = ini.readInteger(kDefaults, "band colour", 255);
    defboundaryMM = ini.readFloatUK(kDefaults, "boundary width", 0.4);
    defboundaryColour = ini.readInteger(kDefaults, "boundary colour", 100);
}

// The old mask is dropped before the new file is tried, so a failed load leaves no mask at all.
// True means that the file was read, even if it holds no object that setClip would draw.
bool TmetaClip::loadFromFile(const std::string& name) {
    if (!fclipfile.empty() || fclipG) {
        fclipG.reset();
        fclipfile.clear();
    }
    // fg points at objects of the collection released above, so it must be emptied with it.
    fg.clear();
    // Dropping the bitmap also keeps setClip from taking its shortcut and reusing the picture of
    // the previous file.
    clear();
    fclipArea = 0;
    // With an error code the file test returns false for an unreachable path instead of throwing.
    std::error_code ec;
    if (name.empty() || !std::filesystem::is_regular_file(name, ec))
        return false;
    TgobArray* read = nullptr;
    if (!r_Dra::ReadDraFile(read, name) || !read)
        return false;
    // ReadDraFile hands back a raw pointer; from here fclipG owns the collection.
    fclipG.reset(read);
    fclipfile = name;
    if (fview) {
        setClip(*fview, fclipG.get());
    } else {
        // Without a view nothing can be rendered, so only the area is summed. fg stays empty, and
        // isActive stays false, until a view is given.
        for (int32_t i = 0; i < fclipG->count(); ++i) {
            Tgob* g = fclipG->getItem(i);
            if (g && g->obType() == 6)
                fclipArea += g->getarea();
        }
    }
    return true;
}

// The view is remembered even when there are no objects to render; the previous mask is then left
// as it was.
void TmetaClip::setClip(Tview& view, TgobArray* objects) {
    fview = &view;
    if (!objects)
        return;
    const int32_t n = objects->count();
    // The last rendering is kept while the object count, the view's centre and its scale are
    // unchanged. An edit that moves points but keeps the count does not show in this test;
    // refreshClip without a view gets past it by zeroing savedMp.
    if (fbm && n == savedCount && view.centrex == savedX && view.centrey == savedY &&
        view.mp() == savedMp)
        return;
    const int32_t w = view.width();
    const int32_t h = view.height();
    if (!fbm)
        fbm = std::make_unique<TbitmapMono>();
    // An empty view leaves wid at 0, which getBm, Draw and DrawBoundary take as no mask. The loop
    // below still runs, to sum the area and fill fg.
    if (w <= 0 || h <= 0) {
        fbm->clear();
        wid = hei = 0;
    } else {
        if (fbm->width() != w || fbm->height() != h)
            fbm->setSize(w, h);
        wid = w;
        hei = h;
        // Black is outside; the polygons are painted white, so a set bit means inside.
        fbm->fillBlack();
    }
    savedCount = n;
    savedX = view.centrex;
    savedY = view.centrey;
    savedMp = view.mp();
    fg.clear();
    fclipArea = 0;
    // The bounding box of the view's four corners, so that a rotated view keeps the objects in
    // its corners.
    double vx1 = 0;
    double vy1 = 0;
    double vx2 = 0;
    double vy2 = 0;
    view.bounds(vx1, vy1, vx2, vy2);
    gfx::DC* dc = wid > 0 ? fbm->getBMdc() : nullptr;
    if (dc) {
        // Without a pen the polygons get no outline, which would otherwise widen the mask beyond
        // their edges.
        dc->selectPen(gfx::stockPen(gfx::NULL_PEN));
        fbm->whiteBrush();
    }
    Tpoints pts;
    TiList rings;
    for (int32_t i = 0; i < n; ++i) {
        Tgob* g = objects->getItem(i);
        if (!g || g->obType() != 6)
            continue;
        // Summed before the test against the view, so fclipArea covers the polygons out of sight
        // too and does not depend on where the view is.
        fclipArea += g->getarea();
        if (!boxesMeet(g->x1, g->y1, g->x2, g->y2, vx1, vy1, vx2, vy2))
            continue;
        // Borrowed pointers: they stay valid only as long as the collection they came from.
        // collectOutlines takes the band's outlines from this list.
        fg.push_back(g);
        pts.clear();
        rings.clear();
        if (dc && view.screenXY(g->xy, pts, rings))
            TosDraw::polygon(*dc, pts, rings);
    }
    if (dc)
        fbm->whitePen();
}

void TmetaClip::refreshClip(Tview& view) {
    fview = &view;
    setClip(view, fclipG.get());
}

void TmetaClip::refreshClip() {
    if (!fview)
        return;
    // The saved scale no longer matches that of a real view, so setClip renders again even if
    // nothing it compares has changed.
    savedMp = 0;
    setClip(*fview, fclipG.get());
}

// Drops the rendering only; the loaded objects, fg and fclipArea stay, and the next setClip
// renders anew.
void TmetaClip::clear() {
    fbm.reset();
    wid = 0;
    hei = 0;
    savedMp = 0;
}

// fg holds only what reached the view at the last rendering, so a mask lying wholly out of view
// counts as inactive.
bool TmetaClip::isActive() const {
    return fclipG && !fg.empty() && active;
}

// The bitmap stays owned here and goes away with clear, so callers should fetch it afresh rather
// than keep it. It is null after a rendering of an empty collection or of an empty view.
TbitmapMono* TmetaClip::getBm() const {
    return fbm && savedCount > 0 && wid > 0 ? fbm.get() : nullptr;
}

void TmetaClip::Draw(gfx::Bitmap& bm) {
    if (!showclip || !fbm || wid <= 0)
        return;
    gfx::Bitmap* mask = fbm->getBitmap();
    if (!mask)
        return;
    // doFillMask keeps to the rectangle common to the bitmap and the mask.
    bo->doFillMask(bm, *mask, std::nullopt, 0, intensity, 11, {});
}

uint8_t TmetaClip::bandLevel(int32_t r, int32_t n) {
    if (r < 1 || r > n)
        return 0;
    const double f = 1.0 - static_cast<double>(r) / (n + 1);
    return static_cast<uint8_t>(std::nearbyint(f * f * 255));
}

// The width is in metres on the ground or in millimetres on the picture, depending on asMetres. 5
// metres at 0.5 metres per pixel make 10 pixels; 0.4 mm at 4 pixels per mm make 1.6, rounded to 2.
// A positive width never falls below one pixel, so thin lines stay visible when zoomed out.
int32_t TmetaClip::toPixels(const Tview& view, double width) const {
    if (width <= 0)
        return 0;
    double px = 0;
    if (asMetres)
        px = view.mp() > 0 ? width / view.mp() : 0;
    else
        px = view.ppmm() * width;
    // Bounded so that a band of absurd width stays a finite, if large, number of pixels.
    px = std::min(px, 1e6);
    const auto n = static_cast<int32_t>(std::nearbyint(px));
    return std::max(n, 1);
}

void TmetaClip::collectOutlines(Tview& view, std::vector<Tpoints>& lines) const {
    for (Tgob* g : fg) {
        for (const Txyvalues& ring : g->xy) {
            Tpoints line;
            line.reserve(ring.size());
            for (const xyrec& p : ring) {
                int32_t xi = 0;
                int32_t yi = 0;
                view.screenXY(p.x, p.y, xi, yi);
                // Successive points on the same pixel are merged, which spares the pen passes work
                // on dense outlines. A ring smaller than a pixel ends as a single point.
                if (line.empty() || line.back().x != xi || line.back().y != yi)
                    line.push_back(TPoint{xi, yi});
            }
            if (!line.empty())
                lines.push_back(std::move(line));
        }
    }
}

// Marks the blocks touched by pixels x0 up to but not including x1, which must be a non-empty run.
// Bit b of a row stands for pixels 64 * b to 64 * b + 63, and a word for 4096 pixels.
void TmetaClip::markBand(int32_t y, int32_t x0, int32_t x1) {
    uint64_t* row = bandBlocks.data() + static_cast<std::size_t>(y) * blockWords;
    const int32_t first = x0 >> 6;
    const int32_t last = (x1 - 1) >> 6;
    if ((first >> 6) == (last >> 6)) {
        // All the bits at once when they share a word: pixels 100 to 299 span blocks 1 to 4, so
        // four ones are shifted left by one, giving 0x1e.
        row[first >> 6] |= (~uint64_t{0} >> (63 - (last - first))) << (first & 63);
        return;
    }
    for (int32_t b = first; b <= last; ++b)
        row[b >> 6] |= uint64_t{1} << (b & 63);
}

// Returns false when this shortcut cannot be used, possibly with some lines already written, so
// the caller must start again from a clear grey bitmap.
bool TmetaClip::raiseLevels(std::vector<Tpoints>& lines, int32_t n) {
    gfx::DC& dc = tempGray->dc();
    gfx::Bitmap& grey = tempGray->bitmap();
    // Raising pixels to a value matches drawing only when the pen simply replaces what is beneath
    // it.
    if (dc.rop2() != gfx::R2_COPYPEN)
        return false;
    // A pixel keeps the grey of the narrowest pass that reaches it, drawn last; the greys fall as
    // the passes widen, so the narrowest first, each pixel raised to the pass's grey, gives the
    // same picture, and lets each pass write only what it adds.
    std::vector<uint8_t> values(static_cast<std::size_t>(n));
    for (int32_t r = 1; r <= n; ++r) {
        const uint8_t g = bandLevel(r, n);
        values[static_cast<std::size_t>(r) - 1] =
            static_cast<uint8_t>(grey.nearestIndex(gfx::RGB(g, g, g)));
        // Raising gives the same picture only if the bytes never grow as the passes widen. The
        // grey is mapped to a palette index first, and a palette could break that order, so it is
        // checked.
        if (r > 1 &&
            values[static_cast<std::size_t>(r) - 1] > values[static_cast<std::size_t>(r) - 2])
            return false;
    }
    // DrawBoundary makes blend tables just for the levels marked here, so a level that gets
    // written has to be marked.
    for (const uint8_t v : values)
        levelsUsed[v] = true;
    for (const Tpoints& line : lines) {
        runs.clear();
        if (!gfx::raisePenPasses(dc, grey, line, values, runs))
            return false;
        for (const gfx::PixelRun& run : runs)
            markBand(run.y, run.x0, run.x1);
    }
    return true;
}

void TmetaClip::penLevels(std::vector<Tpoints>& lines, int32_t n) {
    gfx::DC& dc = tempGray->dc();
    gfx::Bitmap& grey = tempGray->bitmap();
    // Each pass's pixels are written straight into the grey bitmap, with the byte the pen's
    // colour maps to: the same pixels and values as drawing the polylines, without merging the
    // pieces of each stroke first. The 64-pixel blocks written are marked for the blend.
    const bool direct = dc.rop2() == gfx::R2_COPYPEN;
    // Widest pass first: each narrower one then overwrites its middle with a stronger grey,
    // leaving the faintest at the outside.
    for (int32_t r = n; r >= 1; --r) {
        const uint8_t g = bandLevel(r, n);
        // A pen of width 2r, centred on the outline, reaches r pixels to either side.
        const gfx::Pen old =
            dc.selectPen(gfx::Pen::create(gfx::PS_SOLID, r * 2, gfx::RGB(g, g, g)));
        const auto value = static_cast<uint8_t>(grey.nearestIndex(gfx::RGB(g, g, g)));
        levelsUsed[value] = true;
        for (const Tpoints& line : lines) {
            runs.clear();
            if (direct && gfx::polylineRuns(dc, line, runs)) {
                for (const gfx::PixelRun& run : runs) {
                    std::memset(grey.scanLine(run.y) + run.x0, value,
                                static_cast<std::size_t>(run.x1 - run.x0));
                    markBand(run.y, run.x0, run.x1);
                }
            } else {
                dc.polyline(line);
                std::fill(bandBlocks.begin(), bandBlocks.end(), ~uint64_t{0});
            }
        }
        dc.selectPen(old);
    }
}

void TmetaClip::distanceLevels(std::vector<Tpoints>& lines, int32_t n) {
    // The outline pixels are the sources; a pixel at distance d from the nearest one takes the
    // level of the narrowest pen pass that would reach it, r = max(1, ceil(d)).
    gfx::DC& dc = tempGray->dc();
    // The grey bitmap is clear at this point, so after this thin drawing a non-zero byte marks an
    // outline pixel.
    const gfx::Pen old = dc.selectPen(gfx::Pen::create(gfx::PS_SOLID, 1, gfx::RGB(255, 255, 255)));
    for (const Tpoints& line : lines)
        dc.polyline(line);
    dc.selectPen(old);
    gfx::Bitmap& grey = tempGray->bitmap();
    const int32_t w = grey.width();
    const int32_t h = grey.height();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> dist(static_cast<size_t>(w) * static_cast<size_t>(h));
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = grey.scanLine(y);
        for (int32_t x = 0; x < w; ++x)
            dist[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                row[x] != 0 ? 0.0 : inf;
    }
    const auto longest = static_cast<size_t>(std::max(w, h));
    std::vector<double> f(longest);
    std::vector<double> d(longest);
    std::vector<int32_t> v(longest);
    std::vector<double> z(longest + 1);
    // edt1d takes its length from f, so f and d are cut to the column height here and to the row
    // width later, while v and z stay at the longer of the two.
    f.resize(static_cast<size_t>(h));
    d.resize(static_cast<size_t>(h));
    // Columns first, then rows over their results, which yields exact squared distances in two
    // dimensions: a source 3 rows and 4 columns away adds 9 and 16, and the root below gives 5.
    for (int32_t x = 0; x < w; ++x) {
        for (int32_t y = 0; y < h; ++y)
            f[static_cast<size_t>(y)] =
                dist[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
        edt1d(f, d, v, z);
        for (int32_t y = 0; y < h; ++y)
            dist[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
                d[static_cast<size_t>(y)];
    }
    f.resize(static_cast<size_t>(w));
    d.resize(static_cast<size_t>(w));
    for (int32_t y = 0; y < h; ++y) {
        double* row = dist.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
        std::copy(row, row + w, f.begin());
        edt1d(f, d, v, z);
        uint8_t* out = grey.scanLine(y);
        for (int32_t x = 0; x < w; ++x) {
            const double dd = std::sqrt(d[static_cast<size_t>(x)]);
            // Also catches an infinite distance, when no outline pixel lies on the bitmap.
            if (dd > n) {
                out[x] = 0;
                continue;
            }
            // An outline pixel itself has distance 0 but belongs to pass 1; a distance of 2.3
            // belongs to pass 3.
            const auto r = std::max<int32_t>(1, static_cast<int32_t>(std::ceil(dd)));
            out[x] = bandLevel(r, n);
            levelsUsed[out[x]] = true;
        }
    }
}

// Must run before each band is drawn: it leaves the grey bitmap at zero and the marks empty, and
// sizes both to the target.
void TmetaClip::clearGrey(int32_t width, int32_t height) {
    tempGray->setSize(width, height);
    gfx::Bitmap& grey = tempGray->bitmap();
    // One bit for 64 pixels and 64 bits a word, rounded up: a width of 1920 needs one word a row,
    // 5000 needs two.
    const auto words = static_cast<std::size_t>((width + 4095) / 4096);
    // The marks can be relied on only if they were kept for a bitmap of this very size; otherwise
    // everything is cleared.
    if (greyMarked && width == greyWidth && height == greyHeight && words == blockWords &&
        grey.width() == width && grey.height() == height) {
        // Only the blocks the last band wrote hold anything.
        for (int32_t y = 0; y < height; ++y) {
            uint64_t* row = bandBlocks.data() + static_cast<std::size_t>(y) * blockWords;
            uint8_t* pixels = grey.scanLine(y);
            for (std::size_t k = 0; k < blockWords; ++k) {
                // Visits the set bits from the lowest up; bits & (bits - 1) removes the one just
                // handled. Bit 3 of the first word stands for the pixels from 192 on.
                for (uint64_t bits = row[k]; bits != 0; bits &= bits - 1) {
                    const auto b = static_cast<int32_t>(k * 64) + std::countr_zero(bits);
                    const int32_t x = b << 6;
                    std::memset(pixels + x, 0, static_cast<std::size_t>(std::min(64, width - x)));
                }
                row[k] = 0;
            }
        }
    } else {
        tempGray->fill(0);
        blockWords = words;
        bandBlocks.assign(static_cast<std::size_t>(height) * blockWords, 0);
    }
    // From here on whatever writes to the grey bitmap must mark its blocks, or leave greyMarked
    // false, or old grey would show up in a later band.
    greyMarked = true;
    greyWidth = width;
    greyHeight = height;
}

// The line at the end is drawn only along with a band: a band width of 0 or less leaves here
// before either. So does a view in which no polygon was found.
void TmetaClip::DrawBoundary(Tview& view) {
    gfx::Bitmap* bm = view.getbm();
    if (!bm || !fclipG || fg.empty() || !showBoundary || bandMM <= 0 || !fbm || wid <= 0)
        return;
    gfx::Bitmap* mask = fbm->getBitmap();
    if (!mask)
        return;
    const int32_t n = toPixels(view, bandMM);
    clearGrey(bm->width(), bm->height());
    // Must be emptied before the passes run, as they add the levels they write.
    levelsUsed.fill(false);
    std::vector<Tpoints> lines;
    collectOutlines(view, lines);
    // The work of the pen passes grows with the width of the band, while the distance transform
    // costs about the same for any width, so wide bands go that way.
    if (n <= maxPenPasses) {
        if (!raiseLevels(lines, n)) {
            // Written in part, perhaps: from a clear grey bitmap again, pass over pass.
            greyMarked = false;
            clearGrey(bm->width(), bm->height());
            penLevels(lines, n);
        }
    } else {
        distanceLevels(lines, n);
        // distanceLevels keeps no marks. All blocks are marked so that the blend visits them, and
        // greyMarked is switched off so that the next clearGrey wipes the whole bitmap.
        std::fill(bandBlocks.begin(), bandBlocks.end(), ~uint64_t{0});
        greyMarked = false;
    }
    // Only the rectangle common to the mask, the grey bitmap and the target: after a resize the
    // mask keeps its old size until the next rendering.
    gfx::Bitmap& grey = tempGray->bitmap();
    const int32_t w = std::min({bm->width(), grey.width(), mask->width()});
    const int32_t h = std::min({bm->height(), grey.height(), mask->height()});
    const uint8_t cr = gfx::getR(bandColour);
    const uint8_t cg = gfx::getG(bandColour);
    const uint8_t cb = gfx::getB(bandColour);
    // The slow way, pixel by pixel, for when a pixel callback is set or the target is not 24-bit.
    if (bo->onCheckPixel || bm->format() != gfx::PixelFormat::Bgr24) {
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* mrow = mask->scanLine(y);
            const uint8_t* grow = grey.scanLine(y);
            for (int32_t x = 0; x < w; ++x) {
                if ((mrow[x >> 3] & (0x80 >> (x & 7))) == 0 || grow[x] == 0)
                    continue;
                // The share is the band's percentage scaled by the grey: level 163 at 35 percent
                // blends by about 22.4 percent.
                bo->fadePixel(*bm, x, y, cr, cg, cb,
                              grow[x] * static_cast<double>(bandPercent) / 255);
            }
        }
    } else {
        // The band holds a few grey levels (one a pass): each level's blend of every byte value
        // is made before the blend (kept while colour and share stay), and a pixel is then three
        // look-ups. Level 0 blends by nothing: its table gives every byte back, so a pixel
        // outside the band or the mask goes through it unchanged and needs no test of its own.
        fades.resize(256 * 768);
        // The tables depend on both colour and percentage, so a change in either makes all of them
        // stale.
        if (fadeColour != bandColour || fadePercent != bandPercent) {
            fadeMade.fill(false);
            fadeColour = bandColour;
            fadePercent = bandPercent;
        }
        // Pixels masked out are looked up at level 0, so its table must exist even if no pass
        // wrote that level.
        levelsUsed[0] = true;
        for (int32_t level = 0; level < 256; ++level)
            if (levelsUsed[static_cast<std::size_t>(level)] &&
                !fadeMade[static_cast<std::size_t>(level)]) {
                // A table is 768 bytes: 256 results each for blue, green and red, in the order of
                // the bytes of a pixel.
                TBitOps::fadeBytes(cr, cg, cb, level * static_cast<double>(bandPercent) / 255,
                                   fades.data() + static_cast<std::size_t>(level) * 768);
                fadeMade[static_cast<std::size_t>(level)] = true;
            }
        const uint8_t* tables = fades.data();
        const auto blendPixel = [tables](uint8_t* p, uint8_t level) {
            const uint8_t* t = tables + static_cast<std::size_t>(level) * 768;
            const uint8_t b = p[0];
            const uint8_t g = p[1];
            const uint8_t r = p[2];
            p[0] = t[b];
            p[1] = t[256 + g];
            p[2] = t[512 + r];
        };
        const int32_t blockCount = (w + 63) >> 6;
        // A block blended is cleared for the next band while at hand, all of it, and its mark
        // taken off; clearGrey clears those the blend did not reach (past the mask's size).
        const int32_t greyW = grey.width();
        for (int32_t y = 0; y < h; ++y) {
            const uint8_t* mrow = mask->scanLine(y);
            uint8_t* grow = grey.scanLine(y);
            uint8_t* row = bm->scanLine(y);
            uint64_t* blocks = bandBlocks.data() + static_cast<std::size_t>(y) * blockWords;
            // The band runs down the rows a view's width apart: the pixels of a few rows on are
            // asked for ahead, block by block.
            constexpr int32_t kAhead = 4;
            if (y + kAhead < h) {
                const uint64_t* later =
                    bandBlocks.data() + static_cast<std::size_t>(y + kAhead) * blockWords;
                uint8_t* laterRow = bm->scanLine(y + kAhead);
                const uint8_t* laterGrey = grey.scanLine(y + kAhead);
                for (int32_t b = 0; b < blockCount; ++b)
                    if ((later[b >> 6] >> (b & 63) & 1U) != 0) {
                        // A block of 64 pixels is 192 bytes in the 24-bit target, fetched in three
                        // steps of 64, and 64 bytes in the grey bitmap.
                        uint8_t* at = laterRow + static_cast<std::ptrdiff_t>(b) * 192;
                        __builtin_prefetch(at, 1);
                        __builtin_prefetch(at + 64, 1);
                        __builtin_prefetch(at + 128, 1);
                        __builtin_prefetch(laterGrey + static_cast<std::ptrdiff_t>(b) * 64);
                    }
            }
            // Only the 64-pixel blocks the band reached, eight pixels (one mask byte) at a time:
            // the eight levels with those outside the mask made 0, then every pixel through its
            // level's table.
            for (int32_t b = 0; b < blockCount; ++b) {
                if ((blocks[b >> 6] >> (b & 63) & 1U) == 0)
                    continue;
                const int32_t end = std::min(w, (b + 1) << 6);
                for (int32_t x = b << 6; x < end; x += 8) {
                    const uint8_t inside = mrow[x >> 3];
                    if (inside == 0)
                        continue;
                    // Fewer than eight pixels are left at the right edge, where the eight-pixel
                    // step would blend beyond w, so they are done singly.
                    if (end - x < 8) {
                        for (int32_t i = 0; i < end - x; ++i)
                            if ((inside & (0x80 >> i)) != 0)
                                blendPixel(row + static_cast<std::ptrdiff_t>(x + i) * 3,
                                           grow[x + i]);
                        continue;
                    }
                    uint64_t eight = 0;
                    // Copied rather than read through a cast pointer, which could break the rules
                    // on alignment and aliasing.
                    std::memcpy(&eight, grow + x, sizeof eight);
                    eight &= kMaskBytes[inside];
                    if (eight == 0)
                        continue;
                    uint8_t* p = row + static_cast<std::ptrdiff_t>(x) * 3;
                    // The lowest byte is the leftmost pixel, so shifting right moves along the
                    // row.
                    for (int32_t i = 0; i < 8; ++i, eight >>= 8)
                        blendPixel(p + 3 * i, static_cast<uint8_t>(eight));
                }
                // After distanceLevels the whole bitmap will be wiped anyway, so clearing block by
                // block would be wasted work.
                if (!greyMarked)
                    continue;
                // Measured against the grey bitmap's width, not w: when the mask is narrower, the
                // part of the block beyond it must be cleared too before its mark goes.
                if (greyW - (b << 6) >= 64)
                    std::memset(grow + (b << 6), 0, 64);
                else
                    std::memset(grow + (b << 6), 0, static_cast<std::size_t>(greyW - (b << 6)));
                blocks[b >> 6] &= ~(uint64_t{1} << (b & 63));
            }
        }
    }
    // Drawn last so that it lies over the band. Unlike the band it is not held to the mask, so a
    // thick line also covers pixels outside the polygons.
    if (boundaryMM > 0) {
        gfx::DC dc(bm);
        dc.selectPen(gfx::Pen::create(gfx::PS_SOLID, toPixels(view, boundaryMM), boundaryColour));
        for (const Tpoints& line : lines)
            dc.polyline(line);
    }
}

void TmetaClip::loadFromIni(const std::string& group, const TQVini& ini) {
    // The result is not needed: if the file is missing there is no mask, but the settings below
    // are still read.
    loadFromFile(ini.readFilename(group, "mask", ""));
    showclip = readYes(ini, group, "show mask", defshowclip);
    asMetres = readYes(ini, group, "boundary as metres", defasMetres);
    showBoundary = readYes(ini, group, "show boundary", defshowBoundary);
    // The fallback is a fixed yes, which is why SaveToIni writes this key only for an inactive
    // mask.
    active = readYes(ini, group, "mask active", true);
    intensity = ini.readInteger(group, "mask intensity", defintensity);
    bandMM = ini.readFloatUK(group, "band width", defbandMM);
    bandPercent = ini.readInteger(group, "band percent", defbandPercent);
    bandColour = ini.readInteger(group, "band colour", defbandColour);
    boundaryMM = ini.readFloatUK(group, "boundary width", defboundaryMM);
    boundaryColour = ini.readInteger(group, "boundary colour", defboundaryColour);
}

void TmetaClip::SaveToIni(const std::string& group, TQVini& ini) const {
    // Without a mask file nothing is written, not even changed band settings.
    if (fclipfile.empty())
        return;
    ini.writeFilename(group, "mask", fclipfile);
    if (!active)
        ini.writestring(group, "mask active", "no");
    if (showclip) {
        ini.writestring(group, "show mask", "yes");
        // The default may be left out because loadFromIni falls back on the same defintensity.
        if (intensity != defintensity)
            ini.writeInteger(group, "mask intensity", intensity);
    }
    if (showBoundary) {
        ini.writestring(group, "show boundary", "yes");
        // Written for either value, so that a "no" also overrides a default of yes.
        ini.writestring(group, "boundary as metres", asMetres ? "yes" : "no");
        ini.writeFloatUK(group, "band width", bandMM);
        ini.writeInteger(group, "band percent", bandPercent);
        ini.writeInteger(group, "band colour", bandColour);
        ini.writeFloatUK(group, "boundary width", boundaryMM);
        ini.writeInteger(group, "boundary colour", boundaryColour);
    }
}

} // namespace qv
