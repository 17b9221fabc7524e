#include "topology/r_nodesLinks.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "foundation/r_base_boxes.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "topology/ExactKey_p.h"
#include "topology/FlatTable.h"
#include "topology/toolbox.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <exception>
#include <numbers>
#include <string>

namespace qv {

namespace {

using topo::toolbox;

constexpr double gridSteps = 4294967295.0;

double scaleFor(double lo, double hi) {
    return hi != lo ? gridSteps / (hi - lo) : 0;
}

double snap(double v, double m, double s) {
    if (!(s > 0))
        return v;
    // Rounding follows the processor's default mode: halves to even.
    const double u = (v - m) * s;
    double k = 0;
    if (u >= 0 && u <= gridSteps) {
        // Adding 2^52 leaves no fraction, rounded in the current mode as nearbyint rounds; the
        // library call this saves is most of the cost of a snap.
        constexpr double shift = 4503599627370496.0;
        k = (u + shift) - shift;
    } else {
        k = std::clamp(std::nearbyint(u), 0.0, gridSteps);
    }
    return static_cast<double>(static_cast<uint32_t>(k)) / s + m;
}

void snapLine(Txyvalues& xy, double x1, double sx, double y1, double sy) {
    for (xyrec& p : xy) {
        p.x = snap(p.x, x1, sx);
        p.y = snap(p.y, y1, sy);
    }
    // Snapped vertices that coincide are exactly equal; a tolerance here would merge distinct
    // grid points into midpoints off the grid.
    toolbox().eliminateDuplicates(xy, 0);
}

double stepOf(double sx, double sy) {
    if (sx > 0 && sy > 0)
        return std::max(1 / sx, 1 / sy);
    if (sx > 0)
        return 1 / sx;
    if (sy > 0)
        return 1 / sy;
    return trig->equality;
}

bool isAbort() {
    return os && os->getabort();
}

// The grid finds a network's nodes and makes vertices that belong together equal; the links then
// take back the lines' own positions, the first that snapped to each grid point. A grid of 2^32
// steps across a country is a tenth of a millimetre, which would otherwise move every face's
// area by parts in a hundred million.
class TownPositions {
public:
    void reserve(std::size_t n) { own_.reserve(n); }
    void add(const xyrec& snapped, const xyrec& own) {
        own_.insert(topo::exactKey(snapped.x, snapped.y), own);
    }
    void restore(std::vector<std::unique_ptr<TlinkLite>>& links,
                 std::vector<std::unique_ptr<TnodeLite>>& nodes) const {
        const auto back = [&](double& x, double& y) {
            if (const xyrec* own = own_.find(topo::exactKey(x, y))) {
                x = own->x;
                y = own->y;
            }
        };
        for (auto& l : links) {
            for (xyrec& v : l->xy)
                back(v.x, v.y);
            toolbox().bounds(l->minx, l->miny, l->maxx, l->maxy, l->xy);
        }
        for (auto& n : nodes)
            back(n->x, n->y);
    }

private:
    struct ThashOwn {
        uint64_t operator()(const topo::ExactKey& k) const {
            return topo::mix64(k.x * 0x9E3779B97F4A7C15ULL ^ k.y);
        }
    };
    // One array of every grid point's first position: a drawing's vertices each make an entry.
    topo::FlatTable<topo::ExactKey, xyrec, ThashOwn> own_;
};

// Where each coordinate of the lines goes on the grid, axis by axis. While no two distinct
// coordinates of an axis fall on one grid line, every grid point's first own position is its own
// coordinates taken back axis by axis: two small tables of the distinct coordinates stand in for
// an entry for every vertex.
class TaxisPositions {
public:
    // False when a coordinate is not a number or two distinct ones share a grid line.
    bool take(const TpolyXyValues& lines, const r_nodesLinks::TgridSnap& grid) {
        for (const Txyvalues& line : lines)
            for (const xyrec& p : line) {
                if (!std::isfinite(p.x) || !std::isfinite(p.y))
                    return false;
                const xyrec s = grid(p);
                if (!keep(xs_, s.x, p.x) || !keep(ys_, s.y, p.y))
                    return false;
            }
        return true;
    }
    // The own position of a grid point; false (and the point unchanged) for an axis value that
    // no vertex snapped to.
    bool back(double& x, double& y) const {
        const double* ox = xs_.find(key(x));
        const double* oy = ys_.find(key(y));
        if (!ox || !oy)
            return false;
        x = *ox;
        y = *oy;
        return true;
    }

private:
    struct Thash {
        uint64_t operator()(uint64_t k) const { return topo::mix64(k); }
    };
    using Table = topo::FlatTable<uint64_t, double, Thash>;
    static uint64_t key(double snapped) {
        // -0 and +0 are the same grid line.
        return std::bit_cast<uint64_t>(snapped == 0 ? 0.0 : snapped);
    }
    static bool keep(Table& t, double snapped, double own) {
        const auto [first, isNew] = t.insert(key(snapped), own);
        return isNew || std::bit_cast<uint64_t>(*first) == std::bit_cast<uint64_t>(own);
    }
    Table xs_;
    Table ys_;
};

} // namespace

double r_nodesLinks::tidyCoordinates(TgobArray& g) {
    TdrawingSnap snap(g);
    snap.run();
    return snap.step();
}

r_nodesLinks::TdrawingSnap::TdrawingSnap(TgobArray& drawing) : g(drawing) {
    g.updateBounds();
    x1 = g.x1;
    y1 = g.y1;
    sx = scaleFor(g.x1, g.x2);
    sy = scaleFor(g.y1, g.y2);
}

double r_nodesLinks::TdrawingSnap::step() const {
    return stepOf(sx, sy);
}

xyrec r_nodesLinks::TdrawingSnap::operator()(const xyrec& p) const {
    return {snap(p.x, x1, sx), snap(p.y, y1, sy)};
}

void r_nodesLinks::TdrawingSnap::run(const std::function<void(Tgob&)>& each) {
    // Objects left with no vertices are marked and removed together at the end: one at a time,
    // each removal would move every slot after it.
    std::vector<char> emptied;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        g.prefetchGeometry(i, 1);
        Tgob* gob = g.getItem(i);
        if (!gob) {
            boxKnown = false;
            continue;
        }
        const int32_t type = gob->obType();
        if (type == obLine || type == obPolygon) {
            for (size_t p = gob->xy.size(); p-- > 0;) {
                snapLine(gob->xy[p], x1, sx, y1, sy);
                const size_t least = type == obLine ? 2 : 4;
                if (gob->xy[p].size() < least)
                    gob->xy.erase(gob->xy.begin() + static_cast<std::ptrdiff_t>(p));
            }
        }
        if (gob->xy.empty()) {
            emptied.resize(static_cast<size_t>(g.getcount()), 0);
            emptied[static_cast<size_t>(i)] = 1;
            continue;
        }
        gob->setBox(snap(gob->x1, x1, sx), snap(gob->y1, y1, sy), snap(gob->x2, x1, sx),
                    snap(gob->y2, y1, sy));
        if (!gob->xy[0].empty())
            takeBox(*gob);
        if (each)
            each(*gob);
    }
    if (!emptied.empty())
        g.DeleteMarked(emptied);
    g.x1 = snap(g.x1, x1, sx);
    g.y1 = snap(g.y1, y1, sy);
    g.x2 = snap(g.x2, x1, sx);
    g.y2 = snap(g.y2, y1, sy);
}

