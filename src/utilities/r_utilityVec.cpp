/*
 * Carries out the vector operations on one drawing and keeps what the preview needs to show them.
 * step1 reads a file into a collection that the caller owns, keeps a plain pointer to it in fg,
 * and prepares working copies (fg1, fg2, fOriginal) and starting option values for the chosen
 * operation, so it must run before the rest. Transform then changes the drawing or fills fg1 or
 * fg2 according to a numeric code, while step2 and step3 handle the work that needs a second file
 * in fg2. getG tells which of these collections is current, and Draw lays outlines, levels,
 * overlaps or labels over it. The option fields such as dx, dr, iValue and colList change their
 * meaning from one operation to the next.
 */
#include "utilities/r_utilityVec.h"

#include "bitmap/Tblend.h"
#include "foundation/TfontMan.h"
#include "foundation/Tos.h"
#include "foundation/Ttrans.h"
#include "foundation/Tview.h"
#include "foundation/r_Font.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/TstepLine.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/gfx/GdiConst.h"
#include "platform/gfx/Region.h"
#include "storage/Tcolumns.h"
#include "topology/TbufferPolys.h"
#include "topology/Tcrop.h"
#include "topology/TpolyNet.h"
#include "topology/TpolySquare.h"
#include "topology/TpolyTidy.h"
#include "topology/TtwoFiles.h"
#include "topology/r_nodesLinks.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace qv {

namespace {

// Keys below 100 name a section and the longer ones an entry within it, with the section as the
// part above the last two digits: 502 lies in section 5 and 1107 in section 11. The phrases double
// as lookup terms for word(), so rewording one also changes which translation is found.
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
    // g is emptied before from is read, so the two must be different collections.
    g.clearObjects();
    for (int32_t i = 0; i < from.getcount(); ++i)
        if (Tgob* gob = from.getItem(i))
            g.add()->assign(*gob);
}

// Adds an object with new geometry that takes its other data from an existing one. The source has
// to outlive the call, which is why callers pass an object held in a collection other than the g
// being refilled.
Tgob& addInheriting(TgobArray& g, int32_t type, const TpolyXyValues& parts, const Tgob& from) {
    Tgob* gob = g.add(type, parts);
    gob->inherit(from);
    gob->updateBounds();
    return *gob;
}

// 1003: one point per vertex of every line's first part and of every polygon ring but its
// closing vertex; points and texts stay.
void verticesToPoints(TgobArray& g) {
    // g is emptied and refilled below, so the objects are read from a copy that carries the same
    // columns.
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
            // Holes are rings too and give points as well. A closed square of five vertices gives
            // four points, and writing the test as v + 1 < size keeps an empty ring from wrapping
            // the unsigned count.
            for (const Txyvalues& ring : gob.xy)
                for (size_t v = 0; v + 1 < ring.size(); ++v)
                    addInheriting(g, obPoint, {{ring[v]}}, gob);
            break;
        // g was emptied above, so an object of another type is dropped here.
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
    // The first usable point lends its attributes to the line. The pointer leads into copy, which
    // lives until the line has been added.
    const Tgob* first = nullptr;
    for (int32_t i = 0; i < copy.getcount(); ++i) {
        Tgob& gob = *copy.getItem(i);
        // A point without coordinates meets neither condition and is left out of the result.
        if (gob.obType() == obPoint && !gob.xy.empty() && !gob.xy[0].empty()) {
            line.push_back(gob.xy[0][0]);
            if (!first)
                first = &gob;
        } else if (gob.obType() != obPoint) {
            g.add()->assign(gob);
        }
    }
    // Adding the line after the loop puts it behind the objects that were kept. One point alone
    // would give a line of a single vertex, so enoughPoints is asked before this function is
    // called.
    if (first)
        addInheriting(g, obLine, {line}, *first);
}

// Fewer than two points make no line: g stays as it was.
bool enoughPoints(TgobArray& g) {
    // Counts with the same test that pointsToLine uses for a usable point, and stops at two
    // because a larger count changes nothing.
    int32_t n = 0;
    for (int32_t i = 0; i < g.getcount() && n < 2; ++i)
        if (Tgob* gob = g.getItem(i);
            gob && gob->obType() == obPoint && !gob->xy.empty() && !gob->xy[0].empty())
            ++n;
    return n >= 2;
}

// Turns objects of whatever type into a point at their seed position. The seed is first set to the
// "not computed" mark, so that an old value is not reused and a failure can be recognised
// afterwards; an object for which no seed is found keeps its type and geometry.
void seedPoints(TgobArray& g) {
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob& gob = *g.getItem(i);
        gob.seedx = seedNotComputed;
        g.getseed(gob);
        if (gob.seedx == seedNotComputed)
            continue;
        gob.xy = {{{gob.seedx, gob.seedy}}};
        gob.setType(obPoint);
        // A point has neither area nor length, so the figures left from the former shape are
        // cleared.
        gob.farea = 0;
        gob.flength = 0;
        gob.updateBounds(false);
    }
}

// A text may hold a baseline of two vertices; its first vertex becomes the point and the rest is
// discarded. Texts without coordinates are left alone.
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

// The text height is one hundredth of the drawing's longer side, so a drawing of 5000 by 2000
// units gets texts 50 units high. The bounds are refreshed first because the height is worked out
// from them.
void pointsToTexts(TgobArray& g) {
    g.updateBounds();
    const double height = std::max(g.x2 - g.x1, g.y2 - g.y1) / 100;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob& gob = *g.getItem(i);
        if (gob.obType() != obPoint)
            continue;
        gob.setType(obText);
        gob.textheight = height;
        // Points keep their turning in labelRotation and texts in textrotation, so the angle has
        // to move with the change of type. The code 6 set next centres the text both ways.
        gob.textrotation = gob.labelRotation;
        gob.setHjustify(6);
        gob.setVjustify(6);
    }
}

// Replaces the content of g by the borders found in a polygon net. The borders belong to the net,
// so they are copied into g while the net is still alive.
void polygonsToLines(TgobArray& g, bool wellFormed) {
    TpolyNet net;
    net.load(g, wellFormed);
    TgobArray& borders = net.AllBorders();
    g.clear();
    g.copy(borders);
}

// Replaces the content of g by the outer outline of its polygons. The outline polygons are built
// from geometry alone, so they carry none of the attributes of the polygons they cover.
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

// Gives the translated title of an operation; a code that is not in the table is titled
// "transform".
std::string VecCodetoStr(int32_t code) {
    const auto& table = captions();
    const auto it = table.find(code);
    const std::string english = it == table.end() ? "transform" : it->second;
    return word("utility", english);
}

// Proposes a round width of at least one twentieth of the drawing's longer side. Multiplying by
// 2.5, 2 and 2 in turn walks through 1, 2.5, 5, 10, 25, 50, 100, 250 and so on: a side of 3000
// gives a target of 150 and so a width of 250. Small drawings get 1, the starting value.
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
            // A shift moves a box without changing its size, so the box is moved along instead of
            // being worked out again from the vertices.
            gob.x1 = gob.x1 + dx;
            gob.x2 = gob.x2 + dx;
            gob.y1 = gob.y1 + dy;
            gob.y2 = gob.y2 + dy;
            // The old seed point would lie at the place the object has left, so it is marked for
            // computing again.
            gob.seedx = seedNotComputed;
        });
}

