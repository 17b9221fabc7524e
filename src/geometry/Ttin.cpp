#include "geometry/Ttin.h"

#include "foundation/TQVini.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/TlinesIntersect.h"
#include "geometry/Ttin_p.h"
#include "geometry/Ttrig.h"
#include "platform/base/DelphiMath.h"
#include "platform/sys/TStringList.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>

#include <sys/mman.h>

namespace qv {

using tin_p::edgeKey;

namespace {

// The network creates the global toolbox when no one has; what it created goes at exit, unless
// its owner has taken it over by then.
struct TlinemanOwner {
    TlineMan* created = nullptr;
    ~TlinemanOwner() {
        if (created && lineman == created) {
            delete created;
            lineman = nullptr;
        }
    }
};

void ensureLineman() {
    static TlinemanOwner owner;
    if (!lineman) {
        owner.created = new TlineMan();
        lineman = owner.created;
    }
}

std::string fixed3(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    if (r.ec != std::errc())
        return "0.000";
    return std::string(buf, r.ptr);
}

std::string trimmed(std::string_view s) {
    const auto notBlank = [](char ch) { return ch != ' ' && ch != '\t' && ch != '\r'; };
    while (!s.empty() && !notBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && !notBlank(s.back()))
        s.remove_suffix(1);
    return std::string(s);
}

// The fields of a value split at commas and trimmed.
std::vector<std::string> fieldsOf(const std::string& value) {
    std::vector<std::string> out;
    size_t from = 0;
    while (true) {
        const size_t comma = value.find(',', from);
        out.push_back(trimmed(std::string_view(value).substr(from, comma - from)));
        if (comma == std::string::npos)
            break;
        from = comma + 1;
    }
    return out;
}

// A field that is not a number reads as 0.
double realOf(const std::string& s) {
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        return 0;
    return v;
}

uint32_t indexOf(const std::string& s) {
    uint32_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return 0;
    return v;
}

// Asks the system to back the room reserved for an array with huge pages: an insertion reads the
// triangles and the start tree at places as scattered as the points, and with small pages nearly
// every such read of a large network also misses the address cache. Only advice, given before
// the room is first written; where the system has no huge pages the memory is as any other.
template <class T> void adviseHugePages(const std::vector<T>& v) {
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    std::uintptr_t from = reinterpret_cast<std::uintptr_t>(v.data());
    std::uintptr_t to = from + v.capacity() * sizeof(T);
    from = (from + huge - 1) & ~(huge - 1);
    to &= ~(huge - 1);
    if (to > from)
        (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

// Huge pages pay only for a large network: from 100 000 points (25 MB of triangles) on, where
// each first write of a small page costs a fault of its own, they save about a third of a build;
// on 10 000 they gain nothing.
constexpr size_t hugePagesFrom = 50000;

} // namespace

// ---------------------------------------------------------------------------------------------
// Ttriangle

bool Ttriangle::findcircumcircle() {
    return tin_p::circumcircle(xa, ya, xb, yb, xc, yc, Cx, Cy, Cradius);
}

bool Ttriangle::clockwise() {
    if (fclock == 0)
        fclock = trig->rightOfLine(xc, yc, xa, ya, xb, yb) ? 2 : 1;
    return fclock == 2;
}

bool Ttriangle::PointInTriangle(double x, double y) {
    if (clockwise())
        return trig->rightOfLine(x, y, xa, ya, xb, yb) && trig->rightOfLine(x, y, xb, yb, xc, yc) &&
               trig->rightOfLine(x, y, xc, yc, xa, ya);
    return !trig->rightOfLine(x, y, xa, ya, xb, yb) && !trig->rightOfLine(x, y, xb, yb, xc, yc) &&
           !trig->rightOfLine(x, y, xc, yc, xa, ya);
}

double Ttriangle::weightedValue(double x, double y) {
    constexpr double zeroWeight = 2147483647.0;
    da = trig->getdistance(x, y, xa, ya);
    db = trig->getdistance(x, y, xb, yb);
    dc = trig->getdistance(x, y, xc, yc);
    ka = da == 0 ? zeroWeight : 1 / (da * da);
    kb = db == 0 ? zeroWeight : 1 / (db * db);
    kc = dc == 0 ? zeroWeight : 1 / (dc * dc);
    if (da == 0)
        return va;
    if (db == 0)
        return vb;
    if (dc == 0)
        return vc;
    return (va * ka + vb * kb + vc * kc) / (ka + kb + kc);
}

void Ttriangle::TriangleTranslate(double& x, double& y, double inx, double iny, double x1,
                                  double y1, double x2, double y2, double x3, double y3) {
    if (inx == xa && iny == ya) {
        x = x1;
        y = y1;
        return;
    }
    if (inx == xb && iny == yb) {
        x = x2;
        y = y2;
        return;
    }
    if (inx == xc && iny == yc) {
        x = x3;
        y = y3;
        return;
    }
    ensureLineman();
    double uu = 0;
    if (lineman->PointOnLine(inx, iny, xa, ya, xb, yb, uu)) {
        x = x1 + uu * (x2 - x1);
        y = y1 + uu * (y2 - y1);
        return;
    }
    if (lineman->PointOnLine(inx, iny, xc, yc, xb, yb, uu)) {
        x = x3 + uu * (x2 - x3);
        y = y3 + uu * (y2 - y3);
        return;
    }
    if (lineman->PointOnLine(inx, iny, xc, yc, xa, ya, uu)) {
        x = x3 + uu * (x1 - x3);
        y = y3 + uu * (y1 - y3);
        return;
    }
    // The crossing of the two cevians in the target is the affine image of the point: write the
    // point in this triangle's own coordinates and rebuild it there. This also answers points
    // whose cevian runs parallel to the opposite side, where the crossings do not exist.
    const double bx = xb - xa;
    const double by = yb - ya;
    const double cx = xc - xa;
    const double cy = yc - ya;
    const double det = bx * cy - by * cx;
    if (det == 0) {
        x = x1;
        y = y1;
        return;
    }
    const double px = inx - xa;
    const double py = iny - ya;
    const double s = (px * cy - py * cx) / det;
    const double r = (bx * py - by * px) / det;
    x = x1 + s * (x2 - x1) + r * (x3 - x1);
    y = y1 + s * (y2 - y1) + r * (y3 - y1);
}

// ---------------------------------------------------------------------------------------------
// Ttriangles: life, lists and edges

Ttriangles::Ttriangles() {
    ensureLineman();
}

Ttriangles::~Ttriangles() = default;

void Ttriangles::clear() {
    fxy.clear();
    tri.clear();
    edge.clear();
    angles.clear();
    perimeter.clear();
    perimeterI.clear();
    trianglesChanged();
    edgesChanged();
}

TriRec Ttriangles::gettri(int32_t index) const {
    return tri.at(static_cast<size_t>(index));
}

void Ttriangles::setTag(int32_t index, int32_t tag) {
    tri.at(static_cast<size_t>(index)).tag = tag;
}

edgeRec Ttriangles::getEdgeRec(int32_t index) const {
    return edge.at(static_cast<size_t>(index));
}

void Ttriangles::setEdgeData(int32_t index, double data) {
    edge.at(static_cast<size_t>(index)).data = data;
}

void Ttriangles::rectangularBounds(double x1, double y1, double x2, double y2) {
    sx1 = x1;
    sy1 = y1;
    sx2 = x2;
    sy2 = y2;
    userectangle = true;
}

uint32_t Ttriangles::addTri(uint32_t a, uint32_t b, uint32_t c) {
    TriRec r;
    r.a = a;
    r.b = b;
    r.c = c;
    tri.push_back(r);
    trianglesChanged();
    updateCircumcircle(count() - 1);
    return static_cast<uint32_t>(tri.size() - 1);
}

void Ttriangles::updateCircumcircle(int32_t i) {
    TriRec& r = tri.at(static_cast<size_t>(i));
    const xyrec& pa = fxy.at(r.a);
    const xyrec& pb = fxy.at(r.b);
    const xyrec& pc = fxy.at(r.c);
    t.xa = pa.x;
    t.ya = pa.y;
    t.xb = pb.x;
    t.yb = pb.y;
    t.xc = pc.x;
    t.yc = pc.y;
    if (!t.findcircumcircle())
        return; // collinear corners keep the circle and box they had
    r.Cx = t.Cx;
    r.Cy = t.Cy;
    r.Cradius = t.Cradius;
    r.x1 = trig->least(pa.x, pb.x, pc.x);
    r.y1 = trig->least(pa.y, pb.y, pc.y);
    r.x2 = trig->greatest(pa.x, pb.x, pc.x);
    r.y2 = trig->greatest(pa.y, pb.y, pc.y);
    trianglesChanged();
}

void Ttriangles::addedge(uint32_t k, uint32_t q, bool allowduplicates) {
    bool forward = false;
    const int32_t found = findEdge(k, q, forward);
    if (found < 0) {
        edgeRec e;
        e.a = k;
        e.b = q;
        e.flags = 1;
        edge.push_back(e);
        // An append keeps the indexes valid: add the new edge to them.
        if (edgeIndexValid_)
            edgeIndex_.emplace(edgeKey(k, q), static_cast<int32_t>(edge.size() - 1));
        junctionValid_ = false;
        edgeTree_.reset();
        return;
    }
    if (allowduplicates) {
        if (!forward)
            edge[static_cast<size_t>(found)].flags = 3;
        return;
    }
    edge.erase(edge.begin() + found);
    edgesChanged();
}

bool Ttriangles::EdgeOfGroup(int32_t index) const {
    return (edge.at(static_cast<size_t>(index)).flags & 2) == 0;
}

int32_t Ttriangles::findEdge(uint32_t a, uint32_t b, bool& goingforward) {
    const auto& idx = edgeIndex();
    const auto it = idx.find(edgeKey(a, b));
    if (it == idx.end())
        return -1;
    goingforward = edge[static_cast<size_t>(it->second)].a == a;
    return it->second;
}

const std::unordered_map<uint64_t, int32_t>& Ttriangles::edgeIndex() {
    if (!edgeIndexValid_) {
        edgeIndex_.clear();
        edgeIndex_.reserve(edge.size());
        for (size_t i = 0; i < edge.size(); ++i)
            edgeIndex_.emplace(edgeKey(edge[i].a, edge[i].b), static_cast<int32_t>(i));
        edgeIndexValid_ = true;
    }
    return edgeIndex_;
}

void Ttriangles::buildJunctionIndex(const std::vector<uint8_t>* only) {
    if (junctionValid_)
        return;
    const size_t nodes = fxy.size();
    const auto wanted = [only](uint32_t node) { return !only || (*only)[node] != 0; };
    junctionStart_.assign(nodes + 1, 0);
    for (const edgeRec& e : edge) {
        if (e.a < nodes && wanted(e.a))
            ++junctionStart_[e.a + 1];
        if (e.b < nodes && e.b != e.a && wanted(e.b))
            ++junctionStart_[e.b + 1];
    }
    for (size_t i = 0; i < nodes; ++i)
        junctionStart_[i + 1] += junctionStart_[i];
    junction_.resize(static_cast<size_t>(junctionStart_[nodes]));
    std::vector<int32_t> fill(junctionStart_.begin(), junctionStart_.end() - 1);
    for (size_t i = 0; i < edge.size(); ++i) {
        const edgeRec& e = edge[i];
        if (e.a < nodes && wanted(e.a))
            junction_[static_cast<size_t>(fill[e.a]++)] = static_cast<int32_t>(i);
        if (e.b < nodes && e.b != e.a && wanted(e.b))
            junction_[static_cast<size_t>(fill[e.b]++)] = static_cast<int32_t>(i);
    }
    junctionValid_ = true;
}

int32_t Ttriangles::junctionEdge(uint32_t from, uint32_t to, bool& goingforward) {
    buildJunctionIndex();
    if (from >= fxy.size())
        return -1;
    for (int32_t k = junctionStart_[from]; k < junctionStart_[from + 1]; ++k) {
        const int32_t i = junction_[static_cast<size_t>(k)];
        const edgeRec& e = edge[static_cast<size_t>(i)];
        if ((e.a == from && e.b == to) || (e.a == to && e.b == from)) {
            goingforward = e.a == from;
            return i;
        }
    }
    return -1;
}

void Ttriangles::edgesChanged() {
    edgeIndexValid_ = false;
    junctionValid_ = false;
    nodeTree_.reset();
    edgeTree_.reset();
}

TiList Ttriangles::getJunction(int32_t index) {
    TiList out;
    buildJunctionIndex();
    if (index < 0 || static_cast<size_t>(index) >= fxy.size())
        return out;
    const auto node = static_cast<uint32_t>(index);
    for (int32_t k = junctionStart_[node]; k < junctionStart_[node + 1]; ++k) {
        const edgeRec& r = edge[static_cast<size_t>(junction_[static_cast<size_t>(k)])];
        out.push_back(static_cast<int32_t>(r.a == node ? r.b : r.a));
    }
    return out;
}

TiList Ttriangles::getOrderedJunction(int32_t index) {
    TiList out = getJunction(index);
    angles.assign(out.size(), 0);
    if (out.empty())
        return out;
    const xyrec& p = fxy[static_cast<size_t>(index)];
    for (size_t i = 0; i < out.size(); ++i) {
        const xyrec& q = fxy[static_cast<size_t>(out[i])];
        angles[i] = trig->arcTan(q.x - p.x, q.y - p.y);
    }
    for (size_t j = 0; j < out.size(); ++j)
        for (size_t k = j + 1; k < out.size(); ++k)
            if (angles[k] < angles[j]) {
                std::swap(angles[k], angles[j]);
                std::swap(out[k], out[j]);
            }
    return out;
}

void Ttriangles::reportPercent(double percent) const {
    if (onPercent)
        onPercent(plat::round32(percent));
}

// ---------------------------------------------------------------------------------------------
// Building

// Insertion state.
//
// Vocabulary: `tris` holds the triangles while points go in (TbuildTri: corners, the neighbour
// across each edge, edge 0 running a-b, 1 b-c, 2 c-a, -1 at the outside, and the circle), and
// `nodeTri`, per node, a triangle that has the node as a corner (-1 for none). The links describe
// the network exactly while `walkable` holds; once an insertion leaves a network that is not a
// manifold (a point outside a start rectangle can), every later point is placed by testing every
// triangle.
//
// A walk starts near its point through a k-d tree over the points to insert, built before the
// first insertion with median splits across the wider side: each tree node remembers the last
// point inserted below it, and a new point starts from a triangle of the point remembered by the
// lowest of its own leaf's ancestors that has one. That point is near in any spread of the
// points, clustered ones included, so a walk takes a few steps and a build grows as n log n.
struct Ttriangles::TinsertState {
    std::vector<tin_p::TbuildTri> tris;
    // The boxes of the triangles whose `box` is 2: x1, y1, x2, y2.
    std::unordered_map<uint32_t, std::array<double, 4>> keptBox;
    std::vector<int32_t> nodeTri;
    bool walkable = true;
    int32_t lastTri = 0;
    uint32_t stamp = 0;
    tin_p::TnodeHash earlier;

    // The k-d tree: node `first` + i is point i; leafOf[i] its leaf, `recent` the last node
    // inserted below each of the 2 * size tree slots (slot 1 the root, slot size + leaf a leaf).
    uint32_t first = 0;
    size_t size = 0;
    std::vector<uint32_t> leafOf;
    std::vector<int32_t> recent;
    uint32_t current = 0;

    // One edge of a cavity's outline, as its triangle lists it, with the triangle beyond it.
    struct Tside {
        uint32_t a;
        uint32_t b;
        int32_t outside;
        xyrec pa;
        xyrec pb;
    };
    std::vector<int32_t> cavity;
    std::vector<Tside> outline;
    std::vector<std::array<uint32_t, 3>> fan;

    // The triangles made so far (by addTri) become the start of the insertion, each keeping
    // the circle and box it has.
    void take(const Txyvalues& xy, const std::vector<TriRec>& from) {
        tris.assign(from.size(), {});
        keptBox.clear();
        for (size_t i = 0; i < from.size(); ++i) {
            const TriRec& r = from[i];
            tin_p::TbuildTri& one = tris[i];
            one.c = {r.a, r.b, r.c};
            one.p = {xy[r.a], xy[r.b], xy[r.c]};
            one.Cx = r.Cx;
            one.Cy = r.Cy;
            one.Cradius = r.Cradius;
            one.box = 2;
            keptBox[static_cast<uint32_t>(i)] = {r.x1, r.y1, r.x2, r.y2};
        }
    }

    // The box of three corners as the toolbox's least and greatest give it.
    static std::array<double, 4> boxOf(const xyrec& pa, const xyrec& pb, const xyrec& pc) {
        const auto lo = [](double a, double b) { return a < b ? a : b; };
        const auto hi = [](double a, double b) { return a > b ? a : b; };
        return {lo(lo(pa.x, pb.x), pc.x), lo(lo(pa.y, pb.y), pc.y), hi(hi(pa.x, pb.x), pc.x),
                hi(hi(pa.y, pb.y), pc.y)};
    }

    // Gives the triangle new corners with their circle; collinear corners keep the circle and
    // box the triangle had.
    void setCorners(size_t slot, uint32_t a, uint32_t b, uint32_t c, const xyrec& pa,
                    const xyrec& pb, const xyrec& pc) {
        tin_p::TbuildTri& one = tris[slot];
        double cx = 0;
        double cy = 0;
        double radius = 0;
        if (tin_p::circumcircle(pa.x, pa.y, pb.x, pb.y, pc.x, pc.y, cx, cy, radius)) {
            one.Cx = cx;
            one.Cy = cy;
            one.Cradius = radius;
            one.box = 0;
        } else if (one.box == 0) {
            keptBox[static_cast<uint32_t>(slot)] = boxOf(one.p[0], one.p[1], one.p[2]);
            one.box = 2;
        }
        one.c = {a, b, c};
        one.p = {pa, pb, pc};
    }

    // The finished triangles with their boxes, and their links when they still describe the
    // network.
    // With them, per triangle, whether C lies not right of A->B.
    void give(std::vector<TriRec>& to, std::vector<std::array<int32_t, 3>>& links,
              std::vector<uint8_t>& leftTurn) const {
        // Each written once: the arrays are large, and a fill before the writes would double
        // the traffic.
        to.clear();
        to.reserve(tris.size());
        if (tris.size() >= 2 * hugePagesFrom)
            adviseHugePages(to);
        leftTurn.clear();
        leftTurn.reserve(tris.size());
        links.clear();
        if (walkable) {
            links.reserve(tris.size());
            if (tris.size() >= 2 * hugePagesFrom)
                adviseHugePages(links);
        }
        for (size_t i = 0; i < tris.size(); ++i) {
            const tin_p::TbuildTri& one = tris[i];
            TriRec r;
            r.a = one.c[0];
            r.b = one.c[1];
            r.c = one.c[2];
            r.Cx = one.Cx;
            r.Cy = one.Cy;
            r.Cradius = one.Cradius;
            std::array<double, 4> box{};
            if (one.box == 0)
                box = boxOf(one.p[0], one.p[1], one.p[2]);
            else if (one.box == 2)
                box = keptBox.at(static_cast<uint32_t>(i));
            r.x1 = box[0];
            r.y1 = box[1];
            r.x2 = box[2];
            r.y2 = box[3];
            to.push_back(r);
            if (walkable)
                links.push_back(one.nb);
            leftTurn.push_back(trig->rightOfLine(one.p[2].x, one.p[2].y, one.p[0].x, one.p[0].y,
                                                 one.p[1].x, one.p[1].y)
                                   ? 0
                                   : 1);
        }
    }

    // A point to place in the tree, with its coordinates at hand for the splits; NaN sorts as
    // +infinity, so that the comparison stays a strict weak order.
    struct Tkey {
        double x;
        double y;
        uint32_t i;
    };
    void buildTree(const Txyvalues& xy, uint32_t from, size_t n) {
        first = from;
        size = 1;
        while (size < n)
            size *= 2;
        recent.clear();
        recent.reserve(2 * size);
        if (n >= hugePagesFrom)
            adviseHugePages(recent);
        recent.assign(2 * size, -1);
        std::vector<Tkey> order(n);
        for (size_t i = 0; i < n; ++i) {
            const xyrec& p = xy[from + i];
            order[i] = {std::isnan(p.x) ? HUGE_VAL : p.x, std::isnan(p.y) ? HUGE_VAL : p.y,
                        static_cast<uint32_t>(i)};
        }
        split(order, 0, size, n);
        leafOf.assign(n, 0);
        for (size_t p = 0; p < n; ++p)
            leafOf[order[p].i] = static_cast<uint32_t>(p);
    }
    static void split(std::vector<Tkey>& order, size_t lo, size_t hi, size_t n) {
        const size_t end = std::min(hi, n);
        if (end <= lo + 1)
            return;
        double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
        for (size_t p = lo; p < end; ++p) {
            x0 = std::min(x0, order[p].x);
            x1 = std::max(x1, order[p].x);
            y0 = std::min(y0, order[p].y);
            y1 = std::max(y1, order[p].y);
        }
        const bool alongX = !(y1 - y0 > x1 - x0);
        const size_t mid = lo + (hi - lo) / 2;
        if (mid < end) {
            const auto b = order.begin();
            const auto before = [alongX](const Tkey& i, const Tkey& j) {
                return alongX ? i.x < j.x : i.y < j.y;
            };
            std::nth_element(b + static_cast<std::ptrdiff_t>(lo),
                             b + static_cast<std::ptrdiff_t>(mid),
                             b + static_cast<std::ptrdiff_t>(end), before);
            split(order, mid, hi, n);
        }
        split(order, lo, mid, n);
    }
    [[nodiscard]] int32_t startFor(double, double) const {
        if (current >= first && current - first < leafOf.size()) {
            for (size_t v = (size + leafOf[current - first]) / 2; v >= 1; v /= 2) {
                const int32_t node = recent[v];
                if (node >= 0 && nodeTri[static_cast<size_t>(node)] >= 0)
                    return nodeTri[static_cast<size_t>(node)];
            }
        }
        return lastTri;
    }
    // The start of a walk reads a chain of scattered places: tree slots, then the node they
    // remember, then its triangle. Each point asks for its part of the chains of the points a
    // little ahead, so that theirs are at hand when they come: the tree slots of the point 8
    // ahead, the node of the point 4 ahead, the triangle of the point 2 ahead. This changes no
    // result, only how long the reads wait.
    void prefetchAhead(uint32_t k) const {
        const auto leafSlot = [this](uint32_t node) -> size_t {
            if (node < first || node - first >= leafOf.size())
                return 0;
            return size + leafOf[node - first];
        };
        size_t v = leafSlot(k + 8);
        for (int level = 0; level < 9 && v >= 1; ++level, v /= 2)
            __builtin_prefetch(&recent[v]);
        for (v = leafSlot(k + 4) / 2; v >= 1; v /= 2)
            if (recent[v] >= 0) {
                __builtin_prefetch(&nodeTri[static_cast<size_t>(recent[v])]);
                break;
            }
        for (v = leafSlot(k + 2) / 2; v >= 1; v /= 2) {
            const int32_t node = recent[v];
            if (node >= 0 && nodeTri[static_cast<size_t>(node)] >= 0) {
                const auto* one = &tris[static_cast<size_t>(nodeTri[static_cast<size_t>(node)])];
                __builtin_prefetch(one);
                __builtin_prefetch(&one->p);
                break;
            }
        }
    }
    void remember(uint32_t k, int32_t id) {
        lastTri = id;
        if (k >= first && k - first < leafOf.size())
            for (size_t v = size + leafOf[k - first]; v >= 1; v /= 2)
                recent[v] = static_cast<int32_t>(k);
    }

    // Links every triangle to its neighbours from scratch: after the start triangles, and after
    // a point placed by testing every triangle.
    void relink(size_t nodes) {
        for (tin_p::TbuildTri& one : tris)
            one.nb = {-1, -1, -1};
        nodeTri.assign(nodes, -1);
        std::vector<std::pair<uint64_t, uint32_t>> sides;
        sides.reserve(tris.size() * 3);
        for (size_t n = 0; n < tris.size(); ++n) {
            const auto& c = tris[n].c;
            for (uint32_t e = 0; e < 3; ++e) {
                sides.emplace_back(edgeKey(c[e], c[(e + 1) % 3]), static_cast<uint32_t>(n * 3 + e));
                if (c[e] < nodes)
                    nodeTri[c[e]] = static_cast<int32_t>(n);
            }
        }
        std::sort(sides.begin(), sides.end());
        for (size_t i = 0; i < sides.size();) {
            size_t j = i + 1;
            while (j < sides.size() && sides[j].first == sides[i].first)
                ++j;
            if (j - i > 2) {
                walkable = false;
                return;
            }
            if (j - i == 2) {
                const uint32_t s = sides[i].second;
                const uint32_t q = sides[i + 1].second;
                tris[s / 3].nb[s % 3] = static_cast<int32_t>(q / 3);
                tris[q / 3].nb[q % 3] = static_cast<int32_t>(s / 3);
            }
            i = j;
        }
    }

    // The triangles whose circles hold the point, by testing every one.
    void collectByScan(double x, double y, std::vector<int32_t>& found) const {
        for (size_t i = 0; i < tris.size(); ++i) {
            const tin_p::TbuildTri& one = tris[i];
            if (tin_p::inCircle(one.Cx, one.Cy, one.Cradius, x, y))
                found.push_back(static_cast<int32_t>(i));
        }
    }
};

bool Ttriangles::insertNode(uint32_t k, TinsertState& st) {
    const double x = fxy[k].x;
    const double y = fxy[k].y;

    // A point on an earlier node, or too near one, would give flat or needle triangles: it is
    // left out before anything changes.
    const bool near = st.earlier.near(fxy, k, minProximity);
    st.earlier.add(fxy, k);
    if (near)
        return false;

    std::vector<int32_t>& cavity = st.cavity;
    std::vector<TinsertState::Tside>& outline = st.outline;
    auto& tris = st.tris;
    cavity.clear();
    outline.clear();
    st.current = k;
    bool walked = false;
    if (st.walkable)
        walked = tin_p::collectByWalk(tris, x, y, st, cavity);
    if (walked) {
        // The cavity's outline: the edges of its triangles that have no cavity triangle beyond
        // them, in triangle order and a-b, b-c, c-a within a triangle.
        for (const int32_t c : cavity) {
            const tin_p::TbuildTri& old = tris[static_cast<size_t>(c)];
            for (size_t e = 0; e < 3; ++e) {
                const int32_t n = old.nb[e];
                if (n < 0 || tris[static_cast<size_t>(n)].taken != st.stamp)
                    outline.push_back(
                        {old.c[e], old.c[(e + 1) % 3], n, old.p[e], old.p[(e + 1) % 3]});
            }
        }
    } else {
        cavity.clear();
        st.collectByScan(x, y, cavity);
        // The same outline by toggling each edge: one met twice lies inside the cavity.
        const auto toggle = [this, &outline](uint32_t p, uint32_t q) {
            for (size_t i = 0; i < outline.size(); ++i)
                if ((outline[i].a == p && outline[i].b == q) ||
                    (outline[i].a == q && outline[i].b == p)) {
                    outline.erase(outline.begin() + static_cast<std::ptrdiff_t>(i));
                    return;
                }
            outline.push_back({p, q, -1, fxy[p], fxy[q]});
        };
        for (const int32_t c : cavity) {
            const auto& corner = tris[static_cast<size_t>(c)].c;
            toggle(corner[0], corner[1]);
            toggle(corner[1], corner[2]);
            toggle(corner[2], corner[0]);
        }
    }
    // A star-shaped cavity of m triangles has m + 2 outline edges; anything else (no triangle
    // at all, or a cavity broken by rounding) cannot be filled, and the point is left out.
    if (outline.size() != cavity.size() + 2) {
        r_base::log("Ttriangles: point " + std::to_string(k) + " left out: cavity of " +
                    std::to_string(cavity.size()) + " triangles has " +
                    std::to_string(outline.size()) + " outline edges");
        return false;
    }

    cavity.push_back(static_cast<int32_t>(tris.size()));
    cavity.push_back(static_cast<int32_t>(tris.size() + 1));
    tris.resize(tris.size() + 2);
    for (size_t j = 0; j < cavity.size(); ++j) {
        const TinsertState::Tside& side = outline[j];
        st.setCorners(static_cast<size_t>(cavity[j]), side.b, side.a, k, side.pb, side.pa, fxy[k]);
    }
    if (walked)
        linkFan(k, st);
    else if (st.walkable)
        st.relink(fxy.size());
    st.remember(k, cavity.back());
    return true;
}

// Links the triangles just made round node k: each to the triangle beyond its outline edge
// (which now points back at it), and to its two neighbours in the fan through the outline
// corners they share. Until that is done the links do not describe the network.
void Ttriangles::linkFan(uint32_t k, TinsertState& st) {
    const std::vector<int32_t>& cavity = st.cavity;
    const std::vector<TinsertState::Tside>& outline = st.outline;
    auto& tris = st.tris;
    st.walkable = false;
    for (size_t j = 0; j < cavity.size(); ++j) {
        const auto slot = static_cast<size_t>(cavity[j]);
        const TinsertState::Tside& side = outline[j];
        tris[slot].nb[0] = side.outside;
        if (side.outside >= 0) {
            tin_p::TbuildTri& o = tris[static_cast<size_t>(side.outside)];
            for (size_t e = 0; e < 3; ++e)
                if (edgeKey(o.c[e], o.c[(e + 1) % 3]) == edgeKey(side.a, side.b))
                    o.nb[e] = static_cast<int32_t>(slot);
        }
        st.nodeTri[side.a] = static_cast<int32_t>(slot);
        st.nodeTri[side.b] = static_cast<int32_t>(slot);
    }
    st.nodeTri[k] = cavity.back();
    // The triangle (side.b, side.a, k): edge 1 runs from side.a to k, edge 2 from k to side.b.
    // Each outline corner belongs to two outline edges, and the triangles on those two edges are
    // neighbours through it; a corner met more often means a pinched cavity, which these links
    // cannot describe. In the usual outline each corner starts one edge and ends another: the
    // triangle on the edge that starts at it is linked by its edge 1 to the one on the edge that
    // ends at it, by its edge 2.
    const size_t m = outline.size();
    if (m <= 64) {
        std::array<uint8_t, 64> endsAt{};
        uint64_t used = 0;
        bool plain = true;
        for (size_t j = 0; j < m && plain; ++j) {
            size_t hit = m;
            for (size_t i = 0; i < m; ++i)
                if (outline[i].b == outline[j].a) {
                    plain = plain && hit == m;
                    hit = i;
                }
            plain = plain && hit < m && ((used >> hit) & 1) == 0;
            if (plain) {
                used |= uint64_t{1} << hit;
                endsAt[j] = static_cast<uint8_t>(hit);
            }
        }
        if (plain) {
            for (size_t j = 0; j < m; ++j) {
                const int32_t starting = cavity[j];
                const int32_t ending = cavity[endsAt[j]];
                tris[static_cast<size_t>(starting)].nb[1] = ending;
                tris[static_cast<size_t>(ending)].nb[2] = starting;
            }
            st.walkable = true;
            return;
        }
    }
    // Otherwise every corner's two listings are found by sorting.
    auto& fan = st.fan;
    fan.clear();
    for (size_t j = 0; j < m; ++j) {
        const auto slot = static_cast<uint32_t>(cavity[j]);
        fan.push_back({outline[j].a, slot, 1});
        fan.push_back({outline[j].b, slot, 2});
    }
    std::sort(fan.begin(), fan.end());
    for (size_t i = 0; i < fan.size(); i += 2) {
        if (i + 1 >= fan.size() || fan[i + 1][0] != fan[i][0] ||
            (i + 2 < fan.size() && fan[i + 2][0] == fan[i][0]))
            return;
        tris[fan[i][1]].nb[fan[i][2]] = static_cast<int32_t>(fan[i + 1][1]);
        tris[fan[i + 1][1]].nb[fan[i + 1][2]] = static_cast<int32_t>(fan[i][1]);
    }
    st.walkable = true;
}

void Ttriangles::setXY(const Txyvalues& points) {
    std::string mark = "a";
    try {
        isgrid = false;
        tri.clear();
        fxy = points;
        trianglesChanged();
        edgesChanged();
        const size_t n = points.size();
        minx = 2147483647.0;
        miny = 2147483647.0;
        maxx = -2147483647.0;
        maxy = -2147483647.0;
        for (const xyrec& p : points) {
            minx = std::min(minx, p.x);
            miny = std::min(miny, p.y);
            maxx = std::max(maxx, p.x);
            maxy = std::max(maxy, p.y);
        }
        mark = "b";
        const double w = maxx - minx;
        const double h = maxy - miny;

        TinsertState st;
        st.earlier.init(minProximity);
        // Each point adds two triangles: room for all of them moves none of them later.
        st.tris.reserve(2 * n + 4);
        st.nodeTri.reserve(n + 4);
        if (n >= hugePagesFrom) {
            adviseHugePages(st.tris);
            adviseHugePages(st.nodeTri);
        }
        // The triangles' neighbours from the insertion, while they describe the network.
        std::vector<std::array<int32_t, 3>> links;
        // Per triangle, whether its corners run anticlockwise; read from the positions each
        // triangle keeps.
        std::vector<uint8_t> leftTurn;
        const auto insertAll = [&](uint32_t first) {
            for (size_t i = 0; i < n; ++i) {
                reportPercent(static_cast<double>(i) / static_cast<double>(n) * 50);
                const auto k = static_cast<uint32_t>(i + first);
                try {
                    st.prefetchAhead(k);
                    insertNode(k, st);
                } catch (const std::exception& ex) {
                    // One point that cannot be placed must not cost the whole network.
                    r_base::log("Ttriangles: point " + std::to_string(k) +
                                " left out: " + ex.what());
                }
            }
            st.give(tri, links, leftTurn);
        };

        if (userectangle) {
            mark = "c";
            fxy.clear();
            fxy.push_back({sx1, sy1});
            fxy.push_back({sx1, sy2});
            fxy.push_back({sx2, sy2});
            fxy.push_back({sx2, sy1});
            fxy.insert(fxy.end(), points.begin(), points.end());
            addTri(0, 1, 2);
            addTri(0, 2, 3);
            st.take(fxy, tri);
            st.relink(fxy.size());
            st.buildTree(fxy, 4, n);
            st.lastTri = 1;
            for (uint32_t c = 0; c < 4; ++c)
                st.earlier.add(fxy, c);
            st.earlier.markRepeats(fxy, fxy.size());
            insertAll(4);
        } else {
            mark = "d";
            if (n == 3) {
                addTri(0, 1, 2);
            } else {
                fxy.push_back({minx - 1.05 * w, miny - h / 20});
                fxy.push_back({(minx + maxx) / 2, maxy + 0.55 * h});
                fxy.push_back({maxx + 1.05 * w, miny - h / 20});
                const auto nn = static_cast<uint32_t>(n);
                addTri(nn, nn + 1, nn + 2);
                st.take(fxy, tri);
                st.relink(fxy.size());
                st.buildTree(fxy, 0, n);
                st.earlier.markRepeats(fxy, n);
                insertAll(0);
                mark = "e";
                mark = "f";
                fxy.resize(n);
                // The triangles on a start corner go; the neighbour links follow the others to
                // their new places.
                std::vector<int32_t> moved(tri.size(), -1);
                size_t kept = 0;
                for (size_t i = 0; i < tri.size(); ++i) {
                    const TriRec& r = tri[i];
                    if (r.a >= nn || r.b >= nn || r.c >= nn)
                        continue;
                    moved[i] = static_cast<int32_t>(kept);
                    tri[kept] = r;
                    if (links.size() == moved.size())
                        links[kept] = links[i];
                    if (leftTurn.size() == moved.size())
                        leftTurn[kept] = leftTurn[i];
                    ++kept;
                }
                tri.resize(kept);
                if (leftTurn.size() == moved.size())
                    leftTurn.resize(kept);
                if (links.size() == moved.size()) {
                    links.resize(kept);
                    for (auto& around : links)
                        for (int32_t& l : around)
                            l = l < 0 ? -1 : moved[static_cast<size_t>(l)];
                }
            }
        }
        trianglesChanged();
        const bool linked = st.walkable && links.size() == tri.size();
        buildEdgesAndPerimeter(mark, linked ? &links : nullptr,
                               leftTurn.size() == tri.size() ? &leftTurn : nullptr);
    } catch (const std::exception&) {
        r_base::yo("Ttriangles: " + mark);
        clear();
    }
}

// Each undirected edge is listed once, where a triangle in order first has it, running as that
// triangle lists it; it has flags 3 when a later triangle lists it the other way round. The
// listings are grouped by their lower node and matched within each group, which gives what
// adding every triangle's edges in turn gives.
void Ttriangles::buildEdgesAndPerimeter(std::string& mark,
                                        const std::vector<std::array<int32_t, 3>>* links,
                                        const std::vector<uint8_t>* leftTurn) {
    edge.clear();
    edgesChanged();
    mark = "g";
    const size_t nt = tri.size();
    const size_t nodes = fxy.size();
    bool cornersKnown = true;
    // Which triangles had their second and third corners swapped: their edge e is the one the
    // insertion's links call 2 - e.
    std::vector<uint8_t> swapped(links ? nt : 0, 0);
    for (size_t i = 0; i < nt; ++i) {
        reportPercent(50 + static_cast<double>(i) / static_cast<double>(nt) * 50);
        TriRec& r = tri[i];
        if (r.a >= nodes || r.b >= nodes || r.c >= nodes) {
            cornersKnown = false;
            continue;
        }
        if (checkClockwise) {
            const xyrec& pa = fxy[r.a];
            const xyrec& pb = fxy[r.b];
            const xyrec& pc = fxy[r.c];
            if (leftTurn ? (*leftTurn)[i] != 0
                         : !trig->rightOfLine(pc.x, pc.y, pa.x, pa.y, pb.x, pb.y)) {
                std::swap(r.b, r.c);
                if (links)
                    swapped[i] = 1;
            }
        }
    }
    trianglesChanged();
    const auto ends = [this](size_t o) {
        const TriRec& r = tri[o / 3];
        const uint32_t c[3] = {r.a, r.b, r.c};
        return std::pair<uint32_t, uint32_t>{c[o % 3], c[(o % 3 + 1) % 3]};
    };
    if (cornersKnown && links) {
        // With the insertion's links each edge has at most one other triangle: the edge is
        // listed by the lower of the two, and is shared the other way round when the other
        // triangle runs from q to p.
        size_t count = 0;
        const auto across = [&](size_t i, size_t e) { return (*links)[i][swapped[i] ? 2 - e : e]; };
        for (size_t i = 0; i < nt; ++i)
            for (size_t e = 0; e < 3; ++e)
                if (across(i, e) < 0 || static_cast<size_t>(across(i, e)) > i)
                    ++count;
        edge.reserve(count);
        if (nt >= 2 * hugePagesFrom)
            adviseHugePages(edge);
        // The triangle across an edge lies anywhere: it is asked for a little ahead.
        constexpr size_t ahead = 16;
        for (size_t i = 0; i < nt; ++i)
            for (size_t e = 0; e < 3; ++e) {
                if (i + ahead < nt) {
                    const int32_t later = across(i + ahead, e);
                    if (later >= 0 && static_cast<size_t>(later) > i + ahead)
                        __builtin_prefetch(&tri[static_cast<size_t>(later)]);
                }
                const int32_t j = across(i, e);
                if (j >= 0 && static_cast<size_t>(j) < i)
                    continue;
                const auto [p, q] = ends(i * 3 + e);
                uint8_t flags = 1;
                if (j >= 0) {
                    const TriRec& o = tri[static_cast<size_t>(j)];
                    if ((o.a == q && o.b == p) || (o.b == q && o.c == p) || (o.c == q && o.a == p))
                        flags = 3;
                }
                edge.push_back(edgeRec{p, q, 0, flags});
            }
    } else if (!cornersKnown) {
        // A corner that is no node: the edges one by one, as added by hand.
        for (size_t o = 0; o < nt * 3; ++o)
            addedge(ends(o).first, ends(o).second, true);
    } else {
        std::vector<uint32_t> start(nodes + 1, 0);
        for (size_t o = 0; o < nt * 3; ++o) {
            const auto [p, q] = ends(o);
            ++start[std::min(p, q) + 1];
        }
        for (size_t i = 0; i < nodes; ++i)
            start[i + 1] += start[i];
        // Per group: (other node, listing), sorted, so that the listings of one edge follow
        // each other with the first listing first.
        std::vector<std::pair<uint32_t, uint32_t>> group(nt * 3);
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (size_t o = 0; o < nt * 3; ++o) {
            const auto [p, q] = ends(o);
            group[fill[std::min(p, q)]++] = {std::max(p, q), static_cast<uint32_t>(o)};
        }
        // 0: a later listing; 1: a first listing; 3: a first listing met the other way round.
        std::vector<uint8_t> flagOf(nt * 3, 0);
        for (size_t g = 0; g < nodes; ++g) {
            const auto b = group.begin() + start[g];
            const auto e = group.begin() + start[g + 1];
            std::sort(b, e);
            for (auto it = b; it != e;) {
                auto run = it + 1;
                const uint32_t firstA = ends(it->second).first;
                flagOf[it->second] = 1;
                for (; run != e && run->first == it->first; ++run)
                    if (ends(run->second).first != firstA)
                        flagOf[it->second] = 3;
                it = run;
            }
        }
        edge.reserve(static_cast<size_t>(
            std::count_if(flagOf.begin(), flagOf.end(), [](uint8_t f) { return f != 0; })));
        for (size_t o = 0; o < nt * 3; ++o)
            if (flagOf[o] != 0) {
                const auto [p, q] = ends(o);
                edge.push_back(edgeRec{p, q, 0, flagOf[o]});
            }
    }
    perimeter.clear();
    perimeterI.clear();
    mark = "h";
    if (checkClockwise && !tri.empty())
        walkPerimeter(mark);
}

void Ttriangles::walkPerimeter(std::string& mark) {
    int32_t k = -1;
    for (int32_t i = 0; i < edgeCount(); ++i)
        if (EdgeOfGroup(i)) {
            k = i;
            break;
        }
    mark = "h1 " + std::to_string(k) + " " + std::to_string(edgeCount()) + "  " +
           std::to_string(count());
    if (k < 0)
        return;
    // The walk reads the edges at the boundary's nodes alone. Unless the junction index is at
    // hand it is made for the ends of the boundary edges only, and for every node should the
    // walk leave them; an index of some nodes is not kept.
    if (junctionValid_) {
        walkBoundary(k, mark, nullptr);
        return;
    }
    std::vector<uint8_t> ends(fxy.size(), 0);
    for (const edgeRec& e : edge)
        if ((e.flags & 2) == 0) {
            if (e.a < ends.size())
                ends[e.a] = 1;
            if (e.b < ends.size())
                ends[e.b] = 1;
        }
    buildJunctionIndex(&ends);
    const bool done = walkBoundary(k, mark, &ends);
    junctionValid_ = false;
    if (!done)
        walkBoundary(k, mark, nullptr);
}

bool Ttriangles::walkBoundary(int32_t k, std::string& mark, const std::vector<uint8_t>* ends) {
    const edgeRec first = edge[static_cast<size_t>(k)];
    perimeter = {fxy[first.a], fxy[first.b]};
    perimeterI = {static_cast<int32_t>(first.a), static_cast<int32_t>(first.b)};
    const auto start = static_cast<int32_t>(first.a);
    int32_t previous = start;
    bool forward = true;
    mark = "h2";
    mark = "i";
    // A boundary that does not close within one step per edge is broken (a pinched or
    // inconsistent outline): it is dropped rather than walked for ever.
    const size_t limit = edge.size() + 1;
    size_t steps = 0;
    while (true) {
        mark = "i1";
        const edgeRec& e = edge[static_cast<size_t>(k)];
        const auto current = static_cast<int32_t>(forward ? e.b : e.a);
        if (ends && (static_cast<size_t>(current) >= ends->size() ||
                     (*ends)[static_cast<size_t>(current)] == 0))
            return false;
        mark = "i2";
        const TiList ring = getOrderedJunction(current);
        mark = "i3";
        const auto at = std::find(ring.begin(), ring.end(), previous);
        mark = "i4";
        if (at == ring.end())
            break;
        mark = "i5";
        const auto nextAt = (at + 1 == ring.end()) ? ring.begin() : at + 1;
        const int32_t next = *nextAt;
        k = junctionEdge(static_cast<uint32_t>(current), static_cast<uint32_t>(next), forward);
        mark = "i6";
        previous = current;
        mark = "i7 " + std::to_string(next);
        perimeter.push_back(fxy[static_cast<size_t>(next)]);
        perimeterI.push_back(next);
        if (next == start)
            break;
        if (++steps > limit || k < 0) {
            r_base::log("Ttriangles: the boundary walk did not close; boundary dropped");
            perimeter.clear();
            perimeterI.clear();
            return true;
        }
    }
    mark = "j";
    if (lineman->area(perimeter) < 0)
        std::reverse(perimeter.begin(), perimeter.end());
    return true;
}

void Ttriangles::LoadGrid(const Txyvalues& points, int32_t gridCols, int32_t gridRows) {
    fxy = points;
    edgesChanged();
    LoadGrid(gridCols, gridRows);
}

void Ttriangles::LoadGrid(int32_t gridCols, int32_t gridRows) {
    if (fxy.size() < 4)
        return;
    // A size that does not fit the nodes would index past them.
    if (gridCols < 2 || gridRows < 2 ||
        static_cast<int64_t>(gridCols) * gridRows > static_cast<int64_t>(fxy.size())) {
        r_base::log("Ttriangles: grid of " + std::to_string(gridCols) + " x " +
                    std::to_string(gridRows) + " does not fit " + std::to_string(fxy.size()) +
                    " nodes");
        return;
    }
    cols = gridCols;
    rows = gridRows;
    isgrid = true;
    minx = miny = 2147483647.0;
    maxx = maxy = -2147483647.0;
    for (const xyrec& p : fxy) {
        minx = std::min(minx, p.x);
        miny = std::min(miny, p.y);
        maxx = std::max(maxx, p.x);
        maxy = std::max(maxy, p.y);
    }
    tri.clear();
    const auto uc = static_cast<uint32_t>(cols);
    const auto boxOf = [this](TriRec& r) {
        const xyrec& pa = fxy[r.a];
        const xyrec& pb = fxy[r.b];
        const xyrec& pc = fxy[r.c];
        r.x1 = trig->least(pa.x, pb.x, pc.x);
        r.y1 = trig->least(pa.y, pb.y, pc.y);
        r.x2 = trig->greatest(pa.x, pb.x, pc.x);
        r.y2 = trig->greatest(pa.y, pb.y, pc.y);
    };
    for (int32_t r = 0; r + 1 < rows; ++r)
        for (int32_t c = 0; c + 1 < cols; ++c) {
            const auto e = static_cast<uint32_t>(r * cols + c);
            TriRec t1;
            t1.a = e;
            t1.b = e + uc;
            t1.c = e + 1;
            t1.Cx = (fxy[e].x + fxy[e + 1].x) / 2;
            t1.Cy = (fxy[e].y + fxy[e + 1].y) / 2;
            boxOf(t1);
            TriRec t2;
            t2.a = e + uc;
            t2.b = e + uc + 1;
            t2.c = e + 1;
            t2.Cx = (fxy[e + uc].x + fxy[e + uc + 1].x) / 2;
            t2.Cy = (fxy[e + uc].y + fxy[e + uc + 1].y) / 2;
            boxOf(t2);
            tri.push_back(t1);
            tri.push_back(t2);
        }
    trianglesChanged();
    perimeterI.assign(static_cast<size_t>(2 * rows + 2 * cols - 3), 0);
}

// ---------------------------------------------------------------------------------------------
// Files

void Ttriangles::SaveToIni(TQVini& ini, bool withZ) const {
    ini.EraseSection("nodes");
    ini.EraseSection("triangles");
    ini.EraseSection("edges");
    plat::TStringList lines;
    for (size_t i = 0; i < fxy.size(); ++i) {
        std::string v = std::to_string(i) + "=" + fixed3(fxy[i].x) + "," + fixed3(fxy[i].y);
        if (withZ)
            v += "," + fixed3(i < z.size() ? z[i] : 0);
        lines.add(std::move(v));
    }
    ini.WriteSection("nodes", &lines);
    lines.clear();
    for (size_t i = 0; i < tri.size(); ++i)
        lines.add(std::to_string(i) + "=" + std::to_string(tri[i].a) + "," +
                  std::to_string(tri[i].b) + "," + std::to_string(tri[i].c));
    ini.WriteSection("triangles", &lines);
    lines.clear();
    for (size_t i = 0; i < edge.size(); ++i)
        lines.add(std::to_string(i) + "=" + std::to_string(edge[i].a) + "," +
                  std::to_string(edge[i].b));
    ini.WriteSection("edges", &lines);
}

void Ttriangles::SaveToList(plat::TStringList& list) const {
    list.add("[nodes]");
    for (size_t i = 0; i < fxy.size(); ++i)
        list.add(std::to_string(i) + "=" + fixed3(fxy[i].x) + "," + fixed3(fxy[i].y));
    list.add("");
    list.add("[triangles]");
    for (size_t i = 0; i < tri.size(); ++i)
        list.add(std::to_string(i) + "=" + std::to_string(tri[i].a) + "," +
                 std::to_string(tri[i].b) + "," + std::to_string(tri[i].c));
    list.add("");
    list.add("[edges]");
    for (size_t i = 0; i < edge.size(); ++i)
        list.add(std::to_string(i) + "=" + std::to_string(edge[i].a) + "," +
                 std::to_string(edge[i].b));
    list.add("");
}

void Ttriangles::LoadFromIni(const TQVini& ini) {
    clear();
    z.clear();
    plat::TStringList lines;
    // A missing section reads as empty.
    ini.ReadSectionValues("nodes", lines);
    for (int i = 0; i < lines.count(); ++i) {
        const auto f = fieldsOf(lines[i]);
        fxy.push_back({realOf(f[0]), f.size() > 1 ? realOf(f[1]) : 0});
        z.push_back(f.size() > 2 ? realOf(f[2]) : 0);
    }
    const auto nodes = static_cast<uint32_t>(fxy.size());
    ini.ReadSectionValues("triangles", lines);
    for (int i = 0; i < lines.count(); ++i) {
        const auto f = fieldsOf(lines[i]);
        const uint32_t a = indexOf(f[0]);
        const uint32_t b = f.size() > 1 ? indexOf(f[1]) : 0;
        const uint32_t c = f.size() > 2 ? indexOf(f[2]) : 0;
        // A corner that is no node would index past the nodes: such a line is left out.
        if (a >= nodes || b >= nodes || c >= nodes) {
            r_base::log("Ttriangles: triangle line " + std::to_string(i) + " names no node");
            continue;
        }
        addTri(a, b, c);
    }
    ini.ReadSectionValues("edges", lines);
    for (int i = 0; i < lines.count(); ++i) {
        const auto f = fieldsOf(lines[i]);
        const uint32_t a = indexOf(f[0]);
        const uint32_t b = f.size() > 1 ? indexOf(f[1]) : 0;
        if (a >= nodes || b >= nodes) {
            r_base::log("Ttriangles: edge line " + std::to_string(i) + " names no node");
            continue;
        }
        edge.push_back(edgeRec{a, b, 0, 1});
    }
    edgesChanged();
}

} // namespace qv
