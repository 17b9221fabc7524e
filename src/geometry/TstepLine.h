#pragma once

#include "foundation/r_types.h"

#include <cstdint>

namespace qv {

class Trandom;

// Walks along a line and hands out, one call at a time, points at a fixed spacing measured along
// the line, with the direction of the segment each point lies on (`sing`, `cosg`). A second walk
// hands out every vertex and splits each segment into equal pieces no longer than the spacing.
//
// Set the spacing (and spacing2, startOffset, the random bounds) first, then give the line
// through setPoints or setXY, which starts a walk, then call getNext (or getNextLossless) until it
// answers false. The spacing is read anew at every step; a spacing that is not above 0 counts as
// 10. One object runs one kind of walk at a time. Lines of fewer than two vertices give no
// points. A zero-length segment keeps the direction of the segment before it; zero-length
// segments at the start take the direction of the first segment with a length.
//
// Random steps come from the program's shared pseudo-random sequence (`randomSequence` of
// `generator`, or of `os->random` when no generator is set), which a walk re-seeds with 99
// whenever it hands out a point at distance 0, so every line that starts at its first vertex gets
// the same steps. Without any generator the random mode steps by the spacing.
class TstepLine {
public:
    // The sequence of the program's random generator that the random steps are drawn from.
    static constexpr int32_t randomSequence = 0;

    // Bounds of the random step lengths.
    double min = 0;
    double max = 0;
    // Step lengths are drawn at random between min and max.
    bool randomMode = false;
    // Centres the even steps on the line: the part left over by the whole steps is shared
    // equally by both ends.
    bool startOffset = false;
    // The generator of the random steps, borrowed; null takes the services object's.
    Trandom* generator = nullptr;

    [[nodiscard]] double spacing() const { return fspacing; }
    void setSpacing(double value) { fspacing = value; }
    // The length of every second step when above 0: the gaps run spacing, spacing2, spacing, ...
    [[nodiscard]] double spacing2() const { return fspacing2; }
    void setSpacing2(double value) { fspacing2 = value; }
    // The direction of the segment of the point last handed out: (y1 - y0) / d and
    // (x1 - x0) / d. At a vertex of the vertex-keeping walk, the segment that ends there (for
    // the first vertex, the first segment).
    [[nodiscard]] double sing() const { return foldsing; }
    [[nodiscard]] double cosg() const { return foldcosg; }
    // The line as screen points or in map units; giving it starts a walk over it.
    [[nodiscard]] const Tpoints& points() const { return a; }
    void setPoints(const Tpoints& value);
    [[nodiscard]] const Txyvalues& xy() const { return fxy; }
    void setXY(const Txyvalues& value);
    // The number of the point last handed out by the even walk, from 0; -1 before the first.
    [[nodiscard]] int32_t stepCnt() const { return sCnt; }
    [[nodiscard]] double totalLength() const { return total; }
    // The distance along the line of the point last handed out by the even walk.
    [[nodiscard]] double position() const { return fpos; }

    // Stores both bounds; the random mode is on when both are above 0.
    void setMinMax(double lo, double hi);

    // The next point of the even walk; false when the walk is over. A point exactly at the
    // line's length is still handed out, at the last vertex.
    bool getNext(double& x, double& y);
    // The same rounded to whole units, halves to the even neighbour.
    bool getNext(int32_t& xi, int32_t& yi);
    // Passes over the next n points of the even walk as n calls of getNext would, counting them
    // but computing none, for a walk of one spacing (no random steps, no spacing2). False, and
    // nothing done, for any other walk or an n below 1; a walk passed beyond its end is over.
    bool skip(int64_t n);
    // The next point of the vertex-keeping walk: every vertex once, and ceil(d / spacing) - 1
    // equally spaced points inside each segment of length d. It always starts at the first
    // vertex, whatever the start offset.
    bool getNextLossless(double& x, double& y);

private:
    [[nodiscard]] std::size_t count() const;
    [[nodiscard]] xyrec vertex(std::size_t i) const;
    [[nodiscard]] double segmentLength(std::size_t i) const;
    // fsing and fcosg from segment i, which has the length len > 0.
    void setDirection(std::size_t i, double len);
    // fsing and fcosg from the first segment with a length; along +x when there is none.
    void firstDirection();
    // The spacing in force: fspacing, or 10 when it is not above 0.
    [[nodiscard]] double spacingNow() const;
    [[nodiscard]] double randomStep();
    void start();
    // Moves the current segment on until it holds the next point, and sets u.
    void advance();

    double fspacing = 0;
    double fspacing2 = 0;
    double fsing = 0;
    double fcosg = 0;
    double foldsing = 0;
    double foldcosg = 0;
    Tpoints a;
    Txyvalues fxy;
    bool asInteger = false;
    // Index of the current segment (its first vertex).
    int32_t cnt = 0;
    // Even walk: the steps taken; vertex-keeping walk: the piece within the current segment.
    int32_t vcnt = 0;
    int32_t sCnt = -1;
    // Vertex-keeping walk: the pieces of the current segment; 0 before its first point.
    int32_t steps = 0;
    // Distance from the current segment's first vertex to the next point.
    double remnant = 0;
    double total = 0;
    // Length of the current segment.
    double d = 0;
    // Position of the next point on the current segment as a fraction of d.
    double u = 0;
    // Distance along the line of the next point.
    double used = 0;
    double fpos = 0;
    // The even walk has handed out its last point.
    bool over = true;
};

} // namespace qv