// Scales by f about the centre (cx, cy) and turns clockwise by r, in radians. A factor of 0 would
// collapse the whole drawing onto the centre and could not be undone, so it is ignored.
void stretchCoordinates(TgobArray& g, double cx, double cy, double f, double r) {
    if (f == 0)
        return;
    eachVertex(
        g,
        [&](xyrec& v) {
            // Without a turn the vertices are scaled directly, which avoids the rounding of a trip
            // through sine and cosine.
            if (r == 0) {
                v.x = cx + (v.x - cx) * f;
                v.y = cy + (v.y - cy) * f;
                return;
            }
            // The bearing clockwise from grid north.
            const double b = std::atan2(v.x - cx, v.y - cy);
            // With the centre at (0, 0), f = 2 and r = pi/2, the vertex (0, 10) has bearing 0 and
            // new distance 20, and lands on (20, 0). Since the bearing counts from north, x takes
            // the sine and y the cosine.
            const double d = std::hypot(v.x - cx, v.y - cy) * f;
            v.x = cx + d * std::sin(b + r);
            v.y = cy + d * std::cos(b + r);
        },
        [](Tgob& gob) { gob.updateBounds(); });
}

// Puts a polygon's label on a point inside it and centres it there. When no inside point is found
// the old seed stays, but the offsets and the justification are still reset.
void labelInside(Tgob& polygon) {
    double x = 0, y = 0;
    if (toolbox().seedPoint(x, y, polygon.xy)) {
        polygon.seedx = x;
        polygon.seedy = y;
    }
    polygon.labelx = 0;
    polygon.labely = 0;
    polygon.labelJustify = 1;
    polygon.setHjustify(6);
    polygon.setVjustify(6);
}

} // namespace r_utilityVec

namespace {
// Shared by the whole program and null until installPanelFactory is called; objects built before
// that have no option panel.
TvecPanelFactory panelFactory = nullptr;
} // namespace

void r_utilityVec::installPanelFactory(TvecPanelFactory factory) {
    panelFactory = factory;
}

TutilityVec::TutilityVec() = default;

// Without an owner or an installed factory fparam stays empty, and the operations work without a
// panel; this is why the steps test fparam before they use it.
TutilityVec::TutilityVec(plat::ui::TComponent* owner) {
    if (owner && panelFactory)
        fparam = panelFactory(owner, *this);
}

// The panel was given a reference to this object, so it is destroyed first, while the other
// members still exist. An exception that left a destructor would end the program, so it is logged
// instead.
TutilityVec::~TutilityVec() {
    try {
        fparam.reset();
    } catch (const std::exception& e) {
        log(std::string("TutilityVec except ") + e.what());
    }
}

