#pragma once

#include "platform/gfx/GdiConst.h"

namespace qv::plat::gfx {

// A point with real coordinates: device positions before they are quantised, path points,
// outlines.
struct PointD {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const PointD&, const PointD&) = default;
};

// An affine map in double precision: x' = x * m11 + y * m21 + dx, y' = x * m12 + y * m22 + dy.
struct Affine {
    double m11 = 1.0;
    double m12 = 0.0;
    double m21 = 0.0;
    double m22 = 1.0;
    double dx = 0.0;
    double dy = 0.0;

    [[nodiscard]] static Affine fromXform(const XFORM& x) {
        return {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy};
    }
    [[nodiscard]] PointD apply(double x, double y) const {
        return {x * m11 + y * m21 + dx, x * m12 + y * m22 + dy};
    }
    [[nodiscard]] PointD apply(PointD p) const { return apply(p.x, p.y); }
    [[nodiscard]] double determinant() const { return m11 * m22 - m12 * m21; }
    // The map that undoes this one; false when it cannot be undone.
    [[nodiscard]] bool inverse(Affine& out) const;
    // First this map, then `then`.
    [[nodiscard]] Affine followedBy(const Affine& then) const;
    [[nodiscard]] bool isTranslation() const {
        return m11 == 1.0 && m12 == 0.0 && m21 == 0.0 && m22 == 1.0;
    }
};

inline bool Affine::inverse(Affine& out) const {
    const double det = determinant();
    if (det == 0.0 || !(det == det))
        return false;
    out.m11 = m22 / det;
    out.m12 = -m12 / det;
    out.m21 = -m21 / det;
    out.m22 = m11 / det;
    out.dx = -(dx * out.m11 + dy * out.m21);
    out.dy = -(dx * out.m12 + dy * out.m22);
    return true;
}

inline Affine Affine::followedBy(const Affine& b) const {
    Affine r;
    r.m11 = m11 * b.m11 + m12 * b.m21;
    r.m12 = m11 * b.m12 + m12 * b.m22;
    r.m21 = m21 * b.m11 + m22 * b.m21;
    r.m22 = m21 * b.m12 + m22 * b.m22;
    r.dx = dx * b.m11 + dy * b.m21 + b.dx;
    r.dy = dx * b.m12 + dy * b.m22 + b.dy;
    return r;
}

} // namespace qv::plat::gfx