void r_nodesLinks::TdrawingSnap::takeBox(const Tgob& gob) {
    const double bx1 = gob.x1, by1 = gob.y1, bx2 = gob.x2, by2 = gob.y2;
    // The order updateBounds goes in makes a difference only with sides that are not numbers.
    if (std::isnan(bx1) || std::isnan(by1) || std::isnan(bx2) || std::isnan(by2)) {
        boxKnown = false;
        return;
    }
    if (!boxStarted) {
        kx1 = bx1;
        ky1 = by1;
        kx2 = bx2;
        ky2 = by2;
        boxStarted = true;
        return;
    }
    kx1 = std::min(kx1, bx1);
    ky1 = std::min(ky1, by1);
    kx2 = std::max(kx2, bx2);
    ky2 = std::max(ky2, by2);
}

bool r_nodesLinks::TdrawingSnap::keptBox(double& left, double& bottom, double& right,
                                         double& top) const {
    if (!boxKnown)
        return false;
    // Without a counted object updateBounds gives the empty box at the origin.
    left = kx1;
    bottom = ky1;
    right = kx2;
    top = ky2;
    return true;
}

r_nodesLinks::TgridSnap::TgridSnap(const TpolyXyValues& lines) {
    double x2 = 0, y2 = 0;
    bool any = false;
    for (const Txyvalues& l : lines)
        for (const xyrec& p : l) {
            if (!any) {
                x1 = x2 = p.x;
                y1 = y2 = p.y;
                any = true;
            }
            x1 = std::min(x1, p.x);
            x2 = std::max(x2, p.x);
            y1 = std::min(y1, p.y);
            y2 = std::max(y2, p.y);
        }
    sx = scaleFor(x1, x2);
    sy = scaleFor(y1, y2);
}

