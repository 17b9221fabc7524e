#include "topology/TTwoPolys.h"

#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "topology/TvertexTidy.h"
#include "topology/r_nodesLinks.h"
#include "topology/toolbox.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

namespace qv {

namespace {

using topo::toolbox;

bool isPolygon(const TpolyXyValues& xy) {
    return xy.size() > 1 || (xy.size() == 1 && toolbox().closed(xy[0]));
}

} // namespace

TTwoPolys::TTwoPolys()
    : source(std::make_unique<TgobArray>()), vt(std::make_unique<TvertexTidy>()),
      lil(std::make_unique<TlinksLite>()) {}

TTwoPolys::~TTwoPolys() = default;

void TTwoPolys::load(const Tgob& a, const Tgob& b) {
    doLoad(a.xy, b.xy, false, 0, 0, 0, 0);
}

void TTwoPolys::load(const TpolyXyValues& a, const TpolyXyValues& b) {
    doLoad(a, b, false, 0, 0, 0, 0);
}

void TTwoPolys::loadForA(const Tgob& a, const Tgob& b) {
    doLoad(a.xy, b.xy, true, a.x1, a.y1, a.x2, a.y2);
}

void TTwoPolys::loadForA(const TpolyXyValues& a, const TpolyXyValues& b) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    toolbox().bounds(x1, y1, x2, y2, a);
    doLoad(a, b, true, x1, y1, x2, y2);
}

void TTwoPolys::loadForA(const TpolyXyValues& a, const TpolyXyValues& b, double x1, double y1,
                         double x2, double y2) {
    doLoad(a, b, true, x1, y1, x2, y2);
}

bool TTwoPolys::loadRelevantLines(const TpolyXyValues& b, double x1, double y1, double x2,
                                  double y2) {
    const double bx1 = x1 - 1, by1 = y1 - 1, bx2 = x2 + 1, by2 = y2 + 1;
    bool relevant = false;
    for (size_t r = 0; r < b.size(); ++r) {
        const Txyvalues& ring = b[r];
        Txyvalues run;
        size_t from = 0;
        const auto flush = [&](size_t to) {
            if (run.size() >= 2) {
                source->add(obLine, run);
                runs_.push_back({r, from, to, source->getcount() - 1});
            }
            run.clear();
        };
        for (size_t s = 0; s + 1 < ring.size(); ++s) {
            const xyrec& p = ring[s];
            const xyrec& q = ring[s + 1];
            if (trig->ExtentsIntersect(p.x, p.y, q.x, q.y, bx1, by1, bx2, by2)) {
                relevant = true;
                if (run.empty()) {
                    run.push_back(p);
                    from = s;
                }
                run.push_back(q);
            } else {
                flush(s);
            }
        }
        flush(ring.size() - 1);
    }
    return relevant;
}

TpolyXyValues TTwoPolys::snappedB(const TpolyXyValues& b) const {
    TpolyXyValues out = b;
    // Later runs first, so that the positions of the earlier ones in their ring still hold.
    for (size_t k = runs_.size(); k-- > 0;) {
        const Trun& run = runs_[k];
        Txyvalues& ring = out[run.ring];
        const Txyvalues& snapped = source->getItem(run.object)->xy[0];
        const bool closed = !ring.empty() && ring.front() == ring.back();
        ring.erase(ring.begin() + static_cast<std::ptrdiff_t>(run.first),
                   ring.begin() + static_cast<std::ptrdiff_t>(run.last) + 1);
        ring.insert(ring.begin() + static_cast<std::ptrdiff_t>(run.first), snapped.begin(),
                    snapped.end());
        // A run that moved one end of a closed ring moves the other with it.
        if (closed && run.first == 0)
            ring.back() = ring.front();
        else if (closed && run.first + snapped.size() == ring.size())
            ring.front() = ring.back();
    }
    return out;
}

void TTwoPolys::buildNetwork() {
    source->updateBounds();
    vt->snap = trig->equality;
    vt->setg(*source);
    TpolyXyValues lines;
    vt->SaveAsLines(lines);
    lil->MakeFromLines(lines);
}

