#pragma once

#include "foundation/Thitrec.h"
#include "foundation/TqvObject.h"
#include "foundation/r_types.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TpolyIntersect;
class Tsinuous;
class Tview;
namespace plat::gfx {
class Canvas;
} // namespace plat::gfx

// The polyline and polygon toolbox (global `lineman`): questions about lines (Txyvalues),
// polygons and sets of lines (TpolyXyValues) and screen point lists (Tpoints).
//
// Vocabulary: a line of n points has n - 1 segments, segment i running from point i to point
// i + 1. A ring is closed when its last point repeats its first; no test adds the closing segment
// itself. A position on a line is a double u = vertex index + fraction (2.25 lies a quarter of
// the way from point 2 to point 3); a position on one segment is a fraction, 0 at its first point
// and 1 at its second. The signed area of a ring is positive when it runs clockwise with y upward;
// built polygons have a clockwise outer ring first and anticlockwise holes after it.
//
// Results beyond the return value travel in the fields (xc, yc, vc, u1, u2, crossstatus, the hit
// record); a caller reads them right after the call. Lists passed in are left alone unless an
// operation edits them in place through a reference. The tolerant tests read `trig->equality`,
// so `trig` must exist; the operations that add points through the typed array helper (prePend,
// resampleWithoutloss) need `util` as well.
//
// The largest 32-bit integer, 2147483647, stands for "no distance yet" in the distance
// operations and is what they return when there is nothing to measure.
class TlineMan : public TqvObject {
public:
    QV_CLASS_NAMES(TlineMan, "r_Geom")

    // The distance the distance operations start from and return for empty input.
    static constexpr double noDistance = 2147483647.0;

    // The hit record is a member; the polyline intersector `polyIntersect` and the smooth-curve
    // builder `curve` are created here, and so is the unit-wide `clipper` when none exists yet.
    // A failure is shown in the message window with the step mark reached ("b2" the intersector,
    // "b3" the curve and the clipper); the companions after it are not made and construction
    // completes. The toolbox does not own `clipper` and never frees it.
    TlineMan();
    ~TlineMan() override;

    // The toolbox's polyline intersector; the polygon hit test, the loop splitting and the
    // round-ended buffers use it. Freed first by the destructor.
    std::unique_ptr<TpolyIntersect> polyIntersect;
    // The shared smooth-curve builder (text outlines, style renderers). Freed after the
    // intersector.
    std::unique_ptr<Tsinuous> curve;

    // Centre of the last hit-test query.
    double lastx = 0;
    double lasty = 0;
    // When set, the crossing test skips its bounding-box pre-test.
    bool assumeBounds = false;
    // Positions found by the last crossing test: u1 on the first segment, u2 on the second.
    // LinePercentPoint leaves the fraction within its segment in u1.
    double u1 = 0;
    double u2 = 0;
    // Status flags of the last crossing test made through the eight-coordinate linesCross.
    int32_t crossstatus = 0;
    // When set, the point-on-line tests snap to vertices.
    bool snaptocorners = false;

    // The point found by the last crossing, point-on-line or point-on-infinite-line test.
    [[nodiscard]] double xc() const { return fxc; }
    [[nodiscard]] double yc() const { return fyc; }
    // The distance found by the last point-on-line test; LinePercentPoint leaves its segment
    // index here.
    [[nodiscard]] double vc() const { return fvc; }
    // The toolbox's own hit record, filled by the point-in-polygon and boundary tests.
    [[nodiscard]] Thitrec& hit() { return fhit; }
    [[nodiscard]] const Thitrec& hit() const { return fhit; }
    // Orientation of the last ring measured by area or inOrOnLoop: area >= 0.
    [[nodiscard]] bool clockwise() const { return fclockwise; }
    // Signed area of the ring last tested by inOrOnLoop.
    [[nodiscard]] double lastLoopArea() const { return farea; }

    // ---------------------------------------------------------------------------------------
    // Segment crossings. Segment A is given by coordinates; u1 is a position on it, u2 on B.

    // Status flags of linesCross.
    enum : int32_t {
        crossParallel = 1,   // parallel and apart
        crossCollinear = 2,  // on one line: the overlap test was made
        crossB1InsideA = 4,  // on one line: B's first point strictly inside A
        crossB2InsideA = 8,  // on one line: B's second point strictly inside A
        crossA1InsideB = 16, // on one line: A's first point strictly inside B
        crossA2InsideB = 32, // on one line: A's second point strictly inside B
        crossInsideA = 64,   // the crossing lies strictly inside A
        crossInsideB = 128,  // the crossing lies strictly inside B
        crossA1B1 = 256,     // shared end: A's first point is B's first point
        crossA1B2 = 512,     // shared end: A's first point is B's second point
        crossA2B1 = 1024,    // shared end: A's second point is B's first point
        crossA2B2 = 2048,    // shared end: A's second point is B's second point
    };

