#include "utilities/r_utilityVec.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "topology/TbufferPolys.h"
#include "topology/Tcrop.h"
#include "topology/TpolyNet.h"
#include "topology/TpolyTidy.h"
#include "topology/r_nodesLinks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

namespace qv {

namespace {

const std::map<int32_t, const char*>& captions() {
    static const std::map<int32_t, const char*> table{
        {3, "extract objects"},
        {5, "polygon topology"},
        {6, "clip"},
        {7, "intersect files"},
        {8, "inherit attributes"},
        {9, "buffer zones"},
        {10, "transform"},
        {11, "amend labels"},
        {12, "eliminate duplicates"},
        {13, "merge two files"},
        {14, "resample lines"},
        {301, "extract objects by criteria"},
        {302, "extract and separate all objects by value"},
        {501, "eliminate overlaps and slivers"},
        {502, "hierarchy"},
        {503, "snap gaps"},
        {504, "merge polygons by criteria"},
        {505, "outside boundary of polygons"},
        {601, "clip to box"},
        {602, "clip to polygons"},
        {801, "from polygons"},
        {802, "from lines (mid-points)"},
        {803, "from points"},
        {901, "buffer zones around lines and points"},
        {902, "buffer zones inside polygons"},
        {903, "buffer zones outside polygons"},
        {1001, "polygons to seed points"},
        {1003, "polygon and line vertices to points"},
        {1004, "points to a line"},
        {1007, "lines to polygons"},
        {1008, "polygons to lines"},
        {1009, "well formed polygons to lines"},
        {1010, "bad or uncertain polygons to lines"},
        {1011, "shift coordinates"},
        {1012, "stretch or rotate coordinates"},
        {1013, "stitch lines together"},
        {1014, "spaghetti"},
        {1016, "merge adjacent polygons"},
        {1017, "make polygons square"},
        {1018, "points to circles"},
        {1021, "polygons and lines to points"},
        {1101, "rotate labels"},
        {1102, "shift location of labels"},
        {1103, "set justification of labels"},
        {1104, "reduce number of labels"},
        {1105, "set all default captions"},
        {1107, "ensure polygon labels are inside"},
        {1108, "set line labels along line"},
        {1109, "restore all labels to their default position"},
        {1110, "set labels to \"what3words\" values"},
        {1111, "set arrows to one type"},
        {1401, "uniform spacing"},
        {1402, "keep existing vertices"},
        {1601, "convert text objects to points"},
        {1602, "convert points to text objects"},
        {1603, "set height of text objects"},
        {1604, "set rotation of text objects"},
        {1605, "set justification of text objects"},
    };
    return table;
}

// g emptied (its schema kept) and refilled with full copies of the objects of from.
void replaceBy(TgobArray& g, TgobArray& from) {
    g.clearObjects();
    for (int32_t i = 0; i < from.getcount(); ++i)
        if (Tgob* gob = from.getItem(i))
            g.add()->assign(*gob);
}

Tgob& addInheriting(TgobArray& g, int32_t type, const TpolyXyValues& parts, const Tgob& from) {
    Tgob* gob = g.add(type, parts);
    gob->inherit(from);
    gob->updateBounds();
    return *gob;
}

// 1003: one point per vertex of every line's first part and of every polygon ring but its
// closing vertex; points and texts stay.
void verticesToPoints(TgobArray& g) {
    TgobArray copy;
    copy.inheritColumns(g);
    replaceBy(copy, g);
    g.clearObjects();
    for (int32_t i = 0; i < copy.getcount(); ++i) {
        Tgob& gob = *copy.getItem(i);
        switch (gob.obType()) {
        case obPoint:
        case obText:
            g.add()->assign(gob);
            break;
        case obLine:
            if (!gob.xy.empty())
                for (const xyrec& v : gob.xy[0])
                    addInheriting(g, obPoint, {{v}}, gob);
            break;
        case obPolygon:
            for (const Txyvalues& ring : gob.xy)
                for (size_t v = 0; v + 1 < ring.size(); ++v)
                    addInheriting(g, obPoint, {{ring[v]}}, gob);
            break;
        default:
            break;
        }
    }
}

// 1004: the points joined in order into one line at the end; other objects stay.
void pointsToLine(TgobArray& g) {
    TgobArray copy;
    copy.inheritColumns(g);
    replaceBy(copy, g);
    g.clearObjects();
    Txyvalues line;
    const Tgob* first = nullptr;
    for (int32_t i = 0; i < copy.getcount(); ++i) {
        Tgob& gob = *copy.getItem(i);
        if (gob.obType() == obPoint && !gob.xy.empty() && !gob.xy[0].empty()) {
            line.push_back(gob.xy[0][0]);
            if (!first)
                first = &gob;
        } else if (gob.obType() != obPoint) {
            g.add()->assign(gob);
        }
    }
    if (first)
        addInheriting(g, obLine, {line}, *first);
}

void seedPoints(TgobArray& g) {
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob& gob = *g.getItem(i);
        gob.seedx = seedNotComputed;
        g.getseed(gob);
        if (gob.seedx == seedNotComputed)
            continue;
        gob.xy = {{{gob.seedx, gob.seedy}}};
        gob.setType(obPoint);
        gob.farea = 0;
        gob.flength = 0;
        gob.updateBounds(false);
    }
}

void textsToPoints(TgobArray& g) {
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob& gob = *g.getItem(i);
        if (gob.obType() != obText || gob.xy.empty() || gob.xy[0].empty())
            continue;
        gob.xy = {{gob.xy[0][0]}};
        gob.setType(obPoint);
        gob.updateBounds();
    }
}

