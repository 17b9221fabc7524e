/*
 * Repairs polygon and line layers in place: it removes overlaps, builds polygons from crossing
 * lines, stitches lines and snaps vertices to neighbours. Overlaps are handled by painting each
 * polygon and its neighbours on a small bitmap, tracing what is left, and building a network from
 * those pieces and the old outlines. Line work is cut through the lists in u, which gather
 * crossing positions per object and part and are valid only while linesToPolygons runs. The
 * snapping methods share one walk over vertices with neighbours in reach and differ in the
 * function they hand to it. Much of the code goes by object index, so loops that delete run from
 * the last object down.
 */
#include "topology/TpolyTidy.h"

#include "bitmap/TbitmapMono.h"
#include "bitmap/TrgnMake.h"
#include "foundation/Tutil.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/TpolyIntersect.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/gfx/DC.h"
#include "topology/TTwoPolys.h"
#include "topology/TboxGrid.h"
#include "topology/TtolGrid.h"
#include "topology/TvertexTidy.h"
#include "topology/r_nodesLinks.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

namespace qv {

namespace {

constexpr double kSpikeAngle = 0.12217304763960307;

struct Box {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Boxes that merely touch count as meeting, so neighbours with a shared edge are not missed.
    [[nodiscard]] bool meets(double a1, double b1, double a2, double b2) const {
        return a1 <= x2 && x1 <= a2 && b1 <= y2 && y1 <= b2;
    }
    [[nodiscard]] bool meets(const Tgob& o) const { return meets(o.x1, o.y1, o.x2, o.y2); }
};

Box boxOf(const Txyvalues& ring) {
    // Starts inside out, so the first vertex sets all four sides and an empty ring gives a box
    // that meets nothing finite.
    Box b{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const xyrec& p : ring) {
        b.x1 = std::min(b.x1, p.x);
        b.y1 = std::min(b.y1, p.y);
        b.x2 = std::max(b.x2, p.x);
        b.y2 = std::max(b.y2, p.y);
    }
    return b;
}

int32_t roundHalfEven(double v) {
    // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    return static_cast<int32_t>(std::nearbyint(v));
}

// Every vertex but the last of each part of at least two vertices.
template <class F> void forEachSnapVertex(Tgob& o, F&& f) {
    // The last vertex of a closed ring repeats the first, so visiting it would treat the same
    // corner twice. Indexes are handed over rather than references, and the function may change
    // the vertex through them.
    for (size_t k = 0; k < o.xy.size(); ++k) {
        Txyvalues& part = o.xy[k];
        if (part.size() < 2)
            continue;
        for (size_t v = 0; v + 1 < part.size(); ++v)
            f(k, v);
    }
}

// The first segment of the part, from its start, that passes within dist of (x, y): its index,
// the foot's fraction along it and the foot and its distance.
struct SegmentHit {
    int32_t seg = -1;
    double u = 0;
    xyrec foot{};
    double d = 0;
};
// Takes the first segment in reach, not the nearest: with dist 1, a segment at 0.8 wins over a
// later one at 0.2. On failure hit is left untouched.
bool firstSegment(const Txyvalues& part, double x, double y, double dist, SegmentHit& hit) {
    TlineMan& lm = toolbox();
    for (size_t s = 0; s + 1 < part.size(); ++s) {
        double u = 0;
        if (!lm.PointOnLine(x, y, part[s].x, part[s].y, part[s + 1].x, part[s + 1].y, dist, u))
            continue;
        // The foot and distance are read from the shared toolbox, so this must come before another
        // call changes them.
        hit = SegmentHit{static_cast<int32_t>(s), u, xyrec{lm.xc(), lm.yc()}, lm.vc()};
        return true;
    }
    return false;
}

} // namespace

TpolyTidy::TpolyTidy()
    : rgnMake(std::make_unique<TrgnMake>()), bm(std::make_unique<TbitmapMono>()) {
    bm->setSize(rasterSize, rasterSize);
    view.box = TRect{0, 0, rasterSize, rasterSize};
}

TpolyTidy::~TpolyTidy() = default;

// Made on first use and then shared by crop and cutLine, so a caller has to read its results
// before asking for the next crossing.
TpolyIntersect& TpolyTidy::intersector() {
    if (!pi)
        pi = std::make_unique<TpolyIntersect>(toolbox());
    return *pi;
}

// ---- overlaps ------------------------------------------------------------------------------

bool TpolyTidy::crop(TgobArray& g, TgobArray& target, int32_t index) {
    // Replaces polygon index by the parts of it that no other polygon covers. The bitmap tells
    // which parts remain, and exact coordinates are then put in place of the traced pixel corners.
    // Pieces go to target with the polygon's properties. False means there was nothing to crop, no
    // drawing context, or nothing left, and in the last case the polygon is deleted from g.
    Tgob* p = g.getItem(index);
    if (!p || p->obType() != obPolygon || p->xy.empty())
        return false;
    p->updateBounds(false);
    const Box pb{p->x1, p->y1, p->x2, p->y2};
    // Ground units per pixel, chosen so that the longer side fills the raster with one per cent to
    // spare. A polygon without extent would give 0, hence the small fallback.
    double mp = std::max(pb.x2 - pb.x1, pb.y2 - pb.y1) / rasterSize * 1.01;
    if (!(mp > 0))
        mp = 1e-6;
    view.box = TRect{0, 0, rasterSize, rasterSize};
    view.centrex = (pb.x1 + pb.x2) / 2;
    view.centrey = (pb.y1 + pb.y2) / 2;
    view.setmp(mp);
    // Three pixels of margin, so that a neighbour just beyond the box is drawn too and can cover
    // pixels at the edge.
    const double m = 3 * mp;
    const Box grown{pb.x1 - m, pb.y1 - m, pb.x2 + m, pb.y2 + m};
    bm->setSize(rasterSize, rasterSize);
    bm->fillBlack();
    plat::gfx::DC* dc = bm->getBMdc();
    if (!dc)
        return false;
    const auto draw = [&](const TpolyXyValues& rings) {
        Tpoints pts;
        TiList counts;
        if (view.screenXY(rings, pts, counts))
            dc->polyPolygon(pts, counts);
    };
    // The order matters: the polygon goes down in white first, and each neighbour painted over it
    // in black takes its share away. What stays white belongs to this polygon alone.
    bm->whiteBrush();
    draw(p->xy);
    bm->blackBrush();
    Txyvalues cands;
    TpolyIntersect& in = intersector();
    for (int32_t j = 0; j < g.getcount(); ++j) {
        Tgob* o = g.getItem(j);
        if (j == index || !o || o->obType() != obPolygon || !grown.meets(*o))
            continue;
        draw(o->xy);
        for (const Txyvalues& ring : o->xy) {
            if (ring.size() < 2 ||
                !grown.meets(boxOf(ring).x1, boxOf(ring).y1, boxOf(ring).x2, boxOf(ring).y2))
                continue;
            // Corners of the remaining shape can lie only at a neighbour's vertex inside the
            // polygon, at a crossing of the two outlines or at one of the polygon's own vertices.
            // These are gathered as exact candidates; the same point may be entered more than
            // once.
            for (size_t s = ring.size() - 1; s-- > 0;) {
                const xyrec& a = ring[s];
                const xyrec& b = ring[s + 1];
                if (!pb.meets(std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x),
                              std::max(a.y, b.y)))
                    continue;
                if (toolbox().inPolygon(a.x, a.y, p->xy))
                    cands.push_back(a);
                if (toolbox().inPolygon(b.x, b.y, p->xy))
                    cands.push_back(b);
                if (in.intersects(a.x, a.y, b.x, b.y, p->xy))
                    cands.insert(cands.end(), in.resultsXY.begin(), in.resultsXY.end());
            }
        }
    }
    for (const Txyvalues& ring : p->xy)
        cands.insert(cands.end(), ring.begin(), ring.end());
    plat::gfx::Region* rgn = rgnMake->MonoToRgn(*bm);
    if (!rgn) {
        // The neighbours cover it completely. Of two identical polygons the one handled first
        // goes, and the other no longer meets it and stays whole.
        g.Delete(index);
        return false;
    }
    TpolyPolyXYvalues outlines;
    rgnMake->RgnToXY(view, *rgn, outlines);
    // Candidates by cell of the search radius: a vertex looks in its cell and the eight around.
    const double reach = 4 * mp;
    TtolGrid<int32_t> grid(reach);
    for (size_t c = 0; c < cands.size(); ++c)
        grid.insert(cands[c].x, cands[c].y, static_cast<int32_t>(c));
    bool any = false;
    for (TpolyXyValues& poly : outlines) {
        TpolyXyValues rings;
        for (const Txyvalues& ring : poly) {
            Txyvalues out;
            int32_t lastTaken = -1;
            for (const xyrec& v : ring) {
                double best = reach;
                int32_t found = -1;
                std::vector<int32_t> near;
                grid.near(v.x, v.y, [&](int32_t c) { near.push_back(c); });
                // Sorting makes the result independent of the grid's order. Among candidates at
                // the same point the lowest index wins each time, so comparing indexes with
                // lastTaken is enough to catch a repeated corner.
                std::sort(near.begin(), near.end());
                for (const int32_t c : near) {
                    const xyrec& w = cands[static_cast<size_t>(c)];
                    if (std::fabs(w.x - v.x) > best || std::fabs(w.y - v.y) > best)
                        continue;
                    const double d = std::hypot(w.x - v.x, w.y - v.y);
                    if (d < best) {
                        best = d;
                        found = c;
                    }
                }
                // A traced corner with no candidate in reach is a step of the pixel outline and is
                // dropped, as is a second one that lands on the same candidate.
                if (found < 0 || found == lastTaken)
                    continue;
                out.push_back(cands[static_cast<size_t>(found)]);
                lastTaken = found;
            }
            // A closed triangle has four points, the last repeating the first; fewer cannot
            // enclose an area.
            if (out.size() >= 4)
                rings.push_back(std::move(out));
        }
        if (rings.empty())
            continue;
        Tgob* piece = target.add(obPolygon, rings);
        piece->inherit(*p);
        piece->updateBounds();
        any = true;
    }
    if (!any)
        log("crop: nothing traced of object " + std::to_string(index));
    return true;
}

