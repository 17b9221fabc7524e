/*
 * Lays the polygons of one drawing over those of another and keeps the resulting faces, each
 * tagged with the index of the object holding it in either drawing, or -1. intersect fills one
 * owning collection with these faces and with the first drawing's points, texts and line pieces.
 * The getters then select from it by tag into views that share its objects, and inheritAttributes
 * turns the tags back into attribute values. So intersect comes first, and both drawings must stay
 * alive, in the same order, while the tags are in use. The inheritAttributesFrom functions stand
 * apart: they pass columns and values between two collections by hit test.
 */
#include "topology/TtwoFiles.h"

#include "foundation/Tos.h"
#include "geometry/TpolyIntersect.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/Tcolumns.h"
#include "topology/TvertexTidy.h"
#include "topology/r_nodesLinks.h"
#include "topology/toolbox.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qv {

namespace {

using topo::toolbox;

// These positions hold only because addTagColumns runs on a collection that has no columns yet.
constexpr int32_t colA = 0;
constexpr int32_t colB = 1;
constexpr uint32_t integerType = 3;

void addTagColumns(TgobArray& g) {
    g.addColumn("a", "-1", integerType);
    g.addColumn("b", "-1", integerType);
}

Tgob& addTagged(TgobArray& g, int32_t type, const TpolyXyValues& parts, int32_t a, int32_t b) {
    Tgob* gob = g.add(type, parts);
    gob->setRawValue(colA, std::to_string(a));
    gob->setRawValue(colB, std::to_string(b));
    gob->updateBounds();
    return *gob;
}

// An empty value reads as -1, the same as the columns' default, so an untagged object counts as
// lying in neither drawing.
int32_t tagOf(Tgob& gob, int32_t column) {
    const std::string v = gob.getcol(column);
    return v.empty() ? -1 : Tos::StrToInt(v);
}

// The seed point of an object as its collection computes it afresh.
void seedOf(TgobArray& g, Tgob& gob, double& x, double& y) {
    // Resetting the stored seed forces getseed to work it out again. A caller can tell that no
    // seed was found by seedx still being seedNotComputed afterwards.
    gob.seedx = seedNotComputed;
    g.getseed(gob);
    x = gob.seedx;
    y = gob.seedy;
}

// A point strictly inside a polygon with its holes, off every edge: on a horizontal line between
// two vertex heights (so that it meets no vertex), the middle of the widest stretch inside. A
// face of the overlay holds no boundary of either drawing inside it, so such a point tells
// unambiguously which polygons hold the face; a seed point may fall on the face's own border,
// where a neighbour's boundary runs too. False for a polygon with no height.
bool interiorPoint(const TpolyXyValues& rings, double& x, double& y) {
    // Example: a square from 0 to 10 with a hole at x 2 to 4, y 1 to 9 has the heights 0, 1, 9,
    // 10. The widest gap is 1 to 9, so the line runs at y = 5 and crosses at x = 0, 2, 4, 10. The
    // stretches inside are 0 to 2 and 4 to 10, and the result is (7, 5).
    std::vector<double> ys;
    for (const Txyvalues& r : rings)
        for (const xyrec& v : r)
            ys.push_back(v.y);
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    if (ys.size() < 2)
        return false;
    std::vector<size_t> gaps(ys.size() - 1);
    for (size_t i = 0; i < gaps.size(); ++i)
        gaps[i] = i;
    // The widest gap comes first, since its middle is farthest from any vertex height and rounding
    // matters least there.
    std::sort(gaps.begin(), gaps.end(),
              [&](size_t a, size_t b) { return ys[a + 1] - ys[a] > ys[b + 1] - ys[b]; });
    std::vector<double> xs;
    // A height whose crossings leave no stretch of positive width is given up for the next gap, up
    // to eight. x and y are written only when a point is found, so false leaves them as they were.
    for (size_t k = 0; k < gaps.size() && k < 8; ++k) {
        const double yy = (ys[gaps[k]] + ys[gaps[k] + 1]) / 2;
        xs.clear();
        for (const Txyvalues& r : rings)
            for (size_t i = 0; i + 1 < r.size(); ++i) {
                const xyrec& p = r[i];
                const xyrec& q = r[i + 1];
                // The one-sided test skips horizontal edges, so the division is never by zero.
                // Rings must repeat their first vertex at the end, as only consecutive vertices
                // are joined here.
                if ((p.y < yy) != (q.y < yy))
                    xs.push_back(p.x + (yy - p.y) * (q.x - p.x) / (q.y - p.y));
            }
        std::sort(xs.begin(), xs.end());
        double best = 0;
        // Sorted crossings alternate between entering and leaving, so the stretches inside start
        // at the even positions. Holes drop out because their crossings are in the same list.
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            if (xs[i + 1] - xs[i] > best) {
                best = xs[i + 1] - xs[i];
                x = (xs[i] + xs[i + 1]) / 2;
                y = yy;
            }
        if (best > 0)
            return true;
    }
    return false;
}

int32_t columnCount(TgobArray& g) {
    return g.hasColumns() ? g.getColumns().getcount() : 0;
}

// An empty part gives an inverted box, from plus to minus infinity, which meets no other box.
void boxOf(const Txyvalues& part, double& x1, double& y1, double& x2, double& y2) {
    x1 = y1 = HUGE_VAL;
    x2 = y2 = -HUGE_VAL;
    for (const xyrec& v : part) {
        x1 = std::min(x1, v.x);
        y1 = std::min(y1, v.y);
        x2 = std::max(x2, v.x);
        y2 = std::max(y2, v.y);
    }
}

// The name a copied column takes in g: its own, or followed by " (2)" when g has it already.
std::string freeName(TgobArray& g, const std::string& name, int32_t existing) {
    if (!g.hasColumns())
        return name;
    Tcolumns& cols = g.getColumns();
    for (int32_t i = 0; i < existing && i < cols.getcount(); ++i)
        if (cols.getName(i) == name)
            return name + " (2)";
    return name;
}

// A copy of column c at the end of g's schema, under the name given.
void copyColumn(TgobArray& g, const Tcolumn& c, const std::string& name) {
    const int32_t k = g.addColumn(name, c.default_, c.datatype());
    if (Tcolumn* made = g.getColumns().getitem(k)) {
        made->assign(c);
        // Set after assign, so that the chosen name stands whatever assign brings over from c.
        made->name = name;
    }
}

} // namespace