void TTwoPolys::doLoad(const TpolyXyValues& a, const TpolyXyValues& b, bool withBox, double x1,
                       double y1, double x2, double y2) {
    fintersects = fcuts = ftouch = false;
    fAinB = fBinA = true;
    g1 = nullptr;
    const bool aPoly = isPolygon(a);
    const bool bPoly = isPolygon(b);
    const double areaA = aPoly ? toolbox().area(a) : 0;
    const double areaB = bPoly ? toolbox().area(b) : 0;
    source->clear();
    runs_.clear();
    source->add(aPoly ? obPolygon : obLine, a);
    if (withBox) {
        if (!loadRelevantLines(b, x1, y1, x2, y2)) {
            fBinA = false;
            fAinB = bPoly && toolbox().inPolygon((x1 + x2) / 2, (y1 + y2) / 2, b);
            fintersects = fAinB;
            originalXY = a;
            lil->clear();
            return;
        }
    } else {
        source->add(bPoly ? obPolygon : obLine, b);
    }
    buildNetwork();
    lil->DeleteDangles();
    g1 = &lil->allPolys();
    // Faces are classed against A and B as the tidier snapped them, which is what the faces are
    // made of: a sliver narrower than the snapping moved a boundary is then still classed by
    // the boundaries that enclose it.
    TpolyXyValues snapped;
    if (withBox)
        snapped = snappedB(b);
    const TpolyXyValues& sa = source->getItem(0)->xy;
    const TpolyXyValues& sb = withBox ? snapped : source->getItem(1)->xy;
    for (int32_t f = 0; f < g1->getcount(); ++f) {
        Tgob& face = *g1->getItem(f);
        face.seedx = seedNotComputed;
        g1->getseed(face);
        const double sx = face.seedx, sy = face.seedy;
        // The seed lies strictly inside its face: it is tested exactly, without the tolerance
        // that puts points near a ring on it.
        const TequalityScope exact(0);
        int32_t c = inNeither;
        if (aPoly && toolbox().inPolygon(sx, sy, sa))
            c = inAonly;
        if (bPoly && toolbox().inPolygon(sx, sy, sb))
            c += 2;
        switch (c) {
        case inAonly:
            fAinB = false;
            if (!bPoly)
                fintersects = true;
            break;
        case inBonly:
            fBinA = false;
            break;
        case inBoth:
            if (!(areaB > areaA))
                fAinB = false;
            if (areaB > areaA)
                fBinA = false;
            fintersects = true;
            break;
        default:
            if (!sa.empty() && !toolbox().inLoop(sx, sy, sa[0])) {
                if (!bPoly)
                    c = gap;
                else if (!sb.empty() && !toolbox().inLoop(sx, sy, sb[0]))
                    c = gap;
            }
            break;
        }
        face.styleNumber = c;
    }
    // A link bounds A where A's membership differs on its two sides, and B likewise. The
    // boundaries meet at a node that both reach, whether they cross there or only touch: two
    // polygons that touch at points, or along a stretch of boundary, are told apart from
    // polygons that overlap by their shared area alone.
    const auto member = [&](int32_t face, int32_t bit) {
        const int32_t c = face >= 0 ? g1->getItem(face)->styleNumber : inNeither;
        return c > inNeither && c <= inBoth && (c & bit) != 0;
    };
    const auto bounds = [&](const TlinkLite& l, int32_t bit) {
        return member(l.rightIndex, bit) != member(l.leftIndex, bit);
    };
    // A line B bounds nothing: its links are those that do not bound A.
    const auto ofB = [&](const TlinkLite& l) {
        return bPoly ? bounds(l, inBonly) : !bounds(l, inAonly);
    };
    for (const auto& n : lil->nodes) {
        bool onA = false, onB = false;
        for (const TspokeLite& sp : n->spokes) {
            onA = onA || bounds(*sp.link, inAonly);
            onB = onB || ofB(*sp.link);
        }
        if (onA && onB) {
            fcuts = true;
            break;
        }
    }
    ftouch = aPoly && bPoly && fcuts && !fintersects;
}

TlinksLite& TTwoPolys::loadForBox(TgobArray* b, double x1, double y1, double x2, double y2,
                                  bool withBox) {
    source->clear();
    runs_.clear();
    if (b)
        for (int32_t i = 0; i < b->getcount(); ++i) {
            Tgob* gob = b->getItem(i);
            if (gob && trig->BoxesIntersect(gob->x1, gob->y1, gob->x2, gob->y2, x1, y1, x2, y2))
                loadRelevantLines(gob->xy, x1, y1, x2, y2);
        }
    if (withBox)
        source->add(obLine, Txyvalues{{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}});
    buildNetwork();
    return *lil;
}

