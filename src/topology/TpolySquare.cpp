#include "topology/TpolySquare.h"

#include "foundation/Tos.h"
#include "geometry/Ttrig.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace qv {

namespace {

constexpr double quarter = std::numbers::pi / 2;

double bearing(const xyrec& p, const xyrec& q) {
    return trig->arcTan(q.x - p.x, q.y - p.y);
}

bool nearAxis(double a) {
    const double q = a / quarter;
    return std::fabs(q - std::trunc(q)) < 0.0001;
}

int64_t micro(double t) {
    return static_cast<int64_t>(std::nearbyint(t * 1000000.0));
}

} // namespace

void TpolySquare::adjustCorner(double& x, double& y, double M1x, double M1y, double A1, double M2x,
                               double M2y, double A2) const {
    if (nearAxis(A1) || nearAxis(A2))
        return;
    const double t1 = trig->Tan(A1);
    const double t2 = trig->Tan(A2);
    if (!std::isfinite(t1) || !std::isfinite(t2) || std::fabs(t1) > 9e12 || std::fabs(t2) > 9e12) {
        log(Tos::DoubleToStrUK(t1) + " " + Tos::DoubleToStrUK(t2));
        return;
    }
    if (micro(t1) == micro(t2))
        return;
    // The crossing of the two lines, worked out from M1 with the lines' direction vectors rather
    // than their slopes: a slope near an axis is huge, and multiplied by coordinates of the
    // national grid it would leave the corner off its lines by parts in a billion of a turn.
    const double s1 = std::sin(A1), c1 = std::cos(A1), s2 = std::sin(A2), c2 = std::cos(A2);
    const double wx = M2x - M1x, wy = M2y - M1y;
    const double along = (wx * c2 - wy * s2) / (s1 * c2 - c1 * s2);
    const double nx = M1x + along * s1;
    const double ny = M1y + along * c1;
    if (!std::isfinite(nx) || !std::isfinite(ny)) {
        log(Tos::DoubleToStrUK(t1) + " " + Tos::DoubleToStrUK(t2));
        return;
    }
    x = nx;
    y = ny;
}

void TpolySquare::squareRings(TpolyXyValues& rings) {
    // 1. The dominant direction: bearings folded into [b - pi/4, b + pi/4) about the first.
    bool haveBase = false;
    double base = 0, sum = 0, total = 0;
    for (const Txyvalues& part : rings) {
        if (part.size() < 2)
            continue;
        for (size_t i = 0; i + 1 < part.size(); ++i) {
            double b = bearing(part[i], part[i + 1]);
            if (!haveBase) {
                base = b;
                haveBase = true;
            }
            while (b < base - quarter / 2)
                b += quarter;
            while (b >= base + quarter / 2)
                b -= quarter;
            const double len =
                trig->getdistance(part[i].x, part[i].y, part[i + 1].x, part[i + 1].y);
            sum += len * b;
            total += len;
        }
    }
    if (!(total > 0))
        return;
    const double m = sum / total;
    const auto snap = [m](double b) { return std::nearbyint((b - m) / quarter) * quarter + m; };

    for (Txyvalues& part : rings) {
        const size_t n0 = part.size();
        if (n0 < 2)
            continue;
        // 3. Vertices inside a run of one snapped direction go, in one compaction pass; the
        // first and last stay.
        // Snapped directions compare as quarter turns modulo a whole turn: bearings wrap at
        // +-pi, so a run heading about due south snaps to m + pi on one side of the wrap and to
        // m - pi on the other, the same direction.
        const auto quarterTurn = [m](double b) {
            const auto k = static_cast<int64_t>(std::nearbyint((b - m) / quarter));
            return ((k % 4) + 4) % 4;
        };
        std::vector<int64_t> snapped(n0, 0);
        for (size_t i = 1; i < n0; ++i)
            snapped[i] = quarterTurn(bearing(part[i - 1], part[i]));
        std::vector<char> drop(n0, 0);
        size_t kept = n0;
        for (size_t i = n0 - 1; i >= 1; --i)
            if (i < n0 - 1 && snapped[i] == snapped[i + 1]) {
                drop[i] = 1;
                --kept;
            }
        // A ring that would fall below four vertices is left as it was.
        if (kept < 4)
            continue;
        if (kept < n0) {
            size_t w = 0;
            for (size_t i = 0; i < n0; ++i)
                if (!drop[i])
                    part[w++] = part[i];
            part.resize(w);
        }

        // 4. Corners: every edge keeps the line through its own midpoint at its snapped bearing,
        // and each vertex moves to where the lines of its two edges cross, so that neighbouring
        // turned edges meet at exact right angles.
        const size_t n = part.size();
        std::vector<xyrec> mid(n - 1);
        std::vector<double> dir(n - 1);
        for (size_t j = 0; j + 1 < n; ++j) {
            mid[j] = {(part[j].x + part[j + 1].x) / 2, (part[j].y + part[j + 1].y) / 2};
            dir[j] = snap(bearing(part[j], part[j + 1]));
        }
        for (size_t j = 0; j + 1 < n; ++j) {
            const size_t next = j + 2 < n ? j + 1 : 0;
            xyrec q = part[j + 1];
            adjustCorner(q.x, q.y, mid[j].x, mid[j].y, dir[j], mid[next].x, mid[next].y, dir[next]);
            part[j + 1] = q;
            if (j + 2 == n)
                part[0] = q;
        }
    }
}

void TpolySquare::load(TgobArray& g) {
    setproc("load");
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob* gob = g.getItem(i);
        if (!gob || gob->obType() != obPolygon)
            continue;
        squareRings(gob->xy);
        gob->updateBounds();
    }
    setproc("");
}

} // namespace qv