TtwoFiles::TtwoFiles() {
    source = std::make_unique<TgobArray>();
    addTagColumns(*source);
}

TtwoFiles::~TtwoFiles() {
    // The views hold objects of source: they go first.
    g1.reset();
    g2.reset();
    g3.reset();
    g5.reset();
    g6.reset();
    holes.reset();
    source.reset();
    lil.reset();
}

// Joins two stages into one progress range: the vertex tidier fills 0 to 50, the link builder 50
// to 100. A report of 40 becomes 20 from the tidier and 70 from the builder.
void TtwoFiles::doPercent(plat::TObject* sender) {
    const auto* from = dynamic_cast<TqvObject*>(sender);
    if (!from)
        return;
    const double half = from->percent() / 2.0;
    setpercent(static_cast<int32_t>(std::nearbyint(sender == tidier_ ? half : 50 + half)));
}

// Answers whether some face lies in a polygon of both drawings; points and lines do not affect the
// answer. Objects of B other than polygons are ignored. Where polygons of one drawing overlap each
// other, a face still gets a single index for that drawing.
bool TtwoFiles::intersect(TgobArray& A, TgobArray& B) {
    setproc("intersect");
    // The views go before source is cleared, because they point at its objects. References
    // obtained from the getters before this call end here.
    holes.reset();
    g1.reset();
    g2.reset();
    g3.reset();
    g5.reset();
    g6.reset();
    originalA = &A;
    originalB = &B;
    source->clearObjects();

    TgobArray work;
    bool aPolygons = false;
    bool aOthers = false;
    for (int32_t i = 0; i < A.getcount(); ++i) {
        Tgob* gob = A.getItem(i);
        if (!gob)
            continue;
        if (gob->obType() == obPolygon) {
            if (!gob->xy.empty()) {
                work.add(obPolygon, gob->xy);
                aPolygons = true;
            }
        } else {
            aOthers = true;
        }
    }
    for (int32_t i = 0; i < B.getcount(); ++i) {
        Tgob* gob = B.getItem(i);
        if (gob && gob->obType() == obPolygon && !gob->xy.empty())
            work.add(obPolygon, gob->xy);
    }
    // Without a polygon in either drawing there is nothing to overlay or to hit, so source stays
    // empty, even if A has points or lines.
    if (work.getcount() == 0) {
        setproc("");
        return false;
    }

    bool inBoth = false;
    // When A has no polygons the overlay is skipped, and B's polygons then serve only to locate
    // A's points and lines.
    if (aPolygons) {
        TpolyXyValues lines;
        {
            work.updateBounds();
            TvertexTidy vt;
            vt.onPercent = {this, &TtwoFiles::doPercent};
            // Lets doPercent recognise the first stage. It is cleared before vt goes out of scope,
            // so that no pointer to a dead object is compared later.
            tidier_ = &vt;
            vt.setg(work);
            vt.SaveAsLines(lines);
            tidier_ = nullptr;
        }
        work.clearObjects();
        if (!lil)
            lil = std::make_unique<TlinksLite>();
        lil->clear();
        lil->onPercent = {this, &TtwoFiles::doPercent};
        lil->MakeFromLines(lines);
        TgobArray& faces = lil->allPolys();
        // Every face is classified before any is added: adding writes boxes, after which the
        // next hit test would bring the drawings' indexes up to date slot by slot.
        std::vector<std::pair<int32_t, int32_t>> tags(static_cast<size_t>(faces.getcount()),
                                                      {-1, -1});
        for (int32_t f = 0; f < faces.getcount(); ++f) {
            Tgob* face = faces.getItem(f);
            if (!face || face->xy.empty())
                continue;
            // A face too flat to have an interior point falls back on its seed point.
            double x = 0, y = 0;
            if (!interiorPoint(face->xy, x, y))
                seedOf(faces, *face, x, y);
            // The tags are positions in A and B, not in work, whose order plays no part once the
            // faces are built.
            tags[static_cast<size_t>(f)] = {A.hitPoly(x, y), B.hitPoly(x, y)};
        }
        for (int32_t f = 0; f < faces.getcount(); ++f) {
            Tgob* face = faces.getItem(f);
            if (!face || face->xy.empty())
                continue;
            const auto [ia, ib] = tags[static_cast<size_t>(f)];
            const TpolyXyValues& rings = face->xy;
            // A face in neither drawing is a gap enclosed by polygons. It goes to holes and not to
            // source, so the views never show it, and holes stays null when there is none.
            if (ia < 0 && ib < 0) {
                if (!holes)
                    holes = std::make_unique<TgobArray>();
                holes->add(obPolygon, rings)->updateBounds();
                continue;
            }
            addTagged(*source, obPolygon, rings, ia, ib);
            if (ia >= 0 && ib >= 0)
                inBoth = true;
        }
    }

    if (aOthers) {
        // Found first, added after, for the same reason as the faces.
        pending_.clear();
        for (int32_t r = 0; r < A.getcount(); ++r) {
            Tgob* gob = A.getItem(r);
            if (!gob || gob->xy.empty() || gob->xy[0].empty())
                continue;
            switch (gob->obType()) {
            case obPoint:
            case obText: {
                const xyrec& p = gob->xy[0][0];
                // A point or text outside every B polygon is still kept, with -1 for B, whereas
                // addLines drops the stretches of a line that lie outside B.
                pending_.push_back({gob->obType(), gob->xy, r, B.hitPoly(p.x, p.y)});
                break;
            }
            case obLine:
                addLines(A, B, r, *gob);
                break;
            default:
                break;
            }
        }
        for (const Tpiece& p : pending_)
            addTagged(*source, p.type, p.parts, p.a, p.b);
        pending_.clear();
    }
    source->updateBounds();
    setproc("");
    return inBoth;
}

