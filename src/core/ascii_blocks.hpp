#pragma once
// Code points of a str's one-, two- or four-byte form written as UTF-8, ASCII a block at a time:
// the step the legacy reader and the conversion of str arguments share. Text in any script keeps
// long ASCII runs (keys, punctuation, spaces, markup), so a block step pays even in mixed text.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/utf8.hpp"

namespace quarnel {

// The most UTF-8 bytes one code point of a form can take (a surrogate becomes U+FFFD, three).
template <class Unit>
inline constexpr std::size_t kMaxUtf8PerUnit = sizeof(Unit) == 1 ? 2 : sizeof(Unit) == 2 ? 3 : 4;

// Code points handled by one step of put_ascii_block: sixteen bytes of the one-byte form, eight
// code points of the wider ones (with SSE2); eight bytes of code points elsewhere.
#if defined(__SSE2__)
template <class Unit>
inline constexpr std::size_t kBlockUnits = sizeof(Unit) == 1 ? 16 : 8;
#else
template <class Unit>
inline constexpr std::size_t kBlockUnits = 8 / sizeof(Unit);
#endif

// Reads the next kBlockUnits code points at `u` (all readable) and writes the leading ASCII ones,
// which hold no "§", at `p`; returns how many were ASCII. May write up to kBlockUnits bytes at
// `p`, past those it counts (the caller's buffer has room for a byte per code point left).
template <class Unit>
inline std::size_t put_ascii_block(char* p, const Unit* u) noexcept {
#if defined(__SSE2__)
    std::uint32_t non_ascii = 0;  // a bit per byte of the comparison, set where not ASCII
    std::size_t bytes_per_flag = 1;
    if constexpr (sizeof(Unit) == 1) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
        non_ascii = static_cast<std::uint32_t>(_mm_movemask_epi8(v));
    } else {
        __m128i ascii;  // 16-bit lanes, all ones where the code point is ASCII
        __m128i low;    // 16-bit lanes, each code point's low byte
        if constexpr (sizeof(Unit) == 2) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
            ascii = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(static_cast<short>(0xFF80))), _mm_setzero_si128());
            low = _mm_and_si128(v, _mm_set1_epi16(0x00FF));
        } else {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + 4));
            const __m128i high = _mm_set1_epi32(static_cast<int>(0xFFFFFF80u));
            ascii = _mm_packs_epi32(_mm_cmpeq_epi32(_mm_and_si128(a, high), _mm_setzero_si128()),
                                    _mm_cmpeq_epi32(_mm_and_si128(b, high), _mm_setzero_si128()));
            low = _mm_packs_epi32(_mm_and_si128(a, _mm_set1_epi32(0xFF)), _mm_and_si128(b, _mm_set1_epi32(0xFF)));
        }
        _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(low, _mm_setzero_si128()));
        non_ascii = ~static_cast<std::uint32_t>(_mm_movemask_epi8(ascii)) & 0xFFFFu;
        bytes_per_flag = 2;
    }
    return non_ascii == 0 ? kBlockUnits<Unit> : static_cast<std::size_t>(std::countr_zero(non_ascii)) / bytes_per_flag;
#else
    if constexpr (std::endian::native != std::endian::little) {
        return 0;
    } else {
        // The bits that are clear in every code point of a word of ASCII.
        constexpr std::uint64_t kHigh = sizeof(Unit) == 1   ? 0x8080808080808080u
                                        : sizeof(Unit) == 2 ? 0xFF80FF80FF80FF80u
                                                            : 0xFFFFFF80FFFFFF80u;
        std::uint64_t word;
        std::memcpy(&word, u, 8);
        if ((word & kHigh) != 0) return 0;
        // Each code point's low byte, gathered into the word's low bytes in order.
        if constexpr (sizeof(Unit) == 2) {
            word = (word | (word >> 8)) & 0x0000FFFF0000FFFFu;
            word = word | (word >> 16);
        } else if constexpr (sizeof(Unit) == 4) {
            word = word | (word >> 24);
        }
        std::memcpy(p, &word, kBlockUnits<Unit>);
        return kBlockUnits<Unit>;
    }
#endif
}

// The exact UTF-8 size of code points (a surrogate becomes U+FFFD, three bytes).
template <class Unit>
std::size_t utf8_size(std::span<const Unit> units) noexcept {
    std::size_t bytes = units.size();
#if defined(__SSE2__)
    if constexpr (sizeof(Unit) == 1) {  // a second byte for each with its high bit set
        std::size_t i = 0;
        for (; i + 16 <= units.size(); i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units.data() + i));
            bytes += static_cast<std::size_t>(std::popcount(static_cast<unsigned>(_mm_movemask_epi8(v))));
        }
        for (; i < units.size(); ++i) bytes += units[i] >> 7;
        return bytes;
    }
#endif
    for (const std::uint32_t unit : units) {
        bytes += std::size_t{unit >= 0x80} + std::size_t{unit >= 0x800} + std::size_t{unit >= 0x10000};
    }
    return bytes;
}

// Writes the code points as UTF-8 at `out`, which has room for kMaxUtf8PerUnit bytes each;
// returns the end of what was written.
template <class Unit>
char* put_utf8(std::span<const Unit> units, char* out) noexcept {
    const Unit* u = units.data();
    const Unit* const end = u + units.size();
    while (static_cast<std::size_t>(end - u) >= kBlockUnits<Unit>) {
        const std::size_t ascii = put_ascii_block(out, u);
        out += ascii;
        u += ascii;
        if (ascii < kBlockUnits<Unit>) out = utf8::put(out, *u++);
    }
    for (; u != end; ++u) out = utf8::put(out, *u);
    return out;
}

}  // namespace quarnel
