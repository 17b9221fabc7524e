// Cleaning and resampling lines.

#include "foundation/Tutil.h"
#include "foundation/r_base.h"
#include "geometry/TlineMan.h"
#include "geometry/TlineMan_p.h"
#include "geometry/Ttrig.h"
#include "platform/base/DelphiMath.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

namespace qv {

using lineman_p::distance;

// --- Cleaning ---

void TlineMan::eliminateDuplicates(Txyvalues& xy) const {
    eliminateDuplicates(xy, trig->equality);
}

// Walks from the last point back; the point being merged carries the midpoints made so far, so a
// run of coincident points collapses into one point placed by repeated halving.
void TlineMan::eliminateDuplicates(Txyvalues& xy, double snap) const {
    if (xy.size() < 2)
        return;
    // Most lines hold no such pair: they are left as they are, without a copy.
    bool any = false;
    for (size_t a = xy.size() - 1; a >= 1 && !any; --a)
        any = equal(xy[a], xy[a - 1], snap);
    if (!any)
        return;
    Txyvalues kept; // in reverse order
    kept.reserve(xy.size());
    xyrec current = xy.back();
    for (size_t a = xy.size() - 1; a >= 1; --a) {
        const xyrec& before = xy[a - 1];
        if (equal(current, before, snap)) {
            current = {(current.x + before.x) / 2, (current.y + before.y) / 2};
        } else {
            kept.push_back(current);
            current = before;
        }
    }
    kept.push_back(current);
    std::reverse(kept.begin(), kept.end());
    xy = std::move(kept);
}

// The walk runs from the second-last point back to the first. The points not yet visited stay in
// `work` (from `start` to `cur`), the visited ones that remain go on a stack whose top is the
// point just after `cur`; each step is then constant work. A closed ring is opened first and its
// indices wrap: the neighbour before the first point is the last point, and the neighbour after
// the last is the first. An open line does not wrap: its ends have one neighbour and are no tips.
void TlineMan::eliminateSpikes(Txyvalues& xy) const {
    if (xy.size() < 3)
        return;
    const bool wasClosed = closed(xy);
    const size_t m = xy.size() - (wasClosed ? 1 : 0);
    // A closed there-and-back of three points has no point that could be a tip with two distinct
    // neighbours; it is left as it is rather than losing its closing point.
    if (m < 3)
        return;
    const Txyvalues& work = xy;
    Txyvalues stack;
    stack.reserve(m);
    stack.push_back(work[m - 1]);
    size_t start = 0;
    // cur is one past the current point, so that the walk can end below start without wrapping.
    size_t curEnd = m - 1;
    const auto count = [&] { return (curEnd - start) + stack.size(); };
    // Fewer than three points hold no spike.
    while (curEnd > start && count() >= 3) {
        const size_t cur = curEnd - 1;
        const xyrec* left = nullptr;
        if (cur > start)
            left = &work[cur - 1];
        else if (wasClosed)
            left = &stack.front();
        const xyrec* right = nullptr;
        if (!stack.empty())
            right = &stack.back();
        else if (wasClosed)
            right = &work[start];
        if (left && right && equal(*left, *right)) {
            if (!stack.empty())
                stack.pop_back();
            else
                ++start;
        } else {
            stack.push_back(work[cur]);
        }
        --curEnd; // the current point is either deleted or now on the stack
    }
    Txyvalues result;
    result.reserve(count() + 1);
    result.insert(result.end(), work.begin() + static_cast<std::ptrdiff_t>(start),
                  work.begin() + static_cast<std::ptrdiff_t>(curEnd));
    result.insert(result.end(), stack.rbegin(), stack.rend());
    if (wasClosed)
        closeLoop(result);
    xy = std::move(result);
}

// The walk runs over the segments from the last to the first. Points not yet visited stay in xy
// (0 to i); the remaining visited points go on a stack whose top is point i + 1, so deleting the
// far point of segment i is a pop and deleting its near point is not pushing it. Lengths are
// always measured between the points that are neighbours at that moment.
bool TlineMan::removeShortSegments(Txyvalues& xy, double minlength) const {
    if (!(minlength > 0) || xy.size() < 2)
        return false;
    bool met = false;
    Txyvalues stack;
    stack.reserve(xy.size());
    stack.push_back(xy.back());
    for (size_t k = xy.size() - 1; k >= 1; --k) {
        const size_t i = k - 1;
        const xyrec& p = xy[i];
        if (!(distance(p, stack.back()) < minlength)) {
            stack.push_back(p);
            continue;
        }
        met = true;
        if (i == 0) {
            // The first point stays; its far point goes while the line keeps more than 2 points.
            if (1 + stack.size() > 2)
                stack.pop_back();
            stack.push_back(p);
        } else if (stack.size() >= 2) {
            // A following segment exists: join to the shorter neighbour.
            const double previous = distance(xy[i - 1], p);
            const double following = distance(stack.back(), stack[stack.size() - 2]);
            if (previous > following) {
                stack.pop_back();
                stack.push_back(p);
            }
            // else the near point goes and the joined previous segment is visited next
        }
        // else the last segment: its near point goes
    }
    std::reverse(stack.begin(), stack.end());
    xy = std::move(stack);
    return met;
}

// The same walk as the spike removal above: the points not yet visited stay in `work` (0 to
// cur), the visited ones that remain go on a stack whose top is the point just after `cur`.
// Deleting a point and testing its successor again (it now stands at the same index) pops that
// successor back into the unvisited part, so each step is constant work. A ring is opened first
// and wraps; the ends of an open line have one neighbour each and stay.
void TlineMan::eliminateSpikes(Txyvalues& xy, double minangle) const {
    if (xy.size() <= 2)
        return;
    const bool wasClosed = closed(xy);
    Txyvalues work = xy;
    if (wasClosed)
        work.pop_back();
    Txyvalues stack;
    stack.reserve(work.size());
    size_t cur = work.size(); // one past the current point
    if (!wasClosed) {
        stack.push_back(work.back());
        --cur;
    }
    const size_t lowest = wasClosed ? 0 : 1;
    const auto count = [&] { return cur + stack.size(); };
    while (cur > lowest && count() > 2) {
        const size_t i = cur - 1;
        const xyrec& left = i > 0 ? work[i - 1] : stack.front();
        const xyrec& right = !stack.empty() ? stack.back() : work[0];
        const xyrec& p = work[i];
        if (!(trig->AngleBetweenLines(left.x, left.y, p.x, p.y, right.x, right.y) < minangle)) {
            stack.push_back(p);
            --cur;
            continue;
        }
        --cur; // the point goes
        // The next point now stands at index i; it is tested again while it lies below the new
        // count minus 2.
        if (i + 2 < count()) {
            work[i] = stack.back();
            stack.pop_back();
            ++cur;
        }
    }
    Txyvalues result(work.begin(), work.begin() + static_cast<std::ptrdiff_t>(cur));
    result.insert(result.end(), stack.rbegin(), stack.rend());
    if (wasClosed)
        closeLoop(result);
    xy = std::move(result);
}

// Each pass walks the inner points from the end back, keeping the points it keeps on a stack
// whose top is the right neighbour of the point being tested.
void TlineMan::straighten(Txyvalues& xy, double minangle) const {
    const double limit = minangle * std::numbers::pi / 180;
    bool deleted = true;
    while (deleted && xy.size() >= 3) {
        deleted = false;
        Txyvalues stack;
        stack.reserve(xy.size());
        stack.push_back(xy.back());
        for (size_t i = xy.size() - 2; i >= 1; --i) {
            const xyrec& a = xy[i - 1];
            const xyrec& b = xy[i];
            const xyrec& c = stack.back();
            if (std::fabs(trig->changeOfDirection(a.x, a.y, b.x, b.y, c.x, c.y)) < limit)
                deleted = true;
            else
                stack.push_back(b);
        }
        stack.push_back(xy.front());
        std::reverse(stack.begin(), stack.end());
        xy = std::move(stack);
    }
}

// Evenly spaced points: a carried distance r walks the segments; while r lies strictly within the
// current segment a point is placed at r and r grows by one step; at the segment's end r loses
// the segment's length. The last point is the line's own.
bool TlineMan::resample(Txyvalues& xy, double maxgap, int32_t minsteps) const {
    if (!(maxgap > 0) || xy.size() < 2)
        return false;
    const size_t n = xy.size();
    std::vector<double> lengths(n - 1);
    double total = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        lengths[i] = distance(xy[i], xy[i + 1]);
        total += lengths[i];
    }
    if (!(total > 0))
        return false;
    double steps = plat::roundEven(total / maxgap);
    if (steps < minsteps)
        steps = minsteps;
    if (!(steps >= 1) || steps + 1 > maxResamplePoints)
        return false;
    const auto count = static_cast<size_t>(steps);
    const double step = total / steps;
    Txyvalues out;
    out.reserve(count + 1);
    double r = 0;
    for (size_t i = 0; i + 1 < n && out.size() < count; ++i) {
        const double len = lengths[i];
        const xyrec& p = xy[i];
        const xyrec& q = xy[i + 1];
        while (r < len && out.size() < count) {
            const double f = r / len;
            out.push_back({p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f});
            r += step;
        }
        r -= len;
    }
    out.push_back(xy.back());
    xy = std::move(out);
    return true;
}