namespace {

// A link with the same face on both of its sides (a cut from a face's outer ring to one of its
// holes, which parts nothing) is traced there and back, so the face's ring passes a point twice:
// a ring that is not simple. Such a ring is split into its loops where it passes a point again;
// the loops of no area (the way along the cut and back) go.

// The points of a ring without the closing repeat of its first.
size_t openSize(const Txyvalues& ring) {
    return ring.size() - (ring.size() > 1 && ring.front() == ring.back() ? 1 : 0);
}

bool passesAPointTwice(const Txyvalues& ring) {
    const size_t n = openSize(ring);
    std::vector<std::pair<double, double>> points;
    points.reserve(n);
    for (size_t i = 0; i < n; ++i)
        points.emplace_back(ring[i].x, ring[i].y);
    std::sort(points.begin(), points.end());
    return std::adjacent_find(points.begin(), points.end()) != points.end();
}

// The loops of a ring, each closed, those of three points or more only.
std::vector<Txyvalues> loopsOf(const Txyvalues& ring) {
    const size_t n = openSize(ring);
    std::vector<Txyvalues> loops;
    Txyvalues open;
    std::map<std::pair<double, double>, size_t> at; // a point's place in `open`
    const auto take = [&](size_t from) {
        if (from >= open.size())
            return;
        Txyvalues loop(open.begin() + static_cast<std::ptrdiff_t>(from), open.end());
        for (size_t k = from + 1; k < open.size(); ++k)
            at.erase({open[k].x, open[k].y});
        open.resize(from + 1);
        if (loop.size() >= 3) {
            loop.push_back(loop.front());
            loops.push_back(std::move(loop));
        }
    };
    for (size_t i = 0; i < n; ++i) {
        const auto found = at.find({ring[i].x, ring[i].y});
        if (found != at.end()) {
            take(found->second);
            continue;
        }
        at.emplace(std::pair{ring[i].x, ring[i].y}, open.size());
        open.push_back(ring[i]);
    }
    take(0);
    return loops;
}

} // namespace

bool TTwoPolys::facesOf(TpolyPolyXYvalues& polys, bool (*take)(int32_t)) {
    polys.clear();
    if (!g1)
        return false;
    for (int32_t f = 0; f < g1->getcount(); ++f) {
        const Tgob& face = *g1->getItem(f);
        if (!take(face.styleNumber))
            continue;
        bool simple = true;
        for (size_t r = 0; r < face.xy.size() && simple; ++r)
            simple = !passesAPointTwice(face.xy[r]);
        if (simple) {
            polys.push_back(face.xy);
            continue;
        }
        // The outer ring's largest loop bounds the face; its other loops are holes where they lie
        // inside it and faces of their own where they lie outside (two parts that touch at a
        // point).
        std::vector<Txyvalues> outer = loopsOf(face.xy[0]);
        if (outer.empty())
            continue;
        size_t shell = 0;
        for (size_t k = 1; k < outer.size(); ++k)
            if (std::fabs(toolbox().area(outer[k])) > std::fabs(toolbox().area(outer[shell])))
                shell = k;
        TpolyXyValues rings;
        rings.push_back(outer[shell]);
        std::vector<Txyvalues> apart;
        for (size_t k = 0; k < outer.size(); ++k) {
            if (k == shell)
                continue;
            if (toolbox().inLoop(outer[k][1].x, outer[k][1].y, outer[shell]))
                rings.push_back(std::move(outer[k]));
            else
                apart.push_back(std::move(outer[k]));
        }
        for (size_t r = 1; r < face.xy.size(); ++r)
            for (Txyvalues& hole : loopsOf(face.xy[r]))
                rings.push_back(std::move(hole));
        polys.push_back(std::move(rings));
        for (Txyvalues& part : apart)
            polys.push_back(TpolyXyValues{std::move(part)});
    }
    return !polys.empty();
}

bool TTwoPolys::Aonly(TpolyPolyXYvalues& polys) {
    if (!g1) {
        polys.clear();
        polys.push_back(originalXY);
        return false;
    }
    return facesOf(polys, [](int32_t c) { return c == inAonly; });
}