double r_nodesLinks::TgridSnap::step() const {
    return stepOf(sx, sy);
}

xyrec r_nodesLinks::TgridSnap::operator()(const xyrec& p) const {
    return {snap(p.x, x1, sx), snap(p.y, y1, sy)};
}

double r_nodesLinks::tidyCoordinates(TpolyXyValues& lines) {
    const TgridSnap grid(lines);
    for (Txyvalues& l : lines) {
        for (xyrec& p : l)
            p = grid(p);
        // As snapLine: snapped vertices that coincide are exactly equal.
        toolbox().eliminateDuplicates(l, 0);
    }
    return grid.step();
}

int32_t r_nodesLinks::hitInside(TgobArray& g, const TpolyXyValues& p) {
    double x = 0, y = 0;
    if (toolbox().seedPoint(x, y, p)) {
        const int32_t hit = g.hitPoly(x, y);
        if (hit >= 0)
            return hit;
    }
    if (p.empty() || p[0].empty())
        return -1;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    toolbox().bounds(x1, y1, x2, y2, p[0]);
    // Off the middle of the widest stretch too: a border may run there at every height.
    for (const double f : {0.5, 0.381966, 0.618034, 0.2763932, 0.7236068, 0.1458980, 0.8541020}) {
        const double h = y1 + (y2 - y1) * f;
        if (toolbox().seedPointForY(x, h, x1, x2, p, true)) {
            const int32_t hit = g.hitPoly(x, h);
            if (hit >= 0)
                return hit;
        }
    }
    return -1;
}

// --- Nodes and spokes -----------------------------------------------------------------------

void TnodeLite::add(TlinkLite& link, bool goingForward) {
    const Txyvalues& xy = link.xy;
    double dx = 0, dy = 0;
    if (xy.size() >= 2) {
        if (goingForward) {
            dx = xy[1].x - xy[0].x;
            dy = xy[1].y - xy[0].y;
        } else {
            const size_t n = xy.size();
            dx = xy[n - 2].x - xy[n - 1].x;
            dy = xy[n - 2].y - xy[n - 1].y;
        }
    }
    double bearing = 0;
    if (dy == 0)
        bearing = dx >= 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    else
        bearing = std::atan2(dx, dy);
    bearing = trig->in2pi(bearing);
    auto at = std::find_if(spokes.begin(), spokes.end(),
                           [&](const TspokeLite& s) { return s.bearing >= bearing; });
    spokes.insert(at, TspokeLite{&link, bearing, goingForward});
}

bool TnodeLite::remove(TlinkLite& link, bool goingForward) {
    auto at = std::find_if(spokes.begin(), spokes.end(), [&](const TspokeLite& s) {
        return s.link == &link && s.goingForward == goingForward;
    });
    if (at == spokes.end()) {
        r_base::yo("TnodeList delete spoke - no");
        return false;
    }
    spokes.erase(at);
    if (this == link.start) {
        link.start = nullptr;
        if (link.finish)
            link.finish->remove(link, false);
    } else if (this == link.finish) {
        link.finish = nullptr;
        if (link.start)
            link.start->remove(link, true);
    }
    return true;
}

