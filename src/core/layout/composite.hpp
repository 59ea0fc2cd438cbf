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

// Eight pixels in one instruction where the processor has AVX2, chosen when the module loads
// (a build for the common x86-64 baseline has no AVX2 of its own).
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(__AVX2__)
#define QUARNEL_AVX2_AT_RUN_TIME 1
#include <immintrin.h>
#else
#define QUARNEL_AVX2_AT_RUN_TIME 0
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

    // The longest row short_rows() takes.
    static constexpr std::size_t kShortRow = 8;

    // `rows` rows of `count` pixels, at most kShortRow, each as row() draws it: row i from pixel
    // `p` + i x `pitch` bytes on, its coverage from `coverage` + i x `stride` on. From the start
    // of every row, kShortRow bytes of coverage may be read (those past `count` are not used)
    // and the buffer holds at least kShortRow pixels. A glyph at text sizes is this narrow: each
    // of its rows is one load of coverage and two groups of four pixels, without a loop.
    // With `UseAvx2` false, the SSE2 form alone, as a processor without AVX2 draws them.
    template <bool UseAvx2 = true>
    void short_rows(std::uint8_t* p, std::size_t pitch, const std::uint8_t* coverage, std::size_t stride,
                    std::size_t count, std::size_t rows) const noexcept {
#if defined(__SSE2__)
        if (a == 255 && std::endian::native == std::endian::little) {
            const std::uint32_t colour = r | g << 8 | b << 16;
            // The pixels past the row at coverage 0 (the shift stays below 64).
            const std::uint64_t used = count < kShortRow ? (std::uint64_t{1} << (8 * count)) - 1 : ~std::uint64_t{0};
#if QUARNEL_AVX2_AT_RUN_TIME
            if (UseAvx2 && kHaveAvx2) {
                short_rows_avx2(p, pitch, coverage, stride, used, rows, colour);
                return;
            }
#endif
            for (std::size_t i = 0; i < rows; ++i, p += pitch, coverage += stride) {
                std::uint64_t eight;
                std::memcpy(&eight, coverage, sizeof eight);
                eight_opaque(p, eight & used, colour);
            }
            return;
        }
#endif
        for (std::size_t i = 0; i < rows; ++i, p += pitch, coverage += stride) row(p, coverage, count, kShortRow);
    }

private:
#if QUARNEL_AVX2_AT_RUN_TIME
    static inline const bool kHaveAvx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();

    // short_rows() of an opaque colour: each row over eight zero pixels, as most of a new image
    // is, in one step of eight lanes; any other row as eight_opaque() draws it.
    __attribute__((target("avx2"))) void short_rows_avx2(std::uint8_t* p, std::size_t pitch,
                                                         const std::uint8_t* coverage, std::size_t stride,
                                                         std::uint64_t used, std::size_t rows,
                                                         std::uint32_t colour) const noexcept {
        const __m256i colours = _mm256_set1_epi32(static_cast<int>(colour));
        const __m256i zero = _mm256_setzero_si256();
        for (std::size_t i = 0; i < rows; ++i, p += pitch, coverage += stride) {
            std::uint64_t eight;
            std::memcpy(&eight, coverage, sizeof eight);
            eight &= used;
            const __m256i below = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            if (!_mm256_testz_si256(below, below)) {
                eight_opaque(p, eight, colour);
                continue;
            }
            const __m256i c = _mm256_cvtepu8_epi32(_mm_cvtsi64_si128(static_cast<long long>(eight)));
            const __m256i none = _mm256_cmpeq_epi32(c, zero);
            const __m256i source = _mm256_or_si256(colours, _mm256_slli_epi32(c, 24));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), _mm256_andnot_si256(none, source));
        }
    }
#endif

