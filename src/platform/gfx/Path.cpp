/*
 * Records a path as two parallel arrays, points and types, that stay the same length because every
 * append or rewrite touches both. A flag beside them tells whether the next segment continues the
 * current figure or must first start one. Curves stay as control points until flattening turns
 * them into line segments, and splitting into figures flattens a copy, so the recorded path keeps
 * its curves.
 */
#include "platform/gfx/Path.h"

#include <algorithm>
#include <cmath>

namespace qv::plat::gfx {

void Path::clear() {
    pts_.clear();
    types_.clear();
    open_ = false;
    overlapping_ = false;
}

void Path::moveTo(PointD p) {
    // Successive moves keep only the last.
    if (!types_.empty() && types_.back() == PT_MOVETO) {
        pts_.back() = p;
    } else {
        pts_.push_back(p);
        types_.push_back(PT_MOVETO);
    }
    open_ = true;
}

void Path::lineTo(PointD p, PointD start) {
    if (!open_)
        moveTo(start);
    pts_.push_back(p);
    types_.push_back(PT_LINETO);
}

void Path::bezierTo(PointD c1, PointD c2, PointD p, PointD start) {
    if (!open_)
        moveTo(start);
    pts_.insert(pts_.end(), {c1, c2, p});
    types_.insert(types_.end(), {PT_BEZIERTO, PT_BEZIERTO, PT_BEZIERTO});
}

void Path::closeFigure() {
    // A lone move gets no close bit, but the figure still ends; the next segment's moveTo then
    // overwrites that move.
    if (open_ && !types_.empty() && types_.back() != PT_MOVETO)
        types_.back() = static_cast<uint8_t>(types_.back() | PT_CLOSEFIGURE);
    open_ = false;
}

bool Path::addOutline(const std::vector<PointD>& pts, const std::vector<uint8_t>& types) {
    if (pts.size() != types.size())
        return false;
    // Check first, so that a bad outline leaves the path as it was.
    std::size_t i = 0;
    while (i < pts.size()) {
        if ((types[i] & ~PT_CLOSEFIGURE) != PT_MOVETO)
            return false;
        ++i;
        while (i < pts.size() && (types[i] & ~PT_CLOSEFIGURE) != PT_MOVETO) {
            const int t = types[i] & ~PT_CLOSEFIGURE;
            if (t == PT_LINETO) {
                ++i;
            } else if (t == PT_BEZIERTO) {
                // A bezier needs this point and two more, so with 5 points a group may start at
                // index 2 at the latest.
                if (i + 2 >= pts.size() || (types[i + 1] & ~PT_CLOSEFIGURE) != PT_BEZIERTO ||
                    (types[i + 2] & ~PT_CLOSEFIGURE) != PT_BEZIERTO)
                    return false;
                i += 3;
            } else {
                return false;
            }
        }
    }
    i = 0;
    while (i < pts.size()) {
        open_ = false;
        // A contour of one point leaves a bare move, which the next contour's moveTo replaces.
        moveTo(pts[i]);
        ++i;
        while (i < pts.size() && (types[i] & ~PT_CLOSEFIGURE) != PT_MOVETO) {
            const auto t = static_cast<uint8_t>(types[i] & ~PT_CLOSEFIGURE);
            pts_.push_back(pts[i]);
            types_.push_back(t);
            ++i;
        }
        closeFigure();
    }
    return true;
}

void flattenBezier(PointD p0, PointD c1, PointD c2, PointD p3, double tolerance,
                   std::vector<PointD>& out) {
    // Uniform steps, as many as the control polygon's deviation asks for (the second
    // difference bounds the distance between the curve and its chords).
    const double ddx =
        std::max(std::fabs(p0.x - 2 * c1.x + c2.x), std::fabs(c1.x - 2 * c2.x + p3.x));
    const double ddy =
        std::max(std::fabs(p0.y - 2 * c1.y + c2.y), std::fabs(c1.y - 2 * c2.y + p3.y));
    // A cubic's second derivative is at most 6 * dd, so a chord over 1/n of the curve strays at
    // most 0.75 * dd / n². Solving for n gives the step count: (0,0), (0,100), (100,100), (100,0)
    // has dd of about 141.4, and tolerance 0.25 gives 20.6, rounded up to 21 steps.
    const double dd = std::sqrt(ddx * ddx + ddy * ddy);
    const double tol = tolerance > 0 ? tolerance : 0.25;
    double n = std::ceil(std::sqrt(0.75 * dd / tol));
    // Written as a negation so that NaN also ends up as one step, like a zero deviation.
    if (!(n >= 1.0))
        n = 1.0;
    // Capped before the cast, since a huge or infinite n would not fit an int.
    const int steps = static_cast<int>(std::min(n, 1024.0));
    for (int i = 1; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        const double u = 1.0 - t;
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        if (i == steps) {
            // The end point is copied, not computed, so rounding cannot open a gap to the next
            // segment.
            out.push_back(p3);
        } else {
            out.push_back({a * p0.x + b * c1.x + c * c2.x + d * p3.x,
                           a * p0.y + b * c1.y + c * c2.y + d * p3.y});
        }
    }
}

void Path::flatten(double tolerance) {
    std::vector<PointD> np;
    std::vector<uint8_t> nt;
    np.reserve(pts_.size());
    nt.reserve(types_.size());
    for (std::size_t i = 0; i < pts_.size(); ++i) {
        const int t = types_[i] & ~PT_CLOSEFIGURE;
        if (t == PT_BEZIERTO && i + 2 < pts_.size() && i > 0) {
            const std::size_t before = np.size();
            // The start point comes from the old array, where i still indexes; np may already be
            // longer.
            flattenBezier(pts_[i - 1], pts_[i], pts_[i + 1], pts_[i + 2], tolerance, np);
            nt.insert(nt.end(), np.size() - before, PT_LINETO);
            // The close bit sits on the group's third point and moves to the last line segment.
            // There is at least one, as flattenBezier always appends p3.
            if (types_[i + 2] & PT_CLOSEFIGURE)
                nt.back() = static_cast<uint8_t>(nt.back() | PT_CLOSEFIGURE);
            i += 2;
        } else {
            np.push_back(pts_[i]);
            nt.push_back(types_[i]);
        }
    }
    pts_ = std::move(np);
    types_ = std::move(nt);
}

std::vector<Path::Figure> Path::figures(double tolerance) const {
    Path flat = *this;
    flat.flatten(tolerance);
    std::vector<Figure> out;
    for (std::size_t i = 0; i < flat.pts_.size(); ++i) {
        const uint8_t t = flat.types_[i];
        // Points following a closed figure without a move also start a new one, so nothing is
        // added to a closed figure.
        if ((t & ~PT_CLOSEFIGURE) == PT_MOVETO || out.empty() || out.back().closed) {
            out.push_back({});
        }
        out.back().pts.push_back(flat.pts_[i]);
        if (t & PT_CLOSEFIGURE)
            out.back().closed = true;
    }
    return out;
}

void Path::transform(const Affine& m) {
    // Mapping the control points is enough for beziers too: an affine map of a cubic is the cubic
    // of its mapped points.
    for (PointD& p : pts_)
        p = m.apply(p);
}

void Path::setPolygons(const std::vector<std::vector<PointD>>& polys, bool overlapping) {
    clear();
    // Set after clear(), which resets the flag.
    overlapping_ = overlapping;
    for (const auto& poly : polys) {
        // A single point has no segment to carry the close bit.
        if (poly.size() < 2)
            continue;
        pts_.push_back(poly[0]);
        types_.push_back(PT_MOVETO);
        for (std::size_t i = 1; i < poly.size(); ++i) {
            pts_.push_back(poly[i]);
            types_.push_back(PT_LINETO);
        }
        types_.back() = static_cast<uint8_t>(types_.back() | PT_CLOSEFIGURE);
    }
}

} // namespace qv::plat::gfx