namespace {

std::unique_ptr<TgobArray> copyOf(TgobArray& g) {
    auto c = std::make_unique<TgobArray>();
    c->copy(g);
    c->updateBounds();
    return c;
}

// A new collection with g's columns, when it has any.
std::unique_ptr<TgobArray> withColumnsOf(TgobArray& g) {
    auto c = std::make_unique<TgobArray>();
    if (g.hasColumns())
        c->inheritColumns(g);
    return c;
}

// Lower case of ASCII letters: keys compare without regard to letter case.
std::string folded(std::string s) {
    // Letters outside A to Z keep their bytes, so accented capitals still differ from their small
    // forms, while "ROAD 1" and "Road 1" both become "road 1".
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The most points a resampling or stepping may make.
constexpr double maxPoints = 10000000.0;

// Column values are read in the fixed UK number format and not in the user's, so a drawing means
// the same under other regional settings.
double number(Tgob& gob, int32_t column) {
    return Tos::StrToDoubleUK(gob.getcol(column));
}

} // namespace

// Loads a drawing and sets the starting state of operation aid in section atopid. The caller owns
// g, but fg keeps pointing at it, so g must stay alive and in place while this object works on it.
// The result is false when the file cannot be read, holds no objects, or holds no polygons
// although section 5 needs them.
bool TutilityVec::step1(int32_t atopid, int32_t aid, std::unique_ptr<TgobArray>& g,
                        const std::string& name) {
    setproc("step1");
    // fg points into the old g, so it is cleared together with it, and the working copies of the
    // previous run are dropped before anything new is read.
    g.reset();
    fg = nullptr;
    fOriginal.reset();
    fg1.reset();
    fg2.reset();
    lil.reset();
    colList.clear();
    ftitle = r_utilityVec::VecCodetoStr(aid);
    topid = atopid;
    id = aid;
    if (fparam) {
        fparam->topid = atopid;
        fparam->id = aid;
    }
    fstep = 1;
    filename = name;
    g = std::make_unique<TgobArray>();
    {
        TreadDra2 reader;
        if (!reader.Read(*g, name)) {
            seterr(reader.ferr.empty() ? "cannot read " + name : reader.ferr);
            setproc("");
            return false;
        }
    }
    for (int32_t i = 0; i < g->getcount(); ++i)
        if (Tgob* gob = g->getItem(i))
            gob->microstyle.clear();
    g->updateBounds();
    if (g->getcount() == 0) {
        setproc("");
        return false;
    }
    // Set after a successful read of at least one object; until then fg stays null and getG has no
    // drawing to give.
    fg = g.get();
    switch (topid) {
    case 5:
        fg1 = std::make_unique<TgobArray>();
        // The topology entries work on polygons, so fg1 holds those alone, while fg keeps the
        // lines, points and texts of the file as well.
        fg1->copy(*fg, typeSet({obPolygon}));
        fg1->updateBounds();
        if (fg1->getcount() == 0) {
            fg1.reset();
            setproc("");
            return false;
        }
        if (id == 502) {
            // doNeedLevel compares the two sides of a link by the columns in colList and looks
            // them up in fg1, so both, and the callback, have to be in place before the levels are
            // worked out.
            colList = {gobcol::caption};
            lil = std::make_unique<TlinksLite>();
            lil->onNeedLevel = [this](TlinkLite& link) { doNeedLevel(link); };
            lil->MakeFromPolys2(*fg1);
            lil->RemakeLinkLevels();
            onNeedRedraw.raise(this);
        } else if (id == 505) {
            TpolyNet net;
            net.load(*fg1, true);
            // The outline belongs to the local net, so it is copied before the net goes out of
            // scope. getG then shows fg2 in place of the drawing.
            fg2 = copyOf(net.OutsideEdge());
        }
        break;
    case 6:
        // The clip box starts as the extent of the whole drawing, so nothing is cut away until a
        // smaller box is given.
        clipx1 = fg->x1;
        clipy1 = fg->y1;
        clipx2 = fg->x2;
        clipy2 = fg->y2;
        break;
    case 7:
    case 8:
        fg1 = copyOf(*fg);
        break;
    case 10:
        // Most conversions here run at once on fg so that their result can be seen, and fOriginal
        // keeps the drawing as it was read. Shifting and stretching start from values that change
        // nothing and wait for the user's figures.
        fOriginal = copyOf(*fg);
        if (id == 1011) {
            dx = 0;
            dy = 0;
        } else if (id == 1012) {
            // For stretching, dx and dy hold the fixed centre and not a distance: the middle of
            // the drawing. A factor of 1 and a turn of 0 leave the drawing as it is.
            dx = (fg->x1 + fg->x2) / 2;
            dy = (fg->y1 + fg->y2) / 2;
            df = 1;
            dr = 0;
        } else {
            // Points along lines start with a spacing of 200 units. It has to be set before the
            // conversion below, because resample does nothing unless dx is positive.
            if (id == 1021)
                dx = 200.0;
            (void)Transform(*fg, id);
        }
        break;
    case 11:
        fg1 = copyOf(*fg);
        // 6 is the code for centred, across and up, and serves as the default where the entry
        // below sets nothing else.
        iValue = 6;
        iValue2 = 6;
        switch (id) {
        case 1101:
            // 999 in iValue says that the value comes from the typed field, here dr, and not from
            // a column; smaller numbers are column indexes.
            iValue = 999;
            dr = 0;
            break;
        case 1102:
            dx = 0;
            dy = 0;
            break;
        case 1104:
            // Keeps the captions of objects 0, 3, 6 and so on.
            iValue = 3;
            break;
        case 1105:
            strValue.clear();
            break;
        case 1107:
            // The labels are moved in the working copy straight away, so the preview shows the
            // result before the operation is applied; fg stays as read.
            for (int32_t i = 0; i < fg1->getcount(); ++i) {
                Tgob* gob = fg1->getItem(i);
                if (gob && gob->obType() == obPolygon)
                    r_utilityVec::labelInside(*gob);
            }
            break;
        case 1108:
            iValue = 0;
            break;
        case 1111:
            iValue = -1;
            break;
        default:
            break;
        }
        break;
    case 12:
        // The panel opens with "Retain last occurrence" chosen.
        iValue = 0;
        break;
    case 14:
        fOriginal = copyOf(*fg);
        dx = 100.0;
        (void)Transform(*fg, id);
        break;
    case 16:
        fg1 = copyOf(*fg);
        iValue = 6;
        iValue2 = 6;
        // Height and rotation start from the typed value 10 instead of a column. For text rotation
        // dr is in degrees, whereas the label rotation of 1101 keeps it in radians.
        if (id == 1603 || id == 1604) {
            iValue = 999;
            dr = 10.0;
        }
        break;
    default:
        break;
    }
    // The panel is told last, when the collections and starting values it may read are ready.
    if (fparam)
        fparam->setStep(1);
    setproc("");
    return true;
}

// Starts the work on two files. For an intersection both fg1 and fg2 must be loaded; for inherited
// attributes it merely moves the panel on, and the calculation waits for step3.
void TutilityVec::step2() {
    fstep = 2;
    setproc("step2");
    if (topid == 7 && fg1 && fg2) {
        if (!twoFiles)
            twoFiles = std::make_unique<TtwoFiles>();
        // The intersection object is kept between runs, so the progress handler is passed on again
        // each time in case it has changed.
        twoFiles->onPercent = onPercent;
        if (twoFiles->intersect(*fg1, *fg2)) {
            onNeedRedraw.raise(this);
            if (fparam)
                fparam->setStep(2);
        } else {
            // After a failed intersection the step goes back to 1, so getG keeps returning the
            // drawing and not pieces that were never completed.
            fstep = 1;
        }
    } else if (topid == 8 && fparam) {
        fparam->setStep(2);
    }
    setproc("");
}

// Passes attributes from one file to the other, from polygons, lines or points according to id,
// using the columns in colList. Outside section 8, or while one of the files is missing, it does
// nothing and still returns true.
bool TutilityVec::step3() {
    fstep = 3;
    if (topid != 8 || !fg1 || !fg2)
        return true;
    setproc("step3");
    if (!twoFiles)
        twoFiles = std::make_unique<TtwoFiles>();
    twoFiles->onPercent = onPercent;
    switch (id) {
    case 801:
        twoFiles->inheritAttributesFromPolygons(*fg1, *fg2, merge, colList);
        break;
    case 802:
        twoFiles->inheritAttributesFromLines(*fg1, *fg2, merge, colList);
        break;
    case 803:
        twoFiles->inheritAttributesFromPoints(*fg1, *fg2, merge, colList);
        break;
    default:
        break;
    }
    setproc("");
    return true;
}

// Tells which collection is current for the preview and for removing duplicates. The pointer is
// borrowed and can be null: it leads into fg, fg1, fg2 or twoFiles and must not be kept across a
// step or a Transform, which may replace them.
TgobArray* TutilityVec::getG() {
    switch (topid) {
    case 5:
        if (id == 502)
            return fg;
        return fg2 ? fg2.get() : fg;
    case 7:
        // Before the intersection has run there are no pieces, so the drawing itself is shown.
        // Afterwards the first choice that is set wins, in the order tested here, and with none
        // set the drawing is shown again.
        if (fstep >= 2 && twoFiles) {
            if (pieceChoice[0])
                return twoFiles->source.get();
            if (pieceChoice[1])
                return &twoFiles->getAandB();
            if (pieceChoice[2])
                return &twoFiles->getA();
            if (pieceChoice[3])
                return &twoFiles->getB();
            if (pieceChoice[4])
                return &twoFiles->getNotA();
            if (pieceChoice[5])
                return &twoFiles->getNotB();
        }
        return fg;
    case 8:
    case 11:
        return fg1.get();
    default:
        return fg;
    }
}

// Gives the collection that a label operation changes. Starting again from fg means that
// successive settings do not add up: after keeping every third caption, keeping every second one
// needs caption 2 back, which the earlier pass had cleared. When g is already fg1, or no file is
// loaded, g itself is used.
TgobArray& TutilityVec::labelTarget(TgobArray& g) {
    if (!fg || fg1.get() == &g)
        return g;
    fg1 = copyOf(*fg);
    return *fg1;
}

// Tidies the drawing, runs the operation for the code and refreshes the bounds. Depending on the
// code the result is in g itself, in fg1 (clipping, and labels as a rule) or in fg2 (slivers), so
// the caller must know where to look. It returns false just when resample refuses the spacing.
bool TutilityVec::Transform(TgobArray& g, int32_t code) {
    setproc("Transform");
    // The tolerance in force comes back on every way out.
    const TequalityScope tolerance(trig->equality);
    std::optional<r_nodesLinks::TdrawingSnap> tidying;
    // Codes 1603 to 1605 set the height, rotation and justification of texts, so their drawing is
    // not snapped. The others are tidied first, and the comparison tolerance is matched to the
    // snapping step so that the operation treats points as equal on the same scale.
    if (code < 1603 || code > 1605) {
        tidying.emplace(g);
        trig->equality = tidying->step();
        // The crop to a box tidies each object just before it crops it, in one pass.
        if (code != 601)
            tidying->run();
    } else {
        g.updateBounds();
    }
    bool ok = true;
    TpolyTidy tidy;
    switch (code) {
    // The collection to clean is chosen by getG, not by the parameter g.
    case 12:
        (void)doDuplicates();
        break;
    case 501:
        slivers();
        break;
    case 601: {
        // The cropped objects are collected in fg1 with g's columns, so the box can be changed and
        // the crop repeated from the uncut drawing.
        fg1 = withColumnsOf(g);
        Tcrop crop;
        tidying->run(
            [&](Tgob& gob) { crop.cropObjectToBox(gob, *fg1, clipx1, clipy1, clipx2, clipy2); });
        // Runs after the last object has been cropped, since it completes the collection as a
        // whole and takes the choice about the crop box itself.
        crop.finishCropToBox(*fg1, includeCropBox);
        break;
    }
    case 602:
        clipToPolygons(g);
        break;
    case 1001:
        seedPoints(g);
        break;
    case 1003:
        verticesToPoints(g);
        break;
    case 1004:
        if (enoughPoints(g))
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
        // Vertices and boxes move; seed points and label offsets stay as they are.
        for (int32_t i = 0; i < g.getcount(); ++i) {
            Tgob* gob = g.getItem(i);
            if (!gob)
                continue;
            for (Txyvalues& part : gob->xy)
                for (xyrec& v : part) {
                    v.x += dx;
                    v.y += dy;
                }
            gob->x1 = gob->x1 + dx;
            gob->x2 = gob->x2 + dx;
            gob->y1 = gob->y1 + dy;
            gob->y2 = gob->y2 + dy;
        }
        break;
    case 1012:
        // dx and dy are the centre of the change here, while the shift above uses them as
        // distances.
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
    case 1017: {
        log("polysquare start");
        TpolySquare square;
        square.load(g);
        log("polysquare end");
        break;
    }
    case 1021:
    case 1401:
    case 1402:
        ok = resample(g, code);
        break;
    case 1101:
    case 1102:
    case 1103:
    case 1104:
    case 1105:
    case 1107:
    case 1108:
    case 1109:
    case 1111:
        labels(g, code);
        break;
    case 1601:
        textsToPoints(g);
        break;
    case 1602:
        pointsToTexts(g);
        break;
    case 1603:
    case 1604:
    case 1605:
        texts(g, code);
        break;
    default:
        break;
    }
    // The crop to a box leaves the drawing as tidied, whose box the tidying may know already.
    double bx1 = 0, by1 = 0, bx2 = 0, by2 = 0;
    if (code == 601 && tidying->keptBox(bx1, by1, bx2, by2)) {
        g.x1 = bx1;
        g.y1 = by1;
        g.x2 = bx2;
        g.y2 = by2;
    } else {
        g.updateBounds();
    }
    log("transform end");
    // Leaving the procedure clears the error: a refusal keeps its reason.
    const std::string why = ferr;
    setproc("");
    if (!ok)
        seterr(why);
    return ok;
}

// Rebuilds the polygons from fg on every run, so trying other limits starts from the file's own
// polygons and not from the last result. The cleaned polygons end up in fg2, where getG finds
// them.
void TutilityVec::slivers() {
    if (!fg1 || !fg)
        return;
    fg2.reset();
    fg1 = std::make_unique<TgobArray>();
    fg1->copy(*fg, typeSet({obPolygon}));
    fg1->updateBounds();
    TpolyNet net;
    net.load(*fg1, false);
    net.EliminateSlivers(minsize, maxsize, narrowness);
    TgobArray& polys = net.allPolygons();
    // A snap distance of 0 skips the snapping. The calls depend on each other's results, since
    // each changes the same polygons in place.
    if (snap > 0) {
        TpolyTidy tidy;
        tidy.snapVertices(polys, snap);
        tidy.snapToLines(polys, snap);
        tidy.eliminateSpikes(polys);
        tidy.snapLinesToVertices(polys, snap);
    }
    // polys is a reference into the local net, so the result has to be copied before the function
    // ends.
    fg2 = copyOf(polys);
}

// Keeps the parts of g that lie within the polygons of fg2 and puts them in fg1; g is not
// replaced. The result is created first, so without a clip file it is simply empty.
void TutilityVec::clipToPolygons(TgobArray& g) {
    fg1 = withColumnsOf(g);
    if (!fg2)
        return;
    TtwoFiles two;
    (void)two.intersect(g, *fg2);
    TgobArray& inBoth = two.getAandB();
    for (int32_t i = 0; i < inBoth.getcount(); ++i) {
        Tgob* piece = inBoth.getItem(i);
        if (!piece)
            continue;
        Tgob* made = fg1->add(piece->obType(), piece->xy);
        // Column 0 of a piece holds, as text, the index in g of the object it was cut from: "12"
        // leads to item 12, whose attributes the piece takes over. If no source is found the piece
        // keeps its geometry alone.
        const std::string a = piece->getcol(0);
        if (const Tgob* from = a.empty() ? nullptr : g.getItem(Tos::StrToInt(a)))
            made->inherit(*from, true);
        made->updateBounds();
    }
    fg1->updateBounds();
}

// Makes points or new vertices at a spacing of dx: 1021 turns lines and polygons into points, 1401
// spaces vertices evenly and 1402 also keeps the existing ones. The test is written so that zero,
// negative and not-a-number spacings leave g unchanged, which counts as success.
bool TutilityVec::resample(TgobArray& g, int32_t code) {
    if (!(dx > 0))
        return true;
    // Refuse a spacing that would make more points than any drawing can hold.
    double estimate = 0;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob* gob = g.getItem(i);
        if (!gob || (gob->obType() != obLine && gob->obType() != obPolygon))
            continue;
        // Of a line the first part alone is resampled, so the estimate counts that part alone; an
        // object without parts counts nothing.
        const size_t parts =
            gob->obType() == obLine ? std::min<size_t>(1, gob->xy.size()) : gob->xy.size();
        for (size_t k = 0; k < parts; ++k) {
            const Txyvalues& part = gob->xy[k];
            // Each segment is counted as its length over dx, rounded up, plus one: 250 units at a
            // spacing of 100 count as 4. The estimate may run high but is made before g is
            // touched, so a refusal leaves the objects as they were.
            for (size_t v = 0; v + 1 < part.size(); ++v)
                estimate += std::ceil(trig->getdistance(part[v].x, part[v].y, part[v + 1].x,
                                                        part[v + 1].y) /
                                      dx) +
                            1;
        }
        // Phrased as "not within the limit" so that an estimate that is not a number is refused
        // too.
        if (!(estimate <= maxPoints)) {
            seterr(word("utility", "the spacing is too small: it would make more than "
                                   "10,000,000 points"));
            log(ferr);
            return false;
        }
    }
    TstepLine stepper;
    stepper.setSpacing(dx);
    // The objects are read from this copy, because g is emptied before the new ones are added to
    // it.
    TgobArray copy;
    copy.copy(g);
    if (code == 1021 && (!g.hasColumns() || g.getColumns().indexOf("distance") < 0))
        g.addColumn("distance", "0", 6U);
    // An existing "distance" column is used again, so repeated runs do not add a second one. The
    // index is looked up after the column may have been added.
    const int32_t distance = code == 1021 ? g.getColumns().indexOf("distance") : -1;
    g.clearObjects();
    for (int32_t i = 0; i < copy.getcount(); ++i) {
        Tgob* gob = copy.getItem(i);
        if (!gob)
            continue;
        if (gob->obType() == obPoint || gob->obType() == obText) {
            g.add()->assign(*gob);
            continue;
        }
        // Objects of other types are not carried over, as g was emptied above.
        if (gob->obType() != obLine && gob->obType() != obPolygon)
            continue;
        const bool polygon = gob->obType() == obPolygon;
        const size_t parts = polygon ? gob->xy.size() : std::min<size_t>(1, gob->xy.size());
        TpolyXyValues rebuilt;
        for (size_t k = 0; k < parts; ++k) {
            const Txyvalues& part = gob->xy[k];
            // Uniform spacing changes the stepper's spacing for each part, so the requested value
            // is put back before the next part begins.
            stepper.setSpacing(dx);
            stepper.setXY(part);
            double x = 0, y = 0;
            if (code == 1021) {
                while (stepper.getNext(x, y)) {
                    Tgob* p = g.addPoint(x, y);
                    p->inherit(*gob, true);
                    // The distance is stored with two decimals in the fixed UK format, the one
                    // number() reads columns with.
                    p->setRawValue(distance, Tos::DoubleToStrUK(2, stepper.position()));
                    p->updateBounds();
                }
                continue;
            }
            const double total = stepper.totalLength();
            // A length of 0 would also give 0 steps below and a division by zero.
            if (!(total > 0)) {
                // A part of no length is copied as it is.
                rebuilt.push_back(part);
                continue;
            }
            Txyvalues out;
            if (code == 1401) {
                // The number of steps is rounded up and the spacing shortened to fit: 250 units at
                // a spacing of 100 become 3 steps of about 83.33. The steps are thus equal and no
                // longer than requested.
                const double n = std::ceil(total / dx);
                stepper.setSpacing(total / n);
                stepper.setXY(part);
                while (stepper.getNext(x, y))
                    out.push_back({x, y});
            } else {
                while (stepper.getNextLossless(x, y))
                    out.push_back({x, y});
            }
            // A ring must end exactly where it starts; rounding along the way could leave the last
            // point slightly off and the ring open.
            if (polygon && !out.empty())
                out.back() = out.front();
            rebuilt.push_back(std::move(out));
        }
        if (code != 1021 && !rebuilt.empty())
            addInheriting(g, gob->obType(), rebuilt, *gob);
    }
    g.updateBounds();
    return true;
}

