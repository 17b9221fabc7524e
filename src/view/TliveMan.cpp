#include "view/TliveMan.h"

#include "bitmap/Tbm24.h"
#include "bitmap/TosDraw.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "foundation/r_colour.h"
#include "foundation/r_drawMargin.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TgobValues.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "styles/TgroupLabels.h"
#include "view/TbufLine.h"
#include "view/Tmarkers.h"
#include "view/TpolyAdd.h"
#include "view/r_panMove.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qv {

namespace {

constexpr size_t initialSlots = 1000;

int32_t scaled(double pixels) {
    return os ? os->gp(pixels) : static_cast<int32_t>(std::lround(pixels));
}

// The bearing of (opposite, adjacent), clockwise from the adjacent axis.
double bearing(double opposite, double adjacent) {
    return std::atan2(opposite, adjacent);
}

void cross(plat::gfx::Canvas& canvas, int32_t x, int32_t y) {
    const int32_t arm = scaled(30);
    canvas.moveTo(x - arm, y);
    canvas.lineTo(x + arm + 1, y);
    canvas.moveTo(x, y - arm);
    canvas.lineTo(x, y + arm + 1);
}

void translucentPolygon(plat::gfx::Canvas& canvas, const Tpoints& pts, const TiList& rings) {
    if (osDraw)
        osDraw->polygon(canvas, pts, rings, 50);
    else
        TosDraw::polygon(canvas, pts, rings);
}

// Draws one shape by type: a point as a circle of radius 4, a line as its rings, a polygon
// translucently.
void drawShape(plat::gfx::Canvas& canvas, int32_t type, const Tpoints& pts, const TiList& rings) {
    if (pts.empty())
        return;
    if (type == obPoint || type == obText) {
        for (const TPoint& p : pts)
            canvas.ellipse(p.x - 4, p.y - 4, p.x + 4, p.y + 4);
    } else if (type == obLine) {
        TosDraw::polyline(canvas, pts, rings);
    } else {
        translucentPolygon(canvas, pts, rings);
    }
}

bool boxesMeet(double ax1, double ay1, double ax2, double ay2, double bx1, double by1, double bx2,
               double by2) {
    return ax1 <= bx2 && bx1 <= ax2 && ay1 <= by2 && by1 <= ay2;
}

// Whether a full draw of the view takes the object in: its box meets the view, or for a point or
// a text, whose drawing reaches past its anchor, the view grown by the margin.
bool takenIn(const Tgob& g, double vx1, double vy1, double vx2, double vy2, double margin) {
    if (boxesMeet(g.x1, g.y1, g.x2, g.y2, vx1, vy1, vx2, vy2))
        return true;
    return r_drawMargin::anchored(g.obType()) &&
           boxesMeet(g.x1, g.y1, g.x2, g.y2, vx1 - margin, vy1 - margin, vx2 + margin,
                     vy2 + margin);
}

} // namespace

TliveMan::TliveMan()
    : ftempbm(std::make_unique<Tbm24>()), fidbm(std::make_unique<Tbm24>()),
      fbufLine(std::make_unique<TbufLine>()), fgroupLabels(std::make_unique<TgroupLabels>()),
      fpolyAdd(std::make_unique<TpolyAdd>()), fmarkers(std::make_unique<Tmarkers>()),
      fidTarget(fidbm.get()) {
    vis.reserve(initialSlots);
    captionBoxes.reserve(initialSlots);
}

TliveMan::~TliveMan() = default;

void TliveMan::checksize() {
    if (!basebm)
        return;
    const int32_t w = basebm->width();
    const int32_t h = basebm->height();
    if (ftempbm->width() != w || ftempbm->height() != h)
        ftempbm->setsize(w, h);
    if (fidbm->width() != w || fidbm->height() != h)
        fidbm->setsize(w, h);
    idWidth = fidbm->width();
    idHeight = fidbm->height();
    rowL = fidbm->rowL;
    ptid = idWidth > 0 && idHeight > 0 ? fidbm->getPt() : nullptr;
}

bool TliveMan::visibleMeeting(double x1, double y1, double x2, double y2,
                              std::vector<Tgob*>& out) const {
    out.clear();
    if (!drawnValid || vis.size() != visInfo.size() || !visibleHeld())
        return false;
    for (size_t k = 0; k < vis.size(); ++k) {
        const VisInfo& info = visInfo[k];
        if (boxesMeet(info.x1, info.y1, info.x2, info.y2, x1, y1, x2, y2))
            out.push_back(vis[k]);
    }
    return true;
}

void TliveMan::clearVis() {
    vis.clear();
    captionBoxes.clear();
    visInfo.clear();
    drawnValid = false;
}

int32_t TliveMan::addToVis(Tgob* gob) {
    // Both lists grow geometrically (the vector's own growth), so a redraw of n objects makes
    // O(log n) allocations at most.
    vis.push_back(gob);
    captionBoxRec rec;
    rec.gob = gob;
    captionBoxes.push_back(rec);
    visInfo.emplace_back();
    // Added from outside a redraw: the list no longer describes one.
    drawnValid = false;
    return static_cast<int32_t>(vis.size()) - 1;
}

void TliveMan::addVisible(const DrawItem& it, Tgob* g) {
    vis.push_back(g);
    captionBoxRec rec;
    rec.gob = g;
    captionBoxes.push_back(rec);
    visInfo.push_back({g->x1, g->y1, g->x2, g->y2, it.order, it.index, g->obType(), -1});
}

int32_t TliveMan::findOrAddToVis(Tgob* gob) {
    const auto it = std::find(vis.begin(), vis.end(), gob);
    if (it != vis.end())
        return static_cast<int32_t>(it - vis.begin());
    return addToVis(gob);
}

void TliveMan::removeFromVis(Tgob* gob) {
    const auto it = std::find(vis.begin(), vis.end(), gob);
    if (it == vis.end())
        return;
    const auto i = it - vis.begin();
    vis.erase(it);
    captionBoxes.erase(captionBoxes.begin() + i);
    if (static_cast<size_t>(i) < visInfo.size())
        visInfo.erase(visInfo.begin() + i);
    drawnValid = false;
}

bool TliveMan::visibleHeld() const {
    return liveG && liveG == visG && liveG->departures() == visDepartures;
}

int32_t TliveMan::heldCaptions() const {
    return visibleHeld() ? static_cast<int32_t>(std::min(vis.size(), captionBoxes.size())) : 0;
}

bool TliveMan::findCaption(Tgob* gob, captionBoxRec& rec) const {
    if (!visibleHeld())
        return false;
    for (const captionBoxRec& r : captionBoxes) {
        if (r.gob == gob) {
            rec = r;
            return true;
        }
    }
    return false;
}

captionBoxRec* TliveMan::captionFor(const Tgob* gob) {
    if (!visibleHeld())
        return nullptr;
    for (captionBoxRec& r : captionBoxes) {
        if (r.gob == gob)
            return &r;
    }
    return nullptr;
}

void TliveMan::clearRedrawRect() {
    fedgeG.clear();
    used = false;
}

void TliveMan::repaintFinished() {
    if (used)
        clearRedrawRect();
}

void TliveMan::copyBase() {
    if (!basebm || !livebm)
        return;
    if (livebm->width() == basebm->width() && livebm->height() == basebm->height() &&
        livebm->rowL == basebm->rowL) {
        uint8_t* dst = livebm->getPt();
        uint8_t* src = basebm->getPt();
        if (dst && src)
            std::memcpy(dst, src,
                        static_cast<size_t>(basebm->rowL) * static_cast<size_t>(basebm->height()));
        return;
    }
    basebm->Draw(*livebm, 0, 0, 100.0);
}

void TliveMan::RedrawLive() {
    std::vector<Tgob*> exclude;
    if (excludeGob)
        exclude.push_back(excludeGob);
    RedrawLive(exclude);
}

void TliveMan::RedrawBaseMap(const TRect& /*box*/) {
    if (onDrawBasemap)
        onDrawBasemap(view);
    RedrawLive();
}

void TliveMan::RedrawLive(const TRect& /*box*/) {
    objectsChanged();
    RedrawLive();
}

void TliveMan::RedrawLive(double /*x1*/, double /*y1*/, double /*x2*/, double /*y2*/) {
    objectsChanged();
    RedrawLive();
}

void TliveMan::RedrawLive(const TRect& box, Tgob* exclude) {
    if (!exclude) {
        RedrawLive(box);
        return;
    }
    objectsChanged();
    RedrawLive(std::vector<Tgob*>{exclude});
}

void TliveMan::RedrawLiveWithout(Tgob* /*gob*/) {
    objectsChanged();
    RedrawLive();
}

void TliveMan::RedrawLiveWithout(const std::vector<Tgob*>& /*gobs*/) {
    objectsChanged();
    RedrawLive();
}

void TliveMan::baseRedrawn() {
    ++baseVersion;
    basePan = {};
}

void TliveMan::basePanned(int32_t dx, int32_t dy, const std::vector<TRect>& windows) {
    basePan = {true, baseVersion, dx, dy, windows};
    ++baseVersion;
}

bool TliveMan::canMove(const BasePan& pan, const std::vector<Tgob*>& exclude) const {
    if (!pan.set || keptVersion == 0 || pan.from != keptVersion || keptLabelled ||
        currentPrint != keptPrint || !exclude.empty() || !view || !basebm || !livebm)
        return false;
    const int32_t w = basebm->width();
    const int32_t h = basebm->height();
    if (livebm->width() != w || livebm->height() != h || fkeptbm->width() != w ||
        fkeptbm->height() != h || idWidth != w || idHeight != h)
        return false;
    int32_t dx = 0, dy = 0;
    return r_panMove::panOf(keptView, *view, dx, dy) && dx == pan.dx && dy == pan.dy;
}

