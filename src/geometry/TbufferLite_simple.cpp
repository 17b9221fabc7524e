// The one-pass offsets of TbufferLite and the symbols it places along lines.

#include "foundation/Tutil.h"
#include "foundation/r_base.h"
#include "geometry/TbufferLite.h"
#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "platform/base/DelphiMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace qv {

namespace {

constexpr double pi = std::numbers::pi;

// One pass of offset links, always on the left of the direction of travel at the distance w.
// Going the other way round a line puts the left of the walk on the line's right.
//
// At a corner the new bearing a is compared with the previous one p, after bringing a within
// about half a turn of p: a turn to the left (a - p <= 0) makes the left the inner side, where
// the new offset segment is cut against the last one and their crossing replaces the last
// output point; a turn to the right makes it the outer side, where the start of the new offset
// segment is added, so a straight bevel joins the two.
class TsimpleRun {
public:
    TsimpleRun(TlineMan& lm, double w, bool whole) : lm_(lm), w_(w), whole_(whole) {}

    Txyvalues out;

    // Starts a new pass that shares the output.
    void restart() { first_ = true; }

    void link(const xyrec& p1, const xyrec& p2) {
        if (p1.x == p2.x && p1.y == p2.y)
            return;
        const double dx = p2.x - p1.x;
        const double dy = p2.y - p1.y;
        double a = trig->arcTan(dx, dy);
        const double k = w_ / trig->getdistance(p1.x, p1.y, p2.x, p2.y);
        const xyrec s{p1.x - dy * k, p1.y + dx * k};
        const xyrec e{p2.x - dy * k, p2.y + dx * k};
        if (first_) {
            add(s);
        } else {
            while (a > p_ + 0.999 * pi)
                a -= 2 * pi;
            while (a < p_ - 1.001 * pi)
                a += 2 * pi;
            if (a - p_ <= 0) {
                const size_t n = out.size();
                if (n >= 2 && lm_.linesCross(s.x, s.y, e.x, e.y, out[n - 2].x, out[n - 2].y,
                                             out[n - 1].x, out[n - 1].y))
                    out[n - 1] = snap({lm_.xc(), lm_.yc()});
            } else {
                add(s);
            }
        }
        add(e);
        first_ = false;
        p_ = a;
    }

    // Appends the first point again, closing the ring.
    void close() {
        if (!out.empty())
            add(out.front());
    }

private:
    xyrec snap(const xyrec& p) const {
        if (!whole_)
            return p;
        return {plat::roundEven(p.x), plat::roundEven(p.y)};
    }
    void add(const xyrec& p) { util->add(out, snap(p)); }

    TlineMan& lm_;
    double w_;
    bool whole_;
    bool first_ = true;
    double p_ = 0;
};

} // namespace

void TbufferLite::executeSimpleRightLine(const Txyvalues& xy, double distance) {
    util->allowduplicates = false;
    results.assign(1, Txyvalues{});
    TsimpleRun run(lm_, std::fabs(distance), false);
    if (distance >= 0) {
        for (size_t i = xy.size(); i > 1; --i)
            run.link(xy[i - 1], xy[i - 2]);
        std::reverse(run.out.begin(), run.out.end());
    } else {
        for (size_t i = 0; i + 1 < xy.size(); ++i)
            run.link(xy[i], xy[i + 1]);
    }
    results[0] = std::move(run.out);
}

void TbufferLite::executeSimpleRightArea(const Txyvalues& xy, double distance) {
    util->allowduplicates = false;
    results.assign(1, Txyvalues{});
    TsimpleRun run(lm_, std::fabs(distance), false);
    if (distance >= 0) {
        for (size_t i = xy.size(); i > 1; --i)
            run.link(xy[i - 1], xy[i - 2]);
        for (const xyrec& p : xy)
            util->add(run.out, p);
    } else {
        for (size_t i = 0; i + 1 < xy.size(); ++i)
            run.link(xy[i], xy[i + 1]);
        for (size_t i = xy.size(); i > 0; --i)
            util->add(run.out, xy[i - 1]);
    }
    run.close();
    results[0] = std::move(run.out);
}

// The forward pass offsets the left side and the backward pass the right; the backward pass
// starts afresh, so its first offset point is joined straight across the line's end, and closing
// the outline joins straight across its start.
void TbufferLite::executeSimpleLine(const Tpoints& xy, double distance) {
    util->allowduplicates = false;
    resultsi.assign(1, Tpoints{});
    Txyvalues line;
    line.reserve(xy.size());
    for (const TPoint& p : xy)
        line.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
    TsimpleRun run(lm_, distance, true);
    for (size_t i = 0; i + 1 < line.size(); ++i)
        run.link(line[i], line[i + 1]);
    run.restart();
    for (size_t i = line.size(); i > 1; --i)
        run.link(line[i - 1], line[i - 2]);
    run.close();
    Tpoints& out = resultsi[0];
    out.reserve(run.out.size());
    for (const xyrec& p : run.out)
        out.push_back({plat::round32(p.x), plat::round32(p.y)});
}

namespace {

// The symbols a line of this length takes at this step, as a double so that a tiny step cannot
// overflow the count.
double symbolsAlong(double length, double step) {
    return step > 0 ? std::floor(length / step) + 1 : 0;
}

} // namespace

// A step so small against the line that it would place more than maxSymbols symbols is damaged
// (a unit mix-up or a corrupt style): it is refused with a message, and nothing is placed.
template <class Points> void TbufferLite::placeSymbols(const Points& xy, double step) {
    pendingcnt = 0;
    double length = 0;
    for (size_t i = 0; i + 1 < xy.size(); ++i)
        length += trig->getdistance(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y);
    if (!(symbolsAlong(length, step) <= maxSymbols)) {
        if (step > 0)
            r_base::yo("Symbol step " + std::to_string(step) + " is too small for a line " +
                       std::to_string(length) + " long");
        return;
    }
    double remnant = 0;
    for (size_t i = 0; i + 1 < xy.size(); ++i)
        doLine(xy[i].x, xy[i].y, xy[i + 1].x, xy[i + 1].y, step, remnant);
}

void TbufferLite::symbolLine(const Txyvalues& xy, double step) {
    placeSymbols(xy, step);
}

void TbufferLite::symbolLine(const Tpoints& xy, double step) {
    placeSymbols(xy, step);
}

// A step that is not above 0 would never leave the segment, and one too small to move w on (a
// long segment far from the origin) would not either: both end the segment's symbols. The count
// never passes maxSymbols: a segment called on its own with a tiny step stops there.
void TbufferLite::doLine(double x1, double y1, double x2, double y2, double step, double& remnant) {
    if (!(step > 0))
        return;
    const double d = trig->getdistance(x1, y1, x2, y2);
    pendingRot = trig->arcTan(y2 - y1, x2 - x1);
    double w = remnant;
    while (w < d) {
        if (pendingcnt >= maxSymbols) {
            w = d;
            break;
        }
        pendingx = x1 + (x2 - x1) * w / d;
        pendingy = y1 + (y2 - y1) * w / d;
        onSymbol.raise(this);
        ++pendingcnt;
        const double next = w + step;
        if (!(next > w)) {
            w = d;
            break;
        }
        w = next;
    }
    remnant = w - d;
}

} // namespace qv