// Applies a label operation to the collection given by labelTarget, which is often fg1 and not the
// g passed in. The options are absolute settings taken from iValue, iValue2, dx, dy, dr and
// strValue.
void TutilityVec::labels(TgobArray& g, int32_t code) {
    TgobArray& t = labelTarget(g);
    // The value 99 is changed in the fields themselves, not just for this call. -1 is no alignment
    // code, so drawLabels then shows the labels centred.
    if (code == 1103) {
        if (iValue == 99)
            iValue = -1;
        if (iValue2 == 99)
            iValue2 = -1;
    }
    // Guards the remainder by iValue further down against a division by zero. The target is still
    // a fresh copy with its captions intact.
    if (code == 1104 && iValue < 1)
        return;
    for (int32_t i = 0; i < t.getcount(); ++i) {
        Tgob* gob = t.getItem(i);
        if (!gob)
            continue;
        switch (code) {
        case 1101: {
            // A typed rotation is held in radians and converted here, so 0.5 becomes about 28.65
            // degrees; a column value is taken as degrees already.
            const double degrees = iValue == 999 ? dr * 57.29577951308232 : number(*gob, iValue);
            if (gob->obType() == obText)
                gob->textrotation = degrees;
            else
                gob->labelRotation = degrees;
            break;
        }
        case 1102:
            gob->labelx = dx;
            gob->labely = dy;
            break;
        case 1103:
            gob->setHjustify(iValue);
            gob->setVjustify(iValue2);
            break;
        case 1104:
            // With iValue 3 the objects 0, 3 and 6 keep their captions and those between lose
            // them. The count goes by position in the collection, so objects of other types count
            // too.
            if (i % iValue != 0)
                gob->fcaption.clear();
            break;
        case 1105:
            t.setCaption(*gob, iValue == 999 ? strValue : gob->getcol(iValue));
            break;
        case 1107:
        case 1109:
            if (code == 1107 && gob->obType() != obPolygon)
                break;
            // A polygon gets its inside point now. Other types have their seed marked as not
            // computed, so the default position is found when it is next needed.
            if (gob->obType() == obPolygon) {
                double x = 0, y = 0;
                if (toolbox().seedPoint(x, y, gob->xy)) {
                    gob->seedx = x;
                    gob->seedy = y;
                }
            } else {
                gob->seedx = seedNotComputed;
            }
            gob->labelx = 0;
            gob->labely = 0;
            gob->tipx = 0;
            gob->tipy = 0;
            gob->setHjustify(6);
            gob->setVjustify(6);
            gob->textrotation = 0;
            gob->labelRotation = 0;
            gob->labelFactor = 1.0;
            gob->labelJustify = 0;
            gob->justifyFlags = 0;
            break;
        case 1108:
            if (gob->obType() != obLine)
                break;
            // One number carries the offset beside the line: 50 is stored as 10050 and -50 as
            // 9950, while 3 stands for a label on the line itself. The position along the line, in
            // percent, goes into tipx.
            gob->symbolMultiply = iValue != 0 ? 10000 + iValue : 3;
            gob->labelx = 0;
            gob->labely = 0;
            gob->tipx = iValue2;
            gob->tipy = 0;
            gob->labelJustify = 1;
            gob->setHjustify(6);
            gob->setVjustify(6);
            break;
        case 1111:
            gob->tipType = iValue;
            break;
        default:
            break;
        }
    }
    t.updateBounds();
}