void TliveMan::keepPicture(bool labelled) {
    keptVersion = 0;
    if (!view || !livebm || livebm->width() <= 0 || livebm->height() <= 0)
        return;
    if (!fkeptbm)
        fkeptbm = std::make_unique<Tbm24>();
    if (fkeptbm->width() != livebm->width() || fkeptbm->height() != livebm->height())
        fkeptbm->setsize(livebm->width(), livebm->height());
    r_panMove::copyRect(*livebm, *fkeptbm, TRect{0, 0, livebm->width(), livebm->height()});
    keptVersion = baseVersion;
    keptView = r_panMove::ViewState::of(*view);
    keptLabelled = labelled;
    keptPrint = currentPrint;
}

namespace {

// A text's caption record is its anchor, its first vertex: the edit tool picks it up there.
void recordTextAnchor(const Tview& view, const Tgob& g, captionBoxRec& rec) {
    TPoint p{};
    if (!g.xy.empty() && !g.xy[0].empty())
        view.screenXY(g.xy[0][0].x, g.xy[0][0].y, p.x, p.y);
    rec.box = {p.x, p.y, p.x, p.y};
    rec.inx = p.x;
    rec.iny = p.y;
}

// One step of a 64-bit digest.
void mixInto(uint64_t& h, uint64_t v) {
    h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
}

void mixDouble(uint64_t& h, double d) {
    uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    mixInto(h, bits);
}

} // namespace

uint64_t TliveMan::gobPrint(const Tgob& g) {
    uint64_t h = 0x84222325CBF29CE4ull;
    const std::hash<std::string_view> text;
    mixInto(h, static_cast<uint32_t>(g.obType()));
    mixInto(h, static_cast<uint32_t>(g.state));
    mixInto(h, static_cast<uint32_t>(g.styleNumber));
    mixInto(h, static_cast<uint32_t>(g.symbolMultiply));
    mixInto(h, (static_cast<uint64_t>(static_cast<uint32_t>(g.fHjustify)) << 32) |
                   static_cast<uint32_t>(g.fVjustify));
    mixInto(h, (static_cast<uint64_t>(static_cast<uint32_t>(g.labelJustify)) << 32) |
                   static_cast<uint32_t>(g.tipType));
    mixInto(h, g.isNoSymbol ? 1 : 0);
    for (const double d :
         std::initializer_list<double>{g.textheight, g.textrotation, g.labelRotation, g.labelFactor,
                                       g.labelx, g.labely, g.tipx, g.tipy})
        mixDouble(h, d);
    mixInto(h, text(g.fid));
    mixInto(h, text(g.fcaption));
    mixInto(h, g.microstyle.size());
    for (const TPoint& p : g.microstyle)
        mixInto(h, (static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32) |
                       static_cast<uint32_t>(p.y));
    mixInto(h, g.xy.size());
    // A polygon's ring may be turned round for the program's own use (measuring its area) while
    // it is drawn: that is no change of the picture, so a ring is taken by its edges, either way
    // round.
    const bool polygon = g.obType() == obPolygon || g.obType() == obMultipolygon;
    for (const Txyvalues& part : g.xy) {
        mixInto(h, part.size());
        if (!polygon) {
            for (const xyrec& p : part) {
                mixDouble(h, p.x);
                mixDouble(h, p.y);
            }
            continue;
        }
        uint64_t edges = 0;
        uint64_t last = 0;
        for (size_t k = 0; k < part.size(); ++k) {
            uint64_t v = 0x2545F4914F6CDD1Dull;
            mixDouble(v, part[k].x);
            mixDouble(v, part[k].y);
            if (k > 0) {
                const uint64_t lo = std::min(v, last);
                const uint64_t hi = std::max(v, last);
                uint64_t e = lo;
                mixInto(e, hi);
                edges += e;
            }
            last = v;
        }
        mixInto(h, edges);
    }
    if (g.fdataList) {
        const TgobValues& values = *g.fdataList;
        mixInto(h, static_cast<uint32_t>(values.count()));
        for (int32_t k = 0; k < values.count(); ++k)
            mixInto(h, text(values[k]));
    }
    return h;
}

namespace {

// Room for n and some more: objects added one by one after a layer was drawn then do not each
// copy a list of the whole layer.
template <class T> void reserveRoom(std::vector<T>& list, size_t n) {
    if (n > list.capacity())
        list.reserve(n + n / 8);
}

} // namespace

uint64_t TliveMan::contentPrint() {
    prints.clear();
    if (!liveG)
        return combinePrints(0, nullptr, nullptr);
    ++wholeReads;
    const int32_t n = liveG->count();
    reserveRoom(prints, static_cast<size_t>(n));
    prints.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        // The digest reads every vertex: the objects ahead start loading meanwhile.
        liveG->prefetchGeometry(i, 1);
        const Tgob* g = liveG->getItem(i);
        prints[static_cast<size_t>(i)] = g ? gobPrint(*g) : 0;
    }
    return printOfPrints();
}

