#pragma once

#include <cmath>
#include <cstdint>

namespace qv::plat {

// Rounding to the nearest integer with halves to the even neighbour (2.5 -> 2, 127.5 -> 128),
// the rule the program uses wherever it rounds. Relies on the default rounding mode.
[[nodiscard]] inline double roundEven(double v) {
    return std::nearbyint(v);
}
// round32 for values outside int32's range and NaN: saturated, NaN giving 0.
[[nodiscard]] int32_t round32Outside(double v);
// Inline, as screen coordinates are rounded a few at a time for every vertex drawn: within
// int32's range, adding and taking away 1.5 x 2^52 rounds as nearbyint does (IEEE arithmetic,
// which the compiler may not fold) without a call into the maths library.
[[nodiscard]] inline int32_t round32(double v) {
    if (v > -2147483648.0 && v < 2147483647.0) {
        constexpr double magic = 6755399441055744.0; // 1.5 x 2^52
        return static_cast<int32_t>((v + magic) - magic);
    }
    return round32Outside(v);
}
[[nodiscard]] int64_t round64(double v);
// Truncation toward zero and the fraction that goes with it (frac(-1.25) = -0.25).
[[nodiscard]] inline double truncd(double v) {
    return std::trunc(v);
}
[[nodiscard]] int32_t trunc32(double v);
[[nodiscard]] inline double frac(double v) {
    return v - std::trunc(v);
}

// The linear congruential generator of the class library: seed = seed * 134775813 + 1 modulo
// 2^32, a real value is seed / 2^32 and an integer below n is (seed * n) >> 32.
class TDelphiRandom {
public:
    explicit TDelphiRandom(uint32_t seed = 0) : seed_(seed) {}
    void setSeed(uint32_t s) { seed_ = s; }
    [[nodiscard]] uint32_t seed() const { return seed_; }
    double nextReal() {
        step();
        return static_cast<double>(seed_) / 4294967296.0;
    }
    // An integer in 0 .. n-1; 0 when n is 0 or less.
    int32_t nextInt(int32_t n) {
        step();
        if (n <= 0)
            return 0;
        return static_cast<int32_t>((static_cast<uint64_t>(seed_) * static_cast<uint64_t>(n)) >>
                                    32);
    }

private:
    void step() { seed_ = seed_ * 134775813u + 1u; }
    uint32_t seed_;
};

} // namespace qv::plat
