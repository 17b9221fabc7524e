#pragma once

#include "foundation/r_types.h"
#include "geometry/TlinesIntersect.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class TlineMan;

// One segment: (x1, y1) to (x2, y2).
struct linkrec {
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
};

// The polyline intersector: every place where a segment or a line (line A) crosses another line
// or the rings of a polygon (line B), with its position along both, and the breaking of lines at
// those places.
//
// Vocabulary: a position along a line is vertex index + fraction (2.25 lies a quarter of the way
// from vertex 2 to vertex 3). Each crossing is one entry of `results`: x the position along A, y
// the position along B, z the ring of B (0 for a single line); `results` stays ascending by x and
// `resultsXY` holds the crossing points in the same order. `cutB` holds the positions along B of
// every crossing recorded, ascending, equal values kept; the end filter of the line forms drops
// entries from `results` but not from `cutB`.
//
// Every segment pair is tested by the segment calculator `li`, whose tolerance (1e-4) decides
// whether two segments meet; a pair is only tried when A's extent, widened by 0.1 on every side,
// meets the segment of B. The end test drops crossings at positions <= 1e-4 or >= 0.999 of either
// segment. All tolerances are absolute, in coordinate units.
//
// Side effect that callers rely on: every pass switches the shared duplicate rule of the array
// helper off (util->allowduplicates = false, when util exists) and leaves it off.
class TpolyIntersect : public plat::TObject {
public:
    QV_CLASS_NAMES(TpolyIntersect, "r_Geom")

    // The toolbox must outlive the intersector (the toolbox owns one as `polyIntersect`).
    explicit TpolyIntersect(TlineMan& lm);
    ~TpolyIntersect() override;
    TpolyIntersect(const TpolyIntersect&) = delete;
    TpolyIntersect& operator=(const TpolyIntersect&) = delete;

    // The segment calculator, kept for the intersector's whole life.
    TlinesIntersect li;
    // Drop crossings at or near the ends of either segment. The line forms (line against line or
    // polygon) use it for their end filter instead and apply the end test only to segments that
    // the calculator found identical within its tolerance but not exactly.
    bool excludeends = false;
    // Stretches where a segment of A lies on a segment of B.
    std::vector<linkrec> overlaps;
    // Positions along B of all recorded crossings, ascending, equal values kept.
    Tdlist cutB;
    // The crossing point of each entry of results.
    Txyvalues resultsXY;
    // x = position along A, y = position along B, z = ring of B; ascending by x.
    Txyzvalues results;
    // The line forms and the self cuts find the segments of B to try through a spatial index of
    // B's segments instead of trying every one; the results are the same either way.
    bool useIndex = true;

    // --- Crossings. Each returns true when results holds at least one entry afterwards.

    // One segment against line xy.
    bool intersects(double x1, double y1, double x2, double y2, const Txyvalues& xy);
    // The same; with excludeEndsOfB, crossings at the first or last point of xy are dropped.
    bool intersects(double x1, double y1, double x2, double y2, const Txyvalues& xy,
                    bool excludeEndsOfB);
    // Segment index of xy against the rest of xy; the segment itself and both its neighbours
    // (around the closing point of a closed ring too) are skipped.
    bool intersects(int32_t index, const Txyvalues& xy);
    // One segment against every ring of xy.
    bool intersects(double x1, double y1, double x2, double y2, const TpolyXyValues& xy);
    // Line a against every ring of xy, then the end filter.
    bool intersects(const Txyvalues& a, const TpolyXyValues& xy);
    // Line a against line b, then the end filter. A failure is written to the log and what was
    // found so far is returned.
    bool intersects(const Txyvalues& a, const Txyvalues& b);

    // --- Breaking and inserting.

    // Breaks a into pieces at the positions results[i].x; nothing when results is empty.
    void breakLine(const Txyvalues& a, TpolyXyValues& xy) const;
    // Breaks b at the positions results[i].y; nothing when results is empty.
    void breakLineB(const Txyvalues& b, TpolyXyValues& xy) const;
    // The point at position cutB[index] along b. An index outside cutB leaves x and y alone.
    void getCut(const Txyvalues& b, int32_t index, double& x, double& y) const;
    // Inserts the crossings as vertices of a (at results[i].x) and of b (at every cutB position);
    // crossings at a vertex insert nothing. The points are taken from the lines as they were
    // before the call.
    void insertresults(Txyvalues& a, Txyvalues& b);
    void insertresults(Txyvalues& b);
    // Breaks two sets of lines at their mutual crossings; when any were found, xy receives the
    // pieces of linesA followed by those of linesB and the result is true.
    bool polysIntersect(TpolyXyValues linesA, TpolyXyValues linesB, TpolyXyValues& xy);
    // Inserts the mutual crossings of a set of lines as vertices and, with breakLines, splits the
    // lines at them.
    void spaghetti(TpolyXyValues& xy, bool breakLines);
    // Breaks xy at its own crossings into lines; true when it crosses itself.
    bool selfCuts(const Txyvalues& xy, TpolyXyValues& lines);
    // Only reports the self-crossings: results gets one entry (p, p, 0) per crossing position
    // and resultsXY one point per crossing.
    bool selfCuts(const Txyvalues& xy);

private:
    struct TsegmentTree;

    void clearResults();
    // The core pass: segment A against line B; positions along A are base + fraction. marker -1
    // excludes nothing; B's vertex count drops crossings at B's ends; any other value skips that
    // segment of B and its neighbours. tree, when given, indexes B's segments.
    void dointersects(double x1, double y1, double x2, double y2, const Txyvalues& b, int32_t base,
                      int32_t ring, int32_t marker, const TsegmentTree* tree);
    // The test of one segment n of B, already loaded into li with A.
    void testSegment(double x1, double y1, double x2, double y2, const Txyvalues& b, size_t n,
                     int32_t base, int32_t ring, int32_t marker);
    void add(double x, double y, int32_t ring, const xyrec& point, int32_t marker, size_t nB);
    // Whether a line form indexes B's segments for A.
    [[nodiscard]] bool worthIndexing(const Txyvalues& a, const Txyvalues& b) const;
    // The step reached, with the positions of the crossing being recorded at step "a9".
    [[nodiscard]] std::string stepText() const;
    // The passes append to cutB; this puts it in ascending order once they are done (equal
    // values keep their order, as sorted insertion would leave them).
    void finishCutB();
    // Drops results at either end of a (line forms with excludeends set).
    void endFilter(const Txyvalues& a, bool wasSet);
    bool doselfCuts(const Txyvalues& xy, TpolyXyValues& lines, bool breakLines);
    // The vertices insertresults adds: (vertex after which it goes, point), last first.
    void pointsToInsert(const Txyvalues& line, const Tdlist& positions,
                        std::vector<std::pair<size_t, xyrec>>& out) const;

    TlineMan& flineMan;
    bool keepResults = false;
    // The step reached, for error reports.
    std::string err;
    double lastX = 0;
    double lastY = 0;
    int32_t lastRing = 0;
};

} // namespace qv