#if defined(__SSE2__)
    // Eight pixels of an opaque colour at the coverage packed in `eight`, the first pixel's in the
    // low byte: four_opaque() twice, with one test for whether any pixel needs the full formula.
    void eight_opaque(std::uint8_t* at, std::uint64_t eight, std::uint32_t colour) const noexcept {
        const __m128i zero = _mm_setzero_si128();
        const __m128i wide = _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(eight)), zero);
        const __m128i c0 = _mm_unpacklo_epi16(wide, zero);
        const __m128i c1 = _mm_unpackhi_epi16(wide, zero);
        const __m128i below0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i below1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
        const __m128i colours = _mm_set1_epi32(static_cast<int>(colour));
        const __m128i none0 = _mm_cmpeq_epi32(c0, zero);
        const __m128i none1 = _mm_cmpeq_epi32(c1, zero);
        __m128i result0 = _mm_andnot_si128(none0, _mm_or_si128(colours, _mm_slli_epi32(c0, 24)));
        __m128i result1 = _mm_andnot_si128(none1, _mm_or_si128(colours, _mm_slli_epi32(c1, 24)));
        // Eight pixels all zero, as most of a new image is: each becomes the colour at its
        // coverage or, at none, stays zero.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(below0, below1), zero)) == 0xFFFF) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at), result0);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), result1);
            return;
        }
        const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
        const __m128i full = _mm_set1_epi32(255);
        const __m128i simple0 = _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(below0, alpha), zero),
                                             _mm_or_si128(none0, _mm_cmpeq_epi32(c0, full)));
        const __m128i simple1 = _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(below1, alpha), zero),
                                             _mm_or_si128(none1, _mm_cmpeq_epi32(c1, full)));
        if (_mm_movemask_epi8(_mm_and_si128(simple0, simple1)) != 0xFFFF) {
            result0 = blend_four(c0, below0, simple0, result0);
            result1 = blend_four(c1, below1, simple1, result1);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_or_si128(_mm_and_si128(none0, below0), result0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), _mm_or_si128(_mm_and_si128(none1, below1), result1));
    }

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
        const __m128i source = _mm_or_si128(_mm_set1_epi32(static_cast<int>(colour)), _mm_slli_epi32(c, 24));
        __m128i result = _mm_andnot_si128(none, source);
        if (_mm_movemask_epi8(simple) != 0xFFFF) result = blend_four(c, below, simple, result);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_or_si128(_mm_and_si128(none, below), result));
    }

    // floor(x / 255) in each 32-bit lane, for any x below 2^32: (x * ceil(2^39 / 255)) >> 39.
    static __m128i divide_by_255(__m128i x) noexcept {
        const __m128i magic = _mm_set1_epi32(static_cast<int>(0x80808081u));
        const __m128i even = _mm_srli_epi64(_mm_mul_epu32(x, magic), 39);
        const __m128i odd = _mm_srli_epi64(_mm_mul_epu32(_mm_srli_epi64(x, 32), magic), 39);
        return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    }

    // The four pixels `below` under the colour at coverage `c` (lanes of 32 bits), by the full
    // formula of over() where `simple` is clear and as `result` has them where it is set. The
    // quotient by the output alpha comes from a float division: the sum is below 2^17 and the
    // alpha at most 255, so a quotient that is not whole lies at least 1/255 from the next whole
    // number, far more than the division's rounding, and truncation gives the floor exactly.
    __m128i blend_four(__m128i c, __m128i below, __m128i simple, __m128i result) const noexcept {
        const __m128i byte = _mm_set1_epi32(0xFF);
        const __m128i dest_alpha = _mm_srli_epi32(below, 24);
        const __m128i k = _mm_mullo_epi16(_mm_sub_epi32(byte, c), dest_alpha);  // below 2^16: one 16-bit product
        const __m128i k_255 = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(k, _mm_set1_epi32(1)), _mm_srli_epi32(k, 8)), 8);
        const __m128i out_alpha = _mm_add_epi32(c, k_255);
        const __m128 divisor = _mm_cvtepi32_ps(out_alpha);
        __m128i blended = _mm_slli_epi32(out_alpha, 24);
        const std::uint32_t sources[3] = {r, g, b};
        for (int channel = 0; channel < 3; ++channel) {
            const __m128i dest = _mm_and_si128(_mm_srli_epi32(below, 8 * channel), byte);
            // dest * k below 2^24, from the low and high halves of 16-bit products.
            const __m128i low = _mm_mullo_epi16(dest, k);
            const __m128i high = _mm_mulhi_epu16(dest, k);
            const __m128i product = _mm_or_si128(_mm_and_si128(low, _mm_set1_epi32(0xFFFF)), _mm_slli_epi32(high, 16));
            const __m128i sum = _mm_add_epi32(_mm_mullo_epi16(_mm_set1_epi32(static_cast<int>(sources[channel])), c),
                                              divide_by_255(product));
            __m128i quotient = _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sum), divisor));
            // min(255, quotient), the quotient being non-negative
            const __m128i over_255 = _mm_cmpgt_epi32(quotient, byte);
            quotient = _mm_or_si128(_mm_and_si128(over_255, byte), _mm_andnot_si128(over_255, quotient));
            blended = _mm_or_si128(blended, _mm_slli_epi32(quotient, 8 * channel));
        }
        return _mm_or_si128(_mm_and_si128(simple, result), _mm_andnot_si128(simple, blended));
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
