#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <memory>

namespace qv {

class TlineMan;
class TlinesIntersect;
class Tview;

// Clips map objects (points, texts, lines and polygons) to a box, a ring, a polygon or the
// visible area of a view; cuts lines and polygons with a cutter line; finds where the segments of
// lines cross a cutter. Each clipping or cutting operation answers a result code and leaves the
// pieces that remain in `results`, which the next operation empties: callers copy what they need
// before they call again.
//
// Vocabulary: object types are the shared codes 1 point, 2 line, 6 polygon and 20 text; a point
// or a text is judged by its first vertex, a line by its first part, a polygon by all its rings
// (outer first). A position along a line is the index of a segment's first vertex plus the
// fraction along that segment. Boxes are lower-left (x1, y1) and upper-right (x2, y2). Each entry
// of `results` is one polygon (outer ring, then holes) or one line.
//
// Ring orientation: polygons built by the clipper have clockwise outer rings and anticlockwise
// holes (with y up). Clipping to a rotated view works on screen coordinates, where y runs down;
// its polygons are turned back to that orientation when they return to world coordinates.
//
// The unit-wide instance `clipper` is created by the first toolbox (TlineMan) and freed at the
// geometry engine's end (r_Geom::finalization), before `lineman`, which it works with.
class Tclipper : public plat::TObject {
public:
    QV_CLASS_NAMES(Tclipper, "r_Geom")

    // Result codes of the clipping and cutting operations.
    enum : int32_t {
        // No single answer: an object of several parts none of which is cut, a type that is not
        // handled, or a failure inside the operation.
        clipNoAnswer = 0,
        // The clipping area lies inside the polygon object. clipToLoop leaves the ring, with the
        // object's holes that fall inside it, as the one polygon of results; clipToPolygon leaves
        // results empty.
        clipAreaInside = 1,
        // The object lies outside the clipping area; nothing remains.
        clipOutside = 2,
        // The object was cut; results holds the pieces.
        clipCut = 3,
        // The object lies wholly inside and stays as it is; results stays empty.
        clipUnchanged = 4,
        // cutPolygon: an open cutter lies wholly inside the polygon; nothing was cut.
        clipCutterInside = 5,
    };

    // Works with the toolbox given, which must outlive the clipper.
    explicit Tclipper(TlineMan& lm);
    // Works with the global `lineman`, creating it when a clipping operation finds none. This is
    // the form of the unit-wide `clipper`, which a toolbox's constructor makes.
    Tclipper();
    ~Tclipper() override;
    Tclipper(const Tclipper&) = delete;
    Tclipper& operator=(const Tclipper&) = delete;

    // Set by findCuts: the box of the cutter and the box of the lines do not meet.
    bool outside = false;
    // Working list: the pieces of lines that lie inside the clipping area.
    TpolyXyValues chains;
    // The pieces that remain after the last operation.
    TpolyPolyXYvalues results;
    // Operations that ask many points against the same rings (the pieces of a cut against the
    // clipping area and the object, islands against the parts) prepare those rings once and
    // find the ones near a point through box trees instead of walking every ring for every
    // point; the results are the same either way.
    bool useIndex = true;

    // The segment intersector, made with the toolbox the clipper works with.
    TlinesIntersect& li();

    // ---------------------------------------------------------------------------------------
    // Crossings. (x1, y1, x2, y2) is the box of the cutter and (x3, y3, x4, y4) the box of the
    // lines xy; forms without them compute them. u receives one ascending list of positions per
    // line of xy, an exact repeat not added: each place where a segment of the line crosses or
    // touches a segment of the cutter, collinear overlaps excepted. True when at least one was
    // found; otherwise u is empty. A single line as xy returns its list alone, and leaves u as it
    // was when nothing was found.