void TpolyTidy::eliminateOverlaps(TgobArray& g, double minSliver) {
    // Crops the polygons, overlays the pieces with the remaining outlines and gives each face one
    // owner at most, so an overlap ends up with a single polygon. With minSliver at 0, faces
    // without an owner are dropped; below 0 they are kept with unclaimedStyle; above 0 smaller
    // faces are merged into a neighbour first, and those still without an owner are dropped.
    setproc("eliminateOverlaps");
    g.updateBounds();
    TgobArray a;
    a.inheritColumns(g);
    // From the last to the first, because crop may delete the polygon it is given and the indexes
    // still to come must not shift.
    for (int32_t i = g.getcount() - 1; i >= 0; --i) {
        if (onPercent) {
            const int32_t n = g.getcount();
            // One object: the run is all but done once it starts.
            setpercent(n > 1 ? roundHalfEven(100.0 * (n - 1 - i) / (n - 1)) : 100);
        }
        crop(g, a, i);
    }
    a.updateBounds();
    // A margin round the layer for the network's box: an extent of 1000 by 400 gives 5 on each
    // side.
    const double d = std::max(g.x2 - g.x1, g.y2 - g.y1) / 200;
    // The pieces alone would leave an overlap that both polygons lost open to the outside
    // wherever it reaches their edge, and its area would be lost: the polygons' own outlines go
    // into the network with the pieces so that every overlap and gap is a face of its own.
    TgobArray work;
    for (int32_t i = 0; i < a.getcount(); ++i)
        work.add(obPolygon, a.getItem(i)->xy);
    for (int32_t i = 0; i < g.getcount(); ++i)
        if (g.getItem(i)->obType() == obPolygon)
            work.add(obPolygon, g.getItem(i)->xy);
    work.updateBounds();
    TTwoPolys overlay;
    TlinksLite& net = overlay.loadForBox(&work, g.x1 - d, g.y1 - d, g.x2 + d, g.y2 + d, false);
    TgobArray f;
    f.inheritColumns(g);
    // Built only after cropping, since its hits are used as indexes into g and a deletion would
    // move them. From here g stays unchanged until the result replaces it.
    TpolyHitGrid finder(g);
    // Each face of the network takes the properties of the polygon of g at its seed point.
    const auto claim = [&](TgobArray& faces, bool keepUnclaimed) {
        f.clearObjects();
        for (int32_t k = 0; k < faces.getcount(); ++k) {
            Tgob& face = *faces.getItem(k);
            double x = 0, y = 0;
            seedOf(faces, face, x, y);
            int32_t hit = finder.find(x, y);
            // A face merged across a border may have its seed point in the part it gained.
            if (hit < 0)
                hit = r_nodesLinks::hitInside(g, face.xy);
            if (hit >= 0) {
                Tgob* out = f.add(obPolygon, face.xy);
                out->inherit(*g.getItem(hit));
                out->updateBounds();
            } else if (keepUnclaimed) {
                Tgob* out = f.add(obPolygon, face.xy);
                out->styleNumber = unclaimedStyle;
            } else {
                // Keeps the slots in step with the network's faces until the end.
                f.add(obPolygon, face.xy)->state = -1;
            }
        }
    };
    TgobArray* faces = &net.allPolys();
    claim(*faces, minSliver != 0);
    if (minSliver > 0) {
        for (int32_t k = faces->getcount() - 1; k >= 0; --k) {
            Tgob& face = *faces->getItem(k);
            // A face's index k is also how links name their sides, so the faces must not be
            // rebuilt until the loop is over. A link already switched off is passed over, so two
            // slivers side by side do not both rely on the same one.
            if (!(std::fabs(toolbox().area(face.xy)) < minSliver))
                continue;
            TlinkLite* longest = nullptr;
            double length = 0;
            for (auto& l : net.links)
                if (l->enabled && (l->leftIndex == k || l->rightIndex == k)) {
                    const double len = toolbox().linelength(l->xy);
                    if (len > length) {
                        length = len;
                        longest = l.get();
                    }
                }
            if (longest)
                longest->enabled = false;
        }
        // The merged faces have new indexes and shapes, so f is filled afresh and the first claim
        // is discarded.
        faces = &net.allPolys();
        claim(*faces, false);
    }
    // Drops the marked placeholders before the copy, from the end so that the remaining indexes
    // hold.
    for (int32_t k = f.getcount() - 1; k >= 0; --k)
        if (f.getItem(k)->state == -1)
            f.Delete(k);
    g.clearObjects();
    g.copy(f);
    g.updateBounds();
    setproc("");
}