    // Whether A (x1, y1)-(x2, y2) crosses B (x3, y3)-(x4, y4). Segments that only share an end
    // point (compared exactly) do not cross. Parallel segments (|denominator| < equality) cross
    // when they lie on one line and overlap beyond a single point; u1 and u2 are then the
    // positions of B's ends along A, or of A's ends along B when one of A's ends lies inside B.
    // Otherwise they cross when both positions lie in -equality .. 1 + equality. Writes u1, u2,
    // xc, yc and status.
    bool linesCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                    double y4, int32_t& status);
    // The same with crossstatus as the status.
    bool linesCross(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                    double y4);
    bool linesCross(const xyrec& p1, const xyrec& p2, const xyrec& p3, const xyrec& p4);
    // The segment against the segments of xy that start at points first .. last - 1, in order,
    // stopping at the first crossing; (xc, yc) is then that crossing.
    bool linescross(double x1, double y1, double x2, double y2, const Txyvalues& xy, int32_t first,
                    int32_t last);
    bool linescross(double x1, double y1, double x2, double y2, const Txyvalues& xy);
    // All those segments; the crossing nearest to (x1, y1) (smallest u1, the first of equals) is
    // kept in u1, u2, xc and yc. The flag does not change the result.
    bool linescross(double x1, double y1, double x2, double y2, const Txyvalues& xy, int32_t first,
                    int32_t last, bool wantClosest);
    // Empties u, then adds u1 of every crossing with a segment of xy, ascending, skipping one
    // whose u1 equals that of the crossing found just before it. True when u is not empty.
    bool linesCross(double x1, double y1, double x2, double y2, const Txyvalues& xy, Tdlist& u);
    // The same over all parts, in part order.
    bool linesCross(double x1, double y1, double x2, double y2, const TpolyXyValues& xy, Tdlist& u);
    // Whether two lines cross: each segment of a in order against all of b; (xc, yc) holds the
    // crossing. False at once when the lines' boxes do not intersect.
    bool linescross(const Txyvalues& a, const Txyvalues& b);
    // All crossings of two lines as positions (i + u1 on a, j + u2 on b), ascending, equal values
    // once. Where two segments overlap along one line, the overlap's ends are recorded: each end
    // of either segment that lies strictly inside the other. True when ca is not empty.
    bool linescross(const Txyvalues& a, const Txyvalues& b, Tdlist& ca, Tdlist& cb);
    // The point at position u of the line; u is clamped to 0 .. n - 1 and a whole u gives that
    // point exactly. An empty line leaves x and y as they were.
    void getCut(const Txyvalues& xy, double u, double& x, double& y) const;

    // ---------------------------------------------------------------------------------------
    // Distances to infinite lines and segments.

    // Perpendicular distance to the infinite line through the two points; u is the unclamped
    // fraction of the foot (xc, yc), rightofline whether the point lies strictly right of the
    // directed line. A point exactly on the line gives exactly 0; a zero-length segment gives
    // u = 0 and the foot (x1, y1).
    double DistanceToInfiniteLine(double x, double y, double x1, double y1, double x2, double y2,
                                  double& u, double& xc, double& yc, bool& rightofline) const;
    double DistanceToInfiniteLine(double x, double y, double x1, double y1, double x2, double y2,
                                  double& u, double& xc, double& yc) const;
    double DistanceToInfiniteLine(double x, double y, double z, double x1, double y1, double z1,
                                  double x2, double y2, double z2, double& u, double& xc,
                                  double& yc, double& zc) const;
    // Distance to the segment; u is the fraction of the closest point (xc, yc), clamped to 0..1.
    double DistanceTo(double x, double y, double x1, double y1, double x2, double y2, double& u,
                      double& xc, double& yc) const;

    // ---------------------------------------------------------------------------------------
    // Distances to lines and polygons.

    // The closest point of the line, if strictly closer than d: then d is lowered, u is its
    // position and (xc, yc) the point. u ends clamped to 0 .. n - 1.
    bool DistanceLessThan(double x, double y, const Txyvalues& xy, double& u, double& xc,
                          double& yc, double& d) const;
    // noDistance for a line of fewer than two points.
    double DistanceTo(double x, double y, const Txyvalues& xy, double& u, double& xc,
                      double& yc) const;
    [[nodiscard]] double DistanceTo(double x, double y, const Txyvalues& xy) const;
    // The first part (in order) closer than d; loop is its index.
    bool DistanceLessThan(double x, double y, const TpolyXyValues& xy, int32_t& loop, double& u,
                          double& xc, double& yc, double& d) const;
    // Whether the point is strictly closer than d to the line (a one-point line: to that point).
    [[nodiscard]] bool DistanceLessThan(double x, double y, const Txyvalues& xy, double d) const;
    [[nodiscard]] bool DistanceLessThan(double x, double y, const TpolyXyValues& xy,
                                        double d) const;
    // The nearest part; loopIndex is written only when a part improves on noDistance.
    double DistanceTo(double x, double y, const TpolyXyValues& xy, int32_t& loopIndex, double& u,
                      double& xc, double& yc) const;
    [[nodiscard]] double DistanceTo(double x, double y, const TpolyXyValues& xy) const;

    // ---------------------------------------------------------------------------------------
    // Distances between lines and polygons: from the vertices of each to the other, not from
    // segment to segment, so two lines that cross between vertices report a vertex distance.

    bool DistanceLessThan(const Txyvalues& a, const Txyvalues& b, double& ua, double& xa,
                          double& ya, double& ub, double& xb, double& yb, double& d) const;
    double DistanceTo(const Txyvalues& a, const Txyvalues& b, double& ua, double& xa, double& ya,
                      double& ub, double& xb, double& yb) const;
    [[nodiscard]] bool DistanceLessThan(const Txyvalues& a, const Txyvalues& b, double d) const;
    [[nodiscard]] bool DistanceLessThan(const Txyvalues& a, const TpolyXyValues& b, double d) const;
    // The first pair of parts (a's index outer) closer than d.
    bool DistanceLessThan(const TpolyXyValues& a, const TpolyXyValues& b, int32_t& loopa,
                          double& ua, double& xa, double& ya, int32_t& loopb, double& ub,
                          double& xb, double& yb, double& d) const;
    // The least distance over all pairs of parts.
    double DistanceTo(const TpolyXyValues& a, const TpolyXyValues& b, int32_t& loopa, double& ua,
                      double& xa, double& ya, int32_t& loopb, double& ub, double& xb,
                      double& yb) const;

    // ---------------------------------------------------------------------------------------
    // Points on lines.

    // Whether the point lies on the segment within snap (inclusive). With snaptocorners a point
    // beyond an end is measured to that end (u 0 or 1). Writes xc, yc (the foot) and vc (the
    // distance). A zero-length segment gives u = 0 and false.
    bool PointOnLine(double x, double y, double x1, double y1, double x2, double y2, double snap,
                     double& u);
    bool PointOnLine(double x, double y, double x1, double y1, double x2, double y2, double& u);
    // The foot on the infinite line within snap; u unclamped.
    bool PointOnInfiniteLine(double x, double y, double x1, double y1, double x2, double y2,
                             double snap, double& u);
    // Whether the point lies on the line within snap: the first segment that passes wins, after
    // which (with snaptocorners) only vertices not farther can replace it. A hit at the end of a
    // segment is reported as the next vertex with u = 0, and the last point of a closed line as
    // vertex 0. xc, yc receive the point found and vc its distance (snap without a hit).
    bool PointOnLine(double x, double y, double snap, const Txyvalues& xy, int32_t& vertex,
                     double& u, bool findfirst);
    bool PointOnLine(double x, double y, double snap, const Txyvalues& xy, int32_t& vertex,
                     double& u);
    bool PointOnLine(double x, double y, const Txyvalues& xy, int32_t& vertex, double& u);
    bool PointOnLine(double x, double y, double snap, const Txyvalues& xy);
    // The first part that holds the point; loop is its index, or the number of parts.
    bool PointOnLine(double x, double y, double snap, const TpolyXyValues& xy, int32_t& loop,
                     int32_t& vertex, double& u);
    bool PointOnLine(double x, double y, double snap, const TpolyXyValues& xy);
    // Every place where the point lies on the line: vud receives (vertex, fraction, distance)
    // triples and closest the index of the first nearest one, whose point goes to xc, yc.
    bool PointOnLine(double x, double y, double snap, const Txyvalues& xy, Txyzvalues& vud,
                     int32_t& closest);
    // The nearest point of the line within snap (the later of equals); snap is lowered to its
    // distance. vertex is -1 when none.
    bool PointOnVertex(double x, double y, double& snap, const Txyvalues& xy,
                       int32_t& vertex) const;
    // Inserts (x, y) itself into the first part it lies on within snap, after the segment's
    // first vertex; false, changing nothing, when it lies on no part or on an existing vertex.
    bool insertVertex(double x, double y, double snap, TpolyXyValues& xy);

    // ---------------------------------------------------------------------------------------
    // Hit tests: whether a query shape touches one object's geometry, described in hit().
    //
    // Object type codes: 1 point (its first part's first point), 2 line and 20 text (first part
    // only), 6 and 101 polygon (all rings, the outer first); any other code never hits. minx ..
    // maxy is the object's box; when maxx equals minx the box pre-test is skipped. Each test
    // clears hit() first (hittype 0) and leaves its query's centre in lastx, lasty; on a hit,
    // hit().obType is the code and hit().xy a copy of the geometry. hit().x, y, u, vertex and
    // loop are only written on a hit: after a miss they hold earlier values. Hit types: 2 on a
    // segment, plus 4 at a vertex, 8 the first, 16 the last; 36 a point object; 1 through a
    // polygon's interior; 0 for box, polygon and line queries that hit a line.

    // The point on one line within snap: hit().hittype, x, y (the closest point, or the vertex),
    // u, vertex, allhits and closest. Switches snaptocorners on and leaves it on.
    bool PointHit(const Txyvalues& xy, double x, double y, double snap);
    // The point within snap of an object; the box pre-test always runs, with both the object's
    // box and the point grown by snap. For a polygon the first ring within snap wins, else the
    // interior decides.
    bool PointHit(const TpolyXyValues& xy, int32_t obtype, double minx, double miny, double maxx,
                  double maxy, double x, double y, double snap);
    // The same with a circle of the given radius (the box pre-test grows only the point).
    bool CircleHit(const TpolyXyValues& xy, int32_t obtype, double minx, double miny, double maxx,
                   double maxy, double x, double y, double radius);
    // A box, lower-left (x1, y1) and upper-right (x2, y2): a line is hit when its first point is
    // in the box or a segment meets it; a polygon also when it holds the corner (x1, y1).
    bool BoxHit(const TpolyXyValues& xy, int32_t obtype, double minx, double miny, double maxx,
                double maxy, double x1, double y1, double x2, double y2);
    // A polygon: a line is hit when its first point lies inside the query polygon or it crosses
    // the query polygon; a polygon object also when it holds the query's first point.
    bool PolyHit(const TpolyXyValues& xy, int32_t obtype, double minx, double miny, double maxx,
                 double maxy, const TpolyXyValues& poly);
    // A line, crossing or (with snap) coming within snap; for a polygon also a line starting
    // inside it. Knows the codes 1, 2, 20 and 6 only, and never sets hittype.
    bool LineHit(const TpolyXyValues& xy, int32_t obtype, double minx, double miny, double maxx,
                 double maxy, const Txyvalues& linexy, double snap);

    // ---------------------------------------------------------------------------------------
    // Lengths.

    [[nodiscard]] double linelength(const Txyvalues& xy) const;
    [[nodiscard]] double linelength(const Tpoints& xy) const;
    [[nodiscard]] double linelength(const TpolyXyValues& xy) const;
    // Length along the line between two positions, in either order. Positions are clamped to
    // the line.
    [[nodiscard]] double linelength(const Txyvalues& xy, double startU, double endU) const;
    // Length from the start of the line to a position (clamped to the line).
    [[nodiscard]] double linelength(const Txyvalues& xy, double vertex) const;

    // ---------------------------------------------------------------------------------------
    // Areas and direction.

    // Signed area sum of (x[i+1] - x[i]) * (y[i+1] + y[i]) / 2; positive for a clockwise ring.
    // Only a ring that repeats its first point as its last gives its true area. Sets clockwise.
    double area(const Txyvalues& xy);
    // The sum over the parts, so holes running the other way are subtracted.
    double area(const TpolyXyValues& xy);
    // Screen points; each product is formed exactly before halving.
    double area(const Tpoints& xy);
    // area(xy) plus the segment from the last point to (endx, endy).
    double area(const Txyvalues& xy, double endx, double endy);

    // ---------------------------------------------------------------------------------------
    // Bounds: left (least x), bottom (least y), right (greatest x), top (greatest y). The very
    // first point sets all four; an empty input leaves them as they were.

    void bounds(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2, const Tpoints& xy) const;
    void bounds(double& x1, double& y1, double& x2, double& y2, const Txyvalues& xy) const;
    // Only the first point of the first part sets the values: when the first part is empty, the
    // incoming values take part as a starting box.
    void bounds(double& x1, double& y1, double& x2, double& y2, const TpolyXyValues& xy) const;
    void bounds(double& x1, double& y1, double& x2, double& y2, const TpolyPolyXYvalues& xy) const;

    // ---------------------------------------------------------------------------------------
    // Seed points: a point inside a polygon for its label or fill.

    // A one-point line gives that point; any other line is taken as a polygon of one part.
    bool seedPoint(double& x, double& y, const Txyvalues& xy);
    bool seedPoint(double& x, double& y, const TpolyXyValues& xy);
    // On the horizontal line through the middle of the outer ring's height: the middle (or, when
    // irregular, 43.21 %) of the widest stretch inside the polygon. False for a polygon without
    // parts, an empty outer ring, or no stretch inside.
    bool seedPoint(double& x, double& y, const TpolyXyValues& xy, bool irregular);
    // The x of a seed point at height y; x1, x2 is the x range of the outer ring. Parts of three
    // or fewer points take no part.
    bool seedPointForY(double& x, double y, double x1, double x2, const TpolyXyValues& xy,
                       bool irregular);

    // ---------------------------------------------------------------------------------------
    // Shape measures.

    // Centroid of a closed ring, whichever way it runs; returns the absolute area. A ring
    // without area leaves x and y as they were.
    double Centroid(const Txyvalues& xy, double& x, double& y);
    // First part the outer ring, the others holes. No parts leaves x and y as they were.
    void Centroid(const TpolyXyValues& xy, double& x, double& y);
    // Signed area divided by the distance between the two points (0 when they coincide).
    double psuedoWidth(double x1, double y1, double x2, double y2, const Txyvalues& loop);
    // The same with the corners of the ring's bounding box.
    double psuedoWidth(const Txyvalues& loop);
    // From 0 (a straight line) to 1: the smallest ratio of the shorter to the longer side of the
    // bounding box over the turns 0, 1, ..., 90 degrees. Points that all coincide give 0.
    [[nodiscard]] double aspectRatio(const Txyvalues& xy) const;
    // An approximately smallest circle enclosing the points (a grid search in three passes). An
    // empty list leaves the outputs as they were.
    void boundingCircle(const Txyvalues& xy, double& xc, double& yc, double& r) const;
    // Signed area divided by the area of the bounding circle.
    double plumpness(const Txyvalues& xy);

    // ---------------------------------------------------------------------------------------
    // Points along a line, by percent of its length (0 the first point, 100 the last; below 0 and
    // above 100 the first and last segments are extended).

    // The point and the unit direction (dx, dy) of its segment; vc receives the segment index and
    // u1 the fraction within it. An empty line gives (0, 0); a one-point line its point (dx, dy,
    // vc and u1 unchanged in both cases). A zero-length end segment gives its first point and the
    // direction (0, 0).
    void LinePercentPoint(double& x, double& y, double& dx, double& dy, const Txyvalues& xy,
                          double percent);
    void LinePercentPoint(double& x, double& y, const Txyvalues& xy, double percent);
    // The position of that point: vc + u1.
    void LinePercentPoint(double& u, const Txyvalues& xy, double percent);
    // Screen points; x and y rounded half to even.
    void LinePercentPoint(int32_t& x, int32_t& y, double& dx, double& dy, const Tpoints& xy,
                          double percent);
    void LinePercentPoint(int32_t& x, int32_t& y, const Tpoints& xy, double percent);
    void LineMidPoint(double& x, double& y, const Txyvalues& xy);
    void LineMidPoint(int32_t& x, int32_t& y, const Tpoints& xy);
    // The point at a distance along a screen line from its start or its end, never beyond its
    // middle.
    void lineFromEnd(int32_t& x, int32_t& y, double& dx, double& dy, const Tpoints& xy,
                     double distance, bool fromStart);

    // ---------------------------------------------------------------------------------------
    // Point in ring and polygon. Rings are tested as given: the closing segment is not added.

    // The point lies strictly inside the ring: a point within `trig->equality` of a segment's
    // height, or on a vertical segment, is on the boundary and outside. A ray goes towards
    // increasing y; a segment takes part when x lies in its x-range with the smaller end
    // included, so a vertex the ring passes through in x is counted once.
    [[nodiscard]] bool inLoop(double x, double y, const Txyvalues& xy) const;
    // Screen ring: the same ray parity and half-open rule on x, without a boundary rule. The
    // closing vertex is counted like every other vertex.
    [[nodiscard]] bool inLoop(int32_t x, int32_t y, const Tpoints& xy) const;
    // Inside the outer ring and inside none of the holes; sets hit().hittype to 1 when true.
    // A polygon without rings holds no point.
    bool inPolygon(double x, double y, const TpolyXyValues& xy);
    // False at once outside the box (its edges count as inside).
    bool inPolygon(double x, double y, const TpolyXyValues& xy, double minx, double miny,
                   double maxx, double maxy);
    // The first polygon of the set that holds the point; -1 when none does.
    int32_t inPolygon(double x, double y, const TpolyPolyXYvalues& xy);
    // The first hole (index 1 and above) that holds the point; -1 when none.
    [[nodiscard]] int32_t inHole(double x, double y, const TpolyXyValues& xy) const;
    // An odd number of rings hold the point; sets hit().hittype to 1 when true.
    bool inLoops(double x, double y, const TpolyXyValues& xy);
    // The clockwise ring with the smallest area that holds the point; -1 when none.
    int32_t inWhichLoop(double x, double y, const TpolyXyValues& xy);
    // Inside the ring or within snap of the line. Fills hit(): hittype (1 inside a closed ring,
    // 2 on a segment, plus 4 at a vertex, 8 the first, 16 the last; 32 near a one-point line),
    // x, y, u and vertex; leaves the ring's signed area in lastLoopArea() and its orientation in
    // clockwise(). trig->equality is snap for the call and restored afterwards.
    bool inOrOnLoop(double x, double y, double snap, const Txyvalues& xy);
    // As inWhichLoop with inOrOnLoop as the test.
    int32_t inOrOnWhichLoop(double x, double y, double snap, const TpolyXyValues& xy);
    // On a ring within snap (hit().loop names it), or inside the polygon: the smallest ring that
    // holds the point runs clockwise (hit().hittype 1).
    bool inOrOnPolygon(double x, double y, double snap, const TpolyXyValues& xy);
    // The ring nearest to the point (the first of equals); 0 for fewer than two rings.
    [[nodiscard]] int32_t closestToWhichLoop(double x, double y, const TpolyXyValues& xy) const;

    // ---------------------------------------------------------------------------------------
    // Points, closure, cutting, extraction and joins.

    // Both coordinates within `trig->equality`, or within snap.
    [[nodiscard]] bool equal(const xyrec& a, const xyrec& b) const;
    [[nodiscard]] bool equal(const xyrec& a, const xyrec& b, double snap) const {
        return std::fabs(a.x - b.x) <= snap && std::fabs(a.y - b.y) <= snap;
    }
    // At least two points, the first equal to the last.
    [[nodiscard]] bool closed(const Txyvalues& xy) const;
    // At least four points, the last within the box of half-width snap around the first.
    [[nodiscard]] bool closed(const Txyvalues& xy, double snap) const;
    // Closes a line of at least three points: a last point equal to the first is overwritten with
    // it exactly, otherwise a copy of the first point is appended.
    void closeLoop(Txyvalues& xy) const;
    // Some vertex turns by more than a right angle.
    [[nodiscard]] bool acute(const Txyvalues& xy) const;
    // Cuts at a vertex: b becomes points vertex .. n - 1 and a keeps 0 .. vertex. A vertex outside
    // the line leaves a alone and empties b.
    void splitChain(Txyvalues& a, Txyvalues& b, int32_t vertex) const;
    // Cuts at a position; both parts end at the cut point. False, changing nothing, when the
    // position is not inside the line (vertex + u <= 0 or vertex >= n - 1).
    bool splitChain(Txyvalues& a, Txyvalues& b, int32_t vertex, double u) const;
    // Cuts at many positions (taken in ascending order; the line's ends and repeats are no cuts)
    // into pieces in line order. True when a cut was made.
    bool splitchain(const Txyvalues& a, TpolyXyValues& b, const Tdlist& u) const;
    // The same at cut points: z is the position, and the pieces meet exactly at (x, y).
    bool splitchain(const Txyvalues& a, TpolyXyValues& b, const Txyzvalues& xyu) const;
    // Puts b (reversed when asked) in front of a; exact repeats of a point are dropped.
    void prePend(Txyvalues& a, const Txyvalues& b, bool reverse) const;
    // Replaces xy by the part of source between two positions (vertex + fraction), the ends
    // interpolated. False, with xy untouched, when the positions are equal or do not lie on the
    // source (a vertex outside it, or a fraction on a segment that does not exist).
    bool extract(Txyvalues& xy, const Txyvalues& source, int32_t vertex1, double frac1,
                 int32_t vertex2, double frac2) const;
    bool extract(Txyvalues& xy, const Txyvalues& source, double pos1, double pos2) const;
    // Removes the first shortenby points when fewer than all.
    void shorten(Txyvalues& xy, int32_t shortenby) const;
    // Cuts the line to start at a position. A position off the line changes nothing.
    void shorten(Txyvalues& xy, int32_t vertex, double u) const;
    // Cuts the line to end at a position. A position off the line changes nothing.
    void truncate(Txyvalues& xy, int32_t vertex, double u) const;
    void truncate(Txyvalues& xy, double u) const;
    // Keeps the part between two positions, in either order.
    void truncate(Txyvalues& xy, int32_t vertex1, double u1_, int32_t vertex2, double u2_) const;
    // Transforms of every point of every part.
    void shift(TpolyXyValues& xy, double dx, double dy) const;
    void stretch(TpolyXyValues& xy, double x0, double y0, double fx, double fy) const;
    // Scales by fx and fy along axes turned clockwise by rotation degrees about (x0, y0).
    void stretch(TpolyXyValues& xy, double x0, double y0, double fx, double fy,
                 double rotation) const;
    // Turns clockwise by radians about (x0, y0).
    void rotate(TpolyXyValues& xy, double x0, double y0, double radians) const;

    // ---------------------------------------------------------------------------------------
    // Cleaning and resampling.

    // Merges consecutive points equal within `trig->equality` (or snap) into their midpoint,
    // walking from the end; the first and last points of a ring are not compared.
    void eliminateDuplicates(Txyvalues& xy) const;
    void eliminateDuplicates(Txyvalues& xy, double snap) const;
    // Removes there-and-back spikes: wherever the points on either side of a point are equal, the
    // point after it and the point itself go. A closed ring wraps around and is closed again.
    void eliminateSpikes(Txyvalues& xy) const;
    // Removes vertices whose angle between their neighbours is below minangle (radians), which
    // takes coincident and exactly straight vertices too. A closed ring wraps around and is
    // closed again; the ends of an open line stay.
    void eliminateSpikes(Txyvalues& xy, double minangle) const;
    // Removes segments shorter than minlength by deleting one of their points; the first and last
    // points stay. True when a short segment was met.
    bool removeShortSegments(Txyvalues& xy, double minlength) const;
    // Removes inner vertices that turn by less than minangle degrees, pass after pass.
    void straighten(Txyvalues& xy, double minangle) const;
    // The most points resample and resampleWithoutloss make: a gap far below the line's length
    // would otherwise ask for a line of billions of points (and as many bytes times sixteen).
    static constexpr int32_t maxResamplePoints = 1 << 24;
    // Replaces the line by steps + 1 evenly spaced points, steps being length / maxgap rounded
    // half to even and raised to minsteps. False, changing nothing, for a maxgap not above 0, a
    // line without length, no steps, or more than maxResamplePoints points.
    [[nodiscard]] bool resample(Txyvalues& xy, double maxgap, int32_t minsteps) const;
    [[nodiscard]] bool resample(Txyvalues& xy, double maxgap) const;
    void resample(Tpoints& xy, double maxgap) const;
    // Adds points to segments longer than maxgap, keeping every vertex; a line that would grow
    // past maxResamplePoints is left as it was.
    void resampleWithoutloss(Txyvalues& xy, double maxgap) const;
    // Cuts every coordinate's fraction towards zero to a multiple of snap; a snap not above 0
    // changes nothing.
    void snapOrdinates(TpolyXyValues& xy, double snap) const;

    // ---------------------------------------------------------------------------------------
    // Polygon repair, ring nesting and stitching.

    // Repairs a polygon given as rings: closes them, drops rings without area (fewer than three
    // points, or an area below `trig->equality` times the longer side of their box), nests each
    // ring in the smallest larger ring that holds its first vertex, turns rings of even depth
    // clockwise and of odd depth anticlockwise, and orders the list as outer rings, largest
    // first, each followed by its holes. An island in a hole is an outer ring of its own.
    void CheckPolygon(TpolyXyValues& xy);
    // Replaces polys by polygons built from the rings: each ring without a parent or with
    // children (every ring when saveInnerIslands) becomes a clockwise outer ring followed by its
    // direct children as anticlockwise holes. A ring's parent is the smallest larger ring that
    // holds a point of its boundary. A failure is logged and polys keeps what was built.
    void ParentPolys(const TpolyXyValues& xy, TpolyPolyXYvalues& polys, bool saveInnerIslands);
    void ParentPolys(const TpolyXyValues& xy, TpolyPolyXYvalues& polys);
    // Joins lines whose ends meet (both coordinates strictly within snap) into longer lines, in
    // place, and closes those that come back to their start. A join is made only where exactly
    // one other line meets an end, so junctions of three or more stay apart. The list keeps its
    // non-empty lines in order; a list of fewer than two lines is left as it is.
    void StitchLines(TpolyXyValues& lines, double snap);
    // snap = trig->equality.
    void StitchLines(TpolyXyValues& lines);
    // Never joins at a point within snap of the box's edge lines.
    void StitchLines(TpolyXyValues& lines, double minx, double miny, double maxx, double maxy,
                     double snap);
    // Joins only at points within snap of the vertical line at x.
    void StitchLinesOnXedge(TpolyXyValues& lines, double x, double snap);
    // Joins only at points within snap of the horizontal line at y.
    void StitchLinesOnYedge(TpolyXyValues& lines, double y, double snap);

    // ---------------------------------------------------------------------------------------
    // Partitioning a region along chains (TlineMan_manifold.cpp). An open chain is placed by the
    // middle of its first segment and cuts the first piece that holds that point in two when its
    // ends lie on the piece's rings; an end that overshoots the piece is brought back to the
    // piece's boundary first, and a chain touching the region's boundary at an inner vertex is
    // taken as the parts on either side. A chain that cuts nothing leaves the pieces as they were.

    // The piece a chain cuts is found through an index of the pieces' boxes instead of by trying
    // every piece in turn; the results are the same either way.
    bool manifoldIndex = true;
    // The region is the box ring (x1, y1), (x1, y2), (x2, y2), (x2, y1), (x1, y1).
    void MakeManifold(double x1, double y1, double x2, double y2, const TpolyXyValues& chains,
                      TpolyPolyXYvalues& results);
    // The region is the ring of ellipseSteps + 1 points at the angles k * 360 / ellipseSteps
    // degrees, (centrex + xRadius sin a, centreY + yRadius cos a), the last repeating the first.
    // Fewer than one step gives no polygon.
    void MakeManifold(double centrex, double centreY, double xRadius, double yRadius,
                      int32_t ellipseSteps, const TpolyXyValues& chains,
                      TpolyPolyXYvalues& results);
    // Closed chains become rings; the loops are then sorted into polygons by nesting
    // (ParentPolys with saveInnerIslands), so a closed chain inside the region is both a hole of
    // the polygon around it and a polygon of its own. No chains give no polygon at all.
    void MakeManifold(const Txyvalues& edge, const TpolyXyValues& chains,
                      TpolyPolyXYvalues& results);
    // A polygon with holes. results starts as the polygon itself, which is what no chains give.
    // The pieces a cut produces (TCutPoly) replace the piece it cut. After the open chains, each
    // closed chain (largest first) becomes a hole of the first piece that holds its first point
    // and a polygon of its own, taking that piece's holes that lie inside it.
    void MakeManifold(const TpolyXyValues& poly, const TpolyXyValues& chains,
                      TpolyPolyXYvalues& results);

    // ---------------------------------------------------------------------------------------
    // Comparing shapes: overlap, identity, shared edges and joins (TlineMan_compare.cpp).

    // How line or ring a lies relative to ring b: 0 apart, 1 a inside b, 2 crossing or partly
    // inside, 3 b inside a (a closed). Segment midpoints of a decide inside or outside; a crossing
    // strictly inside two segments makes 2. The box pre-test is skipped while assumeBounds is set.
    int32_t Overlap(const Txyvalues& a, const Txyvalues& b);
    // Against each part of b: the first part's answer, replaced by 2 when a later part gives 2.
    // 0 for a b without parts.
    int32_t Overlap(const Txyvalues& a, const TpolyXyValues& b);
    // Each part of a against the whole of b, combined the same way; 0 for an a without parts.
    int32_t Overlap(const TpolyXyValues& a, const TpolyXyValues& b);
    // The same points in the same order: a's first point is looked up exactly in b; an open line
    // must start there, a closed ring may start anywhere (the walk through b wraps from its last
    // point to its point 1) but must run the same way.
    [[nodiscard]] bool identical(const Txyvalues& a, const Txyvalues& b) const;
    // Same number of parts; each part of a identical to the first part of b holding its first
    // point exactly.
    [[nodiscard]] bool identical(const TpolyXyValues& a, const TpolyXyValues& b) const;
    // The edges a and b share in opposite directions: linksA gets their segment indices on a,
    // linksB the matching ones on b, pair by pair. Each point of a is matched to the first point
    // of b within trig->equality, so an edge ending at the repeated first point of a closed b is
    // found only through its other occurrence. With checkBounds, boxes (grown by equality) that
    // do not meet answer false at once.
    bool Adjacent(const Txyvalues& a, const Txyvalues& b, TiList& linksA, TiList& linksB,
                  bool checkBounds) const;
    [[nodiscard]] bool Adjacent(const Txyvalues& a, const Txyvalues& b) const;
    // Every part of a against every part of b; the pairs are (part, segment).
    bool Adjacent(const TpolyXyValues& a, const TpolyXyValues& b, Tpoints& linksA, Tpoints& linksB,
                  bool checkBounds) const;
    // Some segment of a part of a runs between the same two points as a segment of a part of b,
    // the other way.
    [[nodiscard]] bool Adjacent(const TpolyXyValues& a, const TpolyXyValues& b) const;
    // Segments that retrace an earlier segment backwards: both indices go to links (earlier
    // first) and the later segment's points are set exactly to the earlier one's.
    bool SelfAdjacent(Txyvalues& xy, TiList& links) const;
    // One list per part; true when any part has a retraced segment.
    bool SelfAdjacent(TpolyXyValues& xy, std::vector<TiList>& links) const;
    // Merges ring b into ring a by dropping their shared edges and stitching what is left; a
    // emptied when every segment of it is shared. False, a unchanged, without a shared edge.
    bool Join(Txyvalues& a, const Txyvalues& b, bool checkbounds);
    // Joins the parts of b into the parts of a; parts of b that join nothing are added. With
    // allowseparated the answer is always true.
    bool Join(TpolyXyValues& a, const TpolyXyValues& b, bool checkbounds, bool allowseparated);
    // Cuts a at its retraced segments and stitches the pieces into xy; false, xy untouched, when
    // nothing is retraced.
    bool SelfJoin(const Txyvalues& a, TpolyXyValues& xy);
    // Every part, the retraced ones as their pieces; false with xy empty when none is retraced.
    bool SelfJoin(const TpolyXyValues& a, TpolyXyValues& xy);

    // ---------------------------------------------------------------------------------------
    // Self cuts, loop splitting and ring orientation (TlineMan_selfcut.cpp).

    // The line crosses itself (adjacent segments, and the two around a closed ring's closing
    // point, excluded).
    bool selfCuts(const Txyvalues& xy);
    // The straight chord between two vertices would cross the line outside the stretch it spans.
    bool selfCuts(const Txyvalues& xy, int32_t vertex1, int32_t vertex2);
    // The chord test inside ring loop, or another ring crosses that ring's segment from vertex1
    // (a vertex1 below 0 names its last segment).
    bool selfCuts(const TpolyXyValues& xy, int32_t loop, int32_t vertex1, int32_t vertex2);
    // Some ring crosses itself or two rings cross.
    bool selfCuts(const TpolyXyValues& xy);
    // The positions of the line's self-crossings, ascending (repeats kept); a position is kept
    // only when it lies strictly inside the line.
    bool selfcuts(const Txyvalues& xy, Tdlist& u);
    // Per ring, the positions where it crosses other rings.
    bool selfcuts(const TpolyXyValues& xy, TpolyDlist& u);
    // Inserts a vertex at each position (taken in ascending order).
    void applySelfCuts(Txyvalues& xy, Tdlist u) const;
    // Splits a self-crossing line into closed loops; pxy[0] is what remains of the path. True
    // when a loop was cut off.
    bool splitIntoLoops(const Txyvalues& xy, TpolyXyValues& pxy);
    // The first ring clockwise, the others anticlockwise.
    void CheckClockwise(TpolyXyValues& xy);
    // The largest ring first, then oriented as CheckClockwise.
    void CheckClockwiseAndOrder(TpolyXyValues& xy);

    // ---------------------------------------------------------------------------------------
    // Sliver test, polygon axes and squaring (TlineMan_sliver.cpp). Directions are bearings.

    // A closed ring of fewer than 10 points that folds back: one turn beyond 178 degrees, or two
    // beyond 175.
    [[nodiscard]] bool isSliver(const Txyvalues& xy) const;
    // The length-weighted mean side direction, each side brought within a quarter turn around
    // the first side's bearing. A ring without length answers the first side's bearing, fewer
    // than two points 0.
    [[nodiscard]] double findPolyAxis(const Txyvalues& xy) const;
    // The axis of findPolyAxis or the one across it, whichever the points spread along further.
    [[nodiscard]] double findLongPolyAxis(const Txyvalues& xy) const;
    // Turns every corner of every ring into a right angle to the mean side direction of all rings
    // and drops the points between sides. Rings without length are left as they are.
    void MakeSquare(TpolyXyValues& xy);

    // ---------------------------------------------------------------------------------------
    // Text outlines and text bounds (TlineMan_text.cpp).

    // Leaves the outline of value in the canvas's path: TextHeight is the capital height in
    // pixels, a the anchor (and line) in screen points, worldxy the same line in world
    // coordinates. hJustify 0 centres on the anchor, 1 starts there, 2 ends there; 1000 and above
    // lay the text along the line. vJustify 0 centres the capitals on the anchor, 100..499 stand
    // them on it raised by (vJustify - 100) % of the height, 500..899 hang them from it lowered by
    // (vJustify - 500) %. maxgap is the letter spacing in percent of the height.
    void GetTextPath(plat::gfx::Canvas& canvas, const std::string& fontname, const Tpoints& a,
                     int32_t TextHeight, int32_t hJustify, int32_t vJustify, double rotation,
                     const std::string& value, Tview& view, double maxgap,
                     const Txyvalues& worldxy);
    // The world box of the label anchored at xy[0] with TextHeight in world units; false, the box
    // untouched, for an empty xy, a height not above 0 or a text without outline.
    bool GetTextBounds(const std::string& fontname, double TextHeight, int32_t hJustify,
                       int32_t vJustify, double rotation, const std::string& value, double maxgap,
                       const Txyvalues& xy, double& x1, double& y1, double& x2, double& y2);

private:
    // The stitching of every StitchLines form; option 0 plain, 1 box, 2 x edge (x in minx), 3 y
    // edge (y in miny).
    void doStitchLines(TpolyXyValues& lines, int32_t option, double minx, double miny, double maxx,
                       double maxy, double snap);
    // The fraction of a position on segment pos after the vertex snapping of the point-on-line
    // tests.
    [[nodiscard]] double snapFraction(double x, double y, double snap, const Txyvalues& xy,
                                      size_t pos, double f) const;

    double fxc = 0;
    double fyc = 0;
    double fvc = 0;
    Thitrec fhit;
    // Set by area: the last ring measured had an area >= 0.
    bool fclockwise = false;
    // The signed area left by the ring-or-boundary test.
    double farea = 0;
};

extern TlineMan* lineman;

// The global toolbox, made by its first user when no owner has bound one yet.
TlineMan& toolbox();

} // namespace qv