void TutilityVec::texts(TgobArray& g, int32_t code) {
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob* gob = g.getItem(i);
        if (!gob || gob->obType() != obText)
            continue;
        if (code == 1605) {
            // Values from 1000 up are a fixed justification code plus 1000, so 1002 means code 2,
            // right. Lower values name a column whose word is read for each text without regard to
            // case; a word that is not recognised means centred. iValue2 works the same way for
            // the vertical.
            if (iValue >= 1000) {
                gob->setHjustify(iValue - 1000);
            } else {
                const std::string v = folded(gob->getcol(iValue));
                gob->setHjustify(v == "stretch" ? 32 : v == "left" ? 0 : v == "right" ? 2 : 6);
            }
            if (iValue2 >= 1000) {
                gob->setVjustify(iValue2 - 1000);
            } else {
                const std::string v = folded(gob->getcol(iValue2));
                gob->setVjustify(v == "top" ? 0 : v == "bottom" ? 8 : 6);
            }
            continue;
        }
        // 999 selects the typed value in dr, used as it is, without the conversion from radians
        // that labels makes.
        const double value = iValue == 999 ? dr : number(*gob, iValue);
        if (code == 1603) {
            // A height must be a positive finite number: a typo leaves the text as it was.
            if (std::isfinite(value) && value > 0)
                gob->textheight = value;
            continue;
        }
        // Only left, right and centred texts are turned; a stretched text (32) keeps its rotation,
        // as does one whose value is not a finite number.
        const int32_t h = gob->hJustify();
        if (!std::isfinite(value) || (h != 0 && h != 2 && h != 6))
            continue;
        gob->textrotation = value;
        // A text with a two-point baseline must have the baseline turned as well. The first point
        // stays and the length is kept, with angles running clockwise from east: from (0, 0) to
        // (10, 0), a rotation of 90 moves the end to (0, -10).
        if (!gob->xy.empty() && gob->xy[0].size() == 2) {
            Txyvalues& base = gob->xy[0];
            const double d = trig->getdistance(base[0].x, base[0].y, base[1].x, base[1].y);
            const double a = value * std::numbers::pi / 180;
            base[1] = {base[0].x + d * std::cos(a), base[0].y - d * std::sin(a)};
            gob->updateBounds();
        }
    }
}