void pointsToTexts(TgobArray& g) {
    g.updateBounds();
    const double height = std::max(g.x2 - g.x1, g.y2 - g.y1) / 100;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob& gob = *g.getItem(i);
        if (gob.obType() != obPoint)
            continue;
        gob.setType(obText);
        gob.textheight = height;
        gob.textrotation = gob.labelRotation;
        gob.setHjustify(6);
        gob.setVjustify(6);
    }
}

void polygonsToLines(TgobArray& g, bool wellFormed) {
    TpolyNet net;
    net.load(g, wellFormed);
    TgobArray& borders = net.AllBorders();
    g.clear();
    g.copy(borders);
}

void mergeAdjacent(TgobArray& g) {
    TpolyNet net;
    net.load(g, true);
    TgobArray outline;
    outline.copy(net.OutsideEdge());
    g.clearObjects();
    for (int32_t i = 0; i < outline.getcount(); ++i)
        if (Tgob* gob = outline.getItem(i))
            g.add(obPolygon, gob->xy)->updateBounds();
}

} // namespace

namespace r_utilityVec {

std::string VecCodetoStr(int32_t code) {
    const auto& table = captions();
    const auto it = table.find(code);
    const std::string english = it == table.end() ? "transform" : it->second;
    return word("utility", english);
}

double proposedBufferWidth(double x1, double y1, double x2, double y2) {
    const double target = std::max(x2 - x1, y2 - y1) / 20;
    double w = 1;
    for (int n = 0; w < target; ++n)
        w *= n % 3 == 0 ? 2.5 : 2;
    return w;
}

namespace {

// f on every vertex of every object of g, then the object's bounds updated by done.
template <class F, class D> void eachVertex(TgobArray& g, F&& f, D&& done) {
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob* gob = g.getItem(i);
        if (!gob)
            continue;
        for (Txyvalues& part : gob->xy)
            for (xyrec& v : part)
                f(v);
        done(*gob);
    }
    g.updateBounds();
}

} // namespace

void shiftCoordinates(TgobArray& g, double dx, double dy) {
    eachVertex(
        g,
        [&](xyrec& v) {
            v.x += dx;
            v.y += dy;
        },
        [&](Tgob& gob) {
            gob.x1 = gob.x1 + dx;
            gob.x2 = gob.x2 + dx;
            gob.y1 = gob.y1 + dy;
            gob.y2 = gob.y2 + dy;
            gob.seedx = seedNotComputed;
        });
}

void stretchCoordinates(TgobArray& g, double cx, double cy, double f, double r) {
    if (f == 0)
        return;
    eachVertex(
        g,
        [&](xyrec& v) {
            if (r == 0) {
                v.x = cx + (v.x - cx) * f;
                v.y = cy + (v.y - cy) * f;
                return;
            }
            // The bearing clockwise from grid north.
            const double b = std::atan2(v.x - cx, v.y - cy);
            const double d = std::hypot(v.x - cx, v.y - cy) * f;
            v.x = cx + d * std::sin(b + r);
            v.y = cy + d * std::cos(b + r);
        },
        [](Tgob& gob) { gob.updateBounds(); });
}

} // namespace r_utilityVec

TutilityVec::TutilityVec() = default;

TutilityVec::~TutilityVec() = default;