// --- The network ----------------------------------------------------------------------------

TlinksLite::TlinksLite() : outer(std::make_unique<TgobArray>()) {}

TlinksLite::~TlinksLite() {
    clear();
}

void TlinksLite::clear() {
    links.clear();
    nodes.clear();
    levelNames.clear();
    deadLinks_.clear();
    deadNodes_.clear();
    grid_.reset(0);
    gridValid_ = false;
}

void TlinksLite::gridFor(double tolerance) {
    if (gridValid_ && grid_.tolerance() == tolerance)
        return;
    grid_.reset(tolerance);
    for (const auto& n : nodes)
        if (std::find(deadNodes_.begin(), deadNodes_.end(), n.get()) == deadNodes_.end())
            grid_.insert(n->x, n->y, n.get());
    gridValid_ = true;
}

void TlinksLite::forgetNode(TnodeLite* node) {
    if (gridValid_)
        grid_.erase(node->x, node->y, node);
    deadNodes_.push_back(node);
}

TnodeLite* TlinksLite::FindNode(double& x, double& y) {
    gridFor(trig->equality);
    TnodeLite* best = nullptr;
    grid_.near(x, y, [&](TnodeLite* n) {
        if (trig->equal(n->x, x) && trig->equal(n->y, y) && (!best || n->serial < best->serial))
            best = n;
    });
    if (best) {
        x = best->x;
        y = best->y;
        return best;
    }
    auto node = std::make_unique<TnodeLite>();
    node->x = x;
    node->y = y;
    node->serial = nextSerial_++;
    TnodeLite* n = node.get();
    nodes.push_back(std::move(node));
    grid_.insert(x, y, n);
    return n;
}

TlinkLite& TlinksLite::makeLink(const Txyvalues& xy) {
    auto owned = std::make_unique<TlinkLite>();
    TlinkLite& link = *owned;
    links.push_back(std::move(owned));
    link.xy = xy;
    toolbox().bounds(link.minx, link.miny, link.maxx, link.maxy, link.xy);
    if (link.xy.empty())
        return link;
    link.start = FindNode(link.xy.front().x, link.xy.front().y);
    link.start->add(link, true);
    link.finish = FindNode(link.xy.back().x, link.xy.back().y);
    link.finish->add(link, false);
    return link;
}

void TlinksLite::MakeFromLines(TgobArray& g) {
    clear();
    r_nodesLinks::TdrawingSnap snap(g);
    TownPositions own;
    for (int32_t i = 0; i < g.getcount(); ++i)
        if (const Tgob* gob = g.getItem(i); gob && gob->obType() == obLine && !gob->xy.empty())
            for (const xyrec& p : gob->xy[0])
                own.add(snap(p), p);
    snap.run();
    const TequalityScope scope(snap.step());
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob* gob = g.getItem(i);
        if (!gob || gob->obType() != obLine || gob->xy.empty() || gob->xy[0].size() < 2)
            continue;
        TlinkLite& link = makeLink(gob->xy[0]);
        const std::string& caption = gob->getcaption();
        if (caption.find('|') != std::string::npos) {
            std::string rest = caption;
            const std::string right = Tos::GetnextEx(rest, '|');
            link.rightIndex = Tos::StrToInt(right);
            link.leftIndex = Tos::StrToInt(Tos::Trim(rest));
        }
    }
    own.restore(links, nodes);
    // The nodes have moved: the index of their positions is made again when next asked.
    gridValid_ = false;
}