// ---- lines ---------------------------------------------------------------------------------

void TpolyTidy::linesToPolygons(TgobArray& g, bool deleteDangles) {
    setproc("linesToPolygons");
    // One list of cut positions per part of each object, sized before cutting starts. Pieces added
    // to g later lie beyond the end of u and are not cut again.
    u.assign(static_cast<size_t>(g.getcount()), {});
    for (int32_t i = 0; i < g.getcount(); ++i)
        u[static_cast<size_t>(i)].assign(g.getItem(i)->xy.size(), {});
    const int32_t n = g.getcount();
    // The order makes each list complete in time: an object is compared with those before it and
    // crossings are noted for both. When its own turn comes, all later objects have already left
    // their crossings in its list. The earlier ones are still whole, so positions noted for them
    // stay valid.
    for (int32_t a = n - 1; a >= 0; --a) {
        if (n > 0)
            setpercent(roundHalfEven(100.0 * (n - a) / n));
        cutLine(g, a);
    }
    u.clear();
    TlinksLite net;
    net.MakeFromLines(g);
    if (deleteDangles)
        net.DeleteDangles();
    TgobArray& polys = net.allPolys();
    // The polygons are copied out of the network before g is emptied. Only their outlines return
    // to g, without columns or properties.
    TgobArray result;
    result.copy(polys);
    g.clearObjects();
    g.DeleteAllColumns();
    for (int32_t i = 0; i < result.getcount(); ++i)
        g.add(obPolygon, result.getItem(i)->xy);
    g.updateBounds();
    setproc("");
}