bool TTwoPolys::AorAandBonly(TpolyPolyXYvalues& polys) {
    return facesOf(polys, [](int32_t c) { return c == inAonly || c == inBoth; });
}

bool TTwoPolys::intersection(TpolyPolyXYvalues& polys) {
    const bool any = facesOf(polys, [](int32_t c) { return c == inBoth; });
    if (g1)
        for (int32_t f = 0; f < g1->getcount(); ++f)
            if (g1->getItem(f)->styleNumber != inBoth)
                log("reject " + std::to_string(g1->getItem(f)->styleNumber));
    return any;
}

void TTwoPolys::uncoverGaps(TgobArray& covered) {
    for (int32_t f = 0; f < g1->getcount(); ++f) {
        Tgob& face = *g1->getItem(f);
        if (face.styleNumber != gap)
            continue;
        g1->getseed(face);
        if (covered.hitPoly(face.seedx, face.seedy) >= 0)
            face.styleNumber = inNeither;
    }
}

bool TTwoPolys::region(bool (*take)(int32_t), TpolyPolyXYvalues& polys) {
    polys.clear();
    if (!g1)
        return false;
    lil->regionPolys(
        [&](int32_t face) { return face < g1->getcount() && take(g1->getItem(face)->styleNumber); },
        polys);
    return !polys.empty();
}

namespace {

bool AorGap(int32_t c) {
    return c == TTwoPolys::inAonly || c == TTwoPolys::gap;
}

// The largest of the polygons, or the one that holds the point when one does.
const TpolyXyValues& pick(const TpolyPolyXYvalues& polys, const xyrec* seed) {
    size_t best = 0;
    double most = -1;
    for (size_t k = 0; k < polys.size(); ++k) {
        if (seed && toolbox().inPolygon(seed->x, seed->y, polys[k]))
            return polys[k];
        const double a = std::fabs(toolbox().area(polys[k]));
        if (a > most) {
            most = a;
            best = k;
        }
    }
    return polys[best];
}

} // namespace

bool TTwoPolys::AorGaps(TpolyXyValues& xy) {
    TpolyPolyXYvalues polys;
    if (!region(AorGap, polys))
        return false;
    xy = pick(polys, nullptr);
    return true;
}

bool TTwoPolys::AorGaps(TpolyXyValues& xy, TgobArray* covered) {
    if (!g1)
        return false;
    if (covered)
        uncoverGaps(*covered);
    return AorGaps(xy);
}

bool TTwoPolys::SnapAtoLine(TpolyXyValues& xy, double seedx, double seedy, TgobArray* covered) {
    if (!g1)
        return false;
    for (int32_t f = 0; f < g1->getcount(); ++f) {
        Tgob& face = *g1->getItem(f);
        if (face.styleNumber == inAonly && !toolbox().inPolygon(seedx, seedy, face.xy))
            face.styleNumber = dropped;
    }
    if (covered)
        uncoverGaps(*covered);
    TpolyPolyXYvalues polys;
    if (!region(AorGap, polys))
        return false;
    const xyrec seed{seedx, seedy};
    xy = pick(polys, &seed);
    return true;
}

// The union is one polygon with its holes; A and B that meet only at points, or not at all, have
// none.
bool TTwoPolys::Union(TpolyXyValues& xy) {
    TpolyPolyXYvalues polys;
    if (!region([](int32_t c) { return c == inAonly || c == inBonly || c == inBoth; }, polys) ||
        polys.size() != 1)
        return false;
    xy = std::move(polys[0]);
    return true;
}

void TTwoPolys::PostCheckVertices(TpolyXyValues& xy) {
    for (const auto& n : lil->nodes)
        for (Txyvalues& ring : xy) {
            int32_t vertex = 0;
            double u = 0;
            if (toolbox().PointOnLine(n->x, n->y, trig->equality, ring, vertex, u) && u > 0 &&
                vertex >= 0 && static_cast<size_t>(vertex) < ring.size())
                ring.insert(ring.begin() + vertex + 1, xyrec{n->x, n->y});
        }
}

void TTwoPolys::PostCheckVertices(Tgob& b) {
    PostCheckVertices(b.xy);
}

} // namespace qv
