#include "topology/TTwoPolys.h"

#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "topology/TvertexTidy.h"
#include "topology/r_nodesLinks.h"
#include "topology/toolbox.h"

#include <string>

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
    for (const Txyvalues& ring : b) {
        Txyvalues run;
        const auto flush = [&] {
            if (run.size() >= 2)
                source->add(obLine, run);
            run.clear();
        };
        for (size_t s = 0; s + 1 < ring.size(); ++s) {
            const xyrec& p = ring[s];
            const xyrec& q = ring[s + 1];
            if (trig->ExtentsIntersect(p.x, p.y, q.x, q.y, bx1, by1, bx2, by2)) {
                relevant = true;
                if (run.empty())
                    run.push_back(p);
                run.push_back(q);
            } else {
                flush();
            }
        }
        flush();
    }
    return relevant;
}

void TTwoPolys::buildNetwork() {
    source->updateBounds();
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
    fcuts = a.size() + b.size() != lil->links.size();
    lil->DeleteDangles();
    g1 = &lil->allPolys();
    for (int32_t f = 0; f < g1->getcount(); ++f) {
        Tgob& face = *g1->getItem(f);
        face.seedx = seedNotComputed;
        g1->getseed(face);
        const double sx = face.seedx, sy = face.seedy;
        int32_t c = inNeither;
        if (aPoly && toolbox().inPolygon(sx, sy, a))
            c = inAonly;
        if (bPoly && toolbox().inPolygon(sx, sy, b))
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
            if (!a.empty() && !toolbox().inLoop(sx, sy, a[0])) {
                if (!bPoly)
                    c = gap;
                else if (!b.empty() && !toolbox().inLoop(sx, sy, b[0]))
                    c = gap;
            }
            break;
        }
        face.styleNumber = c;
    }
    if (!fintersects && aPoly && bPoly)
        for (const auto& l : lil->links)
            if (l->rightIndex >= 0 && l->leftIndex >= 0) {
                ftouch = true;
                break;
            }
}

TlinksLite& TTwoPolys::loadForBox(TgobArray* b, double x1, double y1, double x2, double y2,
                                  bool withBox) {
    source->clear();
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

bool TTwoPolys::facesOf(TpolyPolyXYvalues& polys, bool (*take)(int32_t)) {
    polys.clear();
    if (!g1)
        return false;
    for (int32_t f = 0; f < g1->getcount(); ++f) {
        const Tgob& face = *g1->getItem(f);
        if (take(face.styleNumber))
            polys.push_back(face.xy);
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

// mode 0: A's faces with the gaps, answered by the polygon over such a face; 1: the union;
// 2: the first outline.
bool TTwoPolys::outline(TpolyXyValues& xy, int32_t mode) {
    if (!g1)
        return false;
    xy.clear();
    const auto classOf = [&](int32_t face) {
        return face < 0 ? -99 : g1->getItem(face)->styleNumber;
    };
    TpolyXyValues pieces;
    for (const auto& l : lil->links) {
        const int32_t r = classOf(l->rightIndex);
        const int32_t s = classOf(l->leftIndex);
        bool take = false;
        if (mode == 1) {
            take = l->rightIndex < 0 || l->leftIndex < 0 || r == inNeither || r == gap ||
                   s == inNeither || s == gap;
        } else {
            const bool rA = r == inAonly || r == gap;
            const bool sA = s == inAonly || s == gap;
            take = rA != sA;
        }
        if (take)
            pieces.push_back(l->xy);
    }
    toolbox().StitchLines(pieces, trig->equality);
    TpolyPolyXYvalues nested;
    toolbox().ParentPolys(pieces, nested, true);
    for (const TpolyXyValues& p : nested) {
        if (mode == 2) {
            xy = p;
            return true;
        }
        const int32_t face = r_nodesLinks::hitInside(*g1, p);
        const int32_t c = face < 0 ? -99 : g1->getItem(face)->styleNumber;
        const bool found =
            mode == 0 ? c == inAonly || c == gap : c == inAonly || c == inBonly || c == inBoth;
        if (found) {
            xy = p;
            return true;
        }
    }
    return false;
}

bool TTwoPolys::AorGaps(TpolyXyValues& xy) {
    return outline(xy, 0);
}

bool TTwoPolys::AorGaps(TpolyXyValues& xy, TgobArray* covered) {
    if (!g1)
        return false;
    if (covered)
        uncoverGaps(*covered);
    return outline(xy, 0);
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
    return outline(xy, 2);
}

bool TTwoPolys::Union(TpolyXyValues& xy) {
    return outline(xy, 1);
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