// Finds the crossings of object p with the objects before it, then cuts p. Object 0 has none
// before it but is still cut at what the others noted. After an exception p is left uncut.
void TpolyTidy::cutLine(TgobArray& g, int32_t p) {
    Tgob* op = g.getItem(p);
    if (!op || (op->obType() != obLine && op->obType() != obPolygon))
        return;
    if (static_cast<size_t>(p) >= u.size())
        return;
    int32_t step = 0;
    try {
        if (p > 0) {
            TpolyIntersect& in = intersector();
            // Crossings at line ends count too, so a line that ends on another still cuts it
            // there.
            in.excludeends = false;
            const Box grown{op->x1 - 1, op->y1 - 1, op->x2 + 1, op->y2 + 1};
            const auto n = static_cast<double>(u.size());
            for (int32_t s = p - 1; s >= 0; --s) {
                Tgob* other = g.getItem(s);
                step = s;
                if (!other || (other->obType() != obLine && other->obType() != obPolygon) ||
                    !grown.meets(*other))
                    continue;
                // The formula divides by p - 1, which is 0 for p of 1.
                if (p >= 2)
                    setpercent(roundHalfEven(
                        100.0 * (n - (p + static_cast<double>(p - 1 - s) / (p - 1))) / n));
                for (size_t k = 0; k < op->xy.size(); ++k)
                    for (size_t l = 0; l < other->xy.size(); ++l) {
                        if (!in.intersects(op->xy[k], other->xy[l]))
                            continue;
                        // Each result holds the position along p's part in x and along the other
                        // part in y, as vertex index plus fraction. A crossing at 2.5 on one and
                        // 0.25 on the other adds 2.5 to the first list and 0.25 to the second,
                        // both kept in ascending order for the split.
                        for (const xyzrec& r : in.results) {
                            if (util) {
                                util->addSorted(u[static_cast<size_t>(p)][k], true, r.x);
                                util->addSorted(u[static_cast<size_t>(s)][l], true, r.y);
                            } else {
                                auto& a = u[static_cast<size_t>(p)][k];
                                a.insert(std::upper_bound(a.begin(), a.end(), r.x), r.x);
                                auto& b = u[static_cast<size_t>(s)][l];
                                b.insert(std::upper_bound(b.begin(), b.end(), r.y), r.y);
                            }
                        }
                    }
            }
        }
    } catch (const std::exception&) {
        log("TpolyTidy.cutline " + std::to_string(step));
        return;
    }
    makecut(g, p);
}

