#pragma once

#include "foundation/r_types.h"
#include "platform/base/TObject.h"

#include <cstddef>
#include <cstdint>

namespace qv {

class TlineMan;
class TCutPoly;

// Cuts one closed ring in two along a cutting line whose first and last points lie on the ring.
//
// Vocabulary: the cutting line runs from its first point (x1, y1) to its last point (x2, y2);
// only those two ends need to lie on the ring (within `trig->equality`, through the toolbox's
// point-on-line test), its inner vertices are taken as they are. A place on the ring is a vertex
// index and the fraction along the segment that follows it.
//
// After a successful cut the ring has been rotated to start at the first end: `a` (left) runs
// along the ring from the first end to the last end and back along the cutting line reversed;
// `b` (right) runs along the cutting line and round the rest of the ring back to the first end.
// Both are closed. A failed cut leaves `a` and `b` as they were.
class TCutLoop : public plat::TObject {
public:
    QV_CLASS_NAMES(TCutLoop, "r_Geom")

    // The toolbox that locates the ends and splits the ring; it must outlive the cutter.
    explicit TCutLoop(TlineMan& lm);
    ~TCutLoop() override;
    TCutLoop(const TCutLoop&) = delete;
    TCutLoop& operator=(const TCutLoop&) = delete;

    // The first and the second ring produced.
    Txyvalues a;
    Txyvalues b;
    // The cutting line's first and last point.
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    // Where the first and the last point lie on the ring: vertex index and fraction.
    int32_t v1 = 0;
    double u1 = 0;
    int32_t v2 = 0;
    double u2 = 0;

    [[nodiscard]] const Txyvalues& left() const { return a; }
    [[nodiscard]] const Txyvalues& right() const { return b; }

    // True when both ends of xy lie on the ring and the ring could be split between them; then
    // `left` and `right` hold the two rings. A cutting line of fewer than two points, or one whose
    // ends meet the ring at the same place, cuts nothing.
    bool cut(const Txyvalues& loop, const Txyvalues& xy);

private:
    friend class TCutPoly;

    // Splits the ring between (v1, u1) and (v2, u2) into a and b; false, a and b untouched, when
    // the two places coincide.
    bool apply(const Txyvalues& ring, const Txyvalues& xy);
    // Turns a closed ring so that it starts (and ends) at the place (v, u); a ring that already
    // starts there is left alone. False when the place is not on the ring.
    bool rotateTo(Txyvalues& ring, int32_t v, double u) const;

    TlineMan& lm_;
};

// Cuts a polygon (outer ring first, then holes) along a cutting line whose ends lie on its
// rings. A line with both ends on one ring splits that ring; a line from one ring to another
// joins the two into one ring that runs round the larger, along the cut, round the smaller and
// back along the cut. The rings are then sorted into polygons by nesting (TlineMan::ParentPolys):
// each ring that lies in no other becomes a polygon with the rings directly inside it as holes, so
// `results` holds the pieces of the polygon and nothing of its holes' insides. A hole split by a
// line through the polygon gives the polygon with the hole grown by the piece the line cuts off,
// and that piece.
class TCutPoly : public plat::TObject {
public:
    QV_CLASS_NAMES(TCutPoly, "r_Geom")

    // The toolbox that locates, splits, measures and nests; it must outlive the cutter.
    explicit TCutPoly(TlineMan& lm);
    ~TCutPoly() override;
    TCutPoly(const TCutPoly&) = delete;
    TCutPoly& operator=(const TCutPoly&) = delete;

    // The ring cutter that does the work.
    TCutLoop cl;
    // The polygons produced by the last cut; emptied by every cut.
    TpolyPolyXYvalues results;

    // True when both ends of xy lie on rings of the polygon and the cut could be made. A polygon
    // of one ring gives the two halves as two polygons, `left` first.
    bool cut(const TpolyXyValues& poly, const Txyvalues& xy);

private:
    // The polygons after a cut with both ends on the hole of that index.
    void splitHole(const TpolyXyValues& poly, size_t hole);

    TlineMan& lm_;
};

} // namespace qv