    bool findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                  double y4, const TpolyXyValues& xy, const TpolyXyValues& cutter, TpolyDlist& u);
    bool findCuts(double x1, double y1, double x2, double y2, const TpolyXyValues& xy,
                  const TpolyXyValues& cutter, TpolyDlist& u);
    bool findCuts(const TpolyXyValues& xy, const TpolyXyValues& cutter, TpolyDlist& u);
    bool findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                  double y4, const Txyvalues& xy, const TpolyXyValues& cutter, Tdlist& u);
    bool findCuts(double x1, double y1, double x2, double y2, const Txyvalues& xy,
                  const TpolyXyValues& cutter, Tdlist& u);
    bool findCuts(const Txyvalues& xy, const TpolyXyValues& cutter, Tdlist& u);
    bool findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                  double y4, const TpolyXyValues& xy, const Txyvalues& cutter, TpolyDlist& u);
    bool findCuts(double x1, double y1, double x2, double y2, const TpolyXyValues& xy,
                  const Txyvalues& cutter, TpolyDlist& u);
    bool findCuts(const TpolyXyValues& xy, const Txyvalues& cutter, TpolyDlist& u);
    bool findCuts(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                  double y4, const Txyvalues& xy, const Txyvalues& cutter, Tdlist& u);
    bool findCuts(double x1, double y1, double x2, double y2, const Txyvalues& xy,
                  const Txyvalues& cutter, Tdlist& u);
    bool findCuts(const Txyvalues& xy, const Txyvalues& cutter, Tdlist& u);

    // ---------------------------------------------------------------------------------------
    // Clipping. A cut that leaves no piece inside answers clipOutside.

    // To the box; (minx, miny, maxx, maxy) is the box of xy when the caller has it.
    [[nodiscard]] int32_t clipToBox(double x1, double y1, double x2, double y2,
                                    const TpolyXyValues& xy, int32_t obType);
    [[nodiscard]] int32_t clipToBox(double x1, double y1, double x2, double y2,
                                    const TpolyXyValues& xy, double minx, double miny, double maxx,
                                    double maxy, int32_t obType);
    // To a closed ring.
    [[nodiscard]] int32_t clipToLoop(const Txyvalues& loop, const TpolyXyValues& xy,
                                     int32_t obType);
    // To a polygon with holes; a polygon of one ring is clipped as its ring. A polygon without
    // rings holds nothing.
    [[nodiscard]] int32_t clipToPolygon(const TpolyXyValues& poly, const TpolyXyValues& xy,
                                        int32_t obType);
    // To the visible area of the view, grown by marginPx screen pixels on every side; a maxx
    // below minx asks for the box of xy to be computed. A rotated view clips to its rotated
    // rectangle exactly.
    [[nodiscard]] int32_t clip(const Tview& view, const TpolyXyValues& xy, int32_t obType);
    [[nodiscard]] int32_t clip(const Tview& view, const TpolyXyValues& xy, int32_t obType,
                               int32_t marginPx);
    [[nodiscard]] int32_t clip(const Tview& view, const TpolyXyValues& xy, double minx, double miny,
                               double maxx, double maxy, int32_t obType, int32_t marginPx);

    // ---------------------------------------------------------------------------------------
    // Cutting.

    // clipCut with every piece of the line, in order along it, each an entry of results; or
    // clipOutside when the cutter crosses nowhere. (x1, y1, x2, y2) is the box of the line.
    [[nodiscard]] int32_t cutLine(const Txyvalues& line, const Txyvalues& cutter);
    [[nodiscard]] int32_t cutLine(double x1, double y1, double x2, double y2, const Txyvalues& line,
                                  const Txyvalues& cutter);
    // The pieces of the polygon on either side of the cutter (pieces in its holes left out).
    // A closed cutter wholly inside gives clipCut with two polygons: the polygon with the cutter
    // as a hole (anticlockwise) and the cutter as an island (clockwise). An open cutter wholly
    // inside gives clipCutterInside and cuts nothing.
    [[nodiscard]] int32_t cutPolygon(const TpolyXyValues& poly, const Txyvalues& cutter);

private:
    struct box4 {
        double x1 = 0;
        double y1 = 0;
        double x2 = 0;
        double y2 = 0;
    };

    // The toolbox the clipper works with.
    TlineMan& lm();
    [[nodiscard]] box4 boxOf(const Txyvalues& xy);
    [[nodiscard]] box4 boxOf(const TpolyXyValues& xy);
    // findCuts that also gives, per line, the cut points on the cutter with their positions.
    bool crossings(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                   double y4, const TpolyXyValues& xy, const TpolyXyValues& cutter, TpolyDlist& u,
                   TpolyXyzValues* at);
    // clipToLoop once both boxes are known and overlap.
    int32_t clipLoop(const Txyvalues& loop, const box4& loopBox, const TpolyXyValues& xy,
                     const box4& xyBox, int32_t obType);
    // A polygon object against a ring.
    int32_t clipPolygonToLoop(const Txyvalues& loop, const box4& loopBox, const TpolyXyValues& xy,
                              const box4& xyBox);
    TlineMan* flm = nullptr;
    std::unique_ptr<TlinesIntersect> fli;
    const TlineMan* fliFor = nullptr;
};

// The unit-wide clipper; nullptr until the first toolbox is made.
extern Tclipper* clipper;

} // namespace qv