// The first piece stays in the object and the others become line objects at the end of g, so no
// existing index changes. A part without cuts, or one that cannot be split, is left as it was.
void TpolyTidy::makecut(TgobArray& g, int32_t p) {
    Tgob* op = g.getItem(p);
    auto& lists = u[static_cast<size_t>(p)];
    for (size_t k = 0; k < op->xy.size() && k < lists.size(); ++k) {
        if (lists[k].empty())
            continue;
        TpolyXyValues pieces;
        if (!toolbox().splitchain(op->xy[k], pieces, lists[k]) || pieces.empty())
            continue;
        op->xy[k] = pieces[0];
        for (size_t i = 1; i < pieces.size(); ++i)
            g.add(obLine, pieces[i]);
        // Adding objects may make g rearrange its storage, so the pointer is fetched again.
        op = g.getItem(p);
    }
    op->updateBounds();
}

// Takes the lines out of g, joins those whose ends meet within the tolerance and adds them back
// after the other objects. Only coordinates are put back, not the lines' properties. Without a
// line in g the bounds are not recalculated.
void TpolyTidy::stitchLines(TgobArray& g, double tolerance) {
    TpolyXyValues lines;
    for (int32_t i = g.getcount() - 1; i >= 0; --i) {
        Tgob* o = g.getItem(i);
        if (o->obType() != obLine)
            continue;
        if (!o->xy.empty())
            lines.push_back(o->xy[0]);
        g.Delete(i);
    }
    if (lines.empty())
        return;
    // Gathered from the last object back: put them in the layer's order.
    std::reverse(lines.begin(), lines.end());
    // Ends that meet exactly are joined with a tolerance of 0 too.
    toolbox().StitchLines(lines, std::max(tolerance, trig->equality));
    for (const Txyvalues& l : lines)
        if (!l.empty())
            g.add(obLine, l);
    g.updateBounds();
}

