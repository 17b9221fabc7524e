#include "geometry/TstepLine.h"

#include "foundation/Tos.h"
#include "foundation/Trandom.h"
#include "foundation/r_base.h"
#include "geometry/Ttrig.h"
#include "platform/base/DelphiMath.h"

#include <cmath>
#include <cstddef>
#include <limits>

namespace qv {

namespace {

// The spacing that stands in for one that is not above 0.
constexpr double defaultSpacing = 10;
// The seed of the random steps of a walk that starts at a line's first vertex.
constexpr int32_t walkSeed = 99;

} // namespace

void TstepLine::setPoints(const Tpoints& value) {
    a = value;
    asInteger = true;
    start();
}

void TstepLine::setXY(const Txyvalues& value) {
    fxy = value;
    asInteger = false;
    start();
}

void TstepLine::setMinMax(double lo, double hi) {
    min = lo;
    max = hi;
    if (lo > 0 && hi > 0)
        randomMode = true;
}

std::size_t TstepLine::count() const {
    return asInteger ? a.size() : fxy.size();
}

xyrec TstepLine::vertex(std::size_t i) const {
    if (asInteger)
        return {static_cast<double>(a[i].x), static_cast<double>(a[i].y)};
    return fxy[i];
}

double TstepLine::segmentLength(std::size_t i) const {
    const xyrec p = vertex(i);
    const xyrec q = vertex(i + 1);
    return trig->getdistance(p.x, p.y, q.x, q.y);
}

void TstepLine::setDirection(std::size_t i, double len) {
    const xyrec p = vertex(i);
    const xyrec q = vertex(i + 1);
    fsing = (q.y - p.y) / len;
    fcosg = (q.x - p.x) / len;
}

void TstepLine::firstDirection() {
    fsing = 0;
    fcosg = 1;
    for (std::size_t i = 0; i + 1 < count(); ++i) {
        const double len = segmentLength(i);
        if (len > 0) {
            setDirection(i, len);
            return;
        }
    }
}

double TstepLine::spacingNow() const {
    return fspacing > 0 ? fspacing : defaultSpacing;
}

double TstepLine::randomStep() {
    Trandom* g = generator != nullptr ? generator : (os != nullptr ? os->random.get() : nullptr);
    if (g == nullptr)
        return spacingNow();
    if (fpos == 0)
        g->pt[g->getIndex(randomSequence)].y = walkSeed;
    return min + g->RandomD(randomSequence) * (max - min);
}

// The length is summed segment by segment exactly as the walk subtracts the segments, so a step
// that lands on the line's end compares equal to the total.
void TstepLine::start() {
    remnant = 0;
    steps = 0;
    const std::size_t n = count();
    total = 0;
    for (std::size_t i = 0; i + 1 < n; ++i)
        total += segmentLength(i);
    if (!(fspacing > 0))
        fspacing = defaultSpacing;
    if (startOffset)
        remnant = plat::frac(total / fspacing) * fspacing / 2;
    used = remnant;
    fpos = remnant;
    cnt = 0;
    vcnt = 0;
    sCnt = -1;
    u = 0;
    d = 0;
    over = n < 2 || !std::isfinite(total);
    if (over)
        return;
    d = segmentLength(0);
    firstDirection();
    advance();
}

// While the next point lies beyond the current segment, the walk moves on; passing the last
// vertex ends it. A step that ends exactly at the line's length stops short of the loop's used <
// total and would leave the point on the extension of an earlier segment: it is carried on to the
// last segment, where it lands on the last vertex.
void TstepLine::advance() {
    const auto n = static_cast<int32_t>(count());
    while (remnant > d && used < total) {
        ++cnt;
        if (cnt >= n - 1) {
            used = total + 1;
            over = true;
            return;
        }
        remnant -= d;
        d = segmentLength(static_cast<std::size_t>(cnt));
        if (d > 0)
            setDirection(static_cast<std::size_t>(cnt), d);
    }
    if (used == total && remnant > d) {
        while (remnant > d && cnt < n - 2) {
            ++cnt;
            remnant -= d;
            d = segmentLength(static_cast<std::size_t>(cnt));
            if (d > 0)
                setDirection(static_cast<std::size_t>(cnt), d);
        }
        if (remnant > d)
            remnant = d;
    }
    u = d > 0 ? remnant / d : 0;
}

bool TstepLine::getNext(double& x, double& y) {
    if (over || used > total)
        return false;
    fpos = used;
    const xyrec p = vertex(static_cast<std::size_t>(cnt));
    const xyrec q = vertex(static_cast<std::size_t>(cnt) + 1);
    x = p.x + u * (q.x - p.x);
    y = p.y + u * (q.y - p.y);
    foldsing = fsing;
    foldcosg = fcosg;

    double step = 0;
    if (randomMode)
        step = randomStep();
    else if (vcnt % 2 == 1 && fspacing2 > 0)
        step = fspacing2;
    else
        step = spacingNow();
    // Random bounds that give no length fall back on the spacing: the walk must move on.
    if (!(step > 0))
        step = spacingNow();
    const double before = used;
    remnant += step;
    used += step;
    ++vcnt;
    ++sCnt;
    // A step too small to change the distance (far along a very long line) would hand out the
    // same point for ever.
    if (!(used > before)) {
        over = true;
        return true;
    }
    advance();
    return true;
}

bool TstepLine::skip(int64_t n) {
    if (n < 1 || randomMode || fspacing2 > 0 || over || used > total)
        return false;
    // The point numbers stay countable; a skip past them ends the walk.
    if (n > std::numeric_limits<int32_t>::max() - int64_t{sCnt} - 1) {
        over = true;
        return true;
    }
    const double step = static_cast<double>(n) * spacingNow();
    const double before = used;
    remnant += step;
    used += step;
    vcnt += static_cast<int32_t>(n);
    sCnt += static_cast<int32_t>(n);
    if (!(used > before)) {
        over = true;
        return true;
    }
    advance();
    return true;
}

bool TstepLine::getNext(int32_t& xi, int32_t& yi) {
    double x = 0;
    double y = 0;
    if (!getNext(x, y))
        return false;
    xi = plat::round32(x);
    yi = plat::round32(y);
    return true;
}

bool TstepLine::getNextLossless(double& x, double& y) {
    const std::size_t n = count();
    if (n < 2 || cnt < 0 || static_cast<std::size_t>(cnt) >= n)
        return false;
    if (steps == 0) {
        // The first call: the walk starts at the first vertex, whatever a start offset did.
        cnt = 0;
        u = 0;
        d = segmentLength(0);
        firstDirection();
    }
    const auto i = static_cast<std::size_t>(cnt);
    if (i == n - 1) {
        const xyrec p = vertex(i);
        x = p.x;
        y = p.y;
        foldsing = fsing;
        foldcosg = fcosg;
        ++cnt;
        return true;
    }
    const xyrec p = vertex(i);
    const xyrec q = vertex(i + 1);
    x = p.x + u * (q.x - p.x);
    y = p.y + u * (q.y - p.y);
    foldsing = fsing;
    foldcosg = fcosg;
    if (u == 0) {
        if (cnt > 0) {
            d = segmentLength(i);
            if (d > 0)
                setDirection(i, d);
        }
        // A segment without length is one piece; the count stays within a 32-bit number.
        const double pieces = d / spacingNow();
        if (!(pieces > 1))
            steps = 1;
        else if (pieces >= 2147483647.0)
            steps = 2147483647;
        else
            steps = static_cast<int32_t>(std::ceil(pieces));
        vcnt = 0;
    }
    ++vcnt;
    u = static_cast<double>(vcnt) / static_cast<double>(steps);
    if (vcnt >= steps) {
        u = 0;
        ++cnt;
    }
    return true;
}

} // namespace qv
