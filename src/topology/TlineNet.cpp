/*
 * Turns line work into chains cut where they cross one another, held in xy. Either loader replaces
 * the content of xy; extendLines may then lengthen the chains, and findIntersections cuts them and
 * snaps the coordinates. Extending has to come before cutting, so that crossings reached only by
 * the added length are found as well. The chains carry no link back to the objects they came from.
 */
#include "topology/TlineNet.h"

#include "geometry/TlineMan.h"
#include "geometry/TpolyIntersect.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "topology/r_nodesLinks.h"
#include "topology/toolbox.h"

#include <algorithm>
#include <cmath>

namespace qv {

using topo::toolbox;

TlineNet::TlineNet() = default;

TlineNet::~TlineNet() = default;

// Each part of a line or polygon becomes a chain of its own; objects of other types are passed
// over.
void TlineNet::load(TgobArray& source) {
    xy.clear();
    for (int32_t i = 0; i < source.getcount(); ++i) {
        const Tgob* gob = source.getItem(i);
        if (gob && (gob->obType() == obLine || gob->obType() == obPolygon))
            xy.insert(xy.end(), gob->xy.begin(), gob->xy.end());
    }
}

// Keeps whole segments, without clipping them, when their box meets the window widened by 1 on
// every side: a window from 0 to 10 is tested as -1 to 11. A segment that misses it ends the run,
// so one line can give several chains.
void TlineNet::loadRelevantLines(const TpolyXyValues& lines, double x1, double y1, double x2,
                                 double y2) {
    xy.clear();
    const double bx1 = x1 - 1, by1 = y1 - 1, bx2 = x2 + 1, by2 = y2 + 1;
    for (const Txyvalues& line : lines) {
        Txyvalues run;
        for (size_t s = 0; s + 1 < line.size(); ++s) {
            const xyrec& p = line[s];
            const xyrec& q = line[s + 1];
            if (trig->BoxesIntersect(std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x),
                                     std::max(p.y, q.y), bx1, by1, bx2, by2)) {
                if (run.empty())
                    run.push_back(p);
                run.push_back(q);
            } else if (!run.empty()) {
                xy.push_back(std::move(run));
                run.clear();
            }
        }
        if (!run.empty())
            xy.push_back(std::move(run));
    }
}

void TlineNet::extendLines(double v) {
    for (Txyvalues& line : xy) {
        const size_t n = line.size();
        if (n < 2)
            continue;
        // Both neighbours are copied before either end moves. In a two-vertex line each is the
        // other's end: (0, 0) to (10, 0) extended by 2 becomes -2 to 12, and the start must be
        // measured from the old 10, not from 12.
        const xyrec q = line[1];
        const xyrec p = line[n - 2];
        xyrec& e = line[n - 1];
        const double l = std::hypot(e.x - p.x, e.y - p.y);
        // An end segment of no length has no direction to extend in and is left alone.
        if (l > 0) {
            e.x = p.x + (e.x - p.x) * (l + v) / l;
            e.y = p.y + (e.y - p.y) * (l + v) / l;
        }
        xyrec& s = line[0];
        const double m = std::hypot(s.x - q.x, s.y - q.y);
        if (m > 0) {
            s.x = q.x + (s.x - q.x) * (m + v) / m;
            s.y = q.y + (s.y - q.y) * (m + v) / m;
        }
    }
}

void TlineNet::findIntersections() {
    intersect.clear();
    if (!pi)
        pi = std::make_unique<TpolyIntersect>(toolbox());
    br.assign(xy.size(), boxrec{});
    for (size_t i = 0; i < xy.size(); ++i) {
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        toolbox().bounds(x1, y1, x2, y2, xy[i]);
        br[i] = {x1, y2, x2, y1};
    }
    // Each pair of different chains is tested once; a chain is not tested against itself.
    for (size_t i = 0; i + 1 < xy.size(); ++i)
        for (size_t j = i + 1; j < xy.size(); ++j) {
            if (!trig->BoxesIntersect(br[i].left, br[i].bottom, br[i].right, br[i].top, br[j].left,
                                      br[j].bottom, br[j].right, br[j].top))
                continue;
            if (!pi->intersects(xy[i], xy[j]))
                continue;
            for (size_t k = 0; k < pi->results.size(); ++k) {
                const xyrec& p = pi->resultsXY[k];
                // The last value is the position along the chain: its whole part is the segment
                // and the rest the fraction within it, so 2.25 is a quarter of the way along
                // segment 2.
                intersect.push_back({static_cast<int32_t>(i), p.x, p.y, pi->results[k].x});
                intersect.push_back({static_cast<int32_t>(j), p.x, p.y, pi->results[k].y});
            }
        }
    if (!intersect.empty()) {
        std::vector<std::vector<intersectRec>> byLine(xy.size());
        for (const intersectRec& r : intersect)
            byLine[static_cast<size_t>(r.index)].push_back(r);
        for (size_t i = byLine.size(); i-- > 0;) {
            const double last = static_cast<double>(xy[i].size()) - 1;
            std::vector<intersectRec> cuts;
            // A crossing at either end of the chain needs no cut.
            for (const intersectRec& r : byLine[i])
                if (r.u > 0 && r.u < last)
                    cuts.push_back(r);
            std::stable_sort(
                cuts.begin(), cuts.end(),
                [](const intersectRec& a, const intersectRec& b) { return a.u < b.u; });
            std::vector<intersectRec> kept;
            for (const intersectRec& r : cuts)
                if (kept.empty() || kept.back().u != r.u)
                    kept.push_back(r);
            // Cuts run from the far end back, so xy[i] keeps its front and the smaller positions
            // stay valid: after cutting at 2.25, a cut at 0.5 still means segment 0. Tails go to
            // the end of xy, which leaves the indices of the other chains unchanged.
            for (size_t k = kept.size(); k-- > 0;) {
                const intersectRec& r = kept[k];
                const double whole = std::floor(r.u);
                Txyvalues after;
                if (!toolbox().splitChain(xy[i], after, static_cast<int32_t>(whole), r.u - whole))
                    continue;
                // Both new ends take the recorded crossing, the same point used for the other
                // chain, so all ends meeting there are equal.
                xy[i].back() = {r.x, r.y};
                after.front() = {r.x, r.y};
                xy.push_back(std::move(after));
            }
        }
    }
    // The records are working data and refer to the chains before cutting, as br still does
    // afterwards.
    intersect.clear();
    r_nodesLinks::tidyCoordinates(xy);
}

} // namespace qv