void TlinksLite::MakeFromLines(TpolyXyValues& lines) {
    clear();
    const r_nodesLinks::TgridSnap grid(lines);
    TaxisPositions axes;
    const bool byAxis = axes.take(lines, grid);
    TownPositions own;
    if (!byAxis) {
        std::size_t vertices = 0;
        for (const Txyvalues& line : lines)
            vertices += line.size();
        own.reserve(vertices);
        for (const Txyvalues& line : lines)
            for (const xyrec& p : line)
                own.add(grid(p), p);
    }
    const TequalityScope scope(r_nodesLinks::tidyCoordinates(lines));
    // Taken back axis by axis, a point the tolerance made of two vertices could be given a
    // position no vertex had: the lines such merges changed are kept as they were snapped.
    TpolyXyValues merged;
    std::vector<bool> wasMerged;
    Txyvalues before;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Txyvalues& line = lines[i];
        if (byAxis)
            before.assign(line.begin(), line.end());
        toolbox().eliminateDuplicates(line);
        if (byAxis && line.size() != before.size()) {
            merged.push_back(before);
            wasMerged.resize(lines.size());
            wasMerged[i] = true;
        }
        if (line.size() > 1)
            makeLink(line);
    }
    if (byAxis && merged.empty()) {
        for (auto& l : links) {
            for (xyrec& v : l->xy)
                (void)axes.back(v.x, v.y);
            toolbox().bounds(l->minx, l->miny, l->maxx, l->maxy, l->xy);
        }
        for (auto& n : nodes)
            (void)axes.back(n->x, n->y);
    } else {
        if (byAxis) {
            // Every grid point a vertex snapped to, with the position it came from.
            const auto add = [&](const Txyvalues& line) {
                for (xyrec p : line) {
                    const xyrec snapped = p;
                    if (axes.back(p.x, p.y))
                        own.add(snapped, p);
                }
            };
            for (const Txyvalues& line : merged)
                add(line);
            for (std::size_t i = 0; i < lines.size(); ++i)
                if (!wasMerged[i])
                    add(lines[i]);
        }
        own.restore(links, nodes);
    }
    // The nodes have moved: the index of their positions is made again when next asked.
    gridValid_ = false;
}

namespace {

// One segment of one ring of one object, by its start point.
struct SegRef {
    int32_t object = 0;
    int32_t ring = 0;
    int32_t seg = 0;
};

} // namespace

