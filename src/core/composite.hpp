#pragma once
// Compositing one colour onto RGBA pixels (the layout of render.hpp), in integer arithmetic with
// every division rounding down.

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quarnel {

// floor(x / d) == (x * kReciprocal[d]) >> 32 for every d in 1..255 and every x with x * d < 2^32:
// the reciprocal is ceil(2^32 / d), whose excess over 2^32 / d adds less than x / 2^32 < 1 / d to
// the quotient, too little to reach the next whole number.
constexpr std::array<std::uint64_t, 256> kReciprocal = [] {
    std::array<std::uint64_t, 256> table{};
    for (std::uint64_t d = 1; d < table.size(); ++d) table[d] = ((std::uint64_t{1} << 32) + d - 1) / d;
    return table;
}();

// Source-over of one packed colour (red in bits 0-7 ... alpha in 24-31), its channels unpacked
// once per glyph. Leaves a pixel unchanged when coverage x alpha is below 255.
struct SourceOver {
    std::uint32_t r, g, b, a;

    explicit constexpr SourceOver(std::uint32_t packed) noexcept
        : r(packed & 0xFF), g((packed >> 8) & 0xFF), b((packed >> 16) & 0xFF), a(packed >> 24) {}

    void operator()(std::uint8_t* p, std::uint32_t coverage) const noexcept {
        const std::uint32_t s = coverage * a;
        if (s < 255) return;  // the source alpha would be 0
        over(p, a == 255 ? coverage : s / 255);
    }

    // One row: `count` pixels from `p` on, their coverage from `coverage` on. `room` is how many
    // pixels the buffer holds from `p` on (at least `count`): where it allows, the last few pixels
    // of the row are read and written back with the next ones, which stay as they were.
    void row(std::uint8_t* p, const std::uint8_t* coverage, std::size_t count, std::size_t room = 0) const noexcept {
        if (a == 255 && std::endian::native == std::endian::little) {
            // The source alpha is the coverage itself. Over a transparent pixel, or at zero or
            // full coverage, the result is either the pixel as it is or the colour with the
            // coverage as its alpha: chosen without a branch on the coverage, which changes from
            // pixel to pixel along a glyph's edges, and four pixels at a time where SSE2 is.
            const std::uint32_t colour = r | g << 8 | b << 16;
            std::size_t j = 0;
#if defined(__SSE2__)
            for (; j + 4 <= count; j += 4) {
                std::uint32_t four;
                std::memcpy(&four, coverage + j, 4);
                four_opaque(p + 4 * j, four, colour);
            }
            if (j < count && room >= j + 4) {
                std::uint32_t four = coverage[j];  // the pixels past the row at coverage 0
                if (count - j > 1) four |= std::uint32_t{coverage[j + 1]} << 8;
                if (count - j > 2) four |= std::uint32_t{coverage[j + 2]} << 16;
                four_opaque(p + 4 * j, four, colour);
                return;
            }
#endif
            for (; j < count; ++j) one_opaque(p + 4 * j, coverage[j], colour);
            return;
        }
        if (a == 255) {
            for (std::size_t j = 0; j < count; ++j, p += 4) {
                if (coverage[j] != 0) over(p, coverage[j]);
            }
            return;
        }
        for (std::size_t j = 0; j < count; ++j, p += 4) (*this)(p, coverage[j]);
    }

private:
#if defined(__SSE2__)
    // Four pixels of an opaque colour at the coverage packed in `four`, the first pixel's in the
    // low byte.
    void four_opaque(std::uint8_t* at, std::uint32_t four, std::uint32_t colour) const noexcept {
        const __m128i zero = _mm_setzero_si128();
        const __m128i c = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(four)), zero), zero);
        const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i none = _mm_cmpeq_epi32(c, zero);
        const __m128i transparent =
            _mm_cmpeq_epi32(_mm_and_si128(below, _mm_set1_epi32(static_cast<int>(0xFF000000u))), zero);
        const __m128i simple = _mm_or_si128(transparent, _mm_or_si128(none, _mm_cmpeq_epi32(c, _mm_set1_epi32(255))));
        if (_mm_movemask_epi8(simple) != 0xFFFF) {
            for (int k = 0; k < 4; ++k) one_opaque(at + 4 * k, (four >> (8 * k)) & 0xFF, colour);
            return;
        }
        const __m128i source = _mm_or_si128(_mm_set1_epi32(static_cast<int>(colour)), _mm_slli_epi32(c, 24));
        const __m128i result = _mm_or_si128(_mm_and_si128(none, below), _mm_andnot_si128(none, source));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), result);
    }
#endif

    // One pixel of an opaque colour (`colour`, packed without alpha) at `c`, little-endian.
    void one_opaque(std::uint8_t* p, std::uint32_t c, std::uint32_t colour) const noexcept {
        std::uint32_t pixel;
        std::memcpy(&pixel, p, 4);
        if ((pixel >> 24) == 0 || c == 255) {
            const std::uint32_t keep = static_cast<std::uint32_t>(c != 0) - 1;  // all ones at 0
            pixel = (pixel & keep) | ((colour | c << 24) & ~keep);
            std::memcpy(p, &pixel, 4);
        } else if (c != 0) {
            over(p, c);
        }
    }

    // The pixel under a source of alpha `source_alpha` (1..255).
    void over(std::uint8_t* p, std::uint32_t source_alpha) const noexcept {
        const std::uint32_t k = (255 - source_alpha) * p[3];
        if (k == 0) {  // opaque source or transparent destination: (X * sA) / sA is X exactly
            p[0] = static_cast<std::uint8_t>(r);
            p[1] = static_cast<std::uint8_t>(g);
            p[2] = static_cast<std::uint8_t>(b);
            p[3] = static_cast<std::uint8_t>(source_alpha);
            return;
        }
        const std::uint32_t out_alpha = source_alpha + k / 255;
        const std::uint64_t reciprocal = kReciprocal[out_alpha];
        // The sums stay below 2^17 and out_alpha below 2^8: the reciprocal's quotient is exact.
        const auto channel = [&](std::uint32_t source, std::uint32_t dest) {
            const std::uint64_t sum = source * source_alpha + dest * k / 255;
            return static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (sum * reciprocal) >> 32));
        };
        p[0] = channel(r, p[0]);
        p[1] = channel(g, p[1]);
        p[2] = channel(b, p[2]);
        p[3] = static_cast<std::uint8_t>(out_alpha);
    }
};

}  // namespace quarnel
