#pragma once
// 16.16 fixed-point arithmetic, with FreeType's rounding.

#include <cstdint>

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

}  // namespace quarnel