void TpolyTidy::spaghettiLines(TgobArray& g, bool asPolygons) {
    // The tidied output is complete before g is emptied, and only coordinates are put back;
    // properties are not carried over.
    TvertexTidy tidy;
    tidy.setg(g);
    if (asPolygons) {
        TgobArray polys;
        tidy.SaveAsPolygons(polys, false);
        g.clearObjects();
        for (int32_t i = 0; i < polys.getcount(); ++i)
            g.add(obPolygon, polys.getItem(i)->xy);
    } else {
        TpolyXyValues lines;
        tidy.SaveAsLines(lines);
        g.clearObjects();
        for (const Txyvalues& l : lines)
            g.add(obLine, l);
    }
    g.updateBounds();
}

// ---- snapping ------------------------------------------------------------------------------

void TpolyTidy::nearObjects(TgobArray& g, int32_t r, double max, std::vector<int32_t>& out) {
    // Selects by bounding box alone, so an object listed here may still be out of reach; the
    // bounds must be up to date.
    out.clear();
    const Tgob* o = g.getItem(r);
    const Box grown{o->x1 - max, o->y1 - max, o->x2 + max, o->y2 + max};
    for (int32_t j = 0; j < g.getcount(); ++j)
        if (j != r && grown.meets(*g.getItem(j)))
            out.push_back(j);
}

template <class F> void TpolyTidy::eachVertexNearOthers(TgobArray& g, double max, F&& f) {
    // Calls f for each vertex of an object that has neighbours in reach and recalculates that
    // object's bounds if f reports a move. Objects are handled one after another, so a later one
    // sees its neighbours where they have already been moved.
    if (g.getcount() <= 1)
        return;
    std::vector<int32_t> near;
    for (int32_t r = 0; r < g.getcount(); ++r) {
        setpercent(roundHalfEven(100.0 * r / g.getcount()));
        nearObjects(g, r, max, near);
        if (near.empty())
            continue;
        Tgob& o = *g.getItem(r);
        bool moved = false;
        // The call stands on the left of the || on purpose: the other way round, the first move
        // would keep f from being called for the remaining vertices.
        forEachSnapVertex(o, [&](size_t k, size_t v) { moved = f(o, k, v, near) || moved; });
        if (moved)
            o.updateBounds();
    }
    setpercent(0);
}

void TpolyTidy::snapVertices(TgobArray& g, double max) {
    eachVertexNearOthers(g, max,
                         [&](Tgob& o, size_t k, size_t v, const std::vector<int32_t>& near) {
                             // Looks for the nearest vertex of a neighbour closer than max. Two
                             // vertices 0.4 apart with max 1: the first object moves onto the
                             // second, and when the second has its turn the distance is 0 and it
                             // stays.
                             const xyrec at = o.xy[k][v];
                             double best = max;
                             const xyrec* found = nullptr;
                             bool onVertex = false;
                             for (const int32_t j : near) {
                                 Tgob& other = *g.getItem(j);
                                 forEachSnapVertex(other, [&](size_t ok, size_t ov) {
                                     if (onVertex)
                                         return;
                                     const xyrec& w = other.xy[ok][ov];
                                     const double d = std::hypot(w.x - at.x, w.y - at.y);
                                     if (d == 0) {
                                         // The vertex lies on a neighbour's already: it stays.
                                         onVertex = true;
                                         return;
                                     }
                                     if (d < best) {
                                         best = d;
                                         found = &w;
                                     }
                                 });
                                 if (onVertex)
                                     break;
                             }
                             if (onVertex || !found)
                                 return false;
                             const xyrec to = *found;
                             o.xy[k][v] = to;
                             // The closing vertex was not visited itself, so it follows the first
                             // one to keep the ring closed.
                             if (v == 0)
                                 o.xy[k].back() = to;
                             return true;
                         });
}

