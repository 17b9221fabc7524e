/*
 * Builds buffer zones of a given width around points, lines and polygons, or inside polygons, as
 * merged polygons. Offset outlines and source rings become line work, a network turns that into
 * faces, and one seed point per face decides whether it belongs to the zone. Links between faces
 * of equal style are then switched off and the faces fetched again, which merges neighbours.
 * Inside bands are worked out polygon by polygon, while the outward and line buffers gather the
 * zones of every accepted object in lineNet and merge them together at the end, so overlapping
 * zones become one.
 */
#include "topology/TbufferPolys.h"

#include "foundation/Tos.h"
#include "foundation/r_base_boxes.h"
#include "geometry/TbufferLite.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "topology/TboxGrid.h"
#include "topology/TlineNet.h"
#include "topology/r_nodesLinks.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv {

namespace {

// Style of a face in the zone. Other faces get 0 and the outside counts as -1, so the three never
// compare equal.
constexpr int32_t kZone = 1;

// The program's way round: the outer ring with positive area, the holes negative. The offsets
// go to the side the ring's direction gives, so a polygon drawn the other way round would
// otherwise be buffered inside out.
void orientRings(TpolyXyValues& rings) {
    // Ring 0 is taken as the outer ring and later ones as holes. A ring of zero area is left as it
    // is.
    for (std::size_t i = 0; i < rings.size(); ++i) {
        const double a = toolbox().area(rings[i]);
        if ((i == 0 && a < 0) || (i > 0 && a > 0))
            std::reverse(rings[i].begin(), rings[i].end());
    }
}
constexpr int32_t kZoneState = 4;

// Rounds to a whole number and gives 0 for an empty total: part 1 of 3 on a scale of 40 is 13.33,
// so 13.
int32_t percentOf(double part, double whole, double scale) {
    return whole > 0 ? static_cast<int32_t>(std::nearbyint(part / whole * scale)) : 0;
}

// The style number of the face on one side of a link; the outside counts as -1.
int32_t sideStyle(TgobArray& faces, int32_t index) {
    if (index < 0 || index >= faces.getcount())
        return -1;
    return faces.getItem(index)->styleNumber;
}

// Disables every link whose two sides carry the same style number. With withOutside, the
// outside counts as a side of style -1; without it a link with the outside on a side stays.
void dissolveEqualSides(TlinksLite& net, TgobArray& faces, bool withOutside) {
    // The faces in hand do not change by this; callers fetch allPolys() again afterwards and seed
    // the new faces afresh.
    for (auto& l : net.links) {
        if (!withOutside && (l->leftIndex < 0 || l->rightIndex < 0))
            continue;
        if (sideStyle(faces, l->leftIndex) == sideStyle(faces, l->rightIndex))
            l->enabled = false;
    }
}

// Rings of fewer than two points give no line and are dropped.
void addRingsAsLines(const TpolyXyValues& rings, TpolyXyValues& lines) {
    for (const Txyvalues& r : rings)
        if (r.size() > 1)
            lines.push_back(r);
}

} // namespace

TbufferPolys::TbufferPolys() : lineNet(std::make_unique<TlineNet>()) {}

TbufferPolys::~TbufferPolys() = default;

// The fixed width applies when no field is named; otherwise the object's column text is converted.
// Without os, text that does not convert gives 0, which the callers treat as nothing to buffer.
double TbufferPolys::widthOf(Tgob& gob, int32_t field, double width) {
    if (field == noField)
        return width;
    double value = 0;
    const std::string text = gob.getcol(field);
    if (os)
        return os->StrToDouble(text);
    return Tos::StrToDoubleUK(text, value) ? value : 0;
}

// Each polygon is buffered on its own, so bands of neighbouring polygons are not merged with each
// other. The scratch collection e is shared between the calls and emptied in each one that gets as
// far as using it.
bool TbufferPolys::PolygonBuffers(TgobArray& g, int32_t field, double width, TgobArray& results,
                                  bool keepResidue) {
    setproc("PolygonBuffers");
    TgobArray e;
    results.clear();
    const int32_t n = g.getcount();
    for (int32_t i = 0; i < n; ++i) {
        Tgob* gob = g.getItem(i);
        if (!gob)
            continue;
        if (gob->obType() != obPolygon) {
            r_base::Numbers(i, gob->obType());
            continue;
        }
        setpercent(percentOf(i, n, 100));
        bufferPolygon(*gob, field, width, e, results, keepResidue);
    }
    setpercent(0);
    setproc("");
    return results.getcount() > 0;
}