uint64_t TliveMan::printOfPrints() {
    const int32_t n = liveG ? liveG->count() : 0;
    std::vector<const Tgob*> gobs(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        gobs[static_cast<size_t>(i)] = liveG->slot(i);
    return combinePrints(gobs.size(), gobs.data(), prints.data());
}

uint64_t TliveMan::printTerm(size_t i, const Tgob* gob, uint64_t digest) {
    uint64_t t = 0x9E3779B97F4A7C15ull * (static_cast<uint64_t>(i) + 1);
    mixInto(t, reinterpret_cast<std::uintptr_t>(gob));
    mixInto(t, digest);
    mixInto(t, static_cast<uint64_t>(i));
    return t;
}

uint64_t TliveMan::combinePrints(size_t n, const Tgob* const* gobs, const uint64_t* digests) {
    uint64_t h = 0xCBF29CE484222325ull;
    mixInto(h, static_cast<uint64_t>(n));
    if (!gobs)
        return h;
    // A sum of one term a place, so that a change of a few places is taken into it alone.
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += printTerm(i, gobs[i], digests[i]);
    return h + sum;
}

void TliveMan::addToRedrawrect(Tgob* gob) {
    partialAsked = true;
    if (!gob || !liveG || reports.step) {
        reports.complete = false;
        return;
    }
    // Its place, as the collection keeps it; the redraw checks that it is still there.
    const auto at = static_cast<int32_t>(gob->index);
    if (at < 0 || at >= liveG->count() || liveG->slot(at) != gob) {
        reports.complete = false;
        return;
    }
    reports.any = true;
    reports.at.emplace_back(at, gob);
}

void TliveMan::slotsChanged(const TslotChange& change) {
    partialAsked = true;
    if (reports.any) {
        reports.complete = false;
        return;
    }
    reports.any = true;
    reports.step = true;
    reports.change = change;
}

bool TliveMan::reportedChange(const Reports& rep, TslotChange& change,
                              std::vector<int32_t>& putBack) const {
    putBack.clear();
    if (!liveG || !rep.any || !rep.complete || !drawnValid || keptPrints.size() != keptGobs.size())
        return false;
    const int32_t n = liveG->count();
    const auto nOld = static_cast<int32_t>(keptGobs.size());
    constexpr size_t kMostChanged = 256;
    if (rep.step) {
        change = rep.change;
        if (change.before != nOld || change.after != n || change.removed.size() > kMostChanged ||
            change.added.size() > kMostChanged ||
            !std::is_sorted(change.removed.begin(), change.removed.end()) ||
            !std::is_sorted(change.added.begin(), change.added.end()))
            return false;
        // Every object the change did not put in is the one kept at its place before: the
        // runs between the changed places are compared a run at a time.
        size_t r = 0;
        size_t ad = 0;
        int32_t now = 0;
        for (int32_t was = 0; was < nOld;) {
            if (r < change.removed.size() && change.removed[r] == was) {
                ++r;
                ++was;
                continue;
            }
            while (ad < change.added.size() && change.added[ad] == now) {
                ++ad;
                ++now;
            }
            int32_t run = nOld - was;
            if (r < change.removed.size())
                run = std::min(run, change.removed[r] - was);
            if (ad < change.added.size())
                run = std::min(run, change.added[ad] - now);
            if (run <= 0 || now + run > n ||
                liveG->firstSlotNotHolding(now, keptGobs.data() + was, run) >= 0)
                return false;
            was += run;
            now += run;
        }
        // An object put back in its own place equal to the one drawn there (an undo gives back
        // every object of its step, changed by it or not) is no change of the picture.
        std::vector<int32_t> removed;
        std::vector<int32_t> added;
        size_t put = 0;
        for (size_t k = 0; k < change.removed.size(); ++k) {
            const int32_t at = change.removed[k];
            while (put < change.added.size() && change.added[put] < at)
                added.push_back(change.added[put++]);
            // The same number taken out and put in before it: the object put in at `at` takes
            // the place of the one taken out there.
            if (put < change.added.size() && change.added[put] == at && put == k && at < n) {
                const Tgob* g = liveG->slot(at);
                if ((g ? gobPrint(*g) : 0) == keptPrints[static_cast<size_t>(at)]) {
                    putBack.push_back(at);
                    ++put;
                    continue;
                }
            }
            removed.push_back(at);
        }
        added.insert(added.end(), change.added.begin() + static_cast<std::ptrdiff_t>(put),
                     change.added.end());
        change.removed.swap(removed);
        change.added.swap(added);
        return true;
    }
    // Objects named in place, and any added at the end; one taken out is not told.
    if (n < nOld)
        return false;
    std::vector<int32_t> places;
    for (const auto& [at, gob] : rep.at) {
        if (liveG->slot(at) != gob)
            return false;
        places.push_back(at);
    }
    // An object put in another's slot without a word is a change as well.
    for (int32_t i = 0; i < nOld;) {
        const int32_t at = liveG->firstSlotNotHolding(i, keptGobs.data() + i, nOld - i);
        if (at < 0)
            break;
        places.push_back(at);
        if (places.size() > kMostChanged)
            return false;
        i = at + 1;
    }
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    change = {};
    change.before = nOld;
    change.after = n;
    for (const int32_t i : places)
        if (i < nOld)
            change.removed.push_back(i);
    change.added = change.removed;
    for (int32_t i = nOld; i < n; ++i)
        change.added.push_back(i);
    return change.added.size() <= kMostChanged;
}

void TliveMan::keepChange(const TslotChange& change, const std::vector<int32_t>& putBack) {
    const auto digestAt = [&](int32_t i) {
        const Tgob* g = liveG->slot(i);
        return g ? gobPrint(*g) : 0;
    };
    if (!change.shifts()) {
        // Every other object keeps its place: the digest of the whole (a sum over the places)
        // takes out the terms of the places the change touched and puts in their new ones.
        std::vector<int32_t> places(change.removed);
        places.insert(places.end(), change.added.begin(), change.added.end());
        places.insert(places.end(), putBack.begin(), putBack.end());
        const auto before = static_cast<int32_t>(keptGobs.size());
        for (int32_t i = change.after; i < before; ++i)
            places.push_back(i);
        std::sort(places.begin(), places.end());
        places.erase(std::unique(places.begin(), places.end()), places.end());
        uint64_t sum = currentPrint - combinePrints(static_cast<size_t>(before), nullptr, nullptr);
        for (const int32_t i : places)
            if (i >= 0 && i < before)
                sum -= printTerm(static_cast<size_t>(i), keptGobs[static_cast<size_t>(i)],
                                 keptPrints[static_cast<size_t>(i)]);
        keptGobs.resize(static_cast<size_t>(change.after));
        keptPrints.resize(static_cast<size_t>(change.after));
        for (const int32_t i : change.added) {
            keptGobs[static_cast<size_t>(i)] = liveG->slot(i);
            keptPrints[static_cast<size_t>(i)] = digestAt(i);
        }
        for (const int32_t i : putBack)
            keptGobs[static_cast<size_t>(i)] = liveG->slot(i);
        for (const int32_t i : places)
            if (i >= 0 && i < change.after)
                sum += printTerm(static_cast<size_t>(i), keptGobs[static_cast<size_t>(i)],
                                 keptPrints[static_cast<size_t>(i)]);
        currentPrint = combinePrints(keptGobs.size(), nullptr, nullptr) + sum;
        keptPrint = currentPrint;
        return;
    } else {
        std::vector<const Tgob*> gobs(static_cast<size_t>(change.after));
        std::vector<uint64_t> digests(static_cast<size_t>(change.after));
        size_t r = 0;
        size_t ad = 0;
        int32_t now = 0;
        const auto putAdded = [&] {
            while (ad < change.added.size() && change.added[ad] == now) {
                gobs[static_cast<size_t>(now)] = liveG->slot(now);
                digests[static_cast<size_t>(now)] = digestAt(now);
                ++ad;
                ++now;
            }
        };
        for (size_t was = 0; was < keptGobs.size(); ++was) {
            if (r < change.removed.size() && change.removed[r] == static_cast<int32_t>(was)) {
                ++r;
                continue;
            }
            putAdded();
            gobs[static_cast<size_t>(now)] = keptGobs[was];
            digests[static_cast<size_t>(now)] = keptPrints[was];
            ++now;
        }
        putAdded();
        keptGobs.swap(gobs);
        keptPrints.swap(digests);
    }
    for (const int32_t i : putBack)
        keptGobs[static_cast<size_t>(i)] = liveG->slot(i);
    currentPrint = combinePrints(keptGobs.size(), keptGobs.data(), keptPrints.data());
    keptPrint = currentPrint;
}

void TliveMan::renumberIds(const TslotChange& change) {
    if (!change.shifts() || idWidth <= 0 || idHeight <= 0)
        return;
    int32_t first = std::numeric_limits<int32_t>::max();
    if (!change.removed.empty())
        first = change.removed.front();
    if (!change.added.empty())
        first = std::min(first, change.added.front());
    // Neighbouring pixels mostly belong to one object.
    int32_t lastId = -1;
    int32_t lastNew = -1;
    for (int32_t y = 0; y < idHeight; ++y) {
        uint8_t* p = fidbm->rowPt(y);
        for (int32_t x = 0; x < idWidth; ++x, p += 3) {
            const int32_t was = p[2] + 256 * p[1] + 65536 * p[0];
            if (was == noId || was < first)
                continue;
            if (was != lastId) {
                lastId = was;
                lastNew = change.moved(was);
            }
            // An object taken out lies within the box, which is drawn again.
            if (lastNew < 0 || lastNew >= noId)
                continue;
            p[2] = static_cast<uint8_t>(lastNew & 0xFF);
            p[1] = static_cast<uint8_t>((lastNew >> 8) & 0xFF);
            p[0] = static_cast<uint8_t>((lastNew >> 16) & 0xFF);
        }
    }
}

void TliveMan::RedrawLive(const std::vector<Tgob*>& exclude) {
    const BasePan pan = std::move(basePan);
    basePan = {};
    const bool partial = partialAsked;
    partialAsked = false;
    const Reports rep = std::move(reports);
    reports = {};
    pendingGob = nullptr;
    priorRect = {};
    lastDraw_ = {};
    const uint64_t priorDraw = redrawSerial;
    lastDraw_.serial = ++redrawSerial;
    const int32_t n = liveG ? liveG->count() : 0;
    // A change whose objects the callers named: only those are read.
    if (partial && !pan.set && n > 0) {
        TslotChange change;
        std::vector<int32_t> putBack;
        if (reportedChange(rep, change, putBack)) {
            checksize();
            if (boxRepaint(exclude, change, &putBack)) {
                ++boxRedraws;
                ++namedRedraws;
                keepChange(change, putBack);
                lastDraw_.kept = keptVersion;
                lastDraw_.box = lastBox;
                lastDraw_.boxOver = priorDraw;
                rememberSettings(exclude);
                checkAt = 0;
                return;
            }
            // The visible list may have been brought part of the way: the view is drawn whole.
            drawnValid = false;
        }
    }
    // A plain full redraw reads each object's digest as it picks the objects in view.
    const bool printFirst = n == 0 || pan.set || partial;
    if (printFirst)
        currentPrint = contentPrint();
    else
        prints.clear();
    if (n == 0) {
        clearVis();
        copyBase();
        checksize();
        if (idWidth > 0 && idHeight > 0)
            fidbm->fillWhite();
        used = true;
        keepPicture(false);
        lastDraw_.kept = keptVersion;
        rememberDrawn(exclude);
        return;
    }
    checksize();
    if (fkeptbm && canMove(pan, exclude) && drawLive(exclude, &pan)) {
        ++stripRedraws;
        lastDraw_.pan = pan;
        lastDraw_.kept = keptVersion;
        rememberDrawn(exclude);
        return;
    }
    if (partial && !pan.set && keptPrints.size() == keptGobs.size()) {
        // The change found by comparing each object's digest with the one it had when drawn,
        // place by place: one changed in place, or added or taken out at the end.
        TslotChange change;
        change.before = static_cast<int32_t>(keptPrints.size());
        change.after = n;
        const auto common =
            static_cast<int32_t>(std::min<size_t>(keptPrints.size(), prints.size()));
        for (int32_t i = 0; i < common; ++i)
            if (prints[static_cast<size_t>(i)] != keptPrints[static_cast<size_t>(i)]) {
                change.removed.push_back(i);
                if (change.removed.size() > 256)
                    break;
            }
        change.added = change.removed;
        for (int32_t i = common; i < change.before; ++i)
            change.removed.push_back(i);
        for (int32_t i = common; i < change.after; ++i)
            change.added.push_back(i);
        if (std::max(change.removed.size(), change.added.size()) <= 256 &&
            boxRepaint(exclude, change)) {
            ++boxRedraws;
            keptPrint = currentPrint;
            lastDraw_.kept = keptVersion;
            lastDraw_.box = lastBox;
            lastDraw_.boxOver = priorDraw;
            rememberDrawn(exclude);
            return;
        }
    }
    printWhilePicking = !printFirst;
    (void)drawLive(exclude, nullptr);
    // A drawing that stopped before it picked the objects took no digests.
    if (!printFirst && prints.size() != static_cast<size_t>(n))
        currentPrint = contentPrint();
    printWhilePicking = false;
    lastDraw_.kept = keptVersion;
    rememberDrawn(exclude);
}

void TliveMan::rememberDrawn(const std::vector<Tgob*>& exclude) {
    const int32_t n = liveG ? liveG->count() : 0;
    reserveRoom(keptGobs, static_cast<size_t>(n));
    keptGobs.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        keptGobs[static_cast<size_t>(i)] = liveG->getItem(i);
    keptPrints.swap(prints);
    prints.clear();
    rememberSettings(exclude);
    checkAt = -1;
}

TliveMan::Check TliveMan::checkSome(double millis) {
    if (checkAt < 0)
        return Check::done;
    const auto n = static_cast<int32_t>(keptGobs.size());
    if (!liveG || keptPrints.size() != keptGobs.size() || liveG->count() != n) {
        checkAt = -1;
        objectsChanged();
        return Check::stale;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto budget = std::chrono::duration<double, std::milli>(millis);
    // The clock is read once a block, which costs far less than the objects.
    constexpr int32_t kBlock = 2048;
    while (checkAt < n) {
        const int32_t end = std::min(n, checkAt + kBlock);
        for (int32_t i = checkAt; i < end; ++i) {
            liveG->prefetchGeometry(i, 1);
            const Tgob* g = liveG->slot(i);
            if (g != keptGobs[static_cast<size_t>(i)] ||
                (g ? gobPrint(*g) : 0) != keptPrints[static_cast<size_t>(i)]) {
                checkAt = -1;
                objectsChanged();
                return Check::stale;
            }
        }
        checkAt = end;
        if (checkAt < n && std::chrono::steady_clock::now() - start >= budget)
            return Check::more;
    }
    checkAt = -1;
    return Check::done;
}

void TliveMan::rememberSettings(const std::vector<Tgob*>& exclude) {
    keptExclude = exclude;
    keptCaptions = withCaptions;
    keptGroupLabels = withGrouplabels;
    drawnValid = vis.size() == visInfo.size() && vis.size() == captionBoxes.size();
    visG = liveG;
    visDepartures = liveG ? liveG->departures() : 0;
}

// The bitmaps the objects are drawn into: for a pan, the work bitmaps of its windows beside the
// kept picture and ids moved with the map; else the base under fresh ids. False when no work
// canvas can be had.
bool TliveMan::prepareWork() {
    const int32_t w = livebm->width();
    const int32_t h = livebm->height();
    for (std::unique_ptr<Tbm24>* b : {&fworkbm, &fworkIdbm}) {
        if (!*b)
            *b = std::make_unique<Tbm24>();
        if ((*b)->width() != w || (*b)->height() != h) {
            (*b)->setsize(w, h);
            if (b == &fworkbm)
                fworkCanvas.reset();
        }
    }
    if (!fworkCanvas)
        if (plat::gfx::DC* dc = fworkbm->getBMdc())
            fworkCanvas = std::make_unique<plat::gfx::Canvas>(dc);
    return fworkCanvas != nullptr;
}

bool TliveMan::prepareTargets(const BasePan* pan) {
    if (pan) {
        if (!prepareWork())
            return false;
        r_panMove::moveInto(*fkeptbm, *livebm, pan->dx, pan->dy);
        r_panMove::moveInto(*fidbm, *fidbm, pan->dx, pan->dy);
    } else {
        if (idWidth > 0 && idHeight > 0)
            fidbm->fillWhite();
        copyBase();
    }
    if (view && livebm) {
        view->fbm24 = livebm;
        view->fbm = livebm->getBitmap();
    }
    return true;
}

TRect TliveMan::reachOf(double x1, double y1, double x2, double y2, int32_t margin) const {
    int32_t xs[4], ys[4];
    view->screenXY(x1, y1, xs[0], ys[0]);
    view->screenXY(x2, y1, xs[1], ys[1]);
    view->screenXY(x1, y2, xs[2], ys[2]);
    view->screenXY(x2, y2, xs[3], ys[3]);
    return {*std::min_element(xs, xs + 4) - margin, *std::min_element(ys, ys + 4) - margin,
            *std::max_element(xs, xs + 4) + margin + 1, *std::max_element(ys, ys + 4) + margin + 1};
}

namespace {

void widen(TRect& into, bool& any, const TRect& r) {
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    if (!any) {
        into = r;
        any = true;
        return;
    }
    into.left = std::min(into.left, r.left);
    into.top = std::min(into.top, r.top);
    into.right = std::max(into.right, r.right);
    into.bottom = std::max(into.bottom, r.bottom);
}

bool rectsMeet(const TRect& a, const TRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TRect grown(const TRect& r, int32_t by) {
    return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

} // namespace

// The change since the last redraw comes as the places it took objects out of and put objects
// in (from the callers' reports, or found by comparing each object's digest with the one it had
// when drawn). The box is where the changed objects were drawn (their boxes then, kept with the
// visible list, and their caption boxes) and where they are drawn now, each grown by how far its
// style reaches past its box (the reach a pan allows where the style does not say). The kept
// picture (the live objects over the base, before anything the owner draws over them) is put
// back, and the box drawn again over the base's pixels in a work bitmap, every object that
// reaches it whole, so that the box comes out as the whole-view redraw draws it. Objects after
// a place where one was inserted or taken out move along, and their ids with them.
bool TliveMan::boxRepaint(const std::vector<Tgob*>& exclude, const TslotChange& change,
                          const std::vector<int32_t>* putBack) {
    if (!drawnValid || !view || !basebm || !livebm || !fkeptbm || !liveG || keptVersion == 0 ||
        keptVersion != baseVersion || exclude != keptExclude || keptGroupLabels)
        return false;
    const int32_t w = basebm->width();
    const int32_t h = basebm->height();
    if (livebm->width() != w || livebm->height() != h || fkeptbm->width() != w ||
        fkeptbm->height() != h || idWidth != w || idHeight != h || w <= 0 || h <= 0)
        return false;
    const r_panMove::ViewState vs = r_panMove::ViewState::of(*view);
    if (vs.centrex != keptView.centrex || vs.centrey != keptView.centrey ||
        vs.rotation != keptView.rotation || vs.scale != keptView.scale ||
        vs.ppmm != keptView.ppmm || vs.mpy != keptView.mpy || vs.magnify != keptView.magnify ||
        vs.box != keptView.box)
        return false;
    // A tool puts an object it made on the visible list at once, to be found before the redraw,
    // which places it itself.
    if (vis.size() > visInfo.size() && captionBoxes.size() == visInfo.size())
        vis.resize(visInfo.size());
    if (vis.size() != visInfo.size() || vis.size() != captionBoxes.size())
        return false;
    const int32_t n = liveG->count();
    if (change.after != n || change.before != static_cast<int32_t>(keptGobs.size()))
        return false;
    // Nothing of the objects changed: what changed is something their drawing follows.
    if (change.removed.empty() && change.added.empty())
        return false;
    const auto wasRemoved = [&](int32_t index) {
        return std::binary_search(change.removed.begin(), change.removed.end(), index);
    };
    const auto isAdded = [&](int32_t index) {
        return std::binary_search(change.added.begin(), change.added.end(), index);
    };
    const bool shifts = change.shifts();
    int32_t firstMoved = std::numeric_limits<int32_t>::max();
    if (shifts) {
        if (!change.removed.empty())
            firstMoved = change.removed.front();
        if (!change.added.empty())
            firstMoved = std::min(firstMoved, change.added.front());
    }
    const auto isExcluded = [&](const Tgob* g) {
        return std::find(exclude.begin(), exclude.end(), g) != exclude.end();
    };

    // The renderer is set up as for a whole-view redraw, its ids going to the work bitmap.
    if (!prepareWork())
        return false;
    fidTarget = fworkIdbm.get();
    if (onDrawLiveGob)
        onDrawLiveGob(nullptr);
    fidTarget = fidbm.get();
    if (withGrouplabels || withCaptions != keptCaptions)
        return false;

    // How far an object's drawing reaches past its box: its style's own reach where the style
    // says (VisInfo::reach, onGobReach), else the reach a pan allows.
    const int32_t margin = r_drawMargin::pixels(*view);
    const auto reachOrMargin = [&](int32_t reach) { return reach >= 0 ? reach : margin; };
    // Captions are drawn within their boxes; a frame or halo may reach a few pixels past.
    const int32_t captionMargin = 8;
    TRect dirty{};
    bool any = false;
    // Where the changed objects were drawn; the visible objects that stay get their places now
    // and their current objects (an undo may have put an equal object in an object's place).
    std::vector<size_t> gone;
    for (size_t k = 0; k < vis.size(); ++k) {
        VisInfo& info = visInfo[k];
        if (wasRemoved(info.index)) {
            gone.push_back(k);
            widen(dirty, any,
                  reachOf(info.x1, info.y1, info.x2, info.y2, reachOrMargin(info.reach)));
            if (keptCaptions && !captionBoxes[k].empty)
                widen(dirty, any, grown(captionBoxes[k].bounds, captionMargin));
            continue;
        }
        if (info.index >= firstMoved) {
            info.index = change.moved(info.index);
            if (info.index < 0)
                return false;
        }
        // Where the callers' reports were checked against the collection, only a place where
        // an object was put back can hold another object than the one drawn.
        if (putBack && !std::binary_search(putBack->begin(), putBack->end(), info.index))
            continue;
        Tgob* now = liveG->getItem(info.index);
        if (now != vis[k]) {
            if (!now)
                return false;
            vis[k] = now;
            captionBoxes[k].gob = now;
            now->index = static_cast<uint32_t>(info.index);
        }
    }
    // Where the changed objects in view are drawn now, with their drawing orders.
    double vx1 = 0, vy1 = 0, vx2 = 0, vy2 = 0;
    view->bounds(vx1, vy1, vx2, vy2);
    const double symbolMargin = r_drawMargin::world(*view);
    std::vector<DrawItem> added;
    std::vector<int32_t> addedReach;
    for (const int32_t i : change.added) {
        if (i >= n)
            break;
        Tgob* g = liveG->getItem(i);
        if (!g || g->state == 128 || isExcluded(g))
            continue;
        if (!takenIn(*g, vx1, vy1, vx2, vy2, symbolMargin)) {
            g->transitoryIndex = 0;
            continue;
        }
        pendingGob = g;
        pendingx1 = g->x1;
        pendingy1 = g->y1;
        pendingx2 = g->x2;
        pendingy2 = g->y2;
        if (onGobExtent)
            onGobExtent(view);
        pendingReach = -1;
        if (onGobReach)
            onGobReach(view);
        const int32_t reach = pendingReach;
        widen(dirty, any,
              reachOf(pendingx1, pendingy1, pendingx2, pendingy2, reachOrMargin(reach)));
        g->transitoryHjustify = 6;
        g->transitoryVjustify = 6;
        g->transitoryIndex = 0;
        if (onDrawLiveGob)
            onDrawLiveGob(g);
        added.push_back({g->transitoryIndex, i});
        addedReach.push_back(reach);
        g->transitoryIndex = 0;
    }
    pendingGob = nullptr;
    TRect r = any ? TRect::intersect(dirty, TRect{0, 0, w, h}) : TRect{};
    // A box of half the view costs what the whole view costs.
    const auto tooLarge = [&](const TRect& b) {
        return !b.isEmpty() && 2 * static_cast<int64_t>(b.right - b.left) * (b.bottom - b.top) >
                                   static_cast<int64_t>(w) * h;
    };
    if (tooLarge(r))
        return false;

    // The visible list without the changed objects' old entries, with their new ones placed by
    // drawing order and, within an order, collection order, as the whole-view redraw has them.
    if (!gone.empty()) {
        size_t kept = gone.front();
        size_t g = 0;
        for (size_t k = gone.front(); k < vis.size(); ++k) {
            if (g < gone.size() && gone[g] == k) {
                ++g;
                continue;
            }
            vis[kept] = vis[k];
            captionBoxes[kept] = captionBoxes[k];
            visInfo[kept] = visInfo[k];
            ++kept;
        }
        vis.resize(kept);
        captionBoxes.resize(kept);
        visInfo.resize(kept);
    }
    const auto before = [](const VisInfo& v, const DrawItem& d) {
        return v.order < d.order || (v.order == d.order && v.index < d.index);
    };
    for (size_t k = 0; k < added.size(); ++k) {
        const DrawItem& it = added[k];
        Tgob* g = liveG->getItem(it.index);
        const auto at = std::lower_bound(visInfo.begin(), visInfo.end(), it, before);
        const auto pos = at - visInfo.begin();
        visInfo.insert(
            at, {g->x1, g->y1, g->x2, g->y2, it.order, it.index, g->obType(), addedReach[k]});
        vis.insert(vis.begin() + pos, g);
        captionBoxRec rec;
        rec.gob = g;
        captionBoxes.insert(captionBoxes.begin() + pos, rec);
        g->index = static_cast<uint32_t>(it.index);
    }
    renumberIds(change);

    // The picture as the last redraw left it, before anything drawn over it since.
    r_panMove::copyRect(*fkeptbm, *livebm, TRect{0, 0, w, h});
    bool labelled = keptLabelled;
    // A changed object's caption is known once drawn: one that reaches past the box has the box
    // grown to hold it and drawn again.
    for (int32_t pass = 0; !r.isEmpty(); ++pass) {
        labelled = keptLabelled;
        r_panMove::copyRect(*basebm, *fworkbm, r);
        r_panMove::fillWhite(*fworkIdbm, r);
        // Lines and polygons draw when they reach the box by their styles' reach; points and
        // texts reach by their symbols' and texts' sizes, so every one in view draws.
        double bx1 = vx1, by1 = vy1, bx2 = vx2, by2 = vy2;
        const bool turned = view->rotation != 0;
        if (!turned) {
            double xs[2], ys[2];
            view->worldXY(xs[0], ys[0], r.left, r.bottom);
            view->worldXY(xs[1], ys[1], r.right, r.top);
            bx1 = std::min(xs[0], xs[1]);
            bx2 = std::max(xs[0], xs[1]);
            by1 = std::min(ys[0], ys[1]);
            by2 = std::max(ys[0], ys[1]);
        }
        // World units a pixel, the larger way, so that a reach never falls short.
        const double perPixel = std::max(std::abs(view->mp()), std::abs(view->mpy));
        view->drawWindow = r;
        view->windowAnchored = false;
        bool fits = true;
        TRect needed = r;
        {
            const r_panMove::ViewTarget target(*view, *fworkbm, fworkCanvas.get());
            for (size_t k = 0; k < vis.size(); ++k) {
                const VisInfo& info = visInfo[k];
                if (!turned && (info.type == obPolygon || info.type == obLine)) {
                    const double d = (reachOrMargin(info.reach) + 1) * perPixel;
                    if (!boxesMeet(info.x1 - d, info.y1 - d, info.x2 + d, info.y2 + d, bx1, by1,
                                   bx2, by2))
                        continue;
                }
                Tgob* g = vis[k];
                pendingGob = g;
                g->index = static_cast<uint32_t>(info.index);
                pendingBox = {};
                pendingBox.gob = g;
                if (onDrawLiveGob)
                    onDrawLiveGob(view);
            }
            if (withCaptions && onDrawLiveCaption) {
                for (size_t k = 0; k < vis.size(); ++k) {
                    captionBoxRec& rec = captionBoxes[k];
                    const bool fresh = isAdded(visInfo[k].index);
                    // An unchanged object's caption is drawn again where it meets the box (a
                    // text's record is its anchor, and draws nothing).
                    if (!fresh && (rec.empty || !rectsMeet(grown(rec.bounds, captionMargin), r)))
                        continue;
                    Tgob* g = vis[k];
                    if (g->obType() == obText) {
                        if (fresh)
                            recordTextAnchor(*view, *g, rec);
                        continue;
                    }
                    pendingBox = rec;
                    pendingGob = g;
                    onDrawLiveCaption(view);
                    if (!fresh)
                        continue;
                    rec = pendingBox;
                    if (!rec.empty) {
                        labelled = true;
                        // A caption reaching past the box would be cut where the whole-view
                        // redraw draws it whole.
                        const TRect b = grown(rec.bounds, captionMargin);
                        if (b.left < r.left || b.top < r.top || b.right > r.right ||
                            b.bottom > r.bottom) {
                            fits = false;
                            bool grew = true;
                            widen(needed, grew, b);
                        }
                    }
                }
            }
        }
        if (fits && withBlueDots && view->canvas)
            drawBlueDots(*fworkCanvas, &r);
        view->drawWindow = {};
        pendingGob = nullptr;
        if (view->windowAnchored)
            return false;
        if (!fits) {
            const TRect wider = TRect::intersect(needed, TRect{0, 0, w, h});
            if (pass > 0 || wider == r || tooLarge(wider))
                return false;
            r = wider;
            continue;
        }
        r_panMove::copyRect(*fworkbm, *livebm, r);
        r_panMove::copyRect(*fworkIdbm, *fidbm, r);
        r_panMove::copyRect(*livebm, *fkeptbm, r);
        break;
    }
    if (r.isEmpty() && withCaptions && onDrawLiveCaption) {
        // Changed objects in view but drawn nowhere on it still get their caption records.
        for (size_t k = 0; k < vis.size(); ++k)
            if (isAdded(visInfo[k].index) && vis[k]->obType() != obText)
                return false;
    }
    view->fbm24 = livebm;
    view->fbm = livebm->getBitmap();
    lastBox = r;
    lastViewBox = view->box;
    used = true;
    keptLabelled = labelled;
    return true;
}

// The objects meeting the box, each with the drawing order the draw handler gives it, sorted by
// order and within an order in collection order. An object outside it is marked with a
// transitory index of -1.
std::vector<TliveMan::DrawItem> TliveMan::itemsInView(double vx1, double vy1, double vx2,
                                                      double vy2) {
    const int32_t n = liveG->count();
    const double symbolMargin = view ? r_drawMargin::world(*view) : 0;
    std::vector<DrawItem> items;
    const bool printing = printWhilePicking;
    if (printing) {
        ++wholeReads;
        reserveRoom(prints, static_cast<size_t>(n));
        prints.resize(static_cast<size_t>(n));
    }
    // The drawing order is asked for each object in view and kept in the list: the object's
    // own field goes back to 0, as it is between redraws.
    // An object in view takes its digest in drawItems, just before it is drawn: drawing reads its
    // vertices then anyway, and reading them here too would fetch every one of them twice. Nothing
    // drawn before it changes what the digest reads of it.
    printWhileDrawing = printing;
    for (int32_t i = 0; i < n; ++i) {
        Tgob* g = liveG->getItem(i);
        const bool inView = g && g->state != 128 && takenIn(*g, vx1, vy1, vx2, vy2, symbolMargin);
        if (printing) {
            // The objects ahead start loading meanwhile.
            liveG->prefetchGeometry(i, 1);
            uint64_t print = 0;
            if (g && g->state == 128) {
                const auto it = std::find_if(
                    excludedPrints.begin(), excludedPrints.end(),
                    [g](const std::pair<const Tgob*, uint64_t>& e) { return e.first == g; });
                print = it != excludedPrints.end() ? it->second : gobPrint(*g);
            } else if (g && !inView) {
                print = gobPrint(*g);
            }
            prints[static_cast<size_t>(i)] = print;
        }
        if (!g)
            continue;
        if (!inView) {
            g->transitoryIndex = 0;
            continue;
        }
        g->transitoryHjustify = 6;
        g->transitoryVjustify = 6;
        g->transitoryIndex = 0;
        if (onDrawLiveGob)
            onDrawLiveGob(g);
        items.push_back({g->transitoryIndex, i});
        g->transitoryIndex = 0;
    }
    const auto byOrder = [](const DrawItem& p, const DrawItem& q) { return p.order < q.order; };
    // Most layers draw every object at one order: nothing to sort.
    if (!std::is_sorted(items.begin(), items.end(), byOrder))
        std::stable_sort(items.begin(), items.end(), byOrder);
    return items;
}

// Draws the objects in order: for a pan, into each window's work bitmap and back; else over the
// whole view, recording each object's caption box. False when a window's drawing turned out to
// be anchored to the window rather than the map.
bool TliveMan::drawItems(const std::vector<DrawItem>& items, const BasePan* pan) {
    using r_panMove::copyRect;
    using r_panMove::fillWhite;
    const auto draw = [&](const DrawItem& it, Tgob* g) {
        pendingGob = g;
        g->index = static_cast<uint32_t>(it.index);
        pendingBox = {};
        pendingBox.gob = g;
        pendingReach = -1;
        if (view && onDrawLiveGob)
            onDrawLiveGob(view);
    };
    // The lists keep their room from one redraw to the next; the first redraw of a layer takes
    // it at once rather than growing into it.
    reserveRoom(vis, items.size());
    reserveRoom(captionBoxes, items.size());
    reserveRoom(visInfo, items.size());
    const bool printing = printWhileDrawing;
    printWhileDrawing = false;
    bool moved = true;
    if (pan) {
        if (printing)
            for (const DrawItem& it : items)
                prints[static_cast<size_t>(it.index)] = gobPrint(*liveG->getItem(it.index));
        for (const DrawItem& it : items) {
            Tgob* g = liveG->getItem(it.index);
            addVisible(it, g);
            g->index = static_cast<uint32_t>(it.index);
        }
        // Each window is drawn over the base's pixels in a bitmap of its own, with every object
        // that reaches it drawn whole, and only the window's pixels are copied back: what an
        // object draws outside the window is never kept.
        for (const TRect& r : pan->windows) {
            if (r.isEmpty() || !view)
                continue;
            copyRect(*basebm, *fworkbm, r);
            fillWhite(*fworkIdbm, r);
            view->drawWindow = r;
            view->windowAnchored = false;
            // A line or a polygon is drawn in a window when its box meets the window grown by
            // the draw margin: one whose box lies a pixel further off is passed over here,
            // without asking the drawing handler.
            const bool byBox = view->rotation == 0;
            double wx1 = 0, wy1 = 0, wx2 = 0, wy2 = 0;
            if (byBox) {
                const int32_t px = r_drawMargin::pixels(*view) + 1;
                double xs[2], ys[2];
                view->worldXY(xs[0], ys[0], r.left - px, r.bottom + px);
                view->worldXY(xs[1], ys[1], r.right + px, r.top - px);
                wx1 = std::min(xs[0], xs[1]);
                wx2 = std::max(xs[0], xs[1]);
                wy1 = std::min(ys[0], ys[1]);
                wy2 = std::max(ys[0], ys[1]);
            }
            {
                const r_panMove::ViewTarget target(*view, *fworkbm, fworkCanvas.get());
                for (size_t k = 0; k < items.size(); ++k) {
                    const VisInfo& info = visInfo[k];
                    if (byBox && (info.type == obPolygon || info.type == obLine) &&
                        !boxesMeet(info.x1, info.y1, info.x2, info.y2, wx1, wy1, wx2, wy2))
                        continue;
                    draw(items[k], liveG->getItem(items[k].index));
                    visInfo[k].reach = std::max(visInfo[k].reach, pendingReach);
                }
            }
            view->drawWindow = {};
            if (view->windowAnchored) {
                moved = false;
                break;
            }
            copyRect(*fworkbm, *livebm, r);
            copyRect(*fworkIdbm, *fidbm, r);
        }
    } else if (!drawAllAtOnce(items, printing)) {
        // Objects lie anywhere on the view, so each one's pixels are far from the last one's:
        // fetching them while the object before draws hides most of the wait for memory.
        const std::size_t n = items.size();
        preparePrefetch();
        for (std::size_t k = 0; k < n; ++k) {
            if (k + 2 < n)
                prefetchGob(items[k + 2].index);
            if (k + 1 < n)
                prefetchPixels(items[k + 1].index);
            const DrawItem& it = items[k];
            Tgob* g = liveG->getItem(it.index);
            if (printing)
                prints[static_cast<size_t>(it.index)] = gobPrint(*g);
            addVisible(it, g);
            const auto r = vis.size() - 1;
            draw(it, g);
            visInfo[r].reach = pendingReach;
            if (withCaptions)
                captionBoxes[r] = pendingBox;
        }
    }
    return moved;
}

bool TliveMan::drawAllAtOnce(const std::vector<DrawItem>& items, bool printing) {
    // The drawing handler leaves each object's caption record as it found it: the captions are
    // placed after all the objects are drawn.
    if (!onDrawLiveObjects || !view || items.empty() || !vis.empty())
        return false;
    for (const DrawItem& it : items) {
        Tgob* g = liveG->getItem(it.index);
        addVisible(it, g);
        g->index = static_cast<uint32_t>(it.index);
    }
    // Each object's digest is taken just before it is drawn, by whichever thread draws it, so
    // that its vertices are fetched once; each writes its own place.
    const auto digest = [this](std::size_t k) {
        const Tgob& g = *vis[k];
        prints[static_cast<size_t>(g.index)] = gobPrint(g);
    };
    const std::function<void(std::size_t)> alongside =
        printing ? std::function<void(std::size_t)>(digest) : nullptr;
    drawnReach.assign(items.size(), -1);
    if (onDrawLiveObjects(std::span<Tgob* const>(vis.data(), vis.size()), drawnReach, alongside)) {
        for (size_t k = 0; k < items.size(); ++k)
            visInfo[k].reach = drawnReach[k];
        return true;
    }
    // Drawn one at a time after all, each object's memory fetched while the one before draws.
    const std::size_t n = items.size();
    preparePrefetch();
    for (size_t k = 0; k < n; ++k) {
        if (k + 2 < n)
            prefetchGob(items[k + 2].index);
        if (k + 1 < n)
            prefetchPixels(items[k + 1].index);
        if (printing)
            digest(k);
        pendingGob = vis[k];
        pendingBox = {};
        pendingBox.gob = vis[k];
        pendingReach = -1;
        if (onDrawLiveGob)
            onDrawLiveGob(view);
        visInfo[k].reach = pendingReach;
    }
    return true;
}

void TliveMan::prefetchGob(int32_t index) const {
    if (const Tgob* g = liveG->slot(index))
        __builtin_prefetch(g);
}

void TliveMan::preparePrefetch() {
    prefetchMap.reset();
    prefetchRows = {};
    if (view)
        prefetchMap.emplace(*view);
    std::size_t k = 0;
    for (Tbm24* bm : {livebm, fidTarget}) {
        PrefetchRows& rows = prefetchRows[k++];
        if (!bm || bm->width() <= 0 || bm->height() <= 0)
            continue;
        uint8_t* first = bm->rowPt(0);
        if (!first)
            continue;
        rows.row0 = first;
        rows.step = bm->height() > 1 ? bm->rowPt(1) - first : 0;
        rows.width = bm->width();
        rows.height = bm->height();
    }
}

void TliveMan::prefetchPixels(int32_t index) const {
    const Tgob* g = liveG->slot(index);
    if (!g || !view)
        return;
    // The digest taken before the drawing reads every vertex; the first ring's first few cache
    // lines hold all of a small object's.
    if (!g->xy.empty() && !g->xy[0].empty()) {
        const Txyvalues& ring = g->xy[0];
        const auto* first = reinterpret_cast<const char*>(ring.data());
        const std::size_t bytes = std::min<std::size_t>(ring.size() * sizeof(xyrec), 4 * 64);
        for (std::size_t at = 0; at < bytes; at += 64)
            __builtin_prefetch(first + at);
    }
    // The style is read first of all, from a list of its own.
    if (!g->microstyle.empty())
        __builtin_prefetch(g->microstyle.data());
    const auto toPixel = [&](double x, double y, int32_t& xi, int32_t& yi) {
        if (!prefetchMap || prefetchMap->turned) {
            view->screenXY(x, y, xi, yi);
            return;
        }
        double xd = 0;
        double yd = 0;
        prefetchMap->apply(x, y, xd, yd);
        xi = plat::round32(xd);
        yi = plat::round32(yd);
    };
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    toPixel(g->x1, g->y1, ax, ay);
    toPixel(g->x2, g->y2, bx, by);
    const int32_t left = std::max(std::min(ax, bx), 0);
    const int32_t right = std::max(ax, bx);
    const int32_t top = std::max(std::min(ay, by), 0);
    const int32_t bottom = std::max(ay, by);
    // A large object has work enough to wait for its own memory.
    constexpr int32_t kRows = 32;
    constexpr int32_t kColumns = 128;
    if (right < left || bottom < top || bottom - top >= kRows || right - left >= kColumns)
        return;
    for (const PrefetchRows& rows : prefetchRows) {
        if (!rows.row0 || right >= rows.width || bottom >= rows.height)
            continue;
        for (int32_t y = top; y <= bottom; ++y) {
            const uint8_t* row = rows.row0 + rows.step * y;
            // Every cache line from the first pixel's to the last's.
            const auto first = reinterpret_cast<std::uintptr_t>(row + std::ptrdiff_t{left} * 3);
            const auto last = reinterpret_cast<std::uintptr_t>(row + std::ptrdiff_t{right} * 3 + 2);
            for (std::uintptr_t line = first & ~std::uintptr_t{63}; line <= last; line += 64)
                __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
        }
    }
}

// The captions of the visible objects, placed against each other. False when a pan drew a label:
// the whole view must then be drawn.
bool TliveMan::drawCaptions(const BasePan* pan, bool& labelled) {
    labelled = false;
    if (withCaptions && !vis.empty() && onDrawLiveCaption && view) {
        // After a pan a label would be placed against the others across the view: one drawn
        // (into the work bitmap, which is thrown away) sends the redraw to the whole view.
        std::optional<r_panMove::ViewTarget> target;
        if (pan)
            target.emplace(*view, *fworkbm, fworkCanvas.get());
        for (size_t r = 0; r < vis.size(); ++r) {
            Tgob* g = vis[r];
            captionBoxRec& rec = captionBoxes[r];
            if (g->obType() == obText) {
                recordTextAnchor(*view, *g, rec);
                continue;
            }
            pendingBox = rec;
            pendingGob = g;
            onDrawLiveCaption(view);
            rec = pendingBox;
            if (!rec.empty) {
                labelled = true;
                if (pan)
                    return false;
            }
        }
    }
    return true;
}

void TliveMan::drawBlueDotsOver(const BasePan* pan) {
    using r_panMove::copyRect;
    if (withBlueDots && view && view->canvas) {
        if (!pan) {
            drawBlueDots(*view->canvas, nullptr);
        } else {
            // Over the objects of each window, as the whole view has them.
            for (const TRect& r : pan->windows) {
                if (r.isEmpty())
                    continue;
                copyRect(*livebm, *fworkbm, r);
                drawBlueDots(*fworkCanvas, &r);
                copyRect(*fworkbm, *livebm, r);
            }
        }
    }
}

bool TliveMan::drawLive(const std::vector<Tgob*>& exclude, const BasePan* pan) {
    const int32_t n = liveG->count();
    if (!prepareTargets(pan))
        return false;
    // The box of the view's four corners, so a rotated view keeps the objects in its corners.
    double vx1 = 0;
    double vy1 = 0;
    double vx2 = 0;
    double vy2 = 0;
    if (view)
        view->bounds(vx1, vy1, vx2, vy2);

    // The excluded objects are hidden while the others draw, and get their states back on every
    // way out.
    struct Excluded {
        const std::vector<Tgob*>& gobs;
        std::vector<int32_t> saved;
        ~Excluded() {
            for (size_t i = 0; i < gobs.size(); ++i)
                if (gobs[i])
                    gobs[i]->state = saved[i];
        }
    } excluded{exclude, {}};
    excluded.saved.reserve(exclude.size());
    excludedPrints.clear();
    if (printWhilePicking)
        for (const Tgob* g : exclude)
            if (g)
                excludedPrints.emplace_back(g, gobPrint(*g));
    for (Tgob* g : exclude) {
        excluded.saved.push_back(g ? g->state : 0);
        if (g) {
            g->state = 128;
            removeFromVis(g);
        }
    }
    clearVis();

    log("Tliveman.redrawlive a1");
    // A pan's windows paint their ids apart, so that an object reaching past a window leaves the
    // ids outside it as they were.
    fidTarget = pan ? fworkIdbm.get() : fidbm.get();
    if (onDrawLiveGob)
        onDrawLiveGob(nullptr);
    fidTarget = fidbm.get();
    log("Tliveman.redrawlive ab");
    if (withGrouplabels) {
        withGrouplabels = false;
        if (withCaptions) {
            fgroupLabels->setg(liveG);
            withGrouplabels = fgroupLabels->found;
        }
    }
    // Group labels are placed against each other across the whole view.
    if (pan && withGrouplabels)
        return false;

    // One pass collects every object in view with its drawing order; the objects are then
    // bucketed by order once, each bucket keeping collection order.
    log("Tliveman.redrawlive ac");
    const std::vector<DrawItem> items = itemsInView(vx1, vy1, vx2, vy2);

    log("Tliveman.redrawlive ad");
    const bool moved = drawItems(items, pan);
    if (printWhilePicking && prints.size() == static_cast<size_t>(n)) {
        currentPrint = printOfPrints();
        printWhilePicking = false;
    }
    if (!moved)
        return false;

    log("redrawLive e");
    if (withGrouplabels && view)
        fgroupLabels->Draw(*view, 0xFFFFFF, 100);
    bool labelled = false;
    if (!drawCaptions(pan, labelled))
        return false;
    log("redrawlive e1");
    drawBlueDotsOver(pan);
    log("redrawlive e2");
    if (view)
        lastViewBox = view->box;
    log("redrawLive f");
    used = true;
    keepPicture(labelled);
    log("redrawlive g");
    return true;
}

void TliveMan::DrawToCanvas(plat::gfx::Canvas& canvas) {
    plat::gfx::DC* dc = canvas.handle();
    if (!dc)
        return;
    std::string step = "a";
    const int32_t n = liveG ? liveG->count() : 0;
    Tbm24* chosen = basebm;
    if (n > 0) {
        step = "LiveG";
        log("DrawToCanvas liveg " + std::to_string(n));
        chosen = livebm;
    } else if (fmarkers->count() > 0 || useLivebm) {
        chosen = livebm;
    }
    step = "b";
    if (chosen && chosen->width() > 0 && chosen->height() > 0) {
        chosen->Draw(*dc, 0, 0);
        return;
    }
    log("DrawToCanvas error " + step);
    if (basebm && basebm->width() > 0 && basebm->height() > 0)
        basebm->Draw(*dc, 0, 0);
}

void TliveMan::DrawAllToCanvas(plat::gfx::Canvas& canvas) {
    plat::gfx::DC* dc = canvas.handle();
    Tbm24* chosen = liveG && liveG->count() > 0 ? livebm : basebm;
    if (dc && chosen && chosen->width() > 0 && chosen->height() > 0)
        chosen->Draw(*dc, 0, 0);
}

int32_t TliveMan::getId(int32_t x, int32_t y) const {
    if (!ptid || x < 0 || y < 0 || x >= idWidth || y >= idHeight)
        return noId;
    const uint8_t* p = ptid + static_cast<std::ptrdiff_t>(idHeight - 1 - y) * rowL + 3 * x;
    return p[2] + 256 * p[1] + 65536 * p[0];
}

void TliveMan::updateCaptionBox(captionBoxRec& rec) {
    const TRect& b = rec.box;
    const std::array<TPoint, 4> corners{TPoint{b.left, b.top}, TPoint{b.right, b.top},
                                        TPoint{b.right, b.bottom}, TPoint{b.left, b.bottom}};
    const double rotation = rec.gob ? rec.gob->labelRotation.get() : 0.0;
    if (rotation == 0) {
        for (size_t i = 0; i < 4; ++i)
            rec.pt[i] = corners[i];
        rec.pt[4] = corners[0];
        rec.bounds = b;
        return;
    }
    const double rad = rotation * M_PI / 180.0;
    TRect out{};
    for (size_t i = 0; i < 4; ++i) {
        const double dx = corners[i].x - rec.inx;
        const double dy = corners[i].y - rec.iny;
        const double d = std::hypot(dx, dy);
        const double th = std::atan2(dy, dx) - rad;
        const TPoint p{static_cast<int32_t>(std::lround(rec.inx + d * std::cos(th))),
                       static_cast<int32_t>(std::lround(rec.iny + d * std::sin(th)))};
        rec.pt[i] = p;
        if (i == 0) {
            out = {p.x, p.y, p.x, p.y};
        } else {
            out.left = std::min(out.left, p.x);
            out.top = std::min(out.top, p.y);
            out.right = std::max(out.right, p.x);
            out.bottom = std::max(out.bottom, p.y);
        }
    }
    rec.pt[4] = rec.pt[0];
    rec.bounds = out;
}

TPoint TliveMan::labelPoint(Tgob& gob) {
    if (gob.obType() == obText) {
        TPoint p{};
        if (!gob.xy.empty() && !gob.xy[0].empty())
            view->screenXY(gob.xy[0][0].x, gob.xy[0][0].y, p.x, p.y);
        return p;
    }
    if (liveG)
        liveG->getseed(gob);
    TPoint p{};
    view->screenXY(gob.seedx + gob.labelx, gob.seedy + gob.labely, p.x, p.y);
    return p;
}

void TliveMan::drawBlueDots(plat::gfx::Canvas& c, const TRect* within) {
    const int32_t r = scaled(3);
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.pen().setColor(0xFF0000);
    c.pen().setWidth(1);
    c.brush().setColor(0xFFFF00);
    // Every label dot has the one size and colours: its pixels are copied from a stamp.
    const bool stamped = c.handle() && dotStamp.prepare(*c.handle(), r);
    auto dot = [&](TPoint p, bool tip) {
        // The pen reaches a pixel past the dot's box.
        if (within && (p.x + r + 2 < within->left || p.x - r - 2 >= within->right ||
                       p.y + r + 2 < within->top || p.y - r - 2 >= within->bottom))
            return;
        if (stamped && !tip && dotStamp.paint(p.x, p.y))
            return;
        c.ellipse(p.x - r, p.y - r, p.x + r, p.y + r);
    };
    const double mp = view->mp() > 0 ? view->mp() : 1;
    // With a rectangle, the objects whose dots cannot reach it are passed over without working
    // out their label points: a dot without a tip sits on the caption box, or at the seed point
    // (inside the object's box) when the label is not moved off it.
    double wx1 = 0, wy1 = 0, wx2 = 0, wy2 = 0;
    TRect reach{};
    if (within) {
        reach = {within->left - r - 2, within->top - r - 2, within->right + r + 2,
                 within->bottom + r + 2};
        double xs[4], ys[4];
        view->worldXY(xs[0], ys[0], reach.left, reach.top);
        view->worldXY(xs[1], ys[1], reach.right, reach.top);
        view->worldXY(xs[2], ys[2], reach.left, reach.bottom);
        view->worldXY(xs[3], ys[3], reach.right, reach.bottom);
        wx1 = *std::min_element(xs, xs + 4) - mp;
        wx2 = *std::max_element(xs, xs + 4) + mp;
        wy1 = *std::min_element(ys, ys + 4) - mp;
        wy2 = *std::max_element(ys, ys + 4) + mp;
    }
    for (size_t i = 0; i < vis.size(); ++i) {
        Tgob* gob = vis[i];
        if (within && (gob->tipType == 0 || (gob->tipx == 0 && gob->tipy == 0))) {
            const TRect& b = captionBoxes[i].box;
            if (withCaptions && gob->obType() != obText && !b.isEmpty()) {
                if (b.right < reach.left || b.left > reach.right || b.bottom < reach.top ||
                    b.top > reach.bottom)
                    continue;
            } else if (gob->labelx == 0 && gob->labely == 0 &&
                       !boxesMeet(gob->x1, gob->y1, gob->x2, gob->y2, wx1, wy1, wx2, wy2)) {
                continue;
            }
        }
        if (!withCaptions) {
            dot(labelPoint(*gob), false);
            continue;
        }
        const captionBoxRec& rec = captionBoxes[i];
        const TRect& b = rec.box;
        const bool anchored = gob->obType() != obText && !b.isEmpty();
        if (!anchored) {
            dot(labelPoint(*gob), false);
        } else {
            TPoint p{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
            if (rec.gob) {
                if (rec.gob->transitoryHjustify == 0)
                    p.x = b.left;
                else if (rec.gob->transitoryHjustify == 2)
                    p.x = b.right;
                if (rec.gob->transitoryVjustify == 0)
                    p.y = b.top;
                else if (rec.gob->transitoryVjustify == 8)
                    p.y = b.bottom;
            }
            dot(p, false);
        }
        if (gob->tipType != 0 && gob->obType() != obPoint && (gob->tipx != 0 || gob->tipy != 0) &&
            rec.linelabelmode < 10) {
            // A record without a caption box has no anchor of its own: the tip is measured
            // from the label point.
            const TPoint from = anchored ? TPoint{rec.inx, rec.iny} : labelPoint(*gob);
            c.brush().setColor(0x00FFFF);
            dot({from.x + static_cast<int32_t>(std::lround(gob->tipx / mp)),
                 from.y - static_cast<int32_t>(std::lround(gob->tipy / mp))},
                true);
            c.brush().setColor(0xFFFF00);
        }
    }
}

void TliveMan::HighlightObject(Tview& v, Tgob& gob, TColor colour, bool withFill) {
    fbufLine->highlightObject(v, gob.xy, gob.obType(), scaled(18), scaled(8), colour, 60, withFill);
}

void TliveMan::HighlightObjects(Tview& v, TgobArray& g, TColor colour) {
    obTypes.clear();
    a.clear();
    polys.clear();
    std::vector<TpolyXyValues> xys;
    TiList types;
    for (int32_t i = 0; i < g.count(); ++i) {
        Tgob* gob = g.getItem(i);
        const int32_t type = !gob || gob->state == 128 ? 0 : gob->obType();
        obTypes.push_back(type);
        a.emplace_back();
        polys.emplace_back();
        if (type == 0)
            continue;
        v.screenXY(gob->xy, a.back(), polys.back());
        xys.push_back(gob->xy);
        types.push_back(type);
    }
    fbufLine->highlightObjects(v, xys, types, scaled(16), scaled(6), colour, 60);
}

void TliveMan::HighlightStart(plat::gfx::Canvas& canvas, Tview& v, Tgob& gob) {
    if (gob.obType() != obLine || gob.xy.empty() || gob.xy[0].empty())
        return;
    int32_t x = 0;
    int32_t y = 0;
    v.screenXY(gob.xy[0][0].x, gob.xy[0][0].y, x, y);
    const int32_t oldWidth = canvas.pen().width();
    const int32_t oldColour = canvas.pen().color();
    const plat::gfx::TBrushStyle oldStyle = canvas.brush().style();
    canvas.pen().setWidth(2);
    canvas.pen().setColor(static_cast<int32_t>(r_colour::FadeColour(0xFFFF00, 0xFF0000, 25)));
    canvas.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    canvas.ellipse(x - 6, y - 6, x + 7, y + 7);
    canvas.pen().setWidth(oldWidth);
    canvas.pen().setColor(oldColour);
    canvas.brush().setStyle(oldStyle);
}

void TliveMan::HighlightBox(Tview& v, TgobArray& g) {
    g.updateBounds();
    selG = &g;
    int32_t l = 0;
    int32_t t = 0;
    int32_t r = 0;
    int32_t b = 0;
    v.screenXY(g.x1, g.y2, l, t);
    v.screenXY(g.x2, g.y1, r, b);
    selBox = {l, t, r, b};
    selXc = (g.x1 + g.x2) / 2;
    selYc = (g.y1 + g.y2) / 2;
    const TRect box{l - 4, t - 4, r + 4, b + 4};
    const int32_t side = scaled(8);
    rotateBox = {box.left - side, box.top - side, box.left, box.top};
    dragBox = {box.right, box.bottom, box.right + side, box.bottom + side};
    const double cx = (box.left + box.right) / 2.0;
    const double cy = (box.top + box.bottom) / 2.0;
    const double rx = (rotateBox.left + rotateBox.right) / 2.0;
    const double ry = (rotateBox.top + rotateBox.bottom) / 2.0;
    startAngle = bearing(rx - cx, cy - ry);
    selXci = (box.left + box.right) / 2;
    selYci = (box.top + box.bottom) / 2;
    if (!v.canvas)
        return;
    plat::gfx::Canvas& c = *v.canvas;
    c.pen().setColor(0x0000FF);
    c.pen().setWidth(1);
    c.pen().setStyle(plat::gfx::TPenStyle::psDot);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.rectangle(box);
    cross(c, selXci, selYci);
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.pen().setColor(0x000000);
    c.brush().setColor(0xFFFF00);
    const int32_t mx = (dragBox.left + dragBox.right) / 2;
    const int32_t my = (dragBox.top + dragBox.bottom) / 2;
    const Tpoints diamond{
        {mx, dragBox.top}, {dragBox.right, my}, {mx, dragBox.bottom}, {dragBox.left, my}};
    c.polygon(diamond);
    c.ellipse(rotateBox);
}

void TliveMan::showDragged(plat::gfx::Canvas& canvas, int32_t dx, int32_t dy) {
    // Drawn from moved copies, so the cache never needs moving back.
    Tpoints moved;
    for (size_t i = 0; i < obTypes.size(); ++i) {
        if (obTypes[i] <= 0)
            continue;
        moved = a[i];
        for (TPoint& p : moved) {
            p.x += dx;
            p.y += dy;
        }
        drawShape(canvas, obTypes[i], moved, polys[i]);
    }
}

double TliveMan::rotationAngle(double x, double y) const {
    return bearing(x - selXc, y - selYc) - startAngle;
}

void TliveMan::rotatePoint(double angle, double& x, double& y) const {
    const double dx = x - selXc;
    const double dy = y - selYc;
    const double d = std::hypot(dx, dy);
    const double b = bearing(dx, dy) + angle;
    x = selXc + d * std::sin(b);
    y = selYc + d * std::cos(b);
}

int32_t TliveMan::typeFor(int32_t i, Tgob& gob) const {
    if (selG && static_cast<size_t>(selG->count()) == obTypes.size())
        return obTypes[static_cast<size_t>(i)];
    return gob.state == 128 ? 0 : gob.obType();
}

void TliveMan::showRotated(Tview& v, double x, double y) {
    if (!selG || !v.canvas)
        return;
    plat::gfx::Canvas& c = *v.canvas;
    const double angle = rotationAngle(x, y);
    const std::array<std::array<double, 2>, 5> ring{{{selG->x1, selG->y1},
                                                     {selG->x2, selG->y1},
                                                     {selG->x2, selG->y2},
                                                     {selG->x1, selG->y2},
                                                     {selG->x1, selG->y1}}};
    Tpoints pts;
    for (const auto& corner : ring) {
        double px = corner[0];
        double py = corner[1];
        rotatePoint(angle, px, py);
        TPoint p{};
        v.screenXY(px, py, p.x, p.y);
        pts.push_back(p);
    }
    c.polyline(pts);
    TpolyXyValues turned;
    TiList rings;
    for (int32_t i = 0; i < selG->count(); ++i) {
        Tgob* gob = selG->getItem(i);
        if (!gob || gob->state == 128)
            continue;
        const int32_t type = typeFor(i, *gob);
        if (type <= 0)
            continue;
        turned = gob->xy;
        for (Txyvalues& part : turned)
            for (xyrec& q : part)
                rotatePoint(angle, q.x, q.y);
        pts.clear();
        rings.clear();
        v.screenXY(turned, pts, rings);
        drawShape(c, type, pts, rings);
    }
    cross(c, selXci, selYci);
}

void TliveMan::applyRotation(Tview& /*v*/, double x, double y) {
    if (!selG)
        return;
    const double angle = rotationAngle(x, y);
    for (int32_t i = 0; i < selG->count(); ++i) {
        Tgob* gob = selG->getItem(i);
        if (!gob || gob->state == 128)
            continue;
        for (Txyvalues& part : gob->xy)
            for (xyrec& q : part)
                rotatePoint(angle, q.x, q.y);
        gob->updateBounds();
    }
    selG->updateBounds();
}

} // namespace qv