bool TutilityVec::Transform(TgobArray& g, int32_t code) {
    switch (code) {
    case 601:
    case 1001:
    case 1003:
    case 1004:
    case 1007:
    case 1009:
    case 1010:
    case 1011:
    case 1012:
    case 1013:
    case 1014:
    case 1016:
    case 1601:
    case 1602:
        break;
    default:
        // Squaring polygons, the resampling, the label and text operations and the clip to a
        // second drawing are not built yet.
        seterr("not built: " + r_utilityVec::VecCodetoStr(code));
        log(ferr);
        return false;
    }
    setproc("Transform");
    g.updateBounds();
    const TequalityScope tolerance(r_nodesLinks::tidyCoordinates(g));
    TpolyTidy tidy;
    switch (code) {
    case 601: {
        // The box as a polygon; the crop leaves g alone when nothing lies in it.
        fg1 = std::make_unique<TgobArray>();
        if (g.hasColumns())
            fg1->inheritColumns(g);
        TgobArray work;
        if (g.hasColumns())
            work.inheritColumns(g);
        replaceBy(work, g);
        work.updateBounds();
        Tcrop crop;
        const TpolyXyValues box{{{clipx1, clipy1},
                                 {clipx1, clipy2},
                                 {clipx2, clipy2},
                                 {clipx2, clipy1},
                                 {clipx1, clipy1}}};
        if (crop.crop(work, -1, clipx1, clipy1, clipx2, clipy2, box))
            replaceBy(*fg1, work);
        fg1->updateBounds();
        break;
    }
    case 1001:
        seedPoints(g);
        break;
    case 1003:
        verticesToPoints(g);
        break;
    case 1004:
        pointsToLine(g);
        break;
    case 1007:
        tidy.linesToPolygons(g, true);
        merge = false;
        break;
    case 1009:
    case 1010:
        polygonsToLines(g, code == 1009);
        break;
    case 1011:
        r_utilityVec::shiftCoordinates(g, dx, dy);
        break;
    case 1012:
        r_utilityVec::stretchCoordinates(g, dx, dy, df, dr);
        break;
    case 1013:
        tidy.stitchLines(g, 0);
        break;
    case 1014:
        tidy.spaghettiLines(g, false);
        break;
    case 1016:
        mergeAdjacent(g);
        break;
    case 1601:
        textsToPoints(g);
        break;
    case 1602:
        pointsToTexts(g);
        break;
    default:
        break;
    }
    g.updateBounds();
    log("transform end");
    setproc("");
    return true;
}

bool TutilityVec::doBuffer(TgobArray& g, int32_t code, bool keepResidue, double width,
                           int32_t widthField) {
    if (code < 901 || code > 903) {
        seterr("not a buffer operation: " + std::to_string(code));
        return false;
    }
    setproc("doBuffer");
    TgobArray results;
    TbufferPolys buffers;
    switch (code) {
    case 901:
        buffers.LineBuffers(g, widthField, width, results);
        break;
    case 902:
        buffers.PolygonBuffers(g, widthField, width, results, keepResidue);
        break;
    default:
        buffers.ExternalBuffers(g, widthField, width, results);
        break;
    }
    g.clearObjects();
    for (int32_t i = 0; i < results.getcount(); ++i)
        if (Tgob* zone = results.getItem(i))
            addInheriting(g, obPolygon, zone->xy, *zone);
    g.updateBounds();
    setproc("");
    return true;
}

void TutilityVec::polygonsFromSpaghetti(TgobArray& g) {
    Transform(g, 1014);
    merge = true;
    Transform(g, 1007);
}

void TutilityVec::polygonsFromOverlaps(TgobArray& g) {
    TgobArray polys;
    polys.copy(g, typeSet({obPolygon}));
    polys.updateBounds();
    polygonsFromSpaghetti(polys);
    TgobArray kept;
    for (int32_t i = 0; i < polys.getcount(); ++i) {
        Tgob& face = *polys.getItem(i);
        if (face.obType() != obPolygon)
            continue;
        face.seedx = seedNotComputed;
        polys.getseed(face);
        if (g.hitPoly(face.seedx, face.seedy) >= 0)
            kept.add(obPolygon, face.xy)->updateBounds();
    }
    g.clearObjects();
    for (int32_t i = 0; i < kept.getcount(); ++i)
        g.add(obPolygon, kept.getItem(i)->xy)->updateBounds();
    g.updateBounds();
}

} // namespace qv
