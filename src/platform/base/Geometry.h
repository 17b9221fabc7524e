#pragma once

#include <algorithm>
#include <cstdint>

namespace qv::plat {

// Screen point and rectangle with the rules of the Windows graphics interface: a rectangle holds
// the pixels left <= x < right and top <= y < bottom, so its right and bottom edges are outside.
struct TPoint {
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    [[nodiscard]] int32_t width() const { return right - left; }
    [[nodiscard]] int32_t height() const { return bottom - top; }
    [[nodiscard]] bool isEmpty() const { return right <= left || bottom <= top; }
    [[nodiscard]] bool contains(TPoint p) const {
        return p.x >= left && p.x < right && p.y >= top && p.y < bottom;
    }
    void offset(int32_t dx, int32_t dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
    }
    void inflate(int32_t dx, int32_t dy) {
        left -= dx;
        right += dx;
        top -= dy;
        bottom += dy;
    }
    // The common part; an empty rectangle (all zero) when they do not share a pixel.
    [[nodiscard]] static TRect intersect(const TRect& a, const TRect& b) {
        TRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
        return r.isEmpty() ? TRect{} : r;
    }
    // The smallest rectangle holding both; an empty rectangle does not count.
    [[nodiscard]] static TRect unite(const TRect& a, const TRect& b) {
        if (a.isEmpty())
            return b.isEmpty() ? TRect{} : b;
        if (b.isEmpty())
            return a;
        return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
    }
    friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Rect(int32_t l, int32_t t, int32_t r, int32_t b) {
    return {l, t, r, b};
}
inline TRect Bounds(int32_t l, int32_t t, int32_t w, int32_t h) {
    return {l, t, l + w, t + h};
}

} // namespace qv::plat
