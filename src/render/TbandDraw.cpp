#include "render/TbandDraw.h"

#include "bitmap/Tbm24.h"
#include "foundation/Parallel.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "render/TvecDraw.h"
#include "styles/TFancyStyleData.h"
#include "styles/TmicroStyle.h"
#include "styles/TpolyClip.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <string>

namespace qv {

namespace {

// The old style code that loading a list rewrites in place: an object's own list holding it is
// changed by its drawing, which a band must not do.
constexpr int32_t kOldCode = 801;

uint64_t hashOf(int32_t type, const Tpoints& pairs) {
    uint64_t h = 1469598103934665603ull ^ static_cast<uint32_t>(type);
    for (const TPoint& p : pairs) {
        h = (h ^ static_cast<uint32_t>(p.x)) * 1099511628211ull;
        h = (h ^ static_cast<uint32_t>(p.y)) * 1099511628211ull;
    }
    return h;
}

int32_t widened(int32_t v, int64_t by) {
    return static_cast<int32_t>(std::clamp<int64_t>(
        int64_t{v} + by, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Removes any clip and keeps the device context's drawing to the rows first to last.
void keepDcToRows(plat::gfx::DC& dc, int32_t width, int32_t first, int32_t last) {
    dc.selectClipRgn(nullptr);
    dc.intersectClipRect(0, first, width, last + 1);
}

} // namespace

// A band's renderer. A style that fails to draw an object is reported on the calling thread
// once the bands are drawn (the log is not to be written from two threads), and the object left
// as drawn, as the renderer leaves it.
namespace {

class BandVecDraw final : public TvecDraw {
public:
    std::string failed;

protected:
    bool styleDraw(Tview& view, Tgob& gob, const Tpoints* pairs, int32_t state) override {
        try {
            ms->Draw(view, gob, state, pairs);
        } catch (const std::exception& e) {
            if (failed.empty())
                failed = e.what();
        }
        return true;
    }
};

} // namespace

// One band's drawing: its own view over the shared pixels, its own device contexts clipped to
// its rows, and its own renderer and style object, whose scratch buffers (the fill mask, the
// boundary polylines, the edge band's grey bitmap, the blend tables) are its own.
struct TbandDraw::Kit {
    Tview view;
    Tbm24 picture;
    Tbm24 ids;
    std::unique_ptr<plat::gfx::Canvas> canvas;
    TmicroStyle ms;
    BandVecDraw vd;
    int32_t first = 0;
    int32_t last = -1;
    // The objects of the run being drawn that reach the band, by place.
    std::vector<uint32_t> mine;
    // The first rows of the band's pixels and ids, and the step from one row to the next.
    uint8_t* pictureRow0 = nullptr;
    uint8_t* idRow0 = nullptr;
    std::ptrdiff_t pictureStep = 0;
    std::ptrdiff_t idStep = 0;
    // The style list of the object being drawn, the renderer's answer for it.
    const Tpoints* pairs = nullptr;
    void wantStyle(plat::TObject*) { vd.pendingStyles = pairs; }
};

TbandDraw::TbandDraw() = default;
TbandDraw::~TbandDraw() = default;

int32_t TbandDraw::styleFor(Tview& view, TvecDraw& vd, Tgob& gob) {
    const int32_t type = gob.obType();
    // An object the live layer hides is passed over by the renderer, which then reports the
    // reach of the style loaded before it: it is left to the renderer.
    if ((type != obPolygon && type != obLine) || (vd.isLiveLayer && gob.state == 1))
        return -1;
    vd.pendingGob = &gob;
    vd.pendingStyles = nullptr;
    if (vd.onWantStyle.assigned())
        vd.onWantStyle(&vd);
    const Tpoints& pairs = vd.pendingStyles ? *vd.pendingStyles : gob.microstyle.list();
    vd.pendingGob = nullptr;
    const uint64_t hash = hashOf(type, pairs);
    const auto [from, to] = styleAt.equal_range(hash);
    for (auto it = from; it != to; ++it) {
        const Style& s = styles[static_cast<std::size_t>(it->second)];
        if (s.type == type && s.pairs == pairs)
            return s.banded ? it->second : -1;
    }
    Style s;
    s.type = type;
    s.pairs = pairs;
    const bool oldCode =
        std::any_of(pairs.begin(), pairs.end(), [](const TPoint& p) { return p.x == kOldCode; });
    TmicroStyle& ms = *vd.ms;
    // A copy: loading may rewrite the list it is given.
    const Tpoints loaded = s.pairs;
    s.reach = ms.reachOf(view, gob, &loaded);
    const TLineData& base = ms.fsd->lineD.base;
    const bool lines = type == obLine || (ms.wantBorders && ms.showBoundaries &&
                                          (ms.borderOption == 0 || ms.borderOption == 1));
    // A translucent line or outline is blended through a mask straight into the bitmap's rows.
    const bool opaque = !lines || base.linetype == 19 || base.opacity == 100;
    s.banded = !oldCode && s.reach >= 0 && opaque;
    const auto at = static_cast<int32_t>(styles.size());
    const bool shared = s.banded;
    styles.push_back(std::move(s));
    styleAt.emplace(hash, at);
    return shared ? at : -1;
}

void TbandDraw::prepare(Tview& view, TvecDraw& vd, std::size_t parts) {
    while (kits.size() < parts)
        kits.push_back(std::make_unique<Kit>());
    Tbm24& target = *view.fbm24;
    const int32_t w = target.width();
    const int32_t h = target.height();
    const TmicroStyle& style = *vd.ms;
    for (std::size_t k = 0; k < parts; ++k) {
        Kit& kit = *kits[k];
        kit.first = static_cast<int32_t>(static_cast<int64_t>(h) * static_cast<int64_t>(k) /
                                         static_cast<int64_t>(parts));
        kit.last = static_cast<int32_t>(static_cast<int64_t>(h) * static_cast<int64_t>(k + 1) /
                                        static_cast<int64_t>(parts)) -
                   1;
        Tview& v = kit.view;
        v.assign(view);
        v.magnify = view.magnify;
        v.units = view.units;
        v.units2 = view.units2;
        v.drawWindow = {};
        v.windowAnchored = false;
        kit.picture.shareOf(target);
        v.fbm24 = &kit.picture;
        v.fbm = kit.picture.getBitmap();
        plat::gfx::DC* dc = kit.picture.getBMdc();
        keepDcToRows(*dc, w, kit.first, kit.last);
        if (!kit.canvas || kit.canvas->handle() != dc)
            kit.canvas = std::make_unique<plat::gfx::Canvas>(dc);
        v.canvas = kit.canvas.get();
        const auto rowsOf = [h](Tbm24& b, uint8_t*& row0, std::ptrdiff_t& step) {
            row0 = b.rowPt(0);
            step = h > 1 ? b.rowPt(1) - row0 : 0;
        };
        rowsOf(kit.picture, kit.pictureRow0, kit.pictureStep);
        kit.idRow0 = nullptr;
        kit.vd.idbm = nullptr;
        if (vd.idbm) {
            kit.ids.shareOf(*vd.idbm);
            rowsOf(kit.ids, kit.idRow0, kit.idStep);
            keepDcToRows(*kit.ids.getBMdc(), w, kit.first, kit.last);
            kit.vd.idbm = &kit.ids;
        }
        TmicroStyle& ms = kit.ms;
        ms.selcolour = style.selcolour;
        ms.forcedColour = style.forcedColour;
        ms.ghostColour = style.ghostColour;
        ms.wantBorders = style.wantBorders;
        ms.showBoundaries = style.showBoundaries;
        ms.ghost = style.ghost;
        ms.intensity = style.intensity;
        ms.showvertices = style.showvertices;
        ms.borderOption = style.borderOption;
        ms.pc->smallMasks = style.pc->smallMasks;
        ms.pc->keepToRows(kit.first, kit.last);
        TvecDraw& d = kit.vd;
        d.ms = &ms;
        d.isLiveLayer = vd.isLiveLayer;
        d.onlyShowLabels = vd.onlyShowLabels;
        d.showsWait = false;
        d.wantallLines = false;
        d.onWantStyle = {&kit, &Kit::wantStyle};
    }
}

void TbandDraw::prefetch(const Kit& kit, std::size_t i, const Tgob& g) const {
    if (!g.xy.empty() && !g.xy[0].empty()) {
        const Txyvalues& ring = g.xy[0];
        const auto* first = reinterpret_cast<const char*>(ring.data());
        const std::size_t bytes = std::min<std::size_t>(ring.size() * sizeof(xyrec), 4 * 64);
        for (std::size_t at = 0; at < bytes; at += 64)
            __builtin_prefetch(first + at);
    }
    if (!g.microstyle.empty())
        __builtin_prefetch(g.microstyle.data());
    const int32_t top = std::max(firstRow[i], kit.first);
    const int32_t bottom = std::min(lastRow[i], kit.last);
    const int32_t left = std::max(firstColumn[i], 0);
    const int32_t right = lastColumn[i];
    // A large object has work enough to wait for its own memory.
    constexpr int32_t kRows = 32;
    constexpr int32_t kColumns = 128;
    if (bottom < top || right < left || bottom - top >= kRows || right - left >= kColumns ||
        right >= kit.picture.width())
        return;
    for (const auto& [row0, step] :
         {std::pair{kit.pictureRow0, kit.pictureStep}, std::pair{kit.idRow0, kit.idStep}}) {
        if (!row0)
            continue;
        for (int32_t y = top; y <= bottom; ++y) {
            const uint8_t* row = row0 + step * y;
            const auto from = reinterpret_cast<std::uintptr_t>(row + std::ptrdiff_t{left} * 3);
            const auto to = reinterpret_cast<std::uintptr_t>(row + std::ptrdiff_t{right} * 3 + 2);
            for (std::uintptr_t line = from & ~std::uintptr_t{63}; line <= to; line += 64)
                __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
        }
    }
}

bool TbandDraw::draw(Tview& view, TvecDraw& vd, std::span<Tgob* const> gobs,
                     std::vector<int32_t>& reach,
                     const std::function<void(std::size_t)>& alongside) {
    banded = 0;
    serial = 0;
    const std::size_t n = gobs.size();
    Tbm24* target = view.fbm24;
    if (n < fewest || !vd.ms || vd.ms->showvertices || view.rotation != 0 ||
        !view.drawWindow.isEmpty() || !target || !target->getPt() ||
        (vd.allLines && vd.wantallLines))
        return false;
    const int32_t h = target->height();
    if (vd.idbm &&
        (vd.idbm->width() != target->width() || vd.idbm->height() != h || !vd.idbm->getPt()))
        return false;
    // Bands of at least a few rows: an object crossing many is worked out in each of them.
    // There are more bands than threads, taken in turn by whichever thread is free: on a busy
    // machine a thread may wait for a core while the others draw the bands it would have drawn.
    const std::size_t cores = usableCores();
    const std::size_t parts =
        std::min<std::size_t>(bands > 0 ? bands : 2 * cores, static_cast<std::size_t>(h / 16));
    if (parts < 2 || cores < 2)
        return false;
    const std::size_t threads = std::min(cores, parts);

    styles.clear();
    styleAt.clear();
    styleOf.resize(n);
    firstRow.resize(n);
    lastRow.resize(n);
    firstColumn.resize(n);
    lastColumn.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        Tgob& g = *gobs[i];
        const int32_t at = styleFor(view, vd, g);
        styleOf[i] = at;
        if (at < 0)
            continue;
        // The rows of its box, widened by what its style reaches past it and by the id
        // bitmap's line pen.
        int32_t xa = 0, ya = 0, xb = 0, yb = 0;
        view.screenXY(g.x1, g.y2, xa, ya);
        view.screenXY(g.x2, g.y1, xb, yb);
        const int64_t margin = std::max(styles[static_cast<std::size_t>(at)].reach, 3) + 2;
        firstRow[i] = widened(std::min(ya, yb), -margin);
        lastRow[i] = widened(std::max(ya, yb), margin);
        firstColumn[i] = widened(std::min(xa, xb), -margin);
        lastColumn[i] = widened(std::max(xa, xb), margin);
    }
    prepare(view, vd, parts);

    reach.assign(n, -1);
    std::size_t k = 0;
    while (k < n) {
        std::size_t j = k;
        while (j < n && styleOf[j] >= 0)
            ++j;
        if (j - k >= fewest) {
            // One that no band reaches is drawn by none: its own work is done here.
            if (alongside)
                for (std::size_t i = k; i < j; ++i)
                    if (lastRow[i] < 0 || firstRow[i] >= h)
                        alongside(i);
            const auto drawBand = [&](Kit& kit) {
                kit.mine.clear();
                for (std::size_t i = k; i < j; ++i)
                    if (lastRow[i] >= kit.first && firstRow[i] <= kit.last)
                        kit.mine.push_back(static_cast<uint32_t>(i));
                const std::size_t m = kit.mine.size();
                // Objects lie anywhere in the band, so each one's memory is far from the last
                // one's: fetching it while the object before draws hides most of the wait.
                for (std::size_t q = 0; q < m; ++q) {
                    if (q + 2 < m)
                        __builtin_prefetch(gobs[kit.mine[q + 2]]);
                    if (q + 1 < m)
                        prefetch(kit, kit.mine[q + 1], *gobs[kit.mine[q + 1]]);
                    const std::size_t i = kit.mine[q];
                    Tgob& g = *gobs[i];
                    // The object's own work falls to the band of its first row.
                    if (alongside && std::clamp(firstRow[i], 0, h - 1) >= kit.first)
                        alongside(i);
                    kit.pairs = &styles[static_cast<std::size_t>(styleOf[i])].pairs;
                    kit.vd.idIndex = static_cast<int32_t>(g.index);
                    kit.vd.doDraw(kit.view, g);
                }
                kit.pairs = nullptr;
            };
            std::atomic<std::size_t> next{0};
            forEachPart(threads, [&](std::size_t) {
                for (std::size_t b = next++; b < parts; b = next++)
                    drawBand(*kits[b]);
            });
            for (std::size_t b = 0; b < parts; ++b) {
                std::string& failed = kits[b]->vd.failed;
                if (!failed.empty())
                    r_base::log("TvecDraw: " + failed);
                failed.clear();
            }
            for (std::size_t i = k; i < j; ++i)
                reach[i] = styles[static_cast<std::size_t>(styleOf[i])].reach;
            banded += j - k;
            k = j;
            continue;
        }
        // A run too short to share out, or an object the bands cannot draw.
        const std::size_t end = j > k ? j : k + 1;
        for (std::size_t i = k; i < end; ++i) {
            if (alongside)
                alongside(i);
            vd.idIndex = static_cast<int32_t>(gobs[i]->index);
            vd.doDraw(view, *gobs[i]);
            reach[i] = vd.drawnReach(view, *gobs[i]);
        }
        serial += end - k;
        k = end;
    }
    return true;
}

} // namespace qv