// Appends b to a. Mode 2 keeps the first object with a given key and mode 3 the last, counting a's
// objects before b's; other modes append everything. With "Oak" in a and "oak" in b, mode 2 keeps
// a's object and mode 3 b's. Duplicates within one file are reduced in the same way.
void TutilityVec::mergeFiles(TgobArray& a, TgobArray& b, int32_t mode, int32_t column) {
    setproc("mergeFiles");
    if (mode != 2 && mode != 3) {
        a.append(b, true, false);
        a.updateBounds();
        setproc("");
        return;
    }
    // b's values are read from b's column of the same name as a's column.
    int32_t bColumn = column;
    // The two files may hold the column at different positions, so it is matched by name. Negative
    // codes stand for fields that objects have without columns, such as the caption, and apply to
    // both files alike.
    if (column >= 0) {
        const std::string name = a.hasColumns() ? a.getColumns().getName(column) : std::string();
        bColumn = b.hasColumns() && !name.empty() ? b.getColumns().indexOf(name) : -1;
    }
    const auto keyOf = [](Tgob& gob, int32_t c) -> std::string {
        if (c == gobcol::caption)
            return folded(gob.fcaption);
        if (c == gobcol::id)
            return folded(gob.fid);
        if (c >= 0 && c <= 999)
            return folded(gob.getcol(c));
        return {};
    };
    // Each key's holder: (collection, index), b's objects after a's.
    std::unordered_map<std::string, std::pair<int, int32_t>> holders;
    std::vector<char> keepA(static_cast<size_t>(a.getcount()), 0);
    std::vector<char> keepB(static_cast<size_t>(b.getcount()), 0);
    const auto walk = [&](TgobArray& g, int which, int32_t c, std::vector<char>& keep) {
        for (int32_t i = 0; i < g.getcount(); ++i) {
            Tgob* gob = g.getItem(i);
            if (!gob)
                continue;
            // A new key makes the object its holder. In mode 3 a later object with the same key
            // removes the keep mark of the earlier holder, which may be in the other collection,
            // and takes its place; in mode 2 the later object is just never marked.
            auto [it, fresh] = holders.try_emplace(keyOf(*gob, c), which, i);
            if (fresh) {
                keep[static_cast<size_t>(i)] = 1;
            } else if (mode == 3) {
                (it->second.first == 0 ? keepA : keepB)[static_cast<size_t>(it->second.second)] = 0;
                keep[static_cast<size_t>(i)] = 1;
                it->second = {which, i};
            }
        }
    };
    // a must be walked before b, since this order decides which object counts as first and which
    // as last.
    walk(a, 0, column, keepA);
    walk(b, 1, bColumn, keepB);
    // These marks refer to a's present positions, so the deletion has to come before b is
    // appended.
    std::vector<char> drop(keepA.size());
    for (size_t i = 0; i < keepA.size(); ++i)
        drop[i] = keepA[i] ? 0 : 1;
    (void)a.DeleteMarked(drop);
    // b's objects to be taken are marked with state 4 for the append that follows. The marks are
    // temporary, and the states in both collections are set to 0 afterwards.
    for (int32_t i = 0; i < b.getcount(); ++i)
        if (Tgob* gob = b.getItem(i))
            gob->state = keepB[static_cast<size_t>(i)] ? 4 : 0;
    a.append(b, true, true);
    for (int32_t i = 0; i < a.getcount(); ++i)
        if (Tgob* gob = a.getItem(i))
            gob->state = 0;
    for (int32_t i = 0; i < b.getcount(); ++i)
        if (Tgob* gob = b.getItem(i))
            gob->state = 0;
    a.updateBounds();
    setproc("");
}

// Removes the objects of the current collection whose key, taken from the single column in
// colList, has been met before. It returns true when something was removed; without a collection,
// or with no column or several, it changes nothing.
bool TutilityVec::doDuplicates() {
    TgobArray* g = getG();
    if (!g || colList.size() != 1)
        return false;
    const int32_t c = colList[0];
    const auto keyOf = [c](Tgob& gob) -> std::string {
        if (c == gobcol::caption)
            return folded(gob.fcaption);
        if (c == gobcol::id)
            return folded(gob.fid);
        if (c == -5)
            return {};
        return folded(gob.getcol(c));
    };
    const int32_t n = g->getcount();
    std::vector<char> drop(static_cast<size_t>(n), 0);
    std::unordered_set<std::string> seen;
    bool any = false;
    for (int32_t k = 0; k < n; ++k) {
        // The first object met with a key survives, so the direction decides which one that is:
        // iValue 0 walks from the end and keeps the last occurrence, other values walk forward and
        // keep the first.
        const int32_t i = iValue != 0 ? k : n - 1 - k;
        Tgob* gob = g->getItem(i);
        if (!gob)
            continue;
        if (!seen.insert(keyOf(*gob)).second) {
            // Objects are marked during the walk and deleted together after it, so the indexes
            // stay valid in either direction.
            drop[static_cast<size_t>(i)] = 1;
            any = true;
        }
    }
    if (any) {
        (void)g->DeleteMarked(drop);
        g->updateBounds();
    }
    return any;
}

// Replaces the objects of g by their buffer zones, with widths from a column or from the fixed
// width. The zones are built in a separate collection, so a failure leaves g as it was and returns
// false with a reason.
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
    case 902: {
        // Only the polygons have inner bands.
        TgobArray polygons;
        polygons.copy(g, typeSet({obPolygon}));
        polygons.updateBounds();
        buffers.PolygonBuffers(polygons, widthField, width, results, keepResidue);
        break;
    }
    default:
        buffers.ExternalBuffers(g, widthField, width, results);
        break;
    }
    // No zone at all: g stays as it was.
    if (results.getcount() == 0) {
        // Leaving the procedure clears the error, so the reason is set after it.
        setproc("");
        seterr(word("utility", "no buffer zone"));
        return false;
    }
    g.clearObjects();
    for (int32_t i = 0; i < results.getcount(); ++i)
        if (Tgob* zone = results.getItem(i))
            addInheriting(g, obPolygon, zone->xy, *zone);
    g.updateBounds();
    setproc("");
    return true;
}

// Gives the caption to draw for an object. While captions are being chosen (1105), the current
// choice is first written into the object itself, so the preview follows the option without a
// Transform.
void TutilityVec::getCaption(std::vector<std::string>& list, Tgob& gob) {
    list.clear();
    if (id == 1105 && fg1)
        fg1->setCaption(gob, iValue == 999 ? strValue : gob.getcol(iValue));
    if (!gob.fcaption.empty())
        list.push_back(gob.fcaption);
}

// Splits the values of the chosen columns into level parts wherever the kind of character changes
// between capitals, small letters and digits: "A1a" gives "A", "1" and "a", and "12b" gives "12"
// and "b".
void TutilityVec::getLevelCaption(std::vector<std::string>& list, Tgob& gob) {
    list.clear();
    const auto kind = [](char c) {
        if (c >= 'a' && c <= 'z')
            return 1;
        if (c >= '0' && c <= '9')
            return 2;
        if (c >= 'A' && c <= 'Z')
            return 0;
        return 3;
    };
    for (const int32_t c : colList) {
        const std::string v = gob.getcol(c);
        if (v.empty()) {
            // An empty value still gives one empty part, so that a later column's parts do not
            // move up into its place.
            list.emplace_back();
            continue;
        }
        std::string run(1, v[0]);
        int current = kind(v[0]);
        for (size_t i = 1; i < v.size(); ++i) {
            const int k = kind(v[i]);
            // Other characters inside a run of letters or digits are skipped and do not end it:
            // "A.1" gives "A" and "1", while "AB-C" gives the single part "ABC".
            if (k == current) {
                run += v[i];
            } else if (k != 3) {
                list.push_back(run);
                run.assign(1, v[i]);
                current = k;
            }
        }
        list.push_back(run);
    }
}