void TlinksLite::MakeFromPolys2(TgobArray& g) {
    if (os)
        os->setabort(false);
    clear();
    double t = std::max(g.x2 - g.x1, g.y2 - g.y1) / 10000000.0;
    t = std::min(t, 0.01);
    // The network's tolerance stays set after the build: its callers go on comparing with it.
    trig->equality = t;

    const int32_t count = g.getcount();
    // marks[object][ring][segment]: the neighbour across the segment, -1 for none.
    std::vector<std::vector<std::vector<int32_t>>> marks(static_cast<size_t>(count));
    // Every segment by its start point, so that a segment's reverse twin is found by the cells
    // about its end point rather than by a scan of every segment of the neighbour.
    TtolGrid<SegRef> starts(t);
    for (int32_t j = 0; j < count; ++j) {
        Tgob* gob = g.getItem(j);
        if (!gob)
            continue;
        auto& m = marks[static_cast<size_t>(j)];
        m.resize(gob->xy.size());
        for (size_t r = 0; r < gob->xy.size(); ++r) {
            const Txyvalues& ring = gob->xy[r];
            const size_t segs = ring.size() > 1 ? ring.size() - 1 : 0;
            m[r].assign(segs, -1);
            for (size_t s = 0; s < segs; ++s)
                starts.insert(ring[s].x, ring[s].y,
                              SegRef{j, static_cast<int32_t>(r), static_cast<int32_t>(s)});
        }
    }
    const auto same = [&](const xyrec& a, const xyrec& b) { return trig->equal(a, b); };

    // Matching pass.
    for (int32_t j = 0; j + 1 < count; ++j) {
        setpercent(static_cast<int32_t>(std::nearbyint(50.0 * j / count)));
        if (isAbort())
            break;
        Tgob* gj = g.getItem(j);
        if (!gj)
            continue;
        // The later neighbours that own a segment running back along one of j's; the others
        // cannot match, so skipping them changes nothing.
        std::vector<int32_t> candidates;
        for (const Txyvalues& ring : gj->xy)
            for (size_t o = 0; o + 1 < ring.size(); ++o)
                starts.near(ring[o + 1].x, ring[o + 1].y, [&](const SegRef& s) {
                    if (s.object > j)
                        candidates.push_back(s.object);
                });
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        auto& mj = marks[static_cast<size_t>(j)];
        for (const int32_t n : candidates) {
            Tgob* gn = g.getItem(n);
            if (!gn || !trig->BoxesIntersect(gj->x1, gj->y1, gj->x2, gj->y2, gn->x1, gn->y1, gn->x2,
                                             gn->y2))
                continue;
            auto& mn = marks[static_cast<size_t>(n)];
            bool stop = false;
            for (size_t rj = 0; rj < gj->xy.size() && !stop; ++rj) {
                if (isAbort()) {
                    stop = true;
                    break;
                }
                const Txyvalues& a = gj->xy[rj];
                for (size_t o = 0; o + 1 < a.size(); ++o) {
                    if (mj[rj][o] != -1)
                        continue;
                    // The first unmarked segment of n, in ring and segment order, that runs
                    // from O's end to O's start.
                    SegRef best{-1, 0, 0};
                    starts.near(a[o + 1].x, a[o + 1].y, [&](const SegRef& s) {
                        if (s.object != n)
                            return;
                        const Txyvalues& b = gn->xy[static_cast<size_t>(s.ring)];
                        const auto p = static_cast<size_t>(s.seg);
                        if (mn[static_cast<size_t>(s.ring)][p] != -1 || !same(b[p], a[o + 1]) ||
                            !same(b[p + 1], a[o]))
                            return;
                        if (best.object < 0 || s.ring < best.ring ||
                            (s.ring == best.ring && s.seg < best.seg))
                            best = s;
                    });
                    if (best.object < 0)
                        continue;
                    const auto rn = static_cast<size_t>(best.ring);
                    const Txyvalues& b = gn->xy[rn];
                    mj[rj][o] = n;
                    mn[rn][static_cast<size_t>(best.seg)] = j;
                    // Walk on along the shared boundary: forwards in j, backwards in n.
                    size_t oo = o + 1;
                    auto pp = static_cast<size_t>(best.seg);
                    while (oo + 1 < a.size() && pp > 0) {
                        --pp;
                        if (mj[rj][oo] != -1 || mn[rn][pp] != -1 || !same(b[pp], a[oo + 1]) ||
                            !same(b[pp + 1], a[oo]))
                            break;
                        mj[rj][oo] = n;
                        mn[rn][pp] = j;
                        ++oo;
                    }
                }
            }
            if (stop)
                break;
        }
    }

    // Link pass.
    if (!isAbort()) {
        for (int32_t j = 0; j < count; ++j) {
            setpercent(static_cast<int32_t>(std::nearbyint(40.0 * j / count + 50)));
            Tgob* gob = g.getItem(j);
            if (!gob)
                continue;
            for (size_t r = 0; r < gob->xy.size(); ++r) {
                const Txyvalues& ring = gob->xy[r];
                Txyvalues points;
                int32_t current = -2;
                const auto finish = [&](const xyrec& p) {
                    if (!points.empty()) {
                        points.push_back(p);
                        TlinkLite& link = makeLink(points);
                        link.rightid = j;
                        link.leftid = current;
                        link.level = current >= 0 ? 1 : 0;
                        points.clear();
                    }
                    current = -2;
                };
                const auto& m = marks[static_cast<size_t>(j)][r];
                for (size_t o = 0; o < m.size(); ++o) {
                    const int32_t mark = m[o];
                    if (mark == -1 || mark > j) {
                        if (mark != current)
                            finish(ring[o]);
                        current = mark;
                        points.push_back(ring[o]);
                    } else {
                        finish(ring[o]);
                    }
                }
                if (!ring.empty())
                    finish(ring.back());
            }
        }
    }
    setpercent(90);
    marks.clear();
    setpercent(95);
    if (isAbort())
        return;
    DeleteRedundantNodes();
    maxLevel = 1;
    while (polys.size() < 2)
        polys.push_back(std::make_unique<TgobArray>());
    for (auto& p : polys)
        p->clear();
    setpercent(98);
    makepolys(0);
}