void TpolyTidy::snapToLines(TgobArray& g, double max) {
    eachVertexNearOthers(g, max,
                         [&](Tgob& o, size_t k, size_t v, const std::vector<int32_t>& near) {
                             // The search distance shrinks with each hit, so a later part replaces
                             // the find only if it passes within that distance. It stops at 0,
                             // since nothing can be nearer.
                             const xyrec at = o.xy[k][v];
                             double best = max;
                             int32_t fObj = -1;
                             size_t fPart = 0;
                             SegmentHit found;
                             for (size_t jn = 0; jn < near.size() && best > 0; ++jn) {
                                 Tgob& other = *g.getItem(near[jn]);
                                 for (size_t ok = 0; ok < other.xy.size() && best > 0; ++ok) {
                                     SegmentHit hit;
                                     if (other.xy[ok].size() < 2 ||
                                         !firstSegment(other.xy[ok], at.x, at.y, best, hit))
                                         continue;
                                     best = hit.d;
                                     fObj = near[jn];
                                     fPart = ok;
                                     found = hit;
                                 }
                             }
                             if (fObj < 0)
                                 return false;
                             o.xy[k][v] = found.foot;
                             if (v == 0)
                                 o.xy[k].back() = found.foot;
                             // A foot inside the segment becomes a vertex of the neighbour too.
                             if (found.u > 0 && found.u < 1 && found.seg >= 0) {
                                 Txyvalues& part = g.getItem(fObj)->xy[fPart];
                                 // The foot goes between the segment's two ends: on segment 3 it
                                 // becomes vertex 4. At a fraction of 0 or 1 a vertex is there
                                 // already. A vertex that lay on the segment from the start does
                                 // not move but gives the neighbour this vertex as well.
                                 part.insert(part.begin() + found.seg + 1, found.foot);
                             }
                             return true;
                         });
}

void TpolyTidy::snapLinesToVertices(TgobArray& g, double max) {
    std::vector<int32_t> noted;
    eachVertexNearOthers(
        g, max, [&](Tgob& o, size_t k, size_t v, const std::vector<int32_t>& near) {
            // Works the other way round from snapToLines: the neighbour's segment is bent to the
            // vertex. This happens only if exactly one place is found; the loops stop at the
            // second, which makes the choice ambiguous. A foot on a segment's end is ignored, as
            // no vertex needs to be added there.
            const xyrec at = o.xy[k][v];
            double search = max;
            int32_t places = 0;
            int32_t pObj = -1, pSeg = -1;
            size_t pPart = 0;
            for (size_t jn = 0; jn < near.size() && places < 2; ++jn) {
                Tgob& other = *g.getItem(near[jn]);
                for (size_t ok = 0; ok < other.xy.size() && places < 2; ++ok) {
                    SegmentHit hit;
                    if (other.xy[ok].size() < 2 ||
                        !firstSegment(other.xy[ok], at.x, at.y, search, hit) || !(hit.u > 0) ||
                        !(hit.u < 1))
                        continue;
                    // Only across an empty gap.
                    const double mx = (at.x + hit.foot.x) / 2, my = (at.y + hit.foot.y) / 2;
                    // Any polygon over the midpoint between vertex and foot means that the space
                    // between them is not a gap.
                    if (g.hitPoly(mx, my) != -1)
                        continue;
                    ++places;
                    pObj = near[jn];
                    pPart = ok;
                    pSeg = hit.seg;
                    search = hit.d;
                }
            }
            if (places == 1) {
                Txyvalues& part = g.getItem(pObj)->xy[pPart];
                part.insert(part.begin() + pSeg + 1, at);
                noted.push_back(pObj);
            }
            // The vertex itself stays where it is.
            return false;
        });
    // The changed objects are the neighbours, whose bounds the shared walk does not recalculate.
    // An object noted twice is just done twice.
    for (const int32_t i : noted)
        g.getItem(i)->updateBounds();
}

void TpolyTidy::eliminateSpikes(TgobArray& g) {
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob& o = *g.getItem(i);
        for (Txyvalues& part : o.xy)
            toolbox().eliminateSpikes(part, kSpikeAngle);
        // Removing a spike can shrink the object, so its bounds are taken again.
        o.updateBounds();
    }
}

} // namespace qv