// Sets the level of the border between two polygons to one more than the number of leading parts
// they share. "A1a" beside "A1b" shares "A" and "1" and gets 3, while "A1" beside "B1" gets 1. A
// border with a polygon on one side alone gets 0.
void TutilityVec::doNeedLevel(TlinkLite& link) {
    Tgob* left = fg1 && link.leftid >= 0 ? fg1->getItem(link.leftid) : nullptr;
    Tgob* right = fg1 && link.rightid >= 0 ? fg1->getItem(link.rightid) : nullptr;
    if (!left || !right) {
        link.level = 0;
        return;
    }
    getLevelCaption(leftList, *left);
    getLevelCaption(rightList, *right);
    int32_t level = 1;
    for (size_t i = 0; i < leftList.size() && i < rightList.size() && leftList[i] == rightList[i];
         ++i)
        ++level;
    link.level = level;
}

// Outlines a collection over the preview, with points and single-vertex texts as small circles. It
// uses the canvas without testing it, which Draw has done before calling.
void TutilityVec::drawInRed(Tview& view, TgobArray& g) {
    plat::gfx::Canvas& c = *view.canvas;
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.pen().setColor(255);
    c.pen().setWidth(1);
    Tpoints pts;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob* gob = g.getItem(i);
        if (!gob || gob->xy.empty() || gob->xy[0].empty())
            continue;
        switch (gob->obType()) {
        case obPoint: {
            int32_t x = 0, y = 0;
            view.screenXY(gob->xy[0][0].x, gob->xy[0][0].y, x, y);
            c.ellipse(x - 4, y - 4, x + 4, y + 4);
            break;
        }
        case obLine:
            if (view.screenXY(gob->xy[0], pts))
                c.polyline(pts);
            break;
        case obPolygon:
            // The rings' outlines; the translucent fill comes with the preview's polygon
            // drawing.
            for (const Txyvalues& ring : gob->xy)
                if (view.screenXY(ring, pts))
                    c.polyline(pts);
            break;
        case obText:
            c.pen().setColor(16711680);
            if (gob->xy[0].size() == 1) {
                int32_t x = 0, y = 0;
                view.screenXY(gob->xy[0][0].x, gob->xy[0][0].y, x, y);
                c.ellipse(x - 2, y - 2, x + 2, y + 2);
            } else if (view.screenXY(gob->xy[0], pts)) {
                c.polyline(pts);
            }
            // Texts use a colour of their own, so the pen is set back for the objects that follow.
            c.pen().setColor(255);
            break;
        default:
            break;
        }
    }
    c.pen().setColor(0);
    c.pen().setWidth(1);
}

// Tints the pixels that two or more polygons cover. It works at screen resolution and so shows
// what can be seen in the current view; it does not compute the overlap geometry.
void TutilityVec::findOverlap(Tview& view, TgobArray& g) {
    if (!view.canvas)
        return;
    const int32_t w = view.box.right - view.box.left;
    const int32_t h = view.box.bottom - view.box.top;
    if (w <= 0 || h <= 0)
        return;
    double vx1 = 0, vy1 = 0, vx2 = 0, vy2 = 0;
    view.bounds(vx1, vy1, vx2, vy2);
    // Each polygon's pixels that earlier polygons already cover join the overlap.
    plat::gfx::Region covered, overlap;
    bool any = false;
    Tpoints pts;
    TiList counts;
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob* gob = g.getItem(i);
        if (!gob || gob->obType() != obPolygon ||
            !trig->BoxesIntersect(gob->x1, gob->y1, gob->x2, gob->y2, vx1, vy1, vx2, vy2) ||
            !view.screenXY(gob->xy, pts, counts))
            continue;
        // Alternate filling leaves the holes of a polygon uncovered, so another polygon lying in a
        // hole does not count as an overlap.
        const plat::gfx::Region r =
            counts.size() == 1 ? plat::gfx::Region::polygon(pts, plat::gfx::ALTERNATE)
                               : plat::gfx::Region::polyPolygon(pts, counts, plat::gfx::ALTERNATE);
        // The common part is taken before the polygon joins the covered area; the other way round
        // it would overlap itself. The first polygon has nothing to overlap and simply starts the
        // covered area.
        if (any) {
            plat::gfx::Region both;
            both.combine(r, covered, plat::gfx::RGN_AND);
            overlap.combine(overlap, both, plat::gfx::RGN_OR);
            covered.combine(covered, r, plat::gfx::RGN_OR);
        } else {
            covered = r;
            any = true;
        }
    }
    // The mask starts blank and then receives the overlap. The rectangles are cut to the bitmap's
    // size, because polygons may reach beyond the edge of the view.
    overlapBm = std::make_unique<plat::gfx::Bitmap>(w, h, plat::gfx::PixelFormat::Mono1);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            overlapBm->setPixel(x, y, 0);
    bool marked = false;
    for (const TRect& r : overlap.rects())
        for (int32_t y = std::max(r.top, 0); y < std::min(r.bottom, h); ++y)
            for (int32_t x = std::max(r.left, 0); x < std::min(r.right, w); ++x) {
                overlapBm->setPixel(x, y, 0xFFFFFF);
                marked = true;
            }
    if (marked) {
        Tblend blend;
        blend.Tint(*view.canvas, w, h, 255, 50, overlapBm.get());
    }
}

