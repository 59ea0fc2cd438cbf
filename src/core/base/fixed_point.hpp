#pragma once
// 16.16 fixed-point arithmetic, with FreeType's rounding.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarnel {

// FT_MulFix(a, b): a x b / 2^16 rounded to the nearest whole number, halves away from zero,
// for operands and results within 32 bits (as FreeType's own takes them on 64-bit x86). Scaling
// an outline calls it twice per point, and a call into the library per point costs more than the
// product itself; inline, the loop becomes a few instructions per point.
constexpr std::int64_t mul_fix(std::int64_t a, std::int64_t b) noexcept {
    const std::int64_t product = std::int64_t{static_cast<std::int32_t>(a)} * static_cast<std::int32_t>(b);
    // product >> 63 is -1 for a negative product: floor((p + 2^15 - 1) / 2^16) rounds -x.5 to -(x + 1).
    return static_cast<std::int32_t>((product + 0x8000 + (product >> 63)) >> 16);
}

// FT_DivFix(a, b) for 0 <= a < 2^47 and b > 0: a x 2^16 / b rounded to the nearest whole
// number, halves up. Called once per glyph to scale its outline; inline, it is one division.
constexpr std::int64_t div_fix(std::int64_t a, std::int64_t b) noexcept {
    const auto wide_a = static_cast<std::uint64_t>(a);
    const auto wide_b = static_cast<std::uint64_t>(b);
    return static_cast<std::int64_t>(((wide_a << 16) + (wide_b >> 1)) / wide_b);
}

// The bound scale_points() needs on every product of a coordinate and the scale.
constexpr std::int64_t kScalePointsLimit = std::int64_t{1} << 46;

// Each of `count` points (anything with coordinates `x` and `y`) to mul_fix(v, scale) less dx
// and dy. `exact_in_doubles` says that every coordinate and `scale` lie within 32 bits and each
// product below kScalePointsLimit in magnitude. Then, for 64-bit coordinates where SSE2 is,
// v x scale / 2^16 is exact in a double (a whole number scaled by a power of two), and so is
// adding a half with its sign, after which truncation rounds halves away from zero just as
// mul_fix does, to a whole number within 32 bits: two coordinates at a time, where the integer
// form takes one.
template <class Point>
void scale_points(Point* points, std::size_t count, std::int64_t scale, std::int64_t dx, std::int64_t dy,
                  bool exact_in_doubles) noexcept {
#if defined(__SSE2__)
    constexpr bool kPairOf64 = std::is_same_v<decltype(Point::x), std::int64_t> &&
                               std::is_same_v<decltype(Point::y), std::int64_t> && sizeof(Point) == 16;
    if constexpr (kPairOf64) {
        if (exact_in_doubles) {
            const __m128d factor = _mm_set1_pd(static_cast<double>(scale) * (1.0 / 65536.0));
            const __m128d half = _mm_set1_pd(0.5);
            const __m128d sign = _mm_set1_pd(-0.0);
            const __m128i shift = _mm_set_epi64x(dy, dx);
            for (Point* p = points; p != points + count; ++p) {
                const __m128i point = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                // The low halves of x and y, as 32-bit integers, side by side.
                const __m128d units = _mm_cvtepi32_pd(_mm_shuffle_epi32(point, 0x08));
                const __m128d scaled = _mm_mul_pd(units, factor);
                const __m128d rounded = _mm_add_pd(scaled, _mm_or_pd(_mm_and_pd(scaled, sign), half));
                const __m128i whole = _mm_cvttpd_epi32(rounded);
                const __m128i wide = _mm_unpacklo_epi32(whole, _mm_srai_epi32(whole, 31));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm_sub_epi64(wide, shift));
            }
            return;
        }
    }
#endif
    (void)exact_in_doubles;
    for (Point* p = points; p != points + count; ++p) {
        p->x = mul_fix(p->x, scale) - dx;
        p->y = mul_fix(p->y, scale) - dy;
    }
}

}  // namespace quarnel