// Cuts the polygon into faces along its rings and their offsets, keeps those within the width of
// the boundary, then merges them through a second network. Results are appended, so earlier
// polygons' bands stay.
void TbufferPolys::bufferPolygon(Tgob& p, int32_t field, double width, TgobArray& e,
                                 TgobArray& results, bool keepResidue) {
    const double w = widthOf(p, field, width);
    if (w == 0 || !std::isfinite(w) || p.xy.empty())
        return;
    // Closed loops of this area or less are dropped from the line work below: a width of 10 gives
    // a limit of 1. Open lines are kept whatever their length.
    const double minArea = w * w / 100;
    e.clear();
    TgobArray l;
    TequalityScope tolerance(*trig, r_nodesLinks::tidyCoordinates(p.xy));
    p.updateBounds();
    // Rings are turned round in a copy, so the source polygon keeps its own direction.
    TpolyXyValues r = p.xy;
    orientRings(r);
    TbufferLite buf;
    buf.purge = false;
    for (const Txyvalues& ring : r) {
        e.add(obLine, ring);
        buf.results.clear();
        buf.executeClosed(ring, w);
        for (const Txyvalues& offset : buf.results)
            e.add(obLine, offset);
    }
    e.updateBounds();
    TlineNet net;
    net.load(e);
    net.findIntersections();
    for (const Txyvalues& line : net.xy) {
        if (line.size() < 2)
            continue;
        if (!toolbox().closed(line) || std::fabs(toolbox().area(line)) > minArea)
            l.add(obLine, line);
    }
    // Runs from the last slot down, so a deletion cannot shift a slot still to be visited.
    for (int32_t k = l.getcount() - 1; k >= 0; --k) {
        Tgob* o = l.getItem(k);
        if (o->xy.size() != 1 || o->xy[0].size() < 2)
            l.Delete(k);
        else
            o->updateBounds();
    }
    l.updateBounds();
    {
        // The faces belong to this short-lived network, so they are copied into l before it goes
        // out of scope.
        TlinksLite faces;
        faces.MakeFromLines(l);
        TgobArray& all = faces.allPolys();
        l.clearObjects();
        l.copy(all);
    }
    e.clear();
    // The band: faces inside the polygon within the width of its boundary.
    for (int32_t k = 0; k < l.getcount(); ++k) {
        Tgob& face = *l.getItem(k);
        double x = 0, y = 0;
        seedOf(l, face, x, y);
        // One seed can speak for the whole face because the offsets are among its edges. For a 100
        // by 100 square and width 10, the rim's seed lies within 10 of the boundary, while that of
        // the 80 by 80 middle lies further in and fails.
        if (toolbox().inPolygon(x, y, r) && toolbox().DistanceTo(x, y, r) <= w)
            e.add(obPolygon, face.xy);
    }
    // Without a band the polygon adds nothing to the results, residue included.
    if (e.getcount() == 0)
        return;
    e.updateBounds();
    TlinksLite net2;
    net2.MakeFromPolys2(e);
    TgobArray* f = &net2.allPolys();
    const auto mark = [&](TgobArray& faces) {
        for (int32_t k = 0; k < faces.getcount(); ++k) {
            Tgob& face = *faces.getItem(k);
            double x = 0, y = 0;
            seedOf(faces, face, x, y);
            const bool band = e.hitPoly(x, y) >= 0;
            face.styleNumber = band ? kZone : 0;
            face.state = band ? kZoneState : 0;
        }
    };
    mark(*f);
    // Counting the outside as -1 keeps the outer edge of the band, while links between two band
    // faces go.
    dissolveEqualSides(net2, *f, true);
    f = &net2.allPolys();
    for (int32_t k = 0; k < f->getcount(); ++k) {
        Tgob& face = *f->getItem(k);
        double x = 0, y = 0;
        seedOf(*f, face, x, y);
        // Merged faces are tested against e again instead of relying on styles set before the
        // merge.
        const bool band = e.hitPoly(x, y) >= 0;
        // A face enclosed by the band is residue if it lies in the polygon; a hole of the polygon
        // fails both tests.
        if (band || (keepResidue && toolbox().inPolygon(x, y, r))) {
            Tgob* out = results.add(obPolygon, face.xy);
            out->inherit(p);
            out->updateBounds();
        }
    }
}