void TtwoFiles::addLines(TgobArray& /*A*/, TgobArray& B, int32_t r, Tgob& line) {
    const Txyvalues& part = line.xy[0];
    if (part.size() < 2)
        return;
    if (!pi_)
        pi_ = std::make_unique<TpolyIntersect>(toolbox());
    double lx1 = 0, ly1 = 0, lx2 = 0, ly2 = 0;
    boxOf(part, lx1, ly1, lx2, ly2);
    // If no boundary cuts the line, one point of it answers for the whole. The middle of the first
    // segment is used because an end vertex may lie right on a boundary.
    const double mx = (part[0].x + part[1].x) / 2;
    const double my = (part[0].y + part[1].y) / 2;
    // Only the B polygons whose boxes meet the line's can cut it. The line is cut at all their
    // boundaries at once and every piece goes to the first B polygon holding it, as faces and
    // points do, so that B polygons that overlap never give the same stretch twice.
    std::vector<int32_t> candidates;
    B.boxCandidates(lx1, ly1, lx2, ly2, candidates);
    TpolyXyValues rings;
    for (const int32_t s : candidates) {
        const Tgob* poly = B.getItem(s);
        if (poly && poly->obType() == obPolygon && !poly->xy.empty() &&
            trig->BoxesIntersect(poly->x1, poly->y1, poly->x2, poly->y2, lx1, ly1, lx2, ly2))
            rings.insert(rings.end(), poly->xy.begin(), poly->xy.end());
    }
    // No B polygon comes near enough to hold any of the line, so nothing is kept of it.
    if (rings.empty())
        return;
    // breakLine is given no rings: it relies on the crossings that intersects has just found in
    // the same object, so the two calls must stay paired and in this order.
    if (pi_->intersects(part, rings)) {
        TpolyXyValues pieces;
        pi_->breakLine(part, pieces);
        for (const Txyvalues& piece : pieces) {
            if (piece.size() < 2)
                continue;
            // A piece begins or ends on a boundary where it was cut, so the middle of its first
            // segment is tested and not its end.
            const int32_t s =
                B.hitPoly((piece[0].x + piece[1].x) / 2, (piece[0].y + piece[1].y) / 2);
            if (s >= 0)
                pending_.push_back({obLine, {piece}, r, s});
        }
    } else if (const int32_t s = B.hitPoly(mx, my); s >= 0) {
        pending_.push_back({obLine, line.xy, r, s});
    }
}

