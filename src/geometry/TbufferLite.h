#pragma once

#include "foundation/r_types.h"
#include "platform/base/Delegate.h"
#include "platform/base/TObject.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TlineMan;
class TboxTree;

// One link of a raw offset chain: a straight piece or a circular arc of radius |v|.
class Tlink {
public:
    // 1 on the first link of each source line or ring, 2 on the last link, otherwise 0.
    int32_t flags = 0;
    // 0 straight; 1 an arc whose angle increases from g1 to g2; 2 one whose angle decreases.
    int32_t curve = 0;
    // Straight: first point; arc: centre (a vertex of the source).
    double x1 = 0;
    double y1 = 0;
    // Straight: second point; arcs leave them at 0.
    double x2 = 0;
    double y2 = 0;
    // Straight: bearing; arc: start angle.
    double g1 = 0;
    // Straight: length; arc: end angle.
    double g2 = 0;
};

using Tlinkarray = std::vector<Tlink>;

// Offset lines and buffer outlines at a distance v around lines and rings.
//
// Vocabulary: angles are bearings in radians, from +y towards +x, so bearing g points along
// (sin g, cos g). A positive v offsets to the right of a line's direction, a negative v to the
// left: on a clockwise ring +v goes inward. The raw offset chain of a line is a list of links
// (Tlink): the offset of every segment, an arc round every vertex where the line turns away from
// the offset side, and a straight connector at every vertex where it turns towards it (with
// `purge`, two offsets that meet at a corner turning by less than 45 degrees are cut back to
// their meeting point instead). The connectors run backwards, so the chain crosses itself wherever
// the offset is too close to the line; the chain is cut at all its self-crossings (positions: link
// index + fraction along the link, for an arc the fraction of its sweep) and, with `purge`, only
// the pieces that lie at the full distance from the source are kept. Arcs are drawn about every 15
// degrees.
//
// The pieces land in `results`. Source lines of fewer than two points add nothing to a chain.
class TbufferLite : public plat::TObject {
public:
    QV_CLASS_NAMES(TbufferLite, "r_Geom")

    // The toolbox that measures, stitches and intersects for the buffer; it must outlive it.
    explicit TbufferLite(TlineMan& lm);
    // Works with the global `lineman`, which must exist.
    TbufferLite();
    ~TbufferLite() override;
    TbufferLite(const TbufferLite&) = delete;
    TbufferLite& operator=(const TbufferLite&) = delete;

    // The distance of the current run; its sign is the side.
    double v = 0;
    // The pieces or rings produced by the last run.
    TpolyXyValues results;
    // The results of the screen-point form, in whole points.
    TpolyPoints resultsi;
    // Keep only pieces at the full distance from the source.
    bool purge = true;

    // The filtered pieces of the offset chain of xy.
    void execute(const Txyvalues& xy, double distance, bool closed);
    // The same for screen points; resultsi receives the pieces rounded to whole points.
    void execute(const Tpoints& xy, double distance, bool closed);
    // The offset chains of all lines (each closed or open as it is), cut and filtered together.
    // A set of one line of one point gives the circle of the next form.
    void execute(const TpolyXyValues& xy, double distance);
    // A circle of 101 points round (x, y), the first at (x, y + distance).
    void execute(double x, double y, double distance);
    // The buffer outline of a closed ring of more than three points; smaller rings leave
    // results as they were.
    void executeClosed(const Txyvalues& xy, double distance);
    // The offsets of a ring on both sides: those at -distance, then those at distance.
    void executeTorus(const Txyvalues& xy, double distance);
    // The outline of a round-ended buffer: both offsets joined by half circles of 21 points at
    // the ends; a closed line (with checkForClosed) gives its two offset rings; a single point a
    // circle of 41 points. Where the line comes back near itself the outline has holes.
    void ExecuteRoundEnded(const Txyvalues& xy, double distance);
    void ExecuteRoundEnded(const Txyvalues& xy, double distance, bool checkForClosed);
    // One-sided offset lines, joined where their pieces meet.
    void ExecuteRightLine(const Txyvalues& xy, double distance);
    void ExecuteLeftLine(const Txyvalues& xy, double distance);
    // One-sided buffer areas: the offset closed back along the line.
    void ExecuteRightArea(const Txyvalues& xy, double distance);
    void ExecuteLeftArea(const Txyvalues& xy, double distance);