// Passing external as true cuts the source polygons out of the zone, leaving the surrounding
// strip.
bool TbufferPolys::ExternalBuffers(TgobArray& g, int32_t field, double width, TgobArray& results) {
    std::bitset<256> types;
    types.set(obPolygon);
    return doBuffers(types, g, field, width, true, results);
}

// Here the sources are not cut out, so the zone covers the points and lines themselves.
bool TbufferPolys::LineBuffers(TgobArray& g, int32_t field, double width, TgobArray& results) {
    std::bitset<256> types;
    types.set(obPoint);
    types.set(obLine);
    return doBuffers(types, g, field, width, false, results);
}

// Leaves its result in two places that doBuffers needs together: z, for testing whether a point is
// in the zone, and lineNet->xy, for the edges of the final network. The collection w is scratch
// and is emptied here.
void TbufferPolys::zoneFromOutline(const TpolyXyValues& b,
                                   const std::function<bool(double, double)>& keep, TgobArray& z,
                                   TgobArray& w) {
    // The outline's faces: those kept (style 0) and the others (style 1) each merge with their
    // own kind; a merged face that holds a kept one joins the zone.
    TlinksLite net;
    TpolyXyValues lines = b;
    net.MakeFromLines(lines);
    TgobArray* faces = &net.allPolys();
    w.clear();
    for (int32_t k = 0; k < faces->getcount(); ++k) {
        Tgob& face = *faces->getItem(k);
        double x = 0, y = 0;
        seedOf(*faces, face, x, y);
        const bool kept = keep(x, y);
        face.styleNumber = kept ? 0 : 1;
        if (kept)
            w.add(obPolygon, face.xy);
    }
    w.updateBounds();
    dissolveEqualSides(net, *faces, false);
    faces = &net.allPolys();
    for (int32_t k = 0; k < faces->getcount(); ++k) {
        Tgob& face = *faces->getItem(k);
        double x = 0, y = 0;
        seedOf(*faces, face, x, y);
        if (w.hitPoly(x, y) >= 0) {
            z.add(obPolygon, face.xy)->updateBounds();
            addRingsAsLines(face.xy, lineNet->xy);
        }
    }
}

void TbufferPolys::zoneFromLineBuffer(const TpolyXyValues& b, const Txyvalues& v, double width,
                                      TgobArray& z, TgobArray& w) {
    if (b.empty())
        return;
    // A single point's outline is taken whole, without the test for stray loops.
    if (v.size() == 1) {
        z.add(obPolygon, b)->updateBounds();
        addRingsAsLines(b, lineNet->xy);
        return;
    }
    // Loops that a self-crossing outline encloses away from the line are left out.
    zoneFromOutline(
        b, [&](double x, double y) { return toolbox().DistanceLessThan(x, y, v, width); }, z, w);
}

// Loops are kept if their seed is in the source polygon or within the width of it, which drops
// those thrown up further away.
void TbufferPolys::zoneFromPolygonBuffer(const TpolyXyValues& b, const TpolyXyValues& r,
                                         double width, bool external, TgobArray& z, TgobArray& w) {
    if (!b.empty())
        zoneFromOutline(
            b,
            [&](double x, double y) {
                return toolbox().inPolygon(x, y, r) || toolbox().DistanceLessThan(x, y, r, width);
            },
            z, w);
    // The source's own rings must be edges too; otherwise a face could straddle the polygon's
    // boundary and one seed would decide for both sides.
    if (external)
        addRingsAsLines(r, lineNet->xy);
}