// Draws what the current operation adds on top of the preview, chosen by topid and id; operations
// not named here add nothing. The branches that change the pen or the text alignment restore them
// for the drawing that follows.
void TutilityVec::Draw(Tview& view) {
    if (!view.canvas)
        return;
    setproc("Draw");
    plat::gfx::Canvas& c = *view.canvas;
    Tpoints pts;
    if (topid == 5 && id == 501) {
        if (TgobArray* g = getG())
            findOverlap(view, *g);
    } else if (topid == 5 && id == 502 && lil) {
        for (const auto& link : lil->links) {
            using plat::gfx::TPenStyle;
            TPenStyle style = TPenStyle::psSolid;
            int32_t colour = 0, width = 1;
            // The line style shows the level set by doNeedLevel: the outer border (0) is thickest,
            // and the higher levels, whose polygons share more of their caption, get lighter or
            // thinner lines.
            switch (link->level) {
            case 0:
                width = 3;
                break;
            case 1:
                colour = 8421504;
                width = 2;
                break;
            case 2:
                colour = 8421504;
                style = TPenStyle::psDot;
                break;
            case 3:
                colour = 255;
                break;
            case 4:
                colour = 12632256;
                break;
            default:
                break;
            }
            c.pen().setStyle(style);
            c.pen().setColor(colour);
            c.pen().setWidth(width);
            if (view.screenXY(link->xy, pts))
                c.polyline(pts);
        }
        c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
        c.pen().setColor(0);
        c.pen().setWidth(1);
        // Each polygon's level parts one under another from its seed point, centred.
        TgobArray* g = getG();
        if (g && fontman) {
            const uint32_t old = TfontMan::align(c, plat::gfx::TA_CENTER);
            for (int32_t i = 0; i < g->getcount(); ++i) {
                Tgob* gob = g->getItem(i);
                if (!gob || gob->obType() != obPolygon)
                    continue;
                g->getseed(*gob);
                // A polygon without a seed point has no place for its text and is skipped.
                if (gob->seedx == seedNotComputed)
                    continue;
                getLevelCaption(rightList, *gob);
                int32_t x = 0, y = 0;
                view.screenXY(gob->seedx, gob->seedy, x, y);
                for (const std::string& part : rightList) {
                    fontman->VCentredText(c, x, y, part);
                    y += 14;
                }
            }
            (void)TfontMan::align(c, old);
        }
    } else if (topid == 6 && id == 602 && fg2) {
        c.pen().setColor(255);
        c.pen().setWidth(2);
        for (int32_t i = 0; i < fg2->getcount(); ++i)
            if (Tgob* gob = fg2->getItem(i); gob && gob->obType() == obPolygon)
                for (const Txyvalues& ring : gob->xy)
                    if (view.screenXY(ring, pts))
                        c.polyline(pts);
        c.pen().setColor(0);
        c.pen().setWidth(1);
    } else if ((topid == 9 || topid == 13) && fg2 && fg2->getcount() > 0) {
        drawInRed(view, *fg2);
    } else if (topid == 10 && id == 1021 && fOriginal) {
        drawInRed(view, *fOriginal);
    } else if (topid == 11) {
        if (TgobArray* g = getG())
            drawLabels(view, *g);
    }
    setproc("");
}

// Finds the screen position of an object's label, and returns false when it has none. For line
// labels (1108) it also leaves the line's direction in g.lastDx and g.lastDy, which drawLabels
// reads right afterwards to turn the text.
bool TutilityVec::getLabelXY(Tview& view, TgobArray& g, Tgob& gob, int32_t& x, int32_t& y) {
    if (gob.xy.empty() || gob.xy[0].empty())
        return false;
    double wx = 0, wy = 0;
    if (id == 1108 && gob.obType() == obLine) {
        double ddx = 0, ddy = 0;
        toolbox().LinePercentPoint(wx, wy, ddx, ddy, gob.xy[0], iValue2);
        g.lastDx = ddx;
        g.lastDy = ddy;
        if (iValue != 0 && os) {
            // Moves the label sideways by iValue percent of the font size, converted to map units.
            // The direction is turned a quarter to the left, so a positive value puts the label
            // north of a line running east, and a negative one south.
            const double side = os->fontsize() * view.mp() * iValue / 100.0;
            wx -= ddy * side;
            wy += ddx * side;
        }
    } else {
        g.getseed(gob);
        if (gob.seedx == seedNotComputed)
            return false;
        wx = gob.seedx + gob.labelx;
        wy = gob.seedy + gob.labely;
    }
    view.screenXY(wx, wy, x, y);
    return true;
}

// Each object's caption lines at its label point, 14 pixels apart, turned with the label; the
// point itself marked by a small square where the operation moves or turns labels.
void TutilityVec::drawLabels(Tview& view, TgobArray& g) {
    if (!fontman)
        return;
    plat::gfx::Canvas& c = *view.canvas;
    // 1103 shows its own horizontal justification; a code that is no alignment (the panel's
    // "leave as it is") shows centred.
    const bool ownAlign =
        id == 1103 && (iValue == plat::gfx::TA_LEFT || iValue == plat::gfx::TA_RIGHT ||
                       iValue == plat::gfx::TA_CENTER);
    const uint32_t old =
        TfontMan::align(c, static_cast<uint32_t>(ownAlign ? iValue : plat::gfx::TA_CENTER));
    c.brush().setColor(16776960);
    if (!trans)
        trans = std::make_unique<Ttrans>();
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob* gob = g.getItem(i);
        if (!gob)
            continue;
        // Objects whose captions would be cleared are left out by the same rule as in labels, so
        // the preview matches the result without changing the captions.
        rightList.clear();
        if (!(id == 1104 && iValue >= 1 && i % iValue != 0))
            getCaption(rightList, *gob);
        if (rightList.empty())
            continue;
        // The current offset is written into the object, because getLabelXY takes it from there.
        if (id == 1102) {
            gob->labelx = dx;
            gob->labely = dy;
        }
        int32_t x = 0, y = 0;
        if (!getLabelXY(view, g, *gob, x, y))
            continue;
        const bool alongLine = gob->obType() == obLine && id == 1108;
        const bool turned = dr != 0 || alongLine;
        if (turned) {
            double rotation = dr;
            if (alongLine) {
                // Upright: a direction pointing back to the west reads the other way round.
                double a = trig->inPi(trig->arcTan(g.lastDy, g.lastDx));
                // A direction more than a quarter turn from east would put the text upside down,
                // so half a turn is added: 135 degrees becomes 315.
                if (std::fabs(a) > std::numbers::pi / 2)
                    a += std::numbers::pi;
                rotation = -a;
            }
            // The origin moves to the label point, so the text is drawn at (0, 0) from here on.
            // The transformation is cleared after each label, as the next position is given in
            // plain screen coordinates.
            trans->move(c, x, y, rotation);
            x = 0;
            y = 0;
        }
        // y advances with each caption line, so the starting point is remembered for the marker
        // square.
        const int32_t ax = x, ay = y;
        for (const std::string& line : rightList) {
            if (id == 1103 && iValue2 == 0)
                fontman->TopTextOut(c, x, y, line);
            else if (id == 1103 && iValue2 == 8)
                fontman->BaseTextOut(c, x, y, line);
            else
                fontman->VCentredText(c, x, y, line);
            y += 14;
        }
        if (id == 1101 || id == 1102)
            c.rectangle(ax - 3, ay - 3, ax + 4, ay + 4);
        if (turned)
            trans->clear();
    }
    c.brush().setColor(0xFFFFFF);
    (void)TfontMan::align(c, old);
}

// Breaks the outlines into separate lines first and then builds polygons from the areas these
// lines enclose; the second step relies on the pieces left by the first.
void TutilityVec::polygonsFromSpaghetti(TgobArray& g) {
    Transform(g, 1014);
    merge = true;
    Transform(g, 1007);
}

// Replaces g by the separate faces its polygons form: two squares that partly overlap become three
// polygons. The faces are new geometry without attributes, and points, lines and texts of g are
// not kept.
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
        // Each face is tested by a point inside it, computed afresh. A gap enclosed by polygons
        // also comes out as a face, but its point hits none of the original polygons, so it is
        // dropped.
        face.seedx = seedNotComputed;
        polys.getseed(face);
        if (g.hitPoly(face.seedx, face.seedy) >= 0)
            kept.add(obPolygon, face.xy)->updateBounds();
    }
    // g is emptied only now, because the test above needs its original polygons.
    g.clearObjects();
    for (int32_t i = 0; i < kept.getcount(); ++i)
        g.add(obPolygon, kept.getItem(i)->xy)->updateBounds();
    g.updateBounds();
}

} // namespace qv