    // --- Simple offsets (TbufferLite_simple.cpp): one pass, each segment moved sideways, outer
    // corners bevelled with a straight join, inner corners cut back to where consecutive offset
    // segments cross; no arcs and no search for self-crossings. They set `util->allowduplicates`
    // to false (a point equal to the last one added is not added again) and leave it so, and
    // give exactly one output line.

    // results = the offset of xy at |distance|, right of it for distance >= 0 and left for
    // distance < 0, running in the direction of xy.
    void executeSimpleRightLine(const Txyvalues& xy, double distance);
    // results = one closed ring: that offset and the line itself.
    void executeSimpleRightArea(const Txyvalues& xy, double distance);
    // resultsi = one closed outline round the line in whole points, flat across both ends. An
    // empty or one-point line gives an empty outline.
    void executeSimpleLine(const Tpoints& xy, double distance);

    // --- Symbols along a line: onSymbol is raised at the first vertex and then every step along
    // the line's length, across vertices. A step that is not above 0 places nothing; one that
    // would place more than maxSymbols places nothing and is reported.

    // Raised once per symbol position, with this object as sender.
    plat::TNotifyEvent onSymbol;
    // The position of the symbol being reported.
    double pendingx = 0;
    double pendingy = 0;
    // The direction of the current segment measured from +x, `trig->arcTan`(dy, dx): not a
    // bearing.
    double pendingRot = 0;
    // The symbols reported before this one in the current run.
    int32_t pendingcnt = 0;
    // The most symbols one run places; a line that would need more is refused.
    static constexpr int32_t maxSymbols = 1000000;

    void symbolLine(const Txyvalues& xy, double step);
    void symbolLine(const Tpoints& xy, double step);
    // The symbols of one segment, the first remnant along it; remnant receives the distance still
    // to go into the next segment.
    void doLine(double x1, double y1, double x2, double y2, double step, double& remnant);

private:
    template <class Points> void placeSymbols(const Points& xy, double step);
    // Appends the offset chain of one source line to q.
    void loadLoop(const Txyvalues& xy, bool closed);
    // Adds an arc at a corner that turns away from the offset side; true when one was added.
    bool externalcorner(const xyrec& vertex, double p, double g);
    // The arc round a vertex from the offset for bearing p to the offset for bearing g.
    void addArc(const xyrec& vertex, double p, double g);
    // Fills u with the chain's self-crossings and the starts of further source lines; true when
    // any was found.
    bool selfcuts();
    void lineline(size_t i, size_t j);
    void linecurve(size_t line, size_t arc);
    void curvecurve(size_t i, size_t j);
    // The arc fraction of a point on the arc's circle, or -1 when it lies outside the sweep.
    [[nodiscard]] double curvecut(double x, double y, const Tlink& arc) const;
    // A cut where a further source line starts, and one at a self-crossing.
    void addcut(double position);
    void addcut(double position, const xyrec& point);
    // A cut of the chain: its position and, at a self-crossing, the crossing point.
    struct Tcut {
        double pos = 0;
        xyrec point;
        bool atCrossing = false;
    };
    // The piece of the chain between two cuts.
    void getextract(const Tcut& from, const Tcut& to, Txyvalues& xy);
    [[nodiscard]] xyrec getxy(double position) const;
    void addPoint(Txyvalues& xy, const xyrec& p) const;
    // The points of an arc from fraction fa to fb, about every 15 degrees, with or without the
    // points at fa and fb.
    void docurve(size_t link, double fa, double fb, bool withStart, bool withEnd,
                 Txyvalues& xy) const;
    // The point of a piece from chain position from to position to that the distance filter
    // tests.
    [[nodiscard]] xyrec testPoint(double from, double to, const Txyvalues& piece) const;
    // Cuts the chain and keeps the pieces that pass the filters (against the source lines).
    void makecut(const TpolyXyValues& source);
    // Builds, cuts and filters the chain of all lines, each closed or open as flagged.
    void cutLines(const TpolyXyValues& xy, const std::vector<char>& closed, double distance);
    void run(const Txyvalues& xy, double distance, bool closed);
    void showStep() const;

    TlineMan& lm_;
    // The cuts of the current run, ascending by position, equal positions kept.
    std::vector<Tcut> u;
    // The raw offset chain of the current run.
    Tlinkarray q;
    // The links that are the half circles of a round-ended run.
    std::vector<size_t> caps_;
    // The step reached, shown when a run fails.
    std::string step_;
};

} // namespace qv
