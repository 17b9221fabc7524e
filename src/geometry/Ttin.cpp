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
#include <unordered_set>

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

} // namespace

// ---------------------------------------------------------------------------------------------
// Ttriangle

bool Ttriangle::findcircumcircle() {
    const double mabx = (xa + xb) / 2;
    const double maby = (ya + yb) / 2;
    const double macx = (xa + xc) / 2;
    const double macy = (ya + yc) / 2;
    const double div = -(xc - xa) * (yb - ya) + (yc - ya) * (xb - xa);
    if (div == 0 || !std::isfinite(div))
        return false;
    const double s = ((yc - ya) * (maby - macy) + (xc - xa) * (mabx - macx)) / div;
    Cx = mabx + (yb - ya) * s;
    Cy = maby - (xb - xa) * s;
    Cradius = trig->getdistance(Cx, Cy, xa, ya);
    return true;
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

const std::vector<TiList>& Ttriangles::junctionIndex() {
    if (!junctionValid_) {
        junction_.assign(fxy.size(), {});
        for (size_t i = 0; i < edge.size(); ++i) {
            const edgeRec& e = edge[i];
            if (e.a < junction_.size())
                junction_[e.a].push_back(static_cast<int32_t>(i));
            if (e.b < junction_.size() && e.b != e.a)
                junction_[e.b].push_back(static_cast<int32_t>(i));
        }
        junctionValid_ = true;
    }
    return junction_;
}

void Ttriangles::edgesChanged() {
    edgeIndexValid_ = false;
    junctionValid_ = false;
}

TiList Ttriangles::getJunction(int32_t index) {
    TiList out;
    const auto& j = junctionIndex();
    if (index < 0 || static_cast<size_t>(index) >= j.size())
        return out;
    const auto node = static_cast<uint32_t>(index);
    for (const int32_t e : j[static_cast<size_t>(index)]) {
        const edgeRec& r = edge[static_cast<size_t>(e)];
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

// Insertion state: the triangles on each edge (key -> up to two triangle indexes), the
// triangle to start the next walk from, and the earlier nodes for the proximity test.
struct Ttriangles::TinsertState {
    std::unordered_map<uint64_t, std::array<int32_t, 2>> edgeTris;
    int32_t lastTri = 0;
    // False once the map no longer describes a manifold network; every later point then falls
    // back to testing every triangle.
    bool walkable = true;
    std::vector<uint32_t> visited;
    uint32_t stamp = 0;
    // A coarse grid of the last triangle made in each cell, so that a walk starts near its
    // point: a walk from the last triangle alone crosses half the network for random input.
    std::vector<int32_t> hint;
    double hx0 = 0;
    double hy0 = 0;
    double hcw = 1;
    double hch = 1;
    int32_t hn = 0;

    void initHints(double x0, double y0, double x1, double y1, size_t points) {
        hn = static_cast<int32_t>(
            std::clamp(std::sqrt(static_cast<double>(points) / 4), 1.0, 1024.0));
        hx0 = x0;
        hy0 = y0;
        hcw = x1 > x0 ? (x1 - x0) / hn : 1;
        hch = y1 > y0 ? (y1 - y0) / hn : 1;
        hint.assign(static_cast<size_t>(hn) * static_cast<size_t>(hn), -1);
    }
    [[nodiscard]] size_t hintCell(double x, double y) const {
        const double fx = std::floor((x - hx0) / hcw);
        const double fy = std::floor((y - hy0) / hch);
        const auto clampCell = [this](double f) {
            return static_cast<size_t>(f > 0 ? (f < hn - 1 ? f : hn - 1) : 0);
        };
        return clampCell(fy) * static_cast<size_t>(hn) + clampCell(fx);
    }
    [[nodiscard]] int32_t startFor(double x, double y) const {
        if (hint.empty() || !std::isfinite(x) || !std::isfinite(y))
            return lastTri;
        const int32_t h = hint[hintCell(x, y)];
        return h >= 0 ? h : lastTri;
    }
    void remember(double x, double y, int32_t id) {
        lastTri = id;
        if (!hint.empty() && std::isfinite(x) && std::isfinite(y))
            hint[hintCell(x, y)] = id;
    }
    tin_p::TnodeHash earlier;

    void link(const TriRec& r, int32_t id) {
        for (const uint64_t k : {edgeKey(r.a, r.b), edgeKey(r.b, r.c), edgeKey(r.c, r.a)}) {
            auto& slot = edgeTris.try_emplace(k, std::array<int32_t, 2>{-1, -1}).first->second;
            if (slot[0] < 0)
                slot[0] = id;
            else if (slot[1] < 0)
                slot[1] = id;
            else
                walkable = false;
        }
    }
    void unlink(const TriRec& r, int32_t id) {
        for (const uint64_t k : {edgeKey(r.a, r.b), edgeKey(r.b, r.c), edgeKey(r.c, r.a)}) {
            const auto it = edgeTris.find(k);
            if (it == edgeTris.end())
                continue;
            auto& slot = it->second;
            if (slot[0] == id)
                slot[0] = -1;
            else if (slot[1] == id)
                slot[1] = -1;
            if (slot[0] < 0 && slot[1] < 0)
                edgeTris.erase(it);
        }
    }
    [[nodiscard]] int32_t across(uint64_t key, int32_t from) const {
        const auto it = edgeTris.find(key);
        if (it == edgeTris.end())
            return -1;
        return it->second[0] == from ? it->second[1] : it->second[0];
    }
};

void Ttriangles::collectByScan(double x, double y, std::vector<int32_t>& found) const {
    for (size_t i = 0; i < tri.size(); ++i)
        if (tin_p::inCircle(tri[i], x, y))
            found.push_back(static_cast<int32_t>(i));
}

bool Ttriangles::insertNode(uint32_t k, TinsertState& st) {
    const double x = fxy[k].x;
    const double y = fxy[k].y;

    // A point on an earlier node, or too near one, would give flat or needle triangles: it is
    // left out before anything changes.
    const bool near = st.earlier.near(fxy, x, y, minProximity);
    st.earlier.add(fxy, k);
    if (near)
        return false;

    std::vector<int32_t> cavity;
    bool walked = false;
    if (st.walkable)
        walked = tin_p::collectByWalk(tri, fxy, x, y, st, cavity);
    if (!walked) {
        cavity.clear();
        collectByScan(x, y, cavity);
    }

    // The cavity's outline: edges of the collected triangles met once, in the order met.
    std::vector<edgeRec> outline;
    const auto toggle = [&outline](uint32_t p, uint32_t q) {
        for (size_t i = 0; i < outline.size(); ++i)
            if ((outline[i].a == p && outline[i].b == q) ||
                (outline[i].a == q && outline[i].b == p)) {
                outline.erase(outline.begin() + static_cast<std::ptrdiff_t>(i));
                return;
            }
        outline.push_back(edgeRec{p, q, 0, 1});
    };
    for (const int32_t c : cavity) {
        const TriRec& r = tri[static_cast<size_t>(c)];
        toggle(r.a, r.b);
        toggle(r.b, r.c);
        toggle(r.c, r.a);
    }
    // A star-shaped cavity of m triangles has m + 2 outline edges; anything else (no triangle
    // at all, or a cavity broken by rounding) cannot be filled, and the point is left out.
    if (outline.size() != cavity.size() + 2) {
        r_base::log("Ttriangles: point " + std::to_string(k) + " left out: cavity of " +
                    std::to_string(cavity.size()) + " triangles has " +
                    std::to_string(outline.size()) + " outline edges");
        return false;
    }

    for (const int32_t c : cavity)
        st.unlink(tri[static_cast<size_t>(c)], c);
    cavity.push_back(static_cast<int32_t>(tri.size()));
    cavity.push_back(static_cast<int32_t>(tri.size() + 1));
    tri.resize(tri.size() + 2);
    for (size_t j = 0; j < cavity.size(); ++j) {
        const int32_t slot = cavity[j];
        TriRec& r = tri[static_cast<size_t>(slot)];
        r.a = outline[j].b;
        r.b = outline[j].a;
        r.c = k;
        updateCircumcircle(slot);
        st.link(r, slot);
    }
    st.remember(x, y, cavity.back());
    return true;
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
        if (n > 0)
            st.initHints(minx, miny, maxx, maxy, n);
        const auto insertAll = [&](uint32_t first) {
            for (size_t i = 0; i < n; ++i) {
                reportPercent(static_cast<double>(i) / static_cast<double>(n) * 50);
                const auto k = static_cast<uint32_t>(i + first);
                try {
                    insertNode(k, st);
                } catch (const std::exception& ex) {
                    // One point that cannot be placed must not cost the whole network.
                    r_base::log("Ttriangles: point " + std::to_string(k) +
                                " left out: " + ex.what());
                }
            }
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
            st.link(tri[0], 0);
            st.link(tri[1], 1);
            st.lastTri = 1;
            for (uint32_t c = 0; c < 4; ++c)
                st.earlier.add(fxy, c);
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
                st.link(tri[0], 0);
                insertAll(0);
                mark = "e";
                mark = "f";
                fxy.resize(n);
                std::erase_if(
                    tri, [nn](const TriRec& r) { return r.a >= nn || r.b >= nn || r.c >= nn; });
            }
        }
        trianglesChanged();
        buildEdgesAndPerimeter(mark);
    } catch (const std::exception&) {
        r_base::yo("Ttriangles: " + mark);
        clear();
    }
}

void Ttriangles::buildEdgesAndPerimeter(std::string& mark) {
    edge.clear();
    edgesChanged();
    edgeIndexValid_ = true; // empty list, empty index: appends keep it valid
    edgeIndex_.clear();
    mark = "g";
    const size_t nt = tri.size();
    for (size_t i = 0; i < nt; ++i) {
        reportPercent(50 + static_cast<double>(i) / static_cast<double>(nt) * 50);
        TriRec& r = tri[i];
        if (checkClockwise) {
            const xyrec& pa = fxy[r.a];
            const xyrec& pb = fxy[r.b];
            const xyrec& pc = fxy[r.c];
            if (!trig->rightOfLine(pc.x, pc.y, pa.x, pa.y, pb.x, pb.y))
                std::swap(r.b, r.c);
        }
        addedge(r.a, r.b, true);
        addedge(r.b, r.c, true);
        addedge(r.c, r.a, true);
    }
    trianglesChanged();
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
        k = findEdge(static_cast<uint32_t>(current), static_cast<uint32_t>(next), forward);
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
            return;
        }
    }
    mark = "j";
    if (lineman->area(perimeter) < 0)
        std::reverse(perimeter.begin(), perimeter.end());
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