// The view is refilled from source at each call but stays the same object until the next
// intersect, so a reference from an earlier call sees the new contents.
TgobArray& TtwoFiles::view(std::unique_ptr<TgobArray>& v, const std::function<bool(Tgob&)>& test) {
    if (!v) {
        v = std::make_unique<TgobArray>();
        // Must be set before objects are added: they belong to source, and clearing or destroying
        // the view must not delete them.
        v->owned = false;
        addTagColumns(*v);
    } else {
        v->clearObjects();
    }
    for (int32_t i = 0; i < source->getcount(); ++i)
        if (Tgob* gob = source->getItem(i); gob && test(*gob))
            v->addKeeping(gob);
    v->updateBounds();
    return *v;
}

TgobArray& TtwoFiles::getAandB() {
    return view(g1, [](Tgob& g) { return tagOf(g, colA) != -1 && tagOf(g, colB) != -1; });
}

// Includes what lies in B as well; a face in both drawings appears in getA, getB and getAandB.
TgobArray& TtwoFiles::getA() {
    return view(g2, [](Tgob& g) { return tagOf(g, colA) != -1; });
}

TgobArray& TtwoFiles::getB() {
    return view(g3, [](Tgob& g) { return tagOf(g, colB) != -1; });
}

// In practice the faces held by B alone, since those in neither drawing never reach source.
TgobArray& TtwoFiles::getNotA() {
    return view(g5, [](Tgob& g) { return tagOf(g, colA) == -1; });
}

