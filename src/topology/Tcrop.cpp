#include "topology/Tcrop.h"

#include "geometry/TpolyIntersect.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "topology/TTwoPolys.h"
#include "topology/TvertexTidy.h"
#include "topology/r_nodesLinks.h"
#include "topology/toolbox.h"

namespace qv {

namespace {

using topo::toolbox;

// A copy of the object's type and geometry taking all its other properties.
Tgob& addCopy(TgobArray& out, const Tgob& gob, int32_t type, const TpolyXyValues& parts) {
    Tgob* piece = out.add(type, parts);
    piece->inherit(gob);
    piece->updateBounds();
    return *piece;
}

} // namespace

Tcrop::Tcrop() = default;

Tcrop::~Tcrop() = default;

TpolyIntersect& Tcrop::intersector() {
    if (!pi)
        pi = std::make_unique<TpolyIntersect>(toolbox());
    return *pi;
}

void Tcrop::addLinePieces(const Tgob& gob, const TpolyXyValues& rings,
                          const std::function<bool(double, double)>& inside, TgobArray& out) {
    if (gob.xy.empty() || gob.xy[0].size() < 2)
        return;
    const Txyvalues& part = gob.xy[0];
    TpolyXyValues pieces;
    TpolyIntersect& in = intersector();
    if (in.intersects(part, rings))
        in.breakLine(part, pieces);
    else
        pieces.push_back(part);
    for (const Txyvalues& piece : pieces) {
        if (piece.size() < 2)
            continue;
        const double mx = (piece[0].x + piece[1].x) / 2;
        const double my = (piece[0].y + piece[1].y) / 2;
        if (inside(mx, my))
            addCopy(out, gob, obLine, {piece});
    }
}

void Tcrop::replaceObjects(TgobArray& source, TgobArray& out) {
    source.clearObjects();
    for (int32_t i = 0; i < out.getcount(); ++i) {
        Tgob* made = source.add();
        made->assign(*out.getItem(i));
        made->labelx = 0;
        made->labely = 0;
        made->updateBounds();
    }
    source.updateBounds();
}

bool Tcrop::crop(TgobArray& source, int32_t exclude, double x1, double y1, double x2, double y2,
                 const TpolyXyValues& rings) {
    setproc("crop");
    TgobArray out;
    if (source.hasColumns())
        out.inheritColumns(source);
    const auto inside = [&](double x, double y) { return toolbox().inPolygon(x, y, rings); };
    if (!tp)
        tp = std::make_unique<TTwoPolys>();
    for (int32_t i = 0; i < source.getcount(); ++i) {
        Tgob* gob = source.getItem(i);
        if (i == exclude || !gob || gob->xy.empty() ||
            !trig->BoxesIntersect(gob->x1, gob->y1, gob->x2, gob->y2, x1, y1, x2, y2))
            continue;
        switch (gob->obType()) {
        case obPoint:
        case obText:
            if (!gob->xy[0].empty() && inside(gob->xy[0][0].x, gob->xy[0][0].y))
                addCopy(out, *gob, gob->obType(), gob->xy);
            break;
        case obLine:
            addLinePieces(*gob, rings, inside, out);
            break;
        case obPolygon: {
            tp->loadForA(gob->xy, rings, gob->x1, gob->y1, gob->x2, gob->y2);
            TpolyPolyXYvalues polys;
            if (tp->intersection(polys)) {
                for (const TpolyXyValues& p : polys)
                    addCopy(out, *gob, obPolygon, p);
            } else if (tp->AinB()) {
                addCopy(out, *gob, obPolygon, gob->xy);
            }
            break;
        }
        default:
            break;
        }
    }
    const bool any = out.getcount() > 0;
    if (any)
        replaceObjects(source, out);
    setproc("");
    return any;
}

bool Tcrop::crop(TgobArray& source, TgobArray& clipper) {
    setproc("crop");
    // The line work of both drawings' polygons, noded, as one network whose faces are classed
    // by the polygons over their seed points.
    TgobArray work;
    TpolyXyValues clipRings;
    const auto takePolygons = [&](TgobArray& g, bool collectRings) {
        for (int32_t i = 0; i < g.getcount(); ++i) {
            Tgob* gob = g.getItem(i);
            if (!gob || gob->obType() != obPolygon || gob->xy.empty())
                continue;
            work.add(obPolygon, gob->xy);
            if (collectRings)
                clipRings.insert(clipRings.end(), gob->xy.begin(), gob->xy.end());
        }
    };
    source.updateBounds();
    clipper.updateBounds();
    takePolygons(source, false);
    takePolygons(clipper, true);
    TgobArray out;
    if (source.hasColumns())
        out.inheritColumns(source);
    if (!clipRings.empty() && work.getcount() > 0) {
        work.updateBounds();
        TvertexTidy vt;
        vt.setg(work);
        TpolyXyValues lines;
        vt.SaveAsLines(lines);
        TlinksLite lil;
        lil.MakeFromLines(lines);
        lil.DeleteDangles();
        TgobArray& faces = lil.allPolys();
        for (int32_t f = 0; f < faces.getcount(); ++f) {
            Tgob& face = *faces.getItem(f);
            face.seedx = seedNotComputed;
            faces.getseed(face);
            if (clipper.hitPoly(face.seedx, face.seedy) < 0)
                continue;
            const int32_t owner = source.hitPoly(face.seedx, face.seedy);
            if (owner >= 0)
                addCopy(out, *source.getItem(owner), obPolygon, face.xy);
        }
    }
    const bool any = out.getcount() > 0;
    if (any) {
        const auto inside = [&](double x, double y) { return clipper.hitPoly(x, y) >= 0; };
        for (int32_t i = 0; i < source.getcount(); ++i) {
            Tgob* gob = source.getItem(i);
            if (!gob || gob->xy.empty())
                continue;
            if ((gob->obType() == obPoint || gob->obType() == obText) && !gob->xy[0].empty() &&
                inside(gob->xy[0][0].x, gob->xy[0][0].y))
                addCopy(out, *gob, gob->obType(), gob->xy);
            else if (gob->obType() == obLine)
                addLinePieces(*gob, clipRings, inside, out);
        }
        replaceObjects(source, out);
    }
    setproc("");
    return any;
}

} // namespace qv
