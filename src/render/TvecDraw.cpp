#include "render/TvecDraw.h"

#include "bitmap/Tbm24.h"
#include "bitmap/TosDraw.h"
#include "formats/TreadShp2.h"
#include "foundation/TfontMan.h"
#include "foundation/ThitList.h"
#include "foundation/Thitrec.h"
#include "foundation/Tos.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "foundation/r_drawMargin.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "objects/r_wait2.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/DC.h"
#include "styles/TgroupLabels.h"
#include "styles/TmicroStyle.h"
#include "styles/TmicroSymbols.h"
#include "styles/TpolyClip.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

namespace qv {

namespace {

constexpr int32_t priorityCode = 20013;
constexpr int32_t captionHiddenCode = 1220;
constexpr int32_t captionPanelTypeCode = 1301;
constexpr int32_t captionHeightCode = 1210;
// Drawing files above this size are read only where the view is, and freed again behind it.
constexpr uint64_t largeFileBytes = 10'000'000;

bool drawnType(int32_t t) {
    return t == obPoint || t == obLine || t == obPolygon || t == obText;
}

// The first value of a code in a style list.
bool pairValue(const Tpoints* pairs, int32_t code, int32_t& value) {
    if (!pairs)
        return false;
    for (const TPoint& p : *pairs)
        if (p.x == code) {
            value = p.y;
            return true;
        }
    return false;
}

int32_t priorityOf(const Tpoints* pairs) {
    int32_t v = 0;
    return pairValue(pairs, priorityCode, v) ? v : 0;
}

// The place of an object type among the passes of a priority: polygons, lines, texts, points;
// anything else after them, drawn by no pass.
int32_t passRank(int32_t type) {
    switch (type) {
    case obPolygon:
        return 0;
    case obLine:
        return 1;
    case obText:
        return 2;
    case obPoint:
        return 3;
    default:
        return 4;
    }
}

bool boxMeets(const Tgob& gob, double x1, double y1, double x2, double y2) {
    return !(gob.x2 < x1 || gob.x1 > x2 || gob.y2 < y1 || gob.y1 > y2);
}

bool inGroups(const Tgob& gob, const TgroupSet* groups) {
    return !groups || groups->none() || groups->test(gob.groupId);
}

// Sets the process abort flag back to "Esc held now" for the draw.
void clearAbort() {
    if (os)
        os->setabort(false);
}

bool aborted() {
    return os && os->getabort();
}

void showPartial(Tview& view) {
    if (os)
        TosDraw::partialDraw(view);
}

// The view's visible box as left, bottom, right, top, and the same grown by the draw margin, in
// which points and texts are drawn (r_drawMargin).
struct ViewBox {
    double x1, y1, x2, y2;
    double sx1, sy1, sx2, sy2;
    explicit ViewBox(const Tview& v)
        : x1(v.leftx()), y1(v.bottomy()), x2(v.rightx()), y2(v.topy()) {
        if (x1 > x2)
            std::swap(x1, x2);
        if (y1 > y2)
            std::swap(y1, y2);
        const double m = r_drawMargin::world(v);
        sx1 = x1 - m;
        sy1 = y1 - m;
        sx2 = x2 + m;
        sy2 = y2 + m;
    }
    [[nodiscard]] bool meets(const Tgob& gob) const { return boxMeets(gob, x1, y1, x2, y2); }
    // Whether the object is drawn at all: in the view, or a point or text within the margin.
    [[nodiscard]] bool takes(int32_t type, const Tgob& gob) const {
        return r_drawMargin::anchored(type) ? boxMeets(gob, sx1, sy1, sx2, sy2) : meets(gob);
    }
};

// The part of the view that lines and polygons must be drawn for: the view's box cut to its draw
// window grown by the margin that covers how far a line's width, casing or round end reaches past
// the line. Points and texts reach past their anchor by a symbol's or a text's size: those whose
// anchor lies within the margin of both the view and the window are drawn. Two boxes an object's
// box meets meet it in their common part, so one test on the cut box does for both.
struct WindowBox : ViewBox {
    explicit WindowBox(const Tview& v) : ViewBox(v) {
        const TRect& w = v.drawWindow;
        if (w.isEmpty() || v.rotation != 0)
            return;
        const double px = r_drawMargin::pixels(v);
        double wx1 = 0, wy1 = 0, wx2 = 0, wy2 = 0;
        v.worldXY(wx1, wy1, w.left - px, w.bottom + px);
        v.worldXY(wx2, wy2, w.right + px, w.top - px);
        const double lx = std::min(wx1, wx2), hx = std::max(wx1, wx2);
        const double ly = std::min(wy1, wy2), hy = std::max(wy1, wy2);
        x1 = std::max(x1, lx);
        x2 = std::min(x2, hx);
        y1 = std::max(y1, ly);
        y2 = std::min(y2, hy);
        sx1 = std::max(sx1, lx);
        sx2 = std::min(sx2, hx);
        sy1 = std::max(sy1, ly);
        sy2 = std::min(sy2, hy);
    }
    // Whether an object of this type is drawn: lines and polygons by the window, points and texts
    // by the window and the view grown by the margin, every other type by the view.
    [[nodiscard]] bool keeps(int32_t type, const Tgob& gob, const ViewBox& view) const {
        if (type == obPolygon || type == obLine)
            return meets(gob);
        return r_drawMargin::anchored(type) ? boxMeets(gob, sx1, sy1, sx2, sy2) : view.meets(gob);
    }
};

// The procedure name of a draw, popped again when it ends however it ends.
class ProcScope {
public:
    explicit ProcScope(const char* name) {
        if (os)
            os->setproc(name);
    }
    ~ProcScope() {
        if (os)
            os->setproc("");
    }
    ProcScope(const ProcScope&) = delete;
    ProcScope& operator=(const ProcScope&) = delete;
};

// Font smoothing off while painting ids: an antialiased edge would blend two indexes into a
// third.
class NoSmoothing {
public:
    NoSmoothing() : saved(fontman ? fontman->antiAlias : true) {
        if (fontman)
            fontman->antiAlias = false;
    }
    ~NoSmoothing() {
        if (fontman)
            fontman->antiAlias = saved;
    }
    NoSmoothing(const NoSmoothing&) = delete;
    NoSmoothing& operator=(const NoSmoothing&) = delete;

private:
    bool saved;
};

} // namespace

TvecDraw::TvecDraw() = default;
TvecDraw::~TvecDraw() = default;

TColor TvecDraw::idColour(int64_t index) {
    if (index < 0 || index >= 0xFFFFFF)
        return 0xFFFFFF;
    // TColor keeps red in the low byte, so the index is the colour value itself.
    return static_cast<TColor>(index);
}

bool TvecDraw::styleDraw(Tview& view, Tgob& gob, const Tpoints* pairs, int32_t state) {
    // One object that cannot be drawn must not end the layer.
    try {
        ms->Draw(view, gob, state, pairs);
        return true;
    } catch (const std::exception& e) {
        r_base::log(std::string("TvecDraw: ") + e.what());
        return false;
    }
}

void TvecDraw::styleDrawRoadBase(Tview& view, Tgob& gob, const Tpoints* pairs) {
    (void)ms->DrawRoadBase(view, gob, pairs);
}

bool TvecDraw::skipLive(const Tgob& gob) const {
    return isLiveLayer && (gob.state == 1 || gob.state == 128);
}

void TvecDraw::askStyle(Tgob& gob, Entry& e) {
    if (!onWantStyle.assigned())
        return;
    pendingGob = &gob;
    pendingStyles = nullptr;
    onWantStyle(this);
    if (!pendingStyles)
        return;
    const Tpoints& answer = *pendingStyles;
    e.priority = priorityOf(&answer);
    const auto at = poolAt.find(&answer);
    if (at != poolAt.end() && stylePool[static_cast<std::size_t>(at->second)] == answer) {
        e.styles = at->second;
        return;
    }
    e.styles = static_cast<int32_t>(stylePool.size());
    stylePool.push_back(answer);
    poolAt[&answer] = e.styles;
}

const Tpoints* TvecDraw::pairsOf(const Entry& e) const {
    return e.styles < 0 ? nullptr : &stylePool[static_cast<std::size_t>(e.styles)];
}

void TvecDraw::clearEntries() {
    entries.clear();
    stylePool.clear();
    poolAt.clear();
    hasPolygons = hasLines = hasTexts = hasPoints = false;
}

void TvecDraw::preparePriorities(const std::vector<int32_t>& seen) {
    priorities.assign(1, 0);
    for (int32_t p : seen)
        if (p > 0)
            priorities.push_back(p);
    std::sort(priorities.begin() + 1, priorities.end());
    priorities.erase(std::unique(priorities.begin(), priorities.end()), priorities.end());
    if (ms && ms->fsymbols) {
        ms->fsymbols->maxScaling = 1.0;
        ms->fsymbols->maxheight = 0;
    }
}

void TvecDraw::orderPasses() {
    passOrder.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        passOrder[i] = static_cast<int32_t>(i);
    std::stable_sort(passOrder.begin(), passOrder.end(), [this](int32_t a, int32_t b) {
        const Entry& x = entries[static_cast<std::size_t>(a)];
        const Entry& y = entries[static_cast<std::size_t>(b)];
        if (x.priority != y.priority)
            return x.priority < y.priority;
        return passRank(x.type) < passRank(y.type);
    });
}

TvecDraw::Run TvecDraw::passRun(int32_t priority, int32_t type) const {
    const int32_t rank = passRank(type);
    const auto before = [this](int32_t at, std::pair<int32_t, int32_t> wanted) {
        const Entry& e = entries[static_cast<std::size_t>(at)];
        return std::make_pair(e.priority, passRank(e.type)) < wanted;
    };
    const auto after = [this](std::pair<int32_t, int32_t> wanted, int32_t at) {
        const Entry& e = entries[static_cast<std::size_t>(at)];
        return wanted < std::make_pair(e.priority, passRank(e.type));
    };
    const auto wanted = std::make_pair(priority, rank);
    const auto lo = std::lower_bound(passOrder.begin(), passOrder.end(), wanted, before);
    const auto hi = std::upper_bound(lo, passOrder.end(), wanted, after);
    return {passOrder.data() + (lo - passOrder.begin()),
            passOrder.data() + (hi - passOrder.begin())};
}

void TvecDraw::Draw(Tview& view, TgobArray& objects) {
    Draw(view, objects, TgroupSet{});
}

void TvecDraw::drawEntry(Tview& view, Tgob& gob, const Entry& e) {
    r_wait2::TlongStep::tick();
    if (onlyShowLabels)
        return;
    if (!ms) {
        r_base::log("MS not assigned");
        return;
    }
    pendingGob = &gob;
    if (ms->pc)
        ms->pc->forgetRing();
    if (!styleDraw(view, gob, pairsOf(e), gob.state))
        r_base::log("ms.draw failed " + std::to_string(e.index));
    if (idbm) {
        idIndex = e.index;
        paintId(view, gob, pairsOf(e));
    }
    doAllLines(gob);
}

void TvecDraw::Draw(Tview& view, TgobArray& objects, const TgroupSet& groups) {
    ProcScope proc("Draw");
    clearAbort();
    clearEntries();
    const ViewBox vb(view);
    const WindowBox wb(view);
    std::vector<int32_t> seen;
    const int32_t n = objects.getcount();
    for (int32_t i = 0; i < n; ++i) {
        Tgob* gob = objects.getItem(i);
        if (!gob || !drawnType(gob->obType()))
            continue;
        if (!wb.keeps(gob->obType(), *gob, vb)) {
            if (vb.meets(*gob) && !skipLive(*gob) && inGroups(*gob, &groups))
                keepLines(*gob);
            continue;
        }
        Entry e;
        e.index = i;
        e.type = gob->obType();
        askStyle(*gob, e);
        seen.push_back(e.priority);
        hasPolygons |= e.type == obPolygon;
        hasLines |= e.type == obLine;
        hasTexts |= e.type == obText;
        hasPoints |= e.type == obPoint;
        entries.push_back(std::move(e));
    }
    pendingGob = nullptr;
    preparePriorities(seen);
    orderPasses();

    // Every selected object met so far, in collection order; each is drawn after the point pass
    // of its group and of every later one.
    std::vector<const Entry*> held;
    auto pass = [&](int32_t type, int32_t p) {
        for (const int32_t at : passRun(p, type)) {
            const Entry& e = entries[static_cast<std::size_t>(at)];
            Tgob* gob = objects.getItem(e.index);
            if (!gob || skipLive(*gob) || !inGroups(*gob, &groups))
                continue;
            if (gob->state == 4) {
                held.push_back(&e);
                continue;
            }
            if (aborted())
                return;
            drawEntry(view, *gob, e);
            showPartial(view);
        }
    };
    for (int32_t p : priorities) {
        if (aborted())
            break;
        if (hasPolygons)
            pass(obPolygon, p);
        if (hasLines) {
            // Casings go under every line of the priority; this pass is not filtered by group.
            if (!aborted() && ms)
                for (const int32_t at : passRun(p, obLine)) {
                    const Entry& e = entries[static_cast<std::size_t>(at)];
                    Tgob* gob = objects.getItem(e.index);
                    if (!gob || (isLiveLayer && gob->state == 1))
                        continue;
                    pendingGob = gob;
                    styleDrawRoadBase(view, *gob, pairsOf(e));
                }
            pass(obLine, p);
        }
        if (hasTexts)
            pass(obText, p);
        if (hasPoints)
            pass(obPoint, p);
        std::sort(held.begin(), held.end(),
                  [](const Entry* a, const Entry* b) { return a->index < b->index; });
        for (const Entry* e : held) {
            if (aborted())
                break;
            if (Tgob* gob = objects.getItem(e->index)) {
                idIndex = e->index;
                doDraw(view, *gob);
            }
        }
    }
    pendingGob = nullptr;
    if (wantLabels && !aborted())
        labelEntries(view, objects, &groups, false);
}

void TvecDraw::labelEntries(Tview& view, TgobArray& objects, const TgroupSet* groups,
                            bool loadedOnly) {
    if (groupLabels) {
        // Group labels are placed against each other across the whole view.
        view.windowAnchored = true;
        groupLabels->Draw(view, 0xFFFFFF, 70);
        return;
    }
    pendingScale = view.scale();
    pendingGob = nullptr;
    if (onWantCaption.assigned())
        onWantCaption(this);
    if (pendingScale <= 0)
        return;
    // Each pass walks the entries of its own type, in list order, whatever their priority; a
    // type with nothing in view costs nothing.
    std::vector<int32_t> byType(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        byType[i] = static_cast<int32_t>(i);
    std::stable_sort(byType.begin(), byType.end(), [this](int32_t a, int32_t b) {
        return passRank(entries[static_cast<std::size_t>(a)].type) <
               passRank(entries[static_cast<std::size_t>(b)].type);
    });
    auto pass = [&](int32_t type) {
        const auto first = std::find_if(byType.begin(), byType.end(), [&](int32_t at) {
            return entries[static_cast<std::size_t>(at)].type == type;
        });
        for (auto it = first; it != byType.end(); ++it) {
            const Entry& e = entries[static_cast<std::size_t>(*it)];
            if (e.type != type)
                break;
            Tgob* gob = loadedOnly ? objects.slot(e.index) : objects.getItem(e.index);
            if (!gob || skipLive(*gob) || !inGroups(*gob, groups))
                continue;
            if (aborted())
                return;
            // A label drawn was placed against the others and the view's edges.
            if (!doLabel(view, *gob).isEmpty())
                view.windowAnchored = true;
        }
    };
    r_base::log("doObs A");
    if (hasPolygons)
        pass(obPolygon);
    r_base::log("doObs B");
    if (hasLines)
        pass(obLine);
    if (hasPoints)
        pass(obPoint);
    pendingGob = nullptr;
}

bool TvecDraw::mayFree(TgobArray& objects, int32_t index, Tgob& gob) {
    // A changed collection still has to be written back, and a selected or edited object is in
    // use.
    if (objects.changed() || gob.state != 0)
        return false;
    ThitList& hits = objects.hits();
    for (int32_t k = 0; k < hits.count(); ++k)
        if (hits.item(k).index == index)
            return false;
    return !(onIsHeld.assigned() && onIsHeld(gob));
}

void TvecDraw::Draw(Tview& view, TreadDra2& reader) {
    ProcScope proc("Draw");
    clearAbort();
    clearEntries();
    if (!reader.g)
        return;
    TgobArray& objects = *reader.g;
    const ViewBox vb(view);
    const WindowBox wb(view);
    std::error_code ec;
    const bool large =
        reader.flargefile || (!reader.fname.empty() &&
                              std::filesystem::file_size(reader.fname, ec) > largeFileBytes && !ec);
    std::vector<int32_t> seen;
    const int32_t n = reader.getcnt();
    for (int32_t i = 0; i < n; ++i) {
        if (aborted())
            break;
        // Points and texts just outside the view may reach into it.
        if (!reader.inView(i, vb.x1, vb.y1, vb.x2, vb.y2) &&
            !(reader.inView(i, vb.sx1, vb.sy1, vb.sx2, vb.sy2) &&
              r_drawMargin::anchored(reader.getType(i)))) {
            if (large)
                if (Tgob* gob = objects.slot(i); gob && mayFree(objects, i, *gob)) {
                    objects.putSlot(i, nullptr);
                    std::unique_ptr<Tgob> freed(gob);
                }
            continue;
        }
        Entry e;
        e.index = i;
        e.type = reader.getType(i);
        // Outside the draw window but in the view: left out of this draw, kept loaded.
        if ((e.type == obPolygon || e.type == obLine) &&
            !reader.inView(i, wb.x1, wb.y1, wb.x2, wb.y2)) {
            if (Tgob* gob = reader.getOb(i); gob && !skipLive(*gob))
                keepLines(*gob);
            continue;
        }
        if (r_drawMargin::anchored(e.type) && !reader.inView(i, wb.sx1, wb.sy1, wb.sx2, wb.sy2))
            continue;
        if (onWantStyle.assigned())
            if (Tgob* gob = reader.getOb(i))
                askStyle(*gob, e);
        pendingGob = nullptr;
        seen.push_back(e.priority);
        hasPolygons |= e.type == obPolygon;
        hasLines |= e.type == obLine;
        hasTexts |= e.type == obText;
        hasPoints |= e.type == obPoint;
        entries.push_back(std::move(e));
    }
    if (aborted())
        return;
    preparePriorities(seen);
    orderPasses();

    auto pass = [&](int32_t type, int32_t p) {
        for (const int32_t at : passRun(p, type)) {
            const Entry& e = entries[static_cast<std::size_t>(at)];
            // Only what is read by now: a pass never reads the file.
            Tgob* gob = objects.slot(e.index);
            if (!gob || skipLive(*gob))
                continue;
            if (aborted())
                return;
            drawEntry(view, *gob, e);
            showPartial(view);
        }
    };
    // The casing pass reads every visible object it comes to; once it has, later ones have
    // nothing left to read.
    bool allRead = false;
    for (int32_t p : priorities) {
        if (aborted())
            break;
        if (hasPolygons)
            pass(obPolygon, p);
        if (hasLines) {
            if (!allRead) {
                for (const Entry& e : entries) {
                    if (aborted())
                        break;
                    (void)reader.getOb(e.index);
                }
                allRead = !aborted();
            }
            for (const int32_t at : passRun(p, obLine)) {
                if (aborted() || !ms)
                    break;
                const Entry& e = entries[static_cast<std::size_t>(at)];
                Tgob* gob = objects.slot(e.index);
                if (!gob || (isLiveLayer && gob->state == 1))
                    continue;
                pendingGob = gob;
                styleDrawRoadBase(view, *gob, pairsOf(e));
            }
            pass(obLine, p);
        }
        if (hasTexts)
            pass(obText, p);
        if (hasPoints)
            pass(obPoint, p);
    }
    pendingGob = nullptr;
    if (wantLabels && !aborted())
        labelEntries(view, objects, nullptr, true);
}

void TvecDraw::Draw(Tview& view, TreadShp2& reader, int32_t pass) {
    if ((pass != 0 && pass != 2) || !reader.fg)
        return;
    clearAbort();
    const ViewBox vb(view);
    TgobArray& objects = *reader.fg;
    for (int32_t i = 0; i < objects.getcount(); ++i) {
        if (aborted())
            break;
        if (!reader.inView(i, vb.sx1, vb.sy1, vb.sx2, vb.sy2))
            continue;
        Tgob* gob = objects.getItem(i);
        if (!gob || !vb.takes(gob->obType(), *gob))
            continue;
        if (pass == 0) {
            idIndex = i;
            doDraw(view, *gob);
            showPartial(view);
        } else if (gob->obType() != obText && !doLabel(view, *gob).isEmpty()) {
            view.windowAnchored = true;
        }
    }
}

bool TvecDraw::reachesWindow(const Tview& view, const Tgob& gob) {
    const ViewBox vb(view);
    return WindowBox(view).keeps(gob.obType(), gob, vb);
}

int32_t TvecDraw::drawnReach(const Tview& view, const Tgob& gob) const {
    return ms ? ms->reachPixels(view, gob.fobtype) : -1;
}

int32_t TvecDraw::reachOf(const Tview& view, Tgob& gob) {
    if (!ms)
        return -1;
    pendingGob = &gob;
    pendingStyles = nullptr;
    if (onWantStyle.assigned())
        onWantStyle(this);
    if (!pendingStyles)
        return ms->reachOf(view, gob, nullptr);
    const Tpoints pairs(pendingStyles->begin(), pendingStyles->end());
    return ms->reachOf(view, gob, &pairs);
}

void TvecDraw::doDraw(Tview& view, Tgob& gob) {
    if (showsWait)
        r_wait2::TlongStep::tick();
    if (onlyShowLabels || (gob.state == 1 && isLiveLayer))
        return;
    if (!ms) {
        r_base::log("MS not assigned");
        return;
    }
    pendingGob = &gob;
    pendingStyles = nullptr;
    if (onWantStyle.assigned())
        onWantStyle(this);
    // The id fill below takes the pixels of this object's ring alone, never those of an object
    // drawn before it.
    if (ms->pc)
        ms->pc->forgetRing();
    // A copy: drawing may ask the owner again.
    const bool has = pendingStyles != nullptr;
    Tpoints own;
    Tpoints& pairs = drawDepth == 0 ? drawPairs : own;
    if (has)
        pairs.assign(pendingStyles->begin(), pendingStyles->end());
    else
        pairs.clear();
    struct Depth {
        int32_t& n;
        explicit Depth(int32_t& d) : n(d) { ++n; }
        ~Depth() { --n; }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
    } depth(drawDepth);
    if (!styleDraw(view, gob, has ? &pairs : nullptr, gob.state))
        r_base::log("ms.draw failed " + std::to_string(idIndex));
    if (idbm)
        paintId(view, gob, has ? &pairs : nullptr);
    doAllLines(gob);
}

void TvecDraw::paintId(Tview& view, Tgob& gob, const Tpoints* pairs) {
    plat::gfx::DC* dc = idbm->getBMdc();
    if (!dc)
        return;
    const TColor colour = idColour(idIndex);
    if (!idCanvas || idCanvas->handle() != dc)
        idCanvas = std::make_unique<plat::gfx::Canvas>(dc);
    plat::gfx::Canvas& canvas = *idCanvas;
    const int32_t t = gob.obType();
    // A polygon is one solid fill without an outline: where the device context can fill it
    // within the view's box straight away, its state is not saved, selected and restored for
    // every one of many small shapes. The canvas's pen mode is the fill's mix.
    if (t == obPolygon && canvas.pen().mode() == plat::gfx::TPenMode::pmCopy) {
        if (gob.xy.empty())
            return;
        // A lone ring the style has just drawn wholly inside the view comes with its pixels:
        // they are taken as the view's screenXY would give them, each one dropped that falls on
        // the pixel of the one before.
        const std::span<const TPoint> drawn = gob.xy.size() == 1 && ms && ms->pc
                                                  ? ms->pc->ringPixels(view, gob.xy[0])
                                                  : std::span<const TPoint>();
        if (!drawn.empty()) {
            idPoints.resize(drawn.size());
            std::size_t k = 1;
            idPoints[0] = drawn[0];
            for (std::size_t i = 1; i < drawn.size(); ++i)
                if (drawn[i] != idPoints[k - 1])
                    idPoints[k++] = drawn[i];
            idPoints.resize(k);
            idRings.assign(1, static_cast<int32_t>(k));
        } else if (!view.screenXY(gob.xy, idPoints, idRings)) {
            return;
        }
        const std::array<int32_t, 1> all{static_cast<int32_t>(idPoints.size())};
        const std::span<const int32_t> counts =
            idRings.size() > 1 ? std::span<const int32_t>(idRings) : std::span<const int32_t>(all);
        if (dc->fillPolygonsWithin(idPoints, counts, colour, view.box))
            return;
    }
    const int saved = dc->saveDC();
    // The last object's restore put back what was selected before it: the canvas selects its
    // pen, brush and font again.
    canvas.refresh();
    dc->intersectClipRect(view.box.left, view.box.top, view.box.right, view.box.bottom);
    if ((t == obPoint || t == obText) && !gob.xy.empty() && !gob.xy[0].empty()) {
        NoSmoothing smooth;
        plat::gfx::Canvas* viewCanvas = view.canvas;
        Tbm24* viewBm = view.fbm24;
        const int32_t savedForced = ms->forcedColour;
        ms->forcedColour = colour;
        view.canvas = &canvas;
        view.fbm24 = idbm;
        int32_t sx = 0;
        int32_t sy = 0;
        view.screenXY(gob.xy[0][0].x, gob.xy[0][0].y, sx, sy);
        canvas.pen().setStyle(plat::gfx::TPenStyle::psSolid);
        canvas.pen().setWidth(1);
        canvas.pen().setColor(colour);
        canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
        canvas.brush().setColor(colour);
        canvas.ellipse(sx - 4, sy - 4, sx + 4, sy + 4);
        try {
            (void)styleDraw(view, gob, pairs, gob.state);
        } catch (...) {
            view.canvas = viewCanvas;
            view.fbm24 = viewBm;
            ms->forcedColour = savedForced;
            dc->restoreDC(saved);
            throw;
        }
        if (t == obPoint && ms->fsymbols) {
            const TRect& b = ms->fsymbols->lastSymbolBox;
            if (!b.isEmpty()) {
                const double mpp = view.mp();
                const double x = gob.xy[0][0].x;
                const double y = gob.xy[0][0].y;
                gob.x1 = x - (sx - b.left) * mpp;
                gob.y1 = y - (b.bottom - sy) * mpp;
                gob.x2 = x + (b.right - sx) * mpp;
                gob.y2 = y + (sy - b.top) * mpp;
            }
        }
        view.canvas = viewCanvas;
        view.fbm24 = viewBm;
        ms->forcedColour = savedForced;
    } else if (t == obLine && !gob.xy.empty()) {
        Tpoints pts;
        if (view.screenXY(gob.xy[0], pts)) {
            canvas.pen().setStyle(plat::gfx::TPenStyle::psSolid);
            canvas.pen().setColor(colour);
            canvas.pen().setWidth(3);
            canvas.polyline(pts);
            canvas.pen().setWidth(1);
        }
    } else if (t == obPolygon && !gob.xy.empty()) {
        Tpoints pts;
        TiList rings;
        if (view.screenXY(gob.xy, pts, rings)) {
            canvas.pen().setStyle(plat::gfx::TPenStyle::psClear);
            canvas.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
            canvas.brush().setColor(colour);
            TosDraw::polygon(canvas, pts, rings);
        }
    }
    dc->restoreDC(saved);
}

void TvecDraw::doDrawRoadBase(Tview& view, Tgob& gob) {
    if (gob.obType() != obLine || !ms)
        return;
    pendingGob = &gob;
    pendingStyles = nullptr;
    if (onWantStyle.assigned())
        onWantStyle(this);
    const bool has = pendingStyles != nullptr;
    const Tpoints pairs = has ? *pendingStyles : Tpoints{};
    styleDrawRoadBase(view, gob, has ? &pairs : nullptr);
}

TRect TvecDraw::doLabel(Tview& view, Tgob& gob) {
    TRect box{0, 0, 0, 0};
    if (!ms)
        return box;
    pendingStyles = nullptr;
    pendingGob = &gob;
    gob.transitoryHjustify = 6;
    gob.transitoryVjustify = 6;
    if (onWantStyle.assigned())
        onWantStyle(this);
    const bool has = pendingStyles != nullptr;
    Tpoints pairs = has ? *pendingStyles : Tpoints{};
    const Tpoints* styles = has ? &pairs : nullptr;
    int32_t hidden = 0;
    if (pairValue(styles, captionHiddenCode, hidden) && hidden > 0)
        return box;
    if (!onWantCaption.assigned()) {
        const std::string caption = ms->getCaption(gob);
        if (!caption.empty() && caption != "draw circle" && caption != "draw split circle")
            (void)ms->DrawLabel(view, gob, box, styles, caption);
        return box;
    }
    pendingCaptions.clear();
    pendingOffsetX = 0;
    pendingOffsetY = 0;
    pendingStyles = nullptr;
    onWantCaption(this);
    // The caption handler may answer a label style of its own.
    if (pendingStyles) {
        pairs = *pendingStyles;
        styles = &pairs;
    }
    const int32_t lines = pendingCaptions.count();
    if (lines == 0)
        return box;
    ms->labelOffsetXmm = pendingOffsetX;
    ms->labelOffsetYmm = pendingOffsetY;
    const bool savedMeasure = ms->measureOnly;
    auto circle = [&](bool split, double fontMM, const std::string& text) {
        ms->measureOnly = supressLabels;
        (void)ms->DrawCircleLabel(view, gob, box, split, fontMM, text);
        ms->measureOnly = savedMeasure;
    };
    if (lines == 1) {
        const std::string line = pendingCaptions.strings(0);
        static const std::string circleMark = "[circle]";
        static const std::string splitMark = "[split]";
        int32_t panel = 0;
        if (line.rfind(circleMark, 0) == 0) {
            circle(false, circleDia / 4, line.substr(circleMark.size(), 5));
        } else if (line.rfind(splitMark, 0) == 0) {
            circle(true, circleDia / 4, line.substr(splitMark.size(), 5));
        } else if (pairValue(styles, captionPanelTypeCode, panel) && (panel == 4 || panel == 5)) {
            int32_t height = 250;
            (void)pairValue(styles, captionHeightCode, height);
            circle(panel == 5, height / 100.0, line);
        } else {
            (void)ms->DrawLabel(view, gob, box, styles, std::vector<std::string>{line});
        }
    } else {
        std::vector<std::string> all;
        for (int32_t k = 0; k < lines; ++k)
            all.push_back(pendingCaptions.strings(k));
        (void)ms->DrawLabel(view, gob, box, styles, all);
    }
    ms->labelOffsetXmm = 0;
    ms->labelOffsetYmm = 0;
    return box;
}

int32_t TvecDraw::GetPriority(Tgob& gob) {
    if (!ms || !onWantStyle.assigned())
        return 0;
    // Each object is answered afresh: neither an earlier object's answer nor its lack stands in.
    pendingGob = &gob;
    pendingStyles = nullptr;
    onWantStyle(this);
    return pendingStyles ? priorityOf(pendingStyles) : 0;
}

void TvecDraw::keepLines(Tgob& gob) {
    // The line work holds every line in the view, drawn this time or moved with a pan.
    if (!onlyShowLabels && ms)
        doAllLines(gob);
}

void TvecDraw::doAllLines(Tgob& gob) {
    if (!allLines || !wantallLines)
        return;
    if (gob.obType() == obLine && !gob.xy.empty()) {
        allLines->add(obLine, gob.xy[0]);
    } else if (gob.obType() == obPolygon) {
        for (const Txyvalues& ring : gob.xy)
            allLines->add(obLine, ring);
    }
}

namespace r_vecDraw {

void Preview(plat::gfx::Canvas& canvas, const TRect& rect, TgobArray& objects) {
    bool any = false;
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    const int32_t n = objects.getcount();
    for (int32_t i = 0; i < n; ++i) {
        const Tgob* gob = objects.getItem(i);
        if (!gob || !drawnType(gob->obType()))
            continue;
        if (!any) {
            bx1 = gob->x1, by1 = gob->y1, bx2 = gob->x2, by2 = gob->y2;
            any = true;
        } else {
            bx1 = std::min<double>(bx1, gob->x1), by1 = std::min<double>(by1, gob->y1);
            bx2 = std::max<double>(bx2, gob->x2), by2 = std::max<double>(by2, gob->y2);
        }
    }
    const double w = bx2 - bx1;
    const double h = by2 - by1;
    if (!any || rect.width() <= 0 || rect.height() <= 0 || !(w > 0 || h > 0) || !std::isfinite(w) ||
        !std::isfinite(h))
        return;
    Tview view;
    view.box = rect;
    view.centrex = (bx1 + bx2) / 2;
    view.centrey = (by1 + by2) / 2;
    view.setmp(1.05 * std::max(w / rect.width(), h / rect.height()));
    view.canvas = &canvas;
    for (int32_t i = 0; i < n; ++i) {
        const Tgob* gob = objects.getItem(i);
        if (!gob || gob->xy.empty())
            continue;
        const int32_t t = gob->obType();
        if (t == obPolygon) {
            Tpoints pts;
            TiList rings;
            if (view.screenXY(gob->xy, pts, rings))
                TosDraw::polygon(canvas, pts, rings);
        } else if (t == obLine) {
            Tpoints pts;
            if (view.screenXY(gob->xy[0], pts))
                canvas.polyline(pts);
        } else if (t == obPoint && !gob->xy[0].empty()) {
            int32_t sx = 0;
            int32_t sy = 0;
            view.screenXY(gob->xy[0][0].x, gob->xy[0][0].y, sx, sy);
            const TColor c = canvas.pen().color();
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx)
                    canvas.setPixels(sx + dx, sy + dy, c);
        }
    }
}

} // namespace r_vecDraw

} // namespace qv