// The faces held by A alone, together with A's points and texts outside B. Line pieces are
// missing, as they are stored only with a B polygon.
TgobArray& TtwoFiles::getNotB() {
    return view(g6, [](Tgob& g) { return tagOf(g, colB) == -1; });
}

// Builds a new collection with A's columns first and B's after them. With 3 columns from A and 2
// from B, B's values go to columns 3 and 4. resultG must carry the tags in its first two columns,
// as the views do, and the drawings last given to intersect must still exist.
void TtwoFiles::inheritAttributes(TgobArray& resultG, std::unique_ptr<TgobArray>& newG, bool fromA,
                                  bool fromB) {
    newG = std::make_unique<TgobArray>();
    TgobArray* A = originalA;
    TgobArray* B = originalB;
    const bool takeA = fromA && A && A->hasColumns();
    const bool takeB = fromB && B && B->hasColumns();
    int32_t aCount = 0;
    int32_t bOffset = 0;
    if (takeA) {
        Tcolumns& cols = A->getColumns();
        aCount = cols.getcount();
        for (int32_t c = 0; c < aCount; ++c)
            if (const Tcolumn* col = cols.getitem(c))
                copyColumn(*newG, *col, col->name);
    }
    int32_t bCount = 0;
    if (takeB) {
        bOffset = newG->hasColumns() ? newG->getColumns().getcount() : 0;
        Tcolumns& cols = B->getColumns();
        bCount = cols.getcount();
        for (int32_t c = 0; c < bCount; ++c)
            if (const Tcolumn* col = cols.getitem(c))
                copyColumn(*newG, *col, freeName(*newG, col->name, bOffset));
    }
    for (int32_t i = 0; i < resultG.getcount(); ++i) {
        Tgob* from = resultG.getItem(i);
        if (!from)
            continue;
        Tgob* made = newG->add(from->obType(), from->xy);
        made->updateBounds();
        if (takeA) {
            const int32_t ia = tagOf(*from, colA);
            // A tag of -1 leaves these columns unset for the object, so a face in one drawing only
            // gets values from that one.
            if (Tgob* a = ia >= 0 ? A->getItem(ia) : nullptr)
                for (int32_t c = 0; c < aCount; ++c)
                    made->setRawValue(c, a->rawValue(c));
        }
        if (takeB) {
            const int32_t ib = tagOf(*from, colB);
            if (Tgob* b = ib >= 0 ? B->getItem(ib) : nullptr)
                for (int32_t c = 0; c < bCount; ++c)
                    made->setRawValue(bOffset + c, b->rawValue(c));
        }
    }
    newG->updateBounds();
}

// Answers the position in g where the copied columns begin, which takeValues needs as its offset:
// the old column count when merging, otherwise 0. A source without columns leaves g's schema
// alone, even without merge.
int32_t TtwoFiles::takeSchema(TgobArray& g, TgobArray& source, bool merge, const TiList& colList) {
    if (!source.hasColumns())
        return 0;
    Tcolumns& cols = source.getColumns();
    int32_t offset = 0;
    if (merge) {
        offset = g.hasColumns() ? g.getColumns().getcount() : 0;
    } else {
        g.DeleteAllColumns();
    }
    // Columns are copied in the source's order, whatever the order of colList, and a number listed
    // twice is copied once. takeValues walks the same way, and the two must agree.
    for (int32_t c = 0; c < cols.getcount(); ++c) {
        if (std::find(colList.begin(), colList.end(), c) == colList.end())
            continue;
        const Tcolumn* col = cols.getitem(c);
        if (col)
            copyColumn(g, *col, merge ? freeName(g, col->name, offset) : col->name);
    }
    return offset;
}