// First collects every object's zone, then cuts all the outlines against each other and classes
// the resulting faces. Progress runs to 40 over the objects and from 90 to 100 over the first
// marking.
bool TbufferPolys::doBuffers(const std::bitset<256>& types, TgobArray& g, int32_t field,
                             double width, bool external, TgobArray& results) {
    setproc("doBuffers");
    lineNet->xy.clear();
    results.clear();
    TgobArray z, w;
    TbufferLite buf;
    buf.purge = false;
    TequalityScope tolerance(*trig, r_nodesLinks::tidyCoordinates(g) / 100);
    g.updateBounds();
    const int32_t n = g.getcount();
    for (int32_t i = 0; i < n; ++i) {
        Tgob* gob = g.getItem(i);
        // The range test comes before types.test, because std::bitset throws for a position
        // outside its 256 bits.
        if (!gob || gob->obType() < 0 || gob->obType() > 255 ||
            !types.test(static_cast<size_t>(gob->obType())) || gob->xy.empty())
            continue;
        setpercent(percentOf(i, n, 40));
        const double d = widthOf(*gob, field, width);
        // Written as a negated comparison so that NaN is skipped along with zero and negative
        // widths.
        if (!(d > 0) || !std::isfinite(d))
            continue;
        TpolyXyValues parts = gob->xy;
        if (gob->obType() == obLine || gob->obType() == obPolygon)
            for (Txyvalues& part : parts) {
                toolbox().eliminateDuplicates(part);
                toolbox().eliminateSpikes(part);
                // The limit follows the width: a width of 9 gives 3. Only the copy in parts is
                // simplified; a polygon's zone is still tested against gob->xy.
                toolbox().removeShortSegments(part, d / 3);
            }
        if (gob->obType() == obPolygon)
            orientRings(parts);
        buf.results.clear();
        if (gob->obType() == obPoint) {
            if (parts[0].empty())
                continue;
            const Txyvalues v{parts[0][0]};
            buf.ExecuteRoundEnded(v, d);
            zoneFromLineBuffer(buf.results, v, d, z, w);
        } else if (gob->obType() == obLine) {
            if (parts[0].size() < 2)
                continue;
            buf.ExecuteRoundEnded(parts[0], d);
            zoneFromLineBuffer(buf.results, parts[0], d, z, w);
        } else {
            TpolyXyValues offsets;
            for (size_t k = 0; k < parts.size(); ++k) {
                // Emptied for each ring and gathered in offsets, so that the outline of the whole
                // polygon is judged at once. The outer ring takes -d, the opposite sign to
                // bufferPolygon, and so is offset outwards.
                buf.results.clear();
                buf.executeClosed(parts[k], k == 0 ? -d : d);
                offsets.insert(offsets.end(), buf.results.begin(), buf.results.end());
            }
            zoneFromPolygonBuffer(offsets, gob->xy, d, external, z, w);
        }
    }
    if (lineNet->xy.empty()) {
        setpercent(0);
        setproc("");
        return false;
    }
    z.updateBounds();
    setpercent(40);
    // Zones of different objects may overlap; cutting their outlines where they cross makes each
    // face lie wholly inside or outside every zone.
    lineNet->findIntersections();
    setpercent(60);
    TlinksLite net;
    net.MakeFromLines(lineNet->xy);
    allPolys = &net.allPolys();
    // The grids read the objects' bounds when they are built, so z and g must be complete and
    // their bounds up to date by now.
    TpolyHitGrid inZone(z), inSource(g);
    const auto mark = [&](TgobArray& faces, bool progress) {
        const int32_t count = faces.getcount();
        for (int32_t k = 0; k < count; ++k) {
            if (progress)
                setpercent(90 + percentOf(k, count, 10));
            Tgob& face = *faces.getItem(k);
            double x = 0, y = 0;
            seedOf(faces, face, x, y);
            face.styleNumber = 0;
            face.state = 0;
            if (inZone.find(x, y) >= 0) {
                face.styleNumber = kZone;
                face.state = kZoneState;
            }
            // Being in a source polygon overrides being in the zone, and all polygons of g count:
            // a face in one polygon's strip that lies inside a neighbour is left out.
            if (external && inSource.find(x, y) >= 0) {
                face.styleNumber = 0;
                face.state = 0;
            }
        }
    };
    mark(*allPolys, true);
    dissolveEqualSides(net, *allPolys, true);
    allPolys = &net.allPolys();
    // The merged faces need marking again, since the selection below reads their state.
    mark(*allPolys, false);
    for (int32_t k = 0; k < allPolys->getcount(); ++k) {
        Tgob& face = *allPolys->getItem(k);
        if (face.state == kZoneState)
            results.add(obPolygon, face.xy)->updateBounds();
    }
    // The pointer refers to faces of the local net, so it is cleared before net is destroyed.
    allPolys = nullptr;
    results.updateBounds();
    setpercent(0);
    setproc("");
    return results.getcount() > 0;
}

} // namespace qv