void TlinksLite::deleteLink(TlinkLite* link) {
    auto at = std::find_if(links.begin(), links.end(),
                           [&](const std::unique_ptr<TlinkLite>& l) { return l.get() == link; });
    if (at == links.end()) {
        log("deleteLink: the link is not in the network");
        return;
    }
    const char* step = "a";
    const size_t vertices = link->xy.size();
    try {
        if (link->start)
            link->start->remove(*link, true);
        step = "c";
        links.erase(at);
    } catch (const std::exception&) {
        r_base::errmsg(
            this, std::string("deleteLink ") + step + " " + std::to_string(links.size()) + " " +
                      std::to_string(at - links.begin()) + " " + std::to_string(vertices));
    }
}

void TlinksLite::compact() {
    if (!deadLinks_.empty()) {
        std::sort(deadLinks_.begin(), deadLinks_.end());
        std::erase_if(links, [&](const std::unique_ptr<TlinkLite>& l) {
            return std::binary_search(deadLinks_.begin(), deadLinks_.end(), l.get());
        });
        deadLinks_.clear();
    }
    if (!deadNodes_.empty()) {
        std::sort(deadNodes_.begin(), deadNodes_.end());
        std::erase_if(nodes, [&](const std::unique_ptr<TnodeLite>& n) {
            return std::binary_search(deadNodes_.begin(), deadNodes_.end(), n.get());
        });
        deadNodes_.clear();
    }
}

void TlinksLite::DeleteRedundantNodes() {
    for (size_t i = nodes.size(); i-- > 0;) {
        TnodeLite* node = nodes[i].get();
        if (node->spokes.size() != 2)
            continue;
        const TspokeLite s0 = node->spokes[0];
        const TspokeLite s1 = node->spokes[1];
        if (s0.goingForward == s1.goingForward || s0.link == s1.link)
            continue;
        TlinkLite* a = s0.goingForward ? s1.link : s0.link;
        TlinkLite* l = s0.goingForward ? s0.link : s1.link;
        TnodeLite* far = l->finish;
        try {
            const bool joint = !a->xy.empty() && !l->xy.empty() && a->xy.back() == l->xy.front();
            a->xy.insert(a->xy.end(), l->xy.begin() + (joint ? 1 : 0), l->xy.end());
            for (TspokeLite& s : far->spokes)
                if (s.link == l && !s.goingForward)
                    s.link = a;
            a->finish = far;
            deadLinks_.push_back(l);
            node->spokes.clear();
            forgetNode(node);
        } catch (const std::exception&) {
            r_base::YoNumbers("delete redundant nodes", static_cast<double>(i),
                              static_cast<double>(far ? far->spokes.size() : 0),
                              static_cast<double>(a->xy.size()), static_cast<double>(l->xy.size()));
        }
    }
    compact();
}

void TlinksLite::DeleteDangles() {
    bool changed = true;
    while (changed && !nodes.empty()) {
        changed = false;
        for (size_t i = nodes.size(); i-- > 0;) {
            TnodeLite* node = nodes[i].get();
            if (node->spokes.size() == 1) {
                TlinkLite* link = node->spokes[0].link;
                if (link->start)
                    link->start->remove(*link, true);
                deadLinks_.push_back(link);
                changed = true;
            }
            if (node->spokes.empty()) {
                forgetNode(node);
                changed = true;
            }
        }
        compact();
    }
}

std::string TlinksLite::levelName(int32_t index, int32_t count) const {
    if (index < 0 || static_cast<size_t>(index) >= levelNames.size())
        return {};
    std::string rest = levelNames[static_cast<size_t>(index)];
    std::string out;
    for (int32_t k = 0; k < count; ++k) {
        if (k > 0)
            out += '|';
        out += Tos::GetnextEx(rest, '|');
    }
    return out;
}

void TlinksLite::RemakeLinkLevels() {
    maxLevel = -1;
    if (links.empty() || !onNeedLevel)
        return;
    for (auto& l : links) {
        onNeedLevel(*l);
        maxLevel = std::max(maxLevel, l->level);
    }
}

} // namespace qv