void TtwoFiles::takeValues(Tgob& to, Tgob& from, int32_t count, int32_t offset,
                           const TiList& colList) {
    const auto selected = [&](int32_t c) {
        return std::find(colList.begin(), colList.end(), c) != colList.end();
    };
    // Caption, id and style number are fields of the object and not table columns, so they are
    // copied directly and take up no place after offset.
    if (selected(gobcol::caption))
        to.fcaption = from.fcaption;
    if (selected(gobcol::id))
        to.fid = from.fid;
    if (selected(gobcol::styleNumber))
        to.styleNumber = from.styleNumber;
    // With offset 3 and colList {2, 0}, source column 0 goes to column 3 and source column 2 to
    // column 4.
    int32_t k = offset;
    for (int32_t c = 0; c < count; ++c)
        if (selected(c))
            to.setRawValue(k++, from.rawValue(c));
}

namespace {

// Without merge an object's attribute values go before it takes new ones.
void clearValues(Tgob& gob) {
    if (gob.fdataList)
        gob.fdataList->clear();
}

} // namespace

// The seed point alone decides which polygon an object takes its values from, however much of the
// object others cover. An object with no hit keeps its values when merging and is left without any
// otherwise.
void TtwoFiles::inheritAttributesFromPolygons(TgobArray& g, TgobArray& src, bool merge,
                                              const TiList& colList) {
    setproc("inheritAttributesFromPolygons");
    const int32_t offset = takeSchema(g, src, merge, colList);
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob* gob = g.getItem(i);
        if (!gob)
            continue;
        if (!merge)
            clearValues(*gob);
        double x = 0, y = 0;
        seedOf(g, *gob, x, y);
        if (gob->seedx == seedNotComputed)
            continue;
        const int32_t s = src.hitPoly(x, y);
        if (Tgob* poly = s >= 0 ? src.getItem(s) : nullptr)
            takeValues(*gob, *poly, columnCount(src), offset, colList);
    }
    setproc("");
}

// Works the other way round from inheritAttributesFromPolygons: each source object looks for the
// polygon of g under its seed. When several fall in one polygon, the last in src order overwrites
// the earlier ones.
void TtwoFiles::inheritAttributesFromPoints(TgobArray& g, TgobArray& src, bool merge,
                                            const TiList& colList) {
    setproc("inheritAttributesFromPoints");
    const int32_t offset = takeSchema(g, src, merge, colList);
    // Cleared for all objects up front, because a polygon may be reached several times or not at
    // all in the loop below.
    if (!merge)
        for (int32_t i = 0; i < g.getcount(); ++i)
            if (Tgob* gob = g.getItem(i))
                clearValues(*gob);
    g.updateBounds();
    for (int32_t i = 0; i < src.getcount(); ++i) {
        Tgob* from = src.getItem(i);
        if (!from || from->xy.empty() || from->xy[0].empty())
            continue;
        double x = 0, y = 0;
        seedOf(src, *from, x, y);
        if (from->seedx == seedNotComputed)
            continue;
        const int32_t k = g.hitPoly(x, y);
        if (Tgob* poly = k >= 0 ? g.getItem(k) : nullptr)
            takeValues(*poly, *from, columnCount(src), offset, colList);
    }
    setproc("");
}

// Each line is replaced by a point at the middle of its first part, carrying the line's
// attributes, and the point version does the rest.
void TtwoFiles::inheritAttributesFromLines(TgobArray& g, TgobArray& src, bool merge,
                                           const TiList& colList) {
    TgobArray mids;
    // The temporary collection takes over src's columns so that the numbers in colList mean the
    // same columns in both.
    if (src.hasColumns())
        mids.inheritColumns(src);
    for (int32_t i = 0; i < src.getcount(); ++i) {
        Tgob* line = src.getItem(i);
        if (!line || line->obType() != obLine || line->xy.empty() || line->xy[0].empty())
            continue;
        double x = 0, y = 0;
        toolbox().LineMidPoint(x, y, line->xy[0]);
        Tgob* p = mids.addPoint(x, y);
        p->inherit(*line);
    }
    inheritAttributesFromPoints(g, mids, merge, colList);
}

} // namespace qv