bool TlineMan::resample(Txyvalues& xy, double maxgap) const {
    return resample(xy, maxgap, 0);
}

void TlineMan::resample(Tpoints& xy, double maxgap) const {
    Txyvalues line = lineman_p::toDoubles(xy);
    if (!resample(line, maxgap, 0))
        return;
    Tpoints out;
    out.reserve(line.size());
    for (const xyrec& p : line)
        out.push_back({plat::round32(p.x), plat::round32(p.y)});
    xy = std::move(out);
}

void TlineMan::resampleWithoutloss(Txyvalues& xy, double maxgap) const {
    if (!(maxgap > 0))
        return;
    const size_t n = xy.size();
    // The points that will be inserted; a line that would grow past the bound is left alone.
    std::vector<double> inserted(n > 0 ? n - 1 : 0, 0.0);
    double total = static_cast<double>(n);
    for (size_t i = 0; i + 1 < n; ++i) {
        const double len = distance(xy[i], xy[i + 1]);
        if (len > maxgap)
            inserted[i] = std::trunc(len / maxgap);
        total += inserted[i];
    }
    if (!(total <= maxResamplePoints || total <= static_cast<double>(n)))
        return;
    Txyvalues out;
    out.reserve(static_cast<size_t>(total));
    for (size_t i = 0; i < n; ++i) {
        util->add(out, xy[i]);
        if (i + 1 == n)
            break;
        const double k = inserted[i];
        const xyrec& p = xy[i];
        const xyrec& q = xy[i + 1];
        for (double j = 1; j <= k; ++j) {
            const double f = j / (k + 1);
            util->add(out, p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f);
        }
    }
    xy = std::move(out);
}

void TlineMan::snapOrdinates(TpolyXyValues& xy, double snap) const {
    if (!(snap > 0))
        return;
    const double perUnit = 1 / snap;
    const auto cut = [&](double v) {
        return std::trunc(v) + std::trunc(plat::frac(v) * perUnit) * snap;
    };
    for (Txyvalues& part : xy)
        for (xyrec& p : part) {
            p.x = cut(p.x);
            p.y = cut(p.y);
        }
}

} // namespace qv
